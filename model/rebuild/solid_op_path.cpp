// The build of a solid feature swept along a path of lines and circular arcs: the profile sheet
// is swept along the first segment, then the face where the profile arrived is swept along each
// next segment and the solid grows from it; the side faces of each section follow the profile's
// order.
#include "model/rebuild/solid_op.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "access/access.h"
#include "archive/entries.h"
#include "entitydb/resolve.h"
#include "model/rebuild/curve_chains.h"
#include "runtime/heap.h"
#include "services/features/kernel_outcomes.h"
#include "services/features/path_services.h"
#include "services/kernel/kernel.h"
#include "runtime/helpers.h"
#include "services/shared/model_services.h"
#include "services/shared/work_handles.h"

namespace {

constexpr std::int32_t SEGMENT_LINE = 3;
constexpr std::int32_t SEGMENT_ARC = 5;

// One path segment as a sweep: a line's direction and length, or an arc's centre, axis and angle
// (degrees), in the sense the path runs.
struct Segment {
    // False for a line, in which case point stays zero and is not read by the build.
    bool arc = false;
    double point[3] = {};
    double direction[3] = {};
    double extent = 0.0;
};

// Any sense other than 1 swaps the ends. With ends (0,0,0) and (3,4,0) and sense -1, the direction
// is (-0.6,-0.8,0) and the extent 5.
bool line_segment(entity_tag handle, std::int32_t sense, Segment* segment) {
    double ends[6] = {};
    if (line_endpoints_get(&handle, ends) != 0) return false;
    const double* from = sense == 1 ? ends : ends + 3;
    const double* to = sense == 1 ? ends + 3 : ends;
    double length = 0;
    for (std::int32_t k = 0; k < 3; ++k) length += (to[k] - from[k]) * (to[k] - from[k]);
    length = std::sqrt(length);
    // Coincident ends give no direction, and the division below would be by zero, so the segment
    // is refused.
    if (length <= 0) return false;
    for (std::int32_t k = 0; k < 3; ++k) segment->direction[k] = (to[k] - from[k]) / length;
    segment->extent = length;
    return true;
}

bool arc_segment(entity_tag handle, std::int32_t sense, Segment* segment) {
    std::int32_t work = 0;
    if (work_handle_open(handle, &work) != 0) return false;
    work_arc arc{};
    const bool read = work_handle_arc(work, &arc);
    // Closed before the result is tested, so a failed read does not leave the work handle open.
    work_handle_close(work);
    if (!read) return false;
    // The arc turns from its start angle to its end angle about first axis x second axis.
    double axis[3] = {};
    (void)vec3_cross(arc.first_axis, arc.second_axis, axis);
    double turn = arc.end_angle - arc.start_angle;
    // An end angle at or below the start wraps by one turn: from 3π/2 to π/2 gives -π, which
    // becomes π. Equal angles therefore mean a full circle, not an empty arc.
    if (turn <= 0) turn += 2 * std::numbers::pi;
    segment->arc = true;
    for (std::int32_t k = 0; k < 3; ++k) {
        segment->point[k] = arc.centre[k];
        // Running the arc backwards flips the axis and leaves the angle positive, so the sweep
        // extent still rises from zero.
        segment->direction[k] = sense == 1 ? axis[k] : -axis[k];
    }
    // The turn is in radians up to here; the division gives the degrees that Segment holds.
    segment->extent = turn / SOLID_OP_ANGLE_FACTOR;
    return true;
}

// The first tag of a list, 0 when none; the list is deleted.
std::int32_t first_taken(std::int32_t* list) {
    std::int32_t count = 0, error = 0, first = 0;
    if (*list != 0) kernel_list_length(list, &count, &error);
    // List positions start at 1; the same value serves as the position and as the number of tags
    // to read.
    const std::int32_t one = 1;
    if (error == 0 && count > 0) kernel_list_tags_get(list, &one, &one, &first, &error);
    solid_op_tag_delete(list);
    return first;
}

}  // namespace

void path_handles_expand(solid_op_state* state) {
    // The handles are copied because the state's count is reset and its array freed before the new
    // path is stored.
    const std::vector<std::int32_t> copied(state->second_handles,
                                           state->second_handles + state->second_count);
    std::vector<std::int32_t> pieces, origins;
    state->second_count = 0;
    for (const std::int32_t handle : copied) {
        std::int32_t count = 0;
        path_handle_expand(nullptr, &handle, &state->tolerances[3], &count, &pieces);
        state->second_count += count;
        // One entry per piece keeps the origins in step with the expansion: handles A and B giving
        // two and one pieces yield A, A, B.
        origins.insert(origins.end(), static_cast<std::size_t>(count), handle);
    }
    std::vector<std::vector<std::int32_t>> chains;
    path_chains_order(static_cast<std::int32_t>(pieces.size()), pieces.data(), state->tolerances[3],
                      &chains);
    // Only the first chain becomes the path, while the origins keep the order of expansion and
    // also cover pieces in other chains.
    const std::vector<std::int32_t> path =
        chains.empty() ? std::vector<std::int32_t>{} : chains.front();
    // The state owns this array, so the old one is released before its replacement; an empty path
    // leaves a null pointer and a zero count.
    if (state->second_handles != nullptr) mem_free(state->second_handles);
    state->second_handles = nullptr;
    state->second_count = static_cast<std::int32_t>(path.size());
    if (!path.empty()) {
        state->second_handles = static_cast<std::int32_t*>(
            mem_alloc(state->second_count * static_cast<std::int32_t>(sizeof(std::int32_t))));
        std::copy(path.begin(), path.end(), state->second_handles);
    }
    if (state->second_lists == nullptr) return;
    // The body record's first list names, for each piece, the handle it came from.
    std::int32_t per_piece = 0, fresh = 0, error = 0;
    const std::int32_t ints = KERNEL_LIST_INTS, append = 0;
    kernel_list_create(&ints, &per_piece, &error);
    const auto n = static_cast<std::int32_t>(origins.size());
    if (n > 0) kernel_list_ints_add(&per_piece, &append, &n, origins.data(), &error);
    kernel_list_create(&ints, &fresh, &error);
    const std::int32_t one = 1;
    // The principal list is a list of lists, so the origins go in as one inner list. That inner
    // list is not deleted here, because the outer one refers to it.
    kernel_list_ints_add(&fresh, &append, &one, &per_piece, &error);
    // The old list must go before its tag is overwritten, or nothing here could reach it again.
    solid_op_tag_delete(&state->second_lists->lists[SIX_LIST_PRINCIPAL]);
    state->second_lists->lists[SIX_LIST_PRINCIPAL] = fresh;
}

// Each round turns one segment into a sweep and hands its far face to the next. A failure stops
// the loop but keeps the sections already gathered in face_list, so callers must check both error
// and status. The list stays 0 if the first segment fails or the path is empty.
void solid_op_step_build(solid_op_state* state, std::uint8_t reverse_first, std::uint8_t,
                         std::int32_t* profile_list, std::int32_t* face_list, std::int32_t*,
                         std::int32_t**, std::int32_t* status, std::int32_t* error) {
    *face_list = 0;
    *error = 0;
    *status = KERNEL_OPERATION_OK;
    const auto* path = reinterpret_cast<const entity_tag*>(state->second_handles);
    std::int32_t* senses = nullptr;
    chain_senses_compute(1, state->second_count, path, reverse_first != 0, state->tolerances[0],
                         &senses);
    std::int32_t current = state->result_body;
    for (std::int32_t i = 0; i < state->second_count; ++i) {
        if (current == 0) {
            *error = KERNEL_NOT_APPLICABLE;  // the last sweep left no face to go on from
            // Leaves by break, not return, so that the senses are still freed after the loop.
            break;
        }
        std::int32_t type = 0, subtype = 0;
        entity_type_subtype_by_value(path[i], &type, &subtype);
        // Without senses, or with any value but -1, the segment runs forward.
        const std::int32_t sense = senses != nullptr && senses[i] == -1 ? -1 : 1;
        // Fresh for each segment: line_segment never clears the arc flag, so a reused value would
        // turn a line after an arc into a rotation.
        Segment segment;
        bool made = false;
        if (type == SEGMENT_ARC)
            made = arc_segment(path[i], sense, &segment);
        else if (type == SEGMENT_LINE)
            made = line_segment(path[i], sense, &segment);
        else
            report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                              "a path segment of type %d is neither line nor arc", type);
        if (!made) {
            *error = KERNEL_BAD_ARGUMENT;
            break;
        }
        const double extent[2] = {0.0, segment.extent};
        std::int32_t created = 0, sources = 0, far = 0;
        if (segment.arc) {
            rotational_sweep(segment.point, segment.direction, extent, current, &created, &sources,
                             status, error, &far);
        } else {
            double vector[3] = {};
            const double none[3] = {};
            linear_sweep(segment.direction, extent, 0, 0.0, none, none, current, vector, &created,
                         &sources, status, error, &far);
        }
        if (*error == 0 && *status == KERNEL_OPERATION_OK) {
            if (i == 0) kernel_list_create(&KERNEL_LIST_TAGS, face_list, error);
            // Needs both created and sources, so it must run before they are deleted below.
            faces_in_profile_order(state->tolerances, state->first_count, *profile_list,
                                   state->second_count, i, created, sources, *face_list, error);
        }
        solid_op_tag_delete(&created);
        solid_op_tag_delete(&sources);
        // Taken before the outcome is tested, so the far list is released on failure too. An empty
        // list gives 0, which is an error only if another segment follows.
        current = first_taken(&far);
        // A sweep can fail through status alone, with error still zero, so either one ends the
        // path.
        if (*error != 0 || *status != KERNEL_OPERATION_OK) break;
    }
    if (senses != nullptr) mem_free(senses);
}
