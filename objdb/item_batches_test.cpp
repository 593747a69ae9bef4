// Batches of item definitions: the order they run in, the codes of the failed ones and that a
// failed batch leaves the container as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entitydb/attachments.h"
#include "model/nodes/expressions.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"
#include "objdb/item_batches.h"
#include "objdb/item_definitions.h"
#include "objdb/item_listing_testing.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "runtime/heap.h"
#include "services/shared/model_services.h"
#include "startup/startup.h"

namespace {

using item_testing::item_listing;
using item_testing::objects_held;

class ItemBatches : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        startup_object_services();
        const std::uint32_t id = container_create("here", nullptr);
        here = store_handle_object(container_record_create(id, nullptr));
        here_id = container_id_of_record(here);
        width = container_item_add(here, "width", 2.5, nullptr);
    }
    double value_of(const char* name) const {
        persistent_object* item = item_find(here, name);
        return item != nullptr ? object_double(item, ITEM_VALUE) : -1.0;
    }
    persistent_object* here = nullptr;
    std::uint32_t here_id = 0;
    persistent_object* width = nullptr;
};

TEST_F(ItemBatches, AFailedBatchAppliesNothingAndCodesEachFailedDefinition) {
    struct Case {
        std::vector<const char*> texts;
        std::int32_t mode;
        std::vector<message_code> codes;  // per text; 0 where it did not fail
        message_code any_parse_code;      // expected at the slot holding -1
    };
    const Case cases[] = {
        // Two definitions using each other: the one that closes the circle and the one blocked.
        {{"a = b + 1", "b = a + 1"}, 0, {ITEM_BATCH_BLOCKED, RELATION_CIRCULAR_USE}, 0},
        // A text that does not read blocks its users; a later independent one is still undone.
        {{"f = e + 1", "e = width +", "g = 3"}, 0, {ITEM_BATCH_BLOCKED, -1, 0}, 0},
        // A name of nothing.
        {{"h = nowhere * 2"}, 0, {RELATION_NO_SUCH_ITEM}, 0},
        // A nameless text without the naming mode.
        {{"k = 1", "k + 1"}, 0, {0, ITEM_NAME_MISSING}, 0},
        // A name that is there already, made twice in one batch.
        {{"m = 1", "m2 = m", "m = 2"}, 0, {0, 0, ITEM_NAME_TAKEN}, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.texts[0]);
        const std::vector<std::string> before = item_listing(here_id);
        const std::int64_t held = objects_held();
        std::int32_t failed = 0;
        std::int32_t* codes = nullptr;
        std::vector<persistent_object*> made(test.texts.size(), nullptr);
        items_define_batch(here_id, static_cast<std::int32_t>(test.texts.size()), test.texts.data(),
                           made.data(), &failed, &codes);
        ASSERT_EQ(failed, 1);
        ASSERT_NE(codes, nullptr);
        for (std::size_t at = 0; at < test.texts.size(); ++at) {
            if (test.codes[at] == -1) {
                EXPECT_NE(codes[at], 0) << at;
                EXPECT_NE(codes[at], ITEM_BATCH_BLOCKED) << at;
            } else {
                EXPECT_EQ(codes[at], test.codes[at]) << at;
            }
        }
        mem_free(codes);
        EXPECT_EQ(item_listing(here_id), before);
        EXPECT_EQ(objects_held(), held);
        EXPECT_EQ(object_word(width, ITEM_STATE) & ITEM_STATE_BATCH, 0u);
    }
}

TEST_F(ItemBatches, DefinitionsRunAfterTheOnesTheyUse) {
    const char* texts[] = {"c = d * 2", "d = width + 1", "c + d"};
    persistent_object* made[3] = {};
    std::int32_t failed = 0;
    std::int32_t* codes = nullptr;
    items_define_batch_named(here_id, 3, texts, made, &failed, &codes);
    ASSERT_EQ(failed, 0);
    EXPECT_EQ(codes, nullptr);
    EXPECT_DOUBLE_EQ(value_of("d"), 3.5);
    EXPECT_DOUBLE_EQ(value_of("c"), 7.0);
    ASSERT_NE(made[2], nullptr);
    EXPECT_DOUBLE_EQ(object_double(made[2], ITEM_VALUE), 10.5);
    EXPECT_EQ(made[0], item_find(here, "c"));
    EXPECT_EQ(made[1], item_find(here, "d"));
    // The generated name is an item name of its own.
    const std::string generated = item_get_name(made[2]);
    EXPECT_FALSE(generated.empty());
    EXPECT_EQ(item_find(here, generated.c_str()), made[2]);
}

TEST_F(ItemBatches, ARedefinitionEvaluatesItsUsersAgainInTheSameRun) {
    persistent_object* area = nullptr;
    ASSERT_EQ(item_define(here_id, "area = width * 2", &area), 0);
    persistent_object* volume = nullptr;
    ASSERT_EQ(item_define(here_id, "volume = area * 3", &volume), 0);
    ASSERT_DOUBLE_EQ(value_of("volume"), 15.0);
    // The redefinition and a new item using a user of it, given before it.
    const char* texts[] = {"total = volume + 1", "width = 10"};
    persistent_object* made[2] = {};
    std::int32_t failed = 0;
    std::int32_t* codes = nullptr;
    items_define_batch(here_id, 2, texts, made, &failed, &codes);
    ASSERT_EQ(failed, 0);
    EXPECT_EQ(made[1], nullptr);  // a redefinition makes nothing
    EXPECT_DOUBLE_EQ(value_of("width"), 10.0);
    EXPECT_DOUBLE_EQ(value_of("area"), 20.0);
    EXPECT_DOUBLE_EQ(value_of("volume"), 60.0);
    EXPECT_DOUBLE_EQ(value_of("total"), 61.0);
    for (persistent_object* item : {width, area, volume})
        EXPECT_EQ(object_word(item, ITEM_STATE) & ITEM_STATE_BATCH, 0u);

    // A failed batch leaves the redefined item and its users as they were.
    const char* failing[] = {"width = 4", "x = y", "y = x"};
    items_define_batch(here_id, 3, failing, nullptr, &failed, &codes);
    ASSERT_EQ(failed, 1);
    EXPECT_EQ(codes[0], 0);
    mem_free(codes);
    EXPECT_DOUBLE_EQ(value_of("width"), 10.0);
    EXPECT_DOUBLE_EQ(value_of("area"), 20.0);
}

TEST_F(ItemBatches, ErrorRecordsNameNoObjectTheRollbackDeleted) {
    const char* texts[] = {"p = 1", "q = p + r", "r = q"};
    std::int32_t count = 0;
    item_batch_error* errors = nullptr;
    ASSERT_EQ(item_batch_run(here, 3, texts, 0, nullptr, &count, &errors), 1);
    ASSERT_EQ(count, 2);
    std::vector<message_code> codes;
    for (std::int32_t at = 0; at < count; ++at) {
        codes.push_back(errors[at].code);
        EXPECT_GE(errors[at].index, 1);
        EXPECT_STREQ(errors[at].text, texts[errors[at].index]);
        if (errors[at].object != nullptr) {
            EXPECT_NE(object_is_valid(errors[at].object), 0);
        }
    }
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<message_code>{RELATION_CIRCULAR_USE, ITEM_BATCH_BLOCKED}));
    item_batch_errors_free(errors, count);
    EXPECT_EQ(item_find(here, "p"), nullptr);
}

}  // namespace

namespace {

TEST_F(ItemBatches, NewValuesForItemsAreOneBatch) {
    persistent_object* area = nullptr;
    ASSERT_EQ(item_define(here_id, "area = width * 2", &area), 0);
    persistent_object* height = container_item_add(here, "height", 1.0, nullptr);
    // The new height uses the new width: it runs after it, and area follows the width.
    persistent_object* items[] = {height, width};
    const char* values[] = {"width + 1", "4"};
    std::int32_t count = 0;
    item_batch_error* errors = nullptr;
    ASSERT_EQ(items_set_values(here_id, 2, items, values, &count, &errors), 0);
    EXPECT_EQ(count, 0);
    EXPECT_DOUBLE_EQ(value_of("height"), 5.0);
    EXPECT_DOUBLE_EQ(value_of("area"), 8.0);

    // A value that does not read: nothing changes; a record for that item and one for the user
    // of it that it blocks.
    const char* failing[] = {"7", "4 *"};
    ASSERT_EQ(items_set_values(here_id, 2, items, failing, &count, &errors), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(errors[0].index, 1);
    EXPECT_EQ(errors[0].object, width);
    EXPECT_EQ(errors[1].kind, ITEM_BATCH_DEPENDANT);
    EXPECT_EQ(errors[1].object, area);
    EXPECT_EQ(errors[1].code, ITEM_BATCH_BLOCKED);
    item_batch_errors_free(errors, count);
    EXPECT_DOUBLE_EQ(value_of("height"), 5.0);
    EXPECT_DOUBLE_EQ(value_of("width"), 4.0);

    // Handles of the items made, 0 for a redefinition.
    const char* texts[] = {"n = 2", "height = 3"};
    std::uint32_t handles[2] = {1, 1};
    std::int32_t failed = 0;
    std::int32_t* codes = nullptr;
    items_define_batch_handles(here_id, 2, texts, handles, &failed, &codes);
    ASSERT_EQ(failed, 0);
    EXPECT_EQ(handles[0], object_to_handle(item_find(here, "n")));
    EXPECT_EQ(handles[1], 0u);
}

TEST_F(ItemBatches, AQualifiedNameInEitherSpellingWaitsForItsDrive) {
    persistent_object* there =
        store_handle_object(container_record_create(container_create("there", nullptr), nullptr));
    (void)container_item_add(there, "depth", 7.0, "7");
    relation_state_set(RELATION_STATE_LAST);
    // The user comes first and spells the name with quotes; the drive that it waits for spells it
    // without. Run after the drive, the user reads the target through the drive's reference.
    const char* texts[] = {"uses = \"there\"::depth + 1", "there::depth = 4"};
    std::int32_t failed = -1;
    std::int32_t* codes = nullptr;
    items_define_batch(here_id, 2, texts, nullptr, &failed, &codes);
    EXPECT_EQ(failed, 0);
    mem_free(codes);
    EXPECT_DOUBLE_EQ(object_double(item_find(there, "depth"), ITEM_VALUE), 4.0);
    EXPECT_DOUBLE_EQ(value_of("uses"), 5.0);
    persistent_object* reference = nullptr;
    ASSERT_EQ(reference_exists(here, "there", "depth", &reference), 1);
    EXPECT_NE(
        attachment_has(object_to_handle(item_find(here, "uses")), object_to_handle(reference)), 0);
    relation_state_set(0);
}

TEST_F(ItemBatches, UsersInOtherContainersFollowARedefinitionThroughTheirReferences) {
    const std::uint32_t there_id = container_create("there", nullptr);
    persistent_object* there = store_handle_object(container_record_create(there_id, nullptr));
    persistent_object* depth = container_item_add(there, "depth", 7.0, "7");
    relation_state_set(RELATION_STATE_LAST);
    persistent_object* reference = reference_item_get_or_create(here, "there", depth);
    persistent_object* uses = nullptr;
    ASSERT_EQ(item_define(here_id, "uses = there::depth * 2", &uses), 0);
    persistent_object* direct = nullptr;
    ASSERT_EQ(item_define(here_id, "direct = uses + width", &direct), 0);
    EXPECT_DOUBLE_EQ(object_double(direct, ITEM_VALUE), 16.5);

    const char* texts[] = {"depth = 10"};
    std::int32_t failed = -1;
    std::int32_t* codes = nullptr;
    items_define_batch(there_id, 1, texts, nullptr, &failed, &codes);
    EXPECT_EQ(failed, 0);
    mem_free(codes);
    // The reference, its user and that user's user, each after what it uses.
    EXPECT_DOUBLE_EQ(object_double(reference, ITEM_VALUE), 10.0);
    EXPECT_DOUBLE_EQ(object_double(uses, ITEM_VALUE), 20.0);
    EXPECT_DOUBLE_EQ(object_double(direct, ITEM_VALUE), 22.5);
    for (persistent_object* item : {reference, uses, direct, depth})
        EXPECT_EQ(object_word(item, ITEM_STATE) & ITEM_STATE_BATCH, 0u);

    // A failed batch takes the followers back with it.
    const char* failing[] = {"depth = 3", "broken = nowhere"};
    items_define_batch(there_id, 2, failing, nullptr, &failed, &codes);
    EXPECT_EQ(failed, 1);
    mem_free(codes);
    EXPECT_DOUBLE_EQ(object_double(depth, ITEM_VALUE), 10.0);
    EXPECT_DOUBLE_EQ(object_double(uses, ITEM_VALUE), 20.0);
    relation_state_set(0);
}

}  // namespace
