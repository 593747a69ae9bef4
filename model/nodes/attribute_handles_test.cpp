// The handles of the node layer's kernel attributes on a real kernel body (a block): remapped to
// entry words and back over attributes 16 and 17 of the body, 2 of an attribute object and the link
// records of attribute 1 on its faces; a record whose node has no counterpart is dropped with a
// warning; the preparation given a value before handles become words; and the model layer's length
// unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "archive/archive_test_support.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/handles.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "entitydb/session.h"
#include "startup/startup.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

// The session of a program: the store's handles are those of the entity database's tables, with
// their entry words.
class AttributeHandles : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        startup_object_services();
        const entitydb_test::Model made = entitydb_test::model("attribute handles");
        container = made.id;
        set_current_container_raw(container);
        model = model_record_of_handle(model_record_create(container, nullptr));
        session_current_model_set(model);
        faces = nodes_test::block_faces(&body);
        ASSERT_GE(faces.size(), 2u);
        std::int32_t count = 0;
        for (persistent_object*& node : nodes) node_create_in_model(model, &node);
        for (std::size_t k = 0; k < 3; ++k) handles[k] = object_to_handle(nodes[k]);
        put(body, 16, {handles[0]});
        put(body, 17, {handles[1]});
        // An attribute object of the body (the instance of another attribute) that names a node.
        put(body, 4, {11});
        kernel_tag* owned = nullptr;
        ASSERT_EQ(kernel_entity_attribs_all(body, &count, &owned), 0);
        ASSERT_EQ(count, 3);
        std::int32_t found = 0;
        ASSERT_EQ(kernel_entity_attrib_find(body, node_attribute_definition(4), &found), 0);
        identity = found;
        mem_free(owned);
        put(identity, NODE_ATTRIBUTE_IDENTITY_NODE, {handles[2]});
        put(faces[0], NODE_ATTRIBUTE_LINK, {handles[0], 7});
        put(faces[1], NODE_ATTRIBUTE_LINK, {handles[1], 3});
        put(faces[1], NODE_ATTRIBUTE_LINK, {handles[2], 4});
    }
    static void put(kernel_tag entity, std::int32_t entry, std::vector<std::uint32_t> values) {
        std::vector<std::int32_t> words(values.begin(), values.end());
        std::int32_t error = 0;
        node_attr_set_raw(entity, node_attribute_definition(entry), words.data(),
                          static_cast<std::int32_t>(words.size()), &error);
        ASSERT_EQ(error, 0);
    }
    static std::uint32_t single(kernel_tag entity, std::int32_t entry) {
        std::int32_t value = 0, count = 0, error = 0;
        node_attr_get_int_raw(entity, node_attribute_definition(entry), &value, &count, &error);
        return error == 0 && count == 1 ? static_cast<std::uint32_t>(value) : 0xDEADu;
    }
    static std::vector<std::uint32_t> records(kernel_tag face) {
        std::int32_t* values = nullptr;
        std::int32_t instances = 0, per = 0, error = 0;
        node_attr_get_all_raw(face, node_attribute_definition(NODE_ATTRIBUTE_LINK), &values,
                              &instances, &per, &error);
        std::vector<std::uint32_t> out(values, values + instances * per);
        mem_free(values);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Everything the body holds, in a fixed order: 16, 17, the identity's 2, both faces' records.
    std::vector<std::uint32_t> held() const {
        std::vector<std::uint32_t> all = {single(body, 16), single(body, 17),
                                          single(identity, NODE_ATTRIBUTE_IDENTITY_NODE)};
        for (const kernel_tag face : {faces[0], faces[1]})
            for (const std::uint32_t value : records(face)) all.push_back(value);
        return all;
    }

    void TearDown() override { archive_testing::session_models_unload(); }

    std::uint32_t container = 0;
    persistent_object* model = nullptr;
    kernel_tag body = 0, identity = 0;  // identity: the attribute object that names a node
    std::vector<kernel_tag> faces;
    persistent_object* nodes[3] = {};
    std::uint32_t handles[3] = {};
};

TEST_F(AttributeHandles, HandlesBecomeEntryWordsAndComeBack) {
    const std::vector<std::uint32_t> before = held();
    const std::uint32_t owner = object_to_handle(model);
    kernel_attr_handles_to_words(owner, body, 0);
    const std::vector<std::uint32_t> words = held();
    EXPECT_NE(words, before);
    EXPECT_EQ(single(body, 16), handle_entry_word(handles[0]));
    EXPECT_EQ(single(body, 17), handle_entry_word(handles[1]));
    EXPECT_EQ(single(identity, NODE_ATTRIBUTE_IDENTITY_NODE), handle_entry_word(handles[2]));
    std::vector<std::uint32_t> first_face = {handle_entry_word(handles[0]), 7};
    std::sort(first_face.begin(), first_face.end());
    EXPECT_EQ(records(faces[0]), first_face) << "a slot that is no handle stays";

    kernel_attr_words_to_handles(owner, body);
    EXPECT_EQ(held(), before);

    // A restore gives its kernel data as a tag list of the bodies read: each body is remapped.
    const std::int32_t kind = KERNEL_LIST_TAGS, at_end = 0, one = 1;
    std::int32_t list = 0, error = 0;
    kernel_entry_060(&kind, &list, &error);
    kernel_entry_204(&list, &at_end, &one, &body, &error);
    ASSERT_EQ(error, 0);
    kernel_attr_handles_to_words(owner, list, 0);
    EXPECT_EQ(held(), words);
    kernel_attr_words_to_handles(owner, list);
    EXPECT_EQ(held(), before);
    kernel_delete_a(&list, &error);

    // With a preparation set, it is given the caller's value before any handle becomes a word.
    static std::vector<std::uint32_t> seen_at_prepare;
    static std::int32_t prepared_with = 0;
    using Self = std::remove_pointer_t<decltype(this)>;
    static const Self* self = nullptr;
    self = this;
    kernel_words_prepare_set([](std::int32_t value) {
        prepared_with = value;
        seen_at_prepare = self->held();
    });
    kernel_attr_handles_to_words_with(owner, body, 42);
    kernel_words_prepare_set(nullptr);
    EXPECT_EQ(prepared_with, 42);
    EXPECT_EQ(seen_at_prepare, before);
    EXPECT_EQ(held(), words);
    kernel_attr_words_to_handles(owner, body);
    EXPECT_EQ(held(), before);
}

// A map that has no counterpart for the second node: its link record is dropped with a warning,
// the others stay as they were.
std::uint32_t all_but(std::uint32_t value, persistent_object*, void* user) {
    return value == *static_cast<std::uint32_t*>(user) ? 0 : value;
}

TEST_F(AttributeHandles, ARecordWhoseNodeHasNoCounterpartIsDropped) {
    std::uint32_t missing = handles[1];
    kernel_attr_handles_remap_with(model, body, all_but, &missing);
    std::vector<std::uint32_t> second_face = {handles[2], 4};
    std::sort(second_face.begin(), second_face.end());
    EXPECT_EQ(records(faces[1]), second_face);
    std::vector<std::uint32_t> first_face = {handles[0], 7};
    std::sort(first_face.begin(), first_face.end());
    EXPECT_EQ(records(faces[0]), first_face);
    EXPECT_EQ(single(body, 16), handles[0]);
    EXPECT_EQ(single(identity, NODE_ATTRIBUTE_IDENTITY_NODE), handles[2]);

    // A word that names no handle is refused when it must name one; -1 is handle 0.
    EXPECT_EQ(entry_word_to_handle_checked(0xFFFFFFFFu, model, nullptr), 0u);
    EXPECT_EQ(raised([&] { (void)entry_word_to_handle_checked(0x7FFFFFF0u, model, nullptr); }),
              GENERIC_ERROR_CODE);
    EXPECT_EQ(handle_to_entry_word(0, model, nullptr), 0xFFFFFFFFu);
}

TEST_F(AttributeHandles, TheLengthUnitIsScaledByTheModelsUnits) {
    length_unit_set(2.0);
    EXPECT_EQ(length_unit_get(), 2.0);
    EXPECT_EQ(raised([] { length_unit_set(-1.0); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(length_unit_get(), 2.0);
    // A model in inches (unit kind 0) scales by 25.4, one in millimetres by 1.
    for (const auto& [kind, scale] : {std::pair{0, 2.0 * 25.4}, std::pair{1, 2.0}}) {
        container_unit_kind_set(container, kind);
        EXPECT_DOUBLE_EQ(length_unit_scale(), scale) << kind;
    }
    length_unit_set(1.0);
}

}  // namespace
