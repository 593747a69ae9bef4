// The display values of entities: each displayable entity keeps one row of nine ints (values 0 to
// 8; value 7 is stored plus 10, so a stored value below 10 marks a row of an older form), the
// process-wide defaults with the saved copy that the graphic-definition code keeps around its
// work, the defaults read from named settings, and the upgrade steps that the archive layer runs
// on models stored with older display data.
#include <algorithm>
#include <iterator>

#include "access/access.h"
#include "app/app.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"
#include "services/shared/model_services.h"

namespace {

// The same shift is applied wherever a row is built or value 7 is set through the entity calls,
// and taken off on reading: a value of 1 is stored as 11. The upgrade test for older rows depends
// on every new row holding at least 10 here.
constexpr std::int32_t VALUE_OFFSET_INDEX = 7;  // the value stored plus VALUE_OFFSET
constexpr std::int32_t VALUE_OFFSET = 10;
// Value 8 lies outside the saved range, so a restore leaves it as it is at that moment.
constexpr std::int32_t SAVED_DEFAULTS = 8;  // values 0 to 7 are saved and restored
// Under a parameter record whose first field is this kind, value 0 reads and is stored as 0.
constexpr std::int32_t PARAM_FIELD0_VALUE0_CLEAR = 3;
// The settings that give defaults, with the value each one sets.
constexpr const char* DEFAULT_SETTING_NAMES[] = {
    "display_default_4", "display_default_5", "display_default_6", "display_default_1",
    "display_default_7", "display_default_0", "display_default_2", "display_default_3"};
// Paired by position with DEFAULT_SETTING_NAMES: entry 3 sends "display_default_1" to value 1. A
// reorder or an insertion must be made in both arrays. Value 8 has no setting.
constexpr std::int32_t DEFAULT_SETTING_VALUES[] = {4, 5, 6, 1, 7, 0, 2, 3};
// The kind words of the entities whose packed display word becomes a row of values.
constexpr std::int32_t UPGRADE_KIND_FIRST = 2;
// Both ends are included, so kinds 2 to 6 are upgraded.
constexpr std::int32_t UPGRADE_KIND_LAST = 6;
// Where the five values of the older form go in the row.
constexpr std::int32_t OLD_VALUE_PLACES[OLDER_DISPLAY_VALUE_COUNT] = {0, 1, 4, 5, 6};

// One instance serves the whole process, and all of it is zero until a setting, a setter or a load
// changes it.
struct DisplayValueState {
    std::int32_t defaults[DISPLAY_VALUE_COUNT] = {};  // value 7 without the offset
    std::int32_t saved[SAVED_DEFAULTS] = {};
};
// constinit forces initialisation at compile time, so other static initialisers can use the
// defaults whatever order they run in.
constinit DisplayValueState values_state;

attribute_key row_key() {
    return attribute_key_of_slot(KEY_SLOT_DISPLAY_VALUES);
}
attribute_key old_key() {
    return attribute_key_of_slot(KEY_SLOT_DISPLAY_VALUES_OLD);
}
std::int32_t value_rows(entity_tag tag, attribute_key key) {
    return attr_value_count(&tag, &key);
}

// Returns the index so that the check can sit inside a subscript.
std::int32_t index_checked(std::int32_t index) {
    if (index < 0 || index >= DISPLAY_VALUE_COUNT)
        report_error(__FILE__, __LINE__, "there is no display value %d", index);
    return index;
}

struct Row {
    std::int32_t v[DISPLAY_VALUE_COUNT];
};
// Reads row 1 alone, the one row an entity keeps. Value 7 comes back with its offset, as stored.
Row row_read(entity_tag tag) {
    Row row{};
    const attribute_key key = row_key();
    const std::int32_t first = 1, one = 1;
    attr_get_int_rows(&tag, &key, &first, &one, row.v);
    return row;
}
// Overwrites row 1, so the entity must have a row already; row_append makes the first one.
void row_write(entity_tag tag, const Row& row) {
    const attribute_key key = row_key();
    const std::int32_t first = 1, one = 1;
    attr_put_int_rows(&tag, &key, &first, &one, row.v);
}
void row_append(entity_tag tag, const Row& row) {
    const attribute_key key = row_key();
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_ints(&tag, &key, &one, row.v, &first);
}
// Turns the defaults into the stored form: a default of 2 for value 7 becomes 12 in the row.
Row defaults_row() {
    Row row{};
    std::copy(std::begin(values_state.defaults), std::end(values_state.defaults), row.v);
    row.v[VALUE_OFFSET_INDEX] += VALUE_OFFSET;
    return row;
}

// The entity's parameter record asks for value 0 to be 0.
bool value0_held_at_zero(entity_tag tag) {
    entity_tag record = 0;
    entity_int_attr_get_opt(&tag, &record);
    return record != 0 && param_field_int(0, record) == PARAM_FIELD0_VALUE0_CLEAR;
}

// The callback is a plain function pointer, so a lambda given here can't capture; `word` carries
// the one argument a step may need. A cursor of 0 both starts the walk and ends it.
void for_each_view(void (*step)(entity_tag tag, std::int32_t word), std::int32_t word) {
    const std::int32_t view_class = CLASS_VIEW.value;
    entity_tag cursor = 0;
    for (class_iter_next_current_model(&view_class, &cursor); cursor != 0;
         class_iter_next_current_model(&view_class, &cursor))
        step(cursor, word);
}

}  // namespace

// ---- Values of one entity -----------------------------------------------------------------------

std::int32_t entity_display_attr_get(std::uint32_t tag, std::int32_t index) {
    index_checked(index);
    if (value_rows(tag, row_key()) == 0) return values_state.defaults[index];
    if (index == 0 && value0_held_at_zero(tag)) return 0;
    const Row row = row_read(tag);
    return index == VALUE_OFFSET_INDEX ? row.v[index] - VALUE_OFFSET : row.v[index];
}
std::int32_t entity_display_attr_get_ref(const std::uint32_t* tag, const std::int32_t* index) {
    return entity_display_attr_get(*tag, *index);
}

// The first set on an entity fixes all nine values: a row is created from the defaults, then one
// value in it is replaced. From then on, changed defaults no longer reach this entity.
void entity_display_attr_set(std::uint32_t tag, std::int32_t index, std::int32_t value) {
    index_checked(index);
    if (value_rows(tag, row_key()) == 0) entity_display_attrs_create(tag);
    Row row = row_read(tag);
    if (index == VALUE_OFFSET_INDEX) value += VALUE_OFFSET;
    // The caller's value is dropped without a report while the parameter record holds value 0 at
    // zero.
    if (index == 0 && value0_held_at_zero(tag)) value = 0;
    row.v[index] = value;
    row_write(tag, row);
}

// Unlike create, this accepts an entity with or without a row; the row must be overwritten when
// present, since a second append would break the rule of one row per entity.
void entity_display_attrs_reset(std::uint32_t tag) {
    if (value_rows(tag, row_key()) == 0) {
        row_append(tag, defaults_row());
        return;
    }
    row_write(tag, defaults_row());
}

void entity_display_attrs_create(std::uint32_t tag) {
    if (value_rows(tag, row_key()) != 0)
        report_error(__FILE__, __LINE__, "entity %u has its display values already", tag);
    row_append(tag, defaults_row());
}

// The row is copied in its stored form, so value 7 keeps its offset and needs no conversion.
void entity_display_attrs_copy(std::uint32_t target, std::uint32_t source) {
    if (value_rows(target, row_key()) != 0)
        report_error(__FILE__, __LINE__, "entity %u has its display values already", target);
    row_append(target, row_read(source));
}

// ---- Defaults -----------------------------------------------------------------------------------

std::int32_t display_attr_default_get(std::int32_t index) {
    return values_state.defaults[index_checked(index)];
}
std::int32_t display_attr_default_get_ref(const std::int32_t* index) {
    return display_attr_default_get(*index);
}
// Value 7 is given without the offset, which defaults_row adds when a row is built.
void display_attr_default_set(std::int32_t index, std::int32_t value) {
    values_state.defaults[index_checked(index)] = value;
}

void display_defaults_load(std::uint32_t tag) {
    if (value_rows(tag, row_key()) == 0) return;
    const Row row = row_read(tag);
    std::copy(std::begin(row.v), std::end(row.v), values_state.defaults);
}

// A default changes only when the lookup returns nonzero, so the others keep their earlier value.
// Settings are read as unsigned bytes, which limits them to 0 to 255.
void display_attr_defaults_read_settings() {
    for (std::size_t k = 0; k < std::size(DEFAULT_SETTING_NAMES); ++k) {
        std::uint8_t value = 0;
        if (setting_lookup(DEFAULT_SETTING_NAMES[k], SETTING_BYTE, 0, &value) != 0)
            values_state.defaults[DEFAULT_SETTING_VALUES[k]] = value;
    }
}

// There is one saved copy, so pairs of save and restore can't be nested: a second save replaces
// the first.
void display_defaults_save() {
    std::copy_n(values_state.defaults, SAVED_DEFAULTS, values_state.saved);
}
void display_defaults_restore() {
    std::copy_n(values_state.saved, SAVED_DEFAULTS, values_state.defaults);
}

// ---- Upgrades of older display data -------------------------------------------------------------

void display_attr7_upgrade(std::uint32_t tag) {
    if (value_rows(tag, row_key()) == 0) return;
    Row row = row_read(tag);
    if (row.v[VALUE_OFFSET_INDEX] >= VALUE_OFFSET) return;
    row.v[VALUE_OFFSET_INDEX] = VALUE_OFFSET + 1;
    row_write(tag, row);
}
void display_attr7_upgrade_all() {
    for_each_view([](entity_tag tag, std::int32_t) { display_attr7_upgrade(tag); }, 0);
}

// Value 2 is set to 1 only where neither value 1 nor value 2 is 1 already, so repeating the step
// has no effect.
void display_attr2_upgrade(std::uint32_t tag) {
    if (value_rows(tag, row_key()) == 0) return;
    Row row = row_read(tag);
    if (row.v[1] == 1 || row.v[2] == 1) return;
    row.v[2] = 1;
    row_write(tag, row);
}
void display_attr2_upgrade_all() {
    for_each_view([](entity_tag tag, std::int32_t) { display_attr2_upgrade(tag); }, 0);
}

// Three sources are tried in order: an existing row wins and only the old attribute is removed;
// next the five older values; last the packed display word, for kinds 2 to 6. Each path that
// builds a row makes a later run stop at the first test.
void display_attrs_upgrade(std::uint32_t tag, std::uint8_t level_byte) {
    const std::int32_t rows = value_rows(tag, row_key()), old_rows = value_rows(tag, old_key());
    const attribute_key old = old_key();
    if (rows > 0) {
        if (old_rows > 0) (void)attr_remove(&tag, &old);
        return;
    }
    Row row{};
    if (old_rows > 0) {
        std::int32_t older[OLDER_DISPLAY_VALUE_COUNT] = {};
        older_display_values_read(tag, older);
        for (std::int32_t k = 0; k < OLDER_DISPLAY_VALUE_COUNT; ++k)
            row.v[OLD_VALUE_PLACES[k]] = older[k];
        // Older values {a, b, c, d, e} give the row {a, b, 1, 1, c, d, e, 10, 0}: the older form
        // has nothing for values 2, 3 and 7, and value 8 stays 0.
        row.v[2] = row.v[3] = 1;
        row.v[VALUE_OFFSET_INDEX] = VALUE_OFFSET;
        (void)attr_remove(&tag, &old);
        row_append(tag, row);
        return;
    }
    std::int32_t kind = 0;
    (void)entity_int_attr_get(&tag, &kind);
    if (kind < UPGRADE_KIND_FIRST || kind > UPGRADE_KIND_LAST) return;
    std::int32_t a = 0, b = 0, level = 0;
    // The packed word is read before display_attrs_set rewrites it below, as the row is derived
    // from its old contents.
    display_attrs_get({tag, &a, &b, &level});
    const bool shown = level == 2 || level == 3;
    row.v[0] = 1;
    row.v[1] = shown ? 1 : 0;
    // Level 3 gives value 1 = 1, value 5 = 2 and a stored value 7 of 11; level 2 differs only in
    // value 5 = 0; any other level gives 0, 2 and 10.
    row.v[5] = level == 3 ? 2 : level == 2 ? 0 : 2;
    row.v[VALUE_OFFSET_INDEX] = VALUE_OFFSET + (shown ? 1 : 0);
    row.v[2] = a == 1 ? 1 : 0;
    row.v[3] = 1;
    row.v[4] = 0;
    row.v[6] = -1;
    row_append(tag, row);
    // A nonzero byte replaces the level and keeps a and b; zero sets both a and the level to 1 and
    // keeps b.
    if (level_byte != 0) {
        display_attrs_set({tag, a, b, level_byte});
    } else {
        display_attrs_set({tag, 1, b, 1});
    }
}
// The level byte travels through the walk's word and is narrowed back without loss, since it began
// as a byte.
void display_attrs_upgrade_all(std::uint8_t level_byte) {
    for_each_view(
        [](entity_tag tag, std::int32_t level) {
            display_attrs_upgrade(tag, static_cast<std::uint8_t>(level));
        },
        level_byte);
}
