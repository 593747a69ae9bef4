// Texts drawn in the plane of the view for picking (screen_texts.cpp): the built-in stroke font of
// codes 32 to 95, device text, the text test of labels, and the symbol of a frame along a
// direction. A text is hit when the origin of one of its characters projects inside the window.
#pragma once

#include <cstdint>

// The built-in stroke font: per code 32..95 a stroke count and the index of its first stroke word
// in the word table. A word gives x = (word & TEXT_FONT_X_MASK) / 16 + 1 and y = (word &
// TEXT_FONT_Y_MASK) - 2, in glyph units (a capital is TEXT_GLYPH_UNITS high); a word whose pen bits
// are TEXT_FONT_PEN_UP moves, any other draws.
constexpr std::int32_t TEXT_FONT_FIRST = 32;
constexpr std::int32_t TEXT_FONT_LAST = 95;
constexpr std::int32_t TEXT_FONT_X_MASK = 0xF0;
constexpr std::int32_t TEXT_FONT_Y_MASK = 0x0F;
constexpr std::int32_t TEXT_FONT_PEN_MASK = 0x100;
constexpr std::int32_t TEXT_FONT_PEN_UP = 256;
// The glyph factors: the x and y unit of a stroke and the advance per character, of the height.
constexpr double TEXT_GLYPH_X_FACTOR = 1.0 / 6.0;  // k1
constexpr double TEXT_GLYPH_Y_FACTOR = 1.0 / 6.0;  // k2
constexpr double TEXT_ADVANCE_FACTOR = 1.0;        // k3
// The largest count of characters handed to the device at once (one more goes with the end mark).
constexpr std::int32_t TEXT_DEVICE_CHARS_MAX = 255;

// The strokes of code (32..95): its count and its words (TEXT_FONT_* layout); count 0 outside.
void text_font_glyph(std::int32_t code, std::int32_t* count, const std::int32_t** words);

// Tests a text of count characters at the position (model coordinates) with the height and angle
// (radians): hit 0 and nothing for a count below 1; the slant is the text slant setting when the
// slant flag is set, else 0. With device viewing the text goes to the device (text_device_draw),
// point_out is the position and hit 1; otherwise it is stroked (pick_text_stroke_draw).
void pick_test_text(const double position[3], const double* height, const double* angle,
                    const std::int32_t* count, const char* characters,
                    const std::int32_t* slant_flag, const std::int32_t* marker_flag,
                    std::int32_t* hit_out, double point_out[3]);
// Strokes the text in the view plane: the position mapped into view units, the text drawn there
// whatever the model transform (smaller with distance under perspective). Each character whose
// origin projects inside the window is drawn; the first such origin is point_out (hit 1). Lower
// case is drawn as capitals; codes outside 32..95 advance without strokes. (Named apart from the
// display's text_stroke_draw, which draws one stroke of an annotation text.)
void pick_text_stroke_draw(const double position[3], const double* height, const double* angle,
                           const std::int32_t* count, const char* characters, const double* slant,
                           const std::int32_t* marker_flag, std::int32_t* hit_out,
                           double point_out[3]);
// The strokes of one character at the origin with the character steps (s1..s4: a stroke (x, y)
// lies at origin + (s1 x + s2 y, s3 x + s4 y)).
void text_char_strokes(const double origin[3], const double steps[4], const std::int32_t* code);
// Device text: the device's font, angle, height and characters when it draws such text (it turns
// text or the angle is 0, and it slants text or the slant is 0); else the text is stroked.
void text_device_draw(const double position[3], const double* height, const double* angle,
                      const std::int32_t* count, const char* characters, const double* slant);
// Copies at most TEXT_DEVICE_CHARS_MAX characters, appends the end mark and draws them with
// text_device_draw (count + 1).
void text_device_draw_copy(const double position[3], const double* height, const double* angle,
                           const std::int32_t* count, const char* characters, const double* slant);
void text_char_copy(const std::int32_t* count, const char* characters, char* out);
// The display settings of texts: the marker mode (1 brackets stroked text with the device's text
// hooks), the device's font code and the text slant angle (radians).
std::int32_t text_marker_mode_get();
std::int32_t text_font_code_get();
double text_slant_get();
void text_settings_set(std::int32_t marker_mode, std::int32_t font_code, double slant);
