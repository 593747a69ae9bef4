// Queries on entities and geometry: projecting and firing a point (21), the items two entities
// share (130), a point on a face (108), point objects and their classification against a body
// (33, 96), tangents, normals and directions (111, 112, 170), points of a curve between two of
// its points (168) and the image of a point on a body along a direction (207).
#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <BRepBndLib.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <GeomAPI_ExtremaCurveCurve.hxx>
#include <GeomAPI_IntCS.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_Line.hxx>
#include <IntCurvesFace_ShapeIntersector.hxx>
#include <Precision.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>

#include <algorithm>
#include <cmath>

#include "services/kernel/geometry_inner.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/query_inner.h"

namespace {

// Answers geometric questions about tagged entities through numbered entries that take and return
// values by pointer. An entry runs its work in a lambda under kernel_call and stores the resulting
// code in error. Inside, located_of or targets_of commonly turns a tag into a Located, a helper
// such as project_or_fire, curve_foot or surface_foot does the geometry, and results are written
// once the answer is settled, so callers must look at the code first. This one length decides
// whether a point lies on something, whether a ray touches an edge and which answers count as
// equally near.
constexpr double RESOLUTION = KERNEL_LINEAR_RESOLUTION;

// ---- Projection and firing (entry 21) -----------------------------------------------------------

// The limits of a query (codes 14701 to 14708).
struct QueryLimits {
    // The defaults set no limit, so an entry that reads no codes, such as 207, fires forwards to
    // whatever distance the targets need.
    bool near = false;  // 14701: of feet equally near, the one nearest this point
    gp_Pnt toward;
    double farthest_ray = Precision::Infinite();   // 14703: along the ray
    double nearest_ray = 0;                        // 14704: along the ray
    double farthest_foot = Precision::Infinite();  // 14705: of a foot from the point
    bool both_ways = false;  // 14708 other than 0: the ray fires backwards too
};

// Entry i of codes goes with entry i of values, which is the tag of a list of reals. A repeated
// code overwrites the earlier one, and a count of 0 allows both pointers to be null. On failure
// the limits may be partly filled, so the caller has to drop them.
std::int32_t limits_read(std::int32_t count, const std::int32_t* codes, const std::int32_t* values,
                         QueryLimits* limits) {
    if (count < 0 || (count > 0 && (codes == nullptr || values == nullptr)))
        return KERNEL_BAD_ARGUMENT;
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t code = KERNEL_OK;
        const List* list = list_of(values[i], &code);
        if (list == nullptr) return code;
        if (list->kind != KERNEL_LIST_REALS) return KERNEL_WRONG_KIND;
        const std::vector<double>& reals = list->reals;
        // A near point reads three coordinates and the other codes one number; further reals in
        // the list are ignored.
        const std::size_t needed = codes[i] == KERNEL_QUERY_NEAR_POINT ? 3 : 1;
        if (reals.size() < needed) return KERNEL_BAD_ARGUMENT;
        switch (codes[i]) {
            case KERNEL_QUERY_NEAR_POINT:
                limits->near = true;
                limits->toward = point_from(reals.data());
                break;
            case KERNEL_QUERY_RAY_FARTHEST:
                limits->farthest_ray = reals[0];
                break;
            case KERNEL_QUERY_RAY_NEAREST:
                limits->nearest_ray = reals[0];
                break;
            case KERNEL_QUERY_FOOT_FARTHEST:
                limits->farthest_foot = reals[0];
                break;
            case KERNEL_QUERY_BOTH_WAYS:
                limits->both_ways = reals[0] != 0;
                break;
            default:
                return KERNEL_BAD_ARGUMENT;
        }
    }
    return KERNEL_OK;
}

// One answer: the entity met, the point, its parameters there and its distance from the point
// (along the ray when firing).
struct Hit {
    // What the parameters mean depends on what was met: u and v on a face or surface, one curve
    // parameter and 0 on an edge or curve, zeros at a point or vertex. The distance of a ray hit
    // is signed until project_or_fire takes its absolute value.
    kernel_tag entity = 0;
    gp_Pnt point;
    double parameters[2] = {0, 0};
    double distance = 0;
};

// Of several feet, the nearest; with a near point, of those equally near the one nearest it.
void feet_choose(std::vector<Hit>* feet, const QueryLimits& limits) {
    // The least distance is settled in a pass of its own, so that ties are measured against the
    // true minimum and not against a best that shifts during the loop.
    if (feet->empty()) return;
    double least = feet->front().distance;
    for (const Hit& foot : *feet) least = std::min(least, foot.distance);
    Hit best;
    double best_from_near = Precision::Infinite();
    bool found = false;
    for (const Hit& foot : *feet) {
        if (foot.distance > least + RESOLUTION) continue;
        // Without a near point this is 0 for each tied foot, and the strict comparison below then
        // keeps the first one in the library's order.
        const double from_near = limits.near ? foot.point.Distance(limits.toward) : 0;
        if (!found || from_near < best_from_near) {
            best = foot;
            best_from_near = from_near;
            found = true;
        }
    }
    *feet = {best};
}

// The feet of a point on one target.
std::vector<Hit> feet_on(const Located& target, const gp_Pnt& p) {
    // A Located can hold a shape beside its curve or surface. The shape is tried first so that its
    // bounds count; the bare geometry serves when there is no shape.
    std::vector<Hit> feet;
    if (target.is_point) {
        feet.push_back({target.tag, target.point, {0, 0}, p.Distance(target.point)});
    } else if (!target.shape.IsNull()) {
        // For a solid the search runs on its faces. Against the solid itself a point inside would
        // be at distance 0 with no foot on the boundary.
        const TopoDS_Shape searched = faces_or_shape(target.shape);
        BRepExtrema_DistShapeShape distance(BRepBuilderAPI_MakeVertex(p).Vertex(), searched);
        if (!distance.IsDone()) return feet;
        for (int i = 1; i <= distance.NbSolution(); ++i) {
            Hit foot;
            foot.point = distance.PointOnShape2(i);
            // The library reports the solutions that share the minimum distance, so they all carry
            // this one value and feet_choose settles the tie.
            foot.distance = distance.Value();
            const TopoDS_Shape support = distance.SupportOnShape2(i);
            foot.entity = target.entity_at(support);
            // A foot at a vertex falls through both branches and keeps parameters 0, 0.
            if (distance.SupportTypeShape2(i) == BRepExtrema_IsInFace)
                distance.ParOnFaceS2(i, foot.parameters[0], foot.parameters[1]);
            else if (distance.SupportTypeShape2(i) == BRepExtrema_IsOnEdge)
                distance.ParOnEdgeS2(i, foot.parameters[0]);
            feet.push_back(foot);
        }
    } else if (!target.curve.IsNull()) {
        // These are all the perpendicular feet, far ones included: a point 3 outside a circle of
        // radius 5 has feet at 3 and 13, and feet_choose keeps the 3.
        GeomAPI_ProjectPointOnCurve on(p, target.curve);
        for (int i = 1; i <= on.NbPoints(); ++i)
            feet.push_back({target.tag, on.Point(i), {on.Parameter(i), 0}, on.Distance(i)});
    } else if (!target.surface.IsNull()) {
        GeomAPI_ProjectPointOnSurf on(p, target.surface);
        for (int i = 1; i <= on.NbPoints(); ++i) {
            Hit foot{target.tag, on.Point(i), {0, 0}, on.Distance(i)};
            on.Parameters(i, foot.parameters[0], foot.parameters[1]);
            feet.push_back(foot);
        }
    }
    return feet;
}

// The points where a ray from p along d meets one target, with their distances along it (signed:
// behind the point below 0).
std::vector<Hit> ray_hits(const Located& target, const gp_Pnt& p, const gp_Dir& d, double reach) {
    std::vector<Hit> hits;
    const gp_Lin ray(p, d);
    if (target.is_point) {
        // The signed length along d from p to the point. The distance test below measures to the
        // whole line, so a point behind p is reported too, with a negative value.
        const double along = gp_Vec(p, target.point).Dot(gp_Vec(d));
        if (ray.Distance(target.point) <= RESOLUTION)
            hits.push_back({target.tag, target.point, {0, 0}, along});
        return hits;
    }
    // A shape with faces is met through its faces alone; the branch further down, which looks for
    // edges and vertices, is for shapes without a face.
    if (!target.shape.IsNull() && shape_has_faces(target.shape)) {
        IntCurvesFace_ShapeIntersector meet;
        meet.Load(target.shape, RESOLUTION);
        // The search runs backwards as well as forwards, and project_or_fire drops the hits behind
        // the point unless both ways are asked for.
        meet.Perform(ray, -reach, reach);
        if (!meet.IsDone()) return hits;
        for (int i = 1; i <= meet.NbPnt(); ++i)
            hits.push_back({target.entity_at(meet.Face(i)),
                            meet.Pnt(i),
                            {meet.UParameter(i), meet.VParameter(i)},
                            meet.WParameter(i)});
        return hits;
    }
    const Handle(Geom_Curve) line = new Geom_Line(ray);
    if (!target.shape.IsNull()) {  // edges and vertices: where the ray passes through them
        // The distance search works between shapes, so the endless line is cut to a finite edge.
        // The reach must therefore be long enough to pass the target on both sides.
        const TopoDS_Edge segment = segment_edge(line, -reach, reach);
        BRepExtrema_DistShapeShape distance(segment, target.shape);
        // The value is the least distance between ray and shape. Once it is within the resolution,
        // the solutions are the places where the ray passes through the shape.
        if (!distance.IsDone() || distance.Value() > RESOLUTION) return hits;
        for (int i = 1; i <= distance.NbSolution(); ++i) {
            Hit hit;
            hit.point = distance.PointOnShape2(i);
            hit.entity = target.entity_at(distance.SupportOnShape2(i));
            if (distance.SupportTypeShape2(i) == BRepExtrema_IsOnEdge)
                distance.ParOnEdgeS2(i, hit.parameters[0]);
            // The distance is measured along d from p: with p at the origin and d along +X, a hit
            // at (-3, 0, 0) gets -3.
            hit.distance = gp_Vec(p, hit.point).Dot(gp_Vec(d));
            hits.push_back(hit);
        }
    } else if (!target.surface.IsNull()) {
        GeomAPI_IntCS meet(line, target.surface);
        if (!meet.IsDone()) return hits;
        for (int i = 1; i <= meet.NbPoints(); ++i) {
            Hit hit{target.tag, meet.Point(i), {0, 0}, 0};
            // The third parameter belongs to the line. As its direction has unit length, that
            // parameter is already the signed distance from p.
            meet.Parameters(i, hit.parameters[0], hit.parameters[1], hit.distance);
            hits.push_back(hit);
        }
    } else if (!target.curve.IsNull()) {
        GeomAPI_ExtremaCurveCurve meet(line, target.curve);
        for (int i = 1; i <= meet.NbExtrema(); ++i) {
            // Extrema also include places where the two curves pass at a distance, so those
            // farther apart than the resolution are no meeting.
            if (meet.Distance(i) > RESOLUTION) continue;
            gp_Pnt on_ray, on_curve;
            meet.Points(i, on_ray, on_curve);
            double w = 0, t = 0;
            meet.Parameters(i, w, t);
            hits.push_back({target.tag, on_curve, {t, 0}, w});
        }
    }
    return hits;
}

// How far a ray must reach to pass every target: beyond the farthest corner of their boxes.
double reach_of(const std::vector<Located>& targets, const gp_Pnt& p, const QueryLimits& limits) {
    // With a farthest distance given there is no need to measure the targets, since hits beyond it
    // would be dropped anyway. The added resolution keeps a hit right at the limit.
    if (!Precision::IsInfinite(limits.farthest_ray)) return limits.farthest_ray + RESOLUTION;
    Bnd_Box box;
    for (const Located& target : targets) {
        if (target.is_point)
            box.Add(target.point);
        else if (!target.shape.IsNull())
            BRepBndLib::Add(target.shape, box, false);
        else
            return 1e7;  // unbounded geometry: far beyond any model
    }
    // A void box has no corners, and Get throws on one. Nothing can be met then, so a small
    // positive reach will do.
    if (box.IsVoid()) return 1.0;
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    box.Get(x0, y0, z0, x1, y1, z1);
    double reach = 0;
    // The farthest of the eight corners bounds the distance to everything in the box. For a cube
    // from 0 to 10 and p at (-5, 0, 0) that is (10, 10, 10), at about 20.62, giving a reach of
    // about 21.62.
    for (const double x : {x0, x1})
        for (const double y : {y0, y1})
            for (const double z : {z0, z1}) reach = std::max(reach, p.Distance(gp_Pnt(x, y, z)));
    return reach + 1.0;
}

// The answers of entry 21, nearest first (list order among equals).
std::int32_t project_or_fire(const gp_Pnt& p, const double* direction, kernel_tag target,
                             const QueryLimits& limits, std::vector<Hit>* answers) {
    std::int32_t code = KERNEL_OK;
    std::vector<Located> targets;
    code = targets_of(target, &targets);
    if (code != KERNEL_OK) return code;
    // A null direction leaves this vector zero, so null and a zero vector both mean projecting
    // instead of firing.
    gp_Vec along(0, 0, 0);
    if (direction != nullptr) along = gp_Vec(direction[0], direction[1], direction[2]);
    const bool firing = along.Magnitude() > gp::Resolution();
    // Tells two empty outcomes apart: no target gave a foot (KERNEL_NO_FOOT), or feet were found
    // but lay beyond the farthest allowed (KERNEL_MISSED).
    bool any_foot = false;
    if (firing) {
        const gp_Dir d(along);
        const double reach = reach_of(targets, p, limits);
        for (const Located& t : targets)
            for (Hit& hit : ray_hits(t, p, d, reach)) {
                const double ahead = hit.distance;
                // A hit within the resolution behind the point counts as being at the point and
                // stays.
                if (ahead < -RESOLUTION && !limits.both_ways) continue;
                // The limits along the ray apply to the size of the distance on both sides. Firing
                // both ways with limits 3 and 10, a hit at -4 is kept and reported as 4.
                hit.distance = std::abs(ahead);
                if (hit.distance < limits.nearest_ray - RESOLUTION ||
                    hit.distance > limits.farthest_ray + RESOLUTION)
                    continue;
                answers->push_back(hit);
            }
    } else {
        for (const Located& t : targets) {
            std::vector<Hit> feet = feet_on(t, p);
            if (feet.empty()) continue;
            any_foot = true;
            // A target gives at most one answer when projecting, whereas firing may give several
            // for one target.
            feet_choose(&feet, limits);
            if (feet.front().distance <= limits.farthest_foot + RESOLUTION)
                answers->push_back(feet.front());
        }
        if (!any_foot) return KERNEL_NO_FOOT;
    }
    // Entries 21 and 207 read the front of the answers after KERNEL_OK, so an empty list has to
    // become a code here.
    if (answers->empty()) return KERNEL_MISSED;
    std::stable_sort(answers->begin(), answers->end(), [](const Hit& a, const Hit& b) {
        return a.distance < b.distance - RESOLUTION;
    });
    return KERNEL_OK;
}

// ---- Points, tangents and normals -------------------------------------------------------------

// The foot of a point on a curve (or an edge, over its range); false when there is none.
bool curve_foot(const Located& curve, const gp_Pnt& p, double* t, gp_Pnt* foot) {
    // An edge is handled before the bare curve because a Located for an edge has both, and only
    // the shape knows the edge's range.
    if (!curve.shape.IsNull() && curve.shape.ShapeType() == TopAbs_EDGE) {
        const TopoDS_Edge& edge = TopoDS::Edge(curve.shape);
        double t0 = 0, t1 = 0;
        const Handle(Geom_Curve) basis = BRep_Tool::Curve(edge, t0, t1);
        if (basis.IsNull()) return false;
        GeomAPI_ProjectPointOnCurve on(p, basis, t0, t1);
        if (on.NbPoints() == 0) return false;
        *t = on.LowerDistanceParameter();
        *foot = on.NearestPoint();
        // An end of the range may be nearer than any foot inside it.
        for (const double end : {t0, t1}) {
            // An end replaces the foot when it is nearer by more than the resolution. On the half
            // circle of radius 5 above the X axis, the point (0, -1) has its foot at (0, 5), 6
            // away, while the ends at (5, 0) and (-5, 0) are about 5.1 away, so an end is taken.
            const gp_Pnt at = basis->Value(end);
            if (at.Distance(p) < foot->Distance(p) - RESOLUTION) {
                *t = end;
                *foot = at;
            }
        }
        return true;
    }
    if (curve.curve.IsNull()) return false;
    // A curve without an edge is searched over its full length, so there are no ends to try.
    GeomAPI_ProjectPointOnCurve on(p, curve.curve);
    if (on.NbPoints() == 0) return false;
    *t = on.LowerDistanceParameter();
    *foot = on.NearestPoint();
    return true;
}

// The curve's unit tangent at t in the entity's sense (an edge used reversed runs backwards).
bool curve_tangent(const Located& curve, double t, gp_Dir* tangent) {
    gp_Pnt point;
    gp_Vec d1;
    if (!curve.shape.IsNull() && curve.shape.ShapeType() == TopAbs_EDGE) {
        // The adaptor follows the edge's own parameters and pays no heed to its orientation. Entry
        // 111 turns the tangent round afterwards for a reversed edge.
        BRepAdaptor_Curve adaptor(TopoDS::Edge(curve.shape));
        adaptor.D1(t, point, d1);
    } else {
        // The curve is used unchecked here, so the caller must have made sure that there is either
        // an edge or a curve.
        curve.curve->D1(t, point, d1);
    }
    // A vanishing derivative gives no direction, and gp_Dir would throw on it.
    if (d1.Magnitude() <= gp::Resolution()) return false;
    *tangent = gp_Dir(d1);
    return true;
}

// The surface of a face or surface tag, and whether a face runs against it.
const Handle(Geom_Surface) * surface_in_sense(kernel_tag tag, bool* reversed, std::int32_t* code) {
    *reversed = false;
    // Faces and bare surfaces alone are accepted. Only a face can run against its surface, so for
    // a surface tag reversed stays false.
    if (tag_kind(tag) == kobj::face) {
        TopoRef ref{};
        if (!topo_of(tag, &ref, code)) return nullptr;
        *reversed = topology_sense(ref) == 0;
    } else if (tag_kind(tag) != kobj::surface) {
        *code = tag_kind(tag) == kobj::none ? KERNEL_BAD_TAG : KERNEL_WRONG_KIND;
        return nullptr;
    }
    // The pointer returned leads to the handle inside the held Surface and is no copy, so it must
    // not be used after that entity is gone.
    const Surface* surface = surface_or_face_surface(tag, code);
    return surface == nullptr ? nullptr : &surface->surface;
}

// The foot of a point that lies on a surface or a face's surface: the surface in the face's
// sense, the foot's parameters, point and distance; 915 when the point is off the surface.
struct SurfaceFoot {
    // Points at the handle held by the entity, as surface_in_sense returns it, and stays null when
    // the tag is refused.
    const Handle(Geom_Surface) * surface = nullptr;
    bool reversed = false;
    double u = 0, v = 0, distance = 0;
    gp_Pnt point;
};
std::int32_t surface_foot(kernel_tag tag, const double* point, SurfaceFoot* foot) {
    std::int32_t code = KERNEL_OK;
    foot->surface = surface_in_sense(tag, &foot->reversed, &code);
    if (foot->surface == nullptr) return code;
    // The projection covers the whole surface, beyond the face's edges too. Entry 108 therefore
    // tests the foot against the face itself, while entry 112 accepts a point beside the face on
    // the same surface.
    GeomAPI_ProjectPointOnSurf on(point_from(point), *foot->surface);
    if (on.NbPoints() == 0 || on.LowerDistance() > RESOLUTION) return KERNEL_NOT_ON_SURFACE;
    on.LowerDistanceParameters(foot->u, foot->v);
    foot->distance = on.LowerDistance();
    foot->point = on.NearestPoint();
    return KERNEL_OK;
}

// First derivatives are enough for a normal. Where it is undefined, as at the tip of a cone, the
// result is false and normal is left alone; the entries then report a zero vector.
bool normal_at(const Handle(Geom_Surface) & surface, double u, double v, bool reversed,
               gp_Dir* normal) {
    GeomLProp_SLProps props(surface, u, v, 1, Precision::Confusion());
    if (!props.IsNormalDefined()) return false;
    *normal = props.Normal();
    if (reversed) normal->Reverse();
    return true;
}

}  // namespace

// ---- Shared with the intersections -------------------------------------------------------------

kernel_tag Located::entity_at(const TopoDS_Shape& support) const {
    // Bodies and shells are the targets whose answer is narrowed to the part that was met. For a
    // single face or edge, or bare geometry, the answer is the tag asked about, even when the foot
    // lies on the face's border.
    if (!topology || !whole) return tag;
    TopoRef ref{};
    std::int32_t code = KERNEL_OK;
    if (!topo_of(tag, &ref, &code)) return tag;
    const kernel_tag found = body_entity_of(ref, support);
    // When no entity is found for the support, the answer falls back to the tag asked about, so
    // the caller still gets a usable one.
    return found == 0 ? tag : found;
}

bool shape_has_faces(const TopoDS_Shape& shape) {
    return TopExp_Explorer(shape, TopAbs_FACE).More();
}

TopoDS_Shape faces_or_shape(const TopoDS_Shape& shape) {
    // Plain faces, shells, wires, edges and vertices pass through unchanged; the shapes below may
    // hold a solid and are broken up.
    if (shape.ShapeType() != TopAbs_SOLID && shape.ShapeType() != TopAbs_COMPSOLID &&
        shape.ShapeType() != TopAbs_COMPOUND)
        return shape;
    // The boundary of a solid: a point inside is not on it.
    TopoDS_Compound faces;
    BRep_Builder builder;
    builder.MakeCompound(faces);
    bool any = false;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
        builder.Add(faces, it.Current());
        any = true;
    }
    // The third argument skips edges that belong to a face, leaving the loose ones. Without it the
    // edges of the faces would be added a second time.
    for (TopExp_Explorer it(shape, TopAbs_EDGE, TopAbs_FACE); it.More(); it.Next()) {
        builder.Add(faces, it.Current());
        any = true;
    }
    // A compound with neither faces nor edges, such as one of vertices, is returned as it came,
    // since an empty compound would have no feet.
    return any ? TopoDS_Shape(faces) : shape;
}

// The parameters must mark two distinct points on the curve: when no edge can be made, Edge()
// throws instead of returning a null edge.
TopoDS_Edge segment_edge(const Handle(Geom_Curve) & curve, double t0, double t1) {
    return BRepBuilderAPI_MakeEdge(curve, t0, t1).Edge();
}

// Fills the fields that fit the kind of the tag, and later code picks its method by which are set:
// is_point first, then the shape, then bare geometry. Kinds without a place in space are refused.
// The Located should come in fresh, as fields that do not apply are not cleared.
std::int32_t located_of(kernel_tag tag, Located* out) {
    std::int32_t code = KERNEL_OK;
    out->tag = tag;
    switch (tag_kind(tag)) {
        case kobj::none:
            return KERNEL_BAD_TAG;
        case kobj::point:
            out->is_point = true;
            out->point = point_of(tag, &code)->position;
            return KERNEL_OK;
        case kobj::curve: {
            const Curve& curve = *curve_of(tag, &code);
            // Such a curve is defined in a surface's parameters, so it is turned into an edge on
            // that surface and curve stays null. Entries 111 and 168 accept it through the shape.
            if (curve.kind == KERNEL_SPCURVE) {
                out->shape = BRepBuilderAPI_MakeEdge(curve.curve2d, curve.surface).Edge();
                return KERNEL_OK;
            }
            out->curve = curve.curve;
            out->shape = bounded_shape_of(tag, &code);
            return KERNEL_OK;
        }
        case kobj::surface:
            out->surface = surface_of(tag, &code)->surface;
            out->shape = bounded_shape_of(tag, &code);
            return KERNEL_OK;
        case kobj::list:
        case kobj::transform:
        case kobj::definition:
        case kobj::attribute:
        case kobj::identity:
            return KERNEL_WRONG_KIND;
        default: {
            TopoRef ref{};
            if (!topo_of(tag, &ref, &code)) return code;
            out->topology = true;
            // Lets entity_at narrow a hit on a body or shell to the part met.
            out->whole = ref.kind == kobj::body || ref.kind == kobj::shell;
            out->shape = entity_shape(ref);
            if (ref.kind == kobj::edge || ref.kind == kobj::coedge) {
                double t0 = 0, t1 = 0;
                // The range is read and dropped here. The curve alone runs past the edge's ends,
                // which is why curve_foot goes to the shape first.
                out->curve = BRep_Tool::Curve(TopoDS::Edge(out->shape), t0, t1);
            }
            // A vertex carries a point as well as a shape, so it can stand wherever a point is
            // asked for, as in entry 96.
            if (ref.kind == kobj::vertex) {
                out->is_point = true;
                out->point = BRep_Tool::Pnt(TopoDS::Vertex(out->shape));
            }
            return KERNEL_OK;
        }
    }
}

// Accepts one tag or a list of tags. A list inside a list is refused, because located_of has no
// place for one. An empty list succeeds with no targets, and entry 21 then answers KERNEL_MISSED
// when firing and KERNEL_NO_FOOT when projecting.
std::int32_t targets_of(kernel_tag tag, std::vector<Located>* targets) {
    std::vector<kernel_tag> tags;
    if (tag_kind(tag) == kobj::list) {
        std::int32_t code = KERNEL_OK;
        const List* list = list_of(tag, &code);
        if (list->kind != KERNEL_LIST_TAGS) return KERNEL_WRONG_KIND;
        tags = list->words;
    } else {
        tags.push_back(tag);
    }
    for (const kernel_tag item : tags) {
        Located located;
        const std::int32_t code = located_of(item, &located);
        // One bad item refuses the whole list. Targets read before it stay in the vector, so the
        // caller must not use it after a failure.
        if (code != KERNEL_OK) return code;
        targets->push_back(std::move(located));
    }
    return KERNEL_OK;
}

// ---- Entries ------------------------------------------------------------------------------------

void kernel_entry_021(const double* point, const std::int32_t* target, const std::int32_t* count,
                      const std::int32_t* codes, const std::int32_t* values,
                      const double* direction, std::int32_t* hits, std::int32_t* points,
                      std::int32_t* parameters, double* parameter, double* position,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_021", [&] {
        QueryLimits limits;
        std::int32_t code = limits_read(*count, codes, values, &limits);
        if (code != KERNEL_OK) return code;
        std::vector<Hit> answers;
        code = project_or_fire(point_from(point), direction, *target, limits, &answers);
        if (code != KERNEL_OK) return code;
        std::vector<std::int32_t> entities;
        // The three lists run in step with the answers: answer i has its tag at i, its point at 3i
        // and its parameters at 2i. Two answers give 2 tags, 6 coordinates and 4 parameters. The
        // separate parameter and position repeat the first, nearest answer.
        std::vector<double> at, pairs;
        for (const Hit& hit : answers) {
            entities.push_back(hit.entity);
            at.insert(at.end(), {hit.point.X(), hit.point.Y(), hit.point.Z()});
            pairs.insert(pairs.end(), {hit.parameters[0], hit.parameters[1]});
        }
        *hits = list_of_words(KERNEL_LIST_TAGS, entities);
        *points = list_of_reals(at);
        *parameters = list_of_reals(pairs);
        *parameter = answers.front().parameters[0];
        put3(position, answers.front().point.XYZ());
        return KERNEL_OK;
    });
}

void kernel_entry_033(const double* x, const double* y, const double* z, std::int32_t* point,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_033", [&] {
        *point = point_register(gp_Pnt(*x, *y, *z), 0);
        return KERNEL_OK;
    });
}

void kernel_entry_096(const std::int32_t* body, const std::int32_t* point,
                      std::int32_t* classification, std::int32_t* error) {
    *error = kernel_call("kernel_entry_096", [&] {
        std::int32_t code = KERNEL_OK;
        const Body* held = body_of(*body, &code);
        if (held == nullptr) return code;
        Located where;
        code = located_of(*point, &where);
        if (code != KERNEL_OK) return code;
        // The test asks for a position and not for a kind of tag, so a vertex serves as well as a
        // point object.
        if (!where.is_point) return KERNEL_WRONG_KIND;
        if (held->type == KERNEL_SOLID) {
            // The resolution is the thickness of the boundary: a point within it counts as on the
            // boundary and not as inside or outside.
            BRepClass3d_SolidClassifier classifier(held->shape, where.point, RESOLUTION);
            switch (classifier.State()) {
                case TopAbs_IN:
                    *classification = KERNEL_POINT_INSIDE;
                    return KERNEL_OK;
                case TopAbs_OUT:
                    *classification = KERNEL_POINT_OUTSIDE;
                    return KERNEL_OK;
                case TopAbs_ON:
                    *classification = KERNEL_POINT_ON_BOUNDARY;
                    return KERNEL_OK;
                // The classifier can also come back undecided, which is reported as a failure and
                // not guessed.
                default:
                    return KERNEL_LIBRARY_FAILURE;
            }
        }
        // A sheet or wire body has no inside: a point is on it or outside it.
        BRepExtrema_DistShapeShape distance(BRepBuilderAPI_MakeVertex(where.point).Vertex(),
                                            held->shape);
        if (!distance.IsDone()) return KERNEL_LIBRARY_FAILURE;
        *classification =
            distance.Value() <= RESOLUTION ? KERNEL_POINT_ON_BOUNDARY : KERNEL_POINT_OUTSIDE;
        return KERNEL_OK;
    });
}

void kernel_entry_108(const std::int32_t* face, const double* point, double* uv, double* distance,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_108", [&] {
        SurfaceFoot foot;
        std::int32_t code = surface_foot(*face, point, &foot);
        if (code != KERNEL_OK) return code;
        // A bare surface has no border to test, so the foot found above is enough for it.
        if (tag_kind(*face) == kobj::face) {
            TopoRef ref{};
            (void)topo_of(*face, &ref, &code);
            // surface_foot has already resolved this tag, so the result of looking it up again is
            // ignored. A foot on the border is accepted, as only the state OUT is refused.
            BRepClass_FaceClassifier inside(TopoDS::Face(ref.item().shape),
                                            gp_Pnt2d(foot.u, foot.v), RESOLUTION);
            if (inside.State() == TopAbs_OUT) return KERNEL_NOT_ON_SURFACE;
        }
        uv[0] = foot.u;
        uv[1] = foot.v;
        *distance = foot.distance;
        return KERNEL_OK;
    });
}

void kernel_entry_111(const std::int32_t* curve, const double* point, double* tangent, double* foot,
                      double* parameter, double* distance, std::int32_t* error) {
    *error = kernel_call("kernel_entry_111", [&] {
        Located on;
        const std::int32_t code = located_of(*curve, &on);
        if (code != KERNEL_OK) return code;
        // Passes what has a 3D curve or is an edge. The second half admits curves held only in a
        // surface's parameters, which have no 3D curve here.
        if (on.curve.IsNull() && (on.shape.IsNull() || on.shape.ShapeType() != TopAbs_EDGE))
            return KERNEL_WRONG_KIND;
        const gp_Pnt p = point_from(point);
        double t = 0;
        gp_Pnt at;
        // The point may lie away from the curve: the distance is reported, not limited, unlike in
        // the surface entries 108 and 112.
        if (!curve_foot(on, p, &t, &at)) return KERNEL_NO_FOOT;
        gp_Dir along;
        if (!curve_tangent(on, t, &along)) return KERNEL_NOT_APPLICABLE;
        // curve_tangent follows the parameter, so an edge used reversed has its tangent turned
        // here to run in the edge's own sense. The parameter is left as it is on the curve.
        if (!on.shape.IsNull() && on.shape.Orientation() == TopAbs_REVERSED) along.Reverse();
        put3(tangent, along.XYZ());
        put3(foot, at.XYZ());
        *parameter = t;
        *distance = at.Distance(p);
        return KERNEL_OK;
    });
}

void kernel_entry_112(const std::int32_t* surface, const double* point, double* normal,
                      double* foot, double* uv, double* distance, std::int32_t* defined,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_112", [&] {
        SurfaceFoot at;
        const std::int32_t code = surface_foot(*surface, point, &at);
        if (code != KERNEL_OK) return code;
        gp_Dir direction;
        // A missing normal is no error: the code is still KERNEL_OK, the vector is zero and
        // defined is 0, while the foot and its parameters remain valid.
        const bool has = normal_at(*at.surface, at.u, at.v, at.reversed, &direction);
        put3(normal, has ? direction.XYZ() : gp_XYZ(0, 0, 0));
        put3(foot, at.point.XYZ());
        uv[0] = at.u;
        uv[1] = at.v;
        *distance = at.distance;
        *defined = has ? 1 : 0;
        return KERNEL_OK;
    });
}

void kernel_entry_170(const std::int32_t* surface, const double* uv, double* direction,
                      std::int32_t* defined, std::int32_t* error) {
    *error = kernel_call("kernel_entry_170", [&] {
        bool reversed = false;
        std::int32_t code = KERNEL_OK;
        const Handle(Geom_Surface)* held = surface_in_sense(*surface, &reversed, &code);
        if (held == nullptr) return code;
        gp_Dir normal;
        // The parameters are taken as given, with no projection and no test against a face's
        // border. For a reversed face the normal is turned to the face's side.
        const bool has = normal_at(*held, uv[0], uv[1], reversed, &normal);
        put3(direction, has ? normal.XYZ() : gp_XYZ(0, 0, 0));
        *defined = has ? 1 : 0;
        return KERNEL_OK;
    });
}

void kernel_entry_168(const std::int32_t* curve, const double* from, const double* to,
                      const double* chord, const double* angle, const double* longest,
                      std::int32_t* list, std::int32_t* count, std::int32_t* error) {
    *error = kernel_call("kernel_entry_168", [&] {
        Located on;
        std::int32_t code = located_of(*curve, &on);
        if (code != KERNEL_OK) return code;
        if (on.curve.IsNull() && (on.shape.IsNull() || on.shape.ShapeType() != TopAbs_EDGE))
            return KERNEL_WRONG_KIND;
        double t0 = 0, t1 = 0;
        gp_Pnt p0, p1;
        // Both points have to lie on the curve within the resolution. For an edge, curve_foot
        // keeps the parameters within its range.
        if (!curve_foot(on, point_from(from), &t0, &p0) ||
            !curve_foot(on, point_from(to), &t1, &p1) ||
            p0.Distance(point_from(from)) > RESOLUTION || p1.Distance(point_from(to)) > RESOLUTION)
            return KERNEL_NO_FOOT;
        Handle(Adaptor3d_Curve) adaptor;
        if (!on.shape.IsNull() && on.shape.ShapeType() == TopAbs_EDGE)
            adaptor = new BRepAdaptor_Curve(TopoDS::Edge(on.shape));
        else
            adaptor = new GeomAdaptor_Curve(on.curve);
        // Points that coincide are refused even on a closed curve, where they might also mean a
        // full turn.
        if (p0.Distance(p1) <= RESOLUTION) return KERNEL_COINCIDENT;
        // A closed curve runs forward from the first point round to the second.
        if (adaptor->IsPeriodic() && t1 <= t0) t1 += adaptor->Period();
        // After the shift by a period a closed curve runs forwards, so this can be true for open
        // curves alone. On a circle, going from parameter 5 to 1 becomes 5 to about 7.28 and
        // covers 2.28, not the 4 back the other way.
        const bool backwards = t1 < t0;
        const double low = std::min(t0, t1), high = std::max(t0, t1);
        // A chord or angle of 0 or less asks for the defaults: a thousand resolutions of
        // deflection and 0.5 radians, about 29 degrees, of turning.
        const double deflection = *chord > 0 ? *chord : RESOLUTION * 1000;
        GCPnts_TangentialDeflection sampled(*adaptor, low, high, *angle > 0 ? *angle : 0.5,
                                            deflection);
        std::vector<std::pair<double, gp_Pnt>> along;
        for (int i = 1; i <= sampled.NbPoints(); ++i)
            along.push_back({sampled.Parameter(i), sampled.Value(i)});
        // Sides longer than asked are cut into equal parameter steps.
        std::vector<double> reals;
        auto keep = [&](const gp_Pnt& p) { reals.insert(reals.end(), {p.X(), p.Y(), p.Z()}); };
        for (std::size_t i = 0; i < along.size(); ++i) {
            keep(along[i].second);
            // The last point has no side after it, and a longest side of 0 or less turns the
            // cutting off.
            if (i + 1 == along.size() || !(*longest > 0)) continue;
            const double side = along[i].second.Distance(along[i + 1].second);
            // A side of 10 with a longest of 3 gives ceil(3.33) = 4 pieces, so three points are
            // put in at a quarter, half and three quarters of the parameter step. They are taken
            // on the curve, not on the chord. A side short enough gives one piece and adds
            // nothing.
            const int pieces = static_cast<int>(std::ceil(side / *longest));
            for (int k = 1; k < pieces; ++k)
                keep(adaptor->Value(along[i].first +
                                    (along[i + 1].first - along[i].first) * k / pieces));
        }
        // The samples were taken from the lower parameter up, so a backward run is turned round
        // here. Whole triples are swapped, as reversing the bare reals would also turn x, y, z
        // into z, y, x. With four points, 0 changes with 3 and 1 with 2.
        if (backwards)
            for (std::size_t i = 0, j = reals.size() / 3 - 1; i < j; ++i, --j)
                std::swap_ranges(reals.begin() + static_cast<std::ptrdiff_t>(3 * i),
                                 reals.begin() + static_cast<std::ptrdiff_t>(3 * i + 3),
                                 reals.begin() + static_cast<std::ptrdiff_t>(3 * j));
        *list = list_of_reals(reals);
        *count = static_cast<std::int32_t>(reals.size() / 3);
        return KERNEL_OK;
    });
}

void kernel_entry_130(const std::int32_t* first, const std::int32_t* second,
                      const std::int32_t* key, std::int32_t* list, std::int32_t* count,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_130", [&] {
        if (*key != KERNEL_SHARED_ITEMS) return KERNEL_BAD_ARGUMENT;
        TopoRef a{}, b{};
        std::int32_t code = KERNEL_OK;
        // A tag that names nothing is reported ahead of one that is merely of an unsuitable kind.
        if (!is_topology(tag_kind(*first)) || !is_topology(tag_kind(*second)))
            return tag_kind(*first) == kobj::none || tag_kind(*second) == kobj::none
                       ? KERNEL_BAD_TAG
                       : KERNEL_NOT_APPLICABLE;
        if (!topo_of(*first, &a, &code) || !topo_of(*second, &b, &code)) return code;
        // Entities of different bodies have no edges or vertices in common, so the question does
        // not apply to them. That is a different answer from two parts of one body that do not
        // touch.
        if (a.body != b.body) return KERNEL_NOT_APPLICABLE;
        // Faces, loops, shells and bodies meet in edges; edges and vertices in vertices.
        auto low = [](kobj kind) {
            return kind == kobj::edge || kind == kobj::coedge || kind == kobj::vertex;
        };
        // One low entity is enough to ask for vertices: two faces are compared by their edges, but
        // a face and an edge by their vertices.
        const kobj shared = low(a.kind) || low(b.kind) ? kobj::vertex : kobj::edge;
        const std::vector<kernel_tag> of_b = related_entities(b, shared);
        // Shared items keep the order in which the first entity lists them. Each is looked up by a
        // linear search through the second entity's list.
        std::vector<kernel_tag> both;
        for (const kernel_tag tag : related_entities(a, shared))
            if (std::find(of_b.begin(), of_b.end(), tag) != of_b.end()) both.push_back(tag);
        if (both.empty()) return KERNEL_NOTHING_SHARED;
        *list = list_of_words(KERNEL_LIST_TAGS, both);
        *count = static_cast<std::int32_t>(both.size());
        return KERNEL_OK;
    });
}

void kernel_entry_207(const std::int32_t* body, const std::int32_t* both_ways, const std::int32_t*,
                      const double* point, const double* direction, double* image,
                      std::int32_t* face, double* uv, double* distance, std::int32_t* error) {
    *error = kernel_call("kernel_entry_207", [&] {
        std::int32_t code = KERNEL_OK;
        if (body_of(*body, &code) == nullptr) return code;
        const gp_Vec along(direction[0], direction[1], direction[2]);
        // project_or_fire takes a zero direction as a request to project, so it has to be refused
        // here to keep this entry a firing one.
        if (along.Magnitude() <= gp::Resolution()) return KERNEL_BAD_ARGUMENT;
        QueryLimits limits;
        // With both ways allowed, the nearest hit on either side wins: one 2 behind the point
        // beats one 5 ahead, and its distance is reported as 2 without a sign.
        limits.both_ways = *both_ways != 0;
        std::vector<Hit> answers;
        code = project_or_fire(point_from(point), direction, *body, limits, &answers);
        if (code != KERNEL_OK) return code;
        // The answers are sorted nearest first and are not empty after KERNEL_OK, so the front one
        // is the image.
        put3(image, answers.front().point.XYZ());
        *face = answers.front().entity;
        uv[0] = answers.front().parameters[0];
        uv[1] = answers.front().parameters[1];
        *distance = answers.front().distance;
        return KERNEL_OK;
    });
}
