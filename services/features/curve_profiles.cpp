// Feature services of curve features' rebuilds (curve_profiles.h).
#include "services/features/curve_profiles.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <vector>

#include "access/accessors.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "model/features/curve_creation.h"
#include "model/rebuild/curve_features.h"
#include "entitydb/handles.h"
#include "archive/entries.h"
#include "model/features/node_values.h"
#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/features/path_services.h"

namespace {

// One model curve of a profile with its two ends (model lengths).
struct ProfileCurve {
    std::int32_t item = 0;
    double start[3] = {};
    double end[3] = {};
    bool has_ends = false;
};

// One round of handing out candidate chains: a start fills the list, each fetch moves next on by
// one, and an end clears it all. There is a single state for the whole program, so a new start
// drops a round still under way.
struct CandidatesState {
    std::vector<std::vector<std::int32_t>> chains;  // each candidate's curves in chain order
    std::size_t next = 0;                           // the candidate handed out next
    bool started = false;                           // started and not ended
};
CandidatesState candidates_state;

// Scopes move from open to closed as a group, and ending them clears only the closed count. Two
// begins and one close leave 0 open and 2 closed.
struct WorkScopesState {
    std::int32_t open = 0;    // begun and not closed
    std::int32_t closed = 0;  // closed and not ended
};
constinit WorkScopesState work_scopes_state;

// The items applied to curve features' links, each once in the order first applied.
std::vector<entity_tag> applied_links;

// The limit is inclusive, so with a tolerance of 0 two identical points still meet.
bool ends_meet(const double a[3], const double b[3], double tolerance) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz) <= tolerance;
}

void copy3(const double from[3], double to[3]) {
    std::copy(from, from + 3, to);
}

// The ends of the chain's curves; false when a curve's ends cannot be read.
bool chain_ends(const std::vector<std::int32_t>& chain, std::vector<std::array<double, 3>>* ends) {
    // Each curve adds its start and then its end, so curve i owns entries 2i and 2i + 1;
    // chain_closed relies on this layout.
    for (const std::int32_t item : chain) {
        const entity_tag tag = item;
        std::array<double, 3> start{}, end{};
        if (curve_end_points_get(&tag, start.data(), end.data()) != 0) return false;
        ends->push_back(start);
        ends->push_back(end);
    }
    return true;
}

// A chain closes when every end of its curves meets an end of another of its curves (a single
// curve: its own other end).
bool chain_closed(const std::vector<std::int32_t>& chain, double tolerance) {
    std::vector<std::array<double, 3>> ends;
    // An empty chain or one with unreadable ends counts as not closed, which candidates_start then
    // reports as an open profile.
    if (chain.empty() || !chain_ends(chain, &ends)) return false;
    // A single curve needs its own case, because the loop below never compares two ends of the
    // same curve.
    if (chain.size() == 1) return ends_meet(ends[0].data(), ends[1].data(), tolerance);
    for (std::size_t a = 0; a < ends.size(); ++a) {
        bool met = false;
        // Halving the index gives the curve: ends 2 and 3 both belong to curve 1 and are not
        // matched with each other. Without this, each end would meet itself and every chain would
        // pass.
        for (std::size_t b = 0; b < ends.size() && !met; ++b)
            met = a / 2 != b / 2 && ends_meet(ends[a].data(), ends[b].data(), tolerance);
        if (!met) return false;
    }
    return true;
}

// One open chain is enough to set CURVE_PROFILE_OPEN for the whole set. The chains are kept even
// so, and the count is still given, so the caller can go on to fetch them.
void candidates_start(std::int32_t count, const std::int32_t* items, double tolerance,
                      std::int32_t* count_out, std::int32_t* status) {
    candidates_state = {};
    candidates_state.started = true;
    path_chains_order(count, items, tolerance, &candidates_state.chains);
    bool open = false;
    for (const std::vector<std::int32_t>& chain : candidates_state.chains)
        if (!chain_closed(chain, tolerance)) open = true;
    *count_out = static_cast<std::int32_t>(candidates_state.chains.size());
    *status = open ? CURVE_PROFILE_OPEN : 0;
}

void candidates_next(std::int32_t* count_out, std::int32_t* second_count_out,
                     std::int32_t** items_out) {
    // Nothing is written once the chains run out; the caller sees the zero counts and null pointer
    // that profile_candidates_op set beforehand, which marks the end of the round.
    if (candidates_state.next >= candidates_state.chains.size()) return;
    const std::vector<std::int32_t>& chain = candidates_state.chains[candidates_state.next++];
    const auto count = static_cast<std::int32_t>(chain.size());
    *items_out = static_cast<std::int32_t*>(
        mem_alloc(count * static_cast<std::int32_t>(sizeof(std::int32_t))));
    // The caller gets its own copy, so resetting the state does not touch the items already handed
    // out.
    std::copy(chain.begin(), chain.end(), *items_out);
    *count_out = *second_count_out = count;
}

// The ends of the profile curves among the reference's member rows (or of the row itself).
std::vector<std::array<double, 3>> reference_ends(const entity_tag* reference, bool members) {
    std::vector<entity_tag> curves;
    if (members) {
        std::int32_t count = 0;
        (void)entity_list_count_f(reference, &count);
        // Rows are counted from 1, so the last one is row count itself.
        for (std::int32_t row = 1; row <= count; ++row) {
            entity_tag member = 0;
            (void)entity_list_get_b(reference, &row, &member);
            // Empty rows and members that are not profile curves are passed over; the single row
            // taken in the other branch is not tested this way.
            if (member != 0 && entity_is_profile_curve(member)) curves.push_back(member);
        }
    } else {
        curves.push_back(*reference);
    }
    std::vector<std::array<double, 3>> ends;
    for (const entity_tag curve : curves) {
        std::array<double, 3> start{}, end{};
        // Unlike chain_ends, a curve that cannot be read is skipped rather than failing the whole,
        // since the other curves can still give the plane.
        if (curve_end_points_get(&curve, start.data(), end.data()) != 0) continue;
        ends.push_back(start);
        ends.push_back(end);
    }
    return ends;
}

// The unit normal of the plane the points span: the largest cross product of two chords from the
// first point (zero when they lie on one line).
void ends_plane(const std::vector<std::array<double, 3>>& ends, double point[3], double normal[3]) {
    // Set before the early return, so no points at all give a zero point and a zero normal.
    std::fill(point, point + 3, 0.0);
    std::fill(normal, normal + 3, 0.0);
    if (ends.empty()) return;
    copy3(ends[0].data(), point);
    double best = 0.0;
    for (std::size_t a = 1; a < ends.size(); ++a)
        for (std::size_t b = a + 1; b < ends.size(); ++b) {
            double u[3], v[3];
            for (int k = 0; k < 3; ++k) u[k] = ends[a][k] - point[k], v[k] = ends[b][k] - point[k];
            const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                 u[0] * v[1] - u[1] * v[0]};
            const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // Keeping the longest product favours long, well spread chords, where rounding matters
            // least. As best starts at 0, a product of no length is also passed over, so the
            // division below never divides by zero. For (0,0,0), (2,0,0) and (2,3,0) the product
            // is (0,0,6), its length 6 and the normal (0,0,1). The sign follows the order of the
            // points.
            if (length <= best) continue;
            best = length;
            for (int k = 0; k < 3; ++k) normal[k] = n[k] / length;
        }
}

}  // namespace

// Start is the only operation that reads the items and the tolerance. The outputs are cleared
// before the choice, so an operation that sets none of them still returns defined values.
void profile_candidates_op(std::int32_t operation, std::int32_t count, const std::int32_t* items,
                           double tolerance, std::int32_t* count_out,
                           std::int32_t* second_count_out, std::int32_t** items_out,
                           std::int32_t* status) {
    *count_out = *second_count_out = 0;
    *items_out = nullptr;
    *status = 0;
    switch (operation) {
        case PROFILE_CANDIDATES_START:
            candidates_start(count, items, tolerance, count_out, status);
            return;
        case PROFILE_CANDIDATES_NEXT:
            candidates_next(count_out, second_count_out, items_out);
            return;
        default:
            // Any operation other than start and next ends the round.
            candidates_state = {};
            return;
    }
}

void profile_items_release(std::int32_t, std::int32_t*) {}

void profile_phase_end() {
    candidates_state = {};
}

// Stays true after the last candidate is fetched, and also when the start found no chains or open
// ones; only ending the round or the phase makes it false.
bool profile_candidates_started() {
    return candidates_state.started;
}

void rebuild_status_report(const std::int32_t* status) {
    report_warning(__FILE__, __LINE__, "the profile of a curve feature was not solved (%d)",
                   *status);
}

// There is no status: points on one line, or no readable curve, show only as a normal of zero
// length, so the caller has to test for that.
void profile_plane_from_reference(const entity_tag* reference, double point[3], double normal[3]) {
    ends_plane(reference_ends(reference, true), point, normal);
}

// For a line the direction is the unit vector from its start to its end; for other curves it is
// the normal that ends_plane finds.
void reference_row_frame_get(const entity_tag* row, double origin[3], double direction[3]) {
    const std::vector<std::array<double, 3>> ends = reference_ends(row, false);
    if (entity_type(*row) == CLASS_LINE.value && ends.size() == 2) {
        copy3(ends[0].data(), origin);
        double length = 0.0;
        for (int k = 0; k < 3; ++k) {
            direction[k] = ends[1][k] - ends[0][k];
            length += direction[k] * direction[k];
        }
        length = std::sqrt(length);
        // A line of no length keeps a zero direction instead of being divided by zero.
        if (length > 0.0)
            for (int k = 0; k < 3; ++k) direction[k] /= length;
        return;
    }
    // A line whose ends could not be read also comes here, with no points, and gets zeros.
    ends_plane(ends, origin, direction);
}

void curve_work_begin() {
    ++work_scopes_state.open;
}

// Adds to the closed count rather than replacing it, so scopes closed in several steps are all
// counted until work_scope_end.
void work_scope_close() {
    work_scopes_state.closed += work_scopes_state.open;
    work_scopes_state.open = 0;
}

void work_scope_end() {
    work_scopes_state.closed = 0;
}

std::int32_t work_scopes_open() {
    return work_scopes_state.open;
}

std::int32_t work_scopes_closed() {
    return work_scopes_state.closed;
}

// Both tags are passed on before the check and whatever its result, so *status must be read before
// the new body is used. Only the new body is checked: it must exist and be a solid or a sheet.
void body_hand_over(kernel_tag old_body, kernel_tag new_body, persistent_object*,
                    kernel_tag* old_out, kernel_tag* new_out, std::int32_t* status) {
    *old_out = old_body;
    *new_out = new_body;
    std::int32_t type = 0, error = 0;
    if (new_body != 0) kernel_body_type(&new_body, &type, &error);
    const bool body = new_body != 0 && error == 0 && (type == KERNEL_SOLID || type == KERNEL_SHEET);
    *status = body ? 0 : CURVE_BUILD_FAILED;
}

// Zero and items already held are ignored, which keeps each item once in the list.
void curve_link_apply(entity_tag item) {
    if (item == 0 || curve_link_applied(item)) return;
    applied_links.push_back(item);
}

bool curve_link_applied(entity_tag item) {
    return std::find(applied_links.begin(), applied_links.end(), item) != applied_links.end();
}

void curve_finish(persistent_object* node, std::int32_t* status) {
    const std::uint32_t handle = object_word(node, MODEL_NODE_ENTITY);
    // The order matters: a zero handle is ruled out first, and the handle is asked whether it is
    // live only after it has proved valid.
    const bool live = handle != 0 && handle_valid(handle) != 0 && handle_is_live(handle) != 0;
    *status = live && object_word(node, MODEL_NODE_RESULT) != 0 ? 0 : CURVE_BUILD_FAILED;
}

namespace {

constexpr double UPTO_PARALLEL =
    1e-12;  // a line this close to its plane's direction never meets it

double dot3(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The part of v at right angles to the unit axis.
std::array<double, 3> across_axis(const double v[3], const double unit[3]) {
    // Correct only for an axis of length 1. With the axis (0,0,1), (3,4,5) becomes (3,4,0).
    const double along = dot3(v, unit);
    return {v[0] - along * unit[0], v[1] - along * unit[1], v[2] - along * unit[2]};
}

}  // namespace

// The normal goes both ways: it comes in as the direction to travel from point and may go out
// reversed. If the reference cannot be evaluated, count is 0 and both normal and end are left as
// they were.
void upto_reference_geometry(persistent_object* payload, std::int32_t, double normal[3],
                             double point[3], std::int32_t* count, double end[3],
                             std::int32_t* status) {
    *count = 0;
    kernel_tag entity = 0;
    double at[3] = {}, direction[3] = {}, first_size = 0.0, second_size = 0.0;
    std::int32_t kind = 0;
    point_node_eval(&payload, &entity, at, direction, &first_size, &second_size, &kind, status);
    if (*status != 0) return;
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    // The evaluated point is in kernel lengths, while point is in model lengths; they must agree
    // before they are subtracted below. The direction has no length unit and is not scaled.
    for (double& c : at) c *= from_kernel;
    copy3(at, end);
    const double across = dot3(normal, direction);
    // On a plane the end is where the line from point along normal meets it, not the plane's own
    // point. From (0,0,0) along (0,0,1), a plane through (5,0,4) facing (0,0,1) gives across 1, t
    // 4 and the end (0,0,4). Other kinds, and planes parallel to the line, keep the reference's
    // own point.
    if (kind == KERNEL_PLANE && std::fabs(across) > UPTO_PARALLEL) {
        double offset[3];
        for (int k = 0; k < 3; ++k) offset[k] = at[k] - point[k];
        const double t = dot3(offset, direction) / across;
        for (int k = 0; k < 3; ++k) end[k] = point[k] + t * normal[k];
    }
    double ahead[3];
    for (int k = 0; k < 3; ++k) ahead[k] = end[k] - point[k];
    // Turns the normal towards the end, so this must come after the end is final. An end at z = -4
    // turns (0,0,1) into (0,0,-1); an end level with the point leaves it alone.
    if (dot3(ahead, normal) < 0.0)
        for (int k = 0; k < 3; ++k) normal[k] = -normal[k];
    *count = 1;
}

// Gives the signed distances of the two ends from point, measured along the direction. A null end
// gives 0, and a direction of no length leaves both values unwritten.
void curve_place_group_b(std::int32_t, const double point[3], const double direction[3],
                         double* first, const double* first_end, double* second,
                         const double* second_end, std::int32_t* status) {
    const double length = std::sqrt(dot3(direction, direction));
    *status = length > 0.0 ? 0 : CURVE_DIRECTION_NONE;
    if (*status != 0) return;
    const auto distance = [&](const double* end) {
        if (end == nullptr) return 0.0;
        double offset[3];
        for (int k = 0; k < 3; ++k) offset[k] = end[k] - point[k];
        // One division by the length is enough for a direction of any length: with (0,0,2) and an
        // offset of (1,0,6) the product is 12 and the distance 6.
        return dot3(offset, direction) / length;
    };
    *first = distance(first_end);
    *second = distance(second_end);
}

// The turned counterpart of curve_place_group_b: the values are the angles about the axis from
// point to each end, right-handed about the axis direction. A null end again gives 0.
void curve_place_group_a(const double axis_point[3], const double axis_direction[3],
                         const double point[3], double* first, const double* first_end,
                         double* second, const double* second_end, std::int32_t* status) {
    const double length = std::sqrt(dot3(axis_direction, axis_direction));
    *status = length > 0.0 ? 0 : CURVE_DIRECTION_NONE;
    if (*status != 0) return;
    const double unit[3] = {axis_direction[0] / length, axis_direction[1] / length,
                            axis_direction[2] / length};
    double from[3];
    for (int k = 0; k < 3; ++k) from[k] = point[k] - axis_point[k];
    // Dropping the part along the axis lets the ends lie at other heights than the point without
    // changing the angle.
    const std::array<double, 3> start = across_axis(from, unit);
    const auto angle = [&](const double* end) {
        if (end == nullptr) return 0.0;
        double to[3];
        for (int k = 0; k < 3; ++k) to[k] = end[k] - axis_point[k];
        const std::array<double, 3> stop = across_axis(to, unit);
        const double cross[3] = {start[1] * stop[2] - start[2] * stop[1],
                                 start[2] * stop[0] - start[0] * stop[2],
                                 start[0] * stop[1] - start[1] * stop[0]};
        // An end on the axis has no angle. The status is set from inside the lambda while both
        // values are still written, so the caller must check it before using either.
        if (dot3(stop.data(), stop.data()) == 0.0)
            *status = CURVE_DIRECTION_NONE;  // exact: on the axis
        // Both arguments carry the same factor, the product of the two lengths, so neither vector
        // needs to be made unit. About (0,0,1), from (1,0,0) to (0,2,0) gives atan2(2, 0), a
        // quarter turn. The range is -pi to pi, so three quarters of a turn comes out as minus one
        // quarter.
        return std::atan2(dot3(cross, unit), dot3(start.data(), stop.data()));
    };
    if (dot3(start.data(), start.data()) == 0.0) {  // exact: the point is on the axis
        *status = CURVE_DIRECTION_NONE;
        return;
    }
    *first = angle(first_end);
    *second = angle(second_end);
}

// Kind 0 stands for each way of finding nothing: no link, no target, a target without geometry or
// a kernel error. Callers cannot tell these apart.
void reference_surface_kind(persistent_object* link, std::int32_t* kind) {
    *kind = 0;
    kernel_tag entity = 0;
    if (link != nullptr) link_target_find(link, link_first_end_identity_get(link), &entity);
    // Entities known to have no geometry are turned away before the kernel is asked about them.
    if (entity == 0 || entity_has_no_geometry(entity) != 0) return;
    kernel_tag geometry = 0;
    std::int32_t with_geometry = 0, follows_axis = 0, error = 0;
    kernel_geometry_of(&entity, &geometry, &with_geometry, &error);
    if (error != 0) return;
    double point[3], direction[3], first_size = 0.0, second_size = 0.0;
    std::int32_t geometry_kind = 0;
    kernel_geometry_frame_get(&geometry, &geometry_kind, point, direction, &first_size,
                              &second_size, &follows_axis, &error);
    if (error == 0) *kind = geometry_kind;
}

namespace {

bool curve_word_is_parameter_node(const persistent_object* object) {
    // Without the CLASS_NONE test, an object of class CLASS_NONE would pass for a parameter node
    // whenever that class is not available.
    const class_id parameters = parameter_node_class();
    return object != nullptr && parameters != CLASS_NONE && object->class_id == parameters;
}

}  // namespace

// The plane's point is stored in one of two ways: a single parameter node holding all three
// coordinates, or three separate values in consecutive words. The class of the first word decides
// which.
void curve_profile_prepare(const persistent_object* definition, double point[3], double normal[3],
                           std::int32_t* status) {
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    const persistent_object* first = object_ref(definition, CURVE_DEFINITION_PLANE_POINT);
    for (std::int32_t k = 0; k < 3; ++k) {
        const persistent_object* value =
            curve_word_is_parameter_node(first)
                ? nullptr
                : object_ref(definition, CURVE_DEFINITION_PLANE_POINT + k);
        // Offsets count words and a double takes two, so coordinate k of a parameter node lies 2 *
        // k words on: z is read at +4. A separate value that is absent counts as 0.
        const double kernel_length = curve_word_is_parameter_node(first)
                                         ? object_double(first, PARAMETER_NODE_VALUE + 2 * k)
                                     : value == nullptr ? 0.0
                                                        : param_value_get(value);
        point[k] = kernel_length * from_kernel;
    }
    param_vector_get(object_words(definition) + CURVE_DEFINITION_PLANE_NORMAL, normal, status);
    if (*status != 0) return;
    // Only a normal of no length is refused; it is not made unit here, so callers must not count
    // on length 1.
    if (dot3(normal, normal) <= 0.0) *status = CURVE_DIRECTION_NONE;
}

// Goes from the parameter node to the head of its list of users, to the first element and to that
// element's payload. A word that is not a parameter node, or a gap anywhere on the way, gives
// null; later elements are not looked at.
persistent_object* curve_picked_reference(const persistent_object* definition, std::int32_t word) {
    const persistent_object* parameter = object_ref(definition, word);
    if (!curve_word_is_parameter_node(parameter)) return nullptr;
    const persistent_object* head = object_ref(parameter, PARAMETER_NODE_TWO_ENDED_USERS);
    const persistent_object* element =
        head == nullptr ? nullptr : object_ref(head, LIST_HEAD_FIRST);
    return element == nullptr ? nullptr : object_ref(element, LIST_ELEMENT_PAYLOAD);
}

void node_update_request(persistent_object** node) {
    if (*node == nullptr) return;
    persistent_object* session = session_record_get();
    // The barrier comes before the session's list is changed, so keep the two calls in this order.
    object_barrier(session);
    // Searching before appending means that repeated requests for a node leave it in the start
    // list once.
    object_list_find_or_append(*node, &object_words(session)[SESSION_START_LIST]);
}
