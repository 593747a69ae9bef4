// Host callback slots: a host program that embeds the system takes over services about file
// names (translation before opening, splitting, expansion, open and close notices, tests on
// files) by registering functions in 49 numbered slots. Every slot has one wrapper that calls the
// registered function when there is one, checks its answer and the length of every text it hands
// back, and returns the answer; a caller that gets HOST_NOT_HANDLED carries out its own built-in
// behaviour, so a system without a host behaves as if every slot answered HOST_NOT_HANDLED.
//
// Texts handed back (through a text out: the address of a text pointer the host fills) are
// zero-terminated, allocated by the host from the default pool of the pooled heap (mem_alloc),
// and the caller's from then on (mem_free). A text has at most 132 characters; a null text counts
// as empty. Included through archive/archive.h.
#pragma once

#include <cstdint>

#include "runtime/counted.h"
#include "runtime/message_codes.h"

// The answer of every host function and every wrapper.
using host_answer = std::int32_t;
constexpr host_answer HOST_NEGATIVE = 1;  // handled: the caller's operation does not happen
constexpr host_answer HOST_PARTLY = 2;    // handled in part: the returned text replaces the input
constexpr host_answer HOST_HANDLED = 3;   // handled: the outputs replace the caller's own
constexpr host_answer HOST_NOT_HANDLED = 4;  // the caller does its built-in work (also: empty slot)

constexpr std::int32_t HOST_SLOT_COUNT = 49;  // slots 1 to 49
constexpr std::int32_t HOST_TEXT_MAX = 132;   // characters of a returned text
constexpr std::int32_t HOST_INTERFACE_VALUE_COUNT = 13;

// The variable that names the host library, the entry the library must export (called with no
// arguments, it registers the slots it provides), and the first character of a value that
// disables loading. The library is loaded only from an absolute path to a regular file that
// only its owner (the user or the system) may write.
constexpr const char* HOST_LIBRARY_VARIABLE = "MDDXF_HOST_LIBRARY";
constexpr const char* HOST_LIBRARY_ENTRY = "mddxf_host_register";
constexpr char HOST_LIBRARY_DISABLED = '-';

// A registered host function. Each wrapper calls it with the shape of its slot.
using host_function = void (*)();

// ---- Set-up and registration -------------------------------------------------------------------
// Once: starts the pooled heap, empties every slot and loads the host library.
void host_callbacks_init();
// Loads the library named by HOST_LIBRARY_VARIABLE and calls its entry: the entry's answer, or
// what dynlib_report answers when the library or its entry cannot be found; 0 when loading is
// disabled (variable unset, empty or beginning with HOST_LIBRARY_DISABLED).
[[nodiscard]] std::int32_t host_library_load();
// Puts the function (null empties the slot) and a copy of the name into a slot of 1 to 49.
// Slot 35 installs the path normaliser hook while it holds a function.
void host_callback_register(std::int32_t slot, host_function function, const char* name);
template <typename Function>
void host_callback_register(std::int32_t slot, Function* function, const char* name) {
    host_callback_register(slot, reinterpret_cast<host_function>(function), name);
}
// Registers the entry of the dynamic library named by the variable's value.
void host_callback_register_from_library(std::int32_t slot, const char* variable, const char* entry,
                                         const char* slot_name);
host_function host_callback_get(std::int32_t slot);  // null when empty
// The slot (1 to 49) whose fixed name equals the text, byte for byte; 0 when none does.
std::int32_t host_callback_slot_by_name(const char* name);
const char* host_slot_name(std::int32_t slot);              // the fixed name of slot 1 to 49
std::int32_t host_interface_value_get(std::int32_t index);  // index 0 to 12
const char* host_callback_name(std::int32_t slot);          // the name registered, null if none

// ---- Wrappers, one per slot ----------------------------------------------------------------
// A word is a 32-bit value whose meaning only the host and the caller share; a text out is the
// address of a text pointer that the host fills.
host_answer host_callback_call_1(std::int32_t a, std::int32_t b, char** text_out, std::int32_t c);
host_answer host_callback_call_2(char** text_out);
host_answer host_callback_call_3(char** text_out);
host_answer host_callback_call_4(std::int32_t a, std::int32_t b, char** text_out);
// Opening an ordinary file: HOST_NEGATIVE refuses, HOST_HANDLED gives the name to open instead.
host_answer host_callback_call_5(std::int32_t write_flag, const char* file_name, char** text_out);
// Closing an ordinary file: a notice; the host must answer HOST_NOT_HANDLED.
host_answer host_callback_call_6(std::int32_t abandon_flag, const char* display_name);
host_answer host_callback_call_7();  // any answer but HOST_NOT_HANDLED ends the run
host_answer host_callback_call_8(std::int32_t a);
host_answer host_callback_call_9();
// Expansion of a file name.
host_answer host_callback_call_10(const char* name, char** text_out);
// Splitting a file name into its directory (first) and base name (second).
host_answer host_callback_split_name(const char* name, char** first_out, char** second_out);
// The display name of a file being opened.
host_answer host_callback_call_12(const char* file_name, char** text_out);
// Whether a file exists: on HOST_HANDLED the status word (0: present) replaces the built-in test.
host_answer host_callback_call_13(const char* file_name, std::int32_t* status_out);
// Whether an opened file is read-only: on HOST_HANDLED the flag word replaces the built-in test.
host_answer host_callback_call_14(const char* display_name, std::int32_t word,
                                  std::int32_t* flag_out);
host_answer host_callback_call_15(std::int32_t a, const char* text_a, std::int32_t b,
                                  const char* text_b);
host_answer host_callback_call_16(char** text_out);
host_answer host_callback_call_17();
// A referenced file, asked when slot 44 did not handle it: the file's name.
host_answer host_callback_call_18(const char* file_name, char** text_out);
host_answer host_callback_call_19();
// Translation of a name for messages (code 5) and for texts about an archive file (code 2).
host_answer host_callback_translate_name(std::int32_t code, const char* name, char** text_out);
host_answer host_callback_call_21(std::int32_t a, std::int32_t b);
host_answer host_callback_call_22();
// The full name of a file.
host_answer host_callback_call_23(const char* name, std::int32_t word, char** text_out);
// A replacement for the name of a file an archive is saved to.
host_answer host_callback_call_24(const char* file_name, char** text_out);
host_answer host_callback_call_25(std::int32_t a, std::int32_t b, char** text_out, std::int32_t c);
host_answer host_callback_call_26(std::int32_t a, std::int32_t b);
host_answer host_callback_call_27(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
host_answer host_callback_call_28();
host_answer host_callback_call_29(char** first_out, char** second_out, std::int32_t a);
host_answer host_callback_call_30(const char* text, std::int32_t count, char** texts,
                                  std::int32_t a, std::int32_t b);
// Restoring the entities of a file whose parent is not live: HOST_NEGATIVE drops the file.
host_answer host_callback_call_31(const char* file_name);
host_answer host_callback_call_32(char** text_out);
host_answer host_callback_call_33(char** text_out);
host_answer host_callback_call_34(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
host_answer host_callback_call_36(char** text_out);
// As slots 5 and 6, for files reached through the search directories or a remote name.
host_answer host_callback_call_37(std::int32_t write_flag, const char* file_name, char** text_out);
host_answer host_callback_call_38(std::int32_t abandon_flag, const char* display_name);
host_answer host_callback_call_39(char** text_out);
host_answer host_callback_call_40(const char* text, char** first_out, char** second_out);
host_answer host_callback_call_41(const char* text, char** text_out);
host_answer host_callback_call_42(const char* text, char** text_out);
// A loaded container (model file) by name: HOST_HANDLED gives its id.
host_answer host_callback_call_43(const char* name, std::int32_t* word_out);
// A referenced file, asked first: HOST_NEGATIVE no file, HOST_HANDLED its name.
host_answer host_callback_call_44(const char* file_name, std::int32_t model_id, std::int32_t zero,
                                  char** text_out);
host_answer host_callback_call_45();
// The identity stamp of a file: HOST_HANDLED gives it.
host_answer host_callback_call_46(const char* file_name, std::int32_t* stamp_out);
host_answer host_callback_call_47(std::int32_t a, std::int32_t b);
// The single child of an owner: HOST_HANDLED names it (0: none).
host_answer host_callback_call_48(std::int32_t owner_id, std::int32_t* word_out);
host_answer host_callback_call_49(std::int32_t a, std::int32_t b, std::int32_t c, char** text_out,
                                  std::int32_t d, std::int32_t e);

// Slot 35 in the shape of the file layer's path normaliser, installed in its place while slot 35
// holds a function: HOST_PARTLY hands a replacement name on to the built-in normaliser,
// HOST_HANDLED gives both outputs and the status, HOST_NOT_HANDLED (or an empty slot) runs the
// built-in normaliser unchanged.
[[nodiscard]] std::int32_t host_cb_translate_string(const counted_string* name,
                                                    const std::int32_t* mode,
                                                    const std::int32_t* flags,
                                                    counted_string* first_out,
                                                    counted_string* second_out);

// ---- By-address forms -------------------------------------------------------------------------
void host_callback_call_15_ref(const std::int32_t* a, const counted_string* name,
                               const std::int32_t* b, const counted_string* buffer_name,
                               std::int32_t* result);
// The word list: a 32-bit count, then that many words, each a run of characters ended by '*'.
void host_callback_call_30_ref(const counted_string* name, const void* word_list,
                               const std::int32_t* a, const std::int32_t* b);
// On HOST_HANDLED the returned texts go to the outputs; other answers leave them as they were.
void host_callback_call_40_ref(const counted_string* name, counted_string* first_out,
                               counted_string* second_out);
void host_callback_call_41_ref(const counted_string* name, counted_string* output);
// On HOST_HANDLED at most capacity - 1 characters of the returned text go to the output.
void host_callback_call_42_ref(const counted_string* name, const std::int32_t* capacity,
                               counted_string* output);
