// The settings store: the session settings file read whole into entries, and the record of the
// session's settings the entries give.
//
// The settings file is text. A logical line is a key, SETTINGS_SEPARATOR and a value; a physical
// line that ends in a backslash continues on the next one (the backslash is dropped, the next
// line's characters follow as they stand). Empty lines and lines that begin with '#' are skipped.
// The file is outside input: it is read whole within SETTINGS_FILE_LIMIT bytes, a logical line
// longer than SETTINGS_LINE_LIMIT characters or a line without the separator makes the file
// unparsable, a continuation that never ends is cut at the file's end, and nothing past the file
// is read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr const char* SETTINGS_SEPARATOR = ": ";
constexpr std::int32_t SETTINGS_SEPARATOR_CHARS = 2;
constexpr char SETTINGS_CONTINUATION = '\\';
constexpr std::int32_t SETTINGS_FILE_LIMIT = 1 << 20;
constexpr std::int32_t SETTINGS_LINE_LIMIT = 1 << 16;

// Statuses of a read: the file was read, it does not exist or cannot be opened, or it cannot be
// parsed.
constexpr std::int32_t SETTINGS_READ = 0;
constexpr std::int32_t SETTINGS_NO_FILE = -1;
constexpr std::int32_t SETTINGS_UNPARSABLE = 2;

// The keys of the session settings, in the order the session writes them.
constexpr const char* SETTINGS_KEY_PATH = "search_path";
constexpr const char* SETTINGS_KEY_B = "tolerant";
constexpr const char* SETTINGS_KEY_E = "tolerant_b";
constexpr const char* SETTINGS_KEY_G = "switch_g";
constexpr const char* SETTINGS_KEY_A = "flag_a";
constexpr const char* SETTINGS_KEY_D = "store_mode";
constexpr const char* SETTINGS_KEY_C = "level";
constexpr const char* SETTINGS_KEY_F = "switch_f";
constexpr const char* SETTINGS_KEY_NAMES = "names";
// The texts of the two values of a yes-or-no setting, the separator after each directory of the
// search path, and the characters around each name of the names list.
constexpr const char* SETTINGS_YES = "yes";
constexpr const char* SETTINGS_NO = "no";
constexpr char SETTINGS_PATH_SEPARATOR = ';';
constexpr char SETTINGS_NAME_OPEN = '<';
constexpr const char* SETTINGS_NAME_CLOSE = "> ";

// One logical line: its key and value, and its first and last physical line (from 1).
struct settings_entry {
    std::string key;
    std::string value;
    std::int32_t first_line;
    std::int32_t last_line;
};

// The entries of a settings text: SETTINGS_READ or SETTINGS_UNPARSABLE (entries then empty).
std::int32_t settings_text_parse(std::string_view text, std::vector<settings_entry>* entries);

// A settings file open for reading: opened (read whole and parsed), walked entry by entry (the
// line of the entry last given), closed.
struct settings_reader;
std::int32_t settings_file_open(const char* name, settings_reader** reader_out);
bool settings_file_next(settings_reader* reader, const settings_entry** entry_out);
std::int32_t settings_file_line(const settings_reader* reader);
void settings_file_close(settings_reader* reader);

// The session's settings as the store answers them after a read. Options that the file does not
// set keep the defaults below; the directories and names are present only when their keys are.
struct session_settings_values {
    std::int32_t option_a = 0;
    std::int32_t option_d = 0;
    std::int32_t option_f = 0;
    bool has_directories = false;
    std::vector<std::string> directories;
    std::int32_t option_b = 1;
    std::int32_t option_c = 5;
    std::int32_t option_e = 0;
    std::int32_t option_g = 0;
    bool has_names = false;
    std::vector<std::string> names;
};
// A read into the store: every entry put in turn (the last of a key counts), then the end of
// the read and the finish, which makes the record.
void settings_store_put(const char* key, const char* value, std::int32_t line);
void settings_read_end();
void settings_store_finish();
const session_settings_values* settings_record_get();
// The texts of option values as the session writes them: D, F, G and the levels B and C as
// numbers.
std::string settings_text_d(std::int32_t value);
std::string settings_text_f(std::int32_t value);
std::string settings_text_g(std::int32_t value);
std::string settings_text_level(std::int32_t value);
