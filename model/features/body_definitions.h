// The creation handlers of the body-building definitions body_def_1 to body_def_15: features
// whose kernel body is built from a placed point, one or two directions and a few values (blocks
// on a frame, cylinders, holes with a cone tip, a step or a countersink). Each handler reads the
// inputs from its source (first replacing some by values made from picked kernel entities when
// the pending profile lists hold any), lets the feature services place its value handle, hands
// the inputs to its class's body service and sets the node up with the body.
#pragma once

#include <cstdint>

#include "model/features/feature_handlers.h"
#include "model/features/picked_inputs.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

// The point as it was before the handle placement, for the members 6, 7, 8 and 15.
extern double point_before_placement[3];

// The source words every member shares: the point (a kernel point or vertex) and the first
// direction (three value objects).
constexpr std::int32_t BODY_SOURCE_POINT = 0;
constexpr std::int32_t BODY_SOURCE_DIRECTION = 3;
constexpr std::int32_t BODY_SOURCE_SECOND_DIRECTION = 6;

// Per-member constants. Angles are kept in degrees and made radians; a direction longer than the
// tolerance is normalised, and the tolerance is the margin of the lower bounds.
constexpr double body_angle_factor = 0.017453292519943295;  // pi / 180
constexpr double body_tolerance = 1e-6;
constexpr double handle_pre_factor = -0.5;    // two-list members: before the placement
constexpr double handle_shift_factor = 0.5;   // and after it (net nothing when it moves nothing)
constexpr double body_offset_factor = 0.5;    // body_def_6 and body_def_8
constexpr double sense_factor = 1.0;          // body_def_9
constexpr double handle_range_factor = 10.0;  // body_def_12
// The countersink cone of body_def_12: its depth from the two diameters and the cone angle, and
// back to the angle from a depth; the recomputed angle equals the given one when the placement
// leaves the depth as it was.
constexpr double cone_angle_base = 3.141592653589793;  // a half turn, in radians
constexpr double cone_half_factor = 0.5;
constexpr double cone_slope_factor = 2.0;
constexpr double cone_turn_factor = -2.0;

// The framed members (body_def_9 to body_def_11) take their sense from the link the pending
// profile list names first: with nothing picked there is no link, and the handler answers
// FEATURE_AXIS_NONE (services/features/evaluator_inputs.h) and creates nothing.

// The handler of a body definition class by its class name (body_def_1 ... body_def_15); null
// for any other name.
node_create_fn body_definition_handler_by_class(const char* name);
void body_def_handler(std::int32_t member, std::int32_t side, persistent_object* source,
                      persistent_object** node, std::int32_t* pending, std::int32_t* status);
