// The definitions of solid features: the one place that reads what a solid feature's definition
// record holds. Its 16-bit sub-kind says what the feature is and which of its words mean what:
// group 1 (100 to 103, 105 to 108), group 2 (200 to 203), 300 and 400; any other value is no
// valid sub-kind. The parameter objects that size a feature come in a pair A, an optional pair B
// and, for group 1, a single object C.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"
#include "services/objstore/objstore_service.h"

// ---- Words of the definition record of a solid feature (the class's own words). The words of
// a stretch mean different things by family; the engine's stored frame, sheet point and axis share
// them with the parameter objects of the families that keep no such value there.
constexpr std::int32_t SOLID_TOLERANCES = 1;   // four doubles (words 1-8); the first is the length
                                               // tolerance, all stored in kernel units
constexpr std::int32_t SOLID_TOLERANCE_COUNT = 4;
constexpr std::int32_t SOLID_FIRST_BODY = 9;   // body record of the driving entities (path, edge)
constexpr std::int32_t SOLID_SECOND_BODY = 10;  // body record of the profile and result entities
constexpr std::int32_t SOLID_OP_STATE_WORD = 11;  // kept 0: the operation state lives beside the
                                                  // definition while a body is made
constexpr std::int32_t SOLID_REFERENCES = 12;  // value block of the handles of reference nodes
constexpr std::int32_t SOLID_FLAGS_A = 18;     // options
constexpr std::int32_t SOLID_FLAGS_B = 19;     // rebuild flags
constexpr std::int32_t SOLID_SUB_KIND_OFFSET = 20;  // upper half, signed
constexpr std::int32_t SOLID_ORIGIN = 21;      // three doubles in kernel units; 300: the sheet
                                               // point; 400: pair A (the two radii)
constexpr std::int32_t SOLID_DIRECTION = 27;   // three doubles, a unit vector; 300: pair B (the
                                               // two wall offsets)
constexpr std::int32_t SOLID_SECOND_POINT = 33;  // three doubles in kernel units (the sheet point)
// Group 1: pair A (the two distances), pair B (the two wall offsets) and C (the taper angle), all
// objects; group 2: the second direction (the axis, three doubles).
constexpr std::int32_t SOLID_GROUP1_BLOCK = 39;
constexpr std::int32_t SOLID_GROUP2_BLOCK = 45;  // group 2: pair A (the angles), pair B (offsets)
constexpr std::int32_t SOLID_DEFINITION_WORDS = 49;
// Sub-kinds by name: a profile swept along a direction, swept up to a face of another feature,
// turned about an axis, swept along a path, and a tube of two radii along a path.
constexpr std::int32_t SOLID_SUB_KIND_SWEPT = 101;
constexpr std::int32_t SOLID_SUB_KIND_UP_TO = 105;
constexpr std::int32_t SOLID_SUB_KIND_TURNED = 201;
constexpr std::int32_t SOLID_SUB_KIND_ALONG_PATH = 300;
constexpr std::int32_t SOLID_SUB_KIND_TUBE = 400;
// The sub-kind of a definition record, and setting it (the other half of its word is kept).
std::int32_t solid_definition_sub_kind(const persistent_object* definition);
void solid_definition_sub_kind_set(persistent_object* definition, std::int32_t sub_kind);
// Bits of the options word: the first reference is the feature's target (the feature is built on
// a base feature); a reference kind.
constexpr std::uint32_t SOLID_FLAG_TARGET = 0x10;
constexpr std::uint32_t SOLID_FLAG_REFERENCE = 0x80;
// Bits of the rebuild flags word: the second flag (a solid result is expected); the frame taken
// from the driving edge reversed.
constexpr std::uint32_t SOLID_FLAG_SECOND = 0x2;
constexpr std::uint32_t SOLID_FLAG_REVERSED = 0x4;

// ---- Tests: all false for a null node or a node that is no solid feature.
// The sub-kind, 0 for other nodes.
std::int32_t solid_feature_sub_kind(const persistent_object* node);
bool solid_sub_kind_is_group1(std::int32_t sub_kind);
bool solid_sub_kind_is_group2(std::int32_t sub_kind);
bool solid_feature_is_group1(const persistent_object* node);
bool solid_feature_is_group2(const persistent_object* node);
bool solid_feature_is_300(const persistent_object* node);
bool solid_feature_is_400(const persistent_object* node);
// Sub-kind 105 or 202 with the reference bit, of group 1 with side code 1, or of group 2.
bool solid_feature_is_reference_kind(const persistent_object* node);
// The second flag (0 when the feature has no second body record).
std::uint32_t solid_feature_flag2_get(const persistent_object* node);
// The bit of the second body record's flag word that marks the result's second body (0 when
// there is no second body record).
constexpr std::uint32_t BODY_RECORD_SECOND_BODY = 0x200;
std::uint32_t solid_feature_second_body_flag(const persistent_object* node);

// ---- Parameters
// Pair A and the values of its two objects: 1, or 0 (values and objects zeroed) for sub-kind 300
// and other nodes.
std::int32_t solid_feature_value_pair_get(const persistent_object* node, double values[2],
                                          persistent_object* objects[2]);
// Pair B and the value of each object present: true when its first object is set.
bool solid_feature_extent_pair_get(const persistent_object* node, double values[2],
                                   persistent_object* objects[2]);
bool solid_feature_has_extent_pair(const persistent_object* node);
// The value of parameter C for group 1, else the default angle.
constexpr double SOLID_DEFAULT_ANGLE = 0.0;
double solid_feature_angle_value(const persistent_object* node);
void solid_feature_tolerances_get(persistent_object* node, double out[2]);
// The parameter objects in their fixed order (group 1: C, A0, A1, B0 and B1 when set; group 2:
// A0, A1, B0 and B1 when set; 300: B0 and B1 when set; 400: A0, A1) into the caller's array of
// at least five entries; *count their number.
constexpr std::int32_t SOLID_INPUTS_MAX = 5;
void solid_feature_inputs_list(const persistent_object* node, std::int32_t* count,
                               persistent_object** array);
// Writes the values back in the same order from values[*position] on, an optional entry only
// where the definition holds one, advancing *position by one per entry written.
void solid_feature_inputs_remap(persistent_object* node, std::int32_t* position,
                                persistent_object* const* values);

// The code of each input position by group: six positions for group 1, four for group 2, two for
// 300 and two for 400. The system keeps no other codes than the positions' own numbers from 1.
constexpr std::int32_t SOLID_INPUT_CODES_GROUP1[6] = {1, 2, 3, 4, 5, 6};
constexpr std::int32_t SOLID_INPUT_CODES_GROUP2[4] = {1, 2, 3, 4};
constexpr std::int32_t SOLID_INPUT_CODES_300[2] = {1, 2};
constexpr std::int32_t SOLID_INPUT_CODES_400[2] = {1, 2};
// The code of the input at the index (from 0) in its group's table; 0 for an index outside it and
// for other sub-kinds and nodes.
std::int32_t solid_feature_input_code_get(const persistent_object* node, std::int32_t index);

// The entity-pair callback of solid features, kept by the shared model services under its name:
// the pair operation with (a, b) on the entity object of the record's first handle and, when that
// entity has a fixed reference list, on the object of its first entry too.
inline constexpr char SOLID_FEATURE_PAIR_CALLBACK_NAME[] = "solid_feature_pair_callback";
void solid_feature_pair_callback(const std::uint32_t* record, std::int32_t a, std::int32_t b);
void solid_feature_callback_register();

// Reverse flags: a group-1 feature of sub-kind 101 whose stored direction lies further than
// SOLID_REVERSE_ANGLE (radians) from the entity's reference vector is marked reversed in its
// second flags word. The update reads the vector of the first row of the entity's fixed list,
// marks the features that the live kernel list of node handles names, and deletes the list
// (*list then 0); the marking alone is the second routine.
constexpr double SOLID_REVERSE_ANGLE = 1.5707963267948966;
void solid_feature_reverse_flags_update(std::int32_t* list, std::uint32_t entity);
void solid_feature_reverse_flags_mark(std::int32_t list, const double vector[3]);

// The target of a group-1 feature whose first flags word asks for one: the model object of the
// first entry of its reference array; false (and null) otherwise.
bool solid_feature_target_get(persistent_object* node, persistent_object** target);

// ---- References
// The reference links of a solid feature of sub-kind 105, 106, 107, 202 or 203 (at most two): the
// owners of the entries of its reference array in pair order; *count their number (0 for other
// nodes).
void solid_feature_reference_nodes(persistent_object* node, std::int32_t* count,
                                   persistent_object* pair[2]);
// The feature's reference links into the pair, each then given the link dependents' step with
// the mode (LINK_DEPENDENT_ADD, _REMOVE or _RELEASE) for the dependent node: true when the
// feature has at least one reference link.
bool solid_feature_references_get(persistent_object* node, std::int32_t mode,
                                  persistent_object* pair[2], persistent_object* dependent);

// ---- Frame
// The frame of a feature: from its driving edge (the first principal entity of its first body
// record) when that gives one, else the stored frame, its origin in model units. 1, or 0 with
// SOLID_FRAME_NONE for a sub-kind of neither group 1 nor group 2; *status keeps what the driving
// edge answered: SOLID_FRAME_NO_EDGE without one (or without its related body entity),
// SOLID_FRAME_EDGE_SHAPE for an edge that is no line (nor an accepted spline).
std::int32_t feature_frame_get(persistent_object* node, std::uint32_t* edge, double origin[3],
                               double direction[3], message_code* status);
// The frame stored in a solid feature's definition: its origin in model units, its direction.
void solid_stored_frame_get(const persistent_object* definition, double origin[3],
                            double direction[3]);
// For group 1: parameter C and its value, then the feature's frame (its status kept to itself);
// the frame's answer. 0 for other features.
std::int32_t solid_feature_frame_and_angle(persistent_object* node, double* angle,
                                           double origin[3], double direction[3],
                                           persistent_object** parameter);
// The frame from the edge: the axis of the edge's node when it has one; else the edge (or, for an
// edge of a node, the feature's related body entity) must be a line, or a spline of a node that
// is not of a single shape; origin its start, direction from its end to its start; the reverse
// flag puts the origin at the end and flips the direction.
void edge_frame_get(persistent_object* node, std::uint32_t edge, double origin[3],
                    double direction[3], message_code* status);

// Stores origin and direction unchanged for groups 1 and 2; nothing for other sub-kinds.
void solid_feature_frame_set(persistent_object* node, const double origin[3],
                             const double direction[3]);
// The stored second direction of a group-2 feature: 1, else 0.
std::int32_t solid_feature_second_direction_get(const persistent_object* node, double out[3]);

// ---- The consistency check of a definition record (the solid-feature class's check callback):
// 0, or 3 with one finding for the first rule it breaks. The definition is not changed.
std::int32_t solid_feature_definition_check(persistent_object* definition, check_report* report);

// ---- What a combining rebuild reads of a solid feature
// The feature's distance: the first value of pair A (model units); 0 for a node that has none.
double feature_distance_get(const persistent_object* node);
// The parameters a rebuild weighs a solid feature by: its two distances (pair A) and the least
// distance whose result is worth checking after the combination, the feature's length tolerance
// (both in model units). Zeros for a node that is no solid feature.
struct feature_params {
    double distances[2];
    double threshold;
};
void feature_params_get(const persistent_object* node, feature_params* record);
