// Six-list records of bodies: the lists made, filled, copied and freed through the kernel's
// integer lists.
#include "model/features/six_lists.h"

#include <algorithm>
#include <vector>

#include "kernel_if/kernel_wrappers.h"
#include "model/rebuild/rebuild.h"
#include "runtime/heap.h"

namespace {

// 0 for no list.
std::int32_t list_length(std::int32_t list) {
    std::int32_t count = 0;
    if (list != 0) (void)kernel_list_length_checked(list, &count);
    return count;
}

// The items from the position (from 1) on.
std::vector<std::int32_t> list_items(std::int32_t list, std::int32_t first = 1) {
    const std::int32_t count = list_length(list) - first + 1;
    std::vector<std::int32_t> items(static_cast<std::size_t>(std::max(count, 0)));
    if (count > 0) (void)kernel_list_ints_get_checked(list, first, count, items.data());
    return items;
}

void list_append(std::int32_t list, const std::vector<std::int32_t>& items) {
    if (items.empty()) return;
    const std::int32_t at_end = 0;
    (void)kernel_list_ints_add_checked(list, at_end, static_cast<std::int32_t>(items.size()),
                                       items.data());
}

std::int32_t list_new() {
    std::int32_t list = 0;
    (void)kernel_list_create_checked(KERNEL_LIST_INTS, &list);
    return list;
}

bool kernel_object_live(std::int32_t tag) {
    std::int32_t flag = 0;
    return tag != 0 && kernel_entity_is_valid(tag, &flag) == 0 && flag != 0;
}

}  // namespace

void kernel_lists_create6(six_list_record* record) {
    for (std::int32_t& list : record->lists) list = list_new();
}

void six_list_record_clear(six_list_record* record) {
    *record = six_list_record{};
}

void kernel_list_free_deep(std::int32_t* list) {
    if (!kernel_object_live(*list)) {
        *list = 0;
        return;
    }
    for (const std::int32_t entry : list_items(*list))
        if (kernel_object_live(entry)) (void)kernel_wrapper_088(entry);
    (void)kernel_wrapper_088(*list);
    *list = 0;
}

void kernel_list_record_free(six_list_record* record) {
    if (record == nullptr) return;
    for (std::int32_t slot = 0; slot < SIX_LISTS; ++slot) {
        std::int32_t& list = record->lists[slot];
        if (list == 0) continue;
        if (slot != SIX_LIST_FLAGS)
            kernel_list_free_deep(&list);
        else if (kernel_object_live(list))
            (void)kernel_wrapper_088(list);
    }
    six_list_record_clear(record);
}

void six_list_record_remove(std::int32_t l0, std::int32_t l1, std::int32_t l2, std::int32_t l3,
                            std::int32_t l4, std::int32_t l5, std::int32_t position) {
    for (const std::int32_t list : {l0, l1, l2, l3, l4, l5})
        (void)kernel_list_remove_checked(list, position, 1);
}

void six_list_record_insert(six_list_record* record, std::int32_t before, std::int32_t position,
                            std::int32_t s0, std::int32_t s1, std::int32_t s2, std::int32_t s3,
                            std::int32_t s4, std::int32_t s5) {
    if (list_length(record->lists[SIX_LIST_PRINCIPAL]) < position) return;
    const std::int32_t sources[SIX_LISTS] = {s0, s1, s2, s3, s4, s5};
    const std::int32_t insert_at = before == 1 ? position : position + 1;
    for (std::int32_t i = 0; i < SIX_LISTS; ++i) {
        const std::int32_t list = record->lists[i];
        const std::vector<std::int32_t> first = list_items(sources[i]);
        const std::int32_t value = first.empty() ? 0 : first.front();
        const std::vector<std::int32_t> moved = list_items(list, insert_at);
        if (!moved.empty())
            (void)kernel_list_remove_checked(list, insert_at,
                                             static_cast<std::int32_t>(moved.size()));
        list_append(list, {value});
        list_append(list, moved);
    }
}

void six_list_record_copy(std::int32_t first_only, six_list_record* destination,
                          const six_list_record* source) {
    if (list_length(source->lists[SIX_LIST_PRINCIPAL]) == 0) return;
    for (std::int32_t i = 0; i < SIX_LISTS; ++i) {
        std::vector<std::int32_t> entries = list_items(source->lists[i]);
        if (first_only != 0 && entries.size() > 1) entries.erase(entries.begin() + 1, entries.end());
        if (i != SIX_LIST_FLAGS)
            for (std::int32_t& entry : entries) {
                if (entry == 0) continue;
                const std::int32_t copy = list_new();
                list_append(copy, list_items(entry));
                entry = copy;
            }
        list_append(destination->lists[i], entries);
    }
}

void kernel_list_record_count(const kernel_list_item_table* table, std::int32_t skip_trailing,
                              std::int32_t* count, std::int32_t** array) {
    *count = 0;
    *array = nullptr;
    if (table == nullptr || table->count <= 0 || table->items == nullptr) return;
    std::vector<std::int32_t> kept;
    for (std::int32_t k = 0; k < table->count; ++k) {
        const kernel_list_item& item = table->items[k];
        const std::int32_t taken =
            std::max(skip_trailing != 0 ? item.count - item.trailing : item.count, 0);
        kept.insert(kept.end(), item.elements, item.elements + taken);
    }
    *count = static_cast<std::int32_t>(kept.size());
    if (kept.empty()) return;
    *array = static_cast<std::int32_t*>(
        mem_alloc(*count * static_cast<std::int32_t>(sizeof(std::int32_t))));
    std::copy(kept.begin(), kept.end(), *array);
}

bool entity_list_has_owned(std::int32_t list) {
    if (!kernel_object_live(list)) return false;
    const std::int32_t first = 1;
    for (const std::int32_t item : list_items(list, first))
        if (node_from_entity_chain(static_cast<std::uint32_t>(item)) != nullptr) return true;
    return false;
}
