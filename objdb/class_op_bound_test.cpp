// Whether a definition's class module installs an operation itself: the root's default bodies do
// not count, a body of the class or of an ancestor below the root does, and nothing is run.
#include <gtest/gtest.h>

#include "model/classes/classes.h"
#include "objdb/class_op_bound.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "startup/startup.h"

namespace {

std::int32_t evaluations = 0;
std::int32_t counting_evaluate(persistent_object*, std::int32_t* value) {
    ++evaluations;
    *value = 1;
    return 0;
}

TEST(ClassOperationBound, OnlyABodyBelowTheDefinitionRootCounts) {
    ASSERT_TRUE(mem_init(mem_error_report));
    library_init_all();
    class_operations_define();
    definition_root_class_bodies();
    const class_id node_class = class_define("bound_test_node", CLASS_NONE, 32);
    const class_id base = class_define("bound_test_base", definition_root_class(), 1);
    const class_id derived = class_define("bound_test_derived", base, 1);
    const class_id plain = class_define("bound_test_plain", definition_root_class(), 1);
    class_op_set_09(base, counting_evaluate);
    const auto node_of = [&](class_id definition_class) {
        persistent_object* node = object_create(node_class);
        object_word_set(node, NODE_DEFINITION_WORD, object_id(object_create(definition_class)));
        return node;
    };
    const struct {
        class_id definition;
        std::int32_t operation;
        std::int32_t bound;
    } cases[] = {
        {plain, NODE_OPERATION_EVALUATE, 0},    // only the root's default body
        {base, NODE_OPERATION_EVALUATE, 1},     // its own body
        {derived, NODE_OPERATION_EVALUATE, 1},  // an ancestor's body below the root
        {derived, NODE_OPERATION_REBUILD, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(class_name(c.definition));
        EXPECT_EQ(class_op_bound(node_of(c.definition), c.operation), c.bound);
    }
    EXPECT_EQ(class_op_bound(object_create(node_class), NODE_OPERATION_EVALUATE), 0)
        << "no definition";
    EXPECT_EQ(evaluations, 0) << "asking runs no body";
}

}  // namespace
