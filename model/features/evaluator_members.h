// The declaration callbacks of the definition classes whose class modules define them (the offset
// frame, the placements by values, the normal offset with its own operation body, the centre
// value, the edge pair and the point-and-direction and placed-frame bodies), and the dispatch that
// finds them by their class's name: a class no module has defined yet matches nothing. Included
// through model/features/feature_handlers.h.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

struct evaluator_context;

// body_def_4 declares its third input when its definition word 12 holds this mode.
constexpr double BODY_DEF_4_MODE = 1.0;

// The declaration callback of the node's definition class when that class is one of the members
// found by name; null otherwise (no definition, or a class not named here).
using node_evaluate_fn = std::int32_t (*)(persistent_object* node, const evaluator_context* context,
                                          std::int32_t* slots, std::int32_t* status);
node_evaluate_fn evaluator_member_by_class(const persistent_object* node);

// ---- Declaration callbacks (node, context, slots, status) -> count
// Three lengths and an angle on a frame: 4 whatever the status.
std::int32_t offset_frame_declare(persistent_object* node, const evaluator_context* context,
                                  std::int32_t* slots, std::int32_t* status);
// Values placed on a node: 3 (4) when the evaluation leaves the status 0, else 0.
std::int32_t placement_values_3_declare(persistent_object* node, const evaluator_context* context,
                                        std::int32_t* slots, std::int32_t* status);
std::int32_t placement_values_4_declare(persistent_object* node, const evaluator_context* context,
                                        std::int32_t* slots, std::int32_t* status);
// One length each, whatever the status.
std::int32_t normal_offset_a_declare(persistent_object* node, const evaluator_context* context,
                                     std::int32_t* slots, std::int32_t* status);
std::int32_t centre_value_declare(persistent_object* node, const evaluator_context* context,
                                  std::int32_t* slots, std::int32_t* status);
// The point-and-direction bodies: an optional last input by a word of the definition.
std::int32_t body_def_2_declare(persistent_object* node, const evaluator_context* context,
                                std::int32_t* slots, std::int32_t* status);
std::int32_t body_def_3_declare(persistent_object* node, const evaluator_context* context,
                                std::int32_t* slots, std::int32_t* status);
std::int32_t body_def_4_declare(persistent_object* node, const evaluator_context* context,
                                std::int32_t* slots, std::int32_t* status);
std::int32_t body_def_5_declare(persistent_object* node, const evaluator_context* context,
                                std::int32_t* slots, std::int32_t* status);
// The placed-frame bodies: six and four inputs.
std::int32_t body_def_6_declare(persistent_object* node, const evaluator_context* context,
                                std::int32_t* slots, std::int32_t* status);
std::int32_t body_def_7_declare(persistent_object* node, const evaluator_context* context,
                                std::int32_t* slots, std::int32_t* status);

// The point-and-axis bodies: a rectangular body (5), cylindrical bodies (3, 2, 2), holes with a
// cone or a step (5 each), a simple hole (3) and a cylinder with a rim angle (3), whatever the
// status.
std::int32_t body_def_8_declare(persistent_object* node, const evaluator_context* context,
                                std::int32_t* slots, std::int32_t* status);
std::int32_t body_def_9_declare(persistent_object* node, const evaluator_context* context,
                                std::int32_t* slots, std::int32_t* status);
std::int32_t body_def_10_declare(persistent_object* node, const evaluator_context* context,
                                 std::int32_t* slots, std::int32_t* status);
std::int32_t body_def_11_declare(persistent_object* node, const evaluator_context* context,
                                 std::int32_t* slots, std::int32_t* status);
std::int32_t body_def_12_declare(persistent_object* node, const evaluator_context* context,
                                 std::int32_t* slots, std::int32_t* status);
std::int32_t body_def_13_declare(persistent_object* node, const evaluator_context* context,
                                 std::int32_t* slots, std::int32_t* status);
std::int32_t body_def_14_declare(persistent_object* node, const evaluator_context* context,
                                 std::int32_t* slots, std::int32_t* status);
std::int32_t body_def_15_declare(persistent_object* node, const evaluator_context* context,
                                 std::int32_t* slots, std::int32_t* status);

// The profile-driven features: 2 items (3 for the swept kind with an angle, 101), none for a
// kind other than swept, turned or linked only (5). The service bodies: a point's diameter (1),
// a frustum (4; the node's mode switches one off, a mode outside 1 to 5 is reported), a cylinder
// (2) and a box (3, its values checked and the check's message shown first).
std::int32_t profile_sweep_declare(persistent_object* node, const evaluator_context* context,
                                   std::int32_t* slots, std::int32_t* status);
std::int32_t service_def_a_declare(persistent_object* node, const evaluator_context* context,
                                   std::int32_t* slots, std::int32_t* status);
std::int32_t service_def_b_declare(persistent_object* node, const evaluator_context* context,
                                   std::int32_t* slots, std::int32_t* status);
std::int32_t service_def_c_declare(persistent_object* node, const evaluator_context* context,
                                   std::int32_t* slots, std::int32_t* status);
std::int32_t service_def_d_declare(persistent_object* node, const evaluator_context* context,
                                   std::int32_t* slots, std::int32_t* status);
// A stored profile kind split into its kind and whether it shows a third item: 101 gives (1, 1),
// 102 and 103 give (2, 0) and (3, 0); other kinds are unchanged with extra 0.
void profile_kind_split(std::int32_t* kind, std::int32_t* extra);
// The start of the profile curve furthest along the current view's first axis (model units, not
// placed). Answers 1 when the node's profile has a curve; 0, with the point at the origin, when
// it has none.
std::int32_t profile_extreme_point_get(persistent_object* node, double point[3]);

// ---- Evaluators (node, context, slots, status): the frame, placed-value, normal-offset, centre
// and body geometry of the items.
void offset_frame_evaluate(persistent_object* node, const evaluator_context* context,
                           std::int32_t* slots, std::int32_t* status);
void placement_values_3_evaluate(persistent_object* node, const evaluator_context* context,
                                 std::int32_t* slots, std::int32_t* status);
void placement_values_4_evaluate(persistent_object* node, const evaluator_context* context,
                                 std::int32_t* slots, std::int32_t* status);
void normal_offset_a_evaluate(persistent_object* node, const evaluator_context* context,
                              std::int32_t* slots, std::int32_t* status);
void centre_value_evaluate(persistent_object* node, const evaluator_context* context,
                           std::int32_t* slots, std::int32_t* status);
void body_def_2_evaluate(persistent_object* node, const evaluator_context* context,
                         std::int32_t* slots, std::int32_t* status);
void body_def_3_evaluate(persistent_object* node, const evaluator_context* context,
                         std::int32_t* slots, std::int32_t* status);
void body_def_4_evaluate(persistent_object* node, const evaluator_context* context,
                         std::int32_t* slots, std::int32_t* status);
void body_def_5_evaluate(persistent_object* node, const evaluator_context* context,
                         std::int32_t* slots, std::int32_t* status);
void body_def_6_evaluate(persistent_object* node, const evaluator_context* context,
                         std::int32_t* slots, std::int32_t* status);
void body_def_7_evaluate(persistent_object* node, const evaluator_context* context,
                         std::int32_t* slots, std::int32_t* status);
void body_def_8_evaluate(persistent_object* node, const evaluator_context* context,
                         std::int32_t* slots, std::int32_t* status);
void body_def_9_evaluate(persistent_object* node, const evaluator_context* context,
                         std::int32_t* slots, std::int32_t* status);
void body_def_10_evaluate(persistent_object* node, const evaluator_context* context,
                          std::int32_t* slots, std::int32_t* status);
void body_def_11_evaluate(persistent_object* node, const evaluator_context* context,
                          std::int32_t* slots, std::int32_t* status);
void body_def_12_evaluate(persistent_object* node, const evaluator_context* context,
                          std::int32_t* slots, std::int32_t* status);
void body_def_13_evaluate(persistent_object* node, const evaluator_context* context,
                          std::int32_t* slots, std::int32_t* status);
void body_def_14_evaluate(persistent_object* node, const evaluator_context* context,
                          std::int32_t* slots, std::int32_t* status);
void body_def_15_evaluate(persistent_object* node, const evaluator_context* context,
                          std::int32_t* slots, std::int32_t* status);
void profile_sweep_evaluate(persistent_object* node, const evaluator_context* context,
                            std::int32_t* slots, std::int32_t* status);
void service_def_a_evaluate(persistent_object* node, const evaluator_context* context,
                            std::int32_t* slots, std::int32_t* status);
void service_def_b_evaluate(persistent_object* node, const evaluator_context* context,
                            std::int32_t* slots, std::int32_t* status);
void service_def_c_evaluate(persistent_object* node, const evaluator_context* context,
                            std::int32_t* slots, std::int32_t* status);
void service_def_d_evaluate(persistent_object* node, const evaluator_context* context,
                            std::int32_t* slots, std::int32_t* status);
