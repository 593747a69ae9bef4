// Model-file histories: the store's record histories of the objects a model file names (its
// owner object, further object, model node and record) copied into lists, printed, written as
// text, and the versions an object has in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "services/objstore/objstore.h"
#include "services/objstore/objstore_history.h"
#include "services/system/counted_string.h"

// One entry of a list: copies of the record's texts (empty when collected without them), the
// text of its kind, and its three words.
struct history_list_entry {
    std::string text_a;
    std::string text_b;
    const char* kind_text;  // a fixed text
    std::uint32_t time;     // seconds since 1970 in UTC, unsigned
    std::int32_t version;
    std::int32_t value;  // the change number compared with an object's current value
};

// A list of entries, newest first; its room grows by HISTORY_LIST_GROWTH entries at a time.
constexpr std::int32_t HISTORY_LIST_GROWTH = 50;
struct history_list {
    std::vector<history_list_entry> entries;
    std::int32_t count;
    std::int32_t capacity;
};

history_list* history_list_create();
void history_list_clear(history_list* list);  // count 0, room kept
void history_list_free(history_list* list);   // null is ignored
std::int32_t history_count(const history_list* list);
// The entry at a zero-based index; 0, or 1 for an index outside the list (outputs untouched).
// The texts are the list's own.
std::int32_t history_item_get(const history_list* list, std::int32_t index, const char** text_a,
                              const char** text_b, std::uint32_t* time, std::int32_t* version,
                              std::int32_t* value, const char** kind_text);
// The fixed text of a kind 1 to 16 (any other kind: the default text).
const char* history_kind_text(std::int32_t kind);
// The kind that a flag word stands for; 0 for a flag word the table lacks.
std::int32_t history_kind_lookup(std::uint32_t flag_word);

// Collecting the histories of a model file's objects (container id) into the list, records
// with time 0 skipped: with texts, or the three words only.
void history_of_owner(std::uint32_t container_id, history_list* list);
void history_of_aux(std::uint32_t container_id, history_list* list);
void history_of_node(std::uint32_t container_id, history_list* list);
void history_of_record(std::uint32_t container_id, history_list* list);
void history_of_record_b(std::uint32_t container_id, history_list* list);
void history_values_of_owner(std::uint32_t container_id, history_list* list);
void history_values_of_aux(std::uint32_t container_id, history_list* list);
void history_values_of_node(std::uint32_t container_id, history_list* list);
void history_values_of_record(std::uint32_t container_id, history_list* list);
void history_values_of_record_b(std::uint32_t container_id, history_list* list);

// Printing through the message stream, lines of at most HISTORY_LINE_WIDTH characters.
constexpr std::size_t HISTORY_LINE_WIDTH = 133;
void container_history_print(std::uint32_t container_id);
void history_print(const char* title, const history_list* list);
void history_print_record(const char* title, std::uint32_t container_id);
// The lines of every entry but the first, each followed by the separator: a new text (mem_free).
void history_text(const history_list* list, char separator, char** text_out);

// Versions. The object of an occurrence is its target's.
std::int32_t history_search(std::int32_t value, const history_list* list);
void history_version_of(persistent_object* object, const history_list* list, std::int32_t* out);
void object_version_attr(persistent_object* object, std::int32_t* out);
void history_version_pair(persistent_object* object, const history_list* list,
                          std::int32_t* first_out, std::int32_t* second_out);
void history_last_before(persistent_object* object, std::int32_t* out);
void history_version_pair_of_object(persistent_object* object, std::int32_t* first_out,
                                    std::int32_t* second_out);
void history_version_pair_of_tag(std::uint32_t tag, std::int32_t* first_out,
                                 std::int32_t* second_out);
void history_version_pair_ref(const std::uint32_t* tag, std::int32_t* first_out,
                              std::int32_t* second_out);
// 0 to 3 by the relation table (relations 0 to 4); 3 for an empty list or one whose newest
// version is below the version asked.
std::int32_t history_version_compare(persistent_object* object, std::int32_t version,
                                     std::int32_t relation, const history_list* list,
                                     std::int32_t* first_out, std::int32_t* second_out);
// The time of the object's owner's record of that version; 0 when none.
std::uint32_t history_time_of_version(persistent_object* object, std::int32_t version);
void history_version_text_ref(const std::uint32_t* tag, const std::int32_t* version,
                              counted_string* text);

// A time as text in local time (a) or in universal time (b), cut to the buffer's size.
void time_text_a(std::uint32_t time, char* buffer, std::size_t size);
void time_text_b(std::uint32_t time, char* buffer, std::size_t size);
