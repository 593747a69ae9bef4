// Bringing an instance's proxies up to date: once per instance the hidden bit of every full proxy
// is decided again from the group that governs the instance and the slot set is repaired; the
// proxies of the entities the governing group selects are made; the walk goes on down the tree.
// The instance's state word remembers what was done (bit 8 synchronised, bit 4 refreshed) until
// a replacement of its definition clears it.
#include "app/nodes.h"
#include "archive/archive_save.h"
#include "archive/restore.h"
#include "entitydb/attr_values.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "occurrence/engine_inner.h"
#include "occurrence/occurrence.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

using occurrence_engine::child_after;
using occurrence_engine::handle_of;
using occurrence_engine::is_instance;
using occurrence_engine::of_class;

static bool state_has(const persistent_object* instance, std::uint32_t bit) {
    return (object_word(instance, INSTANCE_WORD_STATE) & bit) != 0;
}
static void state_add(persistent_object* instance, std::uint32_t bit) {
    object_word_set(instance, INSTANCE_WORD_STATE,
                    object_word(instance, INSTANCE_WORD_STATE) | bit);
}

// Working set 1 collects the occurrences an operation touched, while an operation has it open.
static void working_set_add_occurrence(std::uint32_t handle) {
    const std::int32_t previous = set_select(1);
    if (set_is_active(1) != 0) set_member_add_proxy(handle);
    (void)set_select(previous);
}

static bool target_live(std::uint32_t target) {
    const persistent_object* object = store_handle_object(target);
    return object != nullptr && object_is_stub(object) == 0;
}

void instance_proxies_sync(persistent_object* instance) {
    if (state_has(instance, INSTANCE_STATE_SYNCED)) return;
    std::uint32_t group = 0;
    const bool governed = governing_group(handle_of(instance), &group);
    for (persistent_object* proxy = object_at(object_word(instance, INSTANCE_WORD_FIRST_PROXY));
         proxy != nullptr;) {
        persistent_object* next = object_at(object_word(proxy, PROXY_WORD_NEXT));
        const std::uint32_t handle = handle_of(proxy);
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
    state_add(instance, INSTANCE_STATE_SYNCED);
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
    if (!of_class(occurrence, full_proxy_class()) && !of_class(occurrence, full_copy_proxy_class()))
        return;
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

static void hide_all(persistent_object* instance) {
    for (persistent_object* proxy = object_at(object_word(instance, INSTANCE_WORD_FIRST_PROXY));
         proxy != nullptr; proxy = object_at(object_word(proxy, PROXY_WORD_NEXT)))
        proxy_hidden_set(proxy, 1);
}

void instance_refresh(persistent_object* instance) {
    const bool stub_target = !target_live(proxy_target_of_object(instance));
    if (entity_flags_bit19(object_container(instance)) == 0) return;
    if (!state_has(instance, INSTANCE_STATE_REFRESHED)) {
        if (stub_target)
            hide_all(instance);
        else
            instance_proxies_sync(instance);
    }
    if (set_member_find(handle_of(instance)) != 0) return;
    std::uint32_t group = 0;
    if (governing_group(handle_of(instance), &group) && group != 0 &&
        !state_has(instance, INSTANCE_STATE_REFRESHED)) {
        instance_group_proxies_build(instance, group);
        state_add(instance, INSTANCE_STATE_REFRESHED);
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
