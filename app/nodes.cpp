// Entity nodes and change notification: the node registry, the main and secondary node tables
// with their processing lists, links between nodes, the pre-processing and processing passes,
// listeners and the deferred entities. The registry, nodes and payloads are store objects whose
// words hold object ids; every write goes through the store's write barrier.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/app.h"
#include "app/nodes_inner.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "model/nodes/nodes.h"
#include "runtime/heap.h"
#include "runtime/journal.h"
#include "runtime/log.h"
#include "runtime/msgcode.h"

namespace {

// Callbacks of one handle segment, reset as a whole by segment_handler_register. A null callback
// is skipped at its call site, except merge: payload_merge raises an error when a second payload
// arrives for a node and no merge is given.
struct SegmentHandler {
    bool present = false;
    void* user = nullptr;
    node_pass_fn notify = nullptr;
    node_pass_fn pass_begin = nullptr;
    node_pass_fn pass_end = nullptr;
    node_work_fn preprocess = nullptr;
    node_work_fn process = nullptr;
    node_merge_fn merge = nullptr;
};

// A listener tied to no segment. notify is told once per journal period, before the segment
// handlers, while pass_begin and pass_end enclose the handlers' own callbacks in each round of
// processing.
struct ChangeListener {
    void* user;
    node_pass_fn notify;
    node_pass_fn pass_begin;
    node_pass_fn pass_end;
};

// Listens to single entity events. The slot in events is the event number itself, so slot 3 stays
// null and events_dispatch refuses that number.
struct EventListener {
    void* user;
    std::int32_t value;         // kept, not read
    entity_event_fn events[6];  // by event number (3 unused)
};

// The module's state outside the store. The node lists and tables are reached through words of the
// registry object, whereas the handlers, listeners and trace are plain memory; of the fields here,
// done and notified are saved to the journal before they change.
struct NodeState {
    std::uint8_t done = 0;      // init_module_600000_once has run (journalled)
    std::uint8_t notified = 0;  // the first change of the journal period was told (journalled)
    // Set by node_move_after when the node being pre-processed changes its place. nodes_preprocess
    // clears it before a walk and walks again if it was set.
    std::uint8_t run_node_moved = 0;
    persistent_object* registry = nullptr;
    persistent_object* payload_all = nullptr;
    class_id registry_class = CLASS_NONE;
    class_id node_class = CLASS_NONE;
    class_id payload_class = CLASS_NONE;
    attr_key payloads_key = ATTR_KEY_NONE;
    attr_key dependents_key = ATTR_KEY_NONE;
    attr_key targets_key = ATTR_KEY_NONE;
    SegmentHandler handlers[NODE_SEGMENTS];
    std::vector<ChangeListener> change_listeners;  // newest first
    std::vector<EventListener> event_listeners;    // newest first
    std::vector<node_trace_pair> trace;
    std::uint8_t trace_on = 0;
};
NodeState nodes;

constexpr std::int32_t TRACE_CAPACITY = 64;
// Slots added when a link array is full. Empty slots are normal in these arrays, so their count is
// a capacity and loops over links must skip null slots.
constexpr std::int32_t LINK_GROWTH = 20;
constexpr std::int32_t MAX_PREPROCESS_PASSES = 100;
// Moves recurse along dependents, and a cycle would recurse without end. The cycle check runs when
// depth + 1 is a multiple of 51, so first at depth 50, which keeps it off short chains.
constexpr std::int32_t CYCLE_CHECK_DEPTH = 51;
constexpr std::int32_t TABLE_INITIAL_SIZE = 375;
constexpr std::int32_t DEFERRED_TYPE = 7;

// Words of a node before its three arrays.
enum NodeWord : std::int32_t {
    // Both lists are doubly linked through these words, and a node's place is also given by its
    // stamp, which rises strictly along the list. Comparing two stamps therefore answers which
    // node comes first without walking.
    N_NEXT,
    N_PREV,
    N_ENTITY,
    N_STAMP,
    N_TYPE,
    N_SEGMENT,
    N_PREPROCESSED,
    NODE_WORDS
};

constexpr message_table node_messages[] = {
    {NODES_BAD_SEGMENT, "No node handler is registered for the handle segment."},
    {NODES_HANDLER_PRESENT, "A node handler is already registered for the segment, or none is."},
    {NODES_UNSUPPORTED,
     "Not supported here: an unsupported callback, or a reset or push while "
     "a node is processed."},
    {NODES_NO_NODE, "The entity has no node in the main node table."},
    {NODES_NO_MERGE, "The handle segment has no merge callback."},
    {NODES_BAD_MERGE_KIND, "The merge callback answered an unknown kind."},
    {NODES_LATE_REGISTRATION, "A node handler was registered after the first change."},
    {NODES_CYCLE, "The entity nodes depend on each other in a cycle."},
    {NODES_PUSHED_TWICE, "The node table is already pushed."},
    {NODES_NOT_PUSHED, "The node table was not pushed."},
    {NODES_NO_DELIVERY, "The handle segment has no failure delivery."},
    {NODES_BAD_RESPONSE, "The failure record does not allow that response."},
    {0, nullptr},
};

// Raises an error for a broken internal rule and does not return, so callers go on as if the
// condition they tested holds. The line is passed in because __LINE__ here would name this
// function.
[[noreturn]] void internal(std::int32_t line, const char* what) {
    report_error(__FILE__, line, "entity nodes: %s", what);
}

// Raises an error before start-up. Functions that may be called earlier, such as entity_has_node
// or deferred_entity_remove, test nodes.registry themselves before they come here.
persistent_object* registry() {
    if (nodes.registry == nullptr) internal(__LINE__, "the module is not started");
    return nodes.registry;
}
persistent_object* reg(std::int32_t word) {
    return word_ref(registry(), word);
}

// ---- Node fields ------------------------------------------------------------------------------
std::uint32_t entity_of(const persistent_object* node) {
    return object_word(node, N_ENTITY);
}
std::int32_t stamp_of(const persistent_object* node) {
    return word_int(node, N_STAMP);
}
std::int32_t type_of(const persistent_object* node) {
    return word_int(node, N_TYPE);
}
persistent_object* next_of(const persistent_object* node) {
    return word_ref(node, N_NEXT);
}
persistent_object* prev_of(const persistent_object* node) {
    return word_ref(node, N_PREV);
}
bool preprocessed(const persistent_object* node) {
    return object_word(node, N_PREPROCESSED) != 0;
}

// For targets and dependents this counts slots, the emptied ones included; for payloads it is the
// true number, since payloads_write sizes that array exactly.
std::int32_t array_count(const persistent_object* node, attr_key key) {
    return attr_array_count(node, key);
}
persistent_object* array_at(const persistent_object* node, attr_key key, std::int32_t i) {
    return object_at(attr_list_get(node, key, i));
}

// The word numbers of the list head and tail of the main or the secondary list.
std::int32_t head_word(bool main) {
    return main ? R_MAIN_HEAD : R_SEC_HEAD;
}
std::int32_t tail_word(bool main) {
    return main ? R_MAIN_TAIL : R_SEC_TAIL;
}
// Raises an error when the table is missing, which for the secondary one is the normal state until
// a push or a copy. node_find takes a missing table as holding no node instead.
persistent_object* table_of(bool main) {
    persistent_object* table = reg(main ? R_MAIN_TABLE : R_SEC_TABLE);
    if (table == nullptr) internal(__LINE__, "no such node table");
    return table;
}

// ---- Tables ----------------------------------------------------------------------------------
std::int32_t key_compare(const void* key, persistent_object* member) {
    return *static_cast<const std::uint32_t*>(key) == entity_of(member) ? 0 : 1;
}
std::int32_t member_compare(persistent_object* a, persistent_object* b) {
    return entity_of(a) == entity_of(b) ? 0 : 1;
}
std::uint32_t key_hash(const void* key) {
    return hash_int(*static_cast<const std::uint32_t*>(key));
}
// Must agree with key_hash for the same entity, or a lookup by entity would search elsewhere than
// the insertion. For the same reason a node's entity word must not change while the node is in a
// table.
std::uint32_t member_hash(persistent_object* member) {
    return hash_int(entity_of(member));
}
// A node table: the set of nodes keyed by their entities (named apart from the model's tables of
// typed rows).
persistent_object* node_table_create() {
    return objset_create_custom(nullptr, key_compare, member_compare, key_hash, member_hash,
                                TABLE_INITIAL_SIZE);
}
persistent_object* node_find(std::uint32_t entity, bool main) {
    persistent_object* table = reg(main ? R_MAIN_TABLE : R_SEC_TABLE);
    return table != nullptr ? objset_find(table, &entity) : nullptr;
}

// ---- Lists -------------------------------------------------------------------------------------
void stamps_renumber(persistent_object* node, std::int32_t stamp) {
    // Gives the node its stamp, then lifts the followers whose stamps are no longer greater, one
    // step apart, and stops at the first that is already greater. With a step of s and a start of
    // 100, followers at 101 and 102 become 100 + s and 100 + 2s, and a later one above that keeps
    // its stamp.
    word_int_set(node, N_STAMP, stamp);
    for (persistent_object* n = next_of(node); n != nullptr && stamp_of(n) <= stamp;
         n = next_of(n)) {
        stamp += NODE_STAMP_STEP;
        word_int_set(n, N_STAMP, stamp);
    }
}

// Links the node behind the given one and stamps it to fit. A null predecessor is meant for an
// empty list: the node becomes head and tail and keeps the stamp it has. The node must not be in a
// list already, since its old neighbours are not repaired here.
void node_insert_after(bool main, persistent_object* node, persistent_object* after) {
    persistent_object* reg_object = registry();
    if (after == nullptr) {
        if (reg(tail_word(main)) != nullptr) internal(__LINE__, "a list without head has a tail");
        word_ref_set(reg_object, head_word(main), node);
        word_ref_set(reg_object, tail_word(main), node);
        return;
    }
    persistent_object* successor = next_of(after);
    word_ref_set(node, N_PREV, after);
    word_ref_set(node, N_NEXT, successor);
    word_ref_set(after, N_NEXT, node);
    if (successor == nullptr) {
        word_ref_set(reg_object, tail_word(main), node);
        word_int_set(node, N_STAMP, stamp_of(after) + NODE_STAMP_STEP);
        return;
    }
    word_ref_set(successor, N_PREV, node);
    // Taken in 64 bits so that neither the difference nor the sum of two large stamps overflows.
    const std::int64_t low = stamp_of(after);
    const std::int64_t high = stamp_of(successor);
    // With room between the neighbours the node takes the middle: 100 and 104 give 102. With 100
    // and 103 the gap is 3, so the node gets 100 plus a step and the followers are pushed up as
    // far as needed.
    if (high - low < 4)
        stamps_renumber(node, static_cast<std::int32_t>(low + NODE_STAMP_STEP));
    else
        word_int_set(node, N_STAMP, static_cast<std::int32_t>((low + high) / 2));
}

// Takes the node out of its list without touching its stamp, its links to other nodes or the
// table. The flag must name the list the node is in, because it chooses the head and tail words
// that are corrected. Those words change only if they point at this node.
void node_unlink(bool main, persistent_object* node) {
    persistent_object* reg_object = registry();
    persistent_object* prev = prev_of(node);
    persistent_object* next = next_of(node);
    if (prev != nullptr)
        word_ref_set(prev, N_NEXT, next);
    else if (reg(head_word(main)) == node)
        word_ref_set(reg_object, head_word(main), next);
    if (next != nullptr)
        word_ref_set(next, N_PREV, prev);
    else if (reg(tail_word(main)) == node)
        word_ref_set(reg_object, tail_word(main), prev);
    word_ref_set(node, N_PREV, nullptr);
    word_ref_set(node, N_NEXT, nullptr);
}

// ---- Links -------------------------------------------------------------------------------------
// Stores the object in an empty slot of the array (the one given, else a new one after growing).
void slot_store(persistent_object* node, attr_key key, std::int32_t empty,
                persistent_object* object) {
    // A negative index means no free slot was found. The first index past the old end is used
    // after growing: an array of 20 grows to 40 and the object goes to slot 20, leaving 19 free
    // for later links.
    if (empty < 0) {
        empty = array_count(node, key);
        attr_array_resize(node, key, empty + LINK_GROWTH);
    }
    attr_list_set(node, key, empty, object_id(object));
}

// Clears the marks that cycle_mark left, along the same dependents. The mark is cleared before
// descending, so the walk ends even on a cycle, and it stops at nodes that are not marked.
void cycle_unmark(persistent_object* node) {
    if (!(node->flags & OBJECT_FLAG_WALK_MARK)) return;
    node->flags = static_cast<std::uint8_t>(node->flags & ~OBJECT_FLAG_WALK_MARK);
    for (std::int32_t i = 0; i < array_count(node, nodes.dependents_key); ++i)
        if (persistent_object* d = array_at(node, nodes.dependents_key, i)) cycle_unmark(d);
}

// Searches the dependents depth first for a way back to start. The mark keeps a node reached by
// two paths from being searched twice, and ends the walk on a cycle that does not pass through
// start. The chain holds the entities on the current path, for the report.
void cycle_mark(persistent_object* start, persistent_object* node,
                std::vector<std::uint32_t>* chain) {
    if (node->flags & OBJECT_FLAG_WALK_MARK) return;
    node->flags = static_cast<std::uint8_t>(node->flags | OBJECT_FLAG_WALK_MARK);
    for (std::int32_t i = 0; i < array_count(node, nodes.dependents_key); ++i) {
        persistent_object* d = array_at(node, nodes.dependents_key, i);
        if (d == nullptr) continue;
        if (d == start) {
            for (auto it = chain->rbegin(); it != chain->rend(); ++it)
                msg_printf("  entity %u in the cycle\n", *it);
            // The marks must go before the error is raised, since the raise does not come back
            // here. Marks left behind would make a later check skip those nodes.
            cycle_unmark(start);
            report_error_code(__FILE__, __LINE__, NODES_CYCLE,
                              "entity %u depends on entity %u, which depends on it",
                              entity_of(node), entity_of(start));
        }
        chain->push_back(entity_of(d));
        cycle_mark(start, d, chain);
        chain->pop_back();
    }
}

// Raises an error if the node depends on itself through others; otherwise leaves the marks as they
// were, so it can be called for one node after another.
void cycle_check(persistent_object* node) {
    std::vector<std::uint32_t> chain{entity_of(node)};
    cycle_mark(node, node, &chain);
    cycle_unmark(node);
}

// Restores the rule that a node stands behind its targets: moves it behind the given target, then
// pulls along the dependents that now stand too early. Say the node has 10, the target 30 and the
// target's follower 50: the node gets 40, a dependent at 20 is moved behind it to 45, and a
// dependent at 60 stays.
void node_move_after(persistent_object* node, persistent_object* target, std::int32_t depth,
                     bool main) {
    if ((depth + 1) % CYCLE_CHECK_DEPTH == 0) cycle_check(node);
    if (node == reg(R_RUN_NODE)) nodes.run_node_moved = 1;
    // A set cursor means a processing pass is under way, and then only nodes of the main list
    // behind the cursor may move.
    if (persistent_object* cursor = reg(R_CURSOR)) {
        if (!main) internal(__LINE__, "a secondary node moved during a pass");
        if (next_of(cursor) == nullptr) internal(__LINE__, "the cursor has no successor");
        // The node is the one being processed or lies before it, so its turn has come already.
        // Moving it behind the cursor would bring it to the handler a second time.
        if (stamp_of(cursor) >= stamp_of(node)) return;
    }
    node_unlink(main, node);
    node_insert_after(main, node, target);
    for (std::int32_t i = 0; i < array_count(node, nodes.dependents_key); ++i) {
        persistent_object* d = array_at(node, nodes.dependents_key, i);
        if (d != nullptr && stamp_of(d) < stamp_of(node)) node_move_after(d, node, depth + 1, main);
    }
}

// Makes node depend on target. The link is written on both sides, in the node's targets and the
// target's dependents, and a link that exists is not written twice. Even then the order is
// checked, and the node is moved if the target stands behind it.
persistent_object* link_nodes(persistent_object* node, persistent_object* target, bool main) {
    std::int32_t empty = -1;
    bool present = false;
    for (std::int32_t i = 0; i < array_count(node, nodes.targets_key) && !present; ++i) {
        persistent_object* t = array_at(node, nodes.targets_key, i);
        if (t == target) present = true;
        // The last empty slot seen is reused, so links cut and made again do not keep growing the
        // array.
        if (t == nullptr) empty = i;
    }
    if (!present) {
        slot_store(node, nodes.targets_key, empty, target);
        std::int32_t free_slot = -1;
        for (std::int32_t i = array_count(target, nodes.dependents_key) - 1; i >= 0; --i)
            if (array_at(target, nodes.dependents_key, i) == nullptr) {
                free_slot = i;
                break;
            }
        slot_store(target, nodes.dependents_key, free_slot, node);
    }
    if (stamp_of(target) > stamp_of(node)) node_move_after(node, target, 0, main);
    return node;
}

// Clears the link from node to target both ways; answers whether node keeps another target.
bool node_link_cut(persistent_object* node, persistent_object* target) {
    if (node == nullptr || target == nullptr) internal(__LINE__, "a link without its ends");
    auto clear = [](persistent_object* holder, attr_key key, persistent_object* object) {
        for (std::int32_t i = 0; i < array_count(holder, key); ++i)
            if (array_at(holder, key, i) == object) {
                // The slot is emptied, not closed up, so other slots keep their numbers and a loop
                // running over the same array, as in node_remove, stays in step.
                attr_list_set(holder, key, i, 0);
                return;
            }
        internal(__LINE__, "a broken link between entity nodes");
    };
    clear(node, nodes.targets_key, target);
    clear(target, nodes.dependents_key, node);
    for (std::int32_t i = 0; i < array_count(node, nodes.targets_key); ++i)
        if (array_at(node, nodes.targets_key, i) != nullptr) return true;
    return false;
}

// Removes a node together with its links. With recursive set, a dependent that loses its last
// target this way is removed too, while one that still has another target stays. If B depends on A
// alone and C on A and D, removing A takes B along and leaves C.
void node_remove(persistent_object* node, bool main, bool recursive) {
    if (!objset_remove(table_of(main), node)) internal(__LINE__, "a node missing from its table");
    persistent_object* reg_object = registry();
    // The node being processed cannot be deleted yet, because the loop in nodes_process_all still
    // needs its place in the list. It stays linked with entity 0 as a sign, and the loop unlinks
    // and deletes it once the handler returns.
    const bool is_cursor = node == reg(R_CURSOR);
    // Tells nodes_preprocess that the node is gone: it finds the word changed and does not touch
    // the node again.
    if (node == reg(R_RUN_NODE)) word_ref_set(reg_object, R_RUN_NODE, nullptr);
    // Read before the word may be set to 0 below, since the deferred set is keyed by it. The table
    // entry is already gone by then, as the table hashes by the same word.
    const std::uint32_t entity = entity_of(node);
    if (is_cursor)
        object_word_set(node, N_ENTITY, 0);
    else
        node_unlink(main, node);
    deferred_entity_remove(entity);
    for (std::int32_t i = 0; i < array_count(node, nodes.targets_key); ++i)
        if (persistent_object* t = array_at(node, nodes.targets_key, i)) node_link_cut(node, t);
    for (std::int32_t i = 0; i < array_count(node, nodes.dependents_key); ++i) {
        persistent_object* d = array_at(node, nodes.dependents_key, i);
        if (d == nullptr) continue;
        if (!node_link_cut(d, node) && recursive) node_remove(d, main, recursive);
    }
    if (!is_cursor) object_delete(node);
}

// ---- Handlers ----------------------------------------------------------------------------------
const SegmentHandler& handler_required(std::int32_t index) {
    if (index < 0 || index >= NODE_SEGMENTS || !nodes.handlers[index].present)
        report_error_code(__FILE__, __LINE__, NODES_BAD_SEGMENT, "no node handler for segment %d",
                          index);
    return nodes.handlers[index];
}

// Copies the payload references into the caller's vector, so a callback given that vector may
// change the node's payloads without pulling the array away from under itself.
void payloads_read(const persistent_object* node, std::vector<persistent_object*>* out) {
    const std::int32_t count = array_count(node, nodes.payloads_key);
    out->assign(static_cast<std::size_t>(count), nullptr);
    if (count > 0) attr_objects_get(node, nodes.payloads_key, 0, count, out->data());
}
void payloads_write(persistent_object* node, std::int32_t count,
                    persistent_object* const* payloads) {
    attr_array_resize(node, nodes.payloads_key, count);
    if (count > 0) attr_objects_set(node, nodes.payloads_key, 0, count, payloads);
}

// Lets the segment decide what becomes of a new payload on a node that has some. Kind 0 keeps the
// payloads as they are, 1 adds the new one at the end, 2 replaces them with the array and count
// the callback answers. The defaults make an answer left unset count as kind 0.
void payload_merge(persistent_object* node, persistent_object* payload) {
    const std::int32_t segment = word_int(node, N_SEGMENT);
    const SegmentHandler& handler = handler_required(segment);
    if (handler.merge == nullptr)
        report_error_code(__FILE__, __LINE__, NODES_NO_MERGE, "segment %d has no merge callback",
                          segment);
    std::vector<persistent_object*> current;
    payloads_read(node, &current);
    std::int32_t kind = 0, count = 0;
    persistent_object** array = nullptr;
    handler.merge(handler.user, entity_of(node), static_cast<std::int32_t>(current.size()),
                  current.data(), payload, &kind, &count, &array);
    switch (kind) {
        case 0:
            break;
        case 1:
            current.push_back(payload);
            payloads_write(node, static_cast<std::int32_t>(current.size()), current.data());
            break;
        case 2:
            payloads_write(node, count, array);
            break;
        default:
            report_error_code(__FILE__, __LINE__, NODES_BAD_MERGE_KIND,
                              "the merge callback of segment %d answered kind %d", segment, kind);
    }
}

// Answers the entity's node, making one at the tail if there is none. An existing secondary node
// is answered unchanged; an existing main node may have its type raised and the payload merged in.
// Its pre-processed word is not reset, so pre-processing is not repeated for it.
persistent_object* find_or_create(std::uint32_t entity, persistent_object* payload,
                                  std::uint8_t type, bool main) {
    const std::int32_t segment = handle_segment_index(entity);
    persistent_object* table = table_of(main);
    if (persistent_object* node = objset_find(table, &entity)) {
        if (!main) return node;
        persistent_object* cursor = reg(R_CURSOR);
        // The pass is already beyond this node, so the type and payload given are not taken over.
        // With the cursor at stamp 300 a node at 200 is left alone; the cursor's own node, at 300,
        // still accepts them.
        if (cursor != nullptr && stamp_of(node) < stamp_of(cursor)) return node;
        // The type goes up to NODE_PROCESS but is not lowered by a later NODE_PREPROCESS_ONLY.
        // Frozen copies can stand in the main list after node_table_pop, and they stay frozen.
        if (type == NODE_PROCESS && type_of(node) != NODE_FROZEN)
            word_int_set(node, N_TYPE, NODE_PROCESS);
        if (payload != nullptr) {
            if (array_count(node, nodes.payloads_key) > 0)
                payload_merge(node, payload);
            else
                payloads_write(node, 1, &payload);
        }
        return node;
    }
    persistent_object* node = object_create(nodes.node_class);
    // The entity must be set before the node enters the table, which hashes by it. The segment is
    // stored so that later steps find the handler without working it out again.
    object_word_set(node, N_ENTITY, entity);
    word_int_set(node, N_SEGMENT, segment);
    word_int_set(node, N_TYPE, type);
    if (payload != nullptr) payloads_write(node, 1, &payload);
    node_insert_after(main, node, reg(tail_word(main)));
    objset_insert(table, node);
    return node;
}

// Runs the segment's preprocess callback, then attaches the entities that hang on this one. As
// R_RUN_NODE still names this node, entity_node_attach makes them depend on it, so they are
// processed after it.
void entity_node_preprocess(persistent_object* node) {
    const std::uint32_t entity = entity_of(node);
    if (entity == 0) return;
    const SegmentHandler& handler = handler_required(word_int(node, N_SEGMENT));
    if (handler.preprocess != nullptr) {
        std::vector<persistent_object*> payloads;
        payloads_read(node, &payloads);
        handler.preprocess(handler.user, entity, static_cast<std::int32_t>(payloads.size()),
                           payloads.data());
    }
    // Suppression stops the spreading to attached entities; the segment's own callback above has
    // run regardless.
    if (object_word(registry(), R_SUPPRESS) != 0) return;
    // What hangs on the entity follows it, unless the model layer queues it as a feature node.
    std::vector<std::uint32_t> attached;
    attachment_each(
        entity,
        [](std::uint32_t tag, std::int32_t, void* user) {
            static_cast<std::vector<std::uint32_t>*>(user)->push_back(tag);
        },
        &attached);
    // The tags were gathered first because attaching calls out to other code, which should not
    // happen in the middle of the walk over the attachments.
    for (const std::uint32_t tag : attached)
        if (!feature_node_queue_take(tag)) entity_node_attach(tag, nullptr);
}

// Pre-processes the nodes from first onwards that are not yet done, and those that callbacks
// append meanwhile. If a running node moves, nodes it jumped over would be missed: with H, A, B, C
// and A moved behind B, the walk goes on from A to C. So the list is walked again from first, and
// B is found.
void nodes_preprocess(persistent_object* first) {
    std::int32_t passes = 0;
    do {
        nodes.run_node_moved = 0;
        for (persistent_object* n = first; n != nullptr;) {
            // Kept for the case that the node is removed during its callback, when it can no
            // longer be asked for its follower.
            persistent_object* successor = next_of(n);
            if (!preprocessed(n) && entity_of(n) != 0) {
                const std::int32_t type = type_of(n);
                if (type == NODE_PREPROCESS_ONLY || type == NODE_PROCESS) {
                    word_ref_set(registry(), R_RUN_NODE, n);
                    entity_node_preprocess(n);
                } else if (type != NODE_FROZEN) {
                    report_error(__FILE__, __LINE__, "entity nodes: node type %d", type);
                }
                // Still the running node, so it exists. Its follower is read again because the
                // callback may have moved it or added nodes behind it. Frozen nodes were not made
                // the running node and so do not get the mark.
                if (reg(R_RUN_NODE) == n) {
                    object_word_set(n, N_PREPROCESSED, 1);
                    successor = next_of(n);
                    word_ref_set(registry(), R_RUN_NODE, nullptr);
                }
            }
            n = successor;
        }
        word_ref_set(registry(), R_RUN_NODE, nullptr);
        // The test comes before the loop condition: a hundred walks are allowed, and the end of
        // the hundred and first is an error even if nothing moved in it.
        if (++passes > MAX_PREPROCESS_PASSES) internal(__LINE__, "too many pre-processing passes");
    } while (nodes.run_node_moved);
}

// The change listeners open before the segment handlers and close after them, so their begin and
// end enclose the handlers' work.
void handlers_pass(bool begin) {
    if (begin)
        for (const ChangeListener& l : nodes.change_listeners)
            if (l.pass_begin != nullptr) l.pass_begin(l.user);
    for (const SegmentHandler& h : nodes.handlers) {
        node_pass_fn pass = begin ? h.pass_begin : h.pass_end;
        if (h.present && pass != nullptr) pass(h.user);
    }
    if (!begin)
        for (const ChangeListener& l : nodes.change_listeners)
            if (l.pass_end != nullptr) l.pass_end(l.user);
}

// Answers false for a tag without an object or an object that is not an entity record. The class
// is checked first because the type is read from an entity record.
bool entity_class_60_or_26(std::uint32_t entity) {
    const persistent_object* object = store_handle_object(entity);
    if (object == nullptr || !class_is_a(object->class_id, entity_record_class())) return false;
    const std::int16_t type = entity_record_type(object);
    return type == CLASS_VIEW.value || type == CLASS_DIMENSION.value;
}

// Hands the entity to its segment's process callback. An entity of 0 marks a node that was
// removed, and a segment without that callback is passed over.
void node_process(persistent_object* node) {
    const std::uint32_t entity = entity_of(node);
    if (entity == 0) return;
    const std::int32_t type = type_of(node);
    // Traced before the type is looked at, so nodes that are not handed to a handler appear in the
    // trace as well.
    if (nodes.trace_on) node_trace_append(entity, type);
    if (type == NODE_PREPROCESS_ONLY || type == NODE_FROZEN) return;
    if (type != NODE_PROCESS) report_error(__FILE__, __LINE__, "entity nodes: node type %d", type);
    const SegmentHandler& handler = handler_required(word_int(node, N_SEGMENT));
    if (handler.process == nullptr) return;
    std::vector<persistent_object*> payloads;
    payloads_read(node, &payloads);
    handler.process(handler.user, entity, static_cast<std::int32_t>(payloads.size()),
                    payloads.data());
}

// Tells the listeners of one event. A value of 0 reaches them as false with a null pointer;
// another value as true with a pointer to this call's own parameter, so a listener must not keep
// the pointer.
void events_dispatch(std::uint32_t entity, std::int32_t value, std::int32_t event) {
    if (event < 0 || event > 5 || event == 3)
        report_error(__FILE__, __LINE__, "entity nodes: event %d", event);
    // A copy, because a callback may add a listener, which would invalidate a walk over the vector
    // itself. The new listener hears from the next event on.
    const std::vector<EventListener> listeners = nodes.event_listeners;
    for (const EventListener& l : listeners)
        if (l.events[event] != nullptr)
            l.events[event](l.user, entity, value != 0, value != 0 ? &value : nullptr);
}

// The change listeners are told first, then the entity-event listeners of the event.
void notify_and_dispatch(std::uint32_t entity, std::int32_t value, std::int32_t event) {
    notify_change_listeners();
    events_dispatch(entity, value, event);
}

// Reuses a class already defined under the name, so that start-up can run again after the journal
// has put the done flag back.
class_id class_of_name(const char* name, std::int32_t words) {
    const class_id existing = class_by_name(name);
    return existing != CLASS_NONE ? existing : class_define(name, CLASS_NONE, words);
}

}  // namespace

// ==== Start-up
// =====================================================================================

void init_module_600000_once() {
    if (nodes.done) return;
    journal_init();
    store_init_once();
    handle_tables_init();
    // Saved before the change, so that the journal holds the old value to restore.
    journal_save_block(&nodes.done, sizeof nodes.done);
    nodes.done = 1;
    message_range_register(NODES_FACILITY, 5000, message_table_lookup, node_messages);
    nodes.registry_class = class_of_name("node_registry", REGISTRY_WORDS);
    if (class_by_name("entity_node") == CLASS_NONE) {
        nodes.node_class = class_define("entity_node", CLASS_NONE, NODE_WORDS);
        nodes.payloads_key =
            attr_define(nodes.node_class, "node_payloads", ATTR_OBJECT, ATTR_ARRAY, CLASS_NONE, 0);
        nodes.dependents_key = attr_define(nodes.node_class, "node_dependents", ATTR_OBJECT,
                                           ATTR_ARRAY, CLASS_NONE, 0);
        nodes.targets_key =
            attr_define(nodes.node_class, "node_targets", ATTR_OBJECT, ATTR_ARRAY, CLASS_NONE, 0);
    }
    nodes.payload_class = class_of_name("node_payload", 2);
    failure_records_classes_define();
    // The registry is made a root of the store because the tables, the lists and the deferred set
    // are reached through its words. The secondary table is not made here; it appears with the
    // first push or copy.
    nodes.registry = object_create(nodes.registry_class);
    object_make_root(nodes.registry, nullptr);
    word_ref_set(nodes.registry, R_MAIN_TABLE, node_table_create());
    word_ref_set(nodes.registry, R_DEFERRED, idset_create(nullptr));
    nodes.trace.reserve(TRACE_CAPACITY);
    runtime_module_init();
}

// May be called more than once: the one-time part returns early, and the handler of segment 0 and
// the shared payload are made only if missing.
void init_module_600000() {
    init_module_600000_once();
    store_startup_step2();
    if (!segment_handler_present(0)) segment0_handler_register();
    if (nodes.payload_all == nullptr) {
        nodes.payload_all = object_create(nodes.payload_class);
        object_make_root(nodes.payload_all, nullptr);
    }
}

persistent_object* node_payload_all() {
    return nodes.payload_all;
}

// A new payload object for each call, unlike the shared one of node_payload_all, which
// entity_node_release takes care not to delete.
persistent_object* node_payload_pair(std::int32_t first, std::int32_t second) {
    persistent_object* payload = object_create(nodes.payload_class);
    word_int_set(payload, 0, first);
    word_int_set(payload, 1, second);
    return payload;
}

void node_payload_pair_get(const persistent_object* payload, std::int32_t* first,
                           std::int32_t* second) {
    *first = word_int(payload, 0);
    *second = word_int(payload, 1);
}

// Fills the slot of one segment. The index must be in range and the slot free, and the two
// unsupported callbacks must be null; otherwise an error is raised before anything is stored.
void segment_handler_register(std::int32_t index, void* user, node_pass_fn notify,
                              node_pass_fn pass_begin, node_pass_fn pass_end,
                              node_work_fn preprocess, node_work_fn process, void* unsupported_a,
                              void* unsupported_b, node_merge_fn merge) {
    if (index < 0 || index >= NODE_SEGMENTS)
        report_error_code(__FILE__, __LINE__, NODES_BAD_SEGMENT, "segment index %d", index);
    if (nodes.handlers[index].present)
        report_error_code(__FILE__, __LINE__, NODES_HANDLER_PRESENT,
                          "segment %d has a node handler", index);
    // A handler added after the first change would miss that change's notify call, so it is
    // refused.
    if (nodes.notified)
        report_error_code(__FILE__, __LINE__, NODES_LATE_REGISTRATION,
                          "the handler of segment %d comes after the first change", index);
    if (unsupported_a != nullptr)
        report_error_code(__FILE__, __LINE__, NODES_UNSUPPORTED, "first unsupported callback");
    if (unsupported_b != nullptr)
        report_error_code(__FILE__, __LINE__, NODES_UNSUPPORTED, "second unsupported callback");
    SegmentHandler& h = nodes.handlers[index];
    h = {true, user, notify, pass_begin, pass_end, preprocess, process, merge};
    failure_callbacks_clear(index);
}

// Puts the listener in front, so the newest is called first. It is not refused after the first
// change of a journal period, but is then not told of that change. The list is walked in place, so
// a change listener must not be registered from within a notify or pass callback.
void change_listener_register(void* user, node_pass_fn notify, node_pass_fn pass_begin,
                              node_pass_fn pass_end) {
    nodes.change_listeners.insert(nodes.change_listeners.begin(),
                                  {user, notify, pass_begin, pass_end});
}

void entity_event_listener_add(void* user, std::int32_t value, entity_event_fn event0,
                               entity_event_fn event1, entity_event_fn event2,
                               entity_event_fn event4, entity_event_fn event5) {
    nodes.event_listeners.insert(nodes.event_listeners.begin(),
                                 {user, value, {event0, event1, event2, nullptr, event4, event5}});
}

bool segment_handler_present(std::int32_t index) {
    return index >= 0 && index < NODE_SEGMENTS && nodes.handlers[index].present;
}

persistent_object* node_registry_object() {
    return nodes.registry;
}

// ==== Attaching
// ====================================================================================

persistent_object* entity_node_attach(std::uint32_t entity, persistent_object* payload) {
    // Told before the node is made, so listeners hear of the first change before it shows in the
    // table.
    notify_change_listeners();
    // An entity with a node of its own no longer needs to wait in the deferred set.
    deferred_entity_remove(entity);
    persistent_object* node = find_or_create(entity, payload, NODE_PROCESS, true);
    persistent_object* run = reg(R_RUN_NODE);
    // Called from a pre-processing callback, this makes the entity depend on the one being
    // pre-processed and so puts it behind. Attaching the running entity itself makes no link,
    // which would be a node depending on itself.
    if (run != nullptr && run != node) return link_nodes(node, run, true);
    return node;
}

// Attaches for pre-processing alone and tells event 0. A node already due for processing stays so,
// and no link to the running node is made, in contrast to entity_node_attach.
std::int32_t entity_node_attach_plain(std::uint32_t entity, std::int32_t value) {
    notify_change_listeners();
    deferred_entity_remove(entity);
    find_or_create(entity, nullptr, NODE_PREPROCESS_ONLY, true);
    entity_event_dispatch(entity, value, 0);
    return 0;
}

// A first value of 0 means no payload, and the second value is then ignored.
void entity_node_attach_pair(const std::uint32_t* entity, const std::int32_t* pair) {
    persistent_object* payload = pair[0] != 0 ? node_payload_pair(pair[0], pair[1]) : nullptr;
    entity_node_attach(*entity, payload);
}

// Makes b depend on a, so a stands first. A new node for a is for pre-processing alone, while b is
// processed. Neither the change listeners nor the deferred set are touched here.
void entity_node_link_pair(std::uint32_t a, std::uint32_t b) {
    persistent_object* first = find_or_create(a, nullptr, NODE_PREPROCESS_ONLY, true);
    persistent_object* second = find_or_create(b, nullptr, NODE_PROCESS, true);
    link_nodes(second, first, true);
}

// ==== Events
// =======================================================================================

void notify_change_listeners() {
    // Nothing is told before start-up, nor a second time in the same journal period.
    if (nodes.notified || nodes.registry == nullptr) return;
    // The flag is saved and set before the callbacks run, so a callback that itself changes an
    // entity comes back here and returns at once instead of looping.
    journal_save_block(&nodes.notified, sizeof nodes.notified);
    nodes.notified = 1;
    for (const ChangeListener& l : nodes.change_listeners)
        if (l.notify != nullptr) l.notify(l.user);
    for (const SegmentHandler& h : nodes.handlers)
        if (h.present && h.notify != nullptr) h.notify(h.user);
}

void entity_event1_notify(std::uint32_t entity, std::int32_t value) {
    notify_and_dispatch(entity, value, 1);
}
void entity_event4_notify(std::uint32_t entity, std::int32_t value) {
    notify_and_dispatch(entity, value, 4);
}
void entity_event5_notify(std::uint32_t entity, std::int32_t value) {
    notify_and_dispatch(entity, value, 5);
}

// Event 2 is told while the node still exists, so a listener can still query it. The removal is
// not recursive: nodes that depended on this one lose the link and stay.
void drop_entity_node(std::uint32_t entity, std::int32_t value) {
    notify_and_dispatch(entity, value, 2);
    entity_node_tables_remove(entity, 0);
    deferred_entity_remove(entity);
}

void entity_event_dispatch(std::uint32_t entity, std::int32_t value, std::int32_t event) {
    events_dispatch(entity, value, event);
}

// ==== Queries and edits
// ============================================================================

void entity_has_node(std::uint32_t entity, std::uint8_t* has_out) {
    *has_out = nodes.registry != nullptr && node_find(entity, true) != nullptr ? 1 : 0;
}
void entity_has_node_ref(const std::uint32_t* entity, std::int32_t* has_out) {
    std::uint8_t has = 0;
    entity_has_node(*entity, &has);
    *has_out = has;
}

// Answers the number of main nodes and sets the flag from it. Before start-up there are none, so
// it gives 0 and empty.
std::int32_t node_table_empty(std::uint8_t* empty_out) {
    const std::int32_t count = nodes.registry != nullptr && reg(R_MAIN_TABLE) != nullptr
                                   ? objset_count(reg(R_MAIN_TABLE))
                                   : 0;
    *empty_out = count == 0 ? 1 : 0;
    return count;
}

static persistent_object* main_node_required(std::uint32_t entity) {
    persistent_object* node = nodes.registry != nullptr ? node_find(entity, true) : nullptr;
    if (node == nullptr)
        report_error_code(__FILE__, __LINE__, NODES_NO_NODE, "entity %u has no node", entity);
    return node;
}

// The array is new and the caller's to free, but the payloads in it are the node's own objects. A
// node without payloads gives a count of 0 and a null array.
void entity_node_payloads_get(std::uint32_t entity, std::int32_t* count,
                              persistent_object*** array_out) {
    const persistent_object* node = main_node_required(entity);
    std::vector<persistent_object*> payloads;
    payloads_read(node, &payloads);
    *count = static_cast<std::int32_t>(payloads.size());
    *array_out = nullptr;
    if (payloads.empty()) return;
    *array_out = static_cast<persistent_object**>(
        mem_alloc(static_cast<std::int32_t>(payloads.size() * sizeof(persistent_object*))));
    std::copy(payloads.begin(), payloads.end(), *array_out);
}

// Replaces the payloads outright, without asking the segment's merge callback.
void entity_node_payloads_set(std::uint32_t entity, std::int32_t count,
                              persistent_object* const* array) {
    payloads_write(main_node_required(entity), count, array);
}

// Gives the entities this one depends on, with the empty slots left out. One element more than
// needed is allocated, so even a count of 0 comes with an array to free, unlike
// entity_node_payloads_get.
void entity_node_targets_get(std::uint32_t entity, std::int32_t* type, std::int32_t* count,
                             std::uint32_t** array_out) {
    const persistent_object* node = main_node_required(entity);
    *type = type_of(node);
    std::vector<std::uint32_t> targets;
    for (std::int32_t i = 0; i < array_count(node, nodes.targets_key); ++i)
        if (const persistent_object* t = array_at(node, nodes.targets_key, i))
            targets.push_back(entity_of(t));
    *count = static_cast<std::int32_t>(targets.size());
    *array_out = static_cast<std::uint32_t*>(
        mem_alloc(static_cast<std::int32_t>((targets.size() + 1) * sizeof(std::uint32_t))));
    std::copy(targets.begin(), targets.end(), *array_out);
}

void entity_nodes_remove(std::uint32_t entity, std::int32_t recursive) {
    deferred_entity_remove(entity);
    entity_node_tables_remove(entity, recursive);
}

// Looks in both tables, since an entity may have a main node and a secondary one at the same time.
// Without a main node the deferred entry is still dropped.
void entity_node_tables_remove(std::uint32_t entity, std::int32_t recursive) {
    if (nodes.registry == nullptr) return;
    if (persistent_object* node = node_find(entity, true))
        node_remove(node, true, recursive != 0);
    else
        deferred_entity_remove(entity);
    if (persistent_object* node = node_find(entity, false))
        node_remove(node, false, recursive != 0);
}

// Removes the entity's node and deletes the payloads it held. It must be used only when no other
// node shares those payloads; the common one of node_payload_all is left out.
void entity_node_release(const std::uint32_t* entity) {
    if (nodes.registry == nullptr) return;
    persistent_object* node = node_find(*entity, true);
    if (node == nullptr) return;
    std::vector<persistent_object*> payloads;
    payloads_read(node, &payloads);
    // The payloads are detached before they are deleted, so the node does not refer to deleted
    // objects while it is being removed.
    payloads_write(node, 0, nullptr);
    for (persistent_object* payload : payloads)
        if (payload != nullptr && payload != nodes.payload_all && object_is_valid(payload))
            object_delete(payload);
    entity_node_tables_remove(*entity, 0);
}

// Puts the entity off until the next processing run, where deferred_entities_attach makes its
// node. With the trace on, the pairs already noted for the entity are changed to type 7.
void entity_defer(std::uint32_t entity) {
    idset_insert(reg(R_DEFERRED), entity);
    if (nodes.trace_on)
        for (node_trace_pair& pair : nodes.trace)
            if (pair.entity == entity) pair.type = DEFERRED_TYPE;
}

void deferred_entities_attach() {
    persistent_object* deferred = reg(R_DEFERRED);
    // The ids are copied out first because entity_node_attach removes each from the set, which
    // must not change while it is walked.
    std::vector<std::uint32_t> entities;
    idset_for_each(
        deferred,
        [](std::uint32_t id, void* user) {
            static_cast<std::vector<std::uint32_t>*>(user)->push_back(id);
            return 0;
        },
        &entities);
    for (const std::uint32_t entity : entities) entity_node_attach(entity, nullptr);
    for (const std::uint32_t entity : entities) idset_remove(deferred, entity);
}

std::uint8_t deferred_entity_contains(std::uint32_t handle) {
    return nodes.registry != nullptr && idset_contains(reg(R_DEFERRED), handle) ? 1 : 0;
}

void deferred_entity_remove(std::uint32_t handle) {
    if (nodes.registry == nullptr) return;
    persistent_object* deferred = reg(R_DEFERRED);
    if (idset_contains(deferred, handle)) idset_remove(deferred, handle);
}

void node_propagation_suppress_set(std::uint8_t suppress) {
    object_word_set(registry(), R_SUPPRESS, suppress);
}
void node_propagation_suppress_get(std::uint8_t* suppress) {
    *suppress = static_cast<std::uint8_t>(object_word(registry(), R_SUPPRESS));
}

void node_trace_enable(std::uint8_t on) {
    nodes.trace_on = on;
}
void node_trace_append(std::uint32_t entity, std::int32_t type) {
    nodes.trace.push_back({entity, type});
}
void node_trace_clear() {
    nodes.trace.clear();
}
// The array belongs to the trace. It holds good until the next append or clear, which may move or
// drop its elements.
std::int32_t node_trace_get(const node_trace_pair** array_out) {
    *array_out = nodes.trace.data();
    return static_cast<std::int32_t>(nodes.trace.size());
}

// Deletes the main nodes but keeps the table object for reuse. Links between the nodes are not cut
// one by one, as both ends go. The secondary table and the deferred set are not touched. It is
// refused during a pass, whose cursor would point at a deleted node.
void node_table_reset() {
    if (reg(R_CURSOR) != nullptr)
        report_error_code(__FILE__, __LINE__, NODES_UNSUPPORTED, "a reset during a pass");
    persistent_object* table = table_of(true);
    persistent_object* reg_object = registry();
    if (objset_count(table) > 0) {
        for (persistent_object* n = reg(R_MAIN_HEAD); n != nullptr;) {
            // Read before the node is deleted, as the link is stored in the node.
            persistent_object* next = next_of(n);
            objset_remove(table, n);
            object_delete(n);
            n = next;
        }
        for (const std::int32_t word : {R_MAIN_HEAD, R_MAIN_TAIL, R_RUN_NODE, R_CURSOR})
            word_ref_set(reg_object, word, nullptr);
    } else if (reg(R_MAIN_HEAD) != nullptr) {
        internal(__LINE__, "an empty node table with a list");
    }
}

void nodes_discard() {
    node_table_reset();
}

// Sets the main nodes aside and starts an empty main table. The references move and the nodes are
// not copied, so stamps, links and payloads stay as they are. There is one place to set them
// aside, so a second push before a pop is an error.
void node_table_push() {
    if (reg(R_CURSOR) != nullptr)
        report_error_code(__FILE__, __LINE__, NODES_UNSUPPORTED, "a push during a pass");
    if (reg(R_SEC_TABLE) != nullptr)
        report_error_code(__FILE__, __LINE__, NODES_PUSHED_TWICE, "the node table is pushed");
    persistent_object* r = registry();
    word_ref_set(r, R_SEC_TABLE, reg(R_MAIN_TABLE));
    word_ref_set(r, R_SEC_HEAD, reg(R_MAIN_HEAD));
    word_ref_set(r, R_SEC_TAIL, reg(R_MAIN_TAIL));
    word_ref_set(r, R_MAIN_HEAD, nullptr);
    word_ref_set(r, R_MAIN_TAIL, nullptr);
    word_ref_set(r, R_MAIN_TABLE, node_table_create());
    word_ref_set(r, R_DEFERRED, idset_create(nullptr));
}

void node_table_pop() {
    if (reg(R_SEC_TABLE) == nullptr)
        report_error_code(__FILE__, __LINE__, NODES_NOT_PUSHED, "no pushed node table");
    // The reset needs the main table, so it comes before that table is deleted and replaced. The
    // nodes made since the push are dropped here.
    node_table_reset();
    persistent_object* r = registry();
    object_delete(reg(R_MAIN_TABLE));
    word_ref_set(r, R_MAIN_TABLE, reg(R_SEC_TABLE));
    word_ref_set(r, R_MAIN_HEAD, reg(R_SEC_HEAD));
    word_ref_set(r, R_MAIN_TAIL, reg(R_SEC_TAIL));
    for (const std::int32_t word : {R_SEC_TABLE, R_SEC_HEAD, R_SEC_TAIL})
        word_ref_set(r, word, nullptr);
}

// Adds frozen copies of the main nodes, without payloads, to the secondary table and then empties
// the main one. An entity that already has a secondary node keeps it, so several copies in a row
// gather there.
void node_table_copy_to_secondary() {
    if (reg(R_RUN_NODE) != nullptr) internal(__LINE__, "a copy during pre-processing");
    persistent_object* r = registry();
    if (reg(R_SEC_TABLE) == nullptr) word_ref_set(r, R_SEC_TABLE, node_table_create());
    for (persistent_object* n = reg(R_MAIN_HEAD); n != nullptr; n = next_of(n))
        find_or_create(entity_of(n), nullptr, NODE_FROZEN, false);
    // The links need a second walk, because a dependent stands behind its target and would have no
    // copy yet when the target is reached in the first.
    for (persistent_object* n = reg(R_MAIN_HEAD); n != nullptr; n = next_of(n)) {
        persistent_object* copy = node_find(entity_of(n), false);
        for (std::int32_t i = 0; i < array_count(n, nodes.dependents_key); ++i)
            if (const persistent_object* d = array_at(n, nodes.dependents_key, i))
                link_nodes(node_find(entity_of(d), false), copy, false);
    }
    node_table_reset();
}

// Checks the rules of the main list and raises an error at the first one broken: listed nodes are
// in the table, stamps rise strictly, and no node depends on itself.
void node_tables_check() {
    persistent_object* table = table_of(true);
    std::int32_t listed = 0;
    for (persistent_object* n = reg(R_MAIN_HEAD); n != nullptr; n = next_of(n)) {
        if (!objset_contains(table, n)) internal(__LINE__, "a listed node missing from its table");
        if (const persistent_object* p = prev_of(n); p != nullptr && stamp_of(p) >= stamp_of(n))
            internal(__LINE__, "node stamps out of order");
        if (const persistent_object* s = next_of(n); s != nullptr && stamp_of(n) >= stamp_of(s))
            internal(__LINE__, "node stamps out of order");
        cycle_check(n);
        ++listed;
    }
    // Listed nodes are in the table, and rising stamps rule out one listed twice, so equal counts
    // prove that the table holds no unlisted node.
    if (listed != objset_count(table)) internal(__LINE__, "a node of the table is not listed");
}

// The names are indexed by the type number, so the unused numbers need entries too. The type 7
// that entity_defer writes into the trace lies outside and gives "unknown type".
const char* node_type_name(std::int32_t type) {
    static constexpr const char* names[] = {
        "pre-process", "invalid (1)", "invalid (2)", "pre-process and process",
        "invalid (4)", "invalid (5)", "frozen copy"};
    return type >= 0 && type <= 6 ? names[type] : "unknown type";
}

// Prints both lists for diagnosis, and works before start-up, when both count as empty. An entity
// whose tag has no object any more is still listed, as having no valid handle.
void node_lists_dump() {
    for (const bool main : {true, false}) {
        persistent_object* head = nodes.registry != nullptr ? reg(head_word(main)) : nullptr;
        if (head == nullptr) {
            msg_printf("The %s node list is empty.\n", main ? "main" : "secondary");
            continue;
        }
        msg_printf("The %s node list:\n", main ? "main" : "secondary");
        std::int32_t position = 0;
        for (persistent_object* n = head; n != nullptr; n = next_of(n)) {
            const std::uint32_t entity = entity_of(n);
            const persistent_object* object = store_handle_object(entity);
            const char* kind = object == nullptr ? "no valid handle"
                               : class_is_a(object->class_id, entity_record_class())
                                   ? "entity"
                                   : class_name(object->class_id);
            msg_printf("  %d: stamp %d, entity %u, %s, %s\n", ++position, stamp_of(n), entity,
                       node_type_name(type_of(n)), kind);
        }
    }
}

std::uint8_t node_pass_active() {
    return nodes.registry != nullptr && reg(R_CURSOR) != nullptr ? 1 : 0;
}

// Fills at most room entries but answers the full count, so the caller can see that the arrays
// were too small: five nodes and a room of 3 fill three and answer 5.
std::int32_t node_list_get(std::uint32_t* entities, std::int32_t* stamps, std::int32_t room) {
    std::int32_t count = 0;
    for (persistent_object* n = reg(R_MAIN_HEAD); n != nullptr; n = next_of(n), ++count)
        if (count < room) {
            entities[count] = entity_of(n);
            stamps[count] = stamp_of(n);
        }
    return count;
}

// ==== Processing
// ===================================================================================

static void nodes_process_all() {
    // Runs everything that is pending: tells the first change, turns deferred entities into nodes
    // and pre-processes the list. Rounds of processing follow until one adds nothing behind its
    // end, and then the main table is emptied.
    notify_change_listeners();
    deferred_entities_attach();
    nodes_preprocess(reg(R_MAIN_HEAD));
    persistent_object* r = registry();
    for (persistent_object* start = reg(R_MAIN_HEAD); start != nullptr;) {
        handlers_pass(true);
        for (persistent_object* n = start; n != nullptr;) {
            // A node attached during the pass has not been pre-processed yet. Before a view or a
            // dimension the step is run even if that node is done, which brings the new nodes
            // behind it up to date.
            if (!preprocessed(n) || entity_class_60_or_26(entity_of(n))) {
                nodes_preprocess(n);
                // Pre-processing may have moved or removed the node, so the next one is found
                // afresh: the follower of the last processed node or, with no cursor yet, the
                // head.
                persistent_object* cursor = reg(R_CURSOR);
                n = cursor != nullptr ? next_of(cursor) : reg(R_MAIN_HEAD);
                if (n == nullptr) break;
            }
            // Set before the callback, so that calls made from it can tell processed nodes from
            // those still to come, and node_remove knows which node it may not delete.
            word_ref_set(r, R_CURSOR, n);
            node_process(n);
            if (entity_of(n) != 0) {
                n = next_of(n);
                continue;
            }
            // Removed while it was processed: the loop deletes it now.
            persistent_object* successor = next_of(n);
            node_unlink(true, n);
            object_delete(n);
            // The cursor steps back to the node before the successor, so that its follower is
            // again the next node due. It is null if the deleted node was the first or the last of
            // the list.
            word_ref_set(r, R_CURSOR, successor != nullptr ? prev_of(successor) : nullptr);
            n = successor;
        }
        // The last node of this round. The end callbacks may append nodes, and another round then
        // starts behind it: if C was last and a callback adds D, the next round begins at D.
        persistent_object* ended = reg(R_CURSOR);
        if (ended == nullptr) ended = reg(R_MAIN_TAIL);
        // With no node left there is no place to go on from, so whatever the end callbacks add is
        // found at the head.
        const bool appended_to_empty = ended == nullptr;
        word_ref_set(r, R_CURSOR, nullptr);
        handlers_pass(false);
        start = appended_to_empty ? reg(R_MAIN_HEAD) : next_of(ended);
    }
    node_table_reset();
}

// Does nothing when called while a node is being pre-processed or processed, so a callback cannot
// start a run inside the run.
void process_pending_nodes() {
    if (reg(R_RUN_NODE) != nullptr || reg(R_CURSOR) != nullptr) return;
    // An error that unwinds out of a pass leaves the nodes as it found them but ends the pass:
    // with the cursor still set, every later run would return at once and no reset could clear
    // the tables.
    if (guard_cleanup([] { nodes_process_all(); })) return;
    persistent_object* r = registry();
    persistent_object* cursor = reg(R_CURSOR);
    // The node was removed during its own processing and then the error came, so the loop did not
    // reach the point where it deletes it. The entity 0 shows this.
    if (cursor != nullptr && entity_of(cursor) == 0) {
        node_unlink(true, cursor);
        object_delete(cursor);
    }
    word_ref_set(r, R_CURSOR, nullptr);
    word_ref_set(r, R_RUN_NODE, nullptr);
    error_reraise();
}
