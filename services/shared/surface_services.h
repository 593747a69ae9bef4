// Surface services of the exporter: the result record that every surface evaluation fills (the
// position and the derivatives and normals a request mask asks for), and the records and
// evaluators of the surfaces that need no neutral curve: the surface on a frame (a plane spanned
// by two axes of a matrix) and the rational B-spline surface. The surfaces built on neutral
// curves are evaluated by the exporter itself (export/convert/neutral_surfaces.h).
#pragma once

#include <cstdint>

// Twelve 3-vectors: only those asked for are written (S always).
enum surface_slot : std::int32_t {
    SURFACE_S = 0,
    SURFACE_SU,
    SURFACE_SV,
    SURFACE_NORMAL,  // unit normal
    SURFACE_SUU,
    SURFACE_SUV,
    SURFACE_SVV,
    SURFACE_SUUU,
    SURFACE_SUUV,
    SURFACE_SUVV,
    SURFACE_SVVV,
    SURFACE_RAW_NORMAL,  // S_u x S_v
    SURFACE_SLOTS
};
struct surface_eval_result {
    double vectors[SURFACE_SLOTS][3];
};

// The request mask: bit value 1 << (slot - 1) asks for slot (S is always written).
constexpr std::int32_t SURFACE_WANT_SU = 0x001;
constexpr std::int32_t SURFACE_WANT_SV = 0x002;
constexpr std::int32_t SURFACE_WANT_NORMAL = 0x004;
constexpr std::int32_t SURFACE_WANT_SUU = 0x008;
constexpr std::int32_t SURFACE_WANT_SUV = 0x010;
constexpr std::int32_t SURFACE_WANT_SVV = 0x020;
constexpr std::int32_t SURFACE_WANT_SUUU = 0x040;
constexpr std::int32_t SURFACE_WANT_SUUV = 0x080;
constexpr std::int32_t SURFACE_WANT_SUVV = 0x100;
constexpr std::int32_t SURFACE_WANT_SVVV = 0x200;
constexpr std::int32_t SURFACE_WANT_RAW_NORMAL = 0x400;

constexpr bool surface_wants(std::int32_t mask, std::int32_t slot) {
    return slot == SURFACE_S || (mask & (1 << (slot - 1))) != 0;
}
// Writes the vector into the slot when the mask asks for it.
void surface_result_put(surface_eval_result* out, std::int32_t mask, std::int32_t slot,
                        const double vector[3]);
// Below this length a raw normal has no direction: its unit normal is the zero vector.
constexpr double SURFACE_NORMAL_TOLERANCE = 1.0e-12;

// ---- The surface on a frame -------------------------------------------------------------------
// S(u, v) = P + scale (u X + v Y), X and Y the first two rows of the matrix (nine doubles by
// rows); the raw normal is scale^2 X x Y.
struct frame_surface_record {
    double axes[9];
    double point[3];
    double scale;
};
frame_surface_record* frame_surface_record_make(const double axes[9], const double point[3],
                                                double scale);  // null when no memory is left
void frame_surface_evaluate(const frame_surface_record* record, std::int32_t mask,
                            const double uv[2], surface_eval_result* out);
void frame_surface_record_free(frame_surface_record* record);

// ---- The rational B-spline surface -------------------------------------------------------------
// Orders and counts per direction, count + order knots each, the control points homogeneous
// (x w, y w, z w, w) in rows of u_count points, one row per v index; a periodic direction takes
// every parameter into its valid range [knot order, knot count + 1] (counted from 1) by whole
// periods, a direction that is not periodic holds its parameters to that range.
struct bspline_surface_input {
    std::int32_t u_order, v_order;
    std::int32_t u_count, v_count;
    const double* u_knots;
    const double* v_knots;
    const double* points;
    std::int32_t u_periodic, v_periodic;
};
struct bspline_surface_record;
// A record with copies of the arrays; null when the orders are outside 2 to 25, a count is below
// its order, a knot decreases, a valid range is empty, a weight is not positive, or no memory is
// left.
bspline_surface_record* bspline_surface_record_make(const bspline_surface_input& input);
void bspline_surface_evaluate(const bspline_surface_record* record, std::int32_t mask,
                              const double uv[2], surface_eval_result* out);
void bspline_surface_record_free(bspline_surface_record* record);
