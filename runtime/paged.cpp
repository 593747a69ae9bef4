// Paged scratch files: the table of 99 units, their chains of pages in heap pool 1, the page
// tables of record units, packed positions, and the one transfer worker behind every read and
// write.
//
// A page holds 4096 words; a unit's position is the word within its current page, 0 to 4096
// (4096: the page is full). Stream units find their next page through the chain; record units
// through their table of 4096 pages, where the page at index i carries the number i + 1 whatever
// order the pages were made in, so that a packed position always names the page it came from.
// Pages are cleared when they are made: reading where nothing was written gives zeros.
#include "runtime/paged.h"

#include <algorithm>
#include <cstring>

#include "runtime/heap.h"
#include "runtime/log.h"

namespace {

// Keeps named temporary word stores in memory and moves data between them and the caller's buffers
// at a current position. Creating reserves a slot under a name, opening makes the first page and
// rewinds, and only then do transfers, skips and positions work, because they pass through
// open_unit. The typed reads and writes turn their counts into words and bytes and share transfer,
// which crosses pages through page_next; the record calls first select a page and word, then use
// the same path. Everything lives in the one static paged_state, so a unit has a single position
// that all its users share.
struct paged_page {
    paged_page* next;     // the next page of the unit's chain, in the order the pages were made
    std::int32_t number;  // from 1
    std::int32_t words[PAGED_PAGE_WORDS];
};

struct paged_unit {
    // Null for a stream unit; the code tells the two kinds apart by this pointer once a unit has
    // its pages.
    paged_page** page_table = nullptr;   // record units: PAGED_TABLE_PAGES entries, from the open
    // Null until the first rewind after the pages are made. In a record unit it must change
    // together with page_index.
    paged_page* current_page = nullptr;  // the page that holds the position
    paged_page* first_page = nullptr;
    paged_page* last_page = nullptr;
    std::uint32_t flags = 0;      // PAGED_OPEN, PAGED_IN_USE, PAGED_RECORDS
    std::int32_t position = 0;    // word within current_page, 0 to 4096
    std::int32_t page_index = 0;  // index of current_page in page_table (record units)
    std::int32_t record_ints = 0;
    std::int32_t record_double_words = 0;  // twice the doubles of a record
    std::int32_t record_words = 0;         // record_ints + record_double_words
    std::int32_t page_count = 0;           // pages made for the unit
    char name[PAGED_NAME_LENGTH] = {' ', ' ', ' ', ' ', ' ', ' '};
};

struct PagedState {
    paged_unit units[PAGED_UNIT_COUNT] = {};
    // Read by the out-of-memory and past-the-table messages, whose helpers get the unit but not
    // its number.
    std::int32_t current_unit = 0;  // the unit of the operation in progress
    std::int32_t enabled = 0;       // the switch kept for callers
};

// A unit's name as the table keeps it: six characters, blank-padded.
struct unit_name {
    char text[PAGED_NAME_LENGTH];
};

// 4096 * 4096 = 16,777,216 words, held in 64 bits like the record offsets compared with it.
constexpr std::int64_t RECORD_UNIT_WORDS =
    static_cast<std::int64_t>(PAGED_TABLE_PAGES) * PAGED_PAGE_WORDS;

}  // namespace

// constinit has the table initialized at compile time, so it is ready before any constructor of a
// static object runs.
static constinit PagedState paged_state;

// ---- Units and names ----------------------------------------------------------------------------

static unit_name name_key(const char* name) {
    unit_name key;
    std::memset(key.text, ' ', sizeof key.text);
    // A null name becomes six blanks, "AB" becomes "AB" and four blanks, and "SCRATCH" is cut to
    // "SCRATC", so names that agree in their first six characters mean the same unit. The key
    // carries no ending zero byte.
    if (name != nullptr) std::memcpy(key.text, name, strnlen(name, PAGED_NAME_LENGTH));
    return key;
}

static bool name_matches(const paged_unit& unit, const unit_name& key) {
    // The flag has to be tested as well, because a free slot holds six blanks and would otherwise
    // match a blank name.
    return (unit.flags & PAGED_IN_USE) != 0 &&
           std::memcmp(unit.name, key.text, PAGED_NAME_LENGTH) == 0;
}

// The first unit in use with the name, 0 for none.
static std::int32_t unit_find(const unit_name& key) {
    // Starts at 1, which leaves 0 free to mean that nothing was found. At most one unit can match:
    // paged_file_create discards the earlier holder of a name and paged_file_rename refuses a name
    // in use.
    for (std::int32_t number = 1; number < PAGED_UNIT_COUNT; ++number)
        if (name_matches(paged_state.units[number], key)) return number;
    return 0;
}

// Frees the unit's pages and its page table.
static void pages_free(paged_unit& unit) {
    // The chain links each page of a record unit too, in the order made, so walking it frees them
    // all without a scan of the 4096 table entries. The link is read before the page is freed.
    for (paged_page* page = unit.first_page; page != nullptr;) {
        paged_page* next = page->next;
        mem_free(page);
        page = next;
    }
    if (unit.page_table != nullptr) mem_free(unit.page_table);
    unit.page_table = nullptr;
    unit.first_page = unit.last_page = unit.current_page = nullptr;
    unit.page_count = 0;
}

static void unit_free(paged_unit& unit) {
    // The pages go first, since the assignment below overwrites the only pointers to them. It also
    // restores the blank name and clears the flags, which makes the slot free again.
    pages_free(unit);
    unit = paged_unit{};
}

// The unit of a transfer, positioning or record call: 880006 outside 1 to 99, 880007 when it is
// not open.
static paged_unit& open_unit(const std::int32_t* unit_number, const char* routine) {
    const std::int32_t number = *unit_number;
    if (number < 1 || number >= PAGED_UNIT_COUNT)
        report_error_code(__FILE__, __LINE__, PAGED_BAD_UNIT, "%s: unit %d is outside 1 to 99",
                          routine, number);
    paged_unit& unit = paged_state.units[number];
    if ((unit.flags & PAGED_OPEN) == 0)
        report_error_code(__FILE__, __LINE__, PAGED_NOT_OPEN, "%s: unit %d is not open", routine,
                          number);
    // Set only once the number has passed both checks, so a refused call leaves the earlier value.
    paged_state.current_unit = number;
    return unit;
}

// ---- Pages --------------------------------------------------------------------------------------

// A new cleared page after the last one of the chain; a record unit enters it in its table at
// `index`, which also gives its number.
static paged_page* page_add(paged_unit& unit, std::int32_t index) {
    // Nothing in the unit has changed yet when the allocation fails, so the chain and the count
    // stay as they were.
    auto* page = static_cast<paged_page*>(
        mem_calloc_pool1(1, static_cast<std::int32_t>(sizeof(paged_page))));
    if (page == nullptr)
        report_error_code(__FILE__, __LINE__, PAGED_NO_MEMORY,
                          "no memory for page %d of scratch unit %d", unit.page_count + 1,
                          paged_state.current_unit);
    // An empty chain takes the page as its first; otherwise it is hung behind the last one.
    if (unit.last_page != nullptr)
        unit.last_page->next = page;
    else
        unit.first_page = page;
    unit.last_page = page;
    ++unit.page_count;
    if (unit.page_table != nullptr) {
        // In a record unit the number follows the table index and not the order of creation: a
        // second page made for index 5 gets number 6. The caller must pass an index below
        // PAGED_TABLE_PAGES whose entry is still null, or the page already there would drop out of
        // the table.
        unit.page_table[index] = page;
        page->number = index + 1;
    } else {
        // Streams grow only at their end, so the running count is also the place in the chain, and
        // `index` is ignored.
        page->number = unit.page_count;
    }
    return page;
}

// The page table of a record unit, cleared.
static void page_table_make(paged_unit& unit) {
    unit.page_table = static_cast<paged_page**>(
        mem_calloc_pool1(PAGED_TABLE_PAGES, static_cast<std::int32_t>(sizeof(paged_page*))));
    if (unit.page_table == nullptr)
        report_error_code(__FILE__, __LINE__, PAGED_NO_MEMORY,
                          "no memory for the page table of scratch unit %d",
                          paged_state.current_unit);
}

// The first page (and for a record unit its table) of a unit that has none.
static void first_page_make(paged_unit& unit) {
    // The table must exist before the first page is added, because page_add enters the page in the
    // table only when there is one. A unit that already has its pages passes through unchanged,
    // and current_page is left for rewind to set.
    if ((unit.flags & PAGED_RECORDS) != 0 && unit.page_table == nullptr) page_table_make(unit);
    if (unit.first_page == nullptr) page_add(unit, 0);
}

// Moves to the following page, making it when there is none.
static void page_next(paged_unit& unit) {
    paged_page* page = nullptr;
    if (unit.page_table != nullptr) {
        // The next page of a record unit is found by index, not through the chain. If pages were
        // made for index 0 and then index 5, the chain links them directly, while the page after
        // index 0 is index 1.
        const std::int32_t index = unit.page_index + 1;
        if (index >= PAGED_TABLE_PAGES)
            report_error_code(__FILE__, __LINE__, PAGED_PAST_TABLE,
                              "scratch unit %d: past its %d pages", paged_state.current_unit,
                              PAGED_TABLE_PAGES);
        page = unit.page_table[index] != nullptr ? unit.page_table[index] : page_add(unit, index);
        // Moved only after page_add has returned, so a failed allocation leaves page_index
        // matching current_page.
        unit.page_index = index;
    } else {
        // A page without a successor is the last of the chain, which is where page_add appends.
        page = unit.current_page->next != nullptr ? unit.current_page->next : page_add(unit, 0);
    }
    unit.current_page = page;
    unit.position = 0;
}

// The first page of the chain is index 0 in a record unit as well, since first_page_make adds that
// one before any other. Setting current_page here is also what makes a newly opened or reset unit
// usable.
static void rewind(paged_unit& unit) {
    unit.current_page = unit.first_page;
    unit.position = 0;
    unit.page_index = 0;
}

// ---- Transfers ----------------------------------------------------------------------------------

namespace {
enum class Direction { read, write };
}

// Moves `words` words between the buffer and the unit; only buffer_bytes bytes of the buffer are
// read or written (the rest of the last word reads as zeros and is not stored).
static void transfer(const std::int32_t* unit_number, std::int64_t words, Direction direction,
                     void* buffer, std::int64_t buffer_bytes, const char* routine) {
    paged_unit& unit = open_unit(unit_number, routine);
    auto* bytes = static_cast<char*>(buffer);
    while (words > 0) {
        // The run ends at the page's end. With position 4000 and 200 words to move, the first run
        // is 96 words and the second 104, leaving position 104 on the next page. If a skip left
        // the position at 4096, the first run is 0 words and the loop just moves to the next page.
        const std::int64_t run = std::min<std::int64_t>(words, PAGED_PAGE_WORDS - unit.position);
        char* place = reinterpret_cast<char*>(unit.current_page->words + unit.position);
        // Smaller than run * 4 only in the last run of a byte transfer. For 5 bytes, 2 words are
        // moved: 5 bytes are copied and the position still advances by 2 words.
        const std::int64_t run_bytes = std::min(run * 4, buffer_bytes);
        if (direction == Direction::read) {
            std::memcpy(bytes, place, static_cast<std::size_t>(run_bytes));
        } else {
            std::memcpy(place, bytes, static_cast<std::size_t>(run_bytes));
            // Clears the unused bytes of the last word, 3 of them for a count of 5, so no older
            // content of the page remains there.
            std::memset(place + run_bytes, 0, static_cast<std::size_t>(run * 4 - run_bytes));
        }
        bytes += run_bytes;
        buffer_bytes -= run_bytes;
        words -= run;
        unit.position += static_cast<std::int32_t>(run);
        // Moving on at once also applies to reads: one that reaches the end of the last page adds
        // a cleared page behind it.
        if (unit.position >= PAGED_PAGE_WORDS) page_next(unit);
    }
}

// Moves the position on by `words` words; a skip that ends at the end of a page stays there.
static void skip(const std::int32_t* unit_number, std::int64_t words, const char* routine) {
    paged_unit& unit = open_unit(unit_number, routine);
    if (words <= 0) return;
    for (;;) {
        // From position 4000 a skip of 96 words stops at 4096 and makes no page, while a skip of
        // 97 goes on to word 1 of the next page.
        const std::int64_t run = std::min<std::int64_t>(words, PAGED_PAGE_WORDS - unit.position);
        unit.position += static_cast<std::int32_t>(run);
        words -= run;
        if (words == 0) return;
        page_next(unit);
    }
}

static std::int64_t words_of_bytes(std::int32_t count) {
    // Rounds up to whole words: 4 bytes give 1 word, 5 give 2. The sum is formed in 64 bits, so a
    // count near the 32-bit limit does not overflow.
    return count > 0 ? (static_cast<std::int64_t>(count) + 3) / 4 : 0;
}
static std::int64_t positive(std::int32_t count) {
    // Turns a negative count into 0 and widens it, so that the callers' factors of 2, 4 and 8 are
    // applied in 64 bits.
    return std::max<std::int64_t>(count, 0);
}

void paged_file_read_bytes(const std::int32_t* unit, const std::int32_t* count, void* buffer) {
    transfer(unit, words_of_bytes(*count), Direction::read, buffer, positive(*count),
             "paged_file_read_bytes");
}
void paged_file_read_words(const std::int32_t* unit, const std::int32_t* count,
                           std::int32_t* buffer) {
    transfer(unit, positive(*count), Direction::read, buffer, positive(*count) * 4,
             "paged_file_read_words");
}
void paged_file_read_words_at(const std::int32_t* unit, const std::int32_t* count,
                              std::int32_t* buffer) {
    paged_file_read_words(unit, count, buffer);
}
void paged_file_read_doubles(const std::int32_t* unit, const std::int32_t* count, double* buffer) {
    transfer(unit, 2 * positive(*count), Direction::read, buffer, 8 * positive(*count),
             "paged_file_read_doubles");
}
void paged_file_write_bytes(const std::int32_t* unit, const std::int32_t* count,
                            const void* buffer) {
    // The const can be cast away because transfer only reads from the buffer when the direction is
    // write.
    transfer(unit, words_of_bytes(*count), Direction::write, const_cast<void*>(buffer),
             positive(*count), "paged_file_write_bytes");
}
void paged_file_write_words(const std::int32_t* unit, const std::int32_t* count,
                            const std::int32_t* buffer) {
    transfer(unit, positive(*count), Direction::write, const_cast<std::int32_t*>(buffer),
             positive(*count) * 4, "paged_file_write_words");
}
void paged_file_write_words_at(const std::int32_t* unit, const std::int32_t* count,
                               const std::int32_t* buffer) {
    paged_file_write_words(unit, count, buffer);
}
void paged_file_write_doubles(const std::int32_t* unit, const std::int32_t* count,
                              const double* buffer) {
    transfer(unit, 2 * positive(*count), Direction::write, const_cast<double*>(buffer),
             8 * positive(*count), "paged_file_write_doubles");
}
void paged_file_skip_bytes(const std::int32_t* unit, const std::int32_t* count) {
    skip(unit, words_of_bytes(*count), "paged_file_skip_bytes");
}
void paged_file_skip_words(const std::int32_t* unit, const std::int32_t* count) {
    skip(unit, positive(*count), "paged_file_skip_words");
}
void paged_file_advance(const std::int32_t* unit, const std::int32_t* count) {
    paged_file_skip_words(unit, count);
}
void paged_file_skip_doubles(const std::int32_t* unit, const std::int32_t* count) {
    skip(unit, 2 * positive(*count), "paged_file_skip_doubles");
}

// ---- Positions ----------------------------------------------------------------------------------

void paged_file_get_position(const std::int32_t* unit_number, paged_position* position_out) {
    const paged_unit& unit = open_unit(unit_number, "paged_file_get_position");
    position_out->page = unit.current_page->number;
    // Word 10 of unit 7 gives 10 * 65536 + 7 = 655367. The largest value, word 4096 of unit 99, is
    // 268,435,555 and fits a signed 32-bit integer.
    position_out->place = unit.position * 65536 + *unit_number;
}

void paged_file_set_record(const std::int32_t* unit_number, const paged_position* position) {
    paged_unit& unit = open_unit(unit_number, "paged_file_set_record");
    // Unpacked as unsigned, so the shift brings in zeros whatever the sign of the stored value:
    // 655367 gives owner 7 and word 10.
    const auto place = static_cast<std::uint32_t>(position->place);
    const auto owner = static_cast<std::int32_t>(place & 0xFFFFu);
    const auto word = static_cast<std::int32_t>(place >> 16);
    if (owner != *unit_number)
        report_error_code(__FILE__, __LINE__, PAGED_OTHER_UNIT,
                          "a position of scratch unit %d given to unit %d", owner, *unit_number);
    paged_page* page = nullptr;
    if (unit.page_table != nullptr) {
        const std::int32_t index = position->page - 1;
        // The page number leads straight to the table entry; a null entry means the page was never
        // made and is refused below.
        if (index >= 0 && index < PAGED_TABLE_PAGES) page = unit.page_table[index];
    } else if (unit.current_page->number == position->page) {
        page = unit.current_page;
    } else {
        for (page = unit.first_page; page != nullptr && page->number != position->page;)
            page = page->next;
    }
    // Word 4096 itself is accepted, since a position taken after a skip to the end of a page holds
    // it.
    if (page == nullptr || word > PAGED_PAGE_WORDS)
        report_error_code(__FILE__, __LINE__, PAGED_OTHER_UNIT,
                          "scratch unit %d has no word %d on a page %d", *unit_number, word,
                          position->page);
    // The unit changes only from here on, after all checks, so a refused position leaves it where
    // it was.
    unit.current_page = page;
    unit.position = word;
    // page_next and paged_file_select_record work from page_index; a stale value would lead them
    // to the wrong page.
    if (unit.page_table != nullptr) unit.page_index = position->page - 1;
}

void paged_file_rewind(const std::int32_t* unit_number) {
    rewind(open_unit(unit_number, "paged_file_rewind"));
}

void paged_file_select_record(const std::int32_t* unit_number, const std::int32_t* record) {
    paged_unit& unit = open_unit(unit_number, "paged_file_select_record");
    // With 3 ints and 2 doubles a record has 7 words, so record 1000 starts at word 999 * 7 =
    // 6993: index 1, word 2897. The product is formed in 64 bits to keep large record numbers from
    // overflowing before the range check.
    const std::int64_t offset = (static_cast<std::int64_t>(*record) - 1) * unit.record_words;
    // A stream unit has no table and is refused here with the same code as a record out of range.
    if (unit.page_table == nullptr || offset < 0 || offset + unit.record_words > RECORD_UNIT_WORDS)
        report_error_code(__FILE__, __LINE__, PAGED_PAST_TABLE, "scratch unit %d has no record %d",
                          *unit_number, *record);
    const auto index = static_cast<std::int32_t>(offset / PAGED_PAGE_WORDS);
    // When the index is unchanged, current_page is already the right page, because the two are
    // kept in step.
    if (index != unit.page_index) {
        paged_page* page = unit.page_table[index];
        // Only the page of the record's first word is made here. A record that runs on into the
        // next page, such as record 586 of 7 words starting at word 4095, gets that page from
        // page_next during the transfer.
        unit.current_page = page != nullptr ? page : page_add(unit, index);
        unit.page_index = index;
    }
    unit.position = static_cast<std::int32_t>(offset % PAGED_PAGE_WORDS);
}

// ---- Records ------------------------------------------------------------------------------------

void paged_file_get_record(const std::int32_t* unit_number, const std::int32_t* record,
                           std::int32_t* ints, double* doubles) {
    paged_file_select_record(unit_number, record);
    // The number needs no second check, as the selection above has already passed it through
    // open_unit.
    const paged_unit& unit = paged_state.units[*unit_number];
    // With no ints in the record the ints pointer is not used; the same holds for doubles below.
    if (unit.record_ints > 0)
        transfer(unit_number, unit.record_ints, Direction::read, ints, 4 * unit.record_ints,
                 "paged_file_get_record");
    if (unit.record_double_words > 0)
        transfer(unit_number, unit.record_double_words, Direction::read, doubles,
                 4 * unit.record_double_words, "paged_file_get_record");
}

void paged_file_read_record(const std::int32_t* unit, const std::int32_t* record,
                            std::int32_t* ints, double* doubles) {
    const std::int32_t copy = *record;
    paged_file_get_record(unit, &copy, ints, doubles);
}

void paged_file_write_record(const std::int32_t* unit_number, const std::int32_t* record,
                             const std::int32_t* ints, const double* doubles) {
    // Selecting first also makes the record's page if it is missing, so records may be written in
    // any order.
    paged_file_select_record(unit_number, record);
    const paged_unit& unit = paged_state.units[*unit_number];
    if (unit.record_ints > 0)
        transfer(unit_number, unit.record_ints, Direction::write, const_cast<std::int32_t*>(ints),
                 4 * unit.record_ints, "paged_file_write_record");
    if (unit.record_double_words > 0)
        transfer(unit_number, unit.record_double_words, Direction::write,
                 const_cast<double*>(doubles), 4 * unit.record_double_words,
                 "paged_file_write_record");
}

void paged_file_put_record(const std::int32_t* unit, const std::int32_t* record,
                           const std::int32_t* ints, const double* doubles) {
    const std::int32_t copy = *record;
    paged_file_write_record(unit, &copy, ints, doubles);
}

// Selects the record and skips to its word first_word (from 1).
static void record_word_select(const std::int32_t* unit, const std::int32_t* record,
                               const std::int32_t* first_word, const char* routine) {
    paged_file_select_record(unit, record);
    // Word 5 means a skip of 4; a first_word of 1 or less stays at the record's start. If the skip
    // stops at the end of a page, the transfer that follows moves on to the next one.
    if (*first_word > 1) skip(unit, *first_word - 1, routine);
}

void paged_file_read_in_record(const std::int32_t* unit, const std::int32_t* record,
                               const std::int32_t* first_word, const std::int32_t* count,
                               std::int32_t* buffer) {
    record_word_select(unit, record, first_word, "paged_file_read_in_record");
    paged_file_read_words(unit, count, buffer);
}

void paged_file_write_in_record(const std::int32_t* unit, const std::int32_t* record,
                                const std::int32_t* first_word, const std::int32_t* count,
                                const std::int32_t* buffer) {
    record_word_select(unit, record, first_word, "paged_file_write_in_record");
    paged_file_write_words(unit, count, buffer);
}

// ---- Lifecycle ----------------------------------------------------------------------------------

void paged_file_discard(const char* name) {
    const std::int32_t number = unit_find(name_key(name));
    if (number != 0) unit_free(paged_state.units[number]);
}

void paged_file_create(const char* name, const std::int32_t* ints, const std::int32_t* doubles) {
    // Done before the search for a free slot, so recreating a name works even when all 99 units
    // are in use.
    paged_file_discard(name);
    const unit_name key = name_key(name);
    std::int32_t number = 1;
    while (number < PAGED_UNIT_COUNT && (paged_state.units[number].flags & PAGED_IN_USE) != 0)
        ++number;
    if (number == PAGED_UNIT_COUNT)
        report_error_code(__FILE__, __LINE__, PAGED_NO_FREE_UNIT,
                          "no free scratch unit for \"%.6s\": all %d are in use", key.text,
                          PAGED_UNIT_COUNT - 1);
    paged_unit& unit = paged_state.units[number];
    unit_free(unit);
    std::memcpy(unit.name, key.text, PAGED_NAME_LENGTH);
    unit.record_ints = *ints;
    // A double takes two 32-bit words, so 2 doubles count as 4 here.
    unit.record_double_words = 2 * *doubles;
    unit.record_words = unit.record_ints + unit.record_double_words;
    // PAGED_OPEN stays clear and no page exists yet; paged_file_open_existing makes them, and
    // until then open_unit refuses the unit.
    unit.flags = PAGED_IN_USE | (*ints > 0 || *doubles > 0 ? PAGED_RECORDS : 0u);
}

void paged_file_open_existing(const char* name, std::int32_t* unit_out) {
    *unit_out = 0;
    const unit_name key = name_key(name);
    const std::int32_t number = unit_find(key);
    if (number == 0)
        report_error_code(__FILE__, __LINE__, PAGED_NO_SUCH_NAME, "no scratch unit \"%.6s\"",
                          key.text);
    // Set by hand because the unit may not be open yet and so cannot go through open_unit; the
    // allocation messages need the number.
    paged_state.current_unit = number;
    paged_unit& unit = paged_state.units[number];
    // A unit marked closed still has its pages, and first_page_make keeps them, so its contents
    // survive being opened again.
    if ((unit.flags & PAGED_OPEN) == 0) {
        first_page_make(unit);
        // Raised only after the pages exist, so a failed allocation does not leave an open unit
        // without a page.
        unit.flags |= PAGED_OPEN;
    }
    rewind(unit);
    *unit_out = number;
}

void paged_file_open(const char* name, const std::int32_t* ints, const std::int32_t* doubles,
                     std::int32_t* unit_out) {
    // Any earlier contents under the name are lost; paged_file_open_or_create is the call that
    // keeps them.
    paged_file_create(name, ints, doubles);
    paged_file_open_existing(name, unit_out);
}

void paged_file_open_or_create(const char* name, const std::int32_t* ints,
                               const std::int32_t* doubles, std::int32_t* unit_out,
                               std::int32_t* created_out) {
    *created_out = paged_file_exists(name) ? 0 : 1;
    // An existing unit keeps its contents and its own record shape; ints and doubles are then not
    // looked at.
    if (*created_out) paged_file_create(name, ints, doubles);
    paged_file_open_existing(name, unit_out);
}

void paged_file_close(const std::int32_t* unit_number) {
    if (*unit_number < 0 || *unit_number >= PAGED_UNIT_COUNT) return;
    paged_unit& unit = paged_state.units[*unit_number];
    unit.flags &= ~PAGED_OPEN;
    // Freeing drops the name as well, so the unit can no longer be found, unlike after
    // paged_file_mark_closed.
    if ((unit.flags & PAGED_IN_USE) != 0) unit_free(unit);
}

void paged_file_mark_closed(const std::int32_t* unit_number) {
    if (*unit_number < 0 || *unit_number >= PAGED_UNIT_COUNT) return;
    // Name, pages and record shape stay, so the unit can still be found and opened again, which
    // rewinds it.
    paged_state.units[*unit_number].flags &= ~PAGED_OPEN;
}

std::int32_t paged_file_exists(const char* name) {
    return unit_find(name_key(name)) != 0 ? 1 : 0;
}

std::int32_t paged_file_find(const char* name) {
    return unit_find(name_key(name));
}

void paged_file_rename(const char* old_name, const char* new_name, std::int32_t* status_out) {
    *status_out = 1;
    const unit_name old_key = name_key(old_name), new_key = name_key(new_name);
    // Renaming a unit to the name it already has ends here too, with status 1.
    if (unit_find(new_key) != 0) return;
    for (std::int32_t number = PAGED_UNIT_COUNT - 1; number >= 1; --number)
        if (name_matches(paged_state.units[number], old_key)) {
            std::memcpy(paged_state.units[number].name, new_key.text, PAGED_NAME_LENGTH);
            *status_out = 0;
            return;
        }
}

void paged_file_reset(const std::int32_t* unit_number, const std::int32_t* mode) {
    paged_unit& unit = open_unit(unit_number, "paged_file_reset");
    // Only the pages go: the name, the record shape and the open flag remain. current_page is null
    // until the rewind below.
    pages_free(unit);
    first_page_make(unit);
    rewind(unit);
    if (*mode == 1) {
        // page_next starts from the current page, so the rewind before it is required; it also
        // moves to the second page, which is why the unit is rewound again.
        page_next(unit);
        rewind(unit);
    }
}

void paged_files_reset_all() {
    for (std::int32_t number = 1; number < PAGED_UNIT_COUNT; ++number)
        unit_free(paged_state.units[number]);
    paged_state.current_unit = 0;
}

void paged_files_init() {
    paged_files_reset_all();
    paged_state.enabled = 1;
}

void paged_files_shutdown() {
    // Any pages still held are freed by the reset that follows, whether or not their units were
    // closed.
    paged_state.enabled = 0;
    paged_files_reset_all();
}

void paged_files_switch(const std::int32_t* mode, std::int32_t* state_out) {
    if (*mode == 1) paged_state.enabled = 1;
    if (*mode == 2) paged_state.enabled = 0;
    *state_out = paged_state.enabled;
}

void paged_files_report(const char* title) {
    msg_printf("%s\n", title != nullptr ? title : "Scratch units");
    for (std::int32_t number = 1; number < PAGED_UNIT_COUNT; ++number) {
        const paged_unit& unit = paged_state.units[number];
        if ((unit.flags & PAGED_IN_USE) == 0) continue;
        // Uses the fixed report sizes rather than sizeof, so the figure does not depend on the
        // width of a pointer. A record unit with 2 pages shows 2 * 16392 + 16384 = 49168 bytes.
        const std::int64_t bytes = unit.page_count * PAGED_REPORT_PAGE_BYTES +
                                   (unit.page_table != nullptr ? PAGED_REPORT_TABLE_BYTES : 0);
        // The precision in %.6s is required, because the stored name has no ending zero byte.
        msg_printf("  unit %2d \"%.6s\" %-6s %d pages, %lld bytes\n", number, unit.name,
                   (unit.flags & PAGED_OPEN) != 0 ? "open" : "closed", unit.page_count,
                   static_cast<long long>(bytes));
        if ((unit.flags & PAGED_RECORDS) != 0)
            msg_printf("          records of %d ints and %d doubles\n", unit.record_ints,
                       unit.record_double_words / 2);
        else
            msg_printf("          a stream of words\n");
    }
}
