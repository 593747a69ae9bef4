// Kernel faces in the drawing: the drawing holds no surfaces, so a converted face (class 710) is
// drawn as a rectangular mesh of its surface's points (class 401), with grid sizes chosen by the
// surface's class; a planar face (class 220) is drawn by its four corners and passes its edge
// curves on to the resolution. The face and its geometry are only read: a face resolved again
// (under another placement) gives the same mesh, placed anew.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "export/convert/converter_attrs.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/face_attrs.h"
#include "export/convert/neutral_surfaces.h"
#include "export/convert/resolve.h"
#include "export/convert/resolve_output.h"
#include "export/convert/solid_attrs.h"
#include "export/params/param_names.h"
#include "export/params/params.h"

namespace {

using resolve_output::Output;
using resolve_output::placed;

constexpr std::int32_t MESH_FLAG = 16;  // the drawing's 3D polygon mesh
// Grid points per unit of a face's parameter range for the classes that size a direction by
// its range (ranges in radians: 16 points to a full turn), and the term added before the whole
// part is taken.
constexpr double RANGE_DENSITY = 8.0 / 3.141592653589793;
constexpr double RANGE_ROUNDING = 1.0;
// The first parameter of a turned grid runs over the whole basis curve.
constexpr double TURN_SPAN = 1.0;
constexpr std::int32_t TURN_MINIMUM = 3;
constexpr std::int32_t DEFAULT_SURFACE_DENSITY = 8;

struct Range {
    double low = 0.0, high = 1.0;
};

// What a sub-handler works on: the face's two ranges as copies. Nothing here is written back to
// the face or its geometry (a surface of class 420 is evaluated as the class-190 surface it is,
// with its ranges exchanged in the copies).
struct FaceGrid {
    neutral_entity* face;
    neutral_entity* geometry;
    Range ranges[2];
    bool ranges_read;
};

enum class Sampling { plain, turned, scaled };

std::int32_t class_of(const neutral_entity* entity) {
    std::int32_t class_number = 0;
    return entity_class(entity, &class_number) == NEUTRAL_OK ? class_number : 0;
}

// The count from a face range: its length times the density, plus the rounding term, cut to its
// whole part; the default when the face has no ranges.
std::int32_t count_from_range(const FaceGrid& grid, std::int32_t r, std::int32_t fallback) {
    if (!grid.ranges_read) return fallback;
    const double length = grid.ranges[r].high - grid.ranges[r].low;
    return static_cast<std::int32_t>(std::trunc(length * RANGE_DENSITY + RANGE_ROUNDING));
}

// The sample count of basis curve n of the geometry (or of a curve); the count stays when the
// curve cannot be read.
void basis_sample_count(const neutral_entity* geometry, const attribute_descriptor& curves,
                        std::int32_t n, std::int32_t* count) {
    neutral_entity* curve = nullptr;
    if (neutral_attr_read(geometry, curves, n, &curve) != NEUTRAL_OK || curve == nullptr) return;
    (void)curve_sample_count(curve, count);
}

// The largest sample count of the curves of a list attribute; the default when there is none.
std::int32_t largest_count(const neutral_entity* geometry, const attribute_descriptor& curves) {
    std::int32_t n = 0, largest = 0;
    if (neutral_attr_count(geometry, &curves, &n) != NEUTRAL_OK) n = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        std::int32_t count = 0;
        basis_sample_count(geometry, curves, i, &count);
        largest = std::max(largest, count);
    }
    return largest > 0 ? largest : 16;
}

// The number of distinct knot steps in the valid range of one direction of a B-spline face.
std::int32_t knot_steps(const neutral_entity* geometry, const attribute_descriptor& knots,
                        std::int32_t order, std::int32_t count) {
    std::vector<double> breaks;
    if (resolve_output::knot_breaks(geometry, knots, order, count, &breaks) != 0) return 1;
    return std::max(static_cast<std::int32_t>(breaks.size()) - 1, 1);
}

std::int32_t surface_density(const char* name) {
    std::int32_t density = DEFAULT_SURFACE_DENSITY;
    if (param_get_int(name, &density) != 0 || density < 1) density = DEFAULT_SURFACE_DENSITY;
    return density;
}

}  // namespace

// The mesh of nu x nv points (rows of constant u first) under the transform.
static std::int32_t mesh_output_create(neutral_entity* source, const neutral_point* points,
                                       const double* transform, std::int32_t nu, std::int32_t nv,
                                       std::int32_t target_list, neutral_entity** out) {
    Output output(401, out);
    output.put<neutral_mesh_header>(nattr_mesh_header, {{0, MESH_FLAG, nu, nv}});
    output.put_all(nattr_points, nu * nv,
                   [&](std::int32_t i) { return placed(points[i], transform); });
    return output.file(source, target_list);
}

// Samples the surface over the grid and makes the mesh. A turned grid has at least three points
// each way and runs its first parameter over the turn span; a scaled grid multiplies the second
// range by the geometry's scale.
static std::int32_t face_mesh_sample(const FaceGrid& grid, Sampling sampling, std::int32_t nu,
                                     std::int32_t nv, const double* transform,
                                     std::int32_t target_list, neutral_entity** out) {
    *out = nullptr;
    Range u = grid.ranges_read ? grid.ranges[0] : Range{};
    Range v = grid.ranges_read ? grid.ranges[1] : Range{};
    if (sampling == Sampling::turned) {
        nu = std::max(nu, TURN_MINIMUM);
        nv = std::max(nv, TURN_MINIMUM);
        u = {0.0, TURN_SPAN};
    } else if (sampling == Sampling::scaled) {
        double scale = 1.0;
        if (neutral_attr_read(grid.geometry, nattr_scale, 1, &scale) == NEUTRAL_OK) {
            v.low *= scale;
            v.high *= scale;
        }
    }
    if (nu < 1 || nv < 1) return 0;
    const double du = nu > 1 ? (u.high - u.low) / (nu - 1) : 0.0;
    const double dv = nv > 1 ? (v.high - v.low) / (nv - 1) : 0.0;
    surface_evaluator* evaluator = neutral_surface_evaluator_new(grid.face, grid.geometry);
    if (evaluator == nullptr) return 0;  // no evaluator: the face is not drawn
    std::vector<neutral_point> points(static_cast<std::size_t>(nu) * static_cast<std::size_t>(nv));
    for (std::int32_t i = 0; i < nu; ++i)
        for (std::int32_t j = 0; j < nv; ++j) {
            const double uv[2] = {u.low + i * du, v.low + j * dv};
            surface_eval_result at{};
            (void)neutral_surface_evaluate(evaluator, 0, uv, &at);
            const double* s = at.vectors[SURFACE_S];
            points[static_cast<std::size_t>(i) * static_cast<std::size_t>(nv) +
                   static_cast<std::size_t>(j)] = {s[0], s[1], s[2]};
        }
    neutral_surface_evaluator_free(evaluator);
    return mesh_output_create(grid.face, points.data(), transform, nu, nv, target_list, out);
}

// The edge curves of a planar face (its class-720 edges, the face converter's nattr_edge_refs),
// each resolved and given the face's display word; the last one's output is the handler's.
static std::int32_t face_edges_resolve(neutral_entity* face, std::int32_t slot,
                                       const double* transform, std::int32_t target_list,
                                       neutral_entity** out) {
    std::int32_t edges = 0;
    if (neutral_attr_count(face, &nattr_edge_refs, &edges) != NEUTRAL_OK) return 0;
    std::int32_t status = 0;
    for (std::int32_t e = 1; e <= edges && status == 0; ++e) {
        neutral_entity* edge = nullptr;
        std::int32_t curves = 0;
        status = neutral_attr_read(face, nattr_edge_refs, e, &edge);
        if (status == 0 && neutral_attr_count(edge, &nattr_target_refs, &curves) != NEUTRAL_OK)
            curves = 0;
        for (std::int32_t c = 1; c <= curves && status == 0; ++c) {
            neutral_target_ref ref{};
            status = neutral_attr_read(edge, nattr_target_refs, c, &ref);
            if (status == 0)
                status = derived_entity_get(ref.target, slot, 0, transform, target_list, out);
            if (status == 0 && *out != nullptr) status = resolve_display_copy(face, out);
        }
    }
    return status;
}

std::int32_t resolve_kernel_face(neutral_entity* entity, std::int32_t slot, std::int32_t,
                                 const double* transform, std::int32_t target_list,
                                 neutral_entity** out) {
    *out = nullptr;
    FaceGrid grid{entity, nullptr, {}, false};
    const std::int32_t status = neutral_attr_read(entity, nattr_geometry_ref, 1, &grid.geometry);
    if (status != NEUTRAL_OK) return status;
    neutral_param_range first{}, second{};
    grid.ranges_read = neutral_attr_read(entity, nattr_param_ranges, 1, &first) == NEUTRAL_OK &&
                       neutral_attr_read(entity, nattr_param_ranges, 2, &second) == NEUTRAL_OK;
    grid.ranges[0] = {first.start, first.end};
    grid.ranges[1] = {second.start, second.end};

    std::int32_t nu = 0, nv = 0;
    switch (class_of(grid.geometry)) {
        case 160:
            return face_mesh_sample(grid, Sampling::scaled, 16, 2, transform, target_list, out);
        case 170:
            grid.ranges[0] = {0.0, 1.0};
            return face_mesh_sample(grid, Sampling::turned, 2, count_from_range(grid, 1, 16),
                                    transform, target_list, out);
        case 180:
            nu = count_from_range(grid, 0, 16);
            nv = count_from_range(grid, 1, 16);
            return face_mesh_sample(grid, Sampling::plain, nu, nv, transform, target_list, out);
        case 190:
            nu = 8;
            basis_sample_count(grid.geometry, nattr_sub_entities, 1, &nu);
            return face_mesh_sample(grid, Sampling::turned, nu, count_from_range(grid, 1, 16),
                                    transform, target_list, out);
        case 200:
            nu = 16;
            basis_sample_count(grid.geometry, nattr_sub_entities, 1, &nu);
            grid.ranges[0] = {0.0, 1.0};
            return face_mesh_sample(grid, Sampling::scaled, nu, 2, transform, target_list, out);
        case 210: {
            std::int32_t a = -1, b = -1;
            basis_sample_count(grid.geometry, nattr_sub_entities, 1, &a);
            basis_sample_count(grid.geometry, nattr_sub_entities, 2, &b);
            nu = a < 0 || b < 0 ? 16 : std::max(a, b);
            return face_mesh_sample(grid, Sampling::plain, nu, 2, transform, target_list, out);
        }
        case 220: {
            neutral_point corners[4] = {};
            for (std::int32_t k = 0; k < 4; ++k) {
                const std::int32_t read =
                    neutral_attr_read(grid.geometry, nattr_points, k + 2, &corners[k]);
                if (read != NEUTRAL_OK) return read;
            }
            // The corners lie (u low, v low), (u high, v low), (u low, v high), (u high, v high):
            // rows of constant u take the low-u pair first.
            const neutral_point rows[4] = {corners[0], corners[2], corners[1], corners[3]};
            const std::int32_t made =
                mesh_output_create(entity, rows, transform, 2, 2, target_list, out);
            if (made != 0) return made;
            neutral_entity* edge_output = nullptr;
            std::int32_t edges = 0;
            if (neutral_attr_count(entity, &nattr_edge_refs, &edges) != NEUTRAL_OK || edges < 1)
                return 0;
            const std::int32_t resolved =
                face_edges_resolve(entity, slot, transform, target_list, &edge_output);
            *out = edge_output;
            return resolved;
        }
        case 230:
            return face_mesh_sample(grid, Sampling::plain, 2, 16, transform, target_list, out);
        case 240:
            nu = largest_count(grid.geometry, nattr_curve_refs_a);
            nv = largest_count(grid.geometry, nattr_curve_refs_b);
            return face_mesh_sample(grid, Sampling::plain, nu, nv, transform, target_list, out);
        case 420:
            std::swap(grid.ranges[0], grid.ranges[1]);
            nu = 8;
            basis_sample_count(grid.geometry, nattr_sub_entities, 1, &nu);
            return face_mesh_sample(grid, Sampling::turned, nu, count_from_range(grid, 1, 16),
                                    transform, target_list, out);
        case 430: {
            neutral_surface_header header{};
            const std::int32_t read =
                neutral_attr_read(grid.geometry, nattr_surface_header, 1, &header);
            if (read != NEUTRAL_OK) return read;
            const std::int32_t su =
                knot_steps(grid.geometry, nattr_knots_u, header.u_order, header.u_count);
            const std::int32_t sv =
                knot_steps(grid.geometry, nattr_knots_v, header.v_order, header.v_count);
            nu = header.u_order == 2 && su == 1 ? 2 : surface_density(PARAM_SURFACE_DENSITY_U) * su;
            nv = header.v_order == 2 && sv == 1 ? 2 : surface_density(PARAM_SURFACE_DENSITY_V) * sv;
            return face_mesh_sample(grid, Sampling::plain, nu, nv, transform, target_list, out);
        }
        default:
            return 0;  // a geometry the drawing has no mesh for
    }
}

// ---- Faceted solids -----------------------------------------------------------------------------
namespace {

constexpr std::int32_t FACE_OUTPUT = 700;  // the drawing's face of three or four corners

// The drawing's faces of one facet polygon under the transform: a triangle or a quadrilateral is
// one face (a triangle repeats its last corner), a larger polygon a fan of triangles about its
// first vertex. The last face made goes to *out.
std::int32_t polygon_faces(neutral_entity* solid, const std::vector<neutral_point>& vertices,
                           const double* transform, std::int32_t target_list,
                           neutral_entity** out) {
    const auto n = static_cast<std::int32_t>(vertices.size());
    if (n < 3) return 0;
    const auto face = [&](std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
        Output output(FACE_OUTPUT, out);
        output.put<neutral_point>(nattr_points,
                                  {placed(vertices[static_cast<std::size_t>(a)], transform),
                                   placed(vertices[static_cast<std::size_t>(b)], transform),
                                   placed(vertices[static_cast<std::size_t>(c)], transform),
                                   placed(vertices[static_cast<std::size_t>(d)], transform)});
        return output.file(solid, target_list);
    };
    if (n <= 4) return face(0, 1, 2, n - 1);
    std::int32_t status = 0;
    for (std::int32_t k = 1; k + 1 < n && status == 0; ++k) status = face(0, k, k + 1, k + 1);
    return status;
}

}  // namespace

std::int32_t resolve_solid_body(neutral_entity* entity, std::int32_t, std::int32_t,
                                const double* transform, std::int32_t target_list,
                                neutral_entity** out) {
    *out = nullptr;
    std::int32_t sets = 0;
    if (neutral_attr_count(entity, &nattr_facet_owner, &sets) != NEUTRAL_OK || sets < 1)
        return 0;  // not faceted: the solid is drawn, if at all, through its faces
    neutral_entity* set = nullptr;
    std::int32_t status = neutral_attr_read(entity, nattr_facet_owner, 1, &set);
    std::int32_t faces = 0;
    if (status == NEUTRAL_OK && neutral_attr_count(set, &nattr_facet_faces, &faces) != NEUTRAL_OK)
        faces = 0;
    for (std::int32_t f = 1; status == NEUTRAL_OK && f <= faces; ++f) {
        neutral_entity* face = nullptr;
        std::int32_t strips = 0;
        status = neutral_attr_read(set, nattr_facet_faces, f, &face);
        if (status != NEUTRAL_OK || face == nullptr ||
            neutral_attr_count(face, &nattr_facet_sets, &strips) != NEUTRAL_OK)
            continue;
        for (std::int32_t s = 1; status == NEUTRAL_OK && s <= strips; ++s) {
            neutral_entity* strip = nullptr;
            std::int32_t n = 0;
            status = neutral_attr_read(face, nattr_facet_sets, s, &strip);
            if (status != NEUTRAL_OK || neutral_attr_count(strip, &nattr_points, &n) != NEUTRAL_OK)
                continue;
            std::vector<neutral_point> vertices(static_cast<std::size_t>(n));
            for (std::int32_t v = 0; status == NEUTRAL_OK && v < n; ++v)
                status = neutral_attr_read(strip, nattr_points, v + 1,
                                           &vertices[static_cast<std::size_t>(v)]);
            if (status == NEUTRAL_OK)
                status = polygon_faces(entity, vertices, transform, target_list, out);
        }
    }
    return status;
}
