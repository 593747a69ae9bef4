// Keyed lists: singly linked cells that hold a value under an integer key, on which the node
// lists keep their properties (node_lists.cpp). Cells come from the current node pool, or from
// the pool of a block the caller names; every operation sets the status word.
#include <cstring>

#include "motion/lists/lists.h"

namespace {

constexpr std::int32_t CELL_BYTES = static_cast<std::int32_t>(sizeof(keyed_cell));

std::int32_t keyed_refused() {
    status_set(1, "keyed list argument", __LINE__, __FILE__);
    return 0;
}

keyed_cell* keyed_cell_of(const keyed_cell* list, std::int32_t key) {
    for (const keyed_cell* cell = list; cell != nullptr; cell = cell->next)
        if (cell->key == key) return const_cast<keyed_cell*>(cell);
    return nullptr;
}

// Sets value under key; a new cell comes from pool_block's pool, or from the current node pool
// when pool_block is null.
std::int32_t keyed_store(keyed_cell** list, void* value, std::int32_t key, const void* pool_block) {
    if (list == nullptr || value == nullptr) return keyed_refused();
    if (keyed_cell* cell = keyed_cell_of(*list, key)) {
        cell->value = value;
        status_clear();
        return 1;
    }
    auto* cell = static_cast<keyed_cell*>(
        pool_block != nullptr
            ? pool_calloc_same(pool_block, 1, CELL_BYTES, __LINE__, __FILE__)
            : pool_calloc(node_pool_current_get(), 1, CELL_BYTES, __LINE__, __FILE__));
    if (cell == nullptr) return keyed_refused();
    cell->value = value;
    cell->key = key;
    keyed_cell** end = list;
    while (*end != nullptr) end = &(*end)->next;
    *end = cell;
    status_clear();
    return 1;
}

}  // namespace

void* keyed_list_find(const keyed_cell* list, std::int32_t key) {
    status_clear();
    const keyed_cell* cell = keyed_cell_of(list, key);
    return cell != nullptr ? cell->value : nullptr;
}

std::int32_t keyed_list_set(keyed_cell** list, void* value, std::int32_t key) {
    return keyed_store(list, value, key, nullptr);
}

std::int32_t keyed_list_set_in_pool(keyed_cell** list, void* value, std::int32_t key,
                                    const void* pool_block) {
    if (pool_block == nullptr) return keyed_refused();
    return keyed_store(list, value, key, pool_block);
}

std::int32_t keyed_list_remove(keyed_cell** list, std::int32_t key) {
    if (list == nullptr) return keyed_refused();
    for (keyed_cell** link = list; *link != nullptr; link = &(*link)->next) {
        keyed_cell* cell = *link;
        if (cell->key != key) continue;
        *link = cell->next;
        pool_free(cell, __LINE__, __FILE__);
        break;
    }
    status_clear();
    return 1;
}

std::int32_t keyed_list_free(keyed_cell** list) {
    if (list == nullptr) return keyed_refused();
    keyed_cell* cell = *list;
    while (cell != nullptr) {
        keyed_cell* next = cell->next;
        pool_free(cell->value, __LINE__, __FILE__);
        pool_free(cell, __LINE__, __FILE__);
        cell = next;
    }
    *list = nullptr;
    status_clear();
    return 1;
}

void* keyed_list_copy_entry(const keyed_cell* source, keyed_cell** destination, std::int32_t key) {
    void* value = keyed_list_find(source, key);
    if (value == nullptr || keyed_list_set(destination, value, key) == 0) return nullptr;
    return value;
}

void* keyed_list_copy_entry_deep(const keyed_copy_request* request) {
    if (request == nullptr || request->destination == nullptr) {
        keyed_refused();
        return nullptr;
    }
    const void* value = keyed_list_find(request->source, request->key);
    if (value == nullptr) {
        keyed_refused();
        return nullptr;
    }
    void* copy = nullptr;
    if (request->copy != nullptr) {
        copy = request->copy(value);
    } else {
        // The destination's head says which pool the list lives in; an empty list takes pool 1.
        copy = pool_calloc_same(*request->destination, 1, request->size, __LINE__, __FILE__);
        if (copy != nullptr && request->size > 0)
            std::memcpy(copy, value, static_cast<std::size_t>(request->size));
    }
    if (copy == nullptr || keyed_list_set(request->destination, copy, request->key) == 0)
        return nullptr;
    return copy;
}

std::int32_t keyed_list_noop() {
    return 0;
}
