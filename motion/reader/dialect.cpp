// The dialect of format mode 2: words of another statement language turned into native words as
// the item reader meets them (in interpreter mode 1). A dialect word is replaced, kept, dropped
// or refuses the statement; some rules look at the next word first. The cycle word sets the
// dialect's flag (a second cycle word while it is set stays as it is); the cycle end word, once
// scanned, clears it.
#include <cstring>

#include "motion/reader/reader.h"
#include "runtime/counted.h"

namespace {

constexpr std::int32_t DIALECT_COMPARED = 6;  // characters compared of each word

enum class Rule {
    replace,     // by the native word
    drop,        // the word is not read
    refuse,      // the statement cannot be read (status -1)
    refuse_own,  // the same, by a rule of its own (status -2)
    pair,        // replaced when the next word is the pair word, else kept
    cycle,       // replaced and the flag set, kept while the flag is set
};
struct DialectWord {
    const char* text;
    Rule rule;
    const char* native;  // the replacement
    const char* pair;    // the next word a pair rule looks for
};
constexpr DialectWord dialect_words[] = {
    {"MOVETO", Rule::replace, "GOTO", nullptr}, {"MOVEBY", Rule::replace, "GODLTA", nullptr},
    {"ARC", Rule::replace, "CIRCLE", nullptr},  {"NOP", Rule::drop, nullptr, nullptr},
    {"SPLINE", Rule::refuse, nullptr, nullptr}, {"HELIX", Rule::refuse_own, nullptr, nullptr},
    {"FEED", Rule::pair, "FEDRAT", "RATE"},     {"CYCLE", Rule::cycle, "REPEAT", nullptr},
};
// The word that clears the flag when the item reader finds it as the previous token.
constexpr char CYCLE_END_WORD[] = "ENDCYC";

struct DialectState {
    std::int32_t flag = 0;
    char last_word[DIALECT_COMPARED + 1] = {};
};
constinit DialectState dialect;

bool same_word(const char* word, const char* text) {
    char padded[DIALECT_COMPARED];
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, text,
                std::strlen(text) < sizeof padded ? std::strlen(text) : sizeof padded);
    const std::int32_t width = DIALECT_COMPARED, start = 1;
    return substr_compare_nocase(&width, word, &start, padded, &start) == 0;
}

void native(const char* text, char* text_out, std::int32_t* length_out) {
    std::memset(text_out, ' ', ITEM_WIDTH);
    const auto length = static_cast<std::int32_t>(std::strlen(text));
    std::memcpy(text_out, text, static_cast<std::size_t>(length));
    *length_out = length;
}

}  // namespace

const char* dialect_last_word() {
    return dialect.last_word;
}

std::int32_t dialect_flag() {
    return dialect.flag;
}

void dialect_previous_token_check() {
    if (same_word(statement_reader_get()->token_text, CYCLE_END_WORD)) dialect.flag = 0;
}

void dialect_last_word_keep() {
    std::memcpy(dialect.last_word, statement_reader_get()->token_text, DIALECT_COMPARED);
    dialect.last_word[DIALECT_COMPARED] = '\0';
}

void word_translate(const char* word, const std::int32_t*, char* text_out, std::int32_t* length_out,
                    std::int32_t* status) {
    *status = 0;
    for (const DialectWord& entry : dialect_words) {
        if (!same_word(word, entry.text)) continue;
        switch (entry.rule) {
            case Rule::replace:
                native(entry.native, text_out, length_out);
                *status = 1;
                return;
            case Rule::drop:
                *status = 2;
                return;
            case Rule::refuse:
                *status = -1;
                return;
            case Rule::refuse_own:
                *status = -2;
                return;
            case Rule::cycle:
                if (dialect.flag != 0) return;  // a second one stays
                dialect.flag = 1;
                native(entry.native, text_out, length_out);
                *status = 1;
                return;
            case Rule::pair: {
                statement_reader* r = statement_reader_get();
                const std::int32_t column = r->reader_column, kind = r->token_kind;
                char saved[TOKEN_TEXT_SIZE];
                std::memcpy(saved, r->token_text, sizeof saved);
                const std::int32_t saved_length = r->token_length;
                const std::int32_t width = ITEM_WIDTH;
                reader_next_token(&width);
                if (r->token_kind == TOKEN_WORD && same_word(r->token_text, entry.pair)) {
                    native(entry.native, text_out, length_out);
                    *status = 1;
                    return;
                }
                r->reader_column = column;  // not the pair: the scanner is put back
                r->token_kind = kind;
                std::memcpy(r->token_text, saved, sizeof saved);
                r->token_length = saved_length;
                return;
            }
        }
    }
}
