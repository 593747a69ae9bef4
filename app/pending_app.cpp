// The application modules until they are built: the trace line goes to the log; point registries
// find their entries through an index of cells the tolerance's size; no hook is
// registered; the module's copy of the general defaults is four words of its own, 0 at
// start. For the accessor and geometry layers: no owner, link, chain or rule table exists yet.
#include "app/app.h"
#include "app/nodes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "archive/archive.h"
#include "graphics/display/display.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "services/objstore/objstore.h"
#include "services/shared/model_services.h"

static constinit struct {
    std::int32_t general_defaults[4] = {0, 0, 0, 0};  // rows 1 to 4
} app_pending;

// ---- Point registries: a set of entries in insertion order, indexed by cells ------------------
// Words of the registry: an unused word, the tolerance (two words), the set of entries (owned) and
// the insert switch (1 after a lookup that found nothing).
//
// A point within the tolerance of another on every axis lies in the same cell or a neighbouring
// one when cells are a little larger than the tolerance, so a lookup reads the entries of the 27
// cells around the point instead of every entry (welding the vertices of a body of n facets would
// otherwise take n * n / 2 comparisons). The answer is the entry inserted first among those within
// the tolerance, as a walk of the set in insertion order finds it. Points too far out for the
// cells' numbers (or a tolerance that is not a positive number) are kept in a list that every
// lookup reads whole.
namespace {

struct cell_key {
    std::int64_t x, y, z;
    bool operator==(const cell_key&) const = default;
};
struct cell_key_hash {
    std::size_t operator()(const cell_key& key) const {
        std::uint64_t h = static_cast<std::uint64_t>(key.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(key.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(key.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};
struct indexed_entry {
    std::uint64_t order;  // insertion order
    persistent_object* entry;
};
struct registry_index {
    double cell = 0.0;  // 0: no cells, every entry in `outside`
    std::unordered_map<cell_key, std::vector<indexed_entry>, cell_key_hash> cells;
    std::vector<indexed_entry> outside;
    std::uint64_t inserted = 0;
};

// Cells are this much larger than the tolerance, so that rounding in the division cannot put two
// points within the tolerance two cells apart; cell numbers stay below CELL_NUMBER_LIMIT, where a
// double still holds them with room for that rounding.
constexpr double CELL_MARGIN = 1.001;
constexpr double CELL_NUMBER_LIMIT = 1e12;

std::unordered_map<const persistent_object*, registry_index>& registry_indexes() {
    static std::unordered_map<const persistent_object*, registry_index> indexes;
    return indexes;
}

bool cell_of(const registry_index& index, const double p[3], cell_key* out) {
    if (index.cell <= 0.0) return false;
    double n[3];
    for (int k = 0; k < 3; ++k) {
        n[k] = std::floor(p[k] / index.cell);
        if (!(std::fabs(n[k]) < CELL_NUMBER_LIMIT)) return false;
    }
    *out = {static_cast<std::int64_t>(n[0]), static_cast<std::int64_t>(n[1]),
            static_cast<std::int64_t>(n[2])};
    return true;
}

void index_add(registry_index& index, persistent_object* entry, const double p[3]) {
    const indexed_entry added{index.inserted++, entry};
    cell_key at{};
    if (cell_of(index, p, &at))
        index.cells[at].push_back(added);
    else
        index.outside.push_back(added);
}

}  // namespace

static class_id point_registry_class() {
    static class_id cls = CLASS_NONE;
    if (cls == CLASS_NONE || !class_is_known(cls)) {
        cls = class_by_name("point registry");
        if (cls == CLASS_NONE) {
            cls = class_define("point registry", CLASS_NONE, 5);
            class_word_kinds_set(cls, 3, 1, WORD_OWNED);
        }
    }
    return cls;
}
static void registry_point(const persistent_object* object, double out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = object_double(object, 1 + 2 * k);
}

// The index of a registry, made from its entries when it has none (a registry read back).
static registry_index& index_of(persistent_object* registry) {
    auto& indexes = registry_indexes();
    if (auto known = indexes.find(registry); known != indexes.end()) return known->second;
    registry_index& index = indexes[registry];
    const double tolerance = object_double(registry, 1);
    if (tolerance > 0.0 && std::isfinite(tolerance * CELL_MARGIN))
        index.cell = tolerance * CELL_MARGIN;
    objset_iter iter;
    objset_iter_begin(object_at(object_word(registry, 3)), &iter);
    while (persistent_object* entry = objset_iter_next(&iter)) {
        double p[3];
        registry_point(entry, p);
        index_add(index, entry, p);
    }
    objset_iter_end(&iter);
    return index;
}

persistent_object* registry_new(double tolerance) {
    persistent_object* registry = object_create(point_registry_class());
    object_double_set(registry, 1, tolerance);
    persistent_object* entries = objset_create(registry);
    object_word_set(registry, 3, object_id(entries));
    registry_indexes().erase(registry);  // a registry freed without registry_free left its index
    (void)index_of(registry);
    return registry;
}

persistent_object* registry_lookup_point(const persistent_object* point,
                                         persistent_object* registry) {
    const double tolerance = object_double(registry, 1);
    double p[3], q[3];
    registry_point(point, p);
    const registry_index& index = index_of(registry);
    std::uint64_t found_order = 0;
    persistent_object* found = nullptr;
    auto consider = [&](const std::vector<indexed_entry>& entries) {
        for (const indexed_entry& candidate : entries) {
            if (found != nullptr && found_order < candidate.order) break;
            registry_point(candidate.entry, q);
            if (std::fabs(p[0] - q[0]) < tolerance && std::fabs(p[1] - q[1]) < tolerance &&
                std::fabs(p[2] - q[2]) < tolerance) {
                found = candidate.entry;
                found_order = candidate.order;
                break;
            }
        }
    };
    cell_key at{};
    if (cell_of(index, p, &at)) {
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    const auto cell = index.cells.find({at.x + dx, at.y + dy, at.z + dz});
                    if (cell != index.cells.end()) consider(cell->second);
                }
    } else {
        // A point outside the cells may be within the tolerance of any entry.
        for (const auto& cell : index.cells) consider(cell.second);
    }
    consider(index.outside);
    object_word_set(registry, 4, found == nullptr ? 1u : 0u);
    return found;
}

void registry_insert(persistent_object* object, persistent_object* registry) {
    if (object_word(registry, 4) == 0) return;
    (void)objset_insert(object_at(object_word(registry, 3)), object);
    object_word_set(registry, 4, 0);
    double p[3];
    registry_point(object, p);
    index_add(index_of(registry), object, p);
}

void registry_free(persistent_object* registry) {
    if (registry == nullptr) return;
    registry_indexes().erase(registry);
    persistent_object* entries = object_at(object_word(registry, 3));
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    objset_to_array(entries, &count, &members);
    for (std::int32_t i = 0; i < count; ++i) object_delete(members[i]);
    mem_free(members);
    object_delete(registry);
}

void app_init_forward() {
    runtime_module_init();
}

void call_hook_when_current() {}

void app_hook_call_b() {}

std::int32_t* app_general_defaults_copy() {
    return app_pending.general_defaults;
}

// ---- Drawing session settings ------------------------------------------------------------------
// The length setting is the session's first length; the display group is not kept yet.
double session_length_setting() {
    return drawing_session()->lengths[0];
}
std::int32_t session_current_group() {
    return 1;
}

// ---- For the accessor and geometry layers ------------------------------------------------------

void scale_by_unit_table(const double* value, const std::int32_t*, double* out) {
    *out = *value * drawing_session()->unit_factor;
}
void number_to_sci_text(const double* value, const std::int32_t* width, char* text_out) {
    const std::int32_t field = std::clamp(*width, 7, 21);
    // A sign, one digit, the point, the exponent "E+nn": seven characters before any decimals.
    std::snprintf(text_out, static_cast<std::size_t>(field) + 1, "%*.*E", field, field - 7, *value);
}

void visit_entity_items(std::uint32_t, std::uint32_t, std::int32_t) {}
void attachments_for_each(std::uint32_t, std::int32_t) {}

std::uint32_t owner_lookup_a(std::uint32_t) {
    return 0;
}
std::uint32_t owner_lookup_b(std::uint32_t) {
    return 0;
}
std::uint32_t owner_lookup_c(std::uint32_t) {
    return 0;
}
void model_link_forward(const std::uint32_t*, std::uint32_t* out) {
    *out = 0;
}
void model_link_backward(const std::uint32_t*, const std::int32_t*, std::uint32_t* out) {
    *out = 0;
}
bool collect_list_members_b(std::uint32_t) {
    return false;
}
void get_entity_chain_list(std::uint32_t, std::uint32_t** tags_out, std::int32_t* count_out) {
    *tags_out = nullptr;
    *count_out = 0;
}
void test_entity_attribute_tag(entity_attribute_tags request) {
    *request.tags_out = nullptr;
    *request.count_out = 0;
}

void class144_module_init() {}
void class203_names_register() {}

rule_table* rule_table_find(std::uint32_t, const char*) {
    return nullptr;
}
rule_table* rule_table_default(std::uint32_t) {
    return nullptr;
}
rule_table* rule_table_from_frame(std::uint32_t, const char*, const double*) {
    return nullptr;
}
void rule_table_release(rule_table*) {}
std::int32_t rule_table_kind(const rule_table*) {
    return 0;
}
double rule_value_convert(double value, std::uint32_t) {
    return value;
}
std::uint8_t rule_table_test_a(double, const rule_table*, std::uint32_t) {
    return 0;
}
std::uint8_t rule_table_test_b(double, const rule_table*, std::uint32_t) {
    return 0;
}
std::uint8_t rule_table_test_c(const rule_table*, std::uint32_t) {
    return 0;
}
std::uint8_t rule_table_test_d(const rule_table*, std::uint32_t) {
    return 0;
}

// No negative status is ever pending.
void report_negative_status(const std::int32_t*) {}
// No symbol library exists yet, so no named symbol has drawing data to draw.
void symbol_place_draw(const std::int32_t*, const double[2], const double*, const double*,
                       const double*) {}
// Text entities with buffers of their own come with the text-entity module: none has one yet.
std::uint32_t text_entity_buffer_handle(std::uint32_t) {
    return 0;
}

// ---- The drawing session's later modules ------------------------------------------------------
// No view, layout or annotation record exists yet: the sizes are 1.0, the views 0, and an entity's
// annotation values are the current ones.
void size_settings_get(double* first, double* second) {
    *first = 1.0;
    *second = 1.0;
}
void init_view_scale_record() {}
void standard_views_create(std::uint32_t* views) {
    std::fill(views, views + 8, 0u);
}
void viewport_regions_fill() {}
void standard_layouts_create(const std::uint32_t*) {}
std::uint32_t current_view_frame_handle() {
    return 0;
}
void annotation_record_settings_get(std::uint32_t, annotation_settings* out) {
    *out = *annotation_settings_current();
}
void annotation_record_settings_set(std::uint32_t, const annotation_settings*) {}
// No entity kind keeps links to its owner yet.
void entity_link_update(std::uint32_t, std::uint32_t, std::int32_t) {}
void entity_owner_link(persistent_object*, std::uint32_t) {}

// ---- The search path: no settings file sets one up yet, so nothing is found along it.
char* search_path_find_file(const char*, search_path_error_fn, void*) {
    return nullptr;
}
static constinit std::uint8_t search_module_on = 0;
std::uint8_t search_module_active() {
    return search_module_on;
}
std::uint8_t search_module_activate(std::uint8_t on) {
    const std::uint8_t before = search_module_on;
    search_module_on = on;
    return before;
}

// No application module keeps state per model yet.
void app_model_start_a() {}
void app_model_start_f(const std::int32_t*) {}

// No module tracks instances or shows change notices yet, and module 850000 keeps no state.
void tracked_handle_remove(std::uint32_t) {}
void change_listener_add(std::uint32_t, std::int32_t, std::int32_t, const char*) {}
void module850_active_set(std::int32_t) {}

// No view is bound to anything yet.
void view_binding_pair_get(std::int32_t, std::int32_t* first_out, std::int32_t* second_out) {
    *first_out = 0;
    *second_out = 0;
}
// Every bound entity has the plain display style.
std::int32_t slot_style_code_get(std::int32_t) {
    return 1;
}
// No entity carries display attributes of its own yet: each reads 0.
std::int32_t entity_display_attr_get(std::uint32_t, std::int32_t) {
    return 0;
}

// The view module's display defaults: no entity carries a display-default attribute yet, so the
// record stays as it is and every value reads 0; no entity collects entities of its own yet; the
// display values are not stored; the drawing record's second part is the layout frame of type 1.
void display_defaults_save() {}
void display_defaults_restore() {}
void display_defaults_load(std::uint32_t) {}
std::int32_t display_attr_default_get(std::int32_t) {
    return 0;
}
void collect_param_entities(std::uint32_t, std::int32_t, std::int32_t* count_out,
                            std::uint32_t** list_out) {
    *count_out = 0;
    *list_out = nullptr;
}
void display_attrs_store(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void drawing_record_init(std::uint8_t first[32], double second[14]) {
    std::fill(first, first + 32, std::uint8_t{0});
    const std::int32_t frame_type = 1;
    double box[6];
    layout_frame_get_ref(&frame_type, box, second);
}

// ---- For the model files: no settings file sets up a rule-file path, and the application
// routines keep no state per model, so a model's start and its units set nothing.
void rule_path_setting_get(counted_string* path_out) {
    path_out->length = 0;
}
void app_model_mode_set(const std::int32_t*, std::int32_t, const std::int32_t*) {}
void app_model_start_d() {}
void app_model_start_e() {}
void app_units_reset(void*) {}
void app_units_defaults(std::int32_t* out) {
    *out = 0;
}
void app_units_tables_clear() {}

// ---- Update finishing of the application modules: no second model is shown, so updating it and
// the finishing steps have nothing to do.
void second_model_update(std::uint32_t, std::int32_t, std::int32_t) {}
void update_finish_full() {}
void update_finish_quick() {}
void update_finish_extra() {}
