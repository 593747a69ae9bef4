// Keeping planar profiles consistent: their placement, open state, piece ranges meeting at the
// corners and end points in the plane; appending with trimming, walks that pass from the last
// piece to the first, removal with repair, the nearest piece, and freeing a profile.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "access/access.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "motion/interp/interp.h"
#include "motion/lists/profiles.h"
#include "runtime/hooks.h"
#include "services/shared/curve_queries.h"
#include "services/shared/model_services.h"
#include "services/shared/profile_corners.h"
#include "services/shared/profile_curves.h"

namespace {

// The distance a nearest-piece search starts from.
constexpr double NEAREST_START_DISTANCE = 939.0;
// What the list-choice hook is shown when a curve would follow itself.
constexpr char APPEND_SAME_CURVE[] = "The curve is the last piece's curve already";

// Sets status 1 with the text and the caller's line and gives 0, so a function can refuse in one
// return statement.
std::int32_t refused(const char* text, std::int32_t line) {
    status_set(1, text, line, __FILE__);
    return 0;
}

// The counterpart of refused(): clears the status and gives 1. A refusal left behind by a nested
// call is wiped as well, so only the outermost result counts.
std::int32_t done() {
    status_clear();
    return 1;
}

// The table is read at each call, so a changed tolerance applies from the next comparison on; the
// sign of the stored value is ignored.
double length_tolerance() {
    return std::fabs(tolerance_table_get(TOLERANCE_LENGTH_KIND));
}

// The point of one parameter of the curve in the profile's plane.
bool point_in_plane(const piece_curve_scope& curve, double t, const double placement[12],
                    double out[2]) {
    // The query takes a parameter range and an end index. With t at both ends, end 0 gives the
    // point at t itself.
    const double both[2] = {t, t};
    return curve_range_end_point(curve.curve(), both, 0, placement, out) == 0;
}

// Gives false when the curve's ends cannot be read; interval must not be used then. The end points
// come with the same query and are dropped.
bool curve_interval(const piece_curve_scope& curve, double interval[2]) {
    double start[3], end[3];
    return curve_ends_get(curve.curve(), start, &interval[0], end, &interval[1]) == 0;
}

// Leaves out untouched when no evaluator can be made, so the caller has to initialise it first.
void point_3d(const piece_curve_scope& curve, double t, double out[3]) {
    curve_evaluator* evaluator = curve_evaluator_create(*curve.curve());
    if (evaluator == nullptr) return;
    curve_eval_result result{};
    curve_evaluate(evaluator, 0, t, &result);
    std::copy_n(result.values, 3, out);
    curve_evaluator_free(evaluator);
}

// The corner between piece a (its end) and piece b (its start): left when the two points already
// meet in the plane or b continues a on the same curve; otherwise closed where the curves meet, or
// a's end fitted to b's start (and, with fit_both, b's start fitted back to a's new end).
void corner_close(profile* p, profile_piece* a, profile_piece* b, bool fit_both) {
    // A piece with entity 0 is a gap that has no curve, so there is nothing to join.
    if (a->entity == 0 || b->entity == 0) return;
    const piece_curve_scope ca(a->entity), cb(b->entity);
    const double* placement = profile_placement(p);
    profile_corner corner{};
    profile_corner_begin(ca.curve(), cb.curve(), placement, &corner);
    std::int32_t joint = 0;
    node_walk_keep(nullptr, b, &joint);
    double end_a[2] = {}, start_b[2] = {};
    // Both points must be found and must agree in each coordinate separately. Returning here keeps
    // the ranges as they are, so refreshing a profile whose corners are closed does not move them.
    if (point_in_plane(ca, a->parameters[1], placement, end_a) &&
        point_in_plane(cb, b->parameters[0], placement, start_b) &&
        std::fabs(end_a[0] - start_b[0]) < PROFILE_CORNER_TOLERANCE &&
        std::fabs(end_a[1] - start_b[1]) < PROFILE_CORNER_TOLERANCE)
        return;
    // Two pieces that follow each other on one curve are split at a parameter, not at a crossing
    // of two curves, so the split is left where it is.
    if (a->entity == b->entity && std::fabs(a->parameters[1] - b->parameters[0]) <= length_tolerance())
        return;
    std::int32_t mode = 0;
    profile_corner_mode_get(&corner, &mode);
    // The curves really meet, so both ranges move to that corner, whatever fit_both says.
    if (mode == PROFILE_CORNER_MEET) {
        profile_corner_adjust_first(&corner, a->parameters);
        profile_corner_adjust_second(&corner, b->parameters);
        return;
    }
    // Without a meeting, b's start serves as the target and only a's end gives way.
    double target[3] = {};
    point_3d(cb, b->parameters[0], target);
    profile_corner_fit(ca.curve(), a->parameters, target);
    if (!fit_both) return;
    // This must come after the fit above, because it reads a's new end. If that point has no
    // parameter on b, b keeps its start.
    point_3d(ca, a->parameters[1], target);
    double t = 0.0;
    if (curve_point_parameter(cb.curve(), target, &t) == 0) b->parameters[0] = t;
}

// The free end of a piece of an open profile: the end of its curve away from its other end.
void free_end_choose(profile_piece* piece, std::int32_t end) {
    if (piece->entity == 0) return;
    const piece_curve_scope curve(piece->entity);
    double interval[2];
    if (!curve_interval(curve, interval)) return;
    // The opposite parameter is the fixed one: for end 0 the piece's end, for end 1 its start.
    const double other = piece->parameters[1 - end];
    // Passing the same value twice gives no direction, so the distance to the curve's ends
    // decides. On a curve from 0 to 10 with the other end at 7, the free end becomes 0.
    range_end_toward(interval, other, other, &piece->parameters[end]);
}

}  // namespace

// Gives 1 when the curve fixes a plane by itself and 0 otherwise. A line gives 0, which is why
// profile_plane_from_pieces needs two of them.
std::int32_t curve_plane_get(entity_tag entity, double origin_out[3], double axes_out[9]) {
    if (entity == 0) return 0;
    const piece_curve_scope curve(entity);
    const std::int32_t class_code = entity_class_code(curve.curve());
    if (class_code == CLASS_ARC.value || class_code == CLASS_CONIC.value)
        return conic_plane_get(curve.curve(), origin_out, axes_out) == 0 ? 1 : 0;
    if (class_code != CLASS_SPLINE.value) return 0;
    std::int32_t kind = 0;
    double normal[3];
    if (curve_planarity_get(curve.curve(), &kind, origin_out, normal) != CURVE_PLANARITY_PLANAR)
        return 0;
    // The planarity query yields a point and a normal but no axes, so the axes are built from the
    // normal alone.
    frame_from_normal(normal, axes_out);
    return 1;
}

// Takes the first plane it finds and writes flag only on failure, so the caller must pass it in
// nonzero. Pairs are tried in list order: for line, line, arc the two lines are tested before the
// arc is looked at, while for line, arc the arc's own plane is used.
void profile_plane_from_pieces(const profile* p, std::int32_t* flag, double placement_out[12]) {
    for (const node_list_node* a = p->first; a != nullptr; a = a->next) {
        const entity_tag ea = piece_of(a)->entity;
        if (curve_plane_get(ea, placement_out, placement_out + 3) == 1) return;
        for (const node_list_node* b = a->next; b != nullptr; b = b->next) {
            const entity_tag eb = piece_of(b)->entity;
            if (curve_plane_get(eb, placement_out, placement_out + 3) == 1) return;
            // Only a pair of lines can fix a plane together; a gap or another class of curve moves
            // on to the next candidate.
            if (ea == 0 || eb == 0 || entity_class_code(&ea) != CLASS_LINE.value ||
                entity_class_code(&eb) != CLASS_LINE.value)
                continue;
            std::int32_t found = 0;
            line_pair_plane(&ea, &eb, placement_out, placement_out + 3, &found);
            if (found == 1) return;
        }
    }
    *flag = 0;
    // No plane was found: the item frame stands in, and the cleared flag tells the caller that the
    // placement does not come from the pieces.
    std::copy_n(item_frame_values(), ITEM_FRAME_VALUES, placement_out);
}

// A nonzero plane flag means the plane follows the pieces and is derived again here; otherwise the
// stored placement is only normalised. When the pieces fix no plane the flag is stored as 0, so
// later refreshes keep the item frame until the flag is set again.
void profile_placement_refresh(profile* p) {
    std::int32_t flag = profile_plane_flag_get(p);
    double placement[12];
    if (flag != 0)
        profile_plane_from_pieces(p, &flag, placement);
    else
        std::copy_n(profile_placement(p), 12, placement);
    profile_placement_normalise(placement);
    std::copy_n(placement, 12, profile_placement(p));
    profile_plane_flag_set(p, flag);
}

// The plane comes from the pieces when flag is nonzero or no placement is given; otherwise the
// given one is used. Both arguments are also outputs and receive the resulting flag and the
// normalised placement.
void profile_placement_set(profile* p, std::int32_t* flag, double* placement) {
    std::int32_t working_flag = 0;
    double working[12];
    if ((flag != nullptr && *flag != 0) || placement == nullptr) {
        working_flag = 1;
        std::copy_n(item_frame_values(), ITEM_FRAME_VALUES, working);
    } else {
        std::copy_n(placement, 12, working);
    }
    if (working_flag == 1) profile_plane_from_pieces(p, &working_flag, working);
    profile_placement_normalise(working);
    // An empty profile stores neither flag nor placement; the caller only gets the values back.
    if (profile_piece_count(p) > 0) {
        const double* stored = profile_placement(p);
        bool changed = false;
        // The comparison has to come before the copy, since stored points at the values about to
        // be overwritten. The pieces' plane points depend on the placement, so a change above the
        // tolerance in one value recomputes them all.
        for (int k = 0; k < 12; ++k)
            changed = changed || std::fabs(working[k] - stored[k]) > PROFILE_PLACEMENT_TOLERANCE;
        profile_plane_flag_set(p, working_flag);
        std::copy_n(working, 12, profile_placement(p));
        if (changed)
            for (node_list_node* node = p->first; node != nullptr; node = node->next)
                piece_points_update(p, piece_of(node));
    }
    if (flag != nullptr) *flag = working_flag;
    if (placement != nullptr) std::copy_n(working, 12, placement);
}

// Closing an open profile that begins or ends with a gap removes that gap, which needs the
// callback's nonzero answer; without a callback it is refused and nothing changes. Corners are not
// closed here, so a refresh has to follow.
std::int32_t profile_open_set(profile* p, std::int32_t open, profile_close_fn callback,
                              void* user_data) {
    if (p == nullptr) return refused("open state of no profile", __LINE__);
    if (profile_is_open(p) && open != 1 && p->first != nullptr) {
        const bool gap_first = piece_of(p->first)->entity == 0;
        const bool gap_last = piece_of(p->last)->entity == 0;
        if (gap_first || gap_last) {
            if (callback == nullptr || callback(p, user_data) == 0)
                return refused("closing a profile with a gap at its end", __LINE__);
            if (gap_last) node_list_unlink(p, p->last);
            // The first piece is looked up again because a profile of one gap is both first and
            // last, and the unlink above has then emptied the list.
            if (gap_first && p->first != nullptr && piece_of(p->first)->entity == 0)
                node_list_unlink(p, p->first);
        }
    }
    profile_open_flag_set(p, open);
    return done();
}

// Null arguments leave the stored value as it is. The others are stored before the check for
// pieces, so they stay set even when an empty profile is refused. The open flag is written
// directly, without the gap handling of profile_open_set.
std::int32_t profile_update(profile* p, const std::int32_t* open, const std::int32_t* plane_flag,
                            const double* placement) {
    status_display_update();
    if (p == nullptr) return refused("update of no profile", __LINE__);
    if (plane_flag != nullptr) profile_plane_flag_set(p, *plane_flag);
    if (placement != nullptr) std::copy_n(placement, 12, profile_placement(p));
    if (open != nullptr) profile_open_flag_set(p, *open);
    if (p->first == nullptr) return refused("update of a profile without pieces", __LINE__);
    if (p->count == 1) {
        profile_piece* piece = piece_of(p->first);
        if (piece->entity != 0) {
            const piece_curve_scope curve(piece->entity);
            double interval[2];
            if (curve_interval(curve, interval)) {
                // The direction is judged by which part of the curve the start lies in, not by the
                // order of the two parameters. The swapped range then keeps this direction through
                // profile_single_piece_refresh.
                const bool backward =
                    piece->parameters[0] > (interval[0] + interval[1]) * PROFILE_MIDPOINT_FRACTION;
                piece->parameters[0] = backward ? interval[1] : interval[0];
                piece->parameters[1] = backward ? interval[0] : interval[1];
            }
        }
    } else if (!profile_is_open(p)) {
        // The closing corner is moved to the curves' intersection before the refresh, so that
        // corner_close starts from ranges that already meet. Without an intersection the corner is
        // left to the refresh.
        profile_piece* last = piece_of(p->last);
        profile_piece* first = piece_of(p->first);
        if (last->entity != 0 && first->entity != 0) {
            const piece_curve_scope cl(last->entity), cf(first->entity);
            std::int32_t status = 0;
            double parameters[2], points[6];
            curve_pair_intersect(cl.curve(), cf.curve(), &status, parameters, points,
                                 profile_placement(p));
            if (status == 1) {
                last->parameters[1] = parameters[0];
                first->parameters[0] = parameters[1];
                first->state = 1;
            }
        }
    }
    profile_refresh(p);
    status_clear();
    return 1;
}

// Trims the previous piece to the new curve and gives the new piece a start, but does not refresh:
// its plane points are still zero on return. Gives null when refused.
node_list_node* profile_curve_append(profile* p, entity_tag entity, const double* point,
                                     profile_piece_fn callback, void* user_data) {
    if (p == nullptr || entity == 0) {
        refused("append of no curve", __LINE__);
        return nullptr;
    }
    // Only the last piece is compared, so a curve used earlier in the profile may come again. The
    // hook's answer is not used; the append is refused either way.
    if (p->last != nullptr && piece_of(p->last)->entity == entity) {
        const std::int32_t count = 1, none = 0;
        (void)list_choice_hook(APPEND_SAME_CURVE, nullptr, &count, &none, &none);
        refused("append of the last piece's curve", __LINE__);
        return nullptr;
    }
    // The end stays unset here. profile_corners_refresh recognises this value on the last piece
    // and chooses an end of the curve.
    double parameters[2] = {PROFILE_PARAMETER_UNSET, PROFILE_PARAMETER_UNSET};
    std::int32_t state = 0;
    const piece_curve_scope added(entity);
    // After a gap, or in an empty profile, there is no curve to trim against, so only the point
    // can give the start.
    if (p->last != nullptr && piece_of(p->last)->entity != 0) {
        profile_piece* last = piece_of(p->last);
        const piece_curve_scope previous(last->entity);
        double meeting[2], points[6];
        curve_pair_intersect(previous.curve(), added.curve(), &state, meeting, points,
                             profile_placement(p));
        if (state == 1) {
            if (p->count == 1) last->state = 2;
            // The meeting holds one parameter for each curve: the previous piece ends where the
            // new one starts.
            last->parameters[1] = meeting[0];
            parameters[0] = meeting[1];
            double interval[2], on_added = 0.0;
            if (point != nullptr && curve_interval(added, interval) &&
                curve_point_parameter(added.curve(), point, &on_added) == 0 &&
                std::fabs(on_added - interval[0]) < std::fabs(on_added - interval[1]) &&
                length_tolerance() >= PROFILE_PLACEMENT_TOLERANCE)
                parameters[0] = interval[0];
            else if (point != nullptr && length_tolerance() >= PROFILE_PLACEMENT_TOLERANCE)
                parameters[0] = interval[1];
        } else if (point != nullptr) {
            // The curves do not meet, so the given point takes the place of the corner, expressed
            // as a parameter on each curve.
            curve_point_parameter(previous.curve(), point, &last->parameters[1]);
            curve_point_parameter(added.curve(), point, &parameters[0]);
        }
    } else if (point != nullptr) {
        curve_point_parameter(added.curve(), point, &parameters[0]);
    }
    const double origin[2] = {0.0, 0.0};
    node_list_node* node = profile_piece_push(p);
    if (node == nullptr) return nullptr;
    piece_set_all(piece_of(node), entity, state, parameters, origin, origin);
    // The piece is linked and filled by now, so the callback may read or change it.
    if (callback != nullptr) callback(p, node, user_data);
    status_clear();
    return node;
}

// A profile with a source entity is not recomputed from its pieces: a property record is loaded
// again, and a source of another class leaves the profile as it is.
std::int32_t profile_refresh(profile* p) {
    if (p == nullptr) return refused("refresh of no profile", __LINE__);
    entity_tag source = profile_source_entity_get(p);
    if (source != 0) {
        if (entity_class_code(&source) == CLASS_PROPERTY_RECORD.value)
            return profile_load_class14(source, p);
        return done();
    }
    // The placement comes first because the end points are computed in its plane. An empty profile
    // still gives 1, since done() replaces the refusal from profile_points_refresh.
    profile_placement_refresh(p);
    profile_points_refresh(p);
    return done();
}

// A single piece has no corner and spans its whole curve; two or more are joined pair by pair.
std::int32_t profile_points_refresh(profile* p) {
    if (p == nullptr || p->first == nullptr) return refused("no pieces to refresh", __LINE__);
    return p->count == 1 ? profile_single_piece_refresh(p) : profile_corners_refresh(p);
}

// Widens the piece to the full curve and keeps its direction: on a curve from 0 to 1, the range
// 0.8 to 0.2 becomes 1 to 0. The profile must have a piece.
std::int32_t profile_single_piece_refresh(profile* p) {
    profile_piece* piece = piece_of(p->first);
    if (piece->entity != 0) {
        const piece_curve_scope curve(piece->entity);
        double interval[2];
        if (curve_interval(curve, interval)) {
            const bool downward = piece->parameters[1] < piece->parameters[0];
            piece->parameters[0] = downward ? interval[1] : interval[0];
            piece->parameters[1] = downward ? interval[0] : interval[1];
        }
        piece_points_update(p, piece);
    }
    return done();
}

// Goes through the inner corners in list order, then settles the two outer ends. The order
// matters: the free ends are chosen from the opposite parameters, which the corners may just have
// moved.
std::int32_t profile_corners_refresh(profile* p) {
    node_list_node* first = p->first;
    node_list_node* last = p->last;
    for (node_list_node* a = first; a != last && a->next != nullptr && a->next != first; a = a->next) {
        profile_piece* pb = piece_of(a->next);
        // A freshly appended last piece has no end yet. It gets one before the corner is closed,
        // because closing may work on the whole range: on a curve from 0 to 8 with start 2, the
        // end becomes 8.
        if (a->next == last && pb->parameters[1] == PROFILE_PARAMETER_UNSET && pb->entity != 0) {
            const piece_curve_scope curve(pb->entity);
            double interval[2];
            if (curve_interval(curve, interval))
                range_end_toward(interval, pb->parameters[0], pb->parameters[0], &pb->parameters[1]);
        }
        corner_close(p, piece_of(a), pb, false);
        piece_points_update(p, piece_of(a));
    }
    if (profile_is_open(p)) {
        free_end_choose(piece_of(first), 0);
        free_end_choose(piece_of(last), 1);
    } else {
        // In the closing corner both pieces may give way, unlike the inner corners, where only the
        // earlier one is fitted.
        corner_close(p, piece_of(last), piece_of(first), true);
    }
    // The first piece was updated in the loop, but its start may have changed since; the last
    // piece has not been updated yet.
    piece_points_update(p, piece_of(first));
    piece_points_update(p, piece_of(last));
    return done();
}

// Only the corner from previous to next is treated, and the order of the arguments matters:
// previous gives its end, next its start.
std::int32_t profile_corner_repair(profile* p, node_list_node* previous, node_list_node* next) {
    if (p == nullptr || previous == nullptr || next == nullptr || previous == next)
        return refused("corner of no two pieces", __LINE__);
    corner_close(p, piece_of(previous), piece_of(next), false);
    piece_points_update(p, piece_of(previous));
    piece_points_update(p, piece_of(next));
    return done();
}

// Wraps from the last piece to the first even in an open profile. A walk therefore gets null only
// from an empty list and must stop at the piece it began with.
node_list_node* profile_piece_next(const profile* p, const node_list_node* piece) {
    if (piece == nullptr || piece->next == nullptr) return p->first;
    return piece->next;
}

// Wraps from the first piece to the last; a null piece gives the first one, as in
// profile_piece_next.
node_list_node* profile_piece_previous(const profile* p, const node_list_node* piece) {
    if (piece == nullptr) return p->first;
    return piece->prev == nullptr ? p->last : piece->prev;
}

// Joins the neighbours after the removal. Removing A from closed A, B, C repairs the corner from C
// to B; in an open profile A has no previous piece and nothing is repaired.
std::int32_t profile_piece_remove(profile* p, node_list_node* piece) {
    if (p == nullptr || piece == nullptr) return refused("removal of no piece", __LINE__);
    bool found = false;
    for (const node_list_node* node = p->first; node != nullptr && !found; node = node->next)
        found = node == piece;
    if (!found) return refused("removal of a piece of another profile", __LINE__);
    const bool closed = !profile_is_open(p);
    // The neighbours are taken while the piece is still linked, since the unlink changes the list.
    node_list_node* previous = piece->prev != nullptr ? piece->prev : (closed ? p->last : nullptr);
    node_list_node* next = piece->next != nullptr ? piece->next : (closed ? p->first : nullptr);
    node_list_unlink(p, piece);
    // In a closed profile of one piece the neighbour is the piece itself, and with two pieces both
    // neighbours are the same one; neither case leaves a corner.
    if (previous != nullptr && next != nullptr && previous != piece && next != piece &&
        previous != next)
        profile_corner_repair(p, previous, next);
    return done();
}

// Distances are measured within the profile's plane. Gives null, with parameter not written, when
// no piece has a usable curve. The pointers are not checked.
node_list_node* profile_piece_nearest(const profile* p, const double point[3], double* parameter,
                                      double* distance) {
    *distance = NEAREST_START_DISTANCE;
    node_list_node* best = nullptr;
    const double* placement = static_cast<const profile_record*>(p->payload)->placement;
    const double* normal = placement + 9;
    double given[3];
    std::int32_t status = 0;
    // Projects the point along the normal, so its height above the plane does not count: in the
    // plane z = 0, the point (3, 4, 50) is 5 away from a curve point at the origin.
    line_intersect_plane_point_normal(point, normal, placement, normal, &status, given);
    for (node_list_node* node = p->first; node != nullptr; node = node->next) {
        if (piece_of(node)->entity == 0) continue;
        const piece_curve_scope curve(piece_of(node)->entity);
        double nearest[3], t = 0.0;
        const double samples = CURVE_QUERY_SAMPLES;
        std::int32_t found = 0;
        geometry_query_eight(point, curve.curve(), &NEAREST_POINT_TOLERANCE,
                             &NEAREST_POINT_ITERATIONS, &samples, nearest, &t,
                             &found);
        // Despite its name, a nonzero value means that the query gave no usable point.
        if (found != 0) continue;
        double on_plane[3];
        line_intersect_plane_point_normal(nearest, normal, placement, normal, &status, on_plane);
        const double d = std::sqrt((on_plane[0] - given[0]) * (on_plane[0] - given[0]) +
                                   (on_plane[1] - given[1]) * (on_plane[1] - given[1]) +
                                   (on_plane[2] - given[2]) * (on_plane[2] - given[2]));
        // The first usable piece is taken even beyond the start distance; later ones must be
        // strictly nearer, so a tie keeps the earlier piece.
        if (best == nullptr || d < *distance) {
            best = node;
            *parameter = t;
            *distance = d;
        }
    }
    return best;
}

// Frees the payloads first, then the profile record, then the list, and clears the caller's
// pointer.
std::int32_t profile_free_all(profile** p, profile_piece_fn callback, void* user_data) {
    if (p == nullptr || *p == nullptr) return refused("freeing no profile", __LINE__);
    profile* list = *p;
    for (node_list_node* node = list->first; node != nullptr; node = node->next) {
        // The callback runs while the piece can still be read. It must not unlink the node,
        // because the loop goes on through its next pointer.
        if (callback != nullptr) callback(list, node, user_data);
        pool_free(node->payload, __LINE__, __FILE__);
        node->payload = nullptr;
    }
    // Nodes on the free chain are no longer pieces, so their payloads are freed without the
    // callback.
    for (node_list_node* node = list->free_nodes; node != nullptr; node = node->next) {
        pool_free(node->payload, __LINE__, __FILE__);
        node->payload = nullptr;
    }
    pool_free(list->payload, __LINE__, __FILE__);
    list->payload = nullptr;
    node_list_destroy(list);
    *p = nullptr;
    return done();
}

// Chooses the end of the range away from y. An end within the tolerance of y decides first, then
// the movement from x to y. From 0 to 10 with x = 6 and y = 4, the movement is downward, so the
// end is 10.
void range_end_toward(const double parameters[2], double x, double y, double* end) {
    const double r0 = parameters[0], r1 = parameters[1], tol = length_tolerance();
    if (r1 > r0) {
        if (y <= r0 + tol) *end = r1;
        else if (y >= r1 - tol) *end = r0;
        else if (y < x) *end = r1;
        else if (y > x) *end = r0;
        else *end = std::fabs(r1 - y) > std::fabs(r0 - y) ? r1 : r0;
        return;
    }
    // For a range running downward the tests against the ends are mirrored: from 10 to 0 with y =
    // 10, the end is 0.
    if (y >= r0 - tol) *end = r1;
    else if (y <= r1 + tol) *end = r0;
    else if (y > x) *end = r1;
    else if (y < x) *end = r0;
    else *end = std::fabs(r1 - y) < std::fabs(r0 - y) ? r1 : r0;
}
