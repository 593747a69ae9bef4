// The attribute side of drawing: the current graphics context (the annotation or text entity the
// text and pen getters read), the text and annotation getters, the pen (colour, line style,
// width) as last requested and as last sent to the device, the graphics-output switch with the
// display mode, and the text anchor that text output records.
//
// Two sources feed the getters. Normally they read the context entity through the annotation
// readers of entity data access (access/access.h). While a display stream is played back
// (is_stream_playback, graphics/text_views/text_views.h) they answer what the current stream item
// recorded, so that text and pens drawn from a stored graphic definition come out as recorded.
//
// Arguments named with a pointer to one value are passed by address, as every caller passes
// them; the routines that the older code calls answer 0 unless a result is named.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// ---- Graphics context -------------------------------------------------------------------------
// Makes *id the current context when it differs from the current one.
void gcontext_set(const entity_tag* id);
// Makes *id current unconditionally; out receives {id, 0}.
void gcontext_set_get(const entity_tag* id, std::uint32_t out[2]);
entity_tag gcontext_current();

// ---- Text and annotation getters --------------------------------------------------------------
// An item reference is the caller's record whose second 32-bit word is the row of the text item
// within the context entity. A text cursor is {item count, current item number}; a variant
// cursor is {item kind 1..4 or 0, next item number from 1, item count}.
constexpr std::int32_t TEXT_METRICS_COUNT = 10;  // sizes, factors, directions
// The characters of one text item: a caller's buffer holds this many.
constexpr std::int32_t TEXT_ITEM_CAPACITY = 256;

// The text of the cursor's current item; then the number advances, and past the count the
// cursor becomes {0, 0}. Makes the context current.
void text_item_text_get(const entity_tag* context, const std::int32_t* item,
                        std::int32_t* length_out, char* characters_out, std::int32_t cursor[2]);
// The ten text metrics of the item row. Makes the context current.
void text_metrics_get(const entity_tag* context, const std::int32_t* item,
                      double out[TEXT_METRICS_COUNT]);
// The font word of the item row of the current context, in *font_out and answered. The item is
// read as an item reference.
std::int32_t text_font_get(const void* item, std::int32_t* font_out);
// The line alignment mode of the item row of the current context.
void text_alignment_get(const std::int32_t* item, std::int32_t* mode_out);
// The number of lines of the item row's text. Makes the context current; while a stream is
// played back the count is left as it is.
void text_item_line_count_get(const entity_tag* context, const std::int32_t* item,
                              std::int32_t* count_out);
// The item code word of the variant's current row in the current context: callers compare it
// with 1 and 2 (further rows follow) and with the symbol codes.
void text_item_code_get(const std::int32_t* variant, std::int32_t* code_out);
// The first item kind k of 1, 2, 3, 4 whose bit (value 1 << k) is set in the mask and of which the
// context has items: kind k and cursor {k, 1, count}; none: kind 0 and cursor {0, 0, 0}. Makes the
// context current.
void gcontext_attr_variant_get(const entity_tag* context, std::int32_t kind_mask,
                               std::int32_t* kind_out, std::int32_t cursor[3]);

// The text attribute record of an annotation block (class 25 or 26), read from the block by the
// getters below; a block without one has line pitch 1 and every other value 0.
struct text_block_attributes {
    double line_pitch;  // framed states advance lines by the height times this
    std::int32_t frame_mode;
    std::int32_t corner_mode;
    std::int32_t frame_colour;
    std::int32_t frame_style;
    std::int32_t frame_width;  // width class 1 to 3
    double arc_tolerance;
    std::int32_t words[3];
    double values[3];
    double symbol_values[5];  // class 25 fills 1 to 3, class 26 1, 2, 4 and 5
    double value_a;
    double value_b;
    std::int32_t flag_word;
};
void gcontext_text_attrs_25(const entity_tag* context, text_block_attributes* out);
void gcontext_text_attrs_26(const entity_tag* context, text_block_attributes* out);
// The justification code of the item row of the current context (while a stream is played
// back: of the current recorded text).
void text_justification_get(const std::int32_t* item, std::int32_t* code_out);

// Pen triples: colour index, line style, width 1..3 (the width class plus one).
void annotation_pens6_get(const entity_tag* context, std::int32_t out[18]);
void annotation_pens3_get(const entity_tag* context, std::int32_t out[9]);

// The annotation parameter records: words and reals that the subtype readers of entity data
// access fill, with the fields below fixed here. Callers pass arrays of these sizes.
constexpr std::int32_t ANNOTATION_PARAM_INTS = 36;
constexpr std::int32_t ANNOTATION_PARAM_REALS = 64;
constexpr std::int32_t ANNOTATION_KIND_WORD = 0;   // ints: kind word
constexpr std::int32_t ANNOTATION_STYLE_WORD = 1;  // ints: line style 1..6
constexpr std::int32_t ANNOTATION_ALIGN_WORD = 2;  // ints: alignment of a text annotation
constexpr std::int32_t ANNOTATION_NAME_WORD = 16;  // ints: a 30-character name in 8 words
constexpr std::int32_t ANNOTATION_ANGLE = 0;       // reals: arrow angle, radians
constexpr std::int32_t ANNOTATION_LENGTH_A = 1;    // reals: first length
constexpr std::int32_t ANNOTATION_LENGTH_B = 2;    // reals: second length
constexpr std::int32_t ANNOTATION_PLACED = 3;      // reals: the placed point, 3 doubles
void annotation_frame_params_get(const entity_tag* context, std::int32_t* ints_out,
                                 double* reals_out);
void annotation_subtype_params_get(const entity_tag* context, std::int32_t* ints_out,
                                   double* reals_out);

// ---- Pen ----------------------------------------------------------------------------------------
void pen_set_colour(const std::int32_t* colour);
void pen_set_line_style(const std::int32_t* style);
void pen_set_width(const std::int32_t* width_class);  // 0..2; anything else is 0
void pen_set_all(const std::int32_t* colour, const std::int32_t* style,
                 const std::int32_t* width_class);
// Stores the three values as last sent, switches caching on and clears the colour bypass.
void pen_cache_set(std::int32_t colour, std::int32_t style, std::int32_t width_class);
void pen_cache_set_ref(const std::int32_t* colour, const std::int32_t* style,
                       const std::int32_t* width_class);
// Switches caching off (every request is sent) and clears the colour bypass.
void pen_cache_off();
void pen_cache_off_ref();
void pen_colour_bypass_on();
void pen_colour_bypass_off();
// 1 when the style is drawn as software dashes whatever the device offers.
std::int32_t line_style_is_software(const std::int32_t* style);
// A colour index folded into the device's range.
std::int32_t colour_index_fold(const std::int32_t* colour);
// The bracket around a curve drawn as a chain of chords: a hardware pattern would restart at
// every chord, so the whole curve is dashed in software.
void pen_style_check(std::int32_t* changed);
void pen_style_reset(const std::int32_t* changed);

// The pen as requested and as last sent.
struct pen_state {
    std::int32_t requested_style;  // last given to pen_set_line_style
    std::int32_t current_style;    // the style the software dasher applies; 1 is solid
    std::int32_t sent_colour;      // what the device or the no-device hooks were last told
    std::int32_t sent_style;
    std::int32_t sent_width;
    std::int32_t caching;          // 1: a value equal to the last sent one is not sent again
    std::int32_t colour_sent;      // set whenever a colour is sent
    std::uint8_t colour_bypass;    // colours are not sent at all
    std::int32_t software_styles;  // every style is dashed in software, the device draws solid
};
const pen_state& pen_state_get();
// The software-styles switch: the view set-up sets it while the device is open, otherwise from a
// view display option.
void pen_software_styles_set(std::int32_t on);

// What the device and display options tell the pen routines.
constexpr std::int32_t DEVICE_ATTR_TABLE_SIZE = 256;
constexpr std::int32_t SOFTWARE_STYLE_TABLE_SIZE = 16;
struct pen_device_options {
    std::int32_t table_mode;     // 1: widths go through the attribute table; 2: colours do
    std::int32_t colour_count;   // colours of the device, at least 1
    std::int32_t notify_switch;  // tell the no-device hooks
    std::int32_t notify_bits;    // bit value 1: width changes are told too
    std::int32_t attr_table[DEVICE_ATTR_TABLE_SIZE];  // mode 1 by width class, mode 2 by colour-1
    std::int32_t software_styles[SOFTWARE_STYLE_TABLE_SIZE];  // 1: that style is always dashed
};
// The options in force; at start table mode 0, 16 colours, no notification, empty tables.
void pen_device_options_set(const pen_device_options& options);

// ---- Graphics-output switch and display mode --------------------------------------------------
// Stores v when it is 0 or 1 and answers v. The switch is off at start.
std::int32_t graphics_enabled_set(std::int32_t v);
std::int32_t graphics_enabled_set_ref(const std::int32_t* v);
std::int32_t graphics_enabled();
std::int32_t graphics_enabled_b();
// Stores the mode when it is 2 or 3; 2 at start.
void display_mode_set(std::int32_t mode);
void display_mode_set_ref(const std::int32_t* mode);
std::int32_t display_mode_get();
std::int32_t display_mode_get_b();
// 1 when the switch is on and the mode is 2, or the mode is 3 with device_is_open equal to 1.
std::int32_t graphics_live();
std::uint8_t graphics_live_raw();  // the same truth in one byte

// ---- Text anchor --------------------------------------------------------------------------------
// Unless the text layout's nesting level is above 0, the point becomes the anchor and the anchor
// flag is set. Text output calls it with the visible end of every stroke that drew something.
void text_anchor_set(const double point[3]);
struct text_anchor {
    double point[3];
    std::int32_t set;
};
text_anchor text_anchor_get();
