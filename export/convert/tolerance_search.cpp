// The tolerance search of the kernel approximations.
#include "export/convert/tolerance_search.h"

#include <algorithm>
#include <vector>

#include "export/neutral/message_format.h"
#include "export/params/catalogue.h"

namespace {

constexpr std::int32_t RELAX = 100;    // a failure moves the factor up by this
constexpr std::int32_t TIGHTEN = 10;   // a success moves it down by this
constexpr std::int32_t LAST_STEP = 5;  // the multiplier of the closing try
// A failure at this factor ends the search; a success there still steps down to 1000.
constexpr std::int32_t LARGEST = 10000;

}  // namespace

// Tries multiples of t0, moving coarser after a failure and finer after a success. When t0 itself
// works, it returns at once without a message.
tolerance_search_result tolerance_search(const char* what, double t0,
                                         const std::function<std::int32_t(double)>& attempt) {
    tolerance_search_result result{attempt(t0), t0, 1};
    if (result.status == 0) return result;

    std::int64_t factor = 1, multiplier = 1;
    bool last_failed = true, succeeded = false;
    std::vector<std::int64_t> tried = {1};
    double used = t0;
    std::int32_t last_status = result.status;
    while (!(last_failed && factor == LARGEST) && multiplier != LAST_STEP &&
           result.tries < TOLERANCE_SEARCH_TRIES) {
        if (last_failed) {
            // From 1 the factor goes to 100, then 10000. A failure at 10, after 100 worked, leads
            // to the closing try at 5 * 10 = 50.
            if (factor == 1 || factor % RELAX == 0)
                factor *= RELAX;
            else
                multiplier = LAST_STEP;
        } else {
            // Success at 100 leads to 10; success at 10 leads to the closing try at 5 * 1 = 5.
            if (factor % RELAX != 0) multiplier = LAST_STEP;
            factor /= TIGHTEN;
        }
        const std::int64_t step = multiplier * factor;
        // Successes at 10000 and 1000 lead back to 100, which has already failed, so the search
        // stops.
        if (step == 0 || std::find(tried.begin(), tried.end(), step) != tried.end()) break;
        tried.push_back(step);
        const double tolerance = static_cast<double>(step) * t0;
        last_status = attempt(tolerance);
        ++result.tries;
        last_failed = last_status != 0;
        if (!last_failed) {
            succeeded = true;
            // Later failures leave this tolerance in place.
            used = tolerance;
        } else if (!succeeded) {
            used = tolerance;
        }
    }
    result.status = succeeded ? 0 : last_status;
    result.tolerance = used;
    // Sent after a failed search too, with the last tolerance tried.
    exporter_message(MESSAGE_TOLERANCE_RELAXED, 0, what, t0, used);
    return result;
}
