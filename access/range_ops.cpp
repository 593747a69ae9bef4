// Range lists across views and entities: which entities of a view carry range information, clearing
// and counting it view by view, copying it to another view or entity, moving it when an entity
// changes view, folding sense 2 into sense 1, handing a view's entities over to a new view, and
// tidying it against the entities' view lists. The stored form is in ranges.cpp.
//
// Copy and move refuse a destination that already has information of the sense (an internal
// error) before anything is changed, so a refused copy loses nothing.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "access/compound.h"
#include "access/ranges.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "occurrence/occurrence.h"
#include "runtime/paged.h"
#include "runtime/report.h"

namespace {

// The keys of a sense on the entity (forward) or on the view (inverse): sense 1 or 2 alone; sense
// 0 sense 2, then sense 1, then the third list.
std::vector<attribute_key> sense_keys(std::int32_t sense, bool on_view) {
    // Each sense contributes two keys, markers first and rows second. range_refs_collect walks the
    // keys in this order, so it also fixes the order in which views or entities are listed.
    std::vector<attribute_key> keys;
    const auto add = [&](std::int32_t s) {
        keys.push_back(on_view ? range_sense_inverse_marker_key(s) : range_sense_marker_key(s));
        keys.push_back(on_view ? range_sense_inverse_rows_key(s) : range_sense_descriptor_a(s));
    };
    if (sense != 0) {
        add(sense);
        return keys;
    }
    add(2);
    add(1);
    keys.push_back(on_view ? RANGE_THIRD_INVERSE_KEY : RANGE_THIRD_KEY);
    return keys;
}

std::vector<std::int32_t> senses_of(std::int32_t sense) {
    // Sense 0 stands for both. The third list that sense_keys adds for 0 has no number here, so
    // copies and moves work on senses 1 and 2 only.
    if (sense == 0) return {1, 2};
    range_sense_check(&sense);
    return {sense};
}

std::int32_t entity_class_of(entity_tag tag) {
    return entity_class_code(&tag);
}

// The views named by the entity's rows and markers of the sense (the definition's for an
// instance), each once.
std::vector<entity_tag> views_of_sense(entity_tag entity, std::int32_t sense) {
    return range_views_of_entity(entity, sense);
}

// The rows of the sense's list under the key that refer to the view, retargeted to another view.
void refs_retarget(entity_tag entity, attribute_key key, attribute_key inverse, entity_tag from,
                   entity_tag to, bool first_only) {
    // Counted once, because rows are rewritten in place and none is removed; range_marker_dedup,
    // which deletes, has to count again in each round.
    const std::int32_t rows = attr_value_count(&entity, &key);
    for (std::int32_t row = 1; row <= rows; ++row) {
        const std::int32_t one = 1;
        entity_tag view = 0;
        attr_get_ref_rows(&entity, &key, &row, &one, &view);
        if (view != from) continue;
        // The inverse key is passed along with the forward one, since the reference is also listed
        // on the view's side.
        attr_put_refs(&entity, &key, &inverse, &row, &one, &to);
        // A marker needs one row changed, whereas a list of ranges names the view in each of its
        // rows and all of them have to follow.
        if (first_only) return;
    }
}

// Refuses a destination that already holds information of the sense: nothing is cleared.
void destination_free_check(entity_tag entity, std::int32_t sense, entity_tag view) {
    if (range_sense_present(entity, sense, view))
        report_error(__FILE__, __LINE__,
                     "entity %u already has ranges of sense %d for view %u; nothing is copied",
                     entity, sense, view);
}

// The entity must have at most one view of the sense when no source view is named.
void single_view_check(entity_tag entity, std::int32_t sense) {
    // An entity without any view of the sense passes as well; only two or more are refused,
    // because then it is not clear which view is meant.
    const std::size_t views = views_of_sense(entity, sense).size();
    if (views > 1)
        report_error_code(__FILE__, __LINE__, RANGE_SEVERAL_VIEWS,
                          "entity %u has ranges of sense %d in %zu views", entity, sense, views);
}

struct CopyTarget {
    entity_tag entity;
    entity_tag view;  // 0: each row keeps its own view
};

// Works out what the target means. A view as target keeps the entity and changes the view; any
// other target receives the ranges and keeps the view, where 0 lets each row stay in its own.
CopyTarget range_copy_target(entity_tag entity, std::int32_t sense, entity_tag view,
                             entity_tag target) {
    if (target == 0)
        report_error_code(__FILE__, __LINE__, RANGE_ZERO_ENTITY, "no target to copy entity %u to",
                          entity);
    if (entity_class_of(target) != CLASS_VIEW.value) return {target, view};
    // With a view as target and no source view, the ranges of several views would all end up on
    // top of each other in the one destination.
    if (view == 0) single_view_check(entity, sense);
    return {entity, target};
}

// Markers of the source view become markers of the destination view (or are copied as they are
// without one); each is validated for the destination first. Answers how many were copied.
std::int32_t range_markers_copy(entity_tag entity, std::int32_t sense, entity_tag view,
                                const CopyTarget& to) {
    const attribute_key key = range_sense_marker_key(sense);
    const std::int32_t rows = attr_value_count(&entity, &key);
    std::int32_t copied = 0;
    for (std::int32_t row = 1; row <= rows; ++row) {
        const std::int32_t one = 1;
        entity_tag marked = 0;
        attr_get_ref_rows(&entity, &key, &row, &one, &marked);
        // Source view 0 takes every marker; otherwise markers of other views are passed over.
        if (view != 0 && marked != view) continue;
        const entity_tag destination_view = to.view != 0 ? to.view : marked;
        range_store_check(to.entity, destination_view, true);
        // Only markers that were really added count, and range_copy_sense uses that number to
        // decide whether the rows have to be copied too.
        if (range_marker_add(to.entity, sense, destination_view)) ++copied;
    }
    return copied;
}

// The source rows of the view (every row for 0) stored for the destination, each row in the
// destination view or its own. Answers how many ranges were stored.
std::int32_t range_markers_copy_rows(entity_tag entity, std::int32_t sense, entity_tag view,
                                     const CopyTarget& to) {
    // The views are gathered before the first store, so storing for the same entity cannot disturb
    // the list being walked.
    std::vector<entity_tag> views;
    if (view != 0)
        views.push_back(view);
    else
        views = views_of_sense(entity, sense);
    std::int32_t stored = 0;
    for (const entity_tag from : views) {
        // A view that has a marker was dealt with by range_markers_copy and is left out here.
        if (range_marker_present(entity, sense, from)) continue;
        std::vector<index_range> ranges;
        if (range_records_alloc({entity, sense, from, &ranges}) == 0) continue;
        const entity_tag destination_view = to.view != 0 ? to.view : from;
        range_store_check(to.entity, destination_view, true);
        range_store(to.entity, destination_view, ranges.data(),
                    static_cast<std::int32_t>(ranges.size()));
        stored += static_cast<std::int32_t>(ranges.size());
    }
    return stored;
}

// Copies one sense, 1 or 2, in three steps: find the destination, test every view that would be
// written, and only then copy. False means there was nothing to copy; trouble is reported as an
// error.
bool range_copy_sense(entity_tag entity, std::int32_t sense, entity_tag view, entity_tag target) {
    if (!range_sense_present(entity, sense, view)) return false;
    const CopyTarget to = range_copy_target(entity, sense, view, target);
    // With a fixed destination view one test is enough. Without one, each source view is also a
    // destination and has to be free on the target.
    if (to.view != 0)
        destination_free_check(to.entity, sense, to.view);
    else
        for (const entity_tag from : views_of_sense(entity, sense))
            destination_free_check(to.entity, sense, from);
    std::int32_t copied = range_markers_copy(entity, sense, view, to);
    // For a named view a copied marker settles the matter, so rows are tried only if there was
    // none. For view 0 both run, since one view may have a marker and another rows.
    if (view == 0 || copied == 0) copied += range_markers_copy_rows(entity, sense, view, to);
    if (copied == 0)
        report_error(__FILE__, __LINE__, "ranges of entity %u, sense %d, found but not copied",
                     entity, sense);
    // Switched on only after something was copied. range_copy gives up at once when the entity's
    // range flag is off.
    range_property_on(to.entity);
    return true;
}

// Moves by rewriting the references to the view; the range values themselves are neither read nor
// stored again. All tests come before the first change.
bool range_move_sense(entity_tag entity, std::int32_t sense, entity_tag old_view,
                      entity_tag new_view) {
    if (!range_sense_present(entity, sense, old_view)) return false;
    range_store_check(entity, new_view, true);
    if (old_view == 0) single_view_check(entity, sense);
    destination_free_check(entity, sense, new_view);
    // With no view named, the check above has refused several views, so the first one found is the
    // only one.
    const entity_tag from = old_view != 0 ? old_view : views_of_sense(entity, sense).front();
    if (range_marker_present(entity, sense, from))
        refs_retarget(entity, range_sense_marker_key(sense), range_sense_inverse_marker_key(sense),
                      from, new_view, true);
    else
        refs_retarget(entity, range_sense_descriptor_a(sense), range_sense_inverse_rows_key(sense),
                      from, new_view, false);
    return true;
}
}  // namespace

// ---- Which entities and views -------------------------------------------------------------------

std::vector<entity_tag> range_refs_collect(entity_tag entity,
                                           const std::vector<attribute_key>& keys) {
    // An instance holds its ranges on its definition, so the references are read from there.
    entity = instance_definition_resolve(entity);
    std::vector<entity_tag> found;
    std::unordered_set<entity_tag> seen;
    for (const attribute_key key : keys) {
        const std::int32_t rows = attr_value_count(&entity, &key);
        for (std::int32_t row = 1; row <= rows; ++row) {
            const std::int32_t one = 1;
            entity_tag referred = 0;
            attr_get_ref_rows(&entity, &key, &row, &one, &referred);
            // References of 0 are dropped, and a handle found under several keys or rows is listed
            // once, at the place where it was first seen.
            if (referred != 0 && seen.insert(referred).second) found.push_back(referred);
        }
    }
    return found;
}

std::vector<entity_tag> range_entities_of_view(entity_tag view, std::int32_t sense) {
    return range_refs_collect(view, sense_keys(sense, true));
}

std::vector<entity_tag> range_views_of_entity(entity_tag entity, std::int32_t sense) {
    return range_refs_collect(entity, sense_keys(sense, false));
}

bool range_view_has_entities(entity_tag view, std::int32_t sense) {
    return !range_entities_of_view(view, sense).empty();
}
std::int32_t range_view_has_entities_ref(const entity_tag* view, const std::int32_t* sense) {
    return range_view_has_entities(*view, *sense) ? 1 : 0;
}

bool range_view_clear(entity_tag view, std::int32_t sense) {
    // The entities are collected before any is cleared, because clearing removes the very
    // references on the view that the list is read from.
    const std::vector<entity_tag> entities = range_entities_of_view(view, sense);
    return range_clear_list(static_cast<std::int32_t>(entities.size()), entities.data(), sense,
                            view);
}
std::int32_t range_view_clear_ref(const entity_tag* view, const std::int32_t* sense) {
    return range_view_clear(*view, *sense) ? 1 : 0;
}
bool range_view_clear_list(entity_tag view, std::int32_t sense, const entity_tag* entities,
                           std::int32_t count) {
    return range_clear_list(count, entities, sense, view);
}

// Never lets an error through: a failure while collecting is marked as handled and counts as 0, so
// the caller cannot tell it from a view without ranges.
std::int32_t range_view_entity_count(entity_tag view, std::int32_t sense) {
    std::int32_t count = 0;
    if (!guard_jump([&] {
            count = static_cast<std::int32_t>(range_entities_of_view(view, sense).size());
        })) {
        error_mark_handled();
        return 0;
    }
    return count;
}
std::int32_t range_view_entity_count_ref(const entity_tag* view, const std::int32_t* sense) {
    return range_view_entity_count(*view, *sense);
}

bool range_view_notify(entity_tag view, std::int32_t sense, range_notify_fn callback, void* user) {
    // Has to be collected before the clearing, after which the view no longer names the entities
    // that must be reported.
    const std::vector<entity_tag> entities = range_entities_of_view(view, sense);
    const bool cleared =
        range_clear_list(static_cast<std::int32_t>(entities.size()), entities.data(), sense, view);
    // Several compound objects can lead to the same kernel entity; this set makes sure that the
    // callback hears of each handle once.
    std::unordered_set<entity_tag> reported;
    for (const entity_tag entity : entities) {
        const persistent_object* record = handle_to_object(entity);
        // Handles without a record, records that are not in the complete state and hidden proxies
        // are left out of the reports, though their ranges were cleared like the others.
        if (record == nullptr) continue;
        const std::uint16_t status = entity_record_status(record);
        if ((status & ENTITY_STATE_MASK) != ENTITY_STATE_COMPLETE) continue;
        if (is_proxy_handle(entity) != 0 && (status & ENTITY_STATUS_HIDDEN) != 0) continue;
        // For a compound object other than a group or a link the callback is told the kernel
        // entity behind it. A handle that comes back as 0 is not reported.
        entity_tag told = entity;
        if (entity_class_of(entity) == CLASS_COMPOUND.value) {
            const std::int32_t subtype = entity_subtype_code(&entity);
            if (subtype != COMPOUND_GROUP && subtype != COMPOUND_LINK)
                class70_kernel_ref_get(&entity, &told);
        }
        if (told != 0 && reported.insert(told).second) callback(told, user);
    }
    return cleared;
}

// ---- Copy, move, fold ---------------------------------------------------------------------------

bool range_copy(entity_tag entity, std::int32_t sense, entity_tag view, entity_tag target,
                bool quiet) {
    // The flag saves the search through the attribute lists for entities that carry no ranges.
    if (entity_range_flag_get(&entity) == 0) return false;
    bool copied = false;
    for (const std::int32_t s : senses_of(sense)) {
        bool one = false;
        // Each sense runs under its own guard. In quiet mode a refused sense is skipped and the
        // other is still tried; otherwise the error goes on to the caller and a remaining sense is
        // not attempted.
        if (!guard_jump([&] { one = range_copy_sense(entity, s, view, target); })) {
            if (!quiet) error_reraise();
            error_mark_handled();
            continue;
        }
        copied = copied || one;
    }
    return copied;
}
std::int32_t range_copy_ref(const entity_tag* entity, const std::int32_t* sense,
                            const entity_tag* view, const entity_tag* target,
                            const std::int32_t* quiet) {
    return range_copy(*entity, *sense, *view, *target, *quiet != 0) ? 1 : 0;
}

bool range_move_view(entity_tag entity, std::int32_t sense, entity_tag old_view,
                     entity_tag new_view) {
    bool moved = false;
    for (const std::int32_t s : senses_of(sense))
        moved = range_move_sense(entity, s, old_view, new_view) || moved;
    return moved;
}

void index_ranges_clip(const std::vector<index_range>& from, std::int32_t low, std::int32_t high,
                       std::vector<index_range>& out) {
    // Works on copies and appends to the output. The bounds are half-open, so a range that shrinks
    // to nothing is dropped: [5,30) clipped to 5 and 10 gives [5,10), clipped to 30 and 40 it
    // gives nothing.
    for (index_range range : from) {
        range.start = std::max(range.start, low);
        range.end = std::min(range.end, high);
        if (range.start >= range.end) continue;
        // Whatever sense the range had, the piece goes out as sense 1, which is what lets
        // range_fold_sense2 store the result as one list.
        range.sense = 1;
        out.push_back(range);
    }
}

// The first list is kept whole and the second shows only between its ranges. With [10,20) in the
// first and [5,30) in the second, the result is [5,10), [10,20), [20,30). Both lists must ascend.
std::vector<index_range> range_fill_gaps(const std::vector<index_range>& first,
                                         const std::vector<index_range>& second) {
    std::vector<index_range> filled;
    // Nothing of the second list lies before its own first start, so the sweep can begin there;
    // with an empty second list the value has no effect.
    std::int32_t cursor = second.empty() ? RANGE_INDEX_START : second.front().start;
    for (const index_range& range : first) {
        index_ranges_clip(second, cursor, range.start, filled);
        filled.push_back(range);
        cursor = std::max(cursor, range.end);
    }
    index_ranges_clip(second, cursor, RANGE_INDEX_END, filled);
    return filled;
}

// Turns sense 2 into sense 1 where sense 1 has no range of its own. Nothing happens if the view
// has no sense-2 ranges.
void range_fold_sense2(entity_tag entity, entity_tag view) {
    std::vector<index_range> second, first;
    if (range_records_alloc({entity, 2, view, &second}) == 0) return;
    range_records_alloc({entity, 1, view, &first});
    const std::vector<index_range> folded = range_fill_gaps(first, second);
    range_store(entity, view, folded.data(), static_cast<std::int32_t>(folded.size()));
    // Removed only after the folded list is stored, so that an error while storing does not cost
    // the sense-2 ranges. Finding nothing to remove contradicts the read above and is an error.
    if (!range_clear_sense(entity, 2, view))
        report_error(__FILE__, __LINE__, "sense-2 ranges of entity %u in view %u not removed",
                     entity, view);
}

// ---- Views of an entity -------------------------------------------------------------------------

bool entity_view_bound_member(entity_tag entity) {
    // Both conditions are needed: the class must be of the view-bound sort, and this particular
    // entity must have the value 1 in the property.
    return (entity_type_flag_word(entity_class_of(entity)) & TYPE_FLAG_VIEW_BOUND) != 0 &&
           entity_property_get_c(&entity) == 1;
}

// Runs before anything is changed. The zero test comes first because the later ones look up the
// class of both handles, and each failure has its own error code.
void entity_view_switch_check(const entity_view_switch_request& request) {
    if (request.entity == 0 || request.new_view == 0)
        report_error_code(__FILE__, __LINE__, VIEW_SWITCH_ZERO, "entity %u, new view %u",
                          request.entity, request.new_view);
    const std::int32_t entity_class = entity_class_of(request.entity);
    if ((entity_type_flag_word(entity_class) & TYPE_FLAG_VIEW_BOUND) == 0)
        report_error_code(__FILE__, __LINE__, VIEW_SWITCH_NOT_BOUND, "entity %u of class %d",
                          request.entity, entity_class);
    const std::int32_t view_class = entity_class_of(request.new_view);
    if (view_class != CLASS_VIEW.value)
        report_error_code(__FILE__, __LINE__, VIEW_SWITCH_NOT_A_VIEW, "view %u of class %d",
                          request.new_view, view_class);
}

void entity_view_switch(entity_view_switch_request request) {
    entity_view_switch_check(request);
    // A copy taken before the list is rewritten; the last step still needs it to name the view
    // that was left when the request gave none.
    const std::vector<entity_tag> views = entity_views_get(request.entity);
    std::int32_t row = 0;
    if (request.old_view != 0) {
        const auto at = std::find(views.begin(), views.end(), request.old_view);
        if (at == views.end())
            report_error_code(__FILE__, __LINE__, VIEW_SWITCH_NOT_LISTED,
                              "entity %u is not in view %u", request.entity, request.old_view);
        // Rows count from 1. With views 7 and 9 and old view 9 the position is 1 and the row is 2,
        // and the last line finds the view again at index row - 1.
        row = static_cast<std::int32_t>(at - views.begin()) + 1;
    } else {
        if (views.empty())
            report_error_code(__FILE__, __LINE__, VIEW_SWITCH_NOT_LISTED, "entity %u is in no view",
                              request.entity);
        // Without an old view the entity must be in exactly one view, otherwise it is not clear
        // which entry should change.
        if (views.size() > 1)
            report_error_code(__FILE__, __LINE__, VIEW_SWITCH_SEVERAL, "entity %u is in %zu views",
                              request.entity, views.size());
        row = 1;
    }
    const std::int32_t one = 1;
    attr_put_refs(&request.entity, &VIEW_LIST_KEY, &VIEW_MEMBERS_KEY, &row, &one,
                  &request.new_view);
    // Sense 0 takes the ranges of both senses along, so they do not stay behind in a view the
    // entity has left.
    range_move_view(request.entity, 0, views[static_cast<std::size_t>(row - 1)], request.new_view);
}

// Sorts the view's entities into those bound to it, which are moved, and the rest, whose ranges
// are copied. The two outputs tell which sorts were found even if copy and move are off, so such a
// call only asks.
void range_view_transfer(const range_transfer_request& request) {
    *request.copied_out = 0;
    *request.moved_out = 0;
    // The loop runs over a list of its own, so switching an entity to the new view does not
    // disturb it although the old view's references change.
    for (const entity_tag entity : range_entities_of_view(request.view, request.sense)) {
        if (entity_view_bound_member(entity)) {
            *request.moved_out = 1;
            // A switch always takes both senses along, whatever sense was used to find the
            // entities.
            if (request.move) entity_view_switch({entity, request.view, request.new_view});
            continue;
        }
        *request.copied_out = 1;
        if (request.copy)
            (void)range_copy(entity, request.sense, request.view, request.new_view, request.quiet);
    }
}

// ---- Tidying ------------------------------------------------------------------------------------

void range_marker_dedup(entity_tag entity, std::int32_t sense, entity_tag view) {
    const attribute_key key = range_sense_marker_key(sense);
    bool kept = false;
    // The count is read anew in each round and the row does not advance after a deletion, since
    // the next row has moved up into its place. For view 5, markers 5, 7, 5, 5 become 5, 7: row 3
    // is deleted twice.
    for (std::int32_t row = 1; row <= attr_value_count(&entity, &key);) {
        const std::int32_t one = 1;
        entity_tag marked = 0;
        attr_get_ref_rows(&entity, &key, &row, &one, &marked);
        if (marked != view) {
            ++row;
            continue;
        }
        if (!kept) {
            kept = true;
            ++row;
            continue;
        }
        attr_delete_ref_row(&entity, &key, &row);
    }
}

// Goes through senses 1 and 2 only; the third list has no markers to thin out.
void range_markers_dedup(entity_tag entity, const std::vector<entity_tag>& views) {
    for (const entity_tag view : views)
        for (const std::int32_t sense : {2, 1}) range_marker_dedup(entity, sense, view);
}

void range_tidy_entity(entity_tag entity) {
    const std::vector<entity_tag> own = entity_views_get(entity);
    const std::vector<entity_tag> named = range_views_of_entity(entity, 0);
    // An entity that is in no view at all keeps its ranges, as there is nothing to measure them
    // against. Otherwise every view it has ranges for but does not belong to is cleared in all
    // senses.
    if (!own.empty())
        for (const entity_tag view : named)
            if (std::find(own.begin(), own.end(), view) == own.end())
                (void)range_clear_dispatch(entity, 0, view);
    range_markers_dedup(entity, named);
}

void range_tidy_current() {
    std::uint32_t container = current_container();
    for (std::int32_t class_code = 1; class_code < ENTITY_TYPES; ++class_code) {
        // Only view-bound classes keep a view list against which ranges can be checked.
        if ((entity_type_flag_word(class_code) & TYPE_FLAG_VIEW_BOUND) == 0) continue;
        // A cursor of 0 asks for the first entity of the class, and 0 comes back after the last
        // one. The current entity stays the cursor while it is tidied, since the next is found
        // from it.
        entity_tag cursor = 0;
        for (class_iter_next(&container, &class_code, &cursor); cursor != 0;
             class_iter_next(&container, &class_code, &cursor))
            range_tidy_entity(cursor);
    }
}

// ---- Reading a dump -----------------------------------------------------------------------------
// A dump on a paged unit is a stream of records, each one word (the entity), two doubles (the
// normalised start and end) and three words (colour, line style, weight), all of sense 1, the
// records of one entity together.

namespace {
struct StreamRecord {
    entity_tag entity;
    double start_end[2];
    std::int32_t look[3];  // colour, line style, weight
};

// The three reads must keep this order and these sizes: each takes the next items from the unit,
// so any change would shift everything read after it.
StreamRecord range_stream_record_read(std::int32_t unit) {
    StreamRecord record{};
    std::int32_t entity = 0;
    const std::int32_t one = 1, two = 2, three = 3;
    paged_file_read_words(&unit, &one, &entity);
    paged_file_read_doubles(&unit, &two, record.start_end);
    paged_file_read_words(&unit, &three, record.look);
    record.entity = static_cast<entity_tag>(entity);
    return record;
}

void range_stream_flush(entity_tag entity, entity_tag view, std::vector<index_range>& collected) {
    // The very first record also counts as a change of entity, at which point the entity is still
    // 0 and there is nothing to store.
    if (entity == 0 || collected.empty()) return;
    // The records of an entity may come in any order, while the stored list is kept by ascending
    // start. No overlay takes place here, unlike in range_list_build.
    std::sort(collected.begin(), collected.end(),
              [](const index_range& a, const index_range& b) { return a.start < b.start; });
    range_store(entity, view, collected.data(), static_cast<std::int32_t>(collected.size()));
    collected.clear();
}
}  // namespace

// Gathers records while the entity stays the same and stores them when it changes. This relies on
// the records of one entity standing together in the stream.
void range_stream_load(std::int32_t count, std::int32_t unit, entity_tag view) {
    std::vector<index_range> collected;
    entity_tag entity = 0;
    std::int32_t own[3] = {};  // the entity's colour, line style and weight
    for (std::int32_t k = 0; k < count; ++k) {
        const StreamRecord record = range_stream_record_read(unit);
        if (record.entity != entity) {
            range_stream_flush(entity, view, collected);
            entity = record.entity;
            // Read once per entity and used for all its records, to recognise values that are
            // merely its own.
            entity_property_triplet_get(&entity, &own[0], &own[1], &own[2]);
        }
        param_range params = {record.start_end[0], record.start_end[1], record.look[0],
                              record.look[1],      record.look[2],      1};
        // A value equal to the entity's own is stored as the inherit value. If the entity has
        // colour 3, a record with colour 3 becomes RANGE_OWN_COLOUR and is filled in again when
        // the ranges are read.
        if (params.colour == own[0]) params.colour = RANGE_OWN_COLOUR;
        if (params.style == own[1]) params.style = RANGE_OWN_STYLE;
        if (params.weight == own[2]) params.weight = RANGE_OWN_WEIGHT;
        index_range made[2];
        // The shift is 0, so the dump's parameters go onto the index scale unturned; the call
        // answers how many of the two places it filled.
        const std::int32_t pieces = range_index_from_params(params, 0.0, made);
        collected.insert(collected.end(), made, made + pieces);
    }
    // No change of entity follows the last group, so it has to be stored here.
    range_stream_flush(entity, view, collected);
}

// ---- By address ---------------------------------------------------------------------------------

std::int32_t range_exists_either_sense_ref(const entity_tag* entity, const entity_tag* view) {
    return range_exists_either_sense(*entity, *view) ? 1 : 0;
}
std::int32_t range_sense_descriptors_ref(const entity_tag* entity, const entity_tag* view) {
    return range_sense_descriptors(*entity, *view) ? 1 : 0;
}
std::int32_t range_view_transfer_ref(const entity_tag* view, const std::int32_t* sense,
                                     const entity_tag* new_view, const std::int32_t* copy,
                                     const std::int32_t* move, const std::int32_t* quiet,
                                     std::int32_t* copied_out, std::int32_t* moved_out) {
    // The request is filled by position, so the order of these values must match the fields of
    // range_transfer_request.
    range_view_transfer(
        {*view, *sense, *new_view, *copy != 0, *move != 0, *quiet != 0, copied_out, moved_out});
    // The answer is 0 whatever was found; the result is in the two outputs.
    return 0;
}
