// Helpers of the rebuild's tests: a unit block made by the kernel, the faces of a body, kernel
// lists of words made from and read back into vectors, a node made a solid feature, its definition
// and parameter objects of values.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_definitions.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

namespace rebuild_test {

inline kernel_tag unit_block() {
    const double corner[3] = {0, 0, 0}, size[3] = {1, 1, 1};
    kernel_tag made = 0;
    EXPECT_EQ(kernel_block_make(corner, size, &made), 0);
    return made;
}

// Makes the node the maker of the body (its links on the body's entities, a definition of the
// referrer-marking test class); answers the making's status.
inline std::int32_t body_maker_init(persistent_object* node, kernel_tag body) {
    std::int32_t status = -1;
    node_init_created(body, 2, object_create(nodes_test::referrer_marking_class()), node, &status);
    return status;
}

// The volume of a solid body.
inline double volume_of(kernel_tag body) {
    double value = -1;
    std::int32_t error = -1;
    kernel_body_volume(&body, &value, &error);
    EXPECT_EQ(error, 0);
    return value;
}

// The faces of the body in the kernel's order.
inline std::vector<kernel_tag> faces_of(kernel_tag body) {
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    EXPECT_EQ(kernel_entity_items_b(body, &count, &array), 0);
    std::vector<kernel_tag> faces(array, array + count);
    mem_free(array);
    return faces;
}

// A new kernel list of the kind (KERNEL_LIST_INTS or KERNEL_LIST_TAGS) holding the words.
inline std::int32_t kernel_list_of(std::int32_t kind, const std::vector<std::int32_t>& words) {
    std::int32_t list = 0, error = 0;
    kernel_list_create(&kind, &list, &error);
    const std::int32_t append = 0, count = static_cast<std::int32_t>(words.size());
    if (count > 0) kernel_list_ints_add(&list, &append, &count, words.data(), &error);
    EXPECT_EQ(error, 0);
    return list;
}

// The words of a kernel list in order.
inline std::vector<std::int32_t> kernel_list_words(std::int32_t list) {
    std::int32_t count = 0, error = 0;
    kernel_list_length(&list, &count, &error);
    std::vector<std::int32_t> words(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    if (count > 0) kernel_list_ints_get(&list, &first, &count, words.data(), &error);
    EXPECT_EQ(error, 0);
    return words;
}

// Gives the node (of the solid features' type) a definition of their class with the sub-kind, and
// answers the node.
inline persistent_object* solid_feature_of(persistent_object* node, std::int32_t sub_kind) {
    persistent_object* definition = object_create(definition_class(DEFINITION_ROW_SOLID_FEATURE));
    solid_definition_sub_kind_set(definition, sub_kind);
    object_word_set(node, NODE_DEFINITION, object_id(definition));
    return node;
}

// The definition a node refers to.
inline persistent_object* definition_of(persistent_object* node) {
    return object_ref(node, NODE_DEFINITION);
}

// A parameter object of the value in the current container (a plain value has no name).
inline persistent_object* parameter(double value) {
    persistent_object* made = object_create_current(param_value_class());
    object_double_set(made, NUMBERED_VALUE, value);
    return made;
}

}  // namespace rebuild_test
