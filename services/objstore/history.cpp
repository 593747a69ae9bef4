// Histories of stored objects: a history is an object of its own class, owned by its subject,
// holding four words per record (time, version, change number, kind) and two texts per record,
// oldest first. Owned by the subject, it is written and read with the subject's container. The
// store finds a subject's history among the subject's owned objects and remembers where.
#include "services/objstore/store_internal.h"

#include <algorithm>
#include <ctime>

#include "runtime/heap.h"

using namespace objstore_detail;

namespace {
// These widths fix where a record lies in both arrays: record 2 starts at word 8 and at text 4.
// Histories are stored with their containers, so a change here would misplace records already
// written.
constexpr std::int32_t RECORD_WORDS = 4;  // time, version, change number, kind
constexpr std::int32_t RECORD_TEXTS = 2;

struct HistoryState {
    class_id history_class = CLASS_NONE;  // "object_history"
    attr_key words_key = ATTR_KEY_NONE;   // int array: RECORD_WORDS per record
    attr_key texts_key = ATTR_KEY_NONE;   // text array: RECORD_TEXTS per record
    U32Map found;                         // subject id -> history id (0: looked, none)
    std::uint32_t clock = 0;              // a fixed clock; 0 for the system's
};
}  // namespace
static constinit HistoryState history_state;

// Defines the class and its two arrays once. The class id is stored last, so a set id means that
// both keys are set too.
static void history_class_ensure() {
    store_init_once();
    if (history_state.history_class != CLASS_NONE) return;
    const class_id cls = class_define("object_history", CLASS_NONE, 0);
    history_state.words_key = attr_define(cls, "records", ATTR_INT, ATTR_ARRAY, CLASS_NONE, 0);
    history_state.texts_key = attr_define(cls, "texts", ATTR_TEXT, ATTR_ARRAY, CLASS_NONE, 0);
    history_state.history_class = cls;
}

namespace objstore_detail {
// Forgets the class, the keys, every remembered history and a fixed clock; the class is defined
// anew on the next need.
void histories_start() {
    history_state = {};
}
// A read can bring in histories that history_add never made, so remembered answers, above all
// "none", are dropped.
void histories_before_read() {
    history_class_ensure();
    history_state.found.clear();
}
void histories_class_define() {
    history_class_ensure();
}
class_id history_class() {
    return history_state.history_class;
}
}  // namespace objstore_detail

struct HistorySearch {
    class_id cls;
    persistent_object* found;
};

static void history_match(persistent_object* object, void* user) {
    auto* search = static_cast<HistorySearch*>(user);
    // The walk cannot be stopped from here, so the first match is kept and later ones are passed
    // over.
    if (search->found == nullptr && object->class_id == search->cls) search->found = object;
}

// The subject's history, or null; a remembered one is taken when it is still the subject's.
static persistent_object* history_of(persistent_object* subject) {
    if (subject == nullptr || history_state.history_class == CLASS_NONE) return nullptr;
    const std::uint32_t subject_id = object_id(subject);
    if (const std::uint32_t* known = history_state.found.find(subject_id)) {
        // A remembered "none" is answered without a search, so whatever gives a subject its first
        // history has to renew the entry, as history_add does, or clear the map.
        if (*known == 0) return nullptr;
        persistent_object* history = object_at_checked(*known);
        // The remembered id may by now name nothing, another object, or a history that has moved
        // to another owner; in those cases the search below runs again and replaces the entry.
        if (history != nullptr && history->class_id == history_state.history_class &&
            history->owner == subject_id)
            return history;
    }
    HistorySearch search{history_state.history_class, nullptr};
    owned_objects_for_each(subject, history_match, &search);
    history_state.found.put(subject_id, object_id(search.found));
    return search.found;
}

// Goes up one step only: an owned object is represented by its direct owner, an object without an
// owner by itself.
persistent_object* history_subject(persistent_object* object) {
    if (object == nullptr) return nullptr;
    persistent_object* owner = object_owner(object);
    return owner != nullptr ? owner : object;
}

// Appends one record behind the existing ones and makes the history object on the first. Both
// arrays are written at the same record index, which keeps texts and words in step.
void history_add(persistent_object* subject, const history_entry& entry) {
    require_live(subject, __FILE__, __LINE__);
    history_class_ensure();
    persistent_object* history = history_of(subject);
    if (history == nullptr) {
        history = object_create(history_state.history_class);
        object_owner_set(history, subject);
        // history_of has just remembered that there is none; without this entry the new history
        // would stay hidden and the next call would make a second one.
        history_state.found.put(object_id(subject), object_id(history));
    }
    // The index is the number of whole records held: 8 words give 2, so the new record takes words
    // 8 to 11 and texts 4 and 5.
    const std::int32_t at = attr_array_count(history, history_state.words_key) / RECORD_WORDS;
    // The cast keeps the bits of a time past the signed range: 0xF0000000 is stored as -268435456
    // and turns back into the same time in history_for_each.
    const std::int32_t words[RECORD_WORDS] = {static_cast<std::int32_t>(entry.time), entry.version,
                                              entry.value, entry.kind};
    attr_array_set(history, history_state.words_key, at * RECORD_WORDS, RECORD_WORDS, words);
    attr_strings_set(history, history_state.texts_key, at * RECORD_TEXTS,
                     entry.text_a != nullptr ? entry.text_a : "");
    attr_strings_set(history, history_state.texts_key, at * RECORD_TEXTS + 1,
                     entry.text_b != nullptr ? entry.text_b : "");
}

std::int32_t history_record_count(persistent_object* subject) {
    const persistent_object* history = history_of(subject);
    if (history == nullptr) return 0;
    return attr_array_count(history, history_state.words_key) / RECORD_WORDS;
}

// Visits the records from the newest to the oldest until the visitor returns 1; any other result
// goes on. Null texts are handed over as empty ones.
void history_for_each(persistent_object* subject, history_visit_fn visit, void* user) {
    const persistent_object* history = history_of(subject);
    if (history == nullptr) return;
    const std::int32_t count = attr_array_count(history, history_state.words_key) / RECORD_WORDS;
    for (std::int32_t at = count - 1; at >= 0; --at) {
        std::int32_t words[RECORD_WORDS];
        attr_array_get(history, history_state.words_key, at * RECORD_WORDS, RECORD_WORDS, words);
        const char* text_a = attr_strings_get(history, history_state.texts_key, at * RECORD_TEXTS);
        const char* text_b =
            attr_strings_get(history, history_state.texts_key, at * RECORD_TEXTS + 1);
        // The time word is unsigned: a record of 2038 or later keeps its date.
        const history_entry entry{static_cast<std::uint32_t>(words[0]),
                                  words[1],
                                  words[2],
                                  words[3],
                                  text_a != nullptr ? text_a : "",
                                  text_b != nullptr ? text_b : ""};
        if (visit(entry, user) == 1) return;
    }
}

// Keeps the first record visited, which is the newest, and stops. The copy holds the text
// pointers, not the characters.
static std::int32_t newest_visit(const history_entry& entry, void* user) {
    *static_cast<history_entry*>(user) = entry;
    return 1;
}

// The newest record of the subject, all zero when it has none.
static history_entry newest_of(persistent_object* subject) {
    history_entry newest{0, 0, 0, 0, "", ""};
    history_for_each(subject, newest_visit, &newest);
    return newest;
}

// The subject of the container's root: its history supplies the numbers for the whole container.
static persistent_object* record_subject(std::uint32_t container_id) {
    return history_subject(container_root(container_id));
}

// The change number of the last save, plus one while the container has unsaved changes: after a
// save numbered 2 it gives 2, and 3 once the container is modified. Without an object or a
// container it is 0.
std::int32_t history_current_value(persistent_object* object) {
    const std::uint32_t container = object != nullptr ? object_container(object) : 0;
    if (container == 0) return 0;
    const std::int32_t saved = newest_of(record_subject(container)).value;
    return container_is_modified(container) ? saved + 1 : saved;
}

// The container's subjects that its save writes: each once, in the order owner object, further
// object, model node, record.
static std::int32_t save_subjects(std::uint32_t container_id, persistent_object* subjects[4]) {
    persistent_object* const candidates[4] = {
        history_subject(store_handle_object(container_owner_handle(container_id))),
        history_subject(store_handle_object(container_aux_handle(container_id))),
        history_subject(store_handle_object(container_node_handle(container_id))),
        record_subject(container_id)};
    std::int32_t count = 0;
    for (persistent_object* subject : candidates) {
        // A subject that lives in another container is not written by this save, so it gets no
        // record.
        if (subject == nullptr || object_container(subject) != container_id) continue;
        // Several candidates may lead to one subject, such as a root that is also the owner
        // object; a second record would count the save twice. Only the filled part of the array is
        // searched, as the rest is not set.
        if (std::find(subjects, subjects + count, subject) != subjects + count) continue;
        subjects[count++] = subject;
    }
    return count;
}

// Adds the record of a save to every subject and returns its version, which history_save_withdraw
// needs to take it back. The numbers come from the record subject alone: with version 4 and change
// number 6 there, every subject receives 5 and 7, even if its own history is shorter.
std::int32_t history_save_note(std::uint32_t container_id) {
    // Read before any record is added, since the loop below also writes to the record subject's
    // history.
    const history_entry newest = newest_of(record_subject(container_id));
    const char* name = container_name_peek(container_id);
    const history_entry entry{history_clock_now(), newest.version + 1,          newest.value + 1,
                              HISTORY_KIND_SAVE,   name != nullptr ? name : "", ""};
    persistent_object* subjects[4];
    const std::int32_t count = save_subjects(container_id, subjects);
    for (std::int32_t at = 0; at < count; ++at) history_add(subjects[at], entry);
    return entry.version;
}

void history_save_withdraw(std::uint32_t container_id, std::int32_t version) {
    persistent_object* subjects[4];
    const std::int32_t count = save_subjects(container_id, subjects);
    for (std::int32_t at = 0; at < count; ++at) {
        persistent_object* history = history_of(subjects[at]);
        // Only a subject whose newest record carries this version loses it, so one that got no
        // record from the save keeps its history as it was.
        if (history == nullptr || newest_of(subjects[at]).version != version) continue;
        const std::int32_t records =
            attr_array_count(history, history_state.words_key) / RECORD_WORDS;
        // The last record leaves both arrays together, or later texts would sit beside the wrong
        // words: of three records, words 8 to 11 and texts 4 and 5 go.
        attr_array_remove(history, history_state.words_key, (records - 1) * RECORD_WORDS,
                          RECORD_WORDS);
        attr_array_remove(history, history_state.texts_key, (records - 1) * RECORD_TEXTS,
                          RECORD_TEXTS);
    }
}

std::uint32_t history_clock_now() {
    if (history_state.clock != 0) return history_state.clock;
    return static_cast<std::uint32_t>(std::time(nullptr));
}

// Fixes the time that later saves record; 0 returns to the system's clock, so 0 itself cannot be
// fixed.
void history_clock_fix(std::uint32_t seconds) {
    history_state.clock = seconds;
}
