// The feature services of a regeneration in a batch run.
#include "services/features/regeneration_services.h"

#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"
#include "objdb/checkpoints.h"
#include "objdb/objdb.h"
#include "runtime/report.h"

// No feature records follow a batch: the notice has nothing to update.
void feature_batch_notice(persistent_object*) {}

// The nodes that refer to the node, from its referrer list.
void feature_related_objects(persistent_object* node, std::int32_t, persistent_object* set) {
    const std::uint32_t referrers = object_word(node, MODEL_NODE_REFERRERS);
    node_list_each(&referrers,
                   [&](persistent_object* referrer) { (void)objset_insert(set, referrer); });
}

// No node depends on another beyond the groups in a batch run.
std::int32_t feature_extra_dependent(persistent_object*, persistent_object** extra) {
    *extra = nullptr;
    return 0;
}

void feature_chain_nodes_set(persistent_object*, std::uint32_t* cell) {
    *cell = 0;
}
void feature_chain_nodes_cleared(persistent_object*, std::uint32_t* cell) {
    *cell = 0;
}

// Each node is evaluated under a checkpoint of its own: a node that fails is rolled back, so that
// what it made in the kernel and the store before failing is gone, and ends the list there.
void feature_group_regenerate(persistent_object*, persistent_object*, std::uint32_t* nodes_cell) {
    std::uint32_t* regenerated = &object_words(session_record_get())[SESSION_REGENERATED_LIST];
    bool failed = false;
    node_list_each(nodes_cell, [&](persistent_object* node) {
        if (failed) return;
        std::int32_t status = 0;
        const std::int32_t mark = checkpoint_create(1, nullptr, &status);
        if (status != 0) report_error(__FILE__, __LINE__, "no checkpoint (%d)", status);
        std::int32_t flag = 0;
        node_evaluate_step(node, 1, 0, &flag, nullptr, &status);
        if (status != 0) {
            failed = true;
            (void)checkpoint_rollback(mark, nullptr);
        }
        (void)checkpoint_release_through(mark, nullptr);
        if (!failed) object_list_find_or_append(node, regenerated);
    });
}

void feature_regenerated_kernel_list(std::uint32_t* nodes_cell, std::int32_t* kernel_list) {
    (void)kernel_list_create_checked(KERNEL_LIST_TAGS, kernel_list);
    node_list_each(nodes_cell, [&](persistent_object* node) {
        const auto body = static_cast<std::int32_t>(object_word(node, MODEL_NODE_RESULT));
        if (body != 0) (void)kernel_list_ints_add_checked(*kernel_list, 0, 1, &body);
    });
}

void feature_group_result_build(persistent_object* group, std::int32_t kernel_list,
                                std::int32_t count, std::int32_t, std::int32_t* retry) {
    *retry = 0;
    const std::uint32_t regenerated = object_word(session_record_get(), SESSION_REGENERATED_LIST);
    node_list_each(&regenerated, [&](persistent_object* node) {
        if (object_word(node, MODEL_NODE_RESULT) == 0) *retry = 1;
    });
    std::int32_t last = 0;
    if (count > 0) (void)kernel_list_ints_get_checked(kernel_list, count, 1, &last);
    object_set_link13(group, last);
}

// No feature records follow a batch: the end of a step has nothing to update.
void feature_group_step_ended(std::uint32_t*) {}

void placement_values_source_get(persistent_object* node, persistent_object** source,
                                 std::int32_t* status) {
    *status = 0;
    *source = node != nullptr ? object_at(object_word(node, MODEL_NODE_REFERENCE)) : nullptr;
}

void feature_batch_extra_list(std::int32_t, std::int32_t, std::int32_t, std::uint32_t* cell) {
    *cell = 0;
}
