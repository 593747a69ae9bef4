// Face codes of side faces: made fresh from the profile and path identifiers (the hundreds rule
// of a path feature's first making), taken again from the stored codes where the identifiers
// stood before, the profile identifier for a stored 0, and the plain code where they stood
// nowhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/solid_op_steps.h"
#include "services/kernel/kernel.h"

namespace {

using Values = std::vector<std::int32_t>;

class FaceCodes : public nodes_test::CurrentContainer {};

TEST_F(FaceCodes, FreshFacesTakeTheirIdentifiersAndOthersTheStoredCodes) {
    // Regeneration lists: position 3 holds the identifiers made fresh (8 here) or nothing.
    std::int32_t made = 0, empty = 0;
    ASSERT_EQ(kernel_list_create_checked(KERNEL_LIST_INTS, &made), 0);
    ASSERT_EQ(kernel_list_create_checked(KERNEL_LIST_INTS, &empty), 0);
    const std::int32_t eight = 8;
    ASSERT_EQ(kernel_list_ints_add_checked(made, 0, 1, &eight), 0);
    const std::int32_t fresh_lists[4] = {0, 0, made, 0}, old_lists[4] = {0, 0, empty, 0};
    struct Case {
        std::string name;
        const std::int32_t* lists;
        std::uint8_t hundreds;
        Values stored, profile, path, previous_profile, previous_path;
        std::int32_t i, j, code;
    };
    const Case cases[] = {
        {"first, profile", nullptr, 0, {}, {7, 8, 9}, {}, {}, {}, 1, 0, 8},
        {"first, no identifiers", nullptr, 0, {}, {}, {}, {}, {}, 2, 0, 3},
        {"first, path hundreds", nullptr, 1, {}, {7, 8}, {3, 4}, {}, {}, 1, 1, 408},
        {"first, path plain", nullptr, 0, {}, {7, 8}, {3, 4}, {}, {}, 1, 1, 12},
        {"made fresh again", fresh_lists, 0, {11, 12, 13}, {7, 8, 9}, {}, {7, 8, 9}, {}, 1, 0,
         8},
        {"stored by section", old_lists, 0, {11, 12, 13, 21, 22, 23}, {7, 8, 9}, {3, 4},
         {7, 8, 9}, {3, 4}, 1, 1, 22},
        {"stored 0", old_lists, 0, {11, 0, 13}, {7, 8, 9}, {}, {7, 8, 9}, {}, 1, 0, 8},
        {"past the stored", old_lists, 0, {11, 12}, {7, 8, 9}, {}, {7, 8, 9}, {}, 2, 0, 10000},
        // A profile identifier not made before must not take the code of another face.
        {"unknown profile", old_lists, 0, {11, 12, 13, 21, 22, 23}, {7, 5, 9}, {3, 4}, {7, 8, 9},
         {3, 4}, 1, 1, 10000},
        {"last of twins", old_lists, 0, {11, 12, 13}, {7, 8}, {}, {7, 8, 7}, {}, 0, 0, 13},
    };
    for (const Case& c : cases) {
        face_code_inputs in;
        in.lists = c.lists;
        in.hundreds = c.hundreds;
        in.stored_count = static_cast<std::int32_t>(c.stored.size());
        in.stored = c.stored.data();
        in.profile_count = static_cast<std::int32_t>(c.profile.size());
        in.profile = c.profile.data();
        in.path_count = static_cast<std::int32_t>(c.path.size());
        in.path = c.path.data();
        in.previous_profile_count = static_cast<std::int32_t>(c.previous_profile.size());
        in.previous_profile = c.previous_profile.data();
        in.previous_path_count = static_cast<std::int32_t>(c.previous_path.size());
        in.previous_path = c.previous_path.data();
        EXPECT_EQ(face_code_compute(in, c.i, c.j), c.code) << c.name;
    }
    (void)kernel_wrapper_088(made);
    (void)kernel_wrapper_088(empty);
}

}  // namespace
