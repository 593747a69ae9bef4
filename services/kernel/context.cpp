// Options, the context of the last failed call, and the kernel's texts for its status codes.
#include <algorithm>
#include <cstring>

#include "services/kernel/kernel_inner.h"

namespace {

// One row of the table: a status code, a short name and a sentence for it. The texts are literals,
// so pointers to them stay valid for the whole run and can be handed around uncopied.
struct CodeText {
    std::int32_t code;
    const char* name;
    const char* text;
};
constexpr CodeText CODE_TEXTS[] = {
    {KERNEL_OK, "ok", "the call succeeded"},
    {KERNEL_BAD_TAG, "bad tag", "the tag names no live kernel object"},
    {KERNEL_WRONG_KIND, "wrong kind", "the object is of a kind the call does not take"},
    {KERNEL_BAD_ARGUMENT, "bad argument", "a position, count, key or value is out of range"},
    {KERNEL_OWNED, "owned", "the object belongs to a body or curve and goes only with it"},
    {KERNEL_NOT_APPLICABLE, "not applicable", "the property or relation does not apply"},
    {KERNEL_NO_GEOMETRY, "no geometry", "the face or edge carries no geometry"},
    {KERNEL_CANNOT_ATTACH, "cannot attach", "there is no attribute or identity to attach to"},
    {KERNEL_CANNOT_BOUND, "cannot bound", "no bounded geometry can be made over those ranges"},
    {KERNEL_LIBRARY_FAILURE, "library failed", "the modelling library failed inside the call"},
    {KERNEL_OUT_OF_MEMORY, "no memory", "no memory was given for the answer"},
    {KERNEL_KIND_UNSUPPORTED, "kind unsupported",
     "the kernel holds no curve or surface of that kind"},
    {KERNEL_TOLERANCE_NOT_MET, "tolerance not met", "no approximation within the tolerance"},
    {KERNEL_CALLBACK_UNWOUND, "callback unwound", "a program error was raised in a callback"},
    {KERNEL_NOT_AVAILABLE, "not available", "the kernel does not offer this operation"},
    {KERNEL_DAMAGED_DATA, "damaged data", "stored kernel data fail their checks"},
    {KERNEL_CALLBACK_FAILED, "callback failed", "a host operation the kernel called failed"},
    {KERNEL_ANSWER_DONE, "done", "the operation was done"},
    {KERNEL_ANSWER_FAILED, "failed", "the operation failed"},
};

// Searches the table row by row and returns nullptr for a code without a row, so a caller needs
// fallback words before it reads name or text. A new status code reads as "unknown code" until it
// gets a row.
const CodeText* code_text(std::int32_t code) {
    for (const CodeText& entry : CODE_TEXTS)
        if (entry.code == code) return &entry;
    return nullptr;
}

// The options the callers save, set and restore around their operations.
constexpr std::int32_t OPTIONS[] = {7, 16, 18};
// Must equal the number of entries in OPTIONS: it sizes both option arrays and ends the loop of
// option_slot. Change the two together.
constexpr int OPTION_COUNT = 3;

// One instance holds this state for the whole process. The two option arrays run parallel to
// OPTIONS, so option 16, at index 1 there, has its state and value at index 1 here.
struct ContextState {
    // Only the pointer is kept, so the text passed to failure_note must outlive the call.
    const char* routine = "";  // of the last failed call, a literal of the kernel
    std::int32_t code = 0;
    std::int32_t option_states[OPTION_COUNT] = {};
    double option_values[OPTION_COUNT] = {};
};
// Initialised at compile time, so it can be used from other static initialisers whatever their
// order. It starts with an empty routine and all options off.
constinit ContextState context_state;

// Maps an option number to its index in the state arrays, for example 18 to 2, and gives -1 for a
// number not in OPTIONS, such as 8.
int option_slot(std::int32_t option) {
    for (int i = 0; i < OPTION_COUNT; ++i)
        if (OPTIONS[i] == option) return i;
    return -1;
}

// Copies a text into the caller's buffer of the given size (the NUL included), cut to fit.
std::int32_t text_put(char* buffer, std::size_t size, const char* text) {
    // The size must be at least 1, because size - 1 is unsigned and would wrap at 0. With size 32,
    // a text of 40 characters is cut to 31 and 31 is returned.
    const std::size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<std::int32_t>(length);
}

}  // namespace

// Replaces routine and code together, so the pair describes one and the same failure. The options
// are left as they are.
void kernel_detail::failure_note(const char* routine, std::int32_t code) {
    context_state.routine = routine;
    context_state.code = code;
}

// An unknown option reads as 0, the same as one switched off, where kernel_entry_179 reports an
// error for it.
std::int32_t kernel_detail::option_state(std::int32_t option) {
    const int slot = option_slot(option);
    return slot < 0 ? 0 : context_state.option_states[slot];
}

void kernel_entry_179(const std::int32_t* option, std::int32_t* state, double* value,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_179", [&] {
        const int slot = option_slot(*option);
        // Refused before the outputs are written, so the caller's state and value keep what they
        // held.
        if (slot < 0) return KERNEL_BAD_ARGUMENT;
        *state = context_state.option_states[slot];
        *value = context_state.option_values[slot];
        return KERNEL_OK;
    });
}

void kernel_entry_226(const std::int32_t* option, const std::int32_t* state, const double* value,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_226", [&] {
        const int slot = option_slot(*option);
        // Both checks come before the two stores, so a refused call leaves the old pair in place.
        // The state is 0 or 1; the value is stored without a range check.
        if (slot < 0 || (*state != 0 && *state != 1)) return KERNEL_BAD_ARGUMENT;
        context_state.option_states[slot] = *state;
        context_state.option_values[slot] = *value;
        return KERNEL_OK;
    });
}

// Answered outside the call boundary: asking for the context is no failure that would replace
// it.
void kernel_entry_180(const std::int32_t* key, std::int32_t* number, char* text,
                      std::int32_t* length, std::int32_t* error) {
    // The stored code may have no row in the table, so name and description get fallback words
    // here, before the key is looked at.
    const CodeText* known = code_text(context_state.code);
    const char* name = known != nullptr ? known->name : "unknown code";
    const char* description = known != nullptr ? known->text : "a code without a text";
    switch (*key) {
        // The caller's buffer must hold the size given in the case it asks for: 36 for the
        // routine, 256 for the description and 32 for the others, NUL included.
        case KERNEL_CONTEXT_ROUTINE:
            *length = text_put(text, 36, context_state.routine);
            break;
        case KERNEL_CONTEXT_NAME:
            *length = text_put(text, 32, name);
            break;
        case KERNEL_CONTEXT_TEXT:
            *length = text_put(text, 256, description);
            break;
        // These keys are accepted but have nothing to tell: they succeed with an empty text,
        // length 0 and number -1.
        case KERNEL_CONTEXT_ARGUMENT:
        case 13105:
        case 13106:
        case 13107:
            *length = text_put(text, 32, "");
            break;
        // Here the key is itself the code looked up, independent of the last failure. The result
        // is used without a null check, so both codes must keep their rows in CODE_TEXTS.
        case KERNEL_ANSWER_DONE:
        case KERNEL_ANSWER_FAILED:
            *length = text_put(text, 32, code_text(*key)->text);
            break;
        // Leaves before number, text or length is touched, so for an unknown key only error is
        // written.
        default:
            *error = KERNEL_BAD_ARGUMENT;
            return;
    }
    // No call keeps the number of an argument at fault or further numbers: -1 for none.
    *number =
        *key == KERNEL_CONTEXT_ROUTINE || *key == KERNEL_CONTEXT_NAME || *key == KERNEL_CONTEXT_TEXT
            ? context_state.code
            : -1;
    *error = KERNEL_OK;
}

// Looks up the status the caller passes, not the stored one. There is no error output: an unknown
// key shows only as an empty text of length 0. The buffer must hold 300 characters.
void kernel_message_text_get(const char* key, std::int32_t* length, char* text,
                             const std::int32_t* status) {
    const CodeText* known = code_text(*status);
    const bool name = std::strcmp(key, KERNEL_MESSAGE_NAME) == 0;
    const bool description = std::strcmp(key, KERNEL_MESSAGE_TEXT) == 0;
    if (!name && !description) {
        *length = text_put(text, 300, "");
        return;
    }
    // The key picks the column and the code picks the row. A code without a row, such as 4711,
    // gives "unknown code" under the name key and "a code without a text" under the other.
    const char* chosen = known == nullptr ? (name ? "unknown code" : "a code without a text")
                         : name           ? known->name
                                          : known->text;
    *length = text_put(text, 300, chosen);
}
