// The profile plane and the extents up to references: the geometry of other objects that a solid
// feature's operation state takes before the engine runs. Rays of the search run in kernel units
// from the profile's points; what the state keeps is in model units.
#include "model/rebuild/profile_extents.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "archive/entries.h"
#include "curves/curves.h"
#include "entitydb/handles.h"
#include "model/features/body_entity_maps.h"
#include "model/features/body_records.h"
#include "model/features/node_values.h"
#include "model/nodes/end_identities.h"
#include "model/nodes/links.h"
#include "model/nodes/mode_values.h"
#include "model/rebuild/link_targets.h"
#include "model/rebuild/solid_op.h"
#include "objdb/model_records.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"
#include "services/shared/reference_vectors.h"
#include "services/shared/vector_measure.h"

namespace {

// The samples taken along a profile curve for its property point and enclosed normal.
constexpr std::int32_t EXTENT_CURVE_SAMPLES = 16;

// The two unit factors a conversion needs. Each starts at 1.0, so a factor that is not filled in
// leaves lengths as they are. With a from_kernel of 1000, a kernel distance of 0.05 becomes 50 in
// model units, and the matching to_kernel is 0.001. Directions are not scaled, just points,
// lengths and tolerances.
struct ExtentUnits {
    double from_kernel = 1.0;  // kernel lengths into model units
    double to_kernel = 1.0;    // model lengths into kernel units
};
ExtentUnits extent_factors() {
    ExtentUnits factors;
    (void)unit_factors_get(&factors.from_kernel, &factors.to_kernel);
    return factors;
}

double extent_dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double extent_length(const double v[3]) {
    return std::sqrt(extent_dot(v, v));
}
void extent_copy(const double from[3], double to[3]) {
    std::memcpy(to, from, 3 * sizeof(double));
}
void extent_negate(double v[3]) {
    for (std::int32_t k = 0; k < 3; ++k) v[k] = -v[k];
}
// Scales the vector to unit length when it is longer than the limit; answers whether it did.
bool extent_normalise(double v[3], double limit) {
    // The length is compared before the division, so with a limit of 0.0 a zero vector is refused
    // rather than divided by zero. On a false answer the vector is left unchanged, and callers
    // that ignore the answer go on with that vector.
    const double length = extent_length(v);
    if (length <= limit) return false;
    for (std::int32_t k = 0; k < 3; ++k) v[k] /= length;
    return true;
}
// One measure serves two purposes here: the gap between two points, compared with a tolerance, and
// the difference between two directions, compared with the PROFILE_ constants. For the second use
// both vectors must already have unit length, or the constants do not apply.
double extent_measure(const double a[3], const double b[3]) {
    double measure = 0.0;
    vec3_measure(a, b, &measure);
    return measure;
}
// Whether any coordinate reaches the thickness tolerance.
bool extent_nonzero(const double v[3]) {
    // Coordinates are tested one by one, not the length, so a vector whose three coordinates all
    // lie just under the tolerance counts as zero even though its length may exceed it.
    return std::fabs(v[0]) >= SOLID_OP_THICKNESS_TOLERANCE ||
           std::fabs(v[1]) >= SOLID_OP_THICKNESS_TOLERANCE ||
           std::fabs(v[2]) >= SOLID_OP_THICKNESS_TOLERANCE;
}
// Whether the offset, made unit, lies more than a right angle from the direction.
bool extent_points_against(const double offset[3], const double direction[3]) {
    // The offset is normalised in a copy, so the caller's vector keeps its length; the direction
    // is used as given and must be unit already. A zero offset has no direction and answers false,
    // which leaves callers' normals unturned.
    double unit[3];
    extent_copy(offset, unit);
    if (!extent_normalise(unit, 0.0)) return false;
    return extent_measure(unit, direction) > PROFILE_FAR_THRESHOLD;
}

// Reads count numbers from a kernel list, whose elements are numbered from 1. A failed read leaves
// the vector empty, and callers take an empty vector as no hits instead of working with zeros.
void reals_read(std::int32_t list, std::int32_t count, std::vector<double>* values) {
    values->assign(static_cast<std::size_t>(count), 0.0);
    std::int32_t error = 0;
    const std::int32_t first = 1;
    if (count > 0) kernel_list_reals_get(&list, &first, &count, values->data(), &error);
    if (error != 0) values->clear();
}

// The search's targets of a reference: the entities its first definition link names; a link
// without an identity to be sought in names the one entity its first end's body gives it.
struct ReferenceTargets {
    std::vector<kernel_tag> entities;
    // This can be true while entities is empty: the reference is defined but its search found
    // nothing. Callers then turn to feature_value_get for a plane, whereas an undefined reference
    // is refused by reference_check.
    bool defined = false;  // the reference has a definition link
};
ReferenceTargets reference_targets(persistent_object* node) {
    ReferenceTargets targets;
    // A link whose end-node word is zero is answered as undefined before any identity is asked
    // for.
    if (node == nullptr || object_word(node, LINK_END_NODE) == 0) return targets;
    std::int32_t count = 0;
    std::int32_t* identities = nullptr;
    node_definition_links(node, &count, &identities);
    // The first identity among the definition links is the context of the search. Without
    // definition links the link's own first-end identity stands in for it, and is used just to
    // decide whether the reference is defined.
    const kernel_tag context = count > 0 ? identities[0] : link_first_end_identity_get(node);
    if (identities != nullptr) mem_free(identities);
    // Without an identity the reference still counts as defined when the link has a body to search
    // in; it is refused when both are missing.
    if (context == 0 && link_search_body(node, 0) == 0) return targets;
    targets.defined = true;
    if (count > 0) {
        kernel_tag* array = nullptr;
        std::int32_t found = 0;
        link_targets_get(node, context, &array, &found);
        if (array != nullptr) {
            // The targets are copied into the vector so that the array can be freed here. Callers
            // of reference_targets own nothing that has to be released by hand.
            targets.entities.assign(array, array + found);
            mem_free(array);
        }
    } else if (const kernel_tag target = link_target_get(node); target != 0) {
        targets.entities.push_back(target);
    }
    return targets;
}

// The first checks of a reference search: an excluded end node, or no definition link.
message_code reference_check(persistent_object* node, const ReferenceTargets& targets) {
    const persistent_object* end = node == nullptr ? nullptr : object_ref(node, LINK_END_NODE);
    // Exclusion is tested before the definition, so a reference with both conditions reports
    // SOLID_OP_REFERENCE_EXCLUDED. A null node skips this test and ends as
    // SOLID_OP_NO_MODEL_IDENTITY, because its targets are undefined.
    if (end != nullptr && node_type_contains_either(end) != 0) return SOLID_OP_REFERENCE_EXCLUDED;
    if (!targets.defined) return SOLID_OP_NO_MODEL_IDENTITY;
    return 0;
}

// The state's profile points and last its plane point, in kernel units.
std::vector<std::array<double, 3>> ray_origins(const solid_op_state* state, double to_kernel) {
    // The order matters: the plane point comes last, and profile_ray_hit recognises it by its
    // index. Without profile points the result still holds this one origin, so a ray can be cast
    // in either case.
    std::vector<std::array<double, 3>> origins;
    for (std::int32_t i = 0; state->first_points != nullptr && i < state->first_count; ++i)
        origins.push_back({state->first_points[3 * i] * to_kernel,
                           state->first_points[3 * i + 1] * to_kernel,
                           state->first_points[3 * i + 2] * to_kernel});
    origins.push_back({state->plane_point[0] * to_kernel, state->plane_point[1] * to_kernel,
                       state->plane_point[2] * to_kernel});
    return origins;
}

// Mode 1: the line from the origin along the direction to the far point (its coordinates kept
// within the clamp bounds) met by the entity. A kernel failure meets nothing.
void line_hits(const double origin[3], const double direction[3], kernel_tag entity,
               std::vector<profile_hit>* hits) {
    double unit[3];
    extent_copy(direction, unit);
    // A zero direction defines no line, so the hits stay as they were and no kernel entity has
    // been made yet that would need deleting.
    if (!extent_normalise(unit, 0.0)) return;
    double far_point[3];
    // Each coordinate is limited by itself. If the origin's x is near the positive bound and the
    // direction runs along x, the far point stops at PROFILE_CLAMP_BOUND instead of passing it.
    for (std::int32_t k = 0; k < 3; ++k)
        far_point[k] = std::clamp(origin[k] + unit[k] * PROFILE_FAR_DISTANCE, -PROFILE_CLAMP_BOUND,
                                  PROFILE_CLAMP_BOUND);
    std::int32_t line = 0, error = 0;
    kernel_entry_059(origin, unit, &line, &error);
    if (error != 0) return;
    std::int32_t count = 0, points = 0, line_parameters = 0, entity_parameters = 0, met = 0;
    kernel_entry_144(&line, far_point, &entity, nullptr, &count, &points, &line_parameters,
                     &entity_parameters, &met, &error);
    if (error == 0 && count > 0) {
        std::vector<double> coordinates;
        reals_read(points, 3 * count, &coordinates);
        std::vector<std::int32_t> entities(static_cast<std::size_t>(count), 0);
        std::int32_t list_error = 0;
        const std::int32_t first = 1;
        kernel_list_tags_get(&met, &first, &count, entities.data(), &list_error);
        // The loop also tests the coordinates, because reals_read empties them on failure and the
        // copy would then read past the end. If just the entity list fails, the hits are kept and
        // name the entity that was searched.
        for (std::int32_t i = 0; i < count && !coordinates.empty(); ++i) {
            profile_hit hit;
            std::copy_n(coordinates.begin() + 3 * i, 3, hit.point);
            hit.entity = list_error == 0 ? entities[static_cast<std::size_t>(i)] : entity;
            hits->push_back(hit);
        }
    }
    // The lists and the line are deleted after a failed intersection too. All the handles start at
    // zero, so one that the kernel did not fill is passed on as zero rather than as a stray value.
    for (std::int32_t* list : {&points, &line_parameters, &entity_parameters, &met, &line})
        solid_op_tag_delete(list);
}

}  // namespace

// ---- The profile plane

void owner_node_get(kernel_tag entity, persistent_object** node) {
    *node = nullptr;
    // The first word of the record is the handle of the node linked to the entity. Zero means that
    // there is none, and the caller gets a null node.
    std::int32_t record[3] = {};
    node_link_first_get(entity, record);
    if (record[0] != 0) *node = handle_to_object(static_cast<entity_tag>(record[0]));
}

// The property point is the mean of points sampled at even parameter steps, not an exact centroid.
// A sample that cannot be evaluated is left out of both the sum and the count; if none can be
// evaluated the point stays at the origin.
void entity_property_point_get(std::int32_t entity, double point[3]) {
    point[0] = point[1] = point[2] = 0.0;
    std::int32_t taken = 0;
    const std::uint32_t curve = static_cast<std::uint32_t>(entity);
    for (std::int32_t i = 0; i < EXTENT_CURVE_SAMPLES; ++i) {
        // A closed curve's last sample is its first: the samples stop short of the end.
        const double t = static_cast<double>(i) / EXTENT_CURVE_SAMPLES;
        double sample[3];
        if (curve_point_at(&curve, &t, sample) != 0) continue;
        for (std::int32_t k = 0; k < 3; ++k) point[k] += sample[k];
        ++taken;
    }
    double start[3], end[3];
    const entity_tag tag = curve;
    // A curve whose end points cannot be read is treated as open, and so takes the extra sample at
    // its end.
    const bool closed = curve_end_points_get(&tag, start, end) == 0 &&
                        extent_measure(start, end) < SOLID_OP_THICKNESS_TOLERANCE;
    // The last sample balances the first. On a straight line from x = 0 to x = 16 the loop gives 0
    // to 15, with the sum 120 and the mean 7.5; adding the end gives 136 / 17 = 8, the true
    // middle. On a closed curve the same sample would count the start twice.
    if (!closed) {
        // An open curve: its samples over the whole span, both ends included.
        const double t = 1.0;
        double sample[3];
        if (curve_point_at(&curve, &t, sample) == 0) {
            for (std::int32_t k = 0; k < 3; ++k) point[k] += sample[k];
            ++taken;
        }
    }
    for (std::int32_t k = 0; taken > 0 && k < 3; ++k) point[k] /= taken;
}

// Gives the unit normal of the loop formed by the curves. The handles must follow one another
// round the loop and each curve must run forward along it, since the samples are joined in the
// order they are taken; the turning sense of the loop decides which way the normal points.
std::uint8_t entity_props_accumulate(std::int32_t count, const std::int32_t* handles,
                                     double normal[3]) {
    // Newell's sum over the curves' samples in order, each curve from its start.
    std::vector<std::array<double, 3>> samples;
    for (std::int32_t h = 0; h < count; ++h) {
        const std::uint32_t curve = static_cast<std::uint32_t>(handles[h]);
        for (std::int32_t i = 0; i < EXTENT_CURVE_SAMPLES; ++i) {
            const double t = static_cast<double>(i) / EXTENT_CURVE_SAMPLES;
            std::array<double, 3> sample{};
            if (curve_point_at(&curve, &t, sample.data()) == 0) samples.push_back(sample);
        }
    }
    normal[0] = normal[1] = normal[2] = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto& a = samples[i];
        // The modulo joins the last sample to the first and so closes the loop. For the square
        // (0,0), (1,0), (1,1), (0,1) the z terms are 0, 0, 2 and 0: the sum is twice the area, and
        // a counterclockwise loop points along +z.
        const auto& b = samples[(i + 1) % samples.size()];
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    // Samples on one straight line, or no samples, sum to nearly zero and answer 0. The vector is
    // then not of unit length, so a caller may use it only after an answer of 1.
    return extent_normalise(normal, SOLID_OP_THICKNESS_TOLERANCE) ? 1 : 0;
}

// Makes one point for each curve, in model units, in an array that the caller must release with
// mem_free. For a count of zero or less the pointer is null.
void profile_points_compute(std::int32_t count, const std::int32_t* handles, double** points) {
    *points = nullptr;
    if (count <= 0) return;
    *points =
        static_cast<double*>(mem_alloc(3 * count * static_cast<std::int32_t>(sizeof(double))));
    double* out = *points;
    // A lone curve is represented by the mean of its samples, not by one of its ends, so a closed
    // curve gives a point within its outline's extent instead of one on its seam.
    if (count == 1) {
        entity_property_point_get(handles[0], out);
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        double start[3] = {}, end[3] = {};
        const entity_tag tag = static_cast<entity_tag>(handles[i]);
        (void)curve_end_points_get(&tag, start, end);
        // A curve whose start repeats the point just written gives its end instead. With curves
        // from (0,0) to (1,0) and from (0,0) to (0,1), the first gives (0,0) and the second (0,1).
        // The comparison is with the previous point alone, not with earlier ones.
        const bool repeats =
            i > 0 && extent_measure(start, out + 3 * (i - 1)) < SOLID_OP_THICKNESS_TOLERANCE;
        extent_copy(repeats ? end : start, out + 3 * i);
    }
}

// Evaluates the node as a point with a normal. An answer of 0 can still come with an entity:
// profile_plane_compute reads it after such an answer and takes the frame from that entity, so the
// two results must be looked at separately.
std::uint8_t feature_value_get(persistent_object* node, kernel_tag* entity, double point[3],
                               double normal[3]) {
    *entity = 0;
    if (node == nullptr) return 0;
    double first_size = 0.0, second_size = 0.0;
    std::int32_t kind = 0, status = 0;
    point_node_eval(&node, entity, point, normal, &first_size, &second_size, &kind, &status);
    // A zero normal counts as no value, because callers go on to use it as a plane's normal or as
    // a direction.
    return status == 0 && extent_length(normal) > 0.0 ? 1 : 0;
}

void face_frame_at_middle(kernel_tag entity, double point[3], double normal[3]) {
    std::int32_t entity_class = 0;
    (void)kernel_entity_class(entity, &entity_class);
    kernel_tag face = entity;
    // A body is represented by the first face in its list. A body without faces has its class set
    // to 0, which sends it to the same error report as an entity that is neither body nor face.
    if (entity_class == KERNEL_BODY) {
        std::int32_t count = 0;
        kernel_tag* faces = nullptr;
        if (kernel_entity_items_b(entity, &count, &faces) == 0 && count > 0) face = faces[0];
        if (faces != nullptr) mem_free(faces);
        if (count == 0) entity_class = 0;
    } else if (entity_class != KERNEL_FACE) {
        face = 0;
    }
    if (face == 0 || entity_class == 0)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "no face frame is taken from an entity of class %d", entity_class);
    // The middle is taken in the face's parameter ranges, which need not be its centre by area.
    // For u from 0 to 4 and v from 0 to 2 it is the point at (2, 1).
    double u[2] = {}, v[2] = {};
    std::int32_t error = 0;
    kernel_entry_109(&face, u, v, &error);
    // The kernel evaluates a face with its own sense: the normal points out of the face's side.
    const double uv[2] = {(u[0] + u[1]) * SOLID_OP_MIDPOINT_FACTOR,
                          (v[0] + v[1]) * SOLID_OP_MIDPOINT_FACTOR};
    double du[3], dv[3];
    std::int32_t defined = 0;
    if (error == 0) kernel_entry_186(&face, uv, point, normal, &defined, du, dv, &error);
    if (error != 0)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "the middle of face %d cannot be evaluated (%d)", face, error);
    const ExtentUnits factors = extent_factors();
    // The kernel gives the point in its own units while the state keeps model units. The normal is
    // a direction and stays unscaled.
    for (std::int32_t k = 0; k < 3; ++k) point[k] *= factors.from_kernel;
}

// Fills the state's profile points, plane point and normal from its first list. The normal comes
// from the first source that has one: a reference vector, the face the profile lies on, then the
// loop of the curves. It is then turned to agree with the axes where that applies.
void profile_plane_compute(std::uint8_t reset_expected, solid_op_state* state,
                           message_code* status) {
    *status = 0;
    if (state->first_count <= 0 || state->first_handles == nullptr) {
        *status = SOLID_OP_NO_PROFILE_ENTITIES;
        return;
    }
    bool orient = true;
    // The flag remembers whether the first computation turned the normal. A first run clears it
    // and orients freely; a regeneration orients only if the flag is set, so a normal that was
    // left alone then is not suddenly reversed when the model is rebuilt.
    if (state->regenerating == 0)
        state->flags &= ~SOLID_OP_PLANE_FRESH;
    else
        orient = (state->flags & SOLID_OP_PLANE_FRESH) != 0;
    // With a sheet body the state's existing points and plane point are kept. Otherwise the old
    // array is released before the new one replaces it, since the state owns it.
    if (state->sheet == nullptr || state->sheet->sheet_body == 0) {
        if (state->first_points != nullptr) mem_free(state->first_points);
        profile_points_compute(state->first_count, state->first_handles, &state->first_points);
        double sum[3] = {};
        for (std::int32_t i = 0; i < state->first_count; ++i)
            for (std::int32_t k = 0; k < 3; ++k) sum[k] += state->first_points[3 * i + k];
        // The plane point is the mean of the profile points: (0,0,0), (4,0,0), (4,2,0) and (0,2,0)
        // give (2,1,0). The count was checked to be positive at the top, so the division is
        // defined.
        for (std::int32_t k = 0; k < 3; ++k) state->plane_point[k] = sum[k] / state->first_count;
    }
    const double up[3] = {0, 0, 1};
    // The z direction is the normal to fall back on when no source gives one. plane_known then
    // stays 0, which is how a reader of the state can tell this default from a normal that was
    // found.
    extent_copy(up, state->plane_normal);
    state->plane_known = 0;
    state->reference_rows = 0;
    // The expectation is rewritten just when the caller asks for it; with 0 the state's earlier
    // value stands. A setting of 0 means that a solid is expected.
    if (reset_expected != 0) {
        std::int32_t setting = 0;
        mode_value_access(2, &setting);
        state->solid_expected = setting == 0 ? 1 : 0;
    }

    // The normal from the first source that gives one.
    bool known = false;
    // The first entity with a usable vector ends the search, and its rows are kept in the state. A
    // zero vector is passed over and the next entity is tried.
    for (std::int32_t i = 0; !known && i < state->first_count; ++i) {
        const std::uint32_t rows =
            entity_first_reference(static_cast<std::uint32_t>(state->first_handles[i]));
        if (rows == 0) continue;
        double vector[3] = {};
        if (entity_reference_vector_get(rows, vector) && extent_normalise(vector, 0.0)) {
            state->reference_rows = static_cast<std::int32_t>(rows);
            extent_copy(vector, state->plane_normal);
            known = true;
        }
    }
    persistent_object* link = nullptr;
    kernel_tag entity = 0;
    // This source also replaces the plane point, so the mean of the profile points computed above
    // gives way to a point on the face. The profile points themselves stay as they are.
    if (!known && state->first_lists != nullptr &&
        body_entity_find(state->first_lists, false, &link) && link != nullptr) {
        // The profile lies on a face: the face's value, else the face itself.
        kernel_tag valued = 0;
        if (feature_value_get(link, &valued, state->plane_point, state->plane_normal) == 0) {
            entity = valued != 0 ? valued : link_target_get(link);
            if (entity != 0) face_frame_at_middle(entity, state->plane_point, state->plane_normal);
        }
        known = true;
    }
    // The curves' own normal is tried last and needs the list's sheet flag, because the sum
    // assumes that the curves form one loop in order.
    if (!known && (state->first_flags & SOLID_LIST_PLANE_SHEET) != 0) {
        double normal[3];
        if (entity_props_accumulate(state->first_count, state->first_handles, normal) != 0) {
            extent_copy(normal, state->plane_normal);
            known = true;
        }
    }
    state->plane_known = known ? 1 : 0;
    if (!orient) return;

    // Orientation by the axes: a normal against one of them is turned round.
    double before[3];
    // The normal before the turn is kept so that the end of the method can tell whether it was
    // reversed.
    extent_copy(state->plane_normal, before);
    // The first axis that the normal runs along or against settles the matter, so the order of
    // PROFILE_AXES counts. Against an axis (0,0,1) a normal (0,0,-1) becomes (0,0,1); a slanting
    // normal matches no axis and stays as its source gave it.
    for (const auto& axis : PROFILE_AXES) {
        const double measure = extent_measure(state->plane_normal, axis);
        if (std::fabs(measure - PROFILE_ALIGNED_MEASURE) <= PROFILE_ORIENTATION_TOLERANCE) break;
        if (std::fabs(measure - PROFILE_OPPOSITE_MEASURE) <= PROFILE_ORIENTATION_TOLERANCE) {
            extent_negate(state->plane_normal);
            break;
        }
    }
    // For a single entity with this flag bit the turn is made but not recorded in the state's
    // flags. Otherwise a normal now opposite to the one kept above sets the flag that the next
    // regeneration reads.
    const bool single_fixed = state->first_count == 1 && (state->first_flags & 0x800) != 0;
    if (!single_fixed && std::fabs(extent_measure(state->plane_normal, before) -
                                   PROFILE_OPPOSITE_MEASURE) <= PROFILE_ORIENTATION_TOLERANCE)
        state->flags |= SOLID_OP_PLANE_FRESH;
}

void mirror_list_map(persistent_object* node, const body_list_mirror* mirror, std::int32_t position,
                     std::int32_t* length, std::int32_t* count, std::int32_t** handles,
                     std::uint32_t* flags, message_code* status) {
    *length = *count = 0;
    *handles = nullptr;
    *flags = 0;
    *status = 0;
    if (mirror == nullptr) return;
    // The mirror's word at this position is a list of lists, of which the first is mapped. The
    // flags are read before the empty list is answered, so they are valid even when no handles
    // come back.
    const std::vector<std::int32_t> lists = solid_op_list_words(mirror->lists[position]);
    const std::vector<std::int32_t> flag_words = solid_op_list_words(mirror->lists[SIX_LIST_FLAGS]);
    if (!flag_words.empty()) *flags = static_cast<std::uint32_t>(flag_words.front());
    if (lists.empty()) return;
    *length = static_cast<std::int32_t>(solid_op_list_words(lists.front()).size());
    // length counts the words of the list before mapping and count the entities after it, so the
    // two may differ. On failure or an empty result the count is reset and no handles are given.
    entity_tag* mapped = nullptr;
    body_entities_map(lists.front(), node, count, &mapped, status);
    if (*status != 0 || *count == 0) {
        if (mapped != nullptr) mem_free(mapped);
        *count = 0;
        return;
    }
    *handles = static_cast<std::int32_t*>(
        mem_alloc(*count * static_cast<std::int32_t>(sizeof(std::int32_t))));
    // The entities are copied into an array of the type the state keeps. That array passes to the
    // caller, who releases it with mem_free, as first_list_refresh does with the old one.
    for (std::int32_t k = 0; k < *count; ++k) (*handles)[k] = static_cast<std::int32_t>(mapped[k]);
    mem_free(mapped);
}

// Maps the first list again and derives the plane from it. The old handles are released and
// cleared first, so a failed mapping leaves an empty list rather than a dangling pointer.
void first_list_refresh(solid_op_state* state, message_code* status) {
    if (state->first_handles != nullptr) mem_free(state->first_handles);
    state->first_handles = nullptr;
    state->first_count = 0;
    std::int32_t length = 0;
    mirror_list_map(state->node, state->first_lists, SIX_LIST_PRINCIPAL, &length,
                    &state->first_count, &state->first_handles, &state->first_flags, status);
    if (*status != 0) return;
    // The plane needs the new handles and flags, so it follows the mapping. A mapping that
    // succeeds without entities ends here with SOLID_OP_NO_PROFILE_ENTITIES.
    profile_plane_compute(1, state, status);
    if (*status != 0) return;
    // The frame is copied after both steps have succeeded; on an earlier failure it keeps its
    // previous point and direction.
    extent_copy(state->plane_point, state->frame_point);
    extent_copy(state->plane_normal, state->frame_direction);
}

// ---- References

void reference_plane_entity(persistent_object* node, kernel_tag* entity, std::uint8_t* made) {
    *entity = 0;
    *made = 0;
    if (node == nullptr) return;
    const ReferenceTargets targets = reference_targets(node);
    if (!targets.entities.empty()) {
        *entity = targets.entities.front();
        return;
    }
    kernel_tag valued = 0;
    double point[3] = {}, normal[3] = {};
    if (feature_value_get(node, &valued, point, normal) == 0 || !extent_normalise(normal, 0.0))
        return;
    const ExtentUnits factors = extent_factors();
    for (std::int32_t k = 0; k < 3; ++k) point[k] *= factors.to_kernel;
    std::int32_t plane = 0, error = 0;
    kernel_entry_063(point, normal, &plane, &error);
    if (error != 0) return;
    *entity = plane;
    *made = 1;
}

// Sets the plane's normal, not the frame's direction, to point from the first referenced entity
// towards the plane point. With the plane point at (0,0,5) and the entity the plane z = 0, the
// foot is (0,0,0) and the normal (0,0,1).
void frame_direction_to_reference(solid_op_state* state) {
    kernel_tag entity = 0;
    std::uint8_t made = 0;
    reference_plane_entity(state->referenced_nodes[0], &entity, &made);
    if (entity == 0) return;
    const ExtentUnits factors = extent_factors();
    double point[3], foot[3] = {};
    for (std::int32_t k = 0; k < 3; ++k) point[k] = state->plane_point[k] * factors.to_kernel;
    std::int32_t kind = 0;
    double direction[3] = {}, first_size = 0.0, second_size = 0.0;
    // This call is made for the entity's kind and direction. Its foot is replaced by the kernel
    // projection that follows.
    point_project_to_entity(0, entity, &kind, foot, direction, &first_size, &second_size);
    // The foot of the plane point on the entity, as the kernel projects it.
    const std::int32_t no_limits = 0;
    const double no_direction[3] = {};
    std::int32_t hits = 0, feet = 0, parameters = 0, error = 0;
    double parameter = 0.0;
    kernel_entry_021(point, &entity, &no_limits, nullptr, nullptr, no_direction, &hits, &feet,
                     &parameters, &parameter, foot, &error);
    for (std::int32_t* list : {&hits, &feet, &parameters}) solid_op_tag_delete(list);
    // When the projection fails the foot is put on the point itself. The difference is then
    // practically zero, and just a plane's own normal can still give a direction.
    if (error != 0) extent_copy(point, foot);
    double normal[3];
    for (std::int32_t k = 0; k < 3; ++k)
        normal[k] = state->plane_point[k] - foot[k] * factors.from_kernel;
    extent_normalise(normal, PROFILE_ORIENTATION_TOLERANCE);
    // A plane's own normal stands for a slanting one, turned to the plane point's side: reversed
    // when the two point apart (for a normal exactly opposite as for one at a slant).
    if (kind == KERNEL_PLANE && extent_normalise(direction, 0.0) &&
        extent_measure(direction, normal) >= PROFILE_ORIENTATION_TOLERANCE) {
        // Continuing the example, a plane stored with the normal (0,0,-1) points apart from
        // (0,0,1), so it is copied and then reversed, and the result is again (0,0,1).
        const bool apart = extent_measure(direction, normal) > PROFILE_FAR_THRESHOLD;
        extent_copy(direction, normal);
        if (apart) extent_negate(normal);
    }
    extent_copy(normal, state->plane_normal);
    // The deletion comes last because both projections above still use the entity.
    if (made != 0) (void)kernel_entities_delete(1, &entity);
}

// Casts from one origin after another along the state's plane normal and stops at the first that
// gives a hit. Mode 1 can return several hits from one line, mode 2 returns at most one. The hits
// stay in kernel units, so callers must scale them.
void profile_ray_hit(std::int32_t mode, const solid_op_state* state, kernel_tag entity,
                     std::vector<profile_hit>* hits) {
    hits->clear();
    if (mode != 1 && mode != 2)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "no ray of mode %d is cast from a profile", mode);
    const ExtentUnits factors = extent_factors();
    const auto origins = ray_origins(state, factors.to_kernel);
    // The state's tolerance is in model units and the hits in kernel units, so it is converted
    // once before the comparisons.
    const double gap = state->tolerances[0] * factors.to_kernel;
    for (std::size_t i = 0; i < origins.size() && hits->empty(); ++i) {
        const double* origin = origins[i].data();
        if (mode == 1) {
            // The direction is read from the state, which is why callers put the direction they
            // want into plane_normal and restore it afterwards.
            line_hits(origin, state->plane_normal, entity, hits);
            // A hit on a profile point itself is where the ray started, not where it arrived.
            if (i + 1 == origins.size()) continue;
            // If the filter removes every hit of this origin, the list is empty again and the loop
            // goes on to the next one. The plane point, cast last, skips the filter, so its hits
            // are kept even close to a profile point.
            std::erase_if(*hits, [&](const profile_hit& hit) {
                for (std::int32_t p = 0; p + 1 < static_cast<std::int32_t>(origins.size()); ++p)
                    if (extent_measure(hit.point, origins[static_cast<std::size_t>(p)].data()) <=
                        gap)
                        return true;
                return false;
            });
            continue;
        }
        const std::int32_t one_way = 0, unused = 0;
        profile_hit hit;
        double uv[2] = {}, distance = 0.0;
        std::int32_t error = 0;
        kernel_entry_207(&entity, &one_way, &unused, origin, state->plane_normal, hit.point,
                         &hit.entity, uv, &distance, &error);
        if (error == 0) hits->push_back(hit);
    }
}

// Finds where the sweep meets a reference. The point comes back in model units, and the state's
// plane normal is left pointing the way of the hit. Mode 1 stops at the first target hit along the
// normal; in mode 0 a hit against the normal replaces one found along it and sets flipped.
void extent_to_reference(std::int32_t mode, persistent_object* node, solid_op_state* state,
                         kernel_tag* target, std::int32_t* found, double point[3],
                         std::uint8_t* flipped, message_code* status) {
    *found = 0;
    *flipped = 0;
    *status = 0;
    const ReferenceTargets targets = reference_targets(node);
    if ((*status = reference_check(node, targets)) != 0) return;
    struct Target {
        kernel_tag entity = 0;
        bool plane = false;  // a plane given by a point and a normal, not an entity
        double point[3] = {};
        double normal[3] = {};
    };
    std::vector<Target> candidates;
    for (const kernel_tag entity : targets.entities) candidates.push_back({entity});
    // Without targets the reference's own point and normal become the single candidate. If that
    // evaluation also names an entity, the rays are cast at it; otherwise the plane is handled by
    // calculation.
    if (candidates.empty()) {
        Target made;
        if (feature_value_get(node, &made.entity, made.point, made.normal) == 0)
            report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                              "reference %u gives no value to extend to", object_id(node));
        made.plane = true;
        candidates.push_back(made);
    }
    // Without a direction no ray can be cast. The test follows the reference checks, so a bad
    // reference is reported ahead of a zero normal.
    if (!extent_nonzero(state->plane_normal)) {
        *status = SOLID_OP_NORMAL_ZERO;
        return;
    }
    const ExtentUnits factors = extent_factors();
    double normal[3], direction[3] = {};
    extent_copy(state->plane_normal, normal);
    bool ended = false;
    std::size_t last = 0;
    for (std::int32_t way = 0; way < 2 && !ended; ++way) {
        // Mode 1 never searches against the normal; mode 0 only after a hit along it.
        if (way == 1 && (mode == 1 || *found == 0)) break;
        for (std::size_t t = 0; t < candidates.size() && !ended; ++t) {
            const Target& candidate = candidates[t];
            last = t;
            double current[3];
            extent_copy(normal, current);
            if (way == 1) extent_negate(current);
            if (candidate.plane && candidate.entity == 0) {
                // The point is the foot of the perpendicular from the plane point to the reference
                // plane. From (0,0,0) to a plane through (3,0,5) with the normal (0,0,1), the
                // offset is (3,0,5), its part along the normal (0,0,5), and the foot (0,0,5).
                double offset[3], along[3];
                for (std::int32_t k = 0; k < 3; ++k)
                    offset[k] = candidate.point[k] - state->plane_point[k];
                vec3_component_along(candidate.normal, offset, along);
                for (std::int32_t k = 0; k < 3; ++k) {
                    point[k] = state->plane_point[k] + along[k];
                    offset[k] = along[k];
                }
                // The direction is reversed when the plane lies behind: in the example a current
                // direction of (0,0,-1) becomes (0,0,1). With the plane point already on the plane
                // there is no side to choose, and the direction stays.
                if (extent_nonzero(offset) && extent_points_against(offset, current))
                    extent_negate(current);
                *found = 1;
                extent_copy(current, direction);
                ended = true;
                break;
            }
            std::vector<profile_hit> hits;
            // The ray takes its direction from the state, so the current one is lent to it for the
            // call and the original normal is put back at once.
            extent_copy(current, state->plane_normal);
            profile_ray_hit(1, state, candidate.entity, &hits);
            extent_copy(normal, state->plane_normal);
            if (!hits.empty()) {
                *found = static_cast<std::int32_t>(hits.size());
                for (std::int32_t k = 0; k < 3; ++k)
                    point[k] = hits.front().point[k] * factors.from_kernel;
                extent_copy(current, direction);
                if (mode == 1) ended = true;
                if (way == 1) {
                    *flipped = 1;
                    ended = true;
                }
                // In mode 0 the search goes on to the remaining targets after a hit, and a later
                // hit replaces the point and the count. found is the number of hits on that one
                // target.
                continue;
            }
            if (way == 0 && t + 1 == candidates.size() && *found == 0) {
                // Nothing met: the middle of the first target's box stands for it.
                double box[6] = {};
                std::int32_t error = 0;
                kernel_entry_094(&candidates.front().entity, box, &error);
                double offset[3];
                for (std::int32_t k = 0; k < 3; ++k) {
                    point[k] =
                        (box[k] + box[k + 3]) * SOLID_OP_MIDPOINT_FACTOR * factors.from_kernel;
                    offset[k] = point[k] - state->plane_point[k];
                }
                *found = 1;
                // The box's middle may lie behind the profile. The direction is turned towards it,
                // so the sweep heads for the target even though no ray met it.
                if (extent_points_against(offset, current)) extent_negate(current);
                extent_copy(current, direction);
                ended = true;
            }
        }
    }
    if (*found == 0) return;
    extent_copy(direction, state->plane_normal);
    // The target is written just for references that have entities of their own; for one given by
    // a point and normal the caller's value stays, so it should be set beforehand.
    if (!targets.entities.empty()) *target = candidates[last].entity;
}

// Finds how far the profile must turn about the frame's axis to meet the reference. Each profile
// point traces a circle, the circle is intersected with the target, and the smallest turn to a hit
// is taken. The first point that gives a hit decides; without one found stays 0 and angle is not
// written.
void angle_to_reference(persistent_object* node, solid_op_state* state, std::int32_t* found,
                        double* angle, message_code* status) {
    *found = 0;
    *status = 0;
    const ReferenceTargets targets = reference_targets(node);
    if ((*status = reference_check(node, targets)) != 0) return;
    struct Target {
        kernel_tag entity = 0;
        double point[3] = {};
        double normal[3] = {};
    };
    std::vector<Target> candidates;
    for (const kernel_tag entity : targets.entities) candidates.push_back({entity});
    if (candidates.empty()) {
        Target made;
        if (feature_value_get(node, &made.entity, made.point, made.normal) == 0)
            report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                              "reference %u gives no value to turn to", object_id(node));
        candidates.push_back(made);
    }
    const ExtentUnits factors = extent_factors();
    double axis[3];
    extent_copy(state->frame_direction, axis);
    // A zero axis gives no turn: the method ends with found and status both 0, so callers must
    // look at found and not at status alone.
    if (!extent_normalise(axis, 0.0)) return;
    std::vector<std::array<double, 3>> points;
    for (std::int32_t i = 0; state->first_points != nullptr && i < state->first_count; ++i)
        points.push_back({state->first_points[3 * i], state->first_points[3 * i + 1],
                          state->first_points[3 * i + 2]});
    // As with the rays, the plane point is the last to be tried, after the profile points. These
    // points stay in model units.
    points.push_back({state->plane_point[0], state->plane_point[1], state->plane_point[2]});
    for (Target& candidate : candidates) {
        bool made_plane = false;
        kernel_tag entity = candidate.entity;
        // A candidate without an entity gets a temporary kernel plane for all the points to share.
        // If the plane cannot be made the next candidate is tried.
        if (entity == 0) {
            double place[3];
            for (std::int32_t k = 0; k < 3; ++k) place[k] = candidate.point[k] * factors.to_kernel;
            std::int32_t error = 0;
            kernel_entry_063(place, candidate.normal, &entity, &error);
            if (error != 0) continue;
            made_plane = true;
        }
        for (const auto& model_point : points) {
            // The point's foot on the axis and its radius about it (kernel units).
            double offset[3], along[3], foot[3], from_foot[3], centre[3];
            // For an axis along z through the origin and the point (3,4,7), the part along the
            // axis is (0,0,7), the foot (0,0,7) and the radius 5. The foot and the vector from it
            // stay in model units; the circle's centre and radius are converted.
            for (std::int32_t k = 0; k < 3; ++k) offset[k] = model_point[k] - state->frame_point[k];
            vec3_component_along(axis, offset, along);
            for (std::int32_t k = 0; k < 3; ++k) {
                foot[k] = state->frame_point[k] + along[k];
                from_foot[k] = model_point[k] - foot[k];
                centre[k] = foot[k] * factors.to_kernel;
            }
            const double radius = extent_length(from_foot) * factors.to_kernel;
            // A point on the axis does not move when turned and has no circle to intersect, so the
            // next point is tried.
            if (radius < SOLID_OP_THICKNESS_TOLERANCE) continue;
            std::int32_t circle = 0, error = 0;
            kernel_entry_034(centre, axis, &radius, &circle, &error);
            if (error != 0) continue;
            std::int32_t count = 0, hit_points = 0, circle_parameters = 0, other = 0, met = 0;
            if (made_plane)
                kernel_entry_145(&circle, nullptr, &entity, nullptr, &count, &hit_points,
                                 &circle_parameters, &other, &met, &error);
            else
                kernel_entry_144(&circle, nullptr, &entity, nullptr, &count, &hit_points,
                                 &circle_parameters, &other, &met, &error);
            std::vector<double> coordinates;
            if (error == 0 && count > 0) reals_read(hit_points, 3 * count, &coordinates);
            // The hit reached first turning about the axis from the point.
            double best = 0.0;
            bool any = false;
            // Comparing h + 2 with the size keeps each read within a full triple and ends the loop
            // at once for an empty list, which is what a failed read leaves.
            for (std::size_t h = 0; h + 2 < coordinates.size(); h += 3) {
                double to_hit[3];
                for (std::int32_t k = 0; k < 3; ++k)
                    to_hit[k] = coordinates[h + static_cast<std::size_t>(k)] * factors.from_kernel -
                                foot[k];
                double turned = 0.0;
                (void)vector_angle_about_axis(from_foot, to_hit, axis, &turned);
                if (!any || turned < best) best = turned;
                any = true;
            }
            for (std::int32_t* list : {&hit_points, &circle_parameters, &other, &met, &circle})
                solid_op_tag_delete(list);
            if (!any) continue;
            *angle = best * PROFILE_ANGLE_OUTPUT_FACTOR;
            *found = 1;
            break;
        }
        // The temporary plane is deleted after its last circle and before the return, whether or
        // not an angle was found.
        if (made_plane) (void)kernel_entities_delete(1, &entity);
        if (*found != 0) return;
    }
}

// ---- Through all

std::int32_t farthest_point_index(const double point[3], std::int32_t count, const double* points) {
    std::int32_t index = -1;
    double best = -PROFILE_UNSET;
    for (std::int32_t i = 0; i < count; ++i) {
        const double* candidate = points + 3 * i;
        if (std::fabs(candidate[0] - PROFILE_UNSET) <= SOLID_OP_THICKNESS_TOLERANCE) continue;
        double offset[3];
        for (std::int32_t k = 0; k < 3; ++k) offset[k] = candidate[k] - point[k];
        const double squared = extent_dot(offset, offset);
        // Squared distances order points as distances do, so no root is taken. Of equally far
        // points the first is kept: squares of 4, a missed point and 4 give index 0.
        if (squared > best) {
            best = squared;
            index = i;
        }
    }
    return index;
}

// The counterpart for the nearest point, with the same marker for missed rays and the same -1 when
// there is none. Equal distances again keep the first point.
std::int32_t nearest_point_index(const double point[3], std::int32_t count, const double* points) {
    std::int32_t index = -1;
    double best = PROFILE_UNSET;
    for (std::int32_t i = 0; i < count; ++i) {
        const double* candidate = points + 3 * i;
        if (std::fabs(candidate[0] - PROFILE_UNSET) <= SOLID_OP_THICKNESS_TOLERANCE) continue;
        double offset[3];
        for (std::int32_t k = 0; k < 3; ++k) offset[k] = candidate[k] - point[k];
        const double squared = extent_dot(offset, offset);
        if (squared < best) {
            best = squared;
            index = i;
        }
    }
    return index;
}

std::uint8_t point_beyond(const double point[3], const double base[3], const double direction[3]) {
    double offset[3];
    for (std::int32_t k = 0; k < 3; ++k) offset[k] = point[k] - base[k];
    // The answer is 1 when the point lies behind the base as seen along the direction: for the
    // base (0,0,0) and the direction (0,0,1), (0,0,-4) gives 1 and (0,0,4) gives 0. A point equal
    // to the base gives 0.
    return extent_points_against(offset, direction) ? 1 : 0;
}

// Casts from the profile along the normal (index 0) and against it (index 1) and records the
// nearest and farthest hits on the body, in kernel units. A direction without a hit keeps the
// PROFILE_UNSET points and zero entities that the index searches rely on.
void body_extreme_points(solid_op_state* state, kernel_tag body, double near_points[2][3],
                         double far_points[2][3], kernel_tag near_hits[2], kernel_tag far_hits[2]) {
    const ExtentUnits factors = extent_factors();
    double base[3];
    for (std::int32_t k = 0; k < 3; ++k) base[k] = state->plane_point[k] * factors.to_kernel;
    double normal[3];
    extent_copy(state->plane_normal, normal);
    for (std::int32_t way = 0; way < 2; ++way) {
        for (std::int32_t k = 0; k < 3; ++k)
            near_points[way][k] = far_points[way][k] = PROFILE_UNSET;
        near_hits[way] = far_hits[way] = 0;
        extent_copy(normal, state->plane_normal);
        if (way == 1) extent_negate(state->plane_normal);
        std::vector<profile_hit> hits;
        profile_ray_hit(2, state, body, &hits);
        double nearest = PROFILE_UNSET, farthest = -1.0;
        // Mode 2 gives at most one hit, so the near and the far point of a direction are at
        // present the same. Both starting values let that first hit be taken.
        for (const profile_hit& hit : hits) {
            const double distance = extent_measure(hit.point, base);
            if (distance < nearest) {
                nearest = distance;
                extent_copy(hit.point, near_points[way]);
                near_hits[way] = hit.entity;
            }
            if (distance > farthest) {
                farthest = distance;
                extent_copy(hit.point, far_points[way]);
                far_hits[way] = hit.entity;
            }
        }
    }
    // The normal was replaced for each cast and must be restored, since extent_through_all calls
    // this once for every body and each call starts from the state's normal.
    extent_copy(normal, state->plane_normal);
}

// Works out how far the sweep must reach on both sides to pass through the candidate bodies. On
// entry count and bodies may hold the candidates; on return they hold a new array of the bodies
// that were hit, which the caller must release.
void extent_through_all(solid_op_state* state, std::int32_t* count, kernel_tag** bodies,
                        message_code* status) {
    *status = 0;
    std::vector<kernel_tag> candidates;
    // With this option the candidates come from the current model's chain of items and the
    // caller's array is ignored. Items without a body link, or with a related object of the tested
    // kind, are left out.
    if ((state->options & PROFILE_THROUGH_MODEL) != 0) {
        persistent_object* model = session_current_model_get();
        for (persistent_object* item = model == nullptr ? nullptr
                                                        : object_ref(model, MODEL_RECORD_NUMBERED);
             item != nullptr; item = object_ref(item, ITEM_NEXT))
            if (!object_has_related_of_kind(item) && object_get_link13(item) != 0)
                candidates.push_back(object_get_link13(item));
    } else if (*bodies != nullptr) {
        // The caller's array is copied and not released here. Its pointer is overwritten just
        // below, so a caller who allocated it must keep a pointer of their own.
        candidates.assign(*bodies, *bodies + *count);
    }
    *count = 0;
    *bodies = nullptr;
    if (candidates.empty()) {
        *status = SOLID_OP_NOTHING_THROUGH;
        return;
    }
    // Per direction the far and the near points of every candidate, and the bodies hit.
    std::vector<double> far_points[2], near_points[2];
    std::vector<kernel_tag> far_hits[2], near_hits[2];
    std::vector<kernel_tag> far_bodies, near_bodies;
    for (const kernel_tag body : candidates) {
        double nears[2][3], fars[2][3];
        kernel_tag near_tags[2], far_tags[2];
        body_extreme_points(state, body, nears, fars, near_tags, far_tags);
        // Each candidate adds one entry to every list, even when its ray missed. This keeps the
        // point at 3 * i and the entity at i together, so an index found in the points can be used
        // in the hits.
        for (std::int32_t way = 0; way < 2; ++way) {
            far_points[way].insert(far_points[way].end(), fars[way], fars[way] + 3);
            near_points[way].insert(near_points[way].end(), nears[way], nears[way] + 3);
            far_hits[way].push_back(far_tags[way]);
            near_hits[way].push_back(near_tags[way]);
        }
        if (far_tags[0] != 0 || far_tags[1] != 0) far_bodies.push_back(body);
        if (near_tags[0] != 0 || near_tags[1] != 0) near_bodies.push_back(body);
    }
    if (far_bodies.empty() && near_bodies.empty()) {
        *status = SOLID_OP_NOTHING_THROUGH;
        return;
    }
    const ExtentUnits factors = extent_factors();
    double base[3];
    for (std::int32_t k = 0; k < 3; ++k) base[k] = state->plane_point[k] * factors.to_kernel;
    const std::int32_t n = static_cast<std::int32_t>(candidates.size());
    struct Extreme {
        double point[3];  // model units
        double distance;  // model units, from the plane point
        persistent_object* node;
    } extremes[2] = {};
    for (std::int32_t way = 0; way < 2; ++way) {
        std::int32_t index = farthest_point_index(base, n, far_points[way].data());
        const double* points = far_points[way].data();
        const kernel_tag* hits = far_hits[way].data();
        // When no body lies in this direction, the near point of the opposite one is used. A
        // profile at the end of a block thus still gets two extremes, both on the side where the
        // material is.
        if (index < 0) {
            index = nearest_point_index(base, n, near_points[1 - way].data());
            points = near_points[1 - way].data();
            hits = near_hits[1 - way].data();
        }
        if (index < 0)
            report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                              "a sweep through all meets nothing in direction %d", way);
        persistent_object* owner = nullptr;
        owner_node_get(hits[index], &owner);
        extremes[way].node = owner;
        for (std::int32_t k = 0; k < 3; ++k)
            extremes[way].point[k] = points[3 * index + k] * factors.from_kernel;
        extremes[way].distance = extent_measure(points + 3 * index, base) * factors.from_kernel;
    }
    // This makes the normal run from extreme 0 to extreme 1. With the normal (0,0,1), the plane
    // point at z = 0 and hits at z = 10 and z = -4, the second lies behind the first, so the
    // normal becomes (0,0,-1).
    if (point_beyond(extremes[1].point, extremes[0].point, state->plane_normal) != 0)
        extent_negate(state->plane_normal);
    // The nearer extreme goes first. In the same example 4 is less than 10, so the extents become
    // 4 and 10, and the second reversal brings the normal back to (0,0,1), from the nearer end to
    // the farther.
    const bool swap = std::fabs(extremes[1].distance) < std::fabs(extremes[0].distance);
    const Extreme& first = extremes[swap ? 1 : 0];
    const Extreme& second = extremes[swap ? 0 : 1];
    state->referenced_nodes[0] = first.node;
    state->referenced_nodes[1] = second.node;
    state->extent[0] = first.distance;
    state->extent[1] = second.distance;
    if (swap) extent_negate(state->plane_normal);
    // The frame follows the plane's final normal, so this copy has to come after both possible
    // reversals.
    extent_copy(state->plane_normal, state->frame_direction);

    std::vector<kernel_tag> hit_bodies;
    // A body hit in both lists is entered once, with the far list's order first.
    for (const auto* list : {&far_bodies, &near_bodies})
        for (const kernel_tag body : *list)
            if (std::find(hit_bodies.begin(), hit_bodies.end(), body) == hit_bodies.end())
                hit_bodies.push_back(body);
    *bodies =
        static_cast<kernel_tag*>(mem_alloc(n * static_cast<std::int32_t>(sizeof(kernel_tag))));
    // The array has room for every candidate, which is enough because the entries are distinct
    // candidates. Just the first count elements are filled; the rest must not be read.
    std::copy(hit_bodies.begin(), hit_bodies.end(), *bodies);
    *count = static_cast<std::int32_t>(hit_bodies.size());
}

void solid_reference_point(std::int32_t mode, persistent_object* reference, solid_op_state* state,
                           kernel_tag* target, std::int32_t* count, double point[3],
                           std::uint8_t* reversed, message_code* status) {
    extent_to_reference(mode, reference, state, target, count, point, reversed, status);
}

void solid_reference_angle(persistent_object* reference, solid_op_state* state, kernel_tag* target,
                           std::int32_t* found, double* angle, message_code* status) {
    *target = 0;
    angle_to_reference(reference, state, found, angle, status);
}
