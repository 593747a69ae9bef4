// The objects named by relation records (relation_objects.h).
#include "model/nodes/relation_objects.h"

#include <cstring>

#include "model/features/placements.h"
#include "model/nodes/nodes.h"
#include "model/nodes/reference_kinds.h"
#include "objdb/object_lists.h"
#include "runtime/heap.h"

namespace {

// A parameter node keeps its links in two object lists, words 14 and 15.
constexpr std::int32_t PARAMETER_LINKS_FIRST = MODEL_NODE_OBJECT_WORD_A;
constexpr std::int32_t PARAMETER_LINKS_SECOND = MODEL_NODE_OBJECT_WORD_B;
// The located kinds name the first entry of their array object (after its two leading words).
constexpr std::int32_t LOCATED_ARRAY_FIRST_ENTRY = 2;
// Size of the word array in a row; part_reference fills all four places.
constexpr std::int32_t NAMED_WORDS_MAX = 4;
constexpr std::int32_t NAMED_THROUGH_ARRAY = -1;  // the words name the array's first entry

// Places beyond count are filled with 0, which is also a valid word index, so only count tells how
// many words are meant.
struct named_words {
    const char* reference_class;
    std::int32_t count;
    std::int32_t words[NAMED_WORDS_MAX];
};

// Which words of each kind of reference name related objects, in the order they are listed.
constexpr named_words named_words_table[] = {
    {"part_reference",
     4,
     {PART_REFERENCE_PLACING_LINK, PART_REFERENCE_OWN_LINK, PART_REFERENCE_LINK_A,
      PART_REFERENCE_LINK_B}},
    {"located_reference_1", NAMED_THROUGH_ARRAY, {}},
    {"located_reference_2", NAMED_THROUGH_ARRAY, {}},
    {"located_reference_3", NAMED_THROUGH_ARRAY, {}},
    {"located_reference_4", NAMED_THROUGH_ARRAY, {}},
    {"located_reference_5", NAMED_THROUGH_ARRAY, {}},
    {"located_reference_6", NAMED_THROUGH_ARRAY, {}},
    {"plain_reference_1", 1, {0}},
    {"plain_reference_2", 1, {0}},
    {"plain_reference_3", 2, {0, 1}},
    {"plain_reference_4", 2, {0, 1}},
    {"plain_reference_7", 2, {0, 1}},
    {"plain_reference_5", 1, {1}},
    {"plain_reference_6", 3, {0, 1, 2}},
    {"relation_reference_18", 1, {RELATION_REFERENCE_18_LINK}},
    {"relation_reference_19", 2, {1, 2}},
    {"relation_reference_30", 2, {1, 2}},
    {"relation_reference_31", 2, {1, 2}},
    {"relation_reference_21", 2, {1, 0}},
    {"relation_reference_15", 2, {0, 1}},
    {"relation_reference_16", 2, {0, 1}},
    {"relation_reference_20", 2, {0, 1}},
    {"relation_reference_22", 2, {0, 1}},
    {"relation_reference_23", 2, {0, 1}},
    {"relation_reference_24", 2, {0, 1}},
    {"relation_reference_25", 2, {0, 1}},
    {"relation_reference_26", 2, {0, 1}},
    {"relation_reference_27", 2, {0, 1}},
    {"relation_reference_28", 2, {0, 1}},
    {"relation_reference_29", 2, {0, 1}},
    {"relation_reference_31b", 2, {0, 1}},
    {"relation_reference_32", 2, {0, 1}},
    {"relation_reference_34", 2, {0, 1}},
    {"relation_reference_35", 2, {0, 1}},
    {"relation_reference_36", 2, {0, 1}},
    {"relation_reference_37", 2, {0, 1}},
    {"relation_reference_38", 2, {0, 1}},
    {"relation_reference_39", 2, {0, 1}},
};

// The full class name is compared, so "relation_reference_31" and "relation_reference_31b" are
// separate rows. A derived class has a name of its own and therefore finds no row.
const named_words* named_words_of(const persistent_object* reference) {
    const char* name = class_name(reference->class_id);
    for (const named_words& row : named_words_table)
        if (std::strcmp(row.reference_class, name) == 0) return &row;
    return nullptr;
}

// The object a word names; null for an empty word or one the object does not have.
persistent_object* relation_named_object(const persistent_object* holder, std::int32_t word) {
    // The negative test comes before the cast, which would turn -1 into a huge unsigned number.
    // Since a null holder is accepted, lookups can be chained without a test between them.
    if (holder == nullptr || word < 0 || static_cast<std::uint32_t>(word) >= holder->word_count)
        return nullptr;
    return object_at(object_word(holder, word));
}

bool relation_list_touches(const persistent_object* holder, std::int32_t word,
                           persistent_object* set) {
    // An absent list holds nothing, so it touches no set.
    persistent_object* head = relation_named_object(holder, word);
    if (head == nullptr) return false;
    const auto count = static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT));
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* member = object_list_at(head, k);
        // The first member found in the set settles the answer, and the rest of the list is not
        // read.
        if (member != nullptr && objset_contains(set, member) != 0) return true;
    }
    return false;
}

}  // namespace

void node_refs_by_reference_class(persistent_object* record, std::uint32_t* list_cell) {
    *list_cell = 0;
    // The cell is already cleared, so both returns below leave an empty list.
    const persistent_object* reference = relation_named_object(record, RELATION_RECORD_REFERENCE);
    if (reference == nullptr) return;
    const named_words* row = named_words_of(reference);
    if (row == nullptr) return;
    // Has to be handled apart from the loop below, which would run zero times for a count of -1
    // and list nothing. Only the first entry is listed, however many the array has; a missing
    // array yields null from the second lookup.
    if (row->count == NAMED_THROUGH_ARRAY) {
        const persistent_object* array = relation_named_object(reference, LOCATED_REFERENCE_ARRAY);
        if (persistent_object* named = relation_named_object(array, LOCATED_ARRAY_FIRST_ENTRY))
            object_list_append(named, list_cell);
        return;
    }
    // The row's order becomes the list's order: relation_reference_21 has the words 1, 0, so the
    // object of word 1 comes before that of word 0. An empty word is passed over without ending
    // the loop.
    for (std::int32_t k = 0; k < row->count; ++k)
        if (persistent_object* named = relation_named_object(reference, row->words[k]))
            object_list_append(named, list_cell);
}

std::int32_t node_parameters_touch_set(persistent_object* node, persistent_object* set) {
    // Compared by exact id below, so an input of a class derived from the parameter class does not
    // count.
    const class_id parameter = parameter_node_class();
    persistent_object** inputs = nullptr;
    std::int32_t count = 0;
    (void)node_related_list(node, &inputs, &count);
    std::int32_t touches = 0;
    // Stops at the first input that touches the set, and does not run at all while the parameter
    // class is CLASS_NONE.
    for (std::int32_t k = 0; k < count && touches == 0 && parameter != CLASS_NONE; ++k) {
        const persistent_object* input = inputs[k];
        if (input == nullptr || input->class_id != parameter) continue;
        // The second list is searched only when the first holds no member of the set.
        if (relation_list_touches(input, PARAMETER_LINKS_FIRST, set) ||
            relation_list_touches(input, PARAMETER_LINKS_SECOND, set))
            touches = 1;
    }
    // The input array belongs to this function. The loop ends through the flag instead of a return
    // so that this line is always reached.
    mem_free(inputs);
    return touches;
}

std::int32_t node_relations_reference_set(persistent_object* node, persistent_object* set) {
    const class_id part_reference = relation_target_class(RELATION_TARGET_C);
    persistent_object* records = relation_named_object(node, MODEL_NODE_RELATIONS);
    // A node without a relation list gets a count of 0 and so the answer 0.
    const std::int32_t count =
        records == nullptr ? 0 : static_cast<std::int32_t>(object_word(records, LIST_HEAD_COUNT));
    for (std::int32_t k = 0; k < count; ++k) {
        const persistent_object* reference =
            relation_named_object(object_list_at(records, k), RELATION_RECORD_REFERENCE);
        // References of other kinds are passed over even when one of their words names a member of
        // the set.
        if (reference == nullptr || reference->class_id != part_reference) continue;
        // These are the same four words as in the part_reference row of the table, so a change to
        // one belongs in the other as well. Their order does not matter here, since one hit is
        // enough.
        for (const std::int32_t word : {PART_REFERENCE_PLACING_LINK, PART_REFERENCE_OWN_LINK,
                                        PART_REFERENCE_LINK_A, PART_REFERENCE_LINK_B}) {
            persistent_object* named = relation_named_object(reference, word);
            // Nothing has been allocated in this function, so it can return from inside both
            // loops.
            if (named != nullptr && objset_contains(set, named) != 0) return 1;
        }
    }
    return 0;
}
