// The pair operation after a failed taper: the session's last pair.
#include "services/shared/body_pairs.h"

namespace {

bool pair_kept = false;
double kept_point[3] = {};
double kept_direction[3] = {};

}  // namespace

void body_pair_operation(const double point[3], const double direction[3]) {
    for (int k = 0; k < 3; ++k) {
        kept_point[k] = point[k];
        kept_direction[k] = direction[k];
    }
    pair_kept = true;
}

int body_pair_last(double point[3], double direction[3]) {
    if (!pair_kept) return 0;
    for (int k = 0; k < 3; ++k) {
        point[k] = kept_point[k];
        direction[k] = kept_direction[k];
    }
    return 1;
}
