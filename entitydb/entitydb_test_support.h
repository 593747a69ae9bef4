// Helpers shared by the tests and benchmarks of the entity database: the code an operation
// reports, the handle tables started with a log of their own, key chains read back, the bare
// store the attribute routines work in with its entity records, and model containers of the
// store with their records.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/handles.h"
#include "entitydb/handles_inner.h"
#include "entitydb/init.h"
#include "entitydb/names.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace entitydb_test {

// The code an operation reports (0 when it finished).
using testsupport::raised;

// Sends the log to `prefix` followed by the process id and ".log", so that runs side by side
// keep apart, then starts the handle tables.
inline void handle_tables_start(const std::string& prefix) {
    const std::string log = prefix + std::to_string(getpid()) + ".log";
    log_set_name(log.c_str());
    handle_tables_init();
}

// The handles of a key chain of a name object, in chain order.
inline std::vector<entity_tag> key_chain(const name_object* name, std::uint32_t key) {
    using namespace handles_detail;
    std::vector<entity_tag> chain;
    const key_table* table = name->keys_or_handle.keys;
    for (entity_tag h = table->buckets[key & (table->bucket_count - 1)]; h != 0;
         h = static_cast<entity_tag>(entry_of_handle(h)->link))
        if (entry_key(entry_of_handle(h)) == key) chain.push_back(h);
    return chain;
}

// The least store the attribute routines work in, on handle tables already started: the stub
// classes, the store's handles under a name object, and a root record that is container `name`.
inline persistent_object* bare_store_start(const char* name) {
    entity_stub_classes_init();
    entity_handles_connect(name_object_create(0, name));
    persistent_object* root = object_create(entity_record_class());
    container_create(name, root);
    return root;
}

// The objects of a class alive in the store.
inline std::int32_t live_of(class_id cls) {
    std::vector<std::int32_t> counts(static_cast<std::size_t>(class_count_limit()));
    store_class_counts(counts.data(), nullptr, nullptr);
    return counts[static_cast<std::size_t>(cls)];
}

// A complete entity record of the bare store (of the class, an entity record class) whose tag is
// its own handle.
inline persistent_object* bare_entity(persistent_object* root,
                                      class_id cls = entity_record_class()) {
    persistent_object* record = object_create(cls);
    object_owner_set(record, root);
    entity_record_tag_set(record, object_handle_peek(record));
    entity_record_status_set(record, ENTITY_STATE_COMPLETE);
    return record;
}

// A container of the store with its container record.
struct Model {
    std::uint32_t id = 0;
    entity_tag tag = 0;
    persistent_object* record = nullptr;
};
inline Model model(const char* name) {
    Model made;
    made.id = container_create(name, nullptr);
    made.tag = container_create(made.id, nullptr, 0);
    made.record = container_object_of(made.tag);
    return made;
}

// The heap's messages, the library and the working sets started, and a model made current: the
// start of a test that writes entities through the attribute routines.
inline Model model_current(const char* name) {
    mem_messages_register();
    library_init_all();
    if (working_sets_store() == nullptr) working_sets_create();
    const Model made = model(name);
    set_current_container_raw(made.id);
    return made;
}

// Rows appended to an attribute: as many as the values fill.
inline void append_ints(entity_tag tag, attribute_key key, std::vector<std::int32_t> values) {
    const std::int32_t rows = static_cast<std::int32_t>(values.size()) / attribute_key_width(key);
    std::int32_t first = 0;
    attr_append_ints(&tag, &key, &rows, values.data(), &first);
}
inline void append_reals(entity_tag tag, attribute_key key, std::vector<double> values) {
    const std::int32_t rows =
        static_cast<std::int32_t>(values.size()) / attribute_key_double_width(key);
    std::int32_t first = 0;
    attr_append_doubles(&tag, &key, &rows, values.data(), &first);
}

inline entity_tag make(const Model& in, std::int32_t type, std::int32_t subtype = 0) {
    return entity_record_tag(container_new_entity(in.record, type, subtype));
}

inline persistent_object* record_of(entity_tag tag) {
    return handle_to_object(tag);
}

// Every element of the entity's int (or handle) array attribute under the key.
inline std::vector<std::int32_t> int_elements(persistent_object* entity, attribute_key key) {
    persistent_object* node = attr_node_get(entity, key);
    const attr_key value_key = attribute_node_value_key(attribute_node_kind_of(node));
    std::vector<std::int32_t> values(static_cast<std::size_t>(attr_array_count(node, value_key)));
    attr_array_get(node, value_key, 0, static_cast<std::int32_t>(values.size()), values.data());
    return values;
}

}  // namespace entitydb_test
