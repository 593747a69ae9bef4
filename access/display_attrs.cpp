// Display attributes of entities and compound groups: the display defaults an entity gets when it
// is made, the property setters that a compound group passes on to the members its kernel object
// relates, the display word of a compound member with the override an occurrence may keep, and
// the display records that compound members keep both as entity attributes and as attributes of
// their kernel object. The class defaults themselves are in class_defaults.cpp.
//
// Property codes of the entity database used here: 1 first display property, 2 colour index, 3
// width class, 4 line style, 5 view-bound flag, 8 a further flag.
#include <algorithm>
#include <cstdint>

#include "access/access.h"
#include "access/compound.h"
#include "access/compound_inner.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/defaults.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/properties.h"
#include "entitydb/session.h"
#include "graphics/display/viewing.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "occurrence/occurrence.h"
#include "services/shared/model_services.h"

namespace {
constexpr std::int32_t CODE_FIRST_PROPERTY = 1;
constexpr std::int32_t CODE_COLOUR = 2;
constexpr std::int32_t CODE_WIDTH = 3;
constexpr std::int32_t CODE_LINE_STYLE = 4;
constexpr std::int32_t CODE_VIEW_BOUND = 5;
constexpr std::int32_t CODE_FLAG8 = 8;

// What creation gives property 1 when the caller passes 0.
constexpr std::int32_t FIRST_PROPERTY_DEFAULT = 1;
// A creation in display mode 2 makes entities of the classes with this type flag view-bound.
constexpr std::int32_t VIEW_BOUND_MODE = 2;

// The general entry of a container's defaults, and the values used when it is missing or unset.
constexpr std::int32_t GENERAL_KEY[3] = {DEFAULTS_GENERAL_TYPE, DEFAULTS_ANY_KIND, 0};
// The order is that of every defaults triple here: colour index, line style, width class. An
// entity with no stored defaults and no values from the caller thus gets colour 7, line style 1
// and width 1.
constexpr std::int32_t BUILT_IN_DEFAULTS[3] = {7, 1, 1};

// A group walk reads the kernel's item list this many items at a time.
constexpr std::int32_t WALK_BATCH = 100;

// The display records of compound members: four doubles, then the integer as a fifth double.
constexpr std::int32_t RECORD_WIDTH = DISPLAY_RECORD_REALS + 1;
// Kept on the proxy itself, one integer a row. While the row exists it hides the word of the
// proxy's target from the readers below.
constexpr attribute_key DISPLAY_OVERRIDE_KEY = attribute_key_make_plain(880, 1, VALUE_TYPE_INT32);
constexpr attribute_key RECORD_8014_KEY =
    attribute_key_make_plain(881, RECORD_WIDTH, VALUE_TYPE_FLOAT64);
constexpr attribute_key RECORD_8003_KEY =
    attribute_key_make_plain(882, RECORD_WIDTH, VALUE_TYPE_FLOAT64);
// Besides 2 and 3, the one kind that display_record_8003_put accepts.
constexpr std::int32_t PAIR_RECORD_KIND = 22;

// One pair shared by the whole process: class70_current_pair_set writes it and
// class70_apply_current_pair reads it. It starts as 0, 0, and applying that removes an entity's
// 8003 record instead of storing one.
struct DisplayAttrsState {
    std::int32_t current_pair[2] = {};  // applied to new compound entities when nonzero
};
constinit DisplayAttrsState display_state;

// Two markers mean "no value": -1 and DEFAULTS_UNSET. Other values, 0 included unless it is the
// marker, count as set and are not replaced by a fallback.
bool unset(std::int32_t value) {
    return value == -1 || value == DEFAULTS_UNSET;
}

// The value travels in second_value, the same field that property_get reads back. The other fields
// are passed as zero.
void property_set(entity_tag tag, std::int32_t code, std::int32_t value) {
    property_values values{};
    values.second_value = value;
    entity_set_property(&tag, &code, &values);
}
std::int32_t property_get(entity_tag tag, std::int32_t code) {
    property_values values{};
    entity_get_property(&tag, &code, &values);
    return values.second_value;
}

// Whether a defaults lookup in the container can be answered: it has a table, or the second
// current container (which answers for a container without one) has.
bool defaults_answerable(std::uint32_t container_id) {
    // It is enough that one of the two has at least one defaults row. An id without a container
    // object is passed over, so a missing second container is no error here.
    for (const std::uint32_t id : {container_id, current_second()}) {
        const persistent_object* container = container_object_of_id(id);
        if (container != nullptr && attr_array_count(container, defaults_table_key()) > 0)
            return true;
    }
    return false;
}

// The entry of the key in the container's defaults; false when there is none (or no table).
bool defaults_entry(std::uint32_t container_id, const std::int32_t* key, std::int32_t* values) {
    // The test comes first, so defaults_get is not called when neither container has a table. In
    // that case the values are left unwritten, so a caller must fill all three after a false
    // answer.
    return defaults_answerable(container_id) &&
           defaults_get(container_id, key[0], key[1], key[2], &values[0], &values[1], &values[2]) ==
               0;
}

// The values of the general entry, each missing or unset one from the built-in defaults.
void general_defaults(std::uint32_t container_id, std::int32_t* values) {
    // With no general entry all three values are the built-in ones. With an entry of 5, -1, 2 only
    // the middle value is replaced, which gives 5, 1, 2.
    if (!defaults_entry(container_id, GENERAL_KEY, values))
        std::copy(BUILT_IN_DEFAULTS, BUILT_IN_DEFAULTS + 3, values);
    for (std::int32_t k = 0; k < 3; ++k)
        if (unset(values[k])) values[k] = BUILT_IN_DEFAULTS[k];
}

// A one-row attribute: row 1 read (false when the entity has none), written or removed.
bool record_read(entity_tag tag, attribute_key key, void* values) {
    // Tag 0 and a missing attribute both answer false and leave the buffer as it was, so callers
    // can preset a fallback value. The buffer must fit one row of the key: one int32 for the
    // override, RECORD_WIDTH doubles for the records.
    if (tag == 0 || attr_value_count(&tag, &key) < 1) return false;
    const std::int32_t row = 1, rows = 1;
    // The untyped buffer is cast by the key's own value type, so the key and the buffer passed in
    // must agree.
    if (attribute_key_value_type(key) == VALUE_TYPE_FLOAT64)
        attr_get_double_rows(&tag, &key, &row, &rows, static_cast<double*>(values));
    else
        attr_get_int_rows(&tag, &key, &row, &rows, static_cast<std::int32_t*>(values));
    return true;
}
void record_write(entity_tag tag, attribute_key key, const void* values) {
    const std::int32_t row = 1, rows = 1;
    const bool doubles = attribute_key_value_type(key) == VALUE_TYPE_FLOAT64;
    // The first write appends the row and later writes replace row 1. Repeated writes therefore do
    // not pile up rows, which the readers, looking at row 1 alone, would miss.
    if (attr_value_count(&tag, &key) < 1) {
        std::int32_t appended = 0;
        if (doubles)
            attr_append_doubles(&tag, &key, &rows, static_cast<const double*>(values), &appended);
        else
            attr_append_ints(&tag, &key, &rows, static_cast<const std::int32_t*>(values),
                             &appended);
    } else if (doubles) {
        attr_put_double_rows(&tag, &key, &row, &rows, static_cast<const double*>(values));
    } else {
        attr_put_int_rows(&tag, &key, &row, &rows, static_cast<const std::int32_t*>(values));
    }
}
void record_remove(entity_tag tag, attribute_key key) {
    // The count is tested first, so removing a record that the entity does not have does nothing.
    if (attr_value_count(&tag, &key) > 0) attr_remove(&tag, &key);
}

void display_attr_record_put(entity_tag tag, attribute_key key, std::int32_t value,
                             const double* reals) {
    // The key holds doubles only, so the integer is stored as a double behind the four reals. An
    // int32 fits a double exactly, so the cast back in display_attr_record_get gives the same
    // number.
    double row[RECORD_WIDTH];
    std::copy(reals, reals + DISPLAY_RECORD_REALS, row);
    row[DISPLAY_RECORD_REALS] = value;
    record_write(tag, key, row);
}
bool display_attr_record_get(entity_tag tag, attribute_key key, std::int32_t* value_out,
                             double* reals_out) {
    double row[RECORD_WIDTH];
    // A proxy is answered from its target's record. The outputs are written only after a row was
    // read, so they keep their old contents when the answer is false.
    if (is_proxy_handle(tag) != 0) tag = proxy_target(tag);
    if (!record_read(tag, key, row)) return false;
    std::copy(row, row + DISPLAY_RECORD_REALS, reals_out);
    *value_out = static_cast<std::int32_t>(row[DISPLAY_RECORD_REALS]);
    return true;
}

// The entity's first data word is taken as the tag of its kernel object. Callers that test it
// treat 0 as "no kernel object" and leave out the kernel side.
std::int32_t kernel_tag_of(entity_tag tag) {
    std::int32_t kernel_tag = 0;
    entity_first_data_word_v(&tag, &kernel_tag);
    return kernel_tag;
}

// ---- Group walks ----------------------------------------------------------------------------

using single_setter = std::int32_t (*)(entity_tag tag, std::int32_t value);

// Deletes the kernel list however the walk ends.
struct KernelList {
    // Stays 0 until the list is made, and the destructor deletes nothing for 0.
    std::int32_t tag = 0;
    KernelList() { kernel_list_create_checked(KERNEL_LIST_INTS, &tag); }
    ~KernelList() {
        // The error code is taken and dropped, since a destructor that may run while an exception
        // is passing has nobody to report it to.
        std::int32_t error = 0;
        if (tag != 0) kernel_delete_a(&tag, &error);
    }
    // A copy would hold the same tag, and the list would be deleted twice.
    KernelList(const KernelList&) = delete;
    KernelList& operator=(const KernelList&) = delete;
};

// The setter on every entity that the fill puts in a kernel integer list, in list order.
void walk_items(entity_tag group, void (*fill)(std::uint32_t, std::int32_t), single_setter set,
                std::int32_t value) {
    const KernelList list;
    // The list is filled completely before the first setter call, so the walk goes over a fixed
    // set of items.
    fill(group, list.tag);
    std::int32_t length = 0;
    kernel_list_length_checked(list.tag, &length);
    std::int32_t batch[WALK_BATCH];
    // Positions in the kernel list count from 1. A length of 250 gives batches that start at 1,
    // 101 and 201 with 100, 100 and 50 items; a length of 0 skips the loop.
    for (std::int32_t first = 1; first <= length; first += WALK_BATCH) {
        const std::int32_t count = std::min(WALK_BATCH, length - first + 1);
        kernel_list_ints_get_checked(list.tag, first, count, batch);
        // The setter's result is ignored, so one item's answer does not stop the walk.
        for (std::int32_t k = 0; k < count; ++k) set(static_cast<entity_tag>(batch[k]), value);
    }
}

// Sets the property on the group; with the walk flag, on the entities of the second item list of
// its kernel object (the class members), then of the first (the kind members).
std::int32_t group_walk(entity_tag group, single_setter set, std::int32_t value,
                        std::int32_t walk) {
    // An instance is replaced by its definition first, so the property lands on the definition and
    // the items are listed from it, not from the instance.
    if (is_instance_handle(group) != 0) group = instance_definition(group);
    set(group, value);
    // Without the flag only the group itself is changed. The setters passed in below are the
    // single-entity ones, so a group met among the items gets the property but its own members are
    // not walked.
    if (walk == 0) return 1;
    walk_items(group, put_entity_items_in_list, set, value);
    walk_items(group, put_entity_items_in_list_b, set, value);
    return 1;
}

bool is_compound_group(entity_tag tag) {
    return compound_subtype(tag) == COMPOUND_GROUP;
}
}  // namespace

// ---- Creation defaults --------------------------------------------------------------------------

std::int32_t keyed_triple_lookup(std::uint32_t container_id, std::int32_t key_a, std::int32_t key_b,
                                 std::int32_t key_c, std::int32_t* first_out,
                                 std::int32_t* second_out, std::int32_t* third_out) {
    // The values come from three levels: the entry of the exact key, then the container's general
    // entry, then the built-in defaults. Each value falls back on its own, so one result can mix
    // all three levels.
    std::int32_t values[3];
    std::int32_t general[3];
    const std::int32_t key[3] = {key_a, key_b, key_c};
    // No entry of its own: the general triple, already completed from the built-in values, is the
    // answer.
    if (!defaults_entry(container_id, key, values)) {
        general_defaults(container_id, values);
    } else if (unset(values[0]) || unset(values[1]) || unset(values[2])) {
        // The general entry is read only when a value is missing. An entry of -1, 3, -1 with a
        // general entry of 5, 2, -1 gives 5, 3, 1: colour from the general entry, line style from
        // the key's own, width built in.
        general_defaults(container_id, general);
        for (std::int32_t k = 0; k < 3; ++k)
            if (unset(values[k])) values[k] = general[k];
    }
    *first_out = values[0];
    *second_out = values[1];
    *third_out = values[2];
    // The third value is returned as well as written; for display defaults that is the width
    // class.
    return values[2];
}

std::int32_t keyed_triple_lookup_ref(const std::uint32_t* container_id, const std::int32_t* key_a,
                                     const std::int32_t* key_b, const std::int32_t* key_c,
                                     std::int32_t* first_out, std::int32_t* second_out,
                                     std::int32_t* third_out) {
    return keyed_triple_lookup(*container_id, *key_a, *key_b, *key_c, first_out, second_out,
                               third_out);
}

// For the first property, the colour and the line style an argument of 0 means "not given" and
// selects the default. The width has no argument and comes from the defaults every time.
void entity_display_defaults_set(persistent_object* object, std::int32_t creation_key,
                                 std::int32_t first_property, std::int32_t colour,
                                 std::int32_t line_style) {
    const entity_tag tag = entity_record_tag(object);
    const std::int32_t class_code = entity_record_type(object);
    // Both conditions are needed: display mode 2 at the moment of creation, and a class whose type
    // flags allow it. Other entities get the view-bound property written as 0.
    const bool view_bound = current_mode_get() == VIEW_BOUND_MODE &&
                            (entity_type_flag_word(class_code) & TYPE_FLAG_VIEW_BOUND) != 0;
    std::int32_t defaults[3];
    // The lookup key is the class code, the subtype and the caller's creation key, so defaults can
    // differ between subtypes of one class.
    keyed_triple_lookup(object_container_id(object), class_code, entity_record_subtype(object),
                        creation_key, &defaults[0], &defaults[1], &defaults[2]);
    property_set(tag, CODE_FIRST_PROPERTY,
                 first_property != 0 ? first_property : FIRST_PROPERTY_DEFAULT);
    property_set(tag, CODE_VIEW_BOUND, view_bound ? 1 : 0);
    property_set(tag, CODE_COLOUR, colour != 0 ? colour : defaults[0]);
    property_set(tag, CODE_LINE_STYLE, line_style != 0 ? line_style : defaults[1]);
    property_set(tag, CODE_WIDTH, defaults[2]);
    // What follows concerns view-bound entities only. It comes last, so that the entity's own
    // properties are already in place when the current view's binding is applied to it.
    if (!view_bound) return;
    std::int32_t binding = 0;
    view_get_current_binding(&binding);
    const auto source = static_cast<std::uint32_t>(binding);
    // A binding of 0 means there is no source to apply, and the entity keeps the properties set
    // above.
    if (source != 0) entprop_apply(&source, &tag);
}

void entity_colour_set_default(entity_tag tag) {
    std::int32_t general[3];
    // This reads the general entry directly, so a colour default stored for the entity's own class
    // is not considered here.
    general_defaults(entity_container_id(tag), general);
    entity_colour_set(tag, general[0]);
}

// ---- Property setters -------------------------------------------------------------------------

std::int32_t entity_colour_set(entity_tag tag, std::int32_t colour) {
    property_set(tag, CODE_COLOUR, colour);
    return 1;
}
std::int32_t entity_colour_set_b(entity_tag tag, std::int32_t colour) {
    return entity_colour_set(tag, colour);
}
std::int32_t entity_property3_set(entity_tag tag, std::int32_t width) {
    property_set(tag, CODE_WIDTH, width);
    return 1;
}
std::int32_t entity_property4_set(entity_tag tag, std::int32_t line_style) {
    property_set(tag, CODE_LINE_STYLE, line_style);
    return 1;
}
std::int32_t entity_property8_set(entity_tag tag, std::int32_t value) {
    property_set(tag, CODE_FLAG8, value);
    return 1;
}

// The last parameter is ignored and the members are walked in every case. The property 3 and 4
// versions below do obey their walk argument.
std::int32_t class70_group_colour_set(entity_tag group, std::int32_t colour, std::int32_t) {
    return group_walk(group, entity_colour_set, colour, 1);
}
std::int32_t class70_group_property3_set(entity_tag group, std::int32_t width, std::int32_t walk) {
    return group_walk(group, entity_property3_set, width, walk);
}
std::int32_t class70_group_property4_set(entity_tag group, std::int32_t line_style,
                                         std::int32_t walk) {
    return group_walk(group, entity_property4_set, line_style, walk);
}
// As with the colour, the last parameter has no effect: the walk is fixed at 1.
std::int32_t class70_group_property8_set(entity_tag group, std::int32_t value, std::int32_t) {
    return group_walk(group, entity_property8_set, value, 1);
}

// A group passes the colour on to its members, while a kind member and any other entity change
// only themselves. entity_colour_set_b ends in the same setter as the default case.
std::int32_t entity_colour_set_grouped(entity_tag tag, std::int32_t colour) {
    switch (compound_subtype(tag)) {
        case COMPOUND_GROUP:
            return class70_group_colour_set(tag, colour, 1);
        case COMPOUND_KIND_MEMBER:
            return entity_colour_set_b(tag, colour);
        default:
            return entity_colour_set(tag, colour);
    }
}
std::int32_t entity_property3_set_grouped(entity_tag tag, std::int32_t width) {
    return is_compound_group(tag) ? class70_group_property3_set(tag, width, 1)
                                  : entity_property3_set(tag, width);
}
std::int32_t entity_property4_set_grouped(entity_tag tag, std::int32_t line_style) {
    return is_compound_group(tag) ? class70_group_property4_set(tag, line_style, 1)
                                  : entity_property4_set(tag, line_style);
}
std::int32_t entity_property8_set_grouped(entity_tag tag, std::int32_t value) {
    return is_compound_group(tag) ? class70_group_property8_set(tag, value, 1)
                                  : entity_property8_set(tag, value);
}

std::int32_t entity_colour_set_grouped_ref(const entity_tag* tag, const std::int32_t* colour) {
    return entity_colour_set_grouped(*tag, *colour);
}
// Although the name lacks "grouped", this goes through the grouped setter, so a compound group
// passes the value on to its members. The same holds for the two that follow.
std::int32_t entity_property3_set_ref(const entity_tag* tag, const std::int32_t* width) {
    return entity_property3_set_grouped(*tag, *width);
}
std::int32_t entity_property4_set_ref(const entity_tag* tag, const std::int32_t* line_style) {
    return entity_property4_set_grouped(*tag, *line_style);
}
std::int32_t entity_property8_set_ref(const entity_tag* tag, const std::int32_t* value) {
    return entity_property8_set_grouped(*tag, *value);
}

std::int32_t entity_property2_get(entity_tag tag, std::int32_t* record_out) {
    property_values values{};
    const std::int32_t code = CODE_COLOUR;
    entity_get_property(&tag, &code, &values);
    // The caller's buffer must have room for nine integers; the first one is the colour index.
    std::copy(&values.second_value, &values.second_value + 9, record_out);
    return 1;
}
// The answer is the colour index itself, not a yes-or-no flag.
void entity_property2_flag(const entity_tag* tag, std::int32_t* flag_out) {
    *flag_out = property_get(*tag, CODE_COLOUR);
}

// ---- Display word of a compound member ----------------------------------------------------------

std::int32_t member_display_word_set(entity_tag tag, std::int32_t index) {
    if (is_proxy_handle(tag) != 0) {
        std::int32_t word = 0;
        // The new override starts from the proxy's earlier override or, on the first change, from
        // the target's word. That way the proxy keeps the flag it showed until now.
        if (!record_read(tag, DISPLAY_OVERRIDE_KEY, &word))
            compound_display_word_get(proxy_target(tag), &word);
        // Only the index bits are replaced. With the flag set, a new index of 5 gives a word with
        // the flag still set and index 5; bits of the argument outside the mask are dropped.
        word = (word & DISPLAY_INDEX_FLAG) | (index & DISPLAY_INDEX_MASK);
        // Written to the proxy alone, so the target and its other occurrences keep their word.
        record_write(tag, DISPLAY_OVERRIDE_KEY, &word);
        return 1;
    }
    std::int32_t word = 0;
    // An entity without a display word is left as it is, yet the answer is still 1, so the result
    // does not tell whether anything was stored.
    if (!compound_display_word_get(tag, &word)) return 1;
    compound_display_word_put(tag, (word & DISPLAY_INDEX_FLAG) | (index & DISPLAY_INDEX_MASK));
    return 1;
}

void display_word_set_default(entity_tag tag) {
    std::int32_t index = 0;
    // Only the index is reset. member_display_word_set keeps the flag bit, and for a proxy the
    // default becomes an override.
    kernel_display_index_default(&index);
    member_display_word_set(tag, index);
}

// The word of the entity: a proxy's override, else its target's.
static bool display_word_read(entity_tag tag, std::int32_t* word_out) {
    if (is_proxy_handle(tag) != 0) {
        // The override is tried first. Only a proxy without one falls through to its target, so
        // later changes of the target show through until an override is written.
        if (record_read(tag, DISPLAY_OVERRIDE_KEY, word_out)) return true;
        tag = proxy_target(tag);
    }
    return compound_display_word_get(tag, word_out);
}

std::int32_t display_word_get(entity_tag tag, std::int32_t* index_out) {
    std::int32_t word = 0;
    // With no word to read the answer is 0 and index_out is not written.
    if (!display_word_read(tag, &word)) return 0;
    *index_out = word & ~DISPLAY_INDEX_FLAG;
    return 1;
}

void display_word_flag_set(entity_tag tag, std::int32_t flag) {
    std::int32_t word = 0;
    const bool proxy = is_proxy_handle(tag) != 0;
    // An ordinary entity without a word has nothing to flag and is left alone. A proxy goes on
    // even then, because its override can be created by the write below.
    if (!display_word_read(tag, &word) && !proxy) return;
    // The index bits stay as read, the counterpart of member_display_word_set, which keeps the
    // flag and changes the index.
    word = flag != 0 ? word | DISPLAY_INDEX_FLAG : word & ~DISPLAY_INDEX_FLAG;
    if (proxy)
        record_write(tag, DISPLAY_OVERRIDE_KEY, &word);
    else
        compound_display_word_put(tag, word);
}

std::int32_t entity_record_flag_get(entity_tag tag, std::uint8_t* flag_out) {
    std::int32_t word = 0;
    if (!display_word_read(tag, &word)) return 0;
    *flag_out = (word & DISPLAY_INDEX_FLAG) != 0 ? 1 : 0;
    return 1;
}
std::int32_t entity_record_flag_get_ref(const entity_tag* tag, std::int32_t* flag_out) {
    // The flag starts at 0 and is copied out even when there is no word, so unlike
    // entity_record_flag_get this form writes its output in both cases.
    std::uint8_t flag = 0;
    const std::int32_t read = entity_record_flag_get(*tag, &flag);
    *flag_out = flag;
    return read == 1 ? 1 : 0;
}

// ---- Display records kept in the entity and on its kernel object ------------------------------

void display_record_8014_put(entity_tag tag, std::int32_t value, const double* reals) {
    // A positive value is stored in the entity only; display_attributes_to_kernel carries it to
    // the kernel object. Zero or a negative value means removal, and that is done on both sides at
    // once.
    if (value > 0) {
        display_attr_record_put(tag, RECORD_8014_KEY, value, reals);
        return;
    }
    record_remove(tag, RECORD_8014_KEY);
    const std::int32_t kernel_tag = kernel_tag_of(tag);
    if (kernel_tag != 0) kernel_attr_8014_remove(kernel_tag);
}
bool display_record_8014_get(entity_tag tag, std::int32_t* value_out, double* reals_out) {
    return display_attr_record_get(tag, RECORD_8014_KEY, value_out, reals_out);
}

void display_record_8003_put(entity_tag tag, std::int32_t value, const double* reals) {
    // Any other kind is ignored without a message, and a record stored earlier stays as it was.
    if (value != 2 && value != 3 && value != PAIR_RECORD_KIND) return;
    display_attr_record_put(tag, RECORD_8003_KEY, value, reals);
    const std::int32_t kernel_tag = kernel_tag_of(tag);
    // Unlike the 8014 record, this one is written to the kernel object straight away, provided the
    // entity has one.
    if (kernel_tag != 0) kernel_attr_8003_put(kernel_tag, value, reals);
}
bool display_record_8003_get(entity_tag tag, std::int32_t* value_out, double* reals_out) {
    return display_attr_record_get(tag, RECORD_8003_KEY, value_out, reals_out);
}
void display_record_8003_remove(entity_tag tag) {
    record_remove(tag, RECORD_8003_KEY);
    const std::int32_t kernel_tag = kernel_tag_of(tag);
    if (kernel_tag != 0) kernel_attr_8003_remove(kernel_tag);
}

void display_pair_apply(entity_tag tag, const std::int32_t* pair) {
    // Only a pair with both numbers 0 removes the record; 0 and 4, for example, goes on to the
    // conversion.
    if (pair[0] == 0 && pair[1] == 0) {
        display_record_8003_remove(tag);
        return;
    }
    std::int32_t kind = 0;
    double reals[DISPLAY_RECORD_REALS];
    // The pair is not stored itself: it is turned into a kind and four reals for this kernel
    // object. The kind starts at 0, which display_record_8003_put ignores, so without a usable
    // kind the old record stays.
    face_grid_steps(kernel_tag_of(tag), pair, &kind, reals);
    display_record_8003_put(tag, kind, reals);
}

void display_pair_get(entity_tag tag, std::int32_t* pair_out) {
    // Preset to 0, 0, the answer when there is no record. Otherwise the pair is worked out again
    // from the stored kind and reals, the way back from display_pair_apply.
    pair_out[0] = pair_out[1] = 0;
    std::int32_t kind = 0;
    double reals[DISPLAY_RECORD_REALS];
    if (display_record_8003_get(tag, &kind, reals))
        face_grid_counts(kernel_tag_of(tag), kind, reals, pair_out);
}

// The two numbers are copied, so the caller's array need not outlive the call. Entities handled
// earlier do not change; the pair counts from the next class70_apply_current_pair on.
void class70_current_pair_set(const std::int32_t* pair) {
    display_state.current_pair[0] = pair[0];
    display_state.current_pair[1] = pair[1];
}

void class70_apply_current_pair(std::int32_t word) {
    display_pair_apply(static_cast<entity_tag>(word), display_state.current_pair);
}

void display_attributes_to_kernel(entity_tag tag) {
    const std::int32_t kernel_tag = kernel_tag_of(tag);
    if (kernel_tag == 0) return;
    std::int32_t value = 0;
    double reals[DISPLAY_RECORD_REALS];
    // Only what the entity has is copied. A missing record is skipped and not removed from the
    // kernel object, so removal is left to the remove functions above.
    if (display_record_8003_get(tag, &value, reals)) kernel_attr_8003_put(kernel_tag, value, reals);
    if (display_record_8014_get(tag, &value, reals)) kernel_attr_8014_put(kernel_tag, value, reals);
    std::int32_t index = 0;
    // The index goes over without the flag bit, which display_word_get masks out.
    if (display_word_get(tag, &index) != 0) kernel_attr_8015_put(kernel_tag, index);
    double rgb[3];
    // The colour has no presence test: the entity's colour index is turned into three reals and
    // put on the kernel object on every call.
    colour_reals_of_index(property_get(tag, CODE_COLOUR), rgb);
    kernel_attr_8001_put(kernel_tag, rgb);
}

void class70_groups_refresh_display() {
    const std::uint32_t container = current_container();
    const std::int32_t compound = CLASS_COMPOUND.value;
    // The class iteration starts from cursor 0 and ends when the cursor comes back as 0.
    entity_tag cursor = 0;
    for (class_iter_next(&container, &compound, &cursor); cursor != 0;
         class_iter_next(&container, &compound, &cursor)) {
        // Proxies are passed over, and so are groups without a kernel object, since the member
        // lists are read from that object.
        if (!is_compound_group(cursor) || is_proxy_handle(cursor) != 0 ||
            kernel_tag_of(cursor) == 0)
            continue;
        // The group's own line style and width are read and set again with the walk on, which
        // brings members that differ back in line with their group.
        class70_group_property4_set(cursor, entity_display_word_b_get(cursor), 1);
        class70_group_property3_set(cursor, entity_display_word_a_get(cursor), 1);
    }
}

void class70_kernel_display_clear(entity_tag tag) {
    kernel_body_attributes_clear(kernel_tag_of(tag));
}
