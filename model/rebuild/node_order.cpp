// Node order, the resolution of placed instances, instance transforms and node parents.
#include "model/rebuild/node_order.h"

#include <vector>

#include "curves/curves.h"
#include "model/features/feature_handlers.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/merge_sort.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/node_order_inner.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "runtime/report.h"

namespace {

using node_order_inner::MATRIX_DOUBLES;

// Words of a definition record that order instance nodes among themselves.
constexpr std::int32_t DEFINITION_INSTANCE_ROW = 10;
constexpr std::int32_t DEFINITION_INSTANCE_COLUMN = 11;

// A node without a list counts as zero, so callers can loop up to the count without testing the
// list itself for null.
std::int32_t list_count_of(const persistent_object* node, std::int32_t word) {
    const persistent_object* head = object_ref(node, word);
    return head == nullptr ? 0 : static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT));
}

// Nested (the parent list is not empty) and not an instance node.
bool nested_not_instance(const persistent_object* node) {
    // Instance nodes are left out even when they have parents; otherwise two of them would be
    // settled here and never reach the comparison of their definition words.
    return list_count_of(node, MODEL_NODE_PARENTS) != 0 && !node_type_is(node, type_name_t8);
}

bool pattern_kind(const persistent_object* node) {
    return node_type_is(node, type_name_t11) || node_type_is(node, type_name_t13) ||
           node_type_is(node, type_name_t14);
}

// Compares instead of subtracting, since a difference of two far-apart 32-bit values could
// overflow.
std::int32_t three_way(std::int32_t a, std::int32_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// Two instance nodes by their definitions' row and column words.
std::int32_t instance_order_compare(const persistent_object* first,
                                    const persistent_object* second) {
    if (!node_type_is(first, type_name_t8) || !node_type_is(second, type_name_t8))
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE, "not an instance node");
    const persistent_object* a = object_ref(first, NODE_DEFINITION);
    const persistent_object* b = object_ref(second, NODE_DEFINITION);
    const auto word = [](const persistent_object* definition, std::int32_t at) {
        return static_cast<std::int32_t>(object_word(definition, at));
    };
    const std::int32_t rows =
        three_way(word(a, DEFINITION_INSTANCE_ROW), word(b, DEFINITION_INSTANCE_ROW));
    // The column counts only within one row: (1, 5) comes before (2, 1), but after (1, 3).
    if (rows != 0) return rows;
    return three_way(word(a, DEFINITION_INSTANCE_COLUMN), word(b, DEFINITION_INSTANCE_COLUMN));
}

// The nodes whose transform is being computed: a placement that leads back to one of them is a
// loop in the stored references.
std::vector<const persistent_object*> transforms_in_progress;

}  // namespace

// Settles a pair by key first. Within one key the nested nodes that are not instance nodes lead,
// then the pattern kinds, then the rest, so the order of the tests below is the ranking itself.
std::int32_t node_order_compare(const persistent_object* first, const persistent_object* second) {
    object_assert_class(first, model_node_class());
    object_assert_class(second, model_node_class());
    const auto key = [](const persistent_object* node) {
        // The key is read as signed: a stored -1 sorts before 0, where an unsigned reading would
        // put it last.
        return static_cast<std::int32_t>(object_word(node, NODE_ORDER_KEY));
    };
    if (key(first) < key(second)) return -1;
    // Has to precede the tests on one node alone, which would answer -1 for a nested node or a
    // pattern kind compared with itself.
    if (first == second) return 0;
    if (key(first) > key(second)) return 1;
    // The first argument is asked first, so two nested nodes give -1 whichever way round they are
    // passed. The sort keeps their input order only by passing the earlier node first.
    if (nested_not_instance(first)) return -1;
    if (nested_not_instance(second)) return 1;
    if (pattern_kind(first)) return -1;
    if (pattern_kind(second)) return 1;
    // A pair with just one instance node falls through to 0, so a plain node ties with instance
    // nodes that differ among themselves.
    if (node_type_is(first, type_name_t8) && node_type_is(second, type_name_t8))
        return instance_order_compare(first, second);
    return 0;
}

// std::sort and std::stable_sort are no substitute here: both require a strict weak order of their
// comparator.
void node_merge_sort(persistent_object** nodes, std::int32_t count, node_three_way compare) {
    stable_merge_sort(nodes, count, compare);
}

void node_order_sort(persistent_object** nodes, std::int32_t count) {
    node_merge_sort(nodes, count, node_order_compare);
}

std::int32_t node_body_compare(const persistent_object* first, const persistent_object* second) {
    return three_way(static_cast<std::int32_t>(object_word(first, MODEL_NODE_RESULT)),
                     static_cast<std::int32_t>(object_word(second, MODEL_NODE_RESULT)));
}

// A chain of placed instances that comes back to a node it has passed is a fault in the stored
// references: it is reported with the generic code instead of being followed for ever.
void node_resolve_reference(persistent_object* node, persistent_object** out) {
    std::vector<const persistent_object*> passed;
    persistent_object* current = node;
    for (;;) {
        object_assert_class(current, model_node_class());
        // A node of another type is the answer, which includes the starting node itself.
        if (!node_type_is(current, type_name_t9)) break;
        // With A leading to B and B back to A, the third pass finds A among the passed nodes.
        for (const persistent_object* seen : passed)
            if (seen == current)
                report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                                  "reference chain returns to a node");
        passed.push_back(current);
        persistent_object* definition = object_ref(current, NODE_DEFINITION);
        persistent_object* own =
            definition == nullptr ? nullptr : object_ref(definition, DEFINITION_OWN_NODE);
        object_assert_class(own, model_node_class());
        // One step of the chain runs from the instance to its definition, to the definition's own
        // node, to that node's reference. Without a reference the walk stops, and the answer is
        // then still a placed instance.
        persistent_object* next = own == nullptr ? nullptr : object_ref(own, MODEL_NODE_REFERENCE);
        if (next == nullptr) break;
        current = next;
    }
    *out = current;
}

// The result is the product a * c * b: the definition's placement, the node's own placement record
// and the placement of the definition's own node. A part that is absent stays the identity and
// drops out.
void node_transform_get(persistent_object* node, double* out) {
    matrix4_identity(out);
    object_assert_class(node, model_node_class());
    if (!node_type_is(node, type_name_t9)) return;
    // The placement call further down can re-enter this function, so the nodes under way are kept
    // outside the call, where the nested one can see them.
    for (const persistent_object* busy : transforms_in_progress)
        if (busy == node)
            report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                              "placement refers back to the node");
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    double a[MATRIX_DOUBLES];
    double c[MATRIX_DOUBLES];
    double b[MATRIX_DOUBLES];
    matrix4_identity(a);
    matrix4_identity(c);
    matrix4_identity(b);
    if (definition != nullptr) {
        if (persistent_object* placement = object_ref(definition, DEFINITION_PLACEMENT))
            placement_matrix_read(placement, a);
    }
    if (persistent_object* record = object_ref(node, NODE_PLACEMENT_RECORD)) {
        object_assert_class(record, relation_record_class());
        placement_matrix_read(object_ref(record, RELATION_RECORD_PLACEMENT), c);
    }
    if (definition != nullptr) {
        if (persistent_object* own = object_ref(definition, DEFINITION_OWN_NODE)) {
            transforms_in_progress.push_back(node);
            // The destructor takes the entry off on every way out of the block, an exception
            // included. A node left behind would be reported as a loop the next time it is asked
            // for.
            struct pop {
                ~pop() { transforms_in_progress.pop_back(); }
            } popped;
            node_placement_matrix_get(own, 1, 0, b);
        }
    }
    double ac[MATRIX_DOUBLES];
    // Matrix products do not commute, so the order of the factors must stay. With a shift of 10 at
    // index 3 in a and 99 at index 11 in c, the product holds both.
    mat4_product(a, c, ac);
    mat4_product(ac, b, out);
}

void node_parent_link_get(persistent_object* node, std::uint32_t* list_cell) {
    object_assert_class(node, model_node_class());
    *list_cell = 0;
    persistent_object* parents = object_ref(node, MODEL_NODE_PARENTS);
    if (parents == nullptr) return;
    // Starts a separate list, so that the appending below leaves the node's own parent list
    // unchanged.
    object_list_append_lists(parents, nullptr, list_cell);
    // The list is walked while it grows: head and count are read anew on each pass, so appended
    // parents are visited too. A pattern parent with two instances of one parent each turns a list
    // of one into three, and the walk ends at index 3.
    for (std::int32_t at = 0;; ++at) {
        persistent_object* head = object_at(*list_cell);
        if (head == nullptr || at >= static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT)))
            return;
        persistent_object* collected = object_list_at(head, at);
        if (collected == nullptr) continue;
        persistent_object* instances = object_ref(collected, MODEL_NODE_INSTANCES);
        const std::int32_t count = list_count_of(collected, MODEL_NODE_INSTANCES);
        for (std::int32_t k = 0; k < count; ++k) {
            persistent_object* instance = object_list_at(instances, k);
            if (instance == nullptr) continue;
            // Only the instance's parents are collected, not the instance itself.
            if (persistent_object* more = object_ref(instance, MODEL_NODE_PARENTS))
                object_list_append_lists(nullptr, more, list_cell);
        }
    }
}

// Works out the combined placement first, then clears the reference's record to learn its bare
// placement, and solves for the record that makes up the difference. A reference shifted by 1 at
// index 3 and an instance shifted by 5 at index 7 leave the reference with both shifts.
void node_reference_relation_bake(persistent_object* node, persistent_object** old_record,
                                  std::int32_t* status) {
    *status = 0;
    double transform[MATRIX_DOUBLES];
    node_transform_get(node, transform);
    persistent_object* reference = nullptr;
    node_resolve_reference(node, &reference);
    double placement[MATRIX_DOUBLES];
    // Must be read while the old record is still in place, or its share would be missing from the
    // combined placement.
    node_placement_matrix_get(reference, 1, 0, placement);
    double combined[MATRIX_DOUBLES];
    mat4_product(placement, transform, combined);
    *old_record = object_ref(reference, NODE_PLACEMENT_RECORD);
    if (persistent_object* definition = object_ref(reference, NODE_DEFINITION))
        object_barrier(definition);
    // Only the link is cleared; the old record itself is not removed, because the caller now holds
    // it.
    object_word_set(reference, NODE_PLACEMENT_RECORD, 0);
    double bare[MATRIX_DOUBLES];
    node_placement_matrix_get(reference, 1, 0, bare);
    double inverse[MATRIX_DOUBLES];
    matrix4_inverse_from_frame(inverse, bare);
    double matrix[MATRIX_DOUBLES];
    // Multiplying by the inverse on the right means that matrix * bare gives combined again.
    mat4_product(combined, inverse, matrix);
    persistent_object* record = nullptr;
    relation_record_create(RELATION_ROLE_OWN, nullptr, matrix, &record, status);
    object_ref_set(reference, NODE_PLACEMENT_RECORD, record);
}

// Given the record that the bake handed out, this undoes the bake: the baked record is removed and
// the old one is linked again.
void node_reference_relation_replace(persistent_object* node, persistent_object* record,
                                     std::int32_t* status) {
    persistent_object* reference = nullptr;
    node_resolve_reference(node, &reference);
    persistent_object* held = object_ref(reference, NODE_PLACEMENT_RECORD);
    relation_record_remove(&held, status);
    // On failure the given record is not linked and stays with the caller.
    if (*status != 0) return;
    object_ref_set(reference, NODE_PLACEMENT_RECORD, record);
}
