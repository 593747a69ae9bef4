// View links and member scans: a view entity (the owner) keeps one link object of entity type
// 203 per compound entity it shows; a link's dirty byte says whether the shown entity changed
// since the view last drew it. The filter that decides whether an entity belongs in a view, the
// scans that count and collect the accepted entities, the refresh of the links after a build,
// change notification through the links, and the conversion of the rows older models kept in
// their place.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Defines the class of the link objects and registers it for entity type 203 (once).
void view_link_kind_register();

// ---- Links --------------------------------------------------------------------------------------
// A new link (entity type 203, subtype 0, left open) in the owner's container, last in the
// owner's list of links, pointing at the target. Its dirty byte is 0.
entity_tag view_link_create(entity_tag owner, entity_tag target);
// The first link of the target's links whose owner is the owner; false and 0 when none.
bool view_link_find(entity_tag owner, entity_tag target, entity_tag* link);
// The target of the link at a position (from 1) of the owner's links; 0 when none.
entity_tag view_link_target_at(entity_tag owner, std::int32_t position);
// The owner's links in list order, and a link's owner and target (0 when none).
std::int32_t view_link_count(entity_tag owner);
entity_tag view_link_at(entity_tag owner, std::int32_t position);
entity_tag view_link_owner(entity_tag link);
entity_tag view_link_target(entity_tag link);
// The dirty byte; every write takes the store's write barrier first.
std::uint8_t view_link_dirty(entity_tag link);
void view_link_dirty_set(entity_tag link, std::uint8_t dirty);
// Drops a target whose first hold is set (status bit 2), then sets the dirty byte.
void view_link_mark_dirty(entity_tag link);

// ---- The member filter and the scans -----------------------------------------------------------
// Filter flags, applied in the order 2, 0x10, 0x80, 0x40, 0x100, then 1 and 4 on the link.
constexpr std::int32_t MEMBER_REJECT_CLEAN = 0x1;       // a link whose dirty byte is clear
constexpr std::int32_t MEMBER_NEEDS_LINK = 0x2;         // only entities linked from the owner
constexpr std::int32_t MEMBER_REJECT_DIRTY = 0x4;       // a link whose dirty byte is set
constexpr std::int32_t MEMBER_CONTAINER_ONLY = 0x8;     // the scan skips the owner's own links
constexpr std::int32_t MEMBER_REJECT_FLAGGED = 0x10;    // the property record's flag bit set
constexpr std::int32_t MEMBER_REJECT_LEVEL = 0x40;      // a level outside the owner's level set
constexpr std::int32_t MEMBER_REJECT_FOREIGN = 0x80;    // a single reference other than the owner
constexpr std::int32_t MEMBER_REJECT_EXCLUDED = 0x100;  // shown only in views that are not this one
// The combinations the callers use.
constexpr std::int32_t MEMBER_FLAGS_SHOWN = 464;
constexpr std::int32_t MEMBER_FLAGS_CHANGED = 465;
constexpr std::int32_t MEMBER_FLAGS_CONTAINER = 472;
constexpr std::int32_t MEMBER_FLAGS_NEW_ENTITY = 208;

// The owner's level set: LEVEL_SET_WORDS words, level n is bit n % 32 of word n / 32.
constexpr std::int32_t LEVEL_SET_WORDS = 4;
void view_level_set_read(entity_tag owner, std::int32_t levels[LEVEL_SET_WORDS]);

using member_accept_fn = bool (*)(entity_tag entity, void* user);
bool member_filter_accepts(entity_tag owner, const std::int32_t* levels, entity_tag entity,
                           std::int32_t flags, member_accept_fn accept, void* user);

struct member_scan_args {
    entity_tag owner;
    std::uint8_t stop_at_first;  // return at the first count
    std::int32_t flags;
    member_accept_fn accept;  // null: the filter alone decides
    void* user;
    std::int32_t* count_out;  // a collection's count and array (mem_free)
    entity_tag** array_out;
};
// The accepted compound entities of the owner's container counted, then (unless flag 8) the
// owner's links without target and the dirty links of hidden occurrences.
std::int32_t view_members_scan(const member_scan_args& args);
std::int32_t view_members_count(entity_tag owner, std::int32_t flags, member_accept_fn accept,
                                void* user);
bool visit_with_callback(entity_tag owner, std::int32_t flags, member_accept_fn accept, void* user);
// The accepted compound entities of the owner's container as a new array (mem_free), grown by
// COLLECT_STEP entries at a time; null and 0 when none.
constexpr std::int32_t COLLECT_STEP = 200;
void view_accepted_entities_collect(entity_tag owner, std::int32_t flags, member_accept_fn accept,
                                    void* user, std::int32_t* count_out, entity_tag** array_out);
// After a build: links without target go, the links of accepted entities become clean, and
// every accepted entity without a link from the owner gets one.
void view_links_refresh(entity_tag owner, std::int32_t flags);
// A new compound entity gets a link from every view of the active sheet that should show it:
// only while a second current container is set and the sheet lies in the entity's container.
void view_links_add_for_entity(entity_tag entity);

// ---- Older models -------------------------------------------------------------------------------
// The row lists of older models: their row class and fields (once).
void legacy_link_rows_define();
// Appends a row {target, dirty} to a row list (a KEY_SLOT_LEGACY_* slot of rows), and to the
// owner's rows under the definition the owner already uses.
void legacy_row_append(entity_tag holder, std::int32_t slot, entity_tag target, std::int32_t dirty);
void legacy_owner_row_append(entity_tag owner, entity_tag compound, std::int32_t dirty);
// Turns the rows older models kept on a compound entity of subtype 0 into links.
void legacy_links_convert(entity_tag compound);
// The owner's rows, with rows naming the same entity twice dropped, converted.
void legacy_links_dedupe_convert(entity_tag owner);
// Every compound entity of subtype 0 of the current container.
void legacy_links_convert_all();
