// Containers and their items: the container record of a loaded model file with its named numeric
// parameters (items: a value, a name, the text that defines it, a number, flag and state bytes),
// the registry that lists the records, lookups by plain, quoted and qualified names, the natural
// order of names, generated names, locks, listing and sorting; and what the model files keep of
// the services: the model record with its nodes and items (stored records) and the container
// record with its items, written by a save and read back by a restore. Merging, relinking and
// the after-read steps of model records are here too.
// Included through objdb/objdb.h.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/message_codes.h"
#include "runtime/msgcode.h"
#include "services/objstore/objstore.h"

// ---- Codes of the container facility
// --------------------------------------------------------------

// ---- Container records --------------------------------------------------------------------------
// Words of a container record besides its old parameter records, note and id
// (objdb/model_records.h); references are store object ids. The item-number counter and the
// upgrade-stage byte are integer attributes after the id.
constexpr std::int32_t CONTAINER_RECORD_NEXT = 1;      // the next older record of the registry
constexpr std::int32_t CONTAINER_RECORD_PREVIOUS = 2;  // the next newer record
constexpr std::int32_t CONTAINER_RECORD_OLD_TABLE = 4;
constexpr std::int32_t CONTAINER_RECORD_UPGRADE_WORD = 5;
constexpr std::int32_t CONTAINER_RECORD_ITEMS = 7;             // owned set of items, by name
constexpr std::int32_t CONTAINER_RECORD_EXTERNALS = 8;         // owned set of external records
constexpr std::int32_t CONTAINER_RECORD_VALUE_ITEMS = 9;       // owned object set of value items
constexpr std::int32_t CONTAINER_RECORD_NAME_COUNTER = 10;     // of item_name_generate; only rises
constexpr std::int32_t CONTAINER_RECORD_GENERATED_ABOVE = 11;  // above every generated name seen
constexpr std::int32_t CONTAINER_UPGRADE_DONE = 14;            // stage bits 2, 4 and 8

// The record of the container id (a new one, the registry's newest and current), its three sets
// made; name_object as for the store's roots (null: none).
std::uint32_t container_record_create(std::uint32_t container_id, void* name_object);
// The record's three sets, owned by it: the items keyed by name, the external container records
// keyed by the other container's name, the value items. And the set of reference items of an
// external container record, keyed by the target's item name. Sets read back from a model file
// get their keys again by name.
void container_sets_create(persistent_object* record);
void item_reference_set_create(persistent_object* external);
// Takes the record out of the registry and deletes it with its items and sets.
void container_record_unlink(std::uint32_t handle);
std::uint32_t container_id_of_record(const persistent_object* record);
void container_record_id_set(persistent_object* record, std::uint32_t container_id);
std::uint32_t container_id_of_handle(std::uint32_t handle);
// The newest record of the registry, and the registry's current record (null when none).
persistent_object* container_registry_newest();
// Nonzero item-number counter and upgrade stage of a record.
std::int32_t container_item_counter(const persistent_object* record);
void container_item_counter_set(persistent_object* record, std::int32_t counter);
std::int32_t container_upgrade_stage(const persistent_object* record);
void container_upgrade_stage_set(persistent_object* record, std::int32_t stage);
// The id of the loaded container of that name (surrounding double quotes dropped), 0 when none.
// A host's container lookup (slot 43) is asked first; an answer other than handled or not
// handled is reported with HOST_BAD_ANSWER.
std::uint32_t container_id_by_name(const char* name);
// The container's name as the user sees it (expanded base name), a new text; null when unknown.
char* container_name_of(std::uint32_t container_id);

// The names of the other containers whose items the container's items refer to (its external
// records, in set order) as a new array of new texts (mem_free each and the array); 0 with none
// when the container has no record, else 1.
std::int32_t container_external_names(std::uint32_t container_id, std::int32_t* count_out,
                                      char*** names_out);
// Moves the items of the second record into the first (renamed where a name is taken there); the
// second record is deleted.
void container_records_merge_by_handle(std::uint32_t receiver, std::uint32_t merged);
// Gives the loaded container of the record another name (its root name and the store's
// container), then sends the references to the model file under its new file name.
void container_rename(std::uint32_t handle, const char* new_name, const char* old_file_name,
                      const char* new_file_name);
// Reads the container record of the model file's stream at hand with its items and external
// records, checks that every member is the record's own and of its class (a damaged record is
// refused with OBJDB_SECTION_DAMAGED, or the stream's own code), and registers it for the
// container: the registry's newest and current record. 0 for an empty stream.
std::uint32_t container_record_read(std::uint32_t container_id, const char* file_name);
// Finishes every upgrade stage of the record and writes it with its items as one stream.
void container_record_save(std::uint32_t handle, const char* file_name);

// Completes the upgrade stages of the record's old parameter records (with remove, the old
// records and the marked and value items go).
void container_upgrade_finish(persistent_object* record, std::int32_t remove);

// ---- External container records
// -------------------------------------------------------------
// A record of a container's items that refer to items of another container: that container's
// name (a text attribute), the set of reference items (owned), the handle of the other container
// while it is loaded.
constexpr std::int32_t EXTERNAL_RECORD_REFERENCES = 0;
constexpr std::int32_t EXTERNAL_RECORD_OWNER_HANDLE = 1;
constexpr std::int32_t EXTERNAL_RECORD_WORDS = 2;
class_id external_container_record_class();
const char* external_container_name(const persistent_object* external);  // the store's text
void external_container_name_set(persistent_object* external, const char* name);

// ---- Items
// How a qualified name joins a container's name and an item's name ("container::item").
constexpr const char* QUALIFIED_NAME_SEPARATOR = "::";
// ----------------------------------------------------------------------------------------- Words
// of an item record (its name and defining text are text attributes):
constexpr std::int32_t ITEM_VALUE = 0;  // a double over words 0 and 1
constexpr std::int32_t ITEM_NUMBER = 2;
constexpr std::int32_t ITEM_FLAGS = 3;
constexpr std::int32_t ITEM_STATE = 4;
constexpr std::int32_t ITEM_TARGET = 5;  // reference items: the target's handle, 0 unresolved
constexpr std::int32_t ITEM_RECORD_WORDS = 6;
// item_flags
constexpr std::uint8_t ITEM_FLAG_DRIVE = 0x04;
constexpr std::uint8_t ITEM_FLAG_MARK = 0x10;
constexpr std::uint8_t ITEM_FLAG_VALUE_ITEM = 0x20;
constexpr std::uint8_t ITEM_FLAG_LOCKED = 0x40;
constexpr std::uint8_t ITEM_FLAG_VISITING = 0x01;  // while the cycle check walks its users
// item_state
constexpr std::uint8_t ITEM_STATE_BATCH = 0x01;
constexpr std::uint8_t ITEM_STATE_DRIVEN = 0x02;
constexpr std::uint8_t ITEM_STATE_CONFLICT = 0x04;
constexpr std::uint8_t ITEM_STATE_REMOVAL = 0x08;
constexpr std::uint8_t ITEM_STATE_REFRESH = 0x10;
constexpr std::uint8_t ITEM_STATE_UNRESOLVED = 0x20;

// A new item of the record named name with the value and its defining text (null: the value's
// text), numbered from the record's counter and entered in its item set. An empty name, or one
// the set holds already, is refused with the generic error and changes nothing.
persistent_object* container_item_add(persistent_object* record, const char* name, double value,
                                      const char* text);
// The member of the record's item set of that name; a qualified name ("container::item") names
// an item of another loaded container. Null when none.
persistent_object* item_find(persistent_object* record, const char* name);
std::uint32_t item_find_by_id_handle(std::uint32_t container_id, const char* name);
const char* item_get_name(const persistent_object* item);     // the store's text
const char* item_get_string2(const persistent_object* item);  // the defining text
// The name and the defining text as they stand, outside the item set (the caller keys the item).
void item_name_set(persistent_object* item, const char* name);
void item_text_set(persistent_object* item, const char* text);
void item_value_set(persistent_object* item, double value);
std::uint32_t item_container_id(const persistent_object* item);
std::uint8_t item_lock_get(const persistent_object* item);
// CONTAINER_ITEM_DRIVEN for a driven item, CONTAINER_ITEM_QUALIFIED for a qualified name, else
// sets or clears the lock, touches the item and answers 0.
[[nodiscard]] message_code item_lock_set(persistent_object* item, std::int32_t on);
void item_touch(persistent_object* item);
// The size of a value text buffer: every value text of the containers is made by
// format_two_values and reads back as the same value.
constexpr std::int32_t VALUE_TEXT_SIZE = 133;
// Prints the double of the two words (low, high) into the buffer; the character count.
std::int32_t format_two_values(std::uint32_t low, std::uint32_t high, char* buffer);
// What a list shows of an item, a new text: a value item's value, else its defining text.
char* item_display_text(const persistent_object* item);
// The item of that name in the container (item_find); kind 0 unless it is found by a qualified
// name: 1 a reference item, 2 an item of this container, 3 an item of another container.
persistent_object* item_find_classified(std::uint32_t container_id, const char* name,
                                        std::int32_t* kind_out);
// Who drives the item, a new text: a fixed text for a locked item, null for an item not driven,
// else the name of the container whose reference drives it (none: an internal error).
char* item_driver_container_name(const persistent_object* item);
// A name of the generated form (letters then a number) raises the record's mark above the
// generated names it has seen to the number plus one.
void item_name_counter_update(persistent_object* item);
// A new text (mem_free) not used yet as an item name of the record: base (or a fixed default)
// followed by the record's name counter, which rises past each name tried.
char* item_name_generate(persistent_object* record, const char* base);

// ---- Listing
// ---------------------------------------------------------------------------------------
std::int32_t container_item_count(std::uint32_t container_id);
// The items as a new array (mem_free), in the set's order, or sorted by order 0 (name, natural
// order), 1 (item number ascending) or 2 (descending). Another order is the generic error.
void container_items(std::uint32_t container_id, std::int32_t* count_out,
                     persistent_object*** items_out);
void container_items_sorted(std::uint32_t container_id, std::int32_t order, std::int32_t* count_out,
                            persistent_object*** items_out);
// Natural order of names: runs of digits compare as numbers of any length (leading zeros do not
// count), other characters as unsigned bytes. Only the sign of the answer means anything.
std::int32_t name_natural_compare(const char* first, const char* second);

// ==== Model records: merge, relink and the after-read steps
// ======================================== Merges model record merged into receiver: the merged
// nodes' order keys shift by the receiver's next order key, the chains and the eight list cells are
// joined, the current object settled; the merged record leaves the session and is deleted.
void model_records_merge(persistent_object* receiver, persistent_object* merged);
// Reads the model record of the model file's stream at hand with its nodes, items, links and
// lists, checks it (a damaged record is refused with OBJDB_SECTION_DAMAGED or the stream's own
// code), enters it in the session as the model's record, relinks its nodes and restores its
// link ends. 0 for an empty stream.
std::uint32_t model_record_read(std::uint32_t model, const char* file_name);
// Gives each node of the chain its predecessor as previous word, the first node the last one.
void model_node_chain_relink(persistent_object* model);
// The nodes in order of their keys through the class's after-read operation (12); the next key
// raised above the last.
void model_after_load(persistent_object* model);
// Link end slots as they are stored (a handle's entry word, -1 for none) and back.
void link_ends_index_store(persistent_object* link);
void link_ends_index_restore(persistent_object* link);
// The lists that the object's reference words name and that no object owns yet, with their
// elements, given to the store of the object's model (a model record is its own), so that a
// save writes them with the model.
void object_referrers_adopt(persistent_object* object);
// What a save stores of the model's links: their end slots as indexes; the finish puts them back.
std::vector<persistent_object*> model_save_prepare(persistent_object* model);
void model_save_finish(const std::vector<persistent_object*>& links);

// Whether the node makes geometry of its own (1) or only supports other nodes (0), by its type
// name, for a solid feature by its sub-kind; a node of no known kind is refused with
// OBJECT_NODE_KIND_UNKNOWN. The value test: for the value-tested type name whether the kind
// parameter of the definition names a simple kind, for another the node's geometric check.
std::uint8_t node_kind_filter(const persistent_object* node);
std::uint8_t node_kind_value_test(const char* type_name, const persistent_object* node);

// Delete hooks: a model node and a parameter node take their definition with them (unless their
// partner names it too), a table definition its rows. Registered by name and bound to the node
// classes once at start-up.
void model_node_delete_hook(persistent_object* node);
void parameter_node_delete_hook(persistent_object* node);
void object_class_callbacks_register();

// ==== Sections of a model file
// ====================================================================== Section 3: the model
// record of the model with its nodes, items and lists; section 4: its container record with the
// items. Each is empty when the model keeps nothing of it, and the same model always gives the same
// bytes.
void stored_records_write(std::uint32_t model, const char* base_name, std::int32_t kernel_data,
                          std::int32_t cursor);
void containers_write(std::uint32_t model, const char* base_name);

// ==== Items made from reference texts
// A value item of the container (in its record's value-item set) made from the text: 0 with the
// item, or the code that refused the text with the cell cleared.
[[nodiscard]] message_code container_reference_create_by_id(std::uint32_t container_id,
                                                            const char* text,
                                                            persistent_object** item_out);
