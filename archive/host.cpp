// Host callback slots: the slot table, registration, the host library, and one wrapper per slot
// that checks the host's answer and the texts it returns against the slot's rules (slot_rules).
// Slot 35 replaces the file layer's path normaliser while it holds a function.
#include "archive/host.h"

#include <cstdio>
#include <cstring>

#include "runtime/config.h"
#include "runtime/fileunit.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

namespace {

// Answers as bits of a mask: bit n for answer n.
constexpr std::uint8_t A1 = 1 << 1, A2 = 1 << 2, A3 = 1 << 3, A4 = 1 << 4;
// All four bits together make 2 + 4 + 8 + 16 = 30; bit 0 stays clear because no answer is 0.
constexpr std::uint8_t ALL = A1 | A2 | A3 | A4;

// What a slot accepts: the answers it may give, and on which answers its first and second text
// outs are measured. A slot without text outs checks nothing.
struct SlotRule {
    // Bit set of the answers that answer_check lets through. A3 | A4 is 24, so answer 2, whose bit
    // is 4, is refused there. Each used slot has A4 set, since declining must remain possible.
    std::uint8_t accepted;
    // Answers after which the first text is measured. On an accepted answer outside this set the
    // text is passed on unmeasured, so the caller must not rely on its length.
    std::uint8_t first_checked;
    // The same for the second text. Slot 11 includes A4 here, so its second part is measured even
    // when the host declines the name.
    std::uint8_t second_checked;
};

// Indexed directly by slot number, so a row's position is its meaning: a row inserted or left out
// shifts the rules of all later slots. The extra row 0 avoids subtracting one at each lookup.
constexpr SlotRule slot_rules[HOST_SLOT_COUNT + 1] = {
    {0, 0, 0},                    // 0: never used
    {ALL, A1 | A2 | A3, 0},       // 1
    {ALL, A2 | A3, 0},            // 2
    {ALL, A2 | A3, 0},            // 3
    {ALL, A2 | A3, 0},            // 4
    {A1 | A3 | A4, A3, 0},        // 5: opening an ordinary file
    {A4, 0, 0},                   // 6: closing an ordinary file
    {A4, 0, 0},                   // 7: any other answer is fatal
    {A1 | A3 | A4, 0, 0},         // 8
    {A4, 0, 0},                   // 9
    {A3 | A4, A3, 0},             // 10: name expansion
    {A3 | A4, A3, A3 | A4},       // 11: split (the second part after every answer)
    {A3 | A4, A3, 0},             // 12: display name
    {A1 | A3 | A4, 0, 0},         // 13: existence test
    {A3 | A4, 0, 0},              // 14: read-only flag
    {A1 | A4, 0, 0},              // 15
    {ALL, A2 | A3, 0},            // 16
    {A4, 0, 0},                   // 17
    {A1 | A3 | A4, A3, 0},        // 18: referenced file
    {A1 | A4, 0, 0},              // 19
    {A3 | A4, 0, 0},              // 20: translation of a name
    {A1 | A4, 0, 0},              // 21
    {A1 | A4, 0, 0},              // 22
    {A3 | A4, A3, 0},             // 23: full name
    {A3 | A4, A3, 0},             // 24: name of a saved archive
    {ALL, A2 | A3, 0},            // 25
    {A3 | A4, 0, 0},              // 26
    {A3 | A4, 0, 0},              // 27
    {A1 | A3 | A4, 0, 0},         // 28
    {A1 | A3 | A4, A3, A3},       // 29
    {A1 | A3 | A4, 0, 0},         // 30
    {A1 | A3 | A4, 0, 0},         // 31: restore of a file without live parent
    {A1 | A3 | A4, A3, 0},        // 32
    {A1 | A3 | A4, A3, 0},        // 33
    {A3 | A4, 0, 0},              // 34
    {A2 | A3 | A4, A2 | A3, A3},  // 35: path normaliser (checked by its own wrapper)
    {A3 | A4, A3, 0},             // 36
    {A1 | A3 | A4, A3, 0},        // 37: opening a remote file
    {A4, 0, 0},                   // 38: closing a remote file
    {ALL, A2 | A3, 0},            // 39
    {ALL, A2 | A3, A2 | A3},      // 40 (both texts: the by-address form copies both)
    {A1 | A3 | A4, A3, 0},        // 41
    {A1 | A3 | A4, 0, 0},         // 42: bounded by the caller's capacity instead
    {A3 | A4, 0, 0},              // 43: container by name
    {A1 | A3 | A4, A3, 0},        // 44: referenced file, asked first
    {A1 | A4, 0, 0},              // 45
    {A3 | A4, 0, 0},              // 46: file stamp
    {A3 | A4, 0, 0},              // 47
    {A1 | A3 | A4, 0, 0},         // 48: the single child of an owner
    {ALL, A2 | A3, 0},            // 49
};

// The fixed slot names, slot k at position k.
constexpr const char* slot_names[HOST_SLOT_COUNT + 1] = {
    nullptr,          "host_query_1",   "host_text_2",    "host_text_3",       "host_query_4",
    "file_open",      "file_close",     "host_check_7",   "host_word_8",       "host_notice_9",
    "name_expand",    "name_split",     "display_name",   "file_exists",       "file_read_only",
    "host_texts_15",  "host_text_16",   "host_notice_17", "referenced_file",   "host_notice_19",
    "name_translate", "host_words_21",  "host_notice_22", "name_full",         "save_name",
    "host_query_25",  "host_words_26",  "host_words_27",  "host_notice_28",    "host_texts_29",
    "host_word_list", "parent_missing", "host_text_32",   "host_text_33",      "host_words_34",
    "path_normalise", "host_text_36",   "remote_open",    "remote_close",      "host_text_39",
    "host_texts_40",  "host_text_41",   "host_text_42",   "container_by_name", "referenced_first",
    "host_notice_45", "file_stamp",     "host_words_47",  "owner_child",       "host_query_49",
};

// Fixed words a host may ask for: the interface's version, the slot count, the longest text,
// the four answers, and the kinds of an ordinary and a remote file.
constexpr std::int32_t interface_values[HOST_INTERFACE_VALUE_COUNT] = {
    1, HOST_SLOT_COUNT, HOST_TEXT_MAX, 1, 2, 3, 4, 2, 98, 0, 0, 0, 0};

// The type of function is only a placeholder. slot_call and host_cb_translate_string cast it back
// to the real parameter list of the slot before calling it.
struct HostEntry {
    host_function function;  // null when the slot is empty
    // Owned by the table: host_callback_register makes the copy and releases the one before it.
    char* name;              // the name given at registration (pool 1), null if never given
};
struct HostState {
    HostEntry table[HOST_SLOT_COUNT + 1];  // entry 0 is never used
    bool done;                             // host_callbacks_init has run
};
// Constant initialisation gives empty slots and a false done before any code runs, so a lookup
// made ahead of host_callbacks_init simply finds no function.
constinit HostState host_state{};

// Guards each table access that takes a slot from outside. The callers index the table straight
// afterwards, so they depend on the report not returning. Slot 0 is refused although the arrays
// have an element for it. The file and line are those of the calling function, so the report
// points there.
void slot_check(std::int32_t slot, const char* file, std::int32_t line) {
    if (slot < 1 || slot > HOST_SLOT_COUNT)
        report_error_code(file, line, HOST_BAD_SLOT, "host slot %d is not one of %d to %d", slot, 1,
                          HOST_SLOT_COUNT);
}

// Null counts as fitting, and so does a text of exactly HOST_TEXT_MAX characters; one more is too
// long.
bool text_too_long(const char* text) {
    return text != nullptr && std::strlen(text) > static_cast<std::size_t>(HOST_TEXT_MAX);
}

// Releases the texts a refused answer handed back, so that the caller's unwind keeps none.
void texts_drop(char** first, char** second) {
    // Either pointer may be null, for a slot with fewer than two text outputs. The outputs
    // themselves are set to null after the release, so a caller that frees them again while
    // unwinding does not free the same block twice.
    for (char** text : {first, second}) {
        if (text == nullptr) continue;
        mem_free(*text);
        *text = nullptr;
    }
}

// A returned text longer than a counted string holds is an error of the host.
void text_check(std::int32_t slot, char** text, char** other) {
    // Reads the output as it stands, so the caller must have set it to null before the call in
    // case the host leaves it alone.
    if (text == nullptr || !text_too_long(*text)) return;
    // Slot 1 also prints the whole text with its length, because the error message below carries
    // only a cut copy.
    if (slot == 1) std::printf("%s (%zu characters)\n", *text, std::strlen(*text));
    // The message needs the text after it has been released, so the start of it is copied to the
    // stack first. snprintf cuts the copy to the array and ends it with a zero byte.
    char shown[HOST_TEXT_MAX + 40];
    std::snprintf(shown, sizeof shown, "%s", *text);
    // Both texts go, not just the long one: the error leaves the wrapper, and nobody would receive
    // the other.
    texts_drop(text, other);
    report_error(__FILE__, __LINE__, "host slot %d returned a text over %d characters: %s...", slot,
                 HOST_TEXT_MAX, shown);
}

// Tests an answer in two steps: whether the slot may give it at all, then whether the texts that
// came with it are short enough. A refused answer releases whatever the outputs hold, so they must
// hold null or a heap text when the wrapper is called.
void answer_check(std::int32_t slot, host_answer answer, char** first, char** second) {
    const SlotRule& rule = slot_rules[slot];
    // The range is tested before any shift, because shifting by a negative or very large answer is
    // undefined.
    const bool known = answer >= HOST_NEGATIVE && answer <= HOST_NOT_HANDLED;
    if (!known || (rule.accepted & (1 << answer)) == 0) {
        // Slot 7 gets its own fatal report before the ordinary error is reached; it has no texts
        // to release.
        if (slot == 7) report_fatal(__FILE__, __LINE__, "host slot 7 answered %d", answer);
        texts_drop(first, second);
        report_error_code(__FILE__, __LINE__, HOST_BAD_ANSWER, "host slot %d answered %d", slot,
                          answer);
    }
    // Each test receives its own text first and the other one second, so that a failure in either
    // releases the pair.
    if ((rule.first_checked & (1 << answer)) != 0) text_check(slot, first, second);
    if ((rule.second_checked & (1 << answer)) != 0) text_check(slot, second, first);
}

// Calls the function of the slot with the slot's shape; an empty slot answers HOST_NOT_HANDLED.
template <typename... Args>
host_answer slot_call(std::int32_t slot, char** first, char** second, Args... args) {
    // The texts are passed twice by the wrappers: as first and second for the checks, and again
    // inside args at the place where the host function expects them. A wrapper that passes null
    // for first or second switches off measuring and release for that text.
    const host_function function = host_state.table[slot].function;
    // An empty slot skips the checks and leaves the outputs untouched, so callers see the same
    // answer as from a host that declines.
    if (function == nullptr) return HOST_NOT_HANDLED;
    using Shape = host_answer (*)(Args...);
    // The parameter list is deduced from the wrapper's arguments, so their exact types are the
    // contract with the host. Slot 5, for example, is called as a function of (int32, const char*,
    // char**). Changing a wrapper's parameter type silently changes the call, and the cast hides
    // it from the compiler.
    const host_answer answer = reinterpret_cast<Shape>(function)(args...);
    answer_check(slot, answer, first, second);
    return answer;
}

}  // namespace

// ---- Set-up and registration -------------------------------------------------------------------

void host_callbacks_init() {
    if (host_state.done) return;
    // Set before the library is loaded, so that a library entry which calls back into this
    // function returns at once instead of starting a second load.
    host_state.done = true;
    // The heap comes first because registration copies slot names into it.
    mem_init(nullptr);
    // Clears the whole table, so registrations belong after the first call of this function; this
    // must also stay ahead of the library load, or it would wipe what the library registers.
    for (HostEntry& entry : host_state.table) entry = {};
    // A library that cannot be loaded was told by dynlib_report; its slots stay empty and the
    // built-in behaviour serves them.
    (void)host_library_load();
}

// Returns 0 when no library is wanted, the result of dynlib_report when the entry is not found,
// and otherwise whatever the library's own entry function returns.
std::int32_t host_library_load() {
    const char* library = env_get(HOST_LIBRARY_VARIABLE);
    // Only the first character is compared with the disabling mark, so any value that begins with
    // it turns the library off.
    if (library == nullptr || library[0] == '\0' || library[0] == HOST_LIBRARY_DISABLED) return 0;
    void* handle = nullptr;
    const dynlib_entry entry = dynlib_entry_find(library, HOST_LIBRARY_ENTRY, &handle);
    if (entry == nullptr) return dynlib_report(std::printf);
    // The entry is called without arguments; registering slots is left to it. The handle is not
    // kept, so nothing here unloads the library again.
    return reinterpret_cast<std::int32_t (*)()>(entry)();
}

// Replaces function and name together. A null function empties the slot, and a null name leaves it
// unnamed even if it had a name before. The name is copied, so the caller keeps its own text.
void host_callback_register(std::int32_t slot, host_function function, const char* name) {
    slot_check(slot, __FILE__, __LINE__);
    HostEntry& entry = host_state.table[slot];
    entry.function = function;
    mem_free(entry.name);  // a name replaced by a later registration is released
    entry.name = name != nullptr ? mem_strdup_pool1(name) : nullptr;
    // Slot 35 is not reached through a wrapper but through the file layer's hook, so the hook must
    // follow the slot: installed with a function, taken out when the slot is emptied.
    if (slot == 35) path_normaliser_set(function != nullptr ? host_cb_translate_string : nullptr);
}

// Unlike host_library_load, an unset variable is an error here, because the caller asked for this
// particular library.
void host_callback_register_from_library(std::int32_t slot, const char* variable,
                                         const char* entry_name, const char* slot_name) {
    slot_check(slot, __FILE__, __LINE__);
    const char* library = variable != nullptr ? env_get(variable) : nullptr;
    if (library == nullptr)
        report_error(__FILE__, __LINE__, "the variable %s naming a host library is not set",
                     variable != nullptr ? variable : "(none)");
    void* handle = nullptr;
    const dynlib_entry entry = dynlib_entry_find(library, entry_name, &handle);
    (void)dynlib_report(std::printf);  // tells what the search found; the entry says the same
    // When the entry is missing the slot keeps the function and name it had.
    if (entry != nullptr) host_callback_register(slot, entry, slot_name);
}

// Returns null for an empty slot. The caller must cast the function to the slot's shape before
// using it.
host_function host_callback_get(std::int32_t slot) {
    slot_check(slot, __FILE__, __LINE__);
    return host_state.table[slot].function;
}

// The name given at registration, or null. The text belongs to the table and lasts until the next
// registration of the slot; host_slot_name gives the fixed name instead.
const char* host_callback_name(std::int32_t slot) {
    slot_check(slot, __FILE__, __LINE__);
    return host_state.table[slot].name;
}

// Searches the fixed names, not those given at registration, and compares them exactly, including
// case. An unknown name gives 0, which is never a valid slot.
std::int32_t host_callback_slot_by_name(const char* name) {
    if (name == nullptr) report_error_code(__FILE__, __LINE__, HOST_NO_NAME, "no slot name given");
    // Starts at 1 because element 0 is null and must not reach strcmp.
    for (std::int32_t slot = 1; slot <= HOST_SLOT_COUNT; ++slot)
        if (std::strcmp(slot_names[slot], name) == 0) return slot;
    return 0;
}

const char* host_slot_name(std::int32_t slot) {
    slot_check(slot, __FILE__, __LINE__);
    return slot_names[slot];
}

// Index 1, for example, gives the slot count, and indexes 3 to 6 give the answers 1 to 4.
std::int32_t host_interface_value_get(std::int32_t index) {
    if (index < 0 || index >= HOST_INTERFACE_VALUE_COUNT)
        report_error(__FILE__, __LINE__, "host interface value %d is not one of 0 to %d", index,
                     HOST_INTERFACE_VALUE_COUNT - 1);
    return interface_values[index];
}

// ---- Wrappers ----------------------------------------------------------------------------------
using W = std::int32_t;

// The output sits between the words in this slot's argument order, and the host must declare it
// there.
host_answer host_callback_call_1(W a, W b, char** text_out, W c) {
    return slot_call(1, text_out, nullptr, a, b, text_out, c);
}
host_answer host_callback_call_2(char** text_out) {
    return slot_call(2, text_out, nullptr, text_out);
}
host_answer host_callback_call_3(char** text_out) {
    return slot_call(3, text_out, nullptr, text_out);
}
host_answer host_callback_call_4(W a, W b, char** text_out) {
    return slot_call(4, text_out, nullptr, a, b, text_out);
}
host_answer host_callback_call_5(W write_flag, const char* file_name, char** text_out) {
    return slot_call(5, text_out, nullptr, write_flag, file_name, text_out);
}
// The host is only told here: this slot accepts no answer but HOST_NOT_HANDLED, and so does its
// remote counterpart, slot 38.
host_answer host_callback_call_6(W abandon_flag, const char* display_name) {
    return slot_call(6, nullptr, nullptr, abandon_flag, display_name);
}
host_answer host_callback_call_7() {
    return slot_call(7, nullptr, nullptr);
}
host_answer host_callback_call_8(W a) {
    return slot_call(8, nullptr, nullptr, a);
}
host_answer host_callback_call_9() {
    return slot_call(9, nullptr, nullptr);
}
host_answer host_callback_call_10(const char* name, char** text_out) {
    return slot_call(10, text_out, nullptr, name, text_out);
}
// Both parts are heap texts that pass to the caller. Since the second is measured after either
// accepted answer, the caller must set both to null first, even if it expects the host to decline.
host_answer host_callback_split_name(const char* name, char** first_out, char** second_out) {
    return slot_call(11, first_out, second_out, name, first_out, second_out);
}
host_answer host_callback_call_12(const char* file_name, char** text_out) {
    return slot_call(12, text_out, nullptr, file_name, text_out);
}
host_answer host_callback_call_13(const char* file_name, W* status_out) {
    return slot_call(13, nullptr, nullptr, file_name, status_out);
}
host_answer host_callback_call_14(const char* display_name, W word, W* flag_out) {
    return slot_call(14, nullptr, nullptr, display_name, word, flag_out);
}
host_answer host_callback_call_15(W a, const char* text_a, W b, const char* text_b) {
    return slot_call(15, nullptr, nullptr, a, text_a, b, text_b);
}
host_answer host_callback_call_16(char** text_out) {
    return slot_call(16, text_out, nullptr, text_out);
}
host_answer host_callback_call_17() {
    return slot_call(17, nullptr, nullptr);
}
host_answer host_callback_call_18(const char* file_name, char** text_out) {
    return slot_call(18, text_out, nullptr, file_name, text_out);
}
host_answer host_callback_call_19() {
    return slot_call(19, nullptr, nullptr);
}
// The text is kept out of the checks: it is neither measured nor released on a refused answer, so
// both remain with the caller.
host_answer host_callback_translate_name(W code, const char* name, char** text_out) {
    return slot_call(20, nullptr, nullptr, code, name, text_out);
}
host_answer host_callback_call_21(W a, W b) {
    return slot_call(21, nullptr, nullptr, a, b);
}
host_answer host_callback_call_22() {
    return slot_call(22, nullptr, nullptr);
}
host_answer host_callback_call_23(const char* name, W word, char** text_out) {
    return slot_call(23, text_out, nullptr, name, word, text_out);
}
host_answer host_callback_call_24(const char* file_name, char** text_out) {
    return slot_call(24, text_out, nullptr, file_name, text_out);
}
host_answer host_callback_call_25(W a, W b, char** text_out, W c) {
    return slot_call(25, text_out, nullptr, a, b, text_out, c);
}
host_answer host_callback_call_26(W a, W b) {
    return slot_call(26, nullptr, nullptr, a, b);
}
host_answer host_callback_call_27(W a, W b, W c, W d) {
    return slot_call(27, nullptr, nullptr, a, b, c, d);
}
host_answer host_callback_call_28() {
    return slot_call(28, nullptr, nullptr);
}
host_answer host_callback_call_29(char** first_out, char** second_out, W a) {
    return slot_call(29, first_out, second_out, first_out, second_out, a);
}
// The array and its texts stay the caller's; they are not handed to the checks, and no refused
// answer releases them.
host_answer host_callback_call_30(const char* text, W count, char** texts, W a, W b) {
    return slot_call(30, nullptr, nullptr, text, count, texts, a, b);
}
host_answer host_callback_call_31(const char* file_name) {
    return slot_call(31, nullptr, nullptr, file_name);
}
host_answer host_callback_call_32(char** text_out) {
    return slot_call(32, text_out, nullptr, text_out);
}
host_answer host_callback_call_33(char** text_out) {
    return slot_call(33, text_out, nullptr, text_out);
}
host_answer host_callback_call_34(W a, W b, W c, W d) {
    return slot_call(34, nullptr, nullptr, a, b, c, d);
}
host_answer host_callback_call_36(char** text_out) {
    return slot_call(36, text_out, nullptr, text_out);
}
host_answer host_callback_call_37(W write_flag, const char* file_name, char** text_out) {
    return slot_call(37, text_out, nullptr, write_flag, file_name, text_out);
}
host_answer host_callback_call_38(W abandon_flag, const char* display_name) {
    return slot_call(38, nullptr, nullptr, abandon_flag, display_name);
}
host_answer host_callback_call_39(char** text_out) {
    return slot_call(39, text_out, nullptr, text_out);
}
host_answer host_callback_call_40(const char* text, char** first_out, char** second_out) {
    return slot_call(40, first_out, second_out, text, first_out, second_out);
}
host_answer host_callback_call_41(const char* text, char** text_out) {
    return slot_call(41, text_out, nullptr, text, text_out);
}
// No text is given to the checks, because host_callback_call_42_ref cuts the result to the
// capacity its caller states rather than refusing a long one.
host_answer host_callback_call_42(const char* text, char** text_out) {
    return slot_call(42, nullptr, nullptr, text, text_out);
}
host_answer host_callback_call_43(const char* name, W* word_out) {
    return slot_call(43, nullptr, nullptr, name, word_out);
}
// The host receives the model id and a further word between the file name and the output, which
// slot 18 does not pass.
host_answer host_callback_call_44(const char* file_name, W model_id, W zero, char** text_out) {
    return slot_call(44, text_out, nullptr, file_name, model_id, zero, text_out);
}
host_answer host_callback_call_45() {
    return slot_call(45, nullptr, nullptr);
}
host_answer host_callback_call_46(const char* file_name, W* stamp_out) {
    return slot_call(46, nullptr, nullptr, file_name, stamp_out);
}
host_answer host_callback_call_47(W a, W b) {
    return slot_call(47, nullptr, nullptr, a, b);
}
host_answer host_callback_call_48(W owner_id, W* word_out) {
    return slot_call(48, nullptr, nullptr, owner_id, word_out);
}
host_answer host_callback_call_49(W a, W b, W c, char** text_out, W d, W e) {
    return slot_call(49, text_out, nullptr, a, b, c, text_out, d, e);
}

// ---- Slot 35: the path normaliser --------------------------------------------------------------

// The built-in normaliser, with the hook taken out while it runs so that it never calls back.
static std::int32_t normalise_builtin(const counted_string* name, const std::int32_t* mode,
                                      const std::int32_t* flags, counted_string* first_out,
                                      counted_string* second_out) {
    // The hook is one shared setting, so while the built-in code runs, any other path
    // normalisation also bypasses the host.
    path_normaliser_set(nullptr);
    const std::int32_t status = path_normalise(name, mode, flags, first_out, second_out);
    path_normaliser_set(host_cb_translate_string);
    return status;
}

// A returned text into a counted output (null: empty), then released.
static void text_take(char* text, counted_string* output) {
    // The text must have been measured before it comes here. It is released even when the caller
    // wants no output, so ownership always ends in this function.
    if (output != nullptr) counted_set(*output, text != nullptr ? text : "");
    mem_free(text);
}

// Runs in place of the built-in normaliser while slot 35 holds a function. The host may finish the
// job, replace the name and leave the rest to the built-in code, or decline. It does not go
// through slot_call, because each answer needs different handling of the two texts.
std::int32_t host_cb_translate_string(const counted_string* name, const std::int32_t* mode,
                                      const std::int32_t* flags, counted_string* first_out,
                                      counted_string* second_out) {
    const host_function function = host_state.table[35].function;
    if (function == nullptr) return normalise_builtin(name, mode, flags, first_out, second_out);
    // A counted string has a length and no ending zero byte, so the host gets a copy that has one.
    char* text = mem_strndup(counted_view(*name).data(),
                             static_cast<std::int32_t>(counted_view(*name).size()));
    char* first = nullptr;
    char* second = nullptr;
    // A host that answers HOST_HANDLED without writing a status thus reports 0.
    std::int32_t status = 0;
    using Shape =
        host_answer (*)(const char*, std::int32_t, std::int32_t, char**, char**, std::int32_t*);
    const host_answer answer =
        reinterpret_cast<Shape>(function)(text, *mode, *flags, &first, &second, &status);
    // Released straight after the call, so the host must return texts of its own and not this
    // pointer.
    mem_free(text);
    switch (answer) {
        // The first text becomes the new name, and the built-in normaliser works on that. The
        // second text and the host's status are dropped; the status returned is the built-in one.
        case HOST_PARTLY: {
            mem_free(second);
            text_check(35, &first, nullptr);
            // A separate copy of the name, so that the built-in code can write first_out while
            // still reading its input. A null text gives an empty name.
            counted_string replaced{};
            text_take(first, &replaced);
            if (first_out != nullptr) *first_out = replaced;
            return normalise_builtin(&replaced, mode, flags, first_out, second_out);
        }
        case HOST_HANDLED:
            // Only a text that the caller wants is measured; an unwanted one of any length is just
            // released by text_take.
            if (first_out != nullptr) text_check(35, &first, &second);
            // Both texts are measured before either is taken, because a failure releases both and
            // neither may have been freed by then.
            if (second_out != nullptr) text_check(35, &second, &first);
            text_take(first, first_out);
            text_take(second, second_out);
            return status;
        case HOST_NOT_HANDLED:
            // A declining host may still have allocated texts; they are released, and the original
            // name is used unchanged.
            mem_free(first);
            mem_free(second);
            return normalise_builtin(name, mode, flags, first_out, second_out);
        default:
            mem_free(first);
            mem_free(second);
            report_error_code(__FILE__, __LINE__, HOST_BAD_ANSWER,
                              "host slot 35 answered %d (status %d)", answer, status);
    }
}

// ---- By-address forms --------------------------------------------------------------------------

// The text of a counted string with a zero byte after it (the counted field has no room for one
// when it is full).
namespace {
// Lives on the stack of the by-address forms, so the text is valid only until they return. Being a
// copy, it also stays intact if the caller passes the same field as name and output.
struct CText {
    char text[COUNTED_STRING_CAPACITY + 1];
    explicit CText(const counted_string* counted) {
        // A null counted string is passed to the host as an empty text, not as null.
        const std::string_view view = counted != nullptr ? counted_view(*counted) : "";
        std::memcpy(text, view.data(), view.size());
        text[view.size()] = '\0';
    }
};
}  // namespace

void host_callback_call_15_ref(const std::int32_t* a, const counted_string* name,
                               const std::int32_t* b, const counted_string* buffer_name,
                               std::int32_t* result) {
    const CText name_text(name);
    const CText buffer_text(buffer_name);
    *result = host_callback_call_15(*a, name_text.text, *b, buffer_text.text);
}

// The list is a four-byte count followed directly by the words, each ended by an asterisk: a count
// of 2 and then AB*C* gives the texts AB and C. The host's answer is not passed on.
void host_callback_call_30_ref(const counted_string* name, const void* word_list,
                               const std::int32_t* a, const std::int32_t* b) {
    std::int32_t count = 0;
    // Copied bytewise because the list comes as an untyped address that need not be aligned for a
    // 32-bit word.
    std::memcpy(&count, word_list, sizeof count);
    if (count < 0) report_error(__FILE__, __LINE__, "a word list of %d words", count);
    const char* cursor = static_cast<const char*>(word_list) + sizeof count;
    // Zeroed memory matters: release walks all entries, and those not filled yet must be null. An
    // empty list still gets room for one pointer, so the host receives a real array.
    char** texts = static_cast<char**>(mem_calloc(count > 0 ? count : 1, sizeof(char*)));
    const auto release = [&] {
        for (std::int32_t k = 0; k < count; ++k) mem_free(texts[k]);
        mem_free(texts);
    };
    for (std::int32_t k = 0; k < count; ++k) {
        // A word ends at its asterisk, at most 132 characters on: nothing further is read.
        const void* star = std::memchr(cursor, '*', HOST_TEXT_MAX + 1);
        if (star == nullptr) {
            // Called before the report, because the error leaves this function and the array is
            // held only here.
            release();
            report_error(__FILE__, __LINE__, "word %d of the list has no '*' within %d characters",
                         k + 1, HOST_TEXT_MAX);
        }
        const auto length = static_cast<std::int32_t>(static_cast<const char*>(star) - cursor);
        texts[k] = mem_strndup(cursor, length);
        // One past the length steps over the asterisk to the start of the next word.
        cursor += length + 1;
    }
    const CText name_text(name);
    // A refused answer raises an error inside the call. It is caught here just long enough to
    // release the words, then raised again for the caller.
    if (!guard_cleanup([&] { host_callback_call_30(name_text.text, count, texts, *a, *b); })) {
        release();
        error_reraise();
    }
    release();
}

// Outputs change only when the host answers HOST_HANDLED. With any other accepted answer they keep
// their old contents and the returned texts are released.
void host_callback_call_40_ref(const counted_string* name, counted_string* first_out,
                               counted_string* second_out) {
    const CText name_text(name);
    char* first = nullptr;
    char* second = nullptr;
    if (host_callback_call_40(name_text.text, &first, &second) != HOST_HANDLED) {
        mem_free(first);
        mem_free(second);
        return;
    }
    // The first text is stored last, so it is the one that remains if both outputs are the same
    // field.
    text_take(second, second_out);
    text_take(first, first_out);
}

// The output keeps its old contents unless the host handled the name, and the text is released on
// both paths.
void host_callback_call_41_ref(const counted_string* name, counted_string* output) {
    const CText name_text(name);
    char* text = nullptr;
    if (host_callback_call_41(name_text.text, &text) == HOST_HANDLED)
        text_take(text, output);
    else
        mem_free(text);
}

// Cuts the text to one character less than the capacity. With a capacity of 10, a text of 12
// characters is stored as its first 9.
void host_callback_call_42_ref(const counted_string* name, const std::int32_t* capacity,
                               counted_string* output) {
    const CText name_text(name);
    char* text = nullptr;
    if (host_callback_call_42(name_text.text, &text) != HOST_HANDLED) {
        mem_free(text);
        return;
    }
    const std::size_t length = text != nullptr ? std::strlen(text) : 0;
    // A capacity of 1, 0 or less leaves no room and stores an empty text; testing the sign first
    // keeps a negative number from turning into a huge unsigned one.
    const std::size_t room = *capacity > 0 ? static_cast<std::size_t>(*capacity) - 1 : 0;
    counted_set(*output, std::string_view(text != nullptr ? text : "", std::min(length, room)));
    mem_free(text);
}
