// Annotation blocks written from annotation entities and played back: the length word and the
// section table against the bytes written, the items of every kind as the playback accessors
// give them back, the pens chosen by item type, and the stroke symbols that rows, texts and text
// fields carry as their data blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/access.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/key_slots.h"
#include "entitydb/kinds.h"
#include "entitydb/records.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"
#include "graphics/text_views/definition_library_testing.h"
#include "graphics/text_views/display_stream_format.h"
#include "graphics/text_views/graphic_definitions.h"
#include "graphics/text_views/stream_walk_inner.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/typed_records.h"
#include "runtime/fileunit.h"
#include "services/model_data/model_annotations.h"
#include "services/model_data/model_data_test_support.h"
#include "services/system/file_layer.h"
#include "testsupport/files.h"

namespace {

using Doubles = std::vector<double>;
using Ints = std::vector<std::int32_t>;
using namespace display_stream;

constexpr double IDENTITY[13] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr std::int32_t BLOCK_START = 6 + HEADER_BYTES_V16;  // opcode, flag, length, header

class AnnotationBlocks : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        model = entitydb_test::model_current("blocks");
        open();
        definition_testing::pick_window_set();
        static const class_id with_properties = property_entity_class();
        for (const std::int32_t type : {25, 26})
            entity_kind_register(type, -1, &with_properties, nullptr);
    }
    entity_tag make(std::int32_t type, std::int32_t subtype = 0) {
        return entitydb_test::make(model, type, subtype);
    }
    // A row of an item list, referring to a new sub-object for kinds 1 to 3.
    std::int32_t item(entity_tag note, std::int32_t slot, entity_tag* sub = nullptr) {
        const attribute_key key = attribute_key_of_slot(slot);
        std::int32_t row = 0;
        if (sub != nullptr) {
            *sub = make(25, 1);
            const attribute_key inverse = attribute_key_of_slot(slot + 1);
            attr_list_append_ref(&note, &key, &inverse, sub, &row);
        } else {
            attr_list_append_row(&note, &key, &row);
        }
        return row;
    }
    static void ints_put(entity_tag entity, std::int32_t slot, std::int32_t row,
                         std::int32_t position, const Ints& values) {
        const attribute_key key = attribute_key_of_slot(slot);
        const auto n = static_cast<std::int32_t>(values.size());
        attr_put_ints(&entity, &key, &row, &position, &n, values.data());
    }
    // The entity's records as the writer writes them to a file.
    std::string written(entity_tag entity, std::int32_t* status) {
        const std::string path = dir.file("a.bin");
        const counted_string name = file_name_counted(path.c_str());
        const std::int32_t access = 3, type = 0, dispose = 0;
        std::int32_t unit = -1, closed = 0;
        file_unit_open(&name, &access, &type, &unit);
        write_entity_display_records(&unit, &entity, status);
        (void)file_unit_close(&unit, &dispose, &closed);
        return testsupport::read_file(path);
    }
    // Plays the bytes; the playback accessors read them afterwards.
    void play(const std::string& bytes) {
        stream_placement_set(IDENTITY);
        const auto length = static_cast<std::int32_t>(bytes.size());
        const std::int32_t version = 16, nested = 0;
        std::int32_t hit = 0;
        double point[3];
        pick_walk_display_stream(&length, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                 &version, &nested, &hit, point);
    }
    // A text item (kind 3) of the note: its ten values, its item words and one line.
    void text_item(entity_tag note, const Doubles& record, const std::string& line) {
        entity_tag texts = 0;
        const std::int32_t k3 = item(note, typed_slots::KIND3_ITEMS, &texts);
        annot_kind3_record_put(&note, &k3, record.data());
        ints_put(note, typed_slots::KIND3_ITEMS, k3, 2, {6, 11, 12, 13, 2});
        const attribute_key text_lines = attribute_key_of_slot(typed_slots::KIND3_LINES);
        const std::int32_t one = 1, length = static_cast<std::int32_t>(line.size());
        std::int32_t text_row = 0;
        attr_list_append_row(&texts, &text_lines, &text_row);
        attr_put_bytes(&texts, &text_lines, &text_row, &one, &length, line.data());
    }
    // A stroke symbol of the model's library under the name, with its header words and scales.
    static entity_tag symbol(const char* name, const Ints& strokes, const Ints& header,
                             double x_scale, double y_scale) {
        const entity_tag made = model_data_test::entity_made(CLASS_SYMBOL_LIBRARY.value, name);
        symbol_library_put(made, header.data(), strokes.data(),
                           static_cast<std::int32_t>(strokes.size()), x_scale, y_scale);
        return made;
    }
    static std::int32_t pair_word(const std::string& bytes, std::int32_t pair, std::int32_t k) {
        return get32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 6 + 8 * pair + 4 * k);
    }

    entitydb_test::Model model;
    testsupport::TempDir dir{"ab."};
};

TEST_F(AnnotationBlocks, EveryKindIsWrittenBehindAHeaderThatCountsItAndPlaysBackAsStored) {
    const entity_tag note = make(25, 1);
    // Kind 1: a line item of type 3 with two segments and one sub-item row.
    entity_tag lines = 0;
    const std::int32_t k1 = item(note, typed_slots::KIND1_ITEMS, &lines);
    ints_put(note, typed_slots::KIND1_ITEMS, k1, 2, {3, 0});
    for (std::int32_t s = 1; s <= 2; ++s) {
        const double segment[4] = {1.0 * s, 2, 3, 4.0 * s};
        annot_kind1_row_put(&note, &k1, &s, segment);
    }
    const attribute_key sub_items = attribute_key_of_slot(typed_slots::SUB_ITEMS);
    const attribute_key sub_inverse = attribute_key_of_slot(typed_slots::SUB_ITEMS + 1);
    const entity_tag symbol = make(3);
    std::int32_t sub_row = 0;
    attr_list_append_ref(&lines, &sub_items, &sub_inverse, &symbol, &sub_row);
    ints_put(lines, typed_slots::SUB_ITEMS, sub_row, 2, {7, 8, 9});
    // Kind 2: an arc item about (1, 2) of radius 3 with one piece.
    entity_tag arcs = 0;
    const std::int32_t k2 = item(note, typed_slots::KIND2_ITEMS, &arcs);
    const double centre[2] = {1, 2}, radius = 3, piece[2] = {0.5, 1.5};
    annot_kind2_point_put(&note, &k2, centre);
    annot_kind2_length_put(&note, &k2, &radius);
    const attribute_key pieces = attribute_key_of_slot(typed_slots::KIND2_PIECES);
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_doubles(&arcs, &pieces, &one, piece, &first);
    // Kind 3: a text of one line with a field whose data block no one has.
    const std::string line = "AB<%tag>C";
    text_item(note, {2.5, 0, 4, 5, 1, 1, 1, 1, 1, 1}, line);
    // Kind 4: a marker of type 2, width 1 and marker word 5.
    const std::int32_t k4 = item(note, typed_slots::KIND4_ITEMS);
    const std::int32_t marker_ints[3] = {2 | (1 << 8), 5, 0};
    const double marker[6] = {6, 7, 0.5, 0.25, 1.0, 0.125};
    annot_kind4_record_put(&note, &k4, marker_ints, marker);

    std::int32_t status = 0;
    const std::string bytes = written(note, &status);
    EXPECT_EQ(status, 0);
    ASSERT_GT(bytes.size(), static_cast<std::size_t>(BLOCK_START));
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data());
    EXPECT_EQ(at[0], 25);
    EXPECT_NE(at[1], 0) << "the flag byte";
    EXPECT_EQ(get32(at + 2), static_cast<std::int32_t>(bytes.size()) - BLOCK_START)
        << "the length word counts the bytes after the header";
    // Each section starts where the one before it ends, at the size of its records.
    struct Expected {
        Section section;
        std::int32_t count, bytes;
    };
    for (const Expected& e : std::vector<Expected>{{K1_ITEMS, 1, 12},
                                                   {K1_SEGMENTS, 2, 32},
                                                   {K1_ROW_COUNTS, 1, 4},  // and the padding
                                                   {K1_ROWS, 1, 24},
                                                   {K2_ITEMS, 1, 24},
                                                   {K2_PIECES, 1, 8},
                                                   {K2_ROW_COUNTS, 1, 4},
                                                   {K3_ITEMS, 1, 56},
                                                   {K3_INDEX, 1, 6},
                                                   {K3_CHARACTERS, 9, 9},
                                                   {K3_FIELDS, 1, 44},
                                                   {K4_ITEMS, 1, 36},
                                                   {K5_ITEMS, 0, 0}}) {
        EXPECT_EQ(pair_word(bytes, e.section, 1), e.count) << "section " << e.section;
        const std::int32_t next =
            e.section + 1 < SECTION_PAIRS ? pair_word(bytes, e.section + 1, 0) : get32(at + 2);
        EXPECT_EQ(next - pair_word(bytes, e.section, 0), e.bytes) << "section " << e.section;
    }

    play(bytes);
    EXPECT_EQ(stream_reader_current().position, static_cast<std::int32_t>(bytes.size()));
    ASSERT_TRUE(stream_walk::annotation_item_make_current(1, 0));
    EXPECT_EQ(annotation_kind1_word(), 2);
    std::int32_t type = 0;
    annotation_current_item_type(&type);
    EXPECT_EQ(type, 3);
    const std::int32_t second = 2;
    double segment[8];
    annotation_point_params(&second, segment);
    EXPECT_EQ(Doubles({segment[0], segment[1], segment[4], segment[5]}), (Doubles{2, 2, 3, 8}));
    EXPECT_EQ(annotation_next_item_index(), 1);
    std::int32_t row_words[4];
    double row_values[2];
    annotation_kind1_params(row_words, row_values);
    EXPECT_EQ(Ints(row_words, row_words + 4), (Ints{0, 7, 8, 9}));

    ASSERT_TRUE(stream_walk::annotation_item_make_current(2, 0));
    double arc_centre[4], arc_radius = 0, angles[2];
    annotation_kind2_point_in_view(arc_centre, &arc_radius, angles);
    EXPECT_EQ(Doubles(arc_centre, arc_centre + 2), (Doubles{1, 2}));
    EXPECT_EQ(arc_radius, 3);
    EXPECT_NEAR(angles[0], 0.5, 1e-6);
    EXPECT_NEAR(angles[1], 1.5, 1e-6);

    ASSERT_TRUE(stream_walk::annotation_item_make_current(3, 0));
    const std::int32_t first_line = 1;
    std::int32_t word = 0, length = 0;
    char characters[TEXT_ITEM_CAPACITY];
    annotation_item_text(&first_line, &word, &length, characters);
    EXPECT_EQ(std::string(characters, static_cast<std::size_t>(length)), line);
    double metrics[10];
    annotation_kind3_metrics(metrics);
    EXPECT_EQ(metrics[0], 2.5);
    EXPECT_EQ(Doubles(metrics + 2, metrics + 4), (Doubles{4, 5}));
    EXPECT_EQ(annotation_text_attr_1(), 13);
    EXPECT_EQ(annotation_text_attr_2(), 11);
    EXPECT_EQ(annotation_field_word_count(), -1) << "a field without its data block";
    // A text row read while the stream plays takes the played values that fit a row.
    std::int32_t played_words[2];
    double played_values[3];
    annotation_kind3_params(played_words, played_values);
    std::int32_t text_words[TEXT_PARAM_INTS];
    double text_values[TEXT_PARAM_REALS];
    const std::int32_t first_row = 1;
    stream_walk::Playback& playing = stream_walk::playback();
    playing.playing = 1;
    playing.kind_active[3] = 1;  // as while the text item's handler runs
    entity_text_params_get(&note, &first_row, text_words, text_values);
    playing.kind_active[3] = 0;
    playing.playing = 0;
    EXPECT_EQ(Ints(text_words, text_words + TEXT_PARAM_INTS),
              (Ints{played_words[0], played_words[1], 0, 0, 0}));
    EXPECT_EQ(Doubles(text_values, text_values + TEXT_PARAM_REALS),
              (Doubles{played_values[0], played_values[1]}));

    ASSERT_TRUE(stream_walk::annotation_item_make_current(4, 0));
    std::int32_t marker_words[3];
    double marker_values[6];
    annotation_kind4_params(marker_words, marker_values);
    EXPECT_EQ(Ints(marker_words, marker_words + 3), (Ints{2, 1, 5}));
    EXPECT_EQ(Doubles(marker_values + 3, marker_values + 6), (Doubles{0.25, 1.0, 0.125}));
}

TEST_F(AnnotationBlocks, ItemsTakeTheirPensByTypeClassSubtypeAndRowField) {
    // The header pen: class 25 from the block's text attributes, class 26 the current pen (its
    // width class plain in the header, plus one in the items). Entries come from the context.
    const display_pen current = {4, 3, 1};
    display_current_pen_set(current);
    struct Case {
        std::int32_t class_code, subtype, type, field;
        std::int32_t entry;  // -1 the header pen, -2 its colour and width with style 0, -3 style 1
    };
    for (const Case& c : std::vector<Case>{{25, 1, 1, 0, -1},
                                           {25, 1, 3, 0, 0},
                                           {25, 1, 4, 0, 1},    // any other subtype: entry B
                                           {25, 12, 4, 0, -2},  // a dimension: no line style
                                           {25, 8, 5, 0, -1},
                                           {25, 1, 6, 0, -3},  // drawn like the display list
                                           {26, 1, 2, 0, -1},
                                           {26, 1, 3, 1, 0},
                                           {26, 1, 3, 0, 1},
                                           {26, 1, 4, 1, 2},
                                           {26, 1, 4, 0, 3},
                                           {26, 1, 8, 0, 2}}) {
        const entity_tag note = make(c.class_code, c.subtype);
        const std::int32_t attr_ints[ANNOTATION_TEXT_ATTR_INTS] = {0, 0, 9, 2, 3};
        const double attr_reals[ANNOTATION_TEXT_ATTR_REALS] = {1.0};
        annotation_text_attrs_put(&note, attr_ints, attr_reals);
        entity_tag lines = 0;
        const std::int32_t row = item(note, typed_slots::KIND1_ITEMS, &lines);
        ints_put(note, typed_slots::KIND1_ITEMS, row, 2, {c.type, c.field});
        std::int32_t pens[18] = {};
        if (c.class_code == 25)
            annotation_pens3_get(&note, pens);
        else
            annotation_pens6_get(&note, pens);
        const Ints header = c.class_code == 25 ? Ints{9, 2, 3} : Ints{4, 3, 2};
        Ints want = header;
        if (c.entry >= 0) want = Ints(pens + 3 * c.entry, pens + 3 * c.entry + 3);
        if (c.entry == -2) want[1] = 0;
        if (c.entry == -3) want[1] = 1;

        std::int32_t status = 0;
        const std::string bytes = written(note, &status);
        ASSERT_GT(bytes.size(), static_cast<std::size_t>(BLOCK_START + 12));
        const auto* block = reinterpret_cast<const std::uint8_t*>(bytes.data());
        const std::uint8_t* record = block + BLOCK_START + pair_word(bytes, K1_ITEMS, 0);
        EXPECT_EQ((Ints{get16(record + 8), get16(record + 10), get16(record + 4)}), want)
            << "class " << c.class_code << " subtype " << c.subtype << " type " << c.type;
        EXPECT_EQ(get16(block + 6 + AT_COLOUR), header[0]);
        EXPECT_EQ(get16(block + 6 + AT_WIDTH), c.class_code == 25 ? 3 : 1)
            << "the header's width word";
    }
}

// A symbol annotation names its symbols three ways: a row of a line item refers to one, its text
// parameters refer to one and a field of its text names one. Each carries the symbol's stroke
// words, with its header words as the word pair and, for a field, its scales as the sizes; a row
// whose entity is no symbol and a field whose name names none carry no words (count -1), and the
// missing field ends its line's fields. The fault: no data block was ever found, so every row and
// item was written with count -1 and the strokes of the symbols were lost from the stream; with
// the blocks found, a stroke word with its pen flag (bit 15) was taken for a count too large for
// the stream and the whole block was refused. The stream keeps a word's 16 bits, which the
// playback hands back sign-extended.
Ints low16(Ints words) {
    for (std::int32_t& w : words) w &= 0xFFFF;
    return words;
}

TEST_F(AnnotationBlocks, RowsTextsAndFieldsCarryTheStrokeWordsOfTheirSymbols) {
    constexpr std::int32_t MOVE = 0x8000;
    const Ints cross = {MOVE | (48 << 7) | 48, (80 << 7) | 80, MOVE | (48 << 7) | 80,
                        (80 << 7) | 48};
    const Ints dash = {MOVE | (10 << 7) | 64, (100 << 7) | 64};
    const Ints cross_header = {(64 << 7) | 64, (96 << 7) | 64};
    const Ints dash_header = {(10 << 7) | 64, (100 << 7) | 70};
    const entity_tag cross_symbol = symbol("CROSS", cross, cross_header, 1.0, 1.0);
    const entity_tag dash_symbol = symbol("DASH", dash, dash_header, 0.5, 2.0);
    const entity_tag note = make(25, NOTE_TEXT);

    // Kind 1: one line item whose rows refer to the cross, to a line and to the dash.
    entity_tag lines = 0;
    const std::int32_t k1 = item(note, typed_slots::KIND1_ITEMS, &lines);
    ints_put(note, typed_slots::KIND1_ITEMS, k1, 2, {3, 0});
    const double segment[4] = {0, 0, 1, 1};
    const std::int32_t first_segment = 1;
    annot_kind1_row_put(&note, &k1, &first_segment, segment);
    const attribute_key sub_items = attribute_key_of_slot(typed_slots::SUB_ITEMS);
    const attribute_key sub_inverse = attribute_key_of_slot(typed_slots::SUB_ITEMS + 1);
    for (entity_tag target : {cross_symbol, make(3), dash_symbol}) {
        std::int32_t sub_row = 0;
        attr_list_append_ref(&lines, &sub_items, &sub_inverse, &target, &sub_row);
    }
    // Kind 3: a text line whose fields name the dash (in lower case), a symbol no one has, and
    // the cross after it (not reached).
    text_item(note, {2.5, 0, 4, 5, 3, 4, 1, 1, 1, 1}, "a<%dash>b<%none>c<%cross>");
    // Kind 5: the note's text parameters refer to the cross.
    const std::int32_t zero = 0;
    const double values[10] = {0, 1.5, 0.25};
    annotation_ref_row_append(&note, &zero, &zero, &zero, &zero, &zero, values, &cross_symbol);

    std::int32_t status = 0;
    const std::string bytes = written(note, &status);
    EXPECT_EQ(status, 0);
    ASSERT_GT(bytes.size(), static_cast<std::size_t>(BLOCK_START));
    EXPECT_EQ(pair_word(bytes, K1_ROWS, 1), 3);
    EXPECT_EQ(pair_word(bytes, K1_ROW_WORDS, 1), 6) << "the cross's and the dash's words";
    EXPECT_EQ(pair_word(bytes, K3_FIELDS, 1), 2) << "the missing symbol ends the fields";
    EXPECT_EQ(pair_word(bytes, K3_FIELD_WORDS, 1), 2);
    EXPECT_EQ(pair_word(bytes, K5_ITEMS, 1), 1);
    EXPECT_EQ(pair_word(bytes, K5_WORDS, 1), 4);

    // Each record names its words by count and first word among its section's words.
    const auto* base = reinterpret_cast<const std::uint8_t*>(bytes.data()) + BLOCK_START;
    const auto record = [&](Section section, std::int32_t index, std::int32_t size) {
        return base + pair_word(bytes, section, 0) + size * index;
    };
    const auto words_of = [&](Section section, std::int32_t first, std::int32_t count) {
        Ints words;
        const std::uint8_t* at = base + pair_word(bytes, section, 0) + 2 * first;
        for (std::int32_t k = 0; k < count; ++k) words.push_back(get16(at + 2 * k) & 0xFFFF);
        return words;
    };
    struct Row {
        std::int32_t count;
        Ints words, pair;
    };
    const Row rows[] = {{4, cross, cross_header}, {-1, {}, {0, 0}}, {2, dash, dash_header}};
    for (std::int32_t k = 0; k < 3; ++k) {
        const std::uint8_t* row = record(K1_ROWS, k, 24);
        EXPECT_EQ(get16(row + 8), rows[k].count) << "row " << k;
        EXPECT_EQ(words_of(K1_ROW_WORDS, get16(row + 10), get16(row + 8)), rows[k].words)
            << "row " << k;
        EXPECT_EQ((Ints{get16(row + 12), get16(row + 14)}), rows[k].pair) << "row " << k;
    }

    const std::uint8_t* field = record(K3_FIELDS, 0, 44);
    EXPECT_EQ(get16(field + 26), 2);
    EXPECT_EQ(words_of(K3_FIELD_WORDS, get16(field + 24), get16(field + 26)), dash);
    EXPECT_EQ((Ints{get16(field + 28), get16(field + 30)}), dash_header);
    EXPECT_EQ((Doubles{getf(field + 16), getf(field + 20)}), (Doubles{0.5, 2.0}))
        << "the symbol's scales, as stored";
    EXPECT_EQ(get16(field + 42), 0) << "sizes taken as stored";
    const std::uint8_t* missing = record(K3_FIELDS, 1, 44);
    EXPECT_EQ(get16(missing + 26), -1) << "the symbol no one has";
    EXPECT_EQ((Ints{get16(missing + 28), get16(missing + 30)}), (Ints{0, 0}));
    EXPECT_EQ(get16(missing + 42), 1) << "sizes derived from the text";

    // Played back, the kind-5 item hands its words on as the stream keeps them.
    play(bytes);
    ASSERT_TRUE(stream_walk::annotation_item_make_current(5, 0));
    EXPECT_EQ(annotation_kind5_word_count(), 4);
    std::int32_t pair[2] = {}, words[4] = {};
    annotation_kind5_pair(pair);
    EXPECT_EQ(Ints(pair, pair + 2), cross_header);
    annotation_kind5_words(words);
    EXPECT_EQ(low16(Ints(words, words + 4)), cross);
}

}  // namespace
