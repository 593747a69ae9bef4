// Bringing an instance's proxies up to date: once per instance the hidden bit of every full proxy
// is decided again from the group that governs the instance and the slot set is repaired; the
// proxies of the entities the governing group selects are made; the walk goes on down the tree.
// The instance's state word remembers what was done (bit 8 synchronised, bit 4 refreshed) until
// a replacement of its definition clears it.
#include <cstring>

#include "app/nodes.h"
#include "archive/archive_save.h"
#include "archive/restore.h"
#include "entitydb/attr_values.h"
#include "entitydb/properties.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "occurrence/engine_inner.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

namespace {
// The name of an instance shown without a group, how much of it marks a made name, and the
// named group that lists a model's placed instances.
constexpr const char* INSTANCE_DEFAULT_NAME = "Default";
constexpr std::size_t INSTANCE_NAME_COMPARED = 6;
constexpr const char* PLACED_INSTANCES_GROUP = "Placed";
}  // namespace

using occurrence_engine::child_after;
using occurrence_engine::handle_of;
using occurrence_engine::is_full_proxy;
using occurrence_engine::is_instance;
using occurrence_engine::placed_container;
using occurrence_engine::working_set_add_occurrence;

using occurrence_engine::instance_state_add;
using occurrence_engine::instance_state_has;

static bool target_live(std::uint32_t target) {
    const persistent_object* object = store_handle_object(target);
    return object != nullptr && object_is_stub(object) == 0;
}

void instance_proxies_sync(persistent_object* instance) {
    if (instance_state_has(instance, INSTANCE_STATE_SYNCED)) return;
    std::uint32_t group = 0;
    const bool governed = governing_group(handle_of(instance), &group);
    for (persistent_object* proxy = object_at(object_word(instance, INSTANCE_WORD_FIRST_PROXY));
         proxy != nullptr;) {
        persistent_object* next = object_at(object_word(proxy, PROXY_WORD_NEXT));
        const std::uint32_t handle = handle_of(proxy);
        entity_container_release(proxy);
        const std::uint32_t target = proxy_target_of_object(proxy);
        if (target == 0) {
            working_set_add_occurrence(handle);
            proxy = next;
            continue;
        }
        const bool shown =
            governed &&
            (group == 0 || (target_live(target) && owner_reference_contains(group, target)));
        proxy_hidden_set(proxy, shown ? 0 : 1);
        persistent_object* other = slot_set_insert(instance, entity_record_type(proxy), proxy);
        if (other != nullptr && other != proxy) {
            entity_tag other_tag = handle_of(other);
            if (entity_attr_node_count(&other_tag) > 0) {
                msg_printf("Two occurrences stand for %u in instance %u; both are kept\n", target,
                           handle_of(instance));
            } else {
                msg_printf("A second occurrence of %u in instance %u is removed\n", target,
                           handle_of(instance));
                proxy_remove(other_tag);
                (void)slot_set_insert(instance, entity_record_type(proxy), proxy);
            }
        }
        working_set_add_occurrence(handle);
        proxy = next;
    }
    instance_state_add(instance, INSTANCE_STATE_SYNCED);
}

namespace {
struct GroupBuild {
    persistent_object* instance;
    std::uint32_t group;
};
}  // namespace

// The walk of the entities a group selects in the placed model.
static void instance_group_member_visit(const instance_group_member* member, void* user) {
    const auto* build = static_cast<const GroupBuild*>(user);
    const std::uint32_t entity = member->entity;
    if (!entity_needs_proxy(entity, build->group)) return;
    const std::uint16_t status = entity_status(entity);
    if ((status & (4 | 64)) == 0 && (status & 3) == 2) return;
    const std::uint32_t found = proxy_find(handle_of(build->instance), entity);
    persistent_object* occurrence = found == 0 ? nullptr : occurrence_object(found);
    if (occurrence == nullptr) {
        (void)light_proxy_create(entity, handle_of(build->instance));
        return;
    }
    if (!is_full_proxy(occurrence)) return;
    if (object_word(occurrence, PROXY_WORD_CARRIED) == 0 && is_variant_entity(entity))
        proxy_instance_link(occurrence, build->instance);
    proxy_hidden_set(occurrence, 0);
}

void instance_group_proxies_build(persistent_object* instance, std::uint32_t group) {
    const std::uint32_t container = owner_id_of_owner(proxy_target_of_object(instance));
    std::int32_t context[2] = {0, 0};
    save_entity_to_archive(container, context, group);
    if (context[0] != 0)
        report_error_code(__FILE__, __LINE__, OCCURRENCE_SAVE_FAILED,
                          "group %u of the model %u placed by instance %u cannot be read", group,
                          container, handle_of(instance));
    GroupBuild build{instance, group};
    instance_group_walk(instance, group, instance_group_member_visit, &build);
}
void instance_group_proxies_build_ref(std::uint32_t instance, std::uint32_t group) {
    instance_group_proxies_build(occurrence_object(instance), group);
}

// An instance shown without a group is named after the default, unless it carries a name of its
// own: a made default name stays only while its target's file is loaded and the model's named
// group of placed instances, if there is one, holds it.
static void instance_default_name_settle(persistent_object* instance) {
    const char* name = instance_name_text(instance);
    if (name != nullptr && name[0] != '\0') {
        if (std::strncmp(name, INSTANCE_DEFAULT_NAME, INSTANCE_NAME_COMPARED) != 0) return;
        const std::uint32_t named =
            named_group_find(object_container(instance), PLACED_INSTANCES_GROUP);
        char* file = container_name(placed_container(instance));
        const bool loaded = file != nullptr && container_exists_by_name(file) != 0;
        mem_free(file);
        if (!loaded || (named != 0 && !named_group_contains(named, handle_of(instance)))) return;
    }
    instance_name_text_set(instance, INSTANCE_DEFAULT_NAME);
}

static void hide_all(persistent_object* instance) {
    for (persistent_object* proxy = object_at(object_word(instance, INSTANCE_WORD_FIRST_PROXY));
         proxy != nullptr; proxy = object_at(object_word(proxy, PROXY_WORD_NEXT)))
        proxy_hidden_set(proxy, 1);
}

void instance_refresh(persistent_object* instance) {
    const bool stub_target = !target_live(proxy_target_of_object(instance));
    if (entity_flags_bit19(object_container(instance)) == 0) return;
    if (!instance_state_has(instance, INSTANCE_STATE_REFRESHED)) {
        if (stub_target)
            hide_all(instance);
        else
            instance_proxies_sync(instance);
    }
    if (set_member_find(handle_of(instance)) != 0) return;
    // An instance that places another model than its own target is told of changes itself.
    const persistent_object* record =
        occurrence_object(object_word(instance, INSTANCE_WORD_PLACEMENT_REFERENCE));
    if (record != nullptr && object_is_stub(record) == 0 &&
        placement_record_placed(handle_of(const_cast<persistent_object*>(record))) !=
            proxy_target_of_object(instance))
        (void)entity_node_attach(handle_of(instance), nullptr);
    std::uint32_t group = 0;
    if (governing_group(handle_of(instance), &group) && group != 0) {
        if (!instance_state_has(instance, INSTANCE_STATE_REFRESHED)) {
            instance_group_proxies_build(instance, group);
            instance_state_add(instance, INSTANCE_STATE_REFRESHED);
        }
        const char* group_name = entity_name_text(group);
        const char* name = instance_name_text(instance);
        if (name == nullptr || std::strcmp(name, group_name) != 0)
            instance_name_text_set(instance, group_name);
    } else {
        instance_default_name_settle(instance);
    }
    instance_proxies_mark_update(instance, 0, 1);
    instance_proxies_mark_update(instance, 1, 1);
    for (persistent_object* child = child_after(instance, nullptr); child != nullptr;
         child = child_after(instance, child))
        instance_refresh(child);
}

void instance_refresh_if_placed(persistent_object* instance) {
    if (is_instance(object_owner(instance))) instance_refresh(instance);
}

void instance_refresh_walk(std::uint32_t handle, std::int32_t) {
    persistent_object* instance = occurrence_object(handle);
    if (!is_instance(instance))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u is no instance", handle);
    instance_refresh(instance);
}

void container_instances_refresh(std::uint32_t definition, std::int32_t) {
    persistent_object* object = occurrence_object(definition);
    if (object == nullptr) return;
    const auto refresh_children = [](persistent_object* root) {
        for (persistent_object* child = child_after(root, nullptr); child != nullptr;
             child = child_after(root, child))
            instance_refresh(child);
    };
    refresh_children(object_at(object_word(object, DEFINITION_WORD_ROOT)));
    for (persistent_object* use = definition_use_next_object(object, nullptr); use != nullptr;
         use = definition_use_next_object(object, use))
        refresh_children(object_at(definition_use_copy_root(use)));
}

// With a tag: an occurrence holds its target by handle and reads the target's record through the
// handle table, so each occurrence of the tag shows the new record as it is; the answer is how
// many there are. Without a tag (a model restored under its owner): when the owner is a container
// definition, every instance placed through it is refreshed, which instance_refresh does only while
// the instance's model is marked for it.
std::int32_t occurrences_refresh(std::uint32_t owner_handle, std::uint32_t tag) {
    if (owner_handle == 0) return 0;
    if (tag == 0) {
        if (is_container_definition_handle(owner_handle) != 0)
            container_instances_refresh(owner_handle, 0);
        return 0;
    }
    std::int32_t count = 0;
    std::uint32_t* occurrences = nullptr;
    entity_occurrences(tag, &count, &occurrences);
    if (occurrences != nullptr) mem_free(occurrences);
    return count;
}

void entity_group_change_ref(const std::uint32_t* tag) {
    entity_group_change(*tag);
}

void current_entity_group_insert(std::uint32_t tag) {
    const std::uint32_t current = current_container();
    if (current == current_second()) return;
    std::uint32_t group = 0;
    const std::uint32_t third = current_third();
    if (is_instance_handle(third) == 0 || !governing_group(third, &group) || group == 0) return;
    if (owner_reference_contains(group, tag)) return;
    insert_with_recovery(group, tag, 1);
}
