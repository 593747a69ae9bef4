// The motion interpreter's shared state: the named settings it is tuned by (named_settings.cpp).
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "entitydb/records.h"
#include "motion/interp/setting_table.h"
#include "services/system/counted_string.h"

// ---- Named settings -----------------------------------------------------------------------------
// The result of a getter by family (setting_table.h).
#define MOTION_SETTING_RESULT_integer std::int32_t
#define MOTION_SETTING_RESULT_flag std::int32_t
#define MOTION_SETTING_RESULT_real double
#define MOTION_SETTING_RESULT_length double
#define MOTION_SETTING_RESULT_real7 double

// One getter per setting: the value stored for it (under the current model's unit system for a
// length), else its default. A getter never reports an error.
#define MOTION_SETTING_DECLARE(getter, family, default_value) \
    MOTION_SETTING_RESULT_##family getter();
MOTION_NAMED_SETTINGS(MOTION_SETTING_DECLARE)
#undef MOTION_SETTING_DECLARE

// By-address companions: the getter's value written into the caller's slot (4 bytes for an
// integer, 8 for a real).
void setting_int_01_by_address(std::int32_t* slot);
void setting_kind7_real_by_address(double* slot);
void setting_session_scale_a_by_address(double* slot);
void setting_session_scale_b_by_address(double* slot);
void setting_length_04_by_address(double* slot);
void setting_length_05_by_address(double* slot);
void setting_length_06_by_address(double* slot);
void setting_session_int_by_address(std::int32_t* slot);
void setting_item_word_by_address(std::int32_t* slot);
void setting_tool_size_1_by_address(double* slot);
void setting_tool_size_2_by_address(double* slot);
void setting_tool_size_3_by_address(double* slot);
void setting_tool_factor_by_address(double* slot);

// The table the getters are made from, in the order of setting_table.h: the store's name, the
// store's kind (services/objstore: SETTING_INT, SETTING_BYTE, SETTING_DOUBLE or SETTING_REAL),
// whether it is looked up under the current model's unit system, its default, and its getter
// (integer_getter for integers and flags, real_getter for the others).
struct named_setting {
    const char* name;
    std::int32_t kind;
    bool per_unit_system;
    double default_value;
    std::int32_t (*integer_getter)();
    double (*real_getter)();
};
constexpr std::int32_t MOTION_NAMED_SETTING_COUNT = 152;
extern const named_setting motion_named_settings[MOTION_NAMED_SETTING_COUNT];
// Registers every setting with its default in the settings store; run at the library's start.
void motion_settings_register();
