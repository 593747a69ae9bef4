// The conversions of definitions written by older forms (definition_upgrades.h). They run once
// per node after a read, before the node is evaluated; what they read comes from a stored file,
// so a reference list shorter than its form asks for reads as zeros past its end.
#include "objdb/definition_upgrades.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "access/accessors.h"
#include "app/entity_nodes_visit.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/placements.h"
#include "model/nodes/definition_forms.h"
#include "model/nodes/item_values.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/definition_steps.h"
#include "objdb/containers.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/objdb_inner.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "services/shared/model_links.h"

using objdb_inner::word_object;

namespace {
// The forms of row 59 by their version word.
constexpr std::int32_t FORM_140 = 140;
// In this form links_release_of acts only on the single reference word, and only when the
// reference kind is REFERENCES_SINGLE; a paired definition keeps what it has.
constexpr std::int32_t FORM_150 = 150;
constexpr std::int32_t FORM_160 = 160;
constexpr std::int32_t FORM_170 = 170;
constexpr std::int32_t FORM_180 = 180;
constexpr std::int32_t FORM_CURRENT = 190;
// This value is larger than FORM_CURRENT, so a version word can't be judged old or new by its
// size; the code below tests it by equality. Form 200 releases its references like 140 and 180,
// but definition_version_upgrade leaves its version word as it is.
constexpr std::int32_t FORM_200 = 200;
// The value texts of the items the older forms lacked.
constexpr const char* FIRST_PARAMETER_TEXT = "1";
constexpr const char* ADDED_ITEM_A_TEXT = "0";
constexpr const char* ADDED_ITEM_B_TEXT = "0";
// The reference kinds of the forms 150 and 160.
constexpr std::int32_t REFERENCES_SINGLE = 1;
constexpr std::int32_t REFERENCES_PAIRED = 2;
// The reference mode in which paired_list_convert does its work; with another mode it leaves the
// list alone.
constexpr std::int32_t MODE_ONE_LIST = 2;
// The feature kinds of row 6 and the layout of their parameter items.
constexpr std::int32_t VECTORS = 3;
// Three vectors of three components address nine consecutive item words, in the order vector
// first, then component.
constexpr std::int32_t COMPONENTS = 3;
// The name is the key that joins the registered callback to the class binding in
// definition_forms_hooks_bind, so both calls must use the same text.
constexpr const char* GROUPED_DEFINITION_DELETE_HOOK = "grouped_definition_delete_hook";

// The result can be null for a node without a definition, so callers test it before they read a
// word.
persistent_object* form_definition(const persistent_object* node) {
    return word_object(node, NODE_DEFINITION);
}

// ---- Row 6 ----------------------------------------------------------------------------------
// The link of that kind (0 the first, 1 the second): its linked entity, 0 without link.
std::uint32_t linked_entity(std::uint32_t handle, std::int32_t kind) {
    std::int32_t count = 0;
    if (kind == 0)
        link_count_c(&handle, &count);
    else
        link_count_d(&handle, &count);
    // Without this test the row read below would ask for row 1 of an empty link table.
    if (count <= 0) return 0;
    // Rows count from 1, and only the first link is looked at even when the count is larger.
    const std::int32_t first_row = 1;
    std::uint32_t entity = 0;
    if (kind == 0)
        link_item_c(&handle, &first_row, &entity);
    else
        link_item_d(&handle, &first_row, &entity);
    return entity;
}

// Tells three cases apart: no linked entity, a linked entity whose list has entries, and one whose
// list is empty. The result fills one 16-bit half of the word that definition_link_states_set
// writes.
std::uint16_t link_state_of(std::uint32_t handle, std::int32_t kind) {
    const std::uint32_t entity = linked_entity(handle, kind);
    if (entity == 0) return LINK_STATE_NONE;
    return entity_list_count_a(&entity) > 0 ? LINK_STATE_LISTED : LINK_STATE_EMPTY;
}

// The first item word of the kind's layout, -1 for a kind that has none.
std::int32_t items_layout_of(std::int32_t kind) {
    // Kinds 1 to 3 and 101 to 103 share one layout and 8 to 10 use the other. Kind 2 gives
    // ROW_06_ITEMS_A, kind 9 gives ROW_06_ITEMS_B, and kind 5 falls through to -1, which makes the
    // caller skip the items.
    if ((kind >= 1 && kind <= 3) || (kind >= 101 && kind <= 103)) return ROW_06_ITEMS_A;
    if (kind >= 8 && kind <= 10) return ROW_06_ITEMS_B;
    return -1;
}

// Each item of the linked compound entity's reference list checked by the feature layer.
void linked_items_check(std::uint32_t handle) {
    // Kind 1 is the second link. An entity of another class than the compound one is passed over,
    // since its list isn't the one to check.
    const std::uint32_t entity = linked_entity(handle, 1);
    if (entity == 0 || entity_type(entity) != CLASS_COMPOUND.value) return;
    const std::int32_t rows = entity_list_count_a(&entity);
    // The rows run from 1 up to and including the count, unlike the zero-based attribute lists
    // further down.
    for (std::int32_t row = 1; row <= rows; ++row) {
        entity_tag item = 0;
        (void)entity_list_ref_at_get_a(&entity, &row, &item);
        // The item starts as 0 for each row, so a row that yields no reference is skipped rather
        // than checked with the tag of the row before.
        if (item != 0) linked_item_check(item);
    }
}

// ---- Row 59 ---------------------------------------------------------------------------------
// The node's attachment to the object goes (a missing one is no error: the list was written by
// an older form that may not have attached it).
void form_detach(std::uint32_t node_handle, std::uint32_t object) {
    // The test for the attachment comes first so that the removal is only asked for a pair that
    // exists; a zero reference, as reference_entries pads with, is ignored.
    if (object != 0 && attachment_has(node_handle, object) != 0)
        attachment_remove(node_handle, object);
}

// The link that owns the entity, appended to the definition's owner list when there is one.
void owner_append(persistent_object* definition, std::uint32_t entity) {
    // Zero entries of short or empty lists arrive here too, so callers needn't filter them.
    if (entity == 0) return;
    persistent_object* owner = nullptr;
    node_owner_get2(static_cast<kernel_tag>(entity), &owner);
    if (owner == nullptr) return;
    const std::int32_t word = row_59_layout().owners;
    // The list cell is read into a local, handed to the append by address and then stored back,
    // because the append may change it, for example when the list had no cell yet.
    std::uint32_t cell = object_word(definition, word);
    object_list_append(owner, &cell);
    object_word_set(definition, word, cell);
}

// The entries of a reference list, at least `least` of them (zeros past the stored ones).
std::vector<std::uint32_t> reference_entries(const persistent_object* definition, attr_key key,
                                             std::size_t least) {
    // The vector is sized by the larger of the stored count and the least asked for, but the loop
    // reads only stored entries. With two stored entries and a least of 5 the result has five
    // elements, the last three zero, so callers can index up to least - 1 without a test.
    const std::int32_t count = attr_array_count(definition, key);
    std::vector<std::uint32_t> entries(std::max<std::size_t>(count, least), 0);
    for (std::int32_t at = 0; at < count; ++at) entries[at] = attr_list_get(definition, key, at);
    return entries;
}

// The first entry of a list released: the node detached from it, the list emptied; its owner
// appended when asked.
void reference_list_release(persistent_object* definition, std::uint32_t node_handle, attr_key key,
                            bool append_owner) {
    // An empty list returns here, since there is no entry 0 to read.
    if (attr_array_count(definition, key) == 0) return;
    // The entry is read before the list is emptied, because both the detach and the owner lookup
    // still need it afterwards.
    const std::uint32_t first = attr_list_get(definition, key, 0);
    form_detach(node_handle, first);
    (void)attr_array_resize(definition, key, 0);
    if (append_owner) owner_append(definition, first);
}

// The form 160 kept the references of two pairs in one list: the first and third entries are
// released and the second and fourth (and fifth for single references) stay.
void paired_list_convert(persistent_object* definition, std::uint32_t node_handle) {
    // Both conditions must hold: the definition uses the one-list mode and its converted word is
    // still zero. Otherwise the list isn't in the layout whose positions are picked apart below.
    const row_59_words& w = row_59_layout();
    if (object_word(definition, w.reference_mode) != MODE_ONE_LIST ||
        object_word(definition, w.converted) != 0)
        return;
    const attr_key key = row_59_first_references_key();
    const std::int32_t old_count = attr_array_count(definition, key);
    // The entries are copied before the resize, as the kept ones move to lower positions in the
    // same list. Five are asked for because old[4] is read below even when fewer are stored.
    const std::vector<std::uint32_t> old = reference_entries(definition, key, 5);
    form_detach(node_handle, old[0]);
    form_detach(node_handle, old[2]);
    const auto kind = static_cast<std::int32_t>(object_word(definition, w.reference_kind));
    // The new length follows the reference kind. From the entries 11, 12, 13, 14, 15 the entries
    // 11 and 13 are detached; the paired kind then keeps 12, 14 and the single kind keeps 12, 14,
    // 15.
    const std::int32_t count = kind == REFERENCES_PAIRED   ? 2
                               : kind == REFERENCES_SINGLE ? 3
                                                           : old_count;
    (void)attr_array_resize(definition, key, count);
    const std::uint32_t kept[3] = {old[1], old[3], old[4]};
    for (std::int32_t at = 0; at < std::min(count, 3); ++at)
        attr_list_set(definition, key, at, kept[at]);
    // The owners of the two released entries are recorded in list order; a zero entry adds
    // nothing.
    owner_append(definition, old[0]);
    owner_append(definition, old[2]);
}

// Releases the references according to the version passed in, not the one stored in the
// definition, because definition_version_upgrade may already have overwritten that word. Each
// handled form ends in reference_record_step.
void links_release_of(persistent_object* node, std::int32_t version) {
    persistent_object* definition = form_definition(node);
    if (definition == nullptr) return;
    const row_59_words& w = row_59_layout();
    const std::uint32_t node_handle = model_object_handle_checked(node);
    const attr_key first = row_59_first_references_key();
    switch (version) {
        case FORM_140:
        case FORM_180:
        case FORM_200:
            reference_list_release(definition, node_handle, first, /*append_owner=*/true);
            // The second list is emptied the same way, but its first entry adds no owner to the
            // definition's owner list.
            reference_list_release(definition, node_handle, row_59_second_references_key(),
                                   /*append_owner=*/false);
            break;
        case FORM_150:
            if (object_word(definition, w.reference_kind) == REFERENCES_SINGLE) {
                const std::uint32_t single = object_word(definition, w.single_reference);
                form_detach(node_handle, single);
                // The word is cleared after the detach; the local copy still serves the owner
                // lookup on the next line.
                object_word_set(definition, w.single_reference, 0);
                owner_append(definition, single);
            }
            break;
        case FORM_160:
            paired_list_convert(definition, node_handle);
            break;
        case FORM_170: {
            // At least two entries are asked for, so old[0] can be read even from an empty list; a
            // zero there makes both the detach and the owner step do nothing.
            const std::vector<std::uint32_t> old = reference_entries(definition, first, 2);
            form_detach(node_handle, old[0]);
            // The second entry is detached only when the list holds exactly two.
            if (attr_array_count(definition, first) == 2) form_detach(node_handle, old[1]);
            (void)attr_array_resize(definition, first, 0);
            owner_append(definition, old[0]);
            break;
        }
        // Other versions, FORM_CURRENT among them, leave here without reaching the record step, so
        // calling this again on an upgraded definition changes nothing.
        default:
            return;
    }
    // Reached by each form handled above, even when its case found nothing to release, such as
    // form 150 with paired references.
    reference_record_step(node);
}

// A value item of the current container made from the text, the node attached to it; null when
// the container refuses the text.
persistent_object* value_item_make(persistent_object* node, const char* text) {
    persistent_object* item = nullptr;
    if (container_reference_create_by_id(store_current_container(), text, &item) != 0)
        return nullptr;
    // The item can still be null after a call that reported success, so the attachment is made
    // only for a real one.
    if (item != nullptr) attachment_add(model_object_handle_checked(node), object_to_handle(item));
    return item;
}

// ---- The grouped list -----------------------------------------------------------------------
persistent_object* element_array_make(const persistent_object* group) {
    // Builds one element array from a group of the old layout: the group's value is carried over,
    // two words get fixed defaults, and the elements are copied into new objects, so the result
    // doesn't refer to the old elements.
    persistent_object* array = object_create(definition_element_array_class());
    object_word_set(array, ELEMENT_ARRAY_VALUE, object_word(group, GROUP_VALUE));
    object_word_set(array, ELEMENT_ARRAY_DEFAULT_A, ELEMENT_ARRAY_DEFAULT_A_VALUE);
    object_word_set(array, ELEMENT_ARRAY_DEFAULT_B, ELEMENT_ARRAY_DEFAULT_B_VALUE);
    const persistent_object* old_elements = word_object(group, GROUP_ELEMENTS);
    const std::int32_t count = value_block_count(old_elements);
    persistent_object* elements = value_block_create(owned_block_class, count);
    // The block is hung on the array before it is filled, so the elements made in the loop go into
    // a block that already has its place.
    object_word_set(array, ELEMENT_ARRAY_ELEMENTS, object_id(elements));
    for (std::int32_t at = 0; at < count; ++at) {
        const persistent_object* old = object_at(value_block_elements(old_elements)[at]);
        // An empty slot is skipped and keeps its position: the others are written at the same
        // index they had in the group.
        if (old == nullptr) continue;
        persistent_object* element = object_create(definition_element_class());
        // The words are copied one for one without translation, so the old and the new element
        // must agree on the meaning of their first ELEMENT_WORDS words.
        for (std::int32_t word = 0; word < ELEMENT_WORDS; ++word)
            object_word_set(element, word, object_word(old, word));
        // The slot is written straight through the block's element pointer and not by
        // object_word_set, so the barrier has to be called on the block before the write.
        object_barrier(elements);
        value_block_elements(elements)[at] = object_id(element);
    }
    return array;
}
}  // namespace

// Fills in the two link states packed in one word, the first link in the low 16 bits and the
// second in the high 16. Only a half that is still zero is computed.
void definition_link_states_set(persistent_object* node) {
    persistent_object* definition = form_definition(node);
    if (definition == nullptr) return;
    const std::int32_t word = row_06_link_states_word();
    const std::uint32_t handle = model_object_handle_checked(node);
    std::uint32_t states = object_word(definition, word);
    for (std::int32_t kind = 0; kind < 2; ++kind) {
        const std::int32_t shift = 16 * kind;
        // A half that already holds a state is kept. With states 0x00020000 the second link is
        // left alone and only the low half is worked out.
        if (((states >> shift) & 0xFFFFu) != 0) continue;
        // The state is widened to 32 bits before the shift, so the second one lands in bits 16 to
        // 31; the half is known to be zero, so the OR can't mix two states.
        states |= static_cast<std::uint32_t>(link_state_of(handle, kind)) << shift;
    }
    object_word_set(definition, word, states);
}

// Copies the definition's three vectors into its separate parameter items, then checks the linked
// items. A failing status returns at once: items set before it keep their new values, and the
// linked items aren't checked.
void definition_parameter_items_set(persistent_object* node, std::int32_t* status) {
    *status = 0;
    persistent_object* definition = form_definition(node);
    if (definition == nullptr) return;
    double vectors[VECTORS][COMPONENTS] = {};
    bool all_zero = true;
    for (std::int32_t v = 0; v < VECTORS; ++v) {
        // Each vector takes one word of the definition, so v steps by single words here, while the
        // items below step by three. All vectors are read before an item is changed.
        param_vector_get(object_words(definition) + ROW_06_VECTOR_WORDS + v, vectors[v], status);
        if (*status != 0) return;
        for (const double component : vectors[v])
            all_zero = all_zero && std::fabs(component) <= PARAMETER_VECTOR_TOLERANCE;
    }
    // The feature kind is itself a value item holding a double, which is cut to an integer.
    // Without that item the layout is -1 and no item is written.
    const persistent_object* kind_item = word_object(definition, ROW_06_FEATURE_WORD);
    const std::int32_t first_item =
        kind_item == nullptr
            ? -1
            : items_layout_of(static_cast<std::int32_t>(object_double(kind_item, ITEM_VALUE)));
    // Vectors that are all zero within the tolerance carry nothing to transfer, so the items keep
    // the values they have.
    if (!all_zero && first_item >= 0) {
        for (std::int32_t v = 0; v < VECTORS; ++v)
            for (std::int32_t c = 0; c < COMPONENTS; ++c) {
                // Vector 2, component 1 goes to word first_item + 3 * 2 + 1, that is first_item +
                // 7.
                persistent_object* item = word_object(definition, first_item + COMPONENTS * v + c);
                if (item == nullptr) continue;
                std::uint32_t words[2];
                static_assert(sizeof words == sizeof(double));
                // The formatter takes the double as two 32-bit words; memcpy takes them over bit
                // for bit, in the machine's memory order, without breaking the aliasing rules.
                std::memcpy(words, &vectors[v][c], sizeof words);
                char text[VALUE_TEXT_SIZE];
                (void)format_two_values(words[0], words[1], text);
                *status = item_reference_set_checked(store_current_container(), item, text);
                if (*status != 0) return;
                // Only an item that already has a handle is visited; peeking gives 0 for the
                // others.
                if (const std::uint32_t handle = object_handle_peek(item); handle != 0)
                    entity_nodes_visit(handle, 1);
            }
    }
    // The low half tested here is the first link's state, as definition_link_states_set stores it,
    // while the check itself walks the second link's entity.
    if ((object_word(definition, row_06_link_states_word()) & 0xFFFFu) == LINK_STATE_NONE)
        linked_items_check(model_object_handle_checked(node));
}

// Brings a row 59 definition up to the current form. Forms 140 and 180 get the current version
// number; for each form the references are then released by the rules of the version read at the
// start.
void definition_version_upgrade(persistent_object* node) {
    persistent_object* definition = form_definition(node);
    if (definition == nullptr) return;
    const row_59_words& w = row_59_layout();
    // Only a missing parameter is created, so an existing value isn't overwritten by the default.
    if (object_word(definition, w.first_parameter) == 0)
        object_word_set(definition, w.first_parameter,
                        object_id(value_item_make(node, FIRST_PARAMETER_TEXT)));
    // The references are released by the form that wrote them, read before the upgrade.
    const auto version = static_cast<std::int32_t>(object_word(definition, w.version));
    if (version == FORM_180) {
        object_word_set(definition, w.version, FORM_CURRENT);
        object_word_set(definition, w.added_item_a,
                        object_id(value_item_make(node, ADDED_ITEM_A_TEXT)));
        object_word_set(definition, w.added_item_b,
                        object_id(value_item_make(node, ADDED_ITEM_B_TEXT)));
    } else if (version == FORM_140) {
        object_word_set(definition, w.version, FORM_CURRENT);
        object_word_set(definition, w.upgraded, 1);
    }
    // The old version is passed on. Read again from the definition it would now be 190 for the
    // forms 140 and 180, and their references would stay.
    links_release_of(node, version);
}

// Does the release step alone, by the version word as it stands; a definition already set to
// FORM_CURRENT is left unchanged.
void definition_links_release(persistent_object* node) {
    const persistent_object* definition = form_definition(node);
    if (definition == nullptr) return;
    links_release_of(node,
                     static_cast<std::int32_t>(object_word(definition, row_59_layout().version)));
}

// Keeps the stored value between a lower bound, derived from the parameter item and the
// container's unit factor, and CLAMP_UPPER_FACTOR times that bound.
void definition_value_clamp(persistent_object* node) {
    persistent_object* definition = form_definition(node);
    if (definition == nullptr) return;
    const persistent_object* parameter = word_object(definition, ROW_25_PARAMETER_WORD);
    if (parameter == nullptr) return;
    // The absolute value makes the bound independent of the parameter's sign.
    double least = std::fabs(object_double(parameter, ITEM_VALUE) *
                             container_unit_factor(store_current_container()) * CLAMP_SCALE);
    double resolution = 0.0;
    const double unused = 0.0;
    kernel_wrapper_181(1, &unused, &resolution);
    // The kernel's resolution is the floor for the bound. A parameter of 0 gives a bound of 0,
    // which this raises to the resolution; a computed bound of 0.5 against a resolution of 0.001
    // stays 0.5, and a stored 0.2 then becomes 0.5.
    least = std::max(least, resolution);
    const std::int32_t word = row_25_value_word();
    const double stored = object_double(definition, word);
    if (stored < least)
        object_double_set(definition, word, least);
    else if (stored > least * CLAMP_UPPER_FACTOR)
        object_double_set(definition, word, least * CLAMP_UPPER_FACTOR);
}

// Replaces the node's definition by one of the grouped class, with one element array per group.
// The new object is built in full first, then put into the node, and only then is the old one
// deleted.
void definition_layout_convert(persistent_object* node) {
    persistent_object* old = form_definition(node);
    if (old == nullptr) return;
    persistent_object* grouped = object_create(definition_grouped_class());
    object_owner_set(grouped, object_owner(old));
    object_word_set(grouped, GROUPED_FIRST_WORD, object_word(old, GROUPED_FIRST_WORD));
    object_barrier(grouped);
    // The flags come from the old definition except for the barrier bit, which belongs to the new
    // object's own state and is kept from it.
    grouped->flags = static_cast<std::uint8_t>((old->flags & ~OBJECT_FLAG_BARRIER) |
                                               (grouped->flags & OBJECT_FLAG_BARRIER));
    const persistent_object* groups = word_object(old, GROUPED_LIST_GROUPS);
    const std::int32_t count = value_block_count(groups);
    persistent_object* arrays = value_block_create(owned_block_class, count);
    object_word_set(grouped, GROUPED_ARRAYS, object_id(arrays));
    for (std::int32_t at = 0; at < count; ++at) {
        const persistent_object* group = object_at(value_block_elements(groups)[at]);
        // An empty group leaves its slot unwritten, so the arrays keep the positions of their
        // groups.
        if (group == nullptr) continue;
        // The array is built before the barrier, so that nothing else is created between the
        // barrier on the block and the write into it.
        const std::uint32_t array = object_id(element_array_make(group));
        object_barrier(arrays);
        value_block_elements(arrays)[at] = array;
    }
    // The old definition owns its groups, their blocks and elements: they go with it.
    object_word_set(node, NODE_DEFINITION, object_id(grouped));
    // By now the node points to the grouped definition, so it doesn't refer to a deleted object.
    object_delete(old);
}

// Relates the node to the owner of each object collected for it. Objects without an owner are
// skipped, and two that share an owner lead to two calls with that owner.
void definition_owners_relate(persistent_object* node) {
    persistent_object** related = nullptr;
    const std::int32_t count = node_related_collect(node, &related);
    for (std::int32_t at = 0; at < count; ++at)
        if (persistent_object* owner = object_owner(related[at]); owner != nullptr)
            node_relate_owner(node, owner);
    // The array of pointers belongs to this function after the collecting call; the objects in it
    // don't, so only the array is freed.
    mem_free(related);
}

// Runs as the delete hook of the grouped class and so takes the definition itself, not a node. It
// deletes the arrays first, then the block that lists them.
void definition_layout_delete(persistent_object* definition) {
    persistent_object* arrays = word_object(definition, GROUPED_ARRAYS);
    if (arrays == nullptr) return;
    const std::int32_t count = value_block_count(arrays);
    for (std::int32_t at = 0; at < count; ++at) {
        persistent_object* array = object_at(value_block_elements(arrays)[at]);
        object_barrier(arrays);
        // The slot is cleared before its array is deleted, so the block doesn't name a deleted
        // object while the deletion runs.
        value_block_elements(arrays)[at] = 0;
        // An array that is no longer valid is passed over, so it isn't deleted a second time.
        if (array != nullptr && object_is_valid(array) != 0) object_delete(array);
    }
    // The definition lets go of the block before it is deleted, and a later call returns at the
    // null test above.
    object_word_set(definition, GROUPED_ARRAYS, 0);
    object_delete(arrays);
}

void definition_forms_hooks_bind() {
    named_callback_register(GROUPED_DEFINITION_DELETE_HOOK, definition_layout_delete);
    const class_id grouped = definition_grouped_class();
    // The hook is bound only when the class has none, so calling this again leaves an existing
    // binding in place.
    if (class_named_callback(grouped, CLASS_HOOK_DELETE) == nullptr)
        class_bind_named_callback(grouped, CLASS_HOOK_DELETE, GROUPED_DEFINITION_DELETE_HOOK);
}
