// The steps after a conversion that every class shares: the display word (layer, colour, width,
// line style and flag of the model entity) and the entity's name.
#include <cstring>

#include "export/convert/conversion.h"
#include "export/front/neutral_attrs.h"
#include "services/model_data/model_data.h"

namespace {

constexpr std::int32_t LAYERS = 256;  // layers 1 to 256 have a byte of their own
constexpr std::int32_t OTHER_LAYER_BYTE = 255;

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
    return neutral_entity_value_set(neutral, 0, 0, display_word_of(display));
}

std::int32_t property_step_third(entity_tag entity, neutral_entity* neutral) {
    char name[MODEL_NAME_LENGTH + 1] = {};
    std::int32_t length = 0;
    model_entity_name_get(&entity, name, &length);
    if (length < 1) return 0;
    std::int32_t count = 0;
    std::int32_t status = neutral_attr_count(neutral, &nattr_text, &count);
    if (status != NEUTRAL_OK && status != NEUTRAL_NO_ATTRIBUTE) return status;
    status = neutral_attr_resize(neutral, &nattr_text, 1);
    const char** element = nullptr;
    if (status == NEUTRAL_OK)
        status = neutral_attr_element(neutral, &nattr_text, count + 1, &element);
    if (status == NEUTRAL_OK) status = neutral_text_copy(name, element, length);
    return status;
}
