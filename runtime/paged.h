// Paged scratch files: named word stores in memory that many subsystems use as temporary files.
// A unit is created under a name of up to six characters, opened, written and read as a stream
// of 32-bit words, positioned by packed positions and discarded. It holds either a plain stream
// (a chain of pages) or fixed-length records, each a run of ints followed by a run of doubles,
// reached by record number through a table of pages. Nothing is ever written to a disk: every
// page lives in heap pool 1.
//
// Every routine takes its arguments by address. Units are numbered 1 to 99 (unit 0 is never
// handed out). A name is read up to its first zero byte and at most six characters, and counts
// as padded with blanks to six; only units in use are found by name.
//
// Errors unwind through report_error_code with the codes below. Beyond what a transfer did until
// then, nothing is changed by a refused call.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"

constexpr std::int32_t PAGED_UNIT_COUNT = 100;  // the table; unit 0 is never handed out
constexpr std::int32_t PAGED_NAME_LENGTH = 6;
constexpr std::int32_t PAGED_PAGE_WORDS = 4096;   // 32-bit words of a page
constexpr std::int32_t PAGED_TABLE_PAGES = 4096;  // pages a record unit's table holds
// Memory that the report counts for a page (its link, its number and its words) and for a
// record unit's page table.
constexpr std::int64_t PAGED_REPORT_PAGE_BYTES = 16392;
constexpr std::int64_t PAGED_REPORT_TABLE_BYTES = 16384;

// Bits of a unit's flag word.
constexpr std::uint32_t PAGED_OPEN = 1;
constexpr std::uint32_t PAGED_IN_USE = 2;   // created
constexpr std::uint32_t PAGED_RECORDS = 4;  // a record unit

// A place in a unit as callers keep it: the page's number (from 1) and the word position times
// 65536 plus the unit number. The unit number is the low 16 bits of the second word.
struct paged_position {
    std::int32_t page;
    std::int32_t place;
};

// ---- Lifecycle ----------------------------------------------------------------------------------
// Discards any unit of the name, then takes the first unit not in use (880001 when there is
// none): in use and closed, without pages, a record unit when either count is above 0.
void paged_file_create(const char* name, const std::int32_t* ints, const std::int32_t* doubles);
// *unit_out becomes 0 first, then the unit of the name (880002 when none). A unit not yet open
// is opened; it gets its first page (numbered 1) when it has none, and a record unit its page
// table. The unit is rewound in every case.
void paged_file_open_existing(const char* name, std::int32_t* unit_out);
// Create, then open.
void paged_file_open(const char* name, const std::int32_t* ints, const std::int32_t* doubles,
                     std::int32_t* unit_out);
// Creates the unit only when no unit has the name (*created_out 1, else 0), then opens it.
void paged_file_open_or_create(const char* name, const std::int32_t* ints,
                               const std::int32_t* doubles, std::int32_t* unit_out,
                               std::int32_t* created_out);
// Frees the pages of the unit of the name, if there is one, and makes the unit free.
void paged_file_discard(const char* name);
// For units 0 to 99: closed and discarded. Other numbers are ignored.
void paged_file_close(const std::int32_t* unit);
// For units 0 to 99: the open flag cleared only.
void paged_file_mark_closed(const std::int32_t* unit);
std::int32_t paged_file_exists(const char* name);  // 1 or 0
std::int32_t paged_file_find(const char* name);    // the unit, or 0
// *status_out 0 when no unit had the new name and the last unit with the old name took it,
// otherwise 1.
void paged_file_rename(const char* old_name, const char* new_name, std::int32_t* status_out);
// Frees the unit's pages and starts again with one cleared page numbered 1 (a record unit also
// with a new page table); with mode 1 a second page follows it. The unit is rewound. The unit
// must be open (880007).
void paged_file_reset(const std::int32_t* unit, const std::int32_t* mode);

// Every unit reset, and the switch on. The switch is kept for callers: the unit routines do not
// read it.
void paged_files_init();
void paged_files_shutdown();   // the switch off, every unit reset
void paged_files_reset_all();  // units 1 to 99 free, their pages freed
// Mode 1 switches on, mode 2 off, any other value only asks; the state (1 or 0) goes out.
void paged_files_switch(const std::int32_t* mode, std::int32_t* state_out);
// On the message stream: a header with the title (or a default title for null), then a line per
// unit in use (number, name, open or closed, pages, bytes) and a line with its record shape.
void paged_files_report(const char* title);

// ---- Positions ----------------------------------------------------------------------------------
// Units outside 1 to 99 give 880006 and units that are not open 880007 in every routine below.
void paged_file_get_position(const std::int32_t* unit, paged_position* position_out);
// Back to a place that paged_file_get_position gave for this unit: 880004 (with both unit
// numbers) for a position of another unit, a word position past the page or a page the unit
// does not have.
void paged_file_set_record(const std::int32_t* unit, const paged_position* position);
void paged_file_rewind(const std::int32_t* unit);  // page 1, word 0
// To the first word of the record (from 1) of a record unit; a page the table does not hold yet
// is allocated. 880003 for a record outside the unit's 16,777,216 words.
void paged_file_select_record(const std::int32_t* unit, const std::int32_t* record);

// ---- Transfers ----------------------------------------------------------------------------------
// Each moves count items between the buffer and the unit's position and advances it; pages are
// added as the position passes the last one, cleared. A byte count moves (count + 3) / 4 words,
// but only count bytes of the caller's buffer are read or written. Counts below 1 move nothing.
// A transfer that fills its page to the end moves to the next page at once; a skip that ends
// at the end of its page stays there (word 4096) until the next transfer.
void paged_file_read_bytes(const std::int32_t* unit, const std::int32_t* count, void* buffer);
void paged_file_read_words(const std::int32_t* unit, const std::int32_t* count,
                           std::int32_t* buffer);
void paged_file_read_words_at(const std::int32_t* unit, const std::int32_t* count,
                              std::int32_t* buffer);
void paged_file_read_doubles(const std::int32_t* unit, const std::int32_t* count, double* buffer);
void paged_file_write_bytes(const std::int32_t* unit, const std::int32_t* count,
                            const void* buffer);
void paged_file_write_words(const std::int32_t* unit, const std::int32_t* count,
                            const std::int32_t* buffer);
void paged_file_write_words_at(const std::int32_t* unit, const std::int32_t* count,
                               const std::int32_t* buffer);
void paged_file_write_doubles(const std::int32_t* unit, const std::int32_t* count,
                              const double* buffer);
void paged_file_skip_bytes(const std::int32_t* unit, const std::int32_t* count);
void paged_file_skip_words(const std::int32_t* unit, const std::int32_t* count);
void paged_file_advance(const std::int32_t* unit, const std::int32_t* count);
void paged_file_skip_doubles(const std::int32_t* unit, const std::int32_t* count);

// ---- Records ------------------------------------------------------------------------------------
// A record of a unit made with i ints and d doubles is i + 2d words: the ints, then the doubles.
// Record k starts at word (k - 1) * (i + 2d) of the unit and may straddle two pages.
void paged_file_get_record(const std::int32_t* unit, const std::int32_t* record, std::int32_t* ints,
                           double* doubles);
void paged_file_read_record(const std::int32_t* unit, const std::int32_t* record,
                            std::int32_t* ints, double* doubles);
void paged_file_write_record(const std::int32_t* unit, const std::int32_t* record,
                             const std::int32_t* ints, const double* doubles);
void paged_file_put_record(const std::int32_t* unit, const std::int32_t* record,
                           const std::int32_t* ints, const double* doubles);
// count words from word first_word (from 1) of the record.
void paged_file_read_in_record(const std::int32_t* unit, const std::int32_t* record,
                               const std::int32_t* first_word, const std::int32_t* count,
                               std::int32_t* buffer);
void paged_file_write_in_record(const std::int32_t* unit, const std::int32_t* record,
                                const std::int32_t* first_word, const std::int32_t* count,
                                const std::int32_t* buffer);
