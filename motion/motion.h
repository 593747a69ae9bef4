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

// ---- The hit test of the pick dispatch and the readers of motion entities -----------------------
// The pick of a motion run entity (class 51): the frame entity (subtype 1) at its origin, any
// other by running the program of the current motion item again (status 1 and its first move's
// start when it draws something). The point, status and hit written on every path. Answers 0.
std::int32_t motion_entity_hit_test(const std::uint32_t* tag, double point_out[3],
                                    std::int32_t* status_out, std::int32_t* hit_out);
// The program run of the hit test: on the open device (which does the picking, the outputs left
// as they are) or in memory on the batch path. Answers 0.
std::int32_t motion_pick_run(const std::uint32_t* tag, double point_out[3],
                             std::int32_t* status_out, std::int32_t* hit_out);
// The motion entity a referring one (class 100, subtype 1) stands for: status 0 when its
// reference attribute has exactly one row, else 1.
std::int32_t motion_entity_reference_get(const std::uint32_t* tag, std::uint32_t* referenced,
                                         std::int32_t* status);
// For a referring motion entity the program rows of the one it stands for (-1 when the reference
// cannot be read); 0 for a motion entity of another subtype; -1 for an entity of another class.
std::int32_t motion_entity_reference_count(const std::uint32_t* tag);
// The readers below resolve a referring motion entity to the one it stands for (except
// motion_entity_int_rows_get) and give status 0 when they read, 1 (nothing read) otherwise.
// The flag of the entity (its flag attribute holds exactly one row).
std::int32_t motion_entity_int_get(const std::uint32_t* tag, std::int32_t* value,
                                   std::int32_t* status);
// The three integers of the header attribute: first row 1, count 1 and exactly one row.
std::int32_t motion_entity_int_rows_get(const std::uint32_t* tag, const std::int32_t* first_row,
                                        const std::int32_t* count, std::int32_t* buffer,
                                        std::int32_t* status);
// The header of the current motion item into the interpreter's header words.
void motion_current_header_load();
// Two integers appended to the entity's once-written attribute; status 1 when it has values.
std::int32_t motion_entity_ints_add_once(const std::uint32_t* tag, const std::int32_t* values,
                                         std::int32_t* status);
// The integer row (four integers) from first row 1 of an attribute of exactly one row.
std::int32_t motion_entity_int_row_get(const std::uint32_t* tag, const std::int32_t* first_row,
                                       std::int32_t* buffer, std::int32_t* status);
// The double row (three doubles) at a row between 1 and the attribute's row count.
std::int32_t motion_entity_double_row_get(const std::uint32_t* tag, const std::int32_t* row,
                                          double* buffer, std::int32_t* status);
