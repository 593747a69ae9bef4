// The consistency checks on the real store: a clean model passes; a broken item chain is found by
// the report run, mended by the repair run (an orphaned piece of the chain spliced back on) and
// passes afterwards; a report run changes nothing and a repair run records nothing; equal order
// keys are renumbered and the later keys shifted; mark bytes, annotation handles and the member
// lists of links are found and mended; an item linked to a node of another body is a conflict; a
// link whose item is gone loses it; a session without a current model answers 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/nodes.h"
#include "entitydb/attachments.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/match_releases.h"
#include "model/rebuild/node_utilities.h"
#include "objdb/class_ops.h"
#include "objdb/edge_link_queries.h"
#include "objdb/kernel_words.h"
#include "objdb/model_checks.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "services/objstore/objstore.h"
#include "testsupport/raised.h"

namespace {

class ModelChecks : public nodes_test::CurrentContainer {
public:
    using nodes_test::CurrentContainer::model;
    using nodes_test::CurrentContainer::new_node;
    using nodes_test::CurrentContainer::node;
    void SetUp() override {
        CurrentContainer::SetUp();
        for (std::int32_t key = 1; key <= 3; ++key) nodes.push_back(clean_node(key));
        object_word_set(model, MODEL_RECORD_NEXT_KEY, 4);
        for (int i = 0; i < 4; ++i) items.push_back(model_item_create(value_item_class()));
    }
    // A node that no checker finds fault with: a key and an identity.
    persistent_object* clean_node(std::int32_t key) {
        persistent_object* made = node(key);
        object_word_set(made, MODEL_NODE_IDENTITY_TAG, 900u + static_cast<std::uint32_t>(key));
        return made;
    }
    // The item chain from the model's head, each item's back link checked.
    std::vector<persistent_object*> chain(bool* consistent) const {
        std::vector<persistent_object*> found;
        *consistent = true;
        std::uint32_t previous = 0;
        std::set<std::uint32_t> met;
        for (persistent_object* at = object_at(object_word(model, MODEL_RECORD_ITEMS));
             at != nullptr && met.insert(object_id(at)).second;
             at = object_at(object_word(at, ITEM_NEXT))) {
            if (!found.empty() && object_word(at, ITEM_PREVIOUS) != previous) *consistent = false;
            previous = object_id(at);
            found.push_back(at);
        }
        return found;
    }
    std::size_t findings() const { return model_check_findings().findings.size(); }
    std::vector<persistent_object*> nodes;
    std::vector<persistent_object*> items;
};

TEST_F(ModelChecks, ACleanModelGivesZeroAndNoModelGivesZero) {
    EXPECT_EQ(model_check_run(model), MODEL_CHECK_CLEAN);
    EXPECT_EQ(findings(), 0u);
    EXPECT_EQ(session_current_model_get(), model);
    session_current_model_set(nullptr);
    model_check_report_all();
    EXPECT_EQ(findings(), 0u);
    EXPECT_EQ(model_check_run(nullptr), MODEL_CHECK_CLEAN);
}

TEST_F(ModelChecks, ABrokenItemChainIsReportedRepairedAndThenClean) {
    bool consistent = false;
    const std::vector<persistent_object*> before = chain(&consistent);
    ASSERT_EQ(before.size(), 4u);
    ASSERT_TRUE(consistent);
    // The third item's back link names the first.
    object_word_set(before[2], ITEM_PREVIOUS, object_id(before[0]));
    const std::string stored = store_dump();
    EXPECT_EQ(model_check_run(model), MODEL_CHECK_FOUND);
    EXPECT_EQ(store_dump(), stored);  // the report run changes nothing
    const std::size_t reported = findings();
    EXPECT_GT(reported, 0u);

    session_current_model_set(model);
    model_repair();
    EXPECT_EQ(findings(), reported);  // the repair run records nothing
    EXPECT_EQ(chain(&consistent), before);
    EXPECT_TRUE(consistent);
    EXPECT_EQ(model_check_run(model), MODEL_CHECK_CLEAN);

    // The run result answers for its own run only: an unrepaired fault gives 3 every time.
    object_word_set(before[3], ITEM_PREVIOUS, 0);
    EXPECT_EQ(model_check_run(model), MODEL_CHECK_FOUND);
    EXPECT_EQ(model_check_run(model), MODEL_CHECK_FOUND);
}

TEST_F(ModelChecks, AnOrphanedPieceOfTheChainIsSplicedOnAtTheEnd) {
    bool consistent = false;
    const std::vector<persistent_object*> before = chain(&consistent);
    // Cut the chain after the second item; the fourth item points back into the cut-off piece
    // (the third and fourth), which the walk from the head no longer reaches.
    persistent_object* orphan_start = before[2];
    object_word_set(before[1], ITEM_NEXT, object_id(before[3]));
    object_word_set(orphan_start, ITEM_PREVIOUS, 0);
    object_word_set(before[3], ITEM_PREVIOUS, object_id(orphan_start));
    object_word_set(orphan_start, ITEM_NEXT, 0);
    EXPECT_EQ(model_check_run(model), MODEL_CHECK_FOUND);
    session_current_model_set(model);
    model_repair();
    const std::vector<persistent_object*> after = chain(&consistent);
    EXPECT_TRUE(consistent);
    EXPECT_EQ(after,
              (std::vector<persistent_object*>{before[0], before[1], before[3], orphan_start}));
    EXPECT_EQ(model_check_run(model), MODEL_CHECK_CLEAN);
}

TEST_F(ModelChecks, EqualOrderKeysAreRenumberedAndTheLaterKeysShifted) {
    // Keys 1, 2, 3 become 5, 5, 5, followed by a node of key 6.
    for (persistent_object* at : nodes) object_word_set(at, NODE_ORDER_KEY, 5);
    persistent_object* later = clean_node(6);
    object_word_set(model, MODEL_RECORD_NEXT_KEY, 7);
    EXPECT_EQ(model_check_run(model), MODEL_CHECK_FOUND);
    session_current_model_set(model);
    model_repair();
    std::vector<std::int32_t> keys;
    for (persistent_object* at : nodes)
        keys.push_back(static_cast<std::int32_t>(object_word(at, NODE_ORDER_KEY)));
    EXPECT_EQ(keys, (std::vector<std::int32_t>{5, 6, 7}));
    EXPECT_EQ(static_cast<std::int32_t>(object_word(later, NODE_ORDER_KEY)), 8);
    EXPECT_EQ(object_word(model, MODEL_RECORD_NEXT_KEY), 9u);
    EXPECT_EQ(model_check_run(model), MODEL_CHECK_CLEAN);
}

TEST_F(ModelChecks, NodeFaultsAreFoundAndMended) {
    struct fault_case {
        const char* what;
        void (*inject)(persistent_object* model, const std::vector<persistent_object*>& nodes);
        bool (*mended)(const persistent_object* model,
                       const std::vector<persistent_object*>& nodes);
    };
    const fault_case cases[] = {
        {"a nested node carries a mark",
         []([[maybe_unused]] persistent_object* model,
            [[maybe_unused]] const std::vector<persistent_object*>& nodes) {
             std::uint32_t cell = 0;
             object_list_append(nodes[0], &cell);
             object_word_set(nodes[1], MODEL_NODE_PARENTS, cell);
             object_word_set(nodes[1], MODEL_NODE_FLAGS, 1);
         },
         []([[maybe_unused]] const persistent_object* model,
            [[maybe_unused]] const std::vector<persistent_object*>& nodes) {
             return (object_word(nodes[1], MODEL_NODE_FLAGS) & 0xFF) == 0;
         }},
        {"a node's key is above its parent's",
         []([[maybe_unused]] persistent_object* model,
            [[maybe_unused]] const std::vector<persistent_object*>& nodes) {
             std::uint32_t cell = 0;
             object_list_append(nodes[0], &cell);  // key 1 below key 3
             object_word_set(nodes[2], MODEL_NODE_PARENTS, cell);
         },
         []([[maybe_unused]] const persistent_object* model,
            [[maybe_unused]] const std::vector<persistent_object*>& nodes) {
             return static_cast<std::int32_t>(object_word(nodes[2], NODE_ORDER_KEY)) <=
                    static_cast<std::int32_t>(object_word(nodes[0], NODE_ORDER_KEY));
         }},
        {"the last key reaches the model's next key",
         []([[maybe_unused]] persistent_object* model,
            [[maybe_unused]] const std::vector<persistent_object*>& nodes) {
             object_word_set(model, MODEL_RECORD_NEXT_KEY, 3);
         },
         []([[maybe_unused]] const persistent_object* model,
            [[maybe_unused]] const std::vector<persistent_object*>& nodes) {
             std::int32_t last = 0;
             for (const persistent_object* at : nodes)
                 last = std::max(last, static_cast<std::int32_t>(object_word(at, NODE_ORDER_KEY)));
             return static_cast<std::int32_t>(object_word(model, MODEL_RECORD_NEXT_KEY)) ==
                    last + 1;
         }},
        {"an annotation handle names a body",
         []([[maybe_unused]] persistent_object* model,
            [[maybe_unused]] const std::vector<persistent_object*>& nodes) {
             std::int32_t body = 0, error = 0;
             kernel_entry_061(&body, &error);
             object_barrier(model);
             handle_list_append(mirror_entity_make(body, COMPOUND_GROUP),
                                &object_words(model)[MODEL_RECORD_HANDLES_D]);
         },
         []([[maybe_unused]] const persistent_object* model,
            [[maybe_unused]] const std::vector<persistent_object*>& nodes) {
             return object_word(model, MODEL_RECORD_HANDLES_D) == 0u;
         }},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.what);
        c.inject(model, nodes);
        EXPECT_EQ(model_check_run(model), MODEL_CHECK_FOUND);
        session_current_model_set(model);
        model_repair();
        EXPECT_TRUE(c.mended(model, nodes));
    }
}

TEST_F(ModelChecks, ALinkListingAGroupHeadOrANonNodeLosesTheEntry) {
    persistent_object* link = nullptr;
    link_lookup_or_create(nodes[2], 1, 0, &link);
    ASSERT_NE(link, nullptr);
    persistent_object* head = node(4, type_name_t4.text);
    object_word_set(head, MODEL_NODE_IDENTITY_TAG, 950);
    object_word_set(model, MODEL_RECORD_NEXT_KEY, 5);
    persistent_object* stranger = items[0];  // a model item, no node
    std::uint32_t members = 0;
    object_list_append(nodes[0], &members);
    object_list_append(head, &members);
    object_list_append(stranger, &members);
    object_word_set(link, LINK_ONE_REFERRERS, members);
    EXPECT_EQ(model_check_run(model), MODEL_CHECK_FOUND);
    EXPECT_EQ(findings(), 2u);
    session_current_model_set(model);
    model_repair();
    const persistent_object* list = object_at(object_word(link, LINK_ONE_REFERRERS));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(object_word(list, LIST_HEAD_COUNT), 1u);
    EXPECT_EQ(object_word(object_at(object_word(list, LIST_HEAD_FIRST)), LIST_ELEMENT_PAYLOAD),
              object_id(nodes[0]));
}

// A face link whose mirror is not the entity of the face it names takes that entity; a link whose
// face is gone loses its reference.
TEST_F(ModelChecks, FaceLinksTakeTheEntityOfTheirFace) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    const std::uint32_t mirror = mirror_entity_make(faces[0], COMPOUND_CLASS_MEMBER);
    persistent_object* link = nullptr;
    link_lookup_or_create(nodes[0], 1, 0, &link);
    ASSERT_NE(link, nullptr);
    node_reference_set(link, faces[0]);
    node_entity_slot_set(link, 0);
    const std::size_t before = findings();
    check_one_ended_links(true, false);
    EXPECT_EQ(findings(), before + 1);
    EXPECT_EQ(node_entity_slot_get(link), 0u);  // the report changes nothing
    model_repair();
    EXPECT_EQ(node_entity_slot_get(link), mirror);
    EXPECT_EQ(findings(), before + 1);  // nor does the repair record anything
    check_one_ended_links(true, false);
    EXPECT_EQ(findings(), before + 1);
}

// Faults of group member sets, edge link dependents, instance bodies and group head bodies: each is
// found by a report run that changes nothing, mended by a repair run that records nothing, and gone
// afterwards.
TEST_F(ModelChecks, MemberSetsLinkDependentsAndBodiesOfNodesAreMended) {
    struct fault_case {
        const char* what;
        std::size_t findings;
        // Injects the fault; answers the check that it is mended.
        std::function<std::function<bool()>(ModelChecks& fixture)> inject;
    };
    const fault_case cases[] = {
        {"a group's member set holds a node of another group", 1,
         [](ModelChecks& f) -> std::function<bool()> {
             persistent_object* group = numbered_item_create_valued();
             persistent_object* other = numbered_item_create_valued();
             persistent_object* member = f.nodes[0];
             object_group_add(group, member);
             object_group_add(group, f.nodes[1]);
             object_word_set(member, NODE_GROUP_OWNER, object_id(other));
             return [group, member, other, kept = f.nodes[1]] {
                 persistent_object* set = object_at(object_word(group, NUMBERED_MEMBER_SET));
                 return objset_contains(set, member) == 0 && objset_contains(set, kept) != 0 &&
                        object_word(member, NODE_GROUP_OWNER) == object_id(other);
             };
         }},
        {"an edge link lists a node twice and an item that is no node", 2,
         [](ModelChecks& f) -> std::function<bool()> {
             persistent_object* link = nullptr;
             edge_link_create_new(f.nodes[0], f.nodes[1], 1, 2, 0, &link);
             std::uint32_t dependents = 0;
             object_list_append(f.nodes[2], &dependents);
             object_list_append(f.nodes[2], &dependents);
             object_list_append(f.items[0], &dependents);
             object_word_set(link, LINK_TWO_DEPENDENTS, dependents);
             return [link, kept = f.nodes[2]] {
                 return object_list_payloads(object_word(link, LINK_TWO_DEPENDENTS)) ==
                        std::vector<std::uint32_t>{object_id(kept)};
             };
         }},
        {"two instances hold one body", 2,
         [](ModelChecks& f) -> std::function<bool()> {
             kernel_tag block = 0;
             (void)nodes_test::block_faces(&block);
             persistent_object* first = f.clean_node(4);
             persistent_object* second = f.clean_node(5);
             for (persistent_object* at : {first, second}) {
                 node_type_name_set(at, type_name_t8.text);
                 object_word_set(at, NODE_KERNEL_BODY_WORD, static_cast<std::uint32_t>(block));
             }
             object_word_set(f.model, MODEL_RECORD_NEXT_KEY, 6);
             return [first, second, block] {
                 std::int32_t valid = 0;
                 return object_word(first, NODE_KERNEL_BODY_WORD) ==
                            static_cast<std::uint32_t>(block) &&
                        object_word(second, NODE_KERNEL_BODY_WORD) == 0u &&
                        kernel_entity_is_valid(block, &valid) == 0 && valid != 0;
             };
         }},
        {"a group head's body names a node", 1,
         [](ModelChecks& f) -> std::function<bool()> {
             kernel_tag body = 0;
             (void)nodes_test::block_faces(&body);
             kernel_tag root = 0;
             (void)nodes_test::block_faces(&root);
             persistent_object* head = f.node(6, type_name_t4.text);
             node_identity_tag_create(head, root, 1);
             object_word_set(head, NODE_KERNEL_BODY_WORD, static_cast<std::uint32_t>(body));
             object_word_set(f.model, MODEL_RECORD_NEXT_KEY, 7);
             persistent_object* named = f.new_node();
             node_identity_tag_create(named, body, 1);
             object_word_set(named, NODE_ORDER_KEY, 0);
             return [body] {
                 std::int32_t count = -1;
                 entity_reference_values(body, nullptr, nullptr, &count);
                 return count == 0;
             };
         }},
        // A node whose type gathers its links through the feature system's collection must
        // collect the link that lists it: one that collects nothing goes, one whose definition
        // lists the link stays, and a node of another type is not asked.
        {"an edge link lists a collecting node that does not collect it", 1,
         [](ModelChecks& f) -> std::function<bool()> {
             persistent_object* link = nullptr;
             edge_link_create_new(f.nodes[0], f.nodes[1], 1, 2, /*index=*/1, &link);
             persistent_object* collecting = f.clean_node(7);
             node_type_name_set(collecting, type_name_match_collected.text);
             persistent_object* listing = f.clean_node(8);
             node_type_name_set(listing, type_name_match_listed_collected.text);
             persistent_object* definition = object_create(definition_class(1));
             object_ref_set(listing, NODE_DEFINITION, definition);
             persistent_object* links = value_block_create(int_block_class, 1);
             value_block_elements(links)[0] = object_id(link);
             object_ref_set(definition, DEFINITION_MATCH_LINKS, links);
             object_word_set(f.model, MODEL_RECORD_NEXT_KEY, 9);
             std::uint32_t dependents = 0;
             for (persistent_object* listed : {f.nodes[2], collecting, listing})
                 object_list_append(listed, &dependents);
             object_word_set(link, LINK_TWO_DEPENDENTS, dependents);
             return [link, kept = f.nodes[2], listing] {
                 return object_list_payloads(object_word(link, LINK_TWO_DEPENDENTS)) ==
                        std::vector<std::uint32_t>{object_id(kept), object_id(listing)};
             };
         }},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::function<bool()> mended = c.inject(*this);
        const std::size_t before = findings();
        const std::string stored = store_dump();
        EXPECT_EQ(model_check_run(model), MODEL_CHECK_FOUND);
        EXPECT_EQ(findings(), before + c.findings);
        EXPECT_EQ(store_dump(), stored);
        session_current_model_set(model);
        model_repair();
        EXPECT_EQ(findings(), before + c.findings);
        EXPECT_TRUE(mended());
        EXPECT_EQ(model_check_run(model), MODEL_CHECK_CLEAN);
    }
}

// A replaced item on which one node's identity was made twice is reported (and left as it is).
TEST_F(ModelChecks, AReplacedItemNamingANodeTwiceIsReported) {
    kernel_tag block = 0;
    (void)nodes_test::block_faces(&block);
    object_barrier(model);
    value_list_append(block, &object_words(model)[MODEL_RECORD_REPLACED_TAGS]);
    const std::size_t before = findings();
    check_replaced_tag_duplicates(true, false);
    EXPECT_EQ(findings(), before);
    node_identity_tag_create(nodes[0], block, 1);
    node_identity_tag_create(nodes[1], block, 2);
    check_replaced_tag_duplicates(true, false);
    EXPECT_EQ(findings(), before);
    node_identity_tag_create(nodes[0], block, 3);
    check_replaced_tag_duplicates(true, false);
    EXPECT_EQ(findings(), before + 1);
}

// A live node without identity makes the repair attach the data entity of every node (whose
// change the repair run's update pass then carries out); a model whose nodes all have identities
// attaches nothing.
TEST_F(ModelChecks, ANodeWithoutIdentityMakesEveryNodeAttachItsDataEntity) {
    const auto attached = [](persistent_object* at) {
        std::uint8_t has = 0;
        entity_has_node(object_to_handle(at), &has);
        return has != 0;
    };
    repair_nodes_without_identity();
    for (persistent_object* at : nodes) EXPECT_FALSE(attached(at));
    persistent_object* bare = node(4);
    object_word_set(model, MODEL_RECORD_NEXT_KEY, 5);
    EXPECT_EQ(model_check_run(model), MODEL_CHECK_FOUND);
    EXPECT_FALSE(attached(bare));
    repair_nodes_without_identity();
    for (persistent_object* at : {nodes[0], nodes[1], nodes[2], bare}) EXPECT_TRUE(attached(at));
}

// Two face links of one key, one of them outside the link set: the one that stands for an
// entity keeps the key and the other, which nothing refers to, is detached; the report run changes
// nothing.
TEST_F(ModelChecks, OfTwoLinksOfOneKeyTheOneWithAnEntityStays) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    for (const bool stray_has_entity : {true, false}) {
        SCOPED_TRACE(stray_has_entity ? "the stray link has the entity" : "the registered has it");
        const std::int32_t slot = stray_has_entity ? 1 : 2;
        persistent_object* registered = nullptr;
        persistent_object* stray = nullptr;
        link_create_unique(nodes[0], slot, 0, &registered);
        link_create_unique(nodes[0], slot, 1, &stray);
        link_set_a_remove(stray);
        object_word_set(stray, LINK_INDEX, 0);
        persistent_object* holder = stray_has_entity ? stray : registered;
        const kernel_tag face = faces[stray_has_entity ? 0 : 1];
        node_reference_set(holder, face);
        node_entity_slot_set(holder, mirror_entity_make(face, COMPOUND_CLASS_MEMBER));
        const std::string stored = store_dump();
        const std::size_t before = findings();
        check_one_ended_links(true, false);
        EXPECT_EQ(findings(), before + 1);
        EXPECT_EQ(store_dump(), stored);
        check_one_ended_links(false, true);
        EXPECT_EQ(object_is_valid(stray_has_entity ? registered : stray), 0);
        persistent_object* found = nullptr;
        relation_lookup(nodes[0], slot, 0, &found);
        EXPECT_EQ(found, holder);
        check_one_ended_links(true, false);
        EXPECT_EQ(findings(), before + 1);
    }
}

// Two face links of one key that both stand for an entity: the repair cannot choose between
// them and reports the conflict; both links stay, the registered one keeping the key.
TEST_F(ModelChecks, TwoLinksOfOneKeyThatBothStandForEntitiesAreAConflict) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    persistent_object* registered = nullptr;
    persistent_object* stray = nullptr;
    link_create_unique(nodes[0], 3, 0, &registered);
    link_create_unique(nodes[0], 3, 1, &stray);
    link_set_a_remove(stray);
    object_word_set(stray, LINK_INDEX, 0);
    for (std::size_t k = 0; k < 2; ++k) {
        persistent_object* link = k == 0 ? registered : stray;
        node_reference_set(link, faces[k]);
        node_entity_slot_set(link, mirror_entity_make(faces[k], COMPOUND_CLASS_MEMBER));
    }
    EXPECT_EQ(testsupport::raised([] { check_one_ended_links(false, true); }),
              MODEL_REPAIR_CONFLICT);
    EXPECT_NE(object_is_valid(registered), 0);
    EXPECT_NE(object_is_valid(stray), 0);
    persistent_object* found = nullptr;
    relation_lookup(nodes[0], 3, 0, &found);
    EXPECT_EQ(found, registered);
}

// A link whose mirror stands for the item another link names: the report run finds it and changes
// nothing; the repair cannot tell which link the mirror belongs to and reports the conflict. Face
// links with a face's mirror and edge links with an edge's.
TEST_F(ModelChecks, ALinkHoldingTheMirrorOfAnotherLinksItemIsAConflict) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    const std::vector<kernel_tag> edges = kernel_words_items(block, KERNEL_EDGE);
    struct mirror_case {
        bool edge_links;
        std::function<void(bool, bool)> check;
    };
    const mirror_case cases[] = {{false, check_one_ended_links}, {true, check_two_ended_links}};
    for (const mirror_case& c : cases) {
        SCOPED_TRACE(c.edge_links ? "edge links" : "face links");
        persistent_object* named = nullptr;
        persistent_object* other = nullptr;
        if (c.edge_links) {
            edge_link_create_new(nodes[0], nodes[1], 4, 5, 0, &named);
            edge_link_create_new(nodes[0], nodes[1], 4, 5, 1, &other);
            node_reference2_set(named, edges[0]);
            const entity_tag mirror = mirror_entity_make(edges[0], COMPOUND_KIND_MEMBER);
            node_definition_set(named, mirror);
            node_definition_set(other, mirror);
        } else {
            link_create_unique(nodes[0], 4, 0, &named);
            link_create_unique(nodes[0], 4, 1, &other);
            node_reference_set(named, faces[2]);
            const entity_tag mirror = mirror_entity_make(faces[2], COMPOUND_CLASS_MEMBER);
            node_entity_slot_set(named, mirror);
            node_entity_slot_set(other, mirror);
        }
        const std::string stored = store_dump();
        const std::size_t before = findings();
        c.check(true, false);
        EXPECT_EQ(findings(), before + 1);
        EXPECT_EQ(store_dump(), stored);
        EXPECT_EQ(testsupport::raised([&] { c.check(false, true); }), MODEL_REPAIR_CONFLICT);
        // Settled by hand, the links check clean.
        if (c.edge_links)
            node_definition_set(other, 0);
        else
            node_entity_slot_set(other, 0);
        c.check(true, false);
        EXPECT_EQ(findings(), before + 1);
    }
}

}  // namespace

namespace {

// A face of a body that stands for a model's body is linked to a node whose identity is on
// another body: the report run finds it and changes nothing, the repair cannot settle it. A body
// that stands for none is not looked at.
TEST_F(ModelChecks, AnItemLinkedToANodeOfAnotherBodyIsAConflict) {
    kernel_tag body = 0, other = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&body);
    (void)nodes_test::block_faces(&other);
    persistent_object* own = clean_node(4);
    persistent_object* stranger = clean_node(5);
    object_word_set(model, MODEL_RECORD_NEXT_KEY, 6);
    node_identity_tag_create(own, body, 1);
    node_identity_tag_create(stranger, other, 2);
    persistent_object* link = nullptr;
    link_create_unique(own, 1, 0, &link);
    node_reference_set(link, faces[0]);
    persistent_object* wrong = nullptr;
    link_create_unique(stranger, 1, 0, &wrong);
    node_reference_set(wrong, faces[1]);
    EXPECT_EQ(model_check_run(model), MODEL_CHECK_CLEAN);  // no model body stands on it yet

    (void)mirror_entity_make(body, COMPOUND_GROUP);
    const std::string stored = store_dump();
    const std::size_t before = findings();
    EXPECT_EQ(model_check_run(model), MODEL_CHECK_FOUND);
    EXPECT_EQ(findings(), before + 1);
    EXPECT_EQ(store_dump(), stored);
    session_current_model_set(model);
    EXPECT_EQ(testsupport::raised([] { check_body_identity(false, true); }), MODEL_REPAIR_CONFLICT);

    node_reference_set(wrong, 0);  // settled by hand
    EXPECT_EQ(model_check_run(model), MODEL_CHECK_CLEAN);
}

// A link whose item is live but carried by no entity yet waits for its mirror and is no finding;
// a link whose item the kernel no longer has is found and loses its reference in the repair.
TEST_F(ModelChecks, OnlyALinkWhoseItemIsGoneLosesItsReference) {
    kernel_tag body = 0, doomed = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&body);
    const std::vector<kernel_tag> gone = nodes_test::block_faces(&doomed);
    persistent_object* waiting = nullptr;
    persistent_object* stale = nullptr;
    link_create_unique(nodes[0], 1, 0, &waiting);
    link_create_unique(nodes[0], 2, 0, &stale);
    node_reference_set(waiting, faces[0]);
    node_reference_set(stale, gone[0]);
    ASSERT_EQ(kernel_entities_delete(1, &doomed), 0);
    const std::size_t before = findings();
    check_one_ended_links(true, false);
    EXPECT_EQ(findings(), before + 1);
    EXPECT_EQ(node_reference_get(stale), gone[0]);  // the report changes nothing
    check_one_ended_links(false, true);
    EXPECT_EQ(node_reference_get(waiting), faces[0]);
    EXPECT_EQ(node_reference_get(stale), 0);
    check_one_ended_links(true, false);
    EXPECT_EQ(findings(), before + 1);
}

}  // namespace

namespace {

// The references each test node's kind collects (class operation 3 of the entity lists' class).
std::map<persistent_object*, std::vector<persistent_object*>>& cycle_references() {
    static std::map<persistent_object*, std::vector<persistent_object*>> references;
    return references;
}

class ModelCheckCycles : public ModelChecks {
public:
    void SetUp() override {
        ModelChecks::SetUp();
        class_op_set_03(definition_class(DEFINITION_ROW_ENTITY_LIST),
                        [](persistent_object* node, std::int32_t, persistent_object* set) {
                            for (persistent_object* reference : cycle_references()[node])
                                (void)objset_insert(set, reference);
                            return 0;
                        });
        for (std::int32_t key = 4; key <= 7; ++key) {
            persistent_object* made = clean_node(key);
            object_word_set(made, NODE_DEFINITION,
                            object_id(object_create(definition_class(DEFINITION_ROW_ENTITY_LIST))));
            lists.push_back(made);
        }
        object_word_set(model, MODEL_RECORD_NEXT_KEY, 8);
    }
    static void suppress(persistent_object* node) {
        object_word_set(node, MODEL_NODE_FLAGS,
                        (object_word(node, MODEL_NODE_FLAGS) & ~0xFFu) | 1u);
    }
    std::vector<persistent_object*> lists;  // entity-list features of keys 4 to 7
};

// Suppressed entity-list features are found, in detail one finding each; without the detail the
// cycle through the node is found with its members, through the references or through the parent
// lists, and a node outside every cycle gives nothing. The checks change nothing.
TEST_F(ModelCheckCycles, SuppressedEntityListsAndTheirCyclesAreFound) {
    EXPECT_EQ(model_check_run(model), MODEL_CHECK_CLEAN);
    suppress(lists[0]);
    suppress(lists[3]);
    const std::string stored = store_dump();
    std::size_t before = findings();
    EXPECT_EQ(model_check_run(model), MODEL_CHECK_FOUND);
    session_current_model_set(model);
    before = findings();
    check_node_cycles(/*detail=*/true);
    EXPECT_EQ(findings(), before + 2);

    // 4 -> 5 -> 6 -> 4 through references; 7 only refers to the cycle.
    cycle_references()[lists[0]] = {lists[1]};
    cycle_references()[lists[1]] = {lists[2], nodes[0]};
    cycle_references()[lists[2]] = {lists[0]};
    cycle_references()[lists[3]] = {lists[0]};
    before = findings();
    check_node_cycles(/*detail=*/false);
    const std::vector<std::string>& found = model_check_findings().findings;
    ASSERT_EQ(found.size(), before + 4);  // the node of key 4, then its cycle's three members
    EXPECT_NE(found[before].find("cycle of 3 nodes"), std::string::npos) << found[before];
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string key = "order key " + std::to_string(4 + k);
        EXPECT_NE(found[before + 1 + k].find(key), std::string::npos) << found[before + 1 + k];
    }
    EXPECT_EQ(store_dump(), stored);

    // A node that is its own grand-parent.
    cycle_references().clear();
    std::uint32_t up = 0, down = 0;
    object_list_append(lists[1], &up);
    object_list_append(lists[0], &down);
    object_word_set(lists[0], MODEL_NODE_PARENTS, up);
    object_word_set(lists[1], MODEL_NODE_PARENTS, down);
    before = findings();
    check_node_cycles(/*detail=*/false);
    ASSERT_EQ(findings(), before + 3);
    EXPECT_NE(model_check_findings().findings[before].find("cycle of 2 nodes"), std::string::npos);
}

// The repair's first step drops the kernel data hung on the container's compound entities under
// their tag word; other attachments stay, and so does what hangs on a compound whose kernel
// entity is gone.
TEST_F(ModelChecks, TheFullRepairDropsTheKernelAttachmentsOfLiveCompounds) {
    kernel_tag body = 0, doomed = 0;
    (void)nodes_test::block_faces(&body);
    (void)nodes_test::block_faces(&doomed);
    const std::uint32_t live = mirror_entity_make(body, COMPOUND_GROUP);
    const std::uint32_t dead = mirror_entity_make(doomed, COMPOUND_GROUP);
    ASSERT_EQ(kernel_entities_delete(1, &doomed), 0);
    (void)attachment_table_create();
    constexpr std::uint32_t kernel_data = MODEL_CHECK_KERNEL_ATTACHMENT;
    const std::uint32_t user = object_to_handle(nodes[0]);
    attachment_add(kernel_data, live);
    attachment_add(kernel_data, live);
    attachment_add(user, live);
    attachment_add(kernel_data, dead);
    session_current_model_set(model);
    model_repair_full();
    EXPECT_EQ(attachment_count_tag(kernel_data, live), 0);
    EXPECT_EQ(attachment_has(user, live), 1);
    EXPECT_EQ(attachment_count_tag(kernel_data, dead), 1);
    EXPECT_EQ(model_check_run(model), MODEL_CHECK_CLEAN);
}

}  // namespace

namespace {

// An entity list whose entity was deleted is found by the report run and nowhere else; one whose
// entity lives passes.
TEST_F(ModelChecks, AnEntityListNamingADeletedEntityIsFound) {
    kernel_tag body = 0;
    (void)nodes_test::block_faces(&body);
    persistent_object* list = clean_node(4);
    object_word_set(model, MODEL_RECORD_NEXT_KEY, 5);
    node_type_name_set(list, type_name_t5.text);
    const std::uint32_t entity = mirror_entity_make(body, COMPOUND_GROUP);
    object_word_set(list, MODEL_NODE_ENTITY, entity);
    EXPECT_EQ(model_check_run(model), MODEL_CHECK_CLEAN);
    entity_delete(entity);
    const std::size_t before = findings();
    EXPECT_EQ(model_check_run(model), MODEL_CHECK_FOUND);
    ASSERT_EQ(findings(), before + 1);
    EXPECT_NE(model_check_findings().findings[before].find("names no entity"), std::string::npos);
}

}  // namespace
