// The search for a tolerance the kernel can meet when it refuses to approximate a curve or a
// face within the one asked for. The tolerance is relaxed by factors of 100 until the kernel
// accepts it, then tightened by tenths, and a last try at half of the last step ends it; a
// factor is never tried twice and at most TOLERANCE_SEARCH_TRIES tries are made in all, so that
// a kernel whose answers do not grow with the tolerance cannot keep the search going.
#pragma once

#include <cstdint>
#include <functional>

constexpr std::int32_t TOLERANCE_SEARCH_TRIES = 8;  // the first try included

struct tolerance_search_result {
    std::int32_t status;  // 0 when a try succeeded, else the status of the last try
    double tolerance;     // of the last successful try, else of the last try
    std::int32_t tries;
};

// Tries the tolerance t0, then, when that fails, searches as above; attempt(tolerance) answers
// the kernel's status and keeps the results of a success in place of those of an earlier one.
// When the first try failed, message 560 reports what (the text), t0 and the tolerance used.
tolerance_search_result tolerance_search(const char* what, double t0,
                                         const std::function<std::int32_t(double)>& attempt);
