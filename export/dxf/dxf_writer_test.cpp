// The DXF writer: number and group formats, the common groups, the write-once rule, failing
// streams, and a whole file of every entity class compared byte for byte with a checked-in
// file and read back by an independent reader (ezdxf, with its audit).
#include "export/dxf/dxf_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "export/dxf/dxf_writer_testing.h"
#include "export/neutral/neutral_attrs.h"
#include "platform/process.h"
#include "testsupport/files.h"

namespace {

std::string source_path(const char* relative) {
    return std::string(MDDXF_SOURCE_DIR) + "/" + relative;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the independent reader on the file; the reader's findings go to the test's output.
bool independent_reader_accepts(const std::string& path) {
    const std::string script = source_path("tests/dxf_audit.py");
    const char* argv[] = {"/usr/bin/python3", script.c_str(), path.c_str(), nullptr};
    std::int32_t exit_status = -1;
    const std::int32_t started = plat_process_run_wait(argv, &exit_status);
    EXPECT_EQ(started, 0) << "the reader could not be started";
    return started == 0 && exit_status == 0;
}

// Writes groups into memory so that their bytes can be checked.
class MemoryStream {
public:
    MemoryStream() : file_(open_memstream(&buffer_, &size_)) {}
    ~MemoryStream() {
        if (file_ != nullptr) std::fclose(file_);
        std::free(buffer_);
    }
    std::FILE* file() { return file_; }
    std::string text() {
        std::fflush(file_);
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

// ---- Building neutral entities -----------------------------------------------------------------

// Property word: layer number - 1 in bits 0-7, colour in bits 8-11, line type in bits 14-16.
std::int32_t property(std::int32_t layer_number, std::int32_t colour, std::int32_t line_type) {
    return (layer_number - 1) | (colour << 8) | (line_type << 14);
}

class Builder {
public:
    neutral_entity* entity(std::int32_t class_number, std::int32_t word = property(1, 0, 0),
                           std::int32_t list = 2) {
        neutral_entity* made = nullptr;
        EXPECT_EQ(neutral_entity_create(class_number, &made), NEUTRAL_OK);
        EXPECT_EQ(neutral_entity_value_set(made, 0, 0, word), NEUTRAL_OK);
        if (list != 0) {
            EXPECT_EQ(neutral_entity_move(list, made), NEUTRAL_OK);
        }
        return made;
    }
    template <typename Element>
    void add(neutral_entity* e, const attribute_descriptor& d,
             std::initializer_list<Element> values) {
        std::int32_t before = 0;
        const std::int32_t counted = neutral_attr_count(e, &d, &before);  // none held yet: 44
        EXPECT_TRUE(counted == NEUTRAL_OK || counted == NEUTRAL_NO_ATTRIBUTE) << counted;
        ASSERT_EQ(neutral_attr_resize(e, &d, static_cast<std::int32_t>(values.size())), NEUTRAL_OK);
        std::int32_t i = before;
        for (const Element& value : values) {
            Element* element = nullptr;
            ASSERT_EQ(neutral_attr_element(e, &d, ++i, &element), NEUTRAL_OK);
            *element = value;
        }
    }
    void points(neutral_entity* e, std::initializer_list<neutral_point> values) {
        add(e, nattr_points, values);
    }
    void doubles(neutral_entity* e, const attribute_descriptor& d,
                 std::initializer_list<double> v) {
        add(e, d, v);
    }
    const char* text(const char* value) {
        const char* copy = nullptr;
        EXPECT_EQ(neutral_text_copy(value, &copy, 200), NEUTRAL_OK);
        return copy;
    }
    void name(neutral_entity* e, const char* value) { add(e, nattr_text, {text(value)}); }
    void flag(neutral_entity* e, std::int16_t value) { add(e, nattr_flag, {value}); }
};

// One entity of every class the writer draws, a block of kind 1 with two members, layers 1, 5
// and 256, colours and all seven line types.
void build_every_class(Builder& b) {
    neutral_entity* point = b.entity(20, property(1, 1, 1));
    b.points(point, {{1.0, 2.0, 0.0}});

    neutral_entity* line = b.entity(30, property(5, 2, 2));
    b.points(line, {{0.0, 0.0, 0.0}, {10.0, -0.0, 2.5}, {0.0, 0.0, 1.0}});

    neutral_entity* circle = b.entity(50, property(5, 3, 3));
    b.points(circle, {{5.0, 5.0, 0.0}, {0.0, 0.0, 1.0}});
    b.doubles(circle, nattr_radius, {2.5});
    b.doubles(circle, nattr_params, {0.0, 360.0});

    neutral_entity* arc = b.entity(50, property(5, 4, 4));
    b.points(arc, {{-5.0, 5.0, 0.0}, {0.0, 0.0, 1.0}});
    b.doubles(arc, nattr_radius, {1.25});
    b.doubles(arc, nattr_params, {30.5, 120.0});

    neutral_entity* text = b.entity(250, property(1, 5, 5));
    b.add(text, nattr_text_string, {b.text("Hello 1")});
    b.add(text, nattr_text_font, {b.text(DXF_TEXT_STYLES[0])});
    b.points(text, {{1.0, 1.0, 0.0}, {1.0, 1.0, 0.0}, {0.0, 0.0, 1.0}});
    b.add(text, nattr_text_record, {neutral_text_record{2.5, 15.0, 0.0, 0}});
    b.doubles(text, nattr_scale, {1.0});

    // The dimension's block: kind 1, two further base points, one marker position; its members
    // are filed in list 2 too, one of them marked as a group member (mark 1), so that only the
    // written-once rule keeps it out of ENTITIES.
    neutral_entity* block = b.entity(153, property(1, 6, 0));
    b.name(block, "*D1");
    b.flag(block, 1);
    b.add(block, nattr_ints, {std::int32_t{1}});
    b.points(block, {{0.0, 0.0, 0.0}, {0.0, 3.0, 0.0}, {4.0, 3.0, 0.0}});
    b.add(block, nattr_owned_members, {neutral_member_offset{nullptr, 2.0, 3.5}});
    neutral_entity* member_line = b.entity(30, property(1, 0, 0));
    b.points(member_line, {{0.0, 3.0, 0.0}, {4.0, 3.0, 0.0}});
    EXPECT_EQ(neutral_entity_set_mark(member_line, 2), 0);
    neutral_entity* member_arc = b.entity(50, property(1, 0, 0));
    b.points(member_arc, {{2.0, 3.0, 0.0}, {0.0, 0.0, 1.0}});
    b.doubles(member_arc, nattr_radius, {0.5});
    b.doubles(member_arc, nattr_params, {0.0, 180.0});
    EXPECT_EQ(neutral_entity_set_mark(member_arc, 1), 0);
    b.add(block, nattr_members, {member_line, member_arc});

    neutral_entity* dimension = b.entity(260, property(1, 6, 1));
    b.add(dimension, nattr_annotation, {neutral_annotation{nullptr, 0}});
    b.name(dimension, "*D1");
    b.points(dimension, {{0.0, 0.0, 1.0},
                         {0.0, 3.0, 0.0},
                         {2.0, 3.5, 0.0},
                         {0.0, 0.0, 0.0},
                         {0.0, 0.0, 0.0},
                         {4.0, 0.0, 0.0}});

    neutral_entity* polyline = b.entity(391, property(1, 7, 6));
    b.points(polyline, {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.5}, {1.0, 1.0, 1.0}});

    neutral_entity* mesh = b.entity(401, property(1, 8, 7));
    b.points(mesh, {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {1.0, 1.0, 0.25}});
    b.add(mesh, nattr_mesh_header, {neutral_mesh_header{0, 16, 2, 2}});

    neutral_entity* insert = b.entity(631, property(256, 9, 1));
    b.add(insert, nattr_block_name, {neutral_block_name{b.text(DXF_MARKER_BLOCK_NAME), 1, 1}});
    b.points(insert, {{3.0, 3.0, 0.0}});
    b.doubles(insert, nattr_scale, {1.0, 1.0, 1.0});
    b.doubles(insert, nattr_params, {45.0});

    neutral_entity* face = b.entity(700, property(256, 10, 0));
    b.points(face, {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {1.0, 1.0, 0.0}, {0.0, 1.0, 0.0}});
}

class DxfWriter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        dxf_kind_counters_reset();
    }
    void TearDown() override { (void)neutral_store_teardown(); }

    std::string out_path(const char* name) {
        return std::string(::testing::TempDir()) + "/" + name;
    }
    Builder b;
};

// ---- Numbers and groups ------------------------------------------------------------------------

TEST(DxfNumbers, FixedFormatTrimmedToOneDigit) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {-0.0, "0.0"},
        {1.0, "1.0"},
        {2.50, "2.5"},
        {0.0, "0.0"},
        {-1.5, "-1.5"},
        {0.2, "0.2"},
        {-0.00000000001, "0.0"},  // rounds to minus zero
        {123456789.125, "123456789.125"},
        {1.0e-10, "0.0000000001"},
        {0.1 + 0.2, "0.3"},
        {1.0e20, "100000000000000000000.0"},
        {-360.0, "-360.0"},
    };
    for (const Case& c : cases) {
        char text[DXF_NUMBER_MAX];
        const std::int32_t length = dxf_format_double(c.value, text);
        EXPECT_STREQ(text, c.text) << c.value;
        EXPECT_EQ(length, static_cast<std::int32_t>(std::strlen(c.text)));
    }
    char text[DXF_NUMBER_MAX];
    EXPECT_EQ(dxf_format_double(std::numeric_limits<double>::quiet_NaN(), text), -1);
    EXPECT_EQ(dxf_format_double(-std::numeric_limits<double>::infinity(), text), -1);
    EXPECT_GT(dxf_format_double(-std::numeric_limits<double>::max(), text), 300);
}

TEST(DxfGroups, CodeLineThenValueLine) {
    MemoryStream stream;
    EXPECT_EQ(dxf_group_text(stream.file(), 0, "SECTION"), 0);
    EXPECT_EQ(dxf_group_int(stream.file(), 70, -7), 0);
    EXPECT_EQ(dxf_group_double(stream.file(), 10, 2.0), 0);
    EXPECT_EQ(dxf_group_double(stream.file(), 1040, -0.0), 0);
    EXPECT_EQ(dxf_group_text(stream.file(), 9999, ""), 0);
    EXPECT_EQ(dxf_group_text(stream.file(), 1, nullptr), 0);
    const std::string long_text(300, 'q');
    EXPECT_EQ(dxf_group_text(stream.file(), 1, long_text.c_str()), 0);
    EXPECT_EQ(stream.text(), "  0\nSECTION\n 70\n-7\n 10\n2.0\n1040\n0.0\n9999\n\n  1\n\n  1\n" +
                                 long_text + "\n");
}

TEST(DxfGroups, RefusedGroupsWriteNothing) {
    MemoryStream stream;
    EXPECT_EQ(dxf_group_text(stream.file(), -1, "x"), DXF_BAD_CODE);
    EXPECT_EQ(dxf_group_int(stream.file(), 10000, 1), DXF_BAD_CODE);
    EXPECT_EQ(dxf_group_double(stream.file(), 40, std::nan("")), DXF_NOT_FINITE);
    EXPECT_EQ(dxf_group_double(stream.file(), 40, HUGE_VAL), DXF_NOT_FINITE);
    EXPECT_EQ(stream.text(), "");
}

// A full disk: writes that seem to succeed into the buffer fail at the flush. The file must be
// reported as failed and the stream closed all the same.
TEST(DxfGroups, CloseReportsAFailedFlush) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(dxf_group_text(full, 0, "SECTION"), 0);  // still in the buffer
    EXPECT_EQ(dxf_close(full), DXF_WRITE_FAILED);
}

TEST(DxfGroups, CloseWritesTheEndMarkAndByte26) {
    const std::string path = std::string(::testing::TempDir()) + "/end_mark.dxf";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(dxf_close(file), 0);
    EXPECT_EQ(read_file(path), std::string("  0\nEOF\n\x1a"));
}

TEST_F(DxfWriter, AFileOnAFullDiskIsReportedAsFailed) {
    build_every_class(b);
    EXPECT_EQ(dxf_write_file("/dev/full"), DXF_WRITE_FAILED);
    EXPECT_EQ(dxf_write_file("/nonexistent-directory/x.dxf"), DXF_CANNOT_OPEN);
}

// The names in a directory, sorted.
std::vector<std::string> names_in(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A drawing that fails midway, on a full disk (the file size limit stands for it) or out of
// memory while the writer fills its tables, leaves nothing under its name and no temporary file;
// a drawing that stood there before is kept as it was. The stream was closed and its buffer is
// free: the next drawing is written whole.
TEST_F(DxfWriter, ADrawingThatFailsMidwayLeavesNoFileBehind) {
    const std::string expected = read_file(source_path("tests/data/every_class.dxf"));
    ASSERT_FALSE(expected.empty());
    // A fresh store for each drawing: the writer draws each entity once.
    auto fresh_store = [this] {
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        build_every_class(b);
    };
    enum class Fault { full_disk, out_of_memory };
    struct Case {
        const char* what;
        Fault fault;
        bool earlier_drawing;
    };
    const Case cases[] = {
        {"full disk", Fault::full_disk, false},
        {"full disk over an earlier drawing", Fault::full_disk, true},
        {"out of memory", Fault::out_of_memory, false},
        {"out of memory over an earlier drawing", Fault::out_of_memory, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const std::string name = dir.file("out.dxf");
        if (c.earlier_drawing) testsupport::write_file(name, "earlier");
        fresh_store();
        if (c.fault == Fault::full_disk) {
            rlimit before{};
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
            rlimit small = before;
            small.rlim_cur = 1024;  // the drawing is about 3.6 kB
            const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            const std::int32_t status = dxf_write_file(name.c_str());
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
            std::signal(SIGXFSZ, old_handler);
            EXPECT_EQ(status, DXF_WRITE_FAILED);
        } else {
            dxf_table_fill_fail_next();
            EXPECT_THROW((void)dxf_write_file(name.c_str()), std::bad_alloc);
        }
        if (c.earlier_drawing) {
            EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.dxf"});
            EXPECT_EQ(testsupport::read_file(name), "earlier");
        } else {
            EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
        }
        fresh_store();
        ASSERT_EQ(dxf_write_file(name.c_str()), 0);
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.dxf"});
        EXPECT_EQ(testsupport::read_file(name), expected);
    }
}

// A section that fails (here a coordinate that is not a number) fails the drawing: no file.
TEST_F(DxfWriter, ADrawingWithAFailedSectionIsNotKept) {
    neutral_entity* line = b.entity(30, property(5, 2, 2));
    b.points(line, {{std::nan(""), 0.0, 0.0}, {10.0, 0.0, 0.0}, {0.0, 0.0, 1.0}});
    testsupport::TempDir dir;
    EXPECT_EQ(dxf_write_file(dir.file("out.dxf").c_str()), DXF_NOT_FINITE);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

// The written drawing takes the place of the one before with that one's mode; a new one gets
// the mode of any new file; a name that is a link writes the file it leads to.
TEST_F(DxfWriter, AWrittenDrawingTakesThePlaceOfTheOneBefore) {
    // A fresh store for each drawing: the writer draws each entity once.
    auto write = [this](const std::string& name) {
        EXPECT_EQ(neutral_store_reset(), NEUTRAL_OK);
        build_every_class(b);
        EXPECT_EQ(dxf_write_file(name.c_str()), 0) << name;
    };
    const std::string expected = read_file(source_path("tests/data/every_class.dxf"));
    testsupport::TempDir dir;
    const std::string kept = dir.file("kept.dxf"), fresh = dir.file("fresh.dxf");
    testsupport::write_file(kept, "earlier");
    ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
    write(kept);
    write(fresh);
    EXPECT_EQ(testsupport::read_file(kept), expected);
    struct stat status {};
    ASSERT_EQ(stat(kept.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    const mode_t mask = umask(0);
    umask(mask);
    ASSERT_EQ(stat(fresh.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666u & ~mask);

    const std::string link = dir.file("link.dxf"), target = dir.file("target.dxf");
    testsupport::write_file(target, "earlier");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    write(link);
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(testsupport::read_file(target), expected);
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"fresh.dxf", "kept.dxf", "link.dxf", "target.dxf"}));
}

// Every group of an entity is tried and the first failure is the entity's status: on a stream
// whose every write fails, a line with a coordinate that is not a number reports the failed write
// (-12), not -12 | -13 = -9, a code that names nothing.
TEST_F(DxfWriter, AnEntityKeepsTheCodeOfItsFirstFailure) {
    neutral_entity* line = b.entity(30, property(5, 2, 2));
    b.points(line, {{std::nan(""), 0.0, 0.0}, {10.0, 0.0, 0.0}, {0.0, 0.0, 1.0}});
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(dxf_write_entity(full, line, DXF_PROPS_ENTITY, true), DXF_WRITE_FAILED);
    std::fclose(full);
    MemoryStream stream;
    EXPECT_EQ(dxf_write_entity(stream.file(), line, DXF_PROPS_ENTITY, true), DXF_NOT_FINITE);
}

// ---- Common groups -----------------------------------------------------------------------------

TEST_F(DxfWriter, CommonGroupsByFlags) {
    neutral_entity* entity = b.entity(30, property(5, 3, 6));
    neutral_entity* alternate = b.entity(30);
    ASSERT_EQ(neutral_entity_value_set(alternate, 1, 0x7FFF, 0), NEUTRAL_OK);  // no property word
    struct Case {
        neutral_entity* entity;
        std::int32_t flags;
        const char* groups;
    };
    const Case cases[] = {
        {entity, 0, ""},
        {entity, DXF_PROPS_ENTITY, " 62\n3\n  6\nDASHED\n  8\n5\n"},
        {entity, DXF_PROPS_MEMBER, " 62\n0\n  6\nBYBLOCK\n  8\n5\n"},
        {entity, DXF_PROPS_INSERT, " 62\n3\n  8\n5\n"},
        {entity, DXF_PROP_COLOUR | DXF_PROP_COLOUR_BLOCK, " 62\n3\n"},
        {alternate, DXF_PROP_COLOUR | DXF_PROP_COLOUR_BLOCK | DXF_PROP_LINETYPE, " 62\n0\n"},
        {alternate, DXF_PROPS_INSERT, "  8\n1\n"},
    };
    for (const Case& c : cases) {
        MemoryStream stream;
        EXPECT_EQ(dxf_write_properties(stream.file(), c.entity, c.flags), 0);
        EXPECT_EQ(stream.text(), c.groups) << c.flags;
    }
}

TEST_F(DxfWriter, LayerGroupOfAReferencedLayerEntity) {
    struct Case {
        const char* layer_name;
        const char* groups;
    };
    // Without a placement record of mode 0, flagged names must begin with the default prefix.
    const Case cases[] = {
        {"PS$a$P", "  8\n12\n 67\n1\n"}, {"XX$a$P", "  8\nXX$a$P\n"}, {"PS$a$Q", "  8\nPS$a$Q\n"},
        {"walls", "  8\nwalls\n"},       {"", "  8\n12\n"},  // no usable name: the numbered layer
    };
    for (const Case& c : cases) {
        neutral_entity* layer = b.entity(5, property(1, 0, 0), 1);
        b.name(layer, c.layer_name);
        neutral_entity* entity = b.entity(30, property(12, 0, 0), 1);
        b.add(entity, nattr_layer_ref, {layer});
        MemoryStream stream;
        EXPECT_EQ(dxf_write_properties(stream.file(), entity, DXF_PROP_LAYER), 0);
        EXPECT_EQ(stream.text(), c.groups) << c.layer_name;
    }
}

TEST_F(DxfWriter, FlaggedLayerNamesFollowThePlacementPrefix) {
    neutral_entity* placement = b.entity(1404);
    b.name(placement, "SHEET$one$x");
    b.flag(placement, 0);
    neutral_entity* layer = b.entity(5, property(1, 0, 0), 1);
    b.name(layer, "SHEET$walls$P");
    neutral_entity* entity = b.entity(30, property(3, 0, 0), 1);
    b.add(entity, nattr_layer_ref, {layer});
    MemoryStream stream;
    EXPECT_EQ(dxf_write_properties(stream.file(), entity, DXF_PROP_LAYER), 0);
    EXPECT_EQ(stream.text(), "  8\n3\n 67\n1\n");
}

// ---- Entities ----------------------------------------------------------------------------------

TEST_F(DxfWriter, AnEntityIsWrittenOnce) {
    neutral_entity* line = b.entity(30, property(2, 1, 0));
    b.points(line, {{0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}});
    MemoryStream stream;
    EXPECT_EQ(dxf_write_entity(stream.file(), line, DXF_PROPS_ENTITY, true), 0);
    const std::string once = stream.text();
    EXPECT_EQ(once,
              "  0\nLINE\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n1.0\n 21\n1.0\n 31\n1.0\n"
              " 62\n1\n  8\n2\n");
    EXPECT_EQ(dxf_write_entity(stream.file(), line, DXF_PROPS_ENTITY, true), 0);
    EXPECT_EQ(stream.text(), once);
    EXPECT_EQ(dxf_kind_counters()[5], 1);
}

TEST_F(DxfWriter, EntitiesLackingAttributesWriteNothing) {
    neutral_entity* bare_line = b.entity(30);
    b.points(bare_line, {{0.0, 0.0, 0.0}});  // no end point
    neutral_entity* bare_arc = b.entity(50);
    b.points(bare_arc, {{0.0, 0.0, 0.0}});
    neutral_entity* unknown = b.entity(4000);
    neutral_entity* bare_dimension = b.entity(260);
    for (neutral_entity* entity : {bare_line, bare_arc, unknown}) {
        MemoryStream stream;
        EXPECT_EQ(dxf_write_entity(stream.file(), entity, DXF_PROPS_ENTITY, true), 0);
        EXPECT_EQ(stream.text(), "");
        std::uintptr_t aux = 0;
        EXPECT_EQ(neutral_entity_get_aux(entity, &aux), 0);
        EXPECT_EQ(aux, 1u);  // counted as handled
    }
    MemoryStream stream;
    EXPECT_EQ(dxf_write_entity(stream.file(), bare_dimension, DXF_PROPS_ENTITY, true),
              NEUTRAL_NO_ATTRIBUTE);
    EXPECT_EQ(stream.text(), "");
    EXPECT_EQ(dxf_write_entity(stream.file(), nullptr, DXF_PROPS_ENTITY, true), NEUTRAL_INVALID);
}

TEST_F(DxfWriter, CircleOrArcByTheAngles) {
    struct Case {
        double start, end;
        const char* name;
    };
    for (const Case c : {Case{0.0, 360.0, "CIRCLE"}, Case{0.0, 359.0, "ARC"},
                         Case{1.0e-9, 360.0 - 1.0e-9, "CIRCLE"}, Case{90.0, 360.0, "ARC"}}) {
        neutral_entity* arc = b.entity(50);
        b.points(arc, {{0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}});
        b.doubles(arc, nattr_radius, {1.0});
        b.doubles(arc, nattr_params, {c.start, c.end});
        MemoryStream stream;
        ASSERT_EQ(dxf_write_entity(stream.file(), arc, 0, false), 0);
        const std::string text = stream.text();
        EXPECT_EQ(text.substr(0, text.find('\n', 4) + 1), std::string("  0\n") + c.name + "\n");
        EXPECT_EQ(text.find(" 50\n") != std::string::npos, std::string(c.name) == "ARC");
        EXPECT_EQ(text.find("210\n"), std::string::npos);  // no extrusion asked
    }
}

TEST_F(DxfWriter, NameParts) {
    struct Case {
        const char* name;
        std::int32_t status;
        const char *prefix, *middle, *suffix;
    };
    const Case cases[] = {
        {"AB$mid$SUF", 0, "AB", "mid", "SUF"},
        {"AB$mid@S", 0, "AB", "mid", "S"},
        {"$$P", 0, "", "", "P"},
        {"AB$mid$", 1, "", "", ""},  // no suffix
        {"ABmid", 1, "", "", ""},
        {"ABCDEFGHIJKLMN$m$s", 0, "ABCDEFGHIJ", "m", "s"},  // prefix cut at ten
        {nullptr, 1, "", "", ""},
    };
    for (const Case& c : cases) {
        char prefix[11], middle[51], suffix[11];
        EXPECT_EQ(name_parts(c.name, prefix, middle, suffix), c.status) << c.name;
        EXPECT_STREQ(prefix, c.prefix);
        EXPECT_STREQ(middle, c.middle);
        EXPECT_STREQ(suffix, c.suffix);
    }
    EXPECT_EQ(name_prefix("a$b$c", nullptr), 2);
    std::int32_t number = -1;
    EXPECT_EQ(name_prefix_number("0042$x$yy", &number), 0);
    EXPECT_EQ(number, 42);
    EXPECT_EQ(name_prefix_number("4x$x$yy", &number), 3);
    EXPECT_EQ(name_prefix_number("$x$yy", &number), 4);
    EXPECT_EQ(name_has_flag_suffix("A$b$P"), 1);
    EXPECT_EQ(name_has_flag_suffix("A$b$PP"), 0);
    char flagged[] = "A$b$P";
    EXPECT_EQ(name_strip_flag_suffix(flagged), 0);
    EXPECT_STREQ(flagged, "A$b");
    char plain[] = "A$b$Q";
    EXPECT_EQ(name_strip_flag_suffix(plain), 5);
}

// ---- Whole files -------------------------------------------------------------------------------

// Every class the writer draws, with a block of kind 1: the file must equal the checked-in file
// byte for byte and the independent reader must accept it.
TEST_F(DxfWriter, EveryClassMatchesTheCheckedInFile) {
    build_every_class(b);
    const std::string path = out_path("every_class.dxf");
    ASSERT_EQ(dxf_write_file(path.c_str()), 0);
    const std::string written = read_file(path);
    const std::string expected = read_file(source_path("tests/data/every_class.dxf"));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(written, expected);
    EXPECT_TRUE(independent_reader_accepts(path));

    EXPECT_EQ(written.substr(written.size() - 9), std::string("  0\nEOF\n\x1a"));
    EXPECT_EQ(written.find('\r'), std::string::npos);
    // The member arc (mark 1, so ENTITIES would take it) is drawn once, inside the block.
    std::size_t arcs = 0;
    for (std::size_t at = written.find("\nARC\n"); at != std::string::npos;
         at = written.find("\nARC\n", at + 1))
        ++arcs;
    EXPECT_EQ(arcs, 2u);  // the free arc and the member arc
    const std::int32_t* counters = dxf_kind_counters();
    EXPECT_EQ(counters[3], 2);   // the marker block and the dimension's block
    EXPECT_EQ(counters[8], 3);   // circle, arc, member arc
    EXPECT_EQ(counters[19], 4);  // layers 1, 5, 256 and the fixed layer
}

}  // namespace

namespace {

// A drawing sheet with views, an active viewport owner, a placement record, a sheet record and a
// coordinate-system marker: every table and every kind of viewport entity.
struct SheetDrawing {
    neutral_entity* frame;
    neutral_entity* views[3];
    neutral_entity* owner;
    neutral_entity* placement;
    neutral_entity* sheet;
};

SheetDrawing build_sheet(Builder& b, const char* owner_name) {
    SheetDrawing d{};
    d.frame = b.entity(2);
    b.add(d.frame, nattr_extent_box, {neutral_extent_box{0.0, 420.0, 0.0, 297.0, 0, 0, 0, 0}});
    const char* names[3] = {"FRONT", "TOP", "SHEET$iso$x"};
    for (int v = 0; v < 3; ++v) {
        neutral_entity* view = d.views[v] = b.entity(600, property(2, 0, 0));
        b.name(view, names[v]);
        b.points(view, {{0.0, 0.0, 1.0}, {0.0, 0.0, 0.0}, {50.0 + v, 40.0, 0.0}});
        b.doubles(view, nattr_scale, {50.0, 0.5, 1.25});
        b.doubles(view, nattr_params, {0.5});
        b.flag(view, 0);
        b.add(view, nattr_extent_box, {neutral_extent_box{0.0, 100.0, 0.0, 80.0, -5.0, 5.0, 2, 0}});
        neutral_layer_bits mask{};
        mask.words[0] = 0x0002;  // layer 2 (number 1) visible, the others frozen
        b.add(view, nattr_layer_bits, {mask});
    }
    d.owner = b.entity(610);
    b.name(d.owner, owner_name);
    b.add(d.owner, nattr_owned_members,
          {neutral_member_offset{d.views[0], 0, 0}, neutral_member_offset{d.views[1], 0, 0}});
    b.add(d.owner, nattr_extent_box,
          {neutral_extent_box{10.0, 200.0, 10.0, 140.0, 0, 0, 0, 0},
           neutral_extent_box{210.0, 410.0, 10.0, 140.0, 0, 0, 0, 0}});
    neutral_entity* marker = b.entity(450);
    b.points(marker, {{1.0, 2.0, 3.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}});
    d.placement = b.entity(1404);
    b.name(d.placement, "SHEET$place$y");
    b.flag(d.placement, 0);
    b.add(d.placement, nattr_place_members, {neutral_member_offset{d.views[2], 20.0, 150.0}});
    d.sheet = b.entity(1616);
    b.name(d.sheet, "SHEET$sheet$z");
    b.flag(d.sheet, 1);
    b.add(d.sheet, nattr_scale_pair, {neutral_scale_pair{2, 420.0, 297.0}});
    neutral_entity* line = b.entity(30, property(3, 1, 0));
    b.points(line, {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}});
    return d;
}

// Groups of one entry of a section: the lines from "  0\n<name>\n" up to the next group 0.
std::string entry_after(const std::string& text, const std::string& head, std::size_t from = 0) {
    const std::size_t at = text.find(head, from);
    if (at == std::string::npos) return "";
    const std::size_t end = text.find("\n  0\n", at + head.size());
    return text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

TEST_F(DxfWriter, SheetsViewsAndViewportsAreReadable) {
    build_sheet(b, DXF_ACTIVE_OWNER_NAME);
    const std::string path = out_path("sheet.dxf");
    ASSERT_EQ(dxf_write_file(path.c_str()), 0);
    EXPECT_TRUE(independent_reader_accepts(path));
    const std::string text = read_file(path);

    // The frame sets the extents and limits and the text size.
    EXPECT_NE(text.find("  9\n$EXTMAX\n 10\n420.0\n 20\n297.0\n  9\n$LIMMIN\n 10\n0.0\n 20\n0.0\n"),
              std::string::npos);
    EXPECT_NE(text.find("  9\n$TEXTSIZE\n 40\n5.94\n"), std::string::npos);
    // Layers: used numbers 1, 2, 3, the three views, the fixed layer. FRONT and TOP are shown by
    // the active owner; the third view lies in the placement's paper space: none is dimmed.
    EXPECT_NE(text.find("  2\nLAYER\n 70\n7\n"), std::string::npos);
    for (const char* view : {"FRONT", "TOP", "SHEET$iso$x"})
        EXPECT_NE(text.find(std::string("  2\n") + view + "\n 62\n7\n"), std::string::npos) << view;
    // One coordinate system, named from its number.
    EXPECT_NE(text.find("  2\nUCS\n 70\n1\n  0\nUCS\n  2\nUCS01\n 70\n0\n 10\n1.0\n"),
              std::string::npos);
    // Six viewport table entries per owner in the count, one per member written.
    EXPECT_NE(text.find("  2\nVPORT\n 70\n6\n"), std::string::npos);
    EXPECT_EQ(dxf_kind_counters()[21], 1 + 1);  // the owner is in the table: not drawn
    // The placement's viewport freezes the other views and the layers its view does not show.
    const std::string placement = entry_after(text, "  0\nVIEWPORT\n  8\nSHEET$iso$x\n");
    ASSERT_FALSE(placement.empty());
    EXPECT_NE(placement.find(" 10\n20.0\n 20\n150.0\n 30\n0.0\n 40\n50.0\n 41\n40.0\n"),
              std::string::npos);
    EXPECT_NE(
        placement.find("1002\n{\n1003\nFRONT\n1003\nTOP\n1003\n1\n1003\n3\n1002\n}\n1002\n}\n"),
        std::string::npos)
        << placement;
    // The sheet record (mode word set) freezes every view but its own and every used layer.
    const std::string sheet = entry_after(text, "  0\nVIEWPORT\n  8\nSHEET$sheet$z\n");
    EXPECT_NE(sheet.find(" 69\n2\n"), std::string::npos);
    EXPECT_NE(sheet.find("1003\nFRONT\n1003\nTOP\n1003\nSHEET$iso$x\n1003\n1\n1003\n2\n1003\n3\n"),
              std::string::npos)
        << sheet;
}

TEST_F(DxfWriter, AnOwnerWithOtherNamesIsDrawnAsViewportEntities) {
    const SheetDrawing d = build_sheet(b, "LAYOUT1");
    const std::string path = out_path("owner.dxf");
    ASSERT_EQ(dxf_write_file(path.c_str()), 0);
    EXPECT_TRUE(independent_reader_accepts(path));
    const std::string text = read_file(path);
    // Not the active owner: its views are dimmed unless the placement's prefix covers them.
    EXPECT_NE(text.find("  2\nFRONT\n 62\n249\n"), std::string::npos);
    EXPECT_NE(text.find("  2\nSHEET$iso$x\n 62\n7\n"), std::string::npos);
    std::uintptr_t aux = 0;
    EXPECT_EQ(neutral_entity_get_aux(d.owner, &aux), 0);
    EXPECT_EQ(aux, 1u);  // written in the table, so not again as entities
    EXPECT_EQ(text.find("  8\n0\n 67\n1\n 68\n2\n"), std::string::npos);
}

TEST_F(DxfWriter, TheActiveOwnerWithoutPlacementsIsDrawnInEntities) {
    SheetDrawing d = build_sheet(b, DXF_ACTIVE_OWNER_NAME);
    ASSERT_EQ(neutral_entity_unlink(d.placement), NEUTRAL_OK);
    const std::string path = out_path("active.dxf");
    ASSERT_EQ(dxf_write_file(path.c_str()), 0);
    EXPECT_TRUE(independent_reader_accepts(path));
    const std::string text = read_file(path);
    const std::string first = entry_after(text, "  0\nVIEWPORT\n  8\n0\n 67\n1\n 68\n2\n");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first.find(" 10\n105.0\n 20\n75.0\n 30\n0.0\n 40\n190.0\n 41\n130.0\n 69\n2\n"),
              std::string::npos)
        << first;
    // Its member FRONT shows layer 2 only: layers 1 and 3 are frozen, with TOP and SHEET$iso$x.
    EXPECT_NE(first.find("1003\nTOP\n1003\nSHEET$iso$x\n1003\n1\n1003\n3\n1002\n}\n"),
              std::string::npos)
        << first;
}

}  // namespace
