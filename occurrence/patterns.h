// Placement patterns: one placement of a model (the leader) repeated as a grid of placement
// records in one or two dimensions. A dimension pattern takes its counts from model parameters
// (count references) and keeps per-dimension reference arrays; a driven pattern takes them from a
// driving object. Both belong to the container definition that holds the leader, which lists them
// in two arrays. The grid is a tree of levels, one per dimension, whose last level holds the
// placement records (an empty cell holds none).
#pragma once

#include <cstdint>

#include "occurrence/occurrence.h"
#include "runtime/message_codes.h"

// A pattern count larger than this, or a grid of more cells than the product bound, is refused
// (a count is stored in 16 bits; a huge parameter would otherwise wrap or fill the model).
constexpr std::int32_t PATTERN_COUNT_LIMIT = 32767;
constexpr std::int64_t PATTERN_CELL_LIMIT = 100000;
// A count from a parameter value: the value truncated; a value that is not finite, below 0 or
// above PATTERN_COUNT_LIMIT is refused with OCCURRENCE_PATTERN_COUNT.
std::int32_t pattern_count_of_value(double value);
// Pattern type codes as the callers give them: type 2 takes one or two count references, type 3
// one dimension.
constexpr std::int32_t PATTERN_TYPE_2 = 2;
constexpr std::int32_t PATTERN_TYPE_3 = 3;

class_id dimension_pattern_class();
class_id driven_pattern_class();
class_id pattern_level_class();
// Defines the pattern classes and the definition's pattern arrays (once, from the class set-up).
void pattern_classes_define();

// ---- Creation and access ----------------------------------------------------------------------
message_code dimension_pattern_create(std::int32_t type, std::uint32_t leader,
                                      const std::uint32_t* count_refs,
                                      const std::uint32_t* second_refs,
                                      const std::uint32_t* third_refs, const char* name,
                                      std::uint32_t* handle_out);
struct dimension_pattern_data {
    std::int32_t type;
    std::uint32_t leader;
    std::uint32_t base;
    std::uint32_t count_refs[2];
    std::uint32_t second_refs[2];
    std::uint32_t third_refs[2];
    char* name;  // a copy (mem_free), null for none
};
message_code dimension_pattern_get(std::uint32_t pattern, dimension_pattern_data* out);
message_code dimension_pattern_update(std::uint32_t pattern, std::uint32_t leader,
                                      const std::uint32_t* count_refs,
                                      const std::uint32_t* second_refs,
                                      const std::uint32_t* third_refs, const char* name);
message_code driven_pattern_create(std::uint32_t leader, std::uint32_t driver, const char* name,
                                   std::uint32_t* handle_out);
message_code driven_pattern_get(std::uint32_t pattern, std::uint32_t* leader_out,
                                std::uint32_t* driver_out, std::int32_t* counts_out,
                                char** name_out);
message_code driven_pattern_update(std::uint32_t pattern, std::uint32_t leader, const char* name);
std::int32_t pattern_type(std::uint32_t pattern);
void pattern_cell_notify(std::uint32_t pattern, std::uint32_t placement);

// ---- Both kinds alike (a handle of another class is an internal error) --------------------------
std::int32_t pattern_dimension_number(std::uint32_t pattern);
void pattern_dimension_number_store(std::uint32_t pattern, std::int32_t number);
void pattern_counts_store(std::uint32_t pattern, const std::int32_t* counts);
void pattern_counts_read(std::uint32_t pattern, std::int32_t* counts_out);
// The counts asked for now: from the count references' parameter values or from the driver. A
// count below 0 or above PATTERN_COUNT_LIMIT, or a grid above PATTERN_CELL_LIMIT, is refused
// with OCCURRENCE_PATTERN_COUNT.
void pattern_counts_wanted(std::uint32_t pattern, std::int32_t* counts_out);
persistent_object* pattern_root(std::uint32_t pattern);
void pattern_leader_store(std::uint32_t pattern, std::uint32_t leader);
std::uint32_t pattern_leader(std::uint32_t pattern);
void pattern_name_store(std::uint32_t pattern, const char* name);
char* pattern_name(std::uint32_t pattern);  // a copy (mem_free), null for none
bool pattern_accepts(std::uint32_t pattern);
void pattern_detach_refs(std::uint32_t pattern);
void pattern_unlist(std::uint32_t pattern);

// Further fields of a dimension pattern and of a driven pattern.
void pattern_base_set(std::uint32_t pattern, std::uint32_t base);
std::uint32_t pattern_base_get(std::uint32_t pattern);
void pattern_count_refs_set(std::uint32_t pattern, const std::uint32_t* refs);
void pattern_count_refs_get(std::uint32_t pattern, std::uint32_t* refs_out);
void pattern_second_refs_set(std::uint32_t pattern, const std::uint32_t* refs);
void pattern_second_refs_get(std::uint32_t pattern, std::uint32_t* refs_out);
void pattern_third_refs_set(std::uint32_t pattern, const std::uint32_t* refs);
void pattern_third_refs_get(std::uint32_t pattern, std::uint32_t* refs_out);
void pattern_dim_words_set(std::uint32_t pattern, std::int32_t first, std::int32_t second);
void driven_driver_set(std::uint32_t pattern, std::uint32_t driver);
std::uint32_t driven_driver_get(std::uint32_t pattern);
void pattern_noop();

// ---- The grid ---------------------------------------------------------------------------------
bool pattern_cell_get(std::uint32_t pattern, const std::int32_t* index,
                      std::uint32_t* placement_out);
bool pattern_cell_set(std::uint32_t pattern, const std::int32_t* index, std::uint32_t placement);
bool pattern_cell_find(std::uint32_t pattern, std::uint32_t placement, std::int32_t* index_out);
void pattern_cell_clear(std::uint32_t pattern, std::uint32_t placement);
// The cells in grid order (with the flag empty cells as 0): their count and a new array
// (mem_free); 0 when the counts multiply to 0; OCCURRENCE_NO_OWNER for a handle that is no
// pattern (the count then stays 0).
std::int32_t pattern_cells(std::uint32_t pattern, bool with_empty, std::uint32_t** handles_out);
void pattern_resize(std::uint32_t pattern, const std::int32_t* wanted, bool create);
void pattern_regenerate(std::uint32_t pattern);
void pattern_cell_replace(std::uint32_t pattern, const std::int32_t* index, std::uint32_t placement,
                          std::uint32_t* replaced_out);
message_code patterns_of_placement(std::uint32_t placement, bool include_suspended,
                                   std::int32_t* count_out, std::uint32_t** handles_out);
std::int32_t patterns_of_container(std::uint32_t container_id, bool include_suspended,
                                   std::uint32_t** handles_out);
bool placement_in_pattern(std::uint32_t placement);
bool pattern_suspend(std::uint32_t pattern);
bool pattern_is_suspended(std::uint32_t pattern);
message_code pattern_delete(std::uint32_t pattern, bool keep_cells, bool keep_references);
void definition_patterns_delete(persistent_object* definition);
void placement_patterns_touch(std::uint32_t placement);
void pattern_reattach(persistent_object* pattern);
void driven_pattern_reseat(std::uint32_t pattern);
std::int32_t driven_pattern_targets(std::uint32_t pattern, std::uint32_t** handles_out);
std::int32_t driven_pattern_objects(std::uint32_t pattern, std::uint32_t** handles_out);
void placement_remove_notify(std::uint32_t placement);
void attachments_remove_all(std::uint32_t tag_word, std::uint32_t address);
