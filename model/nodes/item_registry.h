// The item registry: what the items of containers use of each other. An item's relation text
// names the items it uses; each used item carries an edge (an attachment tagged with the user's
// handle), so that a changed value reaches its users, circular use is refused, and the container
// records of a restored model file register their items' uses again. Merging and deleting the
// items of container records, the consistency check of items and the pending-update marks of
// containers are here too.
// Included through model/nodes/nodes.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/msgcode.h"

struct persistent_object;
struct check_report;  // services/objstore/objstore_service.h

// One name an item's relation text uses, with the item it names (null: none).
struct item_used_name {
    std::string name;  // as written: a qualified one as "container::item"
    bool qualified = false;
    persistent_object* item = nullptr;
};

// Once per run: the attachment table of the edges, the relation messages, the relation state and
// the module's callbacks for the changes of items in the update runs.
void relation_registry_init();
// The routine the module's refresh calls, with its value, at the end of every update pass (null:
// none).
using registry_refresh_fn = void (*)(std::int32_t value);
void registry_callback_set(registry_refresh_fn function, std::int32_t value);

// The item's full definition, "name = text" (the name quoted when it must be).
std::string item_full_name(const persistent_object* item);
// The names the item's text uses, each with the item it names in the item's container (a
// qualified name: in the container it names). The parser's errors are reported as it reports
// them.
std::vector<item_used_name> item_text_names(persistent_object* item);
// The value of the item's text, its names read from the items of its container: the parser's
// codes, 1050007 for a name that names no item.
double item_text_evaluate(persistent_object* item);

// ---- Dependency edges ---------------------------------------------------------------------------
// Gives every used item an edge from the item: 0, or 1050007 for a name without an item (and
// then no edge is made).
[[nodiscard]] message_code item_dependencies_attach(persistent_object* item,
                                                    const std::vector<item_used_name>& used);
// Takes the edges away again; with check, a missing item or edge is a warning. Without keep, a
// marked used item (0x10) that no batch holds is removed.
void item_dependencies_detach(persistent_object* item, const std::vector<item_used_name>& used,
                              bool keep, bool check);
// Nothing when the new list holds nothing the old one lacks; else the new list is attached (a
// code is reported) and the old one detached.
void item_dependencies_update(persistent_object* item, const std::vector<item_used_name>& old_used,
                              const std::vector<item_used_name>& new_used);
// The edges of the names the item's text uses, made or taken away.
void item_dependencies_register(std::uint32_t item_handle);
void item_dependencies_release(persistent_object* item);
// The item's users that are items, as a new array (mem_free); the count.
std::int32_t item_users_get(persistent_object* item, persistent_object*** users_out);

// ---- Propagation and checks ---------------------------------------------------------------------
// Evaluates the users of the item again, depth first; a user whose value did not change ends
// the walk below it. A user that cannot be evaluated is reported after the walk.
void item_values_propagate(std::uint32_t item_handle);
// Refuses circular use among the item's users with 1050014, after printing the chain through the
// status output. The walk's marks are taken away on every path.
void item_use_cycle_check(std::uint32_t item_handle);
// The consistency check of an item: 0 sound, 2 a marked item that nothing uses, 3 a finding of
// its text or its edges. With report, each finding is a warning.
std::int32_t item_check(persistent_object* item, bool report);
// The same as the item class's consistency check of the store: findings go to the report.
std::int32_t item_class_check(persistent_object* item, check_report* report);

// ---- Error notes of items -----------------------------------------------------------------------
// An item whose relation failed gets a note for the user: kind 5, or kind 7 when the kept error
// text names the container it came from; the note is attached to the item's handle as a change
// listener. The text: the item's definition, the message of the code, the kept error text and the
// container's name.
constexpr std::int32_t ITEM_NOTE_ERROR = 5;
constexpr std::int32_t ITEM_NOTE_ERROR_IN_CONTAINER = 7;
constexpr std::int32_t ITEM_NOTE_FLAGS = 4;
std::string item_error_notice_text(persistent_object* item, message_code code,
                                   std::int32_t* kind_out);
void item_error_notice(persistent_object* item, message_code code);

// ---- Pending updates of containers --------------------------------------------------------------
// The names of the containers marked for an update; a loaded container leaves the marks.
std::int32_t pending_update_names(std::vector<std::string>* names_out);
// Marks the container pending (idempotent); its name object.
persistent_object* name_object_get_or_create(const char* container_name);
std::uint8_t pending_update_test(const char* container_name);
void pending_update_drop(const char* container_name);

// ---- Items of container records -----------------------------------------------------------------
// Moves the items of the source record into the target: each plain name gets the target's merge
// suffix, the texts follow the renames, the numbers shift past the target's; the source record
// is deleted.
void container_merge_items(persistent_object* target, persistent_object* source);
// Finishes the record's upgrade stages, takes away the edges of its items and the attachments of
// its references to other containers, and deletes the record with its items and sets.
void container_items_delete(persistent_object* record);
// Registers the edges of the record's items again (a record read back from a model file; a record
// without an item set has its old parameter table converted instead) and drops the container's
// pending mark.
void container_items_unlink(persistent_object* record);

// ---- Relation text files of items ---------------------------------------------------------------
// Writes one line per item (its full definition) of the containers of the scope: 0 the given
// container alone, 1 it and the containers its items name, 2 every loaded container (1 and 2 with
// the three header lines per container). Null file name: the status output. 0 or a negative file
// status.
std::int32_t relation_file_write(std::uint32_t container_id, std::int32_t scope,
                                 const char* file_name);
// Reads a relation file into the items of its groups' containers (a group without a container
// line: the given one): mode 0 creates and updates items, 1 only creates, 2 removes the items the
// statements name. *result_out is 1 when an item changed; messages come in pairs of texts. 0, a
// negative file status or the code of the file's reader.
std::int32_t relation_file_read(std::uint32_t container_id, std::int32_t mode,
                                const char* file_name, std::uint8_t* result_out,
                                std::vector<std::string>* messages_out);
// Whether the item's name and the text together are longer than an item's definition may be.
std::uint8_t text_too_long(const persistent_object* item, const char* text);
// Whether the node's definition holds the value in one of its reference words.
std::uint8_t definition_references_value(std::uint32_t node_handle, std::uint32_t value);
