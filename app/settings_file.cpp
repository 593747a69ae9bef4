// The session settings file: its name, the wrapped writing of a logical line, the rewrite that
// puts one key into it, and its read into the settings store. A rewrite never writes over the
// file in place: it writes a temporary file beside it (a unique name made by the system) through
// a text unit of the file layer and renames it over the file only when every line was written
// and the unit closed cleanly; on any failure the temporary is removed and the file stays whole.
#include "app/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/search_path.h"
#include "entitydb/settings.h"
#include "runtime/counted.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/fileunit.h"
#include "runtime/report.h"
#include "services/objstore/objstore_settings.h"

namespace {

// The text unit of a rewrite: a plain file (no default extension) written as text lines.
constexpr std::int32_t SETTINGS_UNIT_MODE = 2000 + FILE_TYPE_PLAIN;
constexpr std::int32_t SETTINGS_REPLACE_ACCESS = 3;
constexpr std::int32_t UNIT_LINE_LENGTH_CODE = 8;

// The physical lines of a file's text (without their ends); nothing for a missing file.
std::vector<std::string> settings_physical_lines(const std::string& name) {
    std::vector<std::string> lines;
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return lines;
    std::string text;
    char piece[4096];
    std::size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0 &&
           text.size() <= static_cast<std::size_t>(SETTINGS_FILE_LIMIT))
        text.append(piece, got);
    std::fclose(file);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

// The physical lines of a logical line (see text_unit_write_wrapped); an error, before anything
// is written, for a line that cannot be broken.
std::vector<std::string> settings_wrapped_pieces(std::string_view line) {
    std::vector<std::string> pieces;
    while (line.size() > static_cast<std::size_t>(SETTINGS_WRAP_COLUMN)) {
        const std::size_t blank = line.rfind(' ', SETTINGS_WRAP_COLUMN - 2);
        if (blank == std::string_view::npos || blank == 0)
            report_error(__FILE__, __LINE__,
                         "a settings line of %zu characters has no blank to break it at",
                         line.size());
        pieces.emplace_back(line.substr(0, blank));
        pieces.back() += SETTINGS_CONTINUATION;
        line.remove_prefix(blank);
    }
    pieces.emplace_back(line);
    return pieces;
}

std::int32_t settings_line_put(std::int32_t unit, std::string_view text) {
    std::int32_t status = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    file_unit_write_text(&unit, &length, text.data(), &status);
    if (status >= 0) file_unit_end_line(&unit, &status);
    return status;
}

// A new empty file of a unique name in the file's directory: its name, or "" when none can be
// made.
std::string settings_temporary_make(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    std::string pattern = (slash == std::string::npos ? std::string(".") : name.substr(0, slash)) +
                          "/.settings.XXXXXX";
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) return {};
    ::close(descriptor);
    return pattern;
}

// Writes the new file: the old lines with the logical line [first, last] (from 1) replaced by the
// new line's pieces, or with them after the old lines when first is 0. The file layer's status.
std::int32_t settings_lines_write(std::int32_t unit, const std::vector<std::string>& old_lines,
                                  std::int32_t first, std::int32_t last,
                                  const std::vector<std::string>& pieces) {
    std::int32_t status = 0;
    const auto put_new = [&] {
        for (const std::string& piece : pieces)
            if (status >= 0) status = settings_line_put(unit, piece);
    };
    const auto count = static_cast<std::int32_t>(old_lines.size());
    for (std::int32_t number = 1; number <= count && status >= 0; ++number) {
        if (number == first) put_new();
        if (first != 0 && number >= first && number <= last) continue;
        if (status >= 0)
            status = settings_line_put(unit, old_lines[static_cast<std::size_t>(number - 1)]);
    }
    if (first == 0 && status >= 0) put_new();
    return status;
}

// The rewrite of the file with the line in place of the logical line [first, last] (or
// appended): 0, or the file layer's negative status with the file left as it was.
std::int32_t settings_rewrite(const std::string& name, std::int32_t first, std::int32_t last,
                              std::string_view line) {
    const std::vector<std::string> pieces = settings_wrapped_pieces(line);
    const std::vector<std::string> old_lines = settings_physical_lines(name);
    const std::string temporary = settings_temporary_make(name);
    if (temporary.empty()) return FILE_OS_ERROR;
    if (temporary.size() > static_cast<std::size_t>(COUNTED_STRING_CAPACITY)) {
        ::unlink(temporary.c_str());
        return FILE_NAME_TOO_LONG;
    }
    counted_string counted{};
    counted_set(counted, temporary.c_str());
    const std::int32_t access = SETTINGS_REPLACE_ACCESS, mode = SETTINGS_UNIT_MODE;
    std::int32_t unit = -1;
    file_unit_open_mode2(&counted, &access, &mode, &unit);
    if (unit < 0) {
        ::unlink(temporary.c_str());
        return unit;
    }
    std::int32_t status = 0;
    const std::int32_t line_length = SETTINGS_LINE_LIMIT, code = UNIT_LINE_LENGTH_CODE;
    file_unit_set_attr(&unit, &code, &line_length, &status);
    if (status >= 0) status = settings_lines_write(unit, old_lines, first, last, pieces);
    const std::int32_t dispose = 0;
    std::int32_t closed = 0;
    (void)file_unit_close(&unit, &dispose, &closed);
    if (status >= 0 && closed < 0) status = closed;
    if (status >= 0 && std::rename(temporary.c_str(), name.c_str()) != 0) status = FILE_OS_ERROR;
    if (status < 0) ::unlink(temporary.c_str());
    return status < 0 ? status : 0;
}

}  // namespace

std::string session_settings_file_name() {
    const char* directory = std::getenv(SETTINGS_DIRECTORY_VARIABLE);
    if (directory == nullptr || directory[0] == '\0') return {};
    return std::string(directory) + "/" + SETTINGS_FILE_BASE;
}

std::int32_t text_unit_write_wrapped(std::int32_t unit, std::string_view line) {
    std::int32_t status = 0;
    for (const std::string& piece : settings_wrapped_pieces(line))
        if (status >= 0) status = settings_line_put(unit, piece);
    return status;
}

std::int32_t session_settings_read(const std::string& name) {
    settings_reader* reader = nullptr;
    const std::int32_t status = settings_file_open(name.c_str(), &reader);
    const settings_entry* entry = nullptr;
    while (settings_file_next(reader, &entry))
        settings_store_put(entry->key.c_str(), entry->value.c_str(), entry->first_line);
    settings_read_end();
    settings_store_finish();
    settings_file_close(reader);
    return status;
}

std::int32_t session_setting_write(const char* key, const char* value, std::int32_t* status) {
    *status = SETTING_NO_KEY;
    if (key == nullptr || key[0] == '\0') return 0;
    const std::string name = session_settings_file_name();
    if (name.empty()) report_error(__FILE__, __LINE__, "the session has no settings file");
    std::string line = key;
    line += SETTINGS_SEPARATOR;
    line += value != nullptr ? value : "";
    // The last logical line of the key, if the file has one.
    settings_reader* reader = nullptr;
    const std::int32_t read = settings_file_open(name.c_str(), &reader);
    if (read == SETTINGS_UNPARSABLE) {
        *status = SETTING_FILE_UNPARSABLE;
        return 0;
    }
    std::int32_t first = 0, last = 0;
    const settings_entry* entry = nullptr;
    while (settings_file_next(reader, &entry))
        if (entry->key == key) {
            first = entry->first_line;
            last = entry->last_line;
        }
    settings_file_close(reader);
    *status = settings_rewrite(name, first, last, line);
    (void)session_settings_read(name);
    return *status == SETTING_WRITTEN ? 1 : 0;
}

// ---- The session's settings
// ----------------------------------------------------------------------

namespace {

// The session options as their setters take them, each applied under a guard of its own: a value
// of the file that a setter refuses is reported and leaves that option as it was.
void session_option_apply(std::int32_t (*setter)(std::int32_t), std::int32_t value) {
    (void)guard_jump([&] { (void)setter(value); });
}

void session_options_apply(const session_settings_values& record) {
    const std::int32_t a = record.option_a == 1 && record.option_d == 2 ? 0 : record.option_a;
    session_option_apply(setting_positive_a_set, a);
    session_option_apply(setting_720032_set, record.option_b);
    // A level of 0 or 1 is the level written for 5 (and older files' way of saying it).
    session_option_apply(setting_720032_level_set,
                         record.option_c == 0 || record.option_c == 1 ? 5 : record.option_c);
    session_option_apply(setting_720032_b_set, record.option_e);
    session_option_apply(setting_720011_set, record.option_d);
    session_option_apply(setting_720012_set, record.option_f);
    session_option_apply(setting_720012_b_set, record.option_g);
}

void session_names_replace(const std::vector<std::string>& names) {
    std::vector<const char*> words;
    for (const std::string& name : names) words.push_back(name.c_str());
    const bool done = guard_jump(
        [&] { settings_words_set(static_cast<std::int32_t>(words.size()), words.data()); });
    if (!done && last_error_code() != SETTINGS_WORD_QUOTE) error_reraise();
}

void search_path_add_default() {
    const std::string text = std::string(SEARCH_DEFAULT_WORD) + SEARCH_SUBDIRECTORY_SUFFIX;
    (void)search_path_add_last(text.c_str());
}

std::string yes_no(std::int32_t value) {
    return value != 0 ? SETTINGS_YES : SETTINGS_NO;
}

std::string search_path_value() {
    std::string value;
    for (persistent_object* entry = search_path_next(nullptr); entry != nullptr;
         entry = search_path_next(entry)) {
        value += search_path_entry_name(entry);
        if (search_path_entry_flag(entry) != 0) value += SEARCH_SUBDIRECTORY_SUFFIX;
        value += SETTINGS_PATH_SEPARATOR;
    }
    return value;
}

std::string names_value() {
    char** words = nullptr;
    const std::int32_t count = settings_words_get(&words);
    std::string value;
    for (std::int32_t k = 0; k < count; ++k) {
        value += SETTINGS_NAME_OPEN;
        value += words[k];
        value += SETTINGS_NAME_CLOSE;
    }
    settings_words_free(count, words);
    return value;
}

}  // namespace

void session_settings_load() {
    const std::string name = session_settings_file_name();
    if (name.empty()) {
        settings_store_finish();  // the record of no entries: the defaults
    } else {
        (void)session_settings_read(name);
    }
    const session_settings_values& record = *settings_record_get();
    search_path_clear();
    if (!record.has_directories) search_path_add_default();
    for (std::string directory : record.directories) {
        while (!directory.empty() && directory.back() == ' ') directory.pop_back();
        std::uint8_t flag = 0;
        if (directory.size() > static_cast<std::size_t>(SEARCH_SUFFIX_CHARS) &&
            directory.compare(directory.size() - SEARCH_SUFFIX_CHARS, SEARCH_SUFFIX_CHARS,
                              SEARCH_SUBDIRECTORY_SUFFIX) == 0) {
            directory.resize(directory.size() - SEARCH_SUFFIX_CHARS);
            flag = 1;
        }
        if (!directory.empty()) search_path_node_last(directory.c_str(), flag);
    }
    session_options_apply(record);
    if (record.has_names)
        session_names_replace(record.names);
    else
        settings_words_reset();
}

bool session_settings_save() {
    const std::string name = session_settings_file_name();
    if (name.empty()) report_error(__FILE__, __LINE__, "the session has no settings file");
    if (setting_720011_get() == 2) (void)setting_positive_a_set(0);
    const std::int32_t level = setting_720032_level_get();
    const std::pair<const char*, std::string> keys[] = {
        {SETTINGS_KEY_PATH, search_path_value()},
        {SETTINGS_KEY_B, settings_text_level(setting_720032_get())},
        {SETTINGS_KEY_E, yes_no(setting_720032_b_get())},
        {SETTINGS_KEY_G, settings_text_g(setting_720012_b_get())},
        {SETTINGS_KEY_A, yes_no(setting_positive_a_get())},
        {SETTINGS_KEY_D, settings_text_d(setting_720011_get())},
        {SETTINGS_KEY_C, settings_text_level(level == 5 ? 0 : level)},
        {SETTINGS_KEY_F, settings_text_f(setting_720012_get())},
        {SETTINGS_KEY_NAMES, names_value()},
    };
    for (const auto& [key, value] : keys) {
        std::int32_t status = 0;
        if (session_setting_write(key, value.c_str(), &status) != 1) {
            msg_printf("The settings file %s could not be written (key %s, status %d)\n",
                       name.c_str(), key, status);
            return false;
        }
    }
    return true;
}
