// The current entity's pen resolved against the recording device without sending it: the style
// split between the device and the software dasher, the width against the device's widths and the
// width switch, and what counts as changed under the pen cache.
#include "graphics/pick/pen_resolve.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/display/device.h"
#include "graphics/display/gcontext.h"
#include "graphics/pick/device_options.h"
#include "runtime/report.h"
#include "services/gdevice/gdevice.h"
#include "services/gdevice/recording_device.h"

namespace {

class PenResolve : public ::testing::Test {
protected:
    void SetUp() override {
        previous = gdevice_install(&device);
        options_with_width_switch(0);
        pen_software_styles_set(0);
        pen_cache_off();
    }
    void TearDown() override {
        device_is_open_set(0);
        pen_software_styles_set(0);
        options_with_width_switch(0);
        pen_cache_off();
        device.capabilities = {};
        device_options_load();
        gdevice_install(previous);
    }
    static void options_with_width_switch(std::int32_t bits) {
        pen_device_options options = {};
        options.colour_count = 16;
        options.notify_bits = bits;
        pen_device_options_set(options);
    }
    recording_device device;
    graphics_device* previous = nullptr;
};

// Styles the device draws go to it; the others are dashed in software over a solid device line,
// and an unknown style is warned about and drawn solid. With the cache on, only a device style
// other than the last one counts as changed; with a device open nothing does. Nothing is drawn.
TEST_F(PenResolve, StylesSplitBetweenDeviceAndSoftwareAndChangeOnlyWhenTheCacheSaysSo) {
    device.style_answers = {{3, 1}};
    struct style_case {
        std::int32_t style, cache, open, soft_switch;
        std::int32_t device_style, software_style, requested, changed, warnings;
    };
    const style_case cases[] = {
        {3, 0, 0, 0, 3, 1, 3, 1, 0},  // the device draws it
        {5, 0, 0, 0, 1, 5, 5, 1, 0},  // dashed in software
        {3, 0, 0, 1, 1, 3, 3, 1, 0},  // every style in software
        {9, 0, 0, 0, 1, 1, 1, 1, 1},  // unknown: solid, with a warning
        {0, 0, 0, 0, 1, 1, 1, 1, 1},  // unknown below 1 too
        {3, 1, 0, 0, 3, 1, 3, 0, 0},  // cached: the device still draws 3
        {5, 1, 0, 0, 1, 5, 5, 1, 0},  // cached 3, the device now draws solid
        {7, 1, 0, 0, 1, 7, 7, 0, 0},  // cached solid
        {3, 0, 1, 0, 3, 1, 3, 0, 0},  // a device is open: nothing counts as changed
    };
    pen_cache_set(1, 3, 0);
    pen_cache_off();
    for (const style_case& c : cases) {
        if (c.cache != 0 && pen_state_get().caching == 0) pen_cache_set(1, 3, 0);
        if (c.cache == 0) pen_cache_off();
        device_is_open_set(c.open);
        pen_software_styles_set(c.soft_switch);
        std::int32_t warnings_before = 0, errors = 0, generic = 0, warnings_after = 0;
        error_counts(&warnings_before, &errors, &generic);
        std::int32_t device_style = -1, changed = -1;
        pen_style_resolve(&c.style, &device_style, &changed);
        error_counts(&warnings_after, &errors, &generic);
        const std::string at = "style " + std::to_string(c.style);
        EXPECT_EQ(device_style, c.device_style) << at;
        EXPECT_EQ(pen_state_get().current_style, c.software_style) << at;
        EXPECT_EQ(pen_state_get().requested_style, c.requested) << at;
        EXPECT_EQ(changed, c.changed) << at;
        EXPECT_EQ(warnings_after - warnings_before, c.warnings) << at;
        if (c.changed == 1) {
            EXPECT_EQ(pen_state_get().sent_style, c.device_style) << at;
        }
    }
    for (const std::string& name : device.names()) EXPECT_EQ(name, "style_query");
}

// A device with widths under the width switch draws the class asked for (anything outside 0..2 is
// 0), changed under the cache only when it differs; otherwise it is told class 2 and nothing
// changes. With a device open the class is taken as it stands and as changed.
TEST_F(PenResolve, WidthsFollowTheDeviceOptionAndTheWidthSwitch) {
    struct width_case {
        std::int32_t widths, width_switch, cache, open, width, device_width, changed;
    };
    const width_case cases[] = {
        {1, 1, 0, 0, 1, 1, 1},  // drawn as asked, cache off
        {1, 1, 1, 0, 1, 1, 0},  // the class just sent, cache on
        {1, 1, 1, 0, 2, 2, 1},  // another class
        {1, 1, 1, 0, 5, 0, 1},  // outside 0..2 is 0
        {1, 1, 1, 0, 0, 0, 0},  // and 0 is now the last sent
        {0, 1, 1, 0, 1, 2, 0},  // no widths on the device
        {1, 0, 1, 0, 1, 2, 0},  // the switch is off
        {1, 1, 1, 1, 1, 1, 1},  // a device is open
    };
    pen_cache_set(1, 1, 1);
    for (const width_case& c : cases) {
        device.capabilities = {{GDEV_KEY_WIDTHS, c.widths}};
        device_options_load();
        ASSERT_EQ(device_options_get().device_widths, c.widths);
        options_with_width_switch(c.width_switch);
        if (c.cache == 0) pen_cache_off();
        if (c.cache != 0 && pen_state_get().caching == 0) pen_cache_set(1, 1, 1);
        device_is_open_set(c.open);
        std::int32_t device_width = -1, changed = -1;
        pen_width_resolve(&c.width, &device_width, &changed);
        const std::string at = "width " + std::to_string(c.width) + " widths " +
                               std::to_string(c.widths) + " switch " +
                               std::to_string(c.width_switch);
        EXPECT_EQ(device_width, c.device_width) << at;
        EXPECT_EQ(changed, c.changed) << at;
        if (c.open == 0) {
            EXPECT_EQ(pen_state_get().sent_width, c.device_width) << at;
        }
        device_is_open_set(0);
    }
}

}  // namespace
