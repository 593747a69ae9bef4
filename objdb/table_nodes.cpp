// Table nodes and the parameter tables they carry: the table copied into a table node's
// definition (its rows as label and item pairs, the prompts, the note, the mode), the stored
// tables of a container turned to qualified names, and the small tests of table nodes. The table
// being edited and its table object are in parameter_tables.cpp.
#include <cstdio>
#include <cstring>
#include <string>

#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "objdb/containers.h"
#include "objdb/node_accessors.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "objdb/parameter_tables.h"
#include "runtime/report.h"
#include "services/objstore/objstore_service.h"

using objdb_inner::word_object;

namespace {
// Class ids and attribute keys shared by the functions below, which call table_classes_ensure
// before they use them.
struct TableDefinitionClasses {
    class_id definition = CLASS_NONE;  // table_definition
    class_id row = CLASS_NONE;         // table_row: a label and an item
    attr_key prompts = ATTR_KEY_NONE;  // text array of the definition
    attr_key note = ATTR_KEY_NONE;     // text of the definition
    attr_key label = ATTR_KEY_NONE;    // text of a row
    attr_key item = ATTR_KEY_NONE;     // object of a row
};
constinit TableDefinitionClasses tables;

void table_classes_ensure() {
    // `definition` doubles as the mark that the whole record is filled, which is why it is
    // assigned last.
    if (tables.definition != CLASS_NONE) return;
    // A class that is already defined under this name is taken over as it is. Only a missing one
    // is defined here with its word kinds and attributes.
    class_id definition = class_by_name("table_definition");
    if (definition == CLASS_NONE) {
        definition = class_define("table_definition", CLASS_NONE, TABLE_DEFINITION_WORDS);
        class_word_kinds_set(definition, TABLE_DEFINITION_ROWS, 1, WORD_REF);
        (void)attr_define(definition, "table_definition_prompts", ATTR_TEXT, ATTR_ARRAY, CLASS_NONE,
                          0);
        (void)attr_define(definition, "table_definition_note", ATTR_TEXT, ATTR_SCALAR, CLASS_NONE,
                          0);
    }
    class_id row = class_by_name("table_row");
    if (row == CLASS_NONE) {
        // A model item, so that the definition's row list may hold it.
        row = class_define("table_row", model_item_class(), 0);
        (void)attr_define(row, "table_row_label", ATTR_TEXT, ATTR_SCALAR, CLASS_NONE, 0);
        (void)attr_define(row, "table_row_item", ATTR_OBJECT, ATTR_SCALAR, CLASS_NONE, 0);
    }
    // The keys are fetched by name in either case, so they are also right for a class that was
    // found rather than defined.
    tables.prompts = attr_key_by_name(definition, "table_definition_prompts");
    tables.note = attr_key_by_name(definition, "table_definition_note");
    tables.label = attr_key_by_name(row, "table_row_label");
    tables.item = attr_key_by_name(row, "table_row_item");
    tables.row = row;
    tables.definition = definition;
}

// Serves more than table nodes: the checks below also read the definition of instances and of
// group nodes through it.
persistent_object* table_node_definition(const persistent_object* node) {
    return word_object(node, NODE_DEFINITION);
}

// The caller passes its own line, so that the report points at the failed test and not at this
// helper.
[[noreturn]] void not_a_table_node(const persistent_object* node, std::int32_t line) {
    report_error(__FILE__, line, "node %u is no table node", object_id(node));
}
}  // namespace

// Getting the class through this call defines it if necessary, so callers need no separate setup
// step.
class_id table_definition_class() {
    table_classes_ensure();
    return tables.definition;
}

class_id table_row_class() {
    table_classes_ensure();
    return tables.row;
}

const char* table_row_label(const persistent_object* row) {
    table_classes_ensure();
    return attr_string_get(row, tables.label);
}

persistent_object* table_row_item(const persistent_object* row) {
    table_classes_ensure();
    return attr_object_get(row, tables.item);
}

// Copies the table being edited into the definition that the node already has. The node must be a
// model node and its definition a table_definition; neither is created here, and anything else is
// reported as an error before a row is made.
void parameter_table_apply(persistent_object* node) {
    table_classes_ensure();
    // Checked whatever the class checks are set to: the rows go nowhere else.
    object_assert_class_checked(node, model_node_class());
    persistent_object* definition = table_node_definition(node);
    if (definition == nullptr)
        report_error(__FILE__, __LINE__, "table node %u has no definition", object_id(node));
    object_assert_class_checked(definition, tables.definition);
    // Rows are appended to the list the definition already holds, so applying the table twice adds
    // its rows twice.
    std::uint32_t rows = object_word(definition, TABLE_DEFINITION_ROWS);
    for (std::int32_t at = 0; at < PARAMETER_TABLE_ROWS; ++at) {
        const char* name = nullptr;
        // The first row without a name ends the table: with rows 0, 1 and 3 named, only 0 and 1
        // are copied. The name serves as this test alone and is not stored in the row.
        if (parameter_table_name_get(at, &name) == 0) break;
        persistent_object* row = object_create(tables.row);
        object_owner_set(row, definition);
        const char* label = parameter_table_label_get(at);
        // A row without a label gets an empty text.
        attr_string_set(row, tables.label, label != nullptr ? label : "");
        attr_object_set(row, tables.item, parameter_table_item_get(at));
        object_list_append(row, &rows);
    }
    // The append calls work on the local `rows`, so the list has to be written back, above all
    // when it started as 0.
    object_word_set(definition, TABLE_DEFINITION_ROWS, rows);
    for (std::int32_t index = 0; index < PARAMETER_TABLE_PROMPTS; ++index) {
        const char* prompt = nullptr;
        // Prompts keep their index and gaps are not closed. With prompts 0 and 2 set, element 1 is
        // left as it was.
        if (parameter_table_text_get(index, &prompt) != 0 && prompt != nullptr)
            attr_strings_set(definition, tables.prompts, index, prompt);
    }
    // An empty note is not copied, so a note that the definition already has stays in place.
    if (const char* note = parameter_table_note_get(); note != nullptr && note[0] != '\0')
        attr_string_set(definition, tables.note, note);
    std::int32_t mode = 0;
    parameter_table_mode_get(&mode);
    object_word_set(definition, TABLE_DEFINITION_MODE, static_cast<std::uint32_t>(mode));
}

void parameter_tables_qualify(std::uint32_t container_id, const char* suffix) {
    std::int32_t mode = 0;
    parameter_mode_get(&mode);
    // In every other mode the names are left alone and the container is not looked at.
    if (mode != PARAMETER_MODE_QUALIFIED) return;
    // The container leads to its auxiliary handle and that to the model record. A zero or null at
    // any step ends the call without a change.
    const std::uint32_t aux = container_id != 0 ? container_aux_handle(container_id) : 0;
    persistent_object* model = aux != 0 ? model_record_of_handle(aux) : nullptr;
    if (model == nullptr) return;
    // The visitor must be a plain function without captures, so the suffix reaches it through the
    // user pointer.
    struct Qualify {
        const char* suffix;
    } qualify{suffix};
    model_for_each_of_class(
        model, parameter_table_class(),
        [](persistent_object* table, void* user) -> std::int32_t {
            parameter_table_object_qualify(table, static_cast<Qualify*>(user)->suffix);
            return 1;
        },
        &qualify);
}

// ---- Tests of table nodes -----------------------------------------------------------------------

void object_get_link23(const persistent_object* object, persistent_object** out) {
    *out = word_object(object, MODEL_NODE_PARTNER);
}

bool object_has_link23(const persistent_object* object) {
    return object_word(object, MODEL_NODE_PARTNER) != 0;
}

// Accepts null and answers false, which lets the callers test a node without checking it first.
bool object_type_is_t3(const persistent_object* object) {
    return object != nullptr && node_type_is(object, type_name_t3);
}

// Starts from the object itself if it is of this type, otherwise from its partner, and gives the
// group named by that node's definition. When any step is missing the result is the object passed
// in, so callers compare the two to learn whether a group was found.
void object_get_link_of_t3(const persistent_object* object, persistent_object** out) {
    const persistent_object* table =
        object_type_is_t3(object) ? object : word_object(object, MODEL_NODE_PARTNER);
    const persistent_object* definition = table != nullptr ? table_node_definition(table) : nullptr;
    persistent_object* group =
        definition != nullptr ? word_object(definition, DEFINITION_GROUP) : nullptr;
    *out = group != nullptr ? group : const_cast<persistent_object*>(object);
}

bool table_node_has_table(const persistent_object* object) {
    persistent_object* linked = nullptr;
    object_get_link_of_t3(object, &linked);
    // A result equal to the object means that no group was found. A group counts only if its
    // parents word is set.
    return linked != object && linked != nullptr && object_word(linked, MODEL_NODE_PARENTS) != 0;
}

bool table_node_special_check(const persistent_object* object) {
    // For nodes of any other type the answer is just whether the parents word is set.
    if (!node_type_is(object, type_name_t8))
        return object != nullptr && object_word(object, MODEL_NODE_PARENTS) != 0;
    // An instance whose definition passes the store's check is settled; otherwise it counts
    // when the node it references stands for a group's head node.
    persistent_object* definition = table_node_definition(object);
    if (definition != nullptr) {
        check_report report;
        // A result below CHECK_ERROR settles the matter with false. Only an instance with an
        // error, or without a definition, goes on to the reference.
        if (store_check_run(definition, &report) < CHECK_ERROR) return false;
    }
    persistent_object* referenced = nullptr;
    object_get_definition_link7_of_t8(object, &referenced);
    if (referenced == nullptr) return false;
    persistent_object* resolved = nullptr;
    node_resolve_reference(referenced, &resolved);
    return resolved != nullptr && node_type_is(resolved, type_name_t4);
}

bool table_node_rows_present(const persistent_object* node) {
    // Another type of node is an error here and not a plain false, so callers must know the type
    // beforehand.
    if (!object_type_is_t3(node)) not_a_table_node(node, __LINE__);
    const persistent_object* definition = table_node_definition(node);
    const persistent_object* rows =
        definition != nullptr ? word_object(definition, TABLE_DEFINITION_ROWS) : nullptr;
    // A list head can exist without elements, so both the head and its first element are required.
    return rows != nullptr && word_object(rows, LIST_HEAD_FIRST) != nullptr;
}

// Builds a new list of the payloads, which are the same row objects and not copies. The output is
// set to 0 first, so a missing link, node, definition or list gives an empty result.
void node_definition_list_copy(const persistent_object* link, std::uint32_t* list) {
    *list = 0;
    const persistent_object* node = link != nullptr ? word_object(link, LINK_END_NODE) : nullptr;
    const persistent_object* definition = node != nullptr ? table_node_definition(node) : nullptr;
    const persistent_object* rows =
        definition != nullptr ? word_object(definition, TABLE_DEFINITION_ROWS) : nullptr;
    for (const persistent_object* element = rows != nullptr ? word_object(rows, LIST_HEAD_FIRST)
                                                            : nullptr;
         element != nullptr; element = word_object(element, LIST_ELEMENT_NEXT))
        object_list_append(word_object(element, LIST_ELEMENT_PAYLOAD), list);
}

void table_node_note_get(const persistent_object* node, char* buffer, std::size_t size) {
    if (!object_type_is_t3(node)) not_a_table_node(node, __LINE__);
    table_classes_ensure();
    const persistent_object* definition = table_node_definition(node);
    // The note key belongs to the table_definition class, so a definition of another class is not
    // asked for it and gives an empty note.
    const char* note =
        definition != nullptr && class_is_a(definition->class_id, tables.definition) != 0
            ? attr_string_get(definition, tables.note)
            : nullptr;
    // With no room not even the terminating zero may be written, so the buffer stays untouched.
    if (size == 0) return;
    // A longer note is cut to fit: a buffer of 8 takes 7 characters and the terminating zero.
    std::snprintf(buffer, size, "%s", note != nullptr ? note : "");
}

void node_definition_link4_get(const persistent_object* node, persistent_object** out) {
    *out = nullptr;
    // Null and nodes of other types are reported as errors. A group node without a definition is
    // allowed and gives null.
    if (node == nullptr || !node_type_is(node, type_name_t4))
        report_error(__FILE__, __LINE__, "node %u is no group node",
                     node != nullptr ? object_id(node) : 0U);
    const persistent_object* definition = table_node_definition(node);
    if (definition != nullptr) *out = word_object(definition, GROUP_DEFINITION_NAME_OBJECT);
}

bool object_has_definition_link3(const persistent_object* node) {
    // The type is tested first because node_definition_link4_get reports an error for anything but
    // a group node, while this test has to answer false.
    if (node == nullptr || !node_type_is(node, type_name_t4)) return false;
    persistent_object* name = nullptr;
    node_definition_link4_get(node, &name);
    return name != nullptr;
}
