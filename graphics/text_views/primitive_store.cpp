// The keyed primitive record store: primitives that the display pipeline computed once, kept per
// key (as a rule an entity word) as records of integers and doubles and read back later in
// chunks of at most 300 doubles. Beside it, the view matrix as primitives are recorded under it
// and two lookups that turn an entity's kernel items into entity handles.
//
// A record's data block is one pool-1 block of 4 (a + 2b + 2) bytes, byte layout:
//   0       int32  a, the number of integers
//   4       int32  b, the number of doubles
//   8       a int32 values
//   8 + 4a  b doubles (not aligned for an odd a: read and written with memcpy)
#include <cstring>
#include <vector>

#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace {

constexpr std::int32_t CHUNK_DOUBLES = PRIMITIVE_STORE_CHUNK;

struct RecordEntry {
    RecordEntry* next;
    unsigned char* block;
};

struct KeyNode {
    std::int32_t key;
    RecordEntry* first;  // records in the order they were added
    RecordEntry* last;
    KeyNode* left;   // smaller keys
    KeyNode* right;  // larger keys
};

struct PrimitiveStore {
    KeyNode* root = nullptr;  // empty at start and after a free or forget
};
constinit PrimitiveStore primitive_store;

KeyNode* node_find(std::int32_t key) {
    KeyNode* node = primitive_store.root;
    while (node != nullptr && node->key != key) node = key < node->key ? node->left : node->right;
    return node;
}

KeyNode* node_new(std::int32_t key) {
    auto* node = static_cast<KeyNode*>(mem_alloc_pool1(sizeof(KeyNode)));
    *node = {key, nullptr, nullptr, nullptr, nullptr};
    return node;
}

// The key's node, hung on the last node visited when the key is new.
KeyNode* node_find_or_insert(std::int32_t key) {
    if (primitive_store.root == nullptr) return primitive_store.root = node_new(key);
    KeyNode* node = primitive_store.root;
    for (;;) {
        if (key == node->key) return node;
        KeyNode*& child = key < node->key ? node->left : node->right;
        if (child == nullptr) return child = node_new(key);
        node = child;
    }
}

void block_counts(const unsigned char* block, std::int32_t* a, std::int32_t* b) {
    std::memcpy(a, block, 4);
    std::memcpy(b, block + 4, 4);
}

}  // namespace

void primitive_store_add(const std::int32_t* key, const std::int32_t* int_count,
                         const std::int32_t* ints, const std::int32_t* double_count,
                         const double* doubles) {
    const std::int32_t a = *int_count, b = *double_count;
    auto* block = static_cast<unsigned char*>(mem_alloc_pool1(4 * (a + 2 * b + 2)));
    std::memcpy(block, &a, 4);
    std::memcpy(block + 4, &b, 4);
    if (a > 0) std::memcpy(block + 8, ints, 4 * static_cast<std::size_t>(a));
    if (b > 0) std::memcpy(block + 8 + 4 * a, doubles, 8 * static_cast<std::size_t>(b));

    auto* entry = static_cast<RecordEntry*>(mem_alloc_pool1(sizeof(RecordEntry)));
    *entry = {nullptr, block};
    KeyNode* node = node_find_or_insert(*key);
    if (node->last == nullptr)
        node->first = entry;
    else
        node->last->next = entry;
    node->last = entry;
}

void primitive_store_read(const std::int32_t* key, const std::int32_t* record,
                          std::int32_t* int_count_out, std::int32_t* ints_out,
                          std::int32_t* chunk_out, double* doubles_out, std::int32_t* cursor) {
    const KeyNode* node = *record < 1 ? nullptr : node_find(*key);
    const RecordEntry* entry = node == nullptr ? nullptr : node->first;
    for (std::int32_t k = 1; entry != nullptr && k < *record; ++k) entry = entry->next;
    if (entry == nullptr || *cursor < 0) {
        *cursor = -1;
        return;
    }
    std::int32_t a = 0, b = 0;
    block_counts(entry->block, &a, &b);
    if (*cursor == 0) {
        *cursor = 1;
        *int_count_out = a;
        if (a > 0) std::memcpy(ints_out, entry->block + 8, 4 * static_cast<std::size_t>(a));
        return;
    }
    const std::int32_t first = (*cursor - 1) * CHUNK_DOUBLES;
    std::int32_t length = 0;
    if (*cursor * CHUNK_DOUBLES < b) {
        length = CHUNK_DOUBLES;
        ++*cursor;
    } else {
        length = b > first ? b - first : 0;
        *cursor = 0;
    }
    *chunk_out = length;
    if (length > 0)
        std::memcpy(doubles_out, entry->block + 8 + 4 * a + 8 * static_cast<std::size_t>(first),
                    8 * static_cast<std::size_t>(length));
}

void primitive_store_read_forward(const std::int32_t* key, const std::int32_t* record,
                                  std::int32_t* int_count_out, std::int32_t* ints_out,
                                  std::int32_t* chunk_out, double* doubles_out,
                                  std::int32_t* cursor) {
    primitive_store_read(key, record, int_count_out, ints_out, chunk_out, doubles_out, cursor);
}

// Children before their node; a walk of its own rather than recursion, since keys added in
// order make the tree one long branch.
void primitive_store_free() {
    KeyNode* pending = primitive_store.root;
    primitive_store.root = nullptr;
    while (pending != nullptr) {
        KeyNode* node = pending;
        if (node->left != nullptr) {  // rotate the left subtree up until the node has none
            KeyNode* left = node->left;
            node->left = left->right;
            left->right = node;
            pending = left;
            continue;
        }
        pending = node->right;
        for (RecordEntry* entry = node->first; entry != nullptr;) {
            RecordEntry* next = entry->next;
            mem_free(entry->block);
            mem_free(entry);
            entry = next;
        }
        mem_free(node);
    }
}

// In order, with a stack of the nodes whose left side is done.
void primitive_store_keys_visit(primitive_store_key_fn visit, void* user) {
    std::vector<const KeyNode*> pending;
    const KeyNode* node = primitive_store.root;
    while (node != nullptr || !pending.empty()) {
        for (; node != nullptr; node = node->left) pending.push_back(node);
        node = pending.back();
        pending.pop_back();
        std::int32_t records = 0;
        for (const RecordEntry* entry = node->first; entry != nullptr; entry = entry->next)
            ++records;
        visit(node->key, records, user);
        node = node->right;
    }
}

void primitive_store_forget() {
    primitive_store.root = nullptr;
}

void view_matrix_for_recording(const std::int32_t* slot, const double matrix[16], double out[16]) {
    std::memmove(out, matrix, 16 * sizeof(double));
    std::int32_t full = 0;
    view_get_full_matrix_flag(slot, &full);
    if (full == 1) return;
    for (const std::int32_t k : {3, 7, 11, 12, 13, 14}) out[k] = 0.0;
    out[15] = 1.0;
}

void get_entity_items_list_c(std::uint32_t entity, std::int32_t* count_out,
                             std::uint32_t** array_out) {
    entity_kernel_items(entity, kernel_entity_items_c, count_out,
                        reinterpret_cast<std::int32_t**>(array_out));
}

void kernel_related_entity(const std::uint32_t* entity, std::uint32_t* handle_out) {
    *handle_out = 0;
    const std::int32_t tag = entity_kernel_tag(*entity);
    if (tag == 0 || tag == -1) return;
    kernel_tag related = 0;
    if (kernel_entity_ref_b(tag, &related) != 0 || related == 0) return;
    const std::int32_t context = static_cast<std::int32_t>(*entity);
    entity_of_kernel_tag_in_context(&related, &context, handle_out);
}
