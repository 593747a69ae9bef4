// Points between views and drawing systems (view_points.h).
#include "graphics/display/view_points.h"

#include <algorithm>

#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/coord_frames.h"

// The model is the common ground: slot a's view is undone first, then slot b's is applied. With
// both slots 0 the point is copied unchanged. The input is no longer read once out is written, so
// both may be the same array.
void point_between_view_slots(const double point[3], const std::int32_t* slot_a,
                              const std::int32_t* slot_b, double out[3]) {
    double model[3] = {point[0], point[1], point[2]};
    if (*slot_a != 0) view_slot_point_to_model(slot_a, point, model);
    if (*slot_b != 0)
        view_slot_transform_point(slot_b, model, out);
    else
        std::copy(model, model + 3, out);
}

void window_point_between_slots(const double point[3], const std::int32_t* slot_a,
                                const std::int32_t* slot_b, double out[3]) {
    point_between_view_slots(point, slot_a, slot_b, out);
}

void point_convert_frames(const double point[3], const entity_tag* view_entity,
                          const entity_tag* binding, const entity_tag* view_object,
                          double out[3]) {
    const entity_tag system = *view_object != 0 ? *view_object : *view_entity;
    double unscaled[3] = {point[0], point[1], point[2]};
    // Leaves before the unit step, so without a system or binding the point is not rescaled
    // either.
    if (system == 0 || *binding == 0) {
        std::copy(unscaled, unscaled + 3, out);
        return;
    }
    double unit = 1.0;
    length_unit_factor(&system, &unit);
    // Undoes the system's unit before the frame change: with a factor of 25.4, 50.8 becomes 2. A
    // factor of 0 is skipped to avoid dividing by it.
    if (unit != 0.0)
        for (double& value : unscaled) value /= unit;
    convert_point_from_system(unscaled, system, *binding, out);
}

// The result is never 0, so callers can divide by it.
void view_scale_value_get(double* out) {
    std::int32_t slot = 0;
    view_get_current(&slot);
    double scale = 1.0;
    if (slot != 0) view_get_scale(&slot, &scale);
    *out = scale != 0.0 ? scale : 1.0;
}
