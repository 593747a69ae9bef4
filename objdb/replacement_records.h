// Replacement records of kernel entities that feature operations make: the entity's compound
// mirror (class 70) and the mirrors of its faces and edges, the pair of kernel tag and mirror
// recorded with the current model (model record words 8 and 9, always together), and the links
// that name the faces and edges pointed at their items and mirrors.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// Mirrors of the entity, its faces and its edges; the pair recorded; the face links and the edge
// links of its items pointed at them.
void entity_merge_replace(const kernel_tag* tag, std::uint32_t* mirror_out);
// The entity's own mirror and its pair only; no link is touched.
void entity_merge_replace_plain(const kernel_tag* tag, std::uint32_t* mirror_out);
// Each edge of the entity whose edge link has no mirror: the link takes the edge's entity and
// names the edge.
void edge_links_mirror_fill(const kernel_tag* tag);
// The related entity of the kernel library for a face link's item and an edge link's item; 0
// for a null entity.
void kernel_item_ref_one(kernel_tag entity, kernel_tag* out);
void kernel_item_ref_two(kernel_tag entity, kernel_tag* out);
// Appends the pair (kernel tag, mirror handle) to the current model's two lists.
void replacement_pair_record(kernel_tag tag, std::uint32_t mirror);
// The entity of the kernel tag is its mirror and the pair is recorded; then the faces and edges of
// the entity whose link records name nodes and that no link names yet get the link of that
// record, whose family is rebuilt against its candidates in the entity, each member naming its
// candidate with the candidate's entity as mirror.
void entity_replace_relink(const kernel_tag* tag, std::uint32_t* mirror_out);
// The family of the link (of the given link class: face links or edge links) rebuilt against its
// candidates in the context tag (0: the body of the link's item, else its end node's identity):
// the existing members renumbered 0, 1, 2, ... in family order, a member made for each candidate
// beyond them; new arrays of the members and of the candidates (mem_free), both counts 0 when
// there is no candidate. A link of another class is the generic error.
void link_family_rebuild(persistent_object* link, class_id link_class, kernel_tag tag,
                         persistent_object*** links_out, std::int32_t* link_count,
                         kernel_tag** candidates_out, std::int32_t* candidate_count);
// 1 when the tag maps to an entity and so does the body that the kernel's long-lived identifier
// of the tag leads to (the original of a copy, or the tag's own body); entity_out the tag's
// entity (0 when none, and then 0 at once).
std::int32_t kernel_tag_identity_live(kernel_tag tag, std::uint32_t* entity_out);
