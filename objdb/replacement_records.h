// Replacement records of kernel entities that feature operations make: the entity's compound
// mirror (class 70) and the mirrors of its faces and edges, the pair of kernel tag and mirror
// recorded with the current model (model record words 8 and 9, always together), and the links
// that name the faces and edges pointed at their items and mirrors.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"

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
