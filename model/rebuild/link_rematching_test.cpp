// The re-matching of links on the real store: a link whose end is a pattern instance is followed
// to the other instances of the pattern; mode 3 lists every candidate and writes nothing; a
// chain-marked node keeps its links; a link whose ends both sort after the node is never taken.
#include "model/rebuild/link_rematching.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/nodes/link_matching.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/link_matches.h"
#include "model/rebuild/match_releases.h"
#include "model/rebuild/node_utilities.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/typed_accessors.h"

namespace {

constexpr std::int32_t WRITING = 1;  // any mode but the collecting one

class LinkRematching : public nodes_test::CurrentModel {
protected:
    static std::vector<persistent_object*> members(std::uint32_t cell) {
        std::vector<persistent_object*> objects;
        for (const std::uint32_t payload : object_list_payloads(cell))
            objects.push_back(object_at(payload));
        return objects;
    }
    persistent_object* defined(std::int32_t key, const char* type) {
        persistent_object* made = node(key, type);
        object_ref_set(made, NODE_DEFINITION, object_create(definition_class(1)));
        return made;
    }
    // A pattern of two instances and an instance node A of it (key 1), a plain node B (key 2)
    // and the link X between them.
    void pattern_setup() {
        pattern = defined(0, type_name_t11.text);
        for (persistent_object*& instance : instances) {
            instance = defined(0, "PLAIN");
            object_list_append(instance, &object_words(pattern)[MODEL_NODE_INSTANCES]);
        }
        a = defined(1, type_name_t8.text);
        object_ref_set(object_ref(a, NODE_DEFINITION), T8_DEFINITION_REFERENCE, pattern);
        b = defined(2, "PLAIN");
        edge_link_create(a, b, 1, 2, 0, &x);
    }
    static persistent_object* between(persistent_object* first, persistent_object* second) {
        return link_set_b_lookup(first, second, 1, 2, 0);
    }
    static bool matched(const persistent_object* link, const persistent_object* n) {
        for (const persistent_object* member :
             members(object_word(link, link_match_list_word(link))))
            if (member == n) return true;
        return false;
    }
    persistent_object* pattern = nullptr;
    persistent_object* instances[2] = {};
    persistent_object* a = nullptr;
    persistent_object* b = nullptr;
    persistent_object* x = nullptr;
};

// Mode 3 follows the instance end to the pattern's instances and lists the links that exist
// between them and the other end, making none and joining no match list.
TEST_F(LinkRematching, CollectingListsEveryCandidateAndWritesNothing) {
    pattern_setup();
    persistent_object* existing = nullptr;
    edge_link_create(instances[0], b, 1, 2, 0, &existing);
    persistent_object* n = defined(3, "PLAIN");
    std::uint32_t list = 0, out = 0;
    object_list_append(x, &list);
    std::int32_t status = -1;
    node_link_items_collect(n, &list, &out, LINK_ITEMS_RELEASE, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(members(list), (std::vector<persistent_object*>{x, existing}));
    EXPECT_EQ(between(instances[1], b), nullptr) << "mode 3 makes no link";
    EXPECT_FALSE(matched(x, n));
    object_list_delete_all(&list);
}

// Outside mode 3 the links between the instances that carry the end now and the other end are
// found or made, and the node joins the match list of the links it keeps.
TEST_F(LinkRematching, ReMatchingFindsTheLinksBetweenTheNewEnds) {
    pattern_setup();
    persistent_object* n = defined(3, "PLAIN");
    std::uint32_t list = 0, out = 0;
    object_list_append(x, &list);
    std::int32_t status = -1;
    node_link_items_collect(n, &list, &out, WRITING, &status);
    EXPECT_EQ(status, 0);
    for (persistent_object* instance : instances)
        EXPECT_NE(between(instance, b), nullptr) << "the link between the new ends";
    EXPECT_EQ(members(list), (std::vector<persistent_object*>{x}))
        << "links that name no entity of a result are not taken";
    EXPECT_TRUE(matched(x, n));
    object_list_delete_all(&list);
}

// A chain-marked node keeps its links: nothing is derived, made or written.
TEST_F(LinkRematching, AChainMarkedNodeKeepsItsLinks) {
    pattern_setup();
    persistent_object* n = defined(3, "PLAIN");
    object_word_set(n, MODEL_NODE_FLAGS, object_word(n, MODEL_NODE_FLAGS) | 1u);
    std::uint32_t list = 0, out = 0;
    object_list_append(x, &list);
    std::int32_t status = -1;
    node_link_items_collect(n, &list, &out, WRITING, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(members(list), (std::vector<persistent_object*>{x}));
    EXPECT_EQ(between(instances[0], b), nullptr);
    EXPECT_FALSE(matched(x, n));
    object_list_delete_all(&list);
}

// A node with match items: without items nothing changes; an item's link is listed in mode 3;
// a link whose ends both sort after the node is never taken.
TEST_F(LinkRematching, MatchItemsAreReMatchedByTheirLinks) {
    pattern_setup();
    persistent_object* n = defined(3, type_name_match_collected.text);
    std::uint32_t list = 0, out = 0;
    std::int32_t status = -1;
    node_link_items_collect(n, &list, &out, WRITING, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(list, 0u);
    EXPECT_EQ(out, 0u);

    persistent_object* item = object_create(match_item_b_class());
    object_ref_set(item, MATCH_ITEM_LINK, x);
    definition_array_append(object_ref(n, NODE_DEFINITION), DEFINITION_MATCH_ITEMS, item);
    node_link_items_collect(n, &list, &out, LINK_ITEMS_RELEASE, &status);
    EXPECT_EQ(members(list), (std::vector<persistent_object*>{x}));
    EXPECT_FALSE(matched(x, n));
    object_list_delete_all(&list);

    persistent_object* later = nullptr;
    edge_link_create(defined(5, "PLAIN"), defined(6, "PLAIN"), 1, 2, 0, &later);
    object_ref_set(item, MATCH_ITEM_LINK, later);
    node_link_items_collect(n, &list, &out, WRITING, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(list, 0u) << "a link whose ends both sort after the node";
    EXPECT_EQ(object_ref(item, MATCH_ITEM_LINK), later);
    EXPECT_FALSE(matched(later, n));
}

// The partner of a link among others: the first whose end pairs meet its own in any pairing.
TEST_F(LinkRematching, APartnerSharesAnEndPair) {
    persistent_object* p = node(1);
    persistent_object* q = node(2);
    persistent_object* r = node(3);
    persistent_object* link = nullptr;
    edge_link_create(p, q, 1, 2, 0, &link);
    const struct {
        persistent_object* first;
        persistent_object* second;
        std::int32_t slot_a, slot_b;
        bool partner;
    } cases[] = {{p, r, 1, 7, true}, {r, p, 7, 1, true},  {q, r, 2, 7, true},
                 {r, q, 7, 2, true}, {p, r, 5, 7, false}, {r, r, 1, 2, false}};
    for (const auto& c : cases) {
        persistent_object* other = nullptr;
        edge_link_create(c.first, c.second, c.slot_a, c.slot_b, 0, &other);
        persistent_object* found = nullptr;
        link_partner_find(link, {other}, &found);
        EXPECT_EQ(found != nullptr, c.partner);
    }
}

}  // namespace
