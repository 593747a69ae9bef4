// The four words every member of a cut annotation carries, kept on the member entity as one row,
// the members made with them, and the label points of a run turned into the annotation's frame
// (member_runs.h).
#include <algorithm>

#include "app/cut_body.h"
#include "app/cut_keys.h"
#include "app/member_runs.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "occurrence/coord_frames.h"

void member_record_get(entity_tag member, std::int32_t out[MEMBER_RECORD_WORDS]) {
    std::fill(out, out + MEMBER_RECORD_WORDS, 0);
    const attribute_key key = CUT_MEMBER_RECORD_KEY;
    if (member == 0 || attr_value_count(&member, &key) < 1) return;
    const std::int32_t row = 1, position = 1, count = MEMBER_RECORD_WORDS;
    attr_get_ints(&member, &key, &row, &position, &count, out);
}

void member_record_put(entity_tag member, const std::int32_t words[MEMBER_RECORD_WORDS]) {
    const attribute_key key = CUT_MEMBER_RECORD_KEY;
    const std::int32_t row = 1, position = 1, count = MEMBER_RECORD_WORDS, one = 1;
    if (attr_value_count(&member, &key) >= 1) {
        attr_put_ints(&member, &key, &row, &position, &count, words);
        return;
    }
    std::int32_t first = 0;
    attr_append_ints(&member, &key, &one, words, &first);
}

entity_tag member_create(const std::int32_t record[MEMBER_RECORD_WORDS], entity_tag tag) {
    // An annotation being made has no container yet: its members go where its view is.
    const entity_tag container = tag != 0 ? tag : edit_state().view_entity;
    const entity_tag member =
        entity_create_in_container(container, CLASS_MEMBER_CURVE.value, 0, /*leave_open=*/0);
    member_record_put(member, record);
    return member;
}

void points_rotate_into_frame(std::int32_t count, const double* points, double* out) {
    const edit_state_record& state = edit_state();
    const auto binding = static_cast<entity_tag>(state.view_binding);
    double origin[3];
    point_to_view(state.anchor, origin, binding);
    const double x_axis[3] = {1.0, 0.0, 0.0};
    for (std::int32_t k = 0; k < count; ++k) {
        double seen[3], from_origin[3], turn[9];
        point_to_view(points + 3 * k, seen, binding);
        for (int c = 0; c < 3; ++c) from_origin[c] = seen[c] - origin[c];
        // Turned onto the x axis about the normal: the first component is its distance from
        // the origin in the plane.
        double angle = 0.0;
        (void)vector_angle_about_axis(from_origin, x_axis, state.normal, &angle);
        rotation_about_axis(&angle, state.normal, turn);
        for (int r = 0; r < 3; ++r)
            out[3 * k + r] = turn[3 * r] * from_origin[0] + turn[3 * r + 1] * from_origin[1] +
                             turn[3 * r + 2] * from_origin[2];
    }
}
