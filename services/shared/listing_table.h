// The table of a listing entity's members, as the listings drive it (archive/listings.h): the
// members in their listed order, the columns that the table record's text names, and a table
// built row by row into a paged record unit.
//
// Columns: the table record's text is a list of columns separated by ';', each
// "NAME=source/kind": the column's name (at most LISTING_COLUMN_NAME characters), what its cell
// shows of a member, and its kind (1 a key column, whose cells make the row's key part; 2 the
// marker kind; any other a plain column). Sources: "text" (the member row's text), "value" (its
// double), "int" (its integer word), "number" (the member's number), "type" (the member's entity
// class), "tag" (the member's tag); another source gives an empty cell. Blanks around the parts
// are dropped.
//
// A table row is one record of the unit: the member tag (below 0: a row that stands for a free
// number, the negated tag), then the key part: the key columns' cells, each cut or blank-filled to
// LISTING_KEY_COLUMN_BYTES.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "services/system/counted_string.h"

constexpr std::int32_t LISTING_KEY_COLUMN_BYTES = 32;
constexpr std::int32_t LISTING_ROW_RECORD_BYTES = 640;  // the widest key part
constexpr std::int32_t LISTING_KEY_COLUMNS_MAX =
    LISTING_ROW_RECORD_BYTES / LISTING_KEY_COLUMN_BYTES;
constexpr std::int32_t LISTING_COLUMN_NAME = 31;
// Words of the table's row header: the first holds the row count, the sixth the width of one key
// column in bytes.
constexpr std::int32_t LISTING_HEADER_WORDS = 8;
constexpr std::int32_t LISTING_HEADER_ROWS = 0;
constexpr std::int32_t LISTING_HEADER_COLUMN_WIDTH = 5;
// Status of listing_table_start for more key columns than a row record holds.
constexpr std::int32_t LISTING_TABLE_TOO_WIDE = 3;

// The table record of a listing: its text, its double and its words 5 to 10.
struct listing_table_record {
    counted_string text;
    double scale;
    std::int32_t words[6];  // words 5 to 10
};
// Index into listing_table_record::words of a word number.
constexpr std::int32_t listing_table_word(std::int32_t word) {
    return word - 5;
}
// The record of the listing's table row; the defaults (blank text, 1.0, word 7 1, other words 0)
// when it has none.
void attr1055654_read(entity_tag listing, listing_table_record* record_out);
void listing_table_record_defaults(listing_table_record* record_out);

// Members in their listed order, from 1; 0 outside.
std::int32_t listing_member_count(entity_tag listing);
entity_tag listing_member_get(entity_tag listing, std::int32_t index);

struct listing_column {
    char name[LISTING_COLUMN_NAME + 1];  // terminated, blank-free at the ends
    char source[16];
    std::int32_t kind;
};
// The columns of the listing's table record, from 1.
std::int32_t listing_column_count(entity_tag listing);
void listing_column_get(entity_tag listing, std::int32_t index, listing_column* column_out);
std::int32_t listing_column_kind_get(entity_tag listing, std::int32_t index);

// One member row as the row rules compare them: its place in the listed order, its member tag,
// its current number and its key part.
struct listing_table_row {
    std::int32_t listed;
    entity_tag tag;
    std::int32_t number;
    const char* key;
    std::int32_t key_bytes;
};
// A row rule: negative, 0 or positive as a comes before, with or after b.
using listing_row_routine = std::int32_t (*)(const listing_table_row& a,
                                             const listing_table_row& b);

// Starts the table of the listing with the key columns at the positions given (from 1): the unit
// is made anew and the header's row count is 0. Status 0, or LISTING_TABLE_TOO_WIDE.
std::int32_t listing_table_start(entity_tag listing, const std::int32_t* key_positions,
                                 std::int32_t key_count);
// Free numbers to be written after the member rows; their count is added to the header's.
void listing_table_free_numbers_add(std::int32_t count, const std::int32_t* numbers);
// Writes the member rows ordered by the primary rule, then the secondary, then the listed order,
// then a row for each free number. The header's row count becomes the rows written. A null rule
// writes nothing.
void listing_table_write_rows(listing_row_routine primary, listing_row_routine secondary);
// The header and the paged unit of the table last started (unit 0 before any).
const std::int32_t* listing_table_header();
std::int32_t listing_table_unit();
// Reads row `row` (from 1): its tag, and its key part into key (header column width times the
// key column count bytes).
void listing_table_row_read(std::int32_t row, entity_tag* tag_out, char* key);
