// The referrers of model nodes, link objects and entities, and what a handle stands for: the
// lists in which nodes and links keep the objects that refer to them (attachments for any other
// entity), the drop of a node's references when it goes, and the expansion of a handle into the
// entities it stands for.
#include <vector>

#include "access/accessors.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "entitydb/worksets.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_inner.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"

namespace {

// Where a link object keeps the objects that refer to it.
// Words of a definition that name the handles its node refers to, and its item list.
constexpr std::int32_t REFERRED_HANDLES = 10;
// The blocks in words 10 and 9 both hold handles of things the node refers to, and every function
// here that walks the two takes word 10 first.
constexpr std::int32_t REFERRED_ENTRIES = 9;
// Unlike words 9 and 10, which name value blocks, this word is the head cell of an object list, so
// its address is what the list calls take.
constexpr std::int32_t DEFINITION_ITEMS = 11;
constexpr std::int32_t ITEM_ENTITIES = 6;  // an item's value block of entity handles

// A null object and CLASS_NONE both answer false before the class id is read, so results of
// handle_lookup_or_null can be passed in unchecked.
bool is_of(const persistent_object* object, class_id cls) {
    return object != nullptr && cls != CLASS_NONE && class_is_a(object->class_id, cls) != 0;
}
bool is_link(const persistent_object* object) {
    return is_of(object, link_one_ended_class()) || is_of(object, link_two_ended_class());
}

// The referrer list of the handle's object, null for an entity that keeps none.
std::uint32_t* referrer_cell(persistent_object* target) {
    // Each kind of object keeps its list in a different word, so the class has to be settled
    // before the word is chosen. The pointer returned leads into the target's own words: whoever
    // writes through it must call object_barrier on the target first.
    if (nodes_inner::object_is_model_node(target)) return &object_words(target)[MODEL_NODE_REFERRERS];
    if (is_of(target, link_two_ended_class())) return &object_words(target)[LINK_TWO_REFERRERS];
    if (is_of(target, link_one_ended_class())) return &object_words(target)[LINK_ONE_REFERRERS];
    return nullptr;
}

// The target decides where the reference is kept: in its own referrer list for a node or link,
// otherwise as an attachment between the two handles. A handle whose lookup gives null has no list
// and takes the attachment route.
void referrer_add(persistent_object* object, std::uint32_t handle) {
    persistent_object* target = handle_lookup_or_null(handle);
    if (std::uint32_t* cell = referrer_cell(target)) {
        // The barrier is on the target, not on the referring object, because the cell about to
        // change is a word of the target.
        object_barrier(target);
        object_list_find_or_append(object, cell);
        return;
    }
    const std::uint32_t referring = object_to_handle(object);
    // The test before adding keeps one attachment per pair, matching the find-or-append of the
    // list route. References are therefore not counted: after two adds of the same handle, one
    // removal ends the reference.
    if (attachment_has(referring, handle) == 0) attachment_add(referring, handle);
}

// Picks the place by the same referrer_cell test as referrer_add, so a removal looks where the add
// has put the object. A change to the choice in one must be made in both.
void referrer_remove(persistent_object* object, std::uint32_t handle) {
    persistent_object* target = handle_lookup_or_null(handle);
    if (std::uint32_t* cell = referrer_cell(target)) {
        object_barrier(target);
        object_list_find_remove(nullptr, object, cell);
        return;
    }
    const std::uint32_t referring = object_to_handle(object);
    if (attachment_has(referring, handle) != 0) attachment_remove(referring, handle);
}

persistent_object* referring_definition(const persistent_object* node) {
    return object_at(object_word(node, NODE_DEFINITION));
}
// Folds a missing definition and a word that names no block into one null, so callers have a
// single case to test.
const persistent_object* definition_block(const persistent_object* definition, std::int32_t word) {
    return definition == nullptr ? nullptr : object_at(object_word(definition, word));
}

// What a handle stands for, appended to out.
void related_append(std::uint32_t handle, std::vector<std::uint32_t>* out) {
    // A link passes neither the node test nor the entity tests and stands for nothing, while a
    // handle whose lookup gives null is judged by its entity type alone.
    persistent_object* object = handle_lookup_or_null(handle);
    if (nodes_inner::object_is_model_node(object)) {
        // Only a node with this type name expands, into the nodes node_list_by_type_get finds for
        // it; any other node adds nothing to out.
        if (!fixed_text_is(node_type_name_get(object), type_name_t11)) return;
        std::int32_t count = 0;
        std::uint32_t* nodes = nullptr;
        node_list_by_type_get(object, &count, &nodes);
        out->insert(out->end(), nodes, nodes + count);
        mem_free(nodes);
        return;
    }
    if (is_link(object)) return;
    if (entity_type(handle) == CLASS_ENTITY_LIST.value) {
        std::int32_t count = 0;
        std::uint32_t* members = nullptr;
        entity_list_members_valid(handle, &count, &members);
        // Members are appended as they are and not expanded again, so the expansion goes one level
        // deep. The array was allocated for this call and is freed once copied.
        out->insert(out->end(), members, members + count);
        mem_free(members);
        return;
    }
    out->push_back(handle);
}

}  // namespace

void node_referrers_add(persistent_object* object, std::int32_t count,
                        const std::uint32_t* handles) {
    for (std::int32_t k = 0; k < count; ++k) referrer_add(object, handles[k]);
}
// Each handle is removed on its own, so the array may mix nodes, links and other entities, as it
// may when adding.
void node_referrers_remove(persistent_object* object, std::int32_t count,
                           const std::uint32_t* handles) {
    for (std::int32_t k = 0; k < count; ++k) referrer_remove(object, handles[k]);
}
void node_referrers_add_entry(persistent_object* object, std::uint32_t handle) {
    referrer_add(object, handle);
}
void node_referrers_remove_entry(persistent_object* object, std::uint32_t handle) {
    referrer_remove(object, handle);
}

// Takes the node out of the lists of everything it refers to, then releases its items. The node's
// own referrer list is left alone, and so are the blocks in words 9 and 10, which still name their
// handles afterwards.
void node_referrers_drop(persistent_object* node) {
    object_assert_class(node, model_node_class());
    persistent_object* definition = referring_definition(node);
    if (definition == nullptr) return;
    object_assert_class(definition, definition_root_class());
    object_barrier(node);
    object_barrier(definition);
    const persistent_object* handles = definition_block(definition, REFERRED_HANDLES);
    // value_block_elements is an argument here and would be evaluated even for a count of 0, so a
    // missing block must be caught first. The loop over the entries asks for elements only once
    // the count is above 0.
    if (handles != nullptr)  // a definition without referred handles has no block
        node_referrers_remove(node, value_block_count(handles), value_block_elements(handles));
    const persistent_object* entries = definition_block(definition, REFERRED_ENTRIES);
    for (std::int32_t k = 0; k < value_block_count(entries); ++k)
        node_referrers_remove_entry(node, value_block_elements(entries)[k]);
    std::uint32_t* items = &object_words(definition)[DEFINITION_ITEMS];
    persistent_object* head = object_at(*items);
    // The loop goes by position and stops at the first one that yields no item, so the list must
    // keep its elements until all items are released; it is deleted only afterwards.
    for (std::int32_t k = 0; persistent_object* item = object_list_at(head, k); ++k)
        nodes_inner::definition_item_release(item);
    object_list_delete_all(items);
}

// The caller owns the array and frees it with mem_free. An empty result is a null array with no
// allocation; three handles take 12 bytes.
std::uint32_t* nodes_inner::handles_array(const std::vector<std::uint32_t>& values) {
    if (values.empty()) return nullptr;
    auto* array = static_cast<std::uint32_t*>(
        mem_alloc(static_cast<std::int32_t>(values.size() * sizeof(std::uint32_t))));
    for (std::size_t k = 0; k < values.size(); ++k) array[k] = values[k];
    return array;
}

void nodes_inner::definition_item_release(persistent_object* item) {
    // The entities are read from the item's block, so they must be dealt with before
    // model_item_delete takes the item away.
    const persistent_object* entities = object_at(object_word(item, ITEM_ENTITIES));
    for (std::int32_t e = 0; e < value_block_count(entities); ++e) {
        const entity_tag entity = value_block_elements(entities)[e];
        entity_fixed_attr_collect(entity);
        entity_set_status_bit2(entity, 0);
        set_member_add_wrap(&entity);
    }
    // The item came in by value, so the caller's pointer is not reset by the delete and must not
    // be used afterwards.
    persistent_object* doomed = item;
    model_item_delete(&doomed);
}

void node_t11_referrers_drop(const std::uint32_t* record, std::int32_t* out) {
    *out = 0;
    // The first word of the record is an object id, resolved with object_at, not a handle. The out
    // value is 0 whether or not a node was dropped.
    persistent_object* node = object_at(record[0]);
    if (node != nullptr && fixed_text_is(node_type_name_get(node), type_name_t11))
        node_referrers_drop(node);
}

// Handles of word 10 come before those of word 9, and one named in both appears twice. The caller
// frees the array, which is null when the count is 0.
void node_referring_handles(persistent_object* node, std::int32_t* count_out,
                            std::uint32_t** array_out) {
    const persistent_object* definition = referring_definition(node);
    std::vector<std::uint32_t> handles;
    for (const std::int32_t word : {REFERRED_HANDLES, REFERRED_ENTRIES}) {
        const persistent_object* block = definition_block(definition, word);
        if (block == nullptr) continue;
        const std::uint32_t* elements = value_block_elements(block);
        handles.insert(handles.end(), elements, elements + value_block_count(block));
    }
    *count_out = static_cast<std::int32_t>(handles.size());
    *array_out = nodes_inner::handles_array(handles);
}

void node_referrer_kernel_list(persistent_object* node, std::int32_t* list) {
    // A list passed as 0 is created before the definition is looked at, so the caller gets a list
    // even when nothing is added; an existing list is extended.
    if (*list == 0) (void)kernel_list_create_checked(KERNEL_LIST_INTS, list);
    const persistent_object* definition = referring_definition(node);
    if (definition == nullptr || definition_row_of(definition->class_id) != 61) return;
    for (const std::int32_t word : {REFERRED_HANDLES, REFERRED_ENTRIES}) {
        const persistent_object* block = definition_block(definition, word);
        for (std::int32_t k = 0; k < value_block_count(block); ++k) {
            const std::uint32_t handle = value_block_elements(block)[k];
            const persistent_object* object = handle_lookup_or_null(handle);
            // Nodes are skipped in both blocks, but links differ: word 10 leaves out both link
            // classes, word 9 only the one-ended, so a two-ended link among the entries does reach
            // the kernel list.
            const bool skipped = nodes_inner::object_is_model_node(object) ||
                                 (word == REFERRED_HANDLES ? is_link(object)
                                                           : is_of(object, link_one_ended_class()));
            if (skipped) continue;
            const auto value = static_cast<std::int32_t>(handle);
            (void)kernel_list_ints_add_checked(*list, 0, 1, &value);
        }
    }
}

// ---- Expansions --------------------------------------------------------------------------------
void entity_list_members_valid(std::uint32_t list, std::int32_t* count_out,
                               std::uint32_t** array_out) {
    // Keeps the list's order and drops members for which entity_is_curve_member answers 0, so the
    // count can be lower than the list's own.
    std::vector<std::uint32_t> valid;
    for (const entity_tag member : nodes_inner::list_entity_members(list))
        if (entity_is_curve_member(member) != 0) valid.push_back(member);
    *count_out = static_cast<std::int32_t>(valid.size());
    *array_out = nodes_inner::handles_array(valid);
}
void entity_list_count_valid(std::uint32_t list, std::int32_t* count_out) {
    std::uint32_t* members = nullptr;
    entity_list_members_valid(list, count_out, &members);
    mem_free(members);
}

void entity_related_get(std::uint32_t handle, std::int32_t* count_out, std::uint32_t** array_out) {
    std::vector<std::uint32_t> related;
    related_append(handle, &related);
    *count_out = static_cast<std::int32_t>(related.size());
    *array_out = nodes_inner::handles_array(related);
}
void entity_related_count(std::uint32_t handle, std::int32_t* count_out) {
    std::uint32_t* related = nullptr;
    entity_related_get(handle, count_out, &related);
    mem_free(related);
}

void record_list_get(const persistent_object* block, std::int32_t* count_out,
                     std::uint32_t** array_out) {
    std::vector<std::uint32_t> related;
    // Results are joined in block order without removing repeats: a block of entity, plain node,
    // entity gives the entity twice.
    for (std::int32_t k = 0; k < value_block_count(block); ++k)
        related_append(value_block_elements(block)[k], &related);
    *count_out = static_cast<std::int32_t>(related.size());
    *array_out = nodes_inner::handles_array(related);
}

void node_attr_list_get(persistent_object* node, std::int32_t* count_out,
                        std::uint32_t** array_out) {
    *count_out = 0;
    *array_out = nullptr;
    // The outputs are cleared beforehand because a node whose type name fails this test leaves
    // them untouched, and node_attr_list_count reads and frees them regardless.
    if (fixed_text_within(node_type_name_get(node), type_text_pattern))
        node_list_by_type_get(node, count_out, array_out);
}
void node_attr_list_count(persistent_object* node, std::int32_t* count_out) {
    std::uint32_t* nodes = nullptr;
    node_attr_list_get(node, count_out, &nodes);
    mem_free(nodes);
}

// Compacts in place and keeps the order; kept never passes k, so no value is overwritten before it
// is read. Removing 4 from {4, 1, 4, 2, 4} leaves {1, 2, 4, 2, 4} with count 2, and cells past the
// count are leftovers.
void int_array_remove_value(std::int32_t* values, std::int32_t* count, std::int32_t value) {
    std::int32_t kept = 0;
    for (std::int32_t k = 0; k < *count; ++k)
        if (values[k] != value) values[kept++] = values[k];
    *count = kept;
}

bool nodes_inner::object_is_model_node(const persistent_object* object) {
    return object != nullptr && class_is_a(object->class_id, model_node_class()) != 0;
}
