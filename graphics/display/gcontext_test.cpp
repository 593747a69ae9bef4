// Graphics context: the text cursor advancing and ending, the variant search with nothing to
// find, the graphics-output switch against the display mode and the device, the pen triples of an
// annotation without pen blocks, the fixed values and line style fixes of the annotation parameter
// records, and the text anchor.
#include "graphics/display/gcontext.h"

#include <gtest/gtest.h>

#include <cmath>

#include "access/access.h"
#include "graphics/display/device.h"
#include "graphics/display/display_test_support.h"

namespace {

constexpr std::int32_t ANNOTATION_CLASS = 25;

TEST(GraphicsContext, SettingMakesTheEntityCurrent) {
    const entity_tag first = 11, second = 12;
    gcontext_set(&first);
    EXPECT_EQ(gcontext_current(), 11u);
    std::uint32_t out[2] = {7, 7};
    gcontext_set_get(&second, out);
    EXPECT_EQ(gcontext_current(), 12u);
    EXPECT_EQ(out[0], 12u);
    EXPECT_EQ(out[1], 0u);
}

TEST(GraphicsContext, TextCursorAdvancesAndEndsAfterTheLastItem) {
    struct Case {
        std::int32_t count, number;
        std::int32_t after_count, after_number;
    };
    const Case cases[] = {{2, 1, 2, 2}, {2, 2, 0, 0}, {3, 1, 3, 2}, {1, 1, 0, 0}};
    const entity_tag context = 21;
    const std::int32_t item[2] = {1, 4};
    for (const Case& c : cases) {
        std::int32_t cursor[2] = {c.count, c.number};
        std::int32_t length = -1;
        char text[TEXT_ITEM_CAPACITY];
        text_item_text_get(&context, item, &length, text, cursor);
        EXPECT_EQ(cursor[0], c.after_count) << c.count << "/" << c.number;
        EXPECT_EQ(cursor[1], c.after_number) << c.count << "/" << c.number;
        EXPECT_EQ(gcontext_current(), context);
    }
}

TEST(GraphicsContext, VariantOfAContextWithoutItemsIsNone) {
    const entity_tag context = 31;
    std::int32_t kind = -1;
    std::int32_t cursor[3] = {9, 9, 9};
    gcontext_attr_variant_get(&context, 0x1e, &kind, cursor);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(cursor[0] + cursor[1] + cursor[2], 0);
    EXPECT_EQ(gcontext_current(), context);
}

TEST(GraphicsContext, GraphicsAreLiveInModeTwoOrInModeThreeWithATableDevice) {
    struct Case {
        std::int32_t on, mode, device;
        std::int32_t live;
    };
    const Case cases[] = {{1, 2, 0, 1}, {1, 3, 0, 0}, {1, 3, 1, 1},
                          {1, 3, 2, 0}, {0, 2, 0, 0}, {0, 3, 1, 0}};
    for (const Case& c : cases) {
        graphics_enabled_set(c.on);
        display_mode_set(c.mode);
        device_is_open_set(c.device);
        EXPECT_EQ(graphics_live(), c.live) << c.on << c.mode << c.device;
        EXPECT_EQ(graphics_live_raw(), c.live);
    }
    device_is_open_set(0);
}

TEST(GraphicsContext, SwitchAndModeKeepOnlyTheirValues) {
    EXPECT_EQ(graphics_enabled(), 0);  // off at start
    EXPECT_EQ(display_mode_get(), 2);
    EXPECT_EQ(graphics_enabled_set(1), 1);
    EXPECT_EQ(graphics_enabled_set(5), 5);  // answered, not stored
    EXPECT_EQ(graphics_enabled_b(), 1);
    const std::int32_t zero = 0;
    EXPECT_EQ(graphics_enabled_set_ref(&zero), 0);
    EXPECT_EQ(graphics_enabled(), 0);
    display_mode_set(3);
    display_mode_set(4);
    const std::int32_t one = 1;
    display_mode_set_ref(&one);
    EXPECT_EQ(display_mode_get_b(), 3);
}

TEST(GraphicsContext, PenTriplesWithoutPenBlocksComeFromTheProperties) {
    const entity_tag context = display_test::displayed_entity(ANNOTATION_CLASS);
    std::int32_t six[18], three[9];
    for (std::int32_t& word : six) word = -5;
    annotation_pens6_get(&context, six);
    annotation_pens3_get(&context, three);
    // The properties say colour 0, style 0, width class 0: width 1 in every triple.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(six[3 * k + 2], 1) << k;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(three[3 * k + 2], 1) << k;
    EXPECT_EQ(six[0] + six[1] + three[0] + three[1], 0);
}

struct Params {
    std::int32_t ints[ANNOTATION_PARAM_INTS];
    double reals[ANNOTATION_PARAM_REALS];
    Params() {
        for (std::int32_t& word : ints) word = 77;  // whatever a caller's buffer held
        for (double& real : reals) real = 77.0;
    }
};

TEST(GraphicsContext, AnnotationRecordsTakeFixedValuesAndLineStyleFixes) {
    struct Case {
        bool frame;
        std::int32_t subtype;
        std::int32_t kind, style;
        double angle, length_a, length_b;
    };
    const Case cases[] = {
        {false, 7, 2, 0, 0.33029735, 1.0, 0.0},  // the arrow of 12 by 35
        {false, 2, 0, 1, 0.0, 0.0, 0.0},         // a style outside 1..6 is drawn solid
        {false, 3, 0, 1, 0.0, 0.0, 0.0},
        {false, 4, 0, 1, 0.0, 0.0, 0.0},
        {false, 9, 0, 0, 0.0, 0.0, 0.0},  // no style fix outside subtypes 2 to 4
        {true, 15, 2, 0, 0.33030356, 1.0, 1.0},
        {true, 3, 0, 1, 0.0, 0.0, 0.0},  // every other frame takes the packed block's fix
    };
    for (const Case& c : cases) {
        const entity_tag context = display_test::displayed_entity(ANNOTATION_CLASS, c.subtype);
        Params params;
        if (c.frame)
            annotation_frame_params_get(&context, params.ints, params.reals);
        else
            annotation_subtype_params_get(&context, params.ints, params.reals);
        const char* what = c.frame ? "frame" : "subtype";
        EXPECT_EQ(params.ints[ANNOTATION_KIND_WORD], c.kind) << what << " " << c.subtype;
        EXPECT_EQ(params.ints[ANNOTATION_STYLE_WORD], c.style) << what << " " << c.subtype;
        EXPECT_EQ(params.reals[ANNOTATION_ANGLE], c.angle) << what << " " << c.subtype;
        EXPECT_EQ(params.reals[ANNOTATION_LENGTH_A], c.length_a) << what << " " << c.subtype;
        EXPECT_EQ(params.reals[ANNOTATION_LENGTH_B], c.length_b) << what << " " << c.subtype;
        EXPECT_EQ(params.ints[ANNOTATION_PARAM_INTS - 1], 0) << "records are cleared first";
        EXPECT_EQ(params.reals[ANNOTATION_PARAM_REALS - 1], 0.0);
        EXPECT_EQ(gcontext_current(), context);
    }
    EXPECT_NEAR(std::atan(12.0 / 35.0), 0.33029735, 1e-8);
}

TEST(GraphicsContext, TextAnchorKeepsTheLastPoint) {
    EXPECT_EQ(text_anchor_get().set, 0);
    const double first[3] = {1, 2, 3}, last[3] = {4, 5, 6};
    text_anchor_set(first);
    text_anchor_set(last);
    const text_anchor anchor = text_anchor_get();
    EXPECT_EQ(anchor.set, 1);
    EXPECT_EQ(anchor.point[0], 4.0);
    EXPECT_EQ(anchor.point[2], 6.0);
}

}  // namespace
