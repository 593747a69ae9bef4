// Statement items and the name store. An item is a major word, a minor word, a number or a
// macro name, read with the delimiter behind it; words become word codes through the vocabulary,
// names the values stored for them. The name store is one array of 32-bit words counted from 1:
// the bottom area grows up (macro call frames, label and repeat tables), the top area grows down
// (name records, newest lowest).
//
// Name record (top area; also the argument records of a call frame), words:
//   NAME_WORDS   the name, NAME_WIDTH characters blank-padded, four to a word
//   1            the item kind
//   1            the word code (kinds 1 and 2)
//   2            the source position (kind 4), or the double of a number (kind 3, copied as
//                two words, never read through a cast)
#include <algorithm>
#include <cstring>
#include <memory>

#include "motion/reader/reader.h"
#include "runtime/counted.h"
#include "runtime/fileunit.h"
#include "services/shared/motion_services.h"

namespace {

// The fixed major words, each compared over the item width without regard to case, and the
// format modes that know them (bit 1 mode 1, bit 2 mode 2). The last is compared over its own
// width.
struct FixedWord {
    const char* text;
    std::int32_t code;
    std::int32_t modes;
};
constexpr std::int32_t MODES_1_AND_2 = 0x6, MODE_1_ONLY = 0x2;
constexpr FixedWord fixed_words[] = {
    {"PARTNO", WORD_CODE_FIXED_A, MODES_1_AND_2}, {"PPRINT", WORD_CODE_FIXED_B, MODES_1_AND_2},
    {"INSERT", WORD_CODE_FIXED_C, MODE_1_ONLY},   {"REMARK", WORD_CODE_FIXED_D, MODES_1_AND_2},
    {"TITLE", WORD_CODE_FIXED_E, MODES_1_AND_2},
};
constexpr std::size_t FIXED_WORD_OWN_WIDTH = std::size(fixed_words) - 1;

// Repeat records (measured with a mode other than NAME_RECORD_MODE): words by kind.
constexpr std::int32_t REPEAT_RECORD_WORDS = 8;
constexpr std::int32_t WORDS_PER_DOUBLE = 2;
constexpr std::int32_t VOCABULARY_SET = 0;

struct ItemState {
    statement_item item = {};
    std::unique_ptr<std::int32_t[]> store;  // the name store, word k at k - 1
    std::int32_t store_size = 0;
    std::int32_t source_format_word = 0;
};
ItemState items;

std::int32_t& word_at(std::int32_t position) {
    std::int32_t* word = name_store_word(position);
    static std::int32_t spare = 0;  // what a position outside the store reads and writes
    if (!word) {
        spare = 0;
        return spare;
    }
    return *word;
}

bool in_store(std::int32_t position, std::int32_t count) {
    return position >= 1 && count >= 0 &&
           static_cast<std::int64_t>(position) + count - 1 <= items.store_size;
}

// The token's text as a name: NAME_WIDTH characters, blank-padded.
void token_name(char name[NAME_WIDTH]) {
    const statement_reader* r = statement_reader_get();
    std::memset(name, ' ', NAME_WIDTH);
    const std::int32_t length = r->token_length < NAME_WIDTH ? r->token_length : NAME_WIDTH;
    std::memcpy(name, r->token_text, static_cast<std::size_t>(length > 0 ? length : 0));
}

bool name_matches(std::int32_t position, const char name[NAME_WIDTH]) {
    if (!in_store(position, NAME_WORDS)) return false;
    char stored[NAME_WIDTH];
    std::memcpy(stored, name_store_word(position), NAME_WIDTH);
    const std::int32_t width = NAME_WIDTH, start = 1;  // from the first character
    return substr_compare_nocase(&width, stored, &start, name, &start) == 0;
}

// Whether a word item found in the store or an argument table is taken where the caller
// expects what it expects.
bool word_taken(std::int32_t kind) {
    const std::int32_t expected = items.item.expected_word_kind;
    return expected > EXPECT_MINOR_WORD || expected == kind;
}

std::int32_t record_length(std::int32_t kind) {
    std::int32_t length = 0;
    name_record_length(&NAME_RECORD_MODE, &kind, &length);
    return length;
}

// The fixed major words of the dialect: 1 with the item set when the token is one.
bool fixed_word_match() {
    const statement_reader* r = statement_reader_get();
    const std::int32_t mode_bit = 1 << r->statement_format_mode;
    for (std::size_t at = 0; at < std::size(fixed_words); ++at) {
        const FixedWord& fixed = fixed_words[at];
        if (r->statement_format_mode < 1 || r->statement_format_mode > 2) return false;
        if ((fixed.modes & mode_bit) == 0) continue;
        char padded[ITEM_WIDTH];
        std::memset(padded, ' ', sizeof padded);
        const std::size_t length = std::strlen(fixed.text);
        std::memcpy(padded, fixed.text, length);
        const std::int32_t width =
            at == FIXED_WORD_OWN_WIDTH ? static_cast<std::int32_t>(length) : ITEM_WIDTH;
        const std::int32_t start = 1;
        if (substr_compare_nocase(&width, r->token_text, &start, padded, &start) != 0) continue;
        items.item.item_kind = ITEM_MAJOR_WORD;
        items.item.item_code[0] = fixed.code;
        return true;
    }
    return false;
}

bool dialect_read() {
    const statement_reader* r = statement_reader_get();
    return r->statement_format_mode == 2 && reader_interpreter_mode() == 1;
}

// What became of a word token.
enum class WordOutcome { item, refused, dropped };

// A word token: macro argument, stored name, or (after the dialect's translation) vocabulary
// word.
WordOutcome word_item() {
    statement_item& item = items.item;
    statement_reader* r = statement_reader_get();
    if (r->source_kind != SOURCE_STATEMENTS) macro_argument_find();
    if (item.item_kind == ITEM_NONE) name_store_find(&NAME_RECORD_MODE);
    if (item.item_kind == ITEM_NONE && dialect_read()) {
        char text[ITEM_WIDTH];
        std::int32_t length = 0, status = 0;
        const std::int32_t flag = 0;
        word_translate(r->token_text, &flag, text, &length, &status);
        if (status < 0) {
            r->token_kind = TOKEN_NONE;
            return WordOutcome::refused;
        }
        if (status == 2) return WordOutcome::dropped;
        if (status == 1) {
            std::memset(r->token_text, ' ', sizeof r->token_text);
            std::memcpy(r->token_text, text, sizeof text);
            r->token_length = length;
        }
    }
    if (item.item_kind == ITEM_NONE) {
        char word[TOKEN_TEXT_SIZE + 1] = {};
        std::memcpy(word, r->token_text, TOKEN_TEXT_SIZE);
        const std::int32_t code = vocabulary_word_code(&VOCABULARY_SET, word);
        if (code >= 0) {
            item.item_kind = item.expected_word_kind == EXPECT_MAJOR_WORD ||
                                     item.expected_word_kind == EXPECT_MINOR_WORD
                                 ? item.expected_word_kind
                                 : ITEM_MINOR_WORD;
            item.item_code[0] = code == WORD_CODE_COPY && reader_interpreter_mode() != 1
                                    ? WORD_CODE_COPY_RUN
                                    : code;
        }
    }
    if (item.item_kind != ITEM_NONE && dialect_read()) dialect_last_word_keep();
    return WordOutcome::item;
}

}  // namespace

statement_item* statement_item_get() {
    return &items.item;
}

void source_format_word_set(std::int32_t word) {
    items.source_format_word = word;
}

std::int32_t source_format_word_get() {
    return items.source_format_word;
}

void name_store_layout(std::int32_t words) {
    if (words < NAME_STORE_HEADER_WORDS + 2) words = NAME_STORE_HEADER_WORDS + 2;
    // A store of the same size is cleared in place: every run lays the store out afresh, and a
    // new block for each run cost more than the run of a short program.
    if (items.store && items.store_size == words)
        std::fill_n(items.store.get(), static_cast<std::size_t>(words), 0);
    else
        items.store = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(words));
    items.store_size = words;
    word_at(NAME_STORE_NEXT_FREE) = NAME_STORE_HEADER_WORDS + 1;
    word_at(NAME_STORE_TOP) = words;
    word_at(words) = words;  // the top area is empty: its lowest used position is the top word
}

std::int32_t* name_store_word(std::int32_t position) {
    if (!items.store || position < 1 || position > items.store_size) return nullptr;
    return &items.store[static_cast<std::size_t>(position) - 1];
}

std::int32_t name_store_size() {
    return items.store_size;
}

std::int32_t name_store_alloc(const std::int32_t* mode, const std::int32_t* count,
                              std::int32_t* position) {
    *position = 0;
    if (!items.store || *count < 0) return 0;
    const std::int32_t top = word_at(NAME_STORE_TOP);
    const std::int64_t next_free = word_at(NAME_STORE_NEXT_FREE);
    const std::int64_t lowest = word_at(top);
    if (*mode == NAME_STORE_FROM_TOP) {
        if (lowest - *count <= next_free) {
            reader_error_record(READER_ERROR_STORE_FULL);
            return 0;
        }
        word_at(top) = static_cast<std::int32_t>(lowest - *count);
        *position = word_at(top);
        return 1;
    }
    if (next_free + *count >= lowest) {  // the word behind the block is zeroed too
        reader_error_record(READER_ERROR_STORE_FULL);
        return 0;
    }
    *position = static_cast<std::int32_t>(next_free);
    word_at(NAME_STORE_NEXT_FREE) = static_cast<std::int32_t>(next_free + *count);
    std::memset(name_store_word(*position), 0, static_cast<std::size_t>(*count + 1) * 4);
    return 1;
}

void name_record_length(const std::int32_t* mode, const std::int32_t* kind, std::int32_t* length) {
    if (*mode == NAME_RECORD_MODE) {
        *length =
            *kind == ITEM_NUMBER || *kind == ITEM_SOURCE_POSITION ? NAME_WORDS + 3 : NAME_WORDS + 2;
        return;
    }
    switch (*kind) {
        case ITEM_NUMBER:
            *length = REPEAT_RECORD_WORDS + WORDS_PER_DOUBLE;
            return;
        case ITEM_MINOR_WORD:
            *length = REPEAT_RECORD_WORDS + 3 * WORDS_PER_DOUBLE;
            return;
        default:
            *length = REPEAT_RECORD_WORDS;
    }
}

std::int32_t name_define(const char* name) {
    const std::int32_t length = record_length(items.item.item_kind);
    std::int32_t position = 0;
    if (!name_store_alloc(&NAME_STORE_FROM_TOP, &length, &position)) return 0;
    std::memcpy(name_store_word(position), name, NAME_WIDTH);
    const std::int32_t value_position = position + NAME_WORDS;
    name_value_store(&value_position);
    return 1;
}

void name_value_store(const std::int32_t* position) {
    const statement_item& item = items.item;
    if (!in_store(*position, 3)) return;
    word_at(*position) = item.item_kind;
    switch (item.item_kind) {
        case ITEM_NUMBER:
            std::memcpy(name_store_word(*position + 1), &item.item_value, sizeof item.item_value);
            return;
        case ITEM_SOURCE_POSITION:
            word_at(*position + 1) = item.item_code[0];
            word_at(*position + 2) = item.item_code[1];
            return;
        default:
            word_at(*position + 1) = item.item_code[0];
    }
}

void name_value_load(const std::int32_t* position) {
    statement_item& item = items.item;
    item.item_kind = ITEM_NONE;
    if (!in_store(*position, 2)) return;
    item.item_kind = word_at(*position);
    switch (item.item_kind) {
        case ITEM_NUMBER:
            if (!in_store(*position, 3)) break;
            std::memcpy(&item.item_value, name_store_word(*position + 1), sizeof item.item_value);
            return;
        case ITEM_SOURCE_POSITION:
            if (!in_store(*position, 3)) break;
            item.item_code[0] = word_at(*position + 1);
            item.item_code[1] = word_at(*position + 2);
            return;
        default:
            item.item_code[0] = word_at(*position + 1);
            return;
    }
    item.item_kind = ITEM_NONE;
}

void name_store_find(const std::int32_t* mode) {
    statement_item& item = items.item;
    item.item_kind = ITEM_NONE;
    if (!items.store) return;
    char name[NAME_WIDTH];
    token_name(name);
    const std::int32_t top = word_at(NAME_STORE_TOP);
    for (std::int32_t position = word_at(top); position < top;) {
        const std::int32_t value_position = position + NAME_WORDS;
        const std::int32_t stored_kind = word_at(value_position);
        const std::int32_t next = position + record_length(stored_kind);
        if (name_matches(position, name)) {
            name_value_load(&value_position);
            if (*mode <= 0) {
                if (item.item_kind == ITEM_SOURCE_POSITION) return;
            } else if (item.item_kind == ITEM_NUMBER) {
                return;
            } else if (item.item_kind == ITEM_MAJOR_WORD || item.item_kind == ITEM_MINOR_WORD) {
                if (items.source_format_word == FORMAT_WORD_MODAL &&
                    item.expected_word_kind <= EXPECT_MINOR_WORD) {
                    item.item_kind = item.expected_word_kind;
                    return;
                }
                if (word_taken(item.item_kind)) return;
            }
            item.item_kind = ITEM_NONE;
        }
        position = next;
    }
}

void macro_argument_find() {
    statement_item& item = items.item;
    item.item_kind = ITEM_NONE;
    if (statement_reader_get()->source_kind == SOURCE_STATEMENTS || !items.store) return;
    const std::int32_t table = word_at(NAME_STORE_ARGUMENTS);
    if (!in_store(table, 1)) return;
    char name[NAME_WIDTH];
    token_name(name);
    std::int32_t position = table + 1;
    for (std::int32_t argument = 0; argument < word_at(table); ++argument) {
        const std::int32_t value_position = position + NAME_WORDS;
        if (!in_store(value_position, 1)) return;
        const std::int32_t next = position + record_length(word_at(value_position));
        if (name_matches(position, name)) {
            name_value_load(&value_position);
            if (item.item_kind == ITEM_NUMBER) return;
            if ((item.item_kind == ITEM_MAJOR_WORD || item.item_kind == ITEM_MINOR_WORD) &&
                word_taken(item.item_kind))
                return;
            item.item_kind = ITEM_NONE;
        }
        position = next;
    }
}

void macro_label_find(const std::int32_t* label, std::int32_t position[2], std::int32_t* found) {
    *found = 0;
    const std::int32_t table = items.store ? word_at(NAME_STORE_LABELS) : 0;
    if (!in_store(table, 1)) return;
    for (std::int32_t entry = 0; entry < word_at(table); ++entry) {
        const std::int32_t at = table + 1 + 3 * entry;
        if (!in_store(at, 3)) return;
        if (word_at(at) != *label) continue;
        position[0] = word_at(at + 1);
        position[1] = word_at(at + 2);
        *found = 1;
        return;
    }
}

void source_position_set(const std::int32_t position[2]) {
    statement_reader* r = statement_reader_get();
    if (r->source_kind == SOURCE_FILE) {
        std::int32_t status = 0;
        file_unit_seek_block(&r->file_unit, position, &status);
        return;
    }
    r->in_memory_position[0] = position[0];
    r->in_memory_position[1] = position[1];
}

void statement_next_item() {
    statement_item& item = items.item;
    statement_reader* r = statement_reader_get();
    const std::int32_t width = ITEM_WIDTH;
    for (;;) {  // again after a word the dialect drops
        item.item_kind = ITEM_NONE;
        dialect_previous_token_check();
        reader_next_token(&width);
        if (r->token_kind != TOKEN_WORD) break;
        const WordOutcome outcome = word_item();
        if (outcome == WordOutcome::refused) return;
        if (outcome == WordOutcome::dropped) continue;
        if (fixed_word_match()) {
            r->token_kind = TOKEN_WORD_DELIMITER;  // as if a word delimiter followed
            return;
        }
        reader_next_token(&width);  // the delimiter behind the item
        return;
    }
    switch (r->token_kind) {
        case TOKEN_NONE:
            return;
        case TOKEN_NUMBER: {
            std::int32_t status = 0;
            number_text_convert(r->token_text, &r->token_length, &item.item_value, &status);
            item.item_kind = status == 0 ? ITEM_NUMBER : ITEM_NONE;
            reader_next_token(&width);  // the delimiter behind the item
            return;
        }
        default:  // an end, a delimiter, a record mark or a refused long name: no item
            r->token_kind = TOKEN_NONE;
            return;
    }
}

void name_definition() {
    statement_item& item = items.item;
    statement_reader* r = statement_reader_get();
    motion_statement* statement = motion_statement_get();
    const bool major_word = item.item_kind == ITEM_MAJOR_WORD;
    bool nested = false;
    if (!major_word) {
        char word[TOKEN_TEXT_SIZE + 1] = {};
        std::memcpy(word, r->token_text, TOKEN_TEXT_SIZE);
        const std::int32_t values = NAME_RECORD_MODE, macros = 0;
        bool defined =
            item.item_kind != ITEM_NONE || vocabulary_word_code(&VOCABULARY_SET, word) >= 0;
        if (!defined) name_store_find(&values);
        if (!defined && item.item_kind == ITEM_NONE) name_store_find(&macros);
        defined = defined || item.item_kind != ITEM_NONE;
        if (defined) {
            reader_error_record(READER_ERROR_REDEFINITION);
            return;
        }
        char name[NAME_WIDTH];
        token_name(name);
        item.item_kind = ITEM_SOURCE_POSITION;
        statement_position_get(item.item_code);
        if (!name_define(name)) return;  // the store is full: the run ends
        nested = r->source_kind != SOURCE_STATEMENTS;
    }

    item.expected_word_kind = EXPECT_MAJOR_WORD;
    statement_next_item();
    if (item.item_kind != ITEM_MAJOR_WORD || item.item_code[0] != WORD_CODE_MACRO_HEADER) {
        reader_error_record(major_word ? READER_ERROR_MAJOR_WORD_ASSIGNED
                                       : READER_ERROR_NOT_A_MACRO);
        return;
    }
    if (major_word) {
        reader_error_record(READER_ERROR_REDEFINITION);
        return;
    }
    if (nested) reader_error_record(READER_ERROR_NESTED_MACRO);

    // The body is skipped up to the line that ends the macro.
    const double header_number = statement->statement_number;
    for (;;) {
        (void)statement_fetch();
        if (statement->statement_class != STATEMENT_TEXT_LINE) {
            statement->statement_number = header_number;
            reader_statement_number_set(header_number);
            reader_error_record(READER_ERROR_MACRO_WITHOUT_END);
            return;
        }
        statement->statement_class = STATEMENT_WORD;
        item.expected_word_kind = EXPECT_MAJOR_WORD;
        statement_next_item();
        if (item.item_kind == ITEM_MAJOR_WORD && item.item_code[0] == WORD_CODE_MACRO_END &&
            r->token_kind == TOKEN_END)
            return;
    }
}
