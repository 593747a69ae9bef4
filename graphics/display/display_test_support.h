// Helpers shared by the display tests: a recording device installed and opened for one test, the
// code an operation reports, the warnings counted around a step, and entities of the entity
// database to display.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/display/device.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/gdevice/recording_device.h"
#include "testsupport/raised.h"

namespace display_test {

using testsupport::raised;

// An entity of the entity database of the class and subtype, in a model of the test's own made
// the first time; records of its class carry properties, all 0.
inline entity_tag displayed_entity(std::int32_t class_code, std::int32_t subtype = 0) {
    static const entitydb_test::Model model = [] {
        mem_messages_register();
        library_init_all();
        return entitydb_test::model("displayed");
    }();
    entity_type_flag_word_set(class_code, TYPE_FLAG_PROPERTY_CLASS);
    return entitydb_test::make(model, class_code, subtype);
}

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
