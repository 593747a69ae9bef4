// The model-version upgrade driver on a model record of a container of the entity database: the
// rows each stored version runs (the real gates of the chain, each row's step replaced by one that
// records it), the stop right after a tested row that set a status, and the entry itself seen
// through what its rows change.
#include "model/upgrade/upgrade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "access/compound.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/worksets.h"
#include "model/nodes/links.h"
#include "objdb/object_lists.h"
#include "services/kernel/kernel.h"
#include "model/nodes/nodes.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/model_data/model_data.h"
#include "startup/startup.h"

namespace {

std::vector<std::int32_t> rows_run;
std::int32_t failing_row = 0;  // the tested row that sets a status (0: none)

template <std::int32_t Row>
void row_recorded(const upgrade_call& call) {
    rows_run.push_back(Row);
    if (Row == failing_row) *call.status = 670006;
}
template <std::int32_t... Places>
std::vector<upgrade_row> recording_chain(std::integer_sequence<std::int32_t, Places...>) {
    std::vector<upgrade_row> rows(upgrade_chain(), upgrade_chain() + UPGRADE_ROW_COUNT);
    const std::vector<void (*)(const upgrade_call&)> runs = {row_recorded<Places + 1>...};
    for (std::size_t at = 0; at < rows.size(); ++at) rows[at].run = runs[at];
    return rows;
}

// The rows from first to last, and the ones listed.
std::vector<std::int32_t> span(std::int32_t first, std::int32_t last,
                               std::vector<std::int32_t> more = {}) {
    std::vector<std::int32_t> rows = std::move(more);
    for (std::int32_t row = first; row <= last; ++row) rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    return rows;
}

class UpgradeDriver : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        startup_object_services();
        const std::string name = "upgrade_driver_" + std::to_string(++models);
        container = entitydb_test::model(name.c_str());
        set_current_container_raw(container.id);
        handle = model_record_create(container.id, nullptr);
        model = model_record_of_handle(handle);
        rows_run.clear();
        failing_row = 0;
    }
    // Another model record, of a number no loaded container has, in place of the test's.
    void fresh_model() {
        handle = model_record_create(container.id + 1000 + ++records, nullptr);
        model = model_record_of_handle(handle);
        rows_run.clear();
    }
    persistent_object* numbered_item() {
        persistent_object* before = session_current_model_get();
        session_current_model_set(model);
        persistent_object* item = numbered_item_create_valued();
        session_current_model_set(before);
        return item;
    }
    std::int32_t run(const std::vector<upgrade_row>& rows, std::int32_t version) {
        std::int32_t status = 0;
        const upgrade_call call{version, model, handle, 0, &status};
        return upgrade_rows_run(rows.data(), static_cast<std::int32_t>(rows.size()), call);
    }

    static inline std::int32_t models = 0;
    std::uint32_t records = 0;
    entitydb_test::Model container;
    std::uint32_t handle = 0;
    persistent_object* model = nullptr;
};

// Each stored version runs the rows its gates let through, in order; the version-15 group (rows 7
// to 18) only on a model with a numbered item and below 16.
TEST_F(UpgradeDriver, EachVersionRunsTheRowsItsGatesLetThrough) {
    const std::vector<upgrade_row> rows =
        recording_chain(std::make_integer_sequence<std::int32_t, UPGRADE_ROW_COUNT>{});
    const struct {
        std::int32_t version;
        bool numbered;
        std::vector<std::int32_t> expected;
    } table[] = {
        {9, true, span(1, 45)},
        {15, true, span(1, 45)},
        {16, true, span(19, 45, span(1, 6))},
        {12, false, span(19, 45, span(1, 6))},
        {18, false, span(19, 45, span(1, 6))},
        {19, false, span(21, 45, span(1, 6))},
        {20, false, span(23, 35, span(37, 45, {1, 2, 3, 4, 5, 6, 21}))},
        {21, false, span(2, 6, span(37, 45))},
        {22, true, span(2, 6, span(37, 45))},
        {23, false, span(37, 45, {5, 6})},
        {27, true, span(37, 45, {5, 6})},
        {28, true, {5, 6, 44, 45}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.version);
        fresh_model();
        if (row.numbered) (void)numbered_item();
        EXPECT_EQ(run(rows, row.version), 0);
        EXPECT_EQ(rows_run, row.expected);
    }
}

// A tested row that sets a status ends the chain right after it: the later rows, the closing ones
// included, do not run, and the row is answered.
TEST_F(UpgradeDriver, ATestedRowThatFailsEndsTheChain) {
    const std::vector<upgrade_row> rows =
        recording_chain(std::make_integer_sequence<std::int32_t, UPGRADE_ROW_COUNT>{});
    failing_row = 39;
    EXPECT_EQ(run(rows, 27), 39);
    EXPECT_EQ(rows_run, span(37, 39, {5, 6}));
}

// The entry on the real chain, seen through row 5, which makes the newest numbered item the
// model's current object: nothing runs below version 9 or for a handle that names no model
// record; version 28 runs it. The session's current model is put back afterwards.
TEST_F(UpgradeDriver, TheEntryRunsNothingBelowVersion9) {
    persistent_object* item = numbered_item();
    persistent_object* other =
        model_record_of_handle(model_record_create(container.id + 900, nullptr));
    session_current_model_set(other);
    const struct {
        std::int32_t version;
        std::uint32_t handle;
        bool runs;
    } table[] = {{8, handle, false}, {28, 0, false}, {9, handle, true}, {28, handle, true}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.version);
        object_word_set(model, MODEL_RECORD_CURRENT_OBJECT, 0);
        char* message = nullptr;
        upgrade_model_from_version(row.version, row.handle, 0, &message);
        EXPECT_EQ(message, nullptr);
        EXPECT_EQ(object_word(model, MODEL_RECORD_CURRENT_OBJECT), row.runs ? object_id(item) : 0u);
        EXPECT_EQ(session_current_model_get(), other);
    }
}

// The old format is refused with a message that says so.
TEST_F(UpgradeDriver, TheOldFormatIsRefused) {
    char* message = nullptr;
    model_upgrade_check(&message);
    ASSERT_NE(message, nullptr);
    EXPECT_NE(std::strstr(message, "old format"), nullptr) << message;
    mem_free(message);
}

// The closing rows on links that carry the faces of two blocks: the face of the block that has a
// group is in it and stays on its link; the face of the block without one is printed, added to
// the working set and taken off its link. A link without entity is passed over.
class ClosingRows : public UpgradeDriver {
protected:
    persistent_object* link_carrying(entity_tag entity) {
        persistent_object* before = session_current_model_get();
        session_current_model_set(model);
        persistent_object* link = model_item_create(link_one_ended_class());
        session_current_model_set(before);
        object_word_set(link, LINK_ONE_MIRROR, entity);
        object_list_append(link, &object_words(model)[MODEL_RECORD_ONE_ENDED]);
        return link;
    }
    static entity_tag face_member(bool grouped) {
        kernel_tag body = 0;
        const double corner[3] = {0, 0, 0}, size[3] = {1, 1, 1};
        EXPECT_EQ(kernel_block_make(corner, size, &body), 0);
        if (grouped) {
            entity_tag group = 0;
            class70_create_default(body, COMPOUND_GROUP, &group);
        }
        std::int32_t count = 0;
        kernel_tag* faces = nullptr;
        EXPECT_EQ(kernel_entity_items_b(body, &count, &faces), 0);
        entity_tag face = 0;
        class70_create_default(faces[0], COMPOUND_CLASS_MEMBER, &face);
        mem_free(faces);
        return face;
    }
};

TEST_F(ClosingRows, FacesInNoGroupAreGatheredOffTheirLinks) {
    if (working_sets_store() == nullptr) working_sets_create();
    set_begin_1();
    const entity_tag grouped = face_member(true), loose = face_member(false);
    ASSERT_NE(member_group_get(grouped), 0u);
    ASSERT_EQ(member_group_get(loose), 0u);
    const entity_tag group = member_group_get(grouped);
    persistent_object* kept = link_carrying(grouped);
    persistent_object* cleared = link_carrying(loose);
    persistent_object* empty = link_carrying(0);
    // The links name no end node: no group is called for, the members stay where they are.
    upgrade_check_link_entities(model);
    EXPECT_EQ(member_group_get(grouped), group);
    EXPECT_EQ(member_group_get(loose), 0u);
    upgrade_collect_unused_compounds(model);
    EXPECT_EQ(object_word(kept, LINK_ONE_MIRROR), grouped);
    EXPECT_EQ(object_word(cleared, LINK_ONE_MIRROR), 0u);
    EXPECT_EQ(object_word(empty, LINK_ONE_MIRROR), 0u);
    EXPECT_EQ(set_member_find(loose), 1);
    EXPECT_EQ(set_member_find(grouped), 0);
}

}  // namespace
