// Plane faces and the curves their edges keep in the plane's parameters. A plane face's edge
// without a curve of its own in the plane has it projected again by every step that walks the
// face in its parameters (classification, parameter checks, sweeps), which is the dearest part
// of making and sweeping a profile of many edges; a line edge's curve in the plane is written
// straight from the line instead.
#pragma once

#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>

// Each edge of a plane face of the shape keeps its curve in the face's plane: a line's written
// from the line, any other projected.
void plane_curves_keep(const TopoDS_Shape& shape);

// The face a closed loop of line edges bounds in its own plane, made without classifying: the
// plane fitted through the edges' ends as the library's own plane search fits it, its normal
// turned so that the loop runs counter-clockwise about it, each edge keeping its curve in the
// plane. Null when the loop is not such a plain polygon (an edge no line or already bound to a
// surface, the ends off one plane, the polygon not plainly simple): the library's face making,
// which classifies, then decides.
TopoDS_Face plane_face_of_polygon(const TopoDS_Wire& wire);
