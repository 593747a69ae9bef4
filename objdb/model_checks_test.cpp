// The consistency checks on the real store: a clean model passes; a broken item chain is found by
// the report run, mended by the repair run (an orphaned piece of the chain spliced back on) and
// passes afterwards; a report run changes nothing and a repair run records nothing; equal order
// keys are renumbered and the later keys shifted; mark bytes, annotation handles and the member
// lists of links are found and mended; a session without a current model answers 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/model_checks.h"
#include "objdb/objdb.h"
#include "services/objstore/objstore.h"

namespace {

class ModelChecks : public nodes_test::CurrentContainer {
protected:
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

}  // namespace
