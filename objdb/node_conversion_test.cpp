// The conversion of a restored node: the objects left attached to its handle are released, while
// the model and container records attached to it stay; a definition of any class passes through.
#include <gtest/gtest.h>

#include "entitydb/attachments.h"
#include "entitydb/session.h"
#include "model/nodes/nodes.h"
#include "objdb/containers.h"
#include "objdb/node_conversion.h"
#include "objdb/objdb.h"
#include "services/objstore/objstore_service.h"
#include "services/shared/model_services.h"
#include "startup/startup.h"

namespace {

class NodeConversion : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        startup_object_services();
        model_handle = model_record_create(1, nullptr);
        model = model_record_of_handle(model_handle);
        session_current_model_set(model);
    }
    // Gives each caller a fresh node whose definition is an object of a class without a parent, so
    // no class test in the dispatch matches it and only the release of attachments acts on the
    // node.
    persistent_object* node_made() {
        persistent_object* node = nullptr;
        node_create_in_model(model, &node);
        // The class is looked up before it is defined because this method runs once per case, and
        // later calls must reuse the class from the first.
        class_id cls = class_by_name("conversion_test_definition");
        if (cls == CLASS_NONE) cls = class_define("conversion_test_definition", CLASS_NONE, 8);
        object_word_set(node, NODE_DEFINITION, object_id(object_create(cls)));
        return node;
    }
    // The handle is the tag that the cases attach, while the object is what the nodes are created
    // in.
    std::uint32_t model_handle = 0;
    persistent_object* model = nullptr;
};

TEST_F(NodeConversion, OnlyModelAndContainerRecordsStayAttachedToTheNode) {
    persistent_object* value = object_create(param_value_class());
    const std::uint32_t value_handle = object_to_handle(value);
    const std::uint32_t container_handle =
        container_record_create(container_create("conversion_test", nullptr), nullptr);
    struct Case {
        const char* what;
        std::vector<std::uint32_t> attached;  // tag words hung on the node's handle
        std::vector<std::uint32_t> kept;      // what stays, newest first
    };
    // The release collects the tags before it removes any, one removal per collected tag, so a
    // value hung twice must go completely. In the last case value, model, value, container leaves
    // container, model: the survivors, newest first.
    const Case cases[] = {
        {"nothing attached", {}, {}},
        {"a plain object, twice", {value_handle, value_handle}, {}},
        {"the model record", {model_handle}, {model_handle}},
        {"the container record", {container_handle}, {container_handle}},
        {"all mixed",
         {value_handle, model_handle, value_handle, container_handle},
         {container_handle, model_handle}},
    };
    for (const Case& c : cases) {
        persistent_object* node = node_made();
        const std::uint32_t handle = object_to_handle(node);
        for (const std::uint32_t tag : c.attached) attachment_add(tag, handle);
        EXPECT_EQ(node_definition_convert(node), 1) << c.what;
        // A wrong count ends the test here, so the tags are compared only when their number is
        // right.
        ASSERT_EQ(attachment_count(handle), static_cast<std::int32_t>(c.kept.size())) << c.what;
        // The one spare element keeps the buffer non-empty when nothing is kept; the resize below
        // drops it before the comparison.
        std::vector<std::uint32_t> left(c.kept.size() + 1, 0);
        std::int32_t total = 0;
        attachment_list(handle, static_cast<std::int32_t>(c.kept.size()), 0, attachment_kind_1,
                        left.data(), nullptr, &total);
        left.resize(c.kept.size());
        EXPECT_EQ(left, c.kept) << c.what;
        EXPECT_NE(object_word(node, NODE_DEFINITION), 0U) << c.what;
    }
}

// With a definition word of 0 the class dispatch is skipped, and the release returns early when
// the node has no handle.
TEST_F(NodeConversion, ANodeWithoutHandleOrDefinitionIsLeftAsItIs) {
    persistent_object* node = nullptr;
    node_create_in_model(model, &node);
    EXPECT_EQ(node_definition_convert(node), 1);
    EXPECT_EQ(object_word(node, NODE_DEFINITION), 0U);
}

}  // namespace
