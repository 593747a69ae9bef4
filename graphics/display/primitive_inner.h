// What the primitive state machine's callbacks (primitive.cpp) and its item drawing
// (primitive_draw.cpp) share inside the display room.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "graphics/display/display_pass.h"

// Descriptor words of an item that both the callbacks and the item drawing read.
inline constexpr std::int32_t LINE_WORD = 1;
inline constexpr std::int32_t WORD_ELEMENT_CODE = 3;

// The current item's descriptor word, 0 past the words it has.
inline std::int32_t primitive_descriptor(const display_pass_state* state, std::int32_t word) {
    return word < state->current_descriptor_count ? state->current_descriptors[word] : 0;
}

// A segment begins: the pen-changed and skip-entity flags and the cached kernel tag are cleared.
void primitive_segment_reset();
// The entity becomes the current entity, with its class and subtype.
void primitive_current_entity_make(entity_tag entity);
// Draws the pass's current item through the entity's parameter ranges; the emitter's reply.
std::int32_t primitive_item_draw(display_pass_state* state);
void primitive_param_range_clear();
// The emitters changed the pen's style for an element: the next item sets the entity's pen again.
void primitive_pen_changed_mark();
// The item's line type is none the emitters know: the status word says so and the output stops.
std::int32_t primitive_unsupported_line_type();
// The record-begin flag, and its clearing once a display record was begun.
std::uint8_t primitive_record_begin_flag();
void primitive_record_begun();
std::uint8_t primitive_no_drawing();
void primitive_last_sent_set(const display_pen& pen);
// Counts of line types from 3006 on are of points (three doubles each), below it of doubles.
bool primitive_counts_points(std::int32_t line_type);
std::int32_t primitive_double_count(std::int32_t line_type, std::int32_t count);
// Makes a buffer of the pass pool hold at least `needed` elements of `width` bytes, growing it
// geometrically and keeping its contents.
void primitive_buffer_reserve(display_pass_state* state, void** buffer, std::int32_t* capacity,
                              std::int32_t needed, std::int32_t width);
