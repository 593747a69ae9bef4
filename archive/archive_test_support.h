// Test support of the model files: a small archive writer driven by a table of header fields
// (either byte order, either directory form) that lays out files byte by byte as format.h
// describes them, so that each rule of the readers is one row of a test table; and a scratch
// file that stands as the archive opened last behind the stream callbacks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_save.h"
#include "entitydb/containers.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/init.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "runtime/fileunit.h"
#include "runtime/heap.h"
#include "runtime/machfmt.h"
#include "runtime/report.h"
#include "startup/startup.h"
#include "testsupport/files.h"

namespace archive_testing {

// Every host slot emptied: the slots belong to the process, so what one test registers would
// otherwise answer the next test's calls when the tests share a process.
inline void host_slots_empty() {
    host_callbacks_init();
    for (std::int32_t slot = 1; slot <= HOST_SLOT_COUNT; ++slot)
        host_callback_register(slot, static_cast<host_function>(nullptr), nullptr);
}

// The heap, the machine formats, the file layer (forward-slash names), the object store and the
// model files started with every host slot empty, as a test of the model files needs them.
inline void model_files_test_start() {
    mem_messages_register();
    machine_formats_init();
    path_separator_mode_set(2);
    std::int32_t status = -1;
    file_layer_start(&status);
    ASSERT_EQ(status, 0);
    store_init_once();
    model_files_start();
    host_slots_empty();
}

// The model files started as above, with the library and the working sets of the session (made
// once per process: the program makes them once).
inline void session_test_start() {
    model_files_test_start();
    library_init_all();
    if (working_sets_store() == nullptr) working_sets_create();
}

// Every model of the session unloaded, the current container none and the unit factors 1: the
// session belongs to the process, and a model that one test leaves loaded holds its model name
// against the next test's model of the same name. A model loaded in part is unloaded as it
// stands.
inline void session_models_unload() {
    set_current_container_raw(0);
    for (std::int32_t index = model_file_count() - 1; index >= 0; --index) {
        const std::uint32_t model = model_file_at(index);
        persistent_object* record = container_object_of_id(model);
        if (record != nullptr) container_unload(container_tag_checked(record));
    }
    unit_factors_set(1.0, 1.0);
}

// The model saved as saved.mdl in the directory, then a copy of that file restored in the mode:
// the restored model's container id (0 when the restore failed, the list says why).
inline std::uint32_t saved_copy_restored(std::uint32_t model, const testsupport::TempDir& dir,
                                         std::int32_t mode, archive_result_list* list) {
    std::int32_t status = -1;
    EXPECT_EQ(archive_save_as(model, dir.file("saved.mdl").c_str(), &status), 0);
    testsupport::write_file(dir.file("copy.mdl"), testsupport::read_file(dir.file("saved.mdl")));
    return archive_run_guarded(dir.file("copy.mdl").c_str(), mode, list);
}

// A model of the directory's file source.mdl with count entities of type 5, saved, and the copy
// of its file restored in part (its owners only): the copy's container id.
inline std::uint32_t copy_in_part(const testsupport::TempDir& dir, std::int32_t count) {
    const entitydb_test::Model model = entitydb_test::model(dir.file("source.mdl").c_str());
    for (std::int32_t n = 0; n < count; ++n) entitydb_test::make(model, 5);
    archive_result_list list = {};
    const std::uint32_t copy = saved_copy_restored(model.id, dir, RESTORE_OWNERS, &list);
    EXPECT_NE(copy, 0u);
    archive_result_clear(&list);
    EXPECT_NE(model_file_flags(copy) & MODEL_FLAG_PARTIAL, 0u);
    return copy;
}

// One directory entry of a saved file as the archive's reader gives it.
struct Entry {
    std::uint32_t owner, kind, position, parameter;
};

// The directory of a saved file through the archive's readers, in file order; the header must be
// of the current version.
inline std::vector<Entry> directory_of(const std::string& path) {
    std::vector<Entry> entries;
    const std::string scratch_name = path + ".directory";
    const std::uint32_t scratch = container_create(scratch_name.c_str(), nullptr);
    persistent_object* record = model_file_record_create(scratch);
    file_record* file = open_binary_file(path.c_str(), 0);
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return entries;
    const bool read = guard_jump([&] {
        archive_header* header = archive_header_read(file);
        EXPECT_EQ(archive_header_unit(header, ARCHIVE_AT_VERSION), ARCHIVE_VERSION_CURRENT);
        archive_directory_read(file, header, record);
        mem_free(header);
    });
    EXPECT_TRUE(read) << "code " << last_error_code();
    (void)close_binary_file_abandon(file);
    const attr_key key = model_file_directory_key();
    for (std::int32_t at = 0; at < attr_array_count(record, key); ++at) {
        persistent_object* entry = nullptr;
        attr_objects_get(record, key, at, 1, &entry);
        entries.push_back({object_word(entry, ARCHIVE_ENTRY_OWNER),
                           object_word(entry, ARCHIVE_ENTRY_KIND),
                           object_word(entry, ARCHIVE_ENTRY_POSITION),
                           object_word(entry, ARCHIVE_ENTRY_PARAMETER)});
    }
    return entries;
}

inline std::vector<std::uint32_t> kinds_of(const std::vector<Entry>& entries) {
    std::vector<std::uint32_t> kinds;
    for (const Entry& entry : entries) kinds.push_back(entry.kind);
    return kinds;
}

// A class of the tests' own, defined when first asked for: a class is defined once a process.
inline class_id test_class(const char* name, std::int32_t own_words) {
    const class_id known = class_by_name(name);
    return known != CLASS_NONE ? known : class_define(name, CLASS_NONE, own_words);
}

// One section of a test archive: its data as it follows the marker (or, in the chain form, the
// chain record). A stream section is framed as the stream callbacks frame it.
struct TestSection {
    std::int32_t kind = SECTION_ENTITIES;
    std::uint32_t owner = 0;
    std::uint32_t parameter = 0;
    std::string data;
    bool stream = true;
};

struct TestArchive {
    bool other_order = false;  // written by a machine of the other byte order
    std::uint16_t length = ARCHIVE_LENGTH_WRITTEN;
    std::string tag = "LABL01";
    std::int16_t version = ARCHIVE_VERSION_CURRENT;
    std::int16_t status_field = 0;
    std::int16_t model_kind = 0;
    std::int16_t section_word = 0;
    std::int16_t machine_code = 73;
    std::string text1 = ARCHIVE_WRITER_TEXT;
    std::string text2 = ARCHIVE_CONTENT_TEXT;
    std::string model_name = "part";
    std::string check_bytes = std::string(4, '\0');
    std::int16_t directory_form = 1;  // 0: the chain form
    // Table form.
    std::uint32_t marker = ARCHIVE_DIRECTORY_MARKER;
    std::uint32_t spare = 0;
    std::int64_t count_written = -1;  // the entry count as written (-1: the true count)
    // Chain form.
    std::vector<std::int16_t> version_record = {1, 2};
    std::int32_t version_units = -1;  // the version record's count as written (-1: its size)
    std::vector<TestSection> sections = {{SECTION_ENTITIES, 0, 0, "entities"}};
    // Table form: the writer closes every archive with its file-name section, so one follows the
    // sections above when they hold none; false leaves it out (an archive a reader refuses).
    bool file_name_section = true;
    // Filled by bytes(): where each section's data begins.
    mutable std::vector<std::int32_t> positions;
    // Chain form: moves the successor of chain record `index` (0: the header's) to this value.
    std::int32_t broken_successor_index = -1;
    std::int32_t broken_successor = 0;

    std::string bytes() const;
};

// ---- Byte helpers ------------------------------------------------------------------------------
class Out {
public:
    explicit Out(bool big_endian) : big_(big_endian) {}
    void u16(std::uint32_t value) {
        const char high = static_cast<char>((value >> 8) & 0xff);
        const char low = static_cast<char>(value & 0xff);
        bytes_ += big_ ? high : low;
        bytes_ += big_ ? low : high;
    }
    void u32(std::uint32_t value) {
        for (int k = 0; k < 4; ++k) {
            const int shift = big_ ? 24 - 8 * k : 8 * k;
            bytes_ += static_cast<char>((value >> shift) & 0xff);
        }
    }
    void raw(const std::string& bytes) { bytes_ += bytes; }
    void u32_at(std::size_t at, std::uint32_t value) {
        for (int k = 0; k < 4; ++k) {
            const int shift = big_ ? 24 - 8 * k : 8 * k;
            bytes_[at + k] = static_cast<char>((value >> shift) & 0xff);
        }
    }
    std::size_t size() const { return bytes_.size(); }
    std::string& bytes() { return bytes_; }

private:
    bool big_;
    std::string bytes_;
};

// The count of a stream section: little-endian on every machine.
inline std::string stream_framed(const std::string& data) {
    Out out(false);
    out.u32(static_cast<std::uint32_t>(data.size()));
    out.raw(data);
    return out.bytes();
}

// This machine writes least significant bytes first; the other order is the reverse.
inline bool writes_big_endian(bool other_order) {
    return other_order;
}

inline std::string TestArchive::bytes() const {
    Out out(writes_big_endian(other_order));
    // The header: 1 + length units; byte fields as bytes in either order.
    std::string header(2 + 2 * std::size_t{length}, '\0');
    {
        Out units(writes_big_endian(other_order));
        for (std::size_t unit = 0; unit < header.size() / 2; ++unit) units.u16(0);
        header = units.bytes();
    }
    const auto put16 = [&](std::size_t at, std::uint32_t value) {
        if (at + 2 > header.size()) return;
        Out unit(writes_big_endian(other_order));
        unit.u16(value);
        header.replace(at, 2, unit.bytes());
    };
    const auto put_bytes = [&](std::size_t at, const std::string& bytes) {
        for (std::size_t k = 0; k < bytes.size() && at + k < header.size(); ++k)
            header[at + k] = bytes[k];
    };
    put16(0, length);
    put_bytes(ARCHIVE_AT_TAG, tag);
    put16(ARCHIVE_AT_VERSION, static_cast<std::uint16_t>(version));
    put16(ARCHIVE_AT_STATUS, static_cast<std::uint16_t>(status_field));
    put16(ARCHIVE_AT_MODEL_KIND, static_cast<std::uint16_t>(model_kind));
    put16(ARCHIVE_AT_SECTION_WORD, static_cast<std::uint16_t>(section_word));
    put16(ARCHIVE_AT_MACHINE_CODE, static_cast<std::uint16_t>(machine_code));
    put16(ARCHIVE_AT_TEXT1_LENGTH, static_cast<std::uint32_t>(text1.size()));
    put_bytes(ARCHIVE_AT_TEXT1, text1);
    put16(ARCHIVE_AT_TEXT2_LENGTH, static_cast<std::uint32_t>(text2.size()));
    put_bytes(ARCHIVE_AT_TEXT2, text2);
    put_bytes(ARCHIVE_AT_MODEL_NAME, model_name);
    put_bytes(ARCHIVE_AT_CHECK_BYTES, check_bytes);
    put16(ARCHIVE_AT_DIRECTORY_FORM, static_cast<std::uint16_t>(directory_form));

    std::vector<TestSection> written = sections;
    if (directory_form != 0 && file_name_section &&
        std::none_of(written.begin(), written.end(),
                     [](const TestSection& section) { return section.kind == SECTION_FILE_NAME; }))
        written.push_back({SECTION_FILE_NAME, 0, 0, "part.mdl"});
    positions.assign(written.size(), 0);
    const bool old_format = version < ARCHIVE_VERSION_OLD_FORMAT;
    const auto position_units = [&](std::int32_t position, std::uint32_t& high,
                                    std::uint32_t& low) {
        high = old_format ? position / 512 : static_cast<std::uint32_t>(position) >> 16;
        low = old_format ? position % 512 : position & 0xffff;
    };
    if (directory_form != 0) {
        out.raw(header);
        const std::size_t directory_at = out.size();
        out.u32(marker);
        out.u32(count_written >= 0 ? static_cast<std::uint32_t>(count_written)
                                   : static_cast<std::uint32_t>(written.size()));
        out.u32(spare);
        for (std::size_t k = 0; k < written.size(); ++k)
            for (int word = 0; word < 4; ++word) out.u32(0);
        for (std::size_t k = 0; k < written.size(); ++k) {
            out.raw(std::string("\xC0\xD1\xF1\xED", 4));
            positions[k] = static_cast<std::int32_t>(out.size());
            out.raw(written[k].stream ? stream_framed(written[k].data) : written[k].data);
        }
        for (std::size_t k = 0; k < written.size(); ++k) {
            const std::size_t at = directory_at + 12 + 16 * k;
            out.u32_at(at, written[k].owner);
            out.u32_at(at + 4, static_cast<std::uint32_t>(written[k].kind));
            out.u32_at(at + 8, static_cast<std::uint32_t>(positions[k]));
            out.u32_at(at + 12, written[k].parameter);
        }
    } else {
        // The chain: the header's successor and each chain record's point at the next record.
        std::string body;
        Out chain(writes_big_endian(other_order));
        if (old_format) chain.u16(0);
        chain.u16(static_cast<std::uint32_t>(
            version_units >= 0 ? version_units : static_cast<std::int32_t>(version_record.size())));
        for (std::int16_t unit : version_record) chain.u16(static_cast<std::uint16_t>(unit));
        std::vector<std::size_t> record_at(written.size(), 0);  // where record k begins
        for (std::size_t k = 0; k < written.size(); ++k) {
            if (k > 0) {
                record_at[k] = header.size() + chain.size();
                chain.u16(4);
                chain.u16(static_cast<std::uint32_t>(written[k].kind));
                chain.u16(0);
                chain.u16(0);
                chain.u16(written[k].parameter);
            }
            positions[k] = static_cast<std::int32_t>(header.size() + chain.size());
            chain.raw(written[k].stream ? stream_framed(written[k].data) : written[k].data);
        }
        // Successors, once every record's place is known.
        for (std::size_t k = 0; k < written.size(); ++k) {
            std::int32_t next =
                k + 1 < written.size() ? static_cast<std::int32_t>(record_at[k + 1]) : 0;
            if (static_cast<std::int32_t>(k) == broken_successor_index) next = broken_successor;
            std::uint32_t high = 0, low = 0;
            position_units(next, high, low);
            Out pair(writes_big_endian(other_order));
            pair.u16(high);
            pair.u16(low);
            if (k == 0) {
                header.replace(ARCHIVE_AT_CHAIN_SUCCESSOR, 4, pair.bytes());
            } else {
                chain.bytes().replace(record_at[k] - header.size() + 4, 4, pair.bytes());
            }
        }
        out.raw(header);
        out.raw(chain.bytes());
    }
    out.u16(0xffff);
    return out.bytes();
}

// The file bytes with every 16-bit header unit and directory word written in the other byte
// order: what a machine of the other order writes for the same archive.
inline TestArchive in_other_order(TestArchive archive) {
    archive.other_order = !archive.other_order;
    return archive;
}

// ---- The archive opened last --------------------------------------------------------------------
// A scratch file opened as a byte unit and made the stream unit, as an archive opened by the
// binary-file layer is; the stream callbacks write a section into it and read it back from the
// start after rewind().
class StreamScratch {
public:
    StreamScratch() : dir_("st.") {
        mem_messages_register();
        path_separator_mode_set(2);
        std::int32_t status = 0;
        file_layer_start(&status);
        EXPECT_EQ(status, 0);
        counted_string name{};
        counted_set(name, dir_.file("stream"));
        const std::int32_t access = 3;  // read-write, a new file
        const std::int32_t mode = 0;
        file_unit_open(&name, &access, &mode, &unit_);
        EXPECT_GE(unit_, 0);
        stream_unit_set(unit_);
    }
    ~StreamScratch() {
        const std::int32_t dispose = 0;
        std::int32_t status = 0;
        if (unit_ >= 0) (void)file_unit_close(&unit_, &dispose, &status);
        stream_unit_set(-1);
    }
    StreamScratch(const StreamScratch&) = delete;
    StreamScratch& operator=(const StreamScratch&) = delete;

    void rewind() {
        std::int32_t status = 0;
        file_unit_rewind(&unit_, &status);
        EXPECT_EQ(status, 0);
    }
    std::int32_t unit() const { return unit_; }
    std::int32_t size() {
        std::int32_t size = 0, status = 0;
        const std::int32_t code = 6;
        file_unit_get_info(&unit_, &code, &size, &status);
        return size;
    }

private:
    testsupport::TempDir dir_;
    std::int32_t unit_ = -1;
};

// Reads everything of an archive file: the header, the name-section search, the directory and
// the stream of every section. 0 when it was read whole, else the code that refused it.
inline message_code archive_read_whole(const std::string& path) {
    file_record* file = nullptr;
    archive_header* header = nullptr;
    persistent_object* record = model_file_record_create(0);
    const bool finished = guard_jump([&] {
        file = open_binary_file(path.c_str(), 0);
        header = archive_header_read(file);
        std::int32_t found = 0;
        archive_seek_name_section(file, header, &found);
        archive_directory_read(file, header, record);
        const attr_key key = model_file_directory_key();
        for (std::int32_t k = 0; k < attr_array_count(record, key); ++k) {
            const persistent_object* entry = object_at_checked(attr_list_get(record, key, k));
            file_seek_checked(
                file, static_cast<std::int32_t>(object_word(entry, ARCHIVE_ENTRY_POSITION)));
            if (archive_stream_open(nullptr, 0) != 0) continue;
            char piece[64];
            while (archive_stream_read(nullptr, piece, sizeof piece) > 0) {
            }
            (void)archive_stream_close();
        }
    });
    const message_code code = finished ? 0 : last_error_code();
    mem_free(header);
    if (file != nullptr) close_binary_file_abandon(file);
    object_delete(record);
    return code;
}

// The codes a damaged archive may be refused with: those of the model files and the file layer,
// and the generic error of a refused value.
inline bool archive_code_acceptable(message_code code) {
    return code == 0 || code == GENERIC_ERROR_CODE ||
           (code >= FILE_STATUS_BASE && code < FILE_STATUS_BASE + 1000) ||
           (code >= ARCHIVE_NOT_MODEL_FILE && code <= ARCHIVE_VERSION_23);
}

// A small archive of sections of every reader, in either byte order and directory form.
inline TestArchive sample_archive(bool other_order, bool table) {
    TestArchive archive;
    archive.other_order = other_order;
    archive.directory_form = table ? 1 : 0;
    archive.section_word = 2;
    archive.sections = {{SECTION_ENTITIES, 0, 0, std::string(40, 'e')},
                        {SECTION_KERNEL, 0, 1, std::string(20, 'k')},
                        {SECTION_RECORDS, 0, 0, "records"},
                        {SECTION_FILE_NAME, 0, 1, "name"}};
    if (table) archive.sections.push_back({7, 99, 0, "object"});
    return archive;
}

// The live objects of every class, and the containers: what a refused restore must leave as it
// found it. (The update run before a restore may select a working set and the write barrier's
// bits differ after a rollback, so the store's dump is not compared.)
// (Classes defined during a restore stay defined: a class beyond the shorter table counts 0.)
struct StoreState {
    std::vector<std::int32_t> per_class;
    std::int32_t containers = 0;
    // Reads the counts now, into the rooms it already has (a run repeated many times reads into
    // the same ones).
    void read() {
        per_class.resize(static_cast<std::size_t>(class_count_limit()));
        store_class_counts(per_class.data(), nullptr, nullptr);
        containers = model_file_count();
    }
    bool operator==(const StoreState& other) const {
        if (containers != other.containers) return false;
        // The counts compare as blocks (a check in every run of a fuzz target); classes defined
        // after the shorter read have no objects in it.
        const bool this_shorter = per_class.size() <= other.per_class.size();
        const std::vector<std::int32_t>& shorter = this_shorter ? per_class : other.per_class;
        const std::vector<std::int32_t>& longer = this_shorter ? other.per_class : per_class;
        if (!std::equal(shorter.begin(), shorter.end(), longer.begin())) return false;
        return std::all_of(longer.begin() + static_cast<std::ptrdiff_t>(shorter.size()),
                           longer.end(), [](std::int32_t live) { return live == 0; });
    }
    std::int32_t live(std::size_t c) const { return c < per_class.size() ? per_class[c] : 0; }
};
inline StoreState store_state() {
    StoreState state;
    state.read();
    return state;
}

}  // namespace archive_testing
