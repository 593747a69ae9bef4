/*
 * Keeps the input items that nodes declare for their evaluations, and supplies the view and the
 * entity axes those evaluations work with. Declaring fills the caller's slots with item ids, and
 * evaluator_input_at later turns a slot back into its item, checking it first. One file-level
 * state holds the item class and the ids per node, so a repeated declaration finds its earlier
 * items. The axis lookup stands apart from that state: it goes from a handle to a kernel tag, then
 * to a curve, and scales the point into model units.
 */
#include "services/features/evaluator_inputs.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "kernel_if/kernel_if.h"
#include "objdb/objdb.h"
#include "services/kernel/kernel.h"
#include "services/shared/view_service.h"

namespace {

// The items each node declared, by the node's id, in declaration order. An entry is checked
// before it is reused: the store may have been started again, or the item deleted, since.
struct EvaluatorInputsState {
    class_id item_class = CLASS_NONE;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> items;
};
EvaluatorInputsState evaluator_inputs_state;

// The node word is compared as well as the class, so an id that now belongs to another node's item
// is turned down.
bool item_of(std::uint32_t id, const persistent_object* node) {
    const persistent_object* item = object_at_checked(id);
    return item != nullptr && item->class_id == evaluator_input_class() &&
           object_word(item, EVALUATOR_INPUT_NODE) == object_id(node);
}

}  // namespace

// The class is looked up by name before it is defined, so one that already exists is taken over
// and not defined a second time.
class_id evaluator_input_class() {
    EvaluatorInputsState& s = evaluator_inputs_state;
    if (s.item_class != CLASS_NONE) return s.item_class;
    const char* name = "evaluator_input";
    s.item_class = class_by_name(name);
    if (s.item_class != CLASS_NONE) return s.item_class;
    s.item_class = class_define(name, CLASS_NONE, EVALUATOR_INPUT_WORDS);
    // The two words starting at 44 are marked as references: the value shown and the node in 45.
    class_word_kinds_set(s.item_class, EVALUATOR_INPUT_VALUE, 2, WORD_REF);
    return s.item_class;
}

// Items are matched by position, not by descriptor index. After a call with three descriptors, a
// call with two reuses the first two ids and leaves the third in the list. Index, measure and
// state are rewritten each time, so an item switched off earlier is shown again; the other words
// of a reused item are left alone.
std::int32_t evaluator_inputs_declare(persistent_object* node,
                                      const evaluator_input_descriptor* descriptors,
                                      std::int32_t count, std::int32_t* slots) {
    std::vector<std::uint32_t>& kept = evaluator_inputs_state.items[object_id(node)];
    for (std::int32_t k = 0; k < count; ++k) {
        const auto at = static_cast<std::size_t>(k);
        // The list grows by at most one entry per pass, so kept[at] always exists below. The 0 is
        // a placeholder that the next test replaces with a new item.
        if (at >= kept.size()) kept.push_back(0);
        if (!item_of(kept[at], node)) {
            persistent_object* made = object_create_current(evaluator_input_class());
            object_ref_set(made, EVALUATOR_INPUT_NODE, node);
            kept[at] = object_id(made);
        }
        persistent_object* item = object_at(kept[at]);
        object_word_set(item, EVALUATOR_INPUT_INDEX,
                        static_cast<std::uint32_t>(descriptors[k].index));
        object_word_set(item, EVALUATOR_INPUT_MEASURE,
                        static_cast<std::uint32_t>(descriptors[k].kind));
        object_word_set(item, EVALUATOR_INPUT_STATE, evaluator_state_shown);
        slots[k] = static_cast<std::int32_t>(kept[at]);
    }
    return count;
}

persistent_object* evaluator_input_at(const std::int32_t* slots, std::int32_t position) {
    persistent_object* item = object_at_checked(static_cast<std::uint32_t>(slots[position]));
    return item != nullptr && item->class_id == evaluator_input_class() ? item : nullptr;
}

void evaluator_context_current_get(evaluator_context* out) {
    *out = evaluator_context{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}, {}, 0.0, 1.0};
    // The eye is filled after the assignment of the whole structure, which would otherwise
    // overwrite it.
    current_view_data_get(out->eye);
}

void feature_axis_get(const std::uint32_t* handle, double point[3], double direction[3],
                      std::int32_t* kind, std::int32_t* status) {
    *status = FEATURE_AXIS_NONE;
    const std::int32_t tag = entity_kernel_tag(*handle);
    if (tag == 0 || tag == -1) return;
    // An edge gives its curve, an entity with geometry of its own that geometry.
    kernel_tag geometry = 0;
    // When neither lookup gives a geometry, the tag itself is tried, which covers a handle that
    // names a curve directly.
    if (kernel_entity_curve_get(tag, &geometry) != 0 || geometry == 0)
        if (kernel_entity_geometry_get(tag, &geometry) != 0 || geometry == 0) geometry = tag;
    std::int32_t curve_kind = 0;
    std::int32_t error = 0;
    double at[3] = {}, first[3] = {}, second[3] = {};
    double first_length = 0.0, second_length = 0.0;
    kernel_entry_193(&geometry, &curve_kind, at, first, second, &first_length, &second_length,
                     &error);
    if (error != 0 || (curve_kind != KERNEL_LINE && curve_kind != KERNEL_CIRCLE)) return;
    double factor = 1.0, inverse = 1.0;
    entity_unit_scale_get(*handle, &factor, &inverse);
    // Only the point is scaled; a direction carries no length unit. With a factor of 1000, a point
    // at x 0.01 becomes 10 while the direction stays as it is.
    for (std::int32_t k = 0; k < 3; ++k) {
        point[k] = at[k] * factor;
        direction[k] = first[k];
    }
    *kind = curve_kind;
    *status = 0;
}
