// The combining operation with grown tools against closed forms: a block 0..10 cubed and box
// tools grown by their distances give the volumes of the boxes they make; failures answer in the
// record without a result list and leave the block and the tools as they were.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <gp_Pln.hxx>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::KernelTest;
using kernel_testing::related;

// Takes the corners as the lowest x, y, z followed by the highest, so {2, 2, -1, 4, 4, 11} is 2 by
// 2 by 12. Each call registers a body under its own tag, which lets a test change one box without
// touching another.
kernel_tag grown_box(const std::array<double, 6>& corners) {
    return body_register(BRepPrimAPI_MakeBox(gp_Pnt(corners[0], corners[1], corners[2]),
                                             gp_Pnt(corners[3], corners[4], corners[5]))
                             .Shape());
}

// Both outputs start at -1, so a call that writes nothing cannot pass for a measured volume. The
// check is an EXPECT because gtest's ASSERT macros need a function returning void.
double grown_volume(kernel_tag body) {
    double volume = -1;
    std::int32_t error = -1;
    kernel_body_volume(&body, &volume, &error);
    EXPECT_EQ(error, KERNEL_OK);
    return volume;
}

// A result of -1 means the entry never wrote it; a combination that failed writes 0.
struct GrownRun {
    std::int32_t error = -1, result = -1;
    std::array<std::int32_t, 10> record{};
};

// A tolerance of 0 makes the entry offset with KERNEL_LINEAR_RESOLUTION. The entry zeroes
// record_length words, while the buffer always has 10: a shorter length may be passed to provoke a
// refusal, a longer one would write past the end.
GrownRun grown_run(kernel_tag block, const std::vector<kernel_tag>& tools,
                   const std::vector<double>& distances, std::int32_t operation,
                   std::int32_t record_length = 10) {
    const kernel_tag tool_list = list_of_words(KERNEL_LIST_TAGS, tools);
    const kernel_tag reals = list_of_reals(distances);
    const double gap = 0, tolerance = 0;
    const std::int32_t reserved = 0;
    GrownRun run;
    kernel_entry_157(&block, &gap, &reserved, &tool_list, &reals, &operation, &tolerance,
                     &record_length, &run.result, run.record.data(), &run.error);
    return run;
}

// Reading starts at position 1, and an empty list is answered without asking for tags.
std::vector<kernel_tag> grown_list(kernel_tag list) {
    std::int32_t length = 0, error = -1;
    kernel_entry_025(&list, &length, &error);
    std::vector<kernel_tag> tags(static_cast<std::size_t>(length));
    std::int32_t first = 1;
    if (length > 0) kernel_list_tags_get(&list, &first, &length, tags.data(), &error);
    return tags;
}

using KernelGrownCombine = KernelTest;

TEST_F(KernelGrownCombine, EachToolIsGrownByItsDistanceAndCombined) {
    struct Case {
        const char* what;
        std::vector<std::array<double, 6>> tools;
        std::vector<double> distances;
        std::int32_t operation;
        std::vector<double> volumes;  // of the result bodies, the block's first
    };
    // The post stands out of the block by 1 at both ends, so even shrunk by 0.5 (z from -0.5 to
    // 10.5) it still cuts right through. The part inside is 2 * 2 * 10 = 40, or 1 * 1 * 10 = 10
    // when shrunk.
    const std::array<double, 6> post = {2, 2, -1, 4, 4, 11};  // a 2 by 2 post through the block
    // In the two-tool case the second box grows to 5..9 in x and y and stays clear of the post at
    // 2..4, so the removed volumes simply add. Operation word 1 reaches the default branch,
    // intersection. The slab 4..6 leaves two equal halves, so their order in the list does not
    // matter.
    const Case cases[] = {
        {"hole as the tool is", {post}, {0}, KERNEL_GROWN_SUBTRACT, {1000 - 40}},
        // Grown by 1 the post is 4 by 4; its corners stay sharp.
        {"hole of the grown tool", {post}, {1}, KERNEL_GROWN_SUBTRACT, {1000 - 160}},
        {"hole of the shrunk tool", {post}, {-0.5}, KERNEL_GROWN_SUBTRACT_B, {1000 - 10}},
        {"two tools, each its distance", {post, {6, 6, -1, 8, 8, 11}}, {0, 1},
         KERNEL_GROWN_SUBTRACT, {1000 - 40 - 160}},
        // 9..13 by -1..11 by -1..11 against the block: 576 of which 100 inside.
        {"union", {{10, 0, 0, 12, 10, 10}}, {1}, KERNEL_GROWN_UNION, {1000 + 576 - 100}},
        {"intersection", {{5, 0, 0, 15, 10, 10}}, {0}, 1, {500}},
        {"split in two", {{4, -1, -1, 6, 11, 11}}, {0}, KERNEL_GROWN_SUBTRACT, {400, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The combination changes the target in place, so each case needs a new block.
        const kernel_tag block = grown_box({0, 0, 0, 10, 10, 10});
        std::vector<kernel_tag> tools;
        for (const auto& corners : c.tools) tools.push_back(grown_box(corners));
        const GrownRun run = grown_run(block, tools, c.distances, c.operation);
        ASSERT_EQ(run.error, KERNEL_OK);
        EXPECT_EQ(run.record[0], KERNEL_GROWN_DONE);
        EXPECT_EQ(run.record[1], static_cast<std::int32_t>(c.volumes.size()));
        EXPECT_EQ(run.record[2], 0);
        const std::vector<kernel_tag> bodies = grown_list(run.result);
        // Must stop the test on a mismatch, since the lines below index both vectors by the same
        // position.
        ASSERT_EQ(bodies.size(), c.volumes.size());
        EXPECT_EQ(bodies[0], block) << "the block keeps its tag";
        for (std::size_t i = 0; i < bodies.size(); ++i)
            EXPECT_NEAR(grown_volume(bodies[i]), c.volumes[i], 1e-6) << i;
        // Measured against the original corners: a tool with a distance is combined through a
        // temporary grown body that is then deleted, while one at distance 0 is handed to the
        // boolean itself. Both must survive.
        for (std::size_t i = 0; i < tools.size(); ++i) {
            const std::array<double, 6>& k = c.tools[i];
            EXPECT_NEAR(grown_volume(tools[i]), (k[3] - k[0]) * (k[4] - k[1]) * (k[5] - k[2]),
                        1e-6)
                << "tool " << i << " is left as it was";
        }
    }
}

TEST_F(KernelGrownCombine, FailuresAnswerInTheRecordAndBadArgumentsAreRefused) {
    const kernel_tag block = grown_box({0, 0, 0, 10, 10, 10});
    const kernel_tag post = grown_box({2, 2, -1, 4, 4, 11});
    // Lies wholly inside the block at 1..9; grown by 2 it spans -1..11 and swallows it.
    const kernel_tag cover = grown_box({1, 1, 1, 9, 9, 9});

    // Grown by 2 the cover takes the whole block: nothing would be left, the block stays.
    GrownRun run = grown_run(block, {cover}, {2}, KERNEL_GROWN_SUBTRACT);
    // The call itself succeeds; the failure is told only by the record, whose third word is the
    // tool's position counted from 1.
    EXPECT_EQ(run.error, KERNEL_OK);
    EXPECT_EQ(run.record[0], KERNEL_GROWN_NOTHING_LEFT);
    EXPECT_EQ(run.record[2], 1);
    EXPECT_EQ(run.result, 0);
    EXPECT_NEAR(grown_volume(block), 1000, 1e-6);
    EXPECT_EQ(related(block, KERNEL_FACE).size(), 6u);

    // A bare face registers as a body that is not a solid, though its plane does cross the block
    // at z = 5.
    const kernel_tag sheet = body_register(
        BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(5, 5, 5), gp_Dir(0, 0, 1)), -20, 20, -20, 20)
            .Face());
    struct Refusal {
        const char* what;
        std::vector<kernel_tag> tools;
        std::vector<double> distances;
        std::int32_t record_length;
        std::int32_t error;
    };
    const Refusal refused[] = {
        {"fewer distances than tools", {post, post}, {1}, 10, KERNEL_BAD_ARGUMENT},
        {"no tool", {}, {}, 10, KERNEL_BAD_ARGUMENT},
        {"the block among the tools", {block}, {0}, 10, KERNEL_BAD_ARGUMENT},
        {"a record too short", {post}, {0}, 2, KERNEL_BAD_ARGUMENT},
        {"a sheet tool", {sheet}, {0}, 10, KERNEL_WRONG_KIND},
    };
    // One block serves all the refusals because the arguments are checked before the first boolean
    // runs; the volume check after each case holds that order in place.
    for (const Refusal& r : refused) {
        SCOPED_TRACE(r.what);
        run = grown_run(block, r.tools, r.distances, KERNEL_GROWN_SUBTRACT, r.record_length);
        EXPECT_EQ(run.error, r.error);
        EXPECT_NEAR(grown_volume(block), 1000, 1e-6);
    }
}

}  // namespace
