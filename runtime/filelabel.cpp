// File labels: reading and writing the parts of the 304-byte label through kind-1 units, and the
// by-name forms that open a file for one part. The layout is in filelabel.h.
#include "runtime/filelabel.h"

#include <algorithm>

#include "runtime/fileunit_inner.h"
#include "runtime/machfmt.h"

using namespace fileunit_inner;

namespace {

// Exchanges the low two bytes and drops the rest, so 0x0200 becomes 0x0002. The result is
// unsigned, 0 to 65535, and does not depend on the selected formats.
std::int32_t swap16(std::int32_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    return static_cast<std::uint16_t>((bits >> 8) | (bits << 8));
}

// The conversion from the label's machine format to the native one, selected for the length of
// one label call; the previous selection comes back at the end.
class FormatSelection {
public:
    FormatSelection() { data_format_save(&saved_source_, &saved_target_); }
    // Restoring in the destructor covers every early return of a label call, so a failed transfer
    // does not leave the label's format selected for other reads.
    ~FormatSelection() { (void)data_format_select(&saved_source_, &saved_target_); }
    FormatSelection(const FormatSelection&) = delete;
    FormatSelection& operator=(const FormatSelection&) = delete;

    // The label's format is the source and the native one the target. The index must be a valid
    // one from file_label_format_of_code, as it goes into the table unchecked.
    void select(std::int32_t format) {
        const machine_format* table = machine_format_table();
        (void)data_format_select(&table[format], &table[machine_format_native_index()]);
    }
    // A 16-bit field as the file holds it, in native form (and back: the swap is its own inverse).
    static std::int32_t convert(std::int32_t value) {
        // The result is zero-extended: a stored -1 comes back as 65535. A caller that needs the
        // sign casts to 16 bits again, as transfer_text does for its length.
        auto field = static_cast<std::int16_t>(value);
        swap_bytes16(&field);
        return static_cast<std::uint16_t>(field);
    }

private:
    machine_format saved_source_{};
    machine_format saved_target_{};
};

// One label call on a kind-1 unit: positions, 16-bit reads and writes, and going back to where
// the unit stood.
class LabelCursor {
public:
    // Remembers where the unit stood, so that a caller reading the file in sequence can go on
    // after the label call. The unit must stay open until the cursor is destroyed, because the
    // destructor moves it back.
    explicit LabelCursor(file_unit* unit) : unit_(unit), remembered_(unit->position) {}
    ~LabelCursor() { (void)file_unit_set_position(unit_, remembered_); }
    LabelCursor(const LabelCursor&) = delete;
    LabelCursor& operator=(const LabelCursor&) = delete;

    // An offset past the end of a short file is refused without touching the unit: the unit
    // would otherwise keep the failure and refuse to go back to where it stood.
    std::int32_t go(std::int32_t offset) {
        // The unsigned comparison also refuses negative offsets, which turn into very large
        // values. An offset equal to the size is accepted; the read that follows then finds no
        // data.
        if (static_cast<std::uint32_t>(offset) > unit_->size) return FILE_BEYOND_SIZE;
        return file_unit_set_position(unit_, static_cast<std::uint32_t>(offset));
    }
    std::int32_t read(void* bytes, std::int32_t count) {
        return file_unit_read_buffered(unit_->unit, count, bytes);
    }
    std::int32_t write(const void* bytes, std::int32_t count) {
        return file_unit_write_buffered(unit_->unit, count, bytes);
    }
    // A 16-bit field as stored (native byte order of this machine, not yet converted).
    std::int32_t read16(std::int32_t& value) {
        // Starts at 0 so that a failed read hands back a defined value; callers still have to test
        // the status, which is negative on failure.
        std::uint16_t field = 0;
        const std::int32_t got = read(&field, 2);
        value = field;
        return got;
    }
    // Expects a value already converted to the label's format and stores only its low 16 bits.
    std::int32_t write16(std::int32_t value) {
        const auto field = static_cast<std::uint16_t>(value);
        return write(&field, 2);
    }

private:
    file_unit* unit_;
    std::uint32_t remembered_;
};

// Reads or writes one text part: its length, then all 132 bytes of its field.
std::int32_t transfer_text(LabelCursor& cursor, bool write, counted_string& text) {
    if (write) {
        // Tested before the first write, so a text that is too long leaves the label unchanged.
        if (too_long(text)) return FILE_INFO_TOO_LONG;
        // The zero fill makes the whole field defined: a text of 5 characters is followed by 127
        // zero bytes, and nothing of a longer earlier text stays behind it.
        char field[FILE_NAME_MAX] = {};
        std::memcpy(field, text.text, static_cast<std::size_t>(text.length));
        std::int32_t status = cursor.write16(FormatSelection::convert(text.length));
        if (status >= 0) status = cursor.write(field, FILE_NAME_MAX);
        return status;
    }
    std::int32_t stored = 0;
    std::int32_t status = cursor.read16(stored);
    if (status < 0) return status;
    // The cast brings back the sign that convert removed, so a stored 0xFFFF is -1 and is refused
    // below instead of counting as 65535.
    const std::int32_t length = static_cast<std::int16_t>(FormatSelection::convert(stored));
    // A length from the file goes into a 132-character field only when it fits.
    if (length < 0 || length > FILE_NAME_MAX) return FILE_NO_LABEL;
    // Read into a local field first, so the caller's text keeps its old contents and length when
    // the read fails.
    char field[FILE_NAME_MAX];
    status = cursor.read(field, FILE_NAME_MAX);
    if (status < 0) return status;
    std::memcpy(text.text, field, FILE_NAME_MAX);
    text.length = length;
    return 0;
}

// The one part of `part` at its offset. A failed positioning is reported as `skipped`.
std::int32_t transfer_part(LabelCursor& cursor, std::int32_t part, bool write,
                           file_info_record& info, bool& skipped) {
    static constexpr std::int32_t offsets[] = {0, FILE_LABEL_AT_VALUE, FILE_LABEL_AT_TEXT1,
                                               FILE_LABEL_AT_TEXT2, FILE_LABEL_AT_STAMP};
    // Expects exactly one part bit; any value other than the first three is taken as the stamp.
    // Entry 0 of the offsets is never selected.
    const std::int32_t index = part == FILE_LABEL_PART_VALUE   ? 1
                               : part == FILE_LABEL_PART_TEXT1 ? 2
                               : part == FILE_LABEL_PART_TEXT2 ? 3
                                                               : 4;
    // A part that cannot be reached is not a failure here: nothing is moved, the result is 0, and
    // on reading the part's bit in info.flags is not set.
    skipped = cursor.go(offsets[index]) < 0;
    if (skipped) return 0;
    std::int32_t status = 0;
    switch (part) {
        case FILE_LABEL_PART_VALUE: {
            if (write) return cursor.write16(FormatSelection::convert(info.label_value));
            std::int32_t stored = 0;
            if ((status = cursor.read16(stored)) < 0) return status;
            info.label_value = FormatSelection::convert(stored);
            // Set only after a successful read, so the flags tell the caller which fields of the
            // record were filled.
            info.flags |= FILE_INFO_VALUE;
            return 0;
        }
        case FILE_LABEL_PART_TEXT1:
            if ((status = transfer_text(cursor, write, info.text1)) < 0) return status;
            // Only reading marks the record; on writing, the flags stay as the caller passed them.
            if (!write) info.flags |= FILE_INFO_TEXT1;
            return 0;
        case FILE_LABEL_PART_TEXT2:
            if ((status = transfer_text(cursor, write, info.text2)) < 0) return status;
            if (!write) info.flags |= FILE_INFO_TEXT2;
            return 0;
        default: {
            if (write) {
                // The stamp is stored as two 16-bit fields, high half first, and only the low 16
                // bits of each word are kept. If the second write fails, the first half is already
                // in the file.
                status = cursor.write16(FormatSelection::convert(info.words[0]));
                if (status >= 0) status = cursor.write16(FormatSelection::convert(info.words[1]));
                return status;
            }
            std::int32_t high = 0, low = 0;
            if ((status = cursor.read16(high)) < 0 || (status = cursor.read16(low)) < 0)
                return status;
            high = FormatSelection::convert(high);
            if (high != 0) {  // a stamp whose high half is 0 was never set
                info.words[0] = high;
                info.words[1] = FormatSelection::convert(low);
            }
            // Set even when the high half is 0. In that case the words keep what the caller put
            // there, so the flag means that the field was read, not that it held a stamp.
            info.flags |= FILE_INFO_STAMP;
            return 0;
        }
    }
}

// Reads the label length and the magic at the unit's start; -150 for another magic.
std::int32_t read_head(LabelCursor& cursor, std::int32_t& stored_length) {
    // The length is handed back as stored, because the label's byte order is not known yet;
    // file_label_transfer converts it once the format has been found.
    std::int32_t status = cursor.read16(stored_length);
    if (status < 0) return status;
    // Six bytes are read but only four compared. The other two still have to be consumed, so that
    // the unit stands at offset 8, where read_version expects its field.
    char magic[6];
    if ((status = cursor.read(magic, 6)) < 0) return status;
    return std::memcmp(magic, FILE_LABEL_MAGIC, 4) == 0 ? 0 : FILE_NO_LABEL;
}

std::int32_t read_version(LabelCursor& cursor, std::int32_t& version) {
    const std::int32_t status = cursor.read16(version);
    // The version is needed before the format is known, so the byte order is judged from the size
    // of the value: a version 3 written in the other order reads as 768, and 768 / 256 gives 3.
    // This holds only for versions up to 255.
    if (status >= 0 && version > 255) version /= 256;
    return status;
}

// Only the last three decimal digits count: 1002 and 1075 are allowed like 2 and 75, while 3 is
// refused.
bool label_mode_allowed(std::int32_t mode) {
    const std::int32_t rest = mode % 1000;
    return rest < 3 || rest == 75;
}

// Opens a file by name for one label part, moves it, closes the unit. The status is the
// transfer's, or the close's failure after a good transfer.
std::int32_t by_name(const counted_string* name, std::int32_t mode, bool write, bool resolve,
                     std::int32_t parts, file_info_record& info) {
    counted_string full{};
    std::int32_t status = 0;
    // Both branches leave the complete file name in `full`. The mode is this function's own copy,
    // so passing its address cannot alter the caller's value.
    if (resolve) {
        (void)file_op_1820(name, &mode, &full, &status);
    } else {
        const std::int32_t flags = PATH_FULL | PATH_FIND_TYPE;
        status = path_normalise(name, &mode, &flags, &full, nullptr);
    }
    if (status < 0) return status;
    const std::int32_t access = write ? 105 : 101;
    // Starts negative, so an open that sets no unit counts as failed; a negative unit number after
    // the open is returned as the status.
    std::int32_t unit = -1;
    file_unit_open(&full, &access, &mode, &unit);
    if (unit < 0) return unit;
    // The status is not tested until the unit has been closed, so a failed transfer does not leave
    // the file open.
    status = file_label_transfer(unit, parts, write ? 1 : 0, &info);
    const std::int32_t dispose = 100;
    std::int32_t closed = 0;
    (void)file_unit_close(&unit, &dispose, &closed);
    return status < 0 ? status : (closed < 0 ? closed : status);
}

}  // namespace

// Turns the format code of a label into an index of the machine format table. Codes 64 to 79 carry
// the index directly, so 66 gives 2; the small codes are looked up, and an unknown code gives -1.
// All known codes are below 256, which lets the caller recognise one stored in the other byte
// order.
std::int32_t file_label_format_of_code(std::int32_t code) {
    switch (code) {
        case 0:
            return machine_format_native_index();
        case 1:
            return machine_format_index_a();
        case 2:
            return machine_format_index_b();
        case 4:
            return machine_format_index_c();
        case 8:
            return machine_format_index_d();
        case 16:
            return machine_format_index_e();
        default:
            return code >= 64 && code <= 79 ? code - 64 : -1;
    }
}

std::int32_t file_label_transfer(std::int32_t unit_number, std::int32_t parts, std::int32_t write,
                                 file_info_record* info) {
    std::int32_t status = 0;
    if (file_fault_check(1870, &status)) return status;
    // Only units of the stream kind are accepted; another kind gives a null record and the
    // bad-unit status.
    file_unit* unit = file_unit_record(unit_number, kind_bit(FILE_KIND_STREAM));
    if (!unit) return FILE_BAD_UNIT;
    machine_formats_init();
    // An earlier failure of the unit is handed back unchanged. End of file is let through, since a
    // unit that was read to its end can still be positioned to the label.
    if (unit->last_status < 0 && unit->last_status != FILE_END) return unit->last_status;
    // From here on every return puts the unit back where it stood.
    LabelCursor cursor(unit);
    if ((status = cursor.go(0)) < 0) return status;
    std::int32_t stored_length = 0;
    if ((status = read_head(cursor, stored_length)) != 0) return status;
    std::int32_t version = 0;
    if ((status = read_version(cursor, version)) < 0) return status;
    if (version < FILE_LABEL_MIN_VERSION) return FILE_LABEL_VERSION;

    if ((status = cursor.go(FILE_LABEL_AT_FORMAT)) < 0) return status;
    std::int32_t code = 0;
    if ((status = cursor.read16(code)) < 0) return status;
    // The code is tried as read and then with its bytes exchanged. A code 2 from a file of the
    // other byte order reads as 512, which is unknown; swapped it is 2 again and finds its format.
    std::int32_t format = file_label_format_of_code(code);
    if (format < 0) format = file_label_format_of_code(swap16(code));
    if (format < 0) return FILE_UNKNOWN_FORMAT;
    FormatSelection selection;
    selection.select(format);
    // This check has to wait until the format is selected: before that, a length stored in the
    // other byte order would be compared with its bytes exchanged.
    if (static_cast<std::uint32_t>(FormatSelection::convert(stored_length)) < FILE_LABEL_MIN_LENGTH)
        return FILE_NO_LABEL;

    const bool writing = write != 0;
    if (parts & FILE_LABEL_PART_FORMAT) {
        // The format can only be read, and it is refused before the loop below, so a write request
        // that includes it changes no other part either.
        if (writing) return FILE_UNSUPPORTED;
        info->machine_format = format;
        info->flags |= FILE_INFO_FORMAT;
    }
    bool skipped = false;
    // The parts move in this fixed order, whatever the caller's intent. A failure ends the loop at
    // once, and parts written before it stay written.
    for (std::int32_t part : {FILE_LABEL_PART_VALUE, FILE_LABEL_PART_TEXT1, FILE_LABEL_PART_TEXT2,
                              FILE_LABEL_PART_STAMP}) {
        if ((parts & part) == 0) continue;
        if ((status = transfer_part(cursor, part, writing, *info, skipped)) < 0) return status;
    }
    return skipped ? FILE_LABEL_POSITION : 0;
}

// Needs neither the format nor the length, so it also reports versions that file_label_transfer
// refuses as too old. The unit's position is restored by the cursor, and the version is left alone
// if the head cannot be read.
void file_label_version(const std::int32_t* unit_number, std::int32_t* version,
                        std::int32_t* status) {
    if (file_fault_check(1871, status)) return;
    file_unit* unit = file_unit_record(*unit_number, kind_bit(FILE_KIND_STREAM));
    if (!unit) {
        *status = FILE_BAD_UNIT;
        return;
    }
    LabelCursor cursor(unit);
    if ((*status = cursor.go(0)) < 0) return;
    std::int32_t stored_length = 0;
    if ((*status = read_head(cursor, stored_length)) != 0) return;
    *status = read_version(cursor, version[0]);
}

void file_label_format(const counted_string* name, const std::int32_t* mode,
                       const std::int32_t* write, std::int32_t* format, std::int32_t* status) {
    if (file_fault_check(1872, status)) return;
    if (!label_mode_allowed(*mode)) {
        *status = FILE_UNSUPPORTED;
        return;
    }
    // Only the format is asked for, so a request to write ends in the unsupported status from
    // file_label_transfer, after the file has been opened and its label checked.
    file_info_record info{};
    *status = by_name(name, *mode, *write != 0, true, FILE_LABEL_PART_FORMAT, info);
    // The caller's variable changes only after a successful read; on a failure it keeps its value.
    if (*write == 0 && *status >= 0) *format = info.machine_format;
}

void file_label_value(const counted_string* name, const std::int32_t* mode,
                      const std::int32_t* write, std::int32_t* value, std::int32_t* status) {
    if (file_fault_check(1873, status)) return;
    if (!label_mode_allowed(*mode)) {
        *status = FILE_UNSUPPORTED;
        return;
    }
    file_info_record info{};
    // Set for both directions: it is the value to write, and on reading it stays in place if the
    // part could not be reached.
    info.label_value = *value;
    *status = by_name(name, *mode, *write != 0, true, FILE_LABEL_PART_VALUE, info);
    if (*write == 0 && *status >= 0) *value = info.label_value;
}

void file_label_text1(const counted_string* name, const std::int32_t* mode,
                      const std::int32_t* write, counted_string* text, std::int32_t* status) {
    if (file_fault_check(1874, status)) return;
    if (!label_mode_allowed(*mode)) {
        *status = FILE_UNSUPPORTED;
        return;
    }
    file_info_record info{};
    // Copied only for writing; on reading, the caller's text is purely an output and its contents
    // are not looked at.
    if (*write) info.text1 = *text;
    *status = by_name(name, *mode, *write != 0, true, FILE_LABEL_PART_TEXT1, info);
    if (*write == 0 && *status >= 0) *text = info.text1;
}

// Takes the same path as file_label_text1 but with the second text's field and bit, so a change to
// one of the two usually belongs in the other.
void file_label_text2(const counted_string* name, const std::int32_t* mode,
                      const std::int32_t* write, counted_string* text, std::int32_t* status) {
    if (file_fault_check(1875, status)) return;
    if (!label_mode_allowed(*mode)) {
        *status = FILE_UNSUPPORTED;
        return;
    }
    file_info_record info{};
    if (*write) info.text2 = *text;
    *status = by_name(name, *mode, *write != 0, true, FILE_LABEL_PART_TEXT2, info);
    if (*write == 0 && *status >= 0) *text = info.text2;
}

void file_label_stamp(const counted_string* name, const std::int32_t* mode,
                      const std::int32_t* write, std::int32_t* stamp, std::int32_t* status) {
    if (file_fault_check(1876, status)) return;
    if (!label_mode_allowed(*mode)) {
        *status = FILE_UNSUPPORTED;
        return;
    }
    file_info_record info{};
    // Filled in for reading as well: a label whose high half is 0 leaves the words alone, and the
    // caller then gets back the stamp it passed in.
    info.words[0] = stamp[0];
    info.words[1] = stamp[1];
    *status = by_name(name, *mode, *write != 0, false, FILE_LABEL_PART_STAMP, info);
    if (*write == 0 && *status >= 0) {
        stamp[0] = info.words[0];
        stamp[1] = info.words[1];
    }
}

void file_label_version_by_name(const counted_string* name, const std::int32_t* mode,
                                std::int32_t* version, std::int32_t* status) {
    if (file_fault_check(1877, status)) return;
    // Tests the whole mode, unlike label_mode_allowed: 1002 is refused here although its last
    // three digits would pass there, and 98 is accepted only here.
    if (!(*mode < 3 || *mode == 75 || *mode == 98)) {
        *status = FILE_UNSUPPORTED;
        return;
    }
    counted_string full{};
    // A local copy is passed by address, so the caller's mode stays as it was; the open below uses
    // the copy.
    std::int32_t mode_value = *mode;
    (void)file_op_1820(name, &mode_value, &full, status);
    if (*status < 0) return;
    const std::int32_t access = 101;
    std::int32_t unit = -1;
    file_unit_open(&full, &access, &mode_value, &unit);
    if (unit < 0) {
        *status = unit;
        return;
    }
    // The label is read and its cursor destroyed before the close, so the unit is still open when
    // its position is restored. The result of the close is not reported; the status stays that of
    // the label.
    file_label_version(&unit, version, status);
    const std::int32_t dispose = 100;
    std::int32_t closed = 0;
    (void)file_unit_close(&unit, &dispose, &closed);
}
