// The surfaces whose evaluation has decisions of its own: a curve turned about an axis, the ruled
// surface between two curves, and the offset of a surface along its unit normal. Each falls back
// to a defined normal where the surface degenerates (a curve point on the axis, curves that meet,
// a base surface without a normal), so an evaluation never fails.
#include <cmath>

#include "export/convert/neutral_curves.h"
#include "export/convert/neutral_surfaces.h"
#include "export/neutral/neutral_classes.h"
#include "services/shared/vec3.h"

namespace {

// The revolution's normal on the axis flips where the curve passes this fraction of its range.
constexpr double SWITCH_FACTOR = 0.5;
// The ruled surface's fall-backs: the half-way parameter, the fraction by which a parameter is
// drawn towards it, and the bound of the sense test.
constexpr double HALF_WAY = 0.5;
constexpr double NUDGE_FRACTION = 1.0e-3;
constexpr double SENSE_BOUND = 0.0;
// The offset surface: squared lengths below these bounds make a derivative or the base's normal
// degenerate; a degenerate direction moves the other parameter by the nudge step towards the
// middle of its range (low plus high times the middle factor); a raw normal shorter than the
// tolerance gives a zero unit normal.
constexpr double FIRST_DERIVATIVE_BOUND = 1.0e-20;
constexpr double NORMAL_BOUND = 1.0e-20;
constexpr double OFFSET_NORMAL_TOLERANCE = 1.0e-12;
constexpr double NUDGE_STEP = 1.0e-6;
constexpr double MIDDLE_FACTOR = 0.5;
constexpr std::int32_t OFFSET_ROUNDS = 4;

using Vec = vec3_math::Vec;
using vec3_math::vec_of;

Vec unit_or_zero(Vec a, double tolerance) {
    const double l = length(a);
    return l >= tolerance ? (1.0 / l) * a : Vec{};
}

Vec slot_of(const surface_eval_result& r, std::int32_t slot) {
    return vec_of(r.vectors[slot]);
}
void put(surface_eval_result* out, std::int32_t mask, std::int32_t slot, Vec v) {
    const double values[3] = {v.x, v.y, v.z};
    surface_result_put(out, mask, slot, values);
}

// A curve's derivatives by the surface parameter at u: position and k-th derivatives times
// span^k.
struct CurveAt {
    Vec c[4];
    double t = 0.0;
};
CurveAt curve_at(curve_evaluator* curve, std::int32_t order, double u) {
    CurveAt at;
    at.t = curve->start + u * curve->span;
    curve_eval_result r{};
    neutral_curve_evaluate(curve, order, at.t, &r);
    double factor = 1.0;
    for (int k = 0; k < 4; ++k) {
        at.c[k] = factor * vec_of(&r.values[3 * k]);
        factor *= curve->span;
    }
    return at;
}

// The middle of a range and the parameter moved by the nudge step towards it.
double nudged(double t, const double range[2]) {
    const double middle = (range[0] + range[1]) * MIDDLE_FACTOR;
    return t <= middle ? t + NUDGE_STEP : t - NUDGE_STEP;
}

// The second partial derivative (by a and b) of n / |n| from n, its first partials and the mixed
// second partial.
Vec unit_second_partial(Vec n, Vec na, Vec nb, Vec nab) {
    const double l = length(n);
    const double l3 = l * l * l, l5 = l3 * l * l;
    const double a = dot(n, na), b = dot(n, nb);
    return (1.0 / l) * nab - (1.0 / l3) * (b * na + a * nb) -
           ((dot(na, nb) + dot(n, nab)) / l3) * n + (3.0 * a * b / l5) * n;
}

}  // namespace

void revolution_surface_evaluate(const revolution_surface_data* data, std::int32_t mask,
                                 const double uv[2], surface_eval_result* out) {
    const CurveAt at = curve_at(data->curve, surface_u_order(mask), uv[0]);
    const Vec axis_point = vec_of(data->axis_point), d = vec_of(data->axis);
    const double cv = std::cos(uv[1]), sv = std::sin(uv[1]);
    const Vec p = at.c[0] - axis_point;
    const Vec q = dot(d, p) * d, r = p - q, w = cross(d, p);
    Vec qk[4], rk[4], wk[4];
    for (int k = 1; k < 4; ++k) {
        qk[k] = dot(d, at.c[k]) * d;
        rk[k] = at.c[k] - qk[k];
        wk[k] = cross(d, at.c[k]);
    }
    const Vec s_u = qk[1] + cv * rk[1] + sv * wk[1];
    const Vec s_v = -sv * r + cv * w;
    put(out, mask, SURFACE_S, axis_point + q + cv * r + sv * w);
    put(out, mask, SURFACE_SU, s_u);
    put(out, mask, SURFACE_SV, s_v);
    put(out, mask, SURFACE_SUU, qk[2] + cv * rk[2] + sv * wk[2]);
    put(out, mask, SURFACE_SUUU, qk[3] + cv * rk[3] + sv * wk[3]);
    put(out, mask, SURFACE_SVV, -(cv * r + sv * w));
    put(out, mask, SURFACE_SVVV, -s_v);
    put(out, mask, SURFACE_SUV, -sv * rk[1] + cv * wk[1]);
    put(out, mask, SURFACE_SUUV, -sv * rk[2] + cv * wk[2]);
    put(out, mask, SURFACE_SUVV, -(cv * rk[1] + sv * wk[1]));
    if ((mask & (SURFACE_WANT_NORMAL | SURFACE_WANT_RAW_NORMAL)) == 0) return;
    const Vec n = cross(s_u, s_v);
    put(out, mask, SURFACE_RAW_NORMAL, n);
    if (length(n) >= SURFACE_NORMAL_TOLERANCE) {
        put(out, mask, SURFACE_NORMAL, (1.0 / length(n)) * n);
        return;
    }
    // On the axis the normal lies along the axis side of the curve's tangent, turned over past
    // the switch-over parameter.
    Vec m = cross(d, s_u);
    const double t0 = data->curve->start, t1 = t0 + data->curve->span;
    if (at.t > (t0 + t1) * SWITCH_FACTOR) m = -m;
    put(out, mask, SURFACE_NORMAL,
        length(m) < SURFACE_NORMAL_TOLERANCE ? d : (1.0 / length(m)) * m);
}

void ruled_surface_evaluate(const ruled_surface_data* data, std::int32_t mask, const double uv[2],
                            surface_eval_result* out) {
    const double u = uv[0], v = uv[1];
    const std::int32_t order = surface_u_order(mask);
    const CurveAt c1 = curve_at(data->first, order, u);
    const CurveAt c2 = curve_at(data->second, order, u);
    const Vec d = c2.c[0] - c1.c[0];
    const Vec s_u = (1.0 - v) * c1.c[1] + v * c2.c[1];
    put(out, mask, SURFACE_S, c1.c[0] + v * d);
    put(out, mask, SURFACE_SU, s_u);
    put(out, mask, SURFACE_SV, d);
    put(out, mask, SURFACE_SUU, (1.0 - v) * c1.c[2] + v * c2.c[2]);
    put(out, mask, SURFACE_SUUU, (1.0 - v) * c1.c[3] + v * c2.c[3]);
    put(out, mask, SURFACE_SUV, c2.c[1] - c1.c[1]);
    put(out, mask, SURFACE_SUUV, c2.c[2] - c1.c[2]);
    for (std::int32_t slot : {SURFACE_SVV, SURFACE_SUVV, SURFACE_SVVV}) put(out, mask, slot, Vec{});
    if ((mask & (SURFACE_WANT_NORMAL | SURFACE_WANT_RAW_NORMAL)) == 0) return;
    const Vec n = cross(s_u, d);
    put(out, mask, SURFACE_RAW_NORMAL, n);
    Vec normal;
    const double span1 = data->first->span, span2 = data->second->span;
    if (length(n) >= SURFACE_NORMAL_TOLERANCE) {
        normal = (1.0 / length(n)) * n;
    } else if (data->first->kind == NEUTRAL_POINT.value) {  // a cone: its apex is the first curve
        normal = unit_or_zero(cross(c2.c[1], d), SURFACE_NORMAL_TOLERANCE);
        if (span2 < 0.0) normal = -normal;
    } else if (length(d) < SURFACE_NORMAL_TOLERANCE) {  // the curves meet here
        normal = unit_or_zero(cross(c2.c[1], c1.c[1]), SURFACE_NORMAL_TOLERANCE);
        if ((u - HALF_WAY) * span2 * span1 < SENSE_BOUND) normal = -normal;
    } else {  // a degenerate line of the surface: its normal a little way into the surface
        const double u2 = u * (1.0 - NUDGE_FRACTION) + NUDGE_FRACTION * HALF_WAY;
        const double v2 = v * (1.0 - NUDGE_FRACTION) + NUDGE_FRACTION * HALF_WAY;
        const CurveAt e1 = curve_at(data->first, 1, u2);
        const CurveAt e2 = curve_at(data->second, 1, u2);
        const Vec s_u2 = (1.0 - v2) * e1.c[1] + v2 * e2.c[1];
        normal = unit_or_zero(cross(s_u2, e2.c[0] - e1.c[0]), SURFACE_NORMAL_TOLERANCE);
    }
    put(out, mask, SURFACE_NORMAL, normal);
}

void offset_surface_evaluate(const offset_surface_data* data, std::int32_t mask, const double uv[2],
                             surface_eval_result* out) {
    const surface_evaluator* base = data->base;
    const double delta = data->distance;
    const std::int32_t u_order = surface_u_order(mask), v_order = surface_v_order(mask);
    std::int32_t base_mask =
        SURFACE_WANT_SU | SURFACE_WANT_SV | SURFACE_WANT_NORMAL | SURFACE_WANT_RAW_NORMAL;
    if (u_order > 0) base_mask |= SURFACE_WANT_SUU | SURFACE_WANT_SUV;
    if (v_order > 0) base_mask |= SURFACE_WANT_SUV | SURFACE_WANT_SVV;
    if (u_order > 0 && v_order > 0) base_mask |= SURFACE_WANT_SUUV | SURFACE_WANT_SUVV;
    if (u_order > 1) base_mask |= SURFACE_WANT_SUUU | SURFACE_WANT_SUUV;
    if (v_order > 1) base_mask |= SURFACE_WANT_SUVV | SURFACE_WANT_SVVV;

    double at[2] = {uv[0], uv[1]};
    surface_eval_result b{};
    Vec position, o_u, o_v, n_u, n_v, kept_u, kept_v;
    bool has_kept_u = false, has_kept_v = false, normal_degenerate = false;
    for (std::int32_t round = 0; round < OFFSET_ROUNDS; ++round) {
        (void)neutral_surface_evaluate(data->base, base_mask, at, &b);
        const Vec s_u = slot_of(b, SURFACE_SU), s_v = slot_of(b, SURFACE_SV);
        const Vec n = slot_of(b, SURFACE_RAW_NORMAL);
        bool u_degenerate = dot(s_u, s_u) < FIRST_DERIVATIVE_BOUND;
        bool v_degenerate = dot(s_v, s_v) < FIRST_DERIVATIVE_BOUND;
        normal_degenerate = dot(n, n) < NORMAL_BOUND;
        if (round == 0) position = slot_of(b, SURFACE_S);
        if (!normal_degenerate) {
            const double l = length(n), l3 = l * l * l;
            n_u = cross(slot_of(b, SURFACE_SUU), s_v) + cross(s_u, slot_of(b, SURFACE_SUV));
            n_v = cross(slot_of(b, SURFACE_SUV), s_v) + cross(s_u, slot_of(b, SURFACE_SVV));
            o_u = s_u + (delta / l) * n_u + (-delta * dot(n, n_u) / l3) * n;
            o_v = s_v + (delta / l) * n_v + (-delta * dot(n, n_v) / l3) * n;
        } else {
            o_u = s_u;
            o_v = s_v;
        }
        u_degenerate = u_degenerate || dot(o_u, o_u) < FIRST_DERIVATIVE_BOUND;
        v_degenerate = v_degenerate || dot(o_v, o_v) < FIRST_DERIVATIVE_BOUND;
        if (v_degenerate) {
            at[0] = nudged(at[0], base->u_range);
            if (!u_degenerate && !has_kept_u) {
                kept_u = o_u;
                has_kept_u = true;
            }
        } else if (u_degenerate || normal_degenerate) {
            at[1] = nudged(at[1], base->v_range);
            if (!v_degenerate && !has_kept_v) {
                kept_v = o_v;
                has_kept_v = true;
            }
        } else {
            break;
        }
    }
    put(out, mask, SURFACE_S, position + delta * slot_of(b, SURFACE_NORMAL));
    if (has_kept_u) o_u = kept_u;
    if (has_kept_v) o_v = kept_v;
    put(out, mask, SURFACE_SU, o_u);
    put(out, mask, SURFACE_SV, o_v);
    const Vec raw = cross(o_u, o_v);
    put(out, mask, SURFACE_RAW_NORMAL, raw);
    put(out, mask, SURFACE_NORMAL, unit_or_zero(raw, OFFSET_NORMAL_TOLERANCE));
    if ((mask & (SURFACE_WANT_SUU | SURFACE_WANT_SUV | SURFACE_WANT_SVV)) == 0) return;
    const Vec s_uu = slot_of(b, SURFACE_SUU), s_uv = slot_of(b, SURFACE_SUV);
    const Vec s_vv = slot_of(b, SURFACE_SVV);
    if (normal_degenerate) {
        put(out, mask, SURFACE_SUU, s_uu);
        put(out, mask, SURFACE_SUV, s_uv);
        put(out, mask, SURFACE_SVV, s_vv);
        return;
    }
    const Vec s_u = slot_of(b, SURFACE_SU), s_v = slot_of(b, SURFACE_SV);
    const Vec n = slot_of(b, SURFACE_RAW_NORMAL);
    const Vec n_uu = cross(slot_of(b, SURFACE_SUUU), s_v) + 2.0 * cross(s_uu, s_uv) +
                     cross(s_u, slot_of(b, SURFACE_SUUV));
    const Vec n_uv = cross(slot_of(b, SURFACE_SUUV), s_v) + cross(s_uu, s_vv) +
                     cross(s_u, slot_of(b, SURFACE_SUVV));
    const Vec n_vv = cross(slot_of(b, SURFACE_SUVV), s_v) + 2.0 * cross(s_uv, s_vv) +
                     cross(s_u, slot_of(b, SURFACE_SVVV));
    put(out, mask, SURFACE_SUU, s_uu + delta * unit_second_partial(n, n_u, n_u, n_uu));
    put(out, mask, SURFACE_SUV, s_uv + delta * unit_second_partial(n, n_u, n_v, n_uv));
    put(out, mask, SURFACE_SVV, s_vv + delta * unit_second_partial(n, n_v, n_v, n_vv));
}
