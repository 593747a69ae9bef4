// The handlers of groups, value pairs, nested blocks, the symbol classes that draw nothing and the
// application leader, through the class dispatch on a recording device (window [-10, 10]).
#include "graphics/pick/group_handlers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "app/application_records.h"
#include "entitydb/attr_values.h"
#include "entitydb/create.h"
#include "entitydb/records.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/curve_test_support.h"
#include "graphics/pick/terminator_marks.h"
#include "runtime/report.h"

namespace {

using pick_curve_test::distance;
using pick_curve_test::point;

class GroupHandlers : public pick_curve_test::CurveDrawing {
protected:
    void SetUp() override {
        CurveDrawing::SetUp();
        model = &pick_curve_test::shared_model();
    }
    struct Drawn {
        point at;
        std::int32_t status, hit;
    };
    static Drawn draw(entity_tag tag, model_class c, point start = {7, 7, 7}) {
        double at[3] = {start[0], start[1], start[2]};
        std::int32_t status = -1, hit = -1;
        EXPECT_EQ(pick_entity_by_class(tag, c.value, at, &status, &hit), 0);
        EXPECT_EQ(display_matrix_depth(), 0) << "the placement stack as it was";
        return {{at[0], at[1], at[2]}, status, hit};
    }
    entity_tag line(const std::vector<double>& ends) const {
        entity_tag tag = 0;
        line_create_plain(ends.data(), &tag);
        return tag;
    }
    static void members_put(entity_tag owner, const std::vector<entity_tag>& members) {
        const attribute_key key = access_keys::MEMBERS, inverse = attribute_key_inverse(key);
        const std::int32_t n = static_cast<std::int32_t>(members.size());
        std::int32_t first = 0;
        attr_append_refs(&owner, &key, &inverse, &n, members.data(), &first);
    }
    // An entity that carries display properties (colour, style and width), as a drawn class does.
    static entity_tag made(model_class c) {
        entity_type_flag_word_set(c.value,
                                  entity_type_flag_word(c.value) | TYPE_FLAG_PROPERTY_CLASS);
        return entity_create_in_container(entity_creation_context(), c.value, 0, 0);
    }
    const entitydb_test::Model* model = nullptr;
};

// Classes 85 and 89 draw nothing: the point of no point, status 0, hit 0.
TEST_F(GroupHandlers, TheSymbolClassesWithoutADrawingGiveNoPoint) {
    for (const model_class c : {CLASS_GROUPED_FIRST, model_class{CLASS_SHAPE_SYMBOL.value + 3}}) {
        SCOPED_TRACE(c.value);
        const Drawn d = draw(entitydb_test::make(*model, c.value), c);
        EXPECT_EQ(d.status, PICK_STATUS_DRAWN);
        EXPECT_EQ(d.hit, 0);
        EXPECT_EQ(d.at, (point{PICK_HIT_POINT_NONE, PICK_HIT_POINT_NONE, PICK_HIT_POINT_NONE}));
        EXPECT_TRUE(sent().empty());
    }
}

// A nested block is not drawn: point (0, 0, 0), status 0, hit 0, and one warning per call.
TEST_F(GroupHandlers, ANestedBlockWarnsOncePerCall) {
    const entity_tag nested = entitydb_test::make(*model, CLASS_NESTED.value);
    for (std::int32_t call = 1; call <= 2; ++call) {
        std::int32_t before = 0, errors = 0, generic = 0, after = 0;
        error_counts(&before, &errors, &generic);
        const Drawn d = draw(nested, CLASS_NESTED);
        error_counts(&after, &errors, &generic);
        EXPECT_EQ(after - before, 1);
        EXPECT_EQ(d.at, (point{0, 0, 0}));
        EXPECT_EQ(d.status, PICK_STATUS_DRAWN);
        EXPECT_EQ(d.hit, 0);
    }
}

// A value pair is drawn only under its pick option bit, which no device option sets: its segment
// across the window draws nothing and is not hit.
TEST_F(GroupHandlers, AValuePairIsNotDrawnWithoutItsOptionBit) {
    ASSERT_EQ(device_options_get().first_word & OPTION_VALUE_PAIRS, 0);
    const entity_tag pair = entitydb_test::make(*model, CLASS_VALUE_PAIR.value);
    entitydb_test::append_reals(pair, access_keys::REALS6, {-5, 0, 0, 5, 0, 0});
    const Drawn d = draw(pair, CLASS_VALUE_PAIR);
    EXPECT_EQ(d.hit, 0);
    EXPECT_EQ(d.status, PICK_STATUS_DRAWN);
    EXPECT_EQ(d.at, (point{7, 7, 7}));
    EXPECT_TRUE(sent().empty());
}

// The midpoint of a visible piece is its representative point.
TEST_F(GroupHandlers, ASegmentsPointIsTheMiddleOfItsVisiblePiece) {
    const double piece[6] = {-10, 2, 0, 4, 6, 0};
    const std::int32_t tag = 5;
    double at[3];
    pick_segment_midpoint_report(&tag, piece, at);
    EXPECT_EQ((point{at[0], at[1], at[2]}), (point{-3, 4, 0}));
}

// A group draws every member through the dispatch: a visible member sets hit and gives its point
// (the last visible one's), a member wholly outside draws nothing visible; a group without members
// gives hit 0, status 0 and the point untouched.
TEST_F(GroupHandlers, AGroupDrawsEachMemberAndTakesTheLastVisiblePoint) {
    const entity_tag group = entitydb_test::make(*model, CLASS_DRAWN_GROUP.value);
    const Drawn empty = draw(group, CLASS_DRAWN_GROUP);
    EXPECT_EQ(empty.hit, 0);
    EXPECT_EQ(empty.status, PICK_STATUS_DRAWN);
    EXPECT_EQ(empty.at, (point{7, 7, 7}));

    members_put(group, {line({-2, 1, 0, 2, 1, 0}), line({20, 20, 0, 30, 20, 0}),
                        line({-2, -3, 0, 2, -3, 0})});
    const Drawn d = draw(group, CLASS_DRAWN_GROUP);
    EXPECT_EQ(d.hit, 1);
    EXPECT_EQ(d.status, PICK_STATUS_DRAWN);
    EXPECT_LT(distance(d.at, {0, -3, 0}), 1e-12) << "the third member's middle";
    EXPECT_GE(sent().size(), 4u) << "both visible members drawn";

    const entity_tag outside = entitydb_test::make(*model, CLASS_DRAWN_GROUP.value);
    members_put(outside, {line({20, 20, 0, 30, 20, 0})});
    EXPECT_EQ(draw(outside, CLASS_DRAWN_GROUP).hit, 0);
}

// An application leader: marks at both ends (a closed arrowhead of size 2 each); a visible mark
// hits, and the point out is the first end as stored even when only the second end's mark shows.
// A kind-4 leader marks the end its mark entity names, and none without a mark entity. The
// polyline the marks open is closed again.
TEST_F(GroupHandlers, AnApplicationLeaderMarksItsEndsAndKeepsItsFirstEnd) {
    const application_marks arrow{0, 2.0, 0, 0.0, 0.5};
    struct Case {
        const char* what;
        std::int32_t kind;
        std::int32_t mark_kind;  // of the mark entity (kind 4); -1 for none
        double first_x;
        std::int32_t hit;
    };
    const Case cases[] = {
        {"both ends", 0, -1, 0, 1},
        {"first end outside", 0, -1, 40, 1},
        {"both outside", 0, -1, 40, 0},
        {"listed: second end", APPLICATION_LISTED_MARK, APPLICATION_MARK_SECOND_END, 40, 1},
        {"listed: first end", APPLICATION_LISTED_MARK, APPLICATION_MARK_FIRST_END, 40, 0},
        {"listed: none", APPLICATION_LISTED_MARK, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const entity_tag leader = made(CLASS_PARAMETRIC_CURVE);
        const double first[3] = {c.first_x, 1, 0};
        const double second[3] = {c.hit == 0 && c.kind == 0 ? 50.0 : 3.0, 2, 0};
        const double directions[2] = {0.0, 3.0};
        application_record_put(leader, c.kind, first, second, directions, arrow);
        if (c.mark_kind >= 0) {
            const entity_tag mark = made(CLASS_PARAMETRIC_CURVE);
            application_record_put(mark, c.mark_kind, first, first, directions, arrow);
            members_put(leader, {mark});
        }
        device.calls.clear();
        const Drawn d = draw(leader, CLASS_PARAMETRIC_CURVE);
        EXPECT_EQ(d.status, PICK_STATUS_DRAWN);
        EXPECT_EQ(d.hit, c.hit);
        EXPECT_EQ(d.at, (point{c.first_x, 1, 0}));
        EXPECT_EQ(mark_polyline_flag_get(), 1);
        if (c.kind == APPLICATION_LISTED_MARK && c.mark_kind < 0) {
            EXPECT_TRUE(sent().empty());
        }
    }
}

}  // namespace
