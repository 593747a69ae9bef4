// Listing entities (listings.h): their records and member rows over the entity database, member
// numbers, the drive of the listing table (services/shared/listing_table.h) and the conversion of
// member rows stored by older models.
#include "archive/listings.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "access/access.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "kernel_if/kernel_if.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/objstore/objstore_class.h"
#include "services/objstore/objstore_service.h"

namespace {
// Row records. Settings: the text, then words 2 to 8 at positions 7-13.
constexpr field_descriptor settings_fields[] = {{0, 1, 0, 1, 0, FIELD_TEXT},
                                                {0, 7, 4, 7, 0, FIELD_INT32}};
// Table: the text, the double at position 7, words 5 to 10 at positions 8-13.
constexpr field_descriptor table_fields[] = {
    {0, 1, 0, 1, 0, FIELD_TEXT}, {0, 7, 8, 1, 0, FIELD_FLOAT64}, {0, 8, 16, 6, 0, FIELD_INT32}};
// Member rows: the member, the text, the double at position 3, then word 6, the number (word 7)
// and the object reference at positions 4-6.
constexpr field_descriptor member_fields[] = {{0, 1, 0, 1, 0, FIELD_REFERENCE},
                                              {0, 2, 4, 1, 0, FIELD_TEXT},
                                              {0, 3, 8, 1, 0, FIELD_FLOAT64},
                                              {0, 4, 16, 3, 0, FIELD_INT32}};
// Older member rows: the member, the text, the double at position 3, the integer and the object
// reference at positions 4-5.
constexpr field_descriptor old_member_fields[] = {{0, 1, 0, 1, 0, FIELD_REFERENCE},
                                                  {0, 2, 4, 1, 0, FIELD_TEXT},
                                                  {0, 3, 8, 1, 0, FIELD_FLOAT64},
                                                  {0, 4, 16, 2, 0, FIELD_INT32}};

// Positions are the numbers by which the attribute calls address a field, and they must agree with
// the field tables above. Settings words are numbered from 2, so word w sits at position 7 + w -
// 2.
constexpr std::int32_t SETTINGS_POSITION_WORD2 = 7;
constexpr std::int32_t TABLE_POSITION_SCALE = 7;
constexpr std::int32_t TABLE_POSITION_WORD5 = 8;
constexpr std::int32_t MEMBER_POSITION_VALUE = 3;
// The next three positions are consecutive on purpose: rows are read and written with one call for
// three integers starting here, so moving one of them breaks both directions.
constexpr std::int32_t MEMBER_POSITION_WORD6 = 4;
constexpr std::int32_t MEMBER_POSITION_NUMBER = 5;
constexpr std::int32_t MEMBER_POSITION_OBJECT = 6;
constexpr std::int32_t OLD_POSITION_VALUE = 3;
constexpr std::int32_t OLD_POSITION_INT = 4;
constexpr std::int32_t OLD_POSITION_OBJECT = 5;
constexpr std::int32_t TEXT_POSITION = 1;

// A column whose name starts with this text marks the tables of kinds 2 and 4.
constexpr char MARKER_COLUMN[] = "POSITION";
// The length leaves out the terminator, which makes the comparison a prefix test: a column named
// "POSITION2" counts as well.
constexpr std::size_t MARKER_LENGTH = 8;
// The listing made from the current settings.
constexpr char CURRENT_LISTING_NAME[] = "LISTING";
// Highest version whose member rows are converted.
constexpr std::int32_t OLD_ROWS_LAST_VERSION = 20;

// State shared by the whole module: the row classes, defined once, and the current settings, which
// loading or building a table overwrites in place.
struct ListingState {
    class_id settings_class = CLASS_NONE;
    class_id table_class = CLASS_NONE;
    class_id member_class = CLASS_NONE;
    class_id old_member_class = CLASS_NONE;
    current_settings_record current = {};
};
}  // namespace
static ListingState listing_state;

static attribute_key key_of(std::int32_t slot) {
    return attribute_key_table[slot];
}

// Defines the row classes and names their attributes on the first call; later calls return at once
// because the settings class, the first one assigned, doubles as the done flag. Entry points that
// touch rows call this first, so no separate start-up step is needed.
void listing_attributes_define() {
    if (listing_state.settings_class != CLASS_NONE) return;
    // Sizes are in four-byte words and must cover the field table: one text word and seven
    // integers make 8 here. The table row has 10 because its double starts at byte 8 and its six
    // integers run from byte 16 to 39.
    listing_state.settings_class = class_define("listing settings row", CLASS_NONE, 8);
    class_word_kinds_set(listing_state.settings_class, 0, 1, WORD_OWNED);
    listing_state.table_class = class_define("listing table row", CLASS_NONE, 10);
    class_word_kinds_set(listing_state.table_class, 0, 1, WORD_OWNED);
    listing_state.member_class = class_define("listing member row", CLASS_NONE, 7);
    // A member row holds two special words: the member itself is a reference, while the text after
    // it belongs to the row.
    class_word_kinds_set(listing_state.member_class, 0, 1, WORD_REF);
    class_word_kinds_set(listing_state.member_class, 1, 1, WORD_OWNED);
    listing_state.old_member_class = class_define("listing member row, older", CLASS_NONE, 6);
    class_word_kinds_set(listing_state.old_member_class, 0, 1, WORD_REF);
    class_word_kinds_set(listing_state.old_member_class, 1, 1, WORD_OWNED);
    // The address of the class id is handed over, so the id has to live in static storage. The
    // last number is the count of entries in the field table and has to change with it.
    attribute_name_define(
        attribute_key_number(key_of(KEY_SLOT_LISTING_SETTINGS)),
        {"listing settings", &listing_state.settings_class, settings_fields, {}, 2});
    attribute_name_define(attribute_key_number(key_of(KEY_SLOT_LISTING_TABLE)),
                          {"listing table", &listing_state.table_class, table_fields, {}, 3});
    attribute_name_define(attribute_key_number(key_of(KEY_SLOT_LISTING_MEMBERS)),
                          {"listing members", &listing_state.member_class, member_fields, {}, 4});
    attribute_name_define(
        attribute_key_number(key_of(KEY_SLOT_LISTING_OLD_MEMBERS)),
        {"listing members, older", &listing_state.old_member_class, old_member_fields, {}, 4});
}

// The common guard of the readers and writers: a null tag, a negative one (which stands for a free
// number), or one that is no longer live counts as having no rows. Callers can therefore test for
// fewer than 1 without checking the tag themselves.
static std::int32_t rows_of(entity_tag tag, std::int32_t slot) {
    listing_attributes_define();
    const attribute_key key = key_of(slot);
    return tag == 0 || static_cast<std::int32_t>(tag) < 0 || handle_is_live(tag) == 0
               ? 0
               : attr_value_count(&tag, &key);
}

// One int of row 1 of the slot's record, 0 without the record.
static std::int32_t record_int(entity_tag tag, std::int32_t slot, std::int32_t position) {
    if (rows_of(tag, slot) < 1) return 0;
    const attribute_key key = key_of(slot);
    const std::int32_t row = 1, one = 1;
    std::int32_t value = 0;
    attr_get_ints(&tag, &key, &row, &position, &one, &value);
    return value;
}
static void record_int_set(entity_tag tag, std::int32_t slot, std::int32_t position,
                           std::int32_t value) {
    // A missing record is not created here, so setting a word on an entity without one does
    // nothing.
    if (rows_of(tag, slot) < 1) return;
    const attribute_key key = key_of(slot);
    const std::int32_t row = 1, one = 1;
    attr_put_ints(&tag, &key, &row, &position, &one, &value);
}
// Returns the stored length; max is the room in the caller's buffer. No terminator is added here,
// so callers must go by the length.
static std::int32_t text_get(entity_tag tag, attribute_key key, std::int32_t row, char* text,
                             std::int32_t max) {
    const std::int32_t position = TEXT_POSITION;
    std::int32_t length = 0;
    attr_get_bytes(&tag, &key, &row, &position, &max, text, &length);
    return length;
}
static void text_put(entity_tag tag, attribute_key key, std::int32_t row, const char* text,
                     std::int32_t length) {
    const std::int32_t position = TEXT_POSITION;
    attr_put_bytes(&tag, &key, &row, &position, &length, text);
}

// ---- Settings record
// ------------------------------------------------------------------------------

static std::int32_t settings_word(entity_tag listing, std::int32_t word) {
    // Word 2 is read at position 7 and word 8 at 7 + 8 - 2 = 13, the last integer of the row.
    return record_int(listing, KEY_SLOT_LISTING_SETTINGS, SETTINGS_POSITION_WORD2 + word - 2);
}
static void settings_word_set(entity_tag listing, std::int32_t word, std::int32_t value) {
    record_int_set(listing, KEY_SLOT_LISTING_SETTINGS, SETTINGS_POSITION_WORD2 + word - 2, value);
}
// Modes 1 and 2 pass through and any other value becomes 0. Each path that writes word 5 goes
// through here, so a stored 7 cannot arise from these routines.
static std::int32_t occurrence_mode_kept(std::int32_t value) {
    return value == 1 || value == 2 ? value : 0;
}

void get_attr877574_word2(entity_tag listing, std::int32_t* out) {
    *out = settings_word(listing, 2);
}
void set_attr877574_word2(entity_tag listing, std::int32_t value) {
    settings_word_set(listing, 2, value);
}
void get_attr877574_word3(entity_tag listing, std::int32_t* out) {
    *out = settings_word(listing, 3);
}
void set_attr877574_word3(entity_tag listing, std::int32_t value) {
    settings_word_set(listing, 3, value);
}
void get_attr877574_word4(entity_tag listing, std::int32_t* out) {
    *out = settings_word(listing, 4);
}
void set_attr877574_word4(entity_tag listing, std::int32_t value) {
    settings_word_set(listing, 4, value);
}
void get_attr877574_word5(entity_tag listing, std::int32_t* out) {
    *out = settings_word(listing, 5);
}
void set_attr877574_word5(entity_tag listing, std::int32_t value) {
    settings_word_set(listing, 5, occurrence_mode_kept(value));
}
void get_attr877574_word6(entity_tag listing, std::int32_t* out) {
    *out = settings_word(listing, 6);
}
void set_attr877574_word6(entity_tag listing, std::int32_t value) {
    settings_word_set(listing, 6, value);
}
void get_attr877574_word8(entity_tag listing, std::int32_t* out) {
    *out = settings_word(listing, 8);
}

void attr877574_get(entity_tag listing, std::int32_t* word7, std::int32_t* text_length, char* text,
                    std::int32_t* word5, std::int32_t* word6, std::int32_t* word8) {
    *word7 = *text_length = *word5 = *word6 = *word8 = 0;
    // The numbers were zeroed above, but the text buffer is left as it was; a caller must look at
    // the length before reading it. The buffer needs room for LISTING_TEXT_MAX characters.
    if (rows_of(listing, KEY_SLOT_LISTING_SETTINGS) < 1) return;
    *word7 = settings_word(listing, 7);
    *word5 = settings_word(listing, 5);
    *word6 = settings_word(listing, 6);
    *word8 = settings_word(listing, 8);
    *text_length = text_get(listing, key_of(KEY_SLOT_LISTING_SETTINGS), 1, text, LISTING_TEXT_MAX);
}

// Writes words 5 to 8 and the text as one group; words 2 to 4 have their own setters and keep
// their values.
void attr877574_put(entity_tag listing, std::int32_t word7, std::int32_t text_length,
                    const char* text, std::int32_t word5, std::int32_t word6, std::int32_t word8) {
    if (rows_of(listing, KEY_SLOT_LISTING_SETTINGS) < 1) return;
    settings_word_set(listing, 7, word7);
    settings_word_set(listing, 5, occurrence_mode_kept(word5));
    settings_word_set(listing, 6, word6);
    settings_word_set(listing, 8, word8);
    // The clamp turns a negative length into an empty text and cuts one that is too long.
    text_put(listing, key_of(KEY_SLOT_LISTING_SETTINGS), 1, text,
             std::clamp(text_length, 0, LISTING_TEXT_MAX));
}

// The by-address forms from here on unpack their arguments and forward them, so rules such as the
// mode check live in one place. Their pointers must not be null.
void get_attr877574_word2_ref(const entity_tag* listing, std::int32_t* out) {
    get_attr877574_word2(*listing, out);
}
void set_attr877574_word2_ref(const entity_tag* listing, const std::int32_t* value) {
    set_attr877574_word2(*listing, *value);
}
void get_attr877574_word3_ref(const entity_tag* listing, std::int32_t* out) {
    get_attr877574_word3(*listing, out);
}
void set_attr877574_word3_ref(const entity_tag* listing, const std::int32_t* value) {
    set_attr877574_word3(*listing, *value);
}
void get_attr877574_word4_ref(const entity_tag* listing, std::int32_t* out) {
    get_attr877574_word4(*listing, out);
}
void set_attr877574_word4_ref(const entity_tag* listing, const std::int32_t* value) {
    set_attr877574_word4(*listing, *value);
}
void get_attr877574_word6_ref(const entity_tag* listing, std::int32_t* out) {
    get_attr877574_word6(*listing, out);
}
void attr877574_get_ref(const entity_tag* listing, std::int32_t* word7, std::int32_t* text_length,
                        char* text, std::int32_t* word5, std::int32_t* word6, std::int32_t* word8) {
    attr877574_get(*listing, word7, text_length, text, word5, word6, word8);
}
void attr877574_put_ref(const entity_tag* listing, const std::int32_t* word7,
                        const std::int32_t* text_length, const char* text,
                        const std::int32_t* word5, const std::int32_t* word6,
                        const std::int32_t* word8) {
    attr877574_put(*listing, *word7, *text_length, text, *word5, *word6, *word8);
}

// ---- Creation
// -------------------------------------------------------------------------------------

entity_tag listing_entity_create(const listing_table_record& table, std::int32_t subtype,
                                 const char* name, std::int32_t name_length,
                                 const listing_settings_record& settings) {
    // The row classes and attribute names must exist before the first row is appended below.
    listing_attributes_define();
    const std::int32_t class_code = CLASS_LISTING.value;
    entity_tag listing = 0;
    entity_create_in_context(&class_code, &subtype, &listing);
    entity_name_set_ref(&listing, name, &name_length);
    const attribute_key settings_key = key_of(KEY_SLOT_LISTING_SETTINGS);
    const attribute_key table_key = key_of(KEY_SLOT_LISTING_TABLE);
    std::int32_t row = 0;
    // The entity is new, so each of the two lists gets its first row here. That is why the writes
    // below can address row 1 without looking at the row number returned.
    attr_list_append_row(&listing, &settings_key, &row);
    attr_list_append_row(&listing, &table_key, &row);
    const std::int32_t one = 1, seven = 7, six = 6;
    const std::int32_t settings_at = SETTINGS_POSITION_WORD2;
    std::int32_t words[7];
    // The words are copied because the caller's record is const and word 5 may need correcting.
    // Index 0 holds word 2, so word 5 is at index 3.
    std::copy(settings.words, settings.words + 7, words);
    words[5 - 2] = occurrence_mode_kept(words[5 - 2]);
    attr_put_ints(&listing, &settings_key, &one, &settings_at, &seven, words);
    // An empty text is not written; the new row simply keeps the text field it was created with.
    if (settings.text.length > 0)
        text_put(listing, settings_key, 1, settings.text.text,
                 std::min(settings.text.length, LISTING_TEXT_MAX));
    const std::int32_t scale_at = TABLE_POSITION_SCALE, words_at = TABLE_POSITION_WORD5;
    attr_put_doubles(&listing, &table_key, &one, &scale_at, &one, &table.scale);
    // The six integers are words 5 to 10 of the table record and fill positions 8 to 13 in one
    // call.
    attr_put_ints(&listing, &table_key, &one, &words_at, &six, table.words);
    if (table.text.length > 0)
        text_put(listing, table_key, 1, table.text.text,
                 std::min(table.text.length, COUNTED_STRING_CAPACITY));
    return listing;
}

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
                               const std::int32_t* settings8, entity_tag* tag_out) {
    listing_table_record table = {};
    // A negative length is raised to 0 before the cast; converted directly, -1 would become an
    // enormous unsigned count.
    counted_set(table.text,
                {table_text, static_cast<std::size_t>(std::max(*table_text_length, 0))});
    table.scale = *scale;
    // The order of this list is the storage order: word 5 goes to index 0 and word 10 to index 5.
    const std::int32_t table_words[6] = {*word5, *word6, *word7, *word8, *word9, *word10};
    std::copy(table_words, table_words + 6, table.words);
    listing_settings_record settings = {
        {*settings2, *settings3, *settings4, *settings5, *settings6, *settings7, *settings8}, {}};
    counted_set(settings.text,
                {settings_text, static_cast<std::size_t>(std::max(*settings_text_length, 0))});
    *tag_out = listing_entity_create(table, *subtype, name, *name_length, settings);
}

// ---- Member rows
// ----------------------------------------------------------------------------------

void listing_member_row_get(entity_tag listing, std::int32_t row, listing_member_row* row_out) {
    *row_out = {};
    // Rows count from 1. A row outside the list leaves the caller with the cleared record from the
    // line above, so a null member tells that nothing was read.
    if (row < 1 || row > rows_of(listing, KEY_SLOT_LISTING_MEMBERS)) return;
    const attribute_key key = key_of(KEY_SLOT_LISTING_MEMBERS);
    const std::int32_t one = 1, three = 3, value_at = MEMBER_POSITION_VALUE;
    const std::int32_t ints_at = MEMBER_POSITION_WORD6;
    attr_get_ref(&listing, &key, &row, &row_out->member);
    attr_get_doubles(&listing, &key, &row, &value_at, &one, &row_out->value);
    // One read fetches word 6, the number and the object in the order of their positions; the
    // array starts at zero in case the call gives nothing back.
    std::int32_t ints[3] = {};
    attr_get_ints(&listing, &key, &row, &ints_at, &three, ints);
    row_out->word6 = ints[0];
    row_out->number = ints[1];
    row_out->object = static_cast<entity_tag>(ints[2]);
    row_out->text.length = text_get(listing, key, row, row_out->text.text, COUNTED_STRING_CAPACITY);
}

// Appends a member and returns its row. The other fields are written afterwards through that row
// number, so the append has to come first.
std::int32_t listing_member_add(entity_tag listing, entity_tag member, double value,
                                std::int32_t word6, const char* text, std::int32_t text_length,
                                entity_tag object) {
    listing_attributes_define();
    const attribute_key key = key_of(KEY_SLOT_LISTING_MEMBERS);
    const attribute_key inverse = key_of(KEY_SLOT_LISTING_OF);
    std::int32_t row = 0;
    // The inverse key ties the member back to its listing, which is what lets a number be looked
    // up later from the member alone.
    attr_list_append_ref(&listing, &key, &inverse, &member, &row);
    const std::int32_t one = 1, three = 3, value_at = MEMBER_POSITION_VALUE;
    const std::int32_t ints_at = MEMBER_POSITION_WORD6;
    // The 0 in the middle is the member's number: a new member starts without one until a
    // numbering run gives it one.
    const std::int32_t ints[3] = {word6, 0, static_cast<std::int32_t>(object)};
    attr_put_doubles(&listing, &key, &row, &value_at, &one, &value);
    attr_put_ints(&listing, &key, &row, &ints_at, &three, ints);
    if (text_length > 0) text_put(listing, key, row, text, text_length);
    return row;
}

// ---- Member numbers
// -------------------------------------------------------------------------------

static std::int32_t member_number(entity_tag listing, std::int32_t row) {
    // The row is not checked here; callers pass one from 1 up to the row count, or one that a
    // search has just found.
    const attribute_key key = key_of(KEY_SLOT_LISTING_MEMBERS);
    const std::int32_t one = 1, at = MEMBER_POSITION_NUMBER;
    std::int32_t number = 0;
    attr_get_ints(&listing, &key, &row, &at, &one, &number);
    return number;
}
static void member_number_set(entity_tag listing, std::int32_t row, std::int32_t number) {
    const attribute_key key = key_of(KEY_SLOT_LISTING_MEMBERS);
    const std::int32_t one = 1, at = MEMBER_POSITION_NUMBER;
    attr_put_ints(&listing, &key, &row, &at, &one, &number);
}

// The listing of a member and the member's row in it; false without.
static bool member_row_find(entity_tag member, entity_tag* listing, std::int32_t* row) {
    // Goes from the member to its listing through the inverse list, then searches that listing for
    // the member's row. Just the first inverse entry is followed, so a member of several listings
    // is answered for the first of them.
    if (rows_of(member, KEY_SLOT_LISTING_OF) < 1) return false;
    const attribute_key inverse = key_of(KEY_SLOT_LISTING_OF);
    const attribute_key key = key_of(KEY_SLOT_LISTING_MEMBERS);
    const std::int32_t first = 1;
    attr_get_ref(&member, &inverse, &first, listing);
    *row = 0;
    // Both conditions are needed: the back reference may be null, and the listing may have no row
    // for this member.
    return *listing != 0 && attr_find_ref_row(listing, &key, &member, row) > 0;
}

// Answers true when there is a number above 0. An unnumbered member and an entity in no listing
// look the same to the caller: false with the number 0.
bool listing_number_get(entity_tag member, std::int32_t* number) {
    *number = 0;
    entity_tag listing = 0;
    std::int32_t row = 0;
    // A negative tag is not an entity but a free number in disguise: -7 answers 7 without any
    // look-up.
    if (static_cast<std::int32_t>(member) < 0)
        *number = -static_cast<std::int32_t>(member);
    else if (member_row_find(member, &listing, &row))
        *number = member_number(listing, row);
    return *number > 0;
}

bool listing_number_get_ref(const entity_tag* member, std::int32_t* number) {
    return listing_number_get(*member, number);
}

void listing_number_set(entity_tag member, std::int32_t number) {
    entity_tag listing = 0;
    std::int32_t row = 0;
    // Free numbers have no member row to write to, so negative tags are ignored along with null
    // and entities in no listing.
    if (static_cast<std::int32_t>(member) > 0 && member_row_find(member, &listing, &row))
        member_number_set(listing, row, number);
}

// The number of a member in this listing, set on its first row there (nothing for a free number's
// row).
static void number_set_in(entity_tag listing, entity_tag member, std::int32_t number) {
    // Unlike the public setter, this searches the listing it is given instead of the member's
    // first one, so a numbering run cannot write into another listing.
    const attribute_key key = key_of(KEY_SLOT_LISTING_MEMBERS);
    std::int32_t row = 0;
    if (static_cast<std::int32_t>(member) > 0 &&
        attr_find_ref_row(&listing, &key, &member, &row) > 0)
        member_number_set(listing, row, number);
}

// Finds the numbers from 1 to highest that no member carries, in rising order. With highest 5 and
// members carrying 2, 5 and 9 the answer is 1, 3 and 4, count 3; the 9 is out of range and plays
// no part. With null for numbers it just counts, so callers can size an array and call again.
void listing_free_numbers(entity_tag listing, std::int32_t highest, std::int32_t* count,
                          std::int32_t* numbers) {
    *count = 0;
    const std::int32_t members = rows_of(listing, KEY_SLOT_LISTING_MEMBERS);
    // A listing without members reports no free numbers at all, however large highest is.
    if (members < 1 || highest < 1) return;
    // One extra flag lets a number serve as its own index; entry 0 stays unused.
    std::vector<bool> carried(static_cast<std::size_t>(highest) + 1, false);
    for (std::int32_t row = 1; row <= members; ++row) {
        const std::int32_t number = member_number(listing, row);
        if (number >= 1 && number <= highest) carried[static_cast<std::size_t>(number)] = true;
    }
    for (std::int32_t number = 1; number <= highest; ++number) {
        if (carried[static_cast<std::size_t>(number)]) continue;
        // The count doubles as the write index, so it may rise only after the store.
        if (numbers != nullptr) numbers[*count] = number;
        ++*count;
    }
}
void listing_free_numbers_ref(const entity_tag* listing, const std::int32_t* highest,
                              std::int32_t* count, std::int32_t* numbers) {
    listing_free_numbers(*listing, *highest, count, numbers);
}
void listing_free_number_count_ref(const entity_tag* listing, const std::int32_t* highest,
                                   std::int32_t* count) {
    listing_free_numbers(*listing, *highest, count, nullptr);
}

// Counts distinct numbers, not numbered members: members carrying 4, 4, 7 and 0 give 2, because
// the repeated 4 counts once and 0 means no number.
void listing_numbers_in_use(entity_tag listing, std::int32_t* count) {
    *count = 0;
    // The highest number is not known beforehand, so the flags grow on demand. A number 23 asks
    // for (23 / 10 + 1) * 10 = 30 entries, which leaves index 23 inside.
    std::vector<bool> seen;
    for (std::int32_t row = 1; row <= rows_of(listing, KEY_SLOT_LISTING_MEMBERS); ++row) {
        const auto number = static_cast<std::size_t>(std::max(member_number(listing, row), 0));
        if (number == 0) continue;
        // The flags grow in steps of ten entries.
        if (number >= seen.size()) seen.resize((number / 10 + 1) * 10, false);
        if (!seen[number]) ++*count;
        seen[number] = true;
    }
}

// ---- Row rules
// ------------------------------------------------------------------------------------

static std::int32_t sign_of(std::int64_t value) {
    // Reduces a difference to -1, 0 or 1. The argument has 64 bits so that the callers'
    // differences are not cut down before their sign is read.
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}
// 0: the listed order.
static std::int32_t rule_listed(const listing_table_row& a, const listing_table_row& b) {
    // Widening one side makes the subtraction 64-bit, so two far-apart 32-bit positions cannot
    // overflow.
    return sign_of(std::int64_t{a.listed} - b.listed);
}
// 1 and 2: the key parts, rising and falling.
static std::int32_t rule_key_rising(const listing_table_row& a, const listing_table_row& b) {
    // The comparison goes byte by byte over the length in row a, so both rows must have key parts
    // of the same size. Digits compare as characters: a left-aligned "10" comes before "9".
    return sign_of(std::memcmp(a.key, b.key, static_cast<std::size_t>(a.key_bytes)));
}
static std::int32_t rule_key_falling(const listing_table_row& a, const listing_table_row& b) {
    // Swapping the sign is enough, because the rising rule gives just -1, 0 or 1; equal keys stay
    // equal.
    return -rule_key_rising(a, b);
}
// 3: the numbers the members carry, rising, members without one last.
static std::int32_t rule_number(const listing_table_row& a, const listing_table_row& b) {
    // A member without a number is ranked at 2 to the power of 40, above any 32-bit number, so it
    // falls behind all numbered ones. Two members without numbers compare as equal.
    const auto rank = [](std::int32_t number) {
        return number > 0 ? std::int64_t{number} : std::int64_t{1} << 40;
    };
    return sign_of(rank(a.number) - rank(b.number));
}
// 4: the members' tags, rising.
static std::int32_t rule_tag(const listing_table_row& a, const listing_table_row& b) {
    // Both tags are widened before subtracting, so 3 against 5 gives -2 and not a wrapped unsigned
    // value.
    return sign_of(std::int64_t{a.tag} - std::int64_t{b.tag});
}

// Turns a stored rule number into its routine. The array index is the rule number that listings
// keep, so new rules belong at the end, together with a higher limit in the check. An unknown rule
// gives a null pointer.
listing_row_routine listing_row_rule(std::int32_t rule) {
    static constexpr listing_row_routine rules[] = {rule_listed, rule_key_rising, rule_key_falling,
                                                    rule_number, rule_tag};
    return rule >= 0 && rule < 5 ? rules[rule] : nullptr;
}

// ---- The table
// ------------------------------------------------------------------------------------

const current_settings_record& current_settings() {
    // The reference leads to the shared record itself, so a later load or table build changes what
    // the caller sees; copy it to keep the values.
    return listing_state.current;
}

// Used when the current container has no listing, so that values of a listing loaded earlier do
// not linger.
static void current_settings_defaults() {
    current_settings_record& current = listing_state.current;
    listing_table_record_defaults(&current.table);
    std::fill(std::begin(current.settings_words), std::end(current.settings_words), 0);
    current.settings_text.length = 0;
    // The text is padded with blanks and its length is 0; the length, not a terminator, says how
    // much of it counts.
    std::memset(current.settings_text.text, ' ', sizeof current.settings_text.text);
}

// The kind comes from the shared current record, not from a listing passed in, so the answer
// depends on which listing was loaded last.
static bool table_kind_has_marker() {
    const std::int32_t kind = listing_state.current.table.words[listing_table_word(7)];
    return kind == 2 || kind == 4;
}

// A fault of the listing's columns: shown to an interactive user, else handed to the stop hook.
static void column_fault(const char* text) {
    const auto length = static_cast<std::int32_t>(std::strlen(text));
    // Showing the message returns to the caller, which must still report the fault through its
    // status.
    if (global_mode_word_get() == 1) {
        message_show_hook(text, &length);
        return;
    }
    const std::int32_t mode = 0;
    stop_with_message(&mode, &length, text, nullptr);
}

// Loads the listing's settings into the shared record, checks its members and columns, starts the
// table, adds the free numbers and writes the rows in the chosen order. Status 0 means success.
// The key column count stays 0 unless the table was started, while the shared record is replaced
// even when a later check fails.
void listing_table_build(entity_tag* listing, std::int32_t* key_columns, std::int32_t* status) {
    *key_columns = 0;
    current_settings_record& current = listing_state.current;
    attr1055654_read(*listing, &current.table);
    current.settings_words[4 - 2] = settings_word(*listing, 4);
    // A negative word 2 is taken as 0. Index 0 of the array is word 2, hence the subtraction in
    // these lines.
    current.settings_words[2 - 2] = std::max(settings_word(*listing, 2), 0);
    current.settings_words[3 - 2] = settings_word(*listing, 3);
    attr877574_get(*listing, &current.settings_words[7 - 2], &current.settings_text.length,
                   current.settings_text.text, &current.settings_words[5 - 2],
                   &current.settings_words[6 - 2], &current.settings_words[8 - 2]);
    if (listing_member_count(*listing) <= 0) {
        *status = LISTING_TABLE_NO_MEMBERS;
        return;
    }
    // Positions of the key columns are collected in column order, and the table start receives
    // them in that order.
    std::vector<std::int32_t> keys;
    std::int32_t marker = 0;
    const std::int32_t columns = listing_column_count(*listing);
    for (std::int32_t position = 1; position <= columns; ++position) {
        const std::int32_t kind = listing_column_kind_get(*listing, position);
        if (kind == 1) keys.push_back(position);
        if (kind == 2) marker = position;
    }
    // A table needs at least one key column and one of the marker kind. When both are missing the
    // message names the key column; the marker is reported only if key columns were found.
    if (columns == 0 || keys.empty() || marker == 0) {
        column_fault(marker == 0 && !keys.empty() ? "Listing table: no column of the marker kind"
                                                  : "Listing table: no key column");
        *status = LISTING_TABLE_BAD_COLUMNS;
        return;
    }
    // The table is built from the settings just loaded; bringing the occurrences in line loads
    // the model's own current settings, so they are kept aside and put back.
    const current_settings_record building = current;
    const std::uint32_t context = current_container();
    occurrence_settings_apply(&context);
    current = building;
    const auto key_count = static_cast<std::int32_t>(keys.size());
    *status = listing_table_start(*listing, keys.data(), key_count);
    if (*status != 0) return;
    *key_columns = key_count;
    std::int32_t free_count = 0;
    // The first call counts and the second fills an array of exactly that size. Word 8 is the
    // highest number considered, so a value of 0 adds no free numbers.
    listing_free_numbers(*listing, current.settings_words[8 - 2], &free_count, nullptr);
    std::vector<std::int32_t> free(static_cast<std::size_t>(free_count));
    listing_free_numbers(*listing, current.settings_words[8 - 2], &free_count, free.data());
    listing_table_free_numbers_add(free_count, free.data());
    // Table word 5 picks the first rule and settings word 7 the second. With first rule 0, the
    // listed order, the second is forced to 0 too, whatever word 7 holds.
    const std::int32_t primary = current.table.words[listing_table_word(5)];
    const std::int32_t secondary = primary == 0 ? 0 : current.settings_words[7 - 2];
    listing_table_write_rows(listing_row_rule(primary), listing_row_rule(secondary));
}

namespace {
// The rows of a listing's table: member tags and key parts.
struct TableRows {
    // The rows are kept outside the shared table so that a run can work on them after the build.
    // Each record takes a fixed number of bytes, of which the key parts fill the front.
    std::int32_t count = 0;
    std::int32_t key_columns = 0;
    std::int32_t width = 0;
    std::vector<entity_tag> tags;
    std::vector<char> records;
    // Rows count from 0 here, and the step is the fixed record size, not the size of the key
    // parts.
    const char* key(std::int32_t row) const {
        return records.data() + static_cast<std::size_t>(row) * LISTING_ROW_RECORD_BYTES;
    }
    // The width is per column: 3 key columns of width 20 give 60 bytes to compare or copy.
    std::size_t key_bytes() const { return static_cast<std::size_t>(key_columns * width); }
};
}  // namespace

// Builds the listing's table and reads its rows; the status of the build.
static std::int32_t table_rows_read(entity_tag listing, std::int32_t capacity, TableRows* rows) {
    std::int32_t status = 0;
    listing_table_build(&listing, &rows->key_columns, &status);
    // After a failed build the header is not read, and the caller's rows keep their count of 0.
    if (status != 0) return status;
    const std::int32_t* header = listing_table_header();
    rows->width = header[LISTING_HEADER_COLUMN_WIDTH];
    // The row count is held to the capacity given, so a table larger than expected is cut and not
    // read past the caller's room.
    rows->count = std::min(header[LISTING_HEADER_ROWS], capacity);
    rows->tags.assign(static_cast<std::size_t>(rows->count), 0);
    // Records start out blank, so any byte that the read leaves alone compares as a space.
    rows->records.assign(static_cast<std::size_t>(rows->count) * LISTING_ROW_RECORD_BYTES, ' ');
    // The table counts its rows from 1 and the vectors from 0, hence the row + 1 in the call.
    for (std::int32_t row = 0; row < rows->count; ++row)
        listing_table_row_read(
            row + 1, &rows->tags[static_cast<std::size_t>(row)],
            rows->records.data() + static_cast<std::size_t>(row) * LISTING_ROW_RECORD_BYTES);
    return 0;
}

// Rows a table of the listing can have: its members and the free numbers up to word 8.
static std::int32_t table_capacity(entity_tag listing) {
    // For example, six members and word 8 set to 5, with 1, 2 and 5 carried, leave 3 and 4 free: 6
    // + 2 = 8 rows.
    std::int32_t free_count = 0;
    listing_free_numbers(listing, settings_word(listing, 8), &free_count, nullptr);
    return listing_member_count(listing) + free_count;
}

// Serves the current container's listing. The caller provides the room: one tag per row and
// key_columns * column_width bytes of records per row, for as many rows as there are members and
// free numbers.
void listing_table_rows_get(std::int32_t* count, entity_tag* tags, char* records,
                            std::int32_t* key_columns, std::int32_t* column_width,
                            std::int32_t* status) {
    *count = *key_columns = *column_width = 0;
    *status = 0;
    entity_tag listing = 0;
    current_settings_load(&listing);
    // A container without a listing is no error: the status is 0 and all counts are 0.
    if (listing == 0) return;
    TableRows rows;
    *status = table_rows_read(listing, table_capacity(listing), &rows);
    if (*status != 0) return;
    *count = rows.count;
    *key_columns = rows.key_columns;
    *column_width = rows.width;
    std::copy(rows.tags.begin(), rows.tags.end(), tags);
    // The records are packed while copying: the fixed spacing is dropped, and row r starts at r
    // times the key bytes. With 60 key bytes, the third row begins at byte 120.
    for (std::int32_t row = 0; row < rows.count; ++row)
        std::memcpy(records + static_cast<std::size_t>(row) * rows.key_bytes(), rows.key(row),
                    rows.key_bytes());
}

// A numbering run: the table rows sized for the members and the free numbers up to word 8;
// false when there is nothing to number.
static bool numbering_rows(entity_tag listing, TableRows* rows) {
    // The capacity is worked out first, while the members still carry their old numbers, because
    // clearing them would change how many numbers are free. An empty listing ends here without a
    // table being built.
    const std::int32_t capacity = table_capacity(listing);
    return capacity > 0 && table_rows_read(listing, capacity, rows) == 0 && rows->count > 0;
}
static void numbers_cleared(entity_tag listing, const TableRows& rows) {
    // Rows that stand for free numbers are in the tag list too; the setter passes over them.
    for (entity_tag tag : rows.tags) number_set_in(listing, tag, 0);
}

// Numbers rows with equal key parts alike, in table order, until the target's row is numbered
// (target 0: every row); answers the highest number given, or the target's number.
static std::int32_t numbers_shared(entity_tag listing, const TableRows& rows, entity_tag target) {
    // Zero marks a row that has no number yet. Each such row takes the next number and hands it to
    // all later rows with the same key bytes, so keys A, B, A, C get 1, 2, 1, 3. Equal rows need
    // not be neighbours, at the price of comparing pairs of rows.
    std::vector<std::int32_t> given(static_cast<std::size_t>(rows.count), 0);
    std::int32_t counter = 1;
    for (std::int32_t row = 0; row < rows.count; ++row) {
        if (given[static_cast<std::size_t>(row)] != 0) continue;
        for (std::int32_t other = row; other < rows.count; ++other)
            if (given[static_cast<std::size_t>(other)] == 0 &&
                std::memcmp(rows.key(row), rows.key(other), rows.key_bytes()) == 0)
                given[static_cast<std::size_t>(other)] = counter;
        ++counter;
    }
    // The counter is one ahead after the loop: it ends at 4 for the three numbers above, so the
    // answer is 3.
    std::int32_t answer = counter - 1;
    std::int32_t last = rows.count;
    // With a target, the answer is its number and the numbering ends at its row. For keys A, B, A,
    // C and the second row as target, the answer is 2 and last is 2. A target found in no row
    // answers 0 and leaves last at the full count.
    if (target != 0) {
        answer = 0;
        for (std::int32_t row = 0; row < rows.count && answer == 0; ++row)
            if (rows.tags[static_cast<std::size_t>(row)] == target) {
                answer = given[static_cast<std::size_t>(row)];
                last = row + 1;
            }
    }
    // Every row is written, and those past the target get 0, even where they share a key with a
    // numbered row.
    for (std::int32_t row = 0; row < rows.count; ++row)
        number_set_in(listing, rows.tags[static_cast<std::size_t>(row)],
                      row < last ? given[static_cast<std::size_t>(row)] : 0);
    return answer;
}

void listing_numbers_clear(entity_tag listing) {
    TableRows rows;
    // The table is built here just to learn which members to clear, so a listing whose table
    // cannot be built keeps its numbers.
    if (numbering_rows(listing, &rows)) numbers_cleared(listing, rows);
}

void listing_numbers_assign(entity_tag listing, std::int32_t* count) {
    *count = 0;
    TableRows rows;
    if (!numbering_rows(listing, &rows)) return;
    // Clearing waits until the rows have been read: the rule that sorts by number needs the old
    // numbers to order the table.
    numbers_cleared(listing, rows);
    *count = numbers_shared(listing, rows, 0);
}

// Numbers the listing as far as the target's row and gives back the target's number; 0 means that
// there was nothing to number or the target has no row.
void listing_number_up_to(entity_tag listing, entity_tag target, std::int32_t* number) {
    *number = 0;
    TableRows rows;
    if (!numbering_rows(listing, &rows)) return;
    numbers_cleared(listing, rows);
    *number = numbers_shared(listing, rows, target);
}

// Gives each row its own position as number, without regard to equal keys. A stop of 3 with five
// rows gives 1, 2, 3, 0, 0 and answers 3. No separate clearing is needed, because the loop writes
// all rows.
void listing_numbers_sequential(entity_tag listing, std::int32_t stop, std::int32_t* out) {
    *out = 0;
    TableRows rows;
    if (!numbering_rows(listing, &rows)) return;
    // A stop beyond the last row is cut to the row count; a negative one numbers nothing, and the
    // answer is then raised to 0.
    const std::int32_t last = stop == LISTING_NUMBER_ALL ? rows.count : std::min(stop, rows.count);
    for (std::int32_t row = 0; row < rows.count; ++row)
        number_set_in(listing, rows.tags[static_cast<std::size_t>(row)], row < last ? row + 1 : 0);
    *out = std::max(last, 0);
}

bool listing_has_marker_column(entity_tag listing) {
    // The table kind is tested first, so for other kinds the columns are not read at all. The kind
    // is that of the listing loaded last, so load the one asked about beforehand.
    if (!table_kind_has_marker()) return false;
    for (std::int32_t position = 1; position <= listing_column_count(listing); ++position) {
        listing_column column;
        listing_column_get(listing, position, &column);
        if (std::strncmp(column.name, MARKER_COLUMN, MARKER_LENGTH) == 0) return true;
    }
    return false;
}

std::int32_t listing_mode_plain() {
    // The reverse of the marker test, as 1 or 0: kinds 2 and 4 answer 0.
    return table_kind_has_marker() ? 0 : 1;
}

// ---- Current settings
// -----------------------------------------------------------------------------

void current_settings_load(entity_tag* listing_out) {
    listing_attributes_define();
    const std::uint32_t container = current_container();
    const std::int32_t class_code = CLASS_LISTING.value;
    entity_tag cursor = 0;
    // The search starts from a null cursor and is advanced once, so the first listing entity of
    // the container is the one used. Without a container the cursor stays null.
    if (container != 0) class_iter_next(&container, &class_code, &cursor);
    *listing_out = cursor;
    if (cursor == 0) {
        // The caller gets a null listing, yet the shared record is still fit for use.
        current_settings_defaults();
        return;
    }
    // Just the table part is loaded here; the settings words and their text keep what they held
    // until a table is built.
    attr1055654_read(cursor, &listing_state.current.table);
}

// Makes a new listing entity from the shared record and announces its tag to the listeners. The
// name's length leaves out the terminator, so seven characters are stored.
void store_current_settings_record(entity_tag* listing_out) {
    const current_settings_record& current = listing_state.current;
    listing_settings_record settings = {};
    std::copy(std::begin(current.settings_words), std::end(current.settings_words), settings.words);
    settings.text = current.settings_text;
    *listing_out =
        listing_entity_create(current.table, LISTING_CURRENT, CURRENT_LISTING_NAME,
                              static_cast<std::int32_t>(sizeof CURRENT_LISTING_NAME - 1), settings);
    const auto tag = static_cast<std::int32_t>(*listing_out);
    // Sent last, so that a listener receiving the tag finds the entity with its rows written.
    current_settings_event_send(&tag);
}

// ---- Older models
// ---------------------------------------------------------------------------------

void listing_rows_upgrade(entity_tag listing, std::int32_t version) {
    // Version 20 is still converted; from 21 on the listing is left as it is.
    if (version > OLD_ROWS_LAST_VERSION) return;
    listing_attributes_define();
    // The setters ignore an entity without a settings record, so an older listing is given an
    // empty one before anything else.
    if (rows_of(listing, KEY_SLOT_LISTING_SETTINGS) < 1) {
        const attribute_key settings_key = key_of(KEY_SLOT_LISTING_SETTINGS);
        std::int32_t row = 0;
        attr_list_append_row(&listing, &settings_key, &row);
    }
    const attribute_key old = key_of(KEY_SLOT_LISTING_OLD_MEMBERS);
    // Runs from the last row down because rows are deleted on the way: removing row 3 leaves rows
    // 2 and 1 where they were.
    for (std::int32_t row = rows_of(listing, KEY_SLOT_LISTING_OLD_MEMBERS); row >= 1; --row) {
        entity_tag member = 0;
        attr_get_ref(&listing, &old, &row, &member);
        // A row whose member is set but no longer live is skipped, neither converted nor deleted.
        // A row with a null member is deleted without being converted.
        if (member != 0 && handle_is_live(member) == 0) continue;
        if (member != 0) {
            const std::int32_t one = 1, two = 2, value_at = OLD_POSITION_VALUE;
            const std::int32_t ints_at = OLD_POSITION_INT;
            double value = 0.0;
            // The older row has two integers: the first becomes word 6 and the second the object.
            // It has no number, so the new row starts at 0.
            std::int32_t ints[2] = {};
            attr_get_doubles(&listing, &old, &row, &value_at, &one, &value);
            attr_get_ints(&listing, &old, &row, &ints_at, &two, ints);
            counted_string text = {};
            text.length = text_get(listing, old, row, text.text, COUNTED_STRING_CAPACITY);
            (void)listing_member_add(listing, member, value, ints[0], text.text, text.length,
                                     static_cast<entity_tag>(ints[1]));
        }
        // The old row goes last, after its values and text have been copied out. A second run then
        // finds nothing to convert again for this member.
        attr_delete_ref_row_guarded(&listing, &old, &row);
    }
}

// ---- Events
// ---------------------------------------------------------------------------------------

namespace {
// Listeners get the address of this pair, so its layout is shared with them and must change on
// both sides together.
struct listing_event {
    std::int32_t a, b;
};
}  // namespace

static void listing_event_to(const char* name, const listing_event& record) {
    event_channel* channel = event_channel_by_name(name);
    // The channel is created when first needed, so sending works even if nobody has asked for it
    // yet.
    if (channel == nullptr) channel = event_channel_create(name);
    event_send(channel, &record);
}

void current_settings_event_send(const std::int32_t* value) {
    // This channel uses one value, the tag of the new listing; the second is filled with 0 to keep
    // the common layout.
    listing_event_to(LISTING_SETTINGS_CHANNEL, {*value, 0});
}
// The three senders differ just in the channel they name; both values are read before sending, so
// the caller's variables may change afterwards.
void listing_event_send_a(const std::int32_t* a, const std::int32_t* b) {
    listing_event_to(LISTING_CHANNEL_A, {*a, *b});
}
void listing_event_send_b(const std::int32_t* a, const std::int32_t* b) {
    listing_event_to(LISTING_CHANNEL_B, {*a, *b});
}
void listing_event_send_c(const std::int32_t* a, const std::int32_t* b) {
    listing_event_to(LISTING_CHANNEL_C, {*a, *b});
}
