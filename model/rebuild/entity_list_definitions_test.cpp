// Entity-list feature definitions on the real store and kernel lists: the sizes and per-type
// questions as a table, creation (items found in the current container, slots written, flags, a
// failed reference deleting the half-built definition), resizing, and the save and restore of the
// slots (a restore gives back exactly what was saved, a second save keeps n + 2 entries and leaves
// no list behind, a restore without a save is refused and changes nothing).
#include "model/rebuild/entity_list_definitions.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/rebuild_test_support.h"
#include "entitydb/session.h"
#include "objdb/containers.h"
#include "services/features/engine_definitions.h"
#include "services/kernel/census.h"
#include "testsupport/raised.h"

namespace {

// Runs the definition functions on real store objects and kernel lists. The fixture builds a node
// whose definition has a chosen type and slots holding 1, 2, 3 and so on, so a value read back
// tells which slot it came from. The tests compare sizes and answers with a table, take values and
// body records through save and restore, and create definitions from item names. Lists left behind
// show up as a changed count of live kernel objects.
class EntityListDefinitions : public nodes_test::CurrentContainer {
protected:
    // A node whose definition is of the features' class, of the type, its slots 1, 2, 3, ...
    persistent_object* feature(std::int32_t type) {
        persistent_object* made = node(1);
        persistent_object* definition = object_create(entity_list_feature_class());
        // The type is set and the definition tied to the node before the resize, which gets only
        // the node and sizes the arrays by that type. Slot writes come last because the resize
        // gives the array its entries.
        object_word_set(definition, ENTITY_LIST_FORM, static_cast<std::uint32_t>(type));
        object_word_set(made, NODE_DEFINITION, object_id(definition));
        entity_list_definition_resize(made);
        for (std::int32_t s = 0; s < entity_list_slot_count(type); ++s)
            entity_list_slot_set(definition, s, s + 1);
        return made;
    }
    static std::vector<std::int32_t> slots(persistent_object* node) {
        const persistent_object* definition = rebuild_test::definition_of(node);
        std::vector<std::int32_t> values;
        // Goes by the array's current count, not the type's, so the extra slots of a save show up:
        // a type 4 node gives 7 values normally and 9 while a copy is saved.
        for (std::int32_t s = 0; s < entity_list_slot_array_count(definition); ++s)
            values.push_back(entity_list_slot_get(definition, s));
        return values;
    }
};

TEST_F(EntityListDefinitions, TypesSizeTheirArraysAndAnswerTheirQuestions) {
    // In the last three columns -1 marks a question that has no answer for the type. Type 6 lies
    // outside the range 1 to 5 and must give empty arrays and refusals.
    struct Case {
        std::int32_t type, slots, references, slot0, rule, end_first;
    } cases[] = {
        {1, 8, 8, 0, 1, 6}, {2, 3, 0, -1, -1, 1}, {3, 7, 6, 0, 2, 5},
        {4, 7, 6, 0, 2, 5}, {5, 1, 0, -1, -1, 0}, {6, 0, 0, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        persistent_object* node = feature(c.type);
        const persistent_object* definition = rebuild_test::definition_of(node);
        EXPECT_EQ(entity_list_slot_array_count(definition), c.slots);
        EXPECT_EQ(entity_list_reference_array_count(definition), c.references);
        // No row expects 99, so the index query and the first slot query must write their -1 even
        // when they answer false.
        std::int32_t index = 99, value = 99, pair[2] = {-7, -7};
        EXPECT_EQ(entity_list_slot0_index(c.type, &index), c.slot0 >= 0);
        EXPECT_EQ(index, c.slot0);
        EXPECT_EQ(entity_list_first_slot_get(definition, &value), c.slot0 >= 0);
        EXPECT_EQ(value, c.slot0 >= 0 ? 1 : -1);  // slot 0 holds 1
        EXPECT_EQ(entity_list_rule_slot_get(node, &value), c.rule >= 0);
        // Slot s holds s + 1, so type 3, with its rule in slot 2, must read 3.
        EXPECT_EQ(value, c.rule >= 0 ? c.rule + 1 : -1);
        EXPECT_EQ(entity_list_type_end_slots(c.type, pair), c.end_first >= 0);
        if (c.end_first >= 0) {
            EXPECT_EQ(pair[0], c.end_first);
            EXPECT_EQ(pair[1], c.end_first + 1);
        }
    }
}

TEST_F(EntityListDefinitions, ARestoreGivesBackWhatTheLastSaveKept) {
    persistent_object* node = feature(4);  // seven slots
    // Counted once the feature is built, so later differences come from the saves and the restore
    // alone.
    const std::int64_t objects = kernel_live_objects();
    std::int32_t first_values[7] = {10, 11, 12, 13, 14, 15, 16};
    std::int32_t values[7] = {20, 21, 22, 23, 24, 25, 26};
    six_list_record first_records[5], records[5];
    for (std::int32_t r = 0; r < 5; ++r)
        for (std::int32_t l = 0; l < SIX_LISTS; ++l) {
            // Opposite signs tell the two saves apart: record 2, list 3 is -23 in the first and 23
            // in the second.
            first_records[r].lists[l] = -(r * 10 + l);
            records[r].lists[l] = r * 10 + l;
        }
    EXPECT_EQ(entity_list_slots_save_restore(ENTITY_LIST_SAVED_QUERY, node, nullptr, nullptr), 0);
    EXPECT_EQ(entity_list_slots_save_restore(ENTITY_LIST_SAVE, node, first_values, first_records),
              1);
    EXPECT_EQ(entity_list_slots_save_restore(ENTITY_LIST_SAVE, node, values, records), 1);
    // Seven slots of the type plus two for the saved lists; a second save that added its own pair
    // would give 11.
    EXPECT_EQ(slots(node).size(), 9u);
    EXPECT_EQ(kernel_live_objects(), objects + 2);  // the first save's lists are gone
    EXPECT_EQ(entity_list_slots_save_restore(ENTITY_LIST_SAVED_QUERY, node, nullptr, nullptr), 1);

    std::int32_t restored[7] = {};
    six_list_record back[5];
    EXPECT_EQ(entity_list_slots_save_restore(ENTITY_LIST_RESTORE, node, restored, back), 1);
    EXPECT_EQ(std::vector<std::int32_t>(restored, restored + 7),
              std::vector<std::int32_t>(values, values + 7));
    for (std::int32_t r = 0; r < 5; ++r)
        for (std::int32_t l = 0; l < SIX_LISTS; ++l)
            EXPECT_EQ(back[r].lists[l], records[r].lists[l]) << r << " " << l;
    // The saved values come back in the caller's array only: the definition's own slots still hold
    // 1 to 7, and the two extra ones are gone.
    EXPECT_EQ(slots(node), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(kernel_live_objects(), objects);
}

TEST_F(EntityListDefinitions, ARestoreWithoutASaveIsRefusedAndChangesNothing) {
    persistent_object* node = feature(2);
    std::int32_t values[3] = {-1, -1, -1};
    six_list_record records[5];
    // The refusal is raised, not returned, so the call is wrapped and the raised code compared.
    EXPECT_EQ(testsupport::raised([&] {
                  (void)entity_list_slots_save_restore(ENTITY_LIST_RESTORE, node, values, records);
              }),
              GENERIC_ERROR_CODE);
    EXPECT_EQ(slots(node), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(values[0], -1);
}

TEST_F(EntityListDefinitions, CreationFindsItemsWritesSlotsAndRegistersTheDefinition) {
    (void)container_record_create(current_container(), nullptr);
    const std::int32_t slot_values[3] = {4, 5, 6};
    // Zeroed arguments leave each section source with lists of 0 and the reference names null;
    // type 2 has no references to name.
    entity_list_create_args args{};
    args.type = 2;
    args.item_names[0] = "0.01";
    args.item_names[1] = "2";
    args.item_names[2] = "3";
    args.slot_values = slot_values;
    args.flag = 1;
    std::uint32_t result = 99;
    persistent_object* definition = nullptr;
    std::int32_t status = -1;
    entity_list_definition_create(args, &result, &definition, &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(result, 0u);  // no current node with an identity
    for (std::int32_t k = 0; k < 3; ++k) EXPECT_NE(object_word(definition, k), 0u) << k;
    EXPECT_EQ(value_block_count(object_ref(definition, ENTITY_LIST_SLOTS)), 3);
    EXPECT_EQ(value_block_elements(object_ref(definition, ENTITY_LIST_SLOTS))[2], 6u);
    // The whole word is compared: 0x10 | 0x2 = 0x12, so bit 0x4 must be clear, the module setting
    // being off, and the change byte above must be 0.
    EXPECT_EQ(object_word(definition, ENTITY_LIST_FLAGS),
              ENTITY_LIST_FLAG_NUMBERED | ENTITY_LIST_FLAG_SOLID);
    std::int32_t values[3] = {};
    EXPECT_EQ(engine_definition_current(values), definition);
    EXPECT_EQ(values[0], ENTITY_LIST_ENGINE_FEATURE);
    EXPECT_DOUBLE_EQ(entity_list_parameter_scaled(definition), 0.01);

    // A reference that cannot be made: its code comes back and nothing is kept.
    const std::int32_t type3_slots[7] = {};
    // Only the third name is malformed, its operator lacking an operand; the items are still those
    // that worked in the first call.
    const char* names[6] = {"1", "2", "3 +", "4", "5", "6"};
    args.type = 3;
    args.slot_values = type3_slots;
    args.reference_names = names;
    entity_list_definition_create(args, &result, &definition, &status);
    EXPECT_NE(status, 0);
    // The pointer still held the type 2 definition before this call, so null shows that a failed
    // creation resets it.
    EXPECT_EQ(definition, nullptr);
}

}  // namespace
