// The first object a model node relates to: through the node's handle or through an entity that
// belongs to the node, the first relation record naming another object than a part reference;
// nothing for a node without such a record; an entity without a node is an internal error. And
// the model object an entity belongs to.
#include <gtest/gtest.h>

#include "entitydb/entitydb_test_support.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_inner.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"
#include "testsupport/raised.h"

namespace {

class NodeFirstRelation : public nodes_test::CurrentContainer {
protected:
    static persistent_object* record_of(persistent_object* referenced) {
        persistent_object* record = model_item_create(relation_record_class());
        object_word_set(record, RELATION_RECORD_TARGET, object_id(referenced));
        return record;
    }
    static std::uint32_t first_of(std::uint32_t handle) {
        std::uint32_t out = 99;
        table_node_reference_first(&handle, &out);
        return out;
    }
};

TEST_F(NodeFirstRelation, TheFirstObjectOtherThanAPartReferenceIsFoundThroughNodeOrEntity) {
    static const class_id related = class_define("table_probe_related", CLASS_NONE, 5);
    persistent_object* reference = object_create(relation_target_class(RELATION_TARGET_C));
    persistent_object* first = object_create(related);
    persistent_object* second = object_create(related);
    persistent_object* node = new_node();
    for (persistent_object* referenced : {reference, first, second})
        nodes_inner::holder_list_append(node, MODEL_NODE_RELATIONS, record_of(referenced));
    const entity_tag member = entitydb_test::make(container_, CLASS_LINE.value);
    entity_fixed_attr_insert(member, object_to_handle(node));

    EXPECT_EQ(first_of(object_to_handle(node)), object_to_handle(first)) << "the node itself";
    EXPECT_EQ(first_of(member), object_to_handle(first)) << "an entity of the node";
    EXPECT_EQ(first_of(object_to_handle(new_node())), 0u) << "a node without records";

    const entity_tag loose = entitydb_test::make(container_, CLASS_LINE.value);
    EXPECT_EQ(testsupport::raised([&] { (void)first_of(loose); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(testsupport::raised([&] { (void)first_of(0); }), GENERIC_ERROR_CODE);
}

// The model object of an entity: the node it belongs to, else the numbered item standing for it,
// else the entity itself.
TEST_F(NodeFirstRelation, AnEntitysModelObjectIsItsNodeOrItsNumberedItemOrItself) {
    persistent_object* node = new_node();
    const entity_tag member = entitydb_test::make(container_, CLASS_LINE.value);
    entity_fixed_attr_insert(member, object_to_handle(node));
    const entity_tag numbered = entitydb_test::make(container_, CLASS_LINE.value);
    persistent_object* item = numbered_item_create_valued();
    object_set_link12(item, numbered);
    const entity_tag loose = entitydb_test::make(container_, CLASS_LINE.value);
    EXPECT_EQ(entity_model_object(member), object_to_handle(node));
    EXPECT_EQ(entity_model_object(numbered), object_to_handle(item));
    EXPECT_EQ(entity_model_object(loose), loose);
    EXPECT_EQ(entity_model_object(0), 0u);
}

}  // namespace
