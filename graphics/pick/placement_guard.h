// A placement pushed onto the display matrix stack for the drawing of one entity, popped with the
// hit point when the drawing is done, and popped all the same when an error unwinds through the
// drawing, so that no placement outlives its entity. Included by the class handlers.
#pragma once

#include <cstdint>

#include "graphics/display/viewing.h"

class placement_guard {
public:
    // Pushes the placement (3x3 by rows).
    explicit placement_guard(const double placement[9]) {
        display_matrix_push(placement);
        depth_ = display_matrix_depth();
    }
    // Pops it, mapping the hit point as display_matrix_pop does.
    void pop(double point[3]) {
        if (popped_) return;
        popped_ = true;
        display_matrix_pop(point);
    }
    ~placement_guard() {
        if (popped_ || display_matrix_depth() != depth_) return;
        double unused[3] = {};
        display_matrix_pop(unused);
    }
    placement_guard(const placement_guard&) = delete;
    placement_guard& operator=(const placement_guard&) = delete;

private:
    std::int32_t depth_ = 0;
    bool popped_ = false;
};
