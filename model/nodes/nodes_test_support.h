// The fixture of the model nodes' tests: the object-database services started on the real store,
// entity database and kernel, and a new model record of its own made current for each test.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "model/nodes/nodes.h"
#include "objdb/class_ops.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/object_lists.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "startup/startup.h"

namespace nodes_test {

// A block of 1 x 2 x 3 made by the kernel, and its faces in the kernel's order.
inline std::vector<kernel_tag> block_faces(kernel_tag* block_out) {
    const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
    EXPECT_EQ(kernel_block_make(corner, size, block_out), 0);
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    EXPECT_EQ(kernel_entity_items_b(*block_out, &count, &array), 0);
    std::vector<kernel_tag> faces(array, array + count);
    mem_free(array);
    return faces;
}

// The two corners of the kernel's box of an entity: lowest x, y, z, then highest.
inline std::array<double, 6> box_of(kernel_tag tag) {
    std::array<double, 6> box{};
    std::int32_t error = 0;
    kernel_entry_094(&tag, box.data(), &error);
    EXPECT_EQ(error, 0);
    return box;
}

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
    // A new node with the order key and, when given, the type name.
    persistent_object* node(std::int32_t key, const char* type = nullptr) {
        persistent_object* made = new_node();
        object_word_set(made, NODE_ORDER_KEY, static_cast<std::uint32_t>(key));
        if (type != nullptr) node_type_name_set(made, type);
        return made;
    }
    static inline std::uint32_t next_number = 700;  // model numbers no other test uses
    persistent_object* model = nullptr;
};

// The same with a container of the entity database made current for the entities a test makes,
// and value blocks of handles as definitions keep them.
class CurrentContainer : public CurrentModel {
protected:
    void SetUp() override {
        CurrentModel::SetUp();
        container_ = entitydb_test::model("nodes_test_container");
        set_current_container_raw(container_.id);
    }
    static persistent_object* block_of(const std::vector<std::uint32_t>& handles) {
        persistent_object* block =
            value_block_create(int_block_class, static_cast<std::int32_t>(handles.size()));
        for (std::size_t k = 0; k < handles.size(); ++k)
            value_block_elements(block)[k] = handles[k];
        return block;
    }
    entitydb_test::Model container_;
};

// The marking of test nodes by the referrer lists (the class modules give each feature class a
// marking of its own): the node is marked when a marked node lists it among its referrers.
inline std::int32_t referrer_marking(persistent_object* node, std::uint8_t,
                                     persistent_object* set) {
    struct probe {
        persistent_object* node;
        bool referred = false;
    } asked{node};
    objset_for_each(
        set,
        [](persistent_object* member, void* user) -> std::int32_t {
            auto* p = static_cast<probe*>(user);
            if (class_is_a(member->class_id, model_node_class()) == 0) return 0;
            for (const std::uint32_t id :
                 object_list_payloads(object_word(member, MODEL_NODE_REFERRERS)))
                p->referred = p->referred || id == object_id(p->node);
            return 0;
        },
        &asked);
    if (asked.referred) (void)objset_insert(set, node);
    return 0;
}
// The definition class of test nodes that mark themselves so.
inline class_id referrer_marking_class() {
    static const class_id cls = [] {
        const class_id made =
            class_define("nodes_test_referrer_marking", definition_root_class(), 8);
        class_op_set_04(made, referrer_marking);
        return made;
    }();
    return cls;
}
// Gives the node a definition of the referrer-marking class unless it has one.
inline void referrer_marking_give(persistent_object* node) {
    if (object_word(node, NODE_DEFINITION) == 0)
        object_word_set(node, NODE_DEFINITION, object_id(object_create(referrer_marking_class())));
}

}  // namespace nodes_test
