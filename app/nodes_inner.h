// What the parts of module 600000 share beyond app/nodes.h: the words of the node registry, the
// segment handlers' presence, and the start-up steps of the failure records and of the handler of
// segment 0.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Words of the node registry.
enum RegistryWord : std::int32_t {
    R_MAIN_TABLE,
    R_MAIN_HEAD,
    R_MAIN_TAIL,
    R_SEC_TABLE,
    R_SEC_HEAD,
    R_SEC_TAIL,
    R_RUN_NODE,
    R_CURSOR,
    R_FAIL_HEAD,
    R_FAIL_TAIL,
    R_DEFERRED,
    R_FAIL_COUNT,
    R_FAIL_FLAGS,
    R_ATTENTION,
    R_SUPPRESS,
    REGISTRY_WORDS
};

// Words of the module's store objects: a reference word holds an object id, an int word a value.
inline persistent_object* word_ref(const persistent_object* object, std::int32_t word) {
    return object_at(object_word(object, word));
}
inline void word_ref_set(persistent_object* object, std::int32_t word,
                         const persistent_object* target) {
    object_word_set(object, word, object_id(target));
}
inline std::int32_t word_int(const persistent_object* object, std::int32_t word) {
    return static_cast<std::int32_t>(object_word(object, word));
}
inline void word_int_set(persistent_object* object, std::int32_t word, std::int32_t value) {
    object_word_set(object, word, static_cast<std::uint32_t>(value));
}

// The registry; null before the module starts.
persistent_object* node_registry_object();
bool segment_handler_present(std::int32_t index);
// Failure records: their classes (at start-up) and a segment's failure callbacks (cleared when
// its handler registers).
void failure_records_classes_define();
void failure_callbacks_clear(std::int32_t index);
// The handler of segment 0 with its failure delivery.
void segment0_handler_register();
