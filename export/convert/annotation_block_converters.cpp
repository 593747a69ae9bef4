// The converters of annotation blocks: an annotation (class 25) becomes a neutral annotation of
// class 250 that keeps its subtype, a dimension (class 26) one of class 260 that keeps it in its
// header; both run the annotation steps (export/convert/annotation_convert.h) in their order and
// are filed only when every step succeeded.
#include <algorithm>
#include <iterator>

#include "export/convert/annotation_convert.h"
#include "export/convert/conversion.h"
#include "export/convert/converter_making.h"
#include "export/neutral/neutral_classes.h"
#include "services/model_data/model_annotations.h"

using namespace convert;

namespace {

constexpr std::int32_t ATTACHMENT = 37;  // an attachment record: drawn by what it hangs on
constexpr std::int32_t SYMBOL = 10;      // drawn by its stroke symbol instead of its items
constexpr std::int32_t NOTE_SUBTYPES[3] = {6, 11, 12};  // carry a note and member groups

// Whether the annotation has leaders whose end symbols are to be drawn.
bool has_leaders(entity_tag entity) {
    std::int32_t status = 0, count = 0;
    return annotation_item_list_get(&entity, &status, &count) == 0 && status == 0 && count > 0;
}

// Runs the step when nothing failed before it.
template <typename Step>
void step(converter_making& making, Step run) {
    if (making.status() == 0) making.add_status(run());
}

}  // namespace

std::int32_t convert_class25(entity_tag entity, std::int32_t list_index, neutral_entity** out,
                             std::int32_t subtype) {
    *out = nullptr;
    if (subtype == ATTACHMENT) return 0;
    converter_making making(entity, NEUTRAL_NOTE, out);
    if (making.failed()) return making.status();
    const auto kind = making.append<std::int32_t>(nattr_ints, 1);
    if (making.status() != 0) return making.status();
    *kind[0] = subtype;
    neutral_entity* annotation = making.entity();
    step(making, [&] { return annotation_common_convert(entity, annotation, list_index); });
    if (subtype == SYMBOL) {
        step(making,
             [&] { return annotation_symbols_convert(SYMBOL_OF_ANNOTATION, entity, annotation); });
    } else {
        step(making, [&] { return annotation_items_convert(entity, annotation); });
        if (has_leaders(entity))
            step(making, [&] {
                return annotation_symbols_convert(SYMBOLS_OF_LEADERS, entity, annotation);
            });
    }
    if (std::ranges::find(NOTE_SUBTYPES, subtype) != std::end(NOTE_SUBTYPES) &&
        making.status() == 0) {
        making.add_status(annotation_groups_convert(entity, list_index, annotation));
        making.add_status(annotation_note_convert(entity, list_index, annotation));
    }
    if (making.status() != 0) return making.status();
    return making.file(list_index);
}

std::int32_t convert_class26(entity_tag entity, std::int32_t list_index, neutral_entity** out,
                             std::int32_t subtype) {
    *out = nullptr;
    converter_making making(entity, NEUTRAL_DIMENSION, out);
    if (making.failed()) return making.status();
    const auto header = making.append<neutral_annotation>(nattr_annotation, 1);
    if (making.status() != 0) return making.status();
    header[0]->subtype = static_cast<std::int16_t>(subtype);
    neutral_entity* annotation = making.entity();
    step(making, [&] { return annotation_common_convert(entity, annotation, list_index); });
    step(making, [&] { return annotation_items_convert(entity, annotation); });
    if (has_leaders(entity))
        step(making,
             [&] { return annotation_symbols_convert(SYMBOLS_OF_LEADERS, entity, annotation); });
    if (making.status() != 0) return making.status();
    return making.file(list_index);
}
