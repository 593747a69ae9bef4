// The combining operation of feature rebuilds: a target body, or each body of a target list,
// combined with one tool body through the kernel's one boolean routine.
#include <algorithm>
#include <vector>

#include "services/kernel/boolean_inner.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// The limit is inclusive: 16 options are read, 17 are refused before any code is looked at.
constexpr std::int32_t COMBINE_MAX_OPTIONS = 16;

// The defaults describe a call without options: one target body, intersected with the tool.
struct CombineOptions {
    BOPAlgo_Operation operation = BOPAlgo_COMMON;
    bool target_list = false;
    kernel_tag tool_targets = 0;  // a tag list, 0 when the tool acts on every target
};

// The options read; 12 for a count out of range, an unknown code, two operations or the two
// forms of result asked together.
std::int32_t combine_options_read(std::int32_t count, const std::int32_t* codes,
                                  const std::int32_t* values, CombineOptions* options) {
    // Checked first, since the count bounds the reads from both arrays.
    if (count < 0 || count > COMBINE_MAX_OPTIONS) return KERNEL_BAD_ARGUMENT;
    bool operation_named = false, apart = false, merged = false;
    for (std::int32_t i = 0; i < count; ++i) {
        // Unknown stands for "this code named no operation", so codes that only set a flag skip
        // the check for a second operation below.
        BOPAlgo_Operation operation = BOPAlgo_UNKNOWN;
        switch (codes[i]) {
            case KERNEL_COMBINE_UNION: operation = BOPAlgo_FUSE; break;
            case KERNEL_COMBINE_SUBTRACT:
            case KERNEL_COMBINE_SUBTRACT_B: operation = BOPAlgo_CUT; break;
            case KERNEL_COMBINE_INTERSECT: operation = BOPAlgo_COMMON; break;
            case KERNEL_COMBINE_TARGET_LIST: options->target_list = true; break;
            case KERNEL_COMBINE_APART: apart = true; break;
            case KERNEL_COMBINE_MERGED: merged = true; break;
            // Accepted without effect, though it still counts towards the limit.
            case KERNEL_COMBINE_NAMED: break;
            // The one code whose value is read; for the others the entry in the values array is
            // ignored.
            case KERNEL_COMBINE_TOOL_TARGETS: options->tool_targets = values[i]; break;
            default: return KERNEL_BAD_ARGUMENT;
        }
        if (operation == BOPAlgo_UNKNOWN) continue;
        // Even the same operation named twice is refused, so subtract with its second code fails
        // as well.
        if (operation_named) return KERNEL_BAD_ARGUMENT;
        operation_named = true;
        options->operation = operation;
    }
    // Tested after the loop so the order of the two codes does not matter; either one alone is
    // accepted and changes nothing here.
    if (apart && merged) return KERNEL_BAD_ARGUMENT;
    return KERNEL_OK;
}

}  // namespace

// Failures take two routes. Bad arguments come back in error and leave result, count and answer
// unwritten; a tool that does not fit or a boolean without a usable result gives KERNEL_OK with a
// nonzero answer, no list and count 0. Callers therefore have to look at both.
void kernel_combine(const std::int32_t* target, const std::int32_t* tool,
                    const std::int32_t* option_count, const std::int32_t* codes,
                    const std::int32_t* values, std::int32_t* result, std::int32_t* count,
                    std::int32_t* answer, std::int32_t* error) {
    *error = kernel_call("kernel_combine", [&] {
        // Begun before the options are read, so a refused call also starts a new report.
        change_report_begin();
        CombineOptions options;
        std::int32_t code = combine_options_read(*option_count, codes, values, &options);
        if (code != KERNEL_OK) return code;
        std::vector<kernel_tag> targets, acted_on;
        if (options.target_list) {
            code = list_words_of(*target, &targets);
            if (code != KERNEL_OK) return code;
        } else {
            // A single body becomes a list of one, and the rest of the routine has just one form
            // to handle.
            targets.push_back(*target);
        }
        if (options.tool_targets != 0) {
            code = list_words_of(options.tool_targets, &acted_on);
            if (code != KERNEL_OK) return code;
        }
        // Every argument is checked before anything changes.
        for (const kernel_tag body : targets) {
            // A dead tag returns the code set by body_of, while a live body that is not solid is a
            // wrong kind.
            const Body* checked = body_of(body, &code);
            if (checked == nullptr) return code;
            if (checked->type != KERNEL_SOLID) return KERNEL_WRONG_KIND;
        }
        const Body* tool_body = body_of(*tool, &code);
        if (tool_body == nullptr) return code;

        // Zero means no failure so far. A tool that is not solid is reported ahead of one that is
        // also a target.
        std::int32_t outcome_answer = 0;
        if (tool_body->type != KERNEL_SOLID)
            outcome_answer = KERNEL_COMBINE_TOOL_NOT_SOLID;
        else if (std::find(targets.begin(), targets.end(), *tool) != targets.end())
            outcome_answer = KERNEL_COMBINE_TOOL_IS_TARGET;
        std::vector<kernel_tag> bodies;
        for (const kernel_tag body : targets) {
            // Also stops before the first body when the tool itself was turned down above.
            if (outcome_answer != 0) break;
            // Membership only filters: a tag in the tool-target list that is not among the targets
            // is ignored.
            const bool acts = options.tool_targets == 0 ||
                              std::find(acted_on.begin(), acted_on.end(), body) != acted_on.end();
            if (!acts) {
                // A target the tool passes by keeps its place in the result. With targets A and B
                // and only B named, the list is A followed by what B became.
                bodies.push_back(body);
                continue;
            }
            BooleanOutcome outcome;
            code = boolean_run(body, *tool, options.operation, true, &outcome);
            if (code == KERNEL_BOOLEAN_FAILED)
                outcome_answer = KERNEL_COMBINE_NO_RESULT;
            else if (code == KERNEL_BOOLEAN_NOT_SOLID)
                outcome_answer = KERNEL_COMBINE_NOT_SOLID;
            else if (code != KERNEL_OK)
                return code;
            // A target can add several bodies or none: a slab through a block adds two, a cut that
            // takes everything adds none.
            bodies.insert(bodies.end(), outcome.bodies.begin(), outcome.bodies.end());
        }
        if (outcome_answer != 0) {
            *result = 0;
            *count = 0;
            *answer = outcome_answer;
            return KERNEL_OK;
        }
        *result = list_of_words(KERNEL_LIST_TAGS, bodies);
        *count = static_cast<std::int32_t>(bodies.size());
        *answer = 0;
        // An empty list is still a success, with count 0 and answer 0; the answer tells it apart
        // from a failed combination.
        return KERNEL_OK;
    });
}
