// Graphic definitions: named, reusable pieces of drawing (symbols) that placed-definition
// entities (class 10, subtype 0) show at their own position, orientation and scale. This header
// is the door to the definition table and its library files (graphic_definitions.cpp), the
// display streams that hold a definition's wireframe geometry (display_stream_format.h), the
// reader that plays them for picking (stream_reader.cpp), the playback accessors that stand in
// for live entity readers while a stream plays (stream_playback.cpp, declared in text_views.h
// where the display pipeline and the curve layer already reach them) and the writer that records
// an entity's display records (stream_writer.cpp).
//
// Every public routine takes its arguments by address, as the older libraries do; a definition's
// name travels as a definition_key.
#pragma once

#include <cstdint>
#include <vector>

#include "entitydb/entity_tag.h"
#include "runtime/counted.h"

// ---- Definition table ---------------------------------------------------------------------------
constexpr std::int32_t DEFINITION_NAME_SIZE = 32;
// A definition's name: its length and up to 32 characters, compared as unsigned bytes over the
// stored length (a name that is a prefix of a longer one sorts first).
struct definition_key {
    std::int32_t length;
    char name[DEFINITION_NAME_SIZE];
};

constexpr std::int32_t FACET_HEADER_WORDS = 16;
// The facet block of a definition: a prefix of the group count and the sixteen header words of
// the facet file (int32 each, native order), then the facet data: per group an int16 colour, an
// int16 group word, an int32 facet count n and n facets of 18 floats (three corners, then the
// three corner normals).
constexpr std::int32_t FACET_PREFIX_BYTES = 4 * (1 + FACET_HEADER_WORDS);  // 68
constexpr std::int32_t FACET_FLOATS = 18;

// One entry of the table. The table owns every block an entry points to (heap pool 1).
struct graphic_definition {
    double frame[9];   // the definition's 3x3 matrix, by rows
    double origin[3];  // its base point
    double extent[6];  // six further values of the record, kept whole
    double* points;    // point_count points of three doubles, or null
    std::int32_t stream1_length;
    std::uint8_t* stream1;  // first wireframe display stream, or null
    std::int32_t stream2_length;
    std::uint8_t* stream2;      // second wireframe display stream, or null
    std::int32_t facet_length;  // bytes of facet data behind the 68-byte prefix
    std::uint8_t* facets;       // FACET_PREFIX_BYTES + facet_length bytes, or null
    definition_key key;
    char key_end;  // 0: the name stays terminated after its 32 characters
    // 0 after creation and after a reset; 2 while loading and after a complete load; 1 after a
    // failed read or when a caller requires the entry.
    std::int32_t load_state;
    std::int32_t last_status;  // 1 after creation, then the status of the last load (0 loaded)
    std::int32_t point_count;
    std::int32_t tail_word;       // the record's last int16, sign-extended
    std::int32_t format_version;  // the label version of the library file it came from
    std::int32_t reference_count;
    std::int32_t marked;
};

// Statuses of the definition routines.
constexpr std::int32_t DEFINITION_NO_ENTRY = -122;  // no table entry could be made
constexpr std::int32_t DEFINITION_MISSING = 1;      // not in the table (facet load, walks)
constexpr std::int32_t DEFINITION_NO_STREAMS = 2;   // neither stream
constexpr std::int32_t FACETS_NOT_IN_TABLE = 6;     // facet header asked of a missing entry
constexpr std::int32_t FACET_FILE_MISSING = 7;
constexpr std::int32_t FACETS_NONE = 8;  // an empty facet file or no facet block
constexpr std::int32_t FACET_SINK_STOPPED = 10;

// The module-wide status of library reads and of the stream reader: 0, the last negative status
// of a file-layer call (-23 past the end), or a small positive code of the facet operations.
std::int32_t library_read_status_get();

// Reads the record of the definition named by *key from the unit's current position (the caller
// has positioned the unit and read the name): the two wireframe streams, the point list (label
// versions above 10), a word not kept, frame, origin, extent and tail word. Every length is
// checked against the bytes left in the file before anything is allocated. *more is set to 0
// when the first length word could not be read (the end of the library). Answers 0, a negative
// file status, or DEFINITION_NO_ENTRY.
std::int32_t load_graphic_definition(const std::int32_t* unit, const definition_key* key,
                                     std::int32_t* more);
graphic_definition* find_graphic_definition(const definition_key* key);
// A new entry (found again after the table is sorted), or null; the table grows by 16.
graphic_definition* add_graphic_definition(const definition_key* key);
// Finds or adds the entry and sets its load_state to 1.
graphic_definition* graphic_definition_require(const definition_key* key);
void remove_graphic_definition(const definition_key* key);
void graphic_definition_table_free();
void graphic_definition_states_reset();
std::int32_t graphic_definition_is_loaded(const definition_key* key);
std::int32_t graphic_definition_has_facets(const definition_key* key);
std::int32_t graphic_definition_has_stream2(const definition_key* key);
void graphic_definition_state_set(const definition_key* key, const std::int32_t* value);
std::int32_t graphic_definition_state_get(const definition_key* key);
void graphic_definition_frame_get(const definition_key* key, double frame_out[9],
                                  double origin_out[3]);
void graphic_definition_extent_get(const definition_key* key, double extent_out[6]);
void graphic_definition_tail_word_get(const definition_key* key, std::int32_t* out);
// point_count when loaded without error, else 0.
void graphic_definition_point_count_get(const definition_key* key, std::int32_t* out);
// Point *index (from 1); an index outside the list leaves the output alone.
void graphic_definition_point_get(const definition_key* key, const std::int32_t* index,
                                  double out[3]);
// The key at *position (from 1) of the sorted table; length 0 outside 1..count.
void graphic_definition_key_at(const std::int32_t* position, definition_key* out);
std::int32_t graphic_definition_count();
// Operation 1 adds one to the reference count, 2 takes one off, any other reads; the count after
// the change, 0 for a missing entry.
std::int32_t graphic_definition_reference(const definition_key* key, const std::int32_t* operation);
// Marks (flag nonzero) or unmarks the entry named by the file name; the entry or null.
graphic_definition* graphic_definition_mark(const std::int32_t* flag,
                                            const counted_string* file_name);
std::int32_t graphic_definition_is_marked(const counted_string* name);
// A key made from the current container's name; length 0 without a current container.
void current_model_definition_key(definition_key* out);
// The routine told after a save when a definition was marked since the last notice: it writes a
// nonzero answer when it has seen the change.
using definition_notice_fn = void (*)(std::int32_t* answer);
// The named byte setting that enables the notices, read when the table is created.
constexpr const char* DEFINITION_NOTICE_SETTING = "graphic_definition_notices";
void graphic_definition_notice();
void graphic_definition_notice_hook_set(definition_notice_fn routine);
// Every placed definition (class 10, subtype 0) of the current model lets go of its definition,
// which is removed when nobody uses it any more.
void release_model_definitions();

// The facet block of the entity's definition, loaded from the facet file beside the library when
// the table has none yet. *status: 0, FACET_FILE_MISSING, FACETS_NONE, DEFINITION_MISSING or a
// negative file status (the first failure; the close counts only when all else succeeded).
// Answers 0.
std::int32_t open_definition_library(const entity_tag* entity, std::int32_t* status);
// 1 when the last open_definition_library found no facets for its definition.
std::int32_t definition_facets_missing();
// The group count and the 16 header words of a loaded facet block; FACETS_NOT_IN_TABLE,
// FACETS_NONE, else 0.
std::int32_t definition_facet_header(const definition_key* key, std::int32_t* count_out,
                                     std::int32_t words_out[FACET_HEADER_WORDS]);
// The instance transform that shows the definition with the given scale, orientation (a 3x3
// matrix by rows) and position: rotation = scale x orientation x frame-transposed, translation =
// position - rotation x origin, scale negated for a mirrored placement. Answers 0.
std::int32_t instance_transform_of_definition(const definition_key* key, const double* scale,
                                              const double orientation[9], const double position[3],
                                              double transform_out[13]);

// The table's four entries that forward to the kernel-entity routines: the placed definitions of
// the current model that use a key get a reference, whether an entity's definition keys hold a
// key (0 or 1), the text of a message code, and whether a code is the one of a missing
// definition file.
void graphic_definition_placements_mark(const definition_key* key, const std::uint32_t* reference);
std::int32_t graphic_definition_entity_has_key(const entity_tag* entity, const definition_key* key);
void graphic_definition_message_text(const std::int32_t* code, counted_string* text_out);
std::int32_t graphic_definition_code_is_missing_file(const std::int32_t* code);

// ---- Library files ------------------------------------------------------------------------------
// A library file is a file label (its version is the format version of every record) followed by
// records, each its name (int32 length 1..32, then the characters) and the definition record.
// Opens the file, loads every record into the table and closes it. Answers 0, or the first
// negative status (a record cut short by the end of the file leaves the entries read before it).
std::int32_t definition_library_read(const counted_string* file_name);
// The directory that facet files are looked for in (a full path; empty: the working directory).
void definition_facet_directory_set(const char* directory);

// ---- Display stream reader and pick walk --------------------------------------------------------
// The byte reader over a stream or a facet block. It only reads the bytes it is pointed at, so a
// loaded stream can be played by any number of readers; its position and status live here.
struct stream_reader {
    const std::uint8_t* base;
    std::int32_t length;
    std::int32_t position;  // from 0
    std::int32_t status;    // 0, or -23 once a read would pass the length
};
// The module's reader, which the primitives below read with.
stream_reader& stream_reader_current();
void stream_reader_point(const std::uint8_t* bytes, std::int32_t length);
// Each reads at the position and advances it; a read that would pass the length sets the status
// to -23, leaves the position and reads nothing (the outputs are zeros).
const std::uint8_t* stream_current_ptr();
void stream_skip(const std::int32_t* count);
void stream_read_bytes(const std::int32_t* count, std::uint8_t* out);
void stream_read_int16s(const std::int32_t* count, std::int32_t* out);  // at most 20
void stream_read_int32s(const std::int32_t* count, std::int32_t* out);
void stream_read_floats(const std::int32_t* count, double* out);  // at most 20
void stream_read_floats_batched(double* out, const std::int32_t* count);
// Reads a pen and sets the display pipeline's pen (the override colour while the placed entity
// asks for it).
void stream_read_colour();

// A kernel primitive record of a stream pass, read after its opcode: false, with the reader's
// status -23 and nothing kept, when the stream ends inside it.
struct stream_primitive {
    std::int32_t line_type = 0;
    std::vector<std::int32_t> words;
    std::int32_t count = 0;  // of doubles, or of points from the polyline's line type on
    std::vector<double> geometry;
};
bool stream_primitive_read(stream_primitive* out);

// Hit outputs: flag and point, owned by the caller.
// Plays the definition under the placement: status 0, DEFINITION_MISSING or
// DEFINITION_NO_STREAMS. Both streams are walked when *both is 1.
void pick_definition_instance(const entity_tag* entity, const definition_key* key,
                              const double transform[13], const std::int32_t* both,
                              const std::int32_t* nested, std::int32_t* hit, double hit_point[3],
                              std::int32_t* status);
// Plays one stream of the given format version to its end under the current placement.
void pick_walk_display_stream(const std::int32_t* length, const std::uint8_t* bytes,
                              const std::int32_t* version, const std::int32_t* nested,
                              std::int32_t* hit, double hit_point[3]);
void pick_definition_points(const entity_tag* entity, const definition_key* key,
                            const double transform[13]);
// Every facet to the facet sink (FACETS_NOT_IN_TABLE, FACETS_NONE, FACET_SINK_STOPPED), and every
// facet hit-tested group by group (DEFINITION_MISSING, DEFINITION_NO_STREAMS for no facets).
void pick_definition_facets(const definition_key* key, const double transform[13],
                            std::int32_t* status);
void pick_definition_facets_b(const definition_key* key, const double transform[13],
                              std::int32_t* status);
// One nested-entity record, its opcode read.
void read_op71_record(const std::int32_t* nested, std::int32_t* hit, double hit_point[3]);
// Sets the placement state of a walk: the instance transform (R column by column, t, s) and the
// float matrix built from it; lengths scale by |s|.
void stream_placement_set(const double transform[13]);

// ---- Display stream writer ----------------------------------------------------------------------
// Writes the entity's display records to the unit; *status 1 when nothing was written, else 0 or
// the first failure, which stops the record (a record cut short is refused, never kept as good).
void write_entity_display_records(const std::int32_t* unit, const entity_tag* entity,
                                  std::int32_t* status);
void write_stream_bytes(const std::int32_t* count, const std::uint8_t* bytes);
void write_stream_int16s(const std::int32_t* count, const std::int32_t* values);
void write_stream_int32s(const std::int32_t* count, const std::int32_t* values);
void write_stream_floats(const std::int32_t* count, const double* values);
// The writer's status: 0, the first negative file status of the record, or
// STREAM_COUNT_TOO_LARGE for a count that does not fit the stream's int16.
std::int32_t stream_writer_status();
constexpr std::int32_t STREAM_COUNT_TOO_LARGE = -20001;
// A primitive the display pipeline recorded, in the kernel's lengths, by its kind:
// 1 a line from points[0] to points[1];
// 2 an arc about centre in the plane of normal, from the end of end_vectors[0] (centre to start)
//   to that of end_vectors[1] (centre to end) counter-clockwise about the normal; 3 the full
//   circle of radius |end_vectors[0]|;
// 4 (any kind not listed) an elliptical arc about centre with half axes sizes[0] along axes[0]
//   and sizes[1] along axes[1] (unit, square to each other), from points[0] to points[1]; 5 the
//   full ellipse;
// 6 a spline through the count points of spline_points (three doubles each, in their order).
struct geometry_record {
    double points[2][3];
    double centre[3];
    double normal[3];
    double end_vectors[2][3];
    double axes[2][3];
    double sizes[2];
    const double* spline_points;
};
constexpr std::int32_t GEOMETRY_LINE = 1;
constexpr std::int32_t GEOMETRY_ARC = 2;
constexpr std::int32_t GEOMETRY_CIRCLE = 3;
constexpr std::int32_t GEOMETRY_ELLIPSE_ARC = 4;
constexpr std::int32_t GEOMETRY_ELLIPSE = 5;
constexpr std::int32_t GEOMETRY_SPLINE = 6;
// Object kinds of the active view whose primitives become entities only while the display
// binds them, and of those the one the view slot's mode can keep out.
constexpr std::int32_t VIEW_OBJECT_BOUND = 1007;
constexpr std::int32_t VIEW_OBJECT_BOUND_B = 1009;
// Makes a model entity in the current model from a recorded primitive (lengths times the first
// unit factor): a line, an arc in a frame entity found or made for its plane, a spline, or an
// ellipse (conic subtype 2) in the frame of its axes. Nothing is made when the active view has an
// object of kind 1007 or 1009 and the display binds nothing (display_binding_flag_get 0), for
// kind 1007 while the active slot's mode query answers 1, for a degenerate primitive (an arc or
// ellipse without a plane or size, fewer than two spline points). A new entity takes the active
// view's binding in creation mode 1, the first property 4 for the two object kinds, and is handed
// to the shared services (mode 2) while the display records, else its tag is written to the
// display-list file. *made_out is the new entity, 0 when none was made.
void entity_from_geometry_record(const std::int32_t* point_count, const geometry_record* record,
                                 const std::int32_t* kind, const std::int32_t* object_kind,
                                 entity_tag* made_out);
// The pick aperture (a named setting, 0.001 when it is missing) and its setter (at least
// 0.0001).
void pick_aperture_size(double* out);
void pick_aperture_size_set(const double* size);
// Notes an entity whose definition's facets could not be loaded, with the status.
void missing_definition_note(const entity_tag* entity, const std::int32_t* status);
std::int32_t missing_definition_note_count();
// The display pipeline's recording state: the unit the primitives are recorded to and the
// writer's status.
void display_record_state_get(std::int32_t out[2]);
// The pick mode word: 0 while no pick runs; the pick layer sets it for the time it picks.
std::int32_t pick_mode_word_get();
void pick_mode_word_set(const std::int32_t* mode);
// A point and the unit direction there for picking: for a face entity (subtype 2) whose kernel
// surface is of a surface class, the point of the face's surface at the middle of its parameter
// box in model units and the face's normal, both placed for an occurrence; for any other entity
// the origin and (0, 0, 1).
void kernel_point_direction_get(const entity_tag* entity, double point_out[3],
                                double direction_out[3]);
