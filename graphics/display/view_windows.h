// View windows and device mapping (view_windows.cpp): the device size in pixels and the mapping
// of view units onto pixels (both replaceable by the host's hooks, except in the secondary mode
// 2), a slot's viewport as a window in view units fitted to the device's aspect, and the small
// window routines: centres, copies, the box of a window, clipping and the clipped mapping of one
// window onto another. A window is (x0, x1, y0, y1). Included through graphics/display/display.h.
#pragma once

#include <cstdint>

// The depth range of the box of a window.
constexpr double WINDOW_BOX_DEPTH = 32768.0;
// The half extent of the device range along its longer side.
constexpr double DEVICE_RANGE_HALF = 32000.0;

// The host's hooks: the device size (width and height in pixels) and the pixel mapping (x scale,
// y scale, x offset, y offset); null removes a hook.
using device_size_hook = void (*)(std::int32_t size_out[2]);
using device_pixel_mapping_hook = void (*)(double mapping_out[4]);
void device_size_hook_set(device_size_hook hook);
void device_pixel_mapping_hook_set(device_pixel_mapping_hook hook);
// The device size the view layer keeps (the size of the device it last opened).
void device_size_store(const std::int32_t size[2]);

// The device size: the hook's answer (outside the secondary mode 2), else the stored size.
void device_size_get(std::int32_t size_out[2]);
void device_size_get_ref(std::int32_t size_out[2]);
// The mapping of view units onto pixels: a pixel is (x scale x + x offset, y scale y + y offset),
// rows growing downwards. A device without width or height maps as a square device.
void device_pixel_mapping_get(double mapping_out[4]);
void device_pixel_mapping_get_ref(double mapping_out[4]);
// The slot's viewport in unscaled view units; in the secondary mode 2 fitted to the device's
// aspect about its centre. A slot outside the table has the standard viewport.
void view_window_world(std::int32_t slot, double window_out[4]);
void view_window_world_ref(const std::int32_t* slot, double window_out[4]);
void view_window_world_ref_b(const std::int32_t* slot, double window_out[4]);

// ((x0 + x1) / 2, (y0 + y1) / 2, 0), and the midpoints of a box's three ranges.
void window_centre(const double window[4], double point_out[3]);
void box_centre(const double box[6], double point_out[3]);
void window_copy(const double window[4], double window_out[4]);
// (x0, x1, y0, y1, -WINDOW_BOX_DEPTH, WINDOW_BOX_DEPTH).
void window_to_box(const double window[4], double box_out[6]);
// The window clipped to the clip window, x then y: 0 unchanged, 1 narrowed, 2 outside (collapsed
// onto the clip window's edge). A 1 of the x pass stays unless the y pass finds the window outside.
std::int32_t window_clip(const double clip[4], double window[4]);
std::int32_t window_clip_ref(const double clip[4], double window[4]);
// The display area limits of the view support: the device range (-DEVICE_RANGE_HALF to
// DEVICE_RANGE_HALF on both axes) until a device sets its own.
void display_area_limits_get(double out[4]);
void display_area_limits_set(const double limits[4]);
// The part of the source window inside the limits (narrowed first to the display area) mapped
// proportionally onto the target window: status 0, 1 when a side moved, 2 when the source lies
// outside (the target unchanged).
void window_map_clipped(const double limits[4], const double source[4], const double target[4],
                        std::int32_t* status_out, double mapped_out[4]);
