// The pending edge sets of an edge blend, their options and the notice that they are done (see
// blend_sets.h). The blend itself runs in model/rebuild/edge_blends.cpp.
#include "services/features/blend_sets.h"

#include <cassert>

namespace {

// Both pointers are null or both are set; blend_set_add tests only the last one to tell whether
// the chain is empty.
struct BlendSetState {
    blend_set_record* first = nullptr;  // the chain, in the order the sets were added
    blend_set_record* last = nullptr;
};
constinit BlendSetState blend_set_state;

}  // namespace

blend_set_record* pending_blend_sets() {
    return blend_set_state.first;
}

blend_set_record* blend_set_add(std::int32_t kind, kernel_tag edge) {
    auto* set =
        new blend_set_record{kind, edge, nullptr, nullptr, 0.0, {nullptr, nullptr}, nullptr};
    if (blend_set_state.last == nullptr)
        blend_set_state.first = set;
    else
        blend_set_state.last->next = set;
    blend_set_state.last = set;
    return set;
}

blend_vertex_record* blend_vertex_add(blend_set_record* set, kernel_tag vertex,
                                      persistent_object* radius) {
    auto* record = new blend_vertex_record{{vertex, 0, 0, 0, 0, 0}, radius, 0, nullptr};
    // The first record is both ends at once. From the second on, ends[1] is the tail that the new
    // record is linked behind, so it must be set whenever vertices is.
    if (set->vertices == nullptr) {
        set->vertices = record;
        set->ends[0] = record;
    } else {
        set->ends[1]->next = record;
    }
    set->ends[1] = record;
    return record;
}

void blend_sets_clear() {
    for (blend_set_record* set = blend_set_state.first; set != nullptr;) {
        for (blend_vertex_record* record = set->vertices; record != nullptr;) {
            // The link is read before the record that holds it is deleted.
            blend_vertex_record* next = record->next;
            delete record;
            record = next;
        }
        blend_set_record* next = set->next;
        delete set;
        set = next;
    }
    // Pointers handed out by the add functions dangle from here on; the reset lets the next add
    // start a new chain.
    blend_set_state = {};
}

void blend_set_options_add(const blend_set_record* set, std::int32_t* count, std::int32_t* codes,
                           std::int32_t* values) {
    assert(*count < 16 && "the caller leaves room for the set's options");
    // A missing end counts as not smooth, so a set without vertex records gets the capped option.
    // End kinds 0 and 2 add it too; 0 and 3 add nothing.
    const auto smooth = [](const blend_vertex_record* end) {
        return end != nullptr && end->kind > 2;
    };
    if (smooth(set->ends[0]) || smooth(set->ends[1])) return;
    codes[*count] = KERNEL_BLEND_ENDS_CAPPED;
    values[*count] = 0;
    ++*count;
}

void feature_blends_done(persistent_object*, std::int32_t* status) {
    blend_sets_clear();
    *status = 0;
}
