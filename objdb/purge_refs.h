// Releasing the references that a model node, a relation record or a parameter node holds on
// other objects before the object goes, the detaching of objects from the handle they were hung
// on, and the timed save of one model object.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Takes the item records that the object holds (a model node's definition inputs, a relation
// record's values, a parameter node's expression children) out of it, detaches them and removes
// those no longer used. An object of any other class is refused with OBJECT_WRONG_CLASS.
void object_purge_refs(persistent_object* object);

// For every valid, loaded object of the array: removes the attachment with the tag word from the
// object's handle when it carries one; with remove_flag 1 the objects then go through
// items_remove (a repeated object counts once).
void objects_detach(std::uint32_t tag_word, persistent_object** objects, std::int32_t count,
                    std::int32_t remove_flag);

// Moves every entry of the list that is a valid, loaded item record into out (the entry becomes
// null); answers how many. out holds count entries.
std::int32_t objects_take_live(std::int32_t count, persistent_object** list,
                               persistent_object** out);

// Writes the model's record with what it owns as one stream under the base name, timed: the links
// are stored as indexes for the write and put back on every path (an error unwinds on after the
// links are back), and one timing line names the target. The finishing and extra words are the
// callers'; nothing of the save reads them.
void model_save_timed(std::uint32_t model, const char* target, std::int32_t finishing,
                      std::int32_t extra);
