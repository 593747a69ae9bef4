// The display primitive state machine: the kernel's render of real bodies drawn per entity with
// the entity's pen, synthetic segments through every pass mode, merged runs, captures, the
// attribute item, unsupported line types and errors inside a callback.
#include "graphics/display/primitive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "access/ranges.h"
#include "app/app.h"
#include "entitydb/properties.h"
#include "graphics/display/display.h"
#include "graphics/display/display_test_support.h"
#include "graphics/text_views/display_stream_format.h"
#include "graphics/text_views/graphic_definitions.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/occurrence.h"
#include "services/kernel/kernel.h"
#include "runtime/fileunit.h"
#include "runtime/log.h"
#include "testsupport/capture.h"
#include "testsupport/files.h"

namespace {

using display_test::raised;

// What the item hook was offered: the line type number, the point count, the points, and how
// many device calls had been made by then.
struct Offer {
    std::int32_t line_type;
    std::int32_t point_count;
    std::vector<double> points;
    std::size_t device_calls;
    double interval[2];
};
std::vector<Offer> offers;
const recording_device* watched = nullptr;
std::vector<std::int32_t> interrupt_reasons;

std::int32_t on_offer(std::int32_t, std::int32_t, display_pass_state* state) {
    const std::int32_t doubles =
        state->element_line_type >= 6 ? 3 * state->point_count : state->point_count;
    offers.push_back(
        {state->element_line_type,
         state->point_count,
         std::vector<double>(state->element_geometry, state->element_geometry + doubles),
         watched != nullptr ? watched->calls.size() : 0,
         {state->element_angles[0], state->element_angles[1]}});
    return 0;
}
std::int32_t on_interrupt(std::int32_t, std::int32_t, display_pass_state* state) {
    interrupt_reasons.push_back(state->hook_reason);
    return 0;
}
// A pass whose emitters offer every piece to the item hook.
constexpr display_callback_record offering = {{nullptr, nullptr, on_offer, on_interrupt},
                                              {0, 0, 2, 0}};

// One segment of the kernel's output as the kernel hands it over.
struct Segment {
    std::int32_t type;
    std::vector<std::int32_t> tags;
    std::vector<double> geometry;
    std::vector<std::int32_t> descriptors;
};
// Counts of geometry are of doubles below line type 3006, of points from it on.
std::int32_t put(Segment s) {
    std::int32_t tags = static_cast<std::int32_t>(s.tags.size());
    std::int32_t doubles = static_cast<std::int32_t>(s.geometry.size());
    if (s.descriptors.size() > 1 && s.descriptors[1] >= FACET_LINE_POLYLINE) doubles /= 3;
    std::int32_t words = static_cast<std::int32_t>(s.descriptors.size());
    std::int32_t reply = 0;
    kernel_segment_put(&s.type, &tags, s.tags.data(), &doubles, s.geometry.data(), &words,
                       s.descriptors.data(), &reply);
    return reply;
}
std::int32_t open_close(Segment s, bool open) {
    std::int32_t tags = static_cast<std::int32_t>(s.tags.size());
    std::int32_t doubles = 0, words = static_cast<std::int32_t>(s.descriptors.size());
    std::int32_t reply = 0;
    (open ? kernel_segment_open : kernel_segment_close)(
        &s.type, &tags, s.tags.data(), &doubles, nullptr, &words, s.descriptors.data(), &reply);
    return reply;
}

// A straight piece of a ranged curve.
Segment line_item(std::int32_t tag = 0) {
    return {FACET_SEGMENT_CURVE, {tag}, {0, 0, 0, 1, 0, 0}, {1, FACET_LINE_SEGMENT, 1, 1006, 0}};
}
// n points along x from x0, as a polyline item of the line type.
Segment polyline_item(std::int32_t n, double x0, std::int32_t line_type = FACET_LINE_POLYLINE) {
    Segment s{FACET_SEGMENT_CURVE, {}, {}, {1, line_type, 1, 1006, 0}};
    for (std::int32_t k = 0; k < n; ++k) s.geometry.insert(s.geometry.end(), {x0 + k, 0, 0});
    return s;
}

// An entity of a compound class that carries the kernel tag, with its pen.
entity_tag tagged_entity(std::int32_t kernel, std::int32_t colour, std::int32_t style) {
    const entity_tag entity = display_test::displayed_entity(70);
    kernel_tag_index_insert(&kernel, &entity);
    for (const auto& [code, value] : {std::pair{2, colour}, std::pair{4, style}}) {
        entity_tag tag = entity;
        property_values values{};
        values.second_value = value;
        entity_set_property(&tag, &code, &values);
    }
    return entity;
}

class Primitive : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        (void)display_test::displayed_entity(70);  // the library and a model
        primitive_callbacks_install();
        offers.clear();
        interrupt_reasons.clear();
        watched = &device;
    }
    void TearDown() override {
        free_display_state();
        watched = nullptr;
        RecordingDevice::TearDown();
    }
};

// ---- The kernel's render of real bodies ---------------------------------------------------------

std::int32_t real_list(std::initializer_list<double> values) {
    const std::int32_t kind = KERNEL_LIST_REALS, at_end = 0;
    const auto count = static_cast<std::int32_t>(values.size());
    std::int32_t list = 0, error = -1;
    kernel_entry_060(&kind, &list, &error);
    kernel_entry_205(&list, &at_end, &count, std::data(values), &error);
    return list;
}

TEST_F(Primitive, EachBodyIsBegunWithItsEntityAndPenBeforeItsEdgesAreOffered) {
    // Colours 0 and 16 fall back to the saved colour, line styles 0 and 8 to the solid style.
    struct Case {
        std::int32_t colour, style;
        display_pen pen;
    };
    const Case cases[] = {{5, 3, {5, 3, 0}}, {0, 0, {9, 1, 0}}, {16, 8, {9, 1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        device.calls.clear();
        offers.clear();
        display_saved_pen_set({9, 1, 0});
        const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3}, base[3] = {5, 0, 0},
                     axis[3] = {0, 0, 1};
        kernel_tag box = 0, drum = 0;
        ASSERT_EQ(kernel_block_make(corner, size, &box), KERNEL_OK);
        ASSERT_EQ(kernel_cylinder_make(base, axis, 1.0, 2.0, &drum), KERNEL_OK);
        const entity_tag box_entity = tagged_entity(box, c.colour, c.style);
        const entity_tag drum_entity = tagged_entity(drum, c.colour, c.style);
        const std::int32_t kind = KERNEL_LIST_TAGS, at_end = 0, two = 2;
        const std::int32_t pair[2] = {box, drum};
        std::int32_t bodies = 0, error = -1;
        kernel_entry_060(&kind, &bodies, &error);
        kernel_entry_206(&bodies, &at_end, &two, pair, &error);
        const std::int32_t codes[] = {24, 1, 7}, values[] = {real_list({0.01, 10000, 0}), 0, 0};
        const std::int32_t count = 3, none = 0;
        open(2);
        new_display_state(PASS_DRAW, &offering, 0);
        kernel_entry_220(&count, codes, values, &bodies, &none, &error);
        ASSERT_EQ(error, KERNEL_OK);

        // Two entity starts, each followed by the entity's colour before the body's first piece.
        std::vector<std::size_t> starts;
        for (std::size_t k = 0; k < device.calls.size(); ++k)
            if (device.calls[k].name == "entity_start") starts.push_back(k);
        ASSERT_EQ(starts.size(), 2u);
        for (const std::size_t at : starts) {
            ASSERT_LT(at + 1, device.calls.size());
            EXPECT_EQ(device.calls[at + 1], (gdev_call{"colour_set", {double(c.pen.colour)}, {}}));
        }
        std::vector<std::int32_t> box_pieces, drum_pieces;
        for (const Offer& offer : offers) {
            EXPECT_GT(offer.device_calls, starts[0] + 1);
            (offer.device_calls > starts[1] ? drum_pieces : box_pieces).push_back(offer.line_type);
        }
        EXPECT_EQ(box_pieces, std::vector<std::int32_t>(12, 1));
        std::sort(drum_pieces.begin(), drum_pieces.end());
        EXPECT_EQ(drum_pieces, (std::vector<std::int32_t>{1, 3, 3}));
        EXPECT_EQ(display_current_pen().style, c.pen.style);
        // The body's entity was current while it was drawn; the one before it is back after.
        EXPECT_NE(box_entity, drum_entity);
        EXPECT_EQ(display_current_entity(), 0u);
    }
}

// ---- Synthetic segments -------------------------------------------------------------------------

TEST_F(Primitive, ItemsOfEachPassModeGoWhereTheModeSends) {
    struct Case {
        const char* what;
        std::int32_t mode;
        std::vector<Segment> items;
        std::int32_t reply;
        std::size_t offered;
    };
    const Case cases[] = {
        {"drawn", PASS_DRAW, {line_item()}, 0, 1},
        {"suppressed: still offered", PASS_SUPPRESSED, {line_item()}, 0, 1},
        {"an undrawn curve",
         PASS_DRAW,
         {{FACET_SEGMENT_CURVE,
           {0},
           {0, 0, 0, 1, 0, 0},
           {1, FACET_LINE_SEGMENT, 1, 1006, FACET_CURVE_UNDRAWN}}},
         0,
         0},
        {"an unknown line type",
         PASS_DRAW,
         {{FACET_SEGMENT_POLYGON, {}, {0, 0, 0}, {1, 3099, 1, 1006}}},
         DISPLAY_REPLY_STOP,
         0},
        {"special curves go to slot 7",
         PASS_DRAW,
         {{FACET_SEGMENT_LINES, {}, {0, 0, 0}, {1, FACET_LINE_OPEN_EDGE, 1, 1006}}},
         0,
         0},
        {"measured", PASS_MEASURE, {polyline_item(6, 0)}, 0, 0},
        {"written to the stream, not drawn", PASS_STREAM, {polyline_item(2, 0)}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        offers.clear();
        display_status_word_set(77);
        new_display_state(c.mode, &offering, 0);
        std::int32_t reply = 0;
        for (const Segment& s : c.items) reply = put(s);
        EXPECT_EQ(reply, c.reply);
        EXPECT_EQ(offers.size(), c.offered);
        EXPECT_EQ(display_status_word_get(), c.reply == 0 ? 77 : 0);
    }
}

TEST_F(Primitive, AnAttributeItemReachesTheInterruptHookAndSetsTheStatusWord) {
    new_display_state(PASS_DRAW, &offering, 0);
    EXPECT_EQ(put({FACET_SEGMENT_WARNING, {4}, {}, {1, 4003, 1, 1006}}), 0);
    EXPECT_EQ(interrupt_reasons, std::vector<std::int32_t>{3});
    EXPECT_EQ(display_status_word_get(), 4003);
    EXPECT_TRUE(offers.empty());
}

// Regression: a merged run of point-pair items (line type 3008) was appended counting the
// geometry in doubles while its closing item counts it in points; the run kept a third of its
// points. Found by merging two pair lists and reading back the last point offered. The run also
// outgrows the pass's first buffers, which were regrown to the exact need at every append.
TEST_F(Primitive, AMergedRunIsOfferedOnceAtItsClosingItem) {
    for (const std::int32_t line_type : {FACET_LINE_POLYLINE, FACET_RECORD_NORMALS}) {
        SCOPED_TRACE(line_type);
        offers.clear();
        display_pass_state* state = new_display_state(PASS_MERGE, &offering, 0);
        EXPECT_EQ(put(polyline_item(10, 0, line_type)), 0);
        EXPECT_EQ(put(polyline_item(15, 100, line_type)), 0);
        EXPECT_TRUE(offers.empty());
        EXPECT_EQ(put({FACET_SEGMENT_MERGED_END, {}, {}, {1, line_type, 1, 1006}}), 0);
        ASSERT_EQ(offers.size(), 1u);
        EXPECT_EQ(offers[0].line_type, line_type - FACET_LINE_TYPE_BASE);
        EXPECT_EQ(offers[0].point_count, (30 + 45) / 3);
        ASSERT_EQ(offers[0].points.size(), 75u);
        EXPECT_EQ(offers[0].points[72], 114.0);
        // Grown to twice their first sizes, not to the need (75 doubles, 10 words).
        EXPECT_EQ(state->merge_capacity, 2 * PASS_MERGE_POINTS);
        EXPECT_EQ(state->descriptor_capacity, 2 * PASS_MERGE_DESCRIPTORS);
    }
}

TEST_F(Primitive, ModeFiveAndModesOutsideTheTableAreErrorsOfTheirLine) {
    FILE* messages = std::tmpfile();
    message_stream_set(messages);
    for (const std::int32_t mode : {5, 6, 14, 0}) {
        new_display_state(mode, &offering, 0);
        const long before = std::ftell(messages);
        EXPECT_EQ(raised([] { (void)put(line_item()); }), GENERIC_ERROR_CODE) << mode;
        const std::string text = testsupport::stream_text(messages).substr(before);
        EXPECT_NE(text.find(std::to_string(PRIMITIVE_BAD_MODE_LINE)), std::string::npos) << text;
        EXPECT_NE(text.find("pass mode " + std::to_string(mode)), std::string::npos) << text;
    }
    message_stream_set(stderr);
    std::fclose(messages);
}

TEST_F(Primitive, CapturesAreKeptUnderTheEntityWithTheirHeader) {
    const entity_tag owner = tagged_entity(41, 3, 1);
    struct Case {
        std::int32_t mode;
        std::int32_t kind;
        std::int32_t code;
        std::int32_t header_words;
    };
    for (const Case& c :
         {Case{PASS_CAPTURE, FACET_SEGMENT_CURVE, CAPTURE_CODE_ITEM, 9},
          Case{PASS_CAPTURE_PROJECTED, FACET_SEGMENT_PROJECTED, CAPTURE_CODE_PROJECTED, 8}}) {
        SCOPED_TRACE(c.mode);
        primitive_store_free();
        new_display_state(c.mode, &offering, 0);
        Segment item = polyline_item(4, 0);
        item.type = c.kind;
        item.tags = {41};
        EXPECT_EQ(put(item), 0);
        // A segment of another kind leaves nothing in the projected modes.
        if (c.mode == PASS_CAPTURE_PROJECTED) {
            EXPECT_EQ(put(line_item(41)), 0);
        }
        std::int32_t key = static_cast<std::int32_t>(owner), record = 1, words = 0, chunk = 0;
        std::int32_t cursor = 0, header[16] = {};
        double doubles[PRIMITIVE_STORE_CHUNK];
        primitive_store_read(&key, &record, &words, header, &chunk, doubles, &cursor);
        ASSERT_EQ(words, c.header_words);
        EXPECT_EQ(header[0], c.code);
        EXPECT_EQ(std::vector<std::int32_t>(header + 1, header + 6),
                  (std::vector<std::int32_t>{1, FACET_LINE_POLYLINE, 1, 1006, 0}));
        EXPECT_EQ(header[6], c.kind);
        EXPECT_EQ(header[7], 41);
        primitive_store_read(&key, &record, &words, header, &chunk, doubles, &cursor);
        EXPECT_EQ(chunk, 12);
        record = 2;
        cursor = 0;
        primitive_store_read(&key, &record, &words, header, &chunk, doubles, &cursor);
        EXPECT_EQ(cursor, -1);
    }
}

TEST_F(Primitive, ALengthNotePassHandsTheItemsPointsOver) {
    new_display_state(PASS_LENGTH_NOTE, &offering, 0);
    Segment item = polyline_item(3, 0);
    item.geometry[7] = 4.0;  // (0,0,0) (1,0,0) (2,4,0)
    EXPECT_EQ(put(item), 0);
    double first[3] = {}, last[3] = {}, length = 0;
    polyline_length_noted(first, last, &length);
    EXPECT_EQ(last[1], 4.0);
    EXPECT_DOUBLE_EQ(length, 1.0 + std::sqrt(17.0));
    EXPECT_TRUE(offers.empty());
}

// A stream pass writes each item as one primitive of the definition being written: its line type
// number, the descriptor words after the element code and its points, as the kernel gave them.
TEST_F(Primitive, AStreamPassWritesEachItemAsOneStreamPrimitive) {
    testsupport::TempDir dir{"stream."};
    const std::string path = dir.file("d.bin");
    const counted_string name = file_name_counted(path.c_str());
    const std::int32_t access = 3, type = 0;
    std::int32_t unit = -1;
    file_unit_open(&name, &access, &type, &unit);
    ASSERT_GE(unit, 0);
    const std::int32_t pen[3] = {1, 1, 0};
    const double start[3] = {}, end[3] = {1, 0, 0};
    write_line_record(&unit, start, end, pen);  // the definition's record before the render's
    new_display_state(PASS_STREAM, &offering, 0);
    Segment item = polyline_item(3, 0);
    item.descriptors.push_back(9);
    EXPECT_EQ(put(item), 0);
    free_display_state();
    std::int32_t status = 0;
    const std::int32_t dispose = 0;
    (void)file_unit_close(&unit, &dispose, &status);
    const std::string bytes = testsupport::read_file(path);

    const std::int32_t line_record = 28, one = 1;
    stream_reader_point(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                        static_cast<std::int32_t>(bytes.size()));
    stream_skip(&line_record);
    std::uint8_t opcode = 0;
    stream_read_bytes(&one, &opcode);
    EXPECT_EQ(opcode, display_stream::OP_PRIMITIVE);
    stream_primitive read;
    ASSERT_TRUE(stream_primitive_read(&read));
    EXPECT_EQ(read.line_type, FACET_LINE_POLYLINE - FACET_LINE_TYPE_BASE);
    EXPECT_EQ(read.words, (std::vector<std::int32_t>{1006, 0, 9}));
    EXPECT_EQ(read.count, 3);
    EXPECT_EQ(read.geometry, item.geometry);
    EXPECT_EQ(stream_reader_current().position, static_cast<std::int32_t>(bytes.size()))
        << "one primitive";
    EXPECT_TRUE(offers.empty());
}

// A hidden element (element code 1007) is drawn in the hidden-element style only while both
// display flags are set; the pass's flags are set on the pass itself, as the display sets them.
TEST_F(Primitive, AHiddenElementTakesTheHiddenStyleUnderBothDisplayFlags) {
    struct Case {
        std::uint8_t flag_1, flag_0;
        std::int32_t element_code;
        std::int32_t style;
    };
    // Under display flag 0 alone the emitters' front end gives a hidden element the hidden style.
    const Case cases[] = {{1, 1, FACET_ELEMENT_HIDDEN, PASS_HIDDEN_LINE_STYLE},
                          {1, 0, FACET_ELEMENT_HIDDEN, 4},
                          {0, 1, FACET_ELEMENT_HIDDEN, PASS_HIDDEN_LINE_STYLE},
                          {1, 1, FACET_ELEMENT_VISIBLE, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.flag_1) << int(c.flag_0) << c.element_code);
        display_current_pen_set({3, 4, 0});
        const std::int32_t solid = 4;
        pen_set_line_style(&solid);
        display_pass_state* state = new_display_state(PASS_DRAW, &offering, 0);
        state->display_flag_1 = c.flag_1;
        state->display_flag_0 = c.flag_0;
        const double geometry[6] = {0, 0, 0, 1, 0, 0};
        const std::int32_t descriptors[5] = {1, FACET_LINE_SEGMENT, 1, c.element_code, 0};
        state->segment_type = FACET_SEGMENT_POLYGON;
        state->tag_count = 0;
        state->geometry_count = 6;
        state->geometry = geometry;
        state->descriptor_count = 5;
        state->descriptors = descriptors;
        EXPECT_EQ(primitive_segment_item(PHASE_ITEM, 0, state), 0);
        EXPECT_EQ(pen_state_get().requested_style, c.style);
        free_display_state();
    }
}

// ---- Parameter ranges ---------------------------------------------------------------------------

TEST_F(Primitive, RangesUnderTheKeySilenceOrRepenTheirEntity) {
    const entity_tag view = display_test::displayed_entity(60);
    const entity_tag silenced = tagged_entity(61, 5, 1);
    const entity_tag ranged = tagged_entity(62, 5, 1);
    // A full range of style 0 keeps the first entity out of the view; the second shows its first
    // half in colour 4 and the next quarter in colour 6, the rest (no range: style 0) not at all.
    const index_range whole = {RANGE_INDEX_START, RANGE_INDEX_END, 4, 0, 0, 1};
    range_store(silenced, view, &whole, 1);
    const index_range two[2] = {{RANGE_INDEX_START, 0, 4, 2, 1, 1}, {0, 16000, 6, 3, 0, 1}};
    range_store(ranged, view, two, 2);
    open(2);
    display_range_key_set(view);
    new_display_state(PASS_DRAW, &offering, 0);
    EXPECT_EQ(put(line_item(61)), 0);
    EXPECT_EQ(put(line_item(61)), 0);
    EXPECT_TRUE(offers.empty());
    device.calls.clear();
    EXPECT_EQ(put(line_item(62)), 0);
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0].interval[0], 0.0);
    EXPECT_DOUBLE_EQ(offers[0].interval[1], 0.5);
    EXPECT_DOUBLE_EQ(offers[1].interval[0], 0.5);
    EXPECT_DOUBLE_EQ(offers[1].interval[1], 0.75);
    // Each range's colour reaches the device before its piece.
    std::vector<double> before_first, before_second;
    for (std::size_t k = 0; k < device.calls.size(); ++k) {
        if (device.calls[k].name != "colour_set") continue;
        if (k < offers[0].device_calls)
            before_first.push_back(device.calls[k].values[0]);
        else if (k < offers[1].device_calls)
            before_second.push_back(device.calls[k].values[0]);
    }
    ASSERT_FALSE(before_first.empty());
    EXPECT_EQ(before_first.back(), 4.0);
    EXPECT_EQ(before_second, std::vector<double>{6.0});
    // Without a key the ranges do not apply: the entity is drawn whole.
    display_range_key_set(0);
    new_display_state(PASS_DRAW, &offering, 0);
    offers.clear();
    EXPECT_EQ(put(line_item(62)), 0);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].interval[1], 1.0);
}

// ---- Entity and area segments -------------------------------------------------------------------

std::vector<std::string> hook_trace;
void trace_begin(display_pass_state*, entity_tag entity) {
    hook_trace.push_back("begin " + std::to_string(entity));
}
void trace_end(display_pass_state*, entity_tag entity) {
    hook_trace.push_back("end " + std::to_string(entity));
}
void trace_area(display_pass_state*, entity_tag entity, std::int32_t flag) {
    hook_trace.push_back("area " + std::to_string(entity) + " " + std::to_string(flag));
}
void trace_close(display_pass_state*) {
    hook_trace.push_back("close");
}
std::int32_t trace_polygon_begin(std::int32_t mode) {
    hook_trace.push_back("polygon begin " + std::to_string(mode));
    return 0;
}
std::int32_t trace_polygon_end(std::int32_t mode) {
    hook_trace.push_back("polygon end " + std::to_string(mode));
    return 0;
}

TEST_F(Primitive, EntityAndAreaSegmentsCallTheirHooksAndRestoreTheEntity) {
    const entity_tag body = tagged_entity(51, 4, 1);
    const entity_tag face = tagged_entity(52, 6, 1);
    primitive_hook_table hooks = primitive_hook_defaults();
    hooks.entity_begin = trace_begin;
    hooks.entity_end = trace_end;
    hooks.area_begin = trace_area;
    hooks.close_pending = trace_close;
    primitive_hook_table_set(hooks);
    polygon_hooks_set(trace_polygon_begin, trace_polygon_end, nullptr);
    const entity_tag before = display_test::displayed_entity(70);
    display_current_entity_set(before, 70, 0);
    new_display_state(PASS_DRAW, &offering, 0);
    EXPECT_EQ(open_close({FACET_SEGMENT_BODY, {51}, {}, {1}}, true), 0);
    EXPECT_EQ(open_close({FACET_SEGMENT_FACE, {52}, {}, {1}}, true), 0);
    EXPECT_EQ(put({FACET_SEGMENT_POLYGON, {52}, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 3007, 1, 1006}}),
              0);
    EXPECT_EQ(open_close({FACET_SEGMENT_FACE, {52}, {}, {1}}, false), 0);
    EXPECT_EQ(open_close({FACET_SEGMENT_BODY, {51}, {}, {1}}, false), 0);
    const std::vector<std::string> expected = {"begin " + std::to_string(body),
                                               "area " + std::to_string(face) + " 1",
                                               "polygon begin 1",
                                               "close",
                                               "polygon end 1",
                                               "end " + std::to_string(body)};
    EXPECT_EQ(hook_trace, expected);
    EXPECT_EQ(display_current_entity(), before);
}

// ---- Errors inside a callback -------------------------------------------------------------------

TEST_F(Primitive, AnErrorInACallbackLeavesNoPassBehind) {
    // A body segment whose kernel tag no entity carries is an error of the lookup.
    new_display_state(PASS_DRAW, &offering, 0);
    EXPECT_EQ(raised([] {
                  (void)open_close({FACET_SEGMENT_BODY, {999}, {}, {1}}, true);
                  (void)put(line_item());
              }),
              GENERIC_ERROR_CODE);
    free_display_state();
    // The next pass starts clean and draws.
    new_display_state(PASS_DRAW, &offering, 0);
    EXPECT_EQ(put(line_item()), 0);
    EXPECT_EQ(offers.size(), 1u);
}

}  // namespace
