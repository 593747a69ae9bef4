// The families of links that a group copy moved, put back in geometric order: the links of one
// key share out their references again as the candidates of that key sort.
#include <cstdint>
#include <vector>

#include "model/nodes/link_services.h"
#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"
#include "objdb/edge_link_queries.h"

namespace {

struct FamilyKind {
    bool two_ended;
};

// The key of a link: (end node, slot) of a one-ended link; (node A, node B, slot A, slot B) of a
// two-ended one. The index is not part of it.
std::vector<std::int32_t> key_of(const persistent_object* link, FamilyKind kind) {
    if (!kind.two_ended) {
        std::int32_t first[3] = {};
        link_first_end_get(link, first);
        return {first[0], first[1]};
    }
    std::int32_t key[5] = {};
    object_get_links(link, key);
    return {key[0], key[1], key[2], key[3]};
}

kernel_tag reference_of(const persistent_object* link, FamilyKind kind) {
    return kind.two_ended ? node_reference2_get(link) : node_reference_get(link);
}
void reference_put(persistent_object* link, FamilyKind kind, kernel_tag tag) {
    if (kind.two_ended)
        node_reference2_set(link, tag);
    else
        node_reference_set(link, tag);
}

// One run: its bound links take their references back in the order of the candidate sort.
void run_resort(const std::vector<persistent_object*>& run, FamilyKind kind) {
    std::vector<persistent_object*> bound;
    std::vector<kernel_tag> tags;
    for (persistent_object* link : run)
        if (const kernel_tag tag = reference_of(link, kind)) {
            bound.push_back(link);
            tags.push_back(tag);
        }
    if (tags.size() < 2) return;
    std::int32_t first[3] = {};
    link_first_end_get(bound.front(), first);
    link_candidates_sort(object_ref(bound.front(), LINK_END_NODE), first[1], first[2], tags.data(),
                         static_cast<std::int32_t>(tags.size()));
    for (std::size_t k = 0; k < bound.size(); ++k) reference_put(bound[k], kind, tags[k]);
}

void families_resort(const std::uint32_t* list, FamilyKind kind) {
    std::vector<persistent_object*> run;
    std::vector<std::int32_t> run_key;
    node_list_each(list, [&](persistent_object* link) {
        std::vector<std::int32_t> key = key_of(link, kind);
        if (!run.empty() && key != run_key) {
            run_resort(run, kind);
            run.clear();
        }
        run_key = std::move(key);
        run.push_back(link);
    });
    if (!run.empty()) run_resort(run, kind);
}

}  // namespace

void link_families_resort_one(const std::uint32_t* list) {
    families_resort(list, FamilyKind{false});
}
void link_families_resort_two(const std::uint32_t* list) {
    families_resort(list, FamilyKind{true});
}
