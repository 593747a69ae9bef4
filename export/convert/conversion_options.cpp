// The conversion option flags and their parameter-file operations.
#include "export/convert/conversion_options.h"

#include <array>

#include "export/convert/conversion.h"
#include "export/params/param_names.h"

namespace {

// The option flags, with their defaults below.
enum Flag : std::int32_t {
    // Each enumerator's position is its index into FLAG_DEFAULTS and option_flags, so a flag
    // inserted or moved here needs its default moved to the same position.
    GROUP_LINK,
    COMPOUND_AS_GROUP,
    COMPOUND_MEMBERS,
    // The two pass flags are independent entries: setting one does not clear the other. The
    // defaults have this one on and the second off.
    FIRST_MEMBER_PASS,
    SECOND_MEMBER_PASS,
    // The converters' own switches, known by their letters (see conversion_options.h).
    CONVERSION_OPTION_A,  // the class-64 converter's
    CONVERSION_OPTION_B,  // with C and H: the model's last level step runs
    CONVERSION_OPTION_C,
    CONVERSION_OPTION_D,  // loaded from the parameter convert_option_d
    CONVERSION_OPTION_E,  // read as its negation
    CONVERSION_OPTION_F,
    CONVERSION_OPTION_G,  // on by default
    CONVERSION_OPTION_H,
    CONVERSION_OPTION_I,  // loaded from the parameter convert_option_i
    CONVERSION_OPTION_J,
    KERNEL_REPAIR,  // solids' curves and derived surfaces through the model
    SPLINE_SEARCH,  // kernel splines within the tolerance parameters, relaxed as needed
    // The open options that the front end hands to the model files before each open.
    MODEL_SEARCH,       // loaded from the parameter model_search
    MODEL_SEARCH_MODE,  // 1 (the default): search by the texts of model_search_text
    MODEL_OPEN_A,
    MODEL_OPEN_B,
    MODEL_OPEN_C,
    MODEL_OPEN_D,
    // Not a flag but the number of them, which sizes both arrays. It must stay last, and it is no
    // valid index.
    FLAG_COUNT
};
// The values go by position: the four ones belong to GROUP_LINK (0), FIRST_MEMBER_PASS (3),
// CONVERSION_OPTION_G (11) and MODEL_SEARCH_MODE (18). Too many values fail to compile, but a
// missing one is filled with zero without a message, so a new flag that is on by default needs its
// 1 written here.
constexpr std::array<std::int32_t, FLAG_COUNT> FLAG_DEFAULTS = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1,
                                                                0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};

// The single copy of the flags that the getters and operations below share. A change lasts across
// inputs until conversion_options_reset runs. Being constant-initialised, it holds the defaults
// before any dynamic initialiser can read it.
constinit std::array<std::int32_t, FLAG_COUNT> option_flags = FLAG_DEFAULTS;

// Gives the stored integer as it is. A flag loaded from a parameter may hold a value other than 0
// and 1, so callers should test for nonzero rather than compare with 1.
std::int32_t flag(Flag which) {
    return option_flags[which];
}
void flag_put(Flag which, std::int32_t value) {
    option_flags[which] = value;
}

}  // namespace

// ======== Options ===============================================================================
void conversion_options_reset() {
    // The defaults must go in before the loads below. In the reverse order this assignment would
    // wipe out what the parameters gave. A flag whose parameter does not exist keeps the default
    // set here.
    option_flags = FLAG_DEFAULTS;
    // The parameters decide the three flags that have one: a reset for the next input must not
    // undo what the user set.
    option_group_link_load(0);
    // The loads return the code they are given, which has no use here, so 0 is passed and the
    // result dropped.
    conversion_option_d_load(0);
    conversion_option_i_load(0);
    model_search_load(0);
    // The converters keep these options outside option_flags, so the assignment above does not
    // reach them and they need their own resets.
    converter_option_reset_a();
    converter_option_reset_b();
    converter_option_reset_c();
    converter_option_reset_d();
}

std::int32_t option_group_link_get() {
    return flag(GROUP_LINK);
}
std::int32_t option_compound_as_group_get() {
    return flag(COMPOUND_AS_GROUP);
}
std::int32_t option_compound_members_get() {
    return flag(COMPOUND_MEMBERS);
}
std::int32_t in_first_member_pass_get() {
    return flag(FIRST_MEMBER_PASS);
}
std::int32_t in_second_member_pass_get() {
    return flag(SECOND_MEMBER_PASS);
}
std::int32_t conversion_option_a_get() {
    return flag(CONVERSION_OPTION_A);
}
std::int32_t conversion_option_b_get() {
    return flag(CONVERSION_OPTION_B);
}
std::int32_t conversion_option_c_get() {
    return flag(CONVERSION_OPTION_C);
}
std::int32_t conversion_option_d_get() {
    return flag(CONVERSION_OPTION_D);
}
// Answers the opposite of the stored flag, always as 0 or 1: with the default 0 it gives 1, after
// conversion_option_e_set it gives 0, and after conversion_option_e_clear 1 again.
std::int32_t conversion_option_e_get() {
    return flag(CONVERSION_OPTION_E) == 0 ? 1 : 0;
}
std::int32_t conversion_option_f_get() {
    return flag(CONVERSION_OPTION_F);
}
std::int32_t conversion_option_g_get() {
    return flag(CONVERSION_OPTION_G);
}
std::int32_t conversion_option_h_get() {
    return flag(CONVERSION_OPTION_H);
}
std::int32_t conversion_option_i_get() {
    return flag(CONVERSION_OPTION_I);
}
std::int32_t conversion_option_j_get() {
    return flag(CONVERSION_OPTION_J);
}
std::int32_t kernel_repair_option_get() {
    return flag(KERNEL_REPAIR);
}
// Also a negation, of SPLINE_SEARCH: it gives 1 by default and 0 once spline_search_option_set has
// run.
std::int32_t kernel_spline_simple_get() {
    return flag(SPLINE_SEARCH) == 0 ? 1 : 0;
}
// This getter and the five after it implement declarations of conversion.h, through which the
// front end reads the open options.
std::int32_t model_search_enabled() {
    return flag(MODEL_SEARCH);
}
std::int32_t model_search_mode() {
    return flag(MODEL_SEARCH_MODE);
}
std::int32_t model_open_option_a() {
    return flag(MODEL_OPEN_A);
}
std::int32_t model_open_option_b() {
    return flag(MODEL_OPEN_B);
}
std::int32_t model_open_option_c() {
    return flag(MODEL_OPEN_C);
}
std::int32_t model_open_option_d() {
    return flag(MODEL_OPEN_D);
}

namespace {
// The flag is a template argument, so the operations built on these three helpers need only the
// code as a parameter and share one signature. The code is handed back unchanged and has no effect
// on the flag: flag_set with code 5 stores 1 and returns 5.
template <Flag which>
std::int32_t flag_set(std::int32_t code) {
    flag_put(which, 1);
    return code;
}
template <Flag which>
std::int32_t flag_clear(std::int32_t code) {
    flag_put(which, 0);
    return code;
}
// Stores the parameter's integer without reducing it to 0 or 1, so a parameter value of 2 makes
// the flag's getter return 2.
template <Flag which>
std::int32_t flag_load(const char* parameter, std::int32_t code) {
    // Starts from the current value because option_flag_load leaves its target alone when the
    // parameter does not exist. The flag then keeps what it had, which need not be the default.
    std::int32_t value = flag(which);
    option_flag_load(parameter, &value);
    flag_put(which, value);
    return code;
}
}  // namespace

// Set, clear and load write the same entry, so the last one run decides: a load after this set can
// turn the flag off again when the parameter holds 0.
std::int32_t option_group_link_set(std::int32_t code) {
    return flag_set<GROUP_LINK>(code);
}
std::int32_t option_group_link_clear(std::int32_t code) {
    return flag_clear<GROUP_LINK>(code);
}
std::int32_t option_group_link_load(std::int32_t code) {
    return flag_load<GROUP_LINK>(OPTION_GROUP_LINK_PARAMETER, code);
}
std::int32_t option_compound_as_group_set(std::int32_t code) {
    return flag_set<COMPOUND_AS_GROUP>(code);
}
std::int32_t option_compound_as_group_clear(std::int32_t code) {
    return flag_clear<COMPOUND_AS_GROUP>(code);
}
std::int32_t option_compound_members_set(std::int32_t code) {
    return flag_set<COMPOUND_MEMBERS>(code);
}
std::int32_t option_compound_members_clear(std::int32_t code) {
    return flag_clear<COMPOUND_MEMBERS>(code);
}
std::int32_t in_first_member_pass_set(std::int32_t code) {
    return flag_set<FIRST_MEMBER_PASS>(code);
}
std::int32_t in_first_member_pass_clear(std::int32_t code) {
    return flag_clear<FIRST_MEMBER_PASS>(code);
}
// Leaves FIRST_MEMBER_PASS as it is. Moving from the first pass to the second therefore takes
// in_first_member_pass_clear as well.
std::int32_t in_second_member_pass_set(std::int32_t code) {
    return flag_set<SECOND_MEMBER_PASS>(code);
}
std::int32_t in_second_member_pass_clear(std::int32_t code) {
    return flag_clear<SECOND_MEMBER_PASS>(code);
}
std::int32_t conversion_option_a_set(std::int32_t code) {
    return flag_set<CONVERSION_OPTION_A>(code);
}
std::int32_t conversion_option_a_clear(std::int32_t code) {
    return flag_clear<CONVERSION_OPTION_A>(code);
}
std::int32_t conversion_option_b_set(std::int32_t code) {
    return flag_set<CONVERSION_OPTION_B>(code);
}
std::int32_t conversion_option_b_clear(std::int32_t code) {
    return flag_clear<CONVERSION_OPTION_B>(code);
}
std::int32_t conversion_option_c_set(std::int32_t code) {
    return flag_set<CONVERSION_OPTION_C>(code);
}
std::int32_t conversion_option_c_clear(std::int32_t code) {
    return flag_clear<CONVERSION_OPTION_C>(code);
}
std::int32_t conversion_option_d_set(std::int32_t code) {
    return flag_set<CONVERSION_OPTION_D>(code);
}
std::int32_t conversion_option_d_clear(std::int32_t code) {
    return flag_clear<CONVERSION_OPTION_D>(code);
}
std::int32_t conversion_option_d_load(std::int32_t code) {
    return flag_load<CONVERSION_OPTION_D>(OPTION_D_PARAMETER, code);
}
// Stores 1, which makes conversion_option_e_get answer 0, because that getter negates the flag.
std::int32_t conversion_option_e_set(std::int32_t code) {
    return flag_set<CONVERSION_OPTION_E>(code);
}
std::int32_t conversion_option_e_clear(std::int32_t code) {
    return flag_clear<CONVERSION_OPTION_E>(code);
}
std::int32_t conversion_option_f_set(std::int32_t code) {
    return flag_set<CONVERSION_OPTION_F>(code);
}
std::int32_t conversion_option_f_clear(std::int32_t code) {
    return flag_clear<CONVERSION_OPTION_F>(code);
}
std::int32_t conversion_option_g_set(std::int32_t code) {
    return flag_set<CONVERSION_OPTION_G>(code);
}
std::int32_t conversion_option_g_clear(std::int32_t code) {
    return flag_clear<CONVERSION_OPTION_G>(code);
}
std::int32_t conversion_option_h_set(std::int32_t code) {
    return flag_set<CONVERSION_OPTION_H>(code);
}
std::int32_t conversion_option_h_clear(std::int32_t code) {
    return flag_clear<CONVERSION_OPTION_H>(code);
}
std::int32_t conversion_option_i_set(std::int32_t code) {
    return flag_set<CONVERSION_OPTION_I>(code);
}
std::int32_t conversion_option_i_clear(std::int32_t code) {
    return flag_clear<CONVERSION_OPTION_I>(code);
}
std::int32_t conversion_option_i_load(std::int32_t code) {
    return flag_load<CONVERSION_OPTION_I>(OPTION_I_PARAMETER, code);
}
std::int32_t conversion_option_j_set(std::int32_t code) {
    return flag_set<CONVERSION_OPTION_J>(code);
}
std::int32_t conversion_option_j_clear(std::int32_t code) {
    return flag_clear<CONVERSION_OPTION_J>(code);
}
std::int32_t kernel_repair_option_set(std::int32_t code) {
    return flag_set<KERNEL_REPAIR>(code);
}
std::int32_t kernel_repair_option_clear(std::int32_t code) {
    return flag_clear<KERNEL_REPAIR>(code);
}
// Turns kernel_spline_simple_get to 0, and the clear below turns it back to 1.
std::int32_t spline_search_option_set(std::int32_t code) {
    return flag_set<SPLINE_SEARCH>(code);
}
std::int32_t spline_search_option_clear(std::int32_t code) {
    return flag_clear<SPLINE_SEARCH>(code);
}
// Apart from the reset to the default, this load is the one way MODEL_SEARCH changes, as it has no
// set or clear operation.
std::int32_t model_search_load(std::int32_t code) {
    return flag_load<MODEL_SEARCH>(PARAM_MODEL_SEARCH, code);
}
std::int32_t model_search_mode_set(std::int32_t code) {
    return flag_set<MODEL_SEARCH_MODE>(code);
}
// Changes the mode to 0 and leaves MODEL_SEARCH alone, so whether a search is enabled does not
// depend on it.
std::int32_t model_search_mode_clear(std::int32_t code) {
    return flag_clear<MODEL_SEARCH_MODE>(code);
}
std::int32_t model_open_option_a_set(std::int32_t code) {
    return flag_set<MODEL_OPEN_A>(code);
}
std::int32_t model_open_option_a_clear(std::int32_t code) {
    return flag_clear<MODEL_OPEN_A>(code);
}
std::int32_t model_open_option_b_set(std::int32_t code) {
    return flag_set<MODEL_OPEN_B>(code);
}
std::int32_t model_open_option_b_clear(std::int32_t code) {
    return flag_clear<MODEL_OPEN_B>(code);
}
std::int32_t model_open_option_c_set(std::int32_t code) {
    return flag_set<MODEL_OPEN_C>(code);
}
std::int32_t model_open_option_c_clear(std::int32_t code) {
    return flag_clear<MODEL_OPEN_C>(code);
}
std::int32_t model_open_option_d_set(std::int32_t code) {
    return flag_set<MODEL_OPEN_D>(code);
}
std::int32_t model_open_option_d_clear(std::int32_t code) {
    return flag_clear<MODEL_OPEN_D>(code);
}

// Hands out the table itself and not a copy, so the caller must not free it.
const param_op_entry* conversion_option_operations() {
    return CONVERSION_OPTION_OPERATIONS;
}
