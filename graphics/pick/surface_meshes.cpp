// Surfaces picked as wireframes or as meshes (surface_meshes.h).
#include "graphics/pick/surface_meshes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/drawing_session.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/curve_tests.h"
#include "graphics/pick/device_options.h"
#include "graphics/pick/primitive_tests.h"

namespace {
// A row of nu points spans the u range in nu - MESH_STEP_ALLOWANCE steps (likewise in v).
constexpr double MESH_STEP_ALLOWANCE = 1.0;
// Points of an arc per unit of sqrt(radius) x sweep x second chord factor, and the points added.
constexpr double SURFACE_ARC_POINT_DENSITY = 1.5;
constexpr double SURFACE_ARC_POINT_EXTRA = 0.0;
// Rows about the axis per unit of sqrt(distance) x v span x second chord factor, and the rows
// added; the profile's distance to the axis is taken at this fraction of the u span.
constexpr double SWEEP_ROW_DENSITY = 1.5;
constexpr double SWEEP_ROW_EXTRA = 1.0;
constexpr double SWEEP_DISTANCE_AT = 0.5;
// Rows of a rolling surface per unit of sqrt(radius) x sweep x second chord factor.
constexpr double ROLLING_ROW_DENSITY = 1.5;
// A closed profile answers this from curve_closure_get.
constexpr std::int32_t PROFILE_CLOSED = 2;
// The parallels of a straight profile, whatever the header says, and where the first sits.
constexpr std::int32_t STRAIGHT_PARALLELS = 2;
constexpr double STRAIGHT_PARALLEL_START = -1.0;
constexpr std::int32_t SURFACE_TURN_TOLERANCE_KIND = TOLERANCE_BASE_KIND;
// Classes whose point count the counter leaves as it stands.
constexpr model_class COUNT_KEPT[] = {model_class{1}, model_class{4}, model_class{7}};

struct MeshBuffer {
    std::vector<float> vertices, normals;              // the batch, row after row
    std::vector<float> first_vertices, first_normals;  // the mesh's first row
    std::size_t row_start = 0;                         // where the current row starts (floats)
    std::int32_t row_length = 0, row_count = 0, vertex_count = 0;
    float normal[3] = {};
    std::int32_t flush_pending = 0;
    surface_mesh_hook_fn hook = nullptr;
    std::int32_t strip_limit = MESH_STRIP_LIMIT_DEFAULT;
};
MeshBuffer& mesh_buffer() {
    static MeshBuffer buffer;
    return buffer;
}

double second_chord_factor() {
    return view_mapping_get().dash_units[1];
}

// A count computed as a double, bounded before it becomes an integer (not a number: 0).
std::int32_t mesh_bounded(double count) {
    if (!(count >= 0.0)) return 0;
    return static_cast<std::int32_t>(std::min(count, MESH_POINTS_MAX));
}

bool full_turn(double span) {
    std::int32_t full = 0;
    (void)within_tolerance(&span, &CURVE_FULL_TURN, &SURFACE_TURN_TOLERANCE_KIND, &full);
    return full != 0;
}

// The surface's revolution: the profile record, its interval and the unit axis.
struct Revolution {
    revolution_record record{};
    bool straight = false;
    Revolution(std::int32_t* header, double* geometry) {
        record.header = header + SURFACE_WORD_PROFILE;
        record.geometry = geometry + SURFACE_AT_PROFILE;
        record.interval[0] = geometry[SURFACE_AT_PROFILE_INTERVAL];
        record.interval[1] = geometry[SURFACE_AT_PROFILE_INTERVAL + 1];
        const double* axis = geometry + SURFACE_AT_AXIS;
        const double length = std::hypot(axis[0], axis[1], axis[2]);
        for (int k = 0; k < 3; ++k) {
            record.axis[k] = length > 0.0 ? axis[k] / length : 0.0;
            record.axis_point[k] = geometry[SURFACE_AT_AXIS_POINT + k];
        }
        straight = header[SURFACE_WORD_PROFILE_SORT] == CLASS_STRAIGHT_PROFILE.value;
    }
    // The profile's point at u (a fraction of the profile's interval), turned by v, with the
    // surface's normal there.
    void point_normal(double u, double v, double point[3], double normal[3]) const {
        double profile_point[3], profile_tangent[3];
        profile_point_tangent(u, profile_point, profile_tangent);
        const double parameters[2] = {u, v};
        double tangent[3], around[3];
        revolved_frame_turn(&record, parameters, profile_point, profile_tangent, point, tangent,
                            around, normal);
    }
    // The profile's point at u (a fraction of its interval) and its derivative by u.
    void profile_point_tangent(double u, double point[3], double tangent[3]) const {
        const double span = record.interval[1] - record.interval[0];
        const double t = record.interval[0] + u * span;
        if (straight) {
            straight_profile_point_at(record.header, record.geometry, &t, point);
            for (int k = 0; k < 3; ++k)
                tangent[k] = (record.geometry[3 + k] - record.geometry[k]) * span;
        } else {
            curve_record_point_tangent_at(record.header, record.geometry, &t, point, tangent);
            for (int k = 0; k < 3; ++k) tangent[k] *= span;
        }
    }
};

// The unit normal from the derivatives along u and v (zero where they are parallel).
void sample_normal(const double along_u[3], const double along_v[3], double normal[3]) {
    const double n[3] = {along_u[1] * along_v[2] - along_u[2] * along_v[1],
                         along_u[2] * along_v[0] - along_u[0] * along_v[2],
                         along_u[0] * along_v[1] - along_u[1] * along_v[0]};
    const double length = std::hypot(n[0], n[1], n[2]);
    for (int k = 0; k < 3; ++k) normal[k] = length > 0.0 ? n[k] / length : 0.0;
}

// The point and derivative of boundary curve k (from 0) at its own parameter t.
void boundary_point_tangent(std::int32_t* header, double* geometry, std::int32_t k, double t,
                            double point[3], double tangent[3]) {
    std::fill(point, point + 3, 0.0);
    std::fill(tangent, tangent + 3, 0.0);
    curve_record_point_tangent_at(header + SURFACE_WORD_CURVES + k * CURVE_HEADER_WORDS,
                                  geometry + SURFACE_AT_CURVES + k * CURVE_GEOMETRY_DOUBLES, &t,
                                  point, tangent);
}

// A surface the mesh samples, by its class (a derived surface by the class it derives from):
// - swept and revolved: the profile turned about the axis;
// - extruded: the profile's point at u (a fraction of its interval) moved by v along the unit
//   axis;
// - between two curves (ruled and two-curve): the straight piece from boundary curve 1 to
//   boundary curve 2, both at their own parameter u, at the fraction of the v range v has run;
// - a patch of four boundary curves: the patch that blends curves 1 (first v) and 3 (last v),
//   taken at u, with curves 2 (first u) and 4 (last u), taken at v, less the blend of its corners;
//   a spanned patch and a control-net surface the same of curves 1 and 2 (its first and last
//   rows) along u and curves 3 and 4 (its first and last columns) along v;
// - a surface of one radius: the sphere of that radius about the axis point, u its latitude from
//   the equator towards the unit axis and v its longitude from the axis's first normal;
// - a rolling surface: the circle of its radius about boundary curve 1 (the centres), at u, from
//   the direction of boundary curve 2 towards that of curve 3, turned through the sweep as v runs
//   through its range.
// Other classes are not sampled.
class SurfaceSample {
public:
    SurfaceSample(std::int32_t* header, double* geometry)
        : header_(header), geometry_(geometry), revolution_(header, geometry) {
        sort_ = model_class{header[SURFACE_WORD_SORT]} == CLASS_DERIVED_SURFACE
                    ? model_class{header[SURFACE_WORD_UNDERLYING]}
                    : model_class{header[SURFACE_WORD_SORT]};
        for (int k = 0; k < 2; ++k) {
            u_range_[k] = geometry[SURFACE_AT_U_RANGE + k];
            v_range_[k] = geometry[SURFACE_AT_V_RANGE + k];
        }
    }
    bool sampled() const {
        return sort_ == CLASS_SWEPT_SURFACE || sort_ == CLASS_REVOLVED_SURFACE ||
               sort_ == CLASS_EXTRUDED_SURFACE || sort_ == CLASS_RULED_SURFACE ||
               sort_ == CLASS_TWO_CURVE_SURFACE || sort_ == CLASS_BOUNDED_PATCH ||
               sort_ == CLASS_SPANNED_PATCH || sort_ == CLASS_CONTROL_NET_SURFACE ||
               sort_ == CLASS_RADIUS_SURFACE || sort_ == CLASS_ROLLING_SURFACE;
    }
    void point_normal(double u, double v, double point[3], double normal[3]) const {
        if (sort_ == CLASS_EXTRUDED_SURFACE) return extruded(u, v, point, normal);
        if (sort_ == CLASS_RULED_SURFACE || sort_ == CLASS_TWO_CURVE_SURFACE)
            return between_curves(u, v, point, normal);
        if (sort_ == CLASS_BOUNDED_PATCH) return patch({0, 2, 1, 3}, u, v, point, normal);
        if (sort_ == CLASS_SPANNED_PATCH || sort_ == CLASS_CONTROL_NET_SURFACE)
            return patch({0, 1, 2, 3}, u, v, point, normal);
        if (sort_ == CLASS_RADIUS_SURFACE) return sphere(u, v, point, normal);
        if (sort_ == CLASS_ROLLING_SURFACE) return rolling(u, v, point, normal);
        revolution_.point_normal(u, v, point, normal);
    }

private:
    void extruded(double u, double v, double point[3], double normal[3]) const {
        double along_u[3];
        revolution_.profile_point_tangent(u, point, along_u);
        const double* axis = revolution_.record.axis;
        for (int k = 0; k < 3; ++k) point[k] += v * axis[k];
        sample_normal(along_u, axis, normal);
    }
    // How far v has run through the v range, and the derivative of that fraction by v.
    double v_fraction(double v, double* rate) const {
        const double span = v_range_[1] - v_range_[0];
        *rate = span != 0.0 ? 1.0 / span : 0.0;
        return (v - v_range_[0]) * *rate;
    }
    void between_curves(double u, double v, double point[3], double normal[3]) const {
        double first[3], first_tangent[3], second[3], second_tangent[3], rate = 0.0;
        boundary_point_tangent(header_, geometry_, 0, u, first, first_tangent);
        boundary_point_tangent(header_, geometry_, 1, u, second, second_tangent);
        const double s = v_fraction(v, &rate);
        double along_u[3], along_v[3];
        for (int k = 0; k < 3; ++k) {
            point[k] = (1.0 - s) * first[k] + s * second[k];
            along_u[k] = (1.0 - s) * first_tangent[k] + s * second_tangent[k];
            along_v[k] = (second[k] - first[k]) * rate;
        }
        sample_normal(along_u, along_v, normal);
    }
    // The boundary curves of a patch (from 0): the curves along u at the first and last v, and
    // the curves along v at the first and last u.
    struct PatchCurves {
        std::int32_t low, high, left, right;
    };
    void patch(PatchCurves c, double u, double v, double point[3], double normal[3]) const {
        const double u_span = u_range_[1] - u_range_[0];
        const double u_rate = u_span != 0.0 ? 1.0 / u_span : 0.0;
        const double r = (u - u_range_[0]) * u_rate;
        double v_rate = 0.0;
        const double s = v_fraction(v, &v_rate);
        double low[3], low_t[3], high[3], high_t[3], left[3], left_t[3], right[3], right_t[3];
        boundary_point_tangent(header_, geometry_, c.low, u, low, low_t);
        boundary_point_tangent(header_, geometry_, c.high, u, high, high_t);
        boundary_point_tangent(header_, geometry_, c.left, v, left, left_t);
        boundary_point_tangent(header_, geometry_, c.right, v, right, right_t);
        double corner[4][3], unused[3];  // (u0, v0), (u1, v0), (u0, v1), (u1, v1)
        boundary_point_tangent(header_, geometry_, c.low, u_range_[0], corner[0], unused);
        boundary_point_tangent(header_, geometry_, c.low, u_range_[1], corner[1], unused);
        boundary_point_tangent(header_, geometry_, c.high, u_range_[0], corner[2], unused);
        boundary_point_tangent(header_, geometry_, c.high, u_range_[1], corner[3], unused);
        double along_u[3], along_v[3];
        for (int k = 0; k < 3; ++k) {
            const double corners = (1 - r) * (1 - s) * corner[0][k] + r * (1 - s) * corner[1][k] +
                                   (1 - r) * s * corner[2][k] + r * s * corner[3][k];
            point[k] = (1 - s) * low[k] + s * high[k] + (1 - r) * left[k] + r * right[k] - corners;
            const double corners_u = u_rate * (-(1 - s) * corner[0][k] + (1 - s) * corner[1][k] -
                                               s * corner[2][k] + s * corner[3][k]);
            const double corners_v = v_rate * (-(1 - r) * corner[0][k] - r * corner[1][k] +
                                               (1 - r) * corner[2][k] + r * corner[3][k]);
            along_u[k] =
                (1 - s) * low_t[k] + s * high_t[k] + u_rate * (right[k] - left[k]) - corners_u;
            along_v[k] =
                v_rate * (high[k] - low[k]) + (1 - r) * left_t[k] + r * right_t[k] - corners_v;
        }
        sample_normal(along_u, along_v, normal);
    }

    // The point of a sphere of radius rho about the centre, at latitude u and longitude v about
    // the unit pole, measured from the pole's first normal; the normal points outwards.
    void sphere(double u, double v, double point[3], double normal[3]) const {
        const double* pole = revolution_.record.axis;
        const double* centre = revolution_.record.axis_point;
        double first[3], second[3];
        pole_normals(pole, first, second);
        const double rho = geometry_[SURFACE_AT_RADIUS];
        for (int k = 0; k < 3; ++k) {
            normal[k] = std::cos(u) * (std::cos(v) * first[k] + std::sin(v) * second[k]) +
                        std::sin(u) * pole[k];
            point[k] = centre[k] + rho * normal[k];
        }
    }
    // Two unit normals of the unit pole, the second the pole times the first: the first is the
    // part of the x axis across the pole (of the y axis for a pole along x).
    static void pole_normals(const double pole[3], double first[3], double second[3]) {
        const double x[3] = {1.0, 0.0, 0.0}, y[3] = {0.0, 1.0, 0.0};
        const double* towards = std::fabs(pole[0]) < 0.9 ? x : y;
        const double along = towards[0] * pole[0] + towards[1] * pole[1] + towards[2] * pole[2];
        for (int k = 0; k < 3; ++k) first[k] = towards[k] - along * pole[k];
        const double length = std::hypot(first[0], first[1], first[2]);
        for (int k = 0; k < 3; ++k) first[k] = length > 0.0 ? first[k] / length : 0.0;
        second[0] = pole[1] * first[2] - pole[2] * first[1];
        second[1] = pole[2] * first[0] - pole[0] * first[2];
        second[2] = pole[0] * first[1] - pole[1] * first[0];
    }
    // The rolling circle at u: about the centre on curve 1, in the plane of the directions towards
    // curves 2 and 3, from the first turned through the v fraction of the sweep; the normal
    // points from the centre.
    void rolling(double u, double v, double point[3], double normal[3]) const {
        double centre[3], from[3], to[3], unused[3], rate = 0.0;
        boundary_point_tangent(header_, geometry_, 0, u, centre, unused);
        boundary_point_tangent(header_, geometry_, 1, u, from, unused);
        boundary_point_tangent(header_, geometry_, 2, u, to, unused);
        double first[3], second[3];
        for (int k = 0; k < 3; ++k) {
            first[k] = from[k] - centre[k];
            second[k] = to[k] - centre[k];
        }
        unit(first);
        const double along = first[0] * second[0] + first[1] * second[1] + first[2] * second[2];
        for (int k = 0; k < 3; ++k) second[k] -= along * first[k];
        unit(second);
        const double turn = v_fraction(v, &rate) * geometry_[SURFACE_AT_SWEEP];
        const double rho = geometry_[SURFACE_AT_RADIUS];
        for (int k = 0; k < 3; ++k) {
            normal[k] = std::cos(turn) * first[k] + std::sin(turn) * second[k];
            point[k] = centre[k] + rho * normal[k];
        }
    }
    static void unit(double v[3]) {
        const double length = std::hypot(v[0], v[1], v[2]);
        for (int k = 0; k < 3; ++k) v[k] = length > 0.0 ? v[k] / length : 0.0;
    }

    std::int32_t* header_;
    double* geometry_;
    Revolution revolution_;
    model_class sort_{0};
    double u_range_[2] = {}, v_range_[2] = {};
};

// One parallel: the circle through the profile's point at u about the axis, from vs to ve, in a
// frame whose third axis is the axis and whose first points at the profile's point.
void parallel_draw(curve_record_point_fn profile_point, const Revolution& surface, double u,
                   const double v_range[2], double point_out[3], std::int32_t* hit_out) {
    double p[3];
    const double parameters[2] = {u, 0.0};
    revolved_point_at(profile_point, &surface.record, parameters, p);
    double foot[3], r = 0.0;
    std::int32_t status = 0;
    (void)distance_point_line(surface.record.axis_point, surface.record.axis, p, &status, foot, &r);
    if (!(r > 0.0)) return;  // on the axis: no circle
    double frame[9];
    for (int k = 0; k < 3; ++k) {
        frame[k] = (p[k] - foot[k]) / r;
        frame[6 + k] = surface.record.axis[k];
    }
    frame[3] = frame[7] * frame[2] - frame[8] * frame[1];
    frame[4] = frame[8] * frame[0] - frame[6] * frame[2];
    frame[5] = frame[6] * frame[1] - frame[7] * frame[0];
    // The centre in the frame's terms; the transposed frame places the circle back.
    double arc[6] = {v_range[0], v_range[1], 0, 0, 0, r};
    for (int i = 0; i < 3; ++i)
        arc[2 + i] =
            frame[3 * i] * foot[0] + frame[3 * i + 1] * foot[1] + frame[3 * i + 2] * foot[2];
    double placement[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) placement[3 * i + j] = frame[3 * j + i];
    double end[3];
    std::int32_t visible = 0;
    (void)pick_test_with_transform(arc, placement, end, &visible);
    if (visible == 0) return;
    *hit_out = 1;
    std::copy(end, end + 3, point_out);
}

void mesh_batch_send(MeshBuffer& mesh) {
    if (mesh.hook != nullptr && mesh.row_count > 0) {
        const surface_mesh_record record{mesh.row_length, mesh.row_count, mesh.vertices.data(),
                                         mesh.normals.data()};
        mesh.hook(record);
    }
}

void point_through_placements(const double in[3], bool translate, double out[3]) {
    if (display_matrix_depth() == 0) {
        std::copy(in, in + 3, out);
        return;
    }
    const display_matrix m = display_matrix_get();
    for (int i = 0; i < 3; ++i)
        out[i] = m.m[3 * i] * in[0] + m.m[3 * i + 1] * in[1] + m.m[3 * i + 2] * in[2] +
                 (translate ? m.t[i] : 0.0);
}
}  // namespace

void straight_profile_point_at(std::int32_t*, double* geometry, const double* t, double* out) {
    for (int k = 0; k < 3; ++k) out[k] = geometry[k] + (geometry[3 + k] - geometry[k]) * *t;
}

void curve_point_count_by_kind(std::int32_t* header, double* geometry, std::int32_t* count) {
    const model_class sort{header[CURVE_HEADER_CLASS]};
    const double f2 = second_chord_factor();
    if (sort == CLASS_LINE) {
        *count = 2;
    } else if (sort == CLASS_ARC) {
        const double sweep = geometry[1] - geometry[0];
        const double points =
            std::sqrt(std::fabs(geometry[5])) * sweep * f2 * SURFACE_ARC_POINT_DENSITY +
            SURFACE_ARC_POINT_EXTRA;
        *count = mesh_bounded(points) + 1;
        note_chord_approximation();
    } else if (sort == CLASS_CONIC) {
        std::int32_t chords = 0;
        conic_chord_count(header, geometry, &f2, &chords);
        *count = std::min(chords, static_cast<std::int32_t>(MESH_POINTS_MAX) - 1) + 1;
        note_chord_approximation();
    } else if (sort == CLASS_PIECEWISE || sort == CLASS_SPLINE) {
        std::int32_t chords = 0;
        if (sort == CLASS_PIECEWISE)
            piecewise_chord_count(header, geometry, &f2, &chords);
        else
            spline_chord_count(header, geometry, &f2, &chords);
        *count = std::min(chords, static_cast<std::int32_t>(MESH_POINTS_MAX) - 1) + 1;
        note_chord_approximation();
    } else if (std::find(std::begin(COUNT_KEPT), std::end(COUNT_KEPT), sort) ==
               std::end(COUNT_KEPT)) {
        *count = 1;
    }
}

std::int32_t pick_test_revolved_surface(std::int32_t* header, double* geometry,
                                        curve_record_point_fn profile_point, double point_out[3],
                                        std::int32_t* hit_out) {
    *hit_out = 0;
    const std::int32_t m = header[SURFACE_WORD_PARALLELS], n = header[SURFACE_WORD_MERIDIANS];
    if (m == 0 && n == 0) return 0;
    const Revolution surface(header, geometry);
    const double u0 = geometry[SURFACE_AT_U_RANGE], u1 = geometry[SURFACE_AT_U_RANGE + 1];
    const double v_range[2] = {geometry[SURFACE_AT_V_RANGE], geometry[SURFACE_AT_V_RANGE + 1]};
    const double du = u1 - u0;

    // Parallels.
    double step = du / (m + 1);
    std::int32_t parallels = std::max(m, 0);
    double u = u0 + step;
    if (surface.straight) {
        parallels = STRAIGHT_PARALLELS;
        u = STRAIGHT_PARALLEL_START + step;
    } else if (header[SURFACE_WORD_CLOSURE] != SURFACE_CLOSURE_UNASKED && m != 0) {
        const entity_tag profile =
            static_cast<entity_tag>(header[SURFACE_WORD_PROFILE + CURVE_HEADER_TAG]);
        std::int32_t closure = 0;
        (void)curve_closure_get(&profile, &closure);
        if (closure == PROFILE_CLOSED) {
            step = du / m;  // evenly round the closed profile, the seam once
            u = u0;
        }
    }
    for (std::int32_t i = 0; i < parallels; ++i, u += step)
        parallel_draw(profile_point, surface, u, v_range, point_out, hit_out);

    // Meridians.
    (void)polyline_begin();
    const double v_span = v_range[1] - v_range[0];
    double v_step = v_span / (n + 1);
    double v = v_range[0] + v_step;
    if (full_turn(v_span) && n != 0) {
        v_step = v_span / n;
        v = v_range[0];
    }
    std::int32_t profile_points = 0;
    curve_point_count_by_kind(header + SURFACE_WORD_PROFILE, geometry + SURFACE_AT_PROFILE,
                              &profile_points);
    const std::int32_t q = parallels;
    const double count = profile_points < 3
                             ? 2.0
                             : static_cast<double>(q + 1) * (profile_points / (q + 1) + 1) + 1.0;
    const std::int32_t points = std::max(mesh_bounded(count), 2);
    const double u_step = du / (points - 1);
    for (std::int32_t j = 0; j < std::max(n, 0); ++j, v += v_step) {
        for (std::int32_t i = 0; i < points; ++i) {
            const double parameters[2] = {u0 + u_step * i, v};
            double at[3];
            revolved_point_at(profile_point, &surface.record, parameters, at);
            if (i == 0) {
                double window[3];
                std::int32_t shown = 0;
                (void)display_move_to(at, window, &shown);
                continue;
            }
            double start[3], end[3];
            std::int32_t visible = 0, drawn = 0;
            (void)display_line_to(at, start, &visible, end, &drawn);
            if (visible == 0) continue;
            *hit_out = 1;
            std::copy(end, end + 3, point_out);
        }
    }
    (void)polyline_end();
    return 0;
}

surface_mesh_hook_fn surface_mesh_hook_set(surface_mesh_hook_fn hook) {
    MeshBuffer& mesh = mesh_buffer();
    const surface_mesh_hook_fn previous = mesh.hook;
    mesh.hook = hook;
    return previous;
}

std::int32_t surface_mesh_mode_get() {
    return device_options_get().mesh_mode != 0 ? 1 : 0;
}
std::int32_t mesh_strip_limit_get() {
    return mesh_buffer().strip_limit;
}
void mesh_strip_limit_set(std::int32_t limit) {
    mesh_buffer().strip_limit = std::max(limit, 2);
}

void mesh_begin() {
    MeshBuffer& mesh = mesh_buffer();
    mesh.vertices.clear();
    mesh.normals.clear();
    mesh.first_vertices.clear();
    mesh.first_normals.clear();
    mesh.row_start = 0;
    mesh.row_length = mesh.row_count = mesh.vertex_count = 0;
    mesh.flush_pending = 1;
}

void mesh_row_begin() {
    MeshBuffer& mesh = mesh_buffer();
    mesh.row_start = mesh.vertices.size();
    mesh.vertex_count = 0;
}

void mesh_normal_set(const double normal[3]) {
    double turned[3];
    point_through_placements(normal, false, turned);
    MeshBuffer& mesh = mesh_buffer();
    for (int k = 0; k < 3; ++k) mesh.normal[k] = static_cast<float>(turned[k]);
}

void mesh_vertex_add(const double point[3], std::int32_t* status, std::int32_t* visible) {
    double placed[3];
    point_through_placements(point, true, placed);
    MeshBuffer& mesh = mesh_buffer();
    for (int k = 0; k < 3; ++k) {
        mesh.vertices.push_back(static_cast<float>(placed[k]));
        mesh.normals.push_back(mesh.normal[k]);
    }
    ++mesh.vertex_count;
    *status = 1;
    *visible = 1;
}

void mesh_row_end() {
    MeshBuffer& mesh = mesh_buffer();
    if (mesh.row_count == 0) {
        mesh.row_length = mesh.vertex_count;
        mesh.row_count = 1;
        mesh.first_vertices.assign(mesh.vertices.begin() + mesh.row_start, mesh.vertices.end());
        mesh.first_normals.assign(mesh.normals.begin() + mesh.row_start, mesh.normals.end());
        return;
    }
    ++mesh.row_count;
    if (mesh.row_count < MESH_BATCH_ROWS) return;
    // A full buffer goes to the device; its last row starts the next batch.
    mesh_batch_send(mesh);
    const auto last = static_cast<std::ptrdiff_t>(mesh.row_start);
    mesh.vertices.erase(mesh.vertices.begin(), mesh.vertices.begin() + last);
    mesh.normals.erase(mesh.normals.begin(), mesh.normals.begin() + last);
    mesh.row_start = 0;
    mesh.row_count = 1;
}

void mesh_row_repeat_first() {
    MeshBuffer& mesh = mesh_buffer();
    ++mesh.row_count;
    mesh.row_start = mesh.vertices.size();
    mesh.vertices.insert(mesh.vertices.end(), mesh.first_vertices.begin(),
                         mesh.first_vertices.end());
    mesh.normals.insert(mesh.normals.end(), mesh.first_normals.begin(), mesh.first_normals.end());
}

void mesh_emit() {
    MeshBuffer& mesh = mesh_buffer();
    mesh_batch_send(mesh);
    mesh.flush_pending = 0;
}

void mesh_begin_alt() {
    mesh_begin();
}
void mesh_row_begin_alt() {
    mesh_row_begin();
}
void mesh_normal_set_alt(const double normal[3]) {
    mesh_normal_set(normal);
}
void mesh_vertex_add_alt(const double point[3], std::int32_t* status, std::int32_t* visible) {
    mesh_vertex_add(point, status, visible);
}
void mesh_row_end_alt() {
    mesh_row_end();
}
void mesh_row_repeat_first_alt() {
    mesh_row_repeat_first();
}
void mesh_emit_alt() {
    mesh_emit();
}

namespace {
// The point count of boundary curve k (from 0) at the second chord factor.
std::int32_t boundary_count(std::int32_t* header, double* geometry, std::int32_t k) {
    std::int32_t count = 0;
    curve_point_count_by_kind(header + SURFACE_WORD_CURVES + k * CURVE_HEADER_WORDS,
                              geometry + SURFACE_AT_CURVES + k * CURVE_GEOMETRY_DOUBLES, &count);
    return count;
}
// The chord count of the control-net row or column whose spline record is boundary curve k.
std::int32_t net_chords(std::int32_t* header, double* geometry, std::int32_t k) {
    std::int32_t* curve = header + SURFACE_WORD_CURVES + k * CURVE_HEADER_WORDS;
    if (model_class{curve[CURVE_HEADER_CLASS]} != CLASS_SPLINE) return 0;
    const double f2 = second_chord_factor();
    std::int32_t chords = 0;
    spline_chord_count(curve, geometry + SURFACE_AT_CURVES + k * CURVE_GEOMETRY_DOUBLES, &f2,
                       &chords);
    return std::min(chords, static_cast<std::int32_t>(MESH_POINTS_MAX));
}
}  // namespace

void surface_mesh_density(std::int32_t* header, double* geometry, std::int32_t* nu,
                          std::int32_t* nv, std::int32_t* strips, std::int32_t* strip_length) {
    // A derived surface is counted as the surface it derives from.
    const model_class sort = model_class{header[SURFACE_WORD_SORT]} == CLASS_DERIVED_SURFACE
                                 ? model_class{header[SURFACE_WORD_UNDERLYING]}
                                 : model_class{header[SURFACE_WORD_SORT]};
    std::int32_t* profile_header = header + SURFACE_WORD_PROFILE;
    double* profile_geometry = geometry + SURFACE_AT_PROFILE;
    const double u0 = geometry[SURFACE_AT_U_RANGE], u1 = geometry[SURFACE_AT_U_RANGE + 1];
    const double v_span = geometry[SURFACE_AT_V_RANGE + 1] - geometry[SURFACE_AT_V_RANGE];
    if (sort == CLASS_SWEPT_SURFACE || sort == CLASS_REVOLVED_SURFACE) {
        curve_point_count_by_kind(profile_header, profile_geometry, nu);
        const Revolution surface(header, geometry);
        const double parameters[2] = {(u1 - u0) * SWEEP_DISTANCE_AT, 0.0};
        double p[3], foot[3], rho = 0.0;
        revolved_point_at(surface.straight ? straight_profile_point_at : curve_record_point_at,
                          &surface.record, parameters, p);
        std::int32_t status = 0;
        (void)distance_point_line(surface.record.axis_point, surface.record.axis, p, &status, foot,
                                  &rho);
        *nv = mesh_bounded(std::sqrt(rho) * v_span * second_chord_factor() * SWEEP_ROW_DENSITY +
                           SWEEP_ROW_EXTRA);
    } else if (sort == CLASS_EXTRUDED_SURFACE) {
        curve_point_count_by_kind(profile_header, profile_geometry, nu);
        *nv = 2;
    } else if (sort == CLASS_RULED_SURFACE || sort == CLASS_TWO_CURVE_SURFACE) {
        *nu = std::max(boundary_count(header, geometry, 0), boundary_count(header, geometry, 1));
        std::int32_t none = 0;
        const double zero = 0.0;
        if (sort == CLASS_RULED_SURFACE)
            (void)within_tolerance(&geometry[SURFACE_AT_CURVE_SPANS], &zero,
                                   &SURFACE_TURN_TOLERANCE_KIND, &none);
        if (none != 0) --*nu;
        *nv = 2;
    } else if (sort == CLASS_BOUNDED_PATCH) {
        *nu = std::max(boundary_count(header, geometry, 0), boundary_count(header, geometry, 2));
        *nv = std::max(boundary_count(header, geometry, 1), boundary_count(header, geometry, 3));
    } else if (sort == CLASS_SPANNED_PATCH) {
        std::int32_t counts[SURFACE_BOUNDARY_CURVES];
        for (std::int32_t k = 0; k < SURFACE_BOUNDARY_CURVES; ++k) {
            counts[k] = boundary_count(header, geometry, k);
            const double part = geometry[SURFACE_AT_CURVE_SPANS + 2 * k];
            const double full = geometry[SURFACE_AT_CURVE_SPANS + 2 * k + 1];
            if (full != 0.0) counts[k] = mesh_bounded(counts[k] * std::fabs(part / full));
        }
        *nu = std::max(counts[0], counts[1]);
        *nv = std::max(counts[2], counts[3]);
    } else if (sort == CLASS_CONTROL_NET_SURFACE) {
        *nu = std::max(net_chords(header, geometry, 0), net_chords(header, geometry, 1));
        *nv = std::max(net_chords(header, geometry, 2), net_chords(header, geometry, 3));
    } else if (sort == CLASS_ROLLING_SURFACE) {
        const double root = std::sqrt(geometry[SURFACE_AT_RADIUS]) * second_chord_factor();
        *nv = mesh_bounded(root * geometry[SURFACE_AT_SWEEP] * ROLLING_ROW_DENSITY);
        *nu = std::max(boundary_count(header, geometry, 1), boundary_count(header, geometry, 2));
    } else if (sort == CLASS_RADIUS_SURFACE) {
        const double root = std::sqrt(geometry[SURFACE_AT_RADIUS]) * second_chord_factor();
        *nu = mesh_bounded(root * (u1 - u0) * SWEEP_ROW_DENSITY + SWEEP_ROW_EXTRA);
        *nv = mesh_bounded(root * v_span * SWEEP_ROW_DENSITY + SWEEP_ROW_EXTRA);
    }
    *nu = std::min(std::max(*nu, header[SURFACE_WORD_PARALLELS] + 2),
                   static_cast<std::int32_t>(MESH_POINTS_MAX));
    *nv = std::min(std::max(*nv, header[SURFACE_WORD_MERIDIANS] + 2),
                   static_cast<std::int32_t>(MESH_POINTS_MAX));
    const std::int32_t limit = mesh_strip_limit_get();
    *strips = (*nu + limit - 1) / limit;
    *strip_length = (*nu + *strips - 1) / *strips;
    *nu = *strips * *strip_length;
}

std::int32_t surface_mesh_send(std::int32_t* header, double* geometry) {
    const SurfaceSample surface(header, geometry);
    if (!surface.sampled()) return 0;
    const double u0 = geometry[SURFACE_AT_U_RANGE], u1 = geometry[SURFACE_AT_U_RANGE + 1];
    const double vs = geometry[SURFACE_AT_V_RANGE], ve = geometry[SURFACE_AT_V_RANGE + 1];
    std::int32_t nu = 0, nv = 0, strips = 0, strip_length = 0;
    surface_mesh_density(header, geometry, &nu, &nv, &strips, &strip_length);
    const double u_step = (u1 - u0) / (nu - MESH_STEP_ALLOWANCE);
    const double v_step = (ve - vs) / (nv - MESH_STEP_ALLOWANCE);
    const bool periodic = full_turn(ve - vs);
    if (periodic) --nv;  // the first row closes the surface instead
    std::int32_t sent = 0;
    double strip_start = u0;
    for (std::int32_t s = 1; s <= strips; ++s) {
        const std::int32_t points = s == 1 ? strip_length : strip_length + 1;
        mesh_begin();
        double v = vs, last_u = strip_start;
        for (std::int32_t row = 0; row < nv; ++row, v += v_step) {
            mesh_row_begin();
            double u = strip_start;
            for (std::int32_t i = 0; i < points; ++i, u += u_step) {
                double point[3], normal[3];
                surface.point_normal(u, v, point, normal);
                mesh_normal_set(normal);
                std::int32_t status = 0, visible = 0;
                mesh_vertex_add(point, &status, &visible);
                last_u = u;
            }
            mesh_row_end();
        }
        if (periodic) mesh_row_repeat_first();
        mesh_emit();
        if (points > 1) sent = 1;
        strip_start = last_u;
    }
    return sent;
}

std::int32_t pick_test_surface_mesh(std::int32_t* header, double* geometry, std::int32_t* hit_out) {
    *hit_out = surface_mesh_send(header, geometry) != 0 ? 1 : 0;
    return 0;
}
