// The graphics context, its text and annotation getters, the graphics-output switch and the text
// anchor. The pen is in pen.cpp.
#include "graphics/display/gcontext.h"

#include <algorithm>

#include "access/access.h"
#include "app/app.h"
#include "archive/archive.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/text_views/text_views.h"

namespace {
// One static instance of this record is shared by the whole file. Getters that take no context
// argument, such as text_font_get and text_alignment_get, read whichever entity the last setter
// left here, so a caller must make its entity current first.
struct GcontextState {
    entity_tag context = 0;        // the current graphics context
    std::int32_t graphics_on = 0;  // the graphics-output switch
    std::int32_t display_mode = 2;
    text_anchor anchor = {};
};
// Constant initialisation gives the state its start values before any dynamic initialiser runs, so
// code that runs during static start-up already sees the switch off and mode 2.
constinit GcontextState gcontext_state;

// The arrow angles of the two annotation kinds with fixed values: the arctangent of 12/35, and
// 18.925 degrees.
constexpr double SUBTYPE_7_ANGLE = 0.33029735;
// The two angles differ by about 0.0000062 radians. They stay separate constants because the tests
// compare each one exactly.
constexpr double FRAME_15_ANGLE = 0.33030356;

// The pointer must lead to at least two aligned 32-bit words; there is no null check. From {3, 1,
// 2} the row is 1, and the first word is not looked at.
std::int32_t item_row(const void* item) {
    return static_cast<const std::int32_t*>(item)[1];
}
}  // namespace

// ---- Graphics context -------------------------------------------------------------------------

void gcontext_set(const entity_tag* id) {
    if (*id != gcontext_state.context) gcontext_state.context = *id;
}

// Both words of out are written, so the caller needs room for two even when it wants just the tag.
void gcontext_set_get(const entity_tag* id, std::uint32_t out[2]) {
    gcontext_state.context = *id;
    out[0] = *id;
    out[1] = 0;
}

entity_tag gcontext_current() {
    return gcontext_state.context;
}

// The context is the block handle as gcontext_set_get gives it (or the block's tag): its fixed
// point is the block's placed values, seen through the occurrence the block is reached by.
void gcontext_placed_values_get(const void* context, double* point_out) {
    // Only the tag at the start of the handle is read, which is why a two-word handle and a plain
    // tag both work here.
    const entity_tag block = *static_cast<const entity_tag*>(context);
    entity_reals_get_placed(&block, point_out);
}

// ---- Text getters -------------------------------------------------------------------------------

void text_item_text_get(const entity_tag* context, const std::int32_t* item,
                        std::int32_t* length_out, char* characters_out, std::int32_t cursor[2]) {
    gcontext_set(context);
    // The number counts lines within the item's row, from 1, and not across the block: row 2
    // holding "b" and "c" gives "c" for number 2. It is not compared with the count before the
    // read.
    std::int32_t number = cursor[1];
    if (is_stream_playback() != 0) {
        std::int32_t line_word = 0;
        annotation_item_text(&number, &line_word, length_out, characters_out);
    } else {
        const std::int32_t row = item_row(item);
        annotation_item_text_get(context, &row, number, length_out, characters_out);
    }
    cursor[1] = number + 1;
    // With cursor {3, 1} the number becomes 2 and the cursor is {3, 2}; with {3, 3} it becomes 4,
    // passes the count and both words drop to 0. A loop over the lines can therefore stop on a
    // zero count.
    if (cursor[1] > cursor[0]) cursor[0] = cursor[1] = 0;
}

// During playback the item is not looked at and the metrics come from the stream, yet the context
// has been made current by then, so later getters see it in both cases.
void text_metrics_get(const entity_tag* context, const std::int32_t* item,
                      double out[TEXT_METRICS_COUNT]) {
    gcontext_set(context);
    if (is_stream_playback() != 0) {
        annotation_kind3_metrics(out);
        return;
    }
    const std::int32_t row = item_row(item);
    annotation_text_metrics_read(context, &row, out);
}

std::int32_t text_font_get(const void* item, std::int32_t* font_out) {
    if (is_stream_playback() != 0) {
        stream_current_font(font_out);
    } else {
        const std::int32_t row = item_row(item);
        // The entity is the shared current context and not an argument, so an intervening
        // gcontext_set changes which block answers for the same item.
        annotation_font_read(&gcontext_state.context, &row, font_out);
    }
    // The answer is read back from the caller's word, so font_out may not be null even when just
    // the return value is wanted.
    return *font_out;
}

void text_alignment_get(const std::int32_t* item, std::int32_t* mode_out) {
    if (is_stream_playback() != 0) {
        stream_current_alignment(mode_out);
        return;
    }
    const std::int32_t row = item_row(item);
    annotation_alignment_read(&gcontext_state.context, &row, mode_out);
}

void text_justification_get(const std::int32_t* item, std::int32_t* code_out) {
    if (is_stream_playback() != 0) {
        stream_current_justification(code_out);
        return;
    }
    const std::int32_t row = item_row(item);
    text_justification_ints_get(&gcontext_state.context, &row, code_out);
}

void text_item_line_count_get(const entity_tag* context, const std::int32_t* item,
                              std::int32_t* count_out) {
    gcontext_set(context);
    if (is_stream_playback() != 0) return;  // the stream's text keeps its own count
    const std::int32_t row = item_row(item);
    annotation_item_line_count(context, &row, count_out);
}

// The block's text attribute record. A block without one draws its lines at the plain pitch
// without frames.
static void text_attrs_get(const entity_tag* context, text_block_attributes* out) {
    // Reads the record into two flat arrays and spreads them over the named fields. The two class
    // getters below share it and then clear the symbol values their class does not keep.
    gcontext_set(context);
    std::int32_t ints[ANNOTATION_TEXT_ATTR_INTS];
    double reals[ANNOTATION_TEXT_ATTR_REALS];
    *out = {};
    if (annotation_text_attrs_read(context, ints, reals) == 0) {
        // The record was cleared just before, and lines advance by the height times this pitch, so
        // a pitch left at 0 would stack the lines on one another.
        out->line_pitch = 1.0;
        return;
    }
    out->frame_mode = ints[0];
    out->corner_mode = ints[1];
    out->frame_colour = ints[2];
    out->frame_style = ints[3];
    out->frame_width = ints[4];
    // The end of each copied range is exclusive: words 5, 6 and 7 go here and word 8 is the flag
    // word. The positions must match the order in which the record was stored.
    std::copy(ints + 5, ints + 8, out->words);
    out->flag_word = ints[8];
    out->line_pitch = reals[0];
    out->arc_tolerance = reals[1];
    std::copy(reals + 2, reals + 5, out->values);
    // Reals 5 to 9 fill all five symbol values. If real k holds 1.5 + k, they become 6.5, 7.5,
    // 8.5, 9.5 and 10.5 before a class getter clears its unused ones.
    std::copy(reals + 5, reals + 10, out->symbol_values);
    out->value_a = reals[10];
    out->value_b = reals[11];
}

// Class 25 keeps symbol values 1 to 3, class 26 values 1, 2, 4 and 5.
void gcontext_text_attrs_25(const entity_tag* context, text_block_attributes* out) {
    text_attrs_get(context, out);
    // Indices 3 and 4 are the fourth and fifth values. The block's class is not checked here, so
    // the caller must pick the getter that fits it.
    out->symbol_values[3] = out->symbol_values[4] = 0.0;
}
void gcontext_text_attrs_26(const entity_tag* context, text_block_attributes* out) {
    text_attrs_get(context, out);
    out->symbol_values[2] = 0.0;
}

// Takes the cursor that gcontext_attr_variant_get fills: the first word chooses the reader and the
// second is the row. In playback the variant is ignored.
void text_item_code_get(const std::int32_t* variant, std::int32_t* code_out) {
    if (is_stream_playback() != 0) {
        annotation_current_item_type(code_out);
        return;
    }
    const entity_tag* context = &gcontext_state.context;
    const std::int32_t row = variant[1];
    // Three of the four readers also deliver a bit field, which is dropped here.
    std::int32_t bit_field = 0;
    // The reader letters do not follow the order of the kinds: 2 goes to b, 3 to d and 4 to c.
    switch (variant[0]) {
        case 2:
            entity_row_bitfields_get_b(context, &row, code_out, &bit_field);
            break;
        case 3:
            entity_row_ints_get_d(context, &row, code_out);
            break;
        case 4:
            entity_row_bitfields_get_c(context, &row, code_out, &bit_field);
            break;
        // Kind 1 lands here, but so does any other value, including the {0, 0, 0} cursor of a
        // search that found nothing, which would ask for row 0. Test the kind before calling.
        default:
            entity_row_bitfields_get_a(context, &row, code_out, &bit_field);
            break;
    }
}

void gcontext_attr_variant_get(const entity_tag* context, std::int32_t kind_mask,
                               std::int32_t* kind_out, std::int32_t cursor[3]) {
    gcontext_set(context);
    cursor[0] = cursor[1] = cursor[2] = 0;
    *kind_out = 0;
    // The lowest kind that is both allowed and present wins. Mask 20 allows kinds 2 and 4; a block
    // with two items of kind 4 and none of kind 2 gives kind 4 and cursor {4, 1, 2}. Bit 0 of the
    // mask has no effect.
    for (std::int32_t kind = 1; kind <= 4; ++kind) {
        if ((kind_mask & (1 << kind)) == 0) continue;
        std::int32_t count = 0;
        annotation_item_count(context, &kind, &count);
        if (count <= 0) continue;
        *kind_out = kind;
        cursor[0] = kind;
        cursor[1] = 1;
        cursor[2] = count;
        return;
    }
}

// ---- Pen triples --------------------------------------------------------------------------------

// `count` triples (colour, style, width) from the entity's property triplet, the width class made
// a width 1..3.
static void triples_from_properties(const entity_tag* context, std::int32_t* out,
                                    std::int32_t count) {
    std::int32_t colour = 0, style = 0, width_class = 0;
    entity_property_triplet_get(context, &colour, &style, &width_class);
    for (std::int32_t k = 0; k < count; ++k) {
        out[3 * k] = colour;
        out[3 * k + 1] = style;
        // Classes 0, 1 and 2 become widths 1, 2 and 3. The class is not clamped here, so one
        // outside that range carries through.
        out[3 * k + 2] = width_class + 1;
    }
}

// An entity drawn in the override colour shows it in every triple.
static void override_colours(const entity_tag* context, std::int32_t* out, std::int32_t count) {
    if (entity_uses_override_colour(context) == 0) return;
    const std::int32_t colour = override_colour_get();
    for (std::int32_t k = 0; k < count; ++k) out[3 * k] = colour;
}

void annotation_pens6_get(const entity_tag* context, std::int32_t out[18]) {
    gcontext_set(context);
    if (annotation_pen_block_rows(context) <= 0) {
        triples_from_properties(context, out, 6);
        return;
    }
    annotation_pen_block_read(context, out);
    // Must follow the block read, which would otherwise write over the colours. Styles and widths
    // stay as read.
    override_colours(context, out, 6);
}

void annotation_pens3_get(const entity_tag* context, std::int32_t out[9]) {
    gcontext_set(context);
    // Gives each triple colour 0, style 0 and width 1 beforehand, so words the block read does not
    // write still hold a defined value. The property route overwrites all nine.
    for (std::int32_t k = 0; k < 3; ++k) {
        out[3 * k] = 0;
        out[3 * k + 1] = 0;
        out[3 * k + 2] = 1;
    }
    if (annotation_pen3_block_rows(context) < 1) {
        triples_from_properties(context, out, 3);
        return;
    }
    annotation_pen3_block_read(context, out);
    override_colours(context, out, 3);
}

// ---- Annotation parameter records ---------------------------------------------------------------

// Clears both records, makes the context current and reads the placed point; answers the
// annotation's subtype.
static std::int32_t params_start(const entity_tag* context, std::int32_t* ints, double* reals) {
    gcontext_set(context);
    for (std::int32_t k = 0; k < ANNOTATION_PARAM_INTS; ++k) ints[k] = 0;
    for (std::int32_t k = 0; k < ANNOTATION_PARAM_REALS; ++k) reals[k] = 0.0;
    // Has to come after the clearing loop, since the point lies inside the cleared array, in reals
    // 3 to 5. The loops run over the full record sizes, so shorter caller arrays would be overrun.
    entity_reals_get_placed(context, reals + ANNOTATION_PLACED);
    return entity_subtype_code(context);
}

// Line styles of annotations run from 1 to 6; any other word draws solid.
static void style_fix(std::int32_t* ints) {
    // The reference changes the caller's word in place: 0 and 7 become 1, while 1 to 6 stay.
    std::int32_t& style = ints[ANNOTATION_STYLE_WORD];
    if (style < 1 || style > 6) style = 1;
}

// A fixed length of the drawing session in model units.
static double session_length(bool second_factor) {
    double first = 1.0, second = 1.0;
    unit_factors_get(&first, &second);
    return session_length_setting() * (second_factor ? second : first);
}

// Each subtype either runs one reader over the cleared record or fills it from fixed values. The
// line style is corrected for subtypes 2 to 4; the others keep the word their reader left.
void annotation_subtype_params_get(const entity_tag* context, std::int32_t* ints_out,
                                   double* reals_out) {
    const std::int32_t subtype = params_start(context, ints_out, reals_out);
    auto read = [&](annotation_reader reader) {
        annotation_subtype_read(reader, context, ints_out, reals_out);
    };
    switch (subtype) {
        case 2:
            read(annotation_reader::a);
            style_fix(ints_out);
            return;
        case 3: {
            read(annotation_reader::b);
            std::int32_t kind = 0;
            std::int32_t cursor[3];
            // The mask allows text items alone. When the block has none, kind stays 0 and the
            // alignment word keeps what the reader left.
            gcontext_attr_variant_get(context, 1 << 3, &kind, cursor);
            if (kind == 3) {
                const std::int32_t first_row[2] = {3, 1};
                // Works without passing the entity because params_start has already made it
                // current. The pair {3, 1} is an item reference to the first text row.
                text_alignment_get(first_row, &ints_out[ANNOTATION_ALIGN_WORD]);
            }
            style_fix(ints_out);
            return;
        }
        case 4:
            read(annotation_reader::c);
            style_fix(ints_out);
            return;
        case 5:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
            read(annotation_reader::d);
            return;
        case 6:
        case 12:
            read(annotation_reader::e);
            return;  // the name words are clear already
        case 7:
            // No reader runs for this subtype: apart from these three fields and the placed point
            // the record stays zero, the second length included.
            ints_out[ANNOTATION_KIND_WORD] = 2;
            reals_out[ANNOTATION_ANGLE] = SUBTYPE_7_ANGLE;
            reals_out[ANNOTATION_LENGTH_A] = session_length(false);
            return;
        case 8:
            read(annotation_reader::f);
            return;
        case 9:
            read(annotation_reader::g);
            return;
        case 11:
            read(annotation_reader::h);
            return;
        case 10: {
            const std::int32_t row = 1;
            entity_text_params_get(context, &row, ints_out, reals_out);
            return;
        }
        default:
            // Reached by subtype 1, by 0 or below, and by those above 20.
            read(annotation_reader::i);
            return;
    }
}

void annotation_frame_params_get(const entity_tag* context, std::int32_t* ints_out,
                                 double* reals_out) {
    const std::int32_t subtype = params_start(context, ints_out, reals_out);
    // This frame has no packed block read at all. Unlike subtype 7 above, it also sets the second
    // length, scaled by the second unit factor.
    if (subtype == NOTE_FIXED_FRAME) {
        ints_out[ANNOTATION_KIND_WORD] = 2;
        reals_out[ANNOTATION_ANGLE] = FRAME_15_ANGLE;
        reals_out[ANNOTATION_LENGTH_A] = session_length(false);
        reals_out[ANNOTATION_LENGTH_B] = session_length(true);
        return;
    }
    entity_packed_block_get_placed(context, ints_out, reals_out);
    // Runs before the subtype's reader, so a style word written by that reader would not pass
    // through this correction.
    style_fix(ints_out);
    annotation_reader reader;
    switch (subtype) {
        case 6:
        case 7:
            reader = annotation_reader::frame_6_7;
            break;
        case 13:
        case 14:
            reader = annotation_reader::frame_13_14;
            break;
        case 16:
            reader = annotation_reader::frame_16;
            break;
        case 17:
            reader = annotation_reader::frame_17;
            break;
        case 18:
            reader = annotation_reader::frame_18;
            break;
        default:
            // Subtypes 3 to 5, 8 to 12 and 19 upwards are finished with the packed block alone; 2
            // and below go on to the low reader. Because of this return, reader has a value
            // whenever the call below is reached.
            if (subtype > 2) return;
            reader = annotation_reader::frame_low;
            break;
    }
    annotation_subtype_read(reader, context, ints_out, reals_out);
}

// ---- Graphics-output switch and display mode ----------------------------------------------------

std::int32_t graphics_enabled_set(std::int32_t v) {
    if (v == 0 || v == 1) gcontext_state.graphics_on = v;
    // The argument comes back even when it was refused, so the result does not tell whether it was
    // stored: 5 answers 5 and leaves the switch alone.
    return v;
}
std::int32_t graphics_enabled_set_ref(const std::int32_t* v) {
    return graphics_enabled_set(*v);
}
std::int32_t graphics_enabled() {
    return gcontext_state.graphics_on;
}
std::int32_t graphics_enabled_b() {
    return gcontext_state.graphics_on;
}

void display_mode_set(std::int32_t mode) {
    // Other values are dropped silently, so the stored mode is 2 or 3, the two cases
    // graphics_live_raw tells apart.
    if (mode == 2 || mode == 3) gcontext_state.display_mode = mode;
}
void display_mode_set_ref(const std::int32_t* mode) {
    display_mode_set(*mode);
}
std::int32_t display_mode_get() {
    return gcontext_state.display_mode;
}
std::int32_t display_mode_get_b() {
    return gcontext_state.display_mode;
}

std::uint8_t graphics_live_raw() {
    if (gcontext_state.graphics_on != 1) return 0;
    const std::int32_t mode = gcontext_state.display_mode;
    // The device is asked only in mode 3, and its answer must equal 1: a device state of 2 leaves
    // graphics not live.
    return mode == 2 || (mode == 3 && device_is_open() == 1) ? 1 : 0;
}
std::int32_t graphics_live() {
    return graphics_live_raw() != 0 ? 1 : 0;
}

// ---- Text anchor --------------------------------------------------------------------------------

void text_anchor_set(const double point[3]) {
    // Inside nested text layout the call does nothing, so the anchor keeps the point recorded at
    // the outer level.
    if (text_anchor_level() > 0) return;
    for (int k = 0; k < 3; ++k) gcontext_state.anchor.point[k] = point[k];
    // Nothing in this file clears the flag again, so it tells whether a point has ever been
    // recorded, not whether it is recent.
    gcontext_state.anchor.set = 1;
}

// Hands out a copy, so a caller's anchor does not move with later strokes.
text_anchor text_anchor_get() {
    return gcontext_state.anchor;
}
