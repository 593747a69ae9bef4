// What the kernel's queries and intersections share: a tag taken as something a point can be
// projected onto or a curve can meet.
#pragma once

#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include <vector>

#include "services/kernel/table_inner.h"

// A point, curve, surface or entity of a body as the queries take it: bounded geometry also as a
// shape (an edge or a face), a point or vertex as its point, an edge also as its curve.
struct Located {
    kernel_tag tag = 0;
    bool topology = false;
    bool whole = false;  // a body or shell: answers name its faces, edges and vertices
    bool is_point = false;
    gp_Pnt point;
    TopoDS_Shape shape;
    Handle(Geom_Curve) curve;
    Handle(Geom_Surface) surface;

    // The entity an answer names: for a body or shell the entity of it that the support shape is,
    // otherwise the tag itself.
    kernel_tag entity_at(const TopoDS_Shape& support) const;
    bool curve_like() const {
        return !curve.IsNull() || (!shape.IsNull() && shape.ShapeType() == TopAbs_EDGE);
    }
};

// 10 or 11 for a tag that is no such thing.
std::int32_t located_of(kernel_tag tag, Located* out);
// The items of a tag list, or the one tag.
std::int32_t targets_of(kernel_tag tag, std::vector<Located>* targets);
bool shape_has_faces(const TopoDS_Shape& shape);
// The faces (and free edges) of a solid or compound, whose inside is no part of a distance; any
// other shape as it is.
TopoDS_Shape faces_or_shape(const TopoDS_Shape& shape);
TopoDS_Edge segment_edge(const Handle(Geom_Curve) & curve, double t0, double t1);
