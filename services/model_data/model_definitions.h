// The model-data services' readers of placed graphic definitions (class 10), name sets (class 12),
// views (class 60) and definition references (class 63), with the model-level records they need:
// the level of each layer and the name of the model's current view. Each reader answers through
// its out-parameters and returns 0, or MODEL_ITEM_MISSING (out-parameters untouched unless the
// comment says otherwise) when the entity is not of its class or lacks the record it reads.
//
// Beside each reader stands the writer that gives an entity what the reader reads: the model
// builder and the tests make their models with them. Views and name sets are found by their name
// among the current model's entities of their class; the layer levels and the current view name
// are kept on the model's drawing-settings entity (model_items.h), so that they are saved and
// restored with the model.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "services/model_data/model_data.h"

constexpr std::int32_t MODEL_LAYERS = 256;
constexpr std::int32_t DEFINITION_LIST_NAME_LENGTH = 32;  // characters of a definition's list name

// ---- Placed definitions (class 10)
// ---------------------------------------------------------------
struct placed_definition_record {
    char name[MODEL_NAME_LENGTH + 1] = {};                 // the definition's name, terminated
    char list_name[DEFINITION_LIST_NAME_LENGTH + 1] = {};  // the list of its entities, terminated
    std::int16_t flag = 0;
    std::int32_t value = 0;
    double scale = 1.0;
    double point[3] = {};   // the insertion point
    double matrix[9] = {};  // a 3x3 matrix by rows
};
std::int32_t placed_definition_get(const entity_tag* entity, placed_definition_record* record);
void placed_definition_set(entity_tag entity, const placed_definition_record& record);

// ---- Name sets (class 12)
// ------------------------------------------------------------------------- The 256 layer flags (1:
// layer p + 1 belongs to the set) of the name set of that name (length characters of text).
std::int32_t name_set_flags_get(const char* name, std::int32_t length,
                                std::uint8_t flags[MODEL_LAYERS]);
void name_set_flags_set(entity_tag entity, const std::uint8_t flags[MODEL_LAYERS]);

// ---- Views (class 60), found by name ------------------------------------------------------------
// Statuses of the readers with a meaning of their own.
// The kinds of a view's depth value.
constexpr std::int32_t VIEW_DEPTH_NONE = 0;
constexpr std::int32_t VIEW_DEPTH_GIVEN = 1;
// The layer mode in which the view shows the layers by their level (below VIEW_LEVEL_SHOWN).
constexpr std::int32_t VIEW_LAYERS_BY_LEVEL = 1;
constexpr std::int32_t VIEW_LEVEL_SHOWN = 4;
constexpr std::int32_t VIEW_WORDS = 5;

// Everything a view keeps; the writer stores it, the readers below give it back part by part.
struct view_record {
    double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // its axes, by rows
    double first_point[3] = {};
    double first_value = 1.0;
    bool has_second = false;
    double second_point[3] = {};
    double second_value = 1.0;
    bool has_depth = false;
    double depth = 0.0;
    double clip[2] = {};                // back and front clipping distances
    std::int16_t clip_present[2] = {};  // front and back: 2 when the distance counts
    std::int32_t layer_mode = 0;
    std::uint8_t layers[MODEL_LAYERS] = {};  // 1: layer i + 1 shown (in the mode by level: unused)
    std::int32_t values[2] = {};
    std::int16_t words[VIEW_WORDS] = {};
};
void view_record_set(entity_tag entity, const view_record& record);

std::int32_t view_matrix_get(const char* name, std::int32_t length, double matrix[9]);
std::int32_t view_first_point_get(const char* name, std::int32_t length, double point[3],
                                  double* value);
// VIEW_NO_SECOND_POINT (outputs untouched) for a view that keeps one point.
std::int32_t view_second_point_get(const char* name, std::int32_t length, double point[3],
                                   double* value);
// *kind VIEW_DEPTH_NONE (and *value untouched) when the view has no depth value.
std::int32_t view_depth_get(const char* name, std::int32_t length, std::int32_t* kind,
                            double* value);
// The clipping distances (back, front) and their two presence words (front, back).
std::int32_t view_clip_get(const char* name, std::int32_t length, double distances[2],
                           std::int16_t present[2]);
std::int32_t view_layers_get(const char* name, std::int32_t length, std::int32_t* mode,
                             std::uint8_t flags[MODEL_LAYERS]);
std::int32_t view_values_get(const char* name, std::int32_t length, std::int32_t* first);
std::int32_t view_words_get(const char* name, std::int32_t length, std::int32_t* second,
                            std::int16_t words[VIEW_WORDS]);

// ---- Model-level records
// --------------------------------------------------------------------------- The level of layer
// number (1 to 256) of the current model: 0 for a layer without one.
std::int32_t layer_level_get(std::int32_t layer, std::int32_t* level);
void layer_level_set(entity_tag settings_entity, std::int32_t layer, std::int32_t level);
// The name of the current model's current view (MODEL_NAME_LENGTH + 1 characters, terminated).
std::int32_t current_view_name_get(char* name);
void current_view_name_set(entity_tag settings_entity, const char* name);

// ---- Definition references (class 63) -----------------------------------------------------------
// The three names (each at most MODEL_NAME_LENGTH characters, terminated): the definition's name,
// which also names the list of its entities, its description and the file of the model that holds
// it; the insertion point and the three axes of its placement. The members of the definition are
// the entity's members (member_count_get, group_member_next).
struct definition_reference_record {
    char names[3][MODEL_NAME_LENGTH + 1] = {};
    double point[3] = {};
    double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};
std::int32_t definition_reference_get(const entity_tag* entity,
                                      definition_reference_record* record);
void definition_reference_set(entity_tag entity, const definition_reference_record& record);
// The model of a definition's file, which the current model refers to by name: the file found
// only by the name's base name beside the current model's file (only a regular file is read),
// loaded unless it is loaded already, and closed with the input. 0 and the model's handle, or
// the code of the failure (reported).
[[nodiscard]] std::int32_t referenced_model_open(const char* name, std::int32_t* handle);
// The model whose entity container holds the entity (0 for none).
std::int32_t model_of_entity(const entity_tag* entity);
