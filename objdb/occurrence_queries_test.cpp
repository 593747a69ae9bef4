// The object-database services the occurrence model and the archive ask about model objects, on
// the real store and kernel: a body's node reaches the model objects of its faces, any other
// entity its own; a node's references are those class operation 3 collects, each once; an entity
// without a defining node has no inputs; a model's group refers to the other models whose
// entities it holds, each once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "access/compound.h"
#include "entitydb/entitydb_test_support.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/class_ops.h"
#include "objdb/group_items.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/objstore/objstore_group.h"

namespace {

// The references each test node collects (class operation 3 of its definition's class).
std::map<persistent_object*, std::vector<persistent_object*>>& test_references() {
    static std::map<persistent_object*, std::vector<persistent_object*>> references;
    return references;
}

class ModelObjects : public nodes_test::CurrentContainer {
protected:
    void SetUp() override {
        CurrentContainer::SetUp();
        class_op_set_03(definition_class(DEFINITION_ROW_ENTITY_LIST),
                        [](persistent_object* node, std::int32_t, persistent_object* set) {
                            for (persistent_object* reference : test_references()[node])
                                (void)objset_insert(set, reference);
                            return 0;
                        });
    }
    persistent_object* defined_node() {
        persistent_object* made = new_node();
        object_ref_set(made, NODE_DEFINITION,
                       object_create(definition_class(DEFINITION_ROW_ENTITY_LIST)));
        return made;
    }
};

TEST_F(ModelObjects, ABodyReachesItsFacesAndAnyOtherEntityItself) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    entity_tag group = 0;
    class70_group_from_body(block, &group);
    std::int32_t count = 0;
    entity_tag* members = nullptr;
    class70_group_members_get(group, 0, &count, &members);
    const std::vector<entity_tag> listed(members, members + count);
    mem_free(members);

    // The faces of the block stand for no node or numbered item: each face's entity is its own
    // model object, so the body reaches its six faces' entities.
    const std::vector<std::uint32_t> reached = model_objects_of_node(group);
    EXPECT_EQ(reached.size(), faces.size());
    for (const std::uint32_t object : reached)
        EXPECT_NE(std::find(listed.begin(), listed.end(), object), listed.end());
    // A face's entity is no body: it reaches itself.
    ASSERT_FALSE(reached.empty());
    EXPECT_EQ(model_objects_of_node(reached[0]), std::vector<std::uint32_t>{reached[0]});
    EXPECT_TRUE(model_objects_of_node(0).empty());
}

TEST_F(ModelObjects, ANodesReferencesAreTheNodesItCollectsEachOnce) {
    persistent_object* driver = defined_node();
    persistent_object* other = new_node();
    persistent_object* target = defined_node();
    persistent_object* loose = new_node();
    test_references()[target] = {driver, other, driver, target};
    const std::uint32_t handle = object_to_handle(target);
    const std::vector<std::uint32_t> expected = {object_to_handle(driver), object_to_handle(other)};
    std::vector<std::uint32_t> found = model_object_references(handle);
    std::sort(found.begin(), found.end());
    std::vector<std::uint32_t> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(found, sorted);
    EXPECT_TRUE(model_object_refers_to(handle, object_to_handle(driver)));
    EXPECT_FALSE(model_object_refers_to(handle, object_to_handle(loose)));
    EXPECT_FALSE(model_object_refers_to(handle, 0));
    // A node without a definition, and a handle of no node, reference nothing.
    EXPECT_TRUE(model_object_references(object_to_handle(loose)).empty());
    EXPECT_TRUE(model_object_references(0).empty());
}

TEST_F(ModelObjects, AnEntityWithoutADefiningNodeHasNoInputs) {
    const entity_tag line = entitydb_test::make(container_, CLASS_LINE.value);
    node_input_record inputs{{7, 7}};
    node_input_pair_get(line, &inputs);
    EXPECT_EQ(inputs.inputs[0], 0u);
    EXPECT_EQ(inputs.inputs[1], 0u);
    inputs = {{7, 7}};
    node_input_pair_get(0, &inputs);
    EXPECT_EQ(inputs.inputs[0], 0u);
}

// The group of a model holds entities of its own and of two other models, one of them twice:
// the group refers to the two others, in the order their entities joined.
// The faces of a pattern's copy that carry a link record are re-owned by the pattern node, each
// keeping its slot, before its instances take them; a face without a record gets none, and the
// copy of a single-member group keeps its member's records.
TEST_F(ModelObjects, APatternsCopyHasItsItemsNamedByThePatternNode) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    ASSERT_GE(faces.size(), 3u);
    persistent_object* maker = new_node();
    persistent_object* pattern = new_node();
    node_link_attribute_set(faces[0], maker, 3, 0);
    node_link_attribute_set(faces[1], maker, 5, 0);
    const auto first_record = [](kernel_tag face) {
        std::int32_t record[3] = {};
        node_link_first_get(face, record);
        return std::vector<std::int32_t>{record[0], record[1]};
    };
    const auto handle_of = [](persistent_object* node) {
        return static_cast<std::int32_t>(object_to_handle(node));
    };
    group_items_prepare(pattern, block, /*single=*/1);
    EXPECT_EQ(first_record(faces[0]), (std::vector<std::int32_t>{handle_of(maker), 3}));
    group_items_prepare(pattern, block, /*single=*/0);
    EXPECT_EQ(first_record(faces[0]), (std::vector<std::int32_t>{handle_of(pattern), 3}));
    EXPECT_EQ(first_record(faces[1]), (std::vector<std::int32_t>{handle_of(pattern), 5}));
    EXPECT_EQ(first_record(faces[2]), (std::vector<std::int32_t>{0, 0}));
}

TEST_F(ModelObjects, AModelsGroupRefersToTheOtherModelsWhoseEntitiesItHolds) {
    const entitydb_test::Model& own = container_;
    const entitydb_test::Model first = entitydb_test::model("owner_group_first");
    const entitydb_test::Model second = entitydb_test::model("owner_group_second");
    EXPECT_TRUE(owner_group_models(own.id).empty());
    for (const entitydb_test::Model* in : {&own, &second, &first, &second})
        group_change(own.id, entitydb_test::make(*in, CLASS_LINE.value), GROUP_CHANGE_ADD);
    EXPECT_EQ(owner_group_models(own.id), (std::vector<std::uint32_t>{second.id, first.id}));
    EXPECT_TRUE(owner_group_models(first.id).empty());
}

}  // namespace
