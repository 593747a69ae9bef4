// The combining operation against closed forms: a block and box tools combined by each
// operation give the volumes and face counts of the boxes they make, the block keeps its tag and
// its untouched faces keep theirs; a cut in two gives two bodies, a cut of everything none, and
// the failures answer without changing anything.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <gp_Pln.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::KernelTest;
using kernel_testing::related;

kernel_tag combine_box(double x0, double y0, double z0, double x1, double y1, double z1) {
    return body_register(BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape());
}

double combine_volume(kernel_tag body) {
    double volume = -1;
    std::int32_t error = -1;
    kernel_body_volume(&body, &volume, &error);
    EXPECT_EQ(error, KERNEL_OK);
    return volume;
}

std::vector<kernel_tag> combine_list(kernel_tag list) {
    std::int32_t length = 0, error = -1;
    kernel_entry_025(&list, &length, &error);
    std::vector<kernel_tag> tags(static_cast<std::size_t>(length));
    std::int32_t first = 1;
    if (length > 0) kernel_list_tags_get(&list, &first, &length, tags.data(), &error);
    EXPECT_EQ(error, KERNEL_OK);
    return tags;
}

struct CombineRun {
    std::int32_t error = -1, result = -1, count = -1, answer = -1;
};

CombineRun combine_run(kernel_tag target, kernel_tag tool, std::vector<std::int32_t> codes,
                       std::vector<std::int32_t> values = {}) {
    values.resize(codes.size(), 0);
    const auto n = static_cast<std::int32_t>(codes.size());
    CombineRun run;
    kernel_combine(&target, &tool, &n, codes.data(), values.data(), &run.result, &run.count,
                   &run.answer, &run.error);
    return run;
}

using KernelCombine = KernelTest;

// Block 0..10 cubed against box tools, by operation: the result's count, volumes and faces.
TEST_F(KernelCombine, EachOperationGivesTheClosedFormBodies) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> codes;
        double tool[6];
        std::vector<double> volumes;  // of the result bodies, the block's first
        std::size_t block_faces;
    };
    const Case cases[] = {
        // A slot 4..6 in x, through in y, from z 5 up: the top in two, three faces of the cut.
        {"slot cut", {KERNEL_COMBINE_SUBTRACT}, {4, -1, 5, 6, 11, 11}, {900}, 10},
        {"slot cut, second code", {KERNEL_COMBINE_SUBTRACT_B}, {4, -1, 5, 6, 11, 11}, {900}, 10},
        // A slab through the whole block cuts it in two.
        {"split in two", {KERNEL_COMBINE_SUBTRACT}, {4, -1, -1, 6, 11, 11}, {400, 400}, 6},
        {"union", {KERNEL_COMBINE_UNION}, {5, 5, 5, 15, 15, 15}, {1000 + 1000 - 125}, 12},
        {"intersection", {KERNEL_COMBINE_INTERSECT}, {5, 5, 5, 15, 15, 15}, {125}, 6},
        {"no operation named", {}, {5, 5, 5, 15, 15, 15}, {125}, 6},
        {"union apart", {KERNEL_COMBINE_UNION}, {20, 0, 0, 21, 1, 1}, {1000, 1}, 6},
        // Everything taken away: no result, the block as it was.
        {"cut of everything", {KERNEL_COMBINE_SUBTRACT}, {-1, -1, -1, 11, 11, 11}, {}, 6},
        {"cut apart", {KERNEL_COMBINE_SUBTRACT}, {20, 20, 20, 30, 30, 30}, {1000}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kernel_tag block = combine_box(0, 0, 0, 10, 10, 10);
        kernel_tag bottom = 0;
        for (const kernel_tag face : related(block, KERNEL_FACE)) {
            double extent[6];
            std::int32_t error = -1;
            kernel_entry_094(&face, extent, &error);
            if (extent[5] < 1e-9) bottom = face;
        }
        const kernel_tag tool = combine_box(c.tool[0], c.tool[1], c.tool[2], c.tool[3],
                                            c.tool[4], c.tool[5]);
        const CombineRun run = combine_run(block, tool, c.codes);
        ASSERT_EQ(run.error, KERNEL_OK);
        EXPECT_EQ(run.answer, 0);
        ASSERT_EQ(run.count, static_cast<std::int32_t>(c.volumes.size()));
        const std::vector<kernel_tag> bodies = combine_list(run.result);
        ASSERT_EQ(bodies.size(), c.volumes.size());
        for (std::size_t i = 0; i < bodies.size(); ++i)
            EXPECT_NEAR(combine_volume(bodies[i]), c.volumes[i], 1e-6) << i;
        if (!bodies.empty()) {
            EXPECT_EQ(bodies[0], block) << "the block keeps its tag";
        }
        EXPECT_EQ(related(block, KERNEL_FACE).size(), c.block_faces);
        if (c.volumes.empty()) {
            EXPECT_NEAR(combine_volume(block), 1000, 1e-6);
        }
        const std::vector<kernel_tag> faces = related(block, KERNEL_FACE);
        if (c.tool[2] > 0 && c.volumes.size() == 1 && c.volumes[0] != 125) {
            EXPECT_NE(std::find(faces.begin(), faces.end(), bottom), faces.end())
                << "a face the tool left alone keeps its tag";
        }
        EXPECT_EQ(related(tool, KERNEL_FACE).size(), 6u) << "the tool is left as it was";
    }
}

// Failures answer without a result and leave the block; bad options are refused outright.
TEST_F(KernelCombine, FailuresAnswerAndBadOptionsAreRefusedLeavingTheBlock) {
    const kernel_tag block = combine_box(0, 0, 0, 10, 10, 10);
    const kernel_tag slot = combine_box(4, -1, 5, 6, 11, 11);
    const kernel_tag sheet =
        body_register(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(5, 5, 5), gp_Dir(0, 0, 1)), -20, 20,
                                              -20, 20)
                          .Face());
    const std::vector<kernel_tag> faces = related(block, KERNEL_FACE);

    CombineRun run = combine_run(block, sheet, {KERNEL_COMBINE_SUBTRACT});
    EXPECT_EQ(run.error, KERNEL_OK);
    EXPECT_EQ(run.answer, KERNEL_COMBINE_TOOL_NOT_SOLID);
    EXPECT_EQ(run.count, 0);
    EXPECT_EQ(run.result, 0);

    run = combine_run(block, block, {KERNEL_COMBINE_SUBTRACT});
    EXPECT_EQ(run.answer, KERNEL_COMBINE_TOOL_IS_TARGET);

    const std::vector<std::vector<std::int32_t>> refused = {
        {15900},
        {KERNEL_COMBINE_SUBTRACT, KERNEL_COMBINE_UNION},
        {KERNEL_COMBINE_SUBTRACT, KERNEL_COMBINE_APART, KERNEL_COMBINE_MERGED},
        std::vector<std::int32_t>(17, KERNEL_COMBINE_NAMED),
    };
    for (const auto& codes : refused) {
        run = combine_run(block, slot, codes);
        EXPECT_EQ(run.error, KERNEL_BAD_ARGUMENT) << codes.size();
        EXPECT_EQ(run.answer, -1) << "a refused call leaves its outputs";
    }
    run = combine_run(block, sheet + 1000, {KERNEL_COMBINE_SUBTRACT});
    EXPECT_EQ(run.error, KERNEL_BAD_TAG);
    EXPECT_EQ(related(block, KERNEL_FACE), faces);
    EXPECT_NEAR(combine_volume(block), 1000, 1e-6);
}

// A target list: the tool acts on the bodies the tool-target list names and passes the others
// through as they are.
TEST_F(KernelCombine, ATargetListIsCutWhereTheToolTargetsSay) {
    const kernel_tag left = combine_box(0, 0, 0, 10, 10, 10);
    const kernel_tag right = combine_box(20, 0, 0, 30, 10, 10);
    const kernel_tag tool = combine_box(-1, 4, 5, 31, 6, 11);
    const std::vector<kernel_tag> both = {left, right}, named = {right};
    const kernel_tag targets = list_of_words(KERNEL_LIST_TAGS, both);
    const kernel_tag acted_on = list_of_words(KERNEL_LIST_TAGS, named);

    CombineRun run = combine_run(targets, tool,
                                 {KERNEL_COMBINE_SUBTRACT, KERNEL_COMBINE_TARGET_LIST,
                                  KERNEL_COMBINE_TOOL_TARGETS, KERNEL_COMBINE_APART},
                                 {0, 0, acted_on, 0});
    ASSERT_EQ(run.error, KERNEL_OK);
    ASSERT_EQ(run.count, 2);
    EXPECT_EQ(combine_list(run.result), both);
    EXPECT_NEAR(combine_volume(left), 1000, 1e-6) << "not named: left as it was";
    EXPECT_NEAR(combine_volume(right), 900, 1e-6);

    run = combine_run(targets, tool, {KERNEL_COMBINE_SUBTRACT, KERNEL_COMBINE_TARGET_LIST});
    ASSERT_EQ(run.count, 2);
    EXPECT_NEAR(combine_volume(left), 900, 1e-6) << "without the list the tool acts on both";
}

// Entry 24 after a combination: the block the cut changed and the body a split made answer 1, the
// tool and a body nobody touched 0; a dead tag is refused.
TEST_F(KernelCombine, TheLastOperationTellsWhichBodiesItChanged) {
    const kernel_tag block = combine_box(0, 0, 0, 10, 10, 10);
    const kernel_tag apart = combine_box(20, 0, 0, 21, 1, 1);
    const kernel_tag slab = combine_box(4, -1, -1, 6, 11, 11);
    const CombineRun run = combine_run(block, slab, {KERNEL_COMBINE_SUBTRACT});
    ASSERT_EQ(run.count, 2);
    const std::vector<kernel_tag> bodies = combine_list(run.result);
    const struct {
        kernel_tag tag;
        std::int32_t changed;
    } cases[] = {{block, 1}, {bodies[1], 1}, {slab, 0}, {apart, 0}};
    for (const auto& c : cases) {
        std::int32_t changed = -1, error = -1;
        kernel_entry_024(&c.tag, &changed, &error);
        EXPECT_EQ(error, KERNEL_OK);
        EXPECT_EQ(changed, c.changed) << c.tag;
    }
    const kernel_tag dead = run.result + 1000;
    std::int32_t changed = -1, error = -1;
    kernel_entry_024(&dead, &changed, &error);
    EXPECT_EQ(error, KERNEL_BAD_TAG);
    EXPECT_EQ(changed, -1);
}

}  // namespace
