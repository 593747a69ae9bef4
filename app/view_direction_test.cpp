// The direction of a drawing view: stored for section views and marked cut views, (0, 1, 0) for
// the others, and taken from the current view when none is named.
#include "app/view_direction.h"

#include <gtest/gtest.h>

#include "access/accessor_table.h"
#include "access/view_direction.h"
#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/session.h"
#include "graphics/display/viewing.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

constexpr std::int32_t SLOT = 1;

// Each test gets its own session and model, with one view slot that is current but bound to 0.
// View 0 therefore resolves to nothing until a test writes the binding word.
class ViewDirection : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        model = entitydb_test::model(dir.file("direction.mdl").c_str());
        set_current_container_quiet(entity_container_id(model.tag));
        view_slot_count_set(SLOT);
        view_binding_word_set(SLOT, 0);
        view_set_current(&SLOT);
    }
    void TearDown() override { archive_testing::session_models_unload(); }

    // The new view has only its kind written. Marker and direction are left to the test, so their
    // absence can be tested as well.
    entity_tag view_of_kind(std::int32_t kind) const {
        const entity_tag view = entity_create_in_container(model.tag, CLASS_VIEW.value, 0, 0);
        first_row_ints_write(view, access_keys::INTS, &kind);
        return view;
    }

    // The directory is ready before SetUp puts the model file in it. TearDown unloads the models
    // while this member still exists.
    testsupport::TempDir dir{"view_direction."};
    entitydb_test::Model model{};
};

// The stored direction differs from the default (0, 1, 0), so each result shows which of the two
// was taken.
TEST_F(ViewDirection, SectionAndMarkedCutViewsGiveTheirStoredDirection) {
    const double stored[3] = {0.0, 0.0, -1.0};
    const entity_tag marker = entity_create_in_container(model.tag, CLASS_VIEW.value, 0, 0);
    struct Case {
        const char* what;
        std::int32_t kind;
        bool marked;
        bool direction_kept;
        double want[3];
    };
    // The primary view has both a marker and a direction and still gives the default, which shows
    // that the kind decides and not the data present.
    const Case cases[] = {
        {"a section view", MEMBER_KIND_SECTION, false, true, {0.0, 0.0, -1.0}},
        {"a marked cut view", MEMBER_KIND_CUT, true, true, {0.0, 0.0, -1.0}},
        {"an unmarked cut view keeps the default", MEMBER_KIND_CUT, false, true, {0.0, 1.0, 0.0}},
        {"a primary view keeps the default", MEMBER_KIND_PRIMARY, true, true, {0.0, 1.0, 0.0}},
        {"a view without kind", 0, false, false, {0.0, 1.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const entity_tag view = view_of_kind(c.kind);
        if (c.marked) view_entity_cut_marker_put(view, marker);
        if (c.direction_kept) view_entity_direction_put(view, stored);
        EXPECT_EQ(view_cut_marker_get(view), c.marked ? marker : 0u);
        // Filled with a value no case expects, so a component left unwritten fails the comparison.
        double got[3] = {9.0, 9.0, 9.0};
        view_direction_get_ref(&view, got);
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(got[k], c.want[k]) << k;
    }
}

TEST_F(ViewDirection, NoViewOrAMissingDirectionIsAnError) {
    double got[3] = {9.0, 9.0, 9.0};
    // Relies on SetUp having bound the current slot to 0.
    EXPECT_NE(testsupport::raised([&] { view_direction_get(0, got); }), 0)
        << "no view is named and none is current";

    // The current view answers for view 0.
    const entity_tag section = view_of_kind(MEMBER_KIND_SECTION);
    const double stored[3] = {1.0, 0.0, 0.0};
    view_entity_direction_put(section, stored);
    // The binding word holds the view's tag, which the lookup casts back to an entity.
    view_binding_word_set(SLOT, static_cast<std::int32_t>(section));
    EXPECT_EQ(testsupport::raised([&] { view_direction_get(0, got); }), 0);
    EXPECT_DOUBLE_EQ(got[0], 1.0);

    // A section view without a direction, and one with a zero direction.
    const entity_tag bare = view_of_kind(MEMBER_KIND_SECTION);
    EXPECT_NE(testsupport::raised([&] { view_direction_get(bare, got); }), 0);
    const double zero[3] = {0.0, 0.0, 0.0};
    // The same view now has a direction, but a zero one, so the error must come from the
    // comparison with zero and not from a missing value.
    view_entity_direction_put(bare, zero);
    EXPECT_NE(testsupport::raised([&] { view_direction_get(bare, got); }), 0);
}

}  // namespace
