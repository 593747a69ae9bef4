// The named settings of the motion interpreter: the getters and the table made from
// setting_table.h, their registration with the settings store, and the by-address companions.
// A getter reads through the store on every call (no caching): the value depends on the settings
// read since and, for a length, on the model current at the call.
#include "motion/interp/interp.h"

#include "archive/unit_system.h"
#include "services/objstore/objstore.h"

namespace {

// The store leaves the slot as it is for a name it does not know, so each slot starts at 0.
std::int32_t integer_setting_read(const char* name) {
    std::int32_t slot = 0;
    (void)setting_lookup(name, SETTING_INT, 0, &slot);
    return slot;
}
// The store keeps a flag in a byte; the getter answers it as a whole word.
std::int32_t flag_setting_read(const char* name) {
    std::uint8_t slot = 0;
    (void)setting_lookup(name, SETTING_BYTE, 0, &slot);
    return slot;
}
double real_setting_read(const char* name) {
    double slot = 0.0;
    (void)setting_lookup(name, SETTING_DOUBLE, 0, &slot);
    return slot;
}
double length_setting_read(const char* name) {
    double slot = 0.0;
    (void)setting_lookup(name, SETTING_DOUBLE, model_unit_system(), &slot);
    return slot;
}
double real7_setting_read(const char* name) {
    double slot = 0.0;
    (void)setting_lookup(name, SETTING_REAL, 0, &slot);
    return slot;
}

constexpr named_setting integer_setting_row(const char* name, std::int32_t (*getter)(),
                                            double default_value) {
    return {name, SETTING_INT, false, default_value, getter, nullptr};
}
constexpr named_setting flag_setting_row(const char* name, std::int32_t (*getter)(),
                                         double default_value) {
    return {name, SETTING_BYTE, false, default_value, getter, nullptr};
}
constexpr named_setting real_setting_row(const char* name, double (*getter)(),
                                         double default_value) {
    return {name, SETTING_DOUBLE, false, default_value, nullptr, getter};
}
constexpr named_setting length_setting_row(const char* name, double (*getter)(),
                                           double default_value) {
    return {name, SETTING_DOUBLE, true, default_value, nullptr, getter};
}
constexpr named_setting real7_setting_row(const char* name, double (*getter)(),
                                          double default_value) {
    return {name, SETTING_REAL, false, default_value, nullptr, getter};
}

}  // namespace

#define MOTION_SETTING_NAME(getter) "motion." #getter

#define MOTION_SETTING_DEFINE(getter, family, default_value)       \
    MOTION_SETTING_RESULT_##family getter() {                      \
        return family##_setting_read(MOTION_SETTING_NAME(getter)); \
    }
MOTION_NAMED_SETTINGS(MOTION_SETTING_DEFINE)
#undef MOTION_SETTING_DEFINE

#define MOTION_SETTING_ROW(getter, family, default_value) \
    family##_setting_row(MOTION_SETTING_NAME(getter), getter, default_value),
constinit const named_setting motion_named_settings[MOTION_NAMED_SETTING_COUNT] = {
    MOTION_NAMED_SETTINGS(MOTION_SETTING_ROW)};
#undef MOTION_SETTING_ROW

#define MOTION_SETTING_ONE(getter, family, default_value) +1
static_assert(0 MOTION_NAMED_SETTINGS(MOTION_SETTING_ONE) == MOTION_NAMED_SETTING_COUNT,
              "one row of the table per getter");
#undef MOTION_SETTING_ONE

void motion_settings_register() {
    for (const named_setting& setting : motion_named_settings) {
        if (setting.kind == SETTING_INT) {
            const auto value = static_cast<std::int32_t>(setting.default_value);
            setting_register(setting.name, setting.kind, &value);
        } else if (setting.kind == SETTING_BYTE) {
            const auto value = static_cast<std::uint8_t>(setting.default_value);
            setting_register(setting.name, setting.kind, &value);
        } else {
            setting_register(setting.name, setting.kind, &setting.default_value);
        }
    }
}

// ---- By-address companions ----------------------------------------------------------------------

void setting_int_01_by_address(std::int32_t* slot) {
    *slot = setting_int_01();
}
void setting_kind7_real_by_address(double* slot) {
    *slot = setting_kind7_real();
}
void setting_session_scale_a_by_address(double* slot) {
    *slot = setting_session_scale_a();
}
void setting_session_scale_b_by_address(double* slot) {
    *slot = setting_session_scale_b();
}
void setting_length_04_by_address(double* slot) {
    *slot = setting_length_04();
}
void setting_length_05_by_address(double* slot) {
    *slot = setting_length_05();
}
void setting_length_06_by_address(double* slot) {
    *slot = setting_length_06();
}
void setting_session_int_by_address(std::int32_t* slot) {
    *slot = setting_session_int();
}
void setting_item_word_by_address(std::int32_t* slot) {
    *slot = setting_item_word();
}
void setting_tool_size_1_by_address(double* slot) {
    *slot = setting_tool_size_1();
}
void setting_tool_size_2_by_address(double* slot) {
    *slot = setting_tool_size_2();
}
void setting_tool_size_3_by_address(double* slot) {
    *slot = setting_tool_size_3();
}
void setting_tool_factor_by_address(double* slot) {
    *slot = setting_tool_factor();
}
