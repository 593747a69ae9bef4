// The handles that kernel attributes of the node layer hold (the objects of attributes 16, 17 and
// 18 on a body, the node of attribute 2 on each of the body's attribute objects, and the (node,
// slot) records of attribute 1 on each of its faces), remapped when a model's kernel data is
// written (handles to entry words, which outlive the run) and when it is read back; and the small
// walks and accessors of the model layer. Included through model/nodes/nodes.h.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// ---- Walks and accessors
// Word 16 of the handle's object.
std::uint32_t handle_word16_get(std::uint32_t handle);
// Null for 0, else the handle's object.
persistent_object* handle_to_node_or_null(std::uint32_t handle);
// Null for 0; the generic error for a handle that names no object.
persistent_object* model_handle_object_checked(std::uint32_t handle);
// 0 for null, else the object's handle.
std::uint32_t model_object_handle_or_null(persistent_object* object);
// The model length unit (1.0 until set; a negative one is the generic error), the second unit
// word, and the length unit times the unit factor of the current model.
void length_unit_set(double value);
double length_unit_get();
double length_unit_get2();
double length_unit_scale();

// The current node of the model layer, in a holder made at start-up (before it, either call is an
// internal error): set from a handle (0: none), and word 2 of that node (0 when none).
void current_node_holder_create();
void current_node_set(std::uint32_t handle);
std::uint32_t current_node_word2_get();

// ---- Handle remapping
// A map of one stored value (a handle or an entry word) for the object the kernel data belongs to;
// 0 means the value has no counterpart.
using attr_handle_map = std::uint32_t (*)(std::uint32_t value, persistent_object* object,
                                          void* user);
// The bodies (kind 5006) of the kernel list, each through kernel_entity_handles_remap.
void kernel_attr_handles_remap(kernel_tag list, persistent_object* object, attr_handle_map map,
                               attr_handle_map map2, std::int32_t flag, void* user);
// Attributes 16 to 18 of the body and 2 of its attribute objects through map; the records of
// attribute 1 on its faces through map2: the node value always, the slot when the node's class
// keeps slots as handles (class property 1 of the node the record names: before the mapping with
// flag 1, after it with flag 0). A record whose node or slot maps to 0 is dropped with a warning.
void kernel_entity_handles_remap(kernel_tag body, persistent_object* object, attr_handle_map map,
                                 attr_handle_map map2, std::int32_t flag, void* user);
// The two directions of a save and a restore: the object of the handle owns the kernel data.
void kernel_attr_handles_to_words(std::uint32_t handle, kernel_tag list, std::int32_t unused);
void kernel_attr_words_to_handles(std::uint32_t handle, kernel_tag list);
// The kernel library's preparation before handles become words: the routine set here is given
// the caller's value first (none set: nothing is prepared).
using kernel_words_prepare_fn = void (*)(std::int32_t value);
void kernel_words_prepare_set(kernel_words_prepare_fn prepare);
void kernel_attr_handles_to_words_with(std::uint32_t handle, kernel_tag list, std::int32_t value);
void kernel_attr_handles_remap_with(persistent_object* object, kernel_tag list, attr_handle_map map,
                                    void* user);
// ---- Saved words
// In a model file the handles of the node attributes are saved as the places of their nodes in
// the model's node chain (1 for the first), which the same model always gives alike and a restore
// keeps, unlike entry words, which are store ids of this run. A handle of any other object (a
// node of another model, an object that is no node) is saved as a word of its own with the high
// bit set, which no place has, so that a restore drops what names it. What each word stood for is
// kept, so that the session's handles come back once the kernel data is written.
struct kernel_attr_saved_words {
    std::unordered_map<std::uint32_t, std::uint32_t> word_of;    // node object id -> its place
    std::unordered_map<std::uint32_t, std::uint32_t> handle_of;  // word -> the session's handle
    std::uint32_t outside = 0;  // handles of other objects given a word so far
};
// Before the kernel data of the model record of the handle is written: its handles become saved
// words, each kept with its handle.
void kernel_attr_handles_to_saved_words(std::uint32_t handle, kernel_tag list,
                                        kernel_attr_saved_words& words);
// After the write: the words become the session's handles again.
void kernel_attr_saved_words_to_handles(std::uint32_t handle, kernel_tag list,
                                        const kernel_attr_saved_words& words);
// After a restore read the model record of the handle and its kernel data: each word becomes the
// handle of the node at its place in the record's chain; -1 gives 0. A body's or attribute
// object's value whose word names another object becomes 0 with a warning; one past the chain is
// the generic error (the file is damaged). A link record whose node or slot names no restored
// node is dropped with its warning.
void kernel_attr_restored_words_to_handles(std::uint32_t handle, kernel_tag list);

// A handle's entry word (0xFFFFFFFF, -1, for handle 0), and back: the handle of that entry word
// among the handles of the object's container (0 when none; the checked form gives 0 for -1 and
// raises the generic error for a word that names no handle).
std::uint32_t handle_to_entry_word(std::uint32_t handle, persistent_object* object, void* user);
std::uint32_t entry_word_to_handle(std::uint32_t word, persistent_object* object, void* user);
std::uint32_t entry_word_to_handle_checked(std::uint32_t word, persistent_object* object,
                                           void* user);

// ---- Upgrade of models restored from older layouts (each runs once per restore, on the model
// record)
// Rows of patterns drop definition words 2 to 7 and tables of patterns words 8 to 14, which
// older layouts kept for the feature that made them.
void upgrade_clear_feature_words(persistent_object* model);
// The instances of each pattern get their places: a member list's in list order (i, 0); a row
// pattern's in row order over its row and column counts; a table pattern's (i, 0) over its row
// count; the first place is left out when the pattern's reference is itself an instance.
void upgrade_renumber_items(persistent_object* model);
// Instances named by the reference values of a pattern's identity, and belonging to a pattern of
// that identity, take the paired value as their identity. A pattern without identity is the
// generic error.
void upgrade_identity_values(persistent_object* model);
// The identity value of each instance's identity written again as 0.
void upgrade_identity_value_reset(persistent_object* model);
// Each group's members name it as their group; each group head is tied to the group it heads
// (found by its result word when its definition names none) and joins its related set; the
// newest group becomes current.
void upgrade_group_heads(persistent_object* model);
void upgrade_group_heads_link(persistent_object* model);
