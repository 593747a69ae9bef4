// The program's side of the solid-modelling kernel: the checked wrappers through which most
// callers reach the kernel's numbered entries (kernel_wrappers.h), the error dispatch that
// decides what a failed kernel call does to the program, the callbacks the program hands to the
// kernel library, the status checks of callers that call kernel entries with an error word of
// their own, and the timing of kernel operations.
#pragma once

#include <cstdint>
#include <type_traits>

#include "runtime/report.h"
#include "services/objstore/objstore.h"
// The kernel's own entries, for callers that call them directly with an error word of their own
// (kernel_entry_093, told after every compound entity was converted, among them).
#include "services/kernel/kernel.h"
#include "kernel_if/kernel_wrappers.h"

// ---- Error dispatch ----------------------------------------------------------------------------
// Message facilities: 820000 + a kernel error code, and 825000, of which only 825002 is raised
// (a registered handler ran for the code of the failed call).
constexpr message_code KERNEL_ERROR_FACILITY = 820000;
constexpr message_code KERNEL_HANDLER_FACILITY = 825000;
constexpr message_code KERNEL_HANDLER_RAN = 825002;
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
// The command status shown when an operation is abandoned in state 5.
constexpr message_code KERNEL_COMMAND_ABANDONED = 671027;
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
// The geometry of an entity in seven outputs; forwarded unchanged by the converter support
// wrappers, which do not look at them.
std::int32_t get_entity_geometry(void* out_a, void* out_b, void* out_c, void* out_d, void* out_e,
                                 void* out_f, void* out_g);
// Creates the facet settings record with its defaults and registers its callbacks and entity
// kinds, once.
void facet_module_init();
// Called with the old current (a) or second current (b) container when another one becomes
// current: frees that container's cached list when its stamp is not the current one.
void refresh_entity_cached_list_a(std::uint32_t container_id);
void refresh_entity_cached_list_b(std::uint32_t container_id);
// Called with a nonzero container that has just become current (second current): runs the
// activation step on the cached data of the container's side record.
void container_activate_current(std::uint32_t container_id);
void container_activate_second(std::uint32_t container_id);
// The unit kind of the container's side record.
std::int32_t entity_unit_kind(std::uint32_t container_id);

// ---- The kernel interface as the display pipeline calls it --------------------------------------
// The first and second kernel item lists of an entity: a new array (freed by the caller with
// mem_free) and its count; none gives a count of 0 and a null array.
void get_entity_items_list(std::uint32_t entity, std::int32_t* count_out, std::int32_t** items_out);
void get_entity_items_list_b(std::uint32_t entity, std::int32_t* count_out,
                             std::int32_t** items_out);

// ==== The kernel interface as the accessor, curve and exporter layers call it ===================
// Kernel tags are 32-bit ints. Until these parts of the interface are built they answer from
// least forms: no entity is backed by a kernel object, and no display attribute is kept. The
// checked wrappers these layers call are those of kernel_wrappers.h.

struct curve_evaluator;  // the curve layer's evaluator of one curve
struct spline_record;    // the curve layer's rational B-spline

// ---- Kernel lists and items of entities -------------------------------------------------------
// The related kernel entities of a kind as a new array (mem_free; null when none) and count.
void kernel_entity_list_to_array(std::int32_t tag, std::int32_t kind, std::int32_t** array_out,
                                 std::int32_t* count_out);
// The entity's kernel items put into an int list.
void put_entity_items_in_list(std::uint32_t entity, std::int32_t list);
void put_entity_items_in_list_b(std::uint32_t entity, std::int32_t list);
// Registers the kernel's message facility (610000), once.
void kernel_messages_register();

// ---- Kernel-backed entities ---------------------------------------------------------------------
// The kernel class code of the entity's surface (4001 and up); 0 when none, -1 for an entity not
// backed by the kernel.
std::int32_t get_entity_class_code(std::uint32_t entity);
std::int32_t get_entity_class_code_p(const std::uint32_t* entity);
// The curve kind of a kernel-backed entity (3001 to 3009); 0 when none.
std::int32_t get_entity_kind_code(std::uint32_t entity);
std::int32_t get_entity_kind_code_p(const std::uint32_t* entity);
// The kind code 3001 to 3003 of a member of subtype 3; 0 none, -1 for another entity.
std::int32_t kernel_kind_code_get(std::uint32_t entity);
std::int32_t kernel_body_type_of(std::uint32_t entity);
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
// An edge's two end points in model units.
void get_entity_transform_parts(std::uint32_t entity, double* first_out, double* second_out);
// The circle record of an entity of kind 3002: its kind words and its geometry.
void get_entity_frame_record(std::uint32_t entity, std::int32_t* kind_out, double* geometry_out);
void get_entity_geometry_part_a(std::uint32_t entity, double* centre_out);
void get_entity_geometry_part_b(std::uint32_t entity, double* radius_out);
// The circle of a compound entity of kernel class 4002 or 4003.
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
// The 13 conic parameters of a compound entity of kernel kind 3003 over the interval.
void conic_params_from_kernel(std::uint32_t entity, const double* interval, double* params_out);
// The curve geometry of a compound entity of subtype 3 by its kernel kind; status
// COMPOUND_CURVE_OTHER_KIND for another kind, 0 when loaded.
constexpr std::int32_t COMPOUND_CURVE_OTHER_KIND = 10;
void compound_curve_geometry_load(std::uint32_t entity, std::int32_t* header_out,
                                  double* geometry_out, std::int32_t* status_out);
void compound_curve_interval_get(std::uint32_t entity, double* interval_out);
void compound_curve_is_arc(std::uint32_t entity, std::int32_t* flag_out);
void kernel_curve_closed_test(std::uint32_t entity, std::int32_t* closed_out);
// Removes the knots that can go without changing the curve; flag 1 when any was removed.
void spline_knots_remove_redundant(spline_record* spline, std::int32_t* flag_out);
// Calls the routine with each of the entity's kernel items; the record's first word becomes 0.
using kernel_item_visit_fn = void (*)(const std::uint32_t* item);
void visit_entity_list(const std::uint32_t* entity, kernel_item_visit_fn visit,
                       std::int32_t* record);
// 1 when the key values of the entity's kernel items are all distinct.
std::int32_t collect_entity_item_tags(const std::uint32_t* entity);
// The checks of classes 10 and 26 in deferred processing; they only update.
std::int32_t kernel_class_checks(const std::uint32_t* entity);
// Re-creates the members of a group for the kernel objects related to the kernel tag.
void group_members_rebuild(const std::uint32_t* group, const std::int32_t* kernel_tag,
                           std::int32_t* status_out);
// base plus (or minus) the entity's stored shift fraction times the period, wrapped into
// [0, period); base when the entity has none.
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

// ---- Display attributes kept on kernel objects --------------------------------------------------
// The attribute definition of code 8001, 8003, 8004, 8014 or 8015.
std::int32_t kernel_attribute_definition(const char* name, std::int32_t code);
struct kernel_display_record {
    std::int32_t kernel_tag;
    std::int32_t value;
    double doubles[4];
};
void kernel_display_8014_put(const kernel_display_record* record);
bool kernel_display_8014_get(std::int32_t kernel_tag, std::int32_t* value_out, double* doubles_out);
void kernel_display_8014_remove(std::int32_t kernel_tag);
void kernel_display_8003_put(const kernel_display_record* record);
bool kernel_display_8003_get(std::int32_t kernel_tag, std::int32_t* value_out, double* doubles_out);
void kernel_display_8003_remove(std::int32_t kernel_tag);
// A display pair as definition 8003 (kind 22 and two spacings), and back.
void kernel_display_pair_to_8003(std::int32_t kernel_tag, const std::int32_t* pair,
                                 std::int32_t* value_out, double* doubles_out);
void kernel_display_8003_to_pair(std::int32_t kernel_tag, std::int32_t value, const double* doubles,
                                 std::int32_t* pair_out);
// (index - 1) times a fixed factor as definition 8015, and the value read back.
void kernel_display_index_put(std::int32_t kernel_tag, std::int32_t index);
bool kernel_display_index_get(std::int32_t kernel_tag, double* value_out);
// Three doubles of the property record as definition 8001, and read back.
void kernel_colour_put(std::int32_t kernel_tag, const double* colour);
bool kernel_colour_get(std::int32_t kernel_tag, double* colour_out);
// Removes the display attributes from the items of the kernel object.
void kernel_display_clear(std::int32_t kernel_tag);
// The default density: its unit kind and value.
void default_density_get(std::int32_t* kind_out, double* value_out);
// The three density factors 27679.899962366486, 16.01846062636949 and 1000.0.
void kernel_unit_factors(double* factors_out);
void kernel_default_density_value(double* value_out);
void kernel_display_index_default(std::int32_t* index_out);

// ---- Identifier tables --------------------------------------------------------------------------
// Pointers filed under ids from 1 to 2147483647, the table growing by 512 ids at a time.
constexpr std::int32_t ID_TABLE_FREED = 1024;  // ids given back that wait for reuse, at most
struct id_table {
    void** pointers = nullptr;                // by id - 1, from heap pool 1
    std::int32_t capacity = 0;                // ids the pointer array has room for
    std::int32_t used = 0;                    // the highest id handed out
    std::int32_t freed[ID_TABLE_FREED] = {};  // ids given back, the last on top
    std::int32_t freed_count = 0;
};
void id_table_init(id_table* table);
// Files the pointer and answers its id (an id given back first); 0 for a null pointer.
std::int32_t id_table_add(id_table* table, void* pointer);
// Gives an id back: the last id handed out is taken back at once, any other waits for reuse.
void id_table_release(id_table* table, std::int32_t id);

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
