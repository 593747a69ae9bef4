// The combination of a repeating node's instance tools in one pass
// (services/features/pattern_combine.h), over the kernel's combining operation.
#include "services/features/pattern_combine.h"

#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild_entries.h"
#include "objdb/kernel_words.h"

// Applies the tools one after another to the same body tag, so each tool meets what the earlier
// ones made of it. The operation is chosen once from the node's side mode, and the pass stops at
// the first failure or at a result other than one body.
void pattern_combine_direct(persistent_object* node, std::int32_t tag_count, const kernel_tag* tags,
                            kernel_tag number, std::int32_t* count, std::int32_t* answer) {
    *count = 0;
    *answer = 0;
    std::int32_t code = 0;
    // Only the low 16 bits of the word select the operation.
    switch (static_cast<std::int32_t>(object_word(node, MODEL_NODE_SIDE_MODE) & 0xFFFFu)) {
        case NODE_SIDE_ADD:
            code = KERNEL_COMBINE_INTERSECT;
            break;
        case NODE_SIDE_CUT:
            code = KERNEL_COMBINE_SUBTRACT;
            break;
        case NODE_SIDE_JOIN:
            code = KERNEL_COMBINE_UNION;
            break;
        default:
            break;
    }
    const std::int32_t options = code != 0 ? 1 : 0;
    const std::int32_t values[1] = {0};
    for (std::int32_t k = 0; k < tag_count; ++k) {
        if (tags[k] == 0) continue;
        std::int32_t result = 0, made = 0, error = 0;
        kernel_combine(&number, &tags[k], &options, &code, values, &result, &made, answer, &error);
        // Released before the checks below, so that no exit leaves the result list behind.
        kernel_words_delete(result);
        // A kernel error takes precedence over the combination's own answer.
        if (error != 0) *answer = error;
        if (*answer != 0) {
            *count = 0;
            return;
        }
        *count = made;
        if (made != 1) return;  // nothing left, or the body split: the pass ends here
    }
}
