// Node creation and set-up on the real store and kernel: a named node's fields, the kind tables,
// the relations to inputs in order without parameter nodes and nulls, link records on the faces
// of a block from position 1, none for the kinds that keep no links, the status of the list of
// inputs, and a snapshot of a node's relation records compared after changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "entitydb/attachments.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/nodes_testing.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/rebuild_test_support.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "testsupport/raised.h"

namespace {

// The inputs and status that the probe definition's list of inputs answers.
std::vector<persistent_object*> probe_inputs;
std::int32_t probe_status = 0;

std::int32_t probe_list_inputs(persistent_object*, persistent_object*** objects, char*** labels,
                               std::int32_t* count) {
    *labels = nullptr;
    *count = static_cast<std::int32_t>(probe_inputs.size());
    *objects = nullptr;
    if (!probe_inputs.empty()) {
        *objects = static_cast<persistent_object**>(
            mem_alloc(static_cast<std::int32_t>(probe_inputs.size() * sizeof(persistent_object*))));
        std::copy(probe_inputs.begin(), probe_inputs.end(), *objects);
    }
    return probe_status;
}

class NodeCreate : public nodes_test::CurrentModel {
protected:
    // A definition of a class whose list of inputs the test chooses.
    persistent_object* probe_definition() {
        static const class_id probe = [] {
            const class_id cls =
                class_define("node_create_probe_definition", definition_root_class(), 1);
            class_op_set_06(cls, probe_list_inputs);
            return cls;
        }();
        return object_create(probe);
    }
    std::int32_t kind_of(const char* name) {
        for (std::int32_t index = 0; index < NODE_KIND_SLOT_COUNT; ++index)
            if (node_kind_name(index) != nullptr && std::string(node_kind_name(index)) == name)
                return index + 1;
        ADD_FAILURE() << "no kind " << name;
        return 0;
    }
    persistent_object* named(const char* name) {
        persistent_object* node = nullptr;
        std::int32_t status = -1;
        node_create_named(kind_of(name), 1, nullptr, &node, &status);
        EXPECT_EQ(status, 0);
        return node;
    }
    static kernel_tag block() { return rebuild_test::unit_block(); }
    static std::vector<kernel_tag> faces_of(kernel_tag body) {
        return rebuild_test::faces_of(body);
    }
};

TEST_F(NodeCreate, ANamedNodeWaitsForItsHandlerWithSideZeroAndNoOrder) {
    persistent_object* group = numbered_item_create_valued();
    persistent_object* node = nullptr;
    std::int32_t status = -1;
    node_create_named(kind_of("CUT"), 3, group, &node, &status);
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(node_type_name_get(node), "CUT");
    EXPECT_EQ(object_word(node, MODEL_NODE_SIDE_MODE), 3u << 16) << "mode 3, side 0";
    EXPECT_EQ(static_cast<std::int32_t>(object_word(node, NODE_ORDER_KEY)), -77);
    EXPECT_EQ(object_word(node, MODEL_NODE_ENTITY_CODE) & 0xFFFF, 205u);
    persistent_object* owner = nullptr;
    object_group_owner_get(node, &owner);
    EXPECT_EQ(owner, group);
    EXPECT_EQ(node_kind_index(node), kind_of("CUT"));
    node_type_name_set(node, "NO SUCH KIND");
    EXPECT_EQ(node_kind_index(node), NODE_KIND_SLOT_COUNT) << "the number of names plus 1";
    EXPECT_EQ(node_kind_name(NODE_KIND_SLOT_COUNT - 1), nullptr);
    EXPECT_EQ(node_kind_code(kind_of("INSTANCE") - 1), 58) << "the kind labelled by its reference";
}

TEST_F(NodeCreate, TheSetUpLinksEveryFaceOfTheBodyFromPositionOne) {
    persistent_object* node = named("PROTRUSION");
    persistent_object* definition = probe_definition();
    const kernel_tag body = block();
    std::int32_t status = -1;
    node_init_created(body, 2, definition, node, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(object_word(node, MODEL_NODE_RESULT), static_cast<std::uint32_t>(body));
    EXPECT_EQ(object_word(node, MODEL_NODE_SIDE_MODE) & 0xFFFF, 2u);
    EXPECT_EQ(object_word(node, NODE_DEFINITION), object_id(definition));
    const std::vector<kernel_tag> faces = faces_of(body);
    ASSERT_EQ(faces.size(), 6u);
    for (std::size_t k = 0; k < faces.size(); ++k) {
        std::int32_t first[3] = {};
        node_link_first_get(faces[k], first);
        EXPECT_EQ(first[0], static_cast<std::int32_t>(object_to_handle(node)));
        EXPECT_EQ(first[1], static_cast<std::int32_t>(k + 1));
    }

    // A copy of a node passes no source: the definition it has stays.
    node_init_created(block(), 2, nullptr, node, &status);
    EXPECT_EQ(object_word(node, NODE_DEFINITION), object_id(definition));
    // A face links one node: setting the same body up again is the generic error.
    EXPECT_EQ(testsupport::raised([&] { node_init_created(body, 2, nullptr, node, &status); }),
              GENERIC_ERROR_CODE);

    persistent_object* empty = named("CUT");
    node_init_created(0, 1, probe_definition(), empty, &status);
    EXPECT_EQ(status, 0) << "no body: nothing linked";
}

TEST_F(NodeCreate, KindsThatKeepNoLinksLeaveTheBodyAlone) {
    for (const char* name : {"AXIS", "CSYS_D", "CURVE_"}) {
        persistent_object* node = named(name);
        const kernel_tag body = block();
        std::int32_t status = -1;
        node_init_created(body, 0, probe_definition(), node, &status);
        EXPECT_EQ(status, 0);
        for (const kernel_tag face : faces_of(body)) {
            std::int32_t first[3] = {};
            node_link_first_get(face, first);
            EXPECT_EQ(first[0], 0) << name;
        }
    }
    // A solid feature: a node of the solid features' type whose definition is of their family.
    persistent_object* solid = named(type_name_t7.text);
    persistent_object* definition = object_create(definition_class(DEFINITION_ROW_SOLID_FEATURE));
    const kernel_tag body = block();
    std::int32_t status = -1;
    node_init_created(body, 0, definition, solid, &status);
    EXPECT_EQ(object_word(solid, NODE_DEFINITION), object_id(definition));
    std::int32_t first[3] = {};
    node_link_first_get(faces_of(body)[0], first);
    EXPECT_EQ(first[0], 0);
}

TEST_F(NodeCreate, InputsAreRelatedInOrderWithoutParameterNodesAndNulls) {
    static const class_id parameter_class =
        class_define("node_create_probe_parameter", model_item_class(), 1);
    parameter_node_class_bind(parameter_class);
    persistent_object* node = named("CUT");
    persistent_object* first = named("HOLE");
    persistent_object* second = named("ROUND");
    persistent_object* parameter = object_create(parameter_class);
    probe_inputs = {first, nullptr, parameter, second};
    std::int32_t status = -1;
    node_init_created(0, 0, probe_definition(), node, &status);
    EXPECT_EQ(status, 0);
    // The node's owner relation to an input is an attachment of the input's handle on the node's.
    const auto related = [](persistent_object* owner, persistent_object* input) {
        return attachment_has(model_object_handle_checked(owner), object_to_handle(input)) != 0;
    };
    EXPECT_TRUE(related(node, first));
    EXPECT_TRUE(related(node, second));
    EXPECT_FALSE(related(node, parameter));

    // A node of the unrelated kind asks for no inputs.
    persistent_object* unrelated = named("DATUMS");
    node_init_created(0, 0, probe_definition(), unrelated, &status);
    EXPECT_FALSE(related(unrelated, first));
    EXPECT_FALSE(related(unrelated, second));

    // A failing list of inputs: its status, the fields before it set, no links made.
    probe_status = 670300;
    persistent_object* failing = named("CUT");
    const kernel_tag body = block();
    node_init_created(body, 4, probe_definition(), failing, &status);
    EXPECT_EQ(status, 670300);
    EXPECT_EQ(object_word(failing, MODEL_NODE_RESULT), static_cast<std::uint32_t>(body));
    EXPECT_EQ(object_word(failing, MODEL_NODE_SIDE_MODE) & 0xFFFF, 4u);
    std::int32_t first_record[3] = {};
    node_link_first_get(faces_of(body)[0], first_record);
    EXPECT_EQ(first_record[0], 0);
    probe_status = 0;
    probe_inputs.clear();
}

TEST(NodeCreateNoOps, TheNoOpMembersClearTheirStatus) {
    std::int32_t status = -1;
    persistent_object* made = nullptr;
    std::int32_t out = 0;
    creation_handler_none(1, nullptr, &made, &out, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(made, nullptr);
    status = -1;
    EXPECT_EQ(evaluator_declare_none(nullptr, nullptr, nullptr, &status), 0);
    EXPECT_EQ(status, 0);
    status = -1;
    callback_status_clear(nullptr, nullptr, nullptr, &status);
    EXPECT_EQ(status, 0);
}

}  // namespace

namespace {

// A snapshot of a node's relation records notices a record added and the records reordered, and
// nothing when they stand as they were.
TEST_F(NodeCreate, ASnapshotOfTheRelationRecordsNoticesChanges) {
    persistent_object* node = new_node();
    persistent_object *a = new_node(), *b = new_node();
    std::uint32_t relations = 0;
    object_list_append(a, &relations);
    object_list_append(b, &relations);
    object_word_set(node, MODEL_NODE_RELATIONS, relations);
    const auto compare_after = [&](const std::function<void()>& change) {
        std::int32_t changed = 0;
        node_relations_snapshot_compare(RELATIONS_SNAPSHOT_TAKE, node, &changed);
        change();
        node_relations_snapshot_compare(RELATIONS_SNAPSHOT_COMPARE, node, &changed);
        return changed;
    };
    EXPECT_EQ(compare_after([] {}), 0);
    EXPECT_EQ(compare_after([&] {
                  object_list_find_remove(nullptr, a, &object_words(node)[MODEL_NODE_RELATIONS]);
                  object_list_append(a, &object_words(node)[MODEL_NODE_RELATIONS]);
              }),
              1)
        << "reordered";
    EXPECT_EQ(compare_after([&] {
                  object_list_append(new_node(), &object_words(node)[MODEL_NODE_RELATIONS]);
              }),
              1)
        << "one more";
    std::int32_t changed = 0;
    node_relations_snapshot_compare(RELATIONS_SNAPSHOT_COMPARE, node, &changed);
    EXPECT_EQ(changed, 1) << "no snapshot is one of no records";
}

}  // namespace
