// Annotation records on the entity database: the item code fields of each item list, text
// parameter rows written and read back, the packed frame block's word shuffle, the placed values,
// plane points and text metrics seen through a placed occurrence, the pen blocks as the graphics
// context hands them out, and writers refusing occurrences.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "curves/curves.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/display/gcontext.h"
#include "testsupport/occurrence_double.h"

namespace {

using entitydb_test::raised;
using Ints = std::vector<std::int32_t>;
using Values = std::vector<double>;

// The entity type code the blocks here are made with. PenBlocksAreThePensOfTheirBlock also
// registers a class under it, so both uses have to keep the same number.
constexpr std::int32_t ANNOTATION = 25;

class AnnotationRecords : public testing::Test {
protected:
    // The model is made current first, since the occurrence double and the block are both set up
    // against it.
    void SetUp() override {
        model = entitydb_test::model_current("annotation records");
        occurrences = std::make_unique<occurrence_double::Occurrences>();
        block = entitydb_test::make(model, ANNOTATION, 3);
    }
    // An occurrence under an instance placed with a quarter turn about z, a shift and a divisor
    // of 2: points (x, y, z) go to ((1 - y) / 2, (2 + x) / 2, (3 + z) / 2).
    entity_tag placed_occurrence_of(entity_tag target) {
        // The instance has to exist and be placed before its proxy is handed out. Each call makes
        // a new instance, so two occurrences of one target do not share a placement.
        const entity_tag instance = occurrences->instance(model.tag, target);
        occurrences->place(instance, occurrence_double::placement(1, {1.0, 2.0, 3.0}, 2.0));
        return occurrences->proxy(instance, target);
    }
    // Members are destroyed in reverse order of declaration, so the occurrence double goes before
    // the model its instances were made in. Keep the model declared ahead of it.
    entitydb_test::Model model;
    std::unique_ptr<occurrence_double::Occurrences> occurrences;
    entity_tag block = 0;
};

// The low 16 bits of a row's first word are the item code and the next 16 the field beside it, so
// (7 << 16) | 9 reads back as a = 9, b = 7. The eight integers of list d make two rows of four
// words, and the second row's plain 3 gives {3, 0}.
TEST_F(AnnotationRecords, ItemCodesComeFromTheListOfTheirKind) {
    // Kind 1 is list d, kind 2 list c, kind 4 list a, text items (kind 3) list b.
    entitydb_test::append_ints(block, annotation_keys::item_ints('d'),
                               {(7 << 16) | 9, 0, 0, 0, 3, 0, 0, 0});
    // Each list gets different codes, so a reader that looks in another list than its own returns
    // a visibly wrong pair.
    entitydb_test::append_ints(block, annotation_keys::item_ints('c'), {(2 << 16) | 5, 0, 0, 0});
    entitydb_test::append_ints(block, annotation_keys::item_ints('a'), {(1 << 16) | 4, 0, 0, 0});
    entitydb_test::append_ints(block, annotation_keys::item_ints('b'), {6, 1, 1, 2});
    struct Case {
        void (*reader)(const entity_tag*, const std::int32_t*, std::int32_t*, std::int32_t*);
        std::int32_t row;
        Ints fields;
    };
    const Case cases[] = {{entity_row_bitfields_get_a, 1, {9, 7}},
                          {entity_row_bitfields_get_a, 2, {3, 0}},
                          {entity_row_bitfields_get_a, 3, {0, 0}},  // no such row
                          {entity_row_bitfields_get_b, 1, {5, 2}},
                          {entity_row_bitfields_get_c, 1, {4, 1}}};
    // Codes are not lengths or positions, so the placed occurrence must give exactly the target's
    // fields, with nothing scaled or turned.
    const entity_tag proxy = placed_occurrence_of(block);
    for (const Case& c : cases) {
        for (const entity_tag tag : {block, proxy}) {
            // Starting from -1 shows that the reader itself writes the zeros expected for the
            // missing row 3.
            std::int32_t a = -1, b = -1;
            c.reader(&tag, &c.row, &a, &b);
            EXPECT_EQ((Ints{a, b}), c.fields) << "row " << c.row << " of entity " << tag;
        }
    }
    // This reader has a single output and does not fit the table's function type, so list b is
    // checked apart from the others.
    std::int32_t code = -1;
    const std::int32_t row = 1;
    entity_row_ints_get_d(&block, &row, &code);
    EXPECT_EQ(code, 6);
}

TEST_F(AnnotationRecords, TextParameterRowsAreWrittenAndReadBack) {
    const entity_tag symbol = entitydb_test::make(model, 40);
    const std::int32_t a = 11, b = 12, c = 13, d = 14, e = 15;
    // Each value equals its index, so a double read back names the source it came from. The writer
    // stores sources 2, 1, 0, 4, 7, 8, 9 in that order, which is why the array must reach index 9;
    // values 3, 5 and 6 are not stored.
    const double values[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    annotation_ref_row_append(&block, &a, &b, &c, &d, &e, values, &symbol);
    std::int32_t words[ANNOTATION_PARAM_INTS] = {};
    double reals[ANNOTATION_PARAM_REALS] = {};
    const std::int32_t row = 1, missing = 2;
    entity_text_params_get(&block, &row, words, reals);
    // The reader returns the reference and the first four of the five stored words, so e = 15 is
    // written but does not appear here.
    EXPECT_EQ(Ints(words, words + TEXT_PARAM_INTS),
              (Ints{static_cast<std::int32_t>(symbol), 11, 12, 13, 14}));
    EXPECT_EQ(Values(reals, reals + TEXT_PARAM_REALS), (Values{2, 1}))
        << "the row's doubles start with values 2 and 1";
    const entity_tag proxy = placed_occurrence_of(block);
    entity_text_params_get(&proxy, &row, words, reals);
    EXPECT_EQ(words[1], 11) << "an occurrence reads its target's row";
    // The buffers still hold row 1 from the read before, so the zeros prove that the reader clears
    // them before it finds the row missing.
    entity_text_params_get(&block, &missing, words, reals);
    EXPECT_EQ(Ints(words, words + TEXT_PARAM_INTS), (Ints{0, 0, 0, 0, 0}));

    // The writers reject the occurrence before they touch a row, so the arguments after the entity
    // only have to be valid to pass, not meaningful.
    EXPECT_EQ(
        raised([&] { annotation_ref_row_append(&proxy, &a, &b, &c, &d, &e, values, &symbol); }),
        ACCESS_PROXY_REFUSED);
    EXPECT_EQ(raised([&] { annotation_reals_put(&proxy, values); }), ACCESS_PROXY_REFUSED);
    EXPECT_EQ(raised([&] { annotation_row_append_a(&proxy, words, values); }),
              ACCESS_PROXY_REFUSED);
    const std::int32_t length = 3;
    EXPECT_EQ(raised([&] { annotation_text_row_append(&proxy, words, &length, "abc"); }),
              ACCESS_PROXY_REFUSED);
}

TEST_F(AnnotationRecords, RowsAndTextsOfAnnotations) {
    // The first row is filled with nines so that reading row 2 fails if the writer or the reader
    // falls back to row 1.
    const std::int32_t first_ints[4] = {9, 9, 9, 9}, ints[4] = {1, 2, 3, 4};
    const double first_reals[4] = {}, reals[4] = {0.5, 1.5, 2.5, 3.5};
    annotation_row_append_a(&block, first_ints, first_reals);
    annotation_row_append_a(&block, ints, reals);
    std::int32_t read_ints[4];
    double read_reals[4];
    const std::int32_t second = 2;
    annotation_row_get(&block, &second, read_ints, read_reals);
    EXPECT_EQ(Ints(read_ints, read_ints + 4), (Ints{1, 2, 3, 4}));
    EXPECT_EQ(Values(read_reals, read_reals + 4), (Values{0.5, 1.5, 2.5, 3.5}));

    const std::int32_t words[2] = {8, 9}, length = 5;
    annotation_text_row_append(&block, words, &length, "NOTE1");
    counted_string text{};
    std::int32_t text_ints[2] = {};
    double text_reals[2] = {};
    entity_text_ints_reals_get(&block, &text, text_ints, text_reals);
    // The string is built from the pointer and the counted length, so the check does not depend on
    // a terminating zero.
    EXPECT_EQ(std::string(text.text, text.length), "NOTE1");
    EXPECT_EQ(Ints(text_ints, text_ints + 2), (Ints{8, 9}));

    const entity_tag definition = entitydb_test::make(model, 10, 2);
    const std::int32_t name_length = 6;
    // The definition has no name yet, so this call appends the row; a second call would overwrite
    // row 1 instead of adding another.
    entity_bytes_put(&definition, &name_length, "BRACKT");
    // The reader passes this capacity on as the room for the text, so a shorter buffer could be
    // overrun.
    char name[DEFINITION_NAME_CAPACITY];
    std::int32_t read_length = 0;
    const entity_tag proxy = placed_occurrence_of(definition);
    entity_bytes_get_resolved(&proxy, &read_length, name);
    EXPECT_EQ(std::string(name, read_length), "BRACKT");
    // For an entity without a name the reader sets the length to 0 and leaves the text alone. The
    // buffer still holds BRACKT, so callers must go by the length.
    entity_bytes_get_resolved(&block, &read_length, name);
    EXPECT_EQ(read_length, 0);
}

TEST_F(AnnotationRecords, PackedBlockMovesTheFrameKindIntoWord32) {
    std::vector<std::int32_t> stored(PACKED_BLOCK_STORED_INTS);
    for (std::int32_t k = 0; k < PACKED_BLOCK_STORED_INTS; ++k) stored[k] = 100 + k;
    // Word 31 holds 0xB in its low four bits and bit 20 above them. The read moves 0xB to word 32
    // and leaves 1 << 20, which shows that the neighbouring bits survive the clearing.
    stored[31] = (1 << 20) | 0xB;  // the frame kind (low four bits) beside other bits
    stored[32] = 77;
    Values doubles(PACKED_BLOCK_REALS);
    for (std::int32_t k = 0; k < PACKED_BLOCK_REALS; ++k) doubles[k] = 2.0 * (k + 1);
    entity_packed_block_put(&block, stored.data(), doubles.data());

    std::int32_t ints[ANNOTATION_PARAM_INTS] = {};
    double reals[ANNOTATION_PARAM_REALS] = {};
    entity_packed_block_get_placed(&block, ints, reals);
    EXPECT_EQ(ints[0], 100);
    EXPECT_EQ(ints[31], 1 << 20) << "the frame kind is cleared, the other bits kept";
    EXPECT_EQ(ints[32], 0xB);
    // Word 32 has to be copied to word 34 before the frame kind overwrites it; in the other order
    // 0xB would turn up here and 77 would be lost.
    EXPECT_EQ(ints[34], 77) << "word 32 as stored";
    EXPECT_EQ(Values(reals, reals + PACKED_BLOCK_REALS), doubles);

    const entity_tag proxy = placed_occurrence_of(block);
    entity_packed_block_get_placed(&proxy, ints, reals);
    // The shuffle works on the caller's buffer, not on the stored row, so a second read starts
    // from the same words and finds 77 again.
    EXPECT_EQ(ints[34], 77);
    for (std::int32_t k = 0; k < PACKED_BLOCK_REALS; ++k) {
        // This repeats the reader's own limits, which are private to its file, so both must change
        // together. With the divisor of 2, double 0 goes from 2 to 1, while double 11 stays 24.
        const bool length = k < 14 && k != 11;
        EXPECT_DOUBLE_EQ(reals[k], length ? doubles[k] / 2.0 : doubles[k]) << "double " << k;
    }
}

TEST_F(AnnotationRecords, PlacedValuesPlanePointsAndMetricsThroughAnOccurrence) {
    double out[3];
    entity_reals_get_placed(&block, out);
    EXPECT_EQ(Values(out, out + 3), (Values{0, 0, 0})) << "no placed values yet";
    const double placed_values[3] = {4.0, 6.0, 1.0};
    annotation_reals_put(&block, placed_values);
    const double points[4] = {1.0, 3.0, 5.0, -1.0};
    annotation_plane_points_put(&block, points);
    const entity_tag proxy = placed_occurrence_of(block);

    entity_reals_get_placed(&block, out);
    EXPECT_EQ(Values(out, out + 3), (Values{4, 6, 1}));
    entity_reals_get_placed(&proxy, out);
    // (4, 6, 1) goes to ((1 - 6) / 2, (2 + 4) / 2, (3 + 1) / 2).
    EXPECT_EQ(Values(out, out + 3), (Values{-2.5, 3, 2}));

    double a[4] = {}, b[4] = {};
    entity_point2_pair_get_placed(&block, a, b);
    EXPECT_EQ(Values(a, a + 2), (Values{1, 3}));
    EXPECT_EQ(Values(b, b + 2), (Values{5, -1}));
    // Through the occurrence the points are transformed with the holder's placed values and frame,
    // so those values must be written first. (1, 3) gives ((1 - 3) / 2, (2 + 1) / 2) = (-1, 1.5),
    // and (5, -1) gives (1, 3.5).
    entity_point2_pair_get_placed(&proxy, a, b);
    EXPECT_EQ(Values(a, a + 2), (Values{-1, 1.5}));
    EXPECT_EQ(Values(b, b + 2), (Values{1, 3.5}));

    annotation_text_item aligned{};
    for (int k = 0; k < TEXT_METRICS_COUNT; ++k) aligned.metrics[k] = 10.0 * (k + 1);
    aligned.metrics[1] = 0.0;  // the baseline angle
    // Metrics 2 and 3 are the position: (2, 4) goes to ((1 - 4) / 2, (2 + 2) / 2) = (-1.5, 2).
    // Metrics 1 and 7 are not lengths and come back as 0 and 80; the rest are halved.
    aligned.metrics[2] = 2.0;
    aligned.metrics[3] = 4.0;
    const char* line = "A";
    annotation_text_item_append(&block, &aligned, 1, &line);
    double metrics[TEXT_METRICS_COUNT];
    const std::int32_t row = 1;
    text_metrics_record_get(&proxy, &row, metrics);
    EXPECT_EQ(Values(metrics, metrics + TEXT_METRICS_COUNT),
              (Values{5, 0, -1.5, 2, 25, 30, 35, 80, 45, 50}))
        << "lengths halved, plain values kept, the position placed";
    // Unlike the record read above, which leaves the angle at 0, this one adds the placement's
    // quarter turn, pi / 2.
    annotation_text_metrics_read(&proxy, &row, metrics);
    EXPECT_NEAR(metrics[1], 1.5707963267948966, 1e-12) << "the display's angle turns";
}

// A block's six-pen and three-pen blocks are what the graphics context hands out as its pens,
// also through an occurrence; a block without them takes its pens from its display properties.
// The stand-in read no pen block, so every block drew in its property pen (width class 0 + 1).
TEST_F(AnnotationRecords, PenBlocksAreThePensOfTheirBlock) {
    Ints six(ANNOTATION_PENS6_WORDS), three(ANNOTATION_PENS3_WORDS);
    // Every third word is the width class and the two before it are colour and style, so the pens
    // run (10, 11, 2), (13, 14, 2) and so on. The three-pen block uses other numbers, so mixing up
    // the two blocks shows.
    for (std::int32_t k = 0; k < ANNOTATION_PENS6_WORDS; ++k) six[k] = k % 3 == 2 ? 2 : 10 + k;
    for (std::int32_t k = 0; k < ANNOTATION_PENS3_WORDS; ++k) three[k] = k % 3 == 2 ? 3 : 30 + k;
    // Blocks that carry display properties, as the model's annotation classes do.
    static const class_id with_properties = property_entity_class();
    entity_kind_register(ANNOTATION, -1, &with_properties, nullptr);
    // The fixture's block was made before the class was registered, so this test makes its own
    // blocks afterwards.
    const entity_tag pens = entitydb_test::make(model, ANNOTATION, 3);
    const entity_tag bare = entitydb_test::make(model, ANNOTATION, 3);
    annotation_pen_blocks_put(&pens, six.data(), three.data());
    const entity_tag seen = placed_occurrence_of(pens);
    std::int32_t colour = 0, style = 0, width_class = 0;
    // The expected pens are derived from the bare block's own properties rather than written as
    // numbers, so they follow whatever defaults the registered class gives.
    entity_property_triplet_get(&bare, &colour, &style, &width_class);
    Ints property_six, property_three;
    for (int k = 0; k < ANNOTATION_PENS6_WORDS / 3; ++k)
        property_six.insert(property_six.end(), {colour, style, width_class + 1});
    for (int k = 0; k < ANNOTATION_PENS3_WORDS / 3; ++k)
        property_three.insert(property_three.end(), {colour, style, width_class + 1});
    struct Case {
        const char* what;
        entity_tag context;
        std::int32_t rows;  // annotation_pen_block_rows (the stand-in: 0)
        Ints pens6;         // annotation_pens6_get (the stand-in: the property pens)
        Ints pens3;         // annotation_pens3_get
    };
    const Case cases[] = {
        {"the block", pens, 1, six, three},
        {"its occurrence", seen, 1, six, three},
        {"a block without pens", bare, 0, property_six, property_three},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(annotation_pen_block_rows(&c.context), c.rows) << c.what;
        EXPECT_EQ(annotation_pen3_block_rows(&c.context), c.rows) << c.what;
        std::int32_t pens6[ANNOTATION_PENS6_WORDS], pens3[ANNOTATION_PENS3_WORDS];
        annotation_pens6_get(&c.context, pens6);
        annotation_pens3_get(&c.context, pens3);
        EXPECT_EQ(Ints(pens6, pens6 + ANNOTATION_PENS6_WORDS), c.pens6) << c.what;
        EXPECT_EQ(Ints(pens3, pens3 + ANNOTATION_PENS3_WORDS), c.pens3) << c.what;
    }
    // Any raised error is accepted here, whereas the other refusal checks ask for
    // ACCESS_PROXY_REFUSED.
    EXPECT_NE(raised([&] { annotation_pen_blocks_put(&seen, six.data(), nullptr); }), 0)
        << "an occurrence keeps no pens of its own";
}

}  // namespace
