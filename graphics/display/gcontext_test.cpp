// Graphics context: the text cursor advancing and ending, the variant search, the text getters
// and the text attribute record over annotation blocks of the entity database, placed text, the
// graphics-output switch against the display mode and the device, the pen triples of an annotation
// without pen blocks, the fixed values and line style fixes of the annotation parameter records,
// and the text anchor.
#include "graphics/display/gcontext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "access/access.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/display_test_support.h"
#include "testsupport/occurrence_double.h"

namespace {

// The output words start at 7 so that both the tag and the 0 are seen to be written. The context
// lives in static state and outlasts the test, so the other tests make their own entity current
// before they read.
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
    const entity_tag context = display_test::text_block({{"one", "two", "three"}});
    struct Case {
        std::int32_t count, number;
        const char* text;
        std::int32_t after_count, after_number;
    };
    // Each case gives the cursor before the call as count and number. In the last one the block
    // has three lines but the count claims 4: the text is empty, and the cursor still ends because
    // 5 passes 4.
    const Case cases[] = {{3, 1, "one", 3, 2},
                          {3, 3, "three", 0, 0},
                          {2, 2, "two", 0, 0},
                          {4, 4, "", 0, 0}};  // a line the text does not have is empty
    const std::int32_t item[3] = {3, 1, 1};
    for (const Case& c : cases) {
        std::int32_t cursor[2] = {c.count, c.number};
        // A length the getter failed to write would stay -1 and become a huge size in the string
        // constructor, so the test could not pass by accident.
        std::int32_t length = -1;
        char text[TEXT_ITEM_CAPACITY];
        text_item_text_get(&context, item, &length, text, cursor);
        // The string is built from the reported length, so the test does not depend on a
        // terminating zero in the buffer.
        EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), c.text) << c.number;
        EXPECT_EQ(cursor[0], c.after_count) << c.count << "/" << c.number;
        EXPECT_EQ(cursor[1], c.after_number) << c.count << "/" << c.number;
        EXPECT_EQ(gcontext_current(), context);
    }
    std::int32_t lines = -1;
    // The count belongs to the row named by the item, here row 1 with its three lines, and not to
    // the cursors used above.
    text_item_line_count_get(&context, item, &lines);
    EXPECT_EQ(lines, 3);
}

// The item lists of a block: kind 4 in the words a, kind 3 (text) in b, kind 2 in c, kind 1 in d.
TEST(GraphicsContext, VariantIsTheFirstKindOfTheMaskThatTheBlockHas) {
    const entity_tag empty = display_test::displayed_entity(CLASS_NOTE.value);
    const entity_tag marks = display_test::displayed_entity(CLASS_NOTE.value);
    // Eight words in this list make two items and four words in list d make one, which is where
    // the counts 2 and 1 in the cases come from.
    entitydb_test::append_ints(marks, annotation_keys::item_ints('a'), {1, 0, 0, 0, 2, 0, 0, 0});
    const entity_tag both = display_test::text_block({{"x"}});
    entitydb_test::append_ints(both, annotation_keys::item_ints('d'), {1, 0, 0, 0});
    struct Case {
        entity_tag context;
        std::int32_t mask;
        std::int32_t kind, count;
    };
    // Mask 0x1e sets bits 1 to 4 and so allows every kind. With it the block that has both text
    // and a kind 1 item answers kind 1, while the mask for kind 3 alone finds its text.
    const Case cases[] = {
        {empty, 0x1e, 0, 0},   {marks, (1 << 2) | (1 << 4), 4, 2},  // nothing of kind 2: the marks
        {marks, 1 << 3, 0, 0}, {both, 0x1e, 1, 1},                  // kind 1 comes first
        {both, 1 << 3, 3, 1},
    };
    for (const Case& c : cases) {
        std::int32_t kind = -1;
        // The nines show that a search without a result really clears the cursor and does not just
        // leave it.
        std::int32_t cursor[3] = {9, 9, 9};
        gcontext_attr_variant_get(&c.context, c.mask, &kind, cursor);
        EXPECT_EQ(kind, c.kind) << c.context << " " << c.mask;
        EXPECT_EQ(cursor[0], c.kind);
        EXPECT_EQ(cursor[1], c.kind == 0 ? 0 : 1);
        EXPECT_EQ(cursor[2], c.count);
        EXPECT_EQ(gcontext_current(), c.context);
    }
}

// Each item reference reads its own row of the current context; a row the block does not have
// reads 0.
TEST(GraphicsContext, TextGettersReadTheItemRowOfTheBlock) {
    // After the lines come justification 17, font 3 and alignment 2, then the ten metrics with the
    // height first. The two items differ in every expected value, so reading the wrong row shows.
    display_test::TextItem first{
        {"a"}, 17, 3, 2, {2.0, 0.5, 1.0, 2.0, 8.0, 2.5, 2.0, 0.9, 1.1, 1.2}};
    display_test::TextItem second{{"b", "c"}, 41, 7, 1, {}};
    second.metrics[0] = 4.0;
    const entity_tag block = display_test::text_block(first);
    display_test::text_item_add(block, second);
    struct Case {
        std::int32_t row;
        std::int32_t justification, font, alignment, lines;
        double height;
    };
    // The block has two rows, so row 3 stands for a missing one, for which each getter must
    // deliver 0 and not leave the -1 it was handed.
    const Case cases[] = {{1, 17, 3, 2, 1, 2.0}, {2, 41, 7, 1, 2, 4.0}, {3, 0, 0, 0, 0, 0.0}};
    const entity_tag other = display_test::displayed_entity(CLASS_NOTE.value);
    for (const Case& c : cases) {
        const std::int32_t item[3] = {3, c.row, 2};
        double metrics[TEXT_METRICS_COUNT];
        text_metrics_get(&block, item, metrics);
        // The font, alignment and justification getters take no entity, so the block has to be
        // current here. The end of the previous pass left the other entity current.
        gcontext_set(&block);
        std::int32_t justification = -1, font = -1, alignment = -1, lines = -1;
        text_justification_get(item, &justification);
        EXPECT_EQ(text_font_get(item, &font), c.font);
        text_alignment_get(item, &alignment);
        text_item_line_count_get(&block, item, &lines);
        EXPECT_EQ(justification, c.justification) << c.row;
        EXPECT_EQ(font, c.font) << c.row;
        EXPECT_EQ(alignment, c.alignment) << c.row;
        EXPECT_EQ(lines, c.lines) << c.row;
        EXPECT_EQ(metrics[0], c.height) << c.row;
        // Another context answers for itself.
        gcontext_set(&other);
        // The same item reference now gives 0 because the current entity has no text rows, which
        // proves that the reference alone does not pick the block.
        text_justification_get(item, &justification);
        EXPECT_EQ(justification, 0) << c.row;
    }
    const std::int32_t item[3] = {3, 1, 2};
    double metrics[TEXT_METRICS_COUNT];
    // The loop ended with the other entity current. This getter takes the block as an argument and
    // makes it current itself, so no separate set is needed.
    text_metrics_get(&block, item, metrics);
    for (int k = 0; k < TEXT_METRICS_COUNT; ++k) EXPECT_EQ(metrics[k], first.metrics[k]) << k;
    // The second item's lines follow the first item's.
    std::int32_t cursor[2] = {2, 2};
    // The row is 2 and the cursor's number is 2, so the second line of the second item is wanted:
    // "c", not "b" and not a line of the first item.
    const std::int32_t second_item[3] = {3, 2, 2};
    char text[TEXT_ITEM_CAPACITY];
    std::int32_t length = 0;
    text_item_text_get(&block, second_item, &length, text, cursor);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), "c");
}

TEST(GraphicsContext, TextAttributeRecordOfClass25And26Blocks) {
    const std::int32_t ints[ANNOTATION_TEXT_ATTR_INTS] = {1, 1, 4, 2, 3, 21, 22, 23, 0b1101};
    double reals[ANNOTATION_TEXT_ATTR_REALS];
    // The reals run from 1.5 to 12.5 without a repeat, so a field filled from the wrong position
    // gives a wrong number. Real 5, for example, is 6.5 and must turn up as the first symbol
    // value.
    for (int k = 0; k < ANNOTATION_TEXT_ATTR_REALS; ++k) reals[k] = 1.5 + k;
    // Both classes go through the same record, and the getter is chosen by class at each call. A
    // fresh block per pass means the read without a record is tested for both.
    for (const std::int32_t cls : {25, 26}) {
        const entity_tag block = display_test::displayed_entity(cls);
        text_block_attributes a{};
        // Without a record: lines at the plain pitch, no frames.
        (cls == 25 ? gcontext_text_attrs_25 : gcontext_text_attrs_26)(&block, &a);
        EXPECT_EQ(a.line_pitch, 1.0);
        EXPECT_EQ(a.frame_mode + a.corner_mode + a.frame_colour + a.flag_word, 0);
        EXPECT_EQ(gcontext_current(), block);

        // Adds the record to the block that has just answered with the defaults, so the second
        // read shows that the getter looks at the entity again.
        annotation_text_attrs_put(&block, ints, reals);
        (cls == 25 ? gcontext_text_attrs_25 : gcontext_text_attrs_26)(&block, &a);
        EXPECT_EQ(a.line_pitch, 1.5);
        EXPECT_EQ(a.frame_mode, 1);
        EXPECT_EQ(a.corner_mode, 1);
        EXPECT_EQ(a.frame_colour, 4);
        EXPECT_EQ(a.frame_style, 2);
        EXPECT_EQ(a.frame_width, 3);
        EXPECT_EQ(a.arc_tolerance, 2.5);
        EXPECT_EQ(std::vector<std::int32_t>(a.words, a.words + 3),
                  (std::vector<std::int32_t>{21, 22, 23}));
        EXPECT_EQ(std::vector<double>(a.values, a.values + 3),
                  (std::vector<double>{3.5, 4.5, 5.5}));
        // Class 25 carries symbol values 1 to 3, class 26 values 1, 2, 4 and 5.
        const std::vector<double> symbols = cls == 25
                                                ? std::vector<double>{6.5, 7.5, 8.5, 0.0, 0.0}
                                                : std::vector<double>{6.5, 7.5, 0.0, 9.5, 10.5};
        // The stored values were 6.5 to 10.5. Class 25 loses the last two and class 26 the third,
        // which come back as 0 although the block holds them.
        EXPECT_EQ(std::vector<double>(a.symbol_values, a.symbol_values + 5), symbols) << cls;
        EXPECT_EQ(a.value_a, 11.5);
        EXPECT_EQ(a.value_b, 12.5);
        EXPECT_EQ(a.flag_word, 0b1101);
    }
}

// A placed block: its text stands where the placement puts it, turned and scaled with it.
TEST(GraphicsContext, TextMetricsOfAPlacedBlock) {
    const entitydb_test::Model model = entitydb_test::model_current("placed texts");
    const entity_tag block = entitydb_test::make(model, CLASS_NOTE.value);
    // The height is 2, the angle 0 and the position starts (4, 2). The placement below acts on
    // these.
    display_test::TextItem item{{"a"}, 0, 1, 0, {2.0, 0.0, 4.0, 2.0, 8.0, 2.0, 1.0, 0.9, 1.1, 1.2}};
    display_test::text_item_add(block, item);
    occurrence_double::Occurrences occurrences;
    const entity_tag instance = occurrences.instance(model.tag, block);
    // The metrics are asked through the proxy, which carries the placement; the block itself keeps
    // its own unplaced values.
    const entity_tag proxy = occurrences.proxy(instance, block);
    // A quarter turn about z, a shift of (1, 2, 3) and a divisor of 2.
    occurrences.place(proxy, occurrence_double::placement(1, {1.0, 2.0, 3.0}, 2.0));
    const std::int32_t ref[3] = {3, 1, 1};
    double metrics[TEXT_METRICS_COUNT];
    text_metrics_get(&proxy, ref, metrics);
    // The quarter turn takes (4, 2) to (-2, 4), the shift makes it (-1, 6) and the divisor gives
    // (-0.5, 3). The height 2 becomes 1, the angle gains half of pi, the lengths 8, 2 and 1 are
    // halved, and the last three metrics do not change.
    const double expected[TEXT_METRICS_COUNT] = {
        1.0, std::acos(-1.0) / 2.0, (-2.0 + 1.0) / 2.0, (4.0 + 2.0) / 2.0, 4.0, 1.0, 0.5, 0.9, 1.1,
        1.2};
    // The turn goes through floating-point arithmetic, so the values are compared within a
    // tolerance and not exactly.
    for (int k = 0; k < TEXT_METRICS_COUNT; ++k) EXPECT_NEAR(metrics[k], expected[k], 1e-12) << k;
    std::int32_t font = 0;
    gcontext_set(&proxy);
    EXPECT_EQ(text_font_get(ref, &font), 1);  // the words through the target
}

TEST(GraphicsContext, GraphicsAreLiveInModeTwoOrInModeThreeWithATableDevice) {
    struct Case {
        std::int32_t on, mode, device;
        std::int32_t live;
    };
    // The columns are switch, mode, device state and expected answer. Mode 2 is live without a
    // device, mode 3 needs device state exactly 1, so 2 fails, and with the switch off neither
    // mode helps.
    const Case cases[] = {{1, 2, 0, 1}, {1, 3, 0, 0}, {1, 3, 1, 1},
                          {1, 3, 2, 0}, {0, 2, 0, 0}, {0, 3, 1, 0}};
    for (const Case& c : cases) {
        graphics_enabled_set(c.on);
        display_mode_set(c.mode);
        device_is_open_set(c.device);
        EXPECT_EQ(graphics_live(), c.live) << c.on << c.mode << c.device;
        EXPECT_EQ(graphics_live_raw(), c.live);
    }
    // The device state outlives the test, so it is put back to closed for whatever runs next in
    // the process.
    device_is_open_set(0);
}

TEST(GraphicsContext, SwitchAndModeKeepOnlyTheirValues) {
    EXPECT_EQ(graphics_enabled(), 0);  // off at start
    EXPECT_EQ(display_mode_get(), 2);
    EXPECT_EQ(graphics_enabled_set(1), 1);
    EXPECT_EQ(graphics_enabled_set(5), 5);  // answered, not stored
    // Still 1 from the call before, which shows that the refused 5 did not disturb the switch.
    EXPECT_EQ(graphics_enabled_b(), 1);
    const std::int32_t zero = 0;
    EXPECT_EQ(graphics_enabled_set_ref(&zero), 0);
    EXPECT_EQ(graphics_enabled(), 0);
    display_mode_set(3);
    display_mode_set(4);
    const std::int32_t one = 1;
    // Both 4 and 1 are refused, so the mode must still be the 3 stored before them.
    display_mode_set_ref(&one);
    EXPECT_EQ(display_mode_get_b(), 3);
}

TEST(GraphicsContext, PenTriplesWithoutPenBlocksComeFromTheProperties) {
    const entity_tag context = display_test::displayed_entity(CLASS_NOTE.value);
    std::int32_t six[18], three[9];
    // A word the getter skipped would stay -5 and could not pass for a width of 1.
    for (std::int32_t& word : six) word = -5;
    annotation_pens6_get(&context, six);
    annotation_pens3_get(&context, three);
    // The properties say colour 0, style 0, width class 0: width 1 in every triple.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(six[3 * k + 2], 1) << k;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(three[3 * k + 2], 1) << k;
    EXPECT_EQ(six[0] + six[1] + three[0] + three[1], 0);
}

// Buffers of the full record sizes, filled with 77 so that any word the getters fail to clear or
// set stands out against the expected zeros.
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
    // The columns are frame or subtype getter, subtype, then the expected kind, style, angle and
    // two lengths. The entities carry no parameter data, so a style of 1 comes from the correction
    // of 0, and the 0 of subtype 9 shows that no correction ran.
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
        // Each case gets its own entity, so the check of the current context at the end of the
        // pass cannot succeed on one left by an earlier case.
        const entity_tag context = display_test::displayed_entity(CLASS_NOTE.value, c.subtype);
        Params params;
        if (c.frame)
            annotation_frame_params_get(&context, params.ints, params.reals);
        else
            annotation_subtype_params_get(&context, params.ints, params.reals);
        const char* what = c.frame ? "frame" : "subtype";
        EXPECT_EQ(params.ints[ANNOTATION_KIND_WORD], c.kind) << what << " " << c.subtype;
        EXPECT_EQ(params.ints[ANNOTATION_STYLE_WORD], c.style) << what << " " << c.subtype;
        // Exact comparison works because the expected angles are the same literals as the
        // constants in the code. It also tells the two angles apart, which agree to four decimals.
        EXPECT_EQ(params.reals[ANNOTATION_ANGLE], c.angle) << what << " " << c.subtype;
        EXPECT_EQ(params.reals[ANNOTATION_LENGTH_A], c.length_a) << what << " " << c.subtype;
        EXPECT_EQ(params.reals[ANNOTATION_LENGTH_B], c.length_b) << what << " " << c.subtype;
        // The last word and the last real lie beyond the named fields, so zeros there show that
        // clearing covers the arrays to their ends.
        EXPECT_EQ(params.ints[ANNOTATION_PARAM_INTS - 1], 0) << "records are cleared first";
        EXPECT_EQ(params.reals[ANNOTATION_PARAM_REALS - 1], 0.0);
        EXPECT_EQ(gcontext_current(), context);
    }
    // Ties the constant to its ratio of 12 to 35; the tolerance allows for its eight decimals.
    EXPECT_NEAR(std::atan(12.0 / 35.0), 0.33029735, 1e-8);
}

TEST(GraphicsContext, TextAnchorKeepsTheLastPoint) {
    // The flag has no reset, so this check needs a process in which no anchor has been recorded
    // yet.
    EXPECT_EQ(text_anchor_get().set, 0);
    const double first[3] = {1, 2, 3}, last[3] = {4, 5, 6};
    text_anchor_set(first);
    // The second call replaces the point completely, as no text layout is nested here; in a nested
    // one it would be ignored.
    text_anchor_set(last);
    const text_anchor anchor = text_anchor_get();
    EXPECT_EQ(anchor.set, 1);
    EXPECT_EQ(anchor.point[0], 4.0);
    EXPECT_EQ(anchor.point[2], 6.0);
}

}  // namespace
