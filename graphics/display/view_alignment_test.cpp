// The axis alignment of the viewing transform: the identity and a scaled or shifted view keep the
// axes; a turned, mirrored or sheared one does not, small residues below the tolerance aside.
#include "graphics/display/view_alignment.h"

#include <gtest/gtest.h>

#include "graphics/display/viewing.h"

namespace {

TEST(ViewAlignment, OnlyAViewThatKeepsTheAxesIsAligned) {
    struct Case {
        const char* what;
        display_matrix matrix;
        std::int32_t aligned;
    };
    const Case cases[] = {
        {"identity", {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}}, 1},
        {"scaled and shifted", {{2, 0, 0, 0, 3, 0, 0, 0, 0.5}, {4, 5, 6}}, 1},
        {"a residue below the tolerance", {{1, 1e-9, 0, -1e-9, 1, 0, 0, 0, 1}, {0, 0, 0}}, 1},
        {"z mixed into z only", {{1, 0, 0, 0, 1, 0, 0.5, 0.5, 1}, {0, 0, 0}}, 1},
        {"a quarter turn", {{0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0}}, 0},
        {"mirrored in x", {{-1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}}, 0},
        {"looking from below", {{1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 0}}, 0},
        {"sheared", {{1, 0.1, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}}, 0},
        {"depth into y", {{1, 0, 0, 0, 1, 0.2, 0, 0, 1}, {0, 0, 0}}, 0},
    };
    const display_matrix saved = display_matrix_get();
    for (const Case& c : cases) {
        display_matrix_set(c.matrix);
        EXPECT_EQ(view_is_axis_aligned(), c.aligned) << c.what;
    }
    display_matrix_set(saved);
}

}  // namespace
