// The edge readers of the model-data services, over the kernel's topology of faces, loops,
// coedges and edges. Kernel lengths are taken into model units by the session's second unit
// factor; parameters of a plane's parameter space are lengths too.
#include "services/model_data/coedge_readers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "archive/entries.h"
#include "entitydb/entity_classes.h"
#include "kernel_if/kernel_curves.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_geometry.h"
#include "services/model_data/model_items.h"
#include "services/model_data/model_surfaces.h"
#include "services/shared/model_services.h"

namespace {

// How closely a spline made for a curve without an exact model form follows it (kernel units).
constexpr double CURVE_APPROXIMATION_TOLERANCE = 1.0e-6;

// The entity's first data word is read as its kernel tag. A zero word, a failed class lookup or
// another kernel class all give MODEL_TOPOLOGY_NONE, and *tag is written only on success, so a
// caller can trust a tag it gets to be of the class it asked for.
std::int32_t kernel_tag_of(const entity_tag* entity, std::int32_t kernel_class, std::int32_t* tag) {
    std::int32_t word = 0;
    entity_first_data_word_v(entity, &word);
    std::int32_t found_class = 0;
    if (word == 0 || kernel_entity_class(word, &found_class) != 0 || found_class != kernel_class)
        return MODEL_TOPOLOGY_NONE;
    *tag = word;
    return 0;
}

// The entities of a kind related to a kernel entity, in the kernel's order.
std::vector<std::int32_t> related(std::int32_t tag, std::int32_t kind, std::int32_t* error) {
    // The kernel hands the answer over as a list of its own, which must be copied out and then
    // deleted here. A failure of the first call returns before there is a list to read.
    std::int32_t list = 0, count = 0;
    kernel_entity_list_of_kind(&tag, &kind, &list, &count, error);
    if (*error != 0) return {};
    // A negative count would turn into a huge size in the cast, so it is held at zero.
    std::vector<std::int32_t> tags(static_cast<std::size_t>(std::max(count, 0)));
    const std::int32_t first = 1;
    if (count > 0) kernel_list_tags_get(&list, &first, &count, tags.data(), error);
    // The deletion reports into its own variable, so that it can't overwrite an error from reading
    // the tags, which the caller still has to see.
    std::int32_t ignored = 0;
    kernel_delete_a(&list, &ignored);
    return tags;
}

// For relations with a single answer, such as the edge of a coedge. The result starts at 0, and
// callers go by *error rather than by the value.
std::int32_t one_related(std::int32_t tag, std::int32_t kind, std::int32_t* error) {
    std::int32_t value = 0;
    kernel_entity_value_of_kind(&tag, &kind, &value, error);
    return value;
}

// The edges stand in loop order, so the first outer_count of them come from the first loop and the
// rest from the later loops. A face with a four-edged outer loop and a one-edged hole gives five
// edges, outer_count 4 and loop_count 2.
struct FaceEdges {
    std::vector<std::int32_t> edges;  // kernel edges, each once
    std::int32_t outer_count = 0;
    std::int32_t loop_count = 0;
};

// The face's edges loop by loop, the outer loop first.
std::int32_t face_edges_of(const entity_tag* face, FaceEdges* out) {
    std::int32_t face_tag = 0;
    if (kernel_tag_of(face, KERNEL_FACE, &face_tag) != 0) return MODEL_TOPOLOGY_NONE;
    std::int32_t error = 0;
    std::vector<std::int32_t> loops = related(face_tag, KERNEL_LOOP, &error);
    if (error != 0) return error;
    // A loop whose kind can't be read counts as not outer instead of failing the face. The stable
    // form keeps the kernel's order among the other loops, on which the edge numbering of
    // face_edge_get rests.
    std::stable_partition(loops.begin(), loops.end(), [](std::int32_t loop) {
        std::int32_t kind = 0, loop_error = 0;
        kernel_entry_106(&loop, &kind, &loop_error);
        return loop_error == 0 && kind == KERNEL_LOOP_OUTER;
    });
    // Gathered in a local and moved out at the end, so *out stays untouched when a kernel call
    // fails halfway.
    FaceEdges found;
    found.loop_count = static_cast<std::int32_t>(loops.size());
    for (std::size_t l = 0; l < loops.size() && error == 0; ++l) {
        for (const std::int32_t coedge : related(loops[l], KERNEL_COEDGE, &error)) {
            const std::int32_t edge = one_related(coedge, KERNEL_EDGE, &error);
            if (error != 0) break;
            // A seam edge is used twice by the same face and so turns up under two coedges. It is
            // listed at its first use only, and coedges_on finds both uses again.
            if (std::find(found.edges.begin(), found.edges.end(), edge) == found.edges.end())
                found.edges.push_back(edge);
        }
        // Taken after the first loop, before edges of the later loops are added.
        if (l == 0) found.outer_count = static_cast<std::int32_t>(found.edges.size());
    }
    if (error != 0) return error;
    *out = std::move(found);
    return 0;
}

// Climbs from coedge to loop and from loop to face. If the first step fails the second is skipped
// and 0 is returned with the error set.
std::int32_t face_of_coedge(std::int32_t coedge, std::int32_t* error) {
    kernel_tag loop = 0, face = 0;
    *error = kernel_entity_ref_a(coedge, &loop);
    if (*error == 0) *error = kernel_entity_ref_a(loop, &face);
    return face;
}

// The coedges of one face on one edge, in the kernel's order.
std::vector<std::int32_t> coedges_on(std::int32_t face, std::int32_t edge, std::int32_t* error) {
    std::vector<std::int32_t> uses;
    for (const std::int32_t coedge : related(edge, KERNEL_COEDGE, error)) {
        // The list itself may have come back with an error, in which case its tags must not be
        // followed.
        if (*error != 0) break;
        // Each coedge has its own error, so one whose face can't be found is left out of the uses
        // without failing the whole query.
        std::int32_t face_error = 0;
        if (face_of_coedge(coedge, &face_error) == face && face_error == 0) uses.push_back(coedge);
    }
    return uses;
}

// Coedges reach the public readers as bare kernel tags, with no model entity behind them to vouch
// for their class. The readers check here before they ask the kernel about a tag.
std::int32_t coedge_class_check(std::int32_t coedge) {
    std::int32_t entity_class = 0;
    if (kernel_entity_class(coedge, &entity_class) != 0 || entity_class != KERNEL_COEDGE)
        return MODEL_TOPOLOGY_NONE;
    return 0;
}

// The coedge step places further round its edge's uses by the same face.
std::int32_t coedge_step(std::int32_t coedge, std::int32_t step, std::int32_t* out) {
    // Nothing is stored between calls: the edge, the face and the list of uses are worked out
    // afresh from the coedge, and the step is taken by position in that list.
    if (coedge_class_check(coedge) != 0) return MODEL_TOPOLOGY_NONE;
    std::int32_t error = 0;
    const std::int32_t edge = one_related(coedge, KERNEL_EDGE, &error);
    const std::int32_t face = error == 0 ? face_of_coedge(coedge, &error) : 0;
    std::vector<std::int32_t> uses;
    if (error == 0) uses = coedges_on(face, edge, &error);
    if (error != 0) return error;
    const auto at = std::find(uses.begin(), uses.end(), coedge);
    if (at == uses.end()) return MODEL_TOPOLOGY_NONE;
    // The uses form a ring. With three uses, one step back from position 0 gives -1 % 3 = -1, then
    // (-1 + 3) % 3 = 2, the last use; the added n is needed because % keeps the sign in C++. With
    // a single use the step leads back to the same coedge.
    const auto n = static_cast<std::int32_t>(uses.size());
    const std::int32_t position = static_cast<std::int32_t>(at - uses.begin());
    *out = uses[static_cast<std::size_t>(((position + step) % n + n) % n)];
    return 0;
}

}  // namespace

std::int32_t face_edge_counts_get(const entity_tag* face, std::int32_t* edge_count,
                                  std::int32_t* outer_count, std::int32_t* loop_count) {
    // The three counts come from one walk of the face and are written only if all of it succeeded.
    FaceEdges found;
    const std::int32_t status = face_edges_of(face, &found);
    if (status != 0) return status;
    *edge_count = static_cast<std::int32_t>(found.edges.size());
    *outer_count = found.outer_count;
    *loop_count = found.loop_count;
    return 0;
}

// The index runs from 1 in the order of face_edges_of, outer loop first, up to the edge_count of
// face_edge_counts_get. The face is walked again on each call, so an index holds only as long as
// the topology doesn't change.
std::int32_t face_edge_get(const entity_tag* face, std::int32_t index, entity_tag* edge,
                           std::int32_t* coedge_count) {
    FaceEdges found;
    const std::int32_t status = face_edges_of(face, &found);
    if (status != 0) return status;
    if (index < 1 || index > static_cast<std::int32_t>(found.edges.size()))
        return MODEL_TOPOLOGY_NONE;
    const std::int32_t kernel_edge = found.edges[static_cast<std::size_t>(index - 1)];
    // The tag was already read successfully inside face_edges_of, so the status is dropped here.
    std::int32_t face_tag = 0, error = 0;
    (void)kernel_tag_of(face, KERNEL_FACE, &face_tag);
    const std::vector<std::int32_t> uses = coedges_on(face_tag, kernel_edge, &error);
    if (error != 0) return error;
    // An edge that already has a model entity keeps it; a new one is created only when the lookup
    // gives 0. Creating without looking first could leave one kernel edge with two entities.
    std::uint32_t member = 0;
    entity_of_kernel_tag(&kernel_edge, &member);
    if (member == 0) {
        const std::int32_t relation = KERNEL_EDGE;
        class70_member_create_related(&kernel_edge, &relation, &member);
    }
    if (member == 0) return MODEL_TOPOLOGY_NONE;
    *edge = member;
    *coedge_count = static_cast<std::int32_t>(uses.size());
    return 0;
}

std::int32_t coedge_face_data_get(const entity_tag* face, std::int32_t* surface_kind) {
    std::int32_t face_tag = 0;
    if (kernel_tag_of(face, KERNEL_FACE, &face_tag) != 0) return MODEL_TOPOLOGY_NONE;
    // Two steps: the face's tag leads to its surface, and the surface's classification record
    // holds the kind in its third word. An error in the first step skips the second.
    std::int32_t surface = 0, sense = 0, error = 0;
    kernel_geometry_of(&face_tag, &surface, &sense, &error);
    std::int32_t record[3] = {}, count = 0;
    const std::int32_t key = 5;  // the classification record {1001, 2003, surface kind}
    if (error == 0) kernel_entity_property(&surface, &key, record, &count, &error);
    if (error != 0) return error;
    *surface_kind = record[2];
    return 0;
}

// Gives 1 when the edge runs with its curve and -1 when it runs against it. The end points and
// parameters are fetched only because the query returns them together with the sense.
std::int32_t edge_direction_get(const entity_tag* edge, std::int32_t* direction) {
    std::int32_t edge_tag = 0;
    if (kernel_tag_of(edge, KERNEL_EDGE, &edge_tag) != 0) return MODEL_TOPOLOGY_NONE;
    std::int32_t curve = 0, kind = 0, sense = 0, error = 0;
    const std::int32_t flag = 0;
    double start[3], end[3], t0 = 0.0, t1 = 0.0;
    kernel_curve_query(&edge_tag, &flag, &curve, &kind, start, &t0, end, &t1, &sense, &error);
    // An edge without a curve (a pole) runs with nothing: forward.
    if (error == KERNEL_NO_GEOMETRY)
        sense = 1;
    else if (error != 0)
        return error;
    *direction = sense == 1 ? 1 : -1;
    return 0;
}

std::int32_t edge_coedge_first_get(const entity_tag* face, const entity_tag* edge,
                                   std::int32_t* coedge) {
    std::int32_t face_tag = 0, edge_tag = 0, error = 0;
    if (kernel_tag_of(face, KERNEL_FACE, &face_tag) != 0 ||
        kernel_tag_of(edge, KERNEL_EDGE, &edge_tag) != 0)
        return MODEL_TOPOLOGY_NONE;
    // The uses keep the kernel's order, so the first is a fixed starting point for coedge_next_get
    // and coedge_previous_get. An edge that the face doesn't use is reported as
    // MODEL_TOPOLOGY_NONE.
    const std::vector<std::int32_t> uses = coedges_on(face_tag, edge_tag, &error);
    if (error != 0) return error;
    if (uses.empty()) return MODEL_TOPOLOGY_NONE;
    *coedge = uses.front();
    return 0;
}

std::int32_t coedge_next_get(const std::int32_t* coedge, std::int32_t* next) {
    return coedge_step(*coedge, 1, next);
}

std::int32_t coedge_previous_get(const std::int32_t* coedge, std::int32_t* previous) {
    return coedge_step(*coedge, -1, previous);
}

std::int32_t coedge_sense_get(const std::int32_t* coedge, std::int32_t* sense) {
    if (coedge_class_check(*coedge) != 0) return MODEL_TOPOLOGY_NONE;
    std::int32_t curve = 0, with = 0, error = 0;
    kernel_geometry_of(coedge, &curve, &with, &error);
    if (error != 0 && error != KERNEL_NO_GEOMETRY) return error;
    // A coedge without a curve still has an orientation in the topology, so the sense is taken
    // from there instead of from the geometry.
    if (error == KERNEL_NO_GEOMETRY) {
        kernel_tag unused = 0;
        std::uint8_t orientation = 1;
        if (kernel_entity_sense(*coedge, &unused, &orientation) == 0) with = orientation;
    }
    *sense = with == 1 ? 1 : -1;
    return 0;
}

// Success with *curve 0 means that the coedge has no curve in model space, so callers must test
// the curve as well as the status. range belongs to the model curve, while params are the kernel's
// own parameters at the two ends of the edge.
std::int32_t coedge_curve_get(const std::int32_t* coedge, entity_tag* curve, double range[2],
                              double params[2]) {
    if (coedge_class_check(*coedge) != 0) return MODEL_TOPOLOGY_NONE;
    std::int32_t error = 0;
    const std::int32_t edge = one_related(*coedge, KERNEL_EDGE, &error);
    if (error != 0) return error;
    std::int32_t held = 0, kind = 0, sense = 0;
    const std::int32_t flag = 0;
    double start[3], end[3], t0 = 0.0, t1 = 0.0;
    kernel_curve_query(&edge, &flag, &held, &kind, start, &t0, end, &t1, &sense, &error);
    // Set before the cases part, so a pole gets the range 0 to 1 too.
    range[0] = 0.0;
    range[1] = 1.0;
    if (error == KERNEL_NO_GEOMETRY || (error == 0 && kind == KERNEL_SPCURVE)) {
        *curve = 0;  // a pole or apex: no curve in model space
        params[0] = params[1] = 0.0;
        return 0;
    }
    if (error != 0) return error;
    params[0] = t0;
    params[1] = t1;
    // The model curve of the kernel's edge, shared with every other maker of one: it covers the
    // edge (range 0 to 1) and runs with the kernel's curve; lines, arcs, ellipses and B-splines
    // exact, any other curve a spline within the approximation tolerance.
    double interval[2] = {};
    std::int32_t with_curve = 0;
    kernel_edge_to_entity_scaled(edge, &CURVE_APPROXIMATION_TOLERANCE, kernel_length_factor(),
                                 curve, interval, &with_curve, &error);
    if (error != 0) return error;
    // No curve and no error is turned into a status of its own; otherwise it would look like the
    // pole case above, which also leaves *curve at 0.
    return *curve != 0 ? 0 : CURVE_NOT_MADE;
}

std::int32_t coedge_param_curve_get(const std::int32_t* coedge, entity_tag* curve,
                                    double range[2]) {
    if (coedge_class_check(*coedge) != 0) return MODEL_TOPOLOGY_NONE;
    std::int32_t held = 0, sense = 0, error = 0;
    kernel_geometry_of(coedge, &held, &sense, &error);
    if (error != 0) return error;
    std::int32_t controls = 0, dimension = 0, order = 0, count = 0, knot_list = 0, periodic = 0;
    kernel_spcurve_data(&held, &controls, &dimension, &order, &count, &knot_list, &periodic,
                        &error);
    if (error != 0) return error;
    // A bounded spline has count + order knots and a periodic one count + 1. The number must be
    // right before the list is read: order 4 with 6 control points means 10 knots.
    const std::int32_t knot_count = periodic != 0 ? count + 1 : count + order;
    const std::vector<double> values = kernel_list_values(controls, count * dimension, &error);
    std::vector<double> knots = kernel_list_values(knot_list, knot_count, &error);
    // Both lists are given back before the error is looked at, so a failed read doesn't leave them
    // behind in the kernel.
    for (const std::int32_t list : {controls, knot_list}) {
        std::int32_t ignored = 0;
        kernel_delete_a(&list, &ignored);
    }
    if (error != 0) return error;
    if (periodic != 0) return MODEL_TOPOLOGY_NONE;  // a bounded coedge curve is never periodic
    std::int32_t surface_kind = 0;
    std::int32_t face = face_of_coedge(*coedge, &error);
    std::uint32_t face_entity = 0;
    entity_of_kernel_tag(&face, &face_entity);
    const entity_tag face_tag = face_entity;
    // Only a plane's parameters are lengths and take the unit factor; on other surfaces the
    // control points go through with 1.0. A surface whose kind can't be read is treated as not a
    // plane.
    const bool plane = error == 0 && coedge_face_data_get(&face_tag, &surface_kind) == 0 &&
                       surface_kind == KERNEL_PLANE;
    *curve = kernel_rows_spline(values, dimension, dimension == 3, order, count, knots,
                                plane ? kernel_length_factor() : 1.0);
    // The valid range of a spline lies between the knots at order - 1 and count, counted from 0.
    // With order 4 and 6 control points these are knots 3 and 6 of 10.
    range[0] = knots[static_cast<std::size_t>(order - 1)];
    range[1] = knots[static_cast<std::size_t>(count)];
    return 0;
}

// Gives the start of the coedge twice: in the face's parameter space from the parameter curve, and
// in model space by evaluating the kernel's curve at its first parameter.
std::int32_t coedge_point_get(const std::int32_t* coedge, double uv[3], double point[3]) {
    entity_tag curve = 0;
    double range[2];
    const std::int32_t status = coedge_param_curve_get(coedge, &curve, range);
    if (status != 0) return status;
    std::int32_t count = 0, order = 0;
    std::int16_t kind = 0, periodic = 0;
    (void)spline_size_get(&curve, &count, &order);
    // The model spline keeps four doubles for each control point, the fourth being the weight.
    std::vector<double> knots(static_cast<std::size_t>(count + order)),
        poles(static_cast<std::size_t>(count) * 4);
    (void)spline_data_get(&curve, &count, &order, &kind, &periodic, knots.data(), poles.data());
    // The parameter curve was made only to read its first control point, so it is deleted as soon
    // as its data is copied.
    model_entity_delete(&curve);
    // The control points are homogeneous: (2, 4, 0, 2) stands for the parameters (1, 2). The unit
    // factor of a plane is already in them and must not be applied again.
    for (int k = 0; k < 2; ++k) uv[k] = poles[static_cast<std::size_t>(k)] / poles[3];
    uv[2] = 0.0;
    std::int32_t held = 0, sense = 0, error = 0;
    kernel_geometry_of(coedge, &held, &sense, &error);
    std::int32_t t_list = 0, t_count = 0;
    double t0 = 0.0, t1 = 0.0;
    if (error == 0) kernel_entry_097(&held, &t0, &t1, &t_list, &t_count, &error);
    std::int32_t ignored = 0;
    // Only the start parameter t0 is needed. The list that comes with it is deleted at once,
    // before the error check, so that a failure doesn't keep it.
    if (t_list != 0) kernel_delete_a(&t_list, &ignored);
    const std::int32_t no_derivatives = 0;
    double at[3] = {};
    if (error == 0) kernel_curve_evaluate(&held, &t0, &no_derivatives, at, &error);
    if (error != 0) return error;
    // The kernel evaluates in its own lengths, so this point, unlike uv, still needs scaling.
    const double s = kernel_length_factor();
    for (int k = 0; k < 3; ++k) point[k] = at[k] * s;
    return 0;
}

// ---- Polyline curves ---------------------------------------------------------------------------

namespace {
constexpr std::int32_t POLYLINE_CLOSED = 2;

// The segment's derivative by the parameter.
void rate_of(const polyline_segment& s, double rate[2]) {
    // A segment of no parameter length has no rate; zero is given instead of dividing by zero.
    const double span = s.end - s.start;
    for (int k = 0; k < 2; ++k) rate[k] = span > 0.0 ? (s.to[k] - s.from[k]) / span : 0.0;
}

// The second segment carries on the first: the same direction at the same rate (segments of no
// parameter length carry nothing on).
bool carries_on(const polyline_segment& before, const polyline_segment& after) {
    if (!(before.end > before.start) || !(after.end > after.start)) return false;
    // Both segments are turned into transition records, with the missing third coordinate as 0,
    // and the comparison is left to the record functions so that their measure of a match applies.
    double records[2][SEGMENT_RECORD_DOUBLES];
    const polyline_segment* pair[2] = {&before, &after};
    for (int i = 0; i < 2; ++i) {
        const double values[2] = {pair[i]->start, pair[i]->end};
        const double geometry[6] = {pair[i]->from[0], pair[i]->from[1], 0.0,
                                    pair[i]->to[0],   pair[i]->to[1],   0.0};
        segment_transition_record(values, geometry, records[i]);
    }
    return segment_records_match(records[0], records[1]) == 1;
}

// The point of the spline rows (count + order knots, homogeneous control points) at t in their
// valid range, by de Boor's algorithm.
std::array<double, 3> spline_point(std::int32_t order, std::int32_t count,
                                   const std::vector<double>& knots,
                                   const std::vector<double>& poles, double t) {
    // Finds the knot span holding t. The bound on count keeps the upper end of the range in the
    // last span: with order 3, count 4 and knots 0 0 0 1 2 2 2, t = 2 stops at span 3 and uses
    // control points 1 to 3.
    std::size_t span = static_cast<std::size_t>(order - 1);
    while (span + 1 < static_cast<std::size_t>(count) && t >= knots[span + 1]) ++span;
    const auto p = static_cast<std::size_t>(order - 1);
    std::vector<std::array<double, 4>> d(p + 1);
    for (std::size_t j = 0; j <= p; ++j)
        for (std::size_t c = 0; c < 4; ++c) d[j][c] = poles[4 * (span - p + j) + c];
    // Each round blends neighbours in place. j must run downwards, because d[j - 1] has to hold
    // the value of the round before when d[j] is computed.
    for (std::size_t r = 1; r <= p; ++r)
        for (std::size_t j = p; j >= r; --j) {
            const std::size_t i = span - p + j;
            // Repeated knots can give a width of zero, and then the left neighbour is taken
            // unchanged.
            const double width = knots[i + p - r + 1] - knots[i];
            const double a = width > 0.0 ? (t - knots[i]) / width : 0.0;
            for (std::size_t c = 0; c < 4; ++c) d[j][c] = (1.0 - a) * d[j - 1][c] + a * d[j][c];
        }
    // The blending is done on weighted coordinates, so the weight is divided out once at the end.
    const double w = d[p][3];
    return {d[p][0] / w, d[p][1] / w, d[p][2] / w};
}

}  // namespace

// Linear between from and to: a segment from (0, 0) to (4, 2) over 1 to 3 gives f = 0.5 and (2, 1)
// at t = 2. The fraction isn't clamped, so t outside the segment runs on along its line; a segment
// of no parameter length gives its from point.
void polyline_segment_point(const polyline_segment& s, double t, double point[2]) {
    const double span = s.end - s.start;
    const double f = span > 0.0 ? (t - s.start) / span : 0.0;
    for (int k = 0; k < 2; ++k) point[k] = s.from[k] + f * (s.to[k] - s.from[k]);
}

// Copies the segments out of the model entity. The result belongs to the caller, who gives it back
// with polyline_data_release; nullptr stands for a wrong class, no segments, an unreadable segment
// or falling parameters.
polyline_data* polyline_data_load(const entity_tag* curve) {
    std::int32_t count = 0;
    if (model_entity_class(curve) != CLASS_SEGMENTS.value ||
        model_segment_count_get(curve, &count) != 0 || count < 1)
        return nullptr;
    auto data = std::make_unique<polyline_data>();
    data->closed = model_entity_subclass(curve) == POLYLINE_CLOSED;
    // The entity stores only the end parameter of each segment; the start is the end of the one
    // before, and 0 for the first. Ends 1, 1 and 3 give 0 to 1, 1 to 1 and 1 to 3, so an empty
    // span is accepted but a falling one is not.
    double previous = 0.0;
    for (std::int32_t k = 1; k <= count; ++k) {
        polyline_segment s{};
        if (model_segment_get(curve, k, &s.end, s.from, s.to) != 0 || !(s.end >= previous))
            return nullptr;
        s.start = previous;
        previous = s.end;
        data->segments.push_back(s);
    }
    return data.release();
}

// k counts from 1 and names the second segment of the join, so k = 2 compares the first two. The
// first segment has no join before it and gives false, also on a closed polyline.
bool polyline_joins_carry_on(const polyline_data* data, std::int32_t k) {
    return k > 1 && k <= static_cast<std::int32_t>(data->segments.size()) &&
           carries_on(data->segments[static_cast<std::size_t>(k - 2)],
                      data->segments[static_cast<std::size_t>(k - 1)]);
}

// Cuts a new polyline out of the old one, which is left as it was; the caller owns the result. The
// range may come in either order: segments 0 to 1 and 1 to 3 cut by {2.5, 0.5} give 0.5 to 1 and 1
// to 2.5, keeping the old parameters.
polyline_data* polyline_data_restrict(const polyline_data* data, const double range[2]) {
    const double low = std::min(range[0], range[1]), high = std::max(range[0], range[1]);
    if (data == nullptr || !(high > low)) return nullptr;
    auto part = std::make_unique<polyline_data>();
    part->closed = false;
    for (const polyline_segment& s : data->segments) {
        // Segments that merely touch an end of the range are dropped, so no empty pieces appear
        // there.
        if (s.end <= low || s.start >= high) continue;
        polyline_segment cut = s;
        // Both cuts are computed from the uncut s. Measuring the second on cut would mix its
        // changed start with the original parameters.
        if (low > s.start) {
            polyline_segment_point(s, low, cut.from);
            cut.start = low;
        }
        if (high < s.end) {
            polyline_segment_point(s, high, cut.to);
            cut.end = high;
        }
        part->segments.push_back(cut);
    }
    if (part->segments.empty()) return nullptr;
    // A part stays closed only if the source was closed and the range covers all of it.
    part->closed =
        data->closed && low <= data->segments.front().start && high >= data->segments.back().end;
    return part.release();
}

void polyline_data_release(polyline_data* data) {
    delete data;
}

// The data must hold at least one segment, as the results of the load and restrict functions do. A
// positive sense keeps the direction, any other reverses it.
std::int32_t polyline_spline_data_get(const polyline_data* data, std::int32_t sense,
                                      polyline_spline* out) {
    *out = {};
    if (data == nullptr) return MODEL_TOPOLOGY_NONE;
    const std::vector<polyline_segment>& segments = data->segments;
    // One join that carries on is enough to change the answer to kind 2 and order 3. Then no
    // knots, points or count are filled in, so callers must look at kind first.
    for (std::size_t k = 1; k < segments.size(); ++k)
        if (carries_on(segments[k - 1], segments[k])) {
            out->kind = 2;
            out->order = 3;
            out->closed = data->closed ? 1 : 0;
            return 0;
        }
    out->kind = 1;
    out->order = 2;
    out->closed = data->closed ? 1 : 0;
    const bool forward = sense > 0;
    // Knots are measured from the end where the spline starts, so they rise from 0 in both
    // directions. Segments 0 to 1 and 1 to 3 give 0 0 1 3 3 forward and 0 0 2 3 3 reversed, each
    // with three points.
    const double t0 = forward ? segments.front().start : segments.back().end;
    const auto vertex = [&](double t, const double* p) {
        out->knots.push_back(std::fabs(t - t0));
        out->points.insert(out->points.end(), {p[0], p[1]});
    };
    out->knots.push_back(0.0);  // the first of the double start knot
    if (forward) {
        vertex(segments.front().start, segments.front().from);
        for (const polyline_segment& s : segments) vertex(s.end, s.to);
    } else {
        vertex(segments.back().end, segments.back().to);
        for (auto s = segments.rbegin(); s != segments.rend(); ++s) vertex(s->start, s->from);
    }
    // Doubles the last knot, which brings the knots to count + 2 as order 2 requires.
    out->knots.push_back(out->knots.back());
    out->count = static_cast<std::int32_t>(out->points.size() / 2);
    return 0;
}

// Numbers segments from 1. A parameter on a join belongs to the earlier segment, one before the
// start to the first and one past the end to the last.
std::int32_t polyline_segment_of(const polyline_data* data, double t) {
    const auto n = static_cast<std::int32_t>(data->segments.size());
    for (std::int32_t k = 1; k <= n; ++k)
        if (t <= data->segments[static_cast<std::size_t>(k - 1)].end) return k;
    return n;
}

// At a corner the derivative is that of the segment before it, since polyline_segment_of picks the
// earlier one. Beyond the ends the point runs on along the first or last segment.
void polyline_point_at(const polyline_data* data, double t, double point[2], double derivative[2]) {
    const polyline_segment& s =
        data->segments[static_cast<std::size_t>(polyline_segment_of(data, t) - 1)];
    polyline_segment_point(s, t, point);
    rate_of(s, derivative);
}

// Measures the length between two parameters, in either order, as a sum of straight chords, so a
// curved stretch comes out slightly short and more samples bring it closer. *failure stays 1 until
// the sum is complete, and *value is 0 on failure.
void spline_measure(const entity_tag* spline, const double* t0, const double* t1,
                    const std::int32_t* samples, double* value, std::int32_t* failure) {
    *value = 0.0;
    *failure = 1;
    std::int32_t count = 0, order = 0;
    if (spline_size_get(spline, &count, &order) != 0 || count < order || *samples < 1) return;
    std::vector<double> knots(static_cast<std::size_t>(count + order)),
        poles(static_cast<std::size_t>(count) * 4);
    std::int16_t kind = 0, periodic = 0;
    if (spline_data_get(spline, &count, &order, &kind, &periodic, knots.data(), poles.data()) != 0)
        return;
    // spline_point works only within this range, so parameters outside it are refused rather than
    // clamped.
    const double low = knots[static_cast<std::size_t>(order - 1)],
                 high = knots[static_cast<std::size_t>(count)];
    const double from = std::min(*t0, *t1), to = std::max(*t0, *t1);
    if (!(high > low) || from < low || to > high) return;
    const auto at = [&](double t) { return spline_point(order, count, knots, poles, t); };
    // The stretch is divided at the knots inside it, each value once, so that a corner at a knot
    // is always a sample and no chord cuts across it. Knots 0 0 1 2 2 from 0.5 to 2 give the stops
    // 0.5, 1 and 2, and 4 samples make 8 chords.
    std::vector<double> stops{from};
    for (const double knot : knots)
        if (knot > from && knot < to && knot > stops.back()) stops.push_back(knot);
    stops.push_back(to);
    std::array<double, 3> last = at(from);
    for (std::size_t s = 1; s < stops.size(); ++s)
        for (std::int32_t i = 1; i <= *samples; ++i) {
            const std::array<double, 3> next =
                at(stops[s - 1] + (stops[s] - stops[s - 1]) * i / *samples);
            *value += std::hypot(next[0] - last[0], next[1] - last[1], next[2] - last[2]);
            last = next;
        }
    *failure = 0;
}
