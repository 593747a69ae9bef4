// Name objects and name tables: every handle of a handle segment belongs to a name object of that
// segment (naming kind 'A': one name object per handle; '@': the name object owns whole pages and
// its handles are told apart by key words). A name object carries a text, by which the segment's
// name table finds it, a note, a user word and a state word. Texts are passed through the name
// normaliser, when one is set, before they are stored or looked up.
//
// The records (name_object, name_table) are those of entitydb/handles.h; every change is
// recorded in the segment's undo journal, so that going back to a segment mark restores the
// name table and the name objects exactly. A deleted name object is freed only when the journal
// lets its step go. Errors are raised with the codes of facility 590000.
#pragma once

#include <cstdint>

#include "entitydb/handles.h"

// Returns the normalised form of text in a new block of the pooled heap (the module copies it
// and frees the block), or null for a text that is to have no name.
using name_normaliser_fn = char* (*)(const char* text, void* user);
// Told the text of every deleted name object (the text may be null).
using name_removed_fn = void (*)(const char* text, void* user);

// The hash of a name text: h = h * 27 + c over its characters taken as signed 8-bit values, in
// 32-bit arithmetic from 0. A name table's bucket is the hash AND (bucket_count - 1).
std::uint32_t name_text_hash(const char* text);

// The name object with the text, made when there is none. A null text (or one the normaliser
// turns into null) makes a name object without text, kept out of the name table.
name_object* name_object_create(std::int32_t segment, const char* text);
// Makes a name object; 590015 when one with the text exists.
name_object* name_object_create_new(std::int32_t segment, const char* text);
// The name object with the text, or null (also for a null text).
name_object* name_object_lookup(std::int32_t segment, const char* text);
// The name object with the text; 590017 for a null or empty text and when none has it.
name_object* name_object_find(std::int32_t segment, const char* text);

std::int32_t name_object_segment(const name_object* name);
const char* name_object_text(const name_object* name);
// The setters record the name object in the journal before they change it.
std::int32_t name_object_user_word(const name_object* name);
std::int32_t name_object_user_word_set(name_object* name, std::int32_t word);
const char* name_object_note(const name_object* name);
const char* name_object_note_set(name_object* name, const char* text);  // the stored copy
std::int32_t name_object_state(const name_object* name);
std::int32_t name_object_state_set(name_object* name, std::int32_t state);
std::int32_t name_object_handle_count(const name_object* name);

// Gives the name object the (normalised) text: 590007 for a null text, 590015 when another name
// object has it (nothing changes then), 590012 when the name object is not of the segment.
void name_object_rename(std::int32_t segment, name_object* name, const char* text);

// Deletes a name object. One with handles in use stays when the segment's keep test answers
// nonzero for all of them (its state becomes 2); when the keep test does not account for every
// handle, a generic error is raised. Otherwise its pages go to the segment's free-page list
// without owner, it leaves the segment's chain and name table, the name-removed hook is told,
// and it is freed when the journal lets the step go. 590012 when it is not of the segment.
void name_object_delete(std::int32_t segment, name_object* name);

// Null switches normalising off.
void name_normaliser_set(name_normaliser_fn routine, void* user);
void name_removed_hook_set(name_removed_fn routine, void* user);
