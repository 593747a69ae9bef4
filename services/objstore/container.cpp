// Containers of the object store: the table of loaded containers, each described by a stored
// entry object (so that every change of it passes the write barrier and rolls back with the
// marks), its settings and side records, the store's current container, units and the
// session's settings record. Streams and model-file reads and writes are in serial.cpp.
#include "runtime/message_codes.h"
#include "services/objstore/store_internal.h"

#include <algorithm>
#include <cstring>

#include "runtime/heap.h"

using namespace objstore_detail;

namespace {
// Words of a container entry.
constexpr std::int32_t ENTRY_ID = 0;
constexpr std::int32_t ENTRY_VERSION = 1;
constexpr std::int32_t ENTRY_FLAGS = 2;
// This word and the next two hold handles, while the name, settings, side and root words hold
// object ids. The two kinds of number are resolved by different calls, store_handle_object and
// object_at_checked, and can't be swapped.
constexpr std::int32_t ENTRY_OWNER_HANDLE = 3;
constexpr std::int32_t ENTRY_AUX_HANDLE = 4;
constexpr std::int32_t ENTRY_NODE_HANDLE = 5;
constexpr std::int32_t ENTRY_NAME = 6;
constexpr std::int32_t ENTRY_SETTINGS = 7;
constexpr std::int32_t ENTRY_SIDE = 8;
constexpr std::int32_t ENTRY_ROOT = 9;
constexpr std::int32_t ENTRY_CONTEXT_FLAG = 10;

// Bits of the flags word.
constexpr std::uint32_t FLAG_MODIFIED = 1;
constexpr std::uint32_t FLAG_READ_ONLY = 2;
constexpr std::uint32_t FLAG_ACQUIRED = 4;
constexpr std::uint32_t FLAG_RESTORED = 8;  // read back and not yet finished

constexpr std::int32_t SESSION_SETTINGS_WORDS = 137;

struct ContainerState {
    // A removed slot stays in place as 0, so the ids after it keep their meaning. With entries
    // {50, 0, 70}, containers 1 and 3 exist and the next one made gets id 4.
    std::vector<std::uint32_t> entries;  // entry object id by container id - 1; 0 once removed
    // The ids of the containers not removed, in no order: a batch removes each model's container
    // and makes the next one's, and a search by name looks at the loaded ones only.
    std::vector<std::uint32_t> loaded;
    std::uint32_t current = 0;           // the store's current container
    std::int32_t unit_code = 1;          // unit_system_select
    std::uint32_t session_settings = 0;  // object id of the session's settings record
};
}  // namespace
static constinit ContainerState container_state;

namespace objstore_detail {

void containers_start() {
    container_state = {};
}

// Takes back an add only while the container holds the last slot, as the id must equal the table
// size: id 3 needs exactly three slots. Popping the slot lets the next container_create hand out
// the same id again.
void undo_container_add(std::uint32_t container_id) {
    if (container_state.entries.size() != container_id) return;
    container_state.entries.pop_back();
    std::erase(container_state.loaded, container_id);
}

// Puts back the table slot and the place in the loaded list, using the entry id that
// container_remove wrote to the journal, since the slot itself was zeroed. An id outside the table
// changes nothing.
void undo_container_remove(std::uint32_t container_id, std::uint32_t entry_id) {
    if (container_id < 1 || container_id > container_state.entries.size()) return;
    container_state.entries[container_id - 1] = entry_id;
    // The loaded list must hold an id once at most, and a slot put back as 0 is still an empty
    // one.
    if (entry_id != 0 && !container_is_loaded(container_id))
        container_state.loaded.push_back(container_id);
}

std::uint32_t container_newest_loaded() {
    const std::vector<std::uint32_t>& loaded = container_state.loaded;
    // The list is in no order, so its last element need not be the newest; the highest id is,
    // because ids grow with each add.
    return loaded.empty() ? 0 : *std::max_element(loaded.begin(), loaded.end());
}

bool container_is_loaded(std::uint32_t container_id) {
    return container_id != 0 &&
           std::find(container_state.loaded.begin(), container_state.loaded.end(), container_id) !=
               container_state.loaded.end();
}

}  // namespace objstore_detail

// Null stands for id 0, an id past the table and a removed container alike; the queries in this
// file turn it into 0 or null results without an error.
static persistent_object* entry_of(std::uint32_t id) {
    if (id == 0 || id > container_state.entries.size()) return nullptr;
    return object_at_checked(container_state.entries[id - 1]);
}

// Used by the functions that change a container. They use the result without testing it, so they
// rely on report_error_code not coming back for an unknown id.
static persistent_object* entry_checked(std::uint32_t id) {
    persistent_object* entry = entry_of(id);
    if (entry == nullptr)
        report_error_code(__FILE__, __LINE__, STORE_UNKNOWN_CONTAINER, "container %u", id);
    return entry;
}

std::uint32_t objstore_detail::container_entry_id(std::uint32_t id) {
    return object_id(entry_of(id));
}

// An unknown container reads as 0 in every word, so a caller can't tell it from a word that was
// never set.
static std::uint32_t entry_word(std::uint32_t id, std::int32_t word) {
    const persistent_object* entry = entry_of(id);
    return entry == nullptr ? 0 : object_words(entry)[word];
}

// Sets or clears all the bits given in one write, leaving the others alone: clearing 9 in a word
// of 13 leaves 4.
static void flag_put(std::uint32_t id, std::uint32_t flag, bool on) {
    persistent_object* entry = entry_checked(id);
    const std::uint32_t flags = object_words(entry)[ENTRY_FLAGS];
    const std::uint32_t changed = on ? flags | flag : flags & ~flag;
    // A flag that already has the wanted value causes no write, so repeated calls such as
    // container_mark_modified cost nothing at the write barrier.
    if (changed != flags) object_word_set(entry, ENTRY_FLAGS, changed);
}

static bool flag_get(std::uint32_t id, std::uint32_t flag) {
    return (entry_word(id, ENTRY_FLAGS) & flag) != 0;
}

std::uint32_t container_create(const char* name, persistent_object* root) {
    store_init_once();
    if (name == nullptr || name[0] == '\0')
        report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION, "container without a name");
    // Names are unique among loaded containers only, so the name of a removed one can be used
    // again.
    if (container_exists_by_name(name))
        report_error_code(__FILE__, __LINE__, STORE_CONTAINER_EXISTS, "container %s", name);
    if (root != nullptr) require_live(root, __FILE__, __LINE__);
    persistent_object* entry = object_create(container_entry_class);
    persistent_object* text = string_intern(name);
    text->owner = object_id(entry);
    owner_note(text);
    // Counts removed slots too, so an id is used again only after undo_container_add has popped
    // it.
    const auto id = static_cast<std::uint32_t>(container_state.entries.size() + 1);
    container_image_drop(id);  // an image left by a container rolled back under the same id
    // The entry is new and not yet in the table, so its words are filled in place; later changes
    // go through object_word_set.
    std::uint32_t* words = object_words(entry);
    words[ENTRY_ID] = id;
    words[ENTRY_VERSION] = CONTAINER_VERSION_CURRENT;
    words[ENTRY_NAME] = object_id(text);
    words[ENTRY_ROOT] = object_id(root);
    container_state.entries.push_back(object_id(entry));
    container_state.loaded.push_back(id);
    if (journal_active()) journal_record(LOG_CONTAINER_ADD, 0, id);
    return id;
}

void container_remove(std::uint32_t id) {
    persistent_object* entry = entry_checked(id);
    // Taken before the entry is deleted, because the journal record below needs it to fill the
    // slot again.
    const std::uint32_t entry_id = object_id(entry);
    container_image_drop(id);
    // Otherwise store_current_container would go on naming a container that no longer exists.
    if (container_state.current == id) container_state.current = 0;
    model_file_record_drop(id);
    object_delete(entry);
    container_state.entries[id - 1] = 0;
    std::erase(container_state.loaded, id);
    if (journal_active()) journal_record(LOG_CONTAINER_REMOVE, 0, id, entry_id);
    // The model's objects are gone: the next model restored takes their memory and their
    // handles.
    handles_let_go_release();
    arena_trim();
    side_tables_trim();
}

void container_root_set(std::uint32_t id, persistent_object* root) {
    if (root != nullptr) require_live(root, __FILE__, __LINE__);
    object_word_set(entry_checked(id), ENTRY_ROOT, object_id(root));
}

persistent_object* container_root(std::uint32_t id) {
    return object_at_checked(entry_word(id, ENTRY_ROOT));
}

// Climbs to the topmost owner, then looks for the loaded container that claims it, either by its
// root word or by its owner handle. The result is 0 for an invalid object or one that no container
// claims.
std::uint32_t object_container(const persistent_object* object) {
    if (!object_is_valid(object)) return 0;
    const persistent_object* root = object_root_owner(object);
    // An object with no owner above it is itself the top, which is the case when a container's own
    // root is passed in.
    if (root == nullptr) root = object;
    const std::uint32_t root_id = object_id(root);
    for (const std::uint32_t id : container_state.loaded) {
        const persistent_object* entry = entry_of(id);
        if (entry == nullptr) continue;
        if (object_words(entry)[ENTRY_ROOT] == root_id) return id;
        const std::uint32_t owner_handle = object_words(entry)[ENTRY_OWNER_HANDLE];
        // The handle is resolved and the objects compared, since the topmost owner is known here
        // as an object and not by a handle.
        if (owner_handle != 0 && store_handle_object(owner_handle) == root) return id;
    }
    return 0;
}

std::uint32_t handle_container(std::uint32_t handle) {
    return object_container(store_handle_object(handle));
}

void container_rename(std::uint32_t id, const char* name) {
    persistent_object* entry = entry_checked(id);
    if (name == nullptr || name[0] == '\0')
        report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION, "container without a name");
    const std::uint32_t holder = container_by_name(name);
    // Renaming to the name already held is no clash and needs no new text record.
    if (holder == id) return;
    if (holder != 0)
        report_error_code(__FILE__, __LINE__, STORE_CONTAINER_EXISTS, "container %s", name);
    persistent_object* old_text = object_at_checked(object_words(entry)[ENTRY_NAME]);
    persistent_object* text = string_intern(name);
    text->owner = object_id(entry);
    owner_note(text);
    object_word_set(entry, ENTRY_NAME, object_id(text));
    // The old text goes only after the entry points at the new one, so the name word never refers
    // to a deleted record.
    if (old_text != nullptr) object_delete(old_text);
}

// The result points into the stored text record, which container_rename deletes; a caller that
// keeps the name longer should take the copy from container_name.
const char* container_name_peek(std::uint32_t id) {
    return text_record_chars(object_at_checked(entry_word(id, ENTRY_NAME)));
}

// The copy belongs to the caller. Null means the container is unknown or has no name text.
char* container_name(std::uint32_t id) {
    const char* name = container_name_peek(id);
    return name == nullptr ? nullptr : mem_strdup(name);
}

std::int32_t container_version(std::uint32_t id) {
    return static_cast<std::int32_t>(entry_word(id, ENTRY_VERSION));
}

void container_version_set(std::uint32_t id, std::int32_t version) {
    object_word_set(entry_checked(id), ENTRY_VERSION, static_cast<std::uint32_t>(version));
}

// Steps through the containers in rising id order, starting from 0 and ending when the id comes
// back as 0. With entries {50, 0, 70} it gives 1, 3, 0. Since slots don't shift, the container
// just visited may be removed during the walk.
void container_next(std::uint32_t* id) {
    for (std::uint32_t next = *id + 1; next <= container_state.entries.size(); ++next)
        if (entry_of(next) != nullptr) {
            *id = next;
            return;
        }
    *id = 0;
}

std::uint32_t container_by_name(const char* name) {
    if (name == nullptr) return 0;
    for (const std::uint32_t id : container_state.loaded) {
        const char* held = container_name_peek(id);
        if (held != nullptr && std::strcmp(held, name) == 0) return id;
    }
    return 0;
}

std::uint8_t container_exists_by_name(const char* name) {
    return container_by_name(name) != 0 ? 1 : 0;
}

std::uint32_t container_record_handle(std::uint32_t id) {
    persistent_object* root = container_root(id);
    return root == nullptr ? 0 : object_to_handle(root);
}

std::uint32_t container_owner_handle(std::uint32_t id) {
    return entry_word(id, ENTRY_OWNER_HANDLE);
}
void container_owner_handle_set(std::uint32_t id, std::uint32_t handle) {
    object_word_set(entry_checked(id), ENTRY_OWNER_HANDLE, handle);
}
std::uint32_t container_aux_handle(std::uint32_t id) {
    return entry_word(id, ENTRY_AUX_HANDLE);
}
void container_aux_handle_set(std::uint32_t id, std::uint32_t handle) {
    object_word_set(entry_checked(id), ENTRY_AUX_HANDLE, handle);
}
std::uint32_t container_node_handle(std::uint32_t id) {
    return entry_word(id, ENTRY_NODE_HANDLE);
}
void container_node_handle_set(std::uint32_t id, std::uint32_t handle) {
    object_word_set(entry_checked(id), ENTRY_NODE_HANDLE, handle);
}

void container_mark_modified(std::uint32_t id) {
    flag_put(id, FLAG_MODIFIED, true);
}
std::uint8_t container_is_modified(std::uint32_t id) {
    return flag_get(id, FLAG_MODIFIED);
}
void container_modified_clear(std::uint32_t id) {
    flag_put(id, FLAG_MODIFIED, false);
}

// Returns 0 when this call took the container and 1 when it was already taken. It is a single flag
// and not a count, so one container_release frees it however often it was asked for.
std::int32_t container_acquire(std::uint32_t id) {
    // Reports an unknown id at once; flag_get alone would just answer false for it.
    entry_checked(id);
    if (flag_get(id, FLAG_ACQUIRED)) return 1;
    flag_put(id, FLAG_ACQUIRED, true);
    return 0;
}
void container_release(std::uint32_t id) {
    flag_put(id, FLAG_ACQUIRED, false);
}
std::uint8_t container_is_acquired(std::uint32_t id) {
    return flag_get(id, FLAG_ACQUIRED);
}

std::uint8_t container_is_read_only(std::uint32_t id) {
    return flag_get(id, FLAG_READ_ONLY);
}
void container_read_only_set(std::uint32_t id, std::uint8_t read_only) {
    flag_put(id, FLAG_READ_ONLY, read_only != 0);
}

// Only the name is used. A container made here has no root yet, and a null or empty name finds
// nothing and is then reported by container_create.
std::uint32_t container_open_named(const char* name, std::int32_t, std::int32_t, std::uint8_t) {
    const std::uint32_t id = container_by_name(name);
    return id != 0 ? id : container_create(name, nullptr);
}

// Changes nothing; 1 says that the container exists, 0 that it does not.
std::int32_t container_open_finish(std::uint32_t id, std::int32_t, std::int32_t, std::int32_t) {
    return entry_of(id) != nullptr ? 1 : 0;
}

// A record of the entry, made on first use and owned by the entry.
static persistent_object* entry_record(std::uint32_t id, std::int32_t word, class_id cls) {
    persistent_object* entry = entry_checked(id);
    // Asking for the record of a container that lacks one writes to its entry, so
    // container_settings_record and container_side_record are not pure reads.
    if (persistent_object* record = object_at_checked(object_words(entry)[word])) return record;
    persistent_object* record = object_create(cls);
    record->owner = object_id(entry);
    owner_note(record);
    object_word_set(entry, word, object_id(record));
    return record;
}

persistent_object* container_settings_record(std::uint32_t id) {
    return entry_record(id, ENTRY_SETTINGS, settings_record_class);
}

persistent_object* container_side_record(std::uint32_t id) {
    return entry_record(id, ENTRY_SIDE, side_record_class);
}

std::uint32_t store_current_container() {
    return container_state.current;
}

// Gives 0 when the id may be used. Id 0 passes, as it means no container at all.
std::int32_t container_current_refused(std::uint32_t id) {
    return id != 0 && entry_of(id) == nullptr ? CONTEXT_CURRENT_REFUSED : 0;
}
std::int32_t container_second_refused(std::uint32_t id) {
    return id != 0 && entry_of(id) == nullptr ? CONTEXT_SECOND_REFUSED : 0;
}
// Stores the id untested; container_current_refused is the test to make beforehand.
void container_made_current(std::uint32_t id) {
    container_state.current = id;
}

std::int32_t container_context_flag(std::uint32_t id) {
    return static_cast<std::int32_t>(entry_word(id, ENTRY_CONTEXT_FLAG));
}
// The cast to an unsigned word and back keeps negative values: -1 is stored as 0xFFFFFFFF and read
// as -1 again.
void container_context_flag_set(std::uint32_t id, std::int32_t flag) {
    object_word_set(entry_checked(id), ENTRY_CONTEXT_FLAG, static_cast<std::uint32_t>(flag));
}

void objstore_detail::container_restored_note(std::uint32_t id) {
    flag_put(id, FLAG_RESTORED, true);
}

// Covers every container still marked as restored, whatever arguments are passed. A second call
// finds no marks and does nothing.
void restored_model_finish(std::int32_t, std::int32_t) {
    for (std::uint32_t id = 1; id <= container_state.entries.size(); ++id) {
        if (entry_of(id) == nullptr || !flag_get(id, FLAG_RESTORED)) continue;
        // Drops the modified bit together with the mark, so changes made while reading back don't
        // count as edits. The acquired and read-only bits stay.
        flag_put(id, FLAG_RESTORED | FLAG_MODIFIED, false);
    }
}

double container_unit_factor(std::uint32_t id) {
    if (id == 0 || entry_of(id) == nullptr) return 1.0;
    // Reads the word directly, because container_settings_record would create a missing record
    // just to answer a query. No record gives a factor of 1.0.
    const persistent_object* settings = object_at_checked(entry_word(id, ENTRY_SETTINGS));
    return settings != nullptr && object_words(settings)[SETTINGS_UNIT_KIND_WORD] == 1 ? 25.4 : 1.0;
}

// Either output may be null. An object in no container gets 1.0 for both, and the factor is 1.0 or
// 25.4, so the division never meets zero.
void entity_unit_scale_get(std::uint32_t handle, double* factor_out, double* inverse_out) {
    const double factor = container_unit_factor(handle_container(handle));
    if (factor_out != nullptr) *factor_out = factor;
    if (inverse_out != nullptr) *inverse_out = 1.0 / factor;
}

// The code is kept as given and has no part in container_unit_factor, which goes by each
// container's own settings.
void unit_system_select(std::int32_t code) {
    container_state.unit_code = code;
}
std::int32_t unit_system_current() {
    return container_state.unit_code;
}

persistent_object* session_settings_record() {
    store_init_once();
    // The record is looked up by id on each call, so it is made anew if the id no longer leads to
    // an object.
    if (persistent_object* record = object_at_checked(container_state.session_settings))
        return record;
    class_id cls = class_by_name("session_settings");
    // The class may already be defined from an earlier call, so it is searched by name first and
    // defined only when absent.
    if (cls == CLASS_NONE)
        cls = class_define("session_settings", CLASS_NONE, SESSION_SETTINGS_WORDS);
    persistent_object* record = object_create(cls);
    // No container entry owns this record, unlike those from entry_record, so it is made a root of
    // its own.
    object_make_root(record, nullptr);
    container_state.session_settings = object_id(record);
    return record;
}
