// Cut annotations (module 730000): the parameter record every cut annotation carries, the
// references that tie a view's projected items to where they came from, and the module's
// start-up. Errors are reported with the codes of facility 730000 and unwind to the innermost
// guard.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "entitydb/records.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"

constexpr std::int32_t CUT_ANNOTATION_CODES = 5000;

// ---- The parameter record ----------------------------------------------------------------------
// Seven integers and thirty-five reals on every cut annotation (entity class 202), addressed by
// field numbers 0 to 18. The record is the single row of attribute 860.
constexpr std::int32_t PARAM_FIELDS = 19;
constexpr std::int32_t PARAM_RECORD_INTS = 7;
constexpr std::int32_t PARAM_RECORD_REALS = 35;
// Field numbers.
constexpr std::int32_t PARAM_CUT_FORM = 0;  // the record kind: the form of the cut, 1 to 5
constexpr std::int32_t PARAM_MEMBER_MODE = 1;
constexpr std::int32_t PARAM_ARROW_STYLE = 2;
constexpr std::int32_t PARAM_ARROW_FILL = 3;
constexpr std::int32_t PARAM_MEMBER_START = 4;
constexpr std::int32_t PARAM_MEMBER_INDEX = 5;
constexpr std::int32_t PARAM_RECORD_STATE = 6;
constexpr std::int32_t PARAM_FRAME_X_AXIS = 7;
constexpr std::int32_t PARAM_FRAME_Y_AXIS = 8;
constexpr std::int32_t PARAM_FRAME_AXES = 9;
constexpr std::int32_t PARAM_SPARE_REALS = 10;
constexpr std::int32_t PARAM_ARROW_BLOCK = 11;
constexpr std::int32_t PARAM_FRAME_ORIGIN = 12;
constexpr std::int32_t PARAM_REFERENCE_DIRECTION = 13;
constexpr std::int32_t PARAM_LAST_TRIPLE = 14;
constexpr std::int32_t PARAM_CACHED_REALS = 15;
constexpr std::int32_t PARAM_ALL_INTS = 16;
constexpr std::int32_t PARAM_ALL_REALS = 17;
constexpr std::int32_t PARAM_WHOLE_RECORD = 18;
// The reals that every write of reals clears.
constexpr std::int32_t PARAM_CACHED_FIRST = 29;
constexpr std::int32_t PARAM_CACHED_COUNT = 6;
constexpr std::int32_t PARAM_ARROW_REALS = 14;

// The attribute that holds the record: a list of row records of 147 positions, attribute number
// 736 (the entity database binds a row class to an attribute number, and 860 names the entity
// name rows).
constexpr attribute_key PARAM_RECORD_KEY = KEY_LIST_BIT | (736u << 5) | (147u << 16);

enum class param_field_kind : std::uint8_t { integer, integer_array, reals, whole_record };
struct param_field_row {
    param_field_kind kind;
    std::int32_t first;  // first element of the integers or the reals
    std::int32_t count;  // elements the field covers
};
// The field table, one row per field number.
const param_field_row& param_field_table_row(std::int32_t field);

// The whole record as field 18 reads and writes it, members in this order.
struct param_record_copy {
    std::int32_t record_kind;
    std::int32_t member_mode;
    std::int32_t member_start;
    std::int32_t member_index;
    std::int32_t record_state;
    double triples[5][3];  // reals 0-2, 3-5, 6-8, 23-25 and 26-28
    double unfilled[6];    // the place of the cached reals: neither read nor written
    std::int32_t arrow_style;
    std::int32_t arrow_fill;
    double arrow_block[PARAM_ARROW_REALS];  // reals 9 to 22
};

// A field of the entity's record. An integer field (0 to 6) answers the integer itself; field 16
// a new array of the seven integers in field order; a field of reals a new array of its reals;
// field 18 a new param_record_copy. Every array comes from pool 1 and is the caller's to free
// with mem_free. A field number outside 0 to 18 is refused (report_error) before anything is
// read.
std::intptr_t get_param_field(std::int32_t field, entity_tag entity);
// Writes a field from the caller's values: integers (an integer field or field 16), reals, or a
// param_record_copy (field 18). Every write of reals clears the cached reals; integer writes leave
// them. A field number outside 0 to 18 is refused before anything is written. Answers 0.
std::int32_t set_param_field(std::int32_t field, entity_tag entity, const void* values);
// The typed forms of the reader.
std::int32_t param_field_int(std::int32_t field, entity_tag entity);
std::int32_t* param_field_ints(entity_tag entity);
double* param_field_reals(std::int32_t field, entity_tag entity);
param_record_copy* param_field_record(entity_tag entity);
// Gives a cut annotation its record: every integer and real 0.
void param_record_create(entity_tag entity);

// Registers the module's message facility, the class of the record's rows and the link objects
// of entity type 203. Runs once, from the modules' one-time initialisation.
void param_module_init();

// ---- Projected item references -----------------------------------------------------------------
// A projected item of a view refers to the view geometry entity that holds it (its owner), the
// kernel-backed entity it was projected from (its edge) and the compound entity it belongs to
// (its member); the last two are kept with their inverse lists on the targets.
std::uint32_t item_owner_key();
std::uint32_t item_edge_key();
std::uint32_t item_edge_inverse_key();
std::uint32_t item_member_key();
std::uint32_t item_member_inverse_key();

// The references of an item; 0 when absent or for item 0.
entity_tag item_owner_get(entity_tag item);
entity_tag item_edge_get(entity_tag item);
entity_tag item_member_get(entity_tag item);
void item_edge_get_ref(const entity_tag* item, entity_tag* out);
void item_member_get_ref(const entity_tag* item, entity_tag* out);
// A new array of the items' owners (mem_free); null for count 0.
void item_owners_map(const entity_tag* items, std::int32_t count, entity_tag** out);
// The first property of the item's owner; 0 without owner.
std::int32_t item_owner_property(entity_tag item);
// The auxiliary property of the item's owner, when it has an owner.
void item_owner_aux_property(entity_tag item, const std::int32_t* out);
// Lets go of an item: its owner (by default the item's own) is detached from its group (by
// default the owner's single reference) when the owner is drawn there (a range of sense 2), has
// no counted references, is no occurrence (nor is the item) and has exactly two inverse
// references; then the item joins the current working set.
struct item_release_args {
    entity_tag item;
    entity_tag owner;  // 0: the item's owner
    entity_tag group;  // 0: the owner's group
};
void item_owner_release(item_release_args args);
// Sets the references (appended with their inverse rows).
struct item_ref_args {
    entity_tag item;
    entity_tag target;
};
void item_owner_set(item_ref_args args);
void item_edge_set(item_ref_args args);
void item_member_set(item_ref_args args);
void item_edge_set_ref(const entity_tag* item, const entity_tag* edge);
void item_member_set_ref(const entity_tag* item, const entity_tag* member);
// The items of an edge or a member (their inverse lists).
struct item_list_args {
    entity_tag holder;         // the edge or the member
    std::int32_t kernel_list;  // an integer (edge) or tag (member) kernel list
};
std::int32_t edge_items_to_kernel_list(item_list_args args);
void edge_items_to_kernel_list_ref(const entity_tag* edge, std::int32_t* count,
                                   const std::int32_t* kernel_list);
std::int32_t member_items_to_kernel_list(item_list_args args);
struct member_item_at_args {
    entity_tag member;
    std::int32_t position;  // from 1
};
entity_tag member_item_at(member_item_at_args args);
void member_item_at_ref(const entity_tag* member, const std::int32_t* position, entity_tag* out);
struct item_array_args {
    entity_tag holder;
    entity_tag** out;
    std::int32_t* count;
};
// New arrays (mem_free): the member's items, their owners, and the owners of an edge's items.
void member_items_get(item_array_args args);
void member_items_owners_get(entity_tag member, entity_tag** out, std::int32_t* count);
void edge_items_owners_get(item_array_args args);
// The entity reached through a chain of reference slots; 0 when a link is missing.
entity_tag chain_ref_two(entity_tag tag);     // slots 1461, 1462
entity_tag chain_ref_three(entity_tag tag);   // slots 1357, 1475, 1462
entity_tag chain_ref_member(entity_tag tag);  // slot 1357, then the item's member
