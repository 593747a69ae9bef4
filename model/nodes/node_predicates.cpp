// Node predicates on type-name fragments, class operation 15 of a node, and the order and
// matching of the link records that kernel entities carry back to the nodes that use them.
#include "model/nodes/node_predicates.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_inner.h"
#include "model/rebuild/rebuild.h"
#include "objdb/class_ops.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/report.h"

namespace {

// Answers questions about model nodes, the links that end at them, and the (handle, value) records
// that tie kernel entities to them. Most functions read the object store directly and keep no
// state here; only the predecessor linking writes into nodes. The record order and the link-key
// order call each other, because a record's value can itself name a link whose ends are compared
// as records. Matching reads an entity's records from the kernel, and the pair search sorts a
// body's or identity's items with it. Link predicates share one signature, so a single list search
// serves them.
std::uint8_t type_contains(const persistent_object* node, fixed_text fragment) {
    return node_type_contains(node, fragment) ? 1 : 0;
}

// The object a record's handle names; a handle that names none is the generic error.
persistent_object* object_required(std::int32_t handle) {
    // Records hold signed words while the lookup takes an unsigned handle, hence the cast. Callers
    // use the result without a null check and rely on the error below for a handle that names
    // nothing.
    persistent_object* object = handle_lookup_or_null(static_cast<std::uint32_t>(handle));
    if (object == nullptr)
        report_error(__FILE__, __LINE__, "a link record names handle %d, which names no object",
                     handle);
    return object;
}

// Compares instead of subtracting, so values far apart cannot overflow: the smallest 32-bit
// integer against 1 gives -1.
std::int32_t signed_order(std::int32_t first, std::int32_t second) {
    return first < second ? -1 : (first > second ? 1 : 0);
}

// One-ended links by their first ends (end node as an object id, slot, index): the end nodes in
// node order, then the slots.
std::int32_t first_ends_compare(const persistent_object* first, const persistent_object* second) {
    std::int32_t end_a[3] = {};
    std::int32_t end_b[3] = {};
    link_first_end_get(first, end_a);
    link_first_end_get(second, end_b);
    // Equal ids mean the same end node, so the lookup and the node order are skipped. Different
    // nodes that tie in the node order also fall through to the slots. The index in the third word
    // is left to the caller, which breaks ties with link_index_difference.
    if (end_a[0] != end_b[0]) {
        const std::int32_t by_node =
            node_order_compare(object_at(static_cast<std::uint32_t>(end_a[0])),
                               object_at(static_cast<std::uint32_t>(end_b[0])));
        if (by_node != 0) return by_node;
    }
    return signed_order(end_a[1], end_b[1]);
}

// The two (node handle, value) pairs of a two-ended link's key, the smaller first.
void key_pairs_ordered(const persistent_object* link, std::int32_t pairs[2][2]) {
    // Each end becomes a handle here, because link_record_compare looks nodes up by handle,
    // whereas the link itself refers to its ends as objects.
    pairs[0][0] = static_cast<std::int32_t>(object_to_handle(object_ref(link, LINK_END_NODE)));
    pairs[0][1] = static_cast<std::int32_t>(object_word(link, LINK_TWO_SLOT_A));
    pairs[1][0] = static_cast<std::int32_t>(object_to_handle(object_ref(link, LINK_END_NODE_B)));
    pairs[1][1] = static_cast<std::int32_t>(object_word(link, LINK_TWO_SLOT_B));
    const std::int32_t order = link_record_compare(pairs[0], pairs[1]);
    if (order < -1 || order > 1)
        report_error(__FILE__, __LINE__, "link %u: its ends compare as %d", object_id(link), order);
    // Sorting the pairs makes the key independent of which end was stored first: a link with ends
    // (a, 4), (b, 5) and one with (b, 5), (a, 4) yield the same pairs. Node and value are swapped
    // together, so a slot stays with its node.
    if (order > 0)
        for (std::int32_t k = 0; k < 2; ++k) std::swap(pairs[0][k], pairs[1][k]);
}

// Gives the distance, not just a sign: indexes 0 and 3 give -3. Callers of the record order should
// therefore test the sign and not compare with -1 or 1.
std::int32_t link_index_difference(const persistent_object* first,
                                   const persistent_object* second) {
    return static_cast<std::int32_t>(object_word(first, LINK_INDEX)) -
           static_cast<std::int32_t>(object_word(second, LINK_INDEX));
}

}  // namespace

// The suffix letters of these tests do not follow those of the fragments. The tests do not exclude
// one another either: a type name SKETCHED_POINT passes both this one and node_type_contains_c.
std::uint8_t node_type_contains_a(const persistent_object* node) {
    return type_contains(node, type_text_c);
}
std::uint8_t node_type_contains_b(const persistent_object* node) {
    return type_contains(node, type_text_d);
}
std::uint8_t node_type_contains_c(const persistent_object* node) {
    return type_contains(node, type_text_g);
}
std::uint8_t node_type_contains_d(const persistent_object* node) {
    return type_contains(node, type_text_h);
}
std::uint8_t node_type_contains_e(const persistent_object* node) {
    return type_contains(node, type_text_i);
}
std::uint8_t node_end_type_contains_d(const persistent_object* link) {
    // The null test must come first because the end node is read out of the link. A link without
    // an end node needs no test of its own, since the type test takes a null node.
    if (link == nullptr) return 0;
    return node_type_contains_d(object_ref(link, LINK_END_NODE));
}
// The entity pointer is dereferenced at once and must not be null. An entity for which no node is
// found gives 0.
std::uint8_t entity_node_type_contains_c(const std::uint32_t* entity) {
    return node_type_contains_c(node_from_entity(*entity));
}

// The result of the class operation is dropped, so callers learn nothing about how the class
// handled the flag.
void node_op15_on(persistent_object* node) {
    (void)class_op_call_15_own_class(node, 1);
}
void node_op15_off(persistent_object* node) {
    (void)class_op_call_15_own_class(node, 0);
}

// Stores a handle, not an object id, as link_record_compare and link_record_copy expect. Just two
// words are written; the third word of a longer record is left to the caller.
void handle_pair_make(persistent_object* node, std::int32_t value, std::int32_t,
                      std::int32_t record[2]) {
    record[0] = static_cast<std::int32_t>(object_to_handle(node));
    record[1] = value;
}

void link_record_copy(const std::int32_t source[2], std::int32_t record[2]) {
    // Going from handle to object and back makes a handle that names nothing an error instead of
    // copying it on. The value is copied unchecked, even where it would name a link.
    record[0] = static_cast<std::int32_t>(object_to_handle(object_required(source[0])));
    record[1] = source[1];
}

std::int32_t link_record_compare(const std::int32_t* first, const std::int32_t* second) {
    // Identical records are equal before anything is looked up, so this holds even when the handle
    // or the value names no object. Past this line both handles must name objects.
    if (first[0] == second[0] && first[1] == second[1]) return 0;
    const persistent_object* node_a = object_required(first[0]);
    const persistent_object* node_b = object_required(second[0]);
    // Two different nodes can tie in the node order; the comparison then goes on to the values,
    // and the type of the first node alone decides how both values are read.
    if (node_a != node_b) {
        const std::int32_t by_node = node_order_compare(node_a, node_b);
        if (by_node != 0) return by_node;
    }
    // For these node types the value is the handle of a two-ended link, so both values must name
    // objects or the generic error is raised. Links are ordered by their keys first, and the index
    // separates links with equal keys.
    if (node_type_is(node_a, type_name_link2_a) || node_type_is(node_a, type_name_link2_b)) {
        const persistent_object* link_a = object_required(first[1]);
        const persistent_object* link_b = object_required(second[1]);
        const std::int32_t by_key = link_key_pairs_compare(link_a, link_b);
        return by_key != 0 ? by_key : link_index_difference(link_a, link_b);
    }
    // Here the value names a one-ended link. With the same end node, slots 4 and 2 give 1; with
    // slot 4 on both and indexes 0 and 3, the ends tie and the result is -3.
    if (node_type_is(node_a, type_name_link1)) {
        const persistent_object* link_a = object_required(first[1]);
        const persistent_object* link_b = object_required(second[1]);
        const std::int32_t by_end = first_ends_compare(link_a, link_b);
        return by_end != 0 ? by_end : link_index_difference(link_a, link_b);
    }
    return signed_order(first[1], second[1]);
}

std::int32_t link_key_pairs_compare(const persistent_object* first,
                                    const persistent_object* second) {
    std::int32_t pairs_a[2][2] = {};
    std::int32_t pairs_b[2][2] = {};
    key_pairs_ordered(first, pairs_a);
    key_pairs_ordered(second, pairs_b);
    // The second pairs count only when the first ones tie. With plain nodes a before b and c, the
    // key (a, 4), (b, 5) comes before (a, 6), (c, 7) because 4 is below 6, and b and c are not
    // compared.
    for (std::int32_t k = 0; k < 2; ++k) {
        const std::int32_t order = link_record_compare(pairs_a[k], pairs_b[k]);
        if (order != 0) return order;
    }
    return 0;
}

std::int32_t node_links_match(kernel_tag entity, persistent_object* node, std::int32_t value,
                              std::int32_t) {
    std::int32_t* records = nullptr;
    std::int32_t count = 0;
    // The flag false asks for the whole list; true would bring just the smallest record. The array
    // belongs to this function and is freed below, whether or not a match was found.
    handle_links_list(entity, false, &records, &count);
    const auto handle = static_cast<std::int32_t>(object_to_handle(node));
    std::int32_t found = 0;
    // Records lie three words apart: handle, value, and a third word that plays no part in the
    // match. Handle and value must agree within one record, so an entity carrying (first, 1) and
    // (second, 2) does not match (first, 2).
    for (std::int32_t k = count - 1; k >= 0 && found == 0; --k)
        if (records[k * 3] == handle && records[k * 3 + 1] == value) found = 1;
    if (records != nullptr) mem_free(records);
    return found;
}

// ---- Identity and group through the referenced nodes
std::vector<persistent_object*> node_referenced_nodes(persistent_object* node) {
    persistent_object* set = objset_create(nullptr);
    definition_references_collector_get(node)(node, set);
    std::uint32_t cell = 0;
    // The set is copied into a list so that its members can be read by position. The set can go
    // right away, but the list must live until the loop is done.
    object_set_to_list(set, &cell);
    object_delete(set);
    std::vector<persistent_object*> nodes;
    persistent_object* head = object_at(cell);
    const std::int32_t count =
        head == nullptr ? 0 : static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT));
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* member = object_list_at(head, k);
        // The class must be exactly the model node class; members of other classes, derived ones
        // included, are skipped.
        if (member != nullptr && member->class_id == model_node_class()) nodes.push_back(member);
    }
    object_list_delete_all(&cell);
    return nodes;
}

namespace {

// The walk of both lookups: own(node) answers for a live node itself; a live referenced node
// answers its identity, a dead one is walked in turn. A node met twice (references that come back
// round among dead nodes) answers nothing the second time.
template <typename Own>
std::int32_t referenced_walk(persistent_object* node, fixed_text stop, Own&& own,
                             std::vector<const persistent_object*>* passed) {
    // The list of passed nodes is shared by the whole walk, not kept per branch, so a dead node
    // reachable by two paths is examined once and the recursion ends even on a cycle.
    if (std::find(passed->begin(), passed->end(), node) != passed->end()) return 0;
    passed->push_back(node);
    std::int32_t out = 0;
    if (node_is_live(node) != 0) out = own(node);
    // A node whose type holds the stop fragment ends the walk here with whatever it answered
    // itself, possibly 0. A live node that answered 0 and does not hold it still goes on to its
    // references.
    if (out != 0 || node_type_contains(node, stop)) return out;
    for (persistent_object* referenced : node_referenced_nodes(node)) {
        // A live referenced node is asked directly and its own references are not followed. When
        // it gives 0, the search moves on to the next reference; the first nonzero answer wins.
        if (node_is_live(referenced) != 0)
            node_identity_resolve(referenced, &out);
        else
            out = referenced_walk(referenced, stop, own, passed);
        if (out != 0) return out;
    }
    return 0;
}

}  // namespace

void node_result_link_get(persistent_object* node, std::int32_t* out) {
    std::vector<const persistent_object*> passed;
    *out = referenced_walk(
        node, type_text_b,
        [](persistent_object* live) {
            std::int32_t identity = 0;
            node_identity_resolve(live, &identity);
            return identity;
        },
        &passed);
}

void node_group_find_deep(persistent_object* node, std::int32_t* out) {
    std::vector<const persistent_object*> passed;
    *out = referenced_walk(
        node, type_text_a,
        [](persistent_object* live) {
            std::int32_t group = 0;
            node_group_number_get(live, &group);
            return group;
        },
        &passed);
}

void node_group_predecessors_link(persistent_object* node) {
    persistent_object* model = session_current_model_get();
    persistent_object* current = nullptr;
    if (model != nullptr) model_current_get(model, &current);
    if (current == nullptr) return;
    persistent_object* first = nullptr;
    object_group_first_in_order(current, &first);
    // This test must precede the loop, which itself fills the predecessor list. It also makes a
    // second call for the same node do nothing.
    if (node == first || object_word(node, MODEL_NODE_PREDECESSORS) != 0) return;
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    object_group_members(current, &count, &members);
    const auto key = [](const persistent_object* n) {
        return static_cast<std::int32_t>(object_word(n, NODE_ORDER_KEY));
    };
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* member = members[k];
        // The node is usually a member of the group too, and its equal key keeps it from being
        // linked to itself. For a node with key 5 among members 1, 2 (an instance node), 3 and 9,
        // the members 1 and 3 are taken.
        if (member == nullptr || node_type_is(member, type_name_t8) || key(member) >= key(node))
            continue;
        if (object_list_index_of(node, object_ref(member, MODEL_NODE_SUCCESSORS)) >= 0) continue;
        if (persistent_object* definition = object_ref(node, NODE_DEFINITION))
            object_barrier(definition);
        // Appending to an empty list word creates the list and changes the word, so the word is
        // passed by address and then written back. Both directions are stored in the same pass,
        // keeping successors and predecessors matched.
        std::uint32_t successors = object_word(member, MODEL_NODE_SUCCESSORS);
        object_list_append(node, &successors);
        object_word_set(member, MODEL_NODE_SUCCESSORS, successors);
        std::uint32_t predecessors = object_word(node, MODEL_NODE_PREDECESSORS);
        object_list_append(member, &predecessors);
        object_word_set(node, MODEL_NODE_PREDECESSORS, predecessors);
    }
    if (members != nullptr) mem_free(members);
}

std::uint8_t node_is_module_27_kind(const persistent_object* node) {
    // The class is looked up by name on each call, since it may be defined after this code first
    // runs. A cached CLASS_NONE would keep answering 0.
    const class_id module = class_by_name("module_class_27");
    const persistent_object* definition =
        node == nullptr ? nullptr : object_ref(node, NODE_DEFINITION);
    if (module == CLASS_NONE || definition == nullptr) return 0;
    return class_is_a(definition->class_id, module) != 0 ? 1 : 0;
}

// ---- Owner and end lookups
namespace {

// An end object owns the link when it is a model node that carries an entity; its entity handle,
// 0 when it does not.
std::uint32_t owner_entity(const persistent_object* end) {
    // Classes derived from the model node class count here, unlike in node_referenced_nodes. The
    // class is tested before the entity word is read, because that word has its meaning only in a
    // model node.
    if (end == nullptr || class_is_a(end->class_id, model_node_class()) == 0) return 0;
    return object_word(end, MODEL_NODE_ENTITY);
}

// The ends are word positions in the link, tried in the order given, so the caller's list sets the
// priority. With entities 4101 and 4102 on the two ends the answer is 4101; with 0 and 4102 it is
// 4102 if the second end is listed, else nothing.
std::int32_t owner_among(const persistent_object* link, std::initializer_list<std::int32_t> ends,
                         std::uint32_t* out) {
    *out = 0;
    if (link == nullptr) return 0;
    for (const std::int32_t end : ends)
        if (const std::uint32_t entity = owner_entity(object_ref(link, end)); entity != 0) {
            *out = entity;
            return 1;
        }
    return 0;
}

}  // namespace

std::int32_t node_owner_find(const persistent_object* link, std::uint32_t* out) {
    return owner_among(link, {LINK_END_NODE, LINK_END_NODE_B}, out);
}

std::int32_t node_end_link_get(const persistent_object* link, std::uint32_t* out) {
    return owner_among(link, {LINK_END_NODE}, out);
}

std::uint32_t entity_owned_link_find(std::uint32_t entity) {
    // Only an axis entity keeps links whose owner gives its axis.
    constexpr model_class OWNED_AXIS = CLASS_SILHOUETTE_PAIR;
    if (entity == 0 || entity_type(entity) != OWNED_AXIS.value) return 0;
    persistent_object* node = node_from_entity(entity);
    if (node == nullptr) return 0;
    persistent_object* head = object_ref(node, MODEL_NODE_TWO_ENDED);
    for (persistent_object* element = head == nullptr ? nullptr : object_ref(head, LIST_HEAD_FIRST);
         element != nullptr; element = object_ref(element, LIST_ELEMENT_NEXT)) {
        persistent_object* link = object_ref(element, LIST_ELEMENT_PAYLOAD);
        std::uint32_t owner = 0;
        // Only the existence of an owner matters here. Its entity is dropped, and the handle
        // returned is that of the link.
        if (node_owner_find(link, &owner) != 0) return model_object_handle_checked(link);
    }
    return 0;
}

// ---- Link predicates
namespace {

// A null link compares as unequal, so link_list_find can pass on an element's payload without
// testing it.
std::int32_t word_equals(const persistent_object* link, std::int32_t word, std::int32_t value) {
    return link != nullptr && object_word(link, word) == static_cast<std::uint32_t>(value) ? 1 : 0;
}

}  // namespace

// The first value is the end node's object id, as the link word holds it, not the handle used in
// link records. Passing words of a link record here would compare different kinds of number.
std::int32_t link_pair_equals(const persistent_object* link, const std::int32_t* value) {
    return word_equals(link, LINK_END_NODE, value[0]) & word_equals(link, LINK_ONE_SLOT, value[1]);
}
std::int32_t link_entity_slot_equals(const persistent_object* link, const std::int32_t* value) {
    return word_equals(link, LINK_ONE_MIRROR, *value);
}
std::int32_t link_reference_equals(const persistent_object* link, const std::int32_t* value) {
    return word_equals(link, LINK_ONE_REFERENCE, *value);
}
std::int32_t link_entity_handle_equals(const persistent_object* link, const std::int32_t* value) {
    return word_equals(link, LINK_TWO_MIRROR, *value);
}
std::int32_t link_reference2_equals(const persistent_object* link, const std::int32_t* value) {
    return word_equals(link, LINK_TWO_REFERENCE, *value);
}

std::int32_t link_record_matches(const persistent_object* link, const std::int32_t* value) {
    // Node and slot positions are exchanged together. A link with ends a, b and slots 4, 5 matches
    // (a, b, 4, 5) and (b, a, 5, 4), but not (b, a, 4, 5), where the slots have left their nodes.
    const auto key_at = [link, value](std::int32_t node_a, std::int32_t node_b, std::int32_t slot_a,
                                      std::int32_t slot_b) {
        return word_equals(link, node_a, value[0]) & word_equals(link, node_b, value[1]) &
               word_equals(link, slot_a, value[2]) & word_equals(link, slot_b, value[3]);
    };
    return key_at(LINK_END_NODE, LINK_END_NODE_B, LINK_TWO_SLOT_A, LINK_TWO_SLOT_B) |
           key_at(LINK_END_NODE_B, LINK_END_NODE, LINK_TWO_SLOT_B, LINK_TWO_SLOT_A);
}

// The value must have as many words as the predicate reads: one for the mirror and reference
// tests, two for link_pair_equals, four for link_record_matches. The answer is the list element,
// so the caller reads the link from its payload.
void link_list_find(link_value_predicate predicate, const std::int32_t* value,
                    persistent_object* head, persistent_object** element_out) {
    *element_out = nullptr;
    for (persistent_object* element = head == nullptr ? nullptr : object_ref(head, LIST_HEAD_FIRST);
         element != nullptr; element = object_ref(element, LIST_ELEMENT_NEXT))
        if (predicate(object_ref(element, LIST_ELEMENT_PAYLOAD), value) != 0) {
            *element_out = element;
            return;
        }
}

// ---- The pair search split by two keys
void node_pair_links_split(persistent_object* node_a, std::int32_t value_a, std::int32_t third_a,
                           persistent_object* node_b, std::int32_t value_b, std::int32_t third_b,
                           kernel_tag context, kernel_tag** array_a, std::int32_t* count_a,
                           kernel_tag** array_b, std::int32_t* count_b) {
    std::int32_t kind = 0;
    // A failed class query counts as kind 0, so the choice below does not depend on what the call
    // left behind.
    if (kernel_entity_class(context, &kind) != 0) kind = 0;
    std::int32_t count = 0;
    kernel_tag* items = nullptr;
    std::int32_t status = 0;
    if (kind == KERNEL_IDENTITY)
        status = kernel_entity_pair_query(context, &count, &items);
    else if (kind == KERNEL_BODY)
        status = kernel_entity_items_b(context, &count, &items);
    else
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "the split pair search: kernel entity %d of kind %d is no body or "
                          "identity",
                          context, kind);
    if (status != 0) {
        check_kernel_status(&status);
        // If the status check returns, the context is treated as having no items, and both answers
        // are still written, as empty.
        count = 0;
    }
    std::vector<kernel_tag> first;
    std::vector<kernel_tag> second;
    for (std::int32_t k = 0; k < count; ++k) {
        // The first key takes precedence, so an item carrying both records goes to the first array
        // only and the two arrays never share an item. Each keeps the order in which the kernel
        // listed the items.
        if (node_links_match(items[k], node_a, value_a, third_a) != 0)
            first.push_back(items[k]);
        else if (node_links_match(items[k], node_b, value_b, third_b) != 0)
            second.push_back(items[k]);
    }
    // The tags were copied into the vectors by value, so the kernel's array can be freed before
    // the answers are built.
    if (items != nullptr) mem_free(items);
    nodes_inner::kernel_tags_answer(first, array_a, count_a);
    nodes_inner::kernel_tags_answer(second, array_b, count_b);
}
