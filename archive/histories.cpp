// Model-file histories: lists copied from the store's histories (services/objstore/history.cpp
// keeps them and adds a record at each save), their printouts and texts, and the versions an
// object has by them. History times are unsigned 32-bit seconds, read as such, so that dates
// after 2038 keep their year.
#include "archive/histories.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "archive/restore.h"
#include "entitydb/occurrence_identity.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/logical.h"

namespace {

// The texts of the record kinds 1 to 16, and of any other kind.
constexpr const char* KIND_TEXTS[16] = {"saved",      "saved as",    "copied",   "renamed",
                                        "checked in", "checked out", "released", "revised",
                                        "imported",   "exported",    "upgraded", "merged",
                                        "restored",   "repaired",    "archived", "created"};
constexpr const char* KIND_TEXT_OTHER = "unknown";

// The record kind that each flag word of a model-file change stands for.
struct KindFlag {
    std::uint32_t flag_word;
    std::int32_t kind;
};
// A lookup compares whole words, so each row holds a single bit. Kinds 13 to 16 have texts but no
// row here, and no flag word leads to them.
constexpr KindFlag KIND_FLAGS[] = {{0x0001, 1}, {0x0002, 2},  {0x0004, 3},  {0x0008, 4},
                                   {0x0010, 5}, {0x0020, 6},  {0x0040, 7},  {0x0080, 8},
                                   {0x0100, 9}, {0x0200, 10}, {0x0400, 11}, {0x0800, 12}};

// The integer attribute that carries an object's own version.
constexpr char VERSION_ATTRIBUTE[] = "version";
// Gives 19 characters for a four-digit year, the width that the time column of a printed line is
// padded to.
constexpr char TIME_FORMAT[] = "%Y-%m-%d %H:%M:%S";

// Titles of the four histories of a model file, in the order they are printed.
constexpr const char* OWNER_TITLE = "HISTORY_OWNER";
constexpr const char* AUX_TITLE = "HISTORY_AUX";
constexpr const char* NODE_TITLE = "HISTORY_NODE";
constexpr const char* RECORD_TITLE = "HISTORY_RECORD";

// What a walk hands to collect_visit through its untyped user pointer. It lives on the stack of
// collect and borrows the list.
struct Collect {
    history_list* list;
    // False leaves both texts of an entry as empty strings; the numbers, time and kind text are
    // filled either way.
    bool texts;
};

}  // namespace

// ---- Lists ------------------------------------------------------------------------------------

history_list* history_list_create() {
    // The caller owns the list and gives it back through history_list_free.
    return new history_list{{}, 0, 0};
}

// Empties the list for reuse. The capacity stays, matching the vector, which also keeps its
// storage on clear, so refilling needs no new allocation up to that size.
void history_list_clear(history_list* list) {
    if (list == nullptr) return;
    list->entries.clear();
    list->count = 0;
}

void history_list_free(history_list* list) {
    delete list;
}

// A null list counts as empty, which lets the printing, text and search code below take null
// without a check of its own.
std::int32_t history_count(const history_list* list) {
    return list == nullptr ? 0 : list->count;
}

// Count and capacity are kept beside the vector and have to move with it: the room grows by a
// fixed step when both are equal, and count follows each push.
static void list_append(history_list* list, history_list_entry entry) {
    if (list->count == list->capacity) {
        list->capacity += HISTORY_LIST_GROWTH;
        list->entries.reserve(static_cast<std::size_t>(list->capacity));
    }
    list->entries.push_back(std::move(entry));
    ++list->count;
}

// Returns 0 on success and 1 for a null list or an index out of range, in which case no output is
// written. Any output pointer may be null. The two texts point into the entry itself, so they hold
// only until the list is appended to, cleared or freed; the kind text is a constant and outlives
// the list.
std::int32_t history_item_get(const history_list* list, std::int32_t index, const char** text_a,
                              const char** text_b, std::uint32_t* time, std::int32_t* version,
                              std::int32_t* value, const char** kind_text) {
    if (list == nullptr || index < 0 || index >= list->count) return 1;
    const history_list_entry& entry = list->entries[static_cast<std::size_t>(index)];
    if (text_a != nullptr) *text_a = entry.text_a.c_str();
    if (text_b != nullptr) *text_b = entry.text_b.c_str();
    if (time != nullptr) *time = entry.time;
    if (version != nullptr) *version = entry.version;
    if (value != nullptr) *value = entry.value;
    if (kind_text != nullptr) *kind_text = entry.kind_text;
    return 0;
}

const char* history_kind_text(std::int32_t kind) {
    return kind >= 1 && kind <= 16 ? KIND_TEXTS[kind - 1] : KIND_TEXT_OTHER;
}

// Matches the word exactly and does not test bits: 0x0004 gives 3, while 0x0003, two flags
// together, matches no row and gives 0. history_kind_text turns that 0 into the text for other
// kinds.
std::int32_t history_kind_lookup(std::uint32_t flag_word) {
    for (const KindFlag& row : KIND_FLAGS)
        if (row.flag_word == flag_word) return row.kind;
    return 0;
}

// ---- Collecting -------------------------------------------------------------------------------

static std::int32_t collect_visit(const history_entry& record, void* user) {
    // The user pointer must be the Collect that collect passes; nothing checks its type.
    const Collect& collect = *static_cast<const Collect*>(user);
    if (record.time == 0) return 0;  // a record that readers skip
    history_list_entry entry{
        {}, {}, history_kind_text(record.kind), record.time, record.version, record.value};
    if (collect.texts) {
        entry.text_a = record.text_a;
        entry.text_b = record.text_b;
    }
    // Entries keep the order of the walk, and later code relies on entry 0 being the newest.
    list_append(collect.list, std::move(entry));
    return 0;
}

// Adds to whatever the list already holds, so a caller that reuses a list must clear it between
// collections. The handle is resolved to an object first, and the walk runs over that object's
// history subject.
static void collect(std::uint32_t handle, history_list* list, bool texts) {
    if (list == nullptr) return;
    Collect state{list, texts};
    history_for_each(history_subject(store_handle_object(handle)), collect_visit, &state);
}

void history_of_owner(std::uint32_t id, history_list* list) {
    collect(container_owner_handle(id), list, true);
}
void history_of_aux(std::uint32_t id, history_list* list) {
    collect(container_aux_handle(id), list, true);
}
void history_of_node(std::uint32_t id, history_list* list) {
    collect(container_node_handle(id), list, true);
}
void history_of_record(std::uint32_t id, history_list* list) {
    collect(container_record_handle(id), list, true);
}
void history_of_record_b(std::uint32_t id, history_list* list) {
    history_of_record(id, list);
}
// The variants for values walk the same records as those above but skip copying the texts, which
// suits callers that need just numbers, such as a search by value.
void history_values_of_owner(std::uint32_t id, history_list* list) {
    collect(container_owner_handle(id), list, false);
}
void history_values_of_aux(std::uint32_t id, history_list* list) {
    collect(container_aux_handle(id), list, false);
}
void history_values_of_node(std::uint32_t id, history_list* list) {
    collect(container_node_handle(id), list, false);
}
void history_values_of_record(std::uint32_t id, history_list* list) {
    collect(container_record_handle(id), list, false);
}
void history_values_of_record_b(std::uint32_t id, history_list* list) {
    history_values_of_record(id, list);
}

// ---- Times, lines and printouts ---------------------------------------------------------------

static void time_text(std::uint32_t time, char* buffer, std::size_t size, bool local) {
    if (buffer == nullptr || size == 0) return;
    // Set before the conversion so that a time that cannot be broken down leaves an empty string,
    // not stale bytes.
    buffer[0] = '\0';
    const std::time_t seconds = static_cast<std::time_t>(time);  // unsigned: runs to 2106
    std::tm broken{};
    if ((local ? localtime_r(&seconds, &broken) : gmtime_r(&seconds, &broken)) == nullptr) return;
    // strftime returns 0 when the text does not fit and leaves the buffer's contents unspecified,
    // hence the reset.
    if (std::strftime(buffer, size, TIME_FORMAT, &broken) == 0) buffer[0] = '\0';
}

void time_text_a(std::uint32_t time, char* buffer, std::size_t size) {
    time_text(time, buffer, size, true);
}
void time_text_b(std::uint32_t time, char* buffer, std::size_t size) {
    time_text(time, buffer, size, false);
}

// The line of an entry; the first (the newest) is marked current in place of its version.
static std::string history_line_format(const history_list_entry& entry, std::int32_t index,
                                       bool local) {
    char time[HISTORY_LINE_WIDTH + 1];
    time_text(entry.time, time, sizeof time, local);
    char line[HISTORY_LINE_WIDTH + 1];
    // Both forms fill 8 columns first, the word from the left and the number from the right, so
    // the columns after it line up. The time is padded to 19 and the kind to 11, the length of
    // "checked out". Text beyond the line width is cut by snprintf.
    if (index == 0)
        std::snprintf(line, sizeof line, "%-8s %-19.40s %-11s %s %s",
                      logical_name_translate("CURRENT"), time, entry.kind_text,
                      entry.text_b.c_str(), entry.text_a.c_str());
    else
        std::snprintf(line, sizeof line, "%8d %-19.40s %-11s %s %s", entry.version, time,
                      entry.kind_text, entry.text_b.c_str(), entry.text_a.c_str());
    return line;
}

// The precision caps the output at the line width, which also covers titles and headings that were
// not built by history_line_format.
static void line_output(const char* text) {
    msg_printf("%.*s\n", static_cast<int>(HISTORY_LINE_WIDTH), text);
}

static void history_print_header(const char* title) {
    const std::string rule(72, '-');
    line_output(rule.c_str());
    line_output(logical_name_translate(title));
    line_output(rule.c_str());
    // The spacing follows the line format: 8 columns and a space for the version, 19 and a space
    // for the time, 11 and a space for the kind.
    const std::string heading = std::string("VERSION  TIME                KIND        ") +
                                logical_name_translate("USER") + " FILE";
    line_output(heading.c_str());
    line_output(rule.c_str());
}

// An empty or null list still prints its header. Times are local here, whereas history_text writes
// them in UTC.
void history_print(const char* title, const history_list* list) {
    history_print_header(title != nullptr ? title : "");
    for (std::int32_t index = 0; index < history_count(list); ++index)
        line_output(history_line_format(list->entries[static_cast<std::size_t>(index)], index,
                                        /*local=*/true)
                        .c_str());
}

void history_print_record(const char* title, std::uint32_t container_id) {
    history_list* list = history_list_create();
    history_of_record(container_id, list);
    history_print(title, list);
    history_list_free(list);
}

void container_history_print(std::uint32_t container_id) {
    using collect_fn = void (*)(std::uint32_t, history_list*);
    struct Part {
        const char* title;
        collect_fn collect;
    };
    constexpr Part parts[] = {{OWNER_TITLE, history_of_owner},
                              {AUX_TITLE, history_of_aux},
                              {NODE_TITLE, history_of_node},
                              {RECORD_TITLE, history_of_record}};
    // One list serves all four parts. Since collecting appends, the clear at the end of each round
    // keeps one part's entries out of the next printout.
    history_list* list = history_list_create();
    for (const Part& part : parts) {
        part.collect(container_id, list);
        history_print(part.title, list);
        history_list_clear(list);
    }
    history_list_free(list);
}

// Joins the lines from entry 1 on, each followed by the separator, including the last; entry 0 is
// left out. The text comes from mem_alloc and passes to the caller. With no entry or a single one
// it is an empty string.
void history_text(const history_list* list, char separator, char** text_out) {
    constexpr std::size_t ROOM = HISTORY_LINE_WIDTH + 1;
    const std::int32_t count = history_count(list);
    // Each line takes at most the line width plus its separator, and one more byte holds the
    // terminator. Three entries reserve three such slots although two lines are written.
    const std::size_t room = ROOM * static_cast<std::size_t>(std::max(count, 0)) + 1;
    char* text = static_cast<char*>(mem_alloc(static_cast<std::int32_t>(room)));
    std::size_t used = 0;
    for (std::int32_t index = 1; index < count; ++index) {
        const std::string line = history_line_format(list->entries[static_cast<std::size_t>(index)],
                                                     index, /*local=*/false);
        // Keeps a line within its slot, so the copy and the separator stay inside the allocation.
        const std::size_t length = std::min(line.size(), ROOM - 1);
        std::memcpy(text + used, line.data(), length);
        used += length;
        text[used++] = separator;
    }
    text[used] = '\0';
    *text_out = text;
}

// ---- Versions ---------------------------------------------------------------------------------

// The object whose versions an object has: an occurrence's target, else the object.
static persistent_object* version_object(persistent_object* object) {
    // Null passes through, and an occurrence whose target does not resolve stands for itself, so
    // the result is null only for a null argument.
    if (object == nullptr || !is_proxy_object(object)) return object;
    persistent_object* target = store_handle_object(proxy_target_of_object(object));
    return target != nullptr ? target : object;
}

// Finds the version in force for a value. With values 30, 20, 10 for versions 3, 2, 1, asking 20
// moves low to 1, then high down to 1, and gives version 2. Asking 35, above the newest, gives 3;
// asking 5 gives the oldest, 1. An empty list gives 0.
std::int32_t history_search(std::int32_t value, const history_list* list) {
    const std::int32_t count = history_count(list);
    if (count == 0) return 0;
    const std::vector<history_list_entry>& entries = list->entries;
    if (entries[0].value < value) return entries[0].version;
    // The entries descend by value: halve towards the last one whose value is at least the
    // value asked (entry 0 is one).
    std::int32_t low = 0, high = count - 1;
    while (low < high) {
        // Rounds up. With low and high one apart, rounding down would pick low again, and the step
        // that sets low to middle would never end.
        const std::int32_t middle = low + (high - low + 1) / 2;
        if (entries[static_cast<std::size_t>(middle)].value >= value)
            low = middle;
        else
            high = middle - 1;
    }
    return entries[static_cast<std::size_t>(low)].version;
}

// Reads the version the object carries itself. The result stays 0 for null, for a stub, and for a
// class whose version attribute is absent or not an integer.
void object_version_attr(persistent_object* object, std::int32_t* out) {
    *out = 0;
    object = version_object(object);
    if (object == nullptr || object_is_stub(object)) return;
    const attr_key key = attr_key_by_name(object->class_id, VERSION_ATTRIBUTE);
    // The type is checked first because the value is then read as an integer.
    if (key == ATTR_KEY_NONE || attr_value_type(object->class_id, key) != ATTR_INT) return;
    *out = attr_int_get(object, key);
}

void history_version_of(persistent_object* object, const history_list* list, std::int32_t* out) {
    *out = history_search(history_current_value(version_object(object)), list);
}

// Gives the version found through the list and, second, the larger of that and the object's own.
// The second is therefore never below the first, an order relation_answer depends on.
void history_version_pair(persistent_object* object, const history_list* list,
                          std::int32_t* first_out, std::int32_t* second_out) {
    history_version_of(object, list, first_out);
    object_version_attr(object, second_out);
    *second_out = std::max(*second_out, *first_out);
}

struct LastBefore {
    std::int32_t value;
    std::int32_t found;  // -1 until a record gives one
};

// Does on a direct walk what history_search does on a list, in record order from the newest.
// Values 30, 20, 10 with versions 3, 2, 1 and a current value of 20 set found to 3, then 2, and
// the record of 10 ends the walk.
static std::int32_t last_before_visit(const history_entry& record, void* user) {
    auto& walk = *static_cast<LastBefore*>(user);
    if (record.value >= walk.value) {
        walk.found = record.version;
        return 0;
    }
    // Reached with -1 only if the very first record is already below the value; its version is
    // then the answer.
    if (walk.found == -1) walk.found = record.version;
    return 1;
}

// The value and the history both come from the resolved object, so the two are comparable. With no
// records the result is -1, where the search in a list gives 0.
void history_last_before(persistent_object* object, std::int32_t* out) {
    object = version_object(object);
    LastBefore walk{history_current_value(object), -1};
    history_for_each(history_subject(object), last_before_visit, &walk);
    *out = walk.found;
}

// Needs no collected list, unlike history_version_pair. The first output must be set before the
// maximum is taken.
void history_version_pair_of_object(persistent_object* object, std::int32_t* first_out,
                                    std::int32_t* second_out) {
    history_last_before(object, first_out);
    object_version_attr(object, second_out);
    *second_out = std::max(*second_out, *first_out);
}

void history_version_pair_of_tag(std::uint32_t tag, std::int32_t* first_out,
                                 std::int32_t* second_out) {
    history_version_pair_of_object(store_handle_object(tag), first_out, second_out);
}

void history_version_pair_ref(const std::uint32_t* tag, std::int32_t* first_out,
                              std::int32_t* second_out) {
    history_version_pair_of_tag(*tag, first_out, second_out);
}

void entity_version_max(std::uint32_t handle, std::int32_t* value_out, std::int32_t* maximum_out) {
    history_version_pair_of_tag(handle, value_out, maximum_out);
}

// The answer of a relation between the version asked (v) and the object's pair (p, q).
static std::int32_t relation_answer(std::int32_t relation, std::int32_t v, std::int32_t p,
                                    std::int32_t q) {
    // Needs p <= q. An answer of 0 means that the relation holds for p, 1 for q alone, 2 for both
    // where they differ, and 3 for neither. With p = 3, q = 5 and v = 4, relations 1 and 2 (at or
    // above v, above v) give 1, relations 3 and 4 (at or below, below) give 0, and relation 0
    // (equal) gives 3.
    const std::int32_t same = q == p ? 0 : 2;
    switch (relation) {
        case 0:
            return v == p ? 0 : v == q ? 1 : 3;
        case 1:
            return p >= v ? same : q < v ? 3 : 1;
        case 2:
            return v < p ? same : v < q ? 1 : 3;
        case 3:
            return v >= q ? same : v < p ? 3 : 0;
        case 4:
            return q < v ? same : p < v ? 0 : 3;
        default:
            return 3;
    }
}

std::int32_t history_version_compare(persistent_object* object, std::int32_t version,
                                     std::int32_t relation, const history_list* list,
                                     std::int32_t* first_out, std::int32_t* second_out) {
    *first_out = 0;
    *second_out = 0;
    // A version newer than the newest entry cannot be answered from this list, nor can any from an
    // empty one; both outputs then stay 0. Testing the count first also keeps a null list from
    // being read.
    if (history_count(list) == 0 || list->entries[0].version < version) return 3;
    history_version_pair(object, list, first_out, second_out);
    return relation_answer(relation, version, *first_out, *second_out);
}

struct TimeOfVersion {
    std::int32_t version;
    std::uint32_t time;
};

// Returning 1 at the first match ends the walk, so if a version occurs twice the record met first
// gives the time.
static std::int32_t time_of_version_visit(const history_entry& record, void* user) {
    auto& search = *static_cast<TimeOfVersion*>(user);
    if (record.version != search.version) return 0;
    search.time = record.time;
    return 1;
}

// Gives 0 when no record has the version.
std::uint32_t history_time_of_version(persistent_object* object, std::int32_t version) {
    TimeOfVersion search{version, 0};
    history_for_each(history_subject(version_object(object)), time_of_version_visit, &search);
    return search.time;
}

// Writes the constant 5, the version and its local time, separated by spaces, as in "5 3
// 2024-01-02 03:04:05". A version without a record has time 0, so its text shows the start of the
// Unix epoch in local time.
void history_version_text_ref(const std::uint32_t* tag, const std::int32_t* version,
                              counted_string* text) {
    char time[32];
    time_text_a(history_time_of_version(store_handle_object(*tag), *version), time, sizeof time);
    char line[COUNTED_STRING_CAPACITY + 1];
    // The buffer is sized to the counted string, so a longer line would be cut before it is
    // stored.
    std::snprintf(line, sizeof line, "%d %d %s", 5, *version, time);
    counted_set(*text, line);
}
