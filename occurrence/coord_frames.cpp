// Coordinate systems, view transforms and rotation frames. The view slots' fields are the view
// table's (graphics/text_views/text_views.h); the lengths, 2D map and check counter are the display
// pipeline's words (graphics/display/display.h).
#include "occurrence/coord_frames.h"

#include <cmath>

#include "access/access.h"
#include "access/accessors.h"
#include "app/app.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "graphics/display/display.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/occurrence.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

namespace {

constexpr double AXIS_MIN_LENGTH = 1.0e-10;
// A component this close to 0, or to 1 in size, is taken as 0 or as a unit axis.
constexpr double ZERO_TOLERANCE = 1.0e-6;
// |ny| above this picks the axis across a direction from the y and z components.
constexpr double AXIS_CHOICE = 0.5;
constexpr double NEAR_ONE = 1.0 - 1.0e-12;
// Below this a cosine of b counts as 0 (b at plus or minus 90 degrees); a cosine and sine pair
// this close to unit length is left as it is.
constexpr double UNIT_TOLERANCE = 1.0e-12;
constexpr double ORTHONORMAL_TOLERANCE = 1.0e-10;
// A perspective divisor strictly between these is replaced by VANISHING_W.
constexpr double W_LOW = -1.0e-19, W_HIGH = 1.0e-19, VANISHING_W = 1.0e-19;
constexpr double UNPROJECT_BASE = 1.0;  // makes view_perspective_unproject undo the divide
// The pair of a drawing system is its shift from the base frame's origin, in drawing units:
// points through the base frame lose it.
constexpr double SYSTEM_PAIR_SIGN = -1.0;
// 2D scales within the tolerance of this kind of 0 are taken as missing.
constexpr std::int32_t SCALE_TOLERANCE_KIND = TOLERANCE_LENGTH_KIND;
constexpr double NO_SCALE = 0.0;

double dot3(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// The three components are computed before any is stored, so out may be one of the inputs.
void cross3(const double a[3], const double b[3], double out[3]) {
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x, out[1] = y, out[2] = z;
}
// The unit vector of v, false when v is shorter than AXIS_MIN_LENGTH.
bool unit3(const double v[3], double out[3]) {
    const double length = std::sqrt(dot3(v, v));
    // A vector that is too short leaves out untouched; rotation_about_axis relies on this to keep
    // its default axis.
    if (length < AXIS_MIN_LENGTH) return false;
    for (int k = 0; k < 3; ++k) out[k] = v[k] / length;
    return true;
}
// m p, and m^T p, for m by rows.
void apply(const double m[9], const double p[3], double out[3]) {
    // The point is copied first because each output component needs all three inputs, which lets
    // callers pass the same array for p and out.
    const double q[3] = {p[0], p[1], p[2]};
    for (int r = 0; r < 3; ++r) out[r] = dot3(m + 3 * r, q);
}
// Undoes apply only when the rows of m are perpendicular unit vectors, since only then is the
// transpose the inverse.
void apply_transposed(const double m[9], const double p[3], double out[3]) {
    const double q[3] = {p[0], p[1], p[2]};
    for (int c = 0; c < 3; ++c) out[c] = m[c] * q[0] + m[3 + c] * q[1] + m[6 + c] * q[2];
}
void copy3(const double in[3], double out[3]) {
    out[0] = in[0], out[1] = in[1], out[2] = in[2];
}
// Zero counts as negative, so the result is always a usable unit value and never 0.
double sign_of(double v) {
    return v <= 0.0 ? -1.0 : 1.0;
}

// What a conversion needs of a drawing system and one of its frames.
struct SystemFrame {
    bool base = false;      // the frame is the system's base frame
    std::int32_t row = 0;   // its row in the system's list, 0 when not in it
    double unit = 1.0;      // u of the system
    double origin[3] = {};  // o of the frame
    double frame[9] = {};   // by rows
    double factor = 1.0;    // k of the frame
    double offset[2] = {};  // the 2D offset of the row
};

// Callers must test base first and then row: for the base frame only unit is filled in, and for an
// unlisted frame the origin, matrix and factor still hold their defaults.
SystemFrame system_frame(entity_tag system, entity_tag frame) {
    SystemFrame sf;
    length_unit_factor(&system, &sf.unit);
    entity_tag refs[2] = {};  // the base frame first
    entity_refs_get(&system, refs);
    if (refs[0] == frame) {
        sf.base = true;
        return sf;
    }
    const std::int32_t value = static_cast<std::int32_t>(frame);
    entity_list_find(&system, &value, &sf.row);
    if (sf.row == 0) return sf;
    double row_values[3], origin_row[6], factor_row[2];
    entity_reals_get_at(&system, &sf.row, row_values);
    entity_reals_get_d(&frame, origin_row);
    entity_frame_reals_get(&frame, sf.frame);
    entity_reals_get_c(&frame, factor_row);
    sf.offset[0] = row_values[0], sf.offset[1] = row_values[1];
    copy3(origin_row, sf.origin);
    sf.factor = factor_row[0];
    return sf;
}

// A frame the system does not list has no row to convert through: the callers then leave the
// point as it was (rather than unwritten) after this warning.
void frame_not_listed(entity_tag system, entity_tag frame) {
    report_warning(__FILE__, __LINE__, "Frame %u is not a frame of drawing system %u.", frame,
                   system);
}

// The translated form: k / u ((p - point) - matrix vector) + (offset, 0).
void translated_form(const double p[3], const double point[3], const double matrix[9],
                     const double vector[3], double factor, double unit, const double offset[2],
                     double out[3]) {
    // The offset is added after scaling, so it is in output units. With an identity matrix, factor
    // 2, unit 1, p x 10, point x 4, vector x 2 and offset x 1, the x result is 2 * (10 - 4 - 2) +
    // 1 = 9.
    double moved[3];
    apply(matrix, vector, moved);
    const double scale = factor / unit;
    for (int k = 0; k < 3; ++k) out[k] = scale * (p[k] - point[k] - moved[k]);
    out[0] += offset[0];
    out[1] += offset[1];
}

// Missing handles and unlisted frames give the point back unchanged. warn_empty matters only for a
// system whose frame list is empty: when it is false, that case passes without a warning.
void to_system(const double p[3], entity_tag system, entity_tag frame, double out[3],
               bool warn_empty) {
    if (system == 0 || frame == 0) return copy3(p, out);
    const SystemFrame sf = system_frame(system, frame);
    if (sf.base) {
        // The base frame has no rotation, factor or offset here, only the change of unit, and it
        // keeps z, unlike the listed frames below.
        for (int k = 0; k < 3; ++k) out[k] = p[k] / sf.unit;
        return;
    }
    if (sf.row == 0) {
        if (warn_empty || entity_list_count_b(&system) > 0) frame_not_listed(system, frame);
        return copy3(p, out);
    }
    const double v[3] = {p[0] - sf.origin[0], p[1] - sf.origin[1], p[2] - sf.origin[2]};
    double w[3];
    apply(sf.frame, v, w);
    // Rotated into the frame, scaled to drawing units, then shifted by the row's offset. A rotated
    // x of 50 with factor 2, unit 10 and offset 3 becomes 50 * 2 / 10 + 3 = 13.
    out[0] = w[0] * sf.factor / sf.unit + sf.offset[0];
    out[1] = w[1] * sf.factor / sf.unit + sf.offset[1];
    // Depth is dropped, so converting the result back gives the point's projection on the plane
    // through the frame's origin, not the point itself.
    out[2] = 0.0;
}

}  // namespace

// ---- Model points and drawing systems -----------------------------------------------------------

void convert_point_to_system(const double p[3], const entity_tag* system, const entity_tag* frame,
                             double out[3]) {
    to_system(p, *system, *frame, out, true);
}
void convert_frame_between_systems(const double p[3], const entity_tag* system,
                                   const entity_tag* frame, double out[3]) {
    to_system(p, *system, *frame, out, false);
}

void convert_point_from_system(const double p[3], entity_tag system, entity_tag frame,
                               double out[3]) {
    if (system == 0 || frame == 0) return copy3(p, out);
    const SystemFrame sf = system_frame(system, frame);
    if (sf.base) {
        for (int k = 0; k < 3; ++k) out[k] = p[k] * sf.unit;
        return;
    }
    if (sf.row == 0) {
        frame_not_listed(system, frame);
        return copy3(p, out);
    }
    // The steps of to_system in reverse order: offset off, scale inverted, rotation transposed,
    // origin added. With factor 2, unit 10 and offset 3, 13 goes back to (13 - 3) * 10 / 2 = 50. A
    // z in the input is scaled too and moves the result off the frame's plane.
    const double scale = sf.unit / sf.factor;
    const double d[3] = {(p[0] - sf.offset[0]) * scale, (p[1] - sf.offset[1]) * scale,
                         p[2] * scale};
    double back[3];
    apply_transposed(sf.frame, d, back);
    for (int k = 0; k < 3; ++k) out[k] = sf.origin[k] + back[k];
}
void convert_point_from_system_ref(const double p[3], const entity_tag* system,
                                   const entity_tag* frame, double out[3]) {
    convert_point_from_system(p, *system, *frame, out);
}

void convert_point_to_system_translated(const double p[3], const entity_tag* system,
                                        const entity_tag* frame, double out[3]) {
    if (*system == 0 || *frame == 0) return copy3(p, out);
    const SystemFrame sf = system_frame(*system, *frame);
    if (sf.base) {
        double pair[2];
        entity_real_rows_get(system, pair);
        // The pair is in drawing units, so it is multiplied by the unit before it is taken from a
        // model coordinate. With unit 10, a coordinate of 50 and a pair value of 2 the result is
        // (50 - 20) / 10 = 3.
        const double shift = SYSTEM_PAIR_SIGN * sf.unit;
        out[0] = (p[0] + shift * pair[1]) / sf.unit;
        out[1] = (p[1] + shift * pair[0]) / sf.unit;
        out[2] = 0.0;
        return;
    }
    if (sf.row == 0) {
        frame_not_listed(*system, *frame);
        return copy3(p, out);
    }
    double translation[3];
    entity_reals_get_a(frame, translation);
    // The frame's origin is rotated here but p is not, so p must already be rotated and
    // translated. For p = R q + t the translation cancels and k / u * R (q - o) plus the offset
    // remains, which agrees in x and y with to_system for q, while z is kept.
    translated_form(p, translation, sf.frame, sf.origin, sf.factor, sf.unit, sf.offset, out);
}

void convert_point_to_system_explicit(const double p[3], entity_tag system, const double matrix[9],
                                      const double offset[2], const double vector[3], double factor,
                                      const double point[3], double out[3]) {
    // Only the unit is read from the system; the other values come from the caller, and the handle
    // is not tested for 0 as it is in the variants above.
    double unit = 1.0;
    length_unit_factor(&system, &unit);
    translated_form(p, point, matrix, vector, factor, unit, offset, out);
}

void convert_point_scaled(const double p[3], const entity_tag* system, const entity_tag* frame,
                          double out[3]) {
    convert_point_to_system(p, system, frame, out);
    if (*system == 0) return;
    double unit = 1.0;
    length_unit_factor(system, &unit);
    // Cancels the division by the unit, and so also brings the row's offset into model units: with
    // unit 10, factor 2 and offset 3, a rotated x of 50 gives 13 and then 130, which is 50 * 2 + 3
    // * 10.
    for (int k = 0; k < 3; ++k) out[k] *= unit;
}

void convert_point_via_reference(const entity_tag* entity, const entity_tag* frame,
                                 const double p[3], double out[3]) {
    entity_tag system = 0;
    // Without an entity the active view's system is used; otherwise the path runs from the entity
    // to its view and on to the view's system. An entity without a view returns p, and a system
    // left at 0 makes the conversion below return p as well.
    if (*entity == 0) {
        active_view_object_default(&system);
    } else {
        entity_tag view = 0;
        entity_ref_attr_get(entity, &view);
        if (view == 0) return copy3(p, out);
        std::int32_t found = 0;
        entity_ref_attr_get_flag(&view, &system, &found);
        if (found == 0) system = 0;
    }
    convert_point_scaled(p, &system, frame, out);
}

// ---- View slots ---------------------------------------------------------------------------------

void view_slot_transform_point(const std::int32_t* slot, const double p[3], double out[3]) {
    std::int32_t full = 0;
    view_get_full_matrix_flag(slot, &full);
    // Without the full matrix the view is a pure rotation, and neither translation nor divide
    // takes part.
    if (full == 0) {
        double r[9];
        view_get_rotation(slot, r);
        return apply(r, p, out);
    }
    double m[16];
    view_get_matrix(slot, m);
    double q[4];
    for (int r = 0; r < 4; ++r)
        q[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
    double w = q[3];
    // Keeps the divide finite for points on the vanishing plane. The replacement is positive,
    // whichever side w came from.
    if (W_LOW < w && w < W_HIGH) w = VANISHING_W;
    // The translation column is taken off again after the divide, so the result has the same
    // origin as in the pure rotation case. view_perspective_unproject has to add it back before it
    // can undo the divide.
    out[0] = q[0] / w - m[3];
    out[1] = q[1] / w - m[7];
    out[2] = q[2] / w - m[11];
}

void view_perspective_unproject(const double p[3], const double translation[3],
                                const double row4[3], double out[3]) {
    // Only the length of row4 is used, which fits a divisor that falls as depth along the view's z
    // grows. With no translation, row4 (0, 0, -0.1) and last element 1, the point (2, 0, 5) has w
    // = 0.5 and maps to (4, 0, 10); here den = 0.1 * 10 + 1 = 2 leads back to (2, 0, 5).
    const double length = std::sqrt(dot3(row4, row4));
    const double s[3] = {p[0] + translation[0], p[1] + translation[1], p[2] + translation[2]};
    const double den = length * s[2] + UNPROJECT_BASE;
    for (int k = 0; k < 3; ++k) out[k] = s[k] / den - translation[k];
}

void view_slot_point_to_model(const std::int32_t* slot, const double p[3], double out[3]) {
    double v[3];
    copy3(p, v);
    std::int32_t full = 0;
    view_get_full_matrix_flag(slot, &full);
    // The divide was the last step towards the view, so it is undone first, and the rotation after
    // it in both cases.
    if (full != 0) {
        double t[3], row4[3];
        view_get_translation(slot, t);
        view_get_row4(slot, row4);
        view_perspective_unproject(p, t, row4, v);
    }
    double r[9];
    view_get_rotation(slot, r);
    apply_transposed(r, v, out);
}

void point_from_binding_frame(const double p[3], const entity_tag* binding, double out[3]) {
    const std::int32_t key = static_cast<std::int32_t>(*binding);
    std::int32_t slot = 0;
    // The rotation of a view slot showing this binding takes precedence; the frame stored with the
    // entity is read only when the slot is 0.
    view_slot_of_binding(&key, &slot);
    double g[9];
    if (slot != 0)
        view_get_rotation(&slot, g);
    else
        entity_frame_reals_get(binding, g);
    apply_transposed(g, p, out);
}

void viewport_to_window_2d(const std::int32_t* slot, const double in[3], double out[3]) {
    double b[6];
    view_get_block_b(slot, b);
    // Each row is a scale and a shift; the third axis has no shift. With scale 2 and shift 10 an
    // input of 30 gives 10. A missing scale gives 0 here, whereas point_2d_unscale passes the
    // coordinate through.
    const double pairs[3][2] = {{b[0], b[1]}, {b[2], b[3]}, {b[4], 0.0}};
    for (int k = 0; k < 3; ++k) {
        std::int32_t missing = 0;
        within_tolerance(&pairs[k][0], &NO_SCALE, &SCALE_TOLERANCE_KIND, &missing);
        out[k] = missing != 0 ? 0.0 : (in[k] - pairs[k][1]) / pairs[k][0];
    }
}

void view_map_2d(const double in[2], double out[2]) {
    const display_pipeline_words& words = display_pipeline_state();
    const double x = in[0] * words.view_map_2d[0] + words.view_map_2d[1];
    const double y = in[1] * words.view_map_2d[2] + words.view_map_2d[3];
    out[0] = x, out[1] = y;
}

void point_2d_unscale(const double in[3], double out[3]) {
    double c[6];
    view_common_block_get(c);
    const double x = in[0], y = in[1];
    std::int32_t x_missing = tolerance_equal(&c[0], &NO_SCALE, &SCALE_TOLERANCE_KIND);
    std::int32_t y_missing = tolerance_equal(&c[2], &NO_SCALE, &SCALE_TOLERANCE_KIND);
    // A missing scale also skips the shift, so the coordinate comes out exactly as it went in.
    out[0] = x_missing != 0 ? x : (x - c[1]) / c[0];
    out[1] = y_missing != 0 ? y : (y - c[3]) / c[2];
    out[2] = 0.0;
}

void view_relative_rotation(const std::int32_t* slot_a, const std::int32_t* slot_b, double out[9]) {
    double a[9], b[9];
    view_get_rotation(slot_a, a);
    view_get_rotation(slot_b, b);
    rotation_between_frames(a, b, out);
}

void entity_to_view_rotation(entity_tag entity, double out[9]) {
    double plane[9], view[9];
    entity_frame_get_ref(&entity, plane);
    std::int32_t slot = display_slot_current();
    view_get_rotation(&slot, view);
    rotation_between_frames(plane, view, out);
}
void entity_to_view_rotation_ref(const entity_tag* entity, double out[9]) {
    entity_to_view_rotation(*entity, out);
}

// Changes the shared lengths in place, so calls accumulate: two calls with factor 2 make them four
// times as long.
void display_lengths_scale(const double* factor) {
    for (double& length : display_pipeline_state().lengths) length *= *factor;
}
// apply_view_scale and unapply_view_factor cancel out only if the current view and its factor are
// the same at both calls, as the factor is read afresh each time and not remembered.
static void scale_by_view_factor(bool inverse) {
    std::int32_t slot = 0;
    view_get_current(&slot);
    double factor = 0.0;
    view_get_factor(&slot, &factor);
    if (factor == 1.0 || factor == 0.0) return;  // exact: 1 changes nothing, 0 is not set
    const double by = inverse ? 1.0 / factor : factor;
    display_lengths_scale(&by);
}
void apply_view_scale() {
    scale_by_view_factor(false);
}
void unapply_view_factor() {
    scale_by_view_factor(true);
}

// ---- Rotation frames ----------------------------------------------------------------------------

std::int32_t frame_from_axes(const double x_axis[3], const double y_axis[3], double out[9]) {
    // Axes that are too short or not perpendicular are refused, not corrected, and out is then
    // left unwritten. orthonormalise_frame is the one that corrects them.
    double x[3], y[3];
    if (!unit3(x_axis, x) || !unit3(y_axis, y)) return 0;
    if (std::fabs(dot3(x, y)) >= ZERO_TOLERANCE) return 0;
    copy3(x, out);
    copy3(y, out + 3);
    cross3(x, y, out + 6);
    return 1;
}

// The unit direction and a unit axis across it.
static bool direction_axes(const double direction[3], double n[3], double u[3]) {
    if (!unit3(direction, n)) return false;
    // Both candidates are perpendicular to n by construction, but each can vanish: for n = (0, 1,
    // 0) other is zero, for n = (1, 0, 0) across is. The choice by the size of ny leaves a length
    // of at least 0.5, so the result of unit3 needs no test.
    const double across[3] = {0.0, n[2], -n[1]};
    const double other[3] = {n[2], 0.0, -n[0]};
    unit3(std::fabs(n[1]) > AXIS_CHOICE ? across : other, u);
    return true;
}
// The direction becomes the third row, so apply takes it to the z axis. The order n cross u in the
// second row makes the frame right-handed.
std::int32_t direction_frame_make(const double direction[3], double out[9]) {
    double n[3], u[3];
    if (!direction_axes(direction, n, u)) return 0;
    copy3(u, out);
    cross3(n, u, out + 3);
    copy3(n, out + 6);
    return 1;
}
// The same axes with the direction as the first row, so apply takes it to the x axis; the frame is
// right-handed again.
std::int32_t direction_frame_make_b(const double direction[3], double out[9]) {
    double n[3], u[3];
    if (!direction_axes(direction, n, u)) return 0;
    copy3(n, out);
    copy3(u, out + 3);
    cross3(n, u, out + 6);
    return 1;
}

void rotation_matrix_axis_cos_sin(const double* c, const double* s, const double a[3],
                                  double out[9]) {
    // The axis must already have unit length, because it is not normalised here. The matrix acts
    // on column vectors: for the z axis with c = 0 and s = 1 it takes (1, 0, 0) to (0, 1, 0).
    const double k = 1.0 - *c;
    out[0] = *c + k * a[0] * a[0];
    out[1] = k * a[0] * a[1] - *s * a[2];
    out[2] = k * a[0] * a[2] + *s * a[1];
    out[3] = k * a[1] * a[0] + *s * a[2];
    out[4] = *c + k * a[1] * a[1];
    out[5] = k * a[1] * a[2] - *s * a[0];
    out[6] = k * a[2] * a[0] - *s * a[1];
    out[7] = k * a[2] * a[1] + *s * a[0];
    out[8] = *c + k * a[2] * a[2];
}
void rotation_about_axis(const double* angle, const double axis[3], double out[9]) {
    double unit[3] = {0.0, 0.0, 1.0};
    // These defaults give the identity matrix when the axis is too short to have a direction,
    // whatever the angle.
    double c = 1.0, s = 0.0;
    if (unit3(axis, unit)) c = std::cos(*angle), s = std::sin(*angle);
    rotation_matrix_axis_cos_sin(&c, &s, unit, out);
}

void cos_sin_pair_fix(double* p, double* q) {
    // Pairs near an axis are snapped first, which also keeps both square roots below from a
    // negative argument. Otherwise the smaller value is recomputed from the larger and keeps its
    // sign: (0.8, 0.5) has square sum 0.89 and becomes (0.8, 0.6).
    if (std::fabs(*p) > NEAR_ONE || std::fabs(*q) < ZERO_TOLERANCE) {
        *q = 0.0;
        *p = sign_of(*p);
    } else if (std::fabs(*q) > NEAR_ONE || std::fabs(*p) < ZERO_TOLERANCE) {
        *p = 0.0;
        *q = sign_of(*q);
    } else if (std::fabs(*p * *p + *q * *q - 1.0) < UNIT_TOLERANCE) {
        return;
    } else if (std::fabs(*q) < std::fabs(*p)) {
        *q = sign_of(*q) * std::sqrt(1.0 - *p * *p);
    } else {
        *p = sign_of(*p) * std::sqrt(1.0 - *q * *q);
    }
}

void rotation_angle_cos_sin(const double r[9], double* ca, double* sa, double* cb, double* sb,
                            double* cg, double* sg) {
    // With the layout of rotation_from_cos_sin, r[0] and r[3] are cos b times cos g and sin g, so
    // q is the square of cos b. The tolerance of 1e-12 on q therefore means about 1e-6 on the
    // cosine. Its positive root is taken, which limits b to -90 to 90 degrees.
    const double q = r[0] * r[0] + r[3] * r[3];
    if (std::fabs(q) >= UNIT_TOLERANCE) {
        *cb = std::sqrt(q);
        *sb = -r[6];
        *ca = r[8] / *cb;
        *sa = r[7] / *cb;
        *cg = r[0] / *cb;
        *sg = r[3] / *cb;
        cos_sin_pair_fix(cb, sb);
        cos_sin_pair_fix(ca, sa);
        cos_sin_pair_fix(cg, sg);
        return;
    }
    // b at plus or minus 90 degrees: only a - g (or a + g) is known; g is taken as 0.
    *cb = 0.0;
    *cg = 1.0;
    *sg = 0.0;
    *ca = r[4];
    // r[6] is minus sin b, so a negative value means b = +90 degrees. With g at 0, r[1] is sin a
    // times sin b and r[4] is cos a, which is why the sign of r[1] follows that of sin b.
    if (r[6] < 0.0) {
        *sb = 1.0;
        *sa = r[1];
    } else {
        *sb = -1.0;
        *sa = -r[1];
    }
    cos_sin_pair_fix(ca, sa);
}

// Angles are in radians, with b from -pi/2 to pi/2. Several angle triples can describe one matrix,
// so angles put in through rotation_from_cos_sin may come back as a different triple for the same
// rotation.
void rotation_to_angles(const double r[9], double* a, double* b, double* g) {
    double ca, sa, cb, sb, cg, sg;
    rotation_angle_cos_sin(r, &ca, &sa, &cb, &sb, &cg, &sg);
    *a = std::atan2(sa, ca);
    *b = std::atan2(sb, cb);
    *g = std::atan2(sg, cg);
}

// The product of the turns about z by g, y by b and x by a: a column vector is turned about x
// first and about z last. rotation_angle_cos_sin reads this exact layout, so the two must change
// together.
void rotation_from_cos_sin(const double* ca, const double* sa, const double* cb, const double* sb,
                           const double* cg, const double* sg, double out[9]) {
    out[0] = *cb * *cg;
    out[1] = *sa * *sb * *cg - *ca * *sg;
    out[2] = *ca * *sb * *cg + *sa * *sg;
    out[3] = *cb * *sg;
    out[4] = *ca * *cg + *sa * *sb * *sg;
    out[5] = *ca * *sb * *sg - *sa * *cg;
    out[6] = -*sb;
    out[7] = *sa * *cb;
    out[8] = *ca * *cb;
}

std::uint8_t rotation_snap_components(double r[9]) {
    bool changed = false;
    for (int row = 0; row < 3; ++row) {
        double* v = r + 3 * row;
        for (int k = 0; k < 3; ++k) {
            const double size = std::fabs(v[k]);
            if (v[k] == 0.0 || size == 1.0) continue;  // exact: already settled values
            if (size < ZERO_TOLERANCE) {
                v[k] = 0.0;
                changed = true;
            } else if (std::fabs(size - 1.0) < ZERO_TOLERANCE) {
                const double unit = sign_of(v[k]);
                // A component near 1 in size settles the whole row, even where the others exceed
                // the zero tolerance: (0.9999999, 0.0003, 0) becomes (1, 0, 0). Rows are treated
                // separately, so this alone does not make them perpendicular.
                v[0] = v[1] = v[2] = 0.0;
                v[k] = unit;
                changed = true;
                break;
            }
        }
    }
    return changed ? 1 : 0;
}

void rotation_rebuild_step(double r[9], const std::int32_t* flag) {
    if (*flag == 1) rotation_snap_components(r);
    double ca, sa, cb, sb, cg, sg;
    // Going through three cosine and sine pairs and back replaces nine loosely related numbers
    // with a matrix built as a product of turns. The second snap clears the small remainders those
    // products can leave.
    rotation_angle_cos_sin(r, &ca, &sa, &cb, &sb, &cg, &sg);
    rotation_from_cos_sin(&ca, &sa, &cb, &sb, &cg, &sg, r);
    if (*flag == 1) rotation_snap_components(r);
}

std::uint8_t is_orthonormal_frame(const double r[9]) {
    // The comparisons are written negated so that a NaN component fails them and the frame is
    // refused. Handedness is not tested: a mirrored frame with perpendicular unit rows passes.
    for (int row = 0; row < 3; ++row)
        if (!(std::fabs(dot3(r + 3 * row, r + 3 * row) - 1.0) <= ORTHONORMAL_TOLERANCE)) return 0;
    const double d12 = dot3(r, r + 3), d23 = dot3(r + 3, r + 6), d13 = dot3(r, r + 6);
    for (double d : {d12, d23, d13})
        if (!(std::fabs(d) < ORTHONORMAL_TOLERANCE)) return 0;
    return 1;
}

std::int32_t rotation_repair(double r[9]) {
    std::int32_t passes = 0;
    while (is_orthonormal_frame(r) == 0) {
        // The limit ends the loop for input that no rebuild can settle, such as NaN components.
        if (passes == ROTATION_REPAIR_PASSES) {
            report_warning(__FILE__, __LINE__,
                           "A rotation is still not orthonormal after %d repairs.", passes);
            break;
        }
        // Only the first pass snaps components; later ones just rebuild, so values near 0 or 1 are
        // not forced again.
        const std::int32_t flag = passes == 0 ? 1 : 0;
        rotation_rebuild_step(r, &flag);
        ++passes;
    }
    // Says that at least one pass ran, not that the frame is now orthonormal: it is also 1 after
    // the warning.
    return passes > 0 ? 1 : 0;
}

std::int32_t orthonormalise_frame(double frame[9]) {
    double before[6];
    // Only the first two rows are input; the third is written from their cross product, so what it
    // held before does not matter.
    for (int k = 0; k < 6; ++k) before[k] = frame[k];
    for (int k = 0; k < 6; ++k) {
        const double size = std::fabs(frame[k]);
        if (size < ZERO_TOLERANCE)
            frame[k] = 0.0;
        else if (std::fabs(size - 1.0) < ZERO_TOLERANCE)
            frame[k] = sign_of(frame[k]);
    }
    // z is normalised too, so that y = z cross x has unit length also when x and y were not
    // perpendicular; parallel axes leave the frame as the snapping made it.
    double x[3], y[3], normal[3], z[3];
    std::int32_t result = 0;
    if (unit3(frame, x) && unit3(frame + 3, y)) {
        cross3(x, y, normal);
        if (unit3(normal, z)) {
            // x keeps its direction and y is turned to fit: x = (1, 0, 0) and y = (0.6, 0.8, 0)
            // give z = (0, 0, 1) and y = (0, 1, 0). The loop below then reports component 4 moving
            // from 0.6 to 0 and component 5 from 0.8 to 1.
            cross3(z, x, y);
            copy3(x, frame);
            copy3(y, frame + 3);
            copy3(z, frame + 6);
            result = 1;
        }
    }
    for (int k = 0; k < 6; ++k)
        if (std::fabs(frame[k] - before[k]) >= ZERO_TOLERANCE)
            report_warning(__FILE__, __LINE__, "Frame component %d moved from %g to %g.", k + 1,
                           before[k], frame[k]);
    return result;
}

// ---- Others -------------------------------------------------------------------------------------

std::int32_t within_tolerance_above(const double* a, const double* b, const std::int32_t* kind) {
    // One-sided: a may lie any distance below b, and only exceeding b by more than the tolerance
    // gives 0.
    return *a <= *b + tolerance_table_get(*kind) ? 1 : 0;
}

// constinit has the pointer set before any dynamic initialisation, so a callback installed during
// start-up is not overwritten later.
static constinit struct { interrupt_check_fn interrupt_check = nullptr; } frames_state;

// The previous callback is returned so that the caller can put it back; null switches the check
// off.
interrupt_check_fn set_interrupt_check(interrupt_check_fn callback) {
    const interrupt_check_fn previous = frames_state.interrupt_check;
    frames_state.interrupt_check = callback;
    return previous;
}
std::int32_t call_interrupt_check() {
    display_pipeline_words& words = display_pipeline_state();
    std::int32_t result = 0;
    if (words.check_counter > 0 && frames_state.interrupt_check != nullptr)
        result = frames_state.interrupt_check();
    // Cleared even when no callback is installed, so the callback is not called again until the
    // counter has been raised anew.
    words.check_counter = 0;
    return result;
}

void pending_status_report() {
    debug_point_hook();
    // Report mode 1 goes to the message hook alone; the status report below is made in the other
    // modes.
    if (display_pipeline_state().report_mode == 1) {
        const std::int32_t length = 0;
        message_show_hook("", &length);
        return;
    }
    const std::int32_t words[2] = {0, 0};
    report_negative_status(words);
}

void entity_frame_get_ref_b(const entity_tag* tag, double* frame_out) {
    entity_frame_get_ref(tag, frame_out);
}
void entity_frame_get_ref_c(const entity_tag* tag, double* frame_out) {
    entity_frame_get_ref(tag, frame_out);
}

// True means that the frame needed at least one repair pass, so false is the answer for a frame
// that was already orthonormal.
bool frame_repair_in_place(double* frame) {
    return rotation_repair(frame) != 0;
}
