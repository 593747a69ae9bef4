// The work of the curve services while a curve feature is made: the items it is made from (its
// profile curves) and its direction reference (a path or an axis), and the records that tie the
// result entity to them: the items become the result's profile links (set A of model_links.h),
// the reference its direction links (set B), and the result keeps a list of values and a mark.
#pragma once

#include <cstdint>

// The attribute numbers of an entity's values and of its result mark (int rows).
constexpr std::int32_t CURVE_WORK_VALUES_ATTRIBUTE = 784;
constexpr std::int32_t CURVE_WORK_MARK_ATTRIBUTE = 785;

// The work of the next curve feature: its items and its reference items (entity tags, in order).
void curve_work_set(std::int32_t count, const std::int32_t* items, std::int32_t reference_count,
                    const std::int32_t* references);
// The work is forgotten.
void curve_work_clear();
// The number of work items, and the index-th (from 1; 0 past the end).
void work_item_count(std::int32_t* count);
void work_item_get(const std::int32_t* index, std::int32_t* item);
// The number of reference items, and the index-th (from 1; 0 past the end).
void work_reference_count(std::int32_t* count);
void work_reference_get(const std::int32_t* index, std::int32_t* item);
// The result entity (a handle) takes the work's reference items as its direction links.
void entity_work_register(std::uint32_t entity);
// The item becomes one of the result entity's profile links.
void entity_work_link(std::int32_t item, std::uint32_t entity);
// The entity's values: their number, the first count of them, and one more appended.
void param_count_get(std::uint32_t entity, std::int32_t* count);
void param_values_get(std::uint32_t entity, std::int32_t count, std::int32_t* values);
void param_value_append(std::uint32_t entity, std::int32_t value);
// Marks the entity as the result of a curve feature: the mark and the flag are kept as its mark
// rows (the last mark replaces an earlier one); curve_result_mark_get reads them (0 and 0 when
// the entity has none).
void curve_result_mark(std::uint32_t entity, std::int32_t mark, std::int32_t flag);
void curve_result_mark_get(std::uint32_t entity, std::int32_t* mark, std::int32_t* flag);
