// Change records: the merge of two reports of one entity as a table, the kernel's report of a
// face cut read into lists with mirrors made for the new faces, and the trace log's sections on
// the message stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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

constexpr std::int32_t NO_RECORD_LEFT = 0;  // no record left

TEST_F(ChangeRecords, TwoReportsOfOneEntityMergeByTheirRules) {
    struct Case {
        std::int32_t first, second;
        std::int32_t left;  // the kind whose list holds the entity afterwards, NO_RECORD_LEFT, or
                            // -1: refused
    };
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
    const std::int32_t kinds[4] = {KERNEL_CHANGE_CREATED, KERNEL_CHANGE_MODIFIED,
                                   KERNEL_CHANGE_DELETED, KERNEL_CHANGE_TRANSFERRED};
    for (const Case& c : cases) {
        persistent_object* set = change_set_create(nullptr, 8);
        change_record_add(set, 41, KERNEL_CHANGE_MODIFIED, 7);  // another entity, untouched
        change_record_add(set, 40, c.first, 3);
        const message_code code = raised([&] { change_record_add(set, 40, c.second, 4); });
        EXPECT_EQ(code, c.left == -1 ? GENERIC_ERROR_CODE : 0) << c.first << " + " << c.second;
        if (c.left == -1) continue;
        change_lists lists;
        change_lists_get(set, &lists);
        for (std::int32_t k = 0; k < 4; ++k) {
            const bool holds = std::count(lists.tags[k].begin(), lists.tags[k].end(), 40) != 0;
            const bool wanted = c.left == kinds[k] ||
                                (c.left == -2 && (kinds[k] == c.first || kinds[k] == c.second));
            EXPECT_EQ(holds, wanted) << c.first << " + " << c.second << " in list " << kinds[k];
            if (!holds) continue;
            const auto at = std::find(lists.tags[k].begin(), lists.tags[k].end(), 40);
            EXPECT_EQ(lists.partners[k][static_cast<std::size_t>(at - lists.tags[k].begin())], 3)
                << "the partner of the first report stays";
        }
        EXPECT_EQ(lists.tags[1].front(), 41);
        change_set_clear(set);
        change_lists_get(set, &lists);
        EXPECT_TRUE(lists.tags[0].empty() && lists.tags[1].empty());
    }
}

std::vector<std::int32_t> kernel_list_read(std::int32_t list) {
    std::int32_t count = 0, error = 0;
    kernel_entry_025(&list, &count, &error);
    std::vector<std::int32_t> words(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    if (count > 0) kernel_entry_123(&list, &first, &count, words.data(), &error);
    EXPECT_EQ(error, 0);
    return words;
}

TEST_F(ChangeRecords, AFaceCutReportsItsPiecesWhichGetMirrors) {
    const double base[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
    kernel_tag cylinder = 0;
    ASSERT_EQ(kernel_cylinder_make(base, axis, 1.0, 2.0, &cylinder), 0);
    kernel_tag side = 0;
    {
        std::int32_t count = 0;
        kernel_tag* faces = nullptr;
        ASSERT_EQ(kernel_entity_items_b(cylinder, &count, &faces), 0);
        for (std::int32_t k = 0; k < count; ++k) {
            kernel_tag surface = 0;
            std::uint8_t sense = 0;
            std::int32_t kind = 0, orientation = 0, error = 0;
            double origin[3], direction[3], first = 0, second = 0;
            ASSERT_EQ(kernel_entity_sense(faces[k], &surface, &sense), 0);
            kernel_entry_199(&surface, &kind, origin, direction, &first, &second, &orientation,
                             &error);
            if (kind == KERNEL_CYLINDER) side = faces[k];
        }
        mem_free(faces);
    }
    ASSERT_NE(side, 0);
    double u_range[2] = {}, v_range[2] = {};
    std::int32_t error = 0, cut = 0, count = 0, pieces = 0;
    kernel_entry_109(&side, u_range, v_range, &error);
    const std::int32_t in_u = 13715;
    const double middle = (u_range[0] + u_range[1]) / 2;
    kernel_entry_038(&side, &in_u, &middle, &cut, &error);
    ASSERT_EQ(error, 0);
    const double unused[3] = {};
    kernel_entry_223(&side, &cut, unused, unused, &count, &pieces, nullptr, nullptr, &error);
    ASSERT_EQ(error, 0);
    const std::vector<std::int32_t> new_faces = kernel_list_read(pieces);
    ASSERT_EQ(new_faces.size(), 1u);

    std::int32_t lists[8] = {}, status = -1;
    model_entity_statistics(&lists[0], &lists[1], &lists[2], &lists[3], &lists[4], &lists[5],
                            &lists[6], &lists[7], &status);
    ASSERT_EQ(status, 0);
    const std::vector<std::int32_t> made = kernel_list_read(lists[0]);
    const std::vector<std::int32_t> made_from = kernel_list_read(lists[1]);
    const std::vector<std::int32_t> changed = kernel_list_read(lists[2]);
    const std::vector<std::int32_t> gone = kernel_list_read(lists[4]);
    EXPECT_EQ(std::find(gone.begin(), gone.end(), side), gone.end()) << "the cut face stays";
    EXPECT_TRUE(kernel_list_read(lists[6]).empty());
    const auto at = std::find(made.begin(), made.end(), new_faces[0]);
    ASSERT_NE(at, made.end()) << "the new half is made";
    EXPECT_EQ(made_from[static_cast<std::size_t>(at - made.begin())], side);
    EXPECT_NE(std::find(changed.begin(), changed.end(), side), changed.end())
        << "the cut face is changed";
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
    mirror_entities_create(&no_template, &faces_made, &no_list, &template_mirror, &first_mirrors,
                           &second_mirrors, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(second_mirrors, 0);
    const std::vector<std::int32_t> mirrors = kernel_list_read(first_mirrors);
    ASSERT_EQ(mirrors.size(), 1u);
    const auto mirror = static_cast<entity_tag>(mirrors[0]);
    EXPECT_EQ(entity_type(mirror), CLASS_COMPOUND.value);
    EXPECT_EQ(entity_subtype(mirror), COMPOUND_CLASS_MEMBER);
    std::uint32_t found = 0;
    entity_of_kernel_tag(&new_faces[0], &found);
    EXPECT_EQ(found, mirror);
}

std::string stream_text(std::FILE* stream) {
    std::string text;
    std::rewind(stream);
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream))
        text.push_back(static_cast<char>(c));
    return text;
}

TEST_F(ChangeRecords, TraceSectionsNestOnlyWhileTracingIsOn) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::FILE* before = message_stream();
    message_stream_set(stream);

    trace_switch_set(0);
    trace_section_push();
    EXPECT_EQ(trace_depth(), 0) << "no section is recorded while tracing is off";
    trace_section_pop("silent");

    trace_switch_set(1);
    trace_section_push();
    trace_section_push();
    EXPECT_EQ(trace_depth(), 2);
    const std::string long_name(600, 'n');
    trace_section_pop(long_name.c_str());
    trace_section_pop("outer");
    EXPECT_EQ(trace_depth(), 0);
    trace_section_pop("unopened");  // a warning, nothing else
    trace_switch_set(0);
    std::fflush(stream);
    message_stream_set(before);

    const std::string text = stream_text(stream);
    std::fclose(stream);
    EXPECT_EQ(text.find("silent"), std::string::npos);
    const std::size_t inner = text.find("  1 " + long_name + " ");
    const std::size_t outer = text.find("0 outer ");
    ASSERT_NE(inner, std::string::npos) << text;
    ASSERT_NE(outer, std::string::npos) << text;
    EXPECT_LT(inner, outer) << "the inner section closes first";
}

}  // namespace
