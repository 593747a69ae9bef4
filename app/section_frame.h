// The plane a stepped cut is drawn in, and the placement that turns each member's face of the
// section into it: the faces of a stepped cut lie along members that meet at the reference
// point; the section view shows them unfolded about the viewing direction into one plane.
#pragma once

#include <cstdint>

#include "app/cut_body.h"
#include "entitydb/entity_tag.h"

// The cut plane frame: its origin (the reference point), the cut direction, the direction
// across the cut (normal x cut) and the normal, the viewing direction of the parent view.
constexpr std::int32_t CUT_PLANE_FRAME_REALS = 12;
constexpr std::int32_t CUT_FRAME_ORIGIN = 0, CUT_FRAME_CUT = 3, CUT_FRAME_ACROSS = 6,
                       CUT_FRAME_NORMAL = 9;
// A face placement: a 4x4 matrix, column by column.
constexpr std::int32_t FACE_MATRIX_REALS = 16;

// The frame of the annotation's cut plane. first_out is the reference point in model
// coordinates, second_out the first axis point of the view axes record.
void cut_plane_frame(const entity_tag* annotation, const double view_axes[VIEW_AXES_REALS],
                     double first_out[3], double second_out[3],
                     double frame_out[CUT_PLANE_FRAME_REALS]);

struct member_face_args {
    const double* frame;      // the cut plane frame
    entity_tag member;        // the member whose face is placed
    std::int32_t second_run;  // 1 when the member belongs to the second run
    const double* first;      // the reference point (the turning point)
    const double* second;     // the first axis point
    entity_tag annotation;    // whose drawing system the member's line is stored in
    entity_tag binding;       // the view binding that carries it into the model
    double* matrix_out;       // FACE_MATRIX_REALS
};
// The placement of the member's face in the cut plane: a turn about the frame's normal through
// the first point that lays the member's line (outward from the first point, reversed for the
// second run) along the cut direction, then a shift across the cut that brings the turned line
// into the plane.
void member_face_transform(member_face_args args);

// A point carried through a face placement.
void face_point_place(const double matrix[FACE_MATRIX_REALS], const double point[3], double out[3]);
