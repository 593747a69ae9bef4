// The graphics device layer: the null device's answers, installing a device and putting the null
// device back, and the recording device keeping calls with their arguments in order.
#include "services/gdevice/gdevice.h"

#include <gtest/gtest.h>

#include "services/gdevice/recording_device.h"

namespace {

// Checks the fixed answers of the null device, the swapping of the installed device, and the
// recording device's log of calls. The installed device is state shared by the whole program, so
// the first test needs none installed, and the second puts null back before it ends.
TEST(NullDevice, AnswersTheCapabilitiesOfASixteenColourSheet) {
    struct Case {
        std::int32_t key;
        std::int32_t value;
    };
    // Key 999 is in no table and shows that an unknown key answers 0.
    const Case cases[] = {{GDEV_KEY_COLOUR_COUNT, 16},
                          {GDEV_KEY_ARCS, 0},
                          {GDEV_KEY_VIEWING, 1},
                          {GDEV_KEY_SLOT_COUNT, 50},
                          {GDEV_KEY_EXTENT_X, 297},
                          {GDEV_KEY_EXTENT_Y, 210},
                          {999, 0}};
    for (const Case& c : cases) EXPECT_EQ(gdevice().capability(c.key), c.value) << c.key;
    // Starting from -1 shows that the query really writes its 0.
    std::int32_t answer = -1;
    const std::int32_t style = 3;
    gdevice().style_query(&style, &answer);
    EXPECT_EQ(answer, 0);  // no hardware patterns: every style is dashed in software
    std::int32_t words[3] = {5, 6, 7};
    gdevice().inquiry(gdev_inquiry::e, 3, words);
    EXPECT_EQ(words[0] + words[1] + words[2], 0);
    EXPECT_EQ(device_entity_start(), 0);
}

TEST(Devices, InstallAnswersThePreviousAndNullRestoresTheNullDevice) {
    recording_device first, second;
    // Null as the previous device means the null device was in use.
    EXPECT_EQ(gdevice_install(&first), nullptr);
    EXPECT_EQ(&gdevice(), &first);
    EXPECT_EQ(gdevice_install(&second), &first);
    const std::int32_t word = 42;
    gdev_attr_from_table(&word);
    EXPECT_EQ(device_entity_start(), 0);
    // The first device was replaced before the calls were made, so only the second may have
    // recorded them.
    EXPECT_TRUE(first.calls.empty());
    EXPECT_EQ(second.calls,
              (std::vector<gdev_call>{{"attr_from_table", {42}, ""}, {"entity_start", {}, ""}}));
    // The layer keeps a bare pointer, so the local devices must be uninstalled before they go out
    // of scope.
    EXPECT_EQ(gdevice_install(nullptr), &second);
    EXPECT_EQ(gdevice().capability(GDEV_KEY_COLOUR_COUNT), 16);
}

TEST(RecordingDeviceCalls, AnswersWhatItIsToldAndKeepsCurveRecords) {
    recording_device device;
    device.capabilities[GDEV_KEY_ARCS] = 1;
    EXPECT_EQ(device.capability(GDEV_KEY_ARCS), 1);
    EXPECT_EQ(device.capability(GDEV_KEY_COLOUR_COUNT), 16);  // the null device's otherwise
    // The layout curve_put expects of a line record: the kind word 2, then two ends of three
    // floats each.
    const struct {
        std::int32_t kind;
        float values[6];
    } curve = {2, {1, 2, 3, 4, 5, 6}};
    const std::int32_t value = 9;
    device.curve_put(&curve, &value);
    // The log holds the record and the value as one row of doubles: the kind, the six coordinates,
    // then 9. Small whole numbers convert from float exactly, so comparing for equality works.
    EXPECT_EQ(device.named("curve_put").at(0).values,
              (std::vector<double>{2, 1, 2, 3, 4, 5, 6, 9}));
}

}  // namespace
