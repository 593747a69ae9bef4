// The definition classes of the older forms and of the forms that replace them, and the words rows
// 6, 25 and 59 keep for the conversion (definition_forms.h). Every class is looked up by name
// first: a class outlives the store's restarts.
#include "model/nodes/definition_forms.h"

#include <algorithm>

#include "model/nodes/handle_nodes.h"
#include "model/nodes/nodes.h"
#include "objdb/class_ops.h"

namespace {
// The definition classes keep the words the node layer reads of any definition.
constexpr std::int32_t FORM_COMMON_WORDS = 12;

struct FormsState {
    bool defined = false;                    // definition_forms_define has run
    std::int32_t row_06_link_states = -1;    // word of the link states
    std::int32_t row_25_value = -1;          // first word of the clamped value
    row_59_words row_59{};                   // words of the version and references
    attr_key row_59_first = ATTR_KEY_NONE;   // the first reference list
    attr_key row_59_second = ATTR_KEY_NONE;  // the second
    class_id grouped_list = CLASS_NONE;      // older form
    class_id group = CLASS_NONE;             // its groups
    class_id grouped = CLASS_NONE;           // current form
    class_id element_array = CLASS_NONE;     // its element arrays
    class_id element = CLASS_NONE;           // the elements of both forms
    class_id status_checked = CLASS_NONE;
    class_id bounded_count = CLASS_NONE;
};
constinit FormsState forms_state;

// The class of that name, or a new one with its word kinds.
class_id plain_class(const char* name, std::int32_t words, std::int32_t owned_word) {
    if (const class_id known = class_by_name(name); known != CLASS_NONE) return known;
    const class_id cls = class_define(name, CLASS_NONE, words);
    if (owned_word >= 0) class_word_kinds_set(cls, owned_word, 1, WORD_OWNED);
    return cls;
}

// A definition class: the common words, its own, then the texts every definition has.
class_id definition_form_class(const char* name, std::int32_t words, std::int32_t owned_word) {
    if (const class_id known = class_by_name(name); known != CLASS_NONE) return known;
    const class_id cls =
        class_define(name, definition_root_class(), std::max(words, FORM_COMMON_WORDS));
    if (owned_word >= 0) class_word_kinds_set(cls, owned_word, 1, WORD_OWNED);
    definition_text_words_define(cls);
    return cls;
}

// The word of an attribute of the class, defined when the class lacks it.
std::int32_t attribute_word(class_id cls, const char* name, std::int32_t value_type,
                            std::int32_t property_bits = 0) {
    attr_key key = attr_key_by_name(cls, name);
    if (key == ATTR_KEY_NONE)
        key = attr_define(cls, name, value_type, ATTR_SCALAR, CLASS_NONE, property_bits);
    return attr_key_word(cls, key);
}
attr_key array_attribute(class_id cls, const char* name) {
    const attr_key key = attr_key_by_name(cls, name);
    if (key != ATTR_KEY_NONE) return key;
    return attr_define(cls, name, ATTR_HANDLE, ATTR_ARRAY, CLASS_NONE, 0);
}

void row_59_define() {
    const class_id cls = definition_class(59);
    row_59_words& w = forms_state.row_59;
    w.version = attribute_word(cls, "form_version", ATTR_INT);
    w.reference_kind = attribute_word(cls, "form_reference_kind", ATTR_INT);
    w.reference_mode = attribute_word(cls, "form_reference_mode", ATTR_INT);
    w.upgraded = attribute_word(cls, "form_upgraded", ATTR_INT);
    w.first_parameter = attribute_word(cls, "form_first_parameter", ATTR_OBJECT);
    w.added_item_a = attribute_word(cls, "form_added_item_a", ATTR_OBJECT);
    w.added_item_b = attribute_word(cls, "form_added_item_b", ATTR_OBJECT);
    w.single_reference = attribute_word(cls, "form_single_reference", ATTR_HANDLE);
    w.owners = attribute_word(cls, "form_owners", ATTR_OBJECT, ATTR_OWNING);
    w.converted = attribute_word(cls, "form_converted", ATTR_OBJECT);
    forms_state.row_59_first = array_attribute(cls, "form_first_references");
    forms_state.row_59_second = array_attribute(cls, "form_second_references");
}
}  // namespace

void definition_forms_define() {
    FormsState& s = forms_state;
    if (s.defined) return;
    s.defined = true;
    definition_classes_define();
    s.row_06_link_states = attribute_word(definition_class(6), "form_link_states", ATTR_INT);
    s.row_25_value = attribute_word(definition_class(25), "form_clamped_value", ATTR_DOUBLE);
    row_59_define();
    s.element = plain_class("definition_element", ELEMENT_WORDS, -1);
    s.group = plain_class("definition_group", GROUP_WORDS, GROUP_ELEMENTS);
    s.element_array =
        plain_class("definition_element_array", ELEMENT_ARRAY_WORDS, ELEMENT_ARRAY_ELEMENTS);
    s.grouped_list = definition_form_class("definition_grouped_list", GROUPED_LIST_GROUPS + 1,
                                           GROUPED_LIST_GROUPS);
    s.grouped = definition_form_class("definition_grouped", GROUPED_WORDS, GROUPED_ARRAYS);
    s.status_checked = definition_form_class("definition_status_checked", FORM_COMMON_WORDS, -1);
    s.bounded_count = definition_form_class("definition_bounded_count", BOUNDED_COUNT_WORD + 1, -1);
    relation_definitions_define();
}

std::int32_t row_06_link_states_word() {
    definition_forms_define();
    return forms_state.row_06_link_states;
}
std::int32_t row_25_value_word() {
    definition_forms_define();
    return forms_state.row_25_value;
}
const row_59_words& row_59_layout() {
    definition_forms_define();
    return forms_state.row_59;
}
attr_key row_59_first_references_key() {
    definition_forms_define();
    return forms_state.row_59_first;
}
attr_key row_59_second_references_key() {
    definition_forms_define();
    return forms_state.row_59_second;
}
class_id definition_grouped_list_class() {
    definition_forms_define();
    return forms_state.grouped_list;
}
class_id definition_group_class() {
    definition_forms_define();
    return forms_state.group;
}
class_id definition_grouped_class() {
    definition_forms_define();
    return forms_state.grouped;
}
class_id definition_element_array_class() {
    definition_forms_define();
    return forms_state.element_array;
}
class_id definition_element_class() {
    definition_forms_define();
    return forms_state.element;
}
class_id definition_status_checked_class() {
    definition_forms_define();
    return forms_state.status_checked;
}
class_id definition_bounded_count_class() {
    definition_forms_define();
    return forms_state.bounded_count;
}
