/*
 * Waits for a number of milliseconds, or passes the number to a replacement function held in one
 * pointer for the whole process.
 */
#include "services/shared/pauses.h"

#include <cerrno>
#include <ctime>

namespace {
constinit pause_fn pause_replacement = nullptr;
}  // namespace

pause_fn pause_replacement_set(pause_fn replacement) {
    const pause_fn previous = pause_replacement;
    pause_replacement = replacement;
    return previous;
}

void pause_for(const std::int32_t* milliseconds) {
    // Comes before the test for 0 or less, so a replacement sees those values too.
    if (pause_replacement != nullptr) {
        pause_replacement(*milliseconds);
        return;
    }
    if (*milliseconds <= 0) return;
    // 1500 ms becomes 1 s and 500000000 ns; nanosleep refuses a nanosecond part of a whole second
    // or more.
    timespec wanted{*milliseconds / 1000, static_cast<long>(*milliseconds % 1000) * 1000000L};
    timespec left{};
    // A signal cuts the sleep short: sleep the rest.
    while (nanosleep(&wanted, &left) != 0 && errno == EINTR) wanted = left;
}
