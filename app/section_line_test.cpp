// The section line's ends by record kind, on real annotations whose members are line entities
// of the model: the farthest pair of two member lines, one line as it is, a stepped cut's
// farther ends from its reference point (its second member alone with three members and no run
// start), an L cut's lines by the kind of its first member, and the stop message of a member
// list too short for the kind.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "access/access.h"
#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/member_runs.h"
#include "app/section_line_testing.h"
#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/session.h"
#include "runtime/report.h"
#include "testsupport/files.h"

namespace {

using section_line_testing::Line;

std::vector<std::string> stops;
void stop_seen(counted_string* message) {
    stops.emplace_back(message->text, static_cast<std::size_t>(message->length));
}

class SectionLine : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        model = entitydb_test::model(dir.file("section_line.mdl").c_str());
        set_current_container_quiet(entity_container_id(model.tag));
        stop_hook_set(stop_seen);
        stops.clear();
    }
    void TearDown() override {
        stop_hook_set(nullptr);
        archive_testing::session_models_unload();
    }
    entity_tag annotation_of(std::int32_t kind, std::int32_t start, const std::vector<Line>& lines,
                             std::int32_t first_member_kind = MEMBER_KIND_SEGMENT) const {
        return section_line_testing::annotation_with_lines(model.tag, kind, start, lines,
                                                           first_member_kind);
    }
    testsupport::TempDir dir{"section_line."};
    entitydb_test::Model model{};
};

TEST_F(SectionLine, TheEndsFollowTheRecordKind) {
    struct Case {
        const char* what;
        std::int32_t kind, start, first_member_kind;
        std::vector<Line> lines;
        std::array<double, 4> ends;  // x, y of the start, then of the end
        std::int32_t flag;
    };
    // Lines 2 and n-1 of an end, two segments and an end; a bend between.
    const std::vector<Line> four = {{0, 9, 0, 8}, {0, 0, 4, 1}, {4, 1, 9, 0}, {9, 0, 9, 1}};
    const Case cases[] = {
        {"kind 1, three members: the second line as it is",
         1,
         0,
         MEMBER_KIND_END,
         {{0, 9, 0, 8}, {1, 2, 7, 3}, {9, 9, 9, 8}},
         {1, 2, 7, 3},
         0},
        {"kind 2, four members: the farthest pair of lines 2 and 3",
         2,
         0,
         MEMBER_KIND_END,
         four,
         {0, 0, 9, 0},
         0},
        {"kind 1, a tie: the first pair in order",
         1,
         0,
         MEMBER_KIND_END,
         {{0, 0, 0, 1}, {0, 0, 2, 0}, {2, 0, 0, 0}, {0, 0, 0, 1}},
         {0, 0, 2, 0},
         0},
        {"kind 4, an end first: lines 2 and 3",
         4,
         0,
         MEMBER_KIND_END,
         {{0, 9, 0, 8}, {0, 0, 4, 1}, {4, 1, 9, 0}},
         {0, 0, 9, 0},
         0},
        {"kind 4, a segment first: lines 2 and 1",
         4,
         0,
         MEMBER_KIND_SEGMENT,
         {{5, 5, 6, 9}, {0, 0, 4, 1}, {4, 1, 9, 0}},
         {0, 0, 6, 9},
         0},
        // The reference point is the origin: the nearer end of the one line first.
        {"kind 3, no run start, three members: the second line alone",
         3,
         0,
         MEMBER_KIND_END,
         {{0, 9, 0, 8}, {6, 6, 1, 1}, {9, 9, 9, 8}},
         {1, 1, 6, 6},
         0},
        {"kind 3, no run start, four members: lines 2 and 3, farther ends",
         3,
         0,
         MEMBER_KIND_END,
         four,
         {4, 1, 9, 0},
         0},
        {"kind 3, run start 2: lines 1 and 3, farther ends, flagged",
         3,
         2,
         MEMBER_KIND_END,
         four,
         {0, 9, 9, 0},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const entity_tag annotation = annotation_of(c.kind, c.start, c.lines, c.first_member_kind);
        double segment[6];
        std::int32_t flag = -1;
        section_ends_pick(&annotation, segment, &flag);
        EXPECT_EQ(segment[0], c.ends[0]);
        EXPECT_EQ(segment[1], c.ends[1]);
        EXPECT_EQ(segment[3], c.ends[2]);
        EXPECT_EQ(segment[4], c.ends[3]);
        EXPECT_EQ(flag, c.flag);
        EXPECT_TRUE(stops.empty());
    }
}

TEST_F(SectionLine, AMemberListTooShortForTheKindStopsWithTheMessage) {
    struct Case {
        std::int32_t kind, start;
        std::size_t members;
    };
    for (const Case c : {Case{1, 0, 1}, Case{2, 0, 0}, Case{3, 1, 4}, Case{4, 0, 1}}) {
        SCOPED_TRACE(c.kind);
        stops.clear();
        std::vector<Line> lines;
        for (std::size_t k = 0; k < c.members; ++k) lines.push_back({0, 0, 1, double(k)});
        const entity_tag annotation = annotation_of(c.kind, c.start, lines);
        double segment[6] = {7, 7, 7, 7, 7, 7};
        std::int32_t flag = 7;
        section_ends_pick(&annotation, segment, &flag);
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_EQ(stops[0], "The cut annotation has too few members for its kind.");
        for (const double v : segment) EXPECT_EQ(v, 0.0);
        EXPECT_EQ(flag, 0);
    }
}

}  // namespace
