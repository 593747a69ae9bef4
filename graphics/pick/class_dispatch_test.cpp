// Drawing an entity by its class: the dispatch table's classes without a handler, the classes
// that are never drawn, and the compound entity drawn through its render session, on entities of
// the entity database with the recording device.
#include "graphics/pick/class_dispatch.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>

#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/primitive.h"
#include "services/kernel/kernel.h"
#include "access/access.h"
#include "access/compound.h"
#include "graphics/pick/entity_list_draw.h"
#include "runtime/report.h"

namespace {

using point = std::array<double, 3>;

class ClassDispatch : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        (void)display_test::displayed_entity(CLASS_LINE.value);  // the library
        // The display pass's routines, which a render session draws through.
        static const bool installed = [] {
            primitive_callbacks_install();
            return true;
        }();
        (void)installed;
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

// A compound entity is visible without a point of its own when its render session ran (a group);
// a declared group is refused with a warning and nothing of it shows. Its point is 0 either way.
TEST_F(ClassDispatch, ACompoundEntityIsDrawnThroughItsRenderSession) {
    struct compound_case {
        const char* what;
        std::int32_t subtype, status, hit, warnings;
    };
    const compound_case cases[] = {
        {"a group", COMPOUND_GROUP, PICK_STATUS_NO_POINT, 1, 0},
        {"a declared group", COMPOUND_GROUP_DECLARED, PICK_STATUS_NONE, 0, 1},
    };
    (void)entitydb_test::model_current("compounds");  // the current model
    for (const compound_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A compound entity of a kernel body, of the case's subtype.
        const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
        std::int32_t body = 0;
        ASSERT_EQ(kernel_block_make(corner, size, &body), KERNEL_OK);
        entity_tag tag = 0;
        class70_group_from_body(body, &tag);
        entity_subtype_set(&tag, &c.subtype);
        std::int32_t displayable = 0, state = 0;
        (void)pick_state_load(&tag, &displayable, &state);
        Result r{{9, 9, 9}, -1, -1};
        EXPECT_EQ(display_test::warnings_during([&] {
                      (void)pick_entity_by_class(tag, CLASS_COMPOUND.value, r.at.data(), &r.status,
                                                 &r.hit);
                  }),
                  c.warnings);
        EXPECT_EQ(r.at, (point{0, 0, 0}));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.hit, c.hit);
    }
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

// One pass of the dispatch over an entity of every class that has a handler, as the database
// makes it (of subtypes 0 and 1, with none of its geometry): every class is drawn by its own
// handler, which answers a status of its contract and a hit of 0 or 1, or refuses the empty entity
// through the reporters (a reader of geometry the entity lacks); the handlers of the symbols,
// texts, triads, markers, tables, placements and planar compounds draw an empty entity without a
// refusal.
TEST_F(ClassDispatch, EveryClassWithAHandlerIsDrawnByIt) {
    (void)entitydb_test::model_current("every class");
    const std::set<std::int32_t> never_refused = {
        CLASS_PLACED_DEFINITION.value,   CLASS_GLYPH_TEXT.value,
        CLASS_PROPERTY_RECORD.value,     CLASS_TABLE_ENTRIES.value,
        CLASS_COORDINATE_SYSTEM.value,   CLASS_SCREEN_BOX.value,
        CLASS_VIEW_MARKER.value,         CLASS_SHAPE_SYMBOL.value,
        CLASS_SHAPE_SYMBOL.value + 2,    CLASS_GROUPED_LAST.value,
        CLASS_GROUPED_B_FIRST.value + 1, CLASS_GROUPED_B_LAST.value};
    std::int32_t drawn = 0;
    for (std::int32_t entity_class = PICK_CLASS_FIRST;
         entity_class < PICK_CLASS_FIRST + PICK_CLASS_TABLE_SIZE; ++entity_class) {
        if (pick_class_case(entity_class) == PICK_CASE_NONE) continue;
        for (const std::int32_t subtype : {0, 1}) {
            SCOPED_TRACE(entity_class * 10 + subtype);
            Result r{};
            const bool finished = guard_jump([&] { r = draw(entity_class, subtype); });
            if (!finished) {
                EXPECT_EQ(never_refused.count(entity_class), 0u);
                continue;
            }
            EXPECT_GE(r.status, PICK_STATUS_DRAWN);
            EXPECT_LE(r.status, PICK_STATUS_NONE);
            EXPECT_TRUE(r.hit == 0 || r.hit == 1);
            ++drawn;
        }
    }
    EXPECT_GE(drawn, 2 * static_cast<std::int32_t>(never_refused.size()));
}
}  // namespace
