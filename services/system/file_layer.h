// What the file layer (runtime/fileunit.h) and the operating-system layer under it
// (services/system/osfile.h) share: the statuses, the sizes of names and blocks, the unit kinds,
// the flags of the path normaliser, the description of one file that every open and information
// call exchanges, and the layer's settings, which this lowest part owns. The texts of the
// statuses are message codes 1020000 + magnitude, registered by the file layer.
#pragma once

#include <climits>
#include <cstdint>

#include "services/system/counted_string.h"

// ---- Statuses -------------------------------------------------------------------------------
constexpr std::int32_t FILE_NOT_FOUND = -1;               // no such file or directory
constexpr std::int32_t FILE_NAME_REFUSED = -5;            // name refused by the normaliser
constexpr std::int32_t FILE_BAD_UNIT = -14;               // bad unit number, empty slot, wrong kind
constexpr std::int32_t FILE_NO_FREE_UNIT = -22;           // all 20 units are in use
constexpr std::int32_t FILE_END = -23;                    // end of file
constexpr std::int32_t FILE_NOT_NAME_TABLE = -38;         // not a (well-formed) logical-name table
constexpr std::int32_t FILE_OS_ERROR = -59;               // operating-system error, errno kept
constexpr std::int32_t FILE_BAD_VALUE = -121;             // bad code or value
constexpr std::int32_t FILE_UNSUPPORTED = -123;           // not supported for this unit or variant
constexpr std::int32_t FILE_INFO_TOO_LONG = -143;         // information to set is too long
constexpr std::int32_t FILE_NO_LABEL = -150;              // no label, or a malformed one
constexpr std::int32_t FILE_BEYOND_SIZE = -157;           // position beyond the size, early end
constexpr std::int32_t FILE_BAD_STORED_LENGTH = -162;     // stored text length out of range
constexpr std::int32_t FILE_SECOND_NAME_TOO_LONG = -171;  // second name or pattern over 30
constexpr std::int32_t FILE_NAME_TOO_LONG = -172;         // name longer than 132 characters
constexpr std::int32_t FILE_BAD_ACCESS = -174;            // access code or kind out of range
constexpr std::int32_t FILE_BAD_COPY_MODE = -177;         // copy mode above 3
constexpr std::int32_t FILE_LABEL_POSITION = -181;        // last label part out of reach
constexpr std::int32_t FILE_UNKNOWN_FORMAT = -182;        // machine format known in no byte order
constexpr std::int32_t FILE_LABEL_VERSION = -183;         // label version below 11
constexpr std::int32_t FILE_NOT_REGULAR = -184;           // a pipe, socket or device, not a file
constexpr std::int32_t FILE_FAULT_INJECTED = -190;        // an armed operation failed on purpose

constexpr std::int32_t FILE_UNIT_COUNT = 20;
constexpr std::int32_t FILE_NAME_MAX = 132;      // characters of a name
// Characters of a full name in the long-name forms: the system's own limit, its zero byte apart.
constexpr std::int32_t FILE_PATH_MAX = PATH_MAX - 1;
constexpr std::int32_t FILE_COMPONENT_MAX = 30;  // characters of one path component
constexpr std::int32_t FILE_TYPE_COUNT = 129;    // file types 0 to 128
constexpr std::int32_t FILE_BLOCK = 512;         // bytes of a block
constexpr std::int32_t FILE_DEFAULT_BUFFER = 4096;

// Unit kinds.
constexpr std::int32_t FILE_KIND_EMPTY = 0;
constexpr std::int32_t FILE_KIND_STREAM = 1;   // buffered byte stream
constexpr std::int32_t FILE_KIND_TEXT = 2;     // text lines
constexpr std::int32_t FILE_KIND_BLOCKS = 3;   // blocks of 512 bytes
constexpr std::int32_t FILE_KIND_RECORDS = 4;  // fixed records
constexpr std::int32_t FILE_KIND_LISTING = 5;  // directory listing

// Path-normaliser flags.
constexpr std::int32_t PATH_FULL = 0x001;        // build a full name under the prefix directory
constexpr std::int32_t PATH_ADD_EXT = 0x002;     // add the type's default extension
constexpr std::int32_t PATH_REMOVE_EXT = 0x004;  // remove the type's default extension
constexpr std::int32_t PATH_SPLIT = 0x008;       // directory to out, last component to other
constexpr std::int32_t PATH_JOIN = 0x010;        // append other as a further component
constexpr std::int32_t PATH_EMPTY_OK = 0x020;    // empty name allowed, last component as is
constexpr std::int32_t PATH_WILDCARDS = 0x040;   // wildcards allowed in the last component
constexpr std::int32_t PATH_ZERO_END = 0x080;    // zero byte after the text; prefixes built full
constexpr std::int32_t PATH_FIND_TYPE = 0x100;   // return the type whose extension matches
constexpr std::int32_t PATH_KEEP_CASE = 0x200;   // no case conversion

// Case modes of names (settings flags).
constexpr std::uint32_t FILE_CASE_UPPER = 0x40;
constexpr std::uint32_t FILE_CASE_LOWER = 0x80;
constexpr std::uint32_t FILE_CASE_UPPER_LAST = 0x100;
constexpr std::uint32_t FILE_CASE_LOWER_LAST = 0x200;
constexpr std::uint32_t FILE_CASE_MASK = 0x3c0;

// The description of one file exchanged with the operating-system layer: the request of every
// open, the result of the information calls and the carrier of label fields (filelabel.h).
// An in-memory record; no file holds it.
struct file_info_record {
    std::int32_t name_length;  // a directory entry's name, at most 30 characters used
    char name[32];
    std::int32_t kind_code;  // 1 a file, 2 a file that carries a label, 3 a directory
    std::uint32_t flags;     // label fields held: FILE_INFO_FORMAT ... FILE_INFO_STAMP
    std::int32_t spare_a;
    std::int32_t record_length;  // 512 kinds 1 and 3, -1 kind 2, the caller's for kind 4
    std::uint32_t size;          // file size in bytes
    std::int32_t label_value;    // the label's 16-bit value
    std::int32_t short_name1_length;
    char short_name1[16];
    std::int32_t short_name2_length;
    char short_name2[16];
    // words[0], words[1]: the stamp's high and low halves; of a file also words[2]: nanoseconds
    // of its modification time, words[3], words[4]: its file number, words[5]: its device.
    std::int32_t words[6];
    std::int32_t machine_format;  // machine-format index taken from the label
    char spare_b[12];
    counted_string text1;  // first label text
    counted_string text2;  // second label text
};

// Information flags (which label fields a file_info_record holds), and for file_set_info the
// short-name flags.
constexpr std::uint32_t FILE_INFO_SHORT1 = 0x01;
constexpr std::uint32_t FILE_INFO_SHORT2 = 0x02;
constexpr std::uint32_t FILE_INFO_VALUE = 0x04;
constexpr std::uint32_t FILE_INFO_STAMP = 0x10;
constexpr std::uint32_t FILE_INFO_TEXT1 = 0x20;
constexpr std::uint32_t FILE_INFO_TEXT2 = 0x40;
constexpr std::uint32_t FILE_INFO_FORMAT = 0x80;

// The layer's global state.
struct file_layer_settings {
    std::int16_t failing_id;     // operation id made to fail, 0 for none
    std::int16_t failing_count;  // -1 every call; n > 0 the n-th call from now; 0 none
    std::int16_t program_kind;   // 2 from every caller of this system
    std::uint16_t flags;         // FILE_LAYER_* and the case mode FILE_CASE_*
    std::int16_t option_value;   // option 3
    std::int16_t setting13;      // 4 unless set otherwise
    char setting12[20];
    char defaults_a[20];  // built-in defaults, filled at initialisation
    char defaults_b[20];
    counted_string setting15;
    char prefix[2];                 // "$" and "!" unless option 2 replaces them
    counted_string directories[3];  // plain relative names, first prefix, second prefix
    std::int32_t last_os_error;     // errno of the last failed system call
    std::int32_t last_os_status;    // the status that call was reported as, 0 once read
};

constexpr std::uint16_t FILE_LAYER_READY = 0x4;
constexpr std::uint16_t FILE_LAYER_OPTION1 = 0x10;
constexpr std::uint16_t FILE_LAYER_SETTING19 = 0x20;

// The settings record itself: the file layer keeps its options in it, the operating-system layer
// fills its directories and its last error.
file_layer_settings& file_layer_settings_get();

// The first bytes of a file that carries a label (the layout is in runtime/filelabel.h): a 16-bit
// label length of at least FILE_LABEL_MIN_LENGTH, in either byte order, then the magic, of which
// the first four bytes are compared.
constexpr char FILE_LABEL_MAGIC[6] = {'L', 'A', 'B', 'L', '0', '1'};
constexpr std::uint32_t FILE_LABEL_MIN_LENGTH = 269;
