// The converter of kernel faces: a compound entity of subtype 2 stands for one face of a
// modelling-kernel body. It becomes a face entity (class 710) with the face's values, periods,
// corners and parameter box, a surface entity made by the converter of the surface's family
// (the table in kernel_face.cpp), the surface's basis curves and the face's edges with their
// parameter-space curves, aligned over the surface's parameter box.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "export/neutral/neutral.h"

// The face of a kernel body as a face entity of class 710, its surface and edges; 3 for an entity
// whose model class is 70 (a face without a surface family) or negative, nothing made.
std::int32_t convert_kernel_face(entity_tag face, std::int32_t list_index, neutral_entity** out);

// The surface converters by family, each (face, list, slot) -> status; the surface entity is
// filed in the list and handed to the slot.
std::int32_t convert_kernel_surface_16(entity_tag face, std::int32_t list_index,
                                       neutral_entity** out);  // ruled: class 160
std::int32_t convert_kernel_surface_17(entity_tag face, std::int32_t list_index,
                                       neutral_entity** out);  // class 170
std::int32_t convert_kernel_surface_18(entity_tag face, std::int32_t list_index,
                                       neutral_entity** out);  // class 180
// Revolved: class 190, or 420 (with its two radii) for a torus unless the torus option is set.
std::int32_t convert_kernel_surface_19(entity_tag face, std::int32_t list_index,
                                       neutral_entity** out);
std::int32_t convert_kernel_surface_20(entity_tag face, std::int32_t list_index,
                                       neutral_entity** out);  // translational: class 200
// A plane: class 220, its base point and the surface at the four corners of the face's box.
// 5 when a substitute surface failed its check and the surface itself was used.
std::int32_t convert_kernel_surface_22(entity_tag face, std::int32_t list_index,
                                       neutral_entity** out);
// B-spline surfaces (class 430): the general one from the face's B-spline surface reader, the
// described one (family 43) from the model-data services.
std::int32_t convert_kernel_bspline_surface(entity_tag face, std::int32_t list_index,
                                            neutral_entity** out);
std::int32_t convert_kernel_bspline_surface_b(entity_tag face, std::int32_t list_index,
                                              neutral_entity** out);
// A surface on a frame: class 660; -4 (nothing filed) for a sense other than 0 and 1.
std::int32_t convert_kernel_frame_surface(entity_tag face, std::int32_t list_index,
                                          neutral_entity** out);

// The basis curves of the face's surface into the surface entity's nattr_sub_entities, each
// marked as owned; stops at the first failure.
std::int32_t face_sub_entities_convert(entity_tag face, std::int32_t list_index,
                                       neutral_entity* surface);
// The face's parameter box (unless the face entity has one; u and v exchanged for the families
// 17 and 18), its two words and its info record.
std::int32_t face_box_store(entity_tag face, neutral_entity* face_entity);
// A spline whose valid parameter range is neither from 0 nor to 1 is rebuilt over [0, 1]; the
// rebuilt spline replaces *curve. 0, or the reader's status.
std::int32_t spline_param_normalise(entity_tag* curve);

// The switches of the face converter: every face is written as a general B-spline surface
// (conversion_option_j, off by default); tori are written as revolved surfaces (class 190) when
// the parameter FACE_TORUS_PARAMETER is 1 (as class 420 when it is missing or 0).
constexpr const char* FACE_TORUS_PARAMETER = "torus_as_revolved";
std::int32_t face_bspline_option_get();
std::int32_t face_torus_option_get();

// The constants of the surface check: a face is checked while the export tolerance is above
// FACE_CHECK_FACTOR lengths (FACE_CHECK_LENGTH_INCH for a model in inches, else
// FACE_CHECK_LENGTH); a failed check is tried again at FACE_CHECK_RELAX times the tolerance, at
// most FACE_CHECK_TRIES times.
constexpr double FACE_CHECK_LENGTH = 1.0;        // a millimetre
constexpr double FACE_CHECK_LENGTH_INCH = 25.4;  // an inch, in millimetres
constexpr double FACE_CHECK_FACTOR = 1.0e-5;
constexpr double FACE_CHECK_RELAX = 10.0;
constexpr int FACE_CHECK_TRIES = 4;
// The middle of a parameter box: (low + high) times this.
constexpr double FACE_BOX_MIDDLE = 0.5;
// A spline's range end counts as 0 or 1 within this.
constexpr double SPLINE_RANGE_TOLERANCE = 1.0e-10;
// Statuses of the face converter.
constexpr std::int32_t FACE_NO_FAMILY = 3;         // the entity's model class is 70
constexpr std::int32_t FACE_SUBSTITUTE_SOFT = 5;   // the substitute surface failed its check
constexpr std::int32_t FACE_FRAME_BAD_SENSE = -4;  // a surface on a frame with another sense
