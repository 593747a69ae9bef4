// System shims: the few decisions of their own (day numbers, the host record, the error numbers
// of directory removal, the class table) are made here; the calls into the operating system go
// through platform/.
#include "runtime/shims.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/dirsearch.h"
#include "platform/pipes.h"
#include "platform/sysinfo.h"
#include "runtime/report.h"
#include "services/system/outside.h"

namespace {
// The classes of the C locale in the old run time's bit layout.
constexpr std::array<std::uint16_t, 256> c_locale_classes() {
    // Value initialisation leaves the entries 128 to 255 at 0, since the loop stops at 127. Such
    // characters belong to no class.
    std::array<std::uint16_t, 256> table{};
    for (int c = 0; c < 128; ++c) {
        std::uint16_t bits = 0;
        const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
        const bool digit = c >= '0' && c <= '9';
        // A character gathers bits from several of these tests: 'A' ends as upper, alphabetic and
        // hex, 0x001 + 0x100 + 0x080 = 0x181.
        if (upper) bits |= CHAR_CLASS_UPPER | CHAR_CLASS_ALPHA;
        if (lower) bits |= CHAR_CLASS_LOWER | CHAR_CLASS_ALPHA;
        if (digit) bits |= CHAR_CLASS_DIGIT;
        if (digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) bits |= CHAR_CLASS_HEX;
        // The range '\t' to '\r' is 9 to 13. A tab also passes the blank and control tests, so it
        // ends as 0x008 + 0x040 + 0x020 = 0x068, while a space gets 0x048.
        if (c == ' ' || (c >= '\t' && c <= '\r')) bits |= CHAR_CLASS_SPACE;
        if (c == ' ' || c == '\t') bits |= CHAR_CLASS_BLANK;
        if (c < 32 || c == 127) bits |= CHAR_CLASS_CONTROL;
        // Punctuation is what remains of the printable characters 33 to 126; the space is left out
        // by the lower bound.
        if (c > 32 && c < 127 && !upper && !lower && !digit) bits |= CHAR_CLASS_PUNCT;
        table[static_cast<std::size_t>(c)] = bits;
    }
    return table;
}
// Built at compile time, so shim_state can take its address in a constant initialiser, and
// name_class_table_init always has the unchanged classes to start from.
constexpr std::array<std::uint16_t, 256> c_locale_table = c_locale_classes();

// The module's process-wide state. Functions here hand out pointers into it, so callers see later
// changes to the texts and must not free them.
struct ShimState {
    char user_cache[65] = {};  // the login name last read (at most 63 characters)
    char user_copy[65] = {};   // user_name_cached's copy
    bool user_copy_made = false;
    char program_text[129] = {};                       // at most 128 characters of the program text
    std::array<std::uint16_t, 256> name_classes = {};  // the name-class table once built
    const std::uint16_t* class_table = c_locale_table.data();  // the class tests' table
};
}  // namespace
// constinit demands initialisation at compile time: class tests made from other static
// initialisers already find a valid class_table.
static constinit ShimState shim_state;

// The fixed texts of the host record: the system, the machine, a node name for a computer that
// has none, and the version character.
static constexpr char host_system_name[] = "LinuxGNU64";
#if defined(__x86_64__)
// Each of the three machine texts has ten characters, so whichever is compiled in fits the 13
// usable characters of its field.
static constexpr char host_machine_name[] = "x86-64 CPU";
#elif defined(__aarch64__)
static constexpr char host_machine_name[] = "ARM-64 CPU";
#else
static constexpr char host_machine_name[] = "64-bit CPU";
#endif
static constexpr char host_default_node[] = "local-node";
static constexpr char host_version[] = "1";

// ---- Arithmetic and dates ----------------------------------------------------------------------

void int_divmod(const std::int32_t* a, const std::int32_t* b, std::int32_t* quotient,
                std::int32_t* remainder) {
    // report_error unwinds out of this function, so the division below is not reached with a zero
    // divisor and the two results stay unwritten.
    if (*b == 0) report_error(__FILE__, __LINE__, "integer division of %d by zero", *a);
    int_quotient_remainder(a, b, quotient, remainder);
}

std::int32_t day_number_of(std::int32_t years_since_1900, std::int32_t day_of_year) {
    const std::int32_t y = years_since_1900;
    // y / 4 adds one day for every fourth year since 1900. For 1 January 1970, y is 70: 0 + 17 +
    // 25550 - 25564 = 3. For 1 January 1996, y is 96: 0 + 24 + 35040 - 25564 = 9500, and the next
    // line makes it 9499.
    std::int32_t day = day_of_year + y / 4 + 365 * y - 25564;
    if (y % 4 == 0) --day;  // the leap day of year y is counted in y / 4 already
    return day;
}

std::int32_t time_of_day_of(std::int32_t hour, std::int32_t minute) {
    return hour * 600 + minute * 10;
}

void day_number_today(std::int32_t result[2]) {
    // The clock is read once, so the day and the time of day belong to the same moment even around
    // midnight.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_yday from 0, just as day_number_of expects, so neither needs
    // adjusting.
    result[0] = day_number_of(local.tm_year, local.tm_yday);
    result[1] = time_of_day_of(local.tm_hour, local.tm_min);
}

void day_and_time_today(std::int32_t* day, std::int32_t* time, std::int32_t* status) {
    // Both values come from one call; asking for them separately could pair the old day with the
    // new day's time.
    std::int32_t today[2];
    day_number_today(today);
    *day = today[0];
    *time = today[1];
    *status = 0;
}

// ---- User, program and host --------------------------------------------------------------------

char* user_name(char* buffer) {
    // The name is read again on every call, so text behind a pointer returned earlier for a null
    // buffer may change. user_name_cached has its own copy for that reason.
    if (!plat_user_name(shim_state.user_cache, 64)) return nullptr;
    if (buffer == nullptr) return shim_state.user_cache;
    // The added 1 takes the terminator along: 63 characters and the null fill the caller's 64
    // bytes exactly.
    std::memcpy(buffer, shim_state.user_cache, std::strlen(shim_state.user_cache) + 1);
    return buffer;
}

const char* user_name_cached() {
    // The flag, not the text, records that the copy exists. A failed first lookup is therefore
    // kept too: "unknown" stays for the rest of the run.
    if (!shim_state.user_copy_made) {
        const char* name = user_name(nullptr);
        std::snprintf(shim_state.user_copy, sizeof shim_state.user_copy, "%s",
                      name == nullptr ? "unknown" : name);
        shim_state.user_copy_made = true;
    }
    return shim_state.user_copy;
}

void program_text_set(const char* text) {
    // snprintf cuts the text to 128 characters and always terminates it; a null text is stored as
    // an empty one.
    std::snprintf(shim_state.program_text, sizeof shim_state.program_text, "%s",
                  text == nullptr ? "" : text);
}

const char* program_text_get() {
    return shim_state.program_text;
}

std::int32_t system_page_size() {
    return plat_page_size();
}

std::int32_t system_allocation_granularity() {
    // With 4 KiB pages this is 16 pages, with 64 KiB pages exactly one.
    return 65536;
}

// Taking the array by reference lets only fields of exactly HOST_FIELD_SIZE bytes through, so the
// size used below cannot disagree with the field.
static void field_set(char (&field)[HOST_FIELD_SIZE], const char* text) {
    std::snprintf(field, HOST_FIELD_SIZE, "%.*s", HOST_FIELD_SIZE - 1, text);  // cut to fit
}

void host_info(host_record* record) {
    *record = {};
    field_set(record->system_name, host_system_name);
    char node[256];
    // The name is read into a larger buffer first and cut by field_set, so a long computer name is
    // shortened to its first 13 characters.
    field_set(record->node_name, plat_node_name(node, sizeof node) ? node : host_default_node);
    std::int32_t major = 0, minor = 0;
    // When the version cannot be read, release stays the empty text that clearing the record gave
    // it.
    if (plat_os_version(&major, &minor))
        std::snprintf(record->release, HOST_FIELD_SIZE, "%d.%d", major, minor);
    field_set(record->version, host_version);
    field_set(record->machine, host_machine_name);
}

// ---- Directory listings -------------------------------------------------------------------------

dir_listing* dir_open(const char* directory) {
    if (directory == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    char pattern[DIR_NAME_SIZE];
    const int length = std::snprintf(pattern, sizeof pattern, "%s/*", directory);
    if (length < 0 || length >= static_cast<int>(sizeof pattern)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    // The named path itself must be a directory (not some entry looked up elsewhere).
    plat_file_attributes attributes{};
    if (!plat_file_attributes_get(directory, &attributes)) return nullptr;
    if (!attributes.is_directory) {
        errno = ENOTDIR;
        return nullptr;
    }
    plat_find_entry entry{};
    // Starting the search already yields the first entry. It is saved in the listing and marked
    // pending, so that dir_read hands it out before asking for more.
    plat_find* search = plat_find_first(pattern, /*case_blind=*/false, &entry);
    if (search == nullptr) return nullptr;
    auto* listing = new (std::nothrow) dir_listing{};
    if (listing == nullptr) {
        std::fprintf(stderr, "no memory for a listing of the directory %s\n", directory);
        // The search does not belong to a listing yet, so it must be closed here. errno is set
        // after the message and the close, as either could change it.
        plat_find_close(search);
        errno = ENOMEM;
        return nullptr;
    }
    listing->search = search;
    listing->spare = 0;
    listing->pending = true;
    std::memcpy(listing->name, entry.name, sizeof listing->name);
    return listing;
}

// Whole names are compared, so hidden files such as ".profile" are still listed.
static bool is_dot_entry(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

const char* dir_read(dir_listing* listing) {
    if (listing == nullptr) return nullptr;
    for (;;) {
        // The first round uses the entry dir_open stored, later ones fetch the next. A dot entry
        // sends the loop round again, and pending stays false once cleared.
        if (listing->pending) {
            listing->pending = false;
        } else {
            plat_find_entry entry{};
            if (!plat_find_next(listing->search, &entry)) return nullptr;
            std::memcpy(listing->name, entry.name, sizeof listing->name);
        }
        if (!is_dot_entry(listing->name)) return listing->name;
    }
}

std::int32_t dir_close(dir_listing* listing) {
    if (listing == nullptr) return 1;
    // The result is taken before the listing that holds the search is deleted. The listing is
    // freed even if closing fails, which gives 1 as well.
    const bool closed = plat_find_close(listing->search);
    delete listing;
    return closed ? 0 : 1;
}

// ---- Files, processes and errors ----------------------------------------------------------------

std::int32_t sleep_seconds(std::int32_t seconds) {
    plat_sleep_seconds(seconds);
    return 0;
}

int open_binary(const char* name, int flags, int permission) {
    // open() uses permission only when the flags ask for a file to be created, and the process's
    // umask still applies to it.
    return open(name, flags, permission);
}

std::int32_t remove_directory(const char* path) {
    if (path != nullptr && rmdir(path) == 0) return 0;
    // A null path never reaches rmdir, so errno would hold an unrelated value; EINVAL stands in
    // and ends as DIR_ERROR_INVALID.
    const int cause = path == nullptr ? EINVAL : errno;
    switch (cause) {
        case ENOENT:
            errno = DIR_ERROR_NO_SUCH_PATH;
            break;
        // POSIX lets rmdir report a directory that still has entries by either number. On Linux
        // ENOTEMPTY is 39, so errno afterwards holds 41 and must be compared with the DIR_ERROR
        // constants.
        case ENOTEMPTY:
        case EEXIST:
            errno = DIR_ERROR_NOT_EMPTY;
            break;
        case ENOTDIR:
            errno = DIR_ERROR_NOT_A_DIRECTORY;
            break;
        default:
            errno = DIR_ERROR_INVALID;
            break;
    }
    return -1;
}

std::int32_t call_refused() {
    errno = DIR_ERROR_INVALID;
    return -1;
}

FILE* pipe_open(const char* const* argv, const char* mode) {
    return plat_pipe_open(argv, mode);
}

std::int32_t pipe_close(FILE* pipe) {
    return plat_pipe_close(pipe);
}

// ---- Character classes --------------------------------------------------------------------------

const std::uint16_t* char_class_table() {
    // A pointer fetched before name_class_table_init keeps showing the C locale's classes, because
    // the name classes are built in a separate array.
    return shim_state.class_table;
}

bool char_class_test(int character, std::uint16_t classes) {
    // The check comes before the indexing: EOF (-1) and negative values from a signed char would
    // fall before the table, and they belong to no class.
    if (character < 0 || character > 255) return false;
    return (shim_state.class_table[static_cast<std::size_t>(character)] & classes) != 0;
}

void name_class_table_init() {
    constexpr std::uint16_t classed = CHAR_CLASS_UPPER | CHAR_CLASS_LOWER | CHAR_CLASS_DIGIT |
                                      CHAR_CLASS_SPACE | CHAR_CLASS_ALPHA;
    // The source is c_locale_table, not the current class_table, so calling this again builds the
    // same table. '5' becomes 0x103 and loses its digit bit; '_' becomes 0.
    for (std::size_t c = 0; c < 256; ++c)
        shim_state.name_classes[c] = (c_locale_table[c] & classed) != 0 ? 0x103 : 0;
    // The switch comes after the loop, so the first call never exposes a partly filled table.
    shim_state.class_table = shim_state.name_classes.data();
}
