// The rebuild with entity lists: a node's result recomputed from the edges its inputs name by
// one call of the kernel's rebuild entry, under a checkpoint that a "model changed" answer rolls
// back to before one more attempt.
#include <algorithm>
#include <vector>

#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/rebuild_entries.h"
#include "objdb/checkpoints.h"
#include "objdb/kernel_words.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "objdb/session_entities.h"
#include "runtime/heap.h"
#include "services/features/rebuild_tools.h"
#include "services/shared/model_services.h"

namespace {

// Recomputes one node's result through a single kernel call and ties the outcome back into the
// model. node_rebuild_varargs drives it: the node's input links become a list of entities, the
// faces beside them are read, and the call runs inside a VarargsScope. varargs_failure then judges
// the outcome, and only a result it passes is registered, stored, linked to the nodes it builds on
// and checked for new faces, before the session's lists are recomputed. Entity and face lists
// travel as integer handles that must be given to kernel_words_delete, and lists used together are
// matched by index.
constexpr std::int32_t VARARGS_OPTION = 7;  // the kernel option turned off for the rebuild
constexpr std::int32_t VARARGS_MARK_TAG = 1;
// The byte of the node's flags word that says its result has faces it did not have.
constexpr std::uint32_t VARARGS_NEW_TAG_SHIFT = 24;

// Marked means a nonzero low byte of the flags word. A marked node gets no checkpoint, and
// varargs_failure lets its failed calls through. The top byte of the same word is the new-face
// flag, so flags of 0x01000000 are not marked.
bool varargs_marked(const persistent_object* node) {
    return (object_word(node, MODEL_NODE_FLAGS) & 0xFFu) != 0;
}

// The checkpoint held and kernel option 7 turned off while the guard lives; on every way out the
// checkpoint is released (its changes kept) and the option put back.
class VarargsScope {
public:
    // The option is read first, so that state_ and value_ hold the setting the destructor puts
    // back. Turning it off changes the state alone; the value is handed back as it was read.
    VarargsScope() {
        (void)kernel_option_get_checked(VARARGS_OPTION, &state_, &value_);
        (void)kernel_option_set_checked(VARARGS_OPTION, 0, value_);
    }
    // A mark_ of 0 means no checkpoint was taken, and then there is nothing to release.
    ~VarargsScope() {
        if (mark_ != 0) (void)checkpoint_release_through(mark_, nullptr);
        (void)kernel_option_set_checked(VARARGS_OPTION, state_, value_);
    }
    // A copy would release the same checkpoint and restore the option a second time.
    VarargsScope(const VarargsScope&) = delete;
    VarargsScope& operator=(const VarargsScope&) = delete;
    // Filled in by node_rebuild_varargs after construction, and only when it takes a checkpoint;
    // it is also the handle for the rollback.
    std::int32_t mark_ = 0;

private:
    std::int32_t state_ = 0;
    double value_ = 0.0;
};

// The edges the inputs name: the entity of each two-ended link, else the face of a one-ended one.
std::int32_t varargs_entities(persistent_object* inputs) {
    std::vector<std::int32_t> tags;
    // The list ends at the first null link. Entity k comes from link k, an order the face lists
    // rely on.
    for (std::int32_t k = 0; persistent_object* link = object_list_at(inputs, k); ++k)
        tags.push_back(link_is_two_ended(link) ? node_reference2_get(link)
                                               : node_reference_get(link));
    return kernel_words_list(KERNEL_LIST_TAGS, tags);
}

// What one kernel call hands back. result_code and answer are separate verdicts and both must be 0
// for plain success; value and detail go into the message for an answer, and value is the kernel
// status when result_code is KERNEL_REBUILD_STATUS. result is the handle of the list of bodies.
struct VarargsCall {
    std::int32_t result_code = 0, answer = 0, value = 0, detail = 0, result = 0;
};

// The faces beside each entity of the list, read into two tag lists in step (0 where none).
void varargs_faces_read(std::int32_t entities, std::int32_t* first_list,
                        std::int32_t* second_list) {
    std::vector<std::int32_t> first, second;
    for (const std::int32_t entity : kernel_words_read(entities)) {
        std::int32_t count = 0;
        kernel_tag* pair = nullptr;
        // A failed query counts as no faces, so the entity still gets its two zeros and the lists
        // keep their step.
        if (kernel_entity_items_d(entity, &count, &pair) != 0) count = 0;
        // One entry goes into each list whatever the count. For entities 5 and 9, where 5 lies
        // between faces 11 and 12 and 9 has face 14 alone, the lists are {11, 14} and {12, 0}.
        first.push_back(count > 0 ? pair[0] : 0);
        second.push_back(count > 1 ? pair[1] : 0);
        mem_free(pair);
    }
    *first_list = kernel_words_list(KERNEL_LIST_TAGS, first);
    *second_list = kernel_words_list(KERNEL_LIST_TAGS, second);
}

// The kernel's rebuild entry on the entities as they are named now, with the faces read beside
// them before the inputs were applied: when the two no longer agree the kernel says so.
VarargsCall varargs_call(std::int32_t entities, std::int32_t first_list, std::int32_t second_list,
                         double radius) {
    VarargsCall call;
    std::int32_t error = 0;
    trace_section_push();
    kernel_rebuild_entry(&entities, &first_list, &second_list, &radius, &call.result_code,
                         &call.answer, &call.value, &call.detail, &call.result, &error);
    trace_section_pop("rebuild with entity lists");
    // A kernel error replaces both result_code and value, so that varargs_failure finds the status
    // in value. The answer is left as it came and is still looked at first there.
    if (error != 0) {
        call.result_code = KERNEL_REBUILD_STATUS;
        call.value = error;
    }
    return call;
}

// The code of a failed rebuild, or 0 when the result may be registered.
message_code varargs_failure(persistent_object* node, std::int32_t kind, std::int32_t mode,
                             const VarargsCall& call, std::int32_t entities) {
    // An empty result is a failure only when there were entities to work on; with an empty entity
    // list, a result of 0 passes.
    const bool nothing = call.result == 0 && !kernel_words_read(entities).empty();
    if (call.result_code == 0 && call.answer == 0 && !nothing) return 0;
    // Placed before the verdicts are turned into codes, so a marked node goes on to registration
    // even after a failed call.
    if (varargs_marked(node)) return 0;
    // The answer outranks result_code. Its value and detail reach the message code in mode 1
    // alone; the other modes pass zeros.
    if (call.answer != 0)
        return rebuild_answer_code(kind, call.answer, mode == 1 ? call.value : 0,
                                   mode == 1 ? call.detail : 0);
    if (call.result_code == KERNEL_REBUILD_STATUS) {
        (void)check_kernel_status(&call.value);
        return REBUILD_FAILED;
    }
    // Reached with no answer and no kernel status: an abandoned command keeps its own code, and
    // other failures, an unexpectedly empty result among them, get a general one.
    if (call.result_code == KERNEL_REBUILD_ABANDONED) return KERNEL_COMMAND_ABANDONED;
    return node_type_is(node, type_name_tn5j) ? REBUILD_FAILED_NAMED : REBUILD_FAILED;
}

// The edges of the rebuilt entities brought into final form; an edge that cannot be made final
// or carries no geometry is passed over.
void varargs_edges_finish(const std::vector<std::int32_t>& entities) {
    static constexpr std::int32_t passed_over[2] = {KERNEL_NOT_FINAL, KERNEL_NO_GEOMETRY};
    for (const std::int32_t entity : entities) {
        std::int32_t valid = 0;
        // An entity that is no longer valid is skipped, and the rest are still finished.
        if (kernel_entity_is_valid(entity, &valid) != KERNEL_OK || valid == 0) continue;
        std::int32_t count = 0;
        kernel_tag* edges = nullptr;
        if (kernel_entity_items_c(entity, &count, &edges) != KERNEL_OK) continue;
        for (std::int32_t k = 0; k < count; ++k) {
            (void)kernel_ignore_set(2, passed_over);
            (void)kernel_wrapper_155(edges[k]);
        }
        mem_free(edges);
    }
}

}  // namespace

// Hands out a new entity list that the caller must delete. Without a definition, inputs is null.
void node_inputs_prepare(persistent_object* node, persistent_object** inputs,
                         std::int32_t* entity_list, std::int32_t, std::int32_t* status) {
    *status = 0;
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    *inputs = definition == nullptr ? nullptr : object_ref(definition, VARARGS_INPUTS_WORD);
    *entity_list = varargs_entities(*inputs);
}

// Replaces the caller's entity list with one read afresh from the same links, so the old handle
// must not be used afterwards. The face lists are not read again; they still match by index only
// while the links keep their number and order.
void node_inputs_apply(persistent_object* node, std::int32_t* entity_list, std::int32_t* status) {
    *status = 0;
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    kernel_words_delete(*entity_list);
    *entity_list = varargs_entities(definition == nullptr
                                        ? nullptr
                                        : object_ref(definition, VARARGS_INPUTS_WORD));
}

// Keeps only the first body of the result. An empty list leaves the earlier result word in place.
void node_result_store(persistent_object* node, persistent_object*, std::int32_t result) {
    const std::vector<std::int32_t> bodies = kernel_words_read(result);
    if (!bodies.empty())
        object_word_set(node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(bodies.front()));
}

// Makes the node a successor of each node whose identity shows up among the listed entities. Entry
// k of kinds tells what entry k of entities is, and the walk stops at the shorter list.
void rebuild_relink_dependents(std::int32_t entities, std::int32_t kinds, persistent_object* node) {
    const std::vector<std::int32_t> tags = kernel_words_read(entities);
    const std::vector<std::int32_t> codes = kernel_words_read(kinds);
    const auto own = static_cast<std::int32_t>(object_word(node, MODEL_NODE_IDENTITY_TAG));
    for (std::size_t k = 0; k < tags.size() && k < codes.size(); ++k) {
        // Only identities count, and the node's own identity must not link it to itself.
        if (codes[k] != KERNEL_IDENTITY || tags[k] == own) continue;
        persistent_object* objects[NODE_ATTR_OBJECTS_MAX] = {};
        std::int32_t count = 0, status = 0;
        node_attr_objects_get(tags[k], node_attribute_definition(NODE_ATTRIBUTE_IDENTITY_NODE),
                              objects, &count, &status);
        if (status != 0) (void)check_kernel_status(&status);
        persistent_object* other = count > 0 ? objects[0] : nullptr;
        if (other == nullptr || other == node) continue;
        persistent_object* found = nullptr;
        object_list_find(nullptr, node, object_ref(other, MODEL_NODE_SUCCESSORS), &found);
        // The other node's successor list decides for both directions: if the node is already
        // there, neither list is touched. This keeps repeated rebuilds from adding duplicates.
        if (found == nullptr) {
            object_list_append(node, &object_words(other)[MODEL_NODE_SUCCESSORS]);
            object_list_append(other, &object_words(node)[MODEL_NODE_PREDECESSORS]);
            object_barrier(other);
            object_barrier(node);
        }
        // Order keys are compared as signed numbers. If the node has key 4 and the one it follows
        // has key 7, the mismatch is reported, but the links made above stay.
        if (static_cast<std::int32_t>(object_word(node, NODE_ORDER_KEY)) <
            static_cast<std::int32_t>(object_word(other, NODE_ORDER_KEY)))
            report_error(__FILE__, __LINE__, "node %u comes before node %u it follows",
                         object_id(node), object_id(other));
    }
}

// Sets the node's new-face byte when the made entities include a face not among the given tags.
// With no tags and a count of 0, as node_rebuild_varargs passes them, the first face in the list
// already counts as new.
void rebuild_check_new_tags(const kernel_tag* tags, std::int32_t count, std::int32_t entities,
                            std::int32_t kinds, persistent_object* node) {
    // The old flag is cleared first, so a rebuild without new faces leaves it at 0. Flags of
    // 0x05000002 become 0x00000002, and 0x01000002 once a new face is found.
    std::uint32_t flags = object_word(node, MODEL_NODE_FLAGS) & ~(0xFFu << VARARGS_NEW_TAG_SHIFT);
    object_word_set(node, MODEL_NODE_FLAGS, flags);
    const std::vector<std::int32_t> made = kernel_words_read(entities);
    const std::vector<std::int32_t> codes = kernel_words_read(kinds);
    for (std::size_t k = 0; k < made.size() && k < codes.size(); ++k) {
        if (codes[k] != KERNEL_FACE) continue;
        if (std::find(tags, tags + count, made[k]) != tags + count) continue;
        message_format_emit("new face %d in the result", made[k]);
        object_word_set(node, MODEL_NODE_FLAGS, flags | (1u << VARARGS_NEW_TAG_SHIFT));
        // One new face settles the flag, so later ones are neither looked at nor reported.
        return;
    }
}

// The flag is the topmost byte, so the shift alone isolates it: 0x01000002 gives 1.
std::uint8_t node_new_tag_flag_get(const persistent_object* node) {
    return static_cast<std::uint8_t>(object_word(node, MODEL_NODE_FLAGS) >> VARARGS_NEW_TAG_SHIFT);
}

void node_rebuild_varargs(persistent_object* node, std::int32_t mode, std::int32_t b,
                          std::int32_t, persistent_object*, std::int32_t* status) {
    *status = 0;
    persistent_object* model = session_current_model_get();
    // In mode 1 the node takes the model's next order key and the model moves on by one: with 12
    // stored, the node gets 12 and the model keeps 13. Other modes leave the node's key alone.
    if (mode == 1 && model != nullptr) {
        const std::uint32_t key = object_word(model, MODEL_RECORD_NEXT_KEY);
        object_word_set(model, MODEL_RECORD_NEXT_KEY, key + 1);
        object_word_set(node, NODE_ORDER_KEY, key);
    }
    // The kind decides how trouble is handled: REBUILD_OWN calls rebuild_abort when its inputs
    // fail, while only REBUILD_OTHER may roll back and try again.
    const std::int32_t kind = node_type_contains(node, type_text_tx9) ? REBUILD_OWN : REBUILD_OTHER;
    persistent_object* inputs = nullptr;
    std::int32_t entities = 0;
    node_inputs_prepare(node, &inputs, &entities, mode == 3 ? 2 : mode, status);
    if (*status != 0) {
        if (kind == REBUILD_OWN) rebuild_abort();
        kernel_words_delete(entities);
        return;
    }
    std::int32_t number = 0;
    // b goes in by address, so the value that reaches the recompute at the end is the one this
    // call leaves.
    rebuild_inputs_number(inputs, &number, &b, status);
    if (*status != 0) {
        if (kind == REBUILD_OWN) rebuild_abort();
        kernel_words_delete(entities);
        return;
    }
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    const persistent_object* radius_value = object_ref(definition, VARARGS_RADIUS_WORD);
    const double radius = radius_value == nullptr ? 0.0 : param_value_get(radius_value);

    std::int32_t first_faces = 0, second_faces = 0;
    varargs_faces_read(entities, &first_faces, &second_faces);
    VarargsCall call;
    {
        // The inner block ends the guard before the outcome is judged, so the checkpoint is
        // released and the option restored by the time the result is registered.
        VarargsScope scope;
        // A marked node or an empty list goes to the kernel without a checkpoint; mark_ then stays
        // 0, which also rules out the second attempt.
        if (!varargs_marked(node) && !kernel_words_read(entities).empty()) {
            std::int32_t created = 0;
            scope.mark_ = checkpoint_create(VARARGS_MARK_TAG, nullptr, &created);
            if (created != 0)
                report_error(__FILE__, __LINE__, "no checkpoint for the rebuild: %d", created);
            node_inputs_apply(node, &entities, status);
            if (*status != 0) {
                if (kind == REBUILD_OWN) rebuild_abort();
                for (const std::int32_t list : {entities, first_faces, second_faces})
                    kernel_words_delete(list);
                return;
            }
        }
        std::int32_t marker = 0;
        kernel_word_prepare(&marker);
        call = varargs_call(entities, first_faces, second_faces, radius);
        // The retry happens once. If the second call answers "model changed" again,
        // varargs_failure turns that into the failure code.
        if (kind == REBUILD_OTHER && call.answer == KERNEL_REBUILD_MODEL_CHANGED && scope.mark_ != 0) {
            const message_code rolled = checkpoint_rollback(scope.mark_, nullptr);
            if (rolled != 0) report_error(__FILE__, __LINE__, "rollback failed: %d", rolled);
            *status = KERNEL_REBUILD_MODEL_CHANGED;
            // Read again after the rollback, so that the second call gets the entities the links
            // name in the restored model.
            node_inputs_apply(node, &entities, status);
            if (*status != 0) {  // the scope puts option 7 back
                for (const std::int32_t list : {entities, first_faces, second_faces})
                    kernel_words_delete(list);
                return;
            }
            kernel_word_prepare(&marker);
            call = varargs_call(entities, first_faces, second_faces, radius);
        }
    }
    kernel_words_delete(first_faces);
    kernel_words_delete(second_faces);
    *status = varargs_failure(node, kind, mode, call, entities);
    if (*status != 0) {
        kernel_words_delete(entities);
        kernel_words_delete(call.result);
        return;
    }
    // Filled by the registration and read in pairs of entities and kinds: 0 and 1 for the
    // relinking, 2 and 3 for the new-face check. All eight are deleted at the end.
    std::int32_t lists[8] = {};
    rebuild_node_register(node, number, varargs_marked(node), lists);
    // The session's lists take this report once, from the recompute at the end (with b 0).
    node_result_store(node, inputs, call.result);
    rebuild_relink_dependents(lists[0], lists[1], node);
    rebuild_check_new_tags(nullptr, 0, lists[2], lists[3], node);
    // The links follow the report in the recompute.
    std::int32_t marker = 0;
    kernel_word_prepare(&marker);
    if (node_type_is(node, type_name_tn5k)) varargs_edges_finish(kernel_words_read(call.result));
    session_entity_lists_recompute(b);
    for (const std::int32_t list : lists) kernel_words_delete(list);
    kernel_words_delete(entities);
    kernel_words_delete(call.result);
}
