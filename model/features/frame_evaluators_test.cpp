// The frame and placed-value evaluators on the real store, entity database and kernel: the offset
// frame's lengths and angle on its stored frame and on a kernel face's plane, the angle on the
// frame of two block edges, and the value references and states of the placed values.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "entitydb/entity_classes.h"
#include "model/features/evaluator_constants.h"
#include "model/features/evaluator_items.h"
#include "model/features/feature_handlers.h"
#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/reference_kinds.h"
#include "model/nodes/relation_definitions.h"
#include "model/rebuild/curve_features.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/features/evaluator_frames.h"
#include "services/features/features.h"
#include "services/kernel/kernel.h"
#include "testsupport/class_module_double.h"

namespace {

using evaluator_constants::c_half;
using evaluator_constants::k_angle;

// Absolute tolerance for point coordinates, unit lengths and the axis search. Displayed values are
// compared with 0.0 instead, because a value has to reach its item unchanged.
constexpr double near = 1e-9;

// Compares component by component with non-fatal checks, so one wrong point reports all its wrong
// coordinates and the test goes on. The word selects which of the item's points is read: anchor,
// end or arc.
void expect_point(const persistent_object* item, std::int32_t word, const evaluator_vec& want,
                  const char* what) {
    const evaluator_vec got = evaluator_item_point(item, word);
    for (std::int32_t k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], near) << what << " [" << k << "]";
}

// The tests build a definition out of small value and holder objects, wrap it in a node with
// node_of, and pass that to evaluate, which returns the items for comparison with positions
// computed in the test.
class FrameEvaluators : public nodes_test::CurrentContainer {
protected:
    static persistent_object* value(double v) {
        persistent_object* made = object_create_current(param_value_class());
        object_double_set(made, NUMBERED_VALUE, v);
        return made;
    }
    // A plain object whose words the test fills (form, value and link holders).
    static persistent_object* holder() {
        // The static makes the class be defined once, however many holders the tests create. The
        // highest word filled in a holder is 7, the last direction component in offset_frame.
        static const class_id cls = class_define("frame_evaluators_test_holder", CLASS_NONE, 12);
        return object_create_current(cls);
    }
    persistent_object* node_of(persistent_object* definition) {
        persistent_object* made = new_node();
        object_ref_set(made, NODE_DEFINITION, definition);
        return made;
    }
    // Relation records add one step between a definition and its reference: the definition word
    // holds the record, the record holds the reference, and the reference holds the value. The
    // angle test and both placed-value parts go through it.
    static persistent_object* record_of(persistent_object* reference) {
        persistent_object* record = model_item_create(relation_record_class());
        object_ref_set(record, RELATION_RECORD_REFERENCE, reference);
        return record;
    }
    // Declares and evaluates the node through its class's callback.
    static std::vector<persistent_object*> evaluate(persistent_object* node,
                                                    const evaluator_context& context,
                                                    std::int32_t* status, std::int32_t* count) {
        // The evaluator writes its items into this fixed array, which ends with the call. The item
        // pointers are therefore copied into the returned vector before the function leaves.
        std::array<std::int32_t, EVALUATOR_INPUTS_CAPACITY> slots{};
        *status = 0;  // as class operation 16 hands it over
        *count = definition_evaluator_get(node)(node, &context, slots.data(), status);
        std::vector<persistent_object*> items;
        // A zero or negative count leaves the vector empty, so callers assert the count before
        // they index the items.
        for (std::int32_t k = 0; k < *count; ++k)
            items.push_back(evaluator_input_at(slots.data(), k));
        // Checked here so that tests which look only at states and value references also notice a
        // broken point.
        for (const persistent_object* item : items)
            EXPECT_TRUE(evaluator_item_points_finite(item)) << "no point holds a NaN or infinity";
        return items;
    }
    static evaluator_context top_view() {
        evaluator_context context{};
        evaluator_context_current_get(&context);
        return context;
    }
    // The mirror entities of a block's edges.
    static std::vector<std::uint32_t> edge_entities(kernel_tag body) {
        // The kernel hands over an array that the caller must release. The edge tags are turned
        // into entity numbers first, and those no longer depend on the array when mem_free runs.
        std::int32_t count = 0;
        kernel_tag* edges = nullptr;
        EXPECT_EQ(kernel_entity_items_c(body, &count, &edges), 0);
        std::vector<std::uint32_t> out;
        for (std::int32_t k = 0; k < count; ++k)
            out.push_back(mirror_entity_make(edges[k], COMPOUND_CLASS_MEMBER));
        mem_free(edges);
        return out;
    }
    // Uses EXPECT because a fatal gtest assertion cannot stand in a function that returns a value.
    // A failed call is reported and the tag is still returned.
    static kernel_tag block(const double corner[3], const double size[3]) {
        kernel_tag made = 0;
        EXPECT_EQ(kernel_block_make(corner, size, &made), 0);
        return made;
    }
    // The form is returned beside the node so that a test can read its words again after the
    // evaluation.
    struct OffsetFrame {
        persistent_object* node;
        persistent_object* form;
    };
    // An offset frame of the form with its stored frame at o along d, showing lengths 4 and 3,
    // width 2 (50 in form 6) and the angle in degrees.
    OffsetFrame offset_frame(std::uint32_t form_word, const evaluator_vec& o,
                             const evaluator_vec& d, double angle_degrees) {
        const class_id cls = class_module_double::class_named("offset_frame_def");
        // The class outlives one call, and the first test alone calls this helper four times, so
        // the attributes are defined on first use only. Both are defined together, so finding the
        // first one is enough to know that both exist.
        if (attr_key_by_name(cls, "offset_first_length") == ATTR_KEY_NONE) {
            attr_define(cls, "offset_first_length", ATTR_OBJECT, ATTR_SCALAR, CLASS_NONE, 0);
            attr_define(cls, "offset_second_length", ATTR_OBJECT, ATTR_SCALAR, CLASS_NONE, 0);
        }
        persistent_object* definition = object_create_current(cls);
        attr_object_set(definition, attr_key_by_name(cls, "offset_first_length"), value(4.0));
        attr_object_set(definition, attr_key_by_name(cls, "offset_second_length"), value(3.0));
        persistent_object* form = holder();
        object_word_set(form, 2, form_word);
        // Words 3 to 5 receive the recognisable numbers 103, 104 and 105, so that the kernel
        // fallback test can tell whether the evaluation overwrote any of them.
        for (std::uint32_t k = 3; k < 6; ++k)
            object_word_set(form, static_cast<std::int32_t>(k), 100u + k);
        object_ref_set(definition, 0, form);
        persistent_object* angle = holder();
        object_ref_set(angle, 2, value(angle_degrees));
        object_ref_set(definition, 4, angle);
        persistent_object* width = holder();
        // The two widths differ on purpose: an item showing 2 was read from word 3 and one showing
        // 50 from word 2, so the shown number reveals which word the form selected.
        object_ref_set(width, 3, value(2.0));
        object_ref_set(width, 2, value(50.0));
        object_ref_set(definition, 5, width);
        persistent_object* values = holder();
        // Words 2 to 4 take the origin and words 5 to 7 the direction. With o = (1, 2, 3) and d =
        // (0, 1, 0), word 4 holds the value 3 and word 6 the value 1.
        for (std::size_t k = 0; k < 3; ++k) {
            object_ref_set(values, 2 + static_cast<std::int32_t>(k), value(o[k]));
            object_ref_set(values, 5 + static_cast<std::int32_t>(k), value(d[k]));
        }
        object_ref_set(definition, 7, values);
        return {node_of(definition), form};
    }
};

// ---- Offset frame

// The lengths stand on the origin, half the width to each side along n x d (the view's first
// axis when d runs along the view's normal); the angle starts at the width's anchor. Form 5 and
// above take the stored frame without a check, even a stored frame without direction.
TEST_F(FrameEvaluators, TheOffsetFrameShowsItsValuesOnItsStoredFrame) {
    struct Case {
        const char* name;
        std::uint32_t form;
        evaluator_vec o, d;
        double angle;
        evaluator_vec side;  // the side direction expected
        std::int32_t status;
    };
    // The sides are written out by hand from n x d with the view normal n = (0, 0, 1). For d = (0,
    // 1, 0) this gives (-1, 0, 0). For d along n, and for a zero d, the product vanishes and the
    // side is the view's first axis (1, 0, 0).
    const Case cases[] = {
        {"d along the normal", 5, {1, 2, 3}, {0, 0, 1}, 90.0, {1, 0, 0}, 0},
        {"d in the view plane, checked", 1, {1, 2, 3}, {0, 1, 0}, 30.0, {-1, 0, 0}, 0},
        {"angle 0", 2, {0, 0, 0}, {0, 1, 0}, 0.0, {-1, 0, 0}, 0},
        {"no stored direction, form 5: no check", 5, {1, 1, 1}, {0, 0, 0}, 45.0, {1, 0, 0}, 0},
    };
    const evaluator_context context = top_view();
    for (const Case& c : cases) {
        const OffsetFrame frame = offset_frame(c.form, c.o, c.d, c.angle);
        std::int32_t status = -1, count = -1;
        const std::vector<persistent_object*> items =
            evaluate(frame.node, context, &status, &count);
        EXPECT_EQ(status, c.status) << c.name;
        ASSERT_EQ(count, 4) << c.name;
        // Half the width of 2, so h is 1. In the first case o = (1, 2, 3) and side = (1, 0, 0) put
        // first at (2, 2, 3); the lengths 4 and 3 along d end at (2, 2, 7) and (2, 2, 6), and the
        // width starts at (0, 2, 3). In the case without direction d is zero, so both lengths end
        // on their anchors.
        const double h = 2.0 * c_half;
        const evaluator_vec first = c.o + h * c.side;
        expect_point(items[0], EVALUATOR_INPUT_ANCHOR, first, c.name);
        expect_point(items[0], EVALUATOR_INPUT_END, first + 4.0 * c.d, c.name);
        expect_point(items[1], EVALUATOR_INPUT_ANCHOR, c.o - h * c.side, c.name);
        expect_point(items[1], EVALUATOR_INPUT_END, first, c.name);
        expect_point(items[2], EVALUATOR_INPUT_ANCHOR, first, c.name);
        expect_point(items[2], EVALUATOR_INPUT_END, first + 3.0 * c.d, c.name);
        const double a = c.angle * k_angle;
        // End and arc lie one unit from the anchor when d is a unit vector, turned by the angle to
        // either side of the direction opposite to side. For 30 degrees with o = (1, 2, 3) and
        // side = (-1, 0, 0), the anchor is (2, 2, 3), the end about (2.866, 1.5, 3) and the arc
        // about (2.866, 2.5, 3).
        const evaluator_vec base = (c.o - h * c.side) - std::cos(a) * c.side;
        expect_point(items[3], EVALUATOR_INPUT_ANCHOR, c.o - h * c.side, c.name);
        expect_point(items[3], EVALUATOR_INPUT_END, base - std::sin(a) * c.d, c.name);
        expect_point(items[3], EVALUATOR_INPUT_ARC, base + std::sin(a) * c.d, c.name);
        // With sin 0 = 0 both points reduce to base. In the angle 0 case the anchor is (1, 0, 0),
        // and end and arc meet at (2, 0, 0).
        if (c.angle == 0.0)  // exact: the angle's value is set to 0
            expect_point(items[3], EVALUATOR_INPUT_ARC,
                         evaluator_item_point(items[3], EVALUATOR_INPUT_END), "value 0: C = B");
    }
}

// Form 6 shows the width of the width object's word 2; a stored frame without direction under a
// checked form takes the frame of the linked face from the kernel (its plane's origin and normal),
// keeps the form's words, and answers the check's status.
TEST_F(FrameEvaluators, TheOffsetFrameFallsBackToTheKernelFace) {
    const evaluator_context context = top_view();
    const OffsetFrame wide = offset_frame(6, {0, 0, 0}, {0, 1, 0}, 0.0);
    std::int32_t status = -1, count = -1;
    std::vector<persistent_object*> items = evaluate(wide.node, context, &status, &count);
    ASSERT_EQ(count, 4);
    // Item 1 is the width; the ordinary forms would show 2 here.
    EXPECT_NEAR(evaluator_item_value(items[1]), 50.0, 0.0);

    // The three sizes differ, so a position of 1, 2 or 3 along an axis fits the far face of that
    // axis alone.
    const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
    const kernel_tag body = block(corner, size);
    std::int32_t face_count = 0;
    kernel_tag* faces = nullptr;
    ASSERT_EQ(kernel_entity_items_b(body, &face_count, &faces), 0);
    ASSERT_GT(face_count, 0);
    // The tag is copied out before the array is released. Nothing is assumed about which of the
    // block's faces comes first, so the checks below accept any axis and either side.
    const kernel_tag face = faces[0];
    mem_free(faces);
    persistent_object* end = new_node();
    // The node's result names the body, and the attribute on the face and the link created below
    // receive the same numbers, 1 and 0, so that the link leads to this face.
    object_word_set(end, MODEL_NODE_RESULT, static_cast<std::uint32_t>(body));
    node_link_attribute_set(face, end, 1, 0);
    persistent_object* link = nullptr;
    one_ended_link_create(end, 1, 0, &link);

    // Form 1 is checked and the zero direction fails that check. The stored origin (5, 5, 5) lies
    // off the block, so an evaluation that kept it would miss both accepted positions below, 0 and
    // the block's size.
    const OffsetFrame frame = offset_frame(1, {5, 5, 5}, {0, 0, 0}, 0.0);
    persistent_object* link_holder = holder();
    object_ref_set(link_holder, 2, link);
    // The link sits two steps down: word 2 of the definition holds the holder, and word 2 of the
    // holder holds the link.
    object_ref_set(object_ref(frame.node, NODE_DEFINITION), 2, link_holder);
    items = evaluate(frame.node, context, &status, &count);
    EXPECT_EQ(status, CURVE_DIRECTION_NONE);
    ASSERT_EQ(count, 4);
    // The form must still read 1, 103, 104, 105: the fallback changes where the frame comes from,
    // not the stored form.
    for (std::int32_t k = 2; k < 6; ++k)
        EXPECT_EQ(object_word(frame.form, k), k == 2 ? 1u : 100u + static_cast<std::uint32_t>(k));
    // The face's plane: its normal runs along one axis and the origin lies on the face.
    const evaluator_vec first = evaluator_item_point(items[0], EVALUATOR_INPUT_ANCHOR);
    const evaluator_vec end_point = evaluator_item_point(items[0], EVALUATOR_INPUT_END);
    // The first length is 4 along d, so a quarter of the way from its anchor to its end is d
    // itself, which must have length 1.
    const evaluator_vec d = 0.25 * (end_point - first);
    EXPECT_NEAR(evaluator_length(d), 1.0, near);
    std::int32_t axis = -1;
    for (std::int32_t k = 0; k < 3; ++k)
        if (std::abs(std::abs(d[static_cast<std::size_t>(k)]) - 1.0) < near) axis = k;
    ASSERT_GE(axis, 0);
    // The anchors of items 0 and 1 lie half the width to either side of the origin, so their
    // midpoint is the origin whichever side direction was chosen.
    const evaluator_vec origin =
        0.5 * (first + evaluator_item_point(items[1], EVALUATOR_INPUT_ANCHOR));
    // Only the coordinate along the normal is tested, since the plane's origin may lie anywhere
    // within the plane. It must be 0 or the block's size on that axis.
    const double on = origin[static_cast<std::size_t>(axis)];
    EXPECT_TRUE(std::abs(on) < near || std::abs(on - size[axis]) < near) << on;
}

// ---- Frame angle

// The angle stands on the frame of two edges: the anchor on the first edge's line, the end one
// unit against the second axis, the arc point turned by the angle towards the third; value 0 gives
// C = B. An edge without a line, or two parallel edges, give no frame: the value is kept, state 2,
// and the array stays with the caller.
TEST_F(FrameEvaluators, TheFrameAngleStandsOnTheFrameOfTwoEdges) {
    const double corner[3] = {0, 0, 0}, size[3] = {2, 3, 4};
    const kernel_tag body = block(corner, size);
    std::uint32_t along_x = 0, along_y = 0, other_x = 0;
    evaluator_vec x_point{}, x_direction{}, y_direction{};
    for (const std::uint32_t edge : edge_entities(body)) {
        double point[3] = {}, direction[3] = {};
        std::int32_t kind = 0, status = -1;
        feature_axis_get(&edge, point, direction, &kind, &status);
        ASSERT_EQ(status, 0);
        // Edges of this block run along an axis in either sense, hence the absolute value. The
        // first two x edges and the first y edge are kept, with 0 meaning not found yet; the
        // remaining edges match no branch. The directions are stored as read, because their sense
        // decides the expected axes.
        if (std::abs(direction[0]) > 0.5 && along_x == 0) {
            along_x = edge;
            x_point = {point[0], point[1], point[2]};
            x_direction = {direction[0], direction[1], direction[2]};
        } else if (std::abs(direction[0]) > 0.5 && other_x == 0) {
            other_x = edge;
        } else if (std::abs(direction[1]) > 0.5 && along_y == 0) {
            along_y = edge;
            y_direction = {direction[0], direction[1], direction[2]};
        }
    }
    ASSERT_NE(along_x, 0u);
    ASSERT_NE(along_y, 0u);
    ASSERT_NE(other_x, 0u);
    const class_id reference_class = class_define("frame_angle_test_reference", CLASS_NONE, 3);
    // Builds the chain node, definition, record, reference. Reference word 0 holds the angle's
    // value object, while words 1 and 2 hold the edge entities as plain numbers.
    const auto angle_node = [&](double degrees, std::uint32_t first, std::uint32_t second) {
        persistent_object* reference = object_create_current(reference_class);
        object_ref_set(reference, 0, value(degrees));
        object_word_set(reference, 1, first);
        object_word_set(reference, 2, second);
        persistent_object* definition =
            object_create_current(relation_definition_class("relation_def_19"));
        object_ref_set(definition, 4, record_of(reference));
        return node_of(definition);
    };
    const evaluator_vec a1 = evaluator_normalised(x_direction, 0.0);
    const evaluator_vec a2 = evaluator_normalised(y_direction, 0.0);
    // The order of the factors matters: if one edge runs the other way, a3 flips and the arc point
    // is expected on the opposite side.
    const evaluator_vec a3 = evaluator_cross(a1, a2);
    const evaluator_context context = top_view();
    for (const double degrees : {0.0, 90.0, 30.0}) {
        std::int32_t status = -1, count = -1;
        const std::vector<persistent_object*> items =
            evaluate(angle_node(degrees, along_x, along_y), context, &status, &count);
        EXPECT_EQ(status, 0) << degrees;
        ASSERT_EQ(count, 1);
        const double a = degrees * k_angle;
        expect_point(items[0], EVALUATOR_INPUT_ANCHOR, x_point, "anchor");
        expect_point(items[0], EVALUATOR_INPUT_END, x_point - a2, "end");
        // At 0 degrees this is the end point x_point - a2, at 90 degrees x_point + a3, and at 30
        // degrees about x_point - 0.866 a2 + 0.5 a3.
        expect_point(items[0], EVALUATOR_INPUT_ARC, x_point - std::cos(a) * a2 + std::sin(a) * a3,
                     "arc");
        EXPECT_EQ(evaluator_item_state(items[0]), evaluator_state_shown);
    }
    const std::uint32_t loose = entitydb_test::make(container_, CLASS_POINT.value);
    struct Failing {
        std::uint32_t first, second;
        std::int32_t status;
    };
    // A point entity and the entity number 0 have no axis, so the axis status comes back. The two
    // x edges do have axes, but parallel ones span no frame, which is answered with the status for
    // a kept value.
    for (const Failing f :
         {Failing{loose, along_y, FEATURE_AXIS_NONE}, Failing{along_x, 0, FEATURE_AXIS_NONE},
          Failing{along_x, other_x, EVALUATOR_VALUE_KEPT}}) {
        persistent_object* node = angle_node(10.0, f.first, f.second);
        std::int32_t status = -1, count = -1;
        const std::vector<persistent_object*> items = evaluate(node, context, &status, &count);
        EXPECT_EQ(status, f.status);
        ASSERT_EQ(count, 1) << "the array is kept";
        EXPECT_EQ(evaluator_item_state(items[0]), evaluator_state_value_only);
        EXPECT_NEAR(evaluator_item_value(items[0]), 10.0, 0.0);
        expect_point(items[0], EVALUATOR_INPUT_END, {0, 0, 0}, "no points");
    }
}

// ---- Placed values

// The three placed values name their value objects and take state 2, or 0 without one; on an
// instance the third shows only when its pattern member keeps a placement of its own.
TEST_F(FrameEvaluators, PlacedValuesNameTheirValuesAndSayWhichApply) {
    // The second value is reached through a record and a reference, yet the item must name the
    // scalar object itself.
    const auto septet = [&](persistent_object* scalar) {
        persistent_object* reference =
            object_create_current(relation_target_class(RELATION_TARGET_B));
        object_ref_set(reference, SEPTET_REFERENCE_SCALAR, scalar);
        return record_of(reference);
    };
    persistent_object* member_own = node(0, type_name_t14.text);
    // The placement is stored as an object number, not as a reference. member_bare has the same
    // type name but leaves this word unset, which separates a member without a placement from a
    // node that is no pattern member.
    object_word_set(member_own, MODEL_NODE_OBJECT_WORD_B, object_id(holder()));
    persistent_object* member_bare = node(0, type_name_t14.text);
    persistent_object* not_member = node(0, type_name_t9.text);
    // The placed node leads to its pattern member through word 7 of its own definition, which is a
    // different object from the definition being evaluated.
    const auto instance = [&](persistent_object* member) {
        persistent_object* placed = node(0, type_name_t8.text);
        persistent_object* definition =
            object_create_current(class_module_double::class_named("instance_test_def"));
        object_ref_set(definition, 7, member);
        object_ref_set(placed, NODE_DEFINITION, definition);
        return placed;
    };
    struct Case {
        const char* name;
        bool first;                 // definition word 7 set
        persistent_object* placed;  // the node's reference (word 20)
        std::array<std::int32_t, 3> states;
    };
    const Case cases[] = {
        {"all set, no instance", true, nullptr, {2, 2, 2}},
        {"word 7 null", false, nullptr, {0, 2, 2}},
        {"instance of a member with its own placement", true, instance(member_own), {2, 2, 2}},
        {"instance of a member without", true, instance(member_bare), {2, 2, 0}},
        {"instance of no pattern member", true, instance(not_member), {2, 2, 0}},
    };
    const evaluator_context context = top_view();
    for (const Case& c : cases) {
        persistent_object* definition =
            object_create_current(class_module_double::class_named("placement_values_def_3"));
        persistent_object* first = c.first ? value(1.0) : nullptr;
        persistent_object* second = value(2.0);
        persistent_object* third = value(3.0);
        // Words 7, 15 and 6 feed items 0, 1 and 2 in that order, so item order does not follow
        // word order.
        object_ref_set(definition, 7, first);
        object_ref_set(definition, 15, septet(second));
        object_ref_set(definition, 6, third);
        persistent_object* placed_values = node_of(definition);
        object_ref_set(placed_values, MODEL_NODE_REFERENCE, c.placed);
        std::int32_t status = -1, count = -1;
        const std::vector<persistent_object*> items =
            evaluate(placed_values, context, &status, &count);
        EXPECT_EQ(status, 0) << c.name;
        ASSERT_EQ(count, 3) << c.name;
        // A hidden third item must drop its reference too, although the value object stays in word
        // 6. A missing first value is already null, so it needs no special case.
        const persistent_object* wanted[3] = {first, second, c.states[2] == 0 ? nullptr : third};
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(evaluator_item_state(items[k]), c.states[k]) << c.name << " item " << k;
            EXPECT_EQ(evaluator_item_value_ref(items[k]), wanted[k]) << c.name << " item " << k;
        }
    }

    persistent_object* definition =
        object_create_current(class_module_double::class_named("placement_values_def_4"));
    const auto quad = [&](persistent_object* scalar) {
        persistent_object* reference =
            object_create_current(relation_target_class(RELATION_TARGET_A));
        object_ref_set(reference, QUAD_REFERENCE_SCALAR, scalar);
        return record_of(reference);
    };
    // Four separate objects are compared by address, so a swapped pair shows up. Words 0 and 1
    // hold items 0 and 2 directly; words 10 and 11 hold items 1 and 3 behind a record and a
    // reference.
    persistent_object* values[4] = {value(1.0), value(2.0), value(3.0), value(4.0)};
    object_ref_set(definition, 0, values[0]);
    object_ref_set(definition, 10, quad(values[1]));
    object_ref_set(definition, 1, values[2]);
    object_ref_set(definition, 11, quad(values[3]));
    std::int32_t status = -1, count = -1;
    const std::vector<persistent_object*> items =
        evaluate(node_of(definition), context, &status, &count);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(count, 4);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(evaluator_item_value_ref(items[k]), values[k]) << k;
        EXPECT_EQ(evaluator_item_state(items[k]), evaluator_state_value_only) << k;
    }
}

}  // namespace
