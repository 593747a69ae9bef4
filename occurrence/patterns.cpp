// Placement patterns: the two kinds (dimension and driven), their fields behind one dispatcher per
// operation, the grid of levels and cells, its resizing with copies of the leader, the
// replacement of a cell and the deletion of a pattern.
#include "occurrence/patterns.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "access/access.h"
#include "app/nodes.h"
#include "archive/restore.h"
#include "entitydb/attachments.h"
#include "entitydb/worksets.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "occurrence/assembly_inner.h"
#include "occurrence/connections.h"
#include "occurrence/engine_inner.h"
#include "occurrence/group_refresh.h"
#include "occurrence/instance_display.h"
#include "runtime/heap.h"
#include "runtime/logical.h"
#include "runtime/report.h"
#include "services/model_data/model_data.h"
#include "services/shared/model_services.h"

using namespace occurrence_assembly;
using occurrence_engine::handle_of;

namespace {
// The working-set processing after a pattern is deleted.
constexpr std::int32_t PENDING_MODE = 69;
constexpr std::int32_t PATTERN_PENDING_SUBMODE = -66;
// The texts of the two notices and the logical name their text is built from.
constexpr const char* SUSPENDED_NOTICE = "is suspended and was not brought up to date";
constexpr const char* FAILURE_NOTICE = "could not be brought up to date";
constexpr const char* NOTICE_LOGICAL_NAME = "PATTERN_NOTICE";
// The type code kept in the first per-dimension word.
constexpr std::int32_t TYPE_CODE_2 = 0;
constexpr std::int32_t TYPE_CODE_3 = 2;
// Change listeners of the notices: the value and flags they are registered with.
constexpr std::int32_t NOTICE_VALUE = 0;
constexpr std::int32_t NOTICE_FLAGS = 4;

struct PatternClasses {
    class_id dimension = CLASS_NONE;
    class_id driven = CLASS_NONE;
    class_id level = CLASS_NONE;
};
PatternClasses pattern_classes;

enum class Kind { none, dimension, driven };

Kind kind_of(const persistent_object* object) {
    if (object == nullptr) return Kind::none;
    if (object->class_id == pattern_classes.dimension) return Kind::dimension;
    if (object->class_id == pattern_classes.driven) return Kind::driven;
    return Kind::none;
}

// The pattern behind a handle for a dispatcher: another class is an internal error.
persistent_object* pattern_dispatched(std::uint32_t pattern) {
    persistent_object* object = occurrence_object(pattern);
    if (kind_of(object) == Kind::none)
        report_error(__FILE__, __LINE__, "%u is no placement pattern", pattern);
    return object;
}

// The pattern behind a handle where one of a kind is required (Kind::none: either kind); another
// class is OCCURRENCE_NO_OWNER.
persistent_object* pattern_of_kind(std::uint32_t pattern, Kind kind) {
    persistent_object* object = occurrence_object(pattern);
    const Kind found = kind_of(object);
    if (found == Kind::none || (kind != Kind::none && found != kind))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER,
                          "%u is no placement pattern of the kind asked for", pattern);
    return object;
}
persistent_object* pattern_required(std::uint32_t pattern) {
    return pattern_of_kind(pattern, Kind::none);
}
persistent_object* dimension_required(std::uint32_t pattern) {
    return pattern_of_kind(pattern, Kind::dimension);
}
persistent_object* driven_required(std::uint32_t pattern) {
    return pattern_of_kind(pattern, Kind::driven);
}

const char* list_of(Kind kind) {
    return kind == Kind::dimension ? DEFINITION_DIMENSION_PATTERNS : DEFINITION_DRIVEN_PATTERNS;
}

// ---- Levels ---------------------------------------------------------------------------------

std::vector<persistent_object*> cells_of(const persistent_object* level) {
    return objects_of(level, LEVEL_CELLS);
}

void cell_store(persistent_object* level, std::int32_t at, persistent_object* cell) {
    attr_objects_set(level, key_of(level, LEVEL_CELLS), at, 1, &cell);
}

void cells_resize(persistent_object* level, std::int32_t count) {
    (void)attr_array_resize(level, key_of(level, LEVEL_CELLS), count);
}

persistent_object* level_create(persistent_object* definition) {
    persistent_object* level = object_create(pattern_classes.level);
    object_owner_set(level, definition);
    return level;
}

persistent_object* root_level(const persistent_object* pattern) {
    return object_ref(pattern, PATTERN_WORD_ROOT);
}

std::uint32_t level_flags(const persistent_object* pattern) {
    const persistent_object* root = root_level(pattern);
    return root == nullptr ? 0 : object_word(root, LEVEL_WORD_FLAGS);
}

void level_flags_add(persistent_object* pattern, std::uint32_t bits) {
    persistent_object* root = root_level(pattern);
    if (root != nullptr)
        object_word_set(root, LEVEL_WORD_FLAGS, object_word(root, LEVEL_WORD_FLAGS) | bits);
}

std::int32_t dimensions_of(const persistent_object* pattern) {
    const auto number = static_cast<std::int32_t>(object_word(pattern, PATTERN_WORD_DIMENSIONS));
    if (number > 2)
        report_error(__FILE__, __LINE__, "pattern %u has %d dimensions",
                     object_handle_peek(pattern), number);
    return number;
}

std::int32_t count_of(const persistent_object* pattern, std::int32_t dimension) {
    return static_cast<std::int16_t>(object_word(pattern, PATTERN_WORD_COUNTS + dimension));
}

bool is_cell_record(const persistent_object* cell) {
    return occurrence_engine::is_placement_record(cell);
}

// The level that holds the cell of the index at the last dimension, and the index there; null
// when the index leaves the grid.
persistent_object* level_of_index(const persistent_object* pattern, const std::int32_t* index,
                                  std::int32_t* last_out) {
    const std::int32_t dimensions = dimensions_of(pattern);
    persistent_object* level = root_level(pattern);
    for (std::int32_t d = 0; level != nullptr && d < dimensions; ++d) {
        const std::vector<persistent_object*> cells = cells_of(level);
        if (index[d] < 0 || index[d] >= static_cast<std::int32_t>(cells.size())) return nullptr;
        if (d == dimensions - 1) {
            *last_out = index[d];
            return level;
        }
        level = cells[static_cast<std::size_t>(index[d])];
    }
    return nullptr;
}

// Every cell of a level in grid order (empty cells as null), down to the last dimension.
void cells_collect(const persistent_object* level, std::int32_t depth, std::int32_t dimensions,
                   std::vector<persistent_object*>* out) {
    for (persistent_object* cell : cells_of(level)) {
        if (depth == dimensions - 1) {
            if (cell != nullptr && !is_cell_record(cell))
                report_error(__FILE__, __LINE__, "a pattern cell holds an object of class %s",
                             class_name(cell->class_id));
            out->push_back(cell);
        } else if (cell != nullptr) {
            cells_collect(cell, depth + 1, dimensions, out);
        }
    }
}

// Depth first: the cells of a level first, then its inner levels in order.
bool cell_search(const persistent_object* level, std::int32_t depth, std::int32_t dimensions,
                 const persistent_object* wanted, std::int32_t* index) {
    const std::vector<persistent_object*> cells = cells_of(level);
    if (depth == dimensions - 1) {
        for (std::size_t k = 0; k < cells.size(); ++k)
            if (cells[k] == wanted) {
                index[depth] = static_cast<std::int32_t>(k);
                return true;
            }
        return false;
    }
    for (std::size_t k = 0; k < cells.size(); ++k) {
        if (cells[k] == nullptr) continue;
        index[depth] = static_cast<std::int32_t>(k);
        if (cell_search(cells[k], depth + 1, dimensions, wanted, index)) return true;
    }
    return false;
}

bool pattern_holds(const persistent_object* pattern, const persistent_object* placement) {
    if (placement == nullptr || root_level(pattern) == nullptr) return false;
    std::int32_t index[2] = {};
    return cell_search(root_level(pattern), 0, dimensions_of(pattern), placement, index);
}

std::vector<persistent_object*> patterns_of_definition(const persistent_object* definition) {
    std::vector<persistent_object*> all = objects_of(definition, DEFINITION_DRIVEN_PATTERNS);
    for (persistent_object* pattern : objects_of(definition, DEFINITION_DIMENSION_PATTERNS))
        all.push_back(pattern);
    return all;
}

void node_touch(persistent_object* object) {
    (void)entity_node_attach(handle_of(object), nullptr);
}

void reference_set(persistent_object* pattern, std::int32_t word, std::uint32_t value) {
    const std::uint32_t handle = handle_of(pattern);
    const std::uint32_t old = object_word(pattern, word);
    if (old == value) return;
    detach_from(handle, old);
    object_word_set(pattern, word, value);
    attach_at(handle, value);
}

// A third reference that stands for an occurrence takes the occurrence as a full proxy.
void third_reference_prepare(std::uint32_t reference) {
    if (reference != 0 && is_valid_handle(reference) && is_proxy_handle(reference) != 0 &&
        is_instance_handle(reference) == 0)
        (void)proxy_make_full(occurrence_object(reference));
}

void refs_set(std::uint32_t pattern, std::int32_t word, const std::uint32_t* refs, bool third) {
    persistent_object* object = dimension_required(pattern);
    for (std::int32_t k = 0; k < 2; ++k) {
        if (object_word(object, word + k) == refs[k]) continue;
        if (third) third_reference_prepare(refs[k]);
        reference_set(object, word + k, refs[k]);
    }
}

void refs_get(std::uint32_t pattern, std::int32_t word, std::uint32_t* refs_out) {
    const persistent_object* object = dimension_required(pattern);
    for (std::int32_t k = 0; k < 2; ++k) refs_out[k] = object_word(object, word + k);
}

void name_replace(persistent_object* pattern, const char* name) {
    const char* old = text_of(pattern, PATTERN_NAME);
    if (old == nullptr && name == nullptr) return;
    if (old != nullptr && name != nullptr && std::strcmp(old, name) == 0) return;
    text_store(pattern, PATTERN_NAME, name);
}

// ---- Copying the leader into a cell -----------------------------------------------------------

struct PlacementData {
    std::uint32_t placing = 0;
    std::uint32_t placed = 0;
    std::int32_t value = -1;
    placement_matrix matrix{};
    std::uint32_t group = 0;
    std::string name;
    std::int32_t state = 0;
    std::uint32_t instance = 0;
};

std::int32_t state_of_display_mode() {
    switch (placement_display_mode_get()) {
        case 0:
            return PLACEMENT_SHOWN;
        case 1:
            return PLACEMENT_HIDDEN;
        case 2:
            return PLACEMENT_HIDDEN_BELOW;
        default:
            return 0;
    }
}

PlacementData placement_data_read(std::uint32_t placement) {
    PlacementData data;
    persistent_object* record = occurrence_engine::placement_record_checked(placement);
    data.placing = handle_of(object_at(object_word(record, RECORD_WORD_PLACING)));
    data.instance = instance_of_placement(placement);
    data.placed = data.instance != 0 ? instance_target_require_loaded(data.instance)
                                     : placement_record_placed(placement);
    if (data.instance != 0) {
        const std::int32_t word = entity_record_property_word(occurrence_object(data.instance));
        data.value = word == 0 ? -1 : word;
    }
    child_placement_matrix_of(placement, &data.matrix);
    data.group = group_of_checked(placement);
    const char* name = text_of(record, RECORD_NAME_ATTRIBUTE);
    data.name = name == nullptr ? "" : name;
    data.state = state_of_display_mode();
    return data;
}

std::uint32_t placement_from_data(const PlacementData& data, const placement_matrix& matrix) {
    return placement_record_create({data.placing, data.placed, &matrix, data.group,
                                    data.name.empty() ? nullptr : data.name.c_str(), data.value,
                                    data.state});
}

// The model data of the source placement's instance go to the new one: the first property only
// when the source's placement flags hold the explicit bit, and its items.
void model_data_carry(std::uint32_t source_instance, std::uint32_t placement) {
    const std::uint32_t target = instance_of_placement(placement);
    if (source_instance == 0 || target == 0) return;
    const bool first =
        (object_word(occurrence_object(source_instance), INSTANCE_WORD_PLACEMENT_FLAGS) & 1u) != 0;
    instance_model_data_copy(source_instance, target, first);
}

std::uint32_t leader_copy(persistent_object* pattern) {
    const std::uint32_t leader = object_word(pattern, PATTERN_WORD_LEADER);
    if (leader == 0) return 0;
    const PlacementData data = placement_data_read(leader);
    const std::uint32_t made = placement_from_data(data, data.matrix);
    model_data_carry(data.instance, made);
    pattern_cell_notify(handle_of(pattern), made);
    return made;
}

// ---- Resizing ---------------------------------------------------------------------------------

void placement_drop(std::uint32_t placement) {
    const std::uint32_t instance = instance_of_placement(placement);
    (void)placement_record_remove(placement);
    if (instance != 0) tracked_handle_remove(instance);
}

void level_resize(persistent_object* pattern, persistent_object* level, std::int32_t depth,
                  std::int32_t dimensions, const std::int32_t* wanted, bool create) {
    const std::int32_t w = wanted[depth];
    const bool last = depth == dimensions - 1;
    std::vector<persistent_object*> cells = cells_of(level);
    const auto c = static_cast<std::int32_t>(cells.size());
    persistent_object* definition = object_owner(pattern);
    if (c < w) {
        if (last) {
            if (create)
                for (std::int32_t k = c; k < w; ++k) {
                    const std::uint32_t made = leader_copy(pattern);
                    if (made == 0) break;
                    cell_store(level, k, occurrence_object(made));
                }
        } else {
            cells_resize(level, w);
            for (std::int32_t k = c; k < w; ++k) cell_store(level, k, level_create(definition));
        }
    } else if (w < c) {
        for (std::int32_t k = c - 1; k >= w; --k) {
            persistent_object* cell = cells[static_cast<std::size_t>(k)];
            if (last) {
                if (object_is_valid(cell) != 0 && class_is_known(cell->class_id) != 0) {
                    const std::uint32_t placement = handle_of(cell);
                    connection_set_delete(connection_set_of(placement));
                    if (create) placement_drop(placement);
                }
            } else if (cell != nullptr) {
                const std::int32_t none[2] = {0, 0};
                level_resize(pattern, cell, depth + 1, dimensions, none, create);
                object_delete(cell);
            }
            cell_store(level, k, nullptr);
        }
        cells_resize(level, w);
    }
    if (last) return;
    cells = cells_of(level);
    for (std::int32_t k = 0; k < w && k < static_cast<std::int32_t>(cells.size()); ++k)
        if (cells[static_cast<std::size_t>(k)] != nullptr)
            level_resize(pattern, cells[static_cast<std::size_t>(k)], depth + 1, dimensions, wanted,
                         create);
}

// ---- Notices ----------------------------------------------------------------------------------

void pattern_notice(persistent_object* pattern, const char* text) {
    std::uint32_t* cells = nullptr;
    const std::int32_t count = pattern_cells(handle_of(pattern), false, &cells);
    for (std::int32_t k = 0; k < count; ++k)
        if (const std::uint32_t set = connection_set_of(cells[k]); set != 0)
            drop_entity_node(set, 0);
    mem_free(cells);
    const char* name = text_of(pattern, PATTERN_NAME);
    const std::string notice = std::string(logical_name_translate(NOTICE_LOGICAL_NAME)) + " \"" +
                               (name == nullptr ? "" : name) + "\" " + text;
    change_listener_add(handle_of(pattern), NOTICE_VALUE, NOTICE_FLAGS, notice.c_str());
}

void count_check(std::int32_t count, std::uint32_t pattern) {
    if (count < 0 || count > PATTERN_COUNT_LIMIT)
        report_error_code(__FILE__, __LINE__, OCCURRENCE_PATTERN_COUNT,
                          "pattern %u: a count of %d is outside 0 to %d", pattern, count,
                          PATTERN_COUNT_LIMIT);
}

void counts_check(const std::int32_t* counts, std::int32_t dimensions, std::uint32_t pattern) {
    std::int64_t cells = 1;
    for (std::int32_t d = 0; d < dimensions; ++d) {
        count_check(counts[d], pattern);
        cells *= counts[d];
    }
    if (cells > PATTERN_CELL_LIMIT)
        report_error_code(__FILE__, __LINE__, OCCURRENCE_PATTERN_COUNT,
                          "pattern %u: a grid of %lld cells is more than %lld", pattern,
                          static_cast<long long>(cells),
                          static_cast<long long>(PATTERN_CELL_LIMIT));
}

// Restores the model that holds a reference not loaded yet, from the file its name finds beside
// the placing model's file; a failure is reported with the archive's code.
void connection_reference_restore(std::uint32_t placing, std::uint32_t reference) {
    const std::uint32_t container = handle_container(reference);
    char* text = container == 0 ? nullptr : container_name(container);
    char* found = placed_model_file(placing, text);
    mem_free(text);
    if (found == nullptr) return;
    const std::string name = found;
    mem_free(found);
    archive_result_list list{};
    const std::uint32_t model = archive_run_guarded(name.c_str(), 0, &list);
    const message_code code = list.count > 0 ? list.codes[0] : OCCURRENCE_SAVE_FAILED;
    archive_result_clear(&list);
    if (model == 0)
        report_error_code(__FILE__, __LINE__, code, "the model %s could not be restored",
                          name.c_str());
}

}  // namespace

std::int32_t pattern_count_of_value(double value) {
    if (!std::isfinite(value) || value < 0.0 || value >= PATTERN_COUNT_LIMIT + 1.0)
        report_error_code(__FILE__, __LINE__, OCCURRENCE_PATTERN_COUNT,
                          "a pattern count of %g is outside 0 to %d", value, PATTERN_COUNT_LIMIT);
    return static_cast<std::int32_t>(value);
}

class_id dimension_pattern_class() {
    return pattern_classes.dimension;
}
class_id driven_pattern_class() {
    return pattern_classes.driven;
}
class_id pattern_level_class() {
    return pattern_classes.level;
}

void pattern_classes_define() {
    PatternClasses& c = pattern_classes;
    if (c.dimension != CLASS_NONE) return;
    c.dimension = class_define("dimension pattern", pattern_base_class(), DIMENSION_OWN_WORDS);
    c.driven = class_define("driven pattern", pattern_base_class(), DRIVEN_OWN_WORDS);
    // The name follows each kind's own words.
    for (const class_id kind : {c.dimension, c.driven})
        (void)attr_define(kind, PATTERN_NAME, ATTR_TEXT, ATTR_SCALAR, CLASS_NONE, 0);
    c.level = class_define("pattern level", CLASS_NONE, LEVEL_WORDS);
    (void)attr_define(c.level, LEVEL_CELLS, ATTR_OBJECT, ATTR_ARRAY, CLASS_NONE, 0);
}

// ---- Creation and access ----------------------------------------------------------------------

static persistent_object* pattern_make(class_id cls, persistent_object* definition,
                                       std::uint32_t leader, const char* name) {
    persistent_object* pattern = entity_record_make(cls, definition, 0);
    object_word_set(pattern, PATTERN_WORD_LEADER, leader);
    if (name != nullptr) text_store(pattern, PATTERN_NAME, name);
    return pattern;
}

message_code dimension_pattern_create(std::int32_t type, std::uint32_t leader,
                                      const std::uint32_t* count_refs,
                                      const std::uint32_t* second_refs,
                                      const std::uint32_t* third_refs, const char* name,
                                      std::uint32_t* handle_out) {
    if (type != PATTERN_TYPE_2 && type != PATTERN_TYPE_3) return OCCURRENCE_NO_OWNER;
    std::int32_t dimensions = 1;
    if (type == PATTERN_TYPE_2) {
        dimensions = 0;
        while (dimensions < 2 && count_refs[dimensions] != 0) ++dimensions;
    }
    persistent_object* definition = occurrence_object(placement_record_owner(leader));
    persistent_object* pattern = pattern_make(pattern_classes.dimension, definition, leader, name);
    const std::uint32_t handle = handle_of(pattern);
    object_word_set(pattern, PATTERN_WORD_DIMENSIONS, static_cast<std::uint32_t>(dimensions));
    for (std::int32_t d = 0; d < 2; ++d) object_word_set(pattern, PATTERN_WORD_COUNTS + d, 1);
    // A chain of one level per dimension, each with one cell; the last cell is the leader.
    persistent_object* level = level_create(definition);
    object_ref_set(pattern, PATTERN_WORD_ROOT, level);
    object_owner_set(level, pattern);
    for (std::int32_t d = 1; d < dimensions; ++d) {
        persistent_object* inner = level_create(definition);
        cell_store(level, 0, inner);
        level = inner;
    }
    cell_store(level, 0, occurrence_object(leader));
    object_word_set(pattern, DIMENSION_WORD_BASE, leader);
    pattern_count_refs_set(handle, count_refs);
    pattern_second_refs_set(handle, second_refs);
    pattern_third_refs_set(handle, third_refs);
    pattern_dim_words_set(handle, type == PATTERN_TYPE_2 ? TYPE_CODE_2 : TYPE_CODE_3, 0);
    objects_append(definition, DEFINITION_DIMENSION_PATTERNS, pattern);
    node_touch(pattern);
    *handle_out = handle;
    return 0;
}

message_code dimension_pattern_get(std::uint32_t pattern, dimension_pattern_data* out) {
    const persistent_object* object = occurrence_object(pattern);
    if (kind_of(object) != Kind::dimension) return OCCURRENCE_NO_OWNER;
    out->type = pattern_type(pattern);
    out->leader = object_word(object, PATTERN_WORD_LEADER);
    out->base = object_word(object, DIMENSION_WORD_BASE);
    refs_get(pattern, DIMENSION_WORD_COUNT_REFS, out->count_refs);
    refs_get(pattern, DIMENSION_WORD_SECOND_REFS, out->second_refs);
    refs_get(pattern, DIMENSION_WORD_THIRD_REFS, out->third_refs);
    out->name = pattern_name(pattern);
    return 0;
}

message_code dimension_pattern_update(std::uint32_t pattern, std::uint32_t leader,
                                      const std::uint32_t* count_refs,
                                      const std::uint32_t* second_refs,
                                      const std::uint32_t* third_refs, const char* name) {
    persistent_object* object = dimension_required(pattern);
    if (!pattern_holds(object, occurrence_object(leader))) return OCCURRENCE_NO_OWNER;
    object_word_set(object, PATTERN_WORD_LEADER, leader);
    const std::int32_t dimensions = dimensions_of(object);
    const auto replace = [&](std::int32_t word, const std::uint32_t* refs, bool third) {
        for (std::int32_t d = 0; d < dimensions; ++d) {
            if (object_word(object, word + d) == refs[d]) continue;
            std::uint32_t merged[2] = {object_word(object, word), object_word(object, word + 1)};
            for (std::int32_t k = d; k < 2; ++k) merged[k] = refs[k];
            refs_set(pattern, word, merged, third);
            return true;
        }
        return false;
    };
    (void)replace(DIMENSION_WORD_COUNT_REFS, count_refs, false);
    const bool second = replace(DIMENSION_WORD_SECOND_REFS, second_refs, false);
    const bool third = replace(DIMENSION_WORD_THIRD_REFS, third_refs, true);
    if (second || third) {
        const std::uint32_t base = object_word(object, DIMENSION_WORD_BASE);
        std::uint32_t* cells = nullptr;
        const std::int32_t count = pattern_cells(pattern, false, &cells);
        for (std::int32_t k = 0; k < count; ++k) {
            if (cells[k] == base) continue;
            connection_set_delete(connection_set_of(cells[k]));
            pattern_cell_notify(pattern, cells[k]);
        }
        mem_free(cells);
    }
    name_replace(object, name);
    node_touch(object);
    return 0;
}

message_code driven_pattern_create(std::uint32_t leader, std::uint32_t driver, const char* name,
                                   std::uint32_t* handle_out) {
    if (occurrence_object(driver) == nullptr) return OCCURRENCE_NO_OWNER;
    std::int32_t dimensions = 0;
    if (object_type_is_t11(driver))
        dimensions = 2;
    else if (object_type_is_t13(driver))
        dimensions = 1;
    else
        return OCCURRENCE_NO_OWNER;
    persistent_object* definition = occurrence_object(placement_record_owner(leader));
    persistent_object* pattern = pattern_make(pattern_classes.driven, definition, leader, name);
    object_word_set(pattern, PATTERN_WORD_DIMENSIONS, static_cast<std::uint32_t>(dimensions));
    driven_driver_set(handle_of(pattern), driver);
    objects_append(definition, DEFINITION_DRIVEN_PATTERNS, pattern);
    node_touch(pattern);
    *handle_out = handle_of(pattern);
    return 0;
}

message_code driven_pattern_get(std::uint32_t pattern, std::uint32_t* leader_out,
                                std::uint32_t* driver_out, std::int32_t* counts_out,
                                char** name_out) {
    const persistent_object* object = occurrence_object(pattern);
    if (kind_of(object) != Kind::driven) return OCCURRENCE_NO_OWNER;
    *leader_out = object_word(object, PATTERN_WORD_LEADER);
    *driver_out = object_word(object, DRIVEN_WORD_DRIVER);
    for (std::int32_t d = 0; d < 2; ++d) counts_out[d] = count_of(object, d);
    *name_out = pattern_name(pattern);
    return 0;
}

message_code driven_pattern_update(std::uint32_t pattern, std::uint32_t leader, const char* name) {
    persistent_object* object = driven_required(pattern);
    if (!pattern_holds(object, occurrence_object(leader))) return OCCURRENCE_NO_OWNER;
    object_word_set(object, PATTERN_WORD_LEADER, leader);
    name_replace(object, name);
    return 0;
}

std::int32_t pattern_type(std::uint32_t pattern) {
    const persistent_object* object = occurrence_object(pattern);
    switch (kind_of(object)) {
        case Kind::dimension: {
            const std::uint32_t code = object_word(object, DIMENSION_WORD_DIM_WORDS);
            if (code == TYPE_CODE_2) return PATTERN_TYPE_2;
            if (code == TYPE_CODE_3) return PATTERN_TYPE_3;
            return -1;
        }
        case Kind::driven: {
            const std::uint32_t driver = object_word(object, DRIVEN_WORD_DRIVER);
            if (object_type_is_t13(driver)) return PATTERN_TYPE_3;
            if (object_type_is_t11(driver)) return PATTERN_TYPE_2;
            return -1;
        }
        case Kind::none:
            break;
    }
    report_error(__FILE__, __LINE__, "%u is no placement pattern", pattern);
}

bool pattern_is_base(std::uint32_t record) {
    persistent_object* object = occurrence_object(record);
    if (!is_cell_record(object))
        report_error(__FILE__, __LINE__, "%u is no placement record", record);
    for (const persistent_object* pattern :
         objects_of(placing_definition_of(record), DEFINITION_DIMENSION_PATTERNS))
        if (object_word(pattern, DIMENSION_WORD_BASE) == record) return true;
    return false;
}

void pattern_cell_notify(std::uint32_t pattern, std::uint32_t placement) {
    switch (kind_of(occurrence_object(pattern))) {
        case Kind::dimension:
            dimension_pattern_cell_changed(pattern, placement);
            return;
        case Kind::driven:
            driven_pattern_cell_changed(pattern, placement);
            return;
        case Kind::none:
            report_error(__FILE__, __LINE__, "%u is no placement pattern", pattern);
    }
}

// ---- Dispatchers ------------------------------------------------------------------------------

std::int32_t pattern_dimension_number(std::uint32_t pattern) {
    return dimensions_of(pattern_dispatched(pattern));
}

void pattern_dimension_number_store(std::uint32_t pattern, std::int32_t number) {
    persistent_object* object = pattern_dispatched(pattern);
    if (number > 2 || number < 0)
        report_error(__FILE__, __LINE__, "pattern %u cannot have %d dimensions", pattern, number);
    object_word_set(object, PATTERN_WORD_DIMENSIONS, static_cast<std::uint32_t>(number));
}

void pattern_counts_store(std::uint32_t pattern, const std::int32_t* counts) {
    persistent_object* object = pattern_dispatched(pattern);
    for (std::int32_t d = 0; d < 2; ++d) {
        count_check(counts[d], pattern);
        object_word_set(object, PATTERN_WORD_COUNTS + d, static_cast<std::uint32_t>(counts[d]));
    }
}

void pattern_counts_read(std::uint32_t pattern, std::int32_t* counts_out) {
    const persistent_object* object = pattern_dispatched(pattern);
    for (std::int32_t d = 0; d < 2; ++d) counts_out[d] = count_of(object, d);
}

void pattern_counts_wanted(std::uint32_t pattern, std::int32_t* counts_out) {
    const persistent_object* object = pattern_dispatched(pattern);
    const std::int32_t dimensions = dimensions_of(object);
    counts_out[0] = counts_out[1] = 0;
    if (kind_of(object) == Kind::dimension) {
        for (std::int32_t d = 0; d < dimensions; ++d) {
            double value = 0.0;
            (void)parameter_value_real(object_word(object, DIMENSION_WORD_COUNT_REFS + d), &value);
            counts_out[d] = pattern_count_of_value(value);
        }
        // A type-3 pattern keeps its second count at 1.
        if (dimensions == 1) counts_out[1] = 1;
    } else {
        const std::uint32_t driver = object_word(object, DRIVEN_WORD_DRIVER);
        if (dimensions == 2)
            driver_counts_two(driver, &counts_out[0], &counts_out[1]);
        else
            counts_out[0] = driver_count_one(driver);
    }
    counts_check(counts_out, dimensions, pattern);
}

persistent_object* pattern_root(std::uint32_t pattern) {
    return root_level(pattern_dispatched(pattern));
}

void pattern_leader_store(std::uint32_t pattern, std::uint32_t leader) {
    object_word_set(pattern_dispatched(pattern), PATTERN_WORD_LEADER, leader);
}

std::uint32_t pattern_leader(std::uint32_t pattern) {
    return object_word(pattern_dispatched(pattern), PATTERN_WORD_LEADER);
}

void pattern_name_store(std::uint32_t pattern, const char* name) {
    text_store(pattern_dispatched(pattern), PATTERN_NAME, name);
}

char* pattern_name(std::uint32_t pattern) {
    const char* name = text_of(pattern_dispatched(pattern), PATTERN_NAME);
    return name == nullptr ? nullptr : mem_strdup_pool1(name);
}

bool pattern_accepts(std::uint32_t pattern) {
    (void)pattern_dispatched(pattern);
    return true;
}

void pattern_detach_refs(std::uint32_t pattern) {
    persistent_object* object = pattern_dispatched(pattern);
    if (kind_of(object) == Kind::driven) {
        detach_from(pattern, object_word(object, DRIVEN_WORD_DRIVER));
        return;
    }
    for (std::int32_t word = DIMENSION_WORD_COUNT_REFS; word < DIMENSION_WORD_DIM_WORDS; ++word)
        detach_from(pattern, object_word(object, word));
}

void pattern_unlist(std::uint32_t pattern) {
    persistent_object* object = pattern_dispatched(pattern);
    (void)objects_remove(object_owner(object), list_of(kind_of(object)), object);
}

void pattern_base_set(std::uint32_t pattern, std::uint32_t base) {
    object_word_set(dimension_required(pattern), DIMENSION_WORD_BASE, base);
}
std::uint32_t pattern_base_get(std::uint32_t pattern) {
    return object_word(dimension_required(pattern), DIMENSION_WORD_BASE);
}
void pattern_count_refs_set(std::uint32_t pattern, const std::uint32_t* refs) {
    refs_set(pattern, DIMENSION_WORD_COUNT_REFS, refs, false);
}
void pattern_count_refs_get(std::uint32_t pattern, std::uint32_t* refs_out) {
    refs_get(pattern, DIMENSION_WORD_COUNT_REFS, refs_out);
}
void pattern_second_refs_set(std::uint32_t pattern, const std::uint32_t* refs) {
    refs_set(pattern, DIMENSION_WORD_SECOND_REFS, refs, false);
}
void pattern_second_refs_get(std::uint32_t pattern, std::uint32_t* refs_out) {
    refs_get(pattern, DIMENSION_WORD_SECOND_REFS, refs_out);
}
void pattern_third_refs_set(std::uint32_t pattern, const std::uint32_t* refs) {
    refs_set(pattern, DIMENSION_WORD_THIRD_REFS, refs, true);
}
void pattern_third_refs_get(std::uint32_t pattern, std::uint32_t* refs_out) {
    refs_get(pattern, DIMENSION_WORD_THIRD_REFS, refs_out);
}
void pattern_dim_words_set(std::uint32_t pattern, std::int32_t first, std::int32_t second) {
    persistent_object* object = dimension_required(pattern);
    object_word_set(object, DIMENSION_WORD_DIM_WORDS, static_cast<std::uint32_t>(first));
    object_word_set(object, DIMENSION_WORD_DIM_WORDS + 1, static_cast<std::uint32_t>(second));
}

void driven_driver_set(std::uint32_t pattern, std::uint32_t driver) {
    persistent_object* object = driven_required(pattern);
    reference_set(object, DRIVEN_WORD_DRIVER, driver);
    if (root_level(object) == nullptr) {
        persistent_object* level = level_create(object_owner(object));
        object_ref_set(object, PATTERN_WORD_ROOT, level);
        object_owner_set(level, object);
    }
}
std::uint32_t driven_driver_get(std::uint32_t pattern) {
    return object_word(driven_required(pattern), DRIVEN_WORD_DRIVER);
}

void pattern_noop() {}

// ---- The grid ---------------------------------------------------------------------------------

bool pattern_cell_get(std::uint32_t pattern, const std::int32_t* index,
                      std::uint32_t* placement_out) {
    const persistent_object* object = pattern_dispatched(pattern);
    std::int32_t last = 0;
    const persistent_object* level = level_of_index(object, index, &last);
    if (level == nullptr) return false;
    persistent_object* cell = cells_of(level)[static_cast<std::size_t>(last)];
    if (cell != nullptr && !is_cell_record(cell))
        report_error(__FILE__, __LINE__, "a cell of pattern %u holds an object of class %s",
                     pattern, class_name(cell->class_id));
    *placement_out = handle_of(cell);
    return true;
}

bool pattern_cell_set(std::uint32_t pattern, const std::int32_t* index, std::uint32_t placement) {
    const persistent_object* object = pattern_dispatched(pattern);
    std::int32_t last = 0;
    persistent_object* level = level_of_index(object, index, &last);
    if (level == nullptr) return false;
    cell_store(level, last, placement == 0 ? nullptr : occurrence_object(placement));
    return true;
}

bool pattern_cell_find(std::uint32_t pattern, std::uint32_t placement, std::int32_t* index_out) {
    const persistent_object* object = pattern_dispatched(pattern);
    const persistent_object* wanted = occurrence_object(placement);
    if (wanted == nullptr || root_level(object) == nullptr) return false;
    return cell_search(root_level(object), 0, dimensions_of(object), wanted, index_out);
}

void pattern_cell_clear(std::uint32_t pattern, std::uint32_t placement) {
    std::int32_t index[2] = {};
    if (pattern_cell_find(pattern, placement, index)) (void)pattern_cell_set(pattern, index, 0);
}

std::int32_t pattern_cells(std::uint32_t pattern, bool with_empty, std::uint32_t** handles_out) {
    *handles_out = nullptr;
    const persistent_object* object = pattern_required(pattern);
    const std::int32_t dimensions = dimensions_of(object);
    std::int64_t product = dimensions == 0 ? 0 : 1;
    for (std::int32_t d = 0; d < dimensions; ++d) product *= count_of(object, d);
    if (product == 0 || root_level(object) == nullptr) return 0;
    std::vector<persistent_object*> cells;
    cells_collect(root_level(object), 0, dimensions, &cells);
    std::vector<std::uint32_t> handles;
    for (persistent_object* cell : cells)
        if (cell != nullptr || with_empty) handles.push_back(handle_of(cell));
    std::int32_t count = 0;
    *handles_out = occurrence_engine::handle_array(handles, &count);
    return count;
}

void pattern_resize(std::uint32_t pattern, const std::int32_t* wanted, bool create) {
    persistent_object* object = pattern_dispatched(pattern);
    const std::int32_t dimensions = dimensions_of(object);
    counts_check(wanted, dimensions, pattern);
    if (root_level(object) != nullptr && dimensions > 0)
        level_resize(object, root_level(object), 0, dimensions, wanted, create);
    for (std::int32_t d = 0; d < 2; ++d)
        object_word_set(
            object, PATTERN_WORD_COUNTS + d,
            static_cast<std::uint32_t>(d < dimensions ? wanted[d] : count_of(object, d)));
}

void pattern_regenerate(std::uint32_t pattern) {
    persistent_object* object = pattern_dispatched(pattern);
    const bool finished = guard_jump([&] {
        if ((level_flags(object) & LEVEL_SUSPENDED) != 0) {
            pattern_notice(object, SUSPENDED_NOTICE);
            return;
        }
        std::int32_t wanted[2] = {};
        pattern_counts_wanted(pattern, wanted);
        pattern_resize(pattern, wanted, true);
    });
    if (!finished) {
        error_mark_handled();
        pattern_notice(object, FAILURE_NOTICE);
    }
}

void pattern_cell_replace(std::uint32_t pattern, const std::int32_t* index, std::uint32_t placement,
                          std::uint32_t* replaced_out) {
    persistent_object* object = pattern_dispatched(pattern);
    std::int32_t last = 0;
    persistent_object* level = level_of_index(object, index, &last);
    if (level == nullptr)
        report_error(__FILE__, __LINE__, "the index leaves the grid of pattern %u", pattern);
    persistent_object* old = cells_of(level)[static_cast<std::size_t>(last)];
    const std::uint32_t old_handle = handle_of(old);
    const bool dimension = kind_of(object) == Kind::dimension;
    if (dimension && old_handle != 0 && old_handle == object_word(object, DIMENSION_WORD_BASE))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER,
                          "the base placement %u of pattern %u is not replaced", old_handle,
                          pattern);
    const PlacementData data = placement_data_read(placement);
    placement_matrix matrix = data.matrix;
    if (old != nullptr) child_placement_matrix_of(old_handle, &matrix);
    const std::uint32_t made = placement_from_data(data, matrix);
    model_data_carry(data.instance, made);
    if (old != nullptr) {
        if (old_handle == object_word(object, PATTERN_WORD_LEADER))
            object_word_set(object, PATTERN_WORD_LEADER, made);
        cell_store(level, last, nullptr);
        (void)placement_record_remove(old_handle);
    }
    cell_store(level, last, occurrence_object(made));
    if (dimension) {
        pattern_cell_notify(pattern, made);
        *replaced_out = 1;
    }
}

message_code patterns_of_placement(std::uint32_t placement, bool include_suspended,
                                   std::int32_t* count_out, std::uint32_t** handles_out) {
    *count_out = 0;
    *handles_out = nullptr;
    persistent_object* record = occurrence_object(placement);
    if (!is_cell_record(record)) return OCCURRENCE_NO_OWNER;
    std::vector<std::uint32_t> found;
    for (persistent_object* pattern :
         patterns_of_definition(object_at(object_word(record, RECORD_WORD_PLACING)))) {
        const std::uint32_t flags = level_flags(pattern);
        if ((flags & LEVEL_DELETING) != 0) continue;
        if (!include_suspended && (flags & LEVEL_SUSPENDED) != 0) continue;
        if (pattern_holds(pattern, record)) found.push_back(handle_of(pattern));
    }
    *handles_out = occurrence_engine::handle_array(found, count_out);
    return 0;
}

std::int32_t patterns_of_container(std::uint32_t container_id, bool include_suspended,
                                   std::uint32_t** handles_out) {
    *handles_out = nullptr;
    const persistent_object* definition = definition_of_container(container_id);
    if (definition == nullptr) return 0;
    std::vector<std::uint32_t> found;
    for (persistent_object* pattern : patterns_of_definition(definition)) {
        const std::uint32_t flags = level_flags(pattern);
        if ((flags & LEVEL_DELETING) != 0) continue;
        if (!include_suspended && (flags & LEVEL_SUSPENDED) != 0) continue;
        found.push_back(handle_of(pattern));
    }
    std::int32_t count = 0;
    *handles_out = occurrence_engine::handle_array(found, &count);
    return count;
}

bool placement_in_pattern(std::uint32_t placement) {
    persistent_object* record = occurrence_object(placement);
    if (!is_cell_record(record)) return false;
    for (persistent_object* pattern :
         patterns_of_definition(object_at(object_word(record, RECORD_WORD_PLACING))))
        if (pattern_holds(pattern, record)) return true;
    return false;
}

bool pattern_suspend(std::uint32_t pattern) {
    persistent_object* object = pattern_dispatched(pattern);
    if ((level_flags(object) & (LEVEL_SUSPENDED | LEVEL_DELETING)) != 0) return false;
    level_flags_add(object, LEVEL_SUSPENDED);
    return true;
}

bool pattern_is_suspended(std::uint32_t pattern) {
    return (level_flags(pattern_dispatched(pattern)) & LEVEL_SUSPENDED) != 0;
}

void patterns_of_placement_clear(std::uint32_t record) {
    persistent_object* object = occurrence_object(record);
    if (!is_cell_record(object)) return;
    for (persistent_object* pattern :
         patterns_of_definition(object_at(object_word(object, RECORD_WORD_PLACING)))) {
        if (pattern_holds(pattern, object)) pattern_cell_clear(handle_of(pattern), record);
        if (object_word(pattern, PATTERN_WORD_LEADER) == record)
            object_word_set(pattern, PATTERN_WORD_LEADER, 0);
    }
}

message_code pattern_delete(std::uint32_t pattern, bool keep_cells, bool keep_references) {
    persistent_object* object = occurrence_object(pattern);
    const Kind kind = kind_of(object);
    if (kind == Kind::none) return OCCURRENCE_NO_OWNER;
    if ((level_flags(object) & LEVEL_DELETING) != 0) return 0;
    level_flags_add(object, LEVEL_DELETING);
    const bool started = set_is_active(1) == 0;
    if (started) set_begin_1();
    persistent_object* definition = object_owner(object);
    const std::uint32_t leader = object_word(object, PATTERN_WORD_LEADER);
    if (leader != 0) pattern_cell_clear(pattern, leader);
    // Cells that another pattern also holds stay with that pattern.
    std::uint32_t* cells = nullptr;
    const std::int32_t count = pattern_cells(pattern, false, &cells);
    for (std::int32_t k = 0; k < count; ++k)
        for (persistent_object* other : patterns_of_definition(definition))
            if (other != object && pattern_holds(other, occurrence_object(cells[k]))) {
                pattern_cell_clear(pattern, cells[k]);
                break;
            }
    mem_free(cells);
    std::uint32_t base = 0;
    if (kind == Kind::dimension) {
        base = object_word(object, DIMENSION_WORD_BASE);
        object_word_set(object, DIMENSION_WORD_BASE, 0);
        if (base != 0) pattern_cell_clear(pattern, base);
    }
    const std::int32_t none[2] = {0, 0};
    if (root_level(object) != nullptr && dimensions_of(object) > 0)
        level_resize(object, root_level(object), 0, dimensions_of(object), none, keep_cells);
    if (base != leader) {
        if (leader != 0) connection_set_delete(connection_set_of(leader));
        if (keep_cells && base != 0 && !placement_in_pattern(base)) {
            connection_set_delete(connection_set_of(base));
            (void)placement_record_remove(base);
        }
    }
    pattern_detach_refs(pattern);
    if (!keep_references && kind == Kind::dimension)
        for (std::int32_t word = DIMENSION_WORD_COUNT_REFS; word < DIMENSION_WORD_THIRD_REFS;
             ++word)
            if (const std::uint32_t reference = object_word(object, word); reference != 0)
                item_remove_by_handle(reference);
    pattern_unlist(pattern);
    persistent_object* root = root_level(object);
    object_ref_set(object, PATTERN_WORD_ROOT, nullptr);
    object_delete(root);
    drop_entity_node(pattern, 0);
    object_delete(object);
    if (started) pending_entities_process(PENDING_MODE, PATTERN_PENDING_SUBMODE);
    return 0;
}

void definition_patterns_delete(persistent_object* definition) {
    for (const char* list : {DEFINITION_DIMENSION_PATTERNS, DEFINITION_DRIVEN_PATTERNS}) {
        const std::vector<persistent_object*> patterns = objects_of(definition, list);
        for (auto at = patterns.rbegin(); at != patterns.rend(); ++at)
            (void)pattern_delete(handle_of(*at), false, true);
    }
}

void placement_patterns_touch(std::uint32_t placement) {
    std::int32_t count = 0;
    std::uint32_t* patterns = nullptr;
    if (patterns_of_placement(placement, true, &count, &patterns) != 0) return;
    for (std::int32_t k = 0; k < count; ++k) (void)entity_node_attach(patterns[k], nullptr);
    mem_free(patterns);
}

void pattern_reattach(persistent_object* pattern) {
    const std::uint32_t handle = handle_of(pattern);
    for (std::int32_t k = 0; k < 2; ++k) {
        const std::uint32_t reference = object_word(pattern, DIMENSION_WORD_THIRD_REFS + k);
        if (reference != 0 && is_valid_handle(reference) && is_proxy_handle(reference) != 0)
            attach_at(handle, reference);
    }
}

void driven_pattern_reseat(std::uint32_t pattern) {
    persistent_object* object = driven_required(pattern);
    const std::uint32_t leader = object_word(object, PATTERN_WORD_LEADER);
    if (leader == 0 || connection_set_of(leader) == 0) return;
    const std::uint32_t driver = object_word(object, DRIVEN_WORD_DRIVER);
    std::uint32_t* targets = nullptr;
    const std::int32_t count = driven_pattern_targets(pattern, &targets);
    std::int32_t index[2] = {-1, -1};
    for (std::int32_t k = 0; k < count; ++k)
        if (model_object_refers_to(targets[k], driver)) {
            model_object_grid_index(targets[k], driver, index);
            break;
        }
    mem_free(targets);
    if (index[0] < 0) return;
    std::uint32_t displaced = 0;
    if (!pattern_cell_get(pattern, index, &displaced) || displaced == 0 || displaced == leader)
        return;
    pattern_cell_clear(pattern, leader);
    (void)pattern_cell_set(pattern, index, leader);
    connection_set_delete(connection_set_of(displaced));
    (void)placement_record_remove(displaced);
}

std::int32_t driven_pattern_targets(std::uint32_t pattern, std::uint32_t** handles_out) {
    *handles_out = nullptr;
    const persistent_object* object = driven_required(pattern);
    const std::uint32_t set = connection_set_of(object_word(object, PATTERN_WORD_LEADER));
    if (set == 0) return 0;
    std::vector<std::uint32_t> found;
    const std::int32_t items = connection_item_count(set);
    for (std::int32_t k = 0; k < items; ++k) {
        std::uint32_t reference = connection_item_second_reference(set, k);
        if (reference == 0) continue;
        if (!is_valid_handle(reference)) {
            connection_reference_restore(object_container(object), reference);
            reference = connection_item_second_reference(set, k);
            if (reference == 0 || !is_valid_handle(reference)) continue;
        }
        const std::uint32_t node = reference_resolve(reference);
        if (node == 0) continue;
        for (const std::uint32_t model_object : model_objects_of_node(node))
            if (std::find(found.begin(), found.end(), model_object) == found.end())
                found.push_back(model_object);
    }
    std::int32_t count = 0;
    *handles_out = occurrence_engine::handle_array(found, &count);
    return count;
}

std::int32_t driven_pattern_objects(std::uint32_t pattern, std::uint32_t** handles_out) {
    std::uint32_t* targets = nullptr;
    const std::int32_t count = driven_pattern_targets(pattern, &targets);
    std::vector<std::uint32_t> found;
    for (std::int32_t k = 0; k < count; ++k)
        for (const std::uint32_t referenced : model_object_references(targets[k]))
            if (std::find(found.begin(), found.end(), referenced) == found.end())
                found.push_back(referenced);
    mem_free(targets);
    std::int32_t found_count = 0;
    *handles_out = occurrence_engine::handle_array(found, &found_count);
    return found_count;
}

void placement_remove_notify(std::uint32_t placement) {
    (void)placement_removal_notice(placement);
}

void attachments_remove_all(std::uint32_t tag_word, std::uint32_t address) {
    for (std::int32_t left = attachment_count_tag(tag_word, address); left > 0; --left)
        attachment_remove(tag_word, address);
}
