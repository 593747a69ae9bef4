// The rebuild of curve features on the real entity database, kernel and object store: profiles of
// line entities linked to the feature, the bodies they sweep or turn checked against the solids
// the motions enclose, the values written back, and after each failure the old body still the
// node's, kernel option 16 on and nothing the rebuild made left in the kernel or the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/curve_creation.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_testing.h"
#include "objdb/object_lists.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/curve_features.h"
#include "objdb/item_listing_testing.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "services/objstore/objstore_container.h"
#include "runtime/heap.h"
#include "objdb/model_records.h"
#include "services/features/curve_profiles.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_options.h"
#include "services/shared/model_links.h"

namespace {

using Point = std::array<double, 3>;
using Box = std::array<double, 6>;
// A quarter turn in radians. The turned cases use it as their second value, with a first value of
// 0.
constexpr double kQuarter = std::numbers::pi / 2;

// What a feature of a case is made of.
struct Feature {
    // Held as a double because the definition refers to a number object for it; `feature` stores
    // it through `value`. An offset form is its own kind, so the plain swept kind 1 has 101 beside
    // it.
    double kind = CURVE_VARIANT_SWEPT;
    // Stored as a bare word of the definition, unlike the kind, offset and the two values, which
    // are number objects.
    std::int32_t side = 0;
    double offset = 0.0;
    // The meaning follows the kind: start and end distances for a sweep, start and end angles in
    // radians for a turn, outer and inner radius for a tube. For a sweep or turn, equal values are
    // refused.
    double first = 0.0, second = 5.0;
    // The default is the normal of the plane z = 0, where `rectangle` draws its lines, so a case
    // that names no direction sweeps straight up from its profile.
    Point direction{0, 0, 1};              // words 16-18
    Point axis_point{}, axis_direction{};  // words 10-15
    std::vector<entity_tag> profile{};     // linked as the profile (set A)
    std::vector<entity_tag> path{};        // linked as the direction reference (set B)
    // Stays 0 except in the case whose candidate curves are the members of the linked item's
    // reference, which sets 1.
    std::uint32_t rows_from = 0;           // the definition's word 27
    // Matters to the answer as well as the result: an open profile is refused for a solid and
    // accepted for a sheet.
    bool old_solid = true;                 // the old body a block, else a sheet
};

// Builds a whole feature node from a `Feature` and reads back what a rebuild left: the body
// through the node's result word, the numbers through the definition. The kernel helpers expect
// their calls to succeed, so a failing query shows as a test failure of its own.
class CurveRebuild : public nodes_test::CurrentContainer {
protected:
    static entity_tag line(const Point& from, const Point& to) {
        entity_tag made = 0;
        line_entity_create(from.data(), to.data(), &made);
        return made;
    }
    // The lines round the rectangle of the corner and sizes at z = 0, or all but its last side.
    static std::vector<entity_tag> rectangle(double x, double y, double w, double h,
                                             bool open = false) {
        // The corners run round the rectangle: for (5, 0, 1, 1) they are (5,0), (6,0), (6,1) and
        // (5,1).
        const Point a{x, y, 0}, b{x + w, y, 0}, c{x + w, y + h, 0}, d{x, y + h, 0};
        // Each line starts where the one before it ends. The fourth, from d back to a, closes the
        // loop; without it three sides remain and the profile is open.
        std::vector<entity_tag> lines = {line(a, b), line(b, c), line(c, d)};
        if (!open) lines.push_back(line(d, a));
        return lines;
    }
    // Wraps a number in an object, since the definition's numeric words hold references.
    // `word_value` is the way back.
    persistent_object* value(double number) {
        persistent_object* made = object_create(param_value_class());
        object_double_set(made, NUMBERED_VALUE, number);
        return made;
    }
    // Fills three neighbouring words in x, y, z order, so the direction at word 16 takes words 16,
    // 17 and 18.
    void values(persistent_object* definition, std::int32_t word, const Point& p) {
        for (std::int32_t k = 0; k < 3; ++k) object_ref_set(definition, word + k, value(p[k]));
    }
    // A solid old body is the block itself; a sheet is made from the block's first face.
    static kernel_tag old_body(bool solid) {
        kernel_tag block = 0;
        const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
        if (solid) return block;
        std::int32_t sheet = 0, error = 0;
        kernel_entry_069(&faces[0], &sheet, &error);
        EXPECT_EQ(error, 0);
        // The caller gets just the sheet's tag, so the block has to be released here; it would
        // otherwise stay live with nothing referring to it.
        std::int32_t released = 0;
        kernel_entry_086(&block, &released);
        return sheet;
    }
    // Makes a fresh definition, entity, node and old body on each call, so cases share no feature
    // state. The entity ties them together: the profile and path are linked to its handle, and the
    // node stores that handle, which lets a rebuild given the node alone find its curves.
    persistent_object* feature(const Feature& f) {
        persistent_object* definition = object_create(profile_sweep_def_class());
        object_ref_set(definition, CURVE_DEFINITION_VARIANT, value(f.kind));
        object_ref_set(definition, CURVE_DEFINITION_OFFSET, value(f.offset));
        object_ref_set(definition, CURVE_DEFINITION_FIRST_VALUE, value(f.first));
        object_ref_set(definition, CURVE_DEFINITION_SECOND_VALUE, value(f.second));
        values(definition, CURVE_DEFINITION_DIRECTION, f.direction);
        values(definition, CURVE_DEFINITION_AXIS_POINT, f.axis_point);
        values(definition, CURVE_DEFINITION_AXIS_DIRECTION, f.axis_direction);
        // These two are written as plain words; wrapping them with `value` would put a reference
        // where a code is read.
        object_word_set(definition, CURVE_DEFINITION_SIDE, static_cast<std::uint32_t>(f.side));
        object_word_set(definition, CURVE_DEFINITION_LINK_ROWS, f.rows_from);
        const auto handle =
            static_cast<std::uint32_t>(entitydb_test::make(container_, CLASS_POINT.value));
        // The links are added in the order of the list, and an answer of 1 is expected for each
        // item.
        for (const entity_tag item : f.profile)
            EXPECT_EQ(model_link_add(MODEL_LINKS_SET_A, handle, item), 1);
        for (const entity_tag item : f.path)
            EXPECT_EQ(model_link_add(MODEL_LINKS_SET_B, handle, item), 1);
        persistent_object* node = new_node();
        node_type_name_set(node, type_name_curve_feature.text);
        object_ref_set(node, NODE_DEFINITION, definition);
        object_word_set(node, MODEL_NODE_ENTITY, handle);
        // The old body's tag goes in the same word that a successful rebuild replaces with the new
        // body's. A failed rebuild must leave it alone.
        object_word_set(node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(old_body(f.old_solid)));
        return node;
    }
    // The item's reference list names the reference, whose member list holds the members.
    static void references(entity_tag item, entity_tag reference,
                           const std::vector<entity_tag>& members) {
        // Two separate lists are filled: the item's list of references, then the reference's list
        // of members. Each append also passes the inverse key, so the relation can be followed
        // from the other end.
        const attribute_key grouped = attribute_key_table[KEY_SLOT_GROUPED];
        const attribute_key grouped_inverse = attribute_key_inverse(grouped);
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_refs(&item, &grouped, &grouped_inverse, &one, &reference, &first);
        const attribute_key key = access_keys::MEMBERS, inverse = attribute_key_inverse(key);
        // An empty member list gives a count of 0, so such a call adds the item's reference and no
        // members.
        const auto n = static_cast<std::int32_t>(members.size());
        attr_append_refs(&reference, &key, &inverse, &n, members.data(), &first);
    }

    static kernel_tag body_of(const persistent_object* node) {
        return static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
    }
    // Needs both a successful query and a flag of 1; a tag the kernel refuses to look up counts as
    // not live.
    static bool live(kernel_tag tag) {
        std::int32_t flag = 0;
        return kernel_entity_is_valid(tag, &flag) == 0 && flag == 1;
    }
    // The live kernel objects up to the highest tag the kernel has handed out so far.
    static std::vector<kernel_tag> live_tags() {
        // The list is made for its tag alone, which serves as the upper bound of the search. If it
        // gets tag 9, tags 1 to 8 are tried and the list itself is left out.
        std::int32_t probe = 0;
        EXPECT_EQ(kernel_list_create_checked(KERNEL_LIST_INTS, &probe), 0);
        std::vector<kernel_tag> tags;
        for (kernel_tag tag = 1; tag < probe; ++tag)
            if (live(tag)) tags.push_back(tag);
        // The list must go before returning. Left live, it would appear in the next call's answer,
        // and a comparison of tags before and after a rebuild would fail because of the helper.
        std::int32_t error = 0;
        kernel_entry_086(&probe, &error);
        return tags;
    }
    static std::int32_t option_16() {
        // Starts at -1, which is neither on nor off, so a read that writes nothing cannot pass for
        // either state.
        std::int32_t state = -1;
        double value = 0.0;
        EXPECT_EQ(kernel_option_get_checked(KERNEL_OPTION_GENERAL_SURFACES, &state, &value), 0);
        return state;
    }
    // The six numbers are the low corner followed by the high corner: a 2 by 3 profile swept from
    // 0 to 5 gives 0, 0, 0, 2, 3, 5.
    static Box box(kernel_tag body) {
        Box out{};
        std::int32_t error = -1;
        kernel_entry_094(&body, out.data(), &error);
        EXPECT_EQ(error, 0);
        return out;
    }
    // The error is not expected on here; if the call leaves the result untouched, -1 comes back
    // and misses any positive volume it is compared with.
    static double volume(kernel_tag body) {
        double out = -1;
        std::int32_t error = -1;
        kernel_body_volume(&body, &out, &error);
        return out;
    }
    static std::int32_t type(kernel_tag body) {
        std::int32_t out = 0;
        EXPECT_EQ(kernel_body_type_checked(body, &out), 0);
        return out;
    }
    static double word_value(const persistent_object* node, std::int32_t word) {
        const persistent_object* definition = object_ref(node, NODE_DEFINITION);
        const persistent_object* item = object_ref(definition, word);
        // An empty word reads as -99, which keeps it apart from a stored 0. The tube case expects
        // -99 in its written point and direction, while the sheet cases expect a direction of real
        // zeros.
        return item == nullptr ? -99.0 : param_value_get(item);
    }
    static Point word_vector(const persistent_object* node, std::int32_t word) {
        return {word_value(node, word), word_value(node, word + 1), word_value(node, word + 2)};
    }
};

// The volumes are worked out by hand. A 2 by 3 profile swept over 5 gives 30; with first 0, second
// 2 and offset 1 it fills z = 1 to 3 and gives 12. The turned profile has area 6 and its centre at
// x = 1, 4 from the axis, so a quarter turn gives 6 * 4 * pi/2. The tube is pi * (1 - 0.25) * 10.
TEST_F(CurveRebuild, TheBodyIsBuiltHandedOverAndItsValuesWrittenBack) {
    const struct {
        const char* what;
        Feature feature;
        double kind_after;
        std::int32_t type;
        double volume;
        Box box;
        Point written_point, written_direction;  // words 21-23 and 24-26
    } cases[] = {
        {"swept along its plane's normal from 0 to 5",
         {.profile = rectangle(0, 0, 2, 3)},
         1,
         KERNEL_SOLID,
         30,
         {0, 0, 0, 2, 3, 5},
         {0, 0, 1},
         {0, 0, 1}},
        {"an offset kind with no offset is written back as its plain kind",
         {.kind = 101, .profile = rectangle(0, 0, 2, 3)},
         1,
         KERNEL_SOLID,
         30,
         {0, 0, 0, 2, 3, 5},
         {0, 0, 1},
         {0, 0, 1}},
        {"an offset starts the sweep that far along",
         {.kind = 101, .offset = 2, .profile = rectangle(0, 0, 2, 3)},
         101,
         KERNEL_SOLID,
         30,
         {0, 0, 2, 2, 3, 7},
         {0, 0, 1},
         {0, 0, 1}},
        {"a plain kind with an offset becomes the offset kind",
         {.offset = 1, .first = 0, .second = 2, .profile = rectangle(0, 0, 2, 3)},
         101,
         KERNEL_SOLID,
         12,
         {0, 0, 1, 2, 3, 3},
         {0, 0, 1},
         {0, 0, 1}},
        {"side code 1 with a stored direction across the plane takes the reversed normal",
         {.side = 1, .direction = {1, 0, 0}, .profile = rectangle(0, 0, 2, 3)},
         1,
         KERNEL_SOLID,
         30,
         {0, 0, -5, 2, 3, 0},
         {0, 0, -1},
         {0, 0, -1}},
        {"values in falling order sweep the other way, the normal written reversed",
         {.first = 0, .second = -4, .profile = rectangle(0, 0, 2, 3)},
         1,
         KERNEL_SOLID,
         24,
         {0, 0, -4, 2, 3, 0},
         {0, 0, 1},
         {0, 0, -1}},
        {"a closed profile of a sheet sweeps into a sheet",
         {.profile = rectangle(0, 0, 2, 3), .old_solid = false},
         1,
         KERNEL_SHEET,
         0,
         {0, 0, 0, 2, 3, 5},
         {0, 0, 1},
         {0, 0, 0}},
        {"an open profile of a sheet is accepted",
         {.profile = rectangle(0, 0, 2, 3, true), .old_solid = false},
         1,
         KERNEL_SHEET,
         0,
         {0, 0, 0, 2, 3, 5},
         {0, 0, 1},
         {0, 0, 0}},
        {"a quarter turn about the axis x = 5 along y",
         {.kind = CURVE_VARIANT_TURNED,
          .first = 0,
          .second = kQuarter,
          .axis_point = {5, 0, 0},
          .axis_direction = {0, 1, 0},
          .profile = rectangle(0, 0, 2, 3)},
         CURVE_VARIANT_TURNED,
         KERNEL_SOLID,
         6 * 4 * kQuarter,
         {0, 0, 0, 5, 3, 5},
         {5, 0, 0},
         {0, 1, 0}},
        {"a tube of radii 1 and 0.5 along its path",
         {.kind = CURVE_VARIANT_TUBE,
          .first = 1,
          .second = 0.5,
          .path = {line({0, 0, 0}, {0, 0, 10})}},
         CURVE_VARIANT_TUBE,
         KERNEL_SOLID,
         std::numbers::pi * 0.75 * 10,
         {-1, -1, 0, 1, 1, 10},
         {-99, -99, -99},
         {-99, -99, -99}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        persistent_object* node = feature(c.feature);
        const kernel_tag old = body_of(node);
        // The option is switched off first, so finding it on afterwards shows that the rebuild
        // turned it on.
        ASSERT_EQ(kernel_option_set_checked(KERNEL_OPTION_GENERAL_SURFACES, 0, 0.0), 0);
        // Set to a value of the test's own choosing, so a rebuild that reset the mode to some
        // fixed other value would be caught.
        curve_build_mode = 7;
        std::int32_t status = -1;
        curve_feature_rebuild(node, &status);
        // Stops the test on failure, because the checks below read the new body and would
        // otherwise measure the old one.
        ASSERT_EQ(status, 0);
        const kernel_tag made = body_of(node);
        ASSERT_NE(made, old);
        EXPECT_FALSE(live(old)) << "the old body goes when the new one is handed over";
        EXPECT_EQ(type(made), c.type);
        // A volume of 0 in the table marks a sheet, which has none to measure. For solids the
        // tolerance is a thousandth of the expected volume, so 0.03 for 30.
        if (c.volume > 0) {
            EXPECT_NEAR(volume(made), c.volume, 1e-3 * c.volume);
        }
        const Box got = box(made);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], c.box[k], 1e-3) << k;
        // Compared exactly, since kinds are small whole numbers that a double holds without
        // rounding.
        EXPECT_EQ(word_value(node, CURVE_DEFINITION_VARIANT), c.kind_after);
        // For sweeps this point word holds a direction-like triple, for turns the axis point.
        // Values falling from 0 to -4 write (0,0,1) here and (0,0,-1) as the direction, while side
        // code 1 reverses both.
        const Point point = word_vector(node, CURVE_DEFINITION_WRITTEN_POINT);
        const Point direction = word_vector(node, CURVE_DEFINITION_WRITTEN_DIRECTION);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(point[k], c.written_point[k], 1e-9) << k;
            EXPECT_NEAR(direction[k], c.written_direction[k], 1e-9) << k;
        }
        EXPECT_EQ(option_16(), 1);
        EXPECT_EQ(curve_build_mode, 7) << "the build mode is put back";
        // Both are counts, so a sum of 0 means that no work scope remains in either state.
        EXPECT_EQ(work_scopes_open() + work_scopes_closed(), 0);
        EXPECT_FALSE(profile_candidates_started());
    }
}

// Each failure leaves the node its old body and the kernel and store as they were, and turns
// kernel option 16 on again.
TEST_F(CurveRebuild, EveryFailureKeepsTheOldBodyAndLeavesNothingMade) {
    // The two rectangles cover x = 0 to 2 and x = 5 to 7 and share no corner, so `both` holds two
    // separate closed profiles.
    const std::vector<entity_tag> left = rectangle(0, 0, 2, 3), right = rectangle(5, 0, 2, 3);
    std::vector<entity_tag> both = left;
    both.insert(both.end(), right.begin(), right.end());
    // Two rectangles among the rows of a reference that the linked item has; the linked item
    // itself is in neither.
    std::vector<entity_tag> rows = rectangle(0, 10, 2, 3);
    for (const entity_tag row : rectangle(5, 10, 2, 3)) rows.push_back(row);
    // Both lines lie well away from the rectangles. `holder` is the item the feature links;
    // `sketch` is the reference whose members are the eight rows.
    const entity_tag holder = line({20, 0, 0}, {21, 0, 0}), sketch = line({30, 0, 0}, {31, 0, 0});
    references(holder, sketch, rows);
    const struct {
        const char* what;
        Feature feature;
        std::int32_t status;
    } cases[] = {
        {"an open profile of a solid",
         {.profile = rectangle(0, 0, 2, 3, true)},
         CURVE_BODY_SOLID_TO_SHEET},
        {"no profile", {}, CURVE_PROFILE_NONE},
        {"a direction of no length",
         {.direction = {0, 0, 0}, .profile = rectangle(0, 0, 2, 3)},
         CURVE_DIRECTION_NONE},
        {"the same two values of a sweep",
         {.first = 2, .second = 2, .profile = rectangle(0, 0, 2, 3)},
         CURVE_VALUES_EQUAL_SWEPT},
        {"the same two values of a turn",
         {.kind = CURVE_VARIANT_TURNED,
          .first = 1,
          .second = 1,
          .axis_point = {5, 0, 0},
          .axis_direction = {0, 1, 0},
          .profile = rectangle(0, 0, 2, 3)},
         CURVE_VALUES_EQUAL_TURNED},
        {"a tube whose inner radius is above its outer",
         {.kind = CURVE_VARIANT_TUBE,
          .first = 0.5,
          .second = 1,
          .path = {line({0, 0, 0}, {0, 0, 10})}},
         CURVE_VALUES_INCONSISTENT},
        {"a tube without a path",
         {.kind = CURVE_VARIANT_TUBE, .first = 1, .second = 0.5},
         CURVE_REFERENCE_NONE},
        {"two candidate profiles and no reference to choose by",
         {.profile = both},
         CURVE_PROFILE_AMBIGUOUS},
        {"no candidate holds the linked item",
         {.profile = {holder}, .rows_from = 1},
         CURVE_PROFILE_NOT_LINKED},
        {"a turn about an axis that crosses the profile",
         {.kind = CURVE_VARIANT_TURNED,
          .first = 0,
          .second = kQuarter,
          .axis_point = {1, 0, 0},
          .axis_direction = {0, 1, 0},
          .profile = rectangle(0, 0, 2, 3)},
         CURVE_BUILD_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        persistent_object* node = feature(c.feature);
        const kernel_tag old = body_of(node);
        // The kernel names the surfaces of the old body's faces when they are first asked for:
        // they are the old body's, asked for here before the count.
        body_face_option_check(old);
        // Taken after the feature and its old body exist and right before the call, so any
        // difference later comes from the rebuild.
        const std::vector<kernel_tag> before = live_tags();
        const std::int64_t objects = item_testing::objects_held();
        ASSERT_EQ(kernel_option_set_checked(KERNEL_OPTION_GENERAL_SURFACES, 0, 0.0), 0);
        curve_build_mode = 7;
        // Starts at 0, the answer of success, so a rebuild that reported nothing would fail the
        // comparison with the expected code.
        std::int32_t status = 0;
        curve_feature_rebuild(node, &status);
        EXPECT_EQ(status, c.status);
        // The word and the body are checked separately: the node could still name the old tag
        // after the body itself had been deleted.
        EXPECT_EQ(body_of(node), old);
        EXPECT_TRUE(live(old));
        // Comparing the whole list catches a body that was lost as well as one left over; a count
        // would miss one of each.
        EXPECT_EQ(live_tags(), before);
        EXPECT_EQ(item_testing::objects_held(), objects);
        EXPECT_EQ(option_16(), 1);
        EXPECT_EQ(curve_build_mode, 7);
        EXPECT_EQ(work_scopes_open() + work_scopes_closed(), 0);
        EXPECT_FALSE(profile_candidates_started());
    }
}

// With several candidates and a reference, the profile is the candidate that holds a linked
// curve: here the second rectangle, linked after the first's curves were given as its rows.
TEST_F(CurveRebuild, OfSeveralCandidatesTheOneHoldingALinkedCurveIsTaken) {
    // The feature links the four lines of `far` first, then the four of `near`. Both are closed,
    // so there are two candidates to choose from.
    const std::vector<entity_tag> near = rectangle(0, 0, 2, 3), far = rectangle(5, 0, 1, 1);
    std::vector<entity_tag> profile = far;
    profile.insert(profile.end(), near.begin(), near.end());
    const entity_tag sketch = line({30, 0, 0}, {31, 0, 0});
    // Each curve gets `sketch` as its reference, without which two candidates would be refused as
    // ambiguous. No members are added to `sketch`.
    for (const entity_tag curve : profile) references(curve, sketch, {});
    persistent_object* node = feature({.profile = profile});
    std::int32_t status = -1;
    curve_feature_rebuild(node, &status);
    ASSERT_EQ(status, 0);
    const Box got = box(body_of(node));
    // The unit square at (5, 0) swept over the default values 0 to 5. Had `near` been taken, the
    // box would start at x = 0 and be 2 by 3.
    const Box expected = {5, 0, 0, 6, 1, 5};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], expected[k], 1e-6) << k;
}

// Sweeps up to references: the references are the faces of a block standing from z = 2 to
// z = 6, each named by a parameter node whose first link reaches it; the profile at z = 0 sweeps
// up to the top face, or between the two.
TEST_F(CurveRebuild, UpToFormsSweepToTheirReferences) {
    const class_id parameters = class_define("probe_curve_rebuild_parameter_node",
                                             model_item_class(), PARAMETER_NODE_WORDS);
    // From here on objects of this class count as parameter nodes, so it has to be bound before a
    // definition refers to one.
    parameter_node_class_bind(parameters);
    kernel_tag block = 0;
    // The block fills z = 2 to 6 and starts at (10, 10), beside the 2 by 3 profile and not above
    // it. The sweep therefore ends at the height of the face's plane without meeting the face
    // itself.
    const double corner[3] = {10, 10, 2}, size[3] = {1, 1, 4};
    ASSERT_EQ(kernel_block_make(corner, size, &block), 0);
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    ASSERT_EQ(kernel_entity_items_b(block, &count, &faces), 0);
    kernel_tag bottom = 0, top = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        // A level face has equal low and high z. The side faces run from z = 2 to 6 and match
        // neither test.
        const Box face = box(faces[k]);
        if (face[2] == 2.0 && face[5] == 2.0) bottom = faces[k];  // exact: the block's corner
        if (face[2] == 6.0 && face[5] == 6.0) top = faces[k];
    }
    // The array belongs to the caller. The two tags wanted have been copied out of it by now.
    mem_free(faces);
    ASSERT_NE(bottom, 0);
    ASSERT_NE(top, 0);
    // This node owns the block as its result, and the links to the faces start from it.
    persistent_object* holder = new_node();
    object_word_set(holder, MODEL_NODE_RESULT, static_cast<std::uint32_t>(block));
    // Lays the path a rebuild follows from a definition word to a face: the parameter's user list
    // names a link payload, the payload carries the face, and the link starts at the node whose
    // body has that face.
    const auto reference = [&](kernel_tag face) {
        persistent_object* parameter = object_create(parameters);
        persistent_object* payload = nullptr;
        one_ended_link_create(holder, 1, 0, &payload);
        node_reference_set(payload, face);
        object_list_append(payload, &object_words(parameter)[PARAMETER_NODE_TWO_ENDED_USERS]);
        return parameter;
    };
    const struct {
        const char* what;
        double kind;
        kernel_tag first, second;  // words 4 and 19
        Box box;
    } cases[] = {
        {"up to the top face", CURVE_VARIANT_SWEPT_UP_TO, 0, top, {0, 0, 0, 2, 3, 6}},
        {"up to the bottom face, an offset form",
         CURVE_VARIANT_SWEPT_UP_TO + CURVE_VARIANT_OFFSET,
         0,
         bottom,
         {0, 0, 0, 2, 3, 2}},
        {"between the two faces", CURVE_VARIANT_SWEPT_BETWEEN, bottom, top, {0, 0, 2, 2, 3, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The offset of 1 is given in all three cases, yet the expected boxes start at 0, 0 and 2:
        // it does not shift these forms.
        persistent_object* node =
            feature({.kind = c.kind, .offset = 1, .profile = rectangle(0, 0, 2, 3)});
        persistent_object* definition = object_ref(node, NODE_DEFINITION);
        // Just the form between two faces has a first reference; 0 leaves the word as `feature`
        // made it.
        if (c.first != 0)
            object_ref_set(definition, CURVE_DEFINITION_PLANE_POINT, reference(c.first));
        // The reference replaces the plain number `feature` put in this word. An up-to form finds
        // its target here, and the form between two faces finds its far end.
        object_ref_set(definition, CURVE_DEFINITION_FIRST_VALUE, reference(c.second));
        std::int32_t status = -1;
        curve_feature_rebuild(node, &status);
        ASSERT_EQ(status, 0);
        const Box got = box(body_of(node));
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], c.box[k], 1e-6) << k;
    }
    // The binding is not tied to this test's objects, so it is undone here to keep it from
    // reaching the tests that follow.
    parameter_node_class_bind(CLASS_NONE);
}

// The frame of a curve feature without a build: the profile's face gives the plane, the
// definition the direction or axis, the values are checked as a rebuild checks them.
TEST_F(CurveRebuild, TheGeometryGivesTheFrameWithoutABuild) {
    const struct {
        const char* what;
        Feature feature;
        std::int32_t status;
        Point direction, axis_point, axis_direction;
        double first, second;
    } cases[] = {
        {"a sweep", {.first = 1, .second = 4}, 0, {0, 0, 1}, {}, {}, 1, 4},
        {"a turn",
         {.kind = CURVE_VARIANT_TURNED,
          .first = 0,
          .second = kQuarter,
          .axis_point = {5, 0, 0},
          .axis_direction = {0, 2, 0}},
         0,
         {},
         {5, 0, 0},
         {0, 1, 0},
         0,
         kQuarter},
        {"a direction of no length",
         {.direction = {0, 0, 0}},
         CURVE_DIRECTION_NONE,
         {},
         {},
         {},
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        persistent_object* node = feature(c.feature);
        ASSERT_EQ(kernel_option_set_checked(KERNEL_OPTION_GENERAL_SURFACES, 0, 0.0), 0);
        // The profile is passed straight to the call as a list of items; the feature itself has no
        // linked curves.
        const std::vector<entity_tag> profile = rectangle(0, 0, 2, 3);
        const std::vector<std::int32_t> items(profile.begin(), profile.end());
        std::int32_t face = -1, sweep = -1, status = -1;
        // Starts as a real object, so the null expected below must have been written by the call.
        persistent_object* axis_item = node;
        curve_frame frame{};
        curve_feature_geometry(node, 0, static_cast<std::int32_t>(items.size()), items.data(),
                               &face, &frame, &sweep, &axis_item, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_NE(face, 0);
        EXPECT_EQ(sweep, 0);
        EXPECT_EQ(axis_item, nullptr);
        // Success and failure differ here: a frame that was read leaves the option off as set
        // above, while a failure turns it on. The failed case then stops, as its frame holds
        // nothing to compare.
        if (c.status == 0) {
            EXPECT_EQ(option_16(), 0) << "a frame read without failure leaves the option as it was";
        } else {
            EXPECT_EQ(option_16(), 1);
            continue;
        }
        // The middle of the 2 by 3 rectangle, which is the point the profile's face gives.
        const Point centre = {1, 1.5, 0};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(frame.profile_point[k], centre[k], 1e-9) << k;
            // The sign is left open, since the face's normal may point to either side of the plane
            // z = 0.
            EXPECT_NEAR(std::fabs(frame.profile_normal[k]), k == 2 ? 1.0 : 0.0, 1e-9) << k;
            EXPECT_NEAR(frame.direction[k], c.direction[k], 1e-9) << k;
            EXPECT_NEAR(frame.axis_point[k], c.axis_point[k], 1e-9) << k;
            // The turn stores its axis direction as (0, 2, 0) and expects (0, 1, 0), so the frame
            // must hold it at unit length.
            EXPECT_NEAR(frame.axis_direction[k], c.axis_direction[k], 1e-9) << k;
        }
        EXPECT_NEAR(frame.first, c.first, 1e-12);
        EXPECT_NEAR(frame.second, c.second, 1e-12);
    }
}

// An older model's turned feature whose axis is a parameter node: the node gives its place to
// the written-back direction as three plain parameters and leaves the links that use it; the
// sweep starts are emptied, the entry after the counted ones becomes the marker pair, and the
// side code is 2.
TEST_F(CurveRebuild, AnAxisParameterNodeBecomesThreeDirectionParameters) {
    const class_id parameters = class_define("probe_curve_convert_parameter_node",
                                             model_item_class(), PARAMETER_NODE_WORDS);
    parameter_node_class_bind(parameters);
    // The conversion is given an entity tag and no node. The container's handle leads to the
    // model, and the node's entity word set below matches the tag.
    container_aux_handle_set(container_.id, object_to_handle(model));
    persistent_object* node =
        feature({.kind = CURVE_VARIANT_TURNED, .profile = rectangle(0, 0, 2, 3)});
    const entity_tag entity = entitydb_test::make(container_, CLASS_POINT.value);
    object_word_set(node, MODEL_NODE_ENTITY, entity);
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    // Given a length of 2 on purpose: the three parameters made from it must read (0, 0, 1).
    values(definition, CURVE_DEFINITION_WRITTEN_DIRECTION, {0, 0, 2});
    persistent_object* parameter = object_create_current(parameters);
    model_item_link(parameter);  // a parameter node of the model, as a stored model has it
    static const class_id links =
        class_define("probe_curve_convert_link", model_item_class(), PARAMETER_NODE_WORDS);
    persistent_object* link = object_create(links);
    // The parameter and its user name each other, one list on either side. The conversion has to
    // clear the user's side too, or it would still name a parameter that has left the definition.
    object_list_append(link, &object_words(parameter)[PARAMETER_NODE_TWO_ENDED_USERS]);
    object_list_append(parameter, &object_words(link)[LINK_TWO_PARAMETERS]);
    object_ref_set(definition, CURVE_DEFINITION_AXIS_DIRECTION, parameter);
    object_ref_set(definition, CURVE_DEFINITION_SWEEP_ITEMS, block_of({4, 5}));
    // The leading 1 counts one entry, the pair 10, 11. The 12 after it is replaced by the pair 1,
    // -1, so the block grows from five numbers to six and 13 moves along one place.
    object_ref_set(definition, CURVE_DEFINITION_ENTRIES, block_of({1, 10, 11, 12, 13}));
    std::int32_t status = -1;
    axis_parameter_node_convert(entity, &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(object_ref(definition, CURVE_DEFINITION_AXIS_DIRECTION), parameter);
    // Exact equality holds here because halving 0 and 2 involves no rounding.
    EXPECT_EQ(word_vector(node, CURVE_DEFINITION_AXIS_DIRECTION), (Point{0, 0, 1}));
    EXPECT_TRUE(object_list_payloads(object_word(link, LINK_TWO_PARAMETERS)).empty());
    EXPECT_EQ(value_block_count(object_ref(definition, CURVE_DEFINITION_SWEEP_ITEMS)), 0);
    const persistent_object* entries = object_ref(definition, CURVE_DEFINITION_ENTRIES);
    const std::uint32_t* words = value_block_elements(entries);
    const std::vector<std::int32_t> got(words, words + value_block_count(entries));
    EXPECT_EQ(got, (std::vector<std::int32_t>{1, 10, 11, 1, -1, 13}));
    EXPECT_EQ(object_word(definition, CURVE_DEFINITION_SIDE), 2u);
    parameter_node_class_bind(CLASS_NONE);
}

}  // namespace
