// The layout frames of a drawing area (layout_frames.cpp): fourteen doubles that place and scale
// the drawing in the display, with a box of eight words. A model keeps them in its layout
// entities (class 54 of the current second container: type 1 the first, type 2 the second); a
// model without one uses the built-in default of the type (type 1, or type 2 for any other type).
// Included through graphics/display/display.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

constexpr std::int32_t LAYOUT_FRAME_LENGTH = 14;
constexpr std::int32_t LAYOUT_BOX_WORDS = 8;
constexpr std::int32_t LAYOUT_BLOCK_LENGTH = 16;
// The frame types that name the first and the second layout entity.
constexpr std::int32_t LAYOUT_FRAME_FIRST = 1;
constexpr std::int32_t LAYOUT_FRAME_SECOND = 2;

// The layout frame of the type: its box and frame, from the type's layout entity or its default
// (the default too while no model is current).
void layout_frame_get(std::int32_t type, std::int32_t box_out[LAYOUT_BOX_WORDS],
                      double frame_out[LAYOUT_FRAME_LENGTH]);
void layout_frame_get_ref(const std::int32_t* type, std::int32_t box_out[LAYOUT_BOX_WORDS],
                          double frame_out[LAYOUT_FRAME_LENGTH]);
// Writes the type's layout entity, or its default when the model (or no model) has none.
void layout_frame_put(std::int32_t type, const std::int32_t box[LAYOUT_BOX_WORDS],
                      const double frame[LAYOUT_FRAME_LENGTH]);
void layout_frame_put_ref(const std::int32_t* type, const std::int32_t* box, const double* frame);
// A new layout entity in the current container holding the box and frame; in the secondary
// mode 2 without the create flag only the type's default is set.
void layout_frame_store(std::int32_t create_flag, std::int32_t type,
                        const std::int32_t box[LAYOUT_BOX_WORDS],
                        const double frame[LAYOUT_FRAME_LENGTH]);
void layout_frame_store_ref(const std::int32_t* create_flag, const std::int32_t* type,
                            const std::int32_t* box, const double* frame);
// The layout entity of the type in the current second container (the first one, or the second
// for type 2); 0 when there is none. Without a current second container an error (660009).
void layout_entity_find(std::int32_t type, entity_tag* entity_out);
// The built-in default of the type, copied out or replaced.
void layout_default_get(std::int32_t type, std::int32_t box_out[LAYOUT_BOX_WORDS],
                        double frame_out[LAYOUT_FRAME_LENGTH]);
void layout_default_put(std::int32_t type, const std::int32_t box[LAYOUT_BOX_WORDS],
                        const double frame[LAYOUT_FRAME_LENGTH]);
// The display block of a frame f (indices from 1): b1-b3 = s f1-f3; b5 = f9 + f5, b4 = s f5 - b5;
// b7 = f10 + f6, b6 = s f6 - b7; b9 = f11 + f7, b8 = s f7 - b9; b10 = 1; b11-b16 = 0, with s the
// block scale.
void layout_frame_block(const double frame[LAYOUT_FRAME_LENGTH],
                        double block_out[LAYOUT_BLOCK_LENGTH]);
void layout_frame_block_ref(const double frame[LAYOUT_FRAME_LENGTH],
                            double block_out[LAYOUT_BLOCK_LENGTH]);
