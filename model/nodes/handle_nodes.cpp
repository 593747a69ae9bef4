// The nodes behind entity handles: the model objects of handles written into an object's words,
// the node of an entity through its fixed reference row, the members of pattern rows kept in step
// with list entities and other rows, the dependents of a node by its entities, the release of a
// key from pattern rows with the items keyed by it, the check of the objects attached to an
// address, and the re-binding of an outline link's definition.
#include <algorithm>
#include <vector>

#include "access/accessors.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/resolve.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_inner.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "objdb/object_lists.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"

namespace {

// With a count of 3, words 2, 3 and 4 are written; words 0 and 1 are left as they are.
constexpr std::int32_t FIRST_SET_WORD = 2;  // object_words_set_*: word 2 + i takes value i
// A pattern row's definition: the value blocks of the handles it refers to (word 10) and of its
// entries (word 9), and its item list (word 11), whose items are keyed by what a handle stands
// for (word 8) or by an entry (word 7).
constexpr std::int32_t KEYED_HANDLES_WORD = 10;
// The three list words are read as one group, which is why keyed_definition asks for a definition
// long enough to hold the highest of them, word 11.
constexpr std::int32_t KEYED_ENTRIES_WORD = 9;
constexpr std::int32_t KEYED_ITEMS_WORD = 11;
constexpr std::int32_t ITEM_KEY_RELATED_WORD = 8;
constexpr std::int32_t ITEM_KEY_ENTRY_WORD = 7;
// The two release kinds choose which key word of an item node_items_release compares: word 8 for
// this one, word 7 for the other.
constexpr std::int32_t RELEASE_BY_RELATED = 1;
constexpr std::int32_t RELEASE_BY_ENTRY = 2;
// The code of the body entities that store_objects_process looks for its object among.
constexpr std::int32_t BODY_ENTITIES_CODE = 6;
constexpr std::int32_t ROW_REFERRING_ENTITIES = 61;  // the definition row that refers to entities

// A null object or CLASS_NONE answers false before the class table is asked, so callers may pass
// the result of a failed lookup directly.
bool object_is_of(const persistent_object* object, class_id cls) {
    return object != nullptr && cls != CLASS_NONE && class_is_a(object->class_id, cls) != 0;
}
bool object_is_node(const persistent_object* object) {
    return object_is_of(object, model_node_class());
}
bool object_is_link(const persistent_object* object) {
    return object_is_of(object, link_one_ended_class()) ||
           object_is_of(object, link_two_ended_class());
}
bool node_is_pattern_row(const persistent_object* node) {
    return node_type_is(node, type_name_t11);
}
bool node_is_pattern(const persistent_object* node) {
    return node_type_contains(node, type_text_pattern);
}

// Takes over a heap array handed out by a getter: the values are copied and the array is freed, so
// the caller must not touch or free it afterwards. A negative count is read as zero and gives an
// empty vector.
std::vector<std::uint32_t> handles_take(std::uint32_t* array, std::int32_t count) {
    std::vector<std::uint32_t> values(array, array + std::max(count, 0));
    mem_free(array);
    return values;
}

// The tag words attached to the address, newest first.
std::vector<std::uint32_t> attached_tags(std::uint32_t address) {
    // The count is asked first to size the buffer that attachment_list then fills; with nothing
    // attached the second call is skipped.
    std::vector<std::uint32_t> tags(static_cast<std::size_t>(attachment_count(address)));
    if (tags.empty()) return tags;
    std::int32_t total = 0;
    attachment_list(address, static_cast<std::int32_t>(tags.size()), 0, attachment_kind_0,
                    tags.data(), nullptr, &total);
    return tags;
}

// A search before the append keeps the handle list free of duplicates. The list is read through
// its cell on each call, so an append made by an earlier call is seen by the next.
void handle_add_once(std::uint32_t handle, std::uint32_t* cell) {
    persistent_object* element = nullptr;
    handle_list_find(nullptr, handle, object_at(*cell), &element);
    if (element == nullptr) handle_list_append(handle, cell);
}

// The definition of a node whose definition has the word, null otherwise.
persistent_object* keyed_definition(const persistent_object* node) {
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    // Word 11 exists only in a definition of at least 12 words; a shorter one answers null, so the
    // callers can read words 9 to 11 without a check of their own.
    if (definition == nullptr ||
        definition->word_count <= static_cast<std::uint32_t>(KEYED_ITEMS_WORD))
        return nullptr;
    return definition;
}

// Removes every element equal to the value from the definition's value block in the word;
// answers how many went and, in *left, how many stay.
std::int32_t block_value_remove(persistent_object* definition, std::int32_t word,
                                std::uint32_t value, std::int32_t* left) {
    // For a block of 5, 7, 5 and the value 5, the count before is 3, one element stays, *left is 1
    // and the answer is 2.
    persistent_object* block = object_at(object_word(definition, word));
    *left = value_block_count(block);
    // An empty block is not written to; *left is already 0, which node_key_release takes as an
    // exhausted list.
    if (*left == 0) return 0;
    const std::int32_t before = *left;
    // The elements are changed in place through a raw pointer, so the barrier has to be raised
    // here by hand, before the first write.
    object_barrier(block);
    int_array_remove_value(reinterpret_cast<std::int32_t*>(value_block_elements(block)), left,
                           static_cast<std::int32_t>(value));
    // The stored count must follow the shortened array, otherwise the next reader of the block
    // would still go through the elements that were removed.
    object_word_set(block, 0, static_cast<std::uint32_t>(*left));  // word 0: the element count
    return before - *left;
}

}  // namespace

// ---- Object words from handles ----------------------------------------------------------------
void object_words_set_from_handles(persistent_object* object, std::int32_t count,
                                   const std::uint32_t* handles) {
    // What is stored depends on the handle's class: an object id for a compound class member or a
    // corner outline, the handle itself for a screen box.
    for (std::int32_t k = 0; k < count; ++k) {
        const std::uint32_t handle = handles[k];
        const std::int32_t word = FIRST_SET_WORD + k;
        const model_class cls{entity_type(handle)};
        // A handle of none of the classes below repeats the word before its own. As the loop
        // writes in ascending order, that is the value just stored for the previous handle, or
        // word 1 for the first.
        std::uint32_t value = object_word(object, word - 1);
        if (cls == CLASS_COMPOUND && entity_subtype(handle) == COMPOUND_CLASS_MEMBER) {
            persistent_object* link = nullptr;
            node_owner_get2(entity_kernel_tag(handle), &link);
            value = object_id(link);
        } else if (cls == CLASS_CORNER_OUTLINE) {
            value = object_id(node_from_entity(handle));
        } else if (cls == CLASS_SCREEN_BOX) {
            value = handle;
        }
        object_word_set(object, word, value);  // the write barrier first
    }
}

// The three arrays run in parallel and types[k] picks the source: objects[k] is turned into a
// handle for a type in OBJECT_VALUED_TYPES, otherwise values[k] is stored as it is. The entry of
// the array not picked is not read.
void object_words_set_typed(persistent_object* object, std::int32_t count,
                            const std::int32_t* values, const std::int32_t* types,
                            persistent_object* const* objects) {
    for (std::int32_t k = 0; k < count; ++k) {
        const bool object_valued =
            std::find(std::begin(OBJECT_VALUED_TYPES), std::end(OBJECT_VALUED_TYPES), types[k]) !=
            std::end(OBJECT_VALUED_TYPES);
        object_word_set(
            object, FIRST_SET_WORD + k,
            object_valued ? object_to_handle(objects[k]) : static_cast<std::uint32_t>(values[k]));
    }
}

// ---- Nodes of entity handles --------------------------------------------------------------------
void node_of_entity(std::uint32_t handle, persistent_object** node_out) {
    *node_out = nullptr;
    // The output is cleared before this test, so every early return below leaves the caller with
    // null.
    if (handle == 0) return;
    if (is_proxy_handle(handle) != 0) handle = proxy_target(handle);
    // Zero is tested again because a proxy may have been replaced by a target of 0. An entity
    // without fixed attributes has no reference row to follow.
    if (handle == 0 || entity_fixed_attr_count(handle) == 0) return;
    std::uint32_t row = 0;
    entity_fixed_attr_rows(handle, &row);
    persistent_object* named = handle_lookup_or_null(row);
    // The row may name an object that is not a node; that counts as no node at all.
    if (object_is_node(named)) *node_out = named;
}

// The node is handed out even when the answer is 1. node_from_handle_checked relies on this and
// clears it afterwards; a handle without a node answers 0 with null.
std::int32_t node_is_excluded_kind(std::uint32_t handle, persistent_object** node_out) {
    node_of_entity(handle, node_out);
    return *node_out != nullptr && node_type_contains_either(*node_out) != 0 ? 1 : 0;
}

// The filtered form of node_of_entity: a node of an excluded kind is reported as null, so callers
// cannot tell it from a handle that has no node.
void node_from_handle_checked(std::uint32_t handle, persistent_object** node_out) {
    if (node_is_excluded_kind(handle, node_out) != 0) *node_out = nullptr;
}

// Nodes of the excluded kinds give 0 and not found here; node_handle_of_entity_any differs just in
// reporting them.
void node_handle_of_entity(const std::uint32_t* handle, std::uint32_t* out, std::int32_t* found) {
    persistent_object* node = nullptr;
    node_from_handle_checked(*handle, &node);
    *out = node == nullptr ? 0 : model_object_handle_checked(node);
    *found = node != nullptr ? 1 : 0;
}
void node_handle_of_entity_any(const std::uint32_t* handle, std::uint32_t* out,
                               std::int32_t* found) {
    persistent_object* node = nullptr;
    node_of_entity(*handle, &node);
    *out = node == nullptr ? 0 : model_object_handle_checked(node);
    *found = node != nullptr ? 1 : 0;
}

// A handle without a node, or with a node of an excluded kind, answers 1 as well, so a 1 does not
// prove that a node exists.
std::int32_t node_has_no_dependents(std::uint32_t handle) {
    persistent_object* node = nullptr;
    node_from_handle_checked(handle, &node);
    if (node == nullptr) return 1;
    std::uint32_t dependents = 0;
    collect_dependents_by_type(node, &dependents);
    // The answer is taken before the list is deleted, since the deletion works on the same cell.
    const bool none = dependents == 0;
    object_list_delete_all(&dependents);
    return none ? 1 : 0;
}

// ---- Members of pattern rows ------------------------------------------------------------------
void node_members_add_t11(persistent_object* node, std::uint32_t value, std::int32_t* error) {
    *error = 0;
    // A node that is not a pattern row is passed over without an error, so *error 0 does not show
    // that the value was added.
    if (node_is_pattern_row(node)) pattern_row_member_add(node, value, error);
}
void node_members_get_t11(persistent_object* node, std::uint32_t value, std::int32_t* count_out,
                          std::uint32_t** array_out) {
    *count_out = 0;
    *array_out = nullptr;
    // The outputs are set to 0 and null first, so a node of another type reads as a row without
    // members. node_members_sync_pair depends on that.
    if (node_is_pattern_row(node)) pattern_row_members_get(node, value, count_out, array_out);
}
void node_members_pair_get_t11(persistent_object* node, persistent_object* other,
                               std::int32_t* count_out, std::uint32_t** array_out) {
    *count_out = 0;
    *array_out = nullptr;
    if (node_is_pattern_row(node)) pattern_row_members_pair_get(node, other, count_out, array_out);
}

// The row's current members that are not among the wanted ones go through the row's add; a
// failure frees both lists. The wanted members are handed out otherwise.
static void pattern_row_bring_in_step(persistent_object* node, std::vector<std::uint32_t> wanted,
                                      std::int32_t* count_out, std::uint32_t** array_out,
                                      std::int32_t* error) {
    *count_out = 0;
    *array_out = nullptr;
    *error = 0;
    // An empty wanted list is refused before the row is touched, so the row keeps its members.
    if (wanted.empty()) {
        *error = PATTERN_LIST_NO_MEMBERS;
        return;
    }
    std::int32_t current_count = 0;
    std::uint32_t* current = nullptr;
    node_members_get_t11(node, 0, &current_count, &current);
    // The row's members are copied before the loop, so the calls that change the row do not
    // disturb the iteration. With current members 1, 2, 3 and wanted 2, 3, member 1 alone goes
    // through the add, and 2, 3 are handed out.
    for (const std::uint32_t member : handles_take(current, current_count)) {
        if (std::find(wanted.begin(), wanted.end(), member) != wanted.end()) continue;
        node_members_add_t11(node, member, error);
        // The first failure ends the work with the outputs still 0 and null; adds already made for
        // earlier members are not undone here.
        if (*error != 0) return;
    }
    *count_out = static_cast<std::int32_t>(wanted.size());
    *array_out = nodes_inner::handles_array(wanted);
}

// The wanted members are the valid members of the entity list. On success the caller receives a
// new array of them and has to free it; a list with no valid member ends in
// PATTERN_LIST_NO_MEMBERS.
void node_members_sync(persistent_object* node, std::uint32_t list, std::int32_t* count_out,
                       std::uint32_t** array_out, std::int32_t* error) {
    std::int32_t count = 0;
    std::uint32_t* members = nullptr;
    entity_list_members_valid(list, &count, &members);
    pattern_row_bring_in_step(node, handles_take(members, count), count_out, array_out, error);
}

// Here the wanted members come from another row. If that node is not a pattern row the getter
// finds none, and the call ends in PATTERN_LIST_NO_MEMBERS without touching the first row.
void node_members_sync_pair(persistent_object* node, persistent_object* other,
                            std::int32_t* count_out, std::uint32_t** array_out,
                            std::int32_t* error) {
    std::int32_t count = 0;
    std::uint32_t* members = nullptr;
    node_members_get_t11(other, 0, &count, &members);
    pattern_row_bring_in_step(node, handles_take(members, count), count_out, array_out, error);
}

void node_members_sync_any(persistent_object* node, std::uint32_t handle, std::int32_t* count_out,
                           std::uint32_t** array_out, std::int32_t* error, std::int32_t* nonempty) {
    *count_out = 0;
    *array_out = nullptr;
    *error = 0;
    // The handle is first tried as a model object and its entity type is asked last, so a node or
    // link is settled before the entity test. A handle that is none of these is handed back as its
    // own single member and the row is not changed.
    persistent_object* object = handle_lookup_or_null(handle);
    if (object_is_node(object)) {
        node_members_sync_pair(node, object, count_out, array_out, error);
    } else if (object_is_link(object)) {
        // a link stands for no members
    } else if (model_class{entity_type(handle)} == CLASS_ENTITY_LIST) {
        node_members_sync(node, handle, count_out, array_out, error);
    } else {
        *count_out = 1;
        *array_out = nodes_inner::handles_array({handle});
    }
    *nonempty = *count_out != 0 ? 1 : 0;
}

// ---- Dependents and keys of nodes -------------------------------------------------------------
void node_dependents_by_type(persistent_object* node, std::uint32_t* list_cell,
                             std::int32_t* error) {
    *error = 0;
    // For a node that is not a pattern the dependents go through a local list, because just those
    // that pass the type name test may reach the caller's list. A pattern's dependents are
    // collected straight into it, unfiltered.
    if (!node_is_pattern(node)) {
        std::uint32_t dependents = 0;
        collect_dependents_by_type(node, &dependents);
        for (const std::uint32_t id : object_list_payloads(dependents)) {
            persistent_object* dependent = object_at(id);
            if (fixed_text_within(node_type_name_get(dependent), type_name_t8))
                object_list_find_or_append(dependent, list_cell);
        }
        object_list_delete_all(&dependents);
        return;
    }
    collect_dependents_by_type(node, list_cell);
    std::int32_t count = 0;
    std::uint32_t* entries = nullptr;
    node_attr_list_get(node, &count, &entries);
    // A pattern also depends on what is attached to its entries: each tag attached to an entry has
    // to resolve to a node, which joins the list once.
    for (const std::uint32_t entry : handles_take(entries, count)) {
        for (const std::uint32_t tag : attached_tags(entry)) {
            persistent_object* attached = handle_lookup_or_null(tag);
            if (!object_is_node(attached)) {
                *error = DEPENDENT_NOT_A_NODE;
                // The list keeps what was added up to this point, so after an error it is
                // incomplete and still the caller's to delete.
                return;
            }
            object_list_find_or_append(attached, list_cell);
        }
    }
}

void node_handles_collect(persistent_object* nodes, std::uint32_t* handle_cell) {
    // The loop ends at the first position that gives no node, so an empty list collects nothing.
    for (std::int32_t k = 0; persistent_object* node = object_list_at(nodes, k); ++k) {
        handle_add_once(object_to_handle(node), handle_cell);
        // The handles of the node's one-ended and two-ended links count as keys beside its own, so
        // a pattern row that refers to a link is matched too.
        for (const std::int32_t word : {MODEL_NODE_CHILDREN, MODEL_NODE_TWO_ENDED})
            for (const std::uint32_t id : object_list_payloads(object_word(node, word)))
                handle_add_once(object_to_handle(object_at(id)), handle_cell);
        std::int32_t count = 0;
        std::uint32_t* listed = nullptr;
        node_list_by_type_get(node, &count, &listed);
        for (const std::uint32_t handle : handles_take(listed, count))
            handle_add_once(handle, handle_cell);
    }
}

// Splits the pattern nodes of the list: one for which a key release answers 1 stays, the others
// move to the out list. Visited nodes and nodes that are not patterns stay without being tried.
void node_list_prune_by_key(persistent_object* visited, std::uint32_t* nodes_cell,
                            std::uint32_t* out_cell) {
    std::uint32_t handle_cell = 0;
    // The keys are gathered from the whole list before any node is moved, so a node that leaves
    // the list still contributes its handles.
    node_handles_collect(object_at(*nodes_cell), &handle_cell);
    const std::vector<std::uint32_t> keys = object_list_payloads(handle_cell);
    handle_list_delete_all(&handle_cell);
    // The loop runs over a copy of the ids because nodes are taken out of the same list inside it.
    for (const std::uint32_t id : object_list_payloads(*nodes_cell)) {
        persistent_object* node = object_at(id);
        if (visited != nullptr && objset_contains(visited, node) != 0) continue;
        if (!node_is_pattern(node)) continue;
        std::int32_t released = 0;
        for (const std::uint32_t key : keys) {
            node_key_release_t11(key, node, &released);
            // One exhausted list settles the node, so the remaining keys are not tried and their
            // values stay in its definition.
            if (released == 1) break;
        }
        if (released == 1) continue;
        object_list_find_remove(nullptr, node, nodes_cell);
        object_list_append(node, out_cell);
    }
}

// Any kind other than RELEASE_BY_RELATED is treated as a release by entry. All items with the key
// go, not just the first.
void node_items_release(persistent_object* definition, std::int32_t kind, std::uint32_t key) {
    const std::int32_t key_word =
        kind == RELEASE_BY_RELATED ? ITEM_KEY_RELATED_WORD : ITEM_KEY_ENTRY_WORD;
    std::uint32_t* cell = &object_words(definition)[KEYED_ITEMS_WORD];
    for (const std::uint32_t id : object_list_payloads(*cell)) {
        persistent_object* item = object_at(id);
        if (object_word(item, key_word) != key) continue;
        // The cell lies inside the definition's words and is changed directly, so the barrier
        // comes first. The item is unlinked before it is released, so the list never holds a
        // released item.
        object_barrier(definition);
        object_list_find_remove(nullptr, item, cell);
        nodes_inner::definition_item_release(item);
    }
}

// Takes the key out of both value blocks and releases the items keyed by it. *out is 1 when either
// block ends up empty, whether or not the key was in it: with handles 4 and entries 8, 9, key 4
// leaves 0 and 2 and answers 1, while with handles 4, 6 it leaves 1 and 2 and answers 0. Other
// node types and short definitions answer 0.
void node_key_release(std::uint32_t key, persistent_object* node, std::int32_t* out) {
    *out = 0;
    if (!node_is_pattern_row(node)) return;
    persistent_object* definition = keyed_definition(node);
    if (definition == nullptr) return;
    std::int32_t handles_left = 0, entries_left = 0;
    const std::int32_t from_handles =
        block_value_remove(definition, KEYED_HANDLES_WORD, key, &handles_left);
    // One round is run for each element removed, so a key that was not in the block releases
    // nothing. Items made for a handle are keyed by its related entities, hence the lookup in
    // between.
    for (std::int32_t removal = 0; removal < from_handles; ++removal) {
        std::int32_t count = 0;
        std::uint32_t* related = nullptr;
        entity_related_get(key, &count, &related);
        for (const std::uint32_t entity : handles_take(related, count))
            node_items_release(definition, RELEASE_BY_RELATED, entity);
    }
    // The entries are cleared even when the handles are already exhausted. Their items carry the
    // entry itself as key, so no related entities are looked up.
    const std::int32_t from_entries =
        block_value_remove(definition, KEYED_ENTRIES_WORD, key, &entries_left);
    for (std::int32_t removal = 0; removal < from_entries; ++removal)
        node_items_release(definition, RELEASE_BY_ENTRY, key);
    *out = handles_left != 0 && entries_left != 0 ? 0 : 1;
}
void node_key_release_t11(std::uint32_t key, persistent_object* node, std::int32_t* out) {
    node_key_release(key, node, out);
}

// ---- Objects attached to an address -----------------------------------------------------------
std::int32_t store_objects_process(std::uint32_t address, persistent_object* object) {
    // Works in two phases over one copy of the tags: each tag is checked first, and the
    // attachments are removed only when all have passed. A failed check returns 0 with every
    // attachment in place; an address with no tags answers 1.
    const std::vector<std::uint32_t> tags = attached_tags(address);
    const auto handle = static_cast<std::int32_t>(object_to_handle(object));
    for (const std::uint32_t tag : tags) {
        persistent_object* node = handle_lookup_or_null(tag);
        if (!object_is_node(node)) return 0;
        std::int32_t list = 0;
        if (node_is_entity_list_feature(node) != 0)
            node_entities_by_kind(BODY_ENTITIES_CODE, node, &list);
        else if (node_is_solid_feature(node) != 0)
            solid_feature_body_entities(BODY_ENTITIES_CODE, node, &list);
        else
            return 0;
        // Position 0 stands for not found, which also covers a node that gave no list. The kernel
        // list is temporary and is deleted before the test, so the return below does not leave it
        // behind.
        std::int32_t position = 0;
        if (list != 0) {
            (void)kernel_list_ints_find_checked(list, handle, 1, &position);
            (void)kernel_entities_delete(1, &list);
        }
        if (position <= 0) return 0;
    }
    for (const std::uint32_t tag : tags) attachment_remove(tag, address);
    return 1;
}

std::int32_t attachment_count_of(std::uint32_t address) {
    return attachment_count(address);
}

// ---- Re-binding of an outline link ------------------------------------------------------------
// The first two-ended link that names the tag (its edge reference, word 18) among the links ending
// at the first end nodes of the entity's links; null when none.
static persistent_object* two_ended_link_naming(kernel_tag entity, kernel_tag tag) {
    // Goes from the entity's links to their end nodes, and from there over the two-ended links of
    // each. The array of links belongs to this function and is freed on the way out.
    persistent_object** links = nullptr;
    std::int32_t count = 0;
    node_links_all(entity, &links, &count);
    persistent_object* found = nullptr;
    for (std::int32_t k = 0; k < count && found == nullptr; ++k) {
        persistent_object* end_node = object_ref(links[k], LINK_END_NODE);
        // The class is asserted before the node's link list is read, as that word has this meaning
        // just for model nodes.
        object_assert_class(end_node, model_node_class());
        for (const std::uint32_t id : object_list_payloads(object_word(end_node, MODEL_NODE_TWO_ENDED))) {
            persistent_object* candidate = object_at(id);
            if (node_reference2_get(candidate) == tag) {
                found = candidate;
                // Leaves the inner loop; the outer one stops through its own test of found, so the
                // first match in list order wins.
                break;
            }
        }
    }
    mem_free(links);
    return found;
}

// Gives the first child of the tag the tag's entity as its definition and passes the child's
// former definition to the two-ended link that named the tag. The second parameter is not used.
void kernel_tag_definition_rebind(const std::int32_t* tag, const std::int32_t*) {
    std::uint32_t entity = 0;
    entity_of_kernel_tag(tag, &entity);
    if (entity == 0)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE, "kernel tag %d has no entity",
                          *tag);
    persistent_object* child = nullptr;
    object_first_child(*tag, &child);
    // Without a child, or with a child already bound to the entity, there is nothing to exchange;
    // this makes a repeated call harmless.
    if (child == nullptr || node_definition_get(child) == entity) return;
    std::int32_t count = 0;
    kernel_tag* related = nullptr;
    if (std::int32_t status = kernel_entity_items_d(*tag, &count, &related); status != 0)
        (void)check_kernel_status(&status);
    // The search is made only for a tag with exactly two related items. With any other count
    // naming stays null and nothing is changed.
    persistent_object* naming = nullptr;
    if (count == 2)
        for (std::int32_t k = 0; k < count && naming == nullptr; ++k)
            naming = two_ended_link_naming(related[k], *tag);
    mem_free(related);
    if (naming == nullptr) return;
    // The link gives up its reference to the tag, so a later search no longer finds it by that
    // tag.
    node_reference2_set(naming, 0);
    // The former definition must be read before it is overwritten. With the child on P and the
    // entity E, the child ends on E and the naming link on P.
    const std::uint32_t previous = node_definition_get(child);
    node_definition_set(child, entity);
    node_definition_set(naming, previous);
}

// ---- Nodes of the entities a definition refers to ----------------------------------------------
void node_referrers_nodes_collect(persistent_object* node, std::uint32_t* list_cell) {
    // The word read below holds a block of entities just in a definition of this row, so the row
    // is checked first; a node without a definition adds nothing.
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    if (definition == nullptr || definition_row_of(definition->class_id) != ROW_REFERRING_ENTITIES)
        return;
    const persistent_object* block = object_at(object_word(definition, KEYED_HANDLES_WORD));
    for (std::int32_t k = 0; k < value_block_count(block); ++k) {
        const entity_tag entity = value_block_elements(block)[k];
        const persistent_object* object = handle_lookup_or_null(entity);
        // Handles that stand for nodes or links themselves are left out; the search is for owners
        // of the other entities.
        if (object_is_node(object) || object_is_link(object)) continue;
        std::int32_t rows = 0;
        // The buffer gives the accessor room for its full number of rows, but just the row count
        // is used: an entity without references is skipped before its owner is looked up.
        std::vector<entity_tag> references(ACCESSOR_LIST_ROWS);
        (void)entity_ref_list_get(&entity, &rows, references.data());
        if (rows == 0) continue;
        persistent_object* owner = nullptr;
        node_from_entity_kind(1, entity, &owner);
        // An entity without an owner is passed over, and an owner reached through several entities
        // is listed once.
        if (owner != nullptr) object_list_find_or_append(owner, list_cell);
    }
}
