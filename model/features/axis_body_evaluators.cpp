// The evaluators of the point-and-axis bodies (body_def_8 to body_def_15): a rectangular body,
// cylindrical bodies, holes with a cone or a step, a simple hole and a cylinder with a rim angle.
// Each shows its diameters across the axis on the side the view sees, its lengths along the axis
// and its angles at a tip or a rim; handles stand a screen-sized length off the body.
#include <cmath>
#include <cstdint>

#include "model/features/evaluator_constants.h"
#include "model/features/evaluator_declarations.h"
#include "model/features/evaluator_items.h"
#include "model/features/evaluator_members.h"
#include "model/features/feature_handlers.h"
#include "model/features/placements.h"
#include "model/nodes/nodes.h"
#include "objdb/class_ops.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "services/features/evaluator_frames.h"
#include "services/features/features.h"

namespace {

using namespace evaluator_constants;

constexpr std::int32_t AXIS_POINT = 0;      // the point record: words 0 to 2
constexpr std::int32_t AXIS_DIRECTION = 3;  // the axis record: words 3 to 5
// Words 6 to 8 hold this direction, so the references to body_def_8's sizes only begin at word 9.
constexpr std::int32_t BODY_DEF_8_SECOND_DIRECTION = 6;
constexpr std::int32_t BODY_DEF_10_MODE_WORD = 8;
constexpr std::uint32_t BODY_DEF_10_SIZE_OUTSIDE = 2;  // the second size stands beyond the diameter
// Compared with the upper 16 bits of the node's side mode word; see hole_shows_depth.
constexpr std::uint16_t HOLE_MODE_DIAMETERS_ONLY = 2;

// The last number of an entry equals its place in the table, and the evaluator addresses
// body.items by the same numbers. Reordering a table therefore means changing its evaluator too.
constexpr evaluator_input_descriptor body_def_8_inputs[] = {{1, "first size", 0},
                                                            {1, "second size", 1},
                                                            {1, "height", 2},
                                                            {1, "corner", 3},
                                                            {0, "taper", 4}};
constexpr evaluator_input_descriptor body_def_9_inputs[] = {
    {1, "diameter", 0}, {1, "length", 1}, {1, "corner", 2}};
constexpr evaluator_input_descriptor body_def_10_inputs[] = {{1, "diameter", 0}, {1, "size", 1}};
constexpr evaluator_input_descriptor body_def_11_inputs[] = {{1, "diameter", 0}, {1, "length", 1}};
// The order here is not the order of the definition's words: depth is item 1 but sits in word 8,
// and the large diameter is item 2 but sits in word 7.
constexpr evaluator_input_descriptor body_def_12_inputs[] = {{1, "small diameter", 0},
                                                             {1, "depth", 1},
                                                             {1, "large diameter", 2},
                                                             {0, "cone angle", 3},
                                                             {0, "tip angle", 4}};
constexpr evaluator_input_descriptor body_def_13_inputs[] = {{1, "large diameter", 0},
                                                             {1, "step depth", 1},
                                                             {1, "small diameter", 2},
                                                             {1, "depth", 3},
                                                             {0, "tip angle", 4}};
constexpr evaluator_input_descriptor body_def_14_inputs[] = {
    {1, "diameter", 0}, {1, "depth", 1}, {0, "tip angle", 2}};
constexpr evaluator_input_descriptor body_def_15_inputs[] = {
    {1, "diameter", 0}, {1, "length", 1}, {0, "rim angle", 2}};

evaluator_vec axis_vec(const double v[3]) {
    return {v[0], v[1], v[2]};
}

// What every member starts with: the items by input index, the definition, M, O and D.
struct axis_body {
    // Node and definition may stay null; the evaluators leave before reading any value when there
    // is no definition.
    persistent_object* node = nullptr;
    persistent_object* definition = nullptr;
    // Five entries match the longest input tables, so a definition with more inputs needs a larger
    // array here.
    persistent_object* items[5] = {};
    double matrix[16] = {};
    evaluator_vec o{}, d{};
};

// Fills the shared start of an evaluation but computes no geometry. For a null node the definition
// stays null and the matrix stays zero, which axis_body_place and the evaluators catch by testing
// the definition.
void axis_body_items(persistent_object* node, std::int32_t* slots, std::int32_t count,
                     axis_body* body) {
    evaluator_items_by_index(slots, count, body->items);
    object_assert_class(node, model_node_class());
    body->node = node;
    body->definition = node == nullptr ? nullptr : object_ref(node, NODE_DEFINITION);
    if (node != nullptr) node_placement_matrix_get(node, 0, 0, body->matrix);
}

// O and D through the placement; false with the transform's status when one fails.
bool axis_body_place(axis_body* body, std::int32_t* status) {
    // A missing definition also answers false but leaves the status as it was, so a caller cannot
    // tell from the status alone that nothing was placed.
    if (body->definition == nullptr) return false;
    double point[3] = {}, direction[3] = {};
    // The point is handed over as the tag in word 0, whereas the direction below is handed over as
    // the address of its three words.
    matrix4_apply_point(body->matrix,
                        static_cast<kernel_tag>(object_word(body->definition, AXIS_POINT)), point,
                        status);
    if (*status != 0) return false;
    matrix4_apply_vector(body->matrix, &object_words(body->definition)[AXIS_DIRECTION], direction,
                         status);
    if (*status != 0) return false;
    // Written only after both transforms succeeded, so O and D are never half updated.
    body->o = axis_vec(point);
    body->d = axis_vec(direction);
    return true;
}

// Follows the reference held in the word directly and answers null without a definition. Values
// that need the evaluator's lookup go through resolved_value instead.
persistent_object* word_value(const axis_body& body, std::int32_t word) {
    return body.definition == nullptr ? nullptr : object_ref(body.definition, word);
}
// Makes no null test of its own, so call it only once the definition is known to exist. Each body
// definition here reads exactly one of its values this way.
persistent_object* resolved_value(const axis_body& body, std::int32_t word) {
    return evaluator_value_object(body.definition, word);
}
// An absent value counts as 0.0, so optional inputs such as a taper or a tip angle need no test at
// the place of use.
double v_of(const persistent_object* value) {
    return value == nullptr ? 0.0 : param_value_get(value);
}

// Dividing by the view scale keeps the handle the same size on screen: at scale 2 the model length
// is half of that at scale 1. A zero or negative scale is taken as 1, which also avoids dividing
// by zero.
double handle_length(const evaluator_context* context) {
    const double scale = context->scale > 0.0 ? context->scale : 1.0;
    return handle_size / scale;
}

// S = unit(a x b) and whether the view runs along the axis (|a x b|^2 below the tolerance).
evaluator_vec side_of(const evaluator_vec& a, const evaluator_vec& b, double tolerance,
                      const evaluator_context* context, bool* along) {
    // The order of a and b decides the sign of S. Bodies 9, 10 and 11 pass the axis first, the
    // holes 12, 13 and 14 pass the view normal first, so their sides are opposite for the same
    // view.
    const evaluator_vec cross = evaluator_cross(a, b);
    // The tolerance is compared with the squared length, which saves the root and guards the
    // division below.
    const double squared = evaluator_dot(cross, cross);
    *along = squared < tolerance;
    // Seen along the axis the cross product has no usable direction, so the view's own first axis
    // stands in for it.
    if (*along) return axis_vec(context->first_axis);
    return (1.0 / std::sqrt(squared)) * cross;
}

void axis_points_set(persistent_object* item, const evaluator_vec& a, const evaluator_vec& b) {
    evaluator_item_point_set(item, EVALUATOR_INPUT_ANCHOR, a);
    evaluator_item_point_set(item, EVALUATOR_INPUT_END, b);
}
void axis_points_set(persistent_object* item, const evaluator_vec& a, const evaluator_vec& b,
                     const evaluator_vec& c) {
    // The three-point form is for angles: a is the apex and b and c are the ends of the two legs.
    axis_points_set(item, a, b);
    evaluator_item_point_set(item, EVALUATOR_INPUT_ARC, c);
}

evaluator_vec unit_if(const evaluator_vec& v, double tolerance) {
    return evaluator_normalised(v, tolerance);
}

// Whether a hole shows its depth and tip: not in mode 2, and not when both its point and its
// depth are parameter nodes.
bool hole_shows_depth(const axis_body& body, std::int32_t depth_word) {
    // The mode is the upper half of the word: 0x00020001 gives mode 2, whatever the lower half
    // holds.
    const auto mode =
        static_cast<std::uint16_t>(object_word(body.node, MODEL_NODE_SIDE_MODE) >> 16);
    if (mode == HOLE_MODE_DIAMETERS_ONLY) return false;
    const persistent_object* point = word_value(body, 0);
    const persistent_object* depth = word_value(body, depth_word);
    const class_id parameters = parameter_node_class();
    // One parameter node alone is not enough to hide the depth; a missing point or depth also
    // leaves it shown. The caller passes the depth word because it is 8 for bodies 12 and 13 but 7
    // for body 14.
    const bool both = point != nullptr && depth != nullptr && point->class_id == parameters &&
                      depth->class_id == parameters;
    return !both;
}

// The tip of a hole: its angle from the class's tolerance (a flat bottom below it), the apex on
// the axis past the depth, and the angle's legs of one handle about the axis.
void hole_tip(const axis_body& body, const evaluator_context* context, const evaluator_vec& side,
              double tip_value, double diameter, double depth, const axis_body_constants& k,
              persistent_object* item) {
    // An unset tip angle arrives as 0.0 and so takes the flat-bottom angle, which also keeps the
    // tangent below away from zero. The scaling by k_ang must come after this test, since the
    // tolerance applies to the stored value.
    double beta = tip_value < k.tol_tip ? flat_tip_degrees : tip_value;
    beta *= k.k_ang;
    // Beta is measured from the axis to the flank, so the apex lies the radius over tan(beta) past
    // the depth. Were k_r one half, a diameter of 10, a depth of 30 and a tangent of 1 would put
    // it 35 along the axis.
    const evaluator_vec tip = body.o + ((diameter / std::tan(beta)) * k.k_r + depth) * body.d;
    // This is the same test with the same tolerance that the callers' side_of made. Both therefore
    // switch together: side and up are either S and the axis, or the view's first and second axes.
    // Changing one tolerance alone would mix the two pairs.
    const evaluator_vec cross = evaluator_cross(axis_vec(context->normal), body.d);
    const evaluator_vec up =
        evaluator_dot(cross, cross) >= k.tol_tip ? body.d : axis_vec(context->second_axis);
    const double h = handle_length(context);
    // The legs leave the apex at beta to either side of up, so the angle drawn between them is
    // twice beta: a beta of 59 degrees opens 118.
    axis_points_set(item, tip, tip + h * (std::cos(beta) * up + std::sin(beta) * side),
                    tip + h * (std::cos(beta) * up - std::sin(beta) * side));
}

// The two holes of a module hold their definition to the definition schema and take the write
// barrier on the node and its definition, though they store nothing there.
void hole_definition_mark(axis_body* body) {
    // Both callers have already returned on a null definition.
    object_assert_class(body->definition, definition_root_class());
    if (body->node != nullptr) object_barrier(body->node);
    if (body->definition != nullptr) object_barrier(body->definition);
}

}  // namespace

// ---- Declarations: n items whatever the status.
#define AXIS_BODY_DECLARE(N)                                                                       \
    std::int32_t body_def_##N##_declare(persistent_object* node, const evaluator_context* context, \
                                        std::int32_t* slots, std::int32_t* status) {               \
        return declare_then_evaluate(node, context, slots, status, body_def_##N##_inputs,          \
                                     descriptor_count(body_def_##N##_inputs),                      \
                                     body_def_##N##_evaluate);                                     \
    }
// The number is pasted into the names of the input table and the evaluator, so a further body
// needs both under matching names. The item count is taken from the table, while the evaluator
// states its slot count itself; the two must agree.
AXIS_BODY_DECLARE(8)
AXIS_BODY_DECLARE(9)
AXIS_BODY_DECLARE(10)
AXIS_BODY_DECLARE(11)
AXIS_BODY_DECLARE(12)
AXIS_BODY_DECLARE(13)
AXIS_BODY_DECLARE(14)
AXIS_BODY_DECLARE(15)
#undef AXIS_BODY_DECLARE

void body_def_8_evaluate(persistent_object* node, const evaluator_context* context,
                         std::int32_t* slots, std::int32_t* status) {
    const axis_body_constants& k = body_def_8_constants;
    axis_body body;
    // The count must equal the number of entries in body_def_8_inputs.
    axis_body_items(node, slots, 5, &body);
    if (body.definition == nullptr) return;
    // Indexed by item: sizes, height, corner and taper. Only the height, item 2, takes the
    // resolved lookup.
    const std::int32_t words[5] = {9, 10, 11, 12, 13};
    for (std::int32_t i = 0; i < 5; ++i)
        evaluator_item_value_set(body.items[i],
                                 i == 2 ? resolved_value(body, 11) : word_value(body, words[i]));
    // Read as its creation reads them; the answers are not needed here.
    std::uint32_t record_words[3] = {};
    double record_point[3] = {}, axis[3] = {};
    point_record_check(&object_words(body.definition)[AXIS_POINT], record_words, record_point,
                       status);
    param_vector_get(&object_words(body.definition)[AXIS_DIRECTION], axis, status);
    *status = 0;
    // The status was cleared just above, so a failure of the two reads does not stop the drawing;
    // from here on only a failed transform does.
    if (!axis_body_place(&body, status)) return;
    const double a = v_of(word_value(body, 9)), b = v_of(word_value(body, 10));
    double c = v_of(resolved_value(body, 11));
    const double e = v_of(word_value(body, 12)), theta = v_of(word_value(body, 13)) * k.k_ang;
    // Taken from the true height, before a tiny one is replaced below. A height of 0 thus gives no
    // sideways lean, and the taper's second leg runs straight along u.
    const double t = std::tan(theta) * c;
    // Keeps the height line and the taper legs from shrinking to a point. Only the geometry uses
    // the replacement; the item already holds the real value.
    if (c <= k.tol_len) c = small_height;
    double second[3] = {};
    matrix4_apply_vector(body.matrix, &object_words(body.definition)[BODY_DEF_8_SECOND_DIRECTION],
                         second, status);
    if (*status != 0) return;
    const evaluator_vec u = body.d, w = axis_vec(second);
    // The third edge direction: the first size runs along w, the second along n and the height
    // along u.
    const evaluator_vec n = unit_if(evaluator_cross(u, w), k.tol_len);
    const double g = handle_length(context) * k.k_hs;
    const evaluator_vec normal = axis_vec(context->normal);
    // These are switches, not lengths. If the normal has a component of 0.8 along w, f_w is 1: the
    // start point q moves along w and the first size is drawn backwards along -w. With f_w 0
    // neither happens.
    const double f_w = evaluator_dot(normal, w) >= k.tol_side ? 1.0 : 0.0;
    const double f_n = evaluator_dot(normal, n) >= k.tol_side ? 1.0 : 0.0;
    const evaluator_vec w_shown = f_w == 1.0 ? -1.0 * w : w;
    const evaluator_vec n_shown = f_n == 1.0 ? -1.0 * n : n;
    const evaluator_vec q = body.o + (a * f_w * k.k_off) * w + (b * f_n * k.k_off) * n;
    // Each line is shifted by g at right angles to its own run: the first size along n, the second
    // along u, the height along w.
    const evaluator_vec a0 = q + g * n_shown, a1 = q + g * u, a2 = q + g * w_shown;
    axis_points_set(body.items[0], a0, a0 + a * w_shown);
    axis_points_set(body.items[1], a1, a1 + b * n_shown);
    axis_points_set(body.items[2], a2, a2 + c * u);
    // The centre of the rounding at the corner where w is zero and n is b. With b 30 and a corner
    // of 5 it lies 5 along w and 25 along n, and the handle runs diagonally back towards that
    // corner.
    const evaluator_vec a3 = body.o + e * w + (b - e) * n;
    axis_points_set(body.items[3], a3, a3 + (std::sqrt(k.k_diag) * e * k.k_off) * (n - w));
    // Since t is tan(theta) times the height, this direction leans from u towards -w by theta. A
    // height of 10 and a tangent of 0.1 give the direction (-1, 10) before it is normalised.
    const evaluator_vec r = unit_if(-t * w + c * u, k.tol_len);
    const evaluator_vec a4 = body.o + (a * k.k_off) * w;
    axis_points_set(body.items[4], a4, a4 + c * u, a4 + c * r);
}

void body_def_9_evaluate(persistent_object* node, const evaluator_context* context,
                         std::int32_t* slots, std::int32_t* status) {
    const axis_body_constants& k = body_def_9_constants;
    axis_body body;
    axis_body_items(node, slots, 3, &body);
    // Placed before the values are set, as in bodies 10 and 11: if the placement fails, the items
    // receive neither values nor points here. Bodies 12 to 15 hand over at least some values
    // first.
    if (!axis_body_place(&body, status)) return;
    evaluator_item_value_set(body.items[0], resolved_value(body, 6));
    evaluator_item_value_set(body.items[1], word_value(body, 7));
    evaluator_item_value_set(body.items[2], word_value(body, 8));
    bool along = false;
    const evaluator_vec s = side_of(body.d, axis_vec(context->normal), k.tol_view, context, &along);
    const double diameter = v_of(resolved_value(body, 6)), length = v_of(word_value(body, 7));
    const double corner = v_of(word_value(body, 8));
    axis_points_set(body.items[0], body.o + (diameter * k.k_a) * s,
                    body.o - (diameter * k.k_a) * s);
    // The length line is spread evenly about O along the axis, so the body's point is treated as
    // the middle of its length, not as one end.
    const evaluator_vec j = body.o + (diameter * k.k_b - corner) * s;
    axis_points_set(body.items[1], j + (length * k.k_a) * body.d, j - (length * k.k_a) * body.d);
    // The rounding's centre lies outside the diameter by the corner and short of the end by the
    // same amount. Were k_a one half, diameter 20, length 10 and corner 2 would put it 12 out and
    // 3 along; the handle then runs inwards and towards the end.
    const evaluator_vec a2 =
        body.o + (diameter * k.k_a + corner) * s + (length * k.k_a - corner) * body.d;
    axis_points_set(body.items[2], a2, a2 + (std::sqrt(k.k_c) * corner * k.k_a) * (body.d - s));
}

void body_def_10_evaluate(persistent_object* node, const evaluator_context* context,
                          std::int32_t* slots, std::int32_t* status) {
    const axis_body_constants& k = body_def_10_constants;
    axis_body body;
    axis_body_items(node, slots, 2, &body);
    if (!axis_body_place(&body, status)) return;
    evaluator_item_value_set(body.items[0], resolved_value(body, 6));
    evaluator_item_value_set(body.items[1], word_value(body, 7));
    bool along = false;
    const evaluator_vec s = side_of(body.d, axis_vec(context->normal), k.tol_view, context, &along);
    // With S at right angles to a unit normal, this cross product points along the part of the
    // axis that lies in the view plane, so the size is drawn as the axis appears on screen. When
    // the view runs along the axis, S is the view's first axis and the second one completes the
    // pair.
    const evaluator_vec t = along
                                ? axis_vec(context->second_axis)
                                : unit_if(evaluator_cross(axis_vec(context->normal), s), k.tol_len);
    const double size = v_of(word_value(body, 7));
    double q = v_of(resolved_value(body, 6)) * k.k;
    axis_points_set(body.items[0], body.o + q * s, body.o - q * s);
    // Only the place of the size line depends on the mode. Were k one half, a diameter of 30 and a
    // size of 4 would centre it 15 out normally and 17 out in this mode. The diameter's points are
    // set before q grows.
    if (object_word(body.definition, BODY_DEF_10_MODE_WORD) == BODY_DEF_10_SIZE_OUTSIDE)
        q += size * k.k;
    const evaluator_vec e = body.o + q * s;
    axis_points_set(body.items[1], e + (size * k.k) * t, e - (size * k.k) * t);
}

void body_def_11_evaluate(persistent_object* node, const evaluator_context* context,
                          std::int32_t* slots, std::int32_t* status) {
    const axis_body_constants& k = body_def_11_constants;
    axis_body body;
    axis_body_items(node, slots, 2, &body);
    if (!axis_body_place(&body, status)) return;
    evaluator_item_value_set(body.items[0], resolved_value(body, 6));
    evaluator_item_value_set(body.items[1], word_value(body, 7));
    bool along = false;
    const evaluator_vec s = side_of(body.d, axis_vec(context->normal), k.tol_view, context, &along);
    const double q = v_of(resolved_value(body, 6)) * k.k, length = v_of(word_value(body, 7));
    axis_points_set(body.items[0], body.o + q * s, body.o - q * s);
    const evaluator_vec e = body.o + q * s;
    // Centred on the edge of the diameter, so O counts as the middle of the length here too.
    axis_points_set(body.items[1], e + (length * k.k) * body.d, e - (length * k.k) * body.d);
}

void body_def_12_evaluate(persistent_object* node, const evaluator_context* context,
                          std::int32_t* slots, std::int32_t* status) {
    const axis_body_constants& k = body_def_12_constants;
    axis_body body;
    axis_body_items(node, slots, 5, &body);
    if (body.definition == nullptr) return;
    hole_definition_mark(&body);
    evaluator_item_value_set(body.items[0], word_value(body, 6));
    evaluator_item_value_set(body.items[1], resolved_value(body, 8));
    evaluator_item_value_set(body.items[2], word_value(body, 7));
    evaluator_item_value_set(body.items[3], word_value(body, 9));
    evaluator_item_value_set(body.items[4], word_value(body, 10));
    // The values are already set, so a failed placement leaves the items with current values but
    // without new points.
    if (!axis_body_place(&body, status)) return;
    bool along = false;
    // Normal first and tol_tip as the tolerance: hole_tip repeats this exact test and relies on
    // the same answer.
    const evaluator_vec s = side_of(axis_vec(context->normal), body.d, k.tol_tip, context, &along);
    const double small = v_of(word_value(body, 6)), large = v_of(word_value(body, 7));
    const double alpha = v_of(word_value(body, 9)), depth = v_of(resolved_value(body, 8));
    // The cone angle is measured from the axis to the flank, like beta in hole_tip. An absent
    // angle counts as 0 and leads to the value-only branch below.
    const double t = std::tan(alpha * k.k_ang);
    const double h = handle_length(context), w = large * k.k_r, g = h * k.k_gap;
    const evaluator_vec gap = -g * body.d;
    const evaluator_vec a2 = body.o + w * s, b2 = body.o - w * s;
    // The cone's small diameter at its depth and its angle at the apex, the legs out past the
    // rim; a cone without angle has neither depth nor apex: both keep their values only.
    if (std::abs(t) > k.tol_len && std::isfinite(t)) {
        // The cone narrows from the large to the small diameter over the difference of radii
        // divided by t. Were k_r one half, 20 narrowing to 10 at a tangent of 1 would reach the
        // small diameter 5 deep and the apex 10 deep.
        const evaluator_vec l = body.o + ((large - small) / t * k.k_r) * body.d;
        axis_points_set(body.items[0], l + (small * k.k_r) * s, l - (small * k.k_r) * s);
        const evaluator_vec apex = body.o + (large / t * k.k_r) * body.d;
        axis_points_set(body.items[3], apex, a2 + (g * k.k_ext) * unit_if(a2 - apex, k.tol_len),
                        b2 + (g * k.k_ext) * unit_if(b2 - apex, k.tol_len));
    } else {
        evaluator_item_state_set(body.items[0], evaluator_state_value_only);
        evaluator_item_state_set(body.items[3], evaluator_state_value_only);
    }
    // Lifted off the mouth against the axis, so the line does not lie on the rim.
    axis_points_set(body.items[2], a2 + gap, b2 + gap);
    // Depth and tip go off together because the tip is built on the depth; the items set above
    // keep their state.
    if (!hole_shows_depth(body, 8)) {
        evaluator_item_state_set(body.items[4], evaluator_state_off);
        evaluator_item_state_set(body.items[1], evaluator_state_off);
        return;
    }
    const evaluator_vec a1 = body.o + (g + w) * s;
    axis_points_set(body.items[1], a1, a1 + depth * body.d);
    // The tip belongs to the small bore, so it takes the small diameter, not the one at the mouth.
    hole_tip(body, context, s, v_of(word_value(body, 10)), small, depth, k, body.items[4]);
}

void body_def_13_evaluate(persistent_object* node, const evaluator_context* context,
                          std::int32_t* slots, std::int32_t* status) {
    const axis_body_constants& k = body_def_13_constants;
    axis_body body;
    axis_body_items(node, slots, 5, &body);
    if (body.definition == nullptr) return;
    hole_definition_mark(&body);
    // Items follow the table, not the words: large diameter from word 7, step depth from 9, small
    // diameter from 6, depth from 8.
    evaluator_item_value_set(body.items[0], word_value(body, 7));
    evaluator_item_value_set(body.items[1], word_value(body, 9));
    evaluator_item_value_set(body.items[2], word_value(body, 6));
    evaluator_item_value_set(body.items[3], resolved_value(body, 8));
    evaluator_item_value_set(body.items[4], word_value(body, 10));
    if (!axis_body_place(&body, status)) return;
    bool along = false;
    const evaluator_vec s = side_of(axis_vec(context->normal), body.d, k.tol_tip, context, &along);
    const double small = v_of(word_value(body, 6)), large = v_of(word_value(body, 7));
    const double step = v_of(word_value(body, 9)), depth = v_of(resolved_value(body, 8));
    const double h = handle_length(context), w = large * k.k_r, g = h * k.k_gap;
    const evaluator_vec gap = -g * body.d;
    axis_points_set(body.items[0], body.o + w * s + gap, body.o - w * s + gap);
    const evaluator_vec a1 = body.o + (g + w) * s;
    axis_points_set(body.items[1], a1, a1 + step * body.d);
    const evaluator_vec l = body.o + step * body.d;
    // Drawn at the bottom of the step but moved back towards the mouth by the same gap as the
    // large diameter.
    axis_points_set(body.items[2], l + (small * k.k_r) * s + gap, l - (small * k.k_r) * s + gap);
    if (!hole_shows_depth(body, 8)) {
        evaluator_item_state_set(body.items[4], evaluator_state_off);
        evaluator_item_state_set(body.items[3], evaluator_state_off);
        return;
    }
    // The depth goes on the side opposite the step depth; both start level with the mouth and
    // would otherwise lie on one line.
    const evaluator_vec a3 = body.o - (g + w) * s;
    axis_points_set(body.items[3], a3, a3 + depth * body.d);
    hole_tip(body, context, s, v_of(word_value(body, 10)), small, depth, k, body.items[4]);
}

void body_def_14_evaluate(persistent_object* node, const evaluator_context* context,
                          std::int32_t* slots, std::int32_t* status) {
    const axis_body_constants& k = body_def_14_constants;
    axis_body body;
    axis_body_items(node, slots, 3, &body);
    if (body.definition == nullptr) return;
    evaluator_item_value_set(body.items[0], word_value(body, 6));
    evaluator_item_value_set(body.items[2], word_value(body, 8));
    std::uint32_t record_words[3] = {};
    double record_point[3] = {}, axis[3] = {};
    // The answers are not used, but unlike in body_def_8 a failure here ends the evaluation and
    // its status reaches the caller. The depth item has then not been given its value.
    point_record_check(&object_words(body.definition)[AXIS_POINT], record_words, record_point,
                       status);
    if (*status != 0) return;
    param_vector_get(&object_words(body.definition)[AXIS_DIRECTION], axis, status);
    if (*status != 0) return;
    evaluator_item_value_set(body.items[1], resolved_value(body, 7));
    if (!axis_body_place(&body, status)) return;
    bool along = false;
    const evaluator_vec s = side_of(axis_vec(context->normal), body.d, k.tol_tip, context, &along);
    const double diameter = v_of(word_value(body, 6)), depth = v_of(resolved_value(body, 7));
    const double w = diameter * k.k_r, g = handle_length(context) * k.k_gap;
    axis_points_set(body.items[0], body.o + w * s, body.o - w * s);
    // The depth is in word 7 here, not 8 as in the other holes.
    if (!hole_shows_depth(body, 7)) {
        evaluator_item_state_set(body.items[2], evaluator_state_off);
        evaluator_item_state_set(body.items[1], evaluator_state_off);
        return;
    }
    const evaluator_vec a1 = body.o + (w + g) * s;
    axis_points_set(body.items[1], a1, a1 + depth * body.d);
    hole_tip(body, context, s, v_of(word_value(body, 8)), diameter, depth, k, body.items[2]);
}

void body_def_15_evaluate(persistent_object* node, const evaluator_context* context,
                          std::int32_t* slots, std::int32_t* status) {
    const axis_body_constants& k = body_def_15_constants;
    axis_body body;
    axis_body_items(node, slots, 3, &body);
    if (body.definition == nullptr) return;
    evaluator_item_value_set(body.items[0], word_value(body, 6));
    evaluator_item_value_set(body.items[1], resolved_value(body, 7));
    evaluator_item_value_set(body.items[2], word_value(body, 8));
    if (!axis_body_place(&body, status)) return;
    const double diameter = v_of(word_value(body, 6)), length = v_of(resolved_value(body, 7));
    const double gamma = v_of(word_value(body, 8)) * k.k_ang;
    // The eye direction without its part along the axis: the rim is shown on the side seen.
    const evaluator_vec eye = context->projection == 0.0  // exact: a parallel view has none
                                  ? -1.0 * axis_vec(context->normal)
                                  : body.o - axis_vec(context->eye);
    // Dropping the part along the axis leaves the line of sight as seen square to the axis: for an
    // axis (0, 0, 1), a direction (1, 0, 2) becomes (1, 0, 0).
    evaluator_vec p = eye - evaluator_dot(eye, body.d) * body.d;
    evaluator_vec s{};
    if (evaluator_length(p) >= k.tol_p) {
        p = unit_if(p, k.tol_p);
        // At right angles to both the axis and the line of sight, so the diameter is drawn across
        // the view at its full width.
        s = evaluator_cross(body.d, p);
    } else {
        // Looking straight down the axis leaves nothing to cross with, and any direction across
        // the axis shows the rim equally well.
        s = evaluator_fallback_perpendicular(body.d, k.tol_p);
    }
    const evaluator_vec g = (diameter * k.k_r) * s;
    const evaluator_vec a0 = body.o + g;
    axis_points_set(body.items[0], a0, body.o - g);
    // Starts on the same side as the diameter's first point, at a distance from the axis that
    // k_side sets as a multiple of the radius.
    const evaluator_vec a1 = body.o + k.k_side * g;
    axis_points_set(body.items[1], a1, a1 + length * body.d);
    s = unit_if(s, k.tol_p);
    const double h = handle_length(context);
    // The first leg points straight out from the rim; the second is turned from it by gamma
    // towards the axis direction. At 0 the legs coincide, which is also the picture for a missing
    // angle, and at 90 degrees the second runs along the axis.
    axis_points_set(body.items[2], a0, a0 + h * s,
                    a0 + h * (std::sin(gamma) * body.d + std::cos(gamma) * s));
}
