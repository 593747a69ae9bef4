// The selection of a body record's entities by code.
#include "model/features/body_records.h"

#include <algorithm>
#include <vector>

#include "access/accessors.h"
#include "entitydb/attachments.h"
#include "entitydb/handles.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/handle_nodes.h"
#include "model/nodes/links.h"
#include "model/nodes/node_predicates.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"

class_id body_record_class() {
    static class_id cls = CLASS_NONE;
    if (cls != CLASS_NONE) return cls;
    const char* const name = "body_record";
    cls = class_by_name(name);
    if (cls == CLASS_NONE) {
        cls = class_define(name, CLASS_NONE, BODY_RECORD_WORDS);
        class_word_kinds_set(cls, BODY_RECORD_PRINCIPAL, BODY_RECORD_FLAGS, WORD_OWNED);
    }
    return cls;
}

namespace {

std::vector<std::uint32_t> record_array(persistent_object* record, std::int32_t word) {
    persistent_object* block = object_ref(record, word);
    const std::int32_t count = value_block_count(block);
    if (count <= 0) return {};
    const std::uint32_t* elements = value_block_elements(block);
    return std::vector<std::uint32_t>(elements, elements + count);
}

// The first row of the entity's fixed reference list, 0 when none.
entity_tag first_reference_of(entity_tag entity) {
    std::int32_t rows = 0;
    std::vector<entity_tag> references(ACCESSOR_LIST_ROWS);
    (void)entity_ref_list_get(&entity, &rows, references.data());
    return rows > 0 ? references[0] : 0;
}

bool is_one_ended(const persistent_object* owner) {
    return owner != nullptr && class_is_a(owner->class_id, link_one_ended_class()) != 0;
}

// What the code takes for the entity (its value to append, 0 for nothing).
std::uint32_t selected(std::int32_t code, entity_tag entity) {
    persistent_object* owner = node_from_entity_chain(entity);
    switch (code) {
        case 1:
            return entity;
        case 2:
            return owner == nullptr && first_reference_of(entity) != 0 ? entity : 0;
        case 3:
        case 4: {
            if (owner != nullptr || (code == 3 && first_reference_of(entity) != 0)) return 0;
            persistent_object* node = nullptr;
            node_from_handle_checked(entity, &node);
            return (node == nullptr) == (code == 3) ? entity : 0;
        }
        case 5:
        case 7:
            return owner == nullptr ? entity : 0;
        case 6:
            return owner != nullptr && !is_one_ended(owner) ? entity : 0;
        case 8:
            return owner == nullptr ? first_reference_of(entity) : 0;
        case 9:
            return owner != nullptr ? entity : 0;
        case 10:
        case 11: {
            if (owner == nullptr) return 0;
            std::uint32_t end = 0;
            const bool ends = node_owner_find(owner, &end) != 0;
            return ends == (code == 11) ? entity : 0;
        }
        case 12:
            return is_one_ended(owner) ? entity : 0;
        default:
            return 0;
    }
}

}  // namespace

void body_entities_by_kind(std::int32_t code, persistent_object* record, std::int32_t* list) {
    if (record == nullptr) return;
    // A list that does not exist (any more) is made anew; the kernel tells without a report.
    std::int32_t live = 0;
    if (*list == 0 || kernel_entity_is_valid(*list, &live) != 0 || live == 0)
        (void)kernel_list_create_checked(KERNEL_LIST_INTS, list);
    if (code < BODY_CODE_ALL || code > BODY_CODE_LINK_OWNED) return;
    const bool boundary = code == 6 || code == 7 || code == 12;
    for (const std::uint32_t entity :
         record_array(record, boundary ? BODY_RECORD_BOUNDARY : BODY_RECORD_PRINCIPAL)) {
        if (!boundary && handle_to_object(entity) == nullptr) continue;
        const auto value = static_cast<std::int32_t>(selected(code, entity));
        if (value == 0) continue;
        std::int32_t position = 0;
        const std::int32_t from = 1;
        (void)kernel_list_ints_find_checked(*list, value, from, &position);
        if (position > 0) continue;
        const std::int32_t at_end = 0;
        (void)kernel_list_ints_add_checked(*list, at_end, 1, &value);
    }
}

void body_record_touch(persistent_object* record) {
    object_word_set(record, BODY_RECORD_FLAGS,
                    object_word(record, BODY_RECORD_FLAGS) | BODY_RECORD_TOUCHED);
}

bool body_record_touch_take(persistent_object* record) {
    const std::uint32_t flags = object_word(record, BODY_RECORD_FLAGS);
    if ((flags & BODY_RECORD_TOUCHED) == 0) return false;
    object_word_set(record, BODY_RECORD_FLAGS, flags & ~BODY_RECORD_TOUCHED);
    return true;
}

void body_entity_add(persistent_object* node, persistent_object* record, std::uint32_t entity) {
    if (node == nullptr || record == nullptr || entity == 0) return;
    persistent_object* owner = node_from_entity_chain(entity);
    const bool two_ended =
        owner != nullptr && class_is_a(owner->class_id, link_two_ended_class()) != 0;
    if (owner != nullptr && !two_ended) return;
    std::vector<std::uint32_t> principal = record_array(record, BODY_RECORD_PRINCIPAL);
    for (const std::uint32_t listed : principal)
        if (listed == entity) return;
    principal.push_back(entity);
    persistent_object* old_block = object_ref(record, BODY_RECORD_PRINCIPAL);
    persistent_object* block =
        value_block_create(int_block_class, static_cast<std::int32_t>(principal.size()));
    std::copy(principal.begin(), principal.end(), value_block_elements(block));
    object_ref_set(record, BODY_RECORD_PRINCIPAL, block);
    if (old_block != nullptr) object_delete(old_block);
    if (two_ended) {
        object_barrier(owner);
        object_list_find_or_append(node, &object_words(owner)[LINK_TWO_REFERRERS]);
        return;
    }
    const std::uint32_t handle = object_to_handle(node);
    if (attachment_has(handle, entity) == 0) attachment_add(handle, entity);
}
