// The links of a model object as the shared model services answer them by the object's handle:
// the links of the first kind (link_count_c, link_item_c) and of the second (link_count_d,
// link_item_d). Rows count from 1; an item is the handle of the linked entity, 0 for a row the
// object does not have.
#pragma once

#include <cstdint>

void link_count_c(const std::uint32_t* handle, std::int32_t* count_out);
void link_item_c(const std::uint32_t* handle, const std::int32_t* row, std::uint32_t* item_out);
void link_count_d(const std::uint32_t* handle, std::int32_t* count_out);
void link_item_d(const std::uint32_t* handle, const std::int32_t* row, std::uint32_t* item_out);
