// The tool bodies of the rebuilds by type name: the inputs of a feature name the nodes whose
// result bodies are its tools.
#include "services/features/rebuild_tools.h"

#include <vector>

#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/result_release.h"
#include "model/rebuild/rebuild_entries.h"
#include "objdb/entity_pairs.h"
#include "objdb/kernel_words.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "runtime/heap.h"
#include "services/features/kernel_outcomes.h"

namespace {

bool tools_live(kernel_tag tag) {
    std::int32_t valid = 0;
    return tag != 0 && kernel_entity_is_valid(tag, &valid) == KERNEL_OK && valid != 0;
}

}  // namespace

void t5_prepare(persistent_object*, std::int32_t* status) {
    *status = 0;
}

void t6_prepare(persistent_object*, std::int32_t* status) {
    *status = 0;
}

void t5_tools_collect(persistent_object*, persistent_object* inputs, const double*, const double*,
                      std::int32_t* tool_lists) {
    std::vector<std::int32_t> lists;
    // The walk stops at the first index that yields no object, so a gap in the inputs would end it
    // early.
    for (std::int32_t k = 0; object_list_at(inputs, k) != nullptr; ++k) {
        std::int32_t end[3] = {};
        // Of the three words only the first is used: the handle of the node at the link's first
        // end.
        link_first_end_get(object_list_at(inputs, k), end);
        const persistent_object* node = object_at(static_cast<std::uint32_t>(end[0]));
        // An input without a node or a live body is passed over, not refused, so positions in the
        // result need not match input positions: with inputs live, dead, live, the second list
        // belongs to the third input.
        if (node == nullptr) continue;
        const auto body = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
        if (tools_live(body)) lists.push_back(kernel_words_list(KERNEL_LIST_TAGS, {body}));
    }
    *tool_lists = lists.empty() ? 0 : kernel_words_list(KERNEL_LIST_TAGS, lists);
}

void t5_tool_prepare(persistent_object*, std::int32_t, const double point[3], const double*,
                     double work[3]) {
    for (int k = 0; k < 3; ++k) work[k] = point[k];
}

void t5_tool_body(std::int32_t tool_list, kernel_tag* body) {
    *body = 0;
    // The bodies are tested again because one that was live when the list was made may have died
    // since; it is then passed over.
    for (const std::int32_t tag : kernel_words_read(tool_list))
        if (tools_live(tag)) {
            *body = tag;
            return;
        }
}

void value_lists_delete(std::int32_t list) {
    if (list == 0) return;
    // The held lists go first, as their handles can be read only while the outer list still
    // exists.
    for (const std::int32_t held : kernel_words_read(list)) kernel_words_delete(held);
    kernel_words_delete(list);
}

std::int32_t feature_rebuild_mode(persistent_object* node) {
    const std::uint32_t flags = object_word(node, MODEL_NODE_FLAGS);
    // The shift brings the chosen byte, counted from the low end, down to bits 0 to 7; any nonzero
    // value in it selects the kept copy, whatever the other flags hold.
    return ((flags >> (8 * NODE_COPY_KEEPING_BYTE)) & 0xFFu) != 0 ? FEATURE_REBUILD_COPY_KEPT
                                                                  : FEATURE_REBUILD_PLAIN;
}

void result_release_hook(kernel_tag tag) {
    replacement_pair_forget(tag);
}

std::uint8_t feature_extra_tool_test(persistent_object*) {
    return 0;
}

std::uint8_t kernel_answer_known(std::int32_t answer) {
    return answer == KERNEL_COMBINE_NO_RESULT || answer == KERNEL_COMBINE_TOOL_NOT_SOLID ||
           answer == KERNEL_COMBINE_NOT_SOLID || answer == KERNEL_COMBINE_TOOL_IS_TARGET;
}

message_code kernel_answer_code(std::int32_t answer) {
    // An answer outside the combining operation's own also comes out as a failed check here, so
    // kernel_answer_known has to be asked first where the two must be told apart.
    return answer == KERNEL_COMBINE_NO_RESULT ? KERNEL_OUTCOME_PROBLEM
                                              : KERNEL_OUTCOME_CHECK_FAILED;
}

// The status starts as a failure and is cleared only at the very end, so each early return refuses
// the result.
void tool_body_check(persistent_object*, std::int32_t result, kernel_tag, std::int32_t* status) {
    *status = KERNEL_OUTCOME_CHECK_FAILED;
    const std::vector<std::int32_t> bodies = kernel_words_read(result);
    // Emptiness is tested first because front() on an empty vector is undefined.
    if (bodies.empty() || !tools_live(bodies.front())) return;
    std::int32_t entity_class = 0, count = 0;
    kernel_tag* faces = nullptr;
    if (kernel_entity_class(bodies.front(), &entity_class) != KERNEL_OK ||
        entity_class != KERNEL_BODY)
        return;
    if (kernel_entity_items_b(bodies.front(), &count, &faces) != KERNEL_OK) return;
    // Only the count matters; the array that comes with it belongs to this function and is freed
    // at once, even when the count is 0.
    if (faces != nullptr) mem_free(faces);
    if (count > 0) *status = 0;
}

void rebuild_abort() {
    rebuild_answers_forget();
}

// Both lists are made only after the whole walk has succeeded, so a refused member leaves no
// kernel list behind to delete.
void t6b_build(std::int32_t, persistent_object* node, std::int32_t* first, std::int32_t* second,
               std::int32_t* third, std::int32_t* status, std::int32_t* answer) {
    *first = *second = *third = 0;
    *status = 0;
    *answer = 0;
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    persistent_object* members =
        definition == nullptr ? nullptr : object_ref(definition, MEMBER_LIST_WORD);
    std::vector<std::int32_t> bodies, faces;
    for (std::int32_t k = 0; persistent_object* member = object_list_at(members, k); ++k) {
        const persistent_object* end = object_ref(member, LINK_END_NODE);
        const auto body =
            end == nullptr ? 0 : static_cast<kernel_tag>(object_word(end, MODEL_NODE_RESULT));
        // The refusal travels in *answer while *status stays 0, so a caller has to look at both.
        if (!tools_live(body)) {
            *answer = KERNEL_BAD_TAG;
            return;
        }
        bodies.push_back(body);
        // Faces follow member order, grouped by body: bodies of 6 and 3 faces give 9 tags, the
        // first six from the first body. Nothing removes duplicates, so a body reached through two
        // members is listed twice, and its faces too.
        const std::vector<std::int32_t> own = kernel_words_items(body, KERNEL_FACE);
        faces.insert(faces.end(), own.begin(), own.end());
    }
    *first = kernel_words_list(KERNEL_LIST_TAGS, bodies);
    *second = kernel_words_list(KERNEL_LIST_TAGS, faces);
}
