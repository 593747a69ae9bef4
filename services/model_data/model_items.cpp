// The model-data services' item readers and writers (model_items.h), over the entity database's
// attributes. Each kind of item keeps its rows in attributes of its own; rows count from 1.
#include "services/model_data/model_items.h"

#include <algorithm>
#include <cstring>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_geometry.h"
#include "services/model_data/model_rows_inner.h"
#include "services/objstore/objstore_container.h"
#include "services/objstore/objstore_object.h"

namespace {

using namespace model_rows;

// The column order is shared by model_segment_append, which packs a row, and model_segment_get,
// which splits it; change both together.
constexpr attribute_key SEGMENTS = reals_key(962, 5);  // value, start u, start v, end u, end v
constexpr attribute_key TABLE_TEXTS = text_key(963);
// Row n holds the point whose name is row n of access_keys::NAMES.
constexpr attribute_key NAMED_POINTS = reals_key(964, 3);
// User data: the names (a pair's first text) of each kind, and the values beside them.
constexpr attribute_key USER_NAMES[USER_DATA_KINDS] = {text_key(965), text_key(966), text_key(967),
                                                       text_key(968), text_key(969)};
// The value attributes run parallel to the names of their own kind: value row n belongs to name
// row n. Each kind has its own names attribute, so indexes count within a kind and not across all
// user data.
constexpr attribute_key USER_INTS = ints_key(970, 1);
constexpr attribute_key USER_REALS = reals_key(971, 1);
constexpr attribute_key USER_RECORDS = ints_key(972, 2);
constexpr attribute_key USER_PAIR_SECONDS = text_key(973);
// These rows are found by a value and not by an item's index, so they are independent of the order
// in which the items were appended.
constexpr attribute_key USER_RECORD_TEXTS = text_key(974);  // value v: rows 2v - 1 and 2v
// Row n of the curves, ranges and words together make drawn piece n; the number of curve rows
// decides how many pieces there are.
constexpr attribute_key DRAWN_CURVES = text_key(975);
constexpr attribute_key DRAWN_RANGES = reals_key(976, 2);
constexpr attribute_key DRAWN_WORDS = ints_key(977, 3);  // kind a, kind b, flag
constexpr attribute_key OWNER_NAME = text_key(978);
constexpr attribute_key RELATED = attribute_key_make_reference(979, 0, INVERSE_MODE_FORWARD);
// The model-level records of a drawing-settings entity, one row each; the names and the text
// pairs one text a row (pair n: rows 2n - 1 and 2n).
constexpr attribute_key SETTING_INTS = ints_key(980, DRAWING_SETTING_INTS);
constexpr attribute_key SETTING_REALS = reals_key(981, DRAWING_SETTING_REALS);
constexpr attribute_key SETTING_NAMES = text_key(982);
// Bundles the three keys and the name length, so that settings_record_get and settings_record_put
// work on the same attributes.
constexpr settings_keys DRAWING_SETTINGS = {SETTING_INTS, SETTING_REALS, SETTING_NAMES,
                                            DRAWING_SETTING_NAME_LENGTH};
constexpr attribute_key RECORD_CODES = ints_key(983, MODEL_SETTING_CODES);
constexpr attribute_key RECORD_REAL = reals_key(984, 1);
constexpr attribute_key RECORD_TEXTS = text_key(985);

}  // namespace

// ---- Segment entities ---------------------------------------------------------------------------

std::int32_t model_segment_count_get(const entity_tag* entity, std::int32_t* count) {
    if (!of_class(entity, CLASS_SEGMENTS.value)) return MODEL_GEOMETRY_WRONG_CLASS;
    *count = rows_of(*entity, SEGMENTS);
    return 0;
}

std::int32_t model_segment_get(const entity_tag* entity, std::int32_t index, double* value,
                               double start[2], double end[2]) {
    if (!of_class(entity, CLASS_SEGMENTS.value)) return MODEL_GEOMETRY_WRONG_CLASS;
    // A bad index has its own answer, apart from the wrong class, and both are given before any
    // output is written.
    if (index < 1 || index > rows_of(*entity, SEGMENTS)) return MODEL_ITEM_MISSING;
    double row[5];
    doubles_row(*entity, SEGMENTS, index, row);
    *value = row[0];
    // Columns 1 and 2 are the start (u, v), columns 3 and 4 the end; column 0 was the value.
    std::copy(row + 1, row + 3, start);
    std::copy(row + 3, row + 5, end);
    return 0;
}

// The class is not tested here, but the readers refuse other classes, so the entity must be of
// CLASS_SEGMENTS for the row to be read back.
void model_segment_append(entity_tag entity, double value, const double start[2],
                          const double end[2]) {
    const double row[5] = {value, start[0], start[1], end[0], end[1]};
    doubles_append(entity, SEGMENTS, row);
}

// ---- Text tables --------------------------------------------------------------------------------

std::int32_t text_table_text_get(const entity_tag* entity, std::int32_t item, std::int32_t room,
                                 char* text, std::int32_t* length) {
    if (!of_class(entity, CLASS_TEXT_TABLE.value)) return MODEL_GEOMETRY_WRONG_CLASS;
    if (item < 1 || item > TEXT_TABLE_ITEMS) return MODEL_ITEM_MISSING;
    *length = 0;
    // An item number within the table but past the rows kept is an empty text, not an error: the
    // answer is 0 with length 0, and the text buffer is not written. The same holds when room is
    // 0, so the caller must go by length.
    if (item <= rows_of(*entity, TABLE_TEXTS) && room > 0) {
        const attribute_key key = TABLE_TEXTS;
        attr_get_text(entity, &key, &item, &room, text, length);
    }
    return 0;
}

// Items are numbered by the order of the calls: the first text appended is item 1. An empty item
// in the middle needs an empty text appended to hold its place.
void text_table_text_append(entity_tag entity, const char* text, std::int32_t length) {
    text_append(entity, TABLE_TEXTS, text, length);
}

// ---- Named points -------------------------------------------------------------------------------

std::int32_t named_point_count_get(const entity_tag* entity, std::int32_t* count) {
    if (!of_class(entity, CLASS_NAMED_POINTS.value)) return MODEL_GEOMETRY_WRONG_CLASS;
    *count = rows_of(*entity, NAMED_POINTS);
    return 0;
}

std::int32_t named_point_get(const entity_tag* entity, std::int32_t index, double point[3]) {
    if (!of_class(entity, CLASS_NAMED_POINTS.value)) return MODEL_GEOMETRY_WRONG_CLASS;
    // The point rows alone decide which indexes exist; the names are not consulted.
    if (index < 1 || index > rows_of(*entity, NAMED_POINTS)) return MODEL_ITEM_MISSING;
    doubles_row(*entity, NAMED_POINTS, index, point);
    return 0;
}

// Name and point are appended as a pair, so that both attributes keep the same row numbers. Adding
// to just one of them would give every later point the wrong name.
void named_point_append(entity_tag entity, const char* name, const double point[3]) {
    text_append(entity, access_keys::NAMES, name);
    doubles_append(entity, NAMED_POINTS, point);
}

// ---- Point markers ------------------------------------------------------------------------------

std::int32_t marker_point_get(const entity_tag* entity, double point[3]) {
    if (!of_class(entity, CLASS_COORDINATE_SYSTEM.value)) return MODEL_GEOMETRY_WRONG_CLASS;
    entity_position_get(entity, point);
    return 0;
}

// The owner is found through the container that the marker's handle belongs to, not through a
// reference kept on the marker, so markers of one container share their owner.
std::int32_t marker_owner_get(const entity_tag* entity, entity_tag* owner) {
    if (!of_class(entity, CLASS_COORDINATE_SYSTEM.value)) return MODEL_GEOMETRY_WRONG_CLASS;
    *owner = class45_active_entity(handle_container(*entity));
    return 0;
}

// The point is written through the accessor layer, as marker_point_get reads it, and has no key in
// this file.
void marker_point_set(entity_tag entity, const double point[3]) {
    entity_reals_append_a(&entity, point);
}

// ---- User data ----------------------------------------------------------------------------------

std::int32_t user_data_count_get(const entity_tag* entity, user_data_kind kind,
                                 std::int32_t* count) {
    // The class is not tested: user data may sit on an entity of any class. The kind is used
    // directly as an index into USER_NAMES, so its number must be from 0 to USER_DATA_KINDS - 1.
    if (*entity == 0) return MODEL_ITEM_MISSING;
    *count = rows_of(*entity, USER_NAMES[static_cast<std::int32_t>(kind)]);
    return 0;
}

std::int32_t user_data_item_get(const entity_tag* entity, user_data_kind kind, std::int32_t index,
                                user_data_item* item) {
    const attribute_key names = USER_NAMES[static_cast<std::int32_t>(kind)];
    // The names of the kind decide whether the item exists; the value row of the same index is
    // then taken to be there, which user_data_append ensures by adding both.
    if (*entity == 0 || index < 1 || index > rows_of(*entity, names)) return MODEL_ITEM_MISSING;
    *item = {};
    text_row(*entity, names, index, USER_TEXT_LENGTH, item->name);
    // Only the fields of the kind are filled. The others keep the zero or empty value set when the
    // item was cleared, so nothing from an earlier read remains in a reused item.
    switch (kind) {
        case user_data_kind::ints:
            ints_row(*entity, USER_INTS, index, &item->value);
            break;
        case user_data_kind::reals:
            doubles_row(*entity, USER_REALS, index, &item->real);
            break;
        case user_data_kind::records: {
            std::int32_t values[2];
            ints_row(*entity, USER_RECORDS, index, values);
            item->value = values[0];
            item->value_b = values[1];
            break;
        }
        case user_data_kind::pairs:
            text_row(*entity, USER_PAIR_SECONDS, index, USER_TEXT_LENGTH, item->second);
            break;
        // An item of this kind is its name alone, so there is no second row to read.
        case user_data_kind::texts:
            break;
    }
    return 0;
}

// Adds the name row and, except for texts, one value row in step with it. The switch must mirror
// the one in user_data_item_get: a kind written to one attribute and read from another would come
// back wrong or not at all.
void user_data_append(entity_tag entity, user_data_kind kind, const user_data_item& item) {
    text_append(entity, USER_NAMES[static_cast<std::int32_t>(kind)], item.name);
    switch (kind) {
        case user_data_kind::ints:
            ints_append(entity, USER_INTS, &item.value);
            break;
        case user_data_kind::reals:
            doubles_append(entity, USER_REALS, &item.real);
            break;
        case user_data_kind::records: {
            const std::int32_t values[2] = {item.value, item.value_b};
            ints_append(entity, USER_RECORDS, values);
            break;
        }
        case user_data_kind::pairs:
            text_append(entity, USER_PAIR_SECONDS, item.second);
            break;
        case user_data_kind::texts:
            break;
    }
}

std::int32_t user_record_texts_get(const entity_tag* entity, std::int32_t value, char* first,
                                   char* second) {
    if (*entity == 0) return MODEL_ITEM_MISSING;
    // Value v owns rows 2v - 1 and 2v. With six rows kept, value 3 gives row 5, while value 4
    // exceeds 6 / 2 and gives row 0, which stands for no row. Halving the count also leaves out a
    // last row without its partner.
    const std::int32_t row =
        value >= 1 && value <= rows_of(*entity, USER_RECORD_TEXTS) / 2 ? 2 * value - 1 : 0;
    text_row(*entity, USER_RECORD_TEXTS, row, USER_TEXT_LENGTH, first);
    // Row 0 is passed on as 0; adding 1 to it would fetch the first text of value 1 instead.
    text_row(*entity, USER_RECORD_TEXTS, row == 0 ? 0 : row + 1, USER_TEXT_LENGTH, second);
    return 0;
}

// The value counts from 1. Setting value 3 on an entity with two rows first appends empty rows 3
// to 6, then writes rows 5 and 6; value 2 then exists with two empty texts. Both texts must be
// terminated, as their lengths are measured here.
void user_record_texts_set(entity_tag entity, std::int32_t value, const char* first,
                           const char* second) {
    // Rows up to the value's pair are made empty first; a pair already kept is written over.
    const attribute_key key = USER_RECORD_TEXTS;
    while (rows_of(entity, key) < 2 * value) text_append(entity, key, "", 0);
    const std::int32_t row = 2 * value - 1, next = row + 1;
    const auto first_length = static_cast<std::int32_t>(std::strlen(first));
    const auto second_length = static_cast<std::int32_t>(std::strlen(second));
    attr_put_text(&entity, &key, &row, &first_length, first);
    attr_put_text(&entity, &key, &next, &second_length, second);
}

// ---- Drawn pieces -------------------------------------------------------------------------------

std::int32_t drawn_piece_count_get(const entity_tag* entity, std::int32_t* count) {
    if (*entity == 0) return MODEL_ITEM_MISSING;
    *count = rows_of(*entity, DRAWN_CURVES);
    return 0;
}

std::int32_t drawn_piece_get(const entity_tag* entity, std::int32_t index, drawn_piece* piece) {
    // The curve rows decide which pieces exist; the range and word rows of the same index are read
    // without a test of their own, relying on drawn_piece_append.
    if (*entity == 0 || index < 1 || index > rows_of(*entity, DRAWN_CURVES))
        return MODEL_ITEM_MISSING;
    *piece = {};
    text_row(*entity, DRAWN_CURVES, index, MODEL_NAME_LENGTH, piece->curve);
    double range[2];
    doubles_row(*entity, DRAWN_RANGES, index, range);
    piece->start = range[0];
    piece->end = range[1];
    std::int32_t words[3];
    ints_row(*entity, DRAWN_WORDS, index, words);
    piece->kind_a = words[0];
    piece->kind_b = words[1];
    piece->flag = words[2];
    return 0;
}

// One row goes to each of the three attributes in every call, which keeps their row numbers equal.
// The order within range and words must match the unpacking in drawn_piece_get.
void drawn_piece_append(entity_tag entity, const drawn_piece& piece) {
    text_append(entity, DRAWN_CURVES, piece.curve);
    const double range[2] = {piece.start, piece.end};
    doubles_append(entity, DRAWN_RANGES, range);
    const std::int32_t words[3] = {piece.kind_a, piece.kind_b, piece.flag};
    ints_append(entity, DRAWN_WORDS, words);
}

// ---- Annotation blocks --------------------------------------------------------------------------

std::int32_t annotation_leader_count_get(const entity_tag* entity, std::int32_t* status,
                                         std::int32_t* count, std::int32_t* straight,
                                         std::int32_t* arcs) {
    // Only classes 25 and 26 are accepted. The status goes out both through the parameter and as
    // the result, and the three counts stay untouched on a refusal.
    if (!of_class(entity, 25) && !of_class(entity, 26)) {
        *status = MODEL_GEOMETRY_WRONG_CLASS;
        return *status;
    }
    // Each kind is counted by its own call, and the total is their sum, so items of other kinds
    // are not part of it.
    const std::int32_t straight_kind = 1, arc_kind = 2;
    annotation_item_count(entity, &straight_kind, straight);
    annotation_item_count(entity, &arc_kind, arcs);
    *count = *straight + *arcs;
    *status = 0;
    return 0;
}

// ---- Owner and related entity -------------------------------------------------------------------

std::int32_t entity_owner_name_get(const entity_tag* entity, char* name) {
    // The result is a flag here, not a status: 1 when a name was found, 0 when not. The name is
    // made empty first, so the caller can use it in either case; a kept name of length 0 counts as
    // none.
    name[0] = '\0';
    if (*entity == 0 || rows_of(*entity, OWNER_NAME) < 1) return 0;
    return text_row(*entity, OWNER_NAME, 1, MODEL_NAME_LENGTH, name) > 0 ? 1 : 0;
}

// The name is appended, and the reader takes row 1, so this is for an entity that has no owner
// name yet.
void entity_owner_name_set(entity_tag entity, const char* name) {
    text_append(entity, OWNER_NAME, name);
}

// The result is 0 in every case; the caller learns from *related being 0 that there is no related
// entity.
std::int32_t related_entity_get(const entity_tag* entity, entity_tag* related) {
    *related = 0;
    if (*entity == 0) return 0;
    if (rows_of(*entity, RELATED) < 1) {
        // An arc without a related entity of its own is related to the frame it lies in: its
        // centre and angles are in that frame, so the drawing needs the frame's axes with it.
        if (entity_class_code(entity) == CLASS_ARC.value)
            entity_frame_handle_get_ref(entity, related);
        return 0;
    }
    // A reference kept on the entity itself takes precedence, so an arc with one does not fall
    // back to its frame.
    const attribute_key key = RELATED;
    const std::int32_t row = 1;
    attr_get_ref(entity, &key, &row, related);
    return 0;
}

// The inverse key is passed along with the forward one, so that the link can be followed from the
// related entity as well. The reference is appended and related_entity_get takes the first row, so
// it is meant for an entity without one.
void related_entity_set(entity_tag entity, entity_tag related) {
    const attribute_key key = RELATED;
    const attribute_key inverse = attribute_key_inverse(key);
    const std::int32_t one = 1;
    std::int32_t row = 0;
    attr_append_refs(&entity, &key, &inverse, &one, &related, &row);
}

std::int32_t model_kind_property(std::int32_t class_code) {
    // A related entity is kept by the entities that carry display properties.
    return model_property_kind(class_code);
}

// ---- Lookups ------------------------------------------------------------------------------------

std::int32_t model_object_by_name(const char* text, std::int32_t length, entity_tag* entity,
                                  std::int32_t* class_code, std::int32_t* subtype) {
    const std::int32_t model = model_current();
    // Without a current model, or with a length that no name can have, there is nothing to search.
    // The upper bound matches the local name buffer.
    if (model == 0 || length < 1 || length > MODEL_NAME_LENGTH) return MODEL_ITEM_MISSING;
    char name[MODEL_NAME_LENGTH + 1];
    // Walks the model's objects from the start, nullptr asking for the first one, and stops at the
    // first match; with duplicate names the earliest object in the walk wins. The cost grows with
    // the number of objects.
    for (entity_tag object = model_object_next(model, nullptr); object != 0;
         object = model_object_next(model, &object)) {
        std::int32_t found = 0;
        model_entity_name_get(&object, name, &found);
        // The lengths are compared first, so memcmp runs only over names of equal length, and "AB"
        // does not match "ABC". The comparison is exact, including case, and text needs no
        // terminator.
        if (found != length || std::memcmp(name, text, static_cast<std::size_t>(length)) != 0)
            continue;
        *entity = object;
        *class_code = entity_class_code(&object);
        *subtype = entity_subtype_code(&object);
        return 0;
    }
    return MODEL_ITEM_MISSING;
}

// The factor is compared for exact equality with 25.4, the millimetres in an inch. Any other
// factor, not just 1, is reported as millimetres.
std::int32_t model_unit_code(std::int32_t model) {
    return container_unit_factor(static_cast<std::uint32_t>(model)) == 25.4
               ? UNIT_SYSTEM_INCHES
               : UNIT_SYSTEM_MILLIMETRES;
}

// ---- Model-level records ------------------------------------------------------------------------

entity_tag drawing_settings_entity() {
    const std::int32_t model = model_current();
    if (model == 0) return 0;
    // The first object of the record class is taken, so the model is expected to keep its settings
    // on one such entity. Each call walks the model again, as nothing is remembered between calls.
    for (entity_tag object = model_object_next(model, nullptr); object != 0;
         object = model_object_next(model, &object)) {
        // The record's class: the model class of a damaged entity may raise.
        if (entity_class_code(&object) == CLASS_MODEL_RECORD.value) return object;
    }
    return 0;
}

std::int32_t drawing_settings_get(std::int16_t values[DRAWING_SETTING_INTS],
                                  double reals[DRAWING_SETTING_REALS], char* first_name,
                                  char* second_name) {
    // The attribute holds 32-bit ints while the caller wants 16-bit ones, so the row is read into
    // words and narrowed only after the record was found; values stays untouched otherwise.
    std::int32_t words[DRAWING_SETTING_INTS];
    if (!settings_record_get(drawing_settings_entity(), DRAWING_SETTINGS, words, reals, first_name,
                             second_name))
        return MODEL_ITEM_MISSING;
    for (std::int32_t k = 0; k < DRAWING_SETTING_INTS; ++k)
        values[k] = static_cast<std::int16_t>(words[k]);
    return 0;
}

void drawing_settings_set(entity_tag entity, const std::int16_t values[DRAWING_SETTING_INTS],
                          const double reals[DRAWING_SETTING_REALS], const char* first_name,
                          const char* second_name) {
    std::int32_t words[DRAWING_SETTING_INTS];
    // Widens each 16-bit value, sign included, to the int width of the attribute;
    // drawing_settings_get narrows it back to the same value.
    std::copy(values, values + DRAWING_SETTING_INTS, words);
    settings_record_put(entity, DRAWING_SETTINGS, words, reals, first_name, second_name);
}

std::int32_t record_settings_get(std::int16_t codes[MODEL_SETTING_CODES], double* real) {
    const entity_tag entity = settings_entity_with(RECORD_CODES, 1);
    // Codes and real are two attributes of one record. Both must be present before either is read,
    // so a half-written record gives MODEL_ITEM_MISSING and leaves the outputs alone.
    if (entity == 0 || rows_of(entity, RECORD_REAL) < 1) return MODEL_ITEM_MISSING;
    std::int32_t words[MODEL_SETTING_CODES];
    ints_row(entity, RECORD_CODES, 1, words);
    for (std::int32_t k = 0; k < MODEL_SETTING_CODES; ++k)
        codes[k] = static_cast<std::int16_t>(words[k]);
    doubles_row(entity, RECORD_REAL, 1, real);
    return 0;
}

void record_settings_set(entity_tag entity, const std::int16_t codes[MODEL_SETTING_CODES],
                         double real) {
    std::int32_t words[MODEL_SETTING_CODES];
    std::copy(codes, codes + MODEL_SETTING_CODES, words);
    // Each call passes one value pointer and leaves the other null: ints for the codes, doubles
    // for the real. The rows are replaced and not appended, because the reader looks at row 1
    // alone.
    row_replace(entity, RECORD_CODES, words, nullptr);
    row_replace(entity, RECORD_REAL, nullptr, &real);
}

std::int32_t record_text_pair_count() {
    const entity_tag entity = settings_entity_with(RECORD_TEXTS, 2);
    // Two rows make a pair, so five rows count as two pairs and the odd one is left out. The cap
    // at MODEL_TEXT_PAIRS bounds what a caller has to make room for.
    return entity == 0 ? 0 : std::min(rows_of(entity, RECORD_TEXTS) / 2, MODEL_TEXT_PAIRS);
}

std::int32_t record_text_pair_get(std::int32_t number, char* first, char* second) {
    // The count is 0 when no entity holds a pair, so this one test also covers a missing record.
    if (number < 1 || number > record_text_pair_count()) return MODEL_ITEM_MISSING;
    const entity_tag entity = drawing_settings_entity();
    // Pair n lies in rows 2n - 1 and 2n: pair 3 is read from rows 5 and 6.
    text_row(entity, RECORD_TEXTS, 2 * number - 1, MODEL_SHORT_TEXT_LENGTH, first);
    text_row(entity, RECORD_TEXTS, 2 * number, MODEL_SHORT_TEXT_LENGTH, second);
    return 0;
}

void record_text_pair_append(entity_tag entity, const char* first, const char* second) {
    // A full record takes no further pairs, and the call returns without telling the caller.
    if (rows_of(entity, RECORD_TEXTS) >= 2 * MODEL_TEXT_PAIRS) return;
    // The first text must go in before the second, since the readers tell them apart by odd and
    // even rows. A text longer than MODEL_SHORT_TEXT_LENGTH is cut to that length, the size the
    // reader asks for.
    for (const char* text : {first, second}) {
        const auto length = static_cast<std::int32_t>(std::strlen(text));
        text_append(entity, RECORD_TEXTS, text, std::min(length, MODEL_SHORT_TEXT_LENGTH));
    }
}

// The model data keeps its properties and its items of kinds 5 and 6 on entities and none on
// instances, so a repeated placement has nothing of its instance's own to carry.
void instance_model_data_copy(std::uint32_t, std::uint32_t, bool) {}
