// The merge step of copy groups (group_merges.h).
#include "services/shared/group_merges.h"

#include <algorithm>

void group_objects_merge(persistent_object* into, const persistent_object* from, std::int32_t) {
    if (into == nullptr || from == nullptr || into == from) return;
    const auto words = static_cast<std::int32_t>(std::min(into->word_count, from->word_count));
    for (std::int32_t word = 0; word < words; ++word)
        if (object_word(into, word) == 0 && object_word(from, word) != 0)
            object_word_set(into, word, object_word(from, word));
}
