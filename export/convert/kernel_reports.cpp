// Kernel status reports, the body-kind note of compound entities and curve parameter ranges.
#include "export/convert/kernel_reports.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "access/access.h"
#include "access/accessors.h"
#include "entitydb/entity_classes.h"
#include "export/convert/conversion.h"
#include "export/neutral/message_format.h"
#include "export/params/catalogue.h"
#include "export/params/params.h"
#include "services/kernel/kernel.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_items.h"

namespace {

// The fixed texts of the report: the status lines and, for a negative status, the two lines
// that stand for the kernel's name and text.
constexpr const char* POSITIVE_STATUS = "status %d";
constexpr const char* NAME_LINE = "%s";
constexpr const char* TEXT_LINE = "%s";
constexpr const char* NEGATIVE_STATUS = "status %d of the kernel interface";
constexpr const char* NEGATIVE_NAME = "no kernel name for the status";
constexpr const char* NEGATIVE_TEXT = "the kernel call was refused before it ran";

// Class-name indexes into the statistics' class names (catalogue entry 204): points, lines,
// arcs, conics, splines, polylines, faces, solids, meshes, texts, dimensions, notes, symbols,
// groups, views, blocks, frames, annotation, placed models, references.
constexpr struct {
    // Class codes index the 256-entry table in class_name_map, so each must lie between 0 and 255.
    // Several classes may share one name index, as 46 and 29 share 8.
    std::int32_t class_code;
    std::int32_t name_index;
} CLASS_NAMES[] = {
    {2, 0},   {3, 1},   {5, 2},   {6, 3},   {9, 4},   {8, 5},   {45, 6},
    {70, 7},  {46, 8},  {29, 8},  {27, 11}, {28, 12}, {60, 13}, {61, 14},
    {10, 15}, {55, 16}, {25, 17}, {26, 10}, {11, 18}, {63, 19}, {68, 19},
};

// The value record of a named parameter; null when it is missing.
const void* parameter_value(const char* name) {
    std::int32_t kind = 0;
    void* value = nullptr;
    // The kind found is not passed on, so the caller must already know what type the record holds.
    if (param_lookup(param_root_table(), name, &kind, &value) != 0) return nullptr;
    return value;
}

struct BodyKinds {
    std::int32_t a = 0;  // the last classified body was of kind 5601
    std::int32_t b = 0;  // of kind 5602
};
// One note is shared by the whole program: body_kind_classify writes it and the two readers below
// answer from it, so a later classification replaces what an earlier caller would have read. Both
// flags are 0 until a solid or sheet has been classified.
constinit BodyKinds body_kinds;

}  // namespace

// Answers 1 when a message was sent and 0 when there was nothing to report. A positive status has
// its name and text fetched from the kernel; a negative one gets the fixed texts, with no kernel
// query.
std::int32_t api_status_text(std::int32_t status) {
    if (status == 0) return 0;
    char first[80], second[320], third[320];
    if (status > 0) {
        std::snprintf(first, sizeof first, POSITIVE_STATUS, status);
        char text[300];
        std::int32_t length = 0;
        // The status variable is handed over as this call's own status word, so the number must
        // already be printed into the first line by now.
        kernel_message_text_get(KERNEL_MESSAGE_NAME, &length, text, &status);
        std::snprintf(second, sizeof second, NAME_LINE, length > 0 ? text : "");
        kernel_message_text_get(KERNEL_MESSAGE_TEXT, &length, text, &status);
        std::snprintf(third, sizeof third, TEXT_LINE, length > 0 ? text : "");
    } else {
        std::snprintf(first, sizeof first, NEGATIVE_STATUS, status);
        std::snprintf(second, sizeof second, "%s", NEGATIVE_NAME);
        std::snprintf(third, sizeof third, "%s", NEGATIVE_TEXT);
    }
    exporter_message(MESSAGE_KERNEL_FAILED, 0, first, second, third);
    return 1;
}

void body_kind_classify(entity_tag entity) {
    std::int32_t body = 0, kind = 0, error = 0;
    entity_first_data_word_v(&entity, &body);
    kernel_body_type(&body, &kind, &error);
    // A failed query leaves the previous note standing, and so does a body that is neither solid
    // nor sheet.
    if (error != 0) return;
    // Both flags are assigned together, so they can never both be 1.
    if (kind == KERNEL_SOLID) body_kinds = {1, 0};
    if (kind == KERNEL_SHEET) body_kinds = {0, 1};
}
std::int32_t body_kind_is_a() {
    return body_kinds.a;
}
std::int32_t body_kind_is_b() {
    return body_kinds.b;
}

// Answers 0 for a null entity and leaves *start and *end untouched; otherwise it fills both and
// answers 1.
std::int32_t curve_param_range_get(entity_tag entity, double* start, double* end) {
    if (entity == 0) return 0;
    // Classes other than conics and arcs keep this range of 0 to 1.
    double range[2] = {0.0, 1.0};
    switch (entity_class_code(&entity)) {
        case CLASS_CONIC.value:
            conic_interval_get(&entity, range);
            break;
        case CLASS_ARC.value:
            arc_interval_get(&entity, range);
            // An arc that passes the zero angle comes back with its end below its start. Adding a
            // full turn keeps the range increasing: from three quarters of a turn to one quarter
            // becomes three quarters to one and a quarter. Equal ends are left as they are.
            if (range[1] < range[0]) range[1] += KERNEL_FULL_TURN;
            break;
        default:
            break;
    }
    *start = range[0];
    *end = range[1];
    return 1;
}

// ---- Named parameters --------------------------------------------------------------------------
void param_int_value_get(const char* name, std::int32_t* out) {
    // A missing parameter leaves *out unchanged, so the caller can put its default there first.
    // The bytes are copied as they stand, with no conversion, so the parameter must be stored as a
    // 32-bit integer.
    if (const void* value = parameter_value(name)) std::memcpy(out, value, sizeof *out);
}
void param_int_value_keep(const char* name, std::int32_t* out) {
    param_int_value_get(name, out);
}
void param_pair_value_get(const char* name, std::int32_t out[2]) {
    // Two adjacent integers are copied, so the named record must hold both; when it is missing,
    // both defaults stay.
    if (const void* value = parameter_value(name)) std::memcpy(out, value, 2 * sizeof *out);
}
char* param_text_value_get(const char* name) {
    return param_get_string(param_root_table(), name);
}
char** param_list_value_get(const char* name) {
    return param_get_list(param_root_table(), name);
}

// ---- Model-service shims ------------------------------------------------------------------------
std::int32_t model_class_property_byte(std::int32_t class_code) {
    // Only the low byte is kept, so the answer lies between 0 and 255, and a negative answer such
    // as -1 comes out as 255.
    return model_property_kind(class_code) & 0xFF;
}
std::int32_t model_kind_property_byte(std::int32_t class_code) {
    return model_kind_property(class_code) & 0xFF;
}
std::int32_t property_kind_of_class(std::int32_t class_code) {
    return model_class_property_byte(class_code);
}

// The unnamed third argument is ignored; it has no effect on the lookup.
std::int32_t model_named_lookup(const char* text, std::int32_t length, std::int32_t,
                                entity_tag* object, std::int32_t* class_code,
                                std::int32_t* subtype) {
    return model_object_by_name(text, length, object, class_code, subtype);
}

std::int32_t model_entity_record_read(const entity_tag* record, char* name,
                                      layer_group_placement* placement) {
    return layer_group_get(record, name, placement);
}

std::int32_t model_entity_query6(const entity_tag* record, std::int32_t* status,
                                 std::int32_t* count, std::int32_t* straight, std::int32_t* arcs) {
    return annotation_leader_count_get(record, status, count, straight, arcs);
}

std::int32_t model_settings_apply(std::int16_t* values, double* reals, char* first_name,
                                  char* second_name) {
    return drawing_settings_get(values, reals, first_name, second_name);
}

void count_limit_set(std::int32_t* out) {
    *out = COUNT_UNLIMITED;
}

// The table is built on the first call and lives until the program ends, so callers must not free
// it. It does no range check: the class code used as index must be 0 to 255.
const std::int32_t* class_name_map() {
    static const auto map = [] {
        struct Map {
            std::int32_t index[256];
        } table{};
        // Name index 0 is a real one (class 2), so classes without a name are marked -1: index[5]
        // is 2, while index[4] stays -1.
        for (std::int32_t& index : table.index) index = -1;
        for (const auto& entry : CLASS_NAMES) table.index[entry.class_code] = entry.name_index;
        return table;
    }();
    return map.index;
}

void model_entity_name_read(entity_tag entity, char* name, std::int32_t* length) {
    model_entity_name_get(&entity, name, length);
}

// The front end has put its two names in the texts; the settings start at 0.
void model_settings_data(std::int16_t* values, double* reals, char* first_text, char* second_text) {
    // The arrays go straight through to drawing_settings_get, which works with the DRAWING_SETTING
    // sizes. The build stops if the value counts differ or the texts are too short for its names.
    static_assert(MODEL_SETTINGS_VALUES == DRAWING_SETTING_INTS &&
                  MODEL_SETTINGS_REALS == DRAWING_SETTING_REALS &&
                  MODEL_SETTINGS_TEXT_LENGTH >= DRAWING_SETTING_NAME_LENGTH);
    // The status of the read below is discarded, so whatever that read does not fill reaches the
    // caller as these zeros.
    std::fill(values, values + MODEL_SETTINGS_VALUES, std::int16_t{0});
    std::fill(reals, reals + MODEL_SETTINGS_REALS, 0.0);
    (void)model_settings_apply(values, reals, first_text, second_text);
}
