// The handlers of relation records on the real store, kernel and entity database: quad and
// septet references placed from their parameter values (and left alone when the placement
// fails), a part reference set up from the pending part's frame and the session's references,
// located references tying their entity to the node being created, and the removal of each kind
// from the relation lists of the links it involves.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "archive/archive.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/resolve.h"
#include "entitydb/worksets.h"
#include "model/features/feature_handlers.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"
#include "services/features/features.h"
#include "services/kernel/kernel.h"
#include "services/shared/entity_associations.h"

namespace {

using matrix = std::array<double, 16>;

class ReferenceHandlers : public nodes_test::CurrentContainer {
protected:
    void SetUp() override {
        CurrentContainer::SetUp();
        unit_factors_set(1.0, 1.0);
    }
    void TearDown() override {
        pending_part_list_set(0);
        CurrentContainer::TearDown();
    }
    persistent_object* parameter(double value) {
        persistent_object* made = object_create_current(param_value_class());
        object_double_set(made, NUMBERED_VALUE, value);
        return made;
    }
    // A reference of the row whose first words are parameters of the values.
    persistent_object* reference_with(std::int32_t row, std::initializer_list<double> values) {
        persistent_object* reference = object_create_current(relation_target_class(row));
        std::int32_t word = 0;
        for (const double value : values) object_ref_set(reference, word++, parameter(value));
        return reference;
    }
    persistent_object* record_for(persistent_object* reference, const matrix* m,
                                  std::int32_t expected_status = 0) {
        persistent_object* record = nullptr;
        std::int32_t status = -1;
        EXPECT_EQ(relation_record_create(2, reference, m == nullptr ? nullptr : m->data(), &record,
                                         &status),
                  expected_status);
        EXPECT_EQ(status, expected_status);
        return record;
    }
    static matrix placement_of(const persistent_object* record) {
        matrix out{};
        placement_matrix_read(object_ref(record, RELATION_RECORD_PLACEMENT), out.data());
        return out;
    }
    // A one-ended link of a new node naming the kernel entity.
    persistent_object* link_naming(kernel_tag entity) {
        persistent_object* made = nullptr;
        link_lookup_or_create(new_node(), 1, 0, &made);
        if (entity != 0) node_reference_set(made, entity);
        return made;
    }
    static void session_word_set(std::int32_t word, persistent_object* value) {
        object_word_set(session_record_get(), word, object_id(value));
    }
    static std::int32_t relations_of(const persistent_object* holder, std::int32_t word) {
        const persistent_object* head = object_ref(holder, word);
        return head == nullptr ? 0 : static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT));
    }
    static void remove(persistent_object* record, std::int32_t expected_status = 0) {
        std::int32_t status = -1;
        relation_record_remove(&record, &status);
        EXPECT_EQ(status, expected_status);
    }
};

TEST_F(ReferenceHandlers, QuadAndSeptetReferencesArePlacedFromTheirParameters) {
    // The matrix given at creation is replaced by the computed placement.
    const double angle = 0.5;
    matrix given{};
    given[15] = 7.0;
    persistent_object* quad =
        record_for(reference_with(RELATION_TARGET_A, {1.0, 2.0, 3.0, angle}), &given);
    matrix m = placement_of(quad);
    EXPECT_EQ(m[3], 1.0);
    EXPECT_EQ(m[7], 2.0);
    EXPECT_EQ(m[11], 3.0);
    EXPECT_EQ(m[15], 1.0);
    EXPECT_NEAR(m[0], std::cos(angle), 1e-15);
    EXPECT_NEAR(m[4], std::sin(angle), 1e-15);
    EXPECT_NEAR(m[10], 1.0, 1e-15);

    // The re-placement handler reads the values again.
    persistent_object* reference = object_ref(quad, RELATION_RECORD_REFERENCE);
    object_double_set(object_ref(reference, QUAD_REFERENCE_POINT), NUMBERED_VALUE, -4.0);
    std::int32_t status = -1;
    reference_handler_b_get(quad)(quad, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(placement_of(quad)[3], -4.0);

    // Septet: origin the first triple, z along the second.
    persistent_object* septet =
        record_for(reference_with(RELATION_TARGET_B, {5.0, 6.0, 7.0, 0.0, 0.0, 2.0, 0.0}), nullptr);
    m = placement_of(septet);
    EXPECT_EQ(m[3], 5.0);
    EXPECT_EQ(m[7], 6.0);
    EXPECT_EQ(m[11], 7.0);
    EXPECT_NEAR(m[2] * m[2] + m[6] * m[6], 0.0, 1e-30);
    EXPECT_NEAR(m[10], 1.0, 1e-15);

    // A second triple of no length fails: the status comes back and the placement stays.
    persistent_object* flat =
        record_for(reference_with(RELATION_TARGET_B, {1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0}), &given,
                   GENERIC_ERROR_CODE);
    EXPECT_EQ(placement_of(flat), given);
    // A missing parameter object is refused the same way.
    persistent_object* partial = reference_with(RELATION_TARGET_A, {1.0, 2.0, 3.0});
    EXPECT_EQ(placement_of(record_for(partial, &given, GENERIC_ERROR_CODE)), given);
}

TEST_F(ReferenceHandlers, EachKindReachesItsHandlers) {
    struct Case {
        std::int32_t row;
        node_value_fn create, replace, remove;
    };
    const Case cases[] = {
        {RELATION_TARGET_A, quad_reference_place, quad_reference_replace, relation_remove_none},
        {RELATION_TARGET_B, septet_reference_place, septet_reference_replace, relation_remove_none},
        {RELATION_TARGET_C, part_reference_create, reference_update_none, part_reference_remove},
        {RELATION_TARGET_D_FIRST + 5, located_reference_create, reference_update_none,
         located_reference_remove},
        {RELATION_TARGET_E_FIRST, reference_create_none, reference_update_none,
         plain_reference_remove},
        {RELATION_TARGET_F - 1, reference_create_none, reference_update_none,
         plain_reference_remove},
        {RELATION_TARGET_F, reference_create_none, reference_update_none, relation_remove_none},
    };
    for (const Case& c : cases) {
        persistent_object* reference = object_create_current(relation_target_class(c.row));
        persistent_object* record = model_item_create(relation_record_class());
        object_ref_set(record, RELATION_RECORD_REFERENCE, reference);
        EXPECT_EQ(reference_handler_a_get(reference), c.create) << c.row;
        EXPECT_EQ(reference_handler_b_get(record), c.replace) << c.row;
        EXPECT_EQ(relation_kind_handler_get(record), c.remove) << c.row;
    }
    EXPECT_EQ(reference_handler_a_get(nullptr), reference_create_none);
    persistent_object* bare = model_item_create(relation_record_class());
    EXPECT_EQ(reference_handler_b_get(bare), nullptr);
    EXPECT_EQ(relation_kind_handler_get(bare), relation_remove_none);
    EXPECT_STREQ(class_name(relation_target_class(RELATION_TARGET_C)), "part_reference");
    EXPECT_STREQ(class_name(relation_target_class(RELATION_TARGET_E_FIRST + 16)),
                 "relation_reference_31b");
    EXPECT_STREQ(class_name(relation_target_class(RELATION_TARGET_F - 1)), "plain_reference_7");
}

TEST_F(ReferenceHandlers, APartReferenceIsSetUpFromThePendingPartsFrame) {
    // The pending part is a link naming a block from (0, 0, 0) to (2, 4, 6): its frame is the
    // model's axes at the centre (1, 2, 3), doubled by the kernel-to-model factor.
    unit_factors_set(2.0, 0.5);
    const double corner[3] = {0.0, 0.0, 0.0};
    const double size[3] = {2.0, 4.0, 6.0};
    kernel_tag block = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &block), 0);
    persistent_object* placing = link_naming(block);
    std::int32_t list = 0;
    std::int32_t error = 0;
    const std::int32_t ints = KERNEL_LIST_INTS;
    kernel_entry_060(&ints, &list, &error);
    ASSERT_EQ(error, 0);
    kernel_list_write_objects(list, 0, 1, &placing);
    pending_part_list_set(list);

    persistent_object* current = new_node();
    node_type_name_set(current, type_name_linked_part.text);
    object_word_set(current, MODEL_NODE_ENTITY, 41);
    session_word_set(SESSION_CURRENT_NODE, current);
    const double backwards[3] = {-1.0, 0.0, 0.0};
    reference_direction_set(backwards);
    std::uint8_t stored = 1;
    reference_flag_access(/*mode=*/1, &stored);

    persistent_object* record =
        record_for(object_create_current(relation_target_class(RELATION_TARGET_C)), nullptr);
    persistent_object* reference = object_ref(record, RELATION_RECORD_REFERENCE);
    EXPECT_EQ(object_ref(reference, PART_REFERENCE_PLACING_LINK), placing);
    matrix frame{};
    placement_matrix_read(object_ref(reference, PART_REFERENCE_FRAME), frame.data());
    EXPECT_EQ(frame, (matrix{1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 4, 6, 0, 0, 0, 1}));
    matrix default_placement{};
    placement_matrix_read(object_ref(reference, PART_REFERENCE_DEFAULT), default_placement.data());
    matrix identity{};
    matrix4_identity(identity.data());
    EXPECT_EQ(default_placement, identity);
    // The reference direction points against the frame's first axis: reversed, and the stored
    // direction turned round.
    EXPECT_EQ(part_reference_flag(reference, PART_FLAG_REVERSED), 1);
    EXPECT_EQ(part_reference_flag(reference, PART_FLAG_FROM_LINKS), 1);
    EXPECT_EQ(part_reference_flag(reference, PART_FLAG_SET_UP), 1);
    double direction[3] = {};
    attr_doubles_get(reference, reference_point_attribute(), 0, 3, direction);
    EXPECT_EQ(direction[0], 1.0);
    // The node's own link carries its entity; the record is the node's and the placing link's.
    persistent_object* own = object_ref(reference, PART_REFERENCE_OWN_LINK);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(node_entity_slot_get(own), 41u);
    EXPECT_EQ(object_list_at(object_ref(record, RELATION_RECORD_USERS), 0), current);
    EXPECT_EQ(object_list_at(object_ref(current, MODEL_NODE_RELATIONS), 0), record);
    EXPECT_TRUE(link_relation_holds(placing, record));

    // A second set-up takes the session's pending references; the links it leaves lose the
    // record and the session's words are cleared.
    persistent_object* first = link_naming(0);
    session_word_set(SESSION_PENDING_REFERENCE_A, first);
    std::int32_t status = -1;
    part_reference_setup(record, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(object_ref(reference, PART_REFERENCE_LINK_A), first);
    EXPECT_TRUE(link_relation_holds(first, record));
    EXPECT_EQ(object_word(session_record_get(), SESSION_PENDING_REFERENCE_A), 0u);
    part_reference_setup(record, &status);
    EXPECT_FALSE(link_relation_holds(first, record));

    // Removal: word 9 holds an object that is no link, which stays as it was.
    session_word_set(SESSION_PENDING_REFERENCE_A, first);
    part_reference_setup(record, &status);
    link_relation_add(own, record);
    persistent_object* not_a_link = new_node();
    const std::uint32_t held_word = object_word(not_a_link, LINK_RELATIONS);
    object_ref_set(reference, PART_REFERENCE_LINK_B, not_a_link);
    remove(record);
    EXPECT_EQ(relations_of(placing, LINK_RELATIONS), 0);
    EXPECT_EQ(relations_of(own, LINK_RELATIONS), 0);
    EXPECT_EQ(relations_of(first, LINK_RELATIONS), 0);
    EXPECT_EQ(object_word(not_a_link, LINK_RELATIONS), held_word);
    EXPECT_EQ(object_word(current, MODEL_NODE_RELATIONS), 0u);
}

TEST_F(ReferenceHandlers, APartReferenceWithoutAPendingPartFailsWithTheFramesStatus) {
    persistent_object* current = new_node();
    session_word_set(SESSION_CURRENT_NODE, current);
    record_for(object_create_current(relation_target_class(RELATION_TARGET_C)), nullptr,
               GENERIC_ERROR_CODE);
}

TEST_F(ReferenceHandlers, ALocatedReferenceTiesItsEntityToTheNodeBeingCreated) {
    persistent_object* current = new_node();
    session_word_set(SESSION_CURRENT_NODE, current);
    const entity_tag entity = entitydb_test::make(container_, CLASS_LINE.value);
    entity_set_status_bit2(entity, 1);
    if (working_sets_store() == nullptr) working_sets_create();
    if (set_current_active() == 0) (void)set_begin();
    persistent_object* located_a = link_naming(0);
    persistent_object* located_b = link_naming(0);
    persistent_object* reference =
        object_create_current(relation_target_class(RELATION_TARGET_D_FIRST + 2));
    object_ref_set(reference, LOCATED_REFERENCE_ARRAY,
                   block_of({object_id(located_a), 0, object_id(located_b)}));
    object_word_set(reference, LOCATED_REFERENCE_ENTITY, entity);
    persistent_object* record = record_for(reference, nullptr);
    EXPECT_TRUE(link_relation_holds(located_a, record));
    EXPECT_TRUE(link_relation_holds(located_b, record));
    EXPECT_EQ(entity_node_associated(entity), object_to_handle(current));
    persistent_object* handles = nullptr;
    handle_list_find(nullptr, entity, object_ref(model, MODEL_RECORD_HANDLES_D), &handles);
    EXPECT_NE(handles, nullptr);
    EXPECT_EQ(object_list_at(object_ref(current, MODEL_NODE_RELATIONS), 0), record);

    remove(record);
    EXPECT_EQ(relations_of(located_a, LINK_RELATIONS), 0);
    EXPECT_EQ(relations_of(located_b, LINK_RELATIONS), 0);
    EXPECT_EQ(entity_node_associated(entity), 0u);
    EXPECT_EQ(entity_status_bit2(entity), 0);
    EXPECT_NE(set_member_find(entity), 0) << "the entity is in the working set";
    EXPECT_EQ(object_word(model, MODEL_RECORD_HANDLES_D), 0u);
}

TEST_F(ReferenceHandlers, PlainRecordsLeaveTheLinksThatCarryThem) {
    persistent_object* carrying = link_naming(0);
    // Without users nothing is touched: the link keeps the record.
    persistent_object* lonely =
        record_for(object_create_current(relation_target_class(RELATION_TARGET_E_FIRST)), nullptr);
    link_relation_add(carrying, lonely);
    remove(lonely);
    EXPECT_EQ(relations_of(carrying, LINK_RELATIONS), 1);

    persistent_object* record =
        record_for(object_create_current(relation_target_class(RELATION_TARGET_E_FIRST)), nullptr);
    persistent_object* user = new_node();
    std::uint32_t users = 0;
    object_list_append(user, &users);
    object_word_set(record, RELATION_RECORD_USERS, users);
    link_relation_add(carrying, record);
    remove(record);
    EXPECT_EQ(relations_of(carrying, LINK_RELATIONS), 1) << "only the removed record left it";
}

TEST_F(ReferenceHandlers, UsersClearTheirDefinitionWordsByTheirType) {
    // A user whose type holds the record text keeps its relation list; its definition of a
    // relation class loses the word that held the record. A user whose type holds the references
    // text clears the words that refer to the record's objects and leaves the list.
    const class_id definition_class = relation_definition_class("relation_def_18");
    struct Case {
        const char* type;
        std::int32_t relations_left;
        std::array<std::uint32_t, 4> words_left;
    };
    const Case cases[] = {
        {"RELATED_PART", 1, {9, 9, 0, 9}},
        {"REFERS_TO", 0, {0, 9, 9, 9}},
        {"PLAIN", 0, {9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        persistent_object* record = record_for(nullptr, nullptr);
        persistent_object* user = new_node();
        node_type_name_set(user, c.type);
        persistent_object* definition = object_create_current(definition_class);
        for (std::int32_t w = 0; w < 4; ++w) object_word_set(definition, w, 9);
        object_ref_set(user, NODE_DEFINITION, definition);
        relation_record_user_add(record, user);
        remove(record);
        EXPECT_EQ(relations_of(user, MODEL_NODE_RELATIONS), c.relations_left) << c.type;
        for (std::int32_t w = 0; w < 4; ++w)
            EXPECT_EQ(object_word(definition, w), c.words_left[static_cast<std::size_t>(w)])
                << c.type << " word " << w;
    }
}

using KernelResults = ReferenceHandlers;

// Pairs of (node handle, body) become the nodes' results; a handle naming nothing is skipped, an
// unpaired last value and an empty list change nothing.
TEST_F(KernelResults, EachBodyBecomesItsNodesResult) {
    persistent_object* first = new_node();
    persistent_object* second = new_node();
    object_word_set(second, MODEL_NODE_RESULT, 5);
    std::int32_t list = 0;
    std::int32_t error = 0;
    const std::int32_t ints = KERNEL_LIST_INTS;
    kernel_entry_060(&ints, &list, &error);
    ASSERT_EQ(error, 0);
    kernel_list_store_results(list);
    EXPECT_EQ(object_word(second, MODEL_NODE_RESULT), 5u);
    const std::int32_t values[] = {static_cast<std::int32_t>(object_to_handle(first)),  11, 0, 99,
                                   static_cast<std::int32_t>(object_to_handle(second)), 22, 77};
    const std::int32_t at_end = 0;
    const std::int32_t count = 7;
    kernel_entry_204(&list, &at_end, &count, values, &error);
    ASSERT_EQ(error, 0);
    kernel_list_store_results(list);
    EXPECT_EQ(object_word(first, MODEL_NODE_RESULT), 11u);
    EXPECT_EQ(object_word(second, MODEL_NODE_RESULT), 22u);
}

}  // namespace
