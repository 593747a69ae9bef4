// The geometry of an annotation block (class-26 entity) as the view scale changes it: the block's
// two annotation flags and its binding to a view, the points of its text items, its size values,
// and the factor a block is scaled to for a view. The feature services keep the factor a block's
// stored geometry carries (services/features/annotation_scales.h); the object services apply and
// take out the view scale through these routines (objdb/view_scales.h).
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The two annotation flags: the first is 1 for a block that keeps its stored size in every view
// (neither of its scaling flags is set), the second 1 for a block bound to one view (it has a fixed
// reference and its first property reads 1). Any other class is an internal error.
constexpr std::int32_t ANNOTATION_FLAG_COUNT = 2;
void annotation_flags_get(const entity_tag* block, std::int32_t flags[ANNOTATION_FLAG_COUNT]);
// The view slot a bound block belongs to: the slot bound to the block's fixed reference; 0 for a
// block that is not bound or whose view is not shown in any slot.
std::int32_t annotation_bound_slot(entity_tag block);
// 1 when the block is bound to the binding word of the view slot, else 0.
std::int32_t annotation_view_bound(const entity_tag* block, const std::int32_t* view);

// The point (x, y in the block's frame) of item `item` of the block's text items (kind 3, the
// position of the text). Answers 1, or 0 with the point untouched for an item the block does not
// have or another kind. The writer refuses an occurrence.
constexpr std::int32_t ANNOTATION_POINT_DOUBLES = 2;
std::int32_t annotation_item_point_get(const entity_tag* block, const std::int32_t* kind,
                                       const std::int32_t* item, double point[2]);
std::int32_t annotation_item_point_set(const entity_tag* block, const std::int32_t* kind,
                                       const std::int32_t* item, const double point[2]);
// The block's size values: the first seven doubles of its packed block (its lengths). The reader
// gives all 0 and answers 0 for a block without a packed block; the writer writes nothing then.
constexpr std::int32_t ANNOTATION_SIZE_VALUES = 7;
std::int32_t annotation_sizes_get(const entity_tag* block, double sizes[ANNOTATION_SIZE_VALUES]);
std::int32_t annotation_sizes_set(const entity_tag* block,
                                  const double sizes[ANNOTATION_SIZE_VALUES]);

// Every text point and size value of the block multiplied by the factor (no other change); a block
// without text items is left as it is, as the view scale leaves it.
void annotation_geometry_scale(entity_tag block, double factor);
// The block brought to the factor for a view: a block that carries a scale already is first taken
// back to its stored size, so that a second call does not compound; then its geometry is
// multiplied by the factor and the factor kept as its scale. A factor that is not a positive
// finite number leaves the block as it is.
void annotation_scale_factor_set(const entity_tag* block, const double* factor);
