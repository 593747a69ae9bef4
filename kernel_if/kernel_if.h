// The program's side of the solid-modelling kernel: the checked wrappers through which most
// callers reach the kernel's numbered entries (kernel_wrappers.h), the error dispatch that
// decides what a failed kernel call does to the program, the callbacks the program hands to the
// kernel library, the status checks of callers that call kernel entries with an error word of
// their own, and the timing of kernel operations.
#pragma once

#include <cstdint>
#include <type_traits>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "entitydb/entity_tag.h"
#include "runtime/stacks.h"
#include "services/objstore/objstore.h"
// The kernel's own entries, for callers that call them directly with an error word of their own
// (kernel_entry_093, told after every compound entity was converted, among them).
#include "services/kernel/kernel.h"
#include "kernel_if/kernel_wrappers.h"

// ---- Error dispatch ----------------------------------------------------------------------------
// Message facilities: 820000 + a kernel error code, and 825000, of which only 825002 is raised
// (a registered handler ran for the code of the failed call).
// Kernel codes 1 to this one have a text of their own (a higher code is reported all the same).
constexpr std::int32_t KERNEL_TEXT_CODES = 1067;
// Codes that kernel_ignore_errors takes at most (one word of its array ends the list).
constexpr std::int32_t KERNEL_IGNORE_LIMIT = 255;

// A handler of the dispatch: the kernel error code it answers, an argument word, and the routine
// called with the argument word before 825002 is raised. The table stays its caller's.
struct kernel_error_handler {
    std::int32_t code;
    std::int32_t argument;
    void (*routine)(std::int32_t argument);
};

// What a nonzero kernel error word does, in this order: 1065 (a program error passed through a
// callback during the call) re-raises the pending error; a code in the handler table runs the
// first such handler and raises 825002; a code on the ignore list returns; any other code is
// reported as 820000 + code. Every path but the ignore list unwinds. 0 does nothing.
void kernel_error_dispatch(std::int32_t code);
// Prints the kernel's context of the failure and raises 820000 + code.
[[noreturn]] void report_kernel_error(std::int32_t code);
// Registers the texts of the codes 820000 + kernel code; the reporters of kernel errors call it,
// as does any module that raises such a code itself. Later calls do nothing.
void kernel_errors_register();
// The one-shot ignore list: the codes that the next checked kernel call may answer without an
// error. The array stays the caller's until that call returns; the call empties the list.
// Returns the count.
std::int32_t kernel_ignore_set(std::int32_t count, const std::int32_t* codes);
// The same from a list of codes ended by a 0 argument, copied into the module's own array:
// kernel_ignore_errors(22, 1032, 0). Returns the number of codes (at most KERNEL_IGNORE_LIMIT).
std::int32_t kernel_ignore_codes(const std::int32_t* codes, std::int32_t given);
template <typename... More>
std::int32_t kernel_ignore_errors(std::int32_t code, More... more) {
    static_assert((std::is_integral_v<More> && ...), "kernel codes are integers");
    static_assert(sizeof...(More) <= KERNEL_IGNORE_LIMIT, "too many kernel codes to ignore");
    const std::int32_t codes[] = {code, static_cast<std::int32_t>(more)...};
    return kernel_ignore_codes(codes, static_cast<std::int32_t>(sizeof...(More)) + 1);
}
// The handler table as a pair of count and table; the setter returns the count.
void get_kernel_error_handlers(std::int32_t* count, const kernel_error_handler** table);
std::int32_t set_kernel_error_handlers(std::int32_t count, const kernel_error_handler* table);
// The text routine of facility 820000: the text of kernel code (code - 820000) for codes 1 to
// KERNEL_TEXT_CODES, null otherwise.
const char* kernel_error_message_text(message_code code, const void* unused);
// Registers facility 825000 (once).
void register_kernel_messages();
// Registers facility 825000 and hands the kernel library the error callback and the two memory
// callbacks. Start-up runs it once, after the diagnostics and the heap, before the first kernel
// call.
void kernel_callbacks_register();
// The error callback: prints the failure the kernel tells and raises its message (0 for no
// error: returns 0).
std::int32_t kernel_error_callback(kernel_error_record* record);
// The memory callbacks: a block of the pooled heap, given and taken back under an error guard
// whose handler (kernel_callback_unwind_stop) hands an error of the heap to the kernel, so that it
// never unwinds straight through the kernel's own frames.
void* kernel_memory_alloc_callback(std::int32_t size);
void kernel_memory_free_callback(void* block);
void kernel_callback_unwind_stop(message_code code, void* argument);

// ---- Status checks -----------------------------------------------------------------------------
// States of a kernel status: 0 no error; 1 a notice (the operation may go on); 3 an error handed
// back to the caller; 4 the run stops with the status text; 5 the operation is abandoned with
// command status 671027; 6 the operation is abandoned; 7 handed back to the caller (code 952).
// In output modes other than 2, states 5 and 6 end in a kernel error report instead.
constexpr std::int32_t KERNEL_STATE_NONE = 0;
constexpr std::int32_t KERNEL_STATE_NOTICE = 1;
constexpr std::int32_t KERNEL_STATE_ERROR = 3;
constexpr std::int32_t KERNEL_STATE_STOP = 4;
constexpr std::int32_t KERNEL_STATE_ABANDON_REPORTED = 5;
constexpr std::int32_t KERNEL_STATE_ABANDON = 6;
constexpr std::int32_t KERNEL_STATE_CALLER = 7;
// Characters of the status text (a terminating NUL follows), and the cap in output mode 1.
constexpr std::int32_t KERNEL_STATUS_TEXT_SIZE = 256;
constexpr std::int32_t KERNEL_STATUS_TEXT_SHORT = 80;
// The operation-limit word at which every state but 0 and 7 becomes 5.
constexpr std::int32_t KERNEL_OPERATION_LIMIT = 40;

// The state of a kernel status with its consequence: returns the state for 0, 1, 3 and 7; state
// 4 stops the run (or answers 4 when the exit mode does not end it); states 5 and 6 abandon the
// operation in output mode 2 and answer what the abandon answers; otherwise they are reported
// as kernel errors, which unwinds.
std::int32_t check_kernel_status(const std::int32_t* status);
// Sets the state and the status text of a nonzero status, prints the kernel's context where the
// state asks for it, and breaks the text into lines.
void report_kernel_status(const std::int32_t* status);
// 0 sets the state to 0; any other status goes to report_kernel_status. No consequence follows.
void kernel_status_note(const std::int32_t* status);
// The rule for codes without a case of their own: by the name of the kernel routine that failed.
void kernel_status_by_routine(const std::int32_t* status);
// The state, text and length of the last status reported.
std::int32_t kernel_status_state();
const char* kernel_status_text(std::int32_t* length);
// The operation word that callers set before an operation whose kernel status is checked
// (0 to 14 are told apart; the rules set 9 after codes 900, 901, 947 and 948).
std::int32_t kernel_status_operation_get();
void kernel_status_operation_set(std::int32_t operation);
// The output mode is 1 when the global mode word (runtime/hooks.h) is 1, else 2 when the output
// word is 2, else 0. The output word and the operation-limit word are kept here: an interactive
// host sets them; the batch program leaves them 0.
void kernel_status_output_word_set(std::int32_t word);
void kernel_status_operation_limit_set(std::int32_t word);
// The class word of the display pipeline that chooses the text of code 967 (surface classes
// 4001 to 4008, -1, -2, -3).
void kernel_status_display_class_set(std::int32_t word);

// ---- Timing of kernel operations ---------------------------------------------------------------
// Mode 0 off, 1 detailed (a line with the times of each operation), 2 simple (the whole-operation
// timer only). Returns the mode.
std::int32_t kernel_timing_mode_set(std::int32_t mode);
std::int32_t kernel_timing_mode_get();
// Starts the timing of an operation with its label; stop ends it (and prints its line in mode 1).
void kernel_timing_start(std::int32_t label);
void kernel_timing_stop();
// The display part of an operation, called in pairs by the display pipeline.
void kernel_timing_display_start();
void kernel_timing_display_stop();
void kernel_timing_reset();
// CPU and wall seconds of the whole-operation timer, then of the display timer; zeros before the
// timers exist.
void kernel_timing_read(double reading[4]);

// ---- The kernel interface as the entity database calls it ------------------------------------
// The global session mode, 0 to 5.
std::int32_t get_session_mode();
// get_entity_curve_data of the entity by address (answers 0).
std::int32_t get_entity_geometry(const std::uint32_t* entity, std::int32_t* kind, double* first,
                                 double* second, double* direction, double* first_length,
                                 double* second_length);
// Creates the facet settings record with its defaults and registers its callbacks and entity
// kinds, once.
void facet_module_init();
// ---- Per-container module state and unit kind (container_state.cpp) -------------------------
// Module globals registered in three area sets follow the containers: set 1 is saved when a
// container stops being current and restored when it becomes current again, set 2 the same for
// the second current container, set 3 goes only into undo snapshots. An area is whole 32-bit
// words of a module global; a table of areas ends with a null address.
constexpr std::int32_t STATE_AREA_SETS = 3;
struct state_area {
    void* address;
    std::int32_t length;  // bytes, a multiple of 4
    std::int32_t offset;  // in the set's baseline, filled by state_area_set_layout
};
struct state_area_set {
    state_area* table;
    std::int32_t count;
    std::int32_t total;  // bytes of all areas
};
// Lays the areas out in the set's baseline, which it takes from their present contents; a
// misaligned area is an internal error. Set 1 holds the unit code and factor until a module lays
// it out otherwise.
void state_area_set_layout(state_area* table, std::int32_t set);
const state_area_set* state_area_set_of(std::int32_t set);
// A new pool-1 block with each area's contents at its offset.
void* state_baseline_copy(std::int32_t set);
// Once per run, before the first archive runs: the baselines of the three sets, taken while the
// template container opened with these arguments is current.
void state_baselines_take(const char* name, std::int32_t mode, std::int32_t word,
                          std::uint8_t byte);
// The saved state of a set as runs against the baseline, into *record (a pool-1 block reused
// when not null, grown and shrunk as needed); decode restores the areas from a record. Damaged
// records (a zero run, a run past its area or past the record, another set's size) are internal
// errors.
void state_encode(std::int32_t set, const void* baseline, void** record);
void state_decode(const void* record);
void state_decode_bytes(const void* record, std::int32_t length);
// Called with the old current (second current) container when another becomes current, and with
// a nonzero container that has just become current (second current). Nothing happens while the
// baselines are being taken or for a container the store does not know; a container with no
// saved state yet gets the baseline.
void container_state_save_current(std::uint32_t container_id);
void container_state_save_second(std::uint32_t container_id);
void container_state_save_second_p(const std::uint32_t* container_id);
void container_state_restore_current(std::uint32_t container_id);
void container_state_restore_second(std::uint32_t container_id);
void container_state_restore_second_p(const std::uint32_t* container_id);
// Forgets the saved states of a container.
void container_side_record_forget(std::uint32_t container_id);
// Journal snapshots of set 2 (when there is a second container), set 1 (when there is a current
// one) and set 3 (when laid out).
void state_undo_snapshot(std::uint32_t second_id, std::uint32_t current_id);
// Unit kind 0 (unit code 1, factor 25.4) or 1 (unit code 2, factor 1.0) of a container, kept in
// its settings record and in the container's own copy of the unit globals; any other kind is an
// internal error.
void container_unit_kind_set(std::uint32_t container_id, std::int32_t kind);
std::int32_t entity_unit_kind(std::uint32_t container_id);
// The unit globals of the current container.
std::int32_t current_unit_code();
double current_unit_factor();
// Resets the application modules' unit state; a kind (0 or 1; 2 keeps the present one) other than
// the present one selects its unit system.
void container_units_refresh(std::int32_t kind);
// Sets up the application modules' state for a container (made current meanwhile): its name and
// the file name without folder (an unsplittable name is an internal error), its mode (6 with the
// int flag), and the start-of-model steps of the application and feature services.
void container_app_state_setup(std::uint32_t container_id, std::uint8_t quiet,
                               std::int32_t int_flag, std::uint8_t byte_flag);
// The two name buffers the set-up fills.
struct counted_string;
const counted_string* container_name_current();
const counted_string* container_name_second_part();

// ---- The kernel interface as the display pipeline calls it --------------------------------------
// The first and second kernel item lists of an entity (a: the edges, b: the faces of a body) as
// entity handles in the entity's context: a new array (freed by the caller with mem_free) and its
// count. An entity without a kernel tag gives a count of 0 without asking the kernel; a null
// items_out asks only the count.
void get_entity_items_list(std::uint32_t entity, std::int32_t* count_out, std::int32_t** items_out);
void get_entity_items_list_b(std::uint32_t entity, std::int32_t* count_out,
                             std::int32_t** items_out);
// The same for any of the kernel's item queries of an entity's kernel tag (kernel_entity_items_a
// to _d).
using kernel_items_fn = std::int32_t (*)(std::int32_t tag, std::int32_t* count,
                                         std::int32_t** items);
void entity_kernel_items(std::uint32_t entity, kernel_items_fn items, std::int32_t* count_out,
                         std::int32_t** items_out);

// ==== The kernel interface as the accessor, curve and exporter layers call it ===================
// Kernel tags are 32-bit ints. The checked wrappers these layers call are those of
// kernel_wrappers.h; the services its callers only name answer from the interface's state
// (named_services.cpp).

struct curve_evaluator;  // the curve layer's evaluator of one curve
struct spline_record;    // the curve layer's rational B-spline

// ---- Kernel lists and items of entities -------------------------------------------------------
// The related kernel entities of a kind as a new array (mem_free; null when none) and count.
void kernel_entity_list_to_array(std::int32_t tag, std::int32_t kind, std::int32_t** array_out,
                                 std::int32_t* count_out);
// The entity's kernel items (b and a in that order of names) as entity handles appended to an
// int list; nothing for none.
void put_entity_items_in_list(std::uint32_t entity, std::int32_t list);
void put_entity_items_in_list_b(std::uint32_t entity, std::int32_t list);

// ---- Kernel-backed entities ---------------------------------------------------------------------
// The kernel class code of the entity's surface (4001 and up); 0 when none, -1 for an entity not
// backed by the kernel.
std::int32_t get_entity_class_code(std::uint32_t entity);
std::int32_t get_entity_class_code_p(const std::uint32_t* entity);
// The curve kind of a kernel-backed entity (3001 to 3009); 0 when none.
std::int32_t get_entity_kind_code(std::uint32_t entity);
std::int32_t get_entity_kind_code_p(const std::uint32_t* entity);
// The kernel's sense flag of the entity's kernel object; answers the kernel error word.
struct kernel_sense_query {
    std::uint32_t entity;
    std::int32_t* flag_out;
    std::int32_t* work_a;
    std::int32_t* work_b;
};
std::int32_t kernel_face_sense_query(kernel_sense_query query);
// The end points and the reference point of a compound entity's kernel curve.
void get_entity_centre(std::uint32_t entity, const std::int32_t* mode, double* start_out,
                       double* end_out, double* reference_out);
// The circle record of an entity of kind 3002: its kind words and its geometry.
void get_entity_frame_record(std::uint32_t entity, std::int32_t* kind_out, double* geometry_out);
// The frame record of a kernel edge entity's curve (archive/entries.h): a line segment (kind 3),
// a circle (kind 5: its range, its radius as both radii, its frame by rows and its centre in that
// frame) or an ellipse arc (kind 6); status 10 for a curve of another kind, else 0. The edge's
// curve data is loaded first, its kernel status checked under operation 7. Answers 0.
struct curve_kind_record;
struct curve_data_record;
constexpr std::int32_t CURVE_FRAME_OTHER_KIND = 10;
std::int32_t entity_curve_frame_record(std::uint32_t entity, curve_kind_record* kind_out,
                                       curve_data_record* geometry_out, std::int32_t* status_out);
// The first vector (a circle's centre) and the first length (its radius) of the edge's curve.
void get_entity_geometry_part_a(std::uint32_t entity, double* centre_out);
void get_entity_geometry_part_b(std::uint32_t entity, double* radius_out);
// The circle of a compound entity of kernel class 4002 or 4003 (a cylinder or cone face): the
// frame its axis gives (9 doubles), the axis point, the radius and the axis direction, in model
// units; flag 1, or 0 (outputs untouched) for an entity that is not a face of the class given.
void kernel_circle_data_get(std::uint32_t entity, std::int32_t class_code, double* frame_out,
                            double* point_out, double* radius_out, double* normal_out,
                            std::int32_t* flag_out);
// An evaluator of the kernel curve of a compound entity of subtype 3; a nonzero error means no
// usable evaluator (what came back is still freed by the caller).
void curve_evaluator_from_kernel(const std::uint32_t* entity, const std::int32_t* settings,
                                 curve_evaluator** evaluator_out, std::int32_t* sense_out,
                                 std::int32_t* error_out);
// The spline of a kernel curve over the interval (the caller takes it over); null on an error.
spline_record* curve_spline_from_kernel(const std::int32_t* kernel_curve, const double* interval,
                                        const std::int32_t* settings, std::int32_t* error_out);
// The 13 conic parameters of a kernel-backed conic entity over the interval t0 to t1, in the
// conic's own frame (its first axis, its second axis, its normal): the interval, the plane offset
// of the centre, the two end points and the centre in the plane, the two semi-axes (a circle's
// radius twice), and the sine 0 and cosine 1 of the first axis. All 0 when the kernel's curve
// has no circle or ellipse record.
void kernel_conic_record_of_entity(std::uint32_t entity, double t0, double t1, double* record);
// The curve geometry of a compound entity of subtype 3 by its kernel kind, in the layout of the
// curve record it answers as: a line (0, 1, its two ends) or an arc (its angles, its centre in
// the frame of its normal, its radius, that frame by rows); status COMPOUND_CURVE_OTHER_KIND for
// another kind, 0 when loaded. The parameter interval of such a member is the kernel curve's
// (get_entity_parameter_interval).
constexpr std::int32_t COMPOUND_CURVE_OTHER_KIND = 10;
void compound_curve_geometry_load(std::uint32_t entity, std::int32_t* header_out,
                                  double* geometry_out, std::int32_t* status_out);
// 1 for an entity of subtype 4 linked to a class-5 entity, or of subtype 3 whose kernel curve is
// a circle (3002); else 0.
void entity_is_circular(std::uint32_t entity, std::int32_t* flag_out);
// Removes the knots that can go without changing the curve; flag 1 when any was removed.
void spline_knots_remove_redundant(spline_record* spline, std::int32_t* flag_out);
// Calls the routine with each of the entity's kernel items (of both item lists, read from the
// kernel 100 at a time); the record's first word becomes 0. The second form passes a data word.
using kernel_item_visit_fn = void (*)(const std::uint32_t* item);
void visit_entity_list(const std::uint32_t* entity, kernel_item_visit_fn visit,
                       std::int32_t* record);
using kernel_item_data_fn = void (*)(std::uint32_t item, std::int32_t data);
void visit_entity_list_with_data(std::uint32_t entity, kernel_item_data_fn visit,
                                 std::int32_t data);
// 1 when the identity keys of the kernel entity's items (edges, then faces) are all distinct.
std::int32_t collect_entity_item_tags(const std::uint32_t* kernel_tag);
// The entity of the kernel item one step up from the entity's kernel entity, in the entity's
// context; 0 when it has no kernel entity or none is found.
std::uint32_t entity_related_entity(std::uint32_t entity);
// The checks of classes 10 and 26 in deferred processing; they only update.
std::int32_t kernel_class_checks(const std::uint32_t* entity);
// The kernel side's update of a changed class-81 entity in deferred processing; nonzero asks for
// the object sets to run again.
std::int32_t kernel_class81_update(const std::uint32_t* entity);
// Re-creates the members of a group for the kernel objects related to the kernel tag.
void group_members_rebuild(const std::uint32_t* group, const std::int32_t* kernel_tag,
                           std::int32_t* status_out);
// base plus (or minus) the entity's shift amount times the period, wrapped into [0, period)
// (param_shift_to_original and param_shift_to_current); base when the entity has none.
struct param_shift_request {
    std::uint32_t entity;
    double period;
    double base;
};
double entity_param_shift_get(param_shift_request request);
double entity_param_shift_inverse_get(param_shift_request request);
// The container's second container, 0 when none; an entity mapped into the second current
// container, 0 when it cannot be.
std::uint32_t container_second_of(std::uint32_t container_id);
std::uint32_t entity_map_to_second(std::uint32_t entity);

// ---- Densities ------------------------------------------------------------------------------------
// The default density: its unit kind and value.
void default_density_get(std::int32_t* kind_out, double* value_out);
// The three density factors to kilograms per cubic metre: from pounds per cubic inch
// (27679.899962366486), pounds per cubic foot (16.01846062636949) and grams per cubic centimetre
// (1000.0). Answers 0; the array form gives them in that order.
std::int32_t density_unit_factors_get(double* per_cubic_inch, double* per_cubic_foot,
                                      double* per_cubic_centimetre);
void kernel_unit_factors(double* factors_out);
void kernel_default_density_value(double* value_out);
void kernel_display_index_default(std::int32_t* index_out);

// ---- Kernel bodies to compound entities ---------------------------------------------------------
// Makes a compound entity (class 70) of each face (subtype 2) and then each edge (subtype 3) of the
// kernel body, each with the source entity's first property, further properties and display
// words. The first maker gives the new entities their class defaults, the second (_b) restores
// what their kernel objects record. 0, or the kernel's code of a kernel error that stopped the
// transfer (the last error code less 820000); the status word gets the same.
std::int32_t body_items_to_entities(std::uint32_t entity, const std::int32_t* body,
                                    std::int32_t* status_out);
std::int32_t body_items_to_entities_b(std::uint32_t entity, std::int32_t body);
// The body's own compound entity (subtype 0, second maker) with its faces and edges; the status
// of the transfer goes to check_kernel_status. Answers what that answers.
std::int32_t body_entity_with_items(const std::int32_t* body, std::uint32_t* entity_out);

// ---- Module values ------------------------------------------------------------------------------
// The module's error state (a unit code, 1 to 3 naming a density factor, and its value), its
// double and its word, as the routines that set them left them (all 0 before).
void get_error_state_values(std::int32_t* code_out, double* value_out);
void module_double_get(double* value_out);
void module_word_get(std::int32_t* word_out);
void error_state_values_set(std::int32_t code, double value);
void module_double_set(double value);
void module_word_set(std::int32_t word);

// ---- Marker attributes of entities --------------------------------------------------------------
// The kernel interface's two marker attributes (one int each): 1 when the entity has a value of
// either. The hook attribute: when the entity has it, the first related object of the entity's
// model node is looked up. Both answer 0 for an entity without them.
std::uint32_t kernel_marker_key_a();  // attribute key words
std::uint32_t kernel_marker_key_b();
std::uint32_t kernel_hook_key();
std::int32_t entity_has_either_attribute(std::uint32_t entity);
std::int32_t entity_attribute_hook(std::uint32_t entity);
// Takes one use off the graphic definition that the placed definition (class 10) names; when no
// other placed definition of the current model (subtype 1 aside) names it and no use is left, the
// definition is removed. Answers 0.
std::int32_t definition_name_release(std::uint32_t entity);

// ---- Identifier tables --------------------------------------------------------------------------
// Items filed under ids from id_first to id_last; ids given back are handed out again first (the
// last given back first), at most 1024 of them are kept for that.
struct id_slot_table {
    std::int32_t id_first = 1;
    std::int32_t id_last = 2147483647;
    std::int32_t id_next = 1;  // the next id never handed out
    int_stack freed{};         // ids given back (4-byte elements)
    int_stack slot_items{};    // item pointers by id (count: one past the highest id filed)
};
void id_slot_table_init(id_slot_table* table);
// Files the item and answers its id; 0 for a null item (and when every id is in use).
std::int32_t id_slot_table_add(id_slot_table* table, void* item);
// The item filed under the id; null for an id not in use.
void* id_slot_table_item(const id_slot_table* table, std::int32_t id);
// Gives the id back for reuse.
void id_slot_table_release(id_slot_table* table, std::int32_t id);
// The names the curve evaluators know the table by.
using id_table = id_slot_table;
inline void id_table_init(id_table* table) {
    id_slot_table_init(table);
}
inline std::int32_t id_table_add(id_table* table, void* pointer) {
    return id_slot_table_add(table, pointer);
}
inline void id_table_release(id_table* table, std::int32_t id) {
    id_slot_table_release(table, id);
}

// ---- Record layouts -------------------------------------------------------------------------------
// A field of a record laid out in words: its kind (the caller's) and its size in bytes, a whole
// number of words; the layout gives each field its offset, running from 0.
struct record_field {
    std::int32_t kind;
    std::int32_t size;
    std::int32_t offset;
};
// Lays out the count fields and answers the record's size; a size that is no whole number of
// words is an internal error.
std::int32_t record_layout_compute(record_field* fields, std::int32_t count);

// ---- The kernel interface as the model files call it --------------------------------------------
// 0 for a curve that is not closed; nonzero otherwise (flag 1 for closed edges of kinds 5305 and
// 5308).
std::int32_t entity_closed_test(const std::uint32_t* entity, std::int32_t* flag);

// ==== Text pick geometry ========================================================================
// Used by the hit test of text entities and by the text layout's box test.
struct text_mode_record {
    std::int32_t mode;  // 1 or 2
};
// The text entity's line count (the first field + 1, 1 when negative, at most 3) and mode (the
// second field, 1 to 2), from its packed words.
void text_mode_fields_get(const std::uint32_t* entity, std::int32_t* line_count,
                          text_mode_record* mode);
// Four doubles of the entity's class-13 rows, one per output.
void text_values_get(const std::uint32_t* entity, double* a, double* b, double* c, double* d);
// The first of the four is a scale; the other three come back multiplied by it.
void text_scaled_values_get(const std::uint32_t* entity, double* a, double* b, double* c);
// Moves a 2D position from one text line to the next.
void text_pick_pen_step(const text_mode_record* mode, const double* p, const double* q,
                        const double* r, const double* s, double position[2]);
// The four corners of a rotated text box: origin (2), angle, size (width, height, depth); out
// 8 doubles, corner 1 to 4.
void text_box_corners(const double origin[2], const double* angle, const double size[3],
                      double corners[8]);
// Reads the glyph record of a character from the font file unit into the module's glyph buffer;
// nothing is read when the seek fails. The unit and record length are the module's.
void font_glyph_record_read(const std::int32_t* code);
void font_glyph_unit_set(std::int32_t unit, std::int32_t record_length);
const std::int16_t* font_glyph_buffer();
// Splits a parameter range on the unit period into one or two ranges (2 doubles each).
void parameter_range_split(const double range[2], double* ranges_out, std::int32_t* count_out);

// ---- The kernel's session around a restore -------------------------------------------------------
// The set-up step before a guarded restore (the text names the caller): a stream that an
// interrupted call left open is closed and the session's pending work forgotten.
constexpr const char* KERNEL_RESTORE_TEXT = "restore";
void kernel_session_prepare(const char* text, std::int32_t a, std::int32_t b, std::int32_t c);
// mode 0: starts the session of a newly restored model; mode 1: answers nonzero when the session
// has work left from the restore (none with this kernel's one stored form).
std::int32_t kernel_session_reset(std::int32_t mode);
// The restore is over: the kernel closes what it kept open for it.
void kernel_session_finish();
// The session settings reset for a newly current model (kind 2: a model with a drawing).
void session_settings_reset(std::int32_t kind);

// ---- Placed definitions -----------------------------------------------------------------------
// The definition object of a type-138 entity (a handle; 0 when it has none).
std::uint32_t definition_of_138(std::uint32_t handle);
// Loads the current listing settings and brings the occurrence tree of the container's owner
// (container 0: the current one) in line with their display mode and switch. Model files call it
// when a model's listing settings change.
void occurrence_settings_apply(const std::uint32_t* container_id);
// Orders two entities by their member numbers (a negative handle stands for its own number): the
// result is NUMBERS_NONE when neither has a number, NUMBERS_FIRST_LATER when only the second has
// one or the second's is lower, NUMBERS_FIRST_EARLIER when only the first has one or the first's
// is lower, NUMBERS_EQUAL for equal numbers. Answers the first number when both have one, else 0.
constexpr std::int32_t NUMBERS_NONE = 0;
constexpr std::int32_t NUMBERS_FIRST_EARLIER = 1;
constexpr std::int32_t NUMBERS_EQUAL = 2;
constexpr std::int32_t NUMBERS_FIRST_LATER = 3;
std::int32_t container_numbers_compare(const std::uint32_t* first, const std::uint32_t* second,
                                       std::int32_t* result_out);

// ---- Kernel entity routines as the graphic definitions reach them
// --------------------------------
struct definition_key;
// Every placed definition (class 10) of the current model whose property word is 0 and whose first
// definition key equals the key gets the reference appended and is written to the display-list
// file.
void definition_placements_mark(const definition_key* key, const std::uint32_t* reference);
// 1 when one of the entity's definition keys equals the key.
std::int32_t entity_has_definition_key(const std::uint32_t* entity, const definition_key* key);
// The text of a message code, cut to 132 characters (a zero byte behind it only when the string
// has room); a code without a text gets one that names its number.
void message_code_text(const std::int32_t* code, counted_string* text_out);
// 1 when the code is 641061.
std::int32_t code_equals_641061(const std::int32_t* code);

// ==== Entity queries over the kernel ============================================================
// Kernel-backed entities are entities of class 70 whose first data word is a kernel tag
// (subtype 0 a body, 2 a face, 3 an edge). Answers are in the system's terms: kernel tags become
// entity handles in the context of the queried entity, points and lengths are multiplied by the
// entity's unit factor, and for an occurrence they are carried through its placement first
// (directions only turn). Kernel failures unwind through the checked wrappers; kernel lists and
// arrays made on the way are freed also then.

// The kernel tag of the entity (of its target for an occurrence; 0 when the target is missing or
// a stub). 0 and -1 both mean that there is no kernel entity.
std::int32_t entity_kernel_tag(std::uint32_t entity);
// The class code of the edge's curve (third word of its property 6): -1 for an entity that is no
// kernel edge entity, 0 when the kernel answers no curve.
std::int32_t get_entity_curve_class(std::uint32_t entity);
std::int32_t get_entity_curve_class_p(const std::uint32_t* entity);
// The class of the surface of a derived face (4008) is that of its base surface.
std::int32_t get_entity_base_class_code(std::uint32_t entity);
std::int32_t get_entity_base_class_code_p(const std::uint32_t* entity);
// 5601, 5602 or 5604 as the kernel answers; the by-address form also stores it.
std::int32_t get_entity_body_type(std::uint32_t entity);
std::int32_t get_entity_body_type_p(const std::uint32_t* entity, std::int32_t* type_out);
// The kernel's edge code as a flag: 5305 and 5308 set it (answer 1); 5301, 5302 and 5306 clear
// it (answer 0); any other code clears it and answers 1.
std::uint8_t get_entity_edge_code_flag(std::uint32_t entity, std::uint8_t* flag_out);
std::int32_t get_entity_edge_code_flag_p(const std::uint32_t* entity, std::int32_t* flag_out);
// The error word of the kernel's check of the entity; the by-address form's flag is 1 when the
// check's result is nonzero.
std::int32_t entity_kernel_test(std::uint32_t entity, std::int32_t* result_out,
                                std::int32_t* word_a, std::int32_t* word_b);
std::int32_t entity_kernel_test_p(const std::uint32_t* entity, std::int32_t* flag_out,
                                  std::int32_t* word_a, std::int32_t* word_b);
// 1 when the face runs with its surface as the surface itself is oriented, else 0.
std::uint8_t entity_sense_agrees(std::uint32_t entity);
std::int32_t entity_sense_agrees_p(const std::uint32_t* entity);

// An edge's curve: kind; first vector a point (centre, start); second vector a direction
// (normal, axis) or, for kinds 3004 and 3006, the end point; a reference direction; two lengths.
// The ends are exchanged when the edge runs against its curve.
void get_entity_curve_data(std::uint32_t entity, std::int32_t* kind, double* first,
                           double* second, double* direction, double* first_length,
                           double* second_length);
void get_entity_geometry_part_a_p(const std::uint32_t* entity, double* first_out);
void get_entity_geometry_part_b_p(const std::uint32_t* entity, double* length_out);
// The two end points as the kernel gives them (no exchange by sense), placed and scaled.
void get_entity_end_points(std::uint32_t entity, double* start_out, double* end_out);
void get_entity_end_points_p(const std::uint32_t* entity, double* start_out, double* end_out);
// A new line entity through those two points.
void entity_end_points_line_create(const std::uint32_t* entity, std::uint32_t* line_out);
// The edge's parameter interval (not scaled); answers the kernel's error word.
std::int32_t get_entity_parameter_interval(std::uint32_t entity, double* interval_out);
std::int32_t get_entity_parameter_interval_p(const std::uint32_t* entity, double* interval_out);

// A surface as the entity sees it: class (0: none), origin, axis, two lengths and the surface's
// orientation byte.
struct kernel_surface_data {
    std::int32_t class_code;
    double origin[3];
    double axis[3];
    double first_length;
    double second_length;
    std::uint8_t orientation;
};
void surface_data_get(std::uint32_t entity, std::int32_t surface, kernel_surface_data* out);
void get_entity_surface_data(std::uint32_t entity, kernel_surface_data* out);
// The base surface of the face's derived surface; base_out is written only when there is one.
void get_entity_base_surface_data(std::uint32_t entity, kernel_surface_data* out,
                                  std::int32_t* base_out);
// Answers the class; flag 0 for cylinders, cones and tori, 1 for every other answer.
std::int32_t entity_surface_class_flag_p(const std::uint32_t* entity, double* origin_out,
                                         double* axis_out, std::int32_t* flag_out);
// A plane face: origin, normal (against the face's sense when they disagree) and 1; else 0.
void get_entity_plane_p(const std::uint32_t* entity, double* origin_out, double* normal_out,
                        std::int32_t* is_plane_out);

// Boxes of six doubles (minimum corner, maximum corner). Types 0 and 2 place an occurrence's box
// after scaling (unscaled placements, two forms), type 3 before; any other type is an error.
void get_entity_box_of_type(std::uint32_t entity, std::int32_t type, double* box);
void get_entity_box_scaled(std::uint32_t entity, double* box);
void get_entity_box_type2(std::uint32_t entity, double* box);
void get_entity_box_type3(std::uint32_t entity, double* box);
void get_entity_box_scaled_p(const std::uint32_t* entity, double* box);
void get_entity_box_type2_p(const std::uint32_t* entity, double* box);
void get_entity_box_type3_p(const std::uint32_t* entity, double* box);
void get_entity_box_centre_p(const std::uint32_t* entity, double* point_out);

// The items put into the list: c the edges of a face, d the faces of an edge.
void put_entity_items_in_list_c(std::uint32_t entity, std::int32_t list);
void put_entity_items_in_list_d(std::uint32_t entity, std::int32_t list);
void put_entity_items_in_list_p(const std::uint32_t* entity, const std::int32_t* list);
void put_entity_items_in_list_b_p(const std::uint32_t* entity, const std::int32_t* list);
void put_entity_items_in_list_c_p(const std::uint32_t* entity, const std::int32_t* list);
void put_entity_items_in_list_d_p(const std::uint32_t* entity, const std::int32_t* list);
// For each edge of the face (only those in the selection list), the face across it appended to
// the list; an edge of more than two faces (or, with a selection, of other than two) is an error.
void entity_neighbours_to_list(std::uint32_t entity, std::int32_t list);
void entity_neighbours_to_list_p(const std::uint32_t* entity, const std::int32_t* list);
void entity_neighbours_in_list(std::uint32_t entity, std::int32_t selection, std::int32_t list);
// The faces of a wall as the face chains walk them: the edges of a face and the faces next to it
// (the items and neighbours above), the kind of an edge's curve (3002 circular), and the curves in
// which a kernel plane (kernel units) cuts a face: a new tag list of free kernel curves, one per
// connected run of the cut, and their number (0 when the plane misses the face). The flag is the
// caller's and changes nothing. Answers the kernel's error word, which is left to the caller: a
// face that a plane does not cut in one curve is a case the caller handles.
inline void face_edges_list(std::int32_t list, std::uint32_t face) {
    put_entity_items_in_list_c(face, list);
}
inline void entity_adjacent_faces(std::uint32_t face, std::int32_t list) {
    entity_neighbours_to_list(face, list);
}
inline std::int32_t edge_geometry_kind(std::uint32_t edge) {
    return get_entity_kind_code(edge);
}
std::int32_t face_plane_section(std::int32_t plane, std::uint32_t face, std::int32_t flag,
                                std::int32_t* count_out, std::int32_t* list_out);
// Boundary items of a face (5401 and 5402) and their entities.
std::int32_t count_entity_bounds_kind_b(std::uint32_t entity);
std::int32_t count_entity_bounds_not_kind_a(std::uint32_t entity);
std::int32_t count_entity_bounds_kind_b_p(const std::uint32_t* entity);
std::int32_t count_entity_bounds_not_kind_a_p(const std::uint32_t* entity);
void entity_first_bound_members_to_list(std::uint32_t entity, std::int32_t list,
                                        std::uint8_t* flag_out);
void entity_first_bound_members_to_list_p(const std::uint32_t* entity, const std::int32_t* list,
                                          std::int32_t* flag_out);
void entity_bound_member_lists(std::uint32_t entity, std::int32_t lists, std::int32_t* count_out);
void entity_bound_member_lists_p(const std::uint32_t* entity, const std::int32_t* lists,
                                 std::int32_t* count_out);
void entity_shared_bound_members_to_list(std::uint32_t face, std::uint32_t entity,
                                         std::int32_t list);
void entity_shared_bound_members_to_list_p(const std::uint32_t* face, const std::uint32_t* entity,
                                           const std::int32_t* list);

// The session mode word (0 to 5; set_session_mode refuses others with -1) and flag byte.
std::int32_t set_session_mode(std::int32_t mode);
std::int32_t session_mode_is_1();
std::int32_t session_mode_is_2();
std::uint8_t get_mode_flag_byte();
std::uint8_t set_mode_flag_byte(std::int32_t value);

// ==== Kernel attributes of entities and parameter grids =========================================
// Values kept on kernel entities under attribute definitions found by code: 8014 and 8003 an
// integer and four reals, 8015 one real ((n - 1) times a fixed step), 8001 three reals. Readers
// answer 1, or 0 with the outputs untouched when the entity carries no such attribute.
void kernel_attr_8014_put(std::int32_t tag, std::int32_t value, const double* reals);
std::int32_t kernel_attr_8014_get(std::int32_t tag, std::int32_t* value_out, double* reals_out);
void kernel_attr_8014_remove(std::int32_t tag);
// Also clears bit 2 of the application modules' flag word.
void kernel_attr_8003_put(std::int32_t tag, std::int32_t value, const double* reals);
std::int32_t kernel_attr_8003_get(std::int32_t tag, std::int32_t* value_out, double* reals_out);
void kernel_attr_8003_remove(std::int32_t tag);
void kernel_attr_8015_put(std::int32_t tag, std::int32_t n);
std::int32_t kernel_attr_8015_get(std::int32_t tag, double* value_out);
void kernel_attr_8001_put(std::int32_t tag, const double* reals);
std::int32_t kernel_attr_8001_get(std::int32_t tag, double* reals_out);
// 8004: a body's density in kilograms per cubic metre.
void kernel_attr_8004_put(std::int32_t tag, double density);
std::int32_t kernel_attr_8004_get(std::int32_t tag, double* density_out);
void kernel_attr_8014_put_p(const std::int32_t* tag, const std::int32_t* value,
                            const double* reals);
std::int32_t kernel_attr_8014_get_p(const std::int32_t* tag, std::int32_t* value_out,
                                    double* reals_out);
void kernel_attr_8014_remove_p(const std::int32_t* tag);
void kernel_attr_8003_put_p(const std::int32_t* tag, const std::int32_t* value,
                            const double* reals);
std::int32_t kernel_attr_8003_get_p(const std::int32_t* tag, std::int32_t* value_out,
                                    double* reals_out);
void kernel_attr_8003_remove_p(const std::int32_t* tag);
void kernel_attr_8015_put_p(const std::int32_t* tag, const std::int32_t* n);
std::int32_t kernel_attr_8015_get_p(const std::int32_t* tag, double* value_out);
void kernel_attr_8001_put_p(const std::int32_t* tag, const double* reals);
std::int32_t kernel_attr_8001_get_p(const std::int32_t* tag, double* reals_out);
// The module words: the three definitions whose attributes kernel_body_attributes_clear removes
// (of the body's faces all three, of its edges the third), and the application modules' flag
// word.
void kernel_body_attribute_definitions_set(const std::int32_t* definitions);
std::int32_t* kernel_attr_flag_word();
void kernel_body_attributes_clear(std::int32_t tag);
// Grid steps over the face's parameter box for two line counts (code 22 always; all zero when the
// kernel has no box), and the counts back from the steps (the status when it is not 22).
std::int32_t face_grid_steps(std::int32_t tag, const std::int32_t* counts, std::int32_t* code_out,
                             double* steps_out);
std::int32_t face_grid_counts(std::int32_t tag, std::int32_t status, const double* steps,
                              std::int32_t* counts_out);
// Registers the message facility 610000 of the kernel attributes, once.
void kernel_attr_messages_register();

// ==== Kernel geometry under placements ==========================================================
// Routines named "placed" answer 1 when they made a copy (the caller deletes it) and 0 when the
// answer is the entity's own kernel object.
// A new kernel transform of the entity's placement (inverted when invert is set).
void kernel_transform_of_placement(std::uint32_t entity, std::uint8_t invert,
                                   std::int32_t* transform_out);
void kernel_transform_of_placement_p(const std::uint32_t* entity, const std::int32_t* invert,
                                     std::int32_t* transform_out);
// The transform that carries the entity into the instance's frame (0 when none is needed).
void kernel_transform_into_instance(std::uint32_t entity, std::uint32_t instance,
                                    std::int32_t* transform_out);
void kernel_transform_into_instance_p(const std::uint32_t* entity, const std::uint32_t* instance,
                                      std::int32_t* transform_out);
std::uint8_t entity_kernel_copy_placed(std::uint32_t entity, std::int32_t* kernel_tag);
std::int32_t entity_kernel_copy_placed_p(const std::uint32_t* entity, std::int32_t* kernel_tag);
std::uint8_t entity_geometry_placed(std::uint32_t entity, std::int32_t* geometry_out);
std::uint8_t entity_geometry_5006_placed(std::uint32_t entity, std::int32_t* value_out,
                                         std::int32_t* kernel_tag_out,
                                         std::int32_t* geometry_out);
std::uint8_t entity_body_placed(std::uint32_t entity, std::uint8_t flag, std::int32_t* word_a,
                                std::int32_t* word_b, std::int32_t* kernel_tag_out);
std::int32_t entity_body_placed_p(const std::uint32_t* entity, const std::int32_t* flag,
                                  std::int32_t* word_a, std::int32_t* word_b,
                                  std::int32_t* kernel_tag_out);
// What the kernel answers of an edge's curve besides the curve itself.
struct kernel_curve_answer {
    std::int32_t kind;
    double start[3];
    double t0;
    double end[3];
    double t1;
    std::int32_t sense;
};
std::uint8_t edge_curve_placed(std::uint32_t entity, std::int32_t* curve_out);
// The edge's curve bounded to its interval and placed; a bound the kernel refuses (553) is made
// from a spline of the curve instead.
std::uint8_t edge_bounded_curve_placed(std::uint32_t entity, std::int32_t* value_out,
                                       std::int32_t* curve_out, kernel_curve_answer* answer);
std::uint8_t entity_curve_copy_placed(std::uint32_t entity, std::uint8_t flag,
                                      std::int32_t* word_a, std::int32_t* word_b,
                                      std::int32_t* curve_out);
std::int32_t entity_curve_copy_placed_p(const std::uint32_t* entity, const std::int32_t* flag,
                                        std::int32_t* word_a, std::int32_t* word_b,
                                        std::int32_t* curve_out);
// A bounded B-spline curve approximating the curve within a multiple of the session tolerance.
void curve_spline_rebuild(std::int32_t curve, std::int32_t* curve_out);
// Brings the face at the index (from 1) of the entity's kernel body into the session model as a
// body of its own, carried into the frame of the current occurrence, and answers its entity (with
// the session's current display pair applied). Answers 0, or the code of the error that stopped it
// (a kernel status s as 820000 + s; no entity then).
std::int32_t kernel_body_bring_in(std::uint32_t entity, std::int32_t index,
                                  std::uint32_t* entity_out);

// ==== Line and plane routines and owning-part lookups ===========================================
// Points and vectors are three doubles; every result goes to the caller's buffer.
// Origin p0 and direction p1 - p0, made a unit vector when unit is 1 and the difference is long
// enough (else the plain difference).
void line_from_points(const double* p0, const double* p1, std::int32_t unit, double* origin_out,
                      double* direction_out);
void point_along_line(const double* origin, const double* direction, double t, double* point_out);
// The line through p0 and p1 met with the plane normal . x + offset = 0: 1 when the line runs
// parallel to the plane (nothing written), else 0 with the point and its parameter t (0 at p0,
// 1 at p1).
std::int32_t line_through_points_plane_intersect(const double* p0, const double* p1,
                                                 const double* normal, double offset,
                                                 double* point_out, double* t_out);
double plane_value(const double* normal, const double* point, double offset);
// The foot of the point on the plane along the normal: 0, or 1 for a zero normal.
std::int32_t point_plane_projection(const double* point, const double* normal, double offset,
                                    double* point_out);
// The parameters of the closest points of the lines p0 + s d0 and p1 + t d1; for parallel lines
// s = 0 and t the foot of p0 on the second line (or t = 0 and s the foot of p1 on the first when
// d1 is zero; both 0 when both are).
void lines_closest_parameters(const double* p0, const double* d0, const double* p1,
                              const double* d1, double* s_out, double* t_out);
double point_line_distance(const double* a, const double* b, const double* point);
// The signed distance between the lines p + s d1 and q + t d2.
double lines_distance(const double* p, const double* d1, const double* q, const double* d2);
// The foot of the point on the line: t = (point - origin) . direction, over the squared length of
// the direction unless unit is set (a unit direction).
void point_line_projection(const double* point, const double* origin, const double* direction,
                           std::int32_t unit, double* point_out, double* t_out);
// The angle between two vectors, 0 to pi.
double vector_angle(const double* a, const double* b);
// 2 with a point and the direction of the line where the two planes meet; for parallel planes 0
// when they lie within PLANES_APART of each other and 1 when they are apart (nothing written).
std::int32_t planes_intersect(const double* normal_1, double offset_1, const double* normal_2,
                              double offset_2, double* point_out, double* direction_out);
void plane_foot_of_origin(const double* normal, double offset, double* point_out);
// The kernel point of the entity's kernel tag: *status 0 and the point, or 1 (point untouched)
// when the tag has none.
void kernel_point_get(std::uint32_t entity, std::int32_t* status, double* point_out);

// The owning part of an owner: the one placement record of the owner (the host may name it) that
// places a definition at the identity; with check_live its placed definition must be live.
std::uint8_t owner_placed_member(std::uint32_t owner, std::uint8_t check_live,
                                 std::uint32_t* member_out);
std::uint8_t container_owner_member(std::uint32_t container_id, std::uint32_t* member_out);
// The container of the definition that the owning part of the container's owner places; 0 when
// none.
std::uint32_t container_owning_container(std::uint32_t container_id);
// The entity as it appears in the context of the second current container: itself when it lies
// there, else its occurrence through the first instance that attaches the two owners; 0 when none.
std::uint32_t entity_in_second_context(std::uint32_t entity);
// The entity as it appears in the context of its owner (0 when it has none or the second current
// container has no owning container).
std::uint32_t entity_in_owner_context(std::uint32_t entity);

// ==== Facet boxes, allocation pools, parameter shift and small routines =========================
// The box of the entity's facet block in the model: flag 1 unless the first corner the view
// decides on is hidden (the word is not read); each corner added to a display range.
void facet_box_visible(entity_tag entity, std::int32_t unused, std::int32_t* flag_out);
void facet_box_to_range(const entity_tag* entity, double* range, double* range_data);
// Which of the two large pools serves blocks above 1024 bytes (0 or 1); the setter answers the
// previous choice.
std::uint8_t large_pool_choice_set(std::uint8_t choice);
std::uint8_t large_pool_choice_get();
// A block of the size from the facet pools (up to 1024 bytes the small pool, else the chosen large
// pool; each made on first use): status 0; 15 with a null block when a pool could not be made,
// 99 for any other error of the heap.
void facet_pool_alloc(const std::int32_t* size, void** block_out, std::int32_t* status_out);
// The kernel point of the entity; any mode but 1 moves it along the point's direction by its value
// (in the current unit). Answers 0.
std::int32_t kernel_point_of(const entity_tag* entity, const std::int32_t* mode, double* point_out);
// "15-Dec-2026" and "08:30:00" (local time), each terminated.
constexpr std::int32_t DATE_STAMP_SIZE = 12;
constexpr std::int32_t TIME_STAMP_SIZE = 9;
std::int32_t date_time_stamp(char date_out[DATE_STAMP_SIZE], char time_out[TIME_STAMP_SIZE]);

// The parameter shift of a periodic compound curve (class 70, subtype 3): one row of two doubles
// under key slot 1658, the fraction of the parameter range at which its reference point lay when
// the row was made (shift origin) and how far it has moved since (shift amount, 0 to 1).
// A parameter of the curve as it is now from one of the curve as it was (and back): the value
// less (plus) the shift amount times the period, wrapped; the value itself without a row.
double param_shift_to_current(entity_tag entity, double period, double value);
double param_shift_to_original(entity_tag entity, double period, double value);
void param_shift_to_current_a(const entity_tag* entity, const double* period, double* value);
void param_shift_to_original_a(const entity_tag* entity, const double* period, double* value);
// The value wrapped into [0, period): one within the tolerance of the period or of 0 becomes 0.
// A period of no length leaves the value as it is.
double param_wrap(double value, double period);
// Makes the row of an entity that has none (nothing for an occurrence, another class, or when no
// reference is found); update moves the shift amount to where the reference now lies, and removes
// a row of no shift whose reference is gone. Answer 0.
std::int32_t param_shift_update(entity_tag entity);
std::int32_t param_shift_make(entity_tag entity);
// param_shift_make of every complete compound entity of the current container.
void param_shift_make_all();
void param_shift_make_all_entry();
// The reference parameter of a closed kernel curve running once round: the parameter of its point
// furthest along its axis; false (the parameter the start of the range) when it has none.
struct param_reference_request {
    entity_tag entity;
    double* parameter_out;
    double* range_out;  // two doubles: the curve's own parameter range
};
bool param_reference(param_reference_request request);
// The axis of the entity: from its defining node's inputs (their triples, else the line between
// their points), else from its first faces on the kernel. A unit vector; false for none.
bool curve_axis_direction(entity_tag object, double* direction_out);
// The parameter of the kernel object's point furthest along the direction; answers the kernel's
// status (also in *status_out), 0 when the parameter was found.
std::int32_t param_at_extreme(std::int32_t kernel_object, const double* direction,
                              double* parameter_out, std::int32_t* status_out);

// ==== Point, ray and parameter queries on kernel entities =======================================
// Model values in, model values out: points and lengths go to the kernel by the entity's inverse
// unit factor (an occurrence's placement undone first) and come back by its factor (placed).
// The status of entity_closest_point: 2 before it starts, 0 when a point was found, 1 when the two
// do not meet.
constexpr std::int32_t CLOSEST_FOUND = 0;
constexpr std::int32_t CLOSEST_NONE = 1;
constexpr std::int32_t CLOSEST_START = 2;
// The point of the intersection of curve entity a with entity b nearest to the reference point
// (the first of equally near ones), in a's model; the parameter on a there and the two parameters
// on b. Errors of the services asked come back in *error_out.
void entity_closest_point(std::uint32_t a, std::uint32_t b, const double reference[3],
                          std::int32_t* status, double point_out[3], double* parameter_out,
                          double pair_out[2], std::int32_t* error_out);
void entity_closest_point_p(const std::uint32_t* a, const std::uint32_t* b, const double* reference,
                            std::int32_t* status, double* point_out, double* parameter_out,
                            double* pair_out, std::int32_t* error_out);
// The hits of a ray: their number, and three new kernel lists the caller deletes: the points
// (three reals each, in the entity's model), the ray's parameter at each (a length from the ray's
// point), two parameters each on the face met; status: the kernel's error word.
struct ray_hit_answer {
    std::int32_t count;
    std::int32_t points;
    std::int32_t parameters;
    std::int32_t pairs;
    std::int32_t status;
};
void entity_ray_hit(std::uint32_t face, const double point[3], const double direction[3],
                    ray_hit_answer* answer);
void entity_ray_hit_p(const std::uint32_t* face, const double* point, const double* direction,
                      ray_hit_answer* answer);
void entity_body_ray_hit(std::uint32_t entity, const double point[3], const double direction[3],
                         ray_hit_answer* answer);
// Projects the point onto the entity under count requests (codes 14701 a point, 14703 to 14705 a
// length, 14708 as it is; each with a real list that is turned into kernel units in place): the
// first answer's parameter and point. Another code is an internal error.
void entity_project_constrained(std::uint32_t entity, const double point[3], std::int32_t count,
                                const std::int32_t* codes, const std::int32_t* lists,
                                double* parameter_out, double point_out[3]);
void entity_project_constrained_p(const std::uint32_t* entity, const double* point,
                                  const std::int32_t* count, const std::int32_t* codes,
                                  const std::int32_t* lists, double* parameter_out,
                                  double* point_out);
// The full parameter intervals of the entity's surface and for each direction code 1 with its
// period when it is closed, else period 0 and code -2 (singular at both ends), -3 (at the low end),
// -4 (at the high end) or 0.
void entity_parameter_closure(std::uint32_t entity, double first[2], double second[2],
                              std::int32_t* code_1, std::int32_t* code_2, double* period_1,
                              double* period_2);
void entity_parameter_closure_p(const std::uint32_t* entity, double* first, double* second,
                                std::int32_t* code_1, std::int32_t* code_2, double* period_1,
                                double* period_2);
// The closure class 1 to 5 of a face: 1 nothing closed (or a closed direction the face does not
// span); one direction closed and spanned: 2 plus 1 for each singular end of the other direction
// that the face reaches; both closed: 5 both spanned, 2 one, 1 neither.
std::int32_t entity_closure_class(std::uint32_t face);
std::int32_t entity_closure_class_p(const std::uint32_t* face);
// The same from the face's parameter box, the surface's full intervals and its end codes.
std::int32_t closure_class_of(const double face_u[2], const double face_v[2],
                              const double full_u[2], const double full_v[2],
                              const std::int32_t u_ends[2], const std::int32_t v_ends[2]);
// The kernel's intersection of two entities (of a body and an entity) with option codes and their
// value lists, the box of both added as option 16101 when missing: the number of points and four
// new kernel lists the caller deletes (points scaled by the unit factor, the curve's parameters,
// the other's parameters, what was met); status 0, or 157 when they do not meet.
struct intersection_answer {
    std::int32_t count;
    std::int32_t points;
    std::int32_t parameters;
    std::int32_t other_parameters;
    std::int32_t entities;
    std::int32_t status;
};
void entity_intersect_options(std::uint32_t a, std::uint32_t b, std::int32_t count,
                              const std::int32_t* codes, const std::int32_t* values,
                              intersection_answer* answer);
void entity_intersect_body_options(std::int32_t body, std::uint32_t entity, std::int32_t count,
                                   const std::int32_t* codes, const std::int32_t* values,
                                   intersection_answer* answer);
// Multiplies the count points of a real list by the factor.
void list_points_scale(std::int32_t count, std::int32_t list, double factor);
// Copies the options (count_out, codes_out and values_out with room for count + 1) and adds code
// 16101 with a new real list of the box when no code is 16101: true when it added one (the caller
// deletes that list).
bool intersect_options_build(std::int32_t count, const std::int32_t* codes,
                             const std::int32_t* values, const double box[6],
                             std::int32_t* count_out, std::int32_t* codes_out,
                             std::int32_t* values_out);
// The point and unit normal of a surface at (u, v) (defined 0 at a pole), and a direction there,
// in the entity's model; the face forms take the face's surface.
void surface_point_at(std::uint32_t entity, std::int32_t surface, const double uv[2],
                      double point_out[3], double normal_out[3], std::uint8_t* defined_out);
void entity_surface_point_at(std::uint32_t face, const double uv[2], double point_out[3],
                             double normal_out[3], std::uint8_t* defined_out);
void surface_direction_at(std::uint32_t entity, std::int32_t surface, const double uv[2],
                          double direction_out[3], std::uint8_t* defined_out);
void entity_surface_direction_at(std::uint32_t face, const double uv[2], double direction_out[3],
                                 std::uint8_t* defined_out);
void surface_point_at_p(const std::uint32_t* entity, const std::int32_t* surface, const double* uv,
                        double* point_out, double* normal_out, std::int32_t* defined_out);
void entity_surface_point_at_p(const std::uint32_t* face, const double* uv, double* point_out,
                               double* normal_out, std::int32_t* defined_out);
void surface_direction_at_p(const std::uint32_t* entity, const std::int32_t* surface,
                            const double* uv, double* direction_out, std::int32_t* defined_out);
void entity_surface_direction_at_p(const std::uint32_t* face, const double* uv,
                                   double* direction_out, std::int32_t* defined_out);
// The edge of the entity whose curve the kernel finds nearest to the point; 0 when none.
std::uint32_t entity_nearest_member(std::uint32_t entity, const double point[3]);
std::uint32_t entity_nearest_member_p(const std::uint32_t* entity, const double* point);
