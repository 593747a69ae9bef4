// Models with nodes in the older layouts, written at older stored versions and restored through
// the real walk, where the model upgrade runs the rebuild module's steps from its rows: nodes of
// version 22 without a definition get one of their type's class, every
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
#include "archive/format.h"
#include "entitydb/session.h"
#include "services/objstore/objstore_container.h"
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
// The classes the supply gives the marking and grid nodes, made here with a class operation 11
// that records the conversion (the upgrade takes classes of these names that exist).
void supplied_classes_define() {
    for (const char* name : {DEFINITION_CLASS_A, MODULE_CLASS_15})
        if (class_by_name(name) == CLASS_NONE) {
            const class_id made =
                class_define(name, definition_root_class(), DEFINITION_SUPPLIED_WORDS);
            class_op_set_11(made, conversion_recorded);
        }
}

class UpgradeStepsRestore : public ::testing::Test {
protected:
    void SetUp() override {
        model_builder_start();
        supplied_classes_define();
    }

    // A model with a body and nodes of the types, without definitions (the layout of version 22
    // and older), written at the version.
    std::string older_model(std::int32_t version, const std::vector<fixed_text>& types,
                            void (*node_made)(persistent_object* node) = nullptr) {
        std::vector<described_entity> entities;
        description_error error;
        EXPECT_TRUE(model_description_parse("box 1 1  0 0 0  1 1 1\n", &entities, &error));
        const std::string path =
            dir.file("nodes" + std::to_string(version) + "_" + std::to_string(++files) + ".mdl");
        std::uint32_t model = 0;
        EXPECT_EQ(model_build(entities, path, &model), 0);
        set_current_container_raw(model);
        if (model_file_record_of(model) == nullptr) (void)model_file_record_create(model);
        const std::uint32_t record_handle = model_record_create(model, nullptr);
        model_record_link(record_handle);
        persistent_object* record = model_record_of_handle(record_handle);
        session_current_model_set(record);
        for (std::size_t k = 0; k < types.size(); ++k) {
            persistent_object* node = nullptr;
            node_create_in_model(record, &node);
            object_word_set(node, NODE_ORDER_KEY, static_cast<std::uint32_t>(k + 1));
            node_type_name_set(node, types[k].text);
            if (node_made != nullptr) node_made(node);
        }
        object_word_set(record, MODEL_RECORD_NEXT_KEY,
                        static_cast<std::uint32_t>(types.size() + 1));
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
    std::int32_t files = 0;
};

TEST_F(UpgradeStepsRestore, EachVersionRunsTheStepsMeantForIt) {
    const std::vector<fixed_text> types = {type_name_def_a, type_name_def_c, type_name_def_a};
    // Version 22: each node gets a definition of its type's class, then each node's class
    // converts itself once, in the model's order.
    conversions.clear();
    Restored restored = restore(older_model(22, types));
    ASSERT_NE(restored.model, 0u) << restored.code;
    std::vector<persistent_object*> nodes = nodes_of(restored.model);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(definition_class_of(nodes[0]), class_by_name(DEFINITION_CLASS_A));
    EXPECT_EQ(definition_class_of(nodes[1]), class_by_name(MODULE_CLASS_15));
    EXPECT_EQ(definition_class_of(nodes[2]), class_by_name(DEFINITION_CLASS_A));
    using conversion_list = std::vector<std::pair<std::uint32_t, std::int32_t>>;
    EXPECT_EQ(conversions, (conversion_list{{1u, 22}, {2u, 22}, {3u, 22}}));
    model_unload(restored.model);

    // The current version runs no step.
    conversions.clear();
    restored = restore(older_model(ARCHIVE_VERSION_CURRENT, types));
    ASSERT_NE(restored.model, 0u) << restored.code;
    nodes = nodes_of(restored.model);
    ASSERT_EQ(nodes.size(), 3u);
    for (persistent_object* node : nodes) EXPECT_EQ(definition_class_of(node), CLASS_NONE);
    EXPECT_TRUE(conversions.empty());
    model_unload(restored.model);

    // A node of version 22 without definition whose type has no class: the restore is refused
    // with the generic error and leaves nothing loaded.
    const std::string refused = older_model(22, {type_name_def_a, type_name_t2});
    restored = restore(refused);
    EXPECT_EQ(restored.model, 0u);
    EXPECT_EQ(restored.code, GENERIC_ERROR_CODE);
    EXPECT_FALSE(container_exists_by_name(refused.c_str()));
}

// The records section of an archive of version 22 cut short at every length inside its node
// records: each is refused with its code and nothing of it stays in the store.
TEST_F(UpgradeStepsRestore, AnOlderArchiveCutShortInsideItsNodesIsRefused) {
    const std::string path = older_model(22, {type_name_def_a, type_name_def_c});
    const std::string good = testsupport::read_file(path);
    // The directory is read from a copy stamped with the current version (the layouts are the
    // same; the directory reader of the tests reads current files).
    std::string stamped = good;
    const std::int16_t current = ARCHIVE_VERSION_CURRENT;
    std::memcpy(stamped.data() + ARCHIVE_AT_VERSION, &current, sizeof current);
    const std::string stamped_path = dir.file("stamped.mdl");
    testsupport::write_file(stamped_path, stamped);
    std::size_t at = 0;
    std::uint32_t size = 0;
    for (const archive_testing::Entry& entry : archive_testing::directory_of(stamped_path))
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

// Regression: nodes whose definitions (made without an owner, as every creation path makes them)
// hold a double and refer to a value object of their own, saved at the current version and
// restored. The definitions came back as stubs of no model, their words lost; found when the
// upgrade steps could not be tested through an archive. Each comes back whole, with its value.
TEST_F(UpgradeStepsRestore, NodeDefinitionsComeBackWhole) {
    static const class_id value_class = class_define("roundtrip_value", CLASS_NONE, 2);
    // The definition's own words after the root class's: a reference, then a double.
    static const std::int32_t at = class_word_count(definition_root_class());
    static const class_id definition_class = [] {
        const class_id cls = class_define("roundtrip_definition", definition_root_class(), 3);
        class_word_kinds_set(cls, at, 1, WORD_REF);
        return cls;
    }();
    static std::int32_t made = 0;
    made = 0;
    const auto define = [](persistent_object* node) {
        ++made;
        persistent_object* definition = object_create(definition_class);
        object_double_set(definition, at + 1, 1.5 * made);
        persistent_object* value = object_create(value_class);
        object_double_set(value, 0, 10.0 * made);
        object_ref_set(definition, at, value);
        object_ref_set(node, NODE_DEFINITION, definition);
    };
    const Restored restored =
        restore(older_model(ARCHIVE_VERSION_CURRENT, {type_name_t2, type_name_t2}, define));
    ASSERT_NE(restored.model, 0u) << restored.code;
    const std::vector<persistent_object*> nodes = nodes_of(restored.model);
    ASSERT_EQ(nodes.size(), 2u);
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        SCOPED_TRACE(k);
        const persistent_object* definition = object_ref(nodes[k], NODE_DEFINITION);
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(object_is_stub(definition), 0);
        EXPECT_EQ(definition->class_id, definition_class);
        EXPECT_EQ(object_double(definition, at + 1), 1.5 * static_cast<double>(k + 1));
        const persistent_object* value = object_ref(definition, at);
        ASSERT_NE(value, nullptr);
        ASSERT_EQ(object_is_stub(value), 0);
        EXPECT_EQ(object_double(value, 0), 10.0 * static_cast<double>(k + 1));
    }
    model_unload(restored.model);
}

}  // namespace
