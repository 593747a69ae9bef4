// Lengths below which the part references and the 2D profile records take a vector as missing or
// leave it unnormalised. The profile records' averaging factor and the part references' missing
// direction are one constant, and so are the profile's plane tolerance and the length below which
// an end-to-end vector is used as it is.
#pragma once

// A stored or computed direction shorter than this is missing (model lengths).
constexpr double PROFILE_BOX_FACTOR = 1e-6;
constexpr double PART_DIRECTION_MIN = PROFILE_BOX_FACTOR;
// An end-to-end vector no longer than this is used without normalising.
constexpr double PROFILE_TOLERANCE_2D = 1e-9;
constexpr double PART_UNIT_MIN = PROFILE_TOLERANCE_2D;
