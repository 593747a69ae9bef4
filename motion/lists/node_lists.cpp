// Node lists: doubly linked lists of nodes that carry payload records, with keyed properties on
// the list and on every node, a chain of recycled nodes that later insertions reuse, and lists of
// lists (kind 2). Every record comes from the list's node pool (pools.cpp). A list may be closed
// for the duration of a walk (last's next at first, first's prev at last): unlink, insertion
// after the last node and recycling keep it closed, splicing refuses it.
#include "motion/lists/lists.h"

#include <cstddef>

namespace {

// The only state kept outside the lists themselves. The node_list_current functions share it, and
// node_list_destroy resets it when the list it points to goes away; it does not own that list.
struct NodeListState {
    node_list* current = nullptr;  // the list that node_list_current_append extends
};
// constinit has the pointer set to null at compile time, so code that runs during static
// initialisation already sees "no current list".
constinit NodeListState node_lists;

// A node of a kind-1 list has no sub-list field.
constexpr std::int32_t FLAT_NODE_BYTES =
    static_cast<std::int32_t>(offsetof(node_list_node, sublist));
// The flat size ends where sublist begins, so a flat node has no storage for that field. Code must
// test the list's kind before it touches sublist, and a node must not change to a list of another
// kind.
constexpr std::int32_t NESTED_NODE_BYTES = static_cast<std::int32_t>(sizeof(node_list_node));

// Status 1 together with result 0 is the answer to a bad argument; functions that return a pointer
// call this for the status and return null themselves.
std::int32_t list_refused() {
    status_set(1, "node list argument", __LINE__, __FILE__);
    return 0;
}

// Clearing the status comes last, so a status left behind by a nested call, such as a release
// function, does not outlive a successful operation.
std::int32_t list_done() {
    status_clear();
    return 1;
}

// Looking at last's next is enough because linking and unlinking change both ends of a ring
// together. An open list fails the test, as its last node has a null next.
bool is_closed(const node_list* list) {
    return list->first != nullptr && list->last != nullptr && list->last->next == list->first;
}

std::int32_t sublist_destroy(node_list* list) {
    return node_list_destroy(list);
}

// Links node after `after` (null: in front of the first node).
void link_after(node_list* list, node_list_node* after, node_list_node* node) {
    // A null anchor also serves appending to an empty list: callers pass list->last, which is null
    // there, and the node becomes both ends. Every path overwrites both links of the node, which
    // matters because a recycled node arrives with stale ones.
    if (after == nullptr) {
        if (list->first == nullptr) {
            node->next = node->prev = nullptr;
            list->first = list->last = node;
        } else {
            node->next = list->first;
            // In an open list this is null and stays null for the new first node. In a closed one
            // the last node's next has to move too: putting 9 in front of the ring 1, 2 makes 2's
            // next 9 and 9's prev 2.
            node->prev = list->first->prev;  // the last node of a closed list
            if (node->prev != nullptr) node->prev->next = node;
            list->first->prev = node;
            list->first = node;
        }
    } else if (after == list->last) {
        // This has to run before after->next is overwritten. With 9 put after 3 in the ring 1, 2,
        // 3, first 1's prev becomes 9, then 9's next becomes 1, and only then does 3's next become
        // 9. In an open list the old next is null and 9 inherits it.
        if (after->next != nullptr) after->next->prev = node;  // closed: first's prev
        node->next = after->next;
        node->prev = after;
        after->next = node;
        list->last = node;
    } else {
        node->next = after->next;
        after->next = node;
        node->prev = after;
        if (node->next != nullptr) node->next->prev = node;
    }
    // The walks of a closed list are bounded by count, since no null next ends them, so it must
    // stay in step with the links.
    ++list->count;
}

// Returns the first match from the head. Kinds are appended at the tail, so a key registered twice
// is served by its earlier registration.
node_property_kind* property_kind_of(const node_list* list, std::int32_t key) {
    for (node_property_kind* kind = list->property_kinds_head; kind != nullptr; kind = kind->next)
        if (kind->key == key) return kind;
    return nullptr;
}

// Registers key without a release function when the list does not know it yet.
void property_kind_ensure(node_list* list, std::int32_t key, const char* holder) {
    // Setting a value under an unknown key still works, but the kind made for it has no release
    // function, so the value stays the caller's to free. Register the real function before the
    // first set; one added afterwards for the same key is not reached by property_kind_of.
    if (property_kind_of(list, key) != nullptr) return;
    report_warning(__FILE__, __LINE__, "property %d of a %s set before its kind was registered",
                   key, holder);
    node_list_property_kind_add(list, key, nullptr);
}

// Releases the value under key of a property chain through the key's release function, then
// drops the key's cell.
std::int32_t property_release(node_list* list, keyed_cell** chain, std::int32_t key) {
    // The value is fetched and released before its cell goes, because the cell is where the
    // pointer is kept. The release function's answer is ignored, and a kind without a function
    // loses the cell alone.
    const node_property_kind* kind = property_kind_of(list, key);
    void* value = keyed_list_find(*chain, key);
    if (kind != nullptr && kind->release != nullptr && value != nullptr) kind->release(value);
    return keyed_list_remove(chain, key);
}

// Frees the cells of a property chain whose values the release functions have dealt with.
void property_cells_free(keyed_cell** chain) {
    // The head moves on before the cell is freed, so the chain never points at freed memory and
    // ends up null.
    while (*chain != nullptr) {
        keyed_cell* cell = *chain;
        *chain = cell->next;
        pool_free(cell, __LINE__, __FILE__);
    }
}

// Everything a node holds: its payload, its properties and, in a kind-2 list, its sub-list.
void node_contents_release(node_list* list, node_list_node* node) {
    // A null item_release leaves the payload to its owner. The pointer is cleared either way, so a
    // node that stays in the free chain is not released a second time and does not hand its old
    // payload to a later insertion.
    if (list->item_release != nullptr) list->item_release(node->payload);
    node->payload = nullptr;
    for (const node_property_kind* kind = list->property_kinds_head; kind != nullptr;
         kind = kind->next)
        property_release(list, &node->properties, kind->key);
    // Cells can remain here when their key is not registered with this list, for instance when the
    // property was set through another list. They are freed without a release call.
    property_cells_free(&node->properties);
    if (list->kind == NODE_LIST_NESTED && node->sublist != nullptr) {
        if (list->sublist_release != nullptr) list->sublist_release(node->sublist);
        node->sublist = nullptr;
    }
}

// Moves the whole run to the head of the free chain without visiting the nodes in between. Joining
// last to the old chain also opens a closed list. With 1, 2, 3 in the list and 4 already free, the
// chain becomes 1, 2, 3, 4. Payloads, properties and sub-lists stay on the nodes.
std::int32_t recycle_run(node_list* list) {
    if (list->first != nullptr && list->last != nullptr) {
        list->last->next = list->free_nodes;
        list->free_nodes = list->first;
        list->first = list->last = nullptr;
        list->count = 0;
    }
    return list_done();
}

}  // namespace

// ---- Creation and destruction -------------------------------------------------------------------
node_list* node_list_create(void* payload, std::int32_t kind, node_pool* pool) {
    // The block is expected to come zeroed: the ends, the count, the free chain and the property
    // heads are not set below.
    auto* list = static_cast<node_list*>(
        pool_calloc(pool, 1, static_cast<std::int32_t>(sizeof(node_list)), __LINE__, __FILE__));
    list->payload = payload;
    list->pool = pool;
    list->kind = kind;
    // By default the list owns its own payload, its nodes' payloads and its sub-lists. When
    // payloads are not pool blocks, the setters have to replace these functions, or switch them
    // off with null, before a node is removed or the list destroyed.
    list->payload_release = node_payload_free;
    list->item_release = node_payload_free;
    list->sublist_release = kind == NODE_LIST_NESTED ? sublist_destroy : nullptr;
    status_clear();
    return list;
}

node_list* node_list_create_default(void* payload, std::int32_t kind) {
    return node_list_create(payload, kind, nullptr);
}

// A null list counts as done here, where node_list_clear would refuse it.
std::int32_t node_list_destroy(node_list* list) {
    if (list == nullptr) return list_done();
    node_list_clear(list);
    if (list->payload_release != nullptr) list->payload_release(list->payload);
    for (const node_property_kind* kind = list->property_kinds_head; kind != nullptr;
         kind = kind->next)
        property_release(list, &list->properties, kind->key);
    property_cells_free(&list->properties);
    // The recycled nodes release their properties through the kinds, so the kinds go last.
    node_list_free_nodes_release(list);
    // Releasing the contents left the recycled nodes chained together, so their blocks are freed
    // now, each next being read before its node goes.
    node_list_node* node = list->free_nodes;
    while (node != nullptr) {
        node_list_node* next = node->next;
        pool_free(node, __LINE__, __FILE__);
        node = next;
    }
    node_property_kind* kind = list->property_kinds_head;
    while (kind != nullptr) {
        node_property_kind* next = kind->next;
        pool_free(kind, __LINE__, __FILE__);
        kind = next;
    }
    // Without this a later node_list_current_append would write into the freed list instead of
    // being refused.
    if (node_lists.current == list) node_lists.current = nullptr;
    pool_free(list, __LINE__, __FILE__);
    return list_done();
}

std::int32_t node_list_clear(node_list* list) {
    if (list == nullptr) return list_refused();
    // Removing the first node works for a ring as well. From the ring 1, 2 the first removal
    // leaves 2 linked to itself with count 1, and the second brings the count to 0, where
    // node_list_unlink nulls both ends.
    while (list->first != nullptr && list->count > 0)
        if (node_list_remove(list, list->first) == 0) break;
    list->first = list->last = nullptr;
    list->count = 0;
    return list_done();
}

// Empties the recycled nodes but leaves them in the chain for reuse. After this, an insertion with
// a null payload that takes one gives a truly empty node.
std::int32_t node_list_free_nodes_release(node_list* list) {
    if (list == nullptr) return list_refused();
    for (node_list_node* node = list->free_nodes; node != nullptr; node = node->next)
        node_list_free_node_release(list, node);
    return list_done();
}

std::int32_t node_list_free_node_release(node_list* list, node_list_node* node) {
    if (list == nullptr || node == nullptr) return list_refused();
    node_contents_release(list, node);
    return list_done();
}

std::int32_t node_payload_free(void* payload) {
    if (payload != nullptr) pool_free(payload, __LINE__, __FILE__);
    return list_done();
}

std::int32_t node_list_set_payload_release(node_list* list, node_payload_release_fn release) {
    if (list == nullptr) return list_refused();
    list->payload_release = release;
    return list_done();
}

// Null leaves the payloads with the caller, which is what static or shared payloads need.
std::int32_t node_list_set_item_release(node_list* list, node_payload_release_fn release) {
    if (list == nullptr) return list_refused();
    list->item_release = release;
    return list_done();
}

std::int32_t node_list_set_sublist_release(node_list* list, node_sublist_release_fn release) {
    if (list == nullptr) return list_refused();
    list->sublist_release = release;
    return list_done();
}

// ---- Linking ------------------------------------------------------------------------------------
node_list_node* node_list_insert(node_list* list, node_list_node* after, void* payload) {
    if (list == nullptr) {
        list_refused();
        return nullptr;
    }
    // A recycled node is preferred to a new block, and the one recycled last comes first.
    node_list_node* node = list->free_nodes;
    if (node != nullptr) {
        list->free_nodes = node->next;
    } else {
        const std::int32_t bytes =
            list->kind == NODE_LIST_NESTED ? NESTED_NODE_BYTES : FLAT_NODE_BYTES;
        node = static_cast<node_list_node*>(pool_calloc(list->pool, 1, bytes, __LINE__, __FILE__));
    }
    // A null payload does not empty a reused node: it keeps the payload it was recycled with,
    // along with its properties and sub-list. A new payload replaces the old pointer without a
    // call to item_release.
    if (payload != nullptr) node->payload = payload;
    link_after(list, after, node);
    status_clear();
    return node;
}

std::int32_t node_list_link(node_list* list, node_list_node* after, node_list_node* node) {
    if (list == nullptr || node == nullptr) return list_refused();
    link_after(list, after, node);
    return list_done();
}

// Takes the node out and hands it to the caller with its own links unchanged and nothing freed. A
// missing neighbour means the node must be the matching end of this list, and otherwise the call
// is refused before anything changes.
std::int32_t node_list_unlink(node_list* list, node_list_node* node) {
    if (list == nullptr || node == nullptr) return list_refused();
    if (node->prev != nullptr) {
        if (node->next != nullptr) {
            node->prev->next = node->next;
            node->next->prev = node->prev;
            // Having two neighbours does not mean being in the middle: in a closed list the ends
            // have them too. Unlinking 1 from the ring 1, 2, 3 joins 3 to 2 and moves first to 2,
            // so the ring stays closed.
            if (node == list->first) list->first = node->next;
            if (node == list->last) list->last = node->prev;
        } else {
            if (node != list->last) return list_refused();
            node->prev->next = nullptr;
            list->last = node->prev;
        }
    } else {
        if (node != list->first) return list_refused();
        if (node->next != nullptr) {
            node->next->prev = nullptr;
            list->first = node->next;
        } else {
            list->first = list->last = nullptr;
            list->count = 0;
            return list_done();
        }
    }
    --list->count;
    // Catches the single node of a ring, which is its own neighbour: the steps above leave both
    // ends pointing at it, and only the count shows that the list is empty.
    if (list->count <= 0) {
        list->count = 0;
        list->first = list->last = nullptr;
    }
    return list_done();
}

std::int32_t node_list_recycle(node_list* list, node_list_node* node) {
    if (node_list_unlink(list, node) == 0) return 0;
    node->next = list->free_nodes;
    list->free_nodes = node;
    return list_done();
}

// Recycles the node and all that follow it. The node is first searched for by position, counted
// from 1, so a node of another list is refused with both chains untouched.
std::int32_t node_list_recycle_from(node_list* list, node_list_node* node) {
    if (list == nullptr || node == nullptr) return list_refused();
    std::int32_t position = 0;
    node_list_node* at = list->first;
    for (std::int32_t seen = 1; at != nullptr && seen <= list->count; ++seen, at = at->next)
        if (at == node) {
            position = seen;
            break;
        }
    if (position == 0) return list_refused();
    // Both values are read before the links change. From the ring 1, 2, 3, 4 with node 3, position
    // is 3 and new_last is 2; 3, 4 go to the free chain, count becomes 2, and 1 and 2 are joined
    // into a ring again.
    const bool closed = list->first->prev != nullptr;
    node_list_node* new_last = node->prev;
    list->last->next = list->free_nodes;
    list->free_nodes = node;
    list->count = position - 1;
    if (position == 1) {
        list->first = list->last = nullptr;
        return list_done();
    }
    list->last = new_last;
    if (closed) {
        list->first->prev = new_last;
        new_last->next = list->first;
    } else {
        new_last->next = nullptr;
    }
    return list_done();
}

std::int32_t node_list_recycle_all(node_list* list) {
    if (list == nullptr) return list_refused();
    return recycle_run(list);
}

std::int32_t node_list_recycle_all_deep(node_list* list) {
    if (list == nullptr) return list_refused();
    if (list->kind == NODE_LIST_NESTED) {
        node_list_node* node = list->first;
        for (std::int32_t seen = 0; node != nullptr && seen < list->count; ++seen) {
            // The sub-list stays attached to its recycled node, so a later insertion that reuses
            // the node gets an emptied sub-list with its own free chain.
            if (node->sublist != nullptr) node_list_recycle_all_deep(node->sublist);
            node = node->next;
        }
    }
    return recycle_run(list);
}

// Unlinks first and releases the node's contents only once it is out of the list, so that a node
// the list does not hold keeps its payload and properties.
std::int32_t node_list_remove(node_list* list, node_list_node* node) {
    if (node_list_unlink(list, node) == 0) return 0;
    node_contents_release(list, node);
    pool_free(node, __LINE__, __FILE__);
    return list_done();
}

std::int32_t node_list_move(node_list* to, node_list_node* after, node_list* from,
                            node_list_node* node) {
    if (to == nullptr || from == nullptr || node == nullptr) return list_refused();
    // The node already stands behind its anchor, so the links can stay as they are.
    if (after != nullptr && after->next == node) return list_done();
    // The pools are compared before anything changes, so that the unwind leaves both lists whole.
    if (to->pool != from->pool) {
        motion_messages_register();
        report_error_code(__FILE__, __LINE__, NODE_MOVE_ACROSS_POOLS,
                          "a node of one pool moved into a list of another");
    }
    // A list of another kind is refused before the unlink, so the node stays in its list.
    if (to->kind != from->kind) return list_refused();
    if (node_list_unlink(from, node) == 0) return 0;
    link_after(to, after, node);
    return list_done();
}

std::int32_t node_list_append_list(node_list* list, node_list* other) {
    if (list == nullptr || other == nullptr) return list_refused();
    // Joining rings would leave links into the middle of the result, so both lists must be open.
    if (list->kind != other->kind || is_closed(list) || is_closed(other)) return list_refused();
    if (other->first == nullptr) return list_done();
    if (list->first != nullptr) {
        list->last->next = other->first;
        other->first->prev = list->last;
        list->last = other->last;
        list->count += other->count;
    } else {
        list->first = other->first;
        list->last = other->last;
        list->count = other->count;
    }
    // The nodes now belong to list. Emptying other allows it to be destroyed without taking them
    // along.
    other->first = other->last = nullptr;
    other->count = 0;
    return list_done();
}

// ---- Walking ------------------------------------------------------------------------------------
// An empty list calls nothing and answers 1 with status 0.
std::int32_t node_list_walk(node_list* list, void* argument, node_walk_fn function) {
    if (list == nullptr || function == nullptr) return list_refused();
    std::int32_t result = 1;
    node_list_node* node = list->first;
    // The count ends the walk of a closed list, whose next links go round for ever.
    for (std::int32_t seen = 0; node != nullptr && seen < list->count; ++seen) {
        node_list_node* next = node->next;
        result = function(node, argument);
        if (result == 0) break;
        node = next;
    }
    // After any other answer the status is left as the function set it, so a walk that stopped
    // with 0 can pass on its reason.
    if (result == 1) status_clear();
    return result;
}

// ---- Properties ---------------------------------------------------------------------------------
std::int32_t node_list_property_kind_add(node_list* list, std::int32_t key,
                                         node_property_release_fn release) {
    if (list == nullptr) return list_refused();
    auto* kind = static_cast<node_property_kind*>(pool_calloc(
        list->pool, 1, static_cast<std::int32_t>(sizeof(node_property_kind)), __LINE__, __FILE__));
    if (kind == nullptr) return 0;
    kind->key = key;
    kind->release = release;
    if (list->property_kinds_tail != nullptr)
        list->property_kinds_tail->next = kind;
    else
        list->property_kinds_head = kind;
    list->property_kinds_tail = kind;
    return list_done();
}

// A null value stores nothing (a keyed list holds no null) and still succeeds.
std::int32_t node_list_property_set(node_list* list, void* value, std::int32_t key) {
    if (list == nullptr) return list_refused();
    property_kind_ensure(list, key, "list");
    if (value != nullptr) keyed_list_set_in_pool(&list->properties, value, key, list);
    return list_done();
}

std::int32_t node_list_node_property_set(node_list* list, node_list_node* node, void* value,
                                         std::int32_t key) {
    if (list == nullptr || node == nullptr) return list_refused();
    property_kind_ensure(list, key, "list node");
    if (value != nullptr) keyed_list_set_in_pool(&node->properties, value, key, list);
    return list_done();
}

std::int32_t node_list_own_property_release(node_list* list, std::int32_t key) {
    if (list == nullptr) return list_refused();
    return property_release(list, &list->properties, key);
}

std::int32_t node_list_node_property_release(node_list* list, node_list_node* node,
                                             std::int32_t key) {
    if (list == nullptr || node == nullptr) return list_refused();
    return property_release(list, &node->properties, key);
}

std::int32_t node_list_node_properties_release(node_list* list, node_list_node* node) {
    if (list == nullptr || node == nullptr) return list_refused();
    for (const node_property_kind* kind = list->property_kinds_head; kind != nullptr;
         kind = kind->next)
        property_release(list, &node->properties, kind->key);
    return list_done();
}

// Releases the key's value on the list and on the nodes now linked in it. Nodes in the free chain
// are not visited, and the kind stays registered, so the key can be set again without a warning.
std::int32_t node_list_property_drop(node_list* list, std::int32_t key) {
    if (list == nullptr) return list_refused();
    node_list_own_property_release(list, key);
    node_list_node* node = list->first;
    for (std::int32_t seen = 0; node != nullptr && seen < list->count; ++seen) {
        property_release(list, &node->properties, key);
        node = node->next;
    }
    return list_done();
}

// ---- The current list ---------------------------------------------------------------------------
node_list* node_list_current_set(node_list* list) {
    node_lists.current = list;
    return list;
}

node_list* node_list_current_get() {
    // Asking for the current list also clears the status, so read an earlier status first.
    status_clear();
    return node_lists.current;
}

void node_list_current_clear() {
    node_lists.current = nullptr;
}

node_list_node* node_list_current_append(void* payload) {
    if (node_lists.current == nullptr) {
        list_refused();
        return nullptr;
    }
    // For an empty list last is null, which link_after takes as the front, so the first append
    // needs no case of its own.
    return node_list_insert(node_lists.current, node_lists.current->last, payload);
}
