// Per-container module state. Several models are loaded at once while many modules keep their
// state in plain globals: the globals registered in three area sets are saved when a container
// stops being current and restored when it becomes current again (set 1 follows the current
// container, set 2 the second current one, set 3 only goes into undo snapshots). A saved state
// is the difference against a baseline copy of the areas taken once, so a container whose
// globals still hold their start values costs a few bytes.
//
// A saved record is a pool-1 block: an 8-byte header (the set number and the byte size of the
// set's areas, so that a record is checked against the set it is decoded into), then for each
// area of the set, in table order, runs that cover exactly the area: a signed 16-bit count, -n
// for n bytes equal to the baseline, +n followed by n bytes (padded to even length). Runs hold a
// multiple of 4 bytes and at most 32764; a count of 0 is never written. The decoder checks every
// count and length against the area and the record block.
//
// The unit kind of a container (0: unit code 1, factor 25.4; 1: unit code 2, factor 1.0) lives in
// its settings record; the unit code and factor of the current container are globals of set 1.
#include <algorithm>
#include <cstring>
#include <vector>

#include <string>

#include "app/app.h"
#include "archive/archive.h"
#include "archive/filenames.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/records.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "entitydb/resolve.h"
#include "kernel_if/model_path.h"
#include "kernel_if/kernel_if.h"
#include "runtime/heap.h"
#include "runtime/journal.h"
#include "runtime/report.h"
#include "runtime/hooks.h"
#include "runtime/traceback.h"
#include "services/features/features.h"
#include "services/system/counted_string.h"
#include "services/shared/model_services.h"

namespace {
constexpr std::int32_t RECORD_HEADER_BYTES = 8;
// The longest run: the largest whole number of 32-bit words within 32767 bytes.
constexpr std::int32_t RUN_LIMIT_BYTES = (32767 / 4) * 4;
// The first block size of a saved record; it only grows (by doubling) and serves every later one.
constexpr std::int32_t FIRST_GROWTH_BYTES = 256;

// The saved states of a container and the journal stamps they were made under.
struct ContainerRecords {
    std::uint32_t container = 0;
    void* saved[2] = {nullptr, nullptr};  // sets 1 and 2
    std::int32_t stamp[2] = {-1, -1};
};

struct StateModule {
    state_area_set sets[STATE_AREA_SETS] = {};
    void* baselines[STATE_AREA_SETS] = {};
    bool baselines_done = false;  // state_baselines_take ran
    bool suppress = false;        // while set, nothing is saved, restored or snapshot
    std::int32_t growth = FIRST_GROWTH_BYTES;
    // Saved states are blocks of this session (their stamps name entries of its journal), so
    // the module keeps them by container id instead of in the container's stored records.
    std::vector<ContainerRecords> records;
};
StateModule state_module;

// The unit globals of set 1: every container keeps its own through the saves.
struct UnitGlobals {
    std::int32_t code = 1;
    std::int32_t unused = 0;
    double factor = 25.4;
};
UnitGlobals unit_globals;

// Set 1 holds the unit globals unless a module laid the set out with areas of its own.
state_area default_set_1[] = {
    {&unit_globals, static_cast<std::int32_t>(sizeof(UnitGlobals)), 0},
    {nullptr, 0, 0},
};
}  // namespace

static state_area_set& set_of(std::int32_t set) {
    if (set < 1 || set > STATE_AREA_SETS) report_error(__FILE__, __LINE__, "no area set %d", set);
    state_area_set& s = state_module.sets[set - 1];
    if (set == 1 && s.table == nullptr) state_area_set_layout(default_set_1, 1);
    return s;
}

void state_area_set_layout(state_area* table, std::int32_t set) {
    if (set < 1 || set > STATE_AREA_SETS) report_error(__FILE__, __LINE__, "no area set %d", set);
    std::int32_t count = 0, total = 0;
    for (state_area* area = table; area->address != nullptr; ++area, ++count) {
        if (!is_aligned_pow2(reinterpret_cast<std::uintptr_t>(area->address), 4) ||
            area->length % 4 != 0 || area->length <= 0)
            report_error(__FILE__, __LINE__, "state area %p of %d bytes is not whole words",
                         area->address, area->length);
        area->offset = total;
        total += area->length;
    }
    state_module.sets[set - 1] = {table, count, total};
    // The areas hold their start values now; state_baselines_take takes them again later.
    mem_free(state_module.baselines[set - 1]);
    state_module.baselines[set - 1] = nullptr;
    state_module.baselines[set - 1] = state_baseline_copy(set);
}

const state_area_set* state_area_set_of(std::int32_t set) {
    return &set_of(set);
}

void* state_baseline_copy(std::int32_t set) {
    const state_area_set& s = set_of(set);
    auto* buffer = static_cast<std::uint8_t*>(mem_alloc_pool1(std::max(s.total, 4)));
    for (std::int32_t k = 0; k < s.count; ++k) {
        const state_area& area = s.table[k];
        const std::int32_t size = mem_block_size(buffer);
        if (size < area.offset + area.length)
            report_error(__FILE__, __LINE__,
                         "baseline of %d bytes cannot hold area %d at %d of %d bytes", size, k,
                         area.offset, area.length);
        std::memcpy(buffer + area.offset, area.address, static_cast<std::size_t>(area.length));
    }
    return buffer;
}

static void* baseline_of(std::int32_t set) {
    (void)set_of(set);
    void*& baseline = state_module.baselines[set - 1];
    if (baseline == nullptr) baseline = state_baseline_copy(set);
    return baseline;
}

void state_baselines_take(const char* name, std::int32_t mode, std::int32_t word,
                          std::uint8_t byte) {
    if (state_module.baselines_done) return;
    state_module.baselines_done = true;
    const std::uint32_t current = current_container();
    const std::uint32_t second = current_second();
    if (mode == 2) mode = 0;
    const std::uint32_t template_container = container_record_id(default_container_tag());
    set_current_second_raw(template_container);
    set_current_container_raw(template_container);
    const auto restore_currents = [&] {
        set_current_second_raw(second);
        set_current_container_raw(current);
    };
    const bool finished = guard_jump([&] {
        state_module.suppress = true;
        const std::uint32_t id = container_open_named(name, mode, word, byte);
        for (std::int32_t set = 1; set <= 2; ++set) {
            mem_free(state_module.baselines[set - 1]);
            state_module.baselines[set - 1] = state_baseline_copy(set);
        }
        if (state_module.baselines[2] == nullptr)
            state_module.baselines[2] = state_baseline_copy(3);
        if (container_open_finish(id, 0, 1, 0) == 0)
            report_error(__FILE__, __LINE__, "the template container %u cannot be finished", id);
        state_module.suppress = false;
    });
    if (!finished) {
        state_module.suppress = false;
        restore_currents();
        error_reraise();
    }
    restore_currents();
}

// ---- The run codec ------------------------------------------------------------------------------

namespace {
// A record being written: the block, its size and the bytes used.
struct RecordWriter {
    std::uint8_t* block;
    std::int32_t size;
    std::int32_t used;

    void reserve(std::int32_t bytes) {
        if (used + bytes <= size) return;
        while (state_module.growth < used + bytes) state_module.growth *= 2;
        block = static_cast<std::uint8_t*>(mem_realloc_pool1(block, state_module.growth));
        size = state_module.growth;
    }
    void put_count(std::int32_t count) {
        const auto c = static_cast<std::int16_t>(count);
        std::memcpy(block + used, &c, 2);
        used += 2;
    }
    void run(std::int32_t bytes, bool literal, const std::uint8_t* from) {
        if (bytes == 0) return;
        const std::int32_t padded = bytes + (bytes & 1);
        reserve(2 + (literal ? padded : 0));
        put_count(literal ? bytes : -bytes);
        if (!literal) return;
        std::memcpy(block + used, from, static_cast<std::size_t>(bytes));
        if (padded != bytes) block[used + bytes] = 0;
        used += padded;
    }
};
}  // namespace

void state_encode(std::int32_t set, const void* baseline, void** record) {
    const state_area_set& s = set_of(set);
    RecordWriter out{static_cast<std::uint8_t*>(*record), 0, RECORD_HEADER_BYTES};
    if (out.block == nullptr) {
        out.block = static_cast<std::uint8_t*>(mem_alloc_pool1(state_module.growth));
        out.size = state_module.growth;
    } else {
        out.size = mem_block_size(out.block);
    }
    out.reserve(0);
    const std::int32_t header[2] = {set, s.total};
    std::memcpy(out.block, header, sizeof header);
    const auto* base = static_cast<const std::uint8_t*>(baseline);
    for (std::int32_t k = 0; k < s.count; ++k) {
        const state_area& area = s.table[k];
        const auto* live = static_cast<const std::uint8_t*>(area.address);
        const std::uint8_t* reference = base + area.offset;
        std::int32_t start = 0;
        while (start < area.length) {
            const bool differs = std::memcmp(live + start, reference + start, 4) != 0;
            std::int32_t end = start + 4;
            while (end < area.length && end - start < RUN_LIMIT_BYTES &&
                   (std::memcmp(live + end, reference + end, 4) != 0) == differs)
                end += 4;
            out.run(end - start, differs, live + start);
            start = end;
        }
    }
    if (out.size / 4 >= out.used / 3 && out.used < out.size) {
        out.block = static_cast<std::uint8_t*>(mem_realloc_pool1(out.block, out.used));
    }
    *record = out.block;
}

void state_decode_bytes(const void* record, std::int32_t length) {
    const auto* in = static_cast<const std::uint8_t*>(record);
    if (in == nullptr || length < RECORD_HEADER_BYTES)
        report_error(__FILE__, __LINE__, "a saved state of %d bytes has no header", length);
    std::int32_t header[2];
    std::memcpy(header, in, sizeof header);
    const state_area_set& s = set_of(header[0]);
    if (header[1] != s.total)
        report_error(__FILE__, __LINE__,
                     "a saved state of %d bytes does not fit set %d of %d bytes", header[1],
                     header[0], s.total);
    const auto* base = static_cast<const std::uint8_t*>(baseline_of(header[0]));
    std::int32_t at = RECORD_HEADER_BYTES;
    for (std::int32_t k = 0; k < s.count; ++k) {
        const state_area& area = s.table[k];
        auto* live = static_cast<std::uint8_t*>(area.address);
        std::memcpy(live, base + area.offset, static_cast<std::size_t>(area.length));
        std::int32_t covered = 0;
        while (covered < area.length) {
            if (at + 2 > length)
                report_error(__FILE__, __LINE__, "a saved state ends inside area %d", k);
            std::int16_t count;
            std::memcpy(&count, in + at, 2);
            at += 2;
            if (count == 0) report_error(__FILE__, __LINE__, "a saved state has a run of 0");
            const std::int32_t bytes = count < 0 ? -count : count;
            if (covered + bytes > area.length)
                report_error(__FILE__, __LINE__, "a run of %d bytes at %p passes the end %p", bytes,
                             static_cast<void*>(live + covered),
                             static_cast<void*>(live + area.length));
            if (count > 0) {
                const std::int32_t padded = bytes + (bytes & 1);
                if (at + padded > length)
                    report_error(__FILE__, __LINE__, "a run of %d bytes passes the saved state",
                                 bytes);
                std::memcpy(live + covered, in + at, static_cast<std::size_t>(bytes));
                at += padded;
            }
            covered += bytes;
        }
    }
}

void state_decode(const void* record) {
    state_decode_bytes(record, mem_block_size(record));
}

// ---- Saving and restoring per container ---------------------------------------------------------

static ContainerRecords& records_of(std::uint32_t container) {
    for (ContainerRecords& r : state_module.records)
        if (r.container == container) return r;
    state_module.records.push_back({container, {nullptr, nullptr}, {-1, -1}});
    return state_module.records.back();
}

// The newest undo entry's identifier, -1 when there is none or no journal.
static std::int32_t journal_current_stamp() {
    return journal_current() == nullptr ? -1 : journal_newest_mark_id();
}

// Gives a record up: to the journal with its newest entry, or freed at once without a journal.
static void record_give_up(void* record) {
    if (journal_current() == nullptr)
        mem_free(record);
    else
        (void)journal_record_op3(record, nullptr, mem_free);
}

// A container the store knows (one that has, or can have, its side record).
static bool container_known(std::uint32_t container) {
    return container != 0 && container_current_refused(container) == 0;
}

// The record is reused while the journal's stamp stays; a new stamp gives the old record to
// the journal, so that an undo to before the new entry still finds the state it had.
static void state_save(std::uint32_t container, std::int32_t set) {
    if (state_module.suppress || !container_known(container)) return;
    ContainerRecords& records = records_of(container);
    const std::int32_t stamp = journal_current_stamp();
    void*& saved = records.saved[set - 1];
    if (saved != nullptr && records.stamp[set - 1] != stamp) {
        record_give_up(saved);
        saved = nullptr;
    }
    records.stamp[set - 1] = stamp;
    state_encode(set, baseline_of(set), &saved);
}

// A container without a saved state gets the baseline: the state every container starts with.
static void state_restore(std::uint32_t container, std::int32_t set) {
    if (state_module.suppress || !container_known(container)) return;
    const void* saved = records_of(container).saved[set - 1];
    if (saved != nullptr) {
        state_decode(saved);
        return;
    }
    const state_area_set& s = set_of(set);
    const auto* base = static_cast<const std::uint8_t*>(baseline_of(set));
    for (std::int32_t k = 0; k < s.count; ++k)
        std::memcpy(s.table[k].address, base + s.table[k].offset,
                    static_cast<std::size_t>(s.table[k].length));
}

void container_state_save_current(std::uint32_t container) {
    state_save(container, 1);
}
void container_state_save_second(std::uint32_t container) {
    state_save(container, 2);
}
void container_state_save_second_p(const std::uint32_t* container) {
    state_save(*container, 2);
}
void container_state_restore_current(std::uint32_t container) {
    state_restore(container, 1);
}
void container_state_restore_second(std::uint32_t container) {
    state_restore(container, 2);
}
void container_state_restore_second_p(const std::uint32_t* container) {
    state_restore(*container, 2);
}

void container_side_record_forget(std::uint32_t container) {
    for (ContainerRecords& r : state_module.records)
        if (r.container == container)
            for (void*& saved : r.saved) {
                if (saved != nullptr) record_give_up(saved);
                saved = nullptr;
            }
}

// Undo snapshots: each set is encoded into a new record that the journal decodes on a rollback
// and frees when it is given up.
static void* snapshot_restore(void* record) {
    state_decode(record);
    return nullptr;
}
static void snapshot(std::int32_t set) {
    void* record = nullptr;
    state_encode(set, baseline_of(set), &record);
    if (journal_current() == nullptr)
        mem_free(record);
    else
        (void)journal_record_op5(record, snapshot_restore, mem_free);
}

void state_undo_snapshot(std::uint32_t second, std::uint32_t current) {
    if (state_module.suppress) return;
    if (container_known(second)) snapshot(2);
    if (container_known(current)) snapshot(1);
    if (set_of(3).table != nullptr) snapshot(3);
}

// ---- Units ------------------------------------------------------------------------------------

std::int32_t current_unit_code() {
    return unit_globals.code;
}
double current_unit_factor() {
    return unit_globals.factor;
}

// The settings entity whose unit row records the unit code (its general settings), and that row.
static constexpr std::int32_t UNIT_RECORD_TYPE = CLASS_SETTINGS.value;
static constexpr std::int32_t UNIT_RECORD_KEY_ENTRY = 4;
static constexpr std::int32_t UNIT_RECORD_ELEMENT = 50;

void container_unit_kind_set(std::uint32_t container, std::int32_t kind) {
    if (kind != 0 && kind != 1)
        report_error(__FILE__, __LINE__, "unit kind %d of container %u is neither 0 nor 1", kind,
                     container);
    const std::uint32_t previous = current_container();
    set_current_container(container);
    unit_globals.code = kind == 0 ? 1 : 2;
    unit_globals.factor = kind == 0 ? 25.4 : 1.0;
    set_current_container(previous);
    const std::uint32_t record = container_record_handle(container);
    entity_tag tag = 0;
    std::uint16_t status = 0;
    for (std::uint8_t found =
             record == 0 ? 0 : container_bucket_first(record, UNIT_RECORD_TYPE, &tag, &status);
         found != 0 && tag != 0; found = bucket_next(&tag, &status)) {
        if (entity_subtype(tag) != SETTINGS_GENERAL) continue;
        const std::int32_t code = kind == 0 ? 1 : 2, row = UNIT_RECORD_ELEMENT, one = 1;
        attr_put_int_rows(&tag, &attribute_key_table[UNIT_RECORD_KEY_ENTRY], &row, &one, &code);
        break;
    }
    persistent_object* settings = container_settings_record(container);
    object_word_set(settings, SETTINGS_UNIT_KIND_WORD, static_cast<std::uint32_t>(kind));
}

std::int32_t entity_unit_kind(std::uint32_t container_id) {
    const persistent_object* settings = container_settings_record(container_id);
    return settings == nullptr
               ? 0
               : static_cast<std::int32_t>(object_word(settings, SETTINGS_UNIT_KIND_WORD));
}

void container_units_refresh(std::int32_t kind) {
    const std::int32_t current = unit_globals.code == 1 ? 0 : 1;
    app_units_reset(&unit_globals);
    if (kind != 2 && kind != current) unit_system_select(kind + 1);
    std::int32_t defaults = 0;
    app_units_defaults(&defaults);
    app_units_tables_clear();
}

// ---- The application modules' state of a container ---------------------------------------------

namespace {
struct ContainerNames {
    counted_string name;         // the current container's name
    counted_string second_part;  // its file name without the folder
};
ContainerNames container_names;
}  // namespace

const counted_string* container_name_current() {
    return &container_names.name;
}
const counted_string* container_name_second_part() {
    return &container_names.second_part;
}

std::string current_model_path() {
    char* name = container_name(current_container());
    std::string path = name != nullptr ? name : "";
    mem_free(name);
    return path;
}

void container_app_state_setup(std::uint32_t container, std::uint8_t quiet, std::int32_t int_flag,
                               std::uint8_t byte_flag) {
    const std::uint32_t previous = current_container();
    set_current_container(container);
    char* name = container_name(container);
    char* base = nullptr;
    std::int32_t status = 0;
    if (name == nullptr || file_name_split(name, nullptr, &base, &status) != 0) {
        const std::string shown = name == nullptr ? "" : name;
        mem_free(name);
        set_current_container(previous);
        report_error(__FILE__, __LINE__, "the name \"%s\" of container %u cannot be split (%d)",
                     shown.c_str(), container, status);
    }
    counted_set(container_names.name, name);
    counted_set(container_names.second_part, base == nullptr ? "" : base);
    mem_free(name);
    mem_free(base);
    app_name_register(&container_names.second_part);
    static const char label[] = "container state";
    if (quiet == 0) debug_value_hook(label, &container);
    const std::int32_t mode = int_flag != 0 ? 6 : 0;
    const std::int32_t flag_word = byte_flag != 0 ? 1 : 0;
    app_model_mode_set(&mode, int_flag, &flag_word);
    feature_model_start();
    app_model_start_a();
    app_model_start_b();
    app_model_start_c();
    app_model_start_d();
    app_model_start_e();
    const std::int32_t one = 1;
    app_model_start_f(&one);
    app_model_start_g();
    if (quiet == 0) debug_point_hook();
    set_current_container(previous);
}
