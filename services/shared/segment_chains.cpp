// Chains of segments along a parameter polyline, as the edge converters walk them: the values and
// end points of one segment, the transition record built from them and whether two records join
// smoothly (the same direction at the same rate of length per parameter).
#include <cmath>

#include "services/shared/model_services.h"

namespace {
// Directions and rates agree within this (both are free of length units).
constexpr double MATCH_TOLERANCE = 1.0e-9;
}  // namespace

std::int32_t segment_chain_values(const segment_chain* chain, std::int32_t index, double* values,
                                  double* geometry) {
    if (chain == nullptr || index < 1 || index > chain->count) return 1;
    const segment_chain_item& item = chain->items[index - 1];
    values[0] = item.start;
    values[1] = item.end;
    for (int c = 0; c < 3; ++c) {
        geometry[c] = item.from[c];
        geometry[3 + c] = item.to[c];
    }
    return 0;
}

void segment_transition_record(const double* values, const double* geometry, double* record) {
    double direction[3], length = 0.0;
    for (int c = 0; c < 3; ++c) {
        direction[c] = geometry[3 + c] - geometry[c];
        length += direction[c] * direction[c];
    }
    length = std::sqrt(length);
    record[0] = values[0];
    record[1] = values[1];
    for (int c = 0; c < 3; ++c) record[2 + c] = length > 0.0 ? direction[c] / length : 0.0;
    record[5] = length;
    record[6] = length / (values[1] - values[0]);
    record[7] = 1.0;
}

std::int32_t segment_records_match(const double* before, const double* after) {
    double turn = 0.0;
    for (int c = 2; c < 5; ++c) turn += std::fabs(after[c] - before[c]);
    const double rate = std::fabs(after[6] - before[6]) / std::fmax(1.0, std::fabs(before[6]));
    return turn <= MATCH_TOLERANCE && rate <= MATCH_TOLERANCE ? 1 : 0;
}
