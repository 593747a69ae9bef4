// The entries of the solid-modelling kernel that are called directly, outside the checked
// wrappers of the kernel interface: every argument by address, the error word last (0 success).
#pragma once

#include <cstdint>

// The kernel's own entries (kernel_entry_093, told after every compound entity was converted
// with the codes 1001 and then 6002, among them).
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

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
// The related kernel entities of a kind (5006) as a new kernel list with its count; errors go to
// the kernel's error dispatch.
void kernel_entity_list_of_kind_checked(std::int32_t kernel_entity, std::int32_t kind,
                                        std::int32_t* list_out, std::int32_t* count_out);
// One item of a kernel tag list, at a position counted from 1.
void kernel_list_tags_get_checked(std::int32_t list, std::int32_t position, std::int32_t count,
                                  std::int32_t* kernel_tag_out);
// Deletes a kernel list.
void kernel_wrapper_086(std::int32_t list);
// Calls kernel entry 150 with the value (3: abandon the call that an error interrupted), with
// the kernel's error dispatch.
void kernel_wrapper_150(const std::int32_t* value);

// ---- The kernel interface as the display pipeline calls it --------------------------------------
// The first and second kernel item lists of an entity: a new array (freed by the caller with
// mem_free) and its count; none gives a count of 0 and a null array.
void get_entity_items_list(std::uint32_t entity, std::int32_t* count_out, std::int32_t** items_out);
void get_entity_items_list_b(std::uint32_t entity, std::int32_t* count_out,
                             std::int32_t** items_out);
// The kernel timing switch, and the named timer that timed kernel work runs under.
std::int32_t kernel_timing_on();
void kernel_timer_start(const char* name);
void kernel_timer_stop(const char* name);

// ==== The kernel interface as the accessor, curve and exporter layers call it ===================
// Kernel tags are 32-bit ints; the checked wrappers hand a nonzero error word to the kernel's
// error dispatch. Until the interface is built these answer from least forms: no kernel list or
// object exists, no entity is backed by a kernel object, and no display attribute is kept.

struct curve_evaluator;  // the curve layer's evaluator of one curve
struct spline_record;    // the curve layer's rational B-spline

// ---- Checked wrappers ---------------------------------------------------------------------------
// A new empty list of kind 10001 (ints), 10002 (reals) or 10003 (tags).
void kernel_list_create_checked(std::int32_t kind, std::int32_t* list_out);
void kernel_list_length_checked(std::int32_t list, std::int32_t* count_out);
// count ints of an int list from a position counted from 1.
void kernel_list_ints_get_checked(std::int32_t list, std::int32_t position, std::int32_t count,
                                  std::int32_t* ints_out);
void kernel_wrapper_088(std::int32_t tag);  // deletes a kernel object
// Queries that answer a new list of the object's items.
void kernel_wrapper_017(std::int32_t tag, std::int32_t* list_out);
void kernel_wrapper_118(std::int32_t tag, std::int32_t* list_out);
// A kernel attribute of the definition on the object, with its ints and reals.
void kernel_wrapper_043(std::int32_t tag, std::int32_t definition, std::int32_t int_count,
                        const std::int32_t* ints, std::int32_t real_count, const double* reals);
void kernel_body_type_checked(std::int32_t body, std::int32_t* type_out);  // 5601, 5602, 5604
// One property of a kernel entity; answers 22 when the property does not apply.
struct kernel_property_request {
    std::int32_t tag;
    std::int32_t property;
    std::int32_t* first_out;
    std::int32_t* second_out;
};
std::int32_t kernel_entity_property_checked(kernel_property_request request);
// The codes the next kernel call passes over (the caller keeps the array until it returns);
// answers the count.
std::int32_t kernel_ignore_set(std::int32_t count, const std::int32_t* codes);
// The related kernel entities of a kind as a new array (mem_free; null when none) and count.
void kernel_entity_list_to_array(std::int32_t tag, std::int32_t kind, std::int32_t** array_out,
                                 std::int32_t* count_out);
// The entity's kernel items put into an int list.
void put_entity_items_in_list(std::uint32_t entity, std::int32_t list);
void put_entity_items_in_list_b(std::uint32_t entity, std::int32_t list);
// Takes a kernel status into the module's state and reports it (820000 plus the status) and
// unwinds.
void check_kernel_status(const std::int32_t* status);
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
struct id_table {
    void** pointers = nullptr;  // by id - 1, from heap pool 1
    std::int32_t capacity = 0;  // ids the pointer array has room for
    std::int32_t used = 0;      // the highest id handed out
};
void id_table_init(id_table* table);
// Files the pointer and answers its id; 0 for a null pointer.
std::int32_t id_table_add(id_table* table, void* pointer);

// ---- The kernel interface as the model files call it --------------------------------------------
// 0 for a curve that is not closed; nonzero otherwise (flag 1 for closed edges of kinds 5305 and
// 5308).
std::int32_t entity_closed_test(const std::uint32_t* entity, std::int32_t* flag);
