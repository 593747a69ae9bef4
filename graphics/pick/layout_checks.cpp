// The checks of the layout commands, the named-layout walk and the member-kind queries.
#include "graphics/pick/layout_checks.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "access/access.h"
#include "access/entity_names.h"
#include "app/app.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/display.h"
#include "graphics/display/sheets.h"
#include "graphics/display/viewing.h"
#include "runtime/heap.h"
#include "runtime/report.h"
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
