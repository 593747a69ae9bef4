// The converters of the entities that carry items rather than one curve: segment entities, text
// tables, named points and point markers. Each reads its items through the model-data services
// and makes a neutral entity of ten times the model class, as the geometric converters do.
#include <cctype>
#include <cstring>

#include "access/accessors.h"
#include "export/convert/conversion.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/converter_making.h"
#include "export/neutral/neutral_classes.h"
#include "export/convert/text_tables.h"
#include "runtime/report.h"
#include "services/model_data/model_items.h"
#include "services/shared/model_services.h"

using namespace convert;

namespace {

// A named point's name keeps at most this many characters, trailing blanks cut.
constexpr std::int32_t POINT_NAME_LENGTH = 16;

// Upper-cases the letters of a text in place (the same in every locale).
void upper_case(char* text, std::int32_t length) {
    for (std::int32_t k = 0; k < length; ++k)
        text[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
}

// The length of a name cut to POINT_NAME_LENGTH characters without its trailing blanks.
std::int32_t name_length_cut(const char* name, std::int32_t length) {
    std::int32_t kept = length < POINT_NAME_LENGTH ? length : POINT_NAME_LENGTH;
    while (kept > 0 && (name[kept - 1] == ' ' || name[kept - 1] == '\0')) --kept;
    return kept;
}

}  // namespace

std::int32_t convert_class7(entity_tag entity, std::int32_t list_index, neutral_entity** out,
                            std::int32_t subtype) {
    *out = nullptr;
    std::int32_t count = 0;
    const std::int32_t read = read_status(model_segment_count_get(&entity, &count));
    converter_making making(entity, neutral_of(CLASS_SEGMENTS), out);
    if (making.failed()) return making.status();
    making.add_status(read);
    const auto segments = making.append<neutral_segment>(nattr_segment_geometry, count);
    if (making.status() != 0) return making.status();
    for (std::int32_t i = 1; i <= count; ++i) {
        double value = 0.0, start[2] = {}, end[2] = {};
        const std::int32_t status = read_status(model_segment_get(&entity, i, &value, start, end));
        if (status != 0) {  // the segments read so far stay
            making.add_status(status);
            break;
        }
        *segments[i - 1] = {start[0], start[1], end[0], end[1], value};
    }
    const auto kinds = making.append<std::int16_t>(nattr_kind, 1);
    if (making.status() != 0) return making.status();
    *kinds[0] = static_cast<std::int16_t>(subtype);
    return making.file(list_index);
}

std::int32_t convert_class27(entity_tag entity, std::int32_t, neutral_entity** out) {
    *out = nullptr;
    converter_making making(entity, neutral_of(CLASS_TEXT_TABLE), out);
    if (making.failed()) return making.status();
    const auto texts = making.append<const char*>(nattr_text, TEXT_TABLE_ITEMS);
    if (making.status() != 0) return making.status();
    std::int32_t* slots = text_slot_table();
    for (std::int32_t item = 1; item <= TEXT_TABLE_ITEMS; ++item) {
        char text[TEXT_TABLE_TEXT_LENGTH + 1] = {};
        std::int32_t length = 0;
        making.add_status(
            read_status(text_table_text_get(&entity, item, TEXT_TABLE_TEXT_LENGTH, text, &length)));
        upper_case(text, length);
        if (slots[item - 1] == 0) slots[item - 1] = text_name_number(text, length);
        making.add_status(neutral_text_copy(text, texts[item - 1], length));
    }
    // The table stays out of the caller's list: it is reached through the entities that use it.
    return making.status();
}

std::int32_t convert_class28(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    std::int32_t count = 0;
    const std::int32_t read = read_status(named_point_count_get(&entity, &count));
    converter_making making(entity, neutral_of(CLASS_NAMED_POINTS), out);
    if (making.failed()) return making.status();
    making.add_status(read);
    if (count > 0) {
        const auto names = making.append<const char*>(nattr_text, count);
        const auto points = making.append<neutral_point>(nattr_item_points, count);
        if (making.status() != 0) return making.status();
        for (std::int32_t i = 1; i <= count; ++i) {
            // The name reader fills at most ACCESSOR_NAME_CHARACTERS characters; a name row
            // that is missing counts as a failed read.
            char name[ACCESSOR_NAME_CHARACTERS + 1];
            std::memset(name, ' ', sizeof name);
            std::int32_t length = 0;
            const std::int32_t item = i - 1;
            if (!guard_jump([&] { entity_item_name_get(&entity, &item, &length, name); }))
                making.add_status(READ_FAILED);
            making.add_status(neutral_text_copy(name, names[i - 1], name_length_cut(name, length)));
            double point[3] = {};
            making.add_status(read_status(named_point_get(&entity, i, point)));
            point_put(points[i - 1], point);
        }
    }
    return making.file(list_index);
}

std::int32_t convert_class45(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    double point[3] = {};
    entity_tag owner = 0;
    std::int32_t read = read_status(marker_point_get(&entity, point));
    read |= read_status(marker_owner_get(&entity, &owner));
    converter_making making(entity, neutral_of(CLASS_COORDINATE_SYSTEM), out);
    if (making.failed()) return making.status();
    making.add_status(read);
    // A point that cannot be stored is left unset; the marker is filed all the same.
    const auto points = making.append<neutral_point>(nattr_points, 1);
    if (making.last_append_status() == 0) point_put(points[0], point);
    const auto flags = making.append<std::int16_t>(nattr_flag, 1);
    if (making.last_append_status() != 0) return making.status();
    const bool owns = owner == entity;
    *flags[0] = owns ? 1 : 0;
    if (!owns && entprop_kind_get(&entity) != 0) {
        const std::int32_t marked = neutral_entity_set_mark(making.entity(), OWNED_MARK);
        making.add_status(marked);
        if (marked != 0) return making.status();
    }
    return making.file(list_index);
}
