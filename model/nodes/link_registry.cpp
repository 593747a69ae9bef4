// One-ended links: lookups by key with the -1 to 0 fallback, creation into the model's and the
// node's lists and set A, families of one (node, slot), the move of a node's links to another
// slot, detaching, the link attributes that the nodes write on the faces of their results, and
// the target a link names within a body. The classes, sets and referrer map are in links.cpp.
#include "model/nodes/nodes.h"

#include <algorithm>
#include <array>
#include <vector>

#include "entitydb/worksets.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/merge_sort.h"
#include "model/nodes/nodes_inner.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/identity_lookup.h"

using nodes_inner::holder_list_append;
using nodes_inner::holder_list_remove;

namespace {

// Single source of the definition, so that the reading, writing, rewriting and deleting of link
// records below all address the same kernel attribute.
std::int32_t link_attribute_definition() {
    return node_attribute_definition(NODE_ATTRIBUTE_LINK);
}

// Zero means success. The status goes by address and the answer is dropped, so the check itself
// has to deal with a failure; the callers here simply go on after it.
void link_kernel_status_check(std::int32_t status) {
    if (status != 0) (void)check_kernel_status(&status);
}

// The object whose list of slot users a link of the node joins: the link the slot's handle names,
// when the node's class has handle slots; null otherwise.
persistent_object* link_slot_object(persistent_object* node, std::int32_t slot) {
    // A slot is read as a handle only when the node's class has the property; for other classes it
    // is a plain number, and looking it up could hit an unrelated object.
    if (node == nullptr || class_prop_get(PROPERTY_HANDLE_SLOTS, node) == 0) return nullptr;
    persistent_object* named = handle_lookup_or_null(static_cast<std::uint32_t>(slot));
    // A handle can name something other than a link, which has no list of slot users to join, so
    // it answers null like a missing one.
    if (named == nullptr || class_is_a(named->class_id, link_object_class()) == 0) return nullptr;
    return named;
}
// The two kinds of link keep their slot users in different words. Callers must pass the link that
// owns the list, not the one that joins it.
std::int32_t link_slot_users_word(const persistent_object* link) {
    return link_is_two_ended(link) ? LINK_TWO_SLOT_USERS : LINK_ONE_SLOT_USERS;
}

// Makes the link without asking whether its key is taken; callers that need a unique key look it
// up first. The new link joins the current model's list, the node's children, the slot users of a
// link named by the slot, and set A. link_object_detach undoes the same four, so a list added here
// needs its removal there.
persistent_object* link_one_ended_make(persistent_object* node, std::int32_t slot,
                                       std::int32_t index) {
    persistent_object* link = model_item_create(link_one_ended_class());
    object_word_set(link, LINK_END_NODE, object_id(node));
    object_word_set(link, LINK_ONE_SLOT, static_cast<std::uint32_t>(slot));
    object_word_set(link, LINK_INDEX, static_cast<std::uint32_t>(index));
    holder_list_append(session_current_model_get(), MODEL_RECORD_ONE_ENDED, link);
    holder_list_append(node, MODEL_NODE_CHILDREN, link);
    if (persistent_object* named = link_slot_object(node, slot))
        holder_list_append(named, link_slot_users_word(named), link);
    // Set A finds links by node, slot and index, so the link enters it only after all three words
    // are written.
    link_set_a_add(link);
    return link;
}

// The payloads of an object list whose cell is a word of the holder, in list order.
std::vector<persistent_object*> link_list_payloads(const persistent_object* holder,
                                                   std::int32_t word) {
    // A copy of the payloads, so callers can work on the links without holding a place in the
    // list. An unset cell gives an empty answer, and payloads are not filtered, which is why
    // node_links_reslot tests for null.
    std::vector<persistent_object*> payloads;
    persistent_object* head = object_at(object_word(holder, word));
    for (persistent_object* element = head == nullptr ? nullptr : object_ref(head, LIST_HEAD_FIRST);
         element != nullptr; element = object_ref(element, LIST_ELEMENT_NEXT))
        payloads.push_back(object_ref(element, LIST_ELEMENT_PAYLOAD));
    return payloads;
}

// The entity's link records, unsorted, as (node handle, slot) pairs.
std::vector<std::int32_t> link_attribute_pairs(kernel_tag entity) {
    std::int32_t* values = nullptr;
    std::int32_t instances = 0, per_instance = 0, error = 0;
    node_attr_get_all(entity, link_attribute_definition(), &values, &instances, &per_instance,
                      &error);
    std::vector<std::int32_t> pairs;
    // The values come as one flat array, with instance k starting at k * per_instance. With two
    // values each, the third record is values[4] and values[5]. The pairs keep the order of the
    // instances.
    for (std::int32_t k = 0; k < instances; ++k) {
        pairs.push_back(values[k * per_instance]);
        pairs.push_back(values[k * per_instance + 1]);
    }
    mem_free(values);
    return pairs;
}

}  // namespace

// Answers the faces of the body that carry a record of exactly this node handle and slot. They
// come in the kernel's order, so a caller that needs geometric order must sort them. A zero body
// or a failed face query gives no candidates.
std::vector<kernel_tag> nodes_inner::link_candidates_in(kernel_tag body, std::uint32_t node_handle,
                                                        std::int32_t slot) {
    std::vector<kernel_tag> found;
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    if (body == 0 || kernel_entity_items_b(body, &count, &faces) != 0) return found;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::vector<std::int32_t> pairs = link_attribute_pairs(faces[k]);
        for (std::size_t at = 0; at + 1 < pairs.size(); at += 2)
            if (static_cast<std::uint32_t>(pairs[at]) == node_handle && pairs[at + 1] == slot) {
                found.push_back(faces[k]);
                // One matching record is enough: going on would list a face with two equal records
                // twice and shift the positions that links are matched to.
                break;
            }
    }
    mem_free(faces);
    return found;
}

namespace {

// Copies the links to a heap array that the caller releases with mem_free. No links gives a null
// array and a count of zero, and nothing is allocated.
void link_array_answer(const std::vector<persistent_object*>& links, persistent_object*** array_out,
                       std::int32_t* count_out) {
    *count_out = static_cast<std::int32_t>(links.size());
    *array_out = nullptr;
    if (links.empty()) return;
    auto* array = static_cast<persistent_object**>(
        mem_alloc_pool1(static_cast<std::int32_t>(links.size() * sizeof(persistent_object*))));
    std::copy(links.begin(), links.end(), array);
    *array_out = array;
}

// The distinct links the entity's records name, creating missing ones when asked.
// The distinct links that find (node, slot, index) answers for the entity's link records, in
// record order; a record it answers null for is skipped.
template <typename Find>
std::vector<persistent_object*> link_records_links(kernel_tag entity, Find&& find) {
    std::int32_t* records = nullptr;
    std::int32_t count = 0;
    entity_link_records_get(entity, &records, &count);
    std::vector<persistent_object*> links;
    // Records come as triples, so record k starts at k * 3; for k = 2 the node handle is at 6, the
    // slot at 7 and the index at 8.
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* node = handle_lookup_or_null(static_cast<std::uint32_t>(records[k * 3]));
        persistent_object* link = find(node, records[k * 3 + 1], records[k * 3 + 2]);
        // Two equal records on an entity lead to the same link, which is kept once, at the place
        // of its first record. The search is linear, which suits the short lists an entity
        // carries.
        if (link != nullptr && std::find(links.begin(), links.end(), link) == links.end())
            links.push_back(link);
    }
    mem_free(records);
    return links;
}
// The index in each record comes from link_family_index_of and is therefore zero or more, so the
// fallback from -1 does not come into play here.
std::vector<persistent_object*> link_records_links(kernel_tag entity, bool create) {
    return link_records_links(
        entity, [create](persistent_object* node, std::int32_t slot, std::int32_t index) {
            persistent_object* link = nullptr;
            if (create)
                (void)link_lookup_or_create(node, slot, index, &link);
            else
                relation_lookup(node, slot, index, &link);
            return link;
        });
}

}  // namespace

// ---- Lookups and creation
// --------------------------------------------------------------------------

void relation_lookup(persistent_object* node, std::int32_t slot, std::int32_t index,
                     persistent_object** out) {
    *out = link_set_a_lookup(node, slot, index);
    // The fallback goes one way. With only index 0 registered, asking for -1 answers that link;
    // with only -1 registered, asking for 0 answers null, as does asking for 2 in both cases.
    if (*out == nullptr && index == -1) *out = link_set_a_lookup(node, slot, 0);
}

// Because the lookup falls back, asking for index -1 answers an existing link of index 0 instead
// of making a new one. A link of index -1 is made only when neither exists.
persistent_object* link_lookup_or_create(persistent_object* node, std::int32_t slot,
                                         std::int32_t index, persistent_object** out) {
    relation_lookup(node, slot, index, out);
    if (*out == nullptr) *out = link_one_ended_make(node, slot, index);
    return *out;
}

// The value is the slot and the state the index, as they are passed on to link_one_ended_make. An
// existing link of the key is not looked for, so callers such as node_links_array do that first.
void one_ended_link_create(persistent_object* node, std::int32_t value, std::int32_t state,
                           persistent_object** out) {
    // The new link is appended to the current model's list as well as to the node's, so both must
    // belong to the same owner, or one link would be spread over two models.
    persistent_object* model = session_current_model_get();
    if (model == nullptr || object_owner(node) != object_owner(model))
        report_error(__FILE__, __LINE__, "node %u is not of the current model", object_id(node));
    *out = link_one_ended_make(node, value, state);
}

// Finds or makes the link of index 0; the second argument is not read.
void relation_lookup_exists_warn(persistent_object* node, persistent_object*, std::int32_t slot,
                                 persistent_object** out) {
    (void)link_lookup_or_create(node, slot, /*index=*/0, out);
}

void link_create_unique(persistent_object* node, std::int32_t slot, std::int32_t index,
                        persistent_object** out) {
    // Asks the set for the exact key, without the fallback from -1 to 0. A link of index -1 can
    // thus be made beside one of index 0, and the two do not count as duplicates.
    if (persistent_object* held = link_set_a_lookup(node, slot, index))
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "link %u already names node %u, slot %d, index %d", object_id(held),
                          object_id(node), slot, index);
    *out = link_one_ended_make(node, slot, index);
}

// ---- Families
// --------------------------------------------------------------------------------------

void link_family_get(persistent_object* node, std::int32_t slot, persistent_object*** array_out,
                     std::int32_t* count_out) {
    // A family is the unbroken run of indices from 0. With links at -1, 0, 1 and 3 it answers
    // those at 0 and 1: the link at -1 stands outside, and the gap at 2 hides the one at 3. Code
    // that renumbers links must keep the run closed.
    std::vector<persistent_object*> family;
    for (std::int32_t index = 0;; ++index) {
        persistent_object* link = link_set_a_lookup(node, slot, index);
        if (link == nullptr) break;
        family.push_back(link);
    }
    link_array_answer(family, array_out, count_out);
}

// Counts by the same rule as link_family_get, up to the first missing index, but allocates
// nothing.
std::int32_t link_family_count(persistent_object* node, std::int32_t slot) {
    std::int32_t count = 0;
    while (link_set_a_lookup(node, slot, count) != nullptr) ++count;
    return count;
}

// First means the link of index -1, not that of index 0. Without one, the link itself is the
// answer, so the result is not null for a valid link. The link must be one-ended, since its slot
// is read from the one-ended word.
persistent_object* link_family_first(persistent_object* link) {
    persistent_object* node = object_ref(link, LINK_END_NODE);
    const auto slot = static_cast<std::int32_t>(object_word(link, LINK_ONE_SLOT));
    persistent_object* first = link_set_a_lookup(node, slot, -1);
    return first != nullptr ? first : link;
}

// Finds the family member bound to the entity. With members 0, 1 and 2 bound to faces 50, 51 and
// 52, tag 51 answers 1. Tag 99 answers 0, so a 0 does not prove that member 0 holds the entity.
std::int32_t link_family_index_of(kernel_tag tag, persistent_object* node, std::int32_t slot) {
    const std::int32_t count = link_family_count(node, slot);
    // With one member or none the answer is 0 whatever it is bound to, so no reference needs
    // reading.
    if (count <= 1) return 0;
    for (std::int32_t index = 0; index < count; ++index)
        if (node_reference_get(link_set_a_lookup(node, slot, index)) == tag) return index;
    return 0;
}

// ---- Moving and removing
// ---------------------------------------------------------------------------

void node_links_reslot(persistent_object* node, std::int32_t old_slot, std::int32_t,
                       std::int32_t new_index, std::int32_t new_slot) {
    for (persistent_object* link : link_list_payloads(node, MODEL_NODE_CHILDREN)) {
        if (link == nullptr || link_is_two_ended(link) || object_ref(link, LINK_END_NODE) != node ||
            static_cast<std::int32_t>(object_word(link, LINK_ONE_SLOT)) != old_slot)
            continue;
        // The set finds a link by its key words, so the link must leave under the old slot and
        // enter again under the new one. Changing the words while it is registered would leave an
        // entry that neither key leads to properly.
        link_set_a_remove(link);
        object_word_set(link, LINK_ONE_SLOT, static_cast<std::uint32_t>(new_slot));
        // A negative new index keeps each link's own, so a family numbered 0, 1, 2 moves to the
        // new slot with its order intact.
        if (new_index >= 0)
            object_word_set(link, LINK_INDEX, static_cast<std::uint32_t>(new_index));
        link_set_a_add(link);
    }
    // Two-ended links live in set B and hold a slot for each end. Each one is taken out before its
    // slots are compared and put back afterwards, including those that turn out not to change.
    for (persistent_object* link : link_list_payloads(node, MODEL_NODE_TWO_ENDED)) {
        if (link == nullptr) continue;
        link_set_b_remove(link);
        if (static_cast<std::int32_t>(object_word(link, LINK_TWO_SLOT_A)) == old_slot &&
            object_ref(link, LINK_END_NODE) == node)
            object_word_set(link, LINK_TWO_SLOT_A, static_cast<std::uint32_t>(new_slot));
        // Tested apart from the first end and not as an alternative to it: a link whose two ends
        // are this node and the old slot needs both words changed.
        if (static_cast<std::int32_t>(object_word(link, LINK_TWO_SLOT_B)) == old_slot &&
            object_ref(link, LINK_END_NODE_B) == node)
            object_word_set(link, LINK_TWO_SLOT_B, static_cast<std::uint32_t>(new_slot));
        link_set_b_add(link);
    }
}

// Takes the link out of everything that link_one_ended_make put it in, then deletes it through the
// caller's cell. Node and slot are read at the start because the later steps still need them. A
// null end node is allowed and skips the steps that concern the node.
void link_object_detach(persistent_object** cell) {
    persistent_object* link = *cell;
    persistent_object* node = object_ref(link, LINK_END_NODE);
    const auto slot = static_cast<std::int32_t>(object_word(link, LINK_ONE_SLOT));
    // Comes first, while the key words that the set finds the link by are still in place.
    link_set_a_remove(link);
    if (node != nullptr) holder_list_remove(node, MODEL_NODE_CHILDREN, link);
    if (persistent_object* model = session_current_model_get())
        holder_list_remove(model, MODEL_RECORD_ONE_ENDED, link);
    // Unbinds the entity while the link still exists, so that the binding does not outlast it.
    node_reference_set(link, 0);
    if (const std::uint32_t mirror = node_entity_slot_get(link); mirror != 0) {
        persistent_object* group = nullptr;
        // Only a live node is asked for its group. For a null or dead node the group stays null,
        // rebuilding is false, and the mirror is added to the set below.
        if (node != nullptr && node_is_live(node) != 0) object_group_owner_follow(node, &group);
        const bool rebuilding =
            group != nullptr && node_in_global_set(object_get_link13(group)) != 0;
        // The mirror is left out of the set when the node's group is found and the object in its
        // link13 is in the global set; in all other cases it is added.
        if (!rebuilding) set_member_add(mirror);
    }
    if (persistent_object* named = link_slot_object(node, slot))
        holder_list_remove(named, link_slot_users_word(named), link);
    // Must stay last, since the steps above still read the link and remove it from lists by its
    // pointer.
    model_item_delete(cell);
}

// ---- Link attributes
// -------------------------------------------------------------------------------

void node_link_attribute_set(kernel_tag entity, persistent_object* node, std::int32_t slot,
                             std::int32_t) {
    // A record needs a nonzero slot, so zero is reported as a missing slot and not taken as a
    // value.
    if (slot == 0)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "a link attribute of node %u on entity %d without a slot",
                          object_id(node), entity);
    // An entity that already has a record is reported, so this function does not stack a second
    // one on it. The readers still walk over several instances, as an entity may hold more than
    // one.
    kernel_tag held = 0;
    link_kernel_status_check(kernel_entity_attrib_find(entity, link_attribute_definition(), &held));
    if (held != 0)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "entity %d already carries a link attribute", entity);
    // The handle is stored, not the object id: link_candidates_in compares the record with
    // object_to_handle, and the readers turn it back with handle_lookup_or_null. The order, handle
    // then slot, is the one link_attribute_pairs and link_record_rewrite rely on.
    const std::int32_t values[2] = {static_cast<std::int32_t>(object_to_handle(node)), slot};
    std::int32_t error = 0;
    node_attr_set_raw(entity, link_attribute_definition(), values, 2, &error);
    link_kernel_status_check(error);
}

// Deletes all the link records of the entity, whichever node they name. An entity without records
// makes no delete call.
void node_link_attribute_drop(kernel_tag entity) {
    std::int32_t count = 0;
    kernel_tag* attributes = nullptr;
    link_kernel_status_check(
        kernel_entity_attribs_by_def_a(entity, link_attribute_definition(), &count, &attributes));
    if (count > 0) link_kernel_status_check(kernel_entities_delete(count, attributes));
    mem_free(attributes);
}

// Answers the records as triples of node handle, slot and index, in an array the caller frees. Two
// records fill six integers, the second at 3 to 5. The kernel stores only handle and slot; the
// index is worked out here.
void handle_links_list(kernel_tag entity, bool first_only, std::int32_t** records_out,
                       std::int32_t* count_out) {
    const std::vector<std::int32_t> pairs = link_attribute_pairs(entity);
    using record = std::array<std::int32_t, 2>;  // node handle, slot
    std::vector<record> records;
    for (std::size_t at = 0; at + 1 < pairs.size(); at += 2)
        records.push_back({pairs[at], pairs[at + 1]});
    // Sorting makes the first record, which node_owner_get and node_owner_get2 go by, depend on
    // the records' values and not on the order the kernel lists them in. Records that compare
    // equal keep that order.
    stable_merge_sort(
        records.data(), static_cast<std::int32_t>(records.size()),
        [](const record& a, const record& b) { return link_record_compare(a.data(), b.data()); });
    // Only the first record is handed on when asked for; the rest stay unread (no shrinking of
    // the list, which the optimiser misreads as a copy past its one element).
    const std::size_t kept = first_only && records.size() > 1 ? 1 : records.size();
    *count_out = static_cast<std::int32_t>(kept);
    *records_out = nullptr;
    if (kept == 0) return;
    auto* out = static_cast<std::int32_t*>(
        mem_alloc_pool1(static_cast<std::int32_t>(kept * 3 * sizeof(std::int32_t))));
    for (std::size_t k = 0; k < kept; ++k) {
        persistent_object* node = handle_lookup_or_null(static_cast<std::uint32_t>(records[k][0]));
        out[k * 3] = records[k][0];
        out[k * 3 + 1] = records[k][1];
        // The index reflects the bindings at this moment: it is that of the family member bound to
        // the entity, or 0 when none is. The same record can therefore give another index after
        // links are bound again.
        out[k * 3 + 2] = link_family_index_of(entity, node, records[k][1]);
    }
    *records_out = out;
}

void node_link_first_get(kernel_tag entity, std::int32_t out[3]) {
    std::int32_t* records = nullptr;
    std::int32_t count = 0;
    handle_links_list(entity, true, &records, &count);
    // An entity without records gives three zeros. Callers take a zero handle as the sign that
    // there is no record.
    for (std::int32_t k = 0; k < 3; ++k) out[k] = count > 0 ? records[k] : 0;
    mem_free(records);
}

void entity_link_records_get(kernel_tag entity, std::int32_t** records_out,
                             std::int32_t* count_out) {
    handle_links_list(entity, false, records_out, count_out);
}

// The link bound to the entity wins over the records. Only when there is none does the first
// record decide, and its link is then created if missing, so this query can add a link to the
// model.
void node_owner_get(kernel_tag entity, persistent_object** out) {
    *out = node_owner_lookup(entity);
    if (*out != nullptr) return;
    std::int32_t first[3] = {};
    node_link_first_get(entity, first);
    if (first[0] == 0) return;
    (void)link_lookup_or_create(handle_lookup_or_null(static_cast<std::uint32_t>(first[0])),
                                first[1], first[2], out);
}

// Takes the same path as node_owner_get but creates nothing: a record whose link does not exist
// leaves the answer null.
void node_owner_get2(kernel_tag entity, persistent_object** out) {
    *out = node_owner_lookup(entity);
    if (*out != nullptr) return;
    std::int32_t first[3] = {};
    node_link_first_get(entity, first);
    if (first[0] == 0) return;
    relation_lookup(handle_lookup_or_null(static_cast<std::uint32_t>(first[0])), first[1], first[2],
                    out);
}

// Creates the links that the records name and that do not exist yet, so it can change the model;
// entity_links_list gives the same list limited to existing links.
void node_links_all(kernel_tag entity, persistent_object*** array_out, std::int32_t* count_out) {
    link_array_answer(link_records_links(entity, true), array_out, count_out);
}

void entity_links_list(kernel_tag entity, persistent_object*** array_out, std::int32_t* count_out) {
    link_array_answer(link_records_links(entity, false), array_out, count_out);
}

void node_links_array(kernel_tag entity, std::int32_t create, std::int32_t,
                      persistent_object*** array_out, std::int32_t* count_out) {
    // Differs from link_records_links with its flag in two ways: the key must match exactly, and a
    // missing link is made by one_ended_link_create, which also checks that the node belongs to
    // the current model.
    const auto registered = [create](persistent_object* node, std::int32_t value,
                                     std::int32_t state) {
        persistent_object* link = link_set_a_lookup(node, value, state);
        if (link == nullptr && create != 0) one_ended_link_create(node, value, state, &link);
        return link;
    };
    link_array_answer(link_records_links(entity, registered), array_out, count_out);
}

// ---- Targets
// ---------------------------------------------------------------------------------------

kernel_tag nodes_inner::identity_body_for_node(persistent_object* node, std::int32_t identity) {
    // Turns an identity into the body that holds the entity it names. Zero stands for no body
    // throughout: no identity, no node, nothing found, or a failed body query.
    if (identity == 0 || node == nullptr) return 0;
    std::int32_t tag = 0;
    node_identity_for_context(identity, node, &tag);
    // The node's own context is asked first; the kernel's general lookup by value is used only
    // when that finds nothing.
    if (tag == 0) link_kernel_status_check(kernel_identity_by_value(identity, &tag));
    kernel_tag body = 0;
    if (tag != 0 && kernel_entity_ref_b(tag, &body) != 0) body = 0;
    return body;
}

// Identities live only while a rebuild runs (every pass clears them), so an end node without one
// is sought in its own result body, which is what its identity would name.
kernel_tag link_search_body(persistent_object* link, std::int32_t identity) {
    persistent_object* node = link == nullptr ? nullptr : object_ref(link, LINK_END_NODE);
    // A zero body flows on harmlessly: link_candidates_in answers no faces for it, and
    // link_target_find does not accept the link's own reference against it.
    if (node == nullptr) return 0;
    if (identity != 0) return nodes_inner::identity_body_for_node(node, identity);
    return static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
}

void link_targets_get(persistent_object* link, std::int32_t identity, kernel_tag** array_out,
                      std::int32_t* count_out) {
    persistent_object* node = object_ref(link, LINK_END_NODE);
    const auto slot = static_cast<std::int32_t>(object_word(link, LINK_ONE_SLOT));
    std::vector<kernel_tag> candidates = nodes_inner::link_candidates_in(
        link_search_body(link, identity), object_to_handle(node), slot);
    // The kernel lists faces in its own order, while link_target_find picks by position, so the
    // candidates must be sorted before they are handed on.
    link_candidates_sort(node, slot, static_cast<std::int32_t>(object_word(link, LINK_INDEX)),
                         candidates.data(), static_cast<std::int32_t>(candidates.size()));
    nodes_inner::kernel_tags_answer(candidates, array_out, count_out);
}

// Answers one target for the link without binding it. The link's own entity comes first, then a
// face chosen by the link's index among the sorted candidates. Zero means that the link cannot be
// bound again or that no face carries its record.
void link_target_find(persistent_object* link, std::int32_t identity, kernel_tag* tag_out) {
    *tag_out = 0;
    if (link_is_rebindable(link) == 0) return;
    // The link's own reference answers when it lies in the body the identity names.
    const kernel_tag own = node_reference_get(link);
    const kernel_tag searched = link_search_body(link, identity);
    kernel_tag body = 0;
    // All four conditions are needed: a reference that lies in another body than the one searched
    // is not accepted, and the search by records takes over.
    if (own != 0 && searched != 0 && kernel_entity_ref_b(own, &body) == 0 && body == searched) {
        *tag_out = own;
        return;
    }
    persistent_object* node = object_ref(link, LINK_END_NODE);
    const auto slot = static_cast<std::int32_t>(object_word(link, LINK_ONE_SLOT));
    const auto index = static_cast<std::int32_t>(object_word(link, LINK_INDEX));
    kernel_tag* candidates = nullptr;
    std::int32_t count = 0;
    link_targets_get(link, identity, &candidates, &count);
    // No candidates means no array was filled, so there is nothing to free and the answer stays
    // zero.
    if (count == 0) return;
    // Index -1 takes the first candidate, and an index below the count takes its own place. A
    // higher one is counted from the end of the family: with 2 candidates and 4 links, index 3
    // gives 2 + 3 - 4 = 1, the last, and index 2 gives 0. Several links can thus share a target.
    std::int32_t position = 0;
    if (index != -1) {
        position = index < count ? index : count + index - link_family_count(node, slot);
        // The difference can leave the range. With 1 candidate and 4 links, index 2 gives 1 + 2 -
        // 4 = -1, raised to 0. An index beyond a gap in the family can come out too high and is
        // lowered to the last candidate.
        position = std::clamp(position, 0, count - 1);
    }
    *tag_out = candidates[position];
    mem_free(candidates);
}

// ---- Link records of a group's body, and links moved to another node ---------------------------

std::vector<link_record_raw> handle_links_list_raw(kernel_tag key) {
    // The key is a body, whose faces are listed. Each face adds one entry per record, made of
    // face, node handle, slot and index, so a face with two records appears twice in a row. A zero
    // key or a failed face query gives an empty list.
    std::vector<link_record_raw> records;
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    if (key == 0 || kernel_entity_items_b(key, &count, &faces) != 0) return records;
    for (std::int32_t k = 0; k < count; ++k) {
        std::int32_t* listed = nullptr;
        std::int32_t listed_count = 0;
        handle_links_list(faces[k], false, &listed, &listed_count);
        for (std::int32_t r = 0; r < listed_count; ++r)
            records.push_back({faces[k], listed[r * 3], listed[r * 3 + 1], listed[r * 3 + 2]});
        mem_free(listed);
    }
    mem_free(faces);
    return records;
}

void link_record_rewrite(kernel_tag entity, std::int32_t node, std::int32_t slot,
                         std::int32_t new_node, std::int32_t new_slot) {
    std::int32_t count = 0;
    kernel_tag* attributes = nullptr;
    link_kernel_status_check(
        kernel_entity_attribs_by_def_a(entity, link_attribute_definition(), &count, &attributes));
    for (std::int32_t k = 0; k < count; ++k) {
        std::int32_t held[2] = {};
        link_kernel_status_check(kernel_attrib_int_get(attributes[k], 0, 0, &held[0]));
        link_kernel_status_check(kernel_attrib_int_get(attributes[k], 1, 0, &held[1]));
        // Both values must match, so records of other nodes or slots on the same entity stay as
        // they are. Equal records are all rewritten, since the loop does not stop at the first.
        if (held[0] != node || held[1] != slot) continue;
        const std::int32_t values[2] = {new_node, new_slot};
        // Handle and slot are written in one call and in place, so the attribute itself survives
        // and keeps its definition.
        link_kernel_status_check(kernel_attrib_int_set(attributes[k], 0, 2, values));
    }
    mem_free(attributes);
}

void link_one_ended_rekey(persistent_object* link, persistent_object* node, std::int32_t slot) {
    // The old node and slot are saved before the words are overwritten, because finding the old
    // slot's named link needs both.
    persistent_object* old_node = object_ref(link, LINK_END_NODE);
    const auto old_slot = static_cast<std::int32_t>(object_word(link, LINK_ONE_SLOT));
    // Must come before the words change, as in node_links_reslot: the set finds the link by its
    // old key. The index is not touched, so the link keeps its number under the new node and slot.
    link_set_a_remove(link);
    if (old_node != nullptr && old_node != node) {
        holder_list_remove(old_node, MODEL_NODE_CHILDREN, link);
        if (persistent_object* named = link_slot_object(old_node, old_slot))
            holder_list_remove(named, link_slot_users_word(named), link);
    }
    object_word_set(link, LINK_END_NODE, object_id(node));
    object_word_set(link, LINK_ONE_SLOT, static_cast<std::uint32_t>(slot));
    link_set_a_add(link);
}
