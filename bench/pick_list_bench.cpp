// Drawing an entity list in a view: 100,000 lines and arcs of one model drawn and tested through
// pick_entity_list with the display recording what it draws (each entity loaded, filtered, drawn on
// the direct path and its display record stored), beside the same geometry sent through
// display_move_to and display_line_to (arcs through arc_draw) with nothing loaded or recorded (the
// anchor). Half the entities lie in the window, half outside it; every entity is drawn solid.
// entities_per_second counts list members.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "access/access.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/key_slots.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/display_records.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "graphics/text_views/text_views.h"
#include "runtime/heap.h"
#include "startup/startup.h"

namespace {

constexpr std::int32_t ENTITIES = 100000;
constexpr std::int32_t SLOT = 3;

struct BenchList {
    entitydb_test::Model model{};
    entity_tag list = 0;
    std::vector<double> lines;  // six doubles a line
    std::vector<double> arcs;   // an arc block each
};

// Every even entity a line, every odd one an arc; every other pair lies outside the window.
BenchList& bench_list() {
    static BenchList* made = [] {
        auto* m = new BenchList;
        mem_messages_register();
        library_init_all();
        m->model = entitydb_test::model_current("pick list bench");
        for (const model_class drawn : {CLASS_LINE, CLASS_ARC, CLASS_GROUP})
            entity_type_flag_word_set(
                drawn.value, entity_type_flag_word(drawn.value) | TYPE_FLAG_PROPERTY_CLASS);
        m->list = entitydb_test::make(m->model, CLASS_GROUP.value);
        std::vector<entity_tag> members;
        members.reserve(ENTITIES);
        for (std::int32_t k = 0; k < ENTITIES; ++k) {
            const double at = (k / 2) % 2 == 0 ? (k % 50) * 0.1 : 100.0 + k % 50;
            entity_tag tag = 0;
            if (k % 2 == 0) {
                const double ends[6] = {at, 0, 0, at + 1, 1, 0};
                line_create_plain(ends, &tag);
                m->lines.insert(m->lines.end(), ends, ends + 6);
            } else {
                const double block[6] = {0, 3, at, 0, 0, 0.5};
                arc_entity_create_plain(block, 0, &tag);
                m->arcs.insert(m->arcs.end(), block, block + 6);
            }
            // Drawn solid (a style of 0 is inherited, and without an owner to inherit from the
            // walk warns of it for every entity).
            const std::int32_t style_code = 4;
            property_values solid{};
            solid.second_value = 1;
            entity_set_property(&tag, &style_code, &solid);
            members.push_back(tag);
        }
        const attribute_key key = attribute_key_of_slot(KEY_SLOT_GROUPED);
        const attribute_key inverse = attribute_key_inverse(key);
        std::int32_t first = 0;
        attr_append_refs(&m->list, &key, &inverse, &ENTITIES, members.data(), &first);
        const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, origin[3] = {}, scale = 1.0;
        const double window[4] = {-10, 10, -10, 10};
        view_set_rotation(&SLOT, identity);
        view_set_translation(&SLOT, origin);
        view_set_scale(&SLOT, &scale);
        view_set_window(&SLOT, window);
        return m;
    }();
    device_does_viewing_set(0);
    device_is_open_set(0);
    return *made;
}

void counted(benchmark::State& state, std::int64_t entities) {
    state.counters["entities"] = ENTITIES;
    state.counters["entities_per_second"] =
        benchmark::Counter(static_cast<double>(entities), benchmark::Counter::kIsRate);
}

void BM_PickList_EntityList(benchmark::State& state) {
    BenchList& m = bench_list();
    graphics_enabled_set(1);
    display_mode_set(2);
    display_recording_switch_set(1);
    display_record_table_create(SLOT);
    const std::int32_t list_word = static_cast<std::int32_t>(m.list);
    std::int64_t handled = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pick_entity_list(&SLOT, &list_word));
        handled += ENTITIES;
    }
    state.counters["recorded"] = display_record_count(SLOT);
    display_record_table_drop(SLOT);
    display_recording_switch_set(0);
    counted(state, handled);
}

void BM_PickList_MoveAndLineTo(benchmark::State& state) {
    BenchList& m = bench_list();
    const std::int32_t slot = SLOT;
    view_set_current(&slot);
    (void)view_mapping_setup(&slot);
    std::int64_t handled = 0;
    for (auto _ : state) {
        double window[3], start[3], end[3];
        std::int32_t visible = 0, drawn = 0;
        for (std::size_t k = 0; k < m.lines.size(); k += 6) {
            polyline_begin();
            display_move_to(&m.lines[k], window, &visible);
            display_line_to(&m.lines[k + 3], start, &visible, end, &drawn);
            polyline_end();
        }
        for (std::size_t k = 0; k < m.arcs.size(); k += 6) arc_draw(&m.arcs[k], end, &drawn);
        benchmark::DoNotOptimize(drawn);
        handled += ENTITIES;
    }
    counted(state, handled);
}

}  // namespace

BENCHMARK(BM_PickList_EntityList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickList_MoveAndLineTo)->Unit(benchmark::kMillisecond);
