// Node attributes on the real kernel and object store: values written through the conversion read
// back equal, the writes and reads each entry refuses, a missing instance, and handles that name
// no object.
#include <gtest/gtest.h>

#include <vector>

#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

class NodeAttributes : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        CurrentModel::SetUp();
        std::int32_t error = 0;
        kernel_entry_061(&entity, &error);
        ASSERT_EQ(error, 0);
    }
    std::int32_t node_handle() { return static_cast<std::int32_t>(object_to_handle(new_node())); }
    std::int32_t entity = 0;
};

TEST_F(NodeAttributes, ValuesReadBackAsWritten) {
    struct Case {
        std::int32_t entry;
        std::vector<std::int32_t> values;  // -1 stands for a node's handle
        bool checked;                      // written through attr_set_checked, else raw
    };
    const Case cases[] = {
        {NODE_ATTRIBUTE_IDENTITY_NODE, {-1}, true},
        {NODE_ATTRIBUTE_IDENTITY_VALUE, {-7}, true},
        {5, {3, 4}, true},
        {6, {1, 2, 3, 4}, true},
        {9, {12}, false},
        {14, {-1}, false},
        {18, {-1}, false},
    };
    for (const Case& c : cases) {
        std::int32_t on = 0, error = -1;
        kernel_entry_061(&on, &error);
        std::vector<std::int32_t> values = c.values;
        if (c.entry != NODE_ATTRIBUTE_IDENTITY_VALUE)
            for (std::int32_t& v : values)
                if (v == -1) v = node_handle();
        const std::int32_t definition = node_attribute_definition(c.entry);
        const auto count = static_cast<std::int32_t>(values.size());
        if (c.checked)
            attr_set_checked(on, definition, values.data(), count, &error);
        else
            node_attr_set_raw(on, definition, values.data(), count, &error);
        EXPECT_EQ(error, 0);
        std::int32_t read[4] = {}, read_count = 0;
        node_attr_get_int(on, definition, read, &read_count, &error);
        EXPECT_EQ(error, 0) << "entry " << c.entry;
        EXPECT_EQ(std::vector<std::int32_t>(read, read + read_count), values)
            << "entry " << c.entry;
    }
}

TEST_F(NodeAttributes, RefusedWritesAndReads) {
    const std::int32_t one = 1;
    std::int32_t error = 0;
    for (std::int32_t entry = 7; entry <= NODE_ATTRIBUTE_COUNT; ++entry)
        EXPECT_EQ(raised([&] {
                      attr_set_checked(entity, node_attribute_definition(entry), &one, 1, &error);
                  }),
                  GENERIC_ERROR_CODE)
            << "entry " << entry;
    // Entry 1 has several instances: not through the single reader; entry 4 has one: not through
    // the reader of all.
    std::int32_t values[4] = {}, count = 0;
    EXPECT_EQ(raised([&] {
                  node_attr_get_int(entity, node_attribute_definition(1), values, &count, &error);
              }),
              GENERIC_ERROR_CODE);
    std::int32_t* all = nullptr;
    std::int32_t instances = 0, per_instance = 0;
    EXPECT_EQ(raised([&] {
                  node_attr_get_all(entity, node_attribute_definition(4), &all, &instances,
                                    &per_instance, &error);
              }),
              GENERIC_ERROR_CODE);
    // A definition of no entry.
    kernel_tag other = 0;
    ASSERT_EQ(kernel_attrib_def_find("note", &other), KERNEL_OK);
    EXPECT_EQ(raised([&] { attr_set_checked(entity, other, &one, 1, &error); }),
              GENERIC_ERROR_CODE);
    // No instance on the entity.
    node_attr_get_int(entity, node_attribute_definition(4), values, &count, &error);
    EXPECT_EQ(error, NODE_ATTRIBUTE_MISSING);
}

TEST_F(NodeAttributes, HandlesThatNameNoObject) {
    // Written through the conversion a dead handle becomes 0; written raw it stays, and reading
    // it through the conversion is refused while the raw read answers it.
    const std::int32_t dead = node_handle();
    object_delete(handle_lookup_or_null(static_cast<std::uint32_t>(dead)));
    std::int32_t error = 0, values[4] = {}, count = 0;
    const std::int32_t node_entry = node_attribute_definition(NODE_ATTRIBUTE_IDENTITY_NODE);
    attr_set_checked(entity, node_entry, &dead, 1, &error);
    node_attr_get_int(entity, node_entry, values, &count, &error);
    EXPECT_EQ(values[0], 0);

    std::int32_t on = 0;
    kernel_entry_061(&on, &error);
    node_attr_set_raw(on, node_attribute_definition(14), &dead, 1, &error);
    EXPECT_EQ(raised([&] {
                  node_attr_get_int(on, node_attribute_definition(14), values, &count, &error);
              }),
              GENERIC_ERROR_CODE);
    node_attr_get_int_raw(on, node_attribute_definition(14), values, &count, &error);
    EXPECT_EQ(values[0], dead);
}

TEST_F(NodeAttributes, EveryInstanceOfALinkAttribute) {
    // The second value is converted only when the first names an object of a class with class
    // property 1; here it is a plain integer.
    const std::int32_t link = node_attribute_definition(1);
    const std::int32_t first[2] = {node_handle(), 77};
    const std::int32_t second[2] = {node_handle(), 78};
    std::int32_t error = 0;
    node_attr_write(entity, link, first, 2, &error, true);
    node_attr_write(entity, link, second, 2, &error, true);
    std::int32_t* all = nullptr;
    std::int32_t instances = 0, per_instance = 0;
    node_attr_get_all(entity, link, &all, &instances, &per_instance, &error);
    ASSERT_EQ(instances, 2);
    ASSERT_EQ(per_instance, 2);
    EXPECT_EQ(std::vector<std::int32_t>(all, all + 4),
              (std::vector<std::int32_t>{first[0], 77, second[0], 78}));
    mem_free(all);
    node_table_attributes_release(entity);
    node_attr_get_all(entity, link, &all, &instances, &per_instance, &error);
    EXPECT_EQ(instances, 0);
    EXPECT_EQ(all, nullptr);
}

}  // namespace
