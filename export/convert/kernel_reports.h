// The converters' layer over the kernel, the parameters and the model services: the report of a
// kernel status, the kind of the kernel body of a compound entity, typed reads of the exporter's
// named parameters, thin forwarders to the model-data services and the parameter range of a
// curve entity.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "services/model_data/model_groups.h"

// The error word of a kernel call: 0 prints nothing and answers 0; any other value prints the
// kernel-failure message with the status and the kernel's name and text for it (or fixed lines
// for a negative status) and answers 1.
std::int32_t api_status_text(std::int32_t status);

// The full turn that raises an arc's end parameter above its start.
constexpr double KERNEL_FULL_TURN = 6.283185307179586;
// Start and end parameter of a curve entity: a conic's interval, an arc's angles (the end raised
// by a full turn when it lies below the start), 0 and 1 for any other class. Answers 1, or 0
// (nothing written) for entity 0.
std::int32_t curve_param_range_get(entity_tag entity, double* start, double* end);

// ---- Named parameters --------------------------------------------------------------------------
// Each looks the parameter up by name; a missing parameter leaves the outputs untouched, so that
// callers preload their defaults. A value is read as its first word (an integer, a choice's
// index), its first two words, its text or its list.
void param_int_value_get(const char* name, std::int32_t* out);
void param_int_value_keep(const char* name, std::int32_t* out);
void param_pair_value_get(const char* name, std::int32_t out[2]);
// A new heap text (the empty text for a missing parameter); the caller frees it.
char* param_text_value_get(const char* name);
// A new text list (empty for a missing parameter); the caller frees it with text_list_free.
char** param_list_value_get(const char* name);

// ---- Model-service shims ------------------------------------------------------------------------
// The low byte of the class's display-property answer (1: the class carries display properties).
std::int32_t model_class_property_byte(std::int32_t class_code);
// The low byte of the class's related-entity answer (1: its entities may have a related entity).
std::int32_t model_kind_property_byte(std::int32_t class_code);
// The model object of the counted name (length characters of text): 0 with the object, its
// class and its subtype; nonzero (outputs untouched) when none has that name. value is handed
// to the service as given.
std::int32_t model_named_lookup(const char* text, std::int32_t length, std::int32_t value,
                                entity_tag* object, std::int32_t* class_code,
                                std::int32_t* subtype);
// The layer group's name and placement (layer_group_get of the model-data services), the record's
// first word naming the group.
std::int32_t model_entity_record_read(const entity_tag* record, char* name,
                                      layer_group_placement* placement);
// The leaders of the annotation block the record's first word names: the status (0 when read),
// their count, and the straight and arc leaders among them (annotation_leader_count_get).
std::int32_t model_entity_query6(const entity_tag* record, std::int32_t* status,
                                 std::int32_t* count, std::int32_t* straight, std::int32_t* arcs);
// The current model's drawing settings into the front end's four records (the integer and real
// settings, the two names), which keep what the front end put in them where the model has none
// (drawing_settings_get).
std::int32_t model_settings_apply(std::int16_t* values, double* reals, char* first_name,
                                  char* second_name);
// The count that stands for "no limit".
constexpr std::int32_t COUNT_UNLIMITED = 2147483600;
void count_limit_set(std::int32_t* out);
