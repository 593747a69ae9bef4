// The conversion options (options.h) and the converters' option hooks of the front end.
#include "export/convert/options.h"

#include "export/convert/conversion.h"
#include "export/convert/kernel_reports.h"
#include "export/convert/solid_settings.h"
#include "export/convert/filter.h"
#include "export/params/param_names.h"
#include "export/params/params.h"
#include "services/model_data/face_readers.h"
#include "services/model_data/model_items.h"

namespace {

constexpr double DEFAULT_TOLERANCE = 0.001;
constexpr double DEFAULT_SIMPLE_TOLERANCE = 0.1;
constexpr double DEFAULT_FIT_TOLERANCE = 1.01e-8;
constexpr double MM_PER_INCH = 25.4;
constexpr std::int32_t SOLID_FACETS = 1;
constexpr std::int32_t SOLID_SECOND = 2;
constexpr std::int32_t SOLID_THIRD = 3;
constexpr std::int32_t SURFACE_MODE_DEFAULT = 1;
constexpr std::int32_t FACET_MODE_EXTRA = 2;
constexpr std::int32_t SWITCH_ON = 1;

// One record holds the whole option state behind the getters and setters. The int32 flags hold 0
// or 1, while facet_mode and params keep the numbers read from their parameters.
struct Options {
    std::int32_t solid_facets = 0;
    std::int32_t solid_second = 0;
    std::int32_t solid_third = 0;
    std::int32_t surface_split = 0;
    std::int32_t facet_mode = 0;
    std::int32_t facet_extra = 0;
    std::int32_t params[SURFACE_FAMILY_PARAMS] = {};
    // Stays 0.0 until tolerance_init runs, so export_tolerance gives 0 before that call.
    double tolerance = 0.0;
    double unit_factor = 1.0;  // 25.4 for a model in inches; 1.0 until a model sets it
};
// constinit makes the compiler set the start values, so code that runs during static
// initialisation already finds them in place.
constinit Options options;

// A parameter's kind and value record; false when it is missing.
bool parameter(const char* name, std::int32_t* kind, void** value) {
    return param_lookup(param_root_table(), name, kind, value) == 0 && *value != nullptr;
}

// The real parameter's value, the default when it is missing or not a real.
double real_parameter(const char* name, double default_value) {
    std::int32_t kind = 0;
    void* value = nullptr;
    // The kind is tested before the cast because the record arrives as a void pointer; reading it
    // as another kind's struct would be undefined behaviour.
    return parameter(name, &kind, &value) && kind == PARAM_KIND_REAL
               ? static_cast<const param_real_value*>(value)->value
               : default_value;
}

// The choice parameter's index, -1 when it is missing or not a choice.
std::int32_t choice_index(const char* name) {
    std::int32_t kind = 0;
    void* value = nullptr;
    if (!parameter(name, &kind, &value) || kind != PARAM_KIND_CHOICE) return -1;
    return static_cast<const param_choice_value*>(value)->index;
}

// The multi-choice parameter's value; null when it is missing or of another kind.
const param_multi_value* multi_parameter(const char* name) {
    std::int32_t kind = 0;
    void* value = nullptr;
    if (!parameter(name, &kind, &value) || kind != PARAM_KIND_MULTI) return nullptr;
    // The caller gets a pointer to the looked-up record, not a copy, so callers here read it and
    // free nothing.
    return static_cast<const param_multi_value*>(value);
}

// The chosen list holds positions and ends at the first negative number. With 0, 2, -1 position 2
// is marked and position 1 is not; a null list marks nothing.
bool marked(const param_multi_value& multi, std::int32_t position) {
    for (const std::int32_t* k = multi.chosen; k != nullptr && *k >= 0; ++k)
        if (*k == position) return true;
    return false;
}

// Calls mark(bit) for the type bits of every entry of the list parameter that is not marked: all
// the class's subtypes for an entry that names every subtype, else the entry's own subtype.
template <typename Mark>
void unmarked_type_bits(const char* name, const std::int32_t* max_subtype, Mark mark) {
    const param_multi_value* multi = multi_parameter(name);
    // With no such list parameter mark is never called, so the caller's bits stay as they were.
    if (multi == nullptr) return;
    const std::int32_t entries = text_list_count(multi->choices);
    for (std::int32_t position = 0; position < entries; ++position) {
        if (marked(*multi, position)) continue;
        // Both start at 0 so that an entry for which the lookup stores nothing keeps class 0 and
        // is skipped by the range test below.
        std::int32_t class_code = 0, subtype = 0;
        named_pair_lookup(multi->choices[position], &class_code, &subtype);
        // This test must come before max_subtype is indexed, as it keeps the class code between 1
        // and FILTER_CLASSES - 1.
        if (class_code <= 0 || class_code >= FILTER_CLASSES) continue;
        // A negative subtype stands for the whole class: with max_subtype 3 the loop runs over 0,
        // 1, 2 and 3. Subtype 2 gives first and last 2, so a single pass.
        const std::int32_t first = subtype < 0 ? 0 : subtype;
        const std::int32_t last = subtype < 0 ? max_subtype[class_code] : subtype;
        for (std::int32_t s = first; s <= last; ++s) {
            const std::int32_t bit = type_index(class_code, s);
            if (bit > 0) mark(bit);
        }
    }
}

}  // namespace

// ---- Solids
// --------------------------------------------------------------------------------------
void solid_mode_read() {
    const std::int32_t mode = choice_index(PARAM_SOLID_OUTPUT);
    // The tests below only set flags, so the clear is what drops an earlier choice. Index 2 leaves
    // just the second flag at 1; the -1 of a missing parameter matches no test and leaves all
    // three at 0.
    solid_mode_clear();
    if (mode == SOLID_FACETS) options.solid_facets = 1;
    if (mode == SOLID_SECOND) options.solid_second = 1;
    if (mode == SOLID_THIRD) options.solid_third = 1;
}
std::int32_t solid_mode_facets_get() {
    return options.solid_facets;
}
void solid_mode_facets_set() {
    options.solid_facets = 1;
}
void solid_mode_facets_clear() {
    options.solid_facets = 0;
}
std::int32_t solid_mode_second_get() {
    return options.solid_second;
}
void solid_mode_second_set() {
    options.solid_second = 1;
}
void solid_mode_second_clear() {
    options.solid_second = 0;
}
std::int32_t solid_mode_third_get() {
    return options.solid_third;
}
void solid_mode_third_set() {
    options.solid_third = 1;
}
void solid_mode_third_clear() {
    options.solid_third = 0;
}
void solid_mode_clear() {
    solid_mode_facets_clear();
    solid_mode_second_clear();
    solid_mode_third_clear();
}

// ---- Surfaces and facets -----------------------------------------------------------------------
std::int32_t surface_mode_read() {
    std::int32_t mode = SURFACE_MODE_DEFAULT;
    param_int_value_keep(PARAM_SURFACE_MODE, &mode);
    // Both outcomes are assigned, so an earlier split flag never survives the read. A missing
    // parameter leaves mode at 1 and thus the flag at 0.
    options.surface_split = mode == 0 ? 1 : 0;
    return mode;
}
std::int32_t surface_split_flag_get() {
    return options.surface_split;
}
void surface_split_flag_set() {
    options.surface_split = 1;
}
void surface_split_flag_clear() {
    options.surface_split = 0;
}

std::int32_t facet_mode_read() {
    // The value is read straight into the stored option, so a mode set earlier remains when the
    // parameter is missing. A caller that wants 0 in that case has to call facet_mode_clear first.
    param_int_value_keep(PARAM_FACET_MODE, &options.facet_mode);
    if (options.facet_mode == FACET_MODE_EXTRA) options.facet_extra = 1;
    return options.facet_mode;
}
// Either value is enough: after facet_extra_set(1) this is true even with facet mode 0. A negative
// mode alone does not count as active.
bool facet_mode_active() {
    return options.facet_mode > 0 || options.facet_extra > 0;
}
bool facet_extra_get() {
    return options.facet_extra != 0;
}
void facet_mode_set() {
    options.facet_mode = 1;
}
void facet_extra_set(std::int32_t on) {
    options.facet_extra = on != 0 ? 1 : 0;
}
void facet_mode_clear() {
    options.facet_mode = 0;
}

// ---- Kernel surface families
// ---------------------------------------------------------------------
void int_params_read() {
    for (std::int32_t k = 0; k < SURFACE_FAMILY_PARAMS; ++k) {
        // The -1 is stored first because the read keeps the old number when the parameter is
        // missing; without it a value from an earlier read would stay in force.
        options.params[k] = -1;
        param_int_value_keep(PARAM_SURFACE_FAMILY[k], &options.params[k]);
    }
}
std::int32_t int_param_get(std::int32_t which) {
    // The numbering starts at 1, so which 1 reads params[0] and 6 reads params[5]. Anything
    // outside gives -1, the same as a missing parameter, and so never passes int_param_is_one.
    return which >= 1 && which <= SURFACE_FAMILY_PARAMS ? options.params[which - 1] : -1;
}
std::int32_t int_param_is_one(std::int32_t value) {
    return value == 1 ? 1 : 0;
}

// The parameter numbers do not follow the order of the cases, so check the pairs when adding a
// family. Only the value 1 turns a family on: a sphere gives 1 when the third parameter is 1, and
// 0 when it is 0, 2 or missing.
std::int32_t kernel_class_filtered(std::int32_t kernel_class) {
    switch (kernel_class) {
        case FACE_FAMILY_RULED:
            return int_param_is_one(int_param_get(2));
        case FACE_FAMILY_CONE:
            return int_param_is_one(int_param_get(1));
        case FACE_FAMILY_SPHERE:
            return int_param_is_one(int_param_get(3));
        case FACE_FAMILY_REVOLVED:
            return int_param_is_one(int_param_get(4));
        case FACE_FAMILY_TRANSLATED:
            return int_param_is_one(int_param_get(6));
        case FACE_FAMILY_PLANE:
        case FACE_FAMILY_BSPLINE:
        case FACE_FAMILY_FRAME:
            return 0;
        // A class not listed above is reported as filtered whatever the parameters say, so a new
        // class that must not be needs its own case.
        default:
            return 1;
    }
}
std::int32_t kernel_class_is_curve_family(std::int32_t kernel_class) {
    // A range test, so it depends on the numeric order of the family constants; renumbering them
    // changes the result.
    return kernel_class >= FACE_FAMILY_RULED && kernel_class <= FACE_FAMILY_REVOLVED ? 1 : 0;
}

// ---- Export tolerance
// ------------------------------------------------------------------------------
void tolerance_init(std::int32_t model) {
    // Both values are stored for later calls, so this has to run again for a model with another
    // unit. For a model in inches the default 0.001 makes export_tolerance return 0.001 * 25.4 =
    // 0.0254.
    options.tolerance = real_parameter(PARAM_TOLERANCE, DEFAULT_TOLERANCE);
    options.unit_factor = model_unit_code(model) == UNIT_SYSTEM_INCHES ? MM_PER_INCH : 1.0;
}
double export_tolerance() {
    return options.tolerance * options.unit_factor;
}
double export_unit_factor() {
    return options.unit_factor;
}
double simple_curve_tolerance() {
    // Looked up at each call and not multiplied by the unit factor, so it does not depend on
    // tolerance_init. The two fit tolerances below work the same way.
    return real_parameter(PARAM_SIMPLE_TOLERANCE, DEFAULT_SIMPLE_TOLERANCE);
}
double curve_fit_tolerance() {
    return real_parameter(PARAM_CURVE_TOLERANCE, DEFAULT_FIT_TOLERANCE);
}
double surface_fit_tolerance() {
    return real_parameter(PARAM_SURFACE_TOLERANCE, DEFAULT_FIT_TOLERANCE);
}

// ---- Text, choice and switch parameters
// ----------------------------------------------------------
const char* param_text_get(const char* name) {
    char* text = nullptr;
    // Empty text is turned into null so that callers need only one test for "nothing given".
    if (param_get_text_ref(name, &text) != 0 || text == nullptr || text[0] == '\0') return nullptr;
    return text;
}

std::int32_t input_kind_param_get() {
    const std::int32_t index = choice_index(PARAM_INPUT_KIND);
    // The -1 of a missing parameter, index 0 and indices above 2 all end as 0.
    return index == 1 || index == 2 ? index : 0;
}

std::int32_t param_switch_get(const char* name) {
    return choice_index(name) == SWITCH_ON ? 1 : 0;
}
std::int32_t switch_hidden_get() {
    return param_switch_get(PARAM_SWITCHES[0]);
}
std::int32_t switch_blanked_get() {
    return param_switch_get(PARAM_SWITCHES[1]);
}
std::int32_t switch_points_get() {
    return param_switch_get(PARAM_SWITCHES[2]);
}
std::int32_t switch_solids_off_get() {
    // Because of the inversion a missing parameter gives 1 here, while the other switches give 0.
    return param_switch_get(PARAM_SWITCHES[3]) == 0 ? 1 : 0;
}

// ---- Selection ----------------------------------------------------------------------------------
std::int32_t selection_bits_add(const char* parameter, const std::int32_t* max_subtype,
                                bitset* bits) {
    // Marked entries are passed over, and bits already set in the caller's set stay set.
    unmarked_type_bits(parameter, max_subtype, [bits](std::int32_t bit) { bitset_set(bits, bit); });
    return 1;
}

// A missing list accepts every name. Otherwise the first fixed word that equals the name, ignoring
// case, decides by its own mark; only a name that matches none of them is tried against the last
// entry and its words.
std::int32_t entity_name_selected(const char* name) {
    const param_multi_value* list = multi_parameter(PARAM_NAME_LIST);
    if (list == nullptr) return 1;
    // Every entry but the last is a fixed word; the last takes the names of the second parameter.
    const std::int32_t entries = text_list_count(list->choices);
    // Writing position + 1 < entries leaves out the last entry: of three entries 0 and 1 are
    // compared. With an empty list the loop does not run.
    for (std::int32_t position = 0; position + 1 < entries; ++position)
        if (text_compare_nocase(list->choices[position], name) == 0)
            return marked(*list, position) ? 1 : 0;
    // The count is tested first, so that an empty list returns 0 and the last position is never
    // computed as -1.
    if (entries < 1 || !marked(*list, entries - 1)) return 0;
    const char* words_text = param_text_get(PARAM_NAME_WORDS);
    // The last entry is marked but no words are given, so every remaining name is accepted.
    if (words_text == nullptr) return 1;
    char** words = text_split(FILTER_NAME_SEPARATORS, words_text);
    std::int32_t selected = 0;
    // The loop runs on after a match instead of returning, so the split list is still freed below.
    for (std::int32_t k = 0; words != nullptr && words[k] != nullptr; ++k)
        if (text_compare_nocase(words[k], name) == 0) selected = 1;
    if (words != nullptr) text_list_free(&words);
    return selected;
}

const char* model_search_text() {
    return param_text_get(PARAM_MODEL_SEARCH_TEXT);
}

// ---- The front end's hooks
// ------------------------------------------------------------------------
std::int32_t option_compound_convert() {
    return solid_mode_facets_get();
}
std::int32_t option_compound_convert_b() {
    return facet_mode_active() ? 1 : 0;
}
std::int32_t option_compound_pair() {
    return solid_mode_second_get();
}
std::int32_t option_body_kind_b() {
    return surface_split_flag_get();
}

void converter_option_reset_a() {
    solid_mode_facets_clear();
    solid_mode_second_clear();
    // Clears all three flags itself before it sets one, so the third flag is reset here too.
    solid_mode_read();
    solid_settings_read();
}
void converter_option_reset_b() {
    surface_split_flag_set();
    surface_mode_read();
}
void converter_option_reset_c() {
    // The clear has to come first, because facet_mode_read keeps the stored mode when its
    // parameter is missing.
    facet_mode_clear();
    facet_mode_read();
}
void converter_option_reset_d() {
    int_params_read();
    merged_layers_forget();  // an input names only the layers it merged itself
}

void option_flag_load(const char* parameter, std::int32_t* flag) {
    // The caller's own value in flag serves as the default, so it must be set before the call.
    param_int_value_keep(parameter, flag);
}

const char* filter_layer_text() {
    return param_text_get(PARAM_LAYERS);
}

// The counterpart of selection_bits_add: unmarked entries take bits away, so type_set must be
// filled beforehand. A bit named by both a marked and an unmarked entry is cleared, since marked
// entries never put one back.
void filter_type_select(const char* parameter, const std::int32_t* max_subtype, bitset* type_set) {
    unmarked_type_bits(parameter, max_subtype,
                       [type_set](std::int32_t bit) { bitset_clear(type_set, bit); });
}

const char* filter_group_text() {
    return param_text_get(PARAM_GROUP_NAMES);
}

std::int32_t filter_group_name_test(const char* name) {
    const char* wanted = filter_group_text();
    // Without a wanted list every group passes, even one with a null name; once there is a list, a
    // null name matches nothing and gives 0.
    if (wanted == nullptr) return 1;
    char** names = text_split(" ,", wanted);
    std::int32_t accepted = 0;
    for (std::int32_t k = 0; names != nullptr && names[k] != nullptr; ++k)
        if (name != nullptr && text_compare_nocase(names[k], name) == 0) accepted = 1;
    if (names != nullptr) text_list_free(&names);
    return accepted;
}
