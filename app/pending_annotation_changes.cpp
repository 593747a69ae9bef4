// The cut annotations' part of the change processing until the annotation update is built: a
// changed annotation is rebuilt by nothing.
#include "app/segment0_classes.h"

void annotation_rebuild_guarded(std::uint32_t) {}
