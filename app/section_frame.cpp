// The cut plane frame of a stepped cut and the placement of each member's face in it.
#include "app/section_frame.h"

#include <algorithm>
#include <cmath>

#include "access/access.h"
#include "access/accessors.h"
#include "app/cut_annotations.h"
#include "app/cut_vec.h"
#include "app/member_runs.h"
#include "curves/curves.h"
#include "runtime/heap.h"
#include "runtime/helpers.h"
#include "services/shared/section_geometry.h"
#include "services/shared/vec3.h"

namespace {

using vec3_math::Vec;

using cut_vec::put;
using cut_vec::unit_or_short;

// Yields 0 both for a missing annotation and when the attribute's flag is 0, even if a reference
// was filled in.
entity_tag annotation_reference_of(entity_tag annotation) {
    entity_tag reference = 0;
    std::int32_t flag = 0;
    if (annotation != 0) entity_ref_attr_get_flag(&annotation, &reference, &flag);
    return flag == 0 ? 0 : reference;
}

// The frame as a 4x4 matrix (column by column) carrying frame coordinates into the model.
void frame_matrix(const double* frame, double out[FACE_MATRIX_REALS]) {
    std::fill(out, out + FACE_MATRIX_REALS, 0.0);
    // Column k starts at index 4 * k: the cut direction fills 0 to 2, across 4 to 6, the normal 8
    // to 10 and the origin 12 to 14. The frame point (1, 0, 0) thus becomes origin + cut.
    for (int k = 0; k < 3; ++k) {
        out[k] = frame[CUT_FRAME_CUT + k];
        out[4 + k] = frame[CUT_FRAME_ACROSS + k];
        out[8 + k] = frame[CUT_FRAME_NORMAL + k];
        out[12 + k] = frame[CUT_FRAME_ORIGIN + k];
    }
    out[15] = 1.0;
}

// Its inverse: the axes are orthonormal, so the transposed turn and the turned-back origin.
void frame_matrix_inverse(const double* frame, double out[FACE_MATRIX_REALS]) {
    std::fill(out, out + FACE_MATRIX_REALS, 0.0);
    // The order must match the columns of frame_matrix, or the two matrices would no longer undo
    // each other.
    const std::int32_t axes[3] = {CUT_FRAME_CUT, CUT_FRAME_ACROSS, CUT_FRAME_NORMAL};
    const Vec origin = vec3_math::vec_of(frame + CUT_FRAME_ORIGIN);
    for (int row = 0; row < 3; ++row) {
        const Vec axis = vec3_math::vec_of(frame + axes[row]);
        out[row] = axis.x;
        out[row + 4] = axis.y;
        out[row + 8] = axis.z;
        // Brings the frame's origin to zero: with origin (2, 0, 0) and cut (1, 0, 0) the entry is
        // -2, so the origin's first coordinate becomes 2 - 2 = 0.
        out[row + 12] = -vec3_math::dot(axis, origin);
    }
    out[15] = 1.0;
}

}  // namespace

void cut_plane_frame(const entity_tag* annotation, const double view_axes[VIEW_AXES_REALS],
                     double first_out[3], double second_out[3],
                     double frame_out[CUT_PLANE_FRAME_REALS]) {
    double raw[3], framed[3], reference_point[3];
    section_reference_point(annotation, raw);
    point_to_entity_frame(raw, annotation, framed);
    const entity_tag reference = annotation_reference_of(*annotation);
    const entity_tag binding = annotation_view_binding_get(*annotation);
    point_convert_frames(framed, &reference, &binding, reference_point);
    const Vec p = vec3_math::vec_of(reference_point), axis = vec3_math::vec_of(view_axes);
    Vec cut;
    std::int32_t same = 0;
    // When the two points coincide their difference has no direction, so the annotation's stored
    // one is taken, as stored and not made unit here. Otherwise the cut points from the axis point
    // to the reference point: (0, 0, 0) minus (1, 0, 0) gives (-1, 0, 0).
    point_within_tolerance_of(reference_point, view_axes, &same);
    if (same != 0) {
        double* origin = param_field_reals(PARAM_FRAME_ORIGIN, *annotation);
        cut = vec3_math::vec_of(origin);
        // The reals come as a heap block that is this function's to free, so the direction is
        // copied out first.
        mem_free(origin);
    } else {
        cut = unit_or_short(p - axis);
    }
    const Vec normal = unit_or_short(vec3_math::vec_of(view_axes + 6));
    put(p, first_out);
    put(axis, second_out);
    put(p, frame_out + CUT_FRAME_ORIGIN);
    put(cut, frame_out + CUT_FRAME_CUT);
    put(unit_or_short(vec3_math::cross(normal, cut)), frame_out + CUT_FRAME_ACROSS);
    put(normal, frame_out + CUT_FRAME_NORMAL);
}

void member_face_transform(member_face_args args) {
    entity_tag line = 0;
    const std::int32_t forward = 1;
    entity_tag member = args.member;
    entity_link_follow(&member, &line, &forward);
    if (line == 0) line = member;  // a member drawn by its own line
    double ends[6] = {};
    if (line != 0) line_endpoints_get(&line, ends);
    const entity_tag reference = annotation_reference_of(args.annotation);
    double start[3], end[3];
    point_convert_frames(ends, &reference, &args.binding, start);
    point_convert_frames(ends + 3, &reference, &args.binding, end);
    // Stored lines keep no sense: the member's direction is taken outward from the turning point.
    const Vec pivot = vec3_math::vec_of(args.first);
    const Vec a = vec3_math::vec_of(start), b = vec3_math::vec_of(end);
    // The end farther from the turning point is the outer one. About the origin, a line between
    // (0, 0, 3) and (4, 3, 3) gives (4, 3, 0) whichever way it is stored; at equal distances the
    // stored order decides.
    const bool start_far = vec3_math::length(a - pivot) > vec3_math::length(b - pivot);
    Vec along = start_far ? a - b : b - a;
    if (args.second_run != 0) along = -along;
    const Vec cut = vec3_math::vec_of(args.frame + CUT_FRAME_CUT);
    const double normal[3] = {args.frame[CUT_FRAME_NORMAL], args.frame[CUT_FRAME_NORMAL + 1],
                              args.frame[CUT_FRAME_NORMAL + 2]};
    double u[3], v[3], angle = 0.0;
    put(along, u);
    put(cut, v);
    vector_angle_about_axis(u, v, normal, &angle);
    // The turn in frame coordinates: about the frame's z axis.
    const double z_axis[3] = {0.0, 0.0, 1.0};
    double rows[9];
    mat3_rotation_axis_angle(z_axis, &angle, rows);
    double turn[FACE_MATRIX_REALS] = {};
    // The rotation comes row by row while the placement runs column by column: rows[1], at row 0
    // and column 1, lands in turn[4].
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) turn[i + 4 * j] = rows[3 * i + j];
    turn[15] = 1.0;
    // The member's offset across the cut once turned: shifted away so that its line lies in
    // the plane of the cut direction and the normal.
    double to_frame[FACE_MATRIX_REALS], from_frame[FACE_MATRIX_REALS];
    frame_matrix_inverse(args.frame, to_frame);
    frame_matrix(args.frame, from_frame);
    double placed[3];
    // One point is enough to measure the offset, because the turned line runs along the cut; the
    // end nearer the turning point is used.
    const double near[3] = {start_far ? end[0] : start[0], start_far ? end[1] : start[1],
                            start_far ? end[2] : start[2]};
    double local[3];
    for (int i = 0; i < 3; ++i)
        local[i] = to_frame[i] * near[0] + to_frame[i + 4] * near[1] + to_frame[i + 8] * near[2] +
                   to_frame[i + 12];
    mat3_mul_vec(local, rows, placed);
    // Only the across coordinate is cancelled; position along the cut and depth are kept. With the
    // origin as turning point, cut (-1, 0, 0) and normal (0, 0, 1), the near end (1, 1, 3) of a
    // line to (5, 1, 3) is (-1, -1, 3) in the frame, (1, 1, 3) after the half turn and (1, 0, 3)
    // after the shift, which is (-1, 0, 3) in the model.
    turn[13] = -placed[1];
    double partial[FACE_MATRIX_REALS];
    // The rightmost matrix acts first: into the frame, then turn and shift there, then back to the
    // model. Swapping the factors would turn about the wrong point.
    mat4_product(turn, to_frame, partial);
    mat4_product(from_frame, partial, args.matrix_out);
}

void face_point_place(const double matrix[FACE_MATRIX_REALS], const double point[3],
                      double out[3]) {
    // The result is built aside, so point and out may be the same array.
    double placed[3];
    for (int i = 0; i < 3; ++i)
        placed[i] = matrix[i] * point[0] + matrix[i + 4] * point[1] + matrix[i + 8] * point[2] +
                    matrix[i + 12];
    std::copy(placed, placed + 3, out);
}
