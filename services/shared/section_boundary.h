// The section of a cut view as the shared model services keep it: the cut session of a build,
// the boundary builder that turns the edges of the faces a cut exposed into section items of the
// view, the section entity that stands for one body's section, and the cut item that records the
// cut of a body in a view by an annotation with its section items and its member run. The cut
// items and section entities are entities of the view's model; what ties them to their body,
// annotation, view and items is kept here for the session.
#pragma once

#include <cstdint>
#include <vector>

#include "entitydb/entity_tag.h"

// ---- The cut session ---------------------------------------------------------------------------
// A cut view build runs inside one session of the kind (2 for a build). Answers 0 when the
// session started, 1 when one is running already (the build is then refused).
std::int32_t cut_session_begin(std::int32_t kind);
// Ends the running session (none running is fine).
void cut_session_end();

// ---- The boundary builder ----------------------------------------------------------------------
// Starts the section boundary of a view; the faces and items that follow belong to it.
void section_boundary_open(entity_tag view);
// The face whose edges the next items trace.
void section_boundary_face(std::int32_t face);
// The placement (a 4x4 matrix, column by column) the points of the current face's edges are
// carried through before the view shows them; none (nullptr) draws them where they are. Opening
// the boundary and each new face clear it.
void section_boundary_face_placement(const double* matrix);
// A new section item of the view for a kernel edge of the current face: a projected item whose
// owner draws the edge as the view shows it (a line between its ends, else a polyline through
// points along the edge).
entity_tag section_boundary_item(std::int32_t edge);
// The items made since the boundary was opened.
const std::vector<entity_tag>& section_boundary_items();
void section_boundary_close();

// ---- Section entities and cut items ------------------------------------------------------------
// The section entity of a body's section in the view, over the items of the open boundary.
entity_tag section_entity_make(entity_tag view, entity_tag body);
// The section entity of the body in the view; 0 when none.
entity_tag section_entity_find(entity_tag view, entity_tag body);

struct cut_item_record {
    entity_tag body = 0;
    entity_tag annotation = 0;
    entity_tag view = 0;
    std::int32_t run = 1;           // the member run that cut the body: 1 or 2
    std::vector<entity_tag> items;  // its section items in the order they were made
    std::vector<entity_tag> links;  // at the same place, the model entity each came from (or 0)
};
// A new cut item of the body cut by the annotation in the view.
entity_tag cut_item_make(entity_tag body, entity_tag annotation, entity_tag view);
// The cut item of the body by the annotation in the view; 0 when the body was not cut there.
entity_tag cut_item_find(entity_tag body, entity_tag annotation, entity_tag view);
// Every cut item of the body by the annotation in the view (a stepped cut has one per member
// run), in tag order.
std::vector<entity_tag> cut_items_find(entity_tag body, entity_tag annotation, entity_tag view);
// The record of a cut item; null for a tag that is no cut item.
cut_item_record* cut_item_get(entity_tag cut_item);
// Deletes the cut item and the section entity of its body in its view with their section
// items.
void cut_item_delete(entity_tag cut_item);
// The section items of a unit of one-word records (record k: item k of *count) marked as taken:
// they belong to a cut being made again and go with their old cut item. A deleted item loses its
// mark.
void section_items_mark(const std::int32_t* item_unit, const std::int32_t* count);
bool section_item_taken(entity_tag item);

// ---- Attachment lists
// ---------------------------------------------------------------------------- The ends of an
// annotation (numbered from 1) as the shared model services keep them: the item an end is attached
// to (0 when none) and the point where it sits, in the view's plane.
struct attachment_end_record {
    entity_tag target = 0;
    double point[3] = {0.0, 0.0, 0.0};
};
void attachment_end_set(entity_tag annotation, std::int32_t end, entity_tag target,
                        const double point[3]);
std::int32_t attachment_end_count(entity_tag annotation);
attachment_end_record attachment_end_get(entity_tag annotation, std::int32_t end);
// The annotations with an end attached to the item, each once, in the order they were attached.
std::vector<entity_tag> attachments_of_item(entity_tag item);
