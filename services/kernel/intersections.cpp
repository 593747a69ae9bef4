// Where a curve meets an entity, a geometry or a body: entries 144 (a curve and an entity of a
// body), 145 (a curve and free geometry), 146 (two entities or geometries, one of them a curve,
// with options) and 147 (a body and an entity). The points come in the order of the curve.
#include <BRepBndLib.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GeomAPI_ExtremaCurveCurve.hxx>
#include <GeomAPI_IntCS.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <IntCurvesFace_ShapeIntersector.hxx>
#include <Precision.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <cmath>

#include "services/kernel/geometry_inner.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/query_inner.h"

namespace {

// One tolerance serves the whole search: the distance at which two things count as meeting, the
// distance under which two points count as the same, and the widening of a caller's box. Changing
// it shifts all three together.
constexpr double MEETING_RESOLUTION = KERNEL_LINEAR_RESOLUTION;
// How far an unbounded curve reaches when nothing bounds it.
constexpr double FAR = 1e7;

// One point where the two meet: the curve's parameter there, the other's two parameters ((t, 0)
// on a curve, (u, v) on a surface), and the entity met on each side.
struct Meeting {
    // On edges and vertices of a shape this is the point on the shape. Between two free curves it
    // is the point on the first one, so it may lie up to MEETING_RESOLUTION off the other.
    gp_Pnt point;
    // Also the sort key in meetings_of, so each branch that makes a meeting has to fill it.
    double t = 0;
    double other[2] = {0, 0};
    kernel_tag on_curve = 0;
    kernel_tag on_other = 0;
};

// A curve over the part of it that takes part.
struct CurveSpan {
    // The ends keep t0 <= t1 when a bound is applied. An infinite value at either end makes the
    // span unbounded, so a ray counts as unbounded too.
    Handle(Geom_Curve) curve;
    double t0 = 0, t1 = 0;
    bool bounded() const { return !Precision::IsInfinite(t0) && !Precision::IsInfinite(t1); }
};

// An edge is tried before a free curve because it carries its own parameter range, which is
// usually narrower than that of the curve beneath it.
std::int32_t span_of(const Located& located, const double* bound, CurveSpan* span) {
    if (!located.shape.IsNull() && located.shape.ShapeType() == TopAbs_EDGE) {
        span->curve = BRep_Tool::Curve(TopoDS::Edge(located.shape), span->t0, span->t1);
        // An edge can exist without a 3D curve, a degenerated one for example, and then there is
        // nothing to intersect.
        if (span->curve.IsNull()) return KERNEL_NO_GEOMETRY;
    } else if (!located.curve.IsNull()) {
        span->curve = located.curve;
        span->t0 = located.curve->FirstParameter();
        span->t1 = located.curve->LastParameter();
    } else {
        return KERNEL_WRONG_KIND;
    }
    // The bound may lie on either side of the start, hence the min and max. On an unbounded line
    // with the foot of the bound at -5, start is 0 and end is -5, which gives the span -5 to 0.
    if (bound != nullptr) {
        // From the curve's start (an unbounded line: its point) to the point nearest the bound.
        GeomAPI_ProjectPointOnCurve on(gp_Pnt(bound[0], bound[1], bound[2]), span->curve);
        // The projection looks for perpendicular feet and can find none. Asking for the nearest
        // parameter would then throw, so the count is tested first.
        if (on.NbPoints() == 0) return KERNEL_NO_FOOT;
        const double start = Precision::IsInfinite(span->t0) ? 0.0 : span->t0;
        const double end = on.LowerDistanceParameter();
        span->t0 = std::min(start, end);
        span->t1 = std::max(start, end);
    }
    return KERNEL_OK;
}

// An unbounded span cut to the part within the box.
void span_clip(CurveSpan* span, const Bnd_Box& box) {
    // A bounded span stays whole even where it leaves the box; meetings_of drops the points
    // outside later. A void box gives no limits, so the span stays unbounded and the caller has to
    // test for that.
    if (span->bounded() || box.IsVoid()) return;
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    box.Get(x0, y0, z0, x1, y1, z1);
    // The range starts inverted, so the first projected corner sets both ends. If it is still
    // inverted after the loop, no corner had a foot on the curve.
    double low = Precision::Infinite(), high = -Precision::Infinite();
    for (const double x : {x0, x1})
        for (const double y : {y0, y1})
            for (const double z : {z0, z1}) {
                GeomAPI_ProjectPointOnCurve on(gp_Pnt(x, y, z), span->curve);
                if (on.NbPoints() == 0) continue;
                low = std::min(low, on.LowerDistanceParameter());
                high = std::max(high, on.LowerDistanceParameter());
            }
    // The corners give only an estimate of the stretch needed, so it is widened by the box's
    // diagonal plus 1. For a box from 0 to 1 on each axis and a line along x, the corners project
    // to 0 and 1, the margin is about 2.73, and the span becomes about -2.73 to 3.73.
    const double margin = std::sqrt(box.SquareExtent()) + 1.0;
    if (low > high) {
        low = -FAR;
        high = FAR;
    }
    // The max and min can only narrow the span, so a finite end is not pushed outwards: a ray
    // starting at 0 in the example above keeps 0 and gets only its far end cut to 3.73.
    span->t0 = std::max(span->t0, low - margin);
    span->t1 = std::min(span->t1, high + margin);
}

// An unbounded span is passed on as the plain curve, since trimming needs two finite parameters.
Handle(Geom_Curve) trimmed(const CurveSpan& span) {
    if (!span.bounded()) return span.curve;
    return new Geom_TrimmedCurve(span.curve, span.t0, span.t1);
}

// A curve and an entity of a body (or bounded geometry made into a shape).
std::int32_t meet_shape(CurveSpan span, kernel_tag curve_tag, const Located& other,
                        std::vector<Meeting>* out) {
    // The last argument keeps any stored triangulation out of the box, so it is computed from the
    // exact geometry. The span is a copy, and clipping it here leaves the caller's as it was.
    Bnd_Box box;
    BRepBndLib::Add(other.shape, box, false);
    span_clip(&span, box);
    // The edge and the adaptor built below need finite ends. A span can still be unbounded here
    // when the shape yields no box, as an empty one does.
    if (!span.bounded()) return KERNEL_CANNOT_BOUND;
    if (shape_has_faces(other.shape)) {
        // All faces are checked before the intersector loads the shape, because a face may hold no
        // surface, only a triangulation for example. One such face fails the whole request rather
        // than dropping out of the result unnoticed.
        for (TopExp_Explorer it(other.shape, TopAbs_FACE); it.More(); it.Next()) {
            TopLoc_Location location;
            if (BRep_Tool::Surface(TopoDS::Face(it.Current()), location).IsNull())
                return KERNEL_NO_GEOMETRY;
        }
        IntCurvesFace_ShapeIntersector meet;
        meet.Load(other.shape, MEETING_RESOLUTION);
        meet.Perform(new GeomAdaptor_Curve(span.curve, span.t0, span.t1), span.t0, span.t1);
        if (!meet.IsDone()) return KERNEL_LIBRARY_FAILURE;
        // Library indices start at 1. A curve through an edge shared by two faces can be reported
        // once for each face; meetings_of later keeps one of them.
        for (int i = 1; i <= meet.NbPnt(); ++i)
            out->push_back({meet.Pnt(i),
                            meet.WParameter(i),
                            {meet.UParameter(i), meet.VParameter(i)},
                            curve_tag,
                            other.entity_at(meet.Face(i))});
        return KERNEL_OK;
    }
    // Edges and vertices: where the curve passes through them.
    BRepExtrema_DistShapeShape distance(segment_edge(span.curve, span.t0, span.t1), other.shape);
    if (!distance.IsDone()) return KERNEL_LIBRARY_FAILURE;
    // The library reports the solutions at the smallest distance, so this one test covers them
    // all. Too far apart is not an error here: nothing is added, and meetings_of turns the empty
    // result into KERNEL_NO_INTERSECTION.
    if (distance.Value() > MEETING_RESOLUTION) return KERNEL_OK;
    for (int i = 1; i <= distance.NbSolution(); ++i) {
        Meeting meeting{distance.PointOnShape2(i),
                        0,
                        {0, 0},
                        curve_tag,
                        other.entity_at(distance.SupportOnShape2(i))};
        // The library gives a parameter only for a solution inside the edge. When the solution
        // sits on an end vertex of the span, the parameter is found by projecting the point back
        // onto the curve.
        if (distance.SupportTypeShape1(i) == BRepExtrema_IsOnEdge)
            distance.ParOnEdgeS1(i, meeting.t);
        else
            meeting.t = GeomAPI_ProjectPointOnCurve(meeting.point, span.curve, span.t0, span.t1)
                            .LowerDistanceParameter();
        // For a vertex of the shape there is no parameter to give, and both values stay 0.
        if (distance.SupportTypeShape2(i) == BRepExtrema_IsOnEdge)
            distance.ParOnEdgeS2(i, meeting.other[0]);
        out->push_back(meeting);
    }
    return KERNEL_OK;
}

// True when the curve lies on the surface: three points of it do (of an unbounded curve, near
// its origin).
bool lies_on(const CurveSpan& span, const Handle(Geom_Surface) & surface) {
    // Infinite ends are replaced by a stretch of length 2. For a line unbounded both ways that is
    // -1 to 1, and the samples fall at -0.8, 0 and 0.8.
    const double t0 = Precision::IsInfinite(span.t0) ? -1.0 : span.t0;
    const double t1 = Precision::IsInfinite(span.t1) ? t0 + 2.0 : span.t1;
    for (const double f : {0.1, 0.5, 0.9}) {
        GeomAPI_ProjectPointOnSurf on(span.curve->Value(t0 + (t1 - t0) * f), surface);
        // A sample without a foot on the surface counts as off it, and one such sample settles the
        // answer.
        if (on.NbPoints() == 0 || on.LowerDistance() > MEETING_RESOLUTION) return false;
    }
    return true;
}

// A curve and free geometry: a surface, a curve or a point. 67 where they overlap.
std::int32_t meet_geometry(const CurveSpan& span, kernel_tag curve_tag, const Located& other,
                           std::vector<Meeting>* out) {
    const Handle(Geom_Curve) curve = trimmed(span);
    if (other.is_point) {
        GeomAPI_ProjectPointOnCurve on(other.point, curve);
        // The curve is already trimmed, so a point beside the part left out finds no near foot and
        // adds no meeting.
        if (on.NbPoints() > 0 && on.LowerDistance() <= MEETING_RESOLUTION)
            out->push_back(
                {other.point, on.LowerDistanceParameter(), {0, 0}, curve_tag, other.tag});
        return KERNEL_OK;
    }
    if (!other.surface.IsNull()) {
        GeomAPI_IntCS meet(curve, other.surface);
        if (!meet.IsDone()) return KERNEL_LIBRARY_FAILURE;
        // An overlap has no single points to list, so it is answered before any are read. The
        // sampling in lies_on covers a curve within the surface for which the intersector reports
        // no segment.
        if (meet.NbSegments() > 0 || lies_on(span, other.surface)) return KERNEL_COINCIDENT;
        for (int i = 1; i <= meet.NbPoints(); ++i) {
            Meeting meeting{meet.Point(i), 0, {0, 0}, curve_tag, other.tag};
            // The library's order is u, v, then the curve's parameter, so the curve's own value
            // comes last.
            meet.Parameters(i, meeting.other[0], meeting.other[1], meeting.t);
            out->push_back(meeting);
        }
        return KERNEL_OK;
    }
    // Two curves, each over a bounded part: an unbounded one within reach of the other.
    CurveSpan second{other.curve, other.curve->FirstParameter(), other.curve->LastParameter()};
    // The caller's span is constant, so a copy is cut. Both boxes are made before either span
    // changes, and the box of an unbounded curve stays void.
    CurveSpan first = span;
    Bnd_Box near_first, near_second;
    if (first.bounded()) BRepBndLib::Add(segment_edge(first.curve, first.t0, first.t1), near_first);
    if (second.bounded())
        BRepBndLib::Add(segment_edge(second.curve, second.t0, second.t1), near_second);
    for (CurveSpan* both : {&first, &second}) {
        const Bnd_Box& box = both == &first ? near_second : near_first;
        // Each curve is cut to the box of the other. With two unbounded lines both boxes are void,
        // the clip does nothing, and the lines are cut to -FAR and FAR below.
        if (!both->bounded()) span_clip(both, box);
        if (!both->bounded()) {
            both->t0 = std::max(both->t0, -FAR);
            both->t1 = std::min(both->t1, FAR);
        }
    }
    GeomAPI_ExtremaCurveCurve meet(first.curve, second.curve, first.t0, first.t1, second.t0,
                                   second.t1);
    // Parallel curves have no separate extrema to walk through, so they are settled here: touching
    // ones coincide, and others add nothing, which meetings_of reports as no intersection.
    if (meet.Extrema().IsParallel())
        return meet.NbExtrema() > 0 && meet.LowerDistance() <= MEETING_RESOLUTION
                   ? KERNEL_COINCIDENT
                   : KERNEL_OK;
    for (int i = 1; i <= meet.NbExtrema(); ++i) {
        // Extrema include local minima and maxima where the curves are apart; only those within
        // the resolution are meetings.
        if (meet.Distance(i) > MEETING_RESOLUTION) continue;
        gp_Pnt on_curve, on_other;
        meet.Points(i, on_curve, on_other);
        Meeting meeting{on_curve, 0, {0, 0}, curve_tag, other.tag};
        meet.Parameters(i, meeting.t, meeting.other[0]);
        out->push_back(meeting);
    }
    return KERNEL_OK;
}

// The meetings of a curve with the other, in the box (when given), each point once, in the order
// of the curve; 157 when there are none.
std::int32_t meetings_of(const Located& curve, const double* bound, const Located& other,
                         const Bnd_Box* box, std::vector<Meeting>* out) {
    // The caller passes an empty out vector: points are compared with what it already holds, and
    // the final answer depends on whether it is empty.
    CurveSpan span;
    std::int32_t code = span_of(curve, bound, &span);
    if (code != KERNEL_OK) return code;
    // After a cut to the caller's box the span is bounded, so the later clip in meet_shape leaves
    // it alone.
    if (box != nullptr) span_clip(&span, *box);
    std::vector<Meeting> found;
    if (other.topology && !other.is_point)
        code = meet_shape(span, curve.tag, other, &found);
    else
        code = meet_geometry(span, curve.tag, other, &found);
    if (code != KERNEL_OK) return code;
    // The sort is stable, so meetings with equal parameters stay in the order found, and that
    // decides which face or edge is kept for a shared point.
    std::stable_sort(found.begin(), found.end(),
                     [](const Meeting& a, const Meeting& b) { return a.t < b.t; });
    for (const Meeting& meeting : found) {
        if (box != nullptr && box->IsOut(meeting.point)) continue;
        // The comparison runs over all kept points, not just the last one, because a closed curve
        // can return to a place with a very different parameter. On a full circle, t = 0 and t =
        // 6.283 are the same point, and only the first stays.
        const bool again = std::any_of(out->begin(), out->end(), [&](const Meeting& kept) {
            return kept.point.Distance(meeting.point) <= MEETING_RESOLUTION;
        });
        if (!again) out->push_back(meeting);
    }
    // Tested after filtering, so meetings that all lie outside the box also answer
    // KERNEL_NO_INTERSECTION.
    return out->empty() ? KERNEL_NO_INTERSECTION : KERNEL_OK;
}

// A box from six values: the lowest x, y, z, then the highest.
void box_from(const double* values, Bnd_Box* box) {
    // Update grows whatever the box already holds, so it is emptied first. When the box option is
    // given twice, the last one therefore replaces the earlier one.
    box->SetVoid();
    box->Update(values[0], values[1], values[2], values[3], values[4], values[5]);
    // Keeps a point lying exactly on a wall of the box from being dropped through rounding.
    box->Enlarge(MEETING_RESOLUTION);
}

// The box of the options of entries 146 and 147 (16101 with six reals); any other code is 12.
std::int32_t box_option(std::int32_t count, const std::int32_t* codes, const std::int32_t* values,
                        Bnd_Box* box, bool* given) {
    *given = false;
    // Null arrays are accepted as long as the count is 0.
    if (count < 0 || (count > 0 && (codes == nullptr || values == nullptr)))
        return KERNEL_BAD_ARGUMENT;
    for (std::int32_t i = 0; i < count; ++i) {
        if (codes[i] != KERNEL_INTERSECT_BOX) return KERNEL_BAD_ARGUMENT;
        std::int32_t code = KERNEL_OK;
        // The option's value is the tag of a list, not a number in itself; list_of sets the error
        // word when it finds none.
        const List* list = list_of(values[i], &code);
        if (list == nullptr) return code;
        if (list->kind != KERNEL_LIST_REALS) return KERNEL_WRONG_KIND;
        // box_from reads six values without checking. Further values in the list are ignored.
        if (list->reals.size() < 6) return KERNEL_BAD_ARGUMENT;
        box_from(list->reals.data(), box);
        *given = true;
    }
    return KERNEL_OK;
}

// Writes the meetings: the count, the points, the curve's parameters (one each), the other's
// (two each), and the entities (per point the one met on the other, or both when pairs).
void meetings_answer(const std::vector<Meeting>& meetings, bool pairs, bool curve_first,
                     std::int32_t* count, std::int32_t* points, std::int32_t* curve_parameters,
                     std::int32_t* other_parameters, std::int32_t* entities) {
    std::vector<double> at, ts, others;
    std::vector<std::int32_t> met;
    // All lists run in step with the meetings. Two meetings give 6 reals of points, 2 curve
    // parameters, 4 other parameters, and 2 entities, or 4 when pairs is set.
    for (const Meeting& meeting : meetings) {
        at.insert(at.end(), {meeting.point.X(), meeting.point.Y(), meeting.point.Z()});
        ts.push_back(meeting.t);
        others.insert(others.end(), {meeting.other[0], meeting.other[1]});
        // Pairs follow the order of the caller's two arguments, so the curve's entity goes second
        // when the curve was the second argument.
        if (!pairs)
            met.push_back(meeting.on_other);
        else if (curve_first)
            met.insert(met.end(), {meeting.on_curve, meeting.on_other});
        else
            met.insert(met.end(), {meeting.on_other, meeting.on_curve});
    }
    *count = static_cast<std::int32_t>(meetings.size());
    *points = list_of_reals(at);
    *curve_parameters = list_of_reals(ts);
    *other_parameters = list_of_reals(others);
    *entities = list_of_words(KERNEL_LIST_TAGS, met);
}

// Entries 144 and 145: a curve against an entity (topology: true) or free geometry.
std::int32_t curve_against(kernel_tag curve_tag, const double* bound, kernel_tag other_tag,
                           const double* box_values, bool topology, std::int32_t* count,
                           std::int32_t* points, std::int32_t* curve_parameters,
                           std::int32_t* other_parameters, std::int32_t* entities) {
    Located curve, other;
    std::int32_t code = located_of(curve_tag, &curve);
    if (code != KERNEL_OK) return code;
    code = located_of(other_tag, &other);
    if (code != KERNEL_OK) return code;
    // The two entries do not stand in for each other: an entity of a body given to 145, or free
    // geometry given to 144, is refused as the wrong kind.
    if (!curve.curve_like() || other.topology != topology) return KERNEL_WRONG_KIND;
    if (!topology && other.curve.IsNull() && other.surface.IsNull() && !other.is_point)
        return KERNEL_WRONG_KIND;
    Bnd_Box box;
    if (box_values != nullptr) box_from(box_values, &box);
    std::vector<Meeting> meetings;
    code = meetings_of(curve, bound, other, box_values != nullptr ? &box : nullptr, &meetings);
    // The outputs are written only after this point, so a failure, including no intersection,
    // leaves the count and lists untouched.
    if (code != KERNEL_OK) return code;
    meetings_answer(meetings, false, true, count, points, curve_parameters, other_parameters,
                    entities);
    return KERNEL_OK;
}

// Entries 146 and 147: two of anything, one of them a curve (22 when neither is).
std::int32_t pair_against(kernel_tag first_tag, kernel_tag second_tag, std::int32_t option_count,
                          const std::int32_t* codes, const std::int32_t* values, bool body_first,
                          std::int32_t* count, std::int32_t* points, std::int32_t* curve_parameters,
                          std::int32_t* other_parameters, std::int32_t* entities) {
    Bnd_Box box;
    bool boxed = false;
    std::int32_t code = box_option(option_count, codes, values, &box, &boxed);
    if (code != KERNEL_OK) return code;
    // Entry 147 insists on a body as its first argument, and body_of supplies the error word when
    // it is something else.
    if (body_first && body_of(first_tag, &code) == nullptr) return code;
    Located first, second;
    code = located_of(first_tag, &first);
    if (code != KERNEL_OK) return code;
    code = located_of(second_tag, &second);
    if (code != KERNEL_OK) return code;
    // When both arguments are curves, the first one leads and its parameter sets the order of the
    // points. In entry 147 the body is never taken as the curve, so the entity has to be one.
    const bool curve_first = first.curve_like() && !body_first;
    if (!curve_first && !second.curve_like()) return KERNEL_NOT_APPLICABLE;
    const Located& curve = curve_first ? first : second;
    const Located& other = curve_first ? second : first;
    std::vector<Meeting> meetings;
    // These entries take no bounding point, so the curve takes part over its full range unless the
    // box cuts it.
    code = meetings_of(curve, nullptr, other, boxed ? &box : nullptr, &meetings);
    if (code != KERNEL_OK) return code;
    meetings_answer(meetings, true, curve_first, count, points, curve_parameters, other_parameters,
                    entities);
    return KERNEL_OK;
}

}  // namespace

// Both bound (three reals) and box (six reals) may be null, meaning no limit. A failure thrown by
// the modelling library below is turned into an error word by kernel_call.
void kernel_entry_144(const std::int32_t* curve, const double* bound, const std::int32_t* entity,
                      const double* box, std::int32_t* count, std::int32_t* points,
                      std::int32_t* curve_parameters, std::int32_t* entity_parameters,
                      std::int32_t* entities, std::int32_t* error) {
    *error = kernel_call("kernel_entry_144", [&] {
        return curve_against(*curve, bound, *entity, box, true, count, points, curve_parameters,
                             entity_parameters, entities);
    });
}

// Shares its path with entry 144; the false passed for topology is what restricts it to free
// geometry.
void kernel_entry_145(const std::int32_t* curve, const double* bound, const std::int32_t* geometry,
                      const double* box, std::int32_t* count, std::int32_t* points,
                      std::int32_t* curve_parameters, std::int32_t* geometry_parameters,
                      std::int32_t* entities, std::int32_t* error) {
    *error = kernel_call("kernel_entry_145", [&] {
        return curve_against(*curve, bound, *geometry, box, false, count, points, curve_parameters,
                             geometry_parameters, entities);
    });
}

void kernel_entry_146(const std::int32_t* first, const std::int32_t* second,
                      const std::int32_t* option_count, const std::int32_t* codes,
                      const std::int32_t* values, std::int32_t* count, std::int32_t* points,
                      std::int32_t* curve_parameters, std::int32_t* other_parameters,
                      std::int32_t* entities, std::int32_t* error) {
    *error = kernel_call("kernel_entry_146", [&] {
        return pair_against(*first, *second, *option_count, codes, values, false, count, points,
                            curve_parameters, other_parameters, entities);
    });
}

// Differs from entry 146 only in the flag that fixes the body as the first side; the entities come
// as pairs with the body's first.
void kernel_entry_147(const std::int32_t* body, const std::int32_t* entity,
                      const std::int32_t* option_count, const std::int32_t* codes,
                      const std::int32_t* values, std::int32_t* count, std::int32_t* points,
                      std::int32_t* curve_parameters, std::int32_t* other_parameters,
                      std::int32_t* entities, std::int32_t* error) {
    *error = kernel_call("kernel_entry_147", [&] {
        return pair_against(*body, *entity, *option_count, codes, values, true, count, points,
                            curve_parameters, other_parameters, entities);
    });
}
