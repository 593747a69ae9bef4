// Histories of stored objects: for an object that a container names (its owner object, further
// object, model node or record), the store keeps a list of records, one added by each save of
// the container, so that the model file can tell in which saved version an object last changed.
// A history is a stored object owned by its subject and travels with the subject's container.
// Included through services/objstore/objstore.h.
#pragma once

#include <cstdint>

#include "services/objstore/objstore_object.h"

// Kinds of history records (1 to 16; the model file names them): the one the store writes.
constexpr std::int32_t HISTORY_KIND_SAVE = 1;

// One record. The time is seconds since 1970 in UTC as an unsigned 32-bit word, so dates run to
// 2106; 0 marks a record that readers skip. The value is the subject's change number at the
// time of the record (see history_current_value).
struct history_entry {
    std::uint32_t time;
    std::int32_t version;
    std::int32_t value;
    std::int32_t kind;
    const char* text_a;  // the store's own texts while visited; never null
    const char* text_b;
};

// The object whose history speaks for the object: its owner, or the object itself when it has
// none. Null for null.
persistent_object* history_subject(persistent_object* object);
// Appends a record to the subject's history (made on first use); the texts are copied (null is
// kept as "").
void history_add(persistent_object* subject, const history_entry& entry);
// Visits the subject's records newest first (null or no history: none). The visit answers 1 to
// stop.
using history_visit_fn = std::int32_t (*)(const history_entry& entry, void* user);
void history_for_each(persistent_object* subject, history_visit_fn visit, void* user);
std::int32_t history_record_count(persistent_object* subject);
// The change number of the object's container: the value of the newest record of its record's
// history, one more while the container holds changes not saved. 0 for an object of no
// container.
std::int32_t history_current_value(persistent_object* object);
// Adds the record of a save to the history of each of the container's four subjects that lie in
// the container (the save writes them with it): the next version, the next change number, the
// time of the store's clock and the container's name. Answers the version; withdraw takes the
// records of that version back (a save that failed).
std::int32_t history_save_note(std::uint32_t container_id);
void history_save_withdraw(std::uint32_t container_id, std::int32_t version);
// The clock of the save records: seconds since 1970 in UTC (a test may fix it; 0 gives the
// system clock back).
std::uint32_t history_clock_now();
void history_clock_fix(std::uint32_t seconds);
