// Range records compared and printed whole in the range tests' tables. They live beside the
// record's own namespace (the global one), where the test framework's comparisons and printing
// look for them.
#pragma once

#include <ostream>

#include "access/ranges.h"

inline bool operator==(const index_range& a, const index_range& b) {
    return a.start == b.start && a.end == b.end && a.colour == b.colour && a.style == b.style &&
           a.weight == b.weight && a.sense == b.sense;
}

inline std::ostream& operator<<(std::ostream& out, const index_range& r) {
    return out << "(" << r.start << ", " << r.end << ", colour " << r.colour << ", style "
               << r.style << ", weight " << r.weight << ", sense " << r.sense << ")";
}
