// A frame brought back to orthonormal axes only when it has drifted: the frames older models
// stored were written with fewer digits than the orthonormality test of the occurrences asks.
#pragma once

#include <cstdint>

// The nine doubles of a frame (axes in rows), in place: a frame that passes the orthonormality
// test is left as it is (false). Otherwise it becomes the orthonormal frame closest to it (its
// polar factor: the handedness is kept) and the answer is true. A frame whose axes are dependent
// cannot be corrected: it is left as it is, with a warning, and the answer is false.
std::uint8_t orthonormalise_frame_checked(double frame[9]);
