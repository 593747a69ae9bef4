// The geometry of annotation blocks as the view scale changes it (annotation_geometry.h): the
// block's text points are the positions of its text rows (metrics 2 and 3), its size values the
// lengths at the front of its packed block, both as stored in the block's own frame.
#include "services/shared/annotation_geometry.h"

#include <cmath>

#include "access/access.h"
#include "access/accessors.h"
#include "access/annotation_writers.h"
#include "access/compound.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "objdb/objdb.h"
#include "services/features/annotation_scales.h"

namespace {

// The item list of the block's texts, and where a text row keeps its position.
constexpr std::int32_t TEXT_ITEM_LIST = 3;
constexpr std::int32_t TEXT_POSITION_X = 2;
constexpr std::int32_t TEXT_POSITION_Y = 3;

// The block's fixed reference (row 1 of its fixed attribute); 0 without one.
entity_tag fixed_reference(entity_tag block) {
    // The count is checked before any row is read, so a result of 0 means the block has no
    // reference, and callers test for it before they compare or look anything up.
    if (entity_fixed_attr_count(block) <= 0) return 0;
    std::uint32_t reference = 0;
    entity_fixed_attr_rows(block, &reference);
    return reference;
}

// A reference alone does not bind the block: the property must read 1 as well.
bool bound_to_a_view(entity_tag block) {
    return fixed_reference(block) != 0 && entity_property_get_a(&block) == 1;
}

// The number of text rows of the block.
std::int32_t text_rows(entity_tag block) {
    std::int32_t count = 0;
    annotation_item_count(&block, &TEXT_ITEM_LIST, &count);
    return count;
}

}  // namespace

void annotation_flags_get(const entity_tag* block, std::int32_t flags[ANNOTATION_FLAG_COUNT]) {
    // The flags are read from the resolved target, not from the tag passed in.
    const entity_tag target = proxy_target_resolved(block);
    const bool scaled =
        annotation_block_flag_a(target) != 0 || annotation_block_flag_b(target) != 0;
    flags[0] = scaled ? 0 : 1;
    flags[1] = bound_to_a_view(target) ? 1 : 0;
}

std::int32_t annotation_bound_slot(entity_tag block) {
    const entity_tag target = proxy_target_resolved(&block);
    if (!bound_to_a_view(target)) return 0;
    // The slot lookup takes a signed key, so the tag is cast; `slot` starts at 0, the answer for
    // no slot.
    const auto key = static_cast<std::int32_t>(fixed_reference(target));
    std::int32_t slot = 0;
    view_slot_of_binding(&key, &slot);
    return slot;
}

std::int32_t annotation_view_bound(const entity_tag* block, const std::int32_t* view) {
    // Slot 0 stands for no view, so it is answered before any binding word is fetched.
    if (*view == 0) return 0;
    const entity_tag target = proxy_target_resolved(block);
    const entity_tag reference = fixed_reference(target);
    // Without the test for 0, a block that has no reference would match a slot whose binding word
    // is 0.
    return reference != 0 && reference == static_cast<entity_tag>(view_binding_word_get(*view)) ? 1
                                                                                                : 0;
}

std::int32_t annotation_item_point_get(const entity_tag* block, const std::int32_t* kind,
                                       const std::int32_t* item, double point[2]) {
    const entity_tag target = proxy_target_resolved(block);
    // Items count from 1: with three text rows, 1 to 3 pass, while 0 and 4 are refused before
    // `point` is written.
    if (*kind != TEXT_ITEM_LIST || *item < 1 || *item > text_rows(target)) return 0;
    double metrics[TEXT_METRICS_COUNT];
    text_metrics_record_get(&target, item, metrics);
    point[0] = metrics[TEXT_POSITION_X];
    point[1] = metrics[TEXT_POSITION_Y];
    return 1;
}

std::int32_t annotation_item_point_set(const entity_tag* block, const std::int32_t* kind,
                                       const std::int32_t* item, const double point[2]) {
    // Unlike the getter, this works on the tag as passed, without resolving a proxy.
    if (*kind != TEXT_ITEM_LIST || *item < 1 || *item > text_rows(*block)) return 0;
    double metrics[TEXT_METRICS_COUNT];
    // The whole record is read first because it is written back whole; only the two position
    // entries differ from what was read.
    text_metrics_record_get(block, item, metrics);
    metrics[TEXT_POSITION_X] = point[0];
    metrics[TEXT_POSITION_Y] = point[1];
    return annotation_text_metrics_put(block, item, metrics);
}

std::int32_t annotation_sizes_get(const entity_tag* block, double sizes[ANNOTATION_SIZE_VALUES]) {
    const entity_tag target = proxy_target_resolved(block);
    std::int32_t ints[PACKED_BLOCK_INTS];
    double reals[PACKED_BLOCK_REALS];
    entity_packed_block_get_placed(&target, ints, reals);
    for (std::int32_t k = 0; k < ANNOTATION_SIZE_VALUES; ++k) sizes[k] = reals[k];
    std::int32_t present = 0;
    // Presence is judged from every real of the packed block, not just the sizes copied out: seven
    // zero sizes with a later nonzero real still answer 1.
    for (std::int32_t k = 0; k < PACKED_BLOCK_REALS; ++k) present |= reals[k] != 0.0 ? 1 : 0;
    return present;
}

std::int32_t annotation_sizes_set(const entity_tag* block,
                                  const double sizes[ANNOTATION_SIZE_VALUES]) {
    std::int32_t ints[PACKED_BLOCK_INTS];
    double reals[PACKED_BLOCK_REALS];
    // Reading the block first keeps the reals after the size values as they were when the array is
    // put back; the integers are read along with them but not written.
    entity_packed_block_get_placed(block, ints, reals);
    for (std::int32_t k = 0; k < ANNOTATION_SIZE_VALUES; ++k) reals[k] = sizes[k];
    return entity_packed_reals_put(block, reals);
}

// The setters called here do not resolve a proxy, so the caller passes a tag that is already
// resolved, as `annotation_scale_factor_set` does.
void annotation_geometry_scale(entity_tag block, double factor) {
    const std::int32_t rows = text_rows(block);
    if (rows == 0) return;  // a block without texts is drawn at its stored size
    for (std::int32_t item = 1; item <= rows; ++item) {
        double point[ANNOTATION_POINT_DOUBLES];
        if (annotation_item_point_get(&block, &TEXT_ITEM_LIST, &item, point) == 0) continue;
        point[0] *= factor;
        point[1] *= factor;
        (void)annotation_item_point_set(&block, &TEXT_ITEM_LIST, &item, point);
    }
    double sizes[ANNOTATION_SIZE_VALUES];
    // Text points moved by the loop above stay moved when there are no sizes to scale.
    if (annotation_sizes_get(&block, sizes) == 0) return;
    for (double& size : sizes) size *= factor;
    (void)annotation_sizes_set(&block, sizes);
}

void annotation_scale_factor_set(const entity_tag* block, const double* factor) {
    // NaN compares false with 0.0, so the finite test is what stops it, along with infinity.
    if (!std::isfinite(*factor) || *factor <= 0.0) return;
    const entity_tag target = proxy_target_resolved(block);
    const double carried = annotation_block_scale_get(target);
    // The stored geometry already includes the carried scale, so only the ratio is applied. With 2
    // carried and 3 asked for, the step is 1.5: a length of 5 stored as 10 becomes 15. Asking for
    // 3 again gives a step of 1. With nothing carried, the factor itself is the step.
    const double step = carried > 0.0 ? *factor / carried : *factor;
    annotation_geometry_scale(target, step);
    // What is kept is the full factor, not the step, because the next call divides by it; it is
    // written only after the old value has served to work out the step.
    annotation_block_scale_set(target, *factor);
}
