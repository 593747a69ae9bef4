// Model files as the store keeps them: the model-file record with its header and section
// directory, the directory entries, the header the store writes for a save, the list of loaded
// model files, name conflicts between them and the model-file notices.
#include "services/objstore/store_internal.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string_view>

#include "runtime/heap.h"

using namespace objstore_detail;

namespace {
// Keeps one record object per model file and finds it again through a map from container id to
// record id. The classes and attribute keys are defined on first use, and the accessors check
// their record before they touch a key, which also makes sure that the keys exist. Header units
// and directory entry states are changed in place in stored objects, while the hooks, the header
// template and the notice channel live in one static state that the start of the store resets.
// Searches over the loaded model files walk the store's containers and go to the records only
// where they need one.
constexpr std::int32_t MODEL_HEADER_WORDS = MODEL_FILE_HEADER_UNITS / 2;

// The journal does not cover this state: a rollback leaves it as it stands, which is why
// model_file_record_of checks whatever record_of names before it answers.
struct ModelFileState {
    class_id record_class = CLASS_NONE;  // model_file_record
    class_id header_class = CLASS_NONE;  // model_file_header: 135 words of two units each
    class_id entry_class = CLASS_NONE;   // archive_directory_entry
    attr_key directory_key = ATTR_KEY_NONE;
    attr_key prepared_key = ATTR_KEY_NONE;         // 1 once the restore prepared the record
    attr_key version_current_key = ATTR_KEY_NONE;  // 1 when the header's version is current
    attr_key stored_name_key = ATTR_KEY_NONE;      // the model's name as stored
    store_confirm_fn confirm = nullptr;            // asked before a file is brought in
    store_progress_fn progress_a = nullptr;        // told the objects of each read
    void* progress_a_argument = nullptr;
    store_progress_fn progress_b = nullptr;  // told after each read
    void* progress_b_argument = nullptr;
    U32Map record_of;  // container id -> object id of its model-file record
    std::int16_t header_template[MODEL_FILE_HEADER_UNITS] = {};
    event_channel* notices = nullptr;
};
}  // namespace
static constinit ModelFileState modelfile_state;

namespace objstore_detail {
void modelfile_start() {
    // Hooks, header template and class ids all go back to their defaults here, so hooks and
    // template have to be set after the store has started.
    modelfile_state = {};
}
}  // namespace objstore_detail

// Defines the three classes once; their words are those of objstore_modelfile.h.
static void classes_ensure() {
    // Has to come before the test below: the first start resets modelfile_state, and class ids set
    // earlier would be lost.
    store_init_once();
    if (modelfile_state.record_class != CLASS_NONE) return;
    modelfile_state.header_class =
        class_define("model_file_header", CLASS_NONE, MODEL_HEADER_WORDS);
    modelfile_state.entry_class = class_define("archive_directory_entry", CLASS_NONE, 5);
    const class_id record = class_define("model_file_record", CLASS_NONE, 2);
    // As an owned word the header is followed by object_delete and by deep copies of the record.
    class_word_kinds_set(record, MODEL_FILE_HEADER, 1, WORD_OWNED);
    modelfile_state.directory_key = attr_define(record, "directory", ATTR_OBJECT, ATTR_ARRAY,
                                                modelfile_state.entry_class, ATTR_OWNING);
    attr_define(record, "containers_record", ATTR_OBJECT, ATTR_SCALAR, CLASS_NONE, 0);
    // These calls take no word number, yet other code reads words such as MODEL_FILE_CONTAINER and
    // MODEL_FILE_OWNER by number. Keep the names and their order in step with
    // objstore_modelfile.h.
    for (const char* name : {"entity_container", "owner_object", "model_record", "kernel_data",
                             "link_count", "file_stamp", "spare_word", "flags"})
        attr_define(record, name, ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    modelfile_state.prepared_key =
        attr_define(record, "prepared", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    modelfile_state.version_current_key =
        attr_define(record, "version_current", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    modelfile_state.stored_name_key =
        attr_define(record, "stored_name", ATTR_TEXT, ATTR_SCALAR, CLASS_NONE, 0);
    assert(class_word_count(record) >= MODEL_FILE_WORDS && "the words of objstore_modelfile.h");
    // Checked in builds with asserts only: the directory has to land on the word that the header
    // file promises.
    assert(attr_key_word(record, modelfile_state.directory_key) == MODEL_FILE_DIRECTORY);
    // Set last because it is what the early return tests: once it is set, the other classes and
    // the keys are set too.
    modelfile_state.record_class = record;
}

class_id model_file_record_class() {
    classes_ensure();
    return modelfile_state.record_class;
}

class_id archive_entry_class() {
    classes_ensure();
    return modelfile_state.entry_class;
}

attr_key model_file_directory_key() {
    classes_ensure();
    return modelfile_state.directory_key;
}

// Always makes a new record. A container id of 0 leaves it out of the map, so model_file_record_of
// cannot find it; for any other id the new record takes the place of the one noted before.
persistent_object* model_file_record_create(std::uint32_t container_id) {
    classes_ensure();
    persistent_object* record = object_create(modelfile_state.record_class);
    object_word_set(record, MODEL_FILE_CONTAINER, container_id);
    if (container_id != 0) modelfile_state.record_of.put(container_id, object_id(record));
    return record;
}

// The map is only a hint. The id it gives may have been freed or taken by another object since, so
// class and container word are compared before the record is handed out.
persistent_object* model_file_record_of(std::uint32_t container_id) {
    const std::uint32_t* id = modelfile_state.record_of.find(container_id);
    if (id == nullptr) return nullptr;
    persistent_object* record = object_at_checked(*id);
    // A record rolled back or deleted since, or one that moved to another container, is none.
    if (record == nullptr || record->class_id != modelfile_state.record_class ||
        object_words(record)[MODEL_FILE_CONTAINER] != container_id)
        return nullptr;
    return record;
}

namespace objstore_detail {
// A model file closed for good leaves nothing behind: a batch that opens and closes one model
// after another would otherwise keep a record, its header and directory for every input.
void model_file_record_drop(std::uint32_t container_id) {
    // Looked up before the erase below, which removes the very entry that the look-up needs.
    persistent_object* record = model_file_record_of(container_id);
    // Under a mark the entry stays: a rollback brings the record back under the same container.
    if (!journal_active()) modelfile_state.record_of.erase(container_id);
    if (record == nullptr) return;
    // What the record owns through owner words (the records other modules keep with the model
    // file); what it owns through its own words goes with it.
    owned_objects_for_each(
        record, [](persistent_object* owned, void*) { object_delete(owned); }, nullptr);
    // The header hangs on the record twice, by its owner word and by the record's owned word. The
    // walk above may already have deleted it; object_delete passes over ids that are no longer
    // live.
    object_delete(record);
}
}  // namespace objstore_detail

// The caller's file and line are passed in so that the report names the accessor that was misused.
// Asking for the record class also defines the classes, so attribute keys may be used after this
// call but not before it.
static void record_check(const persistent_object* record, const char* file, std::int32_t line) {
    require_live(record, file, line);
    if (record->class_id != model_file_record_class())
        report_error_code(file, line, STORE_WRONG_CLASS, "%s is no model-file record",
                          class_name(record->class_id));
}

// Finds or makes: a known name with a live record gives that record, a known name without one gets
// a new record on its existing container, and an unknown name gets a container first. A null or
// empty name is reported as an error.
persistent_object* model_file_record_for_name(const char* name) {
    if (name == nullptr || name[0] == '\0')
        report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION, "model file without a name");
    std::uint32_t container = container_by_name(name);
    if (container != 0) {
        if (persistent_object* record = model_file_record_of(container)) return record;
    } else {
        container = container_create(name, nullptr);
    }
    return model_file_record_create(container);
}

std::uint8_t model_file_prepared(const persistent_object* record) {
    record_check(record, __FILE__, __LINE__);
    return attr_int_get(record, modelfile_state.prepared_key) != 0 ? 1 : 0;
}

void model_file_prepare(persistent_object* record) {
    record_check(record, __FILE__, __LINE__);
    // Written only on the first call, so that repeated calls do not change the record again.
    if (attr_int_get(record, modelfile_state.prepared_key) == 0)
        attr_int_set(record, modelfile_state.prepared_key, 1);
}

const char* model_stored_name(const persistent_object* record) {
    record_check(record, __FILE__, __LINE__);
    const char* name = attr_string_get(record, modelfile_state.stored_name_key);
    // Callers get a string in every case and need no null check.
    return name != nullptr ? name : "";
}

void model_stored_name_set(persistent_object* record, const char* name) {
    record_check(record, __FILE__, __LINE__);
    attr_string_set(record, modelfile_state.stored_name_key, name != nullptr ? name : "");
}

void model_file_version_current(persistent_object* record, std::uint8_t current) {
    record_check(record, __FILE__, __LINE__);
    attr_int_set(record, modelfile_state.version_current_key, current != 0 ? 1 : 0);
}

std::uint8_t model_file_is_current_version(const persistent_object* record) {
    record_check(record, __FILE__, __LINE__);
    return attr_int_get(record, modelfile_state.version_current_key) != 0 ? 1 : 0;
}

void model_file_finish(persistent_object* record) {
    record_check(record, __FILE__, __LINE__);
    const std::uint32_t container = object_words(record)[MODEL_FILE_CONTAINER];
    // A record without a container, or whose container has no root, has no modified mark to clear
    // here.
    if (container != 0 && container_root(container) != nullptr) container_modified_clear(container);
}

// ---- The confirmation hook and progress -------------------------------------------------------

store_confirm_fn store_confirm_hook_set(store_confirm_fn hook) {
    // The former hook is handed back so that a caller can put it in for a while and restore it
    // afterwards.
    const store_confirm_fn previous = modelfile_state.confirm;
    modelfile_state.confirm = hook;
    return previous;
}

// Without a hook the answer is 0; what the hook itself answers is passed on unchanged.
std::int32_t store_confirm(const char* name) {
    return modelfile_state.confirm != nullptr ? modelfile_state.confirm(name) : 0;
}

// The argument is kept as a bare pointer and handed to each call, so it must outlive the hook. A
// null hook switches the slot off.
void progress_hook_a_set(store_progress_fn hook, void* argument) {
    modelfile_state.progress_a = hook;
    modelfile_state.progress_a_argument = argument;
}

void progress_hook_b_set(store_progress_fn hook, void* argument) {
    modelfile_state.progress_b = hook;
    modelfile_state.progress_b_argument = argument;
}

// Slot a is told before slot b, and both get the same number.
void progress_hooks_call(std::int32_t objects) {
    if (modelfile_state.progress_a != nullptr)
        modelfile_state.progress_a(modelfile_state.progress_a_argument, objects);
    if (modelfile_state.progress_b != nullptr)
        modelfile_state.progress_b(modelfile_state.progress_b_argument, objects);
}

// The record holds its own copy of the file name and belongs to the caller, who gives both back
// with progress_record_free. If it serves as a hook argument, take the hook out before freeing it.
progress_record* progress_record_make(const char* file_name) {
    auto* record = static_cast<progress_record*>(mem_alloc(sizeof(progress_record)));
    record->file_name = mem_strdup(file_name != nullptr ? file_name : "");
    record->objects = 0;
    record->reads = 0;
    return record;
}

void progress_record_free(progress_record* record) {
    if (record == nullptr) return;
    mem_free(record->file_name);
    mem_free(record);
}

// Has the form of a progress hook, with the record as its argument, as does progress_reads_count.
// After two calls with 10 and 5 objects this one has added 15, while the other has counted 2
// reads.
void progress_record_step(void* record, std::int32_t objects) {
    if (record != nullptr) static_cast<progress_record*>(record)->objects += objects;
}

void progress_reads_count(void* record, std::int32_t) {
    if (record != nullptr) ++static_cast<progress_record*>(record)->reads;
}

// ---- Directory entries --------------------------------------------------------------------------

static void entry_state_add(persistent_object* record, persistent_object* entry,
                            std::uint32_t bits) {
    // Comes first because it also makes sure that entry_class is defined before the entry is
    // compared with it.
    record_check(record, __FILE__, __LINE__);
    require_live(entry, __FILE__, __LINE__);
    if (entry->class_id != modelfile_state.entry_class)
        report_error_code(__FILE__, __LINE__, STORE_WRONG_CLASS, "%s is no directory entry",
                          class_name(entry->class_id));
    const std::uint32_t state = object_words(entry)[ARCHIVE_ENTRY_STATE];
    // Bits are only ever added, and the word is written only when one is missing: state 01 with
    // bits 10 becomes 11, and the same call again writes nothing.
    if ((state & bits) != bits) object_word_set(entry, ARCHIVE_ENTRY_STATE, state | bits);
}

void archive_entry_register(persistent_object* record, persistent_object* entry) {
    entry_state_add(record, entry, ARCHIVE_ENTRY_OWN_SECTION);
}

void archive_entry_mark_read(persistent_object* record, persistent_object* entry) {
    entry_state_add(record, entry, ARCHIVE_ENTRY_READ);
}

// Calls visit with every entry of the record's directory in order until it answers true.
template <typename Visit>
static persistent_object* entries_find(persistent_object* record, Visit&& visit) {
    record_check(record, __FILE__, __LINE__);
    const std::int32_t count = attr_array_count(record, modelfile_state.directory_key);
    for (std::int32_t index = 0; index < count; ++index) {
        // A directory slot whose object is gone gives null and is passed over, so visit sees live
        // entries only.
        persistent_object* entry =
            object_at_checked(attr_list_get(record, modelfile_state.directory_key, index));
        if (entry != nullptr && visit(object_words(entry))) return entry;
    }
    return nullptr;
}

// Matches the handle kept in the object's stood_for_handle_key attribute, not the handle the
// object itself holds.
persistent_object* archive_entry_for_object(persistent_object* record, persistent_object* object) {
    require_live(object, __FILE__, __LINE__);
    const std::uint32_t handle = attr_handle_get(object, stood_for_handle_key);
    // Without this return an entry whose owner word is 0 would match an object that has no such
    // handle.
    if (handle == 0) return nullptr;
    return entries_find(record, [handle](const std::uint32_t* words) {
        return words[ARCHIVE_ENTRY_OWNER] == handle;
    });
}

// Gives the first match in directory order. Entries that archive_entry_register has not marked are
// ignored even when their kind fits.
persistent_object* archive_entry_of_kind(persistent_object* record, std::int32_t kind) {
    return entries_find(record, [kind](const std::uint32_t* words) {
        return (words[ARCHIVE_ENTRY_STATE] & ARCHIVE_ENTRY_OWN_SECTION) != 0 &&
               words[ARCHIVE_ENTRY_KIND] == static_cast<std::uint32_t>(kind);
    });
}

// ---- The header ---------------------------------------------------------------------------------

void model_file_header_set(persistent_object* record, const std::int16_t* units,
                           std::int32_t count) {
    record_check(record, __FILE__, __LINE__);
    // A count below 0 becomes 0 and one above the header size is cut to it, so the copy below
    // stays inside the header object.
    count = std::clamp(count, 0, MODEL_FILE_HEADER_UNITS);
    persistent_object* header = object_ref(record, MODEL_FILE_HEADER);
    // The header is made on first need. It gets the record as its owner and is also named by the
    // record's owned word.
    if (header == nullptr) {
        header = object_create(modelfile_state.header_class);
        object_owner_set(header, record);
        object_word_set(record, MODEL_FILE_HEADER, object_id(header));
    }
    // The words are written directly below, so the barrier has to come first for a rollback to
    // have the old contents.
    object_barrier(header);
    std::uint32_t* words = object_words(header);
    // A header shorter than the full size leaves zeros behind it, not units of the header held
    // before.
    std::memset(words, 0, sizeof(std::uint32_t) * MODEL_HEADER_WORDS);
    // With a count of 0 units is not read and may be null; model_file_header_unit_set relies on
    // this to make a zeroed header.
    if (count > 0)
        std::memcpy(words, units, sizeof(std::int16_t) * static_cast<std::size_t>(count));
}

// Views the header's 32-bit words as 16-bit units, two to a word. The constness is cast away, so
// whoever writes through the pointer must call object_barrier on the header first. Null when the
// record has no header.
static std::int16_t* header_units(const persistent_object* record) {
    const persistent_object* header = object_ref(record, MODEL_FILE_HEADER);
    if (header == nullptr) return nullptr;
    return reinterpret_cast<std::int16_t*>(const_cast<std::uint32_t*>(object_words(header)));
}

static void unit_check(std::int32_t unit) {
    if (unit < 0 || unit >= MODEL_FILE_HEADER_UNITS)
        report_error_code(__FILE__, __LINE__, STORE_BAD_RANGE, "header unit %d", unit);
}

std::int32_t model_file_header_unit(const persistent_object* record, std::int32_t unit) {
    record_check(record, __FILE__, __LINE__);
    unit_check(unit);
    const std::int16_t* units = header_units(record);
    // A record without a header reads as 0 here; the template is not consulted.
    return units == nullptr ? 0 : units[unit];
}

void model_file_header_unit_set(persistent_object* record, std::int32_t unit, std::int32_t value) {
    record_check(record, __FILE__, __LINE__);
    unit_check(unit);
    // From here on the record has a header of its own, so model_file_header_write takes that one
    // and no longer the template.
    if (header_units(record) == nullptr) model_file_header_set(record, nullptr, 0);
    object_barrier(object_ref(record, MODEL_FILE_HEADER));
    // Only the low 16 bits are kept: 70000 is stored as 4464.
    header_units(record)[unit] = static_cast<std::int16_t>(value);
}

// The buffer needs room for MODEL_FILE_HEADER_UNITS units. Answers 1 when the units came from the
// record's own header and 0 when they came from the template.
std::int32_t model_file_header_write(const persistent_object* record, std::int16_t* buffer) {
    record_check(record, __FILE__, __LINE__);
    const std::int16_t* own = header_units(record);
    const std::int16_t* source = own != nullptr ? own : modelfile_state.header_template;
    std::memcpy(buffer, source, sizeof(std::int16_t) * MODEL_FILE_HEADER_UNITS);
    // Version and directory form are set in the buffer alone, whatever the source held; the
    // record's header stays as it was.
    buffer[MODEL_FILE_HEADER_VERSION_UNIT] = MODEL_FILE_VERSION_WRITTEN;
    buffer[MODEL_FILE_HEADER_DIRECTORY_FORM_UNIT] = 1;
    return own != nullptr ? 1 : 0;
}

void model_file_header_template_set(const std::int16_t* units, std::int32_t count) {
    count = std::clamp(count, 0, MODEL_FILE_HEADER_UNITS);
    std::memset(modelfile_state.header_template, 0, sizeof modelfile_state.header_template);
    if (count > 0)
        std::memcpy(modelfile_state.header_template, units,
                    sizeof(std::int16_t) * static_cast<std::size_t>(count));
}

// ---- The store's model files --------------------------------------------------------------------

std::int32_t model_file_count() {
    std::int32_t count = 0;
    std::uint32_t id = 0;
    for (container_next(&id); id != 0; container_next(&id)) ++count;
    return count;
}

// Counts down along the walk: with containers 4 and 7, index 1 passes 4 and answers 7. An index
// past the end gives 0. Each call walks from the start, and the order is that of container_next.
std::uint32_t model_file_at(std::int32_t index) {
    std::uint32_t id = 0;
    for (container_next(&id); id != 0; container_next(&id))
        if (index-- == 0) return id;
    return 0;
}

// The name after the last separator of either kind.
static std::string_view base_of(std::string_view name) {
    // Both separators count, whichever comes last: a/b\c.x gives c.x.
    const std::size_t cut = name.find_last_of("/\\");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// Answers a heap copy of the first loaded name with the same base, for the caller to free, or
// null. With a/part.x loaded, asking for b/part.x gives a/part.x and sets the flag to 1; asking
// for a/part.x gives the same name with the flag at 0. A returned name alone is therefore no
// conflict.
char* model_name_conflict(const char* name, std::uint8_t* conflict_out) {
    *conflict_out = 0;
    if (name == nullptr) return nullptr;
    const std::string_view base = base_of(name);
    std::uint32_t id = 0;
    for (container_next(&id); id != 0; container_next(&id)) {
        const char* held = container_name_peek(id);
        if (held == nullptr || base_of(held) != base) continue;
        *conflict_out = std::strcmp(held, name) != 0 ? 1 : 0;
        return mem_strdup(held);
    }
    return nullptr;
}

// The directory is compared as plain text without its last separator: a/b finds a/b/c.x, but a/b/
// does not. The answer is a heap copy that the caller frees.
char* model_file_name_for_directory(const char* directory) {
    if (directory == nullptr) return nullptr;
    const std::string_view wanted = directory;
    std::uint32_t id = 0;
    for (container_next(&id); id != 0; container_next(&id)) {
        const char* held = container_name_peek(id);
        // Unlike model_name_conflict, this search passes over containers that have no live record.
        if (held == nullptr || model_file_record_of(id) == nullptr) continue;
        const std::string_view name = held;
        const std::size_t cut = name.find_last_of("/\\");
        const std::string_view folder = cut == std::string_view::npos ? "" : name.substr(0, cut);
        if (folder == wanted) return mem_strdup(held);
    }
    return nullptr;
}

void model_file_notify(const char* text) {
    // Has to run before the cached channel is tested, since the first start clears that cache.
    store_init_once();
    if (modelfile_state.notices == nullptr) {
        // Looked up by name first, so that a channel someone else has already made is shared, not
        // made twice.
        modelfile_state.notices = event_channel_by_name(MODEL_FILE_NOTICE_CHANNEL);
        if (modelfile_state.notices == nullptr)
            modelfile_state.notices = event_channel_create(MODEL_FILE_NOTICE_CHANNEL);
    }
    event_send(modelfile_state.notices, text);
}
