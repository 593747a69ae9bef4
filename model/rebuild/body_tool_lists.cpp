// The tool lists of the result-body rebuild: the tool body that a combining feature's inputs
// name, and the check of the combination's result.
#include <cstdint>
#include <vector>

#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild_entries.h"
#include "objdb/kernel_words.h"
#include "objdb/model_records.h"
#include "services/features/rebuild_tools.h"

void tool_lists_build(persistent_object* node, std::int32_t, std::int32_t, kernel_tag* tool,
                      std::int32_t, std::int32_t, std::int32_t* status) {
    *status = 0;
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    if (definition == nullptr) return;
    std::int32_t tool_lists = 0;
    const double none[3] = {0, 0, 0};
    t5_tools_collect(node, object_ref(definition, BODY_INPUTS_WORD), none, none, &tool_lists);
    // A live tool of the inputs replaces the given one; a node whose inputs name none keeps the
    // tool it was given (an instance's placed copy, a node's own former body).
    if (tool_lists != 0) *tool = 0;
    for (const std::int32_t list : kernel_words_read(tool_lists)) {
        t5_tool_body(list, tool);
        if (*tool != 0) break;
    }
    value_lists_delete(tool_lists);
}

void tool_lists_finish(persistent_object*, std::int32_t, kernel_tag*, std::int32_t, std::int32_t,
                       std::int32_t* status) {
    *status = 0;
}

std::uint8_t combine_result_ok(std::int32_t result, std::int32_t, persistent_object*,
                               std::int32_t) {
    const std::vector<std::int32_t> bodies = kernel_words_read(result);
    return !bodies.empty() && body_query_fails(bodies.front()) == 0 ? 1 : 0;
}
