// Batches of group regenerations: the groups that depend on the named ones collected, their nodes
// put on the session's start list and regenerated together, and the copying batch that first gives
// each group a new head node holding the group's links. The session's start list is emptied for
// a batch and its former list put back on every path, an unwinding error included; the batch's
// working sets (rebuild_numbers.cpp) are freed likewise.
#include "model/nodes/group_regeneration.h"

#include <algorithm>
#include <vector>

#include "app/nodes.h"
#include "entitydb/worksets.h"
#include "model/nodes/nodes.h"
#include "model/nodes/group_inner.h"
#include "model/nodes/nodes_inner.h"
#include "model/nodes/regeneration.h"
#include "model/rebuild/rebuild.h"
#include "objdb/edge_link_queries.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/msgcode.h"
#include "runtime/report.h"

std::uint32_t* nodes_inner::start_list_cell() {
    return &object_words(session_record_get())[SESSION_START_LIST];
}
std::uint32_t nodes_inner::start_list_take() {
    const std::uint32_t saved = *start_list_cell();
    object_barrier(session_record_get());
    object_word_set(session_record_get(), SESSION_START_LIST, 0);
    return saved;
}
void nodes_inner::start_list_restore(std::uint32_t saved) {
    object_barrier(session_record_get());
    object_list_delete_all(start_list_cell());
    object_word_set(session_record_get(), SESSION_START_LIST, saved);
}

using nodes_inner::start_list_cell;
using nodes_inner::start_list_restore;
using nodes_inner::start_list_take;

namespace {

// The update pass that closes each stage of a batch: traced, displayed when graphics are on, the
// full finish, no new working set.
void batch_update_pass() {
    (void)update_run_guarded(/*mode=*/1, /*display=*/1, /*finish=*/1, /*sets=*/0);
}

persistent_object* group_of_number(std::int32_t number) {
    persistent_object* group = nullptr;
    model_find_numbered_item(number, &group);
    if (group == nullptr) report_error(__FILE__, __LINE__, "no group has the number %d", number);
    return group;
}

std::vector<std::int32_t> numbers_collected(std::int32_t count, const std::int32_t* numbers) {
    std::int32_t collected = 0;
    std::int32_t* array = nullptr;
    groups_collect(count, numbers, &collected, &array);
    std::vector<std::int32_t> kept(array, array + collected);
    mem_free(array);
    return kept;
}

// Runs the batch's body; on every path its working sets are freed and the saved start list is put
// back, and an error that unwound goes on after that.
template <typename Body>
void batch_run(std::uint32_t saved, Body&& body) {
    const bool finished = guard_jump(body);
    rebuild_sets_free();
    start_list_restore(saved);
    if (!finished) error_reraise();
}

// The links of one node of a batch regenerated in place: gathered into the maps, or their
// mirrors given up.
void node_links_collect_for_batch(persistent_object* node, group_link_transfer* maps) {
    node_list_each(&object_words(node)[MODEL_NODE_CHILDREN], [&](persistent_object* link) {
        if (link_is_two_ended(link) || link_is_rebindable(link) == 0) return;
        if (maps == nullptr) {
            node_entity_slot_set(link, 0);
            return;
        }
        if (objset_contains(maps->one_ended, link) == 0) (void)objset_insert(maps->one_ended, link);
        relink_one_mark(link);
    });
    node_list_each(&object_words(node)[MODEL_NODE_TWO_ENDED], [&](persistent_object* link) {
        if (!link_is_two_ended(link) || !edge_link_is_rebindable(link)) return;
        if (maps == nullptr) {
            node_definition_set(link, 0);
            return;
        }
        if (objset_contains(maps->two_ended, link) == 0) (void)objset_insert(maps->two_ended, link);
        relink_two_mark(link);
    });
}

// A list cell holding the links in order.
std::uint32_t link_list_of(const std::vector<persistent_object*>& links) {
    std::uint32_t cell = 0;
    for (persistent_object* link : links) object_list_append(link, &cell);
    return cell;
}

// Step 4 of the copying batch for one group: the old head's attributes cleared, the links moved
// onto the new node (its lists hold them in key order), the new group current, the new node
// rebuilt, and the moved families put back in geometric order.
void group_copy_finish(persistent_object* node, std::int32_t number, group_link_transfer* record,
                       std::int32_t* status) {
    node_attr_clear(number);
    std::vector<persistent_object*> one_ended, two_ended;
    group_links_transfer(node, number, record, &one_ended, &two_ended);
    object_barrier(node);
    for (persistent_object* link : one_ended)
        object_list_find_or_append(link, &object_words(node)[MODEL_NODE_CHILDREN]);
    for (persistent_object* link : two_ended)
        object_list_find_or_append(link, &object_words(node)[MODEL_NODE_TWO_ENDED]);
    persistent_object* item = nullptr;
    object_group_owner_get(node, &item);
    persistent_object* model = session_current_model_get();
    if (item != nullptr) model_current_set(model, item);
    node_needs_rebuild(node, /*mode=*/1, /*b=*/0, /*c=*/0, nullptr, status);
    if (*status != 0) return;
    model_items_touch(model);
    std::uint32_t ones = link_list_of(one_ended);
    std::uint32_t twos = link_list_of(two_ended);
    link_families_resort_one(&ones);
    link_families_resort_two(&twos);
    object_list_delete_all(&ones);
    object_list_delete_all(&twos);
}

// The mirrors of the batch's new one-ended links go to the current working set.
void new_link_mirrors_to_working_set() {
    for (persistent_object* object : new_links_marked()) {
        if (class_is_a(object->class_id, link_one_ended_class()) == 0) continue;
        if (const std::uint32_t mirror = node_entity_slot_get(object)) set_member_add(mirror);
    }
}

}  // namespace

void groups_collect(std::int32_t count, const std::int32_t* numbers, std::int32_t* count_out,
                    std::int32_t** numbers_out) {
    *count_out = 0;
    *numbers_out = nullptr;
    if (count <= 0) return;
    for (std::int32_t k = 0; k < count; ++k) (void)group_of_number(numbers[k]);
    persistent_object* given = objset_create(nullptr);
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* outermost = nullptr;
        persistent_object* item = group_of_number(numbers[k]);
        object_group_outermost(item, nullptr, &outermost);
        if (outermost == nullptr) outermost = item;
        for (persistent_object* object : nodes_inner::related_objects(outermost))
            if (nodes_inner::object_is_model_node(object) && objset_contains(given, object) == 0)
                (void)objset_insert(given, object);
    }
    std::vector<persistent_object*> nodes = nodes_inner::objset_members(given);
    object_delete(given);
    std::vector<std::int32_t> collected;
    if (!nodes.empty()) {
        persistent_object* dependents = objset_create(nullptr);
        const std::int32_t code = nodes_dependents_mark(
            nodes.data(), static_cast<std::int32_t>(nodes.size()), dependents);
        if (code != 0) {
            object_delete(dependents);
            report_error_code(__FILE__, __LINE__, static_cast<message_code>(code),
                              "the groups depending on %d groups could not be marked", count);
        }
        for (persistent_object* node : nodes_inner::objset_members(dependents)) {
            if (!nodes_inner::object_is_model_node(node) || node_is_live(node) == 0) continue;
            std::int32_t number = 0;
            object_group_number_outermost(node, nullptr, &number);
            if (number != 0 && std::ranges::find(collected, number) == collected.end())
                collected.push_back(number);
        }
        object_delete(dependents);
    }
    *count_out = static_cast<std::int32_t>(collected.size());
    if (collected.empty()) return;
    auto* array = static_cast<std::int32_t*>(
        mem_alloc_pool1(static_cast<std::int32_t>(collected.size() * sizeof(std::int32_t))));
    std::ranges::copy(collected, array);
    *numbers_out = array;
}

void groups_nodes_collect(std::int32_t count, const std::int32_t* numbers, std::uint32_t* cell,
                          group_link_transfer* maps) {
    for (std::int32_t k = 0; k < count; ++k) (void)group_of_number(numbers[k]);
    if (maps != nullptr) group_link_transfer_start(maps);
    for (std::int32_t k = 0; k < count; ++k) {
        model_items_touch(session_current_model_get());
        rebuild_number_mark(numbers[k]);
        for (persistent_object* node : nodes_inner::related_objects(group_of_number(numbers[k]))) {
            if (!nodes_inner::object_is_model_node(node)) continue;
            node_kind200_fixup(node);
            object_list_find_or_append(node, cell);
            node_links_collect_for_batch(node, maps);
        }
    }
    if (maps != nullptr) links_copy_map(maps->one_ended, nullptr, /*flag=*/1, &maps->table);
}

void groups_regenerate(std::int32_t count, const std::int32_t* numbers, std::int32_t keep,
                       std::int32_t* status) {
    *status = 0;
    group_link_transfer maps;
    const std::uint32_t saved = start_list_take();
    batch_run(saved, [&] {
        groups_nodes_collect(count, numbers, start_list_cell(), keep != 0 ? &maps : nullptr);
        batch_update_pass();
        set_begin_1();
        if (*start_list_cell() != 0) model_regenerate(1, status);
        if (*status != 0) return;
        for (std::int32_t k = 0; k < count; ++k) {
            node_attr_clear(numbers[k]);
            if (keep == 0) node_table_attributes_release(numbers[k]);
        }
        model_items_touch(session_current_model_get());
        batch_update_pass();
    });
    group_link_transfer_free(&maps);
}

void groups_replace_regenerate(std::int32_t count, const std::int32_t* numbers,
                               std::int32_t* status) {
    *status = 0;
    const std::vector<std::int32_t> collected = numbers_collected(count, numbers);
    std::vector<group_link_transfer> records(collected.size());
    std::vector<persistent_object*> copies(collected.size(), nullptr);
    const std::uint32_t saved = start_list_take();
    batch_run(saved, [&] {
        for (std::size_t k = 0; k < collected.size(); ++k) {
            rebuild_number_mark(collected[k]);
            group_copy_create({collected[k], /*transfer=*/1, &copies[k], &records[k], status});
            if (*status != 0) return;
        }
        batch_update_pass();
        set_begin_1();
        model_regenerate(1, status);
        if (*status != 0) return;
        for (std::size_t k = 0; k < collected.size(); ++k) {
            group_copy_finish(copies[k], collected[k], &records[k], status);
            if (*status != 0) return;
        }
        new_link_mirrors_to_working_set();
        rebuild_sets_free();
        batch_update_pass();
    });
    for (group_link_transfer& record : records) group_link_transfer_free(&record);
}

void groups_replace_then_regenerate(std::int32_t count, const std::int32_t* numbers,
                                    std::int32_t* status) {
    groups_replace_regenerate(count, numbers, status);
    if (*status == 0) groups_regenerate(count, numbers, /*keep=*/0, status);
}
