// The creation and regeneration of solid features on the real kernel, store and engine: the
// extents of the reference-bound sub-kinds against the boxes of the referenced bodies, the
// creation protocol (side code, pending flag, the kind of body and its flags), a bounded feature
// that makes no solid, and a regeneration that follows a changed depth while every face keeps its
// code, leaves a marked node alone and releases its state on every path.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "access/access.h"
#include "archive/entries.h"
#include "entitydb/attachments.h"
#include "entitydb/create.h"
#include "model/features/body_records.h"
#include "model/features/solid_feature_create.h"
#include "model/features/solid_feature_regen.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/profile_extents.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_op.h"
#include "model/rebuild/solid_op_state.h"
#include "model/rebuild/solid_op_steps.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "testsupport/raised.h"

namespace {

using rebuild_test::parameter;

class SolidFeatureCreate : public nodes_test::CurrentContainer {
protected:
    void SetUp() override {
        nodes_test::CurrentContainer::SetUp();
        unit_factors_set(1.0, 1.0);
    }
    void TearDown() override {
        for (solid_op_state* state : states_) {
            solid_op_state_release(SOLID_OP_RELEASE_BOTH, 1, nullptr, state);
            delete state;
        }
        nodes_test::CurrentContainer::TearDown();
    }
    static entity_tag line(std::vector<double> from, std::vector<double> to) {
        entity_tag made = 0;
        line_entity_create(from.data(), to.data(), &made);
        return made;
    }
    static std::vector<std::uint32_t> rectangle(double x, double y) {
        return {line({0, 0, 0}, {x, 0, 0}), line({x, 0, 0}, {x, y, 0}), line({x, y, 0}, {0, y, 0}),
                line({0, y, 0}, {0, 0, 0})};
    }
    // A new node whose definition (of the sub-kind, its profile the entities, swept along +z from
    // the origin between d0 and d1) keeps a set-up state, as the creation's caller hands it over.
    persistent_object* prepared(std::int32_t sub_kind, const std::vector<std::uint32_t>& profile,
                                double d0, double d1, solid_op_state** state_out) {
        persistent_object* node = new_node();
        node_type_name_set(node, type_name_t7.text);
        rebuild_test::solid_feature_of(node, sub_kind);
        persistent_object* definition = rebuild_test::definition_of(node);
        object_double_set(definition, SOLID_DIRECTION + 4, 1.0);
        const std::int32_t block =
            solid_sub_kind_is_group1(sub_kind) ? SOLID_GROUP1_BLOCK : SOLID_GROUP2_BLOCK;
        object_ref_set(definition, block, parameter(d0));
        object_ref_set(definition, block + 1, parameter(d1));
        persistent_object* record = object_create_current(body_record_class());
        object_ref_set(record, BODY_RECORD_PRINCIPAL, block_of(profile));
        object_ref_set(definition, SOLID_SECOND_BODY, record);
        auto* state = new solid_op_state{};
        states_.push_back(state);
        solid_op_state_attach(definition, state);
        solid_op_state_setup(node);
        *state_out = state;
        return node;
    }
    // A reference link to a face of a body owned by an earlier feature node.
    persistent_object* reference_to(kernel_tag body) {
        persistent_object* feature = new_node();
        object_word_set(feature, MODEL_NODE_RESULT, static_cast<std::uint32_t>(body));
        persistent_object* link = nullptr;
        one_ended_link_create(feature, 1, 0, &link);
        object_word_set(link, LINK_ONE_REFERENCE,
                        static_cast<std::uint32_t>(rebuild_test::faces_of(body).front()));
        return link;
    }
    static kernel_tag block(std::vector<double> low, std::vector<double> size) {
        kernel_tag made = 0;
        EXPECT_EQ(kernel_block_make(low.data(), size.data(), &made), 0);
        return made;
    }
    static std::array<double, 6> box(kernel_tag body) { return nodes_test::box_of(body); }
    static std::int32_t body_type(kernel_tag body) {
        std::int32_t type = 0, error = 0;
        kernel_body_type(&body, &type, &error);
        return type;
    }
    // The code of each face of the node's body by where the face lies: its box's six values.
    static std::map<std::array<long, 6>, std::int32_t> codes_by_place(kernel_tag body) {
        std::map<std::array<long, 6>, std::int32_t> codes;
        for (const kernel_tag face : rebuild_test::faces_of(body)) {
            const auto corners = box(face);
            std::array<long, 6> place{};
            for (std::size_t k = 0; k < 6; ++k) place[k] = std::lround(corners[k] * 1000);
            std::int32_t record[3] = {};
            node_link_first_get(face, record);
            codes[place] = record[1];
        }
        return codes;
    }
    std::vector<solid_op_state*> states_;
};

// The extents of the bounded sub-kinds from the box of a referenced body 3 x 4 x 12 (diagonal
// 13): 108 always -h to +h; 105 extends only its end, keeping a start below the zero tolerance
// and made symmetric otherwise; two bounds on one body extend both ends by opposite amounts;
// a rotational feature without two bounds turns the full range from 0; 101 is not bounded.
TEST_F(SolidFeatureCreate, BoundedExtentsReachPastTheBoxesOfTheirReferences) {
    const kernel_tag body = block({0, 0, 0}, {3, 4, 12});
    const double h = solid_half_extent_default();
    const struct {
        std::int32_t sub_kind;
        double d0, d1;
        std::int32_t references;
        double start, end;
    } cases[] = {
        {108, 2, 7, 1, -h, h},
        {108, 0, 0, 0, -h, h},
        {105, 0, 5, 1, 0, 18},
        {105, 1e-9, 5, 1, 1e-9, 18},
        {105, 2, 5, 1, -18, 18},
        {105, 2, -30, 1, 17, -17},
        {107, 1, 5, 2, -18, 18},
        {106, -20, 1, 2, 33, -33},
        {202, 10, 20, 1, 0, SOLID_ANGLE_FULL},
        {203, 10, 20, 1, 0, SOLID_ANGLE_FULL},
        {101, 2, 7, 0, 2, 7},
    };
    for (const auto& c : cases) {
        solid_op_state* state = nullptr;
        prepared(c.sub_kind, rectangle(4, 2), c.d0, c.d1, &state);
        persistent_object* link = reference_to(body);
        for (std::int32_t k = 0; k < c.references; ++k) state->referenced_nodes[k] = link;
        double set_aside = -1;
        message_code status = -1;
        solid_extent_prepare(state, &set_aside, &status);
        ASSERT_EQ(status, 0) << c.sub_kind;
        EXPECT_NEAR(state->extent[0], c.start, 1e-9) << c.sub_kind << " " << c.d0 << " " << c.d1;
        EXPECT_NEAR(state->extent[1], c.end, 1e-9) << c.sub_kind << " " << c.d0 << " " << c.d1;
        EXPECT_EQ(set_aside, 0.0);
    }
}

// Side code 0 makes the node with side code 1 and leaves the pending flag at 1 (another side code
// clears it); the engine's solid becomes the node's body, state flag 2 and the definition's
// flags record it, and the definition keeps the state no longer.
TEST_F(SolidFeatureCreate, ACreationMakesTheNodesSolidAndRecordsItsKind) {
    const struct { std::int32_t side, node_side, pending; } cases[] = {{0, 1, 1}, {3, 3, 0}};
    for (const auto& c : cases) {
        solid_op_state* state = nullptr;
        persistent_object* node = prepared(101, rectangle(40, 20), 0, 10, &state);
        persistent_object* definition = rebuild_test::definition_of(node);
        state->flags &= ~SOLID_OP_SOLID_EXPECTED;
        std::int32_t pending = -1, status = -1;
        solid_feature_create(c.side, definition, &node, &pending, &status);
        ASSERT_EQ(status, 0) << c.side;
        EXPECT_EQ(pending, c.pending);
        EXPECT_EQ(object_word(node, MODEL_NODE_SIDE_MODE) & 0xFFFFu,
                  static_cast<std::uint32_t>(c.node_side));
        const kernel_tag made = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
        EXPECT_EQ(made, state->result_body);
        EXPECT_EQ(body_type(made), KERNEL_SOLID);
        EXPECT_NEAR(rebuild_test::volume_of(made), 40 * 20 * 10, 1e-6);
        EXPECT_NE(state->flags & SOLID_OP_SOLID_EXPECTED, 0u);
        EXPECT_EQ(state->solid_expected, 1);
        EXPECT_NE(object_word(definition, SOLID_FLAGS_B) & SOLID_OP_SOLID_EXPECTED, 0u);
        EXPECT_EQ(solid_op_state_of(definition), nullptr);
    }
}

// A 105 whose end is taken back by exactly its reference's diagonal has an empty extent: the
// engine keeps the profile sheet, which a bounded feature refuses with 1070070, the sheet kept
// as the failed body; the pending flag keeps its value.
TEST_F(SolidFeatureCreate, ABoundedFeatureThatMakesASheetIsRefused) {
    const kernel_tag body = block({0, 0, 20}, {3, 4, 12});
    solid_op_state* state = nullptr;
    persistent_object* node = prepared(105, rectangle(40, 20), 0, -13, &state);
    state->referenced_nodes[0] = reference_to(body);
    std::int32_t pending = -1, status = -1;
    solid_failed_body = 0;
    solid_feature_create(0, rebuild_test::definition_of(node), &node, &pending, &status);
    EXPECT_EQ(status, SOLID_OP_BOUND_NOT_SOLID);
    EXPECT_EQ(pending, 1);
    ASSERT_NE(solid_failed_body, 0);
    EXPECT_EQ(solid_failed_body, state->result_body);
    EXPECT_EQ(body_type(solid_failed_body), KERNEL_SHEET);
}

// The body check: a solid where none is expected, another body where a solid is.
TEST_F(SolidFeatureCreate, TheBodyCheckComparesTheKindWithTheExpectation) {
    solid_op_state* state = nullptr;
    prepared(101, rectangle(4, 2), 0, 0, &state);
    message_code status = -1;
    solid_op_run(state, nullptr, &status);
    ASSERT_EQ(status, 0);
    const kernel_tag sheet = state->result_body;
    const kernel_tag solid = block({0, 0, 0}, {1, 1, 1});
    const struct {
        kernel_tag body;
        std::int32_t expect;
        message_code code;
    } cases[] = {{solid, 1, 0},
                 {solid, 0, SOLID_OP_BODY_SOLID},
                 {sheet, 0, 0},
                 {sheet, 1, SOLID_OP_BODY_NOT_SOLID}};
    for (const auto& c : cases) {
        solid_failed_body = 0;
        kernel_body_type_check(c.body, c.expect, &status);
        EXPECT_EQ(status, c.code);
        EXPECT_EQ(solid_failed_body, c.code == 0 ? 0 : c.body);
    }
}

// The profile read again from its mirror: its four handles, and the frame set in its plane at the
// centroid, whatever frame the state had.
TEST_F(SolidFeatureCreate, TheProfileReadAgainSetsTheFrameInItsPlane) {
    const std::vector<std::uint32_t> profile = {
        line({0, 0, 5}, {40, 0, 5}), line({40, 0, 5}, {40, 20, 5}), line({40, 20, 5}, {0, 20, 5}),
        line({0, 20, 5}, {0, 0, 5})};
    solid_op_state* state = nullptr;
    prepared(101, profile, 0, 10, &state);
    state->frame_point[0] = 99;
    state->frame_direction[0] = 1;
    state->frame_direction[2] = 0;
    message_code status = -1;
    first_list_refresh(state, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(state->first_count, 4);
    for (std::int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(static_cast<std::uint32_t>(state->first_handles[k]), profile[k]) << k;
    const double centroid[3] = {20, 10, 5}, up[3] = {0, 0, 1};
    for (std::int32_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(state->frame_point[k], centroid[k], 1e-9) << k;
        EXPECT_NEAR(state->frame_direction[k], up[k], 1e-9) << k;
    }
}

class SolidFeatureRegenerate : public SolidFeatureCreate {
protected:
    // A created 101 sweep of a 40 x 20 rectangle from 0 to 10.
    persistent_object* created(persistent_object** depth) {
        solid_op_state* state = nullptr;
        persistent_object* node = prepared(101, rectangle(40, 20), 0, 10, &state);
        persistent_object* definition = rebuild_test::definition_of(node);
        std::int32_t pending = 0, status = -1;
        solid_feature_create(1, definition, &node, &pending, &status);
        EXPECT_EQ(status, 0);
        *depth = object_ref(definition, SOLID_GROUP1_BLOCK + 1);
        return node;
    }
};

// A deeper sweep moves the far cap and the body's box with it; the caps keep their codes 1 and 2
// and each side face the code of the profile entity it came from; no state is left behind.
TEST_F(SolidFeatureRegenerate, ANewDepthMovesTheFarCapAndEveryFaceKeepsItsCode) {
    persistent_object* depth = nullptr;
    persistent_object* node = created(&depth);
    const kernel_tag before = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
    auto codes = codes_by_place(before);
    ASSERT_EQ(codes.size(), 6u);
    object_double_set(depth, NUMBERED_VALUE, 25.0);
    message_code status = -1;
    solid_feature_regenerate(node, &status);
    ASSERT_EQ(status, 0);
    const kernel_tag after = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
    EXPECT_NE(after, before);
    const auto corners = box(after);
    EXPECT_NEAR(corners[5], 25.0, 1e-9);
    EXPECT_NEAR(corners[2], 0.0, 1e-9);
    EXPECT_NEAR(rebuild_test::volume_of(after), 40 * 20 * 25, 1e-6);
    // The same faces, the ones along z stretched to 25 and the far cap moved there.
    std::map<std::array<long, 6>, std::int32_t> expected;
    for (const auto& [place, code] : codes) {
        std::array<long, 6> moved = place;
        if (moved[5] == 10000) moved[5] = 25000;
        if (moved[2] == 10000) moved[2] = 25000;
        expected[moved] = code;
    }
    EXPECT_EQ(codes_by_place(after), expected);
    std::int32_t caps = 0;
    for (const auto& [place, code] : expected) caps += code == 1 || code == 2 ? 1 : 0;
    EXPECT_EQ(caps, 2);
    EXPECT_EQ(solid_op_states_kept(), 0);
}

// A sweep up to a face of an earlier feature's block (its bottom at z = 20, diagonal 13): made
// again, its end is the distance to that face, reached from the origin along the direction, and
// the extension by the block's diagonal beyond it, as a creation extends it.
TEST_F(SolidFeatureRegenerate, AnUpToSweepReachesTheReferencedFaceAndItsBoxBeyond) {
    const kernel_tag target = block({-1.5, -2, 20}, {3, 4, 12});
    kernel_tag bottom = 0;
    for (const kernel_tag face : rebuild_test::faces_of(target)) {
        const auto corners = box(face);
        if (std::fabs(corners[2] - 20) < 1e-9 && std::fabs(corners[5] - 20) < 1e-9) bottom = face;
    }
    ASSERT_NE(bottom, 0);
    persistent_object* feature = new_node();
    object_word_set(feature, MODEL_NODE_RESULT, static_cast<std::uint32_t>(target));
    persistent_object* link = nullptr;
    one_ended_link_create(feature, 1, 0, &link);
    object_word_set(link, LINK_ONE_REFERENCE, static_cast<std::uint32_t>(bottom));

    solid_op_state* state = nullptr;
    persistent_object* node = prepared(105, rectangle(40, 20), 0, 5, &state);
    persistent_object* definition = rebuild_test::definition_of(node);
    solid_feature_references_set(node, 1, &link);
    state->referenced_nodes[0] = link;
    std::int32_t pending = 0, status = -1;
    solid_feature_create(1, definition, &node, &pending, &status);
    ASSERT_EQ(status, 0);
    EXPECT_NEAR(box(static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT)))[5], 5 + 13,
                1e-9);

    solid_feature_regenerate(node, &status);
    ASSERT_EQ(status, 0);
    const auto corners = box(static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT)));
    EXPECT_NEAR(corners[2], 0, 1e-9);
    EXPECT_NEAR(corners[5], 20 + 13, 1e-9);
    EXPECT_EQ(solid_op_states_kept(), 0);
}

// A node whose chain is marked is left as it is, with status 0.
TEST_F(SolidFeatureRegenerate, AMarkedNodeIsLeftAlone) {
    persistent_object* depth = nullptr;
    persistent_object* node = created(&depth);
    const kernel_tag before = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
    object_double_set(depth, NUMBERED_VALUE, 25.0);
    object_word_set(node, MODEL_NODE_FLAGS, object_word(node, MODEL_NODE_FLAGS) | 1u);
    message_code status = -1;
    solid_feature_regenerate(node, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT)), before);
    EXPECT_NEAR(box(before)[5], 10.0, 1e-9);
    EXPECT_EQ(solid_op_states_kept(), 0);
}

// Failures leave the node's body as it was and no state behind: an empty extent keeps the
// profile sheet where a solid is expected (read as 1070064 for a feature of split caps), an open
// profile with nothing to sweep fails in the engine, and a node that is no solid feature is
// refused.
TEST_F(SolidFeatureRegenerate, AFailureLeavesTheBodyAndReleasesTheState) {
    const struct {
        bool open_profile;
        std::uint32_t flags;
        message_code code;
    } cases[] = {{false, 0, SOLID_OP_BODY_NOT_SOLID},
                 {false, SOLID_OP_CAPS_SPLIT, SOLID_OP_CAPS_NOT_SOLID},
                 {true, 0, SOLID_OP_NO_EXTENT}};
    for (const auto& c : cases) {
        persistent_object* depth = nullptr;
        persistent_object* node = created(&depth);
        persistent_object* definition = rebuild_test::definition_of(node);
        const kernel_tag before = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
        object_double_set(depth, NUMBERED_VALUE, 0.0);
        object_word_set(definition, SOLID_FLAGS_B,
                        object_word(definition, SOLID_FLAGS_B) | c.flags);
        if (c.open_profile)
            object_ref_set(object_ref(definition, SOLID_SECOND_BODY), BODY_RECORD_PRINCIPAL,
                           block_of({line({0, 0, 0}, {5, 0, 0})}));
        message_code status = -1;
        solid_feature_regenerate(node, &status);
        EXPECT_EQ(status, c.code) << c.open_profile << " " << c.flags;
        EXPECT_EQ(static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT)), before);
        EXPECT_NEAR(rebuild_test::volume_of(before), 40 * 20 * 10, 1e-6);
        EXPECT_EQ(solid_op_state_of(definition), nullptr);
        EXPECT_EQ(solid_op_states_kept(), 0);
    }
    // A node that is no solid feature is refused, and nothing is kept.
    message_code status = -1;
    EXPECT_EQ(testsupport::raised([&] { solid_feature_regenerate(new_node(), &status); }),
              GENERIC_ERROR_CODE);
    EXPECT_EQ(solid_op_states_kept(), 0);
}

// The entities that appeared in a regenerated feature's body records are tied to the node and
// those that went are untied: a loose entity attached and detached again, the one-ended and
// two-ended links owning the others listing the node once among their referrers and losing it; a
// handle whose entity was deleted and the list 0 are passed over.
TEST_F(SolidFeatureRegenerate, AppearedEntitiesAreTiedToTheNodeAndGoneOnesUntied) {
    persistent_object* node = new_node();
    const std::uint32_t handle = object_to_handle(node);
    const entity_tag loose = line({0, 0, 0}, {1, 0, 0});
    const entity_tag gone = line({0, 0, 0}, {0, 1, 0});
    entity_delete(gone);
    persistent_object* pair = model_item_create(link_two_ended_class());
    persistent_object* single = model_item_create(link_one_ended_class());
    std::int32_t changed = rebuild_test::kernel_list_of(
        KERNEL_LIST_INTS,
        {static_cast<std::int32_t>(loose), static_cast<std::int32_t>(object_to_handle(pair)),
         static_cast<std::int32_t>(object_to_handle(single)), static_cast<std::int32_t>(gone)});
    const auto referrers = [](persistent_object* link, std::int32_t word) {
        return object_list_payloads(object_word(link, word));
    };
    const std::vector<std::uint32_t> just_node = {object_id(node)};
    for (std::int32_t round = 0; round < 2; ++round) solid_body_identities_update(node, changed, 0);
    EXPECT_EQ(attachment_has(handle, loose), 1);
    EXPECT_EQ(referrers(pair, LINK_TWO_REFERRERS), just_node);
    EXPECT_EQ(referrers(single, LINK_ONE_REFERRERS), just_node);

    solid_body_identities_update(node, 0, changed);
    EXPECT_EQ(attachment_has(handle, loose), 0);
    EXPECT_TRUE(referrers(pair, LINK_TWO_REFERRERS).empty());
    EXPECT_TRUE(referrers(single, LINK_ONE_REFERRERS).empty());
    solid_op_tag_delete(&changed);
}

}  // namespace
