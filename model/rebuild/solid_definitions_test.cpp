// The definitions of solid features on the real store: the sub-kind groups and the tests that
// follow them, the parameter pairs by group with their values, the ordered parameter inputs
// written back in the same order, the stored frame, and the consistency check's rules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "access/access.h"
#include "archive/entries.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "model/features/body_records.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_kinds.h"
#include "kernel_if/kernel_wrappers.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"
#include "services/shared/reference_vectors.h"

namespace {

using rebuild_test::definition_of;
using rebuild_test::parameter;

class SolidDefinitions : public nodes_test::CurrentContainer {
protected:
    // A solid feature of the sub-kind: a node of the solid features' type with a definition of
    // their class.
    persistent_object* feature(std::int32_t sub_kind) {
        return rebuild_test::solid_feature_of(node(1, type_name_t7.text), sub_kind);
    }
    // Parameter objects of the values (0 for none) into the definition from the word on.
    void parameters(persistent_object* node, std::int32_t word, std::vector<double> values) {
        for (const double value : values) {
            object_ref_set(definition_of(node), word, value != 0.0 ? parameter(value) : nullptr);
            ++word;
        }
    }
    static std::vector<double> inputs(persistent_object* node) {
        persistent_object* array[SOLID_INPUTS_MAX] = {};
        std::int32_t count = -1;
        solid_feature_inputs_list(node, &count, array);
        std::vector<double> values;
        for (std::int32_t k = 0; k < count; ++k) values.push_back(param_value_get(array[k]));
        return values;
    }
};

// Every sub-kind of the table, with the neighbours of the groups: 104 and 204 are in none.
TEST_F(SolidDefinitions, TheSubKindGroupsDecideEveryTest) {
    const struct {
        std::int32_t sub_kind;
        bool group1, group2, is300, is400, cut_by_references;
    } cases[] = {
        {100, true, false, false, false, false}, {103, true, false, false, false, false},
        {104, false, false, false, false, false}, {105, true, false, false, false, true},
        {106, true, false, false, false, true},  {108, true, false, false, false, false},
        {109, false, false, false, false, false}, {200, false, true, false, false, false},
        {202, false, true, false, false, true},  {203, false, true, false, false, true},
        {204, false, false, false, false, false}, {300, false, false, true, false, false},
        {400, false, false, false, true, false},  {-100, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        persistent_object* node = feature(c.sub_kind);
        EXPECT_EQ(solid_feature_sub_kind(node), c.sub_kind);
        EXPECT_EQ(solid_feature_is_group1(node), c.group1) << c.sub_kind;
        EXPECT_EQ(solid_feature_is_group2(node), c.group2) << c.sub_kind;
        EXPECT_EQ(solid_feature_is_300(node), c.is300) << c.sub_kind;
        EXPECT_EQ(solid_feature_is_400(node), c.is400) << c.sub_kind;
        EXPECT_EQ(feature_kind_is_105_106_202_203(node) != 0, c.cut_by_references) << c.sub_kind;
    }
    // A node of another type with the same definition is no solid feature.
    persistent_object* other = feature(100);
    node_type_name_set(other, type_name_t8.text);
    EXPECT_EQ(solid_feature_sub_kind(other), 0);
    EXPECT_FALSE(solid_feature_is_group1(other));
    EXPECT_EQ(solid_feature_sub_kind(nullptr), 0);
}

// Each group answers the code of an input position inside its own table and 0 past its end; 104
// and nodes that are no solid feature answer 0 at every position.
TEST_F(SolidDefinitions, InputCodesComeFromTheTableOfTheGroup) {
    const struct {
        std::int32_t sub_kind;
        std::int32_t positions;
    } cases[] = {{100, 6}, {108, 6}, {200, 4}, {203, 4}, {300, 2}, {400, 2}, {104, 0}};
    for (const auto& c : cases) {
        persistent_object* node = feature(c.sub_kind);
        for (std::int32_t index = -1; index <= 7; ++index) {
            const std::int32_t wanted = index >= 0 && index < c.positions ? index + 1 : 0;
            EXPECT_EQ(solid_feature_input_code_get(node, index), wanted)
                << c.sub_kind << " at " << index;
        }
    }
    persistent_object* other = feature(100);
    node_type_name_set(other, type_name_t8.text);
    EXPECT_EQ(solid_feature_input_code_get(other, 0), 0);
    EXPECT_EQ(solid_feature_input_code_get(nullptr, 0), 0);
}

// The pair callback is kept by the shared model services under its name from the start-up on,
// and takes a record without a first handle as nothing to do.
TEST_F(SolidDefinitions, ThePairCallbackIsKeptUnderItsName) {
    EXPECT_EQ(entity_pair_handler_lookup(SOLID_FEATURE_PAIR_CALLBACK_NAME),
              solid_feature_pair_callback);
    const std::uint32_t empty[1] = {0};
    solid_feature_pair_callback(nullptr, 1, 2);
    solid_feature_pair_callback(empty, 1, 2);
    const std::uint32_t entity[1] = {entitydb_test::make(container_, CLASS_LINE.value)};
    solid_feature_pair_callback(entity, 1, 2);
}

// Only features of sub-kind 101 whose stored direction lies more than a right angle from the
// vector are marked reversed; a set mark stays. The update without a reference vector marks
// nothing and deletes the list.
TEST_F(SolidDefinitions, ReverseFlagsMarkTheFeaturesThatPointAgainstTheVector) {
    const struct {
        std::int32_t sub_kind;
        double direction[3];
        std::uint32_t flags;
        bool reversed;
    } cases[] = {
        {101, {-1.0, 0.0, 0.0}, 0, true},  {101, {1.0, 0.0, 0.0}, 0, false},
        {101, {0.0, 1.0, 0.0}, 0, false},  {101, {-0.6, 0.8, 0.0}, 0, true},
        {100, {-1.0, 0.0, 0.0}, 0, false}, {101, {1.0, 0.0, 0.0}, SOLID_FLAG_REVERSED, true}};
    std::int32_t list = 0;
    ASSERT_EQ(kernel_list_create_checked(KERNEL_LIST_INTS, &list), 0);
    std::vector<persistent_object*> nodes;
    for (const auto& c : cases) {
        persistent_object* node = feature(c.sub_kind);
        persistent_object* definition = definition_of(node);
        for (std::int32_t k = 0; k < 3; ++k)
            object_double_set(definition, SOLID_DIRECTION + 2 * k, c.direction[k]);
        object_word_set(definition, SOLID_FLAGS_B, c.flags);
        const auto handle = static_cast<std::int32_t>(model_object_handle_checked(node));
        ASSERT_EQ(kernel_list_ints_add_checked(list, 0, 1, &handle), 0);
        nodes.push_back(node);
    }
    const double vector[3] = {1.0, 0.0, 0.0};
    solid_feature_reverse_flags_mark(list, vector);
    for (std::size_t k = 0; k < nodes.size(); ++k)
        EXPECT_EQ((object_word(definition_of(nodes[k]), SOLID_FLAGS_B) & SOLID_FLAG_REVERSED) != 0,
                  cases[k].reversed)
            << k;

    object_word_set(definition_of(nodes[0]), SOLID_FLAGS_B, 0);
    const std::int32_t given = list;
    solid_feature_reverse_flags_update(&list, entitydb_test::make(container_, CLASS_LINE.value));
    EXPECT_EQ(object_word(definition_of(nodes[0]), SOLID_FLAGS_B), 0u);
    EXPECT_EQ(list, 0);
    std::int32_t live = 1;
    EXPECT_EQ(kernel_entity_is_valid(given, &live), 0);
    EXPECT_EQ(live, 0) << "the list is deleted";
}

// The reference vector of an entity is the one its kernel geometry gives: a block's straight edge
// its unit direction along one axis, its planar face the normal along another; an entity without
// kernel geometry has none.
TEST_F(SolidDefinitions, ReferenceVectorsComeFromTheEntitysGeometry) {
    const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
    kernel_tag block = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &block), 0);
    for (const bool faces : {false, true}) {
        std::int32_t count = 0;
        kernel_tag* items = nullptr;
        ASSERT_EQ(faces ? kernel_entity_items_b(block, &count, &items)
                        : kernel_entity_items_c(block, &count, &items),
                  0);
        ASSERT_GT(count, 0);
        for (std::int32_t k = 0; k < count; ++k) {
            const entity_tag mirror = mirror_entity_make(items[k], COMPOUND_CLASS_MEMBER);
            double vector[3] = {7.0, 7.0, 7.0};
            ASSERT_TRUE(entity_reference_vector_get(mirror, vector)) << faces << " " << k;
            std::int32_t unit = 0;
            for (const double v : vector) {
                EXPECT_TRUE(std::abs(v) < 1e-12 || std::abs(std::abs(v) - 1.0) < 1e-12) << v;
                unit += std::abs(v) > 0.5 ? 1 : 0;
            }
            EXPECT_EQ(unit, 1) << "along one axis";
        }
        mem_free(items);
    }
    double untouched[3] = {7.0, 7.0, 7.0};
    EXPECT_FALSE(
        entity_reference_vector_get(entitydb_test::make(container_, CLASS_LINE.value), untouched));
    EXPECT_EQ(untouched[0], 7.0);
}

// A reference kind: 105 with side code 1 or 202 with any, and the reference bit set.
TEST_F(SolidDefinitions, AReferenceKindNeedsItsBitAndForGroupOneSideCodeOne) {
    const struct {
        std::int32_t sub_kind;
        std::uint32_t flags;
        std::uint32_t side;
        bool expected;
    } cases[] = {
        {105, SOLID_FLAG_REFERENCE, 1, true}, {105, SOLID_FLAG_REFERENCE, 2, false},
        {105, 0, 1, false},                   {202, SOLID_FLAG_REFERENCE, 2, true},
        {106, SOLID_FLAG_REFERENCE, 1, false}, {203, SOLID_FLAG_REFERENCE, 1, false},
    };
    for (const auto& c : cases) {
        persistent_object* node = feature(c.sub_kind);
        object_word_set(definition_of(node), SOLID_FLAGS_A, c.flags);
        object_word_set(node, MODEL_NODE_SIDE_MODE, c.side);
        EXPECT_EQ(solid_feature_is_reference_kind(node), c.expected)
            << c.sub_kind << " flags " << c.flags << " side " << c.side;
    }
}

// Pair A and pair B are read from the words of their group: group 1's block, group 2's block,
// the origin words of 400 and the direction words of 300; 300 has no pair A, 400 no pair B, and
// a pair B without its first object is missing.
TEST_F(SolidDefinitions, ParameterPairsComeFromTheWordsOfTheirGroup) {
    const struct {
        std::int32_t sub_kind;
        std::int32_t a_word, b_word;  // -1: the group has none
    } cases[] = {
        {101, SOLID_GROUP1_BLOCK, SOLID_GROUP1_BLOCK + 2},
        {201, SOLID_GROUP2_BLOCK, SOLID_GROUP2_BLOCK + 2},
        {300, -1, SOLID_DIRECTION},
        {400, SOLID_ORIGIN, -1},
        {104, -1, -1},
    };
    for (const auto& c : cases) {
        persistent_object* node = feature(c.sub_kind);
        if (c.a_word >= 0) parameters(node, c.a_word, {2.0, 3.0});
        if (c.b_word >= 0) parameters(node, c.b_word, {5.0, 0.0});
        double values[2] = {-1.0, -1.0};
        persistent_object* objects[2] = {};
        EXPECT_EQ(solid_feature_value_pair_get(node, values, objects), c.a_word >= 0 ? 1 : 0)
            << c.sub_kind;
        EXPECT_EQ(values[0], c.a_word >= 0 ? 2.0 : 0.0) << c.sub_kind;
        EXPECT_EQ(values[1], c.a_word >= 0 ? 3.0 : 0.0) << c.sub_kind;
        EXPECT_EQ(solid_feature_extent_pair_get(node, values, objects), c.b_word >= 0)
            << c.sub_kind;
        EXPECT_EQ(values[0], c.b_word >= 0 ? 5.0 : 0.0) << c.sub_kind;
        EXPECT_EQ(values[1], 0.0) << c.sub_kind;
        EXPECT_EQ(objects[1], nullptr) << c.sub_kind;
        if (c.b_word >= 0) {
            object_ref_set(definition_of(node), c.b_word, nullptr);
            EXPECT_FALSE(solid_feature_has_extent_pair(node)) << c.sub_kind;
        }
    }
}

// The inputs in their fixed order, an optional one only when set: group 1 lists three without
// pair B and four with B0 alone; written back, each goes to the word it came from.
TEST_F(SolidDefinitions, InputsComeInTheirFixedOrderAndGoBackWhereTheyCameFrom) {
    const struct {
        std::int32_t sub_kind;
        std::int32_t first_word;
        std::vector<double> stored;    // from the group's first parameter word on
        std::vector<double> expected;  // in input order
    } cases[] = {
        {101, SOLID_GROUP1_BLOCK, {1, 2, 0, 0, 9}, {9, 1, 2}},
        {101, SOLID_GROUP1_BLOCK, {1, 2, 4, 0, 9}, {9, 1, 2, 4}},
        {102, SOLID_GROUP1_BLOCK, {1, 2, 4, 5, 9}, {9, 1, 2, 4, 5}},
        {200, SOLID_GROUP2_BLOCK, {1, 2, 4, 5}, {1, 2, 4, 5}},
        {300, SOLID_DIRECTION, {4, 5}, {4, 5}},
        {400, SOLID_ORIGIN, {1, 2}, {1, 2}},
        {104, SOLID_GROUP1_BLOCK, {1, 2}, {}},
    };
    for (const auto& c : cases) {
        persistent_object* node = feature(c.sub_kind);
        parameters(node, c.first_word, c.stored);
        EXPECT_EQ(inputs(node), c.expected) << c.sub_kind;
        // Written back from position 1 of a caller's array, each value doubled.
        std::vector<persistent_object*> values = {nullptr};
        for (const double value : c.expected) values.push_back(parameter(2 * value));
        std::int32_t position = 1;
        solid_feature_inputs_remap(node, &position, values.data());
        EXPECT_EQ(position, 1 + static_cast<std::int32_t>(c.expected.size())) << c.sub_kind;
        std::vector<double> doubled;
        for (const double value : c.expected) doubled.push_back(2 * value);
        EXPECT_EQ(inputs(node), doubled) << c.sub_kind;
    }
}

// The stored frame is set for groups 1 and 2 only; group 2's second direction is its own; the
// angle parameter is group 1's parameter C, the default elsewhere.
TEST_F(SolidDefinitions, TheStoredFrameAndSecondDirectionBelongToTheirGroups) {
    const double origin[3] = {1.0, 2.0, 3.0};
    const double direction[3] = {0.0, 0.0, 1.0};
    for (const std::int32_t sub_kind : {100, 200, 300, 400}) {
        persistent_object* node = feature(sub_kind);
        solid_feature_frame_set(node, origin, direction);
        const bool stored = sub_kind == 100 || sub_kind == 200;
        EXPECT_EQ(object_double(definition_of(node), SOLID_ORIGIN + 4), stored ? 3.0 : 0.0)
            << sub_kind;
        EXPECT_EQ(object_double(definition_of(node), SOLID_DIRECTION + 4), stored ? 1.0 : 0.0)
            << sub_kind;
    }
    persistent_object* group2 = feature(201);
    object_double_set(definition_of(group2), SOLID_GROUP1_BLOCK + 2, 0.5);
    double second[3] = {};
    EXPECT_EQ(solid_feature_second_direction_get(group2, second), 1);
    EXPECT_EQ(second[1], 0.5);
    EXPECT_EQ(solid_feature_second_direction_get(feature(101), second), 0);
    EXPECT_EQ(second[1], 0.0);

    persistent_object* group1 = feature(101);
    parameters(group1, SOLID_GROUP1_BLOCK + 4, {0.75});
    EXPECT_EQ(solid_feature_angle_value(group1), 0.75);
    EXPECT_EQ(solid_feature_angle_value(feature(201)), SOLID_DEFAULT_ANGLE);

    // Group 1's angle comes with its frame; other features have neither.
    solid_feature_frame_set(group1, origin, direction);
    double angle = 0.0, at[3] = {}, along[3] = {};
    persistent_object* c = nullptr;
    EXPECT_EQ(solid_feature_frame_and_angle(group1, &angle, at, along, &c), 1);
    EXPECT_EQ(angle, 0.75);
    EXPECT_EQ(c, object_ref(definition_of(group1), SOLID_GROUP1_BLOCK + 4));
    EXPECT_EQ(along[2], 1.0);
    EXPECT_EQ(solid_feature_frame_and_angle(group2, &angle, at, along, &c), 0);
    EXPECT_EQ(c, nullptr);
}

// The second-body flag and the second flag are read only with a second body record.
TEST_F(SolidDefinitions, TheBodyFlagsNeedASecondBodyRecord) {
    persistent_object* node = feature(101);
    object_word_set(definition_of(node), SOLID_FLAGS_B, SOLID_FLAG_SECOND);
    EXPECT_EQ(solid_feature_second_body_flag(node), 0u);
    EXPECT_EQ(solid_feature_flag2_get(node), 0u);
    persistent_object* body = object_create(body_record_class());
    object_word_set(body, BODY_RECORD_FLAGS, BODY_RECORD_SECOND_BODY | 0x400);
    object_ref_set(definition_of(node), SOLID_SECOND_BODY, body);
    EXPECT_EQ(solid_feature_second_body_flag(node), BODY_RECORD_SECOND_BODY);
    EXPECT_EQ(solid_feature_flag2_get(node), SOLID_FLAG_SECOND);
    object_word_set(body, BODY_RECORD_FLAGS, 0x400);
    EXPECT_EQ(solid_feature_second_body_flag(node), 0u);
}

// The target is the node of the first reference of a group-1 feature that asks for one.
TEST_F(SolidDefinitions, ATargetIsTheFirstReferenceOfAGroupOneFeatureThatAsksForIt) {
    persistent_object* first = node(2);
    persistent_object* second = node(3);
    const struct {
        const char* what;
        std::int32_t sub_kind;
        std::uint32_t flags;
        bool references;
        bool expected;
    } cases[] = {
        {"asked, with references", 101, SOLID_FLAG_TARGET, true, true},
        {"not asked", 101, SOLID_FLAG_REFERENCE, true, false},
        {"asked, no references", 101, SOLID_FLAG_TARGET, false, false},
        {"group 2", 201, SOLID_FLAG_TARGET, true, false},
    };
    for (const auto& c : cases) {
        persistent_object* feature_node = feature(c.sub_kind);
        object_word_set(definition_of(feature_node), SOLID_FLAGS_A, c.flags);
        if (c.references) {
            persistent_object* block = value_block_create(int_block_class, 2);
            value_block_elements(block)[0] = object_to_handle(first);
            value_block_elements(block)[1] = object_to_handle(second);
            object_ref_set(definition_of(feature_node), SOLID_REFERENCES, block);
        }
        persistent_object* target = second;
        EXPECT_EQ(solid_feature_target_get(feature_node, &target), c.expected) << c.what;
        EXPECT_EQ(target, c.expected ? first : nullptr) << c.what;
    }
}

// The reference links of a feature come into the pair in the order of its reference array, and
// each of them adds (then drops) the dependent node; a feature without references or a node that
// is no feature gives none and changes no link.
TEST_F(SolidDefinitions, ReferencesComeInPairOrderAndTakeTheDependent) {
    persistent_object* end = node(2);
    persistent_object* links[3] = {};
    for (persistent_object*& link : links) {
        one_ended_link_create(end, 1, 0, &link);
        ASSERT_NE(link, nullptr);
    }
    persistent_object* dependent = node(3);
    const auto depends = [&](persistent_object* link) {
        persistent_object* head = object_at(object_word(link, LINK_ONE_SLOT_USERS));
        for (std::int32_t k = 0; object_list_at(head, k) != nullptr; ++k)
            if (object_list_at(head, k) == dependent) return true;
        return false;
    };
    persistent_object* feature_node = feature(105);
    persistent_object* block = value_block_create(int_block_class, 3);
    value_block_elements(block)[0] = object_to_handle(links[1]);
    value_block_elements(block)[1] = 0;
    value_block_elements(block)[2] = object_to_handle(links[0]);
    object_ref_set(definition_of(feature_node), SOLID_REFERENCES, block);

    persistent_object* pair[2] = {end, end};
    EXPECT_TRUE(solid_feature_references_get(feature_node, LINK_DEPENDENT_ADD, pair, dependent));
    EXPECT_EQ(pair[0], links[1]);
    EXPECT_EQ(pair[1], links[0]);
    EXPECT_TRUE(depends(links[0]));
    EXPECT_TRUE(depends(links[1]));
    EXPECT_FALSE(depends(links[2]));
    EXPECT_TRUE(solid_feature_references_get(feature_node, LINK_DEPENDENT_REMOVE, pair, dependent));
    for (persistent_object* link : links) EXPECT_FALSE(depends(link));

    for (persistent_object* without : {feature(105), end}) {
        pair[0] = pair[1] = end;
        EXPECT_FALSE(solid_feature_references_get(without, LINK_DEPENDENT_ADD, pair, dependent));
        EXPECT_EQ(pair[0], nullptr);
        EXPECT_EQ(pair[1], nullptr);
    }
    for (persistent_object* link : links) EXPECT_FALSE(depends(link));
}

// The frame of a feature: none outside groups 1 and 2; the stored frame, its origin in model
// units, without a driving edge or with one that is no line; from a line edge its start and the
// direction from its end to its start, both swapped by the reverse flag.
TEST_F(SolidDefinitions, TheFrameComesFromTheDrivingLineOrElseFromTheStoredFrame) {
    unit_factors_set(2.0, 0.5);
    const double stored_origin[3] = {1.0, 2.0, 3.0};
    const double stored_direction[3] = {0.0, 0.0, 1.0};
    const double ends[6] = {1.0, 1.0, 0.0, 1.0, 5.0, 0.0};
    entity_tag line = 0;
    line_create_plain(ends, &line);
    ASSERT_NE(line, 0u);
    const entity_tag point = entitydb_test::make(container_, CLASS_POINT.value);
    const struct {
        const char* what;
        std::int32_t sub_kind;
        entity_tag edge;
        bool reversed;
        std::int32_t result;
        message_code status;
        std::vector<double> origin, direction;
    } cases[] = {
        {"sub-kind 104", 104, 0, false, 0, SOLID_FRAME_NONE, {0, 0, 0}, {0, 0, 0}},
        {"no driving edge", 101, 0, false, 1, 0, {2, 4, 6}, {0, 0, 1}},
        {"an edge that is no line", 201, point, false, 1, SOLID_FRAME_EDGE_SHAPE, {2, 4, 6},
         {0, 0, 1}},
        {"a line", 101, line, false, 1, 0, {1, 1, 0}, {0, -1, 0}},
        {"a line reversed", 101, line, true, 1, 0, {1, 5, 0}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        persistent_object* node = feature(c.sub_kind);
        persistent_object* definition = definition_of(node);
        for (std::int32_t k = 0; k < 3; ++k) {
            object_double_set(definition, SOLID_ORIGIN + 2 * k, stored_origin[k]);
            object_double_set(definition, SOLID_DIRECTION + 2 * k, stored_direction[k]);
        }
        if (c.edge != 0) {
            persistent_object* body = object_create(body_record_class());
            object_ref_set(body, BODY_RECORD_PRINCIPAL, block_of({c.edge}));
            object_ref_set(definition, SOLID_FIRST_BODY, body);
        }
        if (c.reversed) object_word_set(definition, SOLID_FLAGS_B, SOLID_FLAG_REVERSED);
        std::uint32_t edge = 99;
        double origin[3] = {-1, -1, -1}, direction[3] = {-1, -1, -1};
        message_code status = -1;
        EXPECT_EQ(feature_frame_get(node, &edge, origin, direction, &status), c.result) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(edge, c.sub_kind == 104 ? 0u : c.edge) << c.what;
        EXPECT_EQ(std::vector<double>(origin, origin + 3), c.origin) << c.what;
        EXPECT_EQ(std::vector<double>(direction, direction + 3), c.direction) << c.what;
    }
}

// The check reports the first rule a definition breaks, with one finding, and changes nothing.
TEST_F(SolidDefinitions, TheCheckReportsTheFirstBrokenRuleOnly) {
    static const class_id other = class_define("solid_check_probe", definition_root_class(), 40);
    const struct {
        const char* what;
        std::int32_t sub_kind;
        bool first_body, second_body, references;
        const char* finding;  // a fragment of the one finding; null: none
    } cases[] = {
        {"sub-kind 104", 104, true, true, true, "of no group"},
        {"400 with a second body", 400, true, true, false, "has a second body"},
        {"group 1 without a second body", 100, true, false, false, "no second body"},
        {"300 without a first body", 300, false, true, false, "no first body"},
        {"202 without references", 202, true, true, false, "no reference nodes"},
        {"202 with references", 202, true, true, true, nullptr},
        {"400 whole", 400, true, false, false, nullptr},
        {"group 1 without a first body", 101, false, true, false, nullptr},
    };
    for (const auto& c : cases) {
        persistent_object* definition = definition_of(feature(c.sub_kind));
        persistent_object* stand_in = object_create_current(param_value_class());
        if (c.first_body) object_word_set(definition, SOLID_FIRST_BODY, object_id(stand_in));
        if (c.second_body) object_word_set(definition, SOLID_SECOND_BODY, object_id(stand_in));
        if (c.references) {
            persistent_object* block = value_block_create(int_block_class, 1);
            value_block_elements(block)[0] = 1;
            object_ref_set(definition, SOLID_REFERENCES, block);
        }
        const std::vector<std::uint32_t> before(object_words(definition),
                                                object_words(definition) + SOLID_DEFINITION_WORDS);
        check_report report;
        const std::int32_t result = solid_feature_definition_check(definition, &report);
        EXPECT_EQ(result, c.finding != nullptr ? CHECK_ERROR : CHECK_NOTHING) << c.what;
        ASSERT_EQ(report.findings.size(), c.finding != nullptr ? 1u : 0u) << c.what;
        if (c.finding != nullptr) {
            EXPECT_NE(report.findings[0].find(c.finding), std::string::npos) << report.findings[0];
        }
        EXPECT_EQ(std::vector<std::uint32_t>(object_words(definition),
                                             object_words(definition) + SOLID_DEFINITION_WORDS),
                  before)
            << c.what;
    }
    check_report report;
    EXPECT_EQ(solid_feature_definition_check(object_create(other), &report), CHECK_ERROR);
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_NE(report.findings[0].find("no solid-feature class"), std::string::npos);
}

}  // namespace

namespace {

// The sub-kind is the signed upper half of its word: setting it keeps the lower half, and the
// parameter words of each family lie where the engine's set-up reads them.
TEST_F(SolidDefinitions, TheSubKindIsTheSignedUpperHalfOfItsWord) {
    persistent_object* node = feature(100);
    persistent_object* definition = definition_of(node);
    object_word_set(definition, SOLID_SUB_KIND_OFFSET, 0x1234u);
    solid_definition_sub_kind_set(definition, -7);
    EXPECT_EQ(object_word(definition, SOLID_SUB_KIND_OFFSET), 0xFFF91234u);
    EXPECT_EQ(solid_feature_sub_kind(node), -7);
    solid_definition_sub_kind_set(definition, 203);
    EXPECT_EQ(object_word(definition, SOLID_SUB_KIND_OFFSET) & 0xFFFFu, 0x1234u);
    EXPECT_TRUE(solid_feature_is_group2(node));
    // Group 2's angles are in words 45 and 46.
    parameters(node, 45, {30.0, 60.0});
    double values[2] = {};
    persistent_object* objects[2] = {};
    ASSERT_EQ(solid_feature_value_pair_get(node, values, objects), 1);
    EXPECT_EQ(values[0], 30.0);
    EXPECT_EQ(values[1], 60.0);
}

}  // namespace
