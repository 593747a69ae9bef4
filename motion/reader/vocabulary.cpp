// The word vocabulary: the built-in words and those of a vocabulary file, each a hash and a word
// code in one chain, and the lookup that turns a word of a statement into its code. Words are
// never compared by their text: the letters and digits among a word's first six characters are
// hashed, and the first entry of the chain with that hash gives the code.
//
// A vocabulary file is a text file of lines "WORD code": leading white space, the word (the
// characters above 32), white space, the code as a decimal integer; the rest of the line is
// ignored. An empty line adds an entry of hash 0 and code 0.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "motion/lists/lists.h"
#include "motion/reader/reader.h"
#include "runtime/config.h"
#include "runtime/counted.h"
#include "runtime/fileunit.h"
#include "runtime/heap.h"
#include "runtime/log.h"

namespace {

struct BuiltinWord {
    const char* text;
    std::int32_t code;
};
constexpr BuiltinWord builtin_words[] = {
#include "data/motion_builtin_words.inc"
};
static_assert(std::size(builtin_words) == VOCABULARY_BUILTIN_COUNT, "32 built-in words");

// The file of each set, by default found in the data directory, and the variable that may name
// another file.
constexpr const char* default_file_names[VOCABULARY_SETS] = {"mwords0", "mwords1", "mwords2"};
constexpr const char* set_variables[VOCABULARY_SETS] = {"MDDXF_WORDS0", "MDDXF_WORDS1",
                                                        "MDDXF_WORDS2"};
constexpr std::int32_t VOCABULARY_POOL_KILOBYTES = 32;
constexpr std::int32_t READ_ONLY = 1;
constexpr std::int32_t OPEN_MODE = 0;
constexpr std::int32_t LINE_LENGTH_CODE = 8;  // the unit's line length (file_unit_set_attr)
constexpr std::int32_t VOCABULARY_LINE_MAX = 1024;

struct VocabularyState {
    counted_string file_names[VOCABULARY_SETS] = {};  // back to the defaults at every lookup
    std::int32_t loaded_set = 0;                      // 0 none, else the set plus 1
    vocabulary_entry* head = nullptr;                 // first entry of the chain
    node_pool* pool = nullptr;                        // holds the chain
};
constinit VocabularyState vocabulary;

bool is_space(char c) {
    return static_cast<signed char>(c) <= ' ';
}

bool is_letter_or_digit(char c) {
    const auto code = static_cast<unsigned char>(c);
    return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ||
           (code >= '0' && code <= '9');
}

// The code text of a file line: an optional sign and digits; anything else gives 0. Held to the
// 32-bit range.
std::int32_t code_of(const char* text, std::size_t length) {
    std::size_t at = 0;
    bool negative = false;
    if (at < length && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::int64_t value = 0;
    for (; at < length && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > std::numeric_limits<std::int32_t>::max()) {
            value = std::numeric_limits<std::int32_t>::max();
            break;
        }
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

vocabulary_entry* entry_append(const node_pool* pool, vocabulary_entry** head,
                               vocabulary_entry* last, std::int32_t hash, std::int32_t code) {
    auto* entry = static_cast<vocabulary_entry*>(
        pool_calloc(pool, 1, sizeof(vocabulary_entry), __LINE__, __FILE__));
    if (!entry) return nullptr;
    entry->hash = hash;
    entry->word_code = code;
    if (last)
        last->next = entry;
    else
        *head = entry;
    return entry;
}

// One line of the file: its word's hash and its code.
void line_entry(const char* line, std::size_t length, std::int32_t* hash, std::int32_t* code) {
    std::size_t at = 0;
    while (at < length && is_space(line[at])) ++at;
    const std::size_t word_begin = at;
    while (at < length && !is_space(line[at])) ++at;
    const std::string word(line + word_begin, at - word_begin);
    while (at < length && is_space(line[at])) ++at;
    const std::size_t code_begin = at;
    while (at < length && !is_space(line[at])) ++at;
    *hash = word_hash(word.c_str());
    *code = code_of(line + code_begin, at - code_begin);
}

// Opens the text unit of a name; the unit, or a negative status.
std::int32_t open_text(const counted_string& name) {
    std::int32_t unit = -1;
    file_unit_open_mode2(&name, &READ_ONLY, &OPEN_MODE, &unit);
    return unit;
}

// The unit of the set's file: its own name, the variable's file, the default found in the data
// directories (which then becomes the set's name). Negative when none opens.
std::int32_t open_set_file(std::int32_t set) {
    std::int32_t unit = open_text(vocabulary.file_names[set]);
    if (unit >= 0) return unit;
    if (const char* named = env_get(set_variables[set]); named && *named) {
        counted_string counted{};
        if (counted_string_from_c(named, &counted) == 0) unit = open_text(counted);
        if (unit >= 0) return unit;
    }
    counted_string resolved{};
    std::int32_t status = 0;
    data_file_resolve(&vocabulary.file_names[set], &resolved, &status);
    if (status < 0) return status;
    vocabulary.file_names[set] = resolved;
    return open_text(resolved);
}

void chain_drop() {
    if (vocabulary.pool) (void)node_pool_delete(vocabulary.pool, __LINE__, __FILE__);
    vocabulary.pool = nullptr;
    vocabulary.head = nullptr;
    vocabulary.loaded_set = 0;
}

// Loads the set: true when its chain is in place.
bool set_load(std::int32_t set) {
    const std::int32_t unit = open_set_file(set);
    if (unit < 0) {
        msg_printf("The motion word vocabulary %.*s cannot be read\n",
                   vocabulary.file_names[set].length, vocabulary.file_names[set].text);
        return false;
    }
    chain_drop();
    vocabulary.pool = node_pool_create(VOCABULARY_POOL_KILOBYTES, "vocabulary", __LINE__, __FILE__);
    vocabulary_entry* head = nullptr;
    if (vocabulary.pool) (void)vocabulary_chain_build(&unit, vocabulary.pool, &head);
    std::int32_t closing = unit, status = 0;
    const std::int32_t keep = 0;
    (void)file_unit_close(&closing, &keep, &status);
    if (!head) {
        chain_drop();
        return false;
    }
    vocabulary.head = head;
    vocabulary.loaded_set = set + 1;
    return true;
}

}  // namespace

std::int32_t word_hash(const char* text) {
    constexpr double HASH_MAX = std::numeric_limits<std::int32_t>::max();
    double hash = 0.0;
    for (std::int32_t position = 1; text[position - 1] != '\0'; ++position) {
        const std::int32_t code = static_cast<signed char>(text[position - 1]);
        const double base = code > 63 ? code - 63 : 63 - code;
        double power = 1.0;
        for (std::int32_t k = 0; k < position && power <= HASH_MAX; ++k) power *= base;
        hash = static_cast<double>(static_cast<std::int64_t>(hash + power));
        if (hash > HASH_MAX) return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(hash);
}

const char* vocabulary_builtin_text(std::int32_t position) {
    if (position < 1 || position > VOCABULARY_BUILTIN_COUNT) return nullptr;
    return builtin_words[position - 1].text;
}

std::int32_t vocabulary_builtin_code(std::int32_t position) {
    if (position < 1 || position > VOCABULARY_BUILTIN_COUNT) return VOCABULARY_NOT_FOUND;
    return builtin_words[position - 1].code;
}

std::int32_t vocabulary_chain_build(const std::int32_t* unit, const node_pool* pool,
                                    vocabulary_entry** head) {
    *head = nullptr;
    vocabulary_entry* last = nullptr;
    for (const BuiltinWord& word : builtin_words) {
        last = entry_append(pool, head, last, word_hash(word.text), word.code);
        if (!last) return -1;
    }
    std::int32_t status = 0;
    file_unit_set_attr(unit, &LINE_LENGTH_CODE, &VOCABULARY_LINE_MAX, &status);
    std::vector<char> line(VOCABULARY_LINE_MAX);
    for (;;) {
        std::int32_t count = 0;
        file_unit_read_text(unit, &count, line.data(), &status);
        if (status == FILE_END) return 0;
        if (status < 0) {
            msg_printf("The motion word vocabulary is damaged: status %d\n", status);
            return -1;
        }
        std::int32_t hash = 0, code = 0;
        line_entry(line.data(), static_cast<std::size_t>(count > 0 ? count : 0), &hash, &code);
        last = entry_append(pool, head, last, hash, code);
        if (!last) return -1;
    }
}

void vocabulary_reset() {
    vocabulary.loaded_set = 0;
}

std::int32_t vocabulary_word_code(const std::int32_t* set, const char* word) {
    (void)mem_init(mem_error_report);  // the pooled heap, when the program has not set it up
    for (std::int32_t at = 0; at < VOCABULARY_SETS; ++at)
        counted_set(vocabulary.file_names[at], default_file_names[at]);
    if (*set < 0 || *set >= VOCABULARY_SETS) return VOCABULARY_NOT_FOUND;
    if (vocabulary.loaded_set != *set + 1 && !set_load(*set)) return VOCABULARY_NOT_FOUND;

    char key[VOCABULARY_KEY_LENGTH + 1] = {};
    std::int32_t key_length = 0;
    for (std::int32_t at = 0; at < VOCABULARY_KEY_LENGTH && word[at] != '\0'; ++at) {
        if (!is_letter_or_digit(word[at])) continue;
        const auto code = static_cast<unsigned char>(word[at]);
        key[key_length++] =
            static_cast<char>(code >= 'a' && code <= 'z' ? code - ('a' - 'A') : code);
    }
    const std::int32_t hash = word_hash(key);
    for (const vocabulary_entry* entry = vocabulary.head; entry; entry = entry->next)
        if (entry->hash == hash) return entry->word_code;
    return VOCABULARY_NOT_FOUND;
}
