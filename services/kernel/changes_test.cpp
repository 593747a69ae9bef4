// The change report of the modelling operations (a face cut, a copy, an edge added, a failed
// operation) and the journal of entry 26: on, off, refused lengths and a file that cannot be
// opened.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::cylinder_body;
using kernel_testing::change_report_read;
using kernel_testing::Change;
using kernel_testing::face_of_kind;
using kernel_testing::KernelTest;
using kernel_testing::list_tags;
using kernel_testing::related;

// Each test runs one operation and then reads its change report, or drives the journal and reads
// the file it wrote. The report belongs to the latest modelling operation, so it is read before
// the next one starts. Tags gathered before and after the operation are held against the report,
// which splits by kind into entities made, changed and gone. The fixture adds nothing to its base
// beyond a name for the tests.
class KernelChanges : public KernelTest {};

// Keeps the report's order and any repeats, so the size of the result counts changes and not
// distinct entities.
std::vector<kernel_tag> entities_of_kind(const std::vector<Change>& changes, std::int32_t kind) {
    std::vector<kernel_tag> found;
    for (const Change& change : changes)
        if (change.kind == kind) found.push_back(change.entity);
    return found;
}

bool holds(const std::vector<kernel_tag>& tags, kernel_tag tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// The side face of a cylinder is cut along a curve halfway through its u range, so one piece is
// made anew and the old face lives on as the other.
TEST_F(KernelChanges, AFaceCutReportsThePiecesMadeAndTheFaceChanged) {
    const kernel_tag body = cylinder_body(1, 2);
    const kernel_tag side = face_of_kind(body, KERNEL_CYLINDER);
    const std::vector<kernel_tag> edges_before = related(body, KERNEL_EDGE);
    double u_range[2] = {}, v_range[2] = {};
    std::int32_t error = -1;
    kernel_parameter_box(&side, u_range, v_range, &error);
    const std::int32_t in_u = 13715;
    const double middle = (u_range[0] + u_range[1]) / 2;
    std::int32_t cut = 0, count = -1, list = 0;
    kernel_entry_038(&side, &in_u, &middle, &cut, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const std::array<double, 3> unused{};
    // The first argument here is a face, so the cut stays within that face; both points are zeros
    // and the two body outputs are null.
    kernel_entry_223(&side, &cut, unused.data(), unused.data(), &count, &list, nullptr, nullptr,
                     &error);
    ASSERT_EQ(error, KERNEL_OK);
    const std::vector<kernel_tag> pieces = list_tags(list);
    // An assertion and not an expectation, because pieces[0] is read below and must exist.
    ASSERT_EQ(pieces.size(), 1u);

    const std::vector<Change> changes = change_report_read();
    const std::vector<kernel_tag> made = entities_of_kind(changes, KERNEL_CHANGE_CREATED);
    const std::vector<kernel_tag> changed = entities_of_kind(changes, KERNEL_CHANGE_MODIFIED);
    // Coedges and loops may be made anew, but no face or edge goes.
    for (const kernel_tag gone : entities_of_kind(changes, KERNEL_CHANGE_DELETED)) {
        // Only edges and the side face are looked for here, so a deleted coedge or loop passes.
        EXPECT_FALSE(holds(edges_before, gone)) << gone;
        EXPECT_NE(gone, side);
    }
    EXPECT_TRUE(holds(made, pieces[0]));
    EXPECT_TRUE(holds(changed, side));
    EXPECT_TRUE(holds(changed, body));
    // The cut face must show up as changed and not as made, since its tag outlives the cut.
    EXPECT_FALSE(holds(made, side));
    // If no change matches, this loop checks nothing; the expectation above that the piece was
    // made covers that case.
    for (const Change& change : changes) {
        if (change.entity == pieces[0] && change.kind == KERNEL_CHANGE_CREATED) {
            EXPECT_EQ(change.partner, side) << "the new half came from the side face";
        }
    }
    // Every entity made is one the body holds now and did not hold before; the two circles cut
    // in two each keep their tag on one half.
    const std::vector<kernel_tag> edges_after = related(body, KERNEL_EDGE);
    // The two loops work in opposite directions: this one finds a new edge the report left out,
    // the last one an old edge wrongly reported as made.
    for (const kernel_tag edge : edges_after) {
        if (!holds(edges_before, edge)) {
            EXPECT_TRUE(holds(made, edge)) << edge;
        }
    }
    for (const kernel_tag edge : made) EXPECT_FALSE(holds(edges_before, edge));
}

TEST_F(KernelChanges, ACopyReportsEveryEntityMadeWithTheEntityItCopies) {
    const kernel_tag body = cylinder_body(1, 2);
    std::int32_t copy = 0, error = -1;
    kernel_entry_027(&body, &copy, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const std::vector<Change> changes = change_report_read();
    // Keyed by entity, so an entity reported twice fills one slot; the size comparison further
    // down then shows the repeat.
    std::map<kernel_tag, std::int32_t> partner_of;
    for (const Change& change : changes) {
        EXPECT_EQ(change.kind, KERNEL_CHANGE_CREATED);
        partner_of[change.entity] = change.partner;
    }
    // Indexing the map adds a zero partner for a missing entity, which fails here because a body's
    // tag is not 0.
    EXPECT_EQ(partner_of[copy], body);
    const std::vector<kernel_tag> faces = related(body, KERNEL_FACE);
    const std::vector<kernel_tag> copied_faces = related(copy, KERNEL_FACE);
    ASSERT_EQ(faces.size(), copied_faces.size());
    // Faces are paired by position, so this also requires the copy to list its faces in the same
    // order as the original.
    for (std::size_t at = 0; at < faces.size(); ++at)
        EXPECT_EQ(partner_of[copied_faces[at]], faces[at]);
    const std::vector<kernel_tag> below = related(copy, KERNEL_ALL_BELOW);
    EXPECT_EQ(changes.size(), partner_of.size()) << "one change per entity";
    EXPECT_EQ(partner_of.size(), below.size() + 1) << "the body and every entity below it";
    // Together with the equal sizes above, this leaves no room for a reported entity that is
    // neither the copy nor below it.
    for (const kernel_tag entity : below) EXPECT_EQ(partner_of.count(entity), 1u);
}

TEST_F(KernelChanges, AnEdgeAddedAndAFailedOperationEachBeginANewReport) {
    const double point[3] = {0, 0, 0}, direction[3] = {1, 0, 0};
    std::int32_t line = 0, error = -1;
    kernel_entry_059(point, direction, &line, &error);
    const double start[3] = {0, 0, 0}, end[3] = {2, 0, 0};
    const kernel_tag no_body = 0;
    std::int32_t count = -1, list = 0, body_count = -1, body_list = 0;
    // With body tag 0 the edge gets a body of its own, handed back through the body list; the
    // later calls name a body and pass null there.
    kernel_entry_223(&no_body, &line, start, end, &count, &list, &body_count, &body_list, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const kernel_tag body = list_tags(body_list)[0], edge = list_tags(list)[0];
    const std::vector<kernel_tag> made =
        entities_of_kind(change_report_read(), KERNEL_CHANGE_CREATED);
    EXPECT_TRUE(holds(made, body));
    EXPECT_TRUE(holds(made, edge));
    EXPECT_EQ(entities_of_kind(change_report_read(), KERNEL_CHANGE_CREATED).size(), made.size())
        << "reading the report leaves it";

    // An edge grown onto the body: the edge and its two vertices made, the body changed.
    const double far_start[3] = {0, 5, 0}, far_end[3] = {1, 5, 0};
    // This line runs at y = 5, clear of the first edge on y = 0, so no vertex can be shared and
    // the count of three holds.
    const double far_point[3] = {0, 5, 0};
    kernel_entry_059(far_point, direction, &line, &error);
    kernel_entry_223(&body, &line, far_start, far_end, &count, &list, nullptr, nullptr, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const std::vector<Change> grown = change_report_read();
    EXPECT_EQ(entities_of_kind(grown, KERNEL_CHANGE_CREATED).size(), 3u);
    EXPECT_TRUE(holds(entities_of_kind(grown, KERNEL_CHANGE_MODIFIED), body));

    // A point off the line: the operation fails and its report is empty.
    const double off[3] = {0, 9, 9};
    // The line has y = 5 and z = 0 throughout, so the start (0, 9, 9) cannot lie on it, while the
    // end point still does.
    kernel_entry_223(&body, &line, off, far_end, &count, &list, nullptr, nullptr, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
    // The three changes of the step before must not linger: a failed call also replaces the
    // report.
    EXPECT_TRUE(change_report_read().empty());
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(KernelChanges, JournalLinesAreWrittenOnlyWhileTheJournalIsOpen) {
    // A writable array, because mkstemp puts the real name over the X characters in place.
    char path[] = "/tmp/kernel_journal_XXXXXX";
    const int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    // Only the name is needed from here on, as the journal opens the file by path.
    close(descriptor);
    const std::string before = "dropped";
    std::int32_t length = static_cast<std::int32_t>(before.size()), error = -1;
    kernel_entry_026(&length, before.c_str(), &error);
    EXPECT_EQ(error, KERNEL_OK) << "accepted without a journal";

    ASSERT_EQ(kernel_journal_open(path), KERNEL_OK);
    const char line[] = "first line, and more";
    // The length rules, not the terminating zero: 10 of the 20 characters are written, which gives
    // "first line".
    length = 10;
    kernel_entry_026(&length, line, &error);
    EXPECT_EQ(error, KERNEL_OK);
    // Length 0 is valid and writes an empty line, the second newline in the expected text.
    length = 0;
    kernel_entry_026(&length, line, &error);
    EXPECT_EQ(error, KERNEL_OK);
    length = -1;
    kernel_entry_026(&length, line, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
    kernel_journal_close();
    // Closing a journal that is already closed must do no harm.
    kernel_journal_close();
    length = 4;
    kernel_entry_026(&length, line, &error);
    EXPECT_EQ(error, KERNEL_OK);
    // One comparison covers the whole sequence: "dropped" from before the opening, the refused
    // length -1 and the four characters sent after the closing must all be absent.
    EXPECT_EQ(file_text(path), "first line\n\n");
    std::remove(path);

    EXPECT_EQ(kernel_journal_open("/nonexistent-directory/journal"), KERNEL_JOURNAL_FAILED);
}

}  // namespace
