// The items behind a curve feature's links, on the real entity database and kernel lists, with
// the links themselves given by the shared double of the model services.
#include <gtest/gtest.h>

#include <vector>

#include "access/accessor_table.h"
#include "archive/archive.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "entitydb/attachments.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/curve_features.h"
#include "model/rebuild/rebuild.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "services/objstore/objstore_container.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_links.h"
#include "testsupport/raised.h"

namespace {

// A test picks an entity as handle, adds links to it with model_link_add, and passes the same
// handle to feature(), which is how the code under test gets from the node to its links.
// references() gives a linked item its rows, and items_of() reads back the resulting kernel list.
class CurveLinkItems : public nodes_test::CurrentContainer {
protected:
    entity_tag curve(model_class cls, std::int32_t subtype = 0) {
        return entitydb_test::make(container_, cls.value, subtype);
    }
    // A curve feature of the kind whose handle is the given one; rows_from is the word that says
    // which sets take their items from reference rows.
    persistent_object* feature(double kind, std::uint32_t handle, std::uint32_t rows_from = 0,
                               const char* type = type_name_curve_feature.text) {
        // Static, so the class is defined once and shared by later calls. Its size is the side
        // code's word 32 plus one, 33 words, which leaves room for the row word 27 and the kind
        // word 31.
        static const class_id definitions =
            class_define("probe_link_curve_definition", CLASS_NONE, CURVE_DEFINITION_SIDE + 1);
        persistent_object* definition = object_create(definitions);
        persistent_object* value = object_create(param_value_class());
        object_double_set(value, NUMBERED_VALUE, kind);
        // The definition holds the parameter's object id, not the kind itself, because the
        // gathering follows this word as a reference and then reads the value.
        object_word_set(definition, CURVE_DEFINITION_VARIANT, object_id(value));
        object_word_set(definition, CURVE_DEFINITION_LINK_ROWS, rows_from);
        persistent_object* node = new_node();
        // This name is what makes the node count as a curve feature; a test passes another one to
        // see the node turned away.
        node_type_name_set(node, type);
        object_word_set(node, NODE_DEFINITION, object_id(definition));
        object_word_set(node, MODEL_NODE_ENTITY, handle);
        return node;
    }
    // The item's reference list names the reference, whose member list holds the members.
    static void references(entity_tag item, entity_tag reference,
                           const std::vector<entity_tag>& members) {
        // Two relations are needed, each stored with its inverse: item to reference, which makes
        // the reference the item's first row, and reference to members, which the gathering walks
        // when the definition asks for rows.
        const attribute_key grouped = attribute_key_table[KEY_SLOT_GROUPED];
        const attribute_key grouped_inverse = attribute_key_inverse(grouped);
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_refs(&item, &grouped, &grouped_inverse, &one, &reference, &first);
        const attribute_key key = access_keys::MEMBERS, inverse = attribute_key_inverse(key);
        const auto n = static_cast<std::int32_t>(members.size());
        attr_append_refs(&reference, &key, &inverse, &n, members.data(), &first);
    }
    static std::vector<entity_tag> items_of(std::int32_t list) {
        std::int32_t count = 0;
        EXPECT_EQ(kernel_list_length_checked(list, &count), 0);
        std::vector<std::int32_t> items(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        std::int32_t error = 0;
        // Reads count entries from position 1 in one call. An empty list skips it, as there is
        // nothing to read and the vector has no storage to fill.
        if (count > 0) kernel_entry_123(&list, &first, &count, items.data(), &error);
        // The iterator pair turns the kernel's signed ints back into entity tags, so results
        // compare directly with the tags the curves were made with.
        return {items.begin(), items.end()};
    }
};

TEST_F(CurveLinkItems, TheItemsOfEachSetAreGatheredOnceByRuleAndRows) {
    const auto link = [](std::int32_t set, std::uint32_t handle,
                         const std::vector<entity_tag>& items) {
        // The result 1 is required for every link, since a link that was not stored would make a
        // later mismatch look like a gathering error. A failed assertion leaves this lambda only,
        // not the test.
        for (const entity_tag item : items) ASSERT_EQ(model_link_add(set, handle, item), 1);
    };
    const entity_tag line = curve(CLASS_LINE), arc = curve(CLASS_ARC);
    const entity_tag construction = curve(CLASS_LINE, CURVE_CONSTRUCTION);
    const entity_tag point = curve(CLASS_POINT), conic = curve(CLASS_CONIC);
    const entity_tag with_rows = curve(CLASS_LINE), reference = curve(CLASS_ARC);
    // The members mix what must pass with what must not: a point, a construction line and a
    // repeated line are to drop out, leaving line and conic.
    references(with_rows, reference, {line, point, construction, conic, line});
    // The handles are entities of their own that keep the links.
    const std::uint32_t plain = curve(CLASS_POINT), rowed = curve(CLASS_POINT),
                        turned = curve(CLASS_POINT);
    // The line is linked twice on purpose, so that the expected {line, arc} shows repeats being
    // dropped while the order of the links is kept.
    link(MODEL_LINKS_SET_A, plain, {line, arc, line});
    link(MODEL_LINKS_SET_B, plain, {arc});
    // The item with rows comes first and the arc without rows second. As the first item decides
    // for the set, rule 1 is expected to give both and rule 2 neither.
    link(MODEL_LINKS_SET_A, rowed, {with_rows, arc});
    link(MODEL_LINKS_SET_B, rowed, {with_rows});
    link(MODEL_LINKS_SET_A, turned, {line});
    const std::int32_t a = 0, b = 1;
    // The last column is the expected reference. It is nonzero even where rule 2 refuses the set,
    // because the reference is reported before the rule is applied; a node that is no curve
    // feature gives 0.
    const struct {
        const char* what;
        persistent_object* node;
        std::int32_t set;
        std::int32_t rule;
        std::vector<entity_tag> items;
        entity_tag reference;
    } cases[] = {
        {"the linked items once each", feature(1, plain), a, 0, {line, arc}, 0},
        {"the direction reference", feature(1, plain), b, 0, {arc}, 0},
        {"kind 5 has no profile links", feature(5, turned), a, 0, {}, 0},
        {"kind 5 keeps its reference", feature(5, plain), b, 0, {arc}, 0},
        {"not a curve feature", feature(1, plain, 0, "DATUM_PLAIN"), a, 0, {}, 0},
        {"no links", feature(1, 777), a, 0, {}, 0},
        {"rule 1 refuses an item without rows", feature(1, plain), a, 1, {}, 0},
        {"rule 2 refuses an item with rows", feature(1, rowed), a, 2, {}, reference},
        {"rule 1 takes an item with rows", feature(1, rowed), a, 1, {with_rows, arc}, reference},
        {"the profile curves of the rows, set A",
         feature(1, rowed, 1),
         a,
         0,
         {line, conic},
         reference},
        {"set A's word half does not serve set B",
         feature(1, rowed, 1),
         b,
         0,
         {with_rows},
         reference},
        {"the profile curves of the rows, set B",
         feature(1, rowed, 1u << 16),
         b,
         0,
         {line, conic},
         reference},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // found and got_reference start at values that have to be overwritten, so an early return
        // that forgot its outputs would show.
        std::int32_t list = 0, found = -1;
        entity_tag got_reference = 99;
        if (c.set == a)
            feature_link_items_get_a(c.node, c.rule, &found, &got_reference, &list);
        else
            feature_link_items_get(c.node, c.rule, &found, &got_reference, &list);
        // Holds for the refused cases too: the list is made before the node is tested.
        ASSERT_NE(list, 0);
        EXPECT_EQ(items_of(list), c.items);
        // The list started empty in this loop, so its length and the number of items expected are
        // the same.
        EXPECT_EQ(found, static_cast<std::int32_t>(c.items.size()));
        EXPECT_EQ(got_reference, c.reference);
    }
    // A list the caller already has gains only what it lacks.
    std::int32_t list = 0, found = 0;
    entity_tag got_reference = 0;
    // The reference set puts arc in the list first. The profile set then offers line, arc and
    // line, of which only the first line is new, giving {arc, line}; found is 2, the length of the
    // list, not the 1 item added.
    feature_link_items_get(feature(1, plain), 0, &found, &got_reference, &list);
    feature_link_items_get_a(feature(1, plain), 0, &found, &got_reference, &list);
    EXPECT_EQ(items_of(list), (std::vector<entity_tag>{arc, line}));
    EXPECT_EQ(found, 2);
}

// A link whose item names no object is a damaged model, reported with a code that reads as a
// failure.
TEST_F(CurveLinkItems, AnItemThatNamesNoObjectIsReported) {
    const std::uint32_t handle = curve(CLASS_POINT);
    // The link itself is accepted; the tag it names has no object behind it, which comes to light
    // only when the gathering looks the item up.
    ASSERT_EQ(model_link_add(MODEL_LINKS_SET_B, handle, 0x7FFFFF), 1);
    persistent_object* node = feature(1, handle);
    std::int32_t list = 0, found = 0;
    entity_tag reference = 0;
    EXPECT_EQ(
        testsupport::raised([&] { feature_link_items_get(node, 0, &found, &reference, &list); }),
        CURVE_LINKED_ITEM_MISSING);
}

// The dependents of a curve feature's items: a profile item attached to another feature's result
// entity brings that feature, an item that belongs to a node brings the node, an item without a
// node of its own goes to the tag list, and the feature itself is brought up to date; the
// reference's items are refused by their rows. The nodes behind the reference's curve rows are
// those its rows' sub-links end at.
TEST_F(CurveLinkItems, TheDependentsOfTheItemsAreTheNodesBehindThem) {
    if (attachment_table() == nullptr) attachment_table_create();
    container_aux_handle_set(container_.id, object_to_handle(model));
    const entity_tag handle = curve(CLASS_POINT);
    persistent_object* node = feature(CURVE_VARIANT_SWEPT, handle);
    // The owner is reached through its result entity: the attached line is tied to owner_result,
    // and the owner's entity word names that same entity. The line has no node of its own.
    persistent_object* owner = new_node();
    const entity_tag owner_result = curve(CLASS_POINT);
    object_word_set(owner, MODEL_NODE_ENTITY, owner_result);
    const entity_tag attached = curve(CLASS_LINE), owned = curve(CLASS_LINE);
    attachment_add(attached, owner_result);
    persistent_object* own_node = new_node();
    // This line gets its node through its fixed attribute instead, so it is expected in the object
    // list as own_node and not in the tag list.
    entity_fixed_attr_insert(owned, object_to_handle(own_node));
    ASSERT_EQ(model_link_add(MODEL_LINKS_SET_A, handle, attached), 1);
    ASSERT_EQ(model_link_add(MODEL_LINKS_SET_A, handle, owned), 1);
    const entity_tag item_b = curve(CLASS_LINE), reference = curve(CLASS_POINT);
    const entity_tag row = curve(CLASS_LINE), point_row = curve(CLASS_POINT);
    // With a reference row, item_b fails the rule that link_items_dependents_b gathers by, while
    // link_reference_nodes_b needs exactly such an item.
    references(item_b, reference, {point_row, row});
    ASSERT_EQ(model_link_add(MODEL_LINKS_SET_B, handle, item_b), 1);
    persistent_object* behind = new_node();
    const entity_tag behind_entity = curve(CLASS_POINT);
    object_word_set(behind, MODEL_NODE_ENTITY, behind_entity);
    // Both rows lead to the same entity, and so to the one node behind it.
    ASSERT_EQ(model_link_add(MODEL_LINKS_SET_D, row, behind_entity), 1);
    ASSERT_EQ(model_link_add(MODEL_LINKS_SET_D, point_row, behind_entity), 1);

    const auto objects_of = [](std::uint32_t cell) {
        std::vector<persistent_object*> out;
        persistent_object* head = object_at(cell);
        // Reads from index 0 until the list answers null; a cell without an object gives an empty
        // vector.
        for (std::int32_t k = 0; head != nullptr && object_list_at(head, k) != nullptr; ++k)
            out.push_back(object_list_at(head, k));
        return out;
    };
    std::int32_t tags = 0;
    std::uint32_t objects = 0;
    // The links are taken in order: the attached line adds owner and goes to the tag list, then
    // the owned line adds own_node. That gives the order checked below.
    link_items_dependents_a(node, &tags, &objects);
    EXPECT_EQ(objects_of(objects), (std::vector<persistent_object*>{owner, own_node}));
    EXPECT_EQ(items_of(tags), std::vector<entity_tag>{attached});
    // The feature is the only node here for which an update was requested; its dependents are
    // listed but not brought up to date by this call.
    EXPECT_EQ(objects_of(object_word(session_record_get(), SESSION_START_LIST)),
              std::vector<persistent_object*>{node});

    // Called with the lists already filled: the refused set must leave both as they were, so the
    // counts stay at two objects and one tag.
    link_items_dependents_b(node, &tags, &objects);
    EXPECT_EQ(objects_of(objects).size(), 2u) << "the reference's item has rows";
    EXPECT_EQ(items_of(tags), std::vector<entity_tag>{attached});

    // A fresh list, so that the node behind the rows is not mixed with the dependents found above.
    std::uint32_t reference_nodes = 0;
    entity_tag found = 0;
    link_reference_nodes_b(node, ENTITY_NODE_CHAIN, &reference_nodes, &found);
    EXPECT_EQ(found, reference);
    EXPECT_EQ(objects_of(reference_nodes), std::vector<persistent_object*>{behind})
        << "the point row is no curve row";
    // found still holds the reference from the call before. The first profile item has no
    // reference rows, so the call has to set it back to 0.
    link_reference_nodes_a(node, ENTITY_NODE_CHAIN, &reference_nodes, &found);
    EXPECT_EQ(found, 0u) << "the profile's items have no reference";
}

}  // namespace
