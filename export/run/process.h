// The per-input processing: converts every input of the input list into its DXF file. For each
// input it prepares the neutral store, opens the model through the model-data services, converts
// its top-level entities and walks its objects through the entity filter (filter.h) and the
// conversion dispatch (dispatch.h), converts its submodels the same way, prints the per-class
// statistics, runs the derived-entity pass (derived.h) and writes the DXF file (dxf_writer.h).
// Failures are contained at three levels: a failing entity is reported and the walk goes on; a
// failing model ends that model's conversion; an error that unwinds out of the conversion, the
// derived-entity pass or the writer is caught at the per-input recovery point, reported by stage,
// and the next input follows. A run in which any input failed is reported by
// exporter_inputs_failed, so that the program does not end as a success.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "export/convert/conversion.h"
#include "export/neutral/neutral.h"
#include "export/neutral/neutral_attrs.h"

// More failed entities than this within one input stop the exporter.
constexpr std::int32_t ENTITY_FAILURE_LIMIT = 50;

// The variable that names a directory in which the submodels are looked for first.
constexpr const char* SUBMODEL_DIRECTORY_VARIABLE = "MDDXF_SUBMODELS";
// Where the converters' model search text splits into search texts.
constexpr const char* SEARCH_SEPARATORS = " ,;";

// ---- The run ------------------------------------------------------------------------------------
// Converts every input of the input list: the status of the last input (0 when there were none).
[[nodiscard]] std::int32_t exporter_process_inputs();
// The number of inputs of the last run that failed (messages 511, 525, 512 and 31012 to 31015),
// an input whose drawing would replace one written earlier in the run among them.
[[nodiscard]] std::int32_t exporter_inputs_failed();
// 1 when the last run outside the menu had no input to convert: its input argument named no
// model file (a directory, a pattern that matches nothing, a file of another kind).
[[nodiscard]] std::int32_t exporter_nothing_converted();

// The names of the input being converted: kind 0 the input, kind 1 the output. _set keeps a heap
// copy (1, or 0 when it cannot be made or the kind is other); _get gives a new heap copy (1, or 0
// when there is none).
[[nodiscard]] std::int32_t exporter_current_names_set(std::int32_t kind, const char* text);
[[nodiscard]] std::int32_t exporter_current_names_get(std::int32_t kind, char** out);
void exporter_current_names_free();
// The position of the current input in the input list, set before its derived-entity pass.
[[nodiscard]] std::int32_t exporter_current_index();
// 1 while the main model of an input is converted, 0 while its submodels are.
[[nodiscard]] std::int32_t exporter_main_model();

// ---- One input and its models -------------------------------------------------------------------
[[nodiscard]] std::int32_t exporter_convert_input(const char* prefix,
                                                  const char* input_name);  // 0 or 1
[[nodiscard]] std::int32_t exporter_convert_input_entry(const char* prefix, const char* input_name);
void exporter_conversion_hook();  // called before every input's conversion; does nothing
// Converts one model into neutral list list_index (1 for the main model of the input).
[[nodiscard]] std::int32_t exporter_convert_model(std::int32_t list_index, const char* name);
[[nodiscard]] std::int32_t exporter_convert_submodels();  // -> 0
// A model that the input needs (a model it places, or the model of an external definition)
// could not be loaded: the message names it, and the input fails once its conversion ends, with
// no drawing, so that a drawing with parts missing never stands as a converted one.
void exporter_model_missing(const char* name);
[[nodiscard]] std::int32_t model_open_main(const char* name, std::int32_t list_index);
[[nodiscard]] std::int32_t model_open_referenced(const char* name);
[[nodiscard]] std::int32_t model_search_setup();
[[nodiscard]] std::int32_t model_settings_record(std::int32_t list_index);
[[nodiscard]] std::int32_t model_top_entities(const char* name, std::int32_t list_index);
// The sum of the item counts of the model's names, computed at each model start.
std::int32_t model_name_count_total();
[[nodiscard]] std::int32_t model_name_count_total_get();

// ---- The walk and its failures ------------------------------------------------------------------
// The next object after *object (0 starts) whose kind code is 3; 0 at the end, also after an
// error while stepping (message 521).
void model_walk_next(std::int32_t iteration, entity_tag* object);
// Message 522 (with class and subclass) or 523 for an entity that could not be converted; text
// names the model when it is not empty.
void entity_failure_report(entity_tag entity, const char* text);
// The text of the last error; counts the call, and the call after ENTITY_FAILURE_LIMIT within one
// input stops the exporter.
const char* entity_error_text();
void entity_error_count_reset();
void report_open_failure(const char* name);  // 520
void report_walk_failure();                  // 521
void report_grouping_failure();              // 524
void report_input_failure();                 // 525

// ---- Statistics ---------------------------------------------------------------------------------
// Counters of one model: by class code, and by subtype for classes 25 (subtypes 1 .. 40), 26
// (1 .. 20) and 70 (0 .. 9).
constexpr std::int32_t STATISTICS_CLASSES = 256;
constexpr std::int32_t CLASS25_SUBTYPES = 40;
constexpr std::int32_t CLASS26_SUBTYPES = 20;
constexpr std::int32_t CLASS70_SUBTYPES = 10;
struct conversion_statistics {
    std::int32_t classes[STATISTICS_CLASSES];
    std::int32_t class25[CLASS25_SUBTYPES];  // [0] is subtype 1
    std::int32_t class26[CLASS26_SUBTYPES];  // [0] is subtype 1
    std::int32_t class70[CLASS70_SUBTYPES];  // [0] is subtype 0
    std::int32_t edges;                      // edges of kernel faces converted
};
const conversion_statistics& conversion_statistics_get();
// Counts one converted entity; a class outside 0 .. 255 and a subtype without a counter count
// nowhere (the class counter still counts a subtype without its own).
void conversion_count(std::int32_t class_code, std::int32_t subtype);
// Counts one converted edge of a kernel face.
void conversion_edge_count();

// ---- The model records --------------------------------------------------------------------------
// The settings record (class 3) of every converted model: from the converters the integer settings
// 1 to 90 (nattr_main_setting_codes), the real settings 1 to 49 (nattr_main_setting_reals) and the
// two texts (nattr_setting_names); from the model-data services the second integer settings 1 to 6
// (nattr_setting_codes) and the second real setting 1 (nattr_setting_reals). The element layouts
// are in neutral_attrs.h; element n holds setting n.

// The model name record (class 4, link 0): the model's three pairs of short texts, pair n
// (from 1) at offsets 17 (n - 1) and 17 (n - 1) + 9, each text terminated; and the converters'
// element for the input name (model_name_record_fill, conversion.h).
struct model_name_texts {
    char text[51];
};
constexpr std::int32_t MODEL_NAME_PAIR_STRIDE = 17;
constexpr std::int32_t MODEL_NAME_SECOND_OFFSET = 9;
inline constexpr attribute_descriptor nattr_model_name_texts{NATTR_MODEL_NAME_TEXTS,
                                                             sizeof(model_name_texts)};
inline constexpr attribute_descriptor nattr_model_file_kind{NATTR_MODEL_FILE_KIND,
                                                            sizeof(model_file_kind)};
