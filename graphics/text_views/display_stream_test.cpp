// Display streams played for picking, on a recording device whose window [0, 10] x [0, 10] stands
// for the pick aperture: which records hit and where, what a damaged stream costs, the placement
// and the playback accessors that stand in for live entities while a stream plays, and the
// annotation blocks of the three layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/ranges.h"
#include "entitydb/properties.h"
#include "entitydb/session.h"
#include "archive/archive.h"
#include "graphics/display/display.h"
#include "graphics/display/display_list_file.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/definition_library_testing.h"
#include "graphics/text_views/display_stream_format.h"
#include "graphics/text_views/graphic_definitions.h"
#include "graphics/text_views/stream_walk_inner.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/curve_test_support.h"
#include "kernel_if/kernel_if_testing.h"
#include "occurrence/occurrence_test_support.h"
#include "runtime/fileunit.h"
#include "runtime/heap.h"
#include "runtime/paged.h"
#include "services/system/file_layer.h"
#include "services/shared/model_services.h"
#include "testsupport/data_words.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

using definition_testing::Bytes;
using Doubles = std::vector<double>;
using Ints = std::vector<std::int32_t>;

constexpr double IDENTITY[13] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

struct Walked {
    std::int32_t hit = 0;
    double point[3] = {};
    std::int32_t status = 0;
    std::int32_t position = 0;
};

class Streams : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        model = entitydb_test::model_current("streams");
        open();
        definition_testing::pick_window_set();
    }
    // Plays the bytes as one stream of the version under the placement.
    Walked walk(const std::string& bytes, std::int32_t version = 16,
                const double* transform = IDENTITY) {
        stream_placement_set(transform);
        Walked out;
        const auto length = static_cast<std::int32_t>(bytes.size());
        const std::int32_t nested = 0;
        pick_walk_display_stream(&length, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                 &version, &nested, &out.hit, out.point);
        out.status = stream_reader_current().status;
        out.position = stream_reader_current().position;
        return out;
    }
    entitydb_test::Model model;
};

Bytes& line(Bytes& b, double x0, double y0, double x1, double y1) {
    return b.u8(3).pen(2, 1, 0).f32(x0).f32(y0).f32(0).f32(x1).f32(y1).f32(0);
}

TEST_F(Streams, TheFirstHitStaysAndWhatIsOutsideTheApertureMisses) {
    Bytes two;
    line(two, 1, 1, 3, 3);
    line(two, 5, 5, 9, 9);
    Walked w = walk(two.str());
    EXPECT_EQ(w.hit, 1);
    EXPECT_EQ(Doubles(w.point, w.point + 2), (Doubles{2, 2})) << "the first record's middle";
    EXPECT_EQ(w.status, FILE_END) << "the walk ends at the end";
    EXPECT_EQ(w.position, static_cast<std::int32_t>(two.size()));

    Bytes outside;
    line(outside, 20, 20, 30, 25);
    outside.u8(2).pen(1, 1, 0).f32(-4).f32(5).f32(0);
    EXPECT_EQ(walk(outside.str()).hit, 0);
    Bytes clipped;
    line(clipped, 12, -5, 12, 15);  // crosses the window's height beside it
    line(clipped, 4, -5, 4, 15);    // crosses the window: its visible part is (4, 0)-(4, 10)
    w = walk(clipped.str());
    EXPECT_EQ(w.hit, 1);
    EXPECT_EQ(Doubles(w.point, w.point + 2), (Doubles{4, 5}));
    Bytes point;
    point.u8(2).pen(1, 1, 0).f32(6).f32(7).f32(0);
    w = walk(point.str());
    EXPECT_EQ(w.hit, 1);
    EXPECT_EQ(Doubles(w.point, w.point + 3), (Doubles{6, 7, 0}));
}

TEST_F(Streams, DamagedStreamsEndTheWalkWithoutAHit) {
    Bytes cut_line;
    line(cut_line, 1, 1, 3, 3);
    Bytes huge_pieces;
    huge_pieces.u8(5).zeros(40).i16(30000);
    Bytes negative_vertices;
    negative_vertices.u8(8).i16(0).i16(-4).f32(0).f32(1);
    Bytes huge_spline;
    huge_spline.u8(9).i16(32000).i16(32000).i16(0);
    Bytes annotation_past_end;
    annotation_past_end.u8(25).u8(1).i32(1 << 30).zeros(212);
    Bytes nested_past_end;
    nested_past_end.u8(71).pen(1, 1, 0).zeros(12).f32(1).f32(1).i32(1000);
    // The lowest int32 as a nested record's length once overflowed the length less its own word.
    Bytes nested_lowest;
    nested_lowest.u8(71).pen(1, 1, 0).zeros(12).f32(1).f32(1).i32(INT32_MIN);
    // Pieces and knots that are not numbers are not evaluated (a span search once ran off them).
    Bytes spline_nan_piece, spline_infinite_knot;
    for (Bytes* b : {&spline_nan_piece, &spline_infinite_knot}) {
        b->u8(9).i16(3).i16(2).i16(0);
        const double end = b == &spline_infinite_knot ? INFINITY : 1.0;
        for (double knot : {0.0, 0.0, 0.0, end, end, end}) b->f32(knot);
        for (double v : {1, 1, 0, 1, 2, 3, 0, 1, 4, 1, 0, 1}) b->f32(v);
        b->i16(1).f32(b == &spline_nan_piece ? NAN : 0.0).f32(1).pen(1, 1, 0);
    }
    Bytes piecewise_nan;
    piecewise_nan.u8(8).i16(0).i16(2).f32(0).f32(1);
    piecewise_nan.f32(0).f32(1).f32(1).f32(0).f32(1).f32(0).f32(0);
    piecewise_nan.f32(NAN).f32(4).f32(4).f32(0).f32(1).f32(0).f32(0);
    piecewise_nan.i16(1).f32(0).f32(1).pen(1, 1, 0);
    const struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"a spline piece of no number", spline_nan_piece.str()},
        {"a spline of an infinite knot", spline_infinite_knot.str()},
        {"a piecewise curve of a vertex of no number", piecewise_nan.str()},
        {"opcodes of no record", std::string("\x00\x01\x04\x07\xc8\x63", 6)},
        {"a line cut short", cut_line.str().substr(0, 20)},
        {"an arc of more pieces than bytes", huge_pieces.str()},
        {"a piecewise curve of a negative vertex count", negative_vertices.str()},
        {"a spline longer than the stream", huge_spline.str()},
        {"an annotation block longer than the stream", annotation_past_end.str()},
        {"a nested entity longer than the stream", nested_past_end.str()},
        {"a nested entity of the lowest length", nested_lowest.str()},
    };
    for (const Case& c : cases) {
        const Walked w = walk(c.bytes);
        EXPECT_EQ(w.hit, 0) << c.what;
        EXPECT_EQ(w.status, FILE_END) << c.what;
        EXPECT_LE(w.position, static_cast<std::int32_t>(c.bytes.size())) << c.what;
        EXPECT_EQ(is_stream_playback(), 0) << c.what;
    }
}

TEST_F(Streams, ThePlacementMovesScalesAndTurnsWhatIsPlayed) {
    // A quarter turn about z with scale 2 (carried in R), shifted by (5, 1, 0), |s| = 2.
    const double turn[13] = {0, 2, 0, -2, 0, 0, 0, 0, 2, 5, 1, 0, -2};
    Bytes b;
    line(b, 1, 0, 2, 0);  // to (5, 3) - (5, 5)
    Walked w = walk(b.str(), 16, turn);
    EXPECT_EQ(w.hit, 1);
    EXPECT_EQ(Doubles(w.point, w.point + 2), (Doubles{5, 4}));

    // A piecewise curve of two vertices and a spline: their records answer placed.
    Bytes curves;
    curves.u8(8).i16(7).i16(2).f32(0).f32(1);
    curves.f32(0).f32(1).f32(0).f32(0).f32(1).f32(0).f32(0);
    curves.f32(1).f32(2).f32(0).f32(0).f32(1).f32(0).f32(0);
    curves.i16(1).f32(0).f32(1).pen(3, 1, 0);
    curves.u8(9).i16(2).i16(1).i16(3);  // c 2, order 2, flag bit 1 kept
    for (double knot : {0, 0, 1, 1}) curves.f32(knot);
    for (double v : {1, 1, 0, 1, 2, 1, 0, 1}) curves.f32(v);
    curves.i16(1).f32(0).f32(1).pen(3, 1, 0);
    w = walk(curves.str(), 16, turn);
    EXPECT_EQ(w.hit, 1) << "the curve from (5, 3) to (5, 5) is seen";

    const std::int32_t second = 2;
    double vertex[7];
    get_curve_item_28(&second, vertex);
    EXPECT_EQ(Doubles(vertex, vertex + 7), (Doubles{1, 5, 5, 0, 0, 1, 0}))
        << "parameter kept, position placed, direction turned and made unit";
    std::int32_t count = 0, order = 0, flag = 0;
    get_spline_header(&count, &order, &flag);
    EXPECT_EQ(Ints({count, order, flag}), (Ints{2, 2, 1}));
    const std::int32_t first = 1, two = 2;
    double knots[4], points[8];
    stream_spline_knots_get(&first, &two, knots);
    EXPECT_EQ(Doubles(knots, knots + 2), (Doubles{0, 0}));
    stream_spline_points_get(&first, &two, points);
    EXPECT_EQ(Doubles(points, points + 8), (Doubles{3, 3, 0, 1, 3, 5, 0, 1}));
}

TEST_F(Streams, ADefinitionIsPlayedFromTheTableWithOneOrBothStreams) {
    definition_key key{};
    key.length = 4;
    std::memcpy(key.name, "gate", 4);
    const entity_tag placed = display_test::displayed_entity(10);  // a class with properties
    const std::int32_t both = 1, first_only = 0, nested = 0;
    std::int32_t hit = -1, status = -1;
    double point[3];
    pick_definition_instance(&placed, &key, IDENTITY, &both, &nested, &hit, point, &status);
    EXPECT_EQ(status, DEFINITION_MISSING);
    graphic_definition* entry = add_graphic_definition(&key);
    ASSERT_NE(entry, nullptr);
    pick_definition_instance(&placed, &key, IDENTITY, &both, &nested, &hit, point, &status);
    EXPECT_EQ(status, DEFINITION_NO_STREAMS);

    // Only the second stream holds a visible line.
    Bytes outside, inside;
    line(outside, 20, 20, 30, 30);
    line(inside, 1, 1, 3, 3);
    entry->stream1 =
        static_cast<std::uint8_t*>(mem_alloc_pool1(static_cast<std::int32_t>(outside.size())));
    entry->stream1_length = static_cast<std::int32_t>(outside.size());
    std::memcpy(entry->stream1, outside.str().data(), outside.size());
    entry->stream2 =
        static_cast<std::uint8_t*>(mem_alloc_pool1(static_cast<std::int32_t>(inside.size())));
    entry->stream2_length = static_cast<std::int32_t>(inside.size());
    std::memcpy(entry->stream2, inside.str().data(), inside.size());
    entry->format_version = 16;
    pick_definition_instance(&placed, &key, IDENTITY, &first_only, &nested, &hit, point, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(hit, 0) << "the second stream is not walked";
    pick_definition_instance(&placed, &key, IDENTITY, &both, &nested, &hit, point, &status);
    EXPECT_EQ(hit, 1);
    EXPECT_EQ(Doubles(point, point + 2), (Doubles{2, 2}));

    // Without a facet block both facet walks say so, each with its own status.
    pick_definition_facets(&key, IDENTITY, &status);
    EXPECT_EQ(status, FACETS_NONE);
    pick_definition_facets_b(&key, IDENTITY, &status);
    EXPECT_EQ(status, DEFINITION_NO_STREAMS);
    definition_key absent = key;
    absent.name[0] = 'x';
    pick_definition_facets(&absent, IDENTITY, &status);
    EXPECT_EQ(status, FACETS_NOT_IN_TABLE);
    pick_definition_facets_b(&absent, IDENTITY, &status);
    EXPECT_EQ(status, DEFINITION_MISSING);
    graphic_definition_table_free();
}

// An annotation block of the layout of `version`: the header and the sections by pair.
struct Block {
    std::int32_t version = 16;
    std::int32_t opcode = 25;
    std::vector<std::pair<std::string, std::int32_t>> sections =
        std::vector<std::pair<std::string, std::int32_t>>(18);  // bytes and count by pair
    double plane_level = 0, sizes[2] = {1, 1};
    std::int32_t colour = 4, width = 2;

    std::string bytes() const {
        using namespace display_stream;
        const std::int32_t header = header_bytes(version);
        std::string h(static_cast<std::size_t>(header), '\0');
        auto* at = reinterpret_cast<std::uint8_t*>(h.data());
        std::string body;
        const std::size_t pairs = version >= 11 ? 18 : 8;
        for (std::size_t p = 0; p < pairs; ++p) {
            put32(at + 8 * p, static_cast<std::int32_t>(body.size()));
            put32(at + 8 * p + 4, sections[p].second);
            body += sections[p].first;
        }
        const bool old = version < 11;
        putf(at + (old ? AT_V10_FLOATS : AT_PLANE_LEVEL), plane_level);
        putf(at + (old ? AT_V10_FLOATS : AT_PLANE_LEVEL) + 8, sizes[0]);
        putf(at + (old ? AT_V10_FLOATS : AT_PLANE_LEVEL) + 12, sizes[1]);
        const std::int32_t orientation = old ? AT_V10_ORIENTATION : AT_ORIENTATION;
        for (int k = 0; k < 3; ++k) putf(at + orientation + 16 * k, 1.0);
        put16(at + (old ? AT_V10_WORDS : AT_COLOUR), colour);
        if (version >= 16) put16(at + AT_WIDTH, width);
        return Bytes()
            .u8(opcode)
            .u8(1)
            .i32(static_cast<std::int32_t>(body.size()))
            .raw(h)
            .raw(body)
            .str();
    }
};

TEST_F(Streams, AnnotationRowsAndSegmentsAnswerInTurnAndTheLastStays) {
    Block block;
    block.sections[0] = {Bytes().i16(0).i16(8).i16(2).i16(2).i16(6).i16(1).str(), 1};
    block.sections[1] = {Bytes().f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).f32(7).f32(8).str(), 2};
    block.sections[2] = {Bytes().i16(3).i16(1).str(), 1};  // three rows, then the padding word
    Bytes rows;
    for (std::int32_t r = 0; r < 3; ++r)
        rows.f32(r + 0.5).f32(10 * r).i16(2).i16(2 * r).i16(r).i16(-r).i16(0).i16(r).i16(7).i16(8);
    block.sections[3] = {rows.str(), 3};
    block.sections[4] = {Bytes().i16(11).i16(12).i16(21).i16(22).i16(31).i16(32).str(), 6};
    const double scaled[13] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, -2};
    const std::string played = block.bytes();  // the accessors read the stream after the walk
    (void)walk(played, 16, scaled);
    // The walk's item tests took the rows of the item; the item is made current afresh.
    stream_walk::annotation_block_reset();
    ASSERT_TRUE(stream_walk::annotation_item_make_current(1, 0));

    EXPECT_EQ(annotation_kind1_word(), 2);
    const std::int32_t second = 2;
    double segment[8];
    annotation_point_params(&second, segment);
    EXPECT_EQ(Doubles(segment, segment + 8), (Doubles{10, 12, 0, 1, 14, 16, 0, 1}));
    EXPECT_EQ(annotation_next_item_index(), 3);
    EXPECT_EQ(annotation_next_item_index(), 3) << "the padding word is no row count";
    Ints words(4);
    double values[2];
    annotation_kind1_params(words.data(), values);
    EXPECT_EQ(words, (Ints{0, 0, 7, 8}));
    EXPECT_EQ(Doubles(values, values + 2), (Doubles{1, 0})) << "scaled by |s|";
    Ints row_words(2);
    annotation_kind1_row_words(row_words.data());
    EXPECT_EQ(row_words, (Ints{21, 22}));
    annotation_kind1_row_words(row_words.data());
    EXPECT_EQ(row_words, (Ints{31, 32}));
    annotation_kind1_row_words(row_words.data());
    EXPECT_EQ(row_words, (Ints{31, 32})) << "the last row stays current";
    EXPECT_EQ(annotation_kind1_row_word_count(), 2);
}

TEST_F(Streams, OlderBlocksAreReadInTheCurrentForm) {
    Block v10;
    v10.version = 10;
    v10.sizes[0] = 4;
    // Two markers of 16 bytes (types 2 and 5) and a text of 40 bytes.
    v10.sections[7] = {
        Bytes().f32(1).f32(1).f32(0).i16(2).i16(1).f32(2).f32(2).f32(0).i16(5).i16(1).str(), 2};
    v10.sections[4] = {Bytes()
                           .f32(3)
                           .f32(0)
                           .f32(1)
                           .f32(1)
                           .f32(1)
                           .f32(1)
                           .f32(1)
                           .i16(0)
                           .i16(9)
                           .i16(0)
                           .i16(0)
                           .i16(1)
                           .i16(0)
                           .str(),
                       1};
    const std::string played = v10.bytes();
    (void)walk(played, 10);
    double metrics[10];
    annotation_kind3_metrics(metrics);
    EXPECT_EQ(Doubles(metrics + 7, metrics + 10), (Doubles{1, 1, 1})) << "factors of version 10";
    std::int32_t type = 0;
    annotation_current_item_type(&type);
    EXPECT_EQ(type, 5) << "the last marker is current after the walk";
    Ints words(3);
    double marker[6];
    annotation_kind4_params(words.data(), marker);
    EXPECT_EQ(words, (Ints{5, 1, 2}));
    EXPECT_DOUBLE_EQ(marker[3], 0.02);
    EXPECT_DOUBLE_EQ(marker[4], 0.330296);
    EXPECT_DOUBLE_EQ(marker[5], 2.0) << "the third size from the header's first size";
    ASSERT_TRUE(stream_walk::annotation_item_make_current(4, 0));
    annotation_kind4_params(words.data(), marker);
    EXPECT_EQ(words, (Ints{2, 1, 2}));
    EXPECT_DOUBLE_EQ(marker[3], 0.02);
    EXPECT_DOUBLE_EQ(marker[4], 2.0943951) << "a type-2 marker opens a third of a turn";

    // A section that reaches past its block is dropped, the rest is still read.
    Block bad;
    bad.sections[15] = {Bytes().zeros(36).str(), 400};
    bad.sections[16] = {Bytes().f32(2.5).zeros(40).str(), 1};
    const std::string damaged = bad.bytes();
    (void)walk(damaged);
    std::int32_t text_words[2];
    double text_values[3];
    annotation_text_params(text_words, text_values);
    EXPECT_EQ(text_values[0], 2.5);
}

// Records written by the writer into a file and played back from its bytes.
class Written : public Streams {
protected:
    std::int32_t create(const std::string& path) {
        const counted_string name = file_name_counted(path.c_str());
        const std::int32_t access = 3, type = 0;
        std::int32_t unit = -1;
        file_unit_open(&name, &access, &type, &unit);
        EXPECT_GE(unit, 0);
        return unit;
    }
    std::string close_and_read(std::int32_t unit, const std::string& path) {
        const std::int32_t dispose = 0;
        std::int32_t status = 0;
        (void)file_unit_close(&unit, &dispose, &status);
        return testsupport::read_file(path);
    }
    testsupport::TempDir dir{"wr."};
};

TEST_F(Written, DirectRecordsPlayBackAsWritten) {
    const std::string path = dir.file("s.bin");
    const std::int32_t unit = create(path);
    const std::int32_t pen[3] = {0x105, 2, 1};  // only the low byte of each pen word is kept
    const double start[3] = {20, 20, 0}, end[3] = {30, 20, 0};
    write_line_record(&unit, start, end, pen);
    EXPECT_EQ(stream_writer_status(), 0);
    const double arc[6] = {0, M_PI, 5, 5, 0, 2}, axes[6] = {1, 0, 0, 0, 1, 0};
    write_arc_record_direct(&unit, arc, axes, pen);
    const double conic[7] = {0, 1, 5, 5, 0, 3, 1};
    write_conic_record_direct(&unit, conic, axes, pen);
    EXPECT_EQ(graphic_definition_unit(), unit);
    const std::string bytes = close_and_read(unit, path);
    ASSERT_EQ(bytes.size(), 28u + (1 + 40 + 2 + 11) + (2 + 44 + 2 + 11));
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x03\x05\x02\x01", 4));
    EXPECT_EQ(bytes[28 + 41], 1) << "an arc of one piece";

    const Walked w = walk(bytes);
    EXPECT_EQ(w.hit, 1) << "the line lies outside, the arc through (5, 7) is seen";
    EXPECT_NEAR(w.point[0], 5, 1e-6);
    EXPECT_NEAR(w.point[1], 7, 1e-6);
    EXPECT_EQ(w.position, static_cast<std::int32_t>(bytes.size()));
}

TEST_F(Written, AFailedWriteStopsTheRecordAndIsWhatTheCallerSees) {
    const std::int32_t closed = 19;  // no unit is open there
    const std::int32_t pen[3] = {1, 1, 0};
    const double start[3] = {}, end[3] = {1, 1, 1};
    write_line_record(&closed, start, end, pen);
    EXPECT_LT(stream_writer_status(), 0);
    const std::int32_t status = stream_writer_status();
    const double more[2] = {1, 2};
    const std::int32_t two = 2;
    write_stream_floats(&two, more);
    EXPECT_EQ(stream_writer_status(), status) << "the first failure stays";

    // A class of no record writes nothing; a nested entity is refused with the generic error.
    const std::string path = dir.file("n.bin");
    const std::int32_t unit = create(path);
    const entity_tag group = entitydb_test::make(model, 15);
    std::int32_t written = 0;
    write_entity_display_records(&unit, &group, &written);
    EXPECT_EQ(written, 1);
    const entity_tag nested = entitydb_test::make(model, 71);
    EXPECT_EQ(testsupport::raised([&] { write_entity_display_records(&unit, &nested, &written); }),
              65);
    EXPECT_EQ(close_and_read(unit, path).size(), 0u);
}

// A stream pass's items follow the definition's records: each reads back as written (values the
// floats hold exactly), a polyline of points is seen where it runs, and a count below 0 writes
// nothing.
TEST_F(Written, KernelPrimitivesReadBackAsWritten) {
    const std::string path = dir.file("p.bin");
    const std::int32_t unit = create(path);
    const std::int32_t pen[3] = {2, 1, 0};
    const double start[3] = {20, 20, 0}, end[3] = {30, 20, 0};
    write_line_record(&unit, start, end, pen);
    struct Primitive {
        std::int32_t line_type, count;
        Ints words;
        Doubles geometry;
    } const written[] = {
        {6, 3, {1006, 7}, {1, 1, 0, 5, 5, 0, 9, 1, 0}},  // points
        {1, 6, {}, {40, 40, 0, 41, 40, 0}},              // the doubles of a line
    };
    for (const Primitive& p : written) {
        const auto words = static_cast<std::int32_t>(p.words.size());
        stream_primitive_write(&p.count, p.geometry.data(), &p.line_type, &words, p.words.data());
        EXPECT_EQ(stream_writer_status(), 0);
    }
    const std::int32_t negative = -1, none = 0, type = 6;
    stream_primitive_write(&negative, nullptr, &type, &none, nullptr);
    EXPECT_LT(stream_writer_status(), 0);
    const std::string bytes = close_and_read(unit, path);
    ASSERT_EQ(bytes.size(), 28u + (1 + 4 + 8 + 4 + 36) + (1 + 4 + 4 + 24));

    const Walked w = walk(bytes);
    EXPECT_EQ(w.hit, 1) << "the polyline runs through the window";
    EXPECT_NEAR(w.point[0], 3, 1e-6);
    EXPECT_NEAR(w.point[1], 3, 1e-6);
    EXPECT_EQ(w.position, static_cast<std::int32_t>(bytes.size()));

    stream_reader_point(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                        static_cast<std::int32_t>(bytes.size()));
    const std::int32_t line_record = 28;
    stream_skip(&line_record);
    for (const Primitive& p : written) {
        std::uint8_t opcode = 0;
        const std::int32_t one = 1;
        stream_read_bytes(&one, &opcode);
        EXPECT_EQ(opcode, display_stream::OP_PRIMITIVE);
        stream_primitive read;
        ASSERT_TRUE(stream_primitive_read(&read));
        EXPECT_EQ(read.line_type, p.line_type);
        EXPECT_EQ(read.words, p.words);
        EXPECT_EQ(read.count, p.count);
        EXPECT_EQ(read.geometry, p.geometry);
    }
    // Cut short inside its geometry, a record is not read.
    stream_reader_point(reinterpret_cast<const std::uint8_t*>(bytes.data()) + line_record + 1,
                        1 + 4 + 8 + 4 + 20);
    stream_primitive cut;
    EXPECT_FALSE(stream_primitive_read(&cut));
    EXPECT_TRUE(cut.geometry.empty());
    EXPECT_EQ(stream_reader_current().status, -23);
    // A count whose points would number past any stream (three doubles each, more than a 32-bit
    // count can say) is refused the same way.
    std::string huge = bytes.substr(line_record + 1, 1 + 4 + 8 + 4 + 36);
    huge.replace(4 + 8, 4, 4, static_cast<char>(0x9A));
    stream_reader_point(reinterpret_cast<const std::uint8_t*>(huge.data()),
                        static_cast<std::int32_t>(huge.size()));
    stream_primitive counted;
    EXPECT_FALSE(stream_primitive_read(&counted));
    EXPECT_TRUE(counted.geometry.empty());
    EXPECT_EQ(stream_reader_current().status, -23);
}

TEST_F(Written, FloatsGoInBlocksOfFiveHundred) {
    // The second block's write fails: the first 500 floats reached the file, nothing after them.
    const std::string path = dir.file("k.bin");
    const std::int32_t unit = create(path);
    std::vector<double> knots(1000, 0.25);
    const std::int32_t count = 1000;
    file_fault_arm(1200, 2);
    write_stream_floats(&count, knots.data());
    file_fault_arm(0, 0);
    EXPECT_LT(stream_writer_status(), 0);
    EXPECT_EQ(close_and_read(unit, path).size(), 2000u);
}

// What a visibility walk over the current model writes: each shown entity's records into a unit.
struct WalkWriting {
    std::int32_t unit = 0;
    std::map<entity_tag, std::int32_t> statuses;  // what each entity's write answered
};
void write_walked(void* user) {
    auto* writing = static_cast<WalkWriting*>(user);
    const entity_tag entity = visible_walk_entity();
    std::int32_t status = 9;
    write_entity_display_records(&writing->unit, &entity, &status);
    writing->statuses[entity] = status;
}

TEST_F(Written, PerRangeModeWritesTheVisibleRangesEachWithItsPen) {
    for (const std::int32_t type : {2, 3})  // points and lines carry display properties
        entity_type_flag_word_set(type, entity_type_flag_word(type) | TYPE_FLAG_PROPERTY_CLASS);
    const double ends[6] = {0, 5, 0, 20, 5, 0};
    entity_tag line = 0, point = 0;
    line_create_plain(ends, &line);
    point_create_plain(ends, &point);
    // The line's own look (colour 6, style 2, weight 0) fills what its ranges leave open; both
    // entities lie on level 5, the only level walked.
    const std::int32_t level = 5;
    for (const auto& [code, value] : {std::pair{1, level}, {2, 6}, {4, 2}, {3, 0}})
        for (const entity_tag tag : {line, point}) {
            property_values values{};
            values.second_value = value;
            entity_set_property(&tag, &code, &values);
        }
    // In the view the first quarter has a look of its own and the second is not drawn.
    const entity_tag view = entitydb_test::make(model, 60);
    const index_range stored[2] = {{-32000, -16000, 4, 1, 2, 1}, {-16000, 0, 5, 0, 1, 1}};
    range_store(line, view, stored, 2);
    set_current_second_raw(model.id);
    std::int32_t levels[1] = {};
    bit_set(levels, &level);
    const std::int32_t on = 1, off = 0;
    display_range_mode_set(&on);

    const std::string path = dir.file("r.bin");
    WalkWriting writing{create(path), {}};
    view_visible_walk({levels, view, 0, write_walked, &writing});
    EXPECT_EQ(writing.statuses, (std::map<entity_tag, std::int32_t>{{line, 0}, {point, 1}}))
        << "a point without a range writes nothing";
    display_range_mode_set(&off);
    const std::string bytes = close_and_read(writing.unit, path);

    // The range of line style 0 is left out; each piece runs over its part of the line.
    Bytes want;
    want.u8(3).pen(4, 1, 2).f32(0).f32(5).f32(0).f32(5).f32(5).f32(0);
    want.u8(3).pen(6, 2, 0).f32(10).f32(5).f32(0).f32(20).f32(5).f32(0);
    EXPECT_EQ(bytes, want.str());
    const Walked w = walk(bytes);
    EXPECT_EQ(w.hit, 1);
    EXPECT_EQ(Doubles(w.point, w.point + 2), (Doubles{2.5, 5})) << "the first piece's middle";

    // With the per-range mode off the line is one record with the current pen.
    const std::int32_t unit2 = create(path);
    std::int32_t status = 9;
    write_entity_display_records(&unit2, &line, &status);
    const std::string whole = close_and_read(unit2, path);
    ASSERT_EQ(whole.size(), 28u);
    EXPECT_EQ(display_stream::getf(reinterpret_cast<const std::uint8_t*>(whole.data()) + 16),
              20.0f);
}

// Faces of the kernel give the point at the middle of their parameter box and their normal.
class FacePoints : public occurrence_test::Model {
protected:
    entity_tag face_entity(std::int32_t subtype, std::int32_t face) {
        const entity_tag tag = make(70, subtype);
        data.words[tag] = face;
        return tag;
    }
    testsupport::DataWords data;
};

TEST_F(FacePoints, AFaceGivesTheMiddleOfItsBoxAndItsNormalPlacedAndScaled) {
    const std::int32_t face =
        curve_test::items_of(kernel_testing::sheet_body(4, 2), KERNEL_FACE)[0];
    const entity_tag entity = face_entity(2, face);
    double point[3], direction[3];
    kernel_point_direction_get(&entity, point, direction);
    EXPECT_EQ(Doubles(point, point + 3), (Doubles{2, 1, 0}));
    EXPECT_NEAR(std::fabs(direction[2]), 1.0, 1e-12);
    const double side = direction[2];

    // In inches the point grows by 25.4; an occurrence turns both a quarter turn about z and
    // moves the point.
    unit_kind_set(1);
    const entity_tag instance = occurrences->instance(model.tag, entity);
    const entity_tag proxy = occurrences->proxy(instance, entity);
    occurrences->place(instance, occurrence_double::placement(1, {100.0, 0.0, 0.0}, 1.0));
    kernel_point_direction_get(&proxy, point, direction);
    EXPECT_NEAR(point[0], 100.0 - 1 * 25.4, 1e-9);
    EXPECT_NEAR(point[1], 2 * 25.4, 1e-9);
    EXPECT_NEAR(direction[2], side, 1e-12);

    // Anything else: the origin and (0, 0, 1).
    for (const entity_tag other : {face_entity(3, face), make(3)}) {
        kernel_point_direction_get(&other, point, direction);
        EXPECT_EQ(Doubles(point, point + 3), (Doubles{0, 0, 0}));
        EXPECT_EQ(Doubles(direction, direction + 3), (Doubles{0, 0, 1}));
    }
}

}  // namespace

namespace {

// Entities made from primitives the display recorded, in a model whose first unit factor is 2.
class RecordedPrimitives : public Streams {
protected:
    void SetUp() override {
        Streams::SetUp();
        unit_factors_set(2.0, 1.0);
        // Lines carry display properties, as the types of a model read from a file do.
        entity_type_flag_word_set(3, entity_type_flag_word(3) | TYPE_FLAG_PROPERTY_CLASS);
    }
    void TearDown() override {
        unit_factors_set(1.0, 1.0);
        Streams::TearDown();
    }
    entity_tag make(const geometry_record& record, std::int32_t kind, std::int32_t count = 0,
                    std::int32_t object_kind = 0) {
        entity_tag made = 0;
        entity_from_geometry_record(&count, &record, &kind, &object_kind, &made);
        return made;
    }
};

// The model point of an arc's block at the angle (centre and axes in the arc's frame).
std::vector<double> arc_point(entity_tag arc, double angle) {
    double block[6], axes[9];
    entity_geometry_block_get_ref(&arc, block);
    entity_orientation_matrix_get_ref(&arc, axes);
    const double local[3] = {block[2] + block[5] * std::cos(angle),
                             block[3] + block[5] * std::sin(angle), block[4]};
    std::vector<double> point(3);
    for (int k = 0; k < 3; ++k)
        point[k] = local[0] * axes[k] + local[1] * axes[3 + k] + local[2] * axes[6 + k];
    return point;
}

void expect_near(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << k;
}

TEST_F(RecordedPrimitives, EachKindMakesItsEntityInModelUnits) {
    geometry_record line{};
    line.points[0][0] = 1, line.points[0][1] = 2, line.points[0][2] = 3;
    line.points[1][0] = 4, line.points[1][1] = 5, line.points[1][2] = 6;
    const entity_tag made_line = make(line, GEOMETRY_LINE);
    ASSERT_NE(made_line, 0u);
    EXPECT_EQ(entity_type(made_line), 3);
    double ends[6];
    line_endpoints_get(&made_line, ends);
    expect_near(Doubles(ends, ends + 6), {2, 4, 6, 8, 10, 12});

    // An arc in a tilted plane from a quarter turn round to its start direction: the end angle
    // is not above the start, so it goes a full turn further.
    geometry_record arc{};
    arc.centre[0] = 1;
    arc.normal[1] = -1, arc.normal[2] = 1;
    arc.end_vectors[0][0] = 0, arc.end_vectors[0][1] = 1, arc.end_vectors[0][2] = 1;
    arc.end_vectors[1][0] = std::sqrt(2.0);
    const entity_tag made_arc = make(arc, GEOMETRY_ARC);
    ASSERT_NE(made_arc, 0u);
    EXPECT_EQ(entity_type(made_arc), 5);
    double block[6];
    entity_geometry_block_get_ref(&made_arc, block);
    EXPECT_NEAR(block[5], 2 * std::sqrt(2.0), 1e-12);
    EXPECT_GT(block[1], block[0]);
    EXPECT_LT(block[1] - block[0], 2 * M_PI);
    expect_near(arc_point(made_arc, block[0]), {2, 2, 2});
    expect_near(arc_point(made_arc, block[1]), {2 + 2 * std::sqrt(2.0), 0, 0});
    EXPECT_NEAR(block[1] - block[0], 1.5 * M_PI, 1e-12) << "three quarters about the normal";

    const entity_tag circle = make(arc, GEOMETRY_CIRCLE);
    entity_geometry_block_get_ref(&circle, block);
    EXPECT_EQ(Doubles(block, block + 2), (Doubles{0, 2 * M_PI}));
    EXPECT_NEAR(block[5], 2 * std::sqrt(2.0), 1e-12);

    // A spline through five points is cubic, through three quadratic; it starts and ends on
    // its first and last point.
    const double through[15] = {0, 0, 0, 1, 1, 0, 2, 0, 1, 3, 1, 1, 4, 0, 0};
    geometry_record spline{};
    spline.spline_points = through;
    for (const auto& [count, order] : {std::pair{5, 4}, std::pair{3, 3}}) {
        const entity_tag made = make(spline, GEOMETRY_SPLINE, count);
        ASSERT_NE(made, 0u) << count;
        EXPECT_EQ(entity_type(made), 9);
        std::int32_t n = 0, k = 0, closed = 0;
        spline_header_get(&made, &n, &k, &closed);
        EXPECT_EQ(std::pair(n, k), std::pair(count, order));
        double poles[20];
        const std::int32_t first = 1;
        spline_points_range_get(&made, &first, &n, poles);
        const double* last = through + 3 * (count - 1);
        expect_near(Doubles(poles, poles + 3), {0, 0, 0});
        expect_near(Doubles(poles + 4 * (n - 1), poles + 4 * (n - 1) + 3),
                    {2 * last[0], 2 * last[1], 2 * last[2]});
    }
    EXPECT_EQ(make(spline, GEOMETRY_SPLINE, 1), 0u) << "one point makes no curve";

    // An elliptical arc from the end of its minor axis round to the end of its major axis, and
    // the full ellipse; any kind not listed is an ellipse too.
    geometry_record ellipse{};
    ellipse.centre[2] = 1;
    ellipse.axes[0][1] = 1, ellipse.axes[1][0] = -1;
    ellipse.sizes[0] = 2, ellipse.sizes[1] = 1;
    ellipse.points[0][0] = -1, ellipse.points[0][2] = 1;  // the minor axis: a quarter turn
    ellipse.points[1][1] = 2, ellipse.points[1][2] = 1;   // the major axis: angle 0
    for (const std::int32_t kind : {GEOMETRY_ELLIPSE_ARC, 7, GEOMETRY_ELLIPSE}) {
        const entity_tag made = make(ellipse, kind);
        ASSERT_NE(made, 0u) << kind;
        EXPECT_EQ(entity_type(made), 6);
        EXPECT_EQ(entity_subtype(made), 2);
        double params[CONIC_PARAMS];
        conic_params_get(&made, params);
        const Doubles range =
            kind == GEOMETRY_ELLIPSE ? Doubles{0, 2 * M_PI} : Doubles{M_PI / 2, 2 * M_PI};
        expect_near(Doubles(params, params + 2), range);
        expect_near(Doubles(params + 9, params + 11), {4, 2});
        EXPECT_NEAR(params[2], 2, 1e-12) << "the plane z = 2 in the frame of the axes";
    }

    // A primitive without a plane or a size makes nothing; what was made went to the display
    // list file.
    EXPECT_EQ(make(geometry_record{}, GEOMETRY_ARC), 0u);
    EXPECT_EQ(make(geometry_record{}, GEOMETRY_ELLIPSE), 0u);
    EXPECT_EQ(display_file_word_count(), 8);
}

TEST_F(RecordedPrimitives, BoundViewObjectsAndWhereTheEntityGoes) {
    geometry_record line{};
    line.points[1][0] = 1;
    const entity_tag view_object = entitydb_test::make(model, 60);
    std::int32_t slot = 3;
    active_view_set(slot, view_object);
    struct Case {
        std::int32_t object_kind, binding_flag, slot_mode;
        bool made;
    } const cases[] = {
        {1007, 0, 0, false}, {1009, 0, 0, false}, {1007, 1, 0, true},
        {1007, 1, 1, false}, {1009, 1, 1, true},  {1008, 0, 1, true},
    };
    std::vector<std::int32_t> made_tags;
    for (const Case& c : cases) {
        display_binding_flag_set(c.binding_flag);
        view_slot_mode_set(slot, c.slot_mode);
        const entity_tag made = make(line, GEOMETRY_LINE, 0, c.object_kind);
        EXPECT_EQ(made != 0, c.made) << c.object_kind << " " << c.binding_flag << c.slot_mode;
        if (made == 0) continue;
        made_tags.push_back(static_cast<std::int32_t>(made));
        const std::int32_t code = 1;
        property_values values{};
        entity_get_property(&made, &code, &values);
        if (c.object_kind == 1008)
            EXPECT_NE(values.second_value, 4);
        else
            EXPECT_EQ(values.second_value, 4) << c.object_kind;
    }
    // Each made entity's tag went to the display-list file, in order.
    auto written = static_cast<std::int32_t>(made_tags.size());
    EXPECT_EQ(display_file_word_count(), written);
    const std::int32_t unit = paged_file_find(DISPLAY_LIST_FILE_NAME);
    std::vector<std::int32_t> words(made_tags.size());
    paged_file_rewind(&unit);
    paged_file_read_words(&unit, &written, words.data());
    EXPECT_EQ(words, made_tags);

    // While the display records, a new entity is handed over instead.
    const std::int32_t before = display_file_word_count();
    display_recording_switch_set(1);
    EXPECT_NE(make(line, GEOMETRY_LINE, 0, 1008), 0u);
    display_recording_switch_set(0);
    EXPECT_EQ(display_file_word_count(), before);

    // While creation sets display defaults, a new entity takes the binding's properties: of
    // none, the fixed first property; of a bound line, its own.
    const std::int32_t defaults = 1;
    current_mode_set(&defaults);
    entity_tag made = make(line, GEOMETRY_LINE);
    const std::int32_t code = 1;
    property_values values{};
    entity_get_property(&made, &code, &values);
    EXPECT_EQ(values.second_value, 1);
    const double ends[6] = {0, 0, 0, 1, 1, 1};
    entity_tag bound = 0;
    line_create_plain(ends, &bound);
    values.second_value = 7;
    entity_set_property(&bound, &code, &values);
    view_binding_word_set(slot, static_cast<std::int32_t>(bound));
    made = make(line, GEOMETRY_LINE);
    entity_get_property(&made, &code, &values);
    EXPECT_EQ(values.second_value, 7);
    const std::int32_t plain = 0;
    current_mode_set(&plain);
}

}  // namespace
