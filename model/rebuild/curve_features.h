// Curve features: a profile of model curves swept along a direction or turned about an axis between
// two values. The words of their definition record, their kinds, and the geometry that is read
// from the definition without building the body.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// Words of a curve feature's definition (its own words, from 0): the offset value, the axis
// (point parameters 10-12 and direction parameters 13-15; word 13 the axis object of kinds 8 to
// 10), the direction parameters 16-18 (word 16 the axis object of the other kinds), the point and
// direction written back after a rebuild (21-23, 24-26), the two arrays, the parameter of the
// feature's kind (its variant: swept or turned, and how) and the side code.
constexpr std::int32_t CURVE_DEFINITION_OFFSET = 3;
constexpr std::int32_t CURVE_DEFINITION_AXIS_POINT = 10;
constexpr std::int32_t CURVE_DEFINITION_AXIS_DIRECTION = 13;
constexpr std::int32_t CURVE_DEFINITION_DIRECTION = 16;
constexpr std::int32_t CURVE_DEFINITION_WRITTEN_POINT = 21;
constexpr std::int32_t CURVE_DEFINITION_WRITTEN_DIRECTION = 24;
constexpr std::int32_t CURVE_DEFINITION_SWEEP_ITEMS = 29;
constexpr std::int32_t CURVE_DEFINITION_ENTRIES = 30;
constexpr std::int32_t CURVE_DEFINITION_VARIANT = 31;
constexpr std::int32_t CURVE_DEFINITION_SIDE = 32;
// Whether the items of each set of links are taken from the linked item's reference rows (1) or
// are the linked items themselves: the low half of the word for the profile links (set A), the
// high half for the direction reference (set B).
constexpr std::int32_t CURVE_DEFINITION_LINK_ROWS = 27;

// Kinds turned about an axis (8 to 10) keep their axis in words 10-15; the others their direction
// in words 16-18.
constexpr bool curve_kind_is_axial(std::int32_t kind) {
    return kind >= 8 && kind <= 10;
}

// Whether the link is a one-ended link that ends, with an empty slot, on a curve feature turned
// about an axis.
bool link_axis_end_test(const persistent_object* link);
// The point written back into the definition of the link's end node (three parameters, words
// 21-23, in kernel lengths; answered in model lengths), and its direction divided by its length;
// nothing when the link does not end on such an axis. *status is that of reading the direction.
void link_axis_point_get(persistent_object* const* link, double point[3], double direction[3],
                         std::int32_t* status);

// The axis of a curve feature from its axis reference: the axis object is definition word 13
// (kinds 8 to 10) or word 16. Without a parameter node there, the first curve linked to the
// node's entity handle by its direction reference runs from its end towards its start; with a
// parameter node, the axis its payload stands for (a line or a general curve by its two ends,
// anything else by its vector). Side codes 1 and 2 reverse the direction and take the start as
// the point, the others take the end. Where the reference gives no axis the stored direction
// (words 24-26, with the written-back point of words 21-23 for kinds 8 to 10) stands instead,
// and *status is that of reading it. The direction is of unit length unless it is too short to
// divide.
void extrude_axis_get(persistent_object* node, double point[3], double direction[3],
                      std::int32_t* status);

// ---- Rebuild of curve features.
// The profile service found the profile open; a rebuild turns that into a change of the body's
// kind when the body is a solid (an open profile makes a sheet), and takes it as it is for a
// sheet. A body of the other kind than before: a solid became a sheet, or a sheet a solid.
// Settles the profile service's answer by the body's kernel type: a solid's open profile becomes
// CURVE_BODY_SOLID_TO_SHEET, a sheet's becomes 0, and a sheet whose profile closes
// CURVE_BODY_SHEET_TO_SOLID. Other answers and types are left as they are.
void body_type_status_adjust(kernel_tag body, std::int32_t* status);

// ---- Linked items of curve features.
// A curve feature's link names an item that resolves to no object (the model is damaged).
// Rules of the gathering: every item (0), only items whose linked item has no reference rows (2)
// or only those of a linked item that has some (1).
constexpr std::int32_t CURVE_LINK_RULE_ANY = 0;
constexpr std::int32_t CURVE_LINK_RULE_WITH_ROWS = 1;
constexpr std::int32_t CURVE_LINK_RULE_WITHOUT_ROWS = 2;
// Whether the entity is a curve a profile is made of: a line, arc or spline that is no
// construction curve, or a conic.
bool entity_is_profile_curve(entity_tag entity);
// The items behind a curve feature's profile links (set A; none for kind 5) or its direction
// reference (set B), added once each to the kernel int list in *list (made when *list is 0):
// the linked items themselves, or, when the definition says so, the profile curves among the
// rows of the first linked item's reference. *found ends as the list's length (0 when the node is
// no curve feature, has no such link or the rule refuses the item) and *reference as the first
// linked item's first reference. An item that names no object is CURVE_LINKED_ITEM_MISSING.
void feature_link_items_get_a(persistent_object* node, std::int32_t rule, std::int32_t* found,
                              entity_tag* reference, std::int32_t* list);
void feature_link_items_get(persistent_object* node, std::int32_t rule, std::int32_t* found,
                            entity_tag* reference, std::int32_t* list);

// ---- Rebuild of curve features
// Why a rebuild fails: no direction of any length; the two values the same (swept, turned) or
// out of order (a tube's radii, other kinds); no candidate profile holds a linked curve; no
// profile curves; no direction reference where the kind sweeps along one; several candidate
// profiles and no reference to choose by.

// Words of the definition besides those above: the profile plane's point (three parameters,
// kernel lengths) and normal (three parameters), the two values and the chain order array.
constexpr std::int32_t CURVE_DEFINITION_PLANE_POINT = 4;
constexpr std::int32_t CURVE_DEFINITION_PLANE_NORMAL = 7;
constexpr std::int32_t CURVE_DEFINITION_FIRST_VALUE = 19;
constexpr std::int32_t CURVE_DEFINITION_SECOND_VALUE = 20;
constexpr std::int32_t CURVE_DEFINITION_CHAIN_ORDER = 28;

// The kinds of curve features: swept along a direction (1; up to a reference 2, between two
// references 3; each with an offset start, 101 to 103), swept along a path (4), a tube along a
// path (5) and turned about an axis (8; up to references 9 and 10).
constexpr std::int32_t CURVE_VARIANT_SWEPT = 1;
constexpr std::int32_t CURVE_VARIANT_SWEPT_UP_TO = 2;
constexpr std::int32_t CURVE_VARIANT_SWEPT_BETWEEN = 3;
constexpr std::int32_t CURVE_VARIANT_PATH = 4;
constexpr std::int32_t CURVE_VARIANT_TUBE = 5;
constexpr std::int32_t CURVE_VARIANT_TURNED = 8;
constexpr std::int32_t CURVE_VARIANT_OFFSET = 100;  // added to kinds 1 to 3 for their offset forms
constexpr bool curve_kind_is_swept(std::int32_t kind) {
    return (kind >= 1 && kind <= 3) || (kind >= 101 && kind <= 103);
}
constexpr bool curve_kind_is_up_to(std::int32_t kind) {
    return kind == 2 || kind == 3 || kind == 102 || kind == 103 || kind == 9 || kind == 10;
}

// Recomputes the body of a curve feature from its profile, direction or axis and values, hands it
// to the node in place of the old one and writes the values it settled back into the definition.
// *status 0, or the code of the failure; on every failure the node keeps its old body, and
// nothing the rebuild made is left in the kernel.
void curve_feature_rebuild(persistent_object* node, std::int32_t* status);
// What a rebuild made and gives up at its end: the candidate iteration is ended when it was
// started, the sweep path deleted when there is one, the work scopes closed then ended, each
// nonzero kernel object of the count deleted, and kernel option 16 switched on.
void rebuild_release(std::int32_t* sweep_data, std::int32_t count, const kernel_tag* objects);
// Kernel option 16 is switched off for a body whose first derived face (in the body's order) is
// a general surface rather than a swept or turned one.
void body_face_option_check(kernel_tag body);
// The profile's curves (count of them, m of which take part in the order) aligned in place with
// the order stored in the definition's chain order array (nothing when it is missing or empty);
// open is 1 for an open profile (whose order is not turned).
void profile_items_order(std::int32_t count, std::int32_t* items, std::int32_t m, std::int32_t open,
                         const persistent_object* array);
// The profile solved from its curves: a face bound to the closed profile when the old body is a
// solid (solid 0) and the profile closes, otherwise a chain. The three outputs are the profile's
// face (0 for a chain), its body and the tag list of its edges; *status 0 or the kernel's code.
void profile_solve_call(std::int32_t solid, std::int32_t closed, std::int32_t count,
                        const std::int32_t* items, std::int32_t* profile_entity,
                        std::int32_t* profile_body, std::int32_t* edges, std::int32_t* status);

// The frame of a curve feature as its geometry gives it without a build: the offset value x, the
// profile's point and normal, the axis point and direction, the direction, and the two values.
struct curve_frame {
    double offset;
    double profile_point[3];
    double profile_normal[3];
    double axis_point[3];
    double axis_direction[3];
    double direction[3];
    double first;
    double second;
};
// The frame of the curve feature from the caller's profile curves (count items; the reference,
// when nonzero, stands for the profile's plane where the profile yields no face), its direction
// reference and its values, with the rebuild's rules but no choice among candidates, no
// orientation by the side code, no up-to values, and nothing built. *profile_out is the solved
// profile's face (0 for none; its body is the caller's to delete), *sweep_out the path of kinds 4
// and 5 (the caller's to release with sweep_data_release), *axis_item the payload of the
// parameter node that stands for the axis (null when none). *status 0, or the code of the
// failure.
void curve_feature_geometry(persistent_object* node, entity_tag reference, std::int32_t count,
                            const std::int32_t* items, std::int32_t* profile_out,
                            curve_frame* frame, std::int32_t* sweep_out,
                            persistent_object** axis_item, std::int32_t* status);

// A curve feature of an older model whose axis is a parameter node takes it as three plain
// direction parameters: the node of the entity (through the model's node chain) has the
// direction written back by its last rebuild (words 24-26 for a turn, 21-23 otherwise) stored
// as the axis direction (words 13-15) or direction (words 16-18) in place of the parameter node,
// which leaves the links that use it and is deleted; its sweep start array is emptied, a marker
// pair (1, -1) takes the place of the entry after the counted entries of its word-30 array, and
// its side code becomes 2. *status 0 (also for an entity without such a node), or the status of
// reading the written-back direction.
void axis_parameter_node_convert(std::uint32_t entity, std::int32_t* status);

// ---- Nodes that depend on the items of curve features
// The objects related to the numbered item of each identity of the node, added once each to the
// object list.
void node_identity_objects_add(persistent_object* node, std::uint32_t* objects);
// The nodes behind a linked item's sub-links (mode 1: those of kind D, mode 2: of kind C; each
// sub-link's node of the node chain), each adding its identity objects to the object list.
void link_item_nodes_add(std::uint32_t item, std::int32_t mode, std::uint32_t* objects);
// For a curve feature whose handle has links of the set: *reference the first linked item's first
// reference (0 when none), and when it has one the nodes of the level's kind behind the
// reference's curve rows (three levels of sub-links) and the nodes it is attached to, with their
// identity objects, added to the object list. Other nodes leave *reference 0.
void link_reference_nodes_a(persistent_object* node, std::int32_t level, std::uint32_t* objects,
                            entity_tag* reference);
void link_reference_nodes_b(persistent_object* node, std::int32_t level, std::uint32_t* objects,
                            entity_tag* reference);
// The dependents of a curve feature's items of the set (those whose linked item has no reference
// rows): for each item the nodes behind its sub-links (D for the profile, C for the reference)
// and those it is attached to, with their identity objects, then the item's own node, added to
// the object list; an item without a node of its own joins the kernel int list *tag_list once
// (made when *tag_list is 0). A feature with any such item is brought up to date.
void link_items_dependents_a(persistent_object* node, std::int32_t* tag_list,
                             std::uint32_t* objects);
void link_items_dependents_b(persistent_object* node, std::int32_t* tag_list,
                             std::uint32_t* objects);
// For each curve feature among the objects related to the numbered item: the feature is brought
// up to date and its items of both sets (those whose linked item has no reference rows) are added
// once to the kernel int list *list (made when 0).
void numbered_item_link_items(const std::int32_t* number, std::int32_t* list);
