// The routines of the neighbouring subsystems that entity data access, the curves and the
// converters built on it call, each under the name its callers use and with the routine that
// answers it: where the subsystem that owns a routine names it otherwise, the table pairs the
// callers' name with the owner's routine. The table compiles and links only while every one of
// them is declared in its owner's header and defined, by the owner or by the owner's least form.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "access/access.h"
#include "app/app.h"
#include "archive/archive.h"
#include "curves/curves.h"
#include "entitydb/entitydb.h"
#include "export/convert/converter_support.h"
#include "graphics/display/display.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "motion/motion.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "runtime/counted.h"
#include "runtime/fileunit.h"
#include "runtime/heap.h"
#include "runtime/helpers.h"
#include "runtime/hooks.h"
#include "runtime/log.h"
#include "runtime/logical.h"
#include "runtime/msgcode.h"
#include "runtime/paged.h"
#include "runtime/report.h"
#include "runtime/shims.h"
#include "runtime/stacks.h"
#include "runtime/strmatch.h"
#include "services/shared/model_services.h"

namespace {

using any_routine = void (*)();
// One pairing of a name with a function address. It is a plain aggregate, so the macros below fill
// it by position, name first and routine second. The tests read the address without calling
// through it, because the cast to any_routine has dropped the real parameters and result, and a
// call through the wrong function type is undefined in C++.
struct Seam {
    // Points at a string literal, so it stays valid for the whole run and nothing has to free it.
    // It is the key of the uniqueness test and the text that identifies the entry in a failure
    // message.
    const char* name;  // as the callers name it
    // Holds functions of unrelated signatures in one type. The cast accepts any function pointer,
    // so an entry still compiles after its routine's parameters change: it proves that the routine
    // exists, not that its signature suits the callers.
    any_routine routine;
};
// A routine that its callers and its owner name alike, and one that they name apart.
#define SEAM(routine)                                       \
    Seam {                                                  \
#routine, reinterpret_cast < any_routine>(&routine) \
    }
// Takes the callers' name as a ready string literal, where SEAM makes the string from the
// routine's own spelling. SEAM_AS("temp_set_open", keyset_new) gives the pair "temp_set_open" and
// the address of keyset_new. Only the second argument is checked by the compiler and the linker.
// The string is free text, so a misspelt caller name goes unnoticed unless it happens to repeat
// another entry.
#define SEAM_AS(name, routine)                        \
    Seam {                                            \
        name, reinterpret_cast<any_routine>(&routine) \
    }

// The temp_set_ names all lead to the keyset_ routines. They are a different family from the
// working_set_ names in the entity database table, although both have a rewind: temp_set_rewind is
// keyset_walk_start here, while working_set_rewind is set_walk_start there. The order of the
// entries matters only for the order of failure messages, so a new one can stand beside its
// relatives.
const Seam runtime_services[] = {
    SEAM(report_warning),
    SEAM(report_error_code),
    SEAM(report_error),
    SEAM(report_error_array),
    SEAM(guard_push_jump),
    SEAM(guard_pop),
    SEAM(error_reraise),
    SEAM(error_mark_handled),
    SEAM(last_error_code),
    SEAM(last_error_get),
    SEAM(message_range_register),
    SEAM(message_table_lookup),
    SEAM(msg_printf),
    SEAM(stop_with_message),
    SEAM(mem_alloc),
    SEAM(mem_realloc),
    SEAM(mem_free),
    SEAM(mem_strdup),
    SEAM(mem_alloc_pool1),
    SEAM(mem_realloc_pool1),
    SEAM(mem_strdup_pool1),
    SEAM(mem_calloc_pool1),
    SEAM(mem_tag_new),
    SEAM(mem_tag_release),
    SEAM(copy_doubles),
    SEAM(copy_words),
    SEAM(copy_bytes_offset),
    SEAM(fill_blanks),
    SEAM(bit_test),
    SEAM(bit_set),
    SEAM(bit_range_get),
    SEAM(bit_range_set),
    SEAM(int_bits_get),
    SEAM(int_divmod),
    SEAM(counted_string_from_c),
    SEAM(str_compare_mapped),
    SEAM(substr_compare),
    SEAM(logical_name_translate),
    SEAM_AS("status_error_text", negative_status_text),
    SEAM(file_unit_open_mode2),
    SEAM(file_unit_set_attr),
    SEAM(file_unit_read_text),
    SEAM(file_unit_close),
    SEAM(file_op_1860),
    SEAM(file_op_1830),
    SEAM_AS("paged_file_select", paged_file_open_existing),
    SEAM_AS("paged_file_release", paged_file_mark_closed),
    SEAM(paged_file_read_record),
    SEAM(paged_file_read_words),
    SEAM(paged_file_read_doubles),
    SEAM(paged_file_read_words_at),
    SEAM(paged_file_write_words),
    SEAM_AS("paged_file_touch_record", paged_file_rewind),
    SEAM(value_stack_push),
    SEAM(int_stack_resize),
    SEAM_AS("temp_set_open", keyset_new),
    SEAM_AS("temp_set_close", keyset_free),
    SEAM_AS("temp_set_add", keyset_add),
    SEAM_AS("temp_set_contains", keyset_find),
    SEAM_AS("temp_set_rewind", keyset_walk_start),
    SEAM_AS("temp_set_next", keyset_walk_next),
    SEAM_AS("temp_set_count", keyset_count),
    SEAM(vec3_copy),
    SEAM(vec3_add),
    SEAM(vec3_sub),
    SEAM(vec3_scale),
    SEAM(vec3_dot),
    SEAM(vec3_cross),
    SEAM(vec3_norm),
    SEAM(vec2_sub),
    SEAM(vec2_add),
    SEAM(mat3_mul_vec),
    SEAM(mat3_transpose),
    SEAM(mat3_rotation_axis_angle),
    SEAM(counted_string_equal),
    SEAM_AS("counted_text_upcase", string_to_capitals_count),
    SEAM(number_to_text),
    SEAM(int_to_decimal_text),
    SEAM(session_mode_not_1),
    SEAM_AS("frame_current_entity_get", model_anchor_first_ref),
    SEAM_AS("owned_entity_count", entity_member_count),
    SEAM_AS("owned_entity_get", entity_member_at),
    SEAM(entity_pre_change_hook),
    SEAM(entity_post_change_hook),
    SEAM(batch_begin_hook),
    SEAM(batch_end_hook),
    SEAM(highlight_clear_hook),
    SEAM(view_unbound_refresh_hook),
};

// Variants that differ only by a suffix, such as attr_append_refs and attr_append_refs_wrap, or
// set_member_add and set_member_add_wrap, are separate functions and need separate entries, since
// linking one proves nothing about the other. Where an alias is given, the string keeps the
// callers' word and the second argument the owner's: attr_create stands for attr_node_create. When
// a routine is renamed by its owner, change the second argument and leave the string alone.
const Seam entity_database[] = {
    SEAM(entity_type_subtype),
    SEAM(entity_type_subtype_by_value),
    SEAM(entity_type),
    SEAM(entity_subtype),
    SEAM(entity_state),
    SEAM_AS("entity_state_complete", entity_is_complete),
    SEAM(entity_create_done),
    SEAM(entity_status),
    SEAM(entity_status_bit2),
    SEAM(entity_status_bit3),
    SEAM(entity_status_bit6),
    SEAM(entity_set_status_bit2),
    SEAM(entity_set_status_bit6),
    SEAM_AS("entity_finish_after_change", entity_release),
    SEAM(entity_get_property),
    SEAM(entity_set_property),
    SEAM(entity_read_properties),
    SEAM_AS("entity_property_bit6_get", entity_property_bit6),
    SEAM(entity_type_flag),
    SEAM(entity_uses_override_colour),
    SEAM(override_colour_get_alt),
    SEAM_AS("entity_class_subtype_set", entity_retype),
    SEAM_AS("entity_ref_count_up", entity_count_up),
    SEAM_AS("entity_ref_count_down", entity_count_down),
    SEAM(entity_ref_count),
    SEAM(entity_ref_counts),
    SEAM(entity_ref_iter_open),
    SEAM(entity_ref_attr_next),
    SEAM(entity_attr_node_count),
    SEAM(attr_value_count),
    SEAM(attr_get_ints),
    SEAM(attr_get_doubles),
    SEAM(attr_put_ints),
    SEAM(attr_put_doubles),
    SEAM(attr_get_int_rows),
    SEAM(attr_get_double_rows),
    SEAM_AS("attr_get_record_rows", attr_get_packed_rows),
    SEAM(attr_put_int_rows),
    SEAM(attr_put_double_rows),
    SEAM(attr_get_ref),
    SEAM(attr_get_refs),
    SEAM(attr_get_ref_rows),
    SEAM(attr_get_bytes),
    SEAM(attr_put_bytes),
    SEAM_AS("attr_get_text_row", attr_get_text),
    SEAM(attr_put_ref),
    SEAM(attr_put_refs),
    SEAM(attr_append_ints),
    SEAM(attr_append_doubles),
    SEAM(attr_append_refs_wrap),
    SEAM(attr_list_append_row),
    SEAM(attr_list_append_ref),
    SEAM(attr_append_refs),
    SEAM(attr_insert_refs),
    SEAM(attr_delete_rows),
    SEAM(attr_delete_ref_row),
    SEAM(attr_delete_ref_row_guarded),
    SEAM(attr_remove),
    SEAM(attr_find_ref_row),
    SEAM_AS("attr_refs_contain", attr_refers_to),
    SEAM(attr_row_pointer),
    SEAM_AS("attr_create", attr_node_create),
    SEAM_AS("entity_create_current", entity_create_of_type),
    SEAM(entity_create_in_container),
    SEAM(container_add_entity),
    SEAM_AS("container_add_entity_flagged", container_add_entity_notify),
    SEAM(current_store_container),
    SEAM(container_bucket_first),
    SEAM(bucket_next),
    SEAM(container_bucket_first_checked),
    SEAM(entity_next_of_type),
    SEAM(current_container_first_of_type),
    SEAM(entity_next_of_type_status),
    SEAM_AS("container_entity_first", container_first_entity),
    SEAM_AS("container_entity_next", entity_next_any),
    SEAM_AS("container_walk_with_properties", container_visit_visible),
    SEAM(current_container),
    SEAM(current_second),
    SEAM(current_third),
    SEAM(current_second_requested),
    SEAM(set_current_container),
    SEAM(set_current_second),
    SEAM_AS("current_container_present", second_is_set),
    SEAM(entity_container_id),
    SEAM(handle_valid),
    SEAM(handle_is_live),
    SEAM(handle_to_object),
    SEAM(handle_object),
    SEAM(handle_object_checked),
    SEAM(object_access),
    SEAM(set_select),
    SEAM(set_begin),
    SEAM(set_begin_1),
    SEAM(set_clear),
    SEAM(sets_clear_all),
    SEAM(set_member_add),
    SEAM(set_member_add_wrap),
    SEAM_AS("set_member_add_flagged", set_member_add_bit),
    SEAM(set_remove),
    SEAM(set_member_find),
    SEAM(set_member_flag_test),
    SEAM_AS("set_member_marked", set_member_flag0_test),
    SEAM_AS("working_set_active", set_is_active),
    SEAM_AS("working_set_rewind", set_walk_start),
    SEAM_AS("working_set_next", set_next),
    SEAM_AS("working_set_size", set_member_count),
    SEAM_AS("keyed_triple_get", defaults_get),
    SEAM_AS("keyed_triple_set", defaults_set),
    SEAM_AS("class_name_register", entity_kind_register),
    SEAM_AS("class_subtype_class_id", entity_kind_class),
    SEAM_AS("class_check_callback_register", type_check_handler_add_all),
    SEAM_AS("name_object_make", name_object_create),
    SEAM(entity_type_flags_load),
    SEAM_AS("entity_type_flags", entity_type_flag_word),
};

// Every entry uses SEAM, so callers and owner agree on all of these names. If one of the routines
// is renamed, its entry stops compiling. Replacing the entry by SEAM_AS with the old name as the
// string keeps the record of what callers say.
const Seam text_and_views[] = {
    SEAM(text_entity_layout),
    SEAM(text_layout_main),
    SEAM(text_block_line_count),
    SEAM(text_block_frame_segment_get),
    SEAM(text_block_marked_segments),
    SEAM(text_metrics_get),
    SEAM(text_font_get),
    SEAM(is_stream_playback),
    SEAM(annotation_kind3_active),
    SEAM(annotation_kind3_params),
    SEAM(annotation_text_params),
    SEAM(get_curve_item_28),
    SEAM(get_spline_header),
    SEAM(stream_spline_knots_get),
    SEAM(stream_spline_points_get),
    SEAM(view_get_rotation),
    SEAM(view_get_translation),
    SEAM(view_get_scale),
    SEAM(view_get_window),
    SEAM(view_get_full_matrix_flag),
    SEAM(view_get_block_b),
    SEAM(view_set_rotation),
    SEAM(view_set_translation),
    SEAM(view_find_by_binding),
    SEAM(get_entity_items_list_c),
};

// One routine may answer several names: get_entity_kind_code is listed under its own name and
// again as kernel_kind_code_get. That passes because the test compares names and not addresses.
// Take care with pairs that run in opposite directions, such as kernel_display_pair_to_8003 with
// face_grid_steps and kernel_display_8003_to_pair with face_grid_counts. Exchanging their routines
// would still compile, link and pass, so the pairing has to be checked against the owner's code.
const Seam kernel_interface[] = {
    SEAM(kernel_list_create_checked),
    SEAM(kernel_list_length_checked),
    SEAM(kernel_list_ints_get_checked),
    SEAM(kernel_list_tags_get_checked),
    SEAM(kernel_wrapper_086),
    SEAM(kernel_wrapper_088),
    SEAM(kernel_wrapper_017),
    SEAM(kernel_wrapper_118),
    SEAM(kernel_wrapper_043),
    SEAM(kernel_body_type_checked),
    SEAM(kernel_entity_property_checked),
    SEAM(kernel_ignore_set),
    SEAM(kernel_entity_list_to_array),
    SEAM(put_entity_items_in_list),
    SEAM(put_entity_items_in_list_b),
    SEAM(get_entity_items_list),
    SEAM(check_kernel_status),
    SEAM_AS("kernel_messages_register", kernel_attr_messages_register),
    SEAM(get_entity_class_code),
    SEAM(get_entity_class_code_p),
    SEAM(get_entity_kind_code),
    SEAM(get_entity_kind_code_p),
    SEAM_AS("kernel_kind_code_get", get_entity_kind_code),
    SEAM_AS("kernel_body_type_of", get_entity_body_type),
    SEAM(kernel_face_sense_query),
    SEAM(get_entity_geometry),
    SEAM(get_entity_centre),
    SEAM_AS("get_entity_transform_parts", get_entity_end_points),
    SEAM(get_entity_frame_record),
    SEAM(get_entity_geometry_part_a),
    SEAM(get_entity_geometry_part_b),
    SEAM(kernel_circle_data_get),
    SEAM(curve_evaluator_from_kernel),
    SEAM(curve_spline_from_kernel),
    SEAM_AS("conic_params_from_kernel", kernel_conic_record_of_entity),
    SEAM(compound_curve_geometry_load),
    SEAM_AS("compound_curve_interval_get", get_entity_parameter_interval),
    SEAM_AS("compound_curve_is_arc", entity_is_circular),
    SEAM_AS("kernel_curve_closed_test", entity_closed_test),
    SEAM(spline_knots_remove_redundant),
    SEAM(visit_entity_list),
    SEAM(collect_entity_item_tags),
    SEAM(kernel_class_checks),
    SEAM(group_members_rebuild),
    SEAM(entity_param_shift_get),
    SEAM(entity_param_shift_inverse_get),
    SEAM(container_second_of),
    SEAM(entity_map_to_second),
    SEAM(kernel_attribute_definition),
    SEAM_AS("kernel_display_8014_put", kernel_attr_8014_put),
    SEAM_AS("kernel_display_8014_get", kernel_attr_8014_get),
    SEAM_AS("kernel_display_8014_remove", kernel_attr_8014_remove),
    SEAM_AS("kernel_display_8003_put", kernel_attr_8003_put),
    SEAM_AS("kernel_display_8003_get", kernel_attr_8003_get),
    SEAM_AS("kernel_display_8003_remove", kernel_attr_8003_remove),
    SEAM_AS("kernel_display_pair_to_8003", face_grid_steps),
    SEAM_AS("kernel_display_8003_to_pair", face_grid_counts),
    SEAM_AS("kernel_display_index_put", kernel_attr_8015_put),
    SEAM_AS("kernel_display_index_get", kernel_attr_8015_get),
    SEAM_AS("kernel_colour_put", kernel_attr_8001_put),
    SEAM_AS("kernel_colour_get", kernel_attr_8001_get),
    SEAM_AS("kernel_display_clear", kernel_body_attributes_clear),
    SEAM(default_density_get),
    SEAM(kernel_unit_factors),
    SEAM(kernel_default_density_value),
    SEAM(kernel_display_index_default),
    SEAM(id_table_init),
    SEAM(id_table_add),
    SEAM(id_table_release),
};

// The plain routines and their _ref forms, for example proxy_target and proxy_target_ref, are
// listed side by side because each is a symbol of its own that can go missing alone.
// class64_member_remove is the one name here that its owner spells differently, as
// remove_from_owner_in_set.
const Seam occurrence_model[] = {
    SEAM(is_proxy_handle),
    SEAM(is_proxy_handle_ref),
    SEAM(is_proxy_object),
    SEAM(is_proxy_a_handle),
    SEAM(is_proxy_b_handle),
    SEAM(is_non_instance_proxy_handle),
    SEAM(is_instance_handle),
    SEAM(proxy_target),
    SEAM(proxy_target_ref),
    SEAM(proxy_target_of_object),
    SEAM(proxy_resolve_ptr),
    SEAM(proxy_root_get),
    SEAM(proxy_related_entity_get),
    SEAM(instance_definition),
    SEAM(instance_definition_resolve),
    SEAM(attribute_target_checked),
    SEAM(owner_handle),
    SEAM(owner_id_of),
    SEAM(path_key_of),
    SEAM(name_of_checked),
    SEAM(type_of_handle),
    SEAM(occurrence_visit),
    SEAM(entity_occurrences),
    SEAM(occurrence_under_root_a),
    SEAM(occurrence_under_root_b),
    SEAM(occurrence_entity_changed),
    SEAM(occurrence_entity_added),
    SEAM(entity_class_index_get),
    SEAM(transform_point_by_placement),
    SEAM(transform_point_by_placement_ref),
    SEAM(transform_point_by_attribute_placement),
    SEAM(transform_vector_by_placement),
    SEAM(transform_vector_by_placement_b),
    SEAM(transform_vector_by_placement_b_ref),
    SEAM(transform_vector_by_placement_copy),
    SEAM(scale_length_by_placement),
    SEAM(scale_length_by_placement_ref),
    SEAM(scale_length_by_attribute_placement),
    SEAM(homogeneous_point_transform_placed),
    SEAM(definition_to_instance_transform),
    SEAM(instance_transform_apply),
    SEAM(frame_axes_by_placement),
    SEAM(third_tag_transform),
    SEAM(instance_placement_matrix_of),
    SEAM(frame_repair_in_place),
    SEAM(entity_of_kernel_tag),
    SEAM(entity_of_kernel_tag_or_warn),
    SEAM(kernel_tag_index_insert),
    SEAM(kernel_tag_index_remove),
    SEAM(kernel_tag_index_move),
    SEAM(rebuild_if_not_proxy),
    SEAM(typed_handle_test),
    SEAM(insert_with_recovery),
    SEAM(insert_by_kind),
    SEAM(entity_insertable),
    SEAM(is_complete),
    SEAM_AS("class64_member_remove", remove_from_owner_in_set),
    SEAM(class64_group_insert),
    SEAM(class64_register),
    SEAM(class64_member_allowed),
    SEAM(collect_named_attributes),
    SEAM(kernel_related_entities),
};

// Two entries stand on each line, which has no effect on the count: the length is taken from the
// array type, so these four lines make eight entries.
const Seam model_files[] = {
    SEAM(unit_factors_get),           SEAM(entity_flags_bit5),
    SEAM(entity_flags_has_100080),    SEAM(file_name_split),
    SEAM(file_name_translate),        SEAM(archive_entity_and_hook),
    SEAM(entity_stored_property_get), SEAM(rule_path_setting_get),
};

// The letters of owner_lookup_a, owner_lookup_b and owner_lookup_c follow no order in the owner's
// names: they lead to chain_ref_three, chain_ref_member and chain_ref_two. Keep each pairing as it
// is when sorting or renaming. The last entry, tolerance_table, leads to tolerance_table_entries,
// the routine that the second test calls directly to read a value. It is a different name from
// tolerance_table_get in the curve geometry table, so the two do not collide.
const Seam application_modules[] = {
    SEAM_AS("tolerance_table_init", tolerance_table_set),
    SEAM(scale_by_unit_table),
    SEAM(vec3_unit),
    SEAM(vec3_unit_cross),
    SEAM(vec3_lincomb),
    SEAM(point2_copy),
    SEAM_AS("frame_compare", frames_match),
    SEAM_AS("number_to_sci_text", real_to_e_field),
    SEAM(update_run_guarded),
    SEAM(update_run_ref),
    SEAM_AS("owner_lookup_a", chain_ref_three),
    SEAM_AS("owner_lookup_b", chain_ref_member),
    SEAM_AS("owner_lookup_c", chain_ref_two),
    SEAM(model_link_forward),
    SEAM(model_link_backward),
    SEAM(collect_list_members_b),
    SEAM(attachments_for_each),
    SEAM(entity_node_attach),
    SEAM(entity_node_attach_plain),
    SEAM_AS("entity_nodes_visit", entity_nodes_remove),
    SEAM_AS("find_and_release_node", entity_node_release),
    SEAM(node_table_empty),
    SEAM(get_entity_chain_list),
    SEAM(test_entity_attribute_tag),
    SEAM(visit_entity_items),
    SEAM(class144_module_init),
    SEAM_AS("class203_names_register", param_module_init),
    SEAM(trace_message_63),
    SEAM(rule_table_find),
    SEAM(rule_table_default),
    SEAM(rule_table_from_frame),
    SEAM(rule_table_release),
    SEAM(rule_table_kind),
    SEAM(rule_value_convert),
    SEAM(rule_table_test_a),
    SEAM(rule_table_test_b),
    SEAM(rule_table_test_c),
    SEAM(rule_table_test_d),
    SEAM_AS("tolerance_table", tolerance_table_entries),
};

// Callers and owner share every name here. Since names must be unique over all the tables and not
// just within one, a routine that moves to another subsystem has to be taken out of this table
// when it is added to the other.
const Seam display_pipeline[] = {
    SEAM(graphics_enabled),
    SEAM(new_display_state),
    SEAM(gcontext_set_get),
    SEAM(gcontext_placed_values_get),
    SEAM(gcontext_attr_variant_get),
    SEAM(pen_set_all),
    SEAM(polyline_begin),
    SEAM(polyline_end),
    SEAM(extent_box_add_point),
    SEAM(view_mark_changed_ref),
    SEAM(view_refresh),
    SEAM(active_view_slot_get),
    SEAM(view_get_current_binding),
    SEAM(display_reference_point_get),
    SEAM(display_extent_box_get),
    SEAM(display_view_scale_get),
    SEAM(display_init_hook),
    SEAM(display_setting_load),
    SEAM(class62_owner_of),
    SEAM(class53_display_setup),
    SEAM(instance_name_query),
};

// Three entries to a line, six in all. Each is still a separate element, so a failure names the
// single routine concerned and not the line.
const Seam picking[] = {
    SEAM(pick_test_segment),     SEAM(pick_test_frame_point),    SEAM(pick_test_variant_a),
    SEAM(length_div_view_scale), SEAM(display_list_cursor_next), SEAM(pick_candidate_add),
};

// Ten of the eleven names are the owner's own. The last, kernel_tag_value_record, is answered by
// numbered_item_value_set_by_number.
const Seam object_database[] = {
    SEAM(checkpoint_create),
    SEAM(checkpoint_rollback),
    SEAM(checkpoint_release),
    SEAM(checkpoint_open_global),
    SEAM(checkpoint_close_global),
    SEAM(session_entity_lists_recompute),
    SEAM(session_model_refresh),
    SEAM(entity_fixed_attr_count),
    SEAM(entity_subtype_wrap),
    SEAM(model_set_process),
    SEAM_AS("kernel_tag_value_record", numbered_item_value_set_by_number),
};

// A table with a single entry is the smallest that works. The helper that measures the tables
// deduces their length from the array type, and standard C++ has no arrays of length zero, so if
// this entry goes, the table and its line in the list of owners must go with it.
const Seam motion_interpreter[] = {
    SEAM(class109_list_item_get),
};

// The geometric accessors of entity data access that the curve routines read.
const Seam geometric_accessors[] = {
    SEAM(entity_point_get_ref),
    SEAM(line_endpoints_get),
    SEAM(arc_interval_get),
    SEAM(conic_interval_get),
    SEAM(entity_geometry_block_get_ref),
    SEAM(entity_orientation_matrix_get_ref),
    SEAM(entity_frame_get_ref),
    SEAM(entity_frame_handle_get_ref),
    SEAM(class10_point_get),
    SEAM(class10_frame_get),
    SEAM(class196_points_get),
    SEAM(link_class_get),
    SEAM(point_transform_placed),
    SEAM(annotation_text_metrics_read),
};

// The curve layer's own tolerance and span routines that the rest of the system calls.
const Seam curve_geometry[] = {
    SEAM(tolerance_table_get), SEAM(within_tolerance),       SEAM(is_mode_1),
    SEAM(angle_reduce_period), SEAM(params_normalise),       SEAM(params_normalise_range),
    SEAM(frame_from_normal),   SEAM(evaluate_spline_span_2),
};

// A view of one table that lets tables of different lengths stand in one array. It owns nothing:
// it points at the tables above, which have static storage and so outlive each test.
struct Owner {
    // Only a label for failure messages. Nothing looks an owner up by it, so it can be reworded
    // freely.
    const char* name;
    // The first element of the table. The pointer no longer carries the array's length, which is
    // why the count travels with it.
    const Seam* seams;
    // Number of elements, not bytes. Valid indexes run from 0 to count - 1.
    std::size_t count;
};
// Taking the array by reference keeps its length in the type, so the compiler deduces N and nobody
// has to maintain a number by hand. For picking, N is 6. A bare pointer to Seam would not match
// the parameter, so a table cannot be passed in a form that has lost its length.
template <std::size_t N>
constexpr Owner owner(const char* name, const Seam (&seams)[N]) {
    // The array turns into a pointer to its first element here, and N preserves the length that
    // this conversion discards.
    return {name, seams, N};
}
// The first test reaches the tables only through this list, so a new table must be added here or
// its names are not checked for repeats. The order decides which of two equal names is reported:
// the tables are walked from top to bottom, and the later entry is the one that fails.
const Owner owners[] = {
    owner("run-time services", runtime_services),
    owner("entity database", entity_database),
    owner("text and views", text_and_views),
    owner("kernel interface", kernel_interface),
    owner("occurrence model", occurrence_model),
    owner("model files", model_files),
    owner("application modules", application_modules),
    owner("display pipeline", display_pipeline),
    owner("picking", picking),
    owner("object database", object_database),
    owner("motion interpreter", motion_interpreter),
    owner("geometric accessors", geometric_accessors),
    owner("curve geometry", curve_geometry),
};

// Each name stands once, for one routine of its owner.
TEST(ServiceSeams, EveryNameHasOneRoutine) {
    // Declared outside both loops so that names gathered from one owner are still there when the
    // next is walked. A set made afresh for each owner would let the same name stand in two
    // tables. Holding std::string rather than const char* makes the comparison go by characters,
    // not by the addresses of the literals.
    std::set<std::string> names;
    // Walks the owners in list order and each table from its start, so the messages come out in
    // the order of the source.
    for (const Owner& o : owners)
        for (std::size_t k = 0; k < o.count; ++k) {
            // The address of an ordinary defined function is not null, so for entries made by the
            // macros the real proof is that the program linked. This check catches an entry
            // written by hand without a routine, whose pointer would be set to null. EXPECT rather
            // than ASSERT lets the walk go on, so one run reports every bad entry, each in a form
            // like "picking: pick_candidate_add".
            EXPECT_NE(o.seams[k].routine, nullptr) << o.name << ": " << o.seams[k].name;
            // insert answers a pair whose second part is false when the name was already in the
            // set. If tolerance_table_get were also added to the application modules, that entry
            // would go in first and the existing one would fail as "curve geometry:
            // tolerance_table_get". The message gives the later of the two places, so search the
            // tables for the name to find the earlier one.
            EXPECT_TRUE(names.insert(o.seams[k].name).second) << o.name << ": " << o.seams[k].name;
        }
}

// The tables that the callers read directly: the attribute keys by slot, kept by the entity
// database, and the tolerances by kind, kept by the application modules.
TEST(ServiceSeams, SharedTablesHaveTheirSizes) {
    // Ties the table's real length to the constant, so that neither can change without the other.
    // The cast gives both sides the type std::size_t, which avoids comparing a signed with an
    // unsigned number.
    EXPECT_EQ(attribute_key_table.size(), static_cast<std::size_t>(ATTRIBUTE_KEY_SLOTS));
    // The number is written out on purpose as a second statement of the size: adding or removing a
    // kind fails here until this line is changed too, a prompt to look at the code that indexes
    // the table by kind.
    EXPECT_EQ(TOLERANCE_KINDS, 8);
    // Compares exactly, without a tolerance, so the entry must hold the same double that the
    // literal 1.0e-4 converts to; a value computed with rounding could differ in its last bit and
    // fail. The test sets nothing beforehand, so the value must already be in place when it
    // starts, and a test in the same process that left another value in entry 0 would break it.
    // Only the first entry is examined.
    EXPECT_EQ(tolerance_table_entries()[0], 1.0e-4);
}

}  // namespace
