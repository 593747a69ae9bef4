// The cut view builds of the cut annotations that the placement of a view on its sheet runs: the
// view's window fitted around its section (1 when it changed), the view built from its cut
// annotation, and one view built from another's annotation. Until the cut annotations build them
// they answer from graphics/display/pending_cut_views.cpp.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

std::int32_t cut_view_fit(entity_tag view);
void cut_view_build(entity_tag view);
void cut_view_build_from(entity_tag source, entity_tag target);
