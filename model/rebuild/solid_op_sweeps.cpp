// The sweeps of the solid-feature engine: the linear sweep of a profile between two distances
// along a direction, the rotational sweep between two angles about an axis, and the side faces put
// in the order of the profile's entities, section by section along a path.
#include "model/rebuild/solid_op.h"

#include <cmath>
#include <vector>

#include "archive/entries.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "services/features/kernel_outcomes.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_arrays.h"

namespace {

// Moves the body by the transform made by the routine, deleting the transform after.
template <typename Make>
void body_move(std::int32_t body, Make make, std::int32_t* error) {
    // The tag starts at 0, so the delete at the end does nothing when no transform was made. The
    // delete keeps its own error code, so a failure of the making or of the move reaches the
    // caller unchanged.
    std::int32_t transform = 0;
    make(&transform, error);
    if (*error == 0) kernel_entry_003(&body, &transform, error);
    solid_op_tag_delete(&transform);
}

// The far-end faces of a sweep go to the caller who asked for them, else they are deleted.
void far_faces_keep(std::int32_t* end_faces, std::int32_t* far_faces) {
    // The end faces list has one owner at a time: either it is deleted here, or its tag passes to
    // the caller and the local one is set to 0.
    if (far_faces == nullptr) return solid_op_tag_delete(end_faces);
    *far_faces = *end_faces;
    *end_faces = 0;
}

// The face order kept from one section of a build to the next.
std::vector<std::int32_t> section_order;

// Class 0 stands for a null tag, a dead entity and a failed query alike, so callers can compare
// the result with a wanted class without checking the tag first.
std::int32_t class_of(std::int32_t tag) {
    std::int32_t live = 0, entity_class = 0;
    if (tag == 0 || kernel_entity_is_valid(tag, &live) != 0 || live == 0 ||
        kernel_entity_class(tag, &entity_class) != 0)
        return 0;
    return entity_class;
}

// The edges of a face, or an edge itself; any other entity is an error.
std::vector<std::int32_t> edges_of(std::int32_t tag) {
    // An edge answers for itself, which lets faces_adjacent compare faces with edges as well as
    // faces with faces.
    const std::int32_t entity_class = class_of(tag);
    if (entity_class == KERNEL_EDGE) return {tag};
    if (entity_class != KERNEL_FACE)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "faces are adjacent through edges, not entities of class %d",
                          entity_class);
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    (void)kernel_entity_items_c(tag, &count, &array);  // a failed query leaves no array
    return kernel_tags_taken(count, array);
}

// Reads the curve of the edge with its ends and parameters, but hands on only the two end points.
// On false the points must not be used.
bool edge_ends_of(std::int32_t edge, double start[3], double end[3]) {
    const std::int32_t flag = 0;
    std::int32_t curve = 0, kind = 0, sense = 0, error = 0;
    double t0 = 0, t1 = 0;
    kernel_entry_175(&edge, &flag, &curve, &kind, start, &t0, end, &t1, &sense, &error);
    return error == 0;
}

// Compares coordinate by coordinate, not by distance. With a tolerance of 0.01, points 0.009 apart
// on each of the three axes coincide, although they lie about 0.0156 apart. A difference equal to
// the tolerance still passes.
bool points_coincide(const double a[3], const double b[3], double tolerance) {
    for (std::int32_t k = 0; k < 3; ++k)
        if (std::fabs(a[k] - b[k]) > tolerance) return false;
    return true;
}

}  // namespace

// Prepares a body or a face for sweeping by having the kernel remove very short edges. Only edges
// of curve kind KERNEL_SPCURVE whose own tolerance is within SOLID_OP_SHORT_EDGE are tried. A
// failed list or curve query ends up in the error code, while a failed tolerance query or removal
// only passes over that edge.
void sweep_profile_check(std::int32_t profile_body, std::int32_t* error) {
    *error = 0;
    const std::int32_t entity_class = class_of(profile_body);
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    if (entity_class == KERNEL_BODY)
        *error = kernel_entity_items_a(profile_body, &count, &array);
    else if (entity_class == KERNEL_FACE)
        *error = kernel_entity_items_c(profile_body, &count, &array);
    else
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "a profile of class %d cannot be swept", entity_class);
    const std::vector<kernel_tag> edges = kernel_tags_taken(count, array);
    for (const std::int32_t edge : edges) {
        // Tested at the head of the loop so that it catches both a failed list query and a failed
        // curve query on the edge before.
        if (*error != 0) return;
        // The tags were collected before the loop, and a removal further down may have ended some
        // of them since.
        if (class_of(edge) == 0) continue;
        std::int32_t curve = 0, kind = 0, sense = 0;
        double start[3] = {}, end[3] = {}, t0 = 0, t1 = 0;
        (void)kernel_ignore_errors(KERNEL_NO_GEOMETRY, 0);
        *error = kernel_curve_query_checked(edge, 0, &curve, &kind, start, &t0, end, &t1, &sense);
        // A failed query goes on to the next turn, where the test at the head returns with the
        // error still set.
        if (*error != 0 || kind != KERNEL_SPCURVE) continue;
        double own = 0;
        if (kernel_wrapper_194(edge, &own) != 0 || own > SOLID_OP_SHORT_EDGE) continue;
        std::int32_t list = 0, removed = 0;
        (void)kernel_ignore_errors(KERNEL_EDGE_KEPT, 900, KERNEL_NO_GEOMETRY, 0);
        if (kernel_wrapper_229(edge, SOLID_OP_SHORT_EDGE, &list, &removed) == 0 && removed > 0)
            solid_op_tag_delete(&list);
    }
}

// Adjacency is judged by position, not by shared topology, so faces of separate sections can be
// found to border each other. The first pair of edges with matching ends wins, and the two edge
// outputs are written only then. Edges whose ends cannot be read are passed over.
std::uint8_t faces_adjacent(std::int32_t a, std::int32_t b, double tolerance, std::int32_t* edge_a,
                            std::int32_t* edge_b) {
    const std::vector<std::int32_t> first = edges_of(a), second = edges_of(b);
    for (const std::int32_t x : first) {
        double xs[3], xe[3];
        if (!edge_ends_of(x, xs, xe)) continue;
        for (const std::int32_t y : second) {
            double ys[3], ye[3];
            if (!edge_ends_of(y, ys, ye)) continue;
            // The ends are tried both ways round, since two edges lying on each other may run in
            // opposite directions.
            if ((points_coincide(xs, ys, tolerance) && points_coincide(xe, ye, tolerance)) ||
                (points_coincide(xs, ye, tolerance) && points_coincide(xe, ys, tolerance))) {
                *edge_a = x;
                *edge_b = y;
                return 1;
            }
        }
    }
    return 0;
}

// The sign does not matter: -5 is given just as 5 is, and only values closer to 0 than the
// tolerance count as absent. The sweeps use the same test for angles.
bool solid_op_length_given(double value) {
    return std::fabs(value) >= SOLID_OP_LENGTH_TOLERANCE;
}

// Copies the words out of a kernel list, which stays with its owner. A null list, an empty one and
// a failed length query all give an empty vector.
std::vector<std::int32_t> solid_op_list_words(std::int32_t list) {
    std::int32_t count = 0, error = 0;
    if (list == 0) return {};
    kernel_list_length(&list, &count, &error);
    std::vector<std::int32_t> words(static_cast<std::size_t>(error == 0 ? count : 0));
    // The kernel counts list positions from 1, so a read of the whole list starts there.
    const std::int32_t first = 1;
    if (!words.empty()) kernel_list_ints_get(&list, &first, &count, words.data(), &error);
    return words;
}

bool solid_op_tag_live(std::int32_t tag) {
    std::int32_t live = 0;
    return tag != 0 && kernel_entity_is_valid(tag, &live) == 0 && live != 0;
}

// May be called on a null, dead or already deleted tag. The tag is 0 afterwards in each case, so a
// second call does nothing, and a failed deletion is not reported.
void solid_op_tag_delete(std::int32_t* tag) {
    if (*tag == 0) return;
    std::int32_t live = 0;
    if (kernel_entity_is_valid(*tag, &live) == 0 && live != 0) {
        std::int32_t error = 0;
        kernel_entry_086(tag, &error);
    }
    *tag = 0;
}

// Moves the profile to the first distance, then sweeps it over the difference to the second. With
// direction (0,0,1), extent {2, 5} and a unit factor of 1, the body moves 2 along z and is swept
// by (0,0,3). The direction must have unit length, because its length is not divided out.
void linear_sweep(const double direction[3], const double extent[2], std::uint8_t taper_wanted,
                  double taper_angle, const double taper_point[3],
                  const double taper_direction[3], std::int32_t body,
                  double sweep_vector[3], std::int32_t* created_faces,
                  std::int32_t* source_entities, std::int32_t* status, std::int32_t* error,
                  std::int32_t* far_faces) {
    *status = KERNEL_OPERATION_OK;
    *error = 0;
    *created_faces = *source_entities = 0;
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    const double d0 = extent[0], d1 = extent[1];
    if (solid_op_length_given(d0)) {
        // The profile starts at d0: moved there first (from 0 to d1 there is nothing to move).
        const double distance = std::fabs(d0) * to_kernel;
        // The distance is handed over without its sign, so for a negative start the direction is
        // turned round instead: -2 along z becomes 2 along -z.
        double along[3];
        for (std::int32_t k = 0; k < 3; ++k) along[k] = d0 < 0 ? -direction[k] : direction[k];
        body_move(body, [&](std::int32_t* transform, std::int32_t* code) {
            kernel_entry_051(along, &distance, transform, code);
        }, error);
        if (*error != 0) return;
    }
    // An output for the caller as well as the input of the sweep and the taper. It points against
    // the direction when the second distance is the smaller: extent {5, 2} gives -3 times the
    // direction.
    for (std::int32_t k = 0; k < 3; ++k) sweep_vector[k] = direction[k] * (d1 - d0) * to_kernel;
    sweep_profile_check(body, error);
    if (*error != 0) return;
    std::int32_t end_faces = 0, count = 0;
    feature_pass_run(1, nullptr);
    kernel_entry_240(&body, sweep_vector, created_faces, source_entities, &end_faces, &count,
                     error);
    // Runs before the error is looked at, so pass 1 is followed by pass 2 even when the sweep
    // fails.
    feature_pass_run(2, nullptr);
    far_faces_keep(&end_faces, far_faces);
    // The taper comes last because it needs the faces just created and the final sweep vector.
    if (*error == 0 && taper_wanted != 0)
        taper_apply(taper_angle, taper_point, taper_direction, sweep_vector, *created_faces,
                    status, error);
}

void taper_kernel_call(std::int32_t face_list, double angle, const double point[3],
                       const double direction[3], std::int32_t* piece, std::int32_t* status,
                       std::int32_t* error) {
    *piece = 0;
    *status = KERNEL_OPERATION_OK;
    *error = 0;
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    // The angle is scaled by its own factor and the point by the unit factor; the direction has no
    // unit and goes in as it is.
    const double turn = angle * SOLID_OP_ANGLE_FACTOR;
    double at[3];
    for (std::int32_t k = 0; k < 3; ++k) at[k] = point[k] * to_kernel;
    std::int32_t out = 0;
    kernel_entry_242(&face_list, at, direction, &turn, piece, &out, status, error);
    // The second success code is folded into the first, so callers have one value to test for
    // success.
    if (*error == 0 && *status == KERNEL_OPERATION_OK_B) *status = KERNEL_OPERATION_OK;
}

void taper_apply(double angle, const double point[3], const double direction[3],
                 const double sweep_vector[3], std::int32_t face_list, std::int32_t* status,
                 std::int32_t* error) {
    // Returns before status and error are touched, so they keep the values the sweep gave them.
    if (!solid_op_length_given(angle)) return;
    double pull[3];
    double along = 0.0;
    // The dot product tells whether the sweep runs with the taper direction or against it:
    // direction (0,0,1) and sweep vector (0,0,-3) give -3. Below the threshold the pull is
    // reversed. The value grows with the sweep length, as the vector is not normalised.
    for (std::int32_t k = 0; k < 3; ++k) along += direction[k] * sweep_vector[k];
    for (std::int32_t k = 0; k < 3; ++k)
        pull[k] = along < SOLID_OP_TAPER_DIRECTION_THRESHOLD ? -direction[k] : direction[k];
    std::int32_t piece = 0;
    taper_kernel_call(face_list, angle, point, pull, &piece, status, error);
    solid_op_tag_delete(&piece);
}

// Which angles are given decides how the profile is placed. With both, {30, 90} turns the body by
// 30 and sweeps 60 more. With one alone the body stays in place and is swept from there by that
// angle.
void rotational_sweep(const double axis_point[3], const double axis_direction[3],
                      const double extent[2], std::int32_t body, std::int32_t* created_faces,
                      std::int32_t* source_entities, std::int32_t* status, std::int32_t* error,
                      std::int32_t* far_faces) {
    *status = KERNEL_OPERATION_OK;
    *error = 0;
    *created_faces = *source_entities = 0;
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    double point[3];
    // Only the axis point is a position and needs the unit factor.
    for (std::int32_t k = 0; k < 3; ++k) point[k] = axis_point[k] * to_kernel;
    double a = extent[0];
    const double b = extent[1];
    if (solid_op_length_given(a) && solid_op_length_given(b)) {
        const double start = a * SOLID_OP_ANGLE_FACTOR;
        body_move(body, [&](std::int32_t* transform, std::int32_t* code) {
            kernel_entry_049(point, axis_direction, &start, transform, code);
        }, error);
        if (*error != 0) return;
    } else if (solid_op_length_given(a) || !solid_op_length_given(b)) {
        // The sign change makes the subtraction below yield the first angle itself: {30, 0} gives
        // 0 - (-30) = 30. An extent of {0, 90} skips this branch and gives 90 directly.
        a = -a;
    }
    const double angle = (b - a) * SOLID_OP_ANGLE_FACTOR;
    sweep_profile_check(body, error);
    if (*error != 0) return;
    std::int32_t end_faces = 0, count = 0;
    feature_pass_run(1, nullptr);
    kernel_entry_241(&body, point, axis_direction, &angle, created_faces, source_entities,
                     &end_faces, &count, error);
    feature_pass_run(2, nullptr);
    // Done even after a failed sweep, so an end faces list is either handed over or deleted.
    far_faces_keep(&end_faces, far_faces);
}

// Must be called for the sections in rising order from 0, because section_order carries the result
// of one call to the next. Each call that finds created faces appends n words to the face list,
// with 0 for a gap, so a face's place in the list still tells its section and profile entity.
void faces_in_profile_order(const double tolerances[4], std::int32_t n, std::int32_t profile_list,
                            std::int32_t sections, std::int32_t section,
                            std::int32_t created_faces, std::int32_t source_entities,
                            std::int32_t face_list, std::int32_t* error) {
    *error = 0;
    const std::vector<std::int32_t> created = solid_op_list_words(created_faces);
    if (created.empty()) return;
    if (n < 1) n = static_cast<std::int32_t>(created.size());
    const auto size = static_cast<std::size_t>(n);
    std::vector<std::int32_t> order(size, 0);
    if (section == 0) {
        const std::vector<std::int32_t> sources = solid_op_list_words(source_entities);
        const std::vector<std::int32_t> profile = solid_op_list_words(profile_list);
        for (std::size_t i = 0; i < size && i < profile.size(); ++i) {
            std::int32_t entry = profile[i];
            // Sources and created faces run in parallel. With profile {11, 12}, sources {12, 11}
            // and created faces {21, 22}, the order becomes {22, 21}. An entity without a match
            // keeps its own tag for now.
            for (std::size_t k = 0; k < sources.size() && k < created.size(); ++k)
                if (sources[k] == entry) {
                    entry = created[k];
                    break;
                }
            order[i] = entry;
        }
    } else {
        // Each face of the section before gives way to the first face of this section that
        // borders it.
        double from_kernel = 1.0, to_kernel = 1.0;
        (void)unit_factors_get(&from_kernel, &to_kernel);
        const double tolerance = tolerances[2] * to_kernel;
        // Each created face is given out once; without this a face bordering two earlier ones
        // would fill two places.
        std::vector<bool> used(created.size(), false);
        section_order.resize(size, 0);
        for (std::size_t i = 0; i < size; ++i) {
            // A place left empty in one section stays empty in all that follow, as there is no
            // face to search from.
            if (class_of(section_order[i]) != KERNEL_FACE) continue;
            for (std::size_t k = 0; k < created.size(); ++k) {
                std::int32_t edge_a = 0, edge_b = 0;
                if (used[k] || class_of(created[k]) != KERNEL_FACE ||
                    faces_adjacent(section_order[i], created[k], tolerance, &edge_a, &edge_b) == 0)
                    continue;
                order[i] = created[k];
                used[k] = true;
                break;
            }
        }
    }
    for (std::int32_t& entry : order) {
        const std::int32_t entity_class = class_of(entry);
        // Profile edges that produced no face are still in the order as edges; they become 0 here,
        // as do dead tags, before the order is kept and appended.
        if (entity_class == 0 || entity_class == KERNEL_EDGE) entry = 0;
    }
    section_order = order;
    const std::int32_t append = 0;
    kernel_list_tags_add(&face_list, &append, &n, order.data(), error);
    // Forgets the order after the last section, so that tags of this build do not reach the next.
    // With a single section this happens at once.
    if (section >= sections - 1) section_order.clear();
}
