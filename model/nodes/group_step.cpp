// The group step of a regeneration: the feature services regenerate a group's nodes and build the
// group's combined result under a checkpoint, rolled back and run once more when they ask for it;
// then the kernel objects the new result supersedes are deleted and the chain flags cleared.
#include "model/nodes/regeneration.h"

#include <algorithm>
#include <vector>

#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/link_results.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/features/regeneration_services.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

// The member of the group that has an identity and sorts first; null when none has one.
static persistent_object* first_identified(persistent_object* group) {
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    object_group_members(group, &count, &members);
    persistent_object* first = nullptr;
    for (std::int32_t k = 0; k < count; ++k)
        if (object_word(members[k], MODEL_NODE_IDENTITY_TAG) != 0 &&
            (first == nullptr || node_order_compare(members[k], first) == -1))
            first = members[k];
    mem_free(members);
    return first;
}

static bool listed_in(const std::uint32_t* cell, const persistent_object* node) {
    bool found = false;
    node_list_each(cell, [&](persistent_object* listed) { found = found || listed == node; });
    return found;
}

// The group's result goes: its first node was regenerated alone.
static void group_result_drop(persistent_object* group, persistent_object* group_node,
                              std::int32_t result, std::int32_t mode) {
    if (node_in_global_set(result) == 0) {
        trace_section_push();
        std::int32_t word = 0;
        kernel_word_prepare(&word);
        if (result != 0) kernel_wrapper_086(result);
        session_entity_lists_recompute(mode);
        trace_section_pop("group result dropped");
        object_set_link13(group, 0);
    }
    if (group_node != nullptr) object_word_set(group_node, MODEL_NODE_RESULT, 0);
}

// A regenerated node's chain is done: with a group result, the kernel object of its identity is
// superseded; its chain flag is cleared.
static void chain_done(persistent_object* node, std::int32_t result) {
    const auto identity = static_cast<std::int32_t>(object_word(node, MODEL_NODE_IDENTITY_TAG));
    if (result != 0 && node_chain_flag_is_clear(node) == 0 && identity != 0)
        kernel_wrapper_086(identity);
    node_chain_flag_set(node, 0);
}

// Kernel objects of the old result that the value still names are superseded.
static void superseded_delete_named(std::int32_t value, const std::vector<persistent_object*>& vals,
                                    const std::vector<std::int32_t>& objs) {
    persistent_object** values = nullptr;
    std::int32_t* entities = nullptr;
    std::int32_t count = 0;
    object_reference_values(value, &values, &entities, &count);
    for (std::int32_t k = 0; k < count; ++k)
        for (std::size_t j = 0; j < vals.size(); ++j)
            if (values[k] == vals[j]) kernel_wrapper_086(objs[j]);
    mem_free(values);
    mem_free(entities);
}

// Kernel objects of the old result that the node's body still names by value are superseded.
static void superseded_delete(persistent_object* node, const std::vector<persistent_object*>& vals,
                              const std::vector<std::int32_t>& objs) {
    const auto body = static_cast<std::int32_t>(object_word(node, MODEL_NODE_RESULT));
    if (body != 0) superseded_delete_named(body, vals, objs);
}

// Up through the enclosing groups: while the group node (or the pattern instance that refers to
// it) is still chained and has an identity, the objects of the old result that the identity's
// body names are superseded; the body's numbered item leads to the next group node.
static void enclosing_superseded_delete(persistent_object* group_node,
                                        const std::vector<persistent_object*>& vals,
                                        const std::vector<std::int32_t>& objs) {
    if (vals.empty()) return;  // no old result: nothing can match
    std::vector<persistent_object*> visited;
    for (persistent_object* node = group_node; node != nullptr;) {
        // A damaged model may lead back to a group node already seen; the climb ends there.
        if (std::find(visited.begin(), visited.end(), node) != visited.end()) break;
        visited.push_back(node);
        persistent_object* holder = node;
        const std::uint32_t referrers = object_word(node, MODEL_NODE_REFERRERS);
        persistent_object* first_referrer = nullptr;
        node_list_each(&referrers, [&](persistent_object* referrer) {
            if (first_referrer == nullptr) first_referrer = referrer;
        });
        if (first_referrer != nullptr) {
            if (!node_type_is(first_referrer, type_name_t14)) break;
            holder = first_referrer;
        }
        const auto identity =
            static_cast<std::int32_t>(object_word(holder, MODEL_NODE_IDENTITY_TAG));
        if (node_chain_flag_is_clear(holder) != 0 || identity == 0) break;
        std::int32_t body = 0;
        (void)kernel_entity_value_of_kind_checked(identity, KERNEL_BODY, &body);
        superseded_delete_named(body, vals, objs);
        persistent_object* item = nullptr;
        model_find_numbered_item(body, &item);
        node = nullptr;
        if (item != nullptr) object_find_related_of_kind(item, &node);
    }
}

void regenerated_caches_invalidate(persistent_object* node) {
    const std::uint32_t one_ended = object_word(node, MODEL_NODE_CHILDREN);
    node_list_each(&one_ended, [](persistent_object* link) {
        if (link != nullptr) link_geometry_records_invalidate(link);
    });
    const std::uint32_t two_ended = object_word(node, MODEL_NODE_TWO_ENDED);
    node_list_each(&two_ended, [](persistent_object* link) {
        if (link != nullptr) link_cache_invalidate(link);
    });
}

void group_regenerate(persistent_object* group, std::uint32_t* nodes_cell, std::int32_t mode,
                      std::int32_t, std::int32_t* step) {
    auto result = static_cast<std::int32_t>(object_get_link13(group));
    persistent_object* group_node = nullptr;
    object_find_related_of_kind(group, &group_node);
    persistent_object* first = first_identified(group);
    std::vector<persistent_object*> vals;
    std::vector<std::int32_t> objs;
    if (result != 0) {
        persistent_object** values = nullptr;
        std::int32_t* entities = nullptr;
        std::int32_t count = 0;
        object_reference_values(result, &values, &entities, &count);
        vals.assign(values, values + count);
        objs.assign(entities, entities + count);
        mem_free(values);
        mem_free(entities);
    }
    std::uint32_t* regenerated = &object_words(session_record_get())[SESSION_REGENERATED_LIST];
    object_barrier(session_record_get());
    object_list_delete_all(regenerated);
    std::uint32_t work = 0;
    object_list_append_lists(object_at(*nodes_cell), nullptr, &work);
    persistent_object* model = session_current_model_get();
    for (std::int32_t pass = 0; pass < 2; ++pass) {
        std::int32_t retry = 0;
        feature_group_regenerate(model, first, &work);
        if (first != nullptr && listed_in(regenerated, first)) {
            step[0] = 1;
            group_result_drop(group, group_node, result, mode);
            result = 0;
        } else {
            step[0] = result == 0 ? 1 : 0;
            std::int32_t kernel_list = 0;
            feature_regenerated_kernel_list(regenerated, &kernel_list);
            std::int32_t length = 0;
            (void)kernel_list_length_checked(kernel_list, &length);
            std::int32_t mark = 0;
            checkpoint_toggle(&mark);
            feature_group_result_build(group, kernel_list, length, mode, &retry);
            if (retry != 0 && pass == 0) {
                message_emit_text("The group is regenerated once more");
                checkpoint_toggle(&mark);
                (void)checkpoint_release_through(mark, nullptr);
                if (first != nullptr) object_list_append(first, &work);
                object_barrier(session_record_get());
                object_list_delete_all(regenerated);
                continue;
            }
            kernel_wrapper_086(kernel_list);
            (void)checkpoint_release_through(mark, nullptr);
        }
        break;
    }
    object_list_delete_all(&work);
    node_list_each(regenerated, [&](persistent_object* node) {
        chain_done(node, result);
        if (node_type_is(node, type_name_t11) || node_type_is(node, type_name_t13) ||
            node_type_is(node, type_name_t14)) {
            const std::uint32_t instances = object_word(node, MODEL_NODE_INSTANCES);
            node_list_each(&instances, [&](persistent_object* x) { chain_done(x, result); });
        }
        persistent_object* holder = nullptr;
        if (class_prop_get(PROPERTY_REFRESH_WITH_GROUP, node) != 0) {
            holder = node;
        } else if (node_type_is(node, type_name_t14)) {
            persistent_object* reference = object_at(object_word(node, MODEL_NODE_REFERENCE));
            if (reference != nullptr && class_prop_get(PROPERTY_REFRESH_WITH_GROUP, reference) != 0)
                holder = reference;
        }
        if (result != 0 && holder != nullptr) superseded_delete(holder, vals, objs);
    });
    enclosing_superseded_delete(group_node, vals, objs);
    feature_group_step_ended(regenerated);
    node_list_each(regenerated, regenerated_caches_invalidate);
}
