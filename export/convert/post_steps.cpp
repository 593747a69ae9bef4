// The steps after a conversion that every class shares: the display word (layer, colour, width,
// line style and flag of the model entity), the user data, the entity's name, the segment
// records that tie it to the curves it is drawn along (with gap records where the curves are not
// covered), and the conversion of its related entity.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "export/convert/conversion.h"
#include "entitydb/entity_classes.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/converter_making.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/kernel_reports.h"
#include "export/params/catalogue.h"
#include "export/convert/conversion_calls.h"
#include "export/convert/conversion_options.h"
#include "export/convert/filter.h"
#include "export/neutral/neutral_attrs.h"
#include "access/accessors.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_items.h"

using namespace convert;

namespace {

constexpr std::int32_t LAYERS = 256;  // layers 1 to 256 have a byte of their own
constexpr std::int32_t OTHER_LAYER_BYTE = 255;
constexpr std::int32_t NAME_NOT_FOUND = 43;
constexpr std::int32_t NO_RANGE = 44;
// The report names at most this many runs of merged layers, then how many more there are.
constexpr std::size_t MERGED_RUNS_NAMED = 20;

struct MergedLayers {
    std::vector<std::int32_t> layers;  // model layers above 256 met, ascending, each once
};
constinit MergedLayers merged_layers;  // merged_layers_forget starts it again

// The layers as runs of consecutive numbers: "300, 1000 to 1002, 32767".
std::string layer_runs_text(const std::vector<std::int32_t>& layers) {
    std::string text;
    std::size_t runs = 0;
    for (std::size_t k = 0; k < layers.size();) {
        std::size_t last = k;
        while (last + 1 < layers.size() && layers[last + 1] == layers[last] + 1) ++last;
        if (runs++ == MERGED_RUNS_NAMED) {
            std::size_t more = 1;
            for (std::size_t next = last + 1; next < layers.size(); ++next)
                if (layers[next] != layers[next - 1] + 1) ++more;
            return text + " and " + std::to_string(more) + " more";
        }
        if (!text.empty()) text += ", ";
        text += std::to_string(layers[k]);
        if (last > k) text += " to " + std::to_string(layers[last]);
        k = last + 1;
    }
    return text;
}

// The elements of an attribute; 0 when the entity has none.
std::int32_t element_count(const neutral_entity* entity, const attribute_descriptor& descriptor) {
    std::int32_t count = 0;
    return neutral_attr_count(entity, &descriptor, &count) == NEUTRAL_OK ? count : 0;
}

// The entities whose data a neutral entity takes: a kernel face's underlying database entity
// first, then the entity itself.
std::vector<entity_tag> data_sources(entity_tag entity) {
    entity_tag under = 0;
    if (entity_class_code(&entity) == CLASS_COMPOUND.value &&
        entity_subtype_code(&entity) == COMPOUND_CLASS_MEMBER &&
        derived_entity(&entity, &under) == 0 && under != 0)
        return {under, entity};
    return {entity};
}

// The entity that holds a kernel face's own model data, else the entity itself.
entity_tag segment_source(entity_tag entity) {
    return data_sources(entity).front();
}

std::int32_t text_store(const char* text, const char** element) {
    return neutral_text_copy(text, element, static_cast<std::int32_t>(std::strlen(text)));
}

// Fills element `at` of the kind's attribute from one item; nonzero when a step failed.
std::int32_t user_element_fill(neutral_entity* neutral, user_data_kind kind, std::int32_t at,
                               entity_tag source, const user_data_item& item) {
    switch (kind) {
        case user_data_kind::ints: {
            neutral_user_int* element = nullptr;
            std::int32_t status = neutral_attr_element(neutral, &nattr_user_ints, at, &element);
            if (status != NEUTRAL_OK) return status;
            element->value = item.value;
            return text_store(item.name, &element->name);
        }
        case user_data_kind::reals: {
            neutral_user_real* element = nullptr;
            std::int32_t status = neutral_attr_element(neutral, &nattr_user_reals, at, &element);
            if (status != NEUTRAL_OK) return status;
            element->value = item.real;
            return text_store(item.name, &element->name);
        }
        case user_data_kind::records: {
            neutral_user_record* element = nullptr;
            std::int32_t status = neutral_attr_element(neutral, &nattr_user_records, at, &element);
            if (status != NEUTRAL_OK) return status;
            char c[USER_TEXT_LENGTH + 1], d[USER_TEXT_LENGTH + 1];
            if (user_record_texts_get(&source, item.value, c, d) != 0) return READ_FAILED;
            element->a = item.value;
            element->b = item.value_b;
            return text_store(item.name, &element->name) | text_store(c, &element->c) |
                   text_store(d, &element->d);
        }
        case user_data_kind::texts: {
            neutral_user_text* element = nullptr;
            std::int32_t status = neutral_attr_element(neutral, &nattr_user_texts, at, &element);
            if (status != NEUTRAL_OK) return status;
            return text_store(item.name, &element->name);
        }
        case user_data_kind::pairs: {
            neutral_user_pair* element = nullptr;
            std::int32_t status = neutral_attr_element(neutral, &nattr_user_pairs, at, &element);
            if (status != NEUTRAL_OK) return status;
            return text_store(item.name, &element->first) |
                   text_store(item.second, &element->second);
        }
    }
    return 0;
}

const attribute_descriptor& user_attribute(user_data_kind kind) {
    static const attribute_descriptor* const descriptors[USER_DATA_KINDS] = {
        &nattr_user_ints, &nattr_user_reals, &nattr_user_records, &nattr_user_texts,
        &nattr_user_pairs};
    return *descriptors[static_cast<std::int32_t>(kind)];
}

// ---- Segment records ----------------------------------------------------------------------------

// The colour, line style and width of gap records, from the entity's display word.
struct GapLook {
    std::int16_t colour = 0, style = 0, width = 0;
};
GapLook gap_look(const neutral_entity* neutral) {
    std::int32_t kind = 0, alternate = 0, word = 0;
    (void)neutral_entity_value_get(neutral, &kind, &alternate, &word);
    return {static_cast<std::int16_t>((word >> 8) & 0xF),
            static_cast<std::int16_t>((word >> 14) & 0x7),
            static_cast<std::int16_t>((word >> 12) & 0x3)};
}

// The entity's segment records, each addressed in the store (elements 1 to n).
std::vector<neutral_segment_record*> records_of(neutral_entity* neutral, std::int32_t* status) {
    const std::int32_t count = element_count(neutral, nattr_segments);
    std::vector<neutral_segment_record*> records(static_cast<std::size_t>(count));
    for (std::int32_t i = 1; i <= count; ++i)
        *status |= neutral_attr_element(neutral, &nattr_segments, i, &records[i - 1]);
    return records;
}

// Appends one record: the entity becomes one more owner of the curve's segments, and the entity
// one more segment record (its address; null when the store refused).
neutral_segment_record* record_append(neutral_entity* neutral, neutral_entity* curve,
                                      std::int32_t* status) {
    *status |= neutral_attr_append(curve, &nattr_segment_owners, neutral);
    neutral_segment_record* added = nullptr;
    *status |= neutral_attr_append_one(neutral, &nattr_segments, &added);
    return *status == 0 ? added : nullptr;
}

// Inserts a record read from the model in order: walking down from the last record, a record
// moves up one place while its start lies above the new end or it names another curve.
std::int32_t record_insert_ordered(neutral_entity* neutral, const neutral_segment_record& record) {
    std::int32_t status = 0;
    if (record_append(neutral, record.curve, &status) == nullptr) return status;
    auto records = records_of(neutral, &status);
    if (status != 0) return status;
    std::size_t at = records.size() - 1;
    while (at > 0 &&
           (records[at - 1]->start > record.end || records[at - 1]->curve != record.curve)) {
        *records[at] = *records[at - 1];
        --at;
    }
    *records[at] = record;
    return 0;
}

// Inserts a gap record just after position (0: first); the records after it move up.
std::int32_t segment_record_insert(neutral_entity* neutral, neutral_entity* curve,
                                   std::int32_t position, std::int16_t colour, std::int16_t style,
                                   std::int16_t width, double start, double end) {
    std::int32_t status = 0;
    if (record_append(neutral, curve, &status) == nullptr) return status;
    auto records = records_of(neutral, &status);
    if (status != 0) return status;
    for (std::size_t k = records.size() - 1; k > static_cast<std::size_t>(position); --k)
        *records[k] = *records[k - 1];
    *records[static_cast<std::size_t>(position)] = {curve, start, end, colour, style, width};
    return 0;
}

// Fills the gaps of the entity's records. A run is a sequence of records on one curve: before its
// first record a gap from 0 when that record starts above 0, between two of its records a gap
// where the next starts after this one ends, and after its last record a gap to 1 when that
// record ends below 1.
std::int32_t gaps_fill(neutral_entity* neutral) {
    const GapLook look = gap_look(neutral);
    std::int32_t status = 0;
    const auto gap = [&](neutral_entity* curve, std::int32_t position, double start, double end) {
        status |= segment_record_insert(neutral, curve, position, look.colour, look.style,
                                        look.width, start, end);
    };
    bool run_start = true;
    std::int32_t i = 0;  // the record looked at, from 0
    while (status == 0 && i < element_count(neutral, nattr_segments)) {
        const auto records = records_of(neutral, &status);
        if (status != 0) break;
        const neutral_segment_record current = *records[static_cast<std::size_t>(i)];
        if (run_start && current.start > 0.0) {
            gap(current.curve, i, 0.0, current.start);
            ++i;  // the record moved up behind its gap; look at it again
            run_start = false;
            continue;
        }
        run_start = false;
        const auto next = static_cast<std::size_t>(i) + 1;
        if (next < records.size() && records[next]->curve == current.curve) {
            if (records[next]->start > current.end) {
                gap(current.curve, i + 1, current.end, records[next]->start);
                ++i;  // past the gap
            }
            ++i;
            continue;
        }
        if (current.end < 1.0) {
            gap(current.curve, i + 1, current.end, 1.0);
            ++i;
        }
        ++i;
        run_start = true;
    }
    return status;
}

// Converts a model object that the front end's filter accepts; null when it made nothing.
std::int32_t convert_accepted(entity_tag object, std::int32_t list_index, neutral_entity** made,
                              bool* failed) {
    *made = nullptr;
    if (entity_filter(object) == 0) return 0;
    const std::int32_t status = conversion_convert(object, list_index, made);
    *failed = status != 0;
    return status;
}

}  // namespace

std::int32_t display_word_of(const model_display& display) {
    const std::int32_t layer_byte =
        display.layer <= LAYERS ? (display.layer - 1) & 0xFF : OTHER_LAYER_BYTE;
    return layer_byte | (display.colour & 0xF) << 8 | (display.width & 0x3) << 12 |
           (display.style & 0x7) << 14 | (display.flag & 0x1) << 17;
}

std::int32_t property_step_first(entity_tag entity, neutral_entity* neutral) {
    model_display display;
    model_entity_display_get(&entity, &display);
    if (display.layer > LAYERS) {
        std::vector<std::int32_t>& layers = merged_layers.layers;
        const auto at = std::lower_bound(layers.begin(), layers.end(), display.layer);
        if (at == layers.end() || *at != display.layer) layers.insert(at, display.layer);
    }
    return neutral_entity_value_set(neutral, 0, 0, display_word_of(display));
}

void merged_layers_report() {
    if (!merged_layers.layers.empty())
        exporter_message(MESSAGE_LAYERS_MERGED, 0, layer_runs_text(merged_layers.layers));
    merged_layers_forget();
}

void merged_layers_forget() {
    merged_layers = {};
}

std::int32_t property_step_second(entity_tag entity, neutral_entity* neutral) {
    const std::vector<entity_tag> sources = data_sources(entity);
    std::int32_t status = 0;
    for (std::int32_t k = 0; k < USER_DATA_KINDS; ++k) {
        const auto kind = static_cast<user_data_kind>(k);
        const attribute_descriptor& descriptor = user_attribute(kind);
        std::vector<std::int32_t> counts;
        std::int32_t total = 0;
        for (const entity_tag source : sources) {
            std::int32_t count = 0;
            status |= read_status(user_data_count_get(&source, kind, &count));
            counts.push_back(count);
            total += count;
        }
        if (total <= 0) continue;
        std::int32_t at = element_count(neutral, descriptor) + 1;
        const std::int32_t resized = neutral_attr_resize(neutral, &descriptor, total);
        status |= resized;
        if (resized != NEUTRAL_OK) continue;
        bool failed = false;
        for (std::size_t s = 0; s < sources.size() && !failed; ++s)
            for (std::int32_t item_number = 1; item_number <= counts[s] && !failed; ++item_number) {
                user_data_item item;
                std::int32_t step =
                    read_status(user_data_item_get(&sources[s], kind, item_number, &item));
                if (step == 0) step = user_element_fill(neutral, kind, at++, sources[s], item);
                status |= step;
                failed = step != 0;  // a failed element ends this kind
            }
    }
    return status;
}

std::int32_t property_step_third(entity_tag entity, neutral_entity* neutral) {
    char name[MODEL_NAME_LENGTH + 1] = {};
    std::int32_t length = 0;
    model_entity_name_get(&entity, name, &length);
    if (length < 1) return 0;
    const char** element = nullptr;
    std::int32_t status = neutral_attr_append_one(neutral, &nattr_text, &element);
    if (status == NEUTRAL_OK) status = neutral_text_copy(name, element, length);
    return status;
}

std::int32_t property_step_final(entity_tag entity, std::int32_t list_index,
                                 neutral_entity* neutral) {
    std::int32_t status = 0;
    bool failed = false;
    // The owner model object, linked both ways.
    char owner_name[MODEL_NAME_LENGTH + 1];
    if (entity_owner_name_get(&entity, owner_name) != 0) {
        entity_tag owner = 0;
        std::int32_t owner_class = 0, owner_subtype = 0;
        if (model_named_lookup(owner_name, static_cast<std::int32_t>(std::strlen(owner_name)), 0,
                               &owner, &owner_class, &owner_subtype) != 0) {
            status |= NAME_NOT_FOUND;
        } else {
            neutral_entity* owner_neutral = nullptr;
            status |= convert_accepted(owner, list_index, &owner_neutral, &failed);
            if (owner_neutral != nullptr) {
                neutral_entity** first = nullptr;
                if (element_count(neutral, nattr_links) < 1)
                    status |= neutral_attr_resize(neutral, &nattr_links, 1);
                status |= neutral_attr_element(neutral, &nattr_links, 1, &first);
                if (first != nullptr) *first = owner_neutral;
                status |= neutral_attr_append(owner_neutral, &nattr_links, neutral);
            }
        }
    }
    if (status != 0 || failed) return status;
    return segment_records_build(entity, list_index, neutral);
}

std::int32_t segment_records_build(entity_tag entity, std::int32_t list_index,
                                   neutral_entity* neutral) {
    std::int32_t status = 0;
    bool failed = false;
    const entity_tag source = segment_source(entity);
    std::int32_t count = 0;
    status |= read_status(drawn_piece_count_get(&source, &count));
    std::int32_t whole = 0;
    for (std::int32_t i = 1; i <= count && status == 0 && !failed; ++i) {
        drawn_piece piece;
        status |= read_status(drawn_piece_get(&source, i, &piece));
        if (status != 0) break;
        entity_tag curve = 0;
        std::int32_t curve_class = 0, curve_subtype = 0;
        if (model_named_lookup(piece.curve, static_cast<std::int32_t>(std::strlen(piece.curve)), 0,
                               &curve, &curve_class, &curve_subtype) != 0) {
            status |= NAME_NOT_FOUND;
            break;
        }
        neutral_entity* curve_neutral = nullptr;
        status |= convert_accepted(curve, list_index, &curve_neutral, &failed);
        double low = 0.0, high = 0.0;
        if (curve_param_range_get(curve, &low, &high) == 0) status |= NO_RANGE;
        if (status != 0 || failed) break;
        if (piece.flag == 0 && piece.start == low && piece.end == high) {
            ++whole;
            if (curve_neutral != nullptr) status |= conversion_link_pair(neutral, curve_neutral);
            continue;
        }
        if (curve_neutral == nullptr || !(piece.start < piece.end)) continue;
        status |= record_insert_ordered(
            neutral,
            {curve_neutral, piece.start, piece.end, static_cast<std::int16_t>(piece.kind_a),
             static_cast<std::int16_t>(piece.flag), static_cast<std::int16_t>(piece.kind_b)});
    }
    if (count - whole > 0 && status == 0 && !failed) status |= gaps_fill(neutral);
    return status;
}

std::int32_t related_entity_step(entity_tag entity, std::int32_t list_index,
                                 neutral_entity* neutral) {
    if (model_kind_property_byte(entity_class_code(&entity)) != 1) return 0;
    entity_tag related = 0;
    if (related_entity_get(&entity, &related) != 0 || related == 0) return 0;
    neutral_entity* made = nullptr;
    std::int32_t status = conversion_convert(related, list_index, &made);
    if (made == nullptr) return status;
    status |= neutral_attr_resize(neutral, &nattr_related, 1);
    neutral_entity** first = nullptr;
    status |= neutral_attr_element(neutral, &nattr_related, 1, &first);
    if (first != nullptr) *first = made;
    return status;
}
