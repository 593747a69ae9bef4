// The display settings entity, the named lists and the display owner (display_settings.h).
#include "graphics/display/display_settings.h"

#include <algorithm>
#include <cstring>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/entity_names.h"
#include "entitydb/attr_values.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "entitydb/entity_classes.h"
#include "entitydb/repair_rows.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "graphics/display/display.h"
#include "services/objstore/objstore_container.h"

namespace {

// Keeps a model's display settings in one settings entity, as rows of ints, a frame and references
// to lists, and finds or makes the named lists that go with them. The getters and setters reach
// the entity through settings_entity, which searches the second container and creates the default
// set when there is none, so even a read can change the model. Setters first append the rows that
// are missing and then overwrite by row number, counted from 1. Getters give zeros, or the
// identity frame, for rows that do not exist. The display owner is apart from this: it is a
// variable in memory and not part of the settings entity.
constexpr std::int32_t SETTINGS_REF_ROWS = 2;
// A settings entity of the older form keeps this many reference rows or more.
constexpr std::int32_t OLDER_FORM_REF_ROWS = 3;
constexpr std::int32_t FRAME_DOUBLES = DISPLAY_SETTINGS_FRAME_DOUBLES;  // two axes, a position
// First axis (1, 0, 0), second axis (0, 1, 0), position at the origin.
constexpr double IDENTITY_FRAME[FRAME_DOUBLES] = {1, 0, 0, 0, 1, 0, 0, 0, 0};
constexpr double NO_PLACEMENT[3] = {0.0, 0.0, 0.0};

struct DisplaySettingsState {
    entity_tag owner = 0;
};
// constinit makes the compiler fill this in, so static initialisers in other sources can use the
// owner without an order problem.
constinit DisplaySettingsState state;

// The second container held for a write; released after it when it was taken here.
class SecondHeld {
public:
    // id_ has to stay declared before taken_, because members are initialised in declaration order
    // and the acquire uses id_. An answer of 0 means that this object took the container.
    SecondHeld() : id_(current_second()), taken_(container_acquire(id_) == 0) {}
    // With nested holders only the one that took the container releases it, so an inner one does
    // not end the hold of its caller.
    ~SecondHeld() {
        if (taken_) container_release(id_);
    }
    // A copy would carry the same taken_ and release the container a second time.
    SecondHeld(const SecondHeld&) = delete;
    SecondHeld& operator=(const SecondHeld&) = delete;

private:
    std::uint32_t id_;
    bool taken_;
};

// Callback of the walk in settings_find; user points to the entity_tag that receives the match.
// Class and subtype must both fit, so a settings entity of another subtype is passed over.
std::int32_t settings_found(entity_tag tag, void* user) {
    std::int32_t type = 0, subtype = 0;
    entity_type_subtype(&tag, &type, &subtype);
    if (type != CLASS_SETTINGS.value || subtype != SETTINGS_DEFAULT_SET) return 0;
    *static_cast<entity_tag*>(user) = tag;
    return 1;
}
// Creates nothing: 0 stands for no second container as well as for no match, which lets
// display_settings_upgrade leave a model without settings alone.
entity_tag settings_find() {
    entity_tag found = 0;
    const std::uint32_t second = current_second();
    if (second != 0) container_entities_walk(second, settings_found, &found);
    return found;
}
entity_tag settings_entity() {
    std::int32_t created = 0;
    return display_settings_entity_get(&created);
}
// The class-61 entity of the name in the current model, else in the second one; 0 when none.
entity_tag named_list_find(const char* name) {
    const std::int32_t length = static_cast<std::int32_t>(std::strlen(name));
    entity_tag out = 0;
    std::int32_t found = 0;
    entity_find_by_name_current(name, &length, &out, &found);
    if (found == 0) entity_find_by_name_current_b(name, &length, &out, &found);
    return found != 0 ? out : 0;
}
// Does not look for an existing list of that name, so a caller has to search first or it gets a
// second one.
entity_tag named_list_make(const char* name) {
    entity_tag out = 0;
    entity_create_fixed_a(&out);
    entity_set_subtype(&out, &FIXED_TEXT_NAMED_LIST);
    const std::int32_t length = static_cast<std::int32_t>(std::strlen(name));
    entity_name_set_ref(&out, name, &length);
    return out;
}
// Row must be 1 or 2, since the filler array holds SETTINGS_REF_ROWS entries. On an entity without
// reference rows, setting row 2 appends two empty references and then overwrites the second, which
// leaves row 1 at 0.
void settings_ref_set(std::int32_t row, entity_tag tag) {
    const entity_tag settings = settings_entity();
    const SecondHeld held;
    const attribute_key key = access_keys::SETTINGS_REFS;
    const attribute_key inverse = attribute_key_inverse(key);
    const std::int32_t rows = attr_value_count(&settings, &key);
    if (rows < row) {
        const std::int32_t missing = row - rows;
        const entity_tag none[SETTINGS_REF_ROWS] = {};
        std::int32_t first = 0;
        attr_append_refs(&settings, &key, &inverse, &missing, none, &first);
    }
    attr_put_ref(&settings, &key, &inverse, &row, &tag);
}
// Accepts a live entity of the fixed text class with at least one row. A list without a name
// passes; a name is refused only for the mark as its first character.
bool list_b_usable(entity_tag list) {
    if (list == 0 || is_entity(list) == 0) return false;
    std::int32_t type = 0, subtype = 0;
    entity_type_subtype(&list, &type, &subtype);
    if (type != CLASS_FIXED_TEXT.value || entity_list_count_b(&list) < 1) return false;
    std::int32_t found = 0;
    const std::string name = entity_name_text(list, &found);
    return found == 0 || name.empty() || name[0] != DISPLAY_LIST_REFUSED_MARK;
}

}  // namespace

entity_tag display_settings_entity_get(std::int32_t* created) {
    *created = 0;
    entity_tag settings = settings_find();
    if (settings != 0) return settings;
    class53_default_set_create(&settings);
    *created = 1;
    return settings;
}

void display_settings_int_get(std::int32_t* out) {
    std::int32_t values[DISPLAY_SETTINGS_INTS];
    display_settings_ints4_get(values);
    *out = values[0];
}
// Rows that are missing read as 0: with two rows stored, out[2] and out[3] stay 0. The row count
// is capped so that surplus rows of an older entity do not run past the array.
void display_settings_ints4_get(std::int32_t out[DISPLAY_SETTINGS_INTS]) {
    std::fill(out, out + DISPLAY_SETTINGS_INTS, 0);
    const entity_tag settings = settings_entity();
    const attribute_key key = access_keys::INTS;
    const std::int32_t rows = std::min(attr_value_count(&settings, &key), DISPLAY_SETTINGS_INTS);
    const std::int32_t first = 1, position = 1, one = 1;
    for (std::int32_t row = first; row <= rows; ++row)
        attr_get_ints(&settings, &key, &row, &position, &one, &out[row - 1]);
}
// The setter writes all the int rows, so the current ones are read first and only the first is
// replaced.
void display_settings_int_set(const std::int32_t* value) {
    std::int32_t values[DISPLAY_SETTINGS_INTS];
    display_settings_ints4_get(values);
    values[0] = *value;
    display_settings_ints4_set(values);
}
void display_settings_ints4_set(const std::int32_t values[DISPLAY_SETTINGS_INTS]) {
    const entity_tag settings = settings_entity();
    const attribute_key key = access_keys::INTS;
    const std::int32_t rows = attr_value_count(&settings, &key);
    std::int32_t first = 0;
    // With one row stored, three zero rows are appended, and the put below then overwrites rows 1
    // to 4 with the values.
    if (rows < DISPLAY_SETTINGS_INTS) {
        const std::int32_t missing = DISPLAY_SETTINGS_INTS - rows;
        const std::int32_t zeros[DISPLAY_SETTINGS_INTS] = {};
        attr_append_ints(&settings, &key, &missing, zeros, &first);
    }
    const std::int32_t row = 1, count = DISPLAY_SETTINGS_INTS;
    attr_put_int_rows(&settings, &key, &row, &count, values);
}
void display_settings_ref_a_set(const entity_tag* tag) {
    settings_ref_set(1, *tag);
}
void display_settings_ref_b_set(const entity_tag* tag) {
    settings_ref_set(2, *tag);
}
// A missing row gives 0. An entity of the older form has three or more reference rows, and the cap
// keeps the third from being written behind refs_out.
void display_settings_refs_get(entity_tag refs_out[2]) {
    refs_out[0] = refs_out[1] = 0;
    const entity_tag settings = settings_entity();
    const attribute_key key = access_keys::SETTINGS_REFS;
    const std::int32_t rows = std::min(attr_value_count(&settings, &key), SETTINGS_REF_ROWS);
    const std::int32_t one = 1;
    for (std::int32_t row = 1; row <= rows; ++row)
        attr_get_refs(&settings, &key, &row, &one, &refs_out[row - 1]);
}

// Not a pure read: display_list_b_find may make a list and store it as the second reference.
// list_c can come back as 0.
void display_settings_read(display_settings_values* out) {
    entity_tag refs[2];
    display_settings_refs_get(refs);
    out->list = refs[0];
    // An empty first reference falls back to the list's name.
    if (out->list == 0) display_settings_list_find(&out->list);
    display_list_b_find(&out->list_b);
    display_list_c_find(&out->list_c);
    std::copy(IDENTITY_FRAME, IDENTITY_FRAME + FRAME_DOUBLES, out->frame);
    const entity_tag settings = settings_entity();
    const attribute_key frame_key = access_keys::FRAME;
    // The identity frame copied above stands unless the entity has a frame row.
    if (attr_value_count(&settings, &frame_key) != 0) entity_frame_reals_get(&settings, out->frame);
    std::int32_t ints[DISPLAY_SETTINGS_INTS];
    display_settings_ints4_get(ints);
    out->flag = ints[0];
    out->a = ints[1];
    out->b = ints[2];
    out->c = ints[3];
}
// list_c is not written, because the settings hold no reference to it: it is found by its name on
// each read.
void display_settings_write(const display_settings_values& values) {
    display_settings_ref_a_set(&values.list);
    display_settings_ref_b_set(&values.list_b);
    const entity_tag settings = settings_entity();
    {
        // The block ends this hold right after the frame is written; the reference setters above
        // take and end holds of their own.
        const SecondHeld held;
        first_row_reals_write(settings, access_keys::FRAME, values.frame);
    }
    const std::int32_t ints[DISPLAY_SETTINGS_INTS] = {values.flag, values.a, values.b, values.c};
    display_settings_ints4_set(ints);
}

// The reference rows that mark the older form are left in place, so a later call gets past this
// test again. Each step therefore checks its own rows, and a second run finds a frame and no
// surplus ints and changes nothing.
void display_settings_upgrade() {
    const entity_tag settings = settings_find();
    const attribute_key refs_key = access_keys::SETTINGS_REFS;
    if (settings == 0 || attr_value_count(&settings, &refs_key) < OLDER_FORM_REF_ROWS) return;
    const attribute_key frame_key = access_keys::FRAME;
    if (attr_value_count(&settings, &frame_key) == 0) {
        double frame[FRAME_DOUBLES];
        // Stays the stored frame when the first reference is empty or no longer an entity.
        std::copy(IDENTITY_FRAME, IDENTITY_FRAME + FRAME_DOUBLES, frame);
        entity_tag source = 0;
        const std::int32_t row = 1, one = 1;
        attr_get_refs(&settings, &refs_key, &row, &one, &source);
        if (source != 0 && is_entity(source) != 0) {
            double axes[FRAME_DOUBLES] = {};
            entity_frame_orientation_get(&source, axes);
            // Only the six axis values are taken from here; the position, elements 6 to 8, is read
            // separately below.
            std::copy(axes, axes + 6, frame);
            entity_position_get(&source, frame + 6);
        }
        std::int32_t first = 0;
        attr_append_doubles(&settings, &frame_key, &one, frame, &first);
    }
    const attribute_key ints_key = access_keys::INTS;
    const std::int32_t rows = attr_value_count(&settings, &ints_key);
    // With six rows, first is 5 and extra is 2, so rows 5 and 6 go and the four current values
    // stay.
    if (rows > DISPLAY_SETTINGS_INTS) {
        const std::int32_t first = DISPLAY_SETTINGS_INTS + 1, extra = rows - DISPLAY_SETTINGS_INTS;
        attr_delete_rows(&settings, &ints_key, &first, &extra);
    }
}

void display_settings_list_find(entity_tag* list_out) {
    *list_out = named_list_find(DISPLAY_LIST_NAME);
    if (*list_out != 0 || current_second() == 0) return;
    // Called for its effect, not its result: it creates the settings entity when there is none,
    // after which the name is searched once more. The list can still be 0.
    settings_entity();
    *list_out = named_list_find(DISPLAY_LIST_NAME);
}
void display_list_b_find(entity_tag* list_out) {
    entity_tag refs[2];
    display_settings_refs_get(refs);
    if (list_b_usable(refs[1])) {
        *list_out = refs[1];
        return;
    }
    *list_out = named_list_make(DISPLAY_LIST_B_NAME);
    // The new list replaces the unusable reference, since list B is looked up through the settings
    // and not by its name.
    display_settings_ref_b_set(list_out);
}
void display_list_c_find(entity_tag* list_out) {
    *list_out = named_list_find(DISPLAY_LIST_C_NAME);
    if (*list_out == 0) return;
    std::int32_t name_state = 0;
    entity_name_state_get(*list_out, &name_state);
    // A list in the refused state is reported like a missing one; no list is made in either case.
    if (name_state == DISPLAY_LIST_C_REFUSED_STATE) *list_out = 0;
}
void display_named_attr_create(entity_tag* out) {
    *out = named_list_find(DISPLAY_LIST_NAME);
    // An existing list is returned as it is; only a new one gets the int row with 0.
    if (*out != 0) return;
    *out = named_list_make(DISPLAY_LIST_NAME);
    const std::int32_t value = 0;
    std::int32_t first = 0;
    const std::int32_t one = 1;
    attr_append_ints(out, &access_keys::INTS, &one, &value, &first);
}
void display_list_b_append(const entity_tag* entity) {
    entity_tag list = 0;
    display_list_b_find(&list);
    const std::uint32_t container = current_container();
    // The hold covers the row being added and is given back only when it was taken here, so a
    // caller that already holds the container keeps it.
    const bool taken = container_acquire(container) == 0;
    entity_row_add_reals(&list, entity, NO_PLACEMENT);
    if (taken) container_release(container);
}
void list_first_kind2_find(const entity_tag* list, entity_tag* out) {
    *out = 0;
    const std::int32_t count = entity_list_count_b(list);
    for (std::int32_t row = 1; row <= count; ++row) {
        entity_tag element = 0;
        entity_list_ref_at_get_b(list, &row, &element);
        // Set to 0 anew for each row, so an empty row is not judged by the kind of the one before
        // it.
        std::int32_t kind = 0;
        if (element != 0) entity_int_attr_get(&element, &kind);
        if (kind == MEMBER_KIND_PRIMARY) {
            *out = element;
            return;
        }
    }
}

entity_tag display_owner() {
    return state.owner;
}
void display_owner_set(entity_tag owner) {
    state.owner = owner;
}
// Writes only the first word of the record; whatever follows it is left to the caller.
void display_owner_get(std::int32_t* record) {
    record[0] = static_cast<std::int32_t>(state.owner);
}
