// Fixed-format lines: tool definitions written with keywords at fixed columns and a list of
// numbers. Form A begins with FIXED_FORM_A and carries its name from column 10, form B begins
// with FIXED_FORM_B and carries its name from column 7 (columns counted from 0):
//   CUTTER/   NAME, MILL FR 10,2,0, TRAILER
//   TLDATA/NAME, SLOT RADIAL 1,2,3,4
// Both set every value of the statement to MOTION_UNSET first, then the values given, and the
// kind words that the tool-line step reads (a typed record here, never written over the line).
#include <cmath>
#include <cstring>

#include "motion/reader/reader.h"
#include "runtime/counted.h"

namespace {

// A keyword at the column: its text with the blank behind it (the column advance is its length).
struct Keyword {
    const char* text;
    std::int32_t kind;   // what it gives: a definition or sub-kind
    std::int32_t count;  // the values that go with it (main keywords), or 0
};

// Main keywords of form B, in the order they are compared: kind, values.
constexpr Keyword form_b_main[] = {
    {"MILL ", 1, 5},   {"DRILL ", 2, 5}, {"SLOT ", 3, 6},   {"THREAD ", 4, 8},
    {"CHAMFR ", 5, 7}, {"BALL ", 6, 3},  {"FLYCUT ", 7, 8}, {"LOLIPOP ", 8, 6},
};
// Main keywords of form A.
constexpr Keyword form_a_main[] = {
    {"MILL ", 1, 3}, {"DRILL ", 2, 4}, {"SLOT ", 3, 6}, {"THREAD ", 4, 8}, {"BACKFACE ", 5, 7},
};
// Sub-keywords by definition kind, with the count of values they give (0: the main count).
constexpr Keyword drill_subs[] = {{"SPOT ", 1, 0}, {"TWIST ", 2, 0}};
constexpr Keyword slot_subs[] = {{"RADIAL ", 1, 4}, {"CORNER ", 2, 7}};
constexpr Keyword thread_subs[] = {{"FORM ", 1, 0}};
constexpr Keyword thread_hands[] = {{"RH ", 1, 0}, {"LH ", 2, 0}, {"NT ", 3, 0}};
constexpr Keyword chamfer_subs[] = {{"EXTERNAL ", 1, 8}, {"BACK ", 2, 8}};
constexpr char FRAME_KEYWORD[] = "FR";

constexpr std::int32_t FORM_B_NAME_COLUMN = 7;
constexpr std::int32_t FORM_A_NAME_MAX = 24;
constexpr std::int32_t TRAILING_NAME_MAX = 10;
constexpr std::int32_t UNNAMED_TOOL_VALUES = 3;
constexpr std::int32_t UNNAMED_TOOL_OPTIONAL_VALUES = 6;
constexpr std::int32_t MILL_LONG_VALUES = 7;
constexpr std::int32_t MILL_FULL_VALUES = 10;
constexpr double SLOT_ANGLE_DEFAULT = 270.0;
constexpr double SLOT_CORNER_ANGLE_DEFAULT = 180.0;
constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;

constinit fixed_line_kinds line_kinds = {0, {}, -1, 0};

void init(std::int32_t* result) {
    *result = FIXED_LINE_SYNTAX;
    motion_statement* statement = motion_statement_get();
    for (double& value : statement->values) value = MOTION_UNSET;
    line_kinds = {0, {}, -1, 0};
}

std::int32_t char_class_at(std::int32_t* character = nullptr) {
    const std::int32_t fold = 0;
    std::int32_t char_class = 0, code = 0;
    reader_char_class(&fold, &char_class, &code);
    if (character) *character = code;
    return char_class;
}

void skip_blanks() {
    while (char_class_at() == CHAR_BLANK) ++statement_reader_get()->reader_column;
}

// Whether the text stands at the column (without regard to case); the column moves behind it.
bool keyword_at(const char* text) {
    statement_reader* r = statement_reader_get();
    const auto length = static_cast<std::int32_t>(std::strlen(text));
    if (r->reader_column < 0 || r->reader_column + length > r->line_length + 1) return false;
    const std::int32_t from = r->reader_column + 1, start = 1;  // counted from 1
    if (substr_compare_nocase(&length, r->reader_line, &from, text, &start) != 0) return false;
    r->reader_column += length;
    return true;
}

template <std::size_t N>
const Keyword* keyword_of(const Keyword (&table)[N]) {
    skip_blanks();
    for (const Keyword& keyword : table)
        if (keyword_at(keyword.text)) return &keyword;
    return nullptr;
}

// Skips a name of letters (and, for wide names, digits, points and signs, blanks between them):
// the characters it held.
std::int32_t name_skip(bool letters_only, std::int32_t most) {
    std::int32_t kept = 0;
    for (;;) {
        const std::int32_t char_class = char_class_at();
        const bool part = char_class == CHAR_LETTER ||
                          (!letters_only && (char_class == CHAR_DIGIT || char_class == CHAR_POINT ||
                                             char_class == CHAR_SIGN));
        if (char_class == CHAR_BLANK && !letters_only) {
            ++statement_reader_get()->reader_column;
            continue;
        }
        if (!part || kept >= most) return kept;
        ++kept;
        ++statement_reader_get()->reader_column;
    }
}

// The sub-keywords of a definition kind: false when one that must stand is missing.
bool sub_keywords(std::int32_t kind, std::int32_t* count) {
    const Keyword* sub = nullptr;
    switch (kind) {
        case 2:
            sub = keyword_of(drill_subs);
            if (!sub) return false;
            break;
        case 3:
            sub = keyword_of(slot_subs);
            break;
        case 4:
            sub = keyword_of(thread_subs);
            if (const Keyword* hand = keyword_of(thread_hands)) {
                line_kinds.sub[1] = hand->kind;
            } else {
                return false;
            }
            break;
        case 5:
            sub = keyword_of(chamfer_subs);
            break;
        default:
            return true;
    }
    if (sub) {
        line_kinds.sub[0] = sub->kind;
        if (sub->count > 0) *count = sub->count;
    }
    return true;
}

void frame_keyword() {
    skip_blanks();
    line_kinds.frame_mode = keyword_at(FRAME_KEYWORD) ? 1 : 0;
}

// Reads a number item into value `at` (from 1). The result of the read: FIXED_LINE_READ, or
// FIXED_LINE_SYNTAX when the item is no number.
std::int32_t number_into(std::int32_t at) {
    statement_item* item = statement_item_get();
    item->expected_word_kind = EXPECT_ANY;
    statement_next_item();
    if (item->item_kind != ITEM_NUMBER) return FIXED_LINE_SYNTAX;
    if (at >= 1 && at <= STATEMENT_VALUE_COUNT)
        motion_statement_get()->values[at - 1] = item->item_value;
    return FIXED_LINE_READ;
}

bool digit_follows() {
    skip_blanks();
    const std::int32_t char_class = char_class_at();
    return char_class == CHAR_DIGIT || char_class == CHAR_POINT || char_class == CHAR_SIGN;
}

std::int32_t token() {
    return statement_reader_get()->token_kind;
}

// The values of form B: exactly `count`, or for kind 1 five, seven or ten.
std::int32_t form_b_values(std::int32_t kind, std::int32_t* count_out) {
    const std::int32_t count = *count_out;
    if (kind != 1) {
        for (std::int32_t at = 1; at <= count; ++at) {
            if (number_into(at) != FIXED_LINE_READ) return FIXED_LINE_SYNTAX;
            if (at < count && token() != TOKEN_LIST_DELIMITER)  // too few values, or no delimiter
                return token() == TOKEN_END ? FIXED_LINE_SYNTAX : FIXED_LINE_NUMBER_NOT_ENDED;
        }
        return token() == TOKEN_END ? FIXED_LINE_READ : FIXED_LINE_SYNTAX;
    }
    std::int32_t read = 0;
    while (read < STATEMENT_VALUE_COUNT && number_into(read + 1) == FIXED_LINE_READ) {
        ++read;
        if (token() != TOKEN_LIST_DELIMITER) break;
    }
    if (token() != TOKEN_END) return FIXED_LINE_SYNTAX;
    if (read != count && read != MILL_FULL_VALUES) return FIXED_LINE_SYNTAX;
    if (read == MILL_FULL_VALUES) {
        // Ten values take the places of the long layout (twelve): the last three behind two
        // unset ones. Seven values, a layout of its own elsewhere, are refused here.
        double* values = motion_statement_get()->values;
        for (std::int32_t at = MILL_FULL_VALUES - 1; at >= MILL_LONG_VALUES; --at)
            values[at + 2] = values[at];
        values[MILL_LONG_VALUES] = values[MILL_LONG_VALUES + 1] = MOTION_UNSET;
    }
    *count_out = read;
    return FIXED_LINE_READ;
}

}  // namespace

const fixed_line_kinds* fixed_line_kinds_get() {
    return &line_kinds;
}

void fixed_line_b_read(std::int32_t* result) {
    init(result);
    statement_reader* r = statement_reader_get();
    motion_statement_get()->statement_class = STATEMENT_TOOL_LINE_B;
    r->reader_column = FORM_B_NAME_COLUMN;
    (void)name_skip(/*letters_only=*/true, TOKEN_TEXT_SIZE);
    skip_blanks();
    if (char_class_at() != CHAR_LIST_DELIMITER) {
        *result = FIXED_LINE_NO_LIST_DELIMITER;
        return;
    }
    ++r->reader_column;
    const Keyword* main = keyword_of(form_b_main);
    if (!main) return;
    std::int32_t count = main->count;
    if (!sub_keywords(main->kind, &count)) return;
    frame_keyword();
    *result = form_b_values(main->kind, &count);
    if (*result != FIXED_LINE_READ) return;
    line_kinds.definition = main->kind;
    line_kinds.value_count = count;
}

void fixed_line_a_read(std::int32_t* result) {
    init(result);
    statement_reader* r = statement_reader_get();
    motion_statement* statement = motion_statement_get();
    r->reader_column = 0;
    if (!keyword_at(FIXED_FORM_A)) {
        statement->statement_class = STATEMENT_WORD;
        r->reader_column = 0;
        *result = -1;  // not a fixed-format line
        return;
    }
    statement->statement_class = STATEMENT_TOOL_LINE_A;
    r->reader_column = FIXED_FORM_A_COLUMN;
    const Keyword* main = nullptr;
    std::int32_t count = UNNAMED_TOOL_VALUES;
    if (char_class_at() == CHAR_LETTER) {
        (void)name_skip(/*letters_only=*/false, FORM_A_NAME_MAX);
        if (char_class_at() != CHAR_LIST_DELIMITER) {
            *result = FIXED_LINE_NO_LIST_DELIMITER;
            return;
        }
        const std::int32_t behind_name = ++r->reader_column;
        main = keyword_of(form_a_main);
        if (!main) {  // a second name, or the keyword in the name's own column
            skip_blanks();
            if (name_skip(/*letters_only=*/true, TOKEN_TEXT_SIZE) > 0 &&
                char_class_at() == CHAR_LIST_DELIMITER) {
                ++r->reader_column;
                main = keyword_of(form_a_main);
            }
        }
        if (!main) {
            r->reader_column = FIXED_FORM_A_COLUMN;
            main = keyword_of(form_a_main);
        }
        if (!main) r->reader_column = behind_name;
    }
    if (main) {
        count = main->count;
        if (!sub_keywords(main->kind, &count)) return;
        frame_keyword();
    }

    std::int32_t given = 0;
    for (; given < count; ++given) {
        if ((*result = number_into(given + 1)) != FIXED_LINE_READ) return;
        if (token() == TOKEN_END) break;
        if (token() != TOKEN_LIST_DELIMITER) {
            *result = FIXED_LINE_NUMBER_NOT_ENDED;
            return;
        }
    }
    if (given < count) ++given;  // the last read value ended the line
    const std::int32_t kind = main ? main->kind : 0;
    double* values = statement->values;
    if (token() != TOKEN_END) {
        if (kind == 0) {
            for (std::int32_t extra = 0; extra < UNNAMED_TOOL_OPTIONAL_VALUES && digit_follows();
                 ++extra) {
                if ((*result = number_into(++given)) != FIXED_LINE_READ) return;
                if (token() != TOKEN_LIST_DELIMITER) break;
            }
        } else if (digit_follows() && (kind == 3 || kind == 4 || kind == 5)) {
            if ((*result = number_into(++given)) != FIXED_LINE_READ) return;
        }
    }
    if (kind == 3 && given < STATEMENT_VALUE_COUNT && values[given] == MOTION_UNSET)
        values[given] = line_kinds.sub[0] == 2 ? SLOT_CORNER_ANGLE_DEFAULT : SLOT_ANGLE_DEFAULT;
    if (kind == 5 && line_kinds.sub[0] == 0 && given + 2 <= STATEMENT_VALUE_COUNT) {
        // Two lengths from the first value and the angles a and b of values 2 and 3.
        const double v = values[0];
        const double first = v / std::tan(values[1] * DEGREES_TO_RADIANS);
        const double second = first + v / std::tan(values[2] * DEGREES_TO_RADIANS);
        if (values[given] == MOTION_UNSET) values[given] = first;
        if (values[given + 1] == MOTION_UNSET) values[given + 1] = second;
    }
    if (token() != TOKEN_END) {
        skip_blanks();
        (void)name_skip(/*letters_only=*/false, TRAILING_NAME_MAX);
        skip_blanks();
        if (char_class_at() != CHAR_END) {
            *result = FIXED_LINE_NO_LIST_DELIMITER;
            return;
        }
    }
    line_kinds.definition = kind;
    line_kinds.value_count = given;
    if (line_kinds.frame_mode < 0) line_kinds.frame_mode = 0;
    *result = FIXED_LINE_READ;
}
