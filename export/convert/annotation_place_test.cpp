// Annotations placed into the view that owns them: moved by the view's sheet position in the
// drawing's units, re-linked from their owner to the view, scaled and turned with the view, and
// the view's extent grown to hold them.
#include "export/convert/annotation_place.h"

#include <gtest/gtest.h>

#include "export/convert/converter_attrs.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/drawing_settings.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/neutral/neutral_attrs.h"

namespace {

using neutral_fixture::count;
using neutral_fixture::entity_in;
using neutral_fixture::get;
using neutral_fixture::put;
using neutral_fixture::settings_in;

constexpr neutral_matrix IDENTITY{{1, 0, 0, 0, 1, 0, 0, 0, 1}};

// A view at the origin with its extent from (-10, -10) to (10, 10) and the orientation and scale.
neutral_entity* view_in(const neutral_matrix& orientation, double scale,
                        const neutral_point& placement) {
    neutral_entity* view = entity_in(1, 600);
    put<neutral_matrix>(view, nattr_matrix, {orientation});
    put<neutral_point>(view, nattr_points, {{0, 0, 0}, placement});
    put<double>(view, nattr_scale, {1.0, scale});
    put<neutral_extent_box>(view, nattr_extent_box, {{-10, 10, -10, 10, 0, 0, 0, 0}});
    return view;
}

// An annotation at (5, 5) with one stroke from (1, 1) to (2, 2), owned by the owner and made for
// the members.
neutral_entity* annotation_in(std::int32_t class_number, neutral_entity* owner,
                              std::initializer_list<neutral_entity*> members) {
    neutral_entity* annotation = entity_in(1, class_number);
    put<neutral_entity*>(annotation, nattr_links, {owner});
    put<neutral_entity*>(owner, nattr_links, {annotation});
    for (neutral_entity* member : members)
        put<neutral_member_offset>(annotation, nattr_owned_members, {{member, 0, 0}});
    put<neutral_point>(annotation, nattr_points, {{5, 5, 0}});
    put<neutral_stroke>(annotation, nattr_strokes, {{1, 1, 2, 2, 0, 0}});
    return annotation;
}

void units(std::uint8_t drawing, std::uint8_t model, neutral_entity* placed) {
    put<std::uint8_t>(placed, nattr_byte, {drawing});
    put<std::uint8_t>(entity_in(1, 1), nattr_byte, {model});
}

class AnnotationPlacement : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        settings_cache_reset();
    }
};

TEST_F(AnnotationPlacement, TheSheetOffsetInDrawingUnitsMovesTheAnnotationIntoItsView) {
    neutral_entity* view = view_in(IDENTITY, 1.0, {0, 0, 0});
    neutral_entity* sheet = entity_in(1, 620);
    put<neutral_member_offset>(sheet, nattr_owned_members, {{view, 25.4, 0}});
    units(2, 2, sheet);
    neutral_entity* owner = entity_in(1, 610);
    neutral_entity* placed = annotation_in(250, owner, {view});
    neutral_entity* other_view = view_in(IDENTITY, 1.0, {0, 0, 0});
    neutral_entity* mixed = annotation_in(260, owner, {view, other_view});

    EXPECT_EQ(placement_members_check(), NEUTRAL_OK);

    // Moved by -(25.4, 0, 0) / 25.4, nothing else.
    const neutral_point origin = get<neutral_point>(placed, nattr_points, 1);
    EXPECT_NEAR(origin.x, 4.0, 1e-12);
    EXPECT_EQ(origin.y, 5.0);
    const neutral_stroke stroke = get<neutral_stroke>(placed, nattr_strokes, 1);
    EXPECT_NEAR(stroke.x1, 0.0, 1e-12);
    EXPECT_NEAR(stroke.x2, 1.0, 1e-12);
    EXPECT_EQ(stroke.y2, 2.0);
    // Re-linked from its owner to the view; the mixed one stays where it was.
    EXPECT_EQ(get<neutral_entity*>(placed, nattr_links, 1), view);
    ASSERT_EQ(count(owner, nattr_links), 1);
    EXPECT_EQ(get<neutral_entity*>(owner, nattr_links, 1), mixed);
    ASSERT_EQ(count(view, nattr_links), 1);
    EXPECT_EQ(get<neutral_entity*>(view, nattr_links, 1), placed);
    EXPECT_EQ(get<neutral_point>(mixed, nattr_points, 1).x, 5.0);
    // An identity orientation makes no frame entity.
    EXPECT_EQ(count(placed, nattr_related), 0);
    neutral_entity* frame = nullptr;
    EXPECT_EQ(neutral_list_first_of_class(1, 550, &frame), NEUTRAL_NOT_FOUND);
    // The extent grew by the annotation's box and the margin of 6.35 (x from 0 to 4, y from 1
    // to 5), in a second box that was then promoted to the first.
    ASSERT_EQ(count(view, nattr_extent_box), 2);
    const neutral_extent_box grown = get<neutral_extent_box>(view, nattr_extent_box, 1);
    EXPECT_EQ(grown.x1, -10.0);
    EXPECT_NEAR(grown.x2, 10.35, 1e-12);
    EXPECT_EQ(grown.y1, -10.0);
    EXPECT_NEAR(grown.y2, 11.35, 1e-12);
    EXPECT_EQ(get<neutral_extent_box>(view, nattr_extent_box, 2).x2, grown.x2);
}

TEST_F(AnnotationPlacement, UnitRelationsByTheirCodes) {
    struct Case {
        std::uint8_t drawing, model;
        std::int32_t relation;
    } const cases[] = {{2, 2, 2}, {1, 1, 3}, {2, 1, 1}, {1, 2, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        neutral_entity* annotation = entity_in(1, 250);
        units(c.drawing, c.model, entity_in(1, 620));
        EXPECT_EQ(unit_relation_get(annotation), c.relation) << int{c.drawing} << int{c.model};
    }
    ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
    EXPECT_EQ(unit_relation_get(entity_in(1, 250)), 0) << "no placed model to read";
}

TEST_F(AnnotationPlacement, AScaledAndTurnedViewScalesTheAnnotationAndGivesItAFrame) {
    settings_in(1);  // real setting n is n / 4
    const neutral_matrix quarter{{0, 1, 0, -1, 0, 0, 0, 0, 1}};
    neutral_entity* view = view_in(quarter, 2.0, {1, 0, 0});
    neutral_entity* annotation = annotation_in(250, entity_in(1, 610), {view});

    EXPECT_EQ(annotation_view_place(annotation), NEUTRAL_OK);

    // Moved by M (2 P2) = (0, -2, 0), halved, then the origin turned into the view.
    const neutral_point origin = get<neutral_point>(annotation, nattr_points, 1);
    EXPECT_DOUBLE_EQ(origin.x, -1.5);
    EXPECT_DOUBLE_EQ(origin.y, 2.5);
    const neutral_stroke stroke = get<neutral_stroke>(annotation, nattr_strokes, 1);
    EXPECT_DOUBLE_EQ(stroke.x1, 0.5);
    EXPECT_DOUBLE_EQ(stroke.y1, -0.5);
    // The length settings are halved as the annotation's own; the others stay the list's.
    double value = 0;
    ASSERT_EQ(setting_real_get(annotation, 5, &value), 0);
    EXPECT_EQ(value, 0.625);
    ASSERT_EQ(setting_real_get(annotation, 12, &value), 0);
    EXPECT_EQ(value, 3.0);
    EXPECT_EQ(count(annotation, nattr_main_setting_reals), 30);
    // The frame entity holds the view's orientation, owned by the annotation.
    neutral_entity* frame = get<neutral_entity*>(annotation, nattr_related, 1);
    ASSERT_NE(frame, nullptr);
    std::int32_t class_number = 0, mark = 0;
    ASSERT_EQ(entity_class(frame, &class_number), NEUTRAL_OK);
    EXPECT_EQ(class_number, 550);
    ASSERT_EQ(neutral_entity_get_mark(frame, &mark), NEUTRAL_OK);
    EXPECT_EQ(mark, 2);
    EXPECT_EQ(get<neutral_matrix>(frame, nattr_matrix, 1).values[1], 1.0);
}

TEST_F(AnnotationPlacement, AViewScaleOfOneLeavesLengthsAndSettings) {
    neutral_entity* annotation = annotation_in(250, entity_in(1, 610), {});
    EXPECT_EQ(annotation_scale(annotation, 1.0), NEUTRAL_OK);
    EXPECT_EQ(get<neutral_stroke>(annotation, nattr_strokes, 1).x2, 2.0);
    EXPECT_EQ(count(annotation, nattr_main_setting_reals), 0);
    EXPECT_EQ(main_setting_real_put(annotation, 7, 1.5), NEUTRAL_OK);
    EXPECT_EQ(main_setting_real_put(annotation, 7, 2.5), NEUTRAL_OK);
    ASSERT_EQ(count(annotation, nattr_main_setting_reals), 1);
    EXPECT_EQ(get<neutral_setting_real>(annotation, nattr_main_setting_reals, 1).value, 2.5);
}

}  // namespace
