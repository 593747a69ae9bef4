// The feature services behind the placement of parts (part_reference_services.h).
#include "services/features/part_reference_services.h"

#include <cmath>

#include "model/features/placements.h"
#include "model/nodes/nodes.h"
#include "objdb/object_lists.h"
#include "services/kernel/kernel.h"

namespace {

// Settles the direction of part references and finds their relation records, working from plain
// vectors, the kernel box of a node's body and the node's relation list. Both order checks answer
// 1 to keep the end points and 0 to exchange them, and answer 1 when they have nothing to decide
// by. Distances stay squared because they are only compared with each other.
double part_services_distance_squared(const double* a, const double* b) {
    double sum = 0.0;
    for (std::int32_t k = 0; k < 3; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
    return sum;
}

}  // namespace

std::uint8_t direction_order_check(const double* vector, persistent_object*) {
    std::int32_t largest = 0;
    // The strict comparison lets the first of equal components decide: (-2, 2, 0) is judged by its
    // -2 and gives 0, while (2, -2, 0) gives 1.
    for (std::int32_t k = 1; k < 3; ++k)
        if (std::fabs(vector[k]) > std::fabs(vector[largest])) largest = k;
    return vector[largest] < 0.0 ? 0 : 1;
}

std::uint8_t end_points_order_check(const double* start, const double* end, persistent_object* node,
                                    std::uint32_t, std::int32_t) {
    const std::int32_t body =
        node == nullptr ? 0 : static_cast<std::int32_t>(object_word(node, MODEL_NODE_RESULT));
    if (body <= 0) return 1;
    double box[6] = {};
    std::int32_t error = 0;
    kernel_entry_094(&body, box, &error);
    if (error != 0) return 1;
    const double centre[3] = {0.5 * (box[0] + box[3]), 0.5 * (box[1] + box[4]),
                              0.5 * (box[2] + box[5])};
    // With the centre at the origin, start (3, 0, 0) and end (1, 0, 0) compare 1 < 9 and give 0.
    return part_services_distance_squared(end, centre) <
                   part_services_distance_squared(start, centre)
               ? 0
               : 1;
}

void node_part_relation_get(persistent_object* node, persistent_object** record_out) {
    *record_out = nullptr;
    persistent_object* head = object_ref(node, MODEL_NODE_RELATIONS);
    const std::int32_t count =
        head == nullptr ? 0 : static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT));
    const class_id part_reference = relation_target_class(RELATION_TARGET_C);
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* record = object_list_at(head, k);
        const persistent_object* reference =
            record == nullptr ? nullptr : object_ref(record, RELATION_RECORD_REFERENCE);
        // The class must match exactly; records without a reference are passed over.
        if (reference != nullptr && reference->class_id == part_reference) {
            *record_out = record;
            return;
        }
    }
}

void part_reference_frame_changed(const double* old_frame, double* out, const double*,
                                  const double* new_origin, std::int32_t, std::int32_t* status) {
    *status = 0;
    // Words 9 to 11 hold the old origin, after three axes of three words.
    for (std::int32_t k = 0; k < 3; ++k) out[k] = new_origin[k] - old_frame[9 + k];
}
