// Logical names: loading and checking the table file, lookups by binary search, translation of
// names and of two-part fields, and the usage report. The file layout is in logical.h.
#include "runtime/logical.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "runtime/config.h"
#include "runtime/fileunit.h"
#include "runtime/heap.h"

namespace {

// The title starts at byte 36 and takes 20 bytes, so the header ends at 36 + 20 = 56.
constexpr std::int32_t HEADER_BYTES = 56;
constexpr std::int32_t TITLE_BYTES = 20;
constexpr std::int32_t SPAN_BYTES = LOGICAL_SPAN_BLOCKS * FILE_BLOCK;
// The longest joined field is 132 characters of first part, one blank and 132 of second part, 265
// in all, so 266 holds it.
constexpr std::int32_t FIELD_MAX = 2 * FILE_NAME_MAX + 2;  // a translated first part and second

// The order matters: a style's index here is the case number in the switch of
// logical_names_report, with "full" falling to the default.
constexpr std::string_view REPORT_STYLES[] = {"names", "pairs", "counts", "full"};

// One loaded table: its entries and the strings they point into, both from the pooled heap.
struct LogicalTable {
    // Plain pointers without a destructor: assigning a LogicalTable hands over its buffers, and
    // whoever holds the last copy has to call table_free.
    logical_name_entry* entries = nullptr;
    std::int32_t count = 0;
    char* strings = nullptr;
    char title[TITLE_BYTES] = {};
};

// State shared by the functions below. A table can stay in memory while state is not 1;
// translation_applies then keeps the translating functions away from it.
struct LogicalState {
    std::int32_t state = 0;           // 0 never asked, 1 loaded, 2 not in use
    std::int32_t translation_on = 1;  // translation applies while 1
    std::int32_t flag2 = 0;           // kept for callers
    counted_string program_code{};    // used in file names
    counted_string table_name{};      // the loaded table file
    LogicalTable table;
    bool report_registered = false;
};
constinit LogicalState logical_state{};

// Resetting the whole struct clears count along with the pointers, so a later lookup sees an empty
// table instead of freed entries.
void table_free(LogicalTable& table) {
    mem_free(table.entries);
    mem_free(table.strings);
    table = LogicalTable{};
}

// Assembles the value byte by byte, so neither alignment nor host byte order matters. The top byte
// is widened to unsigned first, because 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t u32_at(const unsigned char* bytes) {
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// A zero byte counts as white, so zero-padded text is trimmed like blank-padded text.
bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

// The flag is compared with exactly 1: any other value, such as 2, turns translation off.
bool translation_applies() {
    return logical_state.state == LOGICAL_LOADED && logical_state.translation_on == 1;
}

// The checked description of a table file, from its 56-byte header.
struct TableHeader {
    std::int32_t count = 0;
    std::int32_t index_block = 0;
    std::int32_t index_size = 0;
    std::int32_t strings_block = 0;
    std::int32_t strings_size = 0;
    char title[TITLE_BYTES] = {};
};

// Every count, size and block from the header must describe bytes inside the file.
bool header_sound(const unsigned char* bytes, std::uint32_t file_size, TableHeader& header) {
    const std::uint32_t count = u32_at(bytes + 16);
    // Kept signed, so bytes FF FF give -1 and are refused below instead of standing for block
    // 65535.
    const auto index_block = static_cast<std::int16_t>(bytes[20] | (bytes[21] << 8));
    const std::uint32_t index_size = u32_at(bytes + 24);
    const std::uint32_t strings_block = u32_at(bytes + 28);
    const std::uint32_t strings_size = u32_at(bytes + 32);
    // This must come before the index size test: with count at most file_size / 8, the product 8 *
    // count cannot wrap in 32 bits. The second limit keeps the byte size of the entries array
    // within a signed 32-bit integer.
    if (count > file_size / 8 || count > 0x7fffffffu / sizeof(logical_name_entry)) return false;
    if (index_size != 8 * count || index_block < 0) return false;
    if (strings_block > file_size / FILE_BLOCK || strings_size > file_size) return false;
    // Computed in 64 bits so that a large block number cannot wrap past the check. An index of 3
    // entries in block 1 ends at 512 + 24 = 536, which the file size must reach.
    const std::uint64_t index_end =
        static_cast<std::uint64_t>(index_block) * FILE_BLOCK + index_size;
    const std::uint64_t strings_end =
        static_cast<std::uint64_t>(strings_block) * FILE_BLOCK + strings_size;
    if (index_end > file_size || strings_end > file_size) return false;
    // An empty table may have no strings, but a single entry already needs at least a zero byte to
    // point at.
    if (count > 0 && strings_size == 0) return false;
    header.count = static_cast<std::int32_t>(count);
    header.index_block = index_block;
    header.index_size = static_cast<std::int32_t>(index_size);
    header.strings_block = static_cast<std::int32_t>(strings_block);
    header.strings_size = static_cast<std::int32_t>(strings_size);
    const auto* title = reinterpret_cast<const char*>(bytes + 36);
    // At most 19 characters are taken; header.title starts zero-filled, so its last byte stays the
    // terminator even when the file's title has none.
    const std::size_t title_length = strnlen(title, TITLE_BYTES - 1);
    std::memcpy(header.title, title, title_length);
    return true;
}

// Builds the entries from the index: every offset inside the strings with a zero byte after it,
// names ascending.
bool entries_build(const unsigned char* index, const TableHeader& header, LogicalTable& table) {
    const auto size = static_cast<std::uint32_t>(header.strings_size);
    for (std::int32_t i = 0; i < header.count; ++i) {
        const std::uint32_t name = u32_at(index + 8 * i);
        const std::uint32_t translation = u32_at(index + 8 * i + 4);
        // Must precede the memchr calls: it keeps size - name and size - translation from wrapping
        // below zero.
        if (name >= size || translation >= size) return false;
        // With a zero byte known to follow each offset inside the block, later comparisons and
        // strlen calls stop before the end of the strings.
        if (!std::memchr(table.strings + name, '\0', size - name) ||
            !std::memchr(table.strings + translation, '\0', size - translation))
            return false;
        // Entries point into table.strings rather than copying, so both buffers must live and be
        // freed together. A name and translation with the same offset get the same pointer, which
        // the report relies on.
        table.entries[i] = {table.strings + name, table.strings + translation, 0};
        // The binary search depends on this order. Equal neighbours pass; a lookup then gives
        // whichever of them it meets first.
        if (i > 0 && logical_name_compare(table.entries[i - 1].name, table.entries[i].name) > 0)
            return false;
    }
    return true;
}

// Reads and checks a table file into `table`; the current table is not touched.
std::int32_t table_read(const counted_string* path, LogicalTable& table) {
    const std::int32_t access = 1, mode = LOGICAL_TABLE_MODE;
    std::int32_t unit = -1;
    file_unit_open_blocks(path, &access, &mode, &unit);
    if (unit < 0) return unit;
    std::int32_t status = 0;
    unsigned char* index = nullptr;
    // Exits after the open go through here, so the index buffer and the unit are released on
    // success and failure alike. A failure also frees the partly filled table; on success the
    // caller owns its buffers.
    const auto finish = [&](std::int32_t result) {
        mem_free(index);
        if (result < 0) table_free(table);
        const std::int32_t dispose = 0;
        std::int32_t closed = 0;
        (void)file_unit_close(&unit, &dispose, &closed);
        return result;
    };

    unsigned char head[HEADER_BYTES];
    const std::int32_t first_block = 0, head_bytes = HEADER_BYTES;
    file_unit_read_blocks(&unit, &first_block, &head_bytes, head, &status);
    // A file too short for the header is refused as not a name table, while other negative
    // statuses go back to the caller unchanged.
    if (status == FILE_END || (status >= 0 && status < HEADER_BYTES))
        return finish(FILE_NOT_NAME_TABLE);
    if (status < 0) return finish(status);
    if (u32_at(head) != LOGICAL_TABLE_TYPE || u32_at(head + 4) > 3)
        return finish(FILE_NOT_NAME_TABLE);
    std::int32_t size_code = 6, file_size = 0;
    file_unit_get_info(&unit, &size_code, &file_size, &status);
    TableHeader header;
    if (status < 0) return finish(status);
    if (!header_sound(head, static_cast<std::uint32_t>(file_size), header))
        return finish(FILE_NOT_NAME_TABLE);

    // Sizes are raised to at least 1 so that an empty table also asks for real buffers.
    // logical_names_switch takes a non-null entries pointer as the sign of a loaded table.
    index = static_cast<unsigned char*>(mem_alloc(std::max(header.index_size, 1)));
    table.entries = static_cast<logical_name_entry*>(mem_alloc(
        std::max(header.count, 1) * static_cast<std::int32_t>(sizeof(logical_name_entry))));
    table.strings = static_cast<char*>(mem_alloc(std::max(header.strings_size, 1)));
    if (!index || !table.entries || !table.strings) return finish(FILE_NO_FREE_UNIT);
    std::int32_t index_block = header.index_block, strings_block = header.strings_block;
    logical_names_read_span(&unit, &index_block, &header.index_size, index, &status);
    if (status < 0) return finish(status);
    logical_names_read_span(&unit, &strings_block, &header.strings_size, table.strings, &status);
    if (status < 0) return finish(status);
    if (!entries_build(index, header, table)) return finish(FILE_NOT_NAME_TABLE);
    table.count = header.count;
    std::memcpy(table.title, header.title, TITLE_BYTES);
    return finish(0);
}

// A text cut to 132 characters and zero-terminated, for comparisons.
struct Key {
    // Gives lookups a terminated copy, as the source may be a slice of a longer field. A length of
    // -3 becomes an empty key, and 200 is cut to 132 characters, so a longer table name cannot
    // match.
    char text[FILE_NAME_MAX + 1];
    Key(const char* source, std::int32_t length) {
        const std::int32_t kept = std::clamp(length, 0, FILE_NAME_MAX);
        std::memcpy(text, source, static_cast<std::size_t>(kept));
        text[kept] = '\0';
    }
};

// Writes no terminating zero; the returned length is the only end mark. With limit 5,
// "/data/alpha" gives "/data" and 5, and a negative limit copies nothing. The two ranges must not
// overlap.
std::int32_t copy_cut(char* result, std::string_view text, std::int32_t limit) {
    const auto length =
        static_cast<std::int32_t>(std::min<std::size_t>(text.size(), std::max(limit, 0)));
    std::memcpy(result, text.data(), static_cast<std::size_t>(length));
    return length;
}

void report_at_exit() {
    (void)logical_names_report();
}

// Looks for the table in the directory a variable names; true when it was loaded.
bool load_from_variable(const char* variable, bool check_off) {
    const char* directory = env_get(variable);
    if (!directory) return false;
    if (check_off && std::strncmp(directory, LOGICAL_NAMES_OFF, 8) == 0) return false;
    // An overlong directory is skipped as if the variable were unset, rather than cut to a
    // different path.
    if (std::strlen(directory) > static_cast<std::size_t>(FILE_NAME_MAX)) return false;
    counted_string directory_name{};
    counted_set(directory_name, directory);  // its length was checked above
    counted_string found{};
    const std::int32_t mode = LOGICAL_TABLE_MODE;
    std::int32_t status = 0;
    (void)file_op_1860(&directory_name, &mode, &logical_state.program_code, &found, &status);
    // The search status and any load failure both end as false, so the caller can go on to its
    // next choice.
    if (status < 0) return false;
    const std::int32_t loaded = LOGICAL_LOADED;
    return logical_names_switch(&loaded, &found) == 0;
}

}  // namespace

void logical_names_reset() {
    // The buffers have to go first, since the assignment below overwrites the pointers to them.
    // Translations handed out earlier become invalid here.
    table_free(logical_state.table);
    logical_state = LogicalState{};
}

void logical_names_load(const std::int32_t* mode, const counted_string* program_code) {
    // Stored before anything else, because load_from_variable uses it as the file name to search
    // for. With a mode other than 1 the call ends after this and leaves state alone.
    logical_state.program_code = *program_code;
    if (*mode != 1) return;
    if (load_from_variable(LOGICAL_NAMES_VARIABLE, true)) {
        // Keeps repeated loads from registering the exit report again.
        if (!logical_state.report_registered) {
            logical_state.report_registered = true;
            std::atexit(report_at_exit);
        }
        return;
    }
    // Also tried when the first variable holds the off word, which rules out just that one
    // directory. A table found this way does not register the exit report.
    if (load_from_variable(LOGICAL_NAMES_VARIABLE_B, false)) return;
    logical_state.state = LOGICAL_NOT_IN_USE;
}

std::int32_t logical_names_switch(const std::int32_t* state, const counted_string* path) {
    const std::int32_t previous_state = logical_state.state;
    // Leaving state 1 frees nothing, so a later switch back with the same path returns early
    // below, with the table and its use counts intact.
    logical_state.state = *state;
    if (*state != LOGICAL_LOADED) return 0;
    const counted_string& current = logical_state.table_name;
    // The entries test is needed because an empty path equals the empty table_name of the start
    // state, where no table is loaded.
    if (path->length == current.length &&
        std::memcmp(path->text, current.text,
                    static_cast<std::size_t>(std::clamp(path->length, 0, FILE_NAME_MAX))) == 0 &&
        logical_state.table.entries)
        return 0;
    // The new table is built aside and the old one freed only after success, so a refused file
    // costs nothing but the restored state.
    LogicalTable table;
    const std::int32_t status = table_read(path, table);
    if (status < 0) {
        logical_state.state = previous_state;
        return status;
    }
    table_free(logical_state.table);
    logical_state.table = table;
    logical_state.table_name = *path;
    return 0;
}

std::int32_t logical_names_read(const counted_string* path) {
    // Unlike logical_names_switch, this reads the file again even for the same path, which starts
    // the use counts at 0, and it leaves state alone: translation still needs state 1.
    LogicalTable table;
    const std::int32_t status = table_read(path, table);
    if (status < 0) return status;
    table_free(logical_state.table);
    logical_state.table = table;
    logical_state.table_name = *path;
    return status;
}

void logical_names_read_span(const std::int32_t* unit, const std::int32_t* first_block,
                             const std::int32_t* byte_count, void* destination,
                             std::int32_t* status) {
    *status = 0;
    std::int32_t block = *first_block;
    // Each full piece is 63 whole blocks, so the bytes land in destination without gaps. For 40000
    // bytes, 32256 are read at the first block and 7744 at the first block + 63. A byte count of 0
    // reads nothing and leaves status 0.
    for (std::int32_t done = 0; done < *byte_count; block += LOGICAL_SPAN_BLOCKS) {
        const std::int32_t piece = std::min(SPAN_BYTES, *byte_count - done);
        file_unit_read_blocks(unit, &block, &piece, static_cast<char*>(destination) + done, status);
        if (*status < 0) return;
        // A short piece would leave part of destination unfilled, so it counts as a failure
        // although the read itself reported none.
        if (*status < piece) {
            *status = FILE_BEYOND_SIZE;
            return;
        }
        done += piece;
    }
}

std::int32_t text_length_trimmed(const char* text, std::int32_t length) {
    while (length > 0 && is_white(text[length - 1])) --length;
    // A negative length skips the loop and comes out as 0.
    return std::max(length, 0);
}

// The sign gives the order: "AB" against "ABC" is 0 - 67 = -67, so a prefix sorts first. Unsigned
// bytes put values from 128 up after ASCII, as the table file requires. Case counts, so "BETA"
// does not match "beta".
std::int32_t logical_name_compare(const char* a, const char* b) {
    const auto* left = reinterpret_cast<const unsigned char*>(a);
    const auto* right = reinterpret_cast<const unsigned char*>(b);
    while (*left && *left == *right) ++left, ++right;
    return static_cast<std::int32_t>(*left) - static_cast<std::int32_t>(*right);
}

// Does not ask whether translation is on; callers test that first. An empty table starts with high
// = -1 and gives null. Among ALPHA, beta, gamma- and same, the key "gamma-" is compared with beta
// (index 1), then found at index 2. The result points into the table and lasts until that table is
// freed.
const char* logical_name_lookup(std::int32_t length, const char* text) {
    const Key key(text, length);
    std::int32_t low = 0, high = logical_state.table.count - 1;
    while (low <= high) {
        const std::int32_t middle = low + (high - low) / 2;
        logical_name_entry& entry = logical_state.table.entries[middle];
        const std::int32_t order = logical_name_compare(key.text, entry.name);
        if (order == 0) {
            ++entry.use_count;
            return entry.translation;
        }
        if (order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return nullptr;
}

const char* logical_name_translate(const char* name) {
    if (!name || !translation_applies()) return name;
    const auto length =
        static_cast<std::int32_t>(std::min<std::size_t>(std::strlen(name), 0x7fffffff));
    // Trimming serves the lookup alone: without a match the caller gets its own pointer back,
    // trailing blanks included.
    const char* found = logical_name_lookup(text_length_trimmed(name, length), name);
    return found ? found : name;
}

std::int32_t logical_name_translate_counted(const counted_string* name, counted_string* result) {
    // Copied first because name and result may be the same object, and result is overwritten
    // before the lookup.
    const counted_string source = *name;
    *result = source;
    if (!translation_applies()) return 0;
    const std::int32_t length = std::clamp(source.length, 0, FILE_NAME_MAX);
    const char* found = logical_name_lookup(text_length_trimmed(source.text, length), source.text);
    if (!found) return 0;
    result->length = copy_cut(result->text, found, FILE_NAME_MAX);
    return 1;
}

void logical_name_translate_field(const char* text, const std::int32_t* offset,
                                  const std::int32_t* length, const std::int32_t* limit,
                                  char* result, std::int32_t* result_length) {
    // Tries the whole field first, then the two parts separately. With "gamma-" giving "/g/" and
    // "beta" giving "/b", the field "gamma-beta" becomes "/g//b". Fields copied unchanged go
    // straight from text to result, so the two must not overlap.
    const std::string_view field(text + *offset, static_cast<std::size_t>(std::max(*length, 0)));
    if (!translation_applies()) {
        *result_length = copy_cut(result, field, *limit);
        return;
    }
    const auto trimmed = text_length_trimmed(field.data(), static_cast<std::int32_t>(field.size()));
    if (const char* whole = logical_name_lookup(trimmed, field.data())) {
        *result_length = copy_cut(result, whole, *limit);
        return;
    }
    const std::size_t dash = field.find('-');
    if (dash == std::string_view::npos) {
        *result_length = copy_cut(result, field, *limit);
        return;
    }
    // The dash stays with the first part, so an entry meant for first parts must have a name
    // ending in "-".
    const std::string_view first = field.substr(0, dash + 1);
    std::string_view second = field.substr(dash + 1);
    const bool blanks = !second.empty() && second[0] == ' ';
    while (!second.empty() && second[0] == ' ') second.remove_prefix(1);
    const char* second_found = logical_name_lookup(
        text_length_trimmed(second.data(), static_cast<std::int32_t>(second.size())),
        second.data());
    const char* first_found =
        logical_name_lookup(static_cast<std::int32_t>(first.size()), first.data());
    // With no match at all the original field is copied, keeping its blanks exactly as given.
    if (!first_found && !second_found) {
        *result_length = copy_cut(result, field, *limit);
        return;
    }
    char joined[FIELD_MAX];
    std::int32_t used =
        copy_cut(joined, first_found ? std::string_view(first_found) : first, FILE_NAME_MAX);
    // A translated second part follows the first directly, without the blanks: "x- beta" becomes
    // "x-/b". An untranslated one keeps a single blank however many there were, so "gamma-   x"
    // becomes "/g/ x".
    if (second_found) {
        used += copy_cut(joined + used, second_found, FILE_NAME_MAX);
    } else {
        if (blanks) joined[used++] = ' ';
        used += copy_cut(joined + used, second, FILE_NAME_MAX);
    }
    *result_length =
        copy_cut(result, std::string_view(joined, static_cast<std::size_t>(used)), *limit);
}

void logical_name_translate_to_counted(const counted_string* name, counted_string* result) {
    // The copy lets name and result be the same object, since the field translation writes result
    // while reading its source.
    const counted_string source = *name;
    const std::int32_t offset = 0, length = std::clamp(source.length, 0, FILE_NAME_MAX),
                       limit = FILE_NAME_MAX;
    logical_name_translate_field(source.text, &offset, &length, &limit, result->text,
                                 &result->length);
}

void logical_names_title(counted_string* result) {
    counted_set(*result, logical_state.table.title);
}

std::int32_t logical_names_set_translation(const std::int32_t* flag) {
    const std::int32_t previous = logical_state.translation_on;
    // Stored as given, and anything but 1 switches translation off; logical_names_enable turns
    // every nonzero flag into 1 first.
    logical_state.translation_on = *flag;
    return previous;
}

std::int32_t logical_names_enable(std::int32_t flag) {
    const std::int32_t on = flag != 0 ? 1 : 0;
    return logical_names_set_translation(&on);
}

std::int32_t logical_names_flag2() {
    return logical_state.flag2;
}
std::int32_t logical_names_state() {
    return logical_state.state;
}

// The entries belong to the module and become invalid when the table is replaced or reset.
const logical_name_entry* logical_names_entries(std::int32_t* count) {
    *count = logical_state.table.count;
    return logical_state.table.entries;
}

std::int32_t logical_names_report() {
    const char* style_word = env_get(LOGICAL_REPORT_VARIABLE);
    const char* directory = env_get(LOGICAL_REPORT_DIR_VARIABLE);
    if (!style_word || !directory ||
        std::strlen(directory) > static_cast<std::size_t>(FILE_NAME_MAX))
        return 0;
    const auto* style = std::find(std::begin(REPORT_STYLES), std::end(REPORT_STYLES), style_word);
    if (style == std::end(REPORT_STYLES)) return 0;
    const auto style_number = static_cast<std::int32_t>(style - std::begin(REPORT_STYLES));

    counted_string directory_name{}, report_name{}, found{};
    counted_set(directory_name, directory);  // its length was checked above
    char base[FILE_COMPONENT_MAX + 1];
    // The precision limits the program code to 26 characters and spares it a terminating zero; a
    // code of "demo" gives "demouse".
    std::snprintf(base, sizeof base, "%.*suse",
                  static_cast<int>(std::min(logical_state.program_code.length, 26)),
                  logical_state.program_code.text);
    counted_set(report_name, base);
    const std::int32_t mode = LOGICAL_REPORT_MODE;
    std::int32_t status = 0;
    (void)file_op_1860(&directory_name, &mode, &report_name, &found, &status);
    // A missing report file is no failure, since it can be created; the path in found is used for
    // the open either way.
    if (status < 0 && status != FILE_NOT_FOUND) return status;
    const std::int32_t access = 3;
    std::int32_t unit = -1;
    file_unit_open_mode2(&found, &access, &mode, &unit);
    if (unit < 0) return unit;
    const std::int32_t line_code = 8, line_length = 256;
    file_unit_set_attr(&unit, &line_code, &line_length, &status);

    char line[2 * FILE_NAME_MAX + 32];
    // A failed attribute call or write ends the loop through status, and the unit is still closed
    // below.
    for (std::int32_t i = 0; i < logical_state.table.count && status >= 0; ++i) {
        const logical_name_entry& entry = logical_state.table.entries[i];
        if (entry.use_count == 0) continue;
        // Compares pointers, not text: an entry whose two offsets are equal shows an empty
        // translation, and the blank left after its name is trimmed below.
        const bool own_translation = entry.translation != entry.name;
        const char* translation = own_translation ? entry.translation : "";
        int written = 0;
        switch (style_number) {
            case 0:
                written = std::snprintf(line, sizeof line, "%s", entry.name);
                break;
            case 1:
                written = std::snprintf(line, sizeof line, "%s %s", entry.name, translation);
                break;
            case 2:
                written = std::snprintf(line, sizeof line, "%8d %s", entry.use_count, entry.name);
                break;
            default:
                written = std::snprintf(line, sizeof line, "%8d %s %s", entry.use_count, entry.name,
                                        translation);
                break;
        }
        // snprintf returns the length the uncut line would have had, so it is clamped to what the
        // buffer really holds.
        const std::int32_t length =
            text_length_trimmed(line, std::clamp(written, 0, static_cast<int>(sizeof line) - 1));
        file_unit_write_text(&unit, &length, line, &status);
        if (status >= 0) file_unit_end_line(&unit, &status);
    }
    const std::int32_t dispose = 0;
    std::int32_t closed = 0;
    (void)file_unit_close(&unit, &dispose, &closed);
    // An earlier failure takes precedence over the result of closing the file.
    return status < 0 ? status : closed;
}
