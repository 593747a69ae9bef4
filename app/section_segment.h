// The section line of a cut annotation in its parent view, as the view placement reads it.
#pragma once

#include <cstdint>

#include "entitydb/handles.h"

// Start and end point (x, y in view units) and two words that are cleared.
struct section_segment {
    double start[2];
    double end[2];
    std::int32_t words[2];
};

// The section line by the annotation's record kind: its outermost member end points; for a
// stepped cut of two runs the end is the second run's outer end turned into the first run's
// line, as the cut view shows the second run's section. Divided by the parent view's length
// factor.
void section_segment_get(const entity_tag* annotation, section_segment* out);

// The record kind, the section segment and the annotation's frame axes made a frame (unit and
// at right angles; as they are when they cannot be).
void section_frame_get(const entity_tag* annotation, std::int32_t* kind_out,
                       section_segment* segment, double x_axis[3], double y_axis[3]);
// The section segment clipped to the parent view's content box (but for a stepped cut, and for
// a segment that misses the box), with the annotation's y axis.
void section_segment_clipped(const entity_tag* annotation, section_segment* segment,
                             double y_axis[3]);

// The view window fit of a cut view: the centring factor (half of a sum of bounds is its
// centre), how far out of the view's window (in multiples of it) a crossing still counts, and
// the tolerance below which a range counts as none.
constexpr double CUT_FIT_CENTRING = 0.5;
constexpr double CUT_FIT_WINDOW_FACTOR = 4.0;
constexpr double CUT_FIT_TOLERANCE = 1.0e-6;
// The edges of a view's content box: its twelve edges, each as two points of the view's frame.
constexpr std::int32_t VIEW_BOX_EDGES = 12;

// The section segment with a margin for each side of the cut view's window (x min, x max,
// y min, y max; each 0.0 or 1.0) and the record kind. Every side gets 1.0 for stepped and L
// cuts; for kinds 1 and 2 the sides of the parent view's content box that the section line,
// clipped to that box, ends on.
void section_axes_clip(const entity_tag* annotation, section_segment* out, double margins[4],
                       std::int32_t* kind_out);
// The edges of the view's content box in its frame.
void view_box_edges(const entity_tag* view, double edges[VIEW_BOX_EDGES][6]);
// The window of the cut view fitted around where its section meets the view's content: the
// section line, and the line across it through its start, both carried into the view's frame
// from the centre of the parent view's content, are crossed with the view's box edges; the view
// origin is moved so that the crossings' extremes are centred and the window spans them plus the
// margins over the view scale. In mode 2 the view's place on its sheet moves with its second
// triple so that the drawing stays where it was. With no crossings, or ranges of zero in x or y,
// nothing changes. The binding is the parent view.
void cut_view_window_fit(const std::int32_t* mode, const entity_tag* binding,
                         const entity_tag* view, const entity_tag* annotation);

// Turns a section view (kind 7) of a stepped cut by the angle the view keeps: its frame and its
// slot's rotation become the turn about z times the frame, and its place in its sheet's list the
// view origin carried into the sheet's system. Other views are left as they are.
void cut_view_orient(entity_tag view);
// Keeps the section line (record kind and segment) a derived view was made from on the view;
// *out is 1 once stored, 0 without a view. The second argument is not used.
void cut_view_line_store(const entity_tag* annotation, const std::int32_t* unused,
                         const std::int32_t* kind, const section_segment* segment,
                         const entity_tag* view, std::int32_t* out);
// The section line a derived view keeps: false (nothing written) when it keeps none.
bool cut_view_line_get(entity_tag view, std::int32_t* kind, section_segment* segment);

// Copies the frame handle of a framed note (the shared frame query) onto the target: the target
// must have a frame attribute, and the handle is copied only when set. *out is 1 when copied.
void annotation_frame_copy(const entity_tag* source, const entity_tag* target, std::int32_t* out);
// For a cut or section view (kind 6 or 7): the frame of every framed note listed with the view
// (the view's list of attached entities) copied onto the view; each such note gets a change node
// with the pair (payload, 0).
void view_annotation_frames_copy(entity_tag view, std::int32_t payload);
void view_annotation_frames_copy_ref(const entity_tag* view, const std::int32_t* payload);
