// Containers and items, and the model records around their reads and writes: natural name order,
// lookups by quoted and qualified names, generated names, locks, sorting; merging model records,
// relinking the node chain after a read, link end slots as stored, and the typed accessors of
// instance nodes. Round trips through real archives are in archive/model_sections_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "entitydb/session.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

class ContainerItems : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        startup_object_services();
    }
    // A loaded container of that name with its record.
    static persistent_object* container_named(const char* name) {
        const std::uint32_t id = container_create(name, nullptr);
        return store_handle_object(container_record_create(id, nullptr));
    }
    static std::vector<std::string> names_of(persistent_object** items, std::int32_t count) {
        std::vector<std::string> names;
        for (std::int32_t at = 0; at < count; ++at) names.emplace_back(item_get_name(items[at]));
        return names;
    }
};

TEST(NaturalOrder, DigitRunsCompareAsNumbersOfAnyLength) {
    struct Case {
        const char* first;
        const char* second;
        int sign;
    };
    const Case cases[] = {
        {"d2", "d10", -1},
        {"d10", "d2", 1},
        {"d01", "d1", 0},
        {"d", "d1", -1},
        {"d1x", "d1", 1},
        {"a9b", "a09c", -1},
        // Runs of 30 digits: read as numbers they would overflow any integer.
        {"n123456789012345678901234567890", "n123456789012345678901234567891", -1},
        {"n999999999999999999999999999999", "n1000000000000000000000000000000", -1},
        {"n000000000000000000000000000007", "n7", 0},
        {"\xe9", "e", 1},  // bytes compare unsigned
    };
    for (const Case& c : cases) {
        const std::int32_t answer = name_natural_compare(c.first, c.second);
        EXPECT_EQ((answer > 0) - (answer < 0), c.sign) << c.first << " / " << c.second;
    }
}

TEST_F(ContainerItems, NamesFindItemsHereAndInOtherContainers) {
    persistent_object* here = container_named("here.mdl");
    persistent_object* there = container_named("there.mdl");
    persistent_object* width = container_item_add(here, "width", 2.5, nullptr);
    persistent_object* depth = container_item_add(there, "depth", 7.0, "3 + 4");
    EXPECT_EQ(item_find(here, "width"), width);
    EXPECT_EQ(item_find(here, "depth"), nullptr);
    // A qualified name finds the item of the other loaded container, quoted or not.
    EXPECT_EQ(item_find(here, "there.mdl::depth"), depth);
    EXPECT_EQ(item_find(here, "\"there.mdl\"::depth"), depth);
    EXPECT_EQ(item_find(here, "gone.mdl::depth"), nullptr);
    EXPECT_EQ(container_id_by_name("\"there.mdl\""), container_by_name("there.mdl"));
    EXPECT_EQ(container_id_by_name("\"\""), 0u);
    EXPECT_STREQ(item_get_string2(depth), "3 + 4");
    EXPECT_EQ(object_double(depth, ITEM_VALUE), 7.0);
    EXPECT_EQ(item_container_id(depth), container_by_name("there.mdl"));
    // A name taken already is refused and adds nothing.
    EXPECT_EQ(raised([&] { (void)container_item_add(here, "width", 1.0, nullptr); }),
              GENERIC_ERROR_CODE);
    EXPECT_EQ(container_item_count(container_by_name("here.mdl")), 1);
}

TEST_F(ContainerItems, GeneratedNamesSkipTakenOnesAndSortingOrdersNaturally) {
    persistent_object* record = container_named("names.mdl");
    for (const char* name : {"p0", "p1", "p3", "d10", "d2", "d1"})
        (void)container_item_add(record, name, 0.0, nullptr);
    char* first = item_name_generate(record, nullptr);
    char* second = item_name_generate(record, nullptr);
    EXPECT_STREQ(first, "p2");
    EXPECT_STREQ(second, "p4");
    EXPECT_EQ(object_word(record, CONTAINER_RECORD_NAME_COUNTER), 5u);
    mem_free(first);
    mem_free(second);

    const std::uint32_t id = container_by_name("names.mdl");
    std::int32_t count = 0;
    persistent_object** items = nullptr;
    container_items_sorted(id, 0, &count, &items);
    EXPECT_EQ(names_of(items, count),
              (std::vector<std::string>{"d1", "d2", "d10", "p0", "p1", "p3"}));
    mem_free(items);
    container_items_sorted(id, 2, &count, &items);
    EXPECT_EQ(names_of(items, count),
              (std::vector<std::string>{"d1", "d2", "d10", "p3", "p1", "p0"}));
    mem_free(items);
    EXPECT_EQ(raised([&] { container_items_sorted(id, 3, &count, &items); }), GENERIC_ERROR_CODE);
}

TEST_F(ContainerItems, LocksRefuseDrivenAndQualifiedItems) {
    persistent_object* record = container_named("locks.mdl");
    persistent_object* plain = container_item_add(record, "plain", 1.0, nullptr);
    persistent_object* driven = container_item_add(record, "driven", 1.0, nullptr);
    persistent_object* qualified = container_item_add(record, "other::q", 1.0, nullptr);
    object_word_set(driven, ITEM_STATE, ITEM_STATE_DRIVEN);
    EXPECT_EQ(item_lock_set(driven, 1), CONTAINER_ITEM_DRIVEN);
    EXPECT_EQ(item_lock_set(qualified, 1), CONTAINER_ITEM_QUALIFIED);
    EXPECT_EQ(item_lock_get(driven) | item_lock_get(qualified), 0);
    EXPECT_EQ(item_lock_set(plain, 1), 0);
    EXPECT_NE(item_lock_get(plain), 0);
    EXPECT_NE(container_is_modified(container_by_name("locks.mdl")), 0);
    EXPECT_EQ(item_lock_set(plain, 0), 0);
    EXPECT_EQ(item_lock_get(plain), 0);
}

TEST_F(ContainerItems, UnlinkedRecordsLeaveTheRegistryAndTakeTheirItems) {
    persistent_object* older = container_named("older.mdl");
    persistent_object* newer = container_named("newer.mdl");
    persistent_object* item = container_item_add(newer, "x", 1.0, nullptr);
    EXPECT_EQ(container_registry_newest(), newer);
    container_record_unlink(object_to_handle(newer));
    EXPECT_EQ(object_is_valid(item), 0);
    EXPECT_EQ(container_registry_newest(), older);
    EXPECT_EQ(container_registry_current_record(), nullptr);
    EXPECT_EQ(container_by_id(container_by_name("newer.mdl")), nullptr);
}

// ---- Model records
// ----------------------------------------------------------------------------------

class ModelIo : public ContainerItems {
protected:
    static persistent_object* model_numbered(std::uint32_t number) {
        persistent_object* model = model_record_of_handle(model_record_create(number, nullptr));
        session_current_model_set(model);
        return model;
    }
    static persistent_object* node_keyed(persistent_object* model, std::int32_t key) {
        persistent_object* node = nullptr;
        node_create_in_model(model, &node);
        object_word_set(node, NODE_ORDER_KEY, static_cast<std::uint32_t>(key));
        return node;
    }
    static std::vector<std::int32_t> keys_of(persistent_object* model) {
        std::vector<std::int32_t> keys;
        for (persistent_object* node = object_at(object_word(model, MODEL_RECORD_FIRST_NODE));
             node != nullptr; node = object_at(object_word(node, MODEL_NODE_NEXT)))
            keys.push_back(static_cast<std::int32_t>(object_word(node, NODE_ORDER_KEY)));
        return keys;
    }
};

TEST_F(ModelIo, MergedNodesTakeKeysAfterTheReceiversAndJoinItsRing) {
    persistent_object* receiver = model_numbered(1);
    persistent_object* kept = node_keyed(receiver, 4);
    object_word_set(receiver, MODEL_RECORD_NEXT_KEY, 10);
    persistent_object* merged = model_numbered(2);
    for (std::int32_t key = 1; key <= 3; ++key) (void)node_keyed(merged, key);
    persistent_object* item = numbered_item_create_valued();
    model_records_merge(receiver, merged);
    EXPECT_EQ(keys_of(receiver), (std::vector<std::int32_t>{4, 11, 12, 13}));
    EXPECT_EQ(object_word(receiver, MODEL_RECORD_NEXT_KEY), 14u);
    EXPECT_EQ(object_is_valid(merged), 0);
    // The ring: the first node's previous word names the last one.
    persistent_object* last = object_at(object_word(kept, MODEL_NODE_PREVIOUS));
    EXPECT_EQ(object_word(last, NODE_ORDER_KEY), 13u);
    EXPECT_EQ(object_model_get(item), receiver);
    EXPECT_EQ(object_at(object_word(receiver, MODEL_RECORD_NUMBERED)), item);

    // Into a model without nodes the merged chain comes unchanged.
    persistent_object* empty = model_numbered(3);
    persistent_object* other = model_numbered(4);
    for (std::int32_t key = 5; key <= 6; ++key) (void)node_keyed(other, key);
    model_records_merge(empty, other);
    EXPECT_EQ(keys_of(empty), (std::vector<std::int32_t>{5, 6}));
    EXPECT_EQ(object_word(empty, MODEL_RECORD_NEXT_KEY), 7u);
}

TEST_F(ModelIo, RelinkingGivesEachNodeItsPredecessor) {
    persistent_object* model = model_numbered(1);
    persistent_object* alone = node_keyed(model, 1);
    object_word_set(alone, MODEL_NODE_PREVIOUS, 0);
    model_node_chain_relink(model);
    EXPECT_EQ(object_at(object_word(alone, MODEL_NODE_PREVIOUS)), alone);
    persistent_object* second = node_keyed(model, 2);
    persistent_object* third = node_keyed(model, 3);
    for (persistent_object* node : {alone, second, third})
        object_word_set(node, MODEL_NODE_PREVIOUS, 0);
    model_node_chain_relink(model);
    EXPECT_EQ(object_at(object_word(alone, MODEL_NODE_PREVIOUS)), third);
    EXPECT_EQ(object_at(object_word(third, MODEL_NODE_PREVIOUS)), second);
    EXPECT_EQ(object_at(object_word(second, MODEL_NODE_PREVIOUS)), alone);
}

TEST_F(ModelIo, AnEmptyLinkSlotIsStoredAsMinusOneAndReadBackAsNone) {
    persistent_object* model = model_numbered(1);
    persistent_object* node = node_keyed(model, 1);
    persistent_object* one = model_item_create(link_one_ended_class());
    persistent_object* two = model_item_create(link_two_ended_class());
    object_word_set(one, LINK_END_NODE, object_id(node));
    object_word_set(two, LINK_END_NODE, object_id(node));
    object_word_set(two, LINK_END_NODE_B, object_id(node));
    const std::vector<persistent_object*> links = model_save_prepare(model);
    EXPECT_EQ(links.size(), 2u);
    EXPECT_EQ(static_cast<std::int32_t>(object_word(one, LINK_ONE_SLOT)), -1);
    EXPECT_EQ(static_cast<std::int32_t>(object_word(two, LINK_TWO_SLOT_A)), -1);
    EXPECT_EQ(static_cast<std::int32_t>(object_word(two, LINK_TWO_SLOT_B)), -1);
    model_save_finish(links);
    EXPECT_EQ(object_word(one, LINK_ONE_SLOT), 0u);
    EXPECT_EQ(object_word(two, LINK_TWO_SLOT_A), 0u);
    EXPECT_EQ(object_word(two, LINK_TWO_SLOT_B), 0u);
}

// ---- Instance nodes
// ---------------------------------------------------------------------------------

class TypedAccessors : public ModelIo {
protected:
    static persistent_object* instance(persistent_object* model, std::int32_t a, std::int32_t b) {
        persistent_object* node = node_keyed(model, 0);
        node_type_name_set(node, type_name_t8.text);
        persistent_object* definition = object_create(definition_class(1));
        object_word_set(node, NODE_DEFINITION, object_id(definition));
        node_t8_position_set(node, a, b);
        return node;
    }
};

TEST_F(TypedAccessors, InstancesCompareByTheirPositionPairs) {
    persistent_object* model = model_numbered(1);
    persistent_object* n25 = instance(model, 2, 5);
    persistent_object* n30 = instance(model, 3, 0);
    persistent_object* n31 = instance(model, 3, 1);
    persistent_object* n32 = instance(model, 3, 2);
    EXPECT_EQ(node_t8_position_compare(&n25, &n30), -1);
    EXPECT_EQ(node_t8_position_compare(&n31, &n32), -1);
    EXPECT_EQ(node_t8_position_compare(&n32, &n31), 1);
    EXPECT_EQ(node_t8_position_compare(&n30, &n30), 0);
    persistent_object* plain = node_keyed(model, 9);
    EXPECT_EQ(raised([&] { (void)node_t8_position_compare(&n25, &plain); }), GENERIC_ERROR_CODE);
    EXPECT_TRUE(node_type_is_t8(n25));
    node_type_name_set(plain, type_name_t11.text);
    EXPECT_TRUE(object_type_is_t11(object_to_handle(plain)));
    EXPECT_FALSE(object_type_is_t13(object_to_handle(plain)));
    EXPECT_FALSE(object_type_is_t11(0));
}

// Two instances whose definitions refer to each other's nodes: the chain never ends, and the walk
// stops after as many steps as the model has nodes.
TEST_F(TypedAccessors, AnInstanceChainInACircleIsRefused) {
    persistent_object* model = model_numbered(1);
    persistent_object* first = instance(model, 0, 0);
    persistent_object* second = instance(model, 0, 1);
    persistent_object* back_a = node_keyed(model, 2);
    persistent_object* back_b = node_keyed(model, 3);
    object_word_set(back_a, MODEL_NODE_REFERENCE, object_id(second));
    object_word_set(back_b, MODEL_NODE_REFERENCE, object_id(first));
    object_word_set(object_at(object_word(first, NODE_DEFINITION)), T8_DEFINITION_REFERENCE,
                    object_id(back_a));
    object_word_set(object_at(object_word(second, NODE_DEFINITION)), T8_DEFINITION_REFERENCE,
                    object_id(back_b));
    persistent_object* end = nullptr;
    EXPECT_EQ(raised([&] { node_t8_chain_end(first, &end); }), OBJECT_CHAIN_BROKEN);
    // Broken open, the chain ends at the first node of another type.
    object_word_set(back_b, MODEL_NODE_REFERENCE, object_id(back_a));
    node_t8_chain_end(first, &end);
    EXPECT_EQ(end, back_a);
}

// ---- Parameter tables
// ---------------------------------------------------------------------------------

TEST_F(ModelIo, ParameterTableRowsKeepShortLabelsAndCompact) {
    parameter_table_clear();
    EXPECT_TRUE(parameter_table_label_set(0, "ten chars!"));
    EXPECT_FALSE(parameter_table_label_set(0, "eleven char"));
    EXPECT_FALSE(parameter_table_label_set(0, ""));
    EXPECT_STREQ(parameter_table_label_get(0), "ten chars!");
    for (std::int32_t row = 0; row < 5; ++row) {
        const std::string name = "n" + std::to_string(row + 1);
        parameter_table_name_set(row, name.c_str());
        EXPECT_TRUE(parameter_table_label_set(row, ("L" + std::to_string(row + 1)).c_str()));
    }
    parameter_table_name_set(2, nullptr);  // row 3 of 5 cleared
    parameter_table_compact();
    std::vector<std::string> rows;
    const char* name = nullptr;
    for (std::int32_t row = 0; parameter_table_name_get(row, &name) != 0; ++row)
        rows.push_back(std::string(name) + "/" + parameter_table_label_get(row));
    EXPECT_EQ(rows, (std::vector<std::string>{"n1/L1", "n2/L2", "n4/L4", "n5/L5"}));
    EXPECT_EQ(parameter_table_name_get(4, &name), 0);
    EXPECT_EQ(parameter_table_name_get(PARAMETER_TABLE_ROWS, &name), 0);

    std::int32_t mode = 7, read = -1;
    parameter_table_mode_set(&mode);
    parameter_table_mode_get(&read);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(parameter_table_mode_put(3), 3);
    parameter_table_mode_get(&read);
    EXPECT_EQ(read, 3);
}

// A table saved into the model and loaded back: the rows name the container's items, the prompts
// and mode come back, and the table object is gone after the load.
TEST_F(ModelIo, ParameterTableSavedIntoTheModelLoadsBack) {
    const std::uint32_t id = container_create("table.mdl", nullptr);
    persistent_object* record = store_handle_object(container_record_create(id, nullptr));
    (void)container_item_add(record, "width", 3.0, nullptr);
    (void)container_item_add(record, "depth", 4.0, nullptr);
    set_current_container_raw(id);
    persistent_object* model = model_numbered(id);
    parameter_table_clear();
    parameter_table_name_set(0, "depth");
    EXPECT_TRUE(parameter_table_label_set(0, "D"));
    parameter_table_name_set(1, "width");
    EXPECT_TRUE(parameter_table_label_set(1, "W"));
    parameter_table_text_set(1, "the plate's sizes");
    (void)parameter_table_mode_put(2);
    parameter_table_save();
    ASSERT_NE(object_word(model, MODEL_RECORD_ITEMS), 0u);
    parameter_table_clear();
    (void)parameter_table_mode_put(0);
    ASSERT_EQ(parameter_table_load(object_to_handle(model)), 1);
    const char* text = nullptr;
    ASSERT_EQ(parameter_table_name_get(0, &text), 1);
    EXPECT_STREQ(text, "depth");
    ASSERT_EQ(parameter_table_name_get(1, &text), 1);
    EXPECT_STREQ(text, "width");
    EXPECT_STREQ(parameter_table_label_get(1), "W");
    ASSERT_EQ(parameter_table_text_get(1, &text), 1);
    EXPECT_STREQ(text, "the plate's sizes");
    std::int32_t mode = -1;
    parameter_table_mode_get(&mode);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(object_word(model, MODEL_RECORD_ITEMS), 0u);
    EXPECT_EQ(parameter_table_load(object_to_handle(model)), 0);
}

}  // namespace
