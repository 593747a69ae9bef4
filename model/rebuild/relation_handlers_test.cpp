// The creation handlers of the relation definitions on the real store: the family as a table of
// representative classes (role, the words carried into the reference, the links the record is
// appended to, the cleared words, the model's relation-node list), the modes of relation_def_17
// and relation_def_14, the modes they refuse with nothing stored, and no temporary reference left
// in the store after a success or an error that unwinds through a handler.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/features/reference_handlers.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "testsupport/raised.h"

namespace {

class RelationHandlers : public nodes_test::CurrentModel {
protected:
    void TearDown() override { (void)class_checks_set(0); }
    static std::int32_t live_of(class_id cls) {
        std::vector<std::int32_t> counts(static_cast<std::size_t>(class_count_limit()));
        store_class_counts(counts.data(), nullptr, nullptr);
        return counts[static_cast<std::size_t>(cls)];
    }
    static persistent_object* link(bool two_ended) {
        return model_item_create(two_ended ? link_two_ended_class() : link_one_ended_class());
    }
    static persistent_object* list_last(const persistent_object* holder, std::int32_t word) {
        persistent_object* head = object_ref(holder, word);
        if (head == nullptr) return nullptr;
        const auto count = static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT));
        return count == 0 ? nullptr : object_list_at(head, count - 1);
    }
    static std::int32_t list_count(const persistent_object* holder, std::int32_t word) {
        const persistent_object* head = object_ref(holder, word);
        return head == nullptr ? 0 : static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT));
    }
    static void mode_set(persistent_object* node, std::uint32_t mode) {
        object_word_set(node, MODEL_NODE_SIDE_MODE, mode << 16);
    }
    // Runs the handler the dispatch gives for the source; the pending flag starts at 1.
    static std::int32_t create(persistent_object* source, persistent_object* node,
                               std::int32_t* pending) {
        std::int32_t status = -1;
        *pending = 1;
        definition_create_handler_get(source, '\0')(7, source, &node, pending, &status);
        return status;
    }
};

struct LinkSpec {
    std::int32_t source_word;  // -1 ends
    bool two_ended;
};
struct FamilyCase {
    const char* definition;
    const char* reference;
    std::int32_t role;
    std::vector<std::pair<std::int32_t, std::int32_t>> copied;  // source word, reference word
    std::vector<LinkSpec> links;  // the source words holding links, with their kinds
    std::int32_t cleared;         // with the next word, the relation word
};

TEST_F(RelationHandlers, FamilyBuildsOneRecordOfItsRoleLinkedBothWays) {
    const FamilyCase cases[] = {
        {"relation_def_39",
         "relation_reference_39",
         39,
         {{0, 0}, {1, 1}},
         {{0, true}, {1, false}},
         2},
        {"relation_def_37",
         "relation_reference_37",
         37,
         {{0, 0}, {4, 2}, {1, 1}},
         {{0, true}, {1, true}},
         2},
        {"relation_def_31b",
         "relation_reference_31b",
         31,
         {{0, 0}, {4, 2}, {1, 1}},
         {{0, false}, {1, true}},
         2},
        {"relation_def_31",
         "relation_reference_31",
         31,
         {{0, 0}, {1, 1}, {2, 2}},
         {{1, false}, {2, false}},
         3},
        {"relation_def_27",
         "relation_reference_27",
         27,
         {{0, 0}, {4, 2}, {1, 1}},
         {{1, true}, {0, true}},
         2},
        {"relation_def_21",
         "relation_reference_21",
         21,
         {{0, 0}, {4, 2}, {1, 1}, {5, 3}},
         {{0, false}, {1, true}},
         2},
        {"relation_def_20",
         "relation_reference_20",
         20,
         {{6, 3}, {0, 0}, {5, 2}, {1, 1}, {4, 4}},
         {{0, false}, {1, false}},
         2},
        {"relation_def_19",
         "relation_reference_19",
         19,
         {{0, 0}, {1, 1}, {2, 2}},
         {{1, true}, {2, false}},
         3},
        {"relation_def_18", "relation_reference_18", 18, {{0, 37}}, {{0, false}}, 1},
        {"relation_def_15",
         "relation_reference_15",
         15,
         {{0, 0}, {1, 1}},
         {{0, true}, {1, true}},
         2},
    };
    // With class checks on, every link must be of the kind its word asks for.
    (void)class_checks_set(1);
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.definition);
        const class_id kind = class_by_name(c.reference);
        const std::int32_t kinds_before = live_of(kind);
        persistent_object* source = object_create_current(relation_definition_class(c.definition));
        std::vector<persistent_object*> links;
        for (const LinkSpec& l : c.links) {
            links.push_back(link(l.two_ended));
            object_ref_set(source, l.source_word, links.back());
        }
        // Every other copied word carries an object of its own; the cleared words hold one too.
        for (const auto& [from, to] : c.copied)
            if (object_word(source, from) == 0) object_ref_set(source, from, new_node());
        for (const std::int32_t w : {c.cleared, c.cleared + 1})
            if (object_word(source, w) == 0) object_ref_set(source, w, new_node());
        const std::vector<std::uint32_t> words(object_words(source), object_words(source) + 7);
        persistent_object* node = new_node();
        std::int32_t pending = 1;
        ASSERT_EQ(create(source, node, &pending), 0);
        EXPECT_EQ(pending, 0);

        persistent_object* definition = object_ref(node, NODE_DEFINITION);
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(object_word(definition, c.cleared), 0u);
        persistent_object* record = object_ref(definition, c.cleared + 1);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->class_id, relation_record_class());
        EXPECT_EQ(static_cast<std::int32_t>(object_word(record, RELATION_RECORD_ROLE)), c.role);
        const persistent_object* reference = object_ref(record, RELATION_RECORD_REFERENCE);
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ(reference->class_id, kind);
        for (const auto& [from, to] : c.copied)
            EXPECT_EQ(object_word(reference, to), words[static_cast<std::size_t>(from)])
                << "source word " << from << " into reference word " << to;
        for (persistent_object* l : links) EXPECT_TRUE(link_relation_holds(l, record));
        EXPECT_EQ(list_last(record, RELATION_RECORD_USERS), node);
        EXPECT_EQ(list_last(model, MODEL_RECORD_OBJECTS_E), node);
        // Only the record's copy of the reference is left: the temporary one is gone.
        EXPECT_EQ(live_of(kind), kinds_before + 1);
    }
}

TEST_F(RelationHandlers, Reference18ClearsItsTwoRunsOfDoublesOnly) {
    persistent_object* source = object_create_current(relation_definition_class("relation_def_18"));
    object_ref_set(source, 0, link(false));
    persistent_object* node = new_node();
    std::int32_t pending = 1;
    ASSERT_EQ(create(source, node, &pending), 0);
    const persistent_object* record = object_ref(object_ref(node, NODE_DEFINITION), 2);
    ASSERT_NE(record, nullptr);
    const persistent_object* reference = object_ref(record, RELATION_RECORD_REFERENCE);
    for (std::int32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(object_double(reference, 1 + 2 * k), 0.0);
        EXPECT_EQ(object_double(reference, 19 + 2 * k), 0.0);
    }
    EXPECT_EQ(object_word(reference, 37), object_word(source, 0));
}

// Role 17: one record for the reference in source word 0, on the links its mode names; the node
// joins the model's second list, not the relation-node list.
TEST_F(RelationHandlers, Relation17LinksByModeAndJoinsTheSecondList) {
    struct Case {
        std::uint32_t mode;
        bool two_ended;
        std::int32_t links;
    };
    for (const Case c :
         {Case{1, true, 1}, Case{2, true, 2}, Case{3, false, 1}, Case{4, false, 2}}) {
        SCOPED_TRACE(c.mode);
        persistent_object* reference =
            object_create_current(relation_target_class(RELATION_TARGET_E_FIRST));
        persistent_object* links[2] = {link(c.two_ended), link(c.two_ended)};
        object_ref_set(reference, 0, links[0]);
        object_ref_set(reference, 1, links[1]);
        persistent_object* source =
            object_create_current(relation_definition_class("relation_def_17"));
        object_ref_set(source, 0, reference);
        object_ref_set(source, 1, new_node());
        persistent_object* node = new_node();
        mode_set(node, c.mode);
        const std::int32_t relation_nodes = list_count(model, MODEL_RECORD_OBJECTS_E);
        std::int32_t pending = 1;
        ASSERT_EQ(create(source, node, &pending), 0);
        EXPECT_EQ(pending, 0);
        persistent_object* last = nullptr;
        relation_def_17_last_node_get(&last);
        EXPECT_EQ(last, node);
        persistent_object* definition = object_ref(node, NODE_DEFINITION);
        EXPECT_EQ(object_word(definition, 0), 0u);
        EXPECT_EQ(object_word(definition, 1), 0u);
        persistent_object* record = object_ref(definition, 2);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(object_word(record, RELATION_RECORD_ROLE), 17u);
        for (std::int32_t k = 0; k < 2; ++k)
            EXPECT_EQ(link_relation_holds(links[k], record), k < c.links) << "link " << k;
        EXPECT_EQ(list_last(model, MODEL_RECORD_OBJECTS_F), node);
        EXPECT_EQ(list_count(model, MODEL_RECORD_OBJECTS_E), relation_nodes);
    }
}

// Role 14: the record is made in the source record itself before the node takes it.
TEST_F(RelationHandlers, Relation14ChangesTheSourceAndLinksByMode) {
    struct Case {
        std::uint32_t mode;
        bool two_ended;
        std::vector<bool> linked;  // reference words 0 to 2
        bool word_0_cleared;
    };
    const Case cases[] = {{1, false, {false, true, false}, true},
                          {2, true, {true, true, true}, false},
                          {3, false, {true, true, false}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        persistent_object* reference =
            object_create_current(relation_target_class(RELATION_TARGET_E_FIRST));
        persistent_object* links[3] = {link(c.two_ended), link(c.two_ended), link(c.two_ended)};
        for (std::int32_t k = 0; k < 3; ++k) object_ref_set(reference, k, links[k]);
        persistent_object* source =
            object_create_current(relation_definition_class("relation_def_14"));
        object_ref_set(source, 0, reference);
        object_ref_set(source, 1, new_node());
        persistent_object* node = new_node();
        mode_set(node, c.mode);
        std::int32_t pending = 1;
        ASSERT_EQ(create(source, node, &pending), 0);
        EXPECT_EQ(pending, 0);
        EXPECT_EQ(object_word(source, 1), 0u);
        EXPECT_EQ(object_word(source, 0) == 0, c.word_0_cleared);
        persistent_object* record = object_ref(source, 2);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(object_word(record, RELATION_RECORD_ROLE), 14u);
        EXPECT_EQ(object_ref(node, NODE_DEFINITION), source);
        for (std::int32_t k = 0; k < 3; ++k)
            EXPECT_EQ(link_relation_holds(links[k], record), c.linked[static_cast<std::size_t>(k)])
                << "link " << k;
        EXPECT_EQ(list_last(record, RELATION_RECORD_USERS), node);
        EXPECT_EQ(list_last(model, MODEL_RECORD_OBJECTS_E), node);
    }
}

// A record a handler made is removed again from the relation lists of the model's links it was
// appended to.
TEST_F(RelationHandlers, ARecordMadeByAHandlerLeavesItsLinksWhenRemoved) {
    persistent_object* links[2] = {};
    link_lookup_or_create(new_node(), 1, 0, &links[0]);
    link_lookup_or_create(new_node(), 1, 0, &links[1]);
    persistent_object* source = object_create_current(relation_definition_class("relation_def_35"));
    object_ref_set(source, 0, links[0]);
    object_ref_set(source, 1, links[1]);
    persistent_object* node = new_node();
    std::int32_t pending = 1;
    ASSERT_EQ(create(source, node, &pending), 0);
    persistent_object* record = object_ref(object_ref(node, NODE_DEFINITION), 3);
    ASSERT_NE(record, nullptr);
    for (persistent_object* l : links) ASSERT_TRUE(link_relation_holds(l, record));
    std::int32_t status = -1;
    relation_record_remove(&record, &status);
    EXPECT_EQ(status, 0);
    for (persistent_object* l : links) EXPECT_EQ(list_count(l, LINK_RELATIONS), 0);
}

// A mode the handler cannot link for is refused before anything is made or stored.
TEST_F(RelationHandlers, ModesWithoutLinksAreRefusedWithNothingStored) {
    struct Case {
        const char* definition;
        std::uint32_t mode;
    };
    for (const Case c : {Case{"relation_def_17", 0}, Case{"relation_def_17", 5},
                         Case{"relation_def_14", 0}, Case{"relation_def_14", 4}}) {
        SCOPED_TRACE(testing::Message() << c.definition << " mode " << c.mode);
        persistent_object* reference =
            object_create_current(relation_target_class(RELATION_TARGET_E_FIRST));
        object_ref_set(reference, 0, link(false));
        object_ref_set(reference, 1, link(false));
        persistent_object* source = object_create_current(relation_definition_class(c.definition));
        object_ref_set(source, 0, reference);
        persistent_object* kept = new_node();
        object_ref_set(source, 1, kept);
        persistent_object* node = new_node();
        mode_set(node, c.mode);
        const std::int32_t records = live_of(relation_record_class());
        const std::int32_t lists[2] = {list_count(model, MODEL_RECORD_OBJECTS_E),
                                       list_count(model, MODEL_RECORD_OBJECTS_F)};
        std::int32_t pending = 1;
        EXPECT_EQ(create(source, node, &pending), RELATION_NODE_MODE_UNKNOWN);
        EXPECT_EQ(pending, 1);
        EXPECT_EQ(live_of(relation_record_class()), records);
        EXPECT_EQ(object_ref(node, NODE_DEFINITION), nullptr);
        EXPECT_EQ(object_ref(source, 1), kept);
        EXPECT_EQ(object_word(source, 2), 0u);
        EXPECT_EQ(list_count(model, MODEL_RECORD_OBJECTS_E), lists[0]);
        EXPECT_EQ(list_count(model, MODEL_RECORD_OBJECTS_F), lists[1]);
    }
}

// The inputs of a definition that its class cannot list: the node's set-up fails with this.
std::int32_t inputs_refused(persistent_object*, persistent_object*** objects, char*** labels,
                            std::int32_t* count) {
    *objects = nullptr;
    *labels = nullptr;
    *count = 0;
    return 670100;
}

// A step that fails ends the creation with its status and the caller's pending flag; the
// temporary reference made before it is gone and no record is made.
TEST_F(RelationHandlers, AFailingStepLeavesNoTemporary) {
    const class_id cls = relation_definition_class("relation_def_35");
    class_op_set_06(cls, inputs_refused);
    const class_id kind = class_by_name("relation_reference_35");
    persistent_object* source = object_create_current(cls);
    object_ref_set(source, 0, link(false));
    object_ref_set(source, 1, link(false));
    const std::int32_t kinds_before = live_of(kind);
    const std::int32_t records = live_of(relation_record_class());
    std::int32_t pending = 1;
    EXPECT_EQ(create(source, new_node(), &pending), 670100);
    EXPECT_EQ(pending, 1);
    EXPECT_EQ(live_of(kind), kinds_before);
    EXPECT_EQ(live_of(relation_record_class()), records);
    EXPECT_EQ(list_count(model, MODEL_RECORD_OBJECTS_E), 0);
}

// With class checks on, a link word holding a link of the wrong kind ends the creation with the
// wrong-class error after the record was made and appended to the links before it; the error
// unwinds through the handler, whose temporary reference is deleted all the same.
TEST_F(RelationHandlers, AnAssertionUnwindingThroughTheHandlerLeavesNoTemporary) {
    (void)class_checks_set(1);
    const class_id kind = class_by_name("relation_reference_27");
    persistent_object* source = object_create_current(relation_definition_class("relation_def_27"));
    persistent_object* first = link(true);   // reference word 1: appended first
    persistent_object* wrong = link(false);  // reference word 0 wants a two-ended link
    object_ref_set(source, 1, first);
    object_ref_set(source, 0, wrong);
    persistent_object* node = new_node();
    const std::int32_t kinds_before = live_of(kind);
    const std::int32_t records = live_of(relation_record_class());
    std::int32_t pending = 1;
    EXPECT_EQ(testsupport::raised([&] { (void)create(source, node, &pending); }),
              OBJECT_WRONG_CLASS);
    EXPECT_EQ(pending, 1);
    EXPECT_EQ(live_of(relation_record_class()), records + 1) << "the record stays made";
    EXPECT_EQ(live_of(kind), kinds_before + 1) << "the record's copy only";
    EXPECT_EQ(object_word(wrong, LINK_RELATIONS), 0u);
    EXPECT_EQ(list_count(first, LINK_RELATIONS), 1);
    EXPECT_EQ(list_count(model, MODEL_RECORD_OBJECTS_E), 0);
}

TEST_F(RelationHandlers, DispatchGivesEachRelationClassItsOwnHandler) {
    std::vector<node_create_fn> seen;
    for (const char* name : {"relation_def_14", "relation_def_17", "relation_def_39",
                             "relation_def_31", "relation_def_31b", "relation_def_15"}) {
        persistent_object* source = object_create_current(relation_definition_class(name));
        const node_create_fn handler = definition_create_handler_get(source, '\0');
        EXPECT_EQ(handler, relation_creation_handler_get(source->class_id)) << name;
        EXPECT_NE(handler, creation_handler_none) << name;
        for (const node_create_fn other : seen) EXPECT_NE(handler, other) << name;
        seen.push_back(handler);
    }
    EXPECT_EQ(seen[0], relation_def_14_handler);
    EXPECT_EQ(seen[1], relation_def_17_handler);
    EXPECT_EQ(relation_creation_handler_get(model_node_class()), nullptr);
}

}  // namespace
