// The coincident face test on faces the kernel makes: blocks side by side meet in one plane with
// their faces against each other, a block and its twin share a face running the same way,
// cylinders on parallel axes apart share nothing, a curved sheet and its twin are found by the
// point test alone, and empty lists ask the kernel nothing.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/coincident_faces.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "testsupport/raised.h"

namespace {

class CoincidentFaces : public nodes_test::CurrentModel {
protected:
    static kernel_tag block(double x0, double size) {
        const double corner[3] = {x0, 0, 0}, sizes[3] = {size, 2, 3};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_block_make(corner, sizes, &made), 0);
        return made;
    }
    // The face of the body lying in the plane x = at.
    static kernel_tag face_at_x(kernel_tag body, double at) {
        for (const kernel_tag face : rebuild_test::faces_of(body)) {
            const std::array<double, 6> box = nodes_test::box_of(face);
            if (box[0] > at - 1e-6 && box[3] < at + 1e-6) return face;
        }
        ADD_FAILURE() << "no face at x = " << at;
        return 0;
    }
    // The curved face of a cylinder (the one whose box is not flat in z).
    static kernel_tag side_of(kernel_tag cylinder) {
        for (const kernel_tag face : rebuild_test::faces_of(cylinder)) {
            const std::array<double, 6> box = nodes_test::box_of(face);
            if (box[5] - box[2] > 1e-6) return face;
        }
        ADD_FAILURE() << "no side face";
        return 0;
    }
    static kernel_tag cylinder_at(double x, double radius) {
        const double base[3] = {x, 0, 0}, axis[3] = {0, 0, 1};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_cylinder_make(base, axis, radius, 4, &made), 0);
        return made;
    }
    static kernel_tag curved_sheet_face() {
        const double poles[] = {0, 0, 0, 1, 0, 1, 2, 0, 0, 0, 1, 1, 1, 1,
                                2, 2, 1, 1, 0, 2, 0, 1, 2, 1, 2, 2, 0};
        const double knots[] = {0, 0, 0, 1, 1, 1};
        kernel_tag sheet = 0;
        EXPECT_EQ(kernel_bsurface_sheet_make(3, 3, 3, 3, poles, knots, knots, &sheet), 0);
        return rebuild_test::faces_of(sheet).at(0);
    }
    struct Answer {
        std::int32_t found;
        std::int32_t reverse;
    };
    static Answer find(const std::vector<kernel_tag>& first,
                       const std::vector<kernel_tag>& second) {
        Answer answer{0, -1};
        answer.found = coincident_faces_find(static_cast<std::int32_t>(first.size()), first.data(),
                                             static_cast<std::int32_t>(second.size()),
                                             second.data(), &answer.reverse);
        return answer;
    }
};

TEST_F(CoincidentFaces, FacesOnOneSurfaceAreFoundWithTheirSense) {
    const kernel_tag left = block(0, 1), right = block(1, 1), twin = block(0, 1);
    const kernel_tag meeting_left = face_at_x(left, 1), meeting_right = face_at_x(right, 1);
    const kernel_tag curved = curved_sheet_face(), curved_twin = curved_sheet_face();
    const struct Case {
        const char* what;
        std::vector<kernel_tag> first, second;
        std::int32_t found, reverse;
    } cases[] = {
        {"one plane, faces against each other", {meeting_left}, {meeting_right}, 1, 1},
        {"a face and its twin", {face_at_x(left, 0)}, {face_at_x(twin, 0)}, 1, 0},
        {"the pair among others",
         {face_at_x(left, 0), meeting_left},
         {face_at_x(right, 2), meeting_right},
         1,
         1},
        {"parallel planes apart", {face_at_x(left, 0)}, {face_at_x(right, 2)}, 0, 0},
        {"equal cylinders on parallel axes apart",
         {side_of(cylinder_at(0, 1))},
         {side_of(cylinder_at(5, 1))},
         0,
         0},
        {"a cylinder and its twin",
         {side_of(cylinder_at(9, 1))},
         {side_of(cylinder_at(9, 1))},
         1,
         0},
        {"a curved sheet and its twin, by the point test", {curved}, {curved_twin}, 1, 0},
        {"a curved sheet and a plane", {curved}, {meeting_left}, 0, 0},
    };
    for (const Case& c : cases) {
        const Answer answer = find(c.first, c.second);
        EXPECT_EQ(answer.found, c.found) << c.what;
        EXPECT_EQ(answer.reverse, c.reverse) << c.what;
    }
}

// Tags that name nothing would fail any kernel call: with either list empty none is made.
TEST_F(CoincidentFaces, EmptyListsFindNothingAndAskTheKernelNothing) {
    const std::vector<kernel_tag> nothing_real = {987654321};
    for (const auto& [first, second] :
         {std::pair{nothing_real, std::vector<kernel_tag>{}},
          std::pair{std::vector<kernel_tag>{}, nothing_real},
          std::pair{std::vector<kernel_tag>{}, std::vector<kernel_tag>{}}}) {
        Answer answer{-1, -1};
        EXPECT_EQ(testsupport::raised([&] { answer = find(first, second); }), 0);
        EXPECT_EQ(answer.found, 0);
        EXPECT_EQ(answer.reverse, 0);
    }
}

}  // namespace
