// The parameter record of cut annotations: which writes clear the cached reals, the integers in
// field order, the whole record read and written back, and field numbers outside the table.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "app/cut_annotations.h"
#include "app/section_items.h"
#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "entitydb/create.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "runtime/heap.h"
#include "services/objstore/objstore.h"
#include "testsupport/files.h"
#include "testsupport/pools.h"
#include "testsupport/raised.h"

namespace {

using entitydb_test::Model;

// Checks the parameter record of an annotation through its field accessors. Each test starts from
// a fresh model holding one annotation whose record has known reals and integers, and then
// compares the whole record, read back through reals() and ints(), with what a write should have
// left. The field accessors are the subject, so the cached reals are marked beneath them, straight
// in the stored row. The last test leaves the contents alone and uses two integer fields to steer
// the second run test.
class CutParams : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        model = entitydb_test::model(dir.file("params.mdl").c_str());
        annotation = entity_create_in_container(model.tag, CLASS_PARAMETRIC_CURVE.value, 0, 0);
        param_record_create(annotation);
        // Every element set apart from every other, the cached reals included.
        std::array<double, PARAM_RECORD_REALS> reals{};
        // Outside the cached reals, real k holds 100 + k, so a field that reads from a wrong
        // offset shows a different number at once.
        for (std::int32_t k = 0; k < PARAM_RECORD_REALS; ++k) reals[k] = 100.0 + k;
        (void)set_param_field(PARAM_ALL_REALS, annotation, reals.data());
        // The 3, 7 and 2 at places 0, 2 and 4 are what the record copy test later expects as
        // record_kind, arrow_style and member_start, so change them together.
        const std::array<std::int32_t, PARAM_RECORD_INTS> ints = {3, 1, 7, 1, 2, 1, 1};
        (void)set_param_field(PARAM_ALL_INTS, annotation, ints.data());
    }
    void TearDown() override { archive_testing::session_models_unload(); }

    std::vector<double> reals() {
        // The accessor returns a heap block that the caller owns; the values are copied into the
        // vector before the block is freed.
        double* values = param_field_reals(PARAM_ALL_REALS, annotation);
        std::vector<double> out(values, values + PARAM_RECORD_REALS);
        mem_free(values);
        return out;
    }
    std::vector<std::int32_t> ints() {
        std::int32_t* values = param_field_ints(annotation);
        std::vector<std::int32_t> out(values, values + PARAM_RECORD_INTS);
        mem_free(values);
        return out;
    }
    // Sets the cached reals to nonzero values with the store itself: every accessor clears them.
    void cached_reals_mark() {
        // The marks must be nonzero, since cached_reals_clear takes zero as the sign of a cleared
        // element.
        const double marks[PARAM_CACHED_COUNT] = {7, 8, 9, 10, 11, 12};
        persistent_object* row = attr_row_pointer(annotation, PARAM_RECORD_KEY, 1, 0);
        attr_doubles_set(row, attr_key_by_name(row->class_id, "parameter reals"),
                         PARAM_CACHED_FIRST, PARAM_CACHED_COUNT, marks);
    }
    // One nonzero element is enough for false, so a write that clears just some of the cached
    // reals counts as not clearing them.
    bool cached_reals_clear() {
        const std::vector<double> all = reals();
        for (std::int32_t k = 0; k < PARAM_CACHED_COUNT; ++k)
            if (all[PARAM_CACHED_FIRST + k] != 0.0) return false;  // exact: written as zero
        return true;
    }

    testsupport::TempDir dir{"params."};
    Model model{};
    entity_tag annotation = 0;
};

// The marks are set again before each write because an earlier case may already have cleared them.
// The ASSERT then proves that they are there, as otherwise a case expecting a clear would pass
// without the write doing anything.
TEST_F(CutParams, EveryWriteOfRealsClearsTheCachedRealsAndIntegerWritesLeaveThem) {
    struct Case {
        std::int32_t field;
        bool clears;
    };
    const double triple[PARAM_ARROW_REALS] = {0.5, -0.5, 2.0};
    const std::int32_t state = 2;
    for (const Case c : {Case{PARAM_FRAME_X_AXIS, true}, Case{PARAM_FRAME_ORIGIN, true},
                         Case{PARAM_ARROW_BLOCK, true}, Case{PARAM_RECORD_STATE, false},
                         Case{PARAM_CUT_FORM, false}}) {
        cached_reals_mark();
        ASSERT_FALSE(cached_reals_clear());
        // The setter takes an untyped pointer, so the table's kind decides whether the three reals
        // or the single integer is passed. A new case with a reals field longer than three
        // elements would need a larger source array.
        const bool reals_field = param_field_table_row(c.field).kind == param_field_kind::reals;
        (void)set_param_field(c.field, annotation,
                              reals_field ? static_cast<const void*>(triple) : &state);
        EXPECT_EQ(cached_reals_clear(), c.clears) << "field " << c.field;
    }
    // What field 7 wrote lies in reals 0 to 2, and field 6 in the seventh integer.
    EXPECT_EQ(reals()[0], 0.5);
    // The last element of the triple replaces the 102 from SetUp, which shows that the write
    // reached all the way to real 2.
    EXPECT_EQ(reals()[2], 2.0);
    // Integer fields are numbered by their place, so the same constant serves here as field number
    // and, in the next check, as index.
    EXPECT_EQ(param_field_int(PARAM_RECORD_STATE, annotation), 2);
    EXPECT_EQ(ints()[PARAM_RECORD_STATE], 2);
}

TEST_F(CutParams, FieldsReadTheirElementsAndTheIntegersComeInFieldOrder) {
    EXPECT_EQ(ints(), (std::vector<std::int32_t>{3, 1, 7, 1, 2, 1, 1}));
    // The loop relies on fields 0 up to PARAM_RECORD_INTS - 1 being the integers, each at the
    // place of its own number.
    for (std::int32_t field = 0; field < PARAM_RECORD_INTS; ++field)
        EXPECT_EQ(param_field_int(field, annotation), ints()[field]);
    const std::vector<double> all = reals();
    for (const std::int32_t field :
         {PARAM_FRAME_X_AXIS, PARAM_FRAME_Y_AXIS, PARAM_FRAME_AXES, PARAM_SPARE_REALS,
          PARAM_ARROW_BLOCK, PARAM_FRAME_ORIGIN, PARAM_REFERENCE_DIRECTION, PARAM_LAST_TRIPLE}) {
        const param_field_row& row = param_field_table_row(field);
        double* values = param_field_reals(field, annotation);
        // Here k counts within the field, while row.first + k is the place in the whole record.
        // For the y axis, which starts at real 3, element 1 is compared with real 4.
        for (std::int32_t k = 0; k < row.count; ++k)
            EXPECT_EQ(values[k], all[row.first + k]) << "field " << field << " element " << k;
        mem_free(values);
    }
    // Field 9 is fields 7 and 8 together.
    EXPECT_EQ(param_field_table_row(PARAM_FRAME_AXES).first,
              param_field_table_row(PARAM_FRAME_X_AXIS).first);
    EXPECT_EQ(param_field_table_row(PARAM_FRAME_Y_AXIS).first,
              param_field_table_row(PARAM_FRAME_X_AXIS).first + 3);
}

TEST_F(CutParams, TheWholeRecordWrittenBackFromACopyChangesNothingButTheCachedReals) {
    // Marked first so that the clearing is visible: without the marks the cached reals could be
    // zero before the write as well as after it.
    cached_reals_mark();
    const std::vector<double> reals_before = reals();
    const std::vector<std::int32_t> ints_before = ints();
    param_record_copy* copy = param_field_record(annotation);
    EXPECT_EQ(copy->record_kind, 3);
    EXPECT_EQ(copy->arrow_style, 7);
    EXPECT_EQ(copy->member_start, 2);
    // Ties the layout of the copy to the flat array: the arrow block begins at real 9 and the
    // fourth triple at real 23.
    EXPECT_EQ(copy->triples[3][0], reals_before[23]);
    EXPECT_EQ(copy->arrow_block[0], reals_before[9]);
    (void)set_param_field(PARAM_WHOLE_RECORD, annotation, copy);
    mem_free(copy);
    const std::vector<double> reals_after = reals();
    // The comparison stops before the cached reals, because reals_before holds the marks there and
    // the write is expected to zero them.
    for (std::int32_t k = 0; k < PARAM_CACHED_FIRST; ++k)
        EXPECT_EQ(reals_after[k], reals_before[k]) << "real " << k;
    EXPECT_TRUE(cached_reals_clear());
    EXPECT_EQ(ints(), ints_before);
}

TEST_F(CutParams, FieldNumbersOutsideTheTableAreRefusedWithNothingChanged) {
    const std::vector<double> reals_before = reals();
    const std::vector<std::int32_t> ints_before = ints();
    // Counted after reals() and ints() have freed their blocks. The calls to them below also free
    // what they get, so a difference at the end comes from the refused accesses.
    const std::int64_t blocks = testsupport::pool_blocks_in_use(1);
    // Zeros for a whole record: if a refused write went through after all, the 100 + k values
    // would change and the comparison would show it.
    const double values[PARAM_RECORD_REALS] = {};
    for (const std::int32_t field : {-1, 19}) {
        EXPECT_EQ(testsupport::raised([&] { (void)get_param_field(field, annotation); }), 65);
        EXPECT_EQ(testsupport::raised([&] { (void)set_param_field(field, annotation, values); }),
                  65);
    }
    EXPECT_EQ(reals(), reals_before);
    EXPECT_EQ(ints(), ints_before);
    EXPECT_EQ(testsupport::pool_blocks_in_use(1), blocks) << "nothing was allocated";
}

TEST_F(CutParams, AnEntityWithoutTheRecordIsReportedByTheRowAccess) {
    // Made like the annotation in SetUp but without param_record_create, so there is no row to
    // read.
    const entity_tag bare =
        entity_create_in_container(model.tag, CLASS_PARAMETRIC_CURVE.value, 0, 0);
    // Any nonzero code passes; the test does not pin down which error the row access raises.
    EXPECT_NE(testsupport::raised([&] { (void)get_param_field(PARAM_CUT_FORM, bare); }), 0);
}

TEST_F(CutParams, AFaceBelongsToTheSecondRunByTheRunStartAndTheMemberIndex) {
    // The member's run limit is 0 for every member: below every nonzero run start.
    struct Case {
        std::int32_t start, index, second;
    };
    // With the run limit at 0, a start of 0 gives the second run for index 0 and index 5 alike.
    // With a nonzero start the index decides: start 2 gives 1 for index 1, but 0 for index 0 or 2.
    const Case cases[] = {{0, 0, 1}, {0, 5, 1}, {2, 1, 1}, {2, 2, 0}, {2, 0, 0}, {3, 1, 1}};
    const entity_tag member =
        entity_create_in_container(model.tag, CLASS_PARAMETRIC_CURVE.value, 0, 0);
    for (const Case& c : cases) {
        (void)set_param_field(PARAM_MEMBER_START, annotation, &c.start);
        (void)set_param_field(PARAM_MEMBER_INDEX, annotation, &c.index);
        // Neither expected answer is -1, so a call that leaves the result unwritten fails the
        // check.
        std::int32_t second = -1;
        member_second_run_test(&annotation, &member, &second);
        EXPECT_EQ(second, c.second) << "start " << c.start << ", index " << c.index;
    }
}

}  // namespace
