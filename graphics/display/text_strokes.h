// Text strokes and symbols on the display: one stroke of a stroke font drawn at the depth of the
// text plane, and a symbol that an item code stands for drawn from its segments and arcs in the
// symbol pen. Both record where the text became visible (the text anchor), which picking uses.
#pragma once

#include <cstdint>

#include "curves/text_symbols.h"
#include "entitydb/entity_tag.h"

// What the text layout has set up for the text being drawn.
struct text_stroke_state {
    entity_tag text_entity;    // the current text entity (a proxy is drawn as its target)
    std::int32_t item_code;    // the current item code (text_item_code_get)
    double origin[2];          // the text origin
    double direction[2];       // cosine and sine of the text direction
    double plane_depth;        // depth of the text plane
    std::int32_t text_colour;  // the text pen: colour, width 1..3
    std::int32_t text_width;
    std::int32_t symbol_colour;  // the symbol pen: colour 1..15, line style 1..7, width 1..3
    std::int32_t symbol_style;
    std::int32_t symbol_width;
    double symbol_size;
    double symbol_params_a[TEXT_SYMBOL_PARAMS];
    double symbol_params_b[TEXT_SYMBOL_PARAMS];
    std::int32_t polyline_pending;  // set by the layout when a new run of strokes begins
};
// The state, filled by the text layout; reset to zeros by text_stroke_state_reset.
text_stroke_state& text_stroke_state_get();
void text_stroke_state_reset();

// The symbol an item code stands for: codes 7 to 16, 19 to 28 and 31 to 40 give 1 to 10 (the
// code less 6, less 12 more while above 10); 0 for any other code.
std::int32_t text_symbol_number(std::int32_t item_code);

// Draws the stroke from..to (2D) at the text plane's depth; answers 0. A pending polyline is
// begun first; when the stroke drew something its clipped end becomes the text anchor.
std::int32_t text_stroke_draw(const double from[2], const double to[2]);
// Draws the symbol of the current item code at the offset (3 doubles: along, across, and a
// distance taken off across) from the text origin; answers 0. Nothing for a code that is no
// symbol.
std::int32_t text_symbol_draw(const double offset[3]);
// Draws the symbol's segments (as one polyline) and arcs at the position (x, y, depth); the
// anchor is the clipped end of the last segment or arc that drew something (anchor_set 1), and
// anchor_set 0 when none did. Answers 0.
std::int32_t text_symbol_strokes(const std::int32_t* symbol, const double* size,
                                 const double position[3],
                                 const double parameters_a[TEXT_SYMBOL_PARAMS],
                                 const double parameters_b[TEXT_SYMBOL_PARAMS],
                                 double anchor_out[3], std::int32_t* anchor_set);
