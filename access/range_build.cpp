// Range lists, building and reading back: requests overlaid on the ranges already stored for an
// entity, view and sense; requests passed on by class-70 objects to their kernel items and
// members; and, the other way, the parameter ranges of an entity in a view with both senses
// merged over the whole index scale and turned by the entity's parameter shift. The stored form
// is in ranges.cpp.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "access/access.h"
#include "access/compound.h"
#include "access/ranges.h"
#include "app/app.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"

namespace {


// A list of entity handles handed out by another room (mem_free).
struct HandleList {
    // The count stays 0 until a list is fetched, so a loop over a list that was never filled runs
    // no rounds and never touches the null pointer.
    std::int32_t count = 0;
    std::uint32_t* tags = nullptr;
    HandleList() = default;
    // The destructor frees the array, so two copies would free it twice; a list is therefore
    // filled in place through a reference and never copied.
    HandleList(const HandleList&) = delete;
    HandleList& operator=(const HandleList&) = delete;
    ~HandleList() {
        if (tags != nullptr) mem_free(tags);
    }
};

// Kernel items of kind 1 (the first list), 2 (the c-items) or 3 (the second list).
void kernel_items(entity_tag entity, std::int32_t kind, HandleList& out) {
    // Two of the getters hand out signed words and the third hands out tags. The signed array is
    // taken over under the tag type without copying, so the HandleList owns and frees the very
    // block that the getter returned.
    std::int32_t* items = nullptr;
    switch (kind) {
    case 1:
        get_entity_items_list(entity, &out.count, &items);
        out.tags = reinterpret_cast<std::uint32_t*>(items);
        return;
    case 2:
        get_entity_items_list_c(entity, &out.count, &out.tags);
        return;
    case 3:
        get_entity_items_list_b(entity, &out.count, &items);
        out.tags = reinterpret_cast<std::uint32_t*>(items);
        return;
    // A kind outside 1 to 3 leaves the list empty, which callers treat as an entity without kernel
    // items.
    default:
        return;
    }
}

// The members of a group (its chain list) or of a subtype-2 object (its attribute tags).
void members_of(entity_tag entity, std::int32_t subtype, HandleList& out) {
    // The first getter takes the tags before the count, and both results are owned by the
    // HandleList afterwards.
    if (subtype == COMPOUND_GROUP)
        get_entity_chain_list(entity, &out.tags, &out.count);
    else
        test_entity_attribute_tag({entity, &out.tags, &out.count});
}

}  // namespace

// ---- Overlay ----------------------------------------------------------------------------------

index_range range_attrs_merge_new(const index_range& added, const index_range& under) {
    // Start, end and sense come from the added range and are kept. Only the three look values can
    // fall through to the range beneath, each by its own inherit value.
    index_range merged = added;
    if (added.colour == RANGE_OWN_COLOUR) merged.colour = under.colour;
    if (added.weight == RANGE_OWN_WEIGHT) merged.weight = under.weight;
    if (added.style == RANGE_OWN_STYLE) merged.style = under.style;
    // This request keeps the style beneath, except that a stored style of 0 is lifted to the
    // inherit value. With 4 beneath the result is 4; with 0 beneath it is RANGE_OWN_STYLE.
    if (added.style == RANGE_EXISTING_STYLE)
        merged.style = under.style == 0 ? RANGE_OWN_STYLE : under.style;
    return merged;
}

// Lays one range over a list that must be sorted by start and free of overlaps, and leaves it so.
// With [10,20) in the list and [5,15) added, the result is [5,10) with the added look, [10,15)
// with the merged look and [15,20) as it was.
void range_insert(std::vector<index_range>& list, const index_range& added) {
    std::vector<index_range> result;
    // The n old ranges have 2n ends and the added one has two more, so at most 2n + 1 pieces lie
    // between them and the vector does not grow during the sweep.
    result.reserve(2 * list.size() + 2);
    const auto piece = [&result](std::int32_t start, std::int32_t end, index_range attrs) {
        attrs.start = start;
        attrs.end = end;
        result.push_back(attrs);
    };
    // The first index of the added range that no piece covers yet. It moves past each old range in
    // turn, so only real gaps are filled with the unmerged look.
    std::int32_t cursor = added.start;
    for (const index_range& under : list) {
        // The gap before an old range is cut at the added range's end. For an old range wholly
        // beyond that end this emits the rest of the added range first, which keeps the result in
        // ascending order.
        const std::int32_t gap_end = std::min(under.start, added.end);
        if (cursor < gap_end) piece(cursor, gap_end, added);
        // Half-open overlap test: ranges that merely touch, such as [0,5) and [5,9), do not count
        // as overlapping and the old one is kept whole.
        if (added.start < under.end && under.start < added.end) {
            if (under.start < added.start) piece(under.start, added.start, under);
            piece(std::max(under.start, added.start), std::min(under.end, added.end),
                  range_attrs_merge_new(added, under));
            if (added.end < under.end) piece(added.end, under.end, under);
        } else {
            result.push_back(under);
        }
        // The maximum matters for old ranges that end before the added one starts, since the
        // cursor must not move back below the added start.
        cursor = std::max(cursor, under.end);
    }
    // What reaches beyond the last old range, or the whole added range if the list was empty.
    if (cursor < added.end) piece(cursor, added.end, added);
    list = std::move(result);
}

// One parameter record can become two index ranges, hence the array of two. Each is laid over the
// list separately, so what is inserted later lies on top of what was inserted earlier.
void range_insert_params(std::vector<index_range>& list, const param_range& record, double shift) {
    index_range made[2];
    const std::int32_t count = range_index_from_params(record, shift, made);
    for (std::int32_t k = 0; k < count; ++k) range_insert(list, made[k]);
}

// Reads the stored list, overlays the records in their order and stores the whole list again, so a
// later record wins where two overlap. The records must share one sense, because only the list of
// the first record's sense is read back.
void range_list_build(entity_tag entity, entity_tag view, const param_range* records,
                      std::int32_t count) {
    // An empty request changes nothing; it does not clear the ranges already stored.
    if (count <= 0) return;
    const std::int32_t sense = records[0].sense;
    // The shift is asked of the handle as it was passed in. Once the next line has replaced an
    // instance by its definition, the question would be put to the definition instead.
    const double shift = entity_param_shift_inverse_get({entity, 1.0, 0.0});
    entity = instance_definition_resolve(entity);
    std::vector<index_range> list;
    // The overlay needs the present ranges as its base: starting from an empty list would drop
    // them when the result is stored.
    range_records_alloc({entity, sense, view, &list});
    for (std::int32_t k = 0; k < count; ++k) range_insert_params(list, records[k], shift);
    range_store(entity, view, list.data(), static_cast<std::int32_t>(list.size()));
}

void range_list_build_one_ref(const entity_tag* entity, const std::int32_t* sense,
                              const entity_tag* view, const double* params,
                              const std::int32_t* colour, const std::int32_t* style,
                              const std::int32_t* weight) {
    // The sense is checked while the record is made, before anything is read or stored. The record
    // has the order colour, style, weight, which differs from the sense-first order of the
    // arguments.
    const param_range record{params[0], params[1], *colour, *style, *weight,
                             range_sense_check(sense)};
    range_list_build(*entity, *view, &record, 1);
}

// ---- Class dispatch ---------------------------------------------------------------------------

static void build_whole(entity_tag entity, entity_tag view, const std::int32_t* attrs) {
    // The attribute array holds colour, style, weight and sense in that order, and the record
    // spans the normalised parameters 0 to 1, that is, the whole entity.
    const param_range record{0.0, 1.0, attrs[0], attrs[1], attrs[2], attrs[3]};
    range_list_build(entity, view, &record, 1);
}

// A group or a subtype-2 object: the object itself only for style 0, then its kernel items and
// those of its members that lie in the view, with the callback for each member.
static std::int32_t build_compound(entity_tag object, std::int32_t subtype, entity_tag view,
                                   const std::int32_t* attrs, range_member_fn callback) {
    if (attrs[1] == 0) build_whole(object, view, attrs);
    HandleList items;
    kernel_items(object, subtype == COMPOUND_GROUP ? 1 : 2, items);
    // Handles of 0 in the list are skipped. The kernel items are not tested against the view,
    // unlike the members below.
    for (std::int32_t k = 0; k < items.count; ++k)
        if (items.tags[k] != 0) build_whole(items.tags[k], view, attrs);
    HandleList members;
    members_of(object, subtype, members);
    // Each callback overwrites this, so the caller gets the answer for the last member handled, or
    // 0 if no member lay in the view or there is no callback.
    std::int32_t result = 0;
    for (std::int32_t k = 0; k < members.count; ++k) {
        const entity_tag member = members.tags[k];
        // Only the first view of a member is compared, so a member whose first view is another one
        // is passed over.
        if (member == 0 || entity_view_first(member) != view) continue;
        build_whole(member, view, attrs);
        if (callback != nullptr) result = callback(member);
    }
    return result;
}

// Applies one look to the whole of an entity. The instance is resolved first, so class and subtype
// are those of the definition, and the callback also gets the definition's handle.
std::int32_t range_ops_for_class(range_class_request request) {
    const entity_tag entity = instance_definition_resolve(request.entity);
    const std::int32_t class_code = entity_class_code(&entity);
    const std::int32_t subtype = entity_subtype_code(&entity);
    // Compound objects of the other subtypes have no fan-out here and are treated like any plain
    // entity.
    if (class_code != CLASS_COMPOUND.value ||
        (subtype != COMPOUND_GROUP && subtype != COMPOUND_CLASS_MEMBER)) {
        build_whole(entity, request.view, request.attrs);
        return request.callback != nullptr ? request.callback(entity) : 0;
    }
    return build_compound(entity, subtype, request.view, request.attrs, request.callback);
}

void range_list_build_default(entity_tag entity, entity_tag view, const std::int32_t* attrs) {
    (void)range_ops_for_class({entity, view, attrs, nullptr});
}

void range_list_build_ref(const entity_tag* entity, const std::int32_t* sense,
                          const entity_tag* view, const std::int32_t* colour,
                          const std::int32_t* style, const std::int32_t* weight) {
    const std::int32_t attrs[4] = {*colour, *style, *weight, range_sense_check(sense)};
    range_list_build_default(*entity, *view, attrs);
}

// Gives the whole entity style 0 and leaves colour and weight to whatever lies beneath. As the
// style is 0, build_compound marks a compound object itself as well as its items and members.
std::int32_t range_mark_whole(entity_tag entity, std::int32_t sense, entity_tag view,
                              range_member_fn callback) {
    const std::int32_t attrs[4] = {RANGE_OWN_COLOUR, 0, RANGE_OWN_WEIGHT, sense};
    return range_ops_for_class({entity, view, attrs, callback});
}

void range_op_ref(entity_tag entity, std::int32_t sense, entity_tag view) {
    (void)range_mark_whole(entity, sense, view, nullptr);
}

// Clears every handle of the list; members only in the view (all for view 0), with the callback
// for each member that lost something.
static bool clear_list(const HandleList& list, std::int32_t sense, entity_tag view, bool members,
                       range_member_fn callback, std::int32_t* result) {
    // Becomes true as soon as one handle lost something, and later handles that had nothing do not
    // reset it.
    bool any = false;
    for (std::int32_t k = 0; k < list.count; ++k) {
        const entity_tag tag = list.tags[k];
        if (tag == 0) continue;
        if (members && view != 0 && entity_view_first(tag) != view) continue;
        // Cleared in a statement of its own, because inside the || below the call would be skipped
        // once an earlier handle had been cleared.
        const bool cleared = range_clear(tag, sense, view);
        any = any || cleared;
        if (members && cleared && callback != nullptr) *result = callback(tag);
    }
    return any;
}

// Clears the entity first and then, for compound objects, whatever hangs on it. Without a callback
// the answer is plain 1 or 0; with one, the low byte holds that flag and the upper bits come from
// the callback's last answer.
std::int32_t range_clear_for_class(range_clear_request request) {
    const entity_tag entity = instance_definition_resolve(request.entity);
    const std::int32_t class_code = entity_class_code(&entity);
    const std::int32_t subtype = entity_subtype_code(&entity);
    std::int32_t result = 0;
    bool cleared = range_clear(entity, request.sense, request.view);
    // Subtypes 1 and 4 go the way of plain entities: only the object itself is cleared, and the
    // callback is called for it.
    if (class_code == CLASS_COMPOUND.value && subtype != 1 && subtype != 4) {
        if (subtype == COMPOUND_CLASS_MEMBER || subtype == COMPOUND_KIND_MEMBER) {
            // Starts as 0 so that an object without a related entity is recognised; the comparison
            // below keeps the object from being cleared a second time as its own relative.
            entity_tag related = 0;
            class70_related_entity_get(entity, &related);
            if (related != 0 && related != entity)
                cleared = range_clear(related, request.sense, request.view) || cleared;
        }
        HandleList items;
        // The kind of kernel item follows the subtype: 1 for a group, 2 for a class member and 3
        // for the remaining subtypes.
        kernel_items(entity, subtype == COMPOUND_GROUP ? 1 : subtype == COMPOUND_CLASS_MEMBER ? 2 : 3,
                     items);
        // The call stands on the left of the || so that it runs even when something was cleared
        // before; swapping the operands would leave the items' ranges in place.
        cleared = clear_list(items, request.sense, request.view, false, nullptr, &result) ||
                  cleared;
        if (subtype == COMPOUND_GROUP || subtype == COMPOUND_CLASS_MEMBER) {
            HandleList members;
            members_of(entity, subtype, members);
            cleared = clear_list(members, request.sense, request.view, true, request.callback,
                                 &result) ||
                      cleared;
        }
    } else if (request.callback != nullptr) {
        // A plain entity is reported whether or not it had ranges, whereas clear_list reports only
        // members that lost something.
        result = request.callback(entity);
    }
    if (request.callback == nullptr) return cleared ? 1 : 0;
    // A callback answer of 0x1234 with something cleared gives 0x1201, and with nothing cleared
    // 0x1200. The low byte of the callback's own answer is lost.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(result) & ~0xFFu) |
                                     (cleared ? 1u : 0u));
}

std::int32_t range_clear_dispatch(entity_tag entity, std::int32_t sense, entity_tag view) {
    return range_clear_for_class({entity, sense, view, nullptr});
}

// ---- Parameter ranges --------------------------------------------------------------------------

// The inherit values of a range taken from the one beneath (the other sense or the filter).
static index_range attrs_fill(index_range range, std::int32_t colour, std::int32_t style,
                              std::int32_t weight) {
    // Only the inherit values are replaced. Start, end and sense stay those of the range itself,
    // so the upper range also decides the sense of the result.
    if (range.colour == RANGE_OWN_COLOUR) range.colour = colour;
    if (range.style == RANGE_OWN_STYLE) range.style = style;
    if (range.weight == RANGE_OWN_WEIGHT) range.weight = weight;
    return range;
}

// Sweeps the index scale from start to end and emits one piece per stretch in which neither list
// changes. The pieces join without holes, and uncovered stretches carry the filter's look and
// sense. Both lists must be sorted and free of overlaps.
std::vector<param_range> range_merge_senses(const std::vector<index_range>& first,
                                            const std::vector<index_range>& second,
                                            const std::int32_t* filter, const double* params) {
    const double start = params[0], span = params[1] - params[0];
    // Maps an index linearly onto the parameter interval. With params 2 and 6, the index halfway
    // along the scale gives 2 + 4 * 0.5 = 4. The span is a double, so no integer division takes
    // place.
    const auto param_of = [start, span](std::int32_t index) {
        return start + span * (index - RANGE_INDEX_START) / RANGE_INDEX_SPAN;
    };
    std::vector<param_range> out;
    std::size_t a = 0, b = 0;
    std::int32_t p = RANGE_INDEX_START;
    while (p < RANGE_INDEX_END) {
        while (a < first.size() && first[a].end <= p) ++a;
        while (b < second.size() && second[b].end <= p) ++b;
        // The next index after p at which this list changes: the start of the coming range if p
        // lies in a gap, otherwise the end of the range that holds p. A used-up list changes no
        // more before the scale's end.
        const auto boundary = [p](const std::vector<index_range>& list, std::size_t at) {
            if (at >= list.size()) return RANGE_INDEX_END;
            return p < list[at].start ? list[at].start : list[at].end;
        };
        const std::int32_t next = std::min(boundary(first, a), boundary(second, b));
        const bool in_first = a < first.size() && first[a].start <= p;
        const bool in_second = b < second.size() && second[b].start <= p;
        // The starting value is what a stretch covered by neither list receives. The two zeros are
        // unused here, since the output takes its bounds from p and next.
        index_range attrs{0, 0, filter[0], filter[1], filter[2], filter[3]};
        if (in_first && in_second) {
            // The look is resolved from the bottom up: the filter fills the second list's range,
            // and that result fills the first list's range. The first sense therefore wins
            // wherever it names a value of its own.
            const index_range under = attrs_fill(second[b], filter[0], filter[1], filter[2]);
            attrs = attrs_fill(first[a], under.colour, under.style, under.weight);
        } else if (in_first || in_second) {
            attrs = attrs_fill(in_first ? first[a] : second[b], filter[0], filter[1], filter[2]);
        }
        if (next > p)
            out.push_back({param_of(p), param_of(next), attrs.colour, attrs.style, attrs.weight,
                           attrs.sense});
        // The sweep moves on by at least one index in every round, which guarantees that the loop
        // ends.
        p = std::max(next, p + 1);
    }
    return out;
}

// Every range moved on by the shift; the one that crosses the interval's end is split (or, when it
// starts at the end, moved back whole) and what lies beyond moves back by one period to the front.
void param_ranges_shift_wrap(std::vector<param_range>& list, double shift, const double* params) {
    // Expects the ranges in ascending order. With params 0 and 10, ranges [0,4] and [4,10] and a
    // shift of 3, the first becomes [3,7], the second [7,13] is split, and the result is [0,3],
    // [3,7], [7,10].
    const double start = params[0], end = params[1], period = end - start;
    // The tolerance keeps a range that ends at the interval's end, give or take rounding, from
    // being taken for one that crosses it and leaving a sliver at the front.
    const double limit = end + RANGE_PARAM_TOLERANCE;
    // Ranges that stay within the interval go to the first list; those behind the crossing one,
    // which move back by a period, go to the second.
    std::vector<param_range> held, after;
    param_range front{};
    bool crossed = false, split = false;
    for (param_range range : list) {
        range.start += shift;
        range.end += shift;
        // The ranges ascend, so everything behind the crossing one lies beyond the end too and
        // needs no test of its own.
        if (crossed) {
            range.start -= period;
            range.end -= period;
            after.push_back(range);
            continue;
        }
        if (range.end <= limit) {
            held.push_back(range);
            continue;
        }
        crossed = true;
        if (range.start < end - RANGE_PARAM_TOLERANCE) {
            split = true;
            front = range;
            front.start = start;
            front.end = range.end - period;
            range.end = end;
            held.push_back(range);
        } else {
            // The range starts at the interval's end within the tolerance, so nothing of it stays.
            // The previous range is stretched to the exact end, and the moved range begins at the
            // exact start, so rounding leaves no hole.
            if (!held.empty()) held.back().end = end;
            front = range;
            front.start = start;
            front.end = range.end - period;
        }
    }
    // The loop worked on copies, so when no range crosses the end the caller's list is left
    // exactly as it was passed in.
    if (!crossed) return;
    std::vector<param_range> result;
    result.reserve(list.size() + (split ? 1 : 0));
    // Front piece, ranges moved back, ranges kept: this order makes the list ascend again, because
    // the moved ones now lie below the ones that stayed.
    result.push_back(front);
    result.insert(result.end(), after.begin(), after.end());
    result.insert(result.end(), held.begin(), held.end());
    list = std::move(result);
}

// The turn of a list by the entity's forward parameter shift over the interval.
static void range_param_wrap(entity_tag entity, std::vector<param_range>& list,
                             const double* params) {
    const double shift = entity_param_shift_get({entity, params[1] - params[0], 0.0});
    // A single merged range already covers the whole interval with one look, so turning it would
    // change nothing visible; a shift within the tolerance is treated as none.
    if (std::fabs(shift) < RANGE_PARAM_TOLERANCE || list.size() <= 1) return;
    param_ranges_shift_wrap(list, shift, params);
}

std::vector<param_range> entity_param_ranges_build(entity_tag entity, entity_tag view,
                                                   const double* params,
                                                   const std::int32_t* filter) {
    // The interval is kept for range_param_interval before anything is read, so it is set even
    // when the entity turns out to have no ranges.
    range_param_interval_set(params);
    std::vector<index_range> first, second;
    range_records_alloc({entity, 1, view, &first});
    range_records_alloc({entity, 2, view, &second});
    // No stored ranges gives an empty list, not a single piece in the filter's look, so callers
    // can tell an unranged entity from a ranged one.
    if (first.empty() && second.empty()) return {};
    std::vector<param_range> merged = range_merge_senses(first, second, filter, params);
    range_param_wrap(entity, merged, params);
    return merged;
}

void range_entity_param_interval(entity_tag entity, double* out) {
    // The default of 0 to 1 is written first; classes without an interval of their own, and those
    // that only draw the warning, go out with it.
    out[0] = 0.0;
    out[1] = 1.0;
    switch (entity_class_code(&entity)) {
    case 3: case 9: case 71: case 72:
        return;
    case 5:
        (void)arc_interval_get(&entity, out);
        return;
    case 6:
        (void)conic_interval_get(&entity, out);
        return;
    default:
        report_warning(__FILE__, __LINE__, "class %d has no parameter interval of its own",
                       entity_class_code(&entity));
    }
}

// ---- Display, picking and reports ----------------------------------------------------------

namespace {
struct ParamRangeState {
    // Kept between pick_param_ranges_load_under and the single reads by pick_param_range_get, and
    // replaced as a whole by the next load.
    std::vector<param_range> pick;  // the last list built for picking
    // Tells a loaded list that happens to be empty from no list at all.
    bool pick_loaded = false;
    double interval[3] = {0.0, 1.0, 1.0};  // start, end and span of the kept interval
};
// Initialised at compile time, so it is usable from start-up code whatever the order in which
// other files are initialised.
constinit ParamRangeState param_range_state;
}  // namespace

void range_param_interval_set(const double* params) {
    param_range_state.interval[0] = params[0];
    param_range_state.interval[1] = params[1];
    param_range_state.interval[2] = params[1] - params[0];
}

// Points at the kept array itself, not at a copy: the next entity_param_ranges_build changes the
// values behind it.
const double* range_param_interval() {
    return param_range_state.interval;
}

std::vector<param_range> entity_param_ranges_under(entity_tag entity, entity_tag key,
                                                   const std::int32_t pen[3],
                                                   const double* params) {
    entity = instance_definition_resolve(entity);
    const std::int32_t filter[4] = {pen[0], pen[1], pen[2], RANGE_NO_SENSE};
    std::vector<param_range> list = entity_param_ranges_build(entity, key, params, filter);
    // An override colour replaces the colour of every piece, the gaps filled from the pen
    // included, while style and weight stay as they were merged.
    if (entity_uses_override_colour(&entity) != 0)
        for (param_range& range : list) range.colour = override_colour_get_alt();
    return list;
}

// The look the visibility walk found for its entity: what fills the gaps of the walk's ranges.
static std::array<std::int32_t, 3> visible_walk_pen() {
    // Returned by value. The array is a temporary in the callers' expressions and lives until the
    // call it is passed to has returned, so its data pointer is valid there.
    const walk_properties& walked = visible_walk_properties();
    return {walked.colour, walked.style, walked.weight};
}

std::vector<param_range> entity_param_ranges_get(entity_tag entity, const double* params) {
    return entity_param_ranges_under(entity, visible_walk_key(), visible_walk_pen().data(),
                                     params);
}

void pick_param_ranges_load(const entity_tag* entity, const double* params,
                            std::int32_t* count_out) {
    pick_param_ranges_load_under(entity, visible_walk_key(), visible_walk_pen().data(), params,
                                 count_out);
}

void pick_param_ranges_load_under(const entity_tag* entity, entity_tag key,
                                  const std::int32_t pen[3], const double* params,
                                  std::int32_t* count_out) {
    // The old list goes before the new one is built, so a build that fails leaves nothing loaded
    // instead of the ranges of an earlier entity.
    pick_param_ranges_free();
    param_range_state.pick = entity_param_ranges_under(*entity, key, pen, params);
    param_range_state.pick_loaded = true;
    *count_out = static_cast<std::int32_t>(param_range_state.pick.size());
}

std::int32_t pick_param_range_get(const std::int32_t* index, double* params_out,
                                  std::int32_t* colour_out, std::int32_t* style_out,
                                  std::int32_t* weight_out) {
    const std::vector<param_range>& list = param_range_state.pick;
    // The index counts from 1, so 1 reads the first element and the size of the list is the last
    // valid value.
    if (!param_range_state.pick_loaded || *index < 1 ||
        *index > static_cast<std::int32_t>(list.size()))
        report_error(__FILE__, __LINE__, "pick range %d of %zu", *index, list.size());
    const param_range& range = list[static_cast<std::size_t>(*index - 1)];
    params_out[0] = range.start;
    params_out[1] = range.end;
    *colour_out = range.colour;
    *style_out = range.style;
    *weight_out = range.weight;
    // Answers 0 for style 0, the style that range_mark_whole applies, and 1 for any other; the
    // outputs are filled in both cases.
    return range.style != 0 ? 1 : 0;
}

void pick_param_ranges_free() {
    // Clearing alone keeps the capacity; the request to shrink that follows is what lets the
    // memory go.
    param_range_state.pick.clear();
    param_range_state.pick.shrink_to_fit();
    param_range_state.pick_loaded = false;
}

std::vector<param_range> range_param_ranges_text(entity_tag entity, entity_tag view, bool whole) {
    entity = instance_definition_resolve(entity);
    // The entity's own look serves as the filter, so inherit values and gaps come out as the
    // colour, style and weight the entity has itself.
    walk_properties own{};
    walk_properties_read(entity, &own);
    const std::int32_t filter[4] = {own.colour, own.style, own.weight, RANGE_NO_SENSE};
    double params[2] = {0.0, 1.0};
    // Without this the ranges are reported on the normalised scale 0 to 1; with it they are in the
    // entity's own parameters.
    if (whole) range_entity_param_interval(entity, params);
    return entity_param_ranges_build(entity, view, params, filter);
}
