// Compound entities (class 70) and the display attributes of entities: the second door of entity
// data access, beside the accessor layer (access/accessors.h) and access/access.h.
//
// A compound entity stands in the entity database for an object of the modelling kernel: its
// first data word holds the object's kernel tag, which the kernel tag index maps back to the
// entity. Subtype 0 is a group that owns two member lists (A and B); subtypes 2 and 3 are members
// standing for kernel objects related to a group's kernel object; subtype 4 is a link that holds
// a kernel tag and nothing else; subtype 1 is declared with the group's class and never made.
// A member sits in its group's list A while its status bit 2 (the first hold) is clear and in
// list B while it is set.
//
// The display attributes: display defaults given at creation from a container's defaults table
// (keyed by class, subtype and creation key), property setters that a group passes on to the
// members its kernel object relates, the display word of a compound member (which an occurrence
// may override), and the display records that compound members keep twice, in the entity and as
// attributes of their kernel object. The class display defaults are the triples (colour index,
// line style, width class) that creation falls back on, kept in the defaults table for most
// classes and in this module for the annotation blocks of classes 25 and 26.
//
// Entities are passed by tag; the routines named ..._ref take every argument by address.
#pragma once

#include <cstdint>

#include "entitydb/entity_classes.h"
#include "entitydb/entity_tag.h"
#include "runtime/message_codes.h"

struct persistent_object;  // services/objstore/objstore_object.h

// ==== Compound entities =========================================================================

// Defines the store classes of compound entities, registers them as the records of class 70 and
// registers the release callbacks; once.
void class70_register();

// ---- Creation ---------------------------------------------------------------------------------
// A new compound entity of subtype 0, 2, 3 or 4 in the open container: its display defaults from
// the body kind of its kernel object, its first property and colour (0: the class default), its
// kernel tag indexed, a member filed in its group's list A. The open flag leaves it open (state
// 2). Any other subtype is an internal error. The reserved argument is not read.
persistent_object* class70_create(std::int32_t subtype, std::int32_t colour,
                                  std::int32_t first_property, std::int32_t kernel_tag,
                                  std::int32_t reserved, std::int32_t open_flag);
// Front ends that also store the status code and complete the entity: default completions give a
// group the current default density and a subtype-2 member the request's colour and the default
// display word; the restoring completions read back what the kernel object records.
void class70_group_from_body(std::int32_t body, entity_tag* group_out);
void class70_create_default(std::int32_t kernel_tag, std::int32_t subtype, entity_tag* tag_out);
void class70_create_coloured(std::int32_t subtype, std::int32_t colour, std::int32_t kernel_tag,
                             entity_tag* tag_out);
void class70_create_coloured_ref(const std::int32_t* subtype, const std::int32_t* colour,
                                 const std::int32_t* kernel_tag, entity_tag* tag_out);
void class70_create_restored(std::int32_t subtype, std::int32_t colour, std::int32_t kernel_tag,
                             entity_tag* tag_out);
// A group whose style record gives its first property (word 1), colour (word 2), line style (word
// 3) and width class (word 4); the two last are set on the group alone.
void class70_group_create_styled(const std::int32_t* kernel_tag, const std::int32_t* style,
                                 entity_tag* tag_out);
// A member for the kernel object: relation 5004 makes a subtype-2 member, any other a subtype-3
// member, in the group of the related kernel object.
void class70_member_create_related(const std::int32_t* kernel_tag, const std::int32_t* relation,
                                   entity_tag* tag_out);
// Gives the entity another kernel tag: status recomputed, group lists ensured, members re-made for
// the kernel objects the new tag relates. An occurrence is an internal error.
void class70_rebind_kernel_tag(const std::int32_t* kernel_tag, const entity_tag* tag);

// ---- The kernel tag word ------------------------------------------------------------------------
// entity_first_data_word_v and entity_first_data_word_set are declared in access/access.h. The
// first data word is the kernel tag of a compound entity; other entities keep none (0).
void entity_first_data_word(const entity_tag* tag, std::int32_t* word_out);
// The same, an internal error for an entity outside the current container.
void entity_first_data_word_current(const entity_tag* tag, std::int32_t* word_out);
// Writes the word and files the entity in the kernel tag index.
void class70_kernel_tag_attach(persistent_object* object, std::int32_t kernel_tag);
// The entity of the kernel object that a member's kernel object is related to (0 for a group, a
// link, another class or tag 0).
void class70_kernel_ref_get(const entity_tag* tag, entity_tag* out);
// The group of a member, the group itself for a group, through the occurrence layer for a proxy.
void class70_related_entity_get(entity_tag tag, entity_tag* out);
// The kernel class code (4001 and up) of the kernel object of the entity of a kernel tag.
void kernel_tag_class_code_get(const std::int32_t* kernel_tag, std::int32_t* out);

// ---- Status -----------------------------------------------------------------------------------
// Group: kernel body type - 5600; subtype 2: kernel class code - 3980 (20 for class 0, a stored
// 28 kept); subtype 3: kind code - 2999 (0 for none); subtype 1: -1.
constexpr std::int32_t COMPOUND_STATUS_STICKY = 28;
std::int32_t class70_status_code(const entity_tag* tag);
// A stored -3980 becomes 20; anything else is recomputed and stored.
void class70_status_refresh(const entity_tag* tag, std::int32_t* out);
void class70_status_set(const entity_tag* tag, const std::int32_t* value);
void class70_status_clear(const entity_tag* tag);
// The stored status (no recomputation).
std::int32_t class70_status_stored(entity_tag tag);
bool class70_is_group_of_kind_2(entity_tag tag);

// ---- Groups and members -------------------------------------------------------------------------
void class70_group_lists_ensure(entity_tag tag);
// The stored objects of a group's member lists A and B (null for a list it does not hold, or for
// an entity that is no group).
void class70_group_lists_get(entity_tag tag, persistent_object** list_a_out,
                             persistent_object** list_b_out);
void class70_group_lists_reset(entity_tag tag);
// A compound link's status word cleared (after the store's write barrier); any other object is
// left as it is.
void class_object_field_clear(persistent_object* object);
// Moves the member into the group (force: even when it is there); 1 when it moved.
std::int32_t class70_member_move(entity_tag member, entity_tag group, std::int32_t force);
// The group of a member, 0 when none.
entity_tag member_group_get(entity_tag tag);
void class70_group_members_move(entity_tag group, entity_tag new_group);
// Moves a member with a group from list A to list B (to_b set) or back.
void class70_member_list_switch(entity_tag tag, std::int32_t to_b);
bool class70_group_is_empty(entity_tag tag);
// The tags of list A, then of list B, then the group's own when the flag is set: a new array of
// heap pool 1 (mem_free) and its count; null for none.
void class70_group_members_get(entity_tag group, std::int32_t include_group,
                               std::int32_t* count_out, entity_tag** members_out);
// Every member without a group in the container: printed with its tag and added to the current
// working set. Answers 0.
std::int32_t class70_orphans_collect(std::uint32_t container_id);

// ---- Class tests ------------------------------------------------------------------------------
// False for an occurrence instance; another occurrence is tested by its target.
bool class70_is_class_member(entity_tag tag);  // subtype 2
bool class70_is_kind_member(entity_tag tag);   // subtype 3
bool class70_is_group(entity_tag tag);         // subtypes 0 and 1
bool class70_is_member_class(entity_tag tag);  // subtypes 2 and 3
std::uint8_t class70_is_class_member_ref(const entity_tag* tag);
std::uint8_t class70_is_kind_member_ref(const entity_tag* tag);
std::uint8_t class70_is_group_ref(const entity_tag* tag);
std::uint8_t class70_is_member_class_ref(const entity_tag* tag);

// ---- Group density ------------------------------------------------------------------------------
// Kept on the group's kernel object in kilograms per cubic metre. Unit kinds: 1 pounds per cubic
// inch, 2 pounds per cubic foot, 3 grams per cubic centimetre, 4 kilograms per cubic metre.
std::int32_t class70_group_value_set(entity_tag tag, std::int32_t unit_kind, double value,
                                     std::int32_t skip_current_check);
std::int32_t class70_group_value_set_ref(const entity_tag* tag, const std::int32_t* unit_kind,
                                         const double* value);
std::int32_t class70_group_value_set_raw_ref(const entity_tag* tag, const std::int32_t* unit_kind,
                                             const double* value);
// The density in the kind's unit (an internal error for another kind); status 0.
void class70_group_value_get(const entity_tag* tag, const std::int32_t* unit_kind,
                             std::int32_t* unused, double* value_out, std::int32_t* status_out);
[[noreturn]] void class70_unsupported();

// ==== Display attributes ========================================================================

// ---- Creation defaults --------------------------------------------------------------------------
// Sets the display properties of a new entity: first property (1), view-bound flag (5), colour
// (2), line style (4) and width class (3) from the caller's values, the container's defaults of
// (class, subtype, creation key) filling in for 0.
void entity_display_defaults_set(persistent_object* object, std::int32_t creation_key,
                                 std::int32_t first_property, std::int32_t colour,
                                 std::int32_t line_style);
// keyed_triple_lookup (access/access.h) with every argument by address.
std::int32_t keyed_triple_lookup_ref(const std::uint32_t* container_id, const std::int32_t* key_a,
                                     const std::int32_t* key_b, const std::int32_t* key_c,
                                     std::int32_t* first_out, std::int32_t* second_out,
                                     std::int32_t* third_out);
// The colour of the container's general defaults.
void entity_colour_set_default(entity_tag tag);

// ---- Property setters; a group passes them on to its kernel-related members ------------------
// Each answers 1. The _grouped forms choose by class and subtype; the group walks with the walk
// flag clear set the group alone.
std::int32_t entity_colour_set(entity_tag tag, std::int32_t colour);
std::int32_t entity_colour_set_b(entity_tag tag, std::int32_t colour);
std::int32_t entity_colour_set_grouped(entity_tag tag, std::int32_t colour);
std::int32_t entity_property3_set(entity_tag tag, std::int32_t width);
std::int32_t entity_property3_set_grouped(entity_tag tag, std::int32_t width);
std::int32_t entity_property4_set(entity_tag tag, std::int32_t line_style);
std::int32_t entity_property4_set_grouped(entity_tag tag, std::int32_t line_style);
std::int32_t entity_property8_set(entity_tag tag, std::int32_t value);
std::int32_t entity_property8_set_grouped(entity_tag tag, std::int32_t value);
std::int32_t class70_group_colour_set(entity_tag group, std::int32_t colour, std::int32_t walk);
std::int32_t class70_group_property3_set(entity_tag group, std::int32_t width, std::int32_t walk);
std::int32_t class70_group_property4_set(entity_tag group, std::int32_t line_style,
                                         std::int32_t walk);
std::int32_t class70_group_property8_set(entity_tag group, std::int32_t value, std::int32_t walk);
std::int32_t entity_colour_set_grouped_ref(const entity_tag* tag, const std::int32_t* colour);
std::int32_t entity_property3_set_ref(const entity_tag* tag, const std::int32_t* width);
std::int32_t entity_property4_set_ref(const entity_tag* tag, const std::int32_t* line_style);
std::int32_t entity_property8_set_ref(const entity_tag* tag, const std::int32_t* value);
// Property 2 (the colour) into the caller's property record (nine words); answers 1.
std::int32_t entity_property2_get(entity_tag tag, std::int32_t* record_out);

// ---- Display word of a compound member ----------------------------------------------------------
// Bits 0 to 13 an index, bit 14 a flag. An occurrence keeps its own copy (created from its target
// on the first write); it reads from the target while it has none.
constexpr std::int32_t DISPLAY_INDEX_MASK = 0x3FFF;
constexpr std::int32_t DISPLAY_INDEX_FLAG = 0x4000;
std::int32_t member_display_word_set(entity_tag tag, std::int32_t index);
void display_word_set_default(entity_tag tag);
// 1 when read from the entity or its target (the index without the flag).
std::int32_t display_word_get(entity_tag tag, std::int32_t* index_out);
void display_word_flag_set(entity_tag tag, std::int32_t flag);
std::int32_t entity_record_flag_get(entity_tag tag, std::uint8_t* flag_out);
std::int32_t entity_record_flag_get_ref(const entity_tag* tag, std::int32_t* flag_out);

// ---- Display records kept in the entity and on its kernel object ------------------------------
// Four doubles and one integer each. 8014: an integer above 0 writes the entity's record, 0 or
// less removes it from both. 8003: written for the integers 2, 3 and 22 only.
constexpr std::int32_t DISPLAY_RECORD_REALS = 4;
void display_record_8014_put(entity_tag tag, std::int32_t value, const double* reals);
bool display_record_8014_get(entity_tag tag, std::int32_t* value_out, double* reals_out);
void display_record_8003_put(entity_tag tag, std::int32_t value, const double* reals);
bool display_record_8003_get(entity_tag tag, std::int32_t* value_out, double* reals_out);
void display_record_8003_remove(entity_tag tag);
// A nonzero pair becomes an 8003 record of kind 22; a zero pair removes the record.
void display_pair_apply(entity_tag tag, const std::int32_t* pair);
void display_pair_get(entity_tag tag, std::int32_t* pair_out);
// The pair that class70_apply_current_pair applies (module state).
void class70_current_pair_set(const std::int32_t* pair);
// Writes the entity's 8003 and 8014 records, display word (8015) and colour (8001) to its kernel
// object.
void display_attributes_to_kernel(entity_tag tag);
// Every group of the current container takes line style and width class from the shared model
// services' display words of its kernel object.
void class70_groups_refresh_display();
// Removes the display attributes from the kernel objects related to the entity's kernel object.
void class70_kernel_display_clear(entity_tag tag);

// ==== Class display defaults ====================================================================
// Each answers 0 or a code: SHORTCUT_NO_CURRENT (630018) without a current container,
// ACCESS_CLASS_OUT_OF_RANGE for a class outside 0 to 213, ACCESS_BAD_VALUE for a value outside its range
// (colour 1 to 15, line style 1 to 7, width class 0 to 2; 2147483647, not set, is accepted except
// for classes 0, 25 and 26), DEFAULTS_NO_ENTRY (630070) for a key without an entry. Classes 25
// and 26 keep their triples in this module, by item kind (class 26: kind -1 only); the others in
// the current container's defaults table.
std::int32_t class_attr_kind_range(std::int32_t class_code, std::int32_t kind, std::int32_t subkey,
                                   std::int32_t* colour_out, std::int32_t* line_style_out,
                                   std::int32_t* width_out);
std::int32_t class_colour_default_set(std::int32_t class_code, std::int32_t kind,
                                      std::int32_t subkey, std::int32_t colour);
std::int32_t class_line_style_default_set(std::int32_t class_code, std::int32_t kind,
                                          std::int32_t subkey, std::int32_t line_style);
std::int32_t class_width_default_set(std::int32_t class_code, std::int32_t kind,
                                     std::int32_t subkey, std::int32_t width);
// The width class plus one that the last successful width default of class 0 set.
std::int32_t class_current_width_get();
// The triple the annotation display reads for its item kind 1 to 6, written together with the
// class-26 triple.
constexpr std::int32_t ANNOTATION_ITEM_TRIPLES = 6;
void annotation_item_defaults_get(std::int32_t item, std::int32_t* colour_out,
                                  std::int32_t* line_style_out, std::int32_t* width_out);

// ---- Annotation blocks ------------------------------------------------------------------------
// Defines the class of plain annotation blocks and registers it for class 26; once.
void annotation_blocks_register();
// A new annotation block of class 25 or 26 (another class is an internal error) with its class
// defaults: colour and width class from the class triple, the fixed annotation line style. The
// mode of a class-26 block (0, 1 or 2; another is an internal error) sets its flag bytes: mode 1
// flag B, mode 2 flag A.
void annotation_block_create(model_class block_class, std::int32_t subtype, std::int32_t mode,
                             entity_tag* tag_out);
void annotation_block_create_ref(const std::int32_t* class_code, const std::int32_t* subtype,
                                 const std::int32_t* mode, entity_tag* tag_out);
// The flag bytes of a class-26 block (B of tag 0 is 0; another class is an internal error), and
// its state: flag A, else false without flag B, else whether the display shows it.
std::uint8_t annotation_block_flag_a(entity_tag tag);
std::uint8_t annotation_block_flag_b(entity_tag tag);
bool annotation_block_state(entity_tag tag);
