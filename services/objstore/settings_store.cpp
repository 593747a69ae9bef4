// The settings store: a settings file read whole within its limit and parsed into logical lines,
// and the session's settings record made from the entries put into the store. The file's layout
// is said in objstore_settings.h.
#include "services/objstore/objstore_settings.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

// Parses settings text into key and value entries, and makes a typed record from entries put into
// the store. The two halves do not call each other here. On the file side, a caller opens a
// reader, steps through its entries and closes it; parsing is all or nothing, so a bad line or a
// passed limit leaves no entries. On the store side, puts gather in a pending map in static state,
// and the finish turns that map into the record and drops it.
struct settings_reader {
    std::vector<settings_entry> entries;
    std::size_t next = 0;  // the entry settings_file_next gives next
};

namespace {

// The state owns `pending`: a put or the end of a read makes the map, and the finish deletes it
// and sets null again. Null therefore means that nothing has been gathered since the last finish.
struct SettingsStoreState {
    std::map<std::string, std::string>* pending = nullptr;  // the entries of the read under way
    session_settings_values record;                         // made by the last finish
};
constinit SettingsStoreState settings_store;

// The physical line starting at `at` (without its end: LF or CR LF); `at` moves past its end.
std::string_view physical_line(std::string_view text, std::size_t* at) {
    const std::size_t end = text.find('\n', *at);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    std::string_view line = text.substr(*at, stop - *at);
    // The CR has to go before the caller looks at the last character, or a continuation mark
    // before CR LF would not be seen.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    *at = end == std::string_view::npos ? text.size() : end + 1;
    return line;
}

// An option value: a decimal number, else the yes text (1), else 0.
std::int32_t option_value(const std::string& text) {
    if (text == SETTINGS_YES) return 1;
    std::int32_t value = 0;
    const char* first = text.data();
    // from_chars takes a minus sign but no plus, so a leading plus is stepped over here.
    if (!text.empty() && text[0] == '+') ++first;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    // The number must fill the whole text: "7x" reads 7 but stops at the x, so it gives 0. Empty
    // text and numbers out of range give 0 as well.
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The directories of a search path value, each as it stands between the separators.
std::vector<std::string> path_directories(const std::string& value) {
    std::vector<std::string> directories;
    std::size_t at = 0;
    while (at < value.size()) {
        std::size_t end = value.find(SETTINGS_PATH_SEPARATOR, at);
        if (end == std::string::npos) end = value.size();
        // Empty pieces are dropped, so a doubled or trailing separator adds no directory; blanks
        // around a piece are kept.
        if (end > at) directories.push_back(value.substr(at, end - at));
        at = end + 1;
    }
    return directories;
}

// The names of a names value: the text between each opening character and the closing one.
std::vector<std::string> listed_names(const std::string& value) {
    std::vector<std::string> names;
    const char close = SETTINGS_NAME_CLOSE[0];
    std::size_t at = value.find(SETTINGS_NAME_OPEN);
    while (at != std::string::npos) {
        const std::size_t end = value.find(close, at + 1);
        if (end == std::string::npos) break;  // an unclosed name is cut off with what follows
        // In "<first> <with blank>" the opening is at 0 and the closing at 6, so 5 characters from
        // position 1 are taken; the next search starts at 7.
        names.push_back(value.substr(at + 1, end - at - 1));
        at = value.find(SETTINGS_NAME_OPEN, end + 1);
    }
    return names;
}

}  // namespace

// Builds each logical line from one or more physical ones, then splits it into key and value.
// Entries already in the vector are lost, and on failure it is left empty, even when earlier lines
// were good.
std::int32_t settings_text_parse(std::string_view text, std::vector<settings_entry>* entries) {
    entries->clear();
    std::size_t at = 0;
    std::int32_t line_number = 0;
    while (at < text.size()) {
        settings_entry entry{};
        entry.first_line = line_number + 1;
        std::string logical;
        bool continued = true;
        // The end of the text also ends a logical line, so a continuation mark on the last line is
        // dropped and the text before it stands.
        while (continued && at < text.size()) {
            std::string_view line = physical_line(text, &at);
            ++line_number;
            continued = !line.empty() && line.back() == SETTINGS_CONTINUATION;
            if (continued) line.remove_suffix(1);
            // Checked before appending, so the joined text stays within the limit; continuation
            // marks and line ends are not counted.
            if (logical.size() + line.size() > static_cast<std::size_t>(SETTINGS_LINE_LIMIT)) {
                entries->clear();
                return SETTINGS_UNPARSABLE;
            }
            logical.append(line);
        }
        entry.last_line = line_number;
        // The test is made on the joined line, so a comment that ends in a continuation mark takes
        // the next physical line with it.
        if (logical.empty() || logical[0] == '#') continue;
        const std::size_t separator = logical.find(SETTINGS_SEPARATOR);
        if (separator == std::string::npos || separator == 0) {
            entries->clear();
            return SETTINGS_UNPARSABLE;
        }
        // The first separator splits the line and later ones stay in the value: "a: x: y" gives
        // the key "a" and the value "x: y".
        entry.key = logical.substr(0, separator);
        entry.value = logical.substr(separator + SETTINGS_SEPARATOR_CHARS);
        entries->push_back(std::move(entry));
    }
    return SETTINGS_READ;
}

// On SETTINGS_READ the caller owns the reader and gives it back with settings_file_close;
// otherwise `*reader_out` is null. A null name counts as a file that cannot be opened.
std::int32_t settings_file_open(const char* name, settings_reader** reader_out) {
    *reader_out = nullptr;
    std::FILE* file = name != nullptr ? std::fopen(name, "rb") : nullptr;
    if (file == nullptr) return SETTINGS_NO_FILE;
    std::string text;
    char piece[4096];
    std::size_t got = 0;
    bool too_long = false;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0 && !too_long) {
        // A file of exactly the limit is still accepted; the piece that would pass it is not
        // appended, and reading ends.
        too_long = text.size() + got > static_cast<std::size_t>(SETTINGS_FILE_LIMIT);
        if (!too_long) text.append(piece, got);
    }
    // fread gives 0 both at the end and on an error, so the error flag is needed to tell them
    // apart, and it must be read before the file is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || too_long) return SETTINGS_UNPARSABLE;
    auto* reader = new settings_reader;
    if (settings_text_parse(text, &reader->entries) != SETTINGS_READ) {
        delete reader;
        return SETTINGS_UNPARSABLE;
    }
    *reader_out = reader;
    return SETTINGS_READ;
}

// The entry given points into the reader's own vector, so it is valid only until the reader is
// closed.
bool settings_file_next(settings_reader* reader, const settings_entry** entry_out) {
    if (reader == nullptr || reader->next >= reader->entries.size()) return false;
    *entry_out = &reader->entries[reader->next++];
    return true;
}

// Answers for the entry given last, hence `next - 1`; 0 before the first one. After the end it
// still gives the last entry's line.
std::int32_t settings_file_line(const settings_reader* reader) {
    if (reader == nullptr || reader->next == 0) return 0;
    return reader->entries[reader->next - 1].first_line;
}

void settings_file_close(settings_reader* reader) {
    delete reader;
}

// A key put again replaces its earlier value, so the last entry counts. Key and value must not be
// null, as strings are made from them.
void settings_store_put(const char* key, const char* value, std::int32_t) {
    if (settings_store.pending == nullptr)
        settings_store.pending = new std::map<std::string, std::string>;
    (*settings_store.pending)[key] = value;
}

void settings_read_end() {
    if (settings_store.pending == nullptr)
        settings_store.pending = new std::map<std::string, std::string>;
}

// Starts from a fresh record, so a key not put this time gets its default back and not the value
// of the previous read.
void settings_store_finish() {
    session_settings_values record;
    const std::map<std::string, std::string> empty;
    const auto& entries = settings_store.pending != nullptr ? *settings_store.pending : empty;
    // An absent key leaves the default, while a key whose text is no number sets 0.
    const auto option = [&](const char* key, std::int32_t* out) {
        if (const auto found = entries.find(key); found != entries.end())
            *out = option_value(found->second);
    };
    option(SETTINGS_KEY_A, &record.option_a);
    option(SETTINGS_KEY_D, &record.option_d);
    option(SETTINGS_KEY_F, &record.option_f);
    option(SETTINGS_KEY_B, &record.option_b);
    option(SETTINGS_KEY_C, &record.option_c);
    option(SETTINGS_KEY_E, &record.option_e);
    option(SETTINGS_KEY_G, &record.option_g);
    if (const auto found = entries.find(SETTINGS_KEY_PATH); found != entries.end()) {
        // Set even when the list comes out empty, so that a key with no usable value differs from
        // an absent key.
        record.has_directories = true;
        record.directories = path_directories(found->second);
    }
    if (const auto found = entries.find(SETTINGS_KEY_NAMES); found != entries.end()) {
        record.has_names = true;
        record.names = listed_names(found->second);
    }
    settings_store.record = std::move(record);
    // `entries` refers to this map, so it may go only after the last lookup.
    delete settings_store.pending;
    settings_store.pending = nullptr;
}

// The address stays the same and is not null; the next finish changes the record behind it, its
// lists included.
const session_settings_values* settings_record_get() {
    return &settings_store.record;
}

std::string settings_text_level(std::int32_t value) {
    return std::to_string(value);
}
// The other options are written as their numbers too.
std::string settings_text_d(std::int32_t value) {
    return settings_text_level(value);
}
std::string settings_text_f(std::int32_t value) {
    return settings_text_level(value);
}
std::string settings_text_g(std::int32_t value) {
    return settings_text_level(value);
}
