// The pair operation that a solid feature runs after a taper it could not apply: the point and the
// direction of the taper's plane are kept for the session, so that the failure can be shown where
// it happened.
#pragma once

// Keeps the pair (the taper's point and direction, in model units) as the session's last one.
void body_pair_operation(const double point[3], const double direction[3]);
// The last pair kept: 1 with the point and direction, 0 (both left alone) when none was kept.
int body_pair_last(double point[3], double direction[3]);
