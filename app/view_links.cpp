// View links: the link objects of entity type 203 that tie a view to the compound entities it
// shows, with their dirty byte, the member filter, the scans over a view's container, the link
// refresh after a build and change notification through the links.
//
// The links hang off two pairs of references: the owner's list of its links (the link's inverse
// side names the owner) and the link's target (the target's inverse side lists its links), so
// the entity database keeps both directions in step.
#include "app/view_links.h"

#include <algorithm>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "app/app.h"
#include "app/cut_annotations_inner.h"
#include "app/nodes.h"
#include "archive/restore.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/key_slots.h"
#include "entitydb/kinds.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "graphics/display/display.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "entitydb/shortcuts.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

namespace {

// Filled once by view_link_kind_register. Creating a link and reading or writing its dirty byte
// call that function first, so neither the class nor the attribute key is used while still at its
// NONE value.
struct LinkState {
    bool defined = false;
    class_id link_class = CLASS_NONE;  // records of entity type 203
    attr_key dirty = ATTR_KEY_NONE;    // the link's dirty byte
};
constinit LinkState link_state;

// Words the level-set accessor may write.
constexpr std::int32_t LEVEL_SET_ROOM = 64;
// Status bit value 8 of an entity: hidden from the walks.
constexpr std::uint16_t LINK_STATUS_HIDDEN = 8;

attribute_key owner_links_key() {
    return attribute_key_of_slot(KEY_SLOT_OWNER_LINKS);
}
attribute_key link_owner_key() {
    return attribute_key_of_slot(KEY_SLOT_LINK_OWNER);
}
attribute_key link_target_key() {
    return attribute_key_of_slot(KEY_SLOT_LINK_TARGET);
}
attribute_key target_links_key() {
    return attribute_key_of_slot(KEY_SLOT_TARGET_LINKS);
}

// A proxy whose hidden bit (status bit 3) is set or whose target is gone.
bool link_proxy_unusable(entity_tag entity) {
    // An entity that is not a proxy has no target to lose, so it passes whatever its status bits
    // say. The hidden bit is tested before the target is looked up.
    if (is_proxy_handle(entity) == 0) return false;
    if (entity_status_bit3(entity) != 0) return true;
    const entity_tag target = proxy_target(entity);
    return target == 0 || handle_is_live(target) == 0;
}

// Valid levels run from 0 to 127, as the set has 4 words of 32 bits; anything else counts as
// outside the set and never indexes the array. Level 37, for example, is bit 5 of word 1. The cast
// to unsigned keeps the sign bit of a word, such as the -1 of a full set, out of the shift.
bool link_level_in_set(const std::int32_t* levels, std::int32_t level) {
    if (level < 0 || level >= 32 * LEVEL_SET_WORDS) return false;
    return ((static_cast<std::uint32_t>(levels[level / 32]) >> (level % 32)) & 1u) != 0;
}

// The compound entities of the owner's container that a scan looks at: the ring of type 70 and
// then its occurrences, less hidden (status bit value 8) and open entities.
template <typename Visit>
void scan_compound_entities(entity_tag owner, Visit&& visit) {
    // The visitor returns false to end the walk. The step to the next entity starts from the
    // current one after the visitor has run, so a visitor must leave the entity it was given in
    // place.
    const std::uint32_t container = entity_container_id(owner);
    entity_tag entity = 0;
    std::uint8_t found = container_bucket_first_checked(container, CLASS_COMPOUND.value, &entity);
    while (found != 0 && entity != 0) {
        const bool skipped = (entity_status(entity) & LINK_STATUS_HIDDEN) != 0 ||
                             entity_state(&entity) == ENTITY_STATE_OPEN;
        if (!skipped && !visit(entity)) return;
        found = entity_next_of_type(&entity);
    }
}

}  // namespace

void view_link_kind_register() {
    if (link_state.defined) return;
    link_state.defined = true;
    constexpr const char* LINK_CLASS = "view link";
    // The lookup by name comes first, so a class that already exists is taken over together with
    // its "link dirty" attribute. Only when there is none are the class and the attribute defined;
    // the key is then read the same way in both cases.
    link_state.link_class = class_by_name(LINK_CLASS);
    if (link_state.link_class == CLASS_NONE) {
        link_state.link_class = class_define(LINK_CLASS, entity_record_class(), 0);
        (void)attr_define(link_state.link_class, "link dirty", ATTR_BYTE, ATTR_SCALAR, CLASS_NONE,
                          0);
    }
    link_state.dirty = attr_key_by_name(link_state.link_class, "link dirty");
    entity_kind_register(CLASS_VIEW_LINK.value, -1, &link_state.link_class, nullptr);
    legacy_link_rows_define();
}

// ---- Links --------------------------------------------------------------------------------------

entity_tag view_link_create(entity_tag owner, entity_tag target) {
    // The class must be registered before an entity of this type is created, and this call may be
    // the first use of links in the session.
    view_link_kind_register();
    const entity_tag link =
        entity_create_in_container(owner, CLASS_VIEW_LINK.value, 0, /*leave_open=*/1);
    const std::int32_t one = 1;
    // Receives the row number of each append; nothing here uses it.
    std::int32_t row = 0;
    const attribute_key owner_links = owner_links_key(), link_owner = link_owner_key();
    attr_append_refs(&owner, &owner_links, &link_owner, &one, &link, &row);
    // A link without target is a legitimate state: legacy_links_convert makes such links on
    // purpose, view_members_scan counts them, and view_links_refresh removes them.
    if (target != 0) {
        const attribute_key forward = link_target_key(), inverse = target_links_key();
        attr_append_refs(&link, &forward, &inverse, &one, &target, &row);
    }
    return link;
}

bool view_link_find(entity_tag owner, entity_tag target, entity_tag* link) {
    *link = 0;
    // The search runs over the target's inverse list, not the owner's links, so its cost grows
    // with the number of links that show the entity and not with the size of the view.
    for (const entity_tag candidate : cut_inner::ref_rows(target, target_links_key())) {
        if (view_link_owner(candidate) != owner) continue;
        *link = candidate;
        return true;
    }
    return false;
}

std::int32_t view_link_count(entity_tag owner) {
    const attribute_key key = owner_links_key();
    return owner == 0 ? 0 : attr_value_count(&owner, &key);
}

entity_tag view_link_at(entity_tag owner, std::int32_t position) {
    // Positions count from 1. An owner of 0 has a count of 0, so every position is refused here
    // before the reference rows are read.
    if (position < 1 || position > view_link_count(owner)) return 0;
    const attribute_key key = owner_links_key();
    const std::int32_t one = 1;
    entity_tag link = 0;
    attr_get_ref_rows(&owner, &key, &position, &one, &link);
    return link;
}

entity_tag view_link_target_at(entity_tag owner, std::int32_t position) {
    return view_link_target(view_link_at(owner, position));
}

entity_tag view_link_owner(entity_tag link) {
    return cut_inner::ref_first(link, link_owner_key());
}

entity_tag view_link_target(entity_tag link) {
    return cut_inner::ref_first(link, link_target_key());
}

std::uint8_t view_link_dirty(entity_tag link) {
    view_link_kind_register();
    const persistent_object* record = handle_object(link, /*read_only=*/1);
    return static_cast<std::uint8_t>(attr_int_get(record, link_state.dirty));
}

void view_link_dirty_set(entity_tag link, std::uint8_t dirty) {
    view_link_kind_register();
    // Writing asks for the object with read_only 0, where view_link_dirty asks with 1.
    persistent_object* record = handle_object(link, /*read_only=*/0);
    attr_int_set(record, link_state.dirty, dirty);  // the setter takes the write barrier first
}

void view_link_mark_dirty(entity_tag link) {
    const entity_tag target = view_link_target(link);
    // A link holds at most one target, so dropping row 1 leaves it empty. The link itself stays in
    // the owner's list; from then on scans count it as a link without target until the next
    // view_links_refresh deletes it.
    if (target != 0 && entity_status_bit2(target) != 0) {
        const attribute_key key = link_target_key();
        const std::int32_t row = 1;
        attr_delete_ref_row(&link, &key, &row);
    }
    view_link_dirty_set(link, 1);
}

// ---- The member filter ----------------------------------------------------------------------

void view_level_set_read(entity_tag owner, std::int32_t levels[LEVEL_SET_WORDS]) {
    // The accessor hands over whole rows; room for more than the set's words.
    std::int32_t rows[LEVEL_SET_ROOM] = {};
    std::int32_t present = 0;
    (void)entity_refs_or_default(&owner, rows, &present);
    // An owner without levels of its own shows every level.
    if (present == 0)
        std::fill(levels, levels + LEVEL_SET_WORDS, -1);
    else
        std::copy(rows, rows + LEVEL_SET_WORDS, levels);
}

// The levels must be those view_level_set_read gave for the same owner. Each flag adds one test
// and the first failed test rejects; the caller's accept function runs last, so it sees only
// entities that passed everything else. MEMBER_FLAGS_CHANGED, 465, is 0x100 + 0x80 + 0x40 + 0x10 +
// 0x1, which is MEMBER_FLAGS_SHOWN plus the rejection of clean links.
bool member_filter_accepts(entity_tag owner, const std::int32_t* levels, entity_tag entity,
                           std::int32_t flags, member_accept_fn accept, void* user) {
    entity_properties read{};
    (void)entity_read_properties(entity, 0, &read);
    entity_tag single = 0;
    (void)entity_ref_attr_get(&entity, &single);
    if (link_proxy_unusable(entity)) return false;
    entity_tag link = 0;
    // Remembers that the link search was already made, so the dirty tests below don't repeat it.
    bool looked_up = false;
    if ((flags & MEMBER_NEEDS_LINK) != 0) {
        looked_up = true;
        if (!view_link_find(owner, entity, &link)) return false;
    }
    if ((flags & MEMBER_REJECT_FLAGGED) != 0 && read.bit2 != 0) return false;
    // An entity without a single reference belongs to no particular view and passes.
    if ((flags & MEMBER_REJECT_FOREIGN) != 0 && single != 0 && single != owner) return false;
    // A level value of 0 is not tested against the set at all.
    if ((flags & MEMBER_REJECT_LEVEL) != 0 && read.second_value != 0 &&
        !link_level_in_set(levels, read.second_value))
        return false;
    if ((flags & MEMBER_REJECT_EXCLUDED) != 0 && read.bit5 != 0 &&
        owner_definition_ref_present(entity, owner) == 0)
        return false;
    if ((flags & (MEMBER_REJECT_CLEAN | MEMBER_REJECT_DIRTY)) != 0) {
        if (!looked_up) (void)view_link_find(owner, entity, &link);
        // An entity without a link passes both dirty tests. With MEMBER_REJECT_CLEAN this makes
        // new entities count as changed: of three bodies with a dirty link, a clean link and no
        // link, the first and third are accepted.
        if (link != 0) {
            const std::uint8_t dirty = view_link_dirty(link);
            if ((flags & MEMBER_REJECT_DIRTY) != 0 && dirty != 0) return false;
            if ((flags & MEMBER_REJECT_CLEAN) != 0 && dirty == 0) return false;
        }
    }
    return accept == nullptr || accept(entity, user);
}

// ---- Scans --------------------------------------------------------------------------------------

std::int32_t view_members_scan(const member_scan_args& args) {
    std::int32_t levels[LEVEL_SET_WORDS];
    view_level_set_read(args.owner, levels);
    std::int32_t count = 0;
    scan_compound_entities(args.owner, [&](entity_tag entity) {
        if (member_filter_accepts(args.owner, levels, entity, args.flags, args.accept, args.user))
            ++count;
        // Returning false ends the walk, so with stop_at_first the count never goes above 1.
        return args.stop_at_first == 0 || count == 0;
    });
    if (args.stop_at_first != 0 && count > 0) return count;
    // MEMBER_CONTAINER_ONLY leaves out the links below, with one exception: a scan with
    // stop_at_first that has counted nothing still walks them, so one link without target is
    // enough for visit_with_callback to return true.
    if ((args.flags & MEMBER_CONTAINER_ONLY) != 0 && !(args.stop_at_first != 0 && count == 0))
        return count;
    // These links stand for things the container walk can't count: a missing target has no entity
    // to meet, and the filter rejects hidden proxies, so nothing is counted twice. Three accepted
    // bodies and two links without target give 5. The accept function is not asked about them.
    const std::int32_t total = view_link_count(args.owner);
    for (std::int32_t position = 1; position <= total; ++position) {
        const entity_tag link = view_link_at(args.owner, position);
        const entity_tag target = view_link_target(link);
        const bool counted =
            target == 0 || (is_proxy_handle(target) != 0 && entity_status_bit3(target) != 0 &&
                            view_link_dirty(link) != 0);
        if (!counted) continue;
        ++count;
        if (args.stop_at_first != 0) return count;
    }
    return count;
}

std::int32_t view_members_count(entity_tag owner, std::int32_t flags, member_accept_fn accept,
                                void* user) {
    return view_members_scan({owner, 0, flags, accept, user, nullptr, nullptr});
}

bool visit_with_callback(entity_tag owner, std::int32_t flags, member_accept_fn accept,
                         void* user) {
    // Tells whether the scan counts at least one member; it stops there, so the accept function
    // may see only some of the entities.
    return view_members_scan({owner, 1, flags, accept, user, nullptr, nullptr}) > 0;
}

void view_accepted_entities_collect(entity_tag owner, std::int32_t flags, member_accept_fn accept,
                                    void* user, std::int32_t* count_out, entity_tag** array_out) {
    *count_out = 0;
    *array_out = nullptr;
    std::int32_t levels[LEVEL_SET_WORDS];
    view_level_set_read(owner, levels);
    // Count, capacity and array live outside the guarded body so that the failure branch can still
    // reach the array and free it.
    std::int32_t count = 0, capacity = 0;
    entity_tag* array = nullptr;
    // The accept function or a report may raise an error in the middle of the walk. The array is
    // then freed before the error is raised again, and the outputs keep the 0 and null set above,
    // so the caller has nothing to free.
    if (!guard_jump([&] {
            scan_compound_entities(owner, [&](entity_tag entity) {
                if (!member_filter_accepts(owner, levels, entity, flags, accept, user)) return true;
                // Room grows in fixed steps: the first entity allocates 200 entries, the 201st
                // extends them to 400.
                if (count == capacity) {
                    capacity += COLLECT_STEP;
                    array = static_cast<entity_tag*>(
                        mem_realloc(array, capacity * static_cast<std::int32_t>(sizeof *array)));
                }
                array[count++] = entity;
                return true;
            });
            for (std::int32_t k = 0; k < count; ++k) {
                // Only proxies depend on another model, so only they are checked; a nonzero
                // archive state of the target is reported with that state as the error code.
                if (is_proxy_handle(array[k]) == 0) continue;
                const std::int32_t state = entity_archive_state(proxy_target(array[k]));
                if (state != 0)
                    report_error_code(__FILE__, __LINE__, state,
                                      "the model of occurrence %u is not ready (%d)", array[k],
                                      state);
            }
        })) {
        mem_free(array);
        error_reraise();
    }
    *count_out = count;
    *array_out = array;
}

// The flags must not contain MEMBER_NEEDS_LINK, or the second pass would add nothing, because the
// filter would refuse every entity that has no link yet.
void view_links_refresh(entity_tag owner, std::int32_t flags) {
    std::int32_t levels[LEVEL_SET_WORDS];
    view_level_set_read(owner, levels);
    const attribute_key key = owner_links_key();
    // Going from the last position down keeps the positions still to be visited valid when a row
    // is deleted. With links to A, nothing and nothing, rows 3 and 2 go and row 1 is still A.
    for (std::int32_t position = view_link_count(owner); position >= 1; --position) {
        const entity_tag link = view_link_at(owner, position);
        const entity_tag target = view_link_target(link);
        if (target == 0) {
            attr_delete_ref_row_guarded(&owner, &key, &position);
            continue;
        }
        // The filter would refuse a hidden proxy, yet view_members_scan counts its link as long as
        // it is dirty. It is therefore cleaned without the filter. Links to other refused targets
        // keep their dirty byte.
        const bool hidden_proxy = is_proxy_handle(target) != 0 && entity_status_bit3(target) != 0;
        if (hidden_proxy || member_filter_accepts(owner, levels, target, flags, nullptr, nullptr))
            view_link_dirty_set(link, 0);
    }
    // The second pass needs no cleaning step, as new links start with a dirty byte of 0. The
    // search for a link comes before the filter, which then runs only for unlinked entities.
    scan_compound_entities(owner, [&](entity_tag entity) {
        entity_tag link = 0;
        if (!view_link_find(owner, entity, &link) &&
            member_filter_accepts(owner, levels, entity, flags, nullptr, nullptr))
            (void)view_link_create(owner, entity);
        return true;
    });
}

// ---- Change notification ------------------------------------------------------------------------

namespace {

// Attaches a node to every link of the owner, including links to entities that did not change.
void owner_links_attach(entity_tag owner) {
    const std::int32_t total = view_link_count(owner);
    for (std::int32_t position = 1; position <= total; ++position)
        (void)entity_node_attach(view_link_at(owner, position), nullptr);
}

// Owners are kept without duplicates, since an entity may be reached through several links or
// several appearances; an owner of 0 is left out.
void link_owners_add(entity_tag entity, std::vector<entity_tag>* owners) {
    for (const entity_tag link : cut_inner::ref_rows(entity, target_links_key())) {
        const entity_tag owner = view_link_owner(link);
        if (owner != 0 && std::find(owners->begin(), owners->end(), owner) == owners->end())
            owners->push_back(owner);
    }
}

// Callback for occurrence_visit; user is the vector of owners that visit_entity_items passes in.
// Anything visited that is not a compound entity of subtype COMPOUND_GROUP is ignored.
void link_owners_of_appearance(std::uint32_t tag, void* user) {
    if (entity_class_code(&tag) != CLASS_COMPOUND.value ||
        entity_subtype_code(&tag) != COMPOUND_GROUP)
        return;
    link_owners_add(tag, static_cast<std::vector<entity_tag>*>(user));
}

}  // namespace

// With an owner given, only that owner's links are attached and the tag plays no part. With owner
// 0, the owners are found from the links that show the entity, or for an instance handle from the
// links of the compound entities that occurrence_visit reports.
void visit_entity_items(std::uint32_t tag, std::uint32_t owner, std::int32_t) {
    if (owner != 0) {
        owner_links_attach(owner);
        return;
    }
    // Owners are gathered completely before any node is attached, so each owner's links are walked
    // once and attaching never happens inside the visit.
    std::vector<entity_tag> owners;
    if (is_instance_handle(tag) != 0) {
        occurrence_visit(tag, link_owners_of_appearance, &owners);
    } else {
        const std::vector<entity_tag> own = cut_inner::ref_rows(tag, target_links_key());
        if (own.empty() || handle_is_live(own.front()) == 0) return;
        link_owners_add(tag, &owners);
    }
    for (const entity_tag each : owners) owner_links_attach(each);
}

// ---- New entities -------------------------------------------------------------------------------

void view_links_add_for_entity(entity_tag entity) {
    if (second_is_set() == 0) return;
    entity_tag sheet = 0;
    active_view_object_default(&sheet);
    // Without an active sheet, the sheet is sought through the current view: its slot gives a
    // binding, and the binding's owner is taken. If either is 0, the sheet stays 0 and no link is
    // made.
    if (sheet == 0) {
        std::int32_t slot = 0, binding = 0;
        view_get_current(&slot);
        if (slot != 0) view_get_binding(&slot, &binding);
        if (binding != 0) sheet = class62_owner_of(static_cast<entity_tag>(binding));
    }
    if (sheet == 0 || entity_container_id(sheet) != entity_container_id(entity)) return;
    entity_tag* views = nullptr;
    const std::int32_t count = sheet_members_get({sheet, &views});
    // The member array belongs to this function. Its tags are copied so that it can be freed
    // before the loop, where links are created.
    std::vector<entity_tag> shown(views, views + count);
    mem_free(views);
    for (const entity_tag view : shown) {
        entity_tag link = 0;
        // Skipping views that already link the entity makes repeated calls harmless: a second call
        // for the same entity adds no second link.
        if (view == 0 || view_link_find(view, entity, &link)) continue;
        if (class60_ref_matches_proxy(view, entity) == 0) continue;
        std::int32_t levels[LEVEL_SET_WORDS];
        view_level_set_read(view, levels);
        // MEMBER_FLAGS_NEW_ENTITY, 208, is 0x80 + 0x40 + 0x10: the foreign, level and flag bit
        // tests apply, but not the MEMBER_REJECT_EXCLUDED test that MEMBER_FLAGS_SHOWN adds.
        if (!member_filter_accepts(view, levels, entity, MEMBER_FLAGS_NEW_ENTITY, nullptr, nullptr))
            continue;
        link = view_link_create(view, entity);
        (void)entity_node_attach(link, nullptr);
    }
}
