// Replacement records of the kernel entities that feature operations make.
#include "objdb/replacement_records.h"

#include <vector>

#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/nodes.h"
#include "objdb/edge_link_queries.h"
#include "objdb/kernel_words.h"
#include "objdb/objdb.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "services/kernel/identity_lookup.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

namespace {

// The mirrors of the entity and of the given faces and edges; the mirror handles of the items in
// their order.
std::uint32_t replacement_mirrors_make(kernel_tag tag, const std::vector<kernel_tag>& faces,
                                       const std::vector<kernel_tag>& edges,
                                       std::vector<std::int32_t>* face_mirrors,
                                       std::vector<std::int32_t>* edge_mirrors) {
    // The entity's own mirror first, so that the mirrors of its items take its look.
    std::uint32_t own = 0;
    entity_of_kernel_tag(&tag, &own);
    // A tag that already carries an entity keeps it; a new one is made only when the lookup leaves
    // 0.
    if (own == 0) (void)mirror_entity_make(tag, COMPOUND_GROUP);
    // An item list without members goes to the kernel as 0, not as an empty list, which is the
    // case for the plain form and for an entity without faces or edges.
    const auto list_of = [](const std::vector<kernel_tag>& items) {
        return items.empty() ? 0 : kernel_words_list(KERNEL_LIST_TAGS, items);
    };
    const std::int32_t face_list = list_of(faces);
    const std::int32_t edge_list = list_of(edges);
    entity_tag mirror = 0;
    std::int32_t face_out = 0, edge_out = 0, status = 0;
    // The mirrors come back as two kernel lists; callers match mirror i with item i by position
    // alone, so the item vectors must not be reordered between this call and their use.
    mirror_entities_create(&tag, &face_list, &edge_list, &mirror, &face_out, &edge_out, &status);
    if (status != 0) (void)check_kernel_status(&status);
    kernel_words_delete(face_list);
    kernel_words_delete(edge_list);
    *face_mirrors = kernel_words_read(face_out);
    *edge_mirrors = kernel_words_read(edge_out);
    // Both result lists are freed here, so their words have to be copied into the vectors first.
    kernel_words_delete(face_out);
    kernel_words_delete(edge_out);
    return mirror;
}

}  // namespace

// Without a current model nothing is recorded, though the mirror stays. Repeated tags are not
// filtered: merging a block and then relinking it leaves the pair (block, mirror) in the lists
// twice.
void replacement_pair_record(kernel_tag tag, std::uint32_t mirror) {
    persistent_object* model = session_current_model_get();
    if (model == nullptr) return;
    // Both appends get the address of a word inside the model and may write it, so the barrier
    // precedes the first. The two lists are parallel: an entry added to one needs its partner in
    // the other.
    object_barrier(model);
    value_list_append(tag, &object_words(model)[MODEL_RECORD_REPLACED_TAGS]);
    handle_list_append(mirror, &object_words(model)[MODEL_RECORD_REPLACEMENTS]);
}

void entity_merge_replace(const kernel_tag* tag, std::uint32_t* mirror_out) {
    const std::vector<kernel_tag> faces = kernel_words_items(*tag, KERNEL_FACE);
    const std::vector<kernel_tag> edges = kernel_words_items(*tag, KERNEL_EDGE);
    std::vector<std::int32_t> face_mirrors, edge_mirrors;
    *mirror_out = replacement_mirrors_make(*tag, faces, edges, &face_mirrors, &edge_mirrors);
    replacement_pair_record(*tag, *mirror_out);
    // The loop stops at the shorter vector, so an item without a mirror leaves its link as it was:
    // 6 faces with 4 mirrors would touch only the links of faces 0 to 3.
    for (std::size_t i = 0; i < faces.size() && i < face_mirrors.size(); ++i) {
        persistent_object* link = nullptr;
        node_owner_get(faces[i], &link);
        if (link == nullptr) continue;
        node_entity_slot_set(link, static_cast<std::uint32_t>(face_mirrors[i]));
        node_reference_set(link, faces[i]);
    }
    // Edge links keep their mirror and item in the definition and the second reference, where face
    // links use the entity slot and the first reference.
    for (std::size_t i = 0; i < edges.size() && i < edge_mirrors.size(); ++i) {
        persistent_object* link = nullptr;
        object_first_child(edges[i], &link);
        if (link == nullptr) continue;
        node_definition_set(link, static_cast<std::uint32_t>(edge_mirrors[i]));
        node_reference2_set(link, edges[i]);
    }
}

void entity_merge_replace_plain(const kernel_tag* tag, std::uint32_t* mirror_out) {
    std::vector<std::int32_t> face_mirrors, edge_mirrors;
    *mirror_out = replacement_mirrors_make(*tag, {}, {}, &face_mirrors, &edge_mirrors);
    replacement_pair_record(*tag, *mirror_out);
}

void edge_links_mirror_fill(const kernel_tag* tag) {
    for (kernel_tag edge : kernel_words_items(*tag, KERNEL_EDGE)) {
        persistent_object* link = node_owner_lookup(edge);
        // A mirror already set on the link wins, even when it differs from the edge's entity: a
        // link holding 4242 still holds 4242 afterwards.
        if (link == nullptr || node_definition_get(link) != 0) continue;
        std::uint32_t entity = 0;
        entity_of_kernel_tag(&edge, &entity);
        // No mirror is made here. An edge without an entity leaves its link wholly unchanged, so
        // definition and reference change together or not at all.
        if (entity == 0) continue;
        node_definition_set(link, entity);
        node_reference2_set(link, edge);
    }
}

void kernel_item_ref_one(kernel_tag entity, kernel_tag* out) {
    *out = 0;
    // The kernel's return code is dropped, so callers can judge the outcome only by the value in
    // out, which was set to 0 beforehand.
    if (entity != 0) (void)kernel_entity_ref_b(entity, out);
}
// An edge belongs to its body as a face does: the kernel library answers both alike.
void kernel_item_ref_two(kernel_tag entity, kernel_tag* out) {
    kernel_item_ref_one(entity, out);
}

void link_family_rebuild(persistent_object* link, class_id link_class, kernel_tag tag,
                         persistent_object*** links_out, std::int32_t* link_count,
                         kernel_tag** candidates_out, std::int32_t* candidate_count) {
    // The class is checked before the family is touched; the error leaves by a jump, so on a
    // mismatch the resolve below is not reached and the outputs stay as the caller had them.
    if (class_is_a(link->class_id, link_class) == 0)
        report_error(__FILE__, __LINE__, "link %u is not of class %s", object_id(link),
                     class_name(link_class));
    link_family_resolve(link, tag, links_out, link_count, candidates_out, candidate_count);
}

namespace {
// The family of the link rebuilt in the entity's context; each member with a candidate takes it
// and the candidate's entity as its mirror.
void replacement_family_relink(persistent_object* link, kernel_tag tag) {
    // The link's kind decides both the class asked for in the rebuild and the pair of slots
    // written for each member.
    const bool two_ended = link_is_two_ended(link);
    persistent_object** links = nullptr;
    kernel_tag* candidates = nullptr;
    std::int32_t link_count = 0, candidate_count = 0;
    link_family_rebuild(link, two_ended ? link_two_ended_class() : link_one_ended_class(), tag,
                        &links, &link_count, &candidates, &candidate_count);
    // Members and candidates are paired by index. With three links and two candidates, links 0 and
    // 1 are bound and link 2 keeps the item and mirror it had.
    for (std::int32_t j = 0; j < link_count && j < candidate_count; ++j) {
        std::uint32_t entity = 0;
        entity_of_kernel_tag(&candidates[j], &entity);
        if (two_ended) {
            node_definition_set(links[j], entity);
            node_reference2_set(links[j], candidates[j]);
        } else {
            node_entity_slot_set(links[j], entity);
            node_reference_set(links[j], candidates[j]);
        }
    }
    // Only the two arrays belong to this function; the links they point to live on.
    mem_free(links);
    mem_free(candidates);
}
}  // namespace

void entity_replace_relink(const kernel_tag* tag, std::uint32_t* mirror_out) {
    *mirror_out = 0;
    // Unlike the merge, this makes no mirror: it takes the entity the tag already has, and a tag
    // without one gives 0 for the handle.
    entity_of_kernel_tag(tag, mirror_out);
    replacement_pair_record(*tag, *mirror_out);
    // Faces whose link records name a node and that no link names yet.
    for (const kernel_tag face : kernel_words_items(*tag, KERNEL_FACE)) {
        std::int32_t record[3] = {};
        node_link_first_get(face, record);
        persistent_object* node = handle_to_object(static_cast<entity_tag>(record[0]));
        // Relinking one face binds its whole family, so later faces may be named by then and are
        // skipped. If faces 0 and 3 both carry (node, 1, 0), the pass for face 0 makes two links
        // and names both faces.
        if (node == nullptr || node_owner_lookup(face) != nullptr) continue;
        persistent_object* link = nullptr;
        link_lookup_or_create(node, record[1], record[2], &link);
        if (link != nullptr) replacement_family_relink(link, *tag);
    }
    // Edges likewise by the first key record of the faces beside them.
    for (const kernel_tag edge : kernel_words_items(*tag, KERNEL_EDGE)) {
        std::int32_t key[5] = {};
        edge_key_record_first(edge, key);
        persistent_object* node_a = handle_to_object(static_cast<entity_tag>(key[0]));
        persistent_object* node_b = handle_to_object(static_cast<entity_tag>(key[1]));
        // An edge needs both end nodes; the remaining three words of the key select the link
        // between them.
        if (node_a == nullptr || node_b == nullptr || node_owner_lookup(edge) != nullptr) continue;
        persistent_object* link = nullptr;
        object_find_related_fallback_2(node_a, node_b, key[2], key[3], key[4], &link);
        if (link != nullptr) replacement_family_relink(link, *tag);
    }
}

std::int32_t kernel_tag_identity_live(kernel_tag tag, std::uint32_t* entity_out) {
    *entity_out = 0;
    entity_of_kernel_tag(&tag, entity_out);
    if (*entity_out == 0) return 0;
    // The identifier leads to the original body of the tag's copies (the tag's own body when it
    // is no copy), whose entity must still be there too.
    std::int32_t identifier = 0;
    kernel_tag original = 0;
    // The order matters, as the second call uses the identifier the first one fetched. On this
    // exit entity_out still holds the tag's own entity, so a caller must test the return value and
    // not the handle.
    if (kernel_entity_identifier(tag, &identifier) != 0 ||
        kernel_body_by_identifier(identifier, &original) != 0 || original == 0)
        return 0;
    std::uint32_t other = 0;
    entity_of_kernel_tag(&original, &other);
    return other != 0 ? 1 : 0;
}
