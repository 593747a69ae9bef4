// The items behind a curve feature's links, gathered into kernel int lists (curve_features.h).
#include <array>

#include "access/accessors.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/placements.h"
#include "model/nodes/entity_link_nodes.h"
#include "model/nodes/handle_nodes.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/curve_features.h"
#include "model/rebuild/rebuild.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "services/features/curve_profiles.h"
#include "services/shared/model_links.h"

namespace {

// The two sets of links a curve feature's handle has, and the half of the row word each reads.
struct curve_link_set {
    // Both calls take the address of the feature's entity handle; test gives the number of links,
    // and get takes an index that starts at 1, not 0.
    void (*test)(const std::uint32_t* handle, std::int32_t* count_out);
    void (*get)(const std::uint32_t* handle, const std::int32_t* index, std::uint32_t* item_out);
    std::uint32_t row_shift;
    bool refused_by_kind5;
};
constexpr curve_link_set curve_link_profile{link_test_a, link_get_a, 0, true};
constexpr curve_link_set curve_link_reference{link_test_b, link_get_b, 16, false};
constexpr std::int32_t CURVE_LINK_VARIANT_WITHOUT_PROFILE = 5;
constexpr std::uint32_t CURVE_LINK_HALF = 0xFFFFu;

// The list is kept free of repeats by looking before adding: position 0 means the item is not
// there yet. When the search itself fails nothing is added, so links to line, arc and line again
// leave two entries.
void curve_link_add_once(std::int32_t list, std::int32_t item) {
    std::int32_t position = 0;
    if (kernel_list_ints_find_checked(list, item, 1, &position) != 0 || position != 0) return;
    (void)kernel_list_ints_add_checked(list, 0, 1, &item);
}

// The first linked item decides for the whole set: its reference rows settle *reference, whether
// the rule lets the set through, and which rows are read when the definition asks for rows. On
// success *found is the length of the list, entries from earlier calls included; the early returns
// leave it 0 even when the caller's list already holds items.
void curve_link_items_gather(persistent_object* node, std::int32_t rule, std::int32_t* found,
                             entity_tag* reference, std::int32_t* list, const curve_link_set& set) {
    *found = 0;
    *reference = 0;
    // Done ahead of the tests below, so the caller gets a list to deal with even when the node
    // turns out to have nothing to gather.
    if (*list == 0) (void)kernel_list_create_checked(KERNEL_LIST_INTS, list);
    if (node_type_is_fixed6(node) == 0) return;
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    const persistent_object* kind =
        definition == nullptr ? nullptr : object_ref(definition, CURVE_DEFINITION_VARIANT);
    // The kind is stored as a real parameter value and cut to an integer, so 5.0 matches. A
    // definition without a kind parameter is not refused and goes on to its links.
    if (set.refused_by_kind5 && kind != nullptr &&
        static_cast<std::int32_t>(param_value_get(kind)) == CURVE_LINK_VARIANT_WITHOUT_PROFILE)
        return;
    const std::uint32_t handle = object_word(node, MODEL_NODE_ENTITY);
    std::int32_t linked = 0;
    set.test(&handle, &linked);
    if (linked <= 0) return;
    const std::int32_t first = 1;
    std::uint32_t item = 0;
    set.get(&handle, &first, &item);
    // The index has been counted as present by test, so an item of 0 or one without an object
    // means broken data rather than an empty set, and it is reported instead of being skipped.
    if (item == 0 || handle_lookup_or_null(item) == nullptr)
        report_error_code(__FILE__, __LINE__, CURVE_LINKED_ITEM_MISSING,
                          "linked item %u of node %u names no object", item, object_id(node));
    std::array<entity_tag, ACCESSOR_LIST_ROWS> rows{};
    std::int32_t row_count = 0;
    const entity_tag linked_item = item;
    (void)entity_ref_list_get(&linked_item, &row_count, rows.data());
    *reference = row_count > 0 ? rows[0] : 0;
    // *reference is already set here, so a refused set still tells the caller which reference its
    // first item has. Under rule 1 a set whose first item has rows passes as a whole, including
    // later items that have none.
    if ((row_count > 0 && rule == CURVE_LINK_RULE_WITHOUT_ROWS) ||
        (row_count == 0 && rule == CURVE_LINK_RULE_WITH_ROWS))
        return;
    // A word of 0x00010000 shifted by 16 gives 1 for the direction reference, while its low half
    // gives 0 for the profile. Without a definition the linked items themselves are taken.
    const std::uint32_t from_rows =
        definition == nullptr
            ? 0
            : (object_word(definition, CURVE_DEFINITION_LINK_ROWS) >> set.row_shift) &
                  CURVE_LINK_HALF;
    // Only a half equal to 1 selects the rows; other values fall to the linked items.
    if (from_rows == 1) {
        std::int32_t members = 0;
        (void)entity_list_count_f(reference, &members);
        for (std::int32_t row = 1; row <= members; ++row) {
            entity_tag member = 0;
            (void)entity_list_get_b(reference, &row, &member);
            // Rows may hold points, construction curves or repeats. From line, point, construction
            // line, conic and line again, only the first line and the conic reach the list.
            if (member != 0 && entity_is_profile_curve(member))
                curve_link_add_once(*list, static_cast<std::int32_t>(member));
        }
    } else {
        for (std::int32_t index = 1; index <= linked; ++index) {
            std::uint32_t each = 0;
            // Starts again at index 1, because the first item was fetched above only to decide and
            // has not been added yet.
            set.get(&handle, &index, &each);
            curve_link_add_once(*list, static_cast<std::int32_t>(each));
        }
    }
    (void)kernel_list_length_checked(*list, found);
}

}  // namespace

bool entity_is_profile_curve(entity_tag entity) {
    const std::int32_t type = entity_type(entity);
    // Answered before the subtype is looked at, so a conic counts whatever its subtype is.
    if (type == CLASS_CONIC.value) return true;
    if (type != CLASS_LINE.value && type != CLASS_ARC.value && type != CLASS_SPLINE.value)
        return false;
    return entity_subtype(entity) != CURVE_CONSTRUCTION;
}

void feature_link_items_get_a(persistent_object* node, std::int32_t rule, std::int32_t* found,
                              entity_tag* reference, std::int32_t* list) {
    curve_link_items_gather(node, rule, found, reference, list, curve_link_profile);
}

// The name without a suffix serves the direction reference (set B); its twin ending in _a serves
// the profile links (set A). The two take the same parameters, so swapping them compiles without
// complaint.
void feature_link_items_get(persistent_object* node, std::int32_t rule, std::int32_t* found,
                            entity_tag* reference, std::int32_t* list) {
    curve_link_items_gather(node, rule, found, reference, list, curve_link_reference);
}

namespace {

// How many levels of sub-links behind a reference's curve rows are followed.
constexpr std::int32_t CURVE_REFERENCE_LINK_LEVELS = 3;
// The sub-links whose nodes stand behind an item: kind D for the profile's items, C for the
// reference's.
constexpr std::int32_t CURVE_SUB_LINKS_D = 1;
// These two values are the mode passed to link_item_nodes_add, which takes 1 as kind D and treats
// every other value as kind C.
constexpr std::int32_t CURVE_SUB_LINKS_C = 2;

// Looks only at the first linked item, and leaves *reference 0 unless that item has a reference
// row. No rule or row word plays a part here, unlike in the gathering.
void curve_reference_nodes(persistent_object* node, std::int32_t level, std::uint32_t* objects,
                           entity_tag* reference, const curve_link_set& set) {
    *reference = 0;
    if (node_type_is_fixed6(node) == 0) return;
    const std::uint32_t handle = object_word(node, MODEL_NODE_ENTITY);
    std::int32_t linked = 0;
    set.test(&handle, &linked);
    if (linked <= 0) return;
    const std::int32_t first = 1;
    std::uint32_t item = 0;
    set.get(&handle, &first, &item);
    std::array<entity_tag, ACCESSOR_LIST_ROWS> rows{};
    std::int32_t row_count = 0;
    const entity_tag linked_item = item;
    // An item of 0 keeps row_count at 0 and ends the call quietly, where the gathering would
    // report an error.
    if (item != 0) (void)entity_ref_list_get(&linked_item, &row_count, rows.data());
    if (row_count <= 0) return;
    *reference = rows[0];
    const entity_row_link_request request{*reference, level, CURVE_REFERENCE_LINK_LEVELS, objects};
    entity_row_link_nodes_add(&request);
    entity_owner_objects_add(1, *reference, objects);
}

// Gathers into a list of its own, so found counts this feature's items alone, then walks that
// list. The caller's tag list and object list are only added to, which lets several features share
// them.
void curve_items_dependents(persistent_object* node, std::int32_t* tag_list, std::uint32_t* objects,
                            const curve_link_set& set, std::int32_t sub_links) {
    // Tested before the gathering, which makes its list ahead of its own test of the node;
    // returning here therefore leaves no list behind.
    if (node_type_is_fixed6(node) == 0) return;
    std::int32_t items = 0, found = 0;
    entity_tag reference = 0;
    curve_link_items_gather(node, CURVE_LINK_RULE_WITHOUT_ROWS, &found, &reference, &items, set);
    for (std::int32_t position = 1; position <= found; ++position) {
        std::int32_t item = 0;
        (void)kernel_list_ints_get_checked(items, position, 1, &item);
        const auto handle = static_cast<std::uint32_t>(item);
        link_item_nodes_add(handle, sub_links, objects);
        entity_owner_objects_add(1, handle, objects);
        persistent_object* own = nullptr;
        node_from_handle_checked(handle, &own);
        // An item with a node of its own is represented by that node and stays out of the tag
        // list, so a caller does not meet it in both places.
        if (own != nullptr) {
            object_list_find_or_append(own, objects);
            continue;
        }
        // Made only when the first item without a node turns up; *tag_list stays 0 if it was 0 and
        // there is no such item.
        if (*tag_list == 0) (void)kernel_list_create_checked(KERNEL_LIST_INTS, tag_list);
        curve_link_add_once(*tag_list, item);
    }
    std::int32_t error = 0;
    kernel_entry_086(&items, &error);
    // A feature whose links were refused or absent has found 0 and is not asked to update. The
    // address passed is that of the local parameter, so the caller's pointer cannot change.
    if (found > 0) node_update_request(&node);
}

}  // namespace

void link_item_nodes_add(std::uint32_t item, std::int32_t mode, std::uint32_t* objects) {
    const bool kind_d = mode == CURVE_SUB_LINKS_D;
    std::int32_t count = 0;
    if (kind_d)
        link_count_d(&item, &count);
    else
        link_count_c(&item, &count);
    for (std::int32_t row = 1; row <= count; ++row) {
        std::uint32_t sub_link = 0;
        if (kind_d)
            link_item_d(&item, &row, &sub_link);
        else
            link_item_c(&item, &row, &sub_link);
        // Reset for every row, so that a sub-link of 0 does not add the node of the row before it
        // again.
        persistent_object* node = nullptr;
        if (sub_link != 0) node_from_entity_kind(ENTITY_NODE_CHAIN, sub_link, &node);
        if (node != nullptr) node_identity_objects_add(node, objects);
    }
}

void link_reference_nodes_a(persistent_object* node, std::int32_t level, std::uint32_t* objects,
                            entity_tag* reference) {
    curve_reference_nodes(node, level, objects, reference, curve_link_profile);
}

void link_reference_nodes_b(persistent_object* node, std::int32_t level, std::uint32_t* objects,
                            entity_tag* reference) {
    curve_reference_nodes(node, level, objects, reference, curve_link_reference);
}

void link_items_dependents_a(persistent_object* node, std::int32_t* tag_list,
                             std::uint32_t* objects) {
    curve_items_dependents(node, tag_list, objects, curve_link_profile, CURVE_SUB_LINKS_D);
}

void link_items_dependents_b(persistent_object* node, std::int32_t* tag_list,
                             std::uint32_t* objects) {
    curve_items_dependents(node, tag_list, objects, curve_link_reference, CURVE_SUB_LINKS_C);
}

// When the number finds no item the call ends before *list is touched, so it may still be 0
// afterwards. A list is made only once a curve feature is met among the related objects.
void numbered_item_link_items(const std::int32_t* number, std::int32_t* list) {
    persistent_object* item = nullptr;
    model_find_numbered_item(*number, &item);
    if (item == nullptr) return;
    std::int32_t count = 0;
    persistent_object** related = nullptr;
    object_collect_related(item, &count, &related);
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* node = related[k];
        if (node_type_is_fixed6(node) == 0) continue;
        // Asked for before the items are read and whether or not there are any, unlike in
        // curve_items_dependents.
        node_update_request(&node);
        std::int32_t found = 0;
        entity_tag reference = 0;
        // Both gatherings append to the same list, the reference's items ahead of the profile's
        // for each feature. The found count covers the growing list rather than this feature, and
        // is not used.
        feature_link_items_get(node, CURVE_LINK_RULE_WITHOUT_ROWS, &found, &reference, list);
        feature_link_items_get_a(node, CURVE_LINK_RULE_WITHOUT_ROWS, &found, &reference, list);
    }
    // The array of related objects belongs to this function once it is collected, and the loop has
    // no early exit that would skip this.
    mem_free(related);
}
