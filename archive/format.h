// The archive file format: how a model is laid out in one file, and the readers of its header,
// its section directory and its name section. All values are written in the writer's byte order;
// the header's first unit tells a reader which order that was, and every 16- and 32-bit value
// read after it is converted (binfile.h). Every length, count and position read from a file is
// checked against the file before it is used; a damaged file is refused with its code and
// nothing past the end of a record or the file is read.
//
// Layout (offsets in bytes from the start of the file; a unit is 16 bits, a word 32 bits):
//
//   offset  size  field
//        0     2  L: the number of header units that follow; 269 written, read: 1 to 12 or
//                 269 and more (at most 269 are kept), below 2048 in the file's own order
//        2     4  format tag "LABL": the header begins with the file label of the file layer
//                 (runtime/filelabel.h), so that every archive is a labelled file
//        6     2  "01", the rest of the label's magic
//        8     2  format version, 1 to 28 (15 and 23 refused); 28 written
//       10     2  status field of the store (bit value 1 cleared, 2 set after a restore)
//       12     2  not used
//       14     2  model kind (2 selects the drawing-settings path of a restore)
//       16     4  chain form: the first section's successor (high unit, low unit)
//       20     2  section word: bit value 2 kernel data read first; bit value 4 clear: classes
//                 restored first; chain form: above 1 when the name section may be searched
//       22     6  not used
//       28     2  machine-format code of the writer (the label's: 64 + the format's index);
//                 must be 1 or more in versions 11 to 14
//       30     2  label value, 0
//       32     2  length of the first text
//       34   132  first text: ARCHIVE_WRITER_TEXT (bytes, never converted)
//      166     2  length of the second text
//      168   132  second text: ARCHIVE_CONTENT_TEXT (bytes)
//      300     4  label stamp, 0
//      304   100  model name (bytes; empty when the first byte is 0)
//      404     4  transfer check bytes, versions 18 on: 00 00 00 00 (or 0D 00 FF 00)
//      408     2  directory form: 0 chain form, 1 or 2 table form (versions 22 on)
//      410   130  not used, 0
//   2 + 2L        the section directory
//
// Table form of the directory: word 1 (marker), word n (entries), the spare word (kept in the
// model-file record and written back unchanged), then n entries of four words: owner (0: a
// section of the file itself, else the handle of the stored object whose data it holds), kind,
// position (of the section's data, just after its marker) and parameter; sorted by position.
//
// Chain form (older files): in old-format files (versions below 15) a unit n and n units that
// are skipped; a version record (a unit v of 1 or 2, then v units: 1, then the directory
// flavour 1 or 2); the first section (kind 1) follows at once, its successor is the header's
// pair at offset 16; every further section begins with a chain record: a unit c, then c units:
// kind (2 to 6), successor (high, low; 0 ends the chain), parameter. A position stored as two
// units is high x 512 + low in old-format files, else high x 65536 + low.
//
// Sections: kind 1 entity container, 2 kernel data (only when there is some), 3 stored records,
// 4 containers and items, 5 the file-name record, 6 the owner section, 7 to 9 per-object
// sections. Each is preceded by the four bytes of ARCHIVE_SECTION_MARKER (the same bytes on
// machines of either order); sections written through the stream callbacks are a 32-bit count,
// little-endian, and that many bytes. The file ends with one unit -1. In table form the file-name
// section and the end unit are the file's end record: a reader refuses a file whose last unit is
// not the end unit, whose directory has no file-name section, or whose file-name section does not
// end before the end unit, as damaged (641001).
#pragma once

#include <cstdint>

#include "runtime/counted.h"
#include "runtime/message_codes.h"
#include "services/objstore/objstore.h"

struct file_record;

// ---- Fixed values ------------------------------------------------------------------------------
constexpr std::int32_t ARCHIVE_HEADER_UNITS = 270;  // the length unit and 269 units kept
constexpr std::int32_t ARCHIVE_HEADER_BYTES = 540;
constexpr std::int32_t ARCHIVE_LENGTH_WRITTEN = 269;
constexpr std::int32_t ARCHIVE_SWAPPED_LIMIT = 2048;  // a first unit below: the reader's order
constexpr std::int32_t ARCHIVE_VERSION_CURRENT = 28;
constexpr std::int32_t ARCHIVE_VERSION_OLD_FORMAT = 15;  // below: the old format
// The accepted tags as read (converted): the second of each pair is the first with the bytes of
// each unit exchanged, as a file of the other byte order presents it. A file written in the
// other character code shows the same tags once its characters are translated.
constexpr char ARCHIVE_TAGS[2][5] = {"LABL", "ALLB"};
constexpr char ARCHIVE_TAGS_TRANSLATED[2][5] = {"LABL", "ALLB"};
constexpr const char* ARCHIVE_WRITER_TEXT = "mddxf model archive";
constexpr const char* ARCHIVE_CONTENT_TEXT = "entities, kernel data and stored records";
constexpr std::uint32_t ARCHIVE_DIRECTORY_MARKER = 1;
// The section marker as a running-order word: the value for a machine whose byte-order word is
// 0 (most significant byte first) and for the other order, so that the bytes are C0 D1 F1 ED.
constexpr std::uint32_t ARCHIVE_SECTION_MARKER_MSB = 0xC0D1F1EDu;
constexpr std::uint32_t ARCHIVE_SECTION_MARKER_LSB = 0xEDF1D1C0u;
constexpr std::int16_t ARCHIVE_END_UNIT = -1;

// Byte offsets of the header fields.
constexpr std::int32_t ARCHIVE_AT_TAG = 2;
constexpr std::int32_t ARCHIVE_AT_VERSION = 8;
constexpr std::int32_t ARCHIVE_AT_STATUS = 10;
constexpr std::int32_t ARCHIVE_AT_MODEL_KIND = 14;
constexpr std::int32_t ARCHIVE_AT_CHAIN_SUCCESSOR = 16;
constexpr std::int32_t ARCHIVE_AT_SECTION_WORD = 20;
constexpr std::int32_t ARCHIVE_AT_MACHINE_CODE = 28;
constexpr std::int32_t ARCHIVE_AT_TEXT1_LENGTH = 32;
constexpr std::int32_t ARCHIVE_AT_TEXT1 = 34;
constexpr std::int32_t ARCHIVE_AT_TEXT2_LENGTH = 166;
constexpr std::int32_t ARCHIVE_AT_TEXT2 = 168;
constexpr std::int32_t ARCHIVE_AT_MODEL_NAME = 304;
constexpr std::int32_t ARCHIVE_AT_CHECK_BYTES = 404;
constexpr std::int32_t ARCHIVE_AT_DIRECTORY_FORM = 408;
// The day number of the save that gave the model a file of another name (high unit, low unit):
// from that day on the model is a model of its own.
constexpr std::int32_t ARCHIVE_AT_SAVE_DAY = 412;
constexpr std::int32_t ARCHIVE_TEXT_BYTES = 132;
constexpr std::int32_t ARCHIVE_MODEL_NAME_BYTES = 100;

// Bits of the section word: the whole entity container is read at once (4), kernel data are read
// before it (2), and the node attributes of the kernel data name their nodes by their places in
// the model's node chain (8; a file without it keeps the values as they stand).
constexpr std::int32_t ARCHIVE_SECTIONS_KERNEL_FIRST = 2;
constexpr std::int32_t ARCHIVE_SECTIONS_WHOLE_CONTAINER = 4;
constexpr std::int32_t ARCHIVE_SECTIONS_NODE_PLACES = 8;

// Section kinds.
constexpr std::int32_t SECTION_ENTITIES = 1;
constexpr std::int32_t SECTION_KERNEL = 2;
constexpr std::int32_t SECTION_RECORDS = 3;
constexpr std::int32_t SECTION_CONTAINERS = 4;
constexpr std::int32_t SECTION_FILE_NAME = 5;
constexpr std::int32_t SECTION_OWNERS = 6;

// The header as read: the units in the running order (the byte fields as the file holds them),
// zero beyond what the file holds, and the length the file gave.
struct archive_header {
    std::int16_t units[ARCHIVE_HEADER_UNITS];  // units[0]: the length, at most 269
    std::int32_t stored_length;                // L as the file gave it
    std::uint8_t other_order;                  // 1: the file has the other byte order
};
static_assert(sizeof archive_header::units == ARCHIVE_HEADER_BYTES);

// A 16-bit header value by byte offset; the bytes of a byte field.
std::int32_t archive_header_unit(const archive_header* header, std::int32_t offset);
const char* archive_header_bytes(const archive_header* header, std::int32_t offset);

// Reads the header of the file and selects the conversion of everything read after it; sets
// the file's old-format flag. A new record (mem_free) or a report with its code.
archive_header* archive_header_read(file_record* file);
// The header that the store writes for a model file saved for the first time.
void archive_header_template(std::int16_t* units);
// Starts the model files: the host callback slots, and the store's header template.
void model_files_start();
// Lays out the word records that the model files hand to others by address (the restore event,
// a directory entry of the table form, an entry of the save list) and checks them against the
// records' own layouts: a difference is an internal error. Called once the model files start.
void record_layouts_init();
// Reads the section directory into the model-file record's directory entries; the table form's
// spare word goes to the record. Entries of the file's own sections are registered.
void archive_directory_read(file_record* file, archive_header* header, persistent_object* record);
// Looks for the name section (kind 5): 0 when found (the file is then at its data), 1 when not,
// or 640000 minus the code of a file-layer failure (which does not unwind). Other errors unwind.
std::int32_t archive_seek_name_section(file_record* file, const archive_header* header,
                                       std::int32_t* result);

// ---- Header readers for other subsystems -------------------------------------------------------
// A position stored as two units: high x 512 + low for an old-format file, else high x 65536 +
// low (the units taken unsigned); a position beyond 2^31 - 1 answers 2^31 - 1.
std::int32_t file_position_from_words(const file_record* file, const std::int16_t* words);
// One 16-bit count n, then n values: a new array (mem_free) holding the count and the values.
std::int16_t* file_read_counted_shorts(file_record* file);
// The text at offset 304 of a file's counted header array (at most 100 characters): null for an
// old-format file, a file whose array does not reach it, or one that cannot be read.
char* file_header_text(const char* file_name);
