// The conversion of a container's old parameter records into items. Models kept before items
// existed hang an old parameter table at the container record: each entry names an expression
// node whose relation text defines the parameter. Reading such a model defines one item per entry;
// the upgrade-stage byte of the record keeps which stages are done, and the old records go only
// when all of them are.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// The old layout at a container record: its old table (word CONTAINER_RECORD_OLD_TABLE) holds the
// first entry and the count; each entry the next entry and its old parameter (an expression
// node). Each old parameter record of the record's chain names its expression node.
constexpr std::int32_t OLD_TABLE_FIRST = 0;
constexpr std::int32_t OLD_TABLE_COUNT = 1;
constexpr std::int32_t OLD_TABLE_WORDS = 2;
constexpr std::int32_t OLD_ENTRY_NEXT = 0;
constexpr std::int32_t OLD_ENTRY_PARAMETER = 1;
constexpr std::int32_t OLD_ENTRY_WORDS = 2;
constexpr std::int32_t OLD_RECORD_EXPRESSION = 0;
// The stage bits: objects and nodes of the model, objects of the container's owner, entities of
// the parameter type.
constexpr std::int32_t UPGRADE_STAGE_MODEL = 2;
constexpr std::int32_t UPGRADE_STAGE_OWNER = 4;
constexpr std::int32_t UPGRADE_STAGE_ENTITIES = 8;

class_id old_table_class();
class_id old_table_entry_class();

// Defines an item for each entry of the record's old table (texts of several lines from their
// first line; a parameter without text but with users from its value). A record whose item set is
// not empty is the generic error; one without sets gets them.
// A container stored in the old format (a version below 15) then takes the older-version step of
// the shared model services.
void container_items_upgrade(persistent_object* record);
// A new definition text (mem_free) for the old parameter from its value under a generated name,
// with a warning.
char* old_parameter_text_generate(persistent_object* record, persistent_object* parameter);
// The item that replaces the old parameter for the object of the handle: the item its relation
// text names (defined when missing; a real parameter takes the value its text now gives), or a
// value item of its value (one per parameter through the map, when given). An object whose
// definition holds the parameter in a reference word keeps it: null. An object attached to the
// parameter is attached to the item instead, and told when the value changed.
persistent_object* old_parameter_convert(std::uint32_t handle, persistent_object* parameter,
                                         persistent_object* map);
// Adds the stage bits to the record's byte. When the byte becomes complete, the old records are
// deleted (their expressions let go of their operands, their referrers of them) and, with remove,
// the marked and value items that nothing uses go.
void container_upgrade_stage(persistent_object* record, std::int32_t bits, std::int32_t remove);
// The value part of the node's parameter text into the buffer (PARAMETER_TEXT_LIMIT + 1 bytes):
// what follows the assignment, a number printed again in the item value format; *status the code
// of reading the text (nothing written then).
void parameter_value_text(std::uint32_t node, char* buffer, std::int32_t* status);

// ---- The stages
// The old layout's users of old parameters: model objects of the holder class with an array of
// the old parameters they use (nodes with the same array are upgraded with them), and an owner's
// record of groups whose members each name an old parameter by its handle.
class_id old_parameter_holder_class();
class_id old_parameter_owner_class();
class_id old_parameter_group_class();
class_id old_parameter_member_class();
// Stage of the model's objects and nodes (the container record of the model's number; a missing
// one is the generic error): each old parameter they use becomes its item, one item per
// parameter. Nothing when the stage is done.
void model_parameters_upgrade(std::uint32_t model_handle);
// Stage of the owner's groups (the container record whose owner handle it is): each member's old
// parameter becomes its item.
void owner_parameters_upgrade(std::uint32_t owner_handle);
// Stage of the current container's entity lists (the container record of the id; a missing one is
// the generic error): a member whose parameter reference names an old parameter names its item.
void container_entities_upgrade(std::uint32_t container_id);
// For the current container: its record's old table converted when it has no items yet, then
// the stages of its auxiliary model and of its owner.
void container_upgrade_current();
