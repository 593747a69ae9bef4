// The fixture of the model nodes' tests: the object-database services started on the real store,
// entity database and kernel, and a new model record of its own made current for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "startup/startup.h"

namespace nodes_test {

class CurrentModel : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        startup_object_services();
        model = model_record_of_handle(model_record_create(next_number++, nullptr));
        session_current_model_set(model);
    }
    persistent_object* new_node() {
        persistent_object* made = nullptr;
        node_create_in_model(model, &made);
        return made;
    }
    static inline std::uint32_t next_number = 700;  // model numbers no other test uses
    persistent_object* model = nullptr;
};

}  // namespace nodes_test
