// The attribute engine: finds an entity's attribute node by key, creates the node of the kind the
// key selects, grows an attribute by appending rows (turning a one-value node into an array node
// on the way), opens a gap of rows, deletes a range of rows, removes whole nodes and names keys
// in messages. Every routine takes the entity's record, not its tag; rows are counted from 0
// here (the value routines count them from 1).
//
// Deleting reference rows works in two steps: the rows are marked first and the gaps closed
// afterwards, in one pass, so that a deletion that reaches the same array again through inverse
// links (entitydb/refs.h) never moves elements under its own feet. The open mark records form one
// global list; every delete operation starts with pending_marks_reset and frees its deleted
// chain (entities removed by the cascade) last.
//
// Codes: 630005 wrong kind of key, 630006 row range outside the attribute, 630055 no node with
// the key, 630059 marks missing, 630063 marks left open; all unwind to the caller's guard and
// keep what was changed before the report.
#pragma once

#include <cstdint>

#include "entitydb/records.h"
#include "runtime/message_codes.h"

// ---- Nodes ------------------------------------------------------------------------------------
// The first node of the entity's chain whose key equals the key exactly, or null.
persistent_object* attr_node_find(persistent_object* entity, attribute_key key);
// As attr_node_find; a missing node reports 630055 with the key text and the entity's tag.
persistent_object* attr_node_get(persistent_object* entity, attribute_key key);
// The target's node that holds the back references of a forward key: same attribute number, the
// other of modes 0 and 1, same reference kind (630055 missing, 630056 a bad mode).
persistent_object* attr_inverse_node_get(persistent_object* target, attribute_key forward_key);
// Makes the node of the kind that the key and `single` select, sets its key and links it in
// front of the entity's chain. Value type 2 reports 630005.
persistent_object* attr_node_create(persistent_object* entity, attribute_key key,
                                    std::uint8_t single);

// ---- Growing ----------------------------------------------------------------------------------
// Appends count rows (new rows are zero, null or blank row records) and answers the node, with
// the zero-based index of the first new row in *first_out. A missing attribute with count 0
// warns and answers null; a one-value node becomes the array form (its value in row 0).
persistent_object* attr_find_or_create(persistent_object* entity, attribute_key key,
                                       std::int32_t count, std::int32_t* first_out);
// Opens count blank rows at the zero-based row position: the rows from position on move up.
persistent_object* attr_insert_space(persistent_object* entity, attribute_key key,
                                     std::int32_t position, std::int32_t count);

// ---- Deleting ---------------------------------------------------------------------------------
// Deletes count rows from the zero-based row first. inverse_mode (1, 2 or 3) and cascade (1, 2 or
// 3) say what happens to the targets of reference rows (entitydb/refs.h); `deleted` is the chain
// that collects the entities the cascade removes (entitydb/create.h). Deleting every row removes
// the node.
void attr_delete_range(persistent_object* entity, attribute_key key, std::int32_t first,
                       std::int32_t count, std::int32_t inverse_mode, std::int32_t cascade,
                       persistent_object** deleted);
// Removes a whole node with the inverse-link work of its kind; inverse mode 2 only unlinks it.
void attr_node_remove(persistent_object* entity, persistent_object* node, std::int32_t inverse_mode,
                      std::int32_t cascade, persistent_object** deleted);
// Unlinks the node from the entity's chain and deletes it with its values (row records too). A
// node whose rows an outer delete is marking only leaves the chain: that delete deletes it.
void attr_node_unlink(persistent_object* entity, persistent_object* node);
// Removes every node with a managed key (bit 15).
void entity_managed_refs_remove(persistent_object* entity);
// Turns every legacy managed-reference node into a managed single node of its key.
void entity_legacy_refs_convert(persistent_object* entity);

// ---- Keys ---------------------------------------------------------------------------------------
// Changes the key of the entity's node under old_key (no check of the new key); answers new_key,
// or 0 when there is no such node.
attribute_key attr_node_rekey(entity_tag tag, attribute_key old_key, attribute_key new_key);
// The key of the attribute that holds `value`: the node itself, a row record of one of the
// entity's list attributes, or the value block of an array node. None: an error, answer 0.
attribute_key attr_key_of_value(entity_tag tag, const persistent_object* value);
// The key's text for messages: the attribute's name, spelled backwards for the inverse side of a
// reference (mode 1); a text built from the number and the key word for number 0. The text lives
// in one shared buffer until the next call.
const char* attr_key_text(attribute_key key);
// The class of the row records of a list attribute (CLASS_NONE when none is bound).
class_id attr_row_class(attribute_key key);
// The first field of the key's rows whose first position is `position`; none: an error, null.
const field_descriptor* attr_field_descriptor(attribute_key key, std::int32_t position);
// Binds attribute_name_table and attribute_key_pairs to the program's static tables.
void attr_tables_bind();
// Gives attribute number 1 to 1023 of the program's tables its name and, for a list attribute,
// its row class and fields. The modules that define attributes call it at start-up; the entry
// (and the fields and the class global it points at) must live for the run.
void attribute_name_define(std::int32_t number, const attribute_name_entry& entry);

// ---- Marks --------------------------------------------------------------------------------------
// One record per attribute node whose elements are being deleted; the records come from the default
// heap pool and form one doubly linked list.
struct pending_marks {
    persistent_object* node;  // the row list or reference array under deletion
    std::uint32_t* marks;     // one bit per element at opening (32-bit words, zeroed)
    pending_marks* previous;
    pending_marks* next;
    std::int32_t lowest;  // the lowest marked index; the element count at opening
    std::int32_t marked;  // elements marked
    std::int32_t bits;    // elements the bit array covers
    // The node left its entity's chain while the record was open (the entity went away through
    // a cascade): the record's owner deletes it instead of closing its gaps.
    std::uint8_t detached;
};

// Forgets every open record without freeing it (every top-level delete starts with this).
void pending_marks_reset();
// The first open record of the node, or null.
pending_marks* pending_marks_find(const persistent_object* node);
// Opens a record for a row list or reference array (630005 for another node).
pending_marks* pending_marks_open(persistent_object* node);
// Marks element index (630059 for null marks); a mark already set is not counted again.
void pending_mark_set(pending_marks* marks, std::int32_t index);
// Closes the gaps of the marked elements in one pass (row records of marked rows are deleted) and
// sizes the block to elements - marked (630059 for null marks).
void pending_marks_compact(persistent_object* node, std::int32_t marked, std::int32_t elements,
                           pending_marks* marks);
// Unlinks the record and frees it with its bit array.
void pending_marks_close(pending_marks* marks);
// 630063 when records are still open.
void pending_marks_check_empty();

// object_create of the class (used for row records).
persistent_object* object_create_thunk(class_id cls);
