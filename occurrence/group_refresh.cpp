// Refreshing occurrences by member groups: after a placement's group, a group's placement row or
// name, the expansion group or the module option changed, the instances that realise a placement
// are brought into line with the group through which they show their placed model: proxies of
// entities the group no longer selects are hidden or deleted, proxies of the entities it selects
// are made, and the nested placements follow with the groups the placement rows name. Here too
// are the checked accessors of placement records and instances, their names and the module's
// subscriptions to the rename, group and refresh channels.
#include <cstring>
#include <vector>

#include "app/nodes.h"
#include "archive/archive_save.h"
#include "archive/restore.h"
#include "entitydb/containers.h"
#include "entitydb/entity_classes.h"
#include "entitydb/records.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "objdb/checkpoints.h"
#include "occurrence/coord_frames.h"
#include "occurrence/engine_inner.h"
#include "occurrence/group_refresh.h"
#include "occurrence/instance_display.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"
#include "services/shared/model_services.h"

namespace {
// The name an instance shown without a group keeps, and how many of a name's last characters a
// checked name read gives back.
constexpr const char* NO_GROUP_TEXT = "Default";
constexpr std::size_t NAME_TAIL = 30;

// State shared by the functions of this file. Both bytes start at 0, and while expansion_mode is 0
// instance_is_enabled answers true for any handle, so the expansion group has no effect on a
// refresh.
struct GroupRefresh {
    std::uint8_t option = 0;          // the module option byte
    std::uint8_t expansion_mode = 0;  // set: only instances of the expansion group are built
};
// constinit makes the compiler reject an initialiser that would need code at startup, so the state
// is valid even for calls made during static initialisation.
constinit GroupRefresh group_refresh;
}  // namespace

using occurrence_engine::child_after;
using occurrence_engine::handle_of;
using occurrence_engine::instance_state_has;
using occurrence_engine::is_full_proxy;
using occurrence_engine::is_instance;
using occurrence_engine::is_light_proxy;
using occurrence_engine::is_loaded;
using occurrence_engine::of_class;
using occurrence_engine::placed_container;

// ---- One child -----------------------------------------------------------------------------

namespace {
// Carries the arguments of refresh_add_entity through the untyped user pointer of
// instance_group_walk. The field changed is the way back: it starts false and is set when a proxy
// is made or shown again.
struct AddContext {
    persistent_object* instance;
    std::uint32_t group;
    bool in_second;
    bool changed;
};
}  // namespace

// Members of the set that set_member_find searches and compound entities get no plain node. The
// result of the attach is dropped, so a failed attach does not stop the refresh.
static void attach_plain_outside_set(persistent_object* occurrence) {
    const std::uint32_t handle = handle_of(occurrence);
    if (set_member_find(handle) == 0 && entity_record_type(occurrence) != CLASS_COMPOUND.value)
        (void)entity_node_attach_plain(handle, 0);
}

// An entity the group selects gets a proxy in the instance, or its hidden proxy is shown again.
static void refresh_add_entity(const instance_group_member* member, void* user) {
    auto* add = static_cast<AddContext*>(user);
    const std::uint32_t entity = member->entity;
    const std::uint16_t status = entity_status(entity);
    // An entity is passed over when its two low bits read 2 and neither bit 4 nor bit 64 is set.
    // Status 2 is passed over; status 6 goes on because 6 & 68 is 4, and status 3 goes on because
    // its low bits read 3.
    if ((status & (4 | 64)) == 0 && (status & 3) == 2) return;
    if (!entity_needs_proxy(entity, add->group)) return;
    const std::uint32_t found = proxy_find(handle_of(add->instance), entity);
    // A handle of 0 and a handle without an object are treated alike: in both cases a new light
    // proxy is made.
    persistent_object* occurrence = found == 0 ? nullptr : occurrence_object(found);
    if (occurrence == nullptr) {
        (void)light_proxy_create(entity, handle_of(add->instance));
        add->changed = true;
        return;
    }
    // A light proxy that exists, or a full proxy that is not hidden, already shows the entity.
    // Nothing is done then and changed stays as it was, so the instance is not attached again
    // without need.
    if (!is_full_proxy(occurrence) || (entity_record_status(occurrence) & OCCURRENCE_HIDDEN) == 0)
        return;
    proxy_hidden_set(occurrence, 0);
    attach_plain_outside_set(occurrence);
    occurrence_mark_update(found, add->in_second ? 1 : 0, 0);
    add->changed = true;
}

// Whether the group no longer selects the target (every target goes with force).
static bool leaves_group(std::uint32_t target, std::uint32_t group, bool force) {
    // Force is tested first, so a forced prune asks neither the group nor the target. Otherwise
    // group 0 means shown without a group: there the entities that some group controls leave and
    // the others stay. With a real group, an entity leaves when the group does not contain it.
    if (force) return true;
    if (group == 0) return entity_is_group_controlled(target);
    return !owner_reference_contains(group, target);
}

// Hides or deletes the proxies of one slot set that the group no longer selects; true when some
// proxy changed.
static bool slot_set_prune(persistent_object* set, std::uint32_t group, bool force,
                           bool in_second) {
    // Removals are gathered first and carried out after the walk, because objset_next_after needs
    // the current member to find the next one and proxy_remove would take it out of the set.
    std::vector<persistent_object*> removal;
    for (persistent_object* member = objset_next_after(set, nullptr); member != nullptr;
         member = objset_next_after(set, member)) {
        const std::uint32_t target = proxy_target_of_object(member);
        const persistent_object* target_object = target == 0 ? nullptr : occurrence_object(target);
        // The two proxy kinds have different conditions. A full proxy is touched only when its
        // target is loaded, while a light proxy is judged by the target's handle alone and can go
        // when the target is not loaded.
        if (is_full_proxy(member)) {
            if (!is_loaded(target_object) || !leaves_group(target, group, force)) continue;
            proxy_hidden_set(member, 1);
            attach_plain_outside_set(member);
            // Full proxies are listed although they are not deleted: the second loop still has to
            // call the change hooks for them, and a list that is not empty is what makes the
            // result true.
            removal.push_back(member);
            occurrence_mark_update(handle_of(member), in_second ? 1 : 0, 0);
        } else if (is_light_proxy(member) && leaves_group(target, group, force)) {
            removal.push_back(member);
        }
    }
    for (persistent_object* member : removal) {
        std::uint32_t handle = handle_of(member);
        // The class tests come before the hooks and before proxy_remove, since the object must
        // still exist to be asked for its class.
        const bool light = is_light_proxy(member);
        const bool copy =
            of_class(member, light_copy_proxy_class()) || of_class(member, full_copy_proxy_class());
        if (in_second) {
            // Copy proxies get the post-change hook alone; other proxies get the pre-change hook
            // first. Outside the current second container neither hook is called.
            if (!copy) entity_pre_change_hook(&handle);
            entity_post_change_hook(&handle);
        }
        // Deletion comes last so that the hooks still receive the handle of an existing proxy.
        // Full proxies stay in the instance as hidden objects, which refresh_add_entity can show
        // again later.
        if (light) proxy_remove(handle);
    }
    return !removal.empty();
}

// Brings the child of parent that realises record into line with group, then recurses into the
// placements of the placed model. Proxies that no longer belong are pruned before missing ones are
// added. A force other than 0 empties the child instead: its proxies leave, none are added, and
// the nested calls inherit the force. With an archive the content of an incomplete group is
// fetched first; attach asks for the child's node to be attached even when nothing changed.
void refresh_instance_occurrence(persistent_object* parent, persistent_object* record,
                                 std::uint32_t group, std::int32_t force,
                                 group_refresh_archive* archive, std::int32_t attach) {
    const std::uint32_t record_handle = handle_of(record);
    persistent_object* child = nullptr;
    // The link from a child to its placement is the stored record handle, so the children are
    // searched one by one and the first match is taken.
    for (persistent_object* at = child_after(parent, nullptr); at != nullptr;
         at = child_after(parent, at))
        if (object_word(at, INSTANCE_WORD_PLACEMENT_REFERENCE) == record_handle) {
            child = at;
            break;
        }
    // A missing child is an error only when the parent is in INSTANCE_STATE_2. In other states the
    // child may be absent and there is nothing to refresh.
    if (child == nullptr) {
        if (instance_state_has(parent, INSTANCE_STATE_2))
            report_error_code(__FILE__, __LINE__, OCCURRENCE_MISSING_CHILD,
                              "no instance of placement %u under instance %u", record_handle,
                              handle_of(parent));
        return;
    }
    // Without a loaded model there is no content to compare with the group, and an instance that
    // is not synced is left alone. Its nested placements are not visited either.
    if (!is_loaded(occurrence_object(proxy_target_of_object(child))) ||
        !instance_state_has(child, INSTANCE_STATE_SYNCED))
        return;
    const std::uint32_t child_handle = handle_of(child);
    const bool in_second = instance_container_is_current_second(child);
    const std::uint32_t container = placed_container(child);
    // An instance that the expansion mode disables shows the default group of its model in place
    // of the requested one. With group 7 requested and default group 3, proxies are pruned and
    // added for 3, while the name below and the nested placements still follow 7.
    const std::uint32_t effective =
        instance_is_enabled(child_handle) ? group : default_group_of_container(container);
    // Content is fetched only for callers that pass an archive: for a group that is not complete,
    // or, when there is no effective group, for a container whose flag bit 5 is set.
    if (archive != nullptr && ((effective != 0 && !is_complete(effective)) ||
                               (effective == 0 && entity_flags_bit5(container) != 0))) {
        std::int32_t context[2] = {0, 0};
        save_entity_to_archive(container, context, effective);
        // New content may need its node even if no proxy changes. The value is also handed to the
        // nested calls, so the attachment is asked for down the tree.
        attach = 1;
        if (context[0] != 0) {
            // The flag is set before the error is reported, because placement_group_set reads it
            // after its guarded block has ended early and then returns without raising the error
            // again.
            archive->failed = 1;
            char* file = container_name(container);
            report_error_code(__FILE__, __LINE__, OCCURRENCE_SAVE_FAILED,
                              "the placed model %s could not be read", file ? file : "");
        }
    }
    bool changed = false;
    // Slot types are listed from index 0 and end at the first negative value. A type for which the
    // child has no set is skipped.
    for (std::int32_t slot = 0; slot < SLOT_TYPE_LIMIT; ++slot) {
        const std::int32_t type = slot_type(slot);
        if (type < 0) break;
        if (persistent_object* set = slot_set_of(child, type))
            changed = slot_set_prune(set, effective, force != 0, in_second) || changed;
    }
    // Adding is skipped under force, otherwise the entities just removed would come straight back.
    if (force == 0) {
        AddContext add{child, effective, in_second, false};
        instance_group_walk(child, effective, refresh_add_entity, &add);
        changed = changed || add.changed;
    }
    // The name follows the requested group, not the effective one, so a disabled instance still
    // carries the name of the group it would show.
    instance_name_text_set(child, group == 0 ? NO_GROUP_TEXT : entity_name_text(group));
    // The child itself is announced only when it was emptied or is shown through a default group.
    // The pre-change hook runs in either container, the post-change hook only in the current
    // second one.
    if (force != 0 || (group != 0 && is_default_group(group))) {
        std::uint32_t handle = child_handle;
        entity_pre_change_hook(&handle);
        if (in_second) entity_post_change_hook(&handle);
    }
    // Attached after the proxies are settled. An instance found in the set is left out, as its
    // proxies are in attach_plain_outside_set.
    if ((attach != 0 || changed) && set_member_find(child_handle) == 0)
        (void)entity_node_attach(child_handle, nullptr);
    const persistent_object* placed = occurrence_object(proxy_target_of_object(child));
    // The group of a nested placement is chosen in three steps: without a group here, the nested
    // record's own group applies; with a group, its row for that placement applies; without such a
    // row, the nested instance is emptied.
    for (persistent_object* nested : occurrence_engine::placement_records_in_order(placed)) {
        if (group == 0) {
            refresh_instance_occurrence(child, nested, object_word(nested, RECORD_WORD_GROUP),
                                        force, archive, attach);
            continue;
        }
        std::uint32_t mapped = 0;
        if (member_group_through_placement(group, nested, &mapped)) {
            refresh_instance_occurrence(child, nested, mapped, force, archive, attach);
            continue;
        }
        // The group has no row for this placement, so the nested instance is refreshed with force
        // 1. The default group passed along then serves the name and the deeper levels, not a
        // selection of entities.
        const persistent_object* nested_placed = object_at(object_word(nested, RECORD_WORD_PLACED));
        if (!is_loaded(nested_placed)) continue;
        refresh_instance_occurrence(child, nested,
                                    default_group_of_container(owner_id_of(
                                        handle_of(const_cast<persistent_object*>(nested_placed)))),
                                    1, archive, attach);
    }
}

// ---- Entry points -----------------------------------------------------------------------------

void refresh_instances_of_parent(persistent_object* instance, persistent_object* record,
                                 group_refresh_archive* archive, std::uint32_t group) {
    // Stays 0 when the group of the instance does not resolve. The loop below then looks for
    // instances whose group resolves to 0 as well.
    std::uint32_t governing = 0;
    (void)governing_group(handle_of(instance), &governing);
    // Instances of the same placed model under the same governing group must show the nested
    // placement alike, so they are collected here and refreshed together. Index 0 holds those of
    // instance_class and index 1 those of instance_class_b.
    std::vector<persistent_object*> equal[2];
    for (const std::uint32_t tag :
         occurrence_engine::attached_handles(proxy_target_of_object(instance))) {
        persistent_object* object = occurrence_object(tag);
        const int kind = of_class(object, instance_class())     ? 0
                         : of_class(object, instance_class_b()) ? 1
                                                                : -1;
        if (kind < 0) continue;
        std::uint32_t found = 0;
        // An instance whose governing group does not resolve is left out, even if found still
        // equals governing at 0.
        if (governing_group(tag, &found) && found == governing) equal[kind].push_back(object);
    }
    // Refreshing starts after the walk over the attached handles has ended, first for the
    // instances of instance_class and then for those of instance_class_b.
    for (const std::vector<persistent_object*>& objects : equal)
        for (persistent_object* object : objects)
            refresh_instance_occurrence(object, record, group, 0, archive, 0);
}

// The one-handle form of a record whose group changed: the record's instances are refreshed
// under their parents with the record's group.
void refresh_instances_of_parent(std::uint32_t record) {
    persistent_object* record_object = occurrence_engine::placement_record_checked(record);
    std::int32_t count = 0;
    std::uint32_t* instances = placement_record_instances(record, &count);
    // The first instance is enough to find a parent, because the four-argument form looks up the
    // other parents that share its model and governing group. A record without instances leaves
    // parent null.
    persistent_object* parent = count > 0 ? object_owner(occurrence_object(instances[0])) : nullptr;
    // The handle array belongs to this function and is released before the early return, so
    // neither path keeps it.
    mem_free(instances);
    if (!is_instance(parent)) return;
    refresh_instances_of_parent(parent, record_object, nullptr,
                                object_word(record_object, RECORD_WORD_GROUP));
}

void refresh_instance_children(persistent_object* root) {
    for (persistent_object* child = child_after(root, nullptr); child != nullptr;
         child = child_after(root, child)) {
        std::uint32_t group = 0;
        // When no governing group resolves, an enabled instance falls back to the default group of
        // its model and a disabled one to 0, the form without a group. A child whose model is not
        // loaded is skipped.
        if (!governing_group(handle_of(child), &group)) {
            persistent_object* placed = occurrence_object(proxy_target_of_object(child));
            if (!is_loaded(placed)) continue;
            group = instance_is_enabled(handle_of(child))
                        ? default_group_of_container(placed_container(child))
                        : 0;
        }
        persistent_object* record =
            occurrence_object(object_word(child, INSTANCE_WORD_PLACEMENT_REFERENCE));
        // Force 0 with no archive: proxies are matched to the group, and no content is fetched.
        if (record != nullptr) refresh_instance_occurrence(root, record, group, 0, nullptr, 0);
    }
}

void refresh_all_instances() {
    group_caches_begin();
    // The guard lets an error inside the walk come back here, so the group caches are closed on
    // both paths before the error is raised again.
    const bool finished = guard_jump([] {
        for (persistent_object* definition : occurrence_engine::definitions_in_order()) {
            if (persistent_object* root = object_at(object_word(definition, DEFINITION_WORD_ROOT)))
                refresh_instance_children(root);
            // Besides its own root, a definition can have a copy of its tree for each use. Those
            // copies hold instances of their own and need the same refresh.
            for (persistent_object* use = definition_use_next_object(definition, nullptr);
                 use != nullptr; use = definition_use_next_object(definition, use))
                if (persistent_object* copy_root = object_at(definition_use_copy_root(use)))
                    refresh_instance_children(copy_root);
        }
    });
    group_caches_end();
    if (!finished) error_reraise();
}

// ---- Expansion group --------------------------------------------------------------------------

namespace {
// The named group of a container that lists the instances whose content is built, and the class
// whose bucket holds the models that keep such a list.
constexpr const char* EXPANSION_GROUP_NAME = "Expanded";
constexpr std::int32_t EXPANSION_CLASS = CLASS_NAMED_GROUP.value;
}  // namespace

std::uint8_t expansion_mode_get() {
    return group_refresh.expansion_mode;
}
void expansion_mode_set(std::uint8_t mode) {
    group_refresh.expansion_mode = mode;
}

// Looked up in the instance's own container, so each model keeps its own list. The result is 0
// when the model has none.
static std::uint32_t expansion_group(std::uint32_t instance) {
    return named_group_find(handle_container(instance), EXPANSION_GROUP_NAME);
}

bool instance_is_selected(std::uint32_t instance) {
    const std::uint32_t group = expansion_group(instance);
    // A model without an expansion group restricts nothing, so its instances count as selected.
    if (group == 0) return true;
    // The list is asked for source instances. A copy is therefore replaced by the instance it was
    // copied from, and the two always get the same answer.
    const std::uint32_t own =
        is_copy_instance_handle(instance) != 0 ? occurrence_source(instance) : instance;
    return named_group_contains(group, own);
}

// The cheaper tests come first: with the mode off, or when the bucket lookup answers 1, the
// instance is enabled without looking for the expansion group. refresh_instance_occurrence
// replaces the group by the default group when the answer is false.
bool instance_is_enabled(std::uint32_t instance) {
    if (expansion_mode_get() == 0) return true;
    entity_tag head = 0;
    if (container_bucket_head_ref(container_record_handle(handle_container(instance)),
                                  EXPANSION_CLASS, &head) == 1)
        return true;
    return instance_is_selected(instance);
}

// Refreshes the instance under its own parent and then its copy in each use of the definition at
// the root of its tree. An instance whose owner is no instance, such as a root, is not handled
// here.
void refresh_instance_everywhere(persistent_object* instance, std::uint32_t group,
                                 std::int32_t force, group_refresh_archive* archive,
                                 std::int32_t attach) {
    persistent_object* parent = object_owner(instance);
    persistent_object* record =
        occurrence_object(object_word(instance, INSTANCE_WORD_PLACEMENT_REFERENCE));
    if (!is_instance(parent) || record == nullptr) return;
    refresh_instance_occurrence(parent, record, group, force, archive, attach);
    persistent_object* definition =
        occurrence_object(proxy_target_of_object(occurrence_engine::root_of(instance)));
    for (persistent_object* use = definition_use_next_object(definition, nullptr); use != nullptr;
         use = definition_use_next_object(definition, use)) {
        // The pair of use and instance identifies the copy. The copies realise the same placement,
        // so record and group are passed on unchanged; a use without a copy is skipped.
        persistent_object* copy =
            occurrence_object(copy_instance_of(handle_of(use), handle_of(instance)));
        if (copy == nullptr || !is_instance(object_owner(copy))) continue;
        refresh_instance_occurrence(object_owner(copy), record, group, force, archive, attach);
    }
}

// ---- Checked accessors and names ------------------------------------------------------------

std::uint32_t group_of_checked(std::uint32_t tag) {
    persistent_object* object = tag == 0 ? nullptr : occurrence_object(tag);
    // A placement record answers with the group stored in it. An instance answers with its
    // governing group, and with 0 when that does not resolve.
    if (occurrence_engine::is_placement_record(object))
        return object_word(object, RECORD_WORD_GROUP);
    if (!is_instance(object))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER,
                          "%u is no placement record or instance", tag);
    std::uint32_t group = 0;
    return governing_group(tag, &group) ? group : 0;
}

std::int32_t group_holder_check(std::uint32_t tag) {
    const persistent_object* object = tag == 0 ? nullptr : occurrence_object(tag);
    if (!occurrence_engine::is_placement_record(object) && !is_instance(object))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER,
                          "%u is no placement record or instance", tag);
    // The answer carries no information: a handle of the wrong kind is reported as an error and
    // not through the return value.
    return 1;
}

const char* name_of_checked(std::uint32_t tag) {
    (void)group_holder_check(tag);
    // The name of a copy is read from the instance it was copied from.
    const std::uint32_t named = is_copy_instance_handle(tag) != 0 ? occurrence_source(tag) : tag;
    const char* name = entity_name_text(named);
    const std::size_t length = std::strlen(name);
    // The result points into the entity's own text and is no copy. A name of 34 characters is
    // returned from its fifth character on, and one of exactly 30 is returned whole.
    return length > NAME_TAIL ? name + (length - NAME_TAIL) : name;
}

// Answers 2 when the instance has a proxy, 1 when it has none but the spare word of its placement
// record is set, and 0 otherwise, also when there is no record.
std::int32_t instance_proxy_state(std::uint32_t instance) {
    const persistent_object* object = instance == 0 ? nullptr : occurrence_object(instance);
    if (!is_instance(object))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u is no instance", instance);
    if (object_word(object, INSTANCE_WORD_FIRST_PROXY) != 0) return 2;
    const persistent_object* record =
        occurrence_object(object_word(object, INSTANCE_WORD_PLACEMENT_REFERENCE));
    return record != nullptr && object_word(record, RECORD_WORD_SPARE) != 0 ? 1 : 0;
}

// Names are compared exactly, with upper and lower case distinct. If several records share a name,
// the first in placement order is returned; 0 means no match.
std::uint32_t placement_record_find_by_name(std::uint32_t definition, const char* name) {
    for (persistent_object* record : occurrence_engine::placement_records_in_order(
             occurrence_engine::definition_checked(definition))) {
        const char* own = entity_name_text(handle_of(record));
        if (own != nullptr && std::strcmp(own, name) == 0) return handle_of(record);
    }
    return 0;
}

// The search begins with the given instance itself. It compares the instance name text, which a
// refresh sets to the name of the group shown, so a match is usually a group name.
std::uint32_t instance_find_by_name(std::uint32_t instance, const char* name) {
    persistent_object* top = occurrence_object(instance);
    for (persistent_object* at = top; at != nullptr; at = instance_chain_next(top, at)) {
        const char* own = instance_name_text(at);
        if (own != nullptr && std::strcmp(own, name) == 0) return handle_of(at);
    }
    return 0;
}

std::uint8_t instance_option_get() {
    return group_refresh.option;
}
void instance_option_set(std::uint8_t option) {
    if (option != 0) msg_printf("Placed models are shown through their member groups again\n");
    // Stored before the refresh, so that code reached from it reads the new value. The refresh
    // runs even when the option did not change.
    group_refresh.option = option;
    refresh_all_instances();
}

// ---- Channels -------------------------------------------------------------------------------
void rename_channel_subscribe(event_callback callback, void* user) {
    // Subscribers get the naming record that placement_name_set builds on its stack. It is gone
    // once the send returns, so a callback must copy what it wants to keep.
    event_channel_subscribe(occurrence_channel_of(CHANNEL_NAMING), callback, user);
}
std::int32_t rename_channel_unsubscribe(event_callback callback, void* user) {
    event_channel_unsubscribe(occurrence_channel_of(CHANNEL_NAMING), callback, user);
    // A fixed answer, which does not tell whether such a subscription existed.
    return 1;
}
void group_channel_subscribe(event_callback callback, void* user) {
    event_channel_subscribe(occurrence_channel_of(CHANNEL_REFRESH_A), callback, user);
}
std::int32_t group_channel_unsubscribe(event_callback callback, void* user) {
    event_channel_unsubscribe(occurrence_channel_of(CHANNEL_REFRESH_A), callback, user);
    return 1;
}
void refresh_channel_subscribe(event_callback callback, void* user) {
    event_channel_subscribe(occurrence_channel_of(CHANNEL_REFRESH_B), callback, user);
}
std::int32_t refresh_channel_unsubscribe(event_callback callback, void* user) {
    event_channel_unsubscribe(occurrence_channel_of(CHANNEL_REFRESH_B), callback, user);
    return 1;
}

void refresh_current_instances() {
    // Subscribers of the refresh channel hear of the root before anything is refreshed. A
    // container without a definition or root sends nothing, but the full refresh still follows.
    if (persistent_object* definition = definition_of_container(current_second()))
        if (persistent_object* root = object_at(object_word(definition, DEFINITION_WORD_ROOT)))
            occurrence_engine::channel_send_handle(CHANNEL_REFRESH_B, handle_of(root));
    refresh_all_instances();
    post_change_hook();
}

// ---- Names, resets and the expansion group --------------------------------------------------

namespace {
// Of the old name the naming channel carries 31 characters.
constexpr std::size_t OLD_NAME_ROOM = 32;
}  // namespace

void placement_name_set(std::uint32_t tag, const char* text) {
    persistent_object* object = tag == 0 ? nullptr : occurrence_object(tag);
    (void)group_holder_check(tag);
    char old_name[OLD_NAME_ROOM] = {};
    // The old name is taken before the change below overwrites it. strncat ends the text with a
    // zero itself, so a name of 40 characters is cut to its first 31.
    std::strncat(old_name, entity_name_text(tag), OLD_NAME_ROOM - 1);
    container_mark_modified(object_container(object));
    if (is_instance(object)) {
        // This text lasts until the next refresh of the instance, which writes the group's name
        // over it.
        instance_name_text_set(object, text);
    } else {
        const attr_key key = attr_key_by_name(object->class_id, RECORD_NAME_ATTRIBUTE);
        // A class without the name attribute stores nothing, yet the naming event is still sent.
        if (key != ATTR_KEY_NONE) attr_string_set(object, key, text);
    }
    const naming_event_record record{tag, old_name};
    event_send(occurrence_channel_of(CHANNEL_NAMING), &record);
}

// Empties the instances that show the definition by refreshing them with force 1. Pending updates
// are flushed first, so none of them is left to run against proxies that are removed here.
void definition_instances_reset(std::uint32_t definition) {
    update_queue_flush();
    const std::uint32_t group = default_group_of_container(owner_id_of(definition));
    for (const std::uint32_t tag : occurrence_engine::attached_handles(definition)) {
        persistent_object* instance = occurrence_object(tag);
        // Handles attached to the definition that are no instances, and instances directly under a
        // definition, are skipped: a refresh needs an instance as parent.
        if (!is_instance(instance) || !is_instance(object_owner(instance))) continue;
        persistent_object* record =
            occurrence_object(object_word(instance, INSTANCE_WORD_PLACEMENT_REFERENCE));
        if (!is_loaded(record)) continue;
        // The placed model is held while its instance is refreshed, unless it was held already.
        const std::uint32_t container = owner_id_of(definition);
        // A nonzero result means the container was already held, and the hold then belongs to
        // someone else. It is given back below only if it was taken here, and the guard makes that
        // happen after an error too.
        const bool held_before = container_acquire(container) != 0;
        const bool finished = guard_jump([&] {
            refresh_instance_occurrence(object_owner(instance), record, group, 1, nullptr, 0);
            // Cleared after the refresh, so a refresh that fails leaves the flag of the record as
            // it was.
            object_word_set(record, RECORD_WORD_FLAGS,
                            object_word(record, RECORD_WORD_FLAGS) & ~RECORD_GROUP_RESOLVED);
        });
        if (!held_before) container_release(container);
        if (!finished) error_reraise();
    }
    (void)call_interrupt_check();
}

// ---- Setting a placement's group --------------------------------------------------------------

namespace {
// An undo mark of the session's checkpoints, held while a group change runs: rolled back when
// the change fails, released when it finished. Without checkpoints no mark is taken.
class UndoMark {
public:
    UndoMark() {
        std::int32_t status = 0;
        mark_ = checkpoint_create(1, nullptr, &status);
        // A status other than 0 means no mark was taken. With mark_ at 0 the later calls do
        // nothing and the group change runs without undo.
        if (status != 0) mark_ = 0;
    }
    void roll_back() {
        if (mark_ != 0) (void)checkpoint_rollback(mark_, nullptr);
        // Rolling back does not give up the mark, so it is released separately.
        release();
    }
    void release() {
        if (mark_ != 0) (void)checkpoint_release(mark_, nullptr);
        // Zeroing makes a second call harmless, which matters because the destructor releases
        // again after roll_back.
        mark_ = 0;
    }
    ~UndoMark() { release(); }
    // Two objects with the same mark would both release it, so copying is ruled out.
    UndoMark(const UndoMark&) = delete;
    UndoMark& operator=(const UndoMark&) = delete;

private:
    std::int32_t mark_ = 0;
};
}  // namespace

// The meaning of group depends on the sender: placement_group_set sends the group before the
// change, instance_select the governing group, and instance_deselect the default group of the
// placed model.
static void group_channel_send(std::uint32_t handle, std::uint32_t group) {
    const group_event_record record{handle, group};
    event_send(occurrence_channel_of(CHANNEL_REFRESH_A), &record);
}

// The record a placement record or instance handle stands for.
static persistent_object* record_of_holder(std::uint32_t tag) {
    persistent_object* object = tag == 0 ? nullptr : occurrence_object(tag);
    if (occurrence_engine::is_placement_record(object)) return object;
    if (!is_instance(object))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER,
                          "%u is no placement record or instance", tag);
    persistent_object* record =
        occurrence_object(object_word(object, INSTANCE_WORD_PLACEMENT_REFERENCE));
    if (!occurrence_engine::is_placement_record(record))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER,
                          "instance %u realises no placement", tag);
    return record;
}

// Changes the group of a placement and refreshes the instances that show it. The arguments are
// checked before the undo mark and the caches are opened, so a refused call has nothing to undo.
// The change itself runs guarded: on failure it is rolled back, on success the previous group is
// sent to the group channel.
void placement_group_set(std::uint32_t holder, std::uint32_t group,
                         group_refresh_archive* archive) {
    persistent_object* record = record_of_holder(holder);
    // Cleared first, because a flag left over from an earlier call would make an unrelated error
    // below end in a silent return.
    if (archive != nullptr) archive->failed = 0;
    const std::uint32_t record_handle = handle_of(record);
    const persistent_object* placed = object_at(object_word(record, RECORD_WORD_PLACED));
    // A group must come from the container of the placed model. Group 0 skips this test, as it
    // stands for no group.
    if (group != 0 && (placed == nullptr ||
                       object_word(placed, DEFINITION_WORD_CONTAINER) != handle_container(group)))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_GROUP_NOT_PLAIN,
                          "group %u is not of the model placed by %u (current model %u)", group,
                          record_handle, current_container());
    if (!is_loaded(placed))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_STUB_TARGET,
                          "the model placed by %u is not loaded", record_handle);
    // Read before the change, since the event at the end reports the old group.
    const std::uint32_t previous = object_word(record, RECORD_WORD_GROUP);
    // Declared outside the guarded block so that it is still there for the rollback. On success
    // its destructor releases it when the function returns.
    UndoMark mark;
    group_caches_begin();
    const bool finished = guard_jump([&] {
        container_mark_modified(object_container(record));
        update_queue_flush();
        persistent_object* instance = nullptr;
        // Where the change is written depends on the context. When the current container is also
        // the second one, the record itself is changed and the refresh starts at the root of its
        // definition.
        if (current_container() == current_second()) {
            placement_record_group_set(record, group);
            if (persistent_object* definition = definition_of_container(current_container()))
                instance = object_at(object_word(definition, DEFINITION_WORD_ROOT));
        } else {
            instance = occurrence_object(current_third());
            std::uint32_t governing = 0;
            // Seen from an instance that a group governs, the change goes into that group's row
            // for the placement, and the record keeps its own group. Without a governing group the
            // record is changed as above.
            if (is_instance(instance) && governing_group(handle_of(instance), &governing) &&
                governing != 0)
                group_placement_row_rename({governing, record_handle, group});
            else
                placement_record_group_set(record, group);
        }
        if (is_instance(instance)) refresh_instances_of_parent(instance, record, archive, group);
        (void)call_interrupt_check();
        (void)entity_node_attach(record_handle, nullptr);
    });
    group_caches_end();
    if (!finished) {
        mark.roll_back();
        // A failed fetch was already reported, so the caller learns of it from the flag. Any other
        // failure is raised again, and in neither case is the group event sent.
        if (archive != nullptr && archive->failed != 0) return;
        error_reraise();
    }
    group_channel_send(record_handle, previous);
}

// ---- Selecting instances for the expansion group
// -------------------------------------------------

static bool target_loaded(persistent_object* instance) {
    return is_loaded(occurrence_object(proxy_target_of_object(instance)));
}

// Refreshes an instance wherever its tree is used; with flush, after the queue is flushed and
// followed by the interrupt check and the post-change hook.
static void instance_rebuild(persistent_object* instance, std::uint32_t group, bool flush) {
    // Queued updates must run before the refresh, so that it starts from the current state. A
    // caller that changes several instances can pass false and do the flush and hooks once.
    if (flush) update_queue_flush();
    refresh_instance_everywhere(instance, group, 0, nullptr, 0);
    if (!flush) return;
    (void)call_interrupt_check();
    post_change_hook();
}

std::uint32_t instance_select(std::uint32_t instance, std::uint8_t flush) {
    if (instance_is_selected(instance)) return 1;
    const std::uint32_t expansion = expansion_group(instance);
    if (expansion == 0) return 0;
    std::uint8_t flag = 0;
    named_group_query(expansion, 1, &instance, &flag);
    persistent_object* object = occurrence_object(instance);
    std::uint32_t group = 0;
    // The rebuild is needed only if the mode is on and the instance is loaded, has an instance as
    // parent and has a resolved group. Otherwise the answer is still 1, without a rebuild or
    // event. governing_group also fills in the group used below.
    if (!is_instance(object) || !target_loaded(object) || expansion_mode_get() == 0 ||
        !is_instance(object_owner(object)) || !governing_group(instance, &group))
        return 1;
    instance_rebuild(object, group, flush != 0);
    group_channel_send(object_word(object, INSTANCE_WORD_PLACEMENT_REFERENCE), group);
    return 1;
}

void instance_deselect(std::uint32_t instance, std::uint8_t flush) {
    if (!instance_is_selected(instance)) return;
    const std::uint32_t expansion = expansion_group(instance);
    if (expansion == 0) return;
    persistent_object* object = occurrence_object(instance);
    std::uint32_t group = 0;
    (void)governing_group(instance, &group);
    // The governing group is read above, before the instance leaves the list.
    named_group_remove(expansion, instance);
    if (!is_instance(object)) return;
    const std::uint32_t record = object_word(object, INSTANCE_WORD_PLACEMENT_REFERENCE);
    // The old group is passed on purpose. The instance is now off the list, so instance_is_enabled
    // can answer false during the refresh and the default group is shown instead.
    if (target_loaded(object) && expansion_mode_get() != 0 && is_instance(object_owner(object)) &&
        is_loaded(occurrence_object(record)))
        instance_rebuild(object, group, flush != 0);
    // Sent even when no rebuild took place, unlike in instance_select.
    group_channel_send(record, default_group_of_container(placed_container(object)));
}

// ---- Showing instances through a group named alike ------------------------------------------

namespace {
// What an instance shown through no group compares as its group's name.
constexpr const char* NO_GROUP_COMPARED = "(no grp)";
// Only this many leading characters are compared with the default group's name, so names that
// differ from it after the fifth character still pass as the default.
constexpr std::size_t DEFAULT_NAME_COMPARED = 5;
}  // namespace

// Whether the instance's governing group resolves; an unresolved default group counts as
// resolved.
static bool governed_by(std::uint32_t instance, std::uint32_t* group) {
    // The second test reads what governing_group left in *group when it answered false. Callers
    // set it to 0 beforehand, so an untouched value gives false.
    return governing_group(instance, group) || (*group != 0 && is_default_group(*group));
}

static void show_through_named(persistent_object* instance, const group_name_request& request) {
    persistent_object* owner = object_owner(instance);
    std::uint32_t owner_group = 0;
    if (!is_instance(owner) || !governed_by(handle_of(owner), &owner_group) ||
        !named_group_contains(request.named_group, handle_of(instance)))
        return;
    std::uint32_t own = 0;
    (void)governing_group(handle_of(instance), &own);
    // An instance without a group is compared by the placeholder, so a request for that same text
    // finds it already in the wanted state.
    const char* own_name = own == 0 ? NO_GROUP_COMPARED : entity_name_text(own);
    if (own_name != nullptr && std::strcmp(own_name, request.name) == 0) return;
    const std::uint32_t placed = placed_container(instance);
    const std::uint32_t found = member_group_find(placed, request.name);
    // A name the placed model does not know is refused, unless it begins like the default group's
    // name. In that case found stays 0 and the placement is set to no group.
    if (found == 0 && std::strncmp(request.name, default_group_name(), DEFAULT_NAME_COMPARED) != 0)
        return;
    const std::uint32_t container = current_container();
    const entity_tag third = current_third();
    // placement_group_set decides from the current container and third whether the record or a row
    // of the owner's group changes. Both are pointed at the owner for the call and restored before
    // an error is raised again.
    set_current_container_quiet(placed_container(owner));
    set_current_third_quiet(handle_of(owner));
    const bool finished =
        guard_jump([&] { placement_group_set(handle_of(instance), found, nullptr); });
    set_current_container_quiet(container);
    set_current_third_quiet(third);
    if (!finished) error_reraise();
}

// Walks the instance tree of the context's model from the root, a parent before its children, on
// an explicit stack instead of by recursion.
void instances_show_group_by_name(std::uint32_t context, const group_name_request& request) {
    persistent_object* definition = definition_of_container(handle_container(context));
    persistent_object* root = definition == nullptr
                                  ? nullptr
                                  : occurrence_object(first_member_handle(handle_of(definition)));
    std::vector<persistent_object*> pending;
    if (is_instance(root)) pending.push_back(root);
    while (!pending.empty()) {
        persistent_object* at = pending.back();
        pending.pop_back();
        show_through_named(at, request);
        std::uint32_t group = 0;
        // Tested after the instance was handled, so a group it was just given counts. Below an
        // instance whose group is unresolved or a default group, the walk does not go on.
        if (!governing_group(handle_of(at), &group) || (group != 0 && is_default_group(group)))
            continue;
        const std::vector<persistent_object*> children = occurrence_engine::children_of(at);
        // Pushed in reverse because the stack is popped from its end: children A, B, C go in as C,
        // B, A, so A and what lies below it are handled before B.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    // Called once for the whole walk, also when no root was found.
    post_change_hook();
}
