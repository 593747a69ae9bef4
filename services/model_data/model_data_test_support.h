// Model archives for the tests of the model-data services and of the program: a model archive
// that also holds kernel data, and damaged copies of an archive's bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "access/access.h"

#include "archive/archive_save.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "services/kernel/kernel.h"
#include "services/model_data/model_data.h"
#include "startup/startup.h"
#include "tools/model_builder.h"

namespace model_data_test {

// The model of a description, built into the archive at path and opened as the current input
// model; its handle (0 when a step failed, which the test records).
inline std::int32_t built_model_open(const char* description, const std::string& path) {
    std::vector<described_entity> entities;
    description_error error;
    EXPECT_TRUE(model_description_parse(description, &entities, &error)) << error.message;
    std::uint32_t built = 0;
    EXPECT_EQ(model_build(entities, path, &built), 0);
    model_unload(built);
    std::int32_t handle = 0;
    model_status_list list;
    EXPECT_EQ(input_model_open(path.c_str(), &handle, &list), 0);
    model_status_list_release(&list);
    return handle;
}

// The model of the handle saved into the archive at path, closed and opened again from it: the
// handle becomes the reopened model's.
inline void saved_and_reopened(std::int32_t* handle, const std::string& path) {
    std::int32_t status = -1;
    ASSERT_EQ(archive_save_as(static_cast<std::uint32_t>(*handle), path.c_str(), &status), 0);
    input_model_close();
    model_status_list list;
    ASSERT_EQ(input_model_open(path.c_str(), handle, &list), 0);
    model_status_list_release(&list);
}

// A new entity of the class (subtype 0) in the current model, named unless the name is empty.
inline entity_tag entity_made(std::int32_t class_code, const char* name = "") {
    std::int32_t subtype = 0;
    entity_tag tag = 0;
    entity_create_in_context(&class_code, &subtype, &tag);
    const auto length = static_cast<std::int32_t>(std::strlen(name));
    if (length > 0) entity_name_set_ref(&tag, name, &length);
    return tag;
}

// The complete entities of a class in the model, as the accessor layer walks them.
inline std::vector<entity_tag> entities_of_class(std::uint32_t model, std::int32_t class_code) {
    std::vector<entity_tag> tags;
    for (entity_tag cursor = 0;;) {
        class_iter_next(&model, &class_code, &cursor);
        if (cursor == 0) break;
        tags.push_back(cursor);
    }
    return tags;
}

// The archive `from` opened and saved again as `to` with one kernel body, and with the
// definition entities that a model with kernel data sets its session up from (the three of type
// 52 and one of type 51). The model is closed again.
inline void save_with_kernel_body(const std::string& from, const std::string& to) {
    model_data_start();
    std::int32_t handle = 0;
    model_status_list list;
    ASSERT_EQ(input_model_open(from.c_str(), &handle, &list), 0) << from;
    model_status_list_release(&list);
    persistent_object* container = container_object_of_id(static_cast<std::uint32_t>(handle));
    for (std::int32_t subtype = 1; subtype <= 3; ++subtype)
        (void)container_new_entity(container, 52, subtype);
    (void)container_new_entity(container, 51, 0);
    std::int32_t body = 0, error = -1;
    kernel_entry_061(&body, &error);
    ASSERT_EQ(error, 0);
    kernel_model_data_set(static_cast<std::uint32_t>(handle), body);
    std::int32_t status = -1;
    EXPECT_EQ(archive_save_as(static_cast<std::uint32_t>(handle), to.c_str(), &status), 0) << to;
    input_model_close();
}

// A copy of the bytes with count bytes from at (those that the bytes have) set to value.
inline std::string damaged(const std::string& bytes, std::size_t at, std::size_t count,
                           char value) {
    std::string copy = bytes;
    for (std::size_t k = at; k < at + count && k < copy.size(); ++k) copy[k] = value;
    return copy;
}

}  // namespace model_data_test
