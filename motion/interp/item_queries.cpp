// The queries on the current motion item. A failed query is reported and its status handed back:
// one bad motion entity must not end the batch that asked.
#include "motion/interp/item_queries.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/refs.h"
#include "motion/interp/current_frame.h"
#include "motion/interp/interp.h"
#include "motion/interp/placed_items.h"
#include "motion/motion.h"
#include "runtime/report.h"
#include "services/shared/interactive_errors.h"
#include "services/shared/statement_sources.h"

namespace {

constexpr std::int32_t QUERY_ONE_ROW = 1;
constexpr std::int32_t QUERY_FIRST_ROW = 1;
constexpr std::int32_t QUERY_FAILED = 1;
// The one kind whose failed read is reported by item_query itself; the other kinds just hand back
// status 1.
constexpr std::int32_t QUERY_WITH_FAILURE_REPORT = 4;
constexpr std::int32_t QUERY_VALUE_SHOWN_MAX = 999;
constexpr std::int32_t QUERY_CODE_PLACE_STEP = 16;
// The message mode that reports and returns.
constexpr std::int32_t QUERY_REPORT_AND_GO_ON = 1;
constexpr std::int32_t QUERY_PICK_MODE_QUIET = 1;
// Kind 13: the seven doubles of a row, two unset places, then the first three again.
constexpr std::int32_t QUERY_SEVEN_VALUES = 7;

// One result shared by all queries. A query writes the fields its kind uses and leaves the rest as
// an earlier query left them, so a caller reads just the fields of the kind it asked for.
constinit item_query_result query_result{};

std::int32_t query_rows_of(entity_tag tag, attribute_key key) {
    return attr_value_count(&tag, &key);
}

// Rows count from 1: with two rows stored, rows 1 and 2 pass, while 0, 3 and negative numbers are
// refused.
bool query_row_there(entity_tag tag, attribute_key key, std::int32_t row) {
    return row >= 1 && row <= query_rows_of(tag, key);
}
// Stricter than query_row_there: an entity with two rows is refused even for row 1, since the
// kinds using this expect exactly one.
bool query_single_row(entity_tag tag, attribute_key key, std::int32_t row) {
    return row == 1 && query_rows_of(tag, key) == 1;
}

// Makes no check of its own; the caller first makes sure that the row is there and that out has
// room for a whole row.
void query_get_ints(entity_tag tag, attribute_key key, std::int32_t row, std::int32_t* out) {
    attr_get_int_rows(&tag, &key, &row, &QUERY_ONE_ROW, out);
}
void query_get_reals(entity_tag tag, attribute_key key, std::int32_t row, double* out) {
    attr_get_double_rows(&tag, &key, &row, &QUERY_ONE_ROW, out);
}
// A missing reference is no failure here: out keeps its value, and the caller decides whether the
// row had to exist.
void query_get_ref(entity_tag tag, std::int32_t row, entity_tag* out) {
    if (query_row_there(tag, PLACED_ITEM_REFS_KEY, row)) attr_get_ref(&tag, &PLACED_ITEM_REFS_KEY, &row, out);
}
void query_get_statement(entity_tag tag, std::int32_t row) {
    // Emptied before the row check, so a row without program text gives an empty string and not
    // the statement of an earlier query.
    query_result.text[0] = '\0';
    const attribute_key key = MOTION_PROGRAM_KEY;
    if (!query_row_there(tag, key, row)) return;
    std::int32_t length = 0;
    attr_get_text(&tag, &key, &row, &COUNTED_STRING_CAPACITY, query_result.text, &length);
    // The clamp keeps the terminator inside the array of capacity + 1: a negative length ends the
    // text at 0, one beyond the capacity at the last element.
    query_result.text[std::clamp(length, 0, COUNTED_STRING_CAPACITY)] = '\0';
}

// The reader of the kind; false when the row is not there.
bool query_read(std::int32_t kind, entity_tag item, std::int32_t row) {
    // Kinds 9 and 16 ask about the item itself; the others follow a referring item to its motion
    // entity, whose rows are then read.
    const entity_tag entity = (kind == 9 || kind == 16) ? item : motion_item_resolved(item);
    switch (kind) {
    case 2:
        if (!query_single_row(entity, PLACED_ITEM_INTS_KEY, row)) return false;
        query_get_ints(entity, PLACED_ITEM_INTS_KEY, row, query_result.ints);
        return true;
    case 3:
    case 7:
        // The integers decide success; the reference of the same row is read when present.
        if (!query_row_there(entity, PLACED_ITEM_INTS_KEY, row)) return false;
        query_get_ints(entity, PLACED_ITEM_INTS_KEY, row, query_result.ints);
        query_get_ref(entity, row, query_result.refs);
        return true;
    case 4:
        if (!query_row_there(entity, PLACED_ITEM_INTS_KEY, row)) return false;
        query_get_ints(entity, PLACED_ITEM_INTS_KEY, row, query_result.ints);
        // The further integer is optional and goes behind the row's own integers, so its absence
        // does not fail the query.
        if (query_row_there(entity, PLACED_ITEM_EXTRA_INT_KEY, row))
            query_get_ints(entity, PLACED_ITEM_EXTRA_INT_KEY, row, query_result.ints + PLACED_ITEM_INTS);
        query_get_statement(entity, row);
        return true;
    case 5:
    case 11:
    case 10:
        if (!query_row_there(entity, PLACED_ITEM_INTS_KEY, row)) return false;
        query_get_ints(entity, PLACED_ITEM_INTS_KEY, row, query_result.ints);
        // The reals are optional too: a row with integers alone still answers true.
        if (query_row_there(entity, PLACED_ITEM_REALS_KEY, row))
            query_get_reals(entity, PLACED_ITEM_REALS_KEY, row, query_result.reals);
        if (kind == 10) query_get_statement(entity, row);
        return true;
    case 6:
    case 9:
        // Kinds 6 and 9 differ just in the entity chosen above. Kind 15 reads the same reference
        // but accepts several rows.
        if (!query_single_row(entity, PLACED_ITEM_REFS_KEY, row)) return false;
        query_get_ref(entity, row, query_result.refs);
        return true;
    case 8: {
        // Preset to failure, so the row counts as read only when the getter sets 0.
        std::int32_t status = 1;
        motion_entity_int_row_get(&entity, &row, query_result.ints, &status);
        return status == 0;
    }
    case 12: {
        std::int32_t status = 1;
        motion_entity_double_row_get(&entity, &row, query_result.reals, &status);
        return status == 0;
    }
    case 13: {
        if (!query_row_there(entity, PLACED_ITEM_REALS_KEY, row)) return false;
        // Zeroed, so that without a further row the seventh value is 0. The test's row 2.5, 2, 3,
        // 4, 5, 6 gives 2.5, 2, 3, 4, 5, 6, 0, -939, -939, 2.5, 2, 3.
        double values[2 * PLACED_ITEM_REALS] = {};
        query_get_reals(entity, PLACED_ITEM_REALS_KEY, row, values);
        if (query_row_there(entity, PLACED_ITEM_EXTRA_REALS_KEY, row))
            query_get_reals(entity, PLACED_ITEM_EXTRA_REALS_KEY, row, values + PLACED_ITEM_REALS);
        std::copy_n(values, QUERY_SEVEN_VALUES, query_result.reals);
        query_result.reals[7] = query_result.reals[8] = ITEM_QUERY_UNSET;
        std::copy_n(values, 3, query_result.reals + 9);
        return true;
    }
    case 14: {
        std::int32_t status = 1;
        // The caller's row is ignored: kind 14 reads the first row whatever number was passed.
        motion_entity_int_row_get(&entity, &QUERY_FIRST_ROW, query_result.ints, &status);
        return status == 0;
    }
    case 15:
        if (!query_row_there(entity, PLACED_ITEM_REFS_KEY, row)) return false;
        query_get_ref(entity, row, query_result.refs);
        return true;
    case 16:
        if (query_single_row(entity, PLACED_ITEM_REALS_KEY, row)) {
            query_get_reals(entity, PLACED_ITEM_REALS_KEY, row, query_result.reals);
        } else {
            // No row, several rows or a row other than 1 give twelve unset values, so kind 16
            // answers true in each case.
            std::fill_n(query_result.reals, ITEM_QUERY_RECORD, ITEM_QUERY_UNSET);
        }
        return true;
    // Kinds without a case of their own, unknown numbers included, read the integers alone.
    default:
        if (!query_row_there(entity, PLACED_ITEM_INTS_KEY, row)) return false;
        query_get_ints(entity, PLACED_ITEM_INTS_KEY, row, query_result.ints);
        return true;
    }
}

void query_report(const std::string& text) {
    const auto length = static_cast<std::int32_t>(text.size());
    stop_with_message(&QUERY_REPORT_AND_GO_ON, &length, text.c_str(), nullptr);
}

}  // namespace

// The address is the same each time and the next query writes over it; a caller that needs the
// values longer copies them.
item_query_result* item_query_result_get() {
    return &query_result;
}

void item_query(const std::int32_t* kind, const std::int32_t* row, std::int32_t* status) {
    const entity_tag item = motion_item_current_get();
    *status = QUERY_FAILED;
    // Without a current item the status is already 1, and no report is made, not even for kind 4.
    if (item == 0) return;
    if (query_read(*kind, item, *row)) {
        *status = 0;
        return;
    }
    // The status is still 1 here and serves as the code, so the report shows place (1 - 1) x 16 =
    // 0. It is passed as const and reaches the caller unchanged.
    if (*kind == QUERY_WITH_FAILURE_REPORT) item_query_failure(status, row);
}

void item_query_failure(const std::int32_t* code, const std::int32_t* value) {
    // Code 3 with value 4000 gives "row 999 at place 32": the value is out of range, and (3 - 1) x
    // 16 = 32.
    const std::int32_t shown = (*value < 0 || *value > QUERY_VALUE_SHOWN_MAX) ? QUERY_VALUE_SHOWN_MAX : *value;
    std::string text = "Motion query failed on row " + std::to_string(shown);
    if (*code >= 0) {
        text += " at place " + std::to_string((std::abs(*code) - 1) * QUERY_CODE_PLACE_STEP);
        if (is_mode_1() != 0) {
            const auto length = static_cast<std::int32_t>(text.size());
            interactive_error_show(&INTERACTIVE_ERROR_MOTION_QUERY, text.c_str(), &length);
        } else {
            query_report(text);
        }
    }
    // This notice does not depend on the code: a negative code skips the report above but still
    // comes here. Session mode 1 suppresses it.
    if (session_mode_word() != QUERY_PICK_MODE_QUIET)
        query_report("The motion item's rows do not match its statements; the query is not answered");
}
