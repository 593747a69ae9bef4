// The kernel's named byte streams beside their anchors: a stream of 4 MB written in 64 KB pieces
// and read back whole, kept in memory blocks (argument 0) or moved to its scratch file between
// the write and the read (argument 1), beside a plain std::vector buffer (2) and a plain file
// written and read with the C library (3). Bytes per second count the bytes written plus read.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "objdb/byte_streams.h"
#include "runtime/heap.h"

namespace {

constexpr std::int32_t BENCH_STREAM_BYTES = 4 << 20;
constexpr std::int32_t BENCH_PIECE = 64 << 10;

std::vector<unsigned char> bench_piece() {
    std::vector<unsigned char> piece(BENCH_PIECE);
    for (std::size_t k = 0; k < piece.size(); ++k) piece[k] = static_cast<unsigned char>(k * 7);
    return piece;
}

void bench_streams(benchmark::State& state, bool spilled) {
    (void)mem_init(mem_error_report);  // once; a later call finds the heap ready
    byte_stream_module_init();
    byte_stream_budget_set(std::int64_t{1} << 30);
    const std::vector<unsigned char> piece = bench_piece();
    std::vector<unsigned char> back(BENCH_PIECE);
    std::int32_t key = 1;
    for (auto _ : state) {
        const std::int32_t written = ++key;
        if (byte_stream_open(written, 1) != 0) state.SkipWithError("open for writing");
        for (std::int32_t at = 0; at < BENCH_STREAM_BYTES; at += BENCH_PIECE)
            (void)byte_stream_write_callback(written, BENCH_PIECE, piece.data());
        (void)byte_stream_close_callback(written);
        if (spilled) {
            // The next stream's start moves the written one to its file.
            (void)byte_stream_open(++key, 1);
            (void)byte_stream_close_callback(key);
            if (byte_stream_file_path(written)[0] == '\0') state.SkipWithError("not moved");
        }
        (void)byte_stream_open(written, 0);
        for (std::int32_t at = 0; at < BENCH_STREAM_BYTES; at += BENCH_PIECE)
            if (byte_stream_read_callback(written, BENCH_PIECE, back.data()) != 0)
                state.SkipWithError("read");
        (void)byte_stream_close_callback(written);
        benchmark::DoNotOptimize(back.data());
        (void)byte_stream_delete_callback(written);
        if (spilled) (void)byte_stream_delete_callback(key);
    }
    byte_stream_free_all();
    state.SetBytesProcessed(state.iterations() * 2 * std::int64_t{BENCH_STREAM_BYTES});
}

void bench_vector(benchmark::State& state) {
    const std::vector<unsigned char> piece = bench_piece();
    std::vector<unsigned char> back(BENCH_PIECE);
    for (auto _ : state) {
        std::vector<unsigned char> buffer;
        for (std::int32_t at = 0; at < BENCH_STREAM_BYTES; at += BENCH_PIECE)
            buffer.insert(buffer.end(), piece.begin(), piece.end());
        for (std::int32_t at = 0; at < BENCH_STREAM_BYTES; at += BENCH_PIECE)
            std::copy(buffer.begin() + at, buffer.begin() + at + BENCH_PIECE, back.begin());
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * 2 * std::int64_t{BENCH_STREAM_BYTES});
}

void bench_file(benchmark::State& state) {
    const std::vector<unsigned char> piece = bench_piece();
    std::vector<unsigned char> back(BENCH_PIECE);
    const std::string path = "byte_streams_bench.tmp";
    for (auto _ : state) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) {
            state.SkipWithError("no file");
            break;
        }
        for (std::int32_t at = 0; at < BENCH_STREAM_BYTES; at += BENCH_PIECE)
            (void)std::fwrite(piece.data(), 1, piece.size(), out);
        std::fclose(out);
        std::FILE* in = std::fopen(path.c_str(), "rb");
        for (std::int32_t at = 0; at < BENCH_STREAM_BYTES; at += BENCH_PIECE)
            (void)std::fread(back.data(), 1, back.size(), in);
        std::fclose(in);
        benchmark::DoNotOptimize(back.data());
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * 2 * std::int64_t{BENCH_STREAM_BYTES});
}

void BM_ByteStreams(benchmark::State& state) {
    switch (state.range(0)) {
        case 0:
            bench_streams(state, false);
            break;
        case 1:
            bench_streams(state, true);
            break;
        case 2:
            bench_vector(state);
            break;
        default:
            bench_file(state);
            break;
    }
}
BENCHMARK(BM_ByteStreams)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
