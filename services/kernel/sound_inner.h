// Bodies known to pass the kernel's check of their structure and geometry without checking them
// again. The check of a body with many edges is the dearest step of a solid feature's final
// processing; a body that passed it, or that a sweep made from a face plainly sound, keeps a mark
// that answers for it while the body keeps that very shape. Every change gives a body a new
// shape (body_restructure, body_edge_append, body_reshape), so a changed body is checked again;
// the mark is only ever set where soundness is certain, never on a guess.
#pragma once

#include <TopoDS_Shape.hxx>
#include <gp_Vec.hxx>

#include "services/kernel/table_inner.h"

// Marks the body sound as it stands.
void body_mark_sound(Body& body);
// True while the body has the shape it was marked sound with.
bool body_marked_sound(const Body& body);

// True when the shape is a sheet of one plane face bounded by one loop of line edges that
// plainly passes the kernel's check: the loop closed and walked edge by edge, each vertex on its
// edges and the plane well within its tolerance, the polygon simple with a clearance far above
// every tolerance, and running so that the face is the bounded region. False says nothing: such
// a face may still pass the full check.
bool sheet_plainly_sound(const TopoDS_Shape& shape);

// True when a linear sweep of the body by the vector gives a sound solid for certain: the body
// is a sheet that plainly passes the check (above), and the vector leaves its plane by far more
// than any tolerance of it, so that the swept sides stand apart as the polygon's sides do.
bool sweep_keeps_sound(const Body& body, const gp_Vec& along);
