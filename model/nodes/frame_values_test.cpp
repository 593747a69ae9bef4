// Datum values moved with a rigid motion on the real entity database and store: the entity's
// point, direction, frame and axis as moved, their copies in the node's definition, and the
// session's lists of the nodes moved.
#include <gtest/gtest.h>

#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "model/nodes/node_predicates.h"
#include "model/nodes/nodes_test_support.h"
#include "services/shared/entity_values.h"

namespace {

using Values = std::vector<double>;

// A quarter turn about z, then a shift by (1, 2, 3): points (x, y, z) go to (1 - y, 2 + x, 3 + z),
// directions to (-y, x, z).
constexpr double QUARTER_TURN[12] = {0, -1, 0, 1, 0, 0, 0, 0, 1, 1, 2, 3};

// Each test gives an entity raw values, ties it to a node whose type name selects the behaviour,
// applies the quarter turn, and reads back three places: the entity, the node's definition and the
// session's lists.
class FrameValues : public nodes_test::CurrentContainer {
protected:
    void SetUp() override {
        CurrentContainer::SetUp();
        moved_clear();
        // SetUp runs for each test, but the static makes the class only once per process; the
        // member just takes its id. The 25 words are the definition's first word plus twelve
        // doubles of two words each, the largest copy made.
        static const class_id definition_class =
            class_define("moved_values_definition", CLASS_NONE, 25);
        definition_class_ = definition_class;
    }
    // Starts the session's lists of moved nodes afresh (a list left by an earlier test may name
    // objects of a store started again since).
    static void moved_clear() {
        persistent_object* session = session_record_get();
        // A zero word is read by moved() as an empty list.
        for (std::int32_t word : {SESSION_MOVED_FRAME_VALUES, SESSION_MOVED_AXES})
            object_word_set(session, word, 0);
    }
    // The type name decides which values move and whether they are copied, so it is the only thing
    // that differs between the nodes made here.
    persistent_object* datum(const char* type) {
        persistent_object* node = new_node();
        node_type_name_set(node, type);
        object_word_set(node, NODE_DEFINITION, object_id(object_create(definition_class_)));
        return node;
    }
    static Values definition_values(persistent_object* node, std::int32_t count) {
        const persistent_object* definition = object_ref(node, NODE_DEFINITION);
        Values out;
        // The same layout that definition_copy writes: word 1 for the first double, then every
        // second word.
        for (std::int32_t k = 0; k < count; ++k)
            out.push_back(object_double(definition, 1 + 2 * k));
        return out;
    }
    static std::vector<persistent_object*> moved(std::int32_t word) {
        persistent_object* head = object_at(object_word(session_record_get(), word));
        std::vector<persistent_object*> out;
        // The list is walked by index until an entry comes back null, so its order is kept.
        for (std::int32_t k = 0; head != nullptr && object_list_at(head, k) != nullptr; ++k)
            out.push_back(object_list_at(head, k));
        return out;
    }
    static void expect_near(const Values& got, const Values& want, const char* what) {
        // The size check comes first because the loop indexes both vectors by the length of the
        // first. A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_EQ(got.size(), want.size()) << what;
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << what;
    }
    class_id definition_class_ = CLASS_NONE;
};

TEST_F(FrameValues, PointDirectionAndFrameMoveAndAreCopiedIntoTheDefinition) {
    const entity_tag entity = entitydb_test::make(container_, 10);
    // The point (1, 0, 0) goes to (1 - 0, 2 + 1, 3 + 0) = (1, 3, 3). The direction (2, 0, 0) turns
    // to (0, 2, 0) and is cut to (0, 1, 0).
    entitydb_test::append_reals(entity, access_keys::REALS6, {1, 0, 0, 2, 0, 0});
    // The third axis has length two on purpose: the turn about z leaves its direction alone, so
    // only the scaling to unit length changes it, to (0, 0, 1).
    entitydb_test::append_reals(entity, access_keys::FRAME, {1, 0, 0, 0, 1, 0, 0, 0, 2});
    persistent_object* node = datum("DATUM_FRAME_DEFINED");
    node_frame_value_transform(node, entity, QUARTER_TURN);
    double point_direction[6], frame[9];
    value_to_double(entity, point_direction);
    value_pair_eval(entity, frame);
    expect_near(Values(point_direction, point_direction + 6), {1, 3, 3, 0, 1, 0},
                "the point moves, the direction turns and becomes unit length");
    expect_near(Values(frame, frame + 9), {0, 1, 0, -1, 0, 0, 0, 0, 1}, "each axis turns, unit");
    expect_near(definition_values(node, 12), {1, 3, 3, 0, 1, 0, -1, 0, 0, 0, 0, 1},
                "the moved point and the three axes, after the definition's first word");
    // The first word is still zero, which shows that the copy starts after it.
    EXPECT_EQ(object_word(object_ref(node, NODE_DEFINITION), 0), 0u);
    EXPECT_EQ(moved(SESSION_MOVED_FRAME_VALUES), std::vector<persistent_object*>{node});
    EXPECT_TRUE(moved(SESSION_MOVED_AXES).empty());
}

TEST_F(FrameValues, AxisMovesAsTwoPointsOneUnitApart) {
    const entity_tag entity = entitydb_test::make(container_, 196);
    // The points lie four apart, so the direction has to be scaled: (0, 4, 0) turns to (-4, 0, 0)
    // and becomes (-1, 0, 0). The first point goes to (1, 3, 4), and adding the unit direction
    // gives (0, 3, 4) for the second.
    entitydb_test::append_reals(entity, access_keys::POINTS, {1, 0, 1, 1, 4, 1});
    persistent_object* node = datum("DATUM_AXIS_DEFINED");
    node_frame_value_transform(node, entity, QUARTER_TURN);
    double points[6];
    class196_points_get(&entity, points);
    expect_near(Values(points, points + 6), {1, 3, 4, 0, 3, 4},
                "the first point moved, the second one unit along the turned direction");
    expect_near(definition_values(node, 6), {1, 3, 4, 0, 3, 4}, "the two points copied");
    EXPECT_EQ(moved(SESSION_MOVED_AXES), std::vector<persistent_object*>{node});
    EXPECT_TRUE(moved(SESSION_MOVED_FRAME_VALUES).empty());
}

TEST_F(FrameValues, TypesDecideWhatMovesAndWhatIsCopied) {
    // The third name contains both of the first two and therefore triggers both moves; the last
    // contains neither. None has the DEFINED ending used in the tests above, so no definition is
    // written.
    const struct {
        const char* type;
        bool values_move, axis_moves;
    } cases[] = {
        {"DATUM_FRAME", true, false},
        {"DATUM_AXIS", false, true},
        {"DATUM_FRAME_DATUM_AXIS", true, true},
        {"PLANE", false, false},
    };
    for (const auto& c : cases) {
        // All cases share one session, so without this the counts below would include nodes from
        // earlier cases.
        moved_clear();
        // A zero direction stays zero: only a direction of some length is made unit length.
        const entity_tag entity = entitydb_test::make(container_, 196);
        entitydb_test::append_reals(entity, access_keys::REALS6, {0, 0, 0, 0, 0, 0});
        // When the axis moves, the origin goes to (1, 2, 3). The direction (2, 0, 0) turns to (0,
        // 2, 0), becomes (0, 1, 0), and puts the second point at (1, 3, 3).
        entitydb_test::append_reals(entity, access_keys::POINTS, {0, 0, 0, 2, 0, 0});
        persistent_object* node = datum(c.type);
        node_frame_value_transform(node, entity, QUARTER_TURN);
        double point_direction[6], points[6];
        value_to_double(entity, point_direction);
        class196_points_get(&entity, points);
        expect_near(Values(point_direction, point_direction + 6),
                    c.values_move ? Values{1, 2, 3, 0, 0, 0} : Values(6, 0.0), c.type);
        expect_near(Values(points, points + 6),
                    c.axis_moves ? Values{1, 2, 3, 1, 3, 3} : Values{0, 0, 0, 2, 0, 0}, c.type);
        // Twelve doubles cover the longer of the two possible copies, so a stray write from either
        // move would show.
        expect_near(definition_values(node, 12), Values(12, 0.0), "no copy without k or m");
        EXPECT_EQ(moved(SESSION_MOVED_FRAME_VALUES).size(), c.values_move ? 1u : 0u) << c.type;
        EXPECT_EQ(moved(SESSION_MOVED_AXES).size(), c.axis_moves ? 1u : 0u) << c.type;
    }
}

// No node is made for this entity, so the lookup from entity to node finds none and the call
// returns before any value is read.
TEST_F(FrameValues, AnEntityWithoutNodeIsLeftAlone) {
    const entity_tag entity = entitydb_test::make(container_, 196);
    entitydb_test::append_reals(entity, access_keys::POINTS, {1, 0, 1, 1, 4, 1});
    const std::uint32_t handle = entity;
    entity_frame_value_transform(&handle, QUARTER_TURN);
    double points[6];
    class196_points_get(&entity, points);
    // Compared exactly, without the tolerance used elsewhere, because values that were never
    // rewritten must come back unchanged.
    EXPECT_EQ(Values(points, points + 6), (Values{1, 0, 1, 1, 4, 1}));
    EXPECT_TRUE(moved(SESSION_MOVED_AXES).empty());
}

}  // namespace
