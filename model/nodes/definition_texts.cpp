// The texts of definitions: up to three texts and a name that a node's definition keeps, and the
// removal of the container item that a text names. The words of the texts follow the own words of
// each definition class of the schema, defined with the class before it has objects or derived
// classes (a class's words are frozen after that); so they are saved, copied and deleted with the
// definition like its other words, and read by their keys, found by name on the class.
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/report.h"

namespace {

constexpr const char* TEXTS_ATTRIBUTE = "definition_texts";
constexpr const char* NAME_ATTRIBUTE = "definition_name";

persistent_object* text_definition(const persistent_object* node) {
    return node == nullptr ? nullptr : object_ref(node, NODE_DEFINITION);
}

// The key of the definition's class, ATTR_KEY_NONE when the class has none.
attr_key text_key_of(const persistent_object* definition, const char* name) {
    return definition == nullptr ? ATTR_KEY_NONE : attr_key_by_name(definition->class_id, name);
}

}  // namespace

void definition_text_words_define(class_id cls) {
    if (attr_key_by_name(cls, TEXTS_ATTRIBUTE) != ATTR_KEY_NONE) return;
    (void)attr_define(cls, TEXTS_ATTRIBUTE, ATTR_TEXT, ATTR_ARRAY, CLASS_NONE, 0);
    (void)attr_define(cls, NAME_ATTRIBUTE, ATTR_TEXT, ATTR_SCALAR, CLASS_NONE, 0);
}

void node_definition_text_set(const char* text, std::int32_t index, persistent_object* node,
                              std::int32_t* status) {
    *status = GENERIC_ERROR_CODE;
    persistent_object* definition = text_definition(node);
    const attr_key key = text_key_of(definition, TEXTS_ATTRIBUTE);
    if (key == ATTR_KEY_NONE || index < 1 || index > DEFINITION_TEXT_COUNT) return;
    attr_strings_set(definition, key, index - 1, text);
    *status = 0;
}

const char* node_definition_text_get(const persistent_object* node, std::int32_t index) {
    const persistent_object* definition = text_definition(node);
    const attr_key key = text_key_of(definition, TEXTS_ATTRIBUTE);
    if (key == ATTR_KEY_NONE || index < 1 || index > attr_array_count(definition, key))
        return nullptr;
    return attr_strings_get(definition, key, index - 1);
}

void definition_name_set(const char* text, persistent_object* node, std::int32_t* status) {
    *status = GENERIC_ERROR_CODE;
    persistent_object* definition = text_definition(node);
    const attr_key key = text_key_of(definition, NAME_ATTRIBUTE);
    if (key == ATTR_KEY_NONE) return;
    attr_string_set(definition, key, text);
    *status = 0;
}

const char* definition_name_get(const persistent_object* node) {
    const persistent_object* definition = text_definition(node);
    const attr_key key = text_key_of(definition, NAME_ATTRIBUTE);
    return key == ATTR_KEY_NONE ? nullptr : attr_string_get(definition, key);
}

void definition_text_reference_remove(persistent_object* node, std::int32_t index,
                                      std::int32_t* status) {
    *status = 0;
    if (node == nullptr || index < 0 || index >= DEFINITION_TEXT_COUNT) return;
    const char* text = node_definition_text_get(node, index + 1);
    if (text == nullptr || text[0] == DEFINITION_TEXT_LITERAL) return;
    text_item_remove(0, text, status);
}

void text_item_remove(std::int32_t, const char* text, std::int32_t* status) {
    persistent_object* item = nullptr;
    *status = container_item_by_text(store_current_container(), text, &item);
    if (*status == 0 && item != nullptr) *status = item_remove(0, item);
}
