// The element layouts of the attributes of converted kernel faces: the face entity (class 710)
// with its edges (class 720), and the curve lists that the meshes of some surfaces read. The
// surface records, the parameter ranges and the basis curves are in solid_attrs.h and
// converter_attrs.h.
#pragma once

#include <cstdint>

#include "export/front/neutral_attrs.h"

// The edges of a face; per edge its curves in the face's parameter space (the edge's count is the
// element count of its nattr_target_refs).
inline constexpr attribute_descriptor nattr_edge_refs{NATTR_EDGE_REFS, sizeof(neutral_entity*)};
inline constexpr attribute_descriptor nattr_curve_list{NATTR_CURVE_LIST, sizeof(neutral_entity*)};
// The curves along each direction of a surface on a curve net (class 240).
inline constexpr attribute_descriptor nattr_curve_refs_a{NATTR_CURVE_REFS_A,
                                                         sizeof(neutral_entity*)};
inline constexpr attribute_descriptor nattr_curve_refs_b{NATTR_CURVE_REFS_B,
                                                         sizeof(neutral_entity*)};
