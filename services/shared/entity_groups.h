// The entity-group queries of the feature layer: which members of a named group of the model an
// item picks out (a kernel entity that a link names, or an entity of the model), into a buffer of
// member handles, and what each buffer entry is. The feature layer makes one entity group record
// per group item and group entry from what a query finds.
#pragma once

#include <cstdint>
#include <vector>

// What a query asks: its mode (1 every member the item picks out; 3 only those whose box centre
// lies within the length of the point), the named group it looks in (an entity handle), and the
// item: a kernel entity (the link query) or an entity handle (the entity query).
constexpr std::int32_t GROUP_QUERY_ANY = 1;
constexpr std::int32_t GROUP_QUERY_NEAR_POINT = 3;
struct entity_group_query_inputs {
    std::int32_t mode = GROUP_QUERY_ANY;
    std::uint32_t group = 0;      // the named group (class 204) looked in
    std::int32_t target = 0;      // link query: the kernel entity
    std::uint32_t value = 0;      // entity query: the entity handle
    double point[3] = {0, 0, 0};  // mode 3 only
};

// The result codes of a query (0: it ran; the count says what it found).
constexpr std::int32_t GROUP_QUERY_NOT_A_GROUP = -1;  // the entry names no named group
constexpr std::int32_t GROUP_QUERY_ITEM_DEAD = -2;    // the item names nothing live
constexpr std::int32_t GROUP_QUERY_GROUP_EMPTY = -3;  // the named group lists nothing
constexpr std::int32_t GROUP_QUERY_BAD_MODE = -4;     // a mode other than 1 and 3
constexpr std::int32_t GROUP_QUERY_BAD_LENGTH = -5;   // mode 3 with a length below 0 or NaN
constexpr std::int32_t GROUP_QUERY_BAD_POINT = -6;    // mode 3 with a point that is not finite

// The members found, in the group's order; count = their number.
using group_buffer = std::vector<std::uint32_t>;
// Members whose kernel entity is the target or lies on it (a face or edge of a target body).
void entity_group_query_link(const entity_group_query_inputs* inputs, double length,
                             group_buffer* buffer, std::int32_t* count, std::int32_t* result);
// Members that are the entity, or stand for the same kernel entity as it does.
void entity_group_query_entity(const entity_group_query_inputs* inputs, double length,
                               group_buffer* buffer, std::int32_t* count, std::int32_t* result);

// What a buffer entry is: kind 0 an entity of the model (value = the entity, a = its class), 1 a
// handle that names nothing live, 2 a handle of a stored object that is neither an entity nor a
// model item, 3 an entity whose making is not finished (still held), 4 a model item (a node or record of the feature
// layer; value = the handle), 5 a named group (a group inside the group, which no record holds).
constexpr std::int32_t GROUP_ENTRY_ENTITY = 0;
constexpr std::int32_t GROUP_ENTRY_DEAD = 1;
constexpr std::int32_t GROUP_ENTRY_NOT_ENTITY = 2;
constexpr std::int32_t GROUP_ENTRY_UNFINISHED = 3;
constexpr std::int32_t GROUP_ENTRY_MODEL_ITEM = 4;
constexpr std::int32_t GROUP_ENTRY_NESTED_GROUP = 5;
void group_buffer_next(std::uint32_t entry, std::int32_t* a, std::uint32_t* value,
                       std::int32_t* kind);

// What an entity handle names, as the reference records test it: 0 nothing live, 1 an entity
// without a kernel side, 2 a compound entity (a body, face or edge of the kernel, which a link
// can own), 3 a stored object that is no entity.
constexpr std::int32_t ENTITY_HANDLE_DEAD = 0;
constexpr std::int32_t ENTITY_HANDLE_PLAIN = 1;
constexpr std::int32_t ENTITY_HANDLE_KERNEL_SIDE = 2;
constexpr std::int32_t ENTITY_HANDLE_OTHER = 3;
std::int32_t entity_handle_kind(std::uint32_t handle);
