// The restore-time routines of the model upgrade on a container of the entity database with real
// kernel bodies: the solid-body check (a body whose face carries no geometry fails it, is printed
// with its box alone and refuses the restore by its status, and the run goes on), the release of
// a numbered item that relates no group head, and the clearing of entity lists whose owners end
// at nodes of another kind.
#include "model/upgrade/restore_steps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "model/features/entity_handlers.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/upgrade_hooks.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/upgrade_steps.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "runtime/log.h"
#include "services/features/kernel_outcomes.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_testing.h"
#include "services/shared/failed_bodies.h"
#include "testsupport/capture.h"
#include "testsupport/raised.h"

namespace {

// A container of its own for each case: the bodies a case leaves in the kernel are not walked by
// the next.
class RestoreSteps : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        CurrentModel::SetUp();
        const std::string name = "restore_steps_" + std::to_string(++containers);
        container = entitydb_test::model(name.c_str());
        set_current_container_raw(container.id);
    }
    static inline std::int32_t containers = 0;
    entitydb_test::Model container;
    static kernel_tag block(double x) {
        const double corner[3] = {x, 0.0, 0.0}, size[3] = {1.0, 1.0, 1.0};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_block_make(corner, size, &made), 0);
        return made;
    }
    static kernel_tag damaged_block(double x) {
        const double corner[3] = {x, 0.0, 0.0}, size[3] = {1.0, 2.0, 3.0};
        const kernel_tag made = kernel_testing_block_bare_face(corner, size);
        EXPECT_NE(made, 0);
        return made;
    }
    static entity_tag body_entity(kernel_tag body) {
        entity_tag made = 0;
        class70_create_default(body, COMPOUND_GROUP, &made);
        EXPECT_NE(made, 0u);
        return made;
    }
    static std::int32_t check(std::string* printed) {
        std::int32_t status = -1;
        FILE* before = message_stream();
        FILE* lines = std::tmpfile();
        message_stream_set(lines);
        archive_solid_bodies_check(&status);
        message_stream_set(before);
        *printed = testsupport::stream_text(lines);
        std::fclose(lines);
        return status;
    }
    static std::size_t count_of(const std::string& text, const std::string& part) {
        std::size_t count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + 1))
            ++count;
        return count;
    }
};

// Sound solid bodies pass without a line; a body whose first face without geometry fails the
// kernel's check prints its own box only (no face box), is noted as failed and refuses the restore
// with its status; the check returns, so the batch goes on.
TEST_F(RestoreSteps, ABodyThatFailsTheCheckIsPrintedWithItsBoxAndRefused) {
    const entity_tag sound = body_entity(block(0.0));
    std::string printed;
    EXPECT_EQ(check(&printed), 0);
    EXPECT_EQ(printed.find("box"), std::string::npos) << printed;

    const kernel_tag damaged = damaged_block(5.0);
    const entity_tag failed = body_entity(damaged);
    EXPECT_EQ(check(&printed), KERNEL_OUTCOME_CHECK_FAILED);
    EXPECT_EQ(count_of(printed, ": box"), 1u) << printed;
    EXPECT_EQ(count_of(printed, "body " + std::to_string(damaged) + ": box"), 1u) << printed;
    EXPECT_TRUE(failed_body_noted(failed));
    EXPECT_FALSE(failed_body_noted(sound));
}

// The release of an item that relates no group head brings its body to the kernel's final form; an
// item that relates a head, and a number of no item, are left alone.
TEST_F(RestoreSteps, OnlyItemsWithoutAHeadAreReleased) {
    const kernel_tag sound = block(0.0), headed = block(6.0);
    for (const kernel_tag body : {sound, headed}) {
        persistent_object* item = model_item_create(numbered_item_class());
        object_set_link13(item, body);
        if (body == headed) object_related_add(item, node(1, type_name_t4.text));
    }
    kernel_tag dead = headed;
    std::int32_t error = 0;
    kernel_delete_a(&dead, &error);
    ASSERT_EQ(error, 0);

    EXPECT_EQ(testsupport::raised([&] { numbered_item_release_unrelated(&sound); }), 0);
    EXPECT_EQ(testsupport::raised([&] { numbered_item_release_unrelated(&headed); }), 0)
        << "the item of a head is not touched, though its body is gone";
    const std::int32_t nothing = 987654;
    EXPECT_EQ(testsupport::raised([&] { numbered_item_release_unrelated(&nothing); }), 0);
}

// The entity list of an entity-list node is emptied when the first of its owners ends at a node of
// no entity-list kind; it is kept when that node is of one, and a node short of either list is
// left as it is.
TEST_F(RestoreSteps, EntityListsOfOwnersOfAnotherKindAreCleared) {
    static const class_id definitions = [] {
        const class_id made =
            class_define("restore_steps_test_list_definition", definition_root_class(), 8);
        (void)attr_define(made, ENTITY_LIST_MARK_ATTRIBUTE, ATTR_INT, ATTR_ARRAY, CLASS_NONE, 0);
        (void)attr_define(made, ENTITY_LIST_NODES_ATTRIBUTE, ATTR_INT, ATTR_ARRAY, CLASS_NONE, 0);
        return made;
    }();
    auto array = [](persistent_object* definition, const char* name) {
        return attr_key_by_name(definition->class_id, name);
    };
    auto list_node = [&](std::vector<std::int32_t> entities, const char* owner_type) {
        persistent_object* made = node(2, type_name_conv8.text);
        persistent_object* definition = object_create(definitions);
        object_word_set(made, NODE_DEFINITION, object_id(definition));
        const auto count = static_cast<std::int32_t>(entities.size());
        (void)attr_array_resize(definition, array(definition, ENTITY_LIST_MARK_ATTRIBUTE), count);
        if (count > 0)
            attr_array_set(definition, array(definition, ENTITY_LIST_MARK_ATTRIBUTE), 0, count,
                           entities.data());
        if (owner_type != nullptr) {
            persistent_object* end = node(3, owner_type);
            persistent_object* link = nullptr;
            one_ended_link_create(end, 0, 0, &link);
            const auto handle = static_cast<std::int32_t>(object_to_handle(link));
            attr_array_set(definition, array(definition, ENTITY_LIST_NODES_ATTRIBUTE), 0, 1,
                           &handle);
        }
        return made;
    };
    const struct {
        const char* what;
        std::vector<std::int32_t> entities;
        const char* owner_type;
        std::int32_t left;
    } cases[] = {
        {"an owner of another kind", {11, 12}, type_name_t4.text, 0},
        {"an owner of an entity-list kind", {11, 12}, "SURFACE_LIST", 2},
        {"no owner", {11, 12}, nullptr, 2},
        {"no entities", {}, type_name_t4.text, 0},
    };
    std::vector<persistent_object*> nodes;
    for (const auto& c : cases) nodes.push_back(list_node(c.entities, c.owner_type));
    upgrade_clear_unrelated_lists(model);
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        SCOPED_TRACE(cases[k].what);
        persistent_object* definition = object_ref(nodes[k], NODE_DEFINITION);
        EXPECT_EQ(attr_array_count(definition, array(definition, ENTITY_LIST_MARK_ATTRIBUTE)),
                  cases[k].left);
    }
}

}  // namespace
