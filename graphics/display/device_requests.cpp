// The device request protocol: the request buffer with its built-in and heap storage, the
// requests of the seven kinds, the device requests and the host's callbacks.
#include "graphics/display/device_requests.h"

#include <algorithm>

#include "kernel_if/kernel_if.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "runtime/report.h"

namespace {

// The empty hooks of the run time: nothing is sent, and queries answer as its device stubs do.
void no_list(const std::int32_t* run, std::int32_t first, std::int32_t second) {
    // The hook takes addresses, so the two words of the pair are passed as the addresses of the
    // local copies, which live only for this call.
    noop_hook_c(run, &first, &second);
}
void no_single_list(const std::int32_t* run) {
    noop_hook_c(run);
}
std::int32_t no_query(std::int32_t a, std::int32_t c, std::int32_t device_word,
                      const std::int32_t* tagged) {
    // The tagged list is handed over whole, not taken apart into its tags; the remaining pointers
    // of the stub are null.
    return device_handle_stub_a(&a, &c, &device_word, tagged, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}
void no_clear(std::int32_t type) {
    noop_hook_c(&type);
}
std::int32_t no_mode_query(std::int32_t sides, std::int32_t flag) {
    return device_handle_stub_b(&sides, &flag, nullptr);
}
void no_mode_set(std::int32_t a, std::int32_t sides, std::int32_t flag) {
    noop_hook_c(&a, &sides, &flag);
}
void no_sync(std::int32_t a) {
    noop_hook_c(&a);
}
void no_word(const std::int32_t record[2]) {
    noop_hook_c(record);
}
// The order must follow the members of device_request_hooks. The compiler does not catch every
// slip: clear and sync have the same signature, and so do single_list and word.
constexpr device_request_hooks EMPTY_HOOKS = {no_list,       no_single_list, no_query, no_clear,
                                              no_mode_query, no_mode_set,    no_sync,  no_word};

// The pair each buffered kind is sent with (kind 5 goes to the single-list hook).
constexpr std::int32_t SINGLE_LIST_REQUEST = 5;
// Indexed by the kind itself, so kind 6 gives {4, 1}. Rows 0 and 5 only fill the places: kind 0 is
// not sent and kind 5 needs no pair. A row left out when REQUEST_KIND_LAST grows would silently
// become {0, 0}.
constexpr std::int32_t KIND_PAIRS[REQUEST_KIND_LAST + 1][2] = {{0, 0}, {3, 0}, {3, 1}, {5, 1},
                                                               {5, 0}, {0, 0}, {4, 1}, {4, 0}};
// The highlight mode's words for one side and for both.
constexpr std::int32_t ONE_SIDED = 3;
constexpr std::int32_t TWO_SIDED = 5;
// In this secondary mode requests are dropped, and the buffer is neither started nor stopped.
constexpr std::int32_t SECONDARY_MODE_SKIP = 2;

// Both storages are laid out as the hooks expect a run, the count in word 0 and the values after
// it, so a run is sent without copying. While heap is set, its block has room for capacity + 1
// words and this record owns it.
struct RequestBuffer {
    std::int32_t active = 0;
    std::int32_t kind = 0;
    std::int32_t capacity = REQUEST_BUFFER_BUILT_IN;
    std::int32_t asked = 0;
    std::int32_t* heap = nullptr;                             // count then entries, or null
    std::int32_t built_in[1 + REQUEST_BUFFER_BUILT_IN] = {};  // count then entries
    // The storage moves when the buffer grows, so a pointer taken from here must be fetched again
    // after any growth.
    std::int32_t* run() { return heap != nullptr ? heap : built_in; }
};

// The hooks start as the empty ones and are never null, so they are called without a test. The
// host callbacks start null, and each is tested before its call.
constinit struct {
    device_request_hooks hooks = EMPTY_HOOKS;
    host_callbacks host = {};
    RequestBuffer buffer;
    std::int32_t record[2] = {};  // the device word and the request word
} requests;

// Read at each request and not remembered, so a change of mode acts at once, also on a buffer that
// is already running.
bool skipped() {
    return secondary_mode_get() == SECONDARY_MODE_SKIP;
}
bool without_device() {
    return get_session_mode() == SESSION_WITHOUT_DEVICE;
}

// The kind indexes the pair table and must lie in 1 to 7 here: the single requests pass constants,
// and the flush checks its kind beforehand.
void send(std::int32_t kind, const std::int32_t* run) {
    if (kind == SINGLE_LIST_REQUEST)
        requests.hooks.single_list(run);
    else
        requests.hooks.list(run, KIND_PAIRS[kind][0], KIND_PAIRS[kind][1]);
}

// A pool-1 block of the count and n entries (the old block moved into it); null when the heap has
// no memory left (any other error unwinds).
std::int32_t* run_allocate(std::int32_t n, std::int32_t* old_block) {
    std::int32_t* block = nullptr;
    // One word more than the entries, for the count: 65 entries take 4 * 66 = 264 bytes.
    const std::int32_t bytes = static_cast<std::int32_t>(sizeof(std::int32_t)) * (n + 1);
    // An allocation error leaves by a jump. The guard catches it here, so that running out of
    // memory becomes a null answer the buffer can live with.
    const bool finished = guard_jump([&] {
        block = static_cast<std::int32_t*>(
            old_block == nullptr ? mem_alloc_pool1(bytes) : mem_realloc_pool1(old_block, bytes));
    });
    if (finished) return block;
    if (last_error_code() != MEM_NO_MEMORY) error_reraise();
    return nullptr;
}

void request_send(std::int32_t kind, std::int32_t value) {
    if (skipped()) return;
    if (requests.buffer.active != 0) {
        (void)request_buffer_append(kind, value);
        return;
    }
    // A request outside the buffer is a run of one value. It lies on the stack, so a hook that
    // wants to keep it must copy it.
    const std::int32_t single[2] = {1, value};
    send(kind, single);
}

}  // namespace

// Replaces the whole set: an entry left null goes back to the empty hook, not to the one installed
// before. Values already buffered go to the hooks in place when they are sent.
void device_request_hooks_set(const device_request_hooks& hooks) {
    device_request_hooks& h = requests.hooks;
    h.list = hooks.list != nullptr ? hooks.list : EMPTY_HOOKS.list;
    h.single_list = hooks.single_list != nullptr ? hooks.single_list : EMPTY_HOOKS.single_list;
    h.query = hooks.query != nullptr ? hooks.query : EMPTY_HOOKS.query;
    h.clear = hooks.clear != nullptr ? hooks.clear : EMPTY_HOOKS.clear;
    h.mode_query = hooks.mode_query != nullptr ? hooks.mode_query : EMPTY_HOOKS.mode_query;
    h.mode_set = hooks.mode_set != nullptr ? hooks.mode_set : EMPTY_HOOKS.mode_set;
    h.sync = hooks.sync != nullptr ? hooks.sync : EMPTY_HOOKS.sync;
    h.word = hooks.word != nullptr ? hooks.word : EMPTY_HOOKS.word;
}

// ---- Request buffer --------------------------------------------------------------------------

void request_buffer_start(std::int32_t capacity) {
    if (skipped()) return;
    RequestBuffer& b = requests.buffer;
    // Stopping first sends the values still waiting and frees the old heap block, which would
    // otherwise be lost when heap is set below.
    if (b.active != 0) request_buffer_stop();
    b.asked = capacity;
    // The built-in size holds unless the heap block is really there: 65 gives capacity 65 on the
    // heap, or 64 when there is no memory.
    b.capacity = REQUEST_BUFFER_BUILT_IN;
    if (capacity > REQUEST_BUFFER_BUILT_IN) {
        b.heap = run_allocate(capacity, nullptr);
        if (b.heap != nullptr) b.capacity = capacity;
    }
    // Done after the storage is chosen, since run() answers the heap block or the built-in words
    // depending on heap.
    b.run()[0] = 0;
    // Kind 0 matches none of the requests, so the first one always counts as a change of kind; the
    // flush this causes finds an empty run and sends nothing.
    b.kind = 0;
    b.active = 1;
}

void request_buffer_start_ref(const double* value) {
    // The clamp comes before the cast because converting a double outside the int range is
    // undefined. 65.9 becomes 65, and anything below -1 becomes -1, which takes the built-in
    // buffer.
    request_buffer_start(static_cast<std::int32_t>(std::clamp(*value, -1.0, 2.0e9)));
}

void request_buffer_stop() {
    RequestBuffer& b = requests.buffer;
    // In secondary mode 2 a running buffer stays active with its values, and a later stop in
    // another mode sends them.
    if (skipped() || b.active == 0) return;
    // Must come before the free, as the run may lie in the heap block.
    request_buffer_flush();
    if (b.heap != nullptr) mem_free(b.heap);
    b.heap = nullptr;
    b.capacity = REQUEST_BUFFER_BUILT_IN;
    b.active = 0;
}

void request_buffer_stop_ref(const std::int32_t*) {
    request_buffer_stop();
}

void request_buffer_flush() {
    RequestBuffer& b = requests.buffer;
    std::int32_t* run = b.run();
    if (run[0] <= 0) return;
    // request_buffer_append takes any kind unchecked, and send uses it as a table index, so a kind
    // outside 0 to 7 is reported here.
    if (b.kind < 0 || b.kind > REQUEST_KIND_LAST)
        report_error(__FILE__, __LINE__, "request kind %d is not known", b.kind);
    if (b.kind != 0) send(b.kind, run);
    // Cleared only after the hook has read the count. The storage and the kind stay, so buffering
    // goes on in the same place.
    run[0] = 0;
}

std::int32_t request_buffer_append(std::int32_t kind, std::int32_t value) {
    RequestBuffer& b = requests.buffer;
    if (kind != b.kind) {
        // The flush sends under the stored kind, so it has to run before the new kind replaces it.
        request_buffer_flush();
        b.kind = kind;
    }
    // Full means the count has reached the capacity: with the built-in buffer the 65th value
    // arrives at count 64 and moves everything to a heap block for 128.
    if (b.run()[0] >= b.capacity) {
        const std::int32_t doubled = 2 * b.capacity;
        std::int32_t* grown = nullptr;
        if (b.heap != nullptr) {
            grown = run_allocate(doubled, b.heap);
        } else {
            grown = run_allocate(doubled, nullptr);
            // The built-in words are no heap block and cannot be reallocated, so they are copied:
            // the count and all 64 values, 65 words.
            if (grown != nullptr) std::copy(b.built_in, b.built_in + 1 + b.capacity, grown);
        }
        if (grown != nullptr) {
            b.heap = grown;
            b.capacity = doubled;
        } else {
            // Sending the run sets the count to 0, so the new value fits into the old storage and
            // no request is lost.
            request_buffer_flush();  // a heap block that could not grow stays as it was
        }
    }
    std::int32_t* run = b.run();
    // The count is also the offset of the last value, so the next one goes one place further: into
    // run[1] when the count is 0.
    run[1 + run[0]] = value;
    ++run[0];
    return value;
}

void request_a(std::int32_t value) {
    request_send(1, value);
}
void request_b(std::int32_t value) {
    request_send(2, value);
}
void request_c(std::int32_t value) {
    request_send(3, value);
}
void request_d(std::int32_t value) {
    request_send(4, value);
}
void request_e(std::int32_t value) {
    request_send(5, value);
}
void request_f(std::int32_t value) {
    request_send(6, value);
}
void request_g(std::int32_t value) {
    request_send(7, value);
}
void request_a_ref(const std::int32_t* value) {
    request_a(*value);
}
void request_b_ref(const std::int32_t* value) {
    request_b(*value);
}

request_buffer_state request_buffer_state_get() {
    const RequestBuffer& b = requests.buffer;
    // The count is read from the storage directly because run() is not const and b is.
    return {b.active, b.kind, b.heap != nullptr ? b.heap[0] : b.built_in[0], b.capacity,
            b.heap == nullptr ? 1 : 0};
}

void point_buffer_start() {
    // -1 is not above the built-in size, so no heap block is asked for at the start; the buffer
    // can still grow into one.
    request_buffer_start(-1);
}
void point_buffer_request(std::int32_t mode, std::int32_t value) {
    // Every mode other than 1 is taken as kind 2, not only mode 2.
    if (mode == 1)
        request_a(value);
    else
        request_b(value);
}
void point_buffer_flush() {
    request_buffer_flush();
}

// ---- Device requests -------------------------------------------------------------------------

std::int32_t device_open_query(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                               std::int32_t e, std::int32_t flag, std::int32_t flag2) {
    if (without_device()) return DEVICE_QUERY_WITHOUT_DEVICE;
    // Pairs of tag and value, ended by a 0 in a tag's place, so a value may itself be 0. The
    // arguments a and c are not in the list but go to the hook directly.
    const std::int32_t tagged[] = {4, flag, 8, b, 9, flag2, 11, d, 12, e, 0};
    return requests.hooks.query(a, c, requests.record[0], tagged);
}

void device_open_query_ref(const std::int32_t* a, const std::int32_t* b, const std::int32_t* c,
                           const std::int32_t* d, const std::int32_t* e, const std::int32_t* flag,
                           const std::int32_t* flag2, std::int32_t* out) {
    *out = device_open_query(*a, *b, *c, *d, *e, *flag, *flag2);
}

std::int32_t session_mode_get() {
    return get_session_mode();
}
std::int32_t session_mode_get_b() {
    return get_session_mode();
}
std::int32_t session_mode_get_e() {
    return get_session_mode();
}

void device_clear_request(std::int32_t, std::int32_t type) {
    if (without_device()) return;
    // Other types are dropped without a report.
    if (type >= 0 && type <= 2) requests.hooks.clear(type);
}

void device_word_set(const std::int32_t* value) {
    // Only stored, also without a device; it goes out with the next open query or request word.
    requests.record[0] = *value;
}

void device_mode_query(std::int32_t flag, std::int32_t two_sided, std::int32_t* out) {
    *out = 0;
    // The answer is already 0 at this point, so the caller gets a definite value without a device.
    if (without_device()) return;
    *out = requests.hooks.mode_query(two_sided != 0 ? TWO_SIDED : ONE_SIDED, flag);
}

void device_mode_set(std::int32_t a, std::int32_t flag, std::int32_t two_sided) {
    if (without_device()) return;
    requests.hooks.mode_set(a, two_sided != 0 ? TWO_SIDED : ONE_SIDED, flag);
}

std::int32_t device_sync(std::int32_t a) {
    if (without_device()) return DEVICE_SYNC_WITHOUT_DEVICE;
    requests.hooks.sync(a);
    return a;
}

void device_request_word_set(const std::int32_t* value) {
    // Stored before the session test, so the record is up to date even when the hook is not
    // called.
    requests.record[1] = *value;
    if (without_device()) return;
    requests.hooks.word(requests.record);
}

// ---- Host callbacks --------------------------------------------------------------------------

void host_callbacks_set(const host_callbacks& callbacks) {
    requests.host = callbacks;
}

void host_name_query(std::int32_t slot, counted_string* text) {
    // Emptied first, so the caller's old text does not pass for a name when no callback is set.
    text->length = 0;
    if (requests.host.name_query == nullptr) return;
    requests.host.name_query(slot, text);
    // The host may set any length; the clamp keeps it between 0 and the capacity for whoever reads
    // the text next.
    text->length = std::clamp(text->length, 0, COUNTED_STRING_CAPACITY);
}

void host_slot_notice(std::int32_t slot) {
    if (requests.host.slot_notice != nullptr) requests.host.slot_notice(slot);
}

std::int32_t host_continue() {
    // Any nonzero answer becomes 1, so 2 gives 1; a missing callback counts as no.
    return requests.host.continue_question != nullptr && requests.host.continue_question() != 0 ? 1
                                                                                                : 0;
}

void host_notice_a() {
    if (requests.host.notice_a != nullptr) requests.host.notice_a();
}
void host_notice_b() {
    if (requests.host.notice_b != nullptr) requests.host.notice_b();
}
void host_notice_word(std::int32_t word) {
    if (requests.host.notice_word != nullptr) requests.host.notice_word(word);
}
