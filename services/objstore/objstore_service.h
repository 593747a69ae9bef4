// Services of the object store beside its objects: event channels with synchronous delivery,
// named settings, consistency-check runs and their findings, and a few small services that
// single callers ask of the store.
// Included through services/objstore/objstore.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/objstore/objstore_class.h"

// ---- Event channels -----------------------------------------------------------------------
// event_send calls every subscriber, in subscription order, before it returns. A subscriber
// may unsubscribe itself or others during delivery; a subscriber added during delivery is
// called from the next send on. The record is the sender's.
struct event_channel;
using event_callback = void (*)(const void* record, void* user);
event_channel* event_channel_create(const char* name);
event_channel* event_channel_by_name(const char* name);  // null when none
void event_channel_subscribe(event_channel* channel, event_callback callback, void* user);
// 1 when the pair was subscribed.
std::int32_t event_channel_unsubscribe(event_channel* channel, event_callback callback, void* user);
void event_send(event_channel* channel, const void* record);

// ---- Named settings -------------------------------------------------------------------------
// Kinds: the slot's type.
constexpr std::int32_t SETTING_INT = 0;     // std::int32_t
constexpr std::int32_t SETTING_DOUBLE = 1;  // double
constexpr std::int32_t SETTING_BYTE = 2;    // std::uint8_t
constexpr std::int32_t SETTING_REAL = 7;    // double (a second real kind)
// Registers a setting with its kind and default (read from the address by the kind's size).
// Registering a name again replaces its default and keeps a value already set.
void setting_register(const char* name, std::int32_t kind, const void* default_value);
// Sets the value for a context (0: every context); 0 when the name is not registered.
[[nodiscard]] std::int32_t setting_set(const char* name, std::uint32_t context, const void* value);
// Writes the value for the context (else the context-free value, else the default) into the
// slot and answers 1; an unregistered name leaves the slot as it is and answers 0. A kind that
// differs from the registered kind is converted.
[[nodiscard]] std::int32_t setting_lookup(const char* name, std::int32_t kind,
                                          std::uint32_t context, void* slot);

// Text-list settings: a named list of texts (file names and the like). Registering gives the
// defaults (count texts; registering again replaces them and keeps texts already set); setting
// replaces the defaults (0 when the name is not registered); the lookup gives the texts set, else
// the defaults, and nothing for a name not registered.
void setting_text_list_register(const char* name, std::int32_t count, const char* const* texts);
[[nodiscard]] std::int32_t setting_text_list_set(const char* name,
                                                 const std::vector<std::string>& texts);
std::vector<std::string> setting_text_list_get(const char* name);

// ---- Consistency checks -------------------------------------------------------------------
// Severities of a check callback: 0 nothing, 2 minor, 3 error.
constexpr std::int32_t CHECK_NOTHING = 0;
constexpr std::int32_t CHECK_MINOR = 2;
constexpr std::int32_t CHECK_ERROR = 3;
struct check_report {
    std::vector<std::string> findings;  // one text per finding, in order
    std::vector<std::uint32_t> noted;   // objects noted (check_object_note), by id
    std::int32_t worst = CHECK_NOTHING;
    std::int32_t objects_checked = 0;
    persistent_object* current = nullptr;  // the object being checked
};
// Records one finding, formatted like printf (the format is the caller's own text).
void check_report_finding(check_report* report, const char* format, ...) MDDXF_PRINTF(2, 3);
std::int32_t check_result_combine(std::int32_t a, std::int32_t b);  // the more severe
void check_object_note(persistent_object* object);                  // noted in the report being run
// Marks the object and its owner; the next finding names them.
void report_mark_object(persistent_object* object);
// Reports an object of the wrong class as a warning, without unwinding.
void object_class_report(persistent_object* object, class_id wanted);
// Runs the check callbacks on every live object whose root owner is the start object (every
// live object for null), in id order. Answers the worst severity.
[[nodiscard]] std::int32_t store_check_run(persistent_object* start, check_report* report);
// The check command: STORE_CHECK_FOUND (or STORE_SESSION_CHECK_FOUND for the whole store)
// when a check answered an error, else 0.
[[nodiscard]] message_code store_check_model(persistent_object* root, check_report* report);
[[nodiscard]] message_code store_check_session(check_report* report);

// ---- Small services -------------------------------------------------------------------------
// A new text (mem_free) naming an id of a kind: 1 containers, 6 definitions, 9 vertex stores,
// other kinds a general form.
char* name_text_make(std::uint32_t id, std::int32_t kind);
// Releases a record the store handed out (a live stored object is deleted).
void objstore_release(persistent_object* record);
// Two values a used-definition record carries: the larger of two words, and a word of an object
// (0 for an invalid object or word).
std::uint32_t object_pair_value(std::uint32_t a, std::uint32_t b);
std::uint32_t object_value_of(persistent_object* object, std::int32_t word);
// 1 when the target is a live loaded object that owns at least one object.
std::uint8_t target_has_content(persistent_object* target);

// ---- Dynamic libraries ----------------------------------------------------------------------
// The entry of a shared library (loaded once and kept), or null; *handle_out gets the library's
// handle. A library is loaded only from a file that platform/dynlib.h accepts; each load is
// written to the message stream.
using dynlib_entry = void (*)();
dynlib_entry dynlib_entry_find(const char* library, const char* entry, void** handle_out);
// Prints what the last dynlib_entry_find did with the routine: 0 when it found its entry, -1
// when it did not (or nothing was asked yet).
using dynlib_print_fn = int (*)(const char* format, ...);
[[nodiscard]] std::int32_t dynlib_report(dynlib_print_fn print);
