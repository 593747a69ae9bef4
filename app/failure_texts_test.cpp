// The failures of cut annotations: the failure record allows only erasing for a refused command
// and a view without content, leaving or erasing otherwise; erasing deletes the annotation's
// drawn entries; the message lines of a code come in the counts of their table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/cut_annotations.h"
#include "app/failure_texts.h"
#include "app/nodes.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/handles.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "graphics/display/display.h"
#include "graphics/display/view_slots.h"
#include "runtime/heap.h"
#include "testsupport/raised.h"

namespace {

class FailureTexts : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("failures");
        init_module_600000_once();
        annotation = entitydb_test::make(model, CLASS_PARAMETRIC_CURVE.value);
    }
    std::vector<failure_record_row> rows() const {
        failure_record_row* array = nullptr;
        std::uint8_t attention = 0;
        const std::int32_t count = failure_records_get(&array, &attention);
        std::vector<failure_record_row> out(array, array + count);
        mem_free(array);
        return out;
    }
    entitydb_test::Model model;
    entity_tag annotation = 0;
};

TEST_F(FailureTexts, ARecordAllowsTheResponsesOfItsCode) {
    const struct {
        message_code code;
        std::int32_t flags;
    } cases[] = {{CUT_COMMAND_REFUSED, 4}, {CUT_VIEW_EMPTY, 4}, {CUT_BENDS_ONLY, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        failure_note_add(annotation, c.code);
        const std::vector<failure_record_row> found = rows();
        ASSERT_FALSE(found.empty());
        const failure_record_row& row = found.back();
        EXPECT_EQ(row.handle, annotation);
        EXPECT_EQ(row.code, c.code);
        EXPECT_EQ(row.flags, c.flags);
        EXPECT_EQ(row.byte, 1);
        ASSERT_NE(row.payload, nullptr);
        EXPECT_EQ(*static_cast<std::int32_t*>(row.payload), 0);
        EXPECT_NE(std::string(row.description).find("could not be updated"), std::string::npos);
    }
}

TEST_F(FailureTexts, ErasingDeletesTheDrawnEntriesAndOtherResponsesAreRefused) {
    const attribute_key key = access_keys::LINKS, inverse = attribute_key_inverse(key);
    std::vector<entity_tag> entries;
    for (int k = 0; k < 3; ++k) {
        const entity_tag entry = entitydb_test::make(model, CLASS_LINE.value);
        const std::int32_t one = 1;
        std::int32_t row = 0;
        attr_append_refs(&annotation, &key, &inverse, &one, &entry, &row);
        entries.push_back(entry);
    }
    ASSERT_EQ(entity_list_count_c(&annotation), 3);
    failure_response_apply(annotation, FAILURE_RESPONSE_LEAVE);
    EXPECT_EQ(entity_list_count_c(&annotation), 3);
    EXPECT_NE(testsupport::raised([&] { failure_response_apply(annotation, 2); }), 0);
    EXPECT_EQ(entity_list_count_c(&annotation), 3);
    // An entry shown in a view slot gives the slot up (no view object is active, and no entry
    // has an owning view object either).
    const std::int32_t shown_slot = 3, no_device = 0, kept = SLOT_KEPT;
    view_slot_bind_member(&shown_slot, &entries[1], &no_device);
    view_slot_state_set(&shown_slot, &kept);
    failure_response_apply(annotation, FAILURE_RESPONSE_ERASE);
    EXPECT_EQ(entity_list_count_c(&annotation), 0);
    for (const entity_tag entry : entries) EXPECT_EQ(handle_is_live(entry), 0) << entry;
    EXPECT_EQ(view_slot_state_get(shown_slot), SLOT_FREE);
    EXPECT_EQ(view_get_id_by_kind(&shown_slot), 0);
}

TEST_F(FailureTexts, MessageLinesComeInTheCountsOfTheirTable) {
    const struct {
        message_code code;
        std::int32_t count;
        const char* second;
    } cases[] = {
        {MESSAGE_LINES_FILE_CODE, 2, "cut_annotations.msg"},
        {CUT_VIEW_EMPTY, 2, "Add content"},
        {CUT_END_MEMBER_REMOVED, 2, "End members"},
        {CUT_FILE_FAILED, 3, "cut_annotations.msg"},
        {CUT_STATE_FAILED_3, 3, "reference"},
        {CUT_SECTION_STORED_ONE, 3, "One section"},
        {CUT_BENDS_ONLY, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        char lines[MESSAGE_LINES_MOST][MESSAGE_LINE_LENGTH];
        EXPECT_EQ(message_lines_build(c.code, lines), c.count);
        EXPECT_GT(std::strlen(lines[0]), 0u);
        EXPECT_NE(std::string(lines[1]).find(c.second), std::string::npos) << lines[1];
        if (c.count == 3) {
            EXPECT_GT(std::strlen(lines[2]), 0u);
        }
        EXPECT_EQ(message_lines_show(&c.code), 0);
    }
}

TEST_F(FailureTexts, AnExplanationHasTheLinesOfItsCode) {
    // Two head lines, the reason, the code's own lines, a break, the responses (a head of two
    // and four responses), a break, the advice (a head of two and two or four lines).
    const struct {
        message_code code;
        std::size_t own, advice;
    } cases[] = {
        {CUT_VIEW_EMPTY, 0, 2},     {CUT_STATE_FAILED_2, 2, 2},    {CUT_STATE_FAILED_3, 1, 2},
        {CUT_STATE_FAILED_4, 2, 4}, {CUT_SUBTRACTION_OTHER, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::vector<std::string> lines = failure_explain_lines(c.code);
        EXPECT_EQ(lines.size(), 3 + c.own + 1 + 6 + 1 + 2 + c.advice);
        EXPECT_EQ(lines[2].rfind("Reason: ", 0), 0u);
        EXPECT_LE(lines[2].size(), 255u);
        EXPECT_EQ(failure_explain({annotation, c.code, 0, 1}), 1);
        EXPECT_EQ(failure_explain({annotation, c.code, 0, 0}), 0);
    }
}

}  // namespace
