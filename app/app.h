// The application modules: entity nodes with change notification, failure records and update runs
// (nodes.h), the vector helpers, the trace line of the retargeting of counted references, and what
// the accessor and geometry layers call of them.
#pragma once

#include <cstdint>

#include "app/context_hooks.h"
#include "app/cut_annotations.h"
#include "app/drawing_record.h"
#include "app/drawing_session.h"
#include "app/session_frame.h"
#include "app/standard_views.h"
#include "app/view_projection.h"
#include "app/view_slot_helpers.h"
#include "app/nodes.h"

// ---- Point registries ---------------------------------------------------------------------------
// A registry keeps store objects that carry a point (a word the registry does not read, then three
// doubles x, y, z) and finds, for a new point, one already registered within the tolerance on
// every axis. Calling order: registry_lookup_point; when it answers null, make the new object and
// registry_insert it before the next lookup (an insert after a lookup that found an entry does
// nothing). The registry owns what it files: registry_clear deletes every entry and keeps one
// empty block, registry_free deletes the entries and the registry. Every match is found for
// tolerances up to registry_tolerance_limit(); beyond it a match across a cell edge may be missed
// (a duplicate kept, never two points merged that are farther apart than the tolerance).
persistent_object* registry_new(double tolerance);
persistent_object* registry_new_default();
persistent_object* registry_lookup_point(const persistent_object* point,
                                         persistent_object* registry);
void registry_insert(persistent_object* object, persistent_object* registry);
void registry_clear(persistent_object* registry);
void registry_free(persistent_object* registry);
double registry_tolerance_limit();
// Prints every cell and slot a lookup reads.
void registry_trace_set(bool on);
// The steps of a lookup. A cell key is four words: the cell's scaled x, y and z, then 0; its hash
// is a slot number 0 to 11026. The match routine answers 1 when the entry lies within the
// tolerance of the point. A block search files the cell's hash as the one to insert under and,
// when nothing matches, the slot the head block's walk ended at.
using registry_match_fn = std::uint8_t (*)(const double point[3], const persistent_object* entry,
                                           double tolerance);
// The key of the cell a point lies in; coordinates beyond the grid's range (about 21,474 model
// units either way) lie in its outermost cells, NaN in the cell of 0.
void registry_cell_key(const double point[3], std::uint32_t key[4]);
std::int32_t registry_cell_hash(const std::uint32_t key[4]);
std::uint8_t point_within_tolerance_box(const double point[3], const persistent_object* entry,
                                        double tolerance);
persistent_object* registry_block_search(const std::uint32_t key[4], const double point[3],
                                         registry_match_fn match, persistent_object* registry);

// Forwards to the object store's runtime_module_init.
void app_init_forward();

// The module's copy of the general defaults that older models keep in rows 1 to 4 of their entity
// of type 53 and subtype 20: four words, rows 1 to 4 in order.
std::int32_t* app_general_defaults_copy();

// ---- Drawing session settings ------------------------------------------------------------------
// The session's length setting that fixed annotation lengths are measured in (model units before
// the unit factor); 1.0 until the drawing session is set up from a model.
double session_length_setting();
// The session's current display group (layer), 0 to 255; 1 until a drawing session is set up.
std::int32_t session_current_group();

// ==== The application modules as the accessor and geometry layers call them =====================
// Every argument by address where the name ends in _ref or the routine takes pointers.

// ---- Units, vectors and frames ----------------------------------------------------------------
// The value times the factor of the unit number.
void scale_by_unit_table(const double* value, const std::int32_t* unit, double* out);
// The vector helpers (vectors.cpp): vec3 and 2D vectors by address, frames of nine doubles
// (first, second, third axis). Zero-length inputs give an ok flag or a result of 0, never an error.
// ok 1 and the unit vector; ok 0 and (0, 0, 0) when the length is within the length tolerance.
void vec3_unit(const double* v, std::int32_t* ok, double* out);
void vec2_unit(const double* v, std::int32_t* ok, double* out);
void vec3_unit_cross(const double* u, const double* v, std::int32_t* ok, double* out);
// 1 with the length and the unit vector when a component reaches the tolerance, else 0 with a
// length of 0 and (0, 0, 0).
std::int32_t vec3_normalize_tol(const double* v, double tolerance, double* length, double* out);
std::int32_t vec2_normalize_tol(const double* v, double tolerance, double* length, double* out);
void vec3_lincomb(const double* a, const double* u, const double* b, const double* v,
                  double* out);  // a u + b v; out may be u or v
void vec2_lincomb(const double* a, const double* u, const double* b, const double* v, double* out);
void vec2_dot(const double* a, const double* b, double* out);
std::int32_t point2_copy(const double* source, double* destination);
// Solves s a + t b = c; 0 with both at HUGE_VAL when |det| is below the tolerance.
std::int32_t line2_solve(const double* a, const double* b, const double* c, double tolerance,
                         double* s, double* t);
// The angle from u to v turning positively about the axis, in [0, 2 pi); 0 for a zero vector.
double vec3_signed_angle(const double* u, const double* v, const double* axis);
// A frame from an origin and two points: status 1, or 2 when the points give no frame.
void point_pair_offsets(const double* origin, const double* p, const double* q, double* frame,
                        double* origin_out, std::int32_t* status);
// A frame whose first axis runs from s to r and whose third axis from q to p: status 1 or 2.
void frame_from_points(const double* p, const double* q, const double* r, const double* s,
                       double* frame, std::int32_t* status);
// An entity's frame from its orientation, with the third axis along the entity's direction and
// the second axis turned so that the frame is right-handed; its origin.
void frame_from_entity_right(std::uint32_t entity, double* frame, double* origin);
// The current view's 3x3 matrix and origin point.
void view_origin_matrix_get(double* matrix, double* point);
// Two frames (1-based elements) compared: mode 1 the third axes, mode 3 the first two axes, any
// other mode opposite third axes or, failing that, the mode-1 test (which then sets mode 1).
void frames_match(std::int32_t* mode, const double* a, const double* b, std::int32_t* match);
// Keeps the first and last of n points and the length of the polyline through them.
void polyline_length_note(const void* ignored, const std::int32_t* n, const double* points);
void polyline_length_noted(double* first, double* last, double* length);

// ---- Name checks and small routines ------------------------------------------------------------
// The status of a character that a name may not hold.
constexpr std::int32_t NAME_CHAR_REFUSED = -35;
// Checks the name's character at the position (counted from 0) and answers it in character.
// Digits are always accepted; with mode 0 or more, upper-case letters and - . / # _ too, and a
// lower-case letter is made upper-case in the name (status 1). Mode 1 accepts * and + as well,
// mode 2 the at sign, mode 3 * and ?. Anything else: status NAME_CHAR_REFUSED; otherwise 0.
void name_char_check(char* name, const std::int32_t* mode, const std::int32_t* position,
                     std::int32_t* character, std::int32_t* status);
// Checks the length characters of the name: bad 0 when every one is accepted, else 1 (the check
// stops at the first refused). Answers 0.
std::int32_t name_chars_check(const std::int32_t* length, char* name, const std::int32_t* mode,
                              std::int32_t* bad);
// Stops on a negative file status: the caller's message, then the file layer's text for the
// status (none for -999), each through stop_with_message, which in a batch run prints them and
// returns. With the message display set, the host's message hook shows them instead. Answers 0.
std::int32_t file_status_stop(const counted_string* message, const std::int32_t* status);
void file_status_stop_message(const counted_string* message, const std::int32_t* status);
void file_status_message_display_set(bool on);
// The archive writer's flag: set while it writes.
void archive_flag_set(const std::int32_t* value);
std::uint8_t archive_flag();
// The value in exponent form in a field of width characters (width clamped to 7 to 21 in the
// caller's variable): a sign or blank, a digit, the point, width - 7 decimals rounded to the
// nearest, then E, the exponent's sign and two digits (" 1.500E+02" for 150 in 10). Exponents of
// 100 or more are written as 99 with the largest mantissa (9.999...E+99); zero, values that are no
// numbers and values whose exponent lies below -99 keep the template's zero (" 0.000E+00", the
// last with their sign). No zero byte is added.
void real_to_e_field(const double* value, std::int32_t* width, char* field);

// The motion interpreter's output state: the working frame it writes in, the entities whose
// values it starts from, and its defaults.
constexpr std::int32_t MOTION_OUTPUT_FIELD_CHARS = 16;
constexpr std::int32_t MOTION_OUTPUT_FIELDS = 6;
constexpr std::int32_t MOTION_OUTPUT_ENTRIES = 10;
constexpr std::int32_t MOTION_OUTPUT_WORDS = 10;
struct motion_output_state {
    double origin[3];          // the working origin
    double rotation[9];        // the working view rotation, transposed (rows are the axes)
    std::uint32_t entity;      // the entity the output is written for, 0 when none
    std::uint32_t source;      // the motion list the values were read from, 0 when none
    std::uint32_t second;      // the motion run of the model, 0 when none
    std::int32_t value_count;  // values read from the source
    double values[3][3];       // the source's start point and two directions
    double normal[3];          // unit cross product of the two directions
    std::int32_t words[MOTION_OUTPUT_WORDS];                       // 2, 2, 2, 1, 0, 0, 1, 0, 1, 1
    double reals[2];                                               // 100.0 and 1.0
    std::int32_t entries[MOTION_OUTPUT_ENTRIES];                   // 3 each
    char title[MOTION_OUTPUT_FIELD_CHARS];                         // blank
    char fields[MOTION_OUTPUT_FIELDS][MOTION_OUTPUT_FIELD_CHARS];  // blank
    std::int32_t last_word;                                        // 0
    std::uint8_t flag;                                             // 1
};
motion_output_state* motion_output_state_current();
// Copies the working origin and the transposed working view rotation into the state.
void working_frame_copy();
// working_frame_copy, no entity; mode 2 reads the model's motion list and motion run into the
// state, mode 1 forgets them; every mode then sets the defaults.
void motion_output_state_reset(const std::int32_t* mode);
// Selects every level (1 to SESSION_LAYERS_MAX) through the shared model services.
void levels_all_select();
// The names of the two size settings (reals) that size_settings_get reads, and the module's
// constants: the default length in length units, the margin below the kernel's resolution, and
// the factor without a setting.
constexpr const char* SIZE_SETTING_LENGTH = "size_length";
constexpr const char* SIZE_SETTING_FACTOR = "size_factor";
constexpr double SIZE_DEFAULT_LENGTH_UNITS = 5.0;
constexpr double SIZE_MARGIN = 1.0e-9;
constexpr double SIZE_DEFAULT_FACTOR = 0.5;

// ---- The search path of model files ------------------------------------------------------------
// The first file of the base name along the search path of the settings file: a new text
// (mem_free), or null. Each directory whose look-up fails is told with its file-layer status.
using search_path_error_fn = void (*)(std::int32_t status, void* user);
char* search_path_find_file(const char* base_name, search_path_error_fn on_error, void* user);
// Whether the search path's module is active, and its switch (answers the state before).
std::uint8_t search_module_active();
std::uint8_t search_module_activate(std::uint8_t on);

// ---- Links of entities --------------------------------------------------------------------------
// Change notification through the entity's links.
void visit_entity_items(std::uint32_t tag, std::uint32_t owner, std::int32_t mode);
void attachments_for_each(std::uint32_t tag, std::int32_t argument);

// ---- Owners, links and chains -------------------------------------------------------------------
void model_link_forward(const std::uint32_t* tag, std::uint32_t* out);
void model_link_backward(const std::uint32_t* tag, const std::int32_t* row, std::uint32_t* out);
// True when the list members of the entity can be collected.
bool collect_list_members_b(std::uint32_t tag);
// The entity's chain of related entities: a new array (mem_free) and its count.
void get_entity_chain_list(std::uint32_t tag, std::uint32_t** tags_out, std::int32_t* count_out);
struct entity_attribute_tags {
    std::uint32_t tag;
    std::uint32_t** tags_out;
    std::int32_t* count_out;
};
void test_entity_attribute_tag(entity_attribute_tags request);

// ---- Registrations at start-up ------------------------------------------------------------------
void class144_module_init();

// ---- Rule tables --------------------------------------------------------------------------------
struct rule_table;
rule_table* rule_table_find(std::uint32_t container_id, const char* name);  // null when none
rule_table* rule_table_default(std::uint32_t container_id);
// A new temporary table from the parts of a frame (nine doubles).
rule_table* rule_table_from_frame(std::uint32_t container_id, const char* name,
                                  const double* frame_parts);
void rule_table_release(rule_table* table);
std::int32_t rule_table_kind(const rule_table* table);  // 0 or 1
double rule_value_convert(double value, std::uint32_t container_id);
std::uint8_t rule_table_test_a(double value, const rule_table* table, std::uint32_t tag);
std::uint8_t rule_table_test_b(double value, const rule_table* table, std::uint32_t tag);
std::uint8_t rule_table_test_c(const rule_table* table, std::uint32_t tag);
std::uint8_t rule_table_test_d(const rule_table* table, std::uint32_t tag);
// Reports the pending negative status with its two words.
void report_negative_status(const std::int32_t* words);

// ==== Application routines as the text layout calls them =========================================
// Draws the named symbol of the symbol library whose drawing data is given at a point, with an x
// and a y size and an angle (radians).
void symbol_place_draw(const std::int32_t* data, const double at[2], const double* x_size,
                       const double* y_size, const double* angle);

// ==== Text entities as a save meets them =======================================================
// The buffer object of a type-213 text entity (a handle; 0 when it has none): a save writes it as
// a section of its own.
std::uint32_t text_entity_buffer_handle(std::uint32_t entity);

// ==== What the drawing session's start-up calls of later modules
// ================================== The two size settings of the module: the length (the
// setting in the session's length context, at least the kernel's resolution in model units; the
// default length when it is missing or below that resolution by more than the margin) and the
// factor (the setting when it is at least the margin, else SIZE_DEFAULT_FACTOR).
void size_settings_get(double* length, double* factor);
// The session's working frame (kept with the standard views): its origin and view rotation.
void working_frame_get(double origin[3], double rotation[9]);
// The drawing record's view scale block.
void init_view_scale_record();
// The eight standard views (entity tags into views), the viewport regions and the standard
// layouts made with those views.
void standard_views_create(std::uint32_t* views);
void viewport_regions_fill();
void standard_layouts_create(const std::uint32_t* views);
// The frame handle of the entity of the current view slot; 0 when none.
std::uint32_t current_view_frame_handle();
// The annotation values of an entity's parameter record, and their storage into it.
void annotation_record_settings_get(std::uint32_t entity, annotation_settings* out);
void annotation_record_settings_set(std::uint32_t entity, const annotation_settings* record);
// The link update of an entity read under an owner (mode 0 when read from a file), and the same
// for an object that is not an entity: its holder's entity for that owner is updated.
// 1 when a follow-up of the object's class ran, 0 for no object or no follow-up.
std::uint8_t entity_link_update(std::uint32_t entity, std::uint32_t owner_handle,
                                std::int32_t mode);
void entity_owner_link(persistent_object* holder, std::uint32_t owner_handle);
// The name of the model the drawing module works on.
void drawing_name_set(const char* name);
const char* drawing_name();

// Start-of-model routines of the application modules, run when a container's state is set up.
void app_model_start_a();
void app_model_start_f(const std::int32_t* mode);

// ==== The application modules as the facet routines call them ====================================
// The binding pair of a view slot: what the view is bound to (first) and its style (second).
void view_binding_pair_get(std::int32_t slot, std::int32_t* first_out, std::int32_t* second_out);
// The display style code of the entity bound to the slot: 1, 4 or 6.
std::int32_t slot_style_code_get(std::int32_t slot);

// ==== Display values of entities (display_values.cpp) ===========================================
// Each displayable entity keeps one row of nine display values (0 to 8). Value 7 is kept plus 10
// in the row; callers see and give it without the offset. An index outside 0 to 8 is an internal
// error everywhere. An entity without a row reads the defaults, and setting a value gives it a
// row of the defaults first. Value 0 reads and is stored as 0 while the entity's parameter record
// has the kind 3 in its first field.
constexpr std::int32_t DISPLAY_VALUE_COUNT = 9;
std::int32_t entity_display_attr_get(std::uint32_t tag, std::int32_t index);
std::int32_t entity_display_attr_get_ref(const std::uint32_t* tag, const std::int32_t* index);
void entity_display_attr_set(std::uint32_t tag, std::int32_t index, std::int32_t value);
// Row 1 overwritten by the defaults (appended when missing); a new row of the defaults (an entity
// that has one is an internal error); the source's row appended to the target as it is stored
// (a target that has one is an internal error).
void entity_display_attrs_reset(std::uint32_t tag);
void entity_display_attrs_create(std::uint32_t tag);
void entity_display_attrs_copy(std::uint32_t target, std::uint32_t source);
// The process-wide defaults (value 7 without the offset), loaded from an entity's row as it is
// stored (offset included; an entity without a row leaves them), read from eight named byte
// settings (a setting not found leaves its value), and values 0 to 7 saved and restored around
// work that loads them for a while.
std::int32_t display_attr_default_get(std::int32_t index);
std::int32_t display_attr_default_get_ref(const std::int32_t* index);
void display_attr_default_set(std::int32_t index, std::int32_t value);
void display_defaults_load(std::uint32_t tag);
void display_attr_defaults_read_settings();
void display_defaults_save();
void display_defaults_restore();
// Upgrades of older display data, one entity or every view of the current model: a stored value
// 7 below 10 becomes 11; value 2 becomes 1 unless value 1 or 2 is 1; a row made from the older
// five-value form (which is removed) or, for the kind words 2 to 6, from the packed display
// word, which is then rewritten with the level byte (0: state a 1 and level 1).
void display_attr7_upgrade(std::uint32_t tag);
void display_attr7_upgrade_all();
void display_attr2_upgrade(std::uint32_t tag);
void display_attr2_upgrade_all();
void display_attrs_upgrade(std::uint32_t tag, std::uint8_t level_byte);
void display_attrs_upgrade_all(std::uint8_t level_byte);

// ==== The application modules as the view module calls them =====================================
// The entities that belong to an entity bound to a view (the key says which): a count and a list
// the caller frees with mem_free (null for none).
void collect_param_entities(std::uint32_t tag, std::int32_t key, std::int32_t* count_out,
                            std::uint32_t** list_out);
// The three display values applied to the binding, under a guard of its own (d4 of 0 or less
// becomes -1, a negative d5 8, a negative d6 3).
void display_attrs_store(std::int32_t binding, std::int32_t flag, std::int32_t d4, std::int32_t d5,
                         std::int32_t d6);
// The drawing record: the first (32 bytes) cleared, the second (14 doubles) filled from the
// current layout frame in the secondary display mode 2, else from the model's sizes and the
// module's box (app/drawing_record.h).
void drawing_record_init(std::uint8_t first[32], double second[14]);

// ==== The application modules as the regeneration calls them ====================================
// The action for a node that failed in a regeneration: 1 end the regeneration, 2 suppress the
// node, 4 suppress it and every later node. The question is printed with the texts (count of
// them) and answered by the host when it asks; otherwise by the first of 1, 2 and 4 that the
// allowed bits hold. No allowed bit is the generic error.
std::int32_t failure_action_ask(std::uint32_t node_handle, std::int32_t allowed, char* buffer,
                                const char* const* texts, std::int32_t count);
// Empties the registry of entity nodes waiting for change notification before a full
// regeneration; a busy registry reports 600003.
void entity_node_registry_clear();
