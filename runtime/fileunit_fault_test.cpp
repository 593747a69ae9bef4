// Fault injection: every public entry point of the file layer that reports a status carries its
// operation id; armed, it returns the injected status and leaves units and files as they were.
#include <gtest/gtest.h>

#include <dirent.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/filelabel.h"
#include "runtime/fileunit.h"
#include "runtime/fileunit_testing.h"

using namespace fileunit_testing;

namespace {

// What can be seen of the layer and its files: every slot's record and every file's bytes.
struct Snapshot {
    // One row per slot, in unit order; a slot without a record gives an empty row, so opening or
    // closing a unit shows up as a difference.
    std::vector<std::vector<std::int64_t>> units;
    // Keyed by full path, which makes the order in which readdir returns entries irrelevant.
    std::map<std::string, std::string> files;
    bool operator==(const Snapshot&) const = default;
};

// Fills the map depth first, calling itself for each subdirectory; a directory that cannot be
// opened adds nothing.
void files_below(const std::string& directory, std::map<std::string, std::string>& files) {
    DIR* listing = opendir(directory.c_str());
    if (!listing) return;
    while (const dirent* entry = readdir(listing)) {
        const std::string base = entry->d_name;
        // Following these two entries would send the recursion round in circles or up out of the
        // directory.
        if (base == "." || base == "..") continue;
        const std::string path = directory + "/" + base;
        if (entry->d_type == DT_DIR) {
            // A directory gets an entry of its own, so creating or removing an empty one, such as
            // "emptydir" or "newdir", is still noticed.
            files[path] = "<dir>";
            files_below(path, files);
        } else {
            files[path] = read_file(path);
        }
    }
    closedir(listing);
}

// Reads the unit records directly and not through the public calls, so taking a snapshot does not
// itself move a position or use up an armed fault.
Snapshot snapshot(const std::string& directory) {
    Snapshot shot;
    for (std::int32_t unit = 0; unit < FILE_UNIT_COUNT; ++unit) {
        // The mask 0x3e has bits 1 to 5 set and so accepts units of every kind.
        const file_unit* record = file_unit_record(unit, 0x3e);
        if (!record) {
            shot.units.push_back({});
            continue;
        }
        // Pointers are stored as distances from the start of the buffer, with -1 for null, so the
        // row says where in the buffer they stand.
        const auto offset = [&](const char* at) { return at ? at - record->buffer_begin : -1; };
        // The last status and the flags are part of the row, so an injected fault that was
        // recorded in the unit would count as a change too.
        shot.units.push_back({record->kind, record->position, record->buffer_position,
                              offset(record->current), offset(record->data_end),
                              record->buffer_size, record->size, record->last_status, record->flags,
                              record->remembered_position, record->line_length, record->handle});
    }
    files_below(directory, shot.files);
    return shot;
}

// Unit numbers filled in by prepare, one for each kind of unit and a second kind-1 unit for the
// label calls.
struct Units {
    std::int32_t stream;    // kind 1 on "stream", no transfer yet
    std::int32_t labelled;  // kind 1 on "labelled"
    std::int32_t text;      // kind 2 on "text"
    std::int32_t blocks;    // kind 3 on "blocks"
    std::int32_t records;   // kind 4 on "records"
    std::int32_t listing;   // kind 5 on "list"
};

// A call receives the directory and units as arguments and does not capture them, so one list of
// cases can run against any prepared directory.
struct FaultCase {
    std::int32_t id;
    std::function<std::int32_t(const TempDir&, const Units&)> call;  // the status reported
};

// Gives the full path of a file in the test directory in the string form that the file layer
// takes.
counted_string named(const TempDir& dir, const char* file) {
    return name(dir.file(file));
}

// Each call, unarmed, would change a unit or a file (or answer a question).
std::vector<FaultCase> fault_cases() {
    // The routines take their numbers by address. Being static, these constants can be used in the
    // lambdas without a capture and are still there when the calls run after this function has
    // returned.
    static const std::int32_t zero = 0, one = 1, two = 2, three = 3, four = 4, five = 5, eight = 8;
    static const std::int32_t hundred = 100;
    std::vector<FaultCase> cases;
    const auto add = [&](std::int32_t id, auto call) { cases.push_back({id, call}); };
    using D = const TempDir&;
    using U = const Units&;
    // opens
    add(1000, [](D d, U) {
        // The names "new1" to "new5" are not made by prepare, so a file created in spite of the
        // fault would appear in the snapshot.
        auto f = named(d, "new1");
        std::int32_t s = 0;
        file_unit_open(&f, &three, &zero, &s);
        return s;
    });
    add(1010, [](D d, U) {
        auto f = named(d, "new2");
        std::int32_t s = 0;
        file_unit_open_mode2(&f, &three, &zero, &s);
        return s;
    });
    add(1020, [](D d, U) {
        auto f = named(d, "new3");
        std::int32_t s = 0;
        file_unit_open_blocks(&f, &three, &zero, &s);
        return s;
    });
    add(1030, [](D d, U) {
        auto f = named(d, "new4");
        std::int32_t s = 0;
        file_unit_open_records(&f, &three, &zero, &eight, &s);
        return s;
    });
    add(1040, [](D d, U) {
        auto f = named(d, "new5");
        file_info_record i{};
        std::int32_t s = 0;
        file_unit_open_kind(&f, &three, &zero, &one, &i, &s);
        return s;
    });
    add(1050, [](D, U) {
        std::int32_t s = 0;
        // A null name goes in with and without the fault, so this routine must be able to report
        // its status without a name.
        file_unit_open_unsupported(nullptr, &s);
        return s;
    });
    add(1060, [](D d, U) {
        auto f = name(d.path());
        auto p = name("*");
        std::int32_t s = 0;
        file_op_1060(&f, &one, &p, &s);
        return s;
    });
    add(1061, [](D, U u) {
        // The directory entry is built by hand instead of being read from the listing; its name
        // matches "list/sub", which prepare creates.
        file_info_record e{};
        e.name_length = 3;
        std::memcpy(e.name, "sub", 3);
        std::int32_t s = 0;
        file_listing_open_sub(&u.listing, &e, &s);
        return s;
    });
    // This call only answers a question, so the injected status is what the armed test really
    // checks here.
    add(1070, [](D d, U) {
        auto f = named(d, "stream");
        std::int32_t s = 0;
        file_access_test(&f, &zero, &four, &s);
        return s;
    });
    // kind-1 reads
    const std::vector<std::pair<std::int32_t, file_transfer_fn>> reads = {
        {1100, file_unit_read_bytes},        {1101, file_unit_read_padded2},
        {1102, file_unit_read_padded4},      {1103, file_unit_read_shorts},
        {1104, file_unit_read_ints},         {1105, file_unit_read_ints_b},
        {1106, file_unit_read_ints_c},       {1107, file_unit_read_doubles},
        {1108, file_unit_read_available},    {1111, file_unit_read_words_conv},
        {1112, file_unit_read_doubles_conv}, {1113, file_unit_read_ints_conv},
        {1114, file_unit_read_floats_conv},  {1115, file_unit_read_shorts_conv}};
    // These routines share one signature, so a row in the table is enough to cover another of
    // them.
    for (const auto& [id, routine] : reads) {
        // The init-capture copies the function pointer, which the stored call needs because the
        // table is gone once this function returns.
        add(id, [routine = routine](D, U u) {
            // Large enough for four of the widest elements: four doubles take 32 of the 64 bytes.
            char b[64];
            std::int32_t s = 0;
            routine(&u.stream, &four, b, &s);
            return s;
        });
    }
    add(1109, [](D, U u) {
        counted_string t{};
        std::int32_t s = 0;
        file_unit_read_counted(&u.stream, &t, &s);
        return s;
    });
    add(1110, [](D, U u) {
        counted_string t{};
        // Unlike the case before it, the length is set before the call, as the routine has no
        // other argument that could carry a limit.
        t.length = 5;
        std::int32_t s = 0;
        file_unit_read_counted_max(&u.stream, &t, &s);
        return s;
    });
    add(1120, [](D, U u) {
        // The lines written by prepare have 8 characters, so the buffer leaves ample room.
        char b[200];
        std::int32_t n = 0, s = 0;
        file_unit_read_text(&u.text, &n, b, &s);
        return s;
    });
    add(1130, [](D, U u) {
        char b[64];
        std::int32_t s = 0;
        file_unit_read_blocks(&u.blocks, &zero, &eight, b, &s);
        return s;
    });
    add(1131, [](D, U u) {
        char b[64];
        std::int32_t s = 0;
        file_unit_read_blocks_b(&u.blocks, &zero, &eight, b, &s);
        return s;
    });
    add(1140, [](D, U u) {
        char b[64];
        std::int32_t n = 0, s = 0;
        file_unit_read_record(&u.records, &n, b, &s);
        return s;
    });
    // The converted reads call this routine after their own check, so it carries a separate id;
    // arming 1111 stops such a read before it gets here. It takes plain values and returns the
    // status directly.
    add(1150, [](D, U u) {
        char b[8];
        return file_unit_read_buffered(u.stream, 4, b);
    });
    // The counterpart for writing, which the converted writes call once the array has been
    // converted.
    add(1151, [](D, U u) { return file_unit_write_buffered(u.stream, 4, "abcd"); });
    add(1152, [](D, U u) { return file_unit_skip_buffered(u.stream, 4); });
    // Handing out an entry would advance the listing, which a refused call must not do.
    add(1160, [](D, U u) {
        file_info_record i{};
        std::int32_t s = 0;
        file_listing_next(&u.listing, &i, &s);
        return s;
    });
    add(1161, [](D, U u) {
        std::int32_t v = 0, s = 0;
        file_listing_op(&u.listing, &zero, &v, &s);
        return s;
    });
    // kind-1 writes and skips
    using write_fn =
        std::int32_t (*)(const std::int32_t*, const std::int32_t*, const void*, std::int32_t*);
    // A table apart from the reads because these routines take their data as const.
    const std::vector<std::pair<std::int32_t, write_fn>> writes = {
        {1200, file_unit_write_bytes},   {1201, file_unit_write_padded2},
        {1202, file_unit_write_padded4}, {1203, file_unit_write_shorts},
        {1204, file_unit_write_ints},    {1205, file_unit_write_ints_b},
        {1206, file_unit_write_ints_c},  {1207, file_unit_write_doubles}};
    for (const auto& [id, routine] : writes) {
        add(id, [routine = routine](D, U u) {
            const char b[64] = "data";
            std::int32_t s = 0;
            routine(&u.stream, &four, b, &s);
            return s;
        });
    }
    // These share the signature of the reads, with data that is not const, because the conversion
    // is done in the caller's array before it is written.
    const std::vector<std::pair<std::int32_t, file_transfer_fn>> converted_writes = {
        {1211, file_unit_write_words_conv},
        {1212, file_unit_write_doubles_conv},
        {1213, file_unit_write_ints_conv},
        {1214, file_unit_write_floats_conv},
        {1215, file_unit_write_shorts_conv}};
    for (const auto& [id, routine] : converted_writes) {
        add(id, [routine = routine](D, U u) {
            // A fresh array for each call, since an unarmed call may leave it converted.
            char b[64] = {1, 2, 3};
            std::int32_t s = 0;
            routine(&u.stream, &four, b, &s);
            return s;
        });
    }
    add(1208, [](D, U u) {
        auto t = name("text");
        std::int32_t s = 0;
        file_unit_write_counted(&u.stream, &t, &s);
        return s;
    });
    add(1220, [](D, U u) {
        std::int32_t s = 0;
        file_unit_write_text(&u.text, &four, "line", &s);
        return s;
    });
    add(1221, [](D, U u) {
        std::int32_t s = 0;
        file_unit_end_line(&u.text, &s);
        return s;
    });
    add(1230, [](D, U u) {
        std::int32_t s = 0;
        file_unit_write_blocks(&u.blocks, &one, &four, "abcd", &s);
        return s;
    });
    add(1231, [](D, U u) {
        std::int32_t s = 0;
        file_unit_write_blocks_b(&u.blocks, &one, &four, "abcd", &s);
        return s;
    });
    add(1240, [](D, U u) {
        std::int32_t s = 0;
        file_unit_write_record(&u.records, &four, "abcd", &s);
        return s;
    });
    using skip_fn = std::int32_t (*)(const std::int32_t*, const std::int32_t*, std::int32_t*);
    // Skips carry no data, hence a third signature and table.
    const std::vector<std::pair<std::int32_t, skip_fn>> skips = {
        {1250, file_unit_skip_bytes},   {1251, file_unit_skip_padded2},
        {1252, file_unit_skip_padded4}, {1253, file_unit_skip_shorts},
        {1254, file_unit_skip_ints},    {1255, file_unit_skip_ints_b},
        {1256, file_unit_skip_doubles}};
    for (const auto& [id, routine] : skips) {
        add(id, [routine = routine](D, U u) {
            std::int32_t s = 0;
            routine(&u.stream, &four, &s);
            return s;
        });
    }
    // positions, close, unit calls
    add(1300, [](D, U u) {
        // The two position queries run on the text unit, and the seeks below on the stream unit.
        std::int32_t p = 0, s = 0;
        file_unit_tell(&u.text, &p, &s);
        return s;
    });
    add(1301, [](D, U u) {
        std::int32_t p[2] = {}, s = 0;
        file_unit_tell_block(&u.text, p, &s);
        return s;
    });
    add(1310, [](D, U u) {
        std::int32_t s = 0;
        file_unit_seek(&u.stream, &hundred, &s);
        return s;
    });
    add(1311, [](D, U u) {
        // The position is given as a pair here, the same shape that file_unit_tell_block fills in.
        const std::int32_t p[2] = {1, 3};
        std::int32_t s = 0;
        file_unit_seek_block(&u.stream, p, &s);
        return s;
    });
    add(1320, [](D, U u) {
        std::int32_t s = 0;
        file_unit_rewind(&u.text, &s);
        return s;
    });
    add(1400, [](D, U u) {
        // Close takes the unit number by address and may change it, so it works on a copy and the
        // shared Units stay as they were.
        std::int32_t unit = u.stream, s = 0;
        file_unit_close(&unit, &zero, &s);
        // A close that altered the unit number is reported as 0, which makes the armed test fail
        // even if the status itself was the injected one.
        return unit == u.stream ? s : 0;
    });
    // The closing calls for many units have no status argument; the return value is the status.
    // Had one of them gone through in the armed test, the units needed by later cases would be
    // gone.
    add(1410, [](D, U) { return file_units_close_all(1); });
    add(1411, [](D, U) { return file_units_close_unkept(); });
    add(1420, [](D, U u) {
        std::int32_t s = 0;
        file_unit_keep(&u.stream, &s);
        return s;
    });
    add(1430, [](D, U u) {
        std::int32_t s = 0;
        const std::int32_t blocks = 16;
        file_unit_set_buffer(&u.stream, &blocks, &s);
        return s;
    });
    add(1440, [](D, U u) {
        // A query like the tell calls: only the status can show the fault, as nothing in the unit
        // is meant to change either way.
        std::int32_t v = 0, s = 0;
        file_unit_get_info(&u.stream, &three, &v, &s);
        return s;
    });
    add(1441, [](D, U u) {
        std::int32_t s = 0;
        file_unit_set_attr(&u.stream, &eight, &hundred, &s);
        return s;
    });
    // by name
    add(1500, [](D d, U) {
        // From here on files are addressed by name. Where a lambda returns the call itself, the
        // returned value is what gets checked and not the status argument.
        auto f = named(d, "stream");
        std::int32_t s = 0;
        return file_op_1500(&f, &zero, &s);
    });
    add(1510, [](D d, U) {
        // No unit is opened on "spare", so the calls that rename, alter or query a file by name
        // have one that none of the open units uses.
        auto f = named(d, "spare");
        std::int32_t s = 0;
        return file_op_1510(&f, &zero, &s);
    });
    add(1511, [](D d, U) {
        // A directory with nothing in it, kept for this case alone.
        auto f = named(d, "emptydir");
        std::int32_t s = 0;
        return file_op_1511(&f, &zero, &s);
    });
    add(1520, [](D d, U) {
        auto f = named(d, "spare");
        // The new name is given without a directory, unlike the full path of the file being
        // renamed.
        auto n = name("renamed");
        std::int32_t s = 0;
        return file_op_1520(&f, &zero, &n, &s);
    });
    add(1530, [](D d, U) {
        auto f = named(d, "newdir");
        std::int32_t s = 0;
        return file_op_1530(&f, &s);
    });
    add(1540, [](D d, U) {
        auto f = named(d, "spare");
        std::int32_t s = 0;
        return file_op_1540(&f, &zero, &one, &s);
    });
    add(1541, [](D d, U) {
        auto f = named(d, "spare");
        std::int32_t s = 0;
        return file_op_1541(&f, &zero, &s);
    });
    add(1550, [](D d, U) {
        auto f = named(d, "labelled");
        file_info_record i{};
        const std::int32_t flags = 0xf7;
        std::int32_t s = 0;
        file_get_info(&f, &zero, &flags, &i, &s);
        return s;
    });
    add(1551, [](D d, U) {
        auto f = named(d, "spare");
        file_info_record i{};
        const std::int32_t flags = 0x10;
        std::int32_t s = 0;
        file_set_info(&f, &zero, &flags, &i, &s);
        return s;
    });
    add(1600, [](D, U) {
        counted_string r{};
        std::int32_t s = 0;
        return file_op_1600(&zero, &r, &s);
    });
    add(1610, [](D d, U) {
        auto f = name(d.path());
        std::int32_t s = 0;
        return file_op_1610(&two, &f, &s);
    });
    add(1700, [](D d, U) {
        // Only the source exists beforehand; a copy made in spite of the fault would add the path
        // "copy" to the snapshot.
        auto a = named(d, "spare");
        auto b = named(d, "copy");
        std::int32_t s = 0;
        file_copy(&a, &b, &zero, &zero, &zero, &s);
        return s;
    });
    add(1800, [](D d, U) {
        auto f = named(d, "spare");
        std::int32_t s = 0;
        return file_op_1800(&f, &zero, &s);
    });
    add(1801, [](D d, U) {
        auto f = named(d, "spare");
        std::int32_t s = 0;
        return file_op_1801(&f, &zero, &s);
    });
    add(1802, [](D d, U) {
        auto f = named(d, "spare");
        std::int32_t s = 0;
        return file_op_1802(&f, &zero, &s);
    });
    add(1810, [](D d, U) {
        auto f = named(d, "spare");
        std::int32_t v = 0, s = 0;
        return file_op_1810(&f, &zero, &v, &s);
    });
    add(1811, [](D, U) {
        counted_string r{};
        std::int32_t s = 0;
        return file_op_1811(&r, &s);
    });
    add(1820, [](D d, U) {
        auto f = named(d, "spare");
        counted_string r{};
        std::int32_t s = 0;
        return file_op_1820(&f, &zero, &r, &s);
    });
    add(1821, [](D d, U) {
        auto f = named(d, "spare");
        counted_string r{};
        std::int32_t s = 0;
        return file_op_1821(&f, &zero, &r, &s);
    });
    add(1830, [](D d, U) {
        auto f = named(d, "spare");
        std::int32_t bits = 0600, s = 0;
        return file_op_1830(&f, &zero, &bits, &s);
    });
    add(1831, [](D d, U) {
        auto f = named(d, "spare");
        std::int32_t bits = 0, s = 0;
        return file_op_1831(&f, &zero, &bits, &s);
    });
    add(1840, [](D d, U) {
        // The name and the directory are passed as separate strings here, so the name carries no
        // path.
        auto f = name("made");
        auto dir = name(d.path());
        std::int32_t s = 0;
        return file_op_1840(&f, &zero, &dir, &s);
    });
    add(1850, [](D d, U) {
        auto f = named(d, "spare");
        file_info_record i{};
        std::int32_t s = 0;
        return file_op_1850(&f, &zero, &i, &s);
    });
    add(1860, [](D d, U) {
        auto dir = name(d.path());
        // The directory comes before the name in this call, the reverse of the order in the 1840
        // case.
        auto f = name("spare");
        counted_string r{};
        std::int32_t s = 0;
        return file_op_1860(&dir, &zero, &f, &r, &s);
    });
    add(1861, [](D d, U) {
        auto f = named(d, "spare");
        std::int32_t s = 0;
        return file_op_1861(&f, &zero, &one, &two, &s);
    });
    // labels
    add(1870, [](D, U u) {
        // This routine works on an open unit and returns its status directly; the calls by name
        // further down open with a path instead.
        file_info_record i{};
        return file_label_transfer(u.labelled, 0x02, 1, &i);
    });
    add(1871, [](D, U u) {
        // The version is asked for twice in this group, here through the open unit and under 1877
        // by file name, each with its own id.
        std::int32_t v[2] = {}, s = 0;
        file_label_version(&u.labelled, v, &s);
        return s;
    });
    add(1872, [](D d, U) {
        auto f = named(d, "labelled");
        std::int32_t v = 0, s = 0;
        file_label_format(&f, &zero, &zero, &v, &s);
        return s;
    });
    add(1873, [](D d, U) {
        auto f = named(d, "labelled");
        // The label calls that store something are given values other than those prepare wrote,
        // such as "new text" against "first", so a write that slipped through would alter the
        // file's bytes.
        std::int32_t v = 9, s = 0;
        file_label_value(&f, &zero, &one, &v, &s);
        return s;
    });
    add(1874, [](D d, U) {
        auto f = named(d, "labelled");
        auto t = name("new text");
        std::int32_t s = 0;
        file_label_text1(&f, &zero, &one, &t, &s);
        return s;
    });
    add(1875, [](D d, U) {
        auto f = named(d, "labelled");
        auto t = name("new text");
        std::int32_t s = 0;
        file_label_text2(&f, &zero, &one, &t, &s);
        return s;
    });
    add(1876, [](D d, U) {
        auto f = named(d, "labelled");
        std::int32_t p[2] = {5, 6}, s = 0;
        file_label_stamp(&f, &zero, &one, p, &s);
        return s;
    });
    add(1877, [](D d, U) {
        auto f = named(d, "labelled");
        std::int32_t v[2] = {}, s = 0;
        file_label_version_by_name(&f, &zero, v, &s);
        return s;
    });
    // the layer
    add(1900, [](D, U) {
        // The layer is already running when this is called, since both tests start it before they
        // go through the cases.
        std::int32_t s = 0;
        file_layer_start(&s);
        return s;
    });
    add(1910, [](D, U) {
        // In the armed test the cases after this one still need the running layer, so they rely on
        // the shutdown being refused.
        std::int32_t s = 0;
        file_layer_shutdown(&s);
        return s;
    });
    add(1915, [](D, U) {
        std::int32_t s = 0;
        // The same code is used for setting and for reading back, so the two cases concern one
        // setting.
        const std::int32_t code = 13;
        file_layer_set_setting(&code, &five, &s);
        return s;
    });
    add(1920, [](D, U) {
        std::int32_t v = 0, s = 0;
        const std::int32_t code = 13;
        file_layer_get_setting(&code, &v, &s);
        return s;
    });
    return cases;
}

// Writes all the files before opening any unit, and leaves "spare" and "emptydir" unopened for the
// calls by name. The layer must have been started. Failures are not checked here: an open that
// fails leaves a negative number in its field, which the caller can test.
Units prepare(const TempDir& dir) {
    write_file(dir.file("stream"), pattern(2000));
    LabelFields label;
    label.text1 = "first";
    // The label goes in front of the 100 data bytes, so the file has one before any label call is
    // made.
    write_file(dir.file("labelled"), label_bytes(label) + pattern(100));
    write_file(dir.file("text"), "line one\nline two\n");
    write_file(dir.file("blocks"), pattern(1500));
    // With the record length of 8 used below, 64 bytes make 8 records.
    write_file(dir.file("records"), pattern(64));
    write_file(dir.file("spare"), "spare");
    mkdir(dir.file("emptydir").c_str(), 0700);
    mkdir(dir.file("list").c_str(), 0700);
    // Gives the listing a subdirectory for the 1061 case to open, next to a plain file.
    mkdir(dir.file("list/sub").c_str(), 0700);
    write_file(dir.file("list/a"), "a");
    // Each open below stores its unit number through its last argument, straight into the matching
    // field.
    Units units{};
    units.stream = open_stream(dir.file("stream"), 5);
    units.labelled = open_stream(dir.file("labelled"), 5);
    const std::int32_t access = 5, mode = 0, record_length = 8;
    // One string is reused for the names of all the following opens.
    counted_string file = name(dir.file("text"));
    file_unit_open_mode2(&file, &access, &mode, &units.text);
    file = name(dir.file("blocks"));
    file_unit_open_blocks(&file, &access, &mode, &units.blocks);
    file = name(dir.file("records"));
    file_unit_open_records(&file, &access, &mode, &record_length, &units.records);
    file = name(dir.file("list"));
    const counted_string everything = name("");
    file_op_1060(&file, &access, &everything, &units.listing);
    return units;
}

// Runs every case with its id armed against one shared set of units and files. Nothing is prepared
// again between cases, so the check after each call also protects the cases that follow.
TEST(FileFaultInjection, EveryEntryPointFailsOnItsIdAndChangesNothing) {
    layer_start();
    TempDir dir;
    const Units units = prepare(dir);
    // A failed open ends the test here, because a call on a bad unit number could fail for reasons
    // that have nothing to do with the fault.
    for (std::int32_t unit :
         {units.stream, units.labelled, units.text, units.blocks, units.records, units.listing})
        ASSERT_GE(unit, 0);
    const std::vector<FaultCase> cases = fault_cases();
    std::set<std::int32_t> ids;
    for (const FaultCase& row : cases) {
        SCOPED_TRACE(row.id);
        // Insertion into the set fails for an id already seen, which catches two rows carrying the
        // same number.
        EXPECT_TRUE(ids.insert(row.id).second) << "an id serves one entry point";
        EXPECT_GE(row.id, 1000);
        EXPECT_LE(row.id, 1920);
        // Taken anew for each case, so a difference is blamed on the case that caused it and not
        // on all later ones.
        const Snapshot before = snapshot(dir.path());
        // A count of -1 keeps the id armed for every call until it is disarmed.
        file_fault_arm(row.id, -1);
        EXPECT_EQ(row.call(dir, units), FILE_FAULT_INJECTED);
        // Disarmed at once, so that the fault cannot reach into the next case.
        file_fault_arm(0, 0);
        // The comparison is reduced to a bool, so a failure names the id from the trace but does
        // not say which unit or file differs.
        EXPECT_TRUE(snapshot(dir.path()) == before);
    }
}

// The same calls unarmed do their work: the snapshot shows the change (or the call answered).
TEST(FileFaultInjection, UnarmedCallsAreNotRefused) {
    layer_start();
    TempDir dir;
    const std::vector<FaultCase> cases = fault_cases();
    for (const FaultCase& row : cases) {
        // These ids close units or stop the layer, which would upset the clean-up at the end of
        // the loop; an unarmed 1400 is exercised in CloseArmedLeavesTheUnitOpen.
        if (row.id == 1410 || row.id == 1411 || row.id == 1910 || row.id == 1400) continue;
        SCOPED_TRACE(row.id);
        // Unarmed calls really change things, so each case gets its own directory, files and
        // units.
        TempDir fresh;
        const Units units = prepare(fresh);
        // Only the injected status is ruled out; a call that fails for another reason still
        // passes.
        EXPECT_NE(row.call(fresh, units), FILE_FAULT_INJECTED);
        // Closes whatever prepare and the call opened, so that units do not pile up in the table
        // from case to case; the result 0 is required as well.
        EXPECT_EQ(file_units_close_all(1), 0);
    }
}

TEST(FileFaultInjection, CloseArmedLeavesTheUnitOpen) {
    layer_start();
    TempDir dir;
    std::int32_t unit = open_stream(dir.file("f"), 3);
    // Kept for comparison because file_unit_close can change the number it is given.
    const std::int32_t original = unit;
    file_fault_arm(1400, -1);
    const std::int32_t dispose = 0;
    std::int32_t status = 0;
    // The returned value and the status argument must agree, so both are checked.
    EXPECT_EQ(file_unit_close(&unit, &dispose, &status), FILE_FAULT_INJECTED);
    EXPECT_EQ(status, FILE_FAULT_INJECTED);
    EXPECT_EQ(unit, original);
    // The slot still having a record shows that the unit was not released behind the unchanged
    // number.
    EXPECT_NE(file_unit_record(unit, 0x3e), nullptr);
    file_fault_arm(0, 0);
    // The same call now succeeds, which shows that the refused close left the unit fit to be
    // closed.
    EXPECT_EQ(file_unit_close(&unit, &dispose, &status), 0);
}

TEST(FileFaultInjection, CountFailsTheNthCallThenDisarms) {
    layer_start();
    TempDir dir;
    write_file(dir.file("f"), pattern(100));
    const std::int32_t unit = open_stream(dir.file("f"), 1);
    // A positive count picks out one call: the first two reads pass, the third fails and the fault
    // is then spent.
    file_fault_arm(1100, 3);
    const std::int32_t four = 4;
    char bytes[4];
    std::vector<std::int32_t> statuses;
    for (int call = 0; call < 5; ++call) {
        // Starts at 1, a value the expected list does not contain, so a call that never set its
        // status would be noticed.
        std::int32_t status = 1;
        file_unit_read_bytes(&unit, &four, bytes, &status);
        statuses.push_back(status);
    }
    EXPECT_EQ(statuses, (std::vector<std::int32_t>{0, 0, FILE_FAULT_INJECTED, 0, 0}));
    std::int32_t position = 0, status = 0;
    file_unit_tell(&unit, &position, &status);
    // Four of the five reads succeeded at 4 bytes each, giving 16; had the refused one advanced as
    // well, it would be 20.
    EXPECT_EQ(position, 16);  // the failed call moved nothing
}

// The option variable arms an operation for every call, or for its n-th call only; an option
// that names no operation, or a call number 0, arms nothing.
TEST(FileFaultInjection, OptionVariableArmsAnOperation) {
    struct Case {
        const char* option;
        std::vector<bool> failed;  // of three opens in turn
    };
    // The operation named is 1000, the plain open that the loop below exercises; 999 lies under
    // the lowest operation id, 1000.
    const Case cases[] = {{"fail=1000", {true, true, true}},
                          {"fail=1000:2", {false, true, false}},
                          {"fail=1000:1", {true, false, false}},
                          {"fail=1000:0", {false, false, false}},
                          {"fail=999:1", {false, false, false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        std::int32_t stopped = 0;
        file_layer_shutdown(&stopped);  // the next start reads the variable again
        // Clears what the previous row armed. Without this, "fail=1000", which never runs out,
        // would still be failing opens in the rows that expect none to fail.
        file_fault_arm(0, 0);
        // Has to be set before the layer starts, as the variable is read during the start; the
        // final 1 replaces any value already there.
        setenv("MDDXF_FILE_OPTIONS", c.option, 1);
        layer_start();
        TempDir dir;
        std::vector<bool> failed;
        for (int k = 0; k < 3; ++k) {
            const std::int32_t unit = open_stream(dir.file("f"), 3);
            // open_stream returns either a unit number or the failure status, so the result itself
            // tells whether the fault struck.
            failed.push_back(unit == FILE_FAULT_INJECTED);
            // Only an open that succeeded has a unit to close, and closing it lets the next open
            // of the same file start afresh.
            if (unit >= 0) {
                EXPECT_EQ(close_unit(unit), 0);
            }
        }
        EXPECT_EQ(failed, c.failed);
        // Removed in each round so that no later start of the layer picks up the option.
        unsetenv("MDDXF_FILE_OPTIONS");
    }
    // Leaves nothing armed for whichever test runs next in the same process.
    file_fault_arm(0, 0);
}

}  // namespace
