// Variant records: an entity of a placed model given another entity (its variant) that stands for
// it when the model is seen through one instance path (the context). The record belongs to the
// context instance, is found from the variant entity through an entity attribute and from the
// primary entity through the attachments; resolving an entity in a context takes the variant whose
// context path is the longest prefix of the wanted path, or equal to it.
#pragma once

#include <cstdint>
#include <vector>

#include "occurrence/occurrence.h"

struct variant_request {
    std::uint32_t primary;
    std::uint32_t variant;
    std::uint32_t context;  // an instance handle
};
void variant_record_create(const variant_request& request, std::uint32_t* handle_out);
bool is_variant_entity(std::uint32_t tag);
std::uint32_t variant_record_of(std::uint32_t tag);  // 0 when none
std::uint32_t variant_record_entity(std::uint32_t record);
std::uint32_t variant_record_owner(std::uint32_t record);    // instance handles
std::uint32_t variant_record_context(std::uint32_t record);  // 0: no context
std::uint32_t variant_record_base(std::uint32_t record);
std::uint32_t variant_record_primary(std::uint32_t record);
std::uint32_t variant_owner_of(std::uint32_t tag);
std::uint32_t variant_context_of(std::uint32_t tag);
std::uint32_t entity_base(std::uint32_t tag);
std::uint32_t variant_carrier(std::uint32_t tag);
// A new path record (the caller deletes it): empty for an entity that is no variant.
persistent_object* variant_path(std::uint32_t tag, std::int32_t which);
std::vector<std::uint32_t> entity_variants(std::uint32_t tag);
std::vector<std::uint32_t> entity_variants_all(std::uint32_t tag);
bool entity_has_variants(std::uint32_t tag);
std::uint32_t best_variant(std::uint32_t tag, std::uint32_t context, bool exclude_exact);
std::uint32_t best_variant_of_base(std::uint32_t tag, std::uint32_t context);
std::uint32_t entity_in_context(std::uint32_t tag, std::uint32_t context);
bool variant_parts(std::uint32_t tag, std::uint32_t context, std::vector<std::uint32_t>* parts_out);
std::uint32_t entity_home_container(std::uint32_t tag);
bool entity_in_container(std::uint32_t tag, std::uint32_t container_id);
bool variant_is_dissolved(std::uint32_t tag);
// Reasons a variant may not be placed: 1 the context is a root, 0 the entity has a variant for
// that path already, 2 the models' units differ, 3 the display side refuses.
bool variant_placement_allowed(std::uint32_t tag, std::uint32_t context, std::int32_t* reason_out);
void variant_owner_placement(std::uint32_t tag, placement_matrix* out);
struct variant_occurrences_request {
    std::uint32_t entity;
    std::uint32_t home;
    std::uint32_t source;
};
void variant_occurrences_update(const variant_occurrences_request& request);
void placement_variants_touch(std::uint32_t placement);
// Dissolves the variants of the entities of the identifier set.
void variants_dissolve_set(persistent_object* entities);
void variant_record_deactivate(std::uint32_t record, std::int32_t ignored_a,
                               std::int32_t ignored_b);
bool variant_record_recheck(std::uint32_t record, std::uint32_t* choice_out);
struct proxy_source {
    std::uint32_t target;
    std::uint32_t record;  // the instance in the current model (a handle)
    std::int32_t failure;
};
proxy_source proxy_source_info(std::uint32_t tag);
persistent_object* object_of_handle(std::uint32_t tag);
void register_proxy_class_callbacks_2();
