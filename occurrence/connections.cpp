// Connection sets and items, the seven class operations of their reference ends, the conversion of
// items of the older form, the re-resolution after a restore, and the placements that connections
// reach. A set hangs its handle on every handle its items refer to, so that a set is found from
// what it refers to.
#include "occurrence/connections.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "app/nodes.h"
#include "archive/restore.h"
#include "entitydb/attachments.h"
#include "entitydb/resolve.h"
#include "entitydb/worksets.h"
#include "objdb/link_node_resolve.h"
#include "objdb/objdb.h"
#include "occurrence/assembly_inner.h"
#include "occurrence/engine_inner.h"
#include "occurrence/patterns.h"
#include "occurrence/variants.h"
#include "runtime/heap.h"
#include "runtime/msgcode.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

using namespace occurrence_assembly;

namespace {

// Indexed by ref_end_op, as are connection_state.ops and the table of bodies in
// register_named_definitions. The three must keep the order of the enumerators, or an operation
// runs the body of another one.
constexpr const char* OP_NAMES[static_cast<int>(ref_end_op::count)] = {
    "connection end detach all", "connection end detach handle", "connection end init",
    "connection end set",        "connection end refresh",       "connection end refers to",
    "connection end rebuild"};
// An entity whose status holds this bit is being changed and is not split again.
constexpr std::uint16_t STATUS_MARKED = 4;

// ops holds the ids given out by class_op_define, one for each ref_end_op. The two flags are
// separate one-time guards, so operations and messages can be registered in either order.
struct ConnectionState {
    std::array<std::int32_t, static_cast<int>(ref_end_op::count)> ops{};
    bool defined = false;
    bool messages = false;
};
ConnectionState connection_state;

// Packs the end and its arguments for the single void pointer that the dispatcher carries. It
// lives on the stack of ref_end_run, which is enough because it is read during the dispatch.
struct OpFrame {
    persistent_object* end;
    ref_end_args* args;
};
using end_body = void (*)(persistent_object* end, ref_end_args* args);

// The stored body is cast back to end_body before the call, so any body registered with this
// adapter must have exactly that signature. Nothing is returned; bodies answer through the fields
// of args.
void end_adapter(void*, store_routine body, void* frame) {
    auto* call = static_cast<OpFrame*>(frame);
    reinterpret_cast<end_body>(body)(call->end, call->args);
}

std::uint32_t word(const persistent_object* object, std::int32_t at) {
    return object_word(object, at);
}
void word_set(persistent_object* object, std::int32_t at, std::uint32_t value) {
    // An equal value causes no write, so running an operation again with the same words leaves the
    // object untouched.
    if (object_word(object, at) != value) object_word_set(object, at, value);
}

bool live_handle(std::uint32_t handle) {
    // The test for 0 comes first, so an empty word counts as not live without a lookup.
    return handle != 0 && is_valid_handle(handle);
}

// A set's handle hangs on what its items refer to.
void hang(std::uint32_t set, std::uint32_t reference) {
    // The reference is handed on as it stands, including 0 when the word it came from is empty.
    attach_at(set, reference);
}
void unhang(std::uint32_t set, std::uint32_t reference) {
    detach_from(set, reference);
}
bool hangs(std::uint32_t set, std::uint32_t reference) {
    // A handle of 0 on either side counts as not hanging, so an empty word cannot pass for a match
    // in forget_word.
    return set != 0 && reference != 0 && attachment_has(set, reference) != 0;
}

// Clears the word when it holds the handle and the set hangs on it; true when it did.
bool forget_word(persistent_object* end, std::int32_t at, std::uint32_t set, std::uint32_t handle) {
    // Both tests are needed: the word must hold the handle and the attachment must exist. If
    // either fails, nothing changes and the caller may try another word.
    if (word(end, at) != handle || !hangs(set, handle)) return false;
    unhang(set, handle);
    word_set(end, at, 0);
    return true;
}

// Replaces a referring word: the old handle is taken off, the new one hung on.
void replace_word(persistent_object* end, std::int32_t at, std::uint32_t set, std::uint32_t value) {
    // The old value has to be read before the word is overwritten, since it names the handle the
    // set must be taken off. An equal value returns early and leaves the existing attachment
    // alone.
    const std::uint32_t old = word(end, at);
    if (old == value) return;
    unhang(set, old);
    word_set(end, at, value);
    hang(set, value);
}

// ---- Bodies of the two-reference end ----------------------------------------------------------

void a_detach_all(persistent_object* end, ref_end_args* args) {
    // The attachments go but the words stay filled. item_delete runs this just before it deletes
    // the end, so the words need no clearing.
    unhang(args->set, word(end, END_WORD_REFERENCE));
    unhang(args->set, word(end, END_WORD_SECOND));
}
void a_detach_handle(persistent_object* end, ref_end_args* args) {
    // At most one word is cleared per call: END_WORD_SECOND is tried when END_WORD_REFERENCE did
    // not hold the handle or the set did not hang on it.
    if (!forget_word(end, END_WORD_REFERENCE, args->set, args->handle))
        (void)forget_word(end, END_WORD_SECOND, args->set, args->handle);
}
// Stores the words and hangs nothing, unlike a_set. The upgrade of older items uses it to copy
// words whose targets may not be loaded yet.
void a_init(persistent_object* end, ref_end_args* args) {
    word_set(end, END_WORD_KIND, static_cast<std::uint32_t>(args->kind));
    word_set(end, END_WORD_REFERENCE, args->word[0]);
    word_set(end, END_WORD_SECOND, args->word[1]);
}
void a_set(persistent_object* end, ref_end_args* args) {
    // The kind is no handle and is written directly, while both references go through replace_word
    // so that the set's attachments follow the words. word[2] and word[3] are not read for this
    // kind of end.
    word_set(end, END_WORD_KIND, static_cast<std::uint32_t>(args->kind));
    replace_word(end, END_WORD_REFERENCE, args->set, args->word[0]);
    replace_word(end, END_WORD_SECOND, args->set, args->word[1]);
}
// Fills the refresh and rebuild slots of the two-reference end, which keeps no node to bring up to
// date. args comes back as it was, so after a rebuild the flag still holds what the caller put
// there.
void a_nothing(persistent_object*, ref_end_args*) {}
// Answers two questions at once: whether the end holds args->handle, and whether it lacks a word
// it needs. With handle 0 only the second question is left, which is how connection_set_prune uses
// it.
void a_refers_to(persistent_object* end, ref_end_args* args) {
    const std::uint32_t first = word(end, END_WORD_REFERENCE);
    const std::uint32_t second = word(end, END_WORD_SECOND);
    const std::uint32_t h = args->handle;
    // Without the test for 0, an end with an empty word would match a call that passes no handle.
    if (h != 0 && (first == h || second == h)) {
        args->flag = 1;
    } else if (word(end, END_WORD_KIND) == END_KIND_NONE) {
        // An end of kind END_KIND_NONE is judged by its second word alone; an empty first word
        // does not count against it.
        if (second == 0) args->flag = 1;
    } else if (first == 0) {
        args->flag = 1;
    } else if (args->end_index == 0 ? second == 0 : ref_end_a_stale(end, args->set)) {
        // The two ends are judged differently. With reference 40 and an empty second word, the
        // first end (index 0) is flagged at once, while the second end is flagged only if
        // ref_end_a_stale finds 40 dead or in a model of another name.
        args->flag = 1;
    }
}

// ---- Bodies of the resolved end -------------------------------------------------------------

void b_detach_all(persistent_object* end, ref_end_args* args) {
    // Takes the set off the resolved second word and the node. END_WORD_REFERENCE and
    // END_WORD_SECOND are not looked at here, which is the main difference from the two-reference
    // end.
    unhang(args->set, word(end, END_WORD_RESOLVED_SECOND));
    unhang(args->set, word(end, END_WORD_NODE));
}
void b_detach_handle(persistent_object* end, ref_end_args* args) {
    if (!forget_word(end, END_WORD_RESOLVED_SECOND, args->set, args->handle))
        (void)forget_word(end, END_WORD_NODE, args->set, args->handle);
}
void b_init(persistent_object* end, ref_end_args* args) {
    // word[0] and word[1] have the same meaning for both classes, so a_init stores them. word[2]
    // is the node and word[3] the resolved second word, the order in which
    // connection_items_upgrade reads them from an old item. Nothing is hung.
    a_init(end, args);
    word_set(end, END_WORD_NODE, args->word[2]);
    word_set(end, END_WORD_RESOLVED_SECOND, args->word[3]);
}
void b_set(persistent_object* end, ref_end_args* args) {
    word_set(end, END_WORD_KIND, static_cast<std::uint32_t>(args->kind));
    // The reference is stored without hanging the set on it; what gets hung is the node that it
    // resolves to.
    word_set(end, END_WORD_REFERENCE, args->word[0]);
    word_set(end, END_WORD_SECOND, args->word[1]);
    // The old node is released and cleared before the new reference is looked at, so an end set
    // with reference 0 is left without a node. The caller's word[2] is not read: the node comes
    // from the reference.
    unhang(args->set, word(end, END_WORD_NODE));
    word_set(end, END_WORD_NODE, 0);
    if (args->word[0] != 0) {
        const std::uint32_t node = reference_resolve(args->word[0]);
        hang(args->set, node);
        word_set(end, END_WORD_NODE, node);
    }
    replace_word(end, END_WORD_RESOLVED_SECOND, args->set, args->word[3]);
}
// Brings the node in line with what the reference resolves to now. It matters after a change that
// makes the same reference resolve to another node.
void b_refresh(persistent_object* end, ref_end_args* args) {
    const std::uint32_t reference = word(end, END_WORD_REFERENCE);
    // A reference that is empty or not live cannot be resolved, so the node found earlier is kept.
    if (!live_handle(reference)) return;
    const std::uint32_t node = reference_resolve(reference);
    // An unchanged node returns here, which avoids taking the set off and hanging it on again for
    // nothing.
    if (node == word(end, END_WORD_NODE)) return;
    unhang(args->set, word(end, END_WORD_NODE));
    hang(args->set, node);
    word_set(end, END_WORD_NODE, node);
}
void b_refers_to(persistent_object* end, ref_end_args* args) {
    // A flag already raised is kept; the tests below can raise it but do not lower it.
    if (args->flag != 0) return;
    const std::uint32_t second = word(end, END_WORD_RESOLVED_SECOND);
    const std::uint32_t h = args->handle;
    // An empty resolved second word counts as a hit whatever the handle is. With second word 0 the
    // flag is raised for handle 7 and for handle 0 alike; with second word 9 and node 5 it is
    // raised for 9 or 5.
    if ((h != 0 && (second == h || word(end, END_WORD_NODE) == h)) || second == 0) args->flag = 1;
}
// Recovers a lost reference from the node. It applies when the reference is empty, the second word
// is filled and the node is still live; otherwise the flag stays 0 and connection_set_prune
// removes the item.
void b_rebuild(persistent_object* end, ref_end_args* args) {
    args->flag = 0;
    const std::uint32_t node = word(end, END_WORD_NODE);
    if (word(end, END_WORD_REFERENCE) != 0 || word(end, END_WORD_SECOND) == 0 || !live_handle(node))
        return;
    // A node that is being changed, or that set_member_find reports as a member, is left whole.
    if ((entity_status(node) & STATUS_MARKED) != 0 || set_member_find(node) != 0) return;
    // The node splits back into the link it stands for and its body.
    std::uint32_t reference = 0, second = 0;
    message_code code = 0;
    compound_entity_node_resolve(node, &reference, &second, &code);
    // A failed split is a warning, not an error: the end keeps its words and the flag stays 0, so
    // the caller sees that nothing was rebuilt.
    if (code != 0) {
        report_warning(__FILE__, __LINE__, "the connection node %u cannot be split (%d)", node,
                       code);
        return;
    }
    word_set(end, END_WORD_REFERENCE, reference);
    hang(args->set, reference);
    args->flag = 1;
    // The split also yields a second handle, but it is taken up only when the word is empty; one
    // already stored is kept.
    if (word(end, END_WORD_RESOLVED_SECOND) == 0) {
        word_set(end, END_WORD_RESOLVED_SECOND, second);
        hang(args->set, second);
    }
}

// ---- Sets and items ---------------------------------------------------------------------------

persistent_object* set_checked(std::uint32_t set) {
    // Refuses a handle without an object as well as an object of another class, both with
    // OCCURRENCE_NO_OWNER. The public set functions go through here before they read words by SET_
    // offsets, which mean nothing on another class.
    persistent_object* object = occurrence_object(set);
    if (object == nullptr || object->class_id != connection_set_class())
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u is no connection set", set);
    return object;
}

std::vector<persistent_object*> items_of(const persistent_object* set) {
    // The list is a copy. That lets callers delete or replace items while they walk it, but it
    // also goes out of date, so code that removes by index reads it again.
    return objects_of(set, SET_ITEMS);
}

persistent_object* item_checked(std::uint32_t set, std::int32_t index) {
    const std::vector<persistent_object*> items = items_of(set_checked(set));
    // Checks the range alone: with 3 items, indices 0 to 2 pass and 3 is refused. The slot itself
    // may be empty, which is why connection_item_remove tests the result for null.
    if (index < 0 || index >= static_cast<std::int32_t>(items.size()))
        report_error(__FILE__, __LINE__, "connection set %u has no item %d", set, index);
    return items[static_cast<std::size_t>(index)];
}

// 0 picks the first end and any other value the second. Callers test the result for null, since an
// item may have been stored without one of its ends.
persistent_object* end_of(const persistent_object* item, std::int32_t which) {
    return object_ref(item, which == 0 ? ITEM_WORD_FIRST_END : ITEM_WORD_SECOND_END);
}

// A missing end counts as not resolved, so callers may pass the result of end_of directly.
bool is_resolved_end(const persistent_object* end) {
    return end != nullptr && end->class_id == ref_end_b_class();
}

std::int32_t end_kind(const persistent_object* end) {
    return end == nullptr ? END_KIND_NONE : static_cast<std::int32_t>(word(end, END_WORD_KIND));
}

class_id end_class_of_kind(std::int32_t kind) {
    // Kinds 7 to 10 make a two-reference end and every other value a resolved one: 10 gives
    // ref_end_a_class, 11 gives ref_end_b_class.
    return kind >= 7 && kind <= 10 ? ref_end_a_class() : ref_end_b_class();
}

// Makes the end and links it both ways, owner and reference, but fills no words. The caller has to
// run init or set on it next.
persistent_object* end_create(persistent_object* item, std::int32_t which, std::int32_t kind) {
    persistent_object* end = object_create(end_class_of_kind(kind));
    object_owner_set(end, item);
    object_ref_set(item, which == 0 ? ITEM_WORD_FIRST_END : ITEM_WORD_SECOND_END, end);
    return end;
}

// The first end runs before the second and both share one args record, so what one body writes
// there is seen by the next.
void run_on_ends(persistent_object* item, ref_end_op op, ref_end_args* args) {
    for (std::int32_t which = 0; which < 2; ++which)
        if (persistent_object* end = end_of(item, which)) ref_end_run(end, op, args);
}

// Frees the item and both ends but leaves the item's slot in the set's array. Callers take the
// slot out themselves or delete the whole set. keep decides whether the attached entity outlives
// the item.
void item_delete(std::uint32_t set, persistent_object* item, bool keep) {
    ref_end_args args{};
    args.set = set;
    // Detaching must come before the deletions below, because the words of the ends are the only
    // record here of which handles the set hangs on.
    run_on_ends(item, ref_end_op::detach_all, &args);
    const std::uint32_t attached = word(item, ITEM_WORD_ATTACHED);
    unhang(set, attached);
    // With keep set, the set has let go of the attached entity but the entity stays in the model.
    // Otherwise it is removed with the item.
    if (!keep && attached != 0) {
        item_remove_by_handle(attached);
        word_set(item, ITEM_WORD_ATTACHED, 0);
    }
    for (std::int32_t which = 0; which < 2; ++which) object_delete(end_of(item, which));
    object_delete(item);
}

// The second word of the item's second end, or 0 when it has none or an earlier item's second end
// carries the same word (an item counted once per instance it reaches).
std::uint32_t distinct_second_word(const std::vector<persistent_object*>& items, std::size_t at) {
    const persistent_object* end = end_of(items[at], 1);
    if (end == nullptr) return 0;
    const std::uint32_t second = word(end, END_WORD_SECOND);
    // Second words of 12, 12 and 15 give 12, 0 and 15 for the three positions, so a caller that
    // skips 0 handles each value once.
    for (std::size_t k = 0; k < at; ++k) {
        const persistent_object* earlier = end_of(items[k], 1);
        if (earlier != nullptr && word(earlier, END_WORD_SECOND) == second) return 0;
    }
    return second;
}

bool instance_path_holds(std::uint32_t instance, std::uint32_t placement) {
    // Climbs from the instance through its parents, the instance itself included, and stops at
    // handle 0 or at a parent that is no instance.
    for (std::uint32_t at = instance; at != 0 && is_instance_handle(at) != 0;
         at = instance_parent_handle(at))
        if (path_key_of(at) == placement) return true;
    return false;
}

// Visits the sets of one definition whose items reach the placement, then, if asked, climbs to the
// definitions that place this one and does the same there. Each reported set is visited once,
// however many of its items match.
void find_under(persistent_object* definition, std::uint32_t placement, std::uint32_t skip,
                bool recurse, connection_set_visit_fn visit, void* user,
                std::vector<persistent_object*>* seen) {
    // seen is shared by the whole climb. A definition placed twice, or reached again through a
    // loop of placements, is searched once, and the recursion ends.
    if (std::find(seen->begin(), seen->end(), definition) != seen->end()) return;
    seen->push_back(definition);
    for (persistent_object* set : objects_of(definition, DEFINITION_CONNECTION_SETS)) {
        const std::uint32_t handle = occurrence_engine::handle_of(set);
        // Lets a caller that starts from a set leave that set out of its own search.
        if (handle == skip) continue;
        const std::vector<persistent_object*> items = items_of(set);
        for (std::size_t k = 0; k < items.size(); ++k) {
            const std::uint32_t second = distinct_second_word(items, k);
            if (second == 0 || !instance_path_holds(second, placement)) continue;
            visit(handle, user);
            // One matching item is enough. Without the break the set would be reported again for
            // every further match.
            break;
        }
    }
    if (!recurse) return;
    for (const std::uint32_t tag :
         occurrence_engine::attached_handles(occurrence_engine::handle_of(definition))) {
        persistent_object* record = occurrence_object(tag);
        // Other kinds of object may hang on the definition too; just the placement records tell
        // which definition places it.
        if (!occurrence_engine::is_placement_record(record)) continue;
        if (persistent_object* placing = object_at(word(record, RECORD_WORD_PLACING)))
            find_under(placing, placement, skip, true, visit, user, seen);
    }
}

// Depth-first walk from placement to placement along second ends. start stays the same at every
// depth and reached collects the result, so the recursion needs no stack of its own. It can also
// change the model, because links back to start are cut.
void closure_from(std::uint32_t start, std::uint32_t placement, persistent_object* reached) {
    const std::uint32_t set = connection_set_of(placement);
    if (set == 0) return;
    const std::vector<persistent_object*> items = items_of(occurrence_object(set));
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::uint32_t second = distinct_second_word(items, k);
        if (second == 0) continue;
        // The second word names something at the far end; this lookup turns it into the placement
        // to go on from. A word that leads to no placement is skipped.
        const std::uint32_t next = end_placement_lookup(second);
        if (next == 0) continue;
        // If A leads to B and B leads back to A, a walk from A adds B, goes on from B, finds A and
        // cuts that link; the result is B alone. The start is therefore not put into its own
        // closure.
        if (next == start) {
            // The connection leads back to where the walk began: the link is dropped.
            persistent_object* end = end_of(items[k], 1);
            unhang(set, second);
            // Clearing the word also affects distinct_second_word for the items after this one. If
            // items hold 12 and 12 and both lead to start, the second is no longer a repeat once
            // the first is 0, so it is dropped as well.
            word_set(end, END_WORD_SECOND, 0);
            (void)entity_node_attach(set, nullptr);
            report_warning(__FILE__, __LINE__,
                           "a connection of placement %u leads back to placement %u; it is dropped",
                           placement, start);
            continue;
        }
        // The walk goes deeper when the insertion reports a nonzero result and the placement has a
        // set of its own; a placement without a set is a leaf.
        if (idset_insert(reached, next) != 0 && connection_set_of(next) != 0)
            closure_from(start, next, reached);
    }
}

// Children before parents: the instances below the instance, then the instance.
void instances_sync_below(persistent_object* instance) {
    // A stub ends the descent: neither it nor anything below it is synchronised.
    if (instance == nullptr || object_is_stub(instance) != 0) return;
    for (persistent_object* child : occurrence_engine::children_of(instance))
        instances_sync_below(child);
    // Comes after the loop so that the proxies of the children are already up to date when those
    // of the parent are synchronised.
    instance_proxies_sync(instance);
}

void end_resolve_node(std::uint32_t set, persistent_object* end) {
    if (!is_resolved_end(end)) return;
    const std::uint32_t reference = word(end, END_WORD_REFERENCE);
    const std::uint32_t second = word(end, END_WORD_RESOLVED_SECOND);
    // An end that has a node is skipped, so a repeated resolve does not hang the set on it a
    // second time. The second word must be live because its container is asked for the archive
    // state below.
    if (reference == 0 || !live_handle(second) || word(end, END_WORD_NODE) != 0) return;
    if (!live_handle(reference)) {
        // A dead reference is an error only if the container of the second word has a nonzero
        // archive state, and that state becomes the error code. With state 0 the end is left
        // without a node.
        const std::int32_t state = entity_archive_state(handle_container(second));
        if (state != 0)
            report_error_code(__FILE__, __LINE__, state,
                              "the connection reference %u cannot be reached", reference);
        return;
    }
    const std::uint32_t node = reference_resolve(reference);
    hang(set, node);
    word_set(end, END_WORD_NODE, node);
}

// The row with the null text closes the table, so new messages go above it.
constexpr message_table occurrence_messages[] = {
    {OCCURRENCE_DEFAULT_GROUP, "The default group of a model is not changed"},
    {OCCURRENCE_NOT_INSERTABLE, "The entity may not go into the group"},
    {OCCURRENCE_GROUP_NOT_PLAIN, "The group takes no instances"},
    {OCCURRENCE_NO_OWNER, "Not an occurrence of the kind asked for"},
    {OCCURRENCE_SAVE_FAILED, "The placed model could not be given"},
    {PLACEMENT_REFUSED, "The placement cannot be used"},
    {OCCURRENCE_STUB_TARGET, "The placed model is not loaded"},
    {OCCURRENCE_SELF_PLACEMENT, "A model would place itself"},
    {OCCURRENCE_REMOVAL_REFUSED, "The placement is the base of a pattern and is not removed"},
    {OCCURRENCE_TRANSLATION_BOUNDS, "A translation of the placement is out of bounds"},
    {OCCURRENCE_PATTERN_COUNT, "A pattern count is negative or too large"},
    {0, nullptr},
};

}  // namespace

// ---- Class operations -------------------------------------------------------------------------

void register_named_definitions() {
    // ref_end_run calls this on first use, and it may also be called directly at start-up; a
    // second call must not define the operations again.
    if (connection_state.defined) return;
    const class_id a = ref_end_a_class();
    const class_id b = ref_end_b_class();
    // One row per ref_end_op in the order of OP_NAMES, with the body for the two-reference end
    // first and the one for the resolved end second. A new operation needs an enumerator, a name
    // and a row at the same position.
    const std::array<std::pair<end_body, end_body>, static_cast<int>(ref_end_op::count)> bodies{{
        {a_detach_all, b_detach_all},
        {a_detach_handle, b_detach_handle},
        {a_init, b_init},
        {a_set, b_set},
        {a_nothing, b_refresh},
        {a_refers_to, b_refers_to},
        {a_nothing, b_rebuild},
    }};
    for (std::size_t k = 0; k < bodies.size(); ++k) {
        // One operation id serves both classes. The dispatch can then choose the body by the class
        // of the end, and callers need not know which kind they hold.
        const std::int32_t op = class_op_define(a, OP_NAMES[k], end_adapter, 0);
        connection_state.ops[k] = op;
        class_op_set_body(a, op, bodies[k].first, 0);
        class_op_set_body(b, op, bodies[k].second, 0);
    }
    // The callbacks are registered under a name and bound to the classes by that name. The strings
    // here and in the bindings below must match exactly.
    named_callback_register("connection set reattach", connection_set_reattach);
    named_callback_register("dimension pattern reattach", pattern_reattach);
    class_bind_named_callback(connection_set_class(), CLASS_HOOK_AFTER_READ,
                              "connection set reattach");
    class_bind_named_callback(dimension_pattern_class(), CLASS_HOOK_AFTER_READ,
                              "dimension pattern reattach");
    // Set at the end, once the ids are stored and the callbacks bound, because ref_end_run relies
    // on it before it reads an id.
    connection_state.defined = true;
}

void ref_end_run(persistent_object* end, ref_end_op op, ref_end_args* args) {
    // Registers on demand: before that, the ids in connection_state are all 0 and name no
    // operation.
    if (!connection_state.defined) register_named_definitions();
    OpFrame frame{end, args};
    (void)class_op_dispatch(end, connection_state.ops[static_cast<std::size_t>(op)], &frame);
}

// Null means that the handle has no container, or whatever container_name_peek gives for one
// without a name; names_match_to_blank allows for both.
static const char* model_name_of(std::uint32_t handle) {
    const std::uint32_t container = handle_container(handle);
    return container == 0 ? nullptr : container_name_peek(container);
}

// Compares the model names of two handles without the part after the last blank. "gear 2" and
// "gear 7" match, and so do "gear" and "gear 2"; "big gear 1" and "big rod 1" do not.
bool names_match_to_blank(std::uint32_t a, std::uint32_t b) {
    const char* first = model_name_of(a);
    const char* second = model_name_of(b);
    // Two handles without a model name count as equal; if just one lacks a name they differ.
    if (first == nullptr || second == nullptr) return first == second;
    const auto stem = [](const char* name) {
        const char* blank = std::strrchr(name, ' ');
        return blank == nullptr ? std::strlen(name) : static_cast<std::size_t>(blank - name);
    };
    const std::size_t length = stem(first);
    // The lengths are compared first, which keeps memcmp inside both names and stops a name from
    // matching a longer one that begins with it.
    return length == stem(second) && std::memcmp(first, second, length) == 0;
}

bool ref_end_a_stale(const persistent_object* end, std::uint32_t set) {
    // A filled second word settles it: such an end is not stale, whatever has become of its
    // reference.
    if (word(end, END_WORD_SECOND) != 0) return false;
    const std::uint32_t first = word(end, END_WORD_REFERENCE);
    if (!live_handle(first)) return true;
    // The reference is live but may sit in another model than the set. Names equal up to the last
    // blank still count as the same model.
    return !names_match_to_blank(set, first);
}

// ---- Sets -------------------------------------------------------------------------------------

std::uint32_t connection_set_create(std::uint32_t placement) {
    persistent_object* definition = placing_definition_of(placement);
    // A placement has at most one set. connection_set_of returns the first match, so a second set
    // for the same placement would not be found.
    if (connection_set_of(placement) != 0)
        report_error(__FILE__, __LINE__, "placement %u has a connection set already", placement);
    persistent_object* set = entity_record_make(connection_set_class(), definition, 0);
    const std::uint32_t handle = object_to_handle(set);
    // connection_set_of searches by this word in the list that the next line appends to; a set is
    // found once both are in place.
    object_word_set(set, SET_WORD_PLACEMENT, placement);
    objects_append(definition, DEFINITION_CONNECTION_SETS, set);
    return handle;
}

// Searches the sets of the definition that owns the placement record, comparing their placement
// words. A result of 0 covers an empty handle, a handle that is no placement record and a
// placement without a set.
std::uint32_t connection_set_of(std::uint32_t placement) {
    if (placement == 0) return 0;
    persistent_object* record = occurrence_object(placement);
    if (!occurrence_engine::is_placement_record(record)) return 0;
    for (persistent_object* set :
         objects_of(object_at(word(record, RECORD_WORD_PLACING)), DEFINITION_CONNECTION_SETS))
        if (word(set, SET_WORD_PLACEMENT) == placement) return occurrence_engine::handle_of(set);
    return 0;
}

void connection_set_get(std::uint32_t set, connection_set_fields* out) {
    const persistent_object* object = set_checked(set);
    out->placement = word(object, SET_WORD_PLACEMENT);
    out->flag = static_cast<std::uint8_t>(word(object, SET_WORD_FLAG));
    // This is the length of the item array, so slots that hold no item yet are counted too.
    out->item_count = attr_array_count(object, key_of(object, SET_ITEMS));
    out->name = text_of(object, SET_NAME);
}

void connection_set_put(std::uint32_t set, std::uint32_t placement, std::uint8_t flag,
                        std::int32_t item_count) {
    // Sets the length of the item array but makes no items; connection_item_at creates an item the
    // first time its slot is asked for.
    persistent_object* object = set_checked(set);
    word_set(object, SET_WORD_PLACEMENT, placement);
    word_set(object, SET_WORD_FLAG, flag);
    (void)attr_array_resize(object, key_of(object, SET_ITEMS), item_count);
}

void connection_set_flag_set(std::uint32_t set, std::uint8_t flag) {
    word_set(set_checked(set), SET_WORD_FLAG, flag);
}

void connection_set_name_set(std::uint32_t set, const char* name) {
    text_store(set_checked(set), SET_NAME, name);
}

const char* connection_set_name(std::uint32_t set) {
    return text_of(set_checked(set), SET_NAME);
}

// The container is kept on the definition that owns the set. A set without an owner gives 0.
std::uint32_t connection_set_container(std::uint32_t set) {
    const persistent_object* definition = object_owner(set_checked(set));
    return definition == nullptr ? 0 : word(definition, DEFINITION_WORD_CONTAINER);
}

std::int32_t connection_sets_of_container(std::uint32_t container_id, std::uint32_t** sets_out) {
    *sets_out = nullptr;
    const persistent_object* definition = definition_of_container(container_id);
    std::vector<std::uint32_t> handles;
    for (persistent_object* set : objects_of(definition, DEFINITION_CONNECTION_SETS))
        handles.push_back(occurrence_engine::handle_of(set));
    // handle_array fills in both the array and this count, so the two agree even when the
    // container has no sets.
    std::int32_t count = 0;
    *sets_out = occurrence_engine::handle_array(handles, &count);
    return count;
}

void connection_set_delete(std::uint32_t set) {
    if (set == 0) return;
    persistent_object* object = set_checked(set);
    // Items go first, while the set's handle still exists, because taking the set off its
    // references needs that handle. Attached entities are removed with their items.
    for (persistent_object* item : items_of(object))
        if (item != nullptr) item_delete(set, item, false);
    (void)objects_remove(object_owner(object), DEFINITION_CONNECTION_SETS, object);
    // The node is found by the set's handle and so has to go before the object behind that handle.
    drop_entity_node(set, 0);
    object_delete(object);
}

// Unlike connection_set_delete, the attached entities of the items stay in the model. objects_of
// returns a copy, so removing sets from the definition does not disturb the loop.
void connection_sets_delete_all(persistent_object* definition) {
    for (persistent_object* set : objects_of(definition, DEFINITION_CONNECTION_SETS)) {
        const std::uint32_t handle = occurrence_engine::handle_of(set);
        for (persistent_object* item : items_of(set))
            if (item != nullptr) item_delete(handle, item, true);
        (void)objects_remove(definition, DEFINITION_CONNECTION_SETS, set);
        drop_entity_node(handle, 0);
        object_delete(set);
    }
}

void connection_set_refresh(std::uint32_t set) {
    ref_end_args args{};
    args.set = set;
    for (persistent_object* item : items_of(set_checked(set))) {
        if (item == nullptr) continue;
        // The second end is refreshed before the first. Two-reference ends take part in the
        // dispatch but do nothing.
        for (const std::int32_t which : {1, 0})
            if (persistent_object* end = end_of(item, which))
                ref_end_run(end, ref_end_op::refresh, &args);
    }
}

// Takes a handle out of the set's items and returns how many items did not refer to it: with three
// items of which one does, the result is 2. A result of -1 means that the handle names no set, or
// that the set has been deleted here.
std::int32_t connection_set_forget(std::uint32_t set, std::uint32_t handle) {
    persistent_object* object = occurrence_object(set);
    if (set == 0 || object == nullptr || object->class_id != connection_set_class()) return -1;
    std::int32_t untouched = 0;
    for (persistent_object* item : items_of(object)) {
        if (item == nullptr) continue;
        // The test is also true for an end with a missing word, so an item can be left out of the
        // count though it did not hold this handle. The detach below then finds nothing to clear.
        if (!connection_item_refers_to(item, handle, set)) {
            ++untouched;
            continue;
        }
        ref_end_args args{};
        args.set = set;
        args.handle = handle;
        run_on_ends(item, ref_end_op::detach_handle, &args);
        // The attached entity is let go but not removed. The word is cleared only if the set
        // really hung on it.
        if (word(item, ITEM_WORD_ATTACHED) == handle && hangs(set, handle)) {
            unhang(set, handle);
            word_set(item, ITEM_WORD_ATTACHED, 0);
        }
    }
    const std::uint32_t placement = word(object, SET_WORD_PLACEMENT);
    // The set is of no use once its own placement is reported by set_member_find, so it goes as a
    // whole, after its items have let go of the handle.
    if (placement != 0 && set_member_find(placement) != 0) {
        connection_set_delete(set);
        return -1;
    }
    return untouched;
}

std::int32_t connection_set_prune(std::uint32_t set, std::int32_t* item_count_out) {
    persistent_object* object = set_checked(set);
    // A set without a placement is deleted outright. The caller gets -1 and must not use the
    // handle again.
    if (word(object, SET_WORD_PLACEMENT) == 0) {
        connection_set_delete(set);
        *item_count_out = 0;
        return -1;
    }
    // k moves on only when the item stays. Removing item 1 of 0, 1, 2 brings the old item 2 to
    // index 1, and that one has to be examined next.
    for (std::int32_t k = 0; k < connection_item_count(set);) {
        persistent_object* item = items_of(object)[static_cast<std::size_t>(k)];
        // Handle 0 asks whether a word is missing or stale. Such an item gets one chance to
        // rebuild from its node and is removed if that fails.
        if (item != nullptr && connection_item_refers_to(item, 0, set) &&
            !connection_item_rebuild(set, item))
            connection_item_remove(0, set, k);
        else
            ++k;
    }
    *item_count_out = connection_item_count(set);
    return *item_count_out;
}

// Finds the set through what hangs on address rather than by searching every set. address
// therefore has to be something the set hangs on, and the answer is 0 if it does not.
std::uint32_t connection_set_of_item(persistent_object* item, std::uint32_t address) {
    for (const std::uint32_t tag : occurrence_engine::attached_handles(address)) {
        const persistent_object* set = occurrence_object(tag);
        if (set == nullptr || set->class_id != connection_set_class()) continue;
        const std::vector<persistent_object*> items = items_of(set);
        if (std::find(items.begin(), items.end(), item) != items.end()) return tag;
    }
    return 0;
}

// Runs as the after-read hook of the set class and hangs the set on its references again. The
// nodes of resolved ends are left to connection_sets_resolve.
void connection_set_reattach(persistent_object* set) {
    const std::uint32_t handle = occurrence_engine::handle_of(set);
    for (persistent_object* item : items_of(set)) {
        if (item == nullptr) continue;
        if (item->class_id == connection_item_v1_class()) {
            // The second of an old item's four words is the one that becomes END_WORD_SECOND, so
            // old and new items hang on the same thing here.
            hang(handle, word(item, OLD_WORD_FIRST_WORDS + 1));
            hang(handle, word(item, OLD_WORD_SECOND_WORDS + 1));
            continue;
        }
        for (std::int32_t which = 0; which < 2; ++which)
            if (const persistent_object* end = end_of(item, which))
                hang(handle, word(end, END_WORD_SECOND));
    }
}

void connection_sets_resolve(std::uint32_t definition) {
    persistent_object* object = occurrence_engine::definition_checked(definition);
    // The order matters: handles are converted first, then ends are resolved with them, and the
    // instances are synchronised last, when the nodes are in place.
    connection_handles_convert(definition);
    for (persistent_object* set : objects_of(object, DEFINITION_CONNECTION_SETS)) {
        const std::uint32_t handle = occurrence_engine::handle_of(set);
        // Items of the older form have no end objects and are passed over;
        // connection_items_upgrade gives them ends.
        for (persistent_object* item : items_of(set))
            if (item != nullptr && item->class_id == connection_item_class())
                for (std::int32_t which = 0; which < 2; ++which)
                    end_resolve_node(handle, end_of(item, which));
    }
    instances_sync_below(object_at(word(object, DEFINITION_WORD_ROOT)));
    // The definition's own tree was done above; every use has a copy of it with a root of its own,
    // which needs the same treatment.
    for (persistent_object* use = definition_use_next_object(object, nullptr); use != nullptr;
         use = definition_use_next_object(object, use))
        instances_sync_below(object_at(definition_use_copy_root(use)));
}

void connection_items_upgrade(std::uint32_t definition) {
    persistent_object* object = occurrence_engine::definition_checked(definition);
    for (persistent_object* set : objects_of(object, DEFINITION_CONNECTION_SETS)) {
        const std::uint32_t handle = occurrence_engine::handle_of(set);
        const std::vector<persistent_object*> items = items_of(set);
        for (std::size_t k = 0; k < items.size(); ++k) {
            persistent_object* old = items[k];
            if (old == nullptr || old->class_id != connection_item_v1_class()) continue;
            persistent_object* item = object_create(connection_item_class());
            object_owner_set(item, set);
            // The new item takes over slot k, so the indices of the items do not change. The list
            // being walked is an earlier copy and still holds the old item.
            attr_objects_set(set, key_of(set, SET_ITEMS), static_cast<std::int32_t>(k), 1, &item);
            word_set(item, ITEM_WORD_KIND, word(old, OLD_WORD_KIND));
            word_set(item, ITEM_WORD_ATTACHED, word(old, OLD_WORD_ATTACHED));
            text_store(item, ITEM_NAME, text_of(old, OLD_NAME));
            for (std::int32_t which = 0; which < 2; ++which) {
                const std::int32_t kind_word =
                    which == 0 ? OLD_WORD_FIRST_KIND : OLD_WORD_SECOND_KIND;
                const std::int32_t first =
                    which == 0 ? OLD_WORD_FIRST_WORDS : OLD_WORD_SECOND_WORDS;
                ref_end_args args{};
                args.set = handle;
                args.kind = static_cast<std::int32_t>(word(old, kind_word));
                // The four words lie side by side in the old item: reference, second word, node
                // and resolved second word, the same order as in ref_end_args.
                for (std::int32_t w = 0; w < 4; ++w) args.word[w] = word(old, first + w);
                persistent_object* end = end_create(item, which, args.kind);
                ref_end_run(end, ref_end_op::init, &args);
                // References to objects not loaded yet follow into the new end.
                const std::array<std::pair<std::int32_t, std::int32_t>, 3> moves{{
                    {first, END_WORD_REFERENCE},
                    {first + 2, END_WORD_NODE},
                    {first + 3, END_WORD_RESOLVED_SECOND},
                }};
                // The second word is not in the list. Empty and live words were already copied by
                // init, and a target beyond the end's own word count is skipped, since a
                // two-reference end need not have the later words.
                for (const auto& [from, to] : moves) {
                    const std::uint32_t value = word(old, from);
                    if (value == 0 || live_handle(value) ||
                        to >= static_cast<std::int32_t>(end->word_count))
                        continue;
                    stub_reference_move(old, from, end, to);
                    // Cleared after the move so that the old item, which is deleted soon, no
                    // longer holds the reference.
                    word_set(old, from, 0);
                }
            }
            // Only now, since the name, the words and the pending references were all read from
            // the old item.
            object_delete(old);
        }
    }
}

// ---- Items ------------------------------------------------------------------------------------

std::int32_t connection_item_count(std::uint32_t set) {
    const persistent_object* object = set_checked(set);
    return attr_array_count(object, key_of(object, SET_ITEMS));
}

// Makes what is missing: with 2 items and index 4 the array grows to 5 and slot 4 gets a new item,
// while slots 2 and 3 are not filled. Use item_checked where an index out of range should be an
// error.
persistent_object* connection_item_at(std::uint32_t set, std::int32_t index) {
    persistent_object* object = set_checked(set);
    if (index < 0) report_error(__FILE__, __LINE__, "connection item %d", index);
    const attr_key key = key_of(object, SET_ITEMS);
    if (attr_array_count(object, key) <= index) (void)attr_array_resize(object, key, index + 1);
    persistent_object* item = items_of(object)[static_cast<std::size_t>(index)];
    if (item != nullptr) return item;
    item = object_create(connection_item_class());
    object_owner_set(item, object);
    attr_objects_set(object, key, index, 1, &item);
    return item;
}

void connection_item_get(std::uint32_t set, std::int32_t index, connection_item_fields* out) {
    const persistent_object* item = item_checked(set, index);
    out->kind = static_cast<std::int32_t>(word(item, ITEM_WORD_KIND));
    out->attached = word(item, ITEM_WORD_ATTACHED);
    out->name = text_of(item, ITEM_NAME);
    for (std::int32_t which = 0; which < 2; ++which) {
        const persistent_object* end = end_of(item, which);
        connection_end_fields& fields = out->end[which];
        fields.kind = end_kind(end);
        fields.second_word = end == nullptr ? 0 : word(end, END_WORD_SECOND);
        const std::uint32_t reference = end == nullptr ? 0 : word(end, END_WORD_REFERENCE);
        // For a resolved end whose reference is no longer live, the node is given in its place. A
        // two-reference end has no node, so its reference is returned even when dead.
        fields.reference = reference == 0 || live_handle(reference) || !is_resolved_end(end)
                               ? reference
                               : word(end, END_WORD_NODE);
    }
}

void connection_item_end_state(std::uint32_t set, std::int32_t index, std::uint32_t* reference_1,
                               std::int32_t* state_1, std::uint32_t* reference_2,
                               std::int32_t* state_2) {
    const persistent_object* item = item_checked(set, index);
    std::uint32_t* references[2] = {reference_1, reference_2};
    std::int32_t* states[2] = {state_1, state_2};
    for (std::int32_t which = 0; which < 2; ++which) {
        const persistent_object* end = end_of(item, which);
        // Reports on resolved ends only. State 0 is a live reference, 1 no reference and 3 one
        // that is set but not live; a missing end or a two-reference end therefore gives reference
        // 0 and state 1.
        const std::uint32_t reference = is_resolved_end(end) ? word(end, END_WORD_REFERENCE) : 0;
        *references[which] = reference;
        *states[which] = reference == 0 ? 1 : live_handle(reference) ? 0 : 3;
    }
}

void connection_item_put(std::uint32_t set, std::int32_t index, std::int32_t kind,
                         const connection_end_words& first, const connection_end_words& second,
                         std::uint32_t attached) {
    persistent_object* item = connection_item_at(set, index);
    word_set(item, ITEM_WORD_KIND, static_cast<std::uint32_t>(kind));
    const connection_end_words* ends[2] = {&first, &second};
    for (std::int32_t which = 0; which < 2; ++which) {
        const connection_end_words& given = *ends[which];
        persistent_object* end = end_of(item, which);
        // An end is made only when there is something to store in it. An end that exists already
        // is set even if both words are 0, which empties it.
        if (end == nullptr && (given.word[0] != 0 || given.word[1] != 0))
            end = end_create(item, which, given.kind);
        if (end == nullptr) continue;
        ref_end_args args{};
        args.set = set;
        args.kind = given.kind;
        for (std::int32_t w = 0; w < 3; ++w) args.word[w] = given.word[w];
        ref_end_run(end, ref_end_op::set, &args);
    }
    // Done last and by the separate function, because replacing the attached entity also removes
    // the former one.
    connection_item_attach_set(set, index, attached);
}

void connection_item_attach_set(std::uint32_t set, std::int32_t index, std::uint32_t handle) {
    persistent_object* item = item_checked(set, index);
    const std::uint32_t old = word(item, ITEM_WORD_ATTACHED);
    // The early return protects the entity: setting the same handle again would otherwise remove
    // it from the model and then hang the set on it.
    if (old == handle) return;
    if (old != 0) {
        unhang(set, old);
        // Replacing means deleting here: the former entity is taken out of the model, after the
        // set has let go of it.
        item_remove_by_handle(old);
    }
    word_set(item, ITEM_WORD_ATTACHED, handle);
    hang(set, handle);
}

void connection_item_name_set(std::uint32_t set, std::int32_t index, const char* name) {
    text_store(item_checked(set, index), ITEM_NAME, name);
}

const char* connection_item_name(std::uint32_t set, std::int32_t index) {
    return text_of(item_checked(set, index), ITEM_NAME);
}

void connection_item_delete(std::uint32_t set, persistent_object* item, bool keep) {
    item_delete(set, item, keep);
}

void connection_item_remove(std::int32_t, std::uint32_t set, std::int32_t index) {
    persistent_object* item = item_checked(set, index);
    persistent_object* object = set_checked(set);
    if (item != nullptr) item_delete(set, item, false);
    // Later items move down by one, so indices held by the caller are out of date. An empty slot
    // is taken out the same way, with nothing to delete.
    attr_array_remove(object, key_of(object, SET_ITEMS), index, 1);
}

bool connection_item_refers_to(persistent_object* item, std::uint32_t handle, std::uint32_t set) {
    ref_end_args args{};
    args.set = set;
    args.handle = handle;
    // Stops at the first end that raises the flag. end_index goes along because a two-reference
    // end applies different rules as first and as second end.
    for (std::int32_t which = 0; which < 2 && args.flag == 0; ++which) {
        persistent_object* end = end_of(item, which);
        if (end == nullptr) continue;
        args.end_index = which;
        ref_end_run(end, ref_end_op::refers_to, &args);
    }
    return args.flag != 0;
}

bool connection_item_rebuild(std::uint32_t set, persistent_object* item) {
    ref_end_args args{};
    args.set = set;
    // Two-reference ends have nothing to rebuild from, so an item with no other ends gives false.
    run_on_ends(item, ref_end_op::rebuild, &args);
    return args.flag != 0;
}

std::uint32_t connection_item_second_reference(std::uint32_t set, std::int32_t index) {
    const persistent_object* end = end_of(item_checked(set, index), 1);
    return end == nullptr ? 0 : word(end, END_WORD_REFERENCE);
}

// ---- Placements reached through connections ---------------------------------------------------

void connection_sets_find_under(persistent_object* definition, std::uint32_t placement,
                                std::uint32_t skip, bool recurse, connection_set_visit_fn visit,
                                void* user) {
    // Lives for one search, so every call may visit all definitions afresh.
    std::vector<persistent_object*> seen;
    find_under(definition, placement, skip, recurse, visit, user, &seen);
}

static void set_node_attach(std::uint32_t set, void*) {
    (void)entity_node_attach(set, nullptr);
}

void connection_sets_touch_for(std::uint32_t set) {
    const persistent_object* object = set_checked(set);
    const std::uint32_t placement = word(object, SET_WORD_PLACEMENT);
    placement_variants_touch(placement);
    // The set itself is skipped and the search climbs through all placing definitions, so sets
    // further up that reach this placement get their nodes attached again as well.
    connection_sets_find_under(object_owner(object), placement, set, true, set_node_attach,
                               nullptr);
    placement_patterns_touch(placement);
}

static void placement_of_set_add(std::uint32_t set, void* user) {
    (void)idset_insert(static_cast<persistent_object*>(user),
                       word(occurrence_object(set), SET_WORD_PLACEMENT));
}

// Returns a new id set even when nothing is found; the caller has to delete it. Only the placing
// definition is searched, without climbing, and a placement without a set gives an empty result.
persistent_object* connected_instances_of(std::uint32_t placement) {
    persistent_object* found = idset_create(nullptr);
    const std::uint32_t set = connection_set_of(placement);
    if (set != 0)
        connection_sets_find_under(placing_definition_of(placement), placement, set, false,
                                   placement_of_set_add, found);
    return found;
}

// The caller owns the id set and deletes it with object_delete, as is_connected does. The walk may
// drop links that lead back to the placement, so this is not a pure query.
persistent_object* connections_closure(std::uint32_t placement) {
    persistent_object* reached = idset_create(nullptr);
    closure_from(placement, placement, reached);
    return reached;
}

// Asks whether the placement can be reached from the instance's placement, not the reverse. The
// cheap tests come first: a set must hang on the instance that realises the placement, and the
// other placement must have a set.
bool is_connected(std::uint32_t placement, std::uint32_t instance) {
    const std::uint32_t realising = instance_of_placement(placement);
    if (realising == 0) return false;
    bool attached = false;
    for (const std::uint32_t tag : occurrence_engine::attached_handles(realising)) {
        const persistent_object* object = occurrence_object(tag);
        if (object != nullptr && object->class_id == connection_set_class()) attached = true;
    }
    const std::uint32_t other = path_key_of(instance);
    if (!attached || connection_set_of(other) == 0) return false;
    // Walking the closure can cut a link that leads back to the other placement, so even this test
    // may change a set.
    persistent_object* reached = connections_closure(other);
    const bool connected = idset_contains(reached, placement) != 0;
    object_delete(reached);
    return connected;
}

// Walks the instances of the placing definition's tree and returns the first one that refers to
// the placement, or 0 if there is none.
std::uint32_t instance_of_placement(std::uint32_t placement) {
    persistent_object* definition = placing_definition_of(placement);
    persistent_object* root = object_at(word(definition, DEFINITION_WORD_ROOT));
    for (persistent_object* at = root; at != nullptr; at = instance_chain_next(root, at))
        if (word(at, INSTANCE_WORD_PLACEMENT_REFERENCE) == placement)
            return occurrence_engine::handle_of(at);
    return 0;
}

persistent_object* object_refresh_of(std::uint32_t handle) {
    persistent_object* object = occurrence_object(handle);
    return object == nullptr ? nullptr : object_refresh(object);
}

void register_proxy_messages() {
    // Has its own guard, apart from the one for the class operations, so the message range is
    // registered once whichever is called first.
    if (connection_state.messages) return;
    connection_state.messages = true;
    (void)message_range_register(650000, 5000, message_table_lookup, occurrence_messages);
}
