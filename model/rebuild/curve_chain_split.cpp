// The split of a section's curves into chains through the engine, the merging of chains that
// belong together, and the entries a chain's curves stand for in a section's lists. The module
// keeps the section lookup list and the cursor of the open split.
#include <algorithm>
#include <vector>

#include "model/rebuild/curve_chains.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/features/engine_chains.h"
#include "services/kernel/kernel.h"
#include "services/shared/curve_queries.h"

namespace {

struct ChainSplitState {
    std::int32_t section_lookup = 0;  // kernel list of the section's curves, by position
    std::int32_t cursor = 0;          // the chain last handed out (from 1), 0 before the first
    std::int32_t chain_count = 0;     // chains of the open split
};
constinit ChainSplitState chain_split_state;

// The position (from 1) of the value in the kernel list, 0 when absent.
std::int32_t list_position(std::int32_t list, std::int32_t value, std::int32_t* error) {
    const std::int32_t from = 1;
    std::int32_t position = 0;
    kernel_list_ints_find(&list, &value, &from, &position, error);
    return position;
}

}  // namespace

void chain_section_lookup_set(std::int32_t list) {
    chain_split_state.section_lookup = list;
}

std::int32_t chain_section_lookup_get() {
    return chain_split_state.section_lookup;
}

std::int32_t chain_order_into_list(const chain_into_list_args& args) {
    std::vector<entity_tag> run(args.curves, args.curves + args.count);
    std::int32_t start = 0, open_count = args.count;
    if (args.oriented) {
        open_count = std::max(args.count - std::max(args.closing_count, 0), 0);
        start = open_count > 0 ? std::clamp(args.start, 0, open_count - 1) : 0;
        if (args.reversed && start == open_count - 1) {
            std::reverse(run.begin(), run.begin() + open_count);
            start = 0;
        } else if (!args.reversed && open_count > 1 &&
                   curve_end_connects(args.tolerance,
                                      run[static_cast<std::size_t>((start + 1) % open_count)],
                                      args.reference_point) != 0) {
            // The chain runs the other way round from its start: mirrored about the start.
            for (std::int32_t i = 1; 2 * i < open_count; ++i)
                std::swap(run[static_cast<std::size_t>((start + i) % open_count)],
                          run[static_cast<std::size_t>((start - i + open_count) % open_count)]);
        }
    }
    std::vector<entity_tag> visit;
    for (std::int32_t i = 0; i < open_count; ++i)
        visit.push_back(run[static_cast<std::size_t>((start + i) % open_count)]);
    visit.insert(visit.end(), run.begin() + open_count, run.end());
    for (const entity_tag curve : visit) {
        std::int32_t error = 0;
        const std::int32_t position = list_position(chain_split_state.section_lookup,
                                                    static_cast<std::int32_t>(curve), &error);
        if (error != 0) return error;
        if (position == 0) continue;
        const std::int32_t one = 1, append = 0;
        std::int32_t entry = 0;
        kernel_list_ints_get(&args.source_list, &position, &one, &entry, &error);
        if (error == 0) kernel_list_ints_add(&args.target_list, &append, &one, &entry, &error);
        if (error != 0) return error;
    }
    return 0;
}

std::int32_t chain_split_step(std::int32_t step, chain_split_args* args) {
    ChainSplitState& s = chain_split_state;
    switch (step) {
        case CHAIN_SPLIT_START: {
            const double tolerances[2] = {args->tolerances.length, args->tolerances.angle};
            const std::int32_t status =
                engine_chains_split(args->count, args->curves, tolerances, &args->chain_count);
            s.chain_count = status == 0 ? args->chain_count : 0;
            s.cursor = 0;
            return status;
        }
        case CHAIN_SPLIT_NEXT:
            if (s.chain_count <= 0) return 1;
            s.cursor = s.cursor % s.chain_count + 1;
            return engine_chain_next(s.cursor, &args->curve_count, &args->chain_curves,
                                     &args->closing_count);
        case CHAIN_SPLIT_END:
            engine_chain_split_end();
            s.cursor = 0;
            s.chain_count = 0;
            return 0;
        default:
            report_error(__FILE__, __LINE__, "unknown step %d of a chain split", step);
    }
}

bool curve_touches_any(const curve_touches_args& args) {
    for (std::int32_t i = 0; i < args.count; ++i) {
        if (args.curves[i] == args.curve) continue;
        double a[3], b[3], distance = 0.0;
        if (curve_closest_point_query(args.curve, args.curves[i], a, b, &distance) == 1 &&
            distance <= args.tolerance)
            return true;
    }
    return false;
}

namespace {

// Whether the chains belong in one: a chain's open part closes into a loop that is not planar,
// or, where no chain closes, a chain's open end touches a curve of another chain.
bool chains_belong_together(const chains_merge_args& args) {
    bool any_loop = false;
    std::vector<entity_tag> open_curves;
    for (std::int32_t c = 0; c < args.chain_count; ++c) {
        const chain_record& chain = args.chains[c];
        const std::int32_t open_part = chain.count - chain.closing_count;
        entity_tag open_curve = 0;
        if (curve_loop_query(open_part, chain.curves, args.tolerance, &open_curve) == 1) {
            any_loop = true;
            if (!curve_chain_is_planar(open_part, chain.curves)) return true;
        }
        open_curves.push_back(open_curve);
    }
    if (any_loop) return false;
    for (std::int32_t c = 0; c < args.chain_count; ++c) {
        const entity_tag open_curve = open_curves[static_cast<std::size_t>(c)];
        if (open_curve == 0) continue;
        for (std::int32_t other = 0; other < args.chain_count; ++other)
            if (other != c && curve_touches_any({open_curve, args.chains[other].count,
                                                 args.chains[other].curves, args.tolerance}))
                return true;
    }
    return false;
}

}  // namespace

bool chains_merge_if_touching(chains_merge_args* args) {
    if (args->role != CHAIN_MERGE_ROLE || args->chain_count < 2) return false;
    if (!chains_belong_together(*args)) return false;
    std::vector<entity_tag> all;
    for (std::int32_t c = 0; c < args->chain_count; ++c) {
        chain_record& chain = args->chains[c];
        all.insert(all.end(), chain.curves, chain.curves + chain.count);
        mem_free(chain.curves);
        chain.curves = nullptr;
        chain.count = 0;
    }
    chain_record& merged = args->chains[0];
    merged.count = static_cast<std::int32_t>(all.size());
    merged.curves = static_cast<entity_tag*>(
        mem_alloc(merged.count * static_cast<std::int32_t>(sizeof(entity_tag))));
    std::copy(all.begin(), all.end(), merged.curves);
    merged.open = 0;
    merged.closing_count = 0;
    std::int32_t error = 0;
    kernel_list_create(&KERNEL_LIST_INTS, &merged.section_list, &error);
    args->chain_count = 1;
    return true;
}
