// Solid bodies: the strip check's corners; faceting against the scripted render (retries, the
// rejected strip that asks for fewer sides, a failed faceting that keeps the body and leaves no
// facets) and against the kernel (a block, a cylinder, a solid swept from a B-spline face); the
// body converter with its companion; the topology lists and groups of a one-face sheet; the face
// fit check and the cutting of faces.
#include "export/convert/solids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "export/convert/annotation_attrs.h"
#include "archive/entries.h"
#include "export/convert/built_model_testing.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/convert/options.h"
#include "export/convert/solid_attrs.h"
#include "export/convert/solid_settings.h"
#include "export/convert/solid_testing.h"
#include "export/params/catalogue.h"
#include "export/params/defaults_fixture.h"
#include "export/params/param_tree_testing.h"
#include "export/params/params.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/primitive.h"
#include "kernel_if/facet_script_test_support.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_testing.h"
#include "testsupport/data_words.h"

namespace {

using facet_test::Polygon;
using facet_test::ScriptedFace;
using neutral_fixture::class_of;
using neutral_fixture::count;
using neutral_fixture::elements;
using neutral_fixture::get;
using neutral_fixture::list_of_class;

// The list number shared by every conversion and lookup here: entities made under it are the ones
// list_of_class counts, so the two must agree.
constexpr std::int32_t LIST = 1;

// ---- Kernel bodies ------------------------------------------------------------------------------

std::int32_t block(double dx = 2, double dy = 3, double dz = 4) {
    // One corner is at the origin, and a size left out takes its default. The six plane faces
    // matter more than the size: the scripted tests use only their tags, while the fit tests ask
    // for a unit cube.
    const double corner[3] = {0, 0, 0}, size[3] = {dx, dy, dz};
    std::int32_t body = 0;
    EXPECT_EQ(kernel_block_make(corner, size, &body), KERNEL_OK);
    return body;
}

std::int32_t cylinder() {
    // The result has plane ends and one curved side, so a single body supplies both surface kinds
    // that faces_of_kind picks out for the fit and cutting tests.
    const double base[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
    std::int32_t body = 0;
    EXPECT_EQ(kernel_cylinder_make(base, axis, 1.0, 2.0, &body), KERNEL_OK);
    return body;
}

// A sheet of one bicubic B-spline face over [0, 3] x [0, 2], gently curved in z.
std::int32_t bspline_sheet() {
    // Sixteen poles of three coordinates each, with i running fastest. Pole (i, j) has x = i and y
    // = j * 2/3, so the last row, j = 3, lies at y = 2.
    std::vector<double> poles;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            poles.insert(poles.end(), {double(i), j * 2.0 / 3.0, std::sin(i + j) * 0.25});
    // Four zeros and four ones clamp the surface at both ends: with four poles of order four it is
    // a single segment that passes through its corner poles, which is why the sheet spans exactly
    // [0, 3] x [0, 2].
    const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    std::int32_t body = 0;
    EXPECT_EQ(kernel_bsurface_sheet_make(4, 4, 4, 4, poles.data(), knots, knots, &body), KERNEL_OK);
    return body;
}

std::int32_t swept_bspline() {
    const double up[3] = {0, 0, 1};
    std::int32_t body = 0;
    EXPECT_EQ(kernel_sweep_make(bspline_sheet(), up, &body), KERNEL_OK);
    return body;
}

// Returns the tags of the body's items of one kind, in the kernel's order. The kernel answers with
// a list of its own, which is copied out and then deleted, so callers hold plain values and have
// nothing to free.
std::vector<std::int32_t> items(std::int32_t tag, std::int32_t kind) {
    std::int32_t list = 0, n = 0, error = 0;
    kernel_entity_list_of_kind(&tag, &kind, &list, &n, &error);
    EXPECT_EQ(error, 0);
    std::vector<std::int32_t> words(static_cast<std::size_t>(n));
    // Kernel lists count from 1, so a full read starts at 1 and takes n words. An empty list is
    // not read at all and gives an empty vector.
    const std::int32_t first = 1;
    if (n > 0) kernel_list_ints_get(&list, &first, &n, words.data(), &error);
    kernel_delete_a(&list, &error);
    return words;
}

// Unlike items, this leaves the list alive: it reads lists that belong to the topology under test,
// and the same list may be read again after the fit check has changed it.
std::vector<std::int32_t> words_of(std::int32_t list) {
    std::int32_t n = 0, error = 0;
    kernel_list_length(&list, &n, &error);
    std::vector<std::int32_t> words(static_cast<std::size_t>(n));
    const std::int32_t first = 1;
    if (n > 0) kernel_list_ints_get(&list, &first, &n, words.data(), &error);
    return words;
}

// Finds a face by the kind of its surface, going from face to surface to the surface's record.
// With several matches the last one listed wins, so on the cylinder KERNEL_PLANE gives one of the
// ends. With no match the result is 0.
std::int32_t faces_of_kind(std::int32_t body, std::int32_t kind) {
    std::int32_t found = 0;
    for (std::int32_t face : items(body, KERNEL_FACE)) {
        std::int32_t surface = 0, sense = 0, error = 0, record[3] = {}, n = 0;
        const std::int32_t key = 5;
        kernel_geometry_of(&face, &surface, &sense, &error);
        kernel_entity_property(&surface, &key, record, &n, &error);
        // The third word of the record is the one compared with the kind; the first two are not
        // used.
        if (record[2] == kind) found = face;
    }
    return found;
}

// ---- The strip check ----------------------------------------------------------------------------

TEST(FacetStripCheck, DegenerateCornersAreFoundInVertexOrder) {
    // Each case gives the vertices as a flat run of reals, three to a vertex, and the record the
    // check should fill in. The first two words are offsets into that run, not vertex numbers: 0
    // and 3 stand for vertices 0 and 1, and 3 and 6 for vertices 1 and 2. The third is not simply
    // the next vertex: for the corner at vertex 1 it is 9, not 6.
    struct Case {
        const char* what;
        std::vector<double> vertices;
        std::int32_t rejected;
        std::int32_t record[3];
    } const cases[] = {
        {"a triangle, even a flat one", {0, 0, 0, 1, 0, 0, 2, 0, 0}, 0, {}},
        {"no vertices", {}, 0, {}},
        {"a square", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, 0, {}},
        // The corner at vertex 1 lies on the straight line from vertex 0 to 2.
        {"straight at vertex 1", {0, 0, 0, 1, 0, 0, 2, 0, 0, 1, 1, 0}, 1, {0, 3, 9}},
        // Vertex 2 folds back onto the side from vertex 1.
        {"folded at vertex 2", {0, 0, 0, 2, 0, 0, 2, 2, 0, 2, 1, 0, 0, 1, 0}, 1, {3, 6, 0}},
        {"a side of no length", {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0}, 1, {0, 3, 9}},
    };
    for (const Case& c : cases) {
        // Starting from -1 makes a record that was never written differ from every expected value,
        // since 0 is a valid offset.
        std::int32_t record[3] = {-1, -1, -1};
        const auto n = static_cast<std::int32_t>(c.vertices.size() / 3);
        EXPECT_EQ(facet_strip_check(n, c.vertices.data(), record), c.rejected) << c.what;
        // An accepted strip has no corner to report, so its record is not looked at and the check
        // is free to leave it alone or change it.
        if (c.rejected == 0) continue;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(record[k], c.record[k]) << c.what << " " << k;
    }
}

// ---- Faceting -----------------------------------------------------------------------------------

class SolidFacets : public BuiltModelConversion {
protected:
    SolidFacets() : BuiltModelConversion("solidfacets.") {}
    void SetUp() override {
        // The entities that solid_entity makes need an open model, so this comes first. The kept
        // lines are emptied before the observer is set, so lines() holds only what the test itself
        // causes.
        open("point 1 1  0 0 0\n", "solid.mdl");
        fixture::routed().clear();
        output_route_observer_set(fixture::route_keep);
        // The script is one object shared by all the tests. Assigning a fresh one drops the faces,
        // failures and recorded calls of the test before, which would otherwise spoil the call
        // counts.
        facet_test::scripted_render() = {};
        solid_facet_render_replace(facet_test::scripted_play);
    }
    void TearDown() override {
        // The render hook and the route observer outlive the fixture, so both are taken out here.
        // A null render puts the kernel's own faceting back.
        solid_facet_render_replace(nullptr);
        output_route_observer_set(nullptr);
        BuiltModelConversion::TearDown();
    }

    // A compound entity of the model whose kernel body is the body.
    entity_tag solid_entity(std::int32_t body) {
        // The body's tag is stored as the entity's data word, which is how convert_solid_body,
        // given only the entity, comes to the kernel body.
        const entity_tag entity = make(70, 0);
        testsupport::DataWords data;
        data.words[entity] = body;
        return entity;
    }

    // The block's faces each as one quadrilateral of the unit cube's, inside a body segment.
    void script_block(std::int32_t body) {
        // Only the face tags come from the body; every face gets the same square whatever its real
        // shape. Six faces with one polygon of four vertices each give the 24 vertices the block
        // test expects.
        facet_test::ScriptedRender& script = facet_test::scripted_render();
        script.body_segment = true;
        script.body = body;
        for (const std::int32_t face : items(body, KERNEL_FACE))
            script.faces.push_back({face, {square(0)}});
    }
    static Polygon square(double z) {
        // The corners run counterclockwise seen from above, which agrees with the normal (0, 0, 1)
        // that follows them.
        return {{{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}}, {0, 0, 1}};
    }

    // Gives the text of the routed messages in the order they came, so that a test can compare the
    // whole output at once and notice an extra message as well as a missing one.
    std::vector<std::string> lines() {
        std::vector<std::string> all;
        for (const auto& routed : fixture::routed()) all.push_back(routed.line);
        return all;
    }
};

// Follows the links in both directions: the solid to its facet set, the set back to the solid and
// on to its faces, each face back to the set and on to its strip, and the strip back to its face.
// A link missing on either side fails the test.
TEST_F(SolidFacets, ABlockFacetsIntoOneFaceEntityPerFaceWithItsStrips) {
    const std::int32_t body = block();
    script_block(body);
    unit_factors_set(1.0, 2.0);  // kernel lengths are halves of the model's
    neutral_entity* solid = neutral_fixture::entity_in(LIST, 700);
    ASSERT_EQ(convert_solid_facets(body, solid, LIST), 0);

    neutral_entity* set = get<neutral_entity*>(solid, nattr_facet_owner, 1);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(class_of(set), 2550);
    // The second count is the vertices of all strips, 6 * 4 = 24, and the third is the number of
    // faces.
    EXPECT_EQ(elements<std::int32_t>(set, nattr_counts), (std::vector<std::int32_t>{1, 24, 6}));
    EXPECT_EQ(get<neutral_entity*>(set, nattr_solid_ref, 1), solid);
    const std::vector<neutral_entity*> faces = elements<neutral_entity*>(set, nattr_facet_faces);
    ASSERT_EQ(faces.size(), 6u);
    EXPECT_EQ(elements<std::int16_t>(set, nattr_facet_face), std::vector<std::int16_t>(6, 1));
    for (neutral_entity* face : faces) {
        EXPECT_EQ(class_of(face), 2551);
        EXPECT_EQ(get<std::int32_t>(face, nattr_counts, 1), 1);  // one loop
        EXPECT_EQ(get<neutral_entity*>(face, nattr_facet_owner, 1), set);
        ASSERT_EQ(count(face, nattr_facet_sets), 1);
        neutral_entity* strip = get<neutral_entity*>(face, nattr_facet_sets, 1);
        EXPECT_EQ(class_of(strip), 2552);
        EXPECT_EQ(get<neutral_entity*>(strip, nattr_facet_faces, 1), face);
        const auto points = elements<neutral_point>(strip, nattr_points);
        ASSERT_EQ(points.size(), 4u);
        // The third corner of the square is (1, 1) in kernel units and comes out as (2, 2),
        // because points are multiplied by the unit factor of 2.
        EXPECT_EQ(points[2].x, 2.0);
        EXPECT_EQ(points[2].y, 2.0);
        // Every side lies on an edge (kernel flag 1), so no vertex is marked.
        EXPECT_EQ(elements<std::int16_t>(strip, nattr_flag), std::vector<std::int16_t>(4, 0));
        // The normal is a direction and must not be scaled with the points: it stays 1 long
        // although the factor is 2.
        EXPECT_EQ(get<neutral_control_point>(strip, nattr_control_points, 1).z, 1.0);
        EXPECT_EQ(elements<std::int32_t>(strip, nattr_counts), std::vector<std::int32_t>{1});
    }
    // Counting the strips of the whole list shows that none exist besides the six reached through
    // the faces.
    EXPECT_EQ(list_of_class(LIST, 2552).size(), 6u);

    // One call with the default options in the kernel's order.
    const auto& script = facet_test::scripted_render();
    ASSERT_EQ(script.calls, 1);
    std::vector<std::int32_t> codes;
    for (const auto& [code, reals] : script.options[0]) codes.push_back(code);
    // The order is fixed because the tests address options by position: index 4 is code 30, whose
    // first real is the shortest side, and index 6 is code 29, whose first real is the angle. Code
    // 26 is missing here, as it is only sent after a strip has been rejected.
    EXPECT_EQ(codes, (std::vector<std::int32_t>{27, 32, 36, 31, 30, 24, 29}));
    EXPECT_EQ(script.options[0][4].second, (std::vector<double>{0.0, 0.3}));
    EXPECT_EQ(script.options[0][6].second, (std::vector<double>{0.0003, 0.0}));
    // The unit factors are not part of the fixture, so they are put back to 1 for the tests that
    // follow.
    unit_factors_set(1.0, 1.0);
}

TEST_F(SolidFacets, FiveFailuresKeepTheBodyAndLeaveNoFacets) {
    const std::int32_t body = block();
    script_block(body);
    // Five is the number of attempts the converter makes, so no call succeeds. With one failure
    // fewer the fifth call would deliver facets.
    facet_test::scripted_render().failures = 5;
    facet_mode_set();
    neutral_entity* solid = nullptr;
    // A failed faceting is not a failed conversion: the status is still 0 and the solid is made,
    // only without a link to a facet set.
    ASSERT_EQ(convert_solid_body(solid_entity(body), 0, LIST, &solid), 0);
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(class_of(solid), 700);
    EXPECT_EQ(list_of_class(LIST, 700).size(), 1u);
    EXPECT_EQ(count(solid, nattr_facet_owner), 0);
    EXPECT_TRUE(list_of_class(LIST, 2550).empty());
    EXPECT_TRUE(list_of_class(LIST, 2551).empty());
    EXPECT_TRUE(list_of_class(LIST, 2552).empty());
    const auto& script = facet_test::scripted_render();
    EXPECT_EQ(script.calls, 5);
    // Each retry asks for coarser facets: the angle doubles; the shortest side stays 0.
    for (std::size_t call = 0; call < 5; ++call) {
        // Doubling from 0.0003 gives 0.0006, 0.0012, 0.0024 and 0.0048 on the fifth call.
        EXPECT_DOUBLE_EQ(script.options[call][6].second[0], 0.0003 * std::pow(2.0, call));
        EXPECT_EQ(script.options[call][4].second[0], 0.0);
    }
    // One message for the body, not one for each of the five attempts.
    EXPECT_EQ(lines(), std::vector<std::string>{
                           "A solid could not be faceted: the body's facets are left out\n"});
    facet_mode_clear();
}

// Three calls take the two different ways of trying again. The first fails, so the second doubles
// the angle from 0.0003 to 0.0006. The second succeeds but brings a strip with a straight corner,
// so the third keeps the angle at 0.0006 and asks for four sides instead.
TEST_F(SolidFacets, AStripRejectedOnTheSecondCallAsksForFourSides) {
    const std::int32_t body = block();
    script_block(body);
    facet_test::ScriptedRender& script = facet_test::scripted_render();
    std::vector<ScriptedFace> straight = script.faces;
    // Four corners of which vertex 1 lies between its neighbours.
    straight[0].polygons = {{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, {0, 0, 1}}};
    // The flat triangle of the next call is never rejected.
    std::vector<ScriptedFace> flat = script.faces;
    // The triangle is added as a second polygon of the first face, which is why the trace calls it
    // strip 2 of face 1. Its three vertices lie on one line, yet the strip check passes anything
    // with fewer than four vertices.
    flat[0].polygons.push_back({{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 0, 1}});
    // The entries go by call number and the failing call counts too, so the straight strip has to
    // be in second place to be met on the second call.
    script.per_call = {script.faces, straight, flat};
    script.failures = 1;
    neutral_entity* solid = neutral_fixture::entity_in(LIST, 700);
    // With the trace parameter on, every step goes to the trace file.
    const std::string trace = dir.file("facets.trc");
    solid_facet_trace_to(trace.c_str());
    // The test tree takes the place of the parameter table while the inner block runs. The table
    // in use before is remembered here and put back once the tree is gone.
    param_table* defaults = param_root_table();
    {
        TestTree tree;
        tree.integer("facet_trace", 1);
        EXPECT_EQ(convert_solid_facets(body, solid, LIST), 0);
    }
    param_root_table_set(defaults);
    solid_facet_trace_to(nullptr);
    ASSERT_EQ(script.calls, 3);
    const std::string traced = testsupport::read_file(trace);
    const std::string b = "body " + std::to_string(body);
    // Each text is searched for on its own, so the order between them is not checked. The text of
    // four lines is one string on purpose: the three corner vertices and the rejection must follow
    // each other directly.
    for (const std::string& line : std::vector<std::string>{
             b + " attempt 1: angle 0.0003, shortest side 0, sides 0\n",
             b + " attempt 1: status ",  // the scripted failure
             "face 1: kernel face ",
             "strip 1 of face 1: 4 vertices\n",
             "degenerate corner vertex 0 0 0\ndegenerate corner vertex 1 0 0\n"
             "degenerate corner vertex 2 0 0\nstrip of face 1 rejected: vertex offsets 0 3 9\n",
             b + " attempt 2: angle 0.0006, shortest side 0, sides 0\n",
             b + " attempt 3: angle 0.0006, shortest side 0, sides 4\n",
             "strip 2 of face 1: 3 vertices\n",
         })
        EXPECT_NE(traced.find(line), std::string::npos) << line << "\nin\n" << traced;
    // Nothing may be traced after the successful third attempt.
    EXPECT_TRUE(traced.ends_with(b + " attempt 3: status 0\n")) << traced;
    // Looks the option up by its code rather than its position, because it is absent from the
    // calls before the rejection. An absent option gives an empty vector.
    const auto option26 = [&](std::size_t call) {
        for (const auto& [code, reals] : script.options[call])
            if (code == 26) return reals;
        return std::vector<double>{};
    };
    EXPECT_TRUE(option26(0).empty());
    EXPECT_TRUE(option26(1).empty());
    EXPECT_EQ(option26(2), (std::vector<double>{4.0, 0.0}));
    // Only the last call's faces and strips stay: six squares and the triangle.
    EXPECT_EQ(list_of_class(LIST, 2551).size(), 6u);
    EXPECT_EQ(list_of_class(LIST, 2552).size(), 7u);
}

TEST_F(SolidFacets, TheStripCheckIsOffWhileItsSettingIsNegative) {
    const std::string name = dir.file("solid.set");
    // The first face gets the same strip with a straight corner that is rejected in the test
    // above. With the check off it is accepted, so one call is enough.
    testsupport::write_file(name, "facet_opt26_value -1\n");
    solid_settings_read_file(name.c_str());
    const std::int32_t body = block();
    script_block(body);
    facet_test::scripted_render().faces[0].polygons = {
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, {0, 0, 1}}};
    neutral_entity* solid = neutral_fixture::entity_in(LIST, 700);
    EXPECT_EQ(convert_solid_facets(body, solid, LIST), 0);
    EXPECT_EQ(facet_test::scripted_render().calls, 1);
    // A null name drops the settings read from the file, which would otherwise switch the check
    // off for later tests as well.
    solid_settings_read_file(nullptr);
}

// The kernel facets through the display pass's forwarding hooks.
class KernelSolidFacets : public SolidFacets {
protected:
    void TearDown() override {
        solid_settings_read_file(nullptr);
        SolidFacets::TearDown();
    }
    void SetUp() override {
        SolidFacets::SetUp();
        // The base class has just put the scripted render in, so it must be taken out again after
        // the base set-up, not before.
        solid_facet_render_replace(nullptr);
        // Coarse facets keep the meshes small.
        const std::string name = dir.file("coarse.set");
        testsupport::write_file(name, "facet_opt29_v1 0.5 facet_opt24_v1 0.1\n");
        solid_settings_read_file(name.c_str());
        // A fixture object is made for every test, but the callbacks are installed once for the
        // whole process: a static local runs its initializer only the first time.
        static const bool installed = [] {
            primitive_callbacks_install();
            return true;
        }();
        (void)installed;
    }
};

TEST_F(KernelSolidFacets, ABlockACylinderAndASweptBSplineFaceFacetWholly) {
    struct Case {
        const char* what;
        std::int32_t body;
    } const cases[] = {{"block", block()}, {"cylinder", cylinder()}, {"swept", swept_bspline()}};
    for (const Case& c : cases) {
        // The store is emptied for each body because list_of_class looks through the whole list.
        // Strips left from the block would be added to the cylinder's vertex count.
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        neutral_entity* solid = neutral_fixture::entity_in(LIST, 700);
        ASSERT_EQ(convert_solid_facets(c.body, solid, LIST), 0) << c.what;
        neutral_entity* set = get<neutral_entity*>(solid, nattr_facet_owner, 1);
        const auto faces = static_cast<std::int32_t>(items(c.body, KERNEL_FACE).size());
        const std::vector<std::int32_t> counts = elements<std::int32_t>(set, nattr_counts);
        ASSERT_EQ(counts.size(), 3u) << c.what;
        EXPECT_EQ(counts[2], faces) << c.what;
        std::int32_t vertices = 0;
        // The mesh size depends on the kernel, so no fixed number is expected. The vertices of the
        // strips are added up and must equal the total that the set itself records.
        for (neutral_entity* strip : list_of_class(LIST, 2552)) {
            const std::int32_t n = count(strip, nattr_points);
            EXPECT_EQ(n, 3) << c.what << ": the kernel gives triangles";
            vertices += n;
        }
        EXPECT_EQ(counts[1], vertices) << c.what;
        for (neutral_entity* face : elements<neutral_entity*>(set, nattr_facet_faces)) {
            ASSERT_NE(face, nullptr) << c.what;
            EXPECT_GT(count(face, nattr_facet_sets), 0) << c.what;
        }
    }
    // Real meshes pass the strip check and the faceting without a single message.
    EXPECT_TRUE(fixture::routed().empty());
}

// A face the mesher stops cutting at its polygon limit is still faceted; the kernel's warning
// item reaches the faceting's interrupt hook through the display's item callback, and each such
// face is one notice naming the kind of its surface.
TEST_F(KernelSolidFacets, AFaceStoppedAtThePolygonLimitIsANoticeThroughTheInterruptHook) {
    const std::string name = dir.file("fine.set");
    // Adds facet_opt24_v2 to the fixture's coarse settings, so that the meshes of the flat faces
    // also run into the limit of 16. Without a limit the same settings give no notice.
    testsupport::write_file(name, "facet_opt29_v1 0.5 facet_opt24_v1 0.1 facet_opt24_v2 0.25\n");
    solid_settings_read_file(name.c_str());
    const std::int32_t body = block();
    const auto faces = items(body, KERNEL_FACE).size();
    for (const std::size_t limit : {std::size_t{0}, std::size_t{16}}) {
        SCOPED_TRACE(limit);
        kernel_testing_polygon_limit_set(limit);
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        fixture::routed().clear();
        neutral_entity* solid = neutral_fixture::entity_in(LIST, 700);
        const std::int32_t status = convert_solid_facets(body, solid, LIST);
        // The limit is lifted before the status is checked. A failing ASSERT leaves the test at
        // once and would otherwise leave the limit in force for the tests after it.
        kernel_testing_polygon_limit_set(0);
        ASSERT_EQ(status, 0);
        neutral_entity* set = get<neutral_entity*>(solid, nattr_facet_owner, 1);
        EXPECT_EQ(elements<std::int32_t>(set, nattr_counts).at(2),
                  static_cast<std::int32_t>(faces));
        // No copies of the notice for limit 0 and one per face for limit 16. All faces of a block
        // are planes, so the same kind appears in each notice.
        const std::vector<std::string> notices(
            limit == 0 ? 0 : faces,
            "The faceting reported index " + std::to_string(KERNEL_PLANE) + ".\n");
        EXPECT_EQ(lines(), notices);
    }
}

TEST_F(KernelSolidFacets, TheBodyConverterMakesItsCompanionAndFacetsByMode) {
    struct Case {
        // The two modes are independent: the solid mode alone decides on the companion and the
        // facet mode alone on the facet set, so both together give one of each.
        bool solid_mode, facet_mode;
        std::size_t companions, sets;
    } const cases[] = {{true, false, 1, 0}, {false, true, 0, 1}, {true, true, 1, 1}};
    const std::int32_t body = block();
    const entity_tag entity = solid_entity(body);
    for (const Case& c : cases) {
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        if (c.solid_mode) solid_mode_facets_set();
        if (c.facet_mode) facet_mode_set();
        neutral_entity* solid = nullptr;
        ASSERT_EQ(convert_solid_body(entity, 0, LIST, &solid), 0);
        EXPECT_EQ(count(solid, nattr_companion), static_cast<std::int32_t>(c.companions));
        EXPECT_EQ(count(solid, nattr_facet_owner), static_cast<std::int32_t>(c.sets));
        EXPECT_EQ(list_of_class(LIST, 2530).size(), c.companions);
        EXPECT_EQ(list_of_class(LIST, 2550).size(), c.sets);
        // Both modes are cleared whichever were set, so that a case never inherits a mode from the
        // one before.
        solid_mode_facets_clear();
        facet_mode_clear();
    }
    // A sheet is no solid: nothing is made.
    facet_mode_set();
    neutral_entity* made = nullptr;
    // Passing over a sheet is not an error: the status is 0 and the result pointer keeps its null.
    EXPECT_EQ(convert_solid_body(solid_entity(bspline_sheet()), 0, LIST, &made), 0);
    EXPECT_EQ(made, nullptr);
    facet_mode_clear();
}

// ---- Topology -----------------------------------------------------------------------------------

class SolidTopology : public SolidFacets {
protected:
    void SetUp() override {
        SolidFacets::SetUp();
        std::int32_t error = 0;
        // Three lists hold plain integers. The fourth holds tags, because its entries name further
        // lists.
        for (std::int32_t* list : {&lists.kinds, &lists.tags, &lists.entities}) {
            const std::int32_t kind = KERNEL_LIST_INTS;
            kernel_list_create(&kind, list, &error);
        }
        const std::int32_t kind = KERNEL_LIST_TAGS;
        kernel_list_create(&kind, &lists.sub_lists, &error);
    }
    void collect(std::int32_t body) {
        // The order of the kinds decides the order of the items in the lists, and the tests find
        // items by position, so changing it moves every index. The ASSERT here leaves only this
        // helper, not the test that called it.
        for (const std::int32_t kind : {KERNEL_BODY, KERNEL_SHELL, KERNEL_FACE, KERNEL_LOOP,
                                        KERNEL_COEDGE, KERNEL_EDGE, KERNEL_VERTEX})
            ASSERT_EQ(kernel_items_of_kind_collect(body, kind, lists), 0) << kind;
    }
    // Four parallel lists: place i in each belongs to the same item, giving its kind, its tag, the
    // list of the items below it, and what stands for it as an entity. They must keep equal
    // lengths.
    solid_topology_lists lists;
};

TEST_F(SolidTopology, AOneFaceSheetIsListedBodyFirstAndVerticesLast) {
    const std::int32_t sheet = bspline_sheet();
    collect(sheet);
    const std::vector<std::int32_t> kinds = words_of(lists.kinds);
    // One body, shell, face and loop take places 0 to 3, the four coedges 4 to 7, the edges 8 to
    // 11 and the vertices 12 to 15. The loops below rely on these ranges.
    const std::vector<std::int32_t> expected = {5006, 5005, 5004, 5003, 5010, 5010, 5010, 5010,
                                                5002, 5002, 5002, 5002, 5001, 5001, 5001, 5001};
    EXPECT_EQ(kinds, expected);
    const std::vector<std::int32_t> tags = words_of(lists.tags);
    const std::vector<std::int32_t> subs = words_of(lists.sub_lists);
    const std::vector<std::int32_t> entries = words_of(lists.entities);
    ASSERT_EQ(tags.size(), kinds.size());
    ASSERT_EQ(subs.size(), kinds.size());
    ASSERT_EQ(entries.size(), kinds.size());
    EXPECT_EQ(tags[0], sheet);
    EXPECT_EQ(entries[0], KERNEL_SHEET);
    EXPECT_EQ(words_of(subs[0]), std::vector<std::int32_t>{tags[1]});  // body -> shell
    EXPECT_EQ(words_of(subs[1]), std::vector<std::int32_t>{tags[2]});  // shell -> face
    EXPECT_EQ(words_of(subs[2]), std::vector<std::int32_t>{tags[3]});  // face -> loop
    EXPECT_EQ(words_of(subs[3]), (std::vector<std::int32_t>{tags[4], tags[5], tags[6], tags[7]}));
    for (std::size_t i = 4; i < 8; ++i) {
        // A coedge's item list has three slots, the third an empty real list.
        const std::vector<std::int32_t> slots = words_of(entries[i]);
        ASSERT_EQ(slots.size(), 3u);
        // Collecting alone leaves the first slot at 0 and the third list empty. The fit check
        // fills them later with the fitted curve and its two parameters.
        EXPECT_EQ(slots[0], 0);
        EXPECT_NE(slots[2], 0);
        // Each edge of the sheet has this coedge as its only one: named positively.
        const std::vector<std::int32_t> edge = words_of(subs[i]);
        ASSERT_EQ(edge.size(), 1u);
        EXPECT_GT(edge[0], 0);
    }
    for (std::size_t i = 8; i < 12; ++i) {
        EXPECT_NE(entries[i], 0) << "an open edge keeps its curve";
        // An edge lists its two end vertices; a vertex has nothing below it, so its place holds 0
        // instead of an empty list.
        EXPECT_EQ(words_of(subs[i]).size(), 2u);
    }
    for (std::size_t i = 12; i < 16; ++i) {
        EXPECT_NE(entries[i], 0) << "a vertex names its point";
        EXPECT_EQ(subs[i], 0);
    }

    // The groups: one member per item, the edges as curves and the vertices as points with the
    // model entity's display word.
    const entity_tag entity = solid_entity(sheet);
    solid_topology_groups groups;
    ASSERT_EQ(solid_topology_convert({entity, LIST, nullptr}, lists, &groups), 0);
    // Sixteen members in every group, even where an item has nothing to show, keep the groups
    // parallel as the lists are.
    for (neutral_group* group : {groups.kinds, groups.tags, groups.sub_lists, groups.entities}) {
        std::int32_t members = 0;
        ASSERT_EQ(neutral_group_count(group, &members), NEUTRAL_OK);
        EXPECT_EQ(members, 16);
    }
    void* member = nullptr;
    ASSERT_EQ(neutral_group_member(groups.kinds, 1, &member), NEUTRAL_OK);
    // The kinds group stores the number itself in the member pointer, so it is converted back and
    // must not be followed.
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(member), 5006);
    // Group members count from 1 where the list places count from 0: member 16 is the last vertex,
    // with no sub-items and so a null, and member 9 is the first edge, whose member is a group of
    // its own with two ends.
    ASSERT_EQ(neutral_group_member(groups.sub_lists, 16, &member), NEUTRAL_OK);
    EXPECT_EQ(member, nullptr);
    ASSERT_EQ(neutral_group_member(groups.sub_lists, 9, &member), NEUTRAL_OK);
    std::int32_t ends = 0;
    ASSERT_EQ(neutral_group_count(static_cast<neutral_group*>(member), &ends), NEUTRAL_OK);
    EXPECT_EQ(ends, 2);
    for (std::int32_t n = 9; n <= 16; ++n) {
        ASSERT_EQ(neutral_group_member(groups.entities, n, &member), NEUTRAL_OK);
        auto* made = static_cast<neutral_entity*>(member);
        ASSERT_NE(made, nullptr) << n;
        // Members 9 to 12 are the edges, made as class 90, and 13 to 16 are the vertices, made as
        // class 2620.
        EXPECT_EQ(class_of(made), n <= 12 ? 90 : 2620) << n;
        std::int32_t mark = 0;
        ASSERT_EQ(neutral_entity_get_mark(made, &mark), NEUTRAL_OK);
        EXPECT_EQ(mark, 2);
    }
}

TEST_F(SolidTopology, TheCompanionOfABlockHoldsItsFourGroups) {
    const std::int32_t body = block();
    solid_mode_facets_set();
    solid_companion_flag_set(1);
    const entity_tag entity = solid_entity(body);
    neutral_entity* solid = nullptr;
    ASSERT_EQ(convert_solid_body(entity, 0, LIST, &solid), 0);
    neutral_entity* companion = get<neutral_entity*>(solid, nattr_companion, 1);
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(class_of(companion), 2530);
    EXPECT_EQ(get<std::int16_t>(companion, nattr_flag, 1), 0);
    // The identity ties the companion to both sides, the model entity and the kernel body it was
    // made from.
    const auto ident = get<neutral_solid_ident>(companion, nattr_solid_ident, 1);
    EXPECT_EQ(ident.entity, entity);
    EXPECT_EQ(ident.body, body);
    const auto topology = get<neutral_topology>(companion, nattr_topology, 1);
    // 1 body, 1 shell, 6 faces, 6 loops, 24 coedges, 12 edges, 8 vertices.
    std::int32_t members = 0;
    ASSERT_EQ(neutral_group_count(topology.groups[0], &members), NEUTRAL_OK);
    // The coedges are 24 because each of the 12 edges is used by two faces, or counted the other
    // way, six loops have four each. The sum is 1 + 1 + 6 + 6 + 24 + 12 + 8 = 58.
    EXPECT_EQ(members, 58);
    solid_companion_flag_set(0);
    solid_mode_facets_clear();
}

TEST_F(SolidTopology, TheFitCheckGivesEveryCoedgeItsParameterCurveAndPartner) {
    const std::int32_t body = block(1, 1, 1);
    // The lists must be filled first, since the check works on them and writes its results into
    // the same lists. For that reason they are read only after the check.
    collect(body);
    ASSERT_EQ(solid_topology_check(body, lists), 0);
    EXPECT_TRUE(fixture::routed().empty());
    const std::vector<std::int32_t> kinds = words_of(lists.kinds);
    const std::vector<std::int32_t> tags = words_of(lists.tags);
    const std::vector<std::int32_t> entries = words_of(lists.entities);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == KERNEL_FACE) {
            std::int32_t type = 0, error = 0;
            // Before the check can pass here, the face's entry must hold the tag of a body, namely
            // the sheet made by the fit; the tags list still names the original face.
            kernel_body_type(&entries[i], &type, &error);
            EXPECT_EQ(type, KERNEL_SHEET) << "the fitted face's sheet stands for face " << tags[i];
        }
        if (kinds[i] != KERNEL_COEDGE) continue;
        const std::vector<std::int32_t> slots = words_of(entries[i]);
        ASSERT_EQ(slots.size(), 3u);
        EXPECT_NE(slots[0], 0) << "coedge " << tags[i] << " has a fitted curve";
        std::int32_t n = 0, error = 0;
        // The third slot names a list of reals, so its length is asked for instead of comparing
        // the slot itself.
        kernel_list_length(&slots[2], &n, &error);
        EXPECT_EQ(n, 2) << "its two parameters";
    }
}

// ---- The fit schedules ------------------------------------------------------------------------

// The face fit as the schedules call it: each call's face, degree and two tolerances. The fit of
// the face named fails (status 1); any other face is fitted by the kernel.
struct ScriptedFit {
    // No face has the tag 0, so by default nothing fails and every fit goes to the kernel.
    std::int32_t failing_face = 0;
    struct Call {
        std::int32_t face, degree;
        double first, second;
    };
    std::vector<Call> calls;
};
ScriptedFit& scripted_fit() {
    // The replacement for the fit is a plain function without room for a context, so the script it
    // reads and the calls it records live in one static object, which the fixture empties for each
    // test.
    static ScriptedFit fit;
    return fit;
}

double first_real(std::int32_t list) {
    double value = 0;
    std::int32_t error = 0;
    const std::int32_t one = 1;
    kernel_list_reals_get(&list, &one, &one, &value, &error);
    return value;
}

void scripted_face_fit(const std::int32_t* face, const std::int32_t* degree,
                       const std::int32_t* option_count, const std::int32_t* codes,
                       const std::int32_t* values, std::int32_t* result, std::int32_t* pieces,
                       std::int32_t* edges, std::int32_t* items, std::int32_t* kinds,
                       std::int32_t* error) {
    ScriptedFit& fit = scripted_fit();
    // The call is recorded before the outcome is decided, so failed tries count too. The
    // tolerances arrive as tags of real lists, in the first and fourth option values, and are read
    // at once.
    fit.calls.push_back({*face, *degree, first_real(values[0]), first_real(values[3])});
    if (*face != fit.failing_face) {
        kernel_face_fit(face, degree, option_count, codes, values, result, pieces, edges, items,
                        kinds, error);
        return;
    }
    *result = *pieces = *edges = *items = *kinds = 0;
    *error = 1;
}

class SolidFitSchedules : public SolidTopology {
protected:
    void SetUp() override {
        SolidTopology::SetUp();
        scripted_fit() = {};
        // Set after the base set-up and removed before the base tear-down, so the scripted fit is
        // in force only while a test of this fixture runs.
        solid_face_fit_replace(scripted_face_fit);
    }
    void TearDown() override {
        solid_face_fit_replace(nullptr);
        solid_settings_read_file(nullptr);
        SolidTopology::TearDown();
    }
    void settings(const std::string& text) {
        const std::string name = dir.file("fit.set");
        testsupport::write_file(name, text);
        solid_settings_read_file(name.c_str());
    }
    // The calls for one face.
    static std::vector<ScriptedFit::Call> calls_of(std::int32_t face) {
        // Keeps the order of the calls, so index 0 is the first try. The filter is needed because
        // the faces that fit are recorded in the same run.
        std::vector<ScriptedFit::Call> found;
        for (const ScriptedFit::Call& call : scripted_fit().calls)
            if (call.face == face) found.push_back(call);
        return found;
    }
};

// A face that fits at the first step gets no message. The first tolerance starts capped by the
// face's surface kind: a plane's by the plane cap (0.001), a cylinder's by the cylinder caps
// (0.1); the second is a tenth of it.
TEST_F(SolidFitSchedules, EachFaceStartsAtItsKindsCap) {
    const std::int32_t box = block(1, 1, 1);
    collect(box);
    ASSERT_EQ(solid_topology_check(box, lists), 0);
    EXPECT_TRUE(fixture::routed().empty());
    // A face is done at its first successful fit, so six calls for six faces means that no
    // schedule went on to a second step.
    ASSERT_EQ(scripted_fit().calls.size(), 6u) << "one fit a face";
    for (const ScriptedFit::Call& call : scripted_fit().calls) {
        EXPECT_DOUBLE_EQ(call.first, 0.001) << "face " << call.face;
        EXPECT_DOUBLE_EQ(call.second, 0.0001) << "face " << call.face;
    }

    const std::int32_t body = cylinder();
    const std::int32_t side = faces_of_kind(body, KERNEL_CYLINDER);
    for (const std::int32_t face : items(body, KERNEL_FACE)) {
        // Only the calls made while this face is the failing one may count, so those of the
        // previous pass are dropped.
        scripted_fit().calls.clear();
        scripted_fit().failing_face = face;  // one try of each schedule is enough
        (void)solid_topology_check(body, lists);
        const std::vector<ScriptedFit::Call> calls = calls_of(face);
        ASSERT_FALSE(calls.empty()) << "face " << face;
        const double cap = face == side ? 0.1 : 0.001;
        // Only the first try shows the cap; the later ones are steps of the schedules. For the
        // side it is 0.1 with a second tolerance of 0.01, for the ends 0.001 with 0.0001.
        EXPECT_DOUBLE_EQ(calls[0].first, cap) << "face " << face;
        EXPECT_DOUBLE_EQ(calls[0].second, cap * 0.1) << "face " << face;
    }
}

// A face that fails both schedules of every round: each round relaxes the first tolerance
// tenfold and triples the linear steps (6, 16, 46 tries with the default 5); the logarithmic
// schedule runs in the first round only (its ratio 5 falls to 0.5, below 1: no step); the third
// round fits with degree 6; one message 37204 per round, then 37200.
TEST_F(SolidFitSchedules, AFaceThatNeverFitsRelaxesRoundAfterRound) {
    const std::int32_t body = block(1, 1, 1);
    scripted_fit().failing_face = items(body, KERNEL_FACE).at(0);
    struct Case {
        const char* settings;
        std::vector<std::size_t> linear;  // tries of the linear schedule per round
        std::size_t logarithmic;          // tries of the logarithmic one in the first round
    } const cases[] = {
        {"face_rounds 1\n", {6}, 9},
        {"face_rounds 3\n", {6, 16, 46}, 9},
        // A floor of 0 ends the schedules at 0: the logarithmic one has no end to reach.
        {"face_rounds 1 face_tolerance_floor 0\n", {6}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        scripted_fit().calls.clear();
        fixture::routed().clear();
        settings(c.settings);
        collect(body);
        // A face that never fits does not fail the check: the status stays 0 and the failure shows
        // only in the messages.
        ASSERT_EQ(solid_topology_check(body, lists), 0);
        const std::vector<ScriptedFit::Call> calls = calls_of(scripted_fit().failing_face);
        // A schedule of n steps makes n + 1 tries, so 5, 15 and 45 steps give 6, 16 and 46. With
        // the 9 logarithmic tries of the first round, three rounds come to 6 + 9 + 16 + 46 = 77
        // calls.
        std::size_t expected = c.logarithmic;
        for (const std::size_t tries : c.linear) expected += tries;
        ASSERT_EQ(calls.size(), expected);
        double start = 0.001;
        std::size_t at = 0;
        for (std::size_t round = 0; round < c.linear.size(); ++round) {
            // The start is reached by repeated multiplication, 0.001, 0.01, 0.1, so it is compared
            // with a tolerance relative to its size and not for equality.
            EXPECT_NEAR(calls[at].first, start, start * 1e-12) << "round " << round;
            EXPECT_EQ(calls[at].degree, round < 2 ? 3 : 6) << "round " << round;
            // Moves to the first try of the next round. With three rounds the starts are at 0, 15
            // and 31, as only the first round has logarithmic tries to skip.
            at += c.linear[round] + (round == 0 ? c.logarithmic : 0);
            start *= 10;
        }
        std::vector<std::string> expected_lines(
            c.linear.size(), "The face is fitted again with a larger tolerance.\n");
        const std::vector<std::string> got = lines();
        // One message per round, the last included, and then the final failure. This must be an
        // ASSERT: the lines below take the last element, which an empty vector does not have.
        ASSERT_EQ(got.size(), c.linear.size() + 1);
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.end() - 1), expected_lines);
        EXPECT_NE(got.back().find("Faceting failed with status 1"), std::string::npos)
            << got.back();
    }
}

// Regression: a ratio just above 1 asked for a logarithmic schedule of over a million tries; a
// schedule now stops after 100000 (the count the settings give is capped).
TEST_F(SolidFitSchedules, ALogarithmicScheduleTriesAtMostTheCap) {
    const std::int32_t body = block(1, 1, 1);
    scripted_fit().failing_face = items(body, KERNEL_FACE).at(0);
    // At this ratio a single factor of ten takes about 230000 steps, far more than the cap, so the
    // cap ends the schedule and not the tolerance.
    settings("face_rounds 1 face_log_factor 1.00001\n");
    collect(body);
    ASSERT_EQ(solid_topology_check(body, lists), 0);
    // Six tries of the linear schedule, then the capped 100000 steps with the starting try on top,
    // the same one extra that turns 5 linear steps into 6 tries.
    EXPECT_EQ(calls_of(scripted_fit().failing_face).size(), 6u + 100001u);
}

// ---- Cutting faces ------------------------------------------------------------------------------

TEST_F(SolidFacets, AFaceThatNeedsNoCutOnlyClosesTheOperation) {
    const std::int32_t body = cylinder();
    const std::int32_t plane = faces_of_kind(body, KERNEL_PLANE);
    std::int32_t surface = 0, sense = 0, error = 0;
    kernel_geometry_of(&plane, &surface, &sense, &error);
    EXPECT_EQ(face_prepare(surface, plane), 0);
    EXPECT_TRUE(fixture::routed().empty());
    // The cylinder's side runs round the whole period and is cut in u: the cut at the seam
    // leaves it whole, the one half way round halves it.
    const std::int32_t side = faces_of_kind(body, KERNEL_CYLINDER);
    kernel_geometry_of(&side, &surface, &sense, &error);
    double u[2] = {}, v[2] = {};
    // The box has to be taken before the cut. Afterwards the same face covers only part of the
    // period and its original range can no longer be asked for.
    kernel_parameter_box(&side, u, v, &error);
    EXPECT_EQ(face_prepare(surface, side), 0);
    EXPECT_TRUE(fixture::routed().empty());
    const double whole[4] = {u[0], u[1], v[0], v[1]};
    // The 0 selects the u direction. The face keeps its tag but now spans half a turn instead of a
    // full one, so its u range no longer matches the box saved above.
    EXPECT_EQ(face_box_differs(side, 0, whole), 1) << "cut in u";
}

}  // namespace
