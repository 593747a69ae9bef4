// The multiple-instance body rebuild: a node that repeats the tool of the node it refers to, once
// per instance of its member list. Each instance's tool, a copy of the referenced body placed by
// the instance's transform, is combined with the part's body in turn, with one retry under a
// checkpoint when the referenced node asks for one; the result is registered on the node and the
// instances' identities gather on the node's identity. Shares its combination and codes with the
// result-body rebuild (result_body_rebuild.cpp).
#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/feature_handlers.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"
#include "model/rebuild/body_rebuild_inner.h"
#include "model/rebuild/instance_identities.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/rebuild_entries.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_kinds.h"
#include "objdb/command_marks.h"
#include "objdb/kernel_words.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "objdb/session_entities.h"
#include "objdb/session_notes.h"
#include "runtime/heap.h"
#include "services/features/kernel_outcomes.h"
#include "services/features/pattern_combine.h"
#include "services/features/rebuild_tools.h"
#include "services/shared/model_services.h"

using body_rebuild_inner::BodyFlags;
using body_rebuild_inner::node_marked;
using body_rebuild_inner::node_side;
using body_rebuild_inner::RebuildMark;

namespace {

// Added to a stored count before it is truncated, so that a count computed as 2.9999 still
// allows three instances.
constexpr double INSTANCE_LIMIT_ROUNDING = 0.5;
// The referenced type's kind parameter (the word after it asks its pieces to stay merged).
constexpr std::int32_t REFERENCED_PARAMETER_WORD = 32;
// The value of the word after the kind that asks a body's pieces to stay merged.
constexpr std::int32_t FLAGS_MERGE_VALUE = 11;
constexpr std::int32_t INSTANCE_OPTIONS = 6;  // at most six operation codes with values

// The global word that marks a rebuild under way for the kernel's query sequences.
constinit std::int32_t instance_rebuild_marker = 0;

double instance_value(const persistent_object* definition, std::int32_t word) {
    const persistent_object* value = definition == nullptr ? nullptr : object_ref(definition, word);
    return value == nullptr ? 0.0 : param_value_get(value);
}

// The truncated kind of a value word; a value past 32 bits is no kind.
std::int32_t instance_kind(const persistent_object* definition, std::int32_t word) {
    const double value = instance_value(definition, word);
    return std::fabs(value) < 2147483647.0 ? static_cast<std::int32_t>(value) : 0;
}

std::int32_t instance_limit(const persistent_object* definition, std::int32_t word) {
    const double value = instance_value(definition, word) + INSTANCE_LIMIT_ROUNDING;
    return std::fabs(value) < 2147483647.0 ? static_cast<std::int32_t>(value) : 0;
}

// The operation code of the node's side code, 0 for none.
std::int32_t instance_operation(std::int32_t side) {
    switch (side) {
        case 1:
            return KERNEL_COMBINE_INTERSECT;
        case 2:
            return KERNEL_COMBINE_SUBTRACT;
        case 3:
            return KERNEL_COMBINE_UNION;
        default:
            return 0;
    }
}

// The code of a combination without answer by the number of its bodies (0 for one).
message_code instance_count_status(std::int32_t side, std::int32_t count, std::int32_t simple) {
    message_code code = 0;
    if (count == 0) code = side == 2 ? KERNEL_OUTCOME_PROBLEM : KERNEL_OUTCOME_CHECK_FAILED;
    if (count > 1) code = side == 1 ? KERNEL_OUTCOME_CHECK_FAILED : REBUILD_BODIES_SPLIT;
    return code != 0 && simple != 0 ? REBUILD_SIMPLE_TOOL_FAILED : code;
}

bool instance_live(kernel_tag tag) {
    std::int32_t valid = 0;
    return tag != 0 && kernel_entity_is_valid(tag, &valid) == KERNEL_OK && valid != 0;
}

// Mode 1: the node takes the model's next order key and every instance takes the node's.
void instance_order_keys(persistent_object* node, persistent_object* const* instances,
                         std::int32_t count) {
    persistent_object* model = session_current_model_get();
    if (model == nullptr) return;
    object_barrier(node);
    if (persistent_object* definition = object_ref(node, NODE_DEFINITION))
        object_barrier(definition);
    object_barrier(model);
    const std::uint32_t key = object_word(model, MODEL_RECORD_NEXT_KEY);
    object_word_set(model, MODEL_RECORD_NEXT_KEY, key + 1);
    object_word_set(node, NODE_ORDER_KEY, key);
    for (std::int32_t k = 0; k < count; ++k) {
        object_barrier(instances[k]);
        object_word_set(instances[k], NODE_ORDER_KEY, key);
    }
}

// The arrays of the collected instances, freed on every way out.
struct InstanceArrays {
    kernel_tag* entities = nullptr;
    kernel_tag* tags = nullptr;
    persistent_object** nodes = nullptr;
    std::int32_t count = 0, tag_count = 0, node_count = 0;
    InstanceArrays() = default;
    InstanceArrays(const InstanceArrays&) = delete;
    InstanceArrays& operator=(const InstanceArrays&) = delete;
    ~InstanceArrays() {
        for (void* array :
             {static_cast<void*>(entities), static_cast<void*>(tags), static_cast<void*>(nodes)})
            if (array != nullptr) mem_free(array);
    }
};

struct InstanceCombine {
    std::int32_t result = 0, count = 0, answer = 0;
};

// One attempt of an instance: the instance's tool lists and the kernel's combination of its tool
// with the part's body (or with the targets the tool lists name).
InstanceCombine instance_attempt(persistent_object* instance, std::int32_t number, kernel_tag tool,
                                 std::int32_t operation, bool named, const BodyFlags& flags,
                                 std::int32_t merged, std::int32_t* w, std::int32_t* status) {
    InstanceCombine made;
    const std::int32_t o = kernel_words_list(KERNEL_LIST_TAGS, {});
    const std::int32_t spare = kernel_words_list(KERNEL_LIST_TAGS, {});
    const std::int32_t m = kernel_words_list(KERNEL_LIST_TAGS, {});
    tool_lists_build(instance, flags.simple, merged, &tool, m, o, status);
    if (*status == 0) tool_lists_finish(instance, 0, &tool, m, spare, status);
    kernel_words_delete(spare);
    if (*status == 0) {
        *w = static_cast<std::int32_t>(kernel_words_read(m).size());
        std::int32_t codes[INSTANCE_OPTIONS] = {}, values[INSTANCE_OPTIONS] = {};
        std::int32_t options = 0;
        if (operation != 0) {
            codes[options] = operation;
            ++options;
        }
        if (named) {
            codes[options] = KERNEL_COMBINE_NAMED;
            ++options;
        }
        std::int32_t target = number;
        if (*w > 0) {
            codes[options] = KERNEL_COMBINE_TARGET_LIST;
            codes[options + 1] = KERNEL_COMBINE_TOOL_TARGETS;
            values[options + 1] = m;
            codes[options + 2] = merged != 0 ? KERNEL_COMBINE_MERGED : KERNEL_COMBINE_APART;
            options += 3;
            target = o;
        }
        std::int32_t error = 0;
        kernel_combine(&target, &tool, &options, codes, values, &made.result, &made.count,
                       &made.answer, &error);
        if (error != 0) made = InstanceCombine{0, 0, error};
    }
    kernel_words_delete(o);
    kernel_words_delete(m);
    return made;
}

// What the combining loop leaves: the count of the last combination, whether it ended well and
// whether any instance was combined.
struct InstanceLoop {
    std::int32_t count = 0;
    bool success = true;
    bool combined = false;
    bool unshown = false;  // a failure after which the placed copies are not shown
};

InstanceLoop instance_loop(persistent_object* node, persistent_object* reference,
                           std::int32_t number, const InstanceArrays& arrays,
                           const BodyFlags& flags, std::int32_t* status) {
    InstanceLoop loop;
    const std::int32_t side = node_side(node);
    const std::int32_t operation = instance_operation(side);
    const bool named = node_kind_is_name7(reference);
    const bool guarded = flags.simple != 0 || node_type_contains(reference, type_text_tx13) ||
                         node_check_geometry(reference) != 0;
    const bool retried = flags.simple != 0 || node_type_contains(reference, type_text_tx14) ||
                         node_check_geometry(reference) != 0;
    // The instances' identities are read once, before the first attempt.
    std::int32_t ids = 0, unidentified = 0;
    node_identity_check(&node, &ids, &unidentified, status);
    kernel_words_delete(ids);
    if (*status != 0) {
        loop.success = false;
        return loop;
    }
    for (std::int32_t k = 0; k < arrays.count && k < arrays.node_count; ++k) {
        kernel_tag tool = arrays.entities[k];
        if (tool == 0) continue;  // no tool: this instance is done
        loop.combined = true;
        kernel_tag checked_copy = 0;
        if (flags.check_after) {
            (void)kernel_entity_copy_checked(tool, &checked_copy);
            tool = checked_copy;
        }
        std::int32_t merged = flags.merged;
        InstanceCombine made;
        {
            RebuildMark attempt_mark(guarded);
            for (std::int32_t attempt = 0;; ++attempt) {
                std::int32_t w = 0;
                made = instance_attempt(arrays.nodes[k], number, tool, operation, named, flags,
                                        merged, &w, status);
                if (*status != 0) {
                    if (checked_copy != 0) (void)kernel_entities_delete(1, &checked_copy);
                    loop.success = false;
                    return loop;
                }
                if (!retried || attempt == 1) break;
                if (made.answer == KERNEL_COMBINE_NOT_SOLID ||
                    made.answer == KERNEL_COMBINE_TOOL_IS_TARGET)
                    break;
                bool ok = made.answer == 0 && made.count == 1 &&
                          combine_result_ok(made.result, 0, node, merged) != 0;
                if (merged != 0 && w == 0) ok = true;
                if (ok) break;
                message_format_emit("instance %d of node %u combined again", k + 1,
                                    object_id(node));
                kernel_words_delete(made.result);
                made = InstanceCombine{};
                merged = 0;
                attempt_mark.roll_back();
            }
        }
        if (made.answer != 0) {
            if (kernel_answer_known(made.answer) == 0) {
                std::int32_t answer = made.answer;
                (void)check_kernel_status(&answer);
            }
            *status = kernel_answer_code(made.answer);
            loop.success = false;
            loop.count = 1;
        } else {
            loop.count = made.count;
            *status = instance_count_status(side, made.count, flags.simple);
        }
        if (*status == 0 && flags.check_after) {
            // A result that fails its check ends the rebuild without the placed copies.
            if (node_type_is(reference, type_name_tn5r))
                tool_body_check(node, made.result, arrays.entities[k], status);
            else
                feature_result_check(node, status);
            loop.unshown = *status != 0;
        }
        if (checked_copy != 0) (void)kernel_entities_delete(1, &checked_copy);
        kernel_words_delete(made.result);
        if (*status != 0) return loop;
        body_rebuild_inner::group_relation_update();
    }
    return loop;
}

// The instances combined all at once: an answer gives 671041 (an answer the kernel layer does
// not know goes to the status check first); otherwise the count of bodies gives its code as in
// the loop.
InstanceLoop instance_direct(persistent_object* node, std::int32_t number,
                             const InstanceArrays& arrays, const BodyFlags& flags,
                             std::int32_t* status) {
    InstanceLoop loop;
    std::int32_t answer = 0;
    pattern_combine_direct(node, arrays.tag_count, arrays.tags, number, &loop.count, &answer);
    loop.combined = arrays.tag_count > 0;
    if (answer != 0) {
        if (kernel_answer_known(answer) == 0) (void)check_kernel_status(&answer);
        *status = REBUILD_DIRECT_FAILED;
        loop.success = false;
        return loop;
    }
    *status = instance_count_status(node_side(node), loop.count, flags.simple);
    if (*status == 0) body_rebuild_inner::group_relation_update();
    return loop;
}

// A new node's instances must each carry a live identity. When one does not, the instances are
// shown and the user is asked whether to go on; a cancelling answer ends the rebuild with
// 674004 in *status (answers false). The batch program asks nobody and goes on.
bool instance_identities_confirmed(persistent_object* node, const InstanceArrays& arrays,
                                   std::int32_t* status) {
    std::int32_t ids = 0, result = 0;
    node_identity_check(&node, &ids, &result, status);
    kernel_words_delete(ids);
    if (*status != 0) return false;
    if (result != 1) return true;
    static constexpr std::int32_t SHOW = 0, TAKE_BACK = -1;
    (void)entity_tags_process_live(arrays.tags, &arrays.tag_count, &SHOW);
    *status = REBUILD_INSTANCES_UNIDENTIFIED;
    entity_tags_pending_process(status);
    if (*status != 0) return false;
    (void)entity_tags_process_live(arrays.tags, &arrays.tag_count, &TAKE_BACK);
    return true;
}

// Registers the result: the kernel's report of the combination taken into the session and the
// links, the instances' identities gathered on the node's identity, and the node linked with the
// nodes whose identities its result took. Without a combination the report is another
// operation's, already taken in by it. Answers false when an instance's identity is gone.
bool instance_register(persistent_object* node, std::int32_t b, bool combined,
                       std::int32_t lists[8]) {
    if (combined) {
        std::int32_t report = 0;
        model_entity_statistics(&lists[0], &lists[1], &lists[2], &lists[3], &lists[4], &lists[5],
                                &lists[6], &lists[7], &report);
        if (report != 0) (void)check_kernel_status(&report);
        if (b == 0) session_kernel_lists_apply(lists);
    }
    const auto identity = static_cast<kernel_tag>(object_word(node, MODEL_NODE_IDENTITY_TAG));
    persistent_object* members = object_ref(node, MODEL_NODE_INSTANCES);
    for (std::int32_t k = 0; persistent_object* instance = object_list_at(members, k); ++k) {
        if (node_marked(instance)) continue;
        const auto own = static_cast<kernel_tag>(object_word(instance, MODEL_NODE_IDENTITY_TAG));
        if (!instance_live(own)) return false;
        if (identity != 0) {
            std::int32_t error = kernel_items_append(identity, own);
            if (error != 0) (void)check_kernel_status(&error);
        }
    }
    rebuild_relink_dependents(lists[0], lists[1], node);
    rebuild_check_new_tags(nullptr, 0, lists[2], lists[3], node);
    body_rebuild_inner::group_relation_update();
    return true;
}

}  // namespace

void object_int_pair_get(const persistent_object* object, std::int32_t* first,
                         std::int32_t* second) {
    const persistent_object* definition = object_ref(object, NODE_DEFINITION);
    *first = definition == nullptr
                 ? 0
                 : static_cast<std::int32_t>(object_word(definition, INSTANCE_POSITION_FIRST_WORD));
    *second =
        definition == nullptr
            ? 0
            : static_cast<std::int32_t>(object_word(definition, INSTANCE_POSITION_SECOND_WORD));
}

void feature_result_check(persistent_object*, std::int32_t* status) {
    persistent_object* model = session_current_model_get();
    persistent_object* current = nullptr;
    if (model != nullptr) model_current_get(model, &current);
    const kernel_tag body = current == nullptr ? 0 : object_get_link13(current);
    *status = body_query_fails(body) != 0 ? KERNEL_OUTCOME_CHECK_FAILED : 0;
}

std::uint8_t feature_kind_is_107_or_203(const persistent_object* node) {
    const std::int32_t sub_kind = solid_feature_sub_kind(node);
    return sub_kind == 107 || sub_kind == 203 ? 1 : 0;
}

BodyFlags body_rebuild_inner::body_flags_of(const persistent_object* node, fixed_text type,
                                            std::int32_t kind_word) {
    BodyFlags flags;
    if (node_type_is(node, type)) {
        const persistent_object* definition = object_ref(node, NODE_DEFINITION);
        const std::int32_t kind = instance_kind(definition, kind_word);
        const bool simple =
            kind == 2 || kind == 3 || kind == 9 || kind == 10 || kind == 102 || kind == 103;
        flags.simple = simple ? 1 : 0;
        const bool merging = (kind == 2 || kind == 9 || kind == 102) && node_side(node) == 1 &&
                             instance_kind(definition, kind_word + 1) == FLAGS_MERGE_VALUE;
        flags.merged = merging ? 1 : 0;
        flags.check_after = simple && kind >= 101 && kind <= 103;
    } else if (node_is_solid_feature(node) != 0) {
        flags.simple = feature_kind_is_105_106_202_203(node);
        flags.merged = feature_kind_is_107_or_203(node);
        feature_params params{};
        feature_params_get(node, &params);
        flags.check_after =
            flags.simple != 0 && std::fabs(feature_distance_get(node)) >= params.threshold;
    }
    return flags;
}

// The node whose tool the node repeats: its reference resolved, the node itself without one.
static persistent_object* instance_reference(persistent_object* node) {
    persistent_object* reference = object_ref(node, MODEL_NODE_REFERENCE);
    if (reference == nullptr) return node;
    persistent_object* resolved = nullptr;
    node_resolve_reference(reference, &resolved);
    return resolved != nullptr ? resolved : reference;
}

void pattern_instances_collect(persistent_object* node, std::int32_t mode, kernel_tag** entities,
                               std::int32_t* count, kernel_tag** tags, std::int32_t* tag_count,
                               persistent_object*** nodes, std::int32_t* node_count,
                               std::int32_t* status) {
    kernel_tag* faces = nullptr;
    std::int32_t face_count = 0, per_copy = 0;
    instance_bodies_build_from(node, instance_reference(node), mode, entities, &face_count, &faces,
                               &per_copy, nodes, node_count, status);
    if (faces != nullptr) mem_free(faces);
    *count = *node_count;
    *tags = static_cast<kernel_tag*>(
        mem_alloc(static_cast<std::int32_t>(sizeof(kernel_tag)) * (*count > 0 ? *count : 1)));
    *tag_count = 0;
    for (std::int32_t k = 0; k < *count; ++k)
        if ((*entities)[k] != 0) (*tags)[(*tag_count)++] = (*entities)[k];
}

void instance_copies_pending(persistent_object* node, kernel_tag** array, std::int32_t* count) {
    instance_bodies_place_from(node, instance_reference(node), array, count);
}

std::int32_t node_rebuild_body_b_prepare(persistent_object* node, persistent_object* d) {
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    if (definition == nullptr) return 0;
    std::int32_t first_limit = 0, second_limit = 0;
    if (class_is_a(definition->class_id, definition_class(DEFINITION_ROW_CHAIN_ITEM_B)) != 0) {
        first_limit = instance_limit(definition, 7);
    } else if (class_is_a(definition->class_id, definition_class(DEFINITION_ROW_CHAIN_ITEM_A)) !=
               0) {
        first_limit = instance_limit(definition, 0);
        second_limit = instance_limit(definition, 1);
    } else {
        return 0;
    }
    std::vector<persistent_object*> removed;
    std::uint32_t kept = 0;
    persistent_object* members = object_ref(node, MODEL_NODE_INSTANCES);
    for (std::int32_t k = 0; persistent_object* item = object_list_at(members, k); ++k) {
        std::int32_t first = 0, second = 0;
        object_int_pair_get(item, &first, &second);
        if (first > first_limit || second > second_limit)
            removed.push_back(item);
        else
            object_list_append(item, &kept);
    }
    if (removed.empty()) {
        object_list_delete_all(&kept);
        return 0;
    }
    const std::int32_t status =
        kernel_entities_to_set(removed.data(), static_cast<std::int32_t>(removed.size()), d);
    object_barrier(node);
    std::uint32_t old = object_word(node, MODEL_NODE_INSTANCES);
    object_list_delete_all(&old);
    object_word_set(node, MODEL_NODE_INSTANCES, kept);
    return status;
}

void node_rebuild_body_b(persistent_object* node, std::int32_t mode, std::int32_t b, std::int32_t c,
                         persistent_object* d, std::int32_t* status) {
    *status = 0;
    if (mode == 2) {
        *status = node_rebuild_body_b_prepare(node, d);
        if (*status != 0) return;
    }
    persistent_object* model = session_current_model_get();
    persistent_object* current = nullptr;
    if (model != nullptr) model_current_get(model, &current);
    const std::int32_t number = current == nullptr ? 0 : object_get_link13(current);

    persistent_object* reference = instance_reference(node);
    // A stamp's node stands for its own body: the two are linked as a pair first.
    if (node_type_is(reference, type_name_tn5q))
        session_body_pair_add(static_cast<std::int32_t>(object_word(node, MODEL_NODE_RESULT)),
                              object_word(node, MODEL_NODE_ENTITY));
    const BodyFlags flags =
        body_rebuild_inner::body_flags_of(reference, type_name_tn5q, REFERENCED_PARAMETER_WORD);

    kernel_word_prepare(&instance_rebuild_marker);
    InstanceArrays arrays;
    pattern_instances_collect(node, mode, &arrays.entities, &arrays.count, &arrays.tags,
                              &arrays.tag_count, &arrays.nodes, &arrays.node_count, status);
    if (*status != 0) return;
    if (mode == 1 && !instance_identities_confirmed(node, arrays, status)) return;

    const bool marked = node_marked(node);
    const kernel_tag first_tag = arrays.tag_count > 0 ? arrays.tags[0] : 0;
    if (!marked)
        node_identity_tag_create(node, c != 0 ? first_tag : number, REBUILD_IDENTITY_VALUE);
    node_chain_flag_set(node, 1);
    for (std::int32_t k = 0; k < arrays.node_count; ++k) node_chain_flag_set(arrays.nodes[k], 1);
    session_entity_lists_recompute(b);
    if (mode == 1) {
        instance_order_keys(node, arrays.nodes, arrays.node_count);
        part_node_new_or_find(c, node, status);
        if (*status != 0) return;
    }
    kernel_word_prepare(&instance_rebuild_marker);
    instance_rebuild_marker = 1;

    InstanceLoop loop;
    if (c != 0) {
        // Creation context: the first instance's tool becomes the current object's body.
        if (marked) {
            loop.count = 0;
        } else if (node_side(node) == 1) {
            if (mode == 1)
                report_error(__FILE__, __LINE__, "node %u: a body is made in creation only once",
                             object_id(node));
            if (current != nullptr) object_set_link13(current, first_tag);
            loop.count = arrays.tag_count;
            if (loop.count > 1) *status = REBUILD_BODIES_SPLIT;
        } else {
            loop.count = 0;
            loop.success = false;
            *status = REBUILD_CREATION_SIDE;
        }
    } else {
        trace_section_push();
        if (node_direct_combine(node) != 0)
            loop = instance_direct(node, number, arrays, flags, status);
        else
            loop = instance_loop(node, reference, number, arrays, flags, status);
        trace_section_pop("instance combination");
    }

    if (*status == 0 && loop.count == 1 && loop.success) {
        std::int32_t lists[8] = {};
        const bool combined = c == 0 && loop.combined;
        const bool all_live = instance_register(node, b, combined, lists);
        const bool follows_nothing =
            object_word(node, MODEL_NODE_PREDECESSORS) == 0 && c == 0 && loop.combined;
        if (follows_nothing || !all_live) {
            const std::int32_t side = node_side(node);
            *status = side == 1   ? REBUILD_BODY_EMPTY
                      : side == 2 ? KERNEL_OUTCOME_CHECK_FAILED
                                  : KERNEL_OUTCOME_PROBLEM;
        }
        if (combined) session_kernel_links_follow(lists);
        for (const std::int32_t list : lists) kernel_words_delete(list);
    }
    if (*status != 0 && !loop.unshown) {
        // The session shows the instances' placed copies in place of the failed result.
        kernel_tag* pending = nullptr;
        std::int32_t pending_count = 0;
        instance_copies_pending(node, &pending, &pending_count);
        command_output_pending_tags_set(pending, pending_count);
    }
}
