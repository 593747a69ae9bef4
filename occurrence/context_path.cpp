// The context path: while a user works inside a placed model, the chain of instances from the
// outermost placed one down to the one worked in, with a current position that commands move up
// and down one instance at a time. And two module words: the path option and the occurrence
// setting.
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"

namespace {
struct PathRecord {
    std::uint32_t instance;
    PathRecord* next;
};
// The current position is held as an instance handle, not as a record pointer, so every move looks
// it up again in the list from head. With no path, head is null and current is 0.
struct ContextPathState {
    PathRecord* head = nullptr;
    std::uint32_t current = 0;
    std::int32_t option = 0;
    std::int32_t setting = 0;
};
ContextPathState context_state;
// Owner chains are at most this deep; a longer one is a damaged tree.
constexpr std::int32_t PATH_DEPTH_LIMIT = 4096;
}  // namespace

static PathRecord* record_new(std::uint32_t instance, PathRecord* next) {
    auto* record = static_cast<PathRecord*>(mem_alloc_pool1(sizeof(PathRecord)));
    record->instance = instance;
    record->next = next;
    return record;
}

static PathRecord* record_of_current() {
    for (PathRecord* record = context_state.head; record != nullptr; record = record->next)
        if (record->instance == context_state.current) return record;
    return nullptr;
}

// A tag that is not a proxy handle leaves the path alone and just returns the current instance. A
// proxy that is not itself an instance is replaced by its owner, so the path ends at an instance
// handle or an owner.
std::uint32_t context_path_set(std::uint32_t tag) {
    if (is_proxy_handle(tag) == 0) return context_state.current;
    const std::uint32_t instance = is_instance_handle(tag) != 0 ? tag : owner_handle(tag);
    PathRecord* head = record_new(instance, nullptr);
    std::uint32_t at = instance;
    for (std::int32_t depth = 0; depth < PATH_DEPTH_LIMIT; ++depth) {
        const std::uint32_t owner = owner_handle(at);
        // Stops below the topmost owner, the one that has no owner itself, so that it never
        // becomes a record. For owners root > A > B > C and tag C, B and then A are put in front,
        // giving A, B, C with C as current.
        if (owner == 0 || owner_handle(owner) == 0) break;
        head = record_new(owner, head);
        at = owner;
    }
    context_state.head = head;
    context_state.current = instance;
    return context_state.current;
}

void context_path_clear() {
    for (PathRecord* record = context_state.head; record != nullptr;) {
        // The link has to be read before the record is freed.
        PathRecord* next = record->next;
        mem_free(record);
        record = next;
    }
    context_state.head = nullptr;
    context_state.current = 0;
}

std::uint32_t context_path_current() {
    return context_state.current;
}

std::uint32_t context_path_up() {
    // At the outermost instance the answer is 0 and the position does not move.
    if (context_state.head != nullptr && context_state.head->instance == context_state.current)
        return 0;
    // Records link downwards only, so the one above is found by comparing the handle of each
    // record's successor.
    for (PathRecord* record = context_state.head; record != nullptr; record = record->next)
        if (record->next != nullptr && record->next->instance == context_state.current) {
            context_state.current = record->instance;
            return context_state.current;
        }
    report_error(__FILE__, __LINE__, "occurrence %u is not on the context path",
                 context_state.current);
}

std::uint32_t context_path_down() {
    const PathRecord* record = record_of_current();
    // Gives 0 both without a current record and at the innermost one; context_path_at_end tells
    // these apart by reporting the first.
    if (record == nullptr || record->next == nullptr) return 0;
    context_state.current = record->next->instance;
    return context_state.current;
}

bool context_path_at_end() {
    const PathRecord* record = record_of_current();
    if (record == nullptr)
        report_error(__FILE__, __LINE__, "occurrence %u is not on the context path",
                     context_state.current);
    return record->next == nullptr;
}

bool context_path_at_head() {
    return context_state.head != nullptr && context_state.head->instance == context_state.current;
}

void context_path_option_set(std::int32_t value) {
    context_state.option = value;
}

std::int32_t occurrence_setting_set(std::int32_t value) {
    context_state.setting = value;
    return value;
}
std::int32_t occurrence_setting_set_ref(const std::int32_t* value) {
    return occurrence_setting_set(*value);
}
// The value is delivered twice: as a copy, and as a pointer to the module's own word, which shows
// later changes.
const std::int32_t* occurrence_setting_get(std::int32_t* value_out) {
    *value_out = context_state.setting;
    return &context_state.setting;
}
