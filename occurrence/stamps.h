// Definition stamps and used-definition records. Every instance with a parent keeps the stamp of
// its placed model's file as it was when the instance was stamped, so that placed models whose
// files changed since can be listed and restored. A container definition also keeps a table of
// used-definition records: four words per other definition, kept for the model files.
#pragma once

#include <cstdint>
#include <vector>

#include "occurrence/occurrence.h"

// The stamp of a file (0 when the file records have none).
std::int32_t file_stamp(const char* file_name);
// An instance's stamp (0 when never stamped, and for a handle that is no instance).
std::int32_t instance_stamp(std::uint32_t instance);
// 2 when the file has no stamp (or the handle is no instance); else 1 when it differs from the
// instance's stamp, 0 when equal.
std::int32_t instance_stamp_differs(std::uint32_t instance, const char* file_name);
struct stale_models {
    std::int32_t visited = 0;
    std::vector<std::uint32_t> stale;  // the targets whose files changed
};
stale_models definition_stale_models(std::uint32_t definition);
void definition_stamps_record(persistent_object* definition);
void definition_instances_stamp(std::uint32_t definition);
void definition_models_refresh(std::uint32_t definition);

struct used_words {
    std::uint32_t word[4];
};
void used_record_add(std::uint32_t definition, std::uint32_t key, const used_words& words);
bool used_record_exists(std::uint32_t definition, std::uint32_t key);
used_words used_record_get(std::uint32_t definition, std::uint32_t key);
struct used_values {
    std::uint32_t version;
    std::uint32_t pair;
    std::uint32_t object;
};
used_values used_record_values(std::uint32_t handle, std::uint32_t a, std::uint32_t b);
void used_record_remove(persistent_object* definition, persistent_object* other);
using used_record_visit_fn = std::int32_t (*)(persistent_object* record, void* user);
void used_records_for_each(std::uint32_t definition, used_record_visit_fn visit, void* user);
void used_records_delete(std::uint32_t definition);
void used_records_forget(persistent_object* definition);
void instance_target_stub_record(persistent_object* instance, std::int32_t ignored_a,
                                 std::int32_t ignored_b);
// Everything a definition keeps of patterns, connection sets, variants and stamps goes with it.
void definition_clean_ups(persistent_object* definition);
