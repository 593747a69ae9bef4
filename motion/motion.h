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
