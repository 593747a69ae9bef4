// Range lists: an entity of a view-bound class can show portions of its parameter range in their
// own colour, line style and weight in each view (class 60) it belongs to, in one of two senses.
// This door holds the stored form of that information (rows per view and sense, whole-entity
// markers, a third list), the fixed index scale and its validation, the primitive read, store and
// clear operations (access/ranges.cpp), the user-level building over class-70 objects and the
// parameter ranges that display and picking read (access/range_build.cpp), and the entity's
// view list.
//
// Positions along an entity are indexes from RANGE_INDEX_START (parameter start) to
// RANGE_INDEX_END (parameter end); a normalised parameter t maps to trunc(64000 t - 32000).
// Every message 1140001 to 1140010 is an error that unwinds; the routines free what they hold
// first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "entitydb/entity_tag.h"
#include "entitydb/records.h"
#include "runtime/message_codes.h"

constexpr std::int32_t RANGE_INDEX_START = -32000;
constexpr std::int32_t RANGE_INDEX_END = 32000;
constexpr double RANGE_INDEX_SPAN = 64000.0;
// A normalised parameter this close to 0 or 1 counts as the start or the end.
constexpr double RANGE_PARAM_TOLERANCE = 1.0 / 64000.0;

// Attribute values of a range: colour 1 to 15 or RANGE_OWN_COLOUR; line style 0 to 7,
// RANGE_OWN_STYLE, or RANGE_EXISTING_STYLE (new ranges only: the style already there, the
// entity's own where that is 0); weight 0 to 2 or RANGE_OWN_WEIGHT; sense 1 or 2
// (RANGE_NO_SENSE marks a portion that no stored range covers).
constexpr std::int32_t RANGE_OWN_COLOUR = -1;
constexpr std::int32_t RANGE_OWN_STYLE = 8;
constexpr std::int32_t RANGE_EXISTING_STYLE = 9;
constexpr std::int32_t RANGE_OWN_WEIGHT = 3;
constexpr std::int32_t RANGE_NO_SENSE = -1;

struct index_range {
    std::int32_t start;
    std::int32_t end;
    std::int32_t colour;
    std::int32_t style;
    std::int32_t weight;
    std::int32_t sense;
};
// A portion by parameter; also the request unit of the building routines, whose start and end
// are normalised parameters (0 to 1).
struct param_range {
    double start;
    double end;
    std::int32_t colour;
    std::int32_t style;
    std::int32_t weight;
    std::int32_t sense;
};

// ---- Keys of the stored form ------------------------------------------------------------------
// Rows (a view reference, start, end, colour, (weight << 3) + style), markers (views in which the
// entity is wholly covered by the full range of the sense), and their inverse keys on the view.
// A sense other than 1 and 2 is RANGE_BAD_SENSE.
attribute_key range_sense_descriptor_a(std::int32_t sense);
attribute_key range_sense_marker_key(std::int32_t sense);
attribute_key range_sense_inverse_rows_key(std::int32_t sense);
attribute_key range_sense_inverse_marker_key(std::int32_t sense);
// The third list (views cleared together with the sense-1 markers) and the view list.
constexpr attribute_key RANGE_THIRD_KEY = 0x080252A3;
constexpr attribute_key RANGE_THIRD_INVERSE_KEY = 0x280152A1;
constexpr attribute_key VIEW_LIST_KEY = 0x28010181;          // on the entity: its views
constexpr attribute_key VIEW_MEMBERS_KEY = 0x08010181;       // on the view: its members
attribute_key view_list_key_forward();
// Defines the row classes of the stored rows (once, at start-up).
void range_attributes_define();

// ---- Indexes ----------------------------------------------------------------------------------
// The sense when it is -1, 0, 1 or 2; any other is an internal error.
std::int32_t range_sense_check(const std::int32_t* sense);
// One or two index ranges from a normalised record, turned by the shift (a fraction of the
// period); every produced range is validated. Answers 1 or 2.
std::int32_t range_index_from_params(const param_range& record, double shift, index_range out[2]);
std::int32_t range_index_wrap(const param_range& shifted, index_range out[2]);
void range_index_check(const index_range& range);
// (RANGE_INDEX_START, RANGE_INDEX_END, RANGE_OWN_COLOUR, 0, RANGE_OWN_WEIGHT, sense).
index_range range_default_index(std::int32_t sense);

// ---- Reading ----------------------------------------------------------------------------------
// Colour, style and weight of the entity, which stored rows are written and read against.
void range_properties_load(entity_tag entity);
// The entity's ranges of a sense for a view, sorted by start (a marker reads as the full range);
// styles and weights equal to the entity's own read as RANGE_OWN_STYLE and RANGE_OWN_WEIGHT.
struct range_read_request {
    entity_tag entity;
    std::int32_t sense;
    entity_tag view;
    std::vector<index_range>* list_out;
};
std::int32_t range_records_alloc(range_read_request request);
// First and last row of the view's block of rows (all rows for view 0); answers the rows in it,
// 0 with both rows 0 when none.
std::int32_t range_rows_block(entity_tag entity, std::int32_t sense, entity_tag view,
                              std::int32_t* first_out, std::int32_t* last_out);
// The first contiguous block of the count rows of the list under the key that refer to the view;
// answers the rows in it, 0 with both rows 0 when none.
struct range_block_request {
    entity_tag entity;
    attribute_key key;
    std::int32_t count;
    entity_tag view;
    std::int32_t* first_out;
    std::int32_t* last_out;
};
std::int32_t range_rows_block_find(const range_block_request& request);
// The four int fields of a stored row of the sense (start, end, colour, packed style and weight);
// sense RANGE_NO_SENSE is an internal error, a sense other than 1 and 2 RANGE_BAD_SENSE.
void range_row_pointer(entity_tag entity, std::int32_t sense, std::int32_t row,
                       std::int32_t* fields_out);
bool range_marker_present(entity_tag entity, std::int32_t sense, entity_tag view);
// The sense's rows or marker refer to the view (any row at all for view 0).
bool range_sense_present(entity_tag entity, std::int32_t sense, entity_tag view);
// Any range information of the entity for the view (both senses, the third list).
bool range_sense_descriptors(entity_tag entity, entity_tag view);
// Sense 1: the view's sense-1 marker. Sense 2: its sense-2 marker, unless a sense-1 range of the
// view has a nonzero style. Another sense: RANGE_BAD_SENSE.
bool range_sense_exists(entity_tag entity, std::int32_t sense, entity_tag view);
bool range_exists_for_sense(entity_tag entity, std::int32_t sense, entity_tag view);
// A view of 0 is RANGE_ZERO_ENTITY.
bool range_exists_either_sense(entity_tag entity, entity_tag view);

// ---- Storing and clearing ------------------------------------------------------------------
// Replaces the ranges of the first range's sense for the view, merging neighbours with equal
// attributes; a single full range of style 0 is kept as a marker. Refuses a zero entity or view,
// a class that cannot carry ranges, a view that is not a view or does not admit the entity.
void range_store(entity_tag entity, entity_tag view, const index_range* ranges,
                 std::int32_t count);
void range_store_check(entity_tag entity, entity_tag view, bool whole);
bool range_class_eligible(entity_tag entity, bool whole);
// Appends the view to the sense's markers unless there; true when added.
bool range_marker_add(entity_tag entity, std::int32_t sense, entity_tag view);
// Removes the marker or the rows of a sense for a view (every view for 0); true when anything went.
bool range_clear_sense(entity_tag entity, std::int32_t sense, entity_tag view);
bool range_clear_third(entity_tag entity, entity_tag view);
// Sense 1 or 2: that sense; sense 0: both and the third list. On the entity's definition.
bool range_clear(entity_tag entity, std::int32_t sense, entity_tag view);
bool range_clear_list(std::int32_t count, const entity_tag* entities, std::int32_t sense,
                      entity_tag view);
// The range property: on while any range information remains.
void range_property_update(entity_tag entity);
void range_property_on(entity_tag entity);
void range_property_off(entity_tag entity);

// ---- The view list of an entity ------------------------------------------------------------
entity_tag entity_view_first(entity_tag entity);  // 0 when it has none
std::int32_t entity_view_count(entity_tag entity);
std::int32_t entity_view_count_ref(const entity_tag* entity);
std::vector<entity_tag> entity_views_get(entity_tag entity);
bool entity_view_listed(entity_tag entity, entity_tag view);
// True for a class that is not view-bound, an empty list or a listed view.
bool entity_view_allowed(entity_tag entity, entity_tag view);
// Removes the view from the entity's view list (every view for 0); when that leaves the list
// empty, the entity's view binding (property code 8) is cleared. True when anything went.
bool entity_view_remove(entity_tag entity, entity_tag view);
bool entity_view_remove_ref(const entity_tag* entity, const entity_tag* view);
std::int32_t view_member_count(entity_tag view);

// ---- Building (access/range_build.cpp) -----------------------------------------------------
// Overlays records of one sense on the stored ranges of the entity's definition for the view and
// stores the result.
void range_list_build(entity_tag entity, entity_tag view, const param_range* records,
                      std::int32_t count);
// Inserts the new range into the sorted list: the uncovered parts take its attributes, the
// covered parts their merge (range_attrs_merge_new), the rest keeps its own.
void range_insert(std::vector<index_range>& list, const index_range& added);
void range_insert_params(std::vector<index_range>& list, const param_range& record, double shift);
index_range range_attrs_merge_new(const index_range& added, const index_range& under);
void range_list_build_one_ref(const entity_tag* entity, const std::int32_t* sense,
                              const entity_tag* view, const double* params,
                              const std::int32_t* colour, const std::int32_t* style,
                              const std::int32_t* weight);
// The whole entity with the attributes (colour, style, weight, sense), passed on to the items and
// members of a class-70 object; the callback runs for each member built.
using range_member_fn = std::int32_t (*)(entity_tag member);
struct range_class_request {
    entity_tag entity;
    entity_tag view;
    const std::int32_t* attrs;  // colour, style, weight, sense
    range_member_fn callback;
};
std::int32_t range_ops_for_class(range_class_request request);
void range_list_build_default(entity_tag entity, entity_tag view, const std::int32_t* attrs);
void range_list_build_ref(const entity_tag* entity, const std::int32_t* sense,
                          const entity_tag* view, const std::int32_t* colour,
                          const std::int32_t* style, const std::int32_t* weight);
// The whole entity in style 0 (stored as a marker).
std::int32_t range_mark_whole(entity_tag entity, std::int32_t sense, entity_tag view,
                              range_member_fn callback);
void range_op_ref(entity_tag entity, std::int32_t sense, entity_tag view);
// range_clear dispatched over a class-70 object's items and members; with a callback, the
// callback's result with the clear result in its low byte.
struct range_clear_request {
    entity_tag entity;
    std::int32_t sense;
    entity_tag view;
    range_member_fn callback;
};
std::int32_t range_clear_for_class(range_clear_request request);
std::int32_t range_clear_dispatch(entity_tag entity, std::int32_t sense, entity_tag view);

// ---- Parameter ranges --------------------------------------------------------------------------
// The ranges of both senses for the view merged over the whole interval (gaps from the filter:
// colour, style, weight, sense), as parameters of the interval, turned by the entity's parameter
// shift. No stored range gives none.
std::vector<param_range> entity_param_ranges_build(entity_tag entity, entity_tag view,
                                                   const double* params,
                                                   const std::int32_t* filter);
// The merge of the senses over the index scale, and the turn by a shift within [start, end].
std::vector<param_range> range_merge_senses(const std::vector<index_range>& first,
                                            const std::vector<index_range>& second,
                                            const std::int32_t* filter, const double* params);
void param_ranges_shift_wrap(std::vector<param_range>& list, double shift, const double* params);
// The parameter interval of the report form: (0, 1) but for arcs and conics (a warning for a class
// without an interval of its own).
void range_entity_param_interval(entity_tag entity, double* out);

// The parameter interval the last build kept: start, end and span.
void range_param_interval_set(const double* params);
const double* range_param_interval();
// The display form: the ranges of the entity's definition in the visibility walk's view, the
// walk's colour, style and weight filling the gaps; every colour the override colour when the
// entity shows it.
std::vector<param_range> entity_param_ranges_get(entity_tag entity, const double* params);
// The same under a key of the caller's (the entity list being drawn), the pen (colour, style,
// weight) filling the gaps.
std::vector<param_range> entity_param_ranges_under(entity_tag entity, entity_tag key,
                                                   const std::int32_t pen[3],
                                                   const double* params);
// The pick range list: built anew by the load (the old one freed), read by index from 1 (1 when
// the range has a style of its own; an internal error without a list or outside it), freed.
void pick_param_ranges_load(const entity_tag* entity, const double* params,
                            std::int32_t* count_out);
std::int32_t pick_param_range_get(const std::int32_t* index, double* params_out,
                                  std::int32_t* colour_out, std::int32_t* style_out,
                                  std::int32_t* weight_out);
void pick_param_ranges_free();
// The pick range list of the entity under the key (the entity list being drawn), the gaps taking
// the pen (colour, style, weight): what the walk of a list draws in range mode.
void pick_param_ranges_load_under(const entity_tag* entity, entity_tag key,
                                  const std::int32_t pen[3], const double* params,
                                  std::int32_t* count_out);
// The report form: the entity's own colour, style and weight fill the gaps; over the entity's own
// parameter interval when whole is set, else over 0 to 1.
std::vector<param_range> range_param_ranges_text(entity_tag entity, entity_tag view, bool whole);

// ==== Across views and entities (access/range_ops.cpp) ==========================================
// The refusals of a view switch; each unwinds.

// The distinct entities referred to by the rows of the keys (on the definition of an instance).
std::vector<entity_tag> range_refs_collect(entity_tag entity,
                                           const std::vector<attribute_key>& keys);
// Entities with range information of the sense (0: any) for the view, and the views named in an
// entity's range information of the sense, each once.
std::vector<entity_tag> range_entities_of_view(entity_tag view, std::int32_t sense);
std::vector<entity_tag> range_views_of_entity(entity_tag entity, std::int32_t sense);
bool range_view_has_entities(entity_tag view, std::int32_t sense);
std::int32_t range_view_has_entities_ref(const entity_tag* view, const std::int32_t* sense);
// range_clear for every entity of the view; true when anything was removed.
bool range_view_clear(entity_tag view, std::int32_t sense);
std::int32_t range_view_clear_ref(const entity_tag* view, const std::int32_t* sense);
bool range_view_clear_list(entity_tag view, std::int32_t sense, const entity_tag* entities,
                           std::int32_t count);
// The number of entities of the view with range information; 0 after an error (marked handled).
std::int32_t range_view_entity_count(entity_tag view, std::int32_t sense);
std::int32_t range_view_entity_count_ref(const entity_tag* view, const std::int32_t* sense);
// Clears the view's range information of every entity, then tells the callback once about each
// complete entity affected (not a hidden occurrence): for a compound member its kernel-related
// entity. True when anything was cleared.
using range_notify_fn = void (*)(entity_tag entity, void* user);
bool range_view_notify(entity_tag view, std::int32_t sense, range_notify_fn callback, void* user);

// Copies the range information of the sense (0: both, each under its own guard) for the view (0:
// every view) to another view (a target of class 60: the same entity) or another entity (the same
// view). Nothing when the entity's range-copy flag is off. A target 0 is RANGE_ZERO_ENTITY; with
// no view given and a view target, an entity whose sense names several views RANGE_SEVERAL_VIEWS;
// a destination that already has information of the sense is an internal error, and nothing is
// changed. With quiet set an error ends that sense's copy without unwinding.
bool range_copy(entity_tag entity, std::int32_t sense, entity_tag view, entity_tag target,
                bool quiet);
std::int32_t range_copy_ref(const entity_tag* entity, const std::int32_t* sense,
                            const entity_tag* view, const entity_tag* target,
                            const std::int32_t* quiet);
// Moves the information of the sense (0: both) from one view to another: a marker is retargeted,
// otherwise the rows of the old view's block. The same refusals as a copy; true when any moved.
bool range_move_view(entity_tag entity, std::int32_t sense, entity_tag old_view,
                     entity_tag new_view);
// Folds sense 2 into sense 1 for the view: the sense-2 ranges fill the gaps of the sense-1 ranges
// (clipped to them), are stored as sense 1 and removed.
void range_fold_sense2(entity_tag entity, entity_tag view);
std::vector<index_range> range_fill_gaps(const std::vector<index_range>& first,
                                         const std::vector<index_range>& second);
// The ranges clipped to [low, high], as sense 1, appended to out (empty ones left out).
void index_ranges_clip(const std::vector<index_range>& from, std::int32_t low, std::int32_t high,
                       std::vector<index_range>& out);

// A view-bound entity whose third property is 1: it moves with its view instead of being copied.
bool entity_view_bound_member(entity_tag entity);
// Replaces a view of the entity's view list (the only one when old_view is 0) by the new view and
// moves its range information along.
struct entity_view_switch_request {
    entity_tag entity;
    entity_tag old_view;
    entity_tag new_view;
};
void entity_view_switch_check(const entity_view_switch_request& request);
void entity_view_switch(entity_view_switch_request request);
// Hands every entity with information of the sense in the view over to the new view: a view-bound
// member is switched (with move set, *moved_out 1 either way), any other copied quietly (with copy
// set, *copied_out 1 either way).
struct range_transfer_request {
    entity_tag view;
    std::int32_t sense;
    entity_tag new_view;
    bool copy;
    bool move;
    bool quiet;
    std::int32_t* copied_out;
    std::int32_t* moved_out;
};
void range_view_transfer(const range_transfer_request& request);
std::int32_t range_view_transfer_ref(const entity_tag* view, const std::int32_t* sense,
                                     const entity_tag* new_view, const std::int32_t* copy,
                                     const std::int32_t* move, const std::int32_t* quiet,
                                     std::int32_t* copied_out, std::int32_t* moved_out);

// Removes the information of views that are not in the entity's view list (when it has one), then
// the duplicate markers of every view named; the current container's view-bound entities in turn.
void range_tidy_entity(entity_tag entity);
void range_tidy_current();
// Keeps the first marker of the view for the sense and deletes later ones; for each view, sense 2
// then sense 1.
void range_marker_dedup(entity_tag entity, std::int32_t sense, entity_tag view);
void range_markers_dedup(entity_tag entity, const std::vector<entity_tag>& views);
// The report of a view's range information through the status output: a line per entity, and for
// an entity not covered whole by a marker a table of its parameter ranges. Answers the number of
// entities; 0 after an error (marked handled).
std::int32_t range_report_all(const entity_tag* view);
void range_report_print(entity_tag entity, entity_tag view);
// The five column texts of a range; null gives the column's heading. A sense other than 1, 2 and
// RANGE_NO_SENSE is RANGE_BAD_SENSE.
std::string range_sense_text(const param_range* range);
std::string range_interval_text(const param_range* range);
std::string range_colour_text(const param_range* range);
std::string range_style_text(const param_range* range);
std::string range_weight_text(const param_range* range);
// Reads count dump records from a paged unit at its position (entity word, normalised start and
// end, colour, line style, weight; sense 1) and stores each entity's ranges for the view; a look
// equal to the entity's own is stored as its own.
void range_stream_load(std::int32_t count, std::int32_t unit, entity_tag view);
std::int32_t range_exists_either_sense_ref(const entity_tag* entity, const entity_tag* view);
std::int32_t range_sense_descriptors_ref(const entity_tag* entity, const entity_tag* view);
