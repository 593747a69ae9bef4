// The resolution of composed content through the front end's pass: placed models into the
// sheet's placement, scale and kind-text records by the units of model and drawing, names made
// fit for the drawing and unique in it, views, member sets with the active copy, external
// definitions under their placement (also one that holds itself), and point markers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "export/convert/composed_attrs.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/convert/resolve.h"
#include "export/dxf/dxf_writer.h"
#include "export/neutral/neutral_attrs.h"

namespace {

using neutral_fixture::count;
using neutral_fixture::elements;
using neutral_fixture::entity_in;
using neutral_fixture::get;
using neutral_fixture::list_of_class;
using neutral_fixture::output_of;
using neutral_fixture::put;
using neutral_fixture::stored;

std::string name_of(const neutral_entity* entity) {
    const char* text = get<const char*>(entity, nattr_text, 1);
    return text != nullptr ? text : "";
}

void owned(neutral_entity* entity) {
    ASSERT_EQ(neutral_entity_set_mark(entity, 2), NEUTRAL_OK);
}

// A view of list 1: axes, a position, a reference point, two scales, a box and its layers.
neutral_entity* view_in(const char* name, const neutral_matrix& axes, neutral_point position,
                        neutral_point reference, double s1, double s2,
                        const neutral_extent_box& box) {
    neutral_entity* view = entity_in(1, 600);
    put<const char*>(view, nattr_text, {stored(name)});
    put<neutral_matrix>(view, nattr_matrix, {axes});
    put<neutral_point>(view, nattr_points, {position, reference});
    put<double>(view, nattr_scale, {s1, s2});
    put<neutral_extent_box>(view, nattr_extent_box, {box});
    neutral_layer_bits layers{};
    layers.words[0] = 0x5;
    put<neutral_layer_bits>(view, nattr_layer_bits, {layers});
    return view;
}

constexpr neutral_matrix AXES{{1, 0, 0, 0, 1, 0, 0, 0, 1}};

class ComposedResolution : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK); }
};

TEST_F(ComposedResolution, PlacedModelRecordsFollowTheUnitsOfModelAndDrawing) {
    // Sheet values in millimetres reach an inch drawing in inches; the kind code follows the
    // drawing's unit, or the placed model's own byte when the drawing has no known unit.
    struct Case {
        std::uint8_t own_unit, drawing_unit;  // 0: no drawing record
        double factor;
        std::int32_t kind;
        const char* kind_text;
    };
    const Case cases[] = {
        {1, 1, 1.0 / 25.4, 2, "inches"},
        {2, 2, 1.0, 1, "millimetres"},
        {2, 1, 1.0, 2, "inches"},
        {1, 0, 1.0, 1, "millimetres"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.own_unit} << "/" << int{c.drawing_unit});
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        if (c.drawing_unit != 0) put<std::uint8_t>(entity_in(1, 1), nattr_byte, {c.drawing_unit});
        // The placed model's own object: a line with a linked point.
        neutral_entity* point = entity_in(1, 20);
        put<neutral_point>(point, nattr_points, {{5, 5, 0}});
        owned(point);
        neutral_entity* own = entity_in(1, 30);
        put<neutral_point>(own, nattr_points, {{0, 0, 0}, {1, 0, 0}});
        put<const char*>(own, nattr_text, {stored("frame")});
        put<neutral_entity*>(own, nattr_links, {point});
        owned(own);
        // One view whose reference vector, scaled by 2, moves its offset by (12, 0).
        neutral_entity* view =
            view_in("front", AXES, {10, 0, 0}, {4, 0, 0}, 1.0, 2.0, {0, 10, 0, 5, 0, 0, 0, 0});
        owned(view);
        neutral_entity* model = entity_in(1, 620);
        put<neutral_two_reals>(model, nattr_two_reals, {{420, 297}});
        put<std::uint8_t>(model, nattr_byte, {c.own_unit});
        put<std::int16_t>(model, nattr_flag, {1});
        put<const char*>(model, nattr_text, {stored("Sheet 1")});
        put<neutral_member_offset>(model, nattr_owned_members, {{own, 0, 0}, {view, 100, 50}});

        ASSERT_EQ(derived_pass_run("placed"), NEUTRAL_OK);

        const auto placements = list_of_class(2, 1404);
        const auto scales = list_of_class(2, 1616);
        const auto kinds = list_of_class(2, 1617);
        ASSERT_EQ(placements.size(), 1u);
        ASSERT_EQ(scales.size(), 1u);
        ASSERT_EQ(kinds.size(), 1u);
        EXPECT_EQ(output_of(model), placements[0]);
        const auto header = get<neutral_place_header>(placements[0], nattr_place_header, 1);
        EXPECT_EQ(header.members, 1);
        ASSERT_EQ(header.links, 1);
        EXPECT_EQ(header.link_outputs[0], output_of(point));
        const auto member = get<neutral_member_offset>(placements[0], nattr_place_members, 1);
        EXPECT_EQ(member.member, output_of(view));
        EXPECT_DOUBLE_EQ(member.x, 112 * c.factor);
        EXPECT_DOUBLE_EQ(member.y, 50 * c.factor);
        const auto sheet = get<neutral_scale_pair>(scales[0], nattr_scale_pair, 1);
        EXPECT_EQ(sheet.two, 2);
        EXPECT_DOUBLE_EQ(sheet.a, 420 * c.factor);
        EXPECT_DOUBLE_EQ(sheet.b, 297 * c.factor);
        const auto kind = get<neutral_kind_text>(kinds[0], nattr_kind_text, 1);
        EXPECT_EQ(kind.kind, c.kind);
        EXPECT_STREQ(kind.text, c.kind_text);
        // Both records take the model's numbered name, made fit for the drawing, and its flag.
        EXPECT_EQ(name_of(placements[0]), "1_Sheet_1_M");
        EXPECT_EQ(name_of(scales[0]), "1_Sheet_1_M");
        EXPECT_EQ(get<std::int16_t>(placements[0], nattr_flag, 1), 1);
        EXPECT_EQ(get<std::int16_t>(scales[0], nattr_flag, 1), 1);
    }
}

TEST_F(ComposedResolution, PlacedModelWithOnlyItsOwnObjectHasAnEmptyPlacement) {
    neutral_entity* own = entity_in(1, 30);
    put<neutral_point>(own, nattr_points, {{0, 0, 0}, {1, 0, 0}});
    owned(own);
    neutral_entity* model = entity_in(1, 620);
    put<neutral_two_reals>(model, nattr_two_reals, {{10, 20}});
    put<std::uint8_t>(model, nattr_byte, {2});
    put<std::int16_t>(model, nattr_flag, {0});
    put<const char*>(model, nattr_text, {stored("A")});
    put<neutral_member_offset>(model, nattr_owned_members, {{own, 0, 0}});

    ASSERT_EQ(derived_pass_run("placed"), NEUTRAL_OK);

    const auto placements = list_of_class(2, 1404);
    ASSERT_EQ(placements.size(), 1u);
    const auto header = get<neutral_place_header>(placements[0], nattr_place_header, 1);
    EXPECT_EQ(header.members, 0);
    EXPECT_EQ(header.links, 0);
    EXPECT_EQ(count(placements[0], nattr_place_members), 0);
    EXPECT_EQ(list_of_class(2, 30).size(), 1u);  // the own object is drawn
}

TEST_F(ComposedResolution, NamesAreSanitisedAndUniqueInTheDrawing) {
    EXPECT_EQ(name_sanitized(" a@b c"), "a$b_c");
    EXPECT_EQ(name_sanitized(" \t\n "), "");
    EXPECT_EQ(name_sanitized("\tx-1$_y;\n"), "x-1$_y_");

    // Two views whose names sanitise alike keep two names; a view named only with blanks gets an
    // empty name.
    const neutral_extent_box box{0, 4, 0, 2, 0, 0, 0, 0};
    neutral_entity* first = view_in("A B", AXES, {}, {}, 1, 1, box);
    neutral_entity* second = view_in("A_B", AXES, {}, {}, 1, 1, box);
    neutral_entity* blank = view_in("   ", AXES, {}, {}, 1, 1, box);
    ASSERT_EQ(derived_pass_run("names"), NEUTRAL_OK);
    EXPECT_EQ(name_of(output_of(first)), "A_B");
    EXPECT_EQ(name_of(output_of(second)), "A_B_2");
    EXPECT_EQ(name_of(output_of(blank)), "");

    // The next pass starts with no names given.
    ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
    neutral_entity* again = view_in("A_B", AXES, {}, {}, 1, 1, box);
    ASSERT_EQ(derived_pass_run("names"), NEUTRAL_OK);
    EXPECT_EQ(name_of(output_of(again)), "A_B");
}

TEST_F(ComposedResolution, ViewRecordForTheDrawing) {
    // A view turned a quarter about z, both clipping distances present.
    const neutral_matrix turned{{0, 1, 0, -1, 0, 0, 0, 0, 1}};
    neutral_entity* view =
        view_in("Top", turned, {1, 2, 3}, {0, 0, 0}, 2.0, 3.0, {10, 30, 0, 5, -4, 6, 2, 2});
    ASSERT_EQ(derived_pass_run("view"), NEUTRAL_OK);
    neutral_entity* made = output_of(view);
    ASSERT_NE(made, nullptr);
    const auto points = elements<neutral_point>(made, nattr_points);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_DOUBLE_EQ(points[0].z, 1.0);  // the normal
    // The box centre (20, 2.5, 0) as a row vector times the axes.
    EXPECT_DOUBLE_EQ(points[1].x, -2.5);
    EXPECT_DOUBLE_EQ(points[1].y, 20.0);
    // The position in the view's axes.
    EXPECT_DOUBLE_EQ(points[2].x, 2.0);
    EXPECT_DOUBLE_EQ(points[2].y, -1.0);
    EXPECT_DOUBLE_EQ(points[2].z, 3.0);
    EXPECT_EQ(elements<double>(made, nattr_scale), (std::vector<double>{2.0, 3.0, 4.0}));
    EXPECT_NEAR(std::fabs(get<double>(made, nattr_params, 1)), neutral_fixture::PI / 2, 1e-12);
    EXPECT_EQ(get<std::int16_t>(made, nattr_flag, 1), 22);
    const auto box = get<neutral_extent_box>(made, nattr_extent_box, 1);
    EXPECT_EQ((std::vector<double>{box.x1, box.x2, box.y1, box.y2}),
              (std::vector<double>{20, 20, 2.5, 5}));
    EXPECT_EQ(box.front_clip, 6.0);
    EXPECT_EQ(box.back_clip, -4.0);
    EXPECT_EQ(box.front_present, 1);
    EXPECT_EQ(box.back_present, 1);
    EXPECT_EQ(get<neutral_layer_bits>(made, nattr_layer_bits, 1).words[0], 0x5);

    // A view without its layer set leaves no output.
    ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
    neutral_entity* bare = entity_in(1, 600);
    put<neutral_matrix>(bare, nattr_matrix, {AXES});
    put<neutral_point>(bare, nattr_points, {{0, 0, 0}, {0, 0, 0}});
    put<double>(bare, nattr_scale, {1, 1});
    put<neutral_extent_box>(bare, nattr_extent_box, {{0, 1, 0, 1, 0, 0, 0, 0}});
    neutral_entity* out = nullptr;
    EXPECT_EQ(resolve_view_frame(bare, 0, 0, neutral_fixture::IDENTITY, 2, &out),
              NEUTRAL_NO_ATTRIBUTE);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(list_of_class(2, 600).empty());
}

TEST_F(ComposedResolution, MarkedMemberSetIsAlsoTheActiveOne) {
    const neutral_extent_box box{0, 4, 0, 2, 0, 0, 0, 0};
    neutral_entity* view = view_in("Left", AXES, {}, {}, 1, 1, box);
    owned(view);
    neutral_entity* set = entity_in(1, 610);
    put<const char*>(set, nattr_text, {stored("Views")});
    put<neutral_member_offset>(set, nattr_owned_members, {{view, 0, 0}});
    put<neutral_extent_box>(set, nattr_extent_box, {{1, 2, 3, 4, 0, 0, 0, 0}});
    put<std::int16_t>(set, nattr_flag, {1});
    ASSERT_EQ(derived_pass_run("sets"), NEUTRAL_OK);

    const auto sets = list_of_class(2, 610);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(name_of(sets[0]), "Views");
    EXPECT_EQ(name_of(sets[1]), DXF_ACTIVE_OWNER_NAME);
    for (neutral_entity* made : sets) {
        EXPECT_EQ(get<neutral_member_offset>(made, nattr_owned_members, 1).member, output_of(view));
        EXPECT_EQ(get<neutral_extent_box>(made, nattr_extent_box, 1).y2, 4.0);
    }
}

TEST_F(ComposedResolution, ExternalDefinitionIsPlacedAndEndsWhenItHoldsItself) {
    std::int32_t list = 0;
    ASSERT_EQ(neutral_list_create(3, &list), NEUTRAL_OK);
    // The definition's list holds a reference to the same definition.
    neutral_entity* inner = entity_in(list, 630);
    put<std::int16_t>(inner, nattr_list_number, {static_cast<std::int16_t>(list)});
    put<neutral_point>(inner, nattr_points, {{0, 0, 0}});
    put<neutral_matrix>(inner, nattr_matrix, {AXES});
    put<double>(inner, nattr_scale, {1.0});
    // Its content: a point, held by a member group.
    neutral_entity* point = entity_in(1, 20);
    put<neutral_point>(point, nattr_points, {{1, 0, 0}});
    owned(point);
    neutral_entity* holder = entity_in(1, 640);
    put<neutral_entity*>(holder, nattr_members, {point});
    owned(holder);
    // Placed at (10, 0, 0), turned a quarter about z, at scale 2.
    neutral_entity* definition = entity_in(1, 630);
    put<std::int16_t>(definition, nattr_list_number, {static_cast<std::int16_t>(list)});
    put<neutral_point>(definition, nattr_points, {{10, 0, 0}});
    put<neutral_matrix>(definition, nattr_matrix, {{{0, 1, 0, -1, 0, 0, 0, 0, 1}}});
    put<double>(definition, nattr_scale, {2.0});
    put<neutral_entity*>(definition, nattr_members, {holder});

    ASSERT_EQ(derived_pass_run("definition"), NEUTRAL_OK);

    const auto points = list_of_class(2, 20);
    ASSERT_EQ(points.size(), 1u);
    const auto p = get<neutral_point>(points[0], nattr_points, 1);
    EXPECT_NEAR(p.x, 10.0, 1e-12);
    EXPECT_NEAR(p.y, -2.0, 1e-12);
    EXPECT_NEAR(p.z, 0.0, 1e-12);
    EXPECT_EQ(output_of(definition), points[0]);
}

TEST_F(ComposedResolution, PointMarkerKeepsItsPointAndFrameAxes) {
    neutral_entity* frame = entity_in(0, 550);
    put<neutral_matrix>(frame, nattr_matrix, {{{0, 1, 0, -1, 0, 0, 0, 0, 1}}});
    neutral_entity* marker = entity_in(1, 450);
    put<neutral_point>(marker, nattr_points, {{3, 4, 5}});
    put<neutral_entity*>(marker, nattr_related, {frame});
    neutral_entity* out = nullptr;
    const double moved[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 100, 100};
    ASSERT_EQ(resolve_point_marker(marker, 0, 0, moved, 2, &out), NEUTRAL_OK);
    const auto points = elements<neutral_point>(out, nattr_points);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].x, 3.0);  // the transform is not applied
    EXPECT_EQ(points[1].y, 1.0);
    EXPECT_EQ(points[2].x, -1.0);
}

}  // namespace
