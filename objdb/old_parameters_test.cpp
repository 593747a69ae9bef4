// The batch of an upgrade's old parameters: a second definition of a name is dropped and the
// first wins, a division by zero takes a fixed value, marked entries give marked items, and a
// round that cannot be repaired ends with its report and leaves the container as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/nodes/expressions.h"
#include "model/nodes/expressions_test_support.h"
#include "objdb/containers.h"
#include "objdb/item_listing_testing.h"
#include "objdb/objdb.h"
#include "objdb/old_parameters.h"
#include "services/shared/model_services.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace {

using item_testing::item_listing;
using item_testing::objects_held;
using testsupport::raised_or_aborted;

class OldParameters : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        startup_object_services();
        id = container_create("upgraded", nullptr);
        record = store_handle_object(container_record_create(id, nullptr));
    }
    double value_of(const char* name) const {
        persistent_object* item = item_find(record, name);
        return item != nullptr ? object_double(item, ITEM_VALUE) : -1.0;
    }
    std::uint32_t id = 0;
    persistent_object* record = nullptr;
};

TEST_F(OldParameters, RoundsRepairWhatTheyCanAndTheFirstOfANameWins) {
    std::vector<old_parameter_entry> entries = {
        {"len = 5", nullptr, 0, nullptr},
        {"len = 8", nullptr, 0, nullptr},          // the same name again: dropped
        {"ratio = len / 0", nullptr, 1, nullptr},  // fixed, and marked
        {"area = len * ratio", nullptr, 0, nullptr},
    };
    old_parameter_batch(id, &entries);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text, "len = 5");
    EXPECT_DOUBLE_EQ(value_of("len"), 5.0);
    EXPECT_DOUBLE_EQ(value_of("ratio"), 1.0);
    EXPECT_DOUBLE_EQ(value_of("area"), 5.0);
    for (const old_parameter_entry& entry : entries) ASSERT_NE(entry.item, nullptr) << entry.text;
    EXPECT_NE(object_word(entries[1].item, ITEM_FLAGS) & ITEM_FLAG_MARK, 0u);
    EXPECT_EQ(object_word(entries[0].item, ITEM_FLAGS) & ITEM_FLAG_MARK, 0u);
}

TEST_F(OldParameters, ARoundThatCannotBeRepairedEndsWithItsReportAndChangesNothing) {
    const auto listing = item_listing(id);
    const std::int64_t objects = objects_held();
    // A text that does not read and has no old parameter to rebuild it from.
    std::vector<old_parameter_entry> entries = {{"fine = 2", nullptr, 0, nullptr},
                                                {"broken = 1 +", nullptr, 0, nullptr}};
    EXPECT_NE(raised_or_aborted([&] { old_parameter_batch(id, &entries); }), 0);
    EXPECT_EQ(item_listing(id), listing);
    EXPECT_EQ(objects_held(), objects);
    EXPECT_EQ(item_find(record, "fine"), nullptr);
}

// The old parameters themselves: expression nodes of the current model with their own texts.
class OldParameterNodes : public expressions_test::ExpressionTrees {
protected:
    void SetUp() override {
        ExpressionTrees::SetUp();
        id = container_create("upgraded_nodes", nullptr);
        record = store_handle_object(container_record_create(id, nullptr));
    }
    std::uint32_t id = 0;
    persistent_object* record = nullptr;
};

TEST_F(OldParameterNodes, ANameWithAHashBecomesAUniqueName) {
    (void)container_item_add(record, "len", 1.0, nullptr);
    std::vector<old_parameter_entry> entries = {
        {"#len = 5", named("#len", "#len = 5"), 0, nullptr},
    };
    old_parameter_batch(id, &entries);
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_NE(entries[0].item, nullptr);
    const std::string name = item_get_name(entries[0].item);
    EXPECT_EQ(name.find('#'), std::string::npos) << name;
    EXPECT_NE(name, "len");  // taken: made unique
    EXPECT_DOUBLE_EQ(object_double(entries[0].item, ITEM_VALUE), 5.0);
}

}  // namespace
