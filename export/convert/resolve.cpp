// The resolution of the drawing: the handler sets by neutral class, the pre-pass, the end of the
// pass, the display copy that every handler makes, and the handlers that only forward. The curve
// handlers are in resolve_curves.cpp.
#include "export/convert/resolve.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "export/convert/annotation_place.h"
#include "export/convert/conversion.h"
#include "export/convert/converters.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/drawing_settings.h"
#include "export/neutral/neutral_attrs.h"
#include "export/params/xutil.h"

namespace {

constexpr std::int32_t MODEL_NAME_RECORD = 4;

// Names of placed models and their members: the model's number in the pass, then a separator;
// the model's own name ends with the closing text; a member (after the first) whose new name
// holds the marker gets the member separator.
constexpr const char* NAME_NUMBER_FORMAT = "%d";
constexpr const char* NAME_SEPARATOR = "_";
constexpr const char* NAME_CLOSING = "_M";
constexpr const char* MEMBER_SEPARATOR = "_";
constexpr std::int32_t MARKER_FIELD = 36;

// The colour code (bits 8-11 of a display word) as the drawing writes it; code 0 (no colour of
// its own) becomes 7, the drawing's foreground colour.
constexpr std::int32_t COLOUR_SHIFT = 8;
constexpr std::int32_t COLOUR_BITS = 0xF << COLOUR_SHIFT;
constexpr std::int32_t FOREGROUND = 7;
constexpr std::int32_t RESOLVE_CODE_MAP[16] = {7, 1, 2,  3,  4,  5,  6,  7,
                                               8, 9, 10, 11, 12, 13, 14, 15};

struct PassState {
    std::int32_t blocks = 0;  // block numbers given in this pass
    std::int32_t texts = 0;   // text numbers given in this pass
    // The groups whose members are being resolved: a group met again inside itself (a group
    // that lists itself, or a cycle of groups) is passed over instead of resolved without end.
    std::vector<const neutral_entity*> open_groups;
};
PassState pass_state;

// One handler set per class with a handler: the handler in slots 0 and 1.
template <derived_op Handler>
struct HandlerSet {
    static constexpr derived_registration cell{0, Handler};
    static constexpr derived_registration_set set{{&cell, &cell, nullptr, nullptr}};
};

struct Installer {
    std::int32_t class_number;
    const derived_registration_set* set;
};
constexpr Installer INSTALLERS[] = {
    {2, &HandlerSet<resolve_clone>::set},
    {20, &HandlerSet<resolve_point>::set},
    {30, &HandlerSet<resolve_line>::set},
    {50, &HandlerSet<resolve_arc>::set},
    {60, &HandlerSet<resolve_conic>::set},
    {80, &HandlerSet<resolve_piecewise>::set},
    {90, &HandlerSet<resolve_spline>::set},
    {250, &HandlerSet<resolve_annotation_a>::set},
    {260, &HandlerSet<resolve_annotation_b>::set},
    {450, &HandlerSet<resolve_point_marker>::set},
    {600, &HandlerSet<resolve_view_frame>::set},
    {610, &HandlerSet<resolve_member_set>::set},
    {620, &HandlerSet<resolve_placed_model>::set},
    {630, &HandlerSet<resolve_external_definition>::set},
    {640, &HandlerSet<resolve_group>::set},
    {700, &HandlerSet<resolve_solid_body>::set},
    {703, &HandlerSet<resolve_reference>::set},
    {710, &HandlerSet<resolve_kernel_face>::set},
};

// Replaces text element 1 of the entity by the new text, copied into the store.
std::int32_t text_replace(neutral_entity* entity, const std::string& text) {
    const char** element = nullptr;
    std::int32_t status = neutral_attr_element(entity, &nattr_text, 1, &element);
    if (status != NEUTRAL_OK) return status;
    return neutral_text_copy(text.c_str(), element, static_cast<std::int32_t>(text.size()));
}

std::string text_of(neutral_entity* entity) {
    const char** element = nullptr;
    if (neutral_attr_element(entity, &nattr_text, 1, &element) != NEUTRAL_OK || *element == nullptr)
        return {};
    return *element;
}

// The placed model's name and its members' names get the model's number as their prefix.
std::int32_t placed_model_names(neutral_entity* model, std::int32_t number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, NAME_NUMBER_FORMAT, number);
    const std::string prefix = std::string(digits) + NAME_SEPARATOR;
    std::int32_t status = text_replace(model, prefix + text_of(model) + NAME_CLOSING);
    std::int32_t members = 0;
    if (status == NEUTRAL_OK) status = neutral_attr_count(model, &nattr_owned_members, &members);
    for (std::int32_t j = 1; status == NEUTRAL_OK && j <= members; ++j) {
        neutral_member_offset* element = nullptr;
        status = neutral_attr_element(model, &nattr_owned_members, j, &element);
        if (status != NEUTRAL_OK) break;
        std::string name = prefix + text_of(element->member);
        if (j != 1 && text_marker_test(MARKER_FIELD, name.c_str()) != 0) name += MEMBER_SEPARATOR;
        status = text_replace(element->member, name);
    }
    return status;
}

// The first member set whose flag is 1 stays the marked one; when none is, the first becomes it.
std::int32_t member_set_mark() {
    neutral_entity* first = nullptr;
    neutral_entity* set = nullptr;
    for (std::int32_t found = neutral_list_first_of_class(1, NEUTRAL_MEMBER_SET.value, &set);
         found == NEUTRAL_OK;
         found = neutral_list_next_of_class(1, NEUTRAL_MEMBER_SET.value, &set)) {
        if (first == nullptr) first = set;
        std::int16_t* flag = nullptr;
        const std::int32_t status = neutral_attr_element(set, &nattr_flag, 1, &flag);
        if (status != NEUTRAL_OK) return status;
        if (*flag == 1) return 0;
    }
    if (first == nullptr) return 0;
    std::int16_t* flag = nullptr;
    const std::int32_t status = neutral_attr_element(first, &nattr_flag, 1, &flag);
    if (status == NEUTRAL_OK) *flag = 1;
    return status;
}

}  // namespace

// ---- The pass -----------------------------------------------------------------------------------
std::int32_t resolve_handlers_register() {
    const derived_registration_set** table = derived_registration_table();
    for (std::int32_t class_number = 0; class_number <= DERIVED_CLASS_MAX; ++class_number)
        table[class_number] = nullptr;
    for (const Installer& installer : INSTALLERS) table[installer.class_number] = installer.set;
    return 0;
}

std::int32_t resolve_names_prepare() {
    pass_state.blocks = pass_state.texts = 0;
    sanitized_names_reset();
    std::int32_t models = 0;
    std::int32_t status = neutral_list_count_class(1, NEUTRAL_PLACED_MODEL.value, &models);
    for (std::int32_t i = 1; status == NEUTRAL_OK && i <= models; ++i) {
        neutral_entity* model = nullptr;
        status = neutral_list_nth_of_class(1, NEUTRAL_PLACED_MODEL.value, i, &model);
        if (status == NEUTRAL_OK) status = placed_model_names(model, i);
    }
    (void)member_set_mark();

    std::int32_t records = 0;
    std::int32_t clone_status = neutral_list_count_class(1, MODEL_NAME_RECORD, &records);
    if (clone_status == NEUTRAL_OK && records == 1) {
        neutral_entity* record = nullptr;
        neutral_entity* clone = nullptr;
        clone_status = neutral_list_first_of_class(1, MODEL_NAME_RECORD, &record);
        if (clone_status == NEUTRAL_OK) clone_status = neutral_entity_alias(2, record, &clone);
    }
    (void)placement_members_check();
    merged_layers_report();
    return clone_status == NEUTRAL_NOT_FOUND ? 0 : clone_status;
}

void resolve_release() {
    settings_cache_reset();
    pass_state.blocks = pass_state.texts = 0;
    sanitized_names_reset();
}

std::int32_t resolve_block_number_next() {
    return ++pass_state.blocks;
}
std::int32_t resolve_text_number_next() {
    return ++pass_state.texts;
}

// The front end's names of the three steps.
std::int32_t derived_registrations_fill() {
    return resolve_handlers_register();
}
std::int32_t derived_prepass() {
    return resolve_names_prepare();
}
void derived_postpass() {
    resolve_release();
}

// ---- Steps every handler shares
// ------------------------------------------------------------------
std::int32_t resolve_display_copy(neutral_entity* source, neutral_entity** output) {
    return resolve_display_word_copy(source, *output) | resolve_associated(source, *output);
}

std::int32_t resolve_display_word_copy(const neutral_entity* source, neutral_entity* output) {
    std::int32_t kind = 0, alternate = 0, word = 0;
    std::int32_t status = neutral_entity_value_get(source, &kind, &alternate, &word);
    if (status == NEUTRAL_OK) {
        if (kind != 0) word = 0;  // only a direct display word is carried over
        if (word != 0) {
            const std::int32_t code = (word & COLOUR_BITS) >> COLOUR_SHIFT;
            const std::int32_t mapped = code != 0 ? RESOLVE_CODE_MAP[code] & 0xF : FOREGROUND;
            word = (word & ~COLOUR_BITS) | mapped << COLOUR_SHIFT;
        }
        status = neutral_entity_value_set(output, 0, 0, word);
    }
    return status;
}

std::int32_t resolve_associated(neutral_entity* source, neutral_entity* output) {
    std::int32_t class_number = 0;
    if (output == nullptr) return 0;
    std::int32_t status = entity_class(source, &class_number);
    if (status != NEUTRAL_OK || class_number == NEUTRAL_VIEW.value) return status;
    std::int32_t links = 0;
    if (neutral_attr_count(source, &nattr_links, &links) != NEUTRAL_OK || links < 1) return 0;
    neutral_entity** linked = nullptr;
    status = neutral_attr_element(source, &nattr_links, 1, &linked);
    if (status != NEUTRAL_OK) return status;
    neutral_entity* result = nullptr;
    status = derived_entity_get(*linked, 0, 0, derived_pass_transform(), 2, &result);
    std::int32_t own = 0;
    if (neutral_attr_count(output, &nattr_links, &own) != NEUTRAL_OK || own < 1)
        status |= neutral_attr_resize(output, &nattr_links, 1);
    neutral_entity** element = nullptr;
    const std::int32_t got = neutral_attr_element(output, &nattr_links, 1, &element);
    if (got == NEUTRAL_OK) *element = result;
    return status | got;
}

// ---- Forwarding handlers ------------------------------------------------------------------------
std::int32_t resolve_clone(neutral_entity* entity, std::int32_t, std::int32_t, const double*,
                           std::int32_t target_list, neutral_entity** out) {
    *out = nullptr;
    const std::int32_t status = neutral_entity_alias(target_list, entity, out);
    if (status != NEUTRAL_OK) *out = nullptr;
    return status;
}

std::int32_t resolve_reference(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                               const double* transform, std::int32_t target_list,
                               neutral_entity** out) {
    *out = nullptr;
    neutral_target_ref* target = nullptr;
    const std::int32_t status = neutral_attr_element(entity, &nattr_target_refs, 1, &target);
    if (status != NEUTRAL_OK) return status;
    return derived_entity_get(target->target, slot, extra, transform, target_list, out);
}

std::int32_t resolve_group(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                           const double* transform, std::int32_t target_list,
                           neutral_entity** out) {
    *out = nullptr;
    std::int32_t members = 0;
    std::int32_t status = neutral_attr_count(entity, &nattr_members, &members);
    if (status == NEUTRAL_NO_ATTRIBUTE) return 0;  // no members
    if (status != NEUTRAL_OK) return status;
    std::vector<const neutral_entity*>& open = pass_state.open_groups;
    open.push_back(entity);
    struct Close {
        std::vector<const neutral_entity*>& open;
        ~Close() { open.pop_back(); }
    } close{open};
    for (std::int32_t n = 1; n <= members; ++n) {
        neutral_entity** member = nullptr;
        status = neutral_attr_element(entity, &nattr_members, n, &member);
        if (status != NEUTRAL_OK) continue;
        if (std::find(open.begin(), open.end(), *member) != open.end()) continue;
        status = derived_entity_get(*member, slot, extra, transform, target_list, out);
    }
    return status;
}
