// The conversion option flags: the switches of the group and compound passes that the dispatch
// and the group converters read, the converters' own switches known by their letters, the
// kernel-repair and spline-search options, and the parameter-file operations that set, clear and
// load them.
#pragma once

#include <cstdint>

#include "export/params/params.h"

// ---- Conversion options ------------------------------------------------------------------------
// Sets every flag to its default at the start of an input, loads the three flags that have a
// parameter from it, and resets the converters' own options.
void conversion_options_reset();
// The names of the parameters the loaders read.
constexpr const char* OPTION_GROUP_LINK_PARAMETER = "group_link";
constexpr const char* OPTION_D_PARAMETER = "convert_option_d";
constexpr const char* OPTION_I_PARAMETER = "convert_option_i";

std::int32_t option_group_link_get();
std::int32_t option_compound_as_group_get();
std::int32_t option_compound_members_get();
std::int32_t in_first_member_pass_get();
std::int32_t in_second_member_pass_get();
// conversion_option_a to conversion_option_j: ten switches of the converters, known by their
// letters; parameter files name their operations by them (conversion_option_a_set, ...) and the
// converters read them by them. What each switches is its converter's: a is read by the class-64
// converter; b, c and h also decide whether the model's last level step runs
// (model_top_entities); d and i are loaded from their parameters; e is read as its negation; g
// is on by default, the others off.
std::int32_t conversion_option_a_get();
std::int32_t conversion_option_b_get();
std::int32_t conversion_option_c_get();
std::int32_t conversion_option_d_get();
std::int32_t conversion_option_e_get();  // the negation of the flag
std::int32_t conversion_option_f_get();
std::int32_t conversion_option_g_get();
std::int32_t conversion_option_h_get();
std::int32_t conversion_option_i_get();
std::int32_t conversion_option_j_get();
// The kernel-repair option (off by default): the lines, circles and ellipses of solids and the
// basis curves of swept surfaces are converted through the model entities that stand for them,
// and a face that uses its surface reversed gets a reversed copy of the surface.
std::int32_t kernel_repair_option_get();
// 1 while the spline-search option is off (the default): kernel B-curves and B-spline surfaces
// are written by their simple converters at fixed tolerances. With the option on they are
// approximated within the curve and surface tolerance parameters, relaxed as far as the kernel
// needs, and the tolerance used is reported.
std::int32_t kernel_spline_simple_get();

// Setters and loaders: operations of parameter items (they take the item's code and return it),
// named in the parameter tables by these names (conversion_option_operations).
std::int32_t option_group_link_set(std::int32_t code);
std::int32_t option_group_link_clear(std::int32_t code);
std::int32_t option_group_link_load(std::int32_t code);
std::int32_t option_compound_as_group_set(std::int32_t code);
std::int32_t option_compound_as_group_clear(std::int32_t code);
std::int32_t option_compound_members_set(std::int32_t code);
std::int32_t option_compound_members_clear(std::int32_t code);
std::int32_t in_first_member_pass_set(std::int32_t code);
std::int32_t in_first_member_pass_clear(std::int32_t code);
std::int32_t in_second_member_pass_set(std::int32_t code);
std::int32_t in_second_member_pass_clear(std::int32_t code);
std::int32_t conversion_option_a_set(std::int32_t code);
std::int32_t conversion_option_a_clear(std::int32_t code);
std::int32_t conversion_option_b_set(std::int32_t code);
std::int32_t conversion_option_b_clear(std::int32_t code);
std::int32_t conversion_option_c_set(std::int32_t code);
std::int32_t conversion_option_c_clear(std::int32_t code);
std::int32_t conversion_option_d_set(std::int32_t code);
std::int32_t conversion_option_d_clear(std::int32_t code);
std::int32_t conversion_option_d_load(std::int32_t code);
std::int32_t conversion_option_e_set(std::int32_t code);
std::int32_t conversion_option_e_clear(std::int32_t code);
std::int32_t conversion_option_f_set(std::int32_t code);
std::int32_t conversion_option_f_clear(std::int32_t code);
std::int32_t conversion_option_g_set(std::int32_t code);
std::int32_t conversion_option_g_clear(std::int32_t code);
std::int32_t conversion_option_h_set(std::int32_t code);
std::int32_t conversion_option_h_clear(std::int32_t code);
std::int32_t conversion_option_i_set(std::int32_t code);
std::int32_t conversion_option_i_clear(std::int32_t code);
std::int32_t conversion_option_i_load(std::int32_t code);
std::int32_t conversion_option_j_set(std::int32_t code);
std::int32_t conversion_option_j_clear(std::int32_t code);
std::int32_t kernel_repair_option_set(std::int32_t code);
std::int32_t kernel_repair_option_clear(std::int32_t code);
std::int32_t spline_search_option_set(std::int32_t code);
std::int32_t spline_search_option_clear(std::int32_t code);
// The model files' open options (model_search_enabled and its companions, conversion.h): the
// search switch is loaded from its parameter at every reset, the search mode starts at 1 (search
// by the texts of the parameter model_search_text), the four further options start off.
std::int32_t model_search_load(std::int32_t code);
std::int32_t model_search_mode_set(std::int32_t code);
std::int32_t model_search_mode_clear(std::int32_t code);
std::int32_t model_open_option_a_set(std::int32_t code);
std::int32_t model_open_option_a_clear(std::int32_t code);
std::int32_t model_open_option_b_set(std::int32_t code);
std::int32_t model_open_option_b_clear(std::int32_t code);
std::int32_t model_open_option_c_set(std::int32_t code);
std::int32_t model_open_option_c_clear(std::int32_t code);
std::int32_t model_open_option_d_set(std::int32_t code);
std::int32_t model_open_option_d_clear(std::int32_t code);

// The operations above by their own names, ended by an entry whose name is null: the run loop's
// table of item operations (exporter_item_operations) takes them in, so that parameter files
// name them like any other item operation.
inline constexpr param_op_entry CONVERSION_OPTION_OPERATIONS[] = {
    {"option_group_link_set", option_group_link_set},
    {"option_group_link_clear", option_group_link_clear},
    {"option_group_link_load", option_group_link_load},
    {"option_compound_as_group_set", option_compound_as_group_set},
    {"option_compound_as_group_clear", option_compound_as_group_clear},
    {"option_compound_members_set", option_compound_members_set},
    {"option_compound_members_clear", option_compound_members_clear},
    {"in_first_member_pass_set", in_first_member_pass_set},
    {"in_first_member_pass_clear", in_first_member_pass_clear},
    {"in_second_member_pass_set", in_second_member_pass_set},
    {"in_second_member_pass_clear", in_second_member_pass_clear},
    {"conversion_option_a_set", conversion_option_a_set},
    {"conversion_option_a_clear", conversion_option_a_clear},
    {"conversion_option_b_set", conversion_option_b_set},
    {"conversion_option_b_clear", conversion_option_b_clear},
    {"conversion_option_c_set", conversion_option_c_set},
    {"conversion_option_c_clear", conversion_option_c_clear},
    {"conversion_option_d_set", conversion_option_d_set},
    {"conversion_option_d_clear", conversion_option_d_clear},
    {"conversion_option_d_load", conversion_option_d_load},
    {"conversion_option_e_set", conversion_option_e_set},
    {"conversion_option_e_clear", conversion_option_e_clear},
    {"conversion_option_f_set", conversion_option_f_set},
    {"conversion_option_f_clear", conversion_option_f_clear},
    {"conversion_option_g_set", conversion_option_g_set},
    {"conversion_option_g_clear", conversion_option_g_clear},
    {"conversion_option_h_set", conversion_option_h_set},
    {"conversion_option_h_clear", conversion_option_h_clear},
    {"conversion_option_i_set", conversion_option_i_set},
    {"conversion_option_i_clear", conversion_option_i_clear},
    {"conversion_option_i_load", conversion_option_i_load},
    {"conversion_option_j_set", conversion_option_j_set},
    {"conversion_option_j_clear", conversion_option_j_clear},
    {"kernel_repair_option_set", kernel_repair_option_set},
    {"kernel_repair_option_clear", kernel_repair_option_clear},
    {"spline_search_option_set", spline_search_option_set},
    {"spline_search_option_clear", spline_search_option_clear},
    {"model_search_load", model_search_load},
    {"model_search_mode_set", model_search_mode_set},
    {"model_search_mode_clear", model_search_mode_clear},
    {"model_open_option_a_set", model_open_option_a_set},
    {"model_open_option_a_clear", model_open_option_a_clear},
    {"model_open_option_b_set", model_open_option_b_set},
    {"model_open_option_b_clear", model_open_option_b_clear},
    {"model_open_option_c_set", model_open_option_c_set},
    {"model_open_option_c_clear", model_open_option_c_clear},
    {"model_open_option_d_set", model_open_option_d_set},
    {"model_open_option_d_clear", model_open_option_d_clear},
    {nullptr, {}},
};
const param_op_entry* conversion_option_operations();  // the table above
