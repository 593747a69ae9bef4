// Helpers shared by the display tests: a recording device installed and opened for one test, the
// code an operation reports and the warnings counted around a step.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/display/device.h"
#include "runtime/report.h"
#include "services/gdevice/recording_device.h"
#include "testsupport/raised.h"

namespace display_test {

using testsupport::raised;

// The warnings reported while the step ran.
template <typename Step>
std::int32_t warnings_during(Step&& step) {
    std::int32_t before = 0, errors = 0, generic = 0;
    error_counts(&before, &errors, &generic);
    step();
    std::int32_t after = 0;
    error_counts(&after, &errors, &generic);
    return after - before;
}

// A recording device installed for the test, opened with the given device state word (0 leaves
// it closed); the device applies no viewing, so the display side clips in software.
class RecordingDevice : public testing::Test {
protected:
    recording_device device;
    void open(std::int32_t state = 2) { device_is_open_set(state); }
    void SetUp() override {
        gdevice_install(&device);
        device_does_viewing_set(0);
    }
    void TearDown() override {
        gdevice_install(nullptr);
        device_is_open_set(0);
    }
};

}  // namespace display_test
