// The references of solid features: the reference links a feature's reference array names (each
// link keeps the feature among its dependents), the items standing in the engine's two edge slots
// and their relations, and the two taper links of a group-1 feature.
#include "model/rebuild/solid_feature_refs.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/reference_numbers.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_kinds.h"
#include "model/rebuild/solid_op.h"
#include "model/rebuild/solid_op_steps.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "services/features/evaluator_inputs.h"
#include "services/objstore/objstore_set.h"

namespace {

// The sub-kinds made on reference links: up to a face (105, 202), between two faces (106, 203)
// and on references in several models (107).
bool refs_sub_kind_referenced(const persistent_object* node) {
    // This test gates both reading and storing: for any other sub-kind
    // solid_feature_reference_nodes reports no links and solid_feature_references_set returns
    // without touching the definition.
    return feature_kind_is_105_106_202_203(node) != 0 || solid_feature_sub_kind(node) == 107;
}

// The reference array of a solid feature's definition (a block of handles), null when none.
persistent_object* refs_array(persistent_object* node) {
    return object_ref(object_ref(node, NODE_DEFINITION), SOLID_REFERENCES);
}

// The first stored code of a cap, or its default.
std::int32_t refs_cap_code(const persistent_object* definition, std::int32_t which,
                           std::int32_t fallback) {
    // A stored 0 counts as unset, just like an empty list. Codes {0, 5} therefore give the
    // fallback, not 5, since the front entry alone is looked at.
    const std::vector<std::int32_t> codes = solid_codes_get(definition, which);
    return codes.empty() || codes.front() == 0 ? fallback : codes.front();
}

}  // namespace

// Gives the first two entries of the reference array that resolve to a node, packed from the
// front. Zero entries and handles that resolve to nothing are skipped, so an index in pair is not
// an index in the array: entries {0, h, g} give pair {link of h, link of g} and count 2. The
// outputs are cleared first, so every early return means no links.
void solid_feature_reference_nodes(persistent_object* node, std::int32_t* count,
                                   persistent_object* pair[2]) {
    *count = 0;
    pair[0] = pair[1] = nullptr;
    if (node_is_solid_feature(node) == 0 || !refs_sub_kind_referenced(node)) return;
    const persistent_object* references = refs_array(node);
    if (references == nullptr) return;
    for (std::int32_t k = 0; k < value_block_count(references) && *count < 2; ++k)
        if (const std::uint32_t entry = value_block_elements(references)[k]; entry != 0)
            if (persistent_object* link = node_from_entity_chain(entry)) pair[(*count)++] = link;
}

// Resizes the reference array to count and stores the handles of the non-null objects. A null
// object means "leave this entry", so setting {a, null, c} over an old array {x, y} gives {a, y,
// c}.
void solid_feature_references_set(persistent_object* node, std::int32_t count,
                                  persistent_object* const* objects) {
    if (node_is_solid_feature(node) == 0 || !refs_sub_kind_referenced(node)) return;
    const std::int32_t sub_kind = solid_feature_sub_kind(node);
    if (!solid_sub_kind_is_group1(sub_kind) && !solid_sub_kind_is_group2(sub_kind))
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "a solid feature of sub-kind %d keeps no references", sub_kind);
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    // The array takes the new size; the entries it keeps stay as they were.
    persistent_object* old = object_ref(definition, SOLID_REFERENCES);
    // A negative count makes an empty array; the two loops below then have nothing to do.
    persistent_object* array = value_block_create(int_block_class, std::max(count, 0));
    const std::int32_t kept = old == nullptr ? 0 : std::min(count, value_block_count(old));
    for (std::int32_t k = 0; k < kept; ++k)
        value_block_elements(array)[k] = value_block_elements(old)[k];
    // The kept entries are copied before this point and the old block is deleted after it, so the
    // definition never names a deleted array.
    object_ref_set(definition, SOLID_REFERENCES, array);
    if (old != nullptr) object_delete(old);
    for (std::int32_t k = 0; k < count; ++k) {
        if (objects[k] == nullptr) continue;
        const std::uint32_t handle = model_object_handle_checked(objects[k]);
        object_barrier(array);
        value_block_elements(array)[k] = handle;
        // Newly stored entries alone are registered here. Entries kept from the old array are not
        // added a second time.
        link_dependent_update_entry(LINK_DEPENDENT_ADD, handle, node);
    }
}

// Gives the slot codes at which a solid feature's two ends stand: the first stored cap code, or
// the default for that cap. Both present flags are set together, so callers see either two slots
// or none. With no stored codes the slots are SOLID_START_CAP_CODE and SOLID_END_CAP_CODE.
void engine_edge_slots_get(const persistent_object* definition, std::uint8_t* present_a,
                           std::int32_t* slot_a, std::uint8_t* present_b, std::int32_t* slot_b) {
    *present_a = *present_b = 0;
    *slot_a = *slot_b = 0;
    if (definition == nullptr || class_is_solid_feature(definition->class_id) == 0) return;
    const std::int32_t sub_kind = solid_definition_sub_kind(definition);
    if (!solid_sub_kind_is_group1(sub_kind) && !solid_sub_kind_is_group2(sub_kind) &&
        sub_kind != 300 && sub_kind != 400)
        return;
    *present_a = *present_b = 1;
    *slot_a = refs_cap_code(definition, SOLID_CODES_START, SOLID_START_CAP_CODE);
    *slot_b = refs_cap_code(definition, SOLID_CODES_END, SOLID_END_CAP_CODE);
}

// Returns the first item whose first link record names the slot, or 0 when none does.
void kernel_items_slot_find(const kernel_tag* items, std::int32_t count, std::int32_t slot,
                            kernel_tag* item) {
    *item = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        // The record is zeroed for each item so that one without a link cannot inherit the values
        // of the item before it. The check on record[0] keeps such an all-zero record from
        // matching when slot 0 is asked for.
        std::int32_t record[3] = {};
        node_link_first_get(items[k], record);
        if (record[0] != 0 && record[1] == slot) {
            *item = items[k];
            return;
        }
    }
}

// Fills the record for record->node: for each present slot, the kernel item standing there and the
// relation that item's link leads to. The caller sets node, and identity if it is known; an
// identity of 0 is resolved here and left in the record for the caller to reuse.
void solid_feature_reference_links(solid_reference_record* record) {
    record->count = 0;
    record->relation[0] = record->relation[1] = nullptr;
    record->item[0] = record->item[1] = 0;
    persistent_object* node = record->node;
    if (node_is_solid_feature(node) == 0) return;
    // This comes before the sub-kind check, so the identity is looked up even for a solid feature
    // that keeps no references.
    if (record->identity == 0) node_identity_resolve(node, &record->identity);
    if (!refs_sub_kind_referenced(node)) return;
    std::uint8_t present[2] = {};
    std::int32_t slots[2] = {};
    engine_edge_slots_get(object_ref(node, NODE_DEFINITION), &present[0], &slots[0], &present[1],
                          &slots[1]);
    std::int32_t item_count = 0;
    kernel_tag* items = nullptr;
    // A missing identity or a failed query is treated as an empty item list. The slots are still
    // counted below, with item 0 and a null relation.
    if (record->identity == 0 || kernel_entity_items_b(record->identity, &item_count, &items) != 0)
        item_count = 0;
    for (std::size_t k = 0; k < 2; ++k) {
        if (present[k] == 0) continue;
        kernel_items_slot_find(items, item_count, slots[k], &record->item[record->count]);
        const kernel_tag item = record->item[record->count];
        if (solid_op_tag_live(item)) {
            std::int32_t first[3] = {};
            node_link_first_get(item, first);
            relation_lookup(handle_lookup_or_null(static_cast<std::uint32_t>(first[0])), first[1],
                            first[2], &record->relation[record->count]);
        }
        // The count is of slots, not of items found, so a count of 2 does not promise two live
        // items; callers must look at each item.
        ++record->count;
    }
    if (items != nullptr) mem_free(items);
    if (record->count != 2) return;
    // A feature on one reference has its relations the other way round.
    std::int32_t references = 0;
    persistent_object* pair[2] = {};
    solid_feature_reference_nodes(node, &references, pair);
    // Only the relations change places; the items stay in slot order. With one reference,
    // relation[0] therefore comes from the item in the end slot while item[0] is still the one in
    // the start slot.
    if (references == 1) std::swap(record->relation[0], record->relation[1]);
}

// For each engine slot, looks among the feature's children for the one-ended link that names the
// slot, and gives it with its kernel entity. A feature without children gives count 0.
void solid_feature_angle_links(persistent_object* node, std::int32_t* count,
                               persistent_object* links[2], kernel_tag entities[2]) {
    *count = 0;
    links[0] = links[1] = nullptr;
    entities[0] = entities[1] = 0;
    if (node_is_solid_feature(node) == 0 || object_word(node, MODEL_NODE_CHILDREN) == 0) return;
    std::uint8_t present[2] = {};
    std::int32_t slots[2] = {};
    engine_edge_slots_get(object_ref(node, NODE_DEFINITION), &present[0], &slots[0], &present[1],
                          &slots[1]);
    const std::vector<std::uint32_t> children =
        object_list_payloads(object_word(node, MODEL_NODE_CHILDREN));
    for (std::size_t k = 0; k < 2; ++k) {
        if (present[k] == 0) continue;
        // The place is taken before the search, so a slot without a link still counts and leaves a
        // null link and entity 0. This keeps index 0 for the start slot and index 1 for the end
        // slot.
        const auto at = static_cast<std::size_t>((*count)++);
        for (const std::uint32_t child : children) {
            persistent_object* link = object_at(child);
            // The search does not stop at a match, so when several children name the same slot the
            // last one is kept.
            if (link == nullptr || link_is_two_ended(link) ||
                static_cast<std::int32_t>(object_word(link, LINK_ONE_SLOT)) != slots[k])
                continue;
            links[at] = link;
            entities[at] = node_reference_get(link);
        }
    }
}

namespace {

// Whether the end node of the link takes its identity from the link rather than from a body of
// its own: a type holding the fragment, or the 6-character type with a linked end code and an
// empty first end slot, or else a first end of a group-2 feature without slot.
bool relink_end_takes_link_identity(const persistent_object* link) {
    const persistent_object* end = object_ref(link, LINK_END_NODE);
    if (node_type_contains(end, type_text_link_identity)) return true;
    if (node_type_is(end, type_name_link_identity)) {
        // Only the low 16 bits of the word hold the end code: a word of 0x00030005 gives code 5.
        const auto code =
            static_cast<std::int32_t>(object_word(end, MODEL_NODE_SIDE_MODE) & 0xFFFFu);
        // A code in the linked range settles the answer by the slot alone. Only codes outside it
        // go on to the group-2 test below.
        if (code >= SOLID_END_CODE_LINKED_FIRST && code <= SOLID_END_CODE_LINKED_LAST)
            return object_word(link, LINK_ONE_SLOT) == 0;
    }
    return link_first_end_group2_unset(link) != 0;
}

// Appends the tag to the kernel tag list in *list, made when the word is 0.
void relink_tag_append(std::int32_t* list, kernel_tag tag) {
    std::int32_t error = 0;
    if (*list == 0) kernel_list_create(&KERNEL_LIST_TAGS, list, &error);
    const std::int32_t append = 0, one = 1;
    kernel_list_tags_add(list, &append, &one, &tag, &error);
}

// The value lists of one relinking, freed together on every path.
struct RelinkLists {
    std::uint32_t cells[6] = {};  // all targets of link 0 and link 1, their first targets, the
                                  // two joins
    ~RelinkLists() {
        for (std::uint32_t& cell : cells) value_list_delete_all(&cell);
    }
};

}  // namespace

// Finds what a feature's references are to be rebuilt on. Each link either contributes the targets
// of its end node, collected into all_out and first_out, or uses up one tag from the tags list,
// which is filled from the feature's own slot items. Identity is read and written back. The two
// output lists are written only when the loop over the links runs to its end, so a caller must
// give them a value beforehand and look at status first.
void solid_reference_relink(persistent_object* node, persistent_object* other,
                            persistent_object* copy_map, std::int32_t map_count,
                            std::int32_t by_tag, std::int32_t one_sided, std::int32_t* identity,
                            std::int32_t* tags, std::int32_t* all_out, std::int32_t* first_out,
                            message_code* status) {
    *status = 0;
    persistent_object* feature = node;
    // A node of this type stands for another feature, which is resolved here, and it needs the
    // other node. Any other node must come without one.
    if (node_type_contains(node, type_name_t9)) {
        if (other == nullptr)
            report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                              "reference node %u is relinked without the other node",
                              object_id(node));
        node_resolve_reference(node, &feature);
    } else if (other != nullptr) {
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "node %u is relinked with another node but refers to none",
                          object_id(node));
    }
    if (node_is_solid_feature(feature) == 0) return;

    std::int32_t links = 0;
    persistent_object* pair[2] = {};
    solid_feature_reference_nodes(feature, &links, pair);
    // A link missing from the copy map stays as it is, so copied and original links can stand side
    // by side in pair.
    if (other != nullptr && copy_map != nullptr && map_count > 0)
        for (std::int32_t k = 0; k < links; ++k)
            if (persistent_object* mapped = objmap_lookup(copy_map, pair[k])) pair[k] = mapped;
    // Two links use both slots. A single link uses one: slot 0 when one_sided is set, slot 1 when
    // it is not. With no links neither is used and the function ends with status 0.
    const bool used[2] = {links == 2 || (links == 1 && one_sided != 0),
                          links == 2 || (links == 1 && one_sided == 0)};
    if (!used[0] && !used[1]) return;

    solid_reference_record record{feature, *identity};
    solid_feature_reference_links(&record);
    *identity = record.identity;
    if (record.count == 0) {
        *status = SOLID_OP_NO_EDGE_SLOT;
        return;
    }
    // A list passed in is extended, not replaced. Its earlier tags stay in front, and the loop
    // over the links below counts from the front.
    if (*tags == 0) {
        std::int32_t error = 0;
        kernel_list_create(&KERNEL_LIST_TAGS, tags, &error);
    }
    // A slot without an item still appends its 0. The loop below reads that 0 as a link that is
    // not related, instead of taking the tag of the other slot.
    for (std::int32_t k = 0; k < 2 && k < record.count; ++k)
        if (used[k]) relink_tag_append(tags, record.item[k]);

    persistent_object* relinked = other != nullptr ? other : node;
    // A single link on the first side of a group-2 feature has no targets to collect. The links
    // are numbered from the identity, one item is tied to the relation's end, and the function
    // returns with the output lists untouched and the appended tag still in tags.
    if (links == 1 && relink_end_takes_link_identity(pair[0]) && one_sided != 0 &&
        solid_sub_kind_is_group2(solid_feature_sub_kind(feature))) {
        reference_links_number(relinked, static_cast<kernel_tag>(*identity));
        // The first item of the identity that names no slot yet takes the first relation's end.
        std::int32_t count = 0;
        kernel_tag* items = nullptr;
        if (kernel_entity_items_b(*identity, &count, &items) != 0) count = 0;
        persistent_object* relation = record.relation[0];
        for (std::int32_t k = 0; k < count && relation != nullptr; ++k) {
            // Zeroed on each pass, so an item without any link also counts as naming no slot.
            std::int32_t first[3] = {};
            node_link_first_get(items[k], first);
            if (first[1] != 0) continue;
            std::int32_t end[3] = {};
            link_first_end_get(relation, end);
            node_link_attribute_drop(items[k]);
            node_link_attribute_set(items[k], object_at(static_cast<std::uint32_t>(end[0])), end[1],
                                    end[2]);
            break;
        }
        if (items != nullptr) mem_free(items);
        return;
    }

    RelinkLists lists;
    std::int32_t removed = 0;
    reference_lists_select(relinked);
    for (std::int32_t i = 0; i < links; ++i) {
        persistent_object* link = pair[i];
        // A non-zero by_tag sends every link down the tag path, even one whose end node has a body
        // of its own.
        if (!relink_end_takes_link_identity(link) && by_tag == 0) {
            std::int32_t count = 0;
            std::int32_t* identities = nullptr;
            node_identity_array(object_ref(link, LINK_END_NODE), &count, &identities);
            // Only the first identity of the end node is used; an end node without any is looked
            // up with 0.
            const kernel_tag end_identity = count > 0 ? identities[0] : 0;
            if (identities != nullptr) mem_free(identities);
            kernel_tag* targets = nullptr;
            std::int32_t target_count = 0;
            link_targets_get(link, end_identity, &targets, &target_count);
            for (std::int32_t k = 0; k < target_count; ++k)
                value_list_append(targets[k], &lists.cells[i]);
            // The first target alone stands for the link in the list of first targets.
            if (target_count > 0) value_list_append(targets[0], &lists.cells[2 + i]);
            if (targets != nullptr) mem_free(targets);
            // One link without targets ends the whole relinking. The targets array is already
            // freed, and the value lists gathered so far are freed by RelinkLists.
            if (target_count == 0) {
                *status = FEATURE_AXIS_NONE;
                return;
            }
            continue;
        }
        // The list is read again for each link because the pass before may have removed an entry
        // from it.
        const std::vector<std::int32_t> held = solid_op_list_words(*tags);
        // Each removal moves the later tags one place forward, so the index is reduced by the
        // number removed. With tags {T0, T1} and both links taking a tag, link 0 removes T0 and
        // link 1 then finds T1 at 1 - 1 = 0. If link 0 used targets instead, nothing was removed
        // and link 1 finds T1 at index 1.
        const std::size_t at = static_cast<std::size_t>(i - removed);
        const kernel_tag tag = at < held.size() ? held[at] : 0;
        // A tag serves only if it exists and carries no reference number yet. If the first of two
        // links fails this, the links are numbered from the identity and the function returns with
        // status 0; in the other cases the failure is reported.
        if (tag == 0 || reference_link_number(tag) != 0) {
            if (links == 2 && i == 0) {
                reference_links_number(relinked, static_cast<kernel_tag>(*identity));
                return;
            }
            *status = SOLID_OP_LINK_NOT_RELATED;
            return;
        }
        // Positions in the kernel list count from 1, so index 0 is removed as position 1.
        const std::int32_t position = static_cast<std::int32_t>(at) + 1;
        (void)kernel_list_remove_checked(*tags, position, 1);
        ++removed;
    }
    // Link 0 comes before link 1 in both joins. A link that took a tag added nothing to its two
    // cells, so the joins hold only targets of the other link.
    value_list_append_lists(object_at(lists.cells[0]), object_at(lists.cells[1]), &lists.cells[4]);
    value_list_append_lists(object_at(lists.cells[2]), object_at(lists.cells[3]), &lists.cells[5]);
    value_list_to_kernel(KERNEL_LIST_TAGS, object_at(lists.cells[4]), all_out);
    *first_out = 0;
    value_list_to_kernel(KERNEL_LIST_TAGS, object_at(lists.cells[5]), first_out);
}
