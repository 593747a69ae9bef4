// The link matching and the deep detach of one-ended links on the real store: match items taken
// out of a definition by the link they name, the nodes that lose their last matched link collected,
// and a one-ended link detached with what hangs from it.
#include "model/nodes/link_matching.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/removal_links.h"
#include "model/rebuild/match_releases.h"
#include "model/rebuild/node_utilities.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"

namespace {

class LinkMatching : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        nodes_test::CurrentModel::SetUp();
        pending_links_reset();
    }
    void TearDown() override { pending_links_reset(); }

    static std::vector<persistent_object*> members(std::uint32_t cell) {
        std::vector<persistent_object*> objects;
        for (const std::uint32_t payload : object_list_payloads(cell))
            objects.push_back(object_at(payload));
        return objects;
    }
    static bool matched(const persistent_object* link, const persistent_object* node) {
        for (const persistent_object* member :
             members(object_word(link, link_match_list_word(link))))
            if (member == node) return true;
        return false;
    }
    static void match(persistent_object* link, persistent_object* node) {
        object_list_append(node, &object_words(link)[link_match_list_word(link)]);
    }
    // A node of the type with a definition whose matched links are the links given.
    persistent_object* matched_node(const char* type, std::vector<persistent_object*> links) {
        persistent_object* made = node(1, type);
        persistent_object* definition = object_create(definition_class(1));
        object_ref_set(made, NODE_DEFINITION, definition);
        for (persistent_object* link : links)
            definition_array_append(definition, DEFINITION_MATCH_LINKS, link);
        return made;
    }
    persistent_object* two_ended(std::int32_t slot) {
        persistent_object* link = nullptr;
        edge_link_create(node(1), node(2), slot, slot + 1, 0, &link);
        return link;
    }
    static persistent_object* item_a(persistent_object* first, persistent_object* second) {
        persistent_object* item = object_create(match_item_a_class());
        object_ref_set(item, MATCH_ITEM_FIRST, first);
        object_ref_set(item, MATCH_ITEM_SECOND, second);
        return item;
    }
    // An item of one link whose records name the objects made for it.
    static persistent_object* item_b(persistent_object* link,
                                     std::vector<persistent_object*> made = {}) {
        persistent_object* item = object_create(match_item_b_class());
        object_ref_set(item, MATCH_ITEM_LINK, link);
        persistent_object* records =
            value_block_create(int_block_class, static_cast<std::int32_t>(made.size()));
        for (std::size_t k = 0; k < made.size(); ++k) {
            persistent_object* record = object_create(match_record_class());
            object_ref_set(record, MATCH_RECORD_FIRST, made[k]);
            value_block_elements(records)[k] = object_id(record);
        }
        object_ref_set(item, MATCH_ITEM_RECORDS, records);
        return item;
    }
    static std::vector<persistent_object*> items_of(const persistent_object* definition) {
        std::vector<persistent_object*> items;
        for (std::int32_t k = 0; k < definition_match_count(definition); ++k)
            items.push_back(definition_match_at(definition, k));
        return items;
    }
};

// A definition without match items changes nothing; one whose items name the link loses the last
// such item (released and deleted), the node leaves the match lists of what it named; an item
// that names the link twice goes once.
TEST_F(LinkMatching, AMatchItemGoesWithTheLinkItNames) {
    persistent_object* link = two_ended(1);
    persistent_object* other = two_ended(3);
    persistent_object* plain = matched_node("PLAIN", {});
    match(link, plain);
    list_match_links(link, plain, object_ref(plain, NODE_DEFINITION));
    EXPECT_TRUE(matched(link, plain)) << "no items: nothing changes";

    persistent_object* node_ = matched_node(type_name_match_collected.text, {});
    persistent_object* definition = object_ref(node_, NODE_DEFINITION);
    persistent_object* made = node(9);  // no removable item: it stays
    persistent_object* both = item_a(link, other);
    persistent_object* named = item_b(link, {made});
    persistent_object* unrelated = item_b(other);
    for (persistent_object* item : {both, named, unrelated})
        definition_array_append(definition, DEFINITION_MATCH_ITEMS, item);
    match(link, node_);
    match(other, node_);
    list_match_links(link, node_, definition);
    EXPECT_EQ(items_of(definition), (std::vector<persistent_object*>{both, unrelated}));
    EXPECT_EQ(object_is_valid(named), 0);
    EXPECT_NE(object_is_valid(made), 0) << "only removable items are removed";
    EXPECT_FALSE(matched(link, node_));
    EXPECT_TRUE(matched(link, plain)) << "the other nodes stay";

    persistent_object* twice = item_a(other, other);
    definition_array_append(definition, DEFINITION_MATCH_ITEMS, twice);
    list_match_links(other, node_, definition);
    EXPECT_EQ(items_of(definition), (std::vector<persistent_object*>{both, unrelated}));
    EXPECT_EQ(object_is_valid(twice), 0);
    EXPECT_FALSE(matched(other, node_));
    EXPECT_EQ(object_word(other, link_match_list_word(other)), 0u) << "the emptied list is cleared";
}

// The nodes matched to a link that goes: those left without matched links are collected, unless
// of the type that is not processed again; the type that keeps its list keeps it; a node with
// other links left is not collected; the link's match list is gone.
TEST_F(LinkMatching, TheNodesThatLoseTheirLastLinkAreCollected) {
    persistent_object* link = two_ended(1);
    persistent_object* kept = two_ended(5);
    persistent_object* alone = matched_node("PLAIN", {link});
    persistent_object* more = matched_node("PLAIN", {link, kept});
    persistent_object* unseen = matched_node(type_name_match_unrevisited.text, {link});
    persistent_object* keeps = matched_node(type_name_match_keeps_list.text, {link});
    persistent_object* itemised = matched_node(type_name_match_collected.text, {});
    definition_array_append(object_ref(itemised, NODE_DEFINITION), DEFINITION_MATCH_ITEMS,
                            item_b(link));
    for (persistent_object* n : {alone, more, unseen, keeps, itemised}) match(link, n);
    std::uint32_t collection = 0;
    link_links_match(link, &collection);
    EXPECT_EQ(members(collection), (std::vector<persistent_object*>{alone, keeps, itemised}));
    EXPECT_EQ(object_word(object_ref(alone, NODE_DEFINITION), DEFINITION_MATCH_LINKS), 0u);
    EXPECT_NE(object_word(object_ref(keeps, NODE_DEFINITION), DEFINITION_MATCH_LINKS), 0u);
    EXPECT_EQ(
        value_block_count(object_ref(object_ref(more, NODE_DEFINITION), DEFINITION_MATCH_LINKS)),
        1);
    EXPECT_EQ(definition_match_count(object_ref(itemised, NODE_DEFINITION)), 0);
    EXPECT_EQ(object_word(link, link_match_list_word(link)), 0u);
    object_list_delete_all(&collection);
    // A link that nobody matches only loses its (empty) list.
    link_links_match(kept, &collection);
    EXPECT_EQ(collection, 0u);
}

// A one-ended link detached deeply: the two-ended link on its slot goes (with the one-ended link
// hanging from it), the nodes its matches and parameters reach are collected once, the links that
// hang from it are queued, and it is detached.
TEST_F(LinkMatching, AOneEndedLinkGoesWithWhatHangsFromIt) {
    persistent_object* end = node(1);
    persistent_object* link = nullptr;
    link_lookup_or_create(end, 4, 0, &link);
    persistent_object* pair = nullptr;
    edge_link_create(end, node(2), 4, 6, 0, &pair);
    persistent_object* off_slot = nullptr;
    edge_link_create(end, node(3), 5, 6, 0, &off_slot);
    persistent_object* hanging = nullptr;
    link_lookup_or_create(node(4), 1, 0, &hanging);
    object_list_append(hanging, &object_words(pair)[LINK_TWO_SLOT_USERS]);
    persistent_object* sub = nullptr;
    link_lookup_or_create(node(5), 2, 0, &sub);
    object_list_append(sub, &object_words(link)[LINK_ONE_SLOT_USERS]);
    persistent_object* matcher = matched_node("PLAIN", {link});
    match(link, matcher);
    persistent_object* parameter = node(6);
    persistent_object* owner = node(7);
    object_ref_set(parameter, MODEL_NODE_PARAMETER_OWNER, owner);
    object_list_append(parameter, &object_words(link)[LINK_ONE_PARAMETERS]);

    std::uint32_t collection = 0;
    persistent_object* cell = link;
    link_detach_deep(&cell, &collection);
    EXPECT_EQ(cell, nullptr);
    EXPECT_EQ(object_is_valid(link), 0);
    EXPECT_EQ(object_is_valid(pair), 0) << "the two-ended link on its slot";
    EXPECT_EQ(object_is_valid(hanging), 0) << "detached with the pair it hung from";
    EXPECT_NE(object_is_valid(off_slot), 0) << "a two-ended link on another slot stays";
    EXPECT_EQ(members(collection), (std::vector<persistent_object*>{matcher, owner}));
    persistent_object* waiting = pending_detach_list();
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(members(object_id(waiting)), (std::vector<persistent_object*>{sub}));
}

// The instance test of patterns: the row and table patterns look at their last instance only,
// others at every instance; an instance whose definition names a reference fails it.
TEST_F(LinkMatching, APatternPassesWhenItsInstancesNameNoReference) {
    const auto instance = [&](bool names) {
        persistent_object* made = matched_node("INST", {});
        if (names) object_word_set(object_ref(made, NODE_DEFINITION), DEFINITION_OWN_LIST_C, 1);
        return made;
    };
    const struct {
        const char* type;
        std::vector<bool> naming;
        std::int32_t expected;
    } cases[] = {
        {type_name_t11.text, {true, false}, 1}, {type_name_t11.text, {false, true}, 0},
        {type_name_t13.text, {true, false}, 1}, {"OTHER", {true, false}, 0},
        {"OTHER", {false, false}, 1},           {"OTHER", {}, 1},
    };
    for (const auto& c : cases) {
        persistent_object* pattern = node(1, c.type);
        for (const bool names : c.naming)
            object_list_append(instance(names), &object_words(pattern)[MODEL_NODE_INSTANCES]);
        EXPECT_EQ(node_is_kind_12char(pattern), c.expected) << c.type;
    }
    persistent_object* referred = node(1, "OTHER");
    persistent_object* failing = node(2, "OTHER");
    object_list_append(instance(true), &object_words(failing)[MODEL_NODE_INSTANCES]);
    EXPECT_EQ(node_referrers_unlinked(referred), 1);
    object_list_append(node(3, "OTHER"), &object_words(referred)[MODEL_NODE_REFERRERS]);
    EXPECT_EQ(node_referrers_unlinked(referred), 1);
    object_list_append(failing, &object_words(referred)[MODEL_NODE_REFERRERS]);
    EXPECT_EQ(node_referrers_unlinked(referred), 0);
    EXPECT_EQ(node_referrers_unlinked(node(4, type_name_t8.text)), 0);
}

}  // namespace
