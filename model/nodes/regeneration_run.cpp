// The ordering phase of a regeneration and its entry for a whole model: the nodes that need work
// are taken from a dependency graph in node order and grouped into steps, one per group (or per
// node of no group); then the evaluation phase runs them under the regeneration's guard.
#include "model/nodes/regeneration.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "access/access.h"
#include "app/app.h"
#include "entitydb/worksets.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "objdb/session_entities.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/msgcode.h"
#include "services/shared/model_services.h"

// Works out which nodes a change makes stale and hands them to the evaluation as a chain of steps
// plus one merged list. Two entries share regeneration_run: one starts from the session's start
// list and lets errors unwind to its caller, the other starts from the model nodes among the
// listed objects, drops the steps those already cover and turns REGENERATION_ENDED into status -1.
// The session's regenerated list is the hand-over place between them: a step fills it, takes its
// head over and leaves the cell 0. Steps and ordered list are freed here whenever the evaluation
// does not succeed.
static std::uint32_t* session_list_cell(std::int32_t word) {
    return &object_words(session_record_get())[word];
}
static persistent_object* list_at(std::uint32_t cell, std::int32_t index) {
    return object_list_at(object_at(cell), index);
}
static persistent_object* run_first_element(std::uint32_t cell) {
    persistent_object* head = object_at(cell);
    return head == nullptr ? nullptr : object_at(object_word(head, LIST_HEAD_FIRST));
}
// A cell without a head object counts as an empty list, so callers need no test of their own
// before asking.
static std::int32_t list_count(std::uint32_t cell) {
    persistent_object* head = object_at(cell);
    return head == nullptr ? 0 : static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT));
}
static persistent_object* group_of(const persistent_object* node) {
    return object_at(object_word(node, NODE_GROUP_OWNER));
}
// Either reason is enough: the node is not live, or its chain flag is set. The second call answers
// whether the flag is clear, so its 0 means set.
static bool needs_regeneration(const persistent_object* node) {
    return node_is_live(node) == 0 || node_chain_flag_is_clear(node) == 0;
}

std::int32_t kernel_entities_to_set(persistent_object** objects, std::int32_t count,
                                    persistent_object* set) {
    // Null entries are skipped, and the answer is 0 whatever the array holds, an empty one
    // included.
    for (std::int32_t k = 0; k < count; ++k)
        if (objects[k] != nullptr) (void)objset_insert(set, objects[k]);
    return 0;
}

void regeneration_group_step(persistent_object*, std::uint32_t* nodes_cell, std::int32_t,
                             std::int32_t, regeneration_step*) {
    // Only the node list is used here; the group, mode, head mark and step have no effect on the
    // result.
    std::uint32_t* regenerated = session_list_cell(SESSION_REGENERATED_LIST);
    persistent_object* listed = objset_create(nullptr);
    node_list_each(regenerated,
                   [&](persistent_object* node) { (void)objset_insert(listed, node); });
    // objset_insert answers null for a node that is new to the set, so one call both tests and
    // records. With A already regenerated and A, B, B in the cell, only one B is appended.
    node_list_each(nodes_cell, [&](persistent_object* node) {
        if (objset_insert(listed, node) == nullptr) object_list_append(node, regenerated);
    });
    object_delete(listed);
}

namespace {
// The steps made so far, found by group and by node in one lookup each.
struct StepFinder {
    // Keyed by object id. Only steps made for a live first node with a group are entered, so a
    // lookup that misses means the group has no step yet.
    std::unordered_map<std::uint32_t, regeneration_step*> by_group;
    // Filled from the list a step ends up with, so it also answers for nodes that joined through
    // their group. The pointers hold because no step is freed while the run is still ordering.
    std::unordered_map<std::uint32_t, regeneration_step*> by_node;
};
}  // namespace

// Makes or finds the step of the nodes' first node and lets it regenerate them.
static void regeneration_node_step(std::uint32_t* nodes_cell, std::int32_t mode,
                                   regeneration_step** steps, StepFinder& finder) {
    // The cell must hold at least one node: the first one alone decides between a group's step and
    // a step of its own.
    persistent_object* first = list_at(*nodes_cell, 0);
    persistent_object* group = nullptr;
    regeneration_step* step = nullptr;
    if (node_is_live(first) != 0) {
        group = group_of(first);
        const auto found = finder.by_group.find(object_id(group));
        step = group != nullptr && found != finder.by_group.end() ? found->second : nullptr;
        if (step == nullptr) {
            step = regeneration_step_create(steps);
            // Entered at once, so that a later pass over a rebuilt list extends this step instead
            // of making a second one for the group.
            if (group != nullptr) finder.by_group[object_id(group)] = step;
            step->group = object_id(group);
            step->number = group != nullptr ? object_get_link13(group) : 0;
            persistent_object* head = nullptr;
            if (group != nullptr) object_find_related_of_kind(group, &head);
            step->has_head = head != nullptr ? 1 : 0;
        }
    } else {
        // A node that is not live is never looked up by group; if some step already lists it,
        // there is nothing to add.
        if (finder.by_node.count(object_id(first)) != 0) return;
        step = regeneration_step_create(steps);
    }
    model_current_set(session_current_model_get(), group);
    // A step found again gives its earlier nodes back to the work list, behind the new ones. They
    // have to be copied before the step's own list is deleted, because that list is replaced below
    // by the newly regenerated one.
    node_list_each(&step->nodes,
                   [&](persistent_object* node) { object_list_append(node, nodes_cell); });
    object_list_delete_all(&step->nodes);
    // Comes ahead of the direct writes to the session record's words, here the regenerated list's
    // cell.
    object_barrier(session_record_get());
    if (group != nullptr) {
        regeneration_group_step(group, nodes_cell, mode, step->has_head, step);
    } else {
        // With 0 here regeneration_steps_prune does not register a number for a step without a
        // group.
        step->unnumbered = 0;
        object_list_append(first, session_list_cell(SESSION_REGENERATED_LIST));
    }
    std::uint32_t* regenerated = session_list_cell(SESSION_REGENERATED_LIST);
    step->first_node = object_id(list_at(*regenerated, 0));
    // The first node has been listed by now, so the count is at least 1 and the index is valid:
    // three nodes give index 2.
    step->last_node = object_id(list_at(*regenerated, list_count(*regenerated) - 1));
    // The list changes owner instead of being copied. The cell must then be 0, or the next step
    // would add to this step's list and a later cleanup of the session would delete it.
    step->nodes = *regenerated;
    *regenerated = 0;
    node_list_each(&step->nodes,
                   [&](persistent_object* node) { finder.by_node[object_id(node)] = step; });
}

static std::int32_t partner_or_instance(void*, persistent_object* node) {
    return node_type_is(node, type_name_t8) || node_type_is(node, type_name_t3) ? 1 : 0;
}

static void members_listed(dependency_graph* graph, std::uint32_t* cell) {
    // The old content goes first, so the same cell can be refilled each time the graph has grown.
    object_list_delete_all(cell);
    object_set_to_list(graph->members, cell);
    object_list_remove_if(partner_or_instance, nullptr, cell);
}

static void identity_cleared(persistent_object* node) {
    object_word_set(node, MODEL_NODE_IDENTITY_TAG, 0);
}

void regeneration_run(persistent_object* start_list, std::int32_t mode, regeneration_step** steps,
                      std::uint32_t* ordered_cell, std::int32_t* status) {
    *steps = nullptr;
    *status = 0;
    object_barrier(session_record_get());
    // Anything left from an earlier run would be taken over by the first step as its own nodes.
    object_list_delete_all(session_list_cell(SESSION_REGENERATED_LIST));
    dependency_graph* graph = nullptr;
    dependency_graph_create(&graph);
    dependency_graph_fill(session_current_model_get(), mode, start_list, graph);
    std::uint32_t list = 0;
    members_listed(graph, &list);
    // Counted once, before any node is added to the graph and without asking which nodes need
    // work; the closing message may therefore show a higher first number than second.
    const std::int32_t total = list_count(list);
    // The nodes already in a step: a group's step takes all its nodes at its first node, so the
    // group's later nodes need no step of their own.
    persistent_object* stepped = objset_create(nullptr);
    // Lives across the passes, like the stepped set, so starting over keeps the steps already
    // made.
    StepFinder finder;
    for (bool again = true; again;) {
        // A pass that reaches the end of the list without meeting a node from outside the graph is
        // the last one.
        again = false;
        // The nodes of each group that need regeneration, in list order.
        std::unordered_map<std::uint32_t, std::vector<persistent_object*>> group_nodes;
        node_list_each(&list, [&](persistent_object* node) {
            if (persistent_object* group = group_of(node);
                group != nullptr && needs_regeneration(node))
                group_nodes[object_id(group)].push_back(node);
        });
        // The elements are walked by hand because the loop must be able to stop in the middle,
        // when the list is rebuilt under it.
        persistent_object* element = run_first_element(list);
        for (; element != nullptr; element = object_at(object_word(element, LIST_ELEMENT_NEXT))) {
            persistent_object* node = object_at(object_word(element, LIST_ELEMENT_PAYLOAD));
            if (!needs_regeneration(node) || objset_contains(stepped, node) != 0) continue;
            std::uint32_t nodes = 0;
            persistent_object* group = node_is_live(node) != 0 ? group_of(node) : nullptr;
            if (group == nullptr) {
                object_list_append(node, &nodes);
            } else {
                for (persistent_object* other : group_nodes[object_id(group)])
                    object_list_append(other, &nodes);
            }
            // Marked before the step is made, so the walk passes over the group's other nodes when
            // it comes to them.
            node_list_each(&nodes, [&](persistent_object* n) { (void)objset_insert(stepped, n); });
            regeneration_node_step(&nodes, mode, steps, finder);
            object_list_delete_all(&nodes);
            const auto found = finder.by_node.find(object_id(node));
            regeneration_step* step = found != finder.by_node.end() ? found->second : nullptr;
            persistent_object* first = step != nullptr ? object_at(step->first_node) : nullptr;
            if (first == nullptr || objset_contains(graph->members, first) != 0) continue;
            // The step brought in a node the graph did not hold: order again with it.
            message_format_emit(
                "Regeneration met %s (order key %d) out of order",
                node_type_name_get(first) != nullptr ? node_type_name_get(first) : "",
                static_cast<std::int32_t>(object_word(first, NODE_ORDER_KEY)));
            dependency_graph_add_dependents(first, graph);
            // This deletes the elements the loop is standing on, so the walk must be left at once
            // and begun again from the new head.
            members_listed(graph, &list);
            again = true;
            break;
        }
    }
    object_delete(stepped);
    dependency_graph_free(graph);
    object_list_delete_all(&list);
    *ordered_cell = 0;
    // The steps' nodes merged in node order, each once (a stable sort keeps the steps' order
    // among nodes that compare equal).
    std::vector<persistent_object*> merged;
    persistent_object* seen = objset_create(nullptr);
    for (regeneration_step* step = *steps; step != nullptr; step = step->next)
        node_list_each(&step->nodes, [&](persistent_object* node) {
            if (objset_insert(seen, node) == nullptr) merged.push_back(node);
        });
    object_delete(seen);
    // With steps holding order keys 3, 5 and 4, 5, the result is 3, 4, 5, 5, where the first 5 is
    // the one from the earlier step.
    std::stable_sort(merged.begin(), merged.end(), [](persistent_object* a, persistent_object* b) {
        return node_order_compare(a, b) < 0;
    });
    for (persistent_object* node : merged) object_list_append(node, ordered_cell);
    msg_printf("%d nodes to regenerate, %d regenerated\n", total, list_count(*ordered_cell));
    node_list_each(ordered_cell, [](persistent_object* node) {
        identity_cleared(node);
        if (!node_type_is(node, type_name_t11) && !node_type_is(node, type_name_t13) &&
            !node_type_is(node, type_name_t14))
            return;
        // For these three types the tags of the listed instances are cleared too, whether or not
        // an instance was itself regenerated.
        const std::uint32_t instances = object_word(node, MODEL_NODE_INSTANCES);
        node_list_each(&instances, identity_cleared);
    });
}

// Steps whose nodes all lie in the set need no evaluation: a grouped step whose group's members
// are all in it, an ungrouped one whose node is.
static void regeneration_steps_prune(persistent_object* set, regeneration_step** steps) {
    // The link points at the pointer that leads to the current step, so the head and a middle step
    // are unlinked the same way. After a removal it stays put, since it already leads to the next
    // step.
    for (regeneration_step** link = steps; *link != nullptr;) {
        regeneration_step* step = *link;
        bool covered = true;
        if (persistent_object* group = object_at(step->group)) {
            std::int32_t count = 0;
            persistent_object** members = nullptr;
            object_group_members(group, &count, &members);
            // Stops at the first member outside the set: with a and b in the set, a group of a, b
            // and c keeps its step because of c. A group without members counts as covered.
            for (std::int32_t k = 0; k < count && covered; ++k)
                covered = objset_contains(set, members[k]) != 0;
            mem_free(members);
        } else {
            covered = objset_contains(set, list_at(step->nodes, 0)) != 0;
        }
        if (!covered) {
            link = &step->next;
            continue;
        }
        // Must read the step before it is freed.
        if (step->unnumbered != 0 && step->has_head == 0) session_entity_register(step->number);
        *link = step->next;
        object_list_delete_all(&step->nodes);
        mem_free(step);
    }
}

static std::int32_t payload_is_member(void* set, persistent_object* payload) {
    return objset_contains(static_cast<persistent_object*>(set), payload);
}

// The start list's objects as a set (the nodes among them, and the model objects of its kernel
// entities), and the model nodes of that set as a list.
static std::int32_t start_set_make(persistent_object* set, std::uint32_t* nodes_cell) {
    const std::uint32_t start = *session_list_cell(SESSION_START_LIST);
    std::vector<persistent_object*> objects;
    node_list_each(&start, [&](persistent_object* object) { objects.push_back(object); });
    const std::int32_t status =
        kernel_entities_to_set(objects.data(), static_cast<std::int32_t>(objects.size()), set);
    if (status != 0) return status;
    objset_iter iter;
    objset_iter_begin(set, &iter);
    // The list follows the set's iteration order, not the start list's, and holds each node once.
    // The caller has to delete it.
    while (persistent_object* member = objset_iter_next(&iter))
        if (member->class_id == model_node_class()) object_list_append(member, nodes_cell);
    objset_iter_end(&iter);
    return 0;
}

// The evaluation under the regeneration's guard: 670024 ends it with status -1.
static void evaluation_guarded(persistent_object* set, regeneration_step* steps,
                               std::uint32_t* ordered, std::int32_t* status) {
    // A status that comes back is reported as REGENERATION_ENDED while still inside the guard,
    // since that is the one code the part after it turns into -1.
    const bool finished = guard_jump([&] {
        regeneration_message_flag_set(1);
        regeneration_evaluate(set, 2, steps, ordered, status);
        if (*status != 0) {
            const char* text = message_text_for_code(*status);
            report_error_code(__FILE__, __LINE__, REGENERATION_ENDED, "%d %s", *status,
                              text != nullptr ? text : "");
        }
    });
    if (finished) return;
    // Cleared before the code is looked at, so that an error passed on to an outer guard does not
    // leave the flag set.
    regeneration_message_flag_set(0);
    if (last_error_code() != REGENERATION_ENDED) error_reraise();
    error_mark_handled();
    *status = -1;
}

// The steps and the session's regenerated list of a run that ended early.
static void regeneration_leftovers_free(regeneration_step* steps, std::uint32_t* ordered) {
    // The caller's step pointer is stale after this and must not be used again.
    regeneration_steps_free(steps);
    object_list_delete_all(ordered);
    object_barrier(session_record_get());
    object_list_delete_all(session_list_cell(SESSION_REGENERATED_LIST));
}

static void model_current_to_last() {
    persistent_object* model = session_current_model_get();
    persistent_object* last = nullptr;
    model_first_headless_item(model, &last);
    model_current_set(model, last);
}

void regeneration_run_start_list(persistent_object* set, std::int32_t mode, std::int32_t* status) {
    *status = 0;
    // Saved before any work, because each way out puts it back, including the one that passes an
    // error on.
    const std::int32_t trace = trace_level_get();
    regeneration_step* steps = nullptr;
    std::uint32_t ordered = 0;
    regeneration_run(object_at(*session_list_cell(SESSION_START_LIST)), mode, &steps, &ordered,
                     status);
    if (*status == 0) {
        const bool finished =
            guard_jump([&] { regeneration_evaluate(set, mode, steps, &ordered, status); });
        if (!finished) {
            // The evaluation unwound: nothing of the run is left behind and the error goes on.
            regeneration_leftovers_free(steps, &ordered);
            trace_level_set(&trace);
            error_reraise();
        }
        // A phase that failed returned before the evaluation freed its steps and list.
        if (*status != 0) regeneration_leftovers_free(steps, &ordered);
    } else {
        regeneration_leftovers_free(steps, &ordered);
    }
    trace_level_set(&trace);
    model_current_to_last();
}

void model_regenerate(std::int32_t flag, std::int32_t* status) {
    *status = 0;
    if (*session_list_cell(SESSION_START_LIST) == 0) return;
    persistent_object* set = objset_create(nullptr);
    // A flag of 0 brackets the work with the clearing here and the pending entities at the end;
    // the closing half is skipped when the regeneration fails.
    if (flag == 0) {
        entity_node_registry_clear();
        set_begin_1();
    }
    std::uint32_t nodes = 0;
    *status = start_set_make(set, &nodes);
    regeneration_step* steps = nullptr;
    std::uint32_t ordered = 0;
    if (*status == 0 && nodes != 0) {
        // The run gets the head of the local list, so that list may only be deleted afterwards.
        regeneration_run(object_at(nodes), 3, &steps, &ordered, status);
        regeneration_steps_prune(set, &steps);
    }
    object_list_delete_all(&nodes);
    if (*status == 0) {
        // The start objects stand for changes already made, so they leave the ordered list. In a
        // group with keys 1 to 4 and a start at 2, the run orders 2, 3 and 4, and 3 and 4 remain;
        // node 2 has still lost its identity tag.
        object_list_remove_if(payload_is_member, set, &ordered);
        *status = set_relinks_apply(set);
    }
    object_delete(set);
    if (*status != 0) {
        regeneration_leftovers_free(steps, &ordered);
        return;
    }
    // The evaluation gets a fresh, empty set: the start objects were already taken out above.
    set = objset_create(nullptr);
    if (steps == nullptr) {
        // No evaluation will run to free this list, so it is deleted here.
        object_list_delete_all(&ordered);
        session_model_refresh();
    } else {
        evaluation_guarded(set, steps, &ordered, status);
    }
    object_delete(set);
    if (*status == -1) {
        // Ended by a failing node: the steps and the regenerated list are left to no one.
        regeneration_leftovers_free(steps, &ordered);
        return;
    }
    if (flag == 0) {
        pending_entities_process(69, -66);
        post_change_hook();
    }
    model_current_to_last();
}
