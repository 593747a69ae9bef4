// The combination of a tool carried through a distance (model/rebuild/distance_combine.h), over
// the kernel's directional sweep of a body (entry 242, its second form) and its combining
// operation.
#include "model/rebuild/distance_combine.h"

#include <cmath>

#include "kernel_if/kernel_if.h"
#include "model/rebuild/solid_definitions.h"
#include "objdb/kernel_words.h"

// A node would ask for its tool to be carried through a distance when its record said so; none
// of the node records kept here has a word for that, so every node combines its tool as it is.
std::int32_t combine_precheck(persistent_object*, std::int32_t, kernel_tag, double p1[3],
                              double p2[3]) {
    for (int k = 0; k < 3; ++k) p1[k] = p2[k] = 0.0;
    return 0;
}

std::int32_t combine_by_distance(kernel_tag target, kernel_tag U, double distance,
                                 const double p1[3], const double p2[3], std::int32_t* result,
                                 std::int32_t* count, std::int32_t* answer) {
    *result = 0;
    *count = 0;
    *answer = 0;
    const double direction[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    const double length = std::hypot(direction[0], direction[1], direction[2]);
    if (length == 0.0 || distance == 0.0) return 0;  // exact: no direction or no distance at all
    const double work[3] = {0.0, 0.0, 0.0};          // the tool swept from where it stands
    std::int32_t swept = 0, swept_count = 0, sweep_answer = 0, error = 0;
    kernel_entry_242(&U, direction, work, &distance, &swept, &swept_count, &sweep_answer, &error);
    if (error != 0 || swept_count == 0) return 0;
    const std::int32_t options = 1, code = KERNEL_COMBINE_SUBTRACT, value = 0;
    kernel_combine(&target, &swept, &options, &code, &value, result, count, answer, &error);
    if (error != 0) {
        *answer = error;
        *result = 0;
        *count = 0;
    }
    const kernel_tag made = swept;
    error = kernel_entities_delete(1, &made);
    if (error != 0) (void)check_kernel_status(&error);
    return 1;
}

double feature_distance_default(std::int32_t kind, const persistent_object* node) {
    return kind == 1 ? feature_distance_get(node) : 0.0;
}
