// Models with nodes in the older layouts, written at older stored versions and restored through
// the real walk with the upgrade's test switch running the rebuild module's steps as the model
// upgrade will: nodes of version 22 without a definition get one of their type's class, every
// node's class converts itself once for versions up to 27, the current version runs no step; and
// an older archive cut short inside its node records is refused with its code, leaving the store
// as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_test_support.h"
#include "entitydb/session.h"
#include "model/classes/classes.h"
#include "model/nodes/nodes.h"
#include "model/nodes/upgrade_hooks.h"
#include "model/rebuild/upgrade_steps.h"
#include "objdb/class_ops.h"
#include "objdb/objdb.h"
#include "services/model_data/model_data.h"
#include "testsupport/files.h"
#include "tools/model_builder.h"

namespace {

// The nodes whose class converted itself: (order key, version), in order.
std::vector<std::pair<std::uint32_t, std::int32_t>> conversions;
std::int32_t conversion_recorded(persistent_object* node, std::int32_t version) {
    conversions.emplace_back(object_word(node, NODE_ORDER_KEY), version);
    return 0;
}
class_id converting_class() {
    static const class_id cls = [] {
        const class_id made =
            class_define("upgrade_restore_test_converting", definition_root_class(), 8);
        class_op_set_11(made, conversion_recorded);
        return made;
    }();
    return cls;
}

// The steps of the versions the model upgrade gives them to.
void definitions_step(persistent_object*, std::int32_t version) {
    if (version <= 22) upgrade_definitions_supply();
}
void classes_step(persistent_object*, std::int32_t version) {
    if (version <= 27) upgrade_nodes_by_class(version);
}

class UpgradeStepsRestore : public ::testing::Test {
protected:
    void SetUp() override {
        model_builder_start();
        model_upgrade_test_switch_set(true);
        const model_upgrade_step steps[] = {definitions_step, classes_step};
        model_upgrade_test_steps_set(steps, 2);
    }
    void TearDown() override {
        model_upgrade_test_steps_set(nullptr, 0);
        model_upgrade_test_switch_set(false);
    }

    // A model with a body and three nodes: a marking node and a grid node without definitions,
    // and a node of the converting class, written at the version.
    std::string older_model(std::int32_t version) {
        std::vector<described_entity> entities;
        description_error error;
        EXPECT_TRUE(model_description_parse("box 1 1  0 0 0  1 1 1\n", &entities, &error));
        const std::string path = dir.file("nodes" + std::to_string(version) + ".mdl");
        std::uint32_t model = 0;
        EXPECT_EQ(model_build(entities, path, &model), 0);
        set_current_container_raw(model);
        if (model_file_record_of(model) == nullptr) (void)model_file_record_create(model);
        const std::uint32_t record_handle = model_record_create(model, nullptr);
        model_record_link(record_handle);
        persistent_object* record = model_record_of_handle(record_handle);
        session_current_model_set(record);
        const fixed_text types[] = {type_name_def_a, type_name_def_c, type_name_t2};
        for (std::int32_t k = 0; k < 3; ++k) {
            persistent_object* node = nullptr;
            node_create_in_model(record, &node);
            object_word_set(node, NODE_ORDER_KEY, static_cast<std::uint32_t>(k + 1));
            node_type_name_set(node, types[k].text);
            if (k == 2)
                object_word_set(node, NODE_DEFINITION,
                                object_id(object_create(converting_class())));
        }
        object_word_set(record, MODEL_RECORD_NEXT_KEY, 4);
        EXPECT_EQ(archive_save_at_version(model, path, version), 0);
        model_unload(model);
        return path;
    }
    struct Restored {
        std::uint32_t model = 0;
        message_code code = 0;
    };
    static Restored restore(const std::string& path) {
        archive_result_list list = {};
        Restored result;
        result.model = archive_run_guarded(path.c_str(), RESTORE_FULL, &list);
        result.code = archive_result_first_code(&list);
        archive_result_clear(&list);
        return result;
    }
    // The restored model's nodes in their order.
    static std::vector<persistent_object*> nodes_of(std::uint32_t model) {
        persistent_object* record =
            store_handle_object(object_word(model_file_record_of(model), MODEL_FILE_MODEL_RECORD));
        std::vector<persistent_object*> nodes;
        if (record == nullptr) return nodes;
        for (persistent_object* node = object_at(object_word(record, MODEL_RECORD_FIRST_NODE));
             node != nullptr; node = object_at(object_word(node, MODEL_NODE_NEXT)))
            nodes.push_back(node);
        return nodes;
    }
    static class_id definition_class_of(const persistent_object* node) {
        const persistent_object* definition = object_ref(node, NODE_DEFINITION);
        return definition == nullptr ? CLASS_NONE : definition->class_id;
    }

    testsupport::TempDir dir{"upgrade_steps."};
};

TEST_F(UpgradeStepsRestore, EachVersionRunsTheStepsMeantForIt) {
    const struct Row {
        std::int32_t version;
        bool supplied;  // the nodes without definition get theirs
        bool converted;
    } rows[] = {{22, true, true}, {27, false, true}, {28, false, false}};
    std::vector<std::string> paths;
    for (const Row& row : rows) paths.push_back(older_model(row.version));
    for (std::size_t at = 0; at < std::size(rows); ++at) {
        const Row& row = rows[at];
        SCOPED_TRACE(row.version);
        conversions.clear();
        const Restored restored = restore(paths[at]);
        ASSERT_NE(restored.model, 0u) << restored.code;
        const std::vector<persistent_object*> nodes = nodes_of(restored.model);
        ASSERT_EQ(nodes.size(), 3u);
        EXPECT_EQ(definition_class_of(nodes[0]),
                  row.supplied ? class_by_name(DEFINITION_CLASS_A) : CLASS_NONE);
        EXPECT_EQ(definition_class_of(nodes[1]),
                  row.supplied ? class_by_name(MODULE_CLASS_15) : CLASS_NONE);
        EXPECT_EQ(definition_class_of(nodes[2]), converting_class());
        const std::vector<std::pair<std::uint32_t, std::int32_t>> expected =
            row.converted ? std::vector<std::pair<std::uint32_t, std::int32_t>>{{3u, row.version}}
                          : std::vector<std::pair<std::uint32_t, std::int32_t>>{};
        EXPECT_EQ(conversions, expected);
        model_unload(restored.model);
    }
}

// The records section of an archive of version 22 cut short at every length inside its node
// records: each is refused with its code and nothing of it stays in the store.
TEST_F(UpgradeStepsRestore, AnOlderArchiveCutShortInsideItsNodesIsRefused) {
    const std::string path = older_model(22);
    const std::string good = testsupport::read_file(path);
    std::size_t at = 0;
    std::uint32_t size = 0;
    for (const archive_testing::Entry& entry : archive_testing::directory_of(path))
        if (entry.kind == 3) {
            at = entry.position;
            std::memcpy(&size, good.data() + at, 4);
        }
    ASSERT_GT(size, 8u);
    std::int32_t files = 0;
    for (std::uint32_t length = 1; length < size; length += length < 48 ? 1 : 5) {
        SCOPED_TRACE(length);
        std::string variant = good;
        std::memcpy(variant.data() + at, &length, 4);
        const std::string cut = dir.file("cut" + std::to_string(++files) + ".mdl");
        testsupport::write_file(cut, variant);
        const archive_testing::StoreState before = archive_testing::store_state();
        conversions.clear();
        const Restored restored = restore(cut);
        EXPECT_EQ(restored.model, 0u);
        EXPECT_NE(restored.code, 0);
        EXPECT_TRUE(archive_testing::store_state() == before);
        EXPECT_TRUE(conversions.empty()) << "no step ran on a refused archive";
    }
}

}  // namespace
