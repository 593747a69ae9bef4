// The least behaviour of the front end's services that are not built yet.
#include "export/params/xutil.h"

// No text carries the marker until the fields of names are built.
std::int32_t text_marker_test(std::int32_t, const char*) {
    return 0;
}
