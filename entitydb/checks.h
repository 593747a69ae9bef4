// Entity store consistency checks: the checks that the object store runs over the entity
// database's objects on request (store_check_run, services/objstore). Each records its findings
// with check_report_finding and answers a severity: 0 nothing found, 2 a minor finding, 3 an
// error. Together they verify that a container's type rings are sound, that an entity's ring
// links and references agree with their back references, that property values are in range and
// that an entity's attributes match the schema of its kind (entitydb/schema.h). The
// schema check writes log lines instead of findings and always answers 0.
//
// The checks are registered by class_callbacks_register (entitydb/defaults.h).
#pragma once

#include <cstdint>

#include "entitydb/records.h"

// ---- The checks -------------------------------------------------------------------------------
// Every bucket's ring: each member must be of the bucket's type; a ring longer than the store's
// live objects is cut off and reported.
std::int32_t container_ring_check(persistent_object* container, check_report* report);
// Ring links, references and their back references, containers of the targets, managed
// references against the attachments, and foreign attachments of the entity.
std::int32_t entity_link_check(persistent_object* entity, check_report* report);
// The two property values, bit 5 of the property word against the back references of attribute
// 12 and the references of attribute 399.
std::int32_t entity_property_check(persistent_object* entity, check_report* report);
// The attributes against the schema of the entity's kind; log lines only, answers 0.
std::int32_t entity_schema_check(persistent_object* entity, check_report* report);

// A text naming the tag for findings: the type name of an entity, the class name of another
// valid object, a fixed text for tag 0 and another for a tag without a valid object. The texts
// are the type table's and the store's own, so a finding can name two tags.
const char* entity_label(entity_tag tag);

// ---- Sub-checks of the link check: each answers 1 when it passed, 0 when it failed -----------
// The target holds exactly `expected` back references to the entity under the key's other side.
std::uint8_t ref_target_back_count_check(check_report* report, persistent_object* target,
                                         std::int32_t expected, persistent_object* entity,
                                         attribute_key key);
// A target held open by the first hold may only be named under the kinds and keys that allow it.
std::uint8_t ref_open_target_check(check_report* report, persistent_object* entity,
                                   persistent_object* target, attribute_key key);
// The entity and the target belong to the same container.
std::uint8_t ref_container_check(check_report* report, persistent_object* entity,
                                 persistent_object* target, attribute_key key);
// A managed reference names a handle: one attachment of the entity there for an uncounted
// reference, none for a counted one (inverse mode 2).
std::uint8_t managed_ref_check(check_report* report, entity_tag entity, attribute_key key,
                               std::uint32_t target_handle, std::uint8_t counted);
// The attachment visitor of the link check: an attachment whose tag lies in the store's current
// segment is a finding. The walk record is a foreign_attachment_walk.
struct foreign_attachment_walk {
    check_report* report;
    entity_tag entity;
    std::int32_t result;  // 3 once a finding was made
};
void foreign_attachment_callback(std::uint32_t attached_tag, std::int32_t kind, void* walk);

// The handle segment of the store's own objects (entity_store_init connects the store's handles
// to segment 0): attachments of an entity must come from other segments.
constexpr std::uint8_t store_current_segment = 0;
