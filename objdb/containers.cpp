// Containers and items: the container registry and its records, the items of a container (named
// parameters), lookups by plain, quoted and qualified names, the natural order of names, generated
// names, locks, listing and sorting. The sections of a model file that keep them are read and
// written in model_sections.cpp.
#include "objdb/container_references.h"
#include "objdb/containers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/archive.h"
#include "model/nodes/expressions.h"
#include "model/nodes/relation_texts.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "runtime/heap.h"
#include "runtime/logical.h"
#include "runtime/report.h"

using objdb_inner::word_object;
using objdb_inner::word_object_set;

namespace {
// The separator of a qualified name: the container's name, then the item's.
constexpr const char* QUALIFIED_SEPARATOR = QUALIFIED_NAME_SEPARATOR;
// The base of generated names when the caller gives none; a generated name is the base followed
// by a number, as the relation texts write names.
constexpr const char* GENERATED_NAME_BASE = "p";
// Room for the digits of a 32-bit counter, at most ten, a minus sign and the closing zero, so
// twelve characters at the longest.
constexpr std::size_t GENERATED_NAME_EXTRA = 16;
// Initial sizes of the record's sets.
constexpr std::int32_t ITEM_SET_SIZE = 32;
constexpr std::int32_t EXTERNAL_SET_SIZE = 4;
constexpr std::int32_t REFERENCE_SET_SIZE = 4;
// The one format of value texts: every double reads back as itself.
constexpr const char* VALUE_FORMAT = "%.17g";
// The driver named for a locked item, which nothing drives from elsewhere.
constexpr const char* LOCKED_DRIVER_TEXT = "locked";

// The state shared by the whole file. classes_ensure fills the class and the attribute keys on
// first use, so code that reads a key calls classes_ensure first or runs below a function that
// has. The two record pointers are plain pointers that do not keep their record alive, so they are
// tested with object_is_valid before a record is handed out.
struct ContainerState {
    class_id item = CLASS_NONE;
    attr_key item_name = ATTR_KEY_NONE;      // text
    attr_key item_text = ATTR_KEY_NONE;      // text: the right-hand side that defines it
    attr_key item_counter = ATTR_KEY_NONE;   // int of the container record
    attr_key upgrade_stage = ATTR_KEY_NONE;  // int of the container record
    attr_key record_id = ATTR_KEY_NONE;      // int of the container record
    persistent_object* newest = nullptr;     // the registry's newest record
    persistent_object* current = nullptr;    // the record made last
};
constinit ContainerState containers;

// Gives the key of an integer attribute, defining it when the class does not have it yet. An
// attribute a model file has brought along is found by its name and used as it is.
attr_key int_attr_ensure(class_id cls, const char* name) {
    const attr_key known = attr_key_by_name(cls, name);
    return known != ATTR_KEY_NONE ? known
                                  : attr_define(cls, name, ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
}

// Declared ahead because classes_ensure registers these callbacks by name, while their bodies read
// the attribute keys that classes_ensure fills in.
std::uint32_t item_key_hash(const void* key);
std::uint32_t item_member_hash(persistent_object* member);
std::int32_t item_key_compare(const void* key, persistent_object* member);
std::int32_t item_member_compare(persistent_object* a, persistent_object* b);
std::uint32_t external_member_hash(persistent_object* member);
std::int32_t external_key_compare(const void* key, persistent_object* member);
std::int32_t external_member_compare(persistent_object* a, persistent_object* b);
std::uint32_t name_key_hash(const void* key);
std::uint32_t reference_member_hash(persistent_object* member);
std::int32_t reference_key_compare(const void* key, persistent_object* member);
std::int32_t reference_member_compare(persistent_object* a, persistent_object* b);

// Defines the item class and completes the container record's class (its sets are owned words,
// its registry words references); a model file may have brought both. The item sets' callbacks are
// kept by name, so that a set read back from a model file has them as it is made.
void classes_ensure() {
    // The item class doubles as the mark that the set-up is done. It is stored as the last step
    // below, so a call that returns here finds the keys in place.
    if (containers.item != CLASS_NONE) return;
    named_callback_register("objdb_item_key_compare", item_key_compare);
    named_callback_register("objdb_item_member_compare", item_member_compare);
    named_callback_register("objdb_item_key_hash", item_key_hash);
    named_callback_register("objdb_item_member_hash", item_member_hash);
    named_callback_register("objdb_external_key_compare", external_key_compare);
    named_callback_register("objdb_external_member_compare", external_member_compare);
    named_callback_register("objdb_external_member_hash", external_member_hash);
    named_callback_register("objdb_reference_key_compare", reference_key_compare);
    named_callback_register("objdb_reference_member_compare", reference_member_compare);
    named_callback_register("objdb_name_key_hash", name_key_hash);
    named_callback_register("objdb_reference_member_hash", reference_member_hash);
    const class_id record = container_record_class();
    // The first of the three set words is tested for all three: if it is owned already, the kinds
    // of the others are left alone.
    if (class_word_kind(record, CONTAINER_RECORD_ITEMS) != WORD_OWNED)
        class_word_kinds_set(record, CONTAINER_RECORD_ITEMS, 3, WORD_OWNED);
    containers.record_id = int_attr_ensure(record, "container_record_id");
    containers.item_counter = int_attr_ensure(record, "container_record_item_counter");
    containers.upgrade_stage = int_attr_ensure(record, "container_record_upgrade_stage");
    // A class of this name that a model file brought is kept with its own attributes. The keys are
    // then looked up by name in either case, so it does not matter who defined the class.
    class_id item = class_by_name("item_record");
    if (item == CLASS_NONE) {
        item = class_define("item_record", CLASS_NONE, ITEM_RECORD_WORDS);
        (void)attr_define(item, "item_name", ATTR_TEXT, ATTR_SCALAR, CLASS_NONE, 0);
        (void)attr_define(item, "item_text", ATTR_TEXT, ATTR_SCALAR, CLASS_NONE, 0);
    }
    containers.item_name = attr_key_by_name(item, "item_name");
    containers.item_text = attr_key_by_name(item, "item_text");
    containers.item = item;
}

// Item sets are keyed by name. The hash is of the name's bytes, so that a set lists its items in
// the same order in every run.
std::uint32_t name_bytes_hash(const char* name) {
    // This is the 32-bit FNV-1a hash: exclusive-or with the byte first, then the multiplication,
    // which wraps around in unsigned arithmetic. The cast to unsigned char keeps bytes above 127
    // from being sign-extended, which would change the hash with the signedness of char. A null
    // name hashes like an empty one.
    std::uint32_t hash = 2166136261u;
    for (const char* at = name != nullptr ? name : ""; *at != '\0'; ++at)
        hash = (hash ^ static_cast<unsigned char>(*at)) * 16777619u;
    return hash;
}
// Turns an unset name into an empty one, so that the comparisons and hashes built on it can hand
// the result straight to strcmp.
const char* name_of(persistent_object* item) {
    const char* name = attr_string_get(item, containers.item_name);
    return name != nullptr ? name : "";
}
// Items are compared byte for byte, so case and quotes count. This has to agree with
// item_key_hash: names that compare equal must hash equal, or a lookup would search the wrong
// place in the set.
std::int32_t item_key_compare(const void* key, persistent_object* member) {
    return std::strcmp(static_cast<const char*>(key), name_of(member));
}
std::int32_t item_member_compare(persistent_object* a, persistent_object* b) {
    return std::strcmp(name_of(a), name_of(b));
}
std::uint32_t item_key_hash(const void* key) {
    return name_bytes_hash(static_cast<const char*>(key));
}
std::uint32_t item_member_hash(persistent_object* member) {
    return name_bytes_hash(name_of(member));
}

// External container records are keyed by the other container's name, and reference items by
// their target's name, as relation texts spell names: a quoted name is the same name as written
// without its quotes.
const char* external_name_of(persistent_object* external) {
    const char* name = external_container_name(external);
    return name != nullptr ? name : "";
}
// The comparison is name_compare here and the hash is name_hash, in name_key_hash and the member
// hashes alike. The two belong together; mixing either with the byte-wise pair of the item sets
// would let equal names hash apart.
std::int32_t external_key_compare(const void* key, persistent_object* member) {
    return name_compare(static_cast<const char*>(key), external_name_of(member));
}
std::int32_t external_member_compare(persistent_object* a, persistent_object* b) {
    return name_compare(external_name_of(a), external_name_of(b));
}
std::uint32_t external_member_hash(persistent_object* member) {
    return name_hash(external_name_of(member));
}
std::int32_t reference_key_compare(const void* key, persistent_object* member) {
    return name_compare(static_cast<const char*>(key), name_of(member));
}
std::int32_t reference_member_compare(persistent_object* a, persistent_object* b) {
    return name_compare(name_of(a), name_of(b));
}
std::uint32_t name_key_hash(const void* key) {
    return name_hash(static_cast<const char*>(key));
}
std::uint32_t reference_member_hash(persistent_object* member) {
    return name_hash(name_of(member));
}

persistent_object* item_set_of(const persistent_object* record) {
    return word_object(record, CONTAINER_RECORD_ITEMS);
}

// State and flags are kept in the low byte of a whole word; the upper bits are dropped on reading.
std::uint8_t item_byte(const persistent_object* item, std::int32_t word) {
    return static_cast<std::uint8_t>(object_word(item, word) & 0xFF);
}
// Writes the whole word, so the bits above the low byte become zero.
void item_byte_set(persistent_object* item, std::int32_t word, std::uint8_t value) {
    object_word_set(item, word, value);
}

// The separator counts wherever it stands in the name, at the very start or end too.
bool is_qualified(const char* name) {
    return name != nullptr && std::strstr(name, QUALIFIED_SEPARATOR) != nullptr;
}
}  // namespace

// ---- The registry, for the readers of model files ----------------------------------------------

namespace objdb_containers {
// Indexes the item set of a record read back again: while the stream's objects were made, the
// items' names were not all in place yet.
void item_set_reindex(persistent_object* record) {
    classes_ensure();
    // Setting the callbacks again makes the set sort its members by the names they have now. The
    // same four functions are used in container_sets_create; a set made with one group and read
    // back with another would lose its members to lookups.
    if (persistent_object* set = item_set_of(record))
        objset_callbacks_set(set, item_key_compare, item_member_compare, item_key_hash,
                             item_member_hash);
    persistent_object* externals = word_object(record, CONTAINER_RECORD_EXTERNALS);
    if (externals == nullptr) return;
    objset_callbacks_set(externals, external_key_compare, external_member_compare,
                         name_key_hash, external_member_hash);
    // Each external record owns a set of reference items of its own, which needs the same
    // treatment. The member array is a separate allocation and is freed here; the members stay
    // with their set.
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    objset_to_array(externals, &count, &members);
    for (std::int32_t at = 0; at < count; ++at)
        if (persistent_object* references = word_object(members[at], EXTERNAL_RECORD_REFERENCES))
            objset_callbacks_set(references, reference_key_compare, reference_member_compare,
                                 name_key_hash, reference_member_hash);
    mem_free(members);
}
void registry_link(persistent_object* record) {
    classes_ensure();
    // A newest record that has been deleted without container_record_unlink must not be linked to,
    // so the list starts afresh in that case.
    if (containers.newest != nullptr && object_is_valid(containers.newest) == 0)
        containers.newest = nullptr;
    // NEXT leads to the older record and PREVIOUS to the newer one. After linking A and then B,
    // the newest is B, B's NEXT is A and A's PREVIOUS is B.
    if (containers.newest != nullptr)
        word_object_set(containers.newest, CONTAINER_RECORD_PREVIOUS, record);
    // With an empty registry this stores null, which ends the list.
    word_object_set(record, CONTAINER_RECORD_NEXT, containers.newest);
    object_word_set(record, CONTAINER_RECORD_PREVIOUS, 0);
    containers.newest = record;
    containers.current = record;
}
class_id item_class() {
    classes_ensure();
    return containers.item;
}
}  // namespace objdb_containers

// ---- Container records
// ---------------------------------------------------------------------------

std::uint32_t container_record_create(std::uint32_t container_id, void* name_object) {
    classes_ensure();
    persistent_object* record = object_create(container_record_class());
    // Without a name object the record is not made a root here.
    if (name_object != nullptr) object_make_root(record, name_object);
    // The record is its own owner, and the items name it as theirs. That is how object_root_owner
    // leads from an item to its container's record.
    object_owner_set(record, record);
    objdb_containers::registry_link(record);
    container_record_id_set(record, container_id);
    container_sets_create(record);
    const std::uint32_t handle = object_to_handle(record);
    // A container id of 0 stands for no container, so there is no node to keep the handle in. With
    // an id, the node and the record point at each other: the node by handle, the record by id.
    if (container_id != 0) container_node_handle_set(container_id, handle);
    return handle;
}

// Takes a record out of the registry and deletes it with its items. The neighbours are read and
// joined before anything is deleted, since the links are words of the record itself. A handle that
// leads to no object is ignored.
void container_record_unlink(std::uint32_t handle) {
    classes_ensure();
    persistent_object* record = store_handle_object(handle);
    if (record == nullptr) return;
    persistent_object* next = word_object(record, CONTAINER_RECORD_NEXT);
    persistent_object* previous = word_object(record, CONTAINER_RECORD_PREVIOUS);
    // A record without a newer neighbour is normally the head of the list. The second test leaves
    // the head alone when the record was not the head, as with one that was never linked.
    if (previous != nullptr)
        word_object_set(previous, CONTAINER_RECORD_NEXT, next);
    else if (containers.newest == record)
        containers.newest = next;
    if (next != nullptr) word_object_set(next, CONTAINER_RECORD_PREVIOUS, previous);
    // The current record is cleared and not moved to a neighbour, so there may be no current
    // record while the registry still holds others.
    if (containers.current == record) containers.current = nullptr;
    const std::uint32_t container_id = container_id_of_record(record);
    // The node is cleared only if it still names this record. When another record has taken over
    // the container in the meantime, its handle stays.
    if (container_id != 0 && container_node_handle(container_id) == handle)
        container_node_handle_set(container_id, 0);
    // The items and the sets are owned by the record and go with it.
    std::int32_t count = 0;
    // The items are listed into an array first, so the deleting loop does not walk the set itself.
    // The array is freed here, the set goes with the record.
    persistent_object** items = nullptr;
    if (persistent_object* set = item_set_of(record)) objset_to_array(set, &count, &items);
    for (std::int32_t at = 0; at < count; ++at) object_delete(items[at]);
    mem_free(items);
    object_delete(record);
}

// Gives a new record its three empty sets, each owned by the record. The words are overwritten
// without a look at what they held, so this is for a record that has no sets yet.
void container_sets_create(persistent_object* record) {
    classes_ensure();
    word_object_set(record, CONTAINER_RECORD_ITEMS,
                    objset_create_custom(record, item_key_compare, item_member_compare,
                                         item_key_hash, item_member_hash, ITEM_SET_SIZE));
    word_object_set(record, CONTAINER_RECORD_EXTERNALS,
                    objset_create_custom(record, external_key_compare, external_member_compare,
                                         name_key_hash, external_member_hash,
                                         EXTERNAL_SET_SIZE));
    // The value items are kept as objects, listed and removed as objects.
    word_object_set(record, CONTAINER_RECORD_VALUE_ITEMS, objset_create(record));
}

// The set is owned by the external record, not by the container record, and is reindexed through
// it in item_set_reindex.
void item_reference_set_create(persistent_object* external) {
    classes_ensure();
    // Reference items are keyed by their target's (unqualified) name.
    word_object_set(external, EXTERNAL_RECORD_REFERENCES,
                    objset_create_custom(external, reference_key_compare, reference_member_compare,
                                         name_key_hash, reference_member_hash,
                                         REFERENCE_SET_SIZE));
}

// The id is kept in a signed attribute and cast back, so the full unsigned range survives the
// round trip. No record gives 0, which callers read as no container.
std::uint32_t container_id_of_record(const persistent_object* record) {
    classes_ensure();
    return record != nullptr
               ? static_cast<std::uint32_t>(attr_int_get(record, containers.record_id))
               : 0;
}

void container_record_id_set(persistent_object* record, std::uint32_t container_id) {
    classes_ensure();
    attr_int_set(record, containers.record_id, static_cast<std::int32_t>(container_id));
}

std::uint32_t container_id_of_handle(std::uint32_t handle) {
    return container_id_of_record(store_handle_object(handle));
}

// A newest record found to be deleted is forgotten, and the answer is then null even if older
// records exist, because its links can no longer be followed.
persistent_object* container_registry_newest() {
    if (containers.newest != nullptr && object_is_valid(containers.newest) == 0)
        containers.newest = nullptr;
    return containers.newest;
}

persistent_object* container_registry_current_record() {
    if (containers.current != nullptr && object_is_valid(containers.current) == 0)
        containers.current = nullptr;
    return containers.current;
}

// The counter is the number the next item added gets, see container_item_add. Setting it below a
// number in use would give two items one number and blur the order of creation in
// container_items_sorted.
void container_item_counter_set(persistent_object* record, std::int32_t counter) {
    classes_ensure();
    attr_int_set(record, containers.item_counter, counter);
}

// Changes the attribute alone. The item sets are hashed by name, so the name of an item already in
// a set must not change without the set being indexed again, or lookups would miss it.
void item_name_set(persistent_object* item, const char* name) {
    classes_ensure();
    attr_string_set(item, containers.item_name, name);
}
// The text and the value are separate: the value words stay as they are, and nothing is marked
// modified.
void item_text_set(persistent_object* item, const char* text) {
    classes_ensure();
    attr_string_set(item, containers.item_text, text);
}

std::int32_t container_item_counter(const persistent_object* record) {
    classes_ensure();
    return attr_int_get(record, containers.item_counter);
}

std::int32_t container_upgrade_stage(const persistent_object* record) {
    classes_ensure();
    return attr_int_get(record, containers.upgrade_stage);
}
void container_upgrade_stage_set(persistent_object* record, std::int32_t stage) {
    classes_ensure();
    attr_int_set(record, containers.upgrade_stage, stage);
}

// Gives the name as users see it, which container_id_by_name compares against. The result belongs
// to the caller, who frees it with mem_free; it is null for a container without a name.
char* container_name_of(std::uint32_t container_id) {
    char* stored = container_name(container_id);
    if (stored == nullptr) return nullptr;
    char* translated = file_name_translate(2, stored);
    mem_free(stored);
    return translated;
}

std::uint32_t container_id_by_name(const char* name) {
    if (name == nullptr) return 0;
    std::string bare = name;
    // One pair of enclosing quotes is removed. The size test keeps a lone quote character from
    // counting as both the opening and the closing one.
    if (bare.size() >= 2 && bare.front() == '"' && bare.back() == '"')
        bare = bare.substr(1, bare.size() - 2);
    // A host that embeds the system may know the container first.
    std::int32_t found = 0;
    const host_answer answer = host_callback_call_43(bare.c_str(), &found);
    // An answer from the host is final, even when the id it gives is 0; the containers here are
    // not searched after it.
    if (answer == HOST_HANDLED) return static_cast<std::uint32_t>(found);
    if (answer != HOST_NOT_HANDLED)
        report_error_code(__FILE__, __LINE__, HOST_BAD_ANSWER,
                          "the host's container lookup of %s answered %d", bare.c_str(), answer);
    // The empty name is tested after the host has been asked, so the host gets to see it too.
    if (bare.empty()) return 0;
    // The exact stored name goes before the shown name, so a container is not hidden by another
    // one whose shown name happens to be the same.
    if (container_exists_by_name(bare.c_str()) != 0) return container_by_name(bare.c_str());
    // Relation texts name a model file's container by its base name, as users see it.
    std::uint32_t id = 0;
    // The walk starts from 0 and ends when container_next gives 0 again. If several containers
    // share a shown name, the first one met wins.
    for (container_next(&id); id != 0; container_next(&id)) {
        const char* stored = container_name_peek(id);
        if (stored == nullptr || container_by_name(stored) != id) continue;  // not loaded
        char* shown = container_name_of(id);
        const bool same = shown != nullptr && bare == shown;
        mem_free(shown);
        if (same) return id;
    }
    return 0;
}

// ---- Items
// ---------------------------------------------------------------------------------------

persistent_object* container_item_add(persistent_object* record, const char* name, double value,
                                      const char* text) {
    // An item is completed in a fixed order: owner, name, value, text, number, and then the
    // insertion. The name must be in place before the insertion because the set hashes it, and the
    // owner before the last step, which looks up the record through it.
    classes_ensure();
    persistent_object* set = item_set_of(record);
    if (set == nullptr)
        report_error(__FILE__, __LINE__, "container record %u has no item set", object_id(record));
    if (name == nullptr || name[0] == '\0')
        report_error(__FILE__, __LINE__, "an item of container %u without a name",
                     container_id_of_record(record));
    // Names are unique within a container by their exact bytes, so "Width" and "width" may stand
    // side by side.
    if (objset_find(set, name) != nullptr)
        report_error(__FILE__, __LINE__, "container %u has an item named %s already",
                     container_id_of_record(record), name);
    persistent_object* item = object_create(containers.item);
    object_owner_set(item, record);
    attr_string_set(item, containers.item_name, name);
    item_value_set(item, value);
    // Without a text the item is defined by its own value, written as a literal. The value words
    // are read back, so item_value_set has to come first. A value of 0.1 gives the text
    // 0.10000000000000001, which reads back as the same double.
    if (text != nullptr) {
        attr_string_set(item, containers.item_text, text);
    } else {
        char value_text[VALUE_TEXT_SIZE];
        (void)format_two_values(object_word(item, ITEM_VALUE), object_word(item, ITEM_VALUE + 1),
                                value_text);
        attr_string_set(item, containers.item_text, value_text);
    }
    // The number records the order of creation. It comes from a counter and not from the size of
    // the set, so removing an item does not make a number come up again.
    const std::int32_t number = attr_int_get(record, containers.item_counter);
    attr_int_set(record, containers.item_counter, number + 1);
    object_word_set(item, ITEM_NUMBER, static_cast<std::uint32_t>(number));
    (void)objset_insert(set, item);
    item_name_counter_update(item);
    return item;
}

persistent_object* item_find(persistent_object* record, const char* name) {
    classes_ensure();
    if (record == nullptr || name == nullptr) return nullptr;
    // The name is tried as a whole first, since the container's own set may hold items under a
    // qualified name. Such an item goes before the one in the other container.
    if (persistent_object* set = item_set_of(record))
        if (persistent_object* found = objset_find(set, name)) return found;
    if (!is_qualified(name)) return nullptr;
    // "container::item": the item of another loaded container.
    const char* separator = std::strstr(name, QUALIFIED_SEPARATOR);
    // The name is cut at the first separator: "gear::width" looks for "width" in the container
    // "gear". Whatever follows the first separator is taken as the item name, further separators
    // included.
    const std::string container_name(name, static_cast<std::size_t>(separator - name));
    const std::uint32_t other = container_id_by_name(container_name.c_str());
    persistent_object* other_record = other != 0 ? container_by_id(other) : nullptr;
    // The container's own record was searched above with the full name. A name qualified with the
    // container itself is not searched again without its qualifier.
    if (other_record == nullptr || other_record == record) return nullptr;
    persistent_object* set = item_set_of(other_record);
    // The other set is searched directly and not through item_find, so a lookup goes no further
    // than one container away.
    return set != nullptr ? objset_find(set, separator + std::strlen(QUALIFIED_SEPARATOR))
                          : nullptr;
}

std::uint32_t item_find_by_id_handle(std::uint32_t container_id, const char* name) {
    persistent_object* item = item_find(container_by_id(container_id), name);
    return item != nullptr ? object_to_handle(item) : 0;
}

// A definition text that is not a literal is the name of an item of the container; a text that
// names none finds nothing, which is no fault of the text.
std::int32_t container_item_by_text(std::uint32_t container_id, const char* text,
                                    persistent_object** item_out) {
    *item_out = nullptr;
    // The return value is 0 in every case; whether an item was found shows only in item_out, which
    // is null if not.
    if (text == nullptr || text[0] == '\0') return 0;
    persistent_object* record = container_by_id(container_id);
    if (record != nullptr) *item_out = item_find(record, text);
    return 0;
}

const char* item_get_name(const persistent_object* item) {
    classes_ensure();
    return attr_string_get(item, containers.item_name);
}

const char* item_get_string2(const persistent_object* item) {
    classes_ensure();
    return attr_string_get(item, containers.item_text);
}

// The double takes two words, ITEM_VALUE and the one after it. The defining text is not changed
// along with it.
void item_value_set(persistent_object* item, double value) {
    object_double_set(item, ITEM_VALUE, value);
}

std::uint32_t item_container_id(const persistent_object* item) {
    return container_id_of_record(object_root_owner(item));
}

// The result is the masked flag bit, so test it against zero and not against one.
std::uint8_t item_lock_get(const persistent_object* item) {
    return item_byte(item, ITEM_FLAGS) & ITEM_FLAG_LOCKED;
}

// Refuses a change either way, unlocking included, for an item that is driven or has a qualified
// name. On refusal the flags stay as they were and the details are kept for the error message.
// Success is 0.
message_code item_lock_set(persistent_object* item, std::int32_t on) {
    if ((item_byte(item, ITEM_STATE) & ITEM_STATE_DRIVEN) != 0) {
        const persistent_object* driver = item_driver_find(item);
        char* driver_name =
            driver != nullptr ? container_name_of(item_container_id(driver)) : nullptr;
        // The driver may not be found, or its container may have no name; the message then gets an
        // empty text in place of a null pointer.
        error_text_keep(driver_name != nullptr ? driver_name : "",
                        container_id_of_record(object_root_owner(item)));
        mem_free(driver_name);
        return CONTAINER_ITEM_DRIVEN;
    }
    if (is_qualified(item_get_name(item))) {
        error_text_keep(item_get_name(item), container_id_of_record(object_root_owner(item)));
        return CONTAINER_ITEM_QUALIFIED;
    }
    const std::uint8_t flags = item_byte(item, ITEM_FLAGS);
    // Only the lock bit changes; the other flags of the byte, such as the one for value items, are
    // carried over.
    item_byte_set(
        item, ITEM_FLAGS,
        on != 0 ? flags | ITEM_FLAG_LOCKED : static_cast<std::uint8_t>(flags & ~ITEM_FLAG_LOCKED));
    item_touch(item);
    return 0;
}

// Announces a change of the item: the container is marked modified, then the item is refreshed,
// then the object that owns the container. A container without a name is neither marked nor has
// its owner refreshed, but the item is refreshed all the same.
void item_touch(persistent_object* item) {
    const std::uint32_t container_id = item_container_id(item);
    if (container_id != 0 && container_name_peek(container_id) != nullptr)
        container_mark_modified(container_id);
    (void)object_refresh(item);
    // The name is asked for again because the refresh has run since the first test.
    if (container_id == 0 || container_name_peek(container_id) == nullptr) return;
    if (persistent_object* owner = store_handle_object(container_owner_handle(container_id)))
        (void)object_refresh(owner);
}

// Finds a name that no item of the record has. It is not reserved by an item, but the counter has
// moved past it, so the next call gives another one. The caller frees the text with mem_free.
char* item_name_generate(persistent_object* record, const char* base) {
    classes_ensure();
    const char* stem = base != nullptr ? base : GENERATED_NAME_BASE;
    const std::size_t size = std::strlen(stem) + GENERATED_NAME_EXTRA;
    auto* text = static_cast<char*>(mem_alloc(size));
    persistent_object* set = item_set_of(record);
    for (;;) {
        const auto counter =
            static_cast<std::int32_t>(object_word(record, CONTAINER_RECORD_NAME_COUNTER));
        std::snprintf(text, size, "%s%d", stem, counter);
        // The counter is stored before the name is tested, so a taken number is not tried again
        // later. With the counter at 3 and p3 and p4 taken, the result is p5 and the counter
        // stands at 6. One counter serves all bases of the record.
        object_word_set(record, CONTAINER_RECORD_NAME_COUNTER,
                        static_cast<std::uint32_t>(counter + 1));
        if (set == nullptr || objset_find(set, text) == nullptr) return text;
    }
}

// Keeps CONTAINER_RECORD_GENERATED_ABOVE greater than the number in any name passed through here.
// Names without a number, which give a negative one, and items that have no record above them
// change nothing.
void item_name_counter_update(persistent_object* item) {
    const std::int32_t number = name_embedded_number(item_get_name(item));
    persistent_object* record = object_root_owner(item);
    if (number < 0 || record == nullptr || record == item) return;
    const auto above =
        static_cast<std::int32_t>(object_word(record, CONTAINER_RECORD_GENERATED_ABOVE));
    // The word only grows: at 5, the name p7 raises it to 8, and p3 after that leaves it at 8. The
    // addition is made unsigned, so the greatest 32-bit number does not overflow.
    if (number >= above)
        object_word_set(record, CONTAINER_RECORD_GENERATED_ABOVE,
                        static_cast<std::uint32_t>(number) + 1);
}

std::int32_t format_two_values(std::uint32_t low, std::uint32_t high, char* buffer) {
    const std::uint32_t words[2] = {low, high};
    double value = 0.0;
    std::memcpy(&value, words, sizeof value);
    return std::snprintf(buffer, VALUE_TEXT_SIZE, VALUE_FORMAT, value);
}

// A value item shows its present value and not its stored text, which need not follow the value.
// Both branches return a fresh allocation that the caller frees with mem_free, an empty text for
// an item without one.
char* item_display_text(const persistent_object* item) {
    if ((item_byte(item, ITEM_FLAGS) & ITEM_FLAG_VALUE_ITEM) != 0) {
        auto* text = static_cast<char*>(mem_alloc(VALUE_TEXT_SIZE));
        (void)format_two_values(object_word(item, ITEM_VALUE), object_word(item, ITEM_VALUE + 1),
                                text);
        return text;
    }
    const char* relation = item_get_string2(item);
    return mem_strdup(relation != nullptr ? relation : "");
}

// Looks an item up like item_find and tells where it came from. Kind 0 is a plain name or no item,
// 1 a reference item, 2 another item of this same container found under a qualified name, and 3 an
// item of a different container.
persistent_object* item_find_classified(std::uint32_t container_id, const char* name,
                                        std::int32_t* kind_out) {
    *kind_out = 0;
    persistent_object* item = item_find(container_by_id(container_id), name);
    if (item == nullptr || !is_qualified(name)) return item;
    const class_id reference = reference_item_class();
    // The class is tested first, as there may be no reference item class defined; the item is then
    // judged by its container alone.
    if (reference != CLASS_NONE && class_is_a(item->class_id, reference) != 0)
        *kind_out = 1;
    else
        *kind_out = item_container_id(item) == container_id ? 2 : 3;
    return item;
}

char* item_driver_container_name(const persistent_object* item) {
    // A lock goes before a driver. The translated text is duplicated because the caller frees the
    // result, as it does a container's name.
    if (item_lock_get(item) != 0) return mem_strdup(logical_name_translate(LOCKED_DRIVER_TEXT));
    // Null here means that nothing drives the item, which is an ordinary answer and not a failure.
    if ((item_byte(item, ITEM_STATE) & ITEM_STATE_DRIVEN) == 0) return nullptr;
    const persistent_object* driver = item_driver_find(const_cast<persistent_object*>(item));
    if (driver == nullptr) {
        report_error(__FILE__, __LINE__, "item %s is driven from no container",
                     item_get_name(item));
        return nullptr;
    }
    return container_name_of(item_container_id(driver));
}

// ---- Listing
// ---------------------------------------------------------------------------------------

std::int32_t container_item_count(std::uint32_t container_id) {
    const persistent_object* record = container_by_id(container_id);
    persistent_object* set = record != nullptr ? item_set_of(record) : nullptr;
    // An unknown container and one without an item set both count as empty.
    return set != nullptr ? objset_count(set) : 0;
}

void container_items(std::uint32_t container_id, std::int32_t* count_out,
                     persistent_object*** items_out) {
    classes_ensure();
    *count_out = 0;
    *items_out = nullptr;
    // The outputs were cleared first, so an unknown container gives a count of 0 and a null array.
    // Otherwise the caller frees the array with mem_free; the items stay with the container.
    const persistent_object* record = container_by_id(container_id);
    if (persistent_object* set = record != nullptr ? item_set_of(record) : nullptr)
        objset_to_array(set, count_out, items_out);
}

// Orders names as people read them, with digit runs compared as numbers, so p2 comes before p10.
// Names that differ in leading zeros alone, such as p2 and p02, compare equal, so a result of 0
// does not mean the same name.
std::int32_t name_natural_compare(const char* first, const char* second) {
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    const char* a = first;
    const char* b = second;
    for (;;) {
        // A name that is the beginning of another comes first.
        if (*a == '\0') return *b == '\0' ? 0 : -1;
        if (*b == '\0') return 1;
        if (is_digit(*a) && is_digit(*b)) {
            // Digit runs of any length: leading zeros dropped, the longer run is the greater
            // number, runs of one length compare digit by digit.
            while (*a == '0') ++a;
            while (*b == '0') ++b;
            const char* a_end = a;
            const char* b_end = b;
            while (is_digit(*a_end)) ++a_end;
            while (is_digit(*b_end)) ++b_end;
            // Comparing lengths and then digits avoids converting the run to an integer, so no run
            // is too long. In p9 and p10 the runs have one and two digits, which decides it.
            if (a_end - a != b_end - b) return a_end - a < b_end - b ? -1 : 1;
            for (; a < a_end; ++a, ++b)
                if (*a != *b) return *a < *b ? -1 : 1;
            // Equal runs leave both pointers just behind the digits, even where one name had more
            // leading zeros, and the comparison goes on from there.
            continue;
        }
        // Compared as unsigned, so that bytes above 127 sort after the ASCII characters whatever
        // the sign of char.
        const auto ca = static_cast<unsigned char>(*a);
        const auto cb = static_cast<unsigned char>(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++a;
        ++b;
    }
}

// Order 0 sorts by natural name, 1 by number with the oldest item first, and 2 with the newest
// first. The array is the caller's to free, as with container_items.
void container_items_sorted(std::uint32_t container_id, std::int32_t order, std::int32_t* count_out,
                            persistent_object*** items_out) {
    if (order < 0 || order > 2)
        report_error(__FILE__, __LINE__, "items of container %u in order %d", container_id, order);
    container_items(container_id, count_out, items_out);
    persistent_object** items = *items_out;
    const auto number = [](const persistent_object* item) {
        return static_cast<std::int32_t>(object_word(item, ITEM_NUMBER));
    };
    // The sort is stable, so items that compare equal, such as p2 and p02, keep the order the set
    // listed them in. That order comes from the hash of the names' bytes and so repeats from run
    // to run.
    std::stable_sort(items, items + *count_out, [&](persistent_object* x, persistent_object* y) {
        if (order == 0) return name_natural_compare(name_of(x), name_of(y)) < 0;
        return order == 1 ? number(x) < number(y) : number(x) > number(y);
    });
}

class_id item_record_class() {
    classes_ensure();
    return containers.item;
}
