// The session's entity lists brought up to date from the kernel's report of one operation, as a
// rebuild hands it over after registering its result.
#include "model/nodes/links.h"
#include "objdb/kernel_words.h"
#include "objdb/session_entities.h"

void session_kernel_lists_apply(const std::int32_t lists[8]) {
    session_entity_lists_setup();
    change_lists records;
    for (int k = 0; k < 4; ++k) {
        const std::vector<std::int32_t> tags = kernel_words_read(lists[2 * k]);
        records.tags[k].assign(tags.begin(), tags.end());
        records.partners[k] = kernel_words_read(lists[2 * k + 1]);
    }
    change_lists_add_registry(records);
}
