// The handlers of the label and marker symbols: the text label of class 87 at its anchor and the
// point markers of class 97. Each starts with the point of no point, status 0 and hit 0.
#include <algorithm>
#include <cstdint>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "curves/entity_references.h"
#include "entitydb/shortcuts.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/pick.h"
#include "graphics/pick/primitive_tests.h"
#include "graphics/pick/view_boxes.h"
#include "services/system/counted_string.h"

namespace {
// Labels are written along the view's x axis.
constexpr double LABEL_ANGLE = 0.0;
// Class 97: subtype 0 draws nothing; subtype 2 first shows marker A and draws marker B only when
// A showed; every other subtype shows marker B.
constexpr std::int32_t MARKERS_NONE = 0;
constexpr std::int32_t MARKERS_BOTH = 2;
constexpr std::int32_t MARKER_A = PICK_POINT_CIRCLE;
constexpr std::int32_t MARKER_B = PICK_POINT_CROSS;
// The mode word of the final test: the point itself.
constexpr std::int32_t PROJECTED_POINT = 0;

void symbol_start(double point[3], std::int32_t* status, std::int32_t* hit) {
    *status = PICK_STATUS_DRAWN;
    *hit = 0;
    std::fill(point, point + 3, PICK_HIT_POINT_NONE);
}
}  // namespace

std::int32_t pick_class_87(const entity_tag* tag, double point[3], std::int32_t* status,
                           std::int32_t* hit) {
    symbol_start(point, status, hit);
    // The label belongs to the entity it stands for (its anchor's single reference); it is drawn
    // only while that entity's flag word is set.
    entity_tag labelled = 0;
    entity_single_ref_get(tag, &access_keys::FORWARD_LINK, &labelled);
    std::int32_t flag = 0;
    if (labelled == 0) return 0;
    (void)entity_int_attr_get_b(&labelled, &flag);
    if (flag == 0) return 0;
    counted_string name{};
    double anchor[6] = {}, height = 0.0;
    entity_anchor_point_get(tag, &name, anchor, &height);
    std::copy(anchor, anchor + 3, point);
    pick_test_variant_a(anchor, &height, &LABEL_ANGLE, &name.length, name.text, nullptr, hit,
                        nullptr);
    return 0;
}

std::int32_t pick_class_97(const entity_tag* tag, double point[3], std::int32_t* status,
                           std::int32_t* hit) {
    symbol_start(point, status, hit);
    std::int32_t entity_class = 0, subtype = 0;
    entity_type_subtype(tag, &entity_class, &subtype);
    if (subtype == MARKERS_NONE) return 0;
    double at[3] = {};
    (void)entity_reals_get_a(tag, at);
    double window[3];
    std::int32_t visible = 0;
    if (subtype == MARKERS_BOTH) {
        (void)pick_test_point(&MARKER_A, at, window, &visible);
        if (visible == 0) return 0;
    }
    (void)pick_test_point(&MARKER_B, at, window, &visible);
    if (visible == 0) return 0;
    const std::int32_t word = static_cast<std::int32_t>(*tag);
    (void)pick_test_projected(&word, &PROJECTED_POINT, at, window, point, hit);
    return 0;
}
