// The element layouts of the attributes of converted kernel faces: the face entity (class 710)
// with its edges (class 720), and the curve lists that the meshes of some surfaces read. The
// surface records, the parameter ranges and the basis curves are in solid_attrs.h and
// converter_attrs.h.
#pragma once

#include <cstdint>

#include "export/neutral/neutral_attrs.h"

// The edges of a face; per edge its curves in the face's parameter space (the edge's count is the
// element count of its nattr_target_refs).
inline constexpr attribute_descriptor nattr_edge_refs{NATTR_EDGE_REFS, sizeof(neutral_entity*)};
inline constexpr attribute_descriptor nattr_curve_list{NATTR_CURVE_LIST, sizeof(neutral_entity*)};
// The curves along each direction of a surface on a curve net (class 240).
inline constexpr attribute_descriptor nattr_curve_refs_a{NATTR_CURVE_REFS_A,
                                                         sizeof(neutral_entity*)};
inline constexpr attribute_descriptor nattr_curve_refs_b{NATTR_CURVE_REFS_B,
                                                         sizeof(neutral_entity*)};

// The face entity's own records: its kernel info (the face's value and second value, its sense,
// a zero word and the substitute flag), its two words (the kernel face and the family class it
// was converted as) and its info record (two zero words and the face's value).
struct neutral_kernel_info {  // nattr_kernel_info
    std::int16_t value, second, sense, zero, substitute;
};
struct neutral_face_words {  // nattr_face_words
    std::int32_t first, second;
};
struct neutral_face_info {  // nattr_face_info
    std::int16_t first, second;
    std::int32_t value;
};
// A surface on a frame (class 660): its frame by rows and its origin.
struct neutral_frame_matrix {  // nattr_frame_matrix
    double rows[9];
    double origin[3];
};
inline constexpr attribute_descriptor nattr_kernel_info{NATTR_KERNEL_INFO,
                                                        sizeof(neutral_kernel_info)};
inline constexpr attribute_descriptor nattr_face_words{NATTR_FACE_WORDS,
                                                       sizeof(neutral_face_words)};
inline constexpr attribute_descriptor nattr_face_info{NATTR_FACE_INFO, sizeof(neutral_face_info)};
inline constexpr attribute_descriptor nattr_frame_matrix{NATTR_FRAME_MATRIX,
                                                         sizeof(neutral_frame_matrix)};
