// The table of a listing entity's members (listing_table.h), over the entity database and a
// paged record unit.
#include "services/shared/listing_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "archive/listings.h"
#include "entitydb/attr_values.h"
#include "entitydb/handles.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "entitydb/shortcuts.h"
#include "runtime/paged.h"

namespace {
// Builds a sorted table of one listing's members and keeps it in a paged record unit. The
// listing's table record carries a text of column definitions; each key position picks one of
// these columns, and cell_text turns a member's values into that part of the row's key. A build
// runs listing_table_start, then listing_table_free_numbers_add where wanted, then
// listing_table_write_rows, after which rows are read back by record number. The single
// table_state carries the listing, key positions and header between the calls, so a new start
// replaces the previous table.
constexpr char TABLE_UNIT_NAME[] = "LSTTAB";

struct TableState {
    std::int32_t header[LISTING_HEADER_WORDS] = {};
    std::int32_t unit = 0;
    entity_tag listing = 0;
    std::vector<std::int32_t> key_positions;  // columns from 1
    // Each of these numbers gets a row of its own behind the members' rows, in the order added.
    std::vector<std::int32_t> free_numbers;
};
}  // namespace
static TableState table_state;

// ---- The table record -------------------------------------------------------------------------

void listing_table_record_defaults(listing_table_record* record_out) {
    *record_out = {};
    record_out->text.length = 0;
    std::memset(record_out->text.text, ' ', sizeof record_out->text.text);
    record_out->scale = 1.0;
    record_out->words[listing_table_word(7)] = 1;
}

// Positions of the table row: the text field 1-6, the double 7, words 5 to 10 at 8-13.
static constexpr std::int32_t TABLE_POSITION_SCALE = 7;
static constexpr std::int32_t TABLE_POSITION_WORDS = 8;

// The defaults are set first, so a null listing or one without a table row still gives a complete
// record; its text has length 0 and therefore defines no columns.
void attr1055654_read(entity_tag listing, listing_table_record* record_out) {
    listing_table_record_defaults(record_out);
    const attribute_key key = attribute_key_table[KEY_SLOT_LISTING_TABLE];
    if (listing == 0 || attr_value_count(&listing, &key) < 1) return;
    const std::int32_t row = 1, one = 1, six = 6;
    const std::int32_t scale_at = TABLE_POSITION_SCALE, words_at = TABLE_POSITION_WORDS;
    attr_get_doubles(&listing, &key, &row, &scale_at, &one, &record_out->scale);
    attr_get_ints(&listing, &key, &row, &words_at, &six, record_out->words);
    const std::int32_t first_text = 1, max = COUNTED_STRING_CAPACITY;
    attr_get_bytes(&listing, &key, &row, &first_text, &max, record_out->text.text,
                   &record_out->text.length);
}

// ---- Members ------------------------------------------------------------------------------------

std::int32_t listing_member_count(entity_tag listing) {
    const attribute_key key = attribute_key_table[KEY_SLOT_LISTING_MEMBERS];
    return listing == 0 ? 0 : attr_value_count(&listing, &key);
}

entity_tag listing_member_get(entity_tag listing, std::int32_t index) {
    // The count of a null listing is 0, so this test turns it away too.
    if (index < 1 || index > listing_member_count(listing)) return 0;
    const attribute_key key = attribute_key_table[KEY_SLOT_LISTING_MEMBERS];
    entity_tag member = 0;
    attr_get_ref(&listing, &key, &index, &member);
    return member;
}

// ---- Columns ------------------------------------------------------------------------------------

static std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    // The result is a view into the caller's text and lives no longer than that text. Blanks go at
    // both ends, zero bytes only at the back.
    return text;
}

// The column definitions of the table record's text, in order.
static std::vector<listing_column> columns_of(entity_tag listing) {
    listing_table_record record;
    attr1055654_read(listing, &record);
    std::vector<listing_column> columns;
    std::string_view rest = counted_view(record.text);
    // Each pass takes one item up to the next semicolon: "Name=text/2;No=number" gives the column
    // Name with source text and kind 2, then No with source number and kind 0.
    while (!trimmed(rest).empty()) {
        const std::size_t end = std::min(rest.find(';'), rest.size());
        std::string_view item = rest.substr(0, end);
        // The last item may lack its semicolon: for "a=b" end is 3 and end + 1 would be 4, so the
        // removal is bounded to the 3 characters left.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // Empty items take no column position: in ";;No=number" the column No has position 1.
        if (trimmed(item).empty()) continue;
        listing_column column = {};
        const std::size_t equals = std::min(item.find('='), item.size());
        const std::string_view name = trimmed(item.substr(0, equals));
        std::string_view source = equals < item.size() ? item.substr(equals + 1) : "";
        const std::size_t slash = std::min(source.find('/'), source.size());
        // The kind has to be taken before source is cut at the slash below.
        const std::string_view kind =
            slash < source.size() ? trimmed(source.substr(slash + 1)) : "";
        source = trimmed(source.substr(0, slash));
        std::memcpy(column.name, name.data(),
                    std::min<std::size_t>(name.size(), LISTING_COLUMN_NAME));
        // One byte less than the field is copied, so the zero from the initialisation still ends
        // the source, which cell_text reads as a terminated string.
        std::memcpy(column.source, source.data(),
                    std::min<std::size_t>(source.size(), sizeof column.source - 1));
        for (char digit : kind) {
            // A digit is added only while the kind is at most 99999, so it cannot pass 999999:
            // "1234567" gives 123456, and "12x" gives 12.
            if (digit < '0' || digit > '9' || column.kind > 99999) break;
            column.kind = column.kind * 10 + (digit - '0');
        }
        columns.push_back(column);
    }
    return columns;
}

std::int32_t listing_column_count(entity_tag listing) {
    return static_cast<std::int32_t>(columns_of(listing).size());
}

void listing_column_get(entity_tag listing, std::int32_t index, listing_column* column_out) {
    const std::vector<listing_column> columns = columns_of(listing);
    *column_out = {};
    // An index outside 1 to the count leaves the column cleared, so listing_column_kind_get
    // returns 0 for it.
    if (index >= 1 && index <= static_cast<std::int32_t>(columns.size()))
        *column_out = columns[static_cast<std::size_t>(index - 1)];
}

std::int32_t listing_column_kind_get(entity_tag listing, std::int32_t index) {
    listing_column column;
    listing_column_get(listing, index, &column);
    return column.kind;
}

// The cell of a column for member row `row` of the listing.
static std::string cell_text(entity_tag listing, std::int32_t row, const listing_column& column) {
    listing_member_row member;
    listing_member_row_get(listing, row, &member);
    const std::string_view source = column.source;
    char number[40];
    if (source == "text") return std::string(counted_view(member.text));
    if (source == "value") {
        // Ten significant digits without trailing zeros: 2.5 is written "2.5".
        std::snprintf(number, sizeof number, "%.10g", member.value);
        return number;
    }
    std::int64_t whole = 0;
    if (source == "int") {
        whole = member.word6;
    } else if (source == "number") {
        whole = member.number;
    } else if (source == "type") {
        const entity_tag tag = member.member;
        std::int32_t type = 0, subtype = 0;
        // A null or dead member is not asked for its type; its cell reads "0".
        if (tag != 0 && handle_is_live(tag) != 0) entity_type_subtype(&tag, &type, &subtype);
        whole = type;
    } else if (source == "tag") {
        whole = member.member;
    } else {
        // An unknown or empty source gives an empty cell, which leaves its key part blank.
        return {};
    }
    std::snprintf(number, sizeof number, "%lld", static_cast<long long>(whole));
    return number;
}

// ---- Building ---------------------------------------------------------------------------------

std::int32_t listing_table_start(entity_tag listing, const std::int32_t* key_positions,
                                 std::int32_t key_count) {
    // Tested before anything changes, so a refused start leaves the previous table's state as it
    // was.
    if (key_count < 0 || key_count > LISTING_KEY_COLUMNS_MAX) return LISTING_TABLE_TOO_WIDE;
    table_state.listing = listing;
    table_state.key_positions.assign(key_positions, key_positions + key_count);
    table_state.free_numbers.clear();
    std::fill(std::begin(table_state.header), std::end(table_state.header), 0);
    table_state.header[LISTING_HEADER_COLUMN_WIDTH] = LISTING_KEY_COLUMN_BYTES;
    // A record is one integer for the tag and the key bytes packed four to an integer: if a key
    // column had 8 bytes, two of them would make 1 + 2 * 8 / 4 = 5 integers. row_write and
    // listing_table_row_read size their buffers by the same sum, so the three must change
    // together.
    const std::int32_t ints = 1 + key_count * LISTING_KEY_COLUMN_BYTES / 4, doubles = 0;
    paged_file_open(TABLE_UNIT_NAME, &ints, &doubles, &table_state.unit);
    return 0;
}

void listing_table_free_numbers_add(std::int32_t count, const std::int32_t* numbers) {
    table_state.free_numbers.insert(table_state.free_numbers.end(), numbers, numbers + count);
    // A running count only; listing_table_write_rows starts it again from 0.
    table_state.header[LISTING_HEADER_ROWS] += count;
}

static std::int32_t key_bytes() {
    return static_cast<std::int32_t>(table_state.key_positions.size()) * LISTING_KEY_COLUMN_BYTES;
}

// One record of the unit: the tag, then the key part.
static void row_write(std::int32_t record, entity_tag tag, const char* key) {
    std::vector<std::int32_t> words(1 + static_cast<std::size_t>(key_bytes()) / 4);
    words[0] = static_cast<std::int32_t>(tag);
    // The key must hold key_bytes() bytes, as that many are copied whatever its content.
    std::memcpy(words.data() + 1, key, static_cast<std::size_t>(key_bytes()));
    paged_file_write_record(&table_state.unit, &record, words.data(), nullptr);
}

void listing_table_write_rows(listing_row_routine primary, listing_row_routine secondary) {
    // Stays 0 when a compare routine is missing, so that the header then shows no rows.
    table_state.header[LISTING_HEADER_ROWS] = 0;
    if (primary == nullptr || secondary == nullptr) return;
    const entity_tag listing = table_state.listing;
    const std::int32_t members = listing_member_count(listing);
    const std::vector<listing_column> columns = columns_of(listing);
    const auto width = static_cast<std::size_t>(key_bytes());
    // One block, sized before the loop, holds all keys: the rows keep pointers into it, which
    // growing it would break. The blanks it starts with pad short cells.
    std::vector<char> keys(width * static_cast<std::size_t>(std::max(members, 1)), ' ');
    std::vector<listing_table_row> rows;
    for (std::int32_t row = 1; row <= members; ++row) {
        char* key = keys.data() + width * static_cast<std::size_t>(row - 1);
        for (std::size_t at = 0; at < table_state.key_positions.size(); ++at) {
            const std::int32_t position = table_state.key_positions[at];
            // A position without a column leaves its part blank, so the later key columns keep
            // their places.
            if (position < 1 || position > static_cast<std::int32_t>(columns.size())) continue;
            const std::string cell =
                cell_text(listing, row, columns[static_cast<std::size_t>(position - 1)]);
            std::memcpy(key + at * LISTING_KEY_COLUMN_BYTES, cell.data(),
                        std::min<std::size_t>(cell.size(), LISTING_KEY_COLUMN_BYTES));
        }
        listing_member_row member;
        listing_member_row_get(listing, row, &member);
        rows.push_back({row, member.member, member.number, key, static_cast<std::int32_t>(width)});
    }
    // A routine's negative result puts a first, a positive one b, and 0 passes the decision on.
    // Rows equal under both routines stay in the listing's order.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const listing_table_row& a, const listing_table_row& b) {
                         if (const std::int32_t order = primary(a, b); order != 0) return order < 0;
                         if (const std::int32_t order = secondary(a, b); order != 0)
                             return order < 0;
                         return a.listed < b.listed;
                     });
    std::int32_t record = 0;
    // Records count from 1, and the free numbers' rows below continue the same count.
    for (const listing_table_row& row : rows) row_write(++record, row.tag, row.key);
    // A free number's row shows the number in its first key column.
    std::vector<char> free_key(width, ' ');
    for (std::int32_t number : table_state.free_numbers) {
        // Without the refill a shorter number would keep digits of the one before: 7 after 120
        // would read "720".
        std::fill(free_key.begin(), free_key.end(), ' ');
        char text[24];
        const int length = std::snprintf(text, sizeof text, "%d", number);
        if (width > 0) std::memcpy(free_key.data(), text, std::min<std::size_t>(length, width));
        // The negated number stands in the tag's place: number 5 is written as the word -5.
        row_write(++record, static_cast<entity_tag>(-number), free_key.data());
    }
    // Members and free numbers together: three members and two free numbers give 5.
    table_state.header[LISTING_HEADER_ROWS] = record;
}

const std::int32_t* listing_table_header() {
    return table_state.header;
}

std::int32_t listing_table_unit() {
    return table_state.unit;
}

// Rows count from 1, as written. The buffer follows the key positions of the latest start, so only
// that table can be read; key needs room for all its key columns and gets no terminator.
void listing_table_row_read(std::int32_t row, entity_tag* tag_out, char* key) {
    std::vector<std::int32_t> words(1 + static_cast<std::size_t>(key_bytes()) / 4);
    paged_file_read_record(&table_state.unit, &row, words.data(), nullptr);
    *tag_out = static_cast<entity_tag>(words[0]);
    std::memcpy(key, words.data() + 1, static_cast<std::size_t>(key_bytes()));
}
