#ifndef MDDXF_GRAPHICS_PICK_PICK_STATE_H
#define MDDXF_GRAPHICS_PICK_PICK_STATE_H
// The current entity of the display side (one at a time) and the interrupt poll of the walks that
// draw entities.
#include <cstdint>

#include "entitydb/entity_classes.h"
#include "entitydb/entity_tag.h"

struct pick_state_words {
    entity_tag current_entity;  // the entity being drawn (0 between entities)
    entity_tag current_list;    // the entity list being drawn, the key of the filter and ranges
    std::int32_t entity_class;
    std::int32_t subtype;
    std::int32_t filter_index;  // its bit in the display filter set decides whether it is drawn
    std::int32_t colour, line_style, width;
    std::int32_t blanked;
    std::int32_t has_ranges;  // the curve may be split into parameter ranges
    std::int32_t range_mode;  // drawn per parameter range with the ranges' own pens
    std::int32_t property_flag;
    std::int32_t pen_flag;  // handed to the display segment, bit value 2 of the pen flags
    std::int32_t segment;   // the display segment opened for the entity, 0 when none
    std::int32_t erase_mode;
};
pick_state_words& pick_state_get();

// What a walk is drawing; the kinds 16 to 26 never poll. 0 at start.
void drawing_kind_set(std::int32_t kind);
std::int32_t drawing_kind_get();

constexpr std::int32_t POLL_RESET = 1;      // a walk starts: the weight counter goes back to 0
constexpr std::int32_t POLL_SLOT = 2;       // the host's slot call runs when the weight is reached
constexpr std::int32_t POLL_INTERRUPT = 3;  // an interrupt is asked for when the weight is reached
// Weighs the current entity (a compound 125, a nested block 25, any other 1) and, at a weight of
// 250, starts over and runs the host's slot call (kind 2) or answers whether an interrupt is
// pending (kind 3). 0 otherwise.
std::int32_t draw_interrupt_poll(const std::int32_t* kind);
// The weight gathered since the last start over.
std::int32_t draw_interrupt_weight();
#endif
