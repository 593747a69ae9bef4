// The fixed texts of the feature system: the type names that nodes carry and the names under
// which its records and callbacks are kept. Every room that writes or compares one of them, and
// the model builder, reads it from here, so that writer and readers hold the same text. A type
// name is told apart from the others by its length, which is part of its name.
#pragma once

#include <cstdint>
#include <cstring>

struct fixed_text {
    const char* text;     // NUL-terminated
    std::int32_t length;  // characters without the terminator
};

// Type names of model nodes.
inline constexpr fixed_text type_name_t2{"DT", 2};
inline constexpr fixed_text type_name_t3{"TWN", 3};   // a partner node
inline constexpr fixed_text type_name_t4{"HEAD", 4};  // the head node of a group
inline constexpr fixed_text type_name_t4b{"COPY", 4};
inline constexpr fixed_text type_name_t5{"ELIST", 5};
inline constexpr fixed_text type_name_t6{"SUBSET", 6};  // a node checked for containment
inline constexpr fixed_text type_name_t7{"DATUMPT", 7};
inline constexpr fixed_text type_name_t8{"INSTANCE", 8};   // an instance of a pattern
inline constexpr fixed_text type_name_t9{"REFERENCE", 9};  // follows the node it refers to
inline constexpr fixed_text type_name_t10{"COORDSYSTM", 10};
inline constexpr fixed_text type_name_t11{"PATTERN_ROW", 11};  // patterns keep instance lists
inline constexpr fixed_text type_name_t12{"PATTERN_AXIS", 12};
inline constexpr fixed_text type_name_t13{"PATTERN_TABLE", 13};
inline constexpr fixed_text type_name_t14{"PATTERN_MEMBER", 14};
inline constexpr fixed_text type_name_t15{"PATTERN_DRIVING", 15};

// A fragment that the type names of the entity-list kinds contain.
inline constexpr fixed_text type_text_entity_list{"LIST", 4};
// A fragment that the type names of the pattern kinds contain.
inline constexpr fixed_text type_text_pattern{"PATTERN", 7};

// Names of the stored records of the nodes layer: the node record's class, its type-name text and
// the two kernel attributes on a node's identity.
inline constexpr fixed_text model_node_class_name{"model_node", 10};
inline constexpr fixed_text type_name_attribute_name{"type_name", 9};
inline constexpr fixed_text identity_back_link_name{"node_identity_node", 18};
inline constexpr fixed_text identity_value_name{"node_identity_value", 19};
inline constexpr fixed_text named_value_class_name{"named_value_item", 16};
// Names under which the nodes keep their routines with the shared model services.
inline constexpr fixed_text containment_check_name{"node_containment_check", 22};
inline constexpr fixed_text entity_pair_forward_name{"node_entity_pair_forward", 24};
inline constexpr fixed_text copy_remap_name{"node_copy_remap", 15};

// Type names of the placement: nodes placed by a frame, two kinds whose placement is not walked
// up the placement groups, and three kinds filled under the default placement.
inline constexpr fixed_text type_name_framed{"FRAME", 5};
inline constexpr fixed_text type_name_unwalked_a{"DATUMS", 6};
inline constexpr fixed_text type_name_unwalked_b{"CS", 2};
inline constexpr fixed_text type_name_default_matrix_a{"AXIS", 4};
inline constexpr fixed_text type_name_default_matrix_b{"CSYSTM", 6};
inline constexpr fixed_text type_name_default_matrix_c{"PLNE", 4};

constexpr bool fixed_text_consistent(fixed_text t) {
    std::int32_t length = 0;
    while (t.text[length] != '\0') ++length;
    return length == t.length;
}
inline constexpr fixed_text type_name_defaulted{"DEFAULTED_LENGTH", 16};  // a length with a default
static_assert(fixed_text_consistent(type_name_defaulted));
static_assert(fixed_text_consistent(type_name_t2) && fixed_text_consistent(type_name_t3) &&
                  fixed_text_consistent(type_name_t4) && fixed_text_consistent(type_name_t4b) &&
                  fixed_text_consistent(type_name_t5) && fixed_text_consistent(type_name_t6) &&
                  fixed_text_consistent(type_name_t7) && fixed_text_consistent(type_name_t8) &&
                  fixed_text_consistent(type_name_t9) && fixed_text_consistent(type_name_t10) &&
                  fixed_text_consistent(type_name_t11) && fixed_text_consistent(type_name_t12) &&
                  fixed_text_consistent(type_name_t13) && fixed_text_consistent(type_name_t14) &&
                  fixed_text_consistent(type_name_t15) &&
                  fixed_text_consistent(type_text_entity_list) &&
                  fixed_text_consistent(type_text_pattern) &&
                  fixed_text_consistent(model_node_class_name) &&
                  fixed_text_consistent(type_name_attribute_name) &&
                  fixed_text_consistent(identity_back_link_name) &&
                  fixed_text_consistent(identity_value_name) &&
                  fixed_text_consistent(containment_check_name) &&
                  fixed_text_consistent(entity_pair_forward_name) &&
                  fixed_text_consistent(copy_remap_name) &&
                  fixed_text_consistent(named_value_class_name),
              "a fixed text's length is part of its name");
static_assert(fixed_text_consistent(type_name_framed) &&
                  fixed_text_consistent(type_name_unwalked_a) &&
                  fixed_text_consistent(type_name_unwalked_b) &&
                  fixed_text_consistent(type_name_default_matrix_a) &&
                  fixed_text_consistent(type_name_default_matrix_b) &&
                  fixed_text_consistent(type_name_default_matrix_c),
              "a fixed text's length is part of its name");

// Whether a stored text is the fixed text as a whole: the lengths are compared first, so no byte
// past the end of a shorter text is read. A null text is no fixed text.
inline bool fixed_text_is(const char* stored, fixed_text wanted) {
    if (stored == nullptr) return false;
    const std::size_t wanted_length = static_cast<std::size_t>(wanted.length);
    return strnlen(stored, wanted_length + 1) == wanted_length &&
           std::memcmp(stored, wanted.text, wanted_length) == 0;
}

// Whether a stored text contains the fixed text; a null text contains none.
inline bool fixed_text_within(const char* stored, fixed_text wanted) {
    return stored != nullptr && std::strstr(stored, wanted.text) != nullptr;
}

// Fragments that the node predicates look for in type names, and the whole type names of the
// nodes whose link records name one-ended or two-ended links.
inline constexpr fixed_text type_text_c{"SKETCH", 6};
inline constexpr fixed_text type_text_d{"CURVE", 5};
inline constexpr fixed_text type_text_g{"POINT", 5};
inline constexpr fixed_text type_text_h{"SURF", 4};
inline constexpr fixed_text type_text_i{"CSYS", 4};
inline constexpr fixed_text type_name_link2_a{"EDGES", 5};
inline constexpr fixed_text type_name_link2_b{"CHAINED", 7};
inline constexpr fixed_text type_name_link1{"FACETS", 6};
static_assert(fixed_text_consistent(type_text_c) && fixed_text_consistent(type_text_d) &&
                  fixed_text_consistent(type_text_g) && fixed_text_consistent(type_text_h) &&
                  fixed_text_consistent(type_text_i) && fixed_text_consistent(type_name_link2_a) &&
                  fixed_text_consistent(type_name_link2_b) &&
                  fixed_text_consistent(type_name_link1),
              "a fixed text's length is part of its name");

// The type of a node whose part reference carries the node's own link, and the fragments of the
// types whose users clear their definition words when a relation record goes away.
inline constexpr fixed_text type_name_linked_part{"LINKED_PART", 11};
inline constexpr fixed_text type_text_clears_references{"REFERS", 6};
inline constexpr fixed_text type_text_clears_record{"RELATED", 7};
static_assert(fixed_text_consistent(type_name_linked_part) &&
                  fixed_text_consistent(type_text_clears_references) &&
                  fixed_text_consistent(type_text_clears_record),
              "a fixed text's length is part of its name");

// The fragments of the types whose identity, or group, is not looked for through the nodes they
// refer to.
inline constexpr fixed_text type_text_a{"OWNGROUP", 8};
inline constexpr fixed_text type_text_b{"OWNRESULT", 9};
static_assert(fixed_text_consistent(type_text_a) && fixed_text_consistent(type_text_b),
              "a fixed text's length is part of its name");

// Type names of the rebuild: nodes whose missing body is reset from their identity before a
// rebuild (the node itself, or the first node of the current group), and nodes whose body is
// cleared after a rebuild in creation context.
inline constexpr fixed_text type_name_t4e{"BODY", 4};
inline constexpr fixed_text type_name_t4f{"BASE", 4};
inline constexpr fixed_text type_name_t4g{"TOOL", 4};
static_assert(fixed_text_consistent(type_name_t4e) && fixed_text_consistent(type_name_t4f) &&
                  fixed_text_consistent(type_name_t4g),
              "a fixed text's length is part of its name");

// The type name of the features whose kind parameter (definition word 31) says whether they are
// simple: kinds 9 and 10 and those ending in 2 or 3 after the hundreds.
inline constexpr fixed_text type_name_t5l{"SHAPE", 5};
static_assert(fixed_text_consistent(type_name_t5l), "a fixed text's length is part of its name");

// The type name of the nodes that stand for a pair: a link into one names its slot through the
// child links of its end node.
inline constexpr fixed_text type_name_pair_node{"PAIRS", 5};
static_assert(fixed_text_consistent(type_name_pair_node),
              "a fixed text's length is part of its name");

// The rebuild with entity lists: the fragment of the types of its own kind, and the type whose
// failed result is named apart.
inline constexpr fixed_text type_text_tx9{"ROUNDING", 8};
inline constexpr fixed_text type_name_tn5j{"ROUND", 5};
// The type whose rebuilt entities' edges are brought into final form after the rebuild.
inline constexpr fixed_text type_name_tn5k{"EASED", 5};
static_assert(fixed_text_consistent(type_text_tx9) && fixed_text_consistent(type_name_tn5j) &&
                  fixed_text_consistent(type_name_tn5k),
              "a fixed text's length is part of its name");

// The name under which a definition record's copy remaps the one slot list its class gives.
inline constexpr fixed_text copy_remap_by_class_name{"definition_copy_remap_by_class_b", 32};
static_assert(fixed_text_consistent(copy_remap_by_class_name),
              "a fixed text's length is part of its name");

// The fragments of the types whose entities move their values with a rigid motion: a point with a
// direction and a frame (j), copied into the definition too (k); an axis (l), copied too (m).
inline constexpr fixed_text type_text_j{"DATUM_FRAME", 11};
inline constexpr fixed_text type_text_k{"FRAME_DEFINED", 13};
inline constexpr fixed_text type_text_l{"DATUM_AXIS", 10};
inline constexpr fixed_text type_text_m{"AXIS_DEFINED", 12};
static_assert(fixed_text_consistent(type_text_j) && fixed_text_consistent(type_text_k) &&
                  fixed_text_consistent(type_text_l) && fixed_text_consistent(type_text_m),
              "a fixed text's length is part of its name");

// The type names and fragments the collection of dependents tells nodes apart by: nodes placed
// relative to another (n), nodes that stand for the object they refer to when it is of the source
// type (o, t9b), nodes that stand for their reference when their class refers to another node (p);
// a wrapped target (t11b) with the wrappings (t8b) attached to its entity and the embossings
// (t8c, t2b) attached to its faces; imported nodes whose dependents are those of their entity
// (t6c) and users that bring their entity's dependents through one-ended (t6d) and two-ended
// (t6e) links; nodes of a shared entity update (t2c).
inline constexpr fixed_text type_text_n{"PLACING", 7};
inline constexpr fixed_text type_text_o{"ALIAS", 5};
inline constexpr fixed_text type_text_p{"FOLLOWER", 8};
inline constexpr fixed_text type_name_t9b{"ALIAS_SRC", 9};
inline constexpr fixed_text type_name_t11b{"WRAP_TARGET", 11};
inline constexpr fixed_text type_name_t8b{"WRAPPING", 8};
inline constexpr fixed_text type_name_t8c{"EMBOSSED", 8};
inline constexpr fixed_text type_name_t2b{"EM", 2};
inline constexpr fixed_text type_name_t6c{"IMPORT", 6};
inline constexpr fixed_text type_name_t6d{"COPIED", 6};
inline constexpr fixed_text type_name_t6e{"MERGED", 6};
inline constexpr fixed_text type_name_t2c{"SU", 2};
// The references of a node: the type whose reference stands for the base node it is placed on,
// and the text in a group's label that makes the group's references take its members too.
inline constexpr fixed_text type_name_based{"BASING", 6};
inline constexpr fixed_text label_text_all_members{"(ALL)", 5};
static_assert(fixed_text_consistent(type_text_n) && fixed_text_consistent(type_text_o) &&
                  fixed_text_consistent(type_text_p) && fixed_text_consistent(type_name_t9b) &&
                  fixed_text_consistent(type_name_t11b) && fixed_text_consistent(type_name_t8b) &&
                  fixed_text_consistent(type_name_t8c) && fixed_text_consistent(type_name_t2b) &&
                  fixed_text_consistent(type_name_t6c) && fixed_text_consistent(type_name_t6d) &&
                  fixed_text_consistent(type_name_t6e) && fixed_text_consistent(type_name_t2c) &&
                  fixed_text_consistent(type_name_based) &&
                  fixed_text_consistent(label_text_all_members),
              "a fixed text's length is part of its name");

// The fragment of the types whose nodes the model keeps in its list of outline nodes (the axis
// nodes of its next list are found by type_text_l).
inline constexpr fixed_text type_text_outline{"OUTLINE", 7};
static_assert(fixed_text_consistent(type_text_outline),
              "a fixed text's length is part of its name");

// The type of a curve feature (a profile swept along a direction or turned about an axis): the
// framed node, whose placement is its profile's frame. The fragments of the types of nodes whose
// entity keeps a point with a direction, or the four points of a box.
inline constexpr fixed_text type_name_curve_feature = type_name_framed;
inline constexpr fixed_text type_text_point_value{"PTVALUE", 7};
inline constexpr fixed_text type_text_box_value{"BOXVALUE", 8};
static_assert(fixed_text_consistent(type_name_curve_feature) &&
                  fixed_text_consistent(type_text_point_value) &&
                  fixed_text_consistent(type_text_box_value),
              "a fixed text's length is part of its name");

// The type of a base body made in its creation (its rebuild keeps the body it has), and the
// type of a combining feature that also acts on the other bodies of its first target's body.
inline constexpr fixed_text type_name_tn4b{"SOLO", 4};
inline constexpr fixed_text type_name_tn7c{"TARGETS", 7};
static_assert(fixed_text_consistent(type_name_tn4b) && fixed_text_consistent(type_name_tn7c),
              "a fixed text's length is part of its name");

// The multiple-instance body rebuild: the type of a referenced node whose kind parameter
// (definition word 32) says whether its tool is simple, the type whose result is checked as a
// tool body, and the fragments of the referenced types whose combination is guarded by a
// checkpoint and tried twice.
inline constexpr fixed_text type_name_tn5q{"STAMP", 5};
inline constexpr fixed_text type_name_tn5r{"DRILL", 5};
inline constexpr fixed_text type_text_tx13{"GUARDED", 7};
inline constexpr fixed_text type_text_tx14{"RETRIED", 7};
static_assert(fixed_text_consistent(type_name_tn5q) && fixed_text_consistent(type_name_tn5r) &&
                  fixed_text_consistent(type_text_tx13) && fixed_text_consistent(type_text_tx14),
              "a fixed text's length is part of its name");

// The result-body rebuild: the fragment and the type whose combination is tried again under a
// checkpoint when its first result is unusable, and the type whose result is checked as a tool
// body after its combination.
inline constexpr fixed_text type_text_tx10{"RETRY", 5};
inline constexpr fixed_text type_name_tn7d{"PROBING", 7};
inline constexpr fixed_text type_name_tn5o{"CHECK", 5};
static_assert(fixed_text_consistent(type_text_tx10) && fixed_text_consistent(type_name_tn7d) &&
                  fixed_text_consistent(type_name_tn5o),
              "a fixed text's length is part of its name");

// The reference check of plane features: the family every checked type begins with, the types
// that take a plane through the links of their parameter (a point, a tangent surface, a place
// on a face) and the types that refuse a plane reference (an angle, offsets). Each is compared
// over its own length, so a longer type of the family matches it too.
inline constexpr fixed_text type_text_plane_family{"DATPLN", 6};
inline constexpr fixed_text type_text_plane_through_point{"DATPLN_POINT", 12};
inline constexpr fixed_text type_text_plane_tangent{"DATPLN_TANGENT_S", 16};
inline constexpr fixed_text type_text_plane_on_face{"DATPLN_AT", 9};
inline constexpr fixed_text type_text_plane_angle{"DATPLN_ANGLE", 12};
inline constexpr fixed_text type_text_plane_offsets{"DATPLN_OFFSETS", 14};
static_assert(fixed_text_consistent(type_text_plane_family) &&
                  fixed_text_consistent(type_text_plane_through_point) &&
                  fixed_text_consistent(type_text_plane_tangent) &&
                  fixed_text_consistent(type_text_plane_on_face) &&
                  fixed_text_consistent(type_text_plane_angle) &&
                  fixed_text_consistent(type_text_plane_offsets),
              "a fixed text's length is part of its name");

// The end nodes of solid-feature reference links that take their identity from the link rather
// than from a body of their own: a type holding this fragment, or of this 6-character type with an
// end code from 8 to 10 and an empty first end slot.
inline constexpr fixed_text type_text_link_identity{"LINKEND", 7};
inline constexpr fixed_text type_name_link_identity{"LNKEND", 6};
static_assert(fixed_text_consistent(type_text_link_identity) &&
                  fixed_text_consistent(type_name_link_identity),
              "a fixed text's length is part of its name");

// The type of a combining feature whose combination the kernel is told is a named one (lettering
// cut into or raised on the part): its rebuilds add the naming option to the combination.
inline constexpr fixed_text type_name_name7{"LETTERS", 7};
static_assert(fixed_text_consistent(type_name_name7), "a fixed text's length is part of its name");

// The type of a combining feature whose body stands for the node's own entity: a first rebuild
// links the two as a pair instead of registering the part's body alone.
inline constexpr fixed_text type_name_tn5n{"INLAY", 5};
static_assert(fixed_text_consistent(type_name_tn5n), "a fixed text's length is part of its name");
// The result-body rebuild's registration of the node's former body with the session: a new node
// of the first type registers nothing; a rebuilt node of the second notes the body by whether
// every entity of it has an owning node.
inline constexpr fixed_text type_name_tn4j{"HOLD", 4};
inline constexpr fixed_text type_name_tn4k{"OWNS", 4};
static_assert(fixed_text_consistent(type_name_tn4j) && fixed_text_consistent(type_name_tn4k),
              "a fixed text's length is part of its name");
// The type of an edge blend node (a node of another type that reaches the blend is chamfered).
inline constexpr fixed_text type_name_blend{"BLEND", 5};
static_assert(fixed_text_consistent(type_name_blend), "a fixed text's length is part of its name");
// The type of an edge chamfer node.
inline constexpr fixed_text type_name_edge_chamfer{"EDGE_CHAMFER", 12};
static_assert(fixed_text_consistent(type_name_edge_chamfer),
              "a fixed text's length is part of its name");
// The result-body rebuild's own result: a rebuilt node of the first type lets its features'
// services release its former body; a new node of the second keeps a copy of its body and hands
// the original to its numbered item; one of the third always combines a copy of its body; one of
// the fourth without links of its own makes a replacement pair for its body; in a creation
// context one of the fifth swaps its body's pair with the current object's entity.
inline constexpr fixed_text type_name_tn4h{"HOOK", 4};
inline constexpr fixed_text type_name_tn4i{"KEEP", 4};
inline constexpr fixed_text type_name_tn8c{"COPYBODY", 8};
inline constexpr fixed_text type_name_tn4c{"TWIN", 4};
inline constexpr fixed_text type_name_tn5m{"SWAPS", 5};
static_assert(fixed_text_consistent(type_name_tn4h) && fixed_text_consistent(type_name_tn4i) &&
                  fixed_text_consistent(type_name_tn8c) && fixed_text_consistent(type_name_tn4c) &&
                  fixed_text_consistent(type_name_tn5m),
              "a fixed text's length is part of its name");
// The type of a new node whose entity is paired with the body entity of the current object.
inline constexpr fixed_text type_name_tn5p{"LINKS", 5};
static_assert(fixed_text_consistent(type_name_tn5p), "a fixed text's length is part of its name");
// The type of the nodes that stand for a group owner's body: a copy-keeping rebuild gives the
// numbered item of the node's entity the new body.
inline constexpr fixed_text type_name_fixed5{"OWNER", 5};
static_assert(fixed_text_consistent(type_name_fixed5), "a fixed text's length is part of its name");

// The types whose nodes the link matching treats apart: a node that keeps its definition's link
// list when the list runs empty, and a node that is not processed again when its links go.
inline constexpr fixed_text type_name_match_keeps_list{"KEEPS", 5};
inline constexpr fixed_text type_name_match_unrevisited{"UNSEEN", 6};
static_assert(fixed_text_consistent(type_name_match_keeps_list) &&
                  fixed_text_consistent(type_name_match_unrevisited),
              "a fixed text's length is part of its name");
// The type names of part nodes held in place by a placement mode (the mode is the row, from 1):
// their part reference keeps its fitted frame unless features are being edited.
inline constexpr fixed_text type_names_placement_mode[7] = {
    {"MATED", 5},  {"ALIGNED", 7}, {"INSERTED", 8}, {"ORIENTED", 8},
    {"OFFSET", 6}, {"TANGENT", 7}, {"DRAGGED", 7}};
static_assert(fixed_text_consistent(type_names_placement_mode[0]) &&
                  fixed_text_consistent(type_names_placement_mode[1]) &&
                  fixed_text_consistent(type_names_placement_mode[2]) &&
                  fixed_text_consistent(type_names_placement_mode[3]) &&
                  fixed_text_consistent(type_names_placement_mode[4]) &&
                  fixed_text_consistent(type_names_placement_mode[5]) &&
                  fixed_text_consistent(type_names_placement_mode[6]),
              "a fixed text's length is part of its name");
// The part references: the type of a node whose link end carries its curve in its entity word
// (and the prefix of its family), and the type whose end points are not ordered by the direction
// (and its family's prefix).
inline constexpr fixed_text type_name_curve_link{"CURVE_LINK", 10};
inline constexpr fixed_text type_prefix_curve_link{"CRVLINK", 7};
inline constexpr fixed_text type_name_unordered{"UNORDERED", 9};
inline constexpr fixed_text type_prefix_unordered{"FREEEND", 7};
static_assert(fixed_text_consistent(type_name_curve_link) &&
                  fixed_text_consistent(type_prefix_curve_link) &&
                  fixed_text_consistent(type_name_unordered) &&
                  fixed_text_consistent(type_prefix_unordered),
              "a fixed text's length is part of its name");
// The part transforms: the type names of part nodes, of nodes rebuilt before they move, of
// scaled lengths, of grouped nodes (their numbered item's group joins theirs), of list features
// that keep two direction and two point slots, of the two
// instance kinds and their source, of work-handle nodes and of converted nodes; the fragments of
// types that keep their own geometry, keep point and direction values, own other nodes, may not
// be moved with a group, depend on other nodes, and are the sources that refuse their dependents'
// group transforms.
inline constexpr fixed_text type_name_part{"PART", 4};
inline constexpr fixed_text type_name_rebuilt{"REBUILT", 7};
inline constexpr fixed_text type_name_scaled{"SCALED", 6};
inline constexpr fixed_text type_name_grouped{"GROUPED", 7};
inline constexpr fixed_text type_name_list2{"LIST2", 5};
inline constexpr fixed_text type_name_instance_a{"INSTANCE_A", 10};
inline constexpr fixed_text type_name_instance_b{"INSTANCE_B", 10};
inline constexpr fixed_text type_name_instance_source{"INST_SOURCE", 11};
inline constexpr fixed_text type_name_work_handle{"WORK_HANDLE", 11};
inline constexpr fixed_text type_name_converted{"CONVERTED", 9};
inline constexpr fixed_text type_text_own_geometry{"OWNGEOM", 7};
inline constexpr fixed_text type_text_values{"DATUM_", 6};
inline constexpr fixed_text type_text_owner{"OWNER", 5};
inline constexpr fixed_text type_text_refused{"NOMOVE", 6};
inline constexpr fixed_text type_text_dependent{"DEPENDENT", 9};
inline constexpr fixed_text type_text_refused_source{"FIXEDSRC", 8};
static_assert(
    fixed_text_consistent(type_name_part) && fixed_text_consistent(type_name_rebuilt) &&
        fixed_text_consistent(type_name_scaled) && fixed_text_consistent(type_name_grouped) &&
        fixed_text_consistent(type_name_list2) && fixed_text_consistent(type_name_instance_a) &&
        fixed_text_consistent(type_name_instance_b) &&
        fixed_text_consistent(type_name_instance_source) &&
        fixed_text_consistent(type_name_work_handle) &&
        fixed_text_consistent(type_name_converted) &&
        fixed_text_consistent(type_text_own_geometry) && fixed_text_consistent(type_text_values) &&
        fixed_text_consistent(type_text_owner) && fixed_text_consistent(type_text_refused) &&
        fixed_text_consistent(type_text_dependent) &&
        fixed_text_consistent(type_text_refused_source),
    "a fixed text's length is part of its name");
// The collectors of referenced nodes: the type of a node that refers only through its relation
// records, of a node that refers to the first node it owns, of nodes that refer through their
// handles and of nodes that refer to none; the fragment of the types that collect the links
// carrying relations.
inline constexpr fixed_text type_name_relations_only{"RELONLY", 7};
inline constexpr fixed_text type_name_owned_ref{"OWNEDREF", 8};
inline constexpr fixed_text type_name_handles{"HANDLES", 7};
inline constexpr fixed_text type_name_inert{"INERT", 5};
inline constexpr fixed_text type_text_link_collector{"RELLINKS", 8};
static_assert(fixed_text_consistent(type_name_relations_only) &&
                  fixed_text_consistent(type_name_owned_ref) &&
                  fixed_text_consistent(type_name_handles) &&
                  fixed_text_consistent(type_name_inert) &&
                  fixed_text_consistent(type_text_link_collector),
              "a fixed text's length is part of its name");
