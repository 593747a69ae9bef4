// The handler of the annotation blocks (classes 25 and 26): the block prepared in its placement,
// rejected by its box before any item is read, then walked kind by kind with the pen of each item
// and its test; and the pens and text items of the block (annotation_block_items.h). The leader
// and mark items are in annotation_block_items.cpp, the item accessors in annotation_items.cpp.
#include <algorithm>
#include <cmath>

#include "access/access.h"
#include "access/accessors.h"
#include "app/annotation_shapes.h"
#include "curves/symbol_placement.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/shortcuts.h"
#include "graphics/display/device.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/projection.h"
#include "graphics/display/view_alignment.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/annotation_block_items.h"
#include "graphics/pick/annotation_items.h"
#include "graphics/pick/pick.h"
#include "graphics/pick/placement_guard.h"
#include "graphics/text_views/text_layout.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "objdb/objdb.h"
#include "objdb/view_scales.h"
#include "services/model_data/model_annotations.h"
#include "services/shared/model_services.h"

namespace {

constexpr std::int32_t BLOCK_KIND_MASK = 30;    // kinds 1 to 4 (bit value 1 << kind)
constexpr std::int32_t BLOCK_LINE_STYLE = 1;    // the style every block is tested in
constexpr std::int32_t BLOCK_DRAWING_WORD = 2;  // first word of the second drawing-state pair

// Bits of the first pick option word (device_options.first_word): the two text-box modes and the
// filling of dots.
constexpr std::int32_t OPTION_TEXT_BOX_A = 1 << 3;
constexpr std::int32_t OPTION_TEXT_BOX_B = 1 << 4;
constexpr std::int32_t OPTION_DOT_FILL = 1 << 7;
// The session mode in which no text box is tested.
constexpr std::int32_t ENV_MODE_ONE = 1;

// Ranges of a stored pen and the values that stand for one out of range (the colour is the
// block's own when that is in range).
constexpr std::int32_t COLOUR_LAST = 15;
constexpr std::int32_t STYLE_LAST = 14;
constexpr std::int32_t WIDTH_LAST = 3;  // width class plus one
constexpr std::int32_t DEFAULT_COLOUR = 1;
constexpr std::int32_t DEFAULT_STYLE = 1;
constexpr std::int32_t DEFAULT_WIDTH = 1;
constexpr std::int32_t NOT_SET = -1;  // a triple value left as the pen has it

// Text justifications laid out in another state when picked.
constexpr std::int32_t JUSTIFY_FRAMED_A = 42;
constexpr std::int32_t JUSTIFY_FRAMED_B = 43;
constexpr std::int32_t JUSTIFY_FRAMED_C = 44;

// A pen triple: colour, line style, width class plus one.
struct Triple {
    std::int32_t colour = NOT_SET, style = NOT_SET, width = NOT_SET;
};

// The block being drawn: its class and subtype, its highlight and override state, its triples,
// the text-box options and box flag.
struct BlockSetup {
    entity_tag tag = 0;
    std::int32_t entity_class = 0;
    std::int32_t subtype = 0;
    bool highlighted = false;
    bool overridden = false;
    std::int32_t own_colour = DEFAULT_COLOUR;
    Triple kind1;     // rows of types 1 and 2 (and the class-25 subtype rule)
    Triple type3[2];  // by the row flag: 1, other
    Triple type4[2];  // class 26 by the row flag
    Triple type5;
    Triple mark[2];    // class 26 by the mark's flag byte
    Triple last_text;  // the last text item of justification 1 or 2
    bool option_a = false;
    bool option_b = false;
    bool box_flag = false;
};
constinit BlockSetup setup{};

bool in(std::int32_t value, std::int32_t low, std::int32_t high) {
    return value >= low && value <= high;
}

Triple valid(Triple t) {
    if (!in(t.colour, 1, COLOUR_LAST)) t.colour = setup.own_colour;
    if (!in(t.style, 1, STYLE_LAST)) t.style = DEFAULT_STYLE;
    if (!in(t.width, 1, WIDTH_LAST)) t.width = DEFAULT_WIDTH;
    return t;
}

Triple triple_at(const std::int32_t* words) {
    return valid({words[0], words[1], words[2]});
}

// Sets the triple's values that are set; then the highlight pen when the block is highlighted
// (unless the caller leaves that test out), else the override colour when the block uses one.
void pen_finish(const Triple& t, bool highlight_test) {
    if (t.colour != NOT_SET) pen_set_colour(&t.colour);
    if (t.style != NOT_SET) pen_set_line_style(&t.style);
    if (t.width != NOT_SET) {
        const std::int32_t width_class = t.width - 1;
        pen_set_width(&width_class);
    }
    if (highlight_test && setup.highlighted) {
        pen_set_highlight();
    } else if (setup.overridden) {
        const std::int32_t colour = override_colour_get();
        pen_set_colour(&colour);
    }
}

// Class 25 by its subtype, from the kind-1 triple: subtypes 5, 6 and 11 to 17 take its colour
// and width, 8 and 9 its colour, style and width; the others set nothing.
Triple note_subtype_triple() {
    const std::int32_t s = setup.subtype;
    if (s == 5 || s == 6 || in(s, 11, 17)) return {setup.kind1.colour, NOT_SET, setup.kind1.width};
    if (s == 8 || s == 9) return setup.kind1;
    return {};
}

bool is_note() {
    return setup.entity_class == CLASS_NOTE.value;
}

// The current item's row type (the item code, the low half of its first word) and flag (the half
// above it): of a straight leader item (kind 1) or an arc leader item (kind 2).
void row_type_flag(std::int32_t* type, std::int32_t* flag) {
    const annotation_block_state& block = annotation_block_state_get();
    if (block.cursor[0] == 2)
        entity_row_bitfields_get_b(&block.context, &block.cursor[1], type, flag);
    else
        entity_row_bitfields_get_a(&block.context, &block.cursor[1], type, flag);
}

std::int32_t by_flag(std::int32_t flag) {
    return flag == 1 ? 0 : 1;
}

// The colour and width of the block's last text item of justification 1 or 2 (the defaults when
// it has none).
Triple last_text_triple(const entity_tag* tag) {
    const std::int32_t text_kind = 3;
    std::int32_t items = 0;
    annotation_item_count(tag, &text_kind, &items);
    Triple found{DEFAULT_COLOUR, BLOCK_LINE_STYLE, DEFAULT_WIDTH};
    for (std::int32_t item = 1; item <= items; ++item) {
        const std::int32_t cursor[3] = {text_kind, item, items};
        std::int32_t justification = 0, colour = 0, width = 0;
        text_justification_get(cursor, &justification);
        if (justification != 1 && justification != 2) continue;
        geometry_get_kind5(cursor, &colour);
        geometry_get_by_kind(cursor, &width);
        found = valid({colour, BLOCK_LINE_STYLE, width});
    }
    found.style = BLOCK_LINE_STYLE;
    return found;
}

// The triples of the block: class 25 from its three-pen block (type 3, type 5, marks), class 26
// from its six-pen block (types 3 and 4 and the marks by flag); the kind-1 triple from the text
// attribute record of each class.
void triples_load(const entity_tag* tag) {
    text_block_attributes attrs{};
    std::int32_t three[ANNOTATION_PENS3_WORDS] = {};
    annotation_pens3_get(tag, three);
    setup.type5 = triple_at(three + 3);
    if (is_note()) {
        gcontext_text_attrs_25(tag, &attrs);
        setup.type3[0] = setup.type3[1] = triple_at(three);
        setup.type4[0] = setup.type4[1] = triple_at(three + 3);
        setup.mark[0] = setup.mark[1] = triple_at(three + 6);
    } else {
        gcontext_text_attrs_26(tag, &attrs);
        std::int32_t six[ANNOTATION_PENS6_WORDS] = {};
        annotation_pens6_get(tag, six);
        for (int k = 0; k < 2; ++k) {
            setup.type3[k] = triple_at(six + 3 * k);
            setup.type4[k] = triple_at(six + 6 + 3 * k);
            setup.mark[k] = triple_at(six + 12 + 3 * k);
        }
    }
    setup.kind1 = valid({attrs.frame_colour, attrs.frame_style, attrs.frame_width});
    setup.last_text = last_text_triple(tag);
}

// Step 5: the box flag and the two text-box options.
void text_box_flags() {
    const device_options& options = device_options_get();
    const bool box_words = pick_option_text_box_a() != 0 || pick_option_text_box_b() != 0;
    const bool viewing = device_does_viewing() != 0;
    setup.box_flag = box_words && (viewing || view_is_axis_aligned() != 0);
    if (setup.box_flag && viewing) {
        setup.option_a = setup.option_b = false;
    } else {
        setup.option_a = (options.first_word & OPTION_TEXT_BOX_A) != 0;
        setup.option_b = (options.first_word & OPTION_TEXT_BOX_B) != 0;
    }
    if (device_is_open() != 0 || pick_env_mode_is_one() != 0)
        setup.option_a = setup.option_b = false;
}

// The text-state level of the block, popped on every way out.
struct TextStateScope {
    TextStateScope() { bridge_context_push(); }
    ~TextStateScope() { bridge_context_pop(); }
    TextStateScope(const TextStateScope&) = delete;
    TextStateScope& operator=(const TextStateScope&) = delete;
};

// The block's set-up, cleared on every way out, so that items played back from a display stream
// later find no block's options or triples.
struct SetupScope {
    SetupScope() { setup = {}; }
    ~SetupScope() { setup = {}; }
    SetupScope(const SetupScope&) = delete;
    SetupScope& operator=(const SetupScope&) = delete;
};

// The block scaled to the view it is drawn in, given back at its stored size on every way out
// (the text-state level, made before, is popped after).
struct ViewScaleScope {
    explicit ViewScaleScope(const entity_tag* tag) : block(*tag) {
        std::int32_t view = 0;
        view_get_current(&view);
        (void)annotation_view_scale_apply(&view, &block, &scaled);
    }
    ~ViewScaleScope() {
        if (scaled != 0) annotation_view_scale_undo(&block);
    }
    ViewScaleScope(const ViewScaleScope&) = delete;
    ViewScaleScope& operator=(const ViewScaleScope&) = delete;
    entity_tag block;
    std::int32_t scaled = 0;
};

// The polyline of the symbol's strokes, closed on every way out.
struct PolylineScope {
    PolylineScope() { (void)polyline_begin(); }
    ~PolylineScope() { (void)polyline_end(); }
    PolylineScope(const PolylineScope&) = delete;
    PolylineScope& operator=(const PolylineScope&) = delete;
};

// Point capture held off while the items are drawn, resumed on every way out.
struct CaptureScope {
    CaptureScope() { pick_capture_suspend(); }
    ~CaptureScope() { pick_capture_resume(); }
    CaptureScope(const CaptureScope&) = delete;
    CaptureScope& operator=(const CaptureScope&) = delete;
};

// The block's rectangle (its extent's low and high corners) at the block's depth; false when the
// block keeps no extent, which then is not rejected by its box.
bool block_corners(const entity_tag* tag, double depth, double corners[12]) {
    double low[2] = {}, high[2] = {};
    std::int32_t none = 0;
    (void)annotation_extent_get(tag, low, high, &none);
    if (none != 0) return false;
    const double xs[4] = {low[0], high[0], high[0], low[0]};
    const double ys[4] = {low[1], low[1], high[1], high[1]};
    for (int k = 0; k < 4; ++k) {
        corners[3 * k] = xs[k];
        corners[3 * k + 1] = ys[k];
        corners[3 * k + 2] = depth;
    }
    return true;
}

// Step 8: the items kind by kind with their pens.
void items_walk() {
    annotation_block_state& block = annotation_block_state_get();
    std::int32_t kind = 0;
    gcontext_attr_variant_get(&block.context, BLOCK_KIND_MASK, &kind, block.cursor);
    while (kind != 0) {
        switch (kind) {
            case 2:
                pick_block_kind2_pen();
                pick_block_kind2_item();
                break;
            case 3:
                pick_block_text_pen();
                pen_finish({}, true);
                if (setup.option_a || setup.option_b)
                    pick_block_text_box();
                else
                    pick_block_text_item();
                break;
            case 4:
                pick_block_mark_pen();
                pick_block_mark_item();
                break;
            default:
                pick_block_kind1_pen();
                pick_block_kind1_item();
                break;
        }
        (void)display_list_cursor_next(&block.context, BLOCK_KIND_MASK, block.cursor, &kind);
    }
}

// ---- Text items

// The layout of the current text item up to its first line, in the block's text settings:
// false when its font cannot be used, after the error glyph was drawn in its place.
bool text_item_lay_out(double metrics[TEXT_METRICS_COUNT]) {
    const annotation_block_state& block = annotation_block_state_get();
    text_layout_state& s = text_state();
    std::copy(block.cursor, block.cursor + 3, s.item_ref);
    s.gcontext_ref[0] = static_cast<std::int32_t>(block.context);
    s.line_count = 0;
    s.line_index = 0;
    s.line_loaded = 0;
    text_metrics_get(&block.context, block.cursor, metrics);
    const std::int32_t error = text_item_setup(/*glyph_cache_reset=*/true,
                                               /*anchor_marker=*/false, /*descent_move=*/true);
    if (error != 0) {
        text_begin_builtin();
        text_glyph_matrices();
        text_clear_state();
        text_line_offset();
        text_emit_error_glyph(error);
        return false;
    }
    if (s.justification == 1 || s.justification == 6) s.justification = JUSTIFY_FRAMED_A;
    if (s.justification == 18) s.justification = JUSTIFY_FRAMED_C;
    if (s.justification == 30) s.justification = JUSTIFY_FRAMED_B;
    text_clear_state();
    text_line_offset();
    return true;
}

// Whether the four corners of the text's box project inside the window.
bool text_box_inside(const double metrics[TEXT_METRICS_COUNT]) {
    double corners[8];
    text_metrics_box_corners(metrics, corners);
    for (int k = 0; k < 4; ++k) {
        const double point[3] = {corners[2 * k], corners[2 * k + 1], 0.0};
        double window[3];
        std::int32_t inside = 0;
        (void)display_project_point(point, window, &inside);
        if (inside == 0) return false;
    }
    return true;
}

// The layout's pick record of the item becomes the block's hit.
void text_hit_take() {
    const text_layout_state& s = text_state();
    if (s.pick_flag != 0) pick_block_hit_record(s.pick_hit_point);
}

// The text layout's output switch, given back as it was on every way out.
struct EmitScope {
    explicit EmitScope(std::int32_t on) : saved(text_state().emit_enabled) {
        text_state().emit_enabled = on;
    }
    ~EmitScope() { text_state().emit_enabled = saved; }
    EmitScope(const EmitScope&) = delete;
    EmitScope& operator=(const EmitScope&) = delete;
    std::int32_t saved;
};

}  // namespace

std::int32_t pick_env_mode_is_one() {
    return get_session_mode() == ENV_MODE_ONE ? 1 : 0;
}

// The two text-box option words are the last two values the device options load.
std::int32_t pick_option_text_box_a() {
    return device_options_get().final_values[0];
}
std::int32_t pick_option_text_box_b() {
    return device_options_get().final_values[1];
}

void pick_block_kind1_pen() {
    std::int32_t type = 0, flag = 0;
    row_type_flag(&type, &flag);
    Triple t;
    switch (type) {
        case 1:
        case 2:
            t = setup.kind1;
            break;
        case 3:
            t = setup.type3[is_note() ? 0 : by_flag(flag)];
            break;
        case 6:
        case 7:
            t = setup.last_text;
            break;
        case 4:
        case 5:
            t = is_note() ? note_subtype_triple() : setup.type4[by_flag(flag)];
            break;
        default:
            t = is_note() ? note_subtype_triple() : setup.type4[1];
            break;
    }
    pen_finish(t, true);
}

void pick_block_kind2_pen() {
    std::int32_t type = 0, flag = 0;
    row_type_flag(&type, &flag);
    Triple t;
    if (type == 3)
        t = setup.type3[0];
    else if (type == 4)
        t = is_note() ? note_subtype_triple() : setup.type4[by_flag(flag)];
    else if (type == 5 || is_note())
        t = setup.type5;
    else
        t = setup.type4[1];
    pen_finish(t, true);
}

void pick_block_mark_pen() {
    const annotation_block_state& block = annotation_block_state_get();
    std::int32_t form = 0, flag = 0;
    entity_row_bitfields_get_c(&block.context, &block.cursor[1], &form, &flag);
    pen_finish(setup.mark[is_note() ? 0 : by_flag(flag)], true);
}

void pick_block_text_pen() {
    const annotation_block_state& block = annotation_block_state_get();
    text_layout_state& s = text_state();
    std::copy(block.cursor, block.cursor + 3, s.item_ref);
    s.gcontext_ref[0] = static_cast<std::int32_t>(block.context);
    text_item_width_init();
    text_item_colour_init();
    pen_set_line_style(&BLOCK_LINE_STYLE);
    if (!setup.highlighted) return;
    std::int32_t colour = 0, style = 0, width = 0;
    highlight_attributes_get(&colour, &style, &width);
    if (colour > 0) pen_set_colour(&colour);
    if (width > 0) {
        const std::int32_t width_class = width - 1;
        pen_set_width(&width_class);
    }
}

void pick_block_text_item() {
    double metrics[TEXT_METRICS_COUNT];
    text_layout_state& s = text_state();
    s.pick_flag = 0;
    if (!text_item_lay_out(metrics)) {
        text_hit_take();
        return;
    }
    // Inside the window as a whole, a text goes out as text where the device draws its font;
    // otherwise its glyphs are stroked.
    const bool whole = setup.box_flag && text_box_inside(metrics);
    const EmitScope emit(whole ? 1 : 0);
    text_draw_item();
    text_hit_take();
}

void pick_block_text_box() {
    double metrics[TEXT_METRICS_COUNT];
    text_state().pick_flag = 0;
    if (!text_item_lay_out(metrics)) {
        text_hit_take();
        return;
    }
    if (setup.option_b) text_box_pick(metrics);
    text_hit_take();
}

void pick_block_sub10_pen() {
    pen_finish(setup.kind1, false);
}

void pick_block_sub10_item() {
    const annotation_block_state& block = annotation_block_state_get();
    // The symbol's reference point A, its length and angle: the metrics of the block's first text
    // (of the played text while a stream is played); its flags and scale: its first text row.
    const std::int32_t text_kind = 3;
    const std::int32_t first[3] = {text_kind, 1, 1};
    double metrics[TEXT_METRICS_COUNT] = {};
    text_metrics_get(&block.context, first, metrics);
    std::int32_t references[TEXT_PARAM_INTS] = {};
    double parameters[TEXT_PARAM_REALS] = {};
    const std::int32_t first_row = 1;
    entity_text_params_get(&block.context, &first_row, references, parameters);
    const std::int32_t flag1 = (references[1] & SYMBOL_FLAG_TURNED) != 0 ? 1 : 0;
    const std::int32_t flag2 = (references[1] & SYMBOL_FLAG_REVERSED) != 0 ? 1 : 0;
    const double angle = metrics[1], distance = metrics[4], scale = parameters[1];
    const double a[3] = {metrics[2], metrics[3], block.depth};
    const double b[3] = {a[0] + distance * std::cos(angle), a[1] + distance * std::sin(angle),
                         block.depth};
    {
        const PolylineScope polyline;
        block_extra_shape_draw(flag2 != 0 ? b : a, &distance, &scale, &angle, &block.context,
                               &flag1, &flag2);
    }
    const auto test_point = [](const double point[3]) {
        double window[3];
        std::int32_t inside = 0;
        (void)display_project_point(point, window, &inside);
        if (inside != 0) pick_block_hit_record(window);
    };
    test_point(a);
    test_point(b);
    if (is_stream_playback() != 0) return;
    // The symbol's reference cell and, when it has one, its box cell, laid out as the symbol is.
    std::int32_t header[2] = {};
    const entity_tag symbol = static_cast<entity_tag>(references[0]);
    std::int32_t count_word = 0;
    double x_scale = 1.0, y_scale = 1.0;
    if (symbol == 0 || symbol_words_count(&symbol, &count_word, &x_scale, &y_scale) != 0 ||
        record_words_copy(&symbol, header, &count_word, 1) != 0)
        return;
    double placement[12];
    // Turned, when both flags are set, by the angle of its first text row, as the drawing turns it.
    symbol_annotation_placement(header, a, b, references[1], parameters[0], scale, scale,
                                placement);
    for (int k = 0; k < 2; ++k) {
        if (k == 1 && header[1] == 0) break;
        double cell[3];
        stroke_symbol_point(placement, header[k], scale, scale, cell);
        test_point(cell);
    }
}

std::int32_t pick_display_list_class(const entity_tag* tag, double point[3], std::int32_t* status,
                                     std::int32_t* hit) {
    const std::uint32_t record[1] = {*tag};
    const bool highlighted = entity_is_highlighted(record) != 0;
    if (highlighted) {
        std::int32_t colour = 0, style = 0, width = 0;
        highlight_attributes_get(&colour, &style, &width);
        if (style == HIGHLIGHT_NOT_DRAWN) {
            std::fill(point, point + 3, 0.0);
            *status = PICK_STATUS_NONE;
            *hit = 0;
            return 0;
        }
    }
    *status = PICK_STATUS_DRAWN;
    *hit = 0;
    const TextStateScope text_level;
    text_drawing_words()[BLOCK_DRAWING_WORD] = 1;
    const ViewScaleScope view_scale(tag);

    pen_set_line_style(&BLOCK_LINE_STYLE);
    std::uint32_t made[2] = {};
    gcontext_set_get(tag, made);
    const SetupScope block_setup;
    setup.tag = *tag;
    setup.highlighted = highlighted;
    entity_type_subtype(tag, &setup.entity_class, &setup.subtype);
    setup.overridden = entity_uses_override_colour(tag) != 0;
    std::int32_t own[3] = {};
    (void)entity_property_triplet_get(tag, &own[0], &own[1], &own[2]);
    if (in(own[0], 1, COLOUR_LAST)) setup.own_colour = own[0];

    double rows[9], placement[9], placed[3];
    entity_orientation_matrix_get_ref(tag, rows);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) placement[3 * i + j] = rows[3 * j + i];
    entity_reals_get_placed(tag, placed);
    annotation_block_state& block = annotation_block_state_get();
    block = {};
    block.context = *tag;
    block.depth = placed[2];
    annotation_entity_current_set(*tag);
    placement_guard placed_block(placement);

    double corners[12];
    std::int32_t overlap = 1;
    if (block_corners(tag, block.depth, corners)) pick_block_box_test(corners, &overlap);
    if (overlap != 0) {
        text_box_flags();
        triples_load(tag);
        (void)text_entity_layout(tag);
        text_state().pick_state = 0;
        const CaptureScope capture;
        if (is_note() && setup.subtype == NOTE_SUBTYPE_SYMBOL) {
            pick_block_sub10_pen();
            pick_block_sub10_item();
        }
        block.dot_fill_option = (device_options_get().first_word & OPTION_DOT_FILL) != 0 ? 1 : 0;
        items_walk();
    }
    placed_block.pop(block.hit_point);
    if (block.hit != 0) {
        std::copy(block.hit_point, block.hit_point + 3, point);
        *hit = 1;
    }
    return 0;
}
