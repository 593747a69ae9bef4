// Width resolution of the current entity's pen for the display-list path.
#include "graphics/pick/pen_resolve.h"

#include <cstring>

#include "graphics/display/device.h"
#include "graphics/display/gcontext.h"
#include "graphics/pick/device_options.h"
#include "runtime/report.h"

namespace {
constexpr std::int32_t WIDTH_CLASS_LAST = 2;     // classes 0 (thin) to 2
constexpr std::int32_t WIDTH_CLASS_DEFAULT = 2;  // what a device without widths is told it draws
constexpr std::int32_t STOP_SHOW_AND_CONTINUE = 1;
constexpr const char* WIDTH_WITH_DEVICE_OPEN =
    "The pen width is resolved for the display list while a device is open.";
}  // namespace

void pen_width_resolve(const std::int32_t* width, std::int32_t* device_width,
                       std::int32_t* changed) {
    // Both bounds fold to class 0, so 5 and -1 resolve alike.
    const std::int32_t w = *width >= 0 && *width <= WIDTH_CLASS_LAST ? *width : 0;
    // This branch returns before the sent width is touched, so the cached class stays what it was.
    if (device_is_open() != 0) {
        const std::int32_t mode = STOP_SHOW_AND_CONTINUE;
        const auto length = static_cast<std::int32_t>(std::strlen(WIDTH_WITH_DEVICE_OPEN));
        stop_with_message(&mode, &length, WIDTH_WITH_DEVICE_OPEN, nullptr);
        *device_width = w;
        *changed = 1;
        return;
    }
    const pen_state& pen = pen_state_get();
    // The comparison must come before the class is recorded, or the two would already agree. With
    // the cache on and 1 last sent, asking for 1 gives changed 0, while asking for 2 gives 1 and
    // records 2.
    if (device_options_get().device_widths != 0 && pen_width_switch() != 0) {
        *changed = w == pen.sent_width && pen.caching != 0 ? 0 : 1;
        if (*changed != 0) pen_sent_width_set(w);
        *device_width = w;
        return;
    }
    // Recording class 2 keeps later comparisons in step: if widths come into use next with the
    // cache on, class 2 counts as unchanged and class 1 as changed.
    pen_sent_width_set(WIDTH_CLASS_DEFAULT);
    *device_width = WIDTH_CLASS_DEFAULT;
    *changed = 0;
}
