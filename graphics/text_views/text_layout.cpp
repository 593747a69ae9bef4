// The text layout record and the routines that fill it: the block settings of an annotation, the
// start of a text, the font metrics, scaling, pen moves, the start of a line and the loading of a
// line into the line buffer.
#include "graphics/text_views/text_layout.h"

#include <cmath>
#include <cstring>

#include "access/accessors.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "entitydb/shortcuts.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/pick/pick.h"
#include "graphics/text_views/text_constants.h"
#include "graphics/text_views/text_views.h"
#include "services/shared/model_services.h"

namespace {

// One instance serves every routine here, so one text is laid out at a time and each step relies
// on what earlier ones left. text_entity_layout finds the context and item, text_item_setup
// derives metrics and matrices, a line load fills the buffer, and text_line_offset then places the
// pen from the loaded line's length.
struct LayoutModule {
    text_layout_state state;
    font_buffers fonts;
};
constinit LayoutModule layout = {};

using namespace text_const;

// Comes from the last text_entity_layout; it is 0 before the first one and after
// text_layout_reset.
entity_tag context_tag() {
    return static_cast<entity_tag>(layout.state.gcontext_ref[0]);
}

// Line `number` of the current item into the line buffer's arguments, through the display
// pipeline's getters; the line cursor follows.
void item_line(std::int32_t number, std::int32_t* length, char* characters) {
    text_layout_state& s = layout.state;
    const entity_tag context = context_tag();
    // The cursor goes in as line count and wanted number, and the getter's changes are stored back
    // below. load_line reads both parts at 0 as the end of the text.
    std::int32_t cursor[2] = {s.line_count, number};
    std::int32_t spare = 0;
    if (number <= 1)
        text_first_line_get(&context, s.item_ref, length, &spare, characters, cursor);
    else
        text_item_text_get(&context, s.item_ref, length, characters, cursor);
    s.line_count = cursor[0];
    s.line_index = cursor[1];
}

}  // namespace

void text_item_line_copy(const std::int32_t item[3], std::int32_t line_count, std::int32_t number,
                         std::int32_t* length, char* characters) {
    const entity_tag context = context_tag();
    // A local cursor, dropped afterwards, so the current text's position in its lines is not
    // disturbed. The context is still that of the last text_entity_layout.
    std::int32_t cursor[2] = {line_count, number};
    text_item_text_get(&context, item, length, characters, cursor);
}

// The reference stays valid across text_layout_reset, which assigns the record in place.
text_layout_state& text_state() {
    return layout.state;
}
font_buffers& text_fonts() {
    return layout.fonts;
}
// Clearing the buffers also sets cached_font_id to 0, so the next fetch loads its font again.
void text_layout_reset() {
    layout.state = {};
    layout.fonts = {};
}

// In these states text_line_offset applies no alignment and text_item_setup makes no slant
// correction.
bool text_framed_state(std::int32_t justification) {
    return justification == 17 || justification == 29 || justification == 41;
}

// ---- Block settings
// -------------------------------------------------------------------------------

std::int32_t text_entity_layout(const std::uint32_t* block) {
    // Must run before text_item_setup, which needs the context and item reference found here.
    // Answers 0, or 1 for an entity that is neither a note nor a dimension.
    text_layout_state& s = layout.state;
    display_instance_scale_set(1.0);
    std::uint32_t made[2] = {};
    gcontext_set_get(block, made);
    s.gcontext_ref[0] = static_cast<std::int32_t>(made[0]);
    s.gcontext_ref[1] = static_cast<std::int32_t>(made[1]);
    std::int32_t type = 0;
    std::int32_t subtype = 0;
    entity_type_subtype(block, &type, &subtype);
    // By now the instance scale and gcontext_ref have changed, but the block settings are still
    // those of the previous annotation.
    if (type != CLASS_NOTE.value && type != CLASS_DIMENSION.value) return 1;
    text_block_attributes attrs = {};
    // Both classes fill the same attribute record, but their pens differ in number and go to
    // separate arrays; the array of the other class is left alone.
    if (type == CLASS_NOTE.value) {
        gcontext_text_attrs_25(block, &attrs);
        annotation_pens3_get(block, s.block_pens_25);
    } else {
        gcontext_text_attrs_26(block, &attrs);
        annotation_pens6_get(block, s.block_pens_26);
    }
    s.line_pitch = attrs.line_pitch;
    s.frame_mode = attrs.frame_mode;
    s.corner_mode = attrs.corner_mode;
    s.frame_colour = attrs.frame_colour;
    s.frame_line_style = attrs.frame_style;
    s.frame_width_class = attrs.frame_width;
    s.arc_tolerance = attrs.arc_tolerance;
    for (int k = 0; k < 3; ++k) s.block_words[k] = attrs.words[k];
    for (int k = 0; k < 3; ++k) s.block_values[k] = attrs.values[k];
    for (int k = 0; k < 5; ++k) s.block_symbol_values[k] = attrs.symbol_values[k];
    s.block_value_a = attrs.value_a;
    s.block_value_b = attrs.value_b;
    std::int32_t cursor[3] = {};
    // The cursor becomes the current item reference. The alignment is read only for variant 3;
    // otherwise the previous one stays.
    gcontext_attr_variant_get(block, 8, &s.attr_variant, cursor);
    for (int k = 0; k < 3; ++k) s.item_ref[k] = cursor[k];
    if (s.attr_variant == 3) text_alignment_get(s.item_ref, &s.alignment);
    // Bits 0 and 1 give the first field, bits 2 and 3 the second: a flag word of 6 gives 2 and 1.
    s.flag_fields[0] = attrs.flag_word & 0x3;
    s.flag_fields[1] = (attrs.flag_word >> 2) & 0x3;
    s.min_line_advance = 0.0;
    return 0;
}

// ---- Starting a text
// ------------------------------------------------------------------------------

static void begin_common() {
    // Expects base_height, base_slant and text_angle to be set. It drops what markup of an earlier
    // text may have left, such as open rules or a changed height, and derives the directions used
    // by pen moves and matrices.
    text_layout_state& s = layout.state;
    s.rule1_open = 0;
    s.rule2_open = 0;
    s.text_error = 0;
    s.char_height = s.base_height;
    s.line_loaded = 0;
    s.slant_angle = s.base_slant;
    s.kern_class = 1;
    s.frame_min_length = 0.0;
    s.dir_cos = std::cos(s.text_angle);
    s.dir_sin = std::sin(s.text_angle);
    // Uses the slant angle restored above, so it has to follow that assignment. A slant of 0 gives
    // 0.
    s.slant_tan = std::sin(s.slant_angle) / std::cos(s.slant_angle);
}

// item_font must already be read; text_fetch_glyph_data then looks up the font by this number.
void text_begin() {
    begin_common();
    layout.state.font_number = layout.state.item_font;
}

// Stands in for a font fetch: all metrics are fixed proportions of base_height, and no font buffer
// is touched.
void text_begin_builtin() {
    text_layout_state& s = layout.state;
    begin_common();
    s.glyph_format = 1;
    s.font_cell_height = BUILTIN_CELL_HEIGHT;
    s.descent = BUILTIN_DESCENT * s.base_height;
    s.char_width = BUILTIN_WIDTH * s.base_height;
    s.base_spacing = BUILTIN_SPACING * s.base_height;
    s.base_line_spacing = BUILTIN_LINE_SPACING * s.base_height;
    s.glyph_scale = BUILTIN_SCALE * s.base_height;
    s.top_gap = BUILTIN_TOP_GAP * s.base_height;
    for (double& k : s.kern_offsets) k = 0.0;
}

// Turns the font number into an identifier, loads that font unless it is already buffered, then
// converts its cell units into drawing units. On each failure text_error is 4 and the metrics keep
// their earlier values.
void text_fetch_glyph_data() {
    text_layout_state& s = layout.state;
    font_buffers& f = layout.fonts;
    const std::int32_t number = s.font_number;
    // Font numbers start at 1 and the table at 0, so font 3 reads font_ids[2]. A number outside
    // the range is treated like a font without an identifier.
    const std::int32_t id = number >= 1 && number <= FONT_COUNT ? s.font_ids[number - 1] : 0;
    if (id == 0) {
        s.text_error = 4;
        return;
    }
    // A buffered font skips the load but not the metrics below, because these also depend on the
    // text's height.
    if (id != f.cached_font_id) {
        std::int32_t error = 0;
        font_header header = {};
        font_load(&id, &header, f.glyph_words, &error);
        // Only a positive error is a failure. cached_font_id is then not set to this font, so a
        // later fetch tries it again.
        if (error > 0) {
            s.text_error = 4;
            return;
        }
        f.header = header;
        f.cached_font_id = id;
        f.glyph_cache = 0;
        if (header.glyph_format >= 2)
            for (std::int32_t k = 0; k < FONT_DIRECTORY_WORDS; ++k)
                f.directory[k] = f.glyph_words[k];
        font_device_flags(f.device_font);
    }
    const font_header& h = f.header;
    // A cell from -5 to 20 is 25 units high. With a character height of 5 the glyph scale is 0.2
    // and the descent -1, negative because the cell reaches below the baseline.
    const std::int32_t cell = h.cell_top - h.cell_bottom;
    // The font loader refuses a cell of 0 or less; a header that holds one anyway measures as the
    // font that is not available.
    if (cell <= 0) {
        s.text_error = 4;
        return;
    }
    s.glyph_format = h.glyph_format;
    s.font_cell_height = cell;
    s.char_width = static_cast<double>(h.cell_width) / cell * s.char_height;
    // Spacings follow base_height while the glyph sizes follow char_height, so a height change
    // inside the text does not alter the base spacings. line_factor affects only the line spacing.
    s.base_spacing = h.spacing_ratio * s.base_height;
    s.base_line_spacing = h.line_spacing_ratio * s.base_height * s.line_factor;
    s.glyph_scale = s.char_height / cell;
    s.descent = static_cast<double>(h.cell_bottom) / cell * s.char_height;
    s.top_gap = static_cast<double>(h.cell_top - h.mid_line) / cell * s.char_height;
    // The header's three offsets move up by one place, to entries 1 to 3, with zeros on both
    // sides.
    if (h.glyph_format == 3) {
        s.kern_offsets[0] = 0.0;
        for (int k = 0; k < 3; ++k) s.kern_offsets[k + 1] = h.kern_offsets[k] * s.glyph_scale;
        s.kern_offsets[4] = 0.0;
    }
}

// Identifier 0 is refused before the cache test, so no font matches it and the next valid fetch
// must load. font_ids has to be filled before this call.
void text_reset_glyph_cache() {
    layout.fonts.cached_font_id = 0;
    layout.fonts.glyph_cache = 0;
    font_cache_reset(layout.state.font_ids);
}

// Metrics taken from the character height alone, for use without font data. The scale is set
// before the matrices that depend on it, and the pen returns to the line's start.
void text_metrics_fallback() {
    text_layout_state& s = layout.state;
    s.descent = FALLBACK_DESCENT * s.char_height;
    s.glyph_scale = FALLBACK_SCALE * s.char_height;
    s.char_width = s.char_height;
    text_glyph_matrices();
    s.pen[0] = s.line_origin[0];
    s.pen[1] = s.line_origin[1];
}

// Rotation by the text angle times the glyph scale. At 90 degrees and scale 2 the matrix is 0, -2,
// 2, 0, which takes the point (1, 0) to (0, 2).
static void unslanted_matrix() {
    text_layout_state& s = layout.state;
    s.glyph_matrix[0] = s.glyph_scale * s.dir_cos;
    s.glyph_matrix[1] = -s.glyph_scale * s.dir_sin;
    s.glyph_matrix[2] = s.glyph_scale * s.dir_sin;
    s.glyph_matrix[3] = s.glyph_scale * s.dir_cos;
}

// Call again after a change of scale, direction, slant or width factor. The width factor stretches
// only the x axis and the slant leans only the y axis: at angle 0, scale 1, width 2 and slant
// tangent 0.5, the point (1, 2) goes to (3, 2).
void text_glyph_matrices() {
    text_layout_state& s = layout.state;
    unslanted_matrix();
    // Columns: the x axis (0, 2) and the y axis (1, 3) of a glyph point.
    s.glyph_matrix_slanted[0] = s.width_factor * s.glyph_scale * s.dir_cos;
    s.glyph_matrix_slanted[2] = s.width_factor * s.glyph_scale * s.dir_sin;
    s.glyph_matrix_slanted[1] = s.glyph_scale * (s.dir_cos * s.slant_tan - s.dir_sin);
    s.glyph_matrix_slanted[3] = s.glyph_scale * (s.dir_sin * s.slant_tan + s.dir_cos);
}

// Scales the finished matrices together with glyph_scale, so they agree without being rebuilt. The
// base values are left out and still hold the unscaled sizes.
void text_scale_metrics(double factor) {
    text_layout_state& s = layout.state;
    for (double* v : {&s.descent, &s.char_height, &s.char_width, &s.char_spacing, &s.line_spacing,
                      &s.glyph_scale, &s.top_gap})
        *v *= factor;
    for (int k = 1; k <= 3; ++k) s.kern_offsets[k] *= factor;
    for (int k = 0; k < 4; ++k) {
        s.glyph_matrix[k] *= factor;
        s.glyph_matrix_slanted[k] *= factor;
    }
}

// Moves along the baseline. Each coordinate is read before it is overwritten, so from and to may
// be the same array, as text_item_setup does.
void text_pen_advance(const double from[2], double length, double to[2]) {
    const text_layout_state& s = layout.state;
    to[0] = from[0] + length * s.dir_cos;
    to[1] = from[1] + length * s.dir_sin;
}

// Moves at right angles to the baseline: at angle 0 a positive length goes straight up.
void text_pen_advance_across(const double from[2], double length, double to[2]) {
    const text_layout_state& s = layout.state;
    to[0] = from[0] - length * s.dir_sin;
    to[1] = from[1] + length * s.dir_cos;
}

// Follows the lean of slanted glyphs instead of the perpendicular: at angle 0 and slant tangent
// 0.5, a length of 2 moves the pen by (1, 2).
void text_pen_raise(double length) {
    text_layout_state& s = layout.state;
    s.pen[0] += length * (s.dir_cos * s.slant_tan - s.dir_sin);
    s.pen[1] += length * (s.dir_sin * s.slant_tan + s.dir_cos);
}

void text_line_offset() {
    text_layout_state& s = layout.state;
    double offset = 0.0;
    if (s.alignment >= 2 && !text_framed_state(s.justification)) {
        // An estimate from the number of characters, markup included, not from glyph widths. With
        // a box of 100 and an estimate of 30, alignment 3 shifts by 70; a line wider than the box
        // gets a negative shift.
        const double w = s.line_length * s.base_height * NOMINAL_ADVANCE_RATIO;
        offset = s.alignment == 3 ? s.box_width - w : (s.box_width - w) * CENTRING_FRACTION;
    }
    text_pen_advance(s.line_origin, offset, s.pen);
}

// Loads line `number` into the line buffer and gives it an end mark: a stored line ends with one,
// but a line that fills the buffer, or comes without one, still stops every reader.
static void load_line(std::int32_t number) {
    text_layout_state& s = layout.state;
    std::memset(s.line_buffer, 0, sizeof s.line_buffer);
    s.frame_open = 0;
    s.min_line_advance = 0.0;
    char characters[TEXT_ITEM_CAPACITY + 1] = {};
    std::int32_t length = 0;
    item_line(number, &length, characters);
    if (length < 0) length = 0;
    // One place is held back for the end mark written below at line_buffer[length].
    if (length > TEXT_LINE_CAPACITY - 1) length = TEXT_LINE_CAPACITY - 1;
    if (length > TEXT_ITEM_CAPACITY) length = TEXT_ITEM_CAPACITY;
    std::memcpy(s.line_buffer, characters, static_cast<std::size_t>(length));
    bool marked = false;
    for (std::int32_t k = 0; k < length; ++k)
        if (s.line_buffer[k] == TEXT_END_OF_TEXT || s.line_buffer[k] == TEXT_END_OF_LINE)
            marked = true;
    // After item_line a cursor of 0, 0 means no line follows, which decides between the two marks.
    // The added mark is not counted in line_length.
    if (!marked)
        s.line_buffer[length] =
            s.line_count == 0 && s.line_index == 0 ? TEXT_END_OF_TEXT : TEXT_END_OF_LINE;
    s.line_length = length;
    s.line_loaded = 1;
    s.scan_position = 0;
}

void text_clear_state() {
    text_layout_state& s = layout.state;
    load_line(s.line_loaded == 0 ? 1 : s.line_index);
}

void text_load_first_line(std::int32_t line) {
    load_line(line);
}

void text_item_colour_init() {
    text_layout_state& s = layout.state;
    const entity_tag context = context_tag();
    std::int32_t colour = 0;
    geometry_get_kind5(s.item_ref, &colour);
    // Colours 1 to 15 are the item's own; anything else is replaced when a context exists. A
    // highlight then overrides either: colour 0 may become the entity's 4 and end as highlight 12.
    if ((colour < 1 || colour > 15) && context != 0) {  // the entity's own colour
        std::int32_t style = 0;
        std::int32_t width = 0;
        entity_property_triplet_get(&context, &colour, &style, &width);
    }
    if (entity_is_highlighted(&context) != 0) {
        const std::int32_t highlight = highlight_colour_get();
        if (highlight > 0) colour = highlight;
    }
    s.item_colour = colour;
    pen_set_colour(&colour);
}

void text_item_width_init() {
    text_layout_state& s = layout.state;
    std::int32_t width = 0;
    geometry_get_by_kind(s.item_ref, &width);
    // An invalid class falls back to 1. The record counts classes from 1 but the pen from 0, so
    // class 3 is sent as 2.
    if (width < 1 || width > 3) width = 1;
    s.item_width_class = width;
    const std::int32_t width_class = width - 1;
    pen_set_width(&width_class);
}

// Factors accumulate on the current height: 2 followed by 0.5 gives the first height back. The
// scale comes from the symbol cell ratio, not from the loaded font's cell.
void text_height_scale(double factor) {
    text_layout_state& s = layout.state;
    s.char_height *= factor;
    s.glyph_scale = s.char_height * SYMBOL_CELL_RATIO;
    unslanted_matrix();
}

void text_height_scale_cell(double factor) {
    text_layout_state& s = layout.state;
    s.char_height *= factor;
    // Without a positive cell height the symbol ratio is used, which avoids a division by 0.
    s.glyph_scale = s.font_cell_height > 0 ? s.char_height / s.font_cell_height
                                           : s.char_height * SYMBOL_CELL_RATIO;
    unslanted_matrix();
}

// Undoes an earlier scaling by the same factor, then moves the pen across the baseline.
void text_height_restore(double factor) {
    text_layout_state& s = layout.state;
    const double reference = RESTORE_REFERENCE;
    std::int32_t kind = 0;
    std::int32_t equal = 0;
    within_tolerance(&factor, &reference, &kind, &equal);
    // Near the reference the height is taken straight from base_height, and scaling by 1.0 just
    // refreshes the glyph scale and matrix. Otherwise the factor is divided out; a factor of 0
    // leaves the height alone.
    if (equal != 0) {
        s.char_height = s.base_height;
        text_height_scale_cell(1.0);
    } else if (factor != 0.0) {
        text_height_scale_cell(1.0 / factor);
    }
    double moved[2];
    text_pen_advance_across(
        s.pen, (factor - 1.0) * s.char_height * SYMBOL_LIFT_FRACTION - s.descent, moved);
    s.pen[0] = moved[0];
    s.pen[1] = moved[1];
}

// ---- Setting an item up
// ----------------------------------------------------------------------------

std::int32_t text_item_setup(bool glyph_cache_reset, bool anchor_marker, bool descent_move) {
    // The steps depend on each other: getters fill the base values, text_begin derives the
    // directions, the fetch needs both, and the matrices need the fetched scale.
    text_layout_state& s = layout.state;
    double metrics[TEXT_METRICS_COUNT] = {};
    const entity_tag context = context_tag();
    text_justification_get(s.item_ref, &s.justification);
    text_alignment_get(s.item_ref, &s.alignment);
    text_font_get(s.item_ref, &s.item_font);
    text_metrics_get(&context, s.item_ref, metrics);
    s.base_height = metrics[0];
    s.text_angle = metrics[1];
    s.line_origin[0] = s.pen[0] = metrics[2];
    s.line_origin[1] = s.pen[1] = metrics[3];
    s.box_width = metrics[4];
    s.width_factor = metrics[7];
    s.spacing_factor = metrics[8];
    s.line_factor = metrics[9];
    // Must precede the cache reset, which passes these identifiers on, and the fetch, which looks
    // the font up in them.
    font_ids_get(s.font_ids);
    if (glyph_cache_reset) text_reset_glyph_cache();
    text_begin();
    if (anchor_marker) text_anchor_marker_draw(metrics + 4);
    s.device_reset_due = 1;
    text_fetch_glyph_data();
    // On failure the spacings, matrices and line origin are not set up further.
    if (s.text_error != 0) return s.text_error;
    s.char_spacing = s.base_spacing;
    s.line_spacing = s.base_line_spacing;
    text_glyph_matrices();
    double moved[2];
    // A descent of -1 raises the origin by 1; without descent_move the length 0 simply copies it.
    text_pen_advance_across(s.line_origin, descent_move ? -s.descent : 0.0, moved);
    if (!text_framed_state(s.justification))
        text_pen_advance(moved, -((s.char_height * SLANT_BASE_FRACTION + s.descent) * s.slant_tan),
                         moved);
    // Only the line origin takes the shift. The pen stays at the unshifted point until
    // text_line_offset places it from the origin.
    s.line_origin[0] = moved[0];
    s.line_origin[1] = moved[1];
    return 0;
}
