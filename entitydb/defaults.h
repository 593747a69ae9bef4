// Container defaults table, registrations and reference iteration: three small services of the
// entity store.
//
// The defaults table of a container record is an owned array of defaults entries (the record's
// defaults_table_key, entitydb/containers.h), one per entity type, kind and variant, each with
// three default values that entity data access reads and writes and that property reading falls
// back on. The table is made from the registered template set and migrated when the templates
// change. Entries are kept sorted by type, then kind, then variant.
//
// The registrations are the store's message facility (630000), the consistency checks of the
// entity classes (entitydb/checks.h) and the per-type check handlers that other modules add.
//
// A reference iterator walks the reference attributes of one entity while other code may delete
// or replace attribute nodes under it: the attribute engine moves the iterators off a node it
// replaces or removes (ref_iter_node_replaced).
#pragma once

#include <cstdint>

#include "entitydb/entity_classes.h"
#include "entitydb/records.h"
#include "runtime/message_codes.h"
#include "runtime/msgcode.h"

// Values of an entry's slots.
constexpr std::int32_t DEFAULTS_UNSETTABLE = -1;     // the slot cannot be set
constexpr std::int32_t DEFAULTS_UNSET = 2147483647;  // not set: readers use the general entry
constexpr std::int32_t DEFAULTS_ALL_TYPES = 214;     // setting: every entry of a type other than 0
constexpr std::int32_t DEFAULTS_ANY_KIND = -1;       // an entry of this kind matches any kind
constexpr std::int32_t DEFAULTS_GENERAL_TYPE = 0;    // the general entry: (0, -1, 0)

// ---- Defaults entries ---------------------------------------------------------------------
// A store object of defaults_entry_class, owned by its container record. Words: value a, value b,
// value c (signed), kind (signed 16-bit), type (signed 16-bit), variant (unsigned byte).
constexpr std::int32_t DEFAULTS_WORD_A = 0;
constexpr std::int32_t DEFAULTS_WORD_B = 1;
constexpr std::int32_t DEFAULTS_WORD_C = 2;
constexpr std::int32_t DEFAULTS_WORD_KIND = 3;
constexpr std::int32_t DEFAULTS_WORD_TYPE = 4;
constexpr std::int32_t DEFAULTS_WORD_VARIANT = 5;
constexpr std::int32_t DEFAULTS_ENTRY_WORDS = 6;
class_id defaults_entry_class();

// A key of the table: three 32-bit words, compared as signed 16-bit type and kind and an
// unsigned byte variant.
struct defaults_key {
    std::int32_t type;
    std::int32_t kind;
    std::int32_t variant;
};

// One template of the registered set. Links name the entries that are set together with this
// one; predecessors name older keys whose values a new entry inherits during migration.
struct defaults_template {
    std::int32_t unread;  // a word of the registering caller's
    std::int32_t a;
    std::int32_t b;
    std::int32_t c;
    std::int16_t kind;
    std::int16_t type;
    std::uint8_t variant;
    std::int32_t link_count;
    const defaults_key* links;
    std::int32_t predecessor_count;
    const defaults_key* predecessors;
};

// Defines defaults_entry_class and ref_iterator_class (once; later calls do nothing).
void defaults_classes_init();

// Orders of a key against an entry: below 0 when the key sorts first, 0 when they match. Exact:
// type, then kind, then variant. Any: the same, except that an entry of kind -1 matches any kind.
std::int32_t defaults_compare_exact(const defaults_key& key, const persistent_object* entry);
std::int32_t defaults_compare_any(const defaults_key& key, const persistent_object* entry);

// The entry of the key in the container record's table (exact order when exact is nonzero,
// lenient otherwise), with its index, or null and index -1. Entry 0 is tried first, then a
// binary search runs over entries 1 to n - 1. An empty table finds nothing.
persistent_object* defaults_find(persistent_object* container, std::uint8_t exact,
                                 std::int32_t type, std::int32_t kind, std::int32_t variant,
                                 std::int32_t* index_out);

// Setting answers 0, DEFAULTS_NO_ENTRY, or DEFAULTS_SLOT_UNSETTABLE (the other values are still
// stored). A value of -1 leaves its slot as it is. An empty table is filled from the templates
// first. Type 214 sets every entry of a type other than 0 and answers 0. The entries that the
// entry's template links to are set with the same values.
[[nodiscard]] std::int32_t defaults_set(std::uint32_t container_id, std::int32_t type,
                                        std::int32_t kind, std::int32_t variant, std::int32_t a,
                                        std::int32_t b, std::int32_t c);
[[nodiscard]] std::int32_t defaults_set_exact(std::uint32_t container_id, std::int32_t type,
                                              std::int32_t kind, std::int32_t variant,
                                              std::int32_t a, std::int32_t b, std::int32_t c);
[[nodiscard]] std::int32_t defaults_set_by_address(const std::uint32_t* container_id,
                                                   const std::int32_t* type,
                                                   const std::int32_t* kind,
                                                   const std::int32_t* variant,
                                                   const std::int32_t* a, const std::int32_t* b,
                                                   const std::int32_t* c);
[[nodiscard]] std::int32_t defaults_set_mode(std::uint32_t container_id, std::uint8_t exact,
                                             std::int32_t type, std::int32_t kind,
                                             std::int32_t variant, std::int32_t a, std::int32_t b,
                                             std::int32_t c);
// Getting answers 0 with the three values, or DEFAULTS_NO_ENTRY. A container without a table is
// answered from the second current container's table (lenient order); a container that is
// itself the second current container and has no table is reported as an error.
[[nodiscard]] std::int32_t defaults_get(std::uint32_t container_id, std::int32_t type,
                                        std::int32_t kind, std::int32_t variant, std::int32_t* a,
                                        std::int32_t* b, std::int32_t* c);
[[nodiscard]] std::int32_t defaults_get_exact(std::uint32_t container_id, std::int32_t type,
                                              std::int32_t kind, std::int32_t variant,
                                              std::int32_t* a, std::int32_t* b, std::int32_t* c);
[[nodiscard]] std::int32_t defaults_get_mode(std::uint32_t container_id, std::uint8_t exact,
                                             std::int32_t type, std::int32_t kind,
                                             std::int32_t variant, std::int32_t* a, std::int32_t* b,
                                             std::int32_t* c);

// Fills the container record's defaults table from the registered templates when it is empty.
void defaults_table_fill(entity_tag container);
// Deletes every entry object of the container record's defaults table and sizes it to 0.
void defaults_table_free(entity_tag container);
// The target's table becomes a copy of the source's, entry by entry (target entries reused).
void defaults_table_copy(std::uint32_t source_id, std::uint32_t target_id);
// Makes the table of a loaded container: migrates one it has; otherwise takes the general
// defaults of older models from their entity of type 53 and subtype 20 (or from the first
// template) and marks every entry of another type unset.
void defaults_table_prepare(std::uint32_t container_id);
// Migrates the table to the registered templates: surviving keys keep their values, a new key
// takes the values of its first predecessor found among the old entries, else the template's.
void defaults_table_resync(persistent_object* container);
// Registers the template set once (later calls change nothing); answers the number registered.
std::int32_t defaults_templates_register(const defaults_template* templates, std::int32_t count);
std::int32_t defaults_template_count();

// The attribute in which older models keep their general defaults: rows 1 to 4 of an int
// attribute of their entity of type 53 and subtype 20.
constexpr attribute_key OLD_GENERAL_DEFAULTS_KEY = 65600;
constexpr std::int32_t OLD_GENERAL_DEFAULTS_TYPE = CLASS_SETTINGS.value;
constexpr std::int32_t OLD_GENERAL_DEFAULTS_SUBTYPE = SETTINGS_GENERAL;

// ---- Registrations ------------------------------------------------------------------------
// Registers the facility 630000 (5000 codes) with its message table.
void store_messages_register();
extern const message_table store_message_table[];
// Registers the consistency checks of the entity classes with the object store, once, in this
// order: the ring check for container records; the link check for entities; the property check
// for property entities; the schema check and the per-type handlers for entities. The store
// keeps one check per class, so every class with checks gets one dispatcher that runs the checks
// registered for the object's class and its bases in registration order.
void class_callbacks_register();

// A per-type check handler: called with the entity's tag, the store's report and its user word;
// answers a severity (0, 2 or 3).
using type_check_fn = std::int32_t (*)(entity_tag tag, check_report* report, void* user);
struct check_handler {
    check_handler* next;
    std::int32_t lowest_subtype;
    std::int32_t highest_subtype;
    type_check_fn routine;
    void* user;
};
// Puts a handler in front of the type's list; a type outside 1..255 is reported as an error.
// The record comes from heap pool 1 and lives for the run.
check_handler* type_check_handler_add(std::int32_t type, std::int32_t lowest_subtype,
                                      std::int32_t highest_subtype, type_check_fn routine,
                                      void* user);
check_handler* type_check_handler_add_all(std::int32_t type, type_check_fn routine, void* user);
// Runs the handlers of the entity's type whose subtype range holds the entity's subtype; answers
// the last nonzero result, else 0.
std::int32_t entity_type_handlers_run(persistent_object* entity, check_report* report);

// ---- Reference iteration --------------------------------------------------------------------
// A store object of ref_iterator_class. Words: entity (its record), current attribute node (or
// 0), next iterator, id. Open iterators are chained from the store root's open-iterator word,
// free ones from its free-iterator word (entitydb/containers.h). Ids count from 1 for the run.
constexpr std::int32_t REF_ITER_WORD_ENTITY = 0;
constexpr std::int32_t REF_ITER_WORD_NODE = 1;
constexpr std::int32_t REF_ITER_WORD_NEXT = 2;
constexpr std::int32_t REF_ITER_WORD_ID = 3;
constexpr std::int32_t REF_ITER_WORDS = 4;
class_id ref_iterator_class();

// Reference kinds answered by entity_ref_attr_next: 1 to 8 for a plain reference (reference kind
// plus 1), 9 for a store-managed one.
constexpr std::int32_t REF_KIND_MANAGED = 9;

// Opens an iterator on the entity (status bit 5 set) and answers its id; 0 for an occurrence
// proxy of the first pair.
std::uint32_t entity_ref_iter_open(entity_tag tag);
std::uint32_t entity_ref_iter_open_by_address(const entity_tag* tag, std::uint32_t* id_out);
// The next reference attribute: its key, kind, inverse mode plus 1, mark (bit 31) and value
// count. At the end: key 0, kind 0, mode 0, mark -1, count 0, and the iterator is closed. An id
// that is not open is reported as an error.
void entity_ref_attr_next(entity_tag tag, std::uint32_t id, attribute_key* key_out,
                          std::int32_t* kind_out, std::int32_t* mode_out, std::int32_t* mark_out,
                          std::int32_t* count_out);
void entity_ref_attr_next_by_address(const entity_tag* tag, const std::uint32_t* id,
                                     attribute_key* key_out, std::int32_t* kind_out,
                                     std::int32_t* mode_out, std::int32_t* mark_out,
                                     std::int32_t* count_out);
// Closes an open iterator; status bit 5 is cleared when no other iterator of the tag stays open.
// An id that names no open iterator is ignored.
void ref_iter_close(entity_tag tag, std::uint32_t id);
// Every open iterator on the old node moves to the new one (null: back to before the entity's
// first node). The attribute engine calls it when it replaces or removes a node.
void ref_iter_node_replaced(const persistent_object* old_node, persistent_object* new_node);
// Closes every reference iterator open on the entity.
void ref_iters_close_entity(persistent_object* entity);

// ---- Small routines -------------------------------------------------------------------------
// The inverse-optional flag read when inverse links are added; 0 at start. The setter answers
// the value it replaced.
std::uint8_t inverse_optional_get();
std::uint8_t inverse_optional_set(std::uint8_t flag);
// Widens n unsigned 16-bit values to 32-bit ints; every argument by address.
void ushorts_to_ints(std::int32_t* ints_out, const std::uint16_t* values, const std::int32_t* n);
