/*
 * Checks the node lists by building small lists of numbered payloads, running one operation and
 * comparing the order, the ring state, the free chain and the status with what is expected. The
 * helpers at the top make the payloads and read the lists back, and order_of also verifies the
 * links as it goes. A table drives the linking, recycling, splicing and walking cases, each in a
 * pool of its own. The separate tests after it cover ownership: what is released, when, by which
 * list, and what must stay untouched when a call is refused.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "motion/lists/lists.h"
#include "runtime/heap.h"
#include "testsupport/pools.h"
#include "testsupport/raised.h"

namespace {

// The payload comes from the list's own pool, so it can be given back by the default item release
// or go with the pool. A null list takes it from the default pool, as node_list_create_default
// does for its records.
void* number_payload(node_list* list, int value) {
    node_pool* pool = list != nullptr ? list->pool : nullptr;
    auto* payload = static_cast<int*>(pool_calloc(pool, 1, sizeof(int), __LINE__, __FILE__));
    *payload = value;
    return payload;
}

// An empty node reads as 0, which cannot be confused with a filled one because fill numbers from
// 1.
int number_of(const node_list_node* node) {
    return node->payload != nullptr ? *static_cast<const int*>(node->payload) : 0;
}

// A list of nodes carrying 1, 2, ... n.
std::vector<node_list_node*> fill(node_list* list, int n) {
    // The nodes are returned in list order, so index 0 holds the node numbered 1. Cases use these
    // pointers as anchors and to check which node was reused.
    std::vector<node_list_node*> nodes;
    for (int i = 1; i <= n; ++i)
        nodes.push_back(node_list_insert(list, list->last, number_payload(list, i)));
    return nodes;
}

// Needs at least one node, since both ends are dereferenced. The count is unchanged.
void close_ring(node_list* list) {
    list->last->next = list->first;
    list->first->prev = list->last;
}

// Checks both directions, so a ring that is joined on one side only does not pass as closed.
bool closed(const node_list* list) {
    return list->first != nullptr && list->last->next == list->first &&
           list->first->prev == list->last;
}

// The payload numbers from first on, after checking the links: count nodes from first, each
// one's next's prev is itself, the ends open or closed together.
std::vector<int> order_of(const node_list* list) {
    std::vector<int> numbers;
    // An empty list must have both ends null, whatever state it was in before; there is no node
    // whose links could be checked.
    if (list->count == 0) {
        EXPECT_EQ(list->first, nullptr);
        EXPECT_EQ(list->last, nullptr);
        return numbers;
    }
    const node_list_node* node = list->first;
    for (int i = 0; i < list->count; ++i) {
        numbers.push_back(number_of(node));
        // The step is skipped at the final node, so node ends on what should be last, and a ring
        // is not entered a second time.
        if (i + 1 < list->count) {
            EXPECT_EQ(node->next->prev, node);
            node = node->next;
        }
    }
    EXPECT_EQ(node, list->last);
    const bool ring = list->last->next == list->first;
    // Last's next and first's prev have to agree: a list half open and half closed fails here even
    // when every inner link is right.
    EXPECT_EQ(ring, list->first->prev == list->last);
    if (!ring) {
        EXPECT_EQ(list->last->next, nullptr);
        EXPECT_EQ(list->first->prev, nullptr);
    }
    return numbers;
}

// The free chain is linked through next alone and ends with null, so this walk needs no count.
// Recycled nodes keep their payloads, which is why their numbers can still be read.
std::vector<int> free_chain_of(const node_list* list) {
    std::vector<int> numbers;
    for (const node_list_node* node = list->free_nodes; node != nullptr; node = node->next)
        numbers.push_back(number_of(node));
    return numbers;
}

// Counts its calls through the argument and answers 0 at the node numbered 2. It leaves the status
// alone, so a case can see what the walk does with it.
std::int32_t stop_at_two(node_list_node* node, void* argument) {
    ++*static_cast<int*>(argument);
    return number_of(node) == 2 ? 0 : 1;
}

using Nodes = std::vector<node_list_node*>;

// Destroys a helper list of a case without losing the status that the case's operation left.
std::int32_t destroy_keeping_status(node_list* list, std::int32_t result) {
    // node_list_destroy finishes by clearing the status, which would turn the 1 of a refused
    // operation into 0 before the table compares it.
    const std::int32_t status = status_get();
    node_list_destroy(list);
    status_set(status, "kept", __LINE__, __FILE__);
    return result;
}

// The linking, unlinking, recycling and splicing cases: each starts from a list of `nodes`
// nodes numbered from 1 (closed when asked), runs its operation, and leaves the list in the
// order given, open or closed, with the free chain given.
TEST(NodeLists, LinkingKeepsTheInvariants) {
    const struct {
        const char* name;
        int nodes;
        bool ring;
        std::function<std::int32_t(node_list*, Nodes&)> operation;
        std::int32_t result;
        std::int32_t status;
        std::vector<int> order;
        bool ring_after;
        std::vector<int> free_chain;
    } cases[] = {
        {"insert with no anchor into an empty list",
         0,
         false,
         [](node_list* l, Nodes&) {
             // Both links must be null, as the node is the first and the last of an open list.
             node_list_node* node = node_list_insert(l, nullptr, number_payload(l, 9));
             return node->prev == nullptr && node->next == nullptr ? 1 : 0;
         },
         1,
         0,
         {9},
         false,
         {}},
        {"insert with no anchor in front of the first",
         2,
         false,
         [](node_list* l, Nodes&) {
             return node_list_insert(l, nullptr, number_payload(l, 9)) != nullptr ? 1 : 0;
         },
         1,
         0,
         {9, 1, 2},
         false,
         {}},
        {"insert with no anchor into a closed list",
         2,
         true,
         [](node_list* l, Nodes&) {
             return node_list_insert(l, nullptr, number_payload(l, 9)) != nullptr ? 1 : 0;
         },
         1,
         0,
         {9, 1, 2},
         true,
         {}},
        {"insert after the last of a closed list",
         3,
         true,
         [](node_list* l, Nodes& n) {
             return node_list_insert(l, n[2], number_payload(l, 9)) != nullptr ? 1 : 0;
         },
         1,
         0,
         {1, 2, 3, 9},
         true,
         {}},
        {"insert in the middle",
         3,
         false,
         [](node_list* l, Nodes& n) {
             return node_list_insert(l, n[0], number_payload(l, 9)) != nullptr ? 1 : 0;
         },
         1,
         0,
         {1, 9, 2, 3},
         false,
         {}},
        {"unlink the only node, its links untouched",
         1,
         false,
         [](node_list* l, Nodes& n) {
             // The unlinked node belongs to the caller, so the case frees its payload and its
             // block itself.
             const std::int32_t result = node_list_unlink(l, n[0]);
             EXPECT_EQ(n[0]->next, nullptr);
             EXPECT_EQ(n[0]->prev, nullptr);
             node_payload_free(n[0]->payload);
             pool_free(n[0], __LINE__, __FILE__);
             return result;
         },
         1,
         0,
         {},
         false,
         {}},
        {"unlink the first of a closed list",
         3,
         true,
         [](node_list* l, Nodes& n) { return node_list_recycle(l, n[0]); },
         1,
         0,
         {2, 3},
         true,
         {1}},
        {"unlink the last of a closed list",
         3,
         true,
         [](node_list* l, Nodes& n) { return node_list_recycle(l, n[2]); },
         1,
         0,
         {1, 2},
         true,
         {3}},
        {"unlink a node that follows no node and is not first",
         2,
         false,
         [](node_list* l, Nodes&) {
             // The stray is alone in its list, so its prev is null while it is not the first of l.
             // That is the combination node_list_unlink refuses before it changes a link.
             node_list* other = node_list_create(nullptr, NODE_LIST_FLAT, l->pool);
             node_list_node* stray = node_list_insert(other, nullptr, nullptr);
             const std::int32_t result = node_list_unlink(l, stray);
             return destroy_keeping_status(other, result);
         },
         0,
         1,
         {1, 2},
         false,
         {}},
        {"recycle from the first node",
         3,
         false,
         [](node_list* l, Nodes& n) { return node_list_recycle_from(l, n[0]); },
         1,
         0,
         {},
         false,
         {1, 2, 3}},
        {"recycle from a later node of a closed list",
         4,
         true,
         [](node_list* l, Nodes& n) { return node_list_recycle_from(l, n[2]); },
         1,
         0,
         {1, 2},
         true,
         {3, 4}},
        {"recycle from a node of another list",
         2,
         false,
         [](node_list* l, Nodes&) {
             // A zeroed node on the stack is in no list, so the search by position passes both
             // nodes without a match and nothing is recycled.
             node_list_node outside{};
             return node_list_recycle_from(l, &outside);
         },
         0,
         1,
         {1, 2},
         false,
         {}},
        {"a reused node keeps its payload",
         3,
         false,
         [](node_list* l, Nodes& n) {
             // Recycling 2 leaves 1, 3. The insertion with a null payload takes the same node back
             // and puts it last, so the order reads 1, 3, 2 with the old payload still in place.
             node_list_recycle(l, n[1]);
             return node_list_insert(l, l->last, nullptr) == n[1] ? 1 : 0;
         },
         1,
         0,
         {1, 3, 2},
         false,
         {}},
        {"the most recently recycled node is reused first",
         3,
         false,
         [](node_list* l, Nodes& n) {
             // Recycling 1 and then 3 makes the free chain 3, 1. The insertion takes 3 and puts it
             // in front of 2, leaving 1 as the only free node.
             node_list_recycle(l, n[0]);
             node_list_recycle(l, n[2]);
             return node_list_insert(l, nullptr, nullptr) == n[2] ? 1 : 0;
         },
         1,
         0,
         {3, 2},
         false,
         {1}},
        {"recycle every node",
         3,
         true,
         [](node_list* l, Nodes&) { return node_list_recycle_all(l); },
         1,
         0,
         {},
         false,
         {1, 2, 3}},
        {"append an empty list",
         2,
         false,
         [](node_list* l, Nodes&) {
             node_list* other = node_list_create(nullptr, NODE_LIST_FLAT, l->pool);
             const std::int32_t result = node_list_append_list(l, other);
             // A plain destroy is enough here, because the expected status is 0 and destroying
             // leaves 0.
             node_list_destroy(other);
             return result;
         },
         1,
         0,
         {1, 2},
         false,
         {}},
        {"append a list",
         2,
         false,
         [](node_list* l, Nodes&) {
             node_list* other = node_list_create(nullptr, NODE_LIST_FLAT, l->pool);
             node_list_insert(other, nullptr, number_payload(l, 7));
             const std::int32_t result = node_list_append_list(l, other);
             // The source has to end up empty. If it still held the node, destroying it on the way
             // out would free a node that l now uses.
             EXPECT_EQ(other->count, 0);
             EXPECT_EQ(other->first, nullptr);
             node_list_destroy(other);
             return result;
         },
         1,
         0,
         {1, 2, 7},
         false,
         {}},
        {"append onto an empty list",
         0,
         false,
         [](node_list* l, Nodes&) {
             node_list* other = node_list_create(nullptr, NODE_LIST_FLAT, l->pool);
             fill(other, 2);
             const std::int32_t result = node_list_append_list(l, other);
             node_list_destroy(other);
             return result;
         },
         1,
         0,
         {1, 2},
         false,
         {}},
        {"append a closed list",
         2,
         false,
         [](node_list* l, Nodes&) {
             node_list* other = node_list_create(nullptr, NODE_LIST_FLAT, l->pool);
             fill(other, 2);
             // Closing the source alone must be enough for a refusal. Its count is checked
             // afterwards to show that it kept its nodes.
             close_ring(other);
             const std::int32_t result = node_list_append_list(l, other);
             EXPECT_EQ(other->count, 2);
             return destroy_keeping_status(other, result);
         },
         0,
         1,
         {1, 2},
         false,
         {}},
        {"append onto a closed list",
         2,
         true,
         [](node_list* l, Nodes&) {
             node_list* other = node_list_create(nullptr, NODE_LIST_FLAT, l->pool);
             fill(other, 1);
             const std::int32_t result = node_list_append_list(l, other);
             return destroy_keeping_status(other, result);
         },
         0,
         1,
         {1, 2},
         true,
         {}},
        {"a walk stops at the first answer 0",
         3,
         false,
         [](node_list* l, Nodes&) {
             int calls = 0;
             // The second call answers 0, so node 3 is not visited, and the walk returns that 0
             // without clearing the status.
             const std::int32_t result = node_list_walk(l, &calls, stop_at_two);
             EXPECT_EQ(calls, 2);
             return result;
         },
         0,
         77,
         {1, 2, 3},
         false,
         {}},  // the status the function left
        {"a walk of a closed list visits each node once",
         3,
         true,
         [](node_list* l, Nodes&) {
             // The ring has no null next, so exactly three calls show that the count ends the
             // walk.
             int calls = 0;
             const std::int32_t result =
                 node_list_walk(l, &calls, [](node_list_node*, void* a) -> std::int32_t {
                     ++*static_cast<int*>(a);
                     return 1;
                 });
             EXPECT_EQ(calls, 3);
             return result;
         },
         1,
         0,
         {1, 2, 3},
         true,
         {}},
        {"a walk of an empty list calls nothing",
         0,
         false,
         [](node_list* l, Nodes&) {
             int calls = 0;
             const std::int32_t result = node_list_walk(l, &calls, stop_at_two);
             EXPECT_EQ(calls, 0);
             return result;
         },
         1,
         0,
         {},
         false,
         {}},
        {"a property set with a null value",
         1,
         false,
         [](node_list* l, Nodes& n) {
             // Registering the key first keeps the warning for unknown kinds out of this case. The
             // set then succeeds without creating a cell, so the chain stays null.
             node_list_property_kind_add(l, 5, nullptr);
             const std::int32_t result = node_list_node_property_set(l, n[0], nullptr, 5);
             EXPECT_EQ(n[0]->properties, nullptr);
             return result;
         },
         1,
         0,
         {1},
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node_pool* pool = node_pool_create(8, "cases", __LINE__, __FILE__);
        node_list* list = node_list_create(nullptr, NODE_LIST_FLAT, pool);
        Nodes nodes = fill(list, c.nodes);
        if (c.ring) close_ring(list);
        // The starting status is neither the 0 of success nor the 1 of a refusal, so an operation
        // that leaves the status alone can be told from one that sets it.
        status_set(77, "before", __LINE__, __FILE__);
        EXPECT_EQ(c.operation(list, nodes), c.result);
        EXPECT_EQ(status_get(), c.status);
        EXPECT_EQ(order_of(list), c.order);
        EXPECT_EQ(list->count > 0 && closed(list), c.ring_after);
        EXPECT_EQ(free_chain_of(list), c.free_chain);
        // The list, its nodes and its payloads all came from this pool, so deleting it stands in
        // for destroying the list.
        node_pool_delete(pool, __LINE__, __FILE__);
    }
}

// The value is itself a pointer to the counter, so each release adds one and nothing is freed.
std::int32_t count_release(void* value) {
    ++*static_cast<int*>(value);
    return 1;
}

// Removing a node that the list does not hold changes nothing: the node keeps its payload and
// its properties (the release runs only once the node is out of the list).
TEST(NodeLists, RemovingAForeignNodeKeepsItsContents) {
    node_list* list = node_list_create_default(nullptr, NODE_LIST_FLAT);
    node_list* other = node_list_create_default(nullptr, NODE_LIST_FLAT);
    fill(list, 2);
    // With two nodes both are ends of other: the first has no prev and the second no next. Each is
    // compared with the matching end of list, differs from it and is refused.
    Nodes foreign = fill(other, 2);
    int released = 0;
    node_list_property_kind_add(list, 4, count_release);
    // The kind is looked up in list although the node belongs to other, so after this only list
    // knows how to release key 4.
    node_list_node_property_set(list, foreign[0], &released, 4);
    for (node_list_node* node : foreign) {
        EXPECT_EQ(node_list_remove(list, node), 0);
        EXPECT_EQ(status_get(), 1);
        EXPECT_NE(node->payload, nullptr);
    }
    EXPECT_EQ(number_of(foreign[0]), 1);
    EXPECT_EQ(keyed_list_find(foreign[0]->properties, 4), &released);
    EXPECT_EQ(released, 0);
    EXPECT_EQ(order_of(list), (std::vector<int>{1, 2}));
    EXPECT_EQ(order_of(other), (std::vector<int>{1, 2}));
    // Removed from its own list, the node releases its property and its payload.
    node_list_property_kind_add(other, 4, count_release);
    // The release function is found through the list that removes the node, which is why key 4 had
    // to be registered with other first. The count going from 0 to 1 shows a single release.
    EXPECT_EQ(node_list_remove(other, foreign[0]), 1);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(order_of(other), (std::vector<int>{2}));
    node_list_destroy(list);
    node_list_destroy(other);
}

// Shared with the release function through a global because a sub-list release receives the
// sub-list and no further argument.
int sublists_destroyed = 0;
std::int32_t counted_sublist_destroy(node_list* sublist) {
    ++sublists_destroyed;
    return node_list_destroy(sublist);
}

// A kind-2 list with sub-lists, recycled nodes and properties: destroying it releases every
// sub-list and gives pool 1 back every block it took.
TEST(NodeLists, DestroyingANestedListReleasesEverything) {
    // Comparing the number of blocks before and after covers every kind of record at once: nodes,
    // payloads, sub-lists, property cells and kinds.
    const std::int64_t before = testsupport::pool_blocks_in_use(1);
    node_list* tree = node_list_create_default(number_payload(nullptr, 0), NODE_LIST_NESTED);
    node_list_set_sublist_release(tree, counted_sublist_destroy);
    Nodes branches = fill(tree, 3);
    for (node_list_node* branch : branches) {
        branch->sublist = node_list_create_default(nullptr, NODE_LIST_FLAT);
        fill(branch->sublist, 4);
        // Leaves a node in each sub-list's free chain, so destroying the sub-list has to release
        // recycled nodes as well as linked ones.
        node_list_recycle(branch->sublist, branch->sublist->first);
    }
    node_list_property_kind_add(tree, 1, node_payload_free);
    node_list_property_set(tree, number_payload(nullptr, 5), 1);
    node_list_node_property_set(tree, branches[1], number_payload(nullptr, 6), 1);
    static int unowned = 7;  // a key registered on the spot has no release: the value stays
    node_list_node_property_set(tree, branches[2], &unowned, 2);
    // The recycled branch keeps its payload, its sub-list and its property under key 2, so part of
    // the work reaches node_list_destroy through the free chain.
    node_list_recycle(tree, branches[2]);
    sublists_destroyed = 0;
    EXPECT_EQ(node_list_destroy(tree), 1);
    // Two sub-lists hang on linked branches and one on the recycled branch; a count of 2 would
    // mean that the free chain was passed over.
    EXPECT_EQ(sublists_destroyed, 3);
    EXPECT_EQ(testsupport::pool_blocks_in_use(1), before);
}

// Recycling a kind-2 list deeply sends the nodes of every sub-list to that sub-list's chain.
TEST(NodeLists, DeepRecyclingEmptiesTheSublists) {
    node_pool* pool = node_pool_create(8, "deep", __LINE__, __FILE__);
    node_list* tree = node_list_create(nullptr, NODE_LIST_NESTED, pool);
    Nodes branches = fill(tree, 2);
    for (node_list_node* branch : branches) {
        branch->sublist = node_list_create(nullptr, NODE_LIST_FLAT, pool);
        fill(branch->sublist, 2);
    }
    EXPECT_EQ(node_list_recycle_all_deep(tree), 1);
    EXPECT_EQ(tree->count, 0);
    // The branches are now in the tree's free chain, not freed, so their sub-list pointers can
    // still be followed.
    for (node_list_node* branch : branches) {
        EXPECT_EQ(branch->sublist->count, 0);
        EXPECT_EQ(free_chain_of(branch->sublist), (std::vector<int>{1, 2}));
    }
    EXPECT_EQ(node_list_recycle_all_deep(nullptr), 0);
    EXPECT_EQ(status_get(), 1);
    // Taken after the lists were built, so the comparison isolates the deletion itself: dropping
    // the private pool must leave the block count of pool 1 as it was.
    const std::int64_t pool1 = testsupport::pool_blocks_in_use(1);
    EXPECT_EQ(node_pool_delete(pool, __LINE__, __FILE__), 1);
    EXPECT_EQ(testsupport::pool_blocks_in_use(1), pool1);
}

// A move between lists of different pools is an error that unwinds before either list changes;
// within one pool the node moves.
TEST(NodeLists, MovesStayInsideTheirPool) {
    node_pool* pool_a = node_pool_create(8, "a", __LINE__, __FILE__);
    node_pool* pool_b = node_pool_create(8, "b", __LINE__, __FILE__);
    node_list* from = node_list_create(nullptr, NODE_LIST_FLAT, pool_a);
    node_list* to = node_list_create(nullptr, NODE_LIST_FLAT, pool_b);
    node_list* beside = node_list_create(nullptr, NODE_LIST_FLAT, pool_a);
    Nodes nodes = fill(from, 3);
    fill(to, 2);
    // The error unwinds out of node_list_move, so the call is wrapped to catch the code. Both
    // orders are read afterwards to show that the node was not unlinked first.
    EXPECT_EQ(testsupport::raised([&] { node_list_move(to, to->last, from, nodes[1]); }),
              NODE_MOVE_ACROSS_POOLS);
    EXPECT_EQ(order_of(from), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(order_of(to), (std::vector<int>{1, 2}));

    // A null anchor puts the node at the front, here of an empty list, and it leaves 1, 3 joined
    // behind it.
    EXPECT_EQ(node_list_move(beside, nullptr, from, nodes[1]), 1);
    EXPECT_EQ(order_of(from), (std::vector<int>{1, 3}));
    EXPECT_EQ(order_of(beside), (std::vector<int>{2}));
    // A list of another kind is refused and the node stays where it was.
    node_list* nested = node_list_create(nullptr, NODE_LIST_NESTED, pool_a);
    EXPECT_EQ(node_list_move(nested, nullptr, from, nodes[2]), 0);
    EXPECT_EQ(status_get(), 1);
    EXPECT_EQ(order_of(from), (std::vector<int>{1, 3}));
    EXPECT_EQ(nested->count, 0);
    // Already behind its anchor: nothing to do.
    EXPECT_EQ(node_list_move(from, nodes[0], from, nodes[2]), 1);
    EXPECT_EQ(order_of(from), (std::vector<int>{1, 3}));
    node_pool_delete(pool_a, __LINE__, __FILE__);
    node_pool_delete(pool_b, __LINE__, __FILE__);
}

// Property values are released through their kind's function: one key from the list and every
// node by a drop, the kind staying registered.
TEST(NodeLists, DroppingAPropertyReleasesEachValue) {
    node_list* list = node_list_create_default(nullptr, NODE_LIST_FLAT);
    Nodes nodes = fill(list, 3);
    int released = 0;
    EXPECT_EQ(node_list_property_kind_add(list, 3, count_release), 1);
    node_list_property_set(list, &released, 3);
    for (node_list_node* node : nodes) node_list_node_property_set(list, node, &released, 3);
    // Replacing a value does not release the old one. The drop below therefore counts one release
    // for the list and three for the nodes, 4 in all, not 5.
    node_list_property_set(list, &released, 3);  // replaces, one cell stays
    EXPECT_EQ(node_list_property_drop(list, 3), 1);
    EXPECT_EQ(released, 4);
    EXPECT_EQ(list->properties, nullptr);
    for (node_list_node* node : nodes) EXPECT_EQ(node->properties, nullptr);
    // The drop removes values, not the registration, so the key's release function is still in
    // force for later sets.
    EXPECT_EQ(list->property_kinds_head->key, 3);
    node_list_destroy(list);
}

TEST(NodeLists, TheCurrentListTakesAppends) {
    // With no current list the append is refused with status 1. This relies on no earlier test
    // leaving a list set.
    EXPECT_EQ(node_list_current_append(nullptr), nullptr);
    EXPECT_EQ(status_get(), 1);
    node_list* list = node_list_create_default(nullptr, NODE_LIST_FLAT);
    EXPECT_EQ(node_list_current_set(list), list);
    node_list_current_append(number_payload(nullptr, 1));
    node_list_current_append(number_payload(nullptr, 2));
    EXPECT_EQ(order_of(list), (std::vector<int>{1, 2}));
    // The list is destroyed while it is current, so the null that follows comes from
    // node_list_destroy and not from a call to node_list_current_clear.
    node_list_destroy(list);
    EXPECT_EQ(node_list_current_get(), nullptr);
}

}  // namespace
