// The feature services of the body-building definitions (body_services.h): blocks on a frame are
// a parallelogram sheet swept along the third edge; cylinders come from the kernel; holes are the
// profile of their steps and tip turned about their axis.
#include "services/features/body_services.h"
#include "services/kernel/revolved_bodies.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "services/features/evaluator_inputs.h"
#include "services/features/node_results.h"

namespace {

// 0 means nothing is picked. The value stays until the next set call, so a later placement reads
// the same list.
std::int32_t framed_list = 0;  // the picked entities of the framed placement

struct Vec {
    double x = 0, y = 0, z = 0;
};
Vec vec(const double* v) {
    return {v[0], v[1], v[2]};
}
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(double s, Vec a) {
    return {s * a.x, s * a.y, s * a.z};
}
double dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(Vec a) {
    return std::sqrt(dot(a, a));
}
// A zero vector comes back unchanged instead of being divided by zero; oriented_block then rejects
// the edge made from it.
Vec unit(Vec a) {
    const double l = length(a);
    return l > 0.0 ? (1.0 / l) * a : a;
}

// The block with a corner at c and edges u and v spanning its base, swept along w.
std::int32_t oriented_block(Vec c, Vec u, Vec v, Vec w, kernel_tag* body) {
    // Written as negated comparisons so that a NaN length is refused as well as a zero one. The
    // cross product catches u and v that are parallel, which would span no area.
    if (!(length(u) > 0) || !(length(v) > 0) || !(length(w) > 0) || !(length(cross(u, v)) > 0))
        return KERNEL_BAD_ARGUMENT;
    // The corner order is the pole order of a two by two grid: the step along u changes fastest,
    // then the one along v. With the clamped knots below the surface is bilinear, so these four
    // points are its actual corners.
    const Vec corners[4] = {c, c + u, c + v, c + u + v};
    double poles[12];
    for (int k = 0; k < 4; ++k) {
        poles[3 * k] = corners[k].x;
        poles[3 * k + 1] = corners[k].y;
        poles[3 * k + 2] = corners[k].z;
    }
    const double knots[4] = {0, 0, 1, 1};
    kernel_tag sheet = 0;
    if (const std::int32_t error =
            kernel_bsurface_sheet_make(2, 2, 2, 2, poles, knots, knots, &sheet))
        return error;
    const double direction[3] = {w.x, w.y, w.z};
    // The sheet serves only as the profile of the sweep, so it is deleted whether or not the sweep
    // worked. The sweep's own error is what the caller gets.
    const std::int32_t error = kernel_sweep_make(sheet, direction, body);
    std::int32_t deleted = 0;
    kernel_delete_a(&sheet, &deleted);
    return error;
}

// A slot of length a along d6 and width b across it, centred on p, depth along d3.
void slot_body(const double* p, const double* d3, const double* d6, double a, double b,
               double depth, kernel_tag* body, std::int32_t* status) {
    // The half-width shift centres the block across d6 only; along d6 it starts at p. With p at
    // the origin, d6 = +x, d3 = -z, a = 10, b = 4 and depth 3, across is +y and the block spans x
    // 0 to 10, y -2 to 2 and z 0 to -3.
    const Vec along = unit(vec(d6)), down = unit(vec(d3));
    const Vec across = unit(cross(along, down));
    *status =
        oriented_block(vec(p) - (0.5 * b) * across, a * along, b * across, depth * down, body);
}

void cylinder_body(const double* base, const double* axis, double diameter, double length_along,
                   kernel_tag* body, std::int32_t* status) {
    *status = kernel_cylinder_make(base, axis, diameter * 0.5, length_along, body);
}

}  // namespace

void value_handle_place(std::int32_t, double*, std::uint32_t*, double*, double*, persistent_object*,
                        double*, double, std::int32_t, std::int32_t* status) {
    *status = 0;
}

void value_handle_framed_list_set(std::int32_t list) {
    framed_list = list;
}

// Each early return leaves the status at 0 and the distance at 0, so a caller cannot tell a failed
// lookup from an empty pick. Only the first entry of the list is looked at, and it must be a
// one-ended link.
void value_handle_place_framed(std::int32_t, double* point, double* direction, double* placed,
                               std::int32_t, std::int32_t* status) {
    *status = 0;
    *placed = 0.0;
    if (framed_list == 0) return;
    persistent_object* link = nullptr;
    kernel_list_read_objects(framed_list, 1, 1, &link);
    if (link == nullptr || class_is_a(link->class_id, link_one_ended_class()) == 0) return;
    kernel_tag target = 0;
    link_target_find(link, link_first_end_identity_get(link), &target);
    kernel_tag body = 0;
    if (target == 0 || kernel_entity_ref_b(target, &body) != 0) return;
    // A target for which no body is reported is measured itself.
    if (body == 0) body = target;
    double box[6] = {};
    std::int32_t error = 0;
    kernel_entry_094(&body, box, &error);
    if (error != 0) return;
    // The direction is made a unit vector so that the dot product below is a length.
    const Vec p = vec(point), d = unit(vec(direction));
    // Each bit of the counter picks the low or high bound of one axis: corner 5 (binary 101) takes
    // high x, low y, high z. The largest projection wins, and because it starts from 0 a box
    // wholly behind the point gives 0. The measure goes to the box and not the body's surface:
    // from the origin along the x-y diagonal, a box from 0 to 1 gives about 1.414.
    for (int corner = 0; corner < 8; ++corner) {
        const Vec c{box[(corner & 1) ? 3 : 0], box[(corner & 2) ? 4 : 1],
                    box[(corner & 4) ? 5 : 2]};
        *placed = std::max(*placed, dot(c - p, d));
    }
}

// The profile is a list of radius and depth pairs running from the mouth of the hole inwards. The
// inputs are copied so that the tip can be added as one more pair.
void hole_body_make(const double* p, const double* axis, std::int32_t count, const double* radii,
                    const double* depths, double tip_angle, kernel_tag* body,
                    std::int32_t* status) {
    std::vector<double> r(radii, radii + count), z(depths, depths + count);
    // The tip angle is the full angle of the cone, hence the half in the tangent. Radius 5 at
    // depth 20 with a right-angle tip adds the pair 0, 25. Angles of zero or less also give a flat
    // end, and the count test keeps z.back() off an empty list.
    if (tip_angle > 0.0 && tip_angle < std::numbers::pi && count > 0) {
        r.push_back(0.0);
        // Indexed by count because r.back() is already the 0 of the tip.
        z.push_back(z.back() + r[static_cast<std::size_t>(count - 1)] / std::tan(tip_angle * 0.5));
    }
    *status = kernel_revolved_profile_make(p, axis, static_cast<std::int32_t>(r.size()), r.data(),
                                           z.data(), body);
}

// Services 1 to 5 all build the slot block, with the handle value as its depth. Their unnamed
// sizes have no effect on the body.
void body_service_1(const double* p, const double* d3, const double* d6, double a, double b, double,
                    double handle, kernel_tag* body, std::int32_t* status) {
    slot_body(p, d3, d6, a, b, handle, body, status);
}
void body_service_2(const double* p, const double* d3, const double* d6, double a, double b, double,
                    double, double handle, kernel_tag* body, std::int32_t* status) {
    slot_body(p, d3, d6, a, b, handle, body, status);
}
void body_service_3(const double* p, const double* d3, const double* d6, double a, double b, double,
                    double handle, kernel_tag* body, std::int32_t* status) {
    slot_body(p, d3, d6, a, b, handle, body, status);
}
void body_service_4(const double* p, const double* d3, const double* d6, double a, double b,
                    double handle, kernel_tag* body, std::int32_t* status) {
    slot_body(p, d3, d6, a, b, handle, body, status);
}
void body_service_5(const double* p, const double* d3, const double* d6, double a, double b,
                    double handle, kernel_tag* body, std::int32_t* status) {
    slot_body(p, d3, d6, a, b, handle, body, status);
}

// A block of the three sizes on the point before placement: along d6, across, and along d3.
void body_service_6(const double*, const double* d3, const double* d6, const double* sizes, double,
                    double, const double* before, double, kernel_tag* body, std::int32_t* status) {
    // Here across is up × along, so d6 = +x and d3 = +z give +y, and sizes 2, 3, 4 fill x 0 to 2,
    // y 0 to 3, z 0 to 4 from the point before placement. If d3 and d6 give a zero cross product,
    // across stays zero and the build answers KERNEL_BAD_ARGUMENT.
    const Vec along = unit(vec(d6)), up = unit(vec(d3));
    const Vec across = unit(cross(up, along));
    *status = oriented_block(vec(before), sizes[0] * along, sizes[1] * across, sizes[2] * up, body);
}
void body_service_8(const double* p, const double* d3, const double* d6, const double* sizes,
                    double, const double* before, double angle, kernel_tag* body,
                    std::int32_t* status) {
    body_service_6(p, d3, d6, sizes, 0.0, 0.0, before, angle, body, status);
}

// The cylinder starts at the point before placement; the placed point is ignored, as it is in
// service 15.
void body_service_7(const double*, const double* d3, double diameter, double depth, double,
                    const double* before, double, kernel_tag* body, std::int32_t* status) {
    cylinder_body(before, d3, diameter, depth, body, status);
}

// In services 9 to 11 the placed value is the cylinder's length. The sense is not used, so the
// body runs along d3 as given.
void body_service_9(const double* p, const double* d3, double diameter, double placed, double,
                    double, std::int32_t, kernel_tag* body, std::int32_t* status) {
    cylinder_body(p, d3, diameter, placed, body, status);
}
void body_service_10(const double* p, const double* d3, double diameter, double placed, double,
                     std::int32_t, kernel_tag* body, std::int32_t* status) {
    cylinder_body(p, d3, diameter, placed, body, status);
}
void body_service_11(const double* p, const double* d3, double diameter, double placed, double,
                     std::int32_t, kernel_tag* body, std::int32_t* status) {
    cylinder_body(p, d3, diameter, placed, body, status);
}

void body_service_12(const double* p, const double* d3, double small, double large, double depth,
                     double cone_angle, double tip_angle, kernel_tag* body, std::int32_t* status) {
    // The depth at which the cone has narrowed to the small radius. Diameters 6 and 12 with a
    // right-angle cone give 3, so the profile runs 6 at 0, 3 at 3, 3 at depth. The depth is
    // counted from the mouth and includes the cone.
    const double cone_depth = (large - small) * 0.5 / std::tan(cone_angle * 0.5);
    const double radii[] = {large * 0.5, small * 0.5, small * 0.5};
    const double depths[] = {0.0, cone_depth, depth};
    hole_body_make(p, d3, 3, radii, depths, tip_angle, body, status);
}

void body_service_13(const double* p, const double* d3, double small, double depth, double large,
                     double step, double tip_angle, kernel_tag* body, std::int32_t* status) {
    // The step depth appears twice with different radii, which makes the flat shoulder. Large 12,
    // small 6, step 4 and depth 20 give 6 at 0, 6 at 4, 3 at 4, 3 at 20.
    const double radii[] = {large * 0.5, large * 0.5, small * 0.5, small * 0.5};
    const double depths[] = {0.0, step, step, depth};
    hole_body_make(p, d3, 4, radii, depths, tip_angle, body, status);
}

void body_service_14(const double* p, const double* d3, double diameter, double depth,
                     double tip_angle, kernel_tag* body, std::int32_t* status) {
    // The depth is that of the straight wall; a cone tip reaches beyond it.
    const double radii[] = {diameter * 0.5, diameter * 0.5};
    const double depths[] = {0.0, depth};
    hole_body_make(p, d3, 2, radii, depths, tip_angle, body, status);
}

void body_service_15(const double*, const double* d3, double diameter, double length_along,
                     const double* before, double, kernel_tag* body, std::int32_t* status) {
    cylinder_body(before, d3, diameter, length_along, body, status);
}

void body_service_6_post(persistent_object*) {}
