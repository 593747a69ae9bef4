// Annotation blocks made with their class display defaults: classes 25 and 26, the two flag bytes
// of a plain annotation block (class 26) that its creation mode sets, and the block state read
// from them.
#include <cstdint>

#include "access/access.h"
#include "access/compound.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/kinds.h"
#include "entitydb/properties.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

namespace {
// The line style every annotation block is given, whatever its class defaults say.
constexpr std::int32_t ANNOTATION_LINE_STYLE = 1;
// On a block of another class than the plain one, creation mode 2 sets this attribute to 1.
constexpr attribute_key MODE_2_KEY = 71712;
// The word of a plain block after its property words: flag byte A in bits 0-7, B in bits 8-15.
constexpr std::int32_t WORD_FLAGS = PROPERTY_ENTITY_WORDS;

struct AnnotationBlockState {
    class_id plain_block = CLASS_NONE;  // the class of plain annotation blocks (class 26)
};
constinit AnnotationBlockState block_state;

bool is_plain_block(const persistent_object* record) {
    return record != nullptr && block_state.plain_block != CLASS_NONE &&
           record->class_id == block_state.plain_block;
}

std::uint32_t flags_of(const persistent_object* record) {
    return object_word(record, WORD_FLAGS);
}

// The record of a class-26 block; an internal error for an entity of another class.
const persistent_object* block_record(entity_tag tag, const char* what) {
    const persistent_object* record = handle_to_object(tag);
    if (record == nullptr || entity_record_type(record) != CLASS_DIMENSION.value)
        report_error(__FILE__, __LINE__, "%s: entity %u of class %d is no annotation block", what,
                     tag, record == nullptr ? -1 : entity_record_type(record));
    return record;
}
}  // namespace

void annotation_blocks_register() {
    if (block_state.plain_block != CLASS_NONE) return;
    const char* name = "plain annotation block";
    block_state.plain_block = class_by_name(name);
    if (block_state.plain_block == CLASS_NONE)
        block_state.plain_block = class_define(name, property_entity_class(), 1);
    entity_kind_register(CLASS_DIMENSION.value, -1, &block_state.plain_block, nullptr);
}

void annotation_block_create(model_class block_class, std::int32_t subtype, std::int32_t mode,
                             entity_tag* tag_out) {
    std::int32_t colour = 0, line_style = 0, width = 0;
    std::int32_t class_code = block_class.value;  // the creation entry takes it by address
    if (block_class == CLASS_NOTE) {
        entity_create_in_context(&class_code, &subtype, tag_out);
        if (class_attr_kind_range(CLASS_NOTE.value, subtype, 0, &colour, &line_style, &width) != 0)
            class_attr_kind_range(CLASS_DIMENSION.value, -1, 0, &colour, &line_style, &width);
    } else if (block_class == CLASS_DIMENSION) {
        if (mode < 0 || mode > 2)
            report_error(__FILE__, __LINE__, "no annotation block is made in mode %d", mode);
        entity_create_in_context(&class_code, &subtype, tag_out);
        persistent_object* record = handle_to_object(*tag_out);
        if (is_plain_block(record)) {
            const std::uint32_t a = mode == 2 ? 1 : 0, b = mode == 1 ? 1 : 0;
            object_word_set(record, WORD_FLAGS, a | (b << 8));
        } else if (mode == 2) {
            const std::int32_t one = 1, rows = 1;
            std::int32_t first = 0;
            attr_append_ints(tag_out, &MODE_2_KEY, &rows, &one, &first);
        }
        class_attr_kind_range(CLASS_DIMENSION.value, -1, 0, &colour, &line_style, &width);
        entity_display_defaults_set(record, 0, 0, colour, line_style);
    } else {
        report_error(__FILE__, __LINE__, "no annotation block of class %d is made", class_code);
    }
    const std::int32_t style = ANNOTATION_LINE_STYLE;
    entity_property4_set_ref(tag_out, &style);
    entity_colour_set_grouped(*tag_out, colour);
    entity_property3_set_grouped(*tag_out, width);
}

void annotation_block_create_ref(const std::int32_t* class_code, const std::int32_t* subtype,
                                 const std::int32_t* mode, entity_tag* tag_out) {
    annotation_block_create(model_class{*class_code}, *subtype, *mode, tag_out);
}

std::uint8_t annotation_block_flag_a(entity_tag tag) {
    const persistent_object* record = block_record(tag, "annotation_block_flag_a");
    if (is_plain_block(record)) return static_cast<std::uint8_t>(flags_of(record) & 0xFFu);
    std::int32_t kind = 0, count = 0;
    for (kind = 1; kind <= 4; kind += 3) {
        annotation_item_count(&tag, &kind, &count);
        if (count > 0) return 1;
    }
    return 0;
}

std::uint8_t annotation_block_flag_b(entity_tag tag) {
    if (tag == 0) return 0;
    const persistent_object* record = block_record(tag, "annotation_block_flag_b");
    return is_plain_block(record) ? static_cast<std::uint8_t>((flags_of(record) >> 8) & 0xFFu) : 0;
}

bool annotation_block_state(entity_tag tag) {
    if (annotation_block_flag_a(tag) != 0) return true;
    if (annotation_block_flag_b(tag) == 0) return false;
    return annotation_block_hidden(tag) == 0;
}
