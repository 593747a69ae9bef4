// The class properties of the definition classes on the real object store after the services'
// start-up: values set on a class and inherited by a derived one, read through nodes; a node
// without a definition, and a class that set nothing, read 0.
#include <gtest/gtest.h>

#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

class ClassProperties : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        startup_object_services();
        if (holder_class == CLASS_NONE) {
            holder_class = class_define("property_probe_node", CLASS_NONE, NODE_DEFINITION + 1);
            class_word_kinds_set(holder_class, NODE_DEFINITION, 1, WORD_REF);
            base = class_define("property_probe_base", definition_root_class(), 1);
            derived = class_define("property_probe_derived", base, 1);
            plain = class_define("property_probe_plain", definition_root_class(), 1);
        }
    }
    // A node whose definition is an object of the class (none for CLASS_NONE).
    static persistent_object* node_of(class_id definition_class) {
        persistent_object* node = object_create(holder_class);
        if (definition_class != CLASS_NONE)
            object_word_set(node, NODE_DEFINITION, object_id(object_create(definition_class)));
        return node;
    }
    static inline class_id holder_class = CLASS_NONE, base = CLASS_NONE, derived = CLASS_NONE,
                           plain = CLASS_NONE;
};

TEST_F(ClassProperties, ValuesReadThroughTheDefinitionsClass) {
    // Property 1 keeps four bytes and reads back through its first; the others keep one byte.
    class_prop_set(PROPERTY_HANDLE_SLOTS, base, 0x0101u);
    class_prop_set(PROPERTY_IDENTITY_FROM_RESULT, derived, 1);
    class_prop_set(PROPERTY_SUPPRESSIBLE, base, 0x1FFu);
    class_prop_set(11, plain, 7);
    struct Case {
        class_id definition;
        std::int32_t property;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {base, PROPERTY_HANDLE_SLOTS, 1},
        {derived, PROPERTY_HANDLE_SLOTS, 1},
        {plain, PROPERTY_HANDLE_SLOTS, 0},
        {base, PROPERTY_IDENTITY_FROM_RESULT, 0},
        {derived, PROPERTY_IDENTITY_FROM_RESULT, 1},
        {base, PROPERTY_SUPPRESSIBLE, 0xFF},
        {plain, 11, 7},
        {derived, 11, 0},
        {CLASS_NONE, PROPERTY_HANDLE_SLOTS, 0},
        {CLASS_NONE, PROPERTY_IDENTITY_FROM_RESULT, 0},
        {CLASS_NONE, 11, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(class_prop_get(c.property, node_of(c.definition)), c.expected)
            << class_name(c.definition) << " property " << c.property;
}

TEST_F(ClassProperties, AnUnknownPropertyNumberIsRefused) {
    persistent_object* node = node_of(base);
    EXPECT_EQ(raised([&] { class_prop_get(0, node); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(raised([&] { class_prop_get(CLASS_PROPERTY_COUNT + 1, node); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(raised([] { class_prop_set(12, base, 1); }), GENERIC_ERROR_CODE);
}

}  // namespace
