// Where a cut annotation's points are, on real entities: the point entities of members and
// annotations and the annotation's view binding kept as references (replaced and taken away), the
// reference point and a member's anchor read from their point entities, a member's place in its
// annotation's member list, and points carried into the view of the slot that shows a binding
// and back through its frame.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/member_runs.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/coord_frames.h"

namespace {

class CutPoints : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("points");
        const std::int32_t kind = 1;
        edit_state_reset(&kind);
    }
    // A point entity at the base point plus the offset.
    entity_tag point_at(const std::array<double, 3>& base, const std::array<double, 3>& offset) {
        const entity_tag point = entitydb_test::make(model, CLASS_NOTE.value, NOTE_ATTACHMENT);
        entitydb_test::append_reals(
            point, annotation_keys::attachment_record(),
            {base[0], base[1], base[2], offset[0], offset[1], offset[2], 0, 0, 0, 0});
        return point;
    }
    static std::array<double, 3> as_array(const double p[3]) { return {p[0], p[1], p[2]}; }
    // A view shown by slot SLOT, turned a quarter turn about z (x goes to y).
    static constexpr std::int32_t SLOT = 1;
    entity_tag shown_turned() const {
        const entity_tag view = entitydb_test::make(model, CLASS_VIEW.value);
        view_slot_count_set(SLOT);
        view_binding_word_set(SLOT, static_cast<std::int32_t>(view));
        view_slot_open_word_set(SLOT, 1);
        const double turn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
        view_set_rotation(&SLOT, turn);
        return view;
    }

    entitydb_test::Model model{};
};

TEST_F(CutPoints, PointEntitiesAndTheBindingAreKeptOnTheEntities) {
    const entity_tag annotation = entitydb_test::make(model, CLASS_PARAMETRIC_CURVE.value);
    const entity_tag member = entitydb_test::make(model, CLASS_MEMBER_CURVE.value);
    const entity_tag first = point_at({1, 2, 3}, {0.5, -1, 0}),
                     second = point_at({-4, 0, 2}, {0, 0, 1});
    EXPECT_EQ(member_point_entity_get(member, 1), 0u) << "none yet";
    double label[3];
    link_anchor_point_get(&member, label);
    EXPECT_EQ(as_array(label), (std::array<double, 3>{0, 0, 0})) << "no point entity";

    member_point_set(member, first);
    EXPECT_EQ(member_point_entity_get(member, 1), first);
    EXPECT_EQ(member_point_entity_get(member, 2), 0u);
    link_anchor_point_get(&member, label);
    EXPECT_EQ(as_array(label), (std::array<double, 3>{1.5, 1, 3}));
    member_point_set(member, second);  // replaced, not added
    EXPECT_EQ(member_point_entity_get(member, 1), second);
    EXPECT_EQ(member_point_entity_get(member, 2), 0u);
    member_point_set(member, 0);
    EXPECT_EQ(member_point_entity_get(member, 1), 0u);

    double reference[3] = {9, 9, 9};
    section_reference_point(&annotation, reference);
    EXPECT_EQ(as_array(reference), (std::array<double, 3>{0, 0, 0})) << "no point entity";
    member_point_set(annotation, second);
    section_reference_point(&annotation, reference);
    EXPECT_EQ(as_array(reference), (std::array<double, 3>{-4, 0, 3}));

    const entity_tag binding = entitydb_test::make(model, CLASS_VIEW.value);
    EXPECT_EQ(annotation_view_binding_get(annotation), 0u);
    annotation_view_binding_set(annotation, binding);
    EXPECT_EQ(annotation_view_binding_get(annotation), binding);
    annotation_view_binding_set(annotation, 0);
    EXPECT_EQ(annotation_view_binding_get(annotation), 0u);
}

// A member after the run start belongs to the second run: the stepped cut's closing member is then
// the last of the list, else the one at the run start.
TEST_F(CutPoints, AMembersRunLimitIsItsPlaceInTheMemberList) {
    const entity_tag annotation = entitydb_test::make(model, CLASS_PARAMETRIC_CURVE.value);
    std::vector<entity_tag> members;
    for (int k = 0; k < 4; ++k) members.push_back(entitydb_test::make(model, CLASS_LINE.value));
    member_positions_store(&annotation, members.data(), 4, 1);
    const entity_tag outside = entitydb_test::make(model, CLASS_LINE.value);
    const struct {
        entity_tag member;
        std::int32_t place;
    } cases[] = {{members[0], 1}, {members[2], 3}, {members[3], 4}, {outside, 0}, {0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(member_run_limit_get(&annotation, &c.member), c.place) << c.member;
    }
    const entity_tag none = 0;
    EXPECT_EQ(member_run_limit_get(&none, &members[0]), 0);
}

// Into the view of the slot bound to the binding (z dropped) and back through the slot's frame;
// without a binding, or with one no slot shows, a point keeps its place (and loses z in the view).
TEST_F(CutPoints, PointsGoIntoTheBindingsViewAndBackThroughItsFrame) {
    const entity_tag binding = shown_turned();
    const entity_tag unshown = entitydb_test::make(model, CLASS_VIEW.value);

    const double p[3] = {2, 5, 7};
    double seen[3], back[3];
    point_to_view(p, seen, binding);
    double rotated[9];
    view_get_rotation(&SLOT, rotated);  // the slot's own reading of its rotation
    const double expected_x = rotated[0] * 2 + rotated[1] * 5 + rotated[2] * 7;
    const double expected_y = rotated[3] * 2 + rotated[4] * 5 + rotated[5] * 7;
    EXPECT_NEAR(seen[0], expected_x, 1e-12);
    EXPECT_NEAR(seen[1], expected_y, 1e-12);
    EXPECT_EQ(seen[2], 0.0);
    EXPECT_GT(std::fabs(seen[0] - 2) + std::fabs(seen[1] - 5), 1.0) << "the turn moved it";

    // The frame carries a point the slot turned back where it was.
    double turned[3];
    view_slot_transform_point(&SLOT, p, turned);
    point_to_entity_frame(turned, &binding, back);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], p[k], 1e-12) << k;

    for (const entity_tag plain : {entity_tag{0}, unshown}) {
        point_to_view(p, seen, plain);
        EXPECT_EQ(as_array(seen), (std::array<double, 3>{2, 5, 0})) << plain;
        point_to_entity_frame(p, &plain, back);
        EXPECT_EQ(as_array(back), (std::array<double, 3>{2, 5, 7})) << plain;
    }
}

// Back out of the binding's view: into the model when the view entity has no slot; a window
// point of the binding's slot into the same slot's view keeps its place, times the current
// view's scale.
TEST_F(CutPoints, ViewPointsGoBackToThePointEntitiesAndWindowPointsIntoTheView) {
    const entity_tag binding = shown_turned();
    const entity_tag unshown = entitydb_test::make(model, CLASS_VIEW.value);

    const double p[3] = {2, 5, 0};
    double seen[3], back[3];
    point_to_view(p, seen, binding);
    point_from_view(seen, unshown, binding, back);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], p[k], 1e-12) << k;
    point_from_view(p, unshown, 0, back);
    EXPECT_EQ(as_array(back), (std::array<double, 3>{2, 5, 0})) << "no binding: as it is";

    edit_state().view_entity = binding;
    const double scale = 2, corner[3] = {3, -4, 0};
    view_set_scale(&SLOT, &scale);
    view_set_current(&SLOT);
    double window_point[3];
    window_point_to_view(binding, corner, window_point);
    const std::int32_t none = 0;
    view_set_current(&none);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(window_point[k], 2 * corner[k], 1e-12) << k;
    edit_state().view_entity = 0;
}

}  // namespace
