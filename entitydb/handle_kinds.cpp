// Handle kinds and the module tags of handles; see handle_kinds.h. The kinds live for the run:
// a module registers its kind once at start-up, and a second registration (a second start-up in
// the same process) finds it again.
#include "entitydb/handle_kinds.h"

#include <cstring>

#include "entitydb/handles.h"
#include "entitydb/handles_inner.h"
#include "runtime/report.h"

namespace {
// The most classes all kinds together claim, and the longest class name a claim keeps.
constexpr std::int32_t CLAIM_LIMIT = 64;
constexpr std::size_t CLAIM_NAME_SIZE = 64;

struct HandleKind {
    char name[3];                  // two characters and the terminator
    char naming_kind;              // 'A' or '@', as a segment's
    char storage_kind;             // 'B' or 'C', as a segment's
    handle_kind_test_fn live_test;  // a live object stands behind the handle
    handle_kind_test_fn keep_test;  // the handle must be kept (a live object or its stub)
};

struct Claim {
    std::uint8_t tag;                   // the claiming kind's module tag
    char class_name[CLAIM_NAME_SIZE];  // the class claimed with the classes derived from it
};

struct HandleKindsState {
    HandleKind kinds[HANDLE_KIND_LIMIT] = {};  // kinds[tag - 1]
    std::int32_t count = 0;                    // kinds registered
    Claim claims[CLAIM_LIMIT] = {};
    std::int32_t claim_count = 0;
};
constinit HandleKindsState handle_kinds;

const HandleKind* kind_of_tag(std::uint8_t tag) {
    return tag != MODULE_TAG_PLAIN && tag <= handle_kinds.count ? &handle_kinds.kinds[tag - 1]
                                                                      : nullptr;
}
}  // namespace

std::uint8_t handle_kind_register(const char* name, char naming_kind, char storage_kind,
                                  handle_kind_test_fn live_test, handle_kind_test_fn keep_test) {
    segment_kinds_check(name, naming_kind, storage_kind, "handle kind name");
    for (std::int32_t at = 0; at < handle_kinds.count; ++at) {
        const HandleKind& kind = handle_kinds.kinds[at];
        if (std::strcmp(kind.name, name) != 0) continue;
        if (kind.naming_kind != naming_kind || kind.storage_kind != storage_kind)
            report_error_code(__FILE__, __LINE__, HANDLE_SEGMENT_EXISTS,
                              "handle kind \"%s\" with other kinds", name);
        return static_cast<std::uint8_t>(at + 1);
    }
    if (handle_kinds.count >= HANDLE_KIND_LIMIT)
        report_error_code(__FILE__, __LINE__, HANDLE_NO_KIND, "%d handle kinds exist",
                          handle_kinds.count);
    HandleKind& kind = handle_kinds.kinds[handle_kinds.count];
    std::memcpy(kind.name, name, sizeof kind.name);
    kind.naming_kind = naming_kind;
    kind.storage_kind = storage_kind;
    kind.live_test = live_test;
    kind.keep_test = keep_test;
    return static_cast<std::uint8_t>(++handle_kinds.count);
}

void handle_kind_claim(std::uint8_t tag, const char* class_name) {
    if (kind_of_tag(tag) == nullptr)
        report_error_code(__FILE__, __LINE__, HANDLE_BAD_SEGMENT, "handle kind %d (%d exist)",
                          static_cast<int>(tag), handle_kinds.count);
    if (class_name == nullptr || std::strlen(class_name) >= CLAIM_NAME_SIZE)
        report_error(__FILE__, __LINE__, "handle kind %d claims a class without a usable name",
                     static_cast<int>(tag));
    for (std::int32_t at = 0; at < handle_kinds.claim_count; ++at) {
        const Claim& claim = handle_kinds.claims[at];
        if (std::strcmp(claim.class_name, class_name) != 0) continue;
        if (claim.tag == tag) return;
        report_error(__FILE__, __LINE__, "class %s is claimed by handle kind %d already",
                     class_name, static_cast<int>(claim.tag));
    }
    if (handle_kinds.claim_count >= CLAIM_LIMIT)
        report_error(__FILE__, __LINE__, "%d classes are claimed by handle kinds already",
                     handle_kinds.claim_count);
    Claim& claim = handle_kinds.claims[handle_kinds.claim_count++];
    claim.tag = tag;
    std::memcpy(claim.class_name, class_name, std::strlen(class_name) + 1);
}

// A class derived from a claimed class belongs to the kind of the nearest claimed class above it,
// so that a module may keep objects of its own among another module's classes.
std::uint8_t class_module_tag(class_id cls) {
    if (cls == CLASS_NONE) return MODULE_TAG_PLAIN;
    std::uint8_t tag = MODULE_TAG_PLAIN;
    class_id nearest = CLASS_NONE;
    for (std::int32_t at = 0; at < handle_kinds.claim_count; ++at) {
        const Claim& claim = handle_kinds.claims[at];
        const class_id claimed = class_by_name(claim.class_name);
        if (claimed == CLASS_NONE || class_is_a(cls, claimed) == 0) continue;
        if (nearest != CLASS_NONE && class_is_a(claimed, nearest) == 0) continue;
        nearest = claimed;
        tag = claim.tag;
    }
    return tag;
}

std::uint8_t handle_module_tag(entity_tag handle) {
    if (handle == 0 || handle_kinds.claim_count == 0) return MODULE_TAG_PLAIN;
    const persistent_object* object = store_handle_object(handle);
    if (object == nullptr || object_is_valid(object) == 0) return MODULE_TAG_PLAIN;
    return class_module_tag(object->class_id);
}

handle_kind_test_fn handle_kind_live_test(std::uint8_t tag) {
    const HandleKind* kind = kind_of_tag(tag);
    return kind != nullptr ? kind->live_test : nullptr;
}

handle_kind_test_fn handle_kind_keep_test(std::uint8_t tag) {
    const HandleKind* kind = kind_of_tag(tag);
    return kind != nullptr ? kind->keep_test : nullptr;
}

std::int32_t handle_kind_count() {
    return handle_kinds.count;
}
