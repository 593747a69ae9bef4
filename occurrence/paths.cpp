// Path records: an occurrence named by its path, the placement references of the occurrence and
// of its owners up to the root, kept as a stored object so that paths can be compared, matched
// against the instance trees, shortened to their common part and followed downwards again.
// Element 0 is the start's own reference; each further element is one owner further up. Each key
// carries a value that says how matching treats it: 0 this reference exactly, 1 any child, 2 any
// child with the target of the child that has this reference.
#include <vector>

#include "occurrence/engine_inner.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"

namespace {
constexpr std::int32_t PATH_WORD_START = 0;
constexpr std::int32_t PATH_WORD_STOP = 1;
constexpr std::int32_t PATH_WORDS = 2;
constexpr std::int32_t MATCH_EXACT = 0;
constexpr std::int32_t MATCH_ANY = 1;
constexpr std::int32_t MATCH_SAME_TARGET = 2;

struct PathState {
    class_id cls = CLASS_NONE;
    attr_key keys = ATTR_KEY_NONE;
    attr_key values = ATTR_KEY_NONE;
};
}  // namespace
static constinit PathState path_state;

using occurrence_engine::child_after;
using occurrence_engine::handle_of;
using occurrence_engine::is_instance;

class_id path_record_class() {
    if (path_state.cls == CLASS_NONE) {
        path_state.cls = class_define("occurrence path record", CLASS_NONE, PATH_WORDS);
        path_state.keys =
            attr_define(path_state.cls, "path keys", ATTR_INT, ATTR_ARRAY, CLASS_NONE, 0);
        path_state.values =
            attr_define(path_state.cls, "path values", ATTR_INT, ATTR_ARRAY, CLASS_NONE, 0);
    }
    return path_state.cls;
}

static std::int32_t row_count_of(const persistent_object* record, attr_key key) {
    return record == nullptr ? 0 : attr_array_count(record, key);
}
static std::int32_t element_of(const persistent_object* record, attr_key key, std::int32_t index) {
    std::int32_t value = 0;
    attr_array_get(record, key, index, 1, &value);
    return value;
}
static void element_append(persistent_object* record, attr_key key, std::int32_t value) {
    const std::int32_t count = attr_array_count(record, key);
    (void)attr_array_resize(record, key, count + 1);
    attr_array_set(record, key, count, 1, &value);
}

persistent_object* path_record_build(std::uint32_t tag, path_stop_fn stop, void* stop_user,
                                     path_value_fn value, void* value_user) {
    persistent_object* record = object_create(path_record_class());
    object_ref_set(record, PATH_WORD_START, occurrence_object(tag));
    std::uint32_t at = tag;
    while (at != 0 && path_key_of(at) != 0) {
        element_append(record, path_state.keys, static_cast<std::int32_t>(path_key_of(at)));
        element_append(record, path_state.values, value == nullptr ? 0 : value(at, value_user));
        if (stop != nullptr && stop(at, stop_user)) break;
        at = owner_handle(at);
    }
    object_ref_set(record, PATH_WORD_STOP, occurrence_object(at));
    return record;
}

persistent_object* path_of(std::uint32_t tag) {
    return path_record_build(tag, nullptr, nullptr, nullptr, nullptr);
}

void path_record_delete(persistent_object* record) {
    if (record != nullptr) object_delete(record);
}

void path_record_release(persistent_object* record) {
    objstore_release(record);
}

void path_record_append_keys(persistent_object* record, const persistent_object* other) {
    const std::int32_t count = row_count_of(other, path_state.keys);
    for (std::int32_t k = 0; k < count; ++k)
        element_append(record, path_state.keys, element_of(other, path_state.keys, k));
}

std::int32_t path_record_length(const persistent_object* record) {
    return row_count_of(record, path_state.keys);
}

std::uint32_t path_record_key(const persistent_object* record, std::int32_t index) {
    if (record == nullptr) return 0;
    return static_cast<std::uint32_t>(element_of(record, path_state.keys, index));
}

std::int32_t path_record_value(const persistent_object* record, std::int32_t index) {
    if (record == nullptr || index >= row_count_of(record, path_state.values)) return 0;
    return element_of(record, path_state.values, index);
}

std::int32_t path_record_compare(const persistent_object* a, const persistent_object* b) {
    const std::int32_t length_a = path_record_length(a);
    const std::int32_t length_b = path_record_length(b);
    const std::int32_t shorter = length_a < length_b ? length_a : length_b;
    for (std::int32_t k = 0; k < shorter; ++k)
        if (path_record_key(a, k) != path_record_key(b, k)) return 3;
    if (length_a == length_b) return 1;
    return length_a < length_b ? 0 : 2;
}

// The child of the instance that realises the placement record, null when none.
static persistent_object* child_of_reference(persistent_object* parent, std::uint32_t reference) {
    for (persistent_object* child = child_after(parent, nullptr); child != nullptr;
         child = child_after(parent, child))
        if (object_word(child, INSTANCE_WORD_PLACEMENT_REFERENCE) == reference) return child;
    return nullptr;
}

std::int32_t path_record_match(const persistent_object* record, std::uint32_t** list_out) {
    *list_out = nullptr;
    std::vector<std::uint32_t> found;
    const std::int32_t length = path_record_length(record);
    persistent_object* stop = object_at(object_word(record, PATH_WORD_STOP));
    persistent_object* top = stop == nullptr ? nullptr : object_owner(stop);
    struct Level {
        persistent_object* instance;
        std::int32_t index;
    };
    std::vector<Level> pending;
    if (length > 0 && is_instance(top)) pending.push_back({top, length});
    while (!pending.empty()) {
        const Level level = pending.back();
        pending.pop_back();
        const std::uint32_t key = path_record_key(record, level.index - 1);
        const std::int32_t value = path_record_value(record, level.index - 1);
        std::uint32_t target = 0;
        if (value == MATCH_SAME_TARGET) {
            const persistent_object* keyed = child_of_reference(level.instance, key);
            if (keyed == nullptr) continue;
            target = proxy_target_of_object(keyed);
        }
        std::vector<Level> below;
        for (persistent_object* child = child_after(level.instance, nullptr); child != nullptr;
             child = child_after(level.instance, child)) {
            bool matches = false;
            if (value == MATCH_ANY)
                matches = true;
            else if (value == MATCH_SAME_TARGET)
                matches = proxy_target_of_object(child) == target;
            else if (value == MATCH_EXACT)
                matches = object_word(child, INSTANCE_WORD_PLACEMENT_REFERENCE) == key;
            else
                matches = proxy_target_of_object(child) == 0;
            if (!matches) continue;
            if (level.index == 1)
                found.push_back(handle_of(child));
            else
                below.push_back({child, level.index - 1});
        }
        pending.insert(pending.end(), below.rbegin(), below.rend());
    }
    std::int32_t count = 0;
    *list_out = occurrence_engine::handle_array(found, &count);
    return count;
}

std::uint32_t path_record_find_instance(const persistent_object* record) {
    if (path_record_length(record) == 0) return 0;
    std::int32_t count = 0;
    std::uint32_t* candidates = placement_record_instances(path_record_key(record, 0), &count);
    std::uint32_t found = 0;
    for (std::int32_t k = 0; k < count && found == 0; ++k) {
        persistent_object* path = path_of(candidates[k]);
        if (path_record_compare(path, record) == 1) found = candidates[k];
        path_record_delete(path);
    }
    mem_free(candidates);
    return found;
}

std::uint32_t ancestor_at_depth(const persistent_object* record, std::uint32_t tag) {
    const std::int32_t length = path_record_length(record);
    for (std::int32_t k = 0; k < length && tag != 0; ++k) tag = owner_handle(tag);
    return tag;
}

static void top_remove(persistent_object* record) {
    const std::int32_t keys = attr_array_count(record, path_state.keys);
    const std::int32_t values = attr_array_count(record, path_state.values);
    if (keys > 0) (void)attr_array_resize(record, path_state.keys, keys - 1);
    if (values > 0) (void)attr_array_resize(record, path_state.values, values - 1);
}

std::uint32_t common_ancestor(std::uint32_t a, std::uint32_t b, bool keep,
                              persistent_object** path_a_out, persistent_object** path_b_out) {
    persistent_object* path_a = path_of(a);
    persistent_object* path_b = path_of(b);
    for (;;) {
        const std::int32_t length_a = path_record_length(path_a);
        const std::int32_t length_b = path_record_length(path_b);
        if (length_a == 0 || length_b == 0) break;
        if (path_record_key(path_a, length_a - 1) != path_record_key(path_b, length_b - 1)) break;
        top_remove(path_a);
        top_remove(path_b);
    }
    const std::uint32_t ancestor = ancestor_at_depth(path_a, a);
    if (keep) {
        *path_a_out = path_a;
        *path_b_out = path_b;
    } else {
        path_record_delete(path_a);
        path_record_delete(path_b);
        if (path_a_out != nullptr) *path_a_out = nullptr;
        if (path_b_out != nullptr) *path_b_out = nullptr;
    }
    return ancestor;
}

std::uint32_t path_record_descend(std::uint32_t tag, const persistent_object* record) {
    persistent_object* at = occurrence_object(tag);
    for (std::int32_t k = path_record_length(record) - 1; k >= 0; --k)
        if (persistent_object* child = child_of_reference(at, path_record_key(record, k)))
            at = child;
    return handle_of(at);
}
