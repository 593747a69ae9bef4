// The profile sheet a solid feature remembers from its last run, used again: a planar sheet on the
// profile plane (or the sheet the feature's body records name) has the profile curves imprinted
// on it through the remembered sheet point, and its boundary edges are matched one by one to the
// profile's entities in the order the boundary runs. Also the sheet copied from the body that the
// profile's body record names.
#include "model/rebuild/solid_op.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "archive/entries.h"
#include "kernel_if/kernel_if.h"
#include "model/features/body_records.h"
#include "model/nodes/entity_highlights.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_definitions.h"
#include "runtime/heap.h"
#include "services/features/kernel_outcomes.h"
#include "services/features/profile_queries.h"
#include "services/kernel/identity_lookup.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_arrays.h"
#include "services/shared/loop_walk.h"
#include "services/shared/model_services.h"

namespace {

// Both factors start at 1.0 and the status of the call is dropped, so lengths pass through
// unscaled when the call writes nothing. Points, radii and gaps are scaled with these; direction
// vectors are not.
struct UnitFactors {
    double from_kernel = 1.0;  // kernel lengths into model lengths
    double to_kernel = 1.0;    // model lengths into kernel lengths
    UnitFactors() { (void)unit_factors_get(&from_kernel, &to_kernel); }
};

// An empty vector still gives a real, empty list, because the list is created before the count is
// looked at. Position 0 means append. The caller owns the returned list.
std::int32_t list_made(std::int32_t kind, const std::vector<std::int32_t>& words) {
    std::int32_t list = 0, error = 0;
    kernel_list_create(&kind, &list, &error);
    const std::int32_t append = 0, count = static_cast<std::int32_t>(words.size());
    if (count > 0) kernel_list_ints_add(&list, &append, &count, words.data(), &error);
    return list;
}

// The first word of a list of the mirror (the tag of the list it stands for), 0 when none.
std::int32_t mirror_entry(const body_list_mirror* mirror, std::int32_t slot) {
    // A missing mirror, a missing slot list and an empty slot list all answer 0, so callers need
    // no null test of their own.
    if (mirror == nullptr || mirror->lists[slot] == 0) return 0;
    const std::vector<std::int32_t> words = solid_op_list_words(mirror->lists[slot]);
    return words.empty() ? 0 : words.front();
}

// Puts a new first word into a list of the mirror (the list made when missing); the list the old
// word named is deleted.
void mirror_entry_set(body_list_mirror* mirror, std::int32_t slot, std::int32_t value) {
    std::int32_t error = 0;
    if (mirror->lists[slot] == 0) {
        mirror->lists[slot] = list_made(KERNEL_LIST_INTS, {value});
        return;
    }
    std::int32_t count = 0;
    kernel_list_length(&mirror->lists[slot], &count, &error);
    const std::int32_t first = 1, one = 1;
    if (count > 0) {
        // The list named by the old word is deleted unless the same tag is being put back;
        // deleting it then would leave the slot naming a dead list. The old word is taken out at
        // position 1 (positions count from 1) before the new one goes in there.
        std::int32_t replaced = mirror_entry(mirror, slot);
        if (replaced != value) solid_op_tag_delete(&replaced);
        kernel_entry_089(&mirror->lists[slot], &first, &one, &error);
    }
    kernel_list_ints_add(&mirror->lists[slot], &first, &one, &value, &error);
}

// Tag 0 and a failing validity query both count as dead.
bool live(std::int32_t tag) {
    std::int32_t flag = 0;
    return tag != 0 && kernel_entity_is_valid(tag, &flag) == 0 && flag != 0;
}

// The largest side of the entity's box (kernel units), 0 when it has none.
double box_largest_side(std::int32_t tag) {
    double box[6] = {};
    std::int32_t error = 0;
    kernel_entry_094(&tag, box, &error);
    if (error != 0) return 0.0;
    // The box holds the three minima, then the three maxima: 0, 0, 0, 2, 5, 1 has sides 2, 5 and 1
    // and answers 5.
    return std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
}

// The sheet point moved onto the body along the frame direction, or failing that against it.
bool sheet_point_on_body(solid_op_state* state, const UnitFactors& units) {
    profile_sheet_record* sheet = state->sheet;
    double from[3];
    for (std::int32_t k = 0; k < 3; ++k) from[k] = sheet->sheet_point[k] * units.to_kernel;
    // The ray along the frame direction is tried first, and a hit there is taken even when the
    // body lies nearer on the other side. The sheet point is written on a hit and not before, so a
    // false answer leaves it unchanged.
    for (const double sense : {1.0, -1.0}) {
        double along[3], image[3] = {}, uv[2] = {}, distance = 0;
        for (std::int32_t k = 0; k < 3; ++k) along[k] = sense * state->frame_direction[k];
        const std::int32_t one_way = 0, unused = 0;
        std::int32_t face = 0, error = 0;
        kernel_entry_207(&state->result_body, &one_way, &unused, from, along, image, &face, uv,
                         &distance, &error);
        if (error != 0) continue;
        for (std::int32_t k = 0; k < 3; ++k) sheet->sheet_point[k] = image[k] * units.from_kernel;
        return true;
    }
    return false;
}

// For a turned feature: the sheet point (then the plane point) carried round the axis onto the
// body. A point on the axis gives the plane point; no hit leaves the sheet point as it was.
void sheet_point_about_axis(solid_op_state* state, const UnitFactors& units) {
    profile_sheet_record* sheet = state->sheet;
    std::vector<kernel_tag> faces;
    {
        std::int32_t count = 0;
        kernel_tag* array = nullptr;
        if (kernel_entity_items_b(state->result_body, &count, &array) == 0)
            faces = kernel_tags_taken(count, array);
    }
    // The axis has to be a unit vector: the projection below multiplies by it twice without
    // dividing by its length.
    const double* axis = state->frame_direction;
    const double* candidates[2] = {sheet->sheet_point, state->plane_point};
    for (const double* probe : candidates) {
        double point[3], foot[3], offset[3];
        for (std::int32_t k = 0; k < 3; ++k) point[k] = probe[k];
        double along = 0;
        // The probe is split into its foot on the axis and an offset at right angles to it. With
        // the frame point at the origin, axis (0, 0, 1) and probe (3, 4, 7), along is 7, the foot
        // is (0, 0, 7), the offset is (3, 4, 0) and the radius is 5.
        for (std::int32_t k = 0; k < 3; ++k) along += (point[k] - state->frame_point[k]) * axis[k];
        double radius = 0;
        for (std::int32_t k = 0; k < 3; ++k) {
            foot[k] = state->frame_point[k] + along * axis[k];
            offset[k] = point[k] - foot[k];
            radius += offset[k] * offset[k];
        }
        radius = std::sqrt(radius);
        // A point on the axis sweeps out no circle, so there is nothing to intersect and the
        // search ends here, without trying the second candidate.
        if (radius < SOLID_OP_THICKNESS_TOLERANCE) {
            for (std::int32_t k = 0; k < 3; ++k) sheet->sheet_point[k] = state->plane_point[k];
            return;
        }
        double centre[3];
        for (std::int32_t k = 0; k < 3; ++k) centre[k] = foot[k] * units.to_kernel;
        const double kernel_radius = radius * units.to_kernel;
        std::int32_t circle = 0, error = 0;
        kernel_entry_034(centre, axis, &kernel_radius, &circle, &error);
        if (error != 0) continue;
        bool hit = false;
        for (const kernel_tag face : faces) {
            kernel_tag surface = 0;
            if (kernel_entity_geometry_get(face, &surface) != 0 || surface == 0) continue;
            // The circle is met with the surface under each face in turn. Missing a surface or
            // lying in it is an ordinary outcome here, so the kernel is told to ignore those two
            // errors; a face without a usable result is passed over.
            std::int32_t count = 0, points = 0, curve_parameters = 0, surface_parameters = 0,
                         met = 0;
            (void)kernel_ignore_errors(KERNEL_NO_INTERSECTION, KERNEL_COINCIDENT, 0);
            error = kernel_wrapper_145(circle, nullptr, surface, nullptr, &count, &points,
                                       &curve_parameters, &surface_parameters, &met);
            if (error == 0 && count > 0) {
                double at[3] = {};
                // Three reals from position 1 are the first meeting point; further meeting points
                // are not looked at.
                const std::int32_t first = 1, one = 3;
                kernel_list_reals_get(&points, &first, &one, at, &error);
                for (std::int32_t k = 0; k < 3; ++k)
                    sheet->sheet_point[k] = at[k] * units.from_kernel;
                hit = true;
            }
            // The result lists are deleted for each face, hit or not, before the loop is left. For
            // the same reason a hit sets a flag instead of returning at once: the circle still has
            // to be deleted.
            for (std::int32_t* list : {&points, &curve_parameters, &surface_parameters, &met})
                solid_op_tag_delete(list);
            if (hit) break;
        }
        solid_op_tag_delete(&circle);
        if (hit) return;
    }
}

// Moves each handle of the old list that the new profile no longer holds out of the regeneration
// lists (positions 1 and 3) and tells its node; answers those handles as a new list.
std::int32_t handles_dropped(solid_op_state* state, const std::int32_t* lists,
                             const std::vector<std::int32_t>& left) {
    for (const std::int32_t handle : left) {
        persistent_object* node = node_from_entity_chain(static_cast<std::uint32_t>(handle));
        if (node == nullptr) continue;
        node_relation_notify(node, state->node);
        if (lists == nullptr) continue;
        // Slots 0 and 2 are positions 1 and 3 counted from one. The search leaves position 0 when
        // the handle is not in the list, and then nothing is removed. Without regeneration lists
        // the nodes are still told.
        for (const std::int32_t slot : {0, 2}) {
            std::int32_t list = lists[slot], position = 0, error = 0;
            const std::int32_t start = 1, one = 1;
            kernel_entry_234(&list, &handle, &start, &position, &error);
            if (error == 0 && position > 0) kernel_entry_089(&list, &position, &one, &error);
        }
    }
    // The answer holds each handle of left, also those whose node was not found above.
    return list_made(KERNEL_LIST_INTS, left);
}

}  // namespace

// The answer and the status say the same thing: true goes with status 0, false with the message to
// pass on.
bool sheet_ready_check(const solid_op_state* state, message_code* status) {
    *status = (state->first_flags & SOLID_LIST_SHEET_READY) != 0 ? 0 : SOLID_OP_SHEET_NOT_REUSABLE;
    return *status == 0;
}

// Builds a plane through the plane point and cuts a sheet out of it, reaching the far distance to
// both sides in each direction. The caller owns the sheet; it is 0 when the plane or the sheet
// could not be made.
void profile_plane_sheet(const solid_op_state* state, std::int32_t* sheet) {
    *sheet = 0;
    const UnitFactors units;
    std::int32_t error = 0;
    std::int32_t ranges[2] = {};
    const double range[2] = {-SOLID_OP_FAR_DISTANCE, SOLID_OP_FAR_DISTANCE};
    for (std::int32_t& list : ranges) {
        const std::int32_t kind = KERNEL_LIST_REALS, append = 0, two = 2;
        kernel_list_create(&kind, &list, &error);
        kernel_list_reals_add(&list, &append, &two, range, &error);
    }
    double point[3];
    for (std::int32_t k = 0; k < 3; ++k) point[k] = state->plane_point[k] * units.to_kernel;
    std::int32_t plane = 0;
    kernel_entry_063(point, state->plane_normal, &plane, &error);
    const std::int32_t none = 0;
    if (error == 0) kernel_entry_032(&plane, &none, nullptr, ranges, sheet, &error);
    if (error != 0) *sheet = 0;
    // The plane and the two range lists are helpers of the construction and are deleted whether or
    // not a sheet came out.
    solid_op_tag_delete(&plane);
    for (std::int32_t& list : ranges) solid_op_tag_delete(&list);
}

// Looks for a paired body first and falls back to the face behind the boundary entity. The
// selector counts only as zero or nonzero. True means that body holds a tag, which the caller then
// owns.
bool body_from_mirror(const solid_op_state* state, std::int32_t selector, std::int32_t* body) {
    *body = 0;
    if (state->first_lists == nullptr) return false;
    persistent_object* link = nullptr;
    kernel_tag paired = 0;
    std::int32_t error = 0;
    if (body_entity_pair_find(state->first_lists, selector != 0, &link, &paired)) {
        kernel_entry_027(&paired, body, &error);
    } else if (body_entity_find(state->first_lists, selector != 0, &link)) {
        // The face the body record's boundary entity names, made a sheet of its own.
        const kernel_tag face = link_target_get(link);
        kernel_entry_069(&face, body, &error);
    } else {
        return false;
    }
    if (error != 0) *body = 0;
    return *body != 0;
}

// Each boundary edge is matched by its middle point to a profile handle. With ordered 0 the list
// gets one edge per matched handle, in handle order, and pieces stays null. Otherwise the boundary
// is walked and pieces gets the handles in walking order. The caller deletes the list, also after
// an error, and frees pieces with mem_free. The gap is in model lengths.
void profile_edges_match(std::uint8_t ordered, std::int32_t count, const std::int32_t* handles,
                         double gap, std::int32_t sheet, std::int32_t* profile_list,
                         std::int32_t* piece_count, std::int32_t** pieces, std::int32_t* error) {
    *error = 0;
    *piece_count = 0;
    *pieces = nullptr;
    const UnitFactors units;
    kernel_list_create(&KERNEL_LIST_TAGS, profile_list, error);
    std::int32_t edge_count = 0;
    kernel_tag* array = nullptr;
    *error = kernel_entity_items_a(sheet, &edge_count, &array);
    const std::vector<kernel_tag> edges = kernel_tags_taken(edge_count, array);
    if (*error != 0) return;
    std::vector<profile_edge_record> records(edges.size());
    for (std::size_t e = 0; e < edges.size(); ++e) {
        profile_edge_record& record = records[e];
        std::int32_t faces = 0;
        array = nullptr;
        *error = kernel_entity_items_d(edges[e], &faces, &array);
        (void)kernel_tags_taken(faces, array);
        if (*error != 0) return;
        // An edge with two or more faces lies inside the sheet. Its record keeps edge 0, which the
        // searches below use to pass it over.
        if (faces >= 2) {
            record.interior = 1;
            continue;
        }
        record.edge = edges[e];
        const std::int32_t flag = 1;
        std::int32_t curve = 0, kind = 0, sense = 0;
        double start[3] = {}, end[3] = {}, t0 = 0, t1 = 0;
        kernel_entry_175(&edges[e], &flag, &curve, &kind, start, &t0, end, &t1, &sense, error);
        if (*error != 0) return;
        // The middle of the parameter range is tested rather than an end, because an end is shared
        // with the neighbouring edge and could lie within the gap of two profile entities.
        const double t = (t0 + t1) * SOLID_OP_MIDPOINT_FACTOR;
        const std::int32_t value_only = 0;
        double at[3] = {};
        kernel_entry_113(&curve, &t, &value_only, at, error);
        if (*error != 0) return;
        for (std::int32_t k = 0; k < 3; ++k) record.midpoint[k] = at[k] * units.from_kernel;
        // The first handle nearer than the gap wins and stops the search, so where two entities
        // lie close together the order of the handles decides.
        for (std::int32_t h = 0; h < count && record.matched_handle == 0; ++h) {
            double distance = 0;
            point_entity_distance(static_cast<std::uint32_t>(handles[h]), record.midpoint,
                                  &distance, error);
            if (*error != 0) return;
            if (distance < gap) record.matched_handle = handles[h];
        }
    }
    const std::int32_t append = 0, one = 1;
    const auto record_of = [&](const auto& matches) {
        return std::find_if(records.begin(), records.end(), matches);
    };
    if (ordered == 0) {
        for (std::int32_t h = 0; h < count; ++h) {
            const auto found = record_of([&](const profile_edge_record& record) {
                return record.matched_handle == handles[h] && record.edge != 0;
            });
            if (found != records.end())
                kernel_list_tags_add(profile_list, &append, &one, &found->edge, error);
        }
        return;
    }
    auto start = records.end();
    // The walk starts at the first handle, in profile order, that has a boundary edge, so the
    // result begins with the same entity as the profile whenever that entity was matched.
    for (std::int32_t h = 0; h < count && start == records.end(); ++h)
        start = record_of([&](const profile_edge_record& record) {
            return record.matched_handle == handles[h] && record.edge != 0;
        });
    // No match at all is not reported as an error: the count stays 0 and pieces null, so callers
    // have to test the count as well.
    if (start == records.end()) return;
    // One handle is written per edge, not per entity, so the room must cover the edge count.
    // Handles A, B with A split over two edges can give A, A, B: three pieces from two handles.
    const std::int32_t room = std::max(count, static_cast<std::int32_t>(edges.size()));
    *pieces = static_cast<std::int32_t*>(
        mem_alloc(room * static_cast<std::int32_t>(sizeof(std::int32_t))));
    std::vector<kernel_tag> loop;
    *error = loop_walk_edges(start->edge, &loop);
    if (*error != 0) {
        mem_free(*pieces);
        *pieces = nullptr;
        return;
    }
    for (const kernel_tag edge : loop) {
        if (*piece_count >= room) break;
        const auto found =
            record_of([&](const profile_edge_record& record) { return record.edge == edge; });
        // Edges without a handle are skipped in both results, and the two appends below go
        // together, so entry k of pieces belongs to entry k of the profile list.
        if (found == records.end() || found->matched_handle == 0) continue;
        (*pieces)[(*piece_count)++] = found->matched_handle;
        kernel_list_tags_add(profile_list, &append, &one, &edge, error);
    }
}

// Works on the result body in place and does not delete it on failure; that is left to the caller.
// Handles whose node is the given entity are not imprinted; null leaves none out.
void sheet_reimprint(solid_op_state* state, persistent_object* entity, message_code* status) {
    *status = 0;
    if (state->first_count <= 0 || state->first_handles == nullptr) {
        *status = SOLID_OP_NO_PROFILE_ENTITIES;
        return;
    }
    if (!live(state->result_body)) {
        *status = SOLID_OP_SHEET_DEAD;
        return;
    }
    std::int32_t face_count = 0;
    kernel_tag* array = nullptr;
    if (kernel_entity_items_b(state->result_body, &face_count, &array) == 0)
        (void)kernel_tags_taken(face_count, array);
    // The imprint needs a sheet of one face; a sheet that is already divided is refused before
    // anything is changed.
    if (face_count > 1) {
        *status = SOLID_OP_SHEET_SPLIT;
        return;
    }
    const UnitFactors units;
    if (state->sheet->regenerating == 1) {
        // While regenerating, the body may have moved away from the remembered point. For the
        // first group losing the point ends the run; for the second group the old point is kept
        // and the imprint is tried with it.
        if (solid_sub_kind_is_group1(state->sub_kind)) {
            if (!sheet_point_on_body(state, units)) {
                *status = SOLID_OP_SHEET_POINT_LOST;
                return;
            }
        } else if (solid_sub_kind_is_group2(state->sub_kind)) {
            sheet_point_about_axis(state, units);
        }
    }
    // The profile's curves, each between its two ends; a handle that makes no curve is shown.
    std::vector<std::int32_t> curves;
    // Six reals per curve, start then end, in kernel lengths and in the order of the curves: two
    // curves give twelve values. A curve and its ends must be added together.
    std::vector<double> ends;
    for (std::int32_t h = 0; h < state->first_count && *status == 0; ++h) {
        const auto handle = static_cast<std::uint32_t>(state->first_handles[h]);
        if (entity != nullptr && node_from_entity_chain(handle) == entity) continue;
        std::int32_t curve = 0, error = 0;
        double start[3] = {}, end[3] = {};
        geometry_pair_query(handle, &curve, start, end, &error);
        if (error != 0 || curve == 0) {
            entity_highlight(1, handle);
            *status = SOLID_OP_CURVE_REFUSED;
            break;
        }
        curves.push_back(curve);
        for (const double* point : {start, end})
            for (std::int32_t k = 0; k < 3; ++k) ends.push_back(point[k] * units.to_kernel);
    }
    if (*status == 0) {
        std::int32_t curve_list = list_made(KERNEL_LIST_TAGS, curves), end_list = 0, error = 0;
        const std::int32_t real = KERNEL_LIST_REALS, append = 0;
        const std::int32_t values = static_cast<std::int32_t>(ends.size());
        kernel_list_create(&real, &end_list, &error);
        if (values > 0) kernel_list_reals_add(&end_list, &append, &values, ends.data(), &error);
        double point[3];
        for (std::int32_t k = 0; k < 3; ++k)
            point[k] = state->sheet->sheet_point[k] * units.to_kernel;
        // The tolerance is a model length, so it is converted before the imprint factor widens or
        // narrows it.
        const double gap = state->tolerances[3] * units.to_kernel * SOLID_OP_IMPRINT_FACTOR;
        kernel_sheet_imprint(&state->result_body, &curve_list, &end_list, point, &gap, &error);
        if (error == KERNEL_IMPRINT_FAILED)
            *status = SOLID_OP_IMPRINT_FAILED;
        else if (error != 0)
            *status = kernel_outcome_code(error, KERNEL_OPERATION_OK, KERNEL_CHECK_OK);
        solid_op_tag_delete(&curve_list);
        solid_op_tag_delete(&end_list);
    }
    // Runs on failure too: when a later handle is refused, the curves collected before it still
    // have to be deleted.
    for (std::int32_t& curve : curves) solid_op_tag_delete(&curve);
    // A fresh plane sheet spans twice the far distance, so a sheet the imprint did not cut down to
    // the profile fails this test.
    if (*status == 0 && box_largest_side(state->result_body) > SOLID_OP_FAR_DISTANCE)
        *status = SOLID_OP_SHEET_TOO_LARGE;
}

// Chooses a sheet, imprints the profile, matches the edges, and only then replaces the profile
// handles and the mirror lists. A failure before that point leaves handles and mirror as they
// were. On success the state owns the new handle array, and handle_list holds the dropped handles.
void sheet_reuse_prepare(solid_op_state* state, const std::int32_t* lists,
                         std::int32_t* handle_list, message_code* status) {
    *handle_list = 0;
    profile_sheet_record* sheet = state->sheet;
    // Cleared first, so that each early return leaves the record marked as not ready; the grid
    // road reads this mark before it uses the remembered edges.
    sheet->ready = 0;
    state->result_body = 0;
    if (!sheet_ready_check(state, status)) return;
    persistent_object* kept = nullptr;
    bool live_sheet_taken = false;
    persistent_object* link = nullptr;
    kernel_tag paired = 0;
    // The mirror counts when its boundary slot leads to a list that is not empty and a body record
    // is found. The slot holds the tag of a list, so the words are read through two levels.
    const bool mirrored =
        state->first_lists != nullptr &&
        !solid_op_list_words(mirror_entry(state->first_lists, SIX_LIST_BOUNDARY_12)).empty() &&
        (body_entity_pair_find(state->first_lists, false, &link, &paired) ||
         body_entity_find(state->first_lists, false, &link));
    if (mirrored) {
        // The sheet comes from the entity the body record names: its plane, or a copy of it.
        const kernel_tag face = link == nullptr ? 0 : link_target_get(link);
        if (face == 0) {
            *status = SOLID_OP_MIRROR_NO_ENTITY;
            return;
        }
        kernel_tag surface = 0;
        std::int32_t kind = 0, orientation = 0, error = 0;
        double origin[3] = {}, axis[3] = {}, first = 0, second = 0;
        if (kernel_entity_geometry_get(face, &surface) == 0 && surface != 0)
            kernel_entry_199(&surface, &kind, origin, axis, &first, &second, &orientation, &error);
        // On a plane a new sheet is built from the state's own plane. Another surface is copied,
        // as is a face whose geometry could not be read, since kind is then still 0.
        if (kind == KERNEL_PLANE) {
            profile_plane_sheet(state, &state->result_body);
        } else if (!body_from_mirror(state, 0, &state->result_body)) {
            *status = SOLID_OP_SHEET_NOT_REUSABLE;
            return;
        } else {
            // The entity the copy came from is remembered so that the imprint leaves its handles
            // out.
            kept = link;
        }
    } else {
        kernel_tag remembered = 0;
        // The sheet of the last run is looked up by its stored identifier, and just when the
        // record is not regenerating; otherwise a plane sheet is made, if the flags allow one.
        if (sheet->regenerating == 0 &&
            kernel_body_by_identifier(sheet->sheet_body, &remembered) == 0 && remembered != 0) {
            state->result_body = remembered;
            live_sheet_taken = true;
        } else if ((state->first_flags & SOLID_LIST_PLANE_SHEET) == 0) {
            *status = SOLID_OP_NO_PLANE_SHEET;
            return;
        } else {
            profile_plane_sheet(state, &state->result_body);
        }
    }
    const auto fail = [&](message_code code) {
        *status = code;
        // A sheet found alive was not made here and must survive the failure. The result body is
        // set to 0 in both cases, so a later cleanup of the state cannot delete that sheet.
        if (!live_sheet_taken) solid_op_tag_delete(&state->result_body);
        state->result_body = 0;
    };
    if (state->result_body == 0) return fail(SOLID_OP_SHEET_NOT_REUSABLE);
    // The identifier of a newly made sheet is stored so that a later run can find it again.
    if (!live_sheet_taken) (void)kernel_entity_identifier(state->result_body, &sheet->sheet_body);

    const std::int32_t old_list = mirror_entry(state->first_lists, SIX_LIST_PRINCIPAL);
    sheet_reimprint(state, kept, status);
    if (*status != 0) return fail(*status);

    std::int32_t ordered_count = 0, error = 0;
    std::int32_t* ordered = nullptr;
    // The old list is deleted before the match writes a new tag over it, or the old tag would be
    // lost.
    solid_op_tag_delete(&sheet->profile_list);
    profile_edges_match(1, state->first_count, state->first_handles, state->tolerances[3],
                        state->result_body, &sheet->profile_list, &ordered_count, &ordered, &error);
    if (error != 0 || ordered_count == 0) {
        if (ordered != nullptr) mem_free(ordered);
        solid_op_tag_delete(&sheet->profile_list);
        return fail(SOLID_OP_SHEET_NOT_REUSABLE);
    }
    // The mirror's handle list follows the profile into the boundary's order; what the profile
    // no longer holds is dropped.
    const std::vector<std::int32_t> old_handles = solid_op_list_words(old_list);
    std::vector<std::int32_t> left = old_handles, in_order;
    // Old handles pair with profile handles by position. With profile A, B, C, old handles a, b, c
    // and boundary order C, A, the new order becomes c, a and b is left to be dropped.
    for (std::int32_t k = 0; k < ordered_count; ++k) {
        const std::int32_t* at =
            std::find(state->first_handles, state->first_handles + state->first_count, ordered[k]);
        const auto position = static_cast<std::size_t>(at - state->first_handles);
        // The profile can hold more entities than the old list; those have no old handle to carry
        // over.
        if (position >= old_handles.size()) continue;
        const std::int32_t entry = old_handles[position];
        in_order.push_back(entry);
        const auto gone = std::find(left.begin(), left.end(), entry);
        // An entity split over several edges comes up more than once: its old handle is added each
        // time but can be erased only once.
        if (gone != left.end()) left.erase(gone);
    }
    // The old array may go only after the loop above, which searches it for positions. From here
    // the state owns the ordered array.
    mem_free(state->first_handles);
    state->first_handles = ordered;
    state->first_count = ordered_count;
    if (state->first_lists != nullptr) {
        mirror_entry_set(state->first_lists, SIX_LIST_PRINCIPAL,
                         list_made(KERNEL_LIST_INTS, in_order));
        // The two boundary slots get empty lists; the lists they named before are deleted on the
        // way.
        mirror_entry_set(state->first_lists, SIX_LIST_BOUNDARY_7, list_made(KERNEL_LIST_INTS, {}));
        mirror_entry_set(state->first_lists, SIX_LIST_BOUNDARY_6, list_made(KERNEL_LIST_INTS, {}));
    }
    *handle_list = handles_dropped(state, lists, left);
    // The plane point follows the sheet point, which may have moved. The frame point follows for
    // the first group alone: in a turned feature it lies on the axis and has to stay there.
    for (std::int32_t k = 0; k < 3; ++k) {
        state->plane_point[k] = sheet->sheet_point[k];
        if (solid_sub_kind_is_group1(state->sub_kind))
            state->frame_point[k] = sheet->sheet_point[k];
    }
    // Set last, when body, handles and edge list agree with each other.
    sheet->ready = 1;
}
