// The texts of parameters: the relation text an expression node carries, and the value part of
// it as the annotation hand-off shows a parameter of kind 1 or 4.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "model/nodes/expressions.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/counted.h"

namespace {

// The word other subsystems keep beside item values: here the number of decimals of a value
// text (0: the shortest text that reads back as the value).
std::int32_t relation_global_word = 0;

const char* record_relation_text(const persistent_object* node) {
    const persistent_object* record = node != nullptr ? expression_operands_get(node) : nullptr;
    if (record == nullptr || record->class_id != expression_operands_class()) return nullptr;
    return attr_string_get(record, expression_relation_text_key());
}

// Where the value part begins: after an "=" that is no part of "!=", "<=", ">=", "==", "=<" or
// "=>"; 0 when there is none.
std::size_t value_part_start(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '=') continue;
        const char before = at > 0 ? text[at - 1] : ' ';
        const char after = at + 1 < text.size() ? text[at + 1] : ' ';
        if (std::strchr("!<>=", before) != nullptr || std::strchr("<>=", after) != nullptr) {
            ++at;  // the pair's second character
            continue;
        }
        return at + 1;
    }
    return 0;
}

}  // namespace

std::int32_t relation_global_get(std::int32_t* out) {
    *out = relation_global_word;
    return 0;
}
void relation_global_set(std::int32_t value) {
    relation_global_word = value;
}

const char* parameter_text_get(const persistent_object* node, std::int32_t* error) {
    *error = 0;
    const std::uint8_t code =
        node != nullptr ? expression_operator_get(node) : static_cast<std::uint8_t>(0);
    const char* text = nullptr;
    if (code == EXPR_EVALUATED) {
        text = record_relation_text(node);
        if (text == nullptr) {
            const persistent_object* record = expression_operands_get(node);
            const persistent_object* operand =
                record != nullptr ? object_at_checked(object_word(record, OPERAND_FIRST)) : nullptr;
            text = record_relation_text(operand);
        }
    } else if (code == EXPR_NAMED) {
        text = record_relation_text(node);
    }
    if (text == nullptr) *error = EXPRESSION_INVALID;
    return text;
}

std::string relation_value_text(double value) {
    std::int32_t decimals = 0;
    (void)relation_global_get(&decimals);
    char formatted[64];
    if (decimals > 0 && decimals <= 15)
        std::snprintf(formatted, sizeof formatted, "%.*f", static_cast<int>(decimals), value);
    else
        std::snprintf(formatted, sizeof formatted, "%.15g", value);
    return formatted;
}

void parameter_value_text(const std::int32_t*, std::uint32_t value, char* buffer,
                          std::int32_t* length_out) {
    buffer[0] = '\0';
    *length_out = 0;
    persistent_object* node = handle_lookup_or_null(value);
    if (node == nullptr || class_is_a(node->class_id, expression_node_class()) == 0) return;
    std::int32_t error = 0;
    const char* whole = parameter_text_get(node, &error);
    if (error != 0) return;
    std::string text(whole + value_part_start(whole));
    const std::size_t first = text.find_first_not_of(" \t");
    text.erase(0, first == std::string::npos ? text.size() : first);
    // A unit tag at the end ("[mm1]") is set aside while the number is read.
    std::string suffix;
    constexpr std::size_t tag_length = 5;
    if (text.size() >= tag_length && text.back() == ']' && text[text.size() - tag_length] == '[') {
        suffix = text.substr(text.size() - tag_length);
        text.erase(text.size() - tag_length);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    double number = 0.0;
    std::int32_t read = 0;
    if (std::sscanf(text.c_str(), "%lf%n", &number, &read) == 1 &&
        static_cast<std::size_t>(read) == text.size()) {
        text = relation_value_text(number);
    } else {
        text += suffix;
    }
    const std::size_t length = std::min<std::size_t>(text.size(), PARAMETER_TEXT_LIMIT);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    *length_out = static_cast<std::int32_t>(length);
}

void parameter_text_get_counted(persistent_object* const* node, counted_string* out,
                                std::int32_t* error) {
    out->length = 0;
    out->text[0] = '\0';
    const char* text = parameter_text_get(*node, error);
    if (*error != 0) return;
    if (std::strlen(text) > static_cast<std::size_t>(COUNTED_STRING_CAPACITY)) {
        *error = RELATION_STATEMENT_TOO_LONG;  // no part of a statement is handed on
        return;
    }
    counted_set(*out, text);
}
