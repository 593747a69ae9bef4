// Transfers of the file units by address: the typed families over the kind-1 stream, counted
// strings, text lines (kind 2), blocks (kind 3) and records (kind 4), positions, the unit
// information and attribute calls, and closing and releasing units. The kind-1 engine itself is
// fileunit_stream.cpp; conversions to the exchange machine format are fileunit_convert.cpp.
//
// A counted string in a file: a 32-bit little-endian length, then the text padded with zero
// bytes to a multiple of 4.
#include <algorithm>
#include <limits>

#include "runtime/child.h"
#include "runtime/filelabel.h"
#include "runtime/fileunit.h"
#include "runtime/fileunit_inner.h"
#include "services/system/osfile.h"

using namespace fileunit_inner;

namespace {

// Byte counts of the typed families, by element form.
enum class Form { bytes, padded2, padded4, shorts, words, doubles };

// Works in 64 bits, so the largest 32-bit count times 8 cannot overflow; the callers check the
// range afterwards. The padded forms round up: 3 gives 4 in both, while 5 gives 6 or 8. Rounding
// goes towards positive infinity, so a negative count moves nearer to zero: -5 in the 4-byte form
// gives -4.
std::int64_t bytes_for(Form form, std::int32_t count) {
    const std::int64_t n = count;
    switch (form) {
        case Form::bytes:
            return n;
        case Form::padded2:
            return (n + 1) & ~1LL;
        case Form::padded4:
            return (n + 3) & ~3LL;
        case Form::shorts:
            return 2 * n;
        case Form::words:
            return 4 * n;
        case Form::doubles:
            return 8 * n;
    }
    return n;
}

// Range check for reads and writes, whose engine takes a 32-bit byte count. For doubles, 268435455
// elements make 2147483640 bytes and pass; one more makes 2^31 and is refused. On refusal bytes
// keeps its old value.
bool byte_count(Form form, std::int32_t count, std::int32_t& bytes) {
    const std::int64_t wanted = bytes_for(form, count);
    if (wanted < 0 || wanted > std::numeric_limits<std::int32_t>::max()) return false;
    bytes = static_cast<std::int32_t>(wanted);
    return true;
}

// Common path of the typed reads. id is the number under which the entry asks file_fault_check;
// when that answers true, the call ends with the status as it stands, before count or unit is
// looked at. A count that does not fit gives FILE_BAD_VALUE without reaching the unit, so the
// unit's last status is unchanged.
std::int32_t typed_read(std::int32_t id, Form form, const std::int32_t* unit,
                        const std::int32_t* count, void* data, std::int32_t* status) {
    if (file_fault_check(id, status)) return *status;
    std::int32_t bytes = 0;
    *status = byte_count(form, *count, bytes) ? file_unit_read_buffered(*unit, bytes, data)
                                              : FILE_BAD_VALUE;
    return *status;
}

// Mirror of typed_read. The whole padded byte count is handed on, so data must supply that many
// bytes and not just count of them.
std::int32_t typed_write(std::int32_t id, Form form, const std::int32_t* unit,
                         const std::int32_t* count, const void* data, std::int32_t* status) {
    if (file_fault_check(id, status)) return *status;
    std::int32_t bytes = 0;
    *status = byte_count(form, *count, bytes) ? file_unit_write_buffered(*unit, bytes, data)
                                              : FILE_BAD_VALUE;
    return *status;
}

// Skips do not go through byte_count, because a negative distance is legal here. The check just
// makes sure that the distance fits a 32-bit argument: -536870912 words are exactly -2147483648
// bytes and pass, one word further back is refused.
std::int32_t typed_skip(std::int32_t id, Form form, const std::int32_t* unit,
                        const std::int32_t* count, std::int32_t* status) {
    if (file_fault_check(id, status)) return *status;
    const std::int64_t bytes = bytes_for(form, *count);  // negative counts skip backwards
    *status = bytes < std::numeric_limits<std::int32_t>::min() ||
                      bytes > std::numeric_limits<std::int32_t>::max()
                  ? FILE_BAD_VALUE
                  : file_unit_skip_buffered(*unit, static_cast<std::int32_t>(bytes));
    return *status;
}

// Puts the value together byte by byte, so the result does not depend on the byte order of the
// machine: 05 00 00 00 gives 5. value is assigned only after a successful read. FILE_END passes
// through as it is, so a file that stops before or inside a length reports a plain end of file.
std::int32_t read_u32_le(const std::int32_t* unit, std::uint32_t& value) {
    unsigned char word[4];
    const std::int32_t got = file_unit_read_buffered(*unit, 4, word);
    if (got < 0) return got;
    // The top byte becomes unsigned before its shift, since 0x80 or more shifted by 24 does not
    // fit a signed 32-bit value.
    value =
        word[0] | (word[1] << 8) | (word[2] << 16) | (static_cast<std::uint32_t>(word[3]) << 24);
    return 0;
}

// Reads the text of a counted string and the zero bytes that pad it to a multiple of 4. An end
// of file inside them is -157.
std::int32_t read_counted_text(const std::int32_t* unit, counted_string* text, std::int32_t length,
                               std::int32_t stored) {
    // length is what the caller takes, stored is what the file holds, and length is at most
    // stored. Both callers have limited length to FILE_NAME_MAX by now.
    std::int32_t got = file_unit_read_buffered(*unit, length, text->text);
    if (got == FILE_END) return FILE_BEYOND_SIZE;
    if (got < 0) return got;
    if (length < stored) return 0;  // the rest of a longer text stays unread
    char padding[4];
    // A text of 5 bytes occupies 8, so 3 are read here; for a multiple of 4 the count is 0. It
    // never exceeds 3, which is why the small array is enough. Consuming the padding leaves the
    // unit at the length of the next string.
    got = file_unit_read_buffered(*unit, ((length + 3) & ~3) - length, padding);
    return got == FILE_END ? FILE_BEYOND_SIZE : got;
}

// Positions a unit of kind 1, 2 or 4 for the seek entry points.
std::int32_t seek_unit(file_unit* unit, std::uint32_t position) {
    // Positioning forgives an end of file and nothing else. Any other failure is returned without
    // moving, until it is cleared through code 5 of file_unit_set_attr.
    if (unit->last_status == FILE_END) unit->last_status = 0;
    if (unit->last_status < 0) return unit->last_status;
    if (unit->kind == FILE_KIND_STREAM) return file_unit_set_position(unit, position);
    // Text and record units are moved in the operating system's file itself, and the recorded
    // position follows only if that succeeded. The answer may be a positive offset, which the
    // callers turn into status 0.
    const std::int32_t moved = file_unit_os_seek(unit->handle, position);
    if (moved >= 0) unit->position = position;
    return moved;
}

// Takes the position in 64 bits so that a block pair can be checked before it is narrowed. Block
// units are not in the mask and get FILE_BAD_UNIT, as they name a position with each transfer.
std::int32_t seek_entry(std::int32_t id, const std::int32_t* unit_number, std::int64_t position,
                        std::int32_t* status) {
    if (file_fault_check(id, status)) return *status;
    file_unit* unit =
        file_unit_record(*unit_number, kind_bit(FILE_KIND_STREAM) | kind_bit(FILE_KIND_TEXT) |
                                           kind_bit(FILE_KIND_RECORDS));
    if (!unit) {
        *status = FILE_BAD_UNIT;
        return *status;
    }
    if (position < 0 || position > 0xffffffffLL) {
        *status = FILE_BAD_VALUE;
        return *status;
    }
    const std::int32_t result = seek_unit(unit, static_cast<std::uint32_t>(position));
    // A failure becomes the unit's last status and so blocks later seeks too: after a refused
    // position even a seek to 0 returns the same failure. A positive result is an offset and must
    // not be stored as a status.
    if (result <= 0) unit->last_status = result;
    *status = result <= 0 ? result : 0;
    return *status;
}

// Serves the block reads and writes. Unlike the typed stream calls, success leaves the number of
// bytes in status rather than 0.
std::int32_t block_transfer(std::int32_t id, bool write, const std::int32_t* unit_number,
                            const std::int32_t* block, const std::int32_t* count, void* data,
                            std::int32_t* status) {
    if (file_fault_check(id, status)) return *status;
    file_unit* unit = file_unit_record(*unit_number, kind_bit(FILE_KIND_BLOCKS));
    if (!unit) return *status = FILE_BAD_UNIT;
    // An earlier end of file does not matter here, because the transfer brings its own position;
    // other failures still stop it.
    if (unit->last_status < 0 && unit->last_status != FILE_END) return *status = unit->last_status;
    if (*block < 0 || *count < 0) return *status = FILE_BAD_VALUE;
    // With blocks of 512 bytes, block 2 starts at 1024. Block 8388607 is the last one that fits;
    // 8388608 would start at 2^32 and is refused instead of wrapping round to 0.
    const std::int64_t position = static_cast<std::int64_t>(*block) * FILE_BLOCK;
    if (position > 0xffffffffLL) return *status = FILE_BAD_VALUE;
    const auto at = static_cast<std::uint32_t>(position);
    if (write) {
        *status = file_unit_os_write_at(unit, at, *count, data);
        // A write may extend the file: 700 bytes at 1024 raise a smaller size to 1724, while
        // rewriting earlier blocks leaves the size alone.
        if (*status >= 0) unit->size = std::max<std::uint32_t>(unit->size, at + *count);
        return *status;
    }
    *status = file_unit_os_read_at(unit, at, *count, data);
    // Nothing read for a positive count means that the start lies at or past the end. A partial
    // read keeps its byte count as status, and a request for 0 bytes is not taken for an end of
    // file.
    if (*status == 0 && *count > 0) *status = unit->last_status = FILE_END;
    return *status;
}

}  // namespace

// ---- Typed kind-1 transfers ------------------------------------------------------------------

std::int32_t file_unit_read_bytes(const std::int32_t* u, const std::int32_t* n, void* d,
                                  std::int32_t* s) {
    return typed_read(1100, Form::bytes, u, n, d, s);
}
// A count of 3 brings 4 bytes, so the destination needs room for the rounded count.
std::int32_t file_unit_read_padded2(const std::int32_t* u, const std::int32_t* n, void* d,
                                    std::int32_t* s) {
    return typed_read(1101, Form::padded2, u, n, d, s);
}
std::int32_t file_unit_read_padded4(const std::int32_t* u, const std::int32_t* n, void* d,
                                    std::int32_t* s) {
    return typed_read(1102, Form::padded4, u, n, d, s);
}
std::int32_t file_unit_read_shorts(const std::int32_t* u, const std::int32_t* n, void* d,
                                   std::int32_t* s) {
    return typed_read(1103, Form::shorts, u, n, d, s);
}
// This entry and its _b and _c forms move the same 4 bytes per element; they differ in nothing but
// the number given to file_fault_check.
std::int32_t file_unit_read_ints(const std::int32_t* u, const std::int32_t* n, void* d,
                                 std::int32_t* s) {
    return typed_read(1104, Form::words, u, n, d, s);
}
std::int32_t file_unit_read_ints_b(const std::int32_t* u, const std::int32_t* n, void* d,
                                   std::int32_t* s) {
    return typed_read(1105, Form::words, u, n, d, s);
}
std::int32_t file_unit_read_ints_c(const std::int32_t* u, const std::int32_t* n, void* d,
                                   std::int32_t* s) {
    return typed_read(1106, Form::words, u, n, d, s);
}
std::int32_t file_unit_read_doubles(const std::int32_t* u, const std::int32_t* n, void* d,
                                    std::int32_t* s) {
    return typed_read(1107, Form::doubles, u, n, d, s);
}
std::int32_t file_unit_write_bytes(const std::int32_t* u, const std::int32_t* n, const void* d,
                                   std::int32_t* s) {
    return typed_write(1200, Form::bytes, u, n, d, s);
}
std::int32_t file_unit_write_padded2(const std::int32_t* u, const std::int32_t* n, const void* d,
                                     std::int32_t* s) {
    return typed_write(1201, Form::padded2, u, n, d, s);
}
// The padding comes from the caller's memory and is not made zero here: a count of 5 writes 8
// bytes, the last three being whatever follows the text.
std::int32_t file_unit_write_padded4(const std::int32_t* u, const std::int32_t* n, const void* d,
                                     std::int32_t* s) {
    return typed_write(1202, Form::padded4, u, n, d, s);
}
std::int32_t file_unit_write_shorts(const std::int32_t* u, const std::int32_t* n, const void* d,
                                    std::int32_t* s) {
    return typed_write(1203, Form::shorts, u, n, d, s);
}
std::int32_t file_unit_write_ints(const std::int32_t* u, const std::int32_t* n, const void* d,
                                  std::int32_t* s) {
    return typed_write(1204, Form::words, u, n, d, s);
}
std::int32_t file_unit_write_ints_b(const std::int32_t* u, const std::int32_t* n, const void* d,
                                    std::int32_t* s) {
    return typed_write(1205, Form::words, u, n, d, s);
}
std::int32_t file_unit_write_ints_c(const std::int32_t* u, const std::int32_t* n, const void* d,
                                    std::int32_t* s) {
    return typed_write(1206, Form::words, u, n, d, s);
}
std::int32_t file_unit_write_doubles(const std::int32_t* u, const std::int32_t* n, const void* d,
                                     std::int32_t* s) {
    return typed_write(1207, Form::doubles, u, n, d, s);
}
std::int32_t file_unit_skip_bytes(const std::int32_t* u, const std::int32_t* n, std::int32_t* s) {
    return typed_skip(1250, Form::bytes, u, n, s);
}
// Takes the count that was given to the padded write, not its byte total: 3 passes over 4 bytes.
std::int32_t file_unit_skip_padded2(const std::int32_t* u, const std::int32_t* n, std::int32_t* s) {
    return typed_skip(1251, Form::padded2, u, n, s);
}
std::int32_t file_unit_skip_padded4(const std::int32_t* u, const std::int32_t* n, std::int32_t* s) {
    return typed_skip(1252, Form::padded4, u, n, s);
}
// The count is in elements, so -2 goes back 4 bytes.
std::int32_t file_unit_skip_shorts(const std::int32_t* u, const std::int32_t* n, std::int32_t* s) {
    return typed_skip(1253, Form::shorts, u, n, s);
}
std::int32_t file_unit_skip_ints(const std::int32_t* u, const std::int32_t* n, std::int32_t* s) {
    return typed_skip(1254, Form::words, u, n, s);
}
std::int32_t file_unit_skip_ints_b(const std::int32_t* u, const std::int32_t* n, std::int32_t* s) {
    return typed_skip(1255, Form::words, u, n, s);
}
std::int32_t file_unit_skip_doubles(const std::int32_t* u, const std::int32_t* n, std::int32_t* s) {
    return typed_skip(1256, Form::doubles, u, n, s);
}

// Reads up to count bytes and returns how many came. The plain read is all or nothing, so a
// request past the end is repeated with exactly what is left: with 5 bytes remaining and 10
// wanted, the first read gives FILE_END, the second reads 5, and 5 is returned.
std::int32_t file_unit_read_available(const std::int32_t* unit_number, const std::int32_t* count,
                                      void* destination, std::int32_t* status) {
    if (file_fault_check(1108, status)) return *status;
    *status = file_unit_read_buffered(*unit_number, *count, destination);
    if (*status == 0) return *status = *count;
    if (*status != FILE_END) return *status;
    file_unit* unit = file_unit_record(*unit_number, kind_bit(FILE_KIND_STREAM));
    // The failed first read left FILE_END in the unit, which would refuse the second read as well.
    unit->last_status = 0;
    const auto remaining = static_cast<std::int32_t>(unit->size - unit->position);
    if (remaining <= 0) {
        // With nothing left, the mark just cleared is put back, so that the unit still counts as
        // being at its end.
        unit->last_status = FILE_END;
        return *status = FILE_END;
    }
    *status = file_unit_read_buffered(*unit_number, remaining, destination);
    return *status = *status < 0 ? *status : remaining;
}

// Accepts a string of at most FILE_NAME_MAX bytes. The length is compared unsigned, which also
// catches 0xffffffff, and before text->length is set, so a refused length leaves the caller's
// string as it was.
std::int32_t file_unit_read_counted(const std::int32_t* unit, counted_string* text,
                                    std::int32_t* status) {
    if (file_fault_check(1109, status)) return *status;
    std::uint32_t length = 0;
    if ((*status = read_u32_le(unit, length)) < 0) return *status;
    if (length > static_cast<std::uint32_t>(FILE_NAME_MAX)) return *status = FILE_BAD_STORED_LENGTH;
    text->length = static_cast<std::int32_t>(length);
    *status = read_counted_text(unit, text, text->length, text->length);
    return *status;
}

// text->length is input and output: on entry the most the caller wants, on return what was read. A
// stored length above FILE_NAME_MAX is therefore cut and not refused, unlike in
// file_unit_read_counted.
std::int32_t file_unit_read_counted_max(const std::int32_t* unit, counted_string* text,
                                        std::int32_t* status) {
    if (file_fault_check(1110, status)) return *status;
    const std::int32_t maximum = std::clamp(text->length, 0, FILE_NAME_MAX);
    std::uint32_t stored = 0;
    if ((*status = read_u32_le(unit, stored)) < 0) return *status;
    // A length with its top bit set would turn negative in the signed arithmetic below.
    if (static_cast<std::int32_t>(stored) < 0) return *status = FILE_BAD_STORED_LENGTH;
    // Stored 5 with a maximum of 10 reads the whole string and its 3 padding bytes. Stored 132
    // with a maximum of 10 reads 10 and leaves the unit inside the text, so another counted read
    // straight after would take text for a length.
    text->length = std::min(maximum, static_cast<std::int32_t>(stored));
    *status = read_counted_text(unit, text, text->length, static_cast<std::int32_t>(stored));
    return *status;
}

// The length is tested before anything goes out, which keeps a refused string from leaving a lone
// length in the file and keeps the copy below within its array.
std::int32_t file_unit_write_counted(const std::int32_t* unit, const counted_string* text,
                                     std::int32_t* status) {
    if (file_fault_check(1208, status)) return *status;
    if (too_long(*text)) return *status = FILE_NAME_TOO_LONG;
    const auto length = static_cast<std::uint32_t>(text->length);
    const unsigned char word[4] = {
        static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
        static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    if ((*status = file_unit_write_buffered(*unit, 4, word)) < 0) return *status;
    // Starts as zeros, which become the padding; the 4 extra bytes leave room for the rounding.
    // "abcde" takes 4 bytes of length and 8 of text, an empty string the length alone.
    char padded[FILE_NAME_MAX + 4] = {};
    std::memcpy(padded, text->text, length);
    *status =
        file_unit_write_buffered(*unit, static_cast<std::int32_t>((length + 3) & ~3u), padded);
    return *status;
}

// ---- Text lines, blocks, records ------------------------------------------------------------

void file_unit_read_text(const std::int32_t* unit_number, std::int32_t* count, char* destination,
                         std::int32_t* status) {
    if (file_fault_check(1120, status)) return;
    *count = 0;
    file_unit* unit = file_unit_record(*unit_number, kind_bit(FILE_KIND_TEXT));
    if (!unit) {
        *status = FILE_BAD_UNIT;
        return;
    }
    // A text read, unlike a text write, also stops at a remembered end of file, until a seek or
    // rewind clears it. The count is already 0 on this path.
    if (unit->last_status < 0) {
        *status = unit->last_status;
        return;
    }
    // line_length is the most one call may deliver, so the destination must hold that many
    // characters. A longer line goes on at the next call: 300 characters with a limit of 132 come
    // as 132, 132 and 36.
    const std::int32_t got = file_text_read(unit->handle, unit->line_length, destination);
    if (got < 0) {
        *status = unit->last_status = got;
        return;
    }
    *count = got;
    *status = 0;
}

namespace {

// Shared by the text and the line-end calls. Having read to the end does not prevent writing; any
// other failure does, and a new one is kept in the unit. A positive count from file_text_write
// becomes 0.
std::int32_t write_text_line(const std::int32_t* unit_number, std::int32_t length,
                             const char* text) {
    file_unit* unit = file_unit_record(*unit_number, kind_bit(FILE_KIND_TEXT));
    if (!unit) return FILE_BAD_UNIT;
    if (unit->last_status < 0 && unit->last_status != FILE_END) return unit->last_status;
    const std::int32_t put = file_text_write(unit->handle, length, text);
    if (put < 0) unit->last_status = put;
    return put < 0 ? put : 0;
}

}  // namespace

void file_unit_write_text(const std::int32_t* unit, const std::int32_t* length, const char* text,
                          std::int32_t* status) {
    if (file_fault_check(1220, status)) return;
    *status = write_text_line(unit, *length, text);
}

// The length -1 with no text asks for the line end alone. file_unit_write_text adds none, so a
// line can be built from several writes before this call.
void file_unit_end_line(const std::int32_t* unit, std::int32_t* status) {
    if (file_fault_check(1221, status)) return;
    *status = write_text_line(unit, -1, nullptr);
}

void file_unit_read_blocks(const std::int32_t* u, const std::int32_t* b, const std::int32_t* n,
                           void* d, std::int32_t* s) {
    (void)block_transfer(1130, false, u, b, n, d, s);
}
void file_unit_read_blocks_b(const std::int32_t* u, const std::int32_t* b, const std::int32_t* n,
                             void* d, std::int32_t* s) {
    (void)block_transfer(1131, false, u, b, n, d, s);
}
// The const is dropped just to share block_transfer with the reads; its write branch does nothing
// with the data but pass it to file_unit_os_write_at.
void file_unit_write_blocks(const std::int32_t* u, const std::int32_t* b, const std::int32_t* n,
                            const void* d, std::int32_t* s) {
    (void)block_transfer(1230, true, u, b, n, const_cast<void*>(d), s);
}
void file_unit_write_blocks_b(const std::int32_t* u, const std::int32_t* b, const std::int32_t* n,
                              const void* d, std::int32_t* s) {
    (void)block_transfer(1231, true, u, b, n, const_cast<void*>(d), s);
}

void file_unit_read_record(const std::int32_t* unit_number, std::int32_t* count, void* destination,
                           std::int32_t* status) {
    if (file_fault_check(1140, status)) return;
    *count = 0;
    file_unit* unit = file_unit_record(*unit_number, kind_bit(FILE_KIND_RECORDS));
    if (!unit) {
        *status = FILE_BAD_UNIT;
        return;
    }
    if (unit->last_status < 0) {
        *status = unit->last_status;
        return;
    }
    // The record size limits the read through line_length, the same field that limits a text line,
    // so changing it with code 8 of file_unit_set_attr changes the room needed here.
    const std::int32_t got = file_text_read(unit->handle, unit->line_length, destination);
    if (got < 0) {
        *status = unit->last_status = got;
        return;
    }
    *count = got;
    *status = 0;
}

void file_unit_write_record(const std::int32_t* unit_number, const std::int32_t* length,
                            const void* data, std::int32_t* status) {
    if (file_fault_check(1240, status)) return;
    file_unit* unit = file_unit_record(*unit_number, kind_bit(FILE_KIND_RECORDS));
    if (!unit) {
        *status = FILE_BAD_UNIT;
        return;
    }
    if (unit->last_status < 0 && unit->last_status != FILE_END) {
        *status = unit->last_status;
        return;
    }
    const std::int32_t put = file_text_write(unit->handle, *length, data);
    // The failure stays in the unit: later writes return it without trying, and closing the unit
    // reports it once more.
    if (put < 0) unit->last_status = put;
    *status = put < 0 ? put : 0;
}

// ---- Position ------------------------------------------------------------------------------

namespace {

// The mask 0x1e has bits 1 to 4 set and admits kinds 1 to 4. Position is written on success only.
std::int32_t tell_unit(const std::int32_t* unit_number, std::int32_t* position) {
    file_unit* unit = file_unit_record(*unit_number, 0x1e);
    if (!unit) return FILE_BAD_UNIT;
    if (unit->kind == FILE_KIND_STREAM || unit->kind == FILE_KIND_BLOCKS) {
        *position = static_cast<std::int32_t>(unit->position);
        return 0;
    }
    // Text and record transfers do not update the recorded position, so the operating system's
    // file has to be asked.
    const std::int32_t answer = os_file_tell(unit->handle);
    if (answer < 0) return answer;
    *position = answer;
    return 0;
}

}  // namespace

void file_unit_tell(const std::int32_t* unit, std::int32_t* position, std::int32_t* status) {
    if (file_fault_check(1300, status)) return;
    *status = tell_unit(unit, position);
}

// Splits the position into block and offset: 1030 gives 2 and 6 with blocks of 512. The local
// variable keeps the caller's pair unchanged on failure.
void file_unit_tell_block(const std::int32_t* unit, std::int32_t* pair, std::int32_t* status) {
    if (file_fault_check(1301, status)) return;
    std::int32_t position = 0;
    *status = tell_unit(unit, &position);
    if (*status < 0) return;
    pair[0] = position / FILE_BLOCK;
    pair[1] = position % FILE_BLOCK;
}

void file_unit_seek(const std::int32_t* unit, const std::int32_t* position, std::int32_t* status) {
    (void)seek_entry(1310, unit, *position, status);
}

// The inverse of file_unit_tell_block: the pair 2 and 6 gives 1030. The product is formed in 64
// bits, so seek_entry can refuse a sum out of range instead of receiving a wrapped one.
void file_unit_seek_block(const std::int32_t* unit, const std::int32_t* pair,
                          std::int32_t* status) {
    const std::int64_t position = static_cast<std::int64_t>(pair[0]) * FILE_BLOCK + pair[1];
    (void)seek_entry(1311, unit, position, status);
}

void file_unit_rewind(const std::int32_t* unit_number, std::int32_t* status) {
    if (file_fault_check(1320, status)) return;
    file_unit* unit = file_unit_record(*unit_number, 0x1e);
    if (!unit) {
        *status = FILE_BAD_UNIT;
        return;
    }
    // Block units pass the mask so that they can be told apart: FILE_UNSUPPORTED here, while a
    // seek calls them FILE_BAD_UNIT.
    if (unit->kind == FILE_KIND_BLOCKS) {
        *status = FILE_UNSUPPORTED;
        return;
    }
    // Goes through seek_unit and therefore clears an end of file but not another failure.
    const std::int32_t result = seek_unit(unit, 0);
    if (result < 0) unit->last_status = result;
    *status = result < 0 ? result : 0;
}

// ---- Close and release ---------------------------------------------------------------------

std::int32_t file_unit_release(file_unit* unit, std::int32_t dispose) {
    // The unit is freed on the way out, so the caller must not use the pointer afterwards. Listing
    // units have their own release.
    if (unit->kind == FILE_KIND_LISTING) return file_listing_release(unit);
    std::int32_t close_dispose = dispose;
    if (dispose == 0) {
        // Buffered bytes are flushed for dispose 0; with another value they are dropped. The
        // result of the flush is ignored here, so a failure counts only through last_status, which
        // is why that is read after it.
        if (unit->kind == FILE_KIND_STREAM) (void)file_unit_flush_buffer(unit);
        const std::int32_t last = unit->last_status == FILE_END ? 0 : unit->last_status;
        // A unit that has failed is closed with 1, as if the caller had asked to discard it; an
        // end of file is not such a failure.
        close_dispose = last < 0 ? 1 : 0;
    }
    const std::int32_t closed = unit->handle >= 0 ? os_file_close(unit->handle, close_dispose) : 0;
    // Everything needed from the unit is taken before block_free: this status for the return
    // value, and the unit number for the two calls that forget the device file and empty the slot.
    const std::int32_t last = unit->last_status == FILE_END ? 0 : unit->last_status;
    block_free(unit->buffer_begin);
    device_file_forget(unit->unit);
    slot_empty(unit->unit);
    block_free(unit);
    // A failure of the close itself goes before the unit's older one.
    if (closed < 0) return closed;
    return last < 0 ? last : 0;
}

std::int32_t file_unit_close(std::int32_t* unit_number, const std::int32_t* dispose,
                             std::int32_t* status) {
    if (file_fault_check(1400, status)) return *status;
    file_unit* unit = file_unit_record(*unit_number, ANY_KIND);
    if (!unit) return *status = FILE_BAD_UNIT;
    // 100 and above bypass device_file_close and carry the real value in the remainder: 101
    // releases with 1.
    if (*dispose >= 100) {
        *unit_number = -1;
        return *status = file_unit_release(unit, *dispose % 100);
    }
    // A nonzero answer means that the close is already settled and its status set, so the unit is
    // not released a second time.
    if (device_file_close(unit_number, *dispose, status)) return *status;
    *unit_number = -1;
    return *status = file_unit_release(unit, *dispose);
}

// Goes on after a failure, so one bad unit does not keep the rest open, and returns the first
// failure met.
std::int32_t file_units_close_all(std::int32_t flag) {
    std::int32_t status = 0;
    if (file_fault_check(1410, &status)) return status;
    std::int32_t first_failure = 0;
    for (std::int32_t number = 0; number < FILE_UNIT_COUNT; ++number) {
        file_unit* unit = slot_record(number);
        if (!unit) continue;
        const bool kept = unit->flags & FILE_UNIT_KEEP;
        if (kept && flag == 0) continue;
        // A kept unit is released with 0, which flushes its buffer; the others are released with
        // 1, as discards.
        const std::int32_t released = file_unit_release(unit, kept ? 0 : 1);
        if (released < 0 && first_failure == 0) first_failure = released;
    }
    return first_failure;
}

std::int32_t file_units_close_unkept() {
    std::int32_t status = 0;
    if (file_fault_check(1411, &status)) return status;
    return file_units_close_all(0);
}

// ---- Keep, buffer, information, attributes -------------------------------------------------

void file_unit_keep(const std::int32_t* unit_number, std::int32_t* status) {
    if (file_fault_check(1420, status)) return;
    file_unit* unit = file_unit_record(*unit_number, ANY_KIND);
    if (!unit) {
        *status = FILE_BAD_UNIT;
        return;
    }
    // The mark counts in file_units_close_all alone: flag 0 passes over the unit, another flag
    // closes it without discarding.
    unit->flags |= FILE_UNIT_KEEP;
    *status = 0;
}

void file_unit_set_buffer(const std::int32_t* unit_number, const std::int32_t* blocks,
                          std::int32_t* status) {
    if (file_fault_check(1430, status)) return;
    file_unit* unit = file_unit_record(*unit_number, kind_bit(FILE_KIND_STREAM));
    if (!unit) {
        *status = FILE_BAD_UNIT;
        return;
    }
    // Once this is nonzero the buffer can no longer be replaced.
    if (unit->remembered_position != 0) {
        *status = FILE_UNSUPPORTED;
        return;
    }
    const std::int64_t bytes = static_cast<std::int64_t>(*blocks) * FILE_BLOCK;
    // With blocks of 512 bytes, 1 to 16 are allowed: 16 make exactly 8192, 17 make 8704.
    if (bytes < 1 || bytes > 8192) {
        *status = FILE_BAD_VALUE;
        return;
    }
    *status = 0;
    // The buffer can grow but not shrink; a smaller request succeeds and changes nothing.
    if (unit->buffer_size >= bytes) return;
    auto* buffer = static_cast<char*>(block_alloc(static_cast<std::int32_t>(bytes)));
    if (!buffer) {
        *status = FILE_NO_FREE_UNIT;
        return;
    }
    // Bytes written before the first transfer are still only in the old buffer: they move along.
    const auto used = unit->data_end - unit->buffer_begin;
    // current and data_end point into the old buffer, so they are kept as offsets and rebuilt on
    // the new one. After writing "hello" both are 5.
    const auto at = unit->current - unit->buffer_begin;
    std::memcpy(buffer, unit->buffer_begin, static_cast<std::size_t>(used));
    block_free(unit->buffer_begin);
    unit->buffer_begin = buffer;
    unit->current = buffer + at;
    unit->data_end = buffer + used;
    unit->limit = buffer + bytes;
    unit->buffer_size = static_cast<std::int32_t>(bytes);
}

// The code decides what value must point to: one 32-bit number for most, room for all of
// info_words for 9, a counted_string for 10 and 11.
void file_unit_get_info(const std::int32_t* unit_number, const std::int32_t* code, void* value,
                        std::int32_t* status) {
    if (file_fault_check(1440, status)) return;
    file_unit* unit = file_unit_record(*unit_number, ANY_KIND);
    if (!unit) {
        *status = FILE_BAD_UNIT;
        return;
    }
    auto* number = static_cast<std::int32_t*>(value);
    *status = 0;
    switch (*code) {
        case 1:
            *number = unit->attribute;
            break;
        case 2:
            *number = unit->origin;
            break;
        case 3:
            *number = unit->kind;
            break;
        case 4:
            *number = unit->format_word;
            break;
        case 5:
            *number = unit->last_status;
            break;
        case 6:
            *number = static_cast<std::int32_t>(unit->size);
            break;
        case 7:
            *number = unit->record_length;
            break;
        case 8:
            *number = unit->line_length;
            break;
        case 9:
            std::memcpy(value, unit->info_words, sizeof unit->info_words);
            break;
        case 10:
            *static_cast<counted_string*>(value) = unit->name;
            break;
        case 11:
            *static_cast<counted_string*>(value) = unit->name_copy;
            break;
        case 13: {
            file_info_record info{};
            *status = file_label_transfer(*unit_number, FILE_LABEL_PART_FORMAT, 0, &info);
            if (*status >= 0) *number = info.machine_format;
            break;
        }
        // The call fills two words, of which only the first is handed out. As with code 13, value
        // stays untouched when the label cannot be read.
        case 14: {
            std::int32_t version[2] = {};
            file_label_version(unit_number, version, status);
            if (*status >= 0) *number = version[0];
            break;
        }
        default:
            *status = FILE_BAD_VALUE;
            break;
    }
}

// Takes a few of the codes of file_unit_get_info and adds 12, which that call refuses.
void file_unit_set_attr(const std::int32_t* unit_number, const std::int32_t* code,
                        const std::int32_t* value, std::int32_t* status) {
    if (file_fault_check(1441, status)) return;
    file_unit* unit = file_unit_record(*unit_number, ANY_KIND);
    if (!unit) {
        *status = FILE_BAD_UNIT;
        return;
    }
    *status = 0;
    switch (*code) {
        case 5:
            // Stored unchecked: 0 clears a failure that seeks do not forgive, and a negative value
            // makes the unit behave as failed.
            unit->last_status = *value;
            break;
        case 8:
            unit->line_length = *value;
            break;
        case 12:
            if (*value)
                unit->flags |= FILE_UNIT_KEEP_LAST;
            else
                unit->flags &= ~FILE_UNIT_KEEP_LAST;
            break;
        default:
            *status = FILE_BAD_VALUE;
            break;
    }
}
