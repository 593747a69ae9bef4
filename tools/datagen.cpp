// The data generator: compiles the text sources of the program's data files (data/params.txt,
// data/catalogue.txt, data/chartable.txt) into the binary defaults file and the character table
// file that the program reads at start. It refuses sources that the program could not use: a
// catalogue format that does not fit the arguments the program passes for its number, a message
// number the program prints without a text, a parameter that the program looks up by name and
// the tree lacks or gives another kind. Layouts: export/params/defaults_file.h and xutil.h.
//
//   mddxf_datagen <params.txt> <catalogue.txt> <chartable.txt> <defaults file> <table file>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "export/params/defaults_file.h"
#include "export/neutral/message_format.h"
#include "export/params/param_names.h"
#include "export/params/params.h"
#include "export/params/xutil.h"

namespace {

// ---- Source lines -----------------------------------------------------------------------------

struct SourceLine {
    std::string keyword;
    std::string rest;  // the text after the keyword, escapes resolved, quotes removed
    int number = 0;    // line number in the file
};

[[noreturn]] void fail(const std::string& where, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", where.c_str(), why.c_str());
    std::exit(1);
}

// A whole number of the source (decimal, or with base 0: also 0x hexadecimal and 0 octal) that
// the field it goes to can hold, low to high; anything else is refused with its line.
std::int64_t whole_number(const std::string& text, int base, std::int64_t low, std::int64_t high,
                          const std::string& where) {
    char* stop = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &stop, base);
    if (text.empty() || *stop != '\0') fail(where, "\"" + text + "\" is not a whole number");
    if (errno == ERANGE || value < low || value > high)
        fail(where, text + " lies outside " + std::to_string(low) + " to " + std::to_string(high));
    return value;
}

std::string unescape(const std::string& text, const std::string& where) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) fail(where, "a line ends with a backslash");
        switch (text[i]) {
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            case 't':
                out += '\t';
                break;
            case '3':
                out += '\3';
                break;
            default:
                fail(where, std::string("unknown escape \\") + text[i]);
        }
    }
    return out;
}

std::vector<SourceLine> source_read(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail(path, "cannot be read");
    std::vector<SourceLine> lines;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        std::size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos || text[start] == '#') continue;
        std::size_t end = text.find_first_of(" \t", start);
        SourceLine line;
        line.number = number;
        line.keyword =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end != std::string::npos) {
            std::string rest = text.substr(end + 1);
            if (!rest.empty() && rest.front() == '"') {
                while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
                    rest.pop_back();
                const std::size_t close = rest.size() - 1;
                if (close == 0 || rest[close] != '"')
                    fail(path + ":" + std::to_string(number), "a quoted text must end the line");
                rest = rest.substr(1, close - 1);
            } else {
                while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
                    rest.pop_back();
                const std::size_t first = rest.find_first_not_of(" \t");
                rest = first == std::string::npos ? "" : rest.substr(first);
            }
            line.rest = unescape(rest, path + ":" + std::to_string(number));
        }
        lines.push_back(line);
    }
    return lines;
}

// ---- Little-endian output ---------------------------------------------------------------------

struct Bytes {
    std::string source;  // the source file the data comes from, for a refusal
    std::vector<unsigned char> data;
    void word(std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    }
    void real(double value) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 8; ++i) data.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    }
    // A text with its terminating zero; an absent text is stored with length 0.
    void text(const std::string* value) {
        if (!value) {
            word(0);
            return;
        }
        word(length(value->size() + 1));
        data.insert(data.end(), value->begin(), value->end());
        data.push_back(0);
    }
    void text(const std::string& value) { text(&value); }
    void texts(const std::vector<std::string>& values) {
        word(length(values.size()));
        for (const std::string& value : values) text(value);
    }
    // A length or count as its 32-bit word.
    std::int32_t length(std::size_t size) const {
        if (size > static_cast<std::size_t>(INT32_MAX))
            fail(source, "a text or list longer than a 32-bit length holds");
        return static_cast<std::int32_t>(size);
    }
};

void file_write(const std::string& path, const std::vector<unsigned char>& data) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) fail(path, "cannot be written");
    const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    if (std::fclose(file) != 0 || !written) fail(path, "cannot be written");
}

// ---- The parameter tree -----------------------------------------------------------------------

struct Table;

struct Item {
    int kind = 0;
    std::unique_ptr<std::string> name, label, op, text, action, first, second, rowop;
    std::vector<std::string> help, choices, rows, row_values;
    std::vector<int> chosen;
    std::int32_t max = 0, min = 0, count = 0;
    double real_min = 0, real_max = 0, precision = 0;
    bool max_given = false;
    std::unique_ptr<Table> table;
};

struct Table {
    bool locked = false;
    std::unique_ptr<std::string> title, subtitle;
    std::vector<std::string> help;
    std::vector<std::unique_ptr<Item>> items;
};

const std::map<std::string, int> kind_names = {
    {"text", PARAM_KIND_TEXT},         {"list", PARAM_KIND_TEXT_LIST}, {"int", PARAM_KIND_INT},
    {"real", PARAM_KIND_REAL},         {"choice", PARAM_KIND_CHOICE},  {"multi", PARAM_KIND_MULTI},
    {"subtable", PARAM_KIND_SUBTABLE}, {"action", PARAM_KIND_ACTION},  {"line", PARAM_KIND_LINE},
    {"records", PARAM_KIND_RECORDS},
};

class TreeParser {
public:
    TreeParser(std::string path, std::vector<SourceLine> lines)
        : path_(std::move(path)), lines_(std::move(lines)) {}

    std::unique_ptr<Table> root() {
        if (at_ >= lines_.size() || lines_[at_].keyword != "table")
            fail(path_, "the tree must open with a table");
        std::unique_ptr<Table> table = table_read();
        ++at_;  // past the root table's end
        if (at_ != lines_.size()) fail(where(), "text after the root table");
        return table;
    }

private:
    std::string where() const {
        const int number =
            at_ < lines_.size() ? lines_[at_].number : (lines_.empty() ? 0 : lines_.back().number);
        return path_ + ":" + std::to_string(number);
    }

    std::int32_t integer(const SourceLine& line) {
        return static_cast<std::int32_t>(whole_number(line.rest, 0, INT32_MIN, INT32_MAX, where()));
    }

    double real(const SourceLine& line) {
        char* stop = nullptr;
        const double value = std::strtod(line.rest.c_str(), &stop);
        if (line.rest.empty() || *stop != '\0')
            fail(where(), "\"" + line.rest + "\" is not a real");
        return value;
    }

    // "table [locked]" ... "end": the cursor stands on the "table" line.
    std::unique_ptr<Table> table_read() {
        auto table = std::make_unique<Table>();
        if (!lines_[at_].rest.empty() && lines_[at_].rest != "locked")
            fail(where(), "table takes only \"locked\"");
        table->locked = lines_[at_].rest == "locked";
        for (++at_; at_ < lines_.size(); ++at_) {
            const SourceLine& line = lines_[at_];
            if (line.keyword == "end") return table;
            if (line.keyword == "title")
                table->title = std::make_unique<std::string>(line.rest);
            else if (line.keyword == "subtitle")
                table->subtitle = std::make_unique<std::string>(line.rest);
            else if (line.keyword == "help")
                table->help.push_back(line.rest);
            else if (line.keyword == "item")
                table->items.push_back(item_read());
            else
                fail(where(), "\"" + line.keyword + "\" does not belong in a table");
        }
        fail(where(), "a table without its end");
    }

    std::unique_ptr<Item> item_read() {
        auto item = std::make_unique<Item>();
        std::istringstream head(lines_[at_].rest);
        std::string kind, name;
        head >> kind >> name;
        const auto found = kind_names.find(kind);
        if (found == kind_names.end()) fail(where(), "unknown item kind \"" + kind + "\"");
        if (name.empty()) fail(where(), "an item needs a name or -");
        item->kind = found->second;
        if (name != "-") item->name = std::make_unique<std::string>(name);
        for (++at_; at_ < lines_.size(); ++at_) {
            const SourceLine& line = lines_[at_];
            const std::string& key = line.keyword;
            if (key == "end") return item;
            auto text = [&] { return std::make_unique<std::string>(line.rest); };
            if (key == "label")
                item->label = text();
            else if (key == "help")
                item->help.push_back(line.rest);
            else if (key == "op")
                item->op = text();
            else if (key == "max" && item->kind == PARAM_KIND_REAL)
                item->real_max = real(line);
            else if (key == "max")
                item->max = integer(line), item->max_given = true;
            else if (key == "min" && item->kind == PARAM_KIND_REAL)
                item->real_min = real(line);
            else if (key == "min")
                item->min = integer(line);
            else if (key == "count")
                item->count = integer(line);
            else if (key == "precision")
                item->precision = real(line);
            else if (key == "value" && item->kind == PARAM_KIND_RECORDS)
                item->row_values.push_back(line.rest);
            else if (key == "value")
                item->text = text();
            else if (key == "choice")
                item->choices.push_back(line.rest);
            else if (key == "chosen") {
                item->chosen.push_back(static_cast<int>(item->choices.size()));
                item->choices.push_back(line.rest);
            } else if (key == "action")
                item->action = text();
            else if (key == "first")
                item->first = text();
            else if (key == "second")
                item->second = text();
            else if (key == "rowop")
                item->rowop = text();
            else if (key == "row")
                item->rows.push_back(line.rest);
            else if (key == "rowvalue")
                item->row_values.push_back(line.rest);
            else if (key == "table") {
                if (item->kind != PARAM_KIND_SUBTABLE && item->kind != PARAM_KIND_RECORDS)
                    fail(where(), "only sub-tables and record lists hold a table");
                if (item->table) fail(where(), "an item holds one table");
                item->table = table_read();
            } else
                fail(where(), "\"" + key + "\" does not belong in an item");
        }
        fail(where(), "an item without its end");
    }

    std::string path_;
    std::vector<SourceLine> lines_;
    std::size_t at_ = 0;
};

void table_write(Bytes& out, const Table& table);

void item_write(Bytes& out, const Item& item) {
    out.word(item.kind);
    out.text(item.label.get());
    out.texts(item.help);
    out.text(item.name.get());
    out.text(item.op.get());
    switch (item.kind) {
        case PARAM_KIND_TEXT:
            out.word(item.max);
            out.text(item.text.get());
            break;
        case PARAM_KIND_TEXT_LIST:
            out.word(item.max);
            out.word(item.count);
            break;
        case PARAM_KIND_INT:
            out.word(item.min);
            out.word(item.max);
            out.text(item.text.get());
            break;
        case PARAM_KIND_REAL:
            out.real(item.real_min);
            out.real(item.real_max);
            out.real(item.precision);
            out.text(item.text.get());
            break;
        case PARAM_KIND_CHOICE:
            out.texts(item.choices);
            break;
        case PARAM_KIND_MULTI:
            out.word(item.max);
            out.word(out.length(item.choices.size()));
            for (std::size_t i = 0; i < item.choices.size(); ++i) {
                bool chosen = false;
                for (int c : item.chosen) chosen = chosen || c == static_cast<int>(i);
                out.word(chosen ? 1 : 0);
                out.text(item.choices[i]);
            }
            break;
        case PARAM_KIND_SUBTABLE:
            table_write(out, *item.table);
            break;
        case PARAM_KIND_ACTION:
            out.text(item.action.get());
            break;
        case PARAM_KIND_LINE:
            break;
        case PARAM_KIND_RECORDS:
            table_write(out, *item.table);
            out.text(item.first.get());
            out.text(item.second.get());
            out.text(item.rowop.get());
            out.texts(item.rows);
            out.texts(item.row_values);
            break;
    }
}

void table_write(Bytes& out, const Table& table) {
    out.word(out.length(table.items.size()));
    out.word(table.locked ? 1 : 0);
    out.text(table.title.get());
    out.text(table.subtitle.get());
    out.texts(table.help);
    for (const auto& item : table.items) item_write(out, *item);
}

// Every named item of the tree with its kind (the first in lookup order wins a name).
void names_collect(const Table& table, std::map<std::string, int>* names, const std::string& path) {
    for (const auto& item : table.items) {
        if (item->help.empty() && item->kind != PARAM_KIND_LINE)
            fail(path, "the item " + (item->label ? *item->label : std::string("-")) +
                           " needs its help lines");
        if ((item->kind == PARAM_KIND_SUBTABLE || item->kind == PARAM_KIND_RECORDS) && !item->table)
            fail(path,
                 "the item " + (item->name ? *item->name : std::string("-")) + " needs its table");
        if (item->table) names_collect(*item->table, names, path);
        if (item->name && item->kind != PARAM_KIND_SUBTABLE && item->kind != PARAM_KIND_ACTION)
            names->emplace(*item->name, item->kind);
    }
}

// ---- The catalogue ------------------------------------------------------------------------------

struct Entry {
    std::int32_t number = 0;
    std::int32_t bits = 0;
    std::vector<std::string> lines;
    int source_line = 0;
};

std::vector<Entry> catalogue_read(const std::string& path) {
    std::vector<Entry> entries;
    std::set<std::int32_t> seen;
    for (const SourceLine& line : source_read(path)) {
        const std::string where = path + ":" + std::to_string(line.number);
        if (line.keyword == "message") {
            std::istringstream fields(line.rest);
            std::string number, bits;
            fields >> number >> bits;
            if (number.empty()) fail(where, "a message needs its number");
            if (bits.empty()) fail(where, "a message needs its display bits");
            Entry entry;
            entry.number = static_cast<std::int32_t>(whole_number(number, 10, 0, INT32_MAX, where));
            // The display bits are a mask: any pattern of the 32-bit word.
            entry.bits = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(whole_number(bits, 0, 0, UINT32_MAX, where)));
            if (!seen.insert(entry.number).second)
                fail(where, "message " + number + " is given twice");
            entry.source_line = line.number;
            entries.push_back(entry);
        } else if (line.keyword == "line") {
            if (entries.empty()) fail(where, "a line before the first message");
            if (line.rest.find('\n') != std::string::npos) fail(where, "a line holds a line feed");
            entries.back().lines.push_back(line.rest);
        } else {
            fail(where, "\"" + line.keyword + "\" does not belong in the catalogue");
        }
    }
    return entries;
}

void catalogue_check(const std::string& path, const std::vector<Entry>& entries) {
    std::set<std::int32_t> present;
    for (const Entry& entry : entries) {
        const std::string where = path + ":" + std::to_string(entry.source_line);
        present.insert(entry.number);
        const message_signature* signature = message_signature_find(entry.number);
        if (signature && signature->list) {
            if (signature->line_count > 0 &&
                static_cast<int>(entry.lines.size()) != signature->line_count)
                fail(where, "message " + std::to_string(entry.number) + " needs " +
                                std::to_string(signature->line_count) + " lines, it has " +
                                std::to_string(entry.lines.size()));
            if (entry.lines.empty())
                fail(where, "message " + std::to_string(entry.number) + " needs lines");
            continue;
        }
        std::string joined;
        for (std::size_t i = 0; i < entry.lines.size(); ++i)
            joined += (i ? "\n" : "") + entry.lines[i];
        std::string why;
        if (!message_format_check(joined.c_str(), signature ? signature->kinds : "", &why))
            fail(where, "message " + std::to_string(entry.number) + ": " + why);
    }
    std::string missing;
    for (const message_signature* row = message_signatures(); row->number != 0; ++row)
        if (!present.count(row->number)) {
            missing += ' ';
            missing += std::to_string(row->number);
        }
    if (!missing.empty()) fail(path, "no text for the messages" + missing);
}

// ---- The character table ----------------------------------------------------------------------

constexpr int RECORD = CHAR_TABLE_RECORD;
constexpr int FIRST_CODE = CHAR_TABLE_FIRST_CODE;
constexpr int LAST_CODE = CHAR_TABLE_FIRST_CODE + CHAR_TABLE_CODES - 1;

struct CharEntry {
    std::string name;
    int record = 0;
    int a = 0, b = 0, c = 0, mode = 0;
    double first = 0, second = 0;
    int values[LAST_CODE + 1] = {};
    bool has_value[LAST_CODE + 1] = {};
};

void put16(std::vector<unsigned char>& data, std::size_t at, int value) {
    data[at] = static_cast<unsigned char>(value & 0xff);
    data[at + 1] = static_cast<unsigned char>((value >> 8) & 0xff);
}

void put_real(std::vector<unsigned char>& data, std::size_t at, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) data[at + i] = static_cast<unsigned char>(bits >> (8 * i));
}

std::vector<unsigned char> char_table_build(const std::string& path) {
    std::vector<CharEntry> entries;
    for (const SourceLine& line : source_read(path)) {
        const std::string where = path + ":" + std::to_string(line.number);
        std::istringstream fields(line.rest);
        if (line.keyword == "entry") {
            CharEntry entry;
            if (!(fields >> entry.name >> entry.record >> entry.a >> entry.b >> entry.c >>
                  entry.mode >> entry.first >> entry.second))
                fail(where, "an entry needs a name, a record, A, B, C, a mode and two reals");
            if (entry.name.size() > CHAR_TABLE_NAME_LENGTH)
                fail(where, "a name of more than 16 characters");
            if (entry.record < 1 || entry.record > 60000)
                fail(where, "a record number outside 1 to 60000");
            // A, B, C and the mode are signed 16-bit fields of the record.
            for (const int field : {entry.a, entry.b, entry.c, entry.mode})
                if (field < INT16_MIN || field > INT16_MAX)
                    fail(where, "A, B, C and the mode lie within -32768 to 32767, not " +
                                    std::to_string(field));
            entries.push_back(entry);
        } else if (line.keyword == "chars") {
            int first = 0, last = 0, value = 0;
            if (entries.empty() || !(fields >> first >> last >> value) || first < FIRST_CODE ||
                last > LAST_CODE || last < first || value < 0 || value > 255)
                fail(where, "chars needs first and last code (32 to 213) and a value 0 to 255");
            for (int code = first; code <= last; ++code) {
                entries.back().values[code] = value;
                entries.back().has_value[code] = true;
            }
        } else {
            fail(where, "\"" + line.keyword + "\" does not belong in the character table");
        }
    }
    if (entries.size() > CHAR_TABLE_ENTRIES) fail(path, "more than 14 entries");
    int last_record = 0;
    for (const CharEntry& entry : entries) last_record = std::max(last_record, entry.record + 2);
    std::vector<unsigned char> data(static_cast<std::size_t>(last_record + 1) * RECORD, 0);
    put16(data, CHAR_TABLE_COUNT_AT, static_cast<int>(entries.size()));
    std::set<int> used;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CharEntry& entry = entries[i];
        for (int r = entry.record; r <= entry.record + 2; ++r)
            if (!used.insert(r).second)
                fail(path, "entry " + entry.name + " overlaps another entry's records");
        const std::size_t head = CHAR_TABLE_LIST_AT + CHAR_TABLE_LIST_ENTRY * i;
        std::memcpy(&data[head], entry.name.data(), entry.name.size());
        put16(data, head + CHAR_TABLE_NAME_LENGTH, entry.record);
        const std::size_t base = static_cast<std::size_t>(entry.record) * RECORD;
        put16(data, base + CHAR_TABLE_A_AT, entry.a);
        put16(data, base + CHAR_TABLE_B_AT, entry.b);
        put16(data, base + CHAR_TABLE_C_AT, entry.c);
        put16(data, base + CHAR_TABLE_MODE_AT, entry.mode);
        put_real(data, base + CHAR_TABLE_FIRST_AT, entry.first);
        put_real(data, base + CHAR_TABLE_SECOND_AT, entry.second);
        for (int k = 0; k < CHAR_TABLE_CODES; ++k) {
            if (!entry.has_value[FIRST_CODE + k]) continue;
            // p = 1, q = 0: the character has a value
            put16(data, base + CHAR_TABLE_PAIRS_AT + 4 * static_cast<std::size_t>(k), 1);
            put16(data, base + RECORD + 2 * static_cast<std::size_t>(char_table_value_word(k)),
                  entry.values[FIRST_CODE + k]);
        }
    }
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: %s params.txt catalogue.txt chartable.txt defaults-file table-file\n",
                     argv[0]);
        return 2;
    }
    const std::string params_path = argv[1], catalogue_path = argv[2], table_path = argv[3];

    std::unique_ptr<Table> root = TreeParser(params_path, source_read(params_path)).root();
    std::map<std::string, int> names;
    names_collect(*root, &names, params_path);
    for (const param_name_kind& required : PARAM_NAMES_REQUIRED) {
        const auto found = names.find(required.name);
        if (found == names.end())
            fail(params_path, std::string("the tree has no parameter ") + required.name);
        if (found->second != required.kind)
            fail(params_path, std::string("the parameter ") + required.name + " must be of kind " +
                                  std::to_string(required.kind));
    }

    const std::vector<Entry> entries = catalogue_read(catalogue_path);
    catalogue_check(catalogue_path, entries);

    Bytes out{params_path + ", " + catalogue_path, {}};
    out.word(DEFAULTS_SECTION_ROOT);
    table_write(out, *root);
    out.word(DEFAULTS_SECTION_CATALOGUE);
    out.word(out.length(entries.size()));
    for (const Entry& entry : entries) {
        out.word(entry.number);
        out.word(entry.bits);
        out.texts(entry.lines);
    }
    out.word(DEFAULTS_SECTION_END);
    // Every source is checked before either file is written.
    const std::vector<unsigned char> table = char_table_build(table_path);
    file_write(argv[4], out.data);
    file_write(argv[5], table);
    return 0;
}
