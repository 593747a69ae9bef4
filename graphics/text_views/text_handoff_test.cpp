// The hand-off of an annotation entity to the shared model services: the format words it raises
// and stores back, the text of the parameter value with its word counts, the look-up in the
// feature services' table by the first and then the second key, and the closing sequence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/display/display_test_support.h"
#include "graphics/text_views/text_constants.h"
#include "graphics/text_views/text_layout.h"
#include "services/features/handoff_table.h"
#include "services/shared/model_services.h"

namespace {

TEST(TextHandoff, WordCountOfATextInFourByteWords) {
    struct Case {
        std::int32_t bytes, words, fill;
    };
    const Case cases[] = {{0, 0, 0}, {1, 1, 3}, {3, 1, 1}, {4, 1, 0}, {5, 2, 3}, {132, 33, 0}};
    for (const Case& c : cases) {
        std::int32_t words = -1;
        std::int32_t fill = -1;
        handoff_word_count(c.bytes, &words, &fill);
        EXPECT_EQ(words, c.words) << c.bytes;
        EXPECT_EQ(fill, c.fill) << c.bytes;
    }
}

TEST(TextHandoff, FormatWordsTextAndClosing) {
    const entity_tag block = display_test::displayed_entity(26);
    struct Case {
        std::int32_t mode, kind;
        std::int32_t kept;  // the format stored back into the packed block
        const char* text;   // kinds 1 and 4 hand over the value's text, others its decimals
    };
    const Case cases[] = {
        {2, 1, 3, ""},  // a parameter text in mode 2 goes over in format 3 at once
        {2, 4, 3, ""},
        {2, 2, 1, "0.0000"},  // a number keeps format 1; the text raises the hand-off's to 3
        {1, 2, 1, "0.0000"},
        {1, 1, 1, ""},  // mode 1 does not raise a parameter text before it is kept
        {3, 4, 1, ""},
    };
    for (const Case& c : cases) {
        annotation_handoff(c.mode, block, c.kind, 0);
        const annotation_handoff_record& r = handoff_last();
        const std::string label = std::to_string(c.mode) + "/" + std::to_string(c.kind);
        EXPECT_EQ(r.open_steps, 2) << label;
        EXPECT_EQ(r.tag, block) << label;
        EXPECT_EQ(r.format_word, 3) << label;
        EXPECT_EQ(r.second_format_word, 3) << label;
        EXPECT_EQ(std::string(r.text, static_cast<std::size_t>(r.text_length)), c.text) << label;
        std::int32_t words = 0;
        std::int32_t fill = 0;
        handoff_word_count(r.text_length, &words, &fill);
        EXPECT_EQ(r.text_words, words) << label;
        EXPECT_EQ(r.text_fill, fill) << label;
        EXPECT_EQ(r.entity_closed, 1) << label;
        EXPECT_EQ(r.closed, 1) << label;
        EXPECT_EQ(r.closing_tag, block) << label;
        // The annotation's packed block held no format: it gets the one the hand-off kept.
        EXPECT_EQ(r.block_stored, 1) << label;
        EXPECT_EQ(r.stored_words[0], c.kept) << label;
    }
}

TEST(TextHandoff, Mode1LooksTheEntityUpByItsFirstThenItsSecondKey) {
    const entity_tag block = display_test::displayed_entity(26);
    struct Case {
        std::int32_t mode;
        std::int32_t first_entry, second_entry;  // 0: not in the table under that key
        std::int32_t entry, key, lookup_steps;
    };
    const Case cases[] = {
        {1, 7, 9, 7, text_const::HANDOFF_FIRST_KEY, 0},   // found by the first key
        {1, 0, 9, 9, text_const::HANDOFF_SECOND_KEY, 2},  // the second, inside its bracket
        {1, 0, 0, 0, 0, 2},                               // in neither
        {2, 7, 9, 0, 0, 0},                               // other modes look nothing up
    };
    for (const Case& c : cases) {
        handoff_table_clear();
        if (c.first_entry != 0)
            handoff_table_add(text_const::HANDOFF_FIRST_KEY, block, c.first_entry);
        if (c.second_entry != 0)
            handoff_table_add(text_const::HANDOFF_SECOND_KEY, block, c.second_entry);
        annotation_handoff(c.mode, block, 2, 0);
        const annotation_handoff_record& r = handoff_last();
        EXPECT_EQ(r.entity_tag_passed, block);
        EXPECT_EQ(r.entity_values[0], c.entry) << c.first_entry << " " << c.second_entry;
        EXPECT_EQ(r.entity_values[1], c.key) << c.first_entry << " " << c.second_entry;
        EXPECT_EQ(r.lookup_steps, c.lookup_steps) << c.first_entry << " " << c.second_entry;
    }
}

// The text item whose values go over is the first of justification 1; the display-list records
// passed on the way are counted. Without such an item the first item's values go over.
TEST(TextHandoff, ItemOfJustification1AndTheRecordsPassedBeforeIt) {
    struct Case {
        std::vector<std::int32_t> justifications;
        std::int32_t records, justification, font, alignment;
    };
    const Case cases[] = {
        {{0, 2, 1}, 2, 1, 3, 2},  // item 3: font 3, alignment 2
        {{1, 0}, 0, 1, 1, 0},
        {{0, 2}, 1, 0, 1, 0},  // none: all records passed, the first item's values
    };
    for (const Case& c : cases) {
        const entity_tag block = display_test::displayed_entity(26);
        for (std::size_t k = 0; k < c.justifications.size(); ++k) {
            const auto n = static_cast<std::int32_t>(k);
            display_test::text_item_add(block, {{"t"}, c.justifications[k], 1 + n, n});
        }
        annotation_handoff(2, block, 2, 0);
        const annotation_handoff_record& r = handoff_last();
        EXPECT_EQ(r.record_count, c.records) << c.justifications.size();
        EXPECT_EQ(r.item_words[0], c.justification) << c.justifications.size();
        EXPECT_EQ(r.item_words[3], c.font) << c.justifications.size();
        EXPECT_EQ(r.item_words[4], c.alignment) << c.justifications.size();
    }
}

}  // namespace
