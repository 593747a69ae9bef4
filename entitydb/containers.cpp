// Containers and type buckets: the container record and the store root, creation, loading and
// saving through the object store, the repair after a load, merging, unloading, the serial
// numbers, and the iteration primitives over the type rings, the listed chain and, past them,
// the occurrence layer. The ring links of single entities are changed in create.cpp.
#include "entitydb/containers.h"

#include <cassert>
#include <cstdio>
#include <vector>

#include "entitydb/attr_engine.h"
#include "entitydb/unload_links.h"
#include "entitydb/create.h"
#include "entitydb/defaults.h"
#include "entitydb/entity_classes.h"
#include "entitydb/kinds.h"
#include "entitydb/names.h"
#include "entitydb/properties.h"
#include "entitydb/resolve.h"
#include "entitydb/room_links.h"
#include "entitydb/shortcuts.h"
#include "entitydb/worksets.h"
#include "entitydb/record_tests_inner.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/timers.h"
#include "services/kernel/kernel.h"

using entitydb_inner::is_stub;

namespace {
// The classes and keys stay at their NONE values until something defines them, and the code
// compares with CLASS_NONE or ATTR_KEY_NONE before it uses the ones that may be unset. An unset
// value therefore switches the test that needs it off and does not match by accident.
struct ContainersState {
    bool classes_defined = false;   // containers_init has run
    std::uint8_t partial_load = 0;  // the last read of a container was partial
    class_id container_class = CLASS_NONE;
    attr_key defaults_table_key = ATTR_KEY_NONE;
    class_id store_root_class = CLASS_NONE;
    persistent_object* store_root = nullptr;
    // While this is CLASS_NONE the load walks skip their owner test. Once it is set, objects of
    // the class are marked and unmarked only if their owner is the owner being walked.
    class_id owner_bound_class = CLASS_NONE;
    class_id walk_excluded_class = CLASS_NONE;
    attr_key compound_kernel_ref_key = ATTR_KEY_NONE;
};
}  // namespace
// constinit has the state initialised at compile time, so the accessors below give the NONE values
// even when they are called from another file's static initialiser.
static constinit ContainersState containers_state;

class_id container_class() {
    return containers_state.container_class;
}

attr_key defaults_table_key() {
    return containers_state.defaults_table_key;
}

class_id store_root_class() {
    return containers_state.store_root_class;
}

persistent_object* store_root() {
    return containers_state.store_root;
}

class_id owner_bound_class() {
    return containers_state.owner_bound_class;
}

class_id walk_excluded_class() {
    return containers_state.walk_excluded_class;
}

attr_key compound_kernel_ref_key() {
    return containers_state.compound_kernel_ref_key;
}

constexpr std::int32_t ANY_TYPE_SILENT = 67;  // container_bucket_first without record: no report
// The kernel entries take their arguments by address, so the kind has to be an object that can be
// pointed to and not a bare literal.
constexpr std::int32_t KERNEL_KIND_RELATED = KERNEL_BODY;
constexpr std::int32_t PROPERTY_OVERRIDE_CODE = 31;

// ---- Start-up -----------------------------------------------------------------------------------

void containers_init() {
    // Repeated calls end here, which lets container_create and store_root_create call this
    // function without asking whether start-up has run.
    if (containers_state.classes_defined) return;
    entity_records_init();
    // The class is defined with just the words before the defaults table. The three attributes
    // below then add their own words behind them, so the order of the attr_define calls decides
    // where the table, the id and the serial number end up.
    containers_state.container_class =
        class_define("container_object", CLASS_NONE, CONTAINER_WORD_DEFAULTS);
    class_word_kinds_set(containers_state.container_class, CONTAINER_WORD_TAG, 1, WORD_HANDLE);
    // The run covers one reference word for each entity type and one more behind them. These words
    // hold object references and so need the reference kind, unlike the tag word, which is a
    // handle.
    class_word_kinds_set(containers_state.container_class, CONTAINER_WORD_BUCKETS, ENTITY_TYPES + 1,
                         WORD_REF);
    class_flags_set(containers_state.container_class, CLASS_FLAG_HANDLED);
    containers_state.defaults_table_key =
        attr_define(containers_state.container_class, "defaults_table", ATTR_OBJECT, ATTR_ARRAY,
                    CLASS_NONE, ATTR_OWNING);
    const attr_key id_key = attr_define(containers_state.container_class, "container_id", ATTR_INT,
                                        ATTR_SCALAR, CLASS_NONE, 0);
    const attr_key serial_key = attr_define(containers_state.container_class, "next_serial",
                                            ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    // The accessors below read the id and the serial number by fixed word index and not through
    // their keys, so a key that landed on another word would make them read the wrong field. The
    // check exists only in builds with assertions; the two void casts keep the keys from counting
    // as unused in the others.
    assert(attr_key_word(containers_state.container_class, containers_state.defaults_table_key) ==
               CONTAINER_WORD_DEFAULTS &&
           attr_key_word(containers_state.container_class, id_key) == CONTAINER_WORD_ID &&
           attr_key_word(containers_state.container_class, serial_key) == CONTAINER_WORD_SERIAL &&
           "the record's words follow the layout of containers.h");
    (void)id_key;
    (void)serial_key;
    containers_state.store_root_class =
        class_define("containers_state.store_root", CLASS_NONE, STORE_ROOT_WORDS);
    class_word_kinds_set(containers_state.store_root_class, 0, STORE_ROOT_WORDS, WORD_REF);
    containers_state.classes_defined = true;
}

// Puts another root in place and hands back the one that was there, so that a test can restore it
// with a second call. Neither root is created, deleted or changed here.
persistent_object* store_root_swap_for_testing(persistent_object* root) {
    persistent_object* const kept = containers_state.store_root;
    containers_state.store_root = root;
    return kept;
}

// Creates the root once and returns the same object on later calls. The classes must be defined
// first, because object_create needs the root's class, and both init calls may be repeated. The
// root is made without a name object.
persistent_object* store_root_create() {
    containers_init();
    entity_create_init();
    if (containers_state.store_root != nullptr) return containers_state.store_root;
    containers_state.store_root = object_create(containers_state.store_root_class);
    object_make_root(containers_state.store_root, nullptr);
    return containers_state.store_root;
}

// ---- Record fields ------------------------------------------------------------------------------

static std::int32_t bucket_word(std::int32_t type) {
    // A bucket is the word at the type's distance from the first bucket word, so type 70 sits 70
    // words after type 0. Callers that take a type from outside run type_checked first, since this
    // assertion is absent from release builds.
    assert(type >= 0 && type < ENTITY_TYPES && "bucket types are checked by the callers");
    return CONTAINER_WORD_BUCKETS + type;
}

// The word holds an object id and not a pointer, so it has to go through object_at. An empty
// bucket comes back as null, which the walks below test for.
persistent_object* container_bucket_head(const persistent_object* container, std::int32_t type) {
    return object_at(object_words(container)[bucket_word(type)]);
}
// Changes just the head word. The ring links of the old and the new head stay as they are, so a
// caller that moves a head has to keep the ring itself consistent. The barrier comes before the
// write, as it does wherever this code stores into a record's words directly.
void container_bucket_head_set(persistent_object* container, std::int32_t type,
                               persistent_object* head) {
    object_barrier(container);
    object_words(container)[bucket_word(type)] = object_id(head);
}
persistent_object* container_listed_head(const persistent_object* container) {
    return object_at(object_words(container)[CONTAINER_WORD_LISTED]);
}
// As with the buckets, the links of the chain's members are not touched. Setting null detaches the
// chain from the container but leaves its members linked to one another.
void container_listed_head_set(persistent_object* container, persistent_object* head) {
    object_barrier(container);
    object_words(container)[CONTAINER_WORD_LISTED] = object_id(head);
}
std::uint32_t container_id_of(const persistent_object* container) {
    return object_words(container)[CONTAINER_WORD_ID];
}
void container_id_set(persistent_object* container, std::uint32_t container_id) {
    object_barrier(container);
    object_words(container)[CONTAINER_WORD_ID] = container_id;
}

// Null and a container class that is not yet defined both give false, so callers can pass the
// result of a lookup or of object_root_owner straight in.
static bool is_container_record(const persistent_object* object) {
    return object != nullptr && containers_state.container_class != CLASS_NONE &&
           class_is_a(object->class_id, containers_state.container_class);
}

// Id 0 and an id without a name are turned away before container_root is asked. A root of another
// class also gives null, so a non-null result can be used as a container record without a further
// test.
persistent_object* container_object_of_id(std::uint32_t container_id) {
    if (container_id == 0 || container_name_peek(container_id) == nullptr) return nullptr;
    persistent_object* root = container_root(container_id);
    return is_container_record(root) ? root : nullptr;
}

static bool is_entity(const persistent_object* object) {
    return object != nullptr && class_is_a(object->class_id, entity_record_class());
}
// Null becomes tag 0. The iteration functions rely on this: they store the tag of the next entity
// without a test, and 0 then tells the caller that the walk is over.
static entity_tag tag_of(const persistent_object* entity) {
    return entity == nullptr ? 0 : entity_record_tag(entity);
}
// Open entities (state 2) and hidden ones (status bit value 8) are passed over by the visible
// walks and the visitors.
static bool is_passed_over(std::uint16_t status) {
    // The state is a field of several bits and has to be masked and compared as a whole, while
    // hidden is a single bit that can be set beside any state.
    return (status & ENTITY_STATE_MASK) == ENTITY_STATE_OPEN || (status & ENTITY_STATUS_HIDDEN);
}
static bool type_flagged(std::int32_t type, std::uint32_t flag) {
    return (entity_type_flag_word(type) & flag) != 0;
}

// ---- Container records --------------------------------------------------------------------------

entity_tag container_tag_checked(persistent_object* container) {
    // The reports do not come back to this function: the statement after the first one already
    // reads through the pointer. Callers therefore get a tag that is never 0.
    if (container == nullptr)
        report_error_code(__FILE__, __LINE__, CONTAINER_MISSING, "no container object");
    const entity_tag tag = object_words(container)[CONTAINER_WORD_TAG];
    if (tag == 0)
        report_error_code(__FILE__, __LINE__, ENTITY_TAG_ZERO, "container object %u has no tag",
                          object_id(container));
    return tag;
}

persistent_object* container_object_of(entity_tag tag) {
    return tag == 0 ? nullptr : handle_to_object(tag);
}

// Only tag 0 is reported here. A tag that names no object still gives null, so the callers either
// test the result or go through container_required, which reports that case too.
persistent_object* container_object_checked(entity_tag tag) {
    if (tag == 0) report_error_code(__FILE__, __LINE__, ENTITY_TAG_ZERO, "container tag 0");
    return container_object_of(tag);
}

// The container record of a tag, which must name one: a tag that names none is reported.
static persistent_object* container_required(entity_tag tag) {
    persistent_object* record = container_object_checked(tag);
    if (record == nullptr)
        report_error_code(__FILE__, __LINE__, CONTAINER_MISSING, "no container for tag %u", tag);
    return record;
}

// The record's own tag word holds its handle; the word is a handle word, so that a saved record
// is given its handle again when it is read back.
static entity_tag record_tag_assign(persistent_object* record) {
    const entity_tag tag = object_to_handle(record);
    // The word is written only when it differs, so a record that already holds its handle passes
    // through without a barrier or a change.
    if (object_words(record)[CONTAINER_WORD_TAG] != tag) {
        object_barrier(record);
        object_words(record)[CONTAINER_WORD_TAG] = tag;
    }
    return tag;
}

// Builds a record that is a root under its name, owns itself, knows its tag and starts its serial
// numbers at 1. The order matters at the end: defaults_table_fill finds the record through its
// tag, so the tag has to be assigned before it runs.
entity_tag container_create(std::uint32_t container_id, name_object* name,
                            std::uint8_t defaults_flag) {
    containers_init();
    persistent_object* record = object_create(containers_state.container_class);
    // Without a given name one is made from the container id. The text is a heap block that
    // belongs to this function and is freed once the name object has been built from it.
    if (name == nullptr) {
        char* text = name_text_make(container_id, 1);
        name = name_object_create(0, text);
        mem_free(text);
    }
    object_make_root(record, name);
    // Because the record owns itself, object_owner gives the record for containers made here. Code
    // that looks for owned objects falls back to the record when there is no owner and so reaches
    // the same object in both cases, and container_unload compares the two to see whether another
    // owner is left.
    object_owner_set(record, record);
    const entity_tag tag = record_tag_assign(record);
    container_id_set(record, container_id);
    object_word_set(record, CONTAINER_WORD_SERIAL, 1);
    // The record becomes the root of its store container only if the id is in use and has no root
    // yet. A second record made for the same id is still created and returned, but it does not
    // displace the first.
    if (container_id != 0 && container_name_peek(container_id) != nullptr &&
        container_root(container_id) == nullptr)
        container_root_set(container_id, record);
    if (defaults_flag) defaults_table_fill(tag);
    return tag;
}

// Deletes the record alone: the entities in its rings and chain are not removed. container_unload
// empties the container before it calls this, and container_merge has moved the entities to the
// target by then. Null is accepted and does nothing.
void container_destroy(persistent_object* container) {
    if (container == nullptr) return;
    // The tag is read up front because the record's words go with the object, while the handle has
    // to be cleared after the deletion. The defaults table is found by tag and is therefore freed
    // while the record still exists.
    const entity_tag tag = object_words(container)[CONTAINER_WORD_TAG];
    if (tag != 0) defaults_table_free(tag);
    // The store root must not go on naming a record that is about to be deleted. The reference is
    // cleared only if it names this container, so another open container stays open.
    if (containers_state.store_root != nullptr &&
        object_ref(containers_state.store_root, STORE_ROOT_WORD_OPEN_CONTAINER) == container)
        object_ref_set(containers_state.store_root, STORE_ROOT_WORD_OPEN_CONTAINER, nullptr);
    object_delete(container);
    // The record's tag names no object from now on.
    if (tag != 0 && handle_valid(tag) && handle_to_object(tag) == container)
        handle_object_set(tag, nullptr);
}

static persistent_object* store_root_checked() {
    if (containers_state.store_root == nullptr)
        report_error_code(__FILE__, __LINE__, STORE_ROOT_MISSING, "no store root");
    return containers_state.store_root;
}

// Tag 0 gives a null object here, so passing 0 closes the open container without opening another.
void store_open_container_set(entity_tag tag) {
    persistent_object* root = store_root_checked();
    object_ref_set(root, STORE_ROOT_WORD_OPEN_CONTAINER, container_object_of(tag));
}

entity_tag current_store_container() {
    return container_record_tag(object_ref(store_root_checked(), STORE_ROOT_WORD_OPEN_CONTAINER));
}

// Hands out the number in the record and stores the one after it. A new container holds 1, so the
// first call returns 1 and leaves 2, and the second returns 2 and leaves 3.
std::int32_t container_next_serial(entity_tag tag) {
    persistent_object* record = container_object_of(tag);
    if (record == nullptr)
        report_error_code(__FILE__, __LINE__, CONTAINER_MISSING, "no container for tag %u", tag);
    auto serial = static_cast<std::int32_t>(object_words(record)[CONTAINER_WORD_SERIAL]);
    // A word of 0 counts as a record that has not given out a number yet and starts at 1, so 0 is
    // never returned as a serial number.
    if (serial == 0) serial = 1;
    // The test comes before the addition, which would overflow a signed 32-bit value. The last
    // number given out is 2147483646: that call stores 2147483647, and the next one ends here with
    // the record unchanged.
    if (serial == 2147483647)
        report_error_code(__FILE__, __LINE__, CONTAINER_SERIALS_EXHAUSTED,
                          "container %u has no serial numbers left", tag);
    object_word_set(record, CONTAINER_WORD_SERIAL, static_cast<std::uint32_t>(serial + 1));
    return serial;
}

// An existing name object is renamed in place, so the record keeps the same one. Only a record
// without a root name gets a new name object, and it is made a root with it in the same step.
void container_name_set(entity_tag tag, const char* text) {
    persistent_object* record = container_required(tag);
    auto* name = static_cast<name_object*>(object_root_name(record));
    if (name != nullptr) {
        name_object_rename(0, name, text);
        return;
    }
    object_make_root(record, name_object_create(0, text));
}

// ---- Load and save ------------------------------------------------------------------------------

// A record read from a file names the container it was saved from and may have lost its root
// name: it takes the container the store read it into and the name object of the read.
static void loaded_record_adopt(persistent_object* record, name_object* name) {
    // The class is tested before anything is read from the record, because the word layout used
    // below holds for container records only. A null record, as from a read that found none, ends
    // in the same report.
    if (!is_container_record(record))
        report_error(__FILE__, __LINE__, "the file's record is no container record (class %s)",
                     record == nullptr ? "none" : class_name(record->class_id));
    // If the file was saved from container 7 and is now read into container 12, the id word
    // changes from 7 to 12. When the store gives no container (0), the saved id is kept.
    const std::uint32_t container_id = object_container(record);
    if (container_id != 0 && container_id_of(record) != container_id)
        container_id_set(record, container_id);
    // A record that is still a root with a name keeps that name. The name object of the read is
    // used only when one of the two was lost.
    if (!object_is_root(record) || object_root_name(record) == nullptr)
        object_make_root(record, name);
    record_tag_assign(record);
}

// Reads a whole file. The callbacks are registered before the read, the record is adopted before
// the repair so that its id, name and tag are right by then, and the count of 0 has
// container_after_load go over all buckets and rebuild the listed chain.
entity_tag container_load(const char* file_name) {
    StepTimer timer;
    entitydb_links_now().stream_callbacks_register();
    entitydb_links_now().file_callbacks_register();
    name_object* name = name_object_create(0, file_name);
    containers_state.partial_load = 0;
    persistent_object* record = container_file_read(name, file_name);
    loaded_record_adopt(record, name);
    container_after_load(record, 0, nullptr);
    timer.report("read", file_name);
    return container_tag_checked(record);
}

// Reads only the entities of the given classes. It returns 0 when the name object of the file is
// in state 0, before the callbacks are registered or the partial flag is changed.
entity_tag container_load_classes(const char* file_name, std::int32_t count,
                                  const class_id* classes) {
    StepTimer timer;
    name_object* name = name_object_create(0, file_name);
    if (name_object_state(name) == 0) return 0;
    entitydb_links_now().stream_callbacks_register();
    entitydb_links_now().file_callbacks_register();
    containers_state.partial_load = 1;
    // A negative count is treated as an empty list, so the size computed for the vector cannot go
    // below 1.
    const std::int32_t listed = count > 0 ? count : 0;
    std::vector<class_id> wanted(static_cast<std::size_t>(listed) + 1);
    // The container class is put in front of the caller's classes, because loaded_record_adopt
    // refuses anything but a container record. For two classes the store is given a list of three.
    wanted[0] = containers_state.container_class;
    for (std::int32_t at = 0; at < listed; ++at)
        wanted[static_cast<std::size_t>(at) + 1] = classes[at];
    persistent_object* record =
        container_file_read_classes(name, file_name, listed + 1, wanted.data());
    loaded_record_adopt(record, name);
    // With no classes asked for there are no rings to repair. The call has to be skipped and not
    // made with 0, since a count of 0 means a full load to container_after_load.
    if (count > 0) container_after_load(record, count, classes);
    timer.report("read", file_name);
    return container_tag_checked(record);
}

static name_object* record_name(const persistent_object* record) {
    return static_cast<name_object*>(object_root_name(record));
}

// The container record of a tag made ready for a further partial read: nullptr when the name
// object it was read under is gone, which leaves nothing to read.
static persistent_object* container_for_more_reading(entity_tag tag) {
    persistent_object* record = container_required(tag);
    name_object* name = record_name(record);
    // This test comes before the partial flag and the callbacks are set, so a container with
    // nothing more to read leaves both as they were. A record without any name object passes and
    // goes on to the read.
    if (name != nullptr && name_object_state(name) == 0) return nullptr;
    containers_state.partial_load = 1;
    entitydb_links_now().stream_callbacks_register();
    entitydb_links_now().file_callbacks_register();
    return record;
}

// Passes `a` and `b` on to the store unchanged, together with the record's owner and name. The tag
// comes back in both cases, so the result does not tell whether anything was read. No ring repair
// is run here; container_load_rest does that for the whole container.
entity_tag container_load_more(entity_tag tag, std::int32_t a, std::int32_t b) {
    StepTimer timer;
    persistent_object* record = container_for_more_reading(tag);
    if (record == nullptr) return tag;
    container_file_read_more(object_owner(record), record_name(record), a, b);
    timer.report("read more", nullptr);
    return tag;
}

// Reads what earlier partial reads left out. The repair then runs with count 0, because the rings
// can be walked from end to end once their stubs have been replaced.
entity_tag container_load_rest(entity_tag tag) {
    StepTimer timer;
    persistent_object* record = container_for_more_reading(tag);
    if (record == nullptr) return tag;
    container_file_read_rest(object_owner(record));
    container_after_load(record, 0, nullptr);
    timer.report("read rest", nullptr);
    return tag;
}

// The store writes the record under its root name object. `file_name` serves the timing report, so
// a caller that wants another name on the file has to give it to the record first, as
// container_name_set does.
void container_save(entity_tag tag, const char* file_name) {
    StepTimer timer;
    persistent_object* record = container_required(tag);
    entitydb_links_now().stream_callbacks_register();
    container_file_write(record, record_name(record), 1);
    timer.report("written", file_name);
}

// ---- Repair after a load ----------------------------------------------------------------------

// Property 31 (the override flag) of an entity of a flagged type starts cleared after a load.
static void override_flag_clear(persistent_object* entity) {
    // The flag is cleared through entity_set_property with zeroed values and not by writing into
    // the record. That call works by tag, so an entity without one is left alone.
    const entity_tag tag = tag_of(entity);
    if (tag == 0) return;
    const std::int32_t code = PROPERTY_OVERRIDE_CODE;
    property_values values{};
    entity_set_property(&tag, &code, &values);
}

// Entities whose kind moved to another class since the file was written get the class their
// type and subtype call for now.
static void loaded_class_fix(persistent_object* entity) {
    // Two cases qualify: one of the three generic types still stored in the general entity class,
    // and a dimension stored in the property entity class. Any other entity keeps its class, even
    // if entity_kind_class would answer differently for it.
    const std::int32_t type = entity_record_type(entity);
    const bool generic_kind = (type == CLASS_SETTINGS.value || type == CLASS_GENERIC_KIND_A.value ||
                               type == CLASS_GENERIC_KIND_B.value) &&
                              entity->class_id == entity_record_class();
    const bool property_kind =
        type == CLASS_DIMENSION.value && entity->class_id == property_entity_class();
    if (!generic_kind && !property_kind) return;
    const class_id wanted = entity_kind_class(type, entity_record_subtype(entity));
    // The class is changed only if it differs, so running the repair again on the same entity has
    // no effect.
    if (wanted != entity->class_id) object_class_set(entity, wanted);
}

static bool class_listed(class_id cls, std::int32_t count, const class_id* classes) {
    // The comparison is exact. A class derived from a listed one does not count as listed.
    for (std::int32_t at = 0; at < count; ++at)
        if (cls == classes[at]) return true;
    return false;
}

// The ring of one bucket after a load: previous links in ring order, the per-entity repairs. A
// ring that does not close within the store's objects is damaged input and refused.
static void loaded_ring_repair(persistent_object* head, bool convert_refs) {
    // The number of live objects in the store bounds the length of any proper ring. With 1000 live
    // objects the 1001st visit is refused; without the bound, links such as A to B to C and back
    // to B would never reach A and the loop would not end.
    std::int64_t created = 0, deleted = 0;
    store_class_counts(nullptr, &created, &deleted);
    const std::uint64_t limit = static_cast<std::uint64_t>(created - deleted);
    persistent_object* previous = nullptr;
    persistent_object* member = head;
    std::uint64_t visited = 0;
    do {
        // A full load must not leave stubs in a ring. For a load by classes the caller has already
        // passed over buckets with a stub at the head, so here a stub stands further along the
        // ring.
        if (is_stub(member))
            report_error(__FILE__, __LINE__, "a stub (object %u) in a ring of a loaded container",
                         object_id(member));
        if (++visited > limit)
            report_error(__FILE__, __LINE__,
                         "the ring of type %d of a loaded container does not close",
                         entity_record_type(head));
        // The previous links are derived from the next links alone and the stored ones are
        // overwritten. For A, B, C this sets B's to A and C's to B, and the line after the loop
        // closes the ring with A's set to C. A ring of one ends up with itself as previous.
        if (previous != nullptr) entity_record_ring_previous_set(member, previous);
        if (type_flagged(entity_record_type(member), TYPE_FLAG_PROPERTY_CLASS))
            override_flag_clear(member);
        // The conversion is needed only if nodes of the legacy class exist, which the caller finds
        // out once for the whole load.
        if (convert_refs) entity_legacy_refs_convert(member);
        loaded_class_fix(member);
        previous = member;
        member = entity_record_ring_next(member);
    } while (member != nullptr && member != head);
    // ring_splice finds the last member of a ring through the head's previous link, so this link
    // has to be right before a loaded container can be merged.
    entity_record_ring_previous_set(head, previous);
}

static bool legacy_nodes_exist() {
    // The vector has one counter for each possible class id, and the legacy class is checked
    // against the same limit before it is used as an index. The counts are those of the store as a
    // whole, so legacy nodes of another container also turn the conversion on.
    std::vector<std::int32_t> counts(static_cast<std::size_t>(class_count_limit()));
    store_class_counts(counts.data(), nullptr, nullptr);
    const class_id legacy = attribute_node_kind_class(NODE_LEGACY_MANAGED_SINGLE);
    return legacy > 0 && legacy < class_count_limit() &&
           counts[static_cast<std::size_t>(legacy)] > 0;
}

// Returns 0 for an object it has marked and 1 for one it leaves alone. An object that is already
// marked gives 1, so one reached along several paths is counted and repaired once.
std::int32_t load_mark_callback(persistent_object* object, void* walk) {
    auto* record = static_cast<load_walk_record*>(walk);
    if (containers_state.owner_bound_class != CLASS_NONE &&
        class_is_a(object->class_id, containers_state.owner_bound_class) &&
        object_owner(object) != record->owner)
        return 1;
    if (containers_state.walk_excluded_class != CLASS_NONE &&
        class_is_a(object->class_id, containers_state.walk_excluded_class))
        return 1;
    if (object->flags & OBJECT_FLAG_WALK_MARK) return 1;
    ++record->marked;
    object->flags |= OBJECT_FLAG_WALK_MARK;
    // The ring repair has already treated the ring members. This pass also covers entities of
    // flagged types that the owner reaches without their being in a ring.
    if (is_entity(object) && type_flagged(entity_record_type(object), TYPE_FLAG_PROPERTY_CLASS)) {
        override_flag_clear(object);
        if (record->convert_refs) entity_legacy_refs_convert(object);
    }
    return 0;
}

// The owner test has to match the one in load_mark_callback, so that both walks take the same
// objects. The excluded class needs no test of its own: its objects were not marked by the first
// walk and leave at the mark test.
std::int32_t load_unmark_callback(persistent_object* object, void* walk) {
    auto* record = static_cast<load_walk_record*>(walk);
    if (containers_state.owner_bound_class != CLASS_NONE &&
        class_is_a(object->class_id, containers_state.owner_bound_class) &&
        object_owner(object) != record->owner)
        return 1;
    if (!(object->flags & OBJECT_FLAG_WALK_MARK)) return 1;
    // The complement is computed as an int, so the cast brings it back to the width of the flag
    // byte before it is combined with it.
    object->flags &= static_cast<std::uint8_t>(~OBJECT_FLAG_WALK_MARK);
    --record->marked;
    return 0;
}

// The two walks over what the owner reaches, each under its own guard; the walk flag must
// survive them. An error of either walk is raised again after both.
static void load_mark_walks(persistent_object* owner, bool convert_refs) {
    if (!object_walk_flag()) object_walk_flag_set(1);
    load_walk_record record{owner, 0, static_cast<std::uint8_t>(convert_refs ? 1 : 0)};
    // The first error is kept and not raised at once, because the second walk has to run in any
    // case. Marks left behind would make the next load's marking walk pass over those objects as
    // already seen.
    message_code failed = 0;
    if (!guard_jump([&] { object_graph_walk(owner, load_mark_callback, &record); }))
        failed = last_error_code();
    // An error in this walk replaces the code kept from the first, so the later of two errors is
    // the one raised. The walk flag is turned off in that case.
    if (!guard_jump([&] {
            object_graph_walk(owner, load_unmark_callback, &record);
            if (!object_walk_flag())
                report_error_code(__FILE__, __LINE__, CONTAINER_WALK_FLAG_LOST,
                                  "the store's walk flag went off during the load walks");
        })) {
        object_walk_flag_set(0);
        failed = last_error_code();
    }
    if (failed != 0) {
        // The kept code is set again before the raise, because guarded work done since then may
        // have changed the last error.
        last_error_code_set(failed);
        error_reraise();
    }
}

// Brings a container that was just read into a usable state: first the rings bucket by bucket,
// then the walks over the owner's objects, then the listed chain. A count of 0 stands for a full
// load; otherwise `classes` names what was read.
void container_after_load(persistent_object* container, std::int32_t count,
                          const class_id* classes) {
    const bool convert_refs = legacy_nodes_exist();
    for (std::int32_t type = 0; type < ENTITY_TYPES; ++type) {
        persistent_object* head = container_bucket_head(container, type);
        if (head == nullptr) continue;
        // After a load by classes the head decides for its whole ring. If it is a stub, or its
        // class was not asked for, the bucket stays as it was read.
        if (count != 0 && (is_stub(head) || !class_listed(head->class_id, count, classes)))
            continue;
        loaded_ring_repair(head, convert_refs);
    }
    persistent_object* owner = object_owner(container);
    if (owner == nullptr) owner = container;
    auto* name = static_cast<name_object*>(object_root_name(object_root_owner(owner)));
    if (name != nullptr && name_object_state(name) == 1) load_mark_walks(owner, convert_refs);
    // The chain is rebuilt after a full load only. The rebuild takes its members from the owner's
    // objects, and a partial read may not have all of them yet.
    if (count == 0 && container_listed_head(container) != nullptr)
        container_rebuild_list(container);
}

// ---- Rebuilds -----------------------------------------------------------------------------------

// Objects that never sit in a ring or chain of their container.
static bool never_linked(const persistent_object* object) {
    // The classes are fetched at each call because they may be defined after start-up. One that is
    // still CLASS_NONE is skipped.
    for (class_id cls : {instance_class(), instance_class_b(), occurrence_unlinked_class_a(),
                         occurrence_unlinked_class_b(), entitydb_links_now().model_node_class()})
        if (cls != CLASS_NONE && class_is_a(object->class_id, cls)) return true;
    return false;
}

// Empties all buckets and fills them again from the objects that the container's owner owns. The
// new ring order is the order of that array and not the former ring order.
void container_rebuild_rings(persistent_object* container) {
    for (std::int32_t type = 0; type < ENTITY_TYPES; ++type) {
        persistent_object* head = container_bucket_head(container, type);
        // A stub at the head stands for an entity that has not been read. The reference is
        // recorded with its object and word before the null overwrites it.
        if (is_stub(head)) stub_reference_record(head, container, bucket_word(type));
        container_bucket_head_set(container, type, nullptr);
    }
    persistent_object* owner =
        object_owner(container) != nullptr ? object_owner(container) : container;
    std::int32_t count = 0;
    persistent_object** owned = owned_objects_array(owner, &count);
    for (std::int32_t at = 0; at < count; ++at) {
        persistent_object* entity = owned[at];
        // Owned objects also include ones that are not entities, such as the records and nodes
        // kept with a container, and entities of classes that are never linked. Neither belongs in
        // a bucket.
        if (!is_entity(entity) || never_linked(entity)) continue;
        // Members of the listed chain stay in it; entities on a deleted chain stay there.
        if (entity_record_status(entity) & ENTITY_STATUS_LISTED) continue;
        if (object_words(entity)[ENTITY_WORD_RING_PREVIOUS] == deleted_link_marker) continue;
        // Stubs in the old links are recorded in the same way as stub heads, and before both links
        // are cleared below.
        for (std::int32_t word : {ENTITY_WORD_RING_NEXT, ENTITY_WORD_RING_PREVIOUS})
            if (is_stub(object_at(object_words(entity)[word])))
                stub_reference_record(object_at(object_words(entity)[word]), entity, word);
        // The old neighbours are dropped before the append, so no link from the former ring
        // survives in the new one. The previous link was tested for the deleted marker above,
        // which clearing it would have erased.
        entity_record_ring_next_set(entity, nullptr);
        entity_record_ring_previous_set(entity, nullptr);
        bucket_ring_append(container, entity, entity_record_type(entity));
    }
    // The array from owned_objects_array belongs to the caller; the objects in it do not, so just
    // the array is freed.
    mem_free(owned);
}

// Membership comes from the listed bit in each entity's status and not from the old links. The
// chain is therefore complete even if its links were damaged, but its order is that of the pushes
// and not the former one.
void container_rebuild_list(persistent_object* container) {
    container_listed_head_set(container, nullptr);
    persistent_object* owner =
        object_owner(container) != nullptr ? object_owner(container) : container;
    std::int32_t count = 0;
    persistent_object** owned = owned_objects_array(owner, &count);
    for (std::int32_t at = 0; at < count; ++at)
        if (is_entity(owned[at]) && (entity_record_status(owned[at]) & ENTITY_STATUS_LISTED))
            container_list_push(container, owned[at]);
    mem_free(owned);
}

void container_drop_external_refs(entity_tag tag, std::uint8_t rebuild) {
    persistent_object* container = container_required(tag);
    // The walk below stops at a null link or a stub, so a ring that is broken there would be
    // covered in part. The rebuild gives closed rings to walk.
    if (rebuild) container_rebuild_rings(container);
    for (std::int32_t type = 0; type < ENTITY_TYPES; ++type) {
        persistent_object* head = container_bucket_head(container, type);
        for (persistent_object* member = head; member != nullptr && !is_stub(member);) {
            // The next member is read before the references of this one are removed. The walk ends
            // when it comes round to the head.
            persistent_object* next = entity_record_ring_next(member);
            if (type == CLASS_COMPOUND.value)
                entitydb_links_now().compound_side_record_clear(member);
            entity_managed_refs_remove(member);
            member = next == head ? nullptr : next;
        }
    }
}

// Sets the kernel reference attribute to 0 on the compound entities that belong to the kernel tags
// listed for the body. The container tag is only checked for naming an object; the entities are
// found through the kernel, not through the container's rings. A body of 0 leaves nothing to do.
void container_clear_kernel_refs(entity_tag tag, std::int32_t kernel_body) {
    if (container_object_of(tag) == nullptr)
        report_error_code(__FILE__, __LINE__, CONTAINER_MISSING, "no container for tag %u", tag);
    if (kernel_body == 0) return;
    std::int32_t list = 0;
    std::int32_t count = 0;
    const entitydb_links& links = entitydb_links_now();
    std::int32_t error = 0;
    kernel_entry_131(&kernel_body, &KERNEL_KIND_RELATED, &list, &count, &error);
    links.kernel_checked_finish(error);
    // The guard catches an error from inside the loop, so that the kernel's list still gets its
    // closing call below. The error is raised again only after that.
    const bool cleared = guard_cleanup([&] {
        const class_id kind_a = entity_kind_class(70, 0);
        const class_id kind_b = entity_kind_class(70, 1);
        // Positions in the kernel's list count from 1, so the loop runs up to and including
        // `count`. One tag is fetched per call.
        for (std::int32_t position = 1; position <= count; ++position) {
            std::int32_t kernel_tag = 0;
            const std::int32_t one = 1;
            kernel_entry_125(&list, &position, &one, &kernel_tag, &error);
            links.kernel_checked_finish(error);
            entity_tag entity_tag_of_kernel = 0;
            links.entity_of_kernel_tag(&kernel_tag, &entity_tag_of_kernel);
            // A kernel tag without an entity is passed over. One whose entity is not of the two
            // compound classes is an error, since the attribute belongs to those.
            if (entity_tag_of_kernel == 0) continue;
            persistent_object* entity = handle_object(entity_tag_of_kernel, 0);
            if (!class_is_a(entity->class_id, kind_a) && !class_is_a(entity->class_id, kind_b))
                report_error(__FILE__, __LINE__,
                             "entity %u of kernel tag %d is of class %s, not a compound entity",
                             entity_tag_of_kernel, kernel_tag, class_name(entity->class_id));
            if (containers_state.compound_kernel_ref_key != ATTR_KEY_NONE &&
                attr_key_word(entity->class_id, containers_state.compound_kernel_ref_key) >= 0)
                attr_int_set(entity, containers_state.compound_kernel_ref_key, 0);
        }
    });
    kernel_entry_086(&list, &error);
    links.kernel_checked_finish(error);
    if (!cleared) error_reraise();
}

// ---- Merge and unload ---------------------------------------------------------------------------

// Splices the ring that starts at `first` after the last member of the target's ring of the
// type (or makes it the target's ring); the target's head stays first.
static void ring_splice(persistent_object* target, std::int32_t type, persistent_object* first) {
    persistent_object* head = container_bucket_head(target, type);
    if (head == nullptr) {
        container_bucket_head_set(target, type, first);
        return;
    }
    // Both last members are read before any link changes, since the writes below overwrite the
    // links they are found by. With A, B in the target and X, Y in the source the result is A, B,
    // X, Y: B points to X and Y back to A, with the previous links to match.
    persistent_object* target_last = entity_record_ring_previous(head);
    persistent_object* source_last = entity_record_ring_previous(first);
    entity_record_ring_next_set(target_last, first);
    entity_record_ring_previous_set(first, target_last);
    entity_record_ring_next_set(source_last, head);
    entity_record_ring_previous_set(head, source_last);
}

static bool is_compound_part(const persistent_object* entity) {
    const std::int16_t subtype = entity_record_subtype(entity);
    return entity_record_type(entity) == 70 && (subtype == 2 || subtype == 3);
}

// The members of the ring from `first` up to the target's head (where the moved run ends).
template <typename Visit>
static void moved_members(persistent_object* first, persistent_object* stop, Visit&& visit) {
    // Ends in one of two ways. In A, B, X, Y with X as `first` and A as `stop` it visits X and Y
    // and ends at A. If the source's ring became the target's whole ring, `stop` is null and the
    // walk ends when it comes back to `first`.
    for (persistent_object* member = first; member != nullptr && member != stop;) {
        persistent_object* next = entity_record_ring_next(member);
        visit(member);
        member = next == first ? nullptr : next;
    }
}

// Moves all entities of the source into the target and deletes the source record, so the source
// tag names no container afterwards. `out` receives for each type the tag of the first moved
// entity, or 0 if the source had none; from there the moved members follow one another in the
// target's ring.
void container_merge(entity_tag target_tag, entity_tag source_tag, entity_tag out[ENTITY_TYPES]) {
    persistent_object* target = container_object_checked(target_tag);
    persistent_object* source = container_object_checked(source_tag);
    if (target == nullptr || source == nullptr)
        report_error_code(__FILE__, __LINE__, CONTAINER_MISSING, "no container for tag %u",
                          target == nullptr ? target_tag : source_tag);
    persistent_object* target_owner =
        object_owner(target) != nullptr ? object_owner(target) : target;
    persistent_object* source_owner =
        object_owner(source) != nullptr ? object_owner(source) : source;
    // The objects change owner before the rings are joined, so the entities already belong to the
    // target's owner when their notifications go out. The attachment is finished after the source
    // record is gone.
    owner_attach(target_owner, source_owner);
    persistent_object* compound_first = nullptr;
    for (std::int32_t type = 0; type < ENTITY_TYPES; ++type) {
        persistent_object* first = container_bucket_head(source, type);
        out[type] = tag_of(first);
        if (first == nullptr) continue;
        ring_splice(target, type, first);
        if (type == CLASS_COMPOUND.value) compound_first = first;
        // The head is read after the splice. If it equals `first`, the target had no ring of this
        // type and the whole ring is new, so there is no member to stop at.
        persistent_object* stop = container_bucket_head(target, type);
        moved_members(first, stop == first ? nullptr : stop, [](persistent_object* member) {
            if (!is_compound_part(member))
                entitydb_links_now().entity_event1_notify(tag_of(member), 0);
        });
    }
    // Compound entities of subtypes 2 and 3 were held back in the loop above. They are announced
    // here, after the members of all the other rings.
    if (compound_first != nullptr) {
        persistent_object* stop = container_bucket_head(target, 70);
        moved_members(compound_first, stop == compound_first ? nullptr : stop,
                      [](persistent_object* member) {
                          if (is_compound_part(member))
                              entitydb_links_now().entity_event1_notify(tag_of(member), 0);
                      });
    }
    // The source's listed chain goes in front of the target's, so that its entities stay
    // reachable (and are unloaded) with the container they now belong to.
    persistent_object* listed = container_listed_head(source);
    if (listed != nullptr) {
        // The listed chain ends with a null link and does not close like a ring, so its last
        // member has to be found by walking. With L1, L2 in the source and M1 in the target the
        // result is L1, L2, M1.
        persistent_object* last = listed;
        while (entity_record_ring_next(last) != nullptr) last = entity_record_ring_next(last);
        persistent_object* old_head = container_listed_head(target);
        entity_record_ring_next_set(last, old_head);
        if (old_head != nullptr) entity_record_ring_previous_set(old_head, last);
        container_listed_head_set(target, listed);
        // The old head is where the moved entities end, so those that were already in the target
        // are not announced. With an empty target chain it is null and the loop runs to the end.
        for (persistent_object* member = listed; member != old_head;
             member = entity_record_ring_next(member))
            entitydb_links_now().entity_event1_notify(tag_of(member), 0);
    }
    // The source's heads are cleared before its record is destroyed, so that the record no longer
    // refers to entities that now belong to the target.
    for (std::int32_t type = 0; type < ENTITY_TYPES; ++type)
        container_bucket_head_set(source, type, nullptr);
    container_listed_head_set(source, nullptr);
    container_destroy(source);
    owner_attach_finish(target_owner);
}

// Removes one entity on the way out of its container.
static void unload_remove(persistent_object* container, persistent_object* entity,
                          persistent_object** chain) {
    // The model leaves, its file keeps its references; the models still loaded must not name it.
    attr_outside_links_remove(entity, container);
    entitydb_links_now().entity_nodes_remove(tag_of(entity), 0);
    // This comes last because the two steps before it still need the entity in its container. What
    // is removed gathers on `chain`, which container_unload frees after all entities have left.
    entity_remove_from_container(entity, 1, 2, chain);
}

// The objects that an owner still owns, and theirs, deleted: objects of other modules kept with
// a model go with its record. Left behind they would name a deleted owner, and the next object
// made at that owner's place would take them over (and save them into its own file).
static void owned_objects_delete(persistent_object* owner) {
    // Works from the bottom up: the objects owned by an object are deleted before the object
    // itself. Each level holds its own array and frees it when it is done.
    std::int32_t count = 0;
    persistent_object** owned = owned_objects_array(owner, &count);
    for (std::int32_t at = 0; at < count; ++at) {
        if (!object_is_valid(owned[at])) continue;  // went with an object deleted before it
        owned_objects_delete(owned[at]);
        object_delete(owned[at]);
    }
    mem_free(owned);
}

// Empties the container and then deletes it. The listed chain goes first, then the rings, then the
// deleted entities and the other owned objects, and the record last, because the removals still
// need it.
void container_unload(entity_tag tag) {
    persistent_object* container = container_required(tag);
    persistent_object* chain = nullptr;
    // A model read in part holds stubs where it has not read its entities: a stub is no member
    // of a chain or ring and links to nothing here, so reaching one ends the chain or ring (the
    // store drops what it stands for with the container).
    for (persistent_object* entity = container_listed_head(container); entity != nullptr;
         entity = container_listed_head(container)) {
        if (is_stub(entity)) {
            container_listed_head_set(container, nullptr);
            break;
        }
        // Entities of type 5 let go of the object held under this key before they are removed. The
        // test of the word skips classes that do not have the attribute.
        if (entity_record_type(entity) == 5 && type5_held_key() != ATTR_KEY_NONE &&
            attr_key_word(entity->class_id, type5_held_key()) >= 0)
            attr_object_set(entity, type5_held_key(), nullptr);
        unload_remove(container, entity, &chain);
        // The loop takes the head again and again and relies on the removal to put another in its
        // place. If the same entity is still there, it would never end, so this is reported.
        if (container_listed_head(container) == entity)
            report_error(__FILE__, __LINE__, "entity %u does not leave the listed chain",
                         tag_of(entity));
    }
    for (std::int32_t type = 0; type < ENTITY_TYPES; ++type)
        for (persistent_object* entity = container_bucket_head(container, type); entity != nullptr;
             entity = container_bucket_head(container, type)) {
            if (is_stub(entity)) {
                container_bucket_head_set(container, type, nullptr);
                break;
            }
            // As in the listed chain, the head is taken anew after each removal, so no link of a
            // removed entity is followed.
            unload_remove(container, entity, &chain);
            if (container_bucket_head(container, type) == entity)
                report_error(__FILE__, __LINE__, "entity %u does not leave the ring of type %d",
                             tag_of(entity), type);
        }
    if (containers_state.store_root != nullptr &&
        object_ref(containers_state.store_root, STORE_ROOT_WORD_OPEN_CONTAINER) == container)
        object_ref_set(containers_state.store_root, STORE_ROOT_WORD_OPEN_CONTAINER, nullptr);
    deleted_list_free(&chain);
    // The id and the owner are read now because the record they come from is destroyed just below.
    const std::uint32_t container_id = container_id_of(container);
    persistent_object* owner = object_owner(container);
    owned_objects_delete(container);
    container_destroy(container);
    // The store's container of the record goes with it, so that its file can be read again.
    if (container_id != 0 && container_name_peek(container_id) != nullptr &&
        container_root(container_id) == nullptr)
        container_remove(container_id);
    // A container that owns itself has no owner left to update. An outside owner may have been
    // deleted along with the rest, so it is tested before use.
    if (owner != nullptr && owner != container && object_is_valid(owner))
        owner_update_after_removal(owner);
}

// ---- Iteration ----------------------------------------------------------------------------------

static void type_checked(std::int32_t type) {
    // The bounds are tested here for types that come from callers, because the value becomes a
    // word index. With 256 types, 255 is the last one accepted.
    if (type < 0 || type >= ENTITY_TYPES)
        report_error(__FILE__, __LINE__, "entity type %d outside 0 to 255", type);
}

// Starts a ring walk that bucket_next carries on. Tag and status are set to 0 first, so a result
// of 0 never leaves values from an earlier call in them.
std::uint8_t container_bucket_first(entity_tag container_tag, std::int32_t type, entity_tag* tag,
                                    std::uint16_t* status) {
    *tag = 0;
    *status = 0;
    persistent_object* container = container_object_of(container_tag);
    if (container == nullptr) {
        if (type == ANY_TYPE_SILENT) return 0;
        report_error(__FILE__, __LINE__, "no container record %u for type %d", container_tag, type);
    }
    // The type is tested after the container, so a call with both wrong reports the missing
    // container.
    type_checked(type);
    persistent_object* head = container_bucket_head(container, type);
    // A stub head has no status or links to give, so the bucket counts as empty here.
    // container_bucket_head_ref is the call that tells the two cases apart.
    if (head == nullptr || is_stub(head)) return 0;
    *tag = tag_of(head);
    *status = entity_record_status(head);
    return 1;
}

// The ring member after the entity, or null at the ring's end or at a stub.
static persistent_object* ring_member_after(persistent_object* entity) {
    persistent_object* next = entity_record_ring_next(entity);
    if (next == nullptr || is_stub(next)) return nullptr;
    // A ring has no null at its end, so the end is found by comparing the next member with the
    // bucket's head, and for that the container is needed. Listed entities are left out of the
    // comparison because their chain ends with null.
    persistent_object* container = object_root_owner(entity);
    if (is_container_record(container) && !(entity_record_status(entity) & ENTITY_STATUS_LISTED)) {
        const std::int32_t type = entity_record_type(entity);
        if (type >= 0 && type < ENTITY_TYPES && next == container_bucket_head(container, type))
            return nullptr;
    }
    return next;
}

// The tag is both the position and the result, so no other state is kept between calls. A tag that
// names no object, a stub, and the last member of the ring all give tag 0, status 0 and a return
// of 0.
std::uint8_t bucket_next(entity_tag* tag, std::uint16_t* status) {
    persistent_object* entity = handle_to_object(*tag);
    persistent_object* next =
        entity == nullptr || is_stub(entity) ? nullptr : ring_member_after(entity);
    *tag = tag_of(next);
    *status = next == nullptr ? 0 : entity_record_status(next);
    return next != nullptr ? 1 : 0;
}

// Returns 1 only when the head is a stub. The tag is set for a loaded head as well, so a tag other
// than 0 with a return of 0 means the head is there, and tag 0 means the bucket is empty.
std::uint8_t container_bucket_head_ref(entity_tag container_tag, std::int32_t type,
                                       entity_tag* tag) {
    persistent_object* container = container_object_checked(container_tag);
    *tag = 0;
    if (container == nullptr)
        report_error_code(__FILE__, __LINE__, CONTAINER_MISSING, "no container for tag %u",
                          container_tag);
    type_checked(type);
    persistent_object* head = container_bucket_head(container, type);
    if (head == nullptr) return 0;
    *tag = attr_handle_get(head, stood_for_handle_key);
    return is_stub(head) ? 1 : 0;
}

// The container's own ring is tried first and the occurrence layer after it.
// container_bucket_first has set the tag to 0 when it finds nothing, so the tag alone shows
// whether the second search succeeded.
std::uint8_t container_bucket_first_checked(std::uint32_t container_id, std::int32_t type,
                                            entity_tag* tag) {
    std::uint16_t status = 0;
    if (container_bucket_first(container_record_handle(container_id), type, tag, &status)) return 1;
    (void)entitydb_links_now().container_occurrence_first_of_type(container_id, type, tag);
    return *tag != 0 ? 1 : 0;
}

static bool is_occurrence_record(const persistent_object* object) {
    for (class_id cls : {light_proxy_class(), light_copy_proxy_class(), full_proxy_class(),
                         full_copy_proxy_class(), instance_class(), instance_class_b()})
        if (cls != CLASS_NONE && class_is_a(object->class_id, cls)) return true;
    return false;
}

// Walks the ring of the type first and then the occurrences of the same type. The class of the
// current object tells which part the walk is in, so the tag is all the caller has to keep.
std::uint8_t entity_next_of_type(entity_tag* tag) {
    persistent_object* entity = handle_to_object(*tag);
    if (entity == nullptr) {
        *tag = 0;
        return 0;
    }
    if (is_occurrence_record(entity)) {
        entitydb_links_now().occurrence_next_of_type(tag);
        return *tag != 0 ? 1 : 0;
    }
    persistent_object* next = is_stub(entity) ? nullptr : ring_member_after(entity);
    if (next != nullptr) {
        *tag = tag_of(next);
        return 1;
    }
    // Reached at the end of the ring. The container id is looked up while the tag still names the
    // last ring entity; the next call then overwrites the tag.
    const std::uint32_t container_id = entity_container_id(*tag);
    (void)entitydb_links_now().container_occurrence_first_of_type(container_id,
                                                                  entity_record_type(entity), tag);
    return *tag != 0 ? 1 : 0;
}

static bool type_taken(std::int32_t type, std::int32_t mask) {
    // A mask of -1 takes all types, including those whose flag word is 0, which a bit test would
    // leave out. Any other mask needs one bit in common with the type's flags.
    return mask == -1 || (entity_type_flag_word(type) & static_cast<std::uint32_t>(mask)) != 0;
}

// Gives the entity after `entity` in order of type and then ring, or the first one for null. The
// search starts at type 1, so bucket 0 is not part of this order.
persistent_object* container_entity_after(persistent_object* container, std::int32_t type_mask,
                                          persistent_object* entity) {
    std::int32_t type = 1;
    if (entity != nullptr) {
        persistent_object* next = entity_record_ring_next(entity);
        // A stub ends the whole walk and not just this ring, because what lies behind it has not
        // been read. The head of a later bucket is treated the same way below.
        if (is_stub(next)) return nullptr;
        type = entity_record_type(entity);
        if (type < 0 || type >= ENTITY_TYPES) return nullptr;
        // The mask is not applied here: a walk started from an entity finishes that entity's ring
        // even if its type does not match. The mask counts when a new bucket is chosen. After the
        // last entity of type 5 the search goes on at type 6.
        if (next != nullptr && next != container_bucket_head(container, type)) return next;
        ++type;
    }
    for (; type < ENTITY_TYPES; ++type) {
        if (!type_taken(type, type_mask)) continue;
        persistent_object* head = container_bucket_head(container, type);
        if (head == nullptr) continue;
        return is_stub(head) ? nullptr : head;
    }
    return nullptr;
}

std::uint8_t container_next_entity(entity_tag container_tag, std::int32_t type_mask,
                                   entity_tag* tag) {
    persistent_object* container = container_required(container_tag);
    persistent_object* entity = *tag != 0 ? handle_to_object(*tag) : nullptr;
    // A tag that has lost its object is reported. Treated as null it would start the walk over,
    // and a loop that deletes entities as it goes might never end.
    if (*tag != 0 && entity == nullptr) handle_missing_report(*tag);
    persistent_object* next = container_entity_after(container, type_mask, entity);
    *tag = tag_of(next);
    return next != nullptr ? 1 : 0;
}

std::uint8_t container_first_entity(std::uint32_t container_id, entity_tag* tag) {
    persistent_object* container = container_object_of_id(container_id);
    persistent_object* first =
        container != nullptr ? container_entity_after(container, -1, nullptr) : nullptr;
    if (first != nullptr) {
        *tag = tag_of(first);
        return 1;
    }
    (void)entitydb_links_now().container_occurrence_first(container_id, tag);
    return *tag != 0 ? 1 : 0;
}

// The instance class has to match exactly, while classes derived from the occurrence member class
// count as well.
static bool is_occurrence_member(const persistent_object* object) {
    return (instance_class() != CLASS_NONE && object->class_id == instance_class()) ||
           (occurrence_member_class() != CLASS_NONE &&
            class_is_a(object->class_id, occurrence_member_class()));
}

// Steps through all types of the container without a mask and then into the occurrence layer. As
// in entity_next_of_type, the class of the current object decides which part the next step belongs
// to.
std::uint8_t entity_next_any(entity_tag* tag) {
    persistent_object* entity = handle_to_object(*tag);
    if (entity == nullptr) {
        *tag = 0;
        return 0;
    }
    if (is_occurrence_member(entity)) {
        entitydb_links_now().occurrence_next(tag);
        return *tag != 0 ? 1 : 0;
    }
    persistent_object* container = object_root_owner(entity);
    persistent_object* next =
        is_container_record(container) ? container_entity_after(container, -1, entity) : nullptr;
    if (next != nullptr) {
        *tag = tag_of(next);
        return 1;
    }
    (void)entitydb_links_now().container_occurrence_first(
        is_container_record(container) ? container_id_of(container) : 0, tag);
    return *tag != 0 ? 1 : 0;
}

// ---- Visible enumeration ------------------------------------------------------------------------

// Phase 1 of the visible walk: the container's rings of the flagged types, from the member after
// `entity` (the first flagged type's head for null).
static persistent_object* visible_in_rings(persistent_object* container,
                                           persistent_object* entity) {
    // The type is raised before the first bucket is looked at, so starting from 0 the first one
    // tried is type 1. Given an entity, the rest of its own ring comes first, whether or not its
    // type is flagged.
    std::int32_t type = 0;
    persistent_object* candidate = nullptr;
    if (entity != nullptr) {
        type = entity_record_type(entity);
        candidate = ring_member_after(entity);
    }
    for (;;) {
        while (candidate != nullptr) {
            if (!is_passed_over(entity_record_status(candidate))) return candidate;
            candidate = ring_member_after(candidate);
        }
        for (++type; type < ENTITY_TYPES; ++type)
            if (type_flagged(type, TYPE_FLAG_PROPERTY_CLASS) &&
                container_bucket_head(container, type) != nullptr)
                break;
        if (type >= ENTITY_TYPES) return nullptr;
        candidate = container_bucket_head(container, type);
        // A stub head makes the candidate null, so the outer loop moves on to the next flagged
        // type. Here a stub skips its ring and does not end the walk.
        if (is_stub(candidate)) candidate = nullptr;
    }
}

// How a member of the occurrence layer shows in the visible walk: its status, type and subtype;
// false for a member of another class (an error).
static void occurrence_member_view(entity_tag tag, std::uint16_t* status, std::int32_t* type,
                                   std::int32_t* subtype) {
    persistent_object* member = handle_to_object(tag);
    if (member == nullptr) handle_missing_report(tag);
    for (class_id cls : {light_proxy_class(), light_copy_proxy_class()})
        if (cls != CLASS_NONE && member->class_id == cls) {
            *status = entity_status(tag);
            // A light proxy's record tag leads to the entity it stands for, and type and subtype
            // are taken from there. They are 0 if that entity is gone.
            persistent_object* target = handle_to_object(entity_record_tag(member));
            *type = target == nullptr ? 0 : entity_record_type(target);
            *subtype = target == nullptr ? 0 : entity_record_subtype(target);
            return;
        }
    // Members of these classes carry status, type and subtype in their own record, so no target is
    // looked up.
    for (class_id cls :
         {full_proxy_class(), full_copy_proxy_class(), instance_class(), instance_class_b()})
        if (cls != CLASS_NONE && member->class_id == cls) {
            *status = entity_record_status(member);
            *type = entity_record_type(member);
            *subtype = entity_record_subtype(member);
            return;
        }
    report_error(__FILE__, __LINE__, "object %u of class %s in an occurrence layer", tag,
                 class_name(member->class_id));
}

// Phase 2: the occurrence layer of the owner-id root, from the member after `tag` (0: from the
// start).
static std::uint8_t visible_in_occurrences(std::uint32_t owner_id, std::int32_t* type,
                                           std::int32_t* subtype, entity_tag* tag) {
    std::int32_t current_type = 0;
    entity_tag member = *tag;
    // Resuming needs the type of the current member, so that the search can go on with the types
    // after it once the members of this type are used up.
    if (member != 0) {
        std::uint16_t status = 0;
        std::int32_t ignored = 0;
        occurrence_member_view(member, &status, &current_type, &ignored);
        entitydb_links_now().occurrence_next_of_type(&member);
    }
    for (;;) {
        while (member != 0) {
            std::uint16_t status = 0;
            // Type and subtype are written for members that are then passed over too. The caller
            // may read them only after a return of 1.
            occurrence_member_view(member, &status, type, subtype);
            if (!is_passed_over(status)) {
                *tag = member;
                return 1;
            }
            entitydb_links_now().occurrence_next_of_type(&member);
        }
        for (++current_type; current_type < ENTITY_TYPES; ++current_type)
            if (type_flagged(current_type, TYPE_FLAG_PROPERTY_CLASS)) {
                (void)entitydb_links_now().container_occurrence_first_of_type(
                    owner_id, current_type, &member);
                if (member != 0) break;
            }
        if (current_type >= ENTITY_TYPES) {
            *tag = 0;
            return 0;
        }
    }
}

// Finds the place of the current entity and carries on from there, through the rings first and the
// occurrence layer second. A tag other than 0 decides the container by itself and replaces the
// arguments, which is why visible_entity_next can pass null.
static std::uint8_t visible_from(persistent_object* container, std::uint32_t container_id,
                                 std::int32_t* type, std::int32_t* subtype, entity_tag* tag) {
    persistent_object* entity = nullptr;
    if (*tag != 0) {
        entity = handle_to_object(*tag);
        if (entity == nullptr) handle_missing_report(*tag);
        persistent_object* from = entity;
        // For a light proxy the search for the root starts from its owner and not from the proxy
        // itself.
        for (class_id cls : {light_proxy_class(), light_copy_proxy_class()})
            if (cls != CLASS_NONE && entity->class_id == cls) from = object_owner(entity);
        container = from == nullptr ? nullptr : object_root_owner(from);
        if (container != nullptr && is_container_record(container))
            container_id = container_id_of(container);
    }
    // A root of the owner-id class has no buckets, so the ring phase is left out and the walk goes
    // on in the occurrence layer. This is the case when the current entity is already a member of
    // that layer.
    const bool owner_root = container != nullptr && owner_id_root_class() != CLASS_NONE &&
                            class_is_a(container->class_id, owner_id_root_class());
    // When the rings are used up the tag is set to 0, because the occurrence phase takes 0 as its
    // start.
    if (!owner_root && is_container_record(container)) {
        persistent_object* found = visible_in_rings(container, entity);
        if (found != nullptr) {
            *tag = tag_of(found);
            *type = entity_record_type(found);
            *subtype = entity_record_subtype(found);
            return 1;
        }
        *tag = 0;
    }
    std::uint32_t owner_id = 0;
    if (owner_root) {
        owner_id = owner_id_of(object_to_handle(container));
    } else {
        const std::uint32_t owner_handle =
            container_id != 0 && container_name_peek(container_id) != nullptr
                ? container_owner_handle(container_id)
                : 0;
        // A container without an owner handle has no occurrence layer, so the walk ends after the
        // rings.
        if (owner_handle == 0) {
            *tag = 0;
            return 0;
        }
        owner_id = owner_id_of(owner_handle);
    }
    return visible_in_occurrences(owner_id, type, subtype, tag);
}

// With tag 0 the walk starts at `container`. If that is null as well there is nothing to start
// from, and the result is 0.
std::uint8_t visible_entity_next_in(persistent_object* container, std::int32_t* type,
                                    std::int32_t* subtype, entity_tag* tag) {
    const std::uint32_t container_id =
        is_container_record(container) ? container_id_of(container) : 0;
    return visible_from(container, container_id, type, subtype, tag);
}

// An id whose root is not a container record still goes on with the id itself, so occurrences can
// be found even though there are no rings to walk.
std::uint8_t visible_entity_first(std::uint32_t container_id, std::int32_t* type,
                                  std::int32_t* subtype, entity_tag* tag) {
    *tag = 0;
    return visible_from(container_object_of_id(container_id), container_id, type, subtype, tag);
}

std::uint8_t visible_entity_next(std::int32_t* type, std::int32_t* subtype, entity_tag* tag) {
    return visible_entity_next_in(nullptr, type, subtype, tag);
}

std::int32_t visible_entity_next_int(std::int32_t* type, std::int32_t* subtype, entity_tag* tag) {
    return visible_entity_next(type, subtype, tag) != 0 ? 1 : 0;
}

// ---- Visitors -----------------------------------------------------------------------------------

// Visits the visible members of one ring; true when the callback stopped the visit.
static bool ring_visit(persistent_object* container, std::int32_t type, container_visit_fn visit,
                       void* user) {
    // The head is read once, and the end of the ring is recognised by coming back to it, so the
    // callback must leave that entity in the ring. Open and hidden members are passed over without
    // a call.
    persistent_object* head = container_bucket_head(container, type);
    for (persistent_object* member = head; member != nullptr && !is_stub(member);) {
        persistent_object* next = entity_record_ring_next(member);
        if (!is_passed_over(entity_record_status(member)) &&
            visit(tag_of(member), type, entity_record_subtype(member), user) != 0)
            return true;
        member = next == head ? nullptr : next;
    }
    return false;
}

// Visits only types with the property class flag, from type 1 up. The result is 1 if the callback
// stopped the visit; 0 covers both a completed visit and an id without a container record.
std::uint8_t container_visit_rings(std::uint32_t container_id, container_visit_fn visit,
                                   void* user) {
    persistent_object* container = container_object_of_id(container_id);
    if (container == nullptr) return 0;
    for (std::int32_t type = 1; type < ENTITY_TYPES; ++type)
        if (type_flagged(type, TYPE_FLAG_PROPERTY_CLASS) &&
            ring_visit(container, type, visit, user))
            return 1;
    return 0;
}

// A callback that stops in the rings ends the visit before the occurrence layer is asked. The
// filter applies to the occurrences alone, as a reference that is 0 when no filter is given.
std::uint8_t container_visit_visible(std::uint32_t container_id, entity_tag filter,
                                     container_visit_fn visit, void* user) {
    if (container_visit_rings(container_id, visit, user)) return 1;
    const std::uint32_t reference =
        filter != 0 ? entitydb_links_now().view_root_reference(filter) : 0;
    return entitydb_links_now().container_occurrences_visit(container_id, visit, user, reference) !=
                   0
               ? 1
               : 0;
}

// Unlike container_visit_rings this does not look at the type's flags, so any valid type can be
// visited. Open and hidden ring members are still left out.
std::uint8_t container_visit_type(std::uint32_t container_id, container_visit_fn visit, void* user,
                                  std::int32_t type, entity_tag filter) {
    type_checked(type);
    persistent_object* container = container_object_of_id(container_id);
    if (container != nullptr && ring_visit(container, type, visit, user)) return 1;
    const std::uint32_t reference =
        filter != 0 ? entitydb_links_now().view_root_reference(filter) : 0;
    return entitydb_links_now().container_occurrences_of_type_visit(container_id, visit, user, type,
                                                                    reference) != 0
               ? 1
               : 0;
}

namespace {
// owned_objects_for_each passes a single pointer through, so the callback and its own argument
// travel together in this record.
struct ContainerOwnedVisit {
    container_visit_all_fn visit;
    void* user;
};
}  // namespace

// An object under the associated owner that is (or stands for) an entity: the handle it stands
// for is visited unless it is in the working set.
static void owned_entity_visit(persistent_object* object, void* user) {
    // A stub has its own class, so the class stored for the object it stands for is tested
    // instead. This way entities that have not been read are visited by handle.
    const bool entity_like =
        is_entity(object) ||
        (is_stub(object) && class_is_a(stub_stored_class(object), entity_record_class()));
    if (!entity_like) return;
    const entity_tag tag = attr_handle_get(object, stood_for_handle_key);
    if (tag == 0 || set_member_find(tag)) return;
    auto* visit = static_cast<ContainerOwnedVisit*>(user);
    (void)visit->visit(tag, visit->user);
}

// Visits rings, listed chain, the objects of the associated owner and then the working set.
// Members of the set are left out of the first three parts, so that they come up in the last one.
// Open and hidden entities are included, and the callback's result is ignored until the working
// set is reached.
std::uint8_t container_visit_all(std::uint32_t container_id, container_visit_all_fn visit,
                                 void* user) {
    persistent_object* container = container_object_of_id(container_id);
    if (container != nullptr) {
        for (std::int32_t type = 1; type < ENTITY_TYPES; ++type) {
            persistent_object* head = container_bucket_head(container, type);
            for (persistent_object* member = head; member != nullptr && !is_stub(member);) {
                persistent_object* next = entity_record_ring_next(member);
                if (!set_member_find(tag_of(member))) (void)visit(tag_of(member), user);
                member = next == head ? nullptr : next;
            }
        }
        // The listed chain ends with null, so there is no comparison with the head as in the rings
        // above.
        for (persistent_object* member = container_listed_head(container); member != nullptr;) {
            persistent_object* next = entity_record_ring_next(member);
            if (!set_member_find(tag_of(member))) (void)visit(tag_of(member), user);
            member = next;
        }
    }
    const std::uint32_t owner_handle =
        container_name_peek(container_id) != nullptr ? container_owner_handle(container_id) : 0;
    persistent_object* associated = owner_handle != 0 ? store_handle_object(owner_handle) : nullptr;
    if (associated != nullptr && object_owner(associated) != nullptr) {
        ContainerOwnedVisit owned{visit, user};
        owned_objects_for_each(object_owner(associated), owned_entity_visit, &owned);
    }
    // The position of this walk is kept by the set routines and not here, so a callback that
    // starts its own walk over the set would disturb it. Only members that belong to this
    // container are visited, and a nonzero result stops the visit.
    set_walk_start();
    for (entity_tag member = set_next(); member != 0; member = set_next())
        if (entity_container_id(member) == container_id && visit(member, user) != 0) return 1;
    return 0;
}
