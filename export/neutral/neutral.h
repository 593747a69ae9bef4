// The neutral entity store: the drawing entities that the converters make from one input model,
// kept in numbered lists and groups until the DXF writer (dxf_writer.h) has written them. All its
// memory comes from an arena of large blocks that is released in one piece after each input; an
// exhausted arena unwinds to the per-input recovery point (store_recovery_section). Every routine
// returns a status (table below) and reports nothing; only the teardown prints its statistics.
// The attribute descriptors that the writer and the converters share are in neutral_attrs.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "runtime/report.h"

// Store statuses.
constexpr std::int32_t NEUTRAL_OK = 0;
constexpr std::int32_t NEUTRAL_NOT_FOUND = 41;     // no entity of that class, end of the list
constexpr std::int32_t NEUTRAL_INVALID = 43;       // null or wrong mark: no entity, group, list
constexpr std::int32_t NEUTRAL_NO_ATTRIBUTE = 44;  // no such attribute; unknown kind or mark
constexpr std::int32_t NEUTRAL_LIST_EXISTS = 209;  // the fixed list asked for exists already
constexpr std::int32_t NEUTRAL_NO_MEMORY = 215;    // the arena (or the block list) got no memory
constexpr std::int32_t NEUTRAL_NULL_NAME = -41;
constexpr std::int32_t NEUTRAL_BAD_ELEMENT = -42;  // element or member number out of range
constexpr std::int32_t NEUTRAL_BAD_LIST = -43;     // list index outside the lists
constexpr std::int32_t NEUTRAL_IN_TARGET = -44;    // already in the target list
constexpr std::int32_t NEUTRAL_IN_OTHER = -45;     // already in a list other than list 0
constexpr std::int32_t NEUTRAL_TARGET_ZERO = -46;  // target list 0; not in that list; null name
constexpr std::int32_t NEUTRAL_NAME_EXISTS = -47;  // a list of that name exists (index returned)

// Validity marks of the three kinds of store records.
constexpr std::int32_t NEUTRAL_MARK_LIST = 0;
constexpr std::int32_t NEUTRAL_MARK_ENTITY = 1;
constexpr std::int32_t NEUTRAL_MARK_GROUP = 2;

constexpr std::int32_t NEUTRAL_NAME_LENGTH = 131;       // list names, without the terminator
constexpr std::size_t ARENA_BLOCK_SIZE = 524288;        // 512 KB
constexpr std::int32_t NEUTRAL_DESCRIPTOR_COUNT = 160;  // identifiers 1 .. 160

// Flag bits of an entity.
constexpr std::uint16_t NEUTRAL_FLAG_MARKS = 0x0003;      // the mark pair
constexpr std::uint16_t NEUTRAL_FLAG_ALTERNATE = 0x8000;  // the value word holds the first value

// Static description of one attribute kind. The identifier indexes the store's descriptor
// table; elements of the attribute are element_size bytes each, 8-byte aligned in their chunk.
struct attribute_descriptor {
    std::int32_t id;             // 1 .. NEUTRAL_DESCRIPTOR_COUNT
    std::uint16_t element_size;  // bytes
};

struct neutral_chunk;
struct neutral_attr_block;

// Class and attributes of an entity; shared by an entity and its aliases.
// The small fields first, so that the record takes 16 bytes: a model's every entity has one.
struct neutral_attr_header {
    std::int32_t class_number;
    std::uint16_t share_count;      // entities using this header
    std::uint16_t attribute_count;  // attribute blocks in the chain
    neutral_attr_block* first;      // newest attribute first
};

// One drawing entity. In memory only, so its pointer words are pointer-sized.
struct neutral_entity {
    std::int32_t mark;         // NEUTRAL_MARK_ENTITY
    neutral_entity* previous;  // in its list
    neutral_entity* next;
    neutral_attr_header* header;
    std::int16_t list_index;  // 0 = list 0
    std::uint16_t flags;      // bits 0-1 the mark pair, bit 15 which value the word holds
    std::int32_t value;       // the property word (bit 15 clear) or the first value
    std::uintptr_t link;      // the model entity it stands for, or the entity it came from
    std::uintptr_t aux;       // written mark of the writer, or the variant-0 derived entity
    void* record;             // source record or any record of the converters
};

// What a neutral entity was made from: three 32-bit words.
struct neutral_source_record {
    std::int32_t model_entity;  // entity tag
    std::int32_t class_code;
    std::int32_t subtype;
};

struct neutral_member_node {
    neutral_member_node* next;
    void* member;  // a neutral entity, or any word a caller keeps in the group
};

struct neutral_group {
    std::int32_t mark;        // NEUTRAL_MARK_GROUP
    neutral_group* previous;  // in its list
    neutral_group* next;
    neutral_member_node* first;
    std::int32_t cursor;  // position of the member last appended or read
    std::int32_t count;
    std::uint16_t share_count;
    std::int16_t list_index;
};

struct neutral_list {
    std::int32_t mark;       // NEUTRAL_MARK_LIST
    neutral_list* previous;  // in the store's chain, most recent first
    neutral_list* next;
    neutral_entity* first_entity;
    neutral_entity* last_entity;
    neutral_group* first_group;
    neutral_group* last_group;
    std::int32_t entity_count;  // -1 marks a free list record
    std::int32_t group_count;
    char name[NEUTRAL_NAME_LENGTH + 1];
    std::int32_t kind;  // 0; 1 a model file referenced by name; 3 a submodel
};

// ---- Entities ----------------------------------------------------------------------------------
[[nodiscard]] std::int32_t neutral_entity_create(std::int32_t class_number, neutral_entity** out);
[[nodiscard]] std::int32_t entity_class(const neutral_entity* entity, std::int32_t* out);
[[nodiscard]] std::int32_t neutral_entity_set_class(neutral_entity* entity,
                                                    std::int32_t class_number);
[[nodiscard]] std::int32_t neutral_entity_list_index(const neutral_entity* entity,
                                                     std::int32_t* out);
[[nodiscard]] std::int32_t neutral_entity_move(std::int32_t list_index, neutral_entity* entity);
[[nodiscard]] std::int32_t neutral_entity_alias(std::int32_t list_index, neutral_entity* entity,
                                                neutral_entity** out);
[[nodiscard]] std::int32_t neutral_entity_copy(neutral_entity* entity, neutral_entity** out);
[[nodiscard]] std::int32_t neutral_entity_unlink(neutral_entity* entity);
[[nodiscard]] std::int32_t neutral_entity_set_mark(neutral_entity* entity, std::int32_t kind);
[[nodiscard]] std::int32_t neutral_entity_get_mark(const neutral_entity* entity, std::int32_t* out);
[[nodiscard]] std::int32_t neutral_entity_value_set(neutral_entity* entity, std::int32_t kind,
                                                    std::int32_t first, std::int32_t second);
[[nodiscard]] std::int32_t neutral_entity_value_get(const neutral_entity* entity,
                                                    std::int32_t* kind_out, std::int32_t* first_out,
                                                    std::int32_t* second_out);
[[nodiscard]] std::int32_t neutral_entity_set_link(neutral_entity* entity, std::uintptr_t link);
[[nodiscard]] std::int32_t neutral_entity_set_aux(neutral_entity* entity, std::uintptr_t word);
[[nodiscard]] std::int32_t neutral_entity_get_aux(const neutral_entity* entity,
                                                  std::uintptr_t* out);
[[nodiscard]] std::int32_t neutral_entity_set_record(neutral_entity* entity, void* record);
[[nodiscard]] std::int32_t neutral_entity_get_record(const neutral_entity* entity, void** out);
[[nodiscard]] std::int32_t neutral_entity_set_source(std::int32_t model_entity,
                                                     std::int32_t class_code, std::int32_t subtype,
                                                     neutral_entity* entity);

// ---- Attributes --------------------------------------------------------------------------------
[[nodiscard]] std::int32_t neutral_attr_resize(neutral_entity* entity,
                                               const attribute_descriptor* descriptor,
                                               std::int32_t n);
[[nodiscard]] std::int32_t neutral_attr_count(const neutral_entity* entity,
                                              const attribute_descriptor* descriptor,
                                              std::int32_t* out);
[[nodiscard]] std::int32_t neutral_attr_get(const neutral_entity* entity,
                                            const attribute_descriptor* descriptor, std::int32_t i,
                                            void** out);
[[nodiscard]] std::int32_t neutral_attr_delete(neutral_entity* entity,
                                               const attribute_descriptor* descriptor,
                                               std::int32_t i);
[[nodiscard]] std::int32_t neutral_attr_remove(neutral_entity* entity,
                                               const attribute_descriptor* descriptor);
[[nodiscard]] std::int32_t neutral_attr_copy(const neutral_entity* source, neutral_entity* target,
                                             const attribute_descriptor* descriptor);
// Copies at most length characters (fewer when the text ends before) and a terminator into the
// arena and stores the copy's address in *out; a null text stores null.
[[nodiscard]] std::int32_t neutral_text_copy(const char* text, const char** out,
                                             std::int32_t length);

// Typed form of neutral_attr_get for callers that know the element layout of the descriptor.
template <typename Element>
[[nodiscard]] std::int32_t neutral_attr_element(const neutral_entity* entity,
                                                const attribute_descriptor* descriptor,
                                                std::int32_t i, Element** out) {
    void* address = nullptr;
    const std::int32_t status = neutral_attr_get(entity, descriptor, i, &address);
    *out = static_cast<Element*>(address);
    return status;
}

// Appends one zero-filled element to the entity's attribute (made on first use) and gives its
// address.
template <typename Element>
[[nodiscard]] std::int32_t neutral_attr_append_one(neutral_entity* entity,
                                                   const attribute_descriptor* descriptor,
                                                   Element** out) {
    *out = nullptr;
    std::int32_t count = 0;
    const std::int32_t counted = neutral_attr_count(entity, descriptor, &count);
    if (counted != NEUTRAL_OK && counted != NEUTRAL_NO_ATTRIBUTE) return counted;
    const std::int32_t status = neutral_attr_resize(entity, descriptor, 1);
    if (status != NEUTRAL_OK) return status;
    return neutral_attr_element(entity, descriptor, count + 1, out);
}
// Appends one element holding the value.
template <typename Element>
[[nodiscard]] std::int32_t neutral_attr_append(neutral_entity* entity,
                                               const attribute_descriptor* descriptor,
                                               const Element& value) {
    Element* element = nullptr;
    const std::int32_t status = neutral_attr_append_one(entity, descriptor, &element);
    if (status == NEUTRAL_OK) *element = value;
    return status;
}

// ---- Lists -------------------------------------------------------------------------------------
[[nodiscard]] std::int32_t neutral_list_find(std::int32_t index, neutral_list** out);
[[nodiscard]] std::int32_t neutral_list_create(std::int32_t mode, std::int32_t* out_index);
[[nodiscard]] std::int32_t neutral_list_index(const neutral_list* record, std::int32_t* out);
[[nodiscard]] std::int32_t neutral_list_set_name(std::int32_t index, const char* name);
[[nodiscard]] std::int32_t neutral_list_get_name(std::int32_t index,
                                                 char* out);  // out holds 132 characters
[[nodiscard]] std::int32_t neutral_list_set_kind(std::int32_t index, std::int32_t kind);
[[nodiscard]] std::int32_t neutral_list_kind(std::int32_t index, std::int32_t* out);
[[nodiscard]] std::int32_t neutral_list_by_name(const char* name, std::int32_t* out_index);
[[nodiscard]] std::int32_t neutral_submodel_lists(std::int32_t* first, std::int32_t* count);
[[nodiscard]] std::int32_t neutral_list_first(std::int32_t index, neutral_entity** out);
[[nodiscard]] std::int32_t neutral_list_next(std::int32_t index, neutral_entity** entity_in_out);
[[nodiscard]] std::int32_t neutral_list_first_of_class(std::int32_t index,
                                                       std::int32_t class_number,
                                                       neutral_entity** out);
[[nodiscard]] std::int32_t neutral_list_next_of_class(std::int32_t index, std::int32_t class_number,
                                                      neutral_entity** entity_in_out);
[[nodiscard]] std::int32_t neutral_list_count_class(std::int32_t index, std::int32_t class_number,
                                                    std::int32_t* out);
[[nodiscard]] std::int32_t neutral_list_nth_of_class(std::int32_t index, std::int32_t class_number,
                                                     std::int32_t n, neutral_entity** out);
[[nodiscard]] std::int32_t neutral_list_count();  // the number of lists, the fixed ones included

// ---- Groups ------------------------------------------------------------------------------------
[[nodiscard]] std::int32_t neutral_group_create(neutral_group** out);
[[nodiscard]] std::int32_t neutral_group_append(neutral_group* group, void* member);
[[nodiscard]] std::int32_t neutral_group_member(neutral_group* group, std::int32_t n, void** out);
[[nodiscard]] std::int32_t neutral_group_count(const neutral_group* group, std::int32_t* out);
[[nodiscard]] std::int32_t neutral_group_move(std::int32_t list_index, neutral_group* group);
[[nodiscard]] std::int32_t neutral_group_unlink(neutral_group* group);

// ---- Store and arena ---------------------------------------------------------------------------
[[nodiscard]] std::int32_t neutral_store_reset();
[[nodiscard]] std::int32_t neutral_store_teardown();
// Grows by one at every reset: readers that keep what they found in the store know when it is
// a new one.
std::uint32_t neutral_store_generation();
// An 8-byte aligned, zero-filled piece of size bytes. Never returns a failure: an arena that
// cannot grow unwinds to the store's recovery point.
[[nodiscard]] std::int32_t arena_alloc(std::size_t size, void** out);

// The block list of the arena and the list container behind it: a chain of nodes, each owning
// a heap copy of its data. The arena keeps one node per block (an arena_block record).
struct chain_node {
    chain_node* next;
    chain_node* previous;
    std::size_t length;  // bytes of data
    void* data;          // heap copy, owned by the node
};
struct chain_list {
    std::int32_t count;  // nodes
    std::int32_t state;  // 0 empty, 2 in use
    chain_node* cursor;
    chain_node* last;
    chain_node* first;
    std::int32_t circular;   // 1: the last node leads back to the first
    std::int32_t direction;  // 0 forwards, 1 backwards (circular stepping)
};
struct arena_block {
    std::size_t size;    // bytes
    std::size_t unused;  // bytes left when the next block was opened
    void* memory;
};

chain_list* chain_create();          // null when the heap refuses
void chain_clear(chain_list* list);  // frees every node, keeps the header
[[nodiscard]] std::int32_t chain_count(const chain_list* list);
bool chain_in_use(const chain_list* list);
chain_node* chain_rewind(chain_list* list);  // cursor = first node; returns it
chain_node* chain_step(chain_list* list);    // cursor moves in the list's direction
void chain_cursor_reset(chain_list* list);   // no current node
void chain_direction_set(chain_list* list, std::int32_t direction);
chain_node* chain_append(chain_list* list, const void* data, std::size_t length);
chain_node* chain_insert_head(chain_list* list, const void* data, std::size_t length,
                              bool after);         // circular lists: before or after the head
chain_node* chain_take_current(chain_list* list);  // unlinked; the caller frees it
chain_node* chain_take_first(chain_list* list);    // rewinds, then takes the current node
void chain_destroy(chain_list* list);              // frees every node and the header
void* chain_data(const chain_node* node);
bool chain_data_replace(chain_node* node, const void* data, std::size_t length);
void chain_data_free(chain_node* node);
void chain_node_free(chain_node* node);  // data and node of an unlinked node

chain_list* arena_blocks_get();
void arena_blocks_set(chain_list* list);

#ifdef MDDXF_TEST_HOOKS
// For tests of the exhausted arena: the next `blocks` block requests succeed and the one after
// fails as a refused heap request would (a negative count: never fail).
void arena_fail_after_set(std::int32_t blocks);
#endif

// ---- The per-input recovery point --------------------------------------------------------------
// ---------------------------------------------------------------- The store's jump buffer: an
// exhausted arena unwinds to it.
guard_jump_buffer* store_jump_buffer();

namespace neutral_detail {
// The recovery point while a store_recovery_section runs: a cleanup guard on the store's jump
// buffer that takes control only of the unwind an exhausted arena starts (every other unwind
// goes on past it), and the arming of the arena. The arena unwinds only into an armed point.
struct recovery_point {
    recovery_point();
    ~recovery_point();
    recovery_point(const recovery_point&) = delete;
    recovery_point& operator=(const recovery_point&) = delete;
    std::int32_t guard_id;
};
}  // namespace neutral_detail

// Runs body() with the store's recovery point set. Returns true when it finished, false when
// the arena ran out inside it: the unwind went down the guard stack to the recovery point,
// calling the cleanup guards pushed inside in order and passing the jump guards by, and the
// store stays as it was for the caller to tear down. Every other unwind passes on.
template <typename Body>
[[nodiscard]] bool store_recovery_section(Body&& body) {
    neutral_detail::recovery_point point;
    if (!guard_take(store_jump_buffer(), std::forward<Body>(body))) return false;
    guard_pop(point.guard_id);
    return true;
}
