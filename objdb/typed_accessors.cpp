// Typed accessors of model nodes: type-name tests against the fixed names of the nodes layer
// (model/nodes/fixed_texts.h, the one table of them), the words of instance definitions, the
// bounded walk to the end of a chain of instances, the referenced and target nodes of instances,
// the words of the definitions of the pattern kinds, and the children, body and entity of a node.
#include "objdb/typed_accessors.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_kinds.h"
#include "objdb/objdb.h"
#include "objdb/node_accessors.h"
#include "objdb/objdb_inner.h"
#include "runtime/heap.h"
#include "runtime/report.h"

using objdb_inner::word_object;

namespace {
// The type tests of the accessors take only live objects: a stale pointer has no type.
bool type_is(const persistent_object* node, fixed_text name) {
    // The tests run left to right, so node_type_is is reached only with a non-null pointer that
    // object_is_valid accepts. Callers can therefore pass an empty link straight in and get false.
    return node != nullptr && object_is_valid(node) != 0 && node_type_is(node, name);
}

// The definition of a t8 node; the generic error for any other node.
persistent_object* t8_definition(const persistent_object* node, std::int32_t line) {
    // The line is the caller's __LINE__, so the report points at the accessor that was asked and
    // not at this helper. The accessors use the result without a null test and rely on both
    // reports here not returning.
    if (!type_is(node, type_name_t8))
        report_error(__FILE__, line, "node %u is no instance node", object_id(node));
    persistent_object* definition = word_object(node, NODE_DEFINITION);
    if (definition == nullptr)
        report_error(__FILE__, line, "instance node %u has no definition", object_id(node));
    return definition;
}

// Same guard as type_is, but the type name need only contain the fragment, so one call covers a
// family of kinds.
bool type_holds(const persistent_object* node, fixed_text fragment) {
    return node != nullptr && object_is_valid(node) != 0 && node_type_contains(node, fragment);
}

// Checks neither the node nor the result. definition_checked tests both, and the flag accessors
// come here only after t11_t13_flag_word has recognised the node's type.
persistent_object* definition_record(const persistent_object* node) {
    return word_object(node, NODE_DEFINITION);
}

// The definition of any node, which must have one.
persistent_object* definition_checked(const persistent_object* node, std::int32_t line) {
    // A null node takes the same path as a node without a definition and ends in the same report.
    persistent_object* definition = node != nullptr ? definition_record(node) : nullptr;
    if (definition == nullptr)
        report_error(__FILE__, line, "node %u has no definition", object_id(node));
    return definition;
}

// A missing parameter counts as 0.0, so the accessors built on this cannot tell it from a
// parameter whose value is 0.0; node_t8_has_values can.
double parameter_value(const persistent_object* parameter) {
    return parameter != nullptr ? param_value_get(parameter) : 0.0;
}

// The first payload of a node's list cell, null when the list is empty.
persistent_object* first_of(const persistent_object* node, std::int32_t cell) {
    persistent_object* head = word_object(node, cell);
    return head != nullptr ? object_list_at(head, 0) : nullptr;
}

// The flag word of the definition of a t11 or t13 node; -1 for any other node.
std::int32_t t11_t13_flag_word(const persistent_object* node) {
    // The two kinds keep the flag in different words of their definitions. Callers test the answer
    // with >= 0 before they use it as a word index.
    if (type_is(node, type_name_t11)) return T11_DEFINITION_FLAG;
    if (type_is(node, type_name_t13)) return T13_DEFINITION_FLAG;
    return -1;
}
}  // namespace

bool node_type_is_t8(const persistent_object* node) {
    return type_is(node, type_name_t8);
}
bool node_type_is_t11(const persistent_object* node) {
    return type_is(node, type_name_t11);
}
bool node_type_is_t13(const persistent_object* node) {
    return type_is(node, type_name_t13);
}
bool node_type_is_t14(const persistent_object* node) {
    return type_is(node, type_name_t14);
}
bool object_type_is_t11_t13_t14(const persistent_object* node) {
    return node_type_is_t11(node) || node_type_is_t13(node) || node_type_is_t14(node);
}
// Handle 0 means no object and is answered without asking the store.
bool object_type_is_t11(std::uint32_t handle) {
    return handle != 0 && node_type_is_t11(store_handle_object(handle));
}
bool object_type_is_t13(std::uint32_t handle) {
    return handle != 0 && node_type_is_t13(store_handle_object(handle));
}

// The signed numbers are stored as unsigned words and cast back by node_t8_position_get, so
// negative ones survive: -1 is stored as 0xFFFFFFFF and read back as -1. Both words are written
// together, since node_t8_position_compare reads them as a pair.
void node_t8_position_set(persistent_object* node, std::int32_t a, std::int32_t b) {
    persistent_object* definition = t8_definition(node, __LINE__);
    object_word_set(definition, T8_DEFINITION_POSITION_A, static_cast<std::uint32_t>(a));
    object_word_set(definition, T8_DEFINITION_POSITION_B, static_cast<std::uint32_t>(b));
}

void node_t8_position_get(const persistent_object* node, std::int32_t* a, std::int32_t* b) {
    const persistent_object* definition = t8_definition(node, __LINE__);
    *a = static_cast<std::int32_t>(object_word(definition, T8_DEFINITION_POSITION_A));
    *b = static_cast<std::int32_t>(object_word(definition, T8_DEFINITION_POSITION_B));
}

// The words are links to parameter objects, not numbers: node_t8_parameters_get reads the same two
// words as objects and takes their values. A 0 means that the parameter is absent.
void node_t8_values_set(persistent_object* node, std::uint32_t a, std::uint32_t b) {
    persistent_object* definition = t8_definition(node, __LINE__);
    object_word_set(definition, T8_DEFINITION_VALUE_A, a);
    object_word_set(definition, T8_DEFINITION_VALUE_B, b);
}

// Hands out the raw link words; node_t8_parameters_get gives the numbers behind them.
void node_t8_values_get(const persistent_object* node, std::uint32_t* a, std::uint32_t* b) {
    const persistent_object* definition = t8_definition(node, __LINE__);
    *a = object_word(definition, T8_DEFINITION_VALUE_A);
    *b = object_word(definition, T8_DEFINITION_VALUE_B);
}

// Orders by the first position word and looks at the second only on a tie: (1, 9) comes before (2,
// 0), and (2, 5) after (2, 0). The words are compared and not subtracted, because a difference of
// two 32-bit numbers can overflow and turn the sign round.
std::int32_t node_t8_position_compare(persistent_object* const* first,
                                      persistent_object* const* second) {
    // Both nodes are tested before a position is read, so that the report can name the pair;
    // t8_definition would name just one of them.
    if (!node_type_is_t8(*first) || !node_type_is_t8(*second))
        report_error(__FILE__, __LINE__, "nodes %u and %u are not both instance nodes",
                     object_id(*first), object_id(*second));
    std::int32_t a1 = 0, b1 = 0, a2 = 0, b2 = 0;
    node_t8_position_get(*first, &a1, &b1);
    node_t8_position_get(*second, &a2, &b2);
    if (a1 != a2) return a1 < a2 ? -1 : 1;
    if (b1 != b2) return b1 < b2 ? -1 : 1;
    return 0;
}

// Goes from an instance to the node its definition refers to and on to that node's own reference,
// as long as it stands on a t8 node. The answer is the first node of another kind, or the last t8
// node whose onward link is empty. A node that is not t8 to begin with is its own answer.
void node_t8_chain_end(persistent_object* node, persistent_object** out) {
    // A stored chain comes from a file: it is followed at most once around the model's nodes.
    std::int64_t steps_left = 1;
    // The budget is one more than the number of nodes in the model. With three nodes steps_left is
    // 4, so four rounds of the walk pass and a fifth is reported; a chain without a repeat has at
    // most three t8 nodes and stays within it. Without an owning model the budget stays 1.
    if (persistent_object* model = object_root_owner(node))
        for (persistent_object* at = word_object(model, MODEL_RECORD_FIRST_NODE); at != nullptr;
             at = word_object(at, MODEL_NODE_NEXT)) {
            // The node list is stored data as well and could run in a circle, so the counting
            // itself gives up past 2147483648.
            if (++steps_left > (std::int64_t{1} << 31)) break;
        }
    persistent_object* at = node;
    while (node_type_is_t8(at)) {
        if (--steps_left < 0)
            report_error_code(__FILE__, __LINE__, OBJECT_CHAIN_BROKEN,
                              "the instance chain of node %u does not end", object_id(node));
        const persistent_object* referenced =
            word_object(t8_definition(at, __LINE__), T8_DEFINITION_REFERENCE);
        persistent_object* next =
            referenced != nullptr ? word_object(referenced, MODEL_NODE_REFERENCE) : nullptr;
        // Leaves at on the t8 node whose link is missing, which makes that node the end of the
        // chain.
        if (next == nullptr) break;
        at = next;
    }
    *out = at;
}

std::int32_t search_mode_get() {
    return 0;
}

// The default choice offered when the search directories are active: a session word, 0 until a
// choice is set up.
static constinit std::int32_t default_choice = 0;

void choice_default_index_get(std::int32_t* out) {
    // Only 0 to 3 are valid choices. A value outside, such as 4 or -1, is replaced by 0 in the
    // stored word too, so that later calls start from a valid one.
    if (default_choice < 0 || default_choice > 3) default_choice = 0;
    *out = default_choice;
}

// ---- Type tests ---------------------------------------------------------------------------------

bool node_type_is_t8_out(persistent_object* const* node) {
    return type_is(*node, type_name_t8);
}
void node_type_is_t6_flag(persistent_object* const* node, std::int32_t* out) {
    *out = type_is(*node, type_name_t6) ? 1 : 0;
}
// The mode is the upper half of the word, so 0x00020005 gives 2 and the lower half has no say. The
// type test comes first, so the word is read only from a live t4 node.
void node_is_t4_mode2(persistent_object* const* node, std::int32_t* out) {
    *out = type_is(*node, type_name_t4) &&
                   (object_word(*node, MODEL_NODE_SIDE_MODE) >> 16) == NODE_T4_MODE_TWO
               ? 1
               : 0;
}
void node_type_has_fragment_a(persistent_object* const* node, std::int32_t* out) {
    *out = type_holds(*node, type_text_pattern) ? 1 : 0;
}
void node_type_has_fragment_b(persistent_object* const* node, std::int32_t* out) {
    *out = type_holds(*node, type_text_entity_list) ? 1 : 0;
}
void node_type_is_t6_or_fragments(persistent_object* const* node, std::int32_t* out) {
    *out = type_holds(*node, type_text_pattern) || type_holds(*node, type_text_entity_list) ||
                   type_is(*node, type_name_t6)
               ? 1
               : 0;
}
// Tests whether the parents cell is filled, not whether its list has entries; first_of on the same
// cell can still give null.
bool object_has_link19(const persistent_object* node) {
    return object_word(node, MODEL_NODE_PARENTS) != 0;
}
bool object_has_link19_not_t8(const persistent_object* node) {
    return object_has_link19(node) && !type_is(node, type_name_t8);
}
void node_has_relation_records(persistent_object* const* node, std::int32_t* out) {
    *out = object_word(*node, MODEL_NODE_RELATIONS) != 0 ? 1 : 0;
}
void node_has_second_node(persistent_object* const* node, std::int32_t* out) {
    *out = object_word(*node, MODEL_NODE_PARTNER) != 0 ? 1 : 0;
}
// An instance is judged by the end of its chain. That end is still a t8 node when the chain breaks
// off at an empty link, and this counts as terminal too. A chain that runs in a circle is reported
// by node_t8_chain_end and gets no answer.
bool node_type_is_terminal(persistent_object* node) {
    persistent_object* at = node;
    if (type_is(at, type_name_t8)) node_t8_chain_end(node, &at);
    return type_is(at, type_name_t11) || type_is(at, type_name_t15) || type_is(at, type_name_t8);
}

// ---- Instance nodes (t8) ------------------------------------------------------------------------

void object_get_definition_link7_of_t8(const persistent_object* node, persistent_object** out) {
    *out = word_object(t8_definition(node, __LINE__), T8_DEFINITION_REFERENCE);
}

// Each value is looked up on its own: if only the second parameter exists, x is 0.0 and y is its
// value.
void node_t8_parameters_get(const persistent_object* node, double* x, double* y) {
    const persistent_object* definition = t8_definition(node, __LINE__);
    *x = parameter_value(word_object(definition, T8_DEFINITION_VALUE_A));
    *y = parameter_value(word_object(definition, T8_DEFINITION_VALUE_B));
}

// True when at least one link is filled. A linked parameter whose value is 0.0 counts as present.
bool node_t8_has_values(const persistent_object* node) {
    const persistent_object* definition = t8_definition(node, __LINE__);
    return object_word(definition, T8_DEFINITION_VALUE_A) != 0 ||
           object_word(definition, T8_DEFINITION_VALUE_B) != 0;
}

// An empty reference counts as open as well, because type_is answers false for null;
// node_t8_reference_missing tells the two cases apart.
bool node_t8_reference_is_open(const persistent_object* node) {
    return !type_is(word_object(t8_definition(node, __LINE__), T8_DEFINITION_REFERENCE),
                    type_name_t14);
}

bool node_t8_reference_missing(const persistent_object* node) {
    return object_word(t8_definition(node, __LINE__), T8_DEFINITION_REFERENCE) == 0;
}

void node_t8_reference_get(persistent_object* const* node, persistent_object** out) {
    *out = nullptr;
    // Another kind of node gives null here without a report, whereas
    // object_get_definition_link7_of_t8 raises an error for it.
    if (!type_is(*node, type_name_t8)) return;
    *out = word_object(t8_definition(*node, __LINE__), T8_DEFINITION_REFERENCE);
    if (!type_is(*out, type_name_t14)) return;
    // An instance of a group's own pattern stands for its first parent.
    *out = object_has_link19(*node) ? first_of(*node, MODEL_NODE_PARENTS) : nullptr;
}

// Takes a single hop, where node_t8_chain_end follows the whole chain. The answer is the
// referenced node's own reference if it has one, otherwise the referenced node, and the node
// itself when node_t8_reference_get finds nothing, as for a node that is not t8.
void node_t8_target(persistent_object* node, persistent_object** out) {
    persistent_object* referenced = nullptr;
    node_t8_reference_get(&node, &referenced);
    if (referenced == nullptr) {
        *out = node;
        return;
    }
    persistent_object* reference = word_object(referenced, MODEL_NODE_REFERENCE);
    *out = reference != nullptr ? reference : referenced;
}

// ---- Other node kinds ---------------------------------------------------------------------------

void object_get_link20_of_t11_t13_t14(const persistent_object* node, persistent_object** out) {
    // Only the kind is checked; the reference handed out may still be null.
    if (!object_type_is_t11_t13_t14(node))
        report_error(__FILE__, __LINE__, "node %u is of none of the pattern kinds",
                     object_id(node));
    *out = word_object(node, MODEL_NODE_REFERENCE);
}

void node_definition_ints_get(const persistent_object* node, std::int32_t* a, std::int32_t* b) {
    const persistent_object* definition = definition_checked(node, __LINE__);
    *a = static_cast<std::int32_t>(
        std::trunc(parameter_value(word_object(definition, DEFINITION_PARAMETER_A))));
    *b = static_cast<std::int32_t>(
        std::trunc(parameter_value(word_object(definition, DEFINITION_PARAMETER_B))));
}

void node_definition_int7_get(const persistent_object* node, std::int32_t* a) {
    const persistent_object* definition = definition_checked(node, __LINE__);
    *a = static_cast<std::int32_t>(
        std::trunc(parameter_value(word_object(definition, DEFINITION_PARAMETER_SEVEN))));
}

bool node_t11_t13_flag_is_set(const persistent_object* node) {
    const std::int32_t word = t11_t13_flag_word(node);
    const persistent_object* definition = word >= 0 ? definition_record(node) : nullptr;
    // Only the low byte is the flag, and it must be exactly 1: 0x0101 is set, 0x0102 is not. Other
    // kinds of node and a missing definition read as not set.
    return definition != nullptr && (object_word(definition, word) & 0xFF) == 1;
}

void node_t11_t13_flag_set(persistent_object* node, std::int32_t value) {
    const std::int32_t word = t11_t13_flag_word(node);
    persistent_object* definition = word >= 0 ? definition_record(node) : nullptr;
    // Other kinds of node and nodes without a definition are passed over silently, matching the
    // getter, which answers false for them.
    if (definition == nullptr) return;
    std::int32_t flag = value;
    // A request to set the flag is turned into 0 when the node's resolved reference passes
    // node_feature_test, so reading the flag back after setting 1 can give false. Values other
    // than 1 skip this test.
    if (value == 1) {
        persistent_object* resolved = nullptr;
        node_resolve_reference(node, &resolved);
        if (resolved != nullptr && node_feature_test(resolved) != 0) flag = 0;
    }
    // Replaces the low byte and keeps the upper 24 bits, which a plain store would wipe: 0xAB00
    // with flag 1 becomes 0xAB01.
    object_word_set(definition, word,
                    (object_word(definition, word) & ~0xFFu) | static_cast<std::uint8_t>(flag));
}

bool node_type_is_solid_kind(persistent_object* const* node) {
    return type_is(*node, type_name_t2) || type_is(*node, type_name_t5) ||
           node_is_solid_feature(*node) != 0 || node_is_entity_list_feature(*node) != 0;
}

void node_type_name_get(persistent_object* const* node, const char** text) {
    *text = *node != nullptr ? node_type_name_get(*node) : nullptr;
}

void object_reference_resolve(persistent_object* const* node, persistent_object** out) {
    *out = nullptr;
    // The result is cleared beforehand and a null node is not resolved, so callers can take null
    // as having no reference.
    if (*node != nullptr) node_resolve_reference(*node, out);
}

void node_reference_type_name_get(persistent_object* const* node, const char** text) {
    persistent_object* resolved = nullptr;
    object_reference_resolve(node, &resolved);
    *text = resolved != nullptr ? node_type_name_get(resolved) : nullptr;
}

// The first entry of the same list that object_link18_items copies out, or null when the list is
// empty.
persistent_object* object_link18_owner(const persistent_object* node) {
    return first_of(node, MODEL_NODE_INSTANCES);
}

// The array is a fresh block that the caller releases with mem_free; the nodes in it are not
// copied. An empty list gives a null array and count 0.
void object_link18_items(const persistent_object* node, persistent_object*** array_out,
                         std::int32_t* count_out) {
    persistent_object* head = word_object(node, MODEL_NODE_INSTANCES);
    const auto count =
        head != nullptr ? static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT)) : 0;
    *count_out = 0;
    *array_out = nullptr;
    if (count <= 0) return;
    auto* items = static_cast<persistent_object**>(
        mem_alloc(static_cast<std::int32_t>(sizeof(persistent_object*)) * count));
    std::int32_t found = 0;
    // Empty entries are left out and the rest close up: a list of four with one empty entry gives
    // a count of 3 in a block sized for four. If every entry is empty, the count is 0 but the
    // block exists and still has to be freed.
    for (std::int32_t at = 0; at < count; ++at)
        if (persistent_object* child = object_list_at(head, at)) items[found++] = child;
    *array_out = items;
    *count_out = found;
}

void node_body_get(persistent_object* const* node, std::uint32_t* out) {
    *out = object_word(*node, MODEL_NODE_RESULT);
}

void node_entity_get(persistent_object* const* node, std::uint32_t* out) {
    *out = object_word(*node, MODEL_NODE_ENTITY);
}

// Replaces the node in place in up to two steps: a t14 node by its first instance, then a t11 or
// t13 node by its reference if that is an instance node. The second step looks at the outcome of
// the first, so a t14 node can end as the t8 node behind its child. A t14 node without an instance
// stays as it is.
void node_t14_normalise(persistent_object** node) {
    if (type_is(*node, type_name_t14))
        if (persistent_object* child = object_link18_owner(*node)) *node = child;
    if (!type_is(*node, type_name_t11) && !type_is(*node, type_name_t13)) return;
    persistent_object* reference = word_object(*node, MODEL_NODE_REFERENCE);
    if (type_is(reference, type_name_t8)) *node = reference;
}

bool object_owner_is_definition_holder(const persistent_object* object) {
    const persistent_object* owner = object_owner(object);
    // Only the low 16 bits of the two words are compared, so 0x00012345 and 0x00092345 match.
    return owner != nullptr && (object_word(object, DEFINITION_HOLDER_WORD) & 0xFFFF) ==
                                   (object_word(owner, NODE_DEFINITION) & 0xFFFF);
}

// Builds a new list in the cell, which is cleared first and so must not hold a list that is still
// needed. For an instance the referenced node comes first and the parents follow in their order; a
// referenced node that is also a parent is appended twice.
void node_t8_parents_collect(persistent_object* node, std::uint32_t* cell) {
    *cell = 0;
    // Without a parents cell the list stays empty, even for an instance that has a reference.
    if (!object_has_link19(node)) return;
    if (type_is(node, type_name_t8))
        if (persistent_object* referenced =
                word_object(t8_definition(node, __LINE__), T8_DEFINITION_REFERENCE))
            object_list_append(referenced, cell);
    persistent_object* parents = word_object(node, MODEL_NODE_PARENTS);
    const auto count =
        parents != nullptr ? static_cast<std::int32_t>(object_word(parents, LIST_HEAD_COUNT)) : 0;
    for (std::int32_t at = 0; at < count; ++at)
        if (persistent_object* parent = object_list_at(parents, at))
            object_list_append(parent, cell);
}

bool node_sibling_has_values(persistent_object* node) {
    persistent_object* holder = first_of(node, MODEL_NODE_PARENTS);
    // An instance without a first parent is looked up under the node it refers to, whose instances
    // then serve as the siblings.
    if (holder == nullptr && type_is(node, type_name_t8))
        holder = word_object(t8_definition(node, __LINE__), T8_DEFINITION_REFERENCE);
    if (holder == nullptr) return false;
    persistent_object** children = nullptr;
    std::int32_t count = 0;
    object_link18_items(holder, &children, &count);
    bool found = false;
    // The node itself is skipped, so its own values do not count. node_t8_has_values raises an
    // error for a node that is not t8, so the siblings reached have to be instances. The search
    // stops at the first hit.
    for (std::int32_t at = 0; at < count && !found; ++at)
        found = children[at] != node && node_t8_has_values(children[at]);
    mem_free(children);
    return found;
}

// The children of the parents, and of the nested children's parents in turn; a node already met
// is not walked again (a nested child has the same parent among its own parents).
static void descendants_add(persistent_object* node, std::unordered_set<std::uint32_t>* walked,
                            std::unordered_set<std::uint32_t>* met,
                            std::vector<persistent_object*>* found) {
    // Marked before the recursion, so a circle of parents and children ends here. This set limits
    // the walk, while met keeps the result free of duplicates; they differ because a node can be
    // collected before it is walked.
    if (!walked->insert(object_id(node)).second) return;
    persistent_object* parents = word_object(node, MODEL_NODE_PARENTS);
    const auto count =
        parents != nullptr ? static_cast<std::int32_t>(object_word(parents, LIST_HEAD_COUNT)) : 0;
    for (std::int32_t at = 0; at < count; ++at) {
        persistent_object* parent = object_list_at(parents, at);
        if (parent == nullptr) continue;
        persistent_object** children = nullptr;
        std::int32_t child_count = 0;
        object_link18_items(parent, &children, &child_count);
        for (std::int32_t k = 0; k < child_count; ++k) {
            // The starting node is not left out: if N and A are the children of P, a walk from N
            // collects N and A, since P lists N as well. Going on to A meets P again but adds
            // nothing new.
            if (met->insert(object_id(children[k])).second) found->push_back(children[k]);
            if (object_has_link19(children[k])) descendants_add(children[k], walked, met, found);
        }
        // Each level has its own copy of the child list and can release it only after the
        // recursion over its children.
        mem_free(children);
    }
}

// Either output may be null, so a caller can ask for the count alone. The array is a fresh block
// for the caller to free, and is null when nothing was found.
void node_descendants_collect(persistent_object* node, persistent_object*** array_out,
                              std::int32_t* count_out) {
    std::unordered_set<std::uint32_t> walked, met;
    std::vector<persistent_object*> found;
    descendants_add(node, &walked, &met, &found);
    if (count_out != nullptr) *count_out = static_cast<std::int32_t>(found.size());
    if (array_out == nullptr) return;
    *array_out = nullptr;
    if (found.empty()) return;
    *array_out = static_cast<persistent_object**>(
        mem_alloc(static_cast<std::int32_t>(found.size() * sizeof(persistent_object*))));
    std::copy(found.begin(), found.end(), *array_out);
}
