// Helpers shared by the display tests: a recording device installed and opened for one test, the
// code an operation reports, the warnings counted around a step, and entities of the entity
// database to display, with the text items and text attribute record of an annotation block.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/display/device.h"
#include "graphics/display/display_records.h"
#include "graphics/text_views/text_views.h"
#include "graphics/display/primitive.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/gdevice/recording_device.h"
#include "startup/startup.h"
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

// Readies the display library for compound bodies: a compound body entity keeps its occurrences in
// its instance's slot set, and the library's start-up gives a slot to each type flagged so; the
// primitive callbacks are installed once.
inline void compound_library_prepare() {
    const auto flag_compound = [] {
        entity_type_flag_word_set(CLASS_COMPOUND.value,
                                  TYPE_FLAG_REFRESH_OWNER | TYPE_FLAG_PROPERTY_CLASS);
    };
    flag_compound();
    (void)displayed_entity(CLASS_COMPOUND.value);  // the library
    flag_compound();
    static const bool installed = [] {
        primitive_callbacks_install();
        return true;
    }();
    (void)installed;
}

// An entity of the model named by the text (no name when it is empty) that lists rows new view
// entities, as the display's named lists and owners do.
inline entity_tag named_list_entity(const entitydb_test::Model& model, const char* name,
                                    std::int32_t rows) {
    entity_tag tag = 0;
    entity_create_fixed_a(&tag);
    const std::int32_t length = static_cast<std::int32_t>(std::strlen(name));
    if (length > 0) entity_name_set_ref(&tag, name, &length);
    const double placement[3] = {};
    for (std::int32_t k = 0; k < rows; ++k) {
        const entity_tag element = entitydb_test::make(model, CLASS_VIEW.value);
        entity_row_add_reals(&tag, &element, placement);
    }
    return tag;
}

// A text item of an annotation block: its lines, its words and its ten metrics (base height 1,
// angle 0, at the origin, a box 10 wide and 1 high whose top is 1 above the position, factors 1).
struct TextItem {
    std::vector<std::string> lines;
    std::int32_t justification = 0;
    std::int32_t font = 1;
    std::int32_t alignment = 0;
    double metrics[10] = {1.0, 0.0, 0.0, 0.0, 10.0, 1.0, 1.0, 1.0, 1.0, 1.0};
};
inline void text_item_add(entity_tag block, const TextItem& item) {
    annotation_text_item words = {item.justification, item.font, item.alignment, {}};
    std::copy(item.metrics, item.metrics + 10, words.metrics);
    std::vector<const char*> lines;
    for (const std::string& line : item.lines) lines.push_back(line.c_str());
    annotation_text_item_append(&block, &words, static_cast<std::int32_t>(lines.size()),
                                lines.data());
}
// The settings of a block's text attribute record that the text layout acts on; the rest is 0.
struct TextAttrs {
    double line_pitch = 1.0;
    std::int32_t frame_mode = 0;
    std::int32_t corner_mode = 0;
    double arc_tolerance = 0.0;
};
inline void text_attrs_put(entity_tag block, const TextAttrs& a) {
    const std::int32_t ints[ANNOTATION_TEXT_ATTR_INTS] = {a.frame_mode, a.corner_mode};
    const double reals[ANNOTATION_TEXT_ATTR_REALS] = {a.line_pitch, a.arc_tolerance};
    annotation_text_attrs_put(&block, ints, reals);
}
// A class-25 block of one text item and its text attribute record.
inline entity_tag text_block(const TextItem& item, const TextAttrs& attrs = {}) {
    const entity_tag block = displayed_entity(25);
    text_item_add(block, item);
    text_attrs_put(block, attrs);
    return block;
}

// The slot looks straight down the z axis at unit scale, without translation, through the
// window (x min, x max, y min, y max), and keeps a table of display records.
inline void plain_view_slot(std::int32_t slot, const double window[4]) {
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, origin[3] = {}, scale = 1.0;
    view_set_rotation(&slot, identity);
    view_set_translation(&slot, origin);
    view_set_scale(&slot, &scale);
    view_set_window(&slot, window);
    display_record_table_create(slot);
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
