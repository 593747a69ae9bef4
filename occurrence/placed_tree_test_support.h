// The placed tree of the occurrence tests of display and refresh: model A (the fixture's model)
// places B, which places C, so that A's tree is root -> b_in_a (record ab) -> c_in_a (record bc);
// B holds a line and an arc, of types that take part in occurrences. Models not loaded are placed
// through stubs of their definitions.
#pragma once

#include <vector>

#include "occurrence/occurrence_test_support.h"
#include "runtime/heap.h"

namespace occurrence_test {

class PlacedTree : public Model {
protected:
    static constexpr std::int32_t LINE = 3, ARC = 5;

    void SetUp() override {
        for (const std::int32_t type : {LINE, ARC})
            entity_type_flag_word_set(type, TYPE_FLAG_REFRESH_OWNER | TYPE_FLAG_PROPERTY_CLASS);
        Model::SetUp();
        proxy_module_init();
        for (const char* name : {"placed b", "placed c"})
            models.push_back(entitydb_test::model(name));
        a = definition_of(model);
        b = definition_of(models[0]);
        c = definition_of(models[1]);
        line = entitydb_test::make(models[0], LINE);
        arc = entitydb_test::make(models[0], ARC);
        ab = placement_record_create({a, b, &shifted, 0, "placed", 0, 1});
        bc = placement_record_create({b, c, &shifted, 0, "nested", 0, 1});
        root = object_to_handle(object_at(object_word(occurrence_object(a), DEFINITION_WORD_ROOT)));
        b_in_a = only_child(root);
        c_in_a = only_child(b_in_a);
    }
    static std::uint32_t definition_of(const entitydb_test::Model& m) {
        const std::uint32_t definition = container_definition_create_handle(m.id);
        container_owner_handle_set(m.id, definition);
        return definition;
    }
    // A model that is not loaded: a stub of the container stands for its definition under the
    // handle, as a placing model restored without its placed models holds it.
    static std::uint32_t definition_stub(std::uint32_t container, std::uint32_t handle) {
        (void)stub_create(owner_id_root_class(), container, handle);
        return handle;
    }
    // A new last child of the instance that places the model of the definition (loaded or not),
    // shifted along x, without placement record.
    std::uint32_t instance_placing(std::uint32_t parent, std::uint32_t definition, double x) {
        persistent_object* above = occurrence_object(parent);
        persistent_object* instance = instance_create(
            above, definition, occurrence_double::placement(0, {x, 0.0, 0.0}, 1.0), 0, 0);
        instance_child_push(above, instance);
        return object_to_handle(instance);
    }
    static std::uint32_t only_child(std::uint32_t instance) {
        std::int32_t count = 0;
        std::uint32_t* children = instance_children(instance, &count);
        const std::uint32_t child = count == 1 ? children[0] : 0;
        mem_free(children);
        return child;
    }

    std::vector<entitydb_test::Model> models;
    std::uint32_t a = 0, b = 0, c = 0, line = 0, arc = 0, ab = 0, bc = 0;
    std::uint32_t root = 0, b_in_a = 0, c_in_a = 0;  // instance handles
    const placement_matrix shifted = occurrence_double::placement(1, {10.0, 0.0, 0.0}, 1.0);
};

}  // namespace occurrence_test
