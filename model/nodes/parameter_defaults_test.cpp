// A parameter's value falls back on the model's default length: for null, for a parameter of
// another type, and for a value too small to count, whatever its sign.
#include <gtest/gtest.h>

#include "model/nodes/fixed_texts.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/parameter_defaults.h"
#include "objdb/model_records.h"

namespace {

class ParameterDefaults : public nodes_test::CurrentModel {};

TEST_F(ParameterDefaults, AParameterGivesItsValueOnlyWhenItHasOne) {
    EXPECT_EQ(parameter_value_or_default(nullptr), default_length_value);
    const struct {
        const char* name;
        bool defaulted_type;
        double stored;
        bool own_value;
    } cases[] = {
        {"a value", true, 0.5, true},
        {"a negative value", true, -0.5, true},
        {"a value below the tolerance", true, PARAMETER_DEFAULT_TOLERANCE / 2, false},
        {"a negative value below the tolerance", true, -PARAMETER_DEFAULT_TOLERANCE / 2, false},
        {"a parameter of another type", false, 0.5, false},
    };
    for (const auto& c : cases) {
        persistent_object* parameter = new_node();
        node_type_name_set(parameter,
                           c.defaulted_type ? type_name_defaulted.text : type_name_t5.text);
        persistent_object* definition = object_create(parameter_definition_class(1));
        object_double_set(definition, 0, c.stored);
        object_word_set(parameter, NODE_DEFINITION, object_id(definition));
        EXPECT_EQ(parameter_value_or_default(parameter),
                  c.own_value ? c.stored : default_length_value)
            << c.name;
    }
}

}  // namespace
