// Node predicates and link records on the real store and kernel (a block made by the kernel):
// the type-name fragments, the order of link records under the node order and the link words
// their values name, and the matching and rewriting of the records a face carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "model/nodes/fixed_texts.h"
#include "model/nodes/node_inputs.h"
#include "model/nodes/node_predicates.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

class NodePredicates : public nodes_test::CurrentModel {
protected:
    persistent_object* link(persistent_object* end, std::int32_t slot, std::int32_t index) {
        persistent_object* made = nullptr;
        link_create_unique(end, slot, index, &made);
        return made;
    }
    static std::int32_t handle(persistent_object* object) {
        return static_cast<std::int32_t>(object_to_handle(object));
    }
    // Gives the entity the link record (owner, slot).
    static void carry(kernel_tag entity, persistent_object* owner, std::int32_t slot) {
        const std::int32_t values[2] = {handle(owner), slot};
        std::int32_t error = 0;
        node_attr_set_raw(entity, node_attribute_definition(NODE_ATTRIBUTE_LINK), values, 2,
                          &error);
        ASSERT_EQ(error, 0);
    }
    // The faces of a new 1 x 2 x 3 block made by the kernel.
    static std::vector<kernel_tag> block_faces(kernel_tag* body = nullptr) {
        const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
        kernel_tag block = 0;
        EXPECT_EQ(kernel_block_make(corner, size, &block), 0);
        std::int32_t count = 0;
        kernel_tag* faces = nullptr;
        EXPECT_EQ(kernel_entity_items_b(block, &count, &faces), 0);
        std::vector<kernel_tag> out(faces, faces + count);
        mem_free(faces);
        if (body != nullptr) *body = block;
        return out;
    }
};

TEST_F(NodePredicates, TypeNamesAreSearchedForTheirFragments) {
    const struct {
        const char* type;  // null: no type name
        std::uint8_t a, b, c, d, e;
    } cases[] = {
        {nullptr, 0, 0, 0, 0, 0},        {"SKETCHED_POINT", 1, 0, 1, 0, 0},
        {"OFFSET_CURVE", 0, 1, 0, 0, 0}, {"SURF_FROM_CSYS", 0, 0, 0, 1, 1},
        {"SKETC", 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        persistent_object* subject = node(1, c.type);
        const char* what = c.type == nullptr ? "(none)" : c.type;
        EXPECT_EQ(node_type_contains_a(subject), c.a) << what;
        EXPECT_EQ(node_type_contains_b(subject), c.b) << what;
        EXPECT_EQ(node_type_contains_c(subject), c.c) << what;
        EXPECT_EQ(node_type_contains_d(subject), c.d) << what;
        EXPECT_EQ(node_type_contains_e(subject), c.e) << what;
    }
    EXPECT_EQ(node_type_contains_a(nullptr), 0);
    EXPECT_EQ(node_end_type_contains_d(nullptr), 0);
    EXPECT_EQ(node_end_type_contains_d(link(node(1, "SURFACE"), 2, 0)), 1);
    EXPECT_EQ(node_end_type_contains_d(link(node(1, "CURVE"), 2, 0)), 0);
}

// The order of link records: the same node and value are equal before the node's type is
// looked at (a value that names no object is not read then); otherwise the node order decides,
// then the links that the values of the link-keeping node types name, else the values.
TEST_F(NodePredicates, LinkRecordsOrderAsATable) {
    persistent_object* early = node(3);
    persistent_object* late = node(5);
    persistent_object* facets = node(4, type_name_link1.text);
    persistent_object* end = node(2);
    const std::int32_t slot4 = handle(link(end, 4, 0));
    const std::int32_t slot2 = handle(link(end, 2, 0));
    const std::int32_t slot4_index3 = handle(link(end, 4, 3));
    const std::int32_t nothing = 0x7FFFFF0;  // names no object
    const struct {
        std::int32_t a[2];
        std::int32_t b[2];
        std::int32_t expected;
        const char* what;
    } cases[] = {
        {{handle(facets), nothing}, {handle(facets), nothing}, 0, "same node and value"},
        {{handle(early), 9}, {handle(late), 1}, -1, "node order first"},
        {{handle(late), 1}, {handle(early), 9}, 1, "node order reversed"},
        {{handle(early), 3}, {handle(early), 5}, -1, "plain values"},
        {{handle(early), 5}, {handle(early), 3}, 1, "plain values reversed"},
        {{handle(facets), slot4}, {handle(facets), slot2}, 1, "first ends by slot"},
        {{handle(facets), slot2}, {handle(facets), slot4}, -1, "first ends reversed"},
        {{handle(facets), slot4}, {handle(facets), slot4_index3}, -3, "index words"},
    };
    for (const auto& c : cases) EXPECT_EQ(link_record_compare(c.a, c.b), c.expected) << c.what;
    const std::int32_t broken[2] = {handle(facets), nothing};
    const std::int32_t fine[2] = {handle(facets), slot2};
    EXPECT_EQ(raised([&] { (void)link_record_compare(broken, fine); }), GENERIC_ERROR_CODE)
        << "a value that names no object";

    std::int32_t made[2] = {};
    handle_pair_make(late, 11, 0, made);
    EXPECT_EQ(made[0], handle(late));
    EXPECT_EQ(made[1], 11);
    std::int32_t copied[2] = {};
    link_record_copy(made, copied);
    EXPECT_EQ(copied[0], made[0]);
    EXPECT_EQ(copied[1], 11);
}

// A face with two link records: matching looks at node and value together, and a rewrite
// changes only the record of its node; one of a node the face does not carry changes nothing.
TEST_F(NodePredicates, LinkRecordsOfAFaceAreMatchedAndRewritten) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = block_faces(&block);
    ASSERT_GE(faces.size(), 2u);
    const kernel_tag face = faces[0];
    persistent_object* first = node(1);
    persistent_object* second = node(2);
    persistent_object* third = node(3);
    const std::int32_t definition = node_attribute_definition(NODE_ATTRIBUTE_LINK);
    for (const auto& [owner, slot] : {std::pair{first, 1}, std::pair{second, 2}}) {
        const std::int32_t values[2] = {handle(owner), slot};
        std::int32_t error = 0;
        node_attr_set_raw(face, definition, values, 2, &error);
        ASSERT_EQ(error, 0);
    }
    EXPECT_EQ(node_links_match(face, first, 1, 0), 1);
    EXPECT_EQ(node_links_match(face, second, 2, 0), 1);
    EXPECT_EQ(node_links_match(face, first, 2, 0), 0);
    EXPECT_EQ(node_links_match(block, first, 1, 0), 0) << "the body carries no record";

    const auto records_of = [&] {
        std::int32_t* records = nullptr;
        std::int32_t found = 0;
        handle_links_list(face, false, &records, &found);
        std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
        for (std::int32_t k = 0; k < found; ++k)
            pairs.emplace_back(records[3 * k], records[3 * k + 1]);
        mem_free(records);
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    };
    const std::int32_t absent = handle(third);
    const std::int32_t ignored[2] = {handle(first), 99};
    const auto before = records_of();
    link_attribute_rewrite(face, &absent, ignored);
    EXPECT_EQ(records_of(), before);

    const std::int32_t key = handle(second);
    const std::int32_t values[2] = {handle(third), 9};
    link_attribute_rewrite(face, &key, values);
    std::vector<std::pair<std::int32_t, std::int32_t>> expected = {{handle(first), 1},
                                                                   {handle(third), 9}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(records_of(), expected);
    EXPECT_EQ(node_links_match(face, second, 2, 0), 0);
    EXPECT_EQ(node_links_match(face, third, 9, 0), 1);
}

// Three records on a face come out in link-record order, which is the node order (order keys),
// not the order of the nodes' handles; asked for the first only, the smallest comes alone.
TEST_F(NodePredicates, LinkRecordsOfAnEntityAreListedInLinkRecordOrder) {
    const std::vector<kernel_tag> faces = block_faces();
    ASSERT_GE(faces.size(), 2u);
    const kernel_tag face = faces[0];
    // Made first, so with the lowest handles, but with the highest keys.
    persistent_object* late = node(30);
    persistent_object* middle = node(20);
    persistent_object* early = node(10);
    const std::int32_t definition = node_attribute_definition(NODE_ATTRIBUTE_LINK);
    for (const auto& [owner, slot] :
         {std::pair{late, 1}, std::pair{early, 5}, std::pair{middle, 2}, std::pair{early, 3}}) {
        const std::int32_t values[2] = {handle(owner), slot};
        std::int32_t error = 0;
        node_attr_set_raw(face, definition, values, 2, &error);
        ASSERT_EQ(error, 0);
    }
    std::int32_t* records = nullptr;
    std::int32_t found = 0;
    handle_links_list(face, false, &records, &found);
    ASSERT_EQ(found, 4);
    const std::int32_t expected[4][2] = {
        {handle(early), 3}, {handle(early), 5}, {handle(middle), 2}, {handle(late), 1}};
    for (std::int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(records[3 * k], expected[k][0]) << k;
        EXPECT_EQ(records[3 * k + 1], expected[k][1]) << k;
    }
    mem_free(records);
    handle_links_list(face, true, &records, &found);
    ASSERT_EQ(found, 1);
    EXPECT_EQ(records[0], handle(early));
    EXPECT_EQ(records[1], 3);
    mem_free(records);
}

// The links of a face's records: none while none is registered, then one per distinct (node,
// value) in record order once they are made; a node of another model is refused when a link has
// to be made for it.
TEST_F(NodePredicates, LinksOfAnEntitysRecordsAreFoundOrMade) {
    const std::vector<kernel_tag> faces = block_faces();
    ASSERT_GE(faces.size(), 2u);
    const kernel_tag face = faces[0];
    const kernel_tag other_face = faces[1];
    persistent_object* first = node(1);
    persistent_object* second = node(2);
    carry(face, second, 4);
    carry(face, first, 7);
    persistent_object** links = nullptr;
    std::int32_t count = -1;
    node_links_array(face, 0, 0, &links, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(links, nullptr);
    node_links_array(face, 1, 0, &links, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(object_ref(links[0], LINK_END_NODE), first) << "record order: node order first";
    EXPECT_EQ(object_word(links[0], LINK_ONE_SLOT), 7u);
    EXPECT_EQ(object_ref(links[1], LINK_END_NODE), second);
    persistent_object* made = links[0];
    mem_free(links);
    node_links_array(face, 0, 0, &links, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(links[0], made) << "found again, not made twice";
    mem_free(links);

    persistent_object* elsewhere = nullptr;
    node_create_in_model(model_record_of_handle(model_record_create(next_number++, nullptr)),
                         &elsewhere);
    carry(other_face, elsewhere, 1);
    EXPECT_EQ(raised([&] { node_links_array(other_face, 1, 0, &links, &count); }),
              GENERIC_ERROR_CODE);
}

// Each link record a face carries gets the link value 1, whatever it held before; the face
// itself gets none.
TEST_F(NodePredicates, LinkValuesOfAnEntityAreResetToOne) {
    const std::vector<kernel_tag> faces = block_faces();
    ASSERT_GE(faces.size(), 2u);
    const kernel_tag face = faces[0];
    const std::int32_t definition = node_attribute_definition(NODE_ATTRIBUTE_LINK);
    const std::int32_t link_value = node_attribute_definition(NODE_ATTRIBUTE_LINK_VALUE);
    for (persistent_object* owner : {node(1), node(2)}) {
        const std::int32_t values[2] = {handle(owner), 3};
        std::int32_t error = 0;
        node_attr_set_raw(face, definition, values, 2, &error);
        ASSERT_EQ(error, 0);
    }
    kernel_tag* records = nullptr;
    std::int32_t count = 0;
    ASSERT_EQ(kernel_entity_attribs_by_def_a(face, definition, &count, &records), 0);
    ASSERT_EQ(count, 2);
    const std::int32_t stale[1] = {7};
    std::int32_t error = 0;
    attr_set_checked(records[0], link_value, stale, 1, &error);
    ASSERT_EQ(error, 0);
    entity_link_values_reset(face);
    for (std::int32_t k = 0; k < count; ++k) {
        std::int32_t value[1] = {};
        std::int32_t read = 1;
        node_attr_get_int(records[k], link_value, value, &read, &error);
        EXPECT_EQ(error, 0) << k;
        EXPECT_EQ(value[0], 1) << k;
    }
    mem_free(records);
    std::int32_t value[1] = {};
    std::int32_t read = 1;
    node_attr_get_int(face, link_value, value, &read, &error);
    EXPECT_EQ(error, NODE_ATTRIBUTE_MISSING);
}

// A live node answers its own identity and its own group; a nested node, which is not live and
// refers to nothing through its class, answers 0 for both.
TEST_F(NodePredicates, IdentityAndGroupAreTheLiveNodesOwn) {
    const double corner[3] = {0, 0, 0}, size[3] = {1, 1, 1};
    kernel_tag block = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &block), 0);
    persistent_object* live = node(1);
    node_identity_tag_create(live, block, 11);
    std::int32_t expected = 0;
    node_identity_resolve(live, &expected);
    ASSERT_NE(expected, 0);
    std::int32_t out = -1;
    node_result_link_get(live, &out);
    EXPECT_EQ(out, expected);

    persistent_object* item = numbered_item_create_valued();
    object_word_set(item, NUMBERED_NUMBER, 77);
    object_group_add(item, live);
    node_group_find_deep(live, &out);
    EXPECT_EQ(out, 77);

    persistent_object* nested = node(2);
    std::uint32_t parents = 0;
    object_list_append(live, &parents);
    object_word_set(nested, MODEL_NODE_PARENTS, parents);
    node_identity_tag_create(nested, block, 12);
    object_group_add(item, nested);
    node_result_link_get(nested, &out);
    EXPECT_EQ(out, 0);
    node_group_find_deep(nested, &out);
    EXPECT_EQ(out, 0);
}

// A node follows the earlier members of the current object's group, but not an instance node,
// not a later member and not the group's first member itself; a node that has predecessors, or
// the first member, is left alone.
TEST_F(NodePredicates, ANodeFollowsTheEarlierMembersOfTheCurrentGroup) {
    persistent_object* item = numbered_item_create_valued();
    model_current_set(model, item);
    persistent_object* first = node(1);
    persistent_object* instance = node(2, type_name_t8.text);
    persistent_object* earlier = node(3);
    persistent_object* later = node(9);
    persistent_object* added = node(5);
    for (persistent_object* member : {first, instance, earlier, later, added})
        object_group_add(item, member);
    const auto listed = [](const persistent_object* holder, std::int32_t word) {
        std::vector<persistent_object*> out;
        persistent_object* head = object_ref(holder, word);
        const std::int32_t count =
            head == nullptr ? 0 : static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT));
        for (std::int32_t k = 0; k < count; ++k) out.push_back(object_list_at(head, k));
        std::sort(out.begin(), out.end());
        return out;
    };
    node_group_predecessors_link(first);
    EXPECT_EQ(object_word(first, MODEL_NODE_PREDECESSORS), 0u);
    node_group_predecessors_link(added);
    std::vector<persistent_object*> expected = {first, earlier};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed(added, MODEL_NODE_PREDECESSORS), expected);
    for (persistent_object* member : {first, earlier})
        EXPECT_EQ(listed(member, MODEL_NODE_SUCCESSORS), std::vector<persistent_object*>{added});
    EXPECT_TRUE(listed(instance, MODEL_NODE_SUCCESSORS).empty());
    EXPECT_TRUE(listed(later, MODEL_NODE_SUCCESSORS).empty());
    node_group_predecessors_link(added);
    EXPECT_EQ(listed(first, MODEL_NODE_SUCCESSORS).size(), 1u) << "linked once";
}

// The kind test of module 27 looks at the class of the node's definition, by the class's name.
TEST_F(NodePredicates, Module27KindIsTheClassOfTheDefinition) {
    persistent_object* plain = node(1);
    EXPECT_EQ(node_is_module_27_kind(plain), 0) << "no definition, no class defined";
    const class_id module = class_define("module_class_27", CLASS_NONE, 2);
    const class_id derived = class_define("module_27_probe", module, 0);
    const class_id other = class_define("module_26_probe", CLASS_NONE, 2);
    for (const auto& [cls, expected] :
         {std::pair{module, 1}, std::pair{derived, 1}, std::pair{other, 0}}) {
        persistent_object* made = node(2);
        object_ref_set(made, NODE_DEFINITION, object_create(cls));
        EXPECT_EQ(node_is_module_27_kind(made), expected) << cls;
    }
    EXPECT_EQ(node_is_module_27_kind(nullptr), 0);
}

}  // namespace

namespace {

// The owner of a link is its first end node that carries an entity, else its second; the end-link
// lookup asks the first end alone.
TEST_F(NodePredicates, OwnerOfALinkIsAnEndNodeCarryingAnEntity) {
    constexpr std::uint32_t ENTITY_A = 4101, ENTITY_B = 4102;
    const struct {
        const char* what;
        std::uint32_t entity_a, entity_b;
        std::int32_t owner_found;
        std::uint32_t owner;
        std::int32_t end_found;
        std::uint32_t end;
    } cases[] = {
        {"neither end carries one", 0, 0, 0, 0, 0, 0},
        {"only the second end", 0, ENTITY_B, 1, ENTITY_B, 0, 0},
        {"only the first end", ENTITY_A, 0, 1, ENTITY_A, 1, ENTITY_A},
        {"both: the first wins", ENTITY_A, ENTITY_B, 1, ENTITY_A, 1, ENTITY_A},
    };
    for (const auto& c : cases) {
        persistent_object* a = node(1);
        persistent_object* b = node(2);
        object_word_set(a, MODEL_NODE_ENTITY, c.entity_a);
        object_word_set(b, MODEL_NODE_ENTITY, c.entity_b);
        persistent_object* edge = nullptr;
        edge_link_create(a, b, 1, 2, 0, &edge);
        ASSERT_NE(edge, nullptr) << c.what;
        std::uint32_t out = 99;
        EXPECT_EQ(node_owner_find(edge, &out), c.owner_found) << c.what;
        EXPECT_EQ(out, c.owner) << c.what;
        out = 99;
        EXPECT_EQ(node_end_link_get(edge, &out), c.end_found) << c.what;
        EXPECT_EQ(out, c.end) << c.what;
    }
    std::uint32_t out = 99;
    EXPECT_EQ(node_owner_find(nullptr, &out), 0);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(entity_owned_link_find(0), 0u) << "no entity, no link";
}

// Each predicate compares its own words; a two-ended key matches in either order of its ends, and
// the list search hands back the element of the first link that matches.
TEST_F(NodePredicates, LinkPredicatesCompareTheirWords) {
    persistent_object* a = node(1);
    persistent_object* b = node(2);
    persistent_object* face_link = link(a, 3, 0);
    object_word_set(face_link, LINK_ONE_REFERENCE, 501);
    object_word_set(face_link, LINK_ONE_MIRROR, 601);
    persistent_object* edge = nullptr;
    edge_link_create(a, b, 4, 5, 0, &edge);
    object_word_set(edge, LINK_TWO_MIRROR, 701);
    object_word_set(edge, LINK_TWO_REFERENCE, 801);
    const auto id = [](persistent_object* object) {
        return static_cast<std::int32_t>(object_id(object));
    };
    const std::int32_t pair[2] = {id(a), 3}, wrong_pair[2] = {id(a), 4};
    EXPECT_EQ(link_pair_equals(face_link, pair), 1);
    EXPECT_EQ(link_pair_equals(face_link, wrong_pair), 0);
    const std::int32_t v501 = 501, v601 = 601, v701 = 701, v801 = 801;
    EXPECT_EQ(link_reference_equals(face_link, &v501), 1);
    EXPECT_EQ(link_reference_equals(face_link, &v601), 0);
    EXPECT_EQ(link_entity_slot_equals(face_link, &v601), 1);
    EXPECT_EQ(link_entity_handle_equals(edge, &v701), 1);
    EXPECT_EQ(link_entity_handle_equals(edge, &v801), 0);
    EXPECT_EQ(link_reference2_equals(edge, &v801), 1);
    const std::int32_t key[4] = {id(a), id(b), 4, 5}, turned[4] = {id(b), id(a), 5, 4},
                       crossed[4] = {id(b), id(a), 4, 5};
    EXPECT_EQ(link_record_matches(edge, key), 1);
    EXPECT_EQ(link_record_matches(edge, turned), 1);
    EXPECT_EQ(link_record_matches(edge, crossed), 0) << "slots stay with their nodes";

    persistent_object* other = nullptr;
    edge_link_create(a, node(3), 6, 7, 0, &other);
    persistent_object* head = object_ref(a, MODEL_NODE_TWO_ENDED);
    ASSERT_NE(head, nullptr);
    persistent_object* element = nullptr;
    link_list_find(link_record_matches, turned, head, &element);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(object_ref(element, LIST_ELEMENT_PAYLOAD), edge);
    const std::int32_t none[4] = {id(a), id(b), 6, 7};
    link_list_find(link_record_matches, none, head, &element);
    EXPECT_EQ(element, nullptr);
    link_list_find(link_record_matches, key, nullptr, &element);
    EXPECT_EQ(element, nullptr);
}

// The faces of a body go to the first array when they carry the first key, else to the second
// when they carry the second; a face carrying neither goes nowhere, and a face is no context.
TEST_F(NodePredicates, PairSearchSplitsTheFacesByTwoKeys) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = block_faces(&block);
    ASSERT_GE(faces.size(), 4u);
    persistent_object* first = node(1);
    persistent_object* second = node(2);
    carry(faces[0], first, 1);
    carry(faces[1], second, 2);
    carry(faces[2], second, 2);
    carry(faces[2], first, 1);
    carry(faces[3], first, 2);
    kernel_tag* array_a = nullptr;
    kernel_tag* array_b = nullptr;
    std::int32_t count_a = -1, count_b = -1;
    node_pair_links_split(first, 1, 0, second, 2, 0, block, &array_a, &count_a, &array_b, &count_b);
    ASSERT_EQ(count_a, 2);
    EXPECT_EQ(array_a[0], faces[0]);
    EXPECT_EQ(array_a[1], faces[2]) << "a face carrying both keys goes to the first array";
    ASSERT_EQ(count_b, 1);
    EXPECT_EQ(array_b[0], faces[1]);
    mem_free(array_a);
    mem_free(array_b);

    node_pair_links_split(first, 9, 0, second, 9, 0, block, &array_a, &count_a, &array_b, &count_b);
    EXPECT_EQ(count_a, 0);
    EXPECT_EQ(array_a, nullptr);
    EXPECT_EQ(count_b, 0);
    EXPECT_EQ(array_b, nullptr);
    EXPECT_EQ(raised([&] {
                  node_pair_links_split(first, 1, 0, second, 2, 0, faces[0], &array_a, &count_a,
                                        &array_b, &count_b);
              }),
              GENERIC_ERROR_CODE);
}

}  // namespace

namespace {

// The registered copy callback remaps exactly the word its class's position names, through the
// copy map; a class whose position lies past its words leaves the copy as it is.
TEST_F(NodePredicates, DefinitionCopiesRemapTheSlotTheirClassGives) {
    copy_callback_register_c();
    const copy_handler_fn callback = copy_handler_lookup(copy_remap_by_class_name.text);
    ASSERT_EQ(callback, definition_copy_remap_by_class_b);
    const class_id wide =
        class_define("predicates_test_wide_definition", CLASS_NONE, class_count_limit() + 8);
    const class_id narrow = class_define("predicates_test_narrow_definition", CLASS_NONE, 2);
    ASSERT_GE(narrow, 2) << "the narrow class has no word at its own position";
    persistent_object* held = new_node();
    persistent_object* image = new_node();
    persistent_object* map = objmap_create(nullptr);
    objmap_insert(map, held, image);

    persistent_object* source = object_create(wide);
    persistent_object* copy = object_create(wide);
    object_ref_set(copy, wide, held);
    object_ref_set(copy, wide - 1, held);
    callback(source, copy, map);
    EXPECT_EQ(object_ref(copy, wide), image);
    EXPECT_EQ(object_ref(copy, wide - 1), held) << "no other word";

    persistent_object* narrow_source = object_create(narrow);
    persistent_object* narrow_copy = object_create(narrow);
    object_ref_set(narrow_copy, 1, held);
    callback(narrow_source, narrow_copy, map);
    EXPECT_EQ(object_ref(narrow_copy, 1), held);
}

}  // namespace
