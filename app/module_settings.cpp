// The drawing session's settings record, the tolerance table with its precision mode, the defaults
// that scale with the length unit, the session's geometry start-up and the module's current
// annotation settings. The session set-up of restored models (archive/session_setup.cpp) fills the
// settings record and calls these in its order.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "access/access.h"
#include "app/app.h"
#include "archive/archive.h"
#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "kernel_if/kernel_if.h"
#include "runtime/report.h"
#include "services/features/features.h"
#include "services/objstore/objstore.h"
#include "services/shared/model_services.h"

namespace {
// Keeps one static object, module_settings, that the functions below read, recompute in part or
// hand out by pointer. Callers fill the session record through drawing_session(); the tolerance
// table and the unit defaults are then derived from its unit factor and precision. Nothing
// recomputes them when the record changes, so tolerance_table_set and module_unit_defaults_set
// have to run after those members are written. Annotation settings take a separate path: built-in
// values, overlaid by stored settings, become the current record, which can then be read or
// replaced per entity.
struct ModuleSettingsState {
    // A session that no model has set up yet works in millimetres at the base tolerance.
    drawing_session_settings session = {
        .keep_model_part = 0,
        .unit_word = 0,
        .unit_factor = UNIT_FACTOR_MILLIMETRES,
        .session_scale = 1.0,
        .drawing_scale = 1.0,
        .tolerances = {0.02, 0.05, 0.01},
        .definition_slots = {0, 0, 0, 0},
        .layer_count = 1,
        .view_mode = 1,
        .style_mode = 1,
        .show_mode = 1,
        .lengths = {1.0, 1.0, 1.0, 1.0},
        .angle = 360.0,
        .precision = 0,
        .done_bits = 0,
        .restored_version = 0,
        .drawing_entity = 0,
        .frame_entity = 0,
        .frame_handle = 0,
        .frame_handle_initial = 0,
        .limit_pair = {0.0, 0.0},
        .limit_values = {0.0, 0.0},
    };
    // Entries 0, 1, 2 and 7 are derived by tolerance_table_set, entries 3 to 5 are copied in by
    // tolerance_table_session_set, and entry 6 keeps its 0.0.
    double tolerances[TOLERANCE_KINDS] = {TOLERANCE_BASE,
                                          TOLERANCE_BASE,
                                          TOLERANCE_BASE* TOLERANCE_BASE,
                                          0.0,
                                          0.0,
                                          0.0,
                                          0.0,
                                          TOLERANCE_BASE* TOLERANCE_BASE* TOLERANCE_ENTRY7_FACTOR};
    double display_length = UNIT_FACTOR_MILLIMETRES;  // the display's default length
    std::int32_t display_length_flag = 0;
    curve_settings_block curve = {};
    std::int32_t feature_words[2] = {0, 0};
    annotation_settings annotation = {};
};
// constinit has the defaults in place before any dynamic initialiser runs, so start-up code
// elsewhere can read them at any time.
constinit ModuleSettingsState module_settings;

// Defaults of the annotation settings, in millimetres (lengths are scaled by the session's length
// unit when they are read).
constexpr annotation_settings ANNOTATION_DEFAULTS = {
    .arrow_length = 3.5,
    .arrow_angle = 30.0,
    .extension = 2.0,
    .stroke_length = 5.0,
    .fill_value = 0.0,
    .trim_shift = 0.0,
    .arrow_style = 1,
    .member_mode = 1,
    .arrow_fill = 0,
    .display_property = 0,
    .display_word_b = 0,
    .display_word_a = 0,
    .cleared_words = {},
    .cleared_reals = {},
    .cleared_tail = {},
};

// The length unit factor as lengths use it: a factor not set yet counts as millimetres.
double session_length_factor() {
    const double factor = module_settings.session.unit_factor;
    // The test is "greater than 0" rather than "not 0", so a negative factor or a NaN falls back
    // to millimetres as well.
    return factor > 0.0 ? factor : UNIT_FACTOR_MILLIMETRES;
}
}  // namespace

drawing_session_settings* drawing_session() {
    return &module_settings.session;
}

// ---- The tolerance table ----------------------------------------------------------------------

const double* tolerance_table_entries() {
    return module_settings.tolerances;
}

// Each entry builds on the one before, so the order of the assignments matters. With a length
// factor of 2 and base b, entry 1 is 2b, entry 2 is 4b² and entry 7 is 4b² times its own factor.
// Entries 3 to 6 are left alone, so this can run before or after tolerance_table_session_set.
std::int32_t tolerance_table_set() {
    double* entry = module_settings.tolerances;
    entry[0] = module_settings.session.precision != 0 ? TOLERANCE_BASE_PRECISE : TOLERANCE_BASE;
    entry[1] = entry[0] * session_length_factor();
    entry[2] = entry[1] * entry[1];
    entry[7] = entry[2] * TOLERANCE_ENTRY7_FACTOR;
    return 0;
}

// Reads exactly three values from the caller's array and places them at entries 3, 4 and 5.
void tolerance_table_session_set(const double* tolerances) {
    std::copy(tolerances, tolerances + 3, module_settings.tolerances + 3);
}

// ---- Unit defaults and the feature hook
// -----------------------------------------------------------

curve_settings_block* curve_settings() {
    return &module_settings.curve;
}

// The flag stays 0 until module_unit_defaults_set has run, which tells a start-up length from one
// derived from the session's unit. A caller that does not need it passes null.
double display_default_length(std::int32_t* flag_out) {
    if (flag_out != nullptr) *flag_out = module_settings.display_length_flag;
    return module_settings.display_length;
}

std::int32_t module_unit_defaults_set(const std::int32_t* mode) {
    const double factor = session_length_factor();
    module_settings.display_length = factor;
    module_settings.display_length_flag = 1;
    curve_settings_block& curve = module_settings.curve;
    // Only mode 1 reads the two sizes again; other modes keep the present ones. size_settings_get
    // takes the unit factor from this same session record, with the same fallback to millimetres.
    if (*mode == 1) size_settings_get(&curve.sizes[0], &curve.sizes[1]);
    std::fill(std::begin(curve.lengths), std::end(curve.lengths), factor);
    curve.word = 0;
    std::fill(std::begin(curve.flags), std::end(curve.flags), 1);
    return 0;
}

std::int32_t module_feature_hook() {
    module_settings.feature_words[0] = 0;
    module_settings.feature_words[1] = 1;
    feature_module_text_set(MODULE_FEATURE_TEXT, MODULE_FEATURE_TEXT);
    return 0;
}

// ---- The geometry start-up
// ------------------------------------------------------------------------

std::int32_t geometry_session_start(std::int32_t a, std::int32_t b, const std::int32_t* c) {
    drawing_session_settings& session = module_settings.session;
    session_layout_frames_set(a, b, c);
    init_view_scale_record();
    // The array carries the views from their creation to the layouts built on them, so
    // standard_views_create has to come before standard_layouts_create.
    std::uint32_t views[8] = {};
    standard_views_create(views);
    viewport_regions_fill();
    standard_layouts_create(views);
    // Read only after the views and layouts exist, and before the coordinate system below, which
    // is created in this frame.
    session.frame_handle = current_view_frame_handle();
    session.frame_handle_initial = session.frame_handle;
    // The session's coordinate system at the origin of the view's frame, marked for the
    // occurrence layer when the session's mode word is 0.
    const double point[3] = {0.0, 0.0, 0.0};
    const std::int32_t subtype = SESSION_FRAME_SUBTYPE;
    coordinate_system_create_at(session.frame_handle, &subtype, point,
                                get_session_mode() == 0 ? 1 : 0, &session.frame_entity);
    const double first = session.limit_values[0];
    const double second = session.limit_values[1];
    // Both limits take the larger of the two values: 3 and 8 give 8 and 8.
    const double larger = second < first ? first : second;
    session.limit_pair[0] = larger;
    session.limit_pair[1] = larger;
    return 0;
}

// ---- Annotation settings ------------------------------------------------------------------------

const char* const ANNOTATION_SETTING_NAMES[12] = {
    "annotation_arrow_length",     "annotation_arrow_angle",    "annotation_extension",
    "annotation_stroke_length",    "annotation_fill_value",     "annotation_trim_shift",
    "annotation_arrow_style",      "annotation_member_mode",    "annotation_arrow_fill",
    "annotation_display_property", "annotation_display_word_b", "annotation_display_word_a"};

// The pointer is to the live record: a write through it changes the current settings at once but,
// unlike annotation_settings_apply, reaches neither an entity nor the display record. Until
// annotation_settings_defaults or another setter has run, the record is all zeros, not
// ANNOTATION_DEFAULTS.
annotation_settings* annotation_settings_current() {
    return &module_settings.annotation;
}

void annotation_settings_clear(annotation_settings* record) {
    std::fill(std::begin(record->cleared_words), std::end(record->cleared_words), 0);
    std::fill(std::begin(record->cleared_reals), std::end(record->cleared_reals), 0.0);
    std::fill(std::begin(record->cleared_tail), std::end(record->cleared_tail), 0);
}

// A setting of a byte read into a 32-bit member; a missing one leaves the member.
static void byte_setting(const char* name, std::int32_t* member) {
    // The lookup gets a one-byte target of its own; given the 32-bit member directly, it would
    // leave the member's other bytes as they were.
    std::uint8_t value = 0;
    if (setting_lookup(name, SETTING_BYTE, 0, &value) != 0) *member = value;
}

// The record must hold usable values on entry, because settings that are not found do not supply
// any.
void annotation_settings_load(annotation_settings* out) {
    const std::uint32_t length_context = static_cast<std::uint32_t>(unit_system_current());
    // Names and members are paired by position alone, so a change to the order of the name table
    // must be made here too. Note that display_word_b comes before display_word_a.
    const char* const* name = ANNOTATION_SETTING_NAMES;
    (void)setting_lookup(name[0], SETTING_DOUBLE, length_context, &out->arrow_length);
    (void)setting_lookup(name[1], SETTING_DOUBLE, 0, &out->arrow_angle);
    (void)setting_lookup(name[2], SETTING_DOUBLE, length_context, &out->extension);
    (void)setting_lookup(name[3], SETTING_DOUBLE, length_context, &out->stroke_length);
    (void)setting_lookup(name[4], SETTING_DOUBLE, length_context, &out->fill_value);
    (void)setting_lookup(name[5], SETTING_DOUBLE, length_context, &out->trim_shift);
    byte_setting(name[6], &out->arrow_style);
    byte_setting(name[7], &out->member_mode);
    byte_setting(name[8], &out->arrow_fill);
    byte_setting(name[9], &out->display_property);
    byte_setting(name[10], &out->display_word_b);
    byte_setting(name[11], &out->display_word_a);
    annotation_settings_clear(out);
}

// The values are assembled in a local record and stored in one assignment, so the current settings
// never hold the bare defaults in between.
void annotation_settings_defaults() {
    annotation_settings record = ANNOTATION_DEFAULTS;
    annotation_settings_load(&record);
    annotation_settings_make_current(&record);
}

void annotation_settings_make_current(const annotation_settings* record) {
    module_settings.annotation = *record;
}

// Entity 0 stands for the current settings; any other value reads that entity's own record. The
// cleared arrays are zeroed on both paths, so they never carry over what the source or the
// caller's record held.
void annotation_settings_of(const std::uint32_t* entity, annotation_settings* out) {
    if (*entity == 0)
        *out = module_settings.annotation;
    else
        annotation_record_settings_get(*entity, out);
    annotation_settings_clear(out);
}

// With entity 0 only the current settings and the display record change. The record is stored as
// given, without clearing its cleared arrays.
void annotation_settings_apply(const std::uint32_t* entity, const annotation_settings* record) {
    annotation_settings_make_current(record);
    if (*entity != 0) annotation_record_settings_set(*entity, record);
    display_record_apply(record);
}

// ---- The drawing's name -------------------------------------------------------------------------

static constinit char drawing_name_text[ARCHIVE_MODEL_NAME_BYTES + 1] = {};

void drawing_name_set(const char* name) {
    // Null becomes an empty name, and a longer one is cut to ARCHIVE_MODEL_NAME_BYTES bytes and
    // still terminated. The "%s" keeps percent signs in a name from being read as a format.
    std::snprintf(drawing_name_text, sizeof drawing_name_text, "%s", name != nullptr ? name : "");
}

// The text lives in a static buffer that the next drawing_name_set overwrites, so a caller that
// needs the old name later must copy it.
const char* drawing_name() {
    return drawing_name_text;
}
