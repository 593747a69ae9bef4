// The DXF writer against a bare loop: 1,000,000 lines and 200,000 arcs and circles are put into
// the neutral store and written as a DXF file; in the same run the same entity groups are
// written by a loop that only formats them with std::to_chars and writes them. Reported:
// entities per second and MB/s of both, the writer's time over the bare loop's, and the rate at
// which the store is filled.
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "export/params/console.h"
#include "export/dxf/dxf_writer.h"
#include "export/neutral/neutral.h"
#include "export/neutral/neutral_attrs.h"
#include "bench/neutral_fill.h"

namespace {

// Measures DXF output by running one list of shapes down two paths: through the neutral store and
// the writer, and straight into a minimal formatting loop. Each iteration resets the store, fills
// it, writes both files and tears the store down, with separate clocks for the fill and the two
// writes. The first iteration also compares the two files, so the bare loop has to follow the
// writer's group order and number format byte for byte. Both paths take layer, colour and line
// type from one packed property word.
constexpr std::int32_t LINES = 1000000;
constexpr std::int32_t ARCS = 200000;  // every fourth one a circle
constexpr std::int32_t ENTITIES = LINES + ARCS;

// For a line, radius, start and end are not read. Angles are in degrees, and a circle is marked by
// the pair 0 and 360 instead of a flag.
struct Shape {
    neutral_point a, b;  // line ends; arc centre and extrusion
    double radius, start, end;
    std::int32_t property;
};

// Coordinates of a plausible drawing: millimetres with three decimals.
std::vector<Shape> shapes() {
    std::vector<Shape> all(ENTITIES);
    for (std::int32_t i = 0; i < ENTITIES; ++i) {
        // A grid of 1,000 shapes per row. Coordinates and radii are multiples of 1/8, exact in
        // binary, so they print with few decimals.
        const double x = (i % 1000) * 1.25 + 0.125;
        const double y = (i / 1000) * 0.75 - 250.5;
        Shape& s = all[i];
        // Bits 0-7 hold the layer less one, bits 8-11 the colour and bits 14-16 the line type. For
        // i = 9 that is 1, 9 and 1, written as layer 2, colour 9 and CONTINUOUS.
        s.property = (i % 8) | ((i % 15) << 8) | ((i % 8) << 14);
        if (i < LINES) {
            s.a = {x, y, 0.0};
            s.b = {x + 10.375, y - 3.5, 0.0};
        } else {
            s.a = {x, y, 0.0};
            s.b = {0.0, 0.0, 1.0};
            s.radius = 2.5 + (i % 7) * 0.125;
            const bool circle = i % 4 == 0;
            // An index divisible by 12 is also divisible by 4 and so a circle; arcs therefore
            // start at 15 to 165 degrees and cannot be mistaken for one.
            s.start = circle ? 0.0 : 15.0 * (i % 12);
            s.end = circle ? 360.0 : s.start + 90.0;
        }
    }
    return all;
}

// Stops at the first call that fails and returns false; entities already made stay in the store.
// Each entity gets its property and attributes before it is moved.
bool fill_store(const std::vector<Shape>& all) {
    for (std::int32_t i = 0; i < ENTITIES; ++i) {
        const Shape& s = all[i];
        neutral_entity* e = nullptr;
        if (neutral_entity_create(i < LINES ? 30 : 50, &e) < 0) return false;
        if (neutral_entity_value_set(e, 0, 0, s.property) < 0) return false;
        if (!put(e, nattr_points, {s.a, s.b})) return false;
        if (i >= LINES &&
            (!put(e, nattr_radius, {s.radius}) || !put(e, nattr_params, {s.start, s.end})))
            return false;
        if (neutral_entity_move(2, e) < 0) return false;
    }
    return true;
}

// ---- The bare loop -----------------------------------------------------------------------------
struct Bare {
    std::FILE* file;
    // Holds one group, the code line and the value line. A finite double in fixed form with 10
    // decimals needs at most 321 characters, so it fits.
    char line[512];

    // Writes the code and its newline and advances at past them: 0 gives two blanks and 0, 62
    // gives one blank and 62, 210 gives no blank.
    void code(std::int32_t value, std::size_t& at) {  // right-aligned in three columns
        if (value < 100) line[at++] = ' ';
        if (value < 10) line[at++] = ' ';
        at = static_cast<std::size_t>(std::to_chars(line + at, line + at + 8, value).ptr - line);
        line[at++] = '\n';
    }
    void text(std::int32_t group, const char* value) {
        std::size_t at = 0;
        code(group, at);
        const std::size_t n = std::strlen(value);
        std::memcpy(line + at, value, n);
        line[at + n] = '\n';
        fwrite_unlocked(line, 1, at + n + 1, file);
    }
    void integer(std::int32_t group, std::int32_t value) {
        std::size_t at = 0;
        code(group, at);
        at = static_cast<std::size_t>(std::to_chars(line + at, line + 40, value).ptr - line);
        line[at++] = '\n';
        fwrite_unlocked(line, 1, at, file);
    }
    // Formats with 10 decimals, then drops trailing zeros but keeps one digit after the point:
    // 2.5000000000 becomes 2.5 and zero becomes 0.0.
    void real(std::int32_t group, double value) {
        std::size_t at = 0;
        code(group, at);
        char* end =
            std::to_chars(line + at, line + sizeof line, value, std::chars_format::fixed, 10).ptr;
        while (end[-1] == '0' && end[-2] != '.') --end;
        *end++ = '\n';
        fwrite_unlocked(line, 1, static_cast<std::size_t>(end - line), file);
    }
    // DXF puts y and z at the x code plus 10 and plus 20, so 11 gives 11, 21, 31 and 210 gives
    // 210, 220, 230.
    void point(std::int32_t group, const neutral_point& p) {
        real(group, p.x);
        real(group + 10, p.y);
        real(group + 20, p.z);
    }
};

// Indexed by the three line type bits, so eight entries cover each value. Type 0 has no name, and
// its group 6 is left out.
constexpr const char* LINE_TYPES[8] = {"",       "CONTINUOUS", "HIDDEN", "PHANTOM",
                                       "CENTER", "DOT",        "DASHED", "DASHDOT"};

void bare_write(const std::vector<Shape>& all, const char* name, std::vector<char>& buffer) {
    std::FILE* file = std::fopen(name, "wb");
    // The buffer has to be set before the first write and outlive the fclose; the caller owns it
    // and reuses it, so its allocation is not timed.
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    Bare out{file, {}};
    char layer[16];
    for (std::int32_t i = 0; i < ENTITIES; ++i) {
        const Shape& s = all[i];
        if (i < LINES) {
            out.text(0, "LINE");
            out.point(10, s.a);
            out.point(11, s.b);
        } else {
            const bool circle = s.start == 0.0 && s.end == 360.0;
            out.text(0, circle ? "CIRCLE" : "ARC");
            out.point(10, s.a);
            out.real(40, s.radius);
            if (!circle) {
                out.real(50, s.start);
                out.real(51, s.end);
            }
            out.point(210, s.b);
        }
        out.integer(62, (s.property >> 8) & 0xF);
        const std::int32_t type = (s.property >> 14) & 0x7;
        if (type != 0) out.text(6, LINE_TYPES[type]);
        *std::to_chars(layer, layer + 15, (s.property & 0xFF) + 1).ptr = '\0';
        out.text(8, layer);
    }
    std::fclose(file);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long file_size(const char* name) {
    struct stat info {};
    return stat(name, &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

std::string read_all(const std::string& name) {
    std::string text;
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return text;
    char chunk[1 << 16];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        text.append(chunk, got);
    std::fclose(file);
    return text;
}

// The writer's ENTITIES section holds exactly the bare loop's bytes: the comparison is fair.
bool same_entities(const std::string& writer_file, const std::string& bare_file) {
    const std::string written = read_all(writer_file);
    const std::string head = "  2\nENTITIES\n";
    const std::size_t begin = written.find(head);
    // Searching from the end finds the last ENDSEC, so the slice is right only while ENTITIES is
    // the writer's last section.
    const std::size_t end = written.rfind("  0\nENDSEC\n");
    if (begin == std::string::npos || end == std::string::npos) return false;
    return written.compare(begin + head.size(), end - begin - head.size(), read_all(bare_file)) ==
           0;
}

void BM_DxfWriterAgainstBareLoop(benchmark::State& state) {
    // The writer's statistics and the store's block lines are not what is measured: an output
    // window whose mask takes no line keeps them off the benchmark's output.
    ui_windows_create();
    ui_class_output()->mask = 0;
    const std::vector<Shape> all = shapes();
    const std::string writer_file = "mddxf_bench_writer.dxf";
    const std::string bare_file = "mddxf_bench_bare.dxf";
    std::vector<char> buffer(1 << 20);
    double fill = 0.0, write = 0.0, bare = 0.0;
    std::int64_t runs = 0;
    bool compared = false;
    for (auto _ : state) {
        if (neutral_store_reset() < 0) {
            state.SkipWithError("the store could not be reset");
            break;
        }
        auto start = std::chrono::steady_clock::now();
        bool filled = false;
        // Two results tell the failures apart: finished is false when the section was cut short,
        // filled is false when a store call refused an entity.
        bool finished = store_recovery_section([&] { filled = fill_store(all); });
        fill += seconds_since(start);
        if (!finished || !filled) {
            state.SkipWithError(finished ? "the store refused an entity" : "the arena ran out");
            break;
        }
        dxf_kind_counters_reset();
        start = std::chrono::steady_clock::now();
        const std::int32_t status = dxf_write_file(writer_file.c_str());
        const double this_write = seconds_since(start);
        write += this_write;
        // There is no break here, so the bare pass and the teardown still run after a failed
        // write.
        if (status != 0) state.SkipWithError("the writer failed");
        start = std::chrono::steady_clock::now();
        bare_write(all, bare_file.c_str(), buffer);
        bare += seconds_since(start);
        if (neutral_store_teardown() < 0) {
            state.SkipWithError("the store could not be torn down");
            break;
        }
        // Only the writer's time counts as the iteration's time; fill, bare loop and comparison
        // stay out of it.
        state.SetIterationTime(this_write);
        ++runs;
        if (!compared && !same_entities(writer_file, bare_file))
            state.SkipWithError("the bare loop does not write the writer's groups");
        compared = true;
    }
    // The files left by the last iteration give the size for all runs, since each writes the same
    // shapes.
    const double megabytes = file_size(writer_file.c_str()) / 1.0e6;
    const double bare_megabytes = file_size(bare_file.c_str()) / 1.0e6;
    state.counters["writer_entities_per_s"] = ENTITIES * runs / write;
    state.counters["writer_MB_per_s"] = megabytes * runs / write;
    state.counters["bare_entities_per_s"] = ENTITIES * runs / bare;
    state.counters["bare_MB_per_s"] = bare_megabytes * runs / bare;
    // Both sums cover the same runs, so 1.5 means the writer took half as long again as the bare
    // loop.
    state.counters["writer_over_bare"] = write / bare;
    state.counters["store_fill_entities_per_s"] = ENTITIES * runs / fill;
    state.counters["file_MB"] = megabytes;
    std::remove(writer_file.c_str());
    std::remove(bare_file.c_str());
    ui_windows_release();
}

}  // namespace

BENCHMARK(BM_DxfWriterAgainstBareLoop)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
