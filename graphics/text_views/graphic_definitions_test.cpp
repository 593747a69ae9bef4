// The graphic definition table and its files: the sorted table and its accessors, library files of
// label versions 10 and 16 made from tables of records, what a damaged record costs, facet files,
// the reference counts of placed definitions and the instance transform of a placement.
#include "graphics/text_views/graphic_definitions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "access/accessor_table.h"
#include "entitydb/attr_values.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/text_views/definition_library_testing.h"
#include "runtime/fileunit.h"
#include "services/objstore/objstore_service.h"
#include "services/system/file_layer.h"
#include "testsupport/files.h"

namespace {

using definition_testing::Record;
using Doubles = std::vector<double>;

// Builds a key for the table routines. The characters are copied without a length check, so a name
// may have at most 32 of them, the size of key.name; the bytes behind a shorter name stay 0.
definition_key key_of(const std::string& name) {
    definition_key key{};
    key.length = static_cast<std::int32_t>(name.size());
    std::memcpy(key.name, name.data(), name.size());
    return key;
}
// Takes exactly the stored length, because a name of 32 characters fills the array and leaves no
// terminator inside it.
std::string name_of(const definition_key& key) {
    return std::string(key.name, static_cast<std::size_t>(key.length));
}

// Turns the path into a counted string first, since the library routine takes the address of one
// and opens the file itself. The answer is its status, 0 when every record was loaded.
std::int32_t library_read(const std::string& path) {
    const counted_string name = file_name_counted(path.c_str());
    return definition_library_read(&name);
}

// Makes the record that the library tests share. The shift goes into the first origin coordinate,
// the extent value set is the last of six, and the negative tail shows that an int16 comes back
// with its sign.
Record sample(const std::string& name, double shift) {
    Record r;
    r.name = name;
    // One byte, a pen and six 4-byte floats make 28 bytes, so the pen takes 3. The damaged-record
    // test cuts at offsets that follow from this length, and the version test expects it as
    // stream1_length.
    r.stream1 = definition_testing::Bytes()
                    .u8(3)
                    .pen(4, 1, 0)
                    .f32(0)
                    .f32(0)
                    .f32(0)
                    .f32(1)
                    .f32(1)
                    .f32(0)
                    .str();
    r.points = {1, 2, 3, 4, 5, 6};
    r.origin[0] = shift;
    r.extent[5] = 9.5;
    r.tail = -3;
    return r;
}

// Gives each test a current model to place entities in and a temporary directory of its own for
// facet files. The directory is a member, so it exists before SetUp passes its path on.
class Definitions : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("definitions");
        definition_facet_directory_set(dir.path().c_str());
    }
    // Makes a class 10 entity that refers to its definition by name alone. It neither adds a table
    // entry nor takes a reference, so tests set up both themselves where they need them.
    entity_tag placed(const std::string& name, std::int32_t subtype = 0) {
        const entity_tag tag = entitydb_test::make(model, 10, subtype);
        const auto length = static_cast<std::int32_t>(name.size());
        attr_append_text(&tag, &access_keys::NAMES, &length, name.c_str());
        return tag;
    }
    entitydb_test::Model model;
    testsupport::TempDir dir{"fct."};
};

TEST_F(Definitions, GrowsBySixteenStaysSortedAndAnswersByPosition) {
    // 17 names added out of order, a name that is a prefix of another among them.
    std::vector<std::string> names;
    // Counting down adds the names against their sorted order. With sym1x there are 18 entries,
    // two more than one growth step of 16 holds, so the table has to grow a second time.
    for (int k = 16; k >= 0; --k) names.push_back("sym" + std::to_string(k));
    names.push_back("sym1x");
    for (const auto& name : names) {
        const definition_key key = key_of(name);
        // The returned pointer is only checked, not kept, because a later add sorts the table and
        // may move entries. The loop below finds every entry again by its key.
        ASSERT_NE(add_graphic_definition(&key), nullptr) << name;
    }
    EXPECT_EQ(graphic_definition_count(), 18);
    for (const auto& name : names) {
        const definition_key key = key_of(name);
        const graphic_definition* entry = find_graphic_definition(&key);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(name_of(entry->key), name);
        EXPECT_EQ(entry->last_status, 1);
        EXPECT_EQ(entry->load_state, 0);
    }
    definition_key at{};
    // Starts empty, which sorts before every name. The expected order runs sym0, sym1, sym10 to
    // sym16, sym1x, sym2 and on to sym9, so number order does not count.
    std::string previous;
    for (std::int32_t position = 1; position <= 18; ++position) {
        graphic_definition_key_at(&position, &at);
        EXPECT_LT(previous, name_of(at)) << "byte order, a prefix first";
        previous = name_of(at);
    }
    // Positions run from 1 to 18, so these are the nearest ones outside. The length is set to 5
    // before each call so that a 0 afterwards must have been written by the routine.
    for (std::int32_t outside : {0, 19}) {
        at.length = 5;
        graphic_definition_key_at(&outside, &at);
        EXPECT_EQ(at.length, 0);
    }
    const definition_key absent = key_of("sym1y");
    EXPECT_EQ(find_graphic_definition(&absent), nullptr);

    const definition_key key = key_of("sym7");
    // Operation 3 stands for any value other than 1 and 2, which reads the count without changing
    // it. The counts below therefore go 1, 2, 2, 1.
    const std::int32_t add = 1, lower = 2, read = 3;
    EXPECT_EQ(graphic_definition_reference(&key, &add), 1);
    EXPECT_EQ(graphic_definition_reference(&key, &add), 2);
    EXPECT_EQ(graphic_definition_reference(&key, &read), 2);
    EXPECT_EQ(graphic_definition_reference(&key, &lower), 1);
    EXPECT_EQ(graphic_definition_reference(&absent, &add), 0);

    remove_graphic_definition(&key);
    EXPECT_EQ(find_graphic_definition(&key), nullptr);
    // 18 less the removed sym7. The count also shows that adding a reference to the absent name
    // above made no entry for it.
    EXPECT_EQ(graphic_definition_count(), 17);
    // sym9 held the last position, 18, so finding it shows that the entries behind the removed one
    // are still reachable.
    const definition_key last = key_of("sym9");
    EXPECT_NE(find_graphic_definition(&last), nullptr);
    graphic_definition_table_free();
    EXPECT_EQ(graphic_definition_count(), 0);
}

TEST_F(Definitions, VersionsSixteenAndTenReadEveryRecord) {
    // This directory hides the fixture's member of the same name inside the test, so the libraries
    // do not land in the facet directory.
    testsupport::TempDir dir("lib.");
    struct Case {
        std::int32_t version;
        std::int32_t points;
    };
    // Versions above 10 carry a point list, so the two points of the sample come back from version
    // 16 and none from version 10. What follows the list must be read correctly in both layouts.
    for (const Case c : {Case{16, 2}, Case{10, 0}}) {
        // Both rounds load the same two names, so the table is emptied to make sure that every
        // value checked comes from this round's file.
        graphic_definition_table_free();
        Record empty_streams = sample("bare", 0);
        empty_streams.stream1.clear();
        const std::string path = dir.file("v" + std::to_string(c.version) + ".lib");
        testsupport::write_file(path, definition_testing::library_bytes(
                                          c.version, {sample("valve", 7.0), empty_streams}));
        ASSERT_EQ(library_read(path), 0) << c.version;
        ASSERT_EQ(graphic_definition_count(), 2);

        const definition_key valve = key_of("valve");
        const graphic_definition* entry = find_graphic_definition(&valve);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->format_version, c.version);
        EXPECT_EQ(entry->load_state, 2);
        EXPECT_EQ(graphic_definition_is_loaded(&valve), 1);
        EXPECT_EQ(entry->stream1_length, 28);
        EXPECT_EQ(entry->stream2, nullptr);
        EXPECT_EQ(graphic_definition_has_stream2(&valve), 0);
        std::int32_t count = -1, tail = 0;
        graphic_definition_point_count_get(&valve, &count);
        EXPECT_EQ(count, c.points) << "no point list below version 11";
        graphic_definition_tail_word_get(&valve, &tail);
        EXPECT_EQ(tail, -3);
        double frame[9], origin[3], extent[6];
        graphic_definition_frame_get(&valve, frame, origin);
        graphic_definition_extent_get(&valve, extent);
        EXPECT_EQ(origin[0], 7.0);
        EXPECT_EQ(extent[5], 9.5);
        if (c.points > 0) {
            // Indices start at 1, so point 2 is the second triple of the list 1 to 6, which is 4,
            // 5, 6.
            const std::int32_t second = 2;
            double point[3];
            graphic_definition_point_get(&valve, &second, point);
            EXPECT_EQ(Doubles(point, point + 3), (Doubles{4, 5, 6}));
        }
        const definition_key bare = key_of("bare");
        EXPECT_EQ(find_graphic_definition(&bare)->stream1, nullptr) << "length 0: no stream";
        EXPECT_EQ(find_graphic_definition(&bare)->last_status, 0);
    }
}

// Records cut or damaged at one place each: the status, the entry's state, and what stays.
TEST_F(Definitions, DamagedRecordsAreRefusedWithoutReadingPastTheFile) {
    testsupport::TempDir dir("bad.");
    // The record starts with its first length word, without a name. Its offsets are 0 for that
    // word, 4 for the 28 stream bytes, 32 for the second stream's length, which is 0, and 36 for
    // the int16 point count.
    const std::string good = definition_testing::record_bytes(16, sample("s", 0));
    struct Case {
        const char* what;
        std::string record;
        std::int32_t status, more, load_state;
    };
    definition_testing::Bytes huge_length;
    // The value is still positive as an int32 but only 15 below the largest one. It must be
    // compared with the bytes left in the file, as adding a position to it could overflow.
    huge_length.i32(0x7ffffff0).raw(good.substr(4));
    definition_testing::Bytes huge_second;
    // Keeps the first stream whole, 4 + 28 bytes, and then claims a second one of 1 GiB with
    // nothing behind it. The load must refuse it before allocating.
    huge_second.raw(good.substr(0, 32)).i32(1 << 30);
    definition_testing::Bytes negative_points;
    // Replaces only the two bytes at offset 36. The rest of the record is intact, so the refusal
    // comes from the negative count and not from a short file.
    negative_points.raw(good.substr(0, 36)).i16(-2).raw(good.substr(38));
    // Only the first case expects more to be 0, because only there the first length word itself
    // cannot be read, which is how the end of a library is told. Later failures leave it 1.
    const std::vector<Case> cases = {
        {"the first length word at the end of the file", "", FILE_END, 0, 1},
        {"a first stream longer than the file", huge_length.str(), FILE_END, 1, 1},
        {"a second stream longer than the file", huge_second.str(), FILE_END, 1, 1},
        {"a point count that wrapped below zero", negative_points.str(), FILE_END, 1, 1},
        {"a record cut inside its frame", good.substr(0, good.size() - 40), FILE_END, 1, 1},
    };
    for (const Case& c : cases) {
        graphic_definition_table_free();
        const std::string path = dir.file("bad.lib");
        // No name is written between label and record, since load_graphic_definition expects its
        // caller to have read the name and placed the unit behind it.
        testsupport::write_file(path, definition_testing::label_bytes(16) + c.record);
        const counted_string name = file_name_counted(path.c_str());
        const std::int32_t access = 1, type = 0, label_end = 304;
        std::int32_t unit = -1, status = 0;
        file_unit_open(&name, &access, &type, &unit);
        ASSERT_GE(unit, 0);
        file_unit_seek(&unit, &label_end, &status);
        const definition_key key = key_of("s");
        // Starts at neither valid answer, so both the 0 and the 1 expected below must have been
        // written by the load.
        std::int32_t more = -1;
        EXPECT_EQ(load_graphic_definition(&unit, &key, &more), c.status) << c.what;
        EXPECT_EQ(more, c.more) << c.what;
        // A failed load still leaves its entry in the table, in state 1, and the accessors below
        // treat it as not loaded and without points.
        const graphic_definition* entry = find_graphic_definition(&key);
        ASSERT_NE(entry, nullptr) << c.what;
        EXPECT_EQ(entry->load_state, c.load_state) << c.what;
        EXPECT_EQ(graphic_definition_is_loaded(&key), 0) << c.what;
        std::int32_t count = -1;
        graphic_definition_point_count_get(&key, &count);
        EXPECT_EQ(count, 0) << c.what;
        const std::int32_t dispose = 0;
        (void)file_unit_close(&unit, &dispose, &status);
    }
}

TEST_F(Definitions, FacetFilesLoadOnceAndTheirFailuresAreTold) {
    const definition_key valve = key_of("valve");
    ASSERT_NE(add_graphic_definition(&valve), nullptr);
    const entity_tag entity = placed("valve");
    std::int32_t status = -1;

    // The return value is 0 in success and failure alike; the outcome is told only through status
    // and definition_facets_missing.
    EXPECT_EQ(open_definition_library(&entity, &status), 0);
    EXPECT_EQ(status, FACET_FILE_MISSING);
    EXPECT_EQ(definition_facets_missing(), 1);

    definition_testing::FacetGroup group;
    group.colour = 5;
    group.facets.assign(18, 0.5);
    testsupport::write_file(dir.file("valve.fct"), definition_testing::facet_file_bytes({group}));
    EXPECT_EQ(open_definition_library(&entity, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(definition_facets_missing(), 0);
    EXPECT_EQ(graphic_definition_has_facets(&valve), 1);
    std::int32_t count = 0, words[FACET_HEADER_WORDS] = {};
    EXPECT_EQ(definition_facet_header(&valve, &count, words), 0);
    EXPECT_EQ(count, 1);
    // Index 15 is the last of the sixteen header words, so a match here shows that the header was
    // carried over to its end.
    EXPECT_EQ(words[15], 115);
    // The group's head takes 8 bytes, two int16 and an int32 count, and its single facet 18 floats
    // of 4 bytes, 80 in all. The 68-byte prefix is not part of facet_length.
    EXPECT_EQ(find_graphic_definition(&valve)->facet_length, 8 + 18 * 4);

    // An empty facet file, a cut one, a definition not in the table, a name that is no file name.
    const entity_tag empty = placed("empty");
    testsupport::write_file(dir.file("empty.fct"), definition_testing::Bytes().i16(0).i32(0).str());
    EXPECT_EQ(open_definition_library(&empty, &status), 0);
    // This definition is not in the table either, yet the status is that of the empty file: having
    // no facets is told ahead of the missing entry.
    EXPECT_EQ(status, FACETS_NONE);
    const entity_tag cut = placed("cut");
    const definition_key cut_key = key_of("cut");
    ASSERT_NE(add_graphic_definition(&cut_key), nullptr);
    const std::string whole = definition_testing::facet_file_bytes({group});
    // Dropping 4 bytes takes away the last float of the only facet. The load ends with the file
    // status and keeps no partial block.
    testsupport::write_file(dir.file("cut.fct"), whole.substr(0, whole.size() - 4));
    EXPECT_EQ(open_definition_library(&cut, &status), 0);
    EXPECT_EQ(status, FILE_END);
    EXPECT_EQ(graphic_definition_has_facets(&cut_key), 0);
    const entity_tag stranger = placed("stranger");
    // The file is complete this time, so the missing table entry is the only thing left to report.
    testsupport::write_file(dir.file("stranger.fct"), whole);
    EXPECT_EQ(open_definition_library(&stranger, &status), 0);
    EXPECT_EQ(status, DEFINITION_MISSING);
    // A path that climbs up, an absolute path and a name with a space all give the same status as
    // a file that does not exist.
    for (const char* bad : {"../valve", "/etc/x", "a b"}) {
        const entity_tag escaping = placed(bad);
        EXPECT_EQ(open_definition_library(&escaping, &status), 0);
        EXPECT_EQ(status, FACET_FILE_MISSING) << bad;
    }
    // The cut definition has an entry but no block, the absent one has no entry; the header
    // routine keeps the two cases apart.
    EXPECT_EQ(definition_facet_header(&cut_key, &count, words), FACETS_NONE);
    const definition_key absent = key_of("absent");
    EXPECT_EQ(definition_facet_header(&absent, &count, words), FACETS_NOT_IN_TABLE);
}

TEST_F(Definitions, ADefinitionGoesWhenItsLastPlacementIsReleased) {
    const definition_key shared = key_of("shared"), single = key_of("single");
    ASSERT_NE(add_graphic_definition(&shared), nullptr);
    ASSERT_NE(add_graphic_definition(&single), nullptr);
    const std::int32_t add = 1;
    // The counts are set by hand: 3 for shared, which gets only two placements below, and 1 for
    // single. Releasing takes off one per placement, so shared ends at 3 - 2 = 1 and stays, while
    // single reaches 0 and is removed.
    for (int k = 0; k < 3; ++k) (void)graphic_definition_reference(&shared, &add);
    (void)graphic_definition_reference(&single, &add);
    placed("shared");
    placed("shared");
    placed("single");
    placed("single", 1);  // subtype 1 holds no definition
    release_model_definitions();
    EXPECT_EQ(find_graphic_definition(&single), nullptr);
    ASSERT_NE(find_graphic_definition(&shared), nullptr) << "a third user is left";
    EXPECT_EQ(find_graphic_definition(&shared)->reference_count, 1);
}

TEST_F(Definitions, ComposesScaleOrientationAndFrameAndTellsMirrors) {
    const definition_key key = key_of("frame");
    graphic_definition* entry = add_graphic_definition(&key);
    ASSERT_NE(entry, nullptr);
    // The definition's frame turns x into y; its origin is (1, 0, 0).
    const double frame[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    // Writes straight into the table's own entry, which the transform routine then finds by key.
    // No add follows, so the pointer still holds.
    std::memcpy(entry->frame, frame, sizeof frame);
    entry->origin[0] = 1.0;
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Flips the x axis, which makes the determinant -1. Such a placement is told by a negated
    // scale in the last element, -2 instead of 2.
    const double mirror[9] = {-1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double position[3] = {10, 20, 30}, scale = 2.0;
    double t[13];
    EXPECT_EQ(instance_transform_of_definition(&key, &scale, identity, position, t), 0);
    // rotation = 2 F^T by rows = (0 -2 0; 2 0 0; 0 0 2), stored column by column.
    EXPECT_EQ(Doubles(t, t + 9), (Doubles{0, 2, 0, -2, 0, 0, 0, 0, 2}));
    EXPECT_EQ(Doubles(t + 9, t + 12), (Doubles{10, 18, 30})) << "position - R origin";
    EXPECT_EQ(t[12], 2.0);
    EXPECT_EQ(instance_transform_of_definition(&key, &scale, mirror, position, t), 0);
    EXPECT_EQ(t[12], -2.0);
}

TEST_F(Definitions, TheNoticeRoutineHearsAMarkOnceWhenTheSettingAllowsIt) {
    // Static because the hook is a plain function pointer: the lambda cannot capture, and it can
    // use a local variable only if that has static storage.
    static std::int32_t heard = 0;
    heard = 0;
    // A nonzero answer says the change was seen. That is what keeps the second notice below from
    // calling the routine again.
    graphic_definition_notice_hook_set([](std::int32_t* answer) {
        ++heard;
        *answer = 1;
    });
    const counted_string file = file_name_counted("/models/part.mdl");
    const std::int32_t on = 1, off = 0;
    for (const std::uint8_t enabled : {0, 1}) {
        // The setting is read when the table is created. The old table must go first and the
        // setting be registered before the add below creates the new one, or the round would run
        // with the earlier value.
        graphic_definition_table_free();
        setting_register(DEFINITION_NOTICE_SETTING, SETTING_BYTE, &enabled);
        heard = 0;
        const definition_key key = key_of("part");
        ASSERT_NE(add_graphic_definition(&key), nullptr);
        // The mark finds the entry part from /models/part.mdl, so directory and extension do not
        // count towards the name.
        EXPECT_NE(graphic_definition_mark(&on, &file), nullptr);
        EXPECT_EQ(graphic_definition_is_marked(&file), 1);
        graphic_definition_notice();
        graphic_definition_notice();
        EXPECT_EQ(heard, enabled) << "told once, while the setting allows it";
        // Unmarking also answers the entry; null is kept for a name without one, as the last check
        // shows.
        EXPECT_NE(graphic_definition_mark(&off, &file), nullptr);
        EXPECT_EQ(graphic_definition_is_marked(&file), 0);
    }
    const counted_string other = file_name_counted("other.mdl");
    EXPECT_EQ(graphic_definition_mark(&on, &other), nullptr);
}

}  // namespace
