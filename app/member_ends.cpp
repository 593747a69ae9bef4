// The ends of a cut annotation's section line, fitted to their end strokes.
#include "app/member_ends.h"

#include <algorithm>

#include "access/access.h"
#include "app/cut_annotations.h"
#include "app/cut_vec.h"
#include "app/member_runs.h"
#include "curves/curves.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"
#include "services/shared/vec3.h"

namespace {

constexpr std::int32_t LINES_MEET = 4;

// Where the lines of two strokes meet; false when they do not.
bool strokes_meet(const double a[6], const double b[6], double point[3]) {
    std::int32_t code = 0;
    geometry_op_six(a, a + 3, b, b + 3, &code, point);
    return code == LINES_MEET;
}

void stroke_of(entity_tag partner, double out[6]) {
    std::fill(out, out + 6, 0.0);
    (void)line_endpoints_get(&partner, out);
}

}  // namespace

void segment_end_trim(const std::int32_t* count, const std::int32_t* run, const std::int32_t* end,
                      const double* arrow_block, const double x_axis[3], const std::int32_t* mode,
                      double point_out[3]) {
    const member_run& members = edit_state().runs[*run - 1];
    const std::int32_t last = *count - 1;
    if (last < 1)
        report_error_code(__FILE__, __LINE__, CUT_MEMBER_REFUSED,
                          "run %d has no segment beside its end stroke", *run);
    const bool first_end = *end == 1;
    const entity_tag stroke = members.partners[first_end ? 0 : last];
    const entity_tag other_stroke = members.partners[first_end ? last : 0];
    entity_tag segment = members.partners[first_end ? 1 : last - 1];
    double stroke_line[6], segment_line[6], x[3];
    stroke_of(stroke, stroke_line);
    stroke_of(segment, segment_line);
    if (!strokes_meet(stroke_line, segment_line, x))
        report_error_code(__FILE__, __LINE__, CUT_MEMBER_REFUSED,
                          "the end stroke of run %d does not meet its segment", *run);
    const vec3_math::Vec along =
        vec3_math::vec_of(segment_line + 3) - vec3_math::vec_of(segment_line);
    const double forward = vec3_math::dot(along, vec3_math::vec_of(x_axis));
    const bool start_moves = first_end ? forward > 0.0 : forward < 0.0;
    double* moved = start_moves ? segment_line : segment_line + 3;
    const double* stays = start_moves ? segment_line + 3 : segment_line;
    std::int32_t on = 0;
    point_within_tolerance_of(stays, x, &on);
    if (on != 0) {
        double other_line[6];
        stroke_of(other_stroke, other_line);
        if (!strokes_meet(other_line, segment_line, x))
            report_error_code(__FILE__, __LINE__, CUT_MEMBER_REFUSED,
                              "neither end stroke of run %d meets its segment", *run);
    }
    std::copy(x, x + 3, moved);
    if (*mode == MEMBER_MODE_STROKES_INSIDE) {
        const double shift =
            first_end ? -arrow_block[ARROW_TRIM_SHIFT] : arrow_block[ARROW_TRIM_SHIFT];
        for (int k = 0; k < 3; ++k) moved[k] += shift * x_axis[k];
    }
    (void)line_points_set(&segment, segment_line);
    std::copy(x, x + 3, point_out);
}
