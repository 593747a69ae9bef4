// The neutral entity store and its arena. Entities, attribute blocks, chunks, lists, groups and
// texts all live in 512 KB arena blocks; nothing is freed before the teardown, so removing an
// entity or an attribute only unlinks it. Blocks of the standard size come four to a large page
// and are kept when the store is torn down, so that the next model's store fills memory that is
// already there instead of faulting in new pages; a piece larger than a block gets a block of its
// own from the C heap. The statistics messages of
// the teardown (31016, 31017) are catalogue messages, sent through the message sink.
//
// Arena piece layouts (in memory only; 8-byte aligned):
//   attribute block + first chunk: next block, then the chunk, whose spare word holds the
//     descriptor id (24 bytes before the elements: every attribute of every entity has one)
//   chunk: element count, descriptor id (0 after the first), next chunk, then count elements of
//     the descriptor's element size
#include "export/neutral/neutral.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "export/neutral/message_format.h"
#include "export/neutral/message_sink.h"
#include "platform/large_pages.h"
#include "runtime/heap.h"

// A run of elements that follows this 16-byte header directly in the arena. One attribute may
// spread over several chunks, since growing it adds a chunk and leaves the elements that callers
// already point to where they are.
struct neutral_chunk {
    std::int32_t count;
    std::int32_t descriptor_id;  // the block's first chunk: its attribute's; 0 after it
    neutral_chunk* next;
    // elements follow, 8-byte aligned
};

// One attribute of one entity header. The first chunk is embedded as the last member so that its
// elements come straight after the struct and a new attribute costs a single arena piece.
struct neutral_attr_block {
    neutral_attr_block* next;
    neutral_chunk first;
};

namespace {

constexpr std::size_t CHUNK_HEADER = sizeof(neutral_chunk);
static_assert(CHUNK_HEADER % 8 == 0, "elements start on an 8-byte boundary");
static_assert(sizeof(neutral_attr_block) % 8 == 0, "the first chunk's elements stay aligned");

// State of the one store in the process. A reset replaces it as a whole and carries over just what
// belongs to the callers around the store, such as the count of open recovery sections.
struct StoreState {
    neutral_list* chain = nullptr;  // every list record, most recent first
    std::int32_t list_count = 0;    // lists in the chain, the fixed ones included
    neutral_list* fixed[3] = {};    // lists 0, 1 and 2
    // Slot 0 stays unused because ids start at 1. The table holds pointers to the callers'
    // descriptors, so these must live as long as the store does.
    const attribute_descriptor** descriptors = nullptr;  // slots 0 .. NEUTRAL_DESCRIPTOR_COUNT
    chain_list* blocks = nullptr;     // arena blocks in the order they were opened
    char* position = nullptr;         // next free byte of the current block
    std::size_t remaining = 0;        // bytes left in the current block
    std::int32_t recovery_armed = 0;  // open store_recovery_section calls
    bool exhausted = false;           // the arena's unwind is on its way to the recovery point
#ifdef MDDXF_TEST_HOOKS
    std::int32_t fail_after = -1;  // block requests left before a refusal
#endif
};
constinit StoreState store_state;

// Blocks of the standard size, taken from the system a large page at a time and never given
// back to the C heap: the store's teardown hands its blocks back here.
struct SpareBlock {
    void* memory;
    // Set for a block that comes back with its pages kept. Fresh pages and released pages read as
    // zeros and need no clearing.
    bool dirty;  // holds an earlier store's bytes: cleared when taken
};
struct BlockSource {
    std::vector<SpareBlock> spare;  // blocks of no store, the next to hand out last
    // Kept equal to the number of spare entries whose dirty flag is set: block_give_back raises it
    // with such an entry and block_take lowers it again.
    std::size_t dirty = 0;          // spare blocks that hold an earlier store's bytes
};
constexpr std::size_t BLOCKS_PER_LARGE_PAGE = LARGE_PAGE_BYTES / ARENA_BLOCK_SIZE;
static_assert(LARGE_PAGE_BYTES % ARENA_BLOCK_SIZE == 0, "blocks fill a large page exactly");
// Spare blocks kept with their pages; the pages of the others go back to the system (they read
// as zeros when next used), so that one large model does not hold its memory for the rest of a
// batch.
constexpr std::size_t SPARE_KEPT = 16;
BlockSource block_source;  // lives for the whole run, as the mapped pages do

// A zero-filled standard block, null when the system refuses memory.
void* block_take() {
    std::vector<SpareBlock>& spare = block_source.spare;
    // The spare blocks of earlier stores are used up before another large page is mapped. The
    // page's blocks are pushed from the highest address down, so with four to a page the one at
    // offset 0 ends up at the back and leaves first.
    if (spare.empty()) {
        auto* pages = static_cast<char*>(large_pages_map(LARGE_PAGE_BYTES));
        if (pages == nullptr) return nullptr;
        // Handed out from the bottom of the large page up.
        for (std::size_t k = BLOCKS_PER_LARGE_PAGE; k-- > 0;)
            spare.push_back({pages + k * ARENA_BLOCK_SIZE, false});
    }
    const SpareBlock block = spare.back();
    spare.pop_back();
    // Clearing waits until a block is wanted, so a small store after a large one pays just for the
    // blocks it takes. It can't be left out: records and new attribute elements count on starting
    // as zeros.
    if (block.dirty) {
        --block_source.dirty;
        std::memset(block.memory, 0, ARENA_BLOCK_SIZE);
    }
    return block.memory;
}

// A block of a torn-down store: a standard one waits for the next store, a larger one goes back
// to the C heap.
void block_give_back(const arena_block& block) {
    if (block.size != ARENA_BLOCK_SIZE) {
        std::free(block.memory);
        return;
    }
    // The first 16 dirty blocks keep their pages, and from the next one on the pages are released.
    // When the release fails, the block falls through and is kept as a dirty one, so it is still
    // cleared before its next use.
    if (block_source.dirty >= SPARE_KEPT && large_pages_release(block.memory, ARENA_BLOCK_SIZE)) {
        block_source.spare.push_back({block.memory, false});
        return;
    }
    block_source.spare.push_back({block.memory, true});
    ++block_source.dirty;
}
// Code that remembers this number beside a store pointer can tell by a changed value that the
// store has been reset since and the pointer is stale. A teardown alone does not change it.
constinit std::uint32_t store_generation = 0;  // resets so far
guard_jump_buffer store_buffer;                // the recovery point's buffer

// The mark is read through the pointer, so the pointer must lead to readable memory. The test
// catches null, records of another kind and entities without a header.
bool valid_entity(const neutral_entity* entity) {
    return entity != nullptr && entity->mark == NEUTRAL_MARK_ENTITY && entity->header != nullptr;
}
bool valid_group(const neutral_group* group) {
    return group != nullptr && group->mark == NEUTRAL_MARK_GROUP;
}
bool valid_list(const neutral_list* list) {
    return list != nullptr && list->mark == NEUTRAL_MARK_LIST;
}
// The upper end is inclusive, which is why the table has one slot more than
// NEUTRAL_DESCRIPTOR_COUNT. Id 0 is kept out because it stands in the chunks after an attribute's
// first.
bool descriptor_in_range(const attribute_descriptor* descriptor) {
    return descriptor != nullptr && descriptor->id >= 1 &&
           descriptor->id <= NEUTRAL_DESCRIPTOR_COUNT;
}

// The arena has no room left: a cleanup-kind unwind (which jump guards pass by) goes down the
// guard stack to the recovery point, with the heap's out-of-memory code as the last error.
[[noreturn]] void arena_exhausted() {
    // Without an open recovery section nobody could take the unwind, so the run ends here with a
    // fatal report.
    if (store_state.recovery_armed == 0)
        report_fatal(__FILE__, __LINE__, "neutral store out of memory outside an input");
    // The flag must be set before the unwind starts, since recovery_take looks at it to tell the
    // arena's own unwind from others that pass the same guard.
    store_state.exhausted = true;
    report_abort_code(__FILE__, __LINE__, MEM_NO_MEMORY, "The neutral store has no room left");
}

// The recovery point's guard callback: takes control of the arena's unwind, lets every other
// unwind go on.
void recovery_take(message_code, void* buffer) {
    if (!store_state.exhausted) return;
    // Cleared before the jump, so that a later unwind for another reason is not taken for one of
    // the arena's.
    store_state.exhausted = false;
    guard_jump_to(buffer);
}

// Callers use the result without a null test: arena_alloc either delivers the piece or leaves
// through arena_exhausted and does not return here.
void* arena_piece(std::size_t size) {
    void* piece = nullptr;
    const std::int32_t status = arena_alloc(size, &piece);
    assert(status == NEUTRAL_OK && "an arena that cannot grow unwinds instead");
    (void)status;
    return piece;
}

// No constructor runs. The record starts as the zero bytes of its block, and the callers set just
// the fields that must not be zero, such as the mark.
template <typename Record>
Record* arena_record() {
    return static_cast<Record*>(arena_piece(sizeof(Record)));
}

// ---- Attribute chains --------------------------------------------------------------------------
char* chunk_elements(neutral_chunk* chunk) {
    return reinterpret_cast<char*>(chunk) + CHUNK_HEADER;
}

// Searches the header's blocks one after the other. An id has at most one block, because attr_grow
// looks here before it makes a new one.
neutral_attr_block* attr_find(const neutral_attr_header* header, std::int32_t id) {
    for (neutral_attr_block* block = header->first; block != nullptr; block = block->next)
        if (block->first.descriptor_id == id) return block;
    return nullptr;
}

// The count is not stored with the attribute but added up over its chunks: an attribute made with
// 3 elements and grown by 2 has chunks of 3 and 2 and gives 5.
std::int32_t attr_total(const neutral_attr_block* block) {
    std::int32_t total = 0;
    for (const neutral_chunk* chunk = &block->first; chunk != nullptr; chunk = chunk->next)
        total += chunk->count;
    return total;
}

// Address of element i (from 1) of the block, or null when i is outside 1 .. count.
char* attr_element(neutral_attr_block* block, std::size_t element_size, std::int32_t i) {
    if (i < 1) return nullptr;
    // sum is the number of elements in the chunks already passed. With chunks of 3 and 2, element
    // 5 fails 5 <= 3, then meets 5 <= 3 + 2, and its place in the second chunk is 5 - 3 - 1 = 1,
    // counted from 0.
    std::int32_t sum = 0;
    for (neutral_chunk* chunk = &block->first; chunk != nullptr; chunk = chunk->next) {
        if (i <= sum + chunk->count)
            return chunk_elements(chunk) + static_cast<std::size_t>(i - sum - 1) * element_size;
        sum += chunk->count;
    }
    return nullptr;
}

// Gives 0 when no descriptor with this id has been noted since the reset. The id indexes the table
// unchecked, so the caller must have tested its range first.
std::size_t element_size_of(std::int32_t id) {
    const attribute_descriptor* known =
        store_state.descriptors ? store_state.descriptors[id] : nullptr;
    return known ? known->element_size : 0;
}

// Remembers a descriptor so that neutral_entity_copy, which finds nothing but ids in the blocks,
// can learn their element sizes. The first descriptor seen for an id stays; later ones with the
// same id are ignored.
void descriptor_note(const attribute_descriptor* descriptor) {
    if (store_state.descriptors == nullptr || !descriptor_in_range(descriptor)) return;
    if (store_state.descriptors[descriptor->id] == nullptr)
        store_state.descriptors[descriptor->id] = descriptor;
}

// Appends n zero-filled elements of the given size to the attribute id of the header.
void attr_grow(neutral_attr_header* header, std::int32_t id, std::size_t element_size,
               std::int32_t n) {
    const std::size_t bytes = static_cast<std::size_t>(n) * element_size;
    neutral_attr_block* block = attr_find(header, id);
    // An attribute new to this header gets block and first chunk in one piece. For 10 elements of
    // 8 bytes that is 24 + 80 = 104 bytes.
    if (block == nullptr) {
        block = static_cast<neutral_attr_block*>(arena_piece(sizeof(neutral_attr_block) + bytes));
        block->first.descriptor_id = id;
        block->first.count = n;
        // New blocks go to the front, so the chain runs from the newest attribute to the oldest.
        // neutral_entity_copy depends on this order.
        block->next = header->first;
        header->first = block;
        header->attribute_count++;
        return;
    }
    neutral_chunk* last = &block->first;
    while (last->next != nullptr) last = last->next;
    // Further elements go into a chunk of their own at the end, which leaves existing elements at
    // their addresses. Its descriptor_id stays 0 from the zero fill, as searches read the id of
    // the first chunk alone.
    neutral_chunk* chunk = static_cast<neutral_chunk*>(arena_piece(CHUNK_HEADER + bytes));
    chunk->count = n;
    last->next = chunk;
}

void attr_unlink(neutral_attr_header* header, neutral_attr_block* target) {
    // Walking by the address of each link lets the first block be removed like any other, without
    // a special case. The block's memory stays in the arena, and a target that is not in the chain
    // changes nothing.
    for (neutral_attr_block** link = &header->first; *link != nullptr; link = &(*link)->next) {
        if (*link == target) {
            *link = target->next;
            header->attribute_count--;
            return;
        }
    }
}

// Copies every element of the block, in order, to the attribute of the target header.
void attr_append_copy(neutral_attr_header* target, neutral_attr_block* block,
                      std::size_t element_size) {
    // The source's chunks arrive as one chunk in the target. Source and target must not share a
    // header, or the loop below would run into the chunk it is filling; both callers see to that.
    const std::int32_t total = attr_total(block);
    if (total <= 0) return;
    // Taken before the growth, because afterwards the old and the new elements can no longer be
    // told apart by the total.
    const std::int32_t before = [&] {
        neutral_attr_block* existing = attr_find(target, block->first.descriptor_id);
        return existing ? attr_total(existing) : 0;
    }();
    attr_grow(target, block->first.descriptor_id, element_size, total);
    neutral_attr_block* copy = attr_find(target, block->first.descriptor_id);
    // If the target held 2 elements and the source has chunks of 3 and 1, before is 2 and the
    // growth is 4, so element 3 is the start of the new chunk and all 4 copied elements fit behind
    // it.
    char* to = attr_element(copy, element_size, before + 1);  // the new chunk is contiguous
    for (neutral_chunk* chunk = &block->first; chunk != nullptr; chunk = chunk->next) {
        const std::size_t bytes = static_cast<std::size_t>(chunk->count) * element_size;
        std::memcpy(to, chunk_elements(chunk), bytes);
        to += bytes;
    }
}

// ---- Lists -------------------------------------------------------------------------------------
// A doubly linked chain of records held by its first and last member and a count; entities and
// groups of a list each make one.
template <typename Node>
void links_append(Node*& first, Node*& last, std::int32_t& count, Node* node) {
    // The node must not be in a chain at this point, since its old links are overwritten without
    // being undone.
    node->previous = last;
    node->next = nullptr;
    if (last != nullptr)
        last->next = node;
    else
        first = node;
    last = node;
    count++;
}

template <typename Node>
void links_remove(Node*& first, Node*& last, std::int32_t& count, Node* node) {
    // A node with no previous neighbour moves the first pointer just when it really is the first.
    // The count drops in either case, so callers must make sure that the node is linked before
    // they come here.
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else if (first == node)
        first = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    else if (last == node)
        last = node->previous;
    node->previous = node->next = nullptr;
    count--;
}

void list_append_entity(neutral_list* list, neutral_entity* entity) {
    links_append(list->first_entity, list->last_entity, list->entity_count, entity);
}

void list_remove_entity(neutral_list* list, neutral_entity* entity) {
    links_remove(list->first_entity, list->last_entity, list->entity_count, entity);
}

void list_append_group(neutral_list* list, neutral_group* group) {
    links_append(list->first_group, list->last_group, list->group_count, group);
}

void list_remove_group(neutral_list* list, neutral_group* group) {
    links_remove(list->first_group, list->last_group, list->group_count, group);
}

// True when the entity is linked into the list (its list index alone is kept after unlinking).
bool entity_linked(const neutral_list* list, const neutral_entity* entity) {
    // The sole member of a list has no neighbours on either side, so its links look like those of
    // an unlinked entity; the comparison with first_entity tells the two apart.
    return entity->previous != nullptr || entity->next != nullptr || list->first_entity == entity;
}

// A new record goes to the front of the chain. Records are not taken out while the store lives, so
// the index worked out from a record's position stays the same when more lists are made.
neutral_list* list_new_record() {
    neutral_list* list = arena_record<neutral_list>();
    list->mark = NEUTRAL_MARK_LIST;
    list->next = store_state.chain;
    if (store_state.chain != nullptr) store_state.chain->previous = list;
    store_state.chain = list;
    store_state.list_count++;
    return list;
}

void list_free_blocks() {
    // Returns the blocks without sending messages. The memory must go back before chain_destroy,
    // which frees the records holding the addresses. The current position is left as it is, so the
    // caller has to reset it.
    chain_list* blocks = store_state.blocks;
    if (blocks == nullptr) return;
    for (chain_node* node = blocks->first; node != nullptr; node = node->next)
        block_give_back(*static_cast<arena_block*>(node->data));
    chain_destroy(blocks);
    store_state.blocks = nullptr;
}

}  // namespace

// ======== Entities ==============================================================================
std::int32_t neutral_entity_create(std::int32_t class_number, neutral_entity** out) {
    *out = nullptr;
    neutral_list* list0 = store_state.fixed[0];
    neutral_entity* entity = arena_record<neutral_entity>();
    neutral_attr_header* header = arena_record<neutral_attr_header>();
    header->class_number = class_number;
    header->share_count = 1;
    entity->mark = NEUTRAL_MARK_ENTITY;
    entity->header = header;
    // The new entity goes to the end of list 0, from which neutral_entity_move can take it later.
    // When list 0 does not exist, the entity is still made but belongs to no chain.
    if (valid_list(list0)) list_append_entity(list0, entity);
    *out = entity;
    return NEUTRAL_OK;
}

std::int32_t entity_class(const neutral_entity* entity, std::int32_t* out) {
    *out = 0;
    if (!valid_entity(entity)) return NEUTRAL_INVALID;
    *out = entity->header->class_number;
    return NEUTRAL_OK;
}

std::int32_t neutral_entity_set_class(neutral_entity* entity, std::int32_t class_number) {
    if (!valid_entity(entity)) return NEUTRAL_INVALID;
    // The class number sits in the shared header, so the change shows through every alias of the
    // entity as well.
    entity->header->class_number = class_number;
    return NEUTRAL_OK;
}

std::int32_t neutral_entity_list_index(const neutral_entity* entity, std::int32_t* out) {
    *out = 0;
    if (!valid_entity(entity)) return NEUTRAL_INVALID;
    *out = entity->list_index;
    return NEUTRAL_OK;
}

std::int32_t neutral_entity_move(std::int32_t list_index, neutral_entity* entity) {
    // An entity can leave list 0 for another list once. After that its list_index is not 0, and a
    // further move is refused with NEUTRAL_IN_TARGET or NEUTRAL_IN_OTHER.
    neutral_list* target = nullptr;
    if (!valid_entity(entity) || neutral_list_find(list_index, &target) != NEUTRAL_OK)
        return NEUTRAL_INVALID;
    if (list_index == 0) return NEUTRAL_TARGET_ZERO;
    if (entity->list_index == list_index) return NEUTRAL_IN_TARGET;
    if (entity->list_index != 0) return NEUTRAL_IN_OTHER;
    neutral_list* list0 = store_state.fixed[0];
    // An entity that was unlinked from list 0 keeps index 0 and can still be moved. Removing it a
    // second time would lower the list's count wrongly, hence the test.
    if (entity_linked(list0, entity)) list_remove_entity(list0, entity);
    list_append_entity(target, entity);
    entity->list_index = static_cast<std::int16_t>(list_index);
    entity->header->share_count++;
    return NEUTRAL_OK;
}

std::int32_t neutral_entity_alias(std::int32_t list_index, neutral_entity* entity,
                                  neutral_entity** out) {
    *out = nullptr;
    neutral_list* target = nullptr;
    if (!valid_entity(entity) || neutral_list_find(list_index, &target) != NEUTRAL_OK)
        return NEUTRAL_INVALID;
    if (list_index == 0) return NEUTRAL_TARGET_ZERO;
    if (entity->list_index == list_index) return NEUTRAL_IN_TARGET;
    // An alias is a second entity record on the same header. Class and attributes are therefore
    // shared, so an element changed through one shows in the other, while flags, value, aux and
    // record belong to the alias and start as zeros.
    neutral_entity* alias = arena_record<neutral_entity>();
    alias->mark = NEUTRAL_MARK_ENTITY;
    alias->header = entity->header;
    // Here the link is the address of the entity that was aliased, which leads from the alias back
    // to it.
    alias->link = reinterpret_cast<std::uintptr_t>(entity);
    alias->list_index = static_cast<std::int16_t>(list_index);
    list_append_entity(target, alias);
    entity->header->share_count++;
    *out = alias;
    return NEUTRAL_OK;
}

std::int32_t neutral_entity_copy(neutral_entity* entity, neutral_entity** out) {
    *out = nullptr;
    if (!valid_entity(entity)) return NEUTRAL_INVALID;
    neutral_entity* copy = nullptr;
    if (const std::int32_t made = neutral_entity_create(entity->header->class_number, &copy);
        made != NEUTRAL_OK)
        return made;
    *out = copy;
    // The chain is newest first and each copy goes to the front: copy from the oldest.
    neutral_attr_block* blocks[NEUTRAL_DESCRIPTOR_COUNT];
    std::int32_t count = 0;
    std::int32_t status = NEUTRAL_OK;
    // An id has at most one block per header and ids run up to NEUTRAL_DESCRIPTOR_COUNT, so an
    // array of that size has room for the chain.
    for (neutral_attr_block* block = entity->header->first; block != nullptr; block = block->next)
        if (count < NEUTRAL_DESCRIPTOR_COUNT) blocks[count++] = block;
    // For a chain of A, B, C with C the oldest, C is copied first and A last. As each one goes to
    // the front, the copy's chain reads A, B, C again.
    while (count > 0) {
        neutral_attr_block* block = blocks[--count];
        const std::int32_t id = block->first.descriptor_id;
        const std::size_t size =
            id >= 1 && id <= NEUTRAL_DESCRIPTOR_COUNT ? element_size_of(id) : 0;
        // An attribute of unknown element size is left out and the rest are still copied. The
        // caller then gets NEUTRAL_INVALID together with a usable entity in *out.
        if (size == 0) {
            status = NEUTRAL_INVALID;
            continue;
        }
        attr_append_copy(copy->header, block, size);
    }
    // Flags, value and link go along with the copy. The record does not and stays null, so the
    // copy has no source until one is set.
    copy->flags = entity->flags;
    copy->value = entity->value;
    copy->link = entity->link;
    copy->aux = 0;
    return status;
}

std::int32_t neutral_entity_unlink(neutral_entity* entity) {
    neutral_list* list = nullptr;
    if (!valid_entity(entity) || neutral_list_find(entity->list_index, &list) != NEUTRAL_OK)
        return NEUTRAL_INVALID;
    // Removal clears the entity's links, so a loop over the list must fetch the next entity before
    // it unlinks the current one. The list_index is kept, and the memory lives on until the
    // teardown.
    if (entity_linked(list, entity)) list_remove_entity(list, entity);
    // Undoes the step up made by a move or an alias but stops at 1, the count that a header is
    // created with.
    if (entity->header->share_count > 1) entity->header->share_count--;
    return NEUTRAL_OK;
}

std::int32_t neutral_entity_set_mark(neutral_entity* entity, std::int32_t kind) {
    if (!valid_entity(entity)) return NEUTRAL_INVALID;
    // The old mark bits are dropped before a new one is put in, so kinds 1 and 2 replace each
    // other. An unknown kind returns before anything is stored.
    const std::uint16_t others = entity->flags & static_cast<std::uint16_t>(~NEUTRAL_FLAG_MARKS);
    switch (kind) {
        case 0:
            entity->flags = others;
            break;
        case 1:
            entity->flags = others | 1u;
            break;
        case 2:
            entity->flags = others | 2u;
            break;
        default:
            return NEUTRAL_NO_ATTRIBUTE;
    }
    return NEUTRAL_OK;
}

std::int32_t neutral_entity_get_mark(const neutral_entity* entity, std::int32_t* out) {
    *out = 0;
    if (!valid_entity(entity)) return NEUTRAL_INVALID;
    *out = entity->flags & NEUTRAL_FLAG_MARKS;
    return NEUTRAL_OK;
}

std::int32_t neutral_entity_value_set(neutral_entity* entity, std::int32_t kind, std::int32_t first,
                                      std::int32_t second) {
    if (!valid_entity(entity)) return NEUTRAL_INVALID;
    // The two values share one field, and the flag says which of them it holds. With first 7 and
    // second 9, kind 1 stores 7 and is read back as 1, 7, 0; kind 0 stores 9 and is read back as
    // 0, 0, 9.
    if (kind == 1) {
        entity->flags |= NEUTRAL_FLAG_ALTERNATE;
        entity->value = first;
    } else if (kind == 0) {
        entity->flags &= static_cast<std::uint16_t>(~NEUTRAL_FLAG_ALTERNATE);
        entity->value = second;
    } else {
        return NEUTRAL_NO_ATTRIBUTE;
    }
    return NEUTRAL_OK;
}

std::int32_t neutral_entity_value_get(const neutral_entity* entity, std::int32_t* kind_out,
                                      std::int32_t* first_out, std::int32_t* second_out) {
    *kind_out = *first_out = *second_out = 0;
    if (!valid_entity(entity)) return NEUTRAL_INVALID;
    if (entity->flags & NEUTRAL_FLAG_ALTERNATE) {
        *kind_out = 1;
        *first_out = entity->value;
    } else {
        *second_out = entity->value;
    }
    return NEUTRAL_OK;
}

std::int32_t neutral_entity_set_link(neutral_entity* entity, std::uintptr_t link) {
    if (!valid_entity(entity)) return NEUTRAL_INVALID;
    entity->link = link;
    return NEUTRAL_OK;
}

std::int32_t neutral_entity_set_aux(neutral_entity* entity, std::uintptr_t word) {
    if (!valid_entity(entity)) return NEUTRAL_INVALID;
    entity->aux = word;
    return NEUTRAL_OK;
}

std::int32_t neutral_entity_get_aux(const neutral_entity* entity, std::uintptr_t* out) {
    *out = 0;
    if (!valid_entity(entity)) return NEUTRAL_INVALID;
    *out = entity->aux;
    return NEUTRAL_OK;
}

std::int32_t neutral_entity_set_record(neutral_entity* entity, void* record) {
    if (!valid_entity(entity)) return NEUTRAL_INVALID;
    entity->record = record;
    return NEUTRAL_OK;
}

std::int32_t neutral_entity_get_record(const neutral_entity* entity, void** out) {
    *out = nullptr;
    if (!valid_entity(entity)) return NEUTRAL_INVALID;
    *out = entity->record;
    return NEUTRAL_OK;
}

std::int32_t neutral_entity_set_source(std::int32_t model_entity, std::int32_t class_code,
                                       std::int32_t subtype, neutral_entity* entity) {
    if (!valid_entity(entity)) return NEUTRAL_INVALID;
    // An existing record is overwritten in place. It is taken for a neutral_source_record, so a
    // record that was set through neutral_entity_set_record must be of that type when this is
    // called.
    if (entity->record == nullptr) entity->record = arena_record<neutral_source_record>();
    auto* source = static_cast<neutral_source_record*>(entity->record);
    source->model_entity = model_entity;
    source->class_code = class_code;
    source->subtype = subtype;
    return NEUTRAL_OK;
}

// ======== Attributes ============================================================================
std::int32_t neutral_attr_resize(neutral_entity* entity, const attribute_descriptor* descriptor,
                                 std::int32_t n) {
    // The number n is added to the elements already there and does not replace their count: calls
    // with 3 and then 2 leave 5 elements. A count of 0 or less changes nothing, though the
    // descriptor has been noted by then.
    descriptor_note(descriptor);
    if (!valid_entity(entity)) return NEUTRAL_INVALID;
    if (!descriptor_in_range(descriptor)) return NEUTRAL_NO_ATTRIBUTE;
    if (n <= 0) return NEUTRAL_OK;
    attr_grow(entity->header, descriptor->id, descriptor->element_size, n);
    return NEUTRAL_OK;
}

std::int32_t neutral_attr_count(const neutral_entity* entity,
                                const attribute_descriptor* descriptor, std::int32_t* out) {
    *out = 0;
    if (!valid_entity(entity)) return NEUTRAL_INVALID;
    if (!descriptor_in_range(descriptor)) return NEUTRAL_NO_ATTRIBUTE;
    const neutral_attr_block* block = attr_find(entity->header, descriptor->id);
    // An absent attribute and an empty one are the same to callers: no block exists with 0
    // elements, because resizing ignores such counts and deleting the last element removes the
    // block.
    if (block == nullptr) return NEUTRAL_NO_ATTRIBUTE;
    *out = attr_total(block);
    return NEUTRAL_OK;
}

std::int32_t neutral_attr_get(const neutral_entity* entity, const attribute_descriptor* descriptor,
                              std::int32_t i, void** out) {
    *out = nullptr;
    if (!valid_entity(entity)) return NEUTRAL_INVALID;
    if (!descriptor_in_range(descriptor)) return NEUTRAL_NO_ATTRIBUTE;
    neutral_attr_block* block = attr_find(entity->header, descriptor->id);
    if (block == nullptr) return NEUTRAL_NO_ATTRIBUTE;
    // The result points into the arena itself, so writing through it changes the stored element.
    // Later growth does not move it, but neutral_attr_delete rebuilds the attribute elsewhere and
    // leaves old pointers on the unlinked block.
    char* element = attr_element(block, descriptor->element_size, i);
    if (element == nullptr) return NEUTRAL_BAD_ELEMENT;
    *out = element;
    return NEUTRAL_OK;
}

std::int32_t neutral_attr_delete(neutral_entity* entity, const attribute_descriptor* descriptor,
                                 std::int32_t i) {
    if (!valid_entity(entity)) return NEUTRAL_INVALID;
    if (!descriptor_in_range(descriptor)) return NEUTRAL_NO_ATTRIBUTE;
    neutral_attr_header* header = entity->header;
    neutral_attr_block* block = attr_find(header, descriptor->id);
    if (block == nullptr) return NEUTRAL_NO_ATTRIBUTE;
    const std::int32_t total = attr_total(block);
    if (i < 1 || i > total) return NEUTRAL_BAD_ELEMENT;  // nothing changes
    // Removing the last element removes the attribute, after which a count gives
    // NEUTRAL_NO_ATTRIBUTE.
    if (total == 1) {
        attr_unlink(header, block);
        return NEUTRAL_OK;
    }
    // Keep the other elements in a heap buffer, rebuild the attribute one element shorter.
    const std::size_t size = descriptor->element_size;
    // Taken before the attribute is touched, so a refusal returns with the entity unchanged. The
    // extra byte keeps the request above 0 even for an element size of 0.
    char* kept = static_cast<char*>(std::malloc(static_cast<std::size_t>(total - 1) * size + 1));
    if (kept == nullptr) return NEUTRAL_NO_MEMORY;
    char* to = kept;
    // Reading through attr_element joins elements that lie in different chunks. With 4 elements
    // and i = 2, elements 1, 3 and 4 are kept in this order.
    for (std::int32_t k = 1; k <= total; ++k) {
        if (k == i) continue;
        std::memcpy(to, attr_element(block, size, k), size);
        to += size;
    }
    // Unlinking must come before growing: attr_grow would otherwise find the old block and append
    // the 3 kept elements to its 4. Done in this order, it makes a new block whose first chunk
    // holds them all.
    attr_unlink(header, block);
    attr_grow(header, descriptor->id, size, total - 1);
    neutral_attr_block* rebuilt = attr_find(header, descriptor->id);
    std::memcpy(chunk_elements(&rebuilt->first), kept, static_cast<std::size_t>(total - 1) * size);
    std::free(kept);
    return NEUTRAL_OK;
}

std::int32_t neutral_attr_remove(neutral_entity* entity, const attribute_descriptor* descriptor) {
    if (!valid_entity(entity)) return NEUTRAL_INVALID;
    if (!descriptor_in_range(descriptor)) return NEUTRAL_NO_ATTRIBUTE;
    neutral_attr_block* block = attr_find(entity->header, descriptor->id);
    if (block == nullptr) return NEUTRAL_NO_ATTRIBUTE;
    attr_unlink(entity->header, block);
    return NEUTRAL_OK;
}

std::int32_t neutral_attr_copy(const neutral_entity* source, neutral_entity* target,
                               const attribute_descriptor* descriptor) {
    if (!valid_entity(source) || !valid_entity(target) || source == target) return NEUTRAL_INVALID;
    if (!descriptor_in_range(descriptor)) return NEUTRAL_NO_ATTRIBUTE;
    descriptor_note(descriptor);
    neutral_attr_block* block = attr_find(source->header, descriptor->id);
    if (block == nullptr) return NEUTRAL_NO_ATTRIBUTE;
    // Two different entity records can still be aliases on one header. Copying would then append
    // to the chunk chain that is being read.
    if (source->header == target->header) return NEUTRAL_INVALID;  // an alias of the source
    // Elements that the target already has under this id stay, and the copied ones follow them.
    attr_append_copy(target->header, block, descriptor->element_size);
    return NEUTRAL_OK;
}

std::int32_t neutral_text_copy(const char* text, const char** out, std::int32_t length) {
    if (text == nullptr) {
        *out = nullptr;
        return NEUTRAL_OK;
    }
    // The length is an upper limit without the terminator, and 0 or less gives an empty text. For
    // "abcdef" and length 3 the copy is "abc" in 4 bytes. Text shorter than the limit ends at its
    // own terminator.
    const std::size_t wanted = length > 0 ? static_cast<std::size_t>(length) : 0;
    const std::size_t copied = strnlen(text, wanted);
    char* copy = static_cast<char*>(arena_piece(copied + 1));
    std::memcpy(copy, text, copied);
    copy[copied] = '\0';
    *out = copy;
    return NEUTRAL_OK;
}

// ======== Lists =================================================================================
std::int32_t neutral_list_count() {
    return store_state.list_count;
}

std::int32_t neutral_list_find(std::int32_t index, neutral_list** out) {
    *out = nullptr;
    // Lists 0 to 2 come straight from the fixed table, while higher indexes cost a walk along the
    // chain.
    if (index < 0 || index >= store_state.list_count) return NEUTRAL_BAD_LIST;
    if (index <= 2) {
        *out = store_state.fixed[index];
        return *out ? NEUTRAL_OK : NEUTRAL_BAD_LIST;
    }
    // The chain is most recent first: the record at position p has index list_count - 1 - p.
    std::int32_t position = store_state.list_count - 1 - index;
    // With 6 lists the chain reads 5, 4, 3, 2, 1, 0. Index 3 gives position 6 - 1 - 3 = 2, which
    // is two steps from the front.
    neutral_list* list = store_state.chain;
    while (list != nullptr && position-- > 0) list = list->next;
    *out = list;
    return list ? NEUTRAL_OK : NEUTRAL_BAD_LIST;
}

std::int32_t neutral_list_index(const neutral_list* record, std::int32_t* out) {
    *out = 0;
    if (!valid_list(record)) return NEUTRAL_INVALID;
    // The inverse of neutral_list_find, found by walking until the record itself turns up. A
    // record that bears the mark but is not in the chain gives NEUTRAL_INVALID.
    std::int32_t position = 0;
    for (const neutral_list* list = store_state.chain; list != nullptr; list = list->next) {
        if (list == record) {
            *out = store_state.list_count - 1 - position;
            return NEUTRAL_OK;
        }
        ++position;
    }
    return NEUTRAL_INVALID;
}

std::int32_t neutral_list_create(std::int32_t mode, std::int32_t* out_index) {
    *out_index = 0;
    // Modes 0 to 2 are also the indexes of the fixed lists. The index is delivered even with
    // NEUTRAL_LIST_EXISTS, so a caller may go on with the list that is there.
    if (mode >= 0 && mode <= 2) {
        *out_index = mode;
        if (store_state.fixed[mode] != nullptr) return NEUTRAL_LIST_EXISTS;
        store_state.fixed[mode] = list_new_record();
        return NEUTRAL_OK;
    }
    if (mode != 3) return NEUTRAL_NO_ATTRIBUTE;
    // A free record of index 3 or above is taken first, highest index first.
    for (std::int32_t index = store_state.list_count - 1; index >= 3; --index) {
        neutral_list* list = nullptr;
        // An entity_count of -1 marks a free record.
        if (neutral_list_find(index, &list) == NEUTRAL_OK && list->entity_count == -1) {
            // The chain links are saved across the clearing because the record keeps its place.
            // Without them the chain would break here, and the lists behind it could no longer be
            // reached by index.
            neutral_list* previous = list->previous;
            neutral_list* next = list->next;
            *list = neutral_list{};
            list->mark = NEUTRAL_MARK_LIST;
            list->previous = previous;
            list->next = next;
            *out_index = index;
            return NEUTRAL_OK;
        }
    }
    list_new_record();
    *out_index = store_state.list_count - 1;
    return NEUTRAL_OK;
}

std::int32_t neutral_list_set_name(std::int32_t index, const char* name) {
    neutral_list* list = nullptr;
    const std::int32_t status = neutral_list_find(index, &list);
    if (status != NEUTRAL_OK) return status;
    if (name == nullptr) return NEUTRAL_NULL_NAME;
    // A longer name is cut to NEUTRAL_NAME_LENGTH characters, and the terminator goes after the
    // last one kept.
    const std::size_t length = strnlen(name, NEUTRAL_NAME_LENGTH);
    std::memcpy(list->name, name, length);
    list->name[length] = '\0';
    return NEUTRAL_OK;
}

std::int32_t neutral_list_get_name(std::int32_t index, char* out) {
    neutral_list* list = nullptr;
    const std::int32_t status = neutral_list_find(index, &list);
    if (status != NEUTRAL_OK) return status;
    // Copies the whole name field, whatever the length of the name, so out must have room for
    // NEUTRAL_NAME_LENGTH + 1 bytes.
    std::memcpy(out, list->name, NEUTRAL_NAME_LENGTH + 1);
    return NEUTRAL_OK;
}

std::int32_t neutral_list_set_kind(std::int32_t index, std::int32_t kind) {
    neutral_list* list = nullptr;
    const std::int32_t status = neutral_list_find(index, &list);
    if (status != NEUTRAL_OK) return status;
    list->kind = kind;
    return NEUTRAL_OK;
}

std::int32_t neutral_list_kind(std::int32_t index, std::int32_t* out) {
    *out = 0;
    neutral_list* list = nullptr;
    const std::int32_t status = neutral_list_find(index, &list);
    if (status != NEUTRAL_OK) return status;
    *out = list->kind;
    return NEUTRAL_OK;
}

std::int32_t neutral_list_by_name(const char* name, std::int32_t* out_index) {
    *out_index = 0;
    if (name == nullptr) return NEUTRAL_TARGET_ZERO;
    for (std::int32_t index = 0; index < store_state.list_count; ++index) {
        neutral_list* list = nullptr;
        if (neutral_list_find(index, &list) != NEUTRAL_OK || list->entity_count == -1) continue;
        // The comparison stops at the length that neutral_list_set_name keeps, so a long name
        // still finds the list stored under its cut form.
        if (std::strncmp(list->name, name, NEUTRAL_NAME_LENGTH) == 0) {
            *out_index = index;
            // Not a failure: this status tells a list that was found from one made just now, which
            // gives NEUTRAL_OK. The index is filled in either way.
            return NEUTRAL_NAME_EXISTS;
        }
    }
    const std::int32_t status = neutral_list_create(3, out_index);
    if (status != NEUTRAL_OK) return status;
    return neutral_list_set_name(*out_index, name);
}

std::int32_t neutral_submodel_lists(std::int32_t* first, std::int32_t* count) {
    // Lists 0 to 2 are not counted here: 5 lists give first 3 and count 2. Free records are
    // counted too, so a caller may meet them in this range.
    if (store_state.list_count > 3) {
        *first = 3;
        *count = store_state.list_count - 3;
    } else {
        *first = -1;
        *count = 0;
    }
    return NEUTRAL_OK;
}

std::int32_t neutral_list_first(std::int32_t index, neutral_entity** out) {
    *out = nullptr;
    neutral_list* list = nullptr;
    const std::int32_t status = neutral_list_find(index, &list);
    if (status != NEUTRAL_OK) return status;
    *out = list->first_entity;
    // An empty list answers NEUTRAL_NOT_FOUND, the same status that neutral_list_next gives at the
    // end, so one loop condition serves for both.
    return *out ? NEUTRAL_OK : NEUTRAL_NOT_FOUND;
}

std::int32_t neutral_list_next(std::int32_t index, neutral_entity** entity_in_out) {
    neutral_list* list = nullptr;
    const std::int32_t status = neutral_list_find(index, &list);
    if (status != NEUTRAL_OK) return status;
    neutral_entity* entity = *entity_in_out;
    if (!valid_entity(entity)) return NEUTRAL_INVALID;
    // The entity's own links lead the walk, so an entity of another list would carry the caller
    // into that list. It is refused and the caller's pointer stays as it was.
    if (entity->list_index != index) return NEUTRAL_TARGET_ZERO;
    *entity_in_out = entity->next;
    return entity->next ? NEUTRAL_OK : NEUTRAL_NOT_FOUND;
}

std::int32_t neutral_list_first_of_class(std::int32_t index, std::int32_t class_number,
                                         neutral_entity** out) {
    std::int32_t status = neutral_list_first(index, out);
    // *out serves as the cursor and is replaced at each step. When the walk ends without a match
    // it is set to null, so that no entity of another class is left in it.
    while (status == NEUTRAL_OK && (*out)->header->class_number != class_number)
        status = neutral_list_next(index, out);
    if (status != NEUTRAL_OK) *out = nullptr;
    return status;
}

std::int32_t neutral_list_next_of_class(std::int32_t index, std::int32_t class_number,
                                        neutral_entity** entity_in_out) {
    std::int32_t status = neutral_list_next(index, entity_in_out);
    // The step before the loop passes the current entity, so the search starts behind it and does
    // not find the same one again.
    while (status == NEUTRAL_OK && (*entity_in_out)->header->class_number != class_number)
        status = neutral_list_next(index, entity_in_out);
    if (status != NEUTRAL_OK) *entity_in_out = nullptr;
    return status;
}

std::int32_t neutral_list_count_class(std::int32_t index, std::int32_t class_number,
                                      std::int32_t* out) {
    *out = 0;
    neutral_list* list = nullptr;
    const std::int32_t status = neutral_list_find(index, &list);
    if (status != NEUTRAL_OK) return status;
    for (const neutral_entity* entity = list->first_entity; entity; entity = entity->next)
        if (entity->header->class_number == class_number) ++*out;
    return NEUTRAL_OK;
}

std::int32_t neutral_list_nth_of_class(std::int32_t index, std::int32_t class_number,
                                       std::int32_t n, neutral_entity** out) {
    *out = nullptr;
    neutral_list* list = nullptr;
    const std::int32_t status = neutral_list_find(index, &list);
    if (status != NEUTRAL_OK) return status;
    std::int32_t seen = 0;
    for (neutral_entity* entity = list->first_entity; entity; entity = entity->next) {
        // seen goes up for matching entities alone, because && skips the increment on the others.
        // Counting starts at 1, so n of 0 or less finds nothing and ends in NEUTRAL_NOT_FOUND.
        if (entity->header->class_number == class_number && ++seen == n) {
            *out = entity;
            return NEUTRAL_OK;
        }
    }
    return NEUTRAL_NOT_FOUND;
}

// ======== Groups ================================================================================
std::int32_t neutral_group_create(neutral_group** out) {
    *out = nullptr;
    neutral_group* group = arena_record<neutral_group>();
    group->mark = NEUTRAL_MARK_GROUP;
    group->share_count = 1;
    if (valid_list(store_state.fixed[0])) list_append_group(store_state.fixed[0], group);
    *out = group;
    return NEUTRAL_OK;
}

std::int32_t neutral_group_append(neutral_group* group, void* member) {
    if (!valid_group(group)) return NEUTRAL_INVALID;
    neutral_member_node* node = arena_record<neutral_member_node>();
    node->member = member;
    // The walk to the end keeps members in the order they were added, so filling a group takes
    // time with the square of its size. The member is held as a bare pointer and is not copied.
    neutral_member_node** link = &group->first;
    while (*link != nullptr) link = &(*link)->next;
    *link = node;
    group->count++;
    group->cursor = group->count;
    return NEUTRAL_OK;
}

std::int32_t neutral_group_member(neutral_group* group, std::int32_t n, void** out) {
    *out = nullptr;
    if (!valid_group(group)) return NEUTRAL_INVALID;
    // The two ends of the range have different answers: below 1 gives NEUTRAL_BAD_ELEMENT, beyond
    // the count gives NEUTRAL_BAD_LIST. The cursor moves just when a member is delivered.
    if (n < 1) return NEUTRAL_BAD_ELEMENT;
    if (n > group->count) return NEUTRAL_BAD_LIST;
    neutral_member_node* node = group->first;
    for (std::int32_t k = 1; k < n && node != nullptr; ++k) node = node->next;
    if (node == nullptr) return NEUTRAL_BAD_LIST;
    *out = node->member;
    group->cursor = n;
    return NEUTRAL_OK;
}

std::int32_t neutral_group_count(const neutral_group* group, std::int32_t* out) {
    *out = 0;
    if (!valid_group(group)) return NEUTRAL_INVALID;
    *out = group->count;
    return NEUTRAL_OK;
}

std::int32_t neutral_group_move(std::int32_t list_index, neutral_group* group) {
    neutral_list* target = nullptr;
    if (!valid_group(group) || neutral_list_find(list_index, &target) != NEUTRAL_OK)
        return NEUTRAL_INVALID;
    if (list_index == 0) return NEUTRAL_TARGET_ZERO;
    if (group->list_index == list_index) return NEUTRAL_IN_TARGET;
    if (group->list_index != 0) return NEUTRAL_IN_OTHER;
    neutral_list* list0 = store_state.fixed[0];
    // The same test as entity_linked makes for entities: a sole group has no neighbours, and
    // first_group shows that it is linked.
    if (group->previous != nullptr || group->next != nullptr || list0->first_group == group)
        list_remove_group(list0, group);
    list_append_group(target, group);
    group->list_index = static_cast<std::int16_t>(list_index);
    group->share_count++;
    return NEUTRAL_OK;
}

std::int32_t neutral_group_unlink(neutral_group* group) {
    neutral_list* list = nullptr;
    if (!valid_group(group) || neutral_list_find(group->list_index, &list) != NEUTRAL_OK)
        return NEUTRAL_INVALID;
    if (group->previous != nullptr || group->next != nullptr || list->first_group == group)
        list_remove_group(list, group);
    if (group->share_count > 1) group->share_count--;
    return NEUTRAL_OK;
}

// ======== Store and arena =======================================================================
std::int32_t neutral_store_reset() {
    // A store that was not torn down is released quietly first, so no block is lost.
    list_free_blocks();
    std::free(store_state.descriptors);
    // Sections that are open around the reset will still lower this count when they close, so it
    // must survive the new state.
    const std::int32_t armed = store_state.recovery_armed;
#ifdef MDDXF_TEST_HOOKS
    const std::int32_t fail_after = store_state.fail_after;
#endif
    store_state = StoreState{};
    store_state.recovery_armed = armed;
#ifdef MDDXF_TEST_HOOKS
    store_state.fail_after = fail_after;
#endif

    ++store_generation;
    // The block chain must exist before the first list is made, because arena_alloc treats a store
    // without one as exhausted.
    store_state.blocks = chain_create();
    if (store_state.blocks == nullptr) return NEUTRAL_NO_MEMORY;
    store_state.descriptors = static_cast<const attribute_descriptor**>(
        std::calloc(NEUTRAL_DESCRIPTOR_COUNT + 1, sizeof(attribute_descriptor*)));
    std::int32_t result = store_state.descriptors ? NEUTRAL_OK : NEUTRAL_NO_MEMORY;
    // Making the lists in the order 0, 1, 2 gives them the last places in the chain, where
    // position and index agree. The loop goes on after a missing descriptor table, and result
    // keeps the first failure.
    for (std::int32_t mode = 0; mode <= 2; ++mode) {
        std::int32_t index = 0;
        const std::int32_t status = neutral_list_create(mode, &index);
        if (result == NEUTRAL_OK) result = status;
    }
    return result;
}

std::int32_t neutral_store_teardown() {
    // Entities, lists and groups lie inside the blocks, so the pointers to them are dropped before
    // the blocks go back. Whatever callers still hold is invalid from here on.
    store_state.chain = nullptr;
    store_state.list_count = 0;
    store_state.fixed[0] = store_state.fixed[1] = store_state.fixed[2] = nullptr;
    chain_list* blocks = store_state.blocks;
    if (blocks != nullptr) {
        std::int32_t number = chain_count(blocks);
        message_sink_send(MESSAGE_STORE_BLOCKS_USED, 0, number);
        // Rows go from the newest block to the oldest with their numbers counting down: 3 blocks
        // are reported as 3, 2, 1.
        for (chain_node* node = blocks->last; node != nullptr; node = node->previous) {
            auto* block = static_cast<arena_block*>(node->data);
            block_give_back(*block);
            // The record outlives the memory it described, since the message below still reads
            // size and unused from it; chain_destroy frees the records afterwards.
            block->memory = nullptr;
            message_sink_send(MESSAGE_STORE_BLOCK_ROW, 0, number--,
                              static_cast<long>(block->size / 1024),
                              static_cast<long>(block->unused));
        }
        chain_destroy(blocks);
        store_state.blocks = nullptr;
    }
    store_state.position = nullptr;
    store_state.remaining = 0;
    std::free(store_state.descriptors);
    store_state.descriptors = nullptr;
    return NEUTRAL_OK;
}

std::int32_t arena_alloc(std::size_t size, void** out) {
    *out = nullptr;
    if (store_state.blocks == nullptr) arena_exhausted();
    // The 8 spare bytes cover the padding worked out below, which is at most 7, so a piece that
    // passes this test fits after alignment.
    if (store_state.position == nullptr || store_state.remaining < size + 8) {
        // A piece above the standard size gets a block of exactly its size, which it fills.
        // Nothing remains then, so the next piece opens another block, and the rest of the block
        // before is not returned to.
        const std::size_t block_size = size > ARENA_BLOCK_SIZE ? size : ARENA_BLOCK_SIZE;
        bool refused = false;
#ifdef MDDXF_TEST_HOOKS
        if (store_state.fail_after == 0)
            refused = true;
        else if (store_state.fail_after > 0)
            --store_state.fail_after;
#endif
        void* memory = nullptr;
        if (!refused)
            memory = block_size == ARENA_BLOCK_SIZE ? block_take() : std::calloc(1, block_size);
        if (memory == nullptr) arena_exhausted();
        // This is the moment when the block being left gets its final number of unused bytes,
        // which the teardown reports.
        if (store_state.blocks->last != nullptr)
            static_cast<arena_block*>(store_state.blocks->last->data)->unused =
                store_state.remaining;
        const arena_block record{block_size, 0, memory};
        // The chain holds a copy of the record. When that can't be made, the memory goes back
        // first, because the unwind does not return and no other record of the block exists.
        if (chain_append(store_state.blocks, &record, sizeof record) == nullptr) {
            block_give_back(record);
            arena_exhausted();
        }
        store_state.position = static_cast<char*>(memory);
        store_state.remaining = block_size;
    }
    // Texts leave the position at odd addresses. After a 13-byte piece at the start of a block the
    // padding is 8 - 5 = 3 and the next piece starts at 16; the outer remainder turns 8 into 0
    // when it is aligned already.
    const std::size_t padding =
        (8 - reinterpret_cast<std::uintptr_t>(store_state.position) % 8) % 8;
    assert(padding + size <= store_state.remaining && "a block has room for the piece");
    store_state.position += padding;
    *out = store_state.position;
    store_state.position += size;
    store_state.remaining -= size + padding;
    return NEUTRAL_OK;
}

std::uint32_t neutral_store_generation() {
    return store_generation;
}

chain_list* arena_blocks_get() {
    return store_state.blocks;
}
// Just swaps the pointer. The chain that was there is not freed, and the current position and
// remaining bytes stay as they are.
void arena_blocks_set(chain_list* list) {
    store_state.blocks = list;
}
#ifdef MDDXF_TEST_HOOKS
void arena_fail_after_set(std::int32_t blocks) {
    store_state.fail_after = blocks;
}
#endif

guard_jump_buffer* store_jump_buffer() {
    return &store_buffer;
}

namespace neutral_detail {
// Puts recovery_take on the guard stack with the store's buffer, which must hold a valid jump
// target by the time an arena unwind reaches it.
recovery_point::recovery_point() : guard_id(guard_push_cleanup(recovery_take, &store_buffer)) {
    store_state.recovery_armed++;
}
recovery_point::~recovery_point() {
    store_state.recovery_armed--;
    // With the outermost section closed nobody is left to take an arena unwind, so a flag still
    // set must not reach the next section.
    if (store_state.recovery_armed == 0) store_state.exhausted = false;
}
}  // namespace neutral_detail

// ======== The list container ====================================================================
chain_list* chain_create() {
    // Zero bytes are a valid empty list: no nodes, not circular, stepping forward.
    return static_cast<chain_list*>(std::calloc(1, sizeof(chain_list)));
}

void chain_clear(chain_list* list) {
    if (list == nullptr) return;
    chain_node* node = list->first;
    // The count bounds the loop because a circular list has no null at its end. The next pointer
    // is read before its node is freed. The circular flag and the direction stay as they were.
    for (std::int32_t k = 0; k < list->count && node != nullptr; ++k) {
        chain_node* next = node->next;
        chain_node_free(node);
        node = next;
    }
    list->count = 0;
    list->state = 0;
    list->cursor = list->first = list->last = nullptr;
}

std::int32_t chain_count(const chain_list* list) {
    return list ? list->count : 0;
}
bool chain_in_use(const chain_list* list) {
    return list != nullptr && list->state == 2;
}

chain_node* chain_rewind(chain_list* list) {
    list->cursor = list->first;
    return list->cursor;
}

chain_node* chain_step(chain_list* list) {
    // With no current node, stepping starts at the first one, whichever the direction. This also
    // holds after the walk has run off the end, so a loop must stop at the null result or it
    // starts over.
    if (list->cursor == nullptr) return chain_rewind(list);
    list->cursor = list->direction == 0 ? list->cursor->next : list->cursor->previous;
    return list->cursor;
}

void chain_cursor_reset(chain_list* list) {
    list->cursor = nullptr;
}
void chain_direction_set(chain_list* list, std::int32_t direction) {
    list->direction = direction == 0 ? 0 : 1;
}

static chain_node* chain_node_new(const void* data, std::size_t length) {
    auto* node = static_cast<chain_node*>(std::calloc(1, sizeof(chain_node)));
    if (node == nullptr) return nullptr;
    // The node is zero-filled, so chain_data_replace finds null as the old data and has nothing to
    // release.
    if (!chain_data_replace(node, data, length)) {
        std::free(node);
        return nullptr;
    }
    return node;
}

// Closes or opens the ring after a change of the first or last node.
static void chain_close_ring(chain_list* list) {
    // Sets both ends from scratch and may be called any number of times. A single node of a
    // circular list ends up pointing to itself both ways.
    if (list->first == nullptr) return;
    if (list->circular) {
        list->last->next = list->first;
        list->first->previous = list->last;
    } else {
        list->last->next = nullptr;
        list->first->previous = nullptr;
    }
}

chain_node* chain_append(chain_list* list, const void* data, std::size_t length) {
    chain_node* node = chain_node_new(data, length);
    if (node == nullptr) return nullptr;
    node->previous = list->last;
    if (list->last != nullptr)
        list->last->next = node;
    else
        list->first = node;
    list->last = node;
    list->count++;
    list->state = 2;
    // In a ring the old last node has just given up its link to the first one, so the ring is
    // closed again around the new node.
    chain_close_ring(list);
    return node;
}

chain_node* chain_insert_head(chain_list* list, const void* data, std::size_t length, bool after) {
    // Inserting at the head turns the list into a ring, so walks over it from now on must end by
    // count and not by null.
    list->circular = 1;
    if (list->first == nullptr) {
        chain_node* node = chain_append(list, data, length);
        if (node != nullptr) chain_close_ring(list);
        return node;
    }
    chain_node* node = chain_node_new(data, length);
    if (node == nullptr) return nullptr;
    chain_node* head = list->first;
    if (after) {
        node->previous = head;
        // A head that is alone in a ring points to itself. Null stands in for it here, so that the
        // new node is not linked before the head, and closing the ring then adds the proper link.
        // For A, B and a new C the order becomes A, C, B.
        node->next = head->next == head ? nullptr : head->next;
        if (node->next != nullptr) node->next->previous = node;
        head->next = node;
        if (list->last == head) list->last = node;
    } else {
        node->next = head;
        node->previous = nullptr;
        // For A, B and a new C the order becomes C, A, B. The link from the last node still leads
        // to A until chain_close_ring moves it to C.
        head->previous = node;
        list->first = node;
    }
    list->count++;
    list->state = 2;
    chain_close_ring(list);
    return node;
}

// Unlinks the cursor's node and hands it to the caller, who now owns it with its data and can free
// it with chain_node_free.
chain_node* chain_take_current(chain_list* list) {
    chain_node* node = list->cursor;
    if (node == nullptr) return nullptr;
    // A sole node in a ring is its own neighbour, so the general path would leave the list
    // pointing to the node being taken.
    if (list->count == 1) {
        list->first = list->last = list->cursor = nullptr;
    } else {
        if (list->circular) {
            node->previous->next = node->next;
            node->next->previous = node->previous;
        } else {
            if (node->previous != nullptr) node->previous->next = node->next;
            if (node->next != nullptr) node->next->previous = node->previous;
        }
        if (list->first == node) list->first = node->next;
        if (list->last == node) list->last = node->previous;
        // The cursor moves on to the following node, so repeated calls empty the list from there.
        // After the last node of an open list it is null and the next call takes nothing.
        list->cursor = node->next;
        chain_close_ring(list);
    }
    list->count--;
    if (list->count == 0) list->state = 0;
    node->next = node->previous = nullptr;
    return node;
}

chain_node* chain_take_first(chain_list* list) {
    // Rewinding makes the first node current; on an empty list that gives null, which is returned.
    // Any cursor the caller had is lost.
    chain_rewind(list);
    return chain_take_current(list);
}

void chain_destroy(chain_list* list) {
    if (list == nullptr) return;
    chain_clear(list);
    std::free(list);
}

void* chain_data(const chain_node* node) {
    return node ? node->data : nullptr;
}

bool chain_data_replace(chain_node* node, const void* data, std::size_t length) {
    // The copy is complete before the old data is freed, so a refusal leaves the node as it was
    // and the new data may lie inside the old. A length of 0 still gets one byte, since null would
    // look like a failure.
    void* copy = std::malloc(length ? length : 1);
    if (copy == nullptr) return false;
    if (length) std::memcpy(copy, data, length);
    std::free(node->data);
    node->data = copy;
    node->length = length;
    return true;
}

// Frees the data and keeps the node in its list, where chain_data_replace can fill it again.
void chain_data_free(chain_node* node) {
    std::free(node->data);
    node->data = nullptr;
    node->length = 0;
}

// Does not touch the neighbours, so the node must be out of its list already or the whole list
// must be on its way out, as in chain_clear.
void chain_node_free(chain_node* node) {
    if (node == nullptr) return;
    chain_data_free(node);
    std::free(node);
}
