// Wall section profiles: the faces of an ordered chain cut by a plane just inside the upper end of
// the wall and by one just inside its lower end, both normal to the wall axis; one section curve
// per face and plane, its range running from the face's start side to its end side, so that the
// pieces of the two profiles follow the chain. The side edges of a face are those it shares with
// its neighbours or, where it has none, its two edges most nearly along the wall axis. Every
// kernel list and plane made here is deleted again on every path.
#include <algorithm>
#include <cmath>
#include <utility>

#include "curves/curves.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "motion/lists/face_chains.h"
#include "services/kernel/kernel.h"
#include "services/model_data/model_geometry.h"
#include "services/shared/wall_kernel_services.h"

namespace {

// The two sides pick opposite signs: the search for the extreme point runs outward, along the axis
// for the upper side and against it for the lower, while the plane is then moved the other way,
// into the wall.
constexpr std::int32_t WALL_SIDE_UPPER = 1;
constexpr std::int32_t WALL_SIDE_LOWER = 2;

// The axes are read as three vectors one after the other, so offset 6 skips two of them and points
// at the third. The pointer leads into the chain's record and is valid only as long as that record
// is.
const double* wall_axis(const face_chain* chain) {
    return face_chain_record_of(chain)->axes + 6;
}

// Signed height along the wall axis, measured from the record's origin. With origin (0, 0, 10),
// axis (0, 0, 1) and point (5, 5, 60) it is 50; the parts across the axis drop out. It is a true
// length only for an axis of unit length.
double wall_height(const face_chain* chain, const double point[3]) {
    const face_chain_record* r = face_chain_record_of(chain);
    const double* axis = wall_axis(chain);
    double h = 0.0;
    for (int k = 0; k < 3; ++k) h += (point[k] - r->origin[k]) * axis[k];
    return h;
}

// A kernel list of integers: a new one, deleted when the scope ends, or the caller's.
class wall_kernel_list {
public:
    wall_kernel_list() : owned_(true) { kernel_list_create_checked(KERNEL_LIST_INTS, &tag_); }
    explicit wall_kernel_list(std::int32_t borrowed) : tag_(borrowed), owned_(false) {}
    // Deletes the list alone. Curve entities whose tags are stored in it live on unless
    // empty(true) was called before, which is what lets the profiles keep their curves after the
    // lists are gone.
    ~wall_kernel_list() {
        std::int32_t error = 0;
        if (owned_ && tag_ != 0) kernel_entry_086(&tag_, &error);
    }
    // A copy of an owning object would delete the same kernel list a second time, so copying is
    // ruled out.
    wall_kernel_list(const wall_kernel_list&) = delete;
    wall_kernel_list& operator=(const wall_kernel_list&) = delete;
    std::int32_t tag() const { return tag_; }
    std::int32_t length() const {
        std::int32_t count = 0;
        kernel_list_length_checked(tag_, &count);
        return count;
    }
    // Positions count from 1. The value starts at 0, the tag that empty() skips as no entity.
    std::int32_t item(std::int32_t position) const {
        std::int32_t value = 0;
        kernel_list_ints_get_checked(tag_, position, 1, &value);
        return value;
    }
    void append(std::int32_t value) const { kernel_list_ints_add_checked(tag_, 0, 1, &value); }
    // Empties the list; with drop_curves its items, curve entities, are deleted as well.
    void empty(bool drop_curves) const {
        // The entities are deleted while their tags can still be read; only then are the tags
        // removed in one call. The count is taken once, before anything changes.
        const std::int32_t count = length();
        for (std::int32_t position = 1; drop_curves && position <= count; ++position) {
            auto curve = static_cast<entity_tag>(item(position));
            if (curve != 0) model_entity_delete(&curve);
        }
        if (count > 0) kernel_list_remove_checked(tag_, 1, count);
    }

private:
    std::int32_t tag_ = 0;
    bool owned_;
};

void wall_plane_delete(std::int32_t* plane) {
    std::int32_t error = 0;
    if (*plane != 0) kernel_delete_a(plane, &error);
    *plane = 0;
}

// The curves of a section list, free kernel curves, deleted with the list.
void section_curves_delete(std::int32_t list, std::int32_t count) {
    std::int32_t error = 0;
    // Each curve's tag is read from the list, so the list itself has to go last.
    for (std::int32_t position = 1; position <= count; ++position) {
        std::int32_t curve = 0;
        const std::int32_t one = 1;
        kernel_entry_125(&list, &position, &one, &curve, &error);
        if (error == 0 && curve != 0) kernel_entry_086(&curve, &error);
    }
    if (list != 0) kernel_entry_086(&list, &error);
}

// One level of the wall cut: every face cut by a plane through the point, the point moved inward
// by the distance at every start; a face missed moves the plane by the retry distance. False
// (997501) once the failures of both levels reach the limit.
bool wall_level_cut(face_chain* chain, std::int32_t side, double point[3], double distance,
                    double retry_distance, const wall_kernel_list& curves,
                    std::int32_t* failures) {
    // Each round adds to the point left by the round before. With a unit axis, an inset of 0.1 and
    // a retry distance of 2, an upper point at height 50 gives planes at 49.9, 47.9, 45.9 and so
    // on. On success the point lies on the plane that cut every face, and the caller relies on
    // that.
    for (;;) {
        std::int32_t plane = 0;
        section_plane_make(chain, side, point, distance, &plane);
        bool all_cut = plane != 0;
        for (node_list_node* node = chain->first; all_cut && node != nullptr; node = node->next) {
            entity_tag curve = 0;
            // One refused face ends the round, since the list must hold one curve per face in
            // chain order. The curves already gathered belong to a plane that is given up, so they
            // are deleted below before the next try.
            all_cut = face_section_curve(chain, node, plane, &curve) == 1;
            if (all_cut) curves.append(static_cast<std::int32_t>(curve));
        }
        wall_plane_delete(&plane);
        if (all_cut) return true;
        distance = retry_distance;
        curves.empty(true);
        // The counter is the caller's and runs on from the upper level to the lower. With a limit
        // of 5 and two failures at the upper level, the lower level gives up at its third.
        if (++*failures >= WALL_SECTION_TRIES) {
            face_chain_refuse(FACE_CHAIN_REFUSED, "no section cuts every face of the wall", __LINE__);
            return false;
        }
    }
}

// The distance of a point from the line of an edge through its two ends.
double edge_line_distance(entity_tag edge, const double point[3]) {
    double a[3], b[3];
    get_entity_end_points(edge, a, b);
    const double u[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    const double v[3] = {a[0] - point[0], a[1] - point[1], a[2] - point[2]};
    const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                             u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    // An edge whose ends coincide has no line; the distance to that end is used and the division
    // by zero avoided.
    if (length == 0.0) return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]) / length;
}

// The range of a section curve from the end nearer the start point.
void section_range_from(entity_tag curve, const double start[3], double range[2]) {
    double a[3], b[3];
    // Here 0 means that nothing was read, unlike curve_end_points_get further down, where 0 is the
    // good result.
    if (curve_end_points_params(curve, range, a, b) == 0) return;
    double to_a = 0.0, to_b = 0.0;
    for (int k = 0; k < 3; ++k) {
        to_a += (start[k] - a[k]) * (start[k] - a[k]);
        to_b += (start[k] - b[k]) * (start[k] - b[k]);
    }
    // Squared distances are enough to compare. A range of 2 to 8 whose second end is nearer the
    // start becomes 8 to 2: a falling range means that the piece runs against its curve. On a tie
    // the curve's own order stays.
    if (to_a > to_b) std::swap(range[0], range[1]);
}

}  // namespace

// Both profiles are filled in one walk over the chain, so that piece n of each comes from face n.
// The pieces callback runs for a face once both its pieces exist; the done callback runs last, and
// not at all after a refusal.
std::int32_t face_chain_profiles_build(face_chain* chain, face_chain_done_fn done,
                                       face_chain_pieces_fn pieces, void* user_data) {
    face_chain_record* r = face_chain_record_of(chain);
    double frame[12];
    face_chain_frame_get(chain, frame, frame + 3);
    r->upper = profile_create(chain->pool, 0, 1, frame);
    r->lower = profile_create(chain->pool, 0, 1, frame);
    if (r->upper == nullptr || r->lower == nullptr)
        return face_chain_refuse(FACE_CHAIN_REFUSED, "no profiles for the wall", __LINE__);
    profile_mark_set(r->upper, r->mark);
    profile_mark_set(r->lower, r->mark);
    {
        // The block ends the life of both lists before the profiles are finished, and the early
        // returns inside it release them too.
        const wall_kernel_list upper_list, lower_list;
        double upper_point[3], lower_point[3];
        if (face_chain_sections(chain, upper_list.tag(), lower_list.tag(), upper_point,
                                lower_point) == 0)
            return face_chain_refuse(FACE_CHAIN_REFUSED, "no sections of the wall", __LINE__);
        // Curves are matched to faces by position alone, so a list of another length would pair
        // faces with the wrong curves.
        if (upper_list.length() != chain->count || lower_list.length() != chain->count)
            return face_chain_refuse(FACE_CHAIN_UNEQUAL, "sections of unequal number", __LINE__);
        std::int32_t position = 1;
        for (node_list_node* node = chain->first; node != nullptr; node = node->next, ++position) {
            const auto upper_curve = static_cast<entity_tag>(upper_list.item(position));
            const auto lower_curve = static_cast<entity_tag>(lower_list.item(position));
            face_node_upper_set(node, upper_curve);
            face_node_lower_set(node, lower_curve);
            double upper_range[2], lower_range[2];
            // The points come back from the sections already moved onto the cutting planes; the
            // points first found at the wall's ends would give wrong starts.
            face_section_ranges(chain, upper_point, lower_point, node, upper_curve, lower_curve,
                                upper_range, lower_range);
            node_list_node* lower_piece = profile_piece_append(r->lower, lower_curve, lower_range);
            node_list_node* upper_piece = profile_piece_append(r->upper, upper_curve, upper_range);
            if (lower_piece != nullptr && upper_piece != nullptr && pieces != nullptr)
                pieces(chain, node, upper_piece, lower_piece, user_data);
        }
    }
    for (profile* p : {r->lower, r->upper}) {
        double placement[12];
        profile_placement_get(p, placement, placement + 3);
        double start[3], end[3];
        entity_tag first_curve = piece_of(p->first)->entity;
        // The first three placement values, the origin, become the start of the first piece's
        // curve. When the end points cannot be read, the placement just fetched is kept.
        if (curve_end_points_get(&first_curve, start, end) == 0) std::copy_n(start, 3, placement);
        r->open = face_chain_is_closed(chain) ? 0 : 1;
        profile_update(p, &r->open, nullptr, placement);
    }
    if (r->upper->count != r->lower->count)
        return face_chain_refuse(FACE_CHAIN_UNEQUAL, "profiles of unequal length", __LINE__);
    // A single face has no neighbour to fix its direction, so the sense of the lower range is
    // noted: 2 to 8 gives 1, 8 to 2 gives -1. While the value stays set, face_section_ranges
    // follows it instead of the reference point.
    if (r->lower->count == 1) {
        const profile_piece* piece = piece_of(r->lower->first);
        r->direction = piece->parameters[1] >= piece->parameters[0] ? 1 : -1;
    }
    if (done != nullptr) done(chain, user_data);
    return face_chain_succeed();
}

// Finds the two ends of the wall, then cuts the upper and the lower level. The points are outputs
// as well as working values: they return lying on the planes that succeeded. The result is 0 when
// either level fails.
std::int32_t face_chain_sections(face_chain* chain, std::int32_t upper_list,
                                 std::int32_t lower_list, double upper_point[3],
                                 double lower_point[3]) {
    double upper_height = 0.0, lower_height = 0.0;
    {
        const wall_kernel_list faces;
        face_chain_faces_list(chain, faces.tag());
        face_chain_extreme_point(chain, faces.tag(), WALL_SIDE_UPPER, upper_point, &upper_height);
        face_chain_extreme_point(chain, faces.tag(), WALL_SIDE_LOWER, lower_point, &lower_height);
    }
    // The retry step grows with the wall: heights 50 and 10 with a fraction of 0.05 would give 2.
    const double retry = (upper_height - lower_height) * WALL_SECTION_RETRY_FRACTION;
    std::int32_t failures = 0;
    // These wrap the caller's lists without owning them, so leaving the function does not delete
    // them.
    const wall_kernel_list upper(upper_list), lower(lower_list);
    upper.empty(false);
    if (!wall_level_cut(chain, WALL_SIDE_UPPER, upper_point, WALL_SECTION_INSET, retry, upper,
                        &failures) ||
        !wall_level_cut(chain, WALL_SIDE_LOWER, lower_point, WALL_SECTION_INSET, retry, lower,
                        &failures)) {
        // When the lower level fails, the upper list still holds a full set of curves that nobody
        // will use. When the upper level failed, it is already empty and this does nothing.
        upper.empty(true);
        return 0;
    }
    return face_chain_succeed();
}

void face_chain_faces_list(const face_chain* chain, std::int32_t list) {
    for (const node_list_node* node = chain->first; node != nullptr; node = node->next) {
        const auto face = static_cast<std::int32_t>(face_node_of(node)->face);
        kernel_list_ints_add_checked(list, 0, 1, &face);
    }
}

// Asks the kernel for each face's furthest point in the outward direction and keeps the best.
// Heights are measured along the unreversed axis for both sides, so the upper side looks for the
// largest and the lower side for the smallest.
void face_chain_extreme_point(const face_chain* chain, std::int32_t list, std::int32_t side,
                              double point[3], double* height) {
    const double* axis = wall_axis(chain);
    const double sign = side == WALL_SIDE_UPPER ? 1.0 : -1.0;
    const double direction[3] = {sign * axis[0], sign * axis[1], sign * axis[2]};
    std::int32_t count = 0;
    kernel_list_length_checked(list, &count);
    bool found = false;
    for (std::int32_t position = 1; position <= count; ++position) {
        std::int32_t item = 0;
        kernel_list_ints_get_checked(list, position, 1, &item);
        double p[3];
        if (kernel_extreme_point(static_cast<entity_tag>(item), direction, p) != 0) continue;
        const double h = wall_height(chain, p);
        // The first point found is taken whatever the height held on entry; after that only a
        // strictly better one replaces it, so the earlier face wins a tie.
        if (!found || (side == WALL_SIDE_UPPER ? h > *height : h < *height)) {
            std::copy_n(p, 3, point);
            *height = h;
            found = true;
        }
    }
}

// The point is changed in place, so repeated calls add up. The upper side moves against the axis
// and the lower side along it.
void section_plane_make(const face_chain* chain, std::int32_t side, double point[3],
                        double distance, std::int32_t* plane_out) {
    const double* axis = wall_axis(chain);
    const double sign = side == WALL_SIDE_UPPER ? -1.0 : 1.0;
    for (int k = 0; k < 3; ++k) point[k] += sign * distance * axis[k];
    std::int32_t status = 0;
    kernel_plane_make(point, axis, plane_out, &status);
}

std::int32_t face_section_curve(face_chain*, node_list_node* node, std::int32_t plane,
                                entity_tag* curve_out) {
    *curve_out = 0;
    std::int32_t count = 0, list = 0;
    // Only a section of exactly one curve is accepted. A plane that misses the face, or cuts it
    // into two curves, as across a hole, is refused, and the caller tries another plane.
    const std::int32_t error = face_plane_section(plane, face_node_of(node)->face, 0, &count, &list);
    std::int32_t curve = 0;
    if (error == 0 && count == 1) {
        const std::int32_t first = 1, one = 1;
        std::int32_t read = 0;
        kernel_entry_125(&list, &first, &one, &curve, &read);
    }
    // The status starts as a failure, so that a face without a usable curve ends in the refusal
    // below without the entity call.
    std::int32_t status = 1;
    if (curve != 0)
        kernel_curve_entity_make(&curve, &WALL_SECTION_CURVE_TOLERANCE, 1, curve_out, &status);
    // Runs after the entity is made, which needs the curve, and before the result is tested, so
    // that a refusal releases the section too.
    section_curves_delete(list, count);
    if (status != 0 || *curve_out == 0)
        return face_chain_refuse(FACE_CHAIN_REFUSED, "no single section of the face", __LINE__);
    return face_chain_succeed();
}

// The edges are both input and output: with both 0 the two most axial edges are filled in, with
// one given only the other is, and with both given they stay as they are.
std::int32_t face_axial_edges(const face_chain* chain, entity_tag face, entity_tag* e1,
                              entity_tag* e2) {
    const wall_kernel_list edges;
    face_edges_list(edges.tag(), face);
    const std::int32_t count = edges.length();
    if (count <= 2) return face_chain_refuse(FACE_CHAIN_REFUSED, "a face of two edges", __LINE__);
    const double* axis = wall_axis(chain);
    entity_tag best = 0, second = 0;
    double best_c = -1.0, second_c = -1.0;
    for (std::int32_t position = 1; position <= count; ++position) {
        const auto edge = static_cast<entity_tag>(edges.item(position));
        double a[3], b[3];
        get_entity_end_points(edge, a, b);
        const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // The absolute cosine of the angle to a unit axis, so the edge's own direction does not
        // matter. An edge with coinciding ends counts as lying across the wall.
        const double c =
            length == 0.0 ? 0.0 : std::fabs(d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2]) / length;
        // Keeps the best two in one pass. Values 0.2, 1.0, 0.1, 0.9 give best 0.2, then best 1.0
        // with second 0.2; 0.1 is skipped and 0.9 replaces the second. On equal values the earlier
        // edge keeps its place.
        if (c <= second_c) continue;
        if (c > best_c) {
            second = best;
            second_c = best_c;
            best = edge;
            best_c = c;
        } else {
            second = edge;
            second_c = c;
        }
    }
    if (*e1 == 0 && *e2 == 0) {
        *e1 = best;
        *e2 = second;
    } else if (*e1 == 0 || *e2 == 0) {
        // The given edge must be one of the two found, or the pair would not be the two sides of
        // the face; the other of the two then fills the empty place.
        const entity_tag given = *e1 != 0 ? *e1 : *e2;
        if (given != best && given != second)
            return face_chain_refuse(FACE_CHAIN_REFUSED, "a side edge that is not along the wall",
                                __LINE__);
        (*e1 != 0 ? *e2 : *e1) = given == best ? second : best;
    }
    return face_chain_succeed();
}

std::int32_t face_side_edges_start(const face_chain* chain, const node_list_node* node,
                                   entity_tag* e1, entity_tag* e2) {
    *e1 = *e2 = 0;
    const entity_tag face = face_node_of(node)->face;
    // The first face has no face before it here, even in a closed chain, so its sides come from
    // the axis test alone and their order says nothing about the start.
    if (node == chain->first || node->prev == nullptr) return face_axial_edges(chain, face, e1, e2);
    entity_tag shared[3] = {};
    const std::int32_t count = face_chain_shared_edges(face_node_of(node->prev)->face, face, shared);
    if (count == 1) {
        *e1 = shared[0];
        return face_axial_edges(chain, face, e1, e2);
    }
    if (count == 2) {
        *e1 = shared[0];
        *e2 = shared[1];
        return face_chain_succeed();
    }
    return face_chain_refuse(FACE_CHAIN_REFUSED, "no start side shared with the face before", __LINE__);
}

// The first edge is the start side, shared with the face before, and the second the end side,
// shared with the face after. For a chain of one face the order is still undecided on return.
std::int32_t face_side_edges(const face_chain* chain, const node_list_node* node, entity_tag* e1,
                             entity_tag* e2) {
    *e1 = *e2 = 0;
    const entity_tag face = face_node_of(node)->face;
    if (chain->count == 1) return face_axial_edges(chain, face, e1, e2);
    entity_tag shared[3] = {};
    if (chain->count == 2) {
        const std::int32_t count = face_chain_shared_edges(face_node_of(chain->first)->face,
                                                           face_node_of(chain->last)->face, shared);
        // Two faces joined at one side: it ends the first face and starts the last, and the axis
        // test finds the free side of each.
        if (count == 1) {
            (node == chain->first ? *e2 : *e1) = shared[0];
            return face_axial_edges(chain, face, e1, e2);
        }
        if (count != 2)
            return face_chain_refuse(FACE_CHAIN_REFUSED, "two faces without a side between them",
                                __LINE__);
        *e1 = shared[0];
        *e2 = shared[1];
        // Two faces sharing both sides form a ring with no natural start. The reference point
        // settles the order for the first face, and the last face takes the reverse, so that it
        // starts where the first one ends.
        face_side_edges_order(chain, e1, e2);
        if (node == chain->last) std::swap(*e1, *e2);
        return face_chain_succeed();
    }
    // The neighbours wrap around the ends of the chain. In an open chain the first and last faces
    // normally share no edge, which leaves that side at 0 for the axis test below.
    const node_list_node* previous = node->prev != nullptr ? node->prev : chain->last;
    const node_list_node* next = node->next != nullptr ? node->next : chain->first;
    if (node == chain->first) previous = chain->last;
    if (node == chain->last) next = chain->first;
    const std::int32_t before = face_chain_shared_edges(face_node_of(previous)->face, face, shared);
    if (before > 1)
        return face_chain_refuse(FACE_CHAIN_REFUSED, "two sides shared with the face before", __LINE__);
    if (before == 1) *e1 = shared[0];
    const std::int32_t after = face_chain_shared_edges(face, face_node_of(next)->face, shared);
    if (after > 1)
        return face_chain_refuse(FACE_CHAIN_REFUSED, "two sides shared with the face after", __LINE__);
    if (after == 1) *e2 = shared[0];
    if (*e1 == 0 || *e2 == 0) return face_axial_edges(chain, face, e1, e2);
    return face_chain_succeed();
}

// Puts the edge whose line is farther from the reference point first: distances 2 and 7 are
// swapped, 7 and 2 or equal ones stay.
void face_side_edges_order(const face_chain* chain, entity_tag* e1, entity_tag* e2) {
    const double* reference = face_chain_record_of(chain)->reference_point;
    if (edge_line_distance(*e2, reference) > edge_line_distance(*e1, reference)) std::swap(*e1, *e2);
}

void face_section_ranges(const face_chain* chain, const double upper_point[3],
                         const double lower_point[3], const node_list_node* node,
                         entity_tag upper_curve, entity_tag lower_curve, double upper_range[2],
                         double lower_range[2]) {
    // Set first because the function returns no result: if the side edges are refused, the caller
    // still appends pieces, with zero ranges.
    upper_range[0] = upper_range[1] = lower_range[0] = lower_range[1] = 0.0;
    entity_tag e1 = 0, e2 = 0;
    if (face_side_edges(chain, node, &e1, &e2) == 0) return;
    const face_chain_record* r = face_chain_record_of(chain);
    if (chain->count == 1 && r->direction == 0) face_side_edges_order(chain, &e1, &e2);
    double a[3], b[3];
    get_entity_end_points(e1, a, b);
    const double along[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    const double* axis = wall_axis(chain);
    double upper_start[3], lower_start[3];
    std::int32_t status = 0;
    // The straight line through the start edge's ends is met with each cutting plane. The point
    // found marks the start side at that level, and the curve end nearer to it begins the range.
    line_intersect_plane_point_normal(a, along, upper_point, axis, &status, upper_start);
    line_intersect_plane_point_normal(a, along, lower_point, axis, &status, lower_start);
    section_range_from(upper_curve, upper_start, upper_range);
    section_range_from(lower_curve, lower_start, lower_range);
    // With a direction already noted, the edge order of a single face is overruled. The lower
    // range alone decides and both are turned together: for direction 1 a lower range of 8 to 2
    // becomes 2 to 8 and the upper range is swapped too.
    if (chain->count == 1 && r->direction != 0) {
        const bool against = r->direction > 0 ? lower_range[0] > lower_range[1]
                                              : lower_range[0] < lower_range[1];
        if (against) {
            std::swap(upper_range[0], upper_range[1]);
            std::swap(lower_range[0], lower_range[1]);
        }
    }
}
