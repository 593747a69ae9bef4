// What the evaluators of feature values share: the items of a declaration found by position or
// by input index, their value references, the points written into them, the placement of node
// coordinates into model coordinates, and the small vector arithmetic of the geometry.
#pragma once

#include <array>
#include <cstdint>

#include "services/objstore/objstore.h"

using evaluator_vec = std::array<double, 3>;

// ---- Items
// The item declared at the position (asserted as an evaluator input; null for an empty slot).
persistent_object* evaluator_item(const std::int32_t* slots, std::int32_t position);
// The count items sorted into out by their input index (out[k] the item of index k, null when no
// item has it; an index outside 0 .. count - 1 is passed over).
void evaluator_items_by_index(const std::int32_t* slots, std::int32_t count,
                              persistent_object** out);
// The item's value reference becomes the object (null clears it); nothing for a null item.
void evaluator_item_value_set(persistent_object* item, persistent_object* value);
persistent_object* evaluator_item_value_ref(const persistent_object* item);
// The value object in the definition word; a parameter node there stands for word 0 of its own
// definition.
persistent_object* evaluator_value_object(const persistent_object* definition, std::int32_t word);
// The value the item shows (param_value_get of its value reference); 0 without one.
double evaluator_item_value(const persistent_object* item);
void evaluator_item_state_set(persistent_object* item, std::int32_t state);
std::int32_t evaluator_item_state(const persistent_object* item);
// The anchor, end and arc points (EVALUATOR_INPUT_ANCHOR, _END, _ARC).
void evaluator_item_point_set(persistent_object* item, std::int32_t word, const evaluator_vec& p);
evaluator_vec evaluator_item_point(const persistent_object* item, std::int32_t word);
// Whether the item's three points are all finite numbers.
bool evaluator_item_points_finite(const persistent_object* item);

// ---- Placement: the node placement matrix (node_placement_matrix_get, stored order 0: columns
// of four doubles, the translation in the last) applied to a point and to a direction.
evaluator_vec evaluator_placed_point(const double matrix[16], const evaluator_vec& p);
evaluator_vec evaluator_placed_vector(const double matrix[16], const evaluator_vec& v);

// ---- Vectors
inline evaluator_vec operator+(const evaluator_vec& a, const evaluator_vec& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline evaluator_vec operator-(const evaluator_vec& a, const evaluator_vec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline evaluator_vec operator*(double s, const evaluator_vec& a) {
    return {s * a[0], s * a[1], s * a[2]};
}
inline double evaluator_dot(const evaluator_vec& a, const evaluator_vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline evaluator_vec evaluator_cross(const evaluator_vec& a, const evaluator_vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double evaluator_length(const evaluator_vec& a);
// The vector divided by its length when that exceeds the tolerance; unchanged otherwise.
evaluator_vec evaluator_normalised(const evaluator_vec& a, double tolerance);
// A vector square to the unit vector d, made from its largest component (ties keep the lower
// axis) and the next one, normalised as above.
evaluator_vec evaluator_fallback_perpendicular(const evaluator_vec& d, double tolerance);
