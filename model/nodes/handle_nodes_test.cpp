// The nodes behind entity handles on the real object store, entity database and kernel: model
// objects of handles in an object's words, keys released from pattern rows with the items keyed
// by them, the pruning of a node list by the keys its nodes hold, the handles of a node list, the
// members of pattern rows by the handle's kind, the objects attached to an address, the re-binding
// of an untagged entity refused, and the texts a definition keeps.
#include <gtest/gtest.h>

#include <vector>

#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

class HandleNodes : public nodes_test::CurrentContainer {
protected:
    std::uint32_t entity(model_class cls, std::int32_t subtype = 0) const {
        return entitydb_test::make(container_, cls.value, subtype);
    }
    static std::vector<std::uint32_t> block_values(const persistent_object* definition,
                                                   std::int32_t word) {
        const persistent_object* block = object_at(object_word(definition, word));
        const std::uint32_t* values = value_block_elements(block);
        return {values, values + value_block_count(block)};
    }
    // A pattern row whose row-61 definition refers to the handles of word 10 and the entries of
    // word 9.
    persistent_object* pattern_row(const std::vector<std::uint32_t>& handles,
                                   const std::vector<std::uint32_t>& entries) {
        persistent_object* node = new_node();
        node_type_name_set(node, type_name_t11.text);
        persistent_object* definition = object_create(definition_class(61));
        object_word_set(node, NODE_DEFINITION, object_id(definition));
        object_word_set(definition, 10, object_id(block_of(handles)));
        object_word_set(definition, 9, object_id(block_of(entries)));
        return node;
    }
    // An item of the definition's item list keyed by (word 7, word 8), holding the entities.
    static persistent_object* keyed_item(persistent_object* node, std::uint32_t entry_key,
                                         std::uint32_t related_key,
                                         const std::vector<std::uint32_t>& entities) {
        persistent_object* definition = object_ref(node, NODE_DEFINITION);
        persistent_object* item = model_item_create(numbered_item_class());
        object_word_set(item, 6, object_id(block_of(entities)));
        object_word_set(item, 7, entry_key);
        object_word_set(item, 8, related_key);
        object_list_append(item, &object_words(definition)[11]);
        return item;
    }
    static std::vector<persistent_object*> list_objects(std::uint32_t cell) {
        std::vector<persistent_object*> objects;
        for (std::int32_t k = 0; persistent_object* at = object_list_at(object_at(cell), k); ++k)
            objects.push_back(at);
        return objects;
    }
};

// Word 2 + i takes what handle i stands for: a screen box its handle, a face's compound entity
// the link that names the face, an outline its node (none is built), any other entity the word
// before it.
TEST_F(HandleNodes, ObjectWordsTakeTheModelObjectsOfHandles) {
    const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
    kernel_tag block = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &block), 0);
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    ASSERT_EQ(kernel_entity_items_b(block, &count, &faces), 0);
    ASSERT_GT(count, 0);
    const kernel_tag face = faces[0];
    mem_free(faces);
    persistent_object* link = nullptr;
    link_create_unique(new_node(), 1, 0, &link);
    node_reference_set(link, face);
    const std::uint32_t face_entity = mirror_entity_make(face, COMPOUND_CLASS_MEMBER);

    const std::uint32_t line = entity(CLASS_LINE);
    const std::uint32_t box = entity(CLASS_SCREEN_BOX);
    const std::uint32_t outline = entity(CLASS_CORNER_OUTLINE);
    const std::uint32_t handles[] = {line, box, line, face_entity, outline, line};
    persistent_object* target = object_create(class_define("handle_words_probe", CLASS_NONE, 8));
    object_word_set(target, 1, 77);
    object_words_set_from_handles(target, 6, handles);
    const std::uint32_t expected[] = {77, box, box, object_id(link), 0, 0};
    for (std::int32_t k = 0; k < 6; ++k)
        EXPECT_EQ(object_word(target, 2 + k), expected[k]) << "handle " << k;

    persistent_object* first = new_node();
    persistent_object* second = new_node();
    const std::int32_t values[] = {5, 6, 7, 8};
    const std::int32_t types[] = {21, 3, 46, 22};
    persistent_object* const objects[] = {first, nullptr, second, nullptr};
    object_words_set_typed(target, 4, values, types, objects);
    EXPECT_EQ(object_word(target, 2), object_to_handle(first));
    EXPECT_EQ(object_word(target, 3), 6u);
    EXPECT_EQ(object_word(target, 4), object_to_handle(second));
    EXPECT_EQ(object_word(target, 5), 0u) << "a null object is handle 0";
}

// A key leaves both blocks of a pattern row however often it stands there; the items keyed by
// what it stands for (word 8) and by the key itself (word 9) give up their entities to the
// working set and go; the row answers 1 once a block is empty, 0 while both hold entries.
TEST_F(HandleNodes, AReleasedKeyLeavesThePatternRowAndItsItems) {
    if (working_sets_store() == nullptr) working_sets_create();
    set_begin_1();
    const std::uint32_t key = entity(CLASS_LINE), other = entity(CLASS_LINE);
    const std::uint32_t by_related = entity(CLASS_LINE), by_entry = entity(CLASS_LINE),
                        kept = entity(CLASS_LINE);
    persistent_object* row = pattern_row({key, other, key}, {key, other});
    persistent_object* definition = object_ref(row, NODE_DEFINITION);
    persistent_object* first = keyed_item(row, 0, key, {by_related});
    persistent_object* second = keyed_item(row, key, 0, {by_entry});
    persistent_object* third = keyed_item(row, other, other, {kept});

    std::int32_t out = -1;
    node_key_release(key, row, &out);
    EXPECT_EQ(out, 0) << "both blocks still hold the other handle";
    EXPECT_EQ(block_values(definition, 10), std::vector<std::uint32_t>{other});
    EXPECT_EQ(block_values(definition, 9), std::vector<std::uint32_t>{other});
    EXPECT_EQ(object_is_valid(first), 0);
    EXPECT_EQ(object_is_valid(second), 0);
    EXPECT_EQ(list_objects(object_word(definition, 11)), std::vector<persistent_object*>{third});
    EXPECT_EQ(set_member_find(by_related), 1);
    EXPECT_EQ(set_member_find(by_entry), 1);
    EXPECT_EQ(set_member_find(kept), 0);

    node_key_release_t11(other, row, &out);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(object_word(definition, 11), 0u) << "the last item went with its list";

    persistent_object* plain = new_node();  // not a pattern row: nothing is read or released
    node_key_release(key, plain, &out);
    EXPECT_EQ(out, 0);
}

// Of the pattern nodes of a list, those not visited from which no handle of the list's nodes
// releases the last key move to the out list; a node that refers to another node of the list
// stays, as do visited nodes and nodes of other kinds.
TEST_F(HandleNodes, ANodeListIsPrunedByTheKeysItsNodesHold) {
    const std::uint32_t a = entity(CLASS_LINE), b = entity(CLASS_LINE);
    persistent_object* keeper = new_node();
    persistent_object* holding = pattern_row({object_to_handle(keeper)}, {a});
    persistent_object* apart = pattern_row({a}, {b});
    persistent_object* visited_row = pattern_row({a}, {b});
    persistent_object* plain = new_node();
    std::uint32_t nodes = 0, out = 0;
    for (persistent_object* node : {keeper, holding, apart, visited_row, plain})
        object_list_append(node, &nodes);
    persistent_object* visited = objset_create(nullptr);
    objset_insert(visited, visited_row);

    node_list_prune_by_key(visited, &nodes, &out);
    EXPECT_EQ(list_objects(out), std::vector<persistent_object*>{apart});
    EXPECT_EQ(list_objects(nodes),
              (std::vector<persistent_object*>{keeper, holding, visited_row, plain}));
    EXPECT_EQ(block_values(object_ref(holding, NODE_DEFINITION), 10), std::vector<std::uint32_t>{})
        << "the keeper's handle was released";
}

// Each node's handle and the handles of its children and two-ended links, once each.
TEST_F(HandleNodes, TheHandlesOfANodeListAreCollectedOnce) {
    persistent_object* first = new_node();
    persistent_object* second = new_node();
    persistent_object* child = new_node();
    object_list_append(child, &object_words(first)[MODEL_NODE_CHILDREN]);
    object_list_append(second, &object_words(first)[MODEL_NODE_TWO_ENDED]);
    object_list_append(child, &object_words(second)[MODEL_NODE_CHILDREN]);
    std::uint32_t nodes = 0, handles = 0;
    object_list_append(first, &nodes);
    object_list_append(second, &nodes);
    node_handles_collect(object_at(nodes), &handles);
    std::vector<std::uint32_t> collected;
    for (const persistent_object* element =
             object_at(object_word(object_at(handles), LIST_HEAD_FIRST));
         element != nullptr; element = object_at(object_word(element, LIST_ELEMENT_NEXT)))
        collected.push_back(object_word(element, LIST_ELEMENT_PAYLOAD));
    EXPECT_EQ(collected,
              (std::vector<std::uint32_t>{object_to_handle(first), object_to_handle(child),
                                          object_to_handle(second)}));
}

// What a pattern row is brought in step with, by the handle's kind.
TEST_F(HandleNodes, PatternRowMembersByTheHandlesKind) {
    persistent_object* row = pattern_row({}, {});
    persistent_object* link = nullptr;
    link_create_unique(new_node(), 1, 0, &link);
    const std::uint32_t line = entity(CLASS_LINE);
    const std::uint32_t empty_list = entity(CLASS_ENTITY_LIST);
    const struct {
        const char* what;
        std::uint32_t handle;
        std::vector<std::uint32_t> members;
        std::int32_t error;
    } cases[] = {
        {"an entity stands for itself", line, {line}, 0},
        {"a link stands for nothing", object_to_handle(link), {}, 0},
        {"a list entity without members", empty_list, {}, PATTERN_LIST_NO_MEMBERS},
        {"a node whose list is empty", object_to_handle(new_node()), {}, PATTERN_LIST_NO_MEMBERS},
    };
    for (const auto& c : cases) {
        std::int32_t count = -1, error = -1, nonempty = -1;
        std::uint32_t* members = nullptr;
        node_members_sync_any(row, c.handle, &count, &members, &error, &nonempty);
        EXPECT_EQ(std::vector<std::uint32_t>(members, members + count), c.members) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(nonempty, c.members.empty() ? 0 : 1) << c.what;
        mem_free(members);
    }
}

// The objects attached to an address must all be feature nodes that list the object among their
// body entities: a plain node is not, so nothing is removed; an address without attachments
// passes.
TEST_F(HandleNodes, AttachedObjectsThatAreNoFeaturesKeepTheirAttachments) {
    const std::uint32_t address = entity(CLASS_LINE);
    persistent_object* object = new_node();
    EXPECT_EQ(store_objects_process(address, object), 1);
    persistent_object* plain = new_node();
    attachment_add(object_to_handle(plain), address);
    EXPECT_EQ(store_objects_process(address, object), 0);
    EXPECT_EQ(attachment_count_of(address), 1);
}

// A kernel tag that no entity carries cannot be re-bound: the generic error, nothing changed.
TEST_F(HandleNodes, AnUntaggedEntityIsNotRebound) {
    const std::int32_t tag = 987654;
    const std::int32_t unused = 0;
    EXPECT_EQ(raised([&] { kernel_tag_definition_rebind(&tag, &unused); }), GENERIC_ERROR_CODE);
}

// Texts 1 to 3 and a name kept in the definition's own text words, after its input words, which
// keep their values; positions outside 1 to 3, nodes without definition and definitions of a
// class outside the schema are refused with nothing changed.
TEST_F(HandleNodes, ADefinitionKeepsItsTextsAndName) {
    persistent_object* node = new_node();
    persistent_object* definition = object_create(definition_class(30));
    object_word_set(node, NODE_DEFINITION, object_id(definition));
    object_word_set(definition, 9, 1234);
    std::int32_t status = -1;
    node_definition_text_set("width", 1, node, &status);
    EXPECT_EQ(status, 0);
    node_definition_text_set("#literal", 3, node, &status);
    EXPECT_EQ(status, 0);
    definition_name_set("bracket", node, &status);
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(node_definition_text_get(node, 1), "width");
    EXPECT_EQ(node_definition_text_get(node, 2), nullptr);
    EXPECT_STREQ(node_definition_text_get(node, 3), "#literal");
    EXPECT_STREQ(definition_name_get(node), "bracket");
    EXPECT_EQ(object_word(definition, 9), 1234u) << "the input words are the class's own";

    const struct {
        const char* what;
        persistent_object* node;
        std::int32_t index;
    } refused[] = {
        {"position 0", node, 0},
        {"position 4", node, 4},
        {"no definition", new_node(), 1},
    };
    for (const auto& r : refused) {
        node_definition_text_set("other", r.index, r.node, &status);
        EXPECT_EQ(status, GENERIC_ERROR_CODE) << r.what;
    }
    persistent_object* foreign = new_node();
    object_word_set(
        foreign, NODE_DEFINITION,
        object_id(object_create(class_define("texts_probe", definition_root_class(), 1))));
    definition_name_set("x", foreign, &status);
    EXPECT_EQ(status, GENERIC_ERROR_CODE);
    EXPECT_STREQ(node_definition_text_get(node, 1), "width");

    // A class derived from the entity lists' base: its own words follow the base's, then its text
    // words.
    const class_id derived =
        class_define("texts_entity_list_probe", definition_class(DEFINITION_ROW_ENTITY_LIST), 2);
    EXPECT_EQ(class_word_count(derived), 8);
    definition_text_words_define(derived);
    persistent_object* listed = new_node();
    object_word_set(listed, NODE_DEFINITION, object_id(object_create(derived)));
    node_definition_text_set("count", 2, listed, &status);
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(node_definition_text_get(listed, 2), "count");
}

// The removal of the item a text names: nothing for a null node, a position outside 0 to 2, a
// missing text or a literal; a text that names no item of the current container is no error.
TEST_F(HandleNodes, TheItemATextNamesIsRemovedOnlyForAnItemText) {
    persistent_object* node = new_node();
    object_word_set(node, NODE_DEFINITION, object_id(object_create(definition_class(5))));
    std::int32_t status = -1;
    node_definition_text_set("depth", 1, node, &status);
    node_definition_text_set("#3.5", 2, node, &status);
    for (const std::int32_t index : {-1, 0, 1, 2, 3}) {
        status = -1;
        definition_text_reference_remove(node, index, &status);
        EXPECT_EQ(status, 0) << index;
    }
    definition_text_reference_remove(nullptr, 0, &status);
    EXPECT_EQ(status, 0);
    text_item_remove(0, "depth", &status);
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(node_definition_text_get(node, 1), "depth") << "the text stays";

    // Row 5 uses four words, yet words 9 to 11, which the node layer reads in any definition,
    // are there and 0, with the text words after them: a node that goes finds no referred
    // handles or items in its texts.
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    for (const std::int32_t word : {1, 9, 10, 11}) EXPECT_EQ(object_word(definition, word), 0u);
    EXPECT_EQ(raised([&] { node_referrers_drop(node); }), 0);
    std::int32_t count = -1;
    std::uint32_t* referring = nullptr;
    node_referring_handles(node, &count, &referring);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(referring, nullptr);
    EXPECT_STREQ(node_definition_text_get(node, 2), "#3.5");
}

}  // namespace
