// Entity data access: the accessor layer through which the other subsystems read and write
// entity data (access/accessors.h), and what the rest of the system calls of the access modules.
//
// Until the range lists are built, the exporter's range test answers from an installed
// entity_access_source; the built-in one knows no range, and the tests install an in-memory
// source. Compound entities and the display attributes have their own door, access/compound.h.
//
// The second half of this header is what the entity database calls: the side records of compound
// entities, class-60 references, frame handles, the texts of entity types, container defaults,
// orphan processing, group walks and the start-up of the access modules.
#pragma once

#include <cstdint>

#include "access/accessors.h"
#include "access/entity_names.h"
#include "entitydb/entity_tag.h"

struct persistent_object;  // services/objstore/objstore_object.h

// Raised by range_exists_either_sense for a key entity of 0.
constexpr std::int32_t RANGE_KEY_MISSING = 1140009;

// True when a range exists between the entity and the key entity in either sense. A key of 0 is
// an error (RANGE_KEY_MISSING).
bool range_exists_either_sense(entity_tag entity, entity_tag key);
// The first data word of the entity's record, an occurrence resolved to its target: the kernel
// tag of a compound entity (access/compound.h), 0 for an entity that keeps none.
void entity_first_data_word_v(const entity_tag* entity, std::int32_t* word);
// Writes the kernel tag of a compound entity; an occurrence or an entity that keeps no data word
// is an internal error.
void entity_first_data_word_set(const entity_tag* entity, const std::int32_t* word);

// Where the range answers come from. The built-in source describes an entity without ranges; a
// source of another kind overrides what it knows.
class entity_access_source {
public:
    virtual ~entity_access_source() = default;
    virtual bool range_exists(entity_tag entity, entity_tag key);  // key is never 0 here
};

// Installs a source and returns the one it replaces; null puts the built-in source back. The
// caller keeps the source alive while it is installed.
entity_access_source* entity_access_source_install(entity_access_source* source);

// ---- What the occurrence model asks of annotations
// ------------------------------------------------ Whether a type-26 annotation stands for itself
// in the instances of its model (1) or follows its group (0).
std::uint8_t type26_entity_test(entity_tag tag);

// ---- Routines of the access modules that the accessors call -------------------------------------
// Frames and positions: the nine doubles of an entity's frame (two axes and their cross product),
// the orientation of the frame entity it is placed in, and its position.
void entity_frame_get_ref(const entity_tag* tag, double* frame_out);
void entity_frame_orientation_get(const entity_tag* tag, double* axes_out);
void entity_position_get(const entity_tag* tag, double* point_out);
// The entity's 3x3 orientation matrix (nine doubles, by rows).
void entity_orientation_matrix_get_ref(const entity_tag* tag, double* matrix_out);
// Property 2 (the colour) of an entity: the compound property flag of a class-70 entity.
void entity_property2_flag(const entity_tag* tag, std::int32_t* flag_out);
// Where new entities of the current context go: the current container's record, the store's open
// container when no container is current.
entity_tag entity_creation_context();
// A new entity of the class and subtype in the current context.
void entity_create_in_context(const std::int32_t* class_code, const std::int32_t* subtype,
                              entity_tag* out);
// A new line entity (class 3) from start to end in the current context: its two ends are the
// entity's row of six doubles.
void line_entity_create(const double* start, const double* end, entity_tag* out);
// Applies the session's current display pair of compound entities to a new compound entity
// (given by its word, entity_word_query).
void class70_apply_current_pair(std::int32_t word);
// Advances the cursor (0 starts) to the next complete entity of the class in the container; 0 at
// the end.
void class_iter_next(const std::uint32_t* container_id, const std::int32_t* class_code,
                     entity_tag* cursor);
// The active coordinate-system entity (class 45, subtype 1) of a container, and of the current
// container; 0 when none.
entity_tag class45_active_entity(std::uint32_t container_id);
entity_tag class45_current_entity();

// ---- Geometry of points, lines, arcs, conics and placed definitions ----------------------------
// Every argument by address; each answers 0. A proxy is read through its target and placed.
// The point of a class-2 entity.
std::int32_t entity_point_get_ref(const entity_tag* tag, double* point_out);
// Start and end of a line (six doubles).
std::int32_t line_endpoints_get(const entity_tag* tag, double* ends_out);
// Start and end angle of an arc.
std::int32_t arc_interval_get(const entity_tag* tag, double* interval_out);
// The arc block: start angle, end angle, centre (x, y, z) in the arc's own frame, radius.
std::int32_t entity_geometry_block_get_ref(const entity_tag* tag, double* block_out);
// The frame entity the entity is placed in; 0 when none.
std::int32_t entity_frame_handle_get_ref(const entity_tag* tag, entity_tag* handle_out);
// A point of the frame seen through the proxy (its placement applied).
std::int32_t point_transform_placed(const double* point, const entity_tag* proxy,
                                    const entity_tag* frame, double* out);
// Class and subtype of the entity a compound entity links to (its own when it links nowhere),
// and the third and fourth header words.
std::int32_t link_class_get(const entity_tag* tag, std::int32_t* class_out,
                            std::int32_t* subtype_out, std::int32_t* w2_out, std::int32_t* w3_out);
// The parameter interval of a conic, read from its target.
std::int32_t conic_interval_get(const entity_tag* tag, double* interval_out);
// The point of a placed definition of subtype 1, and the axes and point of its frame.
std::int32_t class10_point_get(const entity_tag* tag, double* point_out);
std::int32_t class10_frame_get(const entity_tag* tag, double* axes_out, double* point_out);
// The two points of a class-196 entity (six doubles).
std::int32_t class196_points_get(const entity_tag* tag, double* points_out);

// ==== Entity data access as the entity database calls it ======================================

// For an object of the class-70 side-record class, clears its side-record pointer.
void class70_side_record_clear(persistent_object* entity);
// The class-60 reference of the entity, handed to the occurrence visitors as their filter.
std::uint32_t class60_ref_get(std::uint32_t tag);
// The frame handle of an entity: read into the record's handle, or written.
struct entity_frame_request {
    std::uint32_t tag;
    std::uint32_t* handle_out;
};
void entity_frame_handle_get(entity_frame_request request);
void entity_frame_handle_set(std::uint32_t tag, std::uint32_t handle);
// The text that names an entity type (the last description of the type's chain in the entity
// type table) and the text that names a subtype of a type (the first description of the
// subtype's chain with a text); a fixed text for a type outside 0 to 255 and another for a type
// or subtype without a description.
const char* handler_chain_last(std::int32_t type);
const char* handler_chain_lookup(std::int32_t type, std::int32_t subtype);
// Told when the first hold of an entity changes (entity_set_status_bit2): the tag and the new
// setting.
void class70_status_hook(std::uint32_t tag, std::uint8_t on);

// ---- Container defaults --------------------------------------------------------------------
// The container's three default values for the key from its defaults table; without an entry
// for the key all three come from the general entry (0, -1, 0), and a value that is not set (-1
// or 2147483647) is taken from it; a missing or unset general value falls back on built-in
// defaults. Answers the third value.
std::int32_t keyed_triple_lookup(std::uint32_t container_id, std::int32_t key_a, std::int32_t key_b,
                                 std::int32_t key_c, std::int32_t* first_out,
                                 std::int32_t* second_out, std::int32_t* third_out);

// ---- Orphans collected in the current working set --------------------------------------------
// Processes, under its own guard, the entities collected in the current working set and clears
// the set. Called with code 69 and flag -69 when the application's node table is empty, else -68.
void pending_entities_process(std::int32_t code, std::int32_t flag);

// ---- Members of a group ---------------------------------------------------------------------
// Calls the callback for every entity reached through the two reference lists of a group.
using ref_tree_visit_fn = void (*)(std::uint32_t tag, void* user);
struct ref_tree_walk_request {
    std::uint32_t tag;  // the group
    ref_tree_visit_fn callback;
    void* user;
};
void ref_tree_walk(ref_tree_walk_request request);
void ref_tree_walk_b(ref_tree_walk_request request);

// ---- Frame entities ---------------------------------------------------------------------------
// A new frame entity at the point under the frame (a handle), visible when the flag is 1; its tag,
// or 0 when no frame entity can be made.
std::uint32_t frame_entity_create(const double* point, std::uint32_t frame, std::int32_t visible);

// ---- Start-up ---------------------------------------------------------------------------------
// The entity-access modules' start-up, once behind its own done flag: entity kinds registered,
// the attributes of the accessors defined, the flag words of the types loaded.
void modules_init_once();
// Fills the flag word of every type that the entity type table (entitydb/init.h) describes.
void entity_type_flags_load();
// The rule-text module's start-up, once behind its own done flag.
void rule_module_init();

// ==== Annotation records as the display pipeline reads them ===================================
// The text rows, items, pen blocks and parameter records of annotation and text entities that
// the graphics context reads (graphics/display/gcontext.h). Entities are passed by address; a
// proxy is read through its target. The item lists and the text items are kept in the block
// (access/annotation_text.cpp); until the pen blocks and parameter records are built their
// readers answer no pen blocks and values of 0.

// Items of kind 2, 3 or 4 (any other kind: kind 1).
void annotation_item_count(const entity_tag* entity, const std::int32_t* kind, std::int32_t* count);
// Font word, line alignment mode, justification code and line count of a text row (0 for a row
// the block does not have).
void annotation_font_read(const entity_tag* entity, const std::int32_t* row, std::int32_t* font);
void annotation_alignment_read(const entity_tag* entity, const std::int32_t* row,
                               std::int32_t* mode);
void text_justification_ints_get(const entity_tag* entity, const std::int32_t* row,
                                 std::int32_t* code);
void annotation_item_line_count(const entity_tag* entity, const std::int32_t* row,
                                std::int32_t* count);
// Line `index` (from 1) of the row's text: its length and characters (at most
// TEXT_ITEM_CAPACITY of graphics/display/gcontext.h, terminated when shorter); a line the text
// does not have is empty.
void annotation_item_text_get(const entity_tag* entity, const std::int32_t* row, std::int32_t index,
                              std::int32_t* length, char* characters);
// The ten text metrics of a text row (TEXT_METRICS_COUNT, gcontext.h), placed for a proxy; all 0
// for a row the block does not have.
void annotation_text_metrics_read(const entity_tag* entity, const std::int32_t* row,
                                  double out[10]);
// A text item appended to a block (an occurrence is refused): its words, its metrics and its
// lines, each terminated or TEXT_ITEM_CAPACITY characters long.
struct annotation_text_item {
    std::int32_t justification;
    std::int32_t font;
    std::int32_t alignment;
    double metrics[10];
};
void annotation_text_item_append(const entity_tag* block, const annotation_text_item* item,
                                 std::int32_t line_count, const char* const* lines);
// The block's text attribute record: words (frame mode, corner mode, frame colour, style and
// width class, three block words, the flag word) and doubles (line pitch factor, arc tolerance,
// three block values, symbol values 1 to 5, two further values). The reader answers 1, or 0 with
// every value 0 when the block has no record; the writer makes or replaces it.
constexpr std::int32_t ANNOTATION_TEXT_ATTR_INTS = 9;
constexpr std::int32_t ANNOTATION_TEXT_ATTR_REALS = 12;
std::int32_t annotation_text_attrs_read(const entity_tag* entity,
                                        std::int32_t ints[ANNOTATION_TEXT_ATTR_INTS],
                                        double reals[ANNOTATION_TEXT_ATTR_REALS]);
void annotation_text_attrs_put(const entity_tag* block,
                               const std::int32_t ints[ANNOTATION_TEXT_ATTR_INTS],
                               const double reals[ANNOTATION_TEXT_ATTR_REALS]);
// The six-pen and three-pen blocks (pen triples colour, style, width 1..3) and their row counts.
void annotation_pen_block_read(const entity_tag* entity, std::int32_t out[18]);
void annotation_pen3_block_read(const entity_tag* entity, std::int32_t out[9]);
std::int32_t annotation_pen_block_rows(const entity_tag* entity);
std::int32_t annotation_pen3_block_rows(const entity_tag* entity);
// Words of a row of the item attribute of kinds 1 (a), 2 (b) and 4 (c): a is the item code word,
// b the first bit field; the item code word of a kind-3 row.
void entity_row_bitfields_get_a(const entity_tag* entity, const std::int32_t* row, std::int32_t* a,
                                std::int32_t* b);
void entity_row_bitfields_get_b(const entity_tag* entity, const std::int32_t* row, std::int32_t* a,
                                std::int32_t* b);
void entity_row_bitfields_get_c(const entity_tag* entity, const std::int32_t* row, std::int32_t* a,
                                std::int32_t* b);
void entity_row_ints_get_d(const entity_tag* entity, const std::int32_t* row, std::int32_t* code);
// The annotation's packed frame block and its placed point, doubles placed for a proxy; both
// written in the layout of the annotation parameter records (graphics/display/gcontext.h).
void entity_packed_block_get_placed(const entity_tag* entity, std::int32_t* ints, double* reals);
void entity_reals_get_placed(const entity_tag* entity, double out[3]);
// The subtype readers of the annotation parameter records, one per subtype group: a to i fill
// the subtype parameters, the frame readers the frame parameters (frame_low: subtypes up to 2).
// clang-format off
enum class annotation_reader : std::int32_t {
    a, b, c, d, e, f, g, h, i,
    frame_6_7, frame_13_14, frame_16, frame_17, frame_18, frame_low
};
// clang-format on
void annotation_subtype_read(annotation_reader reader, const entity_tag* entity, std::int32_t* ints,
                             double* reals);
// The text parameters of a row: references and parameters.
void entity_text_params_get(const entity_tag* entity, const std::int32_t* row,
                            std::int32_t* references, double* parameters);
// 1 when the entity's handle gives an object.
std::int32_t entity_content_test(const entity_tag* entity);
