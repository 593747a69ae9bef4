// The readers and writers of placed definitions, name sets, views and definition references
// (model_definitions.h), over the entity database's attributes. Each record is one row of an
// attribute of its own; a view keeps its optional parts (second point, depth) in rows of their own
// so that their absence is the record's.
#include "services/model_data/model_definitions.h"

#include <algorithm>
#include <cstring>

#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "services/model_data/model_items.h"
#include "services/model_data/model_rows_inner.h"

namespace {

using namespace model_rows;

// A 256-flag set as eight words of 32 bits: flag i is bit i % 32 of word i / 32.
constexpr std::int32_t FLAG_WORDS = MODEL_LAYERS / 32;

// Placed definitions: the two names (rows 1 and 2), the flag and the value, and the scale, the
// point and the matrix in one row.
constexpr attribute_key DEFINITION_NAMES = text_key(940);
constexpr attribute_key DEFINITION_WORD_ROWS = ints_key(941, 2);
// The 13 reals lie in one row as the scale at index 0, the point at 1 to 3 and the matrix at 4 to
// 12; the reader and the writer below must slice it at the same offsets.
constexpr attribute_key DEFINITION_PLACEMENT = reals_key(942, 13);
constexpr attribute_key NAME_SET_FLAGS = ints_key(943, FLAG_WORDS);
// Views: the matrix; the first point and its value (row 1) and the second (row 2, when kept); the
// depth (a row when given); the clipping distances; the layer mode with the flag words; the two
// values, the five words and the two clipping presence words.
constexpr attribute_key VIEW_MATRIX = reals_key(944, 9);
constexpr attribute_key VIEW_POINTS = reals_key(945, 4);
constexpr attribute_key VIEW_DEPTH = reals_key(946, 1);
constexpr attribute_key VIEW_CLIP = reals_key(947, 2);
// Nine words: the layer mode at index 0, then the eight flag words from index 1.
constexpr attribute_key VIEW_LAYERS = ints_key(949, 1 + FLAG_WORDS);
// With VIEW_WORDS at 5 the row has nine words: the values at 0 and 1, the five words at 2 to 6 and
// the presence words at 7 and 8. Three readers share this row, so a change of its layout touches
// all of them and the writer.
constexpr attribute_key VIEW_WORDS_ROW = ints_key(950, 2 + VIEW_WORDS + 2);
// The model-level records on the drawing-settings entity: the current view's name, and the level
// of layer i in row i.
constexpr attribute_key CURRENT_VIEW = text_key(951);
constexpr attribute_key LAYER_LEVELS = ints_key(952, 1);
// Definition references: the three names (rows 1 to 3) and the point with the three axes.
constexpr attribute_key REFERENCE_NAMES = text_key(953);
constexpr attribute_key REFERENCE_PLACEMENT = reals_key(954, 12);

// Any nonzero flag counts as set and comes back from words_to_flags as 1. Flag 37, for example,
// goes to word 1 (37 / 32) as bit 5 (37 % 32).
void flags_to_words(const std::uint8_t* flags, std::int32_t* words) {
    // The loop only sets bits, so the words must start at zero; callers pass uninitialised arrays.
    std::fill(words, words + FLAG_WORDS, 0);
    for (std::int32_t i = 0; i < MODEL_LAYERS; ++i)
        if (flags[i] != 0) words[i / 32] |= static_cast<std::int32_t>(1u << (i % 32));
}
void words_to_flags(const std::int32_t* words, std::uint8_t* flags) {
    // The shift is done on the unsigned value, so a word whose bit 31 is set, negative as an
    // int32, brings in zeros from the left. Every flag is written, as exactly 0 or 1.
    for (std::int32_t i = 0; i < MODEL_LAYERS; ++i)
        flags[i] = (static_cast<std::uint32_t>(words[i / 32]) >> (i % 32)) & 1u;
}

// The current model's entity of the class with that name (length characters), 0 when none.
entity_tag named_of_class(const char* name, std::int32_t length, std::int32_t class_code) {
    const std::int32_t model = model_current();
    // A name longer than MODEL_NAME_LENGTH is refused before the walk. The given text is compared
    // by its length alone, so it needs no terminator.
    if (model == 0 || name == nullptr || length < 1 || length > MODEL_NAME_LENGTH) return 0;
    char found[MODEL_NAME_LENGTH + 1];
    // The walk stops at the first match, so when two entities of the class share a name, the one
    // the model lists first is found.
    for (entity_tag object = model_object_next(model, nullptr); object != 0;
         object = model_object_next(model, &object)) {
        if (entity_class_code(&object) != class_code) continue;
        std::int32_t found_length = 0;
        model_entity_name_get(&object, found, &found_length);
        // The lengths must agree before the bytes are compared; otherwise a search for TOP would
        // also accept TOP2, whose first three characters are the same.
        if (found_length == length &&
            std::memcmp(found, name, static_cast<std::size_t>(length)) == 0)
            return object;
    }
    return 0;
}

// The view of that name when it has the key's record, 0 otherwise.
entity_tag view_with(const char* name, std::int32_t length, attribute_key key,
                     std::int32_t rows = 1) {
    const entity_tag view = named_of_class(name, length, CLASS_VIEW.value);
    // Only the first view of that name is tested: if it lacks the rows, the answer is 0 even when
    // a later view of the same name has them.
    return view != 0 && rows_of(view, key) >= rows ? view : 0;
}

void point_copy(const double* from, double* to) {
    std::copy(from, from + 3, to);
}

}  // namespace

// ---- Placed definitions -------------------------------------------------------------------------

std::int32_t placed_definition_get(const entity_tag* entity, placed_definition_record* record) {
    // All three attributes are checked before anything is written to the record, so a partly
    // stored definition never gives a half-filled one.
    if (!of_class(entity, CLASS_PLACED_DEFINITION.value) ||
        rows_of(*entity, DEFINITION_NAMES) < 2 || rows_of(*entity, DEFINITION_WORD_ROWS) < 1 ||
        rows_of(*entity, DEFINITION_PLACEMENT) < 1)
        return MODEL_ITEM_MISSING;
    text_row(*entity, DEFINITION_NAMES, 1, MODEL_NAME_LENGTH, record->name);
    text_row(*entity, DEFINITION_NAMES, 2, DEFINITION_LIST_NAME_LENGTH, record->list_name);
    std::int32_t words[2];
    ints_row(*entity, DEFINITION_WORD_ROWS, 1, words);
    // The flag is stored as a 32-bit word but is 16 bits wide in the record; what
    // placed_definition_set widened comes back unchanged.
    record->flag = static_cast<std::int16_t>(words[0]);
    record->value = words[1];
    double row[13];
    doubles_row(*entity, DEFINITION_PLACEMENT, 1, row);
    record->scale = row[0];
    point_copy(row + 1, record->point);
    std::copy(row + 4, row + 13, record->matrix);
    return 0;
}

void placed_definition_set(entity_tag entity, const placed_definition_record& record) {
    // The names are appended, not replaced, so the old rows must go first. Otherwise the former
    // names would stay in rows 1 and 2, where placed_definition_get looks, and the new ones would
    // land in rows 3 and 4.
    rows_delete(entity, DEFINITION_NAMES);
    text_append(entity, DEFINITION_NAMES, record.name);
    text_append(entity, DEFINITION_NAMES, record.list_name);
    const std::int32_t words[2] = {record.flag, record.value};
    row_replace(entity, DEFINITION_WORD_ROWS, words, nullptr);
    // The initialiser puts the scale at index 0 and zeros the rest; the two copies then fill 1 to
    // 3 and 4 to 12.
    double row[13] = {record.scale};
    point_copy(record.point, row + 1);
    std::copy(record.matrix, record.matrix + 9, row + 4);
    row_replace(entity, DEFINITION_PLACEMENT, nullptr, row);
}

// ---- Name sets
// -----------------------------------------------------------------------------------

std::int32_t name_set_flags_get(const char* name, std::int32_t length,
                                std::uint8_t flags[MODEL_LAYERS]) {
    const entity_tag set = named_of_class(name, length, CLASS_NAME_SET.value);
    if (set == 0 || rows_of(set, NAME_SET_FLAGS) < 1) return MODEL_ITEM_MISSING;
    std::int32_t words[FLAG_WORDS];
    ints_row(set, NAME_SET_FLAGS, 1, words);
    words_to_flags(words, flags);
    return 0;
}

void name_set_flags_set(entity_tag entity, const std::uint8_t flags[MODEL_LAYERS]) {
    std::int32_t words[FLAG_WORDS];
    flags_to_words(flags, words);
    row_replace(entity, NAME_SET_FLAGS, words, nullptr);
}

// ---- Views
// ---------------------------------------------------------------------------------------

void view_record_set(entity_tag entity, const view_record& record) {
    row_replace(entity, VIEW_MATRIX, nullptr, record.matrix);
    double first[4] = {0, 0, 0, record.first_value};
    point_copy(record.first_point, first);
    // The first point must be stored before the second is appended, because the readers tell the
    // two apart by row number alone.
    row_replace(entity, VIEW_POINTS, nullptr, first);
    // Without a second point no second row is added, and view_second_point_get takes the row count
    // as its sign of absence.
    if (record.has_second) {
        double second[4] = {0, 0, 0, record.second_value};
        point_copy(record.second_point, second);
        doubles_append(entity, VIEW_POINTS, second);
    }
    // The depth row is deleted even when the record has no depth; otherwise a view rewritten
    // without one would keep its old value and view_depth_get would still report it as given.
    rows_delete(entity, VIEW_DEPTH);
    if (record.has_depth) doubles_append(entity, VIEW_DEPTH, &record.depth);
    row_replace(entity, VIEW_CLIP, nullptr, record.clip);
    std::int32_t layers[1 + FLAG_WORDS] = {record.layer_mode};
    flags_to_words(record.layers, layers + 1);
    row_replace(entity, VIEW_LAYERS, layers, nullptr);
    std::int32_t words[2 + VIEW_WORDS + 2] = {record.values[0], record.values[1]};
    std::copy(record.words, record.words + VIEW_WORDS, words + 2);
    words[2 + VIEW_WORDS] = record.clip_present[0];
    words[3 + VIEW_WORDS] = record.clip_present[1];
    row_replace(entity, VIEW_WORDS_ROW, words, nullptr);
}

std::int32_t view_matrix_get(const char* name, std::int32_t length, double matrix[9]) {
    const entity_tag view = view_with(name, length, VIEW_MATRIX);
    if (view == 0) return MODEL_ITEM_MISSING;
    doubles_row(view, VIEW_MATRIX, 1, matrix);
    return 0;
}

std::int32_t view_first_point_get(const char* name, std::int32_t length, double point[3],
                                  double* value) {
    const entity_tag view = view_with(name, length, VIEW_POINTS);
    if (view == 0) return MODEL_ITEM_MISSING;
    double row[4];
    doubles_row(view, VIEW_POINTS, 1, row);
    point_copy(row, point);
    *value = row[3];
    return 0;
}

std::int32_t view_second_point_get(const char* name, std::int32_t length, double point[3],
                                   double* value) {
    const entity_tag view = view_with(name, length, VIEW_POINTS);
    if (view == 0) return MODEL_ITEM_MISSING;
    // The view exists but keeps one point, which gets a status of its own so that callers can tell
    // it from a view that was not found.
    if (rows_of(view, VIEW_POINTS) < 2) return VIEW_NO_SECOND_POINT;
    double row[4];
    doubles_row(view, VIEW_POINTS, 2, row);
    point_copy(row, point);
    *value = row[3];
    return 0;
}

std::int32_t view_depth_get(const char* name, std::int32_t length, std::int32_t* kind,
                            double* value) {
    // The matrix row, which view_record_set writes for every view, shows that the view has been
    // stored. Asking for the depth row here would turn a view without depth into a missing one.
    const entity_tag view = view_with(name, length, VIEW_MATRIX);
    if (view == 0) return MODEL_ITEM_MISSING;
    *kind = rows_of(view, VIEW_DEPTH) >= 1 ? VIEW_DEPTH_GIVEN : VIEW_DEPTH_NONE;
    if (*kind == VIEW_DEPTH_GIVEN) doubles_row(view, VIEW_DEPTH, 1, value);
    return 0;
}

std::int32_t view_clip_get(const char* name, std::int32_t length, double distances[2],
                           std::int16_t present[2]) {
    // The distances and their presence words lie in different rows, so both are required before
    // either output is written.
    const entity_tag view = view_with(name, length, VIEW_CLIP);
    if (view == 0 || rows_of(view, VIEW_WORDS_ROW) < 1) return MODEL_ITEM_MISSING;
    doubles_row(view, VIEW_CLIP, 1, distances);
    std::int32_t words[2 + VIEW_WORDS + 2];
    ints_row(view, VIEW_WORDS_ROW, 1, words);
    present[0] = static_cast<std::int16_t>(words[2 + VIEW_WORDS]);
    present[1] = static_cast<std::int16_t>(words[3 + VIEW_WORDS]);
    return 0;
}

std::int32_t view_layers_get(const char* name, std::int32_t length, std::int32_t* mode,
                             std::uint8_t flags[MODEL_LAYERS]) {
    const entity_tag view = view_with(name, length, VIEW_LAYERS);
    if (view == 0) return MODEL_ITEM_MISSING;
    std::int32_t row[1 + FLAG_WORDS];
    ints_row(view, VIEW_LAYERS, 1, row);
    *mode = row[0];
    words_to_flags(row + 1, flags);
    return 0;
}

std::int32_t view_values_get(const char* name, std::int32_t length, std::int32_t* first) {
    const entity_tag view = view_with(name, length, VIEW_WORDS_ROW);
    if (view == 0) return MODEL_ITEM_MISSING;
    std::int32_t words[2 + VIEW_WORDS + 2];
    ints_row(view, VIEW_WORDS_ROW, 1, words);
    *first = words[0];
    return 0;
}

std::int32_t view_words_get(const char* name, std::int32_t length, std::int32_t* second,
                            std::int16_t words[VIEW_WORDS]) {
    const entity_tag view = view_with(name, length, VIEW_WORDS_ROW);
    if (view == 0) return MODEL_ITEM_MISSING;
    std::int32_t row[2 + VIEW_WORDS + 2];
    ints_row(view, VIEW_WORDS_ROW, 1, row);
    *second = row[1];
    // The five words start at index 2, after the two values, and are narrowed back to the 16 bits
    // they have in view_record.
    for (std::int32_t k = 0; k < VIEW_WORDS; ++k) words[k] = static_cast<std::int16_t>(row[2 + k]);
    return 0;
}

// ---- Model-level records
// -------------------------------------------------------------------------

std::int32_t layer_level_get(std::int32_t layer, std::int32_t* level) {
    if (layer < 1 || layer > MODEL_LAYERS) return MODEL_ITEM_MISSING;
    // The layer number is also the row number. When no settings entity is found for that row, the
    // level stays 0 and the status is still 0, so only a layer outside 1 to 256 is reported as
    // missing.
    const entity_tag settings = settings_entity_with(LAYER_LEVELS, layer);
    *level = 0;
    if (settings != 0) ints_row(settings, LAYER_LEVELS, layer, level);
    return 0;
}

void layer_level_set(entity_tag settings_entity, std::int32_t layer, std::int32_t level) {
    if (layer < 1 || layer > MODEL_LAYERS) return;
    const std::int32_t zero = 0;
    // Rows are added with level 0 until the layer's own row exists. With three rows stored and
    // layer 5 asked for, rows 4 and 5 are appended, and the call below then overwrites row 5.
    while (rows_of(settings_entity, LAYER_LEVELS) < layer)
        ints_append(settings_entity, LAYER_LEVELS, &zero);
    const std::int32_t one = 1;
    // One row is written, starting at the layer's number, so the levels of the other layers stay
    // as they are.
    attr_put_int_rows(&settings_entity, &LAYER_LEVELS, &layer, &one, &level);
}

std::int32_t current_view_name_get(char* name) {
    // The name is emptied before the lookup, so a caller that gets MODEL_ITEM_MISSING holds an
    // empty string and not its earlier content.
    name[0] = '\0';
    const entity_tag settings = settings_entity_with(CURRENT_VIEW, 1);
    if (settings == 0) return MODEL_ITEM_MISSING;
    text_row(settings, CURRENT_VIEW, 1, MODEL_NAME_LENGTH, name);
    return 0;
}

void current_view_name_set(entity_tag settings_entity, const char* name) {
    // Without this the new name would become row 2, while the reader takes row 1.
    rows_delete(settings_entity, CURRENT_VIEW);
    text_append(settings_entity, CURRENT_VIEW, name);
}

// ---- Definition references
// -----------------------------------------------------------------------

std::int32_t definition_reference_get(const entity_tag* entity,
                                      definition_reference_record* record) {
    if (!of_class(entity, CLASS_INSTANCE.value) || rows_of(*entity, REFERENCE_NAMES) < 3 ||
        rows_of(*entity, REFERENCE_PLACEMENT) < 1)
        return MODEL_ITEM_MISSING;
    for (std::int32_t k = 0; k < 3; ++k)
        text_row(*entity, REFERENCE_NAMES, k + 1, MODEL_NAME_LENGTH, record->names[k]);
    double row[12];
    doubles_row(*entity, REFERENCE_PLACEMENT, 1, row);
    point_copy(row, record->point);
    // The axes follow the point in the row, three reals each, at offsets 3, 6 and 9;
    // definition_reference_set writes them at the same places.
    for (std::int32_t k = 0; k < 3; ++k) point_copy(row + 3 + 3 * k, record->axes[k]);
    return 0;
}

void definition_reference_set(entity_tag entity, const definition_reference_record& record) {
    // The old names are removed first so that the three appended below become rows 1 to 3, in the
    // order of record.names.
    rows_delete(entity, REFERENCE_NAMES);
    for (const char* name : record.names) text_append(entity, REFERENCE_NAMES, name);
    double row[12];
    point_copy(record.point, row);
    for (std::int32_t k = 0; k < 3; ++k) point_copy(record.axes[k], row + 3 + 3 * k);
    row_replace(entity, REFERENCE_PLACEMENT, nullptr, row);
}

std::int32_t model_of_entity(const entity_tag* entity) {
    // The zero tag is answered here, without asking the database for a container.
    return *entity != 0 ? static_cast<std::int32_t>(entity_container_id(*entity)) : 0;
}
