// The status checks of kernel calls made with an error word of the caller's own: a nonzero
// status becomes a state (notice, error for the caller, stop, abandoned operation), a status
// text for the user and its consequence. The state depends on the code, on the kernel routine
// that failed (asked from the kernel), on the operation word the callers set, and for code 967
// on the display's class word. Every fixed text passes through the logical names before use.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_if_inner.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "runtime/hooks.h"
#include "runtime/logical.h"
#include "runtime/msgcode.h"
#include "services/model_data/model_data.h"
#include "services/shared/model_services.h"

namespace {

// The longest routine name the kernel gives (35 characters and a NUL).
constexpr std::int32_t ROUTINE_SIZE = 36;
// Lines of the broken status text.
constexpr std::int32_t STATUS_LINE = 40;
// The exit mode that makes stop_with_message end the run.
constexpr std::int32_t EXIT_MODE_END = 2;
// Output modes.
constexpr std::int32_t OUTPUT_SHORT = 1;
constexpr std::int32_t OUTPUT_STATUS_LINE = 2;
// The operation word after the codes 900, 901, 947 and 948.
constexpr std::int32_t OPERATION_AFTER_FAILURE = 9;

struct StatusState {
    std::int32_t state = KERNEL_STATE_NONE;       // of the last status
    char text[KERNEL_STATUS_TEXT_SIZE + 1] = {};  // the status text, NUL-terminated
    std::int32_t length = 0;                      // its length as shown (80 at most in mode 1)
    char routine[ROUTINE_SIZE] = {};              // the kernel routine that failed last
    std::int32_t operation = 0;                   // set by the callers before an operation
    std::int32_t exit_mode = 0;                   // for stop_with_message
    std::int32_t output_mode = 0;                 // 0, 1 or 2, set by every check
    // The host's words (see kernel_if.h) and the display's class word.
    std::int32_t output_word = 0;
    std::int32_t operation_limit = 0;
    std::int32_t display_class = 0;
};
constinit StatusState status_state;

// ---- Fixed texts --------------------------------------------------------------------------------
constexpr const char* ROUTINE_TAIL = " IN ";  // before the routine name
constexpr const char* TEXT_931 = "THE KERNEL OPERATION ENDED WITH A NOTICE";
constexpr const char* TEXT_1065_NONE = "A PROGRAM ERROR STOPPED THE KERNEL OPERATION";

// Tables of texts by code are message tables (runtime/msgcode.h), ended by code 0.
// Appended when the operation word is 11, by code, and for any other code.
constexpr message_table OPERATION_11_TEXTS[] = {
    {561, " - THE SECTION COULD NOT BE MADE"},
    {900, " - THE SECTION FAILED IN THE KERNEL"},
    {1000, " - THE SECTION HAS NO RESULT"},
    {0, nullptr},
};
constexpr const char* TEXT_OPERATION_11_OTHER = " - THE SECTION WAS NOT MADE";
// Codes whose text is replaced by a text of their own in every operation.
constexpr message_table REPLACED_TEXTS[] = {
    {850, "THE BODY IS NOT A SOLID"},
    {854, "THE BODY IS NOT CLOSED"},
    {855, "THE BODY HAS FACES THAT MEET WRONGLY"},
    {0, nullptr},
};

// A code that is an error for the caller in one operation (with its own text) and stops the run
// in any other.
struct OperationCase {
    std::int32_t code;
    std::int32_t operation;
    const char* text;
};
constexpr OperationCase CALLER_CASES[] = {
    {10, 5, "THE ITEM NO LONGER EXISTS IN THE KERNEL"},
    {10, 7, "THE CURVE OF THE ITEM NO LONGER EXISTS IN THE KERNEL"},
    {79, 3, "THE KERNEL COULD NOT TRANSFORM THE ITEM"},
    {101, 0, "THE KERNEL COULD NOT COPY THE ITEM"},
    {531, 10, "THE KERNEL COULD NOT MAKE THE SURFACE"},
};
constexpr const char* TEXT_900_NOTICE = "THE KERNEL OPERATION WAS NOT NEEDED";
constexpr const char* TEXT_900_STOP = "THE KERNEL OPERATION FAILED";
// Code 901 by operation.
constexpr message_table TEXTS_901[] = {
    {4, "THE MODEL COULD NOT BE REBUILT"},
    {6, "THE FEATURE COULD NOT BE MADE"},
    {12, "THE PLACEMENT COULD NOT BE MADE"},
    {0, nullptr},
};
constexpr const char* TEXT_952_A = "THE ITEM CANNOT BE USED HERE";
constexpr const char* TEXT_952_B = " - CHOOSE ANOTHER ITEM";
// Code 967 by the display's class word, and the text for any other word.
constexpr message_table TEXTS_967[] = {
    {4001, "THE PLANE CANNOT BE SHOWN"},
    {4002, "THE CYLINDER CANNOT BE SHOWN"},
    {4003, "THE CONE CANNOT BE SHOWN"},
    {4004, "THE SPHERE CANNOT BE SHOWN"},
    {4005, "THE TORUS CANNOT BE SHOWN"},
    {4006, "THE SPLINE SURFACE CANNOT BE SHOWN"},
    {4007, "THE SWEPT SURFACE CANNOT BE SHOWN"},
    {4008, "THE OFFSET SURFACE CANNOT BE SHOWN"},
    {-1, "THE CURVE CANNOT BE SHOWN"},
    {-2, "THE POINT CANNOT BE SHOWN"},
    {0, nullptr},
};
constexpr std::int32_t DISPLAY_CLASS_NOTICE = -3;
constexpr const char* TEXT_967_NOTICE = "THE ITEM IS NOT SHOWN";
constexpr const char* TEXT_967_DEFAULT = "THE ITEM CANNOT BE SHOWN";
// Code 967's second text by the routine that failed, and the text for any other routine.
struct RoutineName {
    const char* name;
    const char* text;
};
constexpr RoutineName ROUTINES_967[] = {
    {"kernel_entry_032", " - ITS BOUNDS ARE NOT VALID"},
    {"kernel_entry_081", " - ITS INTERVAL IS NOT VALID"},
    {"kernel_entry_094", " - IT HAS NO BOX"},
    {"kernel_entry_113", " - IT CANNOT BE EVALUATED"},
    {"kernel_entry_162", " - IT CANNOT BE APPROXIMATED"},
};
constexpr const char* TEXT_967_OTHER_ROUTINE = " - THE KERNEL REFUSED IT";
// Codes 13402 and 13403 by operation (0, 1, 2, any other).
constexpr const char* TEXTS_ANSWER[4] = {
    "THE CHECK OF THE BODY: ", "THE CHECK OF THE FACE: ", "THE CHECK OF THE EDGE: ", "THE CHECK: "};

// The kernel routines that have a text of their own; the first sixteen also have a rule of
// their own (the first goes by the operation word). A rule makes the listed codes notices
// (state 1) and gives `otherwise` for every other code (otherwise 1: every code is a notice);
// a routine without a rule gives state 3.
struct RoutineRule {
    const char* name;
    const char* text;               // appended to the status text
    std::int32_t notices[4];        // codes that are notices, 0 ends
    std::int32_t otherwise;         // the state of any other code
    const char* replaced_for_1052;  // the status text for code 1052, then a notice
};
constexpr std::int32_t NO_RULE = KERNEL_STATE_ERROR;
constexpr const char* TEXT_1052_CURVE = "THE CURVE OF THE EDGE IS TOO SHORT";
constexpr const char* TEXT_1052_CLASS = "THE CURVE IS TOO SHORT";
// The routine whose rule goes by the operation word (0 and 1 notices with texts of their own in
// place of its table text, any other operation an error for the caller).
constexpr const char* ROUTINE_BY_OPERATION = "kernel_entry_032";
constexpr const char* TEXT_OPERATION_0 = " - THE CURVE KEEPS ITS OWN BOUNDS";
constexpr const char* TEXT_OPERATION_1 = " - THE SURFACE KEEPS ITS OWN BOUNDS";
constexpr RoutineRule ROUTINE_RULES[] = {
    {"kernel_entry_032", " WHILE GEOMETRY WAS BOUNDED", {}, NO_RULE, nullptr},
    {"kernel_entry_162", " WHILE A CURVE WAS APPROXIMATED", {961, 957, 67, 914}, 3, nullptr},
    {"kernel_entry_105", " WHILE AN ITEM WAS CHECKED", {}, KERNEL_STATE_NOTICE, nullptr},
    {"kernel_entry_104", " WHILE AN EXTREME POINT WAS FOUND", {}, KERNEL_STATE_NOTICE, nullptr},
    {"kernel_entry_107", " WHILE A POINT WAS PUT ON A CURVE", {1}, 3, nullptr},
    {"kernel_entry_109", " WHILE PARAMETER RANGES WERE READ", {4}, 3, nullptr},
    {"kernel_entry_113", " WHILE A CURVE WAS EVALUATED", {16, 507}, 3, nullptr},
    {"kernel_entry_114", " WHILE A SURFACE WAS EVALUATED", {48}, 4, nullptr},
    {"kernel_entry_116", " WHILE THE ENDS OF A SURFACE WERE READ", {99}, 4, nullptr},
    {"kernel_entry_131", " WHILE RELATED ITEMS WERE LISTED", {330}, 4, nullptr},
    {"kernel_entry_137", " WHILE RELATED ITEMS WERE COUNTED", {928}, 3, nullptr},
    {"kernel_entry_139", " WHILE A RELATED ITEM WAS READ", {931}, 4, nullptr},
    {"kernel_entry_141", " WHILE THE GEOMETRY OF AN ITEM WAS READ", {993, 914}, 3, nullptr},
    {"kernel_entry_165", " WHILE SPLINE DATA WERE READ", {141, 1037}, 4, nullptr},
    {"kernel_entry_175", " WHILE THE CURVE OF AN EDGE WAS READ", {}, 4, TEXT_1052_CURVE},
    {"kernel_entry_193", " WHILE A CURVE WAS CLASSIFIED", {}, 4, TEXT_1052_CLASS},
    {"kernel_entry_002", " WHILE A VERTEX WAS FOUND", {}, NO_RULE, nullptr},
    {"kernel_entry_016", " WHILE LISTS WERE MERGED", {}, NO_RULE, nullptr},
    {"kernel_entry_025", " WHILE THE LENGTH OF A LIST WAS READ", {}, NO_RULE, nullptr},
    {"kernel_entry_027", " WHILE AN ITEM WAS COPIED", {}, NO_RULE, nullptr},
    {"kernel_entry_029", " WHILE A SPLINE WAS MADE", {}, NO_RULE, nullptr},
    {"kernel_entry_034", " WHILE A CIRCLE WAS MADE", {}, NO_RULE, nullptr},
    {"kernel_entry_049", " WHILE A ROTATION WAS MADE", {}, NO_RULE, nullptr},
    {"kernel_entry_050", " WHILE A TRANSFORM WAS MADE", {}, NO_RULE, nullptr},
    {"kernel_entry_051", " WHILE A TRANSLATION WAS MADE", {}, NO_RULE, nullptr},
    {"kernel_entry_059", " WHILE A LINE WAS MADE", {}, NO_RULE, nullptr},
    {"kernel_entry_060", " WHILE A LIST WAS MADE", {}, NO_RULE, nullptr},
    {"kernel_entry_069", " WHILE A BODY WAS MADE OF AN ITEM", {}, NO_RULE, nullptr},
    {"kernel_entry_081", " WHILE A CURVE WAS BOUNDED", {}, NO_RULE, nullptr},
    {"kernel_entry_086", " WHILE AN ITEM WAS DELETED", {}, NO_RULE, nullptr},
    {"kernel_entry_089", " WHILE ITEMS WERE REMOVED FROM A LIST", {}, NO_RULE, nullptr},
    {"kernel_entry_094", " WHILE A BOX WAS FOUND", {}, NO_RULE, nullptr},
    {"kernel_entry_095", " WHILE THE TYPE OF A BODY WAS READ", {}, NO_RULE, nullptr},
    {"kernel_entry_097", " WHILE THE RANGE OF A CURVE WAS READ", {}, NO_RULE, nullptr},
    {"kernel_entry_101", " WHILE THE CLASS OF AN EDGE WAS READ", {}, NO_RULE, nullptr},
    {"kernel_entry_102", " WHILE A PROPERTY WAS READ", {}, NO_RULE, nullptr},
    {"kernel_entry_123", " WHILE INTEGERS WERE READ FROM A LIST", {}, NO_RULE, nullptr},
    {"kernel_entry_124", " WHILE REALS WERE READ FROM A LIST", {}, NO_RULE, nullptr},
    {"kernel_entry_182", " WHILE THE BASE OF A SURFACE WAS READ", {}, NO_RULE, nullptr},
    {"kernel_entry_196", " WHILE A TRANSFORM WAS READ", {}, NO_RULE, nullptr},
    {"kernel_entry_197", " WHILE THE BASIS OF A CURVE WAS READ", {}, NO_RULE, nullptr},
    {"kernel_entry_199", " WHILE A SURFACE WAS CLASSIFIED", {}, NO_RULE, nullptr},
    {"kernel_entry_204", " WHILE INTEGERS WERE ADDED TO A LIST", {}, NO_RULE, nullptr},
};
static_assert(sizeof ROUTINE_RULES / sizeof ROUTINE_RULES[0] == 43);

// ---- The status text ----------------------------------------------------------------------------

const char* fixed(const char* text) {
    return logical_name_translate(text);
}

void text_set(const char* text) {
    StatusState& s = status_state;
    const std::size_t length = std::min(std::strlen(text), std::size_t{KERNEL_STATUS_TEXT_SIZE});
    std::memcpy(s.text, text, length);
    s.text[length] = '\0';
}

void text_append(const char* text) {
    StatusState& s = status_state;
    const std::size_t used = std::strlen(s.text);
    const std::size_t room = KERNEL_STATUS_TEXT_SIZE - used;
    const std::size_t length = std::min(std::strlen(text), room);
    std::memcpy(s.text + used, text, length);
    s.text[used + length] = '\0';
}

void routine_tail_append() {
    text_append(fixed(ROUTINE_TAIL));
    text_append(status_state.routine);
}

// ---- The cases by code --------------------------------------------------------------------------

void caller_case(const OperationCase* first, const OperationCase* last, std::int32_t code) {
    StatusState& s = status_state;
    for (const OperationCase* entry = first; entry != last; ++entry) {
        if (entry->code != code || entry->operation != s.operation) continue;
        s.state = KERNEL_STATE_ERROR;
        text_set(fixed(entry->text));
        return;
    }
    s.state = KERNEL_STATE_STOP;
    routine_tail_append();
}

void case_967() {
    StatusState& s = status_state;
    s.state = KERNEL_STATE_ABANDON;
    const char* text = message_table_lookup(s.display_class, TEXTS_967);
    if (s.display_class == DISPLAY_CLASS_NOTICE) {
        text = TEXT_967_NOTICE;
        s.state = KERNEL_STATE_NOTICE;
    }
    text_set(fixed(text != nullptr ? text : TEXT_967_DEFAULT));
    const char* second = TEXT_967_OTHER_ROUTINE;
    for (const RoutineName& entry : ROUTINES_967)
        if (std::strcmp(entry.name, s.routine) == 0) second = entry.text;
    text_append(fixed(second));
}

void case_answer(std::int32_t code) {
    StatusState& s = status_state;
    s.state = KERNEL_STATE_NOTICE;
    const std::int32_t chosen = s.operation >= 0 && s.operation <= 2 ? s.operation : 3;
    text_set(fixed(TEXTS_ANSWER[chosen]));
    char answer[KERNEL_STATUS_TEXT_SIZE] = {};
    kernel_context_answer(code, answer, sizeof answer);
    text_append(answer);
}

// The case of a code other than 931 and 1065, once the status text holds the kernel's
// description of the failure.
void code_case(std::int32_t code) {
    StatusState& s = status_state;
    if (s.operation == 11) {
        const char* text = message_table_lookup(code, OPERATION_11_TEXTS);
        text_append(fixed(text != nullptr ? text : TEXT_OPERATION_11_OTHER));
        s.state = KERNEL_STATE_ERROR;
        return;
    }
    switch (code) {
        case 10:
        case 79:
        case 101:
        case 531:
            caller_case(std::begin(CALLER_CASES), std::end(CALLER_CASES), code);
            return;
        case 850:
        case 854:
        case 855:
            s.state = KERNEL_STATE_ERROR;
            text_set(fixed(message_table_lookup(code, REPLACED_TEXTS)));
            return;
        case 900:
            if (s.operation == 13 || s.operation == 14) {
                s.state = s.operation == 13 ? KERNEL_STATE_NOTICE : KERNEL_STATE_STOP;
                text_set(fixed(s.operation == 13 ? TEXT_900_NOTICE : TEXT_900_STOP));
            } else {
                s.state = KERNEL_STATE_STOP;
                routine_tail_append();
            }
            s.operation = OPERATION_AFTER_FAILURE;
            return;
        case 901: {
            s.state = KERNEL_STATE_ABANDON_REPORTED;
            pending_status_report();
            const char* text = message_table_lookup(s.operation, TEXTS_901);
            if (text != nullptr)
                text_set(fixed(text));
            else
                routine_tail_append();
            s.operation = OPERATION_AFTER_FAILURE;
            return;
        }
        case 947:
        case 948:
            s.state = KERNEL_STATE_ABANDON_REPORTED;
            routine_tail_append();
            if (code == 948) {
                s.state = KERNEL_STATE_STOP;
                s.exit_mode = EXIT_MODE_END;
            }
            s.operation = OPERATION_AFTER_FAILURE;
            return;
        case 952:
            if (s.operation != 8) return;  // the state stays as it was
            s.state = KERNEL_STATE_CALLER;
            text_set(fixed(TEXT_952_A));
            text_append(fixed(TEXT_952_B));
            return;
        case 967:
            case_967();
            return;
        case KERNEL_ANSWER_DONE:
        case KERNEL_ANSWER_FAILED:
            case_answer(code);
            return;
        default:
            kernel_status_by_routine(&code);
    }
}

}  // namespace

// ---- Checks ------------------------------------------------------------------------------------

std::int32_t check_kernel_status(const std::int32_t* status) {
    StatusState& s = status_state;
    if (*status == KERNEL_OK) {
        s.state = KERNEL_STATE_NONE;
        return KERNEL_STATE_NONE;
    }
    s.output_mode = global_mode_word_get() == 1 ? OUTPUT_SHORT
                    : s.output_word == 2        ? OUTPUT_STATUS_LINE
                                                : 0;
    report_kernel_status(status);
    if (s.operation_limit == KERNEL_OPERATION_LIMIT && s.state != KERNEL_STATE_NONE &&
        s.state != KERNEL_STATE_CALLER)
        s.state = KERNEL_STATE_ABANDON_REPORTED;
    const bool status_line = s.output_mode == OUTPUT_STATUS_LINE;
    std::int32_t shown = 0;
    switch (s.state) {
        case KERNEL_STATE_STOP: {
            if (status_line) status_text_output(s.text, &s.length, &shown);
            const std::int32_t unused = 1;
            stop_with_message(&s.exit_mode, &s.length, s.text, &unused);
            return KERNEL_STATE_STOP;
        }
        case KERNEL_STATE_ABANDON_REPORTED:
            if (!status_line) break;
            status_text_output(s.text, &s.length, &shown);
            {
                const std::int32_t command_status = KERNEL_COMMAND_ABANDONED;
                command_report_status(&command_status);
            }
            return operation_abandon();
        case KERNEL_STATE_ABANDON:
            if (!status_line) break;
            status_text_output(s.text, &s.length, &shown);
            return operation_abandon();
        default:
            return s.state;
    }
    batch_end_hook();
    status_display_update();
    report_kernel_error(*status);
}

void report_kernel_status(const std::int32_t* status) {
    StatusState& s = status_state;
    const std::int32_t code = *status;
    if (code == KERNEL_OK) return;
    if (code == 931) {
        s.state = KERNEL_STATE_NOTICE;
        text_set(fixed(TEXT_931));
    } else if (code == KERNEL_CALLBACK_UNWOUND) {
        s.state = KERNEL_STATE_ABANDON_REPORTED;
        const char* text = message_text_for_code(last_error_code());
        text_set(text != nullptr ? text : fixed(TEXT_1065_NONE));
    } else {
        kernel_context_answer(KERNEL_CONTEXT_ROUTINE, s.routine, sizeof s.routine);
        char description[KERNEL_STATUS_TEXT_SIZE] = {};
        kernel_context_answer(KERNEL_CONTEXT_TEXT, description, sizeof description);
        for (char* c = description; *c != '\0'; ++c)
            *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        text_set(logical_name_translate(description));
        code_case(code);
    }
    if (s.state != KERNEL_STATE_NOTICE || code == KERNEL_NOT_APPLICABLE) {
        kernel_context_print(code);
        report_warning(__FILE__, __LINE__, "kernel status %d", code);
    }
    s.length = static_cast<std::int32_t>(std::strlen(s.text));
    if (s.output_mode == OUTPUT_SHORT && s.length > KERNEL_STATUS_TEXT_SHORT)
        s.length = KERNEL_STATUS_TEXT_SHORT;
    kernel_status_text_break(s.text, s.length);
}

void kernel_status_note(const std::int32_t* status) {
    if (*status == KERNEL_OK)
        status_state.state = KERNEL_STATE_NONE;
    else
        report_kernel_status(status);
}

void kernel_status_by_routine(const std::int32_t* status) {
    StatusState& s = status_state;
    const std::int32_t code = *status;
    s.state = KERNEL_STATE_STOP;
    const RoutineRule* rule = nullptr;
    for (const RoutineRule& entry : ROUTINE_RULES)
        if (std::strcmp(entry.name, s.routine) == 0) rule = &entry;
    if (rule != nullptr) {
        const char* appended = rule->text;
        if (std::strcmp(rule->name, ROUTINE_BY_OPERATION) == 0) {
            s.state = KERNEL_STATE_ERROR;
            if (s.operation == 0 || s.operation == 1) {
                s.state = KERNEL_STATE_NOTICE;
                appended = s.operation == 0 ? TEXT_OPERATION_0 : TEXT_OPERATION_1;
            }
        } else if (rule->replaced_for_1052 != nullptr && code == 1052) {
            text_set(fixed(rule->replaced_for_1052));
            s.state = KERNEL_STATE_NOTICE;
        } else {
            s.state = rule->otherwise;
            for (const std::int32_t notice : rule->notices)
                if (notice != 0 && notice == code) s.state = KERNEL_STATE_NOTICE;
        }
        text_append(fixed(appended));
    }
    if (s.state == KERNEL_STATE_STOP) routine_tail_append();
}

void kernel_status_text_break(char* text, std::int32_t length) {
    std::int32_t line = 0;
    while (length - line > STATUS_LINE) {
        std::int32_t at = line + STATUS_LINE;
        while (at > line && text[at] != ' ') --at;
        if (text[at] != ' ') {  // no space: the line is cut after its 40th character
            line += STATUS_LINE;
            continue;
        }
        text[at] = '*';
        line = at + 1;
    }
}

// ---- The module's words -------------------------------------------------------------------------

std::int32_t kernel_status_state() {
    return status_state.state;
}
const char* kernel_status_text(std::int32_t* length) {
    *length = status_state.length;
    return status_state.text;
}
std::int32_t kernel_status_operation_get() {
    return status_state.operation;
}
void kernel_status_operation_set(std::int32_t operation) {
    status_state.operation = operation;
}
void kernel_status_output_word_set(std::int32_t word) {
    status_state.output_word = word;
}
void kernel_status_operation_limit_set(std::int32_t word) {
    status_state.operation_limit = word;
}
void kernel_status_display_class_set(std::int32_t word) {
    status_state.display_class = word;
}
