// The handles of the node layer's kernel attributes on a real kernel body (a block): remapped to
// entry words and back over attributes 16 and 17 of the body, 2 of an attribute object and the link
// records of attribute 1 on its faces; a record whose node has no counterpart is dropped with a
// warning; the preparation given a value before handles become words; the same handles through a
// save of the model and a restore of its file once the model is gone; and the model layer's length
// unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "archive/archive.h"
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
#include "testsupport/files.h"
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

// A model in a file of its own, with the definition entities a restore with kernel data sets its
// session up from, whose body's node attributes name its nodes and, in body attribute 18 and one
// link record, a node of another model that its file does not hold.
class AttributeHandlesArchived : public AttributeHandles {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        startup_object_services();
        const entitydb_test::Model made = entitydb_test::model(dir.file("handles.mdl").c_str());
        container = made.id;
        set_current_container_raw(container);
        for (std::int32_t subtype = 1; subtype <= 3; ++subtype)
            entitydb_test::make(made, CLASS_VIEW_MARKER.value, subtype);
        entitydb_test::make(made, CLASS_MOTION_RUN.value);
        (void)model_file_record_create(container);
        const std::uint32_t record_handle = model_record_create(container, nullptr);
        model_record_link(record_handle);
        model = model_record_of_handle(record_handle);
        session_current_model_set(model);
        faces = nodes_test::block_faces(&body);
        ASSERT_GE(faces.size(), 2u);
        for (persistent_object*& node : nodes) node_create_in_model(model, &node);
        for (std::size_t k = 0; k < 3; ++k) handles[k] = object_to_handle(nodes[k]);
        const entitydb_test::Model other = entitydb_test::model("handles elsewhere");
        persistent_object* stranger = nullptr;
        node_create_in_model(model_record_of_handle(model_record_create(other.id, nullptr)),
                             &stranger);
        outsider = object_to_handle(stranger);
        set_current_container_raw(container);
        session_current_model_set(model);
        put(body, 16, {handles[0]});
        put(body, 17, {handles[1]});
        put(body, 18, {outsider});
        put(faces[0], NODE_ATTRIBUTE_LINK, {handles[0], 7});
        put(faces[1], NODE_ATTRIBUTE_LINK, {handles[1], 3});
        put(faces[1], NODE_ATTRIBUTE_LINK, {handles[2], 4});
        put(faces[1], NODE_ATTRIBUTE_LINK, {outsider, 5});
        kernel_model_data_set(container, body);
    }
    // The nodes of a model record in chain order.
    static std::vector<persistent_object*> chain_of(const persistent_object* of) {
        std::vector<persistent_object*> chain;
        for (persistent_object* at = object_at(object_word(of, MODEL_RECORD_FIRST_NODE));
             at != nullptr; at = object_at(object_word(at, MODEL_NODE_NEXT)))
            chain.push_back(at);
        return chain;
    }
    // The warnings reported while a hook is set, as printed.
    static void warning_kept(const char*, std::int32_t, const char* format, va_list args) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        warnings_seen.emplace_back(text);
    }
    static inline std::vector<std::string> warnings_seen;
    std::uint32_t outsider = 0;  // the handle of the other model's node
    testsupport::TempDir dir{"attribute_handles."};
};

// Saved, then the whole session's models unloaded and a copy of the file restored: the restored
// body's attributes name the restored nodes at the places their originals had in the chain; what
// named the other model's node names nothing, each with a warning. The session that saved keeps
// its handles.
TEST_F(AttributeHandlesArchived, TheRestoredKernelDataNamesTheRestoredNodes) {
    const std::vector<std::uint32_t> before = held();
    const std::vector<persistent_object*> saved_chain = chain_of(model);
    const auto place_in_chain = [&](persistent_object* node) {
        return std::find(saved_chain.begin(), saved_chain.end(), node) - saved_chain.begin();
    };
    std::int32_t status = -1;
    ASSERT_EQ(archive_save_as(container, dir.file("saved.mdl").c_str(), &status), 0);
    EXPECT_EQ(held(), before);
    EXPECT_EQ(single(body, 18), outsider);
    EXPECT_EQ(records(faces[1]).size(), 6u);
    testsupport::write_file(dir.file("copy.mdl"), testsupport::read_file(dir.file("saved.mdl")));
    archive_testing::session_models_unload();

    archive_result_list list = {};
    warnings_seen.clear();
    warning_hook_set(warning_kept);
    kernel_restored_bodies_claim(0);
    const std::uint32_t restored = archive_run_guarded(dir.file("copy.mdl").c_str(), RESTORE_FULL,
                                                       &list);
    kernel_restored_bodies_claim(restored);  // as the model service does after a restore
    warning_hook_clear();
    ASSERT_NE(restored, 0u) << (list.count > 0 ? list.codes[0] : 0);
    archive_result_clear(&list);
    const persistent_object* copy =
        store_handle_object(object_word(model_file_record_of(restored), MODEL_FILE_MODEL_RECORD));
    ASSERT_NE(copy, nullptr);
    const std::vector<persistent_object*> chain = chain_of(copy);
    ASSERT_EQ(chain.size(), saved_chain.size());
    std::uint32_t restored_handles[3] = {};
    for (std::size_t k = 0; k < 3; ++k) {
        persistent_object* node = chain[static_cast<std::size_t>(place_in_chain(nodes[k]))];
        EXPECT_NE(node, nodes[k]);
        restored_handles[k] = object_to_handle(node);
    }

    std::int32_t cursor = 0;
    kernel_tag data = kernel_data_for_save(restored, &cursor);
    ASSERT_NE(data, 0);
    std::int32_t kind = 0, count = 0, error = 0;
    ASSERT_EQ(kernel_entity_class(data, &kind), 0);
    kernel_tag copy_body = data;
    if (kind == KERNEL_LIST_TAGS) {
        kernel_list_length(&data, &count, &error);
        ASSERT_EQ(count, 1);
        const std::int32_t first = 1;
        kernel_list_tags_get(&data, &first, &count, &copy_body, &error);
        ASSERT_EQ(error, 0);
    }
    kernel_tag* face_array = nullptr;
    ASSERT_EQ(kernel_entity_items_b(copy_body, &count, &face_array), 0);
    const std::vector<kernel_tag> copy_faces(face_array, face_array + count);
    mem_free(face_array);
    ASSERT_EQ(copy_faces.size(), faces.size());
    EXPECT_EQ(single(copy_body, 16), restored_handles[0]);
    EXPECT_EQ(single(copy_body, 17), restored_handles[1]);
    EXPECT_EQ(single(copy_body, 18), 0u);
    std::vector<std::uint32_t> first_face = {restored_handles[0], 7};
    std::vector<std::uint32_t> second_face = {restored_handles[1], 3, restored_handles[2], 4};
    std::sort(first_face.begin(), first_face.end());
    std::sort(second_face.begin(), second_face.end());
    EXPECT_EQ(records(copy_faces[0]), first_face);
    EXPECT_EQ(records(copy_faces[1]), second_face);
    const auto dropped = std::count_if(warnings_seen.begin(), warnings_seen.end(), [](const auto& w) {
        return w.find("the record is dropped") != std::string::npos;
    });
    const auto names_none = std::count_if(warnings_seen.begin(), warnings_seen.end(),
                                          [](const auto& w) {
                                              return w.find("it names none") != std::string::npos;
                                          });
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(names_none, 1);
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
