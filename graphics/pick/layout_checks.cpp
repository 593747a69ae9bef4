// The checks of the layout commands, the named-layout walk and the member-kind queries.
#include "graphics/pick/layout_checks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "access/entity_names.h"
#include "app/app.h"
#include "app/drawing_session.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/display.h"
#include "graphics/display/sheets.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "kernel_if/kernel_if.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"
#include "services/objstore/unit_kinds.h"
#include "services/system/counted_string.h"

namespace {

// The name syntax of layouts: upper-case letters, digits and - . / # _ (letters are taken
// upper-case).
constexpr std::int32_t LAYOUT_NAME_MODE = 0;

constexpr std::string_view NEW_NO_NAME = "A new layout needs a name.";
constexpr std::string_view NEW_BAD_CHAR = "The layout name holds a character a name may not hold.";
constexpr std::string_view NEW_TAKEN = "A layout of that name exists in the model.";
constexpr std::string_view RENAME_BAD_CHAR =
    "The new layout name holds a character a name may not hold.";
constexpr std::string_view RENAME_TAKEN = "Another layout of the model has that name.";
constexpr std::string_view SIZE_PREFIX = "Layout not changed:";
constexpr std::string_view SIZE_SHEET = " the sheet sizes must be positive.";
constexpr std::string_view SIZE_SCALE = " the view scales must be positive.";
constexpr std::string_view SHEET_FIT = "A view of the layout would lie off the sheet.";
// A view's box about its centre on the sheet: its window's half width and half height at the
// scale ratio.
constexpr double VIEW_BOX_HALF_X = 0.5, VIEW_BOX_HALF_Y = 0.5;

// The class the named walk goes over: CLASS_VIEW or CLASS_PLACED_MODEL while a walk is under way,
// else 0.
struct NamedWalk {
    std::int32_t class_code = 0;
    entity_tag cursor = 0;
};
constinit NamedWalk named_walk;

// Appends the text to the message, padded with blanks or cut to its fixed length.
void fixed_append(std::vector<char>& message, std::string_view text, std::int32_t length) {
    const auto fixed = static_cast<std::size_t>(length);
    const std::size_t kept = std::min(text.size(), fixed);
    message.insert(message.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(kept));
    message.insert(message.end(), fixed - kept, ' ');
}

std::int32_t refuse(const std::vector<char>& message) {
    const std::int32_t mode = LAYOUT_CHECK_STOP_MODE;
    const auto length = static_cast<std::int32_t>(message.size());
    stop_with_message(&mode, &length, message.data(), nullptr);
    return 0;
}
std::int32_t refuse(std::string_view text, std::int32_t length) {
    std::vector<char> message;
    fixed_append(message, text, length);
    return refuse(message);
}

// True when the name holds a character the layout name syntax refuses (checked on a copy: the
// check makes letters upper-case in place).
bool name_has_invalid_char(const counted_string& name) {
    counted_string copy = name;
    std::int32_t bad = 0;
    (void)name_chars_check(&copy.length, copy.text, &LAYOUT_NAME_MODE, &bad);
    return bad != 0;
}

// The layout of the current model with that name; 0 when there is none.
entity_tag layout_named(const counted_string& name) {
    entity_tag found_entity = 0;
    std::int32_t found = 0;
    entity_named_find_current(name.text, name.length, CLASS_PLACED_MODEL.value, &found_entity,
                              &found);
    return found != 0 ? found_entity : 0;
}

void named_step(char* name, entity_tag* entity) {
    class_iter_next_current_model(&named_walk.class_code, &named_walk.cursor);
    *entity = named_walk.cursor;
    if (*entity == 0) {
        // The walk is over: further calls stay at its end rather than start it again.
        named_walk.class_code = 0;
        return;
    }
    std::int32_t length = 0, found = 0;
    entity_name_get(*entity, name, &length, &found);
}

std::int32_t active_layout_has_kind(std::int32_t kind) {
    entity_tag layout = 0;
    active_view_object_get(&layout);
    if (layout == 0) return 0;
    entity_tag* array = nullptr;
    const std::int32_t count = sheet_members_get({layout, &array});
    std::int32_t has = 0;
    for (std::int32_t k = 0; k < count && has == 0; ++k)
        if (array[k] != 0 && member_kind_get(array[k]) == kind) has = 1;
    mem_free(array);
    return has;
}

}  // namespace

std::int32_t layout_name_check_new(const counted_string* name) {
    if (name->length <= 0) return refuse(NEW_NO_NAME, LAYOUT_MESSAGE_NEW_NO_NAME);
    if (name_has_invalid_char(*name)) return refuse(NEW_BAD_CHAR, LAYOUT_MESSAGE_NEW_BAD_CHAR);
    if (layout_named(*name) != 0) return refuse(NEW_TAKEN, LAYOUT_MESSAGE_NEW_TAKEN);
    return 1;
}

std::int32_t layout_name_check_rename(const counted_string* name) {
    if (name->length < 1) return 1;
    if (name_has_invalid_char(*name))
        return refuse(RENAME_BAD_CHAR, LAYOUT_MESSAGE_RENAME_BAD_CHAR);
    const entity_tag named = layout_named(*name);
    entity_tag active = 0;
    active_view_object_get(&active);
    if (named == 0 || named == active) return 1;
    return refuse(RENAME_TAKEN, LAYOUT_MESSAGE_RENAME_TAKEN);
}

std::int32_t layout_size_check(const double* v, const double* u, const double* w, const double* s) {
    const bool sheet_bad = *v <= 0.0 || *u <= 0.0;
    const bool scale_bad = *w <= 0.0 || *s <= 0.0;
    if (!sheet_bad && !scale_bad) return 1;
    std::vector<char> message;
    fixed_append(message, SIZE_PREFIX, LAYOUT_MESSAGE_SIZE_PREFIX);
    if (sheet_bad) fixed_append(message, SIZE_SHEET, LAYOUT_MESSAGE_SIZE_SHEET);
    if (scale_bad) fixed_append(message, SIZE_SCALE, LAYOUT_MESSAGE_SIZE_SCALE);
    return refuse(message);
}

void layout_named_first(const std::int32_t* kind, char* name, entity_tag* entity) {
    named_walk.class_code = *kind == 1 ? CLASS_VIEW.value : CLASS_PLACED_MODEL.value;
    named_walk.cursor = 0;
    named_step(name, entity);
}

void layout_named_next(char* name, entity_tag* entity) {
    if (named_walk.class_code != CLASS_VIEW.value &&
        named_walk.class_code != CLASS_PLACED_MODEL.value) {
        *entity = 0;
        return;
    }
    named_step(name, entity);
}

std::int32_t view_list_has_kind_4() {
    return active_layout_has_kind(MEMBER_KIND_FURTHER);
}
std::int32_t view_list_has_kind_5() {
    return active_layout_has_kind(MEMBER_KIND_FURTHER_B);
}

namespace {
// The length factor of an entity whose sheet record keeps its own: the stored factor times this.
constexpr double SHEET_RECORD_FACTOR_SCALE = 1.0;
}  // namespace

void length_unit_factor(const std::uint32_t* tag, double* out) {
    // No entity has no container and no unit: its lengths stay as they are.
    if (*tag == 0) {
        *out = UNIT_FACTOR_MILLIMETRES;
        return;
    }
    const std::uint32_t container = handle_container(*tag);
    const std::int32_t kind = entity_unit_kind(container);
    if (kind != MODEL_UNIT_INCH && kind != MODEL_UNIT_MILLIMETRE)
        report_error(__FILE__, __LINE__, "Unit kind %d of container %u is not known.", kind,
                     container);
    const double unit = kind == MODEL_UNIT_INCH ? UNIT_FACTOR_INCHES : UNIT_FACTOR_MILLIMETRES;
    sheet_record record = {};
    entity_sheet_record_get(tag, &record);
    *out = record.flag == SHEET_IN_MODEL_UNITS ? unit : record.factor * SHEET_RECORD_FACTOR_SCALE;
}

std::int32_t layout_sheet_fit_check(const double* a, const double* b, const double* c,
                                    const double* d, const std::int32_t* e) {
    const double u = view_mapping_settings_get().unit_factor;
    const double k = *e == SHEET_IN_MODEL_UNITS ? u : u * SHEET_OWN_UNITS_FACTOR;
    const double sheet_box[4] = {0.0, *b * k, 0.0, *a * k};
    // A ratio without a denominator keeps the views' sizes (it would make every box endless and
    // let any view pass).
    const double r = *d == 0.0 ? 1.0 : *c / *d;  // exact
    double scale = 0.0;
    sheet_scale_get(&scale);
    if (scale == 0.0) scale = 1.0;  // exact: no sheet shown, its lengths are as they stand
    entity_tag layout = 0;
    active_view_object_get(&layout);
    if (layout == 0) return 1;
    entity_tag* array = nullptr;
    const std::int32_t count = sheet_members_get({layout, &array});
    std::int32_t fits = 1;
    for (std::int32_t n = 0; n < count && fits == 1; ++n) {
        const entity_tag member = array[n];
        if (member == 0) continue;
        double window[4], corners[4];
        member_window_get(member, window);  // x min, y min, x max, y max
        frame_corners_map(&layout, &member, corners);
        const double centre[2] = {(corners[0] + corners[2]) * VIEW_BOX_HALF_X * scale,
                                  (corners[1] + corners[3]) * VIEW_BOX_HALF_Y * scale};
        const double half[2] = {std::fabs(window[2] - window[0]) * r * VIEW_BOX_HALF_X,
                                std::fabs(window[3] - window[1]) * r * VIEW_BOX_HALF_Y};
        const double box[4] = {centre[0] - half[0], centre[0] + half[0], centre[1] - half[1],
                               centre[1] + half[1]};
        if (box_2d_disjoint(box, sheet_box) != 0) fits = 0;
    }
    mem_free(array);
    return fits == 1 ? 1 : refuse(SHEET_FIT, LAYOUT_MESSAGE_SHEET_FIT);
}
