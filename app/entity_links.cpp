// Entity link updates and attachment release (app.h, entity_links.h). Store class ids are run-time
// values of the object store, so each class is asked for when the object comes; a role whose class
// this system does not define yet takes nothing.
#include "app/entity_links.h"

#include <vector>

#include "app/app.h"
#include "app/nodes.h"
#include "app/tables_inner.h"
#include "entitydb/attachments.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/key_slots.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/worksets.h"
#include "model/nodes/node_change_services.h"
#include "model/nodes/nodes.h"
#include "occurrence/occurrence.h"
#include "occurrence/proxy_links.h"
#include "runtime/report.h"
#include "services/objstore/objstore_class.h"
#include "services/objstore/objstore_service.h"

namespace {

bool object_of(const persistent_object* object, class_id cls) {
    return cls != CLASS_NONE && class_is_a(object->class_id, cls) != 0;
}
bool instance_object(const persistent_object* object) {
    return object_of(object, instance_class()) || object_of(object, instance_class_b());
}
// The tables of module 1110000 and their rows.
bool table_object(const persistent_object* object) {
    return object_of(object, tables_state().table_class) ||
           object_of(object, tables_state().row_class);
}

// The attachment tags of an address as they stand now; a tag that is no live handle is an
// internal error naming the tag and the address.
std::vector<std::uint32_t> attachment_tags(std::uint32_t address) {
    const std::int32_t count = attachment_count(address);
    std::vector<std::uint32_t> tags(static_cast<std::size_t>(count > 0 ? count : 0));
    if (count > 0) {
        std::int32_t total = 0;
        attachment_list(address, count, 0, 0, tags.data(), nullptr, &total);
    }
    for (const std::uint32_t tag : tags)
        if (handle_is_live(tag) == 0)
            report_error(__FILE__, __LINE__, "Attachment %u of address %u is no live handle.", tag,
                         address);
    return tags;
}

// A class-199 entity placed under an owner: its first owner row that names the owner or nothing
// is made to name the owner.
void owner_rows_update(entity_tag entity, entity_tag owner) {
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_OWNER_ROWS);
    const attribute_key inverse = attribute_key_of_slot(KEY_SLOT_OWNER_ROWS_OF);
    const std::int32_t rows = attr_value_count(&entity, &key);
    std::int32_t free_row = 0;
    for (std::int32_t row = 1; row <= rows && free_row == 0; ++row) {
        entity_tag held = 0;
        const std::int32_t one = 1;
        attr_get_refs(&entity, &key, &row, &one, &held);
        if (held == 0 || held == owner) free_row = row;
    }
    if (free_row == 0) {
        report_mark_object(handle_to_object(entity));
        report_mark_object(handle_to_object(owner));
        report_error(__FILE__, __LINE__, "Entity %u has no owner row free for owner %u.", entity,
                     owner);
    }
    attr_put_ref(&entity, &key, &inverse, &free_row, &owner);
}

}  // namespace

std::uint8_t entity_link_update(std::uint32_t handle, std::uint32_t owner, std::int32_t extra) {
    (void)extra;  // the occurrence services that take it are not among this system's classes
    persistent_object* object = handle != 0 ? handle_to_object(handle) : nullptr;
    if (object == nullptr) return 0;
    if (object_of(object, model_node_class())) {
        if (owner != 0) model_node_owner_link(handle, owner);
        (void)entity_node_attach(handle, nullptr);
        return 1;
    }
    if (instance_object(object)) {
        if (owner != 0 && attachment_has(handle, owner) != 0) attachment_remove(handle, owner);
        if (set_member_find(handle) == 0) instance_refresh(object);
        return 1;
    }
    // The full proxies: their update keeps the proxy on its target.
    if (object_of(object, full_proxy_class()) || object_of(object, full_copy_proxy_class())) {
        if (proxy_target(handle) != 0) proxy_link_update(handle, owner);
        return 1;
    }
    // A table or row placed under its owner stays there: taking it out (as the release does)
    // would lose the rows of every restored table.
    if (table_object(object)) return 0;
    if (is_entity(handle) == 0) return 0;  // the object database's and services' classes: nothing
    if (owner != 0 && entity_type(handle) == CLASS_OWNER_ROWS.value) {
        owner_rows_update(handle, owner);
        (void)entity_node_attach(handle, nullptr);
        return 1;
    }
    // Any other entity stays out of the working set: the restore keeps its own working set while it
    // places the objects it reads, and an entity joining it there loses its references.
    return 0;
}

void attachments_for_each(std::uint32_t address, std::int32_t extra) {
    for (const std::uint32_t tag : attachment_tags(address))
        (void)entity_link_update(tag, address, extra);
}

void entity_owner_link(persistent_object* holder, std::uint32_t owner) {
    const std::uint32_t entity = holder != nullptr ? holder_entity_for_owner(holder, owner) : 0;
    if (entity != 0) (void)entity_link_update(entity, owner, 0);
}

std::uint8_t attachments_release_by_class(std::uint32_t address) {
    for (const std::uint32_t tag : attachment_tags(address)) {
        const persistent_object* object = handle_to_object(tag);
        bool released = false;
        if (object_of(object, occurrence_member_class())) {
            released = true;
        } else if (table_object(object)) {
            table_ref_remove(tag, address);
            released = true;
        } else if (object_of(object, model_node_class())) {
            released = model_node_release_test(tag, address) != 0;
        }
        if (!released) return 0;
    }
    return 1;
}
