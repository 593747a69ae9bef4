// The conversion options: how solids, surfaces and facets are written, the six parameters that
// decide which kernel surface families are written as general spline surfaces, the export
// tolerance, the front end's text, choice and switch parameters, and the selection helpers that
// turn list parameters into class and subtype bits or accept entity names.
//
// The flags keep their values until they are set or cleared again; the reset at the start of each
// input clears the solid, surface and facet flags and reads their parameters again, so that what
// the user chose holds for every input.
#pragma once

#include <cstdint>

#include "export/params/xutil.h"

// ---- Solids
// -------------------------------------------------------------------------------------- Reads the
// solid-output parameter: 1 sets the facets flag, 2 the second, 3 the third (each alone); a missing
// parameter or any other value clears all three.
void solid_mode_read();
std::int32_t solid_mode_facets_get();
void solid_mode_facets_set();
void solid_mode_facets_clear();
std::int32_t solid_mode_second_get();
void solid_mode_second_set();
void solid_mode_second_clear();
std::int32_t solid_mode_third_get();
void solid_mode_third_set();
void solid_mode_third_clear();
void solid_mode_clear();  // all three

// ---- Surfaces and facets -----------------------------------------------------------------------
// Reads the surface mode (1 when the parameter is missing); the split flag becomes 1 for mode 0,
// else 0. Returns the mode.
std::int32_t surface_mode_read();
std::int32_t surface_split_flag_get();
void surface_split_flag_set();
void surface_split_flag_clear();
// Reads the facet mode (unchanged when the parameter is missing); mode 2 also sets the extra
// flag. Returns the facet mode.
std::int32_t facet_mode_read();
bool facet_mode_active();  // facet mode or extra flag above 0
bool facet_extra_get();
void facet_mode_set();  // facet mode 1
void facet_extra_set(std::int32_t on);
void facet_mode_clear();  // facet mode 0

// ---- Kernel surface families
// ---------------------------------------------------------------------
constexpr std::int32_t SURFACE_FAMILY_PARAMS = 6;
// Reads p1 to p6, each -1 when its parameter is missing.
void int_params_read();
std::int32_t int_param_get(std::int32_t which);  // which from 1 to 6
// 1 when a kernel surface of the class is written as a general spline surface.
std::int32_t kernel_class_filtered(std::int32_t kernel_class);
std::int32_t kernel_class_is_curve_family(std::int32_t kernel_class);  // 16 to 19
std::int32_t int_param_is_one(std::int32_t value);

// ---- Export tolerance
// ------------------------------------------------------------------------------ Sets the tolerance
// from its parameter (0.001 when missing) and the unit factor from the model's unit code (25.4 for
// a model in inches, else 1.0).
void tolerance_init(std::int32_t model);
double export_tolerance();  // tolerance times unit factor
double export_unit_factor();
// The tolerance with which kernel circles and ellipses of solids are turned into B-splines, in
// model units (0.1 when its parameter is missing).
double simple_curve_tolerance();
// The tolerances within which the kernel approximates curves and faces of solids by splines
// when the spline search is on, in kernel units (1.01e-8 when their parameters are missing).
double curve_fit_tolerance();
double surface_fit_tolerance();

// ---- The front end's text, choice and switch parameters
// --------------------------------------------- The text value of a parameter; null when it is
// missing or empty (owned by the parameter tree).
const char* param_text_get(const char* name);
// The kind of the input models: 1 or 2 by the choice parameter's index, else 0.
std::int32_t input_kind_param_get();
// 1 when the switch parameter (a choice) exists and its value is 1.
std::int32_t param_switch_get(const char* name);
std::int32_t switch_hidden_get();
std::int32_t switch_blanked_get();
std::int32_t switch_points_get();
std::int32_t switch_solids_off_get();  // the inverted one

// ---- Selection ----------------------------------------------------------------------------------
// Sets in bits the class and subtype bits of the list parameter's entries that are not marked
// (an entry naming every subtype sets all the class's subtypes up to max_subtype[class]). Returns
// 1.
std::int32_t selection_bits_add(const char* parameter, const std::int32_t* max_subtype,
                                bitset* bits);
// 1 when an entity of that name is selected by the name-list parameters.
std::int32_t entity_name_selected(const char* name);
