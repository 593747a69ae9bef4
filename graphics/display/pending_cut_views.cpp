// The window fit of a cut view until the cut annotations fit it: no window is fitted around a
// section.
#include "graphics/display/cut_view_builds.h"

std::int32_t cut_view_fit(entity_tag) {
    return 0;
}
