// The tool seen from the current view: where the solid of revolution of the tool's profile shows
// its outline. Each straight element of the profile (an arc piece cut into chords) is classed
// against the section of the view; where the view's line of sight touches the element's cone the
// two touching generators are buffered as segments, and the circles of the tool at the element's
// ends are drawn as the arcs that stay visible between the cuts.
#include <algorithm>
#include <cmath>

#include "access/accessors.h"
#include "app/app.h"
#include "curves/curves.h"
#include "graphics/display/display.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "motion/interp/drivers.h"
#include "motion/interp/tool_outlines.h"
#include "motion/interp/tool_symbols.h"
#include "motion/tool/tool.h"
#include "runtime/helpers.h"
#include "services/shared/view_eyes.h"

namespace {

constexpr double SECTION_QUARTER_TURN = 1.5707963267948966;
// Lengths within this count as 0; the angle from an arc piece's tangent to its radius; chords per
// radian and square root of the radius at view scale 1; D must exceed this for a cut.
constexpr double SECTION_LENGTH_TOLERANCE = 1.0e-9;
constexpr double TANGENT_TO_RADIUS = SECTION_QUARTER_TURN;
constexpr double CHORD_FACTOR = 4.0;
constexpr std::int32_t CHORDS_MAX = 256;
constexpr double CUT_THRESHOLD = 0.0;
constexpr std::int32_t SECTION_TOLERANCE_ENTRY = 1;
// Element classes: below the section height without a cut (1), reaching it (2), above it (3),
// cut below (4), cut reaching it (5).
constexpr std::int32_t ELEMENT_BELOW = 1;
constexpr std::int32_t ELEMENT_REACHING = 2;
constexpr std::int32_t ELEMENT_ABOVE = 3;
constexpr std::int32_t ELEMENT_CUT = 4;
constexpr std::int32_t ELEMENT_CUT_REACHING = 5;
// A view without an eye point is looked at from this far along its direction; the view bound
// below which the view's rows are turned over.
constexpr double EYE_FACTOR = 1.0e6;
constexpr double VIEW_BOUND = 0.0;
// Tool kinds plus 1 of the silhouettes.
constexpr std::int32_t SILHOUETTE_CORNERED = 3;
constexpr std::int32_t SILHOUETTE_CORNERED_LONG = 7;
constexpr double SILHOUETTE_HALF = 0.5;
constexpr std::int32_t SILHOUETTE_CROSSING = 2;  // the line crosses the plane
constexpr double SILHOUETTE_FLANK_REFERENCE = 3.141592653589793;

constinit section_state section{};

void section_arc(double from, double to, double radius, double height) {
    if (!(radius > SECTION_LENGTH_TOLERANCE)) return;
    const double record[6] = {from, to, section.centre[0], section.centre[1],
                              section.centre[2] + height, radius};
    double end_out[3];
    std::int32_t drawn = 0;
    arc_draw(record, end_out, &drawn);
}

void cut_points(const double element[4], double t) {
    segment_buffer* buffer = segment_buffer_get();
    const double c = std::cos(t), s = std::sin(t);
    const double r1 = element[0], z1 = element[1], r2 = element[2], z2 = element[3];
    const double points[4][3] = {
        {r1 * c, r1 * s, z1}, {r2 * c, r2 * s, z2}, {r1 * c, -r1 * s, z1}, {r2 * c, -r2 * s, z2}};
    for (const auto& p : points)
        for (std::int32_t k = 0; k < 3; ++k)
            buffer->values[buffer->count++] = p[k] + section.centre[k];
    if (buffer->count > SEGMENT_BUFFER_FLUSH_ABOVE) segment_buffer_flush();
}

// The section of a line from (r1, z1) to (r2, z2), both in the profile's half-plane.
void line_section(double r1, double z1, double r2, double z2, std::int32_t* previous,
                  std::int32_t* first, double* angle) {
    const double element[4] = {r1, z1, r2, z2};
    tool_element_section(element, previous, first, angle);
}

}  // namespace

section_state* section_state_get() {
    return &section;
}

std::int32_t tool_element_section(const double element[4], std::int32_t* previous_class,
                                  std::int32_t* first, double* previous_angle) {
    const double r1 = element[0], z1 = element[1], r2 = element[2], z2 = element[3];
    const double h = section.height;
    std::int32_t c = ELEMENT_BELOW;
    double t = 0.0;
    if (tolerance_equal(&z2, &z1, &SECTION_TOLERANCE_ENTRY) != 0) {
        c = z2 > h ? ELEMENT_ABOVE : ELEMENT_BELOW;
    } else {
        const double x = r1 + (h - z1) * (r2 - r1) / (z2 - z1);
        const double d = section.a * section.a + section.b * section.b - x * x;
        c = d > CUT_THRESHOLD ? ELEMENT_CUT : ELEMENT_BELOW;
        if (z2 >= h) ++c;
        if (c == ELEMENT_REACHING && h < 0.0) c = ELEMENT_ABOVE;
        if (c == ELEMENT_CUT || c == ELEMENT_CUT_REACHING) {
            const double root = std::sqrt(d);
            angle_of_vector_2d(&root, &x, &t);
            cut_points(element, t);
        }
    }
    const std::int32_t p = *previous_class;
    const bool f = *first != 0;
    const double u = *previous_angle;
    auto full = [&](double radius) { section_arc(0.0, OUTLINE_FULL_TURN, radius, z2); };
    if ((p == 0 && (c == ELEMENT_BELOW || c == ELEMENT_ABOVE || c == ELEMENT_CUT)) ||
        (p == ELEMENT_REACHING && c == ELEMENT_ABOVE) ||
        (p == ELEMENT_REACHING && c == ELEMENT_BELOW && f) || (p == ELEMENT_ABOVE && c == ELEMENT_ABOVE && f) ||
        (p == ELEMENT_CUT_REACHING && c == ELEMENT_ABOVE && f)) {
        full(c == ELEMENT_BELOW ? std::max(r1, r2) : r2);
    } else if ((c == ELEMENT_CUT_REACHING && p != ELEMENT_CUT_REACHING) ||
               (p == ELEMENT_CUT_REACHING && c == ELEMENT_CUT_REACHING && f)) {
        section_arc(-t, t, r2, z2);
    } else if (((p == ELEMENT_CUT || p == ELEMENT_CUT_REACHING) && c == ELEMENT_BELOW) ||
               ((p == ELEMENT_CUT || p == ELEMENT_CUT_REACHING) && c == ELEMENT_CUT && f)) {
        section_arc(-u, u, r2, z2);
    } else if (p == ELEMENT_CUT_REACHING && c == ELEMENT_ABOVE && !f) {
        section_arc(u, OUTLINE_FULL_TURN - u, r2, z2);
    } else if (!f && ((p == ELEMENT_CUT_REACHING && c == ELEMENT_CUT_REACHING) ||
                      (p == ELEMENT_CUT && c == ELEMENT_CUT) ||
                      (p == ELEMENT_CUT_REACHING && c == ELEMENT_CUT))) {
        if (std::abs((u - t) * r2) > SECTION_LENGTH_TOLERANCE) {
            section_arc(t, u, r2, z2);
            section_arc(OUTLINE_FULL_TURN - u, OUTLINE_FULL_TURN - t, r2, z2);
        }
    }
    *previous_class = c;
    *previous_angle = t;
    return 0;
}

std::int32_t tool_arc_piece_section(const double arc[5], std::int32_t* first,
                                    std::int32_t* previous_class, double* previous_angle) {
    const double a1 = arc[0], a2 = arc[1], rc = arc[2], zc = arc[3], r = arc[4];
    const double scale = viewing_state_get().view_scale;
    // At least one chord; a huge or undefined count is held to the most chords an arc is drawn with.
    const double chords = std::abs((a2 - a1) * CHORD_FACTOR * std::sqrt(std::abs(r)) * scale);
    std::int32_t n = 1;
    if (chords >= 1.0) n = chords < CHORDS_MAX ? static_cast<std::int32_t>(chords) : CHORDS_MAX;
    // The primitive being recorded is an arc drawn in chords.
    note_chord_approximation();
    const double step = (a1 - a2) / n;
    const double step_c = std::cos(step), step_s = std::sin(step);
    double c = std::cos(a2), s = std::sin(a2);
    for (std::int32_t k = 0; k < n; ++k) {
        const double next_c = c * step_c - s * step_s, next_s = s * step_c + c * step_s;
        const double element[4] = {r * c + rc, r * s + zc, r * next_c + rc, r * next_s + zc};
        tool_element_section(element, previous_class, first, previous_angle);
        *first = 0;
        c = next_c;
        s = next_s;
    }
    return 0;
}

std::int32_t tool_profile_section(const tool_profile* profile) {
    std::int32_t previous = 0, first = 1;
    double angle = 0.0;
    for (const tool_profile_piece* piece = profile->end_piece; piece != nullptr;
         piece = piece->previous) {
        if (piece->kind == TOOL_PIECE_LINE || piece->kind == TOOL_PIECE_END) {
            const double r1 = piece->start[0], z1 = piece->start[1];
            double r2 = r1, z2 = profile->top_height;
            if (piece->next != nullptr) {
                r2 = piece->next->start[0];
                z2 = piece->next->start[1];
            }
            if (std::abs(r2) > SECTION_LENGTH_TOLERANCE) {
                const double element[4] = {r1, z1, r2, z2};
                tool_element_section(element, &previous, &first, &angle);
                first = 0;
            }
        } else if (piece->kind == TOOL_PIECE_ARC) {
            const bool turns =
                std::abs(piece->start_tangent[0] - piece->end_tangent[0]) > SECTION_LENGTH_TOLERANCE ||
                std::abs(piece->start_tangent[1] - piece->end_tangent[1]) > SECTION_LENGTH_TOLERANCE;
            if (piece->radius > SECTION_LENGTH_TOLERANCE && turns) {
                const double a1 = std::atan2(piece->start_tangent[1], piece->start_tangent[0]) -
                                  TANGENT_TO_RADIUS;
                const double a2 = std::atan2(piece->end_tangent[1], piece->end_tangent[0]) -
                                  TANGENT_TO_RADIUS;
                const double arc[5] = {a1, a2, piece->centre[0], piece->centre[1], piece->radius};
                tool_arc_piece_section(arc, &first, &previous, &angle);
            }
        }
    }
    return 0;
}

std::int32_t tool_silhouette_draw(const double point[3], const double axis[3],
                                  const double* values, const double* frame_record,
                                  const std::int32_t* view_slot, const std::int32_t* kind) {
    double v[10];
    std::copy_n(values, 10, v);
    if (*kind == SILHOUETTE_CORNERED_LONG) {
        // The tool's length reaches the plane across the frame's third column at the cutting
        // length's distance.
        const double* m = &frame_record[3];
        const double u[3] = {m[2], m[5], m[8]};
        const double d = v[5] - v[6];
        const double plane_point[3] = {point[0] + d * u[0], point[1] + d * u[1], point[2] + d * u[2]};
        double meeting[3] = {};
        std::int32_t status = 0;
        line_intersect_plane_point_normal(point, axis, plane_point, u, &status, meeting);
        if (status == SILHOUETTE_CROSSING) v[2] = std::hypot(meeting[0] - point[0], meeting[1] - point[1], meeting[2] - point[2]);
    }
    // The eye: a perspective view's eye point, else far along the view direction.
    double rotation[9];
    view_get_rotation(view_slot, rotation);
    double eye_point[3];
    std::int32_t perspective = 0;
    view_eye_get(eye_point, &perspective);
    double eye[3];
    for (std::int32_t k = 0; k < 3; ++k)
        eye[k] = perspective == 1 ? eye_point[k] - point[k] : rotation[6 + k] * EYE_FACTOR;
    // The tool's frame: its axis third, the first axis towards the eye across the axis (any
    // direction across it when the eye lies on the axis).
    double frame[9];
    std::int32_t ok = 0;
    vec3_unit(axis, &ok, &frame[6]);
    if (ok == 0) return 0;
    const double along = eye[0] * frame[6] + eye[1] * frame[7] + eye[2] * frame[8];
    const double across[3] = {eye[0] - along * frame[6], eye[1] - along * frame[7],
                              eye[2] - along * frame[8]};
    vec3_unit(across, &ok, frame);
    if (ok == 0) {
        double axes[9];
        frame_from_normal(&frame[6], axes);
        std::copy_n(axes, 3, frame);
        if (rotation[6] * frame[6] + rotation[7] * frame[7] + rotation[8] * frame[8] < VIEW_BOUND)
            for (std::int32_t k = 0; k < 3; ++k) frame[k] = -frame[k];
    }
    vec3_unit_cross(&frame[6], frame, &ok, &frame[3]);
    double eye_local[3];
    mat3_mul_vec(eye, frame, eye_local);
    section.a = eye_local[0];
    section.b = eye_local[1];
    section.height = eye_local[2];
    mat3_mul_vec(point, frame, section.centre);
    double placement[9];
    mat3_transpose(frame, placement);
    display_matrix_push(placement);
    if (*kind == SILHOUETTE_CORNERED || *kind == SILHOUETTE_CORNERED_LONG) {
        // The corner construction: outer radius, corner radius, the side's taper and the bottom
        // cone's angle; the side rises to value 3 (a side narrowing upward that reaches the axis
        // below it ends there).
        segment_buffer_get()->count = 0;
        const double outer = v[0] * SILHOUETTE_HALF, top = v[2];
        double corner = v[1];
        double taper = v[3];
        if (!(std::abs(std::sin(taper)) > SECTION_LENGTH_TOLERANCE)) taper = 0.0;
        const double bottom = (SILHOUETTE_FLANK_REFERENCE - v[4]) * SILHOUETTE_HALF;
        const double sb = std::sin(bottom), cb = std::cos(bottom);
        const double sa = std::sin(taper), ca = std::cos(taper), ta = std::tan(taper);
        const double cab = std::cos(taper + bottom);
        // A side and bottom that meet head on leave no room for the corner.
        if (!(std::abs(cab) > SECTION_LENGTH_TOLERANCE)) corner = 0.0;
        const double edge_z = cb != 0.0 ? outer * sb / cb : 0.0;
        const double centre[2] = {corner != 0.0 ? outer - corner * (cb - sa) / cab : outer,
                                  corner != 0.0 ? edge_z + corner * (ca - sb) / cab : edge_z};
        const double touch_bottom[2] = {centre[0] + corner * sb, centre[1] - corner * cb};
        const double touch_side[2] = {centre[0] + corner * ca, centre[1] - corner * sa};
        double side_top[2] = {(top - edge_z) * ta + outer, top};
        if (taper == 0.0) side_top[0] = touch_side[0];
        if (taper < 0.0 && side_top[0] < 0.0) {
            side_top[0] = 0.0;
            side_top[1] = edge_z - outer / ta;
        }
        std::int32_t previous = 0, first = 1;
        double angle = 0.0;
        line_section(touch_side[0], touch_side[1], side_top[0], side_top[1], &previous, &first,
                     &angle);
        first = 0;
        if (corner != 0.0) {
            const double arc[5] = {bottom - SECTION_QUARTER_TURN, -taper, centre[0], centre[1],
                                   corner};
            tool_arc_piece_section(arc, &first, &previous, &angle);
        }
        if (std::abs(touch_bottom[0]) > SECTION_LENGTH_TOLERANCE)
            line_section(0.0, 0.0, touch_bottom[0], touch_bottom[1], &previous, &first, &angle);
    } else {
        const tool_profile* profile = tool_profile_current();
        if (profile != nullptr) tool_profile_section(profile);
    }
    segment_buffer_flush();
    double at[3] = {point[0], point[1], point[2]};
    display_matrix_pop(at);
    return 0;
}
