// Change records: the merge of two reports of one entity as a table, the kernel's report of a
// face cut read into lists with mirrors made for the new faces, and the trace log's sections on
// the message stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "access/accessors.h"
#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/resolve.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "services/kernel/kernel.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

class ChangeRecords : public nodes_test::CurrentModel {};

// Must differ from every kernel change kind, because the check below compares it with each of them
// and expects no match.
constexpr std::int32_t NO_RECORD_LEFT = 0;  // no record left

// Runs each pair of reports on tag 40 in a fresh set and looks in all four lists afterwards. The
// first report has partner 3 and the second partner 4, which shows whose partner survives.
TEST_F(ChangeRecords, TwoReportsOfOneEntityMergeByTheirRules) {
    struct Case {
        std::int32_t first, second;
        std::int32_t left;  // the kind whose list holds the entity afterwards, NO_RECORD_LEFT, or
                            // -1: refused
    };
    // In the third row the flags created and deleted cancel out and the record goes away. In the
    // fifth, modified and transferred absorb nothing, so -2 asks for the entity in both lists. The
    // last kind has no row in the table of kinds and is refused before the merge.
    const Case cases[] = {
        {KERNEL_CHANGE_CREATED, KERNEL_CHANGE_MODIFIED, KERNEL_CHANGE_CREATED},
        {KERNEL_CHANGE_MODIFIED, KERNEL_CHANGE_DELETED, KERNEL_CHANGE_DELETED},
        {KERNEL_CHANGE_CREATED, KERNEL_CHANGE_DELETED, NO_RECORD_LEFT},
        {KERNEL_CHANGE_MODIFIED, KERNEL_CHANGE_MODIFIED, KERNEL_CHANGE_MODIFIED},
        {KERNEL_CHANGE_MODIFIED, KERNEL_CHANGE_TRANSFERRED, -2},  // both lists
        {KERNEL_CHANGE_DELETED, KERNEL_CHANGE_DELETED, -1},
        {KERNEL_CHANGE_DELETED, KERNEL_CHANGE_MODIFIED, -1},
        {KERNEL_CHANGE_MODIFIED, KERNEL_CHANGE_CREATED, -1},
        {KERNEL_CHANGE_CREATED, KERNEL_CHANGE_CREATED, -1},
        {KERNEL_CHANGE_CREATED, 14404, -1},  // no such change
    };
    // Has to follow the order of the lists in change_lists, since kinds[k] is compared with what
    // tags[k] holds.
    const std::int32_t kinds[4] = {KERNEL_CHANGE_CREATED, KERNEL_CHANGE_MODIFIED,
                                   KERNEL_CHANGE_DELETED, KERNEL_CHANGE_TRANSFERRED};
    for (const Case& c : cases) {
        persistent_object* set = change_set_create(nullptr, 8);
        change_record_add(set, 41, KERNEL_CHANGE_MODIFIED, 7);  // another entity, untouched
        change_record_add(set, 40, c.first, 3);
        // The helper gives the code that was raised, or 0 when the call came back normally.
        const message_code code = raised([&] { change_record_add(set, 40, c.second, 4); });
        EXPECT_EQ(code, c.left == -1 ? GENERIC_ERROR_CODE : 0) << c.first << " + " << c.second;
        // A refused merge has no result to look at, so such a row ends with the check of the code.
        if (c.left == -1) continue;
        change_lists lists;
        change_lists_get(set, &lists);
        for (std::int32_t k = 0; k < 4; ++k) {
            const bool holds = std::count(lists.tags[k].begin(), lists.tags[k].end(), 40) != 0;
            // For modified then transferred this is true at k = 1 and k = 3 and false elsewhere.
            // For created then deleted it is false for every k.
            const bool wanted = c.left == kinds[k] ||
                                (c.left == -2 && (kinds[k] == c.first || kinds[k] == c.second));
            EXPECT_EQ(holds, wanted) << c.first << " + " << c.second << " in list " << kinds[k];
            if (!holds) continue;
            // The position in tags[k] also picks the partner, so this checks that the two lists
            // stay in step as well as which partner was kept.
            const auto at = std::find(lists.tags[k].begin(), lists.tags[k].end(), 40);
            EXPECT_EQ(lists.partners[k][static_cast<std::size_t>(at - lists.tags[k].begin())], 3)
                << "the partner of the first report stays";
        }
        // Where 40 is in the modified list too, this also needs the set to hand out 41 before 40.
        EXPECT_EQ(lists.tags[1].front(), 41);
        change_set_clear(set);
        // The same lists object can be used again because change_lists_get empties it first.
        change_lists_get(set, &lists);
        EXPECT_TRUE(lists.tags[0].empty() && lists.tags[1].empty());
    }
}

// Reads a kernel list without deleting it, so a test can read the same list again to see whether
// the code under test changed it.
std::vector<std::int32_t> kernel_list_read(std::int32_t list) {
    std::int32_t count = 0, error = 0;
    kernel_entry_025(&list, &count, &error);
    std::vector<std::int32_t> words(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    if (count > 0) kernel_entry_123(&list, &first, &count, words.data(), &error);
    EXPECT_EQ(error, 0);
    return words;
}

// A cylinder whose side face is cut in two along its middle (kernel entry 223): the cylinder,
// the face that keeps its tag and the new half.
struct CutCylinder {
    kernel_tag cylinder = 0, side = 0, new_face = 0;
};
CutCylinder cylinder_side_cut() {
    CutCylinder made;
    const double base[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
    EXPECT_EQ(kernel_cylinder_make(base, axis, 1.0, 2.0, &made.cylinder), 0);
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    EXPECT_EQ(kernel_entity_items_b(made.cylinder, &count, &faces), 0);
    // Asks for the surface under each face and keeps the one whose kind is cylinder; the other
    // faces of the body are passed over.
    for (std::int32_t k = 0; k < count; ++k) {
        kernel_tag surface = 0;
        std::uint8_t sense = 0;
        std::int32_t kind = 0, orientation = 0, error = 0;
        double origin[3], direction[3], first = 0, second = 0;
        EXPECT_EQ(kernel_entity_sense(faces[k], &surface, &sense), 0);
        kernel_entry_199(&surface, &kind, origin, direction, &first, &second, &orientation, &error);
        if (kind == KERNEL_CYLINDER) made.side = faces[k];
    }
    mem_free(faces);
    // Without a side face there is nothing to cut. new_face stays 0, and the callers stop at their
    // own check of it.
    if (made.side == 0) {
        ADD_FAILURE() << "no cylindrical face";
        return made;
    }
    double u_range[2] = {}, v_range[2] = {};
    std::int32_t error = 0, cut = 0, pieces = 0;
    kernel_entry_109(&made.side, u_range, v_range, &error);
    const std::int32_t in_u = 13715;
    // Halfway along the face's own u range, so the cut falls inside the face: a range from 0 to 6
    // would be cut at 3.
    const double middle = (u_range[0] + u_range[1]) / 2;
    kernel_entry_038(&made.side, &in_u, &middle, &cut, &error);
    EXPECT_EQ(error, 0);
    const double unused[3] = {};
    kernel_entry_223(&made.side, &cut, unused, unused, &count, &pieces, nullptr, nullptr, &error);
    EXPECT_EQ(error, 0);
    // The original face keeps its tag, so only the other half is expected in the list of new
    // faces.
    const std::vector<std::int32_t> new_faces = kernel_list_read(pieces);
    EXPECT_EQ(new_faces.size(), 1u);
    if (!new_faces.empty()) made.new_face = new_faces[0];
    return made;
}

// Follows one cut from the kernel's report to the mirrors. The new half must be listed as made
// with the old face as its partner, while the old face and the cylinder are listed as changed. A
// mirror is then made for the new half and looked up by its kernel tag.
TEST_F(ChangeRecords, AFaceCutReportsItsPiecesWhichGetMirrors) {
    const CutCylinder cut = cylinder_side_cut();
    ASSERT_NE(cut.new_face, 0);
    const kernel_tag side = cut.side, cylinder = cut.cylinder;
    const std::vector<std::int32_t> new_faces{cut.new_face};
    std::int32_t error = 0;
    // Starting the status at -1 shows that the call really sets it to 0.
    std::int32_t lists[8] = {}, status = -1;
    model_entity_statistics(&lists[0], &lists[1], &lists[2], &lists[3], &lists[4], &lists[5],
                            &lists[6], &lists[7], &status);
    ASSERT_EQ(status, 0);
    const std::vector<std::int32_t> made = kernel_list_read(lists[0]);
    const std::vector<std::int32_t> made_from = kernel_list_read(lists[1]);
    const std::vector<std::int32_t> changed = kernel_list_read(lists[2]);
    const std::vector<std::int32_t> gone = kernel_list_read(lists[4]);
    EXPECT_EQ(std::find(gone.begin(), gone.end(), side), gone.end()) << "the cut face stays";
    // Output 6 holds the transferred tags; the cut moves no entity.
    EXPECT_TRUE(kernel_list_read(lists[6]).empty());
    const auto at = std::find(made.begin(), made.end(), new_faces[0]);
    ASSERT_NE(at, made.end()) << "the new half is made";
    // Tags and partners share their positions, so the partner of the new half is read at the place
    // where its tag was found.
    EXPECT_EQ(made_from[static_cast<std::size_t>(at - made.begin())], side);
    EXPECT_NE(std::find(changed.begin(), changed.end(), side), changed.end())
        << "the cut face is changed";
    // The body counts as changed along with its face.
    EXPECT_NE(std::find(changed.begin(), changed.end(), cylinder), changed.end());

    // Mirrors of the faces made: compound entities of the face subtype that the kernel tag index
    // finds, made in the current container.
    const entitydb_test::Model container = entitydb_test::model("mirrors");
    set_current_container_raw(container.id);
    std::int32_t faces_made = 0;
    const std::int32_t tags_kind = KERNEL_LIST_TAGS, at_end = 0;
    kernel_entry_060(&tags_kind, &faces_made, &error);
    const std::int32_t one = 1;
    kernel_entry_204(&faces_made, &at_end, &one, &new_faces[0], &error);
    const kernel_tag no_template = 0;
    const std::int32_t no_list = 0;
    entity_tag template_mirror = 0;
    std::int32_t first_mirrors = 0, second_mirrors = 0;
    // The second list is the word 0, so its output must stay 0 instead of becoming an empty list.
    mirror_entities_create(&no_template, &faces_made, &no_list, &template_mirror, &first_mirrors,
                           &second_mirrors, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(second_mirrors, 0);
    const std::vector<std::int32_t> mirrors = kernel_list_read(first_mirrors);
    ASSERT_EQ(mirrors.size(), 1u);
    const auto mirror = static_cast<entity_tag>(mirrors[0]);
    EXPECT_EQ(entity_type(mirror), CLASS_COMPOUND.value);
    // The face was passed in the first list, which gives its mirror this subtype.
    EXPECT_EQ(entity_subtype(mirror), COMPOUND_CLASS_MEMBER);
    // Looks the mirror up by kernel tag, which works only if making it also entered it in the
    // index.
    std::uint32_t found = 0;
    entity_of_kernel_tag(&new_faces[0], &found);
    EXPECT_EQ(found, mirror);
}

// A new tag list of the words (kernel entries 60 and 204).
std::int32_t kernel_tag_list_of(const std::vector<std::int32_t>& words) {
    std::int32_t list = 0, error = 0;
    const std::int32_t tags_kind = KERNEL_LIST_TAGS, at_end = 0;
    kernel_entry_060(&tags_kind, &list, &error);
    const auto count = static_cast<std::int32_t>(words.size());
    // With no words the result is an empty list that exists in the kernel, which is not the same
    // as the word 0 for an absent list.
    if (count > 0) kernel_entry_204(&list, &at_end, &count, words.data(), &error);
    EXPECT_EQ(error, 0);
    return list;
}

// The report of a cut: the kernel's change report split by kind, the faces and edges it made
// given as the first triple; each gets a mirror of its kind that the kernel tag index finds, and
// the caller's lists stay as they were.
TEST_F(ChangeRecords, TheReportOfACutGivesItsNewFacesAndEdgesMirrors) {
    // Runs the whole report on a real cut, with the made entities sorted by class into a face list
    // and an edge list.
    const CutCylinder cut = cylinder_side_cut();
    ASSERT_NE(cut.new_face, 0);
    const entitydb_test::Model container = entitydb_test::model("report_mirrors");
    set_current_container_raw(container.id);
    std::int32_t lists[8] = {}, status = -1;
    model_entity_statistics(&lists[0], &lists[1], &lists[2], &lists[3], &lists[4], &lists[5],
                            &lists[6], &lists[7], &status);
    ASSERT_EQ(status, 0);
    std::vector<std::int32_t> made_faces, made_edges;
    // Made entities that are neither faces nor edges are dropped, because the report makes mirrors
    // only for these two.
    for (const std::int32_t tag : kernel_list_read(lists[0])) {
        std::int32_t kind = 0;
        ASSERT_EQ(kernel_entity_class(tag, &kind), 0);
        if (kind == KERNEL_FACE) made_faces.push_back(tag);
        if (kind == KERNEL_EDGE) made_edges.push_back(tag);
    }
    // The cut adds exactly one face. The number of new edges is left open, and each of them is
    // checked below.
    ASSERT_EQ(made_faces, std::vector<std::int32_t>{cut.new_face});
    const std::int32_t faces = kernel_tag_list_of(made_faces);
    const std::int32_t edges = kernel_tag_list_of(made_edges);
    statistics_triple triples[STATISTICS_TRIPLES];
    // The null entity list counts as empty. The changed list below adds to the total but gets no
    // mirrors.
    triples[STATISTICS_MADE] = {nullptr, &faces, &edges};
    triples[STATISTICS_CHANGED] = {&lists[2], nullptr, nullptr};
    const std::int32_t no_list = 0;
    status = -1;
    // An absent list is passed in both forms here, as the address of a 0 word and as a null
    // pointer. The trace level of 1 makes the report open and close a section.
    model_statistics_report(triples, &no_list, nullptr, 1, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(trace_depth(), 0) << "the report's trace section is closed";
    // The expected subtype follows from the list: faces go in first and edges second when the
    // mirrors are made.
    const struct {
        const std::vector<std::int32_t>& tags;
        std::int32_t subtype;
    } kinds[] = {{made_faces, COMPOUND_CLASS_MEMBER}, {made_edges, COMPOUND_KIND_MEMBER}};
    for (const auto& kind : kinds)
        for (const std::int32_t tag : kind.tags) {
            std::uint32_t mirror = 0;
            entity_of_kernel_tag(&tag, &mirror);
            ASSERT_NE(mirror, 0u) << "a mirror of " << tag;
            EXPECT_EQ(entity_type(mirror), CLASS_COMPOUND.value);
            EXPECT_EQ(entity_subtype(mirror), kind.subtype);
        }
    // Reading the lists once more shows that the report neither deleted nor changed them.
    EXPECT_EQ(kernel_list_read(faces), made_faces);
    EXPECT_EQ(kernel_list_read(edges), made_edges);
}

// A report whose lists are all empty or absent makes nothing; a list word the kernel does not
// know ends the report with the kernel's status before anything is made.
TEST_F(ChangeRecords, AReportOfNothingOrOfABadListMakesNoMirror) {
    // Uses a real face of a block, so that a mirror made by mistake could be found by its tag.
    const entitydb_test::Model container = entitydb_test::model("report_nothing");
    set_current_container_raw(container.id);
    const double corner[3] = {0, 0, 0}, size[3] = {1, 1, 1};
    kernel_tag body = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &body), 0);
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    ASSERT_EQ(kernel_entity_items_b(body, &count, &faces), 0);
    ASSERT_GT(count, 0);
    // The tag is copied out before the array that holds it is freed.
    const kernel_tag face = faces[0];
    mem_free(faces);
    const std::int32_t empty = kernel_tag_list_of({}), face_list = kernel_tag_list_of({face});
    const std::int32_t not_a_list = -12345;
    const struct {
        const char* name;
        const std::int32_t* other;
        bool fails;
    } cases[] = {{"all empty", &empty, false}, {"a bad list word", &not_a_list, true}};
    // In the failing row the made list holds a real face and the removed triple a word that is no
    // list. The face alone would have given a mirror, so finding none shows that the error in
    // another list ends the report first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        statistics_triple triples[STATISTICS_TRIPLES];
        triples[STATISTICS_MADE] = {nullptr, c.fails ? &face_list : &empty, nullptr};
        triples[STATISTICS_REMOVED] = {c.other, &empty, &empty};
        std::int32_t status = -1;
        model_statistics_report(triples, nullptr, &empty, 0, &status);
        EXPECT_EQ(status != 0, c.fails);
        // Starts at 0, so it stays 0 when the index has no entry for the face.
        std::uint32_t mirror = 0;
        entity_of_kernel_tag(&face, &mirror);
        EXPECT_EQ(mirror, 0u);
    }
}

// Mirrors made with a template take its colour, line style and width class; without one, those of
// their body's mirror.
TEST_F(ChangeRecords, MirrorsTakeTheLookOfTheirTemplateOrOfTheirBody) {
    // The two halves use different looks, 5, 2, 3 and 7, 1, 2, so that values left over from the
    // first half could not pass for the second.
    const entitydb_test::Model container = entitydb_test::model("template_mirrors");
    set_current_container_raw(container.id);
    const double corner[3] = {0, 0, 0}, size[3] = {1, 1, 1};
    kernel_tag body = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &body), 0);
    // The body's mirror must exist and have its look before the faces get theirs, because the look
    // is copied when a mirror is made and is not followed later.
    const entity_tag body_mirror = mirror_entity_make(body, COMPOUND_GROUP);
    (void)entity_colour_set(body_mirror, 5);
    (void)entity_property4_set(body_mirror, 2);
    (void)entity_property3_set(body_mirror, 3);
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    ASSERT_EQ(kernel_entity_items_b(body, &count, &faces), 0);
    std::int32_t face_list = 0, error = 0;
    const std::int32_t tags_kind = KERNEL_LIST_TAGS, at_end = 0;
    kernel_entry_060(&tags_kind, &face_list, &error);
    kernel_entry_204(&face_list, &at_end, &count, faces, &error);
    mem_free(faces);
    const std::int32_t no_list = 0;
    entity_tag template_mirror = 0;
    std::int32_t first_mirrors = 0, second_mirrors = 0, status = -1;
    // The body itself is the template, so its mirror comes back in template_mirror and its look
    // goes to all faces.
    mirror_entities_create(&body, &face_list, &no_list, &template_mirror, &first_mirrors,
                           &second_mirrors, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(template_mirror, body_mirror);
    const std::vector<std::int32_t> mirrors = kernel_list_read(first_mirrors);
    // A block has six faces, and each gets a mirror of its own.
    ASSERT_EQ(mirrors.size(), 6u);
    // Reads the three properties back in one call and compares them in the order colour, line
    // style, width.
    const auto look_is = [](std::int32_t mirror, std::int32_t colour, std::int32_t line_style,
                            std::int32_t width) {
        const auto tag = static_cast<entity_tag>(mirror);
        std::int32_t look[3] = {};
        (void)entity_property_triplet_get(&tag, &look[0], &look[1], &look[2]);
        EXPECT_EQ(look[0], colour);
        EXPECT_EQ(look[1], line_style);
        EXPECT_EQ(look[2], width);
    };
    for (const std::int32_t mirror : mirrors) look_is(mirror, 5, 2, 3);

    // Without a template the faces of a body take the look of the body's mirror.
    kernel_tag second = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &second), 0);
    const entity_tag second_mirror = mirror_entity_make(second, COMPOUND_GROUP);
    (void)entity_colour_set(second_mirror, 7);
    (void)entity_property4_set(second_mirror, 1);
    (void)entity_property3_set(second_mirror, 2);
    ASSERT_EQ(kernel_entity_items_b(second, &count, &faces), 0);
    std::int32_t second_faces = 0;
    kernel_entry_060(&tags_kind, &second_faces, &error);
    kernel_entry_204(&second_faces, &at_end, &count, faces, &error);
    mem_free(faces);
    const kernel_tag no_template = 0;
    // template_mirror still holds the first body's mirror here. The function sets it to 0 before
    // anything else, so the old look cannot carry over.
    mirror_entities_create(&no_template, &second_faces, &no_list, &template_mirror, &first_mirrors,
                           &second_mirrors, &status);
    ASSERT_EQ(status, 0);
    for (const std::int32_t mirror : kernel_list_read(first_mirrors)) look_is(mirror, 7, 1, 2);
}

// The registry's set takes records by kind and by lists and merges them as any set does.
TEST_F(ChangeRecords, TheRegistrysSetMergesRecordsAddedByKindAndByLists) {
    // The registry's set outlives a single test, so it is emptied before and after; a leftover
    // record for 901 or 902 would make the creation below raise.
    change_set_clear_registry();
    const kernel_tag tags[2] = {901, 902};
    const std::int32_t partners[2] = {11, 12};
    change_records_add(tags, partners, 2, KERNEL_CHANGE_CREATED);
    change_lists later;
    // List 1 is merged before list 2. Entity 902 goes from created to created and modified, which
    // is stored as created with its first partner 12. Entity 901 goes from created to created and
    // deleted, which removes its record.
    later.tags[2] = {901};  // gone
    later.partners[2] = {0};
    later.tags[1] = {902};  // changed: absorbed by made
    later.partners[1] = {0};
    change_lists_add_registry(later);
    change_lists lists;
    statistics_lists_get(&lists);
    EXPECT_EQ(lists.tags[0], std::vector<kernel_tag>{902});
    EXPECT_EQ(lists.partners[0], std::vector<std::int32_t>{12});
    for (std::int32_t k = 1; k < 4; ++k) EXPECT_TRUE(lists.tags[k].empty()) << k;
    // The flags are back to created alone; the modification does not show beside it.
    EXPECT_EQ(change_flags_get(902), CHANGE_FLAG_CREATED);
    change_set_clear_registry();
    // After the clearing the tag has no record, which reads as 0.
    EXPECT_EQ(change_flags_get(902), 0);
}

// Tags that carry a node's identity stay; the others go to the target list.
TEST_F(ChangeRecords, FilteringKeepsTheTagsThatCarryANodesIdentity) {
    // Gives the node attribute to the second of two faces only, so the filter has one tag to keep
    // and one to pass on.
    const double corner[3] = {0, 0, 0}, size[3] = {1, 1, 1};
    kernel_tag body = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &body), 0);
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    ASSERT_EQ(kernel_entity_items_b(body, &count, &faces), 0);
    ASSERT_GE(count, 2);
    persistent_object* node = new_node();
    const auto handle = static_cast<std::int32_t>(object_to_handle(node));
    std::int32_t error = -1;
    attr_set_checked(faces[1], node_attribute_definition(NODE_ATTRIBUTE_IDENTITY_NODE), &handle, 1,
                     &error);
    ASSERT_EQ(error, 0);
    std::int32_t list = 0, target = 0;
    // Only the first two faces go into the list, however many the block has.
    const std::int32_t tags_kind = KERNEL_LIST_TAGS, at_end = 0, two = 2;
    kernel_entry_060(&tags_kind, &list, &error);
    kernel_entry_060(&tags_kind, &target, &error);
    kernel_entry_204(&list, &at_end, &two, faces, &error);
    // The call replaces the word in list, so the next line reads the new list. target keeps its
    // word and is added to.
    kernel_list_filter_nodes(&list, target);
    EXPECT_EQ(kernel_list_read(list), std::vector<std::int32_t>{faces[1]});
    EXPECT_EQ(kernel_list_read(target), std::vector<std::int32_t>{faces[0]});
    mem_free(faces);
}

// Goes back to the start and reads to the end. The character is held in an int because EOF must
// stay distinct from every byte value.
std::string stream_text(std::FILE* stream) {
    std::string text;
    std::rewind(stream);
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream))
        text.push_back(static_cast<char>(c));
    return text;
}

// Sends the message stream to a temporary file, opens and closes sections with tracing off and on,
// and then checks the text that was written.
TEST_F(ChangeRecords, TraceSectionsNestOnlyWhileTracingIsOn) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::FILE* before = message_stream();
    message_stream_set(stream);

    trace_switch_set(0);
    trace_section_push();
    EXPECT_EQ(trace_depth(), 0) << "no section is recorded while tracing is off";
    // With tracing off the pop must write nothing at all; the search for its name below checks
    // this.
    trace_section_pop("silent");

    trace_switch_set(1);
    trace_section_push();
    trace_section_push();
    EXPECT_EQ(trace_depth(), 2);
    // A name of 600 characters must reach the stream whole, since the search below looks for all
    // of it.
    const std::string long_name(600, 'n');
    trace_section_pop(long_name.c_str());
    trace_section_pop("outer");
    EXPECT_EQ(trace_depth(), 0);
    // There is no open section left, and the depth must not go below 0.
    trace_section_pop("unopened");  // a warning, nothing else
    trace_switch_set(0);
    // Buffered text is flushed and the old stream put back before the file is read and closed, so
    // that later messages do not go to a closed stream.
    std::fflush(stream);
    message_stream_set(before);

    const std::string text = stream_text(stream);
    std::fclose(stream);
    EXPECT_EQ(text.find("silent"), std::string::npos);
    // Each line starts with the section's depth, indented by two spaces a level: the inner section
    // shows as 1 after two spaces, the outer as 0.
    const std::size_t inner = text.find("  1 " + long_name + " ");
    const std::size_t outer = text.find("0 outer ");
    ASSERT_NE(inner, std::string::npos) << text;
    ASSERT_NE(outer, std::string::npos) << text;
    // A section writes its line when it closes, so the inner one stands before the outer one that
    // contains it.
    EXPECT_LT(inner, outer) << "the inner section closes first";
}

}  // namespace
