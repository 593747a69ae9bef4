// Paged scratch files: page boundaries of transfers and skips, records that straddle pages,
// packed positions (back to the same word, refused by another unit), names and the unit table,
// resets, the report's figures, and the codes of every refused call.
#include "runtime/paged.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "runtime/heap.h"
#include "testsupport/capture.h"
#include "testsupport/raised.h"
#include "testsupport/texts.h"

namespace {

using testsupport::raised;

class PagedFiles : public testing::Test {
protected:
    void SetUp() override {
        mem_messages_register();
        paged_files_init();
    }
    void TearDown() override { paged_files_shutdown(); }

    static std::int32_t open(const char* name, std::int32_t ints = 0, std::int32_t doubles = 0) {
        std::int32_t unit = -1;
        paged_file_open(name, &ints, &doubles, &unit);
        return unit;
    }
    static paged_position where(std::int32_t unit) {
        paged_position position{};
        paged_file_get_position(&unit, &position);
        return position;
    }
    static void write(std::int32_t unit, const std::vector<std::int32_t>& words) {
        const auto count = static_cast<std::int32_t>(words.size());
        paged_file_write_words(&unit, &count, words.data());
    }
    static std::vector<std::int32_t> read(std::int32_t unit, std::int32_t count) {
        std::vector<std::int32_t> words(static_cast<std::size_t>(count), -1);
        paged_file_read_words(&unit, &count, words.data());
        return words;
    }
    static std::vector<std::int32_t> counting(std::int32_t count, std::int32_t from = 1) {
        std::vector<std::int32_t> words(static_cast<std::size_t>(count));
        std::iota(words.begin(), words.end(), from);
        return words;
    }
    static std::string report() {
        testsupport::StderrCapture capture;
        paged_files_report("units");
        return capture.text();
    }
};

TEST_F(PagedFiles, AWriteThatFillsAPageMovesOnButASkipStaysAtItsEnd) {
    const std::int32_t written = open("WRITE"), skipped = open("SKIP");
    write(written, counting(4096));
    EXPECT_EQ(where(written).page, 2);
    EXPECT_EQ(where(written).place, 0 * 65536 + written);

    const std::int32_t page = 4096;
    paged_file_skip_words(&skipped, &page);
    EXPECT_EQ(where(skipped).page, 1);
    EXPECT_EQ(where(skipped).place, 4096 * 65536 + skipped);
    // The next transfer moves to page 2 before it copies.
    write(skipped, {77});
    EXPECT_EQ(where(skipped).page, 2);
    EXPECT_EQ(where(skipped).place, 1 * 65536 + skipped);

    const std::string pages = report();
    EXPECT_NE(pages.find("\"WRITE \" open   2 pages, 32784 bytes"), std::string::npos) << pages;
    EXPECT_NE(pages.find("\"SKIP  \" open   2 pages"), std::string::npos) << pages;

    // Read back across the boundary; words never written read as zeros.
    paged_file_rewind(&written);
    EXPECT_EQ(read(written, 4096), counting(4096));
    EXPECT_EQ(read(written, 3), (std::vector<std::int32_t>{0, 0, 0}));
    paged_file_rewind(&skipped);
    std::vector<std::int32_t> expected(4097, 0);
    expected[4096] = 77;
    EXPECT_EQ(read(skipped, 4097), expected);
}

TEST_F(PagedFiles, SkipsAndTransfersOfEveryItemSize) {
    const std::int32_t unit = open("ITEMS");
    const char text[5] = {'a', 'b', 'c', 'd', 'e'};
    const std::int32_t five = 5, two = 2, one = 1;
    paged_file_write_bytes(&unit, &five, text);  // 2 words
    EXPECT_EQ(where(unit).place >> 16, 2);
    const double values[2] = {0.25, -1.0e300};
    paged_file_write_doubles(&unit, &two, values);  // 4 words
    paged_file_skip_bytes(&unit, &five);            // 2 words
    paged_file_skip_doubles(&unit, &one);           // 2 words
    paged_file_advance(&unit, &one);
    EXPECT_EQ(where(unit).place >> 16, 11);

    paged_file_rewind(&unit);
    // Only the five bytes asked for are written into the caller's buffer.
    const std::unique_ptr<char[]> exact(new char[5]);
    paged_file_read_bytes(&unit, &five, exact.get());
    EXPECT_EQ(std::string(exact.get(), 5), "abcde");
    double back[2] = {};
    paged_file_read_doubles(&unit, &two, back);
    EXPECT_EQ(back[0], 0.25);
    EXPECT_EQ(back[1], -1.0e300);
    // The rest of the last byte word was stored as zeros.
    paged_file_rewind(&unit);
    EXPECT_EQ(read(unit, 2)[1], 'e');
    // Counts below 1 move nothing.
    const std::int32_t negative = -5;
    paged_file_read_bytes(&unit, &negative, exact.get());
    paged_file_skip_words(&unit, &negative);
    EXPECT_EQ(where(unit).place >> 16, 2);
}

TEST_F(PagedFiles, RecordsStraddleThePagesOfTheirTable) {
    // 3 ints and 2 doubles: 7 words; record 586 starts at word 4095 and straddles pages 1 and 2.
    const std::int32_t unit = open("RECS", 3, 2);
    for (std::int32_t record = 1; record <= 600; ++record) {
        const std::int32_t ints[3] = {record, -record, record * 3};
        const double doubles[2] = {record + 0.5, -record - 0.25};
        paged_file_write_record(&unit, &record, ints, doubles);
    }
    const std::int32_t straddling = 586;
    paged_file_select_record(&unit, &straddling);
    EXPECT_EQ(where(unit).page, 1);
    EXPECT_EQ(where(unit).place, 4095 * 65536 + unit);

    std::int32_t ints[3] = {};
    double doubles[2] = {};
    paged_file_read_record(&unit, &straddling, ints, doubles);
    EXPECT_EQ(ints[0], 586);
    EXPECT_EQ(ints[1], -586);
    EXPECT_EQ(ints[2], 1758);
    EXPECT_EQ(doubles[0], 586.5);
    EXPECT_EQ(doubles[1], -586.25);
    EXPECT_EQ(where(unit).page, 2);
    EXPECT_EQ(where(unit).place >> 16, 6);

    // Words 2 to 4 of the record: two ints and the first half of a double.
    const std::int32_t first_word = 2, three = 3;
    std::int32_t part[3] = {};
    paged_file_read_in_record(&unit, &straddling, &first_word, &three, part);
    EXPECT_EQ(part[0], -586);
    EXPECT_EQ(part[1], 1758);
    const std::int32_t changed = 9, one = 1;
    paged_file_write_in_record(&unit, &straddling, &three, &one, &changed);
    paged_file_get_record(&unit, &straddling, ints, doubles);
    EXPECT_EQ(ints[2], 9);
    EXPECT_EQ(doubles[0], 586.5);

    // A record past the table's 16,777,216 words, record 0 and records of a stream unit.
    const std::int32_t stream = open("STREAM");
    const std::int32_t last = 16777216 / 7, past = last + 1, zero = 0;
    EXPECT_EQ(raised([&] { paged_file_select_record(&unit, &last); }), 0);
    EXPECT_EQ(raised([&] { paged_file_select_record(&unit, &past); }), PAGED_PAST_TABLE);
    EXPECT_EQ(raised([&] { paged_file_select_record(&unit, &zero); }), PAGED_PAST_TABLE);
    EXPECT_EQ(raised([&] { paged_file_select_record(&stream, &straddling); }), PAGED_PAST_TABLE);
}

TEST_F(PagedFiles, APositionReturnsToItsWordAndOnlyToItsOwnUnit) {
    const std::int32_t unit = open("POS"), other = open("OTHER");
    write(unit, counting(5000));
    paged_file_rewind(&unit);
    const std::int32_t ahead = 4500;
    paged_file_skip_words(&unit, &ahead);
    const paged_position kept = where(unit);
    EXPECT_EQ(kept.page, 2);
    paged_file_rewind(&unit);
    paged_file_set_record(&unit, &kept);
    EXPECT_EQ(read(unit, 1)[0], 4501);

    EXPECT_EQ(raised([&] { paged_file_set_record(&other, &kept); }), PAGED_OTHER_UNIT);
    // The refused call left the other unit where it was.
    EXPECT_EQ(where(other).page, 1);
    EXPECT_EQ(where(other).place, other);
    // A page the unit does not have, or a word past the page.
    const paged_position no_page{7, unit};
    const paged_position past_word{1, 4097 * 65536 + unit};
    EXPECT_EQ(raised([&] { paged_file_set_record(&unit, &no_page); }), PAGED_OTHER_UNIT);
    EXPECT_EQ(raised([&] { paged_file_set_record(&unit, &past_word); }), PAGED_OTHER_UNIT);
}

// Pages of a record unit were numbered in the order they were made, while a position handed back
// takes its page number less one as the index in the table: a record reached out of order came
// back from the wrong page. Found by reading the record layout against the position rules.
TEST_F(PagedFiles, APositionInARecordUnitNamesItsPageWhateverOrderThePagesWereMadeIn) {
    const std::int32_t unit = open("SPARSE", 1, 0);
    const std::int32_t far = 40000, near = 2;  // pages 10 and 1
    const std::int32_t value = 1234;
    paged_file_write_record(&unit, &far, &value, nullptr);
    paged_file_select_record(&unit, &far);
    const paged_position kept = where(unit);
    EXPECT_EQ(kept.page, 10);
    paged_file_select_record(&unit, &near);
    paged_file_set_record(&unit, &kept);
    EXPECT_EQ(read(unit, 1)[0], 1234);
}

TEST_F(PagedFiles, NamesAndTheUnitTable) {
    const std::int32_t first = open("SCRATCH1");  // six characters count
    write(first, counting(10));
    EXPECT_EQ(paged_file_find("SCRATC"), first);
    EXPECT_EQ(paged_file_exists("SCRATCH2"), 1);
    EXPECT_EQ(paged_file_exists("OTHER"), 0);

    // Opening an open unit only rewinds it.
    std::int32_t again = 0;
    paged_file_open_existing("SCRATC", &again);
    EXPECT_EQ(again, first);
    EXPECT_EQ(read(first, 10), counting(10));

    // A unit marked closed keeps its pages and opens again at its start.
    paged_file_mark_closed(&first);
    EXPECT_EQ(raised([&] { read(first, 1); }), PAGED_NOT_OPEN);
    paged_file_open_existing("SCRATC", &again);
    EXPECT_EQ(read(first, 2), counting(2));

    // Creating under a name in use discards the old unit and its pages first.
    const std::int32_t replaced = open("SCRATC");
    EXPECT_EQ(replaced, first);
    EXPECT_EQ(read(replaced, 2), (std::vector<std::int32_t>{0, 0}));

    std::int32_t created = -1, unit = 0;
    const std::int32_t none = 0;
    paged_file_open_or_create("SCRATC", &none, &none, &unit, &created);
    EXPECT_EQ(created, 0);
    paged_file_open_or_create("NEW", &none, &none, &unit, &created);
    EXPECT_EQ(created, 1);

    std::int32_t status = -1;
    paged_file_rename("NEW", "SCRATC", &status);
    EXPECT_EQ(status, 1);  // the new name is taken
    paged_file_rename("NEW", "RENAME", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(paged_file_find("RENAME"), unit);
    paged_file_rename("GONE", "ANY", &status);
    EXPECT_EQ(status, 1);

    // Closing discards; a closed number outside the table is ignored.
    paged_file_close(&unit);
    EXPECT_EQ(paged_file_exists("RENAME"), 0);
    const std::int32_t outside = 100;
    paged_file_close(&outside);
    paged_file_discard("SCRATC");
    EXPECT_EQ(paged_file_exists("SCRATC"), 0);
}

TEST_F(PagedFiles, RefusedCallsGiveTheirCodes) {
    // 99 units in use: the 100th cannot be created.
    for (std::int32_t n = 1; n <= 99; ++n) {
        const std::string name = testsupport::numbered("U", n);
        const std::int32_t none = 0;
        paged_file_create(name.c_str(), &none, &none);
    }
    const std::int32_t none = 0;
    EXPECT_EQ(raised([&] { paged_file_create("U100", &none, &none); }), PAGED_NO_FREE_UNIT);
    paged_files_reset_all();

    std::int32_t unit = -1;
    EXPECT_EQ(raised([&] { paged_file_open_existing("MISSING", &unit); }), PAGED_NO_SUCH_NAME);
    EXPECT_EQ(unit, 0);

    // A unit that was created but never opened has no page to transfer to.
    paged_file_create("CLOSED", &none, &none);
    const std::int32_t closed = paged_file_find("CLOSED");
    const std::int32_t count = 1;
    std::int32_t word = 0;
    paged_position position{};
    struct Case {
        std::int32_t unit;
        message_code code;
    };
    for (const Case& test : {Case{0, PAGED_BAD_UNIT}, Case{100, PAGED_BAD_UNIT},
                             Case{-1, PAGED_BAD_UNIT}, Case{closed, PAGED_NOT_OPEN}}) {
        EXPECT_EQ(raised([&] { paged_file_read_words(&test.unit, &count, &word); }), test.code);
        EXPECT_EQ(raised([&] { paged_file_write_words(&test.unit, &count, &word); }), test.code);
        EXPECT_EQ(raised([&] { paged_file_skip_words(&test.unit, &count); }), test.code);
        EXPECT_EQ(raised([&] { paged_file_get_position(&test.unit, &position); }), test.code);
        EXPECT_EQ(raised([&] { paged_file_select_record(&test.unit, &count); }), test.code);
        EXPECT_EQ(raised([&] { paged_file_reset(&test.unit, &count); }), test.code);
    }
}

TEST_F(PagedFiles, ResetStartsAgainWithClearedPages) {
    const std::int32_t stream = open("STREAM"), records = open("RECS", 2, 1);
    write(stream, counting(9000));
    const std::int32_t record = 3000;
    const std::int32_t ints[2] = {5, 6};
    const double value = 7.5;
    paged_file_write_record(&records, &record, ints, &value);

    const std::int32_t plain = 0, with_second = 1;
    paged_file_reset(&stream, &plain);
    paged_file_reset(&records, &with_second);
    EXPECT_EQ(where(stream).page, 1);
    EXPECT_EQ(read(stream, 3), (std::vector<std::int32_t>{0, 0, 0}));
    std::int32_t back[2] = {-1, -1};
    double back_value = -1;
    paged_file_get_record(&records, &record, back, &back_value);
    EXPECT_EQ(back[0], 0);
    EXPECT_EQ(back_value, 0.0);

    const std::string pages = report();
    // One page for the stream; two for the record unit, and then the page of record 3000.
    EXPECT_NE(pages.find("\"STREAM\" open   1 pages, 16392 bytes"), std::string::npos) << pages;
    EXPECT_NE(pages.find("\"RECS  \" open   3 pages, 65560 bytes"), std::string::npos) << pages;
    EXPECT_NE(pages.find("records of 2 ints and 1 doubles"), std::string::npos) << pages;
}

TEST_F(PagedFiles, TheSwitchIsKeptForCallers) {
    std::int32_t state = -1;
    const std::int32_t ask = 0, on = 1, off = 2;
    paged_files_switch(&ask, &state);
    EXPECT_EQ(state, 1);
    paged_files_switch(&off, &state);
    EXPECT_EQ(state, 0);
    // The units work whatever the switch says.
    const std::int32_t unit = open("ANY");
    write(unit, {1});
    paged_files_switch(&on, &state);
    EXPECT_EQ(state, 1);
}

}  // namespace
