// The creation of solid features: the creation handler of every solid-feature definition class,
// the extents of the features bounded by referenced objects (computed before the engine runs, for
// a creation and a regeneration alike), and the checks of the kind of body the engine made.
#pragma once

#include <cstdint>

#include "model/rebuild/solid_op_state.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// ---- Fixed values of the extents (lengths in model units, angles in degrees)
// Distances below this count as zero.
constexpr double SOLID_ZERO_TOLERANCE = 1.0e-6;
// How far a bounded extent reaches past a bound: this times the diagonal of the bound's box.
constexpr double SOLID_EXTENSION_FACTOR = 1.0;
// The angular range of a rotational feature without two bounds, and the steps it is wrapped by.
constexpr double SOLID_ANGLE_FULL = 360.0;
constexpr double SOLID_ANGLE_WRAP = 360.0;
constexpr double SOLID_ANGLE_HALF = 180.0;
// A start angle between this and 0 with a positive end (or the other way round) straddles the
// profile: the range is then taken symmetric about it.
constexpr double SOLID_ANGLE_LIMIT = -180.0;
constexpr double SOLID_ANGLE_SYMMETRIC_START = -180.0;
// Angles nearer 0 than this are on the profile, and a range is taken from the start angle.
constexpr double SOLID_SNAP_TOLERANCE = 1.0e-6;
constexpr double SOLID_ANGLE_START = 0.0;
// Two unit vectors measure (vec3_measure) beyond this when they are more than a right angle
// apart; a frame's directions point apart below this dot product.
constexpr double SOLID_MEASURE_THRESHOLD = 1.4142135623730951;
constexpr double SOLID_ORIENTATION_THRESHOLD = 0.0;

// Bits of the state's flags and options read here beside those of the engine.
constexpr std::uint32_t SOLID_STATE_SPREAD_UPDATE = 0x4000;  // run solid_spread_flag_update
constexpr std::uint32_t SOLID_OPTION_NO_CODE10 = 0x10;       // keeps no entities of code 10
constexpr std::uint32_t SOLID_OPTION_KEEP_SET_ASIDE = 0x40;  // the set-aside distance stays
constexpr std::uint32_t SOLID_OPTION_OTHER_BODY = 0x80;      // refers to another body
constexpr std::uint32_t SOLID_OPTION_INVERT_105 = 0x800;     // invert the 105 decision
// Bits of the profile's flags: the spread measurement applies (sub-kind 101); the reference
// points are refined.
constexpr std::uint32_t SOLID_LIST_SPREAD = 0x8;
constexpr std::uint32_t SOLID_LIST_REFINE_POINTS = 0x800;

// The result body of the last creation or check that found the wrong kind of body.
extern kernel_tag solid_failed_body;

// The creation handler of solid features (the creation dispatch's protocol): the source
// definition keeps the operation state its caller set up. A side code 0 creates with side code 1
// and leaves *pending 1 (else 0); the extents of the bounded sub-kinds are computed, the node set
// up with the source as its definition, the engine run and its body made the node's; a bounded
// feature whose body is no solid gives SOLID_OP_BOUND_NOT_SOLID (the body kept in
// solid_failed_body). On success the state's flags record the kind of body, the definition's
// flags the state's, and the definition keeps the state no longer (its caller frees it).
void solid_feature_create(std::int32_t side, persistent_object* source,
                          persistent_object** node_cell, std::int32_t* pending,
                          std::int32_t* status);
// 0 for group 1, 1 for group 2, 2 for 300, 3 for 400; any other sub-kind is an error.
std::int32_t solid_sub_kind_group(std::int32_t sub_kind);
// The extent of the sub-kinds 105 to 108, 202 and 203 (the others are left as they are); for
// group 1 a set-aside distance of the state that reaches its second tolerance is moved into
// *set_aside unless the options keep it.
void solid_extent_prepare(solid_op_state* state, double* set_aside, message_code* status);
// Group 1: each bound extends the extent by its box's diagonal (the first bound backwards, the
// second forwards; both on one entity in opposite ways); an extent that starts at zero keeps its
// start, any other becomes symmetric about zero.
void solid_extent_from_boxes(solid_op_state* state, message_code* status);
// Group 2: the angles up to both bounds, or the full range from 0 without two.
void solid_extent_angular(solid_op_state* state, message_code* status);
// Sub-kind 101 with the spread bit: state flag 4 set when the plane the profile entities lie in
// faces away from the working direction, cleared when it faces along it.
void solid_spread_flag_update(solid_op_state* state);
// SOLID_OP_BODY_SOLID for a solid when none is expected, SOLID_OP_BODY_NOT_SOLID for another
// body when one is; the body is then kept in solid_failed_body.
void kernel_body_type_check(kernel_tag body, std::int32_t expect_solid, message_code* status);
// The live kernel entities a tag names (itself when it is topology, else the items of its list)
// handed to the command's pending output.
void kernel_entity_tags_process(kernel_tag tag);
// The half extent of sub-kind 108, which reaches both ways through everything (model units).
double solid_half_extent_default();
