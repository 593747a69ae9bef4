// The model-data services' readers of what the converters take from an entity beside its geometry:
// the segments of a segment entity (class 7), the texts of a text table (class 27), the points of
// a named-points entity (class 28), the point and owner of a point marker (class 45), the leaders
// of an annotation block (classes 25 and 26), an entity's user data, the curves it is drawn along,
// its owner's name and its related entity, the lookup of a model object by name, the model's unit
// code and the model-level records of its drawing-settings entity. Each reader takes the entity by
// address, answers through its out-parameters and returns 0, or MODEL_GEOMETRY_WRONG_CLASS
// (out-parameters untouched) when the entity is not of the class it reads, or MODEL_ITEM_MISSING
// when the entity has no such item.
//
// Beside each reader stands the writer that gives an entity what the reader reads: the model
// builder and the tests make their models with them.
#pragma once

#include <cstdint>

#include "archive/unit_system.h"
#include "entitydb/entity_tag.h"
#include "services/model_data/model_data.h"


// ---- Segment entities (class 7): segments, each a value and a start and end point (u, v) -------
std::int32_t model_segment_count_get(const entity_tag* entity, std::int32_t* count);
// Segment index (from 1).
std::int32_t model_segment_get(const entity_tag* entity, std::int32_t index, double* value,
                               double start[2], double end[2]);
// Appends a segment to a segment entity.
void model_segment_append(entity_tag entity, double value, const double start[2],
                          const double end[2]);

// ---- Text tables (class 27): fourteen texts ----------------------------------------------------
constexpr std::int32_t TEXT_TABLE_ITEMS = 14;
constexpr std::int32_t TEXT_TABLE_TEXT_LENGTH = 132;  // the most characters of one text
// Text item (1 to 14): at most room characters of it (not terminated) and its length; an item
// that the table does not fill is the empty text.
std::int32_t text_table_text_get(const entity_tag* entity, std::int32_t item, std::int32_t room,
                                 char* text, std::int32_t* length);
// Appends the next text item of a text table.
void text_table_text_append(entity_tag entity, const char* text, std::int32_t length);

// ---- Named points (class 28): items, each a name (read with entity_item_name_get) and a point --
std::int32_t named_point_count_get(const entity_tag* entity, std::int32_t* count);
std::int32_t named_point_get(const entity_tag* entity, std::int32_t index, double point[3]);
void named_point_append(entity_tag entity, const char* name, const double point[3]);

// ---- Point markers (class 45): a point, and the marker that owns the model's markers -----------
std::int32_t marker_point_get(const entity_tag* entity, double point[3]);
// The active point marker of the entity's model (0 when it has none).
std::int32_t marker_owner_get(const entity_tag* entity, entity_tag* owner);
void marker_point_set(entity_tag entity, const double point[3]);

// ---- Annotation blocks (classes 25 and 26): their leaders ---------------------------------------
// The leaders of an annotation block: its straight (kind-1) and arc (kind-2) leader items and their
// sum. Answers 0, also in *status, or MODEL_GEOMETRY_WRONG_CLASS (counts untouched) for an entity
// that is no annotation block.
std::int32_t annotation_leader_count_get(const entity_tag* entity, std::int32_t* status,
                                         std::int32_t* count, std::int32_t* straight,
                                         std::int32_t* arcs);

// ---- User data: named integers, reals, records, texts and text pairs ---------------------------
// The kinds in the order the converters copy them.
enum class user_data_kind : std::int32_t { ints = 0, reals, records, texts, pairs };
constexpr std::int32_t USER_DATA_KINDS = 5;
constexpr std::int32_t USER_TEXT_LENGTH = 132;  // the most characters of a name or text
// One item. Names and texts are terminated, at most USER_TEXT_LENGTH characters.
struct user_data_item {
    char name[USER_TEXT_LENGTH + 1] = {};    // the pair's first text
    char second[USER_TEXT_LENGTH + 1] = {};  // the pair's second text
    std::int32_t value = 0;                  // an integer's value, a record's first value
    std::int32_t value_b = 0;                // a record's second value
    double real = 0.0;                       // a real's value
};
std::int32_t user_data_count_get(const entity_tag* entity, user_data_kind kind,
                                 std::int32_t* count);
// Item index (from 1) of a kind.
std::int32_t user_data_item_get(const entity_tag* entity, user_data_kind kind, std::int32_t index,
                                user_data_item* item);
void user_data_append(entity_tag entity, user_data_kind kind, const user_data_item& item);
// The two texts of a user record, found by the record's first value among the entity's record
// texts (empty texts when it names none); each buffer holds USER_TEXT_LENGTH + 1 characters.
std::int32_t user_record_texts_get(const entity_tag* entity, std::int32_t value, char* first,
                                   char* second);
// Keeps the two texts of the record value.
void user_record_texts_set(entity_tag entity, std::int32_t value, const char* first,
                           const char* second);

// ---- The curves an entity is drawn along -------------------------------------------------------
// A drawn piece: the curve's name (terminated, MODEL_NAME_LENGTH characters at most), the
// parameter range on it, two kind words and a flag.
struct drawn_piece {
    char curve[132 + 1] = {};
    double start = 0.0;
    double end = 0.0;
    std::int32_t kind_a = 0;
    std::int32_t kind_b = 0;
    std::int32_t flag = 0;
};
std::int32_t drawn_piece_count_get(const entity_tag* entity, std::int32_t* count);
std::int32_t drawn_piece_get(const entity_tag* entity, std::int32_t index, drawn_piece* piece);
void drawn_piece_append(entity_tag entity, const drawn_piece& piece);

// ---- Owner and related entity ------------------------------------------------------------------
// 1 with the owner's name (terminated, MODEL_NAME_LENGTH + 1 characters) when the entity has an
// owner model object, else 0 with an empty name.
std::int32_t entity_owner_name_get(const entity_tag* entity, char* name);
void entity_owner_name_set(entity_tag entity, const char* name);
// The related entity (0 when none); an arc without one of its own answers its frame.
std::int32_t related_entity_get(const entity_tag* entity, entity_tag* related);
void related_entity_set(entity_tag entity, entity_tag related);
// 1 when entities of the class may have a related entity.
std::int32_t model_kind_property(std::int32_t class_code);

// ---- Lookups -----------------------------------------------------------------------------------
// The model object of the current model that has the name (length characters of text): 0 with
// it, its class and its subtype; nonzero (outputs untouched) when no object has that name.
std::int32_t model_object_by_name(const char* text, std::int32_t length, entity_tag* entity,
                                  std::int32_t* class_code, std::int32_t* subtype);
// The unit code of a model: UNIT_SYSTEM_INCHES or UNIT_SYSTEM_MILLIMETRES.
std::int32_t model_unit_code(std::int32_t model);

// ---- Model-level records -----------------------------------------------------------------------
// What the exporter copies from a model into each of its drawings: the drawing settings (integer
// settings 1 to 90, real settings 1 to 49, two names), the six setting codes and the real value of
// the settings record, and the three pairs of short texts of the name record. A model keeps them
// on its drawing-settings entity (class 11; the first in the model's order when it has several),
// so that they are saved and restored with the model. The readers read the current model; one
// that finds no entity or no record answers MODEL_ITEM_MISSING and leaves its outputs as the
// caller filled them. Each writer makes or replaces its record on the entity.
constexpr std::int32_t DRAWING_SETTING_INTS = 90;
constexpr std::int32_t DRAWING_SETTING_REALS = 49;
constexpr std::int32_t DRAWING_SETTING_NAME_LENGTH = 6;  // characters of each name

// Numbers (from 1) of the drawing settings that an annotation is drawn with.
constexpr std::int32_t REAL_TEXT_ANGLE = 4;   // degrees
constexpr std::int32_t REAL_MARK_SIZE_A = 5;  // the mark size of size choice 1
constexpr std::int32_t REAL_MARK_SIZE_B = 6;  // the mark size otherwise
constexpr std::int32_t REAL_MARK_SCALE = 29;
constexpr std::int32_t REAL_TEXT_HEIGHT = 33;
constexpr std::int32_t REAL_HEADER_TEXT_HEIGHT = 45;  // a dimension's text
constexpr std::int32_t INT_LEADER_KIND = 7;           // 1: straight
constexpr std::int32_t INT_TEXT_COMPOSITION = 8;      // how a dimension's own text is made
constexpr std::int32_t INT_TOLERANCE_PLACE = 9;
constexpr std::int32_t INT_JUSTIFICATION = 11;
constexpr std::int32_t INT_RADIAL_KIND = 12;
constexpr std::int32_t INT_LINE_KIND = 13;
constexpr std::int32_t INT_ARROW_PLACE = 20;  // 2: inside the extension lines
constexpr std::int32_t INT_MARK_SIZE_CHOICE = 26;
constexpr std::int32_t INT_MARK_KIND = 30;    // 1: open arrowheads
constexpr std::int32_t INT_SIMPLE_TEXT = 33;  // 1: one text, as the drawing writes it
constexpr std::int32_t INT_FONT_CHOICE = 89;

// The current model's drawing-settings entity, 0 when it has none.
entity_tag drawing_settings_entity();
// The names are terminated and cut to DRAWING_SETTING_NAME_LENGTH characters.
std::int32_t drawing_settings_get(std::int16_t values[DRAWING_SETTING_INTS],
                                  double reals[DRAWING_SETTING_REALS], char* first_name,
                                  char* second_name);
void drawing_settings_set(entity_tag entity, const std::int16_t values[DRAWING_SETTING_INTS],
                          const double reals[DRAWING_SETTING_REALS], const char* first_name,
                          const char* second_name);
std::int32_t record_settings_get(std::int16_t codes[MODEL_SETTING_CODES], double* real);
void record_settings_set(entity_tag entity, const std::int16_t codes[MODEL_SETTING_CODES],
                         double real);
// The number of text pairs the model keeps (0 to MODEL_TEXT_PAIRS), and pair number (from 1):
// two texts, terminated and cut to MODEL_SHORT_TEXT_LENGTH characters.
std::int32_t record_text_pair_count();
std::int32_t record_text_pair_get(std::int32_t number, char* first, char* second);
// Appends the next pair (beyond MODEL_TEXT_PAIRS pairs nothing is kept).
void record_text_pair_append(entity_tag entity, const char* first, const char* second);
