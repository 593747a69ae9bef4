// The result-body rebuild: a feature's tool body recomputed from its inputs and combined with the
// part's body by the operation its side code names, under a checkpoint taken at the start, so
// that a failed rebuild leaves the model as it was and only its status. A first attempt whose
// result is unusable is rolled back and tried once more as a simple combination.
#include <cstdint>
#include <vector>

#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/feature_handlers.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/links.h"
#include "model/nodes/node_move.h"
#include "model/nodes/nodes.h"
#include "model/nodes/result_release.h"
#include "model/rebuild/body_lists.h"
#include "model/rebuild/body_rebuild_inner.h"
#include "model/rebuild/distance_combine.h"
#include "model/rebuild/pair_definitions.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/rebuild_entries.h"
#include "model/rebuild/solid_kinds.h"
#include "model/rebuild/solid_op.h"
#include "access/access.h"
#include "access/entity_pairs.h"
#include "model/features/kernel_results.h"
#include "objdb/checkpoints.h"
#include "objdb/entity_pairs.h"
#include "objdb/kernel_words.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "objdb/replacement_records.h"
#include "objdb/session_entities.h"
#include "objdb/session_notes.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "services/features/kernel_outcomes.h"
#include "services/features/rebuild_tools.h"
#include "services/shared/body_relations.h"
#include "services/shared/entity_pair_links.h"
#include "services/shared/model_services.h"

namespace {

constexpr std::int32_t BODY_REBUILD_OPTIONS = 6;  // at most six operation codes with values
// The kind parameter of the shape features (the word after it asks the pieces to stay merged).
constexpr std::int32_t BODY_PARAMETER_WORD = 31;

bool body_rebuild_marked(const persistent_object* node) {
    return body_rebuild_inner::node_marked(node);
}

std::int32_t body_rebuild_side(const persistent_object* node) {
    return body_rebuild_inner::node_side(node);
}

// The combining operation of a side code.
std::int32_t body_rebuild_operation(std::int32_t side) {
    switch (side) {
        case NODE_SIDE_CUT:
            return KERNEL_COMBINE_SUBTRACT;
        case NODE_SIDE_JOIN:
            return KERNEL_COMBINE_UNION;
        case NODE_SIDE_CUT_B:
            return KERNEL_COMBINE_SUBTRACT_B;
        default:
            return KERNEL_COMBINE_INTERSECT;
    }
}

// The start checkpoint and the loop's: held from their start; rolled back when the rebuild fails,
// released on every way out.
using BodyRebuildMark = body_rebuild_inner::RebuildMark;

// Whether the node's tool is carried through its distance before the combination, with the
// direction (p1 towards p2); cleared when that combination does not apply.
struct DistanceRule {
    std::int32_t pre = 0;
    double p1[3] = {}, p2[3] = {};
};

struct BodyCombine {
    std::int32_t result = 0;  // tag list of the result bodies
    std::int32_t count = 0;
    std::int32_t answer = 0;
    bool tried = false;
};

// The sewing gap of a pair node: the value of its definition's gap word, the session's sewing
// tolerance when it has none. Nodes keep no values of their own here, so the definition holds
// it for every type.
double body_rebuild_sew_gap(const persistent_object* node) {
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    const persistent_object* value =
        definition == nullptr ? nullptr : object_ref(definition, PAIR_DEFINITION_GAP_WORD);
    return value == nullptr ? SHEET_SEWING_UNSET_GAP : param_value_get(value);
}

// Side code 4 in place of a combination. A pair node whose bodies were reset (pair_reset) sews
// the tool onto the target; when both were solids the sewn body must be one too (670432 in
// *status). Any other node only links the target's entities, which stays the one result.
BodyCombine body_rebuild_sew(persistent_object* node, kernel_tag target, kernel_tag tool,
                             bool pair_reset, std::int32_t* status) {
    BodyCombine made;
    made.tried = true;
    if (!pair_reset) {
        entity_pair_link_all(&target);
        made.result = kernel_words_list(KERNEL_LIST_TAGS, {target});
        made.count = 1;
        return made;
    }
    std::int32_t target_type = 0, tool_type = 0;
    (void)kernel_body_type_checked(target, &target_type);
    (void)kernel_body_type_checked(tool, &tool_type);
    std::uint8_t changed = 0;
    body_pair_sew(target, tool, body_rebuild_sew_gap(node), /*trial_first=*/0, &made.result,
                  &changed, &made.answer);
    made.count = made.answer == 0 ? changed : 0;
    if (made.answer != 0 || target_type != KERNEL_SOLID || tool_type != KERNEL_SOLID) return made;
    const std::vector<std::int32_t> bodies = kernel_words_read(made.result);
    std::int32_t sewn_type = 0;
    if (bodies.empty() || kernel_body_type_checked(bodies.front(), &sewn_type) != 0 ||
        sewn_type != KERNEL_SOLID)
        *status = REBUILD_SEWN_NOT_SOLID;
    return made;
}

// One attempt of the combining loop: the tool lists, the options and the kernel's combination.
BodyCombine body_rebuild_attempt(persistent_object* node, std::int32_t number, kernel_tag* tool,
                                 std::int32_t simple, std::int32_t v, bool pair_reset,
                                 DistanceRule* rule, std::int32_t* w_out, std::int32_t* status) {
    BodyCombine made;
    std::int32_t o = kernel_words_list(KERNEL_LIST_TAGS, {});
    std::int32_t spare = kernel_words_list(KERNEL_LIST_TAGS, {});
    std::int32_t m = kernel_words_list(KERNEL_LIST_TAGS, {});
    tool_lists_build(node, simple, v, tool, m, o, status);
    if (*status == 0) tool_lists_finish(node, 0, tool, m, spare, status);
    kernel_words_delete(spare);
    if (*status != 0 || *tool == 0) {
        if (*status == 0) *status = KERNEL_OUTCOME_PROBLEM;  // no tool: no resulting body
        kernel_words_delete(o);
        kernel_words_delete(m);
        return made;
    }
    const std::int32_t w = static_cast<std::int32_t>(kernel_words_read(m).size());
    *w_out = w;
    std::int32_t codes[BODY_REBUILD_OPTIONS] = {}, values[BODY_REBUILD_OPTIONS] = {};
    std::int32_t options = 0;
    auto option = [&](std::int32_t code, std::int32_t value) {
        codes[options] = code;
        values[options] = value;
        ++options;
    };
    option(body_rebuild_operation(body_rebuild_side(node)), 0);
    if (node_kind_is_name7(node)) option(KERNEL_COMBINE_NAMED, 0);
    std::int32_t target = number;
    if (w > 0) {
        option(KERNEL_COMBINE_TARGET_LIST, 0);
        option(KERNEL_COMBINE_TOOL_TARGETS, m);
        option(v != 0 ? KERNEL_COMBINE_MERGED : KERNEL_COMBINE_APART, 0);
        target = o;
    } else if (simple == 0 && tool_targets_collect(node, o) != 0) {
        option(KERNEL_COMBINE_TARGET_LIST, 0);
        target = o;
    }
    if (body_rebuild_side(node) == NODE_SIDE_SEW) {
        made = body_rebuild_sew(node, target, *tool, pair_reset, status);
        kernel_words_delete(o);
        kernel_words_delete(m);
        return made;
    }
    made.tried = true;
    if (rule->pre != 0 &&
        combine_by_distance(target, *tool, feature_distance_default(1, node), rule->p1, rule->p2,
                            &made.result, &made.count, &made.answer) != 0) {
        kernel_words_delete(o);
        kernel_words_delete(m);
        return made;
    }
    if (rule->pre != 0) {
        rule->pre = 0;
        message_format_emit("node %u combined without its distance", object_id(node));
    }
    std::int32_t error = 0;
    kernel_combine(&target, tool, &options, codes, values, &made.result, &made.count, &made.answer,
                   &error);
    if (error != 0) {
        made.answer = error;
        made.count = 0;
        made.result = 0;
    }
    kernel_words_delete(o);
    kernel_words_delete(m);
    return made;
}

// The status of a combination without answer by the number of its result bodies.
message_code body_rebuild_count_status(std::int32_t side, std::int32_t count) {
    if (count == 0)
        return side == NODE_SIDE_CUT || side == NODE_SIDE_CUT_B ? KERNEL_OUTCOME_PROBLEM
                                                                : KERNEL_OUTCOME_CHECK_FAILED;
    if (count > 1)
        return side == NODE_SIDE_ADD ? KERNEL_OUTCOME_CHECK_FAILED : REBUILD_BODIES_SPLIT;
    return 0;
}

// The status of a result that is empty or that follows nothing.
message_code body_rebuild_empty_status(std::int32_t side) {
    if (side == NODE_SIDE_ADD) return REBUILD_BODY_EMPTY;
    if (side == NODE_SIDE_CUT || side == NODE_SIDE_CUT_B) return KERNEL_OUTCOME_CHECK_FAILED;
    return KERNEL_OUTCOME_PROBLEM;
}

// The node's former body registered with the session as the rebuild's result: a new node's
// entities are re-bound (not for the type that keeps nothing when new); a rebuilt node's are
// re-bound and recorded as made when b is 0, only re-bound otherwise; the type that looks at
// ownership decides by whether every entity of the body has an owning node.
void body_rebuild_note(persistent_object* node, kernel_tag body, std::int32_t mode,
                       std::int32_t b) {
    std::int32_t x = 0;
    if (mode == 1) {
        if (node_type_is(node, type_name_tn4j)) return;
        x = 1;
    } else if (!node_type_is(node, type_name_tn4k)) {
        x = b;
    } else if (b == 0) {
        x = items_all_owned(body) != 0 ? 2 : 0;
    } else {
        if (items_all_owned(body) != 0) return;
        x = b;
    }
    session_entity_changes_note(body, 1, 1, 1, x);
}

// A kernel copy of the body made the node's body (the write barriers of the node and of its
// definition first); the copy's tag.
kernel_tag body_rebuild_copy(persistent_object* node, kernel_tag original) {
    kernel_tag copy = 0;
    (void)kernel_entity_copy_checked(original, &copy);
    object_barrier(node);
    if (persistent_object* definition = object_ref(node, NODE_DEFINITION))
        object_barrier(definition);
    object_word_set(node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(copy));
    return copy;
}

// The per-item results that a kernel list of (node handle, body) pairs carries, stored with their
// nodes; a body carries no such list, its node already holds it.
void body_rebuild_results_store(kernel_tag tag) {
    std::int32_t entity_class = 0;
    if (kernel_entity_class(tag, &entity_class) == KERNEL_OK &&
        (entity_class == KERNEL_LIST_INTS || entity_class == KERNEL_LIST_TAGS))
        kernel_list_store_results(tag);
}

// A rebuilt node's own former result (U, 0 when it keeps none), which it lets go of as its
// result. A copy-keeping node first takes a copy as its body, re-keyed in the tag index for the
// first data word of its entity (for U when it has none); a group owner's node gives the copy to
// the numbered item of that word.
kernel_tag body_rebuild_own_result(persistent_object* node, std::int32_t rebuild_mode) {
    const auto own = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
    if (own == 0) return 0;
    kernel_tag body = own;
    std::int32_t keyed = own;
    if (rebuild_mode == FEATURE_REBUILD_COPY_KEPT) {
        body = body_rebuild_copy(node, own);
        body_rebuild_results_store(body);
        const auto entity = static_cast<entity_tag>(object_word(node, MODEL_NODE_ENTITY));
        if (entity != 0) entity_first_data_word_v(&entity, &keyed);
        if (keyed == 0) keyed = own;
        tag_index_rekey(body, keyed);
    }
    if (node_type_is(node, type_name_tn4h)) result_release_hook(own);
    node_result_release(own);
    if (rebuild_mode == FEATURE_REBUILD_COPY_KEPT && node_type_is(node, type_name_fixed5)) {
        persistent_object* item = nullptr;
        model_find_numbered_item(keyed, &item);
        if (item != nullptr) object_set_link13(item, body);
    }
    return own;
}

// A new node's body (U, 0 when it has none) before its first combination. A body that no
// replacement pair names: the node of the keeping type keeps a copy and lets go of the original,
// which its numbered item takes in the copy's place; a node of the copying type (or a
// copy-keeping node that needs one) takes a copy re-keyed for the original; a node of the pairing
// type without links of its own makes the body's replacement pair (*pair). A body a pair names
// has its entities merged into a new replacement (*pair), which a creation context's current
// object takes beside the body.
kernel_tag body_rebuild_new_result(persistent_object* node, std::int32_t rebuild_mode,
                                   std::int32_t c, std::uint32_t* pair) {
    const auto own = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
    if (own == 0) return 0;
    std::uint32_t paired = 0;
    if (kernel_tag_entities_present(own, &paired) != 0) {
        if (node_type_is(node, type_name_tn4i)) {
            const kernel_tag body = body_rebuild_copy(node, own);
            result_release_hook(own);
            node_result_release(own);
            persistent_object* item = nullptr;
            model_find_numbered_item(own, &item);
            if (item != nullptr) object_set_link13(item, body);
            body_rebuild_results_store(body);
            return own;
        }
        if (node_type_is(node, type_name_tn8c) ||
            (rebuild_mode == FEATURE_REBUILD_COPY_KEPT && rebuild_copy_needed(node, 1, c) == 1))
            tag_index_rekey(body_rebuild_copy(node, own), own);
        if (node_type_is(node, type_name_tn4c) &&
            object_list_at(object_ref(node, MODEL_NODE_CHILDREN), 0) == nullptr)
            entity_pair_make(&own, pair);
        return own;
    }
    if (rebuild_mode == FEATURE_REBUILD_COPY_KEPT)
        tag_index_rekey(body_rebuild_copy(node, own), own);
    entity_merge_replace(&own, pair);
    if (c != 0) {
        persistent_object* current = nullptr;
        model_current_get(session_current_model_get(), &current);
        if (current != nullptr) {
            object_set_link13(current, own);
            (void)object_set_link12(current, *pair);
        }
    }
    return own;
}

// A creation context's current object takes the node's result (word 13) and the pairs: a new
// node's replacement pair goes to its word 12 (a node of the swapping type also swaps its body
// with the pair and pairs the body with the object's entity and the result with the pair); a
// rebuilt node's result is paired both ways with the object's entity when b is 0.
void body_rebuild_creation_pairs(persistent_object* node, persistent_object* current,
                                 std::int32_t mode, std::int32_t b, kernel_tag own,
                                 std::uint32_t pair) {
    if (mode == 1) {
        // A node without a replacement pair leaves the object's entity as it is.
        if (pair != 0) (void)object_set_link12(current, pair);
        if (node_type_is(node, type_name_tn5m)) {
            const auto body = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
            entity_pair_swap(&body, &pair);
            std::uint32_t entity = 0;
            (void)object_link12_resolve(current, &entity);
            session_body_pair_add(body, entity);
            session_body_pair_add(own, pair);
            if (pair != 0) (void)object_set_link12(current, pair);
        }
    } else if (b == 0) {
        std::uint32_t entity = 0;
        (void)object_link12_resolve(current, &entity);
        session_body_pair_add(own, entity);
        session_body_pair_replace(own, entity);
    }
    object_set_link13(current, own);
}

}  // namespace

void body_rebuild_inner::group_relation_update() {
    persistent_object* model = session_current_model_get();
    persistent_object* current = nullptr;
    if (model != nullptr) model_current_get(model, &current);
    if (current == nullptr || object_get_link13(current) == 0) return;
    std::uint32_t words[2] = {};
    object_words78_get(current, words);
    const std::int32_t number = object_get_link13(current);
    const std::int32_t success = 1;
    std::int32_t answer = 0;
    body_relation_register(&number, &success, words, &answer);
    if (answer != 0) (void)check_kernel_status(&answer);
}

std::int32_t rebuild_copy_needed(const persistent_object* node, std::int32_t mode, std::int32_t c) {
    const bool has_body = object_word(node, MODEL_NODE_RESULT) != 0;
    return node_type_is(node, type_name_tn4b) && mode == 1 && has_body && c == 1 ? 0 : 1;
}

std::int32_t body_query_fails(kernel_tag body) {
    std::int32_t entity_class = 0;
    if (body == 0 || kernel_entity_class(body, &entity_class) != 0 || entity_class != KERNEL_BODY)
        return 1;
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    if (kernel_entity_items_b(body, &count, &faces) != 0) return 1;
    mem_free(faces);
    return count == 0 ? 1 : 0;
}

std::uint8_t tool_targets_collect(persistent_object* node, std::int32_t list) {
    if (!node_type_is(node, type_name_tn7c)) return 0;
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    persistent_object* links =
        definition == nullptr ? nullptr : object_ref(definition, BODY_LINKS_WORD);
    kernel_tag first_body = 0;
    std::vector<std::int32_t> added;
    for (std::int32_t k = 0; persistent_object* link = object_list_at(links, k); ++k) {
        kernel_tag target = 0;
        link_target_find(link, link_first_end_identity_get(link), &target);
        if (target == 0) continue;
        kernel_tag body = 0;
        if (kernel_entity_ref_b(target, &body) != 0) continue;
        if (first_body == 0) first_body = body;
        if (body == first_body) added.push_back(target);
    }
    if (added.empty()) return 0;
    kernel_words_append(list, added.data(), static_cast<std::int32_t>(added.size()));
    return 1;
}

void tag_index_rekey(kernel_tag body, kernel_tag tag) {
    std::uint32_t entity = 0;
    (void)entity_of_kernel_tag(&tag, &entity);
    if (entity == 0) return;
    kernel_tag_index_remove(tag);
    kernel_tag_index_insert(&body, &entity);
}

std::int32_t items_all_owned(kernel_tag tag) {
    for (auto items : {kernel_entity_items_b, kernel_entity_items_a}) {
        std::int32_t count = 0;
        kernel_tag* array = nullptr;
        if (items(tag, &count, &array) != 0) return 0;
        bool owned = true;
        for (std::int32_t k = 0; k < count && owned; ++k)
            owned = node_owner_lookup(array[k]) != nullptr;
        mem_free(array);
        if (!owned) return 0;
    }
    return 1;
}

void node_rebuild_body(persistent_object* node, std::int32_t mode, std::int32_t b, std::int32_t c,
                       persistent_object*, std::int32_t* status) {
    *status = 0;
    const std::int32_t rebuild_mode = feature_rebuild_mode(node);
    BodyRebuildMark start(c == 0 && rebuild_mode != FEATURE_REBUILD_COPY_KEPT);
    const bool marked = body_rebuild_marked(node);
    const std::int32_t side = body_rebuild_side(node);
    const body_rebuild_inner::BodyFlags flags =
        body_rebuild_inner::body_flags_of(node, type_name_t5l, BODY_PARAMETER_WORD);
    std::int32_t simple_flag = flags.simple, v = flags.merged;
    // A pair node sews its tool on once the bodies its links name have been reset.
    const bool pair_reset = !marked && side == NODE_SIDE_SEW && node_is_pair_definition(node) &&
                            pair_node_bodies_reset(node) != 0;

    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    persistent_object* inputs =
        definition == nullptr ? nullptr : object_ref(definition, BODY_INPUTS_WORD);
    std::int32_t number = 0;
    rebuild_inputs_number(inputs, &number, &b, status);
    if (*status != 0) return;
    // The node's own result (U): a rebuilt node lets go of its former body, a new one prepares
    // its body and the body's replacement pair (V). The tool lists take the tool from the
    // node's inputs when they name one, else U.
    kernel_tag tool = 0;
    std::uint32_t pair = 0;
    if (!marked && mode != 1)
        tool = body_rebuild_own_result(node, rebuild_mode);
    else if (!marked)
        tool = body_rebuild_new_result(node, rebuild_mode, c, &pair);
    const kernel_tag own = tool;
    if (!marked) body_rebuild_note(node, tool, mode, b);

    std::int32_t marker = 0;
    kernel_word_prepare(&marker);
    std::int32_t count = 0;
    bool success = false;
    BodyCombine made;
    kernel_tag failed_tool = 0;  // the tool whose lists could not be made
    if (c != 0) {
        // Creation context: the new body is the current object's.
        if (marked) {
            count = 0;
        } else if (side == NODE_SIDE_ADD) {
            persistent_object* current = nullptr;
            model_current_get(session_current_model_get(), &current);
            if (current != nullptr) body_rebuild_creation_pairs(node, current, mode, b, own, pair);
            count = 1;
            success = true;
        } else {
            *status = REBUILD_CREATION_SIDE;
        }
    } else if (marked) {
        count = 1;
        success = true;
    } else {
        // The combining loop. A node that asks for it (simple, geometry checked, or of the
        // retried kinds) combines under a checkpoint, and an unusable first result is rolled
        // back and combined once more as a simple combination with its pieces apart.
        const bool retried = simple_flag != 0 || node_check_geometry(node) != 0 ||
                             node_type_contains(node, type_text_tx10) ||
                             node_type_is(node, type_name_tn7d);
        simple_flag = 0;
        DistanceRule rule;
        rule.pre = combine_precheck(node, number, tool, rule.p1, rule.p2);
        BodyRebuildMark attempt(retried);
        for (;;) {
            std::int32_t w = 0;
            made = body_rebuild_attempt(node, number, &tool, simple_flag, v, pair_reset, &rule, &w,
                                        status);
            if (*status != 0) {
                failed_tool = tool;
                break;
            }
            if (!retried || simple_flag != 0) break;
            const std::int32_t a = made.answer;
            if (a == KERNEL_COMBINE_NO_RESULT || a == KERNEL_COMBINE_TOOL_NOT_SOLID ||
                a == KERNEL_COMBINE_NOT_SOLID || a == KERNEL_COMBINE_TOOL_IS_TARGET)
                break;
            bool ok = a == 0 && made.count == 1 && combine_result_ok(made.result, 0, node, v) != 0;
            if (v != 0 && w == 0) ok = true;
            if (ok) break;
            message_format_emit("node %u combined again as a simple combination", object_id(node));
            kernel_words_delete(made.result);
            made = BodyCombine{};
            simple_flag = 1;
            v = 0;
            attempt.roll_back();
        }
        if (*status == 0) {
            if (made.answer != 0) {
                *status = kernel_answer_known(made.answer) != 0 ? kernel_answer_code(made.answer)
                                                                : KERNEL_OUTCOME_REFUSED;
                count = 1;
            } else {
                if (mode == 1 && node_type_is(node, type_name_tn5n))
                    session_body_pair_add(number, object_word(node, MODEL_NODE_ENTITY));
                else if (mode == 1)
                    session_entity_register(number);
                success = true;
                count = made.count;
                *status = body_rebuild_count_status(side, count);
            }
        }
        // A result the node asks to be checked after its combination.
        if (*status == 0 && flags.check_after) {
            if (node_type_is(node, type_name_tn5o))
                tool_body_check(node, made.result, tool, status);
            else if (node_is_solid_feature(node) != 0)
                feature_result_check(node, status);
        }
    }

    if (*status == 0 && count == 1 && success) {
        // A new node of the linking type and the current object's body entity pair each other.
        if (mode == 1 && node_type_is(node, type_name_tn5p)) {
            persistent_object* current = nullptr;
            model_current_get(session_current_model_get(), &current);
            std::uint32_t entity = 0;
            if (current != nullptr) (void)object_link12_resolve(current, &entity);
            const auto handle = static_cast<entity_tag>(object_word(node, MODEL_NODE_ENTITY));
            entity_pair_set_link(&entity, handle);
            entity_pair_store(handle, entity);
        }
        std::int32_t lists[8] = {};
        rebuild_node_register(node, number, marked, lists);
        if (made.tried && b == 0) session_kernel_lists_apply(lists);
        const bool empty = !marked && body_query_fails(number) != 0;
        if (!empty) {
            if (mode == 1) {
                persistent_object* model = session_current_model_get();
                if (model != nullptr) {
                    const std::uint32_t key = object_word(model, MODEL_RECORD_NEXT_KEY);
                    object_word_set(model, MODEL_RECORD_NEXT_KEY, key + 1);
                    object_word_set(node, NODE_ORDER_KEY, key);
                }
            }
            if (made.tried) rebuild_relink_dependents(lists[0], lists[1], node);
            // A node whose identity the combination changed moves behind the earlier members.
            std::int32_t changed = 0;
            if (!marked &&
                kernel_wrapper_024(
                    static_cast<std::int32_t>(object_word(node, MODEL_NODE_IDENTITY_TAG)),
                    &changed) == KERNEL_OK &&
                changed != 0)
                node_move_to_end(node);
            // The former body has become part of the result; a copy-keeping node keeps its copy.
            if (rebuild_mode != FEATURE_REBUILD_COPY_KEPT &&
                object_word(node, MODEL_NODE_RESULT) != 0) {
                object_barrier(node);
                if (definition != nullptr) object_barrier(definition);
                object_word_set(node, MODEL_NODE_RESULT, 0);
            }
            if (!marked) {
                kernel_tag* items = nullptr;
                std::int32_t item_count = 0;
                if (kernel_entity_items_b(number, &item_count, &items) == 0) {
                    (void)kernel_items_fetch(
                        static_cast<kernel_tag>(object_word(node, MODEL_NODE_IDENTITY_TAG)),
                        item_count, items);
                    if (made.tried)
                        rebuild_check_new_tags(items, item_count, lists[2], lists[3], node);
                    mem_free(items);
                }
            }
            body_rebuild_inner::group_relation_update();
            if (mode == 1) part_node_new_or_find(c, node, status);
        }
        const bool follows_nothing =
            object_word(node, MODEL_NODE_PREDECESSORS) == 0 && c == 0 && !marked;
        if (*status == 0 && (follows_nothing || empty)) *status = body_rebuild_empty_status(side);
        if (made.tried) session_kernel_links_follow(lists);
        for (const std::int32_t list : lists) kernel_words_delete(list);
    }
    kernel_words_delete(made.result);
    if (*status == 0) return;
    start.roll_back();
    // The body that failed is kept for the failure display while the kernel still knows it.
    kernel_tag failed = failed_tool != 0
                            ? failed_tool
                            : static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
    if (failed == 0) failed = own;
    std::int32_t valid = 0;
    session_failed_body =
        failed != 0 && kernel_entity_is_valid(failed, &valid) == KERNEL_OK && valid != 0 ? failed
                                                                                         : 0;
}
