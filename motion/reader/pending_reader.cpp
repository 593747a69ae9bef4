// The fixed-format line readers until they are built: no line is read as a fixed-format line,
// so the classification goes on with its other tests.
#include "motion/reader/reader.h"

void fixed_line_a_read(std::int32_t* result) {
    *result = -1;
}

void fixed_line_b_read(std::int32_t* result) {
    *result = -1;
}

const fixed_line_kinds* fixed_line_kinds_get() {
    static const fixed_line_kinds none = {0, {}, -1, 0};
    return &none;
}
