// Texts drawn in the plane of the view for picking (screen_texts.h): the built-in stroke font,
// stroked and device text, the label text test and the symbol of a frame along a direction.
#include "graphics/pick/screen_texts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string_view>

#include "graphics/display/device.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/projection.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"

namespace {

// The glyphs of codes 32 to 95 on a grid 4 units wide and 6 high: polylines separated by '|',
// each a run of points "xy" (x 0..4; y 0..6, or 'a' and 'b' for -2 and -1 below the line).
constexpr std::array<std::string_view, TEXT_FONT_LAST - TEXT_FONT_FIRST + 1> GLYPHS = {
    "",                                        // space
    "26 22|21 20",                             // !
    "16 15|36 35",                             // "
    "10 16|30 36|02 42|04 44",                 // #
    "45 05 03 43 41 01|26 20",                 // $
    "00 46|05 06 16 15 05|30 31 41 40 30",     // %
    "40 15 16 26 25 01 00 20 42",              // &
    "26 24",                                   // '
    "36 24 22 30",                             // (
    "16 24 22 10",                             // )
    "15 31|11 35|03 43",                       // *
    "25 21|03 43",                             // +
    "21 20 1b",                                // ,
    "03 43",                                   // -
    "20 21",                                   // .
    "00 46",                                   // /
    "00 06 46 40 00",                          // 0
    "15 26 20|10 30",                          // 1
    "05 16 36 45 44 00 40",                    // 2
    "06 46 43 03|43 40 00",                    // 3
    "30 36 03 43",                             // 4
    "46 06 03 43 40 00",                       // 5
    "46 06 00 40 43 03",                       // 6
    "06 46 10",                                // 7
    "00 06 46 40 00|03 43",                    // 8
    "43 03 06 46 40 00",                       // 9
    "24 25|21 22",                             // :
    "24 25|21 20 1b",                          // ;
    "45 03 41",                                // <
    "04 44|02 42",                             // =
    "05 43 01",                                // >
    "05 16 36 45 44 23 22|21 20",              // ?
    "42 22 23 33 32 42 45 36 16 05 01 10 40",  // @
    "00 04 26 44 40|03 43",                    // A
    "00 06 36 45 44 33 03|33 42 41 30 00",     // B
    "46 06 00 40",                             // C
    "00 06 36 45 41 30 00",                    // D
    "46 06 00 40|03 33",                       // E
    "46 06 00|03 33",                          // F
    "46 06 00 40 43 23",                       // G
    "00 06|40 46|03 43",                       // H
    "16 36|26 20|10 30",                       // I
    "46 41 30 10 01",                          // J
    "00 06|46 03 40",                          // K
    "06 00 40",                                // L
    "00 06 23 46 40",                          // M
    "00 06 40 46",                             // N
    "00 06 46 40 00",                          // O
    "00 06 46 43 03",                          // P
    "00 06 46 40 00|22 40",                    // Q
    "00 06 46 43 03 40",                       // R
    "46 06 03 43 40 00",                       // S
    "06 46|26 20",                             // T
    "06 00 40 46",                             // U
    "06 20 46",                                // V
    "06 10 23 30 46",                          // W
    "00 46|06 40",                             // X
    "06 23 46|23 20",                          // Y
    "06 46 00 40",                             // Z
    "36 26 20 30",                             // [
    "06 40",                                   // backslash
    "16 26 20 10",                             // ]
    "04 26 44",                                // ^
    "0b 4b",                                   // _
};

constexpr std::int32_t FONT_WORDS_MAX = 640;
struct StrokeFont {
    std::int32_t counts[GLYPHS.size()];
    std::int32_t starts[GLYPHS.size()];
    std::int32_t words[FONT_WORDS_MAX];
};

// The word of grid point (x, y): x field x * 16 (read back + 1), y field y + 2.
constexpr std::int32_t font_word(char x, char y, bool pen_up) {
    const std::int32_t gy = y == 'a' ? -2 : y == 'b' ? -1 : y - '0';
    return (x - '0') * 16 + (gy + 2) + (pen_up ? TEXT_FONT_PEN_UP : 0);
}

constexpr StrokeFont font_build() {
    StrokeFont font{};
    std::int32_t next = 0;
    for (std::size_t g = 0; g < GLYPHS.size(); ++g) {
        font.starts[g] = next;
        bool pen_up = true;
        const std::string_view text = GLYPHS[g];
        for (std::size_t k = 0; k < text.size();) {
            if (text[k] == ' ') {
                ++k;
            } else if (text[k] == '|') {
                pen_up = true;
                ++k;
            } else {
                font.words[next++] = font_word(text[k], text[k + 1], pen_up);
                pen_up = false;
                k += 2;
            }
        }
        font.counts[g] = next - font.starts[g];
    }
    return font;
}
constexpr StrokeFont STROKE_FONT = font_build();

// The text settings of the display side.
struct TextSettings {
    std::int32_t marker_mode = 0;  // 1: stroked text bracketed by the device's text hooks
    std::int32_t font_code = 1;    // the device's font for device text
    double slant = 0.0;            // the text slant angle (radians)
};
constinit TextSettings text_settings;

// Device text: its height is the text height times this factor; an angle within the tolerance
// of 0 counts as 0.
constexpr double DEVICE_TEXT_HEIGHT_FACTOR = 1.0;
constexpr double DEVICE_TEXT_ANGLE_TOLERANCE = 1.0e-9;
// The end mark appended to a text handed to the device.
constexpr char DEVICE_TEXT_END = '\0';
// The solid line style stroked text is drawn in.
constexpr std::int32_t SOLID = 1;

// A mapping scale that is exactly 0 (a mapping not set up) leaves lengths as they are.
double usable(double scale) {
    return scale == 0.0 ? 1.0 : scale;  // exact: the block never filled in
}
}  // namespace

void text_font_glyph(std::int32_t code, std::int32_t* count, const std::int32_t** words) {
    *count = 0;
    *words = nullptr;
    if (code < TEXT_FONT_FIRST || code > TEXT_FONT_LAST) return;
    const std::size_t g = static_cast<std::size_t>(code - TEXT_FONT_FIRST);
    *count = STROKE_FONT.counts[g];
    *words = STROKE_FONT.words + STROKE_FONT.starts[g];
}

std::int32_t text_marker_mode_get() {
    return text_settings.marker_mode;
}
std::int32_t text_font_code_get() {
    return text_settings.font_code;
}
double text_slant_get() {
    return text_settings.slant;
}
void text_settings_set(std::int32_t marker_mode, std::int32_t font_code, double slant) {
    text_settings = {marker_mode, font_code, slant};
}

void text_char_strokes(const double origin[3], const double steps[4], const std::int32_t* code) {
    std::int32_t c = *code;
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';  // lower case drawn as capitals
    std::int32_t count = 0;
    const std::int32_t* words = nullptr;
    text_font_glyph(c, &count, &words);
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t word = words[k];
        const double x = static_cast<double>(word & TEXT_FONT_X_MASK) / 16.0 + 1.0;
        const double y = static_cast<double>(word & TEXT_FONT_Y_MASK) - 2.0;
        const double at[3] = {origin[0] + steps[0] * x + steps[1] * y,
                              origin[1] + steps[2] * x + steps[3] * y, origin[2]};
        double start[3], end[3];
        std::int32_t visible = 0, drawn = 0;
        if ((word & TEXT_FONT_PEN_MASK) == TEXT_FONT_PEN_UP)
            (void)display_move_to(at, start, &visible);
        else
            (void)display_line_to(at, start, &visible, end, &drawn);
    }
}

void pick_text_stroke_draw(const double position[3], const double* height, const double* angle,
                           const std::int32_t* count, const char* characters, const double* slant,
                           const std::int32_t* marker_flag, std::int32_t* hit_out,
                           double point_out[3]) {
    *hit_out = 0;
    if (*count < 1) return;
    const bool marker = text_marker_mode_get() != 0 && *marker_flag != 0;
    // The position in view units; the text is then drawn under the diagonal of the mapping's
    // scales, in the view plane whatever the model transform.
    const display_matrix saved = display_matrix_get();
    const view_mapping_words& mapping = view_mapping_get();
    const double scales[3] = {usable(mapping.mapping_block[0]), usable(mapping.mapping_block[2]),
                              usable(mapping.mapping_block[4])};
    double mapped[3];
    for (int i = 0; i < 3; ++i)
        mapped[i] = saved.m[3 * i] * position[0] + saved.m[3 * i + 1] * position[1] +
                    saved.m[3 * i + 2] * position[2];
    double origin[3] = {mapped[0] / scales[0], mapped[1] / scales[1],
                        mapping.view_mode == 2 ? 0.0 : mapped[2] / scales[2]};
    display_matrix flat = saved;
    std::fill(flat.m, flat.m + 9, 0.0);
    flat.m[0] = scales[0];
    flat.m[4] = scales[1];
    flat.m[8] = scales[2];
    display_matrix_set(flat);

    double h = *height;
    const viewing_state view = viewing_state_get();
    if (view.perspective != 0 && view.eye_distance != 0.0)
        h = h * (view.eye_distance - mapped[2]) / view.eye_distance;
    const double ca = std::cos(*angle), sa = std::sin(*angle), t = std::tan(*slant);
    const double steps[4] = {h * TEXT_GLYPH_X_FACTOR * ca, (t * ca - sa) * h * TEXT_GLYPH_X_FACTOR,
                             h * TEXT_GLYPH_Y_FACTOR * sa, (t * sa + ca) * h * TEXT_GLYPH_Y_FACTOR};
    const double advance[2] = {h * TEXT_ADVANCE_FACTOR * ca, h * TEXT_ADVANCE_FACTOR * sa};
    bool drawing = false;
    std::int32_t remembered_style = SOLID;
    for (std::int32_t k = 0; k < *count; ++k) {
        double window[3];
        std::int32_t inside = 0;
        (void)display_project_point(origin, window, &inside);
        if (inside != 0) {
            if (!drawing) {
                drawing = true;
                remembered_style = pen_state_get().requested_style;
                (void)polyline_begin();
                pen_set_line_style(&SOLID);
                std::copy(window, window + 3, point_out);
                *hit_out = 1;
            }
            if (marker) {
                double moved[3];
                std::int32_t visible = 0;
                (void)display_move_to(origin, moved, &visible);
                device_entry_a();
            }
            const std::int32_t code = static_cast<unsigned char>(characters[k]);
            text_char_strokes(origin, steps, &code);
        }
        origin[0] += advance[0];
        origin[1] += advance[1];
    }
    if (drawing) {
        (void)polyline_end();
        if (marker) device_entry_b();
        if (remembered_style != SOLID) pen_set_line_style(&remembered_style);
    }
    display_matrix_set(saved);
}

void text_device_draw(const double position[3], const double* height, const double* angle,
                      const std::int32_t* count, const char* characters, const double* slant) {
    const bool level = std::fabs(*angle) <= DEVICE_TEXT_ANGLE_TOLERANCE;
    if (device_is_open() == 0 || !(level || device_does_viewing() != 0)) {
        std::int32_t hit = 0;
        double point[3];
        const std::int32_t no_marker = 0;
        pick_text_stroke_draw(position, height, angle, count, characters, slant, &no_marker, &hit,
                              point);
        return;
    }
    const double scale = view_mapping_get().view_scale;
    const double h = *height * DEVICE_TEXT_HEIGHT_FACTOR / (scale > 0.0 ? scale : 1.0);
    const std::int32_t font = text_font_code_get();
    device_text_font(&font);
    const double origin[6] = {position[0],      position[1],      position[2],
                              std::cos(*angle), std::sin(*angle), 0.0};
    device_text_origin(origin);
    const double heights[2] = {h, h};
    device_text_height(heights);
    device_text_chars(count, characters);
}

void text_char_copy(const std::int32_t* count, const char* characters, char* out) {
    const std::int32_t n = std::clamp(*count, 0, TEXT_DEVICE_CHARS_MAX);
    std::copy(characters, characters + n, out);
    out[n] = DEVICE_TEXT_END;
}

void text_device_draw_copy(const double position[3], const double* height, const double* angle,
                           const std::int32_t* count, const char* characters, const double* slant) {
    char copied[TEXT_DEVICE_CHARS_MAX + 1];
    text_char_copy(count, characters, copied);
    const std::int32_t with_end = std::clamp(*count, 0, TEXT_DEVICE_CHARS_MAX) + 1;
    text_device_draw(position, height, angle, &with_end, copied, slant);
}

void pick_test_text(const double position[3], const double* height, const double* angle,
                    const std::int32_t* count, const char* characters,
                    const std::int32_t* slant_flag, const std::int32_t* marker_flag,
                    std::int32_t* hit_out, double point_out[3]) {
    *hit_out = 0;
    if (*count < 1) return;
    const double slant = *slant_flag != 0 ? text_slant_get() : 0.0;
    if (device_does_viewing() != 0) {
        text_device_draw_copy(position, height, angle, count, characters, &slant);
        std::copy(position, position + 3, point_out);
        *hit_out = 1;
        return;
    }
    pick_text_stroke_draw(position, height, angle, count, characters, &slant, marker_flag, hit_out,
                          point_out);
}

namespace {
// The marker word of labels: stroked labels are bracketed by the device's text hooks in marker
// mode.
constexpr std::int32_t LABEL_MARKER_WORD = 1;
// The second axis of a symbol's frame when the direction runs along the view's normal.
constexpr double FRAME_FALLBACK_AXIS[3] = {0.0, 1.0, 0.0};

void frame_unit(double v[3]) {
    const double length = std::hypot(v[0], v[1], v[2]);
    if (length > 0.0)
        for (int k = 0; k < 3; ++k) v[k] /= length;
}
void frame_cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
}  // namespace

void pick_test_variant_a(const double* position, const double* height, const double* angle,
                         const std::int32_t* count, const char* text, const void* slant_flag,
                         std::int32_t* hit_out, const void*) {
#ifdef MDDXF_TEST_HOOKS
    if (const pick_recorder* recorder = pick_recorder_get(); recorder != nullptr)
        recorder->text(position, *height, *angle, text, *count);
#endif
    const std::int32_t no_slant = 0;
    const std::int32_t* slant =
        slant_flag != nullptr ? static_cast<const std::int32_t*>(slant_flag) : &no_slant;
    double point[3];
    pick_test_text(position, height, angle, count, text, slant, &LABEL_MARKER_WORD, hit_out, point);
}

void pick_test_frame_point(const std::uint32_t* tag, const std::int32_t* strokes,
                           const double* origin, const double* direction, const double* length,
                           double* point_out, std::int32_t* hit_out) {
#ifdef MDDXF_TEST_HOOKS
    if (const pick_recorder* recorder = pick_recorder_get(); recorder != nullptr)
        recorder->symbol(*tag, origin, *length);
#endif
    *hit_out = 0;
    std::copy(origin, origin + 3, point_out);
    if (strokes == nullptr) return;  // no symbol: it lands at its origin
    // The view's normal: the third row of the current view's rotation (the working rotation when
    // the device applies viewing, else the mapping's).
    double rotation[9];
    if (device_does_viewing() != 0)
        working_rotation_get(rotation);
    else
        std::copy(view_mapping_get().rotation, view_mapping_get().rotation + 9, rotation);
    double axis1[3] = {direction[0], direction[1], direction[2]}, axis2[3], axis3[3];
    frame_unit(axis1);
    frame_cross(axis1, rotation + 6, axis2);
    if (std::hypot(axis2[0], axis2[1], axis2[2]) == 0.0)  // exact: along the normal
        std::copy(FRAME_FALLBACK_AXIS, FRAME_FALLBACK_AXIS + 3, axis2);
    frame_unit(axis2);
    frame_cross(axis1, axis2, axis3);
    // pick_test_stroke_symbol takes its frame by columns: the axes one after another.
    double frame[9];
    for (int k = 0; k < 3; ++k) {
        frame[k] = axis1[k];
        frame[3 + k] = axis2[k];
        frame[6 + k] = axis3[k];
    }
    const std::int32_t word = static_cast<std::int32_t>(*tag);
    (void)pick_test_stroke_symbol(&word, strokes, origin, frame, length, point_out, hit_out);
}
