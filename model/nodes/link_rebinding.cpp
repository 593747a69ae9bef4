// Re-binding of links after a kernel operation: the faces and edges an operation reports are
// claimed by the links that named them; a link claimed twice (its entity was split) has its whole
// family re-resolved against the candidates in geometric order; the mirror entities follow their
// kernel entities; and the links of an upgraded model are bound again from the bodies of its
// groups.
#include "model/nodes/nodes.h"

#include <algorithm>
#include <vector>

#include "access/access.h"
#include "kernel_if/kernel_if.h"
#include "entitydb/resolve.h"
#include "model/nodes/nodes_inner.h"
#include "model/nodes/regeneration.h"
#include "objdb/edge_link_queries.h"
#include "objdb/model_records.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

namespace {

// The name the trace log gives the re-binding of one operation.
constexpr const char* rebinding_trace_name = "links rebind";
// Names the outer section of kernel_list_pairs_apply; the section of links_rebind_after_operation
// opens and closes inside it.
constexpr const char* rebinding_apply_trace_name = "kernel list pairs";

// ---- Words of either kind of link

kernel_tag rebinding_reference(const persistent_object* link) {
    // A two-ended link refers to an edge and a one-ended link to a face, each behind its own
    // accessor. Tag 0 means the link is unbound.
    return link_is_two_ended(link) ? node_reference2_get(link) : node_reference_get(link);
}
void rebinding_reference_set(persistent_object* link, kernel_tag tag) {
    if (link_is_two_ended(link))
        node_reference2_set(link, tag);
    else
        node_reference_set(link, tag);
}
entity_tag rebinding_mirror(const persistent_object* link) {
    return link_is_two_ended(link) ? node_definition_get(link) : node_entity_slot_get(link);
}
void rebinding_mirror_set(persistent_object* link, entity_tag mirror) {
    if (link_is_two_ended(link))
        node_definition_set(link, mirror);
    else
        node_entity_slot_set(link, mirror);
}
// The cast brings back the -1 that link_reset stores in the unsigned word.
std::int32_t rebinding_index(const persistent_object* link) {
    return static_cast<std::int32_t>(object_word(link, LINK_INDEX));
}
// The index is part of the key a set looks links up by, so a link has to leave its set before its
// index changes and be added again afterwards.
void rebinding_set_remove(persistent_object* link) {
    if (link_is_two_ended(link))
        link_set_b_remove(link);
    else
        link_set_a_remove(link);
}
void rebinding_set_add(persistent_object* link) {
    if (link_is_two_ended(link))
        link_set_b_add(link);
    else
        link_set_a_add(link);
}

// ---- Kernel and mirror queries

// The mirror entity standing for the kernel entity; 0 when none.
entity_tag mirror_of_tag(kernel_tag tag) {
    if (tag == 0) return 0;
    entity_tag mirror = 0;
    return entity_of_kernel_tag(&tag, &mirror);
}
// The kernel tag a mirror stands for; 0 for none.
kernel_tag tag_of_mirror(entity_tag mirror) {
    if (mirror == 0) return 0;
    std::int32_t word = 0;
    entity_first_data_word_v(&mirror, &word);
    return word;
}
// The body a face (one-ended) or an edge (two-ended) belongs to; 0 when unbound or unknown.
kernel_tag related_of(kernel_tag tag, bool two_ended) {
    // A failing query answers 0 just like an unbound tag, so callers that compare two bodies see
    // both cases as the same value.
    if (tag == 0) return 0;
    kernel_tag related = 0;
    const std::int32_t error =
        two_ended ? kernel_entity_ref_a(tag, &related) : kernel_entity_ref_b(tag, &related);
    return error == 0 ? related : 0;
}
bool tag_has_change(kernel_tag tag, std::int32_t kind) {
    // The flags of a tag form a mask, so one tag can have several changes at once. A kind other
    // than created, modified or deleted is tested as transferred.
    const std::int32_t flag = kind == KERNEL_CHANGE_CREATED    ? CHANGE_FLAG_CREATED
                              : kind == KERNEL_CHANGE_MODIFIED ? CHANGE_FLAG_MODIFIED
                              : kind == KERNEL_CHANGE_DELETED  ? CHANGE_FLAG_DELETED
                                                               : CHANGE_FLAG_TRANSFERRED;
    return (change_flags_get(tag) & flag) != 0;
}
std::vector<kernel_tag> kernel_items(std::int32_t (*items)(kernel_tag, std::int32_t*, kernel_tag**),
                                     kernel_tag tag) {
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    // A zero tag and a failing query both give an empty vector; callers cannot tell either from an
    // entity without items.
    if (tag == 0 || items(tag, &count, &array) != 0) return {};
    std::vector<kernel_tag> tags(array, array + count);
    mem_free(array);
    return tags;
}

// ---- The temporary link sets of one operation, kept in the order the links were put in.
using link_group = std::vector<persistent_object*>;
bool group_holds(const link_group& group, const persistent_object* link) {
    return std::find(group.begin(), group.end(), link) != group.end();
}
void group_put(link_group& group, persistent_object* link) {
    // Keeps each link once at the place where it was first put, so a family is not queued again
    // through the same link.
    if (!group_holds(group, link)) group.push_back(link);
}

// Takes the array a query answered into a vector and frees it.
template <typename T>
std::vector<T> array_taken(T* array, std::int32_t count) {
    // The elements are copied before the free, so the caller must not use the array after this
    // call.
    std::vector<T> taken(array, array + count);
    mem_free(array);
    return taken;
}

// The key of a link's family: (end node, slot) of a one-ended link, (node A, node B, slot A,
// slot B) of a two-ended one.
struct family_key {
    // The index is left out of the key: links that differ only in their index belong to one
    // family.
    bool two_ended = false;
    persistent_object* node_a = nullptr;
    persistent_object* node_b = nullptr;
    std::int32_t slot_a = 0;
    std::int32_t slot_b = 0;
};
family_key family_key_of(const persistent_object* link) {
    family_key key;
    key.two_ended = link_is_two_ended(link);
    key.node_a = object_ref(link, LINK_END_NODE);
    if (key.two_ended) {
        // Only words 2 and 3, the two slots, are taken from the answer; the end nodes are read
        // from the link itself.
        std::int32_t words[5] = {};
        object_get_links(link, words);
        key.node_b = object_ref(link, LINK_END_NODE_B);
        key.slot_a = words[2];
        key.slot_b = words[3];
    } else {
        // node_b stays null and slot_b stays 0, so family_keys_equal can compare one-ended keys by
        // the same five fields.
        key.slot_a = static_cast<std::int32_t>(object_word(link, LINK_ONE_SLOT));
    }
    return key;
}
bool family_keys_equal(const family_key& a, const family_key& b) {
    // The ends are compared in place: (A, B, 1, 2) and (B, A, 2, 1) are different keys.
    return a.two_ended == b.two_ended && a.node_a == b.node_a && a.node_b == b.node_b &&
           a.slot_a == b.slot_a && a.slot_b == b.slot_b;
}

// The context a family's candidates are sought in: the body of the link's reference, else the
// body that the identity of its (first) end node names (none when the node has no identity).
kernel_tag family_context(const persistent_object* link, const family_key& key) {
    // The body the link is bound in now comes first. A link whose reference was cleared, as
    // link_reset does, has no such body and goes on to the identity of its node.
    if (const kernel_tag body = related_of(rebinding_reference(link), key.two_ended); body != 0)
        return body;
    std::int32_t identity = 0;
    if (key.node_a != nullptr) node_identity_resolve(key.node_a, &identity);
    return nodes_inner::identity_body_for_node(key.node_a, identity);
}

// The kernel entities that fit the key within the context, in the order in which family_resolve's
// callers pair them with members. Without a context or a first node there are none.
std::vector<kernel_tag> family_candidates(const family_key& key, std::int32_t index,
                                          kernel_tag context) {
    if (context == 0 || key.node_a == nullptr) return {};
    kernel_tag* array = nullptr;
    std::int32_t count = 0;
    if (key.two_ended) {
        // The edge search wants a body, so a context of class KERNEL_IDENTITY is first replaced by
        // the body it belongs to, or by 0 when that query fails. If the class itself cannot be
        // read, the context is used as it is.
        kernel_tag body = context;
        std::int32_t kind = 0;
        if (kernel_entity_class(context, &kind) == 0 && kind == KERNEL_IDENTITY &&
            kernel_entity_ref_b(context, &body) != 0)
            body = 0;
        edge_link_candidates_find(key.node_a, key.slot_a, key.node_b, key.slot_b, body, body, true,
                                  &array, &count);
    } else {
        node_pair_links_find(key.node_a, key.slot_a, index, context, 1, &array, &count);
    }
    std::vector<kernel_tag> candidates = array_taken(array, count);
    link_candidates_sort(key.node_a, key.slot_a, index, candidates.data(),
                         static_cast<std::int32_t>(candidates.size()));
    // std::unique drops only equal neighbours, so this has to come after the sort. Candidates of
    // one-ended links are left as the search found them.
    if (key.two_ended)
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    return candidates;
}

// The order of this answer matters: family_resolve turns the position of each member into its
// index.
std::vector<persistent_object*> family_members(const family_key& key) {
    persistent_object** array = nullptr;
    std::int32_t count = 0;
    if (key.two_ended)
        edge_link_family_list(key.node_a, key.node_b, key.slot_a, key.slot_b, 0, &array, &count);
    else
        link_family_get(key.node_a, key.slot_a, &array, &count);
    return array_taken(array, count);
}

// Makes one more link under the family's key; the index given must be the next free one, which is
// the family's size once it is renumbered.
persistent_object* family_member_create(const family_key& key, std::int32_t index) {
    persistent_object* made = nullptr;
    if (key.two_ended)
        edge_link_create_new(key.node_a, key.node_b, key.slot_a, key.slot_b, index, &made);
    else
        link_create_unique(key.node_a, key.slot_a, index, &made);
    return made;
}

// The answer of family_resolve. Either both vectors are empty, or there are at least as many
// members as candidates and member k has index k.
struct resolved_family {
    std::vector<persistent_object*> members;
    std::vector<kernel_tag> candidates;
};

// Finds the candidates of the link's family, renumbers its members and adds members until each
// candidate can have one. With 2 members and 3 candidates the members become 0 and 1, and a new
// link is made with index 2. Nothing is bound here; pairing is left to the callers.
resolved_family family_resolve(persistent_object* link, kernel_tag context) {
    const family_key key = family_key_of(link);
    if (context == 0) context = family_context(link, key);
    resolved_family family;
    family.candidates = family_candidates(key, rebinding_index(link), context);
    // Without candidates the members are not even listed, so callers find nothing to pair or clear
    // and the family keeps its indices and bindings.
    if (family.candidates.empty()) return family;
    family.members = family_members(key);
    // The members renumbered in family order, each out of its set while its key changes.
    for (persistent_object* member : family.members) rebinding_set_remove(member);
    // Runs only after the whole family has left its set. Were members with indices 1 and 0
    // renumbered one at a time, the first would take index 0 while the second still stood in the
    // set under that key.
    for (std::size_t k = 0; k < family.members.size(); ++k)
        object_word_set(family.members[k], LINK_INDEX, static_cast<std::uint32_t>(k));
    for (persistent_object* member : family.members) rebinding_set_add(member);
    // A member for each candidate beyond the family.
    while (family.members.size() < family.candidates.size())
        family.members.push_back(
            family_member_create(key, static_cast<std::int32_t>(family.members.size())));
    return family;
}

// A link whose one-ended links depending on it hold a reference is not free to be bound again.
bool link_is_free(const persistent_object* link) {
    // Only the slot users of a two-ended link can hold it back, so a one-ended link is free in
    // every case.
    if (!link_is_two_ended(link)) return true;
    bool free = true;
    const std::uint32_t dependents = object_word(link, LINK_TWO_SLOT_USERS);
    // The class is tested before the reference is read, because node_reference_get is the accessor
    // of one-ended links. A single bound dependent is enough to make the link not free.
    node_list_each(&dependents, [&](persistent_object* dependent) {
        if (dependent != nullptr && dependent->class_id == link_one_ended_class() &&
            node_reference_get(dependent) != 0)
            free = false;
    });
    return free;
}

bool link_may_rebind(const persistent_object* link) {
    return link_is_two_ended(link) ? edge_link_is_rebindable(link) : link_is_rebindable(link) != 0;
}

// Whether anything holds on to the link: its lists of parameters, dependents, relations and
// referrers (one-ended), or of dependents, relations, referrers and slot users (two-ended).
bool link_in_use(const persistent_object* link) {
    // Relies on the four list words of each kind standing next to each other, from its parameters
    // word on. Moving or inserting a word in that range changes what counts as use.
    const std::int32_t first = link_is_two_ended(link) ? LINK_TWO_PARAMETERS : LINK_ONE_PARAMETERS;
    for (std::int32_t word = first; word <= first + 3; ++word)
        if (object_word(link, word) != 0) return true;
    return false;
}

// The link whose reference is the tag, when it is of the kind.
persistent_object* referrer_of_kind(kernel_tag tag, bool two_ended) {
    // The lookup goes by tag alone and may answer a link of the other kind, which counts as no
    // referrer here.
    persistent_object* link = node_owner_lookup(tag);
    return link != nullptr && link_is_two_ended(link) == two_ended ? link : nullptr;
}

// The candidate's mirror moves to the link's, the link taking the candidate (two-ended): another
// link that refers to the candidate under another key loses its mirror first.
void edge_referrer_mirror_drop(persistent_object* member, kernel_tag candidate) {
    persistent_object* other = node_owner_lookup(candidate);
    if (other == nullptr || other == member || !link_is_two_ended(other)) return;
    // A link of the same family keeps its mirror, since link_family_rebind deals with the members
    // itself. It calls this before the member takes the candidate, while the lookup can still
    // answer the other link.
    if (!family_keys_equal(family_key_of(other), family_key_of(member)))
        rebinding_mirror_set(other, 0);
}

// The state of one operation's re-binding.
struct rebinding_pass {
    std::int32_t code = 0;  // the kind of entity this pass handles
    // Links whose family is still to be re-resolved, not links that are finished; they are worked
    // off at the end of the pass.
    link_group done;
    // Links already bound during the operation. The group belongs to links_rebind_after_operation,
    // is shared by its face and edge passes, and must be set before the pass is used.
    link_group* seen = nullptr;
};

bool rebinding_needs(kernel_tag tag, std::int32_t code, rebinding_pass& pass,
                     persistent_object** link);

void rebinding_claim(persistent_object* link, kernel_tag tag, rebinding_pass& pass) {
    link_bind_first(link, tag, pass.code, &pass.done, pass.seen);
}

}  // namespace

// ---- Single steps
// ------------------------------------------------------------------------------------

void link_reset(persistent_object* link) {
    // A link that may not be bound again, or that nothing holds on to, is left exactly as it is.
    if (!link_may_rebind(link) || !link_in_use(link)) return;
    rebinding_set_remove(link);
    // -1 lies outside the numbering from 0 that family_resolve gives out, so the reset link does
    // not occupy the place of a numbered member. The set is left before and joined after, because
    // the index is part of the key.
    object_word_set(link, LINK_INDEX, static_cast<std::uint32_t>(-1));
    rebinding_mirror_set(link, 0);
    rebinding_reference_set(link, 0);
    rebinding_set_add(link);
}

// Gives out the result of family_resolve as plain arrays with their counts. A context of 0 lets
// the family choose its own. The call is not a mere query: it renumbers members and may create
// links.
void link_family_resolve(persistent_object* link, kernel_tag context,
                         persistent_object*** family_out, std::int32_t* family_count,
                         kernel_tag** candidates_out, std::int32_t* candidate_count) {
    const resolved_family family = family_resolve(link, context);
    *family_count = static_cast<std::int32_t>(family.members.size());
    *family_out = nullptr;
    if (!family.members.empty()) {
        // The caller gets its own copy from the pool, as the vector ends with this function. An
        // empty family gives a null array and a count of 0.
        auto* array = static_cast<persistent_object**>(mem_alloc_pool1(
            static_cast<std::int32_t>(family.members.size() * sizeof(persistent_object*))));
        std::copy(family.members.begin(), family.members.end(), array);
        *family_out = array;
    }
    nodes_inner::kernel_tags_answer(family.candidates, candidates_out, candidate_count);
}

// Binds the family in a single pass, member k to candidate k, without looking at whether members
// are free or which mirrors could be kept. link_family_rebind is the careful counterpart used
// after an operation.
void link_rebind(persistent_object* link, kernel_tag context) {
    link_reset(link);
    const resolved_family family = family_resolve(link, context);
    // As family_resolve fills the family up, this is the number of candidates. Members beyond it
    // keep what they have.
    const std::size_t paired = std::min(family.members.size(), family.candidates.size());
    for (std::size_t k = 0; k < paired; ++k) {
        persistent_object* member = family.members[k];
        const kernel_tag candidate = family.candidates[k];
        persistent_object* other = node_owner_lookup(candidate);
        // The earlier referrer lets go before the member takes the candidate, so two links do not
        // share it. If that referrer is a later member, it gets its own candidate when its turn
        // comes: with m1 on c0, m1 is cleared at k = 0 and bound to c1 at k = 1.
        if (other != nullptr && other != member) {
            rebinding_reference_set(other, 0);
            rebinding_mirror_set(other, 0);
        }
        rebinding_reference_set(member, candidate);
        rebinding_mirror_set(member, mirror_of_tag(candidate));
    }
}

// Cuts the tie between the tag and its mirror on both sides: the index forgets the tag and the
// mirror's data word becomes 0. The mirror has to be looked up first, since that search goes by
// the tag.
void entity_mirror_release(kernel_tag tag) {
    const entity_tag mirror = mirror_of_tag(tag);
    if (mirror != 0) {
        entity_set_status_bit2(mirror, 1);
        kernel_tag_index_remove(tag);
        const std::int32_t none = 0;
        entity_first_data_word_set(&mirror, &none);
    }
    // Done with or without a mirror: from here on the tag counts as newly created.
    change_kind_set(tag, KERNEL_CHANGE_CREATED);
}

// Brings the link's mirror and the mirror of the tag together. Nothing happens when the tag has no
// mirror or the link already has that one. Otherwise the outcome depends on whether the link's own
// mirror still stands for an entity.
void link_mirror_update(persistent_object* link, kernel_tag tag) {
    const entity_tag found = mirror_of_tag(tag);
    const entity_tag own = rebinding_mirror(link);
    if (found == 0 || found == own) return;
    // Example: the link's mirror M1 stands for 10 and the tag 20 has M2. Afterwards 20 is indexed
    // under M1 and 10 under M2. The link keeps M1 and its reference is not touched; the callers
    // bind it to the tag later.
    if (const kernel_tag held = tag_of_mirror(own); held != 0) {
        // The two mirrors exchange the entities they stand for.
        kernel_tag_index_rebind(&tag, &own);
        kernel_tag_index_insert(&held, &found);
        return;
    }
    persistent_object* other = node_owner_lookup(tag);
    if (other == link) return;
    // The link's mirror is missing, or stands for nothing while the tag is unchanged: the link
    // takes the tag and its mirror, and the former referrer gets the link's old mirror and
    // reference in exchange.
    if (own == 0 || change_flags_get(tag) == 0) {
        const kernel_tag old_reference = rebinding_reference(link);
        // The old reference is saved and cleared before it is passed on, so that both links do not
        // refer to the same entity in between.
        rebinding_reference_set(link, 0);
        if (other != nullptr) {
            rebinding_reference_set(other, 0);
            rebinding_mirror_set(other, own);
            if (old_reference != 0) rebinding_reference_set(other, old_reference);
        }
        rebinding_mirror_set(link, found);
        rebinding_reference_set(link, tag);
    } else if (other != nullptr && rebinding_reference(other) == tag) {
        entity_mirror_release(tag);
    }
}

// Lets a face without a mirror take over the mirror of the face the link refers to now. The link
// must have both a mirror and a reference, and that reference must be another of the family's
// candidates; otherwise nothing changes.
void link_mirror_adopt(persistent_object* link, kernel_tag candidate, const kernel_tag* candidates,
                       std::int32_t count) {
    if (link_is_two_ended(link) || mirror_of_tag(candidate) != 0) return;
    const entity_tag mirror = rebinding_mirror(link);
    const kernel_tag reference = rebinding_reference(link);
    if (mirror == 0 || reference == 0 || reference == candidate ||
        std::find(candidates, candidates + count, reference) == candidates + count)
        return;
    // Each edge of the old face must have the candidate on its other side, so a single edge
    // towards a third face stops the takeover. A face for which no edges are listed passes.
    for (const kernel_tag edge : kernel_items(kernel_entity_items_c, reference))
        if (kernel_entity_other_adjacent(edge, reference) != candidate) return;
    // Only reported; the takeover goes on.
    if (node_owner_lookup(reference) != link)
        report_warning(__FILE__, __LINE__,
                       "link %u takes over the mirror of entity %d it does not "
                       "refer to",
                       object_id(link), reference);
    // Example: mirror M stands for face 5 and the candidate is 7. M is then indexed under 7, which
    // counts as modified, while 5 is left without a mirror and counts as created. When M stands
    // for something else, only the reference below changes.
    if (tag_of_mirror(mirror) == reference) {
        kernel_tag_index_remove(reference);
        kernel_tag_index_insert(&candidate, &mirror);
        change_kind_set(candidate, KERNEL_CHANGE_MODIFIED);
        change_kind_set(reference, KERNEL_CHANGE_CREATED);
    }
    rebinding_reference_set(link, candidate);
}

// Gives a link without a mirror the mirror of another link that stood for the same edge. The cell
// is only read; the caller's link stays the same.
void edge_link_merge_check(persistent_object** cell, kernel_tag tag) {
    persistent_object* link = *cell;
    if (!edge_link_is_open(link)) return;
    persistent_object* found = nullptr;
    std::int32_t* records = nullptr;
    std::int32_t count = 0;
    edge_key_records_all(tag, &records, &count);
    // Each record is five words: two node ids, two slots and one that is not read here. The lookup
    // uses the index of the link itself, so only links at the same place in their family are
    // considered.
    const std::vector<std::int32_t> keys = array_taken(records, count * 5);
    for (std::size_t at = 0; found == nullptr && at + 4 < keys.size(); at += 5) {
        persistent_object* named =
            link_set_b_lookup(handle_lookup_or_null(static_cast<std::uint32_t>(keys[at])),
                              handle_lookup_or_null(static_cast<std::uint32_t>(keys[at + 1])),
                              keys[at + 2], keys[at + 3], rebinding_index(link));
        if (named == nullptr || named == link) continue;
        const kernel_tag held = tag_of_mirror(rebinding_mirror(named));
        // The named link gives up its mirror only if that mirror stands for another entity which
        // the operation deleted. The first such link ends the search.
        if (held != 0 && held != tag && tag_has_change(held, KERNEL_CHANGE_DELETED)) found = named;
    }
    // Second choice: the two-ended link that refers to the tag, provided it has a mirror and both
    // its ends are the same node.
    if (found == nullptr) {
        persistent_object* referrer = referrer_of_kind(tag, true);
        if (referrer != nullptr && referrer != link && rebinding_mirror(referrer) != 0 &&
            object_word(referrer, LINK_END_NODE) == object_word(referrer, LINK_END_NODE_B))
            found = referrer;
    }
    if (found == nullptr) return;
    // The mirror moves and is not shared: the other link loses it at once.
    rebinding_mirror_set(link, rebinding_mirror(found));
    rebinding_mirror_set(found, 0);
}

// Open means that the two ends are different nodes and there is no mirror yet. The reference is
// not looked at, so a bound link can be open.
bool edge_link_is_open(const persistent_object* link) {
    return link_is_two_ended(link) &&
           object_word(link, LINK_END_NODE) != object_word(link, LINK_END_NODE_B) &&
           rebinding_mirror(link) == 0;
}

std::uint8_t edge_link_is_free(const persistent_object* link) {
    return link_is_free(link) ? 1 : 0;
}

// Finds the link through the node id and slot recorded first on the face, with index 0, and may
// create it. Null when the face has no record or the node is gone.
persistent_object* face_link_get(kernel_tag face) {
    std::int32_t first[3] = {};
    node_link_first_get(face, first);
    if (first[0] == 0) return nullptr;
    persistent_object* node = handle_lookup_or_null(static_cast<std::uint32_t>(first[0]));
    if (node == nullptr) return nullptr;
    persistent_object* link = nullptr;
    return link_lookup_or_create(node, first[1], 0, &link);
}

// Finds an edge's link through the one-ended links bound to the faces beside it. Both faces must
// already be bound, otherwise the answer is null; this is why faces are handled before edges.
persistent_object* edge_link_get(kernel_tag edge) {
    std::vector<kernel_tag> faces = kernel_items(kernel_entity_items_d, edge);
    if (faces.empty() || faces.size() > 2)
        report_error(__FILE__, __LINE__, "edge %d lies beside %zu faces", edge, faces.size());
    // An edge beside a single face gets that face on both sides, so its link has the same node and
    // slot at both ends. A zero tag on one side is replaced in the same way.
    if (faces.size() == 1) faces.push_back(faces[0]);
    if (faces[0] == 0) faces[0] = faces[1];
    if (faces[1] == 0) faces[1] = faces[0];
    persistent_object* ends[2] = {};
    for (std::size_t k = 0; k < 2; ++k) {
        node_owner_get(faces[k], &ends[k]);
        if (ends[k] == nullptr || link_is_two_ended(ends[k])) return nullptr;
    }
    persistent_object* node_a = object_ref(ends[0], LINK_END_NODE);
    persistent_object* node_b = object_ref(ends[1], LINK_END_NODE);
    const auto slot_a = static_cast<std::int32_t>(object_word(ends[0], LINK_ONE_SLOT));
    const auto slot_b = static_cast<std::int32_t>(object_word(ends[1], LINK_ONE_SLOT));
    // Indices are tried upwards and the loop ends only at a link that exists and is free. If the
    // link at index 0 has a bound dependent and the one at 1 has none, the second is answered.
    for (std::int32_t index = 0;; ++index) {
        persistent_object* link = nullptr;
        object_find_related_fallback_2(node_a, node_b, slot_a, slot_b, index, &link);
        if (link != nullptr && link_is_free(link)) return link;
    }
}

// The first claim binds the link. A later claim leaves that binding alone and only queues the
// link: when a face was split into 11 and 12, 11 is bound and 12 is left to link_family_rebind.
void link_bind_first(persistent_object* link, kernel_tag tag, std::int32_t code,
                     std::vector<persistent_object*>* done, std::vector<persistent_object*>* seen) {
    if (group_holds(*seen, link)) {
        group_put(*done, link);
        return;
    }
    seen->push_back(link);
    if (code == KERNEL_EDGE)
        node_reference2_set(link, tag);
    else
        node_reference_set(link, tag);
}

// Answers 0 when the caller should bind the link to the tag now, and 1 when there is nothing to
// bind directly: the tag is of another kind, has no link, or its link was queued in done. The link
// may be set even when the answer is 1.
std::uint8_t link_needs_rebind(kernel_tag tag, std::int32_t code, std::int32_t pass_code,
                               persistent_object** link, std::vector<persistent_object*>* done,
                               const std::vector<persistent_object*>* seen) {
    *link = nullptr;
    if (code != pass_code || (code != KERNEL_FACE && code != KERNEL_EDGE)) return 1;
    const bool two_ended = code == KERNEL_EDGE;
    *link = two_ended ? edge_link_get(tag) : face_link_get(tag);
    if (*link == nullptr) return 1;
    const kernel_tag reference = rebinding_reference(*link);
    const kernel_tag r1 = related_of(tag, two_ended);
    const kernel_tag r2 = related_of(reference, two_ended);
    // Also queued is a link that would move within one body: if it refers to 10 and the operation
    // reports 14 of the same body, the whole family decides who gets which. An unbound link has
    // body 0 and so is normally bound directly.
    if (group_holds(*seen, *link) || (tag != reference && r1 == r2)) {
        group_put(*done, *link);
        return 1;
    }
    return 0;
}

// Pairs members and candidates in order while keeping as many mirrors as it can. Members that are
// not free are skipped; members left over are unbound. A null or zero context lets family_resolve
// choose it.
void link_family_rebind(persistent_object* link, kernel_tag* context) {
    const resolved_family family = family_resolve(link, context == nullptr ? 0 : *context);
    const std::vector<kernel_tag>& candidates = family.candidates;
    const std::vector<persistent_object*>& members = family.members;
    const auto candidate_count = static_cast<std::int32_t>(candidates.size());
    std::size_t last_paired = 0;
    // The first pass settles candidates that have a mirror and lets the others adopt one; the
    // second binds those still without. Doing it in one pass could bind a member away from a
    // mirror that a later candidate needs.
    for (const std::int32_t pass : {1, 2}) {
        std::size_t i = 0, j = 0;
        for (; i < members.size() && j < candidates.size(); ++i) {
            persistent_object* member = members[i];
            // The candidate is not used up: with members m0, m1, m2, of which m0 is not free, and
            // candidates c0 and c1, m1 gets c0 and m2 gets c1.
            if (!link_is_free(member)) {
                rebinding_reference_set(member, 0);
                continue;
            }
            const kernel_tag candidate = candidates[j++];
            const bool mirrored = mirror_of_tag(candidate) != 0;
            if (pass == 1) {
                // No reference is set here unless the adoption succeeds; the second pass takes
                // care of the rest.
                if (!mirrored) {
                    link_mirror_adopt(member, candidate, candidates.data(), candidate_count);
                    continue;
                }
                // The mirrors are settled before the member is bound, because link_mirror_update
                // and the drop below look for the link that refers to the candidate so far.
                link_mirror_update(member, candidate);
                if (link_is_two_ended(member)) edge_referrer_mirror_drop(member, candidate);
                rebinding_reference_set(member, candidate);
            } else {
                if (mirrored) continue;
                const kernel_tag held = tag_of_mirror(rebinding_mirror(member));
                // The member's mirror still stands for another candidate of this family. It is let
                // go, so that it stays with that entity and not with the one bound here.
                if (held != 0 && held != candidate && mirror_of_tag(held) != 0 &&
                    std::find(candidates.begin(), candidates.end(), held) != candidates.end())
                    rebinding_mirror_set(member, 0);
                rebinding_reference_set(member, candidate);
            }
        }
        // The first member that was not reached. With 3 members, all free, and 2 candidates this
        // is 2, and only the last member is cleared below.
        last_paired = i;
    }
    for (std::size_t k = last_paired; k < members.size(); ++k) {
        persistent_object* member = members[k];
        rebinding_reference_set(member, 0);
        const kernel_tag held = tag_of_mirror(rebinding_mirror(member));
        // The mirror is dropped only if its entity was modified; in other cases the unbound member
        // keeps it.
        if (held != 0 && tag_has_change(held, KERNEL_CHANGE_MODIFIED))
            rebinding_mirror_set(member, 0);
    }
}

// Only the reference goes; the mirror stays, so that a later step can still see which entity it
// stood for. Codes other than face and edge are passed over, as are entries beyond the shorter
// vector.
void link_references_clear_listed(const std::vector<kernel_tag>& tags,
                                  const std::vector<std::int32_t>& codes) {
    for (std::size_t k = 0; k < tags.size() && k < codes.size(); ++k) {
        if (codes[k] != KERNEL_FACE && codes[k] != KERNEL_EDGE) continue;
        if (persistent_object* link = referrer_of_kind(tags[k], codes[k] == KERNEL_EDGE))
            rebinding_reference_set(link, 0);
    }
}

void links_rebind_after_operation(std::int32_t, const kernel_tag* first_tags,
                                  const std::int32_t* first_codes, std::int32_t first_count,
                                  const kernel_tag* second_tags, const std::int32_t* second_codes,
                                  std::int32_t second_count) {
    trace_section_push();
    // Lives across both passes and both lists, so a link bound from the second list is queued, not
    // bound again, when the first list reports a tag for it.
    link_group seen;
    // Faces come first, with their families resolved, because edge_link_get finds an edge's link
    // through the links bound to its faces.
    for (const std::int32_t code : {KERNEL_FACE, KERNEL_EDGE}) {
        rebinding_pass pass;
        pass.code = code;
        pass.seen = &seen;
        for (std::int32_t k = 0; k < second_count; ++k) {
            persistent_object* link = nullptr;
            if (rebinding_needs(second_tags[k], second_codes[k], pass, &link)) continue;
            // The mirror is updated before the merge check, which only acts on links still without
            // one, and both come before the claim replaces the old reference they may need.
            link_mirror_update(link, second_tags[k]);
            if (code == KERNEL_EDGE) edge_link_merge_check(&link, second_tags[k]);
            rebinding_claim(link, second_tags[k], pass);
        }
        for (std::int32_t k = 0; k < first_count; ++k) {
            persistent_object* link = nullptr;
            if (rebinding_needs(first_tags[k], first_codes[k], pass, &link)) continue;
            // Faces of the first list are claimed without touching mirrors; only edges go through
            // the mirror steps here.
            if (code == KERNEL_EDGE) {
                link_mirror_update(link, first_tags[k]);
                edge_link_merge_check(&link, first_tags[k]);
            }
            rebinding_claim(link, first_tags[k], pass);
        }
        // Held back until both lists are read, so that the claims of this kind are in before a
        // family is shared out.
        for (persistent_object* link : pass.done) link_family_rebind(link, nullptr);
    }
    trace_section_pop(rebinding_trace_name);
}

void kernel_list_pairs_apply(std::int32_t first_list, std::int32_t first_kinds,
                             std::int32_t second_list, std::int32_t second_kinds,
                             std::int32_t removed_list, std::int32_t removed_kinds) {
    trace_section_push();
    const auto words = [](std::int32_t list) {
        std::vector<std::int32_t> read;
        // A list of 0 stands for no list and reads as empty. Elements are counted from 1 in the
        // kernel's lists, hence the start below.
        if (list == 0) return read;
        std::int32_t count = 0, error = 0;
        kernel_list_length(&list, &count, &error);
        if (error != 0) (void)check_kernel_status(&error);
        read.resize(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        if (count > 0) kernel_list_ints_get(&list, &first, &count, read.data(), &error);
        if (error != 0) (void)check_kernel_status(&error);
        return read;
    };
    // Done first, so that a link of a removed entity is already unbound when link_needs_rebind
    // compares bodies and can be claimed directly by a new tag.
    link_references_clear_listed(words(removed_list), words(removed_kinds));
    const std::vector<std::int32_t> first = words(first_list), first_codes = words(first_kinds);
    const std::vector<std::int32_t> second = words(second_list), second_codes = words(second_kinds);
    const auto paired = [](const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) {
        // Tags and codes are matched by position up to the shorter list: 5 tags with 4 codes give
        // 4 pairs.
        return static_cast<std::int32_t>(std::min(a.size(), b.size()));
    };
    links_rebind_after_operation(0, first.data(), first_codes.data(), paired(first, first_codes),
                                 second.data(), second_codes.data(), paired(second, second_codes));
    trace_section_pop(rebinding_apply_trace_name);
}

// The links of an upgraded model bound again from the bodies of its numbered items: each face's
// link (the one referring to it, else the one its records name), then each edge's, each with its
// family; finally every link in use is reset to its family's first.
void model_links_rebind(persistent_object* model) {
    for (persistent_object* item = object_at(object_word(model, MODEL_RECORD_NUMBERED));
         item != nullptr; item = object_at(object_word(item, ITEM_NEXT))) {
        const auto body = static_cast<kernel_tag>(object_word(item, NUMBERED_NUMBER));
        if (body == 0) continue;
        // Faces before edges here too, so the one-ended links of the body are handled before the
        // links between them.
        for (const bool two_ended : {false, true}) {
            const std::vector<kernel_tag> entities =
                kernel_items(two_ended ? kernel_entity_items_a : kernel_entity_items_b, body);
            for (const kernel_tag entity : entities) {
                persistent_object* link = referrer_of_kind(entity, two_ended);
                // A referrer that nothing holds on to is given up in favour of the link named by
                // the entity's records.
                if (link != nullptr && !link_in_use(link)) link = nullptr;
                if (link == nullptr) {
                    if (two_ended) {
                        persistent_object** links = nullptr;
                        std::int32_t count = 0;
                        edge_links_of_entity_existing(entity, &links, &count);
                        const std::vector<persistent_object*> found = array_taken(links, count);
                        if (!found.empty()) link = found.front();
                    } else {
                        node_owner_get2(entity, &link);
                    }
                }
                // The body is passed as the context, so the family is sought in this body even
                // though link_rebind may just have cleared the link's reference.
                if (link != nullptr) link_rebind(link, body);
            }
        }
    }
    for (const std::int32_t word : {MODEL_RECORD_TWO_ENDED, MODEL_RECORD_ONE_ENDED}) {
        const std::uint32_t cell = object_word(model, word);
        // The links are gathered before the first reset, because link_reset takes a link out of
        // its set and adds it again, which should not happen during the walk.
        std::vector<persistent_object*> links;
        node_list_each(&cell, [&](persistent_object* link) {
            if (link != nullptr) links.push_back(link);
        });
        for (persistent_object* link : links) link_reset(link);
    }
}

namespace {

bool rebinding_needs(kernel_tag tag, std::int32_t code, rebinding_pass& pass,
                     persistent_object** link) {
    // Unpacks the pass for link_needs_rebind; true tells the caller to skip the tag.
    return link_needs_rebind(tag, code, pass.code, link, &pass.done, pass.seen) != 0;
}

}  // namespace
