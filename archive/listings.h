// Listing entities: entities of class 48 that list other entities (their members) in rows, give
// each member a number and carry two settings records that shape the table of the members (its
// columns, its row order, how numbers are shared). The records and rows are attribute rows of the
// listing keys of the attribute key table (entitydb/key_slots.h):
//   settings record (slot 1600, one row): words 2, 3, 4 (kept as given; word 2 counts as 0 when
//     negative once loaded), word 5 occurrence mode 0, 1 or 2, word 6 occurrence flag, word 7
//     secondary row rule 0 to 4, word 8 highest number offered as free, and one text;
//   table record (slot 442, one row): a double (default 1.0), word 5 primary row rule 0 to 4,
//     word 6, word 7 table kind (default 1; kinds 2 and 4 look for the marker column), words 8, 9,
//     10, and one text that names the table's columns (services/shared/listing_table.h);
//   member rows (slot 1598; the member holds the inverse at slot 1599): the member reference, a
//     double, word 6 an integer, word 7 the member's number (0 = none), a text and an object
//     reference (an entity tag);
//   older member rows (slot 440): the member reference, an integer, a double, a text and an
//     object reference, as models stored them up to version 20.
// Word numbers count the row's words with the store's two header words as words 0 and 1.
//
// Accessors report nothing: a missing record reads as zeros and a write to it is dropped. Every
// write goes through the entity database, which takes the write barrier first. A member tag below
// 0 stands for its own number (the negated tag) and has no row.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "entitydb/records.h"
#include "services/system/counted_string.h"
#include "services/shared/listing_table.h"
// Longest text a settings record keeps.
constexpr std::int32_t LISTING_TEXT_MAX = 80;
// Stop position of listing_numbers_sequential that numbers every row.
constexpr std::int32_t LISTING_NUMBER_ALL = 9999999;

// The key under which a member holds the inverse of an older member row.
constexpr attribute_key LISTING_OLD_MEMBERS_INVERSE =
    attribute_key_make_reference(220, 2, INVERSE_MODE_INVERSE);

// Defines the row classes of the listing keys (once a process).
void listing_attributes_define();

// ---- Settings record
// ------------------------------------------------------------------------------
void get_attr877574_word2(entity_tag listing, std::int32_t* out);
void set_attr877574_word2(entity_tag listing, std::int32_t value);
void get_attr877574_word3(entity_tag listing, std::int32_t* out);
void set_attr877574_word3(entity_tag listing, std::int32_t value);
void get_attr877574_word4(entity_tag listing, std::int32_t* out);
void set_attr877574_word4(entity_tag listing, std::int32_t value);
// The occurrence mode: 1 or 2, any other value stored as 0.
void get_attr877574_word5(entity_tag listing, std::int32_t* out);
void set_attr877574_word5(entity_tag listing, std::int32_t value);
void get_attr877574_word6(entity_tag listing, std::int32_t* out);
void set_attr877574_word6(entity_tag listing, std::int32_t value);
void get_attr877574_word8(entity_tag listing, std::int32_t* out);
// Word 7, the text (at most LISTING_TEXT_MAX characters, not terminated), words 5, 6 and 8;
// without the record every output is 0 and the text empty.
void attr877574_get(entity_tag listing, std::int32_t* word7, std::int32_t* text_length, char* text,
                    std::int32_t* word5, std::int32_t* word6, std::int32_t* word8);
// The text is cut at text_length before it is stored.
void attr877574_put(entity_tag listing, std::int32_t word7, std::int32_t text_length,
                    const char* text, std::int32_t word5, std::int32_t word6, std::int32_t word8);
// By-address forms.
void get_attr877574_word2_ref(const entity_tag* listing, std::int32_t* out);
void set_attr877574_word2_ref(const entity_tag* listing, const std::int32_t* value);
void get_attr877574_word3_ref(const entity_tag* listing, std::int32_t* out);
void set_attr877574_word3_ref(const entity_tag* listing, const std::int32_t* value);
void get_attr877574_word4_ref(const entity_tag* listing, std::int32_t* out);
void set_attr877574_word4_ref(const entity_tag* listing, const std::int32_t* value);
void get_attr877574_word6_ref(const entity_tag* listing, std::int32_t* out);
void attr877574_get_ref(const entity_tag* listing, std::int32_t* word7, std::int32_t* text_length,
                        char* text, std::int32_t* word5, std::int32_t* word6, std::int32_t* word8);
void attr877574_put_ref(const entity_tag* listing, const std::int32_t* word7,
                        const std::int32_t* text_length, const char* text,
                        const std::int32_t* word5, const std::int32_t* word6,
                        const std::int32_t* word8);

// ---- Creation
// ------------------------------------------------------------------------------------- The
// settings record's words 2 to 8 and its text.
struct listing_settings_record {
    std::int32_t words[7];  // words 2 to 8
    counted_string text;
};
// A new listing in the current context: class 48 of the subtype, named, with one settings row and
// one table row filled from the records (the texts only when their length is above 0).
entity_tag listing_entity_create(const listing_table_record& table, std::int32_t subtype,
                                 const char* name, std::int32_t name_length,
                                 const listing_settings_record& settings);
// The by-address form: the table record's text length and text, its words 5 to 10, the subtype,
// the double, the name's length and name, the settings record's words 2 to 7, its text length and
// text, its word 8, and where the new tag goes.
void listing_entity_create_ref(const std::int32_t* table_text_length, const char* table_text,
                               const std::int32_t* word5, const std::int32_t* word6,
                               const std::int32_t* word7, const std::int32_t* word8,
                               const std::int32_t* word9, const std::int32_t* word10,
                               const std::int32_t* subtype, const double* scale,
                               const std::int32_t* name_length, const char* name,
                               const std::int32_t* settings2, const std::int32_t* settings3,
                               const std::int32_t* settings4, const std::int32_t* settings5,
                               const std::int32_t* settings6, const std::int32_t* settings7,
                               const std::int32_t* settings_text_length, const char* settings_text,
                               const std::int32_t* settings8, entity_tag* tag_out);

// ---- Member rows
// ----------------------------------------------------------------------------------
struct listing_member_row {
    entity_tag member;
    double value;        // words 2 and 3
    std::int32_t word6;  // the row's integer
    std::int32_t number;
    counted_string text;
    entity_tag object;  // the object reference
};
// Row `row` (from 1) of the listing's member rows.
void listing_member_row_get(entity_tag listing, std::int32_t row, listing_member_row* row_out);
// Appends a member row referring to the member (the member gains the inverse) with number 0 and
// the given fields; answers its row number.
std::int32_t listing_member_add(entity_tag listing, entity_tag member, double value,
                                std::int32_t word6, const char* text, std::int32_t text_length,
                                entity_tag object);

// ---- Members and numbers
// -------------------------------------------------------------------------- The member's number (a
// tag below 0: the negated tag; a member of no listing: 0); answers whether it is above 0.
bool listing_number_get(entity_tag member, std::int32_t* number);
bool listing_number_get_ref(const entity_tag* member, std::int32_t* number);
// Writes the number on the member's row in its listing (only tags above 0 with a listing).
void listing_number_set(entity_tag member, std::int32_t number);
// Every listed member's number set to 0.
void listing_numbers_clear(entity_tag listing);
// Numbers the rows in table order, rows with equal key parts sharing one number; *count is the
// highest number given.
void listing_numbers_assign(entity_tag listing, std::int32_t* count);
// The same walk until the target member's row is numbered: *number is its number and every later
// row gets 0.
void listing_number_up_to(entity_tag listing, entity_tag target, std::int32_t* number);
// Numbers 1, 2, 3... in table order without sharing: rows up to the stop position take their
// position and *out is the stop row's number; LISTING_NUMBER_ALL numbers every row and *out is
// the row count; 0 leaves every number 0.
void listing_numbers_sequential(entity_tag listing, std::int32_t stop, std::int32_t* out);
// Every number from 1 to highest that no member carries, rising: counted, and stored when numbers
// is not null. A listing without members has none.
void listing_free_numbers(entity_tag listing, std::int32_t highest, std::int32_t* count,
                          std::int32_t* numbers);
void listing_free_numbers_ref(const entity_tag* listing, const std::int32_t* highest,
                              std::int32_t* count, std::int32_t* numbers);
void listing_free_number_count_ref(const entity_tag* listing, const std::int32_t* highest,
                                   std::int32_t* count);
// Distinct numbers above 0 among the members.
void listing_numbers_in_use(entity_tag listing, std::int32_t* count);

// ---- The table
// ------------------------------------------------------------------------------------ Status of
// listing_table_build: 0 built, 1 no member, 2 the columns lack a key or the marker column kind;
// otherwise the table service's own status.
constexpr std::int32_t LISTING_TABLE_NO_MEMBERS = 1;
constexpr std::int32_t LISTING_TABLE_BAD_COLUMNS = 2;
// Builds the table of the listing in the table service from the current settings.
void listing_table_build(entity_tag* listing, std::int32_t* key_columns, std::int32_t* status);
// The table of the current model's listing: *count rows (0 without a listing), each its member
// tag (below 0: a free number) in tags and its key part (key columns times column width bytes)
// in records at that stride.
void listing_table_rows_get(std::int32_t* count, entity_tag* tags, char* records,
                            std::int32_t* key_columns, std::int32_t* column_width,
                            std::int32_t* status);
// Whether the current table kind (2 or 4) has a column named with the marker name.
bool listing_has_marker_column(entity_tag listing);
// 1 unless the current table kind is 2 or 4.
std::int32_t listing_mode_plain();
// The five row rules by number (0 to 4), null outside.
listing_row_routine listing_row_rule(std::int32_t rule);

// ---- Current settings
// ----------------------------------------------------------------------------- The fields of both
// records of the current model's listing.
struct current_settings_record {
    listing_table_record table;
    std::int32_t settings_words[7];  // words 2 to 8 of the settings record
    counted_string settings_text;
};
const current_settings_record& current_settings();
// Loads the table record of the first listing of the current model (defaults without one) and
// answers its tag (0 when none).
void current_settings_load(entity_tag* listing_out);
// Creates a listing from the current settings and tells its tag on the current-settings channel.
void store_current_settings_record(entity_tag* listing_out);

// ---- Older models
// --------------------------------------------------------------------------------- Converts the
// member rows of a listing stored at version 20 or below: a settings row is added when missing;
// each old row without member is deleted, each one whose member is live becomes a member row, rows
// of other members stay.
void listing_rows_upgrade(entity_tag listing, std::int32_t version);

// ---- Events
// ---------------------------------------------------------------------------------------
constexpr const char* LISTING_SETTINGS_CHANNEL = "listing settings stored";
constexpr const char* LISTING_CHANNEL_A = "listing event a";
constexpr const char* LISTING_CHANNEL_B = "listing event b";
constexpr const char* LISTING_CHANNEL_C = "listing event c";
void current_settings_event_send(const std::int32_t* value);
void listing_event_send_a(const std::int32_t* a, const std::int32_t* b);
void listing_event_send_b(const std::int32_t* a, const std::int32_t* b);
void listing_event_send_c(const std::int32_t* a, const std::int32_t* b);
