// Rule-text objects and the rule module around the language of rule_language.cpp: the module's
// start-up with its default context, the eight built-in functions and the name resolver that let
// rules read an entity, rule objects (entities of class 207 holding a rule's name and text, their
// parsed rule kept beside them in memory), rule files, and the evaluation of a rule over a group.
#include "access/rule_objects.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <deque>
#include <unordered_map>

#include "access/entity_names.h"
#include "access/rule_parser.h"
#include "app/app.h"
#include "archive/archive.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/defaults.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "runtime/fileunit.h"
#include "runtime/heap.h"
#include "runtime/msgcode.h"
#include "services/objstore/objstore_class.h"
#include "services/objstore/objstore_container.h"
#include "services/objstore/objstore_object.h"
#include "services/objstore/objstore_service.h"
#include "services/system/counted_string.h"
#include "services/shared/model_services.h"
#include "services/shared/named_groups.h"

namespace {

// The rule text: row 1 of a list attribute holding one text.
constexpr attribute_key RULE_TEXT_ROW = KEY_LIST_BIT | KEY_TEXT_BIT | (871u << 5) | (6u << 16);
// Calls of the attribute layer take this row number by address, hence a named constant. text_store
// appends a row only when the list is empty, so the text stays in row 1.
constexpr std::int32_t TEXT_ROW = 1;
constexpr field_descriptor rule_text_fields[] = {{0, 1, 0, 1, 0, FIELD_TEXT}};

// The table is registered as a bare pointer without a count, so the closing row with code 0 has to
// stay last; new messages go above it.
constexpr message_table RULE_MESSAGES[] = {
    {RULE_NOT_A_NAME, "rule evaluation: a name was expected"},
    {RULE_GREATER_TYPES, "rule: operands of > cannot be compared"},
    {RULE_GREATER_EQUAL_TYPES, "rule: operands of >= cannot be compared"},
    {RULE_LESS_TYPES, "rule: operands of < cannot be compared"},
    {RULE_LESS_EQUAL_TYPES, "rule: operands of <= cannot be compared"},
    {RULE_EQUAL_TYPES, "rule: operands of == cannot be compared"},
    {RULE_NOT_EQUAL_TYPES, "rule: operands of != cannot be compared"},
    {RULE_AND_TYPES, "rule: operands of && must be logical values"},
    {RULE_OR_TYPES, "rule: operands of || must be logical values"},
    {RULE_NOT_TYPES, "rule: the operand of ! must be a logical value"},
    {RULE_ARGUMENT_COUNT, "rule: wrong number of arguments for a function"},
    {RULE_STACK_FULL, "rule evaluation stack is full"},
    {RULE_REFERENCE_FAILED, "rule: the rule referred to cannot be evaluated"},
    {RULE_ARGUMENT_TYPE, "rule function: argument of the wrong type"},
    {RULE_NO_GROUP, "rule: no such group"},
    {RULE_NO_TABLE, "rule function: no such table"},
    {RULE_NO_TEXT, "rule object without a text"},
    {RULE_TABLE_NOT_KIND_0, "rule function: the table is not of kind 0"},
    {RULE_TABLE_NOT_KIND_1, "rule function: the table is not of kind 1"},
    {RULE_NO_FRAME_TABLE, "rule function: no table for the frame"},
    {RULE_NO_DEFAULT_TABLE, "rule function: no default table"},
    {0, nullptr},
};

// The two table names that do not name a table of the model: a table made from a frame, and the
// model's default table.
constexpr const char* FRAME_TABLE_NAME = "FRAME";
constexpr const char* DEFAULT_TABLE_NAME = "DEFAULT";
// The names that the resolver answers itself: the entity's class name, and its stored level.
constexpr const char* CLASS_NAME_PROPERTY = "CLASS";
constexpr const char* LEVEL_PROPERTY = "LEVEL";

// The state shared by the functions below. The map and the list are pointers made on first use,
// which leaves nothing to construct at run time and lets the object be constinit.
struct RuleObjectsState {
    // Set before the start-up work begins, so a second or nested call of rule_module_init returns
    // at once.
    bool done = false;
    bool checks_registered = false;
    // CLASS_NONE means that the text attribute has not been defined yet;
    // rule_text_attribute_define uses it as its guard.
    class_id text_rows = CLASS_NONE;
    std::uint32_t module_container = 0;                 // holds the module-level rule objects
    std::vector<entity_tag>* module_objects = nullptr;  // in the order they were made
    // Each rule object's parsed rule, made when first needed (owned here).
    std::unordered_map<entity_tag, rule_record*>* parsed = nullptr;
    // While this is null, table_of builds a temporary table from the entity's own frame.
    rule_table_hook_fn hook_a = nullptr;  // tables of the frame name
    rule_table_hook_fn hook_b = nullptr;  // tables of the default name
};
constinit RuleObjectsState rules_state;

}  // namespace

// Reached through this function and not through the pointer, since the map does not exist before
// the first call.
static std::unordered_map<entity_tag, rule_record*>& parsed_rules() {
    if (rules_state.parsed == nullptr)
        rules_state.parsed = new std::unordered_map<entity_tag, rule_record*>;
    return *rules_state.parsed;
}

static std::vector<entity_tag>& module_objects() {
    if (rules_state.module_objects == nullptr)
        rules_state.module_objects = new std::vector<entity_tag>;
    return *rules_state.module_objects;
}

// ---- The built-ins ------------------------------------------------------------------------------

static const char* text_argument(const rule_value* arguments, std::int32_t index) {
    // The tag is tested before the text member is read. The index counts from 0 while the message
    // counts from 1, so index 0 is reported as argument 1.
    if (arguments[index].tag != RULE_TEXT)
        report_error_code(__FILE__, __LINE__, RULE_ARGUMENT_TYPE, "argument %d must be a text",
                          index + 1);
    return arguments[index].text;
}

// Only a double passes. Logical results are integers, so a comparison given as this argument is
// refused, while integer attributes pass because rule_name_resolve turns them into doubles.
static double double_argument(const rule_value* arguments) {
    if (arguments[0].tag != RULE_DOUBLE)
        report_error_code(__FILE__, __LINE__, RULE_ARGUMENT_TYPE, "argument 1 must be a number");
    return arguments[0].real;
}

// Gives 1 or 0 for membership, and raises RULE_NO_GROUP when neither model has a group of that
// name. The entity's own model is searched before the second current one.
static rule_value builtin_in_group(entity_tag entity, const rule_value* arguments, std::int32_t,
                                   void*) {
    const char* name = text_argument(arguments, 0);
    const std::uint32_t container = entity_container_id(entity);
    std::uint32_t group = named_group_find(container, name);
    // A group found in the entity's own model decides alone: if the entity is not in it the answer
    // is 0, even when the second model has a group of the same name.
    if (group != 0) return rule_integer(named_group_contains(group, entity) ? 1 : 0);
    // A group of the second current model holds the entity's counterpart there, if it has one.
    const std::uint32_t second = current_second();
    // Skipped when there is no second model or when it is the entity's own, where the search has
    // just failed.
    if (second != 0 && second != container) group = named_group_find(second, name);
    if (group == 0) report_error_code(__FILE__, __LINE__, RULE_NO_GROUP, "group %s", name);
    // An entity without a counterpart in the second model gives 0 and no error, since the group
    // itself does exist.
    const entity_tag mapped = entity_map_to_second(entity);
    return rule_integer(mapped != 0 && named_group_contains(group, mapped) ? 1 : 0);
}

// The call's status is ignored. Because the handle starts at zero, an entity counts as having a
// frame only if the call wrote a nonzero one.
static bool entity_has_frame(entity_tag entity) {
    entity_tag frame = 0;
    (void)entity_frame_handle_get_ref(&entity, &frame);
    return frame != 0;
}

// The table a built-in tests against, with whether it is a temporary one to release after.
namespace {
struct TableUse {
    rule_table* table = nullptr;
    // True only for a table built here from the frame. Tables from a hook, from the model or from
    // the default are not released by the built-ins.
    bool temporary = false;
};
}  // namespace

// Turns the table name of a rule into a table: the two reserved names first, then the model's
// tables. A null table is reported as an error in each branch, so table_builtin uses the result
// without testing it.
static TableUse table_of(entity_tag entity, const char* name) {
    const std::uint32_t container = entity_container_id(entity);
    TableUse use;
    if (std::strcmp(name, FRAME_TABLE_NAME) == 0) {
        // A hook takes the place of the frame table altogether; its result keeps temporary false
        // and so is not released after the test.
        if (rules_state.hook_a != nullptr) {
            use.table = rules_state.hook_a(container, name);
        } else {
            double frame[9];
            entity_frame_get_ref(&entity, frame);
            use.table = rule_table_from_frame(container, name, frame);
            use.temporary = true;
        }
        if (use.table == nullptr)
            report_error_code(__FILE__, __LINE__, RULE_NO_FRAME_TABLE, "table %s", name);
        return use;
    }
    if (std::strcmp(name, DEFAULT_TABLE_NAME) == 0) {
        use.table = rules_state.hook_b != nullptr ? rules_state.hook_b(container, name)
                                                  : rule_table_default(container);
        if (use.table == nullptr)
            report_error_code(__FILE__, __LINE__, RULE_NO_DEFAULT_TABLE, "table %s", name);
        return use;
    }
    // Reached only for names other than the two reserved ones, so a table of the model that bears
    // a reserved name cannot be found from a rule. The comparison is exact, including case.
    use.table = rule_table_find(container, name);
    if (use.table == nullptr)
        report_error_code(__FILE__, __LINE__, RULE_NO_TABLE, "table %s", name);
    return use;
}

// The four application tests of the built-ins 2 to 7: which test, whether it takes a value, and
// the kind the table must have (-1 for any).
namespace {
struct TableTest {
    std::int32_t test;  // 'a' to 'd'
    // Decides the argument layout: with a value the arguments are (value, table name), without one
    // the table name comes first and the value is 0.0.
    bool takes_value;
    std::int32_t kind;
};
}  // namespace

// Shared body of the six table built-ins. The arguments are checked before the frame, so a wrong
// argument type is an error even for an entity that has no frame.
static rule_value table_builtin(const TableTest& how, entity_tag entity,
                                const rule_value* arguments) {
    const double value = how.takes_value ? double_argument(arguments) : 0.0;
    const char* name = text_argument(arguments, how.takes_value ? 1 : 0);
    // Unknown, not 0, because the test does not apply. In a condition it keeps the three-valued
    // logic: unknown || true gives 1, while ! of unknown stays unknown.
    if (!entity_has_frame(entity)) return rule_unknown();
    const TableUse use = table_of(entity, name);
    if (how.kind >= 0 && rule_table_kind(use.table) != how.kind) {
        // Released before the error is raised, because control does not come back to the release
        // at the end of the function.
        if (use.temporary) rule_table_release(use.table);
        report_error_code(__FILE__, __LINE__,
                          how.kind == 0 ? RULE_TABLE_NOT_KIND_0 : RULE_TABLE_NOT_KIND_1, "table %s",
                          name);
    }
    // Conversion depends on the entity's model, so it is done for each entity and not once per
    // rule. Tests c and d do not use the result.
    const double converted = rule_value_convert(value, entity_container_id(entity));
    std::uint8_t result = 0;
    switch (how.test) {
        case 'a':
            result = rule_table_test_a(converted, use.table, entity);
            break;
        case 'b':
            result = rule_table_test_b(converted, use.table, entity);
            break;
        case 'c':
            result = rule_table_test_c(use.table, entity);
            break;
        default:
            result = rule_table_test_d(use.table, entity);
            break;
    }
    // The result has already been copied into a local, so the table can go before the value is
    // returned.
    if (use.temporary) rule_table_release(use.table);
    return rule_integer(result);
}

static rule_value builtin_table_a(entity_tag e, const rule_value* a, std::int32_t, void*) {
    return table_builtin({'a', true, -1}, e, a);
}
static rule_value builtin_table_b(entity_tag e, const rule_value* a, std::int32_t, void*) {
    return table_builtin({'b', true, 0}, e, a);
}
// Same test as table_test, but the rule gives no value: table_builtin supplies 0.0 and reads the
// table name from the first argument.
static rule_value builtin_table_a0(entity_tag e, const rule_value* a, std::int32_t, void*) {
    return table_builtin({'a', false, -1}, e, a);
}
static rule_value builtin_table_b0(entity_tag e, const rule_value* a, std::int32_t, void*) {
    return table_builtin({'b', false, 0}, e, a);
}
// Tests c and d need a table of kind 1, whereas the b tests need kind 0; any other kind ends in
// the matching error.
static rule_value builtin_table_c(entity_tag e, const rule_value* a, std::int32_t, void*) {
    return table_builtin({'c', false, 1}, e, a);
}
static rule_value builtin_table_d(entity_tag e, const rule_value* a, std::int32_t, void*) {
    return table_builtin({'d', false, 1}, e, a);
}

static rule_value builtin_has_attribute(entity_tag entity, const rule_value* arguments,
                                        std::int32_t, void*) {
    const char* name = text_argument(arguments, 0);
    user_attribute_reading unused;
    // Only the presence counts. An attribute whose type rule_name_resolve cannot turn into a
    // value, and therefore gives as undefined, still yields 1 here.
    return rule_integer(user_attribute_read(entity, name, &unused) ? 1 : 0);
}

// The last number of an entry is the argument count. The parser refuses a call with another count,
// which is why the built-ins index their arguments without looking at the count they are passed.
// It must match the highest index the function reads.
constexpr rule_function_entry RULE_BUILTINS[] = {
    {"in_group", builtin_in_group, 1},      {"table_test", builtin_table_a, 2},
    {"table_check", builtin_table_b, 2},    {"table_test_0", builtin_table_a0, 1},
    {"table_check_0", builtin_table_b0, 1}, {"table_test_c", builtin_table_c, 1},
    {"table_test_d", builtin_table_d, 1},   {"has_attribute", builtin_has_attribute, 1},
};

// ---- The name resolver and the type errors ----------------------------------------------------

rule_value rule_name_resolve(const char* name, entity_tag entity, void*) {
    // Without an entity there is nothing to read. Undefined is not an error: a comparison such as
    // name > 1 then gives 0.
    if (entity == 0) return rule_undefined();
    user_attribute_reading value;
    // User attributes come first, so one named CLASS or LEVEL hides the answer given further down.
    if (user_attribute_read(entity, name, &value)) {
        switch (value.type) {
            case USER_ATTRIBUTE_INTEGER:
                // Integers are widened because the ordering operators refuse integer operands; an
                // attribute holding 7 becomes 7.0, and name > 5 can be evaluated.
                return rule_double(static_cast<double>(value.integer));
            case USER_ATTRIBUTE_REAL:
                return rule_double(value.real);
            case USER_ATTRIBUTE_TEXT:
                // A rule value holds a text by pointer and the reading is local to this call, so
                // the text goes through rule_value_keep to outlast it. The class name and the
                // stored property below are handled the same way.
                return rule_text(rule_value_keep(value.text));
            default:
                return rule_undefined();  // a pair of integers or a bare name
        }
    }
    if (std::strcmp(name, CLASS_NAME_PROPERTY) == 0) {
        const std::int32_t index = entity_class_index_get(entity) - 1;
        return rule_text(rule_value_keep(class_name_text_find(index, -1)));
    }
    counted_string property{};
    if (!entity_stored_property_get(entity, name, &property)) return rule_undefined();
    // The property carries its length beside its characters; the copy gives strtol a text that is
    // sure to end in a zero.
    const std::string stored(property.text, static_cast<std::size_t>(property.length));
    // Stored as text but given as a number, so that rules can write LEVEL > 3. A stored "12"
    // becomes 12.0, and a text that does not start with a number becomes 0.0.
    if (std::strcmp(name, LEVEL_PROPERTY) == 0)
        return rule_double(static_cast<double>(std::strtol(stored.c_str(), nullptr, 10)));
    return rule_text(rule_value_keep(stored));
}

void rule_type_error(message_code code, const char* operator_text) {
    report_error_code(__FILE__, __LINE__, code, "operands of %s of different or wrong types",
                      operator_text);
}

// ---- Module start-up ----------------------------------------------------------------------------

static void rule_text_attribute_define() {
    // text_store calls this too, so a rule object can be stored before the module has been
    // started; later calls return here.
    if (rules_state.text_rows != CLASS_NONE) return;
    // The row class has to exist before the attribute definition below, which refers to it.
    rules_state.text_rows = class_define("rule_text_rows", CLASS_NONE, 1);
    class_word_kinds_set(rules_state.text_rows, 0, 1, WORD_OWNED);
    attribute_name_define(attribute_key_number(RULE_TEXT_ROW),
                          {"rule texts", &rules_state.text_rows, rule_text_fields, {}, 1});
}

// The context made here becomes the default one, in which rule objects and rule files are parsed
// and evaluated; it has to be set before any of them is used.
void register_rule_builtins() {
    rule_context* made = rule_context_create_with_symbols(
        RULE_BUILTINS, static_cast<std::int32_t>(std::size(RULE_BUILTINS)), nullptr, 0,
        rule_type_error, rule_name_resolve, RULE_DEFAULT_CONTEXT_NAME);
    rule_context_default_set(made);
}

// Adapter between the check handler's signature, with its extra pointer, and rule_type_callback.
static std::int32_t rule_object_check(entity_tag tag, check_report* report, void*) {
    return rule_type_callback(tag, report);
}

// The order matters. Loading the rule files comes after the messages, the text attribute, the
// default context and the file list setting, because it parses in that context, stores texts in
// that attribute and reads that setting.
void rule_module_init() {
    if (rules_state.done) return;
    rules_state.done = true;
    message_range_register(RULE_LANGUAGE_FACILITY, 10000, message_table_lookup, RULE_MESSAGES);
    rule_text_attribute_define();
    register_rule_builtins();
    setting_text_list_register(RULE_FILES_SETTING, /*count=*/0, nullptr);
    (void)load_rule_names();
    if (!rules_state.checks_registered) {
        rules_state.checks_registered = true;
        (void)type_check_handler_add_all(CLASS_RULE_OBJECT.value, rule_object_check, nullptr);
    }
}

// Returns the hook it replaces so that a caller can put it back; setting null brings back the
// table built from the frame.
rule_table_hook_fn rule_lookup_hook_set_a(rule_table_hook_fn hook) {
    const rule_table_hook_fn previous = rules_state.hook_a;
    rules_state.hook_a = hook;
    return previous;
}
rule_table_hook_fn rule_lookup_hook_set_b(rule_table_hook_fn hook) {
    const rule_table_hook_fn previous = rules_state.hook_b;
    rules_state.hook_b = hook;
    return previous;
}

// ---- Rule objects -------------------------------------------------------------------------------

static void text_store(entity_tag object, const std::string& text) {
    rule_text_attribute_define();
    const attribute_key key = RULE_TEXT_ROW;
    // A new object has no row yet. On later calls the count is not 0, so the text is written over
    // row 1 and no second row appears.
    if (attr_value_count(&object, &key) == 0) {
        std::int32_t row = 0;
        attr_list_append_row(&object, &key, &row);
    }
    // Writing starts at the first byte, counted from 1. The length leaves out the terminating
    // zero, which is why object_text_read relies on the stored length.
    const std::int32_t position = 1;
    const auto length = static_cast<std::int32_t>(text.size());
    attr_put_bytes(&object, &key, &TEXT_ROW, &position, &length, text.data());
}

// Gives an empty string for object 0, for an object without a text row and for an empty text;
// callers cannot tell these apart.
static std::string object_text_read(entity_tag object) {
    const attribute_key key = RULE_TEXT_ROW;
    if (object == 0 || attr_value_count(&object, &key) == 0) return {};
    const std::int32_t field = 1;
    const std::int32_t size = attr_text_length(&object, &key, &TEXT_ROW, &field);
    if (size <= 0) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    const std::int32_t position = 1;
    std::int32_t length = 0;
    attr_get_bytes(&object, &key, &TEXT_ROW, &position, &size, text.data(), &length);
    // Keeps the result inside the buffer whatever length the read reports: with a size of 10, a
    // reported 12 is cut to 10 and a negative length becomes 0.
    text.resize(static_cast<std::size_t>(std::max(0, std::min(length, size))));
    return text;
}

// An unnamed object gives an empty string. The string is built from the reported length, limited
// to the buffer, and does not depend on a terminating zero.
static std::string name_read(entity_tag object) {
    char buffer[ENTITY_NAME_READ_LIMIT];
    std::int32_t length = 0, found = 0;
    entity_name_get(object, buffer, &length, &found);
    if (found == 0 || length <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(std::min(length, ENTITY_NAME_READ_LIMIT)));
}

// The name must not be null, since its length is taken here; the callers test that first.
static void name_store(entity_tag object, const char* name) {
    std::int32_t created = 0;
    entity_name_set(object, name, static_cast<std::int32_t>(std::strlen(name)), &created);
}

// The text a rule object's text is parsed as: an unnamed rule whose condition is the text.
static std::string framed_text(const char* text) {
    // For example x > 1 becomes (x > 1) followed by a newline. The object's name is left out,
    // unlike in compose_rule_text.
    return std::string("(") + text + ")\n";
}

// The caller owns the record returned and must hand it to parsed_set or delete it. Null means that
// the text gave no rule.
static rule_record* parse_framed(entity_tag object, const char* text,
                                 std::vector<std::string>* errors) {
    return parse_rule_text(object, framed_text(text).c_str(), errors, rule_context_default());
}

// Takes ownership of the rule and deletes the one held before, so a pointer obtained earlier from
// parsed_of for this object is no longer valid afterwards. With a null rule it only drops the old
// one.
static void parsed_set(entity_tag object, rule_record* rule) {
    auto& parsed = parsed_rules();
    const auto found = parsed.find(object);
    if (found != parsed.end()) {
        rule_parsed_delete(found->second, nullptr);
        parsed.erase(found);
    }
    if (rule != nullptr) parsed[object] = rule;
}

// Makes the entity with its text and optional name but does not parse the text; create_rule_object
// does that itself, and module-level objects leave it to parsed_of.
static entity_tag rule_entity_create(std::uint32_t container, const char* name, const char* text) {
    // Refused before the entity is made, so nothing has to be undone.
    if (text == nullptr) report_error_code(__FILE__, __LINE__, RULE_NO_TEXT, "rule %s", name);
    persistent_object* record = container_object_of_id(container);
    if (record == nullptr)
        report_error(__FILE__, __LINE__, "no model %u for a rule object", container);
    const entity_tag object =
        entity_record_tag(container_new_entity(record, CLASS_RULE_OBJECT.value, RULE_OBJECT_SUBTYPE));
    text_store(object, text);
    if (name != nullptr) name_store(object, name);
    return object;
}

// Returns 0 with the new object, or 1 with object_out at 0 when the text does not parse. The parse
// errors are not passed on.
std::int32_t create_rule_object(std::uint32_t container, const char* name, const char* text,
                                entity_tag* object_out) {
    *object_out = 0;
    const entity_tag object = rule_entity_create(container, name, text);
    std::vector<std::string> errors;
    rule_record* rule = parse_framed(object, text, &errors);
    if (rule == nullptr) {
        // The entity was made first because the parse is given its tag, so a text that fails to
        // parse has to take the entity away again.
        entity_delete(object);
        return 1;
    }
    parsed_set(object, rule);
    *object_out = object;
    return 0;
}

// Returns 1 and changes nothing when the new text does not parse. A null name keeps the present
// name.
std::int32_t replace_rule_text(entity_tag object, const char* name, const char* text) {
    if (object == 0 || text == nullptr) return 1;
    std::vector<std::string> errors;
    // Parsed before anything is stored, so that on failure the old text, name and parsed rule
    // still belong together.
    rule_record* rule = parse_framed(object, text, &errors);
    if (rule == nullptr) {
        report_warning(__FILE__, __LINE__, "rule text not replaced: %s",
                       errors.empty() ? "no rule in the text" : errors.front().c_str());
        return 1;
    }
    text_store(object, text);
    if (name != nullptr) name_store(object, name);
    parsed_set(object, rule);
    return 0;
}

std::int32_t get_rule_text(entity_tag object, std::string* name_out, std::string* text_out) {
    if (object == 0) return 1;
    *name_out = name_read(object);
    *text_out = object_text_read(object);
    return 0;
}

// An object named big with the text x > 1 gives big: (x > 1) and a newline. A missing name or text
// drops its own part, and with neither the result is empty, without a newline.
std::string compose_rule_text(entity_tag object) {
    const std::string name = name_read(object);
    const std::string text = object_text_read(object);
    std::string composed;
    if (!name.empty()) composed += name + ": ";
    if (!text.empty()) composed += "(" + text + ")";
    if (!composed.empty()) composed += "\n";
    return composed;
}

std::int32_t delete_rule_object(entity_tag object) {
    // The map and the module list let go of the object before the entity is deleted, so that
    // neither is left with the tag of a deleted entity.
    parsed_set(object, nullptr);
    auto& chain = module_objects();
    chain.erase(std::remove(chain.begin(), chain.end(), object), chain.end());
    entity_delete(object);
    return 0;
}

// Walks the container's rule objects and returns the first with this exact name, or 0. The cost
// grows with the number of objects, and an empty name matches an unnamed object.
entity_tag rule_object_find(std::uint32_t container, const char* name) {
    const std::int32_t class_code = CLASS_RULE_OBJECT.value;
    entity_tag cursor = 0;
    for (class_iter_next(&container, &class_code, &cursor); cursor != 0;
         class_iter_next(&container, &class_code, &cursor))
        if (name_read(cursor) == name) return cursor;
    return 0;
}

std::vector<entity_tag> rule_objects_list(std::uint32_t container) {
    // Container 0 stands for the module level. The list is returned as a copy, so a caller may
    // delete objects while going through it.
    if (container == 0) return module_objects();
    std::vector<entity_tag> objects;
    const std::int32_t class_code = CLASS_RULE_OBJECT.value;
    entity_tag cursor = 0;
    for (class_iter_next(&container, &class_code, &cursor); cursor != 0;
         class_iter_next(&container, &class_code, &cursor))
        objects.push_back(cursor);
    return objects;
}

std::int32_t rule_object_is_module_level(entity_tag object) {
    const auto& chain = module_objects();
    return std::find(chain.begin(), chain.end(), object) != chain.end() ? 1 : 0;
}

// Module-level objects do live in a container, but are reported as 0, the same value that
// rule_objects_list takes for the module level.
std::uint32_t rule_object_container(entity_tag object) {
    return object != 0 && rule_object_is_module_level(object) == 0 ? entity_container_id(object)
                                                                   : 0;
}

// The object's parsed rule, parsed from its composed text when it has none yet.
static const rule_record* parsed_of(entity_tag object) {
    // The map keeps ownership of the rule returned; the pointer holds until parsed_set replaces or
    // deletes it.
    auto& parsed = parsed_rules();
    const auto found = parsed.find(object);
    if (found != parsed.end()) return found->second;
    const std::string composed = compose_rule_text(object);
    std::vector<std::string> errors;
    rule_record* rule = parse_rule_text(object, composed.c_str(), &errors, rule_context_default());
    // A failed parse is not remembered, so the next request for the same object parses its text
    // again.
    if (rule != nullptr) parsed[object] = rule;
    return rule;
}

// Finds what a reference such as @big means: first the rules kept in the current context, then the
// rule objects of the container in scope, then the module-level ones. The first object with the
// name decides, and if its text does not parse the result is null without looking further.
const rule_record* rule_reference_find(const char* name) {
    if (const rule_record* rule = rule_find_parsed(name, rule_context_current())) return rule;
    if (rule_scope() != 0) {
        const entity_tag object = rule_object_find(rule_scope(), name);
        if (object != 0) return parsed_of(object);
    }
    for (const entity_tag object : module_objects())
        if (name_read(object) == name) return parsed_of(object);
    return nullptr;
}

static bool has_owner(entity_tag member) {
    const persistent_object* object = handle_to_object(member);
    return object != nullptr && object_owner(object) != nullptr;
}

// Collects the members of a group for which the rule holds into a new group in the same model.
// Returns 1 with group_out at 0 if the object has no usable rule; a missing group is raised as an
// error.
std::int32_t evaluate_rule(entity_tag object, std::uint32_t group, std::uint32_t* group_out) {
    if (group == 0 || group_out == nullptr)
        report_error_code(__FILE__, __LINE__, RULE_NO_GROUP, "evaluation without a group");
    *group_out = 0;
    // Parsed outside the guard, since no result group exists yet that would need removing.
    const rule_record* rule = parsed_of(object);
    if (rule == nullptr) return 1;
    // Declared outside the guarded function so that the clean-up below can see whether the group
    // was made.
    std::uint32_t made = 0;
    const bool finished = guard_jump([&] {
        made = named_group_create(entity_container_id(group), RULE_RESULT_GROUP_NAME);
        for (const std::uint32_t member : named_group_members(group)) {
            std::int32_t flag = 0;
            const std::string error =
                rule_evaluate_for(rule, member, nullptr, &flag, rule_context_default());
            // A comparison's type error comes back as text and merely leaves this member out.
            // Other errors of the machine jump out of the loop and end the whole evaluation.
            if (error.empty() && flag == 1 && has_owner(member)) {
                std::uint8_t unused = 0;
                named_group_query(made, 1, &member, &unused);
            }
        }
    });
    if (!finished) {
        // Takes away the partly filled group before the error goes on; group_out still holds 0 at
        // this point.
        if (made != 0) entity_delete(made);
        error_reraise();
    }
    *group_out = made;
    return 0;
}

// ---- Rule files ---------------------------------------------------------------------------------

// The condition of a rule read from a file, without the blanks around it and without the
// parentheses around it: only a pair that encloses the whole condition is taken off.
static std::string strip_outer_parentheses(const std::string& text) {
    const std::size_t open = text.find_first_not_of(" \t");
    if (open == std::string::npos) return {};
    const std::size_t close = text.find_last_not_of(" \t");
    const std::string trimmed = text.substr(open, close - open + 1);
    if (trimmed.front() != '(' || trimmed.back() != ')') return trimmed;
    std::int32_t depth = 0;
    // The last character is left out of the walk. In (a) && (b) the depth returns to 0 at the
    // first closing parenthesis, so the text is kept whole; in (x > 1) it stays at 1 to the end
    // and the pair is removed.
    for (std::size_t k = 0; k + 1 < trimmed.size(); ++k) {
        if (trimmed[k] == '(') ++depth;
        if (trimmed[k] == ')' && --depth == 0) return trimmed;  // the first pair closes early
    }
    // Takes off a single pair, so ((a)) becomes (a).
    return trimmed.substr(1, trimmed.size() - 2);
}

// Reads one rule per line into two parallel lists, names[k] belonging to texts[k]. Lines that give
// no rule, such as blank or faulty ones, are passed over and their errors dropped.
std::int32_t rule_file_read(const char* file_name, std::vector<std::string>* names,
                            std::vector<std::string>* texts, rule_context* context) {
    if (std::strlen(file_name) > COUNTED_STRING_CAPACITY)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE, "rule file name too long: %s",
                          file_name);
    std::FILE* file = std::fopen(file_name, "rb");
    if (file == nullptr) return RULE_FILE_NOT_OPENED;
    // Cleared only once the file is open, so a failed open leaves the caller's lists as they were.
    names->clear();
    texts->clear();
    std::string line;
    // The end of the file closes a line just as a newline does, so a last line without a newline
    // is still parsed; the break at the bottom then ends the loop.
    for (int ch = std::fgetc(file);; ch = std::fgetc(file)) {
        if (ch != '\n' && ch != EOF) {
            line += static_cast<char>(ch);
            continue;
        }
        // The file is opened in binary mode, so lines ending in a carriage return and a newline
        // still carry the former here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Kept in a variable because rule_condition_text later takes the condition out of this
        // same text.
        const std::string source = line + RULE_LINE_ENDING;
        std::vector<std::string> errors;
        rule_record* rule = parse_rule_text(0, source.c_str(), &errors, context);
        if (rule != nullptr) {
            names->push_back(rule->name);
            // The outer pair is removed because the object's text is framed again for parsing: (x
            // > 1) in the file is stored as x > 1 and composed as (x > 1).
            texts->push_back(strip_outer_parentheses(rule_condition_text(rule, source)));
            rule_parsed_delete(rule, nullptr);
        }
        line.clear();
        if (ch == EOF) break;
    }
    std::fclose(file);
    return 0;
}

// Replace mode deletes an object of the same name and creates a new one, texts-only mode changes
// objects that exist, and any other mode adds those that are missing. A nonzero result means the
// file could not be read; failures of single rules are not reported.
std::int32_t rule_file_load(std::uint32_t container, const char* file_name, std::int32_t mode) {
    std::vector<std::string> names, texts;
    const std::int32_t status = rule_file_read(file_name, &names, &texts, rule_context_default());
    if (status != 0) return status;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const char* name = names[k].c_str();
        // Looked up afresh for each rule, so objects made earlier in this loop are seen. If a name
        // occurs twice, replace mode ends with the later text and the adding mode keeps the first
        // one created.
        const entity_tag existing = rule_object_find(container, name);
        entity_tag made = 0;
        if (mode == RULE_LOAD_REPLACE) {
            if (existing != 0) (void)delete_rule_object(existing);
            (void)create_rule_object(container, name, texts[k].c_str(), &made);
        } else if (mode == RULE_LOAD_TEXTS_ONLY) {
            if (existing != 0) (void)replace_rule_text(existing, nullptr, texts[k].c_str());
        } else if (existing == 0) {
            (void)create_rule_object(container, name, texts[k].c_str(), &made);
        }
    }
    return 0;
}

// The text is not parsed here: parsed_of does that on first use, and a text that does not parse
// shows up only then.
entity_tag rule_object_create_module_level(const char* name, const char* text) {
    if (rules_state.module_container == 0) {
        const std::uint32_t id = container_create(RULE_MODULE_CONTAINER_NAME, nullptr);
        (void)container_create(id, nullptr, 0);
        rules_state.module_container = id;
    }
    const entity_tag object = rule_entity_create(rules_state.module_container, name, text);
    // Being in this list is what makes an object module-level, and its order decides which of
    // several objects with one name a reference finds.
    module_objects().push_back(object);
    return object;
}

// The rule file a name stands for: its last part looked up in its directory (the current one
// when it names none) by the file layer, as a rule file (type 17: no extension is added). The
// file layer refuses a last part that is no plain file name. Negative: the file layer's status.
static std::int32_t rule_file_resolve(const std::string& name, std::string* resolved_out) {
    // Checked before the parts are copied into counted strings, whose capacity is fixed.
    if (name.size() > static_cast<std::size_t>(COUNTED_STRING_CAPACITY))
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "a rule file name of %zu characters", name.size());
    const std::size_t slash = name.find_last_of('/');
    // The slash stays with the directory, so /a gives / and a, while rules/a gives rules/ and a. A
    // plain a is looked up in the current directory.
    const std::string directory = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    counted_string directory_name{}, base_name{}, found{};
    counted_set(directory_name, directory);
    counted_set(base_name, base);
    std::int32_t status = 0;
    (void)file_op_1860(&directory_name, &FILE_TYPE_RULES, &base_name, &found, &status);
    if (status < 0) return status;
    resolved_out->assign(counted_view(found));
    return 0;
}

// Loads the file of the path setting first and then the listed ones. A name that cannot be
// resolved does not stop the others; the first such status is returned at the end.
std::int32_t load_rule_names() {
    std::vector<std::string> files;
    counted_string path{};
    rule_path_setting_get(&path);
    if (path.length > 0) files.emplace_back(path.text, static_cast<std::size_t>(path.length));
    for (std::string& listed : setting_text_list_get(RULE_FILES_SETTING))
        files.push_back(std::move(listed));
    std::int32_t first_failure = 0;
    for (const std::string& file : files) {
        std::string resolved;
        if (const std::int32_t status = rule_file_resolve(file, &resolved); status < 0) {
            if (first_failure == 0) first_failure = status;
            continue;
        }
        std::vector<std::string> names, texts;
        if (rule_file_read(resolved.c_str(), &names, &texts, rule_context_default()) != 0)
            continue;  // a rule file that does not open holds no rules
        // Existing names are not looked up, so two files can each make an object of the same name.
        // References then find the one made first, which gives the path setting's file precedence
        // over the listed files.
        for (std::size_t k = 0; k < names.size(); ++k)
            (void)rule_object_create_module_level(names[k].c_str(), texts[k].c_str());
    }
    return first_failure;
}

std::int32_t rule_type_callback(entity_tag entity, check_report* report) {
    // A name is all that is checked; the rule's text is neither read nor parsed here.
    if (!name_read(entity).empty()) return 0;
    check_report_finding(report, "rule object %u has no name", entity);
    return 3;
}
