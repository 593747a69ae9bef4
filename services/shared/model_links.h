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

// Until the feature modules keep these links by handle, the least forms answer from a table that
// a test may install (null, as at start: no handle has a link of any kind). The four sets of
// links are told by number from 0 (A, B, C, D); rows count from 1.
constexpr std::int32_t MODEL_LINKS_SET_A = 0;
constexpr std::int32_t MODEL_LINKS_SET_B = 1;
constexpr std::int32_t MODEL_LINKS_SET_C = 2;
constexpr std::int32_t MODEL_LINKS_SET_D = 3;
struct model_links_pending_answers {
    std::int32_t (*count)(std::int32_t set, std::uint32_t handle);
    std::uint32_t (*item)(std::int32_t set, std::uint32_t handle, std::int32_t row);
};
void model_links_pending_answers_set(const model_links_pending_answers* answers);
