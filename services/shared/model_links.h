// The links of a model object as the shared model services answer them by the object's handle:
// the links of the first kind (link_count_c, link_item_c) and of the second (link_count_d,
// link_item_d). Rows count from 1; an item is the handle of the linked entity, 0 for a row the
// object does not have. A curve feature's handle has two more kinds: its profile curves (kind A:
// link_test_a, link_get_a) and its direction or axis reference (kind B: link_test_b, link_get_b);
// the test answers how many items are linked (0 for none), the get the index-th (from 1) as an
// entity tag, 0 for an index the handle does not have.
#pragma once

#include <cstdint>

void link_count_c(const std::uint32_t* handle, std::int32_t* count_out);
void link_item_c(const std::uint32_t* handle, const std::int32_t* row, std::uint32_t* item_out);
void link_count_d(const std::uint32_t* handle, std::int32_t* count_out);
void link_item_d(const std::uint32_t* handle, const std::int32_t* row, std::uint32_t* item_out);
void link_test_a(const std::uint32_t* handle, std::int32_t* count_out);
void link_get_a(const std::uint32_t* handle, const std::int32_t* index, std::uint32_t* item_out);
void link_test_b(const std::uint32_t* handle, std::int32_t* count_out);
void link_get_b(const std::uint32_t* handle, const std::int32_t* index, std::uint32_t* item_out);

// The four sets of links, told by number from 0 (A, B, C, D).
constexpr std::int32_t MODEL_LINKS_SET_A = 0;
constexpr std::int32_t MODEL_LINKS_SET_B = 1;
constexpr std::int32_t MODEL_LINKS_SET_C = 2;
constexpr std::int32_t MODEL_LINKS_SET_D = 3;
constexpr std::int32_t MODEL_LINKS_SETS = 4;
// The links are kept on the handle's entity, one int attribute per set whose rows are the
// linked items in order: the attribute numbers of sets A to D.
constexpr std::int32_t MODEL_LINKS_ATTRIBUTE_A = 773;
constexpr std::int32_t MODEL_LINKS_ATTRIBUTE_B = 774;
constexpr std::int32_t MODEL_LINKS_ATTRIBUTE_C = 782;
constexpr std::int32_t MODEL_LINKS_ATTRIBUTE_D = 783;

// Links the item (an entity tag) to the handle's entity in the set, after the items it has (an
// item linked twice is answered twice). Answers 1 when linked, 0 when the handle names no live
// entity, the item is 0 or the set is none of the four.
std::int32_t model_link_add(std::int32_t set, std::uint32_t handle, std::uint32_t item);
// Removes every link of the set from the handle's entity.
void model_links_clear(std::int32_t set, std::uint32_t handle);
