// Helpers shared by the tests of containers, entity creation, shortcuts and kinds: the start-up
// the entity routines need and rings read back as tag lists, beside the entity database's
// common test helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "entitydb/attr_engine.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/handles.h"
#include "entitydb/names.h"
#include "entitydb/resolve.h"
#include "runtime/heap.h"

namespace container_test {

using entitydb_test::make;
using entitydb_test::Model;
using entitydb_test::model;
using entitydb_test::raised;
using entitydb_test::record_of;

// The first-row output of appends whose row the test does not read.
inline std::int32_t scratch_row = 0;

// The heap, the handle pages with the store's handles in segment 0, the entity classes, the
// attribute tables and the store root.
inline void start() {
    mem_messages_register();
    handle_tables_init();
    entity_stub_classes_init();
    containers_init();
    entity_create_init();
    attr_tables_bind();
    entity_handles_connect(name_object_create(0, "store handles"));
    store_root_create();
}

// The ring of a type from its head on, through bucket_next.
inline std::vector<entity_tag> ring(const Model& in, std::int32_t type) {
    std::vector<entity_tag> tags;
    entity_tag tag = 0;
    std::uint16_t status = 0;
    for (std::uint8_t found = container_bucket_first(in.tag, type, &tag, &status); found;
         found = bucket_next(&tag, &status))
        tags.push_back(tag);
    return tags;
}

// Every entity of the container in container order under the mask.
inline std::vector<entity_tag> in_order(const Model& in, std::int32_t mask) {
    std::vector<entity_tag> tags;
    for (entity_tag tag = 0; container_next_entity(in.tag, mask, &tag);) tags.push_back(tag);
    return tags;
}

// Sets the flag word of a type for the rest of the test's process.
inline void type_flags_set(std::int32_t type, std::uint32_t flags) {
    entity_type_flag_word_set(type, flags);
}

}  // namespace container_test
