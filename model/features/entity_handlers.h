// The creation handlers of the nodes whose definitions carry entity lists, entity group records,
// value cells or a kernel body a service makes (offset frames, entity groups, kernel results,
// entity lists, extreme angles, normal offsets, edge pairs, centre values and the four service
// definitions), with the lookup that names a definition class's handler, and three routines the
// node lists and the link rebuilds reach: the counted values of an entity group node and the
// re-binding of link records after a kernel operation.
#pragma once

#include <cstdint>

#include "model/features/feature_handlers.h"
#include "model/nodes/fixed_texts.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"
#include "services/shared/entity_groups.h"

// ---- Codes
// The group query's results -6 to -1 (ENTITY_GROUP_QUERY_CODES[result + 6]).
inline constexpr message_code ENTITY_GROUP_QUERY_CODES[6] = {670406, 670407, 670408,
                                                             670409, 670410, 670411};

// ---- Entity groups. The source (the group definition): words 1-2 the length (a double), word 9
// a value block of group items, word 10 a value block of group entries (named groups), word 12
// the mode (1: no point); the point is the three doubles of its ENTITY_GROUP_POINT_ATTRIBUTE.
// The node's definition word 11 is the object list of the group records.
constexpr std::int32_t ENTITY_GROUP_LENGTH = 1;
constexpr std::int32_t ENTITY_GROUP_ITEMS = 9;
constexpr std::int32_t ENTITY_GROUP_ENTRIES = 10;
constexpr std::int32_t ENTITY_GROUP_RECORDS = 11;
constexpr std::int32_t ENTITY_GROUP_MODE = 12;
inline constexpr char ENTITY_GROUP_POINT_ATTRIBUTE[] = "group_point_attribute";
// The group lengths of a model are kept in the units of the first unit system (inches); in the
// second (millimetres) they are scaled by this factor.
constexpr double group_length_factor = 25.4;
// An entity group record (a model item): word 6 a value block of its members, word 7 the group
// item, word 8 the group entry.
constexpr std::int32_t GROUP_RECORD_MEMBERS = 6;
constexpr std::int32_t GROUP_RECORD_ITEM = 7;
constexpr std::int32_t GROUP_RECORD_ENTRY = 8;
class_id entity_group_record_class();
// The type name of entity group nodes: their counted values are their records' members.
inline constexpr fixed_text type_name_counted{"ENTITYGROUP", 11};

void entity_group_query(const entity_group_query_inputs* query, double length, std::uint32_t item,
                        group_buffer* buffer, std::int32_t* found, std::int32_t* status);
// What a group item names: a link's target kernel entity, or a node's (or any other item's)
// entity handle.
void group_item_resolve(std::uint32_t item, std::int32_t* target, std::uint32_t* value,
                        std::int32_t* status);
// A new record of the entry and item with the count members of the buffer, appended to the
// definition's record list; the node recorded on each member. A buffer entry of kinds 1 to 3
// (ENTITY_GROUP_ENTRY_DEAD ...) or of any kind above 4 (ENTITY_GROUP_ENTRY_REFUSED) stops it and
// deletes the record, which no list holds yet (*record null).
void entity_group_record_create(persistent_object* node, persistent_object* definition,
                                std::uint32_t entry, std::uint32_t item, std::int32_t count,
                                const group_buffer* buffer, persistent_object** record,
                                std::int32_t* status);
void entity_group_make(persistent_object* node, persistent_object* source, std::uint32_t entry,
                       std::uint32_t item, std::int32_t mode, const double point[3], double length,
                       std::int32_t unused, std::int32_t* found, group_buffer* buffer,
                       std::int32_t* status);
void entity_group_lists_store(persistent_object* node, persistent_object* source);

// ---- Entity lists: source word 0 a value block of entities, word 1 the value block of what they
// stand for (entity_list_collect).
constexpr std::int32_t ENTITY_LIST_SOURCE_ENTITIES = 0;
constexpr std::int32_t ENTITY_LIST_SOURCE_NODES = 1;
inline constexpr char ENTITY_LIST_MARK_ATTRIBUTE[] = "entity_list_mark_attribute";
// The session's list whose first payload is the current body, and its list of pending edges.
constexpr std::int32_t SESSION_PENDING_EDGES = 9;
constexpr std::int32_t SESSION_BODY_LIST = 14;
void entity_list_collect(persistent_object* source);
// The fifth word of the first child record of the entity's node, or the node's child record
// value when it keeps none (0 without a node).
std::uint32_t node_child_first_get(std::uint32_t entity);

// ---- Normal offsets and edge pairs: definition words.
constexpr std::int32_t NORMAL_OFFSET_UNIT = 1;  // a double over words 1 and 2
constexpr std::int32_t NORMAL_OFFSET_CELL_A = 3;
constexpr std::int32_t NORMAL_OFFSET_CELL_B = 4;
constexpr std::int32_t EXTREME_ANGLE_CELL = 7;
constexpr std::int32_t EDGE_PAIR_OWNERS = 3;
// The kernel tag list each edge pair creation starts anew (0 before the first).
extern std::int32_t edge_pair_tag_list;

// ---- The handlers (side code, source, node cell, pending flag, status).
void offset_frame_handler(std::int32_t side, persistent_object* source, persistent_object** node,
                          std::int32_t* pending, std::int32_t* status);
void entity_group_handler(std::int32_t side, persistent_object* source, persistent_object** node,
                          std::int32_t* pending, std::int32_t* status);
void kernel_result_handler(std::int32_t side, persistent_object* source, persistent_object** node,
                           std::int32_t* pending, std::int32_t* status);
void entity_list_handler(std::int32_t side, persistent_object* source, persistent_object** node,
                         std::int32_t* pending, std::int32_t* status);
void extreme_angle_handler_a(std::int32_t side, persistent_object* source, persistent_object** node,
                             std::int32_t* pending, std::int32_t* status);
void extreme_angle_handler_b(std::int32_t side, persistent_object* source, persistent_object** node,
                             std::int32_t* pending, std::int32_t* status);
void normal_offset_handler_a(std::int32_t side, persistent_object* source, persistent_object** node,
                             std::int32_t* pending, std::int32_t* status);
void normal_offset_handler_b(std::int32_t side, persistent_object* source, persistent_object** node,
                             std::int32_t* pending, std::int32_t* status);
void normal_offset_handler_c(std::int32_t side, persistent_object* source, persistent_object** node,
                             std::int32_t* pending, std::int32_t* status);
void edge_pair_handler(std::int32_t side, persistent_object* source, persistent_object** node,
                       std::int32_t* pending, std::int32_t* status);
void centre_value_handler(std::int32_t side, persistent_object* source, persistent_object** node,
                          std::int32_t* pending, std::int32_t* status);
void service_handler_a(std::int32_t side, persistent_object* source, persistent_object** node,
                       std::int32_t* pending, std::int32_t* status);
void service_handler_b(std::int32_t side, persistent_object* source, persistent_object** node,
                       std::int32_t* pending, std::int32_t* status);
void service_handler_c(std::int32_t side, persistent_object* source, persistent_object** node,
                       std::int32_t* pending, std::int32_t* status);
void service_handler_d(std::int32_t side, persistent_object* source, persistent_object** node,
                       std::int32_t* pending, std::int32_t* status);
// A service b node whose body has exactly three faces: the link records of the second and the
// third get the slots 3 and 2.
void service_b_links_renumber(persistent_object* node);

// The creation handler of a definition class that its class module names by the names above
// (offset_frame_def, module_class_18, module_class_09, module_class_16, normal_offset_def_a,
// edge_pair_def, centre_value_def, service_def_a to _d, and the body definitions); null for
// any other class.
node_create_fn creation_member_by_class(const persistent_object* definition);

// ---- Reached from the node lists and the link rebuilds
// count = the members of the node's entity group records, 0 for a node of another type name.
void node_counted_values_total(const persistent_object* node, std::int32_t* count);
// The same count and a new array (mem_free; null when empty) of the members in list order.
void node_is_kind_12char_b(const persistent_object* node, std::int32_t* count,
                           std::uint32_t** array);
// For each position of the two tag lists where B names an entity: when A's entity there has an
// owner link, B's link record is replaced by one naming the owner's end node and slot, keeping
// the third word of the record it replaces.
void entity_links_rebind(persistent_object* target, std::int32_t list_a, std::int32_t list_b,
                         std::int32_t* status);
