// The solid-feature engine's working record on the real store: its reset form, its set-up from
// definitions of each family (values, names, frames, references, the remembered sheet), the thin
// test, the tube defaults, a sub-kind of no family, and the release that forgets the state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "archive/entries.h"
#include "model/features/body_records.h"
#include "model/nodes/mode_values.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_op_state.h"
#include "objdb/containers.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "services/kernel/kernel.h"
#include "testsupport/raised.h"

namespace {

using rebuild_test::definition_of;
using rebuild_test::parameter;

using testsupport::raised;

class SolidOpState : public nodes_test::CurrentContainer {
protected:
    void TearDown() override {
        for (auto& [definition, state] : states_) {
            solid_op_state_release(SOLID_OP_RELEASE_BOTH, 1, definition, nullptr);
            delete state;
        }
        unit_factors_set(1.0, 1.0);
        nodes_test::CurrentContainer::TearDown();
    }
    persistent_object* feature(std::int32_t sub_kind) {
        return rebuild_test::solid_feature_of(node(1, type_name_t7.text), sub_kind);
    }
    static void doubles_store(persistent_object* definition, std::int32_t word,
                              std::vector<double> values) {
        for (std::size_t k = 0; k < values.size(); ++k)
            object_double_set(definition, word + 2 * static_cast<std::int32_t>(k), values[k]);
    }
    // A fresh state kept for the feature's definition, set up from it.
    solid_op_state* set_up(persistent_object* node) {
        auto* state = new solid_op_state{};
        solid_op_state_attach(definition_of(node), state);
        states_.push_back({definition_of(node), state});
        solid_op_state_setup(node);
        return state;
    }
    std::vector<std::pair<persistent_object*, solid_op_state*>> states_;
};

void expect_point(const double* got, std::vector<double> wanted, const char* what) {
    for (std::size_t k = 0; k < wanted.size(); ++k) EXPECT_NEAR(got[k], wanted[k], 1e-12) << what;
}

TEST_F(SolidOpState, ResetSeedsTheSessionTolerancesAndTheDefaultFrameAndKeepsTheReferenceRows) {
    for (const std::int32_t solid_wanted : {0, 1}) {
        std::int32_t value = solid_wanted;
        mode_value_access(1, &value);
        solid_op_state state;
        state.reference_rows = 77;
        state.sub_kind = 300;
        state.extent[1] = 4.0;
        state.result_body = 9;
        solid_op_state_reset(&state);
        expect_point(state.tolerances,
                     {std::sqrt(session_point_tolerance_squared()), session_second_tolerance(),
                      0.02, session_tolerance_get()},
                     "tolerances");
        EXPECT_EQ(state.reference_rows, 77);
        EXPECT_EQ(state.sub_kind, 0);
        EXPECT_EQ(state.extent[1], 0.0);
        EXPECT_EQ(state.result_body, 0);
        EXPECT_EQ(state.solid_expected, solid_wanted == 0 ? 1 : 0);
        expect_point(state.plane_normal, {0, 0, 1}, "plane normal");
        expect_point(state.frame_direction, {1, 0, 0}, "frame direction");
        expect_point(state.frame_point, {0, 0, 0}, "frame point");
    }
}

// A linear feature: tolerances and stored points in kernel units scaled into model units, the
// distances and wall offsets with their names, no taper without its parameter, the stored frame
// copied into the profile plane, only two of three references, the flags and options.
TEST_F(SolidOpState, ALinearFeatureIsSetUpFromItsDefinition) {
    unit_factors_set(2.0, 0.5);
    persistent_object* linked[3] = {node(1, type_name_t7.text), node(1, type_name_t7.text),
                                    node(1, type_name_t7.text)};
    persistent_object* node_100 = feature(101);
    persistent_object* definition = definition_of(node_100);
    doubles_store(definition, SOLID_TOLERANCES, {0.001, 0.002, 0.003, 0.004});
    doubles_store(definition, SOLID_ORIGIN, {1, 2, 3});
    doubles_store(definition, SOLID_DIRECTION, {0, 0, 1});
    doubles_store(definition, SOLID_SECOND_POINT, {5, 6, 7});
    object_ref_set(definition, SOLID_GROUP1_BLOCK, parameter(10.0));
    object_ref_set(definition, SOLID_GROUP1_BLOCK + 1, parameter(-2.5));
    object_ref_set(definition, SOLID_GROUP1_BLOCK + 3, parameter(0.75));
    object_word_set(definition, SOLID_FLAGS_A, 0x10);
    object_word_set(definition, SOLID_FLAGS_B, SOLID_OP_SOLID_EXPECTED | SOLID_OP_FLAG_BIT4);
    std::vector<std::uint32_t> handles;
    for (persistent_object* link : linked) handles.push_back(object_to_handle(link));
    object_ref_set(definition, SOLID_REFERENCES, block_of(handles));
    persistent_object* profile = object_create_current(body_record_class());
    object_word_set(profile, BODY_RECORD_FLAGS, SOLID_LIST_SHEET_READY);
    object_ref_set(definition, SOLID_SECOND_BODY, profile);

    const solid_op_state* state = set_up(node_100);
    EXPECT_EQ(state->node, node_100);
    EXPECT_EQ(state->sub_kind, 101);
    expect_point(state->tolerances, {0.002, 0.004, 0.006, 0.008}, "tolerances");
    EXPECT_EQ(state->extent[0], 10.0);
    EXPECT_EQ(state->extent[1], -2.5);
    EXPECT_EQ(state->extent_names[0], nullptr) << "a plain value has no name";
    EXPECT_EQ(state->thickness[0], 0.0) << "an empty slot";
    EXPECT_EQ(state->thickness[1], 0.75);
    EXPECT_EQ(state->taper_angle, 0.0);
    EXPECT_EQ(state->taper_angle_name, nullptr);
    expect_point(state->frame_point, {2, 4, 6}, "frame point, scaled");
    expect_point(state->frame_direction, {0, 0, 1}, "frame direction");
    expect_point(state->plane_point, {2, 4, 6}, "plane point");
    expect_point(state->plane_normal, {0, 0, 1}, "plane normal");
    EXPECT_EQ(state->referenced_nodes[0], linked[0]);
    EXPECT_EQ(state->referenced_nodes[1], linked[1]);
    EXPECT_EQ(state->options, 0x10u);
    EXPECT_EQ(state->solid_expected, 1);
    EXPECT_EQ(state->flag_bit4, 1);
    EXPECT_EQ(state->first_count, 0);
    EXPECT_EQ(state->first_flags, SOLID_LIST_SHEET_READY);
    ASSERT_NE(state->first_lists, nullptr) << "the profile list's mirror";
    EXPECT_EQ(state->second_lists, nullptr) << "no path list";
    ASSERT_NE(state->sheet, nullptr);
    EXPECT_EQ(state->sheet->ready, 1);
    expect_point(state->sheet->sheet_point, {10, 12, 14}, "sheet point, scaled");
    EXPECT_EQ(state->sheet->sheet_body, 0);
    EXPECT_EQ(solid_op_has_thickness(state), 1);
}

// A rotational feature keeps the stored axis as its plane normal (unscaled) and not the frame; its
// angles and offsets come from its own block.
TEST_F(SolidOpState, ARotationalFeatureTakesItsAxisAndItsOwnParameterBlock) {
    unit_factors_set(10.0, 0.1);
    persistent_object* node_200 = feature(201);
    persistent_object* definition = definition_of(node_200);
    doubles_store(definition, SOLID_ORIGIN, {1, 0, 0});
    doubles_store(definition, SOLID_DIRECTION, {0, 1, 0});
    doubles_store(definition, SOLID_GROUP1_BLOCK, {0, 0, 1});
    object_ref_set(definition, SOLID_GROUP2_BLOCK, parameter(90.0));
    object_ref_set(definition, SOLID_GROUP2_BLOCK + 1, parameter(180.0));
    const solid_op_state* state = set_up(node_200);
    expect_point(state->frame_point, {10, 0, 0}, "frame point");
    expect_point(state->frame_direction, {0, 1, 0}, "frame direction");
    expect_point(state->plane_point, {0, 0, 0}, "the plane point is not the frame's");
    expect_point(state->plane_normal, {0, 0, 1}, "the stored axis");
    EXPECT_EQ(state->extent[0], 90.0);
    EXPECT_EQ(state->extent[1], 180.0);
    EXPECT_EQ(solid_op_has_thickness(state), 0);
    EXPECT_EQ(state->sheet->ready, 0);
}

// Sub-kind 300 reads its wall offsets from the words the linear features keep their direction in;
// 400 its radii from the frame's words, and without a profile list its flags take the tube
// defaults. Thin is never true for 400 and true for 300 once an offset reaches the tolerance.
TEST_F(SolidOpState, PathAndTubeFeaturesReadTheirOwnWordsAndTheThinTestFollowsTheFamily) {
    persistent_object* tube = feature(400);
    object_ref_set(definition_of(tube), SOLID_ORIGIN, parameter(3.0));
    object_ref_set(definition_of(tube), SOLID_ORIGIN + 1, parameter(1.0));
    solid_op_state* tube_state = set_up(tube);
    EXPECT_EQ(tube_state->extent[0], 3.0);
    EXPECT_EQ(tube_state->extent[1], 1.0);
    EXPECT_EQ(tube_state->first_count, 0);
    EXPECT_EQ(tube_state->first_flags, 0x8u | 0x10u | 0x40u | 0x100u);
    tube_state->thickness[0] = tube_state->thickness[1] = 5.0;
    EXPECT_EQ(solid_op_has_thickness(tube_state), 0) << "never for a tube";

    persistent_object* path = feature(300);
    object_ref_set(definition_of(path), SOLID_DIRECTION + 1, parameter(-0.5));
    solid_op_state* path_state = set_up(path);
    EXPECT_EQ(path_state->thickness[0], 0.0);
    EXPECT_EQ(path_state->thickness[1], -0.5);
    EXPECT_EQ(path_state->first_flags, 0u) << "the tube defaults are for 400 only";
    const struct {
        double first, second;
        std::uint8_t thin;
    } cases[] = {{0, 0, 0},
                 {0, SOLID_OP_THICKNESS_TOLERANCE / 2, 0},
                 {SOLID_OP_THICKNESS_TOLERANCE, 0, 1},
                 {0, -SOLID_OP_THICKNESS_TOLERANCE, 1}};
    for (const auto& c : cases) {
        path_state->thickness[0] = c.first;
        path_state->thickness[1] = c.second;
        EXPECT_EQ(solid_op_has_thickness(path_state), c.thin) << c.first << " " << c.second;
    }
}

// A sub-kind of no family unwinds to the caller's guard; a definition without a kept state is
// refused the same way.
TEST_F(SolidOpState, ASubKindOfNoFamilyUnwindsToTheGuard) {
    persistent_object* stray = feature(104);
    EXPECT_NE(raised([&] { (void)set_up(stray); }), 0);
    persistent_object* unkept = feature(100);
    EXPECT_NE(raised([&] { solid_op_state_setup(unkept); }), 0);
}

// Releasing through the definition frees what the mode names and forgets the state; a release by
// one list keeps the other.
TEST_F(SolidOpState, ReleaseFreesByModeAndForgetsTheStateOfTheDefinition) {
    persistent_object* node_100 = feature(100);
    solid_op_state* state = set_up(node_100);
    state->first_count = 2;
    state->first_handles = static_cast<std::int32_t*>(mem_alloc(2 * static_cast<std::int32_t>(sizeof(std::int32_t))));
    state->second_count = 1;
    state->second_handles = static_cast<std::int32_t*>(mem_alloc(static_cast<std::int32_t>(sizeof(std::int32_t))));
    solid_op_state_release(SOLID_OP_RELEASE_SECOND, 0, nullptr, state);
    EXPECT_EQ(state->second_handles, nullptr);
    EXPECT_EQ(state->second_count, 0);
    EXPECT_NE(state->first_handles, nullptr);
    EXPECT_EQ(solid_op_state_of(definition_of(node_100)), state) << "still kept";
    solid_op_state_release(SOLID_OP_RELEASE_BOTH, 1, definition_of(node_100), nullptr);
    EXPECT_EQ(state->first_handles, nullptr);
    EXPECT_EQ(state->sheet, nullptr);
    EXPECT_EQ(solid_op_state_of(definition_of(node_100)), nullptr);
    double scaled[3] = {};
    const double source[3] = {1, -2, 3};
    EXPECT_EQ(doubles_scale_copy(source, 2.0, 2, scaled), scaled);
    expect_point(scaled, {2, -4, 0}, "two of three scaled");
}

}  // namespace
