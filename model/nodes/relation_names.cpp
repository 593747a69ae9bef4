// Names inside the texts of a model's named expressions: whole-word search, the named expressions
// of the current model and their lookup by name, and the renaming of a name in every text that
// mentions it. Texts are classified in the C locale, byte by byte as unsigned characters, and a
// rewritten text grows as it needs: no text or name is copied into a fixed buffer.
#include <cctype>
#include <cstring>
#include <string>

#include "model/nodes/expressions.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/features/features.h"

namespace {

// Underscore and apostrophe belong to a name, so d1 is not found in "d1_x" or "d1'". The cast
// keeps bytes above 127 from reaching isalnum as negative values, for which it is undefined.
bool identifier_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '\'';
}

// The cell of the model's named expressions inside the model record (the barrier taken).
std::uint32_t* named_expressions_cell(persistent_object* model) {
    // The caller changes the list through the returned address, so the barrier comes before the
    // address is handed out.
    object_barrier(model);
    return &object_words(model)[MODEL_RECORD_NAMED_EXPRESSIONS];
}

// Reads only, so it takes no barrier. A null model gives a null head, which lets callers treat "no
// model" and "no list" alike.
persistent_object* named_expressions_head(const persistent_object* model) {
    return model == nullptr ? nullptr
                            : object_at_checked(object_word(model, MODEL_RECORD_NAMED_EXPRESSIONS));
}

// The node of each element of the current model's named expressions, in list order; a visit
// answering false ends the walk.
template <typename Visit>
void named_expressions_walk(Visit&& visit) {
    const persistent_object* head = named_expressions_head(session_current_model_get());
    if (head == nullptr) return;
    // The next link is read after the visit returns, so a visit must not unlink or delete the
    // element it is being shown.
    for (const persistent_object* element = object_at_checked(object_word(head, LIST_HEAD_FIRST));
         element != nullptr; element = object_at_checked(object_word(element, LIST_ELEMENT_NEXT))) {
        persistent_object* node = object_at_checked(object_word(element, LIST_ELEMENT_PAYLOAD));
        // named_expression_append checks no class, so elements that hold something else, or
        // nothing, are skipped here.
        if (node == nullptr || class_is_a(node->class_id, expression_node_class()) == 0) continue;
        if (!visit(node)) return;
    }
}

bool named_or_evaluated(const persistent_object* node) {
    const std::uint8_t code = expression_operator_get(node);
    return code == EXPR_NAMED || code == EXPR_EVALUATED;
}

// A text attribute of the node's operand record; null when the node has none.
const char* operand_text(const persistent_object* node, attr_key key) {
    const persistent_object* record = expression_operands_get(node);
    // The record's class is compared exactly before an attribute is read from it, so a node with
    // another kind of operands counts as having no text.
    if (record == nullptr || record->class_id != expression_operands_class()) return nullptr;
    return attr_string_get(record, key);
}

// Compares identity, not names: of two nodes with the same name only the very node passed in
// matches.
std::int32_t same_object(persistent_object* payload, persistent_object* value) {
    return payload == value ? 1 : 0;
}

struct RenameContext {
    std::int32_t mode = 0;
    std::string old_name;
    std::string new_name;
    std::int32_t changed_count = 0;  // texts changed over every node visited
    std::int32_t second_count = 0;   // passed through
    std::int32_t status = 0;
};

// Renames in one text attribute of the node's operand record when the old name is a word of it.
void rename_in_text(persistent_object* node, attr_key key, RenameContext* context) {
    const char* text = operand_text(node, key);
    // An absent or empty text, or one without a whole-word hit, leaves the node and the count
    // untouched.
    if (text == nullptr || *text == '\0' ||
        name_in_text_as_word(context->old_name.c_str(), text) == 0)
        return;
    // The flag follows the old name and is set only when a text really changes: renaming "#3" sets
    // 1, renaming "p" sets 0.
    if (context->mode != 0) expression_hash_flag_set(node, context->old_name.c_str());
    char* rewritten = nullptr;
    relation_text_replace_name(text, &rewritten, context->old_name.c_str(),
                               context->new_name.c_str());
    // The rewritten block belongs to this function, which frees it once the attribute has been
    // set.
    attr_string_set(expression_operands_get(node), key, rewritten);
    mem_free(rewritten);
    // Counts texts, not occurrences: "a = a*a" adds one.
    ++context->changed_count;
}

// A named expression has two texts to rename, so a node named p with the text "p = 1" adds two to
// the count. An evaluated one has only its relation text looked at.
std::int32_t rename_visit(persistent_object* node, void* user) {
    auto* context = static_cast<RenameContext*>(user);
    const std::uint8_t code = expression_operator_get(node);
    if (code == EXPR_NAMED) rename_in_text(node, expression_name_key(), context);
    if (code == EXPR_NAMED || code == EXPR_EVALUATED)
        rename_in_text(node, expression_relation_text_key(), context);
    return 1;
}

}  // namespace

// The list is the current model's, whereas removal goes by the model that the node itself belongs
// to.
void named_expression_append(persistent_object* node) {
    object_list_append(node, named_expressions_cell(session_current_model_get()));
}

void named_expression_remove(persistent_object* node) {
    persistent_object* model = object_model_get(node);
    // This also covers a node without a model, before the cell is asked for and the barrier taken.
    if (named_expressions_head(model) == nullptr) return;
    object_list_find_remove(same_object, node, named_expressions_cell(model));
}

// ---- Words in texts -----------------------------------------------------------------------------

std::int32_t name_separator_test(char character) {
    // strchr also finds the terminator of the set, so the null character is ruled out first.
    return character != '\0' && std::strchr(name_separator_set, character) != nullptr ? 1 : 0;
}

std::int32_t text_begins_with(const char* name, const char* text) {
    const std::size_t length = std::strlen(name);
    // strncmp stops at the end of a shorter text, so nothing past its terminator is read. An empty
    // name matches everywhere, which callers have to rule out themselves.
    return std::strncmp(text, name, length) == 0 ? 1 : 0;
}

std::int32_t name_occurs_as_word(const char* name, const char* text, const std::int32_t* position) {
    const std::int32_t at = *position;
    if (text_begins_with(name, text + at) == 0) return 0;
    // At position 0 there is no character before the name, and testing that first keeps text[-1]
    // from being read.
    if (at > 0 && name_separator_test(text[at - 1]) == 0) return 0;
    // The name has matched from this position, so the index is at most that of the terminator. In
    // "q+pp" the name p fails at 2 because a p follows, and at 3 because a p precedes.
    const char after = text[at + static_cast<std::int32_t>(std::strlen(name))];
    return after == '\0' || name_separator_test(after) != 0 ? 1 : 0;
}

std::int32_t name_in_text_as_word(const char* name, const char* text) {
    if (*name == '\0') return 0;
    const auto length = static_cast<std::int32_t>(std::strlen(text));
    const auto name_length = static_cast<std::int32_t>(std::strlen(name));
    // The last start tried is length minus name_length, 2 for p in "q+p"; a name longer than the
    // text is never compared.
    for (std::int32_t at = 0; at + name_length <= length; ++at)
        if (name_occurs_as_word(name, text, &at) != 0) return 1;
    return 0;
}

// Stricter and looser than name_in_text_as_word at once: the neighbours only have to be no
// identifier characters, whatever the separator set holds, but a text that is nothing but the name
// answers 0.
std::int32_t name_in_relation_text(const char* name, const persistent_object* node) {
    if (node == nullptr || expression_operator_get(node) == EXPR_LEAF) return 0;
    // An evaluated node is judged by the text of its first operand, not by its own, and only one
    // level down.
    if (expression_operator_get(node) == EXPR_EVALUATED) {
        const persistent_object* record = expression_operands_get(node);
        node = record == nullptr ? nullptr : object_at_checked(object_word(record, OPERAND_FIRST));
        if (node == nullptr || class_is_a(node->class_id, expression_node_class()) == 0) return 0;
    }
    const char* text = operand_text(node, expression_relation_text_key());
    const std::size_t name_length = std::strlen(name);
    if (text == nullptr || name_length == 0) return 0;
    // An empty name was turned away above, since strstr would find it at every place and the step
    // of name_length would not advance.
    for (const char* hit = std::strstr(text, name); hit != nullptr;
         hit = std::strstr(hit + name_length, name)) {
        const char after = hit[name_length];
        const bool before_free = hit == text || !identifier_character(hit[-1]);
        const bool after_free = after == '\0' || !identifier_character(after);
        // In "d1x=d1" the first hit is followed by x, so the search goes on; the second ends the
        // text after "=", and the answer is 1. A hit that ends the text is the last one possible,
        // so it settles the answer either way.
        if (hit == text) {
            if (after == '\0') return 0;  // the name is the whole text
            if (after_free) return 1;
        } else if (after == '\0') {
            return before_free ? 1 : 0;
        } else if (before_free && after_free) {
            return 1;
        }
    }
    return 0;
}

void relation_text_replace_name(const char* text, char** new_text_out, const char* old_name,
                                const char* new_name) {
    std::string rewritten;
    const auto old_length = static_cast<std::int32_t>(std::strlen(old_name));
    std::int32_t at = 0;
    while (text[at] != '\0') {
        // Both neighbours are read from the original text, so inserted names are never scanned
        // again: a to b turns "a+ab" into "b+ab". An empty old name never equals a character here,
        // so the text is copied as it is and the loop still advances.
        if (text[at] == old_name[0] && name_occurs_as_word(old_name, text, &at) != 0) {
            rewritten += new_name;
            at += old_length;
        } else {
            rewritten += text[at++];
        }
    }
    *new_text_out = nullptr;
    // An empty result is handed back as null, as when the text "a" has a replaced by nothing.
    // Otherwise the caller owns the block and frees it with mem_free.
    if (rewritten.empty()) return;
    auto* block = static_cast<char*>(mem_alloc(static_cast<std::int32_t>(rewritten.size() + 1)));
    std::memcpy(block, rewritten.c_str(), rewritten.size() + 1);
    *new_text_out = block;
}

void expression_hash_flag_set(persistent_object* node, const char* name) {
    expression_hash_byte_set(node, name != nullptr && name[0] == '#' ? 1 : 0);
}

// ---- Named expressions of the current model
// ------------------------------------------------------

void relation_list_collect(const std::int32_t* mode, const char* name, std::int32_t* count_out,
                           persistent_object*** array_out, std::int32_t* status) {
    *count_out = 0;
    *array_out = nullptr;
    *status = 0;
    // The outputs are already cleared, so each early return hands back an empty result with status
    // 0.
    if (named_expressions_head(session_current_model_get()) == nullptr) return;
    if (*mode == 1 && (name == nullptr || *name == '\0')) return;
    const auto matches = [mode, name](const persistent_object* node) {
        if (!named_or_evaluated(node)) return false;
        // Mode 0 takes every named or evaluated expression and never looks at the name; mode 1
        // takes those whose text mentions it.
        if (*mode == 0) return true;
        if (*mode != 1)
            report_error(__FILE__, __LINE__, "named expressions are collected in mode %d", *mode);
        return name_in_relation_text(name, node) != 0;
    };
    // The first walk only counts, so the array can be allocated at its exact size; the second
    // fills it in list order.
    std::int32_t count = 0;
    named_expressions_walk([&](persistent_object* node) {
        count += matches(node) ? 1 : 0;
        return true;
    });
    if (count == 0) return;
    auto** array = static_cast<persistent_object**>(
        mem_alloc_pool1(count * static_cast<std::int32_t>(sizeof(persistent_object*))));
    std::int32_t filled = 0;
    named_expressions_walk([&](persistent_object* node) {
        // The bound keeps the second walk inside the array. The caller frees the array with
        // mem_free.
        if (matches(node) && filled < count) array[filled++] = node;
        return true;
    });
    *count_out = filled;
    *array_out = array;
}

persistent_object* relation_find_by_name(const char* name) {
    persistent_object* found = nullptr;
    named_expressions_walk([&](persistent_object* node) {
        const char* own = operand_text(node, expression_name_key());
        // The whole name must be equal, so "are" does not find "area"; the first match in list
        // order ends the walk.
        if (own != nullptr && std::strcmp(own, name) == 0) found = node;
        return found == nullptr;
    });
    return found;
}

void relation_name_rename(const std::int32_t* mode, const char* old_name,
                          const std::int32_t* old_length, const char* new_name,
                          const std::int32_t* new_length, std::int32_t* changed_count,
                          std::int32_t* second_count, std::int32_t* status) {
    *changed_count = 0;
    *status = 0;
    // Refused before anything is copied or changed; a length equal to the limit is accepted.
    if (*old_length < 0 || *old_length > RELATION_NAME_LIMIT || *new_length < 0 ||
        *new_length > RELATION_NAME_LIMIT) {
        *status = EXPRESSION_NAME_TOO_LONG;
        return;
    }
    RenameContext context;
    context.mode = *mode;
    // Copies up to the given length or the terminator, whichever comes first, so the name need not
    // be terminated.
    context.old_name.assign(old_name, strnlen(old_name, static_cast<std::size_t>(*old_length)));
    context.new_name.assign(new_name, strnlen(new_name, static_cast<std::size_t>(*new_length)));
    context.second_count = *second_count;
    // The new name is tried out in a probe text before any node is touched, so a name such as "1x"
    // or "a b" is refused with every text unchanged.
    const std::string probe = context.new_name + rename_probe_suffix;
    std::int32_t result = 0, check = 0;
    relation_text_check(probe.c_str(), &result, &check);
    if (check != 0) {
        *status = EXPRESSION_RENAME_REFUSED;
        return;
    }
    // Goes over the model's expression nodes, not just its list of named expressions, so a node
    // that was never appended is renamed too. Without a current model the call succeeds with a
    // count of 0.
    if (persistent_object* model = session_current_model_get())
        model_for_each_of_class(model, expression_node_class(), rename_visit, &context);
    *changed_count = context.changed_count;
    *second_count = context.second_count;
    *status = context.status;
}
