// One view's display-record table with 100,000 entities: insert, find and remove, each beside a
// std::unordered_map from entity to record (the anchor), and the bytes each keeps per entity.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>

#include "graphics/display/display_records.h"

namespace {

constexpr std::int32_t VIEW = 1;
constexpr entity_tag ENTITIES = 100000;
// Entity tags as a model hands them out: spread, not dense.
entity_tag tag_of(entity_tag k) {
    return 0x100000u + k * 37u;
}

void BM_DisplayRecords(benchmark::State& state) {
    std::int64_t bytes = 0;
    for (auto _ : state) {
        display_record_table_create(VIEW);
        for (entity_tag k = 1; k <= ENTITIES; ++k)
            display_record_put(VIEW, {tag_of(k), 0, 1, {0, 0, 1, 1}}, 1);
        std::int64_t found = 0;
        for (entity_tag k = 1; k <= ENTITIES; ++k) found += display_record_exists(VIEW, tag_of(k));
        benchmark::DoNotOptimize(found);
        bytes = display_record_table_size_get(VIEW).bytes;
        display_record removed{};
        for (entity_tag k = 1; k <= ENTITIES; ++k)
            (void)display_record_remove(VIEW, tag_of(k), &removed);
        display_record_table_drop(VIEW);
    }
    state.counters["bytes_per_entity"] = static_cast<double>(bytes) / ENTITIES;
    state.counters["operations_per_second"] =
        benchmark::Counter(3.0 * ENTITIES, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DisplayRecords)->Unit(benchmark::kMillisecond);

// The anchor: the bytes per entity are estimated from the node layout of the library's map (a
// node of key, record and next pointer, plus a bucket pointer per entity at load factor 1).
void BM_UnorderedMapAnchor(benchmark::State& state) {
    for (auto _ : state) {
        std::unordered_map<entity_tag, display_record> map;
        for (entity_tag k = 1; k <= ENTITIES; ++k) map[tag_of(k)] = {tag_of(k), 0, 1, {0, 0, 1, 1}};
        std::int64_t found = 0;
        for (entity_tag k = 1; k <= ENTITIES; ++k) found += map.count(tag_of(k));
        benchmark::DoNotOptimize(found);
        for (entity_tag k = 1; k <= ENTITIES; ++k) map.erase(tag_of(k));
    }
    state.counters["bytes_per_entity"] = static_cast<double>(
        sizeof(void*) + sizeof(std::pair<const entity_tag, display_record>) + sizeof(void*));
    state.counters["operations_per_second"] =
        benchmark::Counter(3.0 * ENTITIES, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_UnorderedMapAnchor)->Unit(benchmark::kMillisecond);

}  // namespace
