// Failure records, responses and message lines of the cut annotations.
#include "app/failure_texts.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/cut_annotations.h"
#include "app/nodes.h"
#include "entitydb/create.h"
#include "entitydb/refs.h"
#include "graphics/display/display.h"
#include "graphics/display/failure_display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "runtime/logical.h"
#include "runtime/msgcode.h"
#include "services/shared/model_services.h"
#include "services/shared/status_scope.h"

namespace {

// The module's texts.
constexpr const char* NO_TEXT = "No message text is available for this failure.";
// Used in three ways: as a line of its own for MESSAGE_LINES_FILE_CODE, as the end of the
// CUT_FILE_FAILED line, and as the first argument of the choice hook.
constexpr const char* MODULE_FILE = "cut_annotations.msg";
// A single space stands for a blank line: the last message line of CUT_FILE_FAILED and the breaks
// between the blocks of an explanation.
constexpr const char* ONE_CHARACTER = " ";
constexpr const char* FILE_FAILED_TEXT = "The module's file could not be read: ";

// The lines that follow a code's own text. The first line is not held here, since
// message_lines_build takes it from message_text_for_code.
struct code_lines {
    message_code code;
    const char* second;
    const char* third;  // null: two lines
};
// Searched from the top and the first match wins, so a code should have one row. A row gives two
// message lines when its third text is null and three otherwise; a code without a row keeps only
// its first line.
constexpr code_lines FIXED_LINES[] = {
    {CUT_VIEW_EMPTY, "Add content or members to the view, then update it.", nullptr},
    {CUT_SECTION_STORE_FAILED, "The section could not be stored with the view.", nullptr},
    {CUT_END_MEMBER_REMOVED, "End members stand only at the ends of a run.", nullptr},
    {CUT_LINE_MISSES_VIEW, "Move the section line into the view.", nullptr},
    {CUT_STATE_FAILED_2, "The annotation could not be rebuilt.", "Check its members."},
    {CUT_STATE_FAILED_3, "The annotation lost its reference.", "Attach it to a view again."},
    {CUT_STATE_FAILED_4, "The annotation lost its members.", "Select its members again."},
    {CUT_SECTION_STORED_ONE, "One section was stored.", "Other sections were left."},
};

// The explanation's texts.
constexpr const char* EXPLAIN_HEAD[] = {"A cut annotation could not be updated.",
                                        "Its section is not drawn until it is."};
constexpr const char* EXPLAIN_PREFIX = "Reason: ";
constexpr const char* EXPLAIN_NO_TEXT = "No reason was given.";
constexpr const char* EXPLAIN_STATE_2[] = {"The annotation was rebuilt without its members.",
                                           "Its members may have been deleted."};
constexpr const char* EXPLAIN_STATE_3[] = {"The annotation's view or reference is gone."};
constexpr const char* EXPLAIN_STATE_4[] = {"The annotation's members no longer form a chain.",
                                           "A member may lie outside the view."};
constexpr const char* EXPLAIN_RESPONSES_HEAD[] = {"Responses:", "Choose one of these."};
constexpr const char* EXPLAIN_RESPONSES[] = {
    "1  Leave the annotation as it is.", "2  Keep the annotation for a later update.",
    "3  Note the failure in the report.", "4  Erase the annotation's drawing and delete it."};
constexpr const char* EXPLAIN_ADVICE_HEAD[] = {"What to do:", "Before the next update:"};
constexpr const char* EXPLAIN_ADVICE_1[] = {"Check the annotation's members and view.",
                                            "Erase the annotation when it is no longer needed."};
constexpr const char* EXPLAIN_ADVICE_2[] = {"Attach the annotation to its view again.",
                                            "Or erase it and make it anew."};
constexpr const char* EXPLAIN_ADVICE_3[] = {"The cut of the model failed.",
                                            "Move the section line and update again."};
// Limits the prefix and the code's text together: "Reason: " takes 8 characters, so at most 247 of
// the text remain.
constexpr std::int32_t EXPLAIN_TEXT_MOST = 255;

// A line of the block, cut to its last character.
void line_put(char* line, const std::string& text) {
    // At most 255 characters are kept, because the terminating NUL takes the last place. The text
    // goes through "%s" so that a percent sign in it is not read as a format.
    std::snprintf(line, MESSAGE_LINE_LENGTH, "%s", text.c_str());
}

}  // namespace

void failure_note_add(entity_tag entity, message_code code) {
    const std::string description = entity_failure_description(entity);
    const char* text = message_text_for_code(code);
    // The responses are bits: leaving (1) and erasing (4) together give 5, erasing alone gives 4.
    const std::int32_t flags = code == CUT_COMMAND_REFUSED || code == CUT_VIEW_EMPTY
                                   ? FAILURE_RESPONSE_ERASE
                                   : FAILURE_RESPONSE_LEAVE | FAILURE_RESPONSE_ERASE;
    // The payload comes from the heap because the record still points to it after this function
    // has returned.
    auto* payload = static_cast<std::int32_t*>(mem_alloc_pool1(sizeof(std::int32_t)));
    *payload = 0;
    // A code without a text is recorded with an empty string, so the record is never handed a null
    // text.
    failure_record_add(entity, code, flags, description.c_str(), text != nullptr ? text : "", 1,
                       payload);
    entity_nodes_remove(entity, 1);
}

// The refusal relies on report_error not returning: a response such as 2 must leave the list
// untouched and not fall through to the deletion below.
void failure_response_apply(entity_tag entity, std::int32_t response) {
    if (response == FAILURE_RESPONSE_LEAVE) return;
    if (response != FAILURE_RESPONSE_ERASE)
        report_error(__FILE__, __LINE__, "cut annotation %u: no response %d", entity, response);
    // The entries leave the list and are deleted, last first: each is erased from the device
    // while graphics output is on, gives up its view slots when the active view object owns it,
    // and the active sheet is redisplayed after each.
    entity_tag active = 0;
    active_view_object_default(&active);
    const attribute_key key = access_keys::LINKS;
    // Rows count from 1, and the count is read once. Going downwards (3, 2, 1 for three entries)
    // means that removing a row cannot shift the rows still to be visited.
    for (std::int32_t row = entity_list_count_c(&entity); row >= 1; --row) {
        entity_tag entry = 0;
        entity_list_ref_at_get_c(&entity, &row, &entry);
        // The row goes before its entry is deleted, so the list does not name a deleted entity. An
        // empty row is removed too, but has nothing to erase or delete.
        attr_delete_ref_row_keep(&entity, &key, &row);
        if (entry == 0) continue;
        if (graphics_enabled() != 0) entry_erase_hook(&entry);
        // With no active view object and an entry without an owner, both sides are 0 and the slots
        // are released as well. This and the erasing take the entry's tag, so both must come
        // before entity_delete.
        if (class62_owner_of(entry) == active) entity_view_slots_release(&entry);
        entity_delete(entry);
        sheet_redisplay_if_active(active);
    }
}

std::int32_t message_lines_build(message_code code,
                                 char lines[MESSAGE_LINES_MOST][MESSAGE_LINE_LENGTH]) {
    // Lines beyond the answered count are left as empty strings, so a caller may read all of them.
    for (std::int32_t k = 0; k < MESSAGE_LINES_MOST; ++k) lines[k][0] = '\0';
    const char* text = message_text_for_code(code);
    line_put(lines[0], logical_name_translate(text != nullptr ? text : NO_TEXT));
    if (code == MESSAGE_LINES_FILE_CODE) {
        line_put(lines[1], logical_name_translate(MODULE_FILE));
        return 2;
    }
    if (code == CUT_FILE_FAILED) {
        line_put(lines[1], std::string(FILE_FAILED_TEXT) + MODULE_FILE);
        line_put(lines[2], ONE_CHARACTER);
        return 3;
    }
    for (const code_lines& fixed : FIXED_LINES) {
        if (fixed.code != code) continue;
        line_put(lines[1], fixed.second);
        if (fixed.third == nullptr) return 2;
        line_put(lines[2], fixed.third);
        return 3;
    }
    return 1;
}

std::int32_t message_lines_show(const message_code* code) {
    char lines[MESSAGE_LINES_MOST][MESSAGE_LINE_LENGTH];
    // The whole array is passed on; the count tells the hook how many of its lines are filled.
    const std::int32_t count = message_lines_build(*code, lines);
    const std::int32_t first = 1, none = 0;
    return list_choice_hook(MODULE_FILE, lines, &count, &first, &none);
}

// Builds the lines in a fixed order: head, reason, the code's own lines, responses, advice.
// CUT_STATE_FAILED_4 gives the most, 2 + 1 + 2 + 1 + 6 + 1 + 2 + 4 = 19 lines; a code without
// lines of its own gives 15.
std::vector<std::string> failure_explain_lines(message_code code) {
    std::vector<std::string> lines(std::begin(EXPLAIN_HEAD), std::end(EXPLAIN_HEAD));
    const char* text = message_text_for_code(code);
    lines.push_back((std::string(EXPLAIN_PREFIX) + (text != nullptr ? text : EXPLAIN_NO_TEXT))
                        .substr(0, EXPLAIN_TEXT_MOST));
    if (code == CUT_STATE_FAILED_2)
        lines.insert(lines.end(), std::begin(EXPLAIN_STATE_2), std::end(EXPLAIN_STATE_2));
    if (code == CUT_STATE_FAILED_3)
        lines.insert(lines.end(), std::begin(EXPLAIN_STATE_3), std::end(EXPLAIN_STATE_3));
    if (code == CUT_STATE_FAILED_4)
        lines.insert(lines.end(), std::begin(EXPLAIN_STATE_4), std::end(EXPLAIN_STATE_4));
    lines.push_back(ONE_CHARACTER);
    lines.insert(lines.end(), std::begin(EXPLAIN_RESPONSES_HEAD), std::end(EXPLAIN_RESPONSES_HEAD));
    lines.insert(lines.end(), std::begin(EXPLAIN_RESPONSES), std::end(EXPLAIN_RESPONSES));
    // The batch program draws nothing: the fifth response, showing the drawing, is not offered.
    lines.push_back(ONE_CHARACTER);
    lines.insert(lines.end(), std::begin(EXPLAIN_ADVICE_HEAD), std::end(EXPLAIN_ADVICE_HEAD));
    switch (code) {
        case CUT_FAILURE_FIRST:
        case CUT_VIEW_INCOMPLETE:
        case CUT_VIEW_EMPTY:
        case CUT_COMMAND_REFUSED:
        case CUT_BENDS_ONLY:
        case CUT_STATE_FAILED_2:
            lines.insert(lines.end(), std::begin(EXPLAIN_ADVICE_1), std::end(EXPLAIN_ADVICE_1));
            break;
        // The only code that gets two sets of advice, four lines instead of two.
        case CUT_STATE_FAILED_4:
            lines.insert(lines.end(), std::begin(EXPLAIN_ADVICE_1), std::end(EXPLAIN_ADVICE_1));
            lines.insert(lines.end(), std::begin(EXPLAIN_ADVICE_2), std::end(EXPLAIN_ADVICE_2));
            break;
        case CUT_STATE_FAILED_3:
            lines.insert(lines.end(), std::begin(EXPLAIN_ADVICE_2), std::end(EXPLAIN_ADVICE_2));
            break;
        // Any code not listed above is explained as a failed cut of the model, so a new code with
        // another cause needs its own case.
        default:
            lines.insert(lines.end(), std::begin(EXPLAIN_ADVICE_3), std::end(EXPLAIN_ADVICE_3));
            break;
    }
    return lines;
}

std::uint8_t failure_explain(const failure_explain_record& record) {
    // The batch program has no graphics output: nothing is highlighted.
    if (record.flag == 0) return 0;
    std::int32_t status = 0;
    status_scope_begin(&status);
    // Opening the scope reports success as 1, while writing a line below reports it as 0; the two
    // checks are not interchangeable.
    if (status != 1)
        report_error_code(__FILE__, __LINE__, status, "the status lines cannot be opened");
    for (const std::string& line : failure_explain_lines(record.code)) {
        const std::string text = logical_name_translate(line.c_str());
        // The length is taken after translation, because the translated text may differ in size
        // from the line that was built.
        const auto length = static_cast<std::int32_t>(text.size());
        std::int32_t out = 0;
        status_text_output(text.c_str(), &length, &out);
        if (out != 0) report_error_code(__FILE__, __LINE__, out, "a status line cannot be written");
    }
    // Closes the scope only after the last line, since all the lines are written within the one
    // scope opened above.
    status_scope_end();
    return record.flag;
}
