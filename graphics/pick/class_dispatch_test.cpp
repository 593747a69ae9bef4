// Drawing an entity by its class: the dispatch table's classes without a handler, the classes
// that are never drawn, and the compound entity drawn through its render session, on entities of
// the entity database with the recording device.
#include "graphics/pick/class_dispatch.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "entitydb/entity_classes.h"
#include "graphics/display/display_test_support.h"

namespace {

using point = std::array<double, 3>;

class ClassDispatch : public display_test::RecordingDevice {
protected:
    void TearDown() override {
        render_session_answer_set(0);
        RecordingDevice::TearDown();
    }
    struct Result {
        point at;
        std::int32_t status, hit;
    };
    // An entity of the class drawn; a class code the database has no class for draws a line's
    // tag under that code.
    static Result draw(std::int32_t entity_class, std::int32_t subtype = 0) {
        const bool made = entity_class >= CLASS_POINT.value && entity_class <= CLASS_LAST.value;
        const entity_tag tag =
            display_test::displayed_entity(made ? entity_class : CLASS_LINE.value, subtype);
        Result r{{9, 9, 9}, -1, -1};
        (void)pick_entity_by_class(tag, entity_class, r.at.data(), &r.status, &r.hit);
        return r;
    }
};

// A class outside 2 to 202, or one of the table without a handler, draws nothing: point 0, status
// PICK_STATUS_NONE, hit 0. Groups and instances are not drawn: status 0, hit 0, the point left.
TEST_F(ClassDispatch, ClassesWithoutAHandlerAndClassesNeverDrawn) {
    for (const std::int32_t entity_class : {0, 1, 4, 7, 200, 203}) {
        SCOPED_TRACE(entity_class);
        const Result r = draw(entity_class);
        EXPECT_EQ(r.at, (point{0, 0, 0}));
        EXPECT_EQ(r.status, PICK_STATUS_NONE);
        EXPECT_EQ(r.hit, 0);
    }
    for (const model_class never : {CLASS_GROUP, CLASS_INSTANCE}) {
        SCOPED_TRACE(never.value);
        const Result r = draw(never.value);
        EXPECT_EQ(r.at, (point{9, 9, 9}));
        EXPECT_EQ(r.status, PICK_STATUS_DRAWN);
        EXPECT_EQ(r.hit, 0);
    }
    EXPECT_NE(pick_class_case(CLASS_GROUP.value), pick_class_case(CLASS_INSTANCE.value))
        << "each has a case of its own";
    EXPECT_EQ(pick_class_case(CLASS_NOTE.value), pick_class_case(CLASS_DIMENSION.value));
    EXPECT_TRUE(device.calls.empty());
}

// A compound entity is visible without a point of its own when its render session ran; without a
// session nothing of it shows. Its point is 0 either way.
TEST_F(ClassDispatch, ACompoundEntityIsDrawnThroughItsRenderSession) {
    render_session_answer_set(1);
    Result r = draw(CLASS_COMPOUND.value, COMPOUND_CLASS_MEMBER);
    EXPECT_EQ(r.at, (point{0, 0, 0}));
    EXPECT_EQ(r.status, PICK_STATUS_NO_POINT);
    EXPECT_EQ(r.hit, 1);
    render_session_answer_set(0);
    r = draw(CLASS_COMPOUND.value, COMPOUND_CLASS_MEMBER);
    EXPECT_EQ(r.at, (point{0, 0, 0}));
    EXPECT_EQ(r.status, PICK_STATUS_NONE);
    EXPECT_EQ(r.hit, 0);
}

// Capture resumes only where a walk wants it and no device is open.
TEST_F(ClassDispatch, CaptureResumesOnlyWhenWantedWithoutADevice) {
    pick_capture_wanted_set(1);
    pick_capture_on_set(1);
    pick_capture_suspend();
    EXPECT_EQ(pick_capture_on(), 0);
    open();
    pick_capture_resume();
    EXPECT_EQ(pick_capture_on(), 0);
    device_is_open_set(0);
    pick_capture_resume();
    EXPECT_EQ(pick_capture_on(), 1);
    pick_capture_wanted_set(0);
    pick_capture_suspend();
    pick_capture_resume();
    EXPECT_EQ(pick_capture_on(), 0);
}

}  // namespace
