// The rebuild entry of entity-list features against closed forms: an edge of a block rounded by
// a radius takes away the corner strip (1 - pi/4) r^2 along its length; inputs that are no
// longer as read, or a rounding that cannot be made, answer without changing the block.
#include <BRepPrimAPI_MakeBox.hxx>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"
#include "runtime/heap.h"

namespace {

using kernel_testing::KernelTest;
using kernel_testing::related;

// Builds 10 by 10 by 10 blocks, calls the rebuild entry on lists of their edges and adjoining
// faces, then measures the same block again. The helpers turn tags into the lists the entry takes
// and gather its outputs in one struct. The table test covers calls that run to an answer, while
// the last test covers a call that fails before any output is written.
double rebuild_volume(kernel_tag body) {
    double volume = -1;
    std::int32_t error = -1;
    kernel_body_volume(&body, &volume, &error);
    EXPECT_EQ(error, KERNEL_OK);
    return volume;
}

// The two faces beside an edge.
std::vector<kernel_tag> rebuild_faces_of(kernel_tag edge) {
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    // The array is handed over to the caller, so it is copied into the vector before mem_free
    // releases it.
    EXPECT_EQ(kernel_entity_items_d(edge, &count, &array), KERNEL_OK);
    std::vector<kernel_tag> faces(array, array + count);
    mem_free(array);
    return faces;
}

// Every field starts at -1, so an output the entry never wrote can be told from one it set to 0.
struct RebuildRun {
    std::int32_t error = -1, result_code = -1, answer = -1, value = -1, detail = -1, result = -1;
};

RebuildRun rebuild_run(const std::vector<kernel_tag>& edges, const std::vector<kernel_tag>& first,
                       const std::vector<kernel_tag>& second, double radius) {
    const kernel_tag edge_list = list_of_words(KERNEL_LIST_TAGS, edges);
    const kernel_tag first_list = list_of_words(KERNEL_LIST_TAGS, first);
    const kernel_tag second_list = list_of_words(KERNEL_LIST_TAGS, second);
    RebuildRun run;
    kernel_rebuild_entry(&edge_list, &first_list, &second_list, &radius, &run.result_code,
                         &run.answer, &run.value, &run.detail, &run.result, &run.error);
    return run;
}

using KernelRebuildEntry = KernelTest;

TEST_F(KernelRebuildEntry, EdgesAreRoundedOrAnsweredWithoutChange) {
    // About 0.2146. Over an edge of length 10, radius 1 removes 2.146 and leaves 997.854; radius 2
    // removes four times that, 8.584, and leaves 991.416.
    const double strip = 1 - M_PI / 4;  // of a unit radius, per unit of length
    struct Case {
        const char* what;
        std::int32_t edges;  // the first n edges of the block
        double radius;
        bool stale;    // the first face read is one of another edge
        bool faces;    // the block's faces given in place of edges
        // A negative value is not compared: when the rounding fails, the entry gives a count of
        // faulty contours, or 0 if the build threw.
        std::int32_t answer, value;
        double volume;  // of the block afterwards
    };
    const Case cases[] = {
        {"one edge", 1, 1, false, false, 0, 0, 1000 - strip * 10},
        {"one edge, radius 2", 1, 2, false, false, 0, 0, 1000 - strip * 4 * 10},
        {"model changed since the faces were read", 1, 1, true, false,
         KERNEL_REBUILD_MODEL_CHANGED, 1, 1000},
        {"a face for an edge", 1, 1, false, true, KERNEL_REBUILD_INPUTS_INVALID, 1, 1000},
        {"no edge", 0, 1, false, false, KERNEL_REBUILD_INPUTS_INCOMPLETE, 0, 1000},
        {"radius of no length", 1, 0, false, false, KERNEL_REBUILD_TOO_SMALL, 0, 1000},
        {"radius beyond the block", 1, 20, false, false, KERNEL_REBUILD_NO_SOLUTION, -1, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own block, because a successful rounding changes the body in place.
        const kernel_tag block =
            body_register(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(10, 10, 10)).Shape());
        const std::vector<kernel_tag> all = related(block, c.faces ? KERNEL_FACE : KERNEL_EDGE);
        std::vector<kernel_tag> edges(all.begin(), all.begin() + c.edges), first, second;
        for (const kernel_tag edge : edges) {
            // A face given as an edge is refused by its kind before the faces beside it are looked
            // up, so the tag itself serves as filler.
            const std::vector<kernel_tag> beside =
                c.faces ? std::vector<kernel_tag>{edge, edge} : rebuild_faces_of(edge);
            first.push_back(beside[0]);
            second.push_back(beside[1]);
        }
        kernel_tag elsewhere = 0;
        if (c.stale) {
            // Four of the six faces do not touch the edge; the last of them found is kept.
            for (const kernel_tag face : related(block, KERNEL_FACE))
                if (face != first[0] && face != second[0]) elsewhere = face;
            first[0] = elsewhere;
        }
        const RebuildRun run = rebuild_run(edges, first, second, c.radius);
        // The error covers the call itself, so a rounding that is turned down still gives
        // KERNEL_OK and explains itself in the answer.
        ASSERT_EQ(run.error, KERNEL_OK);
        EXPECT_EQ(run.result_code, 0);
        EXPECT_EQ(run.answer, c.answer);
        if (c.value >= 0) {
            EXPECT_EQ(run.value, c.value);
        }
        if (c.stale) {
            EXPECT_EQ(run.detail, elsewhere) << "the face read is named";
        }
        // Measured through the tag the block had before the call, which must still name the body
        // after rounding.
        EXPECT_NEAR(rebuild_volume(block), c.volume, 1e-3);
        if (c.answer == 0) {
            std::int32_t length = 0, error = -1;
            kernel_entry_025(&run.result, &length, &error);
            EXPECT_EQ(length, 1);
            EXPECT_EQ(related(block, KERNEL_FACE).size(), 7u) << "one rounded face more";
        } else {
            EXPECT_EQ(run.result, 0);
            EXPECT_EQ(related(block, KERNEL_FACE).size(), 6u);
        }
    }
}

TEST_F(KernelRebuildEntry, FaceListsOfAnotherLengthAreRefused) {
    const kernel_tag block =
        body_register(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(10, 10, 10)).Shape());
    const kernel_tag edge = related(block, KERNEL_EDGE).front();
    const std::vector<kernel_tag> faces = rebuild_faces_of(edge);
    // One edge against no second face fails the length comparison, which comes before the outputs
    // are assigned.
    const RebuildRun run = rebuild_run({edge}, {faces[0]}, {}, 1);
    EXPECT_EQ(run.error, KERNEL_BAD_ARGUMENT);
    EXPECT_EQ(run.answer, -1) << "a refused call leaves its outputs";
    EXPECT_NEAR(rebuild_volume(block), 1000, 1e-6);
}

}  // namespace
