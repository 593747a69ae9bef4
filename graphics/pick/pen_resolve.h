#ifndef MDDXF_GRAPHICS_PICK_PEN_RESOLVE_H
#define MDDXF_GRAPHICS_PICK_PEN_RESOLVE_H
// The width of the current entity's pen resolved against the device options without sending it.
#include <cstdint>

#include "graphics/display/pen_resolve.h"

// The width to draw for the current entity when no device is open: width classes 0..2 (anything
// else is 0) go to a device that has widths while the width switch is on, with changed 1 when the
// class differs from the last sent one or the pen cache is off; otherwise the device draws class
// 2 and nothing changes. With a device open the caller is told it should not ask, and the class
// is taken as changed.
void pen_width_resolve(const std::int32_t* width, std::int32_t* device_width,
                       std::int32_t* changed);
#endif
