// The resolution of the drawing: after an input was converted, every entity of list 1 of the
// neutral store (in model terms: references, groups, curves with their parameters, annotation
// blocks) is turned into the output entities of list 2 that the DXF writer writes. The front
// end's derived-entity pass (export/convert/derived.h) runs it: it asks for the handlers
// (derived_registrations_fill), runs the pre-pass (derived_prepass), resolves each entity through
// derived_entity_get, and ends with derived_postpass. Each handler has the derived_op form:
// (entity, slot, extra value, transform, target list, out) -> status, where the transform is a
// frame of twelve doubles (xgeo.h: R by rows and a translation, p' = R p + t) that the handler
// never changes; slot 0 resolves an entity once (the front end keeps its output), slot 1 again
// under another transform.
#pragma once

#include <cstdint>
#include <string>

#include "export/convert/derived.h"
#include "export/neutral/neutral.h"
#include "export/neutral/neutral_attrs.h"

// Clears the front end's registration table and installs the handler set of every class that
// has a handler: 2, 20, 30, 50, 60, 80, 90, 250, 260, 450, 600, 610, 620, 630, 640, 700, 703,
// 710.
std::int32_t resolve_handlers_register();
// The pre-pass: numbered names of the placed models (class 620) and their members, the one
// marked member set (class 610), the clone of a single model record (class 4) in list 2 and the
// placement of annotations into views. Returns the status of the clone.
std::int32_t resolve_names_prepare();
// Ends the pass: the settings cache, the name numbers and the DXF writer's kind counters are
// cleared so that the next input starts clean. (Blocks that handlers keep for the length of a
// pass go into the front end's scratch group, derived_scratch_group, which frees them.)
void resolve_release();

// The source's display word (with its colour code mapped for the drawing) onto the output, then
// its associated entity (resolve_associated); the combined status.
std::int32_t resolve_display_copy(neutral_entity* source, neutral_entity** output);
// The source's direct display word with its colour code mapped for the drawing onto the output
// (a source whose value word holds another value gives the word 0).
std::int32_t resolve_display_word_copy(const neutral_entity* source, neutral_entity* output);
// The first entity the source links to (nattr_links) is resolved once, and the output links to
// its result.
std::int32_t resolve_associated(neutral_entity* source, neutral_entity* output);

// The pass's own numbering of the blocks and texts that handlers name, from 1 in each pass.
std::int32_t resolve_block_number_next();
std::int32_t resolve_text_number_next();

// Handlers that only forward: the six-double record of class 2 is cloned into the target list;
// a compound reference (class 703) resolves its target; a layer group (class 640) resolves its
// members, the last one's output being its own.
std::int32_t resolve_clone(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                           const double* transform, std::int32_t target_list, neutral_entity** out);
std::int32_t resolve_reference(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                               const double* transform, std::int32_t target_list,
                               neutral_entity** out);
std::int32_t resolve_group(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                           const double* transform, std::int32_t target_list, neutral_entity** out);

// Points (class 20), lines (30) and circular arcs (50) keep their kind and are placed under the
// transform; an arc comes out in the form the drawing needs: its centre in the coordinates of
// its normal's own frame, the normal, the radius and its angles in degrees.
std::int32_t resolve_point(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                           const double* transform, std::int32_t target_list, neutral_entity** out);
std::int32_t resolve_line(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                          const double* transform, std::int32_t target_list, neutral_entity** out);
std::int32_t resolve_arc(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                         const double* transform, std::int32_t target_list, neutral_entity** out);

// Conics, piecewise curves and splines are sampled into polylines (class 391): a conic between
// its end parameters (a hyperbola's mapped through b tan p), a piecewise curve between its first
// and last vertex parameter, a spline over its whole range.
std::int32_t resolve_conic(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                           const double* transform, std::int32_t target_list, neutral_entity** out);
std::int32_t resolve_piecewise(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                               const double* transform, std::int32_t target_list,
                               neutral_entity** out);
std::int32_t resolve_spline(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                            const double* transform, std::int32_t target_list,
                            neutral_entity** out);
// The number of sample intervals of a neutral curve by its class: 1 for a point, 2 for a line,
// by the sweep for arcs and ellipses, 16 for other conics, by the vertex intervals of a piecewise
// curve and the knot steps of a spline (times the spline density parameter, one interval a step
// for a linear spline). A spline without a knot step gives -1; other classes leave *n.
std::int32_t curve_sample_count(const neutral_entity* curve, std::int32_t* n);
// The polyline of n + 1 samples of the curve from t0 to t1, placed under the transform, in the
// target list; -1 when the curve cannot be evaluated.
std::int32_t curve_polyline_sample(neutral_entity* curve, const double* transform, std::int32_t n,
                                   double t0, double t1, std::int32_t target_list,
                                   neutral_entity** out);
// A polyline (class 391) of the points placed under the transform, with the source's display
// word.
std::int32_t polyline_output_create(neutral_entity* source, const double* transform,
                                    const neutral_point* points, std::int32_t count,
                                    std::int32_t target_list, neutral_entity** out);

// ---- Composed content -------------------------------------------------------------------------
// An external definition (class 630) is resolved again under its own placement; a placed model
// (620) becomes the sheet's placement record (1404) with its scale record (1616) and kind text
// (1617); a member set (610) and a view (600) are copied for the drawing with their names made
// fit for it; a point marker (450) keeps its point and its frame's first two axes.
//
// The placement record of a placed model: m member outputs with their positions on the sheet
// (x and y of member i at positions[2i] and [2i + 1]), and the c resolved links of the placed
// model's own object; filed in the target list with the source record of the placed model. null in
// *out after a failure.
std::int32_t placement_record_create(neutral_entity* source, std::int32_t m,
                                     neutral_entity* const* member_outputs, const double* positions,
                                     std::int32_t c, neutral_entity* const* link_outputs,
                                     std::int32_t target_list, neutral_entity** out);
// The sheet's two sizes (class 1616) and its unit kind (class 1617), with the same source record.
std::int32_t scale_record_create(neutral_entity* source, double a, double b,
                                 std::int32_t target_list, neutral_entity** out);
std::int32_t kind_text_create(neutral_entity* source, std::int32_t kind, const char* text,
                              std::int32_t target_list, neutral_entity** out);
// The output's name (nattr_text element 1) from the source's: blanks, tabs and line ends cut at
// both ends, "@" made "$", every other character but letters, digits, "$", "-" and "_" made
// "_". A name that another source's name already became in this pass gets "_2", "_3", ... so
// that no two drawing names of the file are equal; the same source keeps its one name. A source
// without a name gives an empty one.
std::int32_t name_sanitize_copy(const neutral_entity* source, neutral_entity* output);
// The sanitised form of one text, without the uniqueness step.
std::string name_sanitized(const char* text);
// Forgets the names given in this pass (the pre-pass and the end of the pass call it).
void sanitized_names_reset();
// The name of a sheet's unit kind: codes 1 to 11, one text for every other code.
const char* unit_kind_text(std::int32_t code);
// Mode 1 (millimetre model and drawing) and mode 2 (inch model and drawing) take a sheet value
// into the drawing's unit; other modes return it unchanged.
double unit_value_convert(std::int32_t mode, double value);
// -1 when an odd number of the six components lie below the sign threshold, else 1.
double axis_sign_factor(const double* a, const double* b);

// ---- Annotation blocks
// --------------------------------------------------------------------------- An annotation (class
// 250) draws its items: text lines as texts, strokes as lines, arc strokes as arcs, item marks as
// arrowheads, ticks or inserts of the marker block; one of kind 6 is drawn as one block of its
// strokes with an insert. A dimension (class 260) that the drawing's dimension can show becomes a
// block of its graphics and a dimension record naming it; any other is drawn as an annotation. Only
// the annotation's frame places its items.
//
// The block of a named annotation (its strokes placed by the frame, nine doubles by rows) and
// its insert, which *out receives.
std::int32_t annotation_block_named(neutral_entity* annotation, const double* frame,
                                    std::int32_t target_list, neutral_entity** out);
// The drawing's text for a model text: "<B...>" a blank, "<Q...>", "<R...>", "<T...>" and
// "<V...>" groups converted in turn (after a blank unless the group starts the text), other
// "<...>" groups and two-character "$" keys by the markup key table, "%" as the drawing's literal
// percent; control characters become blanks.
std::string text_markup_convert(const std::string& text);
// Where a text of the given length (drawing units) along the rotation (degrees) starts and ends
// when the point is its left end, centre or right end (justification 0, 1, 2; others: left).
void text_alignment_points(const neutral_point& point, std::int32_t kind, double rotation,
                           double length, neutral_point* insertion, neutral_point* alignment);

// The handlers of the other classes, each resolving its class's entities into output entities.
std::int32_t resolve_annotation_a(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                                  const double* transform, std::int32_t target_list,
                                  neutral_entity** out);
std::int32_t resolve_annotation_b(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                                  const double* transform, std::int32_t target_list,
                                  neutral_entity** out);
std::int32_t resolve_point_marker(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                                  const double* transform, std::int32_t target_list,
                                  neutral_entity** out);
std::int32_t resolve_view_frame(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                                const double* transform, std::int32_t target_list,
                                neutral_entity** out);
std::int32_t resolve_member_set(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                                const double* transform, std::int32_t target_list,
                                neutral_entity** out);
std::int32_t resolve_placed_model(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                                  const double* transform, std::int32_t target_list,
                                  neutral_entity** out);
std::int32_t resolve_external_definition(neutral_entity* entity, std::int32_t slot,
                                         std::int32_t extra, const double* transform,
                                         std::int32_t target_list, neutral_entity** out);
std::int32_t resolve_kernel_face(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                                 const double* transform, std::int32_t target_list,
                                 neutral_entity** out);
// A faceted solid (class 700 with its facet set) is drawn as its facets: each facet polygon of
// each face becomes the drawing's faces of three or four corners (class 700 of the output), with
// the solid's display word. A solid that was not faceted draws nothing here.
std::int32_t resolve_solid_body(neutral_entity* entity, std::int32_t slot, std::int32_t extra,
                                const double* transform, std::int32_t target_list,
                                neutral_entity** out);
