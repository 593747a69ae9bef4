// The converters of the entities that gather others: groups (class 15), member sets (61), layer
// groups (64), compound references (70, subtype 3), and the drawing-settings entity (11). Each
// converts the members first through entity_convert, so that a member converted before is reused,
// then makes one neutral entity that refers to the members' neutral entities and gives those
// their mark: 1 for the members of a group, 2 for what an owner reaches.
//
// A gathering entity that is being converted is not converted again as a member of its own
// members: a group that lists itself, or two groups that list each other, end.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "access/accessors.h"
#include "entitydb/entity_classes.h"
#include "export/convert/conversion.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/converter_making.h"
#include "export/convert/kernel_reports.h"
#include "export/convert/conversion_calls.h"
#include "export/convert/conversion_options.h"
#include "export/convert/filter.h"
#include "export/params/param_names.h"
#include "export/params/params.h"
#include "export/params/xutil.h"
#include "export/neutral/neutral_classes.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_groups.h"

using namespace convert;

namespace {

constexpr std::int32_t MEMBER_MARK = 1;  // reached through a group that lists it
constexpr std::int32_t COMPOUND_BODY = 0;
constexpr std::int32_t COMPOUND_FACE = 2;
constexpr std::int32_t COMPOUND_REFERENCE = 3;
constexpr std::int32_t SETTINGS_CLASS = 3;  // the settings record of every converted list
// A placed model's own object is named by the placed model's name and this suffix.
constexpr const char* PLACED_MODEL_SUFFIX = "_PM";

// Member sets of these names hold what the drawing never shows: their members are converted, the
// set itself makes nothing. Names compare on their first MEMBER_SET_NAME_CHARACTERS characters,
// blank-padded.
constexpr const char* HIDDEN_MEMBER_SETS[] = {"SCRATCH", "BACKGROUND"};
constexpr std::size_t MEMBER_SET_NAME_CHARACTERS = 30;

// The gathering entities whose conversion is under way, innermost last.
std::vector<entity_tag> gathering;

// Marks the entity as under way for the lifetime of the object.
class Gathering {
public:
    explicit Gathering(entity_tag entity) { gathering.push_back(entity); }
    ~Gathering() { gathering.pop_back(); }
    Gathering(const Gathering&) = delete;
    Gathering& operator=(const Gathering&) = delete;
};

bool under_way(entity_tag entity) {
    return std::find(gathering.begin(), gathering.end(), entity) != gathering.end();
}

// The member's neutral entity when the filter passes it and its conversion made one; *failure
// keeps a failed conversion's status. Null otherwise, also for a gathering entity under way.
neutral_entity* member_converted(entity_tag member, std::int32_t list_index,
                                 std::int32_t* failure) {
    *failure = 0;
    if (member == 0 || under_way(member) || entity_filter(member) == 0) return nullptr;
    neutral_entity* made = nullptr;
    *failure = conversion_convert(member, list_index, &made);
    return *failure == 0 ? made : nullptr;
}

// Appends the member's neutral entity as one more element of nattr_members and gives it the mark.
void member_append(converter_making& making, neutral_entity* member, std::int32_t* count,
                   std::int32_t mark) {
    const std::int32_t position = *count + 1;
    making.add_status(neutral_attr_resize(making.entity(), &nattr_members, 1));
    neutral_entity** element = nullptr;
    making.add_status(neutral_attr_element(making.entity(), &nattr_members, position, &element));
    if (making.status() != 0) return;
    *element = member;
    *count = position;
    making.add_status(neutral_entity_set_mark(member, mark));
}

// A member added to a layer group: converted when the filter passes it, and appended when that
// made an entity. A failed conversion's status goes to *failure.
void group_member_add(entity_tag member, std::int32_t list_index, converter_making& making,
                      std::int32_t* count, std::int32_t mark, std::int32_t* failure) {
    neutral_entity* made = member_converted(member, list_index, failure);
    if (made != nullptr) member_append(making, made, count, mark);
}

bool is_compound(entity_tag entity, std::int32_t subtype) {
    return model_entity_class(&entity) == CLASS_COMPOUND.value &&
           model_entity_subclass(&entity) == subtype;
}

bool hidden_member_set(const char* name, std::int32_t length) {
    char padded[MEMBER_SET_NAME_CHARACTERS];
    std::fill(padded, padded + MEMBER_SET_NAME_CHARACTERS, ' ');
    std::memcpy(
        padded, name,
        std::min(MEMBER_SET_NAME_CHARACTERS, static_cast<std::size_t>(std::max(0, length))));
    for (const char* hidden : HIDDEN_MEMBER_SETS) {
        char fixed[MEMBER_SET_NAME_CHARACTERS];
        std::fill(fixed, fixed + MEMBER_SET_NAME_CHARACTERS, ' ');
        std::memcpy(fixed, hidden, std::min(MEMBER_SET_NAME_CHARACTERS, std::strlen(hidden)));
        if (std::memcmp(padded, fixed, MEMBER_SET_NAME_CHARACTERS) == 0) return true;
    }
    return false;
}

// The items of kind 3 of one of a compound body's two model lists, each added to the group.
void body_list_add(std::int32_t list, std::int32_t list_index, converter_making& making,
                   std::int32_t* count, std::int32_t mark, std::int32_t* failure) {
    if (list == 0) return;
    std::int32_t items = 0;
    model_list_count(list, &items);
    for (std::int32_t k = 0; k < items && *failure == 0 && making.status() == 0; ++k) {
        entity_tag item = 0;
        model_list_item(list, k, &item);
        if (model_entity_kind_code(&item) == MODEL_KIND_ENTITY)
            group_member_add(item, list_index, making, count, mark, failure);
    }
    model_list_free(list);
}

// The program frame of a batch run holds no current model entity: nothing is selected in it.
std::int32_t frame_current_entity_get(entity_tag* entity) {
    *entity = 0;
    return 0;
}

// The object of the current model that the name names; 0 with it, or a lookup failure.
std::int32_t object_named(const char* name, entity_tag* object) {
    std::int32_t class_code = 0, subtype = 0;
    return model_named_lookup(name, static_cast<std::int32_t>(std::strlen(name)), 0, object,
                              &class_code, &subtype);
}

// Whether a placed model of that name is drawn: not when the visibility parameter names it first;
// without that parameter, not when it is the program frame's current model entity or, with no such
// entity, when it is the list's first placed model.
std::int32_t placed_model_visible(std::int32_t list_index, const char* name) {
    char* text = param_text_value_get(PARAM_VISIBILITY);
    char** words = text_split(" ,", text);
    std::free(text);
    std::int32_t visible = 1;
    if (words != nullptr && words[0] != nullptr) {
        visible = text_compare_nocase(words[0], name) == 0 ? 0 : 1;
    } else {
        entity_tag current = 0;
        if (frame_current_entity_get(&current) != 0) {
            char current_name[MODEL_NAME_LENGTH + 1] = {};
            std::int32_t length = 0;
            model_entity_name_get(&current, current_name, &length);
            current_name[std::clamp(length, 0, MODEL_NAME_LENGTH)] = '\0';
            visible = std::strcmp(current_name, name) == 0 ? 0 : 1;
        } else {
            std::int32_t placed = 0;
            visible = neutral_list_count_class(list_index, NEUTRAL_PLACED_MODEL.value, &placed) ==
                                  NEUTRAL_OK &&
                              placed > 0
                          ? 1
                          : 0;
        }
    }
    if (words != nullptr) text_list_free(&words);
    return visible;
}

}  // namespace

std::int32_t convert_class15(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    const Gathering under_way_now(entity);
    std::int32_t n = 0;
    member_count_get(&entity, &n);
    converter_making making(entity, NEUTRAL_GROUP, out);
    if (making.failed()) return making.status();
    std::int32_t count = 0;
    group_member_state state{entity, 0};
    for (std::int32_t i = 1; i <= n && making.status() == 0; ++i) {
        entity_tag member = 0;
        group_member_next(&state, MEMBER_ITERATION_MODE, &member);
        if (member == entity) continue;
        std::int32_t failure = 0;
        neutral_entity* made = member_converted(member, list_index, &failure);
        if (made != nullptr) member_append(making, made, &count, MEMBER_MARK);
    }
    if (making.status() != 0) return making.status();
    return making.file(list_index);
}

std::int32_t convert_class61(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    const Gathering under_way_now(entity);
    const std::int32_t n = entity_list_count_a(&entity);
    // The members' neutral entities with the member row each came from. Kept per call: a member
    // set among the members converts while this one is still collecting.
    std::vector<neutral_entity*> members;
    std::vector<std::int32_t> rows;
    std::int32_t failure = 0;
    for (std::int32_t r = 1; r <= n && failure == 0; ++r) {
        entity_tag member = 0;
        entity_list_ref_at_get_a(&entity, &r, &member);
        neutral_entity* made = member_converted(member, list_index, &failure);
        if (made == nullptr) continue;
        members.push_back(made);
        rows.push_back(r);
    }
    char name[MODEL_NAME_LENGTH + 1] = {};
    std::int32_t length = 0;
    model_entity_name_get(&entity, name, &length);
    const auto k = static_cast<std::int32_t>(members.size());
    if (k == 0 || hidden_member_set(name, length)) return failure;

    converter_making making(entity, neutral_of(CLASS_FIXED_TEXT), out);
    if (making.failed()) return making.status() | failure;
    const auto owned = making.append<neutral_member_offset>(nattr_owned_members, k);
    const auto boxes = making.append<neutral_extent_box>(nattr_extent_box, k);
    const auto flags = making.append<std::int16_t>(nattr_flag, 1);
    if (making.status() != 0) return making.status() | failure;
    entity_tag drawing = 0;
    current_drawing_get(&drawing);
    *flags[0] = drawing != 0 && drawing == entity ? 1 : 0;
    for (std::int32_t j = 0; j < k; ++j) {
        owned[j]->member = members[j];
        // The box of the member at its own row: rows without a member made leave no element.
        double box[4] = {};
        making.add_status(read_status(member_set_box_get(&entity, rows[j], box)));
        boxes[j]->x1 = box[0];
        boxes[j]->x2 = box[1];
        boxes[j]->y1 = box[2];
        boxes[j]->y2 = box[3];
    }
    if (making.status() != 0) return making.status() | failure;
    return making.file(list_index) | failure;
}

std::int32_t convert_class62(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    char name[MODEL_PLACED_NAME_LENGTH + 1] = {};
    std::int32_t n = 0;
    double values[2] = {};
    std::uint8_t byte = 0;
    std::int32_t read = read_status(placed_model_count_get(&entity, name, &n));
    if (read == 0) read = read_status(placed_model_placement_get(&entity, values, &byte));
    converter_making making(entity, NEUTRAL_PLACED_MODEL, out);
    if (making.failed()) return making.status();
    making.add_status(read);
    const auto reals = making.append<neutral_two_reals>(nattr_two_reals, 1);
    const auto bytes = making.append<std::uint8_t>(nattr_byte, 1);
    const auto owned = making.append<neutral_member_offset>(nattr_owned_members, 1);
    const auto texts = making.append<const char*>(nattr_text, 1);
    const auto flags = making.append<std::int16_t>(nattr_flag, 1);
    if (making.status() != 0) return making.status();
    *reals[0] = {values[0], values[1]};
    *bytes[0] = byte;

    // The placed model's own object, by its name and the suffix.
    std::int32_t failure = 0;
    char own_name[MODEL_PLACED_NAME_LENGTH + 4] = {};
    std::snprintf(own_name, sizeof own_name, "%s%s", name, PLACED_MODEL_SUFFIX);
    entity_tag own = 0;
    if (object_named(own_name, &own) != 0) {
        making.add_status(READ_FAILED);
    } else {
        neutral_entity* made = nullptr;
        failure = conversion_convert(own, list_index, &made);
        if (failure == 0 && made != nullptr) {
            owned[0]->member = made;
            making.add_status(neutral_entity_set_mark(made, OWNED_MARK));
        }
    }
    if (making.status() == 0) {
        making.add_status(
            neutral_text_copy(name, texts[0], static_cast<std::int32_t>(std::strlen(name))));
        *flags[0] = static_cast<std::int16_t>(placed_model_visible(list_index, name));
    }

    std::int32_t count = 1;
    for (std::int32_t i = 1; i <= n && making.status() == 0 && failure == 0; ++i) {
        char member_name[MODEL_PLACED_NAME_LENGTH + 1] = {};
        double offset[2] = {};
        std::int16_t code = 0;
        entity_tag member = 0;
        if (placed_member_get(&entity, i, member_name, offset, &code) != 0 ||
            object_named(member_name, &member) != 0) {
            making.add_status(READ_FAILED);
            continue;
        }
        neutral_entity* made = member_converted(member, list_index, &failure);
        if (made == nullptr) continue;
        making.add_status(neutral_attr_resize(making.entity(), &nattr_owned_members, 1));
        neutral_member_offset* element = nullptr;
        making.add_status(
            neutral_attr_element(making.entity(), &nattr_owned_members, ++count, &element));
        if (making.status() != 0) break;
        *element = {made, offset[0], offset[1], code};
        making.add_status(neutral_entity_set_mark(made, OWNED_MARK));
    }
    if (making.status() != 0) return making.status() | failure;
    return making.file(list_index) | failure;
}

std::int32_t convert_class64(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    const Gathering under_way_now(entity);
    char name[MODEL_GROUP_NAME_LENGTH + 1] = {};
    layer_group_placement placement = {};
    std::int32_t n = 0;
    const std::int32_t read = read_status(model_entity_record_read(&entity, name, &placement));
    if (read == 0) (void)member_count_get(&entity, &n);
    const bool as_group = conversion_option_a_get() != 0 && conversion_main_model() != 0 && n > 0;
    converter_making making(entity, as_group ? NEUTRAL_GROUP : NEUTRAL_MEMBER_GROUP, out);
    if (making.failed()) return making.status();
    making.add_status(read);
    const std::int32_t mark = as_group ? MEMBER_MARK : OWNED_MARK;
    if (!as_group) {
        const auto texts = making.append<const char*>(nattr_text, 1);
        const auto axes = making.append<neutral_matrix>(nattr_matrix, 1);
        const auto points = making.append<neutral_point>(nattr_points, 1);
        if (making.status() != 0) return making.status();
        making.add_status(
            neutral_text_copy(name, texts[0], static_cast<std::int32_t>(std::strlen(name))));
        std::copy(placement.matrix, placement.matrix + 9, axes[0]->values);
        *points[0] = {placement.point[0], placement.point[1], placement.point[2]};
    }
    if (making.status() != 0) return making.status();

    std::vector<entity_tag> members;
    bool face_flag = false;
    group_member_state state{entity, 0};
    for (std::int32_t i = 1; i <= n; ++i) {
        entity_tag member = 0;
        group_member_next(&state, MEMBER_ITERATION_MODE, &member);
        members.push_back(member);
        face_flag = face_flag || is_compound(member, COMPOUND_FACE) ||
                    is_compound(member, COMPOUND_REFERENCE);
    }
    std::int32_t count = 0;
    std::int32_t failure = 0;
    for (const entity_tag member : members) {
        if (failure != 0 || making.status() != 0) break;
        if (model_entity_kind_code(&member) != MODEL_KIND_ENTITY) continue;
        if (face_flag || !is_compound(member, COMPOUND_BODY)) {
            group_member_add(member, list_index, making, &count, mark, &failure);
            continue;
        }
        std::int32_t first = 0, second = 0;
        member_list_first(&member, &first);
        member_list_second(&member, &second);
        body_list_add(first, list_index, making, &count, mark, &failure);
        if (failure == 0 && making.status() == 0) {
            body_list_add(second, list_index, making, &count, mark, &failure);
        } else if (second != 0) {
            model_list_free(second);
        }
    }
    if (making.status() != 0) return making.status() | failure;
    return making.file(list_index) | failure;
}

std::int32_t convert_class70_sub3(entity_tag entity, std::int32_t list_index,
                                  neutral_entity** out) {
    *out = nullptr;
    entity_tag linked = 0;
    std::int32_t status = 0;
    compound_link_get(&entity, &linked, &status);
    if (status != 0) return status;
    neutral_entity* target = nullptr;
    status = conversion_dispatch(linked, list_index, &target);
    if (status == 0 && target != nullptr) {
        status = conversion_post(entity, list_index, target);
        status |= neutral_entity_set_mark(target, OWNED_MARK);
    }
    converter_making making(entity, NEUTRAL_COMPOUND_REFERENCE, out);
    if (making.failed()) return making.status() | status;
    making.add_status(status);
    const auto refs = making.append<neutral_target_ref>(nattr_target_refs, 1);
    if (making.status() != 0) return making.status();
    *refs[0] = {target, 0.0, 1.0};
    return making.file(list_index);
}

std::int32_t convert_class11(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    converter_making making(entity, neutral_of(CLASS_MODEL_RECORD), out);
    if (making.failed()) return making.status();
    neutral_entity* settings = nullptr;
    const std::int32_t found = neutral_list_first_of_class(list_index, SETTINGS_CLASS, &settings);
    if (found != NEUTRAL_OK) return found;
    for (const attribute_descriptor* settings_kind : {&nattr_setting_codes, &nattr_setting_reals}) {
        std::int32_t elements = 0;
        making.add_status(neutral_attr_count(settings, settings_kind, &elements));
        if (making.status() == 0 && elements > 0)
            making.add_status(neutral_attr_copy(settings, making.entity(), settings_kind));
    }
    if (making.status() != 0) return making.status();
    return making.file(list_index);
}
