// The solid-feature engine on the real kernel, from definitions whose profiles are model curves:
// linear sweeps between two distances, rotational sweeps about an offset axis, equal extents that
// keep the profile sheet, a remembered profile sheet imprinted again, the sheet a body record
// names swept in its place, a profile swept along a path of a line and an arc, a tube along such
// a path, and the failures that leave no body, list or checkpoint behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "access/access.h"
#include "archive/entries.h"
#include "curves/curves.h"
#include "model/features/body_records.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_op.h"
#include "model/rebuild/solid_op_state.h"
#include "model/rebuild/solid_op_steps.h"
#include "objdb/checkpoints.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/features/kernel_outcomes.h"
#include "services/features/profile_queries.h"
#include "services/features/tube_services.h"
#include "services/kernel/census.h"
#include "services/kernel/kernel.h"
#include "testsupport/raised.h"

namespace {

using rebuild_test::parameter;

constexpr double PI = std::numbers::pi;

class SolidOpRun : public nodes_test::CurrentContainer {
protected:
    void SetUp() override {
        nodes_test::CurrentContainer::SetUp();
        unit_factors_set(1.0, 1.0);
    }
    void TearDown() override {
        for (auto& [definition, state] : states_) {
            solid_op_state_release(SOLID_OP_RELEASE_BOTH, 1, definition, nullptr);
            delete state;
        }
        nodes_test::CurrentContainer::TearDown();
    }
    static entity_tag line(std::vector<double> from, std::vector<double> to) {
        entity_tag made = 0;
        line_entity_create(from.data(), to.data(), &made);
        return made;
    }
    static entity_tag circle(std::vector<double> centre, double radius) {
        const double block[6] = {0, 2 * PI, centre[0], centre[1], centre[2], radius};
        entity_tag made = 0;
        arc_entity_create_plain(block, 0, &made);
        return made;
    }
    static std::vector<entity_tag> rectangle(double x, double y) {
        return {line({0, 0, 0}, {x, 0, 0}), line({x, 0, 0}, {x, y, 0}), line({x, y, 0}, {0, y, 0}),
                line({0, y, 0}, {0, 0, 0})};
    }
    // A feature of the sub-kind whose profile is the curves, with its stored frame and extents,
    // set up for a run.
    solid_op_state* feature(std::int32_t sub_kind, const std::vector<entity_tag>& profile,
                            std::vector<double> origin, std::vector<double> direction, double d0,
                            double d1, std::vector<std::uint32_t> boundary = {},
                            std::uint32_t record_flags = 0) {
        persistent_object* node =
            rebuild_test::solid_feature_of(this->node(1, type_name_t7.text), sub_kind);
        persistent_object* definition = object_ref(node, NODE_DEFINITION);
        // Path and tube features keep their sheet point, wall offsets and radii where the others
        // keep their frame.
        for (std::int32_t k = 0; k < 3 && sub_kind != 300 && sub_kind != 400; ++k) {
            object_double_set(definition, SOLID_ORIGIN + 2 * k,
                              origin[static_cast<std::size_t>(k)]);
            object_double_set(definition, SOLID_DIRECTION + 2 * k,
                              direction[static_cast<std::size_t>(k)]);
        }
        const std::int32_t block =
            solid_sub_kind_is_group1(sub_kind) ? SOLID_GROUP1_BLOCK : SOLID_GROUP2_BLOCK;
        object_ref_set(definition, block, parameter(d0));
        object_ref_set(definition, block + 1, parameter(d1));
        persistent_object* record = object_create_current(body_record_class());
        object_ref_set(record, BODY_RECORD_PRINCIPAL,
                       block_of(std::vector<std::uint32_t>(profile.begin(), profile.end())));
        if (!boundary.empty()) object_ref_set(record, BODY_RECORD_BOUNDARY, block_of(boundary));
        object_word_set(record, BODY_RECORD_FLAGS, record_flags);
        object_ref_set(definition, SOLID_SECOND_BODY, record);
        auto* state = new solid_op_state{};
        solid_op_state_attach(definition, state);
        states_.push_back({definition, state});
        solid_op_state_setup(node);
        return state;
    }
    static std::int32_t body_type(std::int32_t body) {
        std::int32_t type = 0, error = -1;
        kernel_body_type(&body, &type, &error);
        return type;
    }
    static std::size_t faces(std::int32_t body) {
        std::int32_t count = 0;
        kernel_tag* array = nullptr;
        EXPECT_EQ(kernel_entity_items_b(body, &count, &array), 0);
        if (array != nullptr) mem_free(array);
        return static_cast<std::size_t>(count);
    }
    static double volume(std::int32_t body) {
        double value = -1;
        std::int32_t error = -1;
        kernel_body_volume(&body, &value, &error);
        return value;
    }
    static std::vector<double> box(std::int32_t body) {
        std::vector<double> corners(6, 0.0);
        std::int32_t error = -1;
        kernel_entry_094(&body, corners.data(), &error);
        return corners;
    }
    std::vector<std::pair<persistent_object*, solid_op_state*>> states_;
};

void expect_box(const std::vector<double>& got, const std::vector<double>& wanted,
                const char* what) {
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(got[k], wanted[k], 1e-6) << what << " " << k;
}

// A 40 x 20 rectangle swept from 0 to 10 is a box of six faces; from 5 back to 0 it spans 0 to 5;
// from -2 to 3 it spans -2 to 3.
TEST_F(SolidOpRun, ARectangleSweptBetweenTwoDistancesIsTheBoxBetweenThem) {
    const struct {
        double d0, d1;
        std::vector<double> box;
    } cases[] = {{0, 10, {0, 0, 0, 40, 20, 10}},
                 {5, 0, {0, 0, 0, 40, 20, 5}},
                 {-2, 3, {0, 0, -2, 40, 20, 3}}};
    for (const auto& c : cases) {
        solid_op_state* state = feature(101, rectangle(40, 20), {0, 0, 0}, {0, 0, 1}, c.d0, c.d1);
        const std::int32_t checkpoints = checkpoint_count_tag(1);
        message_code status = -1;
        solid_op_run(state, nullptr, &status);
        ASSERT_EQ(status, 0) << c.d0 << " " << c.d1;
        EXPECT_EQ(checkpoint_count_tag(1), checkpoints) << "the run's mark is released";
        EXPECT_EQ(body_type(state->result_body), KERNEL_SOLID);
        EXPECT_EQ(faces(state->result_body), 6u);
        expect_box(box(state->result_body), c.box, "box");
        EXPECT_NEAR(volume(state->result_body), 40 * 20 * std::fabs(c.d1 - c.d0), 1e-6);
    }
}

// Every face of a run's body is tied to the feature's node by its code: each side face by the
// handle of the profile entity it was swept from (it lies along that entity), the profile face
// (the piece) by the end code 2 and the other cap by the start code 1; the definition keeps the
// side codes in profile order and the two cap codes. Linking faces plainly marks the state's
// flags, except for the sub-kinds whose faces are never coded.
TEST_F(SolidOpRun, EveryFaceOfTheBodyIsLinkedToTheFeature) {
    const std::vector<entity_tag> profile = rectangle(40, 20);
    solid_op_state* state = feature(101, profile, {0, 0, 0}, {0, 0, 1}, 0, 10);
    message_code status = -1;
    solid_op_run(state, nullptr, &status);
    ASSERT_EQ(status, 0);
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    ASSERT_EQ(kernel_entity_items_b(state->result_body, &count, &array), 0);
    ASSERT_EQ(count, 6);
    std::vector<std::int32_t> side_codes;
    for (std::int32_t k = 0; k < count; ++k) {
        std::int32_t record[3] = {};
        node_link_first_get(array[k], record);
        EXPECT_EQ(record[0], static_cast<std::int32_t>(object_to_handle(state->node))) << k;
        const std::vector<double> corners = box(array[k]);
        if (corners[5] - corners[2] < 1e-9) {
            // A cap: the profile face at 0 ends the body's codes, the face at 10 starts them.
            EXPECT_EQ(record[1], corners[2] < 1e-9 ? 2 : 1) << k;
            continue;
        }
        const auto entity = std::find(profile.begin(), profile.end(),
                                      static_cast<entity_tag>(record[1]));
        ASSERT_NE(entity, profile.end()) << "side face " << k << " code " << record[1];
        side_codes.push_back(record[1]);
        double start[3] = {}, end[3] = {};
        ASSERT_EQ(curve_end_points_get(&*entity, start, end), 0);
        for (const double* point : {start, end})
            for (std::int32_t axis = 0; axis < 2; ++axis) {
                EXPECT_GE(point[axis], corners[axis] - 1e-9) << k;
                EXPECT_LE(point[axis], corners[axis + 3] + 1e-9) << k;
            }
    }
    mem_free(array);
    EXPECT_EQ(side_codes.size(), 4u);
    const persistent_object* definition = rebuild_test::definition_of(state->node);
    const std::vector<std::int32_t> stored = solid_codes_get(definition, SOLID_CODES_FACES);
    EXPECT_EQ(stored, std::vector<std::int32_t>(profile.begin(), profile.end()));
    EXPECT_EQ(solid_codes_get(definition, SOLID_CODES_START), std::vector<std::int32_t>{1});
    EXPECT_EQ(solid_codes_get(definition, SOLID_CODES_END), std::vector<std::int32_t>{2});
    const struct {
        std::int32_t sub_kind;
        bool marked;
    } cases[] = {{101, true}, {105, false}, {203, false}, {300, true}};
    for (const auto& c : cases) {
        state->flags = 0;
        state->sub_kind = c.sub_kind;
        faces_link_plain(state);
        EXPECT_EQ((state->flags & SOLID_OP_PLAIN_LINKS) != 0, c.marked) << c.sub_kind;
    }
    state->sub_kind = 101;
}

// A thin rectangle (wall offsets 1 and 0) swept from 0 to 10: the chain of its edges is swept
// into a sheet of four sides and thickened outward (the side its first edge turned about the
// sweep direction points to) into a closed wall 1 thick: ten faces, the box grown by 1 in x and y
// and the volume (42 x 22 - 40 x 20) x 10. Each inner side face is coded by its profile entity
// (times 100), the outer face across from it by the next code, and the two ends by the codes
// that follow on from the first side face; the definition keeps the side codes.
TEST_F(SolidOpRun, AThinRectangleIsThickenedIntoAClosedWall) {
    const std::vector<entity_tag> profile = rectangle(40, 20);
    solid_op_state* state = feature(101, profile, {0, 0, 0}, {0, 0, 1}, 0, 10);
    state->thickness[0] = 1;
    state->thickness[1] = 0;
    const std::int32_t checkpoints = checkpoint_count_tag(1);
    message_code status = -1;
    solid_op_run(state, nullptr, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(checkpoint_count_tag(1), checkpoints);
    EXPECT_EQ(body_type(state->result_body), KERNEL_SOLID);
    EXPECT_EQ(faces(state->result_body), 10u);
    expect_box(box(state->result_body), {-1, -1, 0, 41, 21, 10}, "wall");
    EXPECT_NEAR(volume(state->result_body), (42 * 22 - 40 * 20) * 10.0, 1e-6);
    // Each face by its box: the inner sides on the profile, the outer ones 1 outside, the caps.
    std::vector<std::int32_t> p(profile.begin(), profile.end());
    const struct {
        std::vector<double> box;
        std::int32_t code;
    } wanted[] = {{{0, 0, 0, 40, 0, 10}, p[0] * 100},
                  {{-1, -1, 0, 41, -1, 10}, p[0] * 100 + 1},
                  {{40, 0, 0, 40, 20, 10}, p[1] * 100},
                  {{41, -1, 0, 41, 21, 10}, p[1] * 100 + 1},
                  {{0, 20, 0, 40, 20, 10}, p[2] * 100},
                  {{-1, 21, 0, 41, 21, 10}, p[2] * 100 + 1},
                  {{0, 0, 0, 0, 20, 10}, p[3] * 100},
                  {{-1, -1, 0, -1, 21, 10}, p[3] * 100 + 1},
                  {{-1, -1, 0, 41, 21, 0}, p[0] * 100 + 2},
                  {{-1, -1, 10, 41, 21, 10}, p[0] * 100 + 3}};
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    ASSERT_EQ(kernel_entity_items_b(state->result_body, &count, &array), 0);
    std::size_t found = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        std::int32_t record[3] = {};
        node_link_first_get(array[k], record);
        const std::vector<double> corners = box(array[k]);
        for (const auto& w : wanted) {
            bool same = true;
            for (std::size_t i = 0; i < 6; ++i)
                same = same && std::fabs(corners[i] - w.box[i]) < 1e-6;
            if (!same) continue;
            ++found;
            EXPECT_EQ(record[1], w.code) << "face " << k;
        }
    }
    mem_free(array);
    EXPECT_EQ(found, 10u) << "every face where the wall has it";
    EXPECT_EQ(solid_codes_get(rebuild_test::definition_of(state->node), SOLID_CODES_FACES), p);
}


// Wall offsets that cancel (2 and 2: the wall would lie between 2 and 2) end the run with the
// outcome of kernel code 1072 and change nothing: no body, list or mark is left behind.
TEST_F(SolidOpRun, WallOffsetsThatCancelChangeNothing) {
    solid_op_state* state = feature(101, rectangle(40, 20), {0, 0, 0}, {0, 0, 1}, 0, 10);
    state->thickness[0] = 2;
    state->thickness[1] = 2;
    const std::int32_t checkpoints = checkpoint_count_tag(1);
    const std::int64_t objects = kernel_live_objects();
    message_code status = -1;
    solid_op_run(state, nullptr, &status);
    EXPECT_EQ(status, kernel_outcome_code(KERNEL_THICKEN_CANCELLED, SOLID_OP_THICKEN_OPERATION,
                                          KERNEL_CHECK_OK));
    EXPECT_NE(status, 0);
    EXPECT_EQ(state->result_body, 0);
    EXPECT_EQ(checkpoint_count_tag(1), checkpoints);
    EXPECT_EQ(kernel_live_objects(), objects);
}

// The rectangle's chain swept from 0 to 10 into a sheet of four sides, for the thickening step
// called on its own; the side faces come back in profile order.
struct SweptChain {
    std::int32_t profile_list = 0;
    std::vector<std::int32_t> sides;
};
SweptChain chain_swept(solid_op_state* state) {
    SweptChain made;
    std::int32_t body = 0, piece = 0, operation = 0, error = -1, created = 0, sources = 0;
    message_code status = -1;
    sheet_from_entities(SOLID_OP_JOIN_CHAIN, state->first_count, state->first_handles, &body,
                        &piece, &made.profile_list, &operation, &error, &status);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(piece, 0) << "a chain bounds no face";
    state->result_body = body;
    double vector[3] = {};
    linear_sweep(state->frame_direction, state->extent, 0, 0, state->frame_point,
                 state->frame_direction, body, vector, &created, &sources, &operation, &error);
    EXPECT_EQ(error, 0);
    std::int32_t face_list = 0;
    kernel_list_create(&KERNEL_LIST_TAGS, &face_list, &error);
    faces_in_profile_order(state->tolerances, state->first_count, made.profile_list, 1, 0,
                           created, sources, face_list, &error);
    made.sides = solid_op_list_words(face_list);
    solid_op_tag_delete(&face_list);
    solid_op_tag_delete(&created);
    solid_op_tag_delete(&sources);
    return made;
}

std::int32_t tags_list(const std::vector<std::int32_t>& tags) {
    std::int32_t list = 0, error = 0;
    kernel_list_create(&KERNEL_LIST_TAGS, &list, &error);
    const std::int32_t append = 0, count = static_cast<std::int32_t>(tags.size());
    kernel_list_tags_add(&list, &append, &count, tags.data(), &error);
    return list;
}

std::int32_t link_code(std::int32_t face) {
    std::int32_t record[3] = {};
    node_link_first_get(face, record);
    return record[1];
}

// A side face that the face list names twice is coded once: its second place keeps code 0 and
// links nothing, the others are coded as usual.
TEST_F(SolidOpRun, ASideFaceFoundTwiceIsCodedOnce) {
    const std::vector<entity_tag> profile = rectangle(40, 20);
    solid_op_state* state = feature(101, profile, {0, 0, 0}, {0, 0, 1}, 0, 10);
    state->thickness[0] = 1;
    const SweptChain chain = chain_swept(state);
    ASSERT_EQ(chain.sides.size(), 4u);
    const std::vector<std::int32_t>& f = chain.sides;
    const std::int32_t twice = tags_list({f[0], f[1], f[0], f[3]});
    double taper[3] = {};
    std::int32_t start = -1, end = -1;
    message_code status = -1;
    solid_op_step_bound(state, nullptr, twice, chain.profile_list, 0, taper, &start, &end,
                        &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(body_type(state->result_body), KERNEL_SOLID);
    EXPECT_EQ(start, 0) << "no caps are listed for a feature bound by no reference";
    const std::vector<std::int32_t> p(profile.begin(), profile.end());
    EXPECT_EQ(solid_codes_get(rebuild_test::definition_of(state->node), SOLID_CODES_FACES),
              (std::vector<std::int32_t>{p[0], p[1], 0, p[3]}));
    EXPECT_EQ(link_code(f[0]), p[0] * 100);
    EXPECT_EQ(link_code(f[1]), p[1] * 100);
    // The face the second place stood for is no side face now: the walk round the face before
    // it links it through that face's cursor, never by its own code.
    EXPECT_GT(link_code(f[2]), p[1] * 100);
    EXPECT_LT(link_code(f[2]), p[1] * 100 + 10);
    EXPECT_EQ(link_code(f[3]), p[3] * 100);
    std::int32_t list = twice;
    solid_op_tag_delete(&list);
    list = chain.profile_list;
    solid_op_tag_delete(&list);
}

// A thin feature bound by a reference needs a profile flagged closed: without the flag the step
// ends with 1070075 and shows the sheet as the body that failed, which it leaves as it was.
TEST_F(SolidOpRun, AReferenceBoundWallNeedsAClosedProfile) {
    solid_op_state* state = feature(101, rectangle(40, 20), {0, 0, 0}, {0, 0, 1}, 0, 10);
    state->thickness[0] = 1;
    const SweptChain chain = chain_swept(state);
    const std::int32_t face_list = tags_list(chain.sides);
    state->sub_kind = 105;
    state->first_flags &= ~SOLID_LIST_CLOSED;
    session_failed_body = 0;
    double taper[3] = {};
    std::int32_t start = -1, end = -1;
    message_code status = -1;
    solid_op_step_bound(state, nullptr, face_list, chain.profile_list, 0, taper, &start, &end,
                        &status);
    EXPECT_EQ(status, SOLID_OP_THIN_PROFILE_OPEN);
    EXPECT_EQ(session_failed_body, state->result_body);
    EXPECT_EQ(body_type(state->result_body), KERNEL_SHEET);
    EXPECT_EQ(faces(state->result_body), 4u);
}

// The caps of a solid result numbered on their own (the run's box with its links dropped, its
// four sides as the side faces): on a first making the cap found beside the piece starts the
// codes (1) and the piece ends them (2); a regeneration keeps the stored codes (7 and 9); a piece
// with every other face a side takes the start code alone; several pieces are numbered 1, 2, ...
// when the path says so, and otherwise the step reports their number.
TEST_F(SolidOpRun, TheCapsOfASolidResultTakeTheirCodes) {
    solid_op_state* state = feature(101, rectangle(40, 20), {0, 0, 0}, {0, 0, 1}, 0, 10);
    message_code status = -1;
    solid_op_run(state, nullptr, &status);
    ASSERT_EQ(status, 0);
    persistent_object* definition = rebuild_test::definition_of(state->node);
    std::vector<std::int32_t> sides;
    std::int32_t bottom = 0, top = 0;
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    ASSERT_EQ(kernel_entity_items_b(state->result_body, &count, &array), 0);
    for (std::int32_t k = 0; k < count; ++k) {
        const std::vector<double> corners = box(array[k]);
        if (corners[5] - corners[2] > 1e-9)
            sides.push_back(array[k]);
        else
            (corners[2] < 1e-9 ? bottom : top) = array[k];
    }
    mem_free(array);
    ASSERT_EQ(sides.size(), 4u);
    const struct {
        const char* what;
        std::int32_t regenerating;
        std::vector<std::int32_t> stored_start, stored_end, pieces;
        bool top_is_side;
        std::uint32_t path_flags;
        std::int32_t top_code, bottom_code;
        std::vector<std::int32_t> start, end;
    } cases[] = {
        {"first making", 0, {}, {}, {bottom}, false, 0, 1, 2, {1}, {2}},
        {"regeneration", 1, {7}, {9}, {bottom}, false, 0, 7, 9, {7}, {9}},
        {"no cap beside the piece", 0, {}, {}, {bottom}, true, 0, 0, 1, {1}, {}},
        {"a stored end code alone", 1, {}, {9}, {bottom}, true, 0, 0, 9, {9}, {}},
        {"two pieces", 0, {}, {}, {bottom, top}, false, SOLID_LIST_PIECE_CAPS, 2, 1, {1, 2},
         {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::int32_t face : sides) node_link_attribute_drop(face);
        node_link_attribute_drop(bottom);
        node_link_attribute_drop(top);
        state->regenerating = c.regenerating;
        solid_codes_set(definition, SOLID_CODES_START, c.stored_start);
        solid_codes_set(definition, SOLID_CODES_END, c.stored_end);
        std::vector<std::int32_t> listed = sides;
        if (c.top_is_side) listed.push_back(top);
        state->first_count = static_cast<std::int32_t>(listed.size());
        state->first_flags = c.path_flags;
        const std::int32_t face_list = tags_list(listed);
        faces_number(state, nullptr, face_list, static_cast<std::int32_t>(c.pieces.size()),
                     c.pieces.data(), &status);
        EXPECT_EQ(status, 0);
        if (!c.top_is_side) {
            EXPECT_EQ(link_code(top), c.top_code);
        }
        EXPECT_EQ(link_code(bottom), c.bottom_code);
        EXPECT_EQ(solid_codes_get(definition, SOLID_CODES_START), c.start);
        EXPECT_EQ(solid_codes_get(definition, SOLID_CODES_END), c.end);
        for (const std::int32_t face : sides) EXPECT_NE(link_code(face), 0);
        std::int32_t list = face_list;
        solid_op_tag_delete(&list);
    }
    state->regenerating = 0;
    state->first_flags = 0;
    state->first_count = 4;
    const std::int32_t face_list = tags_list(sides);
    const std::int32_t two[2] = {bottom, top};
    EXPECT_EQ(
        testsupport::raised([&] { faces_number(state, nullptr, face_list, 2, two, &status); }),
        GENERIC_ERROR_CODE);
}

// The cap split of a swept sheet that should be a solid: the four sides of the rectangle swept
// to 10 are closed by two caps into the 40 x 20 x 10 box; the face list names the same four sides
// in the box, and the piece is the cap at the start of the first profile entity (z = 0). A sheet
// that closes into fewer than three faces (one plate) is put back as it was: still a sheet of one
// face, the face list as it was, no piece.
TEST_F(SolidOpRun, ASweptSheetIsClosedByItsCaps) {
    solid_op_state* state = feature(101, rectangle(40, 20), {0, 0, 0}, {0, 0, 1}, 0, 10);
    const SweptChain chain = chain_swept(state);
    ASSERT_EQ(body_type(state->result_body), KERNEL_SHEET);
    state->solid_expected = 1;
    std::int32_t face_list = tags_list(chain.sides), piece_count = 7;
    std::int32_t* pieces = nullptr;
    const std::int32_t checkpoints = checkpoint_count_tag(1);
    message_code status = -1;
    cap_faces_split(state, &face_list, &piece_count, &pieces, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(checkpoint_count_tag(1), checkpoints);
    EXPECT_NE(state->flags & SOLID_OP_CAPS_SPLIT, 0u);
    EXPECT_EQ(body_type(state->result_body), KERNEL_SOLID);
    EXPECT_EQ(faces(state->result_body), 6u);
    EXPECT_NEAR(volume(state->result_body), 8000, 1e-6);
    const std::vector<std::vector<double>> side_boxes = {
        {0, 0, 0, 40, 0, 10}, {40, 0, 0, 40, 20, 10}, {0, 20, 0, 40, 20, 10}, {0, 0, 0, 0, 20, 10}};
    const std::vector<std::int32_t> sides = solid_op_list_words(face_list);
    ASSERT_EQ(sides.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) expect_box(box(sides[k]), side_boxes[k], "side");
    ASSERT_EQ(piece_count, 1);
    expect_box(box(pieces[0]), {0, 0, 0, 40, 20, 0}, "the piece");
    mem_free(pieces);
    pieces = nullptr;
    solid_op_tag_delete(&face_list);

    solid_op_state* plate = feature(101, rectangle(40, 20), {0, 0, 0}, {0, 0, 1}, 0, 0);
    std::int32_t body = 0, piece = 0, profile_list = 0, operation = 0, error = -1;
    sheet_from_entities(0, plate->first_count, plate->first_handles, &body, &piece,
                        &profile_list, &operation, &error, &status);
    ASSERT_EQ(error, 0);
    plate->result_body = body;
    plate->solid_expected = 1;
    face_list = tags_list({piece});
    piece_count = 3;
    cap_faces_split(plate, &face_list, &piece_count, &pieces, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(plate->result_body, body);
    EXPECT_EQ(body_type(body), KERNEL_SHEET);
    EXPECT_EQ(faces(body), 1u);
    EXPECT_EQ(solid_op_list_words(face_list), std::vector<std::int32_t>{piece});
    EXPECT_EQ(piece_count, 0);
    EXPECT_EQ(checkpoint_count_tag(1), checkpoints);
}

std::vector<std::uint32_t> block_words(const persistent_object* record, std::int32_t word) {
    const persistent_object* block = object_ref(record, word);
    const std::int32_t count = value_block_count(block);
    if (count == 0) return {};
    const std::uint32_t* elements = value_block_elements(block);
    return std::vector<std::uint32_t>(elements, elements + count);
}

// A body-entity list made again for a node flags every handle whose curve does not run forwards
// along the profile's chain: a side drawn backwards, every side of a chain the record asks to
// walk reversed (listed the other way round), the side after the first when such a chain is
// listed forwards (it does not meet the first side's start); without a node no flag is set.
TEST_F(SolidOpRun, AHandleIsFlaggedWhenItsCurveRunsAgainstTheChain) {
    enum class Sides { forwards, third_backwards, other_way_round };
    const auto profile_of = [](Sides sides) {
        std::vector<entity_tag> profile = rectangle(40, 20);
        if (sides == Sides::third_backwards) profile[2] = line({0, 20, 0}, {40, 20, 0});
        if (sides == Sides::other_way_round) std::swap(profile[1], profile[3]);
        return profile;
    };
    const struct {
        const char* what;
        Sides sides;
        bool with_node;
        std::uint32_t record_flags;
        std::vector<std::uint32_t> flags;
    } cases[] = {
        {"every side forwards", Sides::forwards, true, 0, {0, 0, 0, 0}},
        {"the third side drawn backwards", Sides::third_backwards, true, 0, {0, 0, 1, 0}},
        {"the chain reversed, listed the other way round", Sides::other_way_round, true, 0x2,
         {1, 1, 1, 1}},
        {"the chain reversed, listed forwards", Sides::forwards, true, 0x2, {1, 1, 0, 0}},
        {"no node", Sides::third_backwards, false, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const std::vector<entity_tag> profile = profile_of(c.sides);
        solid_op_state* state =
            feature(101, profile, {0, 0, 0}, {0, 0, 1}, 0, 10, {}, c.record_flags);
        persistent_object* definition = rebuild_test::definition_of(state->node);
        persistent_object* made = body_entity_list_from_mirror(
            SOLID_OP_PROFILE_LIST, c.with_node ? state->node : nullptr, definition);
        ASSERT_NE(made, nullptr) << c.what;
        EXPECT_EQ(block_words(made, BODY_RECORD_PRINCIPAL).size(), 4u) << c.what;
        EXPECT_EQ(block_words(made, BODY_RECORD_PRINCIPAL_FLAGS), c.flags) << c.what;
        object_delete(made);
    }
}

// The body-entity list of the profile made again from its mirror: the same handles and flags as
// the record the state was read from, one clear flag per handle, no boundary entities; an empty
// handle list gives a record with empty arrays, a mirror whose first list is empty none. Writing
// the state back puts its frame, options and tolerances into the definition and replaces the
// profile's record by the one made again.
TEST_F(SolidOpRun, TheStateIsWrittenBackIntoTheDefinition) {
    const std::vector<entity_tag> profile = rectangle(40, 20);
    solid_op_state* state = feature(101, profile, {0, 0, 0}, {0, 0, 1}, 0, 10, {}, 0x20);
    persistent_object* definition = rebuild_test::definition_of(state->node);
    const persistent_object* stored = object_ref(definition, SOLID_SECOND_BODY);
    persistent_object* made =
        body_entity_list_from_mirror(SOLID_OP_PROFILE_LIST, state->node, definition);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(block_words(made, BODY_RECORD_PRINCIPAL), block_words(stored, BODY_RECORD_PRINCIPAL));
    EXPECT_EQ(block_words(made, BODY_RECORD_PRINCIPAL).size(), 4u);
    EXPECT_EQ(object_word(made, BODY_RECORD_FLAGS), 0x20u);
    EXPECT_EQ(block_words(made, BODY_RECORD_PRINCIPAL_FLAGS), std::vector<std::uint32_t>(4, 0));
    EXPECT_TRUE(block_words(made, BODY_RECORD_BOUNDARY).empty());
    object_delete(made);

    state->frame_point[0] = 7;
    state->options = 0x10;
    state->tolerances[3] = 2e-5;
    solid_op_state_store(state->node);
    EXPECT_EQ(object_double(definition, SOLID_ORIGIN), 7);
    EXPECT_EQ(object_word(definition, SOLID_FLAGS_A), 0x10u);
    EXPECT_NEAR(object_double(definition, SOLID_TOLERANCES + 6), 2e-5, 1e-12);
    const persistent_object* replaced = object_ref(definition, SOLID_SECOND_BODY);
    EXPECT_NE(replaced, stored);
    EXPECT_EQ(block_words(replaced, BODY_RECORD_PRINCIPAL).size(), 4u);

    // The first list names an empty handle list, then nothing at all.
    std::int32_t& principal = state->first_lists->lists[SIX_LIST_PRINCIPAL];
    std::int32_t error = 0, empty = 0;
    kernel_list_create(&KERNEL_LIST_INTS, &empty, &error);
    const std::int32_t first = 1, one = 1;
    std::int32_t named = solid_op_list_words(principal).front();
    solid_op_tag_delete(&named);
    kernel_entry_089(&principal, &first, &one, &error);
    kernel_list_ints_add(&principal, &first, &one, &empty, &error);
    made = body_entity_list_from_mirror(SOLID_OP_PROFILE_LIST, state->node, definition);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(block_words(made, BODY_RECORD_PRINCIPAL).empty());
    EXPECT_TRUE(block_words(made, BODY_RECORD_PRINCIPAL_FLAGS).empty());
    object_delete(made);
    kernel_entry_089(&principal, &first, &one, &error);
    EXPECT_EQ(body_entity_list_from_mirror(SOLID_OP_PROFILE_LIST, state->node, definition),
              nullptr);
    solid_op_tag_delete(&empty);
}

// A 5-degree taper leans the sides of the swept rectangle inward: the base stays, the top narrows
// by 10 tan 5 degrees on each side, and the volume is that of the tapered prism.
TEST_F(SolidOpRun, ATaperNarrowsTheTopOfTheSweep) {
    solid_op_state* state = feature(101, rectangle(40, 20), {0, 0, 0}, {0, 0, 1}, 0, 10);
    state->taper_angle = 5.0;
    message_code status = -1;
    solid_op_run(state, nullptr, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(body_type(state->result_body), KERNEL_SOLID);
    EXPECT_EQ(faces(state->result_body), 6u);
    expect_box(box(state->result_body), {0, 0, 0, 40, 20, 10}, "the base stays");
    const double t = std::tan(5.0 * PI / 180), h = 10;
    EXPECT_NEAR(volume(state->result_body),
                40 * 20 * h - (40 + 20) * t * h * h + 4.0 / 3.0 * t * t * h * h * h, 1e-6);
    // Below the length tolerance nothing is tapered.
    solid_op_state* untapered = feature(101, rectangle(40, 20), {0, 0, 0}, {0, 0, 1}, 0, 10);
    untapered->taper_angle = SOLID_OP_LENGTH_TOLERANCE / 2;
    solid_op_run(untapered, nullptr, &status);
    ASSERT_EQ(status, 0);
    EXPECT_NEAR(volume(untapered->result_body), 8000.0, 1e-6);
}

// A circle of radius 5 whose centre is 20 from the axis: a full turn is a closed ring of one face
// and volume 2 pi 20 pi 25; half a turn half of it with two planar caps.
TEST_F(SolidOpRun, ACircleTurnedAboutAnOffsetAxisIsTheSolidOfRevolution) {
    const double ring = 2 * PI * 20 * PI * 25;
    const struct {
        double a, b;
        std::size_t faces;
        double volume;
    } cases[] = {{0, 360, 1, ring}, {0, 180, 3, ring / 2}, {90, 180, 3, ring / 4}};
    for (const auto& c : cases) {
        solid_op_state* state =
            feature(201, {circle({20, 0, 0}, 5)}, {0, 0, 0}, {0, 1, 0}, c.a, c.b);
        message_code status = -1;
        solid_op_run(state, nullptr, &status);
        ASSERT_EQ(status, 0) << c.b;
        EXPECT_EQ(body_type(state->result_body), KERNEL_SOLID) << c.b;
        EXPECT_EQ(faces(state->result_body), c.faces) << c.b;
        EXPECT_NEAR(volume(state->result_body), c.volume, 1e-3) << c.b;
    }
}

// Equal extents mean no extent: the body is the profile's sheet, one face.
TEST_F(SolidOpRun, EqualExtentsKeepTheProfileSheetAsTheBody) {
    solid_op_state* state = feature(100, rectangle(4, 2), {0, 0, 0}, {0, 0, 1}, 3, 3);
    message_code status = -1;
    solid_op_run(state, nullptr, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(body_type(state->result_body), KERNEL_SHEET);
    EXPECT_EQ(faces(state->result_body), 1u);
    expect_box(box(state->result_body), {0, 0, 0, 4, 2, 0}, "the sheet where the profile is");
}

// Each failure ends with its code, releases the run's mark and leaves no kernel object behind: an
// open profile without extent makes no piece, a point makes no kernel curve.
TEST_F(SolidOpRun, AFailedRunEndsWithItsCodeAndLeavesNothingBehind) {
    entity_tag point = 0;
    const double at[3] = {1, 1, 0};
    point_create_plain(at, &point);
    const struct {
        const char* what;
        std::vector<entity_tag> profile;
        double d0, d1;
        message_code code;
    } cases[] = {
        {"an open profile without extent",
         {line({0, 0, 0}, {4, 0, 0}), line({4, 0, 0}, {4, 2, 0})},
         0,
         0,
         SOLID_OP_NO_EXTENT},
        {"a curve the kernel cannot hold",
         {line({0, 0, 0}, {4, 0, 0}), point},
         0,
         5,
         SOLID_OP_CURVE_REFUSED},
    };
    for (const auto& c : cases) {
        solid_op_state* state = feature(100, c.profile, {0, 0, 0}, {0, 0, 1}, c.d0, c.d1);
        const std::int64_t kernel_objects = kernel_live_objects();
        const std::int32_t checkpoints = checkpoint_count_tag(1);
        message_code status = -1;
        solid_op_run(state, nullptr, &status);
        EXPECT_EQ(status, c.code) << c.what;
        EXPECT_EQ(state->result_body, 0) << c.what;
        EXPECT_EQ(kernel_live_objects(), kernel_objects) << c.what;
        EXPECT_EQ(checkpoint_count_tag(1), checkpoints) << c.what;
    }
}

// A regenerated feature whose profile remembers a sheet: a planar sheet on the profile plane has
// the profile imprinted through the sheet point and is swept; the profile handles (given out of
// order) come back in the order the sheet's boundary runs, each beside its edge, and the sheet is
// remembered again.
TEST_F(SolidOpRun, ARememberedSheetIsImprintedAgainAndTheProfileFollowsItsBoundary) {
    const std::vector<entity_tag> sides = rectangle(40, 20);
    solid_op_state* state =
        feature(101, {sides[2], sides[0], sides[3], sides[1]}, {0, 0, 0}, {0, 0, 1}, 0, 10);
    state->first_flags |= SOLID_LIST_SHEET_READY | SOLID_LIST_PLANE_SHEET;
    state->sheet->ready = 1;
    state->sheet->regenerating = 1;
    state->tolerances[3] = 1e-6;  // the tolerance a stored feature keeps
    const double inside[3] = {12, 7, 0};
    std::copy(inside, inside + 3, state->sheet->sheet_point);
    const std::int32_t checkpoints = checkpoint_count_tag(1);
    message_code status = -1;
    solid_op_run(state, nullptr, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(checkpoint_count_tag(1), checkpoints);
    EXPECT_EQ(body_type(state->result_body), KERNEL_SOLID);
    EXPECT_EQ(faces(state->result_body), 6u);
    expect_box(box(state->result_body), {0, 0, 0, 40, 20, 10}, "the imprinted sheet swept");
    EXPECT_NEAR(volume(state->result_body), 8000.0, 1e-6);

    // The handles in the boundary's order: each next side shares a corner with the one before.
    ASSERT_EQ(state->first_count, 4);
    std::vector<std::size_t> order;
    for (std::int32_t k = 0; k < 4; ++k)
        order.push_back(
            static_cast<std::size_t>(std::find(sides.begin(), sides.end(),
                                               static_cast<entity_tag>(state->first_handles[k])) -
                                     sides.begin()));
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t step = (order[(k + 1) % 4] + 4 - order[k]) % 4;
        EXPECT_TRUE(step == 1 || step == 3)
            << "side " << order[k] << " then " << order[(k + 1) % 4];
        EXPECT_EQ(step, (order[1] + 4 - order[0]) % 4) << "one way round";
    }
    EXPECT_EQ(state->sheet->ready, 1);
    EXPECT_NE(state->sheet->sheet_body, 0);
    std::int32_t edges = 0, error = -1;
    kernel_list_length(&state->sheet->profile_list, &edges, &error);
    EXPECT_EQ(edges, 4);
    expect_box({state->frame_point[0], state->frame_point[1], state->frame_point[2], inside[0],
                inside[1], inside[2]},
               {inside[0], inside[1], inside[2], inside[0], inside[1], inside[2]},
               "the frame point is the sheet point");
}

// A remembered sheet that cannot serve ends the run with its code and leaves nothing behind: the
// profile's record is not marked, no plane sheet may be made, the sheet point has no image on the
// sheet, the imprint keeps the frame round the profile (too large).
TEST_F(SolidOpRun, AReusedSheetThatCannotServeEndsWithItsCode) {
    const struct {
        const char* what;
        std::uint32_t flags;
        std::vector<double> point;
        message_code code;
    } cases[] = {
        {"not marked", SOLID_LIST_PLANE_SHEET, {12, 7, 0}, SOLID_OP_SHEET_NOT_REUSABLE},
        {"no plane sheet", SOLID_LIST_SHEET_READY, {12, 7, 0}, SOLID_OP_NO_PLANE_SHEET},
        {"point off the sheet",
         SOLID_LIST_SHEET_READY | SOLID_LIST_PLANE_SHEET,
         {900, 900, 0},
         SOLID_OP_SHEET_POINT_LOST},
        {"point outside the profile",
         SOLID_LIST_SHEET_READY | SOLID_LIST_PLANE_SHEET,
         {-100, -100, 0},
         SOLID_OP_SHEET_TOO_LARGE},
    };
    for (const auto& c : cases) {
        solid_op_state* state = feature(101, rectangle(40, 20), {0, 0, 0}, {0, 0, 1}, 0, 10);
        state->first_flags |= c.flags;
        state->sheet->ready = 1;
        state->sheet->regenerating = 1;
        state->tolerances[3] = 1e-6;
        std::copy(c.point.begin(), c.point.end(), state->sheet->sheet_point);
        const std::int64_t kernel_objects = kernel_live_objects();
        const std::int32_t checkpoints = checkpoint_count_tag(1);
        message_code status = -1;
        solid_op_run(state, nullptr, &status);
        EXPECT_EQ(status, c.code) << c.what;
        EXPECT_EQ(state->result_body, 0) << c.what;
        EXPECT_EQ(kernel_live_objects(), kernel_objects) << c.what;
        EXPECT_EQ(checkpoint_count_tag(1), checkpoints) << c.what;
    }
}

// A profile whose body record names a face of another body through a one-ended link: the face
// made a sheet of its own (the single boundary entity of a solid), or the sheet the link's face
// lies on copied (the paired entity), is matched to the profile and swept; the body the record
// names is left as it was. The named face reaches 5 past the profile all round, so the solid shows
// which sheet was swept. A link that names no face leaves the profile to make its own sheet.
TEST_F(SolidOpRun, TheSheetTheBodyRecordNamesIsSweptInPlaceOfANewOne) {
    const double corner[3] = {-5, -5, -5}, size[3] = {50, 30, 5};
    kernel_tag block = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &block), 0);
    const double poles[12] = {-5, -5, 0, 45, -5, 0, -5, 25, 0, 45, 25, 0};
    const double knots[4] = {0, 0, 1, 1};
    kernel_tag sheet = 0;
    ASSERT_EQ(kernel_bsurface_sheet_make(2, 2, 2, 2, poles, knots, knots, &sheet), 0);
    // The face of the body lying in the profile's plane.
    const auto face_at_zero = [](kernel_tag body) {
        std::int32_t count = 0;
        kernel_tag* array = nullptr;
        EXPECT_EQ(kernel_entity_items_b(body, &count, &array), 0);
        kernel_tag found = 0;
        for (std::int32_t k = 0; k < count && found == 0; ++k) {
            const std::vector<double> at = box(array[k]);
            if (std::fabs(at[2]) < 1e-5 && std::fabs(at[5]) < 1e-5) found = array[k];
        }
        if (array != nullptr) mem_free(array);
        return found;
    };
    const auto link_to = [&](kernel_tag body) {
        persistent_object* end = new_node();
        object_word_set(end, MODEL_NODE_RESULT, static_cast<std::uint32_t>(body));
        persistent_object* link = model_item_create(link_one_ended_class());
        object_word_set(link, LINK_END_NODE, object_id(end));
        object_word_set(link, LINK_ONE_REFERENCE, static_cast<std::uint32_t>(face_at_zero(body)));
        return object_to_handle(link);
    };
    const std::uint32_t on_block = link_to(block), on_sheet = link_to(sheet);
    persistent_object* unbound = model_item_create(link_one_ended_class());
    const struct {
        const char* what;
        std::uint32_t link;
        std::uint32_t flags;
        kernel_tag named;
        double margin;  // how far the swept sheet reaches past the profile
    } cases[] = {
        {"a face of a solid", on_block, BODY_RECORD_BOUNDARY_ONLY, block, 5},
        {"a paired sheet", on_sheet, BODY_RECORD_PAIRED, sheet, 5},
        {"a link naming no face", object_to_handle(unbound), BODY_RECORD_BOUNDARY_ONLY, block, 0},
    };
    for (const auto& c : cases) {
        const double named_volume = volume(c.named);
        const std::size_t named_faces = faces(c.named);
        solid_op_state* state =
            feature(101, rectangle(40, 20), {0, 0, 0}, {0, 0, 1}, 0, 10, {c.link}, c.flags);
        state->solid_expected = 1;
        state->tolerances[3] = 1e-6;
        const std::int32_t checkpoints = checkpoint_count_tag(1);
        message_code status = -1;
        solid_op_run(state, nullptr, &status);
        ASSERT_EQ(status, 0) << c.what;
        EXPECT_EQ(checkpoint_count_tag(1), checkpoints) << c.what;
        EXPECT_NEAR(volume(c.named), named_volume, 1e-6) << c.what << ": the named body is kept";
        EXPECT_EQ(faces(c.named), named_faces) << c.what;
        ASSERT_NE(state->result_body, 0) << c.what;
        EXPECT_NE(state->result_body, c.named) << c.what;
        EXPECT_EQ(body_type(state->result_body), KERNEL_SOLID) << c.what;
        EXPECT_EQ(faces(state->result_body), 6u) << c.what;
        const double m = c.margin;
        expect_box(box(state->result_body), {-m, -m, 0, 40 + m, 20 + m, 10}, c.what);
        EXPECT_NEAR(volume(state->result_body), (40 + 2 * m) * (20 + 2 * m) * 10, 1e-6) << c.what;
        std::int32_t valid = 0, error = -1;
        kernel_entry_105(&state->result_body, &valid, nullptr, nullptr, &error);
        EXPECT_EQ(valid, 1) << c.what << " passes the kernel's check";
    }
}

// A thin feature whose body record names a sheet of two faces on one plane (two plane sheets
// sewn edge to edge, 50 x 30 between them): the copy of that sheet has its faces merged before
// it is swept, so the solid has one face at each end and six in all; without the merge it would
// keep the joint and have ten.
TEST_F(SolidOpRun, AThinFeatureMergesTheFacesOfTheNamedSheetOnOnePlane) {
    const auto plane_sheet = [](double u0, double u1) {
        const double origin[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
        std::int32_t plane = 0, error = -1;
        kernel_entry_063(origin, normal, &plane, &error);
        std::int32_t ranges[2] = {};
        const double u[2] = {u0, u1}, v[2] = {-5, 25};
        const std::int32_t reals = KERNEL_LIST_REALS, append = 0, two = 2;
        for (std::int32_t k = 0; k < 2; ++k) {
            kernel_list_create(&reals, &ranges[k], &error);
            kernel_list_reals_add(&ranges[k], &append, &two, k == 0 ? u : v, &error);
        }
        const std::int32_t none = 0;
        std::int32_t sheet = 0;
        kernel_entry_032(&plane, &none, nullptr, ranges, &sheet, &error);
        EXPECT_EQ(error, 0);
        return sheet;
    };
    const std::int32_t sheets[2] = {plane_sheet(-5, 20), plane_sheet(20, 45)};
    std::int32_t list = 0, error = -1;
    const std::int32_t tags = KERNEL_LIST_TAGS, append = 0, two = 2;
    kernel_list_create(&tags, &list, &error);
    kernel_list_tags_add(&list, &append, &two, sheets, &error);
    std::int32_t a = 0, b = 0, pairs = 0, turn = 0, turns = 0, left = 0, lefts = 0;
    kernel_entry_057(&list, &a, &b, &pairs, &turn, &turns, &left, &lefts, &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(pairs, 1);
    const kernel_tag sheet = sheets[0];
    ASSERT_EQ(faces(sheet), 2u);

    persistent_object* end = new_node();
    object_word_set(end, MODEL_NODE_RESULT, static_cast<std::uint32_t>(sheet));
    persistent_object* link = model_item_create(link_one_ended_class());
    object_word_set(link, LINK_END_NODE, object_id(end));
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    ASSERT_EQ(kernel_entity_items_b(sheet, &count, &array), 0);
    object_word_set(link, LINK_ONE_REFERENCE, static_cast<std::uint32_t>(array[0]));
    mem_free(array);

    solid_op_state* state = feature(101, rectangle(40, 20), {0, 0, 0}, {0, 0, 1}, 0, 10,
                                    {object_to_handle(link)}, BODY_RECORD_PAIRED);
    state->solid_expected = 1;
    state->tolerances[3] = 1e-6;
    state->thickness[1] = 0.5;
    ASSERT_NE(solid_op_has_thickness(state), 0);
    const std::int32_t checkpoints = checkpoint_count_tag(1);
    message_code status = -1;
    solid_op_run(state, nullptr, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(checkpoint_count_tag(1), checkpoints);
    EXPECT_EQ(faces(sheet), 2u) << "the named sheet is kept";
    ASSERT_NE(state->result_body, 0);
    EXPECT_EQ(body_type(state->result_body), KERNEL_SOLID);
    EXPECT_EQ(faces(state->result_body), 6u);
    expect_box(box(state->result_body), {-5, -5, 0, 45, 25, 10}, "merged sheet");
    EXPECT_NEAR(volume(state->result_body), 50 * 30 * 10, 1e-6);
}

// A half cylinder (radius 2, height 5) cut in two along u = pi / 2: the join starts at the cut
// edge on the cylinder's surface, then merges the created half into the piece, whichever of the
// two halves the piece is; the sheet is one face again, the half cylinder's box, and the edge the
// join moved to is one of the merged face's.
TEST_F(SolidOpRun, APieceAndTheFaceCreatedBesideItJoinIntoOneFace) {
    for (const bool piece_is_cut_off : {false, true}) {
        SCOPED_TRACE(piece_is_cut_off ? "the cut-off half is the piece" : "the kept half");
        const double origin[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, radius = 2;
        std::int32_t cylinder = 0, error = -1;
        kernel_entry_041(origin, axis, &radius, &cylinder, &error);
        std::int32_t ranges[2] = {};
        const double u[2] = {0, PI}, v[2] = {0, 5};
        const std::int32_t reals = KERNEL_LIST_REALS, append = 0, two = 2, none = 0;
        for (std::int32_t k = 0; k < 2; ++k) {
            kernel_list_create(&reals, &ranges[k], &error);
            kernel_list_reals_add(&ranges[k], &append, &two, k == 0 ? u : v, &error);
        }
        std::int32_t sheet = 0;
        kernel_entry_032(&cylinder, &none, nullptr, ranges, &sheet, &error);
        ASSERT_EQ(error, 0);
        std::int32_t count = 0;
        kernel_tag* array = nullptr;
        ASSERT_EQ(kernel_entity_items_b(sheet, &count, &array), 0);
        const kernel_tag kept = array[0];
        mem_free(array);
        const std::int32_t in_u = 13715;
        const double at = PI / 2, start[3] = {0, 2, 0}, end[3] = {0, 2, 5};
        std::int32_t cut = 0, pieces = 0, piece_list = 0, second = 0, second_list = 0;
        kernel_entry_038(&kept, &in_u, &at, &cut, &error);
        ASSERT_EQ(error, 0);
        kernel_entry_223(&kept, &cut, start, end, &pieces, &piece_list, &second, &second_list,
                         &error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(pieces, 1);
        std::int32_t cut_off = 0;
        const std::int32_t one = 1;
        kernel_list_tags_get(&piece_list, &one, &one, &cut_off, &error);
        ASSERT_EQ(faces(sheet), 2u);
        // The edge the two halves share.
        std::int32_t shared = 0;
        ASSERT_EQ(kernel_entity_items_a(sheet, &count, &array), 0);
        for (std::int32_t k = 0; k < count; ++k) {
            std::int32_t sides = 0;
            kernel_tag* faces_of = nullptr;
            ASSERT_EQ(kernel_entity_items_d(array[k], &sides, &faces_of), 0);
            if (sides == 2) shared = array[k];
            if (faces_of != nullptr) mem_free(faces_of);
        }
        mem_free(array);
        ASSERT_NE(shared, 0);

        std::int32_t piece = piece_is_cut_off ? cut_off : kept;
        const std::int32_t created = piece_is_cut_off ? kept : cut_off;
        const std::int32_t tags = KERNEL_LIST_TAGS;
        std::int32_t edges = 0, made = 0;
        kernel_list_create(&tags, &edges, &error);
        kernel_list_tags_add(&edges, &append, &one, &shared, &error);
        kernel_list_create(&tags, &made, &error);
        kernel_list_tags_add(&made, &append, &one, &created, &error);
        std::int32_t surface = 0, status = 0;
        sheet_piece_join(&piece, edges, 0, 1, &surface, &status, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(status, KERNEL_OPERATION_OK);
        EXPECT_NE(surface, 0);
        sheet_piece_join(&piece, 0, made, 0, &surface, &status, &error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(faces(sheet), 1u);
        ASSERT_EQ(kernel_entity_items_b(sheet, &count, &array), 0);
        EXPECT_EQ(array[0], piece);
        mem_free(array);
        expect_box(box(sheet), {-2, 0, 0, 2, 2, 5}, "half cylinder");
        std::int32_t next = 0;
        face_next_of(piece, &next);
        ASSERT_EQ(kernel_entity_items_c(piece, &count, &array), 0);
        EXPECT_EQ(next, array[0]);
        mem_free(array);
        for (std::int32_t list : {edges, made, piece_list, ranges[0], ranges[1]})
            solid_op_tag_delete(&list);
        solid_op_tag_delete(&sheet);
    }
}

// A 2 x 2 square across the x axis swept along a path: 10 along x, then a quarter turn about the
// axis through (10, 20) along z, from (10, 0) round to (30, 20). The solid
// is the square's prism joined to its quarter ring: volume 4 x 10 + 4 x 20 pi / 2, ten faces;
// the face list holds the four side faces of each section, section 1's face k beside section 0's
// face k.
TEST_F(SolidOpRun, AProfileSweptAlongALineThenAnArcGrowsSectionBySection) {
    const std::vector<entity_tag> square = {
        line({0, -1, -1}, {0, 1, -1}), line({0, 1, -1}, {0, 1, 1}), line({0, 1, 1}, {0, -1, 1}),
        line({0, -1, 1}, {0, -1, -1})};
    solid_op_state* state = feature(300, square, {0, 0, 0}, {0, 0, 0}, 0, 0);
    const double block[6] = {-PI / 2, 0, 10, 20, 0, 20};
    entity_tag arc = 0;
    arc_entity_create_plain(block, 0, &arc);
    const std::int32_t path[2] = {static_cast<std::int32_t>(line({0, 0, 0}, {10, 0, 0})),
                                  static_cast<std::int32_t>(arc)};
    state->second_count = 2;
    state->second_handles =
        static_cast<std::int32_t*>(mem_alloc(static_cast<std::int32_t>(sizeof path)));
    std::copy(path, path + 2, state->second_handles);
    const double tolerances[4] = {1e-6, 1e-5, 0.02, 1e-6};
    std::copy(tolerances, tolerances + 4, state->tolerances);

    std::int32_t profile_list = 0, pieces = 0, operation = 0, error = -1;
    std::int32_t* piece_array = nullptr;
    message_code status = -1;
    solid_op_prepare(state, nullptr, 1, 0, &profile_list, &pieces, &piece_array, &operation, &error,
                     &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(error, 0);
    if (piece_array != nullptr) mem_free(piece_array);
    std::int32_t face_list = 0;
    solid_op_step_build(state, 0, 0, &profile_list, &face_list, &pieces, &piece_array, &operation,
                        &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(operation, KERNEL_OPERATION_OK);
    EXPECT_EQ(body_type(state->result_body), KERNEL_SOLID);
    EXPECT_EQ(faces(state->result_body), 10u);
    EXPECT_NEAR(volume(state->result_body), 40 + 4 * 20 * PI / 2, 1e-3);
    expect_box(box(state->result_body), {0, -1, -1, 31, 20, 1}, "prism and quarter ring");

    std::vector<std::int32_t> sides(8, 0);
    std::int32_t count = 0;
    kernel_list_length(&face_list, &count, &error);
    ASSERT_EQ(count, 8);
    const std::int32_t first = 1;
    kernel_list_tags_get(&face_list, &first, &count, sides.data(), &error);
    for (std::size_t k = 0; k < 4; ++k) {
        ASSERT_NE(sides[k], 0) << k;
        ASSERT_NE(sides[k + 4], 0) << k;
        const std::vector<double> straight = box(sides[k]), turned = box(sides[k + 4]);
        EXPECT_NEAR(straight[0], 0, 1e-6) << "section 0 runs from x = 0 to 10, face " << k;
        EXPECT_NEAR(straight[3], 10, 1e-6) << k;
        EXPECT_NEAR(turned[0], 10, 1e-6) << "section 1 starts at x = 10 and turns, face " << k;
        std::int32_t edge_a = 0, edge_b = 0;
        EXPECT_EQ(faces_adjacent(sides[k], sides[k + 4], 1e-6, &edge_a, &edge_b), 1) << k;
        EXPECT_EQ(edge_a, edge_b) << "the two sections share the profile's edge at the joint";
    }
    solid_op_tag_delete(&face_list);
    solid_op_tag_delete(&profile_list);
}

// The path of a line then a quarter arc as the second list of a path or tube feature.
std::vector<std::int32_t> quarter_path(std::int32_t (*line_of)(std::vector<double>,
                                                               std::vector<double>)) {
    const double block[6] = {-PI / 2, 0, 10, 20, 0, 20};
    entity_tag arc = 0;
    arc_entity_create_plain(block, 0, &arc);
    return {line_of({0, 0, 0}, {10, 0, 0}), static_cast<std::int32_t>(arc)};
}

void path_set(solid_op_state* state, const std::vector<std::int32_t>& path) {
    if (state->second_handles != nullptr) mem_free(state->second_handles);
    state->second_count = static_cast<std::int32_t>(path.size());
    state->second_handles = static_cast<std::int32_t*>(
        mem_alloc(state->second_count * static_cast<std::int32_t>(sizeof(std::int32_t))));
    std::copy(path.begin(), path.end(), state->second_handles);
    const double tolerances[4] = {1e-6, 1e-5, 0.02, 1e-6};
    std::copy(tolerances, tolerances + 4, state->tolerances);
}

std::int32_t line_handle(std::vector<double> from, std::vector<double> to) {
    entity_tag made = 0;
    line_entity_create(from.data(), to.data(), &made);
    return static_cast<std::int32_t>(made);
}

// A path feature whose path is ready is swept along it by the driver, inside one checkpoint: the
// prism and quarter ring of the 2 x 2 square; with its handles to be expanded the same (a line and
// an arc are their own pieces, chained end to end whatever order they come in). A path that is not
// ready takes the grid road, whose sheet grid is not made here: the run ends with 1070018 and
// leaves nothing behind.
TEST_F(SolidOpRun, ThePathRoadSweepsAlongAReadyPathAndOtherwiseTakesTheGrid) {
    const auto square = [] {
        return std::vector<entity_tag>{line({0, -1, -1}, {0, 1, -1}), line({0, 1, -1}, {0, 1, 1}),
                                       line({0, 1, 1}, {0, -1, 1}), line({0, -1, 1}, {0, -1, -1})};
    };
    for (const bool expand : {false, true}) {
        solid_op_state* state = feature(300, square(), {0, 0, 0}, {0, 0, 0}, 0, 0);
        std::vector<std::int32_t> path = quarter_path(line_handle);
        if (expand) {
            std::swap(path[0], path[1]);
            state->flags |= SOLID_OP_PATH_EXPAND;
        }
        path_set(state, path);
        state->second_flags |= SOLID_PATH_READY;
        state->first_flags |= SOLID_LIST_PLANE_SHEET;
        const std::int32_t checkpoints = checkpoint_count_tag(1);
        message_code status = -1;
        solid_op_run(state, nullptr, &status);
        ASSERT_EQ(status, 0) << expand;
        EXPECT_EQ(checkpoint_count_tag(1), checkpoints) << expand;
        EXPECT_EQ(body_type(state->result_body), KERNEL_SOLID) << expand;
        EXPECT_EQ(faces(state->result_body), 10u) << expand;
        EXPECT_NEAR(volume(state->result_body), 40 + 4 * 20 * PI / 2, 1e-3) << expand;
        if (expand) {
            EXPECT_EQ(state->second_count, 2);
            EXPECT_EQ(state->second_handles[0], path[1]) << "the chain starts at the line";
        }
    }
    // The grid road: the same solid, sewn from the grid of sheets and its two caps; without a
    // solid expected, the open sheet of the eight sides.
    for (const std::uint8_t solid : {std::uint8_t{1}, std::uint8_t{0}}) {
        solid_op_state* state = feature(300, square(), {0, 0, 0}, {0, 0, 0}, 0, 0);
        path_set(state, quarter_path(line_handle));
        state->solid_expected = solid;
        const std::int32_t checkpoints = checkpoint_count_tag(1);
        message_code status = -1;
        solid_op_run(state, nullptr, &status);
        ASSERT_EQ(status, 0) << int{solid};
        EXPECT_NE(state->flags & SOLID_OP_GRID_ROAD, 0u);
        EXPECT_EQ(checkpoint_count_tag(1), checkpoints);
        EXPECT_EQ(body_type(state->result_body), solid != 0 ? KERNEL_SOLID : KERNEL_SHEET);
        EXPECT_EQ(faces(state->result_body), solid != 0 ? 10u : 8u);
        if (solid != 0) {
            EXPECT_NEAR(volume(state->result_body), 40 + 4 * 20 * PI / 2, 1e-3);
        }
    }
}

// The grid of a path feature: the 2 x 2 square swept along the line and the quarter arc gives one
// sheet per square side and path segment and two caps, sewn into the closed solid; every sewn
// face is found again in its cell (column by path segment, rows by square side): along the line
// each face lies on its side's plane between x = 0 and 10, along the arc beyond x = 10, the sides
// at z = -1 and 1 flat, those at y = -1 and 1 curved about the arc's axis.
TEST_F(SolidOpRun, TheSheetGridIsSewnAndItsFacesFoundInTheirCells) {
    const std::vector<entity_tag> square = {
        line({0, -1, -1}, {0, 1, -1}), line({0, 1, -1}, {0, 1, 1}), line({0, 1, 1}, {0, -1, 1}),
        line({0, -1, 1}, {0, -1, -1})};
    const std::vector<std::int32_t> pieces(square.begin(), square.end());
    const std::vector<std::int32_t> path = quarter_path(line_handle);
    const double tolerances[4] = {1e-6, 1e-5, 0.02, 1e-6};
    std::int32_t body = 0, face_list = 0, cap_count = -1, cap_face = -1;
    std::uint8_t plain = 0;
    message_code status = -1;
    sheet_grid_faces(tolerances, 4, pieces.data(), 0, 2, path.data(), 0, 1, &body, &face_list,
                     &cap_count, &cap_face, &plain, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(cap_count, 2);
    EXPECT_NE(cap_face, 0);
    EXPECT_EQ(body_type(body), KERNEL_SOLID);
    EXPECT_NEAR(volume(body), 40 + 40 * PI, 1e-3);
    const std::vector<std::int32_t> cells = solid_op_list_words(face_list);
    ASSERT_EQ(cells.size(), 8u);
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const std::size_t column = k / 4, row = k % 4;
        ASSERT_NE(cells[k], 0) << k;
        const std::vector<double> c = box(cells[k]);
        if (column == 0) {
            EXPECT_NEAR(c[0], 0, 1e-6) << k;
            EXPECT_NEAR(c[3], 10, 1e-6) << k;
        } else {
            EXPECT_GT(c[0], 10 - 1e-6) << k;
        }
        if (row % 2 == 0) {
            const double z = row == 0 ? -1 : 1;
            EXPECT_NEAR(c[2], z, 1e-6) << k;
            EXPECT_NEAR(c[5], z, 1e-6) << k;
        } else {
            EXPECT_NEAR(c[2], -1, 1e-6) << k;
            EXPECT_NEAR(c[5], 1, 1e-6) << k;
            if (column == 0) {
                const double y = row == 1 ? 1 : -1;
                EXPECT_NEAR(c[1], y, 1e-6) << k;
                EXPECT_NEAR(c[4], y, 1e-6) << k;
            }
        }
    }
    std::int32_t list = face_list;
    solid_op_tag_delete(&list);
}

// A tube of radii 2 and 1 along the line and quarter arc: the ring's area times the path's length
// (pi 3 x (10 + 10 pi)); a rod of radius 2 (inner 0). A tube whose inner radius is the larger, or
// whose path holds a point, is not made: 1070018, nothing left behind, and the kernel's status
// mode is what it was before the run (it is 40 only while the tube is built).
TEST_F(SolidOpRun, ATubeIsTheRingOfItsTwoRadiiAlongThePath) {
    const double length = 10 + 10 * PI;
    const struct {
        double outer, inner, volume;
    } made[] = {{2, 1, PI * 3 * length}, {2, 0, PI * 4 * length}};
    for (const auto& c : made) {
        solid_op_state* state = feature(400, {}, {0, 0, 0}, {0, 0, 0}, 0, 0);
        state->extent[0] = c.outer;
        state->extent[1] = c.inner;
        state->second_flags |= 0x10;  // the path is flagged for a tube
        path_set(state, quarter_path(line_handle));
        message_code status = -1;
        solid_op_run(state, nullptr, &status);
        ASSERT_EQ(status, 0) << c.inner;
        EXPECT_EQ(body_type(state->result_body), KERNEL_SOLID) << c.inner;
        EXPECT_NEAR(volume(state->result_body), c.volume, 1e-3 * c.volume) << c.inner;
        std::int32_t count = 0, error = -1;
        const std::int32_t tube_faces = tube_faces_list();
        kernel_list_length(&tube_faces, &count, &error);
        EXPECT_EQ(static_cast<std::size_t>(count), faces(state->result_body));
        // The tube's faces are numbered along the path from its length down to 1.
        std::vector<std::int32_t> along(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        kernel_list_tags_get(&tube_faces, &first, &count, along.data(), &error);
        for (std::int32_t i = 0; i < count; ++i) {
            std::int32_t record[3] = {};
            node_link_first_get(along[static_cast<std::size_t>(i)], record);
            EXPECT_EQ(record[0], static_cast<std::int32_t>(object_to_handle(state->node)));
            EXPECT_EQ(record[1], count - i) << "face " << i;
        }
    }
    entity_tag point = 0;
    const double at[3] = {1, 1, 0};
    point_create_plain(at, &point);
    const struct {
        const char* what;
        double outer, inner;
        bool point_on_path;
        message_code code;
    } failing[] = {{"inner radius the larger", 1, 2, false, SOLID_OP_TUBE_INNER_LARGER},
                   {"a point on the path", 2, 1, true, SOLID_OP_NO_SHEET_TO_SEW}};
    for (const auto& c : failing) {
        solid_op_state* state = feature(400, {}, {0, 0, 0}, {0, 0, 0}, 0, 0);
        state->extent[0] = c.outer;
        state->extent[1] = c.inner;
        state->second_flags |= 0x10;
        std::vector<std::int32_t> path = quarter_path(line_handle);
        if (c.point_on_path) path.push_back(static_cast<std::int32_t>(point));
        path_set(state, path);
        tube_build_prepare();
        kernel_status_mode = 7;
        const std::int64_t kernel_objects = kernel_live_objects();
        const std::int32_t checkpoints = checkpoint_count_tag(1);
        message_code status = -1;
        solid_op_run(state, nullptr, &status);
        EXPECT_EQ(status, c.code) << c.what;
        EXPECT_EQ(kernel_status_mode, 7) << c.what;
        EXPECT_EQ(state->result_body, 0) << c.what;
        EXPECT_EQ(kernel_live_objects(), kernel_objects) << c.what;
        EXPECT_EQ(checkpoint_count_tag(1), checkpoints) << c.what;
        kernel_status_mode = 0;
    }
}

// A tube needs two sound radii (outer, inner) and a path flagged for it, or the feature's own
// mark that it goes without: radii 0 and 0, or a negative one, give 1070072; an inner radius
// larger than the outer 1070073; an unflagged path 1070032.
TEST_F(SolidOpRun, ATubeIsCheckedBeforeItIsMade) {
    const struct {
        double outer, inner;
        std::uint32_t path_flags, flags;
        message_code code;
    } cases[] = {{0, 0, 0x10, 0, SOLID_OP_TUBE_NO_RADIUS},
                 {2, -1, 0x10, 0, SOLID_OP_TUBE_NO_RADIUS},
                 {2, 3, 0x10, 0, SOLID_OP_TUBE_INNER_LARGER},
                 {2, 3, 0, 0, SOLID_OP_TUBE_INNER_LARGER},
                 {2, 1, 0, 0, SOLID_OP_TUBE_PATH_OPEN},
                 {2, 1, 0x10, 0, 0},
                 {2, 0, 0, 0x800, 0}};
    solid_op_state* state = feature(400, {}, {0, 0, 0}, {0, 0, 0}, 0, 0);
    for (const auto& c : cases) {
        state->extent[0] = c.outer;
        state->extent[1] = c.inner;
        state->second_flags = c.path_flags;
        state->flags = c.flags;
        message_code status = -1;
        tube_check(state, &status);
        EXPECT_EQ(status, c.code) << c.outer << " " << c.inner << " " << c.path_flags;
    }
}

// A profile that lies in its path's plane sweeps nothing: 1070055 and no cap split, unless the
// profile is flagged to go all the same (no cap split, no code); a profile across its path, or
// one whose path is to be expanded, passes.
TEST_F(SolidOpRun, AProfileInItsPathsPlaneIsRefused) {
    const std::vector<entity_tag> flat = rectangle(2, 2);
    const std::vector<entity_tag> across = {
        line({0, -1, -1}, {0, 1, -1}), line({0, 1, -1}, {0, 1, 1}), line({0, 1, 1}, {0, -1, 1}),
        line({0, -1, 1}, {0, -1, -1})};
    const struct {
        const char* what;
        bool in_plane;
        std::uint32_t first_flags, second_flags;
        std::uint8_t skip;
        message_code code;
    } cases[] = {{"in the path's plane", true, 0, 0, 1, SOLID_OP_PATH_IN_PROFILE_PLANE},
                 {"flagged to go all the same", true, 0x4, 0, 1, 0},
                 {"a path to be expanded", true, 0, 0x1000, 0, 0},
                 {"both taken across", true, 0x800, 0x800, 0, 0},
                 {"across the path", false, 0, 0, 0, 0}};
    for (const auto& c : cases) {
        solid_op_state* state = feature(300, c.in_plane ? flat : across, {0, 0, 0}, {0, 0, 0}, 0,
                                        0);
        path_set(state, quarter_path(line_handle));
        state->first_flags = c.first_flags;
        state->second_flags = c.second_flags;
        std::uint8_t skip = 9;
        message_code status = -1;
        sweep_path_check(state, &skip, &status);
        EXPECT_EQ(status, c.code) << c.what;
        EXPECT_EQ(skip, c.skip) << c.what;
    }
}

// The boundary of a profile sheet matched to the profile handles (given out of order, with one
// more handle that lies nowhere on it): unordered, the profile list holds for each handle in turn
// the edge whose middle lies on it (the stray handle adds nothing); ordered, the handles come back
// in the order the boundary runs, each beside its own edge.
TEST_F(SolidOpRun, TheSheetBoundaryIsMatchedToTheProfileHandles) {
    const std::vector<entity_tag> sides = rectangle(40, 20);
    const std::vector<std::int32_t> given = {
        static_cast<std::int32_t>(sides[2]), static_cast<std::int32_t>(sides[0]),
        static_cast<std::int32_t>(line({100, 100, 0}, {110, 100, 0})),
        static_cast<std::int32_t>(sides[3]), static_cast<std::int32_t>(sides[1])};
    std::int32_t body = 0, piece = 0, made_list = 0, operation = 0, error = -1;
    message_code status = -1;
    sheet_from_entities(0, 4,
                        std::vector<std::int32_t>{given[0], given[1], given[3], given[4]}.data(),
                        &body, &piece, &made_list, &operation, &error, &status);
    ASSERT_EQ(error, 0);
    ASSERT_NE(piece, 0);
    const auto on_handle = [](std::int32_t edge, std::int32_t handle) {
        const std::vector<double> corners = box(edge);
        const double middle[3] = {(corners[0] + corners[3]) / 2, (corners[1] + corners[4]) / 2,
                                  (corners[2] + corners[5]) / 2};
        double distance = -1;
        std::int32_t failed = -1;
        point_entity_distance(static_cast<std::uint32_t>(handle), middle, &distance, &failed);
        return failed == 0 && distance < 1e-6;
    };
    for (const std::uint8_t ordered : {std::uint8_t{0}, std::uint8_t{1}}) {
        std::int32_t list = 0, count = -1;
        std::int32_t* pieces = nullptr;
        profile_edges_match(ordered, 5, given.data(), 1e-6, body, &list, &count, &pieces, &error);
        ASSERT_EQ(error, 0);
        const std::vector<std::int32_t> edges = solid_op_list_words(list);
        ASSERT_EQ(edges.size(), 4u) << int{ordered};
        if (ordered == 0) {
            EXPECT_EQ(count, 0);
            const std::vector<std::int32_t> in_turn = {given[0], given[1], given[3], given[4]};
            for (std::size_t k = 0; k < 4; ++k) EXPECT_TRUE(on_handle(edges[k], in_turn[k])) << k;
        } else {
            ASSERT_EQ(count, 4);
            EXPECT_EQ(pieces[0], given[0]) << "the walk starts at the first handle matched";
            for (std::size_t k = 0; k < 4; ++k) {
                EXPECT_TRUE(on_handle(edges[k], pieces[k])) << k;
                const auto at = [&](std::int32_t handle) {
                    return static_cast<std::size_t>(
                        std::find(sides.begin(), sides.end(), static_cast<entity_tag>(handle)) -
                        sides.begin());
                };
                const std::size_t step = (at(pieces[(k + 1) % 4]) + 4 - at(pieces[k])) % 4;
                EXPECT_TRUE(step == 1 || step == 3) << k;
            }
        }
        if (pieces != nullptr) mem_free(pieces);
        solid_op_tag_delete(&list);
    }
    solid_op_tag_delete(&made_list);
    solid_op_tag_delete(&body);
}

// The outcome of a kernel call: 0 only for no error, status 13401 and check 17001.
TEST_F(SolidOpRun, TheKernelOutcomeNamesTheFirstPartThatWentWrong) {
    EXPECT_EQ(kernel_outcome_code(0, 13401, 17001), 0);
    EXPECT_EQ(kernel_outcome_code(12, 13401, 17001), KERNEL_OUTCOME_REFUSED);
    EXPECT_EQ(kernel_outcome_code(0, 13403, 17001), KERNEL_OUTCOME_PROBLEM);
    EXPECT_EQ(kernel_outcome_code(0, 13401, 17014), KERNEL_OUTCOME_CHECK_FAILED);
}

}  // namespace
