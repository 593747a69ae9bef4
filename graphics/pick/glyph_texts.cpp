// Glyph texts drawn for picking (glyph_texts.h) and the class-13 handler that lays a text's
// strings out line by line.
#include "graphics/pick/glyph_texts.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "graphics/display/device.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/projection.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/device_options.h"
#include "graphics/pick/pick.h"
#include "graphics/pick/placement_guard.h"
#include "graphics/pick/primitive_tests.h"
#include "graphics/pick/screen_texts.h"
#include "kernel_if/glyph_text_records.h"
#include "runtime/config.h"
#include "runtime/counted.h"
#include "runtime/fileunit.h"
#include "services/shared/point_capture.h"

namespace {

struct GlyphState {
    std::int16_t block[GLYPH_BLOCK_WORDS] = {};  // the header, then the page last read
    std::int32_t unit = -1;                      // the font file's unit; -1 none
    std::int32_t font_valid = 0;                 // a font file passed the checks
    std::int32_t page_code = -1;                 // the code whose page the block holds; -1 none
    double width = 0.0, height = 0.0, base_height = 0.0, gap = 0.0;  // W, A, B, C
    double cos_a = 1.0, sin_a = 0.0;                                 // the text direction
    double slant = 0.0;                                              // tan of the slant angle
    double descent = 0.0, factor = 0.0, descent_offset = 0.0;        // d, g, B d
    double steps[4] = {};                                            // x along, x up, y along, y up
    double cell[8] = {};  // the cell outline's four corners (x, y) from the base point
    std::int32_t font_mode = 0, box_switch = 0;
    std::int32_t stacking = 1;
    std::int32_t hit = 0;
    double hit_point[3] = {};
};
constinit GlyphState glyph_state;

// A 16-bit little-endian word of the bytes.
std::int16_t glyph_word(const unsigned char* bytes) {
    return static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
}

// Reads count words from the byte position of the font file into the block; false when the file
// does not hold them all.
bool glyph_words_read(std::int32_t position, std::int32_t count) {
    std::int32_t status = 0;
    file_unit_seek(&glyph_state.unit, &position, &status);
    if (status < 0) return false;
    unsigned char bytes[2 * GLYPH_BLOCK_WORDS];
    const std::int32_t wanted = 2 * count;
    (void)file_unit_read_bytes(&glyph_state.unit, &wanted, bytes, &status);
    if (status < 0) return false;
    for (std::int32_t k = 0; k < count; ++k) glyph_state.block[k] = glyph_word(bytes + 2 * k);
    return true;
}

// The block without a font: the default header and nothing else.
void glyph_block_default() {
    std::fill(std::begin(glyph_state.block), std::end(glyph_state.block), std::int16_t{0});
    std::copy(GLYPH_DEFAULT_HEADER, GLYPH_DEFAULT_HEADER + 4, glyph_state.block);
    glyph_state.page_code = -1;
}

// Opens the font file the environment names and reads its header block; a file that does not
// open, does not hold the whole block or whose cap line equals its base line is closed again and
// leaves the default block.
void glyph_font_open() {
    glyph_block_default();
    glyph_state.font_valid = 0;
    const char* name = env_get(GLYPH_FONT_VARIABLE);
    if (name == nullptr || *name == '\0') return;
    const std::int32_t access = 1, mode = FILE_TYPE_PLAIN;  // read only, the name as given
    std::int32_t unit = -1;
    file_unit_open_long(std::string_view(name), &access, &mode, &unit);
    if (unit < 0) return;
    glyph_state.unit = unit;
    if (glyph_words_read(0, GLYPH_BLOCK_WORDS) && glyph_state.block[1] != glyph_state.block[3]) {
        glyph_state.font_valid = 1;
        return;
    }
    glyph_font_close();
    glyph_block_default();
}

// The cell outline from the base point: move there, then draw its four sides.
void glyph_cell_draw(const double base[3]) {
    double window[3], start[3], end[3];
    std::int32_t visible = 0, drawn = 0;
    (void)display_move_to(base, window, &visible);
    for (int corner = 0; corner < 4; ++corner) {
        const double to[3] = {base[0] + glyph_state.cell[2 * corner],
                              base[1] + glyph_state.cell[2 * corner + 1], base[2]};
        (void)display_line_to(to, start, &visible, end, &drawn);
    }
}

// The glyph of the code in the block (its page read): its strokes from the base point. False when
// the block holds no glyph of 1 to GLYPH_STROKES_MAX strokes for it.
bool glyph_strokes_draw(std::int32_t code, const double base[3]) {
    if (glyph_page_read(&code) != 0) return false;
    const std::int32_t m = code % GLYPH_PAGE_GLYPHS;
    const std::int16_t* glyph = glyph_state.block + GLYPH_WORDS_EACH * m;
    const std::int32_t n = glyph[0];
    if (n < 1 || n > GLYPH_STROKES_MAX || n >= GLYPH_WORDS_EACH) return false;
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::int32_t word = static_cast<std::uint16_t>(glyph[k]);
        const double x = word & GLYPH_X_MASK;
        const double y = (word & GLYPH_Y_MASK) / GLYPH_Y_DIVISOR;
        const double* s = glyph_state.steps;
        const double to[3] = {base[0] + x * s[0] + y * s[2], base[1] + x * s[1] + y * s[3],
                              base[2]};
        double window[3], start[3], end[3];
        std::int32_t visible = 0, drawn = 0;
        if ((word & GLYPH_PEN_MASK) == GLYPH_PEN_UP)
            (void)display_move_to(to, window, &visible);
        else
            (void)display_line_to(to, start, &visible, end, &drawn);
    }
    return true;
}

}  // namespace

void glyph_metrics_set(double width, double height, double base_height, double gap, double angle,
                       std::int32_t stacking) {
    glyph_state.width = width;
    glyph_state.height = height;
    glyph_state.base_height = base_height;
    glyph_state.gap = gap;
    glyph_state.cos_a = std::cos(angle);
    glyph_state.sin_a = std::sin(angle);
    glyph_state.stacking = stacking;
}

void glyph_font_setup(const std::int32_t* no_options) {
    glyph_font_open();
    const double slant = text_slant_get();
    glyph_state.slant = std::sin(slant) / std::cos(slant);
    // Checked above for a font file; the default header has a cell height of its own.
    const double span = glyph_state.block[1] - glyph_state.block[3];
    glyph_state.descent = glyph_state.block[3] / span;
    glyph_state.factor = GLYPH_FACTOR / span;
    glyph_state.font_mode = glyph_state.box_switch = 0;
    if (*no_options == 0) {
        const std::int32_t* words = device_options_get().option_words;
        glyph_state.font_mode = bit_field_get(words, GLYPH_MODE_OFFSET, GLYPH_MODE_WIDTH);
        glyph_state.box_switch = bit_field_get(words, GLYPH_BOX_OFFSET, GLYPH_BOX_WIDTH);
    }
    const double c = glyph_state.cos_a, s = glyph_state.sin_a, t = glyph_state.slant;
    const double g = glyph_state.factor, w = glyph_state.width, a = glyph_state.height;
    glyph_state.descent_offset = glyph_state.base_height * glyph_state.descent;
    glyph_state.steps[0] = w * g * c;
    glyph_state.steps[1] = w * g * s;
    glyph_state.steps[2] = (t * c - s) * a * g;
    glyph_state.steps[3] = (t * s + c) * a * g;
    // The cell outline: along by W, up the slant by A, back by W, down the slant by A.
    const double origin[3] = {0.0, 0.0, 0.0};
    const double minus_w = -w, minus_a = -a;
    double p1[3], p2[3], p3[3], p4[3];
    glyph_advance_along(origin, &w, p1);
    glyph_advance_slanted(p1, &a, p2);
    glyph_advance_along(p2, &minus_w, p3);
    glyph_advance_slanted(p3, &minus_a, p4);
    const double* corners[4] = {p1, p2, p3, p4};
    for (int k = 0; k < 4; ++k) {
        glyph_state.cell[2 * k] = corners[k][0];
        glyph_state.cell[2 * k + 1] = corners[k][1];
    }
    glyph_state.hit = 0;
}

void glyph_string_draw(const std::int32_t* count, const std::int32_t* codes, const double base[3]) {
    double at[3] = {base[0], base[1], base[2]};
    bool drawing = false;
    for (std::int32_t k = 0; k < *count; ++k) {
        const std::int32_t code = codes[k];
        const bool drawable =
            glyph_state.font_mode == 1 || (code >= GLYPH_DRAWN_FIRST && code < GLYPH_DRAWN_END);
        if (!drawable) {
            if (!drawing) {
                drawing = true;
                (void)polyline_begin();
            }
            glyph_cell_draw(at);
            glyph_next_cell(at);
            continue;
        }
        double p[3], window[3];
        glyph_advance_across(at, &glyph_state.descent_offset, p);
        std::int32_t inside = 0;
        (void)display_project_point(p, window, &inside);
        if (inside != 0) {
            if (!drawing) {
                drawing = true;
                (void)polyline_begin();
            }
            if (glyph_state.hit == 0) {
                glyph_state.hit = 1;
                std::copy(window, window + 3, glyph_state.hit_point);
            }
            // Without a valid font every code is its cell outline, never the header's words.
            const bool stroked = glyph_state.font_mode != 1 && glyph_state.font_valid != 0 &&
                                 glyph_strokes_draw(code, at);
            if (!stroked) glyph_cell_draw(at);
        }
        glyph_next_cell(at);
    }
    if (drawing) (void)polyline_end();
}

void glyph_text_box_draw(const double first[2], const double second[2], double depth) {
    const double c = glyph_state.cos_a, s = glyph_state.sin_a;
    const double v[2] = {second[0] - first[0], second[1] - first[1]};
    const double along = v[0] * c + v[1] * s, across = -v[0] * s + v[1] * c;
    const double corners[15] = {first[0],
                                first[1],
                                depth,
                                first[0] + along * c,
                                first[1] + along * s,
                                depth,
                                first[0] + along * c - across * s,
                                first[1] + along * s + across * c,
                                depth,
                                first[0] - across * s,
                                first[1] + across * c,
                                depth,
                                first[0],
                                first[1],
                                depth};
    (void)polyline_begin();
    for (int side = 0; side < 4; ++side) {
        double window[6];
        std::int32_t visible = 0;
        (void)pick_test_segment(corners + 3 * side, window, &visible);
        if (visible != 0) std::copy(window + 3, window + 6, glyph_state.hit_point);
    }
    (void)polyline_end();
}

void glyph_advance_along(const double point[3], const double* distance, double out[3]) {
    out[0] = point[0] + *distance * glyph_state.cos_a;
    out[1] = point[1] + *distance * glyph_state.sin_a;
    out[2] = point[2];
}

void glyph_advance_across(const double point[3], const double* distance, double out[3]) {
    out[0] = point[0] - *distance * glyph_state.sin_a;
    out[1] = point[1] + *distance * glyph_state.cos_a;
    out[2] = point[2];
}

void glyph_advance_slanted(const double point[3], const double* distance, double out[3]) {
    const double x = *distance * glyph_state.slant;
    out[0] = point[0] + x * glyph_state.cos_a - *distance * glyph_state.sin_a;
    out[1] = point[1] + x * glyph_state.sin_a + *distance * glyph_state.cos_a;
    out[2] = point[2];
}

void glyph_next_cell(double point[3]) {
    double moved[3];
    if (glyph_state.stacking == GLYPH_STACKED) {
        const double down = -(glyph_state.gap + glyph_state.height);
        glyph_advance_across(point, &down, moved);
    } else {
        const double step = glyph_state.width + glyph_state.gap;
        glyph_advance_along(point, &step, moved);
    }
    std::copy(moved, moved + 3, point);
}

std::int32_t glyph_page_read(const std::int32_t* code) {
    if (glyph_state.font_valid == 0 || glyph_state.unit < 0) return 1;
    // Codes below the first page have no page in the file.
    if (*code < GLYPH_FIRST_CODE) return 1;
    const std::int64_t page =
        (static_cast<std::int64_t>(*code) - GLYPH_FIRST_CODE) * GLYPH_WORDS_EACH / GLYPH_PAGE_WORDS;
    const std::int64_t position = page * GLYPH_PAGE_WORDS * 2;
    if (position > 0x7FFFFFFF - 2 * GLYPH_PAGE_WORDS) return 1;
    const std::int32_t page_code = static_cast<std::int32_t>(page);
    if (glyph_state.page_code == page_code) return 0;
    glyph_state.page_code = -1;
    if (!glyph_words_read(static_cast<std::int32_t>(position), GLYPH_PAGE_WORDS)) {
        std::fill(std::begin(glyph_state.block), std::end(glyph_state.block), std::int16_t{0});
        return 1;
    }
    glyph_state.page_code = page_code;
    return 0;
}

void glyph_font_close() {
    if (glyph_state.unit < 0) return;
    const std::int32_t keep = 0;
    std::int32_t status = 0;
    (void)file_unit_close(&glyph_state.unit, &keep, &status);
    glyph_state.unit = -1;
}

glyph_state_view glyph_state_get() {
    return {glyph_state.descent_offset,
            glyph_state.slant,
            glyph_state.font_mode,
            glyph_state.box_switch,
            glyph_state.font_valid,
            glyph_state.hit,
            {glyph_state.hit_point[0], glyph_state.hit_point[1], glyph_state.hit_point[2]}};
}

void glyph_hit_clear() {
    glyph_state.hit = 0;
}

std::int32_t pick_class_13(const entity_tag* tag, double point[3], std::int32_t* status,
                           std::int32_t* hit) {
    double rows[9], placement[9];
    entity_orientation_matrix_get_ref(tag, rows);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) placement[3 * i + j] = rows[3 * j + i];
    placement_guard placed(placement);
    *hit = 0;
    *status = PICK_STATUS_DRAWN;
    glyph_hit_clear();
    std::int32_t justification = 1, stacking = 1;
    class13_layout_codes_get(tag, &justification, &stacking);
    double base_height = 0.0, angle = 0.0, base[3] = {};
    class13_base_get(tag, &base_height, &angle, base);
    const double depth = base[2];
    double height = 0.0, width = 0.0, gap = 0.0;
    class13_sizes_get(tag, &height, &width, &gap);
    glyph_metrics_set(width, height, base_height, gap, angle, stacking);
    const std::int32_t no_options = device_is_open() != 0 ? 1 : 0;
    glyph_font_setup(&no_options);
    const std::int32_t solid = 1;
    pen_set_line_style(&solid);
    const glyph_state_view metrics = glyph_state_get();
    double box_first[2], box_second[2];
    class13_box_points_get(tag, box_first, box_second);
    if (metrics.font_mode != 0 || metrics.box_switch != 1) {
        double start[3] = {base[0], base[1], depth}, moved[3];
        if (stacking == GLYPH_STACKED) {
            const double back = -width;
            glyph_advance_along(start, &back, moved);
            std::copy(moved, moved + 3, start);
        }
        const double down = -metrics.descent_offset;
        glyph_advance_across(start, &down, moved);
        const double back =
            -(base_height * GLYPH_LINE_START_FACTOR + metrics.descent_offset) * metrics.slant;
        glyph_advance_along(moved, &back, start);
        // The strings by position: T at position 3, then each string's length and codes. Counts
        // come from the entity: a string is drawn only when all its codes are there.
        const std::int32_t positions = class13_code_count(tag);
        std::int32_t left = class13_code_at(tag, 3);
        std::int32_t position = 4;
        const double direction[2] = {std::cos(angle), std::sin(angle)};
        std::vector<std::int32_t> codes;
        while (left > 0) {
            const std::int32_t n = class13_code_at(tag, position);
            if (n <= 0 || n > positions - position) break;
            codes.resize(static_cast<std::size_t>(n));
            for (std::int32_t k = 0; k < n; ++k) codes[k] = class13_code_at(tag, position + 1 + k);
            start[2] = depth;
            glyph_string_draw(&n, codes.data(), start);
            left -= n + 1;
            if (left <= 0) break;
            class13_next_line(&stacking, &height, &width, direction, start);
            position += n + 1;
        }
    }
    if (metrics.box_switch == 1) glyph_text_box_draw(box_first, box_second, depth);
    double hit_point[3];
    const glyph_state_view after = glyph_state_get();
    std::copy(after.hit_point, after.hit_point + 3, hit_point);
    placed.pop(hit_point);
    if (after.hit != 0) {
        std::copy(hit_point, hit_point + 3, point);
        *hit = 1;
        const std::int32_t word = static_cast<std::int32_t>(*tag);
        if (pick_report_active() != 0) pick_report_point(&word, hit_point);
    }
    glyph_font_close();
    return 0;
}
