// The system's portable face over the operating system: integer division with remainder, today's
// day number and time of day, the user's name and a host description, directory listings,
// sleeping, binary opening, directory removal with the system's error numbers, child pipes, the
// memory figures of the system and the character-class table. The operating-system calls
// themselves are in platform/.
#pragma once

#include <cstdint>
#include <cstdio>

struct plat_find;

// Quotient and remainder of the truncating division a / b (by address). A division by zero is
// reported as an error (it unwinds) instead of ending the process; the one quotient that does not
// fit, -2147483648 / -1, wraps to -2147483648 with remainder 0.
void int_divmod(const std::int32_t* a, const std::int32_t* b, std::int32_t* quotient,
                std::int32_t* remainder);

// Day numbers count days from Monday 29 December 1969 (day 0; 1 January 1970 is day 3); the time
// of day is in tenths of a minute (hour * 600 + minute * 10; seconds are not kept).
// The day number of a calendar date given as years since 1900 and the day of the year counted from
// 0. The formula holds for the years 1901 to 2099.
std::int32_t day_number_of(std::int32_t years_since_1900, std::int32_t day_of_year);
std::int32_t time_of_day_of(std::int32_t hour, std::int32_t minute);
// Today in local time: result[0] the day number, result[1] the time of day.
void day_number_today(std::int32_t result[2]);
void day_and_time_today(std::int32_t* day, std::int32_t* time, std::int32_t* status);

// The login name (at most 63 characters), kept in the module's cache: copied into buffer (which
// holds 64 bytes) and buffer returned, or the cache returned when buffer is null; null when the
// system knows no name.
char* user_name(char* buffer);
// A copy of the login name made on first use; "unknown" when the system knows no name.
const char* user_name_cached();
// The program text kept for messages: at most 128 characters of it.
void program_text_set(const char* text);
const char* program_text_get();

std::int32_t system_page_size();
// The unit in which system memory is best reserved: 64 KiB, a whole number of pages on every
// machine the system runs on, so that pool growth and its statistics are the same everywhere.
std::int32_t system_allocation_granularity();

// Five texts of 14 bytes each.
constexpr std::int32_t HOST_FIELD_SIZE = 14;
struct host_record {
    char system_name[HOST_FIELD_SIZE];  // the system's fixed name
    char node_name[HOST_FIELD_SIZE];    // the computer's name, cut to 13 characters
    char release[HOST_FIELD_SIZE];      // major.minor of the running kernel
    char version[HOST_FIELD_SIZE];      // one fixed character
    char machine[HOST_FIELD_SIZE];      // the machine's fixed name
};
void host_info(host_record* record);

// A directory listing: every entry of a directory except "." and "..", in the order of
// platform/dirsearch.h.
constexpr std::int32_t DIR_NAME_SIZE = 260;
struct dir_listing {
    plat_find* search;         // the system's search
    std::int32_t spare;        // 0
    bool pending;              // name holds an entry not handed out yet
    char name[DIR_NAME_SIZE];  // the current entry's name
};
// A new listing of the directory; null when the name is not a readable directory or longer than
// 257 characters (errno tells which), or when the listing cannot be allocated (with a message on
// the standard error stream).
dir_listing* dir_open(const char* directory);
// The next entry's name (kept in the listing until the next call), or null at the end.
const char* dir_read(dir_listing* listing);
// Ends the search and frees the listing: 0, or 1 when there was no listing.
[[nodiscard]] std::int32_t dir_close(dir_listing* listing);

std::int32_t sleep_seconds(std::int32_t seconds);  // 0

// The run-time open of a file for byte transfers. Files have one mode only on this system, so the
// binary flag of the old run time (0x8000) is not added; flags and permission are those of open().
[[nodiscard]] int open_binary(const char* name, int flags, int permission);

// The error numbers that remove_directory gives, in the system's own numbering.
constexpr int DIR_ERROR_NO_SUCH_PATH = 2;
constexpr int DIR_ERROR_NOT_A_DIRECTORY = 20;
constexpr int DIR_ERROR_INVALID = 22;
constexpr int DIR_ERROR_NOT_EMPTY = 41;
// Removes an empty directory: 0, or -1 with errno set to one of the four numbers above (22 for
// every failure that is none of the other three).
[[nodiscard]] std::int32_t remove_directory(const char* path);
// Sets errno to 22 and returns -1.
std::int32_t call_refused();

// A child program's standard output ("r") or input ("w") as a stream. The child is started from
// an argument vector (argv[0] the program, null-terminated), never through a shell.
FILE* pipe_open(const char* const* argv, const char* mode);
// Closes the stream and waits: the child's exit status, or -1.
[[nodiscard]] std::int32_t pipe_close(FILE* pipe);

// Character classes in the bit layout of the old run time's table.
constexpr std::uint16_t CHAR_CLASS_UPPER = 0x001;
constexpr std::uint16_t CHAR_CLASS_LOWER = 0x002;
constexpr std::uint16_t CHAR_CLASS_DIGIT = 0x004;
constexpr std::uint16_t CHAR_CLASS_SPACE = 0x008;
constexpr std::uint16_t CHAR_CLASS_PUNCT = 0x010;
constexpr std::uint16_t CHAR_CLASS_CONTROL = 0x020;
constexpr std::uint16_t CHAR_CLASS_BLANK = 0x040;
constexpr std::uint16_t CHAR_CLASS_HEX = 0x080;
constexpr std::uint16_t CHAR_CLASS_ALPHA = 0x100;
// The table of the class tests below: the C locale's classes until name_class_table_init.
const std::uint16_t* char_class_table();
bool char_class_test(int character, std::uint16_t classes);  // any of the classes
// Builds the name-class table, in which every letter, digit and white-space character is a letter
// of both cases (0x103) and every other character is nothing, and makes it the class tests' table.
void name_class_table_init();
