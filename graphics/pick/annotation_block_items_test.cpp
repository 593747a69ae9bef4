// Items of annotation blocks as picking draws them from a played display stream: the item table of
// a leader item taken from the played rows without moving the playback, and the straight leaders,
// arc leaders and marks drawn along their geometry with the hit at the last piece that showed.
#include "graphics/pick/annotation_block_items.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/key_slots.h"
#include "entitydb/kinds.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/device.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/annotation_items.h"
#include "graphics/pick/pick.h"
#include "graphics/pick/terminator_marks.h"
#include "graphics/text_views/definition_library_testing.h"
#include "graphics/text_views/display_stream_format.h"
#include "graphics/text_views/graphic_definitions.h"
#include "graphics/text_views/stream_walk_inner.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/typed_records.h"
#include "runtime/fileunit.h"
#include "services/system/file_layer.h"
#include "testsupport/files.h"

namespace {

using Doubles = std::vector<double>;
using Ints = std::vector<std::int32_t>;

constexpr double PLAY_IDENTITY[13] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr double PLAY_TOLERANCE = 1e-5;  // the stream keeps 32-bit floats

class PlayedBlockItems : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        model = entitydb_test::model_current("played");
        open();
        definition_testing::pick_window_set();
        static const class_id with_properties = property_entity_class();
        for (const std::int32_t type : {25, 26})
            entity_kind_register(type, -1, &with_properties, nullptr);
        note = entitydb_test::make(model, 25, 1);
    }
    // A row of an item list of the note referring to a new sub-object (kinds 1 and 2), or a plain
    // row (kind 4).
    std::int32_t item(std::int32_t slot, entity_tag* sub = nullptr) {
        const attribute_key key = attribute_key_of_slot(slot);
        std::int32_t row = 0;
        if (sub != nullptr) {
            *sub = entitydb_test::make(model, 25, 1);
            const attribute_key inverse = attribute_key_of_slot(slot + 1);
            attr_list_append_ref(&note, &key, &inverse, sub, &row);
        } else {
            attr_list_append_row(&note, &key, &row);
        }
        return row;
    }
    // A straight leader item of segments (x0, y0, x1, y1 each) and symbol rows (kind, word, flags
    // and two scales each).
    void straight_item(const std::vector<Doubles>& segments, const std::vector<Doubles>& rows) {
        entity_tag sub = 0;
        const std::int32_t k1 = item(typed_slots::KIND1_ITEMS, &sub);
        for (std::int32_t s = 1; s <= static_cast<std::int32_t>(segments.size()); ++s)
            annot_kind1_row_put(&note, &k1, &s, segments[s - 1].data());
        symbol_rows(sub, rows);
    }
    // An arc leader item about a centre of a radius, with pieces (two angles each).
    void arc_item(const double centre[2], double radius, const std::vector<Doubles>& pieces) {
        entity_tag sub = 0;
        const std::int32_t k2 = item(typed_slots::KIND2_ITEMS, &sub);
        annot_kind2_point_put(&note, &k2, centre);
        annot_kind2_length_put(&note, &k2, &radius);
        const attribute_key key = attribute_key_of_slot(typed_slots::KIND2_PIECES);
        const std::int32_t one = 1;
        for (const Doubles& piece : pieces) {
            std::int32_t first = 0;
            attr_append_doubles(&sub, &key, &one, piece.data(), &first);
        }
    }
    // A mark item: kind, fill word, then x, y, direction, size, opening, dot size.
    void mark_item(std::int32_t kind, std::int32_t fill, const Doubles& values) {
        const std::int32_t k4 = item(typed_slots::KIND4_ITEMS);
        const std::int32_t ints[3] = {kind, fill, 0};
        annot_kind4_record_put(&note, &k4, ints, values.data());
    }
    // A text item of one line with its colour and width words.
    void text_item(std::int32_t colour, std::int32_t width) {
        entity_tag texts = 0;
        const std::int32_t k3 = item(typed_slots::KIND3_ITEMS, &texts);
        const double record[KIND3_RECORD_DOUBLES] = {2.5, 0, 4, 5, 1, 1, 1, 1, 1, 1};
        annot_kind3_record_put(&note, &k3, record);
        const attribute_key key = attribute_key_of_slot(typed_slots::KIND3_ITEMS);
        const std::int32_t words[5] = {colour, 11, 12, 13, width}, at = 2, n = 5;
        attr_put_ints(&note, &key, &k3, &at, &n, words);
        const attribute_key lines = attribute_key_of_slot(typed_slots::KIND3_LINES);
        const std::string line = "AB";
        const std::int32_t one = 1, length = static_cast<std::int32_t>(line.size());
        std::int32_t row = 0;
        attr_list_append_row(&texts, &lines, &row);
        attr_put_bytes(&texts, &lines, &row, &one, &length, line.data());
    }
    void symbol_rows(entity_tag sub, const std::vector<Doubles>& rows) {
        const attribute_key key = attribute_key_of_slot(typed_slots::SUB_ITEMS);
        const attribute_key inverse = attribute_key_of_slot(typed_slots::SUB_ITEMS + 1);
        for (const Doubles& r : rows) {
            const entity_tag symbol = entitydb_test::make(model, 3);
            std::int32_t row = 0;
            attr_list_append_ref(&sub, &key, &inverse, &symbol, &row);
            const std::int32_t words[3] = {static_cast<std::int32_t>(r[0]),
                                           static_cast<std::int32_t>(r[1]),
                                           static_cast<std::int32_t>(r[2])};
            const std::int32_t at_words = 2, n_words = 3, at_x = 5, at_y = 9, one = 1;
            attr_put_ints(&sub, &key, &row, &at_words, &n_words, words);
            attr_put_doubles(&sub, &key, &row, &at_x, &one, &r[3]);
            attr_put_doubles(&sub, &key, &row, &at_y, &one, &r[4]);
        }
    }
    // The note's display records as the writer writes them.
    std::string written() {
        const std::string path = dir.file("block.bin");
        const counted_string name = file_name_counted(path.c_str());
        const std::int32_t access = 3, type = 0, dispose = 0;
        std::int32_t unit = -1, closed = 0, status = 0;
        file_unit_open(&name, &access, &type, &unit);
        write_entity_display_records(&unit, &note, &status);
        (void)file_unit_close(&unit, &dispose, &closed);
        EXPECT_EQ(status, 0);
        return testsupport::read_file(path);
    }
    // Plays the bytes through the pick walk: its hit and hit point.
    std::int32_t play(const std::string& bytes, double point[3]) {
        stream_placement_set(PLAY_IDENTITY);
        const auto length = static_cast<std::int32_t>(bytes.size());
        const std::int32_t version = 16, nested = 0;
        std::int32_t hit = 0;
        pick_walk_display_stream(&length, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                 &version, &nested, &hit, point);
        return hit;
    }
    // The points the device received, as (x, y) pairs.
    std::vector<Doubles> sent() const {
        std::vector<Doubles> points;
        for (const gdev_call& c : device.named("send_point"))
            points.push_back({c.values[0], c.values[1]});
        return points;
    }

    entitydb_test::Model model;
    entity_tag note = 0;
    testsupport::TempDir dir{"pbi."};
};

// The table of a played straight leader item: its row count and rows come from the stream (kind,
// word, both flag bits and the scales of each row, no entity), the walk over them stops at a row of
// another kind, and the playback's item counter stands where it stood, so the count is read again
// by the next reader. A count raised in the stream past the rows it holds takes only the rows held.
TEST_F(PlayedBlockItems, TheItemTableTakesThePlayedRowsAndLeavesTheCounterWhereItStood) {
    straight_item({{1, 1, 2, 2}}, {{1, 3, 1, 2, 3}, {1, 5, 2, 4, 5}, {4, 7, 3, 6, 7}});
    straight_item({{1, 1, 2, 2}}, {{1, 9, 0, 1, 1}});
    std::string bytes = written();
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::int32_t counts_at =
        6 + display_stream::HEADER_BYTES_V16 +
        display_stream::get32(at + 6 + 8 * display_stream::K1_ROW_COUNTS);
    ASSERT_EQ(display_stream::get16(at + counts_at), 3);
    struct Case {
        const char* what;
        std::int32_t stored_count, rows;
    };
    for (const Case& c : {Case{"as written", 3, 3}, Case{"a count past the rows", 200, 4}}) {
        SCOPED_TRACE(c.what);
        std::uint8_t word[2];
        display_stream::put16(word, c.stored_count);
        bytes[counts_at] = static_cast<char>(word[0]);
        bytes[counts_at + 1] = static_cast<char>(word[1]);
        double point[3];
        (void)play(bytes, point);
        stream_walk::Playback& playing = stream_walk::playback();
        playing.playing = 1;
        stream_walk::annotation_block_reset();  // the walk left the rows consumed
        ASSERT_TRUE(stream_walk::annotation_item_make_current(1, 0));
        const std::int32_t kind = 1, ref[3] = {1, 1, 2};
        const std::int32_t before = annotation_item_counter_get(&kind);
        annotation_items_load(&kind, ref);
        EXPECT_EQ(annotation_items_count(), c.rows) << "the rows the stream holds from the first";
        EXPECT_EQ(annotation_item_counter_get(&kind), before);
        struct Row {
            std::int32_t word, turned, reversed;
            double scales[2];
        };
        std::vector<Row> rows;
        for (;;) {
            Row row{};
            entity_tag reference = 99;
            std::int32_t end = 0;
            annotation_item_next(&kind, &reference, &row.word, &row.turned, &row.reversed,
                                 row.scales, &end);
            if (end != 0) break;
            EXPECT_EQ(reference, 0u) << "a played row refers to no entity";
            rows.push_back(row);
        }
        ASSERT_EQ(rows.size(), 2u) << "the third row is of kind 4";
        EXPECT_EQ((Ints{rows[0].word, rows[0].turned, rows[0].reversed}), (Ints{3, 1, 0}));
        EXPECT_EQ((Ints{rows[1].word, rows[1].turned, rows[1].reversed}), (Ints{5, 0, 1}));
        EXPECT_EQ((Doubles{rows[1].scales[0], rows[1].scales[1]}), (Doubles{4, 5}));
        EXPECT_EQ(annotation_next_item_index(), c.stored_count) << "the count is read again";
        annotation_items_free();
        const std::int32_t text = 3;
        annotation_items_load(&text, ref);
        EXPECT_EQ(annotation_items_count(), 0) << "a text item has no table";
        playing.playing = 0;
    }
}

// The colour and width of an item by its kind: a text item's own words, a mark's width byte, a
// text parameter item's (kind 5) third and fourth words, none for a leader item or a row the block
// does not have; while the block is played back, the played item's colour and width.
TEST_F(PlayedBlockItems, AnItemsColourAndWidthComeFromItsKindsOwnWords) {
    straight_item({{1, 1, 2, 2}}, {});
    text_item(5, 2);
    mark_item(MARK_OPEN_ARROW | (3 << 8), 2, {3, 3, 0, 1, 0.5, 0});
    // A text parameter row of width word 3 and colour word 7, after the rows the text item has.
    const std::int32_t flags = 0, word_b = 0, width_word = 3, colour_word = 7, word_e = 0;
    const double values[10] = {};
    const entity_tag nothing = 0;
    annotation_ref_row_append(&note, &flags, &word_b, &width_word, &colour_word, &word_e, values,
                              &nothing);
    std::int32_t text_params = 1;
    for (;; ++text_params) {
        ASSERT_LT(text_params, 10);
        std::int32_t words[TEXT_PARAM_INTS];
        double reals[TEXT_PARAM_REALS];
        entity_text_params_get(&note, &text_params, words, reals);
        if (words[4] == colour_word) break;
    }
    gcontext_set(&note);
    struct Case {
        std::int32_t cursor[3];
        std::int32_t colour, width;
    };
    const Case cases[] = {{{3, 1, 1}, 5, 2},
                          {{4, 1, 1}, 0, 3},
                          {{1, 1, 1}, 0, 0},
                          {{3, 2, 1}, 0, 0},
                          {{3, 0, 1}, 0, 0},
                          {{5, text_params, 1}, 7, 3},
                          {{5, text_params + 1, 1}, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor[0] * 10 + c.cursor[1]);
        std::int32_t colour = -1, width = -1;
        geometry_get_kind5(c.cursor, &colour);
        geometry_get_by_kind(c.cursor, &width);
        EXPECT_EQ(colour, c.colour);
        EXPECT_EQ(width, c.width);
    }

    double point[3];
    const std::string bytes = written();  // the playback reads it after the walk
    (void)play(bytes, point);
    stream_walk::Playback& playing = stream_walk::playback();
    playing.playing = 1;
    stream_walk::annotation_block_reset();
    ASSERT_TRUE(stream_walk::annotation_item_make_current(3, 0));
    const std::int32_t text[3] = {3, 1, 1};
    std::int32_t colour = -1, width = -1;
    geometry_get_kind5(text, &colour);
    geometry_get_by_kind(text, &width);
    EXPECT_EQ(colour, 5);
    EXPECT_EQ(width, 2);
    playing.playing = 0;
}

// Played straight leaders, arc leaders and marks are drawn where their geometry lies: the leaders'
// segment ends, arc points at the radius within the piece's angles, the mark's strokes about its
// position. An item's point is the visible end of its last piece that showed, and the walk keeps
// the point of the first item that showed. A block whose items all lie outside the window is not
// hit.
TEST_F(PlayedBlockItems, PlayedItemsAreDrawnAlongTheirGeometry) {
    struct Case {
        const char* what;
        std::vector<Doubles> segments;
        Doubles centre;  // x, y, radius of an arc item with the pieces below (none: no arc item)
        std::vector<Doubles> pieces;
        bool mark;
        std::int32_t hit;
        Doubles hit_point;
    };
    const Case cases[] = {
        {"two segments", {{1, 1, 4, 5}, {6, 2, 8, 2}}, {}, {}, false, 1, {8, 2}},
        {"a segment and an arc of one piece",
         {{1, 1, 4, 5}},
         {5, 5, 2},
         {{0, M_PI / 2}},
         false,
         1,
         {4, 5}},
        {"an arc of two pieces", {}, {5, 5, 2}, {{0, 0.5}, {M_PI, 1.5 * M_PI}}, false, 1, {5, 3}},
        {"a mark", {}, {}, {}, true, 1, {}},
        {"outside the window", {{-9, -9, -5, -5}}, {-20, -20, 1}, {{0, 1}}, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        note = entitydb_test::make(model, 25, 1);
        device.calls.clear();
        if (!c.segments.empty()) straight_item(c.segments, {});
        if (!c.centre.empty()) arc_item(c.centre.data(), c.centre[2], c.pieces);
        if (c.mark) mark_item(MARK_OPEN_ARROW, 2, {3, 3, 0, 1, 0.5, 0});
        double point[3] = {};
        const std::int32_t hit = play(written(), point);
        EXPECT_EQ(hit, c.hit);
        if (c.hit != 0 && !c.hit_point.empty()) {
            EXPECT_NEAR(point[0], c.hit_point[0], PLAY_TOLERANCE);
            EXPECT_NEAR(point[1], c.hit_point[1], PLAY_TOLERANCE);
        }
        const std::vector<Doubles> points = sent();
        if (c.hit == 0) {
            EXPECT_TRUE(points.empty());
            continue;
        }
        ASSERT_FALSE(points.empty());
        for (const Doubles& s : c.segments)
            for (const Doubles& end : {Doubles{s[0], s[1]}, Doubles{s[2], s[3]}}) {
                bool found = false;
                for (const Doubles& p : points)
                    found = found || (std::abs(p[0] - end[0]) < PLAY_TOLERANCE &&
                                      std::abs(p[1] - end[1]) < PLAY_TOLERANCE);
                EXPECT_TRUE(found) << "segment end " << end[0] << ", " << end[1];
            }
        if (!c.centre.empty()) {
            std::size_t on_arc = 0;
            for (const Doubles& p : points) {
                const double dx = p[0] - c.centre[0], dy = p[1] - c.centre[1];
                if (std::abs(std::hypot(dx, dy) - c.centre[2]) > PLAY_TOLERANCE) continue;
                double angle = std::atan2(dy, dx);
                if (angle < -PLAY_TOLERANCE) angle += 2 * M_PI;
                bool within = false;
                for (const Doubles& piece : c.pieces)
                    within = within || (angle > piece[0] - PLAY_TOLERANCE &&
                                        angle < piece[1] + PLAY_TOLERANCE);
                EXPECT_TRUE(within) << "angle " << angle;
                ++on_arc;
            }
            EXPECT_GE(on_arc, 2u * c.pieces.size()) << "each piece from its start to its end";
        }
        if (c.mark) {
            // An open arrowhead of size 1 at (3, 3) pointing along x: every stroke point within
            // the size of the tip, the tip itself among them.
            bool tip = false;
            for (const Doubles& p : points) {
                EXPECT_LE(std::hypot(p[0] - 3, p[1] - 3), 1 + PLAY_TOLERANCE);
                tip = tip || std::hypot(p[0] - 3, p[1] - 3) < PLAY_TOLERANCE;
            }
            EXPECT_TRUE(tip);
        }
    }
}

// A played text item is laid out and tested like the block's own: the stream keeps no font, so
// its error glyph is drawn at the text's position (4, 5), of the text's height 2.5, and it is hit
// there.
TEST_F(PlayedBlockItems, APlayedTextItemIsTestedAtItsPosition) {
    text_item(5, 2);
    double point[3] = {};
    EXPECT_EQ(play(written(), point), 1);
    const std::vector<Doubles> points = sent();
    ASSERT_FALSE(points.empty());
    for (const Doubles& p : points) {
        EXPECT_GE(p[0], 4 - PLAY_TOLERANCE);
        EXPECT_LE(p[0], 4 + 2.5);
        EXPECT_GE(p[1], 5 - 2.5);
        EXPECT_LE(p[1], 5 + 2.5);
    }
    EXPECT_LE(std::hypot(point[0] - 4, point[1] - 5), 2.5);
}

// A damaged stream whose leader item counts more segments, or whose arc item counts more pieces,
// than the stream holds draws those it holds and reads nothing past them.
TEST_F(PlayedBlockItems, ACountPastThePlayedPiecesDrawsOnlyThoseHeld) {
    straight_item({{1, 1, 4, 5}, {6, 2, 8, 2}}, {});
    const double centre[2] = {5, 5};
    arc_item(centre, 2, {{0, 0.5}, {M_PI, 1.5 * M_PI}});
    std::string bytes = written();
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::int32_t body = 6 + display_stream::HEADER_BYTES_V16;
    const auto item_at = [&](display_stream::Section section) {
        return body + display_stream::get32(at + 6 + 8 * section);
    };
    const std::int32_t k1_count = item_at(display_stream::K1_ITEMS) + 6;
    const std::int32_t k2_count = item_at(display_stream::K2_ITEMS) + 18;
    ASSERT_EQ(display_stream::get16(at + k1_count), 2);
    ASSERT_EQ(display_stream::get16(at + k2_count), 2);
    for (const std::int32_t word : {k1_count, k2_count}) {
        std::uint8_t raised[2];
        display_stream::put16(raised, 30000);
        bytes[static_cast<std::size_t>(word)] = static_cast<char>(raised[0]);
        bytes[static_cast<std::size_t>(word) + 1] = static_cast<char>(raised[1]);
    }
    double point[3];
    EXPECT_EQ(play(bytes, point), 1);
    std::size_t on_segments = 0, on_arc = 0;
    for (const Doubles& p : sent()) {
        if (std::abs(std::hypot(p[0] - 5, p[1] - 5) - 2) < PLAY_TOLERANCE)
            ++on_arc;
        else
            ++on_segments;
    }
    EXPECT_EQ(on_segments, 4u) << "the two segments held, each from its start to its end";
    EXPECT_GE(on_arc, 4u);
    EXPECT_LE(sent().size(), 200u) << "nothing drawn for the counted pieces past the stream";
}

// A block's box can show when its corners reach into the window from every side (a box larger
// than the window included) and, with depth limits on, into the depth between them; a box wholly
// left, right, below, above, in front of the near limit or behind the far limit cannot. With the
// device viewing every box can show.
TEST_F(PlayedBlockItems, ABlockBoxIsTestedAgainstTheWindowAndTheDepthLimits) {
    struct Case {
        const char* what;
        double x0, x1, y0, y1, z;
        bool depth_limits;
        std::int32_t overlap;
    };
    const Case cases[] = {
        {"inside", 2, 4, 2, 4, 0, false, 1},
        {"larger than the window", -5, 15, -5, 15, 0, false, 1},
        {"across the left bound", -3, 1, 2, 4, 0, false, 1},
        {"left of the window", -5, -1, 2, 4, 0, false, 0},
        {"right of the window", 11, 12, 2, 4, 0, false, 0},
        {"below the window", 2, 4, -4, -2, 0, false, 0},
        {"above the window", 2, 4, 12, 14, 0, false, 0},
        {"between the depth limits", 2, 4, 2, 4, 0, true, 1},
        {"in front of the near limit", 2, 4, 2, 4, 5, true, 0},
        {"behind the far limit", 2, 4, 2, 4, -5, true, 0},
    };
    const viewing_state saved = viewing_state_get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewing_state view = saved;
        view.near_clip = view.far_clip = c.depth_limits ? 1 : 0;
        view.near_depth = 1;
        view.far_depth = -1;
        viewing_state_set(view);
        const double corners[12] = {c.x0, c.y0, c.z, c.x1, c.y0, c.z,
                                    c.x1, c.y1, c.z, c.x0, c.y1, c.z};
        std::int32_t overlap = -1;
        pick_block_box_test(corners, &overlap);
        EXPECT_EQ(overlap, c.overlap);
        device_does_viewing_set(1);
        pick_block_box_test(corners, &overlap);
        EXPECT_EQ(overlap, 1) << "the device views";
        device_does_viewing_set(0);
    }
    viewing_state_set(saved);
}

}  // namespace
