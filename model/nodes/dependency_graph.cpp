// The dependency graph of a regeneration pass: the nodes to regenerate in node order, grown from
// the driver's list by chain relatives, dependents, later members of the same groups, the nodes
// that refer to them and the group nodes above those.
#include "model/nodes/regeneration.h"

#include <vector>

#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/features/regeneration_services.h"

// Grows an ordered set of nodes in stages and keeps, for each group owner noted, the earliest of
// its nodes seen so far. A graph is created, filled from a start list, perhaps extended for a
// single node, then freed. Filling runs passes over the set itself, then hands a list copy of the
// members to a work loop that appends newly admitted nodes to the list it is walking. The later
// passes read the first-of-group map that the earlier admissions wrote, so their order matters.
// Admission is by set insertion, which is what stops nodes from being processed again without end.
static std::int32_t member_order_compare(persistent_object* a, persistent_object* b) {
    return node_order_compare(a, b);
}
static void member_order_error(persistent_object*, persistent_object* member, persistent_object*) {
    report_error(__FILE__, __LINE__, "node %u has no place in the regeneration order",
                 object_id(member));
}

static persistent_object* group_owner(const persistent_object* node) {
    return object_at(object_word(node, NODE_GROUP_OWNER));
}
// Just the low byte of the flags word counts: 0x100 reads as unmarked, 0x101 as marked.
static bool marked(const persistent_object* node) {
    return (object_word(node, MODEL_NODE_FLAGS) & 0xFFu) != 0;
}

std::int32_t node_in_scope(persistent_object* node, dependency_graph*) {
    if (node_is_live(node) == 0) return 0;
    // A live node is out of scope in one case: it is marked and carries no identity tag.
    return object_word(node, MODEL_NODE_IDENTITY_TAG) != 0 || !marked(node) ? 1 : 0;
}

void dependency_graph_create(dependency_graph** graph) {
    *graph = static_cast<dependency_graph*>(mem_alloc(sizeof(dependency_graph)));
    (*graph)->stop_set = objset_create(nullptr);
    (*graph)->members = ordered_set_create(member_order_compare, member_order_error);
    (*graph)->first_of_group = objmap_create(nullptr);
}

// The containers go before the graph, because their pointers are read from the graph's own memory.
void dependency_graph_free(dependency_graph* graph) {
    object_delete(graph->stop_set);
    object_delete(graph->members);
    object_delete(graph->first_of_group);
    mem_free(graph);
}

// Keeps the map at the earliest node noted per group owner. If the noted first sorts third, a node
// sorting second replaces it and one sorting fourth changes nothing.
static void note_first(persistent_object* node, dependency_graph* graph) {
    persistent_object* owner = group_owner(node);
    if (owner == nullptr) return;  // a node of no group is the first of none
    persistent_object* first = objmap_lookup(graph->first_of_group, owner);
    if (first == nullptr) {
        objmap_insert(graph->first_of_group, owner, node);
    } else if (node_order_compare(node, first) == -1) {
        (void)objmap_remove(graph->first_of_group, owner);
        objmap_insert(graph->first_of_group, owner, node);
    }
}

// Inserts the node; true when it was not a member before.
static bool admit(persistent_object* node, dependency_graph* graph) {
    return objset_insert(graph->members, node) == nullptr;
}
// A node out of scope still becomes a member but is not noted as the first of its group. A node
// that is already a member is not noted again.
static void admit_and_note(persistent_object* node, dependency_graph* graph) {
    if (admit(node, graph) && node_in_scope(node, graph) != 0) note_first(node, graph);
}
// Admits, notes without the scope test and queues a node not yet a member.
static void admit_note_queue(persistent_object* node, dependency_graph* graph,
                             std::uint32_t* work) {
    // Leaving here for existing members is what lets the expansion end: a node enters the work
    // list through this function at most once per graph, however many nodes lead to it.
    if (!admit(node, graph)) return;
    note_first(node, graph);
    object_list_append(node, work);
}

static std::vector<persistent_object*> group_members_in_scope(persistent_object* owner,
                                                              dependency_graph* graph) {
    std::vector<persistent_object*> in_scope;
    if (owner == nullptr) return in_scope;
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    object_group_members(owner, &count, &members);
    for (std::int32_t k = 0; k < count; ++k)
        if (node_in_scope(members[k], graph) != 0) in_scope.push_back(members[k]);
    // The pointers have been copied into the vector, so the array handed out by the group query
    // can be released here.
    mem_free(members);
    return in_scope;
}

static void admit_and_note_list(std::uint32_t* cell, dependency_graph* graph) {
    node_list_each(cell, [&](persistent_object* node) { admit_and_note(node, graph); });
}

void list_extend_with_chains(std::uint32_t* cell) {
    node_list_each(cell, [&](persistent_object* member) {
        // Nodes of this type whose definition has zero in word 7 stay in the list, but their group
        // nodes are not brought in on their account.
        if (node_type_is(member, type_name_t8) &&
            object_word(object_at(object_word(member, NODE_DEFINITION_WORD)), 7) == 0)
            return;
        // Up through the group nodes while they are live; a group node already listed ends the
        // climb (its own chain is or will be followed from its own place in the list).
        for (persistent_object* node = member; node_is_live(node) != 0;) {
            persistent_object* head = nullptr;
            node_group_head_get(node, &head);
            // No head, or a node that is its own head, is the top of the chain; without the second
            // test the climb would stay on that node.
            if (head == nullptr || head == node) break;
            persistent_object* found = nullptr;
            object_list_find(nullptr, head, object_at(*cell), &found);
            if (found != nullptr) break;
            object_list_append(head, cell);
            node = head;
        }
    });
}

void node_list_extend_dependents(std::uint32_t* cell) {
    // What the collection finds depends on the trace level: at level 1 it leaves out the end nodes
    // of links that name a node's links. Level 0 is forced for the call, and the caller's level is
    // put back afterwards.
    const std::int32_t kept = trace_level_get();
    const std::int32_t off = 0;
    trace_level_set(&off);
    std::int32_t status = 0;
    collect_dependents_into_set(cell, &status);
    if (status != 0) report_error(__FILE__, __LINE__, "dependents not collected (%d)", status);
    trace_level_set(&kept);
}

static void add_chain_relatives(dependency_graph* graph) {
    // The next member is looked up from the current one each time, so the set may grow inside the
    // loop.
    for (persistent_object* member = objset_next_after(graph->members, nullptr); member != nullptr;
         member = objset_next_after(graph->members, member)) {
        if (object_word(member, MODEL_NODE_STATE_PARAMETER) == 0) continue;
        std::uint32_t list = 0;
        const bool set = node_state_param_set(member) != 0;
        const bool chain_marked = node_chain_mark_find(member) != 0;
        // Relatives are fetched when the parameter and the chain mark disagree: set but unmarked
        // takes the first call, cleared but marked the second. When they agree the list stays
        // empty and nothing is admitted.
        if (set && !chain_marked) feature_chain_nodes_set(member, &list);
        if (!set && chain_marked) feature_chain_nodes_cleared(member, &list);
        admit_and_note_list(&list, graph);
        object_list_delete_all(&list);
    }
}

static void add_member_dependents(dependency_graph* graph) {
    std::uint32_t list = 0;
    object_set_to_list(graph->members, &list);
    // Chains are climbed before the collection so that the group nodes' dependents are found too,
    // and again after it for the group nodes above what it brought.
    list_extend_with_chains(&list);
    node_list_extend_dependents(&list);
    list_extend_with_chains(&list);
    admit_and_note_list(&list, graph);
    object_list_delete_all(&list);
}

static void add_group_dependents(persistent_object* group_node, dependency_graph* graph) {
    if (!node_type_is(group_node, type_name_t4))
        report_error(__FILE__, __LINE__, "node %u is no group node", object_id(group_node));
    persistent_object* definition = object_at(object_word(group_node, NODE_DEFINITION_WORD));
    persistent_object* group =
        definition != nullptr ? object_at(object_word(definition, DEFINITION_GROUP)) : nullptr;
    std::uint32_t list = 0;
    if (group != nullptr) {
        std::int32_t count = 0;
        persistent_object** related = nullptr;
        object_collect_related(group, &count, &related);
        for (std::int32_t k = 0; k < count; ++k)
            if (node_in_scope(related[k], graph) != 0) object_list_append(related[k], &list);
        mem_free(related);
    }
    node_list_extend_dependents(&list);
    persistent_object* owner = group_owner(group_node);
    // Null when the group node has no owner or no first is noted for it; the order test below then
    // compares with the group node alone.
    persistent_object* first =
        owner != nullptr ? objmap_lookup(graph->first_of_group, owner) : nullptr;
    node_list_each(&list, [&](persistent_object* node) {
        // A node must sort after both the group node and the first member of its group. With those
        // at 5 and 7, a node at 6 is turned down and one at 8 admitted; with no first noted, 6 is
        // admitted as well.
        if (node_order_compare(node, group_node) == 1 &&
            (first == nullptr || node_order_compare(node, first) == 1))
            admit_and_note(node, graph);
    });
    object_list_delete_all(&list);
}

static void add_group_successors(dependency_graph* graph) {
    for (persistent_object* member = objset_next_after(graph->members, nullptr); member != nullptr;
         member = objset_next_after(graph->members, member)) {
        persistent_object* owner = group_owner(member);
        // The work is done from the noted first member of a group, so later members of the same
        // group do not repeat it.
        if (owner == nullptr || node_in_scope(member, graph) == 0 ||
            objmap_lookup(graph->first_of_group, owner) != member)
            continue;
        const std::vector<persistent_object*> candidates = group_members_in_scope(owner, graph);
        std::uint32_t list = 0;
        // Earlier group members go on the list too, so that their dependents are collected; the
        // order test below then keeps those members themselves out.
        for (persistent_object* candidate : candidates)
            if (objset_contains(graph->members, candidate) == 0)
                object_list_append(candidate, &list);
        node_list_extend_dependents(&list);
        node_list_each(&list, [&](persistent_object* node) {
            // Whatever is admitted here sorts after the current member, so it lies ahead of the
            // outer walk, which will still reach it.
            if (node_order_compare(node, member) == 1) admit_and_note(node, graph);
        });
        object_list_delete_all(&list);
        for (persistent_object* candidate : candidates)
            if (class_prop_get(PROPERTY_REFRESH_WITH_GROUP, candidate) != 0)
                add_group_dependents(candidate, graph);
    }
}

// The node that the change of M, reached from N, makes the next to regenerate: the earliest
// in-scope member after N of the group that M (or the group node above it that sorts before N)
// belongs to, else that group's node.
static persistent_object* next_affected(persistent_object* n, persistent_object* m,
                                        dependency_graph* graph) {
    persistent_object* current = m;
    for (;;) {
        // A node out of scope at any step of the climb, M included, means that nothing is
        // affected.
        if (node_in_scope(current, graph) == 0) return nullptr;
        persistent_object* group_node = nullptr;
        node_group_head_get(current, &group_node);
        // The climb goes on while the group node sorts before N. With N at 6 and M at 2, a head at
        // 4 becomes current, while a head at 8 ends the climb and remains the fallback result.
        if (group_node == nullptr || group_node == current ||
            node_order_compare(group_node, n) != -1)
            break;
        current = group_node;
    }
    persistent_object* earliest = nullptr;
    // For members at 3, 5 and 9 and N at 4 this picks 5; for N at 10 it finds none and the group
    // node is used.
    for (persistent_object* member : group_members_in_scope(group_owner(current), graph))
        if (node_order_compare(member, n) == 1 &&
            (earliest == nullptr || node_order_compare(member, earliest) == -1))
            earliest = member;
    if (earliest != nullptr) return earliest;
    persistent_object* group_node = nullptr;
    node_group_head_get(current, &group_node);
    // N itself is never returned as its own successor, and the result is also null when there is
    // no group node.
    return group_node == n ? nullptr : group_node;
}

static void expand(std::uint32_t* work, dependency_graph* graph) {
    node_list_each(work, [&](persistent_object* node) {
        // Stopped and marked nodes remain members; they are just not followed any further.
        if (objset_contains(graph->stop_set, node) != 0 || marked(node)) return;
        persistent_object* related = objset_create(nullptr);
        feature_related_objects(node, 0, related);
        objset_iter iter;
        objset_iter_begin(related, &iter);
        while (persistent_object* m = objset_iter_next(&iter)) {
            if (m->class_id != model_node_class()) continue;
            persistent_object* affected = next_affected(node, m, graph);
            if (affected == nullptr) continue;
            // The affected node itself is included. If a node at 1 is related to one at 6 whose
            // group holds 5, 6 and 7, the affected node is 5 and all three are admitted and
            // queued.
            for (persistent_object* x : group_members_in_scope(group_owner(affected), graph))
                if (node_order_compare(x, affected) != -1) admit_note_queue(x, graph, work);
            persistent_object* group_node = nullptr;
            node_group_head_get(affected, &group_node);
            if (group_node != nullptr) admit_note_queue(group_node, graph, work);
        }
        objset_iter_end(&iter);
        object_delete(related);
    });
}

void dependency_graph_fill(persistent_object*, std::int32_t mode, persistent_object* list,
                           dependency_graph* graph) {
    const std::uint32_t start = object_id(list);
    node_list_each(&start, [&](persistent_object* node) {
        // The type test applies to the start list alone; the later passes admit nodes without it.
        if (!node_type_is(node, type_name_t3)) admit_and_note(node, graph);
    });
    if (mode != 3 && batch_update_flag_get() == 0) add_chain_relatives(graph);
    add_member_dependents(graph);
    add_group_successors(graph);
    // The stop set must be filled before the expansion, which reads it. In mode 3 the start nodes
    // are thus members whose related objects are not followed.
    if (mode == 3) object_set_add_list(list, &graph->stop_set);
    std::uint32_t members = 0;
    // The expansion needs a list it can append to while walking, so it starts from a copy of the
    // members; the set grows alongside through admission.
    object_set_to_list(graph->members, &members);
    expand(&members, graph);
    object_list_delete_all(&members);
}

void dependency_graph_add_dependents(persistent_object* node, dependency_graph* graph) {
    std::vector<persistent_object*> candidates = group_members_in_scope(group_owner(node), graph);
    persistent_object* extra = nullptr;
    // The extra dependent joins without the scope test, but the order test below still drops it
    // when it sorts before the node.
    if (feature_extra_dependent(node, &extra) != 0 && extra != nullptr) candidates.push_back(extra);
    std::uint32_t work = 0;
    // The node itself passes when it is in scope in its group. In a group a, b, c, d with d
    // already a member, a call for b admits b and c, and a second call admits nothing and leaves
    // the work list empty.
    for (persistent_object* candidate : candidates)
        if (node_order_compare(candidate, node) != -1) admit_note_queue(candidate, graph, &work);
    expand(&work, graph);
    object_list_delete_all(&work);
}
