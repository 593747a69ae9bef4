// Display marking, update queues and selection of instances: the walk over an instance's shown
// occurrences, which queues them for a display update; the marked state (entity property 31,
// drawn in the override colour) of occurrences, of the annotation entities that refer to them and
// of the instances of the current second container; and the selection of instance subtrees into
// working set 2.
#include <vector>

#include "access/access.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "graphics/display/viewing.h"
#include "occurrence/engine_inner.h"
#include "occurrence/instance_display.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"
#include "services/shared/model_services.h"

namespace {
// The references by which annotation entities refer to an entity: the marking walk follows the
// first three, the hidden-reference test the second three.
constexpr attribute_key MARKING_KEYS[] = {0x3C016BE1u, 0x24010261u, 0x34015321u};
constexpr attribute_key HIDDEN_REFERENCE_KEYS[] = {0x1C056BE3u, 0x04030263u, 0x14035323u};
constexpr std::int32_t CODE_MARKED = 31;
// Types the marking walk passes over, and the types a container rewrite leaves unmarked.
constexpr std::int32_t TYPE_IGNORED_A = CLASS_MEMBER_CURVE.value;
constexpr std::int32_t TYPE_IGNORED_B = CLASS_PARAMETRIC_CURVE.value;
constexpr std::int32_t TYPE_UNMARKED_A = CLASS_MODEL_RECORD.value;
constexpr std::int32_t TYPE_UNMARKED_B = CLASS_VIEW_MARKER.value;
constexpr std::int32_t WORKING_SET_SELECTED = 2;
// The two lowest bits of an entity status form one number from 0 to 3, so a status is masked first
// and then compared with STATE_OPEN or STATE_COMPLETE; testing a single bit would confuse 2 with
// 3.
constexpr std::uint16_t STATE_MASK = 3;
constexpr std::uint16_t STATE_OPEN = 2;
constexpr std::uint16_t STATE_COMPLETE = 3;
constexpr std::uint16_t DISPLAY_HELD = 1u << 6;
// Annotations refer to annotations at most this deep; a damaged chain cannot loop.
constexpr std::int32_t REFERENCE_DEPTH_LIMIT = 64;
constexpr std::int32_t SLOT_LIMIT = SLOT_TYPE_LIMIT;

struct DisplayMarks {
    instance_select_hook_fn select_hooks[2] = {nullptr, nullptr};  // with flag 0 and flag 1
    void* select_users[2] = {nullptr, nullptr};
};
// With constinit the hook table has its null values before any code runs, so a hook set early
// during start-up is not overwritten by a later initialisation.
constinit DisplayMarks display_marks;
}  // namespace

using occurrence_engine::handle_of;
using occurrence_engine::is_instance;
using occurrence_engine::is_loaded;
using occurrence_engine::of_class;

// ---- Small readers ------------------------------------------------------------------------------

static std::vector<std::uint32_t> mark_references_of(std::uint32_t tag, attribute_key key) {
    std::vector<std::uint32_t> found;
    entity_tag holder = tag;
    // Rows are numbered from 1 and read one at a time. Rows that yield no reference are left out,
    // so the result can be shorter than the row count.
    const std::int32_t rows = attr_value_count(&holder, &key);
    const std::int32_t one = 1;
    for (std::int32_t row = 1; row <= rows; ++row) {
        entity_tag reference = 0;
        attr_get_ref_rows(&holder, &key, &row, &one, &reference);
        if (reference != 0) found.push_back(reference);
    }
    return found;
}

// Something that is not a proxy occurrence counts as not hidden; the hidden bit is read only after
// the proxy test has passed.
static bool occurrence_hidden(std::uint32_t tag) {
    const persistent_object* object = tag == 0 ? nullptr : occurrence_object(tag);
    return is_proxy_object(object) != 0 && (entity_record_status(object) & OCCURRENCE_HIDDEN) != 0;
}

static bool is_compound(std::uint32_t tag) {
    return entity_type(tag) == CLASS_COMPOUND.value;
}

// Callers compare the result directly with 0 or 1, so marks have to be written as exactly these
// two values.
static std::int32_t marked_get(std::uint32_t tag) {
    return entity_override_flag(tag);
}

static void marked_set(std::uint32_t tag, std::int32_t value) {
    entity_tag entity = tag;
    const std::int32_t code = CODE_MARKED;
    property_values values{};
    values.second_value = value;
    entity_set_property(&entity, &code, &values);
}

// The members a compound entity reaches through its reference lists.
static void members_collect(std::uint32_t member, void* user) {
    static_cast<std::vector<std::uint32_t>*>(user)->push_back(member);
}
// The members are collected completely before the caller handles the first one, so marking and
// queueing do not happen while the reference lists are being walked.
static std::vector<std::uint32_t> compound_members(std::uint32_t tag) {
    std::vector<std::uint32_t> members;
    ref_tree_walk({tag, members_collect, &members});
    return members;
}

static void queue(std::uint32_t tag) {
    update_queue_add(&tag);
}

// Used where a handle must name an instance: anything else ends in an error report, and the
// callers go on without a test of their own. Where other objects may turn up, is_instance is used
// instead.
static persistent_object* instance_checked(std::uint32_t handle) {
    persistent_object* instance = handle == 0 ? nullptr : occurrence_object(handle);
    if (!is_instance(instance))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u is no instance", handle);
    return instance;
}

// A null instance simply gives false, so callers may pass the result of a lookup directly.
bool instance_container_is_current_second(persistent_object* instance) {
    return instance != nullptr && object_container(instance) == current_second();
}

// Decides by type which entities container_marks_rewrite may mark. A coordinate system is left out
// when its subtype is 1 or its property kind is 1; types not named here are accepted.
bool marked_type_filter(const marked_type_record& record) {
    switch (record.type) {
        case TYPE_UNMARKED_A:
        case TYPE_UNMARKED_B:
        case CLASS_VIEW.value:
            return false;
        case CLASS_COORDINATE_SYSTEM.value: {
            if (record.subtype == 1) return false;
            const std::uint32_t tag = record.tag;
            return entprop_kind_get(&tag) != 1;
        }
        default:
            return true;
    }
}

// ---- Hidden references and the marks of annotations --------------------------------------------

static bool refers_hidden(std::uint32_t tag, std::int32_t depth) {
    // Depths 0 to 63 are examined; at 64 the chain is cut and counts as not hidden. Two notes that
    // refer to each other therefore still come to an end.
    if (depth >= REFERENCE_DEPTH_LIMIT) return false;
    for (const attribute_key key : HIDDEN_REFERENCE_KEYS)
        for (const std::uint32_t reference : mark_references_of(tag, key)) {
            if (occurrence_hidden(reference)) return true;
            // Only notes are followed further. If note A refers to note B and B to a hidden
            // occurrence, A finds nothing at depth 0, B finds the occurrence at depth 1, and both
            // answer true.
            if (entity_type(reference) == CLASS_NOTE.value && refers_hidden(reference, depth + 1))
                return true;
        }
    return false;
}

bool entity_refers_hidden(std::uint32_t tag) {
    return refers_hidden(tag, 0);
}

// Sets or clears the mark from the entity's present situation. The value is written without
// comparing it with the old one, and nothing is queued for display here.
void entity_mark_from_context(std::uint32_t tag) {
    const bool marked = third_in_current_container(tag) != 0 || entity_refers_hidden(tag);
    marked_set(tag, marked ? 1 : 0);
}
void entity_mark_from_context_ref(const std::uint32_t* tag) {
    entity_mark_from_context(*tag);
}

// The mark of one referring annotation in mode 2: set when the occurrence it shows, or the one its
// forward link reaches, is hidden, or when it refers to a hidden occurrence.
static bool annotation_shows_hidden(std::uint32_t annotation, std::uint32_t occurrence) {
    if (occurrence_hidden(occurrence)) return true;
    // The result of following the link is not tested; when nothing is stored, linked keeps the
    // value 0, which occurrence_hidden treats as having no object.
    entity_tag linked = 0;
    entity_tag self = annotation;
    const std::int32_t forward = 1;
    (void)entity_link_follow(&self, &linked, &forward);
    return occurrence_hidden(linked) || entity_refers_hidden(annotation);
}

// Mode 1 clears the marks of the annotations referring to an entity, mode 2 works each one out
// from hidden occurrences, and mode 3 sets them. Referrers of notes are handled in turn, so a
// whole chain of annotations is brought up to date.
static void annotation_marks_at(const annotation_marks_request& request, std::int32_t depth) {
    if (request.mode < 1 || request.mode > 3)
        report_error(__FILE__, __LINE__, "mark mode %d for %u", request.mode, request.tag);
    if (depth >= REFERENCE_DEPTH_LIMIT) return;
    for (const attribute_key key : MARKING_KEYS)
        for (const std::uint32_t referrer : mark_references_of(request.tag, key)) {
            // Referrers that are not loaded or not complete are skipped before their type is
            // examined, so they cannot cause the type error below.
            if (!is_loaded(occurrence_object(referrer)) ||
                (entity_status(referrer) & STATE_MASK) != STATE_COMPLETE)
                continue;
            const std::int32_t type = entity_type(referrer);
            if (type == TYPE_IGNORED_A || type == TYPE_IGNORED_B) continue;
            // The note's own referrers are done before the note itself. The occurrence is passed
            // on unchanged, so mode 2 judges an annotation deep in the chain against the
            // occurrence the update began with. Any type other than a note or a dimension is an
            // error at this point.
            if (type == CLASS_NOTE.value)
                annotation_marks_at({referrer, request.occurrence, request.mode, request.queue},
                                    depth + 1);
            else if (type != CLASS_DIMENSION.value)
                report_error(__FILE__, __LINE__, "entity %u of type %d refers to %u under key %#x",
                             referrer, type, request.tag, key);
            const bool marked =
                request.mode == 3 ||
                (request.mode == 2 && annotation_shows_hidden(referrer, request.occurrence));
            // The property is written only when it changes, but queueing does not depend on that:
            // an annotation that keeps its mark is still drawn again if asked for.
            if (marked_get(referrer) != (marked ? 1 : 0)) marked_set(referrer, marked ? 1 : 0);
            // Annotations in other containers are marked but not queued.
            if (request.queue != 0 && handle_container(referrer) == current_second())
                queue(referrer);
        }
}

void annotation_marks_update(const annotation_marks_request& request) {
    annotation_marks_at(request, 0);
}

// Works in mode 2 without queueing annotations. For a compound each member is updated as an
// occurrence of its own, and flag adds to the queue those members that are compounds of subtype 0
// or 2. A nonzero flush ends with the interrupt check.
void occurrence_mark_update(std::uint32_t tag, std::int32_t flag, std::int32_t flush) {
    annotation_marks_update({tag, tag, 2, 0});
    if (is_compound(tag))
        for (const std::uint32_t member : compound_members(tag)) {
            annotation_marks_update({member, member, 2, 0});
            const std::int32_t subtype = entity_subtype(member);
            if (flag != 0 && is_compound(member) && (subtype == 0 || subtype == 2)) queue(member);
        }
    if (flush != 0) (void)call_interrupt_check();
}

// Passes the marks on to the annotations of every proxy of one instance. An object that is no
// instance is ignored without an error, and children are left to the caller.
void instance_proxies_mark_update(persistent_object* instance, std::int32_t flag,
                                  std::int32_t flush) {
    if (!is_instance(instance)) return;
    // The queue request counts only for instances in the current second container; for others the
    // marks are updated without a redraw.
    const std::int32_t queue_flag = instance_container_is_current_second(instance) ? flush : 0;
    const std::uint32_t root = handle_of(occurrence_engine::root_of(instance));
    // A marked root outweighs the flag: all annotations are then marked in mode 3. Otherwise flag
    // 1 selects mode 2 and flag 0 selects mode 1. The root's own mark must therefore be written
    // before this runs.
    const std::int32_t mode = marked_get(root) != 0 ? 3 : flag != 0 ? 2 : 1;
    for (persistent_object* proxy = object_at(object_word(instance, INSTANCE_WORD_FIRST_PROXY));
         proxy != nullptr; proxy = object_at(object_word(proxy, PROXY_WORD_NEXT))) {
        const std::uint32_t handle = handle_of(proxy);
        annotation_marks_update({handle, handle, mode, queue_flag});
        if (is_compound(handle))
            for (const std::uint32_t member : compound_members(handle))
                annotation_marks_update({member, member, mode, queue_flag});
    }
}

// ---- The walk over an instance's shown occurrences ---------------------------------------------

// Calls visit(type, member) for every member of the instance's slot sets of the walked types (the
// types with display properties), slot by slot.
template <typename Visit>
static void walked_slot_members(persistent_object* instance, Visit&& visit) {
    for (std::int32_t slot = 0; slot < SLOT_LIMIT; ++slot) {
        const std::int32_t type = slot_type(slot);
        // A negative type marks the end of the slots in use, so the loop normally stops before
        // SLOT_LIMIT.
        if (type < 0) break;
        if ((entity_type_flag_word(type) & TYPE_FLAG_PROPERTY_CLASS) == 0) continue;
        persistent_object* set = slot_set_of(instance, type);
        if (set == nullptr) continue;
        // The next member is found from the current one, so a visitor must not take the current
        // member out of the set.
        for (persistent_object* member = objset_next_after(set, nullptr); member != nullptr;
             member = objset_next_after(set, member))
            visit(type, member);
    }
}

namespace {
// Carries the caller's visitor through the walks, together with the value of its latest call,
// which becomes the result of the whole walk.
struct EntityVisit {
    instance_entity_visit_fn visit;
    void* user;
    std::int32_t last;
};
}  // namespace

static void reference_visit(std::uint32_t tag, void* user) {
    auto* walk = static_cast<EntityVisit*>(user);
    walk->last = walk->visit(tag, walk->user);
}
// The user pointer must be an EntityVisit, because reference_visit casts it to one for each entity
// reached.
static void compound_walk_visit(std::uint32_t tag, void* user) {
    ref_tree_walk({tag, reference_visit, user});
}

// Declared ahead of its definition because entities_visit compares the visitor with it to
// recognise a marking walk.
static std::int32_t mark_visit(std::uint32_t tag, void* user);

// A member of a slot set that the walk shows: its target is loaded, it is complete and not hidden.
static bool member_shown(persistent_object* member) {
    // The target is checked first: an occurrence whose target is not loaded is not shown, whatever
    // its own status says.
    if (!is_loaded(occurrence_object(proxy_target_of_object(member)))) return false;
    const std::uint32_t handle = handle_of(member);
    return (entity_status(handle) & STATE_MASK) == STATE_COMPLETE && !occurrence_hidden(handle);
}

// Visits the shown occurrences of an instance, then the instance, then its children in the same
// way. For R with child C the order is occurrences of R, R, occurrences of C, C. The visitor's
// return value does not end the walk; the last one is handed back.
static std::int32_t entities_visit(persistent_object* instance, EntityVisit* walk,
                                   std::int32_t recurse, std::int32_t use_copies) {
    // A stop bit ends the descent only for mark_visit. The instance itself and its occurrences are
    // still visited, and other visitors ignore the bit.
    if (recurse != 0 && walk->visit == mark_visit &&
        (instance_flag_word(handle_of(instance)) & INSTANCE_FLAG_MARK_STOP) != 0)
        recurse = 0;
    walked_slot_members(instance, [&](std::int32_t type, persistent_object* member) {
        if (!member_shown(member)) return;
        const std::uint32_t handle = handle_of(member);
        if (type != CLASS_COMPOUND.value) {
            walk->last = walk->visit(handle, walk->user);
            return;
        }
        // A compound takes part only when its target has subtype 0; otherwise neither the compound
        // nor its members are visited.
        if (entity_subtype(proxy_target_of_object(member)) != 0) return;
        walk->last = walk->visit(handle, walk->user);
        // With use_copies equal to 1, an occurrence that is not a copy is walked through
        // occurrence_visit; copies, and all compounds under any other setting, are walked
        // directly.
        if (is_copy_occurrence_handle(handle) != 0 || use_copies != 1)
            compound_walk_visit(handle, walk);
        else
            occurrence_visit(handle, compound_walk_visit, walk);
    });
    walk->last = walk->visit(handle_of(instance), walk->user);
    if (recurse != 0)
        for (persistent_object* child = occurrence_engine::child_after(instance, nullptr);
             child != nullptr; child = occurrence_engine::child_after(instance, child))
            (void)entities_visit(child, walk, recurse, use_copies);
    return walk->last;
}

// Starts the result at 0 and returns what the visitor gave for the last entity, so a visitor that
// returns a constant makes the result meaningless to the caller.
std::int32_t instance_entities_visit(persistent_object* instance, instance_entity_visit_fn visit,
                                     void* user, std::int32_t recurse, std::int32_t use_copies) {
    EntityVisit walk{visit, user, 0};
    return entities_visit(instance, &walk, recurse, use_copies);
}

// ---- Update queues -----------------------------------------------------------------------------

static std::int32_t queue_visit(std::uint32_t tag, void*) {
    queue(tag);
    return 0;
}
// Also queues the members of a subtype 0 compound at each visited tag, and does so before queueing
// the compound itself.
static std::int32_t queue_deep_visit(std::uint32_t tag, void*) {
    if (is_compound(tag) && entity_subtype(tag) == 0)
        for (const std::uint32_t member : compound_members(tag)) queue(member);
    queue(tag);
    return 0;
}

// With recurse 0 the instance and its own occurrences are queued; otherwise the instances below it
// follow. The queue is not flushed here, so several calls can share one flush.
void instance_queue_update(std::uint32_t instance, std::int32_t recurse) {
    (void)instance_entities_visit(instance_checked(instance), queue_visit, nullptr, recurse, 0);
}

void instance_queue_update_deep(std::uint32_t instance, std::int32_t recurse) {
    (void)instance_entities_visit(instance_checked(instance), queue_deep_visit, nullptr, recurse,
                                  0);
}

// Instances of the record outside the current second container are skipped. The flush comes once,
// after all subtrees are queued, not once per instance.
void placement_record_queue_update(std::uint32_t record) {
    (void)occurrence_engine::placement_record_checked(record);
    std::int32_t count = 0;
    std::uint32_t* instances = placement_record_instances(record, &count);
    for (std::int32_t k = 0; k < count; ++k)
        if (instance_container_is_current_second(occurrence_object(instances[k])))
            instance_queue_update(instances[k], 1);
    mem_free(instances);
    update_queue_flush();
}

// Unlike placement_record_queue_update, this takes instances from any container and ends with the
// interrupt check instead of a flush. Attached members that are not instances are passed over.
void attached_instances_queue_update(std::uint32_t tag) {
    std::int32_t count = 0;
    std::uint32_t* members = nullptr;
    members_of(tag, &count, &members);
    for (std::int32_t k = 0; k < count; ++k)
        if (is_instance_handle(members[k]) != 0) instance_queue_update(members[k], 1);
    mem_free(members);
    (void)call_interrupt_check();
}

// ---- Marking instances --------------------------------------------------------------------------

// The mark walk: each shown occurrence and instance is drawn marked (user non-null) or unmarked.
static std::int32_t mark_visit(std::uint32_t tag, void* user) {
    if (user != nullptr)
        entity_mark_draw(&tag);
    else
        entity_unmark_draw(&tag);
    return 0;
}

// Marks or unmarks one instance's tree: a mark walk stops below an instance whose stop bit is
// set; an unmark walk clears the bit on the instances it reaches.
static void instance_mark(persistent_object* instance, std::int32_t mark, std::int32_t recurse) {
    // Only the address is used: mark_visit tests its user pointer for null and does not read the
    // value.
    static std::int32_t marking = 1;
    // The bits must be cleared before the walk below. Unmarking uses mark_visit too, so a bit
    // still set would stop the walk at that instance and leave everything under it drawn as
    // marked.
    if (mark == 0) {
        std::vector<persistent_object*> pending{instance};
        while (!pending.empty()) {
            persistent_object* at = pending.back();
            pending.pop_back();
            const std::uint32_t handle = handle_of(at);
            const std::int32_t word = instance_flag_word(handle);
            if ((word & INSTANCE_FLAG_MARK_STOP) != 0)
                instance_flag_word_set(handle, word & ~INSTANCE_FLAG_MARK_STOP);
            // Without recursion only the given instance loses its bit, which matches the walk
            // below that then visits this instance alone.
            if (recurse == 0) break;
            const std::vector<persistent_object*> children = occurrence_engine::children_of(at);
            pending.insert(pending.end(), children.begin(), children.end());
        }
    }
    (void)instance_entities_visit(instance, mark_visit, mark != 0 ? &marking : nullptr, recurse, 0);
    instance_notify_mark(instance, mark != 0 ? 1 : 0);
}

// A placement record stands for all of its instances, and each one is marked with its tree if
// recurse is set. Any other handle must be an instance, or instance_checked reports it.
void instance_views_mark(std::uint32_t occurrence, std::int32_t mark, std::int32_t recurse) {
    persistent_object* object = occurrence == 0 ? nullptr : occurrence_object(occurrence);
    if (occurrence_engine::is_placement_record(object)) {
        std::int32_t count = 0;
        std::uint32_t* instances = placement_record_instances(occurrence, &count);
        for (std::int32_t k = 0; k < count; ++k)
            instance_mark(occurrence_object(instances[k]), mark, recurse);
        mem_free(instances);
        return;
    }
    instance_mark(instance_checked(occurrence), mark, recurse);
}

// ---- Instances in views ------------------------------------------------------------------------

// A view is named by its view entity, or by a slot of the display pipeline bound to one. A batch
// run opens no view, so these routines are reached only with a view of a model's own settings; the
// display pipeline redraws what the update queue holds in every view, so drawing or writing an
// instance for a view queues its shown occurrences.

// The instance an entity stands for: an instance, or the instance that owns an occurrence.
static persistent_object* instance_referred(std::uint32_t tag) {
    persistent_object* object = tag == 0 ? nullptr : occurrence_object(tag);
    // An occurrence is replaced by the instance that owns it. The test is repeated afterwards, so
    // an occurrence without a usable instance is reported as well.
    if (!is_instance(object) && is_proxy_object(object) != 0)
        object = proxy_instance_object(object);
    if (!is_instance(object))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u refers to no instance", tag);
    return object;
}

// The view entity: the given one, else the one the slot is bound to; no view is an error.
static std::int32_t view_of(const instance_view_request& request) {
    // The slot is read only when the given view is 0. The callers drop the result; they call this
    // for the error that a missing view raises.
    const std::int32_t view =
        *request.view_id != 0 ? *request.view_id : view_binding_word_get(*request.slot);
    if (view == 0)
        report_error(__FILE__, __LINE__, "no view to show instance %u in (slot %d)",
                     *request.entity, *request.slot);
    return view;
}

// The entity is resolved before the view is checked, so a bad entity is reported first. Then the
// whole subtree is queued, with no redraw limited to that view.
void instance_view_draw(const instance_view_request& request) {
    persistent_object* instance = instance_referred(*request.entity);
    (void)view_of(request);
    (void)instance_entities_visit(instance, queue_visit, nullptr, 1, 0);
}

// Mode 1 marks and every other value unmarks. The whole subtree takes part, subject to the stop
// bits that instance_mark handles.
void instance_view_mark(const instance_view_request& request) {
    persistent_object* instance = instance_referred(*request.entity);
    (void)view_of(request);
    instance_mark(instance, *request.mode == 1 ? 1 : 0, 1);
}

// Element 0 of views is the count and the slots follow it: {2, 5, 7} handles slots 5 and 7. A
// count of 0 does nothing beyond checking the tag.
void instance_views_write(std::uint32_t tag, const std::int32_t* views) {
    if (tag == 0 || occurrence_object(tag) == nullptr)
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u has no object", tag);
    for (std::int32_t k = 1; k <= views[0]; ++k) {
        const auto view = static_cast<std::uint32_t>(view_binding_word_get(views[k]));
        // When the slot has no view, the view has no use, or the use has no matching occurrence,
        // the given tag itself is queued, so a slot in the list is not passed over.
        const std::uint32_t use = view == 0 ? 0 : class60_ref_get(view);
        std::uint32_t mapped = use == 0 ? tag : occurrence_in_use(use, tag);
        if (mapped == 0) mapped = tag;
        persistent_object* object = occurrence_object(mapped);
        if (is_instance(object)) {
            (void)instance_entities_visit(object, queue_visit, nullptr, 1, 0);
        } else if (is_compound(mapped) && entity_subtype(mapped) == 0) {
            // The visitor is wrapped by hand because compound_walk_visit expects an EntityVisit.
            // This queues the members; the compound itself is queued after the branches.
            EntityVisit walk{queue_visit, nullptr, 0};
            compound_walk_visit(mapped, &walk);
        }
        queue(mapped);
    }
}

// ---- Marks of a container ----------------------------------------------------------------------

namespace {
// What instance_marks_apply collects while it walks a tree.
struct MarksWalk {
    std::uint32_t except;  // the instance whose subtree is unmarked
    // False unmarks the whole tree; the excepted instance then makes no difference.
    bool on;
    bool draw;
    // Writes each instance's mark even when it already has the wanted value, which also brings its
    // members into the collected list when draw is set.
    bool all;
    std::vector<std::uint32_t> collected;  // shown members of instances whose mark was written
};
}  // namespace

// Similar to member_shown, but here the status is taken from the target and not from the
// occurrence. The handles are kept in the walk and queued by container_marks_rewrite once every
// tree has its marks.
static void shown_members_collect(persistent_object* instance, MarksWalk* walk) {
    walked_slot_members(instance, [&](std::int32_t type, persistent_object* member) {
        const std::uint32_t target = proxy_target_of_object(member);
        if (!is_loaded(occurrence_object(target))) return;
        const std::uint16_t status = entity_status(target);
        // An open target is passed over unless its display is held: status 2 is skipped, while 66,
        // which is 64 plus 2, is kept, and so is 3.
        if ((status & STATE_MASK) == STATE_OPEN && (status & DISPLAY_HELD) == 0) return;
        const std::uint32_t handle = handle_of(member);
        if (occurrence_hidden(handle)) return;
        if (type == CLASS_COMPOUND.value && entity_subtype(target) != 0) return;
        walk->collected.push_back(handle);
    });
}

// An instance is excepted when it is the excepted instance or a copy of it.
static bool excepted(persistent_object* instance, std::uint32_t except) {
    const std::uint32_t handle = handle_of(instance);
    // An except value of 0 means there is no exception; without this test an instance whose source
    // is 0 would match it.
    return except != 0 && (handle == except || occurrence_source(handle) == except);
}

// Goes through the tree with its own stack. If marking is on and the excepted instance T has a
// child C, the instances outside get 1 while T and C get 0, because under_except is handed down.
static void instance_marks_apply(persistent_object* top, MarksWalk* walk) {
    struct Pending {
        persistent_object* instance;
        bool under_except;
    };
    std::vector<Pending> pending{{top, false}};
    while (!pending.empty()) {
        const Pending at = pending.back();
        pending.pop_back();
        const bool unmarked = at.under_except || excepted(at.instance, walk->except);
        const std::int32_t value = walk->on && !unmarked ? 1 : 0;
        const std::uint32_t handle = handle_of(at.instance);
        // An unchanged mark is neither rewritten nor collected for drawing unless all is set.
        if (walk->all || marked_get(handle) != value) {
            marked_set(handle, value);
            if (walk->draw) shown_members_collect(at.instance, walk);
        }
        // This runs for every instance, changed or not, since annotations can need an update on
        // their own. The instance's mark is written before it, and top comes first in the walk,
        // because the call reads the root's mark.
        instance_proxies_mark_update(at.instance, 1, walk->draw ? 1 : 0);
        const std::vector<persistent_object*> children =
            occurrence_engine::children_of(at.instance);
        // The stack gives back the last entry first, so children are pushed in reverse: for A and
        // B, A and everything under it are handled before B.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back({*child, unmarked});
    }
}

// Writes the marks of the current second container in two parts, first its own entities and then
// the instance trees of its definition. A nonzero instances value marks, 0 unmarks; draw queues
// the changes, and all rewrites marks that are already right.
void container_marks_rewrite(std::int32_t instances, std::int32_t draw, std::int32_t all) {
    const std::uint32_t second = current_second();
    const std::uint32_t record = container_record_handle(second);
    persistent_object* definition = definition_of_container(second);
    persistent_object* root =
        definition == nullptr ? nullptr : object_at(object_word(definition, DEFINITION_WORD_ROOT));
    const std::uint32_t third = current_third();
    // Marking needs a third tag that is an instance and does not show the second container's own
    // definition; otherwise nothing is done. Unmarking skips this test, so marks can be removed
    // after the third tag is gone.
    if (instances != 0 && (third == 0 || is_instance_handle(third) == 0 ||
                           (definition != nullptr && proxy_target(third) == handle_of(definition))))
        return;
    if (record != 0)
        for (entity_tag tag = 0;
             container_next_entity(record, static_cast<std::int32_t>(TYPE_FLAG_PROPERTY_CLASS),
                                   &tag) != 0 &&
             tag != 0;) {
            const std::int32_t type = entity_type(tag);
            const std::int32_t subtype = entity_subtype(tag);
            if (!marked_type_filter({tag, type, subtype})) continue;
            if ((entity_status(tag) & STATE_MASK) != STATE_COMPLETE) continue;
            // Dimensions and compounds of nonzero subtype are not written by this loop.
            if (type == CLASS_DIMENSION.value || (type == CLASS_COMPOUND.value && subtype != 0)) continue;
            const std::int32_t value = instances != 0 ? 1 : 0;
            // Skipping an unchanged mark also skips the queue, so with all equal to 0 only changed
            // entities are drawn again.
            if (all == 0 && marked_get(tag) == value) continue;
            marked_set(tag, value);
            if (draw != 0) queue(tag);
        }
    if (root != nullptr) {
        // The third instance and everything below it stay unmarked while the rest is marked. When
        // unmarking, the exception is 0 and the whole tree gets 0.
        MarksWalk walk{instances != 0 ? third : 0, instances != 0, draw != 0, all != 0, {}};
        // The copied trees of the definition's uses go through the same walk as the main tree, and
        // all share one collected list.
        for (persistent_object* use = definition_use_next_object(definition, nullptr);
             use != nullptr; use = definition_use_next_object(definition, use))
            if (persistent_object* copy_root = object_at(definition_use_copy_root(use)))
                instance_marks_apply(copy_root, &walk);
        instance_marks_apply(root, &walk);
        for (const std::uint32_t handle : walk.collected) queue(handle);
    }
    if (draw == 0) return;
    // Each instance is queued without recursion, since this loop goes through the instances itself
    // and a recursive call would queue lower ones again.
    std::uint32_t instance = 0;
    for (current_occurrence_first_of_type(CLASS_INSTANCE.value, &instance); instance != 0;
         occurrence_next_of_type(&instance))
        instance_queue_update(instance, 0);
    (void)call_interrupt_check();
}

// The session's entry when the in-context flag of the second current container changes (or
// stays set while the third tag changes): its entities and the occurrences of its tree are marked
// (flag 1) or unmarked (flag 0) and drawn again, only where the mark changes.
void context_occurrences_update(std::uint8_t flag, std::int32_t draw, std::int32_t all) {
    container_marks_rewrite(flag, draw, all);
}

// ---- Selection of subtrees ---------------------------------------------------------------------

void instance_select_hooks_set(instance_select_hook_fn with_flag_0, void* user_0,
                               instance_select_hook_fn with_flag_1, void* user_1) {
    display_marks.select_hooks[0] = with_flag_0;
    display_marks.select_users[0] = user_0;
    display_marks.select_hooks[1] = with_flag_1;
    display_marks.select_users[1] = user_1;
}

// Fills working set 2 with the chosen instances, calls the hook for the flag while the set is
// filled, then empties it and selects the previous set again. Both a normal end and an error
// restore the caller's working set.
void instance_subtrees_select(std::uint32_t handle, std::int32_t flag,
                              instance_select_filter_fn filter, void* user) {
    persistent_object* instance = instance_checked(handle);
    // A topmost instance with flag 0 loses its mark. Without a filter that is all that happens,
    // and no hook is called; with one, the search below still runs.
    if (instance_parent_handle(handle) == 0 && flag == 0) {
        if (marked_get(handle) != 0) marked_set(handle, 0);
        if (filter == nullptr) return;
    }
    const std::int32_t previous = set_select(WORKING_SET_SELECTED);
    bool started = false;
    // An error in the filter or the hook is held back here, so that the working set can be put in
    // order before the error goes on.
    const bool finished = guard_jump([&] {
        // This leaves only the guarded block and counts as a normal end, so the previous set is
        // still selected again below.
        if (!instance_container_is_current_second(instance)) return;
        (void)set_begin();
        // Tells the code after the block whether a begun set still has to be cleared; it goes back
        // to false once the normal path has cleared it.
        started = true;
        std::vector<persistent_object*> pending{instance};
        while (!pending.empty()) {
            persistent_object* at = pending.back();
            pending.pop_back();
            const std::uint32_t at_handle = handle_of(at);
            // Without a filter the first instance is taken and the search ends. With one, a
            // topmost instance is not offered to it, and an accepted instance hides its subtree:
            // if R has A and B, and the filter takes B and A's child A1, the set holds A1 and B.
            if (filter == nullptr ||
                (instance_parent_handle(at_handle) != 0 && filter(at_handle, user))) {
                set_member_add(at_handle);
                continue;
            }
            const std::vector<persistent_object*> children = occurrence_engine::children_of(at);
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
        const std::int32_t which = flag != 0 ? 1 : 0;
        // The hook must run before set_clear, because the selection exists only until then. A
        // missing hook leaves the selection without effect.
        if (display_marks.select_hooks[which] != nullptr)
            display_marks.select_hooks[which](display_marks.select_users[which]);
        set_clear();
        started = false;
    });
    if (!finished && started) set_clear();
    (void)set_select(previous);
    // The error is raised again last, after the set is cleared and the previous one selected,
    // since nothing after this call would run.
    if (!finished) error_reraise();
}
