// The layout commands' checks on a model of the entity database: a layout (class 62) named PLAN
// with views of member kinds 2 and 4 on it, another named ELEVATION; the messages each refusal
// hands over and their fixed lengths, the named walk over views and layouts, and the member kinds
// of the active layout.
#include "graphics/pick/layout_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/entity_names.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "graphics/display/viewing.h"
#include "runtime/report.h"
#include "services/system/counted_string.h"

namespace {

// The hook is a plain function with no context argument, so the texts it receives are collected
// here. A test that counts messages clears the vector before each call it checks.
std::vector<std::string> stopped;
void stop_seen(counted_string* message) {
    // The text is copied by its counted length, so the size compared later is the length handed
    // over and not the distance to a terminator.
    stopped.emplace_back(message->text, static_cast<std::size_t>(message->length));
}

counted_string counted(const std::string& text) {
    counted_string out{};
    counted_set(out, text);
    return out;
}

class LayoutChecks : public testing::Test {
protected:
    entitydb_test::Model model;
    entity_tag plan = 0, elevation = 0;
    // Both layouts exist before each test body runs, which makes PLAN and ELEVATION names already
    // taken. No layout is made active here; a test that needs one sets it itself.
    void SetUp() override {
        model = entitydb_test::model_current("layouts");
        set_current_second_raw(model.id);
        plan = named(CLASS_PLACED_MODEL.value, "PLAN");
        elevation = named(CLASS_PLACED_MODEL.value, "ELEVATION");
        stopped.clear();
        stop_hook_set(stop_seen);
    }
    void TearDown() override {
        // The hook and the active view are state outside the fixture. Left set, a later test's
        // messages would land in `stopped`, and the member kinds test could not start without an
        // active layout.
        stop_hook_set(nullptr);
        active_view_set(0, 0);
    }
    // Makes an entity of the class in the fixture's model and names it. An empty name skips the
    // naming call and leaves the entity without one.
    entity_tag named(std::int32_t class_code, const std::string& name) {
        const entity_tag tag = entitydb_test::make(model, class_code);
        const auto length = static_cast<std::int32_t>(name.size());
        if (length > 0) entity_name_set_ref(&tag, name.c_str(), &length);
        return tag;
    }
    // The check's answer for the name, and the one message of the length it hands over (none for
    // a length of 0).
    static void expect_check(std::int32_t (*check)(const counted_string*), const std::string& text,
                             std::int32_t answer, std::int32_t message_length) {
        // Messages of the case before would otherwise count towards this one, and the test for
        // exactly one message would fail.
        stopped.clear();
        const counted_string name = counted(text);
        EXPECT_EQ(check(&name), answer);
        if (message_length == 0) {
            EXPECT_TRUE(stopped.empty());
            return;
        }
        // A fatal failure returns from this helper only, so stopped[0] is never read from an empty
        // vector while the caller's loop goes on with its next case.
        ASSERT_EQ(stopped.size(), 1u);
        EXPECT_EQ(static_cast<std::int32_t>(stopped[0].size()), message_length);
    }
    // A view of the member kind on the layout.
    void member(entity_tag layout, std::int32_t kind) {
        // Two writes make a member: the layout gets a row that refers to the view with a placement
        // of zeros, and the kind goes into the first integer row of the view itself, not of the
        // layout.
        const entity_tag view = entitydb_test::make(model, CLASS_VIEW.value);
        const double placement[3] = {};
        entity_row_add_reals(&layout, &view, placement);
        first_row_ints_write(view, access_keys::INTS, &kind);
    }
};

// A space and an asterisk are refused as characters, while a period, a hyphen and digits pass.
// PLAN is well formed and fails only because the fixture has already named a layout so.
TEST_F(LayoutChecks, ANewNameIsRefusedWhenEmptyMalformedOrTaken) {
    const struct {
        std::string name;
        std::int32_t answer;
        std::int32_t message_length;  // 0: no message
    } cases[] = {
        {"", 0, LAYOUT_MESSAGE_NEW_NO_NAME},
        {"SEC TION", 0, LAYOUT_MESSAGE_NEW_BAD_CHAR},
        {"A*B", 0, LAYOUT_MESSAGE_NEW_BAD_CHAR},
        {"PLAN", 0, LAYOUT_MESSAGE_NEW_TAKEN},
        {"SECTION.3", 1, 0},
        {"SECTION-2", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_check(layout_name_check_new, c.name, c.answer, c.message_length);
    }
    // The loop compares against the constants, so a constant changed together with its message
    // would still pass there. The literal lengths pin the values themselves.
    EXPECT_EQ(LAYOUT_MESSAGE_NEW_NO_NAME, 48);
    EXPECT_EQ(LAYOUT_MESSAGE_NEW_BAD_CHAR, 56);
    EXPECT_EQ(LAYOUT_MESSAGE_NEW_TAKEN, 49);
}

// Unlike the check for a new name, this one accepts an empty name. PLAN passes because it is the
// active layout's own name, while ELEVATION belongs to the other layout and is refused.
TEST_F(LayoutChecks, TheActiveLayoutMayKeepItsOwnNameButNotTakeAnothers) {
    // The check is given only the new name; which layout is being renamed comes from the active
    // view, so this must be set first.
    active_view_set(1, plan);
    const struct {
        std::string name;
        std::int32_t answer;
        std::int32_t message_length;
    } cases[] = {
        {"", 1, 0},
        {"PLAN", 1, 0},
        {"NEW", 1, 0},
        {"ELEVATION", 0, LAYOUT_MESSAGE_RENAME_TAKEN},
        {"EL?", 0, LAYOUT_MESSAGE_RENAME_BAD_CHAR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_check(layout_name_check_rename, c.name, c.answer, c.message_length);
    }
    EXPECT_EQ(LAYOUT_MESSAGE_RENAME_BAD_CHAR, 58);
    EXPECT_EQ(LAYOUT_MESSAGE_RENAME_TAKEN, 51);
}

// A value of 0 or below is refused. Either of the first two adds one part of 35 characters, either
// of the last two one of 37. With v = -1 and s = 0 both parts follow the prefix in a single
// message: 19 + 35 + 37 = 91.
TEST_F(LayoutChecks, ASizeCheckNamesTheSheetTheScalesOrBoth) {
    const std::string prefix = "Layout not changed:";
    // The expected lengths and the substr below use 19 directly, so the test stops here if the
    // prefix has another length.
    ASSERT_EQ(static_cast<std::int32_t>(prefix.size()), LAYOUT_MESSAGE_SIZE_PREFIX);
    const struct {
        double v, u, w, s;
        std::int32_t answer;
        std::int32_t length;
    } cases[] = {
        {1, 1, 1, 1, 1, 0},       {1, 1, 0, 1, 0, 19 + 37},  {1, 1, 1, -2, 0, 19 + 37},
        {0, 1, 1, 1, 0, 19 + 35}, {1, -1, 1, 1, 0, 19 + 35}, {-1, 1, 1, 0, 0, 19 + 35 + 37},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " " << c.u << " " << c.w << " " << c.s);
        stopped.clear();
        EXPECT_EQ(layout_size_check(&c.v, &c.u, &c.w, &c.s), c.answer);
        if (c.answer == 1) {
            EXPECT_TRUE(stopped.empty());
            continue;
        }
        ASSERT_EQ(stopped.size(), 1u);
        EXPECT_EQ(static_cast<std::int32_t>(stopped[0].size()), c.length);
        EXPECT_EQ(stopped[0].substr(0, 19), prefix);
    }
}

TEST_F(LayoutChecks, TheNamedWalkVisitsTheViewsOrTheLayoutsOfTheModel) {
    const entity_tag front = named(CLASS_VIEW.value, "FRONT");
    const entity_tag top = named(CLASS_VIEW.value, "TOP");
    // Walks one kind, 1 for views and 2 for layouts, until the entity comes back as 0. Results are
    // gathered in sets, so the order of the visits is not part of the expectation.
    const auto walk = [](std::int32_t kind) {
        std::set<std::string> names;
        std::set<entity_tag> entities;
        char buffer[ENTITY_NAME_READ_LIMIT];
        entity_tag entity = 0;
        layout_named_first(&kind, buffer, &entity);
        while (entity != 0) {
            entities.insert(entity);
            std::int32_t length = 0, found = 0;
            // The name is read from the entity itself instead of being taken from what the walk
            // left in the buffer, so names and entities are known to belong together.
            entity_name_get(entity, buffer, &length, &found);
            names.insert(std::string(buffer, static_cast<std::size_t>(length)));
            layout_named_next(buffer, &entity);
        }
        return std::pair{names, entities};
    };
    const auto [view_names, views] = walk(1);
    EXPECT_EQ(view_names, (std::set<std::string>{"FRONT", "TOP"}));
    EXPECT_EQ(views, (std::set<entity_tag>{front, top}));
    const auto [layout_names, layouts] = walk(2);
    EXPECT_EQ(layout_names, (std::set<std::string>{"PLAN", "ELEVATION"}));
    EXPECT_EQ(layouts, (std::set<entity_tag>{plan, elevation}));
    // The walk's end leaves the next call at the end.
    char buffer[ENTITY_NAME_READ_LIMIT];
    // Starting from a value other than 0 shows that the call itself writes the 0; an entity left
    // untouched would fail.
    entity_tag entity = 1;
    layout_named_next(buffer, &entity);
    EXPECT_EQ(entity, 0u);
}

TEST_F(LayoutChecks, TheMemberKindsOfTheActiveLayout) {
    member(plan, MEMBER_KIND_PRIMARY);
    member(plan, MEMBER_KIND_FURTHER);
    member(elevation, MEMBER_KIND_FURTHER_B);
    // Members are already placed on both layouts, so the 0 comes from the lack of an active layout
    // and not from an empty one.
    EXPECT_EQ(view_list_has_kind_4(), 0) << "no active layout";
    active_view_set(1, plan);
    EXPECT_EQ(view_list_has_kind_4(), 1);
    EXPECT_EQ(view_list_has_kind_5(), 0);
    // Only the active layout changes here, and both answers swap, so they must follow the layout
    // active at the time of the call.
    active_view_set(1, elevation);
    EXPECT_EQ(view_list_has_kind_4(), 0);
    EXPECT_EQ(view_list_has_kind_5(), 1);
}

}  // namespace
