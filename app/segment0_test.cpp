// The segment-0 handler of the entity database on real models: the pass callbacks tell every
// loaded model that a pass starts and ends.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/segment0_guard.h"
#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "entitydb/session.h"
#include "services/shared/container_passes.h"
#include "entitydb/create.h"
#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "entitydb/room_links.h"
#include "runtime/heap.h"
#include "runtime/msgcode.h"
#include "runtime/report.h"
#include "testsupport/files.h"

namespace {

using entitydb_test::Model;

class Segment0 : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        first = entitydb_test::model(dir.file("first.mdl").c_str());
        second = entitydb_test::model(dir.file("second.mdl").c_str());
    }
    void TearDown() override {
        set_current_second_raw(0);
        archive_testing::session_models_unload();
    }

    testsupport::TempDir dir{"segment0."};
    Model first{}, second{};
};

// With a second current model every loaded model is told of the pass and of its end, nested
// passes included; with none the begin tells no model, and the end of a pass never begun leaves
// the models outside any pass.
TEST_F(Segment0, APassIsToldToEveryLoadedModelOnlyWhileASecondModelIsCurrent) {
    set_current_second_raw(second.id);
    segment0_pass_begin(nullptr);
    EXPECT_EQ(container_pass_depth(first.id), 1);
    EXPECT_EQ(container_pass_depth(second.id), 1);
    segment0_pass_begin(nullptr);
    EXPECT_EQ(container_pass_depth(first.id), 2) << "a nested pass";
    segment0_pass_end(nullptr);
    segment0_pass_end(nullptr);
    EXPECT_EQ(container_pass_depth(first.id), 0);
    EXPECT_EQ(container_pass_depth(second.id), 0);

    set_current_second_raw(0);
    segment0_pass_begin(nullptr);
    EXPECT_EQ(container_pass_depth(first.id), 0);
    EXPECT_EQ(container_pass_depth(second.id), 0);
    segment0_pass_end(nullptr);
    EXPECT_EQ(container_pass_depth(first.id), 0) << "an end without a begin is ignored";
}

// Processing an entity of another model gives the current model back after the work.
TEST_F(Segment0, ProcessingAnEntityOfAnotherModelGivesTheCurrentModelBack) {
    const entity_tag entity = entitydb_test::make(second, CLASS_LINE.value);
    set_current_container_raw(first.id);
    segment0_preprocess(nullptr, entity, 0, nullptr);
    EXPECT_EQ(current_container(), first.id);
    segment0_process(nullptr, entity, 0, nullptr);
    EXPECT_EQ(current_container(), first.id);

    EXPECT_EQ(current_container(), first.id);
}

// The lines of a failed update: heading, the error's text (two more lines for a model file
// changed on disk, the code where it has no text), a separator, then what names the entity.
constexpr message_code TEXT_CODE = 991000;  // a code the test gives a text

TEST_F(Segment0, TheFailureLinesNameTheErrorAndTheEntity) {
    const entity_tag line = entitydb_test::make(second, CLASS_LINE.value);
    struct Case {
        message_code code;
        entity_tag entity;
        std::size_t lines;
        const char* last;
    };
    const Case cases[] = {
        {HANDLE_BAD_HANDLE, 0, 4, "No entity is named."},
        {641059, 0, 6, "No entity is named."},
        {999999, 0, 4, "No entity is named."},
        {HANDLE_BAD_HANDLE, 0x7ffffff0u, 4, "(no handle page)"},
    };
    for (const Case& c : cases) {
        last_error_code_set(c.code);
        const std::vector<std::string> lines = entity_update_failure_lines(c.entity);
        ASSERT_EQ(lines.size(), c.lines) << c.code;
        EXPECT_EQ(lines.back(), c.last) << c.code;
    }
    last_error_code_set(999999);
    std::vector<std::string> lines = entity_update_failure_lines(0);
    EXPECT_NE(lines[1].find("999999"), std::string::npos) << lines[1];
    static const void* const texts = message_range_register(
        TEXT_CODE, 1, [](message_code, const void*) -> const char* { return "a test text"; },
        nullptr);
    (void)texts;
    last_error_code_set(TEXT_CODE);
    lines = entity_update_failure_lines(0);
    EXPECT_EQ(lines[1], "a test text");
    lines = entity_update_failure_lines(line);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].rfind(entity_type_name(CLASS_LINE.value), 0), 0u) << lines[3];
    EXPECT_NE(lines[3].find(entity_file_name_safe(line)), std::string::npos) << lines[3];
    EXPECT_FALSE(entity_file_name_safe(line).empty());
    EXPECT_EQ(std::string(entity_file_name_safe(0x7ffffff0u)).size(), 16u);
}

// A further change noted for an annotation is dropped, one for a motion statement list noted for
// all its elements too; a pair the interpreter cannot merge, and any change of another entity,
// joins the list.
TEST_F(Segment0, AFurtherChangeIsMergedByTheEntitysClass) {
    init_module_600000();
    auto payload_count = [](entity_tag entity) {
        std::int32_t count = 0;
        persistent_object** array = nullptr;
        entity_node_payloads_get(entity, &count, &array);
        mem_free(array);
        return count;
    };
    struct Case {
        model_class cls;
        bool all_first;
        std::int32_t count;
    };
    const Case cases[] = {
        {CLASS_NOTE, false, 1},
        {CLASS_DIMENSION, false, 1},
        {CLASS_MOTION_STATEMENTS, true, 1},
        {CLASS_MOTION_STATEMENTS, false, 2},
        {CLASS_LINE, false, 2},
    };
    for (const Case& c : cases) {
        const entity_tag entity = entitydb_test::make(second, c.cls.value);
        const std::int32_t pair[2] = {3, 1}, other[2] = {4, 1};
        if (c.all_first)
            entity_node_attach(entity, node_payload_all());
        else
            entity_node_attach_pair(&entity, pair);
        entity_node_attach_pair(&entity, other);
        EXPECT_EQ(payload_count(entity), c.count) << c.cls.value;
    }
}

}  // namespace
