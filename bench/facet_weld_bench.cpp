// Facet welding: the polygon corners of the 1,000-face banded solid, as the kernel's faceting
// hands them to the display pass, welded into one registry of positions and one of normals the
// way the facet generation welds them (a weld entry per corner, looked up and inserted when
// nothing within the tolerance is there, deleted when an earlier one is). The faceting runs once,
// outside the timing; time_per_op is the weld of one corner's position and normal. The anchor
// welds the same corners through a std::unordered_map keyed by the registry's grid cell, each
// lookup reading the 27 cells around the point: the plain form the registry must keep up with.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "app/app.h"
#include "bench/banded_solid.h"
#include "bench/time_per_op.h"
#include "entitydb/init.h"
#include "export/run/exporter.h"
#include "graphics/display/display_pass.h"
#include "kernel_if/facet_inner.h"
#include "kernel_if/kernel_wrappers.h"
#include "runtime/log.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"
#include "startup/startup.h"

namespace {

// The corners of every polygon: position, then normal.
struct Corners {
    static inline std::vector<double> positions, normals;
    static std::int32_t polygon(std::int32_t, std::int32_t, display_pass_state* state) {
        if (state->segment_type != FACET_SEGMENT_POLYGON || state->descriptor_count < 2) return 0;
        const std::int32_t kind = state->descriptors[1];
        if (kind != FACET_RECORD_NORMALS && kind != FACET_RECORD_PARAMETERS) return 0;
        const std::int32_t per_corner = kind == FACET_RECORD_PARAMETERS ? 3 : 2;
        const std::int32_t n = state->geometry_count / per_corner;
        positions.insert(positions.end(), state->geometry, state->geometry + 3 * n);
        normals.insert(normals.end(), state->geometry + 3 * n, state->geometry + 6 * n);
        return 0;
    }
    static std::int32_t face(std::int32_t, std::int32_t, display_pass_state*) { return 0; }
};

void corners_collect() {
    if (!Corners::positions.empty()) return;
    diag_setup();
    exporter_links_install();
    library_init_all();
    forwarding_callbacks_install();
    const display_callback_record hooks = {
        {Corners::face, Corners::face, Corners::polygon, nullptr}, {1, 1, 1, 0}};
    (void)banded_solid_facet(body_register(banded_solid()), hooks);
}

// Welds the vectors (three doubles each) into a new registry of the tolerance; answers how many
// entries it kept.
std::int64_t weld_all(const std::vector<double>& vectors, double tolerance) {
    persistent_object* registry = registry_new(tolerance);
    persistent_object* last = nullptr;
    std::int64_t kept = 0;
    for (std::size_t i = 0; i + 2 < vectors.size(); i += 3) {
        persistent_object* entry =
            facet_weld_entry_create(&vectors[i], last, static_cast<std::int32_t>(kept));
        if (registry_lookup_point(entry, registry) != nullptr) {
            object_delete(entry);
            continue;
        }
        registry_insert(entry, registry);
        last = entry;
        ++kept;
    }
    registry_free(registry);
    return kept;
}

// The anchor: the same weld, entries made and deleted alike, found through a hash map of grid
// cells with the registry's cells (its scale and cell size).
struct Cell {
    std::int64_t x, y, z;
    bool operator==(const Cell&) const = default;
};
struct CellHash {
    std::size_t operator()(const Cell& c) const {
        std::uint64_t h = static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(c.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(c.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};
constexpr double ANCHOR_CELL = 4096 / 100000.0;

std::int64_t weld_all_anchor(const std::vector<double>& vectors, double tolerance) {
    std::unordered_map<Cell, std::vector<persistent_object*>, CellHash> cells;
    std::vector<persistent_object*> kept_entries;
    persistent_object* last = nullptr;
    std::int64_t kept = 0;
    for (std::size_t i = 0; i + 2 < vectors.size(); i += 3) {
        persistent_object* entry =
            facet_weld_entry_create(&vectors[i], last, static_cast<std::int32_t>(kept));
        const Cell home{static_cast<std::int64_t>(std::floor(vectors[i] / ANCHOR_CELL)),
                        static_cast<std::int64_t>(std::floor(vectors[i + 1] / ANCHOR_CELL)),
                        static_cast<std::int64_t>(std::floor(vectors[i + 2] / ANCHOR_CELL))};
        bool found = false;
        for (std::int64_t dx = -1; dx <= 1 && !found; ++dx)
            for (std::int64_t dy = -1; dy <= 1 && !found; ++dy)
                for (std::int64_t dz = -1; dz <= 1 && !found; ++dz) {
                    const auto cell = cells.find({home.x + dx, home.y + dy, home.z + dz});
                    if (cell == cells.end()) continue;
                    for (persistent_object* other : cell->second) {
                        double at[3];
                        facet_weld_entry_point(other, at);
                        if (std::fabs(at[0] - vectors[i]) < tolerance &&
                            std::fabs(at[1] - vectors[i + 1]) < tolerance &&
                            std::fabs(at[2] - vectors[i + 2]) < tolerance) {
                            found = true;
                            break;
                        }
                    }
                }
        if (found) {
            object_delete(entry);
            continue;
        }
        cells[home].push_back(entry);
        kept_entries.push_back(entry);
        last = entry;
        ++kept;
    }
    for (persistent_object* entry : kept_entries) object_delete(entry);
    return kept;
}

using weld_fn = std::int64_t (*)(const std::vector<double>&, double);

void facet_weld_run(benchmark::State& state, weld_fn weld) {
    corners_collect();
    if (Corners::positions.empty()) {
        state.SkipWithError("the faceting gave no polygons");
        return;
    }
    // The tolerances of the generation: the kernel's length resolution for positions, the facet
    // settings' own for normals.
    double length = 0;
    const double none = 0;
    kernel_wrapper_181(1, &none, &length);
    const double direction =
        facet_double(facet_settings_object(), facet_settings_fields().normal_weld_tolerance);
    std::int64_t positions = 0, normals = 0;
    for (auto _ : state) {
        positions = weld(Corners::positions, length);
        normals = weld(Corners::normals, direction);
    }
    const double corners = static_cast<double>(Corners::positions.size() / 3);
    state.counters["corners"] = corners;
    state.counters["positions"] = static_cast<double>(positions);
    state.counters["normals"] = static_cast<double>(normals);
    time_per_op_set(state, corners);
}

void BM_FacetWeld(benchmark::State& state) {
    facet_weld_run(state, weld_all);
}
void BM_FacetWeldAnchorHashMap(benchmark::State& state) {
    facet_weld_run(state, weld_all_anchor);
}

}  // namespace

BENCHMARK(BM_FacetWeld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FacetWeldAnchorHashMap)->Unit(benchmark::kMillisecond);
