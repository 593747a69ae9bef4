#ifndef MDDXF_GRAPHICS_DISPLAY_PEN_RESOLVE_H
#define MDDXF_GRAPHICS_DISPLAY_PEN_RESOLVE_H
// The pen of one entity resolved against the device without sending it, for callers that send the
// whole pen at once (the display-list segment and device_pen_set).
#include <cstdint>

constexpr std::int32_t PEN_STYLE_LAST = 7;  // styles 1 (solid) to 7

// A style outside 1..7 is warned about and drawn solid. The style goes to the software dasher or
// to the device as pen_set_line_style sends it; device style is what the device draws, and changed
// is 1 when no device is open and that style differs from the last sent one or the pen cache is
// off (the style is then noted as sent).
void pen_style_resolve(const std::int32_t* style, std::int32_t* device_style,
                       std::int32_t* changed);
// 1 when the display options ask for width changes (bit value 1 of the notification bits).
std::int32_t pen_width_switch();
// Notes a width class as the last one sent.
void pen_sent_width_set(std::int32_t width);
#endif
