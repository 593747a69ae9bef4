// The window fit of the cut annotations that the placement of a view on its sheet runs: a view
// without the fixed-frame mark whose cut annotation is drawn in a parent view has its window
// fitted around its section (1; 0 for a fixed view or one without annotation or parent). The
// fit is the cut annotations' (app/cut_view_fit.cpp).
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

std::int32_t cut_view_fit(entity_tag view);
