// Solid bodies of the modelling kernel on their way to the drawing: the class-700 body entity, its
// class-2530 topology companion (the body's items in four neutral groups, each face, edge and
// vertex converted by its geometry's converter), the faceting of the body into a class-2550 set
// of class-2551 faces and class-2552 strips, the face fit check that may run first, and the
// cutting of faces that close on themselves.
//
// Topology kinds are the kernel's (services/kernel/kernel.h): 5006 body, 5005 shell, 5004 face,
// 5003 loop, 5010 coedge, 5002 edge, 5001 vertex.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "export/neutral/neutral.h"

// ---- The front end's switches for solids
// ---------------------------------------------------------- Each is set through the front end's
// option table and stays until changed; all start off. The kernel-repair and spline-search options
// are the dispatcher's (export/run/dispatch.h).
std::int32_t face_prepare_option_get();    // cut the faces of a solid before its companion
std::int32_t topology_check_option_get();  // run the face fit check before the companion
std::int32_t solid_companion_flag_get();   // the companion names the model entity and body
void face_prepare_option_set(std::int32_t on);
void topology_check_option_set(std::int32_t on);
void solid_companion_flag_set(std::int32_t on);

// ---- The body converter -------------------------------------------------------------------------
// A compound entity of subtype 0 whose kernel body is a solid (5601): the class-700 entity is
// filed in the list and handed to *out; with the faceted solid mode its companion follows, with
// the facet mode its facets. A faceting that fails leaves the body and its companion (message
// 37201). Other bodies make nothing (0). A kernel error is reported and returned.
std::int32_t convert_solid_body(entity_tag entity, std::int32_t subtype, std::int32_t list_index,
                                neutral_entity** out);
// Facets the kernel body into a class-2550 set owned by the class-700 entity, retrying up to four
// times with coarser settings; 0, or the status of the last attempt (message 37201).
std::int32_t convert_solid_facets(std::int32_t body, neutral_entity* solid,
                                  std::int32_t list_index);
// The kernel options of one faceting attempt from the working settings: count, codes and values
// (0 or a new kernel real list, which the caller deletes). Answers a kernel status.
std::int32_t facet_options_build(std::int32_t* count, std::int32_t codes[9],
                                 std::int32_t values[9]);
// Message 37200 with the status and the face; the faceting forgets its face and strip counts.
void facet_error_report(std::int32_t status, const char* text, std::int32_t face);
// The position of the key among the values, or -1.
std::int32_t int_array_find(const std::int32_t* values, std::int32_t count, std::int32_t key);

// ---- The strip check ----------------------------------------------------------------------------
// 1 when a strip of n vertices (three doubles each) has a degenerate corner: a turn whose cosine
// lies within the tolerance of +-1, or a side of no length. The record then holds the offsets of
// the vertex where the test failed, of the next and of the previous vertex (three doubles per
// vertex). A triangle, and a strip of no vertices, always pass.
std::int32_t facet_strip_check(std::int32_t n, const double* vertices, std::int32_t record[3]);
std::int32_t facet_corner_degenerate(const double* a, const double* b, const double* c);

// ---- The topology companion ---------------------------------------------------------------------
// The four parallel kernel lists of a body's topology: kinds (integers), item tags (integers),
// sub-lists (tags of integer lists, or 0) and the tags to convert for the items (integers).
struct solid_topology_lists {
    std::int32_t kinds = 0;
    std::int32_t tags = 0;
    std::int32_t sub_lists = 0;
    std::int32_t entities = 0;
};
// Appends one entry per item of the kind in the body to each list; 0 or the first kernel status
// (reported; the lists keep what was appended).
std::int32_t kernel_items_of_kind_collect(std::int32_t body, std::int32_t kind,
                                          const solid_topology_lists& lists);
// What the converters of one body's items need to know: the model entity, the list and the
// body's companion (which keeps the largest approximation tolerance; null for none).
struct kernel_conversion_context {
    entity_tag entity = 0;
    std::int32_t list_index = 0;
    neutral_entity* companion = nullptr;
};
// The four groups of the companion, in item order: kinds, tags, sub-list groups (or 0) and the
// items' neutral entities (or the entity-list value of kinds that are not converted).
struct solid_topology_groups {
    neutral_group* kinds = nullptr;
    neutral_group* tags = nullptr;
    neutral_group* sub_lists = nullptr;
    neutral_group* entities = nullptr;
};
std::int32_t solid_topology_convert(const kernel_conversion_context& context,
                                    const solid_topology_lists& lists,
                                    solid_topology_groups* groups);
// Converts one kernel item through the converter of its geometry's kind (item and geometry as
// the converter asks); *out stays null when no converter applies.
std::int32_t kernel_item_convert(const kernel_conversion_context& context, std::int32_t item,
                                 std::int32_t geometry, neutral_entity** out);
// The neutral entity of the face whose coedge is being converted.
neutral_entity* kernel_item_partner();

// ---- The face fit check -------------------------------------------------------------------------
// Fits every face of the body with relaxing tolerances and records in the entity list, at the
// face's position in the tag list, the kernel entity that stands for it (the fitted face, or a
// copy of the face's surface); each fitted edge goes to the item list of the coedge it stems from.
// 0, 1 when edge counts did not match (message 37201), or a kernel status.
std::int32_t solid_topology_check(std::int32_t body, const solid_topology_lists& lists);

// ---- Cutting faces that close on themselves ----------------------------------------------------
// The face and its surface are given. face_prepare cuts in v, then in u, where the kernel says a
// cut is needed, and closes the operation; face_4004_prepare makes the one cut at v = 0 that a
// sphere's face needs. Both answer 0 or a kernel status.
std::int32_t face_prepare(std::int32_t geometry, std::int32_t face);
std::int32_t face_4004_prepare(std::int32_t geometry, std::int32_t face);
// 1 when the face's parameter box differs from box (u low, u high, v low, v high) in the
// direction (1: v, 0: u) by more than the box tolerance.
std::int32_t face_box_differs(std::int32_t face, std::int32_t direction, const double box[4]);
