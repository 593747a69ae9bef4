// The drawing session set up from a restored model, once its kernel data are in: the unit word and
// factor, the tolerances, the four definition slots, the clamps of the layer count, modes and
// lengths, and the order in which the drawing modules' settings are reset, filled and clamped.
// The same routines start a new session. The settings themselves are the drawing modules'
// (app/drawing_session.h).
#include <algorithm>
#include <cstring>

#include "access/access.h"
#include "access/accessors.h"
#include "app/app.h"
#include "archive/archive.h"
#include "archive/archive_inner.h"
#include "curves/curves.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "entitydb/attr_values.h"
#include "graphics/display/display.h"
#include "kernel_if/kernel_if.h"
#include "runtime/heap.h"
#include "runtime/paged.h"
#include "services/shared/model_services.h"

namespace {
// The drawing scale: unit factor times the session scale, or times the fallback when that is not
// above the threshold.
constexpr double DRAWING_SCALE_THRESHOLD = 1.0e-6;
constexpr double DRAWING_SCALE_FALLBACK = 1.0;
// The two layout frames that session_layout_frames_set stores: the drawing record's (an A3 sheet
// in millimetres) and the view box.
constexpr float DRAWING_FRAME[4] = {0.0f, 0.0f, 420.0f, 297.0f};
constexpr float VIEW_BOX_FRAME[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
constexpr std::int32_t SESSION_POINTER_PAIRS = 17;
constexpr std::int32_t SESSION_BITMAPS = 4;
constexpr std::int32_t POSITION_RECORD_BYTES = 72;
constexpr std::int32_t DRAWING_TYPE = CLASS_COORDINATE_SYSTEM.value;
constexpr std::int32_t DRAWING_SUBTYPE = 1;
constexpr std::int32_t DEFINITION_TYPE = CLASS_VIEW_MARKER.value;    // subtypes 1 to 3: definition slots 1 to 3
constexpr std::int32_t DEFINITION_TYPE_4 = CLASS_MOTION_RUN.value;  // the first one: slot 4
// Drawing settings of older models: entities of this type kept their display choice in an int
// attribute that the display pair replaced.
constexpr std::int32_t DRAWING_SETTINGS_TYPE = CLASS_VIEW.value;
constexpr attribute_key OLD_DISPLAY_CHOICE_KEY = 73408;

struct SessionSetupState {
    void* pointer_pairs[SESSION_POINTER_PAIRS][2] = {};
    std::uint32_t bitmaps[SESSION_BITMAPS] = {};
    float layout_frames[2][4] = {};
    std::int32_t layout_slot = 0;
    std::uint8_t position_record[POSITION_RECORD_BYTES] = {};
    std::uint32_t settings_entity = 0;  // the model's settings entity, 0 when none
};
constinit SessionSetupState setup_state;

// Named defaults of the session, with the values a session takes when a setting is not there.
struct NamedDefault {
    const char* name;
    double value;
};
constexpr NamedDefault LENGTH_DEFAULTS[SESSION_LENGTHS] = {{"drawing_length_a", 1.0},
                                                           {"drawing_length_b", 1.0},
                                                           {"drawing_length_c", 1.0},
                                                           {"drawing_length_d", 1.0}};

double named_real(const char* name, double fallback) {
    double value = fallback;
    (void)setting_lookup(name, SETTING_DOUBLE, 0, &value);
    return value;
}

std::int32_t named_int(const char* name, std::int32_t fallback) {
    std::int32_t value = fallback;
    (void)setting_lookup(name, SETTING_INT, 0, &value);
    return value;
}

// The clamps of the table of settings: layer count, modes and lengths.
void settings_clamp(drawing_session_settings& s) {
    if (s.layer_count < 1 || s.layer_count > SESSION_LAYERS_MAX) s.layer_count = 1;
    if (s.view_mode != 1 && s.view_mode != 2) s.view_mode = 1;
    if (s.style_mode < 1 || s.style_mode > 4) s.style_mode = 1;
    if (s.show_mode != 0 && s.show_mode != 1) s.show_mode = 1;
    for (double& length : s.lengths)
        if (!(length > 0.0)) length = 1.0;
    s.angle = 360.0;
}

// Tolerances follow the unit factor: the inch values when it is not 1.0.
void tolerances_by_unit(drawing_session_settings& s) {
    static constexpr double INCH_TOLERANCES[3] = {0.5, 1.0, 0.25};
    static constexpr double MM_TOLERANCES[3] = {0.02, 0.05, 0.01};
    const double* values = s.unit_factor != 1.0 ? INCH_TOLERANCES : MM_TOLERANCES;
    std::copy(values, values + 3, s.tolerances);
    tolerance_table_session_set(s.tolerances);
}

void drawing_scale_apply(drawing_session_settings& s) {
    const double scale = s.unit_factor * s.session_scale;
    s.drawing_scale =
        scale > DRAWING_SCALE_THRESHOLD ? scale : s.unit_factor * DRAWING_SCALE_FALLBACK;
}

// The entities of a type in the current model; none when it has no model file.
std::vector<std::uint32_t> current_entities_of_type(std::int32_t type) {
    const std::uint32_t model = current_container();
    const persistent_object* model_file = model != 0 ? model_file_record_of(model) : nullptr;
    if (model_file == nullptr) return {};
    return archive_inner::entities_of_type(object_word(model_file, MODEL_FILE_ENTITY_CONTAINER),
                                           type);
}

// The first entity of a type (and subtype, -1 any) in the current model; 0 when none.
std::uint32_t first_entity(std::int32_t type, std::int32_t subtype) {
    for (std::uint32_t tag : current_entities_of_type(type))
        if (subtype < 0 || entity_subtype(tag) == subtype) return tag;
    return 0;
}

// Definition slots 1 to 3 from the type-52 entities by subtype, slot 4 from the first type-51
// entity; a subtype outside 1 to 3 or a slot left empty is an error of the model.
void definition_slots_fill(std::uint32_t model, std::uint32_t container_tag) {
    drawing_session_settings& s = *drawing_session();
    std::fill(std::begin(s.definition_slots), std::end(s.definition_slots), 0u);
    for (std::uint32_t tag : archive_inner::entities_of_type(container_tag, DEFINITION_TYPE)) {
        const std::int32_t subtype = entity_subtype(tag);
        if (subtype < 1 || subtype > 3)
            report_error(__FILE__, __LINE__, "definition entity %u has subtype %d", tag, subtype);
        s.definition_slots[subtype - 1] = tag;
    }
    for (std::int32_t slot = 0; slot < 3; ++slot)
        if (s.definition_slots[slot] == 0)
            report_error(__FILE__, __LINE__, "model %u has no definition of subtype %d", model,
                         slot + 1);
    const std::vector<std::uint32_t> fourth =
        archive_inner::entities_of_type(container_tag, DEFINITION_TYPE_4);
    if (fourth.empty())
        report_error(__FILE__, __LINE__, "model %u has no definition entity of type %d", model,
                     DEFINITION_TYPE_4);
    s.definition_slots[3] = fourth.front();
}
}  // namespace

// ---- Set-up of a restored model
// -------------------------------------------------------------------

void archive_session_setup(std::uint8_t old_format, archive_restore_context* context) {
    const std::int32_t kind = archive_header_unit(context->header, ARCHIVE_AT_MODEL_KIND);
    (void)kernel_session_reset(0);
    if (kind == 2) {
        session_units_open();
        session_settings_from_model();
        drawing_scale_apply(*drawing_session());
    } else {
        layout_slots_reset(1);
        view_slot_bindings_clear();
        session_view_refresh();
        session_old_version_adjust();
        session_view_refresh();
    }
    if (old_format != 0) {
        const std::int32_t frame_record = 1;
        session_layout_frames_set(0, 0, &frame_record);
        session_definitions_create();
    } else {
        definition_slots_fill(context->model, context->container_record);
    }
    if (kind == 2) session_drawing_from_entity();
    session_units_apply();
    drawing_session_settings& s = *drawing_session();
    tolerances_by_unit(s);
    if (s.layer_count < 1 || s.layer_count > SESSION_LAYERS_MAX) s.layer_count = 1;
    const bool acquired = container_acquire(context->model) == 0;
    drawing_name_set(model_stored_name(context->model_file));
    if (acquired) container_release(context->model);
    set_current_container_raw(context->model);
}

void session_settings_from_model() {
    drawing_session_settings& s = *drawing_session();
    setup_state.settings_entity = first_entity(CLASS_SETTINGS.value, -1);
    s.unit_factor = s.unit_word == 1 ? UNIT_FACTOR_INCHES : UNIT_FACTOR_MILLIMETRES;
    (void)tolerance_table_set();
    settings_clamp(s);
}

void session_settings_new(const char*, std::int32_t a, const char*) {
    drawing_session_settings& s = *drawing_session();
    session_settings_clear(&s);
    const std::int32_t done = 1;
    session_settings_defaults(&done);
    session_units_apply();
    tolerances_by_unit(s);
    const std::int32_t frame_record = 1;
    (void)geometry_session_start(0, a, &frame_record);
    annotation_settings_defaults();
}

void session_settings_clear(drawing_session_settings* record) {
    const bool keep_model_part = record->keep_model_part == 1;
    record->unit_word = SESSION_UNSET;
    record->unit_factor = SESSION_UNSET_REAL;
    record->session_scale = SESSION_UNSET_REAL;
    record->drawing_scale = SESSION_UNSET_REAL;
    std::fill(std::begin(record->tolerances), std::end(record->tolerances), SESSION_UNSET_REAL);
    record->layer_count = SESSION_UNSET;
    record->view_mode = SESSION_UNSET;
    record->style_mode = SESSION_UNSET;
    record->show_mode = SESSION_UNSET;
    std::fill(std::begin(record->lengths), std::end(record->lengths), SESSION_UNSET_REAL);
    record->angle = SESSION_UNSET_REAL;
    record->done_bits = 0;
    if (keep_model_part) return;
    std::fill(std::begin(record->definition_slots), std::end(record->definition_slots), 0u);
    record->drawing_entity = 0;
    record->frame_entity = 0;
    session_tables_clear();
}

void session_settings_defaults(const std::int32_t* flag) {
    drawing_session_settings& s = *drawing_session();
    if (s.unit_word == SESSION_UNSET) s.unit_word = named_int("drawing_unit_word", 0);
    if (s.session_scale == SESSION_UNSET_REAL)  // exact: the unset mark
        s.session_scale = named_real("drawing_scale", 1.0);
    if (s.layer_count == SESSION_UNSET) s.layer_count = named_int("drawing_layer_count", 1);
    if (s.view_mode == SESSION_UNSET) s.view_mode = named_int("drawing_view_mode", 1);
    if (s.style_mode == SESSION_UNSET) s.style_mode = named_int("drawing_style_mode", 1);
    if (s.show_mode == SESSION_UNSET) s.show_mode = named_int("drawing_show_mode", 1);
    for (std::int32_t at = 0; at < SESSION_LENGTHS; ++at)
        if (s.lengths[at] == SESSION_UNSET_REAL)  // exact: the unset mark
            s.lengths[at] = named_real(LENGTH_DEFAULTS[at].name, LENGTH_DEFAULTS[at].value);
    settings_clamp(s);
    view_slots_reset_all();
    s.done_bits |= SESSION_DONE_DEFAULTS;
    if (*flag != 0) s.done_bits |= SESSION_DONE_DRAWING;
}

void session_tables_clear() {
    for (auto& pair : setup_state.pointer_pairs) pair[0] = pair[1] = nullptr;
    std::fill(std::begin(setup_state.bitmaps), std::end(setup_state.bitmaps), 0u);
}

void session_units_apply() {
    drawing_session_settings& s = *drawing_session();
    s.unit_factor = s.unit_word == 1 ? UNIT_FACTOR_INCHES : UNIT_FACTOR_MILLIMETRES;
    unit_factors_set(s.unit_factor, 1.0 / s.unit_factor);
    (void)tolerance_table_set();
    const std::int32_t mode = 0;
    (void)module_unit_defaults_set(&mode);
    if (s.session_scale == SESSION_UNSET_REAL) s.session_scale = 1.0;  // exact: the unset mark
    drawing_scale_apply(s);
    s.done_bits |= SESSION_DONE_UNITS;
}

void session_drawing_from_entity() {
    const std::uint32_t drawing = first_entity(DRAWING_TYPE, DRAWING_SUBTYPE);
    if (drawing == 0)
        report_error(__FILE__, __LINE__, "model %u has no drawing entity", current_second());
    drawing_session()->drawing_entity = drawing;
    init_view_scale_record();
    std::fill(std::begin(setup_state.position_record), std::end(setup_state.position_record),
              std::uint8_t{0});
}

void session_definitions_create() {
    const entity_tag container = current_store_container();
    drawing_session_settings& s = *drawing_session();
    for (std::int32_t subtype = 1; subtype <= 3; ++subtype)
        s.definition_slots[subtype - 1] =
            entity_create_in_container(container, DEFINITION_TYPE, subtype, 0);
    s.definition_slots[3] = entity_create_in_container(container, DEFINITION_TYPE_4, 0, 0);
}

void session_layout_frames_set(std::int32_t slot, std::int32_t, const std::int32_t*) {
    setup_state.layout_slot = slot;
    std::copy(std::begin(DRAWING_FRAME), std::end(DRAWING_FRAME), setup_state.layout_frames[0]);
    std::copy(std::begin(VIEW_BOX_FRAME), std::end(VIEW_BOX_FRAME), setup_state.layout_frames[1]);
}

void session_old_version_adjust() {
    if (drawing_session()->restored_version < 10) drawing_session()->drawing_entity = 0;
}

void session_units_open() {
    const std::int32_t no_ints = 0, no_doubles = 0;
    for (const char* name : DRAWING_SCRATCH_UNITS) paged_file_create(name, &no_ints, &no_doubles);
    const std::int32_t mode = 1;
    (void)module_unit_defaults_set(&mode);
}

void drawing_settings_entity_fix(std::uint32_t entity) {
    const entity_tag tag = entity;
    const attribute_key key = OLD_DISPLAY_CHOICE_KEY;
    if (attr_value_count(&tag, &key) < 1) return;
    std::int32_t choice = 0;
    const std::int32_t row = 1, rows = 1;
    attr_get_int_rows(&tag, &key, &row, &rows, &choice);
    std::int32_t a = 0, b = 0, level = 0;
    display_attrs_get({tag, &a, &b, &level});
    // The display pair as (second, first): shown levels 2 and 3 and the first choice draw plainly,
    // choice 6 keeps its own first value, every other choice the second pair value 2.
    std::int32_t second = 2;
    std::int32_t first = 4;
    if (level == 2 || level == 3 || choice == 1) {
        second = 0;
    } else if (choice == 6) {
        second = 0;
        first = 6;
    }
    pair_make(&tag, &second, &first);
    (void)attr_remove(&tag, &key);
}

void drawing_settings_fix_all() {
    for (std::uint32_t tag : current_entities_of_type(DRAWING_SETTINGS_TYPE))
        drawing_settings_entity_fix(tag);
}

void mem_free_any(void* block) {
    mem_free(block);
}

void* mem_alloc_at_least_one(std::int32_t size) {
    return mem_alloc_pool1(size > 0 ? size : 1);
}
