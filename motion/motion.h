// The motion statement interpreter and its node lists as the accessor layers call them: the
// entity of a row of a class-109 list.
//
// Until the interpreter is built, its list reader answers from a least form (pending_motion.cpp);
// the start values are read from the node lists (motion/lists/entity_lists.cpp).
#pragma once

#include <cstdint>

// The entity of a row (from 1) of the class-109 list entity, of the class asked; the work record
// keeps the list's state between calls.
void class109_list_item_get(const std::uint32_t* tag, const std::int32_t* row,
                            const std::int32_t* class_code, std::uint32_t* entity_out,
                            std::int32_t* work_record);

// The start of a motion list as its node lists hold it: up to three vectors (the start point and
// two directions) and how many of them the list gives (0 for a list entity without node list).
void motion_list_start_values(const std::uint32_t* list, double values[3][3],
                              std::int32_t* count_out);

// Merges the element pair added into the pair of a change already noted for the motion statement
// entity; status 1 when the two became one (pair holds the merged pair), else 0.
void class111_pair_merge(const std::uint32_t* entity, std::int32_t pair[2],
                         const std::int32_t added[2], std::int32_t* status);

// ---- What the entity database's change handler asks of the interpreter -------------------------
// A motion statement entity (class 111) re-evaluated for an element pair, and its statement list
// refreshed after that.
void class111_reevaluate(const std::uint32_t* entity, const std::int32_t pair[2]);
void class111_list_refresh(const std::uint32_t* entity);
// A class-118 entity's update (subtype 5) and reset (subtype 7).
void class118_update(const std::uint32_t* entity);
void class118_reset(const std::uint32_t* entity);
// How many elements a motion entity of the class and subtype has, and the entity element u (from
// 1) refers to (0: none).
std::int32_t motion_element_count(std::uint32_t entity, std::int32_t class_code,
                                  std::int32_t subtype);
std::uint32_t motion_element_reference(std::uint32_t entity, std::int32_t element);
// The entity a motion row of a referring entity stands for (0: none).
std::uint32_t motion_row_target(std::uint32_t referrer, std::uint32_t entity);
