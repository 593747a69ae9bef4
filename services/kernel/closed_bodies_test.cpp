// Closed bodies made from lists of faces: the holes a plane closes get faces of their own and the
// result is the solid the faces bound (volumes against closed forms); the listed faces' marks go
// with them; a body whose faces were all taken is gone; grid sheets made ready keep their tags.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <gp_Pln.hxx>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::KernelTest;
using kernel_testing::related;

class KernelClosedBodies : public KernelTest {
protected:
    static std::vector<kernel_tag> list_words(kernel_tag list) {
        std::int32_t count = 0, error = -1;
        kernel_entry_025(&list, &count, &error);
        std::vector<kernel_tag> tags(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        if (count > 0) kernel_entry_125(&list, &first, &count, tags.data(), &error);
        return tags;
    }
    static kernel_tag tag_list(const std::vector<kernel_tag>& tags) {
        std::int32_t list = 0, error = -1;
        const std::int32_t kind = KERNEL_LIST_TAGS, append = 0;
        kernel_entry_060(&kind, &list, &error);
        const auto count = static_cast<std::int32_t>(tags.size());
        if (count > 0) kernel_entry_206(&list, &append, &count, tags.data(), &error);
        return list;
    }
    static double volume(kernel_tag body) {
        double value = -1;
        std::int32_t error = -1;
        kernel_body_volume(&body, &value, &error);
        return value;
    }
    static std::int32_t type(kernel_tag body) {
        std::int32_t value = 0, error = -1;
        kernel_entry_095(&body, &value, &error);
        return value;
    }
    static bool live(kernel_tag tag) {
        std::int32_t flag = 0;
        return kernel_entity_is_valid(tag, &flag) == 0 && flag != 0;
    }
    // The faces of a body but those whose box reaches the height.
    static std::vector<kernel_tag> faces_below(kernel_tag body, double height) {
        std::vector<kernel_tag> kept;
        for (const kernel_tag face : related(body, KERNEL_FACE)) {
            double box[6] = {};
            std::int32_t error = -1;
            kernel_entry_094(&face, box, &error);
            if (box[2] < height - 1e-9) kept.push_back(face);
        }
        return kept;
    }
};

// Faces that leave holes a plane closes become the solid they bound with one face per hole: the
// five lower faces of a 2 x 3 x 4 box (its top made again, volume 24); the side of a cylinder of
// radius 1 and height 2 (two discs, volume 2 pi); the faces of two bodies together. A body whose
// every face was listed is gone, the others stay.
TEST_F(KernelClosedBodies, FacesWithPlanarHolesCloseIntoTheirSolid) {
    const kernel_tag box = kernel_testing::box_body(2, 3, 4);
    const kernel_tag cylinder = kernel_testing::cylinder_body(1, 2);
    const kernel_tag a = kernel_testing::box_body(1, 1, 1);
    const std::vector<kernel_tag> cylinder_side = {[&] {
        for (const kernel_tag face : related(cylinder, KERNEL_FACE)) {
            std::int32_t surface = 0, kind = 0, status = 0, error = -1;
            kernel_entry_053(&face, &surface, &kind, &status, &error);
            if (kind == KERNEL_CYLINDER) return face;
        }
        return kernel_tag{0};
    }()};
    const struct {
        std::string what;
        std::vector<kernel_tag> faces;
        double volume;
        std::size_t faces_made, caps;
        kernel_tag owner;
        bool owner_stays;
    } cases[] = {{"an open box", faces_below(box, 4), 24, 6, 1, box, true},
                 {"a cylinder's side", cylinder_side, 2 * std::numbers::pi, 3, 2, cylinder, true},
                 {"every face of a body", related(a, KERNEL_FACE), 1, 6, 0, a, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const kernel_tag faces = tag_list(c.faces);
        const std::int32_t option = 0;
        std::int32_t bodies = 0, count = -1, caps = -1, error = -1;
        kernel_entry_071(&faces, &option, &bodies, &count, &caps, &error);
        ASSERT_EQ(error, KERNEL_OK);
        ASSERT_EQ(count, 1);
        const kernel_tag made = list_words(bodies).front();
        EXPECT_EQ(type(made), KERNEL_SOLID);
        EXPECT_NEAR(volume(made), c.volume, 1e-6);
        EXPECT_EQ(related(made, KERNEL_FACE).size(), c.faces_made);
        EXPECT_EQ(caps == 0 ? 0u : list_words(caps).size(), c.caps);
        EXPECT_EQ(live(c.owner), c.owner_stays);
    }
}

// The faces of the new body that come from listed faces take their marks along; the holes' faces
// carry none.
TEST_F(KernelClosedBodies, ListedFacesTakeTheirAttributesAlong) {
    const kernel_tag box = kernel_testing::box_body(2, 3, 4);
    const std::vector<kernel_tag> lower = faces_below(box, 4);
    kernel_tag definition = 0, attribute = 0;
    ASSERT_EQ(kernel_attrib_def_find("closed_body_mark", &definition), KERNEL_OK);
    ASSERT_EQ(kernel_attrib_create(lower.front(), definition, &attribute), KERNEL_OK);
    const std::int32_t seven = 7;
    ASSERT_EQ(kernel_attrib_int_set(attribute, 0, 1, &seven), KERNEL_OK);
    const kernel_tag faces = tag_list(lower);
    const std::int32_t option = 0;
    std::int32_t bodies = 0, count = -1, caps = -1, error = -1;
    kernel_entry_071(&faces, &option, &bodies, &count, &caps, &error);
    ASSERT_EQ(error, KERNEL_OK);
    std::int32_t marked = 0;
    for (const kernel_tag face : related(list_words(bodies).front(), KERNEL_FACE)) {
        kernel_tag found = 0;
        if (kernel_entity_attrib_find(face, definition, &found) != 0 || found == 0) continue;
        std::int32_t value = 0;
        EXPECT_EQ(kernel_attrib_int_get(found, 0, 0, &value), KERNEL_OK);
        EXPECT_EQ(value, 7);
        ++marked;
    }
    EXPECT_EQ(marked, 1);
}

// A list that names no face is refused and changes nothing: empty, a face named twice, an edge,
// another option.
TEST_F(KernelClosedBodies, ListsOfNoFacesAreRefused) {
    const kernel_tag box = kernel_testing::box_body(2, 3, 4);
    const kernel_tag face = related(box, KERNEL_FACE).front();
    const kernel_tag edge = related(box, KERNEL_EDGE).front();
    const struct {
        std::string what;
        std::vector<kernel_tag> tags;
        std::int32_t option, error;
    } cases[] = {{"empty", {}, 0, KERNEL_BAD_ARGUMENT},
                 {"twice", {face, face}, 0, KERNEL_BAD_ARGUMENT},
                 {"an edge", {edge}, 0, KERNEL_WRONG_KIND},
                 {"another option", {face}, 1, KERNEL_BAD_ARGUMENT}};
    for (const auto& c : cases) {
        const kernel_tag list = tag_list(c.tags);
        std::int32_t bodies = -5, count = -5, caps = -5, error = -1;
        kernel_entry_071(&list, &c.option, &bodies, &count, &caps, &error);
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(bodies, -5) << c.what;
        EXPECT_EQ(related(box, KERNEL_FACE).size(), 6u) << c.what;
    }
}

// A grid sheet made ready to be sewn: a sound sheet is kept as it is (its faces and their tags,
// its area), a body that is no sheet is refused.
TEST_F(KernelClosedBodies, AGridSheetIsMadeReadyToBeSewn) {
    BRepBuilderAPI_Sewing two(1e-6);
    two.Add(BRepBuilderAPI_MakeFace(gp_Pln(), 0, 2, 0, 3).Face());
    two.Add(BRepBuilderAPI_MakeFace(gp_Pln(), 2, 5, 0, 3).Face());
    two.Perform();
    const kernel_tag sheet = body_register(two.SewedShape());
    ASSERT_EQ(type(sheet), KERNEL_SHEET);
    const std::vector<kernel_tag> before = related(sheet, KERNEL_FACE);
    const std::int32_t option = 0;
    std::int32_t list = 0, count = -1, error = -1;
    kernel_entry_232(&sheet, &option, &list, &count, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(related(sheet, KERNEL_FACE), before);
    double box[6] = {};
    kernel_entry_094(&sheet, box, &error);
    EXPECT_NEAR((box[3] - box[0]) * (box[4] - box[1]), 15, 1e-9);
    const kernel_tag solid = kernel_testing::box_body(1, 1, 1);
    kernel_entry_232(&solid, &option, &list, &count, &error);
    EXPECT_EQ(error, KERNEL_WRONG_KIND);
}

}  // namespace
