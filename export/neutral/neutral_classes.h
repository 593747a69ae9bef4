// The classes of neutral entities: the one home of these numbers, beside the neutral store
// (neutral.h) that keeps the entities. A simple converter makes a neutral entity whose class is ten
// times its model entity's class (the converters' neutral_of, which checks the ones named here
// against the model classes); the others are named here. The writer, the
// resolution pass and the derived-entity table dispatch on these numbers.
//
// neutral_class is a one-field type so that an inner routine taking a neutral class cannot be
// given a model class (entitydb/entity_classes.h) or a kernel kind by mistake. The store's own
// entry points keep their 32-bit words and take `.value`.
#pragma once

#include <cstdint>

#include "export/neutral/neutral.h"

struct neutral_class {
    std::int32_t value;
    friend constexpr bool operator==(neutral_class, neutral_class) = default;
};

// The store's creation, for a caller that holds the class as a neutral class.
[[nodiscard]] inline std::int32_t neutral_entity_create(neutral_class entity_class,
                                                      neutral_entity** out) {
    return neutral_entity_create(entity_class.value, out);
}

// ---- Of the simple converters -----------------------------------------------------------------
inline constexpr neutral_class NEUTRAL_POINT{20};
inline constexpr neutral_class NEUTRAL_LINE{30};
inline constexpr neutral_class NEUTRAL_ARC{50};
inline constexpr neutral_class NEUTRAL_SPLINE{90};
inline constexpr neutral_class NEUTRAL_NOTE{250};
inline constexpr neutral_class NEUTRAL_DIMENSION{260};
inline constexpr neutral_class NEUTRAL_FRAME{550};
inline constexpr neutral_class NEUTRAL_VIEW{600};
inline constexpr neutral_class NEUTRAL_MEMBER_SET{610};
inline constexpr neutral_class NEUTRAL_PLACED_MODEL{620};
inline constexpr neutral_class NEUTRAL_MEMBER_GROUP{640};
// 700: a kernel body, or an annotation's filled arrowhead; written as faces.
inline constexpr neutral_class NEUTRAL_SOLID{700};

// ---- Of the compound entity's faces and edges, and of annotation ------------------------------
inline constexpr neutral_class NEUTRAL_FACE{710};                // a kernel face (subtype 2)
inline constexpr neutral_class NEUTRAL_EDGE{720};                // a kernel edge drawn as a curve
inline constexpr neutral_class NEUTRAL_COMPOUND_REFERENCE{703};  // a compound edge (subtype 3)
inline constexpr neutral_class NEUTRAL_BLOCK{153};               // the block of an annotation
inline constexpr neutral_class NEUTRAL_SYMBOL_INSERT{631};
inline constexpr neutral_class NEUTRAL_TABLE_SET{281};           // the record of a model's tables
inline constexpr neutral_class NEUTRAL_TABLE{282};

// ---- Of the model's records and groups --------------------------------------------------------
inline constexpr neutral_class NEUTRAL_MODEL_UNITS{1};   // the model's unit code
inline constexpr neutral_class NEUTRAL_MODEL_EXTENT{2};  // the model's extent
inline constexpr neutral_class NEUTRAL_GROUP{150};
inline constexpr neutral_class NEUTRAL_REFERENCE_RECORD{632};

// ---- Of the kernel faces' surfaces ----------------------------------------------------------
// Kernel surface families 16 to 22 give ten times the family; a ruled surface of class 160 is
// evaluated as class 210 with its sense taken from its curves' frames, and a torus of class 420 as
// the surface of revolution of class 190 with its two radii.
inline constexpr neutral_class NEUTRAL_RULED_FACING{160};
inline constexpr neutral_class NEUTRAL_TURNED_LINE{170};  // a cone: a line turned about an axis
inline constexpr neutral_class NEUTRAL_TURNED_ARC{180};   // a sphere: an arc turned about an axis
inline constexpr neutral_class NEUTRAL_REVOLVED{190};
inline constexpr neutral_class NEUTRAL_TRANSLATED{200};
inline constexpr neutral_class NEUTRAL_RULED{210};
inline constexpr neutral_class NEUTRAL_FRAME_PLANE{220};  // a plane by its base point and corners
inline constexpr neutral_class NEUTRAL_REVOLVED_TORUS{420};
inline constexpr neutral_class NEUTRAL_BSPLINE_SURFACE{430};
inline constexpr neutral_class NEUTRAL_OFFSET_SURFACE{650};
inline constexpr neutral_class NEUTRAL_FRAME_SURFACE{660};  // a surface on a frame

// ---- Of the kernel's geometry -----------------------------------------------------------------
inline constexpr neutral_class NEUTRAL_BODY_COMPANION{2530};  // beside a faceted body
inline constexpr neutral_class NEUTRAL_FACET_SET{2550};
inline constexpr neutral_class NEUTRAL_FACET_FACE{2551};
inline constexpr neutral_class NEUTRAL_FACET_STRIP{2552};
inline constexpr neutral_class NEUTRAL_KERNEL_POINT{2620};
inline constexpr neutral_class NEUTRAL_KERNEL_LINE{2630};
inline constexpr neutral_class NEUTRAL_KERNEL_CIRCLE{2650};
inline constexpr neutral_class NEUTRAL_KERNEL_ELLIPSE{2660};
inline constexpr neutral_class NEUTRAL_KERNEL_SPCURVE{2670};  // a curve in a surface's parameters
inline constexpr neutral_class NEUTRAL_KERNEL_BCURVE{2690};
inline constexpr neutral_class NEUTRAL_CYLINDER{2760};
inline constexpr neutral_class NEUTRAL_CONE{2770};
inline constexpr neutral_class NEUTRAL_SPHERE{2780};
inline constexpr neutral_class NEUTRAL_REVOLUTION{2790};
inline constexpr neutral_class NEUTRAL_EXTRUSION{2800};
inline constexpr neutral_class NEUTRAL_TORUS{2920};
inline constexpr neutral_class NEUTRAL_PLANE{2960};
inline constexpr neutral_class NEUTRAL_SPLINE_SURFACE{2990};
