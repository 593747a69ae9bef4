// The handlers of the construction classes that draw an outline or nothing: the four-cornered
// outline of class 197, and classes 142 and 191, which draw nothing.
#include <cstdint>

#include "access/access.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/primitive_tests.h"
#include "services/shared/point_capture.h"

namespace {
// The outline is drawn solid.
constexpr std::int32_t CORNER_OUTLINE_STYLE = 1;
// The class-197 geometry: a point, a vector and the four corners.
constexpr std::int32_t CORNER_OUTLINE_DOUBLES = 18;
// The point and the vector take three doubles each, so the corners fill doubles 6 to 17 and end
// exactly at the count of 18.
constexpr std::int32_t CORNER_OUTLINE_CORNERS_AT = 6;

// Takes no point, so the two handlers that call it leave the caller's point as it was while still
// answering the drawn status.
std::int32_t outline_nothing(std::int32_t* status, std::int32_t* hit) {
    *status = PICK_STATUS_DRAWN;
    *hit = 0;
    return 0;
}
}  // namespace

std::int32_t pick_class_142(const entity_tag*, double[3], std::int32_t* status, std::int32_t* hit) {
    return outline_nothing(status, hit);
}

std::int32_t pick_class_191(const entity_tag*, double[3], std::int32_t* status, std::int32_t* hit) {
    return outline_nothing(status, hit);
}

std::int32_t pick_class_197(const entity_tag* tag, double point[3], std::int32_t* status,
                            std::int32_t* hit) {
    *status = PICK_STATUS_DRAWN;
    *hit = 0;
    const bool collecting = pick_report_active() != 0;
    double geometry[CORNER_OUTLINE_DOUBLES] = {};
    (void)class197_geometry_get(tag, geometry);
    const double* corners = geometry + CORNER_OUTLINE_CORNERS_AT;
    pen_set_line_style(&CORNER_OUTLINE_STYLE);
    (void)polyline_begin();
    // Walks the sides in corner order; the point and the hit gather over the whole loop, so a
    // later visible side replaces the point of an earlier one.
    for (int side = 0; side < 4; ++side) {
        const double* from = corners + 3 * side;
        // The remainder closes the outline: side 3 runs from the fourth corner (doubles 15 to 17)
        // back to the first (doubles 6 to 8).
        const double* to = corners + 3 * ((side + 1) % 4);
        const double segment[6] = {from[0], from[1], from[2], to[0], to[1], to[2]};
        double piece[6];
        std::int32_t visible = 0;
        (void)pick_test_segment(segment, piece, &visible);
        // A hidden side changes neither point nor hit, so an outline with no visible side returns
        // the point as given.
        if (visible == 0) continue;
        *hit = 1;
        for (int k = 0; k < 3; ++k) point[k] = piece[k];
        if (collecting) {
            const std::int32_t word = static_cast<std::int32_t>(*tag);
            pick_report_piece(&word, piece, piece + 3);
        }
    }
    (void)polyline_end();
    return 0;
}
