// The fixture of the occurrence model's tests: the entity database started with one model (its
// current container) and the occurrence classes defined, with occurrences made through the
// shared occurrence double.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "startup/startup.h"
#include "testsupport/occurrence_double.h"
#include "testsupport/raised.h"

namespace occurrence_test {

using testsupport::raised;

class Model : public testing::Test {
protected:
    void SetUp() override {
        mem_messages_register();
        library_init_all();
        working_sets_create();
        model = entitydb_test::model("occurrences");
        set_current_container_raw(model.id);
        occurrences = std::make_unique<occurrence_double::Occurrences>();
    }
    entity_tag make(std::int32_t type, std::int32_t subtype = 0) {
        return entitydb_test::make(model, type, subtype);
    }
    // Sets the word of the model's unit kind in its settings record.
    void unit_kind_set(std::uint32_t kind) {
        object_word_set(container_settings_record(model.id), SETTINGS_UNIT_KIND_WORD, kind);
    }

    entitydb_test::Model model;
    std::unique_ptr<occurrence_double::Occurrences> occurrences;
};

// Three models A (the fixture's own), B and C, each with its definition; the tests place them.
class ThreeModels : public Model {
protected:
    void SetUp() override {
        Model::SetUp();
        for (const char* name : {"placed b", "placed c"})
            models.push_back(entitydb_test::model(name));
        a = definition_of(model);
        b = definition_of(models[0]);
        c = definition_of(models[1]);
    }
    static std::uint32_t definition_of(const entitydb_test::Model& m) {
        const std::uint32_t definition = container_definition_create_handle(m.id);
        container_owner_handle_set(m.id, definition);
        return definition;
    }

    std::vector<entitydb_test::Model> models;
    std::uint32_t a = 0, b = 0, c = 0;
};

}  // namespace occurrence_test
