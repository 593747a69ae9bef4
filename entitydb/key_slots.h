// The attribute key table: attribute key words by slot number. Modules that share an attribute
// name it by its slot rather than by a key word of their own, and the by-address callers pass the
// address of the slot's word. The table is read-only data of the program; a slot holds 0 until the
// module that owns its attribute gives it a key here.
#pragma once

#include <array>
#include <cstdint>

#include "entitydb/records.h"

constexpr std::int32_t ATTRIBUTE_KEY_SLOTS = 2048;
extern const std::array<attribute_key, ATTRIBUTE_KEY_SLOTS> attribute_key_table;

// Slots with a key, and what each attribute holds.
constexpr std::int32_t KEY_SLOT_FRAME = 6;              // reference to the frame placing an entity
constexpr std::int32_t KEY_SLOT_GROUPED = 463;          // references to the grouped entities
constexpr std::int32_t KEY_SLOT_INT_PAIR = 492;         // two ints: the entity's display pair
constexpr std::int32_t KEY_SLOT_DISPLAY_WORD = 948;     // one int: the display attribute word
constexpr std::int32_t KEY_SLOT_OWNER = 1357;           // reference to the owning group
// One row of two doubles: where a periodic curve's reference point lay when the row was made and
// how far it has moved since, both fractions of the period.
constexpr std::int32_t KEY_SLOT_SHIFT_FRACTION = 1658;
// Faceted representations: a facet-set entity's block and the block's facet-set entities, a
// facet-set entity's source and the source's facet-set entities.
constexpr std::int32_t KEY_SLOT_FACET_OWNER = 1704;
constexpr std::int32_t KEY_SLOT_FACET_BLOCK_SETS = 1705;
constexpr std::int32_t KEY_SLOT_FACET_SOURCE = 1706;
constexpr std::int32_t KEY_SLOT_FACET_SOURCE_SETS = 1707;
// The views that hold a definition (its inverse on the view: the definitions it holds), and the
// root entity a view shows (its inverse on the root: the views that show it).
constexpr std::int32_t KEY_SLOT_DEFINITION_VIEWS = 1660;
constexpr std::int32_t KEY_SLOT_VIEW_ROOT = 1663;
// The reference tree of an entity: its first-level entries (reported through their forward link),
// its inner entries, an inner entry's references, and an inner entry's linked entries.
constexpr std::int32_t KEY_SLOT_TREE_TOP = 1459;
constexpr std::int32_t KEY_SLOT_TREE_REFS = 1460;
constexpr std::int32_t KEY_SLOT_TREE_INNER = 1463;
constexpr std::int32_t KEY_SLOT_TREE_LINKED = 1474;
// Views: the rows of a set-up view and its unlinked flag; the views a view group holds (counted
// references) with one parallel word per view.
constexpr std::int32_t KEY_SLOT_VIEW_SETUP = 26;
constexpr std::int32_t KEY_SLOT_VIEW_FLAG = 1380;
// A displayable entity's row of nine display values (value 7 stored plus 10), and the five values
// of the older form that models stored before it.
constexpr std::int32_t KEY_SLOT_DISPLAY_VALUES = 1572;
constexpr std::int32_t KEY_SLOT_DISPLAY_VALUES_OLD = 1354;
constexpr std::int32_t KEY_SLOT_GROUP_VIEWS = 10;
constexpr std::int32_t KEY_SLOT_GROUP_VIEW_WORDS = 990;
// Deferred processing: what a class-82 entity refers to, the rows that keep a class-208 entity
// open, and the reference an empty compound group drops.
constexpr std::int32_t KEY_SLOT_CLASS82_REFS = 1402;
constexpr std::int32_t KEY_SLOT_CLASS208_ROWS = 1760;
constexpr std::int32_t KEY_SLOT_GROUP_SOURCE = 1761;
// The features that list an entity; a member with a nonzero first one is the feature services'
// to detach.
constexpr std::int32_t KEY_SLOT_FEATURE_LINK = 1401;
// The entities a motion list (class 109) lists, which travel with it into a collection.
constexpr std::int32_t KEY_SLOT_CLASS109_LISTED = 1004;
// Listing entities: member rows as older models stored them, the table record, the member rows,
// the reference back from a member to its listing, and the settings record.
constexpr std::int32_t KEY_SLOT_LISTING_OLD_MEMBERS = 440;
constexpr std::int32_t KEY_SLOT_LISTING_TABLE = 442;
constexpr std::int32_t KEY_SLOT_LISTING_MEMBERS = 1598;
constexpr std::int32_t KEY_SLOT_LISTING_OF = 1599;
constexpr std::int32_t KEY_SLOT_LISTING_SETTINGS = 1600;
// View links: a view's list of its links (inverse: a link's view) and a link's target (inverse:
// the links that point at an entity).
constexpr std::int32_t KEY_SLOT_OWNER_LINKS = 1626;
constexpr std::int32_t KEY_SLOT_LINK_OWNER = 1627;
constexpr std::int32_t KEY_SLOT_LINK_TARGET = 1628;
constexpr std::int32_t KEY_SLOT_TARGET_LINKS = 1629;
// What older models kept in place of view links: rows {view, dirty} on a compound entity, the
// views it names, and on a view the rows {compound entity, dirty} that point back (the oldest
// models under a definition of their own).
constexpr std::int32_t KEY_SLOT_LEGACY_LINK_ROWS = 1384;
constexpr std::int32_t KEY_SLOT_LEGACY_OWNER_ROWS_OLD = 1385;
constexpr std::int32_t KEY_SLOT_LEGACY_OWNER_ROWS = 1570;
constexpr std::int32_t KEY_SLOT_LEGACY_OWNER_REFS = 1571;
// The cut annotation whose parameter record governs an entity's display values (row 1; inverse:
// the entities that refer to the annotation).
constexpr std::int32_t KEY_SLOT_PARAM_RECORD_LINK = 1574;
constexpr std::int32_t KEY_SLOT_PARAM_RECORD_USERS = 1575;

// Tables of typed rows: a table's reference to the compound entity that owns it (inverse: the
// owner's tables).
constexpr std::int32_t KEY_SLOT_TABLE_OWNER = 1648;
constexpr std::int32_t KEY_SLOT_OWNER_TABLES = 1649;
// The model's extents on its model record (class 11): one row of twelve doubles, the lowest x, y,
// z and the highest x, y, z of its bodies, then six reserved zeros; 1e19 first when empty.
constexpr std::int32_t KEY_SLOT_MODEL_EXTENTS = 1790;
// The connection rows of a named note (class 25, subtype 6), which the current version no longer
// keeps.
constexpr std::int32_t KEY_SLOT_NAMED_NOTE_ROWS = 1180;
// Reference lists whose inverse key is in the next slot: the lists of the annotation records,
// an entity's groups, a group's items and the references of the pair in slots 1562 and 1563.
constexpr std::int32_t KEY_SLOTS_PAIRED_LISTS[] = {44,   34,   1202, 1200, 1128, 38,  1330,
                                                   1328, 1560, 1564, 316,  270,  1562};

// The owner list: an owner's forward list of the entities it holds (slot 24) and, on each held
// entity, its inverse, the owners that hold it (slot 25). Property c of a held entity of the
// nested class or of a view-bound class says that it has an owner.
constexpr std::int32_t KEY_SLOT_OWNED = 24;
constexpr std::int32_t KEY_SLOT_OWNER_LIST = 25;
// A feature-layer record of class 198 names its target record (slot 1792); the target keeps the
// rows the record stands for under slot 1793.
constexpr std::int32_t KEY_SLOT_NODE_RECORD_TARGET = 1792;
constexpr std::int32_t KEY_SLOT_TARGET_RECORD_ROWS = 1793;

// The owner rows of a class-199 entity (slot 1408): one reference row per owner it was placed
// under; each owner keeps the inverse (slot 1409).
constexpr std::int32_t KEY_SLOT_OWNER_ROWS = 1408;
constexpr std::int32_t KEY_SLOT_OWNER_ROWS_OF = 1409;
// The reference row of a class-199 entity (slot 1475) and that row's own reference (slot 1462):
// the two steps from a placed copy to the occurrence it was placed through.
constexpr std::int32_t KEY_SLOT_OWNER_ROW_RECORD = 1475;
constexpr std::int32_t KEY_SLOT_ROW_RECORD_TARGET = 1462;

// What models kept before parameters were items: an entity list's (class 134) members (inverse
// in the next slot), and on a member the old parameter it uses, a handle of the object store (the
// member is attached to what it names).
constexpr std::int32_t KEY_SLOT_OLD_PARAMETER_MEMBERS = 1900;
constexpr std::int32_t KEY_SLOT_OLD_PARAMETER_MEMBERS_OF = 1901;
constexpr std::int32_t KEY_SLOT_OLD_MEMBER_PARAMETER = 1902;

// The nodes an entity belongs to: handles of the object store, the newest in row 1 (the
// object-database services keep them; no attachment is made for them).
constexpr std::int32_t KEY_SLOT_ENTITY_NODES = 1796;

// The key of a slot; 0 for a slot outside the table or without a key.
attribute_key attribute_key_of_slot(std::int32_t slot);
