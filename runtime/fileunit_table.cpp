// The table of 20 file units, the layer's start-up with its option variable, its settings, the
// open entry points and the creation of units, the table of file types, and the texts of the
// layer's statuses. Transfers and closing are in fileunit_io.cpp and fileunit_stream.cpp, the
// path normaliser in fileunit_path.cpp, by-name operations in fileunit_byname.cpp.
#include "runtime/fileunit.h"

#include <array>
#include <cstdio>

#include "runtime/child.h"
#include "runtime/config.h"
#include "runtime/fileunit_inner.h"
#include "runtime/heap.h"
#include "runtime/machfmt.h"
#include "runtime/msgcode.h"
#include "services/system/osfile.h"

using namespace fileunit_inner;

namespace {

// The option variable: words "name" or "name=value" separated by blanks or commas.
constexpr const char* OPTION_VARIABLE = "MDDXF_FILE_OPTIONS";
// Option names, by option number: 0 the failing operation id, 1 a flag kept for callers, 2 the
// two prefix characters, 3 a number kept for callers, 4 to 7 the case modes.
constexpr std::array<std::string_view, 8> OPTION_NAMES = {
    "fail", "verbose", "prefix", "value", "upper", "lower", "upperlast", "lowerlast"};

// These numbers are compared with the last three decimal digits of an open mode. Each of them is
// also a type in the table below with an extension of its own.
constexpr std::int32_t DEVICE_MODES[] = {21, 26, 86, 95, 97};

// Before file_layer_init has run the slots are null. slot_record takes null as empty too, but
// file_unit_slot_alloc looks only for the shared record, so it must make the layer ready first.
struct FileTableState {
    file_unit* slots[FILE_UNIT_COUNT];  // a record of its own or the shared empty record
    bool messages_registered;           // facility 1020000 is registered
};
constinit FileTableState table_state{};
constinit file_unit empty_unit{};  // kind 0: every empty slot points here

// One entry of the file-type table.
struct FileType {
    // The fifth byte is the terminating null. Comparing and copying labels use exactly four bytes,
    // so trailing blanks belong to the label.
    char label[5];      // four characters, blank: no label
    char extension[4];  // three upper-case characters, blank first: none
    // file_type_kind adds 1 to this value, so it must stay 0 or 1.
    std::uint8_t text;  // 1: files of this type are text
};

// The index is the type number. Numbers with no line here, such as 10 or 11, stay blank and
// non-text.
constexpr std::array<FileType, FILE_TYPE_COUNT> make_type_table() {
    std::array<FileType, FILE_TYPE_COUNT> table{};
    // "No label" and "no extension" are recognised by a blank first character. Zeroed entries
    // would pass for real labels, so every entry is blanked before the known types are set.
    for (FileType& type : table) type = {"    ", "   ", 0};
    // Types 1 to 3 are the kind codes of the operating-system layer (a file, a labelled file,
    // a directory): they have no extension, so a kind code taken as a type never changes a name.
    table[1] = {"FILE", "   ", 0};
    table[2] = {"LBLD", "   ", 0};
    table[3] = {"DIR ", "   ", 0};
    table[4] = {"TEXT", "TXT", 1};
    table[5] = {"CONF", "CFG", 1};
    table[6] = {"LOG ", "LOG", 1};
    table[7] = {"BIN ", "BIN", 0};
    table[8] = {"DATA", "DAT", 0};
    table[9] = {"ARCH", "ARC", 0};
    table[12] = {"PARM", "PAR", 1};
    table[20] = {"MODL", "MDL", 0};
    table[21] = {"DEVA", "DVA", 0};
    table[26] = {"DEVB", "DVB", 0};
    table[60] = {"LIST", "LST", 1};
    table[75] = {"LABL", "LBL", 0};
    table[80] = {"MESG", "MSG", 0};
    table[84] = {"LNAM", "LNT", 0};
    table[86] = {"DEVC", "DVC", 0};
    table[95] = {"DEVD", "DVD", 0};
    table[97] = {"DEVE", "DVE", 0};
    table[98] = {"STMP", "STP", 0};
    table[112] = {"DXF ", "DXF", 1};
    table[120] = {"CHAR", "CHT", 0};
    return table;
}
constexpr std::array<FileType, FILE_TYPE_COUNT> file_type_table = make_type_table();

// Texts of the statuses, message codes 1020000 + magnitude.
constexpr message_table file_messages[] = {
    {1020001, "no such file or directory"},
    {1020005, "file name refused"},
    {1020014, "bad file unit number, empty unit or unit of another kind"},
    {1020022, "all 20 file units are in use"},
    {1020023, "end of file"},
    {1020038, "not a logical-name table, or a malformed one"},
    {1020059, "operating-system error"},
    {1020096, "the conversion program ended with a failure"},
    {1020121, "bad code or value"},
    {1020123, "operation not supported for this unit or variant"},
    {1020143, "file information to set is too long"},
    {1020150, "file has no label, or a malformed one"},
    {1020157, "position beyond the end of the file"},
    {1020162, "stored text length out of range"},
    {1020171, "second name or pattern longer than 30 characters"},
    {1020172, "file name longer than the system takes"},
    {1020174, "access code or unit kind out of range"},
    {1020177, "copy mode above 3"},
    {1020178, "no such child program"},
    {1020179, "result file of a child program could not be read"},
    {1020180, "message file could not be written"},
    {1020181, "label part out of reach, or child program still running"},
    {1020182, "unknown machine format or device code"},
    {1020183, "label version below 11"},
    {1020184, "not a regular file (a pipe, socket or device)"},
    {1020190, "operation failed on purpose (fault injection)"},
    {0, nullptr},
};

// Characters that are not digits are skipped, so "1a2" gives 12, "-5" gives 5 and an empty text 0.
// Once nine significant digits are held, further ones are dropped: "1234567890" gives 123456789.
// The largest result, 999999999, fits in 32 bits.
std::int32_t digits_value(std::string_view text) {
    std::int32_t number = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9' && number < 100000000) number = number * 10 + (c - '0');
    }
    return number;
}

void apply_option(std::size_t option, std::string_view value) {
    file_layer_settings& settings = file_layer_settings_get();
    const std::int32_t number = digits_value(value);
    switch (option) {
        case 0: {
            // "fail=ID" fails every call of the operation, "fail=ID:N" its N-th call from the
            // layer's start only.
            const std::size_t colon = value.find(':');
            // The number made from the whole value cannot be used when there is a colon: "1150:3"
            // would give 11503. The two sides are therefore converted apart, to 1150 and 3.
            const std::int32_t id =
                colon == std::string_view::npos ? number : digits_value(value.substr(0, colon));
            // -1 stands for every call. A colon with no digits after it gives 0, which the next
            // test refuses.
            const std::int32_t nth =
                colon == std::string_view::npos ? -1 : digits_value(value.substr(colon + 1));
            // Both numbers are stored in 16 bits by file_fault_arm, so the ranges are tested here.
            // A value outside them arms nothing and is passed over silently.
            if (id >= 1000 && id <= 2999 && nth != 0 && nth <= INT16_MAX) file_fault_arm(id, nth);
            break;
        }
        case 1:
            settings.flags |= FILE_LAYER_OPTION1;
            break;
        case 2:
            // A single character replaces the first prefix character and keeps the second. That
            // one is already set, because file_layer_init runs before the options are read.
            if (!value.empty())
                os_prefix_char_set(value[0], value.size() > 1 ? value[1] : settings.prefix[1]);
            break;
        case 3:
            settings.option_value = static_cast<std::int16_t>(number);
            break;
        default:
            // Options 4 to 7 take four neighbouring bits starting at FILE_CASE_UPPER: "upper"
            // shifts by 0, "lowerlast" by 3. The bit is added to those already there, while
            // setting code 23 replaces them.
            settings.flags |= static_cast<std::uint16_t>(FILE_CASE_UPPER << (option - 4));
            break;
    }
}

void read_option_variable() {
    const char* value = env_get(OPTION_VARIABLE);
    if (!value) return;
    std::string_view cursor(value);
    // A value that is too long is dropped whole, with a warning, so no option is applied from a
    // part of it.
    if (cursor.size() > static_cast<std::size_t>(FILE_NAME_MAX)) {
        report_warning(__FILE__, __LINE__, "%s is longer than %d characters and is not used",
                       OPTION_VARIABLE, FILE_NAME_MAX);
        return;
    }
    std::string_view name, word_value;
    // Words take effect in the order they stand, so a later "fail", "prefix" or "value" overrides
    // an earlier one. A name that is not in OPTION_NAMES is ignored.
    while (os_option_tokenise(cursor, name, word_value)) {
        for (std::size_t option = 0; option < OPTION_NAMES.size(); ++option) {
            if (name == OPTION_NAMES[option]) apply_option(option, word_value);
        }
    }
}

// Thousands do not count: mode 1021 is tested as 21. A negative mode has a negative remainder and
// matches nothing.
bool is_device_mode(std::int32_t mode) {
    const std::int32_t device = mode % 1000;
    for (std::int32_t candidate : DEVICE_MODES) {
        if (device == candidate) return true;
    }
    return false;
}

// The record goes both ways: the open takes the wished record length from it, and the unit's size,
// kind code, record length and information words are then copied out of it. All other fields start
// as zero.
file_info_record open_request(std::int32_t record_length) {
    file_info_record info{};
    info.record_length = record_length;
    return info;
}

}  // namespace

// ---- Shared inside the layer -----------------------------------------------------------------

namespace fileunit_inner {

// Starts the layer on first use, with program kind 2, so callers need no explicit start. The
// status is written only on failure and may be null; on success the caller's value is untouched.
bool layer_ready(std::int32_t* status) {
    if (file_layer_settings_get().flags & FILE_LAYER_READY) return true;
    const std::int32_t program_kind = 2;
    std::int32_t result = 0;
    file_layer_configure(&program_kind, nullptr, &result);
    if (result < 0) {
        if (status) *status = result;
        return false;
    }
    return true;
}

// Gives null for a number outside the table as well as for an empty slot, so callers need a single
// test and never get hold of the shared empty record.
file_unit* slot_record(std::int32_t unit) {
    if (unit < 0 || unit >= FILE_UNIT_COUNT) return nullptr;
    file_unit* record = table_state.slots[unit];
    return record == nullptr || record == &empty_unit ? nullptr : record;
}

// Only the slot is redirected. The record it pointed to is not freed here, so the caller must
// still hold it to release it.
void slot_empty(std::int32_t unit) {
    if (unit >= 0 && unit < FILE_UNIT_COUNT) table_state.slots[unit] = &empty_unit;
}

void* block_alloc(std::int32_t bytes) {
    return mem_alloc(bytes);
}
void block_free(void* block) {
    mem_free(block);
}

}  // namespace fileunit_inner

// The mask has one bit for each accepted kind. A unit of another kind gives null just as an empty
// slot does, and the stream operations answer FILE_BAD_UNIT for both.
file_unit* file_unit_record(std::int32_t unit, std::uint32_t kind_mask) {
    file_unit* record = slot_record(unit);
    if (!record || (kind_mask & kind_bit(record->kind)) == 0) return nullptr;
    return record;
}

// A null pointer gives the empty name.
counted_string file_name_counted(const char* text) {
    counted_string name{};
    counted_set(name, text ? std::string_view(text) : std::string_view());
    return name;
}

// ---- Start-up and shutdown -------------------------------------------------------------------

void file_layer_init() {
    // Resets every slot without closing or freeing anything, so it must not run while units are
    // open. file_layer_configure keeps to this by returning early when the layer is ready.
    file_layer_settings& settings = file_layer_settings_get();
    settings.prefix[0] = '$';
    settings.prefix[1] = '!';
    // The defaults are filled in only when their first byte is zero, so values set earlier
    // survive. Each literal is two 12-byte-aligned parts: 8 characters, 4 nulls, then 7 characters
    // and the closing null make the 20 bytes copied.
    if (settings.defaults_a[0] == 0)
        std::memcpy(settings.defaults_a, "STANDARD\0\0\0\0RECORDS", 20);
    if (settings.defaults_b[0] == 0)
        std::memcpy(settings.defaults_b, "STANDARD\0\0\0\0BLOCKS\0", 20);
    // Zero counts as not set, so a value given before the start is kept.
    if (settings.setting13 == 0) settings.setting13 = 4;
    for (file_unit*& slot : table_state.slots) slot = &empty_unit;
}

void file_layer_configure(const std::int32_t* program_kind, const void* ignored,
                          std::int32_t* status) {
    (void)ignored;
    file_layer_settings& settings = file_layer_settings_get();
    // A second call succeeds without doing anything, and its program kind is ignored.
    if (settings.flags & FILE_LAYER_READY) {
        *status = 0;
        return;
    }
    machine_formats_init();
    // The defaults must come before the option variable is read, because they would overwrite a
    // "prefix" option.
    file_layer_init();
    settings.program_kind = static_cast<std::int16_t>(*program_kind);
    read_option_variable();
    // The operating-system layer receives the path normaliser and the separator as callbacks. If
    // it fails to start, the ready flag stays clear and the next call goes through the whole start
    // again.
    const std::int32_t started = os_layer_start({path_normalise_long, path_separator});
    if (started < 0) {
        *status = started;
        return;
    }
    // The bit is added, not assigned, because read_option_variable may already have put option and
    // case bits in the same word.
    settings.flags |= FILE_LAYER_READY;
    std::int32_t consulted = 0;
    (void)file_fault_check(1905, &consulted);  // consulted; the answer is not used
    *status = 0;
}

void file_layer_start(std::int32_t* status) {
    if (file_fault_check(1900, status)) return;
    if (file_layer_settings_get().flags & FILE_LAYER_READY) {
        *status = 0;
        return;
    }
    const std::int32_t program_kind = 2;
    file_layer_configure(&program_kind, nullptr, status);
    // The result of the start is not looked at first, so the message texts are registered after a
    // failed start too.
    file_unit_messages_register();
}

void file_layer_shutdown(std::int32_t* status) {
    if (file_fault_check(1910, status)) return;
    file_layer_settings& settings = file_layer_settings_get();
    // Units are closed before the operating-system layer stops, since writing out their buffers
    // still needs it. Clearing the flag afterwards lets the next use start the layer afresh. A
    // layer that was not started gives status 0.
    if (settings.flags & FILE_LAYER_READY) {
        (void)file_units_close_all(1);
        os_layer_stop();
        settings.flags &= static_cast<std::uint16_t>(~FILE_LAYER_READY);
    }
    *status = 0;
}

void file_unit_messages_register() {
    // Shutdown does not clear this mark, so a restarted layer does not register its range a second
    // time.
    if (table_state.messages_registered) return;
    table_state.messages_registered = true;
    message_range_register(FILE_LAYER_FACILITY, FILE_LAYER_CODE_COUNT, message_table_lookup,
                           file_messages);
}

// ---- Settings ------------------------------------------------------------------------------

void file_layer_get_setting(const std::int32_t* code, void* value, std::int32_t* status) {
    // The code is taken modulo 1000, so 1013 reads setting 13; the setter below compares the full
    // code. What value points to depends on the code: a counted string for 15, a 32-bit number for
    // 10, 13 and 23, and for the rest whatever os_setting_get expects.
    if (file_fault_check(1920, status)) return;
    const file_layer_settings& settings = file_layer_settings_get();
    auto* number = static_cast<std::int32_t*>(value);
    switch (*code % 1000) {
        case 10:
            *number = settings.program_kind;
            break;
        case 13:
            *number = settings.setting13;
            break;
        case 15:
            *static_cast<counted_string*>(value) = settings.setting15;
            break;
        case 23:
            *number = static_cast<std::int32_t>(settings.flags & FILE_CASE_MASK);
            break;
        default:
            *status = os_setting_get(*code % 1000, value);
            return;
    }
    *status = 0;
}

void file_layer_set_setting(const std::int32_t* code, const void* value, std::int32_t* status) {
    if (file_fault_check(1915, status)) return;
    file_layer_settings& settings = file_layer_settings_get();
    const auto* number = static_cast<const std::int32_t*>(value);
    *status = 0;
    switch (*code) {
        case 12:
            // The full size of the field is copied, so the caller must supply at least that many
            // bytes.
            std::memcpy(settings.setting12, value, sizeof settings.setting12);
            break;
        case 13:
            settings.setting13 = static_cast<std::int16_t>(*number);
            break;
        case 15: {
            const auto* text = static_cast<const counted_string*>(value);
            // Tested before the copy, so a refused text leaves the old setting in place.
            if (too_long(*text)) {
                *status = FILE_NAME_TOO_LONG;
                return;
            }
            settings.setting15 = *text;
            break;
        }
        case 18:
            *status = os_setting_set(*code, value);
            break;
        case 19:
            // The value is not read: this code can only switch the flag on.
            settings.flags |= FILE_LAYER_SETTING19;
            break;
        // Codes 20 and 22 are accepted with status 0 and have no effect.
        case 20:
        case 22:
            break;
        case 23:
            // Exactly one case mode must be given; a sum such as 192 is refused and the flags stay
            // as they were.
            if (*number != 64 && *number != 128 && *number != 256 && *number != 512) {
                *status = FILE_BAD_VALUE;
                return;
            }
            // The old mode is cleared under the mask before the new one goes in, and the other
            // flags in the word are kept.
            settings.flags = static_cast<std::uint16_t>((settings.flags & ~FILE_CASE_MASK) |
                                                        static_cast<std::uint32_t>(*number));
            break;
        default:
            *status = FILE_BAD_VALUE;
            break;
    }
}

// The answer is delivered both through value and as the result. A code outside 0 to 15 gives 0
// without asking the operating-system layer.
std::int32_t file_layer_query(const std::int32_t* code, std::int32_t* value) {
    *value = *code >= 0 && *code <= 15 ? os_layer_query(*code) : 0;
    return *value;
}

// ---- Status texts and the access test ------------------------------------------------------

void file_status_text(const std::int32_t* status, counted_string* text) {
    // Zero and positive statuses give an empty text.
    file_layer_settings& settings = file_layer_settings_get();
    text->length = 0;
    if (*status >= 0) return;
    // The recorded system error is used up here: once its text is given, both fields are cleared,
    // and the same status then gets the layer's own text. A caller who also wants the error number
    // must call file_status_os_error first.
    if (*status == FILE_OS_ERROR ||
        (settings.last_os_status != 0 && *status == settings.last_os_status)) {
        os_error_text(text);
        settings.last_os_status = 0;
        settings.last_os_error = 0;
        return;
    }
    // Statuses are negative, so subtracting adds the magnitude: -23 gives 1020023, "end of file".
    const message_code code = FILE_LAYER_FACILITY - *status;
    if (const char* found = message_text_for_code(code)) {
        counted_set(*text, found);
        return;
    }
    // An unknown status is shown as its full message code: -2 gives "file layer status 1020002".
    // The 18 fixed characters and a number of at most 11 fit easily.
    char fallback[48];
    std::snprintf(fallback, sizeof fallback, "file layer status %d", code);
    counted_set(*text, fallback);
}

// Reads the recorded error without clearing it, so it can be called repeatedly until
// file_status_text uses the record up. Any other status gives 0.
void file_status_os_error(const std::int32_t* status, std::int32_t* error) {
    const file_layer_settings& settings = file_layer_settings_get();
    const bool recorded = settings.last_os_status != 0 && *status == settings.last_os_status;
    *error = *status == FILE_OS_ERROR || recorded ? settings.last_os_error : 0;
}

namespace {
// The access test after its fault id and length check.
void access_test(std::string_view name, std::int32_t type, std::int32_t mode,
                 std::int32_t* status) {
    // On failure layer_ready has already stored the status.
    if (!layer_ready(status)) return;
    std::string full;
    const std::int32_t flags = PATH_FULL | PATH_ADD_EXT | PATH_FIND_TYPE;
    const std::int32_t normalised = path_normalise_long(name, type, flags, &full, nullptr);
    if (normalised < 0) {
        *status = normalised;
        return;
    }
    // Only the low three bits of the mode are passed on, so 1004 asks for 4. Errors 13 and 30 are
    // an answer, not a failure, and become the positive status 1; other results go through
    // os_errno_status.
    const std::int32_t error = os_file_access(full, mode & 7);
    *status = error == 13 || error == 30 ? 1 : os_errno_status(error);
}
}  // namespace

void file_access_test(const counted_string* name, const std::int32_t* type,
                      const std::int32_t* mode, std::int32_t* status) {
    if (file_fault_check(1070, status)) return;
    if (too_long(*name)) {
        *status = FILE_NAME_TOO_LONG;
        return;
    }
    access_test(counted_view(*name), *type, *mode, status);
}

void file_access_test_long(std::string_view name, std::int32_t type, std::int32_t mode,
                           std::int32_t* status) {
    // Uses the same operation id as the counted form, so arming 1070 reaches both. The two differ
    // only in the length they accept.
    if (file_fault_check(1070, status)) return;
    if (name.size() > static_cast<std::size_t>(FILE_PATH_MAX)) {
        *status = FILE_NAME_TOO_LONG;
        return;
    }
    access_test(name, type, mode, status);
}

// ---- File types ----------------------------------------------------------------------------

void file_type_label(const std::int32_t* type, char* text) {
    // Exactly four characters are written, with no terminating null. All text types share the
    // label of type 4, so type 5 gives "TEXT" and not "CONF"; a type in range with no label, such
    // as 10, gives "TYPE".
    const char* label;
    if (*type == 0) {
        label = "NONE";
    } else if (*type < 0 || *type >= FILE_TYPE_COUNT) {
        label = "????";
    } else if (file_type_table[*type].text) {
        label = file_type_table[4].label;
    } else {
        label = file_type_table[*type].label;
        if (label[0] == ' ') label = "TYPE";
    }
    std::memcpy(text, label, 4);
}

void file_type_from_label(const char* text, std::int32_t* type) {
    char upper[4];
    for (int i = 0; i < 4; ++i) {
        const char c = text[i];
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // The table is searched before the text is tried as a number, and the lowest matching type
    // wins. Shorter labels must be padded with blanks, as in "LOG ".
    for (std::int32_t candidate = 0; candidate < FILE_TYPE_COUNT; ++candidate) {
        const char* label = file_type_table[candidate].label;
        if (label[0] != ' ' && std::memcmp(label, upper, 4) == 0) {
            *type = candidate;
            return;
        }
    }
    // All four characters must be digits: "0112" gives 112, but "112 " gives 0. A number outside
    // the table also becomes 0.
    std::int32_t number = 0;
    for (int i = 0; i < 4; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            *type = 0;
            return;
        }
        number = number * 10 + (text[i] - '0');
    }
    *type = number < FILE_TYPE_COUNT ? number : 0;
}

// Gives 0 for a type out of range, 1 for a non-text type and 2 for a text type. An unlisted type
// in range counts as non-text.
void file_type_kind(const std::int32_t* type, std::int32_t* kind) {
    *kind = *type < 0 || *type >= FILE_TYPE_COUNT ? 0 : file_type_table[*type].text + 1;
}

// The result is never null and points to constant storage, so it must not be freed and stays
// valid.
const char* file_type_extension(std::int32_t type) {
    if (type < 0 || type >= FILE_TYPE_COUNT || file_type_table[type].extension[0] == ' ') return "";
    return file_type_table[type].extension;
}

// ---- Units -----------------------------------------------------------------------------------

std::int32_t file_unit_slot_alloc() {
    std::int32_t status = 0;
    // This has to come first: it is the start-up that points the slots at the shared empty record,
    // which the search below looks for.
    if (!layer_ready(&status)) return status;
    for (std::int32_t unit = 0; unit < FILE_UNIT_COUNT; ++unit) {
        if (table_state.slots[unit] != &empty_unit) continue;
        auto* record = static_cast<file_unit*>(block_alloc(sizeof(file_unit)));
        // Running out of memory is reported with the same status as a full table. The slot is
        // still untouched at this point.
        if (!record) return FILE_NO_FREE_UNIT;
        std::memset(record, 0, sizeof *record);
        // The lowest free slot is taken at once, so file_unit_init can find the record through
        // slot_record. From here on a caller that gives up must release the unit.
        table_state.slots[unit] = record;
        record->unit = unit;
        return unit;
    }
    return FILE_NO_FREE_UNIT;
}

void file_unit_init(std::int32_t unit, std::int32_t origin, std::int32_t access,
                    std::int32_t kind) {
    file_unit* record = slot_record(unit);
    if (!record) return;
    // Everything is wiped, including buffer pointers, so this must run before a buffer is
    // attached. The wipe also sets remembered_position to 0, which lets a first transfer at
    // position 0 go without a seek.
    std::memset(record, 0, sizeof *record);
    record->kind = kind;
    record->unit = unit;
    record->origin = origin;
    record->access = access;
    record->spare_a = -1;
    record->format_word = 105;
    record->record_length = FILE_BLOCK;
    // Access 1 is the one code that leaves the unit without the writable flag.
    record->flags = access != 1 ? FILE_UNIT_WRITABLE : 0;
    record->line_length = FILE_NAME_MAX;
    // Zero can be a real handle, so "not open" has to be -1. A unit released after a failed open
    // still carries this value.
    record->handle = -1;
    record->parent_unit = -1;
    record->spare_b = -1;
}

std::int32_t file_unit_create(const counted_string* name, std::int32_t access, std::int32_t mode,
                              std::int32_t kind, file_info_record* info) {
    const std::int32_t unit_kind = kind & 0xf;
    if (access < 1 || access > 7 || unit_kind < 1 || unit_kind > 4) return FILE_BAD_ACCESS;
    // The length is checked before counted_view builds a view from it.
    if (too_long(*name)) return FILE_NAME_TOO_LONG;
    return file_unit_create_long(counted_view(*name), access, mode, kind, info);
}

std::int32_t file_unit_create_long(std::string_view name, std::int32_t access, std::int32_t mode,
                                   std::int32_t kind, file_info_record* info) {
    // The low four bits choose the unit kind, 1 to 4. Higher bits are not looked at here but are
    // passed on to os_file_open.
    const std::int32_t unit_kind = kind & 0xf;
    if (access < 1 || access > 7 || unit_kind < 1 || unit_kind > 4) return FILE_BAD_ACCESS;
    if (name.size() > static_cast<std::size_t>(FILE_PATH_MAX)) return FILE_NAME_TOO_LONG;
    const std::int32_t unit = file_unit_slot_alloc();
    if (unit < 0) return unit;
    file_unit_init(unit, 2, access, unit_kind);
    file_unit* record = slot_record(unit);
    // Only stream units get a buffer. It starts empty, with current and data_end at its beginning,
    // which agrees with the position and buffer_position of 0 left by file_unit_init.
    if (unit_kind == FILE_KIND_STREAM) {
        record->buffer_begin = static_cast<char*>(block_alloc(FILE_DEFAULT_BUFFER));
        if (!record->buffer_begin) {
            (void)file_unit_release(record, 1);
            return FILE_NO_FREE_UNIT;
        }
        record->buffer_size = FILE_DEFAULT_BUFFER;
        record->current = record->data_end = record->buffer_begin;
        record->limit = record->buffer_begin + FILE_DEFAULT_BUFFER;
    }
    // The access code is at most 7, so it stays apart from the kind, which is multiplied by 16:
    // access 3 with kind 1 gives 19. The mode is brought into 0 to 999 even when negative: -979
    // and 1021 both become 21.
    const std::int32_t handle =
        os_file_open(name, access + 16 * kind, ((mode % 1000) + 1000) % 1000, info, &record->name);
    record->name_copy = record->name;
    // The negative handle is the status. The unit is released together with its buffer and slot
    // before it is returned, so a failed open uses up no unit.
    if (handle < 0) {
        (void)file_unit_release(record, 1);
        return handle;
    }
    record->handle = handle;
    record->size = info->size;
    record->attribute = info->kind_code;
    record->record_length = info->record_length;
    // A record length of 0 or -1 sets no line limit of its own, so FILE_NAME_MAX is used.
    record->line_length = info->record_length > 0 ? info->record_length : FILE_NAME_MAX;
    std::memcpy(record->info_words, info->words, sizeof record->info_words);
    return unit;
}

void file_unit_open(const counted_string* name, const std::int32_t* access,
                    const std::int32_t* mode, std::int32_t* status) {
    if (file_fault_check(1000, status)) return;
    std::int32_t access_code = *access;
    // Adding 100 to the access code skips the device test: 103 opens with access 3 as a plain
    // stream even when the mode is a device mode. Otherwise device_file_open is asked first, and
    // when it answers false the plain open follows.
    if (access_code >= 100) {
        access_code %= 100;
    } else if (is_device_mode(*mode) && device_file_open(name, access_code, *mode, status)) {
        return;
    }
    file_info_record info = open_request(FILE_BLOCK);
    *status = file_unit_create(name, access_code, *mode, FILE_KIND_STREAM, &info);
}

void file_unit_open_long(std::string_view name, const std::int32_t* access,
                         const std::int32_t* mode, std::int32_t* status) {
    // Short names take the counted path, which also admits device files. The fault check is left
    // to file_unit_open there, so one open counts as one call of operation 1000.
    if (name.size() <= static_cast<std::size_t>(FILE_NAME_MAX)) {  // a counted name will do
        counted_string counted{};
        counted_set(counted, name);
        file_unit_open(&counted, access, mode, status);
        return;
    }
    if (file_fault_check(1000, status)) return;
    if (is_device_mode(*mode)) {  // a device file takes a counted name only
        *status = FILE_NAME_TOO_LONG;
        return;
    }
    file_info_record info = open_request(FILE_BLOCK);
    *status = file_unit_create_long(name, *access % 100, *mode, FILE_KIND_STREAM, &info);
}

void file_unit_open_mode2(const counted_string* name, const std::int32_t* access,
                          const std::int32_t* mode, std::int32_t* status) {
    if (file_fault_check(1010, status)) return;
    // This kind asks for no fixed record length. If -1 comes back unchanged, the unit's line
    // length becomes FILE_NAME_MAX.
    file_info_record info = open_request(-1);
    *status = file_unit_create(name, *access, *mode, FILE_KIND_TEXT, &info);
}

void file_unit_open_blocks(const counted_string* name, const std::int32_t* access,
                           const std::int32_t* mode, std::int32_t* status) {
    if (file_fault_check(1020, status)) return;
    file_info_record info = open_request(FILE_BLOCK);
    *status = file_unit_create(name, *access, *mode, FILE_KIND_BLOCKS, &info);
}

void file_unit_open_records(const counted_string* name, const std::int32_t* access,
                            const std::int32_t* mode, const std::int32_t* record_length,
                            std::int32_t* status) {
    if (file_fault_check(1030, status)) return;
    // Zero is allowed; only negative lengths are refused, before any unit is taken.
    if (*record_length < 0) {
        *status = FILE_BAD_VALUE;
        return;
    }
    file_info_record info = open_request(*record_length);
    *status = file_unit_create(name, *access, *mode, FILE_KIND_RECORDS, &info);
}

// The caller owns info and must set its record length beforehand; after a successful open it holds
// the file's details. The unit number or the negative status is both stored and returned.
std::int32_t file_unit_open_kind(const counted_string* name, const std::int32_t* access,
                                 const std::int32_t* mode, const std::int32_t* kind,
                                 file_info_record* info, std::int32_t* status) {
    if (file_fault_check(1040, status)) return *status;
    *status = file_unit_create(name, *access, *mode, *kind, info);
    return *status;
}

void file_unit_open_unsupported(const void* ignored, std::int32_t* status) {
    (void)ignored;
    if (file_fault_check(1050, status)) return;
    *status = FILE_UNSUPPORTED;
}

// ---- Fault injection -----------------------------------------------------------------------

void file_fault_arm(std::int32_t id, std::int32_t count) {
    // One operation can be armed at a time, and a new call replaces the old one. Both numbers are
    // cut to 16 bits, so callers must keep them in range as apply_option does. A count of -1 means
    // every call.
    file_layer_settings_get().failing_id = static_cast<std::int16_t>(id);
    file_layer_settings_get().failing_count = static_cast<std::int16_t>(count);
}

// The status is left alone when the id is not the armed one. When it is, file_fault_fail decides
// whether this particular call fails, so a match alone does not mean failure. Entry points return
// at once on true and leave the status as it stands.
bool file_fault_check(std::int32_t id, std::int32_t* status) {
    if (file_layer_settings_get().failing_id != id) return false;
    return file_fault_fail(status) != 0;
}
