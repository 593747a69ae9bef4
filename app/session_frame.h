// The viewport regions of the standard layouts and the session's working frame
// (session_frame.cpp): the working view rotation and origin that the display pipeline and the
// motion output read (working_frame_get, app/app.h), and the frame entities of the current model
// found or made for a frame. Included through app/app.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// 24 regions of the viewport square -32000 to 32000, counted from 1, each (x min, x max, y min,
// y max): 1 the whole square, 2 and 3 its halves side by side, 4 and 5 stacked, 6 to 9 its
// quarters, 10 to 15 three columns of two, 16 to 24 three columns of three.
constexpr std::int32_t VIEWPORT_REGION_COUNT = 24;
constexpr double VIEWPORT_HALF_SPAN = 32000.0;
// The region's four values; null for a region outside 1 to 24.
const double* viewport_region(std::int32_t region);

// The working origin becomes the frame's first three values; the third component of the frame (a
// 3x3 matrix) times the point is kept as the working depth.
void working_origin_set(const double* frame, const double point[3]);
double working_depth_get();
// The working view rotation (nine values by rows, as working_frame_get gives it).
void working_rotation_set(const double rotation[9]);
// The frame entity becomes the session frame entity and its frame (three axes) the working view
// rotation.
void session_frame_set(const entity_tag* frame);
entity_tag session_frame_entity();
// A placement (a point and a frame of nine values) becomes the working frame: the working origin
// and depth from both (working_origin_set), the frame entity of the current model equal to the
// frame (found by its first two axes or made) the session frame entity, and the session plane
// rebuilt on them.
void session_frame_from_placement(const double point[3], const double frame[9]);
// The session plane: a coordinate system of SESSION_PLANE_SUBTYPE at the working origin in the
// session frame entity, marked for the occurrence layer unless the plane flag is set. The plane
// it replaces keeps that subtype (it is no longer the container's active coordinate system).
void session_plane_update();
entity_tag session_plane_entity();
void session_plane_flag_set(std::int32_t flag);

// The first entity of the class in the current container whose frame (its third axis made the
// cross product of the first two unless the mode is 3) matches the frame under frames_match (which
// may set the mode to 1): *found is that entity and the frame becomes its frame; 0 when none
// matches, the frame left as it was. The third argument is not used.
void frame_entity_find_matching(std::int32_t* mode, const std::int32_t* entity_class,
                                const void* unused, double frame[9], entity_tag* found);
// The same over the frame entities, making a frame entity of the frame in the current container
// when none matches.
void frame_entity_find_or_make(std::int32_t* mode, double frame[9], entity_tag* found);
