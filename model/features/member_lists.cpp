// The finishing step of a member list's rebuild (member_lists.h).
#include "model/features/member_lists.h"

#include "objdb/kernel_words.h"
#include "services/kernel/kernel.h"

namespace {

// Checks that gathered kernel tags still name valid entities: t6b_finish tests the first tag
// itself, then each nonzero tag read from the second word list. The first dead one settles the
// answer, and a failed validity call counts as dead.
bool member_entity_live(kernel_tag tag) {
    std::int32_t valid = 0;
    return kernel_entity_is_valid(tag, &valid) == KERNEL_OK && valid != 0;
}

}  // namespace

void t6b_finish(persistent_object*, std::int32_t first, std::int32_t second, std::int32_t* answer) {
    *answer = 0;
    if (!member_entity_live(first)) {
        *answer = KERNEL_BAD_TAG;
        return;
    }
    for (const std::int32_t tag : kernel_words_read(second))
        if (tag != 0 && !member_entity_live(tag)) {
            *answer = KERNEL_BAD_TAG;
            return;
        }
}
