// The model builder: turns a small text description of a model into a model archive, written
// through the system's own save path, so that the samples and the tests open models made the way
// the program's users make them.
//
// The description, one entity a line (blank lines and lines starting with '#' are skipped; the
// words are separated by blanks; angles are in degrees; every number must be finite):
//
//   point     LAYER COLOUR  x y z
//   line      LAYER COLOUR  x1 y1 z1  x2 y2 z2
//   arc       LAYER COLOUR  cx cy cz  radius  start end
//   circle    LAYER COLOUR  cx cy cz  radius
//   conic     LAYER COLOUR  KIND  cx cy cz  a b  rotation  start end
//   spline    LAYER COLOUR  order n  x y z w (n times)  knots (n + order of them)
//   piecewise LAYER COLOUR  n  t x y z tx ty tz (n times)
//   segments  LAYER COLOUR  n  value su sv eu ev (n times)
//   table     LAYER COLOUR  TEXT (1 to 14 times)
//   points    LAYER COLOUR  n  NAME x y z (n times)
//   marker    LAYER COLOUR  x y z [active]
//   text      LAYER COLOUR  x y  height angle  TEXT
//   dimension LAYER COLOUR  x1 y1  x2 y2  y  height  [TEXT]
//   symbol    LAYER COLOUR  NAME  x y  size angle  n  gx gy pen (n times)
//   place     FILE  angle  x y z  scale
//   box       LAYER COLOUR  x y z  dx dy dz
//   cylinder  LAYER COLOUR  x y z  ax ay az  radius height
//   edged     LAYER COLOUR  x y z  dx dy dz  (fillet r | chamfer d1 d2)  px py pz  (repeated)
//   sheet     LAYER COLOUR  uorder vorder nu nv  x y z (nu nv times)  knots (nu + uorder, then
//                           nv + vorder of them)
//   swept     LAYER COLOUR  dx dy dz  and then what a sheet line holds
//   sweep     LAYER COLOUR  n  x y z (n times)  dx dy dz  d1 d2
//   turn      LAYER COLOUR  n  x y z (n times)  px py pz  ax ay az  a1 a2
//   solid     LAYER COLOUR  swept  PROFILE  dx dy dz  d0 d1  [taper A]  [walls w1 w2]
//   solid     LAYER COLOUR  turned PROFILE  px py pz  ax ay az  a1 a2
//   solid     LAYER COLOUR  along  PROFILE  PATH
//   solid     LAYER COLOUR  tube   PATH  outer inner
//   solid     LAYER COLOUR  upto   PROFILE  dx dy dz  FEATURE  x y z
//   view      rx ry rz  ux uy uz
//   section   LAYER COLOUR  x y  xlow xhigh ylow yhigh
//   parameter NAME VALUE
//
//   version   N        (at most once: the archive is written at stored version N, 16 to 27 but
//                       not 23, the layout this system writes being the same for each; without
//                       it, at the current version)
//
// Any line may end with a word name=TEXT that gives the entity a name (TEXT: 1 to 132 characters
// without blanks).
//
// LAYER and COLOUR are whole numbers from 1 to 32767. An arc or circle has a positive radius and
// lies in the plane z = cz of its own frame; a circle is the arc from 0 to 360 degrees. A conic's
// KIND is ellipse (a and b its half axes), parabola (a its focal parameter; b is not read) or
// hyperbola (a and b its half axes); rotation turns its axes about z, and start and end are its
// parameter interval (start below end). A spline has an order from 2 to 25, at least `order`
// control points with positive weights w, and knots that never decrease; the first knot lies below
// the last. A piecewise curve has at least two vertices, each a parameter t (strictly increasing),
// a point and the tangent there; it is open (closure code 1).
//
// A segment entity holds segments, each a value and its start and end (u, v). A text table holds
// up to fourteen texts, one word each ("-" for an empty text). A named-points entity holds points
// named by a word of at most 32 characters. A point marker lies at a point; the one marked
// "active" owns the model's markers (at most one marker is active).
//
// Annotations lie in the plane of the model's x and y axes. A text is the rest of its line, blanks
// kept; '|' starts its next line; its height is positive and its angle turns its baseline. A
// dimension measures from (x1, y1) to (x2, y2) along x with its dimension line at y and its text
// (the measured length when none is given) of the height above the line's middle; it is attached
// to two points that the builder makes at the measured points. A symbol draws the stroke symbol
// NAME (at most 8 characters, upper-cased) from (x, y) over `size` along its angle; its n stroke
// words move (pen 0) or draw (pen 1) to the grid point (gx, gy), 0 to 127 each, the reference point
// at (64, 64) and the symbol's width 32 grid steps; the first line that names a symbol defines it.
//
// A place line places another model, the archive FILE, in this one: turned by the angle about z,
// scaled by the positive scale about its origin, then moved to (x, y, z). FILE is a base name (no
// directory): the model is looked for beside the archive being written, the way the program looks
// for placed models beside the placing model's file, and is loaded from there. A place line has no
// layer or colour; its name=TEXT names the placement.
//
// Arcs, circles and conics are placed in a frame entity (class 55) of their own, holding the world
// axes, which the builder makes beside them.
//
// The last four lines make bodies of the modelling kernel, each standing in the model as a kernel
// body entity (class 70) with entities for its faces and edges, and stored with the model's kernel
// data. A box has its corner at (x, y, z) and positive sizes along x, y and z. A cylinder stands
// on its base point along the axis (not zero) with a positive radius and height. A sheet is one
// B-spline face over its whole surface: orders from 2 to 25 in u and in v, at least as many poles
// as the order each way, the poles row by row in v with u fastest, and in each direction knots
// that never decrease, the first below the last, an end knot repeated at most the order times and
// an inner one at most the order less one. A swept body is the solid that such a sheet sweeps
// along the direction (dx, dy, dz), not zero: a solid with two B-spline faces. A model with
// bodies also gets the definition entities (three of class 52 and one of class 51) that the
// drawing session of a model with kernel data is set up from.
//
// A view line makes a sheet view (a view entity, class 60) that looks at the model with the unit
// vector (rx, ry, rz) to its right and (ux, uy, uz) up, at right angles; it has no layer or
// colour, and the bodies it shows are drawn as the copies its sections cut. A section line makes
// a cut annotation (class 202) of the last view line before it: one segment through the point
// (x, y) of the model's plan along x, drawn in a plan view of its own whose window (x from xlow to
// xhigh, y from ylow to yhigh; the point inside it) the section line's end strokes are set out
// from. The annotation is made as a user makes one, and its first build cuts the view's bodies
// along the plane through the segment. The annotation has the layer and colour of its line (the
// strokes of its section line take the plan's, the defaults). The builder marks
// the annotations' class as one that carries drawing properties while it makes them, since the
// annotation's partners are finished with the annotation's properties.
//
// A sweep or turn line makes a curve feature as the model makes one: the closed polygon of its n
// corners (at least 3) becomes line entities of the line's layer and colour, the profile of a
// feature node that the creation handler of curve features builds: swept along (dx, dy, dz), not
// zero, from the distance d1 to d2, or turned about the axis through (px, py, pz) along
// (ax, ay, az), not zero, from the angle a1 to a2 (degrees); the two values differ. Its body
// stands in the model as the other bodies do.
//
// A solid line makes a solid feature as the model makes one, by the creation handler of solid
// features, over curves named before it: PROFILE and PATH name the line, arc, conic, spline and
// piecewise entities described before the solid line with that name (name=TEXT), in the order
// described. A swept feature sweeps the profile along (dx, dy, dz), not zero, from the distance
// d0 to d1 (they differ); "taper A" leans its sides by A degrees, "walls w1 w2" makes it a thin
// wall offset from the profile by w1 on one side and w2 on the other. A turned feature turns the
// profile about the axis through (px, py, pz) along (ax, ay, az), not zero, from the angle a1 to
// a2 (degrees, they differ). An along feature sweeps the profile along the path, a tube is the
// ring of the outer and inner radius (the inner one 0 for a rod) along the path. An upto feature
// sweeps the profile along (dx, dy, dz), not zero, up to the face of the solid feature FEATURE
// (the name of an earlier solid line) that the point (x, y, z) lies on, and on beyond it by the
// diagonal of that feature's box, as the feature's regeneration extends it. Each stands in the
// model as the other bodies do; the name of a solid line names its body. A solid line whose
// feature cannot be made is refused with its line number, the feature's sub-kind and the code
// it failed with, and nothing is written.
//
// A hole line makes a block (corner and positive sizes, as a box) and drills holes into it, each
// made as the model makes a hole feature, by the creation handler of its body definition, and
// cut from the block as a cut feature is: eleven numbers a hole, its point (px, py, pz), its
// direction (dx, dy, dz), not zero, its diameter and depth (positive), its tip angle in degrees
// (above 0, at most 180: 180 is a flat bottom), and a counterbore's large diameter (above the
// diameter) and step depth (above 0, below the depth), or 0 and 0 for a hole with a cone tip
// only.
//
// An edged line makes a block (as a box) and rounds or cuts its straight edges in turn, each by
// an edge feature made as the model makes one and rebuilt by the rebuild of edge features: a
// fillet of a positive radius or a chamfer of two positive distances (the first along the edge's
// first face), each followed by a point on the edge; a point on no straight edge of the block as
// the earlier features left it, or a feature the kernel cannot make, refuses the build.
//
// A parameter line gives the model a named parameter, an item of its container with the value
// (finite); NAME is a letter or '_' and then letters, digits or '_', at most 31 characters, and
// names one parameter of the model only.
//
// A malformed line is refused with its line number and nothing is written: the whole description
// is read before the first entity is made, and the archive save never leaves a partial file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "curves/curves.h"
#include "entitydb/entity_classes.h"

constexpr std::int32_t BUILDER_TEXT_SUBTYPE = 1;
constexpr std::int32_t BUILDER_SYMBOL_SUBTYPE = 10;
constexpr std::int32_t BUILDER_LINEAR_DIMENSION = 1;
constexpr std::int32_t BUILDER_BODY_BOX = 1;
constexpr std::int32_t BUILDER_BODY_CYLINDER = 2;
constexpr std::int32_t BUILDER_BODY_SHEET = 3;
constexpr std::int32_t BUILDER_BODY_SWEPT = 4;
constexpr std::int32_t BUILDER_BODY_CUT = 5;
constexpr std::int32_t BUILDER_BODY_PROFILE_SWEEP = 6;  // a curve feature swept along a direction
constexpr std::int32_t BUILDER_BODY_PROFILE_TURN = 7;   // a curve feature turned about an axis
// Solid features over named curves: a profile swept along a direction, turned about an axis,
// swept along a path, a tube along a path, and a profile swept up to a face of an earlier one.
constexpr std::int32_t BUILDER_SOLID_SWEPT = 8;
constexpr std::int32_t BUILDER_SOLID_TURNED = 9;
constexpr std::int32_t BUILDER_SOLID_ALONG = 10;
constexpr std::int32_t BUILDER_SOLID_TUBE = 11;
constexpr std::int32_t BUILDER_SOLID_UP_TO = 12;
constexpr std::int32_t BUILDER_BODY_HOLES = 13;  // a block with holes made by hole features
// A block whose edges are blended and chamfered by edge features, each named by a point on it.
constexpr std::int32_t BUILDER_BODY_EDGED = 14;
// A box or a cylinder made at its place as a feature of a part and then moved with the part: the
// numbers are the turn about z (degrees), the move, then those of the box or the cylinder.
constexpr std::int32_t BUILDER_BODY_PART_BOX = 17;
constexpr std::int32_t BUILDER_BODY_PART_CYLINDER = 18;
constexpr std::int32_t BUILDER_PART_PLACEMENT_NUMBERS = 4;
// The numbers of one edge feature of an edged line: its kind (1 blend, 2 chamfer), the radius or
// the two distances (a blend's second is 0), and the point on the edge.
constexpr std::int32_t BUILDER_EDGE_NUMBERS = 6;
constexpr double BUILDER_EDGE_BLEND = 1.0;
constexpr double BUILDER_EDGE_CHAMFER = 2.0;
// The numbers of one hole of a hole line: point, direction, diameter, depth, tip angle, large
// diameter and step depth (both 0 for a hole with only a cone tip).
constexpr std::int32_t BUILDER_HOLE_NUMBERS = 11;
// The class word of a version line (no entity: its subtype is the stored version).
constexpr std::int32_t BUILDER_VERSION_LINE = -1;
constexpr std::int32_t BUILDER_VERSION_LOWEST = 16;
constexpr std::int32_t BUILDER_VERSION_HIGHEST = 27;
constexpr std::int32_t BUILDER_VERSION_REFUSED = 23;  // the header refuses it
// The class code of a parameter line (it makes no entity), and the longest parameter name.
constexpr std::int32_t BUILDER_PARAMETER_LINE = -2;
constexpr std::size_t BUILDER_PARAMETER_NAME_LIMIT = 31;

// One described entity: its class, subtype (the conic kind; the closure code of a piecewise
// curve; 1 for the active marker; the body kind), layer, colour and the numbers of its line in the
// order the kind stores them (see model_builder.cpp).
struct described_entity {
    std::int32_t class_code = 0;
    std::int32_t subtype = 0;
    std::int32_t layer = 0;
    std::int32_t colour = 0;
    std::int32_t order = 0;    // splines; a B-spline face's u order
    std::int32_t count = 0;    // control points of a spline, vertices of a piecewise curve, a
                               // B-spline face's poles along u
    std::int32_t v_order = 0;  // a B-spline face's v order and poles along v
    std::int32_t v_count = 0;
    std::vector<double> numbers;
    std::string name;                // empty: the entity has no name
    std::vector<std::string> texts;  // a table's texts, the names of named points, a placed file,
                                     // the curves and the earlier feature a solid feature names
    std::int32_t line = 0;           // of the description, from 1
};

struct description_error {
    std::int32_t line = 0;  // from 1
    std::string message;
};

// Reads a whole description; false with the first malformed line in *error.
bool model_description_parse(const std::string& text, std::vector<described_entity>* entities,
                             description_error* error);

// Makes the entities in a new model and saves it as the archive `path` (the library must be
// started: model_builder_start). Answers 0, or the code of the failure (nothing is then left at
// the path unless a file was there before). The model stays loaded, its container id in
// *model_out when that is given. A solid feature that cannot be made is refused with its line
// and its code in *refused (line 0 when no feature failed).
std::int32_t model_build(const std::vector<described_entity>& entities, const std::string& path,
                         std::uint32_t* model_out = nullptr, description_error* refused = nullptr);

// Saves a loaded model as the archive `path` at the stored version (16 to 28, not 23): the one
// writer of the layouts of older versions, whose layouts this system writes as the current one.
// Answers 0 or the code of the failure.
std::int32_t archive_save_at_version(std::uint32_t model, const std::string& path,
                                     std::int32_t version);

// Starts what the builder needs of the library, once.
void model_builder_start();
