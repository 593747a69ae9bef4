// Class operations: the nearest class of a node's definition answers, the root's default bodies
// stand behind every definition class, an operation without any body answers 0 with its frame
// untouched, the frames carry every argument and out field, and the explicit-class dispatch
// starts its search where it is told.
#include <gtest/gtest.h>

#include <string>

#include "model/classes/classes.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

constexpr std::int32_t NODE_WORDS = 32;

class ClassOperations : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem_init(mem_error_report));
        library_init_all();
        class_operations_define();
        node_class = class_define("test_op_node", CLASS_NONE, NODE_WORDS);
        base = class_define("test_definition_base", definition_root_class(), 1);
        derived = class_define("test_definition_derived", base, 1);
    }
    // A node whose definition record is of the class.
    persistent_object* node_of(class_id definition_class) {
        persistent_object* node = object_create(node_class);
        object_word_set(node, NODE_DEFINITION_WORD, object_id(object_create(definition_class)));
        return node;
    }
    class_id node_class = CLASS_NONE, base = CLASS_NONE, derived = CLASS_NONE;
};

TEST_F(ClassOperations, AreDefinedOnceInOrderOnTheDefinitionRoot) {
    const std::int32_t first = class_op_id(1);
    class_operations_define();
    EXPECT_EQ(class_op_id(1), first);
    for (std::int32_t op = 2; op <= CLASS_OPERATION_COUNT; ++op)
        EXPECT_EQ(class_op_id(op), first + op - 1);
    EXPECT_STREQ(class_op_name(class_op_id(10)), "class_op_rebuild");
    EXPECT_STREQ(class_op_name(class_op_id(22)), "class_op_remove");
}

// The root's default bodies answer for a definition whose classes install none.
TEST_F(ClassOperations, RootBodiesRunForADerivedDefinition) {
    definition_root_class_bodies();
    persistent_object* node = node_of(derived);
    object_word_set(node, NODE_KERNEL_BODY_WORD, 4711);
    std::int32_t value = -1;
    EXPECT_EQ(class_op_call_09(node, &value), 0);
    EXPECT_EQ(value, 4711);  // the node's kernel body
    EXPECT_EQ(class_op_call_11(node, 20), 0);
    char* label = nullptr;
    EXPECT_EQ(class_op_call_17(node, &label), 0);
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label, "test_definition_derived");
    mem_free(label);
    double triple[3] = {9, 9, 9};
    EXPECT_NE(class_op_call_07(node, triple), 0);  // no point: not answered

    // A body of the base class now stands in front of the root's.
    class_op_set_11(base, [](persistent_object*, std::int32_t version) { return version + 1; });
    EXPECT_EQ(class_op_call_11(node, 20), 21);
    EXPECT_EQ(class_op_call_11(node_of(definition_root_class()), 20), 0);
}

// Operation 15 has no body anywhere: both wrappers answer 0. So does any operation without a
// body, whose out fields come back zero.
TEST_F(ClassOperations, AnOperationWithoutABodyAnswersZero) {
    persistent_object* node = node_of(derived);
    EXPECT_EQ(class_op_call_15_own_class(node, 1), 0);
    EXPECT_EQ(class_op_call_15(node, base, 0), 0);
    std::int32_t value = -1;
    EXPECT_EQ(class_op_call_18(node, &value), 0);
    EXPECT_EQ(value, 0);
    std::int32_t in_out = 12;
    EXPECT_EQ(class_op_call_21(node, 1, 2, &in_out), 0);
    EXPECT_EQ(in_out, 12);
}

TEST_F(ClassOperations, TriplesAreCopiedByTheirCount) {
    struct Case {
        class_op_body_08 body;
        std::int32_t count;
        std::int32_t copied_doubles;
    };
    const Case cases[] = {
        {[](persistent_object*, double*, std::int32_t* count) {
             *count = 0;
             return 0;
         },
         0, 0},
        {[](persistent_object*, double* triples, std::int32_t* count) {
             for (int k = 0; k < 3; ++k) triples[k] = k + 1;
             *count = 1;
             return 0;
         },
         1, 3},
        // A body that reports more triples than a frame holds has the frame's two copied.
        {[](persistent_object*, double* triples, std::int32_t* count) {
             for (int k = 0; k < 6; ++k) triples[k] = k + 1;
             *count = 5;
             return 0;
         },
         5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        class_op_set_08(base, c.body);
        double triples[9];
        for (double& value : triples) value = -1;
        std::int32_t count = -1;
        EXPECT_EQ(class_op_call_08(node_of(derived), triples, &count), 0);
        EXPECT_EQ(count, c.count);
        for (std::int32_t k = 0; k < 9; ++k)
            EXPECT_EQ(triples[k], k < c.copied_doubles ? k + 1.0 : -1.0) << k;
    }
}

// The own-class form of operation 10 starts at the definition's class; the explicit form starts
// at the class it is given, so a derived class's own body is passed over from its base.
TEST_F(ClassOperations, RebuildSearchStartsAtTheClassGiven) {
    class_op_set_10(base, [](persistent_object*, std::int32_t a, std::int32_t b, std::int32_t c,
                             persistent_object*) { return 100 + a + b + c; });
    persistent_object* node = node_of(derived);
    EXPECT_EQ(class_op_call_10_own_class(node, 1, 2, 3, nullptr), 106);
    class_op_set_10(derived, [](persistent_object*, std::int32_t, std::int32_t, std::int32_t,
                                persistent_object* set) { return set != nullptr ? 2 : 1; });
    persistent_object* set = objset_create(nullptr);
    EXPECT_EQ(class_op_call_10_own_class(node, 1, 2, 3, set), 2);
    EXPECT_EQ(class_op_call_10(node, base, 1, 2, 3, set), 106);
    EXPECT_EQ(class_op_call_10(node, definition_root_class(), 1, 2, 3, set), 0);
}

// Each frame carries its arguments to the body and its out fields back.
TEST_F(ClassOperations, FramesCarryArgumentsAndOutFields) {
    persistent_object* node = node_of(derived);
    class_op_set_04(base, [](persistent_object* n, std::uint8_t flag, persistent_object* set) {
        if (flag == 0x34) (void)objset_insert(set, n);
        return static_cast<std::int32_t>(flag);
    });
    persistent_object* set = objset_create(nullptr);
    EXPECT_EQ(class_op_call_04(node, 0x34, set), 0x34);
    EXPECT_EQ(objset_contains(set, node), 1);

    class_op_set_21(base, [](persistent_object*, std::int32_t a, std::int32_t b, std::int32_t* v) {
        *v = *v * a + b;
        return 7;
    });
    std::int32_t in_out = 5;
    EXPECT_EQ(class_op_call_21(node, 3, 4, &in_out), 7);
    EXPECT_EQ(in_out, 19);

    class_op_set_06(base, [](persistent_object* n, persistent_object*** objects, char*** labels,
                             std::int32_t* count) {
        *objects = static_cast<persistent_object**>(mem_alloc(sizeof(persistent_object*)));
        (*objects)[0] = n;
        *labels = nullptr;
        *count = 1;
        return 0;
    });
    persistent_object** objects = nullptr;
    char** labels = reinterpret_cast<char**>(&in_out);
    std::int32_t count = 0;
    EXPECT_EQ(class_op_call_06(node, &objects, &labels, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(objects[0], node);
    EXPECT_EQ(labels, nullptr);
    mem_free(objects);

    class_op_set_02(base, [](persistent_object*, const double* matrix) {
        return static_cast<std::int32_t>(matrix[15]);
    });
    double matrix[16] = {};
    matrix[15] = 1.0;
    EXPECT_EQ(class_op_call_02(node, matrix), 1);
}

TEST_F(ClassOperations, ANodeWithoutADefinitionIsNotDispatched) {
    persistent_object* node = object_create(node_class);
    EXPECT_EQ(raised([&] { (void)class_op_call_01(node); }), STORE_INVALID_OBJECT);
    double triple[3];
    EXPECT_EQ(raised([&] { (void)class_op_call_07(nullptr, triple); }), STORE_INVALID_OBJECT);
    EXPECT_EQ(raised([&] { (void)class_op_call_10_own_class(nullptr, 0, 0, 0, nullptr); }),
              STORE_INVALID_OBJECT);
}

}  // namespace
