// The installed graphics device and the null device's answers. The batch program never opens a
// device, so the null device only ever answers inquiries: a 16-colour device that draws no arcs
// and no line patterns of its own, applies the viewing itself and shows an A4 sheet in landscape
// at a tenth of a millimetre.
#include "services/gdevice/gdevice.h"

namespace {
struct GdeviceState {
    graphics_device* installed = nullptr;  // null: the null device
};
constinit GdeviceState gdevice_state;

struct NullCapability {
    std::int32_t key;
    std::int32_t value;
};
constexpr NullCapability null_capabilities[] = {
    {GDEV_KEY_COLOUR_COUNT, 16}, {GDEV_KEY_ARCS, 0},        {GDEV_KEY_VIEWING, 1},
    {GDEV_KEY_SLOT_COUNT, 50},   {GDEV_KEY_PIXELS_X, 2970}, {GDEV_KEY_PIXELS_Y, 2100},
    {GDEV_KEY_EXTENT_X, 297},    {GDEV_KEY_EXTENT_Y, 210},
};
}  // namespace

void graphics_device::style_query(const std::int32_t*, std::int32_t* answer) {
    *answer = 0;
}

std::int32_t graphics_device::capability(std::int32_t key) {
    for (const NullCapability& known : null_capabilities)
        if (known.key == key) return known.value;
    return 0;
}

void graphics_device::inquiry(gdev_inquiry, std::int32_t count, std::int32_t* words) {
    for (std::int32_t k = 0; k < count; ++k) words[k] = 0;
}

graphics_device* gdevice_install(graphics_device* device) {
    graphics_device* previous = gdevice_state.installed;
    gdevice_state.installed = device;
    return previous;
}

graphics_device& gdevice() {
    static graphics_device null_device;
    return gdevice_state.installed != nullptr ? *gdevice_state.installed : null_device;
}

void gdev_attr_from_table(const std::int32_t* table_word) {
    gdevice().attr_from_table(table_word);
}

std::int32_t device_entity_start() {
    return gdevice().entity_start();
}
