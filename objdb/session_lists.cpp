// The session's kernel entity lists and the refresh of the model after kernel operations: the
// four lists behind the set-up marker, the replacement pairs of the current model, and the
// refresh that reports the changes, splits them by kind, re-binds the links to the entities that
// survive or replace the old ones and detaches the links that name nothing.
#include "objdb/session_entities.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "access/accessors.h"
#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/group_regeneration.h"
#include "model/nodes/handle_nodes.h"
#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"
#include "model/classes/class_conversion.h"
#include "objdb/edge_link_queries.h"
#include "objdb/kernel_words.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/command_marks.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"
#include "services/objstore/objstore.h"

namespace {

// The three kinds a refresh splits changes into.
constexpr std::int32_t SESSION_LISTS_KINDS[] = {KERNEL_BODY, KERNEL_FACE, KERNEL_EDGE};

// The session's words; a program that runs without the object services' session keeps no lists,
// so every word reads 0 and nothing is written.
std::int32_t session_lists_word(std::int32_t word) {
    const persistent_object* session = session_record_get();
    return session == nullptr ? 0 : static_cast<std::int32_t>(object_word(session, word));
}
// Without a session the write is dropped, so a word set here can still read back as 0. The
// recording routines rely on this: they call the set-up and then test the marker or the list
// again.
void session_lists_word_set(std::int32_t word, std::int32_t value) {
    if (persistent_object* session = session_record_get())
        object_word_set(session, word, static_cast<std::uint32_t>(value));
}

// Match predicate for value_list_find_remove and handle_list_find_remove: 1 means the payload is
// the one searched for.
std::int32_t session_lists_equal(std::uint32_t payload, std::uint32_t value) {
    return payload == value ? 1 : 0;
}

// Finds the element by walking from the list head through the next words. Position 0 is the first
// element, and a position past the end gives nullptr.
persistent_object* session_lists_pair_element(const persistent_object* model, std::int32_t word,
                                              std::size_t position) {
    // A word of 0 means the model holds no such list, which reads the same as a list too short for
    // the position.
    const std::uint32_t cell = object_word(model, word);
    const persistent_object* element =
        cell == 0 ? nullptr : object_at(object_word(object_at(cell), LIST_HEAD_FIRST));
    for (std::size_t i = 0; element != nullptr && i < position; ++i)
        element = object_at(object_word(element, LIST_ELEMENT_NEXT));
    // The walk only reads, but the caller writes the element's payload, so the constness is
    // dropped here.
    return const_cast<persistent_object*>(element);
}

// Records (old tag, handle) with the current model: a pair with the handle takes the old tag,
// otherwise the pair is appended to both lists.
void session_lists_pair_record(std::int32_t old_tag, std::uint32_t handle) {
    // The pairs belong to a model, so without a current one there is nothing to record.
    persistent_object* model = session_current_model_get();
    if (model == nullptr) return;
    // The two model lists run in parallel: the old tag at a position belongs to the handle at the
    // same position. The search goes by handle because a handle replaced again keeps its slot and
    // only its old tag changes.
    const std::vector<std::uint32_t> handles =
        object_list_payloads(object_word(model, MODEL_RECORD_REPLACEMENTS));
    const auto at = std::find(handles.begin(), handles.end(), handle);
    if (at != handles.end()) {
        // With tags {100, 200} and handles {7, 9}, recording (300, 9) finds the handle at position
        // 1 and turns the tags into {100, 300}. The handle list stays as it is.
        persistent_object* element = session_lists_pair_element(
            model, MODEL_RECORD_REPLACED_TAGS, static_cast<std::size_t>(at - handles.begin()));
        if (element != nullptr) {
            object_word_set(element, LIST_ELEMENT_PAYLOAD, static_cast<std::uint32_t>(old_tag));
            return;
        }
    }
    // The barrier comes before the list calls, which get the address of the model's own words and
    // may write them.
    object_barrier(model);
    // Both appends go to the end of their lists. Adding to only one of them would shift each later
    // pair out of step.
    value_list_append(old_tag, &object_words(model)[MODEL_RECORD_REPLACED_TAGS]);
    handle_list_append(handle, &object_words(model)[MODEL_RECORD_REPLACEMENTS]);
}

// The kernel kind of a changed tag: a live entity's class; for one that is gone, the recorded
// word when it is one of the kinds (the session's own recordings keep the kind there, the
// kernel's change report the entity a piece came from), else the kind of the link that still
// names it (0 when none does).
std::int32_t session_tag_kind(kernel_tag tag, std::int32_t recorded) {
    // The kind is found in three steps, the live entity first. A result outside the three kinds, 0
    // included, makes session_lists_split_into drop the tag.
    std::int32_t kind = 0, valid = 0;
    // For a valid tag the kernel's answer is final: if the class cannot be read the result is 0,
    // and neither the recorded word nor a link is tried.
    if (kernel_entity_is_valid(tag, &valid) == 0 && valid != 0)
        return kernel_entity_class(tag, &kind) == 0 ? kind : 0;
    // The recorded word may be something other than a kind, such as a partner tag, so it counts
    // only when it equals one of the three.
    for (const std::int32_t known : SESSION_LISTS_KINDS)
        if (recorded == known) return recorded;
    // A link tells only edges from faces, so a body that is gone is recognised by its recorded
    // word alone.
    if (const persistent_object* link = node_owner_lookup(tag))
        return link_is_two_ended(link) ? KERNEL_EDGE : KERNEL_FACE;
    return 0;
}

// Splits tags by their kernel kinds into new tag lists of bodies, faces and edges.
void session_lists_split_into(const std::vector<kernel_tag>& tags,
                              const std::vector<std::int32_t>& kinds, std::int32_t lists[3]) {
    // The tags keep their order within each kind. Pairing stops at the shorter of the two vectors,
    // so a tag without a recorded word is left out.
    std::vector<std::int32_t> by_kind[3];
    for (std::size_t i = 0; i < tags.size() && i < kinds.size(); ++i) {
        const std::int32_t kind = session_tag_kind(tags[i], kinds[i]);
        for (int k = 0; k < 3; ++k)
            if (kind == SESSION_LISTS_KINDS[k]) by_kind[k].push_back(tags[i]);
    }
    // Three new lists are made even when a kind has no tags. They belong to the caller, who
    // deletes them.
    for (int k = 0; k < 3; ++k) lists[k] = kernel_words_list(KERNEL_LIST_TAGS, by_kind[k]);
}

// The face links' or the edge links' side of the re-binding.
struct session_link_side {
    // Finds the link that belongs to a kernel item, or nullptr when there is none.
    persistent_object* (*link_of)(kernel_tag item);
    // Reads the handle of the mirror entity held by the link, 0 when it holds none. The two sides
    // keep it in different slots of the node.
    std::uint32_t (*mirror_get)(const persistent_object* link);
    void (*mirror_set)(persistent_object* link, std::uint32_t mirror);
    void (*reference_set)(persistent_object* link, kernel_tag tag);
    // Chooses whether a new mirror is requested through the face or the edge argument of
    // mirror_entities_create, and which of the returned lists is read.
    bool faces;
};
persistent_object* session_lists_face_link(kernel_tag item) {
    // Starts as nullptr so that a lookup that stores nothing reads as no link.
    persistent_object* link = nullptr;
    node_owner_get2(item, &link);
    return link;
}
persistent_object* session_lists_edge_link(kernel_tag item) {
    persistent_object* link = nullptr;
    edge_link_first_of_entity_existing(item, &link);
    return link;
}

// Re-binds the links of the old items of one kind: a link whose mirror names one of the new items
// lets it go (the mirror is kept for the new item) and is cleared; a link that keeps its mirror
// records the pair, or gets a mirror of the old item, and names the old item again.
void session_lists_rebind_side(const session_link_side& side, std::int32_t* old_list,
                               std::int32_t* new_list, std::vector<std::int32_t>* pair_tags,
                               std::vector<std::int32_t>* pair_handles) {
    // Both incoming lists are read and deleted at once, and the caller's words get new lists at
    // the end. A copy of the old list handles kept elsewhere is dead after this call.
    std::vector<std::int32_t> old_items = kernel_words_read(*old_list);
    kernel_words_delete(*old_list);
    std::vector<std::int32_t> new_items = kernel_words_read(*new_list);
    kernel_words_delete(*new_list);
    // The set tracks which new items no mirror has named yet. The vector stays beside it for the
    // order and for the test whether there were new items at all.
    std::unordered_set<std::int32_t> unmatched(new_items.begin(), new_items.end());
    // The tag is taken by reference because a handled item is marked by setting it to 0. An item
    // without a link keeps its tag and so stays in the old list.
    for (std::int32_t& tag : old_items) {
        persistent_object* link = side.link_of(tag);
        if (link == nullptr) continue;
        // The first data word of the mirror entity is the kernel tag it stands for. It stays 0
        // when the link has no mirror, and a mirror whose word is 0 is kept and paired below.
        const std::uint32_t mirror = side.mirror_get(link);
        std::int32_t mirror_tag = 0;
        if (mirror != 0) {
            const entity_tag mirror_entity = mirror;
            entity_first_data_word(&mirror_entity, &mirror_tag);
        }
        // Take old items {10, 11} and new items {20, 21}, where the mirror of 10's link names 20
        // and the mirror of 11's link names 0. Item 10 takes 20 out of the unmatched set, loses
        // its mirror and gets a new one; item 11 is recorded as a pair. The old list ends empty
        // and the new list as {21}.
        if (mirror != 0 && mirror_tag != 0) {
            // With no new items there is nothing the mirror could belong to, so the link is left
            // untouched and the item stays in the old list.
            if (new_items.empty()) continue;
            // The erase succeeds once per tag. A second link whose mirror names the same new item
            // keeps its mirror and is recorded as a pair.
            if (unmatched.erase(mirror_tag) != 0) side.mirror_set(link, 0);
            side.reference_set(link, 0);
        }
        // The mirror is read again because the step above may just have cleared it. The value read
        // earlier would send such a link down the wrong branch.
        if (side.mirror_get(link) != 0) {
            pair_tags->push_back(tag);
            pair_handles->push_back(static_cast<std::int32_t>(side.mirror_get(link)));
        } else {
            // A mirror of the old item: made for it alone, the first handle stored.
            const kernel_tag none = 0;
            // The item goes into a list of its own so that the first handle returned can only be
            // for this item. The other kind is passed as 0.
            const std::int32_t one = kernel_words_list(KERNEL_LIST_TAGS, {tag});
            const std::int32_t empty = 0;
            entity_tag own = 0;
            std::int32_t faces = 0, edges = 0, status = 0;
            mirror_entities_create(&none, side.faces ? &one : &empty, side.faces ? &empty : &one,
                                   &own, &faces, &edges, &status);
            (void)check_kernel_status(&status);
            const std::vector<std::int32_t> made = kernel_words_read(side.faces ? faces : edges);
            // If nothing was made the link keeps a mirror of 0, but it still names the item below.
            if (!made.empty()) side.mirror_set(link, static_cast<std::uint32_t>(made[0]));
            // Only the lists are temporary; the handle stored in the link is a copied value.
            kernel_words_delete(one);
            kernel_words_delete(faces);
            kernel_words_delete(edges);
        }
        // Reached on both branches, so each link that was not skipped ends up naming the old item,
        // even where its reference was cleared above.
        side.reference_set(link, tag);
        tag = 0;
    }
    // Drops the items marked 0. What remains are the items without a link and those skipped
    // because there were no new items.
    old_items.erase(std::remove(old_items.begin(), old_items.end(), 0), old_items.end());
    std::vector<std::int32_t> still_new;
    // Runs over the vector and not the set, so the remaining new items keep the order in which
    // they came.
    for (const std::int32_t tag : new_items)
        if (unmatched.count(tag) != 0) still_new.push_back(tag);
    *old_list = kernel_words_list(KERNEL_LIST_TAGS, old_items);
    *new_list = kernel_words_list(KERNEL_LIST_TAGS, still_new);
}

// Edge links keep their mirror as the node's definition, where face links use the entity slot.
std::uint32_t session_lists_edge_mirror_get(const persistent_object* link) {
    return node_definition_get(link);
}
void session_lists_edge_mirror_set(persistent_object* link, std::uint32_t mirror) {
    node_definition_set(link, mirror);
}

// The tables let one routine serve both kinds. The getter, the setters and the faces flag of a row
// must belong to the same kind, or mirrors would be written to the wrong slot.
const session_link_side session_lists_faces{session_lists_face_link, node_entity_slot_get,
                                            node_entity_slot_set, node_reference_set, true};
const session_link_side session_lists_edges{session_lists_edge_link, session_lists_edge_mirror_get,
                                            session_lists_edge_mirror_set, node_reference2_set,
                                            false};

}  // namespace

// ---- Set-up and clearing --------------------------------------------------------------------
void session_entity_lists_setup() {
    // A nonzero marker means the lists exist. Making them again would lose their handles and what
    // was recorded in them, so each recording routine can call this freely.
    if (session_record_get() == nullptr || session_lists_word(SESSION_LISTS_MARKER) != 0) return;
    // After a reset the marker is 0 while this list is still there. It has to go before its word
    // is overwritten below, and the entries it held go with it.
    kernel_words_delete(session_lists_word(SESSION_EXTRA_ENTITIES));  // kept by a session reset
    // The kernel keeps no assembly objects, so the marker is a list of its own; the four lists
    // live beside it and go with it at the clear.
    session_lists_word_set(SESSION_LISTS_MARKER, kernel_words_list(KERNEL_LIST_INTS, {}));
    session_lists_word_set(SESSION_ENTITY_LIST, kernel_words_list(KERNEL_LIST_TAGS, {}));
    session_lists_word_set(SESSION_REPLACED_TAGS, kernel_words_list(KERNEL_LIST_TAGS, {}));
    // The replacements are entity handles and not kernel tags, so they go into an integer list. It
    // runs in parallel with the replaced tags.
    session_lists_word_set(SESSION_REPLACEMENTS, kernel_words_list(KERNEL_LIST_INTS, {}));
    session_lists_word_set(SESSION_EXTRA_ENTITIES, kernel_words_list(KERNEL_LIST_TAGS, {}));
}

void session_entity_lists_clear() {
    // Empties the registered changes along with the lists. session_entity_lists_release alone
    // leaves the registry as it is.
    change_set_clear_registry();
    session_entity_lists_release();
}

void session_entity_lists_release() {
    // Does not test the marker, so the extra list left over from a reset is released too.
    for (const std::int32_t word :
         {SESSION_LISTS_MARKER, SESSION_ENTITY_LIST, SESSION_REPLACED_TAGS, SESSION_REPLACEMENTS,
          SESSION_EXTRA_ENTITIES}) {
        kernel_words_delete(session_lists_word(word));
        // The word is zeroed right after the delete so that no deleted handle can be read from the
        // session. With the marker at 0 the next recording sets everything up afresh.
        session_lists_word_set(word, 0);
    }
}

void session_entity_lists_reset() {
    if (session_lists_word(SESSION_LISTS_MARKER) == 0) return;
    // Leaves out SESSION_EXTRA_ENTITIES, which the release includes. That list stays until the
    // next set-up or release.
    for (const std::int32_t word :
         {SESSION_LISTS_MARKER, SESSION_ENTITY_LIST, SESSION_REPLACED_TAGS, SESSION_REPLACEMENTS}) {
        kernel_words_delete(session_lists_word(word));
        session_lists_word_set(word, 0);
    }
}

// ---- Recording --------------------------------------------------------------------------------
void session_entity_register(std::int32_t tag) {
    session_entity_lists_setup();
    // After the set-up the marker is 0 only when the session keeps no lists, and then the model's
    // pairs are left alone as well.
    if (session_lists_word(SESSION_LISTS_MARKER) == 0) return;
    // A tag in the global set is not listed, but the search for its pair below still runs.
    if (node_in_global_set(tag) == 0)
        kernel_words_append(session_lists_word(SESSION_ENTITY_LIST), &tag, 1);
    persistent_object* model = session_current_model_get();
    if (model == nullptr) return;
    // Registering a tag withdraws the pair that names it as replaced. With tags {100, 200} and
    // handles {7, 9}, registering 200 finds position 1 and removes 200 and 9.
    const std::vector<std::uint32_t> tags =
        object_list_payloads(object_word(model, MODEL_RECORD_REPLACED_TAGS));
    const auto at = std::find(tags.begin(), tags.end(), static_cast<std::uint32_t>(tag));
    if (at == tags.end()) return;
    // The handles are read before either list changes, while the position still fits both.
    const std::vector<std::uint32_t> handles =
        object_list_payloads(object_word(model, MODEL_RECORD_REPLACEMENTS));
    const std::size_t position = static_cast<std::size_t>(at - tags.begin());
    object_barrier(model);
    value_list_find_remove(session_lists_equal, tag,
                           &object_words(model)[MODEL_RECORD_REPLACED_TAGS]);
    // Guards against a handle list shorter than the tag list. The handle is removed by its value,
    // read at the pair's position.
    if (position < handles.size())
        handle_list_find_remove(session_lists_equal, handles[position],
                                &object_words(model)[MODEL_RECORD_REPLACEMENTS]);
}

void session_entity_list_add(std::int32_t tag) {
    session_entity_lists_setup();
    // The list word serves as the test here: it is 0 after the set-up only when there is no
    // session to hold it.
    const std::int32_t list = session_lists_word(SESSION_EXTRA_ENTITIES);
    if (list == 0) return;
    // Each tag is held once, so adding it again changes nothing. The whole list is read for this
    // on each call.
    const std::vector<std::int32_t> held = kernel_words_read(list);
    if (std::find(held.begin(), held.end(), tag) != held.end()) return;
    kernel_words_append(list, &tag, 1);
}

void session_entity_replaced(std::int32_t old_tag, std::uint32_t handle) {
    session_entity_lists_setup();
    if (session_lists_word(SESSION_LISTS_MARKER) == 0) return;
    // The tag and the handle are appended one after the other so that their positions agree.
    // session_entity_replaced_undo removes both by one position.
    kernel_words_append(session_lists_word(SESSION_REPLACED_TAGS), &old_tag, 1);
    const std::int32_t word = static_cast<std::int32_t>(handle);
    kernel_words_append(session_lists_word(SESSION_REPLACEMENTS), &word, 1);
    // The session's lists take an entry for each call, while the model's pairs replace the old tag
    // of a handle they already know.
    session_lists_pair_record(old_tag, handle);
}

void session_entity_replaced_indexed(std::int32_t tag, std::uint32_t handle) {
    // A tag already in the index is re-bound to the new handle and an unknown one is inserted. The
    // session's own lists are not touched here, only the index and the model's pairs.
    std::uint32_t known = 0;
    entity_of_kernel_tag(&tag, &known);
    if (known != 0)
        kernel_tag_index_rebind(&tag, &handle);
    else
        kernel_tag_index_insert(&tag, &handle);
    session_lists_pair_record(tag, handle);
}

void session_entity_items_record(std::int32_t entity, bool with_faces, bool with_edges,
                                 std::int32_t kind_code, std::int32_t mode) {
    // Items and kinds are filled together, so the kind at an index belongs to the item at that
    // index. Faces come before edges.
    std::vector<std::int32_t> items, kinds;
    for (const std::int32_t kind : {KERNEL_FACE, KERNEL_EDGE}) {
        if (kind == KERNEL_FACE ? !with_faces : !with_edges) continue;
        for (const std::int32_t item : kernel_words_items(entity, kind)) {
            items.push_back(item);
            kinds.push_back(kind);
        }
    }
    // Mode 0 re-binds the links and records the changes, mode 2 only records, and any other mode
    // only re-binds.
    if (mode != 2)
        links_rebind_after_operation(0, items.data(), kinds.data(),
                                     static_cast<std::int32_t>(items.size()), nullptr, nullptr, 0);
    if (mode != 0 && mode != 2) return;
    session_entity_lists_setup();
    // The changes the records know: made, changed, gone and moved.
    static constexpr std::int32_t codes[] = {0, 14401, 14403, 14402, 14406};
    // Index 0 is a filler so that kind_code can be used directly: 2 gives 14403 and 3 gives 14402.
    // A code outside 1 to 4 is recorded as 0.
    const std::int32_t code = kind_code >= 1 && kind_code <= 4 ? codes[kind_code] : 0;
    // The kind is stored with the change so that session_tag_kind can still sort the item once it
    // is gone from the kernel.
    for (std::size_t i = 0; i < items.size(); ++i)
        change_record_add(change_set_registry(), items[i], code, kinds[i]);
}

void session_entity_replaced_undo(std::int32_t old_tag, std::uint32_t handle) {
    if (session_lists_word(SESSION_LISTS_MARKER) == 0) return;
    // The pair is looked up by its old tag alone, and the first match is taken. The handle is used
    // only in the report below.
    std::vector<std::int32_t> tags = kernel_words_read(session_lists_word(SESSION_REPLACED_TAGS));
    const auto at = std::find(tags.begin(), tags.end(), old_tag);
    if (at != tags.end()) {
        // The kernel call counts positions from 1, so a tag found at index 1 is passed as position
        // 2. The same position is used for both lists to keep the pairs aligned.
        const std::int32_t position = static_cast<std::int32_t>(at - tags.begin()) + 1, one = 1;
        std::int32_t error = 0;
        for (const std::int32_t word : {SESSION_REPLACED_TAGS, SESSION_REPLACEMENTS}) {
            const std::int32_t list = session_lists_word(word);
            kernel_entry_089(&list, &position, &one, &error);
            (void)check_kernel_status(&error);
        }
    }
    // The undone pair is reported through two lists of one entry, in the same slots in which
    // session_model_refresh passes the replaced tags and the replacements. This happens even when
    // the tag was not in the session's list.
    const std::int32_t old_list = kernel_words_list(KERNEL_LIST_TAGS, {old_tag});
    const std::int32_t handle_list =
        kernel_words_list(KERNEL_LIST_INTS, {static_cast<std::int32_t>(handle)});
    const statistics_triple triples[STATISTICS_TRIPLES] = {
        {}, {}, {}, {&old_list, nullptr, nullptr}, {&handle_list, nullptr, nullptr}};
    std::int32_t status = 0;
    trace_section_push();
    model_statistics_report(triples, nullptr, nullptr, trace_level_get(), &status);
    trace_section_pop("replacement undone");
    kernel_words_delete(old_list);
    kernel_words_delete(handle_list);
    if (status != 0) (void)check_kernel_status(&status);
}

// ---- Refresh ----------------------------------------------------------------------------------
namespace {
// A new integer list of the kernel kinds of the listed tags.
std::int32_t session_change_kinds(std::int32_t tags) {
    // One kind per tag, 0 included, so the result can be read in step with the tag list. No
    // recorded word is passed, so a tag that is gone gets its kind from its link or stays 0.
    std::vector<std::int32_t> kinds;
    for (const kernel_tag tag : kernel_words_read(tags)) kinds.push_back(session_tag_kind(tag, 0));
    return kernel_words_list(KERNEL_LIST_INTS, kinds);
}
}  // namespace

void session_entity_lists_recompute(std::int32_t mode) {
    if (session_record_get() == nullptr) return;
    std::int32_t lists[8] = {};
    std::int32_t status = 0;
    model_entity_statistics(&lists[0], &lists[1], &lists[2], &lists[3], &lists[4], &lists[5],
                            &lists[6], &lists[7], &status);
    (void)check_kernel_status(&status);
    // Only mode 0 also applies the lists to the session. The links follow in every mode.
    if (mode == 0) session_kernel_lists_apply(lists);
    session_kernel_links_follow(lists);
    // The eight lists belong to this routine. Both calls above only borrow them, so they are
    // deleted last.
    for (const std::int32_t list : lists) kernel_words_delete(list);
}

void session_kernel_links_follow(const std::int32_t lists[8]) {
    // The statistics pair each tag with its partner, not its kind: the kinds are read here.
    std::int32_t kinds[3] = {};
    // The tag lists stand at the even places, so k = 0, 1, 2 reads lists 0, 2 and 4; the partners
    // at the odd places are not used.
    for (int k = 0; k < 3; ++k) kinds[k] = session_change_kinds(lists[2 * k]);
    kernel_list_pairs_apply(lists[0], kinds[0], lists[2], kinds[1], lists[4], kinds[2]);
    for (const std::int32_t list : kinds) kernel_words_delete(list);
}

void session_link_lists_split(const kernel_tag* tags, const std::int32_t* kinds, std::int32_t count,
                              std::int32_t* bodies, std::int32_t* faces, std::int32_t* edges) {
    // A negative count is taken as 0 and gives empty splits. The three lists returned are the
    // caller's to delete.
    std::int32_t lists[3] = {};
    session_lists_split_into(std::vector<kernel_tag>(tags, tags + std::max(count, 0)),
                             std::vector<std::int32_t>(kinds, kinds + std::max(count, 0)), lists);
    *bodies = lists[0];
    *faces = lists[1];
    *edges = lists[2];
}

void session_link_lists_rebind(std::int32_t* old_faces, std::int32_t* old_edges,
                               std::int32_t* new_faces, std::int32_t* new_edges,
                               std::int32_t* face_pair_tags, std::int32_t* edge_pair_tags,
                               std::int32_t* face_pair_handles, std::int32_t* edge_pair_handles,
                               std::int32_t trace_level) {
    // The four incoming lists are exchanged for what the re-binding leaves, and four pair lists
    // are made. All eight are the caller's to delete.
    std::vector<std::int32_t> tags, handles;
    session_lists_rebind_side(session_lists_faces, old_faces, new_faces, &tags, &handles);
    *face_pair_tags = kernel_words_list(KERNEL_LIST_TAGS, tags);
    *face_pair_handles = kernel_words_list(KERNEL_LIST_INTS, handles);
    // The face pairs are already copied into kernel lists, so the vectors can be reused. Without
    // the clearing they would turn up among the edge pairs.
    tags.clear();
    handles.clear();
    session_lists_rebind_side(session_lists_edges, old_edges, new_edges, &tags, &handles);
    *edge_pair_tags = kernel_words_list(KERNEL_LIST_TAGS, tags);
    *edge_pair_handles = kernel_words_list(KERNEL_LIST_INTS, handles);
    // Comes last because only now do the new lists hold just the items that no mirror claimed.
    session_links_detach_unbound(*new_faces, *new_edges, trace_level);
}

void session_links_detach_unbound(std::int32_t new_faces, std::int32_t new_edges,
                                  std::int32_t trace_level) {
    persistent_object* model = session_current_model_get();
    if (model == nullptr) return;
    const std::vector<std::int32_t> faces = kernel_words_read(new_faces);
    const std::vector<std::int32_t> edges = kernel_words_read(new_edges);
    // Trace level 1 keeps all links in place. Otherwise a link may go only when it has neither
    // relations nor dependents; the word for the dependents differs between the two link kinds.
    const auto detachable = [trace_level](const persistent_object* link, std::int32_t dependents) {
        return trace_level != 1 && object_word(link, LINK_RELATIONS) == 0 &&
               object_word(link, dependents) == 0;
    };
    std::vector<persistent_object*> loose;
    for (const std::uint32_t id :
         object_list_payloads(object_word(model, MODEL_RECORD_ONE_ENDED))) {
        persistent_object* link = object_at(id);
        if (link == nullptr) continue;
        const kernel_tag reference = node_reference_get(link);
        // A link with reference 0 names nothing and is passed over, as is one whose item was
        // matched.
        if (reference == 0 || std::find(faces.begin(), faces.end(), reference) == faces.end())
            continue;
        // The reference is cleared even if the link turns out not to be detachable. All of these
        // references are cleared before the first link is detached.
        node_reference_set(link, 0);
        loose.push_back(link);
    }
    // A one-ended link must also have a positive index, read as a signed number. The two-ended
    // links below have no such condition.
    for (persistent_object* link : loose)
        if (detachable(link, LINK_ONE_DEPENDENTS) &&
            static_cast<std::int32_t>(object_word(link, LINK_INDEX)) > 0)
            link_object_detach(&link);
    loose.clear();
    for (const std::uint32_t id :
         object_list_payloads(object_word(model, MODEL_RECORD_TWO_ENDED))) {
        persistent_object* link = object_at(id);
        if (link == nullptr) continue;
        const kernel_tag reference = node_reference2_get(link);
        if (reference == 0 || std::find(edges.begin(), edges.end(), reference) == edges.end())
            continue;
        // Unlike the face links, an edge link keeps its reference here. During a refresh
        // session_links_drop_stale clears it later if the tag has no entity.
        loose.push_back(link);
    }
    for (persistent_object* link : loose)
        if (detachable(link, LINK_TWO_DEPENDENTS)) object_unlink_relations(&link);
}

void session_links_drop_stale() {
    persistent_object* model = session_current_model_get();
    if (model == nullptr) return;
    // Stale means a tag that is set but has no entity in the index. A reference of 0 is not stale,
    // as there is nothing to clear.
    const auto stale = [](kernel_tag tag) {
        std::uint32_t entity = 0;
        entity_of_kernel_tag(&tag, &entity);
        return tag != 0 && entity == 0;
    };
    for (const std::uint32_t id : object_list_payloads(object_word(model, MODEL_RECORD_ONE_ENDED)))
        if (persistent_object* link = object_at(id);
            link != nullptr && stale(node_reference_get(link)))
            node_reference_set(link, 0);
    for (const std::uint32_t id : object_list_payloads(object_word(model, MODEL_RECORD_TWO_ENDED)))
        if (persistent_object* link = object_at(id);
            link != nullptr && stale(node_reference2_get(link)))
            node_reference2_set(link, 0);
}

void session_model_refresh() {
    // Nothing has been recorded since the last clear, so there is nothing to refresh. After that
    // come the report of the raw lists, the split by kind, the re-binding, the report of its
    // result and the clearing, in that order.
    if (session_lists_word(SESSION_LISTS_MARKER) == 0) return;
    const std::int32_t trace_level = trace_level_get();
    std::int32_t status = 0;
    {
        // The words are copied into locals because the report takes the addresses of the list
        // handles.
        const std::int32_t extra = session_lists_word(SESSION_EXTRA_ENTITIES);
        const std::int32_t registered = session_lists_word(SESSION_ENTITY_LIST);
        const std::int32_t replaced = session_lists_word(SESSION_REPLACED_TAGS);
        const std::int32_t replacements = session_lists_word(SESSION_REPLACEMENTS);
        const statistics_triple triples[STATISTICS_TRIPLES] = {{},
                                                               {&extra, nullptr, nullptr},
                                                               {&registered, nullptr, nullptr},
                                                               {&replaced, nullptr, nullptr},
                                                               {&replacements, nullptr, nullptr}};
        model_statistics_report(triples, nullptr, nullptr, trace_level, &status);
        if (status != 0) (void)check_kernel_status(&status);
    }
    // The changes by kind: T1 made, T2 changed, T3 gone, T4 moved; each split into bodies, faces
    // and edges.
    change_lists changes;
    statistics_lists_get(&changes);
    // The first index is the change, the second the kind: split[0][2] holds the edges made and
    // split[2][1] the faces gone. The partners serve as the recorded words for tags that no longer
    // live.
    std::int32_t split[4][3] = {};
    for (int k = 0; k < 4; ++k)
        session_lists_split_into(changes.tags[k], changes.partners[k], split[k]);
    // The changed edges that keep a definition of their own stay changed.
    {
        std::vector<std::int32_t> kept;
        for (const std::int32_t tag : kernel_words_read(split[1][2])) {
            // Only an edge that an entity carries has a definition to re-bind.
            std::uint32_t entity = 0;
            entity_of_kernel_tag(&tag, &entity);
            // Needs the full list of made edges, so it runs before the re-binding, which deletes
            // that list and puts a shorter one in its place.
            if (entity != 0) kernel_tag_definition_rebind(&tag, &split[0][2]);
            kept.push_back(tag);
        }
        kernel_words_delete(split[1][2]);
        split[1][2] = kernel_words_list(KERNEL_LIST_TAGS, kept);
    }
    std::int32_t face_tags = 0, edge_tags = 0, face_handles = 0, edge_handles = 0;
    // The made lists go in as the old items and the gone lists as the new ones. A made item's link
    // is therefore checked for a mirror that names a gone item, and gone items that no mirror
    // names have their links detached.
    session_link_lists_rebind(&split[0][1], &split[0][2], &split[2][1], &split[2][2], &face_tags,
                              &edge_tags, &face_handles, &edge_handles, trace_level);
    // The rows are made, changed, gone, pair tags and pair handles, with the body slot left empty.
    // Made and gone now hold only what the re-binding left over.
    const statistics_triple after[STATISTICS_TRIPLES] = {{nullptr, &split[0][1], &split[0][2]},
                                                         {nullptr, &split[1][1], &split[1][2]},
                                                         {nullptr, &split[2][1], &split[2][2]},
                                                         {nullptr, &face_tags, &edge_tags},
                                                         {nullptr, &face_handles, &edge_handles}};
    // The first report may have left an error here, which must not be taken for one of the second
    // report.
    status = 0;
    model_statistics_report(after, &split[3][1], &split[3][2], trace_level, &status);
    if (status != 0) (void)check_kernel_status(&status);
    // The rows above point into split, so the lists can go only after the report has returned.
    for (auto& lists : split)
        for (const std::int32_t list : lists) kernel_words_delete(list);
    for (const std::int32_t list : {face_tags, edge_tags, face_handles, edge_handles})
        kernel_words_delete(list);
    // Sets the marker back to 0, so a second refresh returns at once until something new is
    // recorded.
    session_entity_lists_clear();
    session_links_drop_stale();
    if (persistent_object* model = session_current_model_get()) model_upgrade_final_step(model);
}

void session_model_refresh_light() {
    // The shorter refresh: it makes one report and leaves out the link re-binding, the pairs and
    // the final model step.
    if (session_lists_word(SESSION_LISTS_MARKER) == 0) return;
    const std::int32_t trace_level = trace_level_get();
    change_lists changes;
    statistics_lists_get(&changes);
    std::int32_t split[4][3] = {};
    for (int k = 0; k < 4; ++k)
        session_lists_split_into(changes.tags[k], changes.partners[k], split[k]);
    // The bodies made get their mirrors.
    for (const std::int32_t body : kernel_words_read(split[0][0])) {
        // Each made body is passed alone, with no faces or edges requested. The face and edge
        // lists that come back are not needed and are deleted at once.
        const kernel_tag tag = body;
        const std::int32_t none = 0;
        entity_tag mirror = 0;
        std::int32_t faces = 0, edges = 0, status = 0;
        mirror_entities_create(&tag, &none, &none, &mirror, &faces, &edges, &status);
        if (status != 0) (void)check_kernel_status(&status);
        kernel_words_delete(faces);
        kernel_words_delete(edges);
    }
    // The session's extra entities fill the body slot of the changed row. They must be reported
    // before the clear at the end deletes their list.
    const std::int32_t extra = session_lists_word(SESSION_EXTRA_ENTITIES);
    const statistics_triple triples[STATISTICS_TRIPLES] = {
        {nullptr, &split[0][1], &split[0][2]},
        {&extra, &split[1][1], &split[1][2]},
        {&split[2][0], &split[2][1], &split[2][2]},
        {},
        {}};
    std::int32_t status = 0;
    model_statistics_report(triples, &split[3][1], &split[3][2], trace_level, &status);
    if (status != 0) (void)check_kernel_status(&status);
    for (auto& lists : split)
        for (const std::int32_t list : lists) kernel_words_delete(list);
    session_entity_lists_clear();
}

// ---- Other routines ---------------------------------------------------------------------------
void entity_list_expand(std::int32_t entity, std::int32_t** array_out, std::int32_t* count_out) {
    // A topology entity stands for itself, so 42 gives the array {42} and a count of 1. Anything
    // else is read as a list.
    std::vector<std::int32_t> tags;
    if (kernel_class_is_kind(entity, KERNEL_TOPOLOGY) != 0)
        tags.push_back(entity);
    else
        tags = kernel_words_read(entity);
    *count_out = static_cast<std::int32_t>(tags.size());
    *array_out = static_cast<std::int32_t*>(mem_alloc(
        static_cast<std::int32_t>(std::max<std::size_t>(tags.size(), 1) * sizeof(std::int32_t))));
    // Room for at least one element is requested, so an empty list still gives the caller an array
    // to free, with a count of 0.
    std::copy(tags.begin(), tags.end(), *array_out);
}

// Answers 1 only when the item exists and the search for a related object finds none. A missing
// item and an item with such an object both give 0.
void numbered_item_number_exists(const std::int32_t* number, std::int32_t* found) {
    *found = 0;
    persistent_object* item = nullptr;
    model_find_numbered_item(*number, &item);
    if (item == nullptr) return;
    persistent_object* head = nullptr;
    object_find_related_of_kind(item, &head);
    *found = head == nullptr ? 1 : 0;
}

// ---- Regeneration of the models that changed entities touch --------------------------------------
namespace {
// The callback captures nothing, so the vector reaches it through the user pointer. A null set
// gives no members.
std::vector<std::uint32_t> session_idset_members(persistent_object* set) {
    std::vector<std::uint32_t> members;
    if (set == nullptr) return members;
    idset_for_each(
        set,
        [](std::uint32_t id, void* user) -> std::int32_t {
            static_cast<std::vector<std::uint32_t>*>(user)->push_back(id);
            return 0;
        },
        &members);
    return members;
}

// The number a body's compound entity stands for: its first data word, or the number of the
// numbered item whose entity it is.
std::int32_t session_body_number(entity_tag handle) {
    std::int32_t number = 0;
    entity_first_data_word(&handle, &number);
    if (number != 0) return number;
    persistent_object* item = nullptr;
    model_find_numbered_item_by_entity(handle, &item);
    return item != nullptr ? static_cast<std::int32_t>(object_word(item, NUMBERED_NUMBER)) : 0;
}

// Decides how a changed entity is handled: a group compound goes by its body number, anything else
// by the node that carries it.
bool session_is_body_mirror(entity_tag handle) {
    std::int32_t cls = 0, subtype = 0;
    (void)entity_class_subtype_get(&handle, &cls, &subtype);
    return cls == CLASS_COMPOUND.value && subtype == COMPOUND_GROUP;
}

// The changed entities of the current model: the nodes to start the regeneration from go to the
// session's start list; a body that no numbered item holds any more is given up in the kernel and
// the session's lists refreshed. Answers an entity that belongs to no feature (0 when none).
std::uint32_t session_changed_entities_collect(const std::vector<std::uint32_t>& handles) {
    persistent_object* session = session_record_get();
    // The first pass only gathers start nodes and can still end with an entity that has no
    // feature. Bodies are deleted in a second pass, so nothing is deleted unless all entities
    // passed.
    for (const std::uint32_t handle : handles) {
        if (!session_is_body_mirror(handle)) {
            persistent_object* node = nullptr;
            node_from_handle_checked(handle, &node);
            // The entity itself is tried only when the handle leads to no node. If both fail the
            // handle is returned, and the caller clears what the start list already holds.
            if (node == nullptr) node_of_entity(handle, &node);
            if (node == nullptr) return handle;
            object_barrier(session);
            object_list_append(node, &object_words(session)[SESSION_START_LIST]);
            continue;
        }
        std::int32_t number = session_body_number(handle), found = 0;
        numbered_item_number_exists(&number, &found);
        // Bodies whose number is not found are left for the second pass.
        if (found == 0) continue;
        persistent_object* item = nullptr;
        model_find_numbered_item(number, &item);
        std::int32_t count = 0;
        persistent_object** related = nullptr;
        // Without an item the count stays 0 and the array null, so the loop adds nothing. The
        // array is ours to free after its nodes are in the start list.
        if (item != nullptr) object_collect_related(item, &count, &related);
        object_barrier(session);
        for (std::int32_t k = 0; k < count; ++k)
            object_list_append(related[k], &object_words(session)[SESSION_START_LIST]);
        mem_free(related);
    }
    for (const std::uint32_t handle : handles) {
        if (!session_is_body_mirror(handle)) continue;
        // Looked up again for each body, since deleting an earlier one and the refresh after it
        // may have changed what is found.
        std::int32_t number = session_body_number(handle), found = 0;
        numbered_item_number_exists(&number, &found);
        // The number is passed to the kernel as the entity to delete, so 0 must never get that
        // far.
        if (found != 0 || number == 0) continue;
        std::int32_t word = 0;
        kernel_word_prepare(&word);
        std::int32_t status = kernel_entities_delete(1, &number);
        if (status != 0) (void)check_kernel_status(&status);
        // Follows each deletion: mode 0 applies the new statistics to the session and its links,
        // then the light refresh reports the changes and clears the lists before the next body.
        session_entity_lists_recompute(0);
        session_model_refresh_light();
    }
    return 0;
}
}  // namespace

void session_regenerate_changed_entities(persistent_object* handles) {
    persistent_object* session = session_record_get();
    const std::vector<std::uint32_t> all = session_idset_members(handles);
    std::vector<std::uint32_t> containers;
    // Each container is listed once, in order of first appearance. Handles in containers 3, 5 and
    // 3 give {3, 5}, and the run for 3 takes the first and third handle together.
    for (const std::uint32_t handle : all) {
        const std::uint32_t container = handle_container(handle);
        if (std::find(containers.begin(), containers.end(), container) == containers.end())
            containers.push_back(container);
    }
    // The current model and the start list are changed for each container, so both are saved here
    // and put back on success and on failure.
    persistent_object* const previous = session_current_model_get();
    const std::uint32_t saved_start = object_word(session, SESSION_START_LIST);
    for (const std::uint32_t container : containers) {
        persistent_object* model = model_record_of_handle(container_aux_handle(container));
        if (model == nullptr) continue;
        // Must precede the collecting and the regeneration, which are given no model and work on
        // the current one.
        session_current_model_set(model);
        // The word is only set to 0 and the list is not deleted, because saved_start still names
        // it.
        object_word_set(session, SESSION_START_LIST, 0);
        std::vector<std::uint32_t> mine;
        for (const std::uint32_t handle : all)
            if (handle_container(handle) == container) mine.push_back(handle);
        const std::uint32_t orphan = session_changed_entities_collect(mine);
        std::int32_t status = 0;
        // An entity without a feature stops the regeneration of its whole container. With an empty
        // start list there is nothing to run, and the status stays 0.
        if (orphan == 0 && object_word(session, SESSION_START_LIST) != 0)
            model_regenerate(1, &status);
        // Deletes the list built for this container before the word is used again or the saved one
        // is put back.
        if (object_word(session, SESSION_START_LIST) != 0) {
            object_barrier(session);
            object_list_delete_all(&object_words(session)[SESSION_START_LIST]);
        }
        if (orphan == 0 && status == 0) continue;
        // The session is left as it was found before the error goes up.
        object_word_set(session, SESSION_START_LIST, saved_start);
        session_current_model_set(previous);
        if (orphan != 0)
            report_error_code(__FILE__, __LINE__, REGENERATION_ENDED,
                              "the changed entity %u belongs to no feature", orphan);
        message_code_store(static_cast<message_code>(status));
        report_error_code(__FILE__, __LINE__, REGENERATION_ENDED,
                          "the regeneration of the changed entities failed (%d)", status);
    }
    object_word_set(session, SESSION_START_LIST, saved_start);
    session_current_model_set(previous);
}

void object_release(const std::int32_t* object) {
    node_attr_clear(*object);
    node_table_attributes_release(*object);
}

void entity_list_apply(std::int32_t entity, std::int32_t* status) {
    // The array comes from entity_list_expand, so this routine must free it on each way out.
    std::int32_t* tags = nullptr;
    std::int32_t count = 0;
    entity_list_expand(entity, &tags, &count);
    *status = 0;
    // The array is the caller's to free whatever the regeneration answers.
    const bool finished = guard_jump([&] { groups_replace_then_regenerate(count, tags, status); });
    // guard_jump returns here even when the regeneration leaves by an error jump. The array is
    // freed first, because the error raised again below does not come back.
    mem_free(tags);
    if (!finished) error_reraise();
}
void entity_list_apply_ref(const std::int32_t* entity, std::int32_t* status) {
    entity_list_apply(*entity, status);
}
