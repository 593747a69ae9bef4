// Drawing sheets on entities of the entity database: a class-62 sheet 100 wide and 50 high with
// class-60 views on it. Which windows meet the sheet (box region codes of the mapped corners), a
// member's visibility by its flag, the promotion of a further member to the primary one, points on
// the sheet's edges, the extent of a transformed box, the centring of a member, the companion
// views that the maintenance makes once per sheet, and views that refer to missing sheets.
#include "graphics/display/sheets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/entity_names.h"
#include "app/app.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "runtime/helpers.h"
#include "graphics/display/display.h"
#include "graphics/display/display_settings.h"
#include "graphics/display/entity_display.h"
#include "graphics/display/projection.h"

namespace {

class Sheets : public testing::Test {
protected:
    entitydb_test::Model model;
    entity_tag sheet = 0;
    void SetUp() override {
        model = entitydb_test::model_current("sheets");
        set_current_second_raw(model.id);
        sheet = named(CLASS_PLACED_MODEL.value, "PLAN");
        const double size[2] = {50.0, 100.0};  // height, width
        first_row_reals_write(sheet, access_keys::SHEET_SIZE, size);
    }
    entity_tag named(std::int32_t class_code, const std::string& name) {
        const entity_tag tag = entitydb_test::make(model, class_code);
        const auto length = static_cast<std::int32_t>(name.size());
        if (length > 0) entity_name_set_ref(&tag, name.c_str(), &length);
        return tag;
    }
    // A view on the sheet at the placement whose window is {x min, y min, x max, y max} about its
    // origin 0, flagged shown, of the kind.
    entity_tag member(const double window[4], double x = 0.0, double y = 0.0,
                      std::int32_t kind = MEMBER_KIND_PRIMARY, std::int32_t flag = 1) {
        const entity_tag view = entitydb_test::make(model, CLASS_VIEW.value);
        const double placement[3] = {x, y, 0.0};
        entity_row_add_reals(&sheet, &view, placement);
        const double stored[4] = {window[0], window[2], window[1], window[3]};
        first_row_reals_write(view, access_keys::VIEW_STORED_WINDOW, stored);
        first_row_ints_write(view, access_keys::INTS, &kind);
        const auto value = static_cast<std::int32_t>(view);
        std::int32_t current = 0;
        entity_row_for_value_get(&sheet, &value, &current);  // grows the flag list
        entity_row_for_value_put(&sheet, &value, &flag);
        return view;
    }
    std::string name_of(entity_tag tag) {
        std::int32_t found = 0;
        return entity_name_text(tag, &found);
    }
    std::vector<entity_tag> views_named(const std::string& name) {
        std::vector<entity_tag> out;
        entity_tag cursor = 0;
        const std::int32_t view_class = CLASS_VIEW.value;
        for (class_iter_next(&model.id, &view_class, &cursor); cursor != 0;
             class_iter_next(&model.id, &view_class, &cursor))
            if (name_of(cursor) == name) out.push_back(cursor);
        return out;
    }
};

TEST_F(Sheets, AWindowIsVisibleUnlessBothCornersLieBeyondOneSide) {
    const struct {
        double window[4];
        std::int32_t overlap;
        const char* what;
    } cases[] = {
        {{-30, 10, -10, 20}, 0, "wholly left (both corners code 1)"},
        {{-10, 10, 10, 20}, 1, "straddling the left edge"},
        {{110, 10, 120, 20}, 0, "wholly right"},
        {{20, -20, 30, -5}, 0, "wholly below"},
        {{20, 60, 30, 70}, 0, "wholly above"},
        {{-10, 60, 110, 70}, 0, "above, from left to right (codes 9 and 10)"},
        {{-10, -10, 110, 70}, 1, "round the whole sheet (codes 5 and 10)"},
        {{0, 0, 100, 50}, 1, "the sheet itself, corners on its edges"},
    };
    for (const auto& c : cases) {
        entity_tag view = member(c.window);
        double window[4], origin[3];
        EXPECT_EQ(frame_corners_overlap(&sheet, &view, window, origin), c.overlap) << c.what;
        EXPECT_EQ(sheet_entity_visible(view), c.overlap) << c.what;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(window[k], c.window[k]) << c.what;
    }
}

TEST_F(Sheets, CornersAreMappedByPlacementOriginAndScaleAndAMemberNotShownIsNotVisible) {
    // Window 0..20 x 0..10 about origin (10, 5) at scale 2, placed at (-15, 0): the corners go to
    // (-35, -10) and (5, 10), so the window straddles the sheet's left edge.
    const double window[4] = {0, 0, 20, 10};
    entity_tag view = member(window, -15.0, 0.0);
    const double origin[3] = {10, 5, 0}, scale = 2.0;
    first_row_reals_write(view, access_keys::VIEW_STORED_TRIPLE, origin);
    first_row_reals_write(view, access_keys::VIEW_STORED_SCALE, &scale);
    double corners[4];
    EXPECT_EQ(frame_corners_overlap_b(&sheet, &view, corners), 1);
    const double expected[4] = {-35, -10, 5, 10};
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(corners[k], expected[k]) << k;
    EXPECT_EQ(sheet_entity_visible(view), 1);
    EXPECT_EQ(class62_owner_of(view), sheet);

    const double inside[4] = {10, 10, 20, 20};
    entity_tag hidden = member(inside, 0, 0, MEMBER_KIND_PRIMARY, /*flag=*/0);
    EXPECT_EQ(sheet_entity_visible(hidden), 0);
    EXPECT_EQ(class62_owner_of(entitydb_test::make(model, CLASS_VIEW.value)), 0u);
}

TEST_F(Sheets, CentringAMemberPutsItsMappedWindowOnTheSheetCentre) {
    const double window[4] = {0, 0, 10, 6};
    entity_tag view = member(window, 200.0, -80.0);
    sheet_member_centre(&sheet, &view);
    double corners[4];
    frame_corners_map(&sheet, &view, corners);
    EXPECT_DOUBLE_EQ((corners[0] + corners[2]) / 2, 50.0);
    EXPECT_DOUBLE_EQ((corners[1] + corners[3]) / 2, 25.0);
}

TEST_F(Sheets, AKindCheckPromotesOnlyTheFirstFurtherMember) {
    const double window[4] = {0, 0, 1, 1};
    const struct {
        std::vector<std::int32_t> kinds, after;
    } cases[] = {
        {{4, 5}, {2, 5}},
        {{5, 4, 4}, {5, 2, 4}},
        {{2, 4}, {2, 4}},
        {{5, 5}, {5, 5}},
    };
    for (const auto& c : cases) {
        sheet = named(CLASS_PLACED_MODEL.value, "");
        std::vector<entity_tag> views;
        for (std::int32_t kind : c.kinds) views.push_back(member(window, 0, 0, kind));
        sheet_kind_check(sheet);
        for (std::size_t k = 0; k < views.size(); ++k)
            EXPECT_EQ(member_kind_get(views[k]), c.after[k]) << k;
    }
    // With neither kind the sheet's frame goes.
    const double frame[9] = {};
    first_row_reals_write(sheet, access_keys::SHEET_FRAME, frame);
    sheet_kind_check(sheet);
    EXPECT_EQ(attr_value_count(&sheet, &access_keys::SHEET_FRAME), 0);
}

TEST_F(Sheets, PointsOnTheSheetIncludeItsCorners) {
    const struct {
        double point[2];
        bool inside;
    } cases[] = {{{0, 0}, true},      {{100, 50}, true},      {{50, 25}, true},
                 {{-1e-9, 0}, false}, {{100, 50.001}, false}, {{100.5, 10}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(sheet_point_inside({sheet, c.point}), c.inside)
            << c.point[0] << " " << c.point[1];
}

TEST_F(Sheets, ATransformedBoxGivesTheExtentOfItsEightCorners) {
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double point_box[6] = {1, 2, 3, 1, 2, 3};
    double out[6];
    box_transform_extent(identity, point_box, out);
    const double degenerate[6] = {1, 1, 2, 2, 3, 3};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(out[k], degenerate[k]) << k;

    // A quarter turn about z: x' = -y, y' = x (as mat3_mul_vec applies the rows).
    const double turn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    const double box[6] = {0, 0, 0, 2, 1, 4};
    box_transform_extent_b(turn, box, out);
    double expected[6];
    double corners[8][3];
    for (int c = 0; c < 8; ++c) {
        const double p[3] = {box[(c & 1) ? 3 : 0], box[(c & 2) ? 4 : 1], box[(c & 4) ? 5 : 2]};
        mat3_mul_vec(p, turn, corners[c]);
    }
    for (int axis = 0; axis < 3; ++axis) {
        expected[2 * axis] = expected[2 * axis + 1] = corners[0][axis];
        for (auto& corner : corners) {
            expected[2 * axis] = std::min(expected[2 * axis], corner[axis]);
            expected[2 * axis + 1] = std::max(expected[2 * axis + 1], corner[axis]);
        }
    }
    for (int k = 0; k < 6; ++k) EXPECT_EQ(out[k], expected[k]) << k;
    EXPECT_EQ(out[5] - out[4], 4.0);
}

TEST_F(Sheets, MaintenanceMakesOneCompanionPerSheetAndLinksViewsByName) {
    const entity_tag second = named(CLASS_PLACED_MODEL.value, "A");
    const entity_tag referring = named(CLASS_VIEW.value, "PLAN@2");
    const entity_tag orphan = named(CLASS_VIEW.value, "GONE@0");
    const std::int32_t kind = 1;
    first_row_ints_write(referring, access_keys::INTS, &kind);
    first_row_ints_write(orphan, access_keys::INTS, &kind);
    for (int run = 0; run < 2; ++run) {
        sheets_maintain(2);
        for (const auto& [owner, name] : {std::pair{sheet, "PLAN@0"}, std::pair{second, "A@0"}}) {
            const std::vector<entity_tag> companions = views_named(name);
            ASSERT_EQ(companions.size(), 1u) << name << " run " << run;
            entity_tag linked = 0;
            entity_ref_attr_get(&companions[0], &linked);
            EXPECT_EQ(linked, owner) << name;
        }
    }
    entity_tag linked = 0;
    entity_ref_attr_get(&referring, &linked);
    EXPECT_EQ(linked, sheet);
    // The display list was empty: the first companion made is registered in it.
    entity_tag list = 0, first = 0;
    display_settings_list_find(&list);
    const std::int32_t row = 1;
    ASSERT_EQ(entity_list_count_b(&list), 1);
    entity_list_ref_at_get_b(&list, &row, &first);
    EXPECT_EQ(first, views_named("PLAN@0").at(0));
    // The view of the missing sheet keeps attribute nodes (its kind word): it is detached from the
    // display, its at sign rewritten.
    EXPECT_EQ(name_of(orphan), "GONE-0");
    EXPECT_EQ(sheet_name_check(orphan), 0);
}

TEST_F(Sheets, ASheetNameLongerThanTheNameRoomIsCutBeforeItsCompanionIsNamed) {
    // A name of 300 characters read from a model: the companion takes its first 132 and "@0".
    const std::string long_name(300, 'S');
    named(CLASS_PLACED_MODEL.value, long_name);
    sheets_maintain(2);
    EXPECT_EQ(views_named(long_name.substr(0, SHEET_NAME_CAPACITY) + "@0").size(), 1u);
}

TEST_F(Sheets, AViewTheDisplayListStartsWithWhoseSheetIsGoneSetsTheSettingsValue) {
    const entity_tag orphan = named(CLASS_VIEW.value, "OLD@0");
    const std::int32_t kind = MEMBER_KIND_SHEET_NAMED;
    first_row_ints_write(orphan, access_keys::INTS, &kind);
    entity_tag list = 0;
    display_settings_list_find(&list);
    display_list_add_entity(&orphan);
    const std::int32_t zero = 0;
    display_settings_int_set(&zero);
    class60_refs_resolve(model.id);
    std::int32_t value = -1;
    display_settings_int_get(&value);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(name_of(orphan), "OLD-0");
}

}  // namespace
