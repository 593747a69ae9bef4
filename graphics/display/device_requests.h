// The device requests (device_requests.cpp): highlighting and erasing of recorded entities and a
// few device set-up requests go to replaceable request hooks, one request at a time or buffered by
// kind and sent as one list (the count followed by the values); and the six callbacks through which
// the layout display asks its host for names and decisions. Without a device (session mode 4) the
// device requests answer fixed values and call no hook. Included through
// graphics/display/display.h.
#pragma once

#include <cstdint>

#include "services/system/counted_string.h"

// ---- Request hooks ---------------------------------------------------------------------------
// A run is the count followed by that many values. The list hook takes a run with the pair of its
// kind; the single-list hook a run of kind 5; a request sent without the buffer is the record
// {1, the value} given to the same hook. The query hook answers a query of the open device (a, c,
// the device word, then tag-value pairs ended by 0); the mode hook answers (sides, flag, 0).
struct device_request_hooks {
    void (*list)(const std::int32_t* run, std::int32_t first, std::int32_t second);
    void (*single_list)(const std::int32_t* run);
    std::int32_t (*query)(std::int32_t a, std::int32_t c, std::int32_t device_word,
                          const std::int32_t* tagged);
    void (*clear)(std::int32_t type);
    std::int32_t (*mode_query)(std::int32_t sides, std::int32_t flag);
    void (*mode_set)(std::int32_t a, std::int32_t sides, std::int32_t flag);
    void (*sync)(std::int32_t a);
    void (*word)(const std::int32_t record[2]);
};
// Installs the hooks; an empty entry is the run time's empty hook (a query and a mode query then
// answer DEVICE_HANDLE_ANSWER).
void device_request_hooks_set(const device_request_hooks& hooks);

// ---- Request buffer --------------------------------------------------------------------------
constexpr std::int32_t REQUEST_BUFFER_BUILT_IN = 64;
constexpr std::int32_t REQUEST_KIND_LAST = 7;
// Starts buffering (a running buffer is stopped first) with room for the capacity: -1 or up to 64
// takes the built-in buffer, more a heap buffer (the built-in one when the heap has no memory).
// Nothing in secondary mode 2.
void request_buffer_start(std::int32_t capacity);
// The by-address form takes the capacity as a double (a length in display units), cut to an int.
void request_buffer_start_ref(const double* value);
// Sends what is buffered, frees a heap buffer and stops buffering.
void request_buffer_stop();
void request_buffer_stop_ref(const std::int32_t* slot);
// Sends the buffered run by its kind and empties the buffer.
void request_buffer_flush();
// Appends the value under the kind (a change of kind sends the run so far; a full buffer doubles,
// or is sent when the heap has no memory left). Answers the value.
std::int32_t request_buffer_append(std::int32_t kind, std::int32_t value);
// The requests of kinds 1 to 7: buffered while the buffer runs, else sent at once.
void request_a(std::int32_t value);
void request_b(std::int32_t value);
void request_c(std::int32_t value);
void request_d(std::int32_t value);
void request_e(std::int32_t value);
void request_f(std::int32_t value);
void request_g(std::int32_t value);
void request_a_ref(const std::int32_t* value);
void request_b_ref(const std::int32_t* value);
// The state of the buffer: running, its kind, count and capacity, and whether it is the built-in
// one.
struct request_buffer_state {
    std::int32_t active, kind, count, capacity, built_in;
};
request_buffer_state request_buffer_state_get();
// The point buffer of the layout redraws: the request buffer started on the built-in buffer, a
// mode-1 request (kind 1) or mode-2 request (kind 2) with a record's value, and the flush.
void point_buffer_start();
void point_buffer_request(std::int32_t mode, std::int32_t value);
void point_buffer_flush();

// ---- Device requests -------------------------------------------------------------------------
// The session mode in which no device is asked, and the answers given in it.
constexpr std::int32_t SESSION_WITHOUT_DEVICE = 4;
constexpr std::int32_t DEVICE_QUERY_WITHOUT_DEVICE = 1234;
constexpr std::int32_t DEVICE_SYNC_WITHOUT_DEVICE = 4;
std::int32_t device_open_query(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                               std::int32_t e, std::int32_t flag, std::int32_t flag2);
std::int32_t session_mode_get();
std::int32_t session_mode_get_b();
std::int32_t session_mode_get_e();
// Types 0 to 2 reach the clear hook.
void device_clear_request(std::int32_t ignored, std::int32_t type);
void device_word_set(const std::int32_t* value);
// The highlight mode: asked or set for one side (3) or both (5).
void device_mode_query(std::int32_t flag, std::int32_t two_sided, std::int32_t* out);
void device_mode_set(std::int32_t a, std::int32_t flag, std::int32_t two_sided);
std::int32_t device_sync(std::int32_t a);
// Stores the second word of the device request record and hands the record to the word hook.
void device_request_word_set(const std::int32_t* value);

// ---- Host callbacks --------------------------------------------------------------------------
struct host_callbacks {
    void (*name_query)(std::int32_t slot, counted_string* text);
    void (*slot_notice)(std::int32_t slot);
    std::int32_t (*continue_question)();
    void (*notice_a)();
    void (*notice_b)();
    void (*notice_word)(std::int32_t word);
};
void host_callbacks_set(const host_callbacks& callbacks);
// The slot's name from the host (empty without a callback).
void host_name_query(std::int32_t slot, counted_string* text);
void host_slot_notice(std::int32_t slot);
// 1 only when the host's callback answers nonzero.
std::int32_t host_continue();
void host_notice_a();
void host_notice_b();
void host_notice_word(std::int32_t word);
