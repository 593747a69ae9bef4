// The batch display of a sheet of a model in the entity database: its states by mode, the host's
// update callback, the guard that leaves no flag set and nothing taken, and the nodes given to the
// sub-items of the sheet's members.
#include "graphics/display/batch_display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/cut_annotations.h"
#include "app/nodes.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/later_services.h"
#include "runtime/report.h"
#include "testsupport/raised.h"

namespace {

struct Seen {
    std::vector<std::int32_t> states;
    std::vector<std::uint8_t> deferred;
    std::int32_t answer = 1;
    bool nested = false;
    bool fail = false;
};
Seen seen;

// The update callback of each kind notes the kind (the update state) it was called for.
template <std::int32_t state>
std::int32_t update_seen(std::int32_t) {
    seen.states.push_back(state);
    seen.deferred.push_back(batch_display_deferred());
    if (seen.nested) {
        std::int32_t result = -1, flag = -1;
        batch_sheet_display({0, BATCH_MODE_FIRST, &result, &flag});  // returns at once
        EXPECT_EQ(result, -1);
    }
    if (seen.fail) report_error(__FILE__, __LINE__, "the host failed");
    return seen.answer;
}

class BatchDisplay : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("batch display");
        set_current_second_raw(model.id);
        seen = Seen{};
        display_update_callback_set(1, update_seen<1>);
        display_update_callback_set(2, update_seen<2>);
        display_update_callback_set(3, update_seen<3>);
        graphics_display_mode_store(0);
    }
    std::int32_t run(entity_tag sheet, std::int32_t mode, std::int32_t* flag = nullptr) {
        std::int32_t result = -1, ignored = 0;
        batch_sheet_display({sheet, mode, &result, flag != nullptr ? flag : &ignored});
        return result;
    }
    entitydb_test::Model model;
};

TEST_F(BatchDisplay, TheStateFollowsTheModeAndALaterDisplayIsDeferredUnderAGraphicsMode) {
    const struct {
        std::int32_t mode, graphics_mode, state;
        std::uint8_t deferred;
        std::int32_t flag;
    } cases[] = {{1, 0, 1, 0, 1}, {2, 0, 2, 0, 0}, {2, 2, 2, 1, 0},
                 {3, 2, 3, 0, 0}, {4, 0, 3, 0, 0}, {5, 0, 3, 0, 0}};
    for (const auto& c : cases) {
        seen.states.clear();
        seen.deferred.clear();
        graphics_display_mode_store(c.graphics_mode);
        std::int32_t flag = -1;
        EXPECT_EQ(run(0, c.mode, &flag), 1) << "the callback's answer";
        ASSERT_EQ(seen.states.size(), 1u) << c.mode;
        EXPECT_EQ(seen.states[0], c.state) << c.mode;
        EXPECT_EQ(seen.deferred[0], c.deferred) << c.mode << " " << c.graphics_mode;
        EXPECT_EQ(flag, c.flag) << c.mode;
        EXPECT_EQ(batch_display_active(), 0);
        EXPECT_EQ(batch_display_deferred(), 0);
    }
}

TEST_F(BatchDisplay, AModeOutsideOneToFiveAndAFailingHostLeaveNoFlagSet) {
    std::int32_t result = 0, flag = 0;
    EXPECT_NE(testsupport::raised([&] { batch_sheet_display({0, 6, &result, &flag}); }), 0);
    char file[256], text[4096];
    std::int32_t line = 0;
    last_error_get(file, &line, text);
    EXPECT_EQ(line, BATCH_MODE_REPORT_LINE);
    EXPECT_NE(std::strstr(text, "6"), nullptr) << text;
    EXPECT_EQ(batch_display_active(), 0);
    EXPECT_TRUE(seen.states.empty());

    // A failure of the host after the members were taken: raised again, nothing left behind.
    entity_tag sheet = entitydb_test::make(model, CLASS_VIEW.value);
    const entity_tag member = entitydb_test::make(model, CLASS_VIEW.value);
    const double placement[3] = {};
    entity_row_add_reals(&sheet, &member, placement);
    seen.fail = true;
    EXPECT_NE(testsupport::raised([&] { run(sheet, BATCH_MODE_LATER); }), 0);
    EXPECT_EQ(batch_display_active(), 0);
    EXPECT_EQ(batch_display_deferred(), 0);

    // A display asked for while one runs returns at once.
    seen = Seen{};
    seen.nested = true;
    run(sheet, BATCH_MODE_FIRST);
    EXPECT_EQ(seen.states.size(), 1u);
}

std::vector<std::uint32_t> attached;
void attach_seen(void*, std::uint32_t entity, std::uint8_t, const std::int32_t*) {
    attached.push_back(entity);
}

TEST_F(BatchDisplay, AZeroAnswerGivesANodeToEachSubItemNotShownYet) {
    // A sheet of two members; the first has two sub-items (one shown already), the second one.
    entity_tag sheet = entitydb_test::make(model, CLASS_VIEW.value);
    entity_tag members[2] = {entitydb_test::make(model, CLASS_VIEW.value),
                             entitydb_test::make(model, CLASS_VIEW.value)};
    const double placement[3] = {};
    std::vector<entity_tag> waiting;
    const std::int32_t states[3] = {0, 1, 2};
    for (std::int32_t k = 0; k < 3; ++k) {
        const entity_tag item =
            entity_create_in_container(model.tag, CLASS_PARAMETRIC_CURVE.value, 0, 0);
        param_record_create(item);
        (void)set_param_field(PARAM_RECORD_STATE, item, &states[k]);
        entity_row_add_reals(&members[k == 2 ? 1 : 0], &item, placement);
        if (states[k] != 1) waiting.push_back(item);
    }
    for (entity_tag& member : members) entity_row_add_reals(&sheet, &member, placement);
    init_module_600000_once();
    entity_event_listener_add(nullptr, 0, attach_seen, nullptr, nullptr, nullptr, nullptr);

    seen.answer = 1;
    run(sheet, BATCH_MODE_FIRST);
    EXPECT_TRUE(attached.empty()) << "a nonzero answer displays nothing itself";
    seen.answer = 0;
    run(sheet, BATCH_MODE_FIRST);
    EXPECT_EQ(std::vector<std::uint32_t>(attached.begin(), attached.end()),
              std::vector<std::uint32_t>(waiting.begin(), waiting.end()));
}

std::vector<std::int32_t> asked;
std::int32_t question_answer = 0;
std::int32_t question_seen(std::int32_t kind, const char*, std::int32_t) {
    asked.push_back(kind);
    return question_answer;
}

TEST_F(BatchDisplay, TheHostIsAskedAboutEachMemberOffTheSheetAndItsAnswerMakesAFirstDisplay) {
    // A sheet 100 wide and 50 high; each member's window is 10 x 10 about its origin, placed at
    // the case's x and at y 25. A member centred on the sheet comes to rest at its centre.
    entity_tag sheet = entitydb_test::make(model, CLASS_VIEW.value);
    const double size[2] = {50.0, 100.0};
    first_row_reals_write(sheet, access_keys::SHEET_SIZE, size);
    const double window[4] = {-5.0, 5.0, -5.0, 5.0};
    const double start[3] = {};
    for (int k = 0; k < 2; ++k) {
        const entity_tag member = entitydb_test::make(model, CLASS_VIEW.value);
        entity_row_add_reals(&sheet, &member, start);
        first_row_reals_write(member, access_keys::VIEW_STORED_WINDOW, window);
    }
    display_query_callback_set(question_seen);
    display_query_answer_set(1);
    const struct {
        double x;
        std::int32_t answer;
        std::size_t questions;
        std::int32_t state, flag;
        double x_after;
    } cases[] = {
        {30.0, 1, 0, 3, 0, 30.0},    // both members on the sheet: nothing asked
        {-20.0, 1, 2, 1, 1, 50.0},   // both off the sheet and the expected answer: centred
        {130.0, 0, 2, 3, 0, 130.0},  // off the sheet, another answer: the display stays
    };
    for (const auto& c : cases) {
        for (std::int32_t row = 1; row <= 2; ++row) {
            const double placement[3] = {c.x, 25.0, 0.0};
            entity_reals_put_at_b(&sheet, &row, placement);
        }
        question_answer = c.answer;
        asked.clear();
        seen.states.clear();
        std::int32_t flag = -1;
        run(sheet, 4, &flag);
        EXPECT_EQ(asked.size(), c.questions) << c.x << " " << c.answer;
        for (const std::int32_t kind : asked) EXPECT_EQ(kind, BATCH_QUERY_QUESTION);
        ASSERT_EQ(seen.states.size(), 1u);
        EXPECT_EQ(seen.states[0], c.state) << c.x << " " << c.answer;
        EXPECT_EQ(flag, c.flag) << c.x << " " << c.answer;
        for (std::int32_t row = 1; row <= 2; ++row) {
            double placement[3];
            entity_reals_get_at(&sheet, &row, placement);
            EXPECT_DOUBLE_EQ(placement[0], c.x_after) << c.x << " row " << row;
            EXPECT_DOUBLE_EQ(placement[1], 25.0) << c.x << " row " << row;
        }
    }
    display_query_callback_set(nullptr);
}

}  // namespace
