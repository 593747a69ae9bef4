// The parameter database: lookup by name (depth-first in item order), typed access, values as
// text and text into values, choice matching, the apply step, release of a tree, text lists, the
// settings list, and the start and end of the parameter module. The files that define and change
// the tree are read in defaults_file.cpp; the menus that show it are in menu.cpp.
#include "export/params/params.h"

#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "export/neutral/message_format.h"
#include "export/params/catalogue.h"
#include "export/params/console.h"
#include "export/params/defaults_file.h"
#include "export/params/menu.h"
#include "export/params/name_index.h"
#include "export/params/xutil.h"
#include "platform/console.h"

namespace {

// Keeps the program's parameter tree, its settings list and the mode flags in one static state,
// and builds reading, text conversion, applying and release on them. The getters find items
// through item_search, either in a table passed in or in the stored root. Text enters an item
// through param_value_parse and leaves through param_value_text; both switch on the kind, which
// alone tells the type behind the value pointer. exporter_params_init applies the root that is set
// by then and takes a parameter file; exporter_params_finish releases the tree, the settings and
// the windows.
struct ParamsState {
    param_table* root = nullptr;             // the tree the defaults file defined
    param_table* remembered_root = nullptr;  // set by the first apply, put back after menus
    setting_pair_list settings = nullptr;    // pairs from parameter files and the tree
    std::int32_t interactive = 1;            // no option D, option M or positional argument
    std::int32_t menu_active = 0;            // the interactive menu runs
};

}  // namespace

// Constant initialisation makes the state usable from the constructors of other static objects,
// whatever order they run in.
static constinit ParamsState params_state;

// The real formats of param_value_text: zero or positive precision field, negative field.
static constexpr const char* REAL_FORMAT_FIXED = "%.*f";
static constexpr const char* REAL_FORMAT_EXPONENT = "%.*e";

param_table* param_root_table() {
    return params_state.root;
}
// The former root is not released here, and remembered_root stays as it is: while that is set, the
// next exporter_params_apply puts it back over the table given here.
void param_root_table_set(param_table* table) {
    params_state.root = table;
}
// Gives the address of the list pointer, so that a caller can replace or extend the list itself.
setting_pair_list* settings_list() {
    return &params_state.settings;
}

std::int32_t exporter_interactive_get() {
    return params_state.interactive;
}
void exporter_interactive_set(std::int32_t value) {
    params_state.interactive = value;
}
std::int32_t exporter_menu_active_get() {
    return params_state.menu_active;
}
void exporter_menu_active_set(std::int32_t value) {
    params_state.menu_active = value;
}

// ---- Text lists ---------------------------------------------------------------------------------

std::int32_t text_list_count(char* const* list) {
    // A null list counts as empty, so a list field that was never filled needs no test by the
    // caller.
    std::int32_t count = 0;
    while (list && list[count]) ++count;
    return count;
}

// Returns 1 only when the address itself is null. A null list at that address gives 0, and the
// pointer is null afterwards, so a second call does no harm.
std::int32_t text_list_free(char*** list) {
    if (!list) return 1;
    if (*list) {
        for (char** at = *list; *at; ++at) std::free(*at);
        std::free(*list);
    }
    *list = nullptr;
    return 0;
}

// An empty list is an array holding just the closing null, not a null pointer; getters return it
// so that callers can walk and free the result without a test.
static char** text_list_empty() {
    char** list = static_cast<char**>(heap_alloc(sizeof(char*)));
    list[0] = nullptr;
    return list;
}

// Stores a copy, so the caller keeps its own text. A null text adds nothing but still turns a null
// list into an empty one.
void text_list_append(char*** list, const char* text) {
    if (!*list) *list = text_list_empty();
    if (!text) return;
    const std::int32_t count = text_list_count(*list);
    // Room for the present texts, the new one and the closing null: a list of 2 grows to 4
    // pointers. The result stays in a second variable until it is tested, because a failed realloc
    // leaves the old block in place.
    char** grown = static_cast<char**>(std::realloc(*list, sizeof(char*) * (count + 2)));
    if (!grown) report_fatal(__FILE__, __LINE__, "no memory for a list of %d texts", count + 1);
    grown[count] = text_copy(text);
    grown[count + 1] = nullptr;
    *list = grown;
}

static char** text_list_copy(char* const* list) {
    char** copy = text_list_empty();
    for (std::int32_t i = 0; list && list[i]; ++i) text_list_append(&copy, list[i]);
    return copy;
}

// A run of delimiters separates only once, unlike in separator_split: with delimiters " ," the
// text " a, b " gives "a" and "b". The result is null, not an empty list, for a null text or one
// without words.
char** text_split(const char* delimiters, const char* text) {
    if (!text) return nullptr;
    char** words = nullptr;
    const char* at = text;
    while (*at) {
        at += std::strspn(at, delimiters);
        const std::size_t length = std::strcspn(at, delimiters);
        // Reached when the text ends in delimiters; without the break an empty word would be
        // appended.
        if (length == 0) break;
        char* word = text_copy_n(at, length);
        text_list_append(&words, word);
        // The append made its own copy, so this one must go.
        std::free(word);
        at += length;
    }
    return words;
}

// Cuts a value text at every separator: an empty text gives no element, a final separator no
// empty element, two adjacent separators an empty one. Offsets of the elements are kept.
struct split_element {
    std::string text;
    // Counted from the start of the whole text, so that parse_multi can report an error position
    // in what the user wrote.
    std::int32_t offset;
};
// With ";" standing for the separator, "a;;b;" gives "a" at 0, an empty element at 2 and "b" at 3;
// the start then equals the size, 5, and the loop ends.
static std::vector<split_element> separator_split(const char* text) {
    std::vector<split_element> elements;
    const std::string value = text ? text : "";
    std::size_t start = 0;
    while (start < value.size()) {
        std::size_t end = value.find(PARAM_LIST_SEPARATOR, start);
        if (end == std::string::npos) end = value.size();
        elements.push_back({value.substr(start, end - start), static_cast<std::int32_t>(start)});
        start = end + 1;
    }
    return elements;
}

// A null part is joined as an empty one, so its separator is still written and the later parts
// keep their places.
static char* separator_join(const std::vector<const char*>& parts) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) joined += PARAM_LIST_SEPARATOR;
        joined += parts[i] ? parts[i] : "";
    }
    return text_copy(joined.c_str());
}

// ---- Lookup
// ---------------------------------------------------------------------------------------

// Depth-first in item order: a record list's row table before its own name, a sub-table instead
// of its own name, actions never.
static param_item* item_search(param_table* table, const char* name, std::int32_t depth) {
    // The top table has depth 0 and tables down to DEFAULTS_DEPTH_MAX are searched, the same
    // levels that apply_callbacks enters. The limit also ends the recursion should a table contain
    // itself.
    if (!table || !table->items || depth > DEFAULTS_DEPTH_MAX) return nullptr;
    for (param_item** at = table->items; *at; ++at) {
        param_item* item = *at;
        // No continue follows here: when the row table lacks the name, the record list's own name
        // is still compared below.
        if (item->kind == PARAM_KIND_RECORDS && item->value) {
            auto* records = static_cast<param_records_value*>(item->value);
            if (param_item* found = item_search(records->row_table, name, depth + 1)) return found;
        }
        if (item->kind == PARAM_KIND_SUBTABLE) {
            if (item->value) {
                auto* sub = static_cast<param_subtable_value*>(item->value);
                if (param_item* found = item_search(sub->table, name, depth + 1)) return found;
            }
            // Moves on whether or not there was a value, so a sub-table is not found by its own
            // name.
            continue;
        }
        if (item->kind == PARAM_KIND_ACTION) continue;
        if (item->name && std::strcmp(item->name, name) == 0) return item;
    }
    return nullptr;
}

// When several items share a name, the first one in the walk's order is found, so the order of
// items in the tree matters.
param_item* param_item_find(param_table* table, const char* name) {
    if (!name) return nullptr;
    return item_search(table, name, 0);
}

// Returns 0 only with a usable value pointer. An item without a value gives 1 although its kind is
// filled in, so callers must test the result and not the kind.
std::int32_t param_lookup(param_table* table, const char* name, std::int32_t* kind, void** value) {
    *kind = 0;
    *value = nullptr;
    if (!table) {
        exporter_message(MESSAGE_NO_PARAMETER_TABLE, 0);
        return 1;
    }
    param_item* item = param_item_find(table, name);
    if (!item) return 1;
    *kind = item->kind;
    *value = item->value;
    return item->value ? 0 : 1;
}

// The chosen choice text of a kind-5 value, null when the index lies outside the choices.
static const char* choice_text(const param_choice_value* choice) {
    // The index is checked at each read because nothing ties it to the length of the choices,
    // which may also be null.
    if (!choice || choice->index < 0 || choice->index >= text_list_count(choice->choices))
        return nullptr;
    return choice->choices[choice->index];
}

// The result is a heap copy that the caller frees. A missing item, another kind and an index
// outside the choices all give an empty text, so a caller cannot tell them from an empty value.
char* param_get_string(param_table* table, const char* name) {
    std::int32_t kind = 0;
    void* value = nullptr;
    if (param_lookup(table, name, &kind, &value) == 0) {
        if (kind == PARAM_KIND_TEXT) {
            const char* text = static_cast<param_text_value*>(value)->text;
            return text_copy(text ? text : "");
        }
        if (kind == PARAM_KIND_CHOICE) {
            const char* text = choice_text(static_cast<param_choice_value*>(value));
            return text_copy(text ? text : "");
        }
    }
    return text_copy("");
}

// The chosen texts of a kind-6 value in the order of the chosen indices (indices outside the
// choices are left out).
static std::vector<const char*> chosen_texts(const param_multi_value* multi) {
    // The pointers are borrowed from the item's choices and hold only while those are unchanged.
    std::vector<const char*> texts;
    const std::int32_t count = text_list_count(multi->choices);
    // The chosen indices end with -1; a null array means none chosen.
    for (const std::int32_t* at = multi->chosen; at && *at != -1; ++at)
        if (*at >= 0 && *at < count) texts.push_back(multi->choices[*at]);
    return texts;
}

// The caller owns the returned list and frees it with text_list_free. A failed lookup or a kind
// without a list gives an empty list, not null.
char** param_get_list(param_table* table, const char* name) {
    std::int32_t kind = 0;
    void* value = nullptr;
    if (param_lookup(table, name, &kind, &value) != 0) return text_list_empty();
    switch (kind) {
        case PARAM_KIND_TEXT_LIST:
            return text_list_copy(static_cast<param_list_value*>(value)->elements);
        case PARAM_KIND_MULTI: {
            char** list = text_list_empty();
            for (const char* text : chosen_texts(static_cast<param_multi_value*>(value)))
                text_list_append(&list, text);
            return list;
        }
        case PARAM_KIND_RECORDS:
            return text_list_copy(static_cast<param_records_value*>(value)->row_values);
        default:
            return text_list_empty();
    }
}

// Root accessors: 0 found with the kind required, 1 another kind, 2 not found.
static std::int32_t root_item(const char* name, std::int32_t kind, param_item** out) {
    *out = param_item_find(params_state.root, name);
    // An item without a value counts as not found, so after a 0 the accessors below can use the
    // value pointer without a test.
    if (!*out || !(*out)->value) return 2;
    return (*out)->kind == kind ? 0 : 1;
}

// Hands out the tree's own text, not a copy: the caller must not free it, and the next text parsed
// into the item releases it. On a nonzero result the output is left untouched, as in the accessors
// that follow.
std::int32_t param_get_text_ref(const char* name, char** out) {
    param_item* item = nullptr;
    const std::int32_t result = root_item(name, PARAM_KIND_TEXT, &item);
    if (result == 0) *out = static_cast<param_text_value*>(item->value)->text;
    return result;
}

std::int32_t param_get_choice_text(const char* name, char** out) {
    param_item* item = nullptr;
    const std::int32_t result = root_item(name, PARAM_KIND_CHOICE, &item);
    // A result of 0 can still come with a null text, when the stored index lies outside the
    // choices.
    if (result == 0)
        *out = const_cast<char*>(choice_text(static_cast<param_choice_value*>(item->value)));
    return result;
}

// The index is given as stored, without a check against the number of choices.
std::int32_t param_get_choice_index(const char* name, std::int32_t* out) {
    param_item* item = nullptr;
    const std::int32_t result = root_item(name, PARAM_KIND_CHOICE, &item);
    if (result == 0) *out = static_cast<param_choice_value*>(item->value)->index;
    return result;
}

std::int32_t param_get_int(const char* name, std::int32_t* out) {
    param_item* item = nullptr;
    const std::int32_t result = root_item(name, PARAM_KIND_INT, &item);
    if (result == 0) *out = static_cast<param_int_value*>(item->value)->value;
    return result;
}

std::int32_t param_get_int_max(const char* name, std::int32_t* out) {
    param_item* item = nullptr;
    const std::int32_t result = root_item(name, PARAM_KIND_INT, &item);
    if (result == 0) *out = static_cast<param_int_value*>(item->value)->maximum;
    return result;
}

std::int32_t param_get_int_min(const char* name, std::int32_t* out) {
    param_item* item = nullptr;
    const std::int32_t result = root_item(name, PARAM_KIND_INT, &item);
    if (result == 0) *out = static_cast<param_int_value*>(item->value)->minimum;
    return result;
}

std::int32_t param_get_real(const char* name, double* out) {
    param_item* item = nullptr;
    const std::int32_t result = root_item(name, PARAM_KIND_REAL, &item);
    if (result == 0) *out = static_cast<param_real_value*>(item->value)->value;
    return result;
}

// On 0 the caller owns the list. A missing name, another kind and an empty value all give 2, and
// the caller's pointer is then left alone.
std::int32_t param_get_list_nonempty(const char* name, char*** list) {
    char** found = param_get_list(params_state.root, name);
    if (text_list_count(found) == 0) {
        text_list_free(&found);
        return 2;
    }
    *list = found;
    return 0;
}

// Returns 2 when there is nothing to search and leaves the found flag unset; otherwise returns 0
// and the flag tells the answer.
std::int32_t param_list_contains(const param_list_query* query) {
    assert(query && query->name && query->key && query->found && "all three fields are required");
    char** list = nullptr;
    if (param_get_list_nonempty(query->name, &list) == 2) return 2;
    const std::int32_t count = text_list_count(list);
    // The list is a private copy, so sorting it does not disturb the order in the tree. The search
    // below needs the order made by this same comparison.
    std::qsort(list, count, sizeof(char*), text_ref_compare_nocase);
    // The comparison gets addresses of text pointers, as for the array's elements, so the key
    // needs a pointer variable of its own whose address can be passed.
    const char* key = query->key;
    *query->found = std::bsearch(&key, list, count, sizeof(char*), text_ref_compare_nocase) ? 1 : 0;
    text_list_free(&list);
    return 0;
}

// ---- Values as text
// -------------------------------------------------------------------------------

// Digits of a kind-4 value: six for a zero precision field, otherwise the smallest integer not
// below log10 |field| (never below 0, never above 17 significant places).
static int real_digits(double field) {
    if (field == 0.0) return 6;  // exact: zero of either sign
    // A field of 100 gives 2 digits, 50 also gives 2 (log10 is about 1.7), and 0.5 gives 0. The
    // sign is dropped here because it only selects the format.
    double digits = std::ceil(std::log10(std::fabs(field)));
    // Written as a negated test so that a field that is not a number also ends at 0.
    if (!(digits >= 0.0)) digits = 0.0;
    // Also catches an infinite field, which could not be converted to int.
    if (digits > 17.0) digits = 17.0;
    return static_cast<int>(digits);
}

// The caller frees the result. A missing item or value and an unknown kind give an empty text, not
// null.
char* param_value_text(const param_item* item) {
    if (!item || !item->value) return text_copy("");
    switch (item->kind) {
        case PARAM_KIND_TEXT: {
            const char* text = static_cast<param_text_value*>(item->value)->text;
            return text_copy(text ? text : "");
        }
        case PARAM_KIND_TEXT_LIST: {
            char** elements = static_cast<param_list_value*>(item->value)->elements;
            // The two pointers are the range the vector is built from; a null list counts 0 and
            // gives an empty range.
            return separator_join({elements, elements + text_list_count(elements)});
        }
        case PARAM_KIND_INT: {
            // The longest value, -2147483648, takes 11 characters and the closing null, so 16
            // bytes are enough.
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%d",
                          static_cast<param_int_value*>(item->value)->value);
            return text_copy(buffer);
        }
        case PARAM_KIND_REAL: {
            const auto* real = static_cast<param_real_value*>(item->value);
            // For 3.14159 a precision of 100 prints "3.14" and one of -100 prints "3.14e+00".
            const char* format = real->precision >= 0.0 ? REAL_FORMAT_FIXED : REAL_FORMAT_EXPONENT;
            const int digits = real_digits(real->precision);
            // The first call only measures. A fixed buffer would not do, since the fixed format
            // writes a value such as 1e300 with more than 300 digits.
            const int needed = std::snprintf(nullptr, 0, format, digits, real->value);
            char* text = static_cast<char*>(heap_alloc(static_cast<std::size_t>(needed) + 1));
            std::snprintf(text, static_cast<std::size_t>(needed) + 1, format, digits, real->value);
            return text;
        }
        case PARAM_KIND_CHOICE: {
            const char* text = choice_text(static_cast<param_choice_value*>(item->value));
            return text_copy(text ? text : "");
        }
        case PARAM_KIND_MULTI:
            return separator_join(chosen_texts(static_cast<param_multi_value*>(item->value)));
        case PARAM_KIND_SUBTABLE: {
            const char* text = static_cast<param_subtable_value*>(item->value)->text;
            return text_copy(text ? text : "");
        }
        case PARAM_KIND_ACTION: {
            const char* text = static_cast<param_action_value*>(item->value)->text;
            return text_copy(text ? text : "");
        }
        case PARAM_KIND_RECORDS: {
            char** rows = static_cast<param_records_value*>(item->value)->row_values;
            return separator_join({rows, rows + text_list_count(rows)});
        }
        default:
            return text_copy("");
    }
}

// ---- Text into values
// -----------------------------------------------------------------------------

std::int32_t choice_match(const char* text, char* const* choices, std::int32_t* index,
                          std::int32_t* matched) {
    // Returns 0 for a match, 1 for none and 3 for an ambiguous beginning. The parse functions pass
    // these numbers on as their own results, so they must agree with the PARAM_PARSE codes.
    const std::size_t n = std::strlen(text);
    std::int32_t result = 1;
    bool candidate_seen = false;
    *matched = 0;
    for (std::int32_t i = 0; choices && choices[i]; ++i) {
        const char* choice = choices[i];
        // A whole match wins over any beginning seen before: with the choices "solids" and
        // "solid", the text "solid" first makes index 0 the candidate and then returns index 1.
        if (std::strcmp(choice, text) == 0) {
            *index = i;
            *matched = static_cast<std::int32_t>(n);
            return 0;
        }
        // The text may be shortened to a beginning that only one choice has: among "none",
        // "facets" and "edges", "f" gives index 1. An empty text begins every choice, so with
        // several non-empty choices it is ambiguous.
        if (std::strncmp(choice, text, n) == 0) {
            if (!candidate_seen) {
                result = 0;
                *index = i;
                *matched = static_cast<std::int32_t>(n);
                candidate_seen = true;
            } else {
                // The loop goes on after this because a later choice may still equal the text
                // exactly.
                result = 3;
            }
            continue;
        }
        // Once there is a candidate the matched length is already that of the whole text and
        // cannot grow.
        if (candidate_seen) continue;
        // Without a match, the longest shared beginning tells where the text went wrong: "fax"
        // against "facets" shares 2 characters, so the error is placed at offset 2.
        std::int32_t shared = 0;
        while (choice[shared] && choice[shared] == text[shared]) ++shared;
        if (shared > *matched) *matched = shared;
    }
    return result;
}

static bool is_blank(char c) {
    // The range from tab to carriage return holds the five control characters that isspace accepts
    // in the C locale; the test does not depend on the current locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Offset after the white space that follows the conversion; the text must end there.
static std::int32_t end_after_blanks(const char* text, const char* stop) {
    while (is_blank(*stop)) ++stop;
    return static_cast<std::int32_t>(stop - text);
}

static std::int32_t parse_int(const char* text, param_int_value* cell, std::int32_t* position) {
    char* stop = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    const long long value = std::strtoll(text, &stop, 10);
    const std::int32_t end = end_after_blanks(text, stop);
    // For "12 x" the position is 3, the first character that does not belong. For a number too
    // large for 32 bits, such as 3000000000, it is 10, just after the digits.
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX || text[end] != '\0') {
        *position = errno == ERANGE || value < INT32_MIN || value > INT32_MAX
                        ? static_cast<std::int32_t>(stop - text)
                        : end;
        return PARAM_PARSE_SYNTAX;
    }
    // Here the text was a number, so the position stays 0 and the cell keeps its old value.
    if (value < cell->minimum || value > cell->maximum) return PARAM_PARSE_RANGE;
    cell->value = static_cast<std::int32_t>(value);
    return PARAM_PARSE_OK;
}

static std::int32_t parse_real(const char* text, param_real_value* cell, std::int32_t* position) {
    char* stop = nullptr;
    errno = 0;
    const double value = std::strtod(text, &stop);
    // ERANGE alone is not enough, since strtod may also set it for a result too close to zero;
    // such a value is accepted, while "1e999" is refused.
    const bool overflow = errno == ERANGE && std::isinf(value);
    const std::int32_t end = end_after_blanks(text, stop);
    if (overflow || text[end] != '\0') {
        *position = overflow ? static_cast<std::int32_t>(stop - text) : end;
        return PARAM_PARSE_SYNTAX;
    }
    // The negated form also refuses a value that is not a number, for which both comparisons are
    // false.
    if (!(cell->minimum <= value && value <= cell->maximum)) return PARAM_PARSE_RANGE;
    cell->value = value;
    return PARAM_PARSE_OK;
}

static void replace_list(char*** cell, const char* text) {
    // The new list is complete before the old one is released, so the text may point into the old
    // value.
    char** list = text_list_empty();
    for (const split_element& element : separator_split(text))
        text_list_append(&list, element.text.c_str());
    text_list_free(cell);
    *cell = list;
}

static std::int32_t parse_multi(const char* text, param_multi_value* cell, std::int32_t* position) {
    std::vector<std::int32_t> chosen;
    std::int32_t result = PARAM_PARSE_OK;
    for (const split_element& element : separator_split(text)) {
        // A maximum of 0 means no limit. The test comes before the match, so the position reported
        // is the start of the first element too many.
        if (cell->max_chosen != 0 && static_cast<std::int32_t>(chosen.size()) >= cell->max_chosen) {
            result = PARAM_PARSE_TOO_MANY;
            *position = element.offset;
            break;
        }
        std::int32_t index = 0;
        std::int32_t matched = 0;
        // With the choices "info" and "error", and ";" standing for the separator, "info;errr"
        // fails at position 8: the second element starts at 5 and shares 3 characters with
        // "error".
        result = choice_match(element.text.c_str(), cell->choices, &index, &matched);
        if (result != 0) {
            *position = element.offset + matched;
            break;
        }
        chosen.push_back(index);
    }
    // A refused text leaves the choices as they were: a log mask refused for one misspelt word
    // must not fall to no choice at all, which would silence the log.
    if (result != PARAM_PARSE_OK) return result;
    std::free(cell->chosen);
    // One slot more than the indices, for the closing -1. An empty text has no elements and so
    // stores just that mark, which means none chosen.
    cell->chosen =
        static_cast<std::int32_t*>(heap_alloc(sizeof(std::int32_t) * (chosen.size() + 1)));
    for (std::size_t i = 0; i < chosen.size(); ++i) cell->chosen[i] = chosen[i];
    cell->chosen[chosen.size()] = -1;
    return PARAM_PARSE_OK;
}

static void replace_text(char** cell, const char* text) {
    // Copied before the old text is freed, because the new text may be the old one or a part of
    // it.
    char* copy = text_copy(text);
    std::free(*cell);
    *cell = copy;
}

// Returns a PARAM_PARSE code and, for a refused text, the offset at which it failed. A null text
// is taken as empty, and an item without a value accepts any text and stores nothing.
std::int32_t param_value_parse(const char* text, param_item* item, std::int32_t* position) {
    *position = 0;
    if (!text) text = "";
    if (!item || !item->value) return PARAM_PARSE_OK;
    switch (item->kind) {
        case PARAM_KIND_TEXT:
            replace_text(&static_cast<param_text_value*>(item->value)->text, text);
            return PARAM_PARSE_OK;
        case PARAM_KIND_TEXT_LIST:
            replace_list(&static_cast<param_list_value*>(item->value)->elements, text);
            return PARAM_PARSE_OK;
        case PARAM_KIND_INT:
            return parse_int(text, static_cast<param_int_value*>(item->value), position);
        case PARAM_KIND_REAL:
            return parse_real(text, static_cast<param_real_value*>(item->value), position);
        case PARAM_KIND_CHOICE: {
            auto* choice = static_cast<param_choice_value*>(item->value);
            std::int32_t index = 0;
            std::int32_t matched = 0;
            const std::int32_t result = choice_match(text, choice->choices, &index, &matched);
            // The stored index changes only after a match, so a refused text leaves the former
            // choice in place.
            if (result != 0) {
                *position = matched;
                return result;
            }
            choice->index = index;
            return PARAM_PARSE_OK;
        }
        case PARAM_KIND_MULTI:
            return parse_multi(text, static_cast<param_multi_value*>(item->value), position);
        case PARAM_KIND_SUBTABLE:
            // Only the text shown for the sub-table is replaced; the table below it stays. An
            // action likewise keeps its function.
            replace_text(&static_cast<param_subtable_value*>(item->value)->text, text);
            return PARAM_PARSE_OK;
        case PARAM_KIND_ACTION:
            replace_text(&static_cast<param_action_value*>(item->value)->text, text);
            return PARAM_PARSE_OK;
        case PARAM_KIND_RECORDS:
            replace_list(&static_cast<param_records_value*>(item->value)->row_values, text);
            return PARAM_PARSE_OK;
        default:
            return PARAM_PARSE_OK;
    }
}

// The choices joined for a reason text: "convert, command file".
static std::string choices_text(char* const* choices) {
    std::string joined;
    for (std::int32_t i = 0; choices && choices[i]; ++i) {
        if (i > 0) joined += ", ";
        joined += choices[i];
    }
    return joined;
}

// Expects a result that param_value_parse gave for this same item, because the kind and result
// together decide which type the value pointer is read as. The item must have a value.
char* param_parse_reason(const param_item* item, std::int32_t result) {
    std::int32_t bits = 0;
    const bool integer = item->kind == PARAM_KIND_INT;
    if (result == PARAM_PARSE_RANGE && integer) {
        const auto* cell = static_cast<const param_int_value*>(item->value);
        return exporter_message_text(MESSAGE_OUTSIDE_WHOLE_RANGE_REASON, &bits, cell->minimum,
                                     cell->maximum);
    }
    // Whole numbers were dealt with above, so the cell can only be a real one: no other kind gives
    // a range result.
    if (result == PARAM_PARSE_RANGE) {
        const auto* cell = static_cast<const param_real_value*>(item->value);
        return exporter_message_text(MESSAGE_OUTSIDE_RANGE_REASON, &bits, cell->minimum,
                                     cell->maximum);
    }
    if (item->kind == PARAM_KIND_CHOICE || item->kind == PARAM_KIND_MULTI) {
        char* const* choices = item->kind == PARAM_KIND_CHOICE
                                   ? static_cast<const param_choice_value*>(item->value)->choices
                                   : static_cast<const param_multi_value*>(item->value)->choices;
        // Only parse_multi gives this result, which is why the value can be read as a multiple
        // choice here.
        if (result == PARAM_PARSE_TOO_MANY)
            return exporter_message_text(
                MESSAGE_TOO_MANY_CHOSEN_REASON, &bits,
                static_cast<const param_multi_value*>(item->value)->max_chosen);
        // Several choices are separated as a saved parameter file writes them, which a user
        // writing commas cannot guess.
        if (item->kind == PARAM_KIND_MULTI && result != PARAM_PARSE_AMBIGUOUS)
            return exporter_message_text(MESSAGE_CHOICES_NOT_MATCHED, &bits,
                                         choices_text(choices).c_str());
        return exporter_message_text(result == PARAM_PARSE_AMBIGUOUS
                                         ? MESSAGE_AMBIGUOUS_CHOICE_REASON
                                         : MESSAGE_NOT_A_CHOICE_REASON,
                                     &bits, choices_text(choices).c_str());
    }
    return exporter_message_text(
        integer ? MESSAGE_NOT_A_WHOLE_NUMBER_REASON : MESSAGE_NOT_A_NUMBER_REASON, &bits);
}

// ---- Apply and release
// ----------------------------------------------------------------------------

static std::int32_t apply_callbacks(param_table* table, void* cell, std::int32_t depth) {
    // Walks children before parents: the items of a sub-table and that table's callback run first,
    // then the callback of the item holding it, and the table's own callback last. Only the top
    // table's result reaches the caller; those of the sub-tables are dropped.
    if (!table) return KEY_ACCEPT;
    for (param_item** at = table->items; at && *at; ++at) {
        param_item* item = *at;
        // A sub-table at the depth limit is not entered, but its item's own callback below still
        // runs.
        if (item->kind == PARAM_KIND_SUBTABLE && item->value && depth < DEFAULTS_DEPTH_MAX) {
            auto* sub = static_cast<param_subtable_value*>(item->value);
            apply_callbacks(sub->table, &sub->text, depth + 1);
        } else if (item->kind == PARAM_KIND_ACTION && item->value) {
            auto* action = static_cast<param_action_value*>(item->value);
            if (action->action) action->action(PARAM_CODE_APPLY, &action->text);
        }
        if (item->callback) item->callback(PARAM_CODE_APPLY);
    }
    return table->callback ? table->callback(PARAM_CODE_APPLY, cell) : KEY_ACCEPT;
}

std::int32_t param_table_apply_callbacks(param_table* table, void* cell) {
    return apply_callbacks(table, cell, 0);
}

// With the apply code only the callbacks run; any other code opens the menu on the table. Both
// ways end by putting the remembered root back.
std::int32_t exporter_params_apply(std::int32_t code, param_table* table, void* cell) {
    std::int32_t result = 0;
    if (code == PARAM_CODE_APPLY) {
        result = param_table_apply_callbacks(table, cell);
        // The first table applied becomes the root when none was set. This comes after the
        // callbacks, so during that first run the root accessors still find nothing.
        if (!params_state.root) params_state.root = table;
        // Set once and then kept, so that a menu run on another table cannot change which tree
        // lookups by name use afterwards.
        if (!params_state.remembered_root) params_state.remembered_root = params_state.root;
    } else {
        // The kept windows are released also when an error unwinds through the menu.
        struct KeptWindows {
            window_list list{};
            ~KeptWindows() { window_list_release(&list); }
        } kept;
        result = menu_run(table, cell, &kept.list);
        if (ui_window_output() && ui_window_output()->screen) ui_window_close(ui_window_output());
        if (ui_window_status() && ui_window_status()->screen) ui_window_close(ui_window_status());
    }
    if (params_state.remembered_root) params_state.root = params_state.remembered_root;
    return result;
}

// Declared ahead because the two release functions call each other for nested tables.
static void item_value_free(param_item* item, std::int32_t depth);

static void table_free(param_table* table, std::int32_t depth) {
    if (!table) return;
    std::free(table->title);
    std::free(table->subtitle);
    text_list_free(&table->help);
    // The array ends with null, and each item is freed only after its texts and its value, which
    // are reached through it.
    for (param_item** at = table->items; at && *at; ++at) {
        param_item* item = *at;
        std::free(item->label);
        text_list_free(&item->help);
        std::free(item->name);
        item_value_free(item, depth);
        std::free(item);
    }
    std::free(table->items);
    std::free(table);
}

static void item_value_free(param_item* item, std::int32_t depth) {
    void* value = item->value;
    // Detached before the release, so the item does not keep a pointer to freed memory while
    // nested tables are released.
    item->value = nullptr;
    if (!value) return;
    switch (item->kind) {
        case PARAM_KIND_TEXT:
            std::free(static_cast<param_text_value*>(value)->text);
            break;
        case PARAM_KIND_TEXT_LIST:
            text_list_free(&static_cast<param_list_value*>(value)->elements);
            break;
        // Numbers hold nothing beyond the cell itself, which is freed after the switch.
        case PARAM_KIND_INT:
        case PARAM_KIND_REAL:
            break;
        case PARAM_KIND_CHOICE:
            text_list_free(&static_cast<param_choice_value*>(value)->choices);
            break;
        case PARAM_KIND_MULTI: {
            auto* multi = static_cast<param_multi_value*>(value);
            std::free(multi->chosen);
            text_list_free(&multi->choices);
            break;
        }
        case PARAM_KIND_SUBTABLE: {
            auto* sub = static_cast<param_subtable_value*>(value);
            std::free(sub->text);
            table_free(sub->table, depth + 1);
            break;
        }
        case PARAM_KIND_ACTION:
            std::free(static_cast<param_action_value*>(value)->text);
            break;
        case PARAM_KIND_RECORDS: {
            auto* records = static_cast<param_records_value*>(value);
            text_list_free(&records->row_values);
            std::free(records->first_text);
            std::free(records->second_text);
            text_list_free(&records->row_names);
            // The row table belongs to the record list and is released with it, as a sub-table is
            // with its item.
            table_free(records->row_table, depth + 1);
            break;
        }
        default:
            // The contents of an unknown kind cannot be released, since their layout is not known;
            // the kind is printed and just the cell is freed.
            console_print("parameter item of kind %d released\n", item->kind);
            break;
    }
    std::free(value);
}

void param_table_free(param_table** table) {
    if (!table || !*table) {
        exporter_message(MESSAGE_NO_PARAMETER_TABLE, 0);
        return;
    }
    // Kept in a local variable because the caller may pass the address of the root pointer itself,
    // as exporter_params_finish does, and that is cleared next.
    param_table* released = *table;
    *table = nullptr;
    // The name index holds pointers to items and views of their names, so it must be emptied
    // before those are freed. It goes for any released table, since that may be a part of the
    // indexed tree.
    param_name_index_drop();
    // Both stored pointers are compared with the released table, so that no later lookup or apply
    // reaches freed memory through them.
    if (params_state.root == released) params_state.root = nullptr;
    if (params_state.remembered_root == released) params_state.remembered_root = nullptr;
    table_free(released, 0);
}

// ---- Settings list
// --------------------------------------------------------------------------------

std::int32_t setting_value_get(const char* name, char** value) {
    // The first pair of the name decides. When it has no value the result is 0, even if a later
    // pair of that name has one.
    for (setting_pair** at = params_state.settings; at && *at; ++at) {
        if (std::strcmp((*at)->name, name) != 0) continue;
        if (!(*at)->value) return 0;
        *value = text_copy((*at)->value);
        return 1;
    }
    return 0;
}

// Leaves the caller's pointer null, so the list can be filled again or released once more.
void setting_pair_list_free(setting_pair_list* settings) {
    if (!settings || !*settings) return;
    for (setting_pair** at = *settings; *at; ++at) {
        std::free((*at)->name);
        std::free((*at)->value);
        std::free(*at);
    }
    std::free(*settings);
    *settings = nullptr;
}

// ---- Start and end
// --------------------------------------------------------------------------------

// Reads a parameter file into the settings list and applies it to the root: 0 when both worked.
// A file that holds no setting is said (message 32629) and gives 1; a missing one is said only
// when report is nonzero.
static std::int32_t settings_file_take(const char* name, std::int32_t report) {
    // The file is read into the shared settings list, not a local one, so its pairs stay available
    // to setting_value_get after the apply.
    if (param_text_file_read(&params_state.settings, name, report) != 0) return 1;
    if (params_state.settings == nullptr || params_state.settings[0] == nullptr) {
        exporter_message(MESSAGE_PARAMETER_FILE_EMPTY, 0, name);
        return 1;
    }
    return settings_apply(&params_state.settings, params_state.root);
}

// Returns 1 only when a parameter file was named, could not be taken and the run is not
// interactive; the log window is then not opened.
std::int32_t exporter_params_init(const char* parameter_file) {
    screen_size_set(20, 79);
    // Cleared so that the apply below remembers the present root and not one from an earlier
    // start.
    params_state.remembered_root = nullptr;
    ui_windows_create();
    if (exporter_interactive_get() == 1)
        terminal_type_detect();
    else
        terminal_type_set(5);
    console_kinds_start(terminal_type());
    terminal_start();
    // The callbacks of the tree report their own failures.
    (void)exporter_params_apply(PARAM_CODE_APPLY, params_state.root, nullptr);

    if (parameter_file) {
        // A name with a directory: the file of that base name in the current directory, when
        // there is one, holds the user's own settings and is taken first.
        const char* slash = std::strrchr(parameter_file, '/');
        // For "jobs/my.par" the first try is "my.par", without a report if it is missing. A name
        // without a directory skips this try, so the same file is not read twice.
        bool taken = slash && settings_file_take(slash + 1, /*report=*/0) == 0;
        if (!taken) taken = settings_file_take(parameter_file, /*report=*/1) == 0;
        // An interactive user can go on and set the values in the menu, so the failure ends only a
        // run without one.
        if (!taken && exporter_interactive_get() != 1) return 1;
    }
    log_window_open();
    return 0;
}

void exporter_params_finish() {
    if (ui_class_menu() && ui_class_menu()->kind == WINDOW_KIND_SCREEN) screen_end();
    // Tested first because param_table_free reports a missing table with a message, which would be
    // out of place at a normal end.
    if (params_state.root) param_table_free(&params_state.root);
    // Cleared separately, since the remembered root may be another table than the one just
    // released.
    params_state.remembered_root = nullptr;
    ui_windows_release();
    console_buffer_free();
    message_catalogue catalogue = message_catalogue_get();
    message_catalogue_free(&catalogue);
    // The stored catalogue pointer is reset after the release, so that no later message reads
    // freed texts.
    message_catalogue_set(nullptr);
    setting_pair_list_free(&params_state.settings);
    log_file_close();
}

void exporter_params_end_hook() {
    platform_console_restore();
}
