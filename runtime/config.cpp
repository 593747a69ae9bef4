// Configuration files and environment. Definitions read from files are kept in two lists of
// env_override nodes in pool 1 of the heap (so that no memory tag can release them): the
// committed list, newest file first, which env_get searches after the process environment, and
// the pending list of the file being read and its includes, visible only to the expansion of that
// file's values and moved to the front of the committed list when the outermost file is done.
#include "runtime/config.h"
#include "runtime/config_testing.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/counted.h"
#include "runtime/heap.h"
#include "runtime/machfmt.h"
#include "runtime/msgcode.h"
#include "runtime/report.h"

namespace {
// One definition: the node, followed in its block by the text "NAME=value" and a zero byte.
struct env_override {
    // Next definition of the same list, null at its end. A node is in one list at a time, because
    // pending_commit moves nodes by relinking them instead of copying.
    env_override* next;
};

// State shared by every routine here. Between outermost reads, depth is 0 and the pending list is
// empty; pending and pending_tail are either both null or the first and last node of one chain.
struct ConfigState {
    env_override* committed = nullptr;     // every definition read, newest file first
    env_override* pending = nullptr;       // definitions of the file being read, in order
    env_override* pending_tail = nullptr;  // last node of the pending list
    std::int32_t depth = 0;                // files being read, 0 when none
    bool registered = false;               // facility 1035000 registered
};

// unique_ptr calls the deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct file_closer {
    void operator()(FILE* file) const { std::fclose(file); }
};
using config_file = std::unique_ptr<FILE, file_closer>;
}  // namespace
static constinit ConfigState config_state;

// Written without the "#", which directive skips first. The comparison is case-sensitive, so "#IF"
// counts as a comment.
constexpr const char* KEYWORD_IF = "if";
constexpr const char* KEYWORD_END = "endif";
constexpr const char* KEYWORD_INCLUDE = "include";

static constexpr message_table config_texts[] = {
    {CONFIG_NOT_FOUND, "variable not found"},
    {CONFIG_VALUE_CUT, "value cut to the size of the buffer"},
    {CONFIG_BLOCK_UNCLOSED, "conditional block without #endif"},
    {CONFIG_END_WITHOUT_BLOCK, "#endif without a conditional block"},
    {CONFIG_INCLUDE_TOO_DEEP, "configuration files included more than 10 deep"},
    {CONFIG_INCLUDE_FAILED, "included configuration file could not be read"},
    {CONFIG_DIRECTORY_REFUSED, "directory not created"},
    {CONFIG_CANNOT_OPEN, "configuration file cannot be opened"},
    {CONFIG_NO_BASE, "no base directory"},
    {CONFIG_MANDATORY_MISSING, "mandatory variable not defined"},
    {CONFIG_BRACE_UNCLOSED, "\"${\" without closing \"}\""},
    {CONFIG_EXPANSION_ENDLESS, "variable refers to itself: expansion does not end"},
    {0, nullptr}};

// Called before any error of this facility is raised as well as at each config_file_read, so
// env_get can report a missing mandatory variable although no file was read yet. The flag makes
// repeated calls harmless.
void config_messages_register() {
    if (config_state.registered) return;
    config_state.registered = true;
    message_range_register(CONFIG_FACILITY, 5000, message_table_lookup, config_texts);
}

// ---- Definition lists
// ------------------------------------------------------------------------------

static char* override_text(env_override* node) {
    // The text starts at the first byte after the node, in the same block, so freeing the node
    // frees its text too.
    return reinterpret_cast<char*>(node + 1);
}

// The value of a definition whose name is exactly `name`, or null.
static const char* definition_value(env_override* node, const char* name) {
    const std::size_t length = std::strlen(name);
    const char* text = override_text(node);
    // The test for "=" rejects longer names: looking for "AB" in "ABC=1" matches two characters
    // but then finds "C". The result points into the node and lives only as long as it does.
    if (std::strncmp(text, name, length) != 0 || text[length] != '=') return nullptr;
    return text + length + 1;
}

static void pending_release() {
    env_override* node = config_state.pending;
    while (node != nullptr) {
        env_override* next = node->next;
        mem_free(node);
        node = next;
    }
    // The tail must be cleared with the head, since pending_add decides by the tail whether the
    // list is empty.
    config_state.pending = config_state.pending_tail = nullptr;
}

static void pending_add(const std::string& name, const char* value) {
    // Name, "=", value and zero byte: "A" and "xy" need 1 + 1 + 2 + 1 = 5 bytes behind the node.
    // The snprintf below gets the same size, so it cuts nothing.
    const std::size_t length = name.size() + 1 + std::strlen(value) + 1;
    auto* node = static_cast<env_override*>(
        mem_alloc_pool1(static_cast<std::int32_t>(sizeof(env_override) + length)));
    if (node == nullptr) report_error(__FILE__, __LINE__, "no memory for a definition");
    node->next = nullptr;
    std::snprintf(override_text(node), length, "%s=%s", name.c_str(), value);
    if (config_state.pending_tail != nullptr)
        config_state.pending_tail->next = node;
    else
        config_state.pending = node;
    config_state.pending_tail = node;
}

// Splices the whole pending list in front of the committed one: pending A, B and committed C
// become A, B, C. No memory is allocated here.
static void pending_commit() {
    if (config_state.pending == nullptr) return;
    config_state.pending_tail->next = config_state.committed;
    config_state.committed = config_state.pending;
    config_state.pending = config_state.pending_tail = nullptr;
}

// The environment, then the committed definitions; no error.
static const char* value_lookup(const char* name) {
    // The process environment wins over files, and a variable set to an empty text there still
    // counts as found.
    if (const char* value = std::getenv(name)) return value;
    for (env_override* node = config_state.committed; node != nullptr; node = node->next)
        if (const char* value = definition_value(node, name)) return value;
    return nullptr;
}

// Null means undefined, except that a missing mandatory variable raises an error. The text belongs
// to the environment or to a definition's node; the caller must not free it, nor keep it across
// config_definitions_forget.
const char* env_get(const char* name) {
    if (name == nullptr) return nullptr;
    if (const char* value = value_lookup(name)) return value;
    if (std::strcmp(name, CONFIG_MANDATORY_VARIABLE) == 0) {
        config_messages_register();
        report_error_code(__FILE__, __LINE__, CONFIG_MANDATORY_MISSING, "%s is not defined", name);
    }
    return nullptr;
}

void env_get_counted(const counted_string* name, const std::int32_t* size, counted_string* value,
                     std::int32_t* status) {
    // Set first, so that each early return below leaves an empty value with the status "not
    // found".
    value->length = 0;
    *status = CONFIG_NOT_FOUND;
    if (name->length < 0 || name->length > COUNTED_STRING_CAPACITY) return;
    const std::string key(name->text, static_cast<std::size_t>(name->length));
    const char* found = env_get(key.c_str());
    if (found == nullptr) return;
    // Room for the text and its closing zero inside both the caller's size and the buffer.
    std::int32_t room = *size < COUNTED_STRING_CAPACITY ? *size : COUNTED_STRING_CAPACITY;
    // A negative size counts as no room at all.
    if (room < 0) room = 0;
    const std::size_t length = std::strlen(found);
    std::size_t kept = length;
    *status = 0;
    // The closing zero needs room too: with room 4, "abc" fits whole, while "abcd" is cut to "abc"
    // and gives CONFIG_VALUE_CUT.
    if (length + 1 > static_cast<std::size_t>(room)) {
        kept = room > 0 ? static_cast<std::size_t>(room) - 1 : 0;
        *status = CONFIG_VALUE_CUT;
    }
    std::memcpy(value->text, found, kept);
    // False only when room is 0; then not even the zero byte may be written.
    if (kept < static_cast<std::size_t>(room)) value->text[kept] = '\0';
    value->length = static_cast<std::int32_t>(kept);
}

// ---- Expansion
// -------------------------------------------------------------------------------------

static bool name_character(char c) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char
    // above 127 can have.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The value of a reference: environment, committed definitions, then the last pending one.
static const char* reference_value(const std::string& name) {
    if (const char* value = value_lookup(name.c_str())) return value;
    const char* last = nullptr;
    // Runs to the end without stopping at a match, so that after X=1 and X=2 in the file a
    // reference to X gives 2.
    for (env_override* node = config_state.pending; node != nullptr; node = node->next)
        if (const char* value = definition_value(node, name.c_str())) last = value;
    if (last == nullptr && name == CONFIG_MANDATORY_VARIABLE) env_get(name.c_str());  // raises
    return last;
}

// Replaces the first "$" reference and searches again from the start, so references inside
// inserted values are expanded as well: with A as "$B/x" and B as "y", "$A/z" becomes "$B/x/z" and
// then "y/x/z". Undefined names become empty. Returns a heap copy that the caller releases with
// mem_free, or null for "${" without "}".
char* expand_variables(const char* text) {
    std::string copy = text;
    std::int32_t replacements = 0;
    for (std::size_t dollar = copy.find('$'); dollar != std::string::npos;
         dollar = copy.find('$')) {
        std::size_t name_start = dollar + 1, name_end = 0, reference_end = 0;
        if (name_start < copy.size() && copy[name_start] == '{') {
            // Braces separate a name from letters that follow it: "${A}b" refers to A, "$Ab" to
            // Ab.
            ++name_start;
            name_end = copy.find('}', name_start);
            if (name_end == std::string::npos) return nullptr;
            reference_end = name_end + 1;
        } else {
            // A "$" before any other character gives an empty name and just disappears: "a$-b"
            // becomes "a-b". No "$" can therefore remain in a result.
            name_end = name_start;
            while (name_end < copy.size() && name_character(copy[name_end])) ++name_end;
            reference_end = name_end;
        }
        // Without this limit a variable whose value refers to itself would keep the loop running
        // forever. The count covers the whole text, not one variable. Stored definitions were
        // expanded already and hold no "$", so such a cycle comes from values of the process
        // environment.
        if (++replacements > CONFIG_REPLACEMENTS_MAX) {
            config_messages_register();
            const std::string name = copy.substr(name_start, name_end - name_start);
            report_error_code(__FILE__, __LINE__, CONFIG_EXPANSION_ENDLESS,
                              "%s: more than %d replacements in \"%.80s\"", name.c_str(),
                              CONFIG_REPLACEMENTS_MAX, text);
        }
        const char* value = reference_value(copy.substr(name_start, name_end - name_start));
        copy.replace(dollar, reference_end - dollar, value != nullptr ? value : "");
    }
    char* result = mem_strdup(copy.c_str());
    if (result == nullptr) report_error(__FILE__, __LINE__, "no memory for an expanded text");
    return result;
}

// ---- Files
// -------------------------------------------------------------------------------------------

// Reads one line of at most CONFIG_LINE_MAX characters; the rest of a longer line is dropped.
// False at the end of the file.
static bool line_read(FILE* file, char (&line)[CONFIG_LINE_MAX + 2]) {
    // The buffer holds CONFIG_LINE_MAX characters, the newline and the zero byte. Being passed by
    // reference, the array keeps its size for sizeof.
    if (std::fgets(line, sizeof line, file) == nullptr) return false;
    std::size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') {
        line[--length] = '\0';
    } else if (!std::feof(file)) {
        // The line did not fit: its rest is read away here, or the next call would take it for a
        // new line.
        int c;
        while ((c = std::fgetc(file)) != EOF && c != '\n') {
        }
    }
    if (length > CONFIG_LINE_MAX) line[CONFIG_LINE_MAX] = '\0';
    // Removes the carriage return of files whose lines end in "\r\n"; otherwise it would stay at
    // the end of the line.
    if (length > 0 && line[length - 1] == '\r') line[length - 1] = '\0';
    return true;
}

// The keyword must be a whole word: "if" matches in "if x" but not in "iffy".
static bool keyword_at(const char* text, const char* keyword) {
    const std::size_t length = std::strlen(keyword);
    return std::strncmp(text, keyword, length) == 0 &&
           (text[length] == '\0' || std::isspace(static_cast<unsigned char>(text[length])));
}

static const char* skip_space(const char* text) {
    while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text))) ++text;
    return text;
}

// The word at `text`, up to white space.
static std::string word_text_at(const char* text) {
    const char* end = text;
    while (*end != '\0' && !std::isspace(static_cast<unsigned char>(*end))) ++end;
    return std::string(text, static_cast<std::size_t>(end - text));
}

// b_length may be shorter than b, which lets machine_matches compare with the name less its last
// character.
static bool same_ignoring_case(const std::string& a, const char* b, std::size_t b_length) {
    if (a.size() != b_length) return false;
    for (std::size_t i = 0; i < b_length; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// True when the word names this machine: its name, or its name without the last character.
static bool machine_matches(const std::string& word) {
    // For a machine named "abc1", both "ABC1" and "abc" match. The length check also keeps length
    // - 1 from wrapping around.
    const char* machine = machine_name();
    const std::size_t length = std::strlen(machine);
    if (length == 0 || word.empty()) return false;
    return same_ignoring_case(word, machine, length) ||
           same_ignoring_case(word, machine, length - 1);
}

// Releases the pending definitions, forgets the depth and raises the error.
template <typename... Args>
[[noreturn]] static void read_error(std::int32_t line, std::int32_t code, const char* format,
                                    Args... args) {
    // Cleaning up comes first because the report does not return. The line number is handed in so
    // that the report names the place that found the error, not this helper.
    pending_release();
    config_state.depth = 0;
    report_error_code(__FILE__, line, code, format, args...);
}

// Declared ahead because directive and file_read call each other for included files.
static std::int32_t file_read(const char* name);

// A "#" line: a directive or a comment.
static void directive(FILE* file, const char* name, const char* line, std::int32_t* line_count,
                      std::int32_t* open_blocks) {
    // The keyword must follow the "#" directly; "# if" is a comment.
    const char* after = line + 1;
    if (keyword_at(after, KEYWORD_IF)) {
        const std::string word = word_text_at(skip_space(after + std::strlen(KEYWORD_IF)));
        if (machine_matches(word)) {
            // The block's lines go on through the loop of file_read like any others; the count
            // only pairs them with their #endif.
            ++*open_blocks;
            return;
        }
        char skipped[CONFIG_LINE_MAX + 2];
        // The skipped lines are consumed here, so no definition or include among them takes
        // effect. They are still counted, which keeps later line numbers in reports right.
        while (line_read(file, skipped)) {
            ++*line_count;
            if (skipped[0] == '#' && std::strncmp(skipped + 1, KEYWORD_END, 5) == 0) return;
        }
        read_error(__LINE__, CONFIG_BLOCK_UNCLOSED, "line %d of %s: no #endif before the end",
                   *line_count, name);
    }
    if (keyword_at(after, KEYWORD_END)) {
        if (*open_blocks == 0)
            read_error(__LINE__, CONFIG_END_WITHOUT_BLOCK, "line %d of %s", *line_count, name);
        --*open_blocks;
        return;
    }
    if (keyword_at(after, KEYWORD_INCLUDE)) {
        const std::string word = word_text_at(skip_space(after + std::strlen(KEYWORD_INCLUDE)));
        // Expanded like a value, so the name may use definitions made earlier in the same file. A
        // relative result is opened from the current directory, not from that of the including
        // file.
        char* included = expand_variables(word.c_str());
        if (included == nullptr)
            read_error(__LINE__, CONFIG_BRACE_UNCLOSED, "line %d of %s", *line_count, name);
        // Copied so that the heap block is freed before the nested read, which may raise an error
        // and not come back here.
        const std::string included_name = included;
        mem_free(included);
        // A code is returned only when the file cannot be opened; other failures raise an error
        // inside the nested read. Either way the outermost read fails as a whole.
        if (file_read(included_name.c_str()) != 0)
            read_error(__LINE__, CONFIG_INCLUDE_FAILED, "%s included by %s", included_name.c_str(),
                       name);
    }
    // Any other "#" line is a comment.
}

// A definition line: NAME = value.
static void definition(const char* name, const char* line, std::int32_t line_count) {
    // Lines that do not start like a name, and below those without "=", are ignored without an
    // error.
    if (!std::isalpha(static_cast<unsigned char>(line[0])) && line[0] != '_') return;
    const char* end = line;
    while (name_character(*end)) ++end;
    const std::string variable(line, static_cast<std::size_t>(end - line));
    const char* at = skip_space(end);
    if (*at != '=') return;
    const char* value_start = skip_space(at + 1);
    const char* value_end = value_start;
    // The value ends at the first white space: "A = x y" defines A as "x". "A =" stores an empty
    // value, which still counts as defined.
    while (*value_end != '\0' && !std::isspace(static_cast<unsigned char>(*value_end)) &&
           !std::iscntrl(static_cast<unsigned char>(*value_end)))
        ++value_end;
    const std::string value(value_start, static_cast<std::size_t>(value_end - value_start));
    char* expanded = expand_variables(value.c_str());
    if (expanded == nullptr)
        read_error(__LINE__, CONFIG_BRACE_UNCLOSED, "line %d of %s", line_count, name);
    const std::string kept = expanded;
    mem_free(expanded);
    // Goes to the pending list, so later lines and includes can refer to it before anything is
    // committed.
    pending_add(variable, kept.c_str());
}

static std::int32_t file_read(const char* name) {
    if (config_state.depth == 0) pending_release();
    // The outermost file counts as one level. This limit also ends a file that includes itself.
    if (++config_state.depth > CONFIG_INCLUDE_DEPTH_MAX)
        read_error(__LINE__, CONFIG_INCLUDE_TOO_DEEP, "%s", name);
    config_file file(std::fopen(name, "r"));
    if (!file) {
        // Undoes the increment, so a file that cannot be opened leaves the state ready for another
        // attempt.
        --config_state.depth;
        return CONFIG_CANNOT_OPEN;
    }
    char line[CONFIG_LINE_MAX + 2];
    // Counted per file: an included file can neither close a block of its includer nor leave one
    // open for it.
    std::int32_t line_count = 0, open_blocks = 0;
    while (line_read(file.get(), line)) {
        ++line_count;
        const char* text = skip_space(line);
        if (*text == '#')
            directive(file.get(), name, text, &line_count, &open_blocks);
        else
            definition(name, text, line_count);
    }
    file.reset();
    --config_state.depth;
    if (open_blocks > 0) read_error(__LINE__, CONFIG_BLOCK_UNCLOSED, "%s", name);
    // Only the outermost file commits, so an error anywhere among the includes leaves the
    // committed list as it was.
    if (config_state.depth == 0) pending_commit();
    return 0;
}

std::int32_t config_file_read(const char* file_name) {
    config_messages_register();
    // A call during a running read joins it: its definitions go to the same pending list, and its
    // errors reach the guard of the outermost call.
    if (config_state.depth > 0) return file_read(file_name);
    // The outermost file: whatever error leaves the read, nothing of it stays pending.
    std::int32_t result = 0;
    // Also covers errors that do not pass through read_error, such as an endless expansion; a
    // depth left above 0 would make the next read look nested.
    if (!guard_cleanup([&] { result = file_read(file_name); })) {
        pending_release();
        config_state.depth = 0;
        error_reraise();
    }
    return result;
}

// Tries the current directory, then the directory each variable names, until a file opens. Only a
// failed open moves on to the next place; an error inside a file is raised and ends the search.
// When nothing opens, the result is that of the last attempt made.
std::int32_t config_files_read_default() {
    std::int32_t result = config_file_read(CONFIG_FILE_NAME);
    for (const char* variable : {CONFIG_DIRECTORY_VARIABLE, CONFIG_SECOND_DIRECTORY_VARIABLE}) {
        if (result == 0) return 0;
        // An unset (or empty) variable names no directory: the next one is tried.
        const char* directory = std::getenv(variable);
        if (directory == nullptr || directory[0] == '\0') continue;
        const std::string path = std::string(directory) + "/" + CONFIG_FILE_NAME;
        result = config_file_read(path.c_str());
    }
    return result;
}

std::int32_t make_directory(const char* base, const char* name) {
    if (base == nullptr) return CONFIG_NO_BASE;
    const std::string path = std::string(base) + "/" + (name != nullptr ? name : "");
    // Creates only the last part of the path, with permissions reduced by the umask. A directory
    // that exists already gives CONFIG_DIRECTORY_REFUSED too.
    return mkdir(path.c_str(), 0777) == 0 ? 0 : CONFIG_DIRECTORY_REFUSED;
}

void env_overrides_list(const void*, config_print_fn print) {
    print("%s\n", "Definitions read from configuration files:");
    for (env_override* node = config_state.committed; node != nullptr; node = node->next) {
        const char* text = override_text(node);
        const std::string name(text, std::strcspn(text, "="));
        // Looked up again instead of taken from the node, so the list shows the value in effect,
        // which is the environment's where it sets the same name.
        const char* value = env_get(name.c_str());
        print("  %-24s %s\n", name.c_str(), value != nullptr ? value : "");
    }
}

// Unlike the printed list, gives the definitions as stored, one "NAME=value" a line, whatever the
// environment says.
std::string config_definitions_text() {
    std::string text;
    for (env_override* node = config_state.committed; node != nullptr; node = node->next)
        text += std::string(override_text(node)) + "\n";
    return text;
}

// Texts that env_get returned from a definition are invalid after this. The head is moved on after
// each release, so the list ends up empty and can be filled again.
void config_definitions_forget() {
    while (config_state.committed != nullptr) {
        env_override* next = config_state.committed->next;
        mem_free(config_state.committed);
        config_state.committed = next;
    }
}

void env_overrides_print() {
    env_overrides_list(nullptr, std::printf);
}
