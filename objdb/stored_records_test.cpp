// The stored records of older models: streams written in the older layout by the test writer are
// read back into nodes, definitions, expressions, items and lists with their references resolved;
// damaged and cut streams are refused with their codes and leave the store as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "model/features/placements.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "objdb/stored_records.h"
#include "objdb/stored_records_inner.h"
#include "objdb/stored_records_testing.h"
#include "runtime/fileunit.h"
#include "startup/startup.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

using namespace stored_testing;
using testsupport::raised;

std::int64_t live_objects() {
    std::int64_t created = 0, deleted = 0;
    store_class_counts(nullptr, &created, &deleted);
    return created - deleted;
}

// The store's dump without the objects' flag bytes, which keep the write barrier's mark after a
// rollback.
std::string dump_without_flags() {
    return std::regex_replace(store_dump(), std::regex(" f[0-9a-f]+ "), " ");
}

class StoredRecords : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        startup_object_services();
        model = model_record_create(next_number++, nullptr);
    }
    void TearDown() override { close(); }

    // Opens the bytes as a file unit positioned at their start.
    std::int32_t open(const std::string& bytes) {
        close();
        const std::string path = dir.file("records.bin");
        testsupport::write_file(path, bytes);
        const std::int32_t access = 1, mode = 0;
        std::int32_t status = 0;
        file_unit_open_long(path, &access, &mode, &status);
        EXPECT_GE(status, 0) << path;
        unit = status;
        return unit;
    }
    void close() {
        if (unit < 0) return;
        const std::int32_t dispose = 0;
        std::int32_t status = 0;
        (void)file_unit_close(&unit, &dispose, &status);
        unit = -1;
    }
    // Both parts into the model (or the node part into another); the first code raised.
    message_code convert(const std::string& bytes, std::int32_t version,
                         std::uint32_t node_model = 0) {
        stored_records_version_set(version);
        open(bytes);
        if (const message_code code = raised([&] { stored_model_convert(0, unit, model); }))
            return code;
        return raised([&] { stored_node_convert(0, unit, node_model != 0 ? node_model : model); });
    }
    persistent_object* record() const { return model_record_of_handle(model); }
    persistent_object* expression(std::int32_t stored_id) const {
        std::uint32_t handle = 0;
        stored_expression_lookup(&stored_id, &handle);
        return store_handle_object(handle);
    }

    testsupport::TempDir dir{"stored."};
    std::uint32_t model = 0;
    std::int32_t unit = -1;
    static inline std::uint32_t next_number = 843;
};

// One sample read under both integer widths gives the same model; every reference is resolved to
// the object its stored id names, and the expressions compute through the real evaluator.
TEST_F(StoredRecords, BothWidthsGiveTheSameResolvedModel) {
    for (const std::int32_t version : {12, 13}) {
        SCOPED_TRACE(version);
        model = model_record_create(next_number++, nullptr);
        ASSERT_EQ(convert(sample_stream(version), version), 0);
        persistent_object* model_record = record();
        persistent_object* node = object_ref(model_record, MODEL_RECORD_FIRST_NODE);
        ASSERT_NE(node, nullptr);
        persistent_object* second = object_ref(node, MODEL_NODE_NEXT);
        ASSERT_NE(second, nullptr);
        EXPECT_STREQ(node_type_name_get(node), "protrude");
        EXPECT_STREQ(node_type_name_get(second), "void");
        EXPECT_EQ(object_ref(node, MODEL_NODE_OBJECT_WORD_A), second);
        EXPECT_EQ(object_word(second, MODEL_NODE_OBJECT_WORD_A), 0u);  // stored id 0: nothing
        EXPECT_EQ(object_word(node, NODE_ORDER_KEY), 11u);
        EXPECT_EQ(object_word(model_record, MODEL_RECORD_NEXT_KEY),
                  static_cast<std::uint32_t>(SAMPLE_NEXT_KEY));
        EXPECT_EQ(object_list_payloads(object_word(model_record, MODEL_RECORD_OBJECTS_C)),
                  (std::vector<std::uint32_t>{object_id(node), object_id(second)}));

        // Definitions: the kind names choose the schema's rows; a value flagged as an expression
        // names the converted expression node.
        persistent_object* definition = object_ref(node, NODE_DEFINITION);
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(definition->class_id, definition_class(2));
        persistent_object* leaf = expression(SAMPLE_LEAF);
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(object_word(definition, 0), object_id(leaf));
        ASSERT_NE(object_ref(second, NODE_DEFINITION), nullptr);
        EXPECT_EQ(object_ref(second, NODE_DEFINITION)->class_id, definition_class(31));

        // The link: its end node, its slot (a plain value: the node's class does not make slots
        // handles) and the handle of the node it mirrors.
        persistent_object* link = nullptr;
        for (persistent_object* item = object_ref(model_record, MODEL_RECORD_ITEMS);
             item != nullptr; item = object_ref(item, ITEM_NEXT))
            if (item->class_id == link_one_ended_class()) link = item;
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(object_ref(link, LINK_END_NODE), node);
        EXPECT_EQ(object_word(link, LINK_ONE_SLOT), static_cast<std::uint32_t>(SAMPLE_SLOT));
        EXPECT_EQ(object_word(link, LINK_ONE_MIRROR), object_to_handle(node));

        // Expressions: 42 + 42 under a named sub-expression called "width".
        persistent_object* named = expression(SAMPLE_NAMED);
        ASSERT_NE(named, nullptr);
        std::int32_t error = -1;
        EXPECT_EQ(expression_node_evaluate(named, &error), 84.0);
        EXPECT_EQ(error, 0);
        EXPECT_STREQ(attr_string_get(expression_operands_get(named), expression_name_key()),
                     "width");
        EXPECT_EQ(
            object_list_payloads(object_word(model_record, MODEL_RECORD_NAMED_EXPRESSIONS_CELL)),
            (std::vector<std::uint32_t>{object_id(named)}));

        // The items of the node part.
        persistent_object* relation = nullptr;
        persistent_object* holder = nullptr;
        persistent_object* parameter = nullptr;
        for (persistent_object* item = object_ref(model_record, MODEL_RECORD_ITEMS);
             item != nullptr; item = object_ref(item, ITEM_NEXT)) {
            if (item->class_id == relation_record_class()) relation = item;
            if (item->class_id == stored_list_item_class()) holder = item;
            if (item->class_id == stored_parameter_node_class()) parameter = item;
        }
        ASSERT_NE(relation, nullptr);
        ASSERT_NE(holder, nullptr);
        ASSERT_NE(parameter, nullptr);
        double matrix[16] = {};
        placement_matrix_read(object_ref(relation, RELATION_RECORD_PLACEMENT), matrix);
        EXPECT_EQ(matrix[0], 1.0);
        EXPECT_EQ(matrix[3], 2.5);
        EXPECT_EQ(matrix[15], 1.0);
        EXPECT_EQ(object_word(relation, RELATION_RECORD_ROLE), 2u);
        persistent_object* shape = object_ref(relation, RELATION_RECORD_REFERENCE);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(object_double(shape, 0), 4.0);
        EXPECT_EQ(object_double(shape, 4), 6.0);
        EXPECT_STREQ(attr_string_get(holder, stored_list_item_name_key()), "holder");
        EXPECT_EQ(object_ref(holder, stored_list_item_first_word()), node);
        EXPECT_STREQ(attr_string_get(parameter, stored_parameter_name_key()), "scalar_expr");
        EXPECT_EQ(object_word(parameter, stored_parameter_first_word()), 9u);
        persistent_object* parameter_definition = object_ref(parameter, PARAMETER_NODE_DEFINITION);
        ASSERT_NE(parameter_definition, nullptr);
        EXPECT_EQ(parameter_definition->class_id, parameter_definition_class(5));
        EXPECT_EQ(object_ref(parameter_definition, 0), named);
        EXPECT_FALSE(stored_conversion_last_report().discarded);
    }
}

// A stream of one width read as the other is refused, and so is every damaged variant; nothing
// the conversion made is left in the store, and the model has no nodes or items.
TEST_F(StoredRecords, DamagedStreamsAreRefusedAndLeaveTheStoreAsItWas) {
    const auto variant = [](auto change) {
        SampleOptions options;
        change(options);
        return sample_stream(13, options);
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::int32_t version;
        message_code code;
    };
    const std::string sample = sample_stream(13);
    std::string no_nul = sample;
    no_nul.replace(no_nul.find("protrude"), 9, "protrudeX");  // the text's NUL overwritten
    std::string negative_length = sample;
    {
        // The length of the first record: after "T", "U", "G" with its 40 values, "F" with its
        // three integers, the tag "X" and the record's id and kind.
        const std::size_t at = 5 + 5 + (1 + 4 + 40 * 4) + (1 + 3 * 4) + 1 + 8;
        const std::int32_t minus = -5;
        negative_length.replace(at, 4, reinterpret_cast<const char*>(&minus), 4);
    }
    std::string huge_count = sample;
    {
        const std::int32_t huge = 0x7fffff00;
        huge_count.replace(1, 4, reinterpret_cast<const char*>(&huge), 4);  // the "T" count
    }
    std::string negative_globals = sample;
    {
        const std::size_t at = negative_globals.find('G') + 1;
        const std::int32_t minus = -1;
        negative_globals.replace(at, 4, reinterpret_cast<const char*>(&minus), 4);
    }
    const std::vector<Case> cases = {
        {"read with the other width", sample, 12, OBJECT_READ_FAILED},
        {"41 global values", variant([](SampleOptions& o) { o.model_globals = 41; }), 13,
         OBJECT_DATA_MISFIT},
        {"a negative count of global values", negative_globals, 13, OBJECT_DATA_MISFIT},
        {"a record of kind 7", variant([](SampleOptions& o) { o.extra_model_kind = 7; }), 13,
         OBJECT_DATA_MISFIT},
        {"a record of kind 11", variant([](SampleOptions& o) { o.extra_model_kind = 11; }), 13,
         OBJECT_DATA_MISFIT},
        {"a record of kind 16", variant([](SampleOptions& o) { o.extra_model_kind = 16; }), 13,
         OBJECT_DATA_MISFIT},
        {"a negative kind", variant([](SampleOptions& o) { o.extra_model_kind = -3; }), 13,
         OBJECT_DATA_MISFIT},
        {"a short node record", variant([](SampleOptions& o) { o.node_record_bytes = 311; }), 13,
         OBJECT_DATA_MISFIT},
        {"a text without its NUL", no_nul, 13, OBJECT_DATA_MISFIT},
        {"a negative record length", negative_length, 13, OBJECT_DATA_MISFIT},
        {"a kernel count beyond the stream", huge_count, 13, OBJECT_DATA_MISFIT},
        {"operator 23", variant([](SampleOptions& o) { o.operator_code = 23; }), 13,
         OBJECT_DATA_MISFIT},
        {"relation kind 5", variant([](SampleOptions& o) { o.relation_kind = 5; }), 13,
         OBJECT_DATA_MISFIT},
        {"list cells in a circle", variant([](SampleOptions& o) { o.circular_list = true; }), 13,
         OBJECT_DATA_MISFIT},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        model = model_record_create(next_number++, nullptr);
        const std::int64_t before = live_objects();
        const std::string dump_before = dump_without_flags();
        const message_code code = convert(each.bytes, each.version);
        // Read with the other width the stream goes astray: refused when a value does not fit
        // or when it runs past the end.
        if (each.code == OBJECT_READ_FAILED)
            EXPECT_TRUE(code == OBJECT_DATA_MISFIT || code == OBJECT_READ_FAILED) << code;
        else
            EXPECT_EQ(code, each.code);
        EXPECT_EQ(live_objects(), before);
        EXPECT_EQ(dump_without_flags(), dump_before);
        EXPECT_EQ(object_word(record(), MODEL_RECORD_FIRST_NODE), 0u);
        EXPECT_EQ(object_word(record(), MODEL_RECORD_ITEMS), 0u);
    }
}

// Every cut of the stream is refused with one of the two codes, and the store is as before.
TEST_F(StoredRecords, EveryTruncationIsRefused) {
    const std::string sample = sample_stream(13);
    const std::int64_t before = live_objects();
    for (std::size_t length = 0; length < sample.size(); length += 1) {
        SCOPED_TRACE(length);
        const message_code code = convert(sample.substr(0, length), 13);
        EXPECT_TRUE(code == OBJECT_DATA_MISFIT || code == OBJECT_READ_FAILED) << code;
        ASSERT_EQ(live_objects(), before);
    }
    EXPECT_EQ(convert(sample, 13), 0);
}

// A definition of a kind no release made fails the definition step: the model part is dropped,
// while the references of the node part (read into another model) are still resolved.
TEST_F(StoredRecords, AFailedDefinitionStepDropsTheModelPartOnly) {
    SampleOptions options;
    options.node_kind_name = "unknown";
    const std::uint32_t nodes_model = model_record_create(next_number++, nullptr);
    ASSERT_EQ(convert(sample_stream(13, options), 13, nodes_model), 0);
    EXPECT_TRUE(stored_conversion_last_report().discarded);
    EXPECT_EQ(object_word(record(), MODEL_RECORD_FIRST_NODE), 0u);
    EXPECT_EQ(object_word(record(), MODEL_RECORD_ITEMS), 0u);
    persistent_object* named = expression(SAMPLE_NAMED);
    ASSERT_NE(named, nullptr);
    std::int32_t error = -1;
    EXPECT_EQ(expression_node_evaluate(named, &error), 84.0);
    EXPECT_STREQ(attr_string_get(expression_operands_get(named), expression_name_key()), "width");
    EXPECT_NE(object_word(model_record_of_handle(nodes_model), MODEL_RECORD_ITEMS), 0u);
}

// A node part that holds no items leaves nothing of the model part either.
TEST_F(StoredRecords, ANodePartWithoutItemsDropsTheModelPart) {
    StreamWriter out(13);
    out.tag('T').integer(0).globals(std::vector<std::int32_t>(STORED_MODEL_GLOBALS, 0));
    out.tag('X')
        .record(SAMPLE_TEXT_KIND, 1, text_record("void"))
        .record(SAMPLE_NODE, 8, words_record(312, {{5, SAMPLE_TEXT_KIND}}))
        .records_end()
        .tag('E');
    out.globals(std::vector<std::int32_t>(STORED_NODE_GLOBALS, 0)).tag('X').records_end().tag('E');
    const std::uint32_t nodes_model = model_record_create(next_number++, nullptr);
    ASSERT_EQ(convert(out.bytes, 13, nodes_model), 0);
    EXPECT_TRUE(stored_conversion_last_report().discarded);
    EXPECT_EQ(object_word(record(), MODEL_RECORD_FIRST_NODE), 0u);
}

// Values by the attribute's type: a table of the store's value types.
TEST_F(StoredRecords, TypedValuesFollowTheAttributeType) {
    const class_id cls = class_define("stored_typed_values", CLASS_NONE, 0);
    const attr_key flag = attr_define(cls, "typed_flag", ATTR_BOOLEAN, ATTR_SCALAR, CLASS_NONE, 0);
    const attr_key byte = attr_define(cls, "typed_byte", ATTR_BYTE, ATTR_SCALAR, CLASS_NONE, 0);
    const attr_key half = attr_define(cls, "typed_half", ATTR_SHORT, ATTR_SCALAR, CLASS_NONE, 0);
    const attr_key whole = attr_define(cls, "typed_int", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    const attr_key real = attr_define(cls, "typed_real", ATTR_DOUBLE, ATTR_SCALAR, CLASS_NONE, 0);
    const attr_key many = attr_define(cls, "typed_many", ATTR_INT, ATTR_ARRAY, CLASS_NONE, 0);
    persistent_object* object = object_create(cls);
    struct Row {
        attr_key key;
        std::int32_t value;
        std::int32_t expected;
    };
    for (const Row& row : {Row{flag, 7, 1}, Row{byte, 0x1234, 0x34}, Row{half, 0x18001, -32767},
                           Row{whole, -5, -5}}) {
        attribute_set_typed(object, row.key, &row.value, 0, STORED_PLAIN);
        EXPECT_EQ(attr_int_get(object, row.key), row.expected);
    }
    const double stored = -2.25;
    std::int32_t pair[2] = {};
    std::memcpy(pair, &stored, sizeof stored);
    attribute_set_typed(object, real, pair, 0, STORED_PLAIN);
    double read = 0.0;
    attr_doubles_get(object, real, 0, 1, &read);
    EXPECT_EQ(read, stored);
    const std::int32_t values[3] = {4, 5, 6};
    attribute_set_typed(object, many, values, 3, STORED_PLAIN);
    std::int32_t back[3] = {};
    attr_array_get(object, many, 0, 3, back);
    EXPECT_EQ(std::vector<std::int32_t>(back, back + 3), (std::vector<std::int32_t>{4, 5, 6}));
    EXPECT_EQ(raised([&] { attribute_set_typed(object, many, values, -1, STORED_PLAIN); }),
              OBJECT_DATA_MISFIT);
}

}  // namespace
