// Curve and spline geometry until the view base frames are built.
#include "curves/curves.h"

// The base frames of view slots come with the view frames: nothing is kept to reset yet.
void view_slots_reset_all() {}
