// The drawing session: the settings that the drawing modules share for the model that is current
// (unit word and factor, drawing scale, tolerances, the four definition slots, layer count, modes
// and lengths), set up when a model's kernel data first become available during a restore and at
// the start of a new session; the tolerance table with its precision mode; the defaults that scale
// with the length unit; the session's geometry start-up; and the module's current annotation
// settings. A setting of the value SESSION_UNSET (or SESSION_UNSET_REAL) is not set.
// Included through app/app.h.
#pragma once

#include <cstdint>

constexpr std::int32_t SESSION_UNSET = -939;
constexpr double SESSION_UNSET_REAL = -939.0;
constexpr double UNIT_FACTOR_INCHES = 25.4;  // the unit word 1
constexpr double UNIT_FACTOR_MILLIMETRES = 1.0;
constexpr std::int32_t SESSION_DEFINITION_SLOTS = 4;  // 1-3: type 52 by subtype, 4: type 51
constexpr std::int32_t SESSION_LENGTHS = 4;
constexpr std::int32_t SESSION_LAYERS_MAX = 256;

// The session's settings, one global record.
struct drawing_session_settings {
    std::int32_t keep_model_part;  // 1: session_settings_clear keeps the per-model part
    std::int32_t unit_word;        // 1 selects UNIT_FACTOR_INCHES
    double unit_factor;            // UNIT_FACTOR_INCHES or UNIT_FACTOR_MILLIMETRES
    double session_scale;          // the scale the session draws at
    double drawing_scale;          // unit factor times the session scale (or the fallback)
    double tolerances[3];          // point, length and angle tolerances of the drawing modules
    std::uint32_t definition_slots[SESSION_DEFINITION_SLOTS];  // entity tags, 0 when none
    std::int32_t layer_count;                                  // 1 to SESSION_LAYERS_MAX
    std::int32_t view_mode;                                    // 1 or 2
    std::int32_t style_mode;                                   // 1 to 4
    std::int32_t show_mode;                                    // 0 or 1
    double lengths[SESSION_LENGTHS];                           // each above 0
    double angle;                                              // degrees of a full turn
    std::int32_t precision;         // nonzero: the tolerance table's precision mode
    std::int32_t done_bits;         // SESSION_DONE_ bits
    std::int32_t restored_version;  // the stored version of the model restored last
    std::uint32_t drawing_entity;   // the drawing entity (type 45) of a kind-2 model, 0 none
    std::uint32_t frame_entity;     // the session's frame entity, 0 until made
    std::uint32_t frame_handle;     // the frame of the current view slot's entity (current)
    std::uint32_t frame_handle_initial;
    double limit_pair[2];  // both the larger of the two session limit values
    double limit_values[2];
};
constexpr std::int32_t SESSION_DONE_DEFAULTS = 1;  // defaults filled and clamped
constexpr std::int32_t SESSION_DONE_DRAWING = 2;   // the drawing set-up is done
constexpr std::int32_t SESSION_DONE_UNITS = 4;     // units applied

drawing_session_settings* drawing_session();
// The drawing module's two scratch units of words, made anew when a drawing model's session
// starts.
constexpr const char* DRAWING_SCRATCH_UNITS[2] = {"DRWLST", "DRWCOL"};

// ---- The tolerance table --------------------------------------------------------------------
// Eight doubles by tolerance kind from 0: 0 the base tolerance (1.0e-4, or 1.0e-10 in the
// precision mode), 1 entry 0 times the length unit factor, 2 entry 1 squared, 3 to 5 the
// session's tolerances, 6 unused, 7 entry 2 times TOLERANCE_ENTRY7_FACTOR.
constexpr std::int32_t TOLERANCE_KINDS = 8;
// The kinds that the routines name; a routine binds its own role to one of them.
constexpr std::int32_t TOLERANCE_BASE_KIND = 0;     // angles, parameters, comparisons with zero
constexpr std::int32_t TOLERANCE_LENGTH_KIND = 1;   // lengths in the model's unit
constexpr std::int32_t TOLERANCE_SQUARED_KIND = 2;  // squared lengths
constexpr double TOLERANCE_BASE = 1.0e-4;
constexpr double TOLERANCE_BASE_PRECISE = 1.0e-10;
constexpr double TOLERANCE_ENTRY7_FACTOR = 100.0;
const double* tolerance_table_entries();
// Sets entries 0, 1, 2 and 7 from the length unit factor and the precision mode; answers 0.
std::int32_t tolerance_table_set();
// Entries 3 to 5 from the session's tolerances.
void tolerance_table_session_set(const double* tolerances);

// ---- Unit defaults, the feature hook, the geometry start-up
// ---------------------------------------- The curve library's settings block: two size values,
// five lengths of the length unit, a word and three flags.
struct curve_settings_block {
    double sizes[2];
    double lengths[5];
    std::int32_t word;
    std::int32_t flags[3];
};
curve_settings_block* curve_settings();
// The display's default length (the length unit factor) and its flag.
double display_default_length(std::int32_t* flag_out);
// Copies the length unit factor into the display default length and the curve library's
// lengths; with mode 1 the two size settings first. Answers 0.
std::int32_t module_unit_defaults_set(const std::int32_t* mode);
// Sets the module's two feature words (0 and 1) and hands the module text to the feature
// services. Answers 0.
std::int32_t module_feature_hook();
constexpr const char* MODULE_FEATURE_TEXT = "annotation";
// The session's geometry state: layout frames, the view scale record, the standard views,
// viewport regions and layouts, the frame of the current view, the session's frame entity and the
// limit pair. Answers 0.
std::int32_t geometry_session_start(std::int32_t a, std::int32_t b, const std::int32_t* c);
constexpr std::int32_t SESSION_FRAME_SUBTYPE = 7;  // the subtype of the session's frame entity
// The subtypes of the standard views and of the layouts that place them (both view entities).
constexpr std::int32_t STANDARD_VIEW_SUBTYPE = 1;
constexpr std::int32_t STANDARD_LAYOUT_SUBTYPE = 2;
// The subtype of the session plane (a coordinate system at the working origin).
constexpr std::int32_t SESSION_PLANE_SUBTYPE = 8;

// ---- Annotation settings ------------------------------------------------------------------------
struct annotation_settings {
    double arrow_length;   // third shared arrow value
    double arrow_angle;    // opening angle, degrees (fifth value)
    double extension;      // first value: end members beyond the view
    double stroke_length;  // second value: length of an end stroke
    double fill_value;     // fourth value: used when arrowheads are filled
    double trim_shift;     // sixth value: shift of a trimmed segment end (member mode 3)
    std::int32_t arrow_style;
    std::int32_t member_mode;
    std::int32_t arrow_fill;
    std::int32_t display_property;
    std::int32_t display_word_b;
    std::int32_t display_word_a;
    // Words of the display record that the module clears: ten words, four reals, two words.
    std::int32_t cleared_words[10];
    double cleared_reals[4];
    std::int32_t cleared_tail[2];
};
// The names under which annotation_settings_load finds the twelve values.
extern const char* const ANNOTATION_SETTING_NAMES[12];
annotation_settings* annotation_settings_current();
void annotation_settings_load(annotation_settings* out);
void annotation_settings_defaults();
void annotation_settings_make_current(const annotation_settings* record);
void annotation_settings_clear(annotation_settings* record);
// The settings of an entity (entity 0: the current ones) and their application to an entity (0:
// only the current settings and the display record).
void annotation_settings_of(const std::uint32_t* entity, annotation_settings* out);
void annotation_settings_apply(const std::uint32_t* entity, const annotation_settings* record);
