// Store settings: the mode settings with their range checks, the option word list (stored by the
// occurrence model) and the texts of the session's settings record.
#include "entitydb/settings.h"

#include <cstdint>
#include <cstring>

#include "runtime/heap.h"
#include "services/objstore/objstore.h"

namespace {
constexpr std::int32_t SESSION_TEXTS = 4;
// A text of exactly this many characters leaves no room in its field for a closing zero, which is
// why full_texts reserves one character more for each text.
constexpr std::int32_t SESSION_TEXT_CAPACITY = 132;  // characters of one text field
// The default words are written out in two places, settings_words_default and settings_words_set.
// Both lists must keep exactly this many entries, because the arrays are sized from this number.
constexpr std::int32_t DEFAULT_WORDS = 3;

struct SettingsState {
    std::int32_t positive_a = 0;
    std::int32_t positive_b = 0;
    std::int32_t positive_c = 0;
    std::int32_t s720032 = 0;        // 0 or 1
    // Starts at 2 and not at 0 like its neighbours, because 0 lies outside the range its setter
    // accepts.
    std::int32_t s720032_level = 2;  // 2 to 5
    std::int32_t s720032_b = 0;      // 0 or 1
    std::int32_t s720011 = 0;        // 0, 1 or 2
    std::int32_t s720012 = 0;        // 0 or 1
    std::int32_t s720012_b = 0;      // 0 or 1
    std::int32_t s720017 = 0;        // 0 or 1
    std::int32_t word = 0;
    std::uint8_t byte = 0;
    std::uint8_t flag = 0;
    std::uint8_t words_done = 0;  // settings_init has stored the default list
    // Copies of session texts that fill their whole field, one per text, zero-terminated.
    char full_texts[SESSION_TEXTS][SESSION_TEXT_CAPACITY + 1] = {};
};
}  // namespace
// With constinit the start values are in place before any dynamic initialisation runs, so a
// setting can be read or set from start-up code in any order.
static constinit SettingsState settings_state;

// ---- Settings -----------------------------------------------------------------------------------
static std::int32_t positive(std::int32_t value) {
    return value > 0 ? 1 : 0;
}

// Stores value when it lies in low..high, else raises the code and keeps the setting.
static void ranged_set(std::int32_t* setting, std::int32_t value, std::int32_t low,
                       std::int32_t high, message_code code, const char* name) {
    // Both bounds are accepted. The report unwinds out of the function, so the assignment below is
    // reached only with a value in range, and a refused value leaves the old setting in force.
    if (value < low || value > high)
        report_error_code(__FILE__, __LINE__, code, "%s: %d is outside %d to %d", name, value, low,
                          high);
    *setting = value;
}

// Stores only whether the value is above zero, but answers the value as given: 5 stores 1 and
// answers 5, -3 stores 0 and answers -3. The getter therefore need not give back what the setter
// returned. The b and c settings work the same way.
std::int32_t setting_positive_a_set(std::int32_t value) {
    settings_state.positive_a = positive(value);
    return value;
}
std::int32_t setting_positive_a_get() {
    return settings_state.positive_a;
}
std::int32_t setting_positive_b_set(std::int32_t value) {
    settings_state.positive_b = positive(value);
    return value;
}
std::int32_t setting_positive_b_get() {
    return settings_state.positive_b;
}
std::int32_t setting_positive_c_set(std::int32_t value) {
    settings_state.positive_c = positive(value);
    return value;
}
std::int32_t setting_positive_c_get() {
    return settings_state.positive_c;
}
// Gives the same value twice, through the pointer and as the result. The pointer is written
// without a test, so it must not be null.
std::int32_t setting_positive_c_get_ba(std::int32_t* value_out) {
    *value_out = settings_state.positive_c;
    return *value_out;
}

// The answer is 0 whenever the call returns at all; a value out of range leaves through the raised
// error instead of a status.
std::int32_t setting_720032_set(std::int32_t value) {
    ranged_set(&settings_state.s720032, value, 0, 1, SETTING_720032_RANGE, "setting_720032");
    return 0;
}
std::int32_t setting_720032_get() {
    return settings_state.s720032;
}
// Shares its error code with the two other 720032 settings, so only the name in the message tells
// which of them was refused.
std::int32_t setting_720032_level_set(std::int32_t value) {
    ranged_set(&settings_state.s720032_level, value, 2, 5, SETTING_720032_RANGE,
               "setting_720032_level");
    return 0;
}
std::int32_t setting_720032_level_get() {
    return settings_state.s720032_level;
}
std::int32_t setting_720032_b_set(std::int32_t value) {
    ranged_set(&settings_state.s720032_b, value, 0, 1, SETTING_720032_RANGE, "setting_720032_b");
    return 0;
}
std::int32_t setting_720032_b_get() {
    return settings_state.s720032_b;
}
std::int32_t setting_720011_set(std::int32_t value) {
    ranged_set(&settings_state.s720011, value, 0, 2, SETTING_720011_RANGE, "setting_720011");
    return 0;
}
std::int32_t setting_720011_get() {
    return settings_state.s720011;
}
std::int32_t setting_720012_set(std::int32_t value) {
    ranged_set(&settings_state.s720012, value, 0, 1, SETTING_720012_RANGE, "setting_720012");
    return 0;
}
std::int32_t setting_720012_get() {
    return settings_state.s720012;
}
std::int32_t setting_720012_b_set(std::int32_t value) {
    ranged_set(&settings_state.s720012_b, value, 0, 1, SETTING_720012_RANGE, "setting_720012_b");
    return 0;
}
std::int32_t setting_720012_b_get() {
    return settings_state.s720012_b;
}
void setting_720017_set(std::int32_t value) {
    ranged_set(&settings_state.s720017, value, 0, 1, SETTING_720017_RANGE, "setting_720017");
}
std::int32_t setting_720017_get() {
    return settings_state.s720017;
}

std::int32_t setting_word_set(std::int32_t value) {
    settings_state.word = value;
    return value;
}
std::int32_t setting_word_get() {
    return settings_state.word;
}
// Keeps the low eight bits but answers the full argument: 256 stores 0 and answers 256, -1 stores
// 255 and answers -1. No range is checked here or in setting_flag_set.
std::int32_t setting_byte_set(std::int32_t value) {
    settings_state.byte = static_cast<std::uint8_t>(value & 0xFF);
    return value;
}
std::uint8_t setting_byte_get() {
    return settings_state.byte;
}
std::int32_t setting_flag_set(std::int32_t value) {
    settings_state.flag = static_cast<std::uint8_t>(value & 0xFF);
    return value;
}
std::uint8_t setting_flag_get() {
    return settings_state.flag;
}

// ---- Option words -------------------------------------------------------------------------------
// The list the group search of placement records takes its names from.
static constinit struct {
    std::int32_t count = 0;
    char** words = nullptr;
} option_words;

// Replaces the pair without freeing the list held before; callers that replace a list free the old
// one first. The array itself is kept, not a copy, and stored_words_free later releases it with
// mem_free, word by word and then the array.
void option_words_store(std::int32_t count, char** words) {
    option_words.count = count;
    option_words.words = words;
}
// Hands out the stored array itself. The pointers go stale as soon as settings_words_set or
// settings_words_reset replaces the list, and the caller must not free them.
void get_pending_pair(std::int32_t* count_out, char*** words_out) {
    *count_out = option_words.count;
    *words_out = option_words.words;
}

// The count must cover only slots that were filled. The cleanup paths pass the number made so far,
// which lets a half-built list be released with the same routine.
static void words_free(std::int32_t count, char** words) {
    if (words == nullptr) return;
    for (std::int32_t at = 0; at < count; ++at) mem_free(words[at]);
    mem_free(words);
}

static void stored_words_free() {
    std::int32_t count = 0;
    char** words = nullptr;
    get_pending_pair(&count, &words);
    words_free(count, words);
    // Clearing the pair keeps a later call from freeing the same words again, and leaves a valid
    // empty list if building the next one fails.
    option_words_store(0, nullptr);
}

static char** words_array(std::int32_t count) {
    return static_cast<char**>(mem_calloc_pool1(count, static_cast<std::int32_t>(sizeof(char*))));
}

// The done mark is set only after the defaults are stored, so a call that failed can be repeated.
// Later calls do nothing and keep whatever list has been set since.
void settings_init() {
    if (settings_state.words_done) return;
    settings_words_default();
    settings_state.words_done = 1;
}

// Builds the list in the order eight, four, five and stores it over the current pair without
// freeing that, so no list may be stored when it is called; settings_words_reset frees the old one
// first.
void settings_words_default() {
    char** words = words_array(DEFAULT_WORDS);
    std::int32_t made = 0;
    if (!guard_cleanup([&] {
            // The copy is made before the left side advances the counter, so when a copy fails,
            // made still counts only finished words and the cleanup frees just those.
            for (const char* word : {SETTINGS_WORD_EIGHT, SETTINGS_WORD_FOUR, SETTINGS_WORD_FIVE})
                words[made++] = mem_strdup_pool1(word);
        })) {
        words_free(made, words);
        error_reraise();
    }
    option_words_store(DEFAULT_WORDS, words);
}

void settings_words_reset() {
    stored_words_free();
    settings_words_default();
}

// A pool-1 copy of the word without a pair of enclosing double quotes. A lone quote encloses
// nothing: it is copied as it stands (and refused for the quote it holds).
static char* word_copy(const char* word) {
    const std::size_t length = std::strlen(word);
    // Needs two characters, so that one quote is not taken for both ends. One pair is removed:
    // "ab" becomes ab and "" becomes an empty word, while ""ab"" keeps its inner pair and is
    // refused by settings_words_set.
    if (length >= 2 && word[0] == '"' && word[length - 1] == '"')
        return mem_strndup_pool1(word + 1, static_cast<std::int32_t>(length - 2));
    return mem_strdup_pool1(word);
}

// Builds a complete new list from copies and swaps it in only at the end, so any error leaves the
// stored list as it was. Given words keep their order and repeats, and defaults not among them
// follow. With SETTINGS_WORD_FIVE and X given, the result is five, X, four, eight. A count of 0 or
// less stores the defaults alone, in the order four, five, eight.
void settings_words_set(std::int32_t count, const char* const* words) {
    if (count < 0) count = 0;
    // Keeps the byte size of the array inside 32 bits with 8-byte pointers: the largest count let
    // through is 268435452, which with three defaults makes 268435455 slots or 2147483640 bytes.
    if (count > INT32_MAX / 8 - DEFAULT_WORDS)
        report_error(__FILE__, __LINE__, "%d option words are more than a list can hold", count);
    if (count > 0 && words == nullptr)
        report_error(__FILE__, __LINE__, "%d option words given without their array", count);
    // Room for the given words and the defaults that may be appended.
    char** list = words_array(count + DEFAULT_WORDS);
    std::int32_t made = 0;
    std::int32_t quoted = -1;  // the first word that still holds a quote
    const char* const defaults[DEFAULT_WORDS] = {SETTINGS_WORD_FOUR, SETTINGS_WORD_FIVE,
                                                 SETTINGS_WORD_EIGHT};
    bool seen[DEFAULT_WORDS] = {};
    if (!guard_cleanup([&] {
            for (std::int32_t at = 0; at < count; ++at) {
                if (words[at] == nullptr)
                    report_error(__FILE__, __LINE__, "option word %d is missing", at + 1);
                char* copy = word_copy(words[at]);
                // The copy enters the list at once, so that from here on the cleanup frees it if a
                // later step raises.
                list[made++] = copy;
                if (std::strcmp(copy, SETTINGS_ALIAS_WORD) == 0) {
                    // The replacement is made before the old copy is freed. If making it fails,
                    // the slot still holds the old copy and the cleanup frees that exactly once.
                    list[made - 1] = mem_strdup_pool1(SETTINGS_ALIAS_TARGET);
                    mem_free(copy);
                    copy = list[made - 1];
                }
                // Runs after the quotes are removed and the alias is replaced, so a default given
                // in quotes also counts as present and is not appended again.
                for (std::int32_t d = 0; d < DEFAULT_WORDS; ++d) {
                    if (seen[d] || std::strcmp(copy, defaults[d]) != 0) continue;
                    seen[d] = true;
                    break;
                }
                // Only noted here and reported after the loop, so a missing word further on is
                // raised before a quote in an earlier one.
                if (quoted < 0 && std::strchr(copy, '"') != nullptr) quoted = at;
            }
        })) {
        words_free(made, list);
        error_reraise();
    }
    if (quoted >= 0) {
        words_free(made, list);
        // The message takes the text from the caller's array, since the copies have just been
        // freed.
        report_error_code(__FILE__, __LINE__, SETTINGS_WORD_QUOTE,
                          "option word %d (%s) holds a double quote inside it", quoted + 1,
                          words[quoted]);
    }
    if (!guard_cleanup([&] {
            for (std::int32_t d = 0; d < DEFAULT_WORDS; ++d)
                if (!seen[d]) list[made++] = mem_strdup_pool1(defaults[d]);
        })) {
        words_free(made, list);
        error_reraise();
    }
    // Nothing after this point allocates. The old list is freed only now that every copy exists,
    // so the given words may even be those of the stored list.
    stored_words_free();
    option_words_store(made, list);
}

// Answers a separate copy that the caller releases with settings_words_free, using the returned
// count. For an empty list the result is 0 and the array null.
std::int32_t settings_words_get(char*** array_out) {
    std::int32_t count = 0;
    char** stored = nullptr;
    get_pending_pair(&count, &stored);
    *array_out = nullptr;
    if (count <= 0 || stored == nullptr) return 0;
    char** copy = words_array(count);
    std::int32_t made = 0;
    if (!guard_cleanup([&] {
            for (; made < count; ++made) {
                // Turns the replacement made in settings_words_set around, so callers see the
                // alias. A word that was given as the target itself also comes back as the alias.
                const bool alias = std::strcmp(stored[made], SETTINGS_ALIAS_TARGET) == 0;
                copy[made] = mem_strdup_pool1(alias ? SETTINGS_ALIAS_WORD : stored[made]);
            }
        })) {
        words_free(made, copy);
        error_reraise();
    }
    *array_out = copy;
    return count;
}

void settings_words_free(std::int32_t count, char** array) {
    words_free(count, array);
}

std::uint8_t settings_first_word_is_default() {
    std::int32_t count = 0;
    char** stored = nullptr;
    get_pending_pair(&count, &stored);
    if (count <= 0 || stored == nullptr || stored[0] == nullptr) return 0;
    // At most nine characters are compared, so anything after the ninth makes no difference.
    return std::strncmp(stored[0], SETTINGS_WORD_EIGHT, 9) == 0 ? 1 : 0;
}

// ---- The session's settings record --------------------------------------------------------
// Text k of the record: its length word, then 132 characters. The length is read as a count of
// characters inside the field, whatever the record holds.
static char* session_text(std::int32_t k) {
    persistent_object* record = session_settings_record();
    const std::int32_t first_word = k * SESSION_TEXT_WORDS;
    std::int32_t length = static_cast<std::int32_t>(object_word(record, first_word));
    // A length of -5 is read as an empty text, and 200 as 132, which takes the copy path below.
    // The length word in the record is not corrected.
    if (length < 0) length = 0;
    if (length > SESSION_TEXT_CAPACITY) length = SESSION_TEXT_CAPACITY;
    char* chars = reinterpret_cast<char*>(object_words(record) + first_word + 1);
    if (length == SESSION_TEXT_CAPACITY) {
        // The zero would fall on the next field: hand out a copy instead.
        char* copy = settings_state.full_texts[k];
        // The copy lies in a buffer of its own for each text, so full texts a and b can be held
        // together, but the next read of the same text overwrites it.
        std::memcpy(copy, chars, SESSION_TEXT_CAPACITY);
        copy[SESSION_TEXT_CAPACITY] = '\0';
        return copy;
    }
    // Reading can thus change the record. The barrier must come before the write so that the store
    // can take the change back, and a text that already ends in zero is left untouched.
    if (chars[length] != '\0') {
        object_barrier(record);
        chars[length] = '\0';
    }
    return chars;
}

// The four readers pass 0 to 3, the only indexes full_texts has room for; session_text does not
// check its argument.
char* session_text_a() {
    return session_text(0);
}
char* session_text_b() {
    return session_text(1);
}
char* session_text_c() {
    return session_text(2);
}
char* session_text_d() {
    return session_text(3);
}
// Read straight from the record as a signed number, with no limits applied, unlike the length
// words of the texts.
std::int32_t session_word() {
    return static_cast<std::int32_t>(object_word(session_settings_record(), SESSION_WORD));
}
