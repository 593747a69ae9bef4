// The merge step of copy groups (group_merges.h).
#include "services/shared/group_merges.h"

#include <algorithm>

void group_objects_merge(persistent_object* into, const persistent_object* from, std::int32_t) {
    if (into == nullptr || from == nullptr || into == from) return;
    const auto words = static_cast<std::int32_t>(std::min(into->word_count, from->word_count));
    for (std::int32_t word = 0; word < words; ++word) {
        const std::uint32_t value = object_word(from, word);
        if (object_word(into, word) != 0 || value == 0) continue;
        if (class_word_kind(from->class_id, word) != WORD_OWNED ||
            class_word_kind(into->class_id, word) != WORD_OWNED) {
            object_word_set(into, word, value);
            continue;
        }
        // What the other object owns (a text, a value block, a sub-object) goes when that object
        // is deleted: the receiver takes a copy of its own.
        persistent_object* owned = object_at(value);
        if (owned == nullptr) continue;
        persistent_object* copy = object_copy(owned);
        object_owner_set(copy, into);
        object_word_set(into, word, object_id(copy));
    }
}
