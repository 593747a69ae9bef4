// Node labels: the text by which messages, checks and traces name a model node. A label is a
// kind text and the node's order key, with the node's entity name, the label of the node it
// refers to and its pattern position, the label of its owner, or the type of the only member of
// a group. Labels are built as growing strings, so a long entity name or a deep nesting of owners
// is written whole.
#include "model/rebuild/rebuild.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "access/entity_names.h"
#include "model/nodes/nodes.h"
#include "objdb/group_items.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/report.h"

namespace {

// The nodes whose entity carries the name they are labelled by.
constexpr fixed_text type_name_labelled_entity{"SKETCH", 6};

// The three texts of the kind whose text depends on the value of its parameter.
constexpr const char* kind_parameter_texts[3] = {"Chamfer", "Angle chamfer", "Distance chamfer"};
// Entity-list features by the form their definition's word 5 gives (1 to 5).
constexpr std::int32_t ENTITY_LIST_FORM_WORD = 5;
constexpr const char* entity_list_texts[5] = {"Curve list", "Edge list", "Surface list",
                                              "Point list", "Mixed list"};
// The words of a definition the labels read: a group head's name object, the parameter of the
// kind above, and the pattern link and position of an instance.
constexpr std::int32_t DEFINITION_NAME_OBJECT = 4;
constexpr std::int32_t DEFINITION_PARAMETER_WORD = 31;
constexpr std::int32_t DEFINITION_PATTERN_LINK = 7;
constexpr std::int32_t DEFINITION_POSITION_FIRST = 11;
constexpr std::int32_t DEFINITION_POSITION_SECOND = 12;

constexpr const char* initial_kind_text = "?";
// Side code 1, side code 2, any other.
constexpr const char* side_texts[3] = {"+", "-", ""};

// Formats; their arguments and order are fixed: FA (entity name, kind text, order key), FB (kind
// text, order key), FC (order key), FD (kind text, values text, order-key text, reference
// label), FE (owner label, label), FF (side and type text, order key).
constexpr const char* format_fa = "%s (%s %d)";
constexpr const char* format_fb = "%s %d";
constexpr const char* format_fc = "%d";
constexpr const char* format_fd = "%s%s %s of %s";
constexpr const char* format_fe = "%s / %s";
constexpr const char* format_ff = "%s %d";
// The pattern position of an instance: in a row, in an axis grid, in a table.
constexpr const char* format_row_position = "[%d]";
constexpr const char* format_grid_position = "[%d,%d]";
constexpr const char* format_table_position = "(%d)";

__attribute__((format(printf, 1, 2))) std::string text_format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(static_cast<std::size_t>(length < 0 ? 0 : length), '\0');
    if (length > 0) (void)std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

// A word of an object that may be missing: 0 for none.
std::uint32_t word_of(const persistent_object* object, std::int32_t word) {
    return object == nullptr ? 0 : object_word(object, word);
}
persistent_object* word_object(const persistent_object* object, std::int32_t word) {
    return object_at(word_of(object, word));
}
persistent_object* definition_of(const persistent_object* node) {
    return word_object(node, NODE_DEFINITION);
}
std::int32_t order_key(const persistent_object* node) {
    return static_cast<std::int32_t>(object_word(node, NODE_ORDER_KEY));
}
std::int16_t side_code(const persistent_object* node) {
    return static_cast<std::int16_t>(object_word(node, MODEL_NODE_SIDE_MODE) & 0xFFFFu);
}

// The type label of a node (class operation 17 of its definition's class); false when it has
// none.
bool type_label(persistent_object* node, std::string* out) {
    if (definition_of(node) == nullptr) return false;
    char* text = nullptr;
    (void)class_op_call_17(node, &text);
    if (text == nullptr) return false;
    *out = text;
    mem_free(text);
    return true;
}

// A group node is a group head; its definition names the group's name object in word 4 and the
// group in word 5.
persistent_object* group_name_object(persistent_object* node) {
    if (!node_type_is(node, type_name_t4)) {
        report_mark_object(node);
        report_error(__FILE__, __LINE__, "node %u is no group node", object_id(node));
    }
    return word_object(definition_of(node), DEFINITION_NAME_OBJECT);
}
// The name text of a name object: names are kept by named-value items.
std::string object_name_text(persistent_object* object) {
    if (object->class_id != class_by_name(named_value_class_name.text)) {
        report_mark_object(object);
        report_error(__FILE__, __LINE__, "object %u of class %s is no name object",
                     object_id(object), class_name(object->class_id));
    }
    const char* name = named_value_name(object);
    return name == nullptr ? std::string() : std::string(name);
}

// The owner of a node that has a partner: the partner (the node itself when it is a partner
// node), or the object word 5 of its definition names.
persistent_object* object_get_link_of_t3(persistent_object* node) {
    persistent_object* partner =
        node_type_is(node, type_name_t3) ? node : word_object(node, MODEL_NODE_PARTNER);
    if (partner == nullptr) return nullptr;
    persistent_object* named = word_object(definition_of(partner), DEFINITION_GROUP);
    return named != nullptr ? named : partner;
}

// The nodes whose labels are being made, innermost last: a node met again (owners that name each
// other, a reference that resolves to the node itself) is labelled without its reference and
// owner forms, so a label always ends.
struct LabelWalk {
    std::vector<const persistent_object*> open;
    bool is_open(const persistent_object* node) const {
        for (const persistent_object* seen : open)
            if (seen == node) return true;
        return false;
    }
};

void label_make(persistent_object* node, std::string* label, LabelWalk* walk);

std::string kind_text(persistent_object* node, std::int32_t k) {
    std::string text = initial_kind_text;
    persistent_object* definition = definition_of(node);
    if (object_has_definition_link3(node)) return object_name_text(group_name_object(node));
    if (k + 1 == NODE_KIND_BY_PARAMETER) {
        const persistent_object* parameter = word_object(definition, DEFINITION_PARAMETER_WORD);
        const double value = parameter == nullptr ? 0.0 : param_value_get(parameter);
        const double whole = std::trunc(value);
        if (whole <= 4.0 || whole >= 101.0) return kind_parameter_texts[0];
        return kind_parameter_texts[whole <= 7.0 ? 1 : 2];
    }
    if (node_is_entity_list_feature(node) != 0) {
        const auto type = static_cast<std::int32_t>(word_of(definition, ENTITY_LIST_FORM_WORD));
        if (type >= 1 && type <= 5) return entity_list_texts[type - 1];
        const char* kind = node_kind_text(k);
        return kind == nullptr ? text : std::string(kind);
    }
    (void)type_label(node, &text);
    return text;
}

// The reference form: the label of the node it refers to, with the instance's position.
void reference_form(persistent_object* node, const std::string& kind, std::string* label,
                    LabelWalk* walk) {
    persistent_object* resolved = nullptr;
    node_resolve_reference(node, &resolved);
    const persistent_object* parents = word_object(resolved, MODEL_NODE_PARENTS);
    const bool one_parent = word_of(parents, LIST_HEAD_COUNT) == 1;
    if (one_parent &&
        node_type_is(object_list_at(const_cast<persistent_object*>(parents), 0), type_name_t14)) {
        label_make(resolved, label, walk);
        return;
    }
    std::string referenced;
    label_make(resolved, &referenced, walk);
    std::string values;
    node_reference_values_text(node, &values);
    *label = text_format(format_fd, kind.c_str(), values.c_str(),
                         text_format(format_fc, order_key(node)).c_str(), referenced.c_str());
}

void label_make(persistent_object* node, std::string* label, LabelWalk* walk) {
    object_assert_class(node, model_node_class());
    const bool again = walk->is_open(node);
    walk->open.push_back(node);
    const std::int32_t k = node_kind_index(node) - 1;
    const std::string kind = kind_text(node, k);

    if (node_type_is(node, type_name_labelled_entity)) {
        std::int32_t found = 0;
        const std::string name =
            entity_name_text(static_cast<entity_tag>(object_word(node, MODEL_NODE_ENTITY)), &found);
        if (found != 0)
            *label = text_format(format_fa, name.c_str(), kind.c_str(), order_key(node));
    } else {
        *label = text_format(format_fb, kind.c_str(), order_key(node));
    }
    if (!again) {
        if (node_kind_code(k) == NODE_KIND_CODE_REFERENCE) reference_form(node, kind, label, walk);
        persistent_object* owner = object_get_link_of_t3(node);
        if (owner != nullptr && object_word(node, MODEL_NODE_PARTNER) != 0 &&
            owner->class_id == model_node_class()) {
            std::string owner_label;
            label_make(owner, &owner_label, walk);
            *label = text_format(format_fe, owner_label.c_str(), label->c_str());
        }
    }
    if (persistent_object* member = group_single_member(node)) {
        std::string member_type;
        (void)type_label(member, &member_type);
        const std::int16_t side = side_code(node);
        const std::string typed = std::string(side_texts[side == 1   ? 0
                                                         : side == 2 ? 1
                                                                     : 2]) +
                                  member_type;
        *label = text_format(format_ff, typed.c_str(), order_key(node));
    }
    walk->open.pop_back();
}

}  // namespace

void node_label_format(persistent_object* node, std::string* label) {
    LabelWalk walk;
    label_make(node, label, &walk);
}

void node_reference_label(persistent_object* node, std::string* label) {
    persistent_object* resolved = nullptr;
    node_resolve_reference(node, &resolved);
    node_label_format(resolved, label);
}

void node_reference_values_text(persistent_object* node, std::string* text) {
    if (!node_type_is(node, type_name_t8)) {
        report_mark_object(node);
        report_error(__FILE__, __LINE__, "node %u is no instance", object_id(node));
    }
    const persistent_object* definition = definition_of(node);
    const persistent_object* pattern = word_object(definition, DEFINITION_PATTERN_LINK);
    const auto first = static_cast<std::int32_t>(word_of(definition, DEFINITION_POSITION_FIRST));
    const auto second = static_cast<std::int32_t>(word_of(definition, DEFINITION_POSITION_SECOND));
    if (node_type_is(pattern, type_name_t14))
        *text = text_format(format_row_position, first);
    else if (node_type_is(pattern, type_name_t11))
        *text = text_format(format_grid_position, first, second);
    else if (node_type_is(pattern, type_name_t13))
        *text = text_format(format_table_position, first);
}
