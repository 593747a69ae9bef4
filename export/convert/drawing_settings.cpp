// The drawing settings lookup with its cache of one list, and the exporter's small angle, frame,
// collinearity and text-width helpers.
#include "export/convert/drawing_settings.h"

#include <cmath>
#include <cstring>

#include "export/convert/conversion.h"
#include "export/convert/xgeo.h"
#include "export/neutral/neutral_attrs.h"

namespace {

constexpr std::int32_t MAIN_CODES = MODEL_SETTINGS_VALUES;  // integer settings 1 to 90
constexpr std::int32_t MAIN_REALS = MODEL_SETTINGS_REALS;   // real settings 1 to 49
constexpr std::int32_t SECOND_CODES = 6;
constexpr std::int32_t SECOND_REALS = 1;
constexpr std::int32_t TEXTS = 2;

// Vectors shorter than this have no direction; points closer than this coincide.
constexpr double SHORT = 1.0e-10;
// A dot product below this counts as pointing against.
constexpr double AGAINST = 0.0;
// The helper axis of frame_from_direction: z unless the direction is (nearly) z itself.
constexpr double HELPER_Z[3] = {0.0, 0.0, 1.0};
constexpr double HELPER_Y[3] = {0.0, 1.0, 0.0};
constexpr double WHOLE_TURN = 6.283185307179586;
constexpr double HALF_TURN = 3.141592653589793;

struct SettingsCache {
    std::int32_t list = 0;  // the list the tables were loaded from, 0 for none
    std::int32_t codes[MAIN_CODES] = {};
    double reals[MAIN_REALS] = {};
    std::int32_t codes_b[SECOND_CODES] = {};
    double reals_b[SECOND_REALS] = {};
    char texts[TEXTS][MODEL_SETTINGS_TEXT_LENGTH + 1] = {};
};
constinit SettingsCache settings_cache;

// Reads every element of one table of the settings entity into the cache (by the element's
// position, as the front end writes them in order); false when any read failed.
template <typename Element, typename Store>
bool table_read(const neutral_entity* settings, const attribute_descriptor& descriptor,
                std::int32_t count, Store store) {
    bool all = true;
    for (std::int32_t n = 1; n <= count; ++n) {
        Element* element = nullptr;
        if (neutral_attr_element(settings, &descriptor, n, &element) != NEUTRAL_OK) {
            all = false;
            continue;
        }
        store(n, *element);
    }
    return all;
}

// The entity's own element of the attribute whose number field is the index, or null.
template <typename Element, typename Number>
const Element* override_of(const neutral_entity* entity, const attribute_descriptor& descriptor,
                           std::int32_t index, Number number) {
    std::int32_t count = 0;
    if (neutral_attr_count(entity, &descriptor, &count) != NEUTRAL_OK) return nullptr;
    for (std::int32_t n = 1; n <= count; ++n) {
        Element* element = nullptr;
        if (neutral_attr_element(entity, &descriptor, n, &element) == NEUTRAL_OK &&
            number(*element) == index)
            return element;
    }
    return nullptr;
}

// Loads the cache for the entity's list; false when that failed.
bool cache_for(const neutral_entity* entity) {
    std::int32_t list = 0;
    return neutral_entity_list_index(entity, &list) == NEUTRAL_OK && settings_cache_load(list) == 0;
}

template <typename Value, typename Element>
std::int32_t setting_get(const neutral_entity* entity, const attribute_descriptor& descriptor,
                         std::int32_t index, std::int32_t count, const Value* table, Value* out) {
    if (index < 1 || index > count || !cache_for(entity)) return 1;
    const auto* own =
        override_of<Element>(entity, descriptor, index, [](const Element& e) { return e.number; });
    *out = own != nullptr ? static_cast<Value>(own->value) : table[index - 1];
    return 0;
}

// ---- Text widths --------------------------------------------------------------------------------
// Widths of the character codes 32 to 135 in font units: a proportional stroke font and a
// fixed-pitch one. Codes below 32 draw nothing; 127 to 129 are the degree, plus-minus and
// diameter signs, 135 the closing mark that takes the wider end gap.
constexpr std::int32_t FIRST_DRAWN = 32;
constexpr std::int32_t WIDTH_CODES = 136;
constexpr unsigned char PROPORTIONAL[WIDTH_CODES - FIRST_DRAWN] = {
    // space ! " # $ % & ' ( ) * + , - . /
    16, 10, 16, 21, 20, 24, 26, 10, 14, 14, 16, 26, 10, 26, 10, 22,
    // 0-9 : ; < = > ?
    20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 10, 10, 24, 26, 24, 18,
    // @ A-O
    27, 18, 21, 21, 21, 19, 18, 21, 22, 8, 16, 21, 17, 24, 22, 22,
    // P-Z [ \ ] ^ _
    21, 22, 21, 20, 16, 22, 18, 24, 20, 18, 20, 14, 14, 14, 16, 16,
    // ` a-o
    10, 19, 19, 18, 19, 18, 12, 19, 19, 8, 10, 17, 8, 30, 19, 19,
    // p-z { | } ~ and the signs 127 to 129
    19, 19, 13, 17, 12, 19, 16, 22, 17, 16, 17, 14, 8, 14, 24, 14, 26, 21,
    // 130 to 135
    20, 20, 20, 20, 20, 24};
constexpr std::int32_t FIXED_PITCH_WIDTH = 20;

struct TextFont {
    const char* name;
    const unsigned char* widths;  // null: every drawn code has the fixed pitch
    std::int32_t limit;           // codes at or above it have no width
    double divisor;               // font units per unit of text height
};
constexpr TextFont TEXT_FONTS[20] = {
    {"txt", PROPORTIONAL, WIDTH_CODES, 21.0},     {"simplex", PROPORTIONAL, WIDTH_CODES, 21.0},
    {"complex", PROPORTIONAL, WIDTH_CODES, 21.0}, {"italic", PROPORTIONAL, WIDTH_CODES, 21.0},
    {"romans", PROPORTIONAL, WIDTH_CODES, 21.0},  {"romand", PROPORTIONAL, WIDTH_CODES, 21.0},
    {"romanc", PROPORTIONAL, WIDTH_CODES, 21.0},  {"romant", PROPORTIONAL, WIDTH_CODES, 21.0},
    {"scripts", PROPORTIONAL, WIDTH_CODES, 21.0}, {"scriptc", PROPORTIONAL, WIDTH_CODES, 21.0},
    {"greeks", PROPORTIONAL, WIDTH_CODES, 21.0},  {"greekc", PROPORTIONAL, WIDTH_CODES, 21.0},
    {"italicc", PROPORTIONAL, WIDTH_CODES, 21.0}, {"italict", PROPORTIONAL, WIDTH_CODES, 21.0},
    {"gothice", PROPORTIONAL, WIDTH_CODES, 21.0}, {"gothicg", PROPORTIONAL, WIDTH_CODES, 21.0},
    {"monotxt", nullptr, WIDTH_CODES, 21.0},      {"gothici", PROPORTIONAL, WIDTH_CODES, 21.0},
    {"syastro", PROPORTIONAL, WIDTH_CODES, 21.0}, {"symath", PROPORTIONAL, WIDTH_CODES, 21.0},
};
constexpr std::int32_t DEFAULT_FONT = 17;  // counted from 1: the fixed-pitch font
// The gap after the last character, in font units: wider after the closing mark 135.
constexpr double END_GAP = 4.0;
constexpr double END_GAP_AFTER_MARK = 8.0;
constexpr std::int32_t CLOSING_MARK = 135;
constexpr std::int32_t MALFORMED = -2;
constexpr std::int32_t NO_CODE = -1;  // a sequence that switches a mode and draws nothing

const TextFont& font_named(const char* name) {
    if (name != nullptr)
        for (const TextFont& font : TEXT_FONTS)
            if (std::strcmp(font.name, name) == 0) return font;
    return TEXT_FONTS[DEFAULT_FONT - 1];
}

// The code of the control sequence that starts at text (just after its "%%"), and how many
// characters it has after the "%%"; MALFORMED when it is none of the DXF text format's.
std::int32_t control_code(const char* text, std::int32_t* used) {
    *used = 1;
    switch (text[0]) {
        case '%':
            return '%';
        case 'd':
        case 'D':
            return 127;
        case 'p':
        case 'P':
            return 128;
        case 'c':
        case 'C':
            return 129;
        case 'o':
        case 'O':
        case 'u':
        case 'U':
            return NO_CODE;
        default:
            break;
    }
    std::int32_t code = 0;
    for (std::int32_t k = 0; k < 3; ++k) {
        if (text[k] < '0' || text[k] > '9') return MALFORMED;
        code = 10 * code + (text[k] - '0');
    }
    *used = 3;
    return code;
}

}  // namespace

// ---- Settings -----------------------------------------------------------------------------------
std::int32_t settings_cache_load(std::int32_t list_index) {
    SettingsCache& cache = settings_cache;
    if (list_index != 0 && cache.list == list_index) return 0;
    cache.list = 0;
    neutral_entity* settings = nullptr;
    if (neutral_list_first_of_class(list_index, 3, &settings) != NEUTRAL_OK) return 1;
    bool all = table_read<neutral_setting_code>(
        settings, nattr_main_setting_codes, MAIN_CODES,
        [&](std::int32_t n, const neutral_setting_code& e) { cache.codes[n - 1] = e.value; });
    all &= table_read<neutral_setting_real>(
        settings, nattr_main_setting_reals, MAIN_REALS,
        [&](std::int32_t n, const neutral_setting_real& e) { cache.reals[n - 1] = e.value; });
    all &= table_read<neutral_setting_name>(
        settings, nattr_setting_names, TEXTS, [&](std::int32_t n, const neutral_setting_name& e) {
            char* text = cache.texts[n - 1];
            text[0] = '\0';
            if (e.text != nullptr) std::strncat(text, e.text, MODEL_SETTINGS_TEXT_LENGTH);
        });
    all &= table_read<neutral_setting_code>(
        settings, nattr_setting_codes, SECOND_CODES,
        [&](std::int32_t n, const neutral_setting_code& e) { cache.codes_b[n - 1] = e.value; });
    all &= table_read<neutral_setting_real>(
        settings, nattr_setting_reals, SECOND_REALS,
        [&](std::int32_t n, const neutral_setting_real& e) { cache.reals_b[n - 1] = e.value; });
    if (!all) return 1;
    cache.list = list_index;
    return 0;
}

void settings_cache_reset() {
    settings_cache.list = 0;
}

std::int32_t setting_int_get(const neutral_entity* entity, std::int32_t index, std::int32_t* out) {
    return setting_get<std::int32_t, neutral_setting_code>(entity, nattr_main_setting_codes, index,
                                                           MAIN_CODES, settings_cache.codes, out);
}
std::int32_t setting_real_get(const neutral_entity* entity, std::int32_t index, double* out) {
    return setting_get<double, neutral_setting_real>(entity, nattr_main_setting_reals, index,
                                                     MAIN_REALS, settings_cache.reals, out);
}
std::int32_t setting_int_b_get(const neutral_entity* entity, std::int32_t index,
                               std::int32_t* out) {
    return setting_get<std::int32_t, neutral_setting_code>(
        entity, nattr_setting_codes, index, SECOND_CODES, settings_cache.codes_b, out);
}
std::int32_t setting_real_b_get(const neutral_entity* entity, std::int32_t index, double* out) {
    return setting_get<double, neutral_setting_real>(entity, nattr_setting_reals, index,
                                                     SECOND_REALS, settings_cache.reals_b, out);
}

const char* setting_text_get(const neutral_entity* entity, std::int32_t index) {
    if (index < 1 || index > TEXTS || !cache_for(entity)) return nullptr;
    const auto* own = override_of<neutral_setting_name>(
        entity, nattr_setting_names, index, [](const neutral_setting_name& e) { return e.which; });
    const char* text = own != nullptr ? own->text : settings_cache.texts[index - 1];
    return text != nullptr && text[0] != '\0' ? text : nullptr;
}

// ---- Geometry helpers ---------------------------------------------------------------------------
void vector_angle_signed(const double* a, const double* b, const double* reference, double* out) {
    *out = 0.0;
    if (xgeo_vec3_length(a) < SHORT || xgeo_vec3_length(b) < SHORT) return;
    double c[3];
    xgeo_vec3_cross(b, a, c);
    if (xgeo_vec3_length(c) < SHORT) {
        *out = xgeo_vec3_dot(a, b) < AGAINST ? HALF_TURN : 0.0;
        return;
    }
    double ua[3], ub[3];
    xgeo_vec3_copy(a, ua);
    xgeo_vec3_copy(b, ub);
    xgeo_vec3_normalize(ua);
    xgeo_vec3_normalize(ub);
    xgeo_vec3_cross(ub, ua, c);
    double s = xgeo_vec3_length(c);
    xgeo_vec3_normalize(c);
    if (xgeo_vec3_dot(c, reference) < AGAINST) s = -s;
    *out = angle_from_sine_cosine(s, xgeo_vec3_dot(ua, ub));
}

void frame_from_direction(const double* direction, double* out) {
    const bool tilted = std::fabs(direction[0]) >= SHORT || std::fabs(direction[1]) >= SHORT;
    xgeo_vec3_cross(tilted ? HELPER_Z : HELPER_Y, direction, out);
    xgeo_vec3_normalize(out);
    xgeo_vec3_cross(direction, out, out + 3);
    xgeo_vec3_normalize(out + 3);
    xgeo_vec3_copy(direction, out + 6);
}

double angle_from_sine_cosine(double s, double c) {
    if (s == 0.0) return c < 0.0 ? HALF_TURN : 0.0;  // exact: on the x axis
    if (c == 0.0) return s < 0.0 ? 3.0 * HALF_TURN / 2.0 : HALF_TURN / 2.0;
    const double angle = std::atan2(s, c);
    return s < 0.0 ? angle + WHOLE_TURN : angle;
}

void angle_from_sine_cosine_b(const double* a, const double* b, double* out) {
    *out = 0.0;
    if (xgeo_vec2_length(a) < SHORT || xgeo_vec2_length(b) < SHORT) return;
    double ua[2], ub[2];
    xgeo_vec2_copy(a, ua);
    xgeo_vec2_copy(b, ub);
    xgeo_vec2_normalize(ua);
    xgeo_vec2_normalize(ub);
    *out = angle_from_sine_cosine(xgeo_vec2_cross(ua, ub), xgeo_vec2_dot(ua, ub));
}

std::int32_t points_collinear_test(const double* a, const double* b, const double* c) {
    const double bc = xgeo_vec2_distance(b, c);
    if (bc < SHORT) return -1;
    double d1[2], d2[2];
    xgeo_vec2_sub(b, c, d1);
    if (xgeo_vec2_distance(c, a) < SHORT)
        xgeo_vec2_sub(a, b, d2);
    else
        xgeo_vec2_sub(a, c, d2);
    if (std::fabs(d2[1] * d1[0] - d2[0] * d1[1]) >= SHORT) return 0;
    return xgeo_vec2_distance(a, b) > bc || xgeo_vec2_distance(a, c) > bc ? 2 : 1;
}

std::int32_t text_width_estimate(const char* text, const char* font_name, double height,
                                 double* width) {
    const TextFont& font = font_named(font_name);
    std::int32_t last = 0;
    for (const char* at = text; at != nullptr && *at != '\0'; ++at) {
        std::int32_t code = static_cast<unsigned char>(*at);
        if (code == '%') {
            if (at[1] != '%') return MALFORMED;
            std::int32_t used = 0;
            code = control_code(at + 2, &used);
            if (code == MALFORMED) return MALFORMED;
            at += 1 + used;
            if (code == NO_CODE) continue;
        } else if (code > 127) {
            continue;  // outside the fonts' characters: no width
        }
        if (code >= font.limit) return MALFORMED;
        last = code;
        if (code < FIRST_DRAWN) continue;
        const double units =
            font.widths != nullptr ? font.widths[code - FIRST_DRAWN] : FIXED_PITCH_WIDTH;
        *width += units / font.divisor * height;
    }
    *width += height / font.divisor * (last == CLOSING_MARK ? END_GAP_AFTER_MARK : END_GAP);
    return 0;
}
