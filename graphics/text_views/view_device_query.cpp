// The view device query (view_device_query.h). The view module's device entries are the run-time
// hooks, which keep no views in this batch converter: no view device answers.
#include "graphics/text_views/view_device_query.h"

std::int32_t view_device_query() {
    return 0;
}
