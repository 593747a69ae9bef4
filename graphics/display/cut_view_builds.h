// The window fit of the cut annotations that the placement of a view on its sheet runs: the view's
// window fitted around its section (1 when it changed). Until the cut annotations fit it, it answers
// from graphics/display/pending_cut_views.cpp; the builds are the cut view's (app/cut_view.h).
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

std::int32_t cut_view_fit(entity_tag view);
