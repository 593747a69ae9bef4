// The display primitive state machine on the kernel's render of the 1,000-face banded solid: its
// edges as curves (render form C), about 2,000 curve items, recorded once outside the timing and
// then handed item by item to the state machine's item callback in a drawing pass with the null
// device (no device open), beside the forwarding set's item callback on the same items (the
// anchor: the least a display callback can do). segments_per_second counts items.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/banded_solid.h"
#include "export/run/exporter.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/primitive.h"
#include "runtime/log.h"
#include "services/kernel/kernel.h"
#include "startup/startup.h"

namespace {

// One item as the kernel handed it over, with copies of its arrays.
struct Item {
    std::int32_t type;
    std::vector<std::int32_t> tags;
    std::vector<double> geometry;
    std::int32_t geometry_count;
    std::vector<std::int32_t> descriptors;
};

struct Recorded {
    static inline std::vector<Item> items;
    static std::int32_t item(std::int32_t, std::int32_t, display_pass_state* state) {
        const std::int32_t line_type = state->descriptor_count > 1 ? state->descriptors[1] : 0;
        const std::int32_t doubles =
            line_type >= FACET_LINE_POLYLINE ? 3 * state->geometry_count : state->geometry_count;
        items.push_back({state->segment_type,
                         {state->tags, state->tags + state->tag_count},
                         {state->geometry, state->geometry + doubles},
                         state->geometry_count,
                         {state->descriptors, state->descriptors + state->descriptor_count}});
        return 0;
    }
    static std::int32_t other(std::int32_t, std::int32_t, display_pass_state*) { return 0; }
};

void items_record() {
    if (!Recorded::items.empty()) return;
    diag_setup();
    exporter_links_install();
    library_init_all();
    forwarding_callbacks_install();
    const display_callback_record hooks = {
        {Recorded::other, Recorded::other, Recorded::item, nullptr}, {1, 1, 1, 0}};
    const kernel_tag bodies = list_of_words(KERNEL_LIST_TAGS, {body_register(banded_solid())});
    const kernel_tag chord = list_of_reals({BANDED_SOLID_CHORD, 0, 0});
    const std::int32_t codes[] = {24, 1, 7}, values[] = {chord, 0, 0};
    const std::int32_t count = 3, none = 0;
    std::int32_t error = 0;
    new_display_state(PASS_DRAW, &hooks, 0);
    kernel_entry_220(&count, codes, values, &bodies, &none, &error);
    free_display_state();
}

// Hands every recorded item to the callback in a drawing pass.
template <display_callback callback>
void items_replay(benchmark::State& state) {
    items_record();
    if (Recorded::items.empty()) {
        state.SkipWithError("the render gave no items");
        return;
    }
    std::int64_t handed = 0;
    for (auto _ : state) {
        display_pass_state* pass = new_display_state(PASS_DRAW, nullptr, 0);
        for (const Item& item : Recorded::items) {
            pass->segment_type = item.type;
            pass->tag_count = static_cast<std::int32_t>(item.tags.size());
            pass->tags = item.tags.data();
            pass->geometry_count = item.geometry_count;
            pass->geometry = item.geometry.data();
            pass->descriptor_count = static_cast<std::int32_t>(item.descriptors.size());
            pass->descriptors = item.descriptors.data();
            benchmark::DoNotOptimize(callback(PHASE_ITEM, 0, pass));
        }
        free_display_state();
        handed += static_cast<std::int64_t>(Recorded::items.size());
    }
    state.counters["segments"] = static_cast<double>(Recorded::items.size());
    state.counters["segments_per_second"] =
        benchmark::Counter(static_cast<double>(handed), benchmark::Counter::kIsRate);
}

void BM_Segments_PrimitiveMachine(benchmark::State& state) {
    items_replay<primitive_segment_item>(state);
}
void BM_Segments_Forwarding(benchmark::State& state) {
    items_replay<forward_segment>(state);
}

}  // namespace

BENCHMARK(BM_Segments_PrimitiveMachine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Segments_Forwarding)->Unit(benchmark::kMillisecond);
