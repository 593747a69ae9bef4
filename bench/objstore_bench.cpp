// The object store under load: a million objects of eight words made, every word written and
// read (without a mark and with the barrier recording before-images under a mark), a mark
// rolled back over all of them, and the whole set written to an object stream and read back.
// Each benchmark runs once over the million objects and reports the time per operation
// (time_per_op) and, for creation, the bytes each object takes in the store.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/time_per_op.h"
#include "services/objstore/objstore.h"

namespace {

constexpr std::int64_t OBJECTS = 1000000;
constexpr std::int32_t WORDS = 8;

struct BenchState {
    class_id cls = CLASS_NONE;
    std::vector<persistent_object*> objects;
    persistent_object* record = nullptr;
    std::vector<std::uint8_t> stream;
};
BenchState bench;

// operations: how many one iteration runs.
void per_op(benchmark::State& state, std::int64_t operations) {
    time_per_op_set(state, static_cast<double>(operations));
    state.SetItemsProcessed(operations * state.iterations());
}

void BM_Create(benchmark::State& state) {
    store_init_once();
    bench.cls = class_define("bench_record", CLASS_NONE, WORDS);
    bench.objects.reserve(OBJECTS);
    const store_memory_figures before = store_memory();
    for (auto _ : state) {
        for (std::int64_t n = 0; n < OBJECTS; ++n)
            bench.objects.push_back(object_create(bench.cls));
    }
    const store_memory_figures after = store_memory();
    const double bytes = static_cast<double>(after.used_bytes - before.used_bytes) / OBJECTS;
    state.counters["bytes_per_object"] = bytes;
    state.counters["overhead_bytes"] = bytes - WORDS * 4;
    per_op(state, OBJECTS);
}

void BM_WriteWithoutMark(benchmark::State& state) {
    for (auto _ : state) {
        std::uint32_t value = 1;
        for (persistent_object* object : bench.objects)
            for (std::int32_t word = 0; word < WORDS; ++word)
                object_word_set(object, word, value++);
    }
    per_op(state, OBJECTS * WORDS);
}

void BM_WriteUnderMark(benchmark::State& state) {
    const std::uint32_t mark = store_mark_take();
    for (auto _ : state) {
        std::uint32_t value = 7;
        for (persistent_object* object : bench.objects)
            for (std::int32_t word = 0; word < WORDS; ++word)
                object_word_set(object, word, value++);
    }
    state.counters["journal_bytes_per_object"] =
        static_cast<double>(store_memory().journal_bytes) / OBJECTS;
    per_op(state, OBJECTS * WORDS);
    (void)store_mark_release(mark);
}

void BM_Read(benchmark::State& state) {
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (persistent_object* object : bench.objects)
            for (std::int32_t word = 0; word < WORDS; ++word) sum += object_word(object, word);
        benchmark::DoNotOptimize(sum);
    }
    per_op(state, OBJECTS * WORDS);
}

// A mark taken, every word of every object written, and the mark rolled back: the time is per
// object rolled back.
void BM_MarkRollback(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::uint32_t mark = store_mark_take();
        for (persistent_object* object : bench.objects)
            for (std::int32_t word = 0; word < WORDS; ++word) object_word_set(object, word, 3);
        state.ResumeTiming();
        if (store_mark_rollback(mark) != 0) state.SkipWithError("rollback refused");
        state.PauseTiming();
        (void)store_mark_release(mark);
        state.ResumeTiming();
    }
    per_op(state, OBJECTS);
}

void BM_MarkTake(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        for (persistent_object* object : bench.objects) object_word_set(object, 0, 5);
        state.ResumeTiming();
        const std::uint32_t mark = store_mark_take();  // clears the barrier bit of each object
        state.PauseTiming();
        (void)store_mark_release(mark);
        state.ResumeTiming();
    }
    per_op(state, OBJECTS);
}

void BM_Serialise(benchmark::State& state) {
    // Untimed: the objects become the container of one record.
    bench.record = object_create(bench.cls);
    object_owner_set(bench.record, bench.record);
    for (persistent_object* object : bench.objects) object_owner_set(object, bench.record);
    for (auto _ : state) {
        if (objects_serialise(bench.record, bench.stream) != 0) state.SkipWithError("refused");
    }
    state.counters["stream_bytes_per_object"] = static_cast<double>(bench.stream.size()) / OBJECTS;
    per_op(state, OBJECTS);
}

void BM_Deserialise(benchmark::State& state) {
    for (auto _ : state) {
        persistent_object* record = nullptr;
        if (objects_deserialise(bench.stream.data(), bench.stream.size(), 0, &record) != 0)
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(record);
    }
    per_op(state, OBJECTS);
}

}  // namespace

BENCHMARK(BM_Create)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteWithoutMark)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteUnderMark)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkTake)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkRollback)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Serialise)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deserialise)->Iterations(1)->Unit(benchmark::kMillisecond);
