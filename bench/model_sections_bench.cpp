// The sections of the object-database services under load: a model of 50,000 nodes and 50,000
// numbered items, with 100,000 named parameters in its container, saved to an archive (the model
// record and the container record each written as an object stream) and restored from it (each
// stream read, checked, relinked and its nodes taken in key order); beside them the anchor, the
// object store's own serialise and read of as many plain objects. Each reports the time per
// object (time_per_op).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_save.h"
#include "bench/time_per_op.h"
#include "entitydb/containers.h"
#include "entitydb/session.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "tools/model_builder.h"

namespace {

constexpr std::int32_t NODES = 50000;
constexpr std::int32_t NUMBERED = 50000;
constexpr std::int32_t PARAMETERS = 100000;
constexpr std::int64_t OBJECTS = NODES + NUMBERED + PARAMETERS;

struct BenchState {
    std::string directory;
    std::uint32_t model = 0;
    bool made = false;
    std::vector<std::uint8_t> stream;
    persistent_object* anchor = nullptr;
};
BenchState bench;

std::string file_of(const char* name) {
    return bench.directory + "/" + name;
}

// The container of the models, made once.
void container_make() {
    if (bench.model != 0) return;
    model_builder_start();
    bench.directory = std::filesystem::temp_directory_path() / "mddxf_sections_bench";
    std::filesystem::create_directories(bench.directory);
    const std::string name = file_of("source.mdl");
    bench.model = container_create(name.c_str(), nullptr);
    (void)container_create(bench.model, nullptr, 0);
    set_current_container_raw(bench.model);
    (void)model_file_record_create(bench.model);
}

// The model with its records, made once.
void model_make() {
    if (bench.made) return;
    bench.made = true;
    container_make();
    const std::uint32_t record_handle = model_record_create(bench.model, nullptr);
    model_record_link(record_handle);
    persistent_object* model = model_record_of_handle(record_handle);
    session_current_model_set(model);
    for (std::int32_t n = 0; n < NODES; ++n) {
        persistent_object* node = nullptr;
        node_create_in_model(model, &node);
        object_word_set(node, NODE_ORDER_KEY, static_cast<std::uint32_t>(n));
    }
    object_word_set(model, MODEL_RECORD_NEXT_KEY, NODES);
    for (std::int32_t n = 0; n < NUMBERED; ++n) (void)numbered_item_create_valued();
    persistent_object* record = store_handle_object(container_record_create(bench.model, nullptr));
    char item_name[32];
    for (std::int32_t n = 0; n < PARAMETERS; ++n) {
        std::snprintf(item_name, sizeof item_name, "p%d", n);
        (void)container_item_add(record, item_name, n * 0.5, nullptr);
    }
}

void BM_SaveModelSections(benchmark::State& state) {
    model_make();
    for (auto _ : state) {
        std::int32_t status = 0;
        if (archive_save_as(bench.model, file_of("saved.mdl").c_str(), &status) != 0)
            state.SkipWithError("the save failed");
    }
    time_per_op_set(state, static_cast<double>(OBJECTS));
}

// The saved file's copy, restored under a name of its own (the saved model keeps its name); once,
// as the restored model stays loaded (unloading a model deletes its items one by one, each asking
// for its referrers: a cost of the unload, not of the restore).
void BM_RestoreModelSections(benchmark::State& state) {
    model_make();
    std::int32_t status = 0;
    if (!std::filesystem::exists(file_of("saved.mdl")) &&
        archive_save_as(bench.model, file_of("saved.mdl").c_str(), &status) != 0) {
        state.SkipWithError("the save failed");
        return;
    }
    std::filesystem::copy_file(file_of("saved.mdl"), file_of("copy.mdl"),
                               std::filesystem::copy_options::overwrite_existing);
    for (auto _ : state) {
        archive_result_list list = {};
        const std::uint32_t restored =
            archive_run_guarded(file_of("copy.mdl").c_str(), RESTORE_FULL, &list);
        const std::int32_t code = list.count > 0 ? list.codes[0] : 0;
        archive_result_clear(&list);
        if (restored == 0) {
            state.SkipWithError(("the restore failed with " + std::to_string(code)).c_str());
            break;
        }
    }
    time_per_op_set(state, static_cast<double>(OBJECTS));
}

// Unloading a model record of as many nodes as the argument: each node deleted with the lists
// that name it; per node. The time per node stays flat as the model grows.
void BM_UnloadModel(benchmark::State& state) {
    container_make();
    const auto nodes = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::uint32_t record_handle = model_record_create(bench.model, nullptr);
        model_record_link(record_handle);
        persistent_object* model = model_record_of_handle(record_handle);
        for (std::int32_t n = 0; n < nodes; ++n) {
            persistent_object* node = nullptr;
            node_create_in_model(model, &node);
            object_word_set(node, NODE_ORDER_KEY, static_cast<std::uint32_t>(n));
        }
        state.ResumeTiming();
        model_record_delete(model);
    }
    time_per_op_set(state, static_cast<double>(nodes));
}

// The anchor: as many plain objects of two words, owned by one record, serialised and read.
void BM_AnchorSerialise(benchmark::State& state) {
    model_make();
    const class_id cls = class_define("sections_bench_object", CLASS_NONE, 2);
    bench.anchor = object_create(cls);
    object_owner_set(bench.anchor, bench.anchor);
    for (std::int64_t n = 0; n < OBJECTS; ++n) object_owner_set(object_create(cls), bench.anchor);
    for (auto _ : state)
        if (objects_serialise(bench.anchor, bench.stream) != 0) state.SkipWithError("refused");
    time_per_op_set(state, static_cast<double>(OBJECTS));
}

void BM_AnchorRead(benchmark::State& state) {
    for (auto _ : state) {
        persistent_object* record = nullptr;
        if (objects_deserialise(bench.stream.data(), bench.stream.size(), 0, &record) != 0)
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(record);
    }
    time_per_op_set(state, static_cast<double>(OBJECTS));
}

}  // namespace

BENCHMARK(BM_SaveModelSections)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreModelSections)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnloadModel)->Arg(2000)->Arg(8000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorSerialise)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorRead)->Iterations(2)->Unit(benchmark::kMillisecond);
