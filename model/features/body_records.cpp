// The selection of a body record's entities by code.
#include "model/features/body_records.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "access/accessors.h"
#include "entitydb/attachments.h"
#include "entitydb/handles.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/six_lists.h"
#include "model/nodes/end_identities.h"
#include "model/nodes/handle_nodes.h"
#include "model/nodes/links.h"
#include "model/nodes/node_predicates.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "objdb/node_accessors.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

// Selects, adds and removes the entity handles held in a body record, and keeps the ties between
// those entities and a node in step. Reads go through record_array, which copies a word's block,
// and edits put a new block in its place. An entity without owner is tied by an attachment to the
// node's handle, one owned by a link through that link's referrer list, so add, untie and the
// typed transfer branch on the owner from node_from_entity_chain. The transfer gets its entities
// from body_entities_by_kind through a temporary kernel list. The two find functions read a
// six_list_record instead and change no record.
class_id body_record_class() {
    static class_id cls = CLASS_NONE;
    if (cls != CLASS_NONE) return cls;
    const char* const name = "body_record";
    cls = class_by_name(name);
    // The class may already be defined under this name although the static is still unset, so the
    // lookup comes before the definition.
    if (cls == CLASS_NONE) {
        cls = class_define(name, CLASS_NONE, BODY_RECORD_WORDS);
        class_word_kinds_set(cls, BODY_RECORD_PRINCIPAL, BODY_RECORD_FLAGS, WORD_OWNED);
    }
    return cls;
}

entity_tag entity_first_reference(entity_tag entity) {
    std::int32_t rows = 0;
    // The buffer has room for the full fixed list before the accessor fills it; rows then tells
    // how much of it counts, and stays 0 if the call leaves it alone.
    std::vector<entity_tag> references(ACCESSOR_LIST_ROWS);
    (void)entity_ref_list_get(&entity, &rows, references.data());
    return rows > 0 ? references[0] : 0;
}

namespace {

// The result is a copy, so a caller can replace or delete the word's block while it still walks
// the elements.
std::vector<std::uint32_t> record_array(persistent_object* record, std::int32_t word) {
    persistent_object* block = object_ref(record, word);
    const std::int32_t count = value_block_count(block);
    if (count <= 0) return {};
    const std::uint32_t* elements = value_block_elements(block);
    return std::vector<std::uint32_t>(elements, elements + count);
}

bool is_one_ended(const persistent_object* owner) {
    return owner != nullptr && class_is_a(owner->class_id, link_one_ended_class()) != 0;
}

// What the code takes for the entity (its value to append, 0 for nothing).
std::uint32_t selected(std::int32_t code, entity_tag entity) {
    // Looked up once for the switch, since nearly every code turns on whether the entity has an
    // owner and of which class. Code 1 ignores it.
    persistent_object* owner = node_from_entity_chain(entity);
    switch (code) {
        case 1:
            return entity;
        case 2:
            return owner == nullptr && entity_first_reference(entity) != 0 ? entity : 0;
        case 3:
        case 4: {
            // Code 3 also demands that there is no reference; code 4 does not look at references
            // at all.
            if (owner != nullptr || (code == 3 && entity_first_reference(entity) != 0)) return 0;
            persistent_object* node = nullptr;
            node_from_handle_checked(entity, &node);
            // The two codes want opposite answers: with no node found the left side is true, which
            // equals code == 3 only for code 3; with a node found, only code 4 matches.
            return (node == nullptr) == (code == 3) ? entity : 0;
        }
        // Codes 5 and 7 share one test and differ only in the array the caller walks, principal
        // for 5 and boundary for 7.
        case 5:
        case 7:
            return owner == nullptr ? entity : 0;
        case 6:
            // An entity without owner is not taken here; code 7 covers those.
            return owner != nullptr && !is_one_ended(owner) ? entity : 0;
        case 8:
            // The one code that yields something other than the entity itself. An entity without a
            // reference gives 0 and so drops out.
            return owner == nullptr ? entity_first_reference(entity) : 0;
        case 9:
            return owner != nullptr ? entity : 0;
        case 10:
        case 11: {
            if (owner == nullptr) return 0;
            std::uint32_t end = 0;
            const bool ends = node_owner_find(owner, &end) != 0;
            // Code 10 takes the entity when no end is found (false == false), code 11 when one is
            // (true == true).
            return ends == (code == 11) ? entity : 0;
        }
        case 12:
            return is_one_ended(owner) ? entity : 0;
        default:
            return 0;
    }
}

bool is_two_ended(const persistent_object* owner) {
    return owner != nullptr && class_is_a(owner->class_id, link_two_ended_class()) != 0;
}

// The record's word takes a new block of the elements; the old block is deleted.
void record_array_set(persistent_object* record, std::int32_t word,
                      const std::vector<std::uint32_t>& elements) {
    // Fetched before the word is overwritten and deleted only afterwards, so the record does not
    // name a deleted block in between.
    persistent_object* old_block = object_ref(record, word);
    persistent_object* block =
        value_block_create(int_block_class, static_cast<std::int32_t>(elements.size()));
    std::copy(elements.begin(), elements.end(), value_block_elements(block));
    object_ref_set(record, word, block);
    if (old_block != nullptr) object_delete(old_block);
}

// Removes element i of the record's word when the block holds it.
void record_element_remove(persistent_object* record, std::int32_t word, std::size_t i) {
    std::vector<std::uint32_t> elements = record_array(record, word);
    // The index comes from the principal list, while the flag and word arrays beside it may be
    // shorter or absent; then there is nothing to remove.
    if (i >= elements.size()) return;
    elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(i));
    record_array_set(record, word, elements);
}

// Removes every pair whose stored position is the given one, from the positions and the values.
void record_pairs_remove(persistent_object* record, std::uint32_t position) {
    // Positions and values run in parallel. With positions {2, 3, 2}, values {a, b, c} and
    // position 2 to remove, {3} and {b} remain.
    const std::vector<std::uint32_t> positions = record_array(record, BODY_RECORD_PAIR_POSITIONS);
    const persistent_object* values_block = object_ref(record, BODY_RECORD_PAIR_VALUES);
    const std::int32_t value_count = value_block_count(values_block);
    std::vector<std::uint32_t> kept_positions;
    std::vector<double> kept_values;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        if (positions[k] == position) continue;
        kept_positions.push_back(positions[k]);
        // The values block may hold fewer entries than there are positions; a kept position beyond
        // its end brings no value along.
        if (static_cast<std::int32_t>(k) < value_count)
            kept_values.push_back(value_block_doubles(values_block)[k]);
    }
    // Equal sizes mean that no pair matched, so both blocks stay as they are.
    if (kept_positions.size() == positions.size()) return;
    record_array_set(record, BODY_RECORD_PAIR_POSITIONS, kept_positions);
    if (values_block == nullptr) return;
    // Built by hand because record_array_set makes integer blocks and the pair values are doubles.
    persistent_object* block =
        value_block_create(double_block_class, static_cast<std::int32_t>(kept_values.size()));
    std::copy(kept_values.begin(), kept_values.end(), value_block_doubles(block));
    persistent_object* old_block = object_ref(record, BODY_RECORD_PAIR_VALUES);
    object_ref_set(record, BODY_RECORD_PAIR_VALUES, block);
    object_delete(old_block);
}

// Removes the first entry of the link's node list that stands for the node.
void link_list_untie(persistent_object* link, std::int32_t word, persistent_object* node) {
    persistent_object* found = nullptr;
    // The search uses the same predicate as the removal below, so the barrier and the edit are
    // reached only when there is an entry to take out.
    object_list_find(link_entry_matches_node, node, object_at(object_word(link, word)), &found);
    if (found == nullptr) return;
    object_barrier(link);
    object_list_find_remove(link_entry_matches_node, node, &object_words(link)[word]);
}

// The items of a kernel integer list; none for list 0.
std::vector<std::int32_t> list_values(std::int32_t list) {
    std::int32_t count = 0;
    if (list != 0) (void)kernel_list_length_checked(list, &count);
    // A failed length call leaves count at 0 and a negative count is clamped, so both end as an
    // empty vector.
    std::vector<std::int32_t> values(static_cast<std::size_t>(std::max(count, 0)));
    // Kernel lists count their items from 1, hence the start position.
    if (count > 0) (void)kernel_list_ints_get_checked(list, 1, count, values.data());
    return values;
}

// The entities the code selects, as a vector (the kernel list made for it deleted again).
std::vector<std::uint32_t> selected_entities(persistent_object* record,
                                             std::initializer_list<std::int32_t> codes) {
    std::int32_t list = 0;
    // The codes share one list, made by the first call, so the result is the union in code order,
    // with an entity that several codes select appearing once.
    for (const std::int32_t code : codes) body_entities_by_kind(code, record, &list);
    // The values are copied out before the list is deleted, which also lets callers change
    // attachments and links while they loop.
    const std::vector<std::int32_t> values = list_values(list);
    kernel_wrapper_086(list);
    return std::vector<std::uint32_t>(values.begin(), values.end());
}

// Whether the kernel lists the face among the faces of the edge.
bool edge_has_face(kernel_tag edge, kernel_tag face) {
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    // The face array is the caller's to free after a successful call; on failure the edge counts
    // as not having the face.
    if (kernel_entity_items_d(edge, &count, &faces) != 0) return false;
    const bool found = std::find(faces, faces + count, face) != faces + count;
    mem_free(faces);
    return found;
}

// The one-ended link owning the single entity of the single entry of the boundary list of
// one-ended links; null when the list holds anything else.
persistent_object* single_boundary_link(const six_list_record* record) {
    const std::vector<std::int32_t> boundary = list_values(record->lists[SIX_LIST_BOUNDARY_12]);
    if (boundary.size() != 1) return nullptr;
    // The outer list's item is itself the tag of a kernel list, so it has to be read in turn.
    const std::vector<std::int32_t> single = list_values(boundary[0]);
    if (single.size() != 1) return nullptr;
    persistent_object* owner = node_from_entity_chain(static_cast<entity_tag>(single[0]));
    return is_one_ended(owner) ? owner : nullptr;
}

}  // namespace

// Has the shape of a list-search callback, the list entry first and the sought node second,
// answering 1 for a match.
std::int32_t link_entry_matches_node(persistent_object* entry, persistent_object* node) {
    if (entry == node) return 1;
    persistent_object* parent = node_parent_get(entry);
    return parent != nullptr && object_link18_owner(parent) == node ? 1 : 0;
}

void body_entities_by_kind(std::int32_t code, persistent_object* record, std::int32_t* list) {
    if (record == nullptr) return;
    // A list that does not exist (any more) is made anew; the kernel tells without a report.
    std::int32_t live = 0;
    // A list that is still live is kept and appended to, which lets a caller gather several codes.
    // This runs before the code is checked, so an unknown code still leaves the caller a list to
    // delete; a null record leaves *list untouched.
    if (*list == 0 || kernel_entity_is_valid(*list, &live) != 0 || live == 0)
        (void)kernel_list_create_checked(KERNEL_LIST_INTS, list);
    if (code < BODY_CODE_ALL || code > BODY_CODE_LINK_OWNED) return;
    const bool boundary = code == 6 || code == 7 || code == 12;
    for (const std::uint32_t entity :
         record_array(record, boundary ? BODY_RECORD_BOUNDARY : BODY_RECORD_PRINCIPAL)) {
        // Only principal entities are dropped when their handle names no object; boundary entities
        // go on to the selection regardless.
        if (!boundary && handle_to_object(entity) == nullptr) continue;
        const auto value = static_cast<std::int32_t>(selected(code, entity));
        if (value == 0) continue;
        std::int32_t position = 0;
        // The search covers what the list held before this call too. With {7} already in the list
        // and principal entities {7, 9}, code 1 appends only 9. For code 8 this merges entities
        // that share a reference.
        const std::int32_t from = 1;
        (void)kernel_list_ints_find_checked(*list, value, from, &position);
        if (position > 0) continue;
        const std::int32_t at_end = 0;
        (void)kernel_list_ints_add_checked(*list, at_end, 1, &value);
    }
}

void body_record_touch(persistent_object* record) {
    object_word_set(record, BODY_RECORD_FLAGS,
                    object_word(record, BODY_RECORD_FLAGS) | BODY_RECORD_TOUCHED);
}

bool body_record_touch_take(persistent_object* record) {
    const std::uint32_t flags = object_word(record, BODY_RECORD_FLAGS);
    // An untouched record is answered without a write. A flag word of 0x8080 gives true and
    // becomes 0x80, so the next take gives false until the record is touched again.
    if ((flags & BODY_RECORD_TOUCHED) == 0) return false;
    object_word_set(record, BODY_RECORD_FLAGS, flags & ~BODY_RECORD_TOUCHED);
    return true;
}

void body_entity_add(persistent_object* node, persistent_object* record, std::uint32_t entity) {
    if (node == nullptr || record == nullptr || entity == 0) return;
    persistent_object* owner = node_from_entity_chain(entity);
    const bool two_ended = is_two_ended(owner);
    // An owner that is not a two-ended link, a one-ended link for example, rules the entity out
    // before the record is changed.
    if (owner != nullptr && !two_ended) return;
    std::vector<std::uint32_t> principal = record_array(record, BODY_RECORD_PRINCIPAL);
    for (const std::uint32_t listed : principal)
        if (listed == entity) return;
    principal.push_back(entity);
    // Only the principal list grows here; the flag and word arrays are not extended, so their
    // lengths may fall behind it.
    record_array_set(record, BODY_RECORD_PRINCIPAL, principal);
    if (two_ended) {
        object_barrier(owner);
        object_list_find_or_append(node, &object_words(owner)[LINK_TWO_REFERRERS]);
        return;
    }
    const std::uint32_t handle = object_to_handle(node);
    if (attachment_has(handle, entity) == 0) attachment_add(handle, entity);
}

void body_entity_untie(persistent_object* node, persistent_object* record, std::uint32_t entity) {
    if (node == nullptr || record == nullptr || entity == 0) return;
    persistent_object* owner = node_from_entity_chain(entity);
    // The owner's class decides which array is searched. An entity in the boundary list whose
    // owner is not a one-ended link is sought among the principal entities instead.
    if (is_one_ended(owner)) {
        const std::vector<std::uint32_t> boundary = record_array(record, BODY_RECORD_BOUNDARY);
        const auto found = std::find(boundary.begin(), boundary.end(), entity);
        if (found == boundary.end()) return;
        record_element_remove(record, BODY_RECORD_BOUNDARY,
                              static_cast<std::size_t>(found - boundary.begin()));
        link_list_untie(owner, LINK_ONE_REFERRERS, node);
        return;
    }
    const std::vector<std::uint32_t> principal = record_array(record, BODY_RECORD_PRINCIPAL);
    const auto found = std::find(principal.begin(), principal.end(), entity);
    if (found == principal.end()) return;
    // The index is taken before the removal because the parallel arrays below are cut at the same
    // place.
    const auto i = static_cast<std::size_t>(found - principal.begin());
    record_element_remove(record, BODY_RECORD_PRINCIPAL, i);
    // The entity has already left the principal list when its owner is told.
    if (owner != nullptr) node_relation_notify(owner, node);
    record_element_remove(record, BODY_RECORD_PRINCIPAL_FLAGS, i);
    // Pairs store positions counted from 1: the entity at index 2 is named by position 3.
    record_pairs_remove(record, static_cast<std::uint32_t>(i + 1));
    record_element_remove(record, BODY_RECORD_PRINCIPAL_WORDS, i);
    if (is_two_ended(owner)) {
        link_list_untie(owner, LINK_TWO_REFERRERS, node);
    } else if (owner == nullptr) {
        const std::uint32_t handle = object_to_handle(node);
        if (attachment_has(handle, entity) != 0) attachment_remove(handle, entity);
    }
}

void identities_transfer(std::int32_t flag, persistent_object* node, persistent_object* record) {
    if (record == nullptr) return;
    // The owners must be reached before the deletion, which takes the list of entities with the
    // record. With flag 0 the record goes without notice, and in both cases the caller's pointer
    // is dead afterwards.
    if (flag != 0)
        for (const std::uint32_t entity : record_array(record, BODY_RECORD_PRINCIPAL))
            node_relation_notify(node_from_entity_chain(entity), node);
    object_delete(record);
}

void identities_transfer_typed(std::int32_t type, persistent_object* node,
                               persistent_object* record) {
    if (node == nullptr || record == nullptr) return;
    const bool tie = type == BODY_TIE || type == BODY_TIE_WITHOUT_ENDS;
    const std::uint32_t handle = model_object_handle_checked(node);
    for (const std::uint32_t entity : selected_entities(record, {BODY_CODE_UNOWNED})) {
        // Checked first so that repeating a tie adds no second attachment and an untie removes
        // only one that exists.
        const bool attached = attachment_has(handle, entity) != 0;
        if (tie) {
            if (!attached) attachment_add(handle, entity);
        } else if (type == BODY_UNTIE) {
            if (attached) attachment_remove(handle, entity);
        } else {
            report_error(__FILE__, __LINE__, "identity transfer of type %d", type);
        }
    }
    for (const std::uint32_t entity :
         selected_entities(record, {BODY_CODE_LINK_OWNED, BODY_CODE_OWNED_UNENDED})) {
        persistent_object* owner = entity != 0 ? node_from_entity_chain(entity) : nullptr;
        // Code 10 selects by ends and not by class, so an owner may be neither kind of link; -1
        // marks it and it is passed over.
        const std::int32_t word = is_one_ended(owner)   ? LINK_ONE_REFERRERS
                                  : is_two_ended(owner) ? LINK_TWO_REFERRERS
                                                        : -1;
        if (word < 0) continue;
        if (!tie) {
            link_list_untie(owner, word, node);
            continue;
        }
        object_barrier(owner);
        object_list_find_or_append(node, &object_words(owner)[word]);
    }
    if (type != BODY_TIE) return;
    // A two-ended link of the body that ends at no object yet gets the node as its unset end.
    for (const std::uint32_t entity : selected_entities(record, {BODY_CODE_OWNED_UNENDED})) {
        persistent_object* owner = node_from_entity_chain(entity);
        if (!is_two_ended(owner)) continue;
        // The break limits this to one end per entity: with both ends unset only LINK_END_NODE
        // takes the node, and with both set nothing changes.
        for (const std::int32_t end : {LINK_END_NODE, LINK_END_NODE_B})
            if (object_word(owner, end) == 0) {
                object_word_set(owner, end, object_id(node));
                break;
            }
    }
}

bool body_entity_find(const six_list_record* record, bool check, persistent_object** link) {
    *link = nullptr;
    persistent_object* owner = single_boundary_link(record);
    if (owner == nullptr) return false;
    *link = owner;
    // The link has been handed out by now, so a caller can get false together with a non-null
    // *link.
    const kernel_tag target = link_target_get(owner);
    if (target == 0) return false;
    const std::vector<std::int32_t> flags = list_values(record->lists[SIX_LIST_FLAGS]);
    const auto first_flags = static_cast<std::uint32_t>(flags.empty() ? 0 : flags[0]);
    // A missing flag word counts as 0, that is, as a record that does have principal entities to
    // check.
    if ((first_flags & BODY_RECORD_BOUNDARY_ONLY) != 0 || !check) return true;
    const std::vector<std::int32_t> principal = list_values(record->lists[SIX_LIST_PRINCIPAL]);
    if (principal.empty()) return true;
    for (const std::int32_t entity : list_values(principal[0])) {
        if (handle_to_object(static_cast<entity_tag>(entity)) == nullptr) continue;
        persistent_object* edge_owner = node_from_entity_chain(static_cast<entity_tag>(entity));
        // A live principal entity without owner fails here as well, unlike in
        // body_entity_pair_find, which passes over it.
        if (!is_two_ended(edge_owner)) return false;
        const kernel_tag edge = link2_target_get(edge_owner);
        // A link without an edge is let through; only an edge that does not border the target face
        // refuses the record.
        if (edge != 0 && !edge_has_face(edge, target)) return false;
    }
    return true;
}

bool body_entity_pair_find(const six_list_record* record, bool check, persistent_object** link,
                           kernel_tag* body) {
    *link = nullptr;
    *body = 0;
    persistent_object* owner = single_boundary_link(record);
    if (owner == nullptr) return false;
    *link = owner;
    const std::vector<std::int32_t> flags = list_values(record->lists[SIX_LIST_FLAGS]);
    const auto first_flags = static_cast<std::uint32_t>(flags.empty() ? 0 : flags[0]);
    if ((first_flags & BODY_RECORD_PAIRED) == 0) return false;
    // The owned principal entities must all lie on two-ended links whose first ends carry one and
    // the same live identity; the first identity met is the one the others are held to.
    bool consistent = true;
    const std::vector<std::int32_t> principal = list_values(record->lists[SIX_LIST_PRINCIPAL]);
    if (check && !principal.empty()) {
        std::int32_t reference = 0;
        for (const std::int32_t entity : list_values(principal[0])) {
            const auto tag = static_cast<entity_tag>(entity);
            if (handle_to_object(tag) == nullptr) continue;
            persistent_object* edge_owner = node_from_entity_chain(tag);
            if (edge_owner == nullptr) continue;
            std::int32_t identity = 0;
            // An owner that is not a two-ended link leaves the identity at 0, which the next line
            // treats as a mismatch.
            if (is_two_ended(edge_owner)) link_first_end_identity_get_live(edge_owner, &identity);
            // A reference of 0 means none met yet. Identities 5, 5, 7 set the reference to 5, pass
            // the second and fail on the third.
            consistent = identity != 0 && (reference == 0 || identity == reference);
            if (!consistent) break;
            reference = identity;
        }
    }
    const kernel_tag target = link_target_get(owner);
    if (target == 0) return false;
    // A failed call may not leave a stray tag behind, so the body is reset to 0 and refused below.
    if (kernel_entity_ref_b(target, body) != 0) *body = 0;
    std::int32_t type = 0;
    if (*body == 0 || kernel_body_type_checked(*body, &type) != 0) return false;
    // Consistency is judged only here, so *body is filled in even when the links disagree or the
    // body is no sheet; the return value alone tells whether the pair holds.
    return type == KERNEL_SHEET && consistent;
}
