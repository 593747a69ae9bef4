// Readers and writers of the exporter's own files: the binary defaults file that defines the
// parameter tree and the message catalogue (layout in defaults_file.h), and the text parameter
// files of name=value settings. The defaults file is read whole into memory and walked with a
// cursor that checks every length, count and code against the bytes that are left; a file that
// breaks a rule is refused as a whole, with a console line saying what and where.
#include "export/params/defaults_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "export/neutral/message_format.h"
#include "export/params/catalogue.h"
#include "export/params/name_index.h"
#include "export/params/xutil.h"
#include "services/system/outside.h"

// Largest defaults file the reader takes in (the generated one is a few tens of kilobytes).
static constexpr long DEFAULTS_FILE_MAX = 64L * 1024 * 1024;

// Operation names of the last read that resolved to nothing.
static char** unresolved_operations = nullptr;
// The resolver of operation names that the run loop installs.
static constinit param_operation_resolver operation_resolver = nullptr;

// Null when nothing is on the list. The list stays owned here and the next
// defaults_file_read_bytes frees it, so a caller must not keep the pointer across a read.
char* const* defaults_unresolved_operations() {
    return unresolved_operations;
}

namespace {

// A cursor over the bytes of a defaults file. Every read checks that its bytes lie inside the
// file; the first failure keeps its reason and offset, and every later read fails too.
struct Reader {
    // The three pointers lie in one buffer that the caller owns and must keep alive; start <= at
    // <= end holds throughout, as at moves forward only after a length check.
    const unsigned char* start;
    const unsigned char* at;
    const unsigned char* end;
    // An empty text means no failure so far, so a reason passed to fail must not be empty.
    std::string error;
    std::size_t error_offset = 0;

    std::size_t left() const { return static_cast<std::size_t>(end - at); }
    bool failed() const { return !error.empty(); }

    // Returns false in every case so that a check can end with "return fail(...)". The offset is
    // where the cursor stands, which for a bad length or count is just past its word: a length
    // word at byte 100 is reported as byte 104.
    bool fail(const std::string& why) {
        if (error.empty()) {
            error = why;
            error_offset = static_cast<std::size_t>(at - start);
        }
        return false;
    }

    // Words are stored with the lowest byte first: 01 02 00 00 gives 513. The top byte is widened
    // to unsigned before its shift, since a byte of 128 or more shifted by 24 would not fit a
    // signed int.
    bool word(std::int32_t* out) {
        if (failed()) return false;
        if (left() < 4) return fail("the file ends inside a word");
        *out = static_cast<std::int32_t>(static_cast<std::uint32_t>(at[0]) | (at[1] << 8) |
                                         (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24));
        at += 4;
        return true;
    }

    bool real(double* out) {
        if (failed()) return false;
        if (left() < 8) return fail("the file ends inside a real");
        std::uint64_t bits = 0;
        // Goes from the last byte to the first, so the first byte in the file ends up lowest, on a
        // host of either byte order. The bits are then copied into the double, which needs no
        // alignment of the file bytes.
        for (int i = 7; i >= 0; --i) bits = (bits << 8) | at[i];
        std::memcpy(out, &bits, sizeof *out);
        at += 8;
        return true;
    }

    // A text: length (with the stored zero) then the bytes; length 0 gives null.
    bool text(char** out, const char* what) {
        *out = nullptr;
        std::int32_t length = 0;
        if (!word(&length)) return false;
        if (length == 0) return true;
        // The sign is tested before the length is converted to an unsigned size below, where a
        // negative length would turn into a huge one.
        if (length < 0 || length > DEFAULTS_TEXT_MAX)
            return fail(std::string(what) + " has length " + std::to_string(length));
        if (static_cast<std::size_t>(length) > left())
            return fail(std::string(what) + " of length " + std::to_string(length) +
                        " runs past the end of the file");
        // Length counts the closing zero: "abc" is stored as 4 and four bytes. It is at least 1
        // and within the bytes left here, so the index is valid. Length 1 gives an empty text,
        // unlike length 0, which gives null.
        if (at[length - 1] != 0) return fail(std::string(what) + " is not terminated");
        // A zero byte in the middle would make the copied C string end early and lose the rest
        // unnoticed.
        if (std::memchr(at, 0, static_cast<std::size_t>(length - 1)))
            return fail(std::string(what) + " holds a zero byte before its end");
        *out = text_copy_n(reinterpret_cast<const char*>(at), static_cast<std::size_t>(length - 1));
        at += length;
        return true;
    }

    // A count of elements each at least min_bytes long.
    bool count(std::int32_t* out, std::size_t min_bytes, const char* what) {
        if (!word(out)) return false;
        if (*out < 0 || *out > DEFAULTS_COUNT_MAX)
            return fail(std::string(what) + " count " + std::to_string(*out) + " is out of range");
        // Refuses a count the remaining bytes cannot hold before a caller allocates an array of
        // that size. With a minimum of 8 bytes, a count of 1000 needs at least 8000 bytes left.
        if (static_cast<std::size_t>(*out) * min_bytes > left())
            return fail(std::string(what) + " count " + std::to_string(*out) +
                        " runs past the end of the file");
        return true;
    }

    // A count and that many texts; a count of 0 gives no list (null).
    bool text_list(char*** out, const char* what) {
        *out = nullptr;
        std::int32_t n = 0;
        if (!count(&n, 4, what)) return false;
        for (std::int32_t i = 0; i < n; ++i) {
            char* line = nullptr;
            if (!text(&line, what)) return false;
            // A text of length 0 was read as null; it is added as an empty line so that it keeps
            // its place in the list. After a failure the lines gathered so far stay with the
            // caller's record, which is freed with its tree.
            text_list_append(out, line ? line : "");
            std::free(line);
        }
        return true;
    }
};

}  // namespace

// Declared ahead because the readers call each other in a ring: table fields, item, kind fields,
// nested table, and table fields again.
static bool param_table_fields_read(Reader& reader, param_table* table, std::int32_t depth);

// Resolves an operation name into the form a place needs; a name found in another form makes
// the file unusable, a name nobody has leaves the place empty.
static bool operation_read(Reader& reader, const char* what, param_operation* out) {
    *out = {};
    char* name = nullptr;
    if (!reader.text(&name, what)) return false;
    if (name) {
        callback_resolve(name, out);
        // A name that resolves to nothing does not fail the read; it is noted for
        // defaults_unresolved_operations. With no resolver installed, every name read ends up on
        // that list.
        if (out->empty()) text_list_append(&unresolved_operations, name);
    }
    std::free(name);
    return true;
}

// Like the two readers after it, picks the one form its place can call. An absent or unresolved
// name leaves a null pointer, so code that runs the operation has to test for null first.
static bool item_operation(Reader& reader, param_item_fn* out) {
    param_operation op;
    if (!operation_read(reader, "an item operation name", &op)) return false;
    if (!op.empty() && !op.item)
        return reader.fail("an item operation names another kind of routine");
    *out = op.item;
    return true;
}

static bool table_operation(Reader& reader, const char* what, param_table_fn* out) {
    param_operation op;
    if (!operation_read(reader, what, &op)) return false;
    if (!op.empty() && !op.table)
        return reader.fail(std::string(what) + " names another kind of routine");
    *out = op.table;
    return true;
}

static bool row_operation(Reader& reader, param_row_fn* out) {
    param_operation op;
    if (!operation_read(reader, "a row operation name", &op)) return false;
    if (!op.empty() && !op.row) return reader.fail("a row operation names another kind of routine");
    *out = op.row;
    return true;
}

// No constructor runs, so T has to be a plain record for which zero bytes are a valid state. The
// null pointers matter when a read stops halfway: the partly filled tree is then passed to
// param_table_free.
template <typename T>
static T* value_new() {
    T* value = static_cast<T*>(heap_alloc(sizeof(T)));
    std::memset(static_cast<void*>(value), 0, sizeof(T));
    return value;
}

// A nested table record (sub-table or row table).
static bool param_table_read(Reader& reader, param_table** out, std::int32_t depth) {
    // Tested before the record is allocated, which bounds the recursion and so the stack a file
    // can make the reader use. The locked value -1 set below stands until a flag of 0 or 1 has
    // been read.
    if (depth >= DEFAULTS_DEPTH_MAX) return reader.fail("tables nested too deep");
    *out = value_new<param_table>();
    (*out)->locked = -1;
    return param_table_fields_read(reader, *out, depth + 1);
}

// A value record is attached to its item before its fields are read, so that after a failure it is
// still reachable from the tree and freed with it. The fields are read in file order, and the
// first failure ends the chain.
static bool kind_fields_read(Reader& reader, param_item* item, std::int32_t kind,
                             std::int32_t depth) {
    switch (kind) {
        case PARAM_KIND_TEXT: {
            auto* value = value_new<param_text_value>();
            item->value = value;
            return reader.word(&value->max_length) && reader.text(&value->text, "an initial text");
        }
        case PARAM_KIND_TEXT_LIST: {
            auto* value = value_new<param_list_value>();
            item->value = value;
            return reader.word(&value->max_element_length) && reader.word(&value->max_count);
        }
        case PARAM_KIND_INT: {
            auto* value = value_new<param_int_value>();
            item->value = value;
            char* initial = nullptr;
            if (!reader.word(&value->minimum) || !reader.word(&value->maximum) ||
                !reader.text(&initial, "an initial integer"))
                return false;
            // Converted in 64 bits and then clamped, so "3000000000" becomes 2147483647 and does
            // not wrap to a negative number. A null text, and one without digits at its start,
            // gives 0.
            const long long number = initial ? std::strtoll(initial, nullptr, 10) : 0;
            value->value = static_cast<std::int32_t>(number < INT32_MIN   ? INT32_MIN
                                                     : number > INT32_MAX ? INT32_MAX
                                                                          : number);
            std::free(initial);
            return true;
        }
        case PARAM_KIND_REAL: {
            auto* value = value_new<param_real_value>();
            item->value = value;
            char* initial = nullptr;
            if (!reader.real(&value->minimum) || !reader.real(&value->maximum) ||
                !reader.real(&value->precision) || !reader.text(&initial, "an initial real"))
                return false;
            value->value = initial ? std::strtod(initial, nullptr) : 0.0;
            std::free(initial);
            return true;
        }
        case PARAM_KIND_CHOICE: {
            auto* value = value_new<param_choice_value>();
            item->value = value;
            return reader.text_list(&value->choices, "a choice");
        }
        case PARAM_KIND_MULTI: {
            auto* value = value_new<param_multi_value>();
            item->value = value;
            std::int32_t count = 0;
            // A choice takes at least 8 bytes: its flag word and the length word of its text.
            if (!reader.word(&value->max_chosen) || !reader.count(&count, 8, "a choice"))
                return false;
            std::vector<std::int32_t> chosen;
            for (std::int32_t i = 0; i < count; ++i) {
                std::int32_t flag = 0;
                char* choice = nullptr;
                if (!reader.word(&flag) || !reader.text(&choice, "a choice")) return false;
                text_list_append(&value->choices, choice ? choice : "");
                std::free(choice);
                // Keeps the position of the choice, not its text. A flag other than 1 means not
                // chosen.
                if (flag == 1) chosen.push_back(i);
            }
            value->chosen =
                static_cast<std::int32_t*>(heap_alloc(sizeof(std::int32_t) * (chosen.size() + 1)));
            for (std::size_t i = 0; i < chosen.size(); ++i) value->chosen[i] = chosen[i];
            // The list ends with -1, hence the extra element: flags 0, 1, 1 give {1, 2, -1}. With
            // no choice flagged it is {-1}, not null.
            value->chosen[chosen.size()] = -1;
            return true;
        }
        case PARAM_KIND_SUBTABLE: {
            auto* value = value_new<param_subtable_value>();
            item->value = value;
            return param_table_read(reader, &value->table, depth);
        }
        case PARAM_KIND_ACTION: {
            auto* value = value_new<param_action_value>();
            item->value = value;
            return table_operation(reader, "an action operation name", &value->action);
        }
        // A line has nothing beyond the fields common to items, so its value stays null.
        case PARAM_KIND_LINE:
            return true;
        case PARAM_KIND_RECORDS: {
            auto* value = value_new<param_records_value>();
            item->value = value;
            return param_table_read(reader, &value->row_table, depth) &&
                   reader.text(&value->first_text, "a first text") &&
                   reader.text(&value->second_text, "a second text") &&
                   row_operation(reader, &value->row_operation) &&
                   reader.text_list(&value->row_names, "a row name") &&
                   reader.text_list(&value->row_values, "a row value");
        }
        default:
            return reader.fail("item kind " + std::to_string(kind));
    }
}

// One item record into an item whose fields are cleared.
static bool param_item_read(Reader& reader, param_item* item, std::int32_t depth) {
    std::int32_t kind = 0;
    if (!reader.word(&kind)) return false;
    if (kind < PARAM_KIND_TEXT || kind > PARAM_KIND_RECORDS) {
        console_print("parameter item of kind %d in the defaults file\n", kind);
        return reader.fail("item kind " + std::to_string(kind) + " is not 1 to 10");
    }
    if (!reader.text(&item->label, "a label")) return false;
    // A missing label becomes an empty text here, so the label of an item that was read is not
    // null. A missing name, in contrast, stays null, and the settings code passes such items over.
    if (!item->label) item->label = text_copy("");
    if (!reader.text_list(&item->help, "a help line") || !reader.text(&item->name, "a name") ||
        !item_operation(reader, &item->callback))
        return false;
    // Set before the value is attached, because the kind is what tells which record type value
    // points to. Until now it is the -1 given in param_table_fields_read.
    item->kind = kind;
    return kind_fields_read(reader, item, kind, depth);
}

static bool param_table_fields_read(Reader& reader, param_table* table, std::int32_t depth) {
    std::int32_t count = 0;
    std::int32_t locked = 0;
    if (!reader.count(&count, 24, "an item") || !reader.word(&locked)) return false;
    if (locked != 0 && locked != 1) {
        std::fprintf(stderr, "parameter table locked flag %d in the defaults file\n", locked);
        return reader.fail("a table's locked flag is " + std::to_string(locked));
    }
    table->locked = locked;
    table->items = static_cast<param_item**>(heap_alloc(sizeof(param_item*) * (count + 1)));
    // The array ends with a null that walkers stop at. Clearing all count + 1 slots first keeps it
    // properly ended even when reading stops after a few items.
    for (std::int32_t i = 0; i <= count; ++i) table->items[i] = nullptr;
    if (!reader.text(&table->title, "a title") || !reader.text(&table->subtitle, "a subtitle") ||
        !reader.text_list(&table->help, "a help line"))
        return false;
    for (std::int32_t i = 0; i < count; ++i) {
        param_item* item = value_new<param_item>();
        item->kind = -1;
        // Stored before it is read, so that a failure inside the item leaves it owned by the table
        // and freed with it.
        table->items[i] = item;
        if (!param_item_read(reader, item, depth)) return false;
    }
    return true;
}

// Checks an entry's lines against what the program passes for its number.
static bool catalogue_entry_check(Reader& reader, const message_entry* entry) {
    const message_signature* signature = message_signature_find(entry->number);
    const std::int32_t lines = text_list_count(entry->lines);
    const std::string which = "message " + std::to_string(entry->number);
    // The lines of a list message are checked by number alone, and a line_count of 0 accepts any
    // number. The format check below is skipped for them.
    if (signature && signature->list) {
        if (signature->line_count > 0 && lines != signature->line_count)
            return reader.fail(which + " has " + std::to_string(lines) + " lines, " +
                               std::to_string(signature->line_count) + " are needed");
        return true;
    }
    // The lines are joined with newlines because the arguments run on from line to line: "a %d"
    // and "b %s" are checked as the one text "a %d\nb %s". A number without a signature is checked
    // against an empty list of argument kinds.
    std::string joined;
    for (std::int32_t i = 0; i < lines; ++i) joined += std::string(i ? "\n" : "") + entry->lines[i];
    std::string why;
    if (!message_format_check(joined.c_str(), signature ? signature->kinds : "", &why))
        return reader.fail(which + ": " + why);
    return true;
}

static bool message_catalogue_read(Reader& reader, message_catalogue* catalogue) {
    std::int32_t count = 0;
    // The smallest entry is 12 bytes: number, display bits and a line count of 0.
    if (!reader.count(&count, 12, "a catalogue entry")) return false;
    *catalogue = static_cast<message_entry**>(heap_alloc(sizeof(message_entry*) * (count + 1)));
    for (std::int32_t i = 0; i <= count; ++i) (*catalogue)[i] = nullptr;
    for (std::int32_t i = 0; i < count; ++i) {
        message_entry* entry = value_new<message_entry>();
        (*catalogue)[i] = entry;
        // The check comes last in the chain because it needs both the number and the lines of the
        // entry.
        if (!reader.word(&entry->number) || !reader.word(&entry->bits) ||
            !reader.text_list(&entry->lines, "a message line") ||
            !catalogue_entry_check(reader, entry))
            return false;
    }
    return true;
}

// Builds the new tree and catalogue in local variables and installs them after the whole file has
// passed, so a refused file leaves the installed ones untouched. Returns 0 when taken and 1 when
// refused.
std::int32_t defaults_file_read_bytes(const unsigned char* bytes, std::size_t size,
                                      const char* file_name) {
    Reader reader{bytes, bytes, bytes + size, {}, 0};
    // Emptied at the start, so the list describes this read even when the file is refused later.
    text_list_free(&unresolved_operations);
    param_table* root = nullptr;
    message_catalogue catalogue = nullptr;
    std::int32_t code = 0;
    // The results of the section readers in the loop need no test: after a failure the next word
    // fails too and ends the loop.
    while (reader.word(&code) && code != DEFAULTS_SECTION_END) {
        if (code == DEFAULTS_SECTION_ROOT) {
            if (root) param_table_free(&root);  // a later root section replaces the first
            root = value_new<param_table>();
            root->locked = -1;
            param_table_fields_read(reader, root, 0);
        } else if (code == DEFAULTS_SECTION_CATALOGUE) {
            // A later catalogue section replaces an earlier one as a whole; the entries are not
            // merged.
            message_catalogue_free(&catalogue);
            message_catalogue_read(reader, &catalogue);
        } else if (code == DEFAULTS_SECTION_IGNORED_PAIR) {
            std::int32_t ignored = 0;
            if (reader.word(&ignored)) reader.word(&ignored);
        }
    }
    if (!reader.failed() && code != DEFAULTS_SECTION_END)
        reader.fail("the file ends without its end code");
    if (reader.failed()) {
        console_print("defaults file %s refused at byte %zu: %s\n", file_name ? file_name : "",
                      reader.error_offset, reader.error.c_str());
        if (root) param_table_free(&root);
        message_catalogue_free(&catalogue);
        return 1;
    }
    // A file without a root section leaves the current tree in place, and the same goes for the
    // catalogue below. The old tree is freed here, so pointers to its tables and items do not
    // survive a successful read.
    if (root) {
        param_table* old = param_root_table();
        if (old) param_table_free(&old);
        param_root_table_set(root);
    }
    if (catalogue) {
        message_catalogue old = message_catalogue_get();
        message_catalogue_free(&old);
        message_catalogue_set(catalogue);
    }
    return 0;
}

std::int32_t defaults_file_read(const char* file_name) {
    if (!file_name) {
        console_print("no defaults file named\n");
        return 1;
    }
    std::FILE* file = std::fopen(file_name, "rb");
    if (!file) {
        console_print("defaults file %s cannot be opened\n", file_name);
        return 1;
    }
    std::vector<unsigned char> bytes;
    unsigned char block[65536];
    std::size_t got = 0;
    bool too_large = false;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        bytes.insert(bytes.end(), block, block + got);
        // Tested after a block is added, so the buffer goes past the limit by at most one block of
        // 64 KiB before reading stops.
        if (bytes.size() > static_cast<std::size_t>(DEFAULTS_FILE_MAX)) {
            too_large = true;
            break;
        }
    }
    // Must be asked before fclose, after which the stream may not be used. fread returns 0 both at
    // the end of the file and on an error, so the loop alone cannot tell them apart.
    const bool read_error = std::ferror(file) != 0;
    std::fclose(file);
    if (too_large || read_error) {
        console_print("defaults file %s cannot be read%s\n", file_name,
                      too_large ? ": too large" : "");
        return 1;
    }
    // An empty file gets this far with size 0 and is refused there, because its first word is
    // missing.
    return defaults_file_read_bytes(bytes.data(), bytes.size(), file_name);
}

// Has to run before a defaults file is read, since names are resolved during the read and not when
// an operation is called. Null takes the resolver out again.
void param_operation_resolver_install(param_operation_resolver resolver) {
    operation_resolver = resolver;
}

void callback_resolve(const char* name, param_operation* operation) {
    *operation = {};
    if (!name || !operation_resolver) return;
    operation_resolver(name, operation);
}

// ---- Parameter files ----------------------------------------------------------------------------

std::int32_t setting_pair_make(setting_pair** pair, const char* name, const char* value) {
    *pair = nullptr;
    // Name and value are both copied, so the caller keeps its own strings. When either is null,
    // the pair stays null and the result is 1.
    if (!name || !value) return 1;
    *pair = static_cast<setting_pair*>(heap_alloc(sizeof(setting_pair)));
    (*pair)->name = text_copy(name);
    (*pair)->value = text_copy(value);
    return 0;
}

// Takes over the pair, which must be freshly made and not already in the list. A setting with the
// same name is freed and replaced in its place, so names stay unique, the last value wins and the
// order does not change.
std::int32_t setting_pair_insert(setting_pair_list* settings, setting_pair* pair) {
    std::int32_t count = 0;
    for (setting_pair** at = *settings; at && *at; ++at, ++count) {
        if (std::strcmp((*at)->name, pair->name) != 0) continue;
        std::free((*at)->name);
        std::free((*at)->value);
        std::free(*at);
        *at = pair;
        return 0;
    }
    // Room for the new pair and the closing null: 3 settings grow to 5 slots. For an empty list
    // the pointer is null, and realloc then acts as malloc.
    auto* grown = static_cast<setting_pair**>(
        std::realloc(*settings, sizeof(setting_pair*) * static_cast<std::size_t>(count + 2)));
    if (!grown) report_fatal(__FILE__, __LINE__, "no memory for %d settings", count + 1);
    grown[count] = pair;
    grown[count + 1] = nullptr;
    *settings = grown;
    return 0;
}

void param_text_parse(setting_pair_list* settings, const char* text, std::size_t size) {
    std::size_t at = 0;
    while (at < size) {
        std::size_t end = at;
        while (end < size && text[end] != '\n' && text[end] != '\0') ++end;
        std::string line(text + at, end - at);
        at = end + 1;
        // Removed before the test for an empty line, so that a blank line of a CRLF file counts as
        // empty too.
        if (!line.empty() && line.back() == '\r') line.pop_back();  // a line of a CRLF file
        // An empty line ends the parsing, and what follows it is not read. A line of blanks is not
        // empty; it has no equals sign and is passed over.
        if (line.empty()) break;
        // The first equals sign divides the line, so a value may contain more of them: "  scale =
        // 2=3" gives the name "scale" and the value "2=3".
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::size_t name_start = 0;
        while (name_start < line.size() && line[name_start] == ' ') ++name_start;
        // The name ends at the first blank or equals sign. A line that starts with the equals sign
        // has no name and is skipped. Blanks before the value are dropped, those after it are
        // kept.
        std::size_t name_end = name_start;
        while (name_end < line.size() && line[name_end] != ' ' && line[name_end] != '=') ++name_end;
        if (name_end == name_start) continue;
        std::size_t value_start = equals + 1;
        while (value_start < line.size() && line[value_start] == ' ') ++value_start;
        setting_pair* pair = nullptr;
        if (setting_pair_make(&pair, line.substr(name_start, name_end - name_start).c_str(),
                              line.substr(value_start).c_str()) == 0)
            setting_pair_insert(settings, pair);
    }
}

std::int32_t param_text_file_read(setting_pair_list* settings, const char* file_name,
                                  std::int32_t report) {
    // No file name means nothing to read, which is not an error; the settings stay as they are.
    if (!file_name) return 0;
    std::FILE* file = std::fopen(file_name, "r");
    struct stat st {};
    // On Linux, opening a directory for reading succeeds and only the reads fail, so the file type
    // is asked for and gets its own message.
    const bool directory = file && fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode);
    if (!file || directory) {
        if (file) std::fclose(file);
        // Frees the whole list, including settings collected from files read before this one.
        setting_pair_list_free(settings);
        if (report)
            exporter_message(
                directory ? MESSAGE_PARAMETER_FILE_IS_DIRECTORY : MESSAGE_PARAMETER_FILE_NOT_OPENED,
                0, file_name);
        return 1;
    }
    std::string text;
    char block[4096];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
    std::fclose(file);
    // Adds to the list given, so a setting in this file replaces one of the same name from an
    // earlier file.
    param_text_parse(settings, text.data(), text.size());
    return 0;
}

static void settings_apply_table(setting_matches& matches, param_table* table, std::int32_t depth) {
    for (param_item** at = table->items; at && *at; ++at) {
        param_item* item = *at;
        if (item->kind == PARAM_KIND_SUBTABLE) {
            auto* sub = static_cast<param_subtable_value*>(item->value);
            if (sub && sub->table && depth < DEFAULTS_DEPTH_MAX)
                settings_apply_table(matches, sub->table, depth + 1);
            // The items inside the sub-table are set first, then the callback of the item and that
            // of the table run, so both find the new values. They run even when no setting matched
            // inside.
            if (item->callback) item->callback(PARAM_CODE_APPLY);
            if (sub && sub->table && sub->table->callback)
                sub->table->callback(PARAM_CODE_APPLY, &sub->text);
            continue;
        }
        if (item->kind == PARAM_KIND_ACTION || !item->name) continue;
        const setting_pair* pair = matches.setting_of(item);
        if (!pair) continue;
        std::int32_t position = 0;
        const std::int32_t result = param_value_parse(pair->value, item, &position);
        // A refused value is reported with its reason and the walk goes on with the next item. The
        // one silent name is exempt from the report.
        if (result != 0 && std::strcmp(item->name, SETTING_SILENT_NAME) != 0) {
            char* reason = param_parse_reason(item, result);
            exporter_message(MESSAGE_SETTING_NOT_TAKEN, 0);
            exporter_message(MESSAGE_SETTING_NOT_TAKEN_ROW, 0, item->name, pair->value,
                             reason ? reason : "");
            std::free(reason);
        }
        // Runs for an item that has a setting, after the attempt to set it, whether or not the
        // value was taken.
        if (item->callback) item->callback(PARAM_CODE_APPLY);
    }
}

// True when an item of the tree that takes settings (any but an action) has the name.
static bool setting_named(const param_table* table, const char* name, std::int32_t depth) {
    for (param_item** at = table->items; at && *at; ++at) {
        const param_item* item = *at;
        if (item->kind == PARAM_KIND_SUBTABLE) {
            const auto* sub = static_cast<const param_subtable_value*>(item->value);
            if (sub && sub->table && depth < DEFAULTS_DEPTH_MAX &&
                setting_named(sub->table, name, depth + 1))
                return true;
            // The name of the sub-table item itself does not count, because a setting cannot be
            // given to it.
            continue;
        }
        if (item->kind != PARAM_KIND_ACTION && item->name && std::strcmp(item->name, name) == 0)
            return true;
    }
    return false;
}

// A setting whose name no item of the tree has is said and dropped from the list, so that a
// misspelt name is not passed over in silence (nor said again by the next file's apply).
static void unknown_settings_drop(setting_pair_list settings, const param_table* table,
                                  const setting_matches& matches) {
    // Closes the gaps within the same array: kept does not get ahead of at, so no unread entry is
    // overwritten. With b unknown, a, b, c becomes a, c and the closing null. The array is not
    // reallocated, so the caller's pointer stays valid.
    setting_pair** kept = settings;
    for (setting_pair** at = settings; *at; ++at) {
        setting_pair* pair = *at;
        // A result of 1 keeps the setting and 0 drops it; a negative one leaves the question open,
        // and the tree is searched by name.
        const std::int32_t taken = matches.taken_name(pair->name);
        if (std::strcmp(pair->name, SETTING_SILENT_NAME) == 0 || taken == 1 ||
            (taken < 0 && setting_named(table, pair->name, 0))) {
            *kept++ = pair;
            continue;
        }
        std::int32_t bits = 0;
        char* reason = exporter_message_text(MESSAGE_NO_SUCH_SETTING_REASON, &bits);
        exporter_message(MESSAGE_SETTING_NOT_TAKEN, 0);
        exporter_message(MESSAGE_SETTING_NOT_TAKEN_ROW, 0, pair->name, pair->value,
                         reason ? reason : "");
        std::free(reason);
        std::free(pair->name);
        std::free(pair->value);
        std::free(pair);
    }
    *kept = nullptr;
}

std::int32_t settings_apply(setting_pair_list* settings, param_table* table) {
    if (!settings || !*settings) {
        exporter_message(MESSAGE_NO_SETTINGS_TO_APPLY, 0);
        return 1;
    }
    if (!table) {
        exporter_message(MESSAGE_NO_PARAMETER_TABLE, 0);
        return 1;
    }
    // Built once before the walk and used by both steps. The result is 0 even when single values
    // were refused or names dropped, as those are reported one by one.
    setting_matches matches(table, *settings);
    settings_apply_table(matches, table, 0);
    unknown_settings_drop(*settings, table, matches);
    return 0;
}

// Flattens the tree: the sub-table is not part of a setting's name, so of two items with the same
// name in different tables the one visited last gives the value.
static void settings_collect(setting_pair_list* settings, param_table* table, std::int32_t depth) {
    for (param_item** at = table->items; at && *at; ++at) {
        param_item* item = *at;
        if (item->kind == PARAM_KIND_SUBTABLE) {
            auto* sub = static_cast<param_subtable_value*>(item->value);
            if (sub && sub->table && depth < DEFAULTS_DEPTH_MAX)
                settings_collect(settings, sub->table, depth + 1);
            continue;
        }
        if (item->kind == PARAM_KIND_ACTION || !item->name) continue;
        char* value = param_value_text(item);
        setting_pair* pair = nullptr;
        // The pair holds its own copy, so the value text is freed below. Should the text be null,
        // no pair is made and the item is left out.
        if (setting_pair_make(&pair, item->name, value) == 0) setting_pair_insert(settings, pair);
        std::free(value);
    }
}

void settings_from_table(setting_pair_list* settings, param_table* table) {
    if (!table) {
        exporter_message(MESSAGE_NO_PARAMETER_TABLE, 0);
        return;
    }
    // Adds to what the list already holds; a setting of the same name takes the value from the
    // table.
    settings_collect(settings, table, 0);
}

void param_text_file_write(setting_pair_list settings, const char* file_name) {
    // Tested before the file is opened, because opening with "w" would empty an existing file.
    if (!settings) {
        exporter_message(MESSAGE_NO_SETTINGS_TO_WRITE, 0);
        return;
    }
    std::FILE* file = file_name ? std::fopen(file_name, "w") : nullptr;
    // The path is prepared only after a first failure, and the open is then tried once more. A
    // null name skips both attempts and ends in the message below.
    if (!file && file_name) {
        output_path_prepare(file_name);
        file = std::fopen(file_name, "w");
    }
    if (!file) {
        exporter_message(MESSAGE_PARAMETER_FILE_NOT_WRITTEN, 0, file_name ? file_name : "");
        return;
    }
    bool written = true;
    for (setting_pair** at = settings; *at; ++at)
        if (std::fprintf(file, SETTING_LINE_FORMAT, (*at)->name, (*at)->value) < 0) written = false;
    // Output is buffered, so a full disk may show up only when fclose flushes it. Its result
    // therefore counts as much as those of the single lines.
    if (std::fclose(file) != 0) written = false;
    if (!written) exporter_message(MESSAGE_PARAMETER_FILE_NOT_WRITTEN, 0, file_name);
}
