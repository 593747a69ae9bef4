// Copy groups (copy_groups.h).
#include "objdb/copy_groups.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <vector>

#include "archive/filenames.h"
#include "entitydb/attachments.h"
#include "entitydb/attr_engine.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/worksets.h"
#include "model/nodes/handle_nodes.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "services/objstore/objstore_service.h"
#include "services/shared/group_merges.h"

namespace {

// Ids shared by the functions below, filled together by copy_group_classes_ensure. CLASS_NONE in
// group means that nothing is registered yet. The array lists is indexed by the list constants: 0
// for pairs by slot, 1 for pairs by definition.
struct CopyGroupClasses {
    class_id pair = CLASS_NONE;
    class_id group = CLASS_NONE;
    attr_key lists[2] = {ATTR_KEY_NONE, ATTR_KEY_NONE};  // object arrays of pairs
};
// Initialized at compile time, so it is valid even for code that runs during static
// initialization.
constinit CopyGroupClasses copy_group_classes;

// Registers the two classes and the two list attributes on the first call; later calls return at
// once.
void copy_group_classes_ensure() {
    if (copy_group_classes.group != CLASS_NONE) return;
    copy_group_classes.pair = objdb_inner::class_ensure("group_pair", CLASS_NONE, GROUP_PAIR_WORDS);
    const class_id group = objdb_inner::class_ensure("copy_group_definition", CLASS_NONE, 0);
    const char* const names[2] = {"copy_group_pairs_by_slot", "copy_group_pairs_by_definition"};
    // The order of the names must follow GROUP_PAIRS_BY_SLOT (0) and GROUP_PAIRS_BY_DEFINITION
    // (1), because callers use those constants as the index into lists.
    for (std::int32_t list = 0; list < 2; ++list) {
        // A key already defined under the name is reused; only a missing one is defined.
        attr_key key = attr_key_by_name(group, names[list]);
        if (key == ATTR_KEY_NONE)
            key = attr_define(group, names[list], ATTR_OBJECT, ATTR_ARRAY, CLASS_NONE, 0);
        copy_group_classes.lists[list] = key;
    }
    // Stored last because the early return tests this field: if an error ends the registration
    // part way, the next call starts it again instead of working with unset keys.
    copy_group_classes.group = group;
}

// Null for a null node, so a lookup that found nothing can be passed straight on;
// is_copy_group_definition accepts the null in turn.
persistent_object* node_definition_of(const persistent_object* node) {
    return node != nullptr ? objdb_inner::word_object(node, NODE_DEFINITION) : nullptr;
}

// Asking for copy_group_class() also registers the classes, so after a true answer the keys in
// copy_group_classes.lists can be used.
bool is_copy_group_definition(const persistent_object* definition) {
    return definition != nullptr && class_is_a(definition->class_id, copy_group_class()) != 0;
}

// The pairs of one list of the node's copy-group definition (none for another definition).
std::vector<persistent_object*> definition_pairs(const persistent_object* definition,
                                                 std::int32_t list);
// A null leader, or one whose definition is of another class, gives an empty vector, so callers
// loop without checks of their own.
std::vector<persistent_object*> pairs_of(const persistent_object* leader, std::int32_t list) {
    return definition_pairs(node_definition_of(leader), list);
}

// Handle 0 marks an unset end of the pair and gives null without asking the store.
persistent_object* pair_node(const persistent_object* pair, std::int32_t word) {
    const std::uint32_t handle = object_word(pair, word);
    return handle != 0 ? store_handle_object(handle) : nullptr;
}

// What a node of a pair stands for in the list: its entity slot, or its definition.
std::uint32_t pair_value(const persistent_object* node, std::int32_t list) {
    // A missing node yields 0, the same value as an unset word, which pairs_collect counts as not
    // set.
    if (node == nullptr) return 0;
    return object_word(node, list == GROUP_PAIRS_BY_SLOT ? MODEL_NODE_ENTITY : NODE_DEFINITION);
}

// The leader's pair whose node at the word stands for the value; the other node's value.
bool pair_lookup(std::uint32_t entity, std::uint32_t value, std::int32_t match_word,
                 std::int32_t answer_word, std::uint32_t* out) {
    // The subtype of the entity chooses the list, and the list in turn chooses which word of the
    // nodes pair_value compares.
    const std::int32_t list = entity_subtype(entity) == COMPOUND_CLASS_MEMBER
                                  ? GROUP_PAIRS_BY_SLOT
                                  : GROUP_PAIRS_BY_DEFINITION;
    // Takes the first match in list order. With slot pairs 501/601 and 502/602, value 502 matched
    // on the source word and answered from the copy word gives 602. An entity without a leader has
    // no pairs and falls through to false.
    for (const persistent_object* pair : pairs_of(group_leader_of_entity(entity), list)) {
        if (pair == nullptr || pair_value(pair_node(pair, match_word), list) != value) continue;
        *out = pair_value(pair_node(pair, answer_word), list);
        return true;
    }
    // Nothing is written to out here; both callers set it to 0 beforehand.
    return false;
}

// The two values of each pair of the list, pairs with neither set left out.
void pairs_collect(persistent_object* leader, std::int32_t list, bool handles,
                   std::int32_t* count_out, std::uint32_t** sources_out,
                   std::uint32_t** copies_out) {
    // Both vectors grow together, so the same index in the two result arrays belongs to the same
    // pair.
    std::vector<std::uint32_t> sources;
    std::vector<std::uint32_t> copies;
    for (const persistent_object* pair : pairs_of(leader, list)) {
        if (pair == nullptr) continue;
        // With handles set, the words of the pair are taken as they are and the nodes are not
        // looked up; otherwise each handle is followed to its node and that node's slot or
        // definition is read.
        const std::uint32_t source = handles ? object_word(pair, GROUP_PAIR_SOURCE)
                                             : pair_value(pair_node(pair, GROUP_PAIR_SOURCE), list);
        const std::uint32_t copy = handles ? object_word(pair, GROUP_PAIR_COPY)
                                           : pair_value(pair_node(pair, GROUP_PAIR_COPY), list);
        // Only a pair with both sides 0 is dropped; a half-set pair stays, with 0 on its missing
        // side. Slot pairs 501/601, 0/0 and 0/603 give a count of 2, sources 501, 0 and copies
        // 601, 603.
        if (source == 0 && copy == 0) continue;
        sources.push_back(source);
        copies.push_back(copy);
    }
    *count_out = static_cast<std::int32_t>(sources.size());
    // Allocates room for at least one element, so an empty list also hands the caller two arrays
    // to release with mem_free.
    const auto array_of = [](const std::vector<std::uint32_t>& values) {
        auto* array = static_cast<std::uint32_t*>(
            mem_alloc(std::max<std::size_t>(1, values.size()) * sizeof(std::uint32_t)));
        std::copy(values.begin(), values.end(), array);
        return array;
    };
    *sources_out = array_of(sources);
    *copies_out = array_of(copies);
}

// The entity the group owner of the copy-group node names, when the owner has (wanted) or has
// not a related head node; 0 otherwise.
std::uint32_t copy_group_owner_entity(persistent_object* node, bool related_wanted) {
    persistent_object* owner = nullptr;
    object_group_owner_get(node, &owner);
    if (owner == nullptr) return 0;
    persistent_object* related = nullptr;
    object_find_related_of_kind(owner, &related);
    // Tests for exactly the state the caller wants: copy_group_entities asks for owners with a
    // related head node and copy_groups_select for those without, so no copy group passes both at
    // once.
    if ((related != nullptr) != related_wanted) return 0;
    // The result code of the resolving call is dropped; callers go by the entity alone and skip 0.
    std::uint32_t entity = 0;
    (void)object_link12_resolve(owner, &entity);
    return entity;
}

// The file part of a node whose definition refers to nothing.
constexpr char node_file_part_none[] = "none";

// The type name an absorbed member keeps: it no longer stands for a reference of its own.
constexpr char absorbed_type_name[] = "ABSORBED";

// The pairs of one list of a copy-group definition, read before a walk that changes the list.
std::vector<persistent_object*> definition_pairs(const persistent_object* definition,
                                                 std::int32_t list) {
    std::vector<persistent_object*> pairs;
    // This check must come before the key is read: it registers the classes when needed. A null
    // definition ends here too.
    if (!is_copy_group_definition(definition)) return pairs;
    const attr_key key = copy_group_classes.lists[list];
    // The vector is a snapshot, so callers may change the attribute while they walk it. Entries
    // can be null, and callers check each one.
    pairs.resize(static_cast<std::size_t>(attr_array_count(definition, key)));
    if (!pairs.empty())
        attr_objects_get(definition, key, 0, static_cast<std::int32_t>(pairs.size()), pairs.data());
    return pairs;
}

// The relation texts of the member's definition at the places where the leader's definition has
// none go over to the leader's, so that the items they name stay in use once the member's
// definition is gone; the leader's own texts stay. A leader without a definition takes the
// member's whole and needs none. A leader whose definition keeps no texts refuses them with its
// code: it runs first, so a refusal leaves both nodes as they were.
void relation_texts_hand_over(persistent_object* leader, const persistent_object* member) {
    if (node_definition_of(leader) == nullptr) return;
    // Places are counted from 1 up to and including DEFINITION_TEXT_COUNT.
    for (std::int32_t at = 1; at <= DEFINITION_TEXT_COUNT; ++at) {
        const char* text = node_definition_text_get(member, at);
        // With "width" on the leader and "depth", "height" on the member, place 1 keeps "width"
        // and place 2 receives "height"; "depth" is not carried over.
        if (text == nullptr || node_definition_text_get(leader, at) != nullptr) continue;
        std::int32_t status = 0;
        node_definition_text_set(text, at, leader, &status);
        if (status != 0)
            report_error_code(__FILE__, __LINE__, status,
                              "the leader %u does not take the relation text \"%s\" of %u",
                              object_handle_peek(leader), text, object_handle_peek(member));
    }
}

}  // namespace

class_id group_pair_class() {
    copy_group_classes_ensure();
    return copy_group_classes.pair;
}

class_id copy_group_class() {
    copy_group_classes_ensure();
    return copy_group_classes.group;
}

persistent_object* group_pair_add(persistent_object* definition, std::int32_t list,
                                  persistent_object* source, persistent_object* copy) {
    copy_group_classes_ensure();
    // The caller must pass a definition of the copy-group class, since the list attributes are
    // defined on that class.
    assert(is_copy_group_definition(definition) && "pairs are kept by copy-group definitions");
    persistent_object* pair = object_create(copy_group_classes.pair);
    // The pair belongs to the definition that lists it; group_member_absorb has to change this
    // owner when it moves a pair to another definition.
    object_owner_set(pair, definition);
    object_word_set(pair, GROUP_PAIR_SOURCE, object_to_handle(source));
    object_word_set(pair, GROUP_PAIR_COPY, object_to_handle(copy));
    const attr_key key = copy_group_classes.lists[list];
    // Indexes start at 0, so the current count is the first free place: with two pairs at 0 and 1,
    // the new one is written at 2.
    const std::int32_t count = attr_array_count(definition, key);
    attr_objects_set(definition, key, count, 1, &pair);
    return pair;
}

// Goes from the entity to its numbered item and from there to the item's first member in order. An
// entity with no item gives null.
persistent_object* group_leader_of_entity(std::uint32_t entity) {
    persistent_object* item = nullptr;
    model_find_numbered_item_by_entity(entity, &item);
    if (item == nullptr) return nullptr;
    persistent_object* leader = nullptr;
    object_group_first_in_order(item, &leader);
    return leader;
}

void group_pair_copy_of(std::uint32_t entity, std::uint32_t node_object, std::uint32_t* out) {
    *out = 0;
    // Matches on the source word and answers from the copy word; group_pair_source_of makes the
    // same call with the two words swapped. When no pair matches, out is still 0 as the error is
    // raised.
    if (!pair_lookup(entity, node_object, GROUP_PAIR_SOURCE, GROUP_PAIR_COPY, out))
        report_error(__FILE__, __LINE__, "%u is the source of no pair of the group of %u",
                     node_object, entity);
}

void group_pair_source_of(std::uint32_t entity, std::uint32_t copy_object, std::uint32_t* out) {
    *out = 0;
    if (!pair_lookup(entity, copy_object, GROUP_PAIR_COPY, GROUP_PAIR_SOURCE, out))
        report_error(__FILE__, __LINE__, "%u is the copy of no pair of the group of %u",
                     copy_object, entity);
}

void group_pair_slots(persistent_object* leader, std::int32_t* count_out,
                      std::uint32_t** sources_out, std::uint32_t** copies_out) {
    pairs_collect(leader, GROUP_PAIRS_BY_SLOT, false, count_out, sources_out, copies_out);
}

void group_pair_handles(persistent_object* leader, std::int32_t* count_out,
                        std::uint32_t** sources_out, std::uint32_t** copies_out) {
    // Reads the same list as group_pair_slots, but a pair is left out only when both handles are
    // 0. Pairs whose nodes have no slots are therefore counted here and not there, so the two
    // results need not line up by index.
    pairs_collect(leader, GROUP_PAIRS_BY_SLOT, true, count_out, sources_out, copies_out);
}

void group_pair_definitions(persistent_object* leader, std::int32_t* count_out,
                            std::uint32_t** sources_out, std::uint32_t** copies_out) {
    pairs_collect(leader, GROUP_PAIRS_BY_DEFINITION, false, count_out, sources_out, copies_out);
}

std::uint8_t node_is_copy_group(const persistent_object* node) {
    return is_copy_group_definition(node_definition_of(node)) ? 1 : 0;
}

void node_copy_group_get(persistent_object* node, persistent_object** out) {
    *out = nullptr;
    // The answer is null by now, so each early return means that there is no copy group.
    if (node == nullptr || node_type_is_t4(node) == 0) return;
    persistent_object* group = nullptr;
    node_definition_group_get(node, &group);
    if (group == nullptr) return;
    std::int32_t count = 0;
    persistent_object** related = nullptr;
    object_collect_related(group, &count, &related);
    // Exactly one related object is required: with two, the answer stays null even if one of them
    // is a copy group. The count is tested first, so related[0] is read only when it exists.
    if (count == 1 && node_is_copy_group(related[0]) != 0) *out = related[0];
    mem_free(related);
}

std::uint8_t node_has_copy_group(persistent_object* node) {
    persistent_object* group = nullptr;
    node_copy_group_get(node, &group);
    return group != nullptr ? 1 : 0;
}

std::int32_t copy_group_entities(persistent_object* node, std::int32_t* count_out,
                                 std::uint32_t** handles_out) {
    std::vector<std::uint32_t> entities;
    persistent_object* item = objdb_inner::word_object(node, NODE_GROUP_OWNER);
    std::int32_t count = 0;
    persistent_object** related = nullptr;
    // A node without a group owner leaves the count at 0, and the result is an empty array.
    if (item != nullptr) object_collect_related(item, &count, &related);
    for (std::int32_t at = 0; at < count; ++at)
        if (node_is_copy_group(related[at]) != 0)
            if (const std::uint32_t entity = copy_group_owner_entity(related[at], true))
                entities.push_back(entity);
    mem_free(related);
    auto* array = static_cast<std::uint32_t*>(
        mem_alloc(std::max<std::size_t>(1, entities.size()) * sizeof(std::uint32_t)));
    std::copy(entities.begin(), entities.end(), array);
    *handles_out = array;
    *count_out = static_cast<std::int32_t>(entities.size());
    return *count_out;
}

void copy_groups_select(std::uint32_t handle) {
    for (const std::uint32_t each : objdb_inner::attached_tag_words(handle)) {
        persistent_object* object = store_handle_object(each);
        if (object == nullptr)
            report_error(__FILE__, __LINE__, "the handle %u attached to %u has no object", each,
                         handle);
        // The class test comes first because NODE_DEFINITION is a word of model nodes; other
        // attached objects are passed over before that word is read.
        if (class_is_a(object->class_id, model_node_class()) == 0 ||
            node_is_copy_group(object) == 0)
            continue;
        const std::uint32_t entity = copy_group_owner_entity(object, false);
        if (entity == 0) continue;
        // The set is begun only once there is an entity to add, so a handle that selects nothing
        // does not start it, and a set already active is added to.
        if (set_is_active(1) == 0) set_begin_1();
        set_member_add(entity);
    }
}

// For each pair with a copy, walks the entities attached to that copy, follows each owner-rows
// entity through its reference row to the row's target, and puts the source in the copy's place
// when that target is the leader. The first inconsistent entity raises an error, and replacements
// made before it stay.
void group_copies_references_fix(persistent_object* leader) {
    const attribute_key row_key = attribute_key_of_slot(KEY_SLOT_OWNER_ROW_RECORD);
    const attribute_key target_key = attribute_key_of_slot(KEY_SLOT_ROW_RECORD_TARGET);
    const attribute_key owners_key = attribute_key_of_slot(KEY_SLOT_OWNER_ROWS);
    const attribute_key owners_inverse = attribute_key_of_slot(KEY_SLOT_OWNER_ROWS_OF);
    const std::uint32_t leader_handle = object_to_handle(leader);
    // The attribute calls take positions and counts by address; positions start at 1.
    const std::int32_t first = 1;
    const std::int32_t one = 1;
    for (const persistent_object* pair : pairs_of(leader, GROUP_PAIRS_BY_SLOT)) {
        if (pair == nullptr) continue;
        const std::uint32_t source = object_word(pair, GROUP_PAIR_SOURCE);
        const std::uint32_t copy = object_word(pair, GROUP_PAIR_COPY);
        if (copy == 0) continue;
        for (const std::uint32_t each : objdb_inner::attached_tag_words(copy)) {
            persistent_object* object = store_handle_object(each);
            if (object == nullptr)
                report_error(__FILE__, __LINE__, "the handle %u attached to the copy %u has no object",
                             each, copy);
            // The class is tested before the entity type is asked for, so only entity records get
            // that far. Attachments of other kinds are skipped without an error.
            if (class_is_a(object->class_id, entity_record_class()) == 0 ||
                entity_type(each) != CLASS_OWNER_ROWS.value)
                continue;
            entity_tag row = 0;
            // The attribute is looked for before it is read, so a missing row leaves 0 and is
            // reported below with the number of the placed copy.
            if (attr_node_find(object, row_key) != nullptr) attr_get_ref(&each, &row_key, &first, &row);
            if (row == 0)
                report_error(__FILE__, __LINE__, "the placed copy %u has no reference row", each);
            entity_tag target = 0;
            persistent_object* row_object = store_handle_object(row);
            // A row without an object or without the target attribute leaves the target 0, so both
            // cases end in the one error below.
            if (row_object != nullptr && attr_node_find(row_object, target_key) != nullptr)
                attr_get_ref(&row, &target_key, &first, &target);
            if (target == 0)
                report_error(__FILE__, __LINE__, "the reference row %u of %u names nothing", row,
                             each);
            // The entity store reads a reference to an occurrence as the entity it stands for;
            // an occurrence's own handle names it through its target.
            const bool through_leader =
                target == leader_handle ||
                (is_proxy_handle(target) != 0 && proxy_target(target) == leader_handle);
            // A copy placed through something else is a normal case: it is logged and left as it
            // is.
            if (!through_leader) {
                msg_printf("The placed copy %u keeps its owners: it was placed through %u\n", each,
                           target);
                continue;
            }
            msg_printf("The placed copy %u is placed through its group: its owner %u becomes %u\n",
                       each, copy, source);
            // Receives the position of the copy among the owners, which the replacement below
            // writes to.
            std::int32_t at = 0;
            if (attr_find_ref_row(&each, &owners_key, &copy, &at) == 0) {
                // Both objects are marked before the error is raised, so that the report can point
                // to them.
                report_mark_object(object);
                report_mark_object(store_handle_object(copy));
                report_error(__FILE__, __LINE__, "the placed copy %u does not list its owner %u",
                             each, copy);
            }
            // Overwrites one entry in place, so the order of the owners is kept: other, copy
            // becomes other, source. Passing the inverse key keeps the back references in step:
            // the source then refers to the placed copy and the copy no longer does.
            attr_put_refs(&each, &owners_key, &owners_inverse, &at, &one, &source);
        }
    }
}

// Folds the member's definition into the leader's: texts first, then the pairs of both lists, then
// the rest of the definition, which is deleted at the end. The member node itself remains, with
// its group but without a definition.
void group_member_absorb(persistent_object* leader, persistent_object* member,
                         std::int32_t argument) {
    // Absorbing a node into itself would delete the definition it still uses, so that case and
    // null nodes do nothing.
    if (leader == nullptr || member == nullptr || leader == member) return;
    copy_group_classes_ensure();
    // Has to run while the member still has its definition, since the texts are read through the
    // member node.
    relation_texts_hand_over(leader, member);
    // Kept aside and written back at the end, so the member stays in its group whatever the steps
    // between do to this word.
    const std::uint32_t saved_group = object_word(member, NODE_GROUP_OWNER);
    (void)object_references_detach(member, member);
    node_type_name_set(member, absorbed_type_name);
    persistent_object* definition = node_definition_of(member);
    // Cleared before the definition is handed over or deleted, so the member never names a deleted
    // definition or shares one with the leader.
    object_word_set(member, NODE_DEFINITION, 0);
    if (definition != nullptr) {
        persistent_object* own = node_definition_of(leader);
        if (own == nullptr) {
            // A leader without a definition of its own takes the member's whole.
            objdb_inner::word_object_set(leader, NODE_DEFINITION, definition);
        } else {
            for (std::int32_t list = 0; list < 2; ++list) {
                // Both lists are read in full before the member's list is emptied and the leader's
                // grows, so the indexes below refer to the state before the merge.
                const std::vector<persistent_object*> pairs = definition_pairs(definition, list);
                const std::vector<persistent_object*> kept = definition_pairs(own, list);
                // Emptied so that the member's definition no longer lists pairs that are about to
                // be moved or deleted when it is merged and deleted itself.
                if (is_copy_group_definition(definition))
                    attr_array_count_set(definition, copy_group_classes.lists[list], 0);
                for (std::size_t at = 0; at < pairs.size(); ++at) {
                    persistent_object* pair = pairs[at];
                    if (pair == nullptr) continue;
                    // Pairs are matched by position, not by the nodes they name. If the leader has
                    // a/none and the member none/b and c/c, position 0 merges into a/b and
                    // position 1 moves over, giving a/b, c/c. A null entry of the leader counts as
                    // no place, and the pair goes to the end.
                    if (at < kept.size() && kept[at] != nullptr) {
                        group_objects_merge(kept[at], pair, argument);
                        object_delete(pair);
                        continue;
                    }
                    // A leader's definition of another class has no pair lists, so the member's
                    // pairs cannot be kept.
                    if (!is_copy_group_definition(own)) {
                        object_delete(pair);
                        continue;
                    }
                    // A pair the leader has no place for yet moves over to the end of its list.
                    const attr_key key = copy_group_classes.lists[list];
                    // The owner changes before the member's definition is deleted below, so a
                    // moved pair does not go with it.
                    object_owner_set(pair, own);
                    attr_objects_set(own, key, attr_array_count(own, key), 1, &pair);
                }
            }
            // Runs after the pairs are dealt with, so that only the other contents are left to
            // merge, such as a name the leader's definition lacks.
            group_objects_merge(own, definition, argument);
            object_delete(definition);
        }
    }
    // Restores the group word saved at the start, which holds the id of the group.
    object_word_set(member, NODE_GROUP_OWNER, saved_group);
}

void node_link_retarget(persistent_object* node, kernel_tag other) {
    persistent_object* link = nullptr;
    node_owner_get2(other, &link);
    if (link == nullptr) return;
    // Holds the first end of the link; the slot and index at 1 and 2 are carried over, while entry
    // 0 is not used because the new node takes its place.
    std::int32_t end[3] = {};
    // The end is read before the old attribute is dropped, so slot and index are in hand when the
    // new attribute is set.
    link_first_end_get(link, end);
    node_link_attribute_drop(other);
    node_link_attribute_set(other, node, end[1], end[2]);
}

void node_group_links_reset(persistent_object* node, kernel_tag entity) {
    assert(node != nullptr && class_is_a(node->class_id, model_node_class()) != 0 &&
           "the links of a model node are reset");
    persistent_object* resolved = nullptr;
    // The links are to name the node at the end of the reference chain, not the node passed in; a
    // chain that ends at nothing changes no link.
    node_resolve_reference(node, &resolved);
    if (resolved == nullptr) return;
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    // A failure to list the faces is not reported: the function returns with the links unchanged.
    if (kernel_entity_items_b(entity, &count, &faces) != 0) return;
    // Each face keeps its own slot and index; a face that no link owns is left alone by
    // node_link_retarget.
    for (std::int32_t at = 0; at < count; ++at) node_link_retarget(resolved, faces[at]);
    mem_free(faces);
}

std::int32_t node_file_part(const persistent_object* node, char** text_out) {
    std::string part = node_file_part_none;
    const persistent_object* definition = node_definition_of(node);
    persistent_object* held = nullptr;
    if (definition != nullptr) {
        const std::int32_t words = class_word_count(definition->class_id);
        // Scans the words in order and stops at the first reference word that holds an object.
        // Empty reference words are passed over, so a definition with only those still gives the
        // default text.
        for (std::int32_t word = 0; word < words && held == nullptr; ++word)
            if (class_word_kind(definition->class_id, word) == WORD_REF)
                held = objdb_inner::word_object(definition, word);
    }
    if (held != nullptr) {
        if (char* name = container_name(handle_container(object_to_handle(held)))) {
            char* base = nullptr;
            std::int32_t status = 0;
            // Only the file part is asked for: "parts/bracket.mdl" gives "bracket.mdl" and a
            // length of 11. If the split fails, the default text stays.
            if (file_name_split(name, nullptr, &base, &status) == 0 && base != nullptr)
                part = base;
            // The text has been copied into part by now, so both buffers can be released.
            mem_free(base);
            mem_free(name);
        }
    }
    *text_out = mem_strdup(part.c_str());
    // The length leaves out the terminating zero: 4 for "none".
    return static_cast<std::int32_t>(part.size());
}
