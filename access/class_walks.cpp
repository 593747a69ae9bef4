// Class iteration, level walks and visibility tests: the next complete entity of a class in a
// container, walks over every displayable class filtered by level, counts per level, and the
// level and visibility test that display and picking apply to an entity and its owners.
//
// The walk record of an entity (walk_properties) is read from its display properties: colour
// (the shown first value), line style (value 3), weight (the level field), the display level
// (the second value), the level-exempt flag (bit 2), the hidden flag (bit 6) and the three flag
// bytes a (bit 0), b (bit 5, an entity shown only in the views it lists) and c (bit 4, the range
// property).
#include <algorithm>

#include "access/access.h"
#include "access/compound.h"
#include "app/app.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/key_slots.h"
#include "entitydb/properties.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "graphics/pick/pick.h"
#include "occurrence/occurrence.h"
#include "runtime/counted.h"
#include "runtime/report.h"
#include "services/objstore/objstore_object.h"

namespace {

// Class scans stop after this code, so asking for the next class after 255 finds nothing and ends
// the walk.
constexpr std::int32_t LAST_CLASS = 255;
constexpr std::int32_t LAST_SET_CLASS = 240;  // class sets end here
// With no level set given, a walk accepts levels 1 to this one.
constexpr std::int32_t DEFAULT_LAST_LEVEL = 256;
// Entities of this class are left out of the level counts, although the walk beneath them still
// visits them.
constexpr std::int32_t COUNT_EXCLUDED_CLASS = CLASS_LEVEL_EXEMPT.value;
// With accept_all set, the level test still answers 0 for this class once the earlier checks have
// passed.
constexpr std::int32_t ACCEPT_ALL_EXCLUDED_CLASS = CLASS_VIEW_MARKER.value;

// The walk context of the visibility walk.
struct VisibleWalk {
    // Set for each entity the walk tries, whereas properties is set only for one that reaches the
    // callback. The two belong together only while the callback runs.
    entity_tag entity = 0;
    std::int32_t class_code = -1;
    std::int32_t subtype = 0;
    walk_properties properties{};
    // Borrowed from the request and kept after the walk, so the caller's set must live as long as
    // the current-entity test may be used.
    const std::int32_t* levels = nullptr;  // the walk's level set
    entity_tag key = 0;                    // the current view
    std::int32_t mode = 0;                 // 1 and 2 offer compound members to picking
    visible_walk_fn callback = nullptr;
    void* user = nullptr;
};
// There is one record for the whole program, reset at the start of each walk. A callback that
// starts another walk replaces the state of the outer one.
constinit VisibleWalk visible_walk;

bool level_in(const std::int32_t* levels, std::int32_t level) {
    return bit_test(levels, &level) != 0;
}

bool displayable(std::int32_t class_code) {
    return (entity_type_flag_word(class_code) & TYPE_FLAG_PROPERTY_CLASS) != 0;
}

// The first entity of the lowest displayable class from `from` on that has one; 0 after class 255.
entity_tag first_from_class(std::uint32_t container, std::int32_t from) {
    // Classes without display properties are passed over even if they have entities, so the level
    // walks built on this never return one.
    for (std::int32_t class_code = from; class_code <= LAST_CLASS; ++class_code) {
        if (!displayable(class_code)) continue;
        entity_tag first = 0;
        if (container_bucket_first_checked(container, class_code, &first) != 0 && first != 0)
            return first;
    }
    return 0;
}

std::uint32_t current_or_missing(std::uint32_t container) {
    // Zero means that no container is current. Every variant that works on a current container
    // comes through here, so the error is reported in one place.
    if (container == 0)
        report_error_code(__FILE__, __LINE__, ACCESS_NO_CONTAINER, "no current container");
    return container;
}

}  // namespace

void walk_properties_read(entity_tag tag, walk_properties* out) {
    // Starts from zeros because the result of the read is not checked.
    entity_properties read{};
    (void)entity_read_properties(tag, 0, &read);
    out->colour = read.shown_first_value;
    out->style = read.value3;
    // The names cross here: the level field of the properties is the weight, and the display level
    // that the walks filter by is the second value.
    out->weight = read.level;
    out->level = read.second_value;
    out->exempt = read.bit2;
    out->hidden = read.bit6;
    out->flag_a = read.bit0;
    out->flag_b = read.bit5;
    out->flag_c = read.bit4;
}

// ---- Class iterators --------------------------------------------------------------------------

void class_iter_next(const std::uint32_t* container_id, const std::int32_t* class_code,
                     entity_tag* cursor) {
    // A cursor of 0 starts at the first entity of the class, and any other value continues after
    // it. The end is also reported as 0, so a caller that goes on after it starts again from the
    // beginning.
    entity_tag next = *cursor;
    std::uint8_t found = next == 0
                             ? container_bucket_first_checked(*container_id, *class_code, &next)
                             : entity_next_of_type(&next);
    // The class stays the same for the whole call, so this is looked up once.
    const bool displayed = displayable(*class_code);
    while (found != 0 && next != 0) {
        // Entities in any other state are stepped over, not treated as the end.
        if (entity_state(&next) == ENTITY_STATE_COMPLETE) {
            entity_properties read{};
            // Entities of a class without display properties cannot be hidden, so the first
            // complete one is taken without reading any.
            if (displayed) (void)entity_read_properties(next, 0, &read);
            if (!displayed || read.bit6 == 0) break;
        }
        found = entity_next_of_type(&next);
    }
    *cursor = found != 0 ? next : 0;
}

void class_iter_next_ref(const std::uint32_t* container_id, const std::int32_t* class_code,
                         entity_tag* cursor) {
    class_iter_next(container_id, class_code, cursor);
}

void class_iter_next_current_model(const std::int32_t* class_code, entity_tag* cursor) {
    // The container is used only to find the first entity; later steps go on from the cursor's
    // entity, whatever container is current by then.
    const std::uint32_t container = current_or_missing(current_container());
    class_iter_next(&container, class_code, cursor);
}

void class_iter_next_second(const std::int32_t* class_code, entity_tag* cursor) {
    const std::uint32_t container = current_or_missing(current_second());
    class_iter_next(&container, class_code, cursor);
}

void class_iter_next_subtype(std::uint32_t container, std::int32_t class_code,
                             std::int32_t subtype, entity_tag* cursor) {
    // The step comes before the test, so the cursor moves on even if it already stands on the
    // wanted subtype. The null check comes first so that no subtype is asked of entity 0.
    do {
        class_iter_next(&container, &class_code, cursor);
    } while (*cursor != 0 && entity_subtype_code(cursor) != subtype);
}

// ---- Level walks ------------------------------------------------------------------------------

void class_walk_levels_next(std::uint32_t container, const std::int32_t* levels, entity_tag* cursor,
                            walk_properties* out) {
    // Goes through the displayable classes in rising order and through the entities of each, with
    // the cursor as the only state kept between calls.
    entity_tag at = *cursor;
    std::int32_t class_code = 0;
    if (at == 0) {
        at = first_from_class(container, 1);
    } else {
        // The class is read before stepping, because at the end of a class the entity is gone and
        // the search must resume from the next code.
        class_code = entity_class_code(&at);
        if (entity_next_of_type(&at) == 0) at = 0;
        if (at == 0) at = first_from_class(container, class_code + 1);
    }
    while (at != 0) {
        // Read again on each turn, since the step below may have moved to a higher class.
        class_code = entity_class_code(&at);
        if (entity_state(&at) == ENTITY_STATE_COMPLETE) {
            walk_properties_read(at, out);
            const bool accepted = levels != nullptr
                                      ? level_in(levels, out->level)
                                      : out->level >= 1 && out->level <= DEFAULT_LAST_LEVEL;
            // The output then holds the properties of the accepted entity. When the walk runs out
            // it may hold those of a rejected one, so callers must test the cursor first.
            if (out->hidden == 0 && accepted) break;
        }
        if (entity_next_of_type(&at) == 0) at = 0;
        if (at == 0) at = first_from_class(container, class_code + 1);
    }
    *cursor = at;
}

void class_walk_levels_open(std::uint32_t container, const std::int32_t* levels,
                            entity_tag* cursor) {
    // The properties are still needed to filter by level; this form just does not pass them on.
    walk_properties local{};
    class_walk_levels_next(container, levels, cursor, &local);
}

void class_walk_levels_current(const std::int32_t* levels, entity_tag* cursor) {
    class_walk_levels_open(current_or_missing(current_container()), levels, cursor);
}

void class_walk_levels_props(std::uint32_t container, entity_tag* cursor, std::int32_t* level_out,
                             std::int32_t* a_out, std::int32_t* b_out, std::int32_t* c_out) {
    walk_properties read{};
    // The null level set selects the default range, 1 to 256.
    class_walk_levels_next(container, nullptr, cursor, &read);
    *level_out = read.level;
    *a_out = read.flag_a != 0 ? 1 : 0;
    *b_out = read.flag_b != 0 ? 1 : 0;
    *c_out = read.flag_c != 0 ? 1 : 0;
}

void class_walk_levels_props_current(entity_tag* cursor, std::int32_t* level_out,
                                     std::int32_t* a_out, std::int32_t* b_out,
                                     std::int32_t* c_out) {
    class_walk_levels_props(current_or_missing(current_container()), cursor, level_out, a_out,
                            b_out, c_out);
}

void class_level_counts(std::uint32_t container, std::int32_t* counts_a, std::int32_t* counts_b) {
    std::fill(counts_a, counts_a + LEVEL_COUNT_LEVELS, 0);
    std::fill(counts_b, counts_b + LEVEL_COUNT_LEVELS, 0);
    // Bits are numbered by level, so bit 0 is unused and one bit more than the number of levels is
    // needed. For 256 levels, (256 + 32) / 32 gives 9 words.
    std::int32_t levels[(LEVEL_COUNT_LEVELS + 32) / 32] = {};
    // With just these bits set, the walk returns no level outside the count arrays, which the
    // indexing below relies on.
    for (std::int32_t level = 1; level <= LEVEL_COUNT_LEVELS; ++level) bit_set(levels, &level);
    walk_properties read{};
    entity_tag cursor = 0;
    for (class_walk_levels_next(container, levels, &cursor, &read); cursor != 0;
         class_walk_levels_next(container, levels, &cursor, &read)) {
        const std::int32_t class_code = entity_class_code(&cursor);
        // Compounds count only with subtype 0.
        if (class_code == COUNT_EXCLUDED_CLASS ||
            (class_code == CLASS_COMPOUND.value && entity_subtype_code(&cursor) != 0))
            continue;
        // Level-exempt entities are counted apart from the others, under the same level.
        std::int32_t* counts = read.exempt != 0 ? counts_b : counts_a;
        // Level 1 is counted at index 0.
        ++counts[read.level - 1];
    }
}

void class_level_counts_current(std::int32_t* counts_a, std::int32_t* counts_b) {
    class_level_counts(current_or_missing(current_container()), counts_a, counts_b);
}

void class_walk_levels(class_set_walk request) {
    // The cursor and the class code belong to the caller and are the position of the walk, so both
    // must be kept unchanged between calls.
    entity_tag& cursor = *request.cursor;
    std::int32_t& class_code = *request.class_code;
    for (;;) {
        // A null cursor means that the current class is finished. The code is raised before it is
        // tested, so a walk that should include class 1 starts with class code 0 and cursor 0.
        if (cursor == 0) {
            ++class_code;
            while (class_code <= LAST_SET_CLASS && !level_in(request.classes, class_code))
                ++class_code;
            // The walk ends with a null cursor and a class code above 240.
            if (class_code > LAST_SET_CLASS) return;
        }
        class_iter_next(&request.container, &class_code, &cursor);
        // The class has no more entities, so the next turn moves to the next class of the set.
        if (cursor == 0) continue;
        // The cursor is not null here, so the loop runs through the rest of this class without
        // returning any of it, then moves on.
        if (!displayable(class_code)) continue;
        walk_properties read{};
        walk_properties_read(cursor, &read);
        if (level_in(request.levels, read.level) && read.hidden == 0) return;
    }
}

void class_walk_levels_second(class_set_walk request) {
    // Any container the caller put in the request is replaced; the request is a copy, so the
    // caller's own stays as it was.
    request.container = current_or_missing(current_second());
    class_walk_levels(request);
}

// ---- The visibility walk ----------------------------------------------------------------------

static std::int32_t visible_walk_callback(entity_tag tag) {
    VisibleWalk& w = visible_walk;
    w.entity = tag;
    w.class_code = entity_class_code(&tag);
    w.subtype = entity_subtype_code(&tag);
    // Compounds with a subtype never reach the callback. Mode 1 offers those of subtype 2 to
    // picking and mode 2 those of subtype 3, if they are visible; the rest are dropped.
    if (w.class_code == CLASS_COMPOUND.value && w.subtype != 0) {
        if (((w.mode == 1 && w.subtype == 2) || (w.mode == 2 && w.subtype == 3)) &&
            entity_visible_test(&tag) != 0)
            pick_candidate_add(tag);
        return 0;
    }
    walk_properties read{};
    walk_properties_read(tag, &read);
    if (read.hidden != 0) return 0;
    // Level-exempt entities are passed over here along with those outside the level set, so the
    // callback sees neither.
    if (read.exempt != 0 || !level_in(w.levels, read.level)) return 1;
    // Stored before the call, because the callback gets only the user pointer and reads the entity
    // and its properties through the accessors below.
    w.properties = read;
    if (w.callback != nullptr) w.callback(w.user);
    return 1;
}

void view_visible_walk(visible_walk_request request) {
    const std::uint32_t container = current_or_missing(current_second());
    // Clears what an earlier walk left, so the entity and properties start empty even if this walk
    // finds nothing.
    visible_walk = {};
    visible_walk.levels = request.levels;
    visible_walk.key = request.key;
    visible_walk.mode = request.mode;
    visible_walk.callback = request.callback;
    visible_walk.user = request.user;
    entity_tag at = 0;
    // Takes the entities in container order, not class by class as the level walks do.
    for (std::uint8_t found = container_first_entity(container, &at); found != 0 && at != 0;
         found = entity_next_any(&at))
        if (entity_state(&at) == ENTITY_STATE_COMPLETE && displayable(entity_class_code(&at)))
            (void)visible_walk_callback(at);
}

const walk_properties& visible_walk_properties() {
    // This refers to the shared record, so a caller that needs the values after the next accepted
    // entity must copy them.
    return visible_walk.properties;
}
entity_tag visible_walk_key() {
    return visible_walk.key;
}
entity_tag visible_walk_entity() {
    return visible_walk.entity;
}

// ---- The level and visibility test ------------------------------------------------------------

// The owner an entity is shown through: by its owner rows, or for an annotation of the owned
// subtype by its annotation owner; 0 when none.
static entity_tag shown_owner(entity_tag tag, bool* annotation_path) {
    *annotation_path = false;
    const attribute_key owner_rows = attribute_key_of_slot(KEY_SLOT_OWNER);
    // Without owner rows only a note of the named subtype can still have an owner; any other
    // entity has none.
    if (attr_value_count(&tag, &owner_rows) == 0) {
        if (entity_class_code(&tag) != CLASS_NOTE.value ||
            entity_subtype_code(&tag) != NOTE_NAMED)
            return 0;
        *annotation_path = true;
        return chain_ref_two(tag);
    }
    const entity_tag owner = chain_ref_three(tag);
    // The second lookup is used only when the first finds no owner.
    return owner != 0 ? owner : chain_ref_member(tag);
}

// A proxy owner whose target is not loaded or whose status bit 3 is set ends the walk as shown.
static bool owner_blocks(entity_tag owner) {
    // An owner that is not a proxy never blocks.
    if (is_proxy_handle(owner) == 0) return false;
    entity_tag target = 0;
    proxy_target_resolve(owner, &target);
    const persistent_object* object = handle_to_object(target);
    if (object != nullptr && object_is_stub(object) != 0) return true;
    // The status is taken from the proxy's own record, not from its target.
    const persistent_object* record = handle_to_object(owner);
    return record != nullptr && (entity_record_status(record) & ENTITY_STATUS_HIDDEN) != 0;
}

std::int32_t entity_level_visible_test(level_visible_request r) {
    // The exempt flag counts only in mode 0; mode 1 ignores it.
    const bool excluded = r.mode == 0 && r.exempt != 0;
    entity_tag entity = r.entity;
    std::int32_t level = r.level;
    std::uint8_t flag_b = r.flag_b;
    bool excluded_now = excluded;
    // Each turn either decides or moves up to the owner. The limit ends the climb even if owners
    // form a loop, and the last level reached is then tested below.
    for (std::int32_t depth = 0; depth < LEVEL_TEST_DEPTH; ++depth) {
        // The entity is not limited to listed views, so the climb ends here. The answer 0 needs a
        // level in the set and no definition reference for the view.
        if (flag_b == 0) {
            if (excluded_now || !level_in(r.levels, level)) return 1;
            if (owner_definition_ref_present(entity, r.key) != 0) return 1;
            if (r.accept_all == 0) return 0;
            const std::int32_t class_code = entity_class_code(&entity);
            // With accept_all set, only the current coordinate system and the one excluded class
            // still give 0; everything else that got this far gives 1.
            const bool current45 = class_code == CLASS_COORDINATE_SYSTEM.value && entity == class45_current_entity();
            return current45 || class_code == ACCEPT_ALL_EXCLUDED_CLASS ? 0 : 1;
        }
        if (!entity_view_listed(entity, r.key)) return 1;
        bool annotation_path = false;
        const entity_tag owner = shown_owner(entity, &annotation_path);
        // With no owner left, the entity's own level decides after the loop.
        if (owner == 0) break;
        // This has to come before the move to the owner, which clears the flag.
        if (excluded_now) return 1;
        // A note reached through its annotation owner must pass on its own level as well. With
        // owner rows the entity's level is not tested: one on level 5, outside the set, is judged
        // by its owner's level 3.
        if (annotation_path && !level_in(r.levels, level)) return 1;
        if (owner_blocks(owner)) return 1;
        walk_properties read{};
        walk_properties_read(owner, &read);
        // Entity, level and view flag must change together, or the next turn would mix the values
        // of two entities.
        entity = owner;
        level = read.level;
        flag_b = read.flag_b;
        excluded_now = false;  // mode 1 from the first owner on
    }
    // Still true only if the climb stopped at the entity itself, because moving to an owner clears
    // it.
    if (excluded_now) return 1;
    return level_in(r.levels, level) ? 0 : 1;
}

static level_visible_request request_for(entity_tag entity, const walk_properties& read,
                                         const std::int32_t* levels, std::int32_t accept_all,
                                         entity_tag key, std::int32_t mode) {
    // The values are matched by position, so their order must follow the fields of the request
    // type.
    return {entity, read.level, read.exempt, read.flag_b, key, accept_all, levels, mode};
}

std::int32_t entity_level_visible_test_a(entity_tag entity, const std::int32_t* levels,
                                         std::int32_t accept_all, entity_tag key) {
    walk_properties read{};
    walk_properties_read(entity, &read);
    // Mode 0, so an exempt entity is answered with 1.
    return entity_level_visible_test(request_for(entity, read, levels, accept_all, key, 0));
}
std::int32_t entity_level_visible_test_d(entity_tag entity, const std::int32_t* levels,
                                         std::int32_t accept_all, entity_tag key) {
    walk_properties read{};
    walk_properties_read(entity, &read);
    // Differs from the form above only in mode 1, which disregards the exempt flag.
    return entity_level_visible_test(request_for(entity, read, levels, accept_all, key, 1));
}
std::int32_t entity_level_visible_test_b(entity_tag entity, const std::int32_t* levels,
                                         std::int32_t accept_all, entity_tag key,
                                         const walk_properties& read) {
    // Saves a second read when the caller already has the properties; they must be those of this
    // same entity.
    return entity_level_visible_test(request_for(entity, read, levels, accept_all, key, 0));
}
std::int32_t entity_level_visible_test_current(std::int32_t accept_all) {
    // Meant for use inside the walk's callback, where the stored entity and properties belong
    // together.
    const VisibleWalk& w = visible_walk;
    return entity_level_visible_test(
        request_for(w.entity, w.properties, w.levels, accept_all, w.key, 0));
}
