// The least behaviour of the conversion services that the front end calls, until the converters
// are built. The converters not built yet make nothing (status 0 without an entity) and every
// option is off. What only reads the parameters or the model-data services is done as the converters will
// do it: the filter's layer text, type selection and group test, the option loader, the class
// property query, the entity name and the class names of the statistics.
#include "export/convert/conversion.h"

#include <cstdlib>
#include <cstring>

#include "export/front/filter.h"
#include "export/front/param_names.h"
#include "export/front/params.h"
#include "services/model_data/model_data.h"

namespace {

std::int32_t makes_nothing(neutral_entity** out) {
    *out = nullptr;
    return 0;
}

// A text parameter's value, null when it is missing or empty (owned by the parameter tree).
const char* text_parameter(const char* name) {
    char* text = nullptr;
    if (param_get_text_ref(name, &text) != 0 || text == nullptr || text[0] == '\0') return nullptr;
    return text;
}

// Class-name indexes into the statistics' class names (catalogue entry 204): points, lines,
// arcs, conics, splines, polylines, faces, solids, meshes, texts, dimensions, notes, symbols,
// groups, views, blocks, frames, annotation, placed models, references.
constexpr struct {
    std::int32_t class_code;
    std::int32_t name_index;
} CLASS_NAMES[] = {
    {2, 0},   {3, 1},   {5, 2},   {6, 3},   {9, 4},   {8, 5},   {45, 6},
    {70, 7},  {46, 8},  {29, 8},  {27, 11}, {28, 12}, {60, 13}, {61, 14},
    {10, 15}, {55, 16}, {25, 17}, {26, 10}, {11, 18}, {63, 19}, {68, 19},
};

}  // namespace

// ---- Converters --------------------------------------------------------------------------------
std::int32_t convert_class7(entity_tag, std::int32_t, neutral_entity** out, std::int32_t) {
    return makes_nothing(out);
}
std::int32_t convert_class10(entity_tag, std::int32_t, neutral_entity** out) {
    return makes_nothing(out);
}
std::int32_t convert_class12(entity_tag, std::int32_t, neutral_entity** out) {
    return makes_nothing(out);
}
std::int32_t convert_class25(entity_tag, std::int32_t, neutral_entity** out, std::int32_t) {
    return makes_nothing(out);
}
std::int32_t convert_class26(entity_tag, std::int32_t, neutral_entity** out, std::int32_t) {
    return makes_nothing(out);
}
std::int32_t convert_class27(entity_tag, std::int32_t, neutral_entity** out) {
    return makes_nothing(out);
}
std::int32_t convert_class28(entity_tag, std::int32_t, neutral_entity** out) {
    return makes_nothing(out);
}
std::int32_t convert_class45(entity_tag, std::int32_t, neutral_entity** out) {
    return makes_nothing(out);
}
std::int32_t convert_class53(entity_tag, std::int32_t, neutral_entity** out, std::int32_t) {
    return makes_nothing(out);
}
std::int32_t convert_class60(entity_tag, std::int32_t, neutral_entity** out) {
    return makes_nothing(out);
}
std::int32_t convert_class62(entity_tag, std::int32_t, neutral_entity** out) {
    return makes_nothing(out);
}
std::int32_t convert_class63(entity_tag, std::int32_t, neutral_entity** out) {
    return makes_nothing(out);
}
std::int32_t convert_class70_sub0(entity_tag, std::int32_t, neutral_entity** out) {
    return makes_nothing(out);
}
std::int32_t convert_class70_sub2(entity_tag, std::int32_t, neutral_entity** out) {
    return makes_nothing(out);
}

// ---- Options -----------------------------------------------------------------------------------
std::int32_t option_compound_convert() {
    return 0;
}
std::int32_t option_compound_convert_b() {
    return 0;
}
std::int32_t option_compound_pair() {
    return 0;
}
std::int32_t option_body_kind_b() {
    return 0;
}
void converter_option_reset_a() {}
void converter_option_reset_b() {}
void converter_option_reset_c() {}
void converter_option_reset_d() {}

void option_flag_load(const char* parameter, std::int32_t* flag) {
    std::int32_t value = 0;
    if (param_get_int(parameter, &value) == 0) *flag = value;
}

// ---- Steps after a conversion -------------------------------------------------------------------
std::int32_t related_entity_step(entity_tag, std::int32_t, neutral_entity*) {
    return 0;
}
std::int32_t property_kind_of_class(std::int32_t class_code) {
    return model_property_kind(class_code);
}
std::int32_t property_step_second(entity_tag, neutral_entity*) {
    return 0;
}
std::int32_t property_step_final(entity_tag, std::int32_t, neutral_entity*) {
    return 0;
}

// ---- The filter's texts and type selection -----------------------------------------------------
const char* filter_layer_text() {
    return text_parameter(PARAM_LAYERS);
}

void filter_type_select(const char* parameter, const std::int32_t* max_subtype, bitset* type_set) {
    std::int32_t kind = 0;
    void* value = nullptr;
    if (param_lookup(param_root_table(), parameter, &kind, &value) != 0 || kind != PARAM_KIND_MULTI)
        return;
    const auto* select = static_cast<const param_multi_value*>(value);
    const std::int32_t choices = text_list_count(select->choices);
    for (std::int32_t choice = 0; choice < choices; ++choice) {
        bool chosen = false;
        for (const std::int32_t* k = select->chosen; k != nullptr && *k >= 0; ++k)
            chosen = chosen || *k == choice;
        if (chosen) continue;
        std::int32_t class_code = 0;
        std::int32_t subtype = 0;
        named_pair_lookup(select->choices[choice], &class_code, &subtype);
        if (class_code <= 0 || class_code >= FILTER_CLASSES) continue;
        const std::int32_t first = subtype < 0 ? 0 : subtype;
        const std::int32_t last = subtype < 0 ? max_subtype[class_code] : subtype;
        for (std::int32_t s = first; s <= last; ++s) {
            const std::int32_t index = type_index(class_code, s);
            if (index > 0) bitset_clear(type_set, index);
        }
    }
}

const char* filter_group_text() {
    return text_parameter(PARAM_GROUP_NAMES);
}

std::int32_t filter_group_name_test(const char* name) {
    const char* wanted = filter_group_text();
    if (wanted == nullptr) return 1;
    char** names = text_split(" ,", wanted);
    std::int32_t accepted = 0;
    for (std::int32_t k = 0; names != nullptr && names[k] != nullptr; ++k)
        if (name != nullptr && text_compare_nocase(names[k], name) == 0) accepted = 1;
    if (names != nullptr) text_list_free(&names);
    return accepted;
}

// ---- Model open and search options -------------------------------------------------------------
std::int32_t model_search_enabled() {
    return 0;
}
std::int32_t model_search_mode() {
    return 0;
}
std::int32_t model_open_option_a() {
    return 0;
}
std::int32_t model_open_option_b() {
    return 0;
}
std::int32_t model_open_option_c() {
    return 0;
}
std::int32_t model_open_option_d() {
    return 0;
}
const char* model_search_text() {
    return nullptr;
}

// ---- Model-level steps and records -------------------------------------------------------------
std::int32_t model_level_step(std::int32_t, neutral_entity** out) {
    return makes_nothing(out);
}
std::int32_t model_level_step_b() {
    return 0;
}
std::int32_t model_level_step_c() {
    return 0;
}
std::int32_t model_level_step_d() {
    return 0;
}
std::int32_t model_name_record_fill(const char*, model_file_kind*) {
    return 0;
}

const std::int32_t* class_name_map() {
    static const auto map = [] {
        struct Map {
            std::int32_t index[256];
        } table{};
        for (std::int32_t& index : table.index) index = -1;
        for (const auto& entry : CLASS_NAMES) table.index[entry.class_code] = entry.name_index;
        return table;
    }();
    return map.index;
}

void model_entity_name_read(entity_tag entity, char* name, std::int32_t* length) {
    model_entity_name_get(&entity, name, length);
}

void model_settings_data(std::int16_t* values, double* reals, char*, char*) {
    for (std::int32_t k = 0; k < MODEL_SETTINGS_VALUES; ++k) values[k] = 0;
    for (std::int32_t k = 0; k < MODEL_SETTINGS_REALS; ++k) reals[k] = 0.0;
}
