// Small geometry of text entities for picking: their size values and mode fields, the pen step
// from line to line, the corners of a rotated text box, the glyph record of a character from the
// font file, and the split of a parameter range on the unit period.
#include <cmath>

#include "access/accessors.h"
#include "kernel_if/kernel_if.h"
#include "runtime/counted.h"
#include "runtime/fileunit.h"

namespace {

constexpr std::int32_t GLYPH_BUFFER_WORDS = 256;

struct TextPickModule {
    double step_c1 = 0.0;  // factors of the pen step
    double step_c2 = 0.0;
    std::int32_t glyph_unit = 0;           // the font file unit; 0 none
    std::int32_t glyph_record_length = 0;  // 16-bit words per record
    std::int16_t glyph_buffer[GLYPH_BUFFER_WORDS] = {};
    double range_tolerance = 0.0;  // a range no longer than this is the whole period
};
constinit TextPickModule text_pick = {1.5, 1.5, 0, 0, {}, 1.0e-9};

// Rows of the four size values of a text entity.
constexpr std::int32_t VALUE_ROW = 1;

}  // namespace

void text_mode_fields_get(const std::uint32_t* entity, std::int32_t* line_count,
                          text_mode_record* mode) {
    std::int32_t words[4] = {};
    entity_int_words_get(entity, &words[0], &words[1], &words[2], &words[3]);
    const std::int32_t lines_offset = 0, lines_width = 4, mode_offset = 4, mode_width = 4;
    std::int32_t lines = bit_range_get(words, &lines_offset, &lines_width);
    if (lines >= 8) lines -= 16;  // the field is signed
    *line_count = lines < 0 ? 1 : (lines + 1 > 3 ? 3 : lines + 1);
    const std::int32_t m = bit_range_get(words, &mode_offset, &mode_width);
    mode->mode = m < 1 ? 1 : (m > 2 ? 2 : m);
}

void text_values_get(const std::uint32_t* entity, double* a, double* b, double* c, double* d) {
    double values[4] = {};
    class13_real_rows_get(entity, &VALUE_ROW, values);
    *a = values[0];
    *b = values[1];
    *c = values[2];
    *d = values[3];
}

void text_scaled_values_get(const std::uint32_t* entity, double* a, double* b, double* c) {
    double scale = 0.0;
    text_values_get(entity, &scale, a, b, c);
    *a *= scale;
    *b *= scale;
    *c *= scale;
}

void text_pick_pen_step(const text_mode_record* mode, const double* p, const double* q,
                        const double* r, const double* s, double position[2]) {
    if (mode->mode == 2) {
        position[0] += *r * *q * text_pick.step_c1;
        position[1] += *s * *q * text_pick.step_c1;
        return;
    }
    position[0] += *s * *p * text_pick.step_c2;
    position[1] += *r * *p * text_pick.step_c1;
}

void text_box_corners(const double origin[2], const double* angle, const double size[3],
                      double corners[8]) {
    const double a = std::sin(*angle);
    const double c = std::cos(*angle);
    const double w = size[0];
    const double h = size[1];
    const double e = size[2];
    corners[0] = origin[0] + (h - e) * a;
    corners[1] = origin[1] - (h - e) * c;
    corners[2] = corners[0] + w * c;
    corners[3] = corners[1] + w * a;
    corners[4] = corners[2] - h * a;
    corners[5] = corners[3] + h * c;
    corners[6] = corners[0] - h * a;
    corners[7] = corners[1] + h * c;
}

void font_glyph_unit_set(std::int32_t unit, std::int32_t record_length) {
    text_pick.glyph_unit = unit;
    text_pick.glyph_record_length =
        record_length < 0
            ? 0
            : (record_length > GLYPH_BUFFER_WORDS ? GLYPH_BUFFER_WORDS : record_length);
}

const std::int16_t* font_glyph_buffer() {
    return text_pick.glyph_buffer;
}

void font_glyph_record_read(const std::int32_t* code) {
    const std::int32_t n = text_pick.glyph_record_length;
    if (n <= 0 || text_pick.glyph_unit == 0) return;
    // The record of the character, rounded down to a multiple of the record length.
    const std::int64_t word = (static_cast<std::int64_t>(*code) - 96) * 128 / n * n;
    if (word < 0 || word > 0x3FFFFFFF) return;
    const std::int32_t position = static_cast<std::int32_t>(2 * word);
    std::int32_t status = 0;
    file_unit_seek(&text_pick.glyph_unit, &position, &status);
    if (status != 0) return;
    file_unit_read_shorts(&text_pick.glyph_unit, &n, text_pick.glyph_buffer, &status);
}

void parameter_range_split(const double range[2], double* ranges_out, std::int32_t* count_out) {
    if (std::fabs(range[1] - range[0]) <= text_pick.range_tolerance) {
        ranges_out[0] = 0.0;
        ranges_out[1] = 1.0;
        *count_out = 1;
        return;
    }
    const double start = range[0] - std::floor(range[0]);
    double end = range[1] - std::floor(range[1]);
    if (end <= start) end += 1.0;  // the range runs forwards past the period end
    if (end <= 1.0) {
        ranges_out[0] = start;
        ranges_out[1] = end;
        *count_out = 1;
        return;
    }
    ranges_out[0] = start;
    ranges_out[1] = 1.0;
    ranges_out[2] = 0.0;
    ranges_out[3] = end - 1.0;
    *count_out = 2;
}
