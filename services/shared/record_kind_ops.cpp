// The record-kind operations (record_kind_ops.h): the kernel work of each record kind on the
// kernel entities its reference record names.
#include "services/shared/record_kind_ops.h"

#include <cmath>

#include "runtime/paged.h"

namespace {

// A zero tag is turned down before the kernel is asked. A failed query counts as not live, so
// callers can pass tags from a record unchecked.
bool op_entity_live(kernel_tag tag) {
    std::int32_t live = 0;
    return tag != 0 && kernel_entity_is_valid(tag, &live) == 0 && live != 0;
}

// A kernel copy of the body the first live entity lies on: the answer.
std::int32_t op_body_copy(const std::vector<kernel_tag>& entities, kernel_tag* target) {
    // Only the first entity whose body can be asked for decides the result. With {0, dead, A, B},
    // A's body is copied and B is never looked at.
    for (const kernel_tag entity : entities) {
        if (!op_entity_live(entity)) continue;
        kernel_tag body = 0;
        if (kernel_entity_ref_b(entity, &body) != 0) continue;
        // An entity that names no body stands for itself, so a body given directly is copied too.
        if (body == 0) body = entity;
        std::int32_t copy = 0, error = 0;
        kernel_entity_copy(&body, &copy, &error);
        // A failed copy ends the search instead of moving on to the next entity, and the target
        // keeps its old value.
        if (error != 0) return FEATURE_OP_NO_COPY;
        *target = copy;
        return 0;
    }
    return FEATURE_OP_NO_ENTITY;
}

// The count may be at most 8, the size of the values array. One NaN or infinity among the values
// is enough to refuse.
bool op_values_finite(const feature_op_inputs* inputs, std::int32_t count) {
    for (std::int32_t k = 0; k < count; ++k)
        if (!std::isfinite(inputs->values[k])) return false;
    return true;
}

// The working table of the pairs of two groups fits the scratch budget.
bool op_table_fits(std::size_t first, std::size_t second) {
    // Both sizes are widened to 64 bits before multiplying, so large groups cannot wrap round to a
    // small product. 4096 by 4096 is 16777216 cells and just fits; 4096 by 4097 does not.
    return static_cast<std::int64_t>(first) * static_cast<std::int64_t>(second) <=
           FEATURE_OP_SCRATCH_CELLS;
}

// The values are checked before any entity, so a bad value is answered even when no entity is
// live. The second group is searched only after the whole first group.
std::int32_t op_plain(const feature_op_inputs* inputs, std::int32_t values, kernel_tag* target) {
    if (!op_values_finite(inputs, values)) return FEATURE_OP_BAD_VALUE;
    std::vector<kernel_tag> all = inputs->first;
    all.insert(all.end(), inputs->second.begin(), inputs->second.end());
    return op_body_copy(all, target);
}

// The pairs of the unit: first parts, then second parts.
feature_op_inputs op_unit_pairs(std::int32_t unit, std::int32_t count,
                                const feature_op_inputs* inputs) {
    // Starting from a copy keeps the values and modes; only the two groups are built anew.
    feature_op_inputs pairs = *inputs;
    pairs.first.clear();
    pairs.second.clear();
    for (std::int32_t record = 1; record <= count; ++record) {
        std::int32_t header[2] = {};
        paged_file_read_record(&unit, &record, header, nullptr);
        pairs.first.push_back(header[0]);
        pairs.second.push_back(header[1]);
    }
    // The record's own first group goes behind the unit's parts. Pairs (5,7) and (6,8) with a
    // first group {9} give first {5,6,9} and second {7,8}.
    pairs.first.insert(pairs.first.end(), inputs->first.begin(), inputs->first.end());
    return pairs;
}

}  // namespace

// The table size is tested first, so an oversized pair of groups answers -1 whatever its values
// are.
void feature_op_110(const feature_op_inputs* inputs, kernel_tag* target, std::int32_t* answer) {
    if (!op_table_fits(inputs->first.size(), inputs->second.size())) {
        *answer = FEATURE_OP_OUT_OF_MEMORY;
        return;
    }
    *answer = op_plain(inputs, 3, target);
}

void feature_op_130a(std::int32_t unit, std::int32_t count, const feature_op_inputs* inputs,
                     kernel_tag* target, std::int32_t* answer) {
    // The count stands for both sides of the table and is tested before any record is read from
    // the unit. A count of 4096 is the largest that fits.
    if (!op_table_fits(static_cast<std::size_t>(count), static_cast<std::size_t>(count))) {
        *answer = FEATURE_OP_OUT_OF_MEMORY;
        return;
    }
    const feature_op_inputs pairs = op_unit_pairs(unit, count, inputs);
    *answer = op_plain(&pairs, 1, target);
}

// Takes the same steps as feature_op_130a, but all eight values must be finite instead of just the
// first.
void feature_op_130b(std::int32_t unit, std::int32_t count, const feature_op_inputs* inputs,
                     kernel_tag* target, std::int32_t* answer) {
    if (!op_table_fits(static_cast<std::size_t>(count), static_cast<std::size_t>(count))) {
        *answer = FEATURE_OP_OUT_OF_MEMORY;
        return;
    }
    const feature_op_inputs pairs = op_unit_pairs(unit, count, inputs);
    *answer = op_plain(&pairs, 8, target);
}

void feature_op_value_pair(std::int32_t, std::int32_t, kernel_tag entity, double first,
                           double second, kernel_tag* target, std::int32_t* answer) {
    if (!std::isfinite(first) || !std::isfinite(second)) {
        *answer = FEATURE_OP_BAD_VALUE;
        return;
    }
    *answer = op_body_copy({entity}, target);
}

void feature_op_150(const feature_op_inputs* inputs, kernel_tag* target, std::int32_t* answer) {
    if (!op_table_fits(inputs->first.size(), inputs->second.size())) {
        *answer = FEATURE_OP_OUT_OF_MEMORY;
        return;
    }
    *answer = op_plain(inputs, 8, target);
}

// The change flag follows the answer: it is 1 only when a body was copied, and is set to 0 on
// every failure.
void feature_op_160(const feature_op_inputs* inputs, kernel_tag* target, std::int32_t* changed,
                    std::int32_t* answer) {
    *answer = op_plain(inputs, 4, target);
    *changed = *answer == 0 ? 1 : 0;
}

void feature_op_170(const feature_op_inputs* inputs, kernel_tag* target, std::int32_t* answer) {
    *answer = op_plain(inputs, 3, target);
}

void feature_op_200(const feature_op_inputs* inputs, kernel_tag* target, std::int32_t* answer) {
    *answer = op_plain(inputs, 2, target);
}
