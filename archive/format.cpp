// The archive format's readers: the header with its byte-order decision and version rules, the
// section directory in table and chain form, the search for the name section, and the header
// readers other subsystems call. The layout is in format.h.
#include "archive/format.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_inner.h"
#include "archive/binfile.h"
#include "archive/filenames.h"
#include "archive/host.h"
#include "runtime/filelabel.h"
#include "runtime/heap.h"
#include "runtime/machfmt.h"
#include "runtime/report.h"

// The archive header and the file label describe the same bytes through separate constants. These
// checks stop the build when one set is changed without the other.
static_assert(std::string_view(ARCHIVE_TAGS[0]) == std::string_view(FILE_LABEL_MAGIC, 4),
              "the archive's tag is the file label's magic");
static_assert(std::string_view(MODEL_FILE_HEADER_TEXT) == ARCHIVE_TAGS[0]);
// Archive offsets count bytes while the model-file constants count 16-bit units, hence the
// division by 2.
static_assert(ARCHIVE_AT_VERSION / 2 == MODEL_FILE_HEADER_VERSION_UNIT);
static_assert(ARCHIVE_AT_STATUS / 2 == MODEL_FILE_HEADER_STATUS_UNIT);
static_assert(ARCHIVE_AT_DIRECTORY_FORM / 2 == MODEL_FILE_HEADER_DIRECTORY_FORM_UNIT);
static_assert(ARCHIVE_HEADER_UNITS == MODEL_FILE_HEADER_UNITS);
// Archive offsets count from the length unit at the start of the header, so they lie two bytes
// above the label's.
static_assert(ARCHIVE_AT_TEXT1 == FILE_LABEL_AT_TEXT1 + 2 &&
              ARCHIVE_AT_TEXT2 == FILE_LABEL_AT_TEXT2 + 2);

namespace {

constexpr std::int32_t CHAIN_RECORD_UNITS = 4;  // kind, successor high and low, parameter

// Exchanges the two bytes of a unit: 0x000C becomes 0x0C00, and a second call restores it.
std::uint16_t swapped(std::uint16_t value) {
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

// The running machine's format, and one that differs from it in byte order (or in character
// code) only.
const machine_format& running_format() {
    return machine_format_table()[machine_format_native_index()];
}
// Finds the table row whose byte order and character code each differ from the running format
// exactly as asked, with both floating-point formats equal, so a conversion between the two
// touches nothing else. The result points into the table and is not to be freed. It is an error
// when no row fits.
const machine_format* format_differing(bool byte_order, bool character_set) {
    const machine_format& running = running_format();
    const machine_format* table = machine_format_table();
    for (std::int32_t index = 0; index < MACHINE_FORMAT_COUNT; ++index) {
        const machine_format& candidate = table[index];
        if ((candidate.byte_order != running.byte_order) == byte_order &&
            (candidate.character_set != running.character_set) == character_set &&
            candidate.single_format == running.single_format &&
            candidate.double_format == running.double_format)
            return &candidate;
    }
    report_error(__FILE__, __LINE__, "no machine format differs from this one in %s only",
                 byte_order ? "byte order" : "character code");
}

// Selects the conversion from the file's format to the running one for every read after this.
void file_format_select(bool other_order) {
    // With the running format on both sides nothing is converted. The selection is not tied to a
    // file: the next header read replaces it, so reads of two archives of different byte order
    // must not be mixed without selecting again.
    const machine_format& running = running_format();
    (void)data_format_select(other_order ? format_differing(true, false) : &running, &running);
}

std::string translated_name(const file_record* file) {
    return archive_inner::shown_name(file_record_display_name(file));
}

// Compares four bytes without a terminator, so the tag can be tested where it lies in the header.
bool tag_is(const char* tag, const char (&tags)[2][5]) {
    return std::memcmp(tag, tags[0], 4) == 0 || std::memcmp(tag, tags[1], 4) == 0;
}

// The tag as read, or after translation from the other character code.
void tag_check(const archive_header& header) {
    const char* tag = archive_header_bytes(&header, ARCHIVE_AT_TAG);
    if (tag_is(tag, ARCHIVE_TAGS)) return;
    machine_format saved_source{}, saved_target{};
    // The file's conversion must be back in place for the reads that follow the header, so it is
    // saved here and restored before the result is judged, which covers the error path too.
    data_format_save(&saved_source, &saved_target);
    (void)data_format_select(format_differing(header.other_order != 0, true), &running_format());
    // Works on a copy: the header keeps the tag as read, and the message shows those bytes.
    char translated[4];
    std::memcpy(translated, tag, 4);
    convert_chars(4, translated);
    (void)data_format_select(&saved_source, &saved_target);
    if (!tag_is(translated, ARCHIVE_TAGS_TRANSLATED))
        report_error_code(__FILE__, __LINE__, ARCHIVE_NOT_ARCHIVE,
                          "no archive: the format tag is %02x %02x %02x %02x",
                          static_cast<unsigned char>(tag[0]), static_cast<unsigned char>(tag[1]),
                          static_cast<unsigned char>(tag[2]), static_cast<unsigned char>(tag[3]));
}

// The byte fields keep the bytes the file holds: the conversion of their units is undone.
void byte_fields_restore(archive_header& header) {
    // Reading the header as 16-bit units swapped each pair of bytes, which is right for numbers
    // but turns the text "AB" into "BA". Swapping the units of these fields again restores the
    // file's order. Offsets and lengths must be even, since the loop goes by whole units. Call it
    // once, and only for a file of the other byte order.
    static constexpr std::int32_t fields[][2] = {{ARCHIVE_AT_TEXT1, ARCHIVE_TEXT_BYTES},
                                                 {ARCHIVE_AT_TEXT2, ARCHIVE_TEXT_BYTES},
                                                 {ARCHIVE_AT_MODEL_NAME, ARCHIVE_MODEL_NAME_BYTES},
                                                 {ARCHIVE_AT_CHECK_BYTES, 4}};
    for (const auto& field : fields)
        for (std::int32_t unit = field[0] / 2; unit < (field[0] + field[1]) / 2; ++unit)
            header.units[unit] =
                static_cast<std::int16_t>(swapped(static_cast<std::uint16_t>(header.units[unit])));
}

// Accepts two exact patterns and otherwise chooses between two errors. A 0x0D with a 0xFF anywhere
// after it means the marked pattern was shifted or altered: 0D 00 00 FF matches with cr 0 and ff 3
// and is transfer damage. 00 00 FF 00 has no 0x0D and is plain damage.
void check_bytes_check(const archive_header& header) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(
        archive_header_bytes(&header, ARCHIVE_AT_CHECK_BYTES));
    static constexpr unsigned char clean[4] = {0, 0, 0, 0};
    static constexpr unsigned char marked[4] = {0x0D, 0x00, 0xFF, 0x00};
    if (std::memcmp(bytes, clean, 4) == 0 || std::memcmp(bytes, marked, 4) == 0) return;
    // A transfer that treated the file as text changed the bytes around the carriage return.
    for (int cr = 0; cr < 4; ++cr)
        for (int ff = cr + 1; ff < 4; ++ff)
            if (bytes[cr] == 0x0D && bytes[ff] == 0xFF)
                report_error_code(__FILE__, __LINE__, ARCHIVE_TRANSFER_DAMAGE,
                                  "the check bytes %02x %02x %02x %02x were changed in a transfer",
                                  bytes[0], bytes[1], bytes[2], bytes[3]);
    report_error_code(__FILE__, __LINE__, ARCHIVE_DAMAGED,
                      "the check bytes %02x %02x %02x %02x are damaged", bytes[0], bytes[1],
                      bytes[2], bytes[3]);
}

// The order of the tests decides which error a file with several faults gets; the byte-order test
// comes first, so an old file of the other order is reported as that whatever else is wrong. Later
// steps depend on the result: old_format, set only when every test has passed, selects how file
// positions are computed and whether the chain form has a block to skip.
void version_check(const archive_header& header, file_record* file) {
    const std::int32_t version = archive_header_unit(&header, ARCHIVE_AT_VERSION);
    if (header.other_order != 0 && version < ARCHIVE_VERSION_OLD_FORMAT)
        report_error_code(__FILE__, __LINE__, ARCHIVE_OLD_OTHER_ORDER,
                          "%s is of version %d from a machine of the other byte order",
                          translated_name(file).c_str(), version);
    if (version > ARCHIVE_VERSION_CURRENT)
        report_error_code(__FILE__, __LINE__, ARCHIVE_VERSION_TOO_NEW,
                          "format version %d is newer than this program reads", version);
    if (version < 1)
        report_error_code(__FILE__, __LINE__, ARCHIVE_DAMAGED, "format version %d", version);
    if (version == 15)
        report_error_code(__FILE__, __LINE__, ARCHIVE_VERSION_15, "format version 15");
    const std::int32_t old_value = archive_header_unit(&header, ARCHIVE_AT_MACHINE_CODE);
    // Applies to versions 11 to 14 only: version 12 with the value 0 is refused here, while
    // version 10 with the same value goes on.
    if (version >= 11 && version <= 14 && old_value <= 0)
        report_error_code(__FILE__, __LINE__, ARCHIVE_BAD_OLD_VALUE,
                          "version %d with a header value of %d", version, old_value);
    if (version == 23)
        report_error_code(__FILE__, __LINE__, ARCHIVE_VERSION_23, "%s is of format version 23",
                          translated_name(file).c_str());
    // Needs the bytes in file order, so byte_fields_restore must have run for a file of the other
    // order.
    if (version >= 18) check_bytes_check(header);
    const std::int32_t form = archive_header_unit(&header, ARCHIVE_AT_DIRECTORY_FORM);
    // Form 0 is the chain and any other value the table, as archive_directory_read decides.
    if (version >= 22 && (form < 0 || form > 2))
        report_error_code(__FILE__, __LINE__, ARCHIVE_DAMAGED, "directory form %d", form);
    file->old_format = version < ARCHIVE_VERSION_OLD_FORMAT ? 1 : 0;
}

// Bytes of the file after the current position.
std::int32_t bytes_left(file_record* file) {
    return file_size_checked(file) - file_tell_checked(file);
}

// Reads one unit at the current position through the selected conversion. The result is signed, so
// a stored count above 32767 comes out negative and is refused by units_check.
std::int32_t unit_read(file_record* file) {
    std::int16_t unit = 0;
    file_read_int16_checked(file, 1, &unit);
    return unit;
}

// A count of units about to be read or skipped must fit in the rest of the file.
void units_check(file_record* file, std::int32_t count, const char* what) {
    // Called before memory is taken or units are skipped, so a damaged count cannot ask for more
    // than the file holds. With 7 bytes left at most 3 units pass, because an odd last byte makes
    // no unit.
    if (count < 0 || count > bytes_left(file) / 2)
        report_error_code(__FILE__, __LINE__, ARCHIVE_DAMAGED, "%s of %d units at %d", what, count,
                          file_tell_checked(file));
}

// One table entry is read straight into this struct as four 32-bit words, so the fields must keep
// the order of the file and nothing may be added between them.
struct EntryWords {
    std::uint32_t owner;
    std::uint32_t kind;
    std::uint32_t position;
    std::uint32_t parameter;
};

// The table form: the head, then n entries; n and every position are checked against the file.
std::vector<EntryWords> table_read(file_record* file, persistent_object* record) {
    std::uint32_t head[3] = {};
    // The head is three 32-bit words, 12 bytes: the marker, the number of entries and a word kept
    // in the record.
    if (bytes_left(file) < static_cast<std::int32_t>(sizeof head))
        report_error_code(__FILE__, __LINE__, ARCHIVE_DAMAGED, "the directory is cut short");
    file_read_int32_checked(file, 3, head);
    if (head[0] != ARCHIVE_DIRECTORY_MARKER)
        report_error(__FILE__, __LINE__, "the directory begins with %u, not its marker", head[0]);
    const std::int32_t size = file_size_checked(file);
    // An entry takes 16 bytes, so with 100 bytes left at most 6 entries are possible. The test
    // must come before the vector is sized from this count.
    if (head[1] > static_cast<std::uint32_t>(bytes_left(file) / 16))
        report_error_code(__FILE__, __LINE__, ARCHIVE_DAMAGED,
                          "a directory of %u entries in %d bytes", head[1], bytes_left(file));
    // Callers that only search or check pass no record, and the word is then dropped.
    if (record != nullptr) object_word_set(record, MODEL_FILE_SPARE, head[2]);
    std::vector<EntryWords> entries(head[1]);
    for (EntryWords& entry : entries) {
        file_read_int32_checked(file, 4, &entry);
        // A position equal to the size passes. The bound also keeps later casts of the position to
        // a signed 32-bit value from overflowing.
        if (entry.position > static_cast<std::uint32_t>(size))
            report_error_code(__FILE__, __LINE__, ARCHIVE_DAMAGED,
                              "a section of kind %u at %u, past the end %d", entry.kind,
                              entry.position, size);
    }
    return entries;
}

// The end record of a table-form archive: the file-name section (the path the model was saved
// under, a stream: a 32-bit little-endian count and that many bytes) and the end unit -1 that
// closes the file. A file cut anywhere inside it, whose last unit is not the end unit, or whose
// directory names no file-name section, is damaged: what it held past the cut is unknown. The
// file's position is left where it was.
void end_record_check(file_record* file, const std::vector<EntryWords>& entries) {
    const std::int32_t size = file_size_checked(file);
    const std::int32_t resume = file_tell_checked(file);
    if (size < 2)
        report_error_code(__FILE__, __LINE__, ARCHIVE_DAMAGED, "%d bytes: no end unit", size);
    // The end unit takes the last two bytes, so in a file of 1000 bytes it lies at 998. It is read
    // through the selected conversion, like the header's units.
    file_seek_checked(file, size - 2);
    const std::int32_t last = unit_read(file);
    if (last != ARCHIVE_END_UNIT)
        report_error_code(__FILE__, __LINE__, ARCHIVE_DAMAGED,
                          "the file ends at %d with %d, not the end unit", size, last);
    const bool named = std::any_of(entries.begin(), entries.end(), [](const EntryWords& entry) {
        return entry.kind == SECTION_FILE_NAME;
    });
    if (!named)
        report_error_code(__FILE__, __LINE__, ARCHIVE_DAMAGED,
                          "the directory of %d entries has no file-name section",
                          static_cast<std::int32_t>(entries.size()));
    // Every file-name section is checked, not just the first one.
    for (const EntryWords& entry : entries) {
        if (entry.kind != SECTION_FILE_NAME) continue;
        // Held in 64 bits so that adding the count's 4 bytes cannot overflow.
        const std::int64_t stream_at = entry.position;
        if (stream_at + 4 > size - 2)
            report_error_code(__FILE__, __LINE__, ARCHIVE_DAMAGED,
                              "the file-name section at %u is cut short (the file has %d bytes)",
                              entry.position, size);
        file_seek_checked(file, static_cast<std::int32_t>(stream_at));
        unsigned char count_bytes[4] = {};
        file_read_bytes_checked(file, 4, count_bytes);
        // Built from single bytes, so the result does not depend on the selected conversion. The
        // top byte is made unsigned before the shift, because a value of 0x80 or more would not
        // fit a signed int.
        const std::uint32_t count = count_bytes[0] | count_bytes[1] << 8 | count_bytes[2] << 16 |
                                    static_cast<std::uint32_t>(count_bytes[3]) << 24;
        // The text must end before the end unit. With a size of 1000 and a section at 980, the
        // count takes 980 to 983 and 998 - 980 - 4 leaves 14 bytes; 15 is refused. The test above
        // ensures that this difference is not negative.
        if (count > static_cast<std::uint64_t>(size - 2 - stream_at - 4))
            report_error_code(__FILE__, __LINE__, ARCHIVE_DAMAGED,
                              "a file-name section of %u bytes at %u, past the end unit at %d",
                              count, entry.position, size - 2);
    }
    file_seek_checked(file, resume);
}

// A chain record at the current position: its kind, successor and parameter. The successor
// must lie after the record and inside the file.
struct ChainRecord {
    std::int32_t kind;
    std::int32_t successor;
    std::int32_t parameter;
};
// Reads the length and then the whole record, including units past the four used here. The file is
// thus left just after the record, where the section's data begin, and both walkers of the chain
// use that position.
ChainRecord chain_record_read(file_record* file) {
    const std::int32_t count = unit_read(file);
    if (count < CHAIN_RECORD_UNITS)
        report_error_code(__FILE__, __LINE__, ARCHIVE_DAMAGED, "a chain record of %d units", count);
    units_check(file, count, "a chain record");
    std::vector<std::int16_t> units(static_cast<std::size_t>(count));
    file_read_int16_checked(file, count, units.data());
    ChainRecord chain{};
    chain.kind = units[0];
    chain.successor = file_position_from_words(file, &units[1]);
    // The parameter is unsigned: a stored -1 is 65535.
    chain.parameter = static_cast<std::uint16_t>(units[3]);
    return chain;
}

// Every step must go strictly forward, which also ends both loops over a chain: a record that
// points to itself, say from 500 to 500, or back to an earlier one is refused.
void successor_check(file_record* file, std::int32_t current, std::int32_t successor) {
    if (successor <= current || successor > file_size_checked(file))
        report_error_code(__FILE__, __LINE__, ARCHIVE_DAMAGED,
                          "a chain goes from %d to %d (the file has %d bytes)", current, successor,
                          file_size_checked(file));
}

// The chain form; the version record's flavour goes into the header's directory form.
std::vector<EntryWords> chain_read(file_record* file, archive_header* header) {
    if (file->old_format != 0) {
        const std::int32_t skipped = unit_read(file);
        units_check(file, skipped, "the skipped block");
        file_skip_int16_checked(file, skipped);
    }
    // The record is one or two units long: the first must be 1, and the second, when present, is
    // the flavour.
    const std::int32_t version_units = unit_read(file);
    if (version_units != 1 && version_units != 2)
        report_error_code(__FILE__, __LINE__, ARCHIVE_BAD_VERSION_RECORD,
                          "a version record of %d units", version_units);
    std::int16_t version_record[2] = {};
    file_read_int16_checked(file, version_units, version_record);
    if (version_record[0] != 1)
        report_error(__FILE__, __LINE__, "the version record begins with %d", version_record[0]);
    if (version_units == 2) {
        if (version_record[1] != 1 && version_record[1] != 2)
            report_error(__FILE__, __LINE__, "directory flavour %d in %s", version_record[1],
                         file_record_display_name(file));
        // Overwrites the unit that marked this archive as chain form, so a caller that still needs
        // the form must take it before this call.
        header->units[ARCHIVE_AT_DIRECTORY_FORM / 2] = version_record[1];
    }
    std::vector<EntryWords> entries;
    std::int32_t current = file_tell_checked(file);
    entries.push_back({0, SECTION_ENTITIES, static_cast<std::uint32_t>(current), 0});
    std::int32_t successor =
        file_position_from_words(file, &header->units[ARCHIVE_AT_CHAIN_SUCCESSOR / 2]);
    // Successors only go forward, so the chain ends within the file.
    while (successor != 0) {
        successor_check(file, current, successor);
        file_seek_checked(file, successor);
        current = successor;
        const ChainRecord chain = chain_record_read(file);
        if (chain.kind < SECTION_KERNEL || chain.kind > SECTION_OWNERS)
            report_error_code(__FILE__, __LINE__, ARCHIVE_DAMAGED, "a chain record of kind %d",
                              chain.kind);
        // For these kinds the record's fourth unit is ignored and the entry gets 0.
        const bool no_parameter = chain.kind == SECTION_RECORDS ||
                                  chain.kind == SECTION_CONTAINERS || chain.kind == SECTION_OWNERS;
        // A kernel record with parameter 0 gives no entry, but its successor is still followed.
        if (chain.kind != SECTION_KERNEL || chain.parameter != 0)
            entries.push_back({0, static_cast<std::uint32_t>(chain.kind),
                               static_cast<std::uint32_t>(file_tell_checked(file)),
                               no_parameter ? 0u : static_cast<std::uint32_t>(chain.parameter)});
        successor = chain.successor;
    }
    return entries;
}

// Positions the file just after the header.
void past_header(file_record* file, const archive_header* header) {
    // The stored length leaves out the length unit itself, hence the 1: a header of 12 units takes
    // 13 units, 26 bytes. The stored length is used and not the kept one, so a header longer than
    // the struct is skipped whole.
    file_rewind_checked(file);
    units_check(file, header->stored_length + 1, "the header");
    file_skip_int16_checked(file, header->stored_length + 1);
}

}  // namespace

// The offset is in bytes from the length unit and must be even: offset 24 is units[12]. The value
// is sign-extended.
std::int32_t archive_header_unit(const archive_header* header, std::int32_t offset) {
    return header->units[offset / 2];
}

// Points into the header, so the result lives only as long as the header does and is not
// terminated.
const char* archive_header_bytes(const archive_header* header, std::int32_t offset) {
    return reinterpret_cast<const char*>(header->units) + offset;
}

// The file must stand at its start. The first unit is read unconverted, and its size tells the
// byte order; the matching conversion is then selected and stays in force after the return, for
// the directory and the sections. The new header is the caller's to free with mem_free. Any
// failure raises an error, so the result is not null.
archive_header* archive_header_read(file_record* file) {
    file_format_select(false);
    const auto first = static_cast<std::uint16_t>(unit_read(file));
    bool other_order = false;
    std::uint16_t length = first;
    if (first >= ARCHIVE_SWAPPED_LIMIT) {
        // Too large to be a length in this byte order, so the other order is tried: 0x0C00 becomes
        // 12. If the swapped value is still too large, neither reading makes sense and the file is
        // no archive.
        length = swapped(first);
        other_order = true;
        if (length >= ARCHIVE_SWAPPED_LIMIT)
            report_error_code(__FILE__, __LINE__, ARCHIVE_NOT_ARCHIVE,
                              "no archive: its first unit is %u in either byte order", first);
    }
    file_format_select(other_order);
    // Lengths from 1 to 12 and those of at least ARCHIVE_LENGTH_WRITTEN are accepted; zero and the
    // values between are not.
    if (length < 1 || (length > 12 && length < ARCHIVE_LENGTH_WRITTEN))
        report_error_code(__FILE__, __LINE__, ARCHIVE_NOT_ARCHIVE,
                          "no archive: a header of %u units", length);
    // Zeroed, so a field that lies past the end of a short header reads as 0.
    auto* header = static_cast<archive_header*>(mem_calloc(1, sizeof(archive_header)));
    header->stored_length = length;
    header->other_order = other_order ? 1 : 0;
    // Units beyond the struct are not kept; stored_length still holds the full length for
    // past_header.
    const std::int32_t kept = std::min<std::int32_t>(length, ARCHIVE_HEADER_UNITS - 1);
    header->units[0] = static_cast<std::int16_t>(kept);
    if (!guard_cleanup([&] {
            file_read_int16_checked(file, kept, &header->units[1]);
            // Must come before the checks, because version_check looks at the check bytes in file
            // order.
            if (other_order) byte_fields_restore(*header);
            tag_check(*header);
            version_check(*header, file);
        })) {
        // The header is not yet the caller's, so it is freed here before the error goes on.
        mem_free(header);
        error_reraise();
    }
    return header;
}

// Fills a whole header as it begins a new archive: fields not set here are zero. The buffer must
// hold ARCHIVE_HEADER_UNITS units, since all of them are copied.
void archive_header_template(std::int16_t* units) {
    archive_header header{};
    auto* bytes = reinterpret_cast<char*>(header.units);
    header.units[0] = ARCHIVE_LENGTH_WRITTEN;
    std::memcpy(bytes + ARCHIVE_AT_TAG, FILE_LABEL_MAGIC, sizeof FILE_LABEL_MAGIC);
    header.units[ARCHIVE_AT_VERSION / 2] = ARCHIVE_VERSION_CURRENT;
    // The row of the machine format table plus 64, so row 3 gives 67.
    header.units[ARCHIVE_AT_MACHINE_CODE / 2] =
        static_cast<std::int16_t>(64 + machine_format_native_index());
    // The length is stored without a terminator. The text is not cut to its field, so the
    // constants passed below must fit.
    const auto text_put = [&](std::int32_t length_at, std::int32_t at, const char* text) {
        header.units[length_at / 2] = static_cast<std::int16_t>(std::strlen(text));
        std::memcpy(bytes + at, text, std::strlen(text));
    };
    text_put(ARCHIVE_AT_TEXT1_LENGTH, ARCHIVE_AT_TEXT1, ARCHIVE_WRITER_TEXT);
    text_put(ARCHIVE_AT_TEXT2_LENGTH, ARCHIVE_AT_TEXT2, ARCHIVE_CONTENT_TEXT);
    // A form other than 0 announces a table directory.
    header.units[ARCHIVE_AT_DIRECTORY_FORM / 2] = 1;
    std::memcpy(units, header.units, sizeof header.units);
}

// The template is handed over in the unit layout that the assertions at the top tie to the
// model-file constants.
void model_files_start() {
    record_layouts_init();
    host_callbacks_init();
    std::int16_t units[ARCHIVE_HEADER_UNITS];
    archive_header_template(units);
    model_file_header_template_set(units, ARCHIVE_HEADER_UNITS);
}

void archive_directory_read(file_record* file, archive_header* header, persistent_object* record) {
    past_header(file, header);
    // Taken before the read: chain_read may store 1 or 2 in this same header unit, and testing it
    // again afterwards would send a chain archive through the end-record check.
    const bool table = archive_header_unit(header, ARCHIVE_AT_DIRECTORY_FORM) != 0;
    const std::vector<EntryWords> entries =
        table ? table_read(file, record) : chain_read(file, header);
    if (table) end_record_check(file, entries);
    // Without a record the call only reads and checks the directory, raising an error for a
    // damaged one.
    if (record == nullptr) return;
    const attr_key key = model_file_directory_key();
    // Sized once to the number of entries, which are then set by index in the order they were
    // read.
    attr_array_resize(record, key, static_cast<std::int32_t>(entries.size()));
    for (std::size_t index = 0; index < entries.size(); ++index) {
        persistent_object* entry = object_create(archive_entry_class());
        const EntryWords& words = entries[index];
        object_word_set(entry, ARCHIVE_ENTRY_OWNER, words.owner);
        object_word_set(entry, ARCHIVE_ENTRY_KIND, words.kind);
        object_word_set(entry, ARCHIVE_ENTRY_POSITION, words.position);
        object_word_set(entry, ARCHIVE_ENTRY_PARAMETER, words.parameter);
        attr_objects_set(record, key, static_cast<std::int32_t>(index), 1, &entry);
        // Only entries with owner 0 are registered with the record; the others are found through
        // the array alone.
        if (words.owner == 0) archive_entry_register(record, entry);
    }
}

std::int32_t archive_seek_name_section(file_record* file, const archive_header* header,
                                       std::int32_t* result) {
    // A private record on the file's unit: the search leaves the file's own record alone.
    file_record search = *file;
    search.display_name = file->display_name;
    // Derived from the header passed in, so the search does not depend on whether the file's own
    // record has been set up.
    search.old_format =
        archive_header_unit(header, ARCHIVE_AT_VERSION) < ARCHIVE_VERSION_OLD_FORMAT ? 1 : 0;
    *result = 1;
    // A return inside this block ends only the search and counts as finished. The result is then
    // 1, unless a file-name section with a parameter other than 0 was found, which makes it 0.
    const bool finished = guard_jump([&] {
        past_header(&search, header);
        if (archive_header_unit(header, ARCHIVE_AT_DIRECTORY_FORM) != 0) {
            for (const EntryWords& entry : table_read(&search, nullptr)) {
                // The first file-name section decides: with parameter 0 the search ends with 1 and
                // without a seek.
                if (entry.kind != SECTION_FILE_NAME) continue;
                if (entry.parameter != 0) {
                    file_seek_checked(&search, static_cast<std::int32_t>(entry.position));
                    *result = 0;
                }
                return;
            }
            return;
        }
        // A section word of 1 or less ends the search before the chain is touched.
        if (archive_header_unit(header, ARCHIVE_AT_SECTION_WORD) <= 1) return;
        std::int32_t current = file_tell_checked(&search);
        std::int32_t successor =
            file_position_from_words(&search, &header->units[ARCHIVE_AT_CHAIN_SUCCESSOR / 2]);
        while (successor != 0) {
            successor_check(&search, current, successor);
            file_seek_checked(&search, successor);
            current = successor;
            const ChainRecord chain = chain_record_read(&search);
            if (chain.kind == SECTION_FILE_NAME) {
                // No seek is needed, since chain_record_read has left the file at the start of the
                // section's data.
                if (chain.parameter != 0) *result = 0;
                return;
            }
            successor = chain.successor;
        }
    });
    if (finished) return *result;
    const message_code code = last_error_code();
    // File-layer failures become a negative status for the caller and count as handled: 640172
    // gives -172. Any other error, such as that of a damaged chain, is raised again.
    if (code >= FILE_STATUS_BASE && code <= FILE_STATUS_BASE + 999) {
        error_mark_handled();
        *result = FILE_STATUS_BASE - code;
        return *result;
    }
    error_reraise();
}

// ---- Header readers for other subsystems -----------------------------------------------------

std::int32_t file_position_from_words(const file_record* file, const std::int16_t* words) {
    // The words are taken as unsigned, so a stored -1 counts as 65535. With 2 and 10, an
    // old-format file gives 2 * 512 + 10 = 1034, a newer one 2 * 65536 + 10 = 131082. The sum is
    // made in 64 bits because two large words exceed 32 signed bits.
    const std::int64_t high = static_cast<std::uint16_t>(words[0]);
    const std::int64_t low = static_cast<std::uint16_t>(words[1]);
    const std::int64_t position = file->old_format != 0 ? high * 512 + low : high * 65536 + low;
    // Beyond the 32-bit positions of the file layer: past the end of any file.
    return static_cast<std::int32_t>(std::min<std::int64_t>(position, INT32_MAX));
}

// Element 0 of the result is the count and the values follow, so a count of 3 takes 8 bytes and a
// count of 0 still gives an array of one element. The array is the caller's to free with mem_free.
std::int16_t* file_read_counted_shorts(file_record* file) {
    const std::int32_t count = unit_read(file);
    units_check(file, count, "a counted array");
    auto* array = static_cast<std::int16_t*>(mem_alloc((count + 1) * 2));
    array[0] = static_cast<std::int16_t>(count);
    // Should the read fail, the array has no owner yet and is freed before the error is raised
    // again.
    if (!guard_cleanup([&] { file_read_int16_checked(file, count, array + 1); })) {
        mem_free(array);
        error_reraise();
    }
    return array;
}

// Answers a new text that the caller frees. It is null when opening gives no file, when the
// archive is of the old format or when its header is too short; a file that is no valid archive
// raises an error.
char* file_header_text(const char* file_name) {
    file_record* file = open_binary_file(file_name, 0);
    if (file == nullptr) return nullptr;
    char* text = nullptr;
    if (!guard_cleanup([&] {
            archive_header* header = archive_header_read(file);
            // The name lies in bytes 304 to 403 of the header: a header that ends before them
            // holds none.
            const bool holds =
                header->stored_length * 2 + 2 >= ARCHIVE_AT_MODEL_NAME + ARCHIVE_MODEL_NAME_BYTES;
            // old_format has been set by the version check inside archive_header_read. The name
            // ends at byte 404, so the header needs a stored length of at least 201 units.
            if (file->old_format == 0 && holds) {
                const char* name = archive_header_bytes(header, ARCHIVE_AT_MODEL_NAME);
                // A name may fill all 100 bytes without a terminator, so the search for its end is
                // bounded.
                text = mem_strndup(
                    name, static_cast<std::int32_t>(strnlen(name, ARCHIVE_MODEL_NAME_BYTES)));
            }
            mem_free(header);
        })) {
        // On failure the text is freed and the file closed before the error goes on, so the caller
        // has nothing to release.
        mem_free(text);
        close_binary_file_abandon(file);
        error_reraise();
    }
    close_binary_file_normal(file);
    return text;
}
