// Node utilities of the rebuild: a node's kernel body replaced, and the kernel-tag readers.
#include "model/rebuild/node_utilities.h"

#include "access/access.h"
#include "entitydb/attachments.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"

namespace {

// Kernel entity property keys: 3 the classification record {family, class, kind}, 10 the
// property that only some entities have.
constexpr std::int32_t PROPERTY_CLASSIFICATION = 3;
constexpr std::int32_t PROPERTY_TEN = 10;

// Nodes whose entities' links are kept otherwise: entity lists and subset nodes.
bool node_keeps_own_links(const persistent_object* node) {
    // The first two tests compare the type name, the other two ask the node itself, so a node of
    // any type name can qualify through what it is.
    return node_type_is(node, type_name_t5) || node_type_is(node, type_name_t6) ||
           node_is_solid_feature(node) != 0 || node_is_entity_list_feature(node) != 0;
}

}  // namespace

// The old body is deleted before the new one is stored, so the caller must not pass the body the
// node already holds. The node takes over the new tag: the next replacement deletes it.
void node_handle_update(kernel_tag body, persistent_object* node, std::int32_t*) {
    std::int32_t old_body = 0;
    node_kernel_body_get(node, &old_body);
    if (old_body != 0) (void)kernel_wrapper_086(old_body);
    node_and_definition_barrier(node);
    object_word_set(node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(body));
    // A body of 0 has no items to list, so it returns before the kernel is asked. The nodes that
    // keep their own links have already stored their body here and only skip the linking.
    if (body == 0 || node_keeps_own_links(node)) return;
    std::int32_t count = 0;
    kernel_tag* items = nullptr;
    std::int32_t error = kernel_entity_items_b(body, &count, &items);
    if (error != 0) (void)check_kernel_status(&error);
    // Link positions count from 1 while the array counts from 0. With six faces of which the
    // fourth is already linked, the first three get positions 1, 2 and 3, and the loop stops
    // there: the fifth and sixth stay unlinked even when they carry no record.
    for (std::int32_t position = 1; position <= count; ++position) {
        std::int32_t first[3] = {};
        node_link_first_get(items[position - 1], first);
        if (first[0] != 0) break;
        node_link_attribute_set(items[position - 1], node, position, 0);
    }
    mem_free(items);
}

std::int32_t entity_data_word_or_0(std::uint32_t handle) {
    if (handle == 0) return 0;
    const entity_tag entity = handle;
    std::int32_t word = 0;
    entity_first_data_word_v(&entity, &word);
    return word;
}

// The result starts at 0, which is the answer for tag 0 without a lookup in the index.
std::uint32_t entity_of_kernel_tag_or_0(kernel_tag tag) {
    std::uint32_t entity = 0;
    if (tag != 0) entity_of_kernel_tag(&tag, &entity);
    return entity;
}

// Tag 0 is answered here without a kernel call, since 0 names no entity. The call's status is
// dropped, so a caller sees the value alone.
std::int32_t kernel_value_5006(kernel_tag tag) {
    std::int32_t value = 0;
    if (tag != 0) (void)kernel_entity_value_of_kind_checked(tag, KERNEL_BODY, &value);
    return value;
}

std::int32_t kernel_value_2003(kernel_tag tag) {
    std::int32_t value = 0;
    if (tag != 0) (void)kernel_entity_value_of_kind_checked(tag, KERNEL_SURFACE, &value);
    return value;
}

std::int32_t kernel_property3_value(kernel_tag tag) {
    if (tag == 0) return 0;
    std::int32_t record[3] = {}, count = 0;
    (void)kernel_entity_property_checked(tag, PROPERTY_CLASSIFICATION, record, &count);
    // Both leading words must match before the third is used. A face is topology, so it fails the
    // first test and gives 0; its surface passes and gives its kind.
    return record[0] == KERNEL_GEOMETRY && record[1] == KERNEL_SURFACE ? record[2] : 0;
}

std::int32_t entity_is_kind22(kernel_tag tag) {
    if (tag == 0) return 0;
    // The expected answer has to be registered before the property is asked for, or it would be
    // reported as an error. The record is not used: a return code of 0 alone means the property is
    // there, and any other code gives 0.
    const std::int32_t not_applicable = KERNEL_NOT_APPLICABLE;
    (void)kernel_ignore_set(1, &not_applicable);
    std::int32_t record[3] = {}, count = 0;
    return kernel_entity_property_checked(tag, PROPERTY_TEN, record, &count) == 0 ? 1 : 0;
}

std::int32_t int_array_find_last(std::int32_t value, std::int32_t count,
                                 const std::int32_t* array) {
    // Searching from the end makes the first hit the last occurrence: for 3 in {3, 1, 3, 2} index
    // 3 fails and index 2 is returned. With count 0 the loop starts at -1 and the array is never
    // read.
    for (std::int32_t k = count - 1; k >= 0; --k)
        if (array[k] == value) return k;
    return -1;
}

std::int32_t int_array_find_last_b(std::int32_t value, std::int32_t count,
                                   const std::int32_t* array) {
    return int_array_find_last(value, count, array);
}

// Each change is made only after asking whether the attachment exists, so repeating a mode leaves
// the state as it was: two attaches leave one attachment, and one detach then removes it.
void entity_attachment_apply(std::int32_t mode, std::uint32_t entity, std::uint32_t owner) {
    if (mode == ATTACHMENT_ATTACH) {
        if (attachment_has(entity, owner) == 0) attachment_add(entity, owner);
    } else if (mode == ATTACHMENT_DETACH) {
        if (attachment_has(entity, owner) != 0) attachment_remove(entity, owner);
    } else {
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE, "attachment mode %d", mode);
    }
}

// The list is created before the count is looked at, so the caller receives a list to delete even
// when the count is 0.
std::int32_t value_block_to_kernel_list(const persistent_object* block, std::int32_t* count) {
    std::int32_t list = 0;
    (void)kernel_list_create_checked(KERNEL_LIST_INTS, &list);
    *count = value_block_count(block);
    if (*count > 0) {
        // Position 0 means append, which keeps the block's order. The block's unsigned words are
        // passed on as signed integers of the same width.
        const std::int32_t at_end = 0;
        (void)kernel_list_ints_add_checked(
            list, at_end, *count,
            reinterpret_cast<const std::int32_t*>(value_block_elements(block)));
    }
    return list;
}

std::int32_t status_clear_true(std::int32_t* status) {
    *status = 0;
    return 1;
}

void status_clear(std::int32_t* status) {
    *status = 0;
}

std::vector<std::int32_t> kernel_list_entries(std::int32_t list) {
    std::int32_t count = 0;
    // The tests run in order: list 0 never reaches the kernel, and the count is looked at only
    // when the length call succeeded. An empty result therefore does not tell an empty list from
    // an unreadable one.
    if (list == 0 || kernel_list_length_checked(list, &count) != 0 || count <= 0) return {};
    std::vector<std::int32_t> values(static_cast<std::size_t>(count));
    (void)kernel_list_ints_get_checked(list, 1, count, values.data());
    return values;
}

bool kernel_list_is_live(std::int32_t list) {
    std::int32_t live = 0;
    // The flag is read only when the validity call itself succeeded; a failed call counts as not
    // live.
    return list != 0 && kernel_entity_is_valid(list, &live) == 0 && live != 0;
}

bool kernel_list_handle_add_once(std::int32_t list, std::uint32_t handle) {
    if (handle == 0) return false;
    const auto value = static_cast<std::int32_t>(handle);
    // Kernel positions count from 1, so a position still at 0 after the search means the handle is
    // not in the list. The search starts at 1 to cover the whole list, which is what keeps the
    // entries unique.
    std::int32_t position = 0;
    (void)kernel_list_ints_find_checked(list, value, 1, &position);
    if (position > 0) return false;
    (void)kernel_list_ints_add_checked(list, /*position=*/0, 1, &value);
    return true;
}
