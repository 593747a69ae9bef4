// The converters of placed graphic definitions (class 10), name sets (12), the model's unit and
// extent records (53), views (60) and definition references (63). A placed definition and an
// external definition refer to the store list that holds the definition's own entities, found or
// made by name: kind 3 for the list of a placed definition, kind 1 for that of an external one.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "access/accessor_table.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "export/convert/composed_attrs.h"
#include "export/convert/conversion.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/converter_making.h"
#include "export/convert/drawing_attrs.h"
#include "export/params/catalogue.h"
#include "export/convert/conversion_calls.h"
#include "export/convert/conversion_options.h"
#include "export/convert/filter.h"
#include "export/neutral/message_format.h"
#include "export/neutral/neutral_classes.h"
#include "occurrence/placed_files.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_definitions.h"
#include "services/model_data/model_groups.h"
#include "services/model_data/model_items.h"
#include "services/objstore/objstore_container.h"

using namespace convert;

namespace {

constexpr std::int32_t LIST_KIND_EXTERNAL = 1;
constexpr std::int32_t LIST_KIND_PLACED = 3;
// The model's extent: rows 1 to 6 of the extent record's attribute of one double a row.
constexpr attribute_key EXTENT_ROWS = attribute_key_make_plain(1, 1, VALUE_TYPE_FLOAT64);
static_assert(EXTENT_ROWS == 0x0C040020u, "the extent record's stored key");
constexpr std::int32_t EXTENT_VALUES = 6;
// A view's box: rows 1 to 4 of its attribute of one double a row (x1, x2, y1, y2).
constexpr std::int32_t VIEW_BOX_ROWS = 4;

constexpr double MILLIMETRES_PER_INCH = 25.4;

// The text without its trailing blanks and zero bytes.
std::string trailing_cut(const char* text, std::size_t room) {
    std::size_t length = strnlen(text, room);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
    return std::string(text, length);
}

std::int32_t text_put(const char** element, const std::string& text) {
    return neutral_text_copy(text.c_str(), element, static_cast<std::int32_t>(text.size()));
}

// The factor that takes lengths of a definition's model into the current model's: 1 for models of
// one unit, 25.4 for a definition in millimetres placed in an inch model, 1/25.4 otherwise.
double definition_unit_factor(std::int32_t current_unit, std::int32_t definition_unit) {
    if (current_unit == definition_unit) return 1.0;
    if (current_unit == UNIT_SYSTEM_INCHES && definition_unit == UNIT_SYSTEM_MILLIMETRES)
        return MILLIMETRES_PER_INCH;
    return 1.0 / MILLIMETRES_PER_INCH;
}

// The unit vector of the axis; a zero axis stays zero.
void axis_normalised(const double* axis, double* out) {
    const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (std::int32_t k = 0; k < 3; ++k) out[k] = length > 0.0 ? axis[k] / length : 0.0;
}

// The store list of that name, found or made; with kind_external its kind becomes 1, else 3 unless
// it is 1 already. The statuses of finding it (NEUTRAL_NAME_EXISTS for a list that existed) are
// left to the caller.
std::int32_t definition_list(const char* name, bool kind_external, std::int32_t* index) {
    std::int32_t status = neutral_list_by_name(name, index);
    if (status != NEUTRAL_OK && status != NEUTRAL_NAME_EXISTS) return status;
    std::int32_t kind = 0;
    if (!kind_external && neutral_list_kind(*index, &kind) == NEUTRAL_OK &&
        kind == LIST_KIND_EXTERNAL)
        return status;
    return status |
           neutral_list_set_kind(*index, kind_external ? LIST_KIND_EXTERNAL : LIST_KIND_PLACED);
}

// Walks the external definition's members: every member but a definition reference gets one
// more element of nattr_members, holding what its conversion made, and mark 2. Stops at the
// first store failure; the members' conversion statuses are OR-ed into *converted.
void definition_members_convert(entity_tag entity, std::int32_t list_index,
                                converter_making& making, std::int32_t* converted) {
    std::int32_t n = 0;
    member_count_get(&entity, &n);
    group_member_state state{entity, 0};
    for (std::int32_t i = 1; i <= n && making.status() == 0; ++i) {
        entity_tag member = 0;
        group_member_next(&state, MEMBER_ITERATION_MODE, &member);
        if (member == 0) break;
        if (model_entity_class(&member) == CLASS_INSTANCE.value) continue;
        neutral_entity* made = nullptr;
        *converted |= conversion_convert(member, list_index, &made);
        making.add_status(neutral_attr_append(making.entity(), &nattr_members, made));
        if (made != nullptr && making.status() == 0)
            making.add_status(neutral_entity_set_mark(made, OWNED_MARK));
    }
}

}  // namespace

// ---- Placed definitions ------------------------------------------------------------------------
std::int32_t convert_class10(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    placed_definition_record record;
    if (placed_definition_get(&entity, &record) != 0) {
        exporter_message(MESSAGE_DEFINITION_UNREADABLE, 0, static_cast<std::int32_t>(entity));
        return READ_FAILED;
    }
    converter_making making(entity, neutral_of(CLASS_PLACED_DEFINITION), out);
    if (making.failed()) return making.status();
    const auto texts = making.append<const char*>(nattr_text, 2);
    const auto scale = making.append<double>(nattr_scale, 1);
    const auto point = making.append<neutral_point>(nattr_points, 1);
    const auto matrix = making.append<neutral_matrix>(nattr_matrix, 1);
    const auto flag = making.append<std::int16_t>(nattr_flag, 1);
    const auto value = making.append<std::int32_t>(nattr_ints, 1);
    const auto list_number = making.append<std::int16_t>(nattr_list_number, 1);
    if (texts[0] != nullptr)
        making.add_status(text_put(texts[0], trailing_cut(record.name, MODEL_NAME_LENGTH)));
    if (texts[1] != nullptr)
        making.add_status(
            text_put(texts[1], trailing_cut(record.list_name, DEFINITION_LIST_NAME_LENGTH)));
    if (scale[0] != nullptr) *scale[0] = record.scale;
    if (point[0] != nullptr) point_put(point[0], record.point);
    if (matrix[0] != nullptr) std::copy(record.matrix, record.matrix + 9, matrix[0]->values);
    if (flag[0] != nullptr) *flag[0] = record.flag;
    if (value[0] != nullptr) *value[0] = record.value;

    std::int32_t list = 0;
    const std::int32_t found = definition_list(record.list_name, false, &list);
    if (list_number[0] == nullptr) return making.status() | found;
    *list_number[0] = static_cast<std::int16_t>(list);
    // The list numbered, the entity is filed whatever came before, a list that existed included.
    return neutral_entity_move(list_index, making.entity());
}

// ---- Name sets ---------------------------------------------------------------------------------
std::int32_t convert_class12(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    std::string name(512, '\0');
    std::int32_t length = 0;
    model_entity_name_get(&entity, name.data(), &length);
    if (length < 1) return 0;
    name.resize(static_cast<std::size_t>(std::min(length, MODEL_NAME_LENGTH)));

    converter_making making(entity, neutral_of(CLASS_NAME_SET), out, false);
    if (making.failed()) return making.status();
    const auto element = making.append<neutral_name_set>(nattr_name_set, 1);
    if (making.status() != 0) return making.status();
    std::uint8_t flags[MODEL_LAYERS] = {};
    if (name_set_flags_get(name.data(), static_cast<std::int32_t>(name.size()), flags) != 0)
        return READ_FAILED;
    std::int32_t count = 0;
    for (const std::uint8_t flag : flags) count += flag == 1 ? 1 : 0;
    void* block = nullptr;
    if (count > 0) making.add_status(arena_alloc(sizeof(std::int32_t) * count, &block));
    auto* positions = static_cast<std::int32_t*>(block);
    for (std::int32_t p = 1, k = 0; positions != nullptr && p <= MODEL_LAYERS; ++p)
        if (flags[p - 1] == 1) positions[k++] = p;
    making.add_status(text_put(&element[0]->name, name));
    element[0]->count = count;
    element[0]->positions = positions;
    const std::int32_t status = making.file(list_index);
    if (status == 0) *out = making.entity();
    return status;
}

// ---- The model's unit and extent records -------------------------------------------------------
std::int32_t convert_class53(entity_tag entity, std::int32_t list_index, neutral_entity** out,
                             std::int32_t subtype) {
    *out = nullptr;
    if (subtype == SETTINGS_GENERAL) {
        converter_making making(entity, NEUTRAL_MODEL_UNITS, out);
        if (making.failed()) return 0;
        const auto unit = making.append<std::uint8_t>(nattr_byte, 1);
        if (unit[0] != nullptr)
            *unit[0] = static_cast<std::uint8_t>(model_unit_code(model_current()));
        (void)making.file(list_index);
        return 0;
    }
    if (subtype == SETTINGS_EXTENT) {
        converter_making making(entity, NEUTRAL_MODEL_EXTENT, out);
        if (making.failed()) return 0;
        double values[EXTENT_VALUES] = {};
        const std::int32_t first = 1, rows = EXTENT_VALUES;
        if (attr_value_count(&entity, &EXTENT_ROWS) >= EXTENT_VALUES)
            attr_get_double_rows(&entity, &EXTENT_ROWS, &first, &rows, values);
        const auto box = making.append<neutral_extent_box>(nattr_extent_box, 1);
        if (box[0] != nullptr)
            *box[0] = {values[0], values[1], values[2], values[3], values[4], values[5], 0, 0};
        (void)making.file(list_index);
        return 0;
    }
    return 0;
}

// ---- Views -------------------------------------------------------------------------------------
std::int32_t convert_class60(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    char name[MODEL_NAME_LENGTH + 1] = {};
    std::int32_t length = 0;
    model_entity_name_get(&entity, name, &length);
    length = std::clamp(length, 0, MODEL_NAME_LENGTH);
    name[length] = '\0';

    converter_making making(entity, neutral_of(CLASS_VIEW), out);
    if (making.failed()) return making.status();
    const auto matrix = making.append<neutral_matrix>(nattr_matrix, 1);
    const auto points = making.append<neutral_point>(nattr_points, 2);
    const auto depth = making.append<double>(nattr_scalar, 1);
    const auto scales = making.append<double>(nattr_scale, 2);
    const auto box = making.append<neutral_extent_box>(nattr_extent_box, 1);
    const auto layers = making.append<neutral_layer_bits>(nattr_layer_bits, 1);
    const auto values = making.append<std::int32_t>(nattr_ints, 2);
    const auto view_word = making.append<std::int16_t>(nattr_view_word, 1);
    const auto view_flags = making.append<neutral_view_flags>(nattr_view_flags, 1);
    if (making.status() != 0) return making.status();

    double axes[9] = {};
    making.add_status(read_status(view_matrix_get(name, length, axes)));
    std::copy(axes, axes + 9, matrix[0]->values);

    double p1[3] = {}, p2[3] = {}, s1 = 0.0, s2 = 0.0;
    making.add_status(read_status(view_first_point_get(name, length, p1, &s1)));
    const std::int32_t second = view_second_point_get(name, length, p2, &s2);
    if (second == VIEW_NO_SECOND_POINT) {
        std::fill(p2, p2 + 3, 0.0);
        s2 = 1.0;
    } else {
        making.add_status(read_status(second));
    }
    point_put(points[0], p1);
    point_put(points[1], p2);
    std::int32_t kind = VIEW_DEPTH_NONE;
    double w = 0.0;
    making.add_status(read_status(view_depth_get(name, length, &kind, &w)));
    *depth[0] = kind == VIEW_DEPTH_NONE ? 0.0 : w;
    *scales[0] = s1;
    *scales[1] = s2;

    // The box: four rows of the view's own attribute, then the clipping distances.
    double corners[VIEW_BOX_ROWS] = {};
    const std::int32_t first_row = 1, box_rows = VIEW_BOX_ROWS;
    if (attr_value_count(&entity, &access_keys::REALS) >= VIEW_BOX_ROWS)
        attr_get_double_rows(&entity, &access_keys::REALS, &first_row, &box_rows, corners);
    else
        making.add_status(READ_FAILED);
    double clip[2] = {};
    std::int16_t present[2] = {};
    making.add_status(read_status(view_clip_get(name, length, clip, present)));
    *box[0] = {corners[0], corners[1], corners[2], corners[3],
               clip[0],    clip[1],    present[0], present[1]};

    std::int32_t mode = 0;
    std::uint8_t flags[MODEL_LAYERS] = {};
    making.add_status(read_status(view_layers_get(name, length, &mode, flags)));
    if (mode == VIEW_LAYERS_BY_LEVEL) {
        for (std::int32_t i = 1; i <= MODEL_LAYERS; ++i) {
            std::int32_t level = 0;
            making.add_status(read_status(layer_level_get(i, &level)));
            flags[i - 1] = level < VIEW_LEVEL_SHOWN ? 1 : 0;
        }
    }
    neutral_layer_bits bits{};
    for (std::int32_t i = 1; i <= MODEL_LAYERS; ++i)
        if (flags[i - 1] != 0)
            bits.words[(i - 1) / 16] |= static_cast<std::uint16_t>(1u << ((i - 1) % 16));
    bits.word = static_cast<std::uint16_t>(mode);
    *layers[0] = bits;

    std::int32_t first_value = 0, second_value = 0;
    std::int16_t words[VIEW_WORDS] = {};
    making.add_status(read_status(view_values_get(name, length, &first_value)));
    making.add_status(read_status(view_words_get(name, length, &second_value, words)));
    *values[0] = first_value;
    *values[1] = second_value;
    *view_word[0] = words[0];
    std::copy(words + 1, words + VIEW_WORDS, view_flags[0]->values);

    if (making.status() != 0) return making.status();
    const std::int32_t status = making.file(list_index);
    if (status != 0) return status;
    char current[MODEL_NAME_LENGTH + 1] = {};
    const bool is_current =
        current_view_name_get(current) == 0 && length > 0 && std::strcmp(current, name) == 0;
    return neutral_attr_append(making.entity(), &nattr_flag,
                               static_cast<std::int16_t>(is_current ? 1 : 0));
}

// ---- Definition references and external definitions -------------------------------------------
namespace {

std::int32_t convert_external_definition(entity_tag entity, std::int32_t list_index,
                                         const definition_reference_record& record,
                                         neutral_entity** out) {
    std::string names[3];
    for (std::int32_t k = 0; k < 3; ++k)
        names[k] = trailing_cut(record.names[k], MODEL_NAME_LENGTH);
    double axes[9];
    for (std::int32_t k = 0; k < 3; ++k) axis_normalised(record.axes[k], axes + 3 * k);
    const double factor = definition_unit_factor(model_unit_code(model_current()),
                                                 model_unit_code(model_of_entity(&entity)));

    converter_making making(entity, neutral_of(CLASS_INSTANCE), out);
    if (making.failed()) return making.status();
    const auto texts = making.append<const char*>(nattr_text, 3);
    const auto scale = making.append<double>(nattr_scale, 1);
    const auto point = making.append<neutral_point>(nattr_points, 1);
    const auto matrix = making.append<neutral_matrix>(nattr_matrix, 1);
    const auto list_number = making.append<std::int16_t>(nattr_list_number, 1);
    const auto ref_flag = making.append<std::int16_t>(nattr_ref_flag, 1);
    if (making.status() != 0) return making.status();
    making.add_status(text_put(texts[0], names[2]));
    making.add_status(text_put(texts[1], names[0]));
    making.add_status(text_put(texts[2], names[1]));
    *scale[0] = factor;
    point_put(point[0], record.point);
    std::copy(axes, axes + 9, matrix[0]->values);
    std::int32_t list = 0;
    const std::int32_t found = definition_list(names[0].c_str(), true, &list);
    if (found != NEUTRAL_OK && found != NEUTRAL_NAME_EXISTS) making.add_status(found);
    *list_number[0] = static_cast<std::int16_t>(list);
    *ref_flag[0] = static_cast<std::int16_t>(conversion_main_model() != 0 ? 1 : 0);
    if (making.status() != 0) return making.status();

    std::int32_t converted = 0;
    definition_members_convert(entity, list_index, making, &converted);
    if (making.status() != 0) return making.status() | converted;
    return making.file(list_index) | converted;
}

// ---- Placed models
// A placement of another model becomes an external definition (630) that the resolution draws
// under the placement: the placed model's entities are its members, and the placements inside the
// placed model are external definitions of their own in the list the definition names, one list
// for each placed model, filled with the model's first placement. The placed model is loaded
// from its file's base name beside the placing model's file.
constexpr const char* PLACED_LIST_PREFIX = "placed model ";

bool is_placement_entity(entity_tag entity) {
    const std::int32_t class_code = model_entity_class(&entity);
    return class_code == CLASS_INSTANCE.value || class_code == CLASS_PLACEMENT_RECORD.value ||
           class_code == CLASS_DEFINITION_USE.value;
}

// The placed model's entities but its placements: each converted once (a second placement of
// the model takes what the first made) and held by a group of its own, the form in which the
// resolution reads a definition's members; the conversion statuses are OR-ed into *converted.
void placed_members_convert(std::uint32_t model, std::int32_t list_index, converter_making& making,
                            std::int32_t* converted) {
    const auto iteration = static_cast<std::int32_t>(model);
    for (entity_tag member = model_object_next(iteration, nullptr);
         member != 0 && making.status() == 0; member = model_object_next(iteration, &member)) {
        if (model_entity_kind_code(&member) != MODEL_KIND_ENTITY || is_placement_entity(member) ||
            entity_filter(member) == 0)
            continue;
        neutral_entity* made = nullptr;
        *converted |= conversion_convert(member, list_index, &made);
        if (made == nullptr) continue;
        neutral_entity* holder = nullptr;
        making.add_status(neutral_entity_create(NEUTRAL_MEMBER_GROUP, &holder));
        if (making.status() != 0) return;
        making.add_status(neutral_attr_append(holder, &nattr_members, made));
        making.add_status(neutral_entity_set_mark(made, OWNED_MARK));
        making.add_status(neutral_entity_set_mark(holder, OWNED_MARK));
        making.add_status(neutral_entity_move(list_index, holder));
        making.add_status(neutral_attr_append(making.entity(), &nattr_members, holder));
    }
}

std::int32_t placement_convert(entity_tag entity, std::uint32_t record, std::int32_t list_index,
                               neutral_entity** out);

// The list of the placed model's own placements, found by the model's definition, or made and
// filled with them.
std::int32_t placed_model_list(std::uint32_t model, std::int32_t* list) {
    const std::uint32_t definition = container_owner_handle(model);
    const std::string name = PLACED_LIST_PREFIX + std::to_string(definition);
    const std::int32_t found = neutral_list_by_name(name.c_str(), list);
    if (found != NEUTRAL_OK) return found == NEUTRAL_NAME_EXISTS ? 0 : found;
    if (definition_of_container(model) == nullptr) return 0;
    std::int32_t count = 0;
    std::uint32_t* records = placement_records_of_definition(definition, &count);
    std::int32_t status = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        neutral_entity* inner = nullptr;
        status |= placement_convert(records[k], records[k], *list, &inner);
    }
    mem_free(records);
    return status;
}

// The external definition of one placement record for the entity (the instance that realises
// it, or the record itself inside a placed model): the record's matrix (R p + t) / s taken apart
// into the unit axes of R, its scale |R x| / s and the point t / s.
std::int32_t placement_convert(entity_tag entity, std::uint32_t record, std::int32_t list_index,
                               neutral_entity** out) {
    const std::uint32_t placing = owner_id_of(placement_record_owner(record));
    const char* file = name_of(record);
    // A placed model that cannot be found or loaded now, whatever call failed, leaves the
    // drawing without it: the entity fails with the report, and the input fails with it.
    std::uint32_t model = 0;
    if (!guard_jump([&] { model = placed_model_load(placing, file); })) {
        conversion_model_missing(file);
        error_reraise();
    }
    placement_matrix m{};
    if (!placement_record_matrix(record, &m)) return READ_FAILED;
    const double* e = m.element;
    const double stretch = std::sqrt(e[0] * e[0] + e[4] * e[4] + e[8] * e[8]);
    if (!(stretch > 0.0) || !(e[15] != 0.0)) return READ_FAILED;  // no placement of a model

    converter_making making(entity, neutral_of(CLASS_INSTANCE), out);
    if (making.failed()) return making.status();
    const auto texts = making.append<const char*>(nattr_text, 2);
    const auto scale = making.append<double>(nattr_scale, 1);
    const auto point = making.append<neutral_point>(nattr_points, 1);
    const auto matrix = making.append<neutral_matrix>(nattr_matrix, 1);
    const auto list_number = making.append<std::int16_t>(nattr_list_number, 1);
    if (making.status() != 0) return making.status();
    making.add_status(text_put(texts[0], file != nullptr ? file : ""));
    making.add_status(text_put(texts[1], entity_name_text(record)));
    *scale[0] = stretch / e[15];
    *point[0] = {e[3] / e[15], e[7] / e[15], e[11] / e[15]};
    for (std::int32_t row = 0; row < 3; ++row)
        for (std::int32_t column = 0; column < 3; ++column)
            matrix[0]->values[3 * row + column] = e[4 * row + column] / stretch;
    std::int32_t list = 0;
    making.add_status(placed_model_list(model, &list));
    *list_number[0] = static_cast<std::int16_t>(list);
    if (making.status() != 0) return making.status();

    std::int32_t converted = 0;
    placed_members_convert(model, list_index, making, &converted);
    if (making.status() != 0) return making.status() | converted;
    return making.file(list_index) | converted;
}

}  // namespace

std::int32_t convert_class63(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    if (is_instance_handle(entity) != 0) {
        const std::uint32_t record = path_key_of(entity);
        return record != 0 ? placement_convert(entity, record, list_index, out) : 0;
    }
    if (model_entity_subclass(&entity) == 0) {
        // The marker names the model that holds it, which is not the current model when it lies
        // in a placed one.
        char name[MODEL_NAME_LENGTH + 1] = {};
        model_name(model_of_entity(&entity), name);
        exporter_message(MESSAGE_REFERENCE_MODEL, 0, trailing_cut(name, MODEL_NAME_LENGTH));
        return 0;
    }
    definition_reference_record record;
    if (definition_reference_get(&entity, &record) != 0) return READ_FAILED;
    // The definition's model is found by the base name of its file beside the referring
    // model's file, never where the stored name points; one that cannot be loaded fails the
    // input.
    const std::string file = trailing_cut(record.names[2], MODEL_NAME_LENGTH);
    if (model_of_entity(&entity) != model_current()) return 0;
    std::int32_t model = 0;
    if (referenced_model_open(file.c_str(), &model) != 0) {
        conversion_model_missing(file.c_str());
        return 0;
    }
    return convert_external_definition(entity, list_index, record, out);
}
