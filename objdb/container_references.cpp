// Cross-container references (container_references.h): the external container records, the
// reference items in them, lookups by container name and the values of reference texts. A
// container name comes from relation texts and model files: it only ever names a loaded container
// or a model file beside the referring one, never a path.
#include "objdb/container_references.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/entity_nodes_visit.h"
#include "app/nodes.h"
#include "archive/restore.h"
#include "entitydb/attachments.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/expressions.h"
#include "model/nodes/item_registry.h"
#include "model/nodes/relation_texts.h"
#include "objdb/containers.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "occurrence/same_owner.h"
#include "runtime/heap.h"
#include "runtime/report.h"

using objdb_inner::word_object;
using objdb_inner::word_object_set;

namespace {
// Ties values in one container to items of other containers. A record holds external records named
// after the other containers, and each of these lists reference items whose value copies a target
// item or, with the drive flag, is pushed into it. Lookups go from the record to the external
// record, then to its references, and last to the loaded container. When a target is lost its word
// is zeroed and the reference queued here; a refresh then looks for it by name, and a target that
// cannot be found ends as a note on the reference.
struct ReferencesState {
    std::vector<std::uint32_t> refresh;  // handles of the objects queued for a refresh
    class_id hooked = CLASS_NONE;        // the reference class whose hooks are bound
};
// Constant initialisation makes the queue and the hooked class ready before any dynamic
// initialiser runs.
constinit ReferencesState references_state;

// ---- Evaluation of a text in a container's items
struct TextEvaluation {
    persistent_object* record;  // the container whose items the names name
    double value = 0.0;         // the statement's value
};

// Parser callback that supplies the number for one name in a text. A qualified name is tried as a
// reference first and then as an item whose own name has both parts, which is how the definition
// of a drive is stored. A name found neither way aborts with RELATION_NO_SUCH_ITEM;
// item_open_reference and container_reference_create take that error under their guards and answer
// with a code.
void text_name_evaluated(const relation_name* name, double* value, void* user) {
    const auto* evaluation = static_cast<TextEvaluation*>(user);
    const std::string text = name->qualified != 0
                                 ? std::string(name->first) + QUALIFIED_NAME_SEPARATOR + name->last
                                 : std::string(name->last);
    // A qualified name is found through the container's reference when it keeps one, so that
    // the copied value answers while the other container is not loaded.
    const persistent_object* used = nullptr;
    if (name->qualified != 0) {
        std::int32_t status = 0;
        used = reference_target_find(evaluation->record, name->first, name->last, &status);
    }
    if (used == nullptr) used = item_find(evaluation->record, text.c_str());
    if (used == nullptr)
        report_abort_code(__FILE__, __LINE__, RELATION_NO_SUCH_ITEM, "%s", text.c_str());
    *value = object_double(used, ITEM_VALUE);
}

// Each statement overwrites the value, so a text with several statements yields the last one
// reported.
void text_statement_evaluated(std::uint8_t, const relation_name*, std::int32_t, double value,
                              void* user) {
    static_cast<TextEvaluation*>(user)->value = value;
}

// Only the low eight bits of the flags word are read: a word of 0x104 gives 0x04.
std::uint8_t flags_of(const persistent_object* item) {
    return static_cast<std::uint8_t>(object_word(item, ITEM_FLAGS) & 0xFF);
}

// ---- Notes: kept with the object for the user instead of an error, the object marked.
constexpr const char* NOTE_UNRESOLVED = "a reference names an item that is not there: ";
constexpr const char* NOTE_CONFLICT = "a reference cannot drive its target: ";
constexpr const char* NOTE_CYCLE = "a reference drives a circle of items: ";
constexpr const char* NOTE_UNRESOLVED_SECOND = "the reference keeps its last value";
// The fixed texts of the payloads, in their order.
constexpr const char* PAYLOAD_ITEM = "the item";
constexpr const char* PAYLOAD_NOT_IN = "is not in";
constexpr const char* PAYLOAD_UNRESOLVED_END = "; its last value is kept";
constexpr const char* PAYLOAD_CONTAINER = "the container";
constexpr const char* PAYLOAD_CANNOT_DRIVE = "cannot drive";
constexpr const char* PAYLOAD_BECAUSE = "because";

// Whether the container part of a qualified name reads without quotes: letters, digits and '_'.
bool container_name_is_bare(const std::string& qualified) {
    const std::size_t end = qualified.find(QUALIFIED_NAME_SEPARATOR);
    const std::string container = qualified.substr(0, end);
    if (container.empty()) return false;
    for (const char c : container)
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_') return false;
    return true;
}

// A name that no text holds, put in place of a reference to learn whether a text names it.
constexpr const char* REFERENCE_PROBE_NAME = "reference_probe_name";

// Null parts become empty strings, so a container without a name gives a text that starts with the
// separator.
std::string qualified_name(const char* container, const char* item) {
    return std::string(container != nullptr ? container : "") + QUALIFIED_NAME_SEPARATOR +
           (item != nullptr ? item : "");
}

// One text of a note: its message text, its second text, then its payload's texts.
std::string note_text(const reference_note& note) {
    // For container A refused by an item w of B that C drives, the result reads: a reference
    // cannot drive its target: B::w (the target is driven from C): the container "A" cannot drive
    // "B::w" because "its value is kept as C sets it". An empty second text leaves out the
    // brackets, and an empty payload leaves out the last colon.
    std::string text = note.message;
    if (!note.second.empty()) text += " (" + note.second + ")";
    if (!note.payload.empty()) text += ":";
    for (const std::string& part : note.payload) text += " " + part;
    return text;
}

// The note is stored as the text of a listener on the object's own handle. The visit follows, so
// the note is already in place when the object's nodes are visited.
void note_attach(persistent_object* object, const reference_note& note) {
    const std::uint32_t handle = object_to_handle(object);
    change_listener_add(handle, 0, ITEM_NOTE_FLAGS, note_text(note).c_str());
    entity_nodes_visit(handle, 1);
}

// The mask is widened to 32 bits before it is inverted, so clearing touches just the named bits: a
// state of 0x105 with bits 0x04 switched off becomes 0x101.
void state_set(persistent_object* item, std::uint8_t bits, bool on) {
    const std::uint32_t state = object_word(item, ITEM_STATE);
    object_word_set(item, ITEM_STATE, on ? state | bits : state & ~std::uint32_t{bits});
}

// The note of a refused drive: the two texts say who drives the target, when another does.
void reference_drive_refused_note(persistent_object* reference, persistent_object* target) {
    // The driver's name is copied and the allocated string freed at once. A null or empty name
    // means that no driver is known, so the refusal has another cause, such as a lock or different
    // units, and the texts then name no container.
    char* driving = item_driver_container_name(target);
    const std::string driver = driving != nullptr ? driving : "";
    mem_free(driving);
    const std::string first =
        driver.empty() ? "the target cannot be driven" : "the target is driven from " + driver;
    const std::string second =
        driver.empty() ? "its value is kept" : "its value is kept as " + driver + " sets it";
    (void)reference_conflict_note(reference, target, first.c_str(), second.c_str());
}

// The target the reference names while it is live, else null.
persistent_object* live_target(const persistent_object* reference) {
    // The target word can hold a handle whose object has gone, so the object is looked up afresh
    // on each call and its validity tested.
    const std::uint32_t handle = object_word(reference, ITEM_TARGET);
    persistent_object* target = handle != 0 ? store_handle_object(handle) : nullptr;
    return target != nullptr && object_is_valid(target) != 0 ? target : nullptr;
}

// The refresh's steps under its guard; the code of a refused drive.
message_code refresh_guarded(persistent_object* reference, persistent_object* target,
                             bool refresh_pending) {
    message_code code = 0;
    persistent_object* record = object_owner(reference);
    // The target may have been renamed since the last refresh. The reference and the texts that
    // name it are brought into line first, so that the steps after this one work with the current
    // name.
    if (std::strcmp(item_get_name(reference), item_get_name(target)) != 0)
        reference_item_rename(reference, item_get_name(target));
    const std::uint8_t flags = flags_of(reference);
    if ((flags & ITEM_FLAG_DRIVE) != 0) {
        // The drive flag is off during the check. item_driver_find returns the first driving user
        // it meets; with the flag on that could be this reference, which the check accepts, and
        // another driver behind it would go unseen. The flags are put back straight after. If the
        // check raises an error instead, refresh_from restores them.
        object_word_set(reference, ITEM_FLAGS, flags & ~ITEM_FLAG_DRIVE);
        code = reference_drive_check(record, reference, target);
        object_word_set(reference, ITEM_FLAGS, flags);
        if (code != 0) {
            reference_drive_refused_note(reference, target);
        } else {
            state_set(target, ITEM_STATE_DRIVEN, true);
            // Here the value travels from the reference to the target: with 5 in the reference and
            // 7 in the target, the target is redefined to 5. Without the drive flag, in the branch
            // below, the reference would become 7. Nearly equal values are left alone, so a
            // refresh that changes nothing sets off no further update.
            const double value = object_double(reference, ITEM_VALUE);
            if (double_nearly_equal(value, object_double(target, ITEM_VALUE)) == 0) {
                code = reference_drive_apply(record, reference, target, value);
                (void)entity_node_attach(object_to_handle(target), nullptr);
            }
        }
    } else if (double_nearly_equal(object_double(reference, ITEM_VALUE),
                                   object_double(target, ITEM_VALUE)) == 0) {
        item_value_set(reference, object_double(target, ITEM_VALUE));
        (void)entity_node_attach(object_to_handle(reference), nullptr);
    }
    // The search for a circle runs only when the state bit had asked for the refresh, and after
    // the values are in place. An error raised here unwinds to the guard in refresh_from.
    if (refresh_pending) item_use_cycle_check(object_to_handle(reference));
    return code;
}

// Null can mean a refused name, a name unknown to the store or a container whose record is not
// loaded. Where these must be told apart, item_find_in_named_container gives a code for each.
persistent_object* loaded_record_named(const char* container_name) {
    if (!container_name_is_plain(container_name)) return nullptr;
    const std::uint32_t id = container_id_by_name(container_name);
    return id != 0 ? container_by_id(id) : nullptr;
}
}  // namespace

// ---- Notes ------------------------------------------------------------------------------------

std::string message_arg_format(const char* text) {
    // Null is shown as a pair of quotes with nothing between them. Quotes inside the text are not
    // escaped.
    return std::string("\"") + (text != nullptr ? text : "") + "\"";
}

std::vector<std::string> text_list_make(std::initializer_list<std::string> texts) {
    return {texts};
}

void reference_note_attach(persistent_object* object, const reference_note& note) {
    note_attach(object, note);
}

// Builds the note, attaches it and marks the reference as in conflict. The mark has lasting
// effects: item_driver_find no longer counts the reference as a driver, and reference_item_update
// leaves it alone. The first text goes in brackets after the message, the second after the word
// because. The names from container_name_of are allocated, so each is freed once its text has been
// copied.
reference_note reference_conflict_note(persistent_object* reference, persistent_object* target,
                                       const char* text1, const char* text2) {
    char* container = container_name_of(item_container_id(target));
    const std::string target_name = qualified_name(container, item_get_name(target));
    mem_free(container);
    char* own = container_name_of(container_id_of_record(object_owner(reference)));
    reference_note note;
    note.message = NOTE_CONFLICT + target_name;
    note.second = text1 != nullptr ? text1 : "";
    note.payload = text_list_make({PAYLOAD_CONTAINER, message_arg_format(own), PAYLOAD_CANNOT_DRIVE,
                                   message_arg_format(target_name.c_str()), PAYLOAD_BECAUSE,
                                   message_arg_format(text2)});
    mem_free(own);
    note_attach(reference, note);
    state_set(reference, ITEM_STATE_CONFLICT, true);
    return note;
}

// The code of the error that unwound to a guard: a code of the container facility is handled and
// answered, any other goes on. The relation parser raises its errors as aborts, so the texts are
// evaluated under a cleanup guard, which takes both kinds.
message_code container_code_taken() {
    // Call this only after a guard has failed, since it reads the last error. The accepted codes
    // form one range with both ends included. A code outside it is raised again before it is
    // marked handled, so an outer guard still sees the error.
    const message_code code = last_error_code();
    if (code < RELATION_FACILITY || code > CONTAINER_CODES_LAST) error_reraise();
    error_mark_handled();
    return code;
}

class_id reference_item_class() {
    // An item whose value is a copy of its target's and whose target word names it.
    const class_id cls = objdb_inner::class_ensure("reference_item", item_record_class(), 0);
    // The hooks are bound on the first call and again only if the class id has changed. The id is
    // stored before the binding, so a call back into this function from there finds it set and
    // does not bind a second time.
    if (references_state.hooked != cls) {
        references_state.hooked = cls;
        reference_class_hooks_bind(cls);
    }
    return cls;
}

bool container_name_is_plain(const char* name) {
    // bolt.mdl passes, while null, an empty name, sub/bolt.mdl and C:bolt are refused. The callers
    // run this test before the name reaches the store, so a name taken from a model text cannot
    // lead to another folder.
    if (name == nullptr || name[0] == '\0') return false;
    if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr) return false;
    // A drive prefix is a letter and a colon; the qualified names' "::" is not part of a name.
    if (std::strlen(name) >= 2 && name[1] == ':') return false;
    // Two dots are refused anywhere in the name and not just as a path step, so a..b fails as
    // well.
    return std::strstr(name, "..") == nullptr;
}

// ---- Lookup -----------------------------------------------------------------------------------

persistent_object* container_record_of_owner(std::uint32_t owner_handle) {
    // Several containers can be without an owner, so 0 must not match: it would pick an arbitrary
    // one of them. Otherwise the walk starts at container_registry_newest and the first record
    // whose container has this owner wins.
    if (owner_handle == 0) return nullptr;
    for (persistent_object* record = container_registry_newest(); record != nullptr;
         record = word_object(record, CONTAINER_RECORD_NEXT))
        if (container_owner_handle(container_id_of_record(record)) == owner_handle) return record;
    return nullptr;
}

persistent_object* item_find_in_named_container(const char* container_name, const char* item_name,
                                                message_code* code_out) {
    *code_out = 0;
    const char* shown = container_name != nullptr ? container_name : "";
    // A name that is not plain is treated like an unknown one and does not reach the store. On
    // failure the stage reached decides the code: no id gives CONTAINER_UNKNOWN, an id without a
    // record gives CONTAINER_NOT_LOADED, and a record without the item gives
    // CONTAINER_NO_SUCH_ITEM. The container name is kept for the error's text, with null shown as
    // empty.
    const std::uint32_t id =
        container_name_is_plain(container_name) ? container_id_by_name(container_name) : 0;
    persistent_object* record = id != 0 ? container_by_id(id) : nullptr;
    persistent_object* item = record != nullptr ? item_find(record, item_name) : nullptr;
    if (item != nullptr) return item;
    *code_out = id == 0             ? CONTAINER_UNKNOWN
                : record == nullptr ? CONTAINER_NOT_LOADED
                                    : CONTAINER_NO_SUCH_ITEM;
    error_text_keep(shown, id);
    return nullptr;
}

persistent_object* external_container_resolve(const persistent_object* external) {
    // The owner's handle is tried before the name, so the container can still be found when its
    // name no longer matches the stored one. An owner that is missing, a stub, or without a
    // registered record does not end the search; the stored name is tried next.
    const std::uint32_t owner = object_word(external, EXTERNAL_RECORD_OWNER_HANDLE);
    if (owner != 0) {
        const persistent_object* owner_object = store_handle_object(owner);
        if (owner_object != nullptr && object_is_stub(owner_object) == 0)
            if (persistent_object* record = container_record_of_owner(owner)) return record;
    }
    return loaded_record_named(external_container_name(external));
}

persistent_object* external_item_find(const persistent_object* external, const char* item_name) {
    // The reference kept under the external record comes before the item in the other container,
    // so its copied value answers even when that container is not loaded. The result may therefore
    // belong to either record, and callers tell the two apart by the owner, as reference_bind
    // does.
    if (persistent_object* references = word_object(external, EXTERNAL_RECORD_REFERENCES))
        if (persistent_object* reference = objset_find(references, item_name)) return reference;
    persistent_object* referenced = external_container_resolve(external);
    return referenced != nullptr ? item_find(referenced, item_name) : nullptr;
}

persistent_object* external_container_find(const persistent_object* record,
                                           const char* container_name) {
    persistent_object* set = word_object(record, CONTAINER_RECORD_EXTERNALS);
    if (set == nullptr || container_name == nullptr) return nullptr;
    if (persistent_object* found = objset_find(set, container_name)) return found;
    // The name in its other spelling: quoted, or its quotes dropped.
    const std::string name = container_name;
    // A search for "far away.mdl" with its quotes goes on to try far away.mdl, and one for
    // bolt.mdl tries the same name in quotes. The length test keeps a lone quote character from
    // being counted as both ends.
    const bool quoted = name.size() >= 2 && name.front() == '"' && name.back() == '"';
    const std::string other = quoted ? name.substr(1, name.size() - 2) : '"' + name + '"';
    return objset_find(set, other.c_str());
}

persistent_object* reference_target_find(persistent_object* record, const char* container_name,
                                         const char* item_name, std::int32_t* status) {
    // An existing external record settles the answer: if it does not lead to the item, the
    // containers are not searched again by name. Status 0 means found. Status 2 means not found
    // through an external record, or a container that is not loaded. Status 1 means an unknown
    // container, or a loaded one without the item.
    if (const persistent_object* external = external_container_find(record, container_name)) {
        persistent_object* found = external_item_find(external, item_name);
        *status = found != nullptr ? 0 : 2;
        return found;
    }
    message_code code = 0;
    persistent_object* found = item_find_in_named_container(container_name, item_name, &code);
    *status = code == 0 ? 0 : code == CONTAINER_NOT_LOADED ? 2 : 1;
    return found;
}

std::int32_t reference_exists(persistent_object* record, const char* container_name,
                              const char* item_name, persistent_object** reference_out) {
    *reference_out = nullptr;
    // Looks only at what the record already holds and creates nothing. A missing external record,
    // a missing set and a missing reference all give 0 with a null result.
    const persistent_object* external = external_container_find(record, container_name);
    persistent_object* references =
        external != nullptr ? word_object(external, EXTERNAL_RECORD_REFERENCES) : nullptr;
    if (references == nullptr) return 0;
    *reference_out = objset_find(references, item_name);
    return *reference_out != nullptr ? 1 : 0;
}

// ---- Creation and binding -------------------------------------------------------------------

persistent_object* external_container_create(persistent_object* record,
                                             const char* container_name) {
    // Without the relation state the call aborts before anything is made. The name is tested next,
    // so an external record made here cannot carry a path.
    if (relation_state_get() == 0)
        report_abort_code(__FILE__, __LINE__, CONTAINER_REGISTRY_UNSET, "%s", container_name);
    if (!container_name_is_plain(container_name))
        report_abort_code(__FILE__, __LINE__, CONTAINER_UNKNOWN, "%s",
                          container_name != nullptr ? container_name : "");
    persistent_object* external = object_create(external_container_record_class());
    object_owner_set(external, record);
    // The name is set before the insert because the set is searched by it. A container that is not
    // loaded is no error: the external record is made without a link and resolved by name later.
    // Its reference set must exist before reference_item_create can insert into it.
    external_container_name_set(external, container_name);
    if (persistent_object* referenced = loaded_record_named(container_name))
        external_container_link(external, referenced);
    (void)objset_insert(word_object(record, CONTAINER_RECORD_EXTERNALS), external);
    item_reference_set_create(external);
    return external;
}

void external_container_link(persistent_object* external, persistent_object* referenced) {
    // The owner word lets external_container_resolve find the container without its name, and the
    // attachment ties the external record to that owner. For a container without an owner the word
    // is 0 and no attachment is made, so only the name leads to it.
    const std::uint32_t owner = container_owner_handle(container_id_of_record(referenced));
    object_word_set(external, EXTERNAL_RECORD_OWNER_HANDLE, owner);
    if (owner != 0) attachment_add(object_to_handle(external), owner);
}

persistent_object* reference_item_create(persistent_object* record, persistent_object* external,
                                         persistent_object* target) {
    if (relation_state_get() == 0)
        report_abort_code(__FILE__, __LINE__, CONTAINER_REGISTRY_UNSET, "%s",
                          item_get_name(target));
    // The reference starts with the target's name and value. Its owner is the record, not the
    // external record whose set lists it. Target word and attachment belong together: the word
    // says which item is meant, and the attachment places the reference among the target's users,
    // where reference_dependants_notify meets it.
    persistent_object* reference = object_create(reference_item_class());
    object_owner_set(reference, record);
    item_value_set(reference, object_double(target, ITEM_VALUE));
    item_name_set(reference, item_get_name(target));
    const std::uint32_t target_handle = object_to_handle(target);
    object_word_set(reference, ITEM_TARGET, target_handle);
    attachment_add(object_to_handle(reference), target_handle);
    (void)objset_insert(word_object(external, EXTERNAL_RECORD_REFERENCES), reference);
    return reference;
}

persistent_object* reference_item_get_or_create(persistent_object* record,
                                                const char* container_name,
                                                persistent_object* target) {
    // All uses of one target name under one container share a single reference. The search accepts
    // either spelling of the container name, so a quoted use does not create a second external
    // record.
    persistent_object* external = external_container_find(record, container_name);
    if (external == nullptr) external = external_container_create(record, container_name);
    persistent_object* references = word_object(external, EXTERNAL_RECORD_REFERENCES);
    if (persistent_object* reference = objset_find(references, item_get_name(target)))
        return reference;
    return reference_item_create(record, external, target);
}

persistent_object* reference_item_external(persistent_object* reference) {
    persistent_object* record = object_owner(reference);
    persistent_object* externals =
        record != nullptr ? word_object(record, CONTAINER_RECORD_EXTERNALS) : nullptr;
    // The external record is found by searching the reference sets of all external records of the
    // owner. The test is by identity and not by name, since two containers may both have an item
    // called width. The array is freed before a failure is reported.
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    if (externals != nullptr) objset_to_array(externals, &count, &members);
    persistent_object* found = nullptr;
    for (std::int32_t at = 0; at < count && found == nullptr; ++at) {
        persistent_object* references = word_object(members[at], EXTERNAL_RECORD_REFERENCES);
        if (references != nullptr && objset_contains(references, reference) != 0)
            found = members[at];
    }
    mem_free(members);
    if (found == nullptr)
        report_error(__FILE__, __LINE__, "reference %s is in no external record",
                     item_get_name(reference));
    return found;
}

persistent_object* reference_item_find(persistent_object* record, const char* container_name,
                                       const char* item_name) {
    // The strict counterpart of reference_exists: a missing external record or reference is
    // reported as an error, so this is for callers who know that the reference is there.
    const persistent_object* external = external_container_find(record, container_name);
    if (external == nullptr)
        report_error(__FILE__, __LINE__, "no external container record of %s", container_name);
    persistent_object* reference =
        objset_find(word_object(external, EXTERNAL_RECORD_REFERENCES), item_name);
    if (reference == nullptr)
        report_error(__FILE__, __LINE__, "no reference of %s in %s", item_name, container_name);
    return reference;
}

message_code reference_bind(persistent_object* object, const char* container_name,
                            const char* item_name, persistent_object** reference_out) {
    *reference_out = nullptr;
    // The object only serves to find the container in which the name is used; the attachment of
    // the object to the reference is left to the caller.
    persistent_object* record = container_by_id(item_container_id(object));
    if (record == nullptr) return CONTAINER_NOT_LOADED;
    std::int32_t status = 0;
    persistent_object* target = reference_target_find(record, container_name, item_name, &status);
    if (target == nullptr) {
        const std::string qualified =
            std::string(container_name) + QUALIFIED_NAME_SEPARATOR + item_name;
        error_text_keep(qualified.c_str(), container_id_of_record(record));
        return RELATION_NO_SUCH_ITEM;
    }
    // Another owner means that the item was found in the other container, so a reference of the
    // record's own has to stand for it. If the record is the owner there are two cases: a
    // reference made earlier is returned as it is, and a plain item, named through its own
    // container, is refused with CONTAINER_OWN_REFERENCE.
    if (object_owner(target) != record) {
        *reference_out = reference_item_get_or_create(record, container_name, target);
        return 0;
    }
    if (class_is_a(target->class_id, reference_item_class()) != 0) {
        *reference_out = target;
        return 0;
    }
    error_text_keep(container_name, container_id_of_record(record));
    return CONTAINER_OWN_REFERENCE;
}

void reference_release(persistent_object* object, const char* container_name,
                       const char* item_name) {
    persistent_object* record = container_by_id(item_container_id(object));
    if (record == nullptr) return;
    persistent_object* reference = reference_item_find(record, container_name, item_name);
    // A driving reference stays even without users, because it holds the value its target is to
    // take; reference_drive_clear ends that. Any other reference goes once nothing is attached to
    // it. The user's own attachment must therefore be removed before this call, or the reference
    // stays.
    if ((flags_of(reference) & ITEM_FLAG_DRIVE) != 0) return;
    if (attachment_count(object_to_handle(reference)) == 0)
        reference_item_delete(record, container_name, reference);
}

void reference_item_delete(persistent_object* record, const char* container_name,
                           persistent_object* reference) {
    persistent_object* external = external_container_find(record, container_name);
    if (external == nullptr)
        report_error(__FILE__, __LINE__, "no external container record of %s", container_name);
    // Handle and target are read before anything is taken apart. The reference lets go of its
    // target and leaves the set before object_delete, so the set does not hold a deleted object.
    // The attachment may have been removed earlier, by reference_item_detach for example, hence
    // the test.
    const std::uint32_t handle = object_to_handle(reference);
    const std::uint32_t target = object_word(reference, ITEM_TARGET);
    if (target != 0 && attachment_has(handle, target) != 0) attachment_remove(handle, target);
    entity_nodes_visit(handle, 0);
    persistent_object* references = word_object(external, EXTERNAL_RECORD_REFERENCES);
    (void)objset_remove(references, reference);
    object_delete(reference);
    // Remaining references keep the external record alive. When the last one goes, the external
    // record leaves the record's set, gives up its attachment to the owner and is deleted too, so
    // callers must not use a pointer to it afterwards.
    if (objset_count(references) != 0) return;
    (void)objset_remove(word_object(record, CONTAINER_RECORD_EXTERNALS), external);
    const std::uint32_t external_handle = object_to_handle(external);
    const std::uint32_t owner = object_word(external, EXTERNAL_RECORD_OWNER_HANDLE);
    if (owner != 0 && attachment_has(external_handle, owner) != 0)
        attachment_remove(external_handle, owner);
    entity_nodes_visit(external_handle, 1);
    object_delete(external);
}

persistent_object* item_driver_find(persistent_object* item) {
    // An item whose handle is 0 cannot be named by a target word, so it has no driver. A user
    // counts as the driver only if it is a reference item whose target word names this item, with
    // the drive flag set and no conflict. A refused reference thus does not block others, although
    // its flag is still on. The first match ends the search.
    const std::uint32_t handle = object_handle_peek(item);
    if (handle == 0) return nullptr;
    persistent_object** users = nullptr;
    const std::int32_t count = item_users_get(item, &users);
    const class_id reference = reference_item_class();
    persistent_object* found = nullptr;
    for (std::int32_t at = 0; at < count && found == nullptr; ++at)
        if (users[at]->class_id == reference && object_word(users[at], ITEM_TARGET) == handle &&
            (flags_of(users[at]) & ITEM_FLAG_DRIVE) != 0 &&
            (object_word(users[at], ITEM_STATE) & ITEM_STATE_CONFLICT) == 0)
            found = users[at];
    mem_free(users);
    return found;
}

message_code reference_drive_check(persistent_object* record, persistent_object* reference,
                                   persistent_object* target) {
    // The tests run in a fixed order and the first failure decides the code: a lock, another
    // driver, different units, another owner. The items are not changed. For a lock the target's
    // qualified name is kept for the error's text, and for a driver the name of its container.
    const std::uint32_t here = container_id_of_record(record);
    const std::uint32_t there = item_container_id(target);
    if (item_lock_get(target) != 0) {
        char* container = container_name_of(there);
        const std::string full = std::string(container != nullptr ? container : "") +
                                 QUALIFIED_NAME_SEPARATOR + item_get_name(target);
        mem_free(container);
        error_text_keep(full.c_str(), here);
        return CONTAINER_TARGET_LOCKED;
    }
    if (persistent_object* driver = item_driver_find(target)) {
        const bool driven_here = object_owner(driver) == record;
        // A null reference asks whether a new drive may start, so any driver is an obstacle:
        // ITEM_NAME_TAKEN if this record already drives the target, CONTAINER_ITEM_DRIVEN if
        // another one does. With a reference given, finding that same reference is fine, and any
        // other driver gives CONTAINER_ITEM_DRIVEN.
        if (reference == nullptr || driver != reference) {
            char* container = container_name_of(item_container_id(driver));
            error_text_keep(container != nullptr ? container : "", here);
            mem_free(container);
            return reference == nullptr && driven_here ? ITEM_NAME_TAKEN
                                                       : CONTAINER_ITEM_DRIVEN;
        }
    }
    if (entity_unit_kind(here) != entity_unit_kind(there)) return CONTAINER_OTHER_UNITS;
    if (same_owner(container_owner_handle(here), container_owner_handle(there)) == 0)
        return CONTAINER_OTHER_OWNER;
    return 0;
}

namespace {
// The value's text, as every value text of the containers is written.
std::string value_text(double value) {
    // format_two_values takes the double as two 32-bit words. memcpy is a defined way to read its
    // bits as integers, and the assertion stops the build where the sizes differ.
    std::uint32_t words[2];
    static_assert(sizeof words == sizeof value);
    std::memcpy(words, &value, sizeof words);
    char text[VALUE_TEXT_SIZE];
    (void)format_two_values(words[0], words[1], text);
    return text;
}

// The target's container marked for an update, unless its model file is flagged.
void target_update_mark(const persistent_object* target) {
    const std::uint32_t container = item_container_id(target);
    if (entity_flags_has_100080(container) != 0) return;
    char* name = container_name_of(container);
    if (name != nullptr) (void)name_object_get_or_create(name);
    mem_free(name);
}
}  // namespace

message_code reference_drive_apply(persistent_object* record, persistent_object* reference,
                                   persistent_object* target, double value) {
    // The check comes first, so a refused drive leaves the target's text and value as they were.
    // The container is marked only once the redefinition has succeeded.
    if (const message_code code = reference_drive_check(record, reference, target)) return code;
    if (const message_code code = item_redefine(target, value_text(value).c_str(), /*notify=*/1))
        return code;
    target_update_mark(target);
    return 0;
}

persistent_object* reference_drive_create(persistent_object* record, const char* container_name,
                                          const char* item_name, double value) {
    message_code code = 0;
    // The search goes to the loaded container itself and passes over the record's own references,
    // since a drive needs the real item and not a copied value. Failures are raised as aborts
    // because the return value has no place for a code.
    persistent_object* target = item_find_in_named_container(container_name, item_name, &code);
    if (target == nullptr)
        report_abort_code(__FILE__, __LINE__, code, "%s%s%s", container_name,
                          QUALIFIED_NAME_SEPARATOR, item_name);
    if (object_owner(target) == record)
        report_abort_code(__FILE__, __LINE__, CONTAINER_OWN_REFERENCE, "%s", container_name);
    if ((code = reference_drive_check(record, nullptr, target)) != 0)
        report_abort_code(__FILE__, __LINE__, code, "%s", item_name);
    // This has to be worked out before item_set_reference writes the value. Afterwards the two
    // would agree, and the container would not be marked for the change.
    const bool changed = double_nearly_equal(object_double(target, ITEM_VALUE), value) == 0;
    if ((code = item_set_reference(item_container_id(target), target, value_text(value).c_str())) !=
        0)
        report_abort_code(__FILE__, __LINE__, code, "%s", item_name);
    persistent_object* reference = reference_item_get_or_create(record, container_name, target);
    // The driven mark must come after the write above: item_set_reference refuses a marked item of
    // its own container with CONTAINER_DRIVEN_ELSEWHERE, so an earlier mark would block the first
    // value.
    object_word_set(reference, ITEM_FLAGS, flags_of(reference) | ITEM_FLAG_DRIVE);
    state_set(target, ITEM_STATE_DRIVEN, true);
    if (changed) target_update_mark(target);
    return reference;
}

message_code reference_drive_update(persistent_object* record, const char* container_name,
                                    const char* item_name, double value) {
    persistent_object* reference = reference_item_find(record, container_name, item_name);
    // The reference takes the value first, so it is kept when the container is not loaded or not
    // known. The answer is then 0, and a later refresh can push the value to the target. A loaded
    // container without the item is another matter and aborts.
    item_value_set(reference, value);
    message_code code = 0;
    persistent_object* target = item_find_in_named_container(container_name, item_name, &code);
    if (code == CONTAINER_NOT_LOADED || code == CONTAINER_UNKNOWN) {
        if (container_name_is_plain(container_name))
            (void)name_object_get_or_create(container_name);
        return 0;
    }
    if (target == nullptr)
        report_abort_code(__FILE__, __LINE__, code, "%s%s%s", container_name,
                          QUALIFIED_NAME_SEPARATOR, item_name);
    return reference_drive_apply(record, reference, target, value);
}

// The refresh; a reference aimed again by name just now is not aimed again, so that a target of
// another kind than a plain item cannot send the two back and forth.
static message_code refresh_from(persistent_object* reference, bool may_resolve) {
    // The flags are saved because refresh_guarded switches the drive flag off for a moment, and an
    // error could unwind it in between. The refresh bit is read and cleared at the start, so a
    // refresh asked for while this one runs is not wiped out at its end.
    const std::uint8_t flags = flags_of(reference);
    const bool refresh_pending = (object_word(reference, ITEM_STATE) & ITEM_STATE_REFRESH) != 0;
    state_set(reference, ITEM_STATE_REFRESH, false);
    persistent_object* target = live_target(reference);
    // A reference without a live plain item as its target is aimed again by name.
    if (may_resolve && (target == nullptr || target->class_id != item_record_class() ||
                        (flags_of(target) & ITEM_FLAG_VALUE_ITEM) != 0))
        if (reference_item_resolve(object_to_handle(reference)) == 1) return 0;
    // Read again because the resolve may have given the reference another target. A reference that
    // still has none keeps its last value, and the answer is 0.
    target = live_target(reference);
    if (target == nullptr) return 0;
    message_code code = 0;
    // A normal end returns the drive's code, a refusal included, whose note is already attached.
    // Everything below deals with an error that unwound out of the steps.
    if (guard_cleanup([&] { code = refresh_guarded(reference, target, refresh_pending); }))
        return code;
    code = last_error_code();
    error_mark_handled();
    object_word_set(reference, ITEM_FLAGS, flags);
    // Only a circle of uses is turned into a note here; any other code is reported as an error.
    if (code != RELATION_CIRCULAR_USE)
        report_error_code(__FILE__, __LINE__, code, "reference %s", item_get_name(reference));
    const persistent_object* external = reference_item_external(reference);
    reference_note note;
    note.message =
        NOTE_CYCLE + qualified_name(external_container_name(external), item_get_name(reference));
    note.second = message_text_for_code(code);
    note_attach(reference, note);
    return code;
}

message_code reference_item_refresh(persistent_object* reference) {
    return refresh_from(reference, /*may_resolve=*/true);
}

std::uint8_t reference_item_resolve(std::uint32_t reference_handle) {
    persistent_object* reference = store_handle_object(reference_handle);
    // The search goes by the reference's own name, so a target renamed while the tie was broken is
    // not found. An answer of 1 means that nothing is left to do, which covers both a clean
    // refresh and an unresolved reference with its note. An answer of 0 means that the refresh
    // came back with a code.
    persistent_object* external = reference_item_external(reference);
    persistent_object* referenced = external_container_resolve(external);
    persistent_object* target =
        referenced != nullptr
            ? objset_find(word_object(referenced, CONTAINER_RECORD_ITEMS), item_get_name(reference))
            : nullptr;
    if (target != nullptr) {
        const std::uint32_t target_handle = object_to_handle(target);
        object_word_set(reference, ITEM_TARGET, target_handle);
        if (attachment_has(reference_handle, target_handle) == 0)
            attachment_add(reference_handle, target_handle);
        // The bit makes the refresh include the search for a circle, which is needed because the
        // target just found may lead back to this reference.
        state_set(reference, ITEM_STATE_REFRESH, true);
        return refresh_from(reference, /*may_resolve=*/false) == 0 ? 1 : 0;
    }
    const char* container = external_container_name(external);
    reference_note note;
    note.message = NOTE_UNRESOLVED + qualified_name(container, item_get_name(reference));
    note.second = NOTE_UNRESOLVED_SECOND;
    note.payload =
        text_list_make({PAYLOAD_ITEM, message_arg_format(item_get_name(reference)), PAYLOAD_NOT_IN,
                        message_arg_format(container), PAYLOAD_UNRESOLVED_END});
    note_attach(reference, note);
    // Without a target there is nothing to drive, so a driving reference is marked as in conflict
    // and reference_item_update passes it over. One that only copies gets no mark and keeps its
    // last value.
    if ((flags_of(reference) & ITEM_FLAG_DRIVE) != 0)
        state_set(reference, ITEM_STATE_CONFLICT, true);
    return 1;
}

void reference_item_update(persistent_object* reference) {
    const std::uint32_t state = object_word(reference, ITEM_STATE);
    if ((state & (ITEM_STATE_CONFLICT | ITEM_STATE_UNRESOLVED)) != 0) return;
    // A target word of 0 is what reference_target_lost leaves behind, and it calls for a search by
    // name. A word that is set but leads to no live object changes nothing here.
    if (object_word(reference, ITEM_TARGET) == 0) {
        (void)reference_item_refresh(reference);
        return;
    }
    persistent_object* target = live_target(reference);
    if (target == nullptr) return;
    const double value = object_double(reference, ITEM_VALUE);
    const double target_value = object_double(target, ITEM_VALUE);
    if (double_nearly_equal(value, target_value) != 0) return;
    // A driving reference pushes its own value and is itself left unchanged. If the push is
    // refused, the conflict mark set with the note makes later updates stop at the top of this
    // method.
    if ((flags_of(reference) & ITEM_FLAG_DRIVE) != 0) {
        if (const message_code code =
                reference_drive_apply(object_owner(reference), reference, target, value)) {
            const char* text = message_text_for_code(code);
            (void)reference_conflict_note(reference, target, text, text);
        }
        return;
    }
    // Value and text change together, and the touch comes last, when both agree. The double takes
    // two words, ITEM_VALUE and the one after it.
    item_value_set(reference, target_value);
    char text[VALUE_TEXT_SIZE];
    (void)format_two_values(object_word(reference, ITEM_VALUE),
                            object_word(reference, ITEM_VALUE + 1), text);
    item_text_set(reference, text);
    item_touch(reference);
}

void reference_drive_clear(persistent_object* record, const char* container_name,
                           const char* item_name) {
    persistent_object* reference = reference_item_find(record, container_name, item_name);
    // With the flag gone, item_driver_find no longer counts this reference as the target's driver.
    object_word_set(reference, ITEM_FLAGS, flags_of(reference) & ~ITEM_FLAG_DRIVE);
    // A reference in conflict may not be the one that drives the target, so the driven mark is
    // then left for the real driver. A locked target loses the mark in either case, since
    // reference_drive_check refuses every drive of a locked item.
    if (persistent_object* target = live_target(reference))
        if (item_lock_get(target) != 0 ||
            (object_word(reference, ITEM_STATE) & ITEM_STATE_CONFLICT) == 0)
            state_set(target, ITEM_STATE_DRIVEN, false);
    if (attachment_count(object_to_handle(reference)) == 0)
        reference_item_delete(record, container_name, reference);
}

namespace {
void tag_collect(std::uint32_t tag, std::int32_t, void* list) {
    static_cast<std::vector<std::uint32_t>*>(list)->push_back(tag);
}
}  // namespace

void reference_dependants_notify(persistent_object* reference) {
    if ((flags_of(reference) & ITEM_FLAG_DRIVE) == 0) return;
    persistent_object* target = live_target(reference);
    if (target == nullptr) return;
    const std::uint32_t own = object_to_handle(reference);
    const class_id reference_class = reference_item_class();
    std::vector<std::uint32_t> users;
    // The handles are gathered first and worked through afterwards, so attaching nodes cannot
    // disturb the walk over the attachments.
    attachment_each(object_to_handle(target), tag_collect, &users);
    for (const std::uint32_t tag : users) {
        // The driving reference is the source of the change and is not told about it. References
        // in conflict are passed over as well, since reference_item_update would not act on them.
        if (tag == own) continue;
        const persistent_object* user = store_handle_object(tag);
        if (user != nullptr && class_is_a(user->class_id, reference_class) != 0 &&
            (object_word(user, ITEM_STATE) & ITEM_STATE_CONFLICT) != 0)
            continue;
        (void)entity_node_attach(tag, nullptr);
    }
}

void reference_item_detach(persistent_object* reference) {
    // Breaks the ties without deleting anything. The target word stays set, which lets live_target
    // still find the target after the attachment has gone, so that its driven mark can be cleared.
    const std::uint32_t handle = object_to_handle(reference);
    const std::uint32_t target_handle = object_word(reference, ITEM_TARGET);
    if (target_handle != 0 && attachment_has(handle, target_handle) != 0)
        attachment_remove(handle, target_handle);
    if ((flags_of(reference) & ITEM_FLAG_DRIVE) != 0)
        if (persistent_object* target = live_target(reference))
            state_set(target, ITEM_STATE_DRIVEN, false);
}

void external_container_detach(persistent_object* external) {
    persistent_object* references = word_object(external, EXTERNAL_RECORD_REFERENCES);
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    if (references != nullptr) objset_to_array(references, &count, &members);
    // Each reference gives up its target, and with it the driven mark, before the external record
    // gives up its owner. The set and its members stay as they are.
    for (std::int32_t at = 0; at < count; ++at) reference_item_detach(members[at]);
    mem_free(members);
    const std::uint32_t handle = object_to_handle(external);
    const std::uint32_t owner = object_word(external, EXTERNAL_RECORD_OWNER_HANDLE);
    if (owner != 0 && attachment_has(handle, owner) != 0) attachment_remove(handle, owner);
}

void reference_target_lost(persistent_object* object, persistent_object* attached) {
    const std::uint32_t handle = object_to_handle(object);
    // The lost object may be null, in which case there is no attachment to remove but the word is
    // still zeroed. That zero makes the next refresh go by name, and the queue below records that
    // one is due. Only reference items and external records are accepted; another class is
    // reported as an error.
    if (attached != nullptr) {
        const std::uint32_t address = object_to_handle(attached);
        if (attachment_has(handle, address) != 0) attachment_remove(handle, address);
    }
    if (class_is_a(object->class_id, reference_item_class()) != 0)
        object_word_set(object, ITEM_TARGET, 0);
    else if (class_is_a(object->class_id, external_container_record_class()) != 0)
        object_word_set(object, EXTERNAL_RECORD_OWNER_HANDLE, 0);
    else
        report_error(__FILE__, __LINE__, "an object of class %s lost no reference",
                     class_name(object->class_id));
    reference_refresh_queue(object);
}

void reference_refresh_queue(persistent_object* object) {
    // The state bit is set on reference items only; an external record is queued by its handle
    // alone. The queue holds handles and not pointers, so an object deleted in the meantime leaves
    // no dangling pointer in it. The search keeps each handle in the queue once, at the place of
    // its first request.
    if (class_is_a(object->class_id, reference_item_class()) != 0)
        state_set(object, ITEM_STATE_REFRESH, true);
    const std::uint32_t handle = object_to_handle(object);
    std::vector<std::uint32_t>& queued = references_state.refresh;
    if (std::find(queued.begin(), queued.end(), handle) == queued.end()) queued.push_back(handle);
}

const std::vector<std::uint32_t>& reference_refresh_set() {
    return references_state.refresh;
}

std::vector<std::uint32_t> reference_refresh_take() {
    std::vector<std::uint32_t> taken;
    // The swap empties the queue in one step. Handles queued while the caller works through the
    // list land in the new queue and wait for the next call.
    taken.swap(references_state.refresh);
    return taken;
}

void reference_notify_by_text(persistent_object* record, const char* qualified_name) {
    std::string container;
    std::string item;
    // The parameter hides the helper function of the same name within this method. A text that
    // matches no reference of the record is ignored.
    qualified_name_split(qualified_name, &container, &item);
    persistent_object* reference = nullptr;
    if (reference_exists(record, container.c_str(), item.c_str(), &reference) != 0)
        (void)entity_node_attach(object_to_handle(reference), nullptr);
}

void reference_texts_rewrite(persistent_object* external, persistent_object* reference,
                             const char* text, std::int32_t mode) {
    const char* container = external_container_name(external);
    // The old name is built before anything changes, because all later searches go by it. For
    // container a and item w, mode 0 with the text b gives b::w, mode 1 with the text h gives
    // a::h, and mode 2 puts the text itself in place of the reference. The reference is not
    // renamed here; reference_item_rename does that afterwards.
    const std::string old_name = qualified_name(container, item_get_name(reference));
    std::string new_name;
    switch (mode) {
        case 0:
            new_name = qualified_name(text, item_get_name(reference));
            break;
        case 1:
            new_name = qualified_name(container, text);
            break;
        case 2:
            new_name = text;
            break;
        default:
            report_error(__FILE__, __LINE__, "texts of reference %s rewritten in mode %d",
                         old_name.c_str(), mode);
    }
    persistent_object* record = object_owner(reference);
    if ((flags_of(reference) & ITEM_FLAG_DRIVE) != 0) {
        // A driving reference has a definition in the record, an item whose own name is the
        // qualified name. Mode 2 removes that item. In the other modes it leaves the set, takes
        // the new name and goes back in, because the set is searched by name.
        persistent_object* local = item_find(record, old_name.c_str());
        if (local == nullptr)
            report_error(__FILE__, __LINE__, "drive %s has no definition", old_name.c_str());
        persistent_object* items = word_object(record, CONTAINER_RECORD_ITEMS);
        if (mode == 2) {
            (void)item_remove(0, local);
        } else {
            (void)objset_remove(items, local);
            item_name_set(local, new_name.c_str());
            (void)objset_insert(items, local);
            item_touch(local);
        }
    }
    const std::string other_spelling = qualified_name_requote(old_name.c_str());
    // Either spelling becomes the plain one, quoted only where the container's name cannot stand
    // unquoted (a model file's name with its extension, say).
    const std::string new_text = mode == 2 || container_name_is_bare(new_name)
                                     ? new_name
                                     : qualified_name_requote(new_name.c_str());
    // Everything the loop needs is copied first. reference_release may delete the reference, and
    // its external record too, after which neither of them nor the container's name may be read.
    const std::string container_name = container != nullptr ? container : "";
    const std::string reference_name = item_get_name(reference);
    const std::uint32_t address = object_to_handle(reference);
    const std::uint32_t target_address = object_word(reference, ITEM_TARGET);
    persistent_object** users = nullptr;
    const std::int32_t count = reference_users_get(reference, &users);
    for (std::int32_t at = 0; at < count; ++at) {
        persistent_object* user = users[at];
        const char* before = item_get_string2(user);
        const std::uint32_t owner = item_container_id(user);
        // Each text goes through two substitutions, one for each spelling of the old name, and
        // both end in the same new text. The item's own container is passed along for the text to
        // be read in.
        std::string rewritten = relation_text_substitute(before != nullptr ? before : "", owner,
                                                         old_name.c_str(), new_text.c_str());
        rewritten = relation_text_substitute(rewritten.c_str(), owner, other_spelling.c_str(),
                                             new_text.c_str());
        item_text_set(user, rewritten.c_str());
        item_touch(user);
        if (mode != 2) continue;
        // The user no longer names the reference, which goes with its last user, nor its target.
        const std::uint32_t handle = object_to_handle(user);
        if (attachment_has(handle, address) != 0) attachment_remove(handle, address);
        if (target_address != 0 && attachment_has(handle, target_address) != 0)
            attachment_remove(handle, target_address);
        // The attachments have to be gone by now, because the release deletes the reference only
        // when nothing is attached to it any more.
        reference_release(user, container_name.c_str(), reference_name.c_str());
    }
    mem_free(users);
}

std::int32_t reference_users_get(persistent_object* reference, persistent_object*** users_out) {
    persistent_object** attached = nullptr;
    const std::int32_t attached_count = item_users_get(reference, &attached);
    std::vector<persistent_object*> users(attached, attached + attached_count);
    mem_free(attached);
    // The items of the record whose texts name the reference in either spelling: their uses may
    // be kept on the target itself while its container is loaded.
    persistent_object* record = object_owner(reference);
    // The name as stored and its other spelling are both searched for, since a text may use
    // either.
    const std::string name = qualified_name(
        external_container_name(reference_item_external(reference)), item_get_name(reference));
    const std::string other = qualified_name_requote(name.c_str());
    const std::uint32_t owner = container_id_of_record(record);
    std::int32_t count = 0;
    persistent_object** items = nullptr;
    if (persistent_object* set = word_object(record, CONTAINER_RECORD_ITEMS))
        objset_to_array(set, &count, &items);
    for (std::int32_t at = 0; at < count; ++at) {
        const char* text = item_get_string2(items[at]);
        if (text == nullptr || std::find(users.begin(), users.end(), items[at]) != users.end())
            continue;
        bool names = false;
        // The probe name is put in place of each spelling, and a text that comes back different
        // names the reference. If a text raises an error on the way, the error is marked handled
        // and the item passed over, so one bad text does not stop the search. Items already in the
        // list were skipped above, so no user is added twice.
        if (!guard_cleanup([&] {
                for (const std::string& spelling : {name, other})
                    names = names || relation_text_substitute(text, owner, spelling.c_str(),
                                                              REFERENCE_PROBE_NAME) != text;
            }))
            error_mark_handled();
        if (names) users.push_back(items[at]);
    }
    mem_free(items);
    // The array belongs to the caller, who frees it with mem_free. At least one slot is allocated,
    // so the request is not for 0 bytes when there are no users.
    auto* array = static_cast<persistent_object**>(
        mem_alloc(std::max<std::size_t>(1, users.size()) * sizeof(persistent_object*)));
    std::copy(users.begin(), users.end(), array);
    *users_out = array;
    return static_cast<std::int32_t>(users.size());
}

void reference_text_refresh(persistent_object* item) {
    const char* name = item_get_name(item);
    // Only a name with the separator in it can be the definition of a drive. If the item is called
    // a::w and the live target is now h, the reference is renamed to h, and the rewriting of the
    // texts renames this item to a::h along with it.
    if (name == nullptr || std::strstr(name, QUALIFIED_NAME_SEPARATOR) == nullptr) return;
    std::string container;
    std::string item_name;
    qualified_name_split(name, &container, &item_name);
    persistent_object* reference = nullptr;
    if (reference_exists(object_owner(item), container.c_str(), item_name.c_str(), &reference) ==
            0 ||
        (flags_of(reference) & ITEM_FLAG_DRIVE) == 0)
        return;
    const persistent_object* target = live_target(reference);
    if (target != nullptr && std::strcmp(item_get_name(target), item_name.c_str()) != 0)
        reference_item_rename(reference, item_get_name(target));
}

void reference_item_rename(persistent_object* reference, const char* new_name) {
    persistent_object* external = reference_item_external(reference);
    // The texts are rewritten while the reference still has its old name, since the rewrite reads
    // that name to know what to search for. After that the reference leaves its set, is renamed
    // and goes back in, so that the set finds it under the new name.
    reference_texts_rewrite(external, reference, new_name, 1);
    persistent_object* references = word_object(external, EXTERNAL_RECORD_REFERENCES);
    (void)objset_remove(references, reference);
    item_name_set(reference, new_name);
    (void)objset_insert(references, reference);
}

std::int32_t reference_users_expand(persistent_object* reference, persistent_object*** users_out) {
    persistent_object** users = nullptr;
    // Without the drive flag the list from item_users_get is handed on unchanged. With it, the
    // item that defines the drive is added as the last element, so 3 users give an array of 4. The
    // array is the caller's to free in both cases.
    const std::int32_t count = item_users_get(reference, &users);
    if ((flags_of(reference) & ITEM_FLAG_DRIVE) == 0) {
        *users_out = users;
        return count;
    }
    persistent_object* record = object_owner(reference);
    const std::string name = qualified_name(
        external_container_name(reference_item_external(reference)), item_get_name(reference));
    persistent_object* local =
        objset_find(word_object(record, CONTAINER_RECORD_ITEMS), name.c_str());
    if (local == nullptr)
        report_error(__FILE__, __LINE__, "drive %s has no definition", name.c_str());
    auto* expanded = static_cast<persistent_object**>(
        mem_alloc(static_cast<std::size_t>(count + 1) * sizeof(persistent_object*)));
    std::copy(users, users + count, expanded);
    expanded[count] = local;
    mem_free(users);
    *users_out = expanded;
    return count + 1;
}

// ---- Values through texts -------------------------------------------------------------------

void container_text_evaluate(persistent_object* record, const char* text, double* value_out) {
    // The value starts at 0, which is the result for a text that reports no statement. Errors
    // leave this method by unwinding, so the caller's value is written only when the whole text
    // has been read.
    TextEvaluation evaluation{record};
    relation_parse(text, container_id_of_record(record), /*evaluate=*/1, text_name_evaluated,
                   text_statement_evaluated, &evaluation);
    *value_out = evaluation.value;
}

message_code item_open_reference(std::uint32_t container_id, const char* text, double* value_out) {
    persistent_object* record = container_by_id(container_id);
    if (record == nullptr) return CONTAINER_NOT_LOADED;
    double value = 0.0;
    // The result goes to a local first, so the caller's value stays unchanged when a code is
    // returned.
    if (!guard_cleanup([&] { container_text_evaluate(record, text, &value); }))
        return container_code_taken();
    *value_out = value;
    return 0;
}

message_code container_reference_create(persistent_object* record, const char* text,
                                        persistent_object** item_out) {
    *item_out = nullptr;
    double value = 0.0;
    // The text is evaluated before the item exists, so a text that fails leaves nothing behind in
    // the record. The new item gets the number only, without a name or the text, and goes into the
    // set of value items.
    if (!guard_cleanup([&] { container_text_evaluate(record, text, &value); }))
        return container_code_taken();
    persistent_object* item = object_create(item_record_class());
    object_owner_set(item, record);
    item_value_set(item, value);
    object_word_set(item, ITEM_FLAGS, ITEM_FLAG_VALUE_ITEM);
    (void)objset_insert(word_object(record, CONTAINER_RECORD_VALUE_ITEMS), item);
    *item_out = item;
    return 0;
}

message_code container_reference_create_by_id(std::uint32_t container_id, const char* text,
                                              persistent_object** item_out) {
    *item_out = nullptr;
    persistent_object* record = container_by_id(container_id);
    if (record == nullptr) return CONTAINER_NOT_LOADED;
    return container_reference_create(record, text, item_out);
}

message_code reference_set_text(std::uint32_t container_id, persistent_object* reference,
                                const char* text) {
    const persistent_object* external = reference_item_external(reference);
    // The text becomes the right side of a definition: for reference w of container a, the text 5
    // gives a::w = 5, which is then defined in the given container.
    const std::string definition =
        qualified_name(external_container_name(external), item_get_name(reference)) + " = " + text;
    persistent_object* defined = nullptr;
    return item_define(container_id, definition.c_str(), &defined);
}

message_code item_set_reference(std::uint32_t container_id, persistent_object* item,
                                const char* text) {
    // A value item keeps no text, so the text is evaluated and just the number stored. This is
    // done in the item's own container, whatever container was passed in.
    if ((flags_of(item) & ITEM_FLAG_VALUE_ITEM) != 0) {
        double value = 0.0;
        if (const message_code code = item_open_reference(item_container_id(item), text, &value))
            return code;
        item_value_set(item, value);
        (void)entity_node_attach_plain(object_to_handle(item), 0);
        return 0;
    }
    if (class_is_a(item->class_id, reference_item_class()) != 0)
        return reference_set_text(container_id, item, text);
    const std::uint32_t own = item_container_id(item);
    // Within its own container an item is redefined directly, unless the driven mark shows that a
    // reference sets its value. The driver's container name is then kept for the error's text and
    // the item left unchanged.
    if (own == container_id) {
        if ((object_word(item, ITEM_STATE) & ITEM_STATE_DRIVEN) != 0) {
            char* driver = item_driver_container_name(item);
            error_text_keep(driver != nullptr ? driver : "", container_id);
            mem_free(driver);
            return CONTAINER_DRIVEN_ELSEWHERE;
        }
        return item_redefine(item, text, /*notify=*/1);
    }
    char* container = container_name_of(own);
    // For an item of another container the text becomes a definition under the qualified name, in
    // the form that reference_set_text uses.
    const std::string definition = qualified_name(container, item_get_name(item)) + " = " + text;
    mem_free(container);
    persistent_object* defined = nullptr;
    return item_define(container_id, definition.c_str(), &defined);
}

void value_item_localize(persistent_object* item) {
    if ((flags_of(item) & ITEM_FLAG_VALUE_ITEM) == 0) return;
    persistent_object* record = object_owner(item);
    // Turns a nameless value item into a named one of the same record. It leaves the value items
    // before it is named, and joins the named items only when name, text and flags are in place,
    // so a search by name does not meet it half done. Items that are not value items were turned
    // away above.
    char* name = item_name_generate(record, nullptr);
    (void)objset_remove(word_object(record, CONTAINER_RECORD_VALUE_ITEMS), item);
    item_name_set(item, name);
    mem_free(name);
    char text[VALUE_TEXT_SIZE];
    (void)format_two_values(object_word(item, ITEM_VALUE), object_word(item, ITEM_VALUE + 1), text);
    item_text_set(item, text);
    object_word_set(item, ITEM_FLAGS, flags_of(item) & ~ITEM_FLAG_VALUE_ITEM);
    (void)objset_insert(word_object(record, CONTAINER_RECORD_ITEMS), item);
    // The item takes the counter's present value and the counter moves on by one: with the counter
    // at 7 the item gets number 7 and the next one 8.
    const std::int32_t number = container_item_counter(record);
    container_item_counter_set(record, number + 1);
    object_word_set(item, ITEM_NUMBER, static_cast<std::uint32_t>(number));
}
