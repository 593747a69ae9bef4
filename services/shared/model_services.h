// Shared model services as the display pipeline and the kernel status checks call them: the notice
// that a display starts, the two display property words of an entity, the segment recording of
// the pick modes, and the status line.
//
// As a batch run needs them (batch_services.cpp): the notice is heard by no one, every entity
// draws with line style 1 and width class 0, and the segment state keeps nothing but its start
// value.
#pragma once

#include <cstdint>

#include "curves/curves.h"

void display_start_notice();
// Applies a module's display settings record (the twelve annotation values and the words the
// module clears) to the display records of the session.
void display_record_apply(const void* record);
// The entity's line style and width class as the display draws it.
std::int32_t entity_display_word_a_get(std::uint32_t entity);
std::int32_t entity_display_word_b_get(std::uint32_t entity);
// Gives a new entity the value of the auxiliary property of the entity it was made from.
void entity_aux_property_get(std::uint32_t entity, const std::int32_t* value);
// The segment state of a pick mode: init sets *state to -1; add records the entity word and a
// point of a drawn arc.
void segment_state_init(std::int32_t* state);
void segment_state_add(const std::uint32_t* entity, const double point[3], std::int32_t* state);
// Who watches the segment states (a session that keeps them, or a test): called with a null
// entity and point for each init, and with the entity word and point for each point added. Null
// (the start) watches nothing.
using segment_state_watcher = void (*)(const std::uint32_t* entity, const double* point);
void segment_state_watcher_set(segment_state_watcher watcher);

// ---- As the model files call them -----------------------------------------------------------
// The views of the session brought up to date after a model's settings changed.
void session_view_refresh();
// Told at the end of operations that changed entities.
void post_change_hook();
// The bounding box of an entity: set from x min, x max, y min, y max, z min, z max; read as its
// eight corners (three doubles each), the first the maximum corner and the eighth the minimum;
// an entity without a box reads the empty box (minimum +infinity, maximum -infinity).
void entity_box_set(const double box[6], entity_tag tag);
void entity_box_get(entity_tag tag, double corners[24]);
// Display properties of one block given to another.
void entity_properties_copy(entity_tag source, entity_tag destination);
// Told a facet block and the placement its vertices were moved by.
void entity_block_read(entity_tag block, const double* placement);
// Frames of entities as the named user attributes' refresh of an instance uses them
// (batch_services.cpp: no entity keeps one): whether the entity keeps a frame of its own, its
// axes, a frame given to an entity, and an entity that has to do without. The axes
// (plane_sides.cpp) are those of the frame the entity is placed in (the world's without one) at
// the first point of its geometry; false for an entity whose geometry the services do not read
// (see entity_plane_distances).
struct entity_axes {
    double origin[3];
    double x_axis[3];
    double y_axis[3];
    double z_axis[3];
};
bool entity_frame_test(entity_tag entity);
bool entity_axes_get(entity_tag entity, entity_axes* out);
void entity_frame_apply(const entity_axes& axes, entity_tag entity);
void entity_frame_handle_alone(entity_tag entity);
// A named user attribute's value handed on with the attribute key of one value type
// (batch_services.cpp: nothing listens).
void entity_attribute_forward(entity_tag entity, std::int32_t value, std::uint32_t key);
// The update queue: the entities waiting to be drawn again, each once, in the order queued
// (update_queue.cpp). A batch run draws nothing, so the flush at the end of an update run only
// empties it. The count and the membership test say what waits.
void update_queue_add(const std::uint32_t* entity);
void update_queue_flush();
std::int32_t update_queue_count();
bool update_queue_holds(std::uint32_t entity);
// Start-up of the shared model services with the entity-access module: the update queue starts
// empty, the display modes plain, and the named groups' attribute is defined.
void update_queue_init();
void display_modes_init();
void named_groups_init();
// Brings the shared settings up to date from the current container.
void shared_settings_refresh();
// The update services that close an update run (change_services.cpp): the update of the second
// current model (entity or 0, value, mode 0, 1 or 2), and the full, quick and extra finishing steps
// of the graphics state.
void second_model_update(std::uint32_t entity, std::int32_t value, std::int32_t mode);
void update_finish_full();
void update_finish_quick();
void update_finish_extra();
// Geometric services of the vector helpers (batch_services.cpp): the
// adjustment of four points before a frame is made of them, and the origin and direction that
// make an entity's frame.
void points_four_adjust(double* p, double* q, double* r, double* s);
void entity_frame_service(std::uint32_t entity, double* origin_out, double* direction_out);
// Fits a B-spline of the degree through the points held in records 1 to count of the paged record
// unit (x, y, z, weight each), passing through them in their order (curve_fit.cpp). *curve_out
// is the kernel tag of the new curve, or 0 when none was made: fewer than two points, a degree
// below 1 or not below the count, a coordinate that is not finite, a weight not above 0, or two
// neighbouring points in one place.
void curve_fit_points(const std::int32_t* unit, const std::int32_t* count,
                      const std::int32_t* degree, std::int32_t* curve_out);
// The B-spline of the degree through count points (three doubles each) in their order, as
// curve_fit_points makes it: count + degree + 1 clamped knots from 0 to 1 and count control
// points (three doubles each). False, with nothing written, for the inputs curve_fit_points
// refuses.
bool spline_through_points(const double* points, std::int32_t count, std::int32_t degree,
                           double* knots_out, double* controls_out);

// ---- The status line ----------------------------------------------------------------------------
// The batch program has no status line of its own: a status text goes to the message stream, one
// line per piece between the '*' that break it, and *out is set to 0.
void status_text_output(const char* text, const std::int32_t* length, std::int32_t* out);
// Brings the shown status up to date; the message stream needs nothing.
void status_display_update();
// A status report of several lines: the begin starts one (nothing to clear on the message
// stream), and each print formats one line (the format is the caller's own text) and writes it.
void status_line_begin();
void status_text_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The rotation between two frames (9 doubles by rows each): it carries a point's coordinates in the
// first frame into its coordinates in the second (frames.cpp).
void rotation_between_frames(const double from[9], const double to[9], double out[9]);
// The point at the angle (radians) on the circle of the radius about the centre (2D).
void polar_point(const double* centre, const double* radius, const double* angle, double* out);
// Where the lines through a1, b1 and through a2, b2 (3D) meet: code 4 with the point where they
// meet, 3 with the point midway between their nearest points when they pass each other, 2 (point
// untouched) when they are parallel or one of them has coincident points (frames.cpp).
void geometry_op_six(const double* a1, const double* b1, const double* a2, const double* b2,
                     std::int32_t* code, double* point);
// The point of a curve entity at the normalised parameter t (0 its start, 1 its end): 0, or 1
// (point untouched) when the entity is no curve (curve_services.cpp).
std::int32_t curve_point_at(const std::uint32_t* curve, const double* t, double* point);
// ---- As the text layout calls them ----------------------------------------------------------
// The first line of a text item: the contract of text_item_text_get (graphics/display/gcontext.h)
// for line 1, with a spare word; the cursor's count becomes the item's line count.
void text_first_line_get(const std::uint32_t* context, const std::int32_t* item,
                         std::int32_t* length_out, std::int32_t* spare, char* characters_out,
                         std::int32_t cursor[2]);
// The highlight of an entity (the record's first word is the tag): nonzero when it is drawn
// highlighted; the highlight pen and colour (a colour below 1 leaves the pen's).
std::int32_t entity_is_highlighted(const std::uint32_t* record);
void pen_set_highlight();
std::int32_t highlight_colour_get();
// The whole highlight pen (highlight_attributes.cpp): the highlight colour, the line style
// (HIGHLIGHT_NOT_DRAWN: a highlighted entity is neither drawn nor picked) and the width class plus
// one; a value below 1 leaves the pen's own. The style and width are the session's, 0 at start.
constexpr std::int32_t HIGHLIGHT_NOT_DRAWN = -1;
void highlight_attributes_get(std::int32_t* colour, std::int32_t* style,
                              std::int32_t* width_plus_one);
void highlight_style_width_set(std::int32_t style, std::int32_t width_plus_one);
// The entity drawn highlighted: its colour becomes the highlight colour (its line style as
// given; the label number is not read); restored: colour, line style and width class from the
// saved triple.
void entity_highlight_properties_set(std::uint32_t entity, const std::int32_t* label,
                                     std::int32_t style);
void entity_highlight_properties_restore(std::uint32_t entity, const std::int32_t triple[3]);
// Fills the three words a caller passes on: a batch run has nothing to say and fills zeros.
void argument_triple_fill(std::int32_t* a, std::int32_t* b, std::int32_t* c);
// A named symbol of the symbol library: its two sizes, its box as packed fields (left, width,
// lower, reference, height) and its drawing data; status 1 when there is no such symbol.
struct symbol_record {
    double sizes[2];
    std::int32_t box[5];
    std::int32_t data;
};
void symbol_lookup(std::int32_t name_length, const char* name, symbol_record* symbol,
                   std::int32_t* status);
// The data blocks that annotation rows carry and that text fields name (by an 8-character name,
// upper case, filled with spaces): at most room words, two sizes and a word pair; the answer is
// the count of words given, -1 (sizes and pair 0) when there is no such block. A stroke symbol
// of the model's symbol library is a data block: its stroke words, its x and y scales and its two
// header words (data_blocks.cpp).
struct data_block_info {
    double sizes[2];
    std::int32_t pair[2];
};
std::int32_t entity_data_block_get(std::uint32_t entity, std::int32_t room, std::int32_t* words,
                                   data_block_info* info);
// The graphic record of an entity (0: none), evaluated into twelve values and a kernel status,
// and applied once evaluated.
std::uint32_t graphic_record_fetch(std::uint32_t entity);
void graphic_record_evaluate(std::uint32_t record, double values[12], std::int32_t* status);
void graphic_record_apply(std::uint32_t record);
std::int32_t named_data_block_get(const char* name, std::int32_t room, std::int32_t* words,
                                  data_block_info* info);
// Draws a circular arc: centre (x, y), radius; start and end angle (a full turn is 0 to 2 pi).
void record_pair_op(const double circle[3], const double angles[2]);

// Tidies a product of two placements (16 doubles by rows) in place before it is used as a
// placement; 0 when it cannot be. The product is kept exactly as computed (answer 1): every caller
// takes it as a placement as it stands, and rounding its elements would move placed geometry.
std::int32_t placement_matrix_tidy(double* matrix);

// ---- Curve services of the kernel interface -------------------------------------------------
// A kind-9 evaluator over the spline (which it takes over), start 0 and span 1, closed as the
// spline; null (and the spline freed) when no memory is left.
curve_evaluator* spline_evaluator_make(spline_record* spline);
// A copy that owns copies of everything the evaluator owns (a kernel curve is copied in the
// kernel); null on failure.
curve_evaluator* curve_evaluator_copy(const curve_evaluator* evaluator);
// A copy carried by the rotation (nine doubles by rows) and then the translation: points move,
// directions turn; null on failure.
curve_evaluator* curve_evaluator_transform(const curve_evaluator* evaluator, const double* rotation,
                                           const double* translation);
// A chain of segments along a parameter polyline, as the edge converters walk it: per segment its
// start and end value and its end points.
struct segment_chain_item {
    double start, end;
    double from[3], to[3];
};
struct segment_chain {
    const segment_chain_item* items;
    std::int32_t count;
};
// The two values and the geometry (the end points, six doubles) of segment index (from 1): 0, or
// 1 when the chain has no such segment.
std::int32_t segment_chain_values(const segment_chain* chain, std::int32_t index, double* values,
                                  double* geometry);
// The transition record of a segment whose two values differ: its values, the unit direction
// from its start to its end, its length, its length per unit of value and 1 (present).
constexpr std::int32_t SEGMENT_RECORD_DOUBLES = 8;
void segment_transition_record(const double* values, const double* geometry, double* record);
// 1 when the second segment carries on the first: the same direction at the same rate.
std::int32_t segment_records_match(const double* before, const double* after);

// Reverses the spline in place: the same curve traced from its end to its start over the same
// parameter range.
void spline_reverse(spline_record* spline);
// The same on bare arrays (count + order knots, count control points of four doubles): knot i
// becomes ends - knot (count + order - 1 - i), ends being the sum of the range's two ends.
void spline_arrays_reverse_about(std::int32_t order, std::int32_t count, double* knots,
                                 double* points, double ends);
// Completes the knots of a periodic spline for a spline record: knots[0 .. count] hold one period
// on entry (the buffer has room for count + 2 order doubles); on return the period's first and
// last knot lie at positions order - 1 and count + order - 1, with order - 1 knots repeated by
// the period on each side, and *repeat tells how many control points, taken from the start, the
// record must append at its end (order - 1).
void periodic_knots_complete(double* knots, std::int32_t count, std::int32_t order,
                             std::int32_t* repeat);
// Coordinates of one coordinate system in another: system 3 is the current container's, system 4
// the second current container's (lengths scale by their unit factors; every other pair, and two
// containers of one unit, leave the values as they are). Points move, matrices (nine doubles by
// rows, rotations) keep their directions.
void coord_convert(std::int32_t from, std::int32_t to, const double* point, double* out);
void matrix_convert(std::int32_t from, std::int32_t to, const double* matrix, double* out);

// ---- The annotation hand-off --------------------------------------------------------------------
// The shared services take an annotation entity over from the text layout: the hand-off is opened
// (two steps), given the entity, the values of its text item, its block values and its text, and
// closed; the closing sequence ends it. A hand-off starts in format 1; the text layout raises its
// format words. What the last hand-off gathered stays readable until the next one is opened.
constexpr std::int32_t HANDOFF_TEXT_CAPACITY = 132;
struct annotation_handoff_record {
    std::int32_t open_steps;  // 2 once opened
    std::uint32_t tag;
    std::int32_t format_word;
    std::int32_t second_format_word;
    std::int32_t record_count;   // display-list records of the text item passed over
    std::int32_t item_words[5];  // justification, width class, colour, font, alignment
    std::int32_t properties[3];  // the entity's three property values
    double point_a[3];
    double point_b[3];
    std::int32_t pair[2];
    std::int32_t block_words[2];
    char text[HANDOFF_TEXT_CAPACITY + 1];
    std::int32_t text_length;
    std::int32_t text_words;  // the text in 4-byte words, and the fill of the last one
    std::int32_t text_fill;
    std::int32_t lookup_steps;  // 2 after the second table look-up was bracketed
    std::uint32_t entity_tag_passed;
    std::int32_t entity_values[2];  // the table entry found and the key that found it
    std::int32_t entity_closed;
    std::int32_t closed;
    std::uint32_t closing_tag;  // the entity the closing sequence ended
    std::int32_t block_stored;  // 1 when the entity's packed block was stored back
    std::int32_t stored_words[32];
};
void handoff_open();
void handoff_start();
void handoff_tag_put(std::uint32_t tag);
std::int32_t handoff_format_word_get();
void handoff_format_word_set(std::int32_t word);
void handoff_second_format_word_set(std::int32_t word);
void handoff_record_count_put(std::int32_t count);
void handoff_item_values_put(const std::int32_t words[5], const std::int32_t properties[3]);
void handoff_block_values_put(const double point_a[3], const double point_b[3],
                              const std::int32_t pair[2], const std::int32_t words[2]);
// The text (at most HANDOFF_TEXT_CAPACITY characters are kept) with its word and fill counts.
void handoff_text_put(const char* text, std::int32_t length, std::int32_t words, std::int32_t fill);
// The bracket around the look-up of an entity by its second key.
void handoff_lookup_begin();
void handoff_lookup_end();
void handoff_entity_put(std::uint32_t tag, std::int32_t entry, std::int32_t key);
void handoff_entity_close();
void handoff_close();
void handoff_closing_sequence(std::uint32_t tag);
// Stores the entity's packed block (32 words and its doubles) back with the hand-off's changes.
void handoff_packed_block_store(std::uint32_t tag, const std::int32_t ints[32],
                                const double* reals);
const annotation_handoff_record& handoff_last();

// ---- Kernel services of the kernel interface ------------------------------------------------
// The kernel attribute definition of a code (made on first use; one definition per code).
std::int32_t kernel_attribute_definition(const std::int32_t* code);
// A new body made of the item of a kernel body (or of the body of a kernel entity) at the index
// (from 0) among its faces; *status_out 0, or the kernel's error word with no body. Items are
// copied whole, so the tolerance (how far apart two pieces may be and still be one) joins
// nothing here.
void kernel_body_extract(std::int32_t kernel_tag, std::int32_t index, double tolerance,
                         std::int32_t* body_out, std::int32_t* status_out);
// The word the compound-entity display routines take for an entity: its handle.
std::int32_t entity_word_query(std::uint32_t entity);
// The model entity standing for a kernel edge (edge_entities.cpp; a free curve is taken as it
// stands): a class-70 edge member that the kernel tag index names for the edge, whose compound
// link is a new model curve (line, arc, conic or spline) made from the edge's curve. *status 0,
// or the kernel's error word (1062 for a curve the model has no entity for) with *entity 0 and
// nothing made. An arc's plane frame is the model's shared frame entity, found or made, and
// stays. The edge should stand for no other
// entity: the index names the new one until it is deleted, with its curve, by
// model_entity_from_edge_delete.
void model_entity_from_edge(const std::int32_t* edge, std::uint32_t* entity, std::int32_t* status);
void model_entity_from_edge_delete(const std::uint32_t* entity);
// Readies the caller's query word before a sequence of kernel queries or a rebuild: the word
// starts as 0. The kernel keeps no state of a query sequence, so nothing else is needed.
void kernel_word_prepare(std::int32_t* word);

// ---- Member groups of containers ------------------------------------------------------------
// The member group of a container (0 when it has none); a walk of a group's members, each with its
// entry's flag byte, that stops where the callback answers 0; the query of a member's flag (the
// kind 1 query), and the removal of a member.
using group_visit_fn = std::int32_t (*)(std::uint32_t member, std::uint8_t flag, void* argument);
std::uint32_t container_group_of(std::uint32_t container_id);
void group_visit(std::uint32_t group, group_visit_fn visit, void* argument);
void named_group_query(std::uint32_t group, std::int32_t kind, const std::uint32_t* member,
                       std::uint8_t* flag_out);
void named_group_remove(std::uint32_t group, std::uint32_t member);
// The named group of a container under a name (0 when it has none), and whether a named group
// holds a handle. A named group is made in the model under its name; the
// kind 1 query records a member (once) and answers its flag byte, 0.
std::uint32_t named_group_create(std::uint32_t container_id, const char* name);
std::uint32_t named_group_find(std::uint32_t container_id, const char* name);
bool named_group_contains(std::uint32_t group, std::uint32_t member);
// The session's group of the model-file name object of a file name, 0 when none: its members are
// the entities that refer to that file.
std::uint32_t session_group_of_file(const char* file_name);

// ---- Occurrence services ------------------------------------------------------------------------
struct persistent_object;
// What the occurrence model asks of the shared model services. The start-up service, the named
// callback's body, the link of a proxy to its instance (kept for variant display), the update of a
// compound entity after its visibility changed and the notice of a deleted definition concern the
// interactive display and variant hooks, which a batch run does not have: they do nothing.
void occurrence_services_init();
void occurrence_shared_callback(persistent_object* object);
void proxy_instance_link(persistent_object* proxy, persistent_object* instance);
void compound_visibility_update(std::uint32_t entity);
void definition_deleted_notice(std::uint32_t container_id);
// Told of a new line (with the value its maker gives) and of a new coordinate-system entity; they
// keep the interactive selection and views in step, which a batch run does not have.
void line_created_notice(std::uint32_t line, std::int32_t value);
void coordinate_system_created_notice(std::uint32_t tag);
// Nonzero when new entities of the class are bound to the view current at their creation.
std::int32_t class_display_query(const std::int32_t* class_code);
// Brings in the properties the shared model services keep of the entities of a kernel number.
void entity_properties_read_by_number(std::int32_t number);
// The property kind of an entity: 1 when it keeps out of instances (an entity of a class with
// display properties whose property code 9 is set), else 0.
std::int32_t entprop_kind_get(const std::uint32_t* entity);
// The instances that place the entity's model (attached to its container's definition): a new
// array (mem_free) and its count; 0 and null when none.
void entity_instances_list(std::uint32_t entity, std::int32_t* count_out,
                           std::uint32_t** instances_out);
// The entities of an instance's placed model that a group selects, each passed to the visit with
// the instance and the group.
struct instance_group_member {
    std::uint32_t entity;
    persistent_object* instance;
    std::uint32_t group;
};
using instance_group_visit_fn = void (*)(const instance_group_member* member, void* user);
void instance_group_walk(persistent_object* instance, std::uint32_t group,
                         instance_group_visit_fn visit, void* user);

// The display side of instance display states. A batch run shows no instance itself: the show
// hook and the hide mark have nothing to draw, no instance is kept shown against a hide, and a hide
// asks for nothing to be attached to the settings entity (*attach_out 0).
void instance_show_hook(const std::uint32_t* instance);
bool instance_hide_test(const std::uint32_t* instance);
void instance_hide_mark(const std::uint32_t* instance);
void instance_hide_apply(std::uint32_t settings, std::uint8_t* attach_out);

// An entity drawn marked (in the override colour) or unmarked again: a batch run has no view to
// draw in, so the entity waits in the update queue for the next redraw.
void entity_mark_draw(const std::uint32_t* entity);
void entity_unmark_draw(const std::uint32_t* entity);

// The display side of placement patterns, connections and variants: a cell of a dimension or a
// driven pattern was made or changed, a placement is about to be removed (the answer is not
// used), the placement record that a connection end's instance realises (0 when none), a variant
// record was made, variants were dissolved (pairs of variant and base in the definition), whether
// the display refuses a variant under a top placement, and the instance an occurrence is shown in.
void dimension_pattern_cell_changed(std::uint32_t pattern, std::uint32_t placement);
void driven_pattern_cell_changed(std::uint32_t pattern, std::uint32_t placement);
std::uint8_t placement_removal_notice(std::uint32_t placement);
std::uint32_t end_placement_lookup(std::uint32_t instance);
void variant_display_created(std::uint32_t record);
void variant_display_dissolved(std::uint32_t definition, const std::uint32_t* pairs,
                               std::int32_t pair_count);
bool variant_placement_display_refused(std::uint32_t placement);
persistent_object* display_instance_of(std::uint32_t occurrence);

// The shared model services' part of a container's set-up: the name the application modules know
// the model by, and three start-of-model steps.
struct counted_string;
void app_name_register(const counted_string* name);
void app_model_start_b();
void app_model_start_c();
void app_model_start_g();

// ---- Display mode and entity properties (display_services.cpp) ---------------------------------
// The display mode of entity creation: 1 while a creation sets display defaults, 2 makes new
// entities view-bound; callers put back the mode they found, also on error paths.
std::int32_t current_mode_get();
void current_mode_set(const std::int32_t* mode);
// The per-range display mode: while it is 1, curves are shown (and recorded into display
// streams) by their parameter ranges in the current view, each with its own pen; 0 shows every
// entity whole with the current pen.
std::int32_t display_range_mode_get();
void display_range_mode_set(const std::int32_t* mode);
// Applies the display properties of one entity (a view binding's record among them) to another:
// codes 1 to 4 of the entity database's properties. Answers 0, or 1 when either is no entity
// with properties (nothing changes then).
std::int32_t entprop_apply(const std::uint32_t* source, const std::uint32_t* destination);
// Hands a new entity that the display made to the shared services' record of the display
// (mode 2: an entity made from a recorded primitive).
void entity_hand_over(std::uint32_t entity, std::int32_t mode);
// A colour kept as three doubles (red, green, blue from 0 to 1) and its colour index 1 to 15 in
// the drawing colours: the nearest colour for three doubles, the three doubles of an index (an
// index outside 1 to 15 gives those of 7).
std::int32_t colour_index_of_reals(const double* rgb);
void colour_reals_of_index(std::int32_t index, double* rgb_out);
// The colour table entity: an entity of its own model whose item names (row colour + 1, read
// with entity_item_name_get) name colour 0 (the background) and the fifteen drawing colours.
// Made on first use, once per run.
std::uint32_t colour_table_entity_get();
constexpr std::int32_t COLOUR_TABLE_COLOURS = 16;
// The density (kilograms per cubic metre) already recorded with a kernel object; negative when
// it has none.
double kernel_density_recorded(std::int32_t kernel_tag);
// Whether the display hides a class-26 annotation block; a batch run hides none (0).
std::int32_t annotation_block_hidden(std::uint32_t entity);
// The largest base scale a zoom of a view may reach.
double view_scale_upper_limit();
// What the graph display draws with: the zero line (a dashed line between two points), the centre
// of a quadrilateral (the mean of its four points of 3 doubles), and the next value in [0, 1) of a
// pseudo-random sequence kept in the state.
void special_line_draw(const double a[3], const double b[3]);
void quad_centre(const double corners[12], double centre_out[3]);
void random_next(double* state);
// A block of count text lines of the graph display, each of its length and with its own pen
// (three words a line: colour, line style, width class), at a height and an angle (radians, about
// the position). Alignment 1 to 3: the block hangs below the position (the first line's top there);
// 4 to 6: it is centred on it; 7 to 9: it stands on it (the last line's foot there). Within each
// three the lines start at, are centred on or end at the position. Lines lie TEXT_LINE_PITCH
// heights apart; characters are TEXT_GLYPH_WIDTH heights wide.
constexpr double TEXT_LINE_PITCH = 1.5;
constexpr double TEXT_GLYPH_WIDTH = 0.8;
void text_lines_draw(const double position[3], double height, double angle, std::int32_t alignment,
                     std::int32_t count, const char* const lines[], const std::int32_t lengths[],
                     const std::int32_t pens[]);
// Whether a binding word belongs to a set: a key set of runtime/stacks.h (0 to 7), or for a
// negative set (no key set) the set of every binding, any nonzero word.
std::uint8_t binding_in_set(std::int32_t set, std::int32_t binding);

// ---- As the graphic definitions call them -------------------------------------------------------
// The triangle output of shaded display: one triangle (colour, group word, three corners and
// three corner normals; null colour and word pointers give -1 and 0) handed to the sink that
// shaded display installs; 0 from the sink stops the caller's walk. Without a sink (a batch run)
// triangles are dropped and the answer is 1.
using triangle_sink_fn = std::int32_t (*)(std::int32_t colour, std::int32_t group_word,
                                          const double corners[9], const double normals[9]);
triangle_sink_fn triangle_sink_set(triangle_sink_fn sink);  // answers the previous sink
std::int32_t triangle_emit(const std::int32_t* colour, const std::int32_t* group_word,
                           const double corners[9], const double normals[9]);
// Hit-tests a polygon of count corners (model points after the placements) against the pick
// aperture, the window of the viewing state: 1 in *hit_out (when given) when a corner lies in it,
// an edge runs through it or the polygon covers it.
void polygon_pick_test(const std::int32_t* count, const double* corners, const double* normals,
                       std::int32_t* hit_out = nullptr);
// A model point in the view: its window x and y.
void view_point_project(const double point[3], double screen_out[2]);
// Whether the view shows a model point: VIEW_POINT_SHOWN inside the window, VIEW_POINT_OUTSIDE
// beside it, VIEW_POINT_HIDDEN when no view window is set up.
constexpr std::int32_t VIEW_POINT_OUTSIDE = 0;
constexpr std::int32_t VIEW_POINT_HIDDEN = 1;
constexpr std::int32_t VIEW_POINT_SHOWN = 2;
std::int32_t view_point_visible(const double point[3]);
// A nested two-parameter entity built from the values of a display-stream record with the two
// segment counts: 0 built (its handle in *entity), 1 or 2 a failure to report, else nothing built.
std::int32_t nested_entity_build(const double* values, const std::int32_t* count,
                                 const std::int32_t segments[2], std::int32_t* entity);
// Draws the built entity's outlines chosen by the selector words; *drawn 1 when a part was seen.
void nested_entity_draw(const std::int32_t* entity, const std::int32_t selectors[4],
                        std::int32_t* drawn);
void nested_entity_release(std::int32_t* entity);

// 1 for a real that is no number to write (NaN or infinite), else 0.
std::uint8_t real_value_special(double value);

// ---- Level selection ----------------------------------------------------------------------------
// The levels the views show: level n (1 to LEVEL_SELECTION_COUNT) is bit n - 1 of
// LEVEL_SELECTION_WORDS words. A selection replaces the one before for the view given (0: every
// view) in the mode given (1: the levels shown, 2: the levels picked); before any selection every
// level is selected.
constexpr std::int32_t LEVEL_SELECTION_COUNT = 256;
constexpr std::int32_t LEVEL_SELECTION_WORDS = LEVEL_SELECTION_COUNT / 32;
void level_selection_set(const std::int32_t bits[LEVEL_SELECTION_WORDS], std::int32_t view,
                         std::int32_t mode);
// 1 when the level is selected in the mode (levels outside 1 to LEVEL_SELECTION_COUNT: 0).
std::int32_t level_is_selected(std::int32_t level, std::int32_t mode);

// ==== As the kernel interface's point, ray and intersection queries call them ===================
// The box of kernel geometry or an entity (kernel units): lowest x, y, z, then highest; the
// kernel's error word.
void geometry_box_of(std::int32_t geometry, double box[6], std::int32_t* error);
// The box holding both boxes; an empty box (a minimum above its maximum) is an error (22).
void box_merge(const double a[6], const double b[6], double out[6], std::int32_t* error);
// The parameters (from, to) of the line point + t direction inside the box: 1, or 0 when the line
// misses it.
std::int32_t segment_box_clip(const double point[3], const double direction[3], const double box[6],
                              double t_out[2]);
// The points where a curve (or edge) meets another kernel entity within the box, as four new
// kernel lists (the caller deletes them): points (three reals each), the curve's parameter at
// each, two parameters each on the other, and what was met; their number. Not meeting is no
// error (count 0).
void curve_set_intersect(std::int32_t curve, std::int32_t other, const double box[6],
                         std::int32_t lists_out[4], std::int32_t* count_out, std::int32_t* error);
// A kernel point of the entity in its model: scaled by its unit factor, placed for an occurrence.
void point_to_model(std::uint32_t entity, const double kernel_point[3], double point_out[3]);
// The parameter of the curve's point nearest to a kernel point (0 when the kernel has none).
double curve_parameter_of(std::int32_t curve, const double kernel_point[3]);
// Kernel parameters of the entity's geometry in its model: those of lines and planes are lengths
// and take the unit factor; others are left as they are.
void parameters_to_model(std::uint32_t entity, std::int32_t count, double* parameters);
// The kernel curve and end points of an entity the kernel does not hold, and its kernel geometry.
// A line (class 3) gives a new free kernel line and an arc (class 5) a new free kernel circle,
// each running from the entity's start point to its end point (the caller deletes the curve);
// kernel-backed entities (class 70) answer error 0 with nothing made (the kernel is asked of them
// directly); any other entity is error 22, and a line of no length the kernel's error.
void geometry_pair_query(std::uint32_t entity, std::int32_t* curve_out, double start[3],
                         double end[3], std::int32_t* error);
void entity_kernel_geometry_make(std::uint32_t entity, std::int32_t* geometry_out,
                                 std::int32_t* error);

// ---- Copy handlers (copy_handlers.cpp)
// ----------------------------------------------------------- Routines kept by name that a copy of
// model objects runs, in the order of their first registration, with the source, its copy and the
// copy map (source object -> copy).
using copy_handler_fn = void (*)(persistent_object* source, persistent_object* copy,
                                 persistent_object* copy_map);
void handler_register_b(const char* name, copy_handler_fn handler);
copy_handler_fn copy_handler_lookup(const char* name);  // null when none is kept by the name
void copy_handlers_run(persistent_object* source, persistent_object* copy,
                       persistent_object* copy_map);

// ---- The numbered mathematical functions of the expression built-ins (math_functions.cpp)
// Stores in *result the function of the code at *x: 14 sinh, 17 tanh, 19 cosh, 20 gamma, 21 acosh,
// 22 asinh, 23 atanh, 24 arc cotangent in degrees, 25 complementary error function, 26 logarithm
// of the gamma function's magnitude, 27 base-2 logarithm, 28 degrees to radians, 29 radians to
// degrees, 30 fractional part (the sign of x). Another code is the generic error.
void math_function_by_code(const std::int32_t* code, const double* x, double* result);

// ---- Older display values (older_display_values.cpp)
// The five display values of the older form that models stored before the row of nine (all 0
// when the entity has none).
constexpr std::int32_t OLDER_DISPLAY_VALUE_COUNT = 5;
void older_display_values_read(std::uint32_t entity,
                               std::int32_t values[OLDER_DISPLAY_VALUE_COUNT]);

// ---- Display anchors (display_anchor.cpp)
// The point a display record of an entity without an extent is placed at: status 2 with the
// position of a point or of a placed definition of subtype 1, status 0 with the origin for any
// other entity. The view and the flag are the caller's and are not read.
constexpr std::int32_t DISPLAY_ANCHOR_FOUND = 2;
std::int32_t entity_display_anchor_get(std::uint32_t entity, std::int32_t view, std::int32_t flag,
                                       double point_out[3]);

// Two more routines kept by name (a name registered again takes the new routine; a lookup of a
// name never registered answers null): the containment check that a model node's kind keeps (the
// target is an object set; *status, read first, becomes 3 when the node does not fit in it) and
// the entity-pair handler (the record's first word names a model node).
using containment_check_fn = void (*)(persistent_object* node, void* unused,
                                      persistent_object* target, std::int32_t* status);
void containment_check_register(const char* name, containment_check_fn check);
containment_check_fn containment_check_lookup(const char* name);
using entity_pair_fn = void (*)(const std::uint32_t* record, std::int32_t a, std::int32_t b);
void handler_register_a(const char* name, entity_pair_fn handler);
entity_pair_fn entity_pair_handler_lookup(const char* name);
// The entity-pair operation on a model node's entity object; a batch run keeps no entity pairs,
// so there is nothing to do.
void node_pair_op(persistent_object* object, std::int32_t a, std::int32_t b);

// ---- Sides of planes (plane_sides.cpp) ------------------------------------------------------
// A plane is four doubles: its unit normal and its offset; the signed distance of a point x from
// it is normal . x + offset, positive in front of it. An entity is measured by its geometry: a
// point or line entity by its points, a kernel-backed entity that is no occurrence by the
// kernel's points of it farthest along the normal and against it.
// The side of a plane an entity lies on, with a tolerance t: in front when its nearest distance
// is above -t, else behind when its farthest distance is below t, else it meets the plane; a
// negative tolerance asks for a clear side. No geometry: the services read none of the entity.
constexpr std::int32_t PLANE_SIDE_FRONT = 1;
constexpr std::int32_t PLANE_SIDE_MEETS = 0;
constexpr std::int32_t PLANE_SIDE_BEHIND = -1;
constexpr std::int32_t PLANE_SIDE_NO_GEOMETRY = -2;
// The entity placed by the placement (16 doubles by rows, the last its divisor; null for none)
// against the plane.
std::int32_t entity_plane_classify(entity_tag entity, const double plane[4],
                                   const double* placement, double tolerance);
// The nearest and farthest signed distance of the placed entity; false without geometry.
bool entity_plane_distances(entity_tag entity, const double plane[4], const double* placement,
                            double* nearest, double* farthest);
// The plane through the origin whose normal is (a, b, c); false for a normal of no length.
bool plane_through_origin(double a, double b, double c, double plane[4]);
