// Extents of entities by class: the class tables, the point accumulation under an extent matrix
// and the handlers of the entity classes that are not curves (curve_extents.cpp has those). The
// view fitting and the screen boxes of entities start here.
#include "graphics/display/extents.h"

#include <cmath>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "app/app.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

namespace {

// The extent handlers of the class table (1 to 28).
enum extent_handler : std::uint8_t {
    EX_NONE = 1,            // nothing; not included
    EX_POSITION = 2,        // the entity's position
    EX_CURVE = 3,           // by curve class
    EX_FRAME_BOX = 4,       // the eight corners of the stored box
    EX_ITEM_LIST_B = 6,     // the points of the second item list
    EX_ROTATED_RECT = 7,    // the rectangle of a glyph text
    EX_NONE_B = 8,          // nothing; not included
    EX_PLACED = 9,          // a placed definition: its point or its box
    EX_ITEM_LIST = 10,      // the points of the first item list
    EX_TEXT_BOX = 11,       // the corners of the text box
    EX_TWO_POINTS = 12,     // a value pair's two points
    EX_ITEM_POINT = 13,     // the entity's own point
    EX_KIND14 = 14,         // handled beyond the display
    EX_KERNEL_POINTS = 15,  // points of the kernel's items
    EX_BY_CLASS = 16,       // the grouped classes, by class
    EX_ASSUMED = 17,        // nothing added, but included
    EX_MEMBERS = 18,        // the members of a compound
    EX_POINT_PAIRS = 19,    // the referenced items' points, by pairs of rows
    EX_NONE_C = 20,         // nothing; not included
    EX_KIND21 = 21,         // handled beyond the display
    EX_OUTLINE = 22,        // outlines
    EX_COMPOUND_BOX = 23,   // the kernel body's box (subtype 0)
    EX_CORNERS = 24,        // the corner points of classes 196 and 197
    EX_LINKED_LINES = 25,   // the lines the referenced items link to
    EX_ARROW_ROWS = 26,     // the arrows of a planar record
    EX_AXIS_MARKER = 27,    // axes with arrows at an origin
    EX_KERNEL_BODY = 28,    // the eight corners of the kernel body's box
};

// The handlers of compound members (1 to 21).
enum member_handler : std::uint8_t {
    MEM_NONE = 1,
    MEM_POSITION = 2,
    MEM_CURVE = 3,
    MEM_FRAME_BOX = 4,
    MEM_ITEM_LIST_B = 6,
    MEM_ROTATED_RECT = 7,
    MEM_ITEM_LIST = 10,
    MEM_TEXT_BOX = 11,
    MEM_TWO_POINTS = 12,
    MEM_ITEM_POINT = 13,
    MEM_KIND14 = 14,
    MEM_KERNEL_POINTS = 15,
    MEM_BY_CLASS = 16,
    MEM_VIEW_WINDOW = 19,
    MEM_COMPOUND_BOX = 20,
    MEM_AXIS_MARKER = 21,
};

struct class_handler {
    model_class class_code;
    extent_handler handler;
    member_handler member;  // as a compound member (classes 1 to 99)
};

// Every class the system has, with its handler; a class not listed has no extent. Curves, points
// and symbols add their defining points; the containers and records that are not drawn add
// nothing; the records the kernel's services draw are counted without points.
constexpr class_handler CLASS_HANDLERS[] = {
    {CLASS_POINT, EX_POSITION, MEM_POSITION},
    {CLASS_LINE, EX_CURVE, MEM_CURVE},
    {CLASS_ARC, EX_CURVE, MEM_CURVE},
    {CLASS_CONIC, EX_CURVE, MEM_CURVE},
    {CLASS_SEGMENTS, EX_CURVE, MEM_CURVE},
    {CLASS_PIECEWISE, EX_CURVE, MEM_CURVE},
    {CLASS_SPLINE, EX_CURVE, MEM_CURVE},
    {CLASS_PLACED_DEFINITION, EX_PLACED, MEM_NONE},
    {CLASS_GLYPH_TEXT, EX_ROTATED_RECT, MEM_ROTATED_RECT},
    {CLASS_PROPERTY_RECORD, EX_ARROW_ROWS, MEM_NONE},
    {CLASS_GROUP, EX_MEMBERS, MEM_NONE},
    {CLASS_NOTE, EX_TEXT_BOX, MEM_TEXT_BOX},
    {CLASS_DIMENSION, EX_TEXT_BOX, MEM_TEXT_BOX},
    {CLASS_VALUE_PAIR, EX_TWO_POINTS, MEM_TWO_POINTS},
    {CLASS_KERNEL_DRAWN_A, EX_ASSUMED, MEM_NONE},
    {CLASS_KERNEL_DRAWN_B, EX_ASSUMED, MEM_NONE},
    {CLASS_KERNEL_DRAWN_C, EX_ASSUMED, MEM_NONE},
    {CLASS_KERNEL_DRAWN_D, EX_ASSUMED, MEM_NONE},
    {CLASS_DRAWN_GROUP, EX_MEMBERS, MEM_NONE},
    {CLASS_COORDINATE_SYSTEM, EX_AXIS_MARKER, MEM_AXIS_MARKER},
    {CLASS_SCREEN_BOX, EX_ASSUMED, MEM_NONE},
    {CLASS_VIEW, EX_NONE, MEM_VIEW_WINDOW},
    {CLASS_PLACED_MODEL, EX_FRAME_BOX, MEM_FRAME_BOX},
    {CLASS_INSTANCE, EX_FRAME_BOX, MEM_FRAME_BOX},
    {CLASS_MEMBER_GROUP, EX_MEMBERS, MEM_NONE},
    {CLASS_COMPOUND, EX_COMPOUND_BOX, MEM_COMPOUND_BOX},
    {CLASS_NESTED, EX_FRAME_BOX, MEM_FRAME_BOX},
    {CLASS_KERNEL_DRAWN_E, EX_ASSUMED, MEM_NONE},
    {CLASS_KERNEL_DRAWN_F, EX_ASSUMED, MEM_NONE},
    {CLASS_KERNEL_DRAWN_G, EX_ASSUMED, MEM_NONE},
    {CLASS_FEATURE_RECORD, EX_ASSUMED, MEM_NONE},
    {CLASS_ENTITY_LIST, EX_MEMBERS, MEM_NONE},
    {CLASS_FACET_BLOCK, EX_FRAME_BOX, MEM_NONE},
    {CLASS_FACET_SET, EX_ASSUMED, MEM_NONE},
    {CLASS_PROFILE, EX_OUTLINE, MEM_NONE},
    {CLASS_REFERENCE_SEGMENTS, EX_LINKED_LINES, MEM_NONE},
    {CLASS_SILHOUETTE_PAIR, EX_CORNERS, MEM_NONE},
    {CLASS_CORNER_OUTLINE, EX_CORNERS, MEM_NONE},
    {CLASS_MEMBER_CURVE, EX_CURVE, MEM_NONE},
    {CLASS_PARAMETRIC_CURVE, EX_CURVE, MEM_NONE},
};

struct extent_tables {
    std::uint8_t by_class[EXTENT_CLASS_TABLE_LAST + 1];
    std::uint8_t by_member[EXTENT_MEMBER_TABLE_LAST + 1];
};

constexpr extent_tables tables_build() {
    extent_tables t{};
    for (auto& h : t.by_class) h = EX_NONE;
    for (auto& h : t.by_member) h = MEM_NONE;
    for (const auto& row : CLASS_HANDLERS) {
        t.by_class[row.class_code.value] = row.handler;
        if (row.class_code.value <= EXTENT_MEMBER_TABLE_LAST)
            t.by_member[row.class_code.value] = row.member;
    }
    // The grouped classes: a sub-dispatch by class, as entities and as members.
    for (std::int32_t c = CLASS_GROUPED_FIRST.value; c <= CLASS_GROUPED_LAST.value; ++c)
        t.by_class[c] = t.by_member[c] = EX_BY_CLASS;
    for (std::int32_t c = CLASS_GROUPED_B_FIRST.value; c <= CLASS_GROUPED_B_LAST.value; ++c)
        t.by_class[c] = t.by_member[c] = EX_BY_CLASS;
    return t;
}
constexpr extent_tables EXTENT_TABLES = tables_build();

// The axis marker's fractions of its size along the axes and for its arrow heads, its size on a
// screen of the view (window units), and the size without a view word, over the matrix's w.
constexpr double MARKER_F1 = 0.0, MARKER_F2 = 0.5, MARKER_F3 = 1.0;
constexpr double MARKER_F4 = 0.8, MARKER_F5 = 1.0, MARKER_F6 = 0.2;
constexpr double MARKER_SCREEN_SIZE = 0.3;
constexpr double MARKER_PLAIN_SIZE = 1.0;
// The arrow of a planar record row, in screen lengths: back along the row's direction and out to
// each side.
constexpr double ARROW_BACK = 0.15;
constexpr double ARROW_SIDE = 0.05;
// Class 86 adds its point moved by this on all three axes; class 87 by its length times the
// factor.
constexpr double SYMBOL_OFFSET = 1.0;
constexpr double SYMBOL_LENGTH_FACTOR = 1.0;
// The view window of a compound member is scaled by this.
constexpr double VIEW_WINDOW_FACTOR = 1.0;
// The message of a position asked of a class that has none (eleven characters).
constexpr char NO_POSITION_TEXT[] = "NO POSITION";

bool placed_box_class(std::int32_t c) {
    return c >= CLASS_PLACED_BOX_FIRST.value && c <= CLASS_PLACED_BOX_LAST.value;
}

// A property of the entity (hidden, view-bound), 0 for a class that carries no properties.
std::int32_t property_of(entity_tag tag, std::int32_t (*get)(const entity_tag*)) {
    const std::int32_t c = entity_class_code(&tag);
    if ((entity_type_flag_word(c) & TYPE_FLAG_PROPERTY_CLASS) == 0) return 0;
    return get(&tag);
}

void add_point_warned(const double* point, const double* m, double* box, const char* what) {
    if (std::fabs(point[0]) > EXTENT_COORDINATE_LIMIT ||
        std::fabs(point[1]) > EXTENT_COORDINATE_LIMIT ||
        std::fabs(point[2]) > EXTENT_COORDINATE_LIMIT) {
        (void)msg_printf("%s (%g, %g, %g) lies beyond the coordinate limit\n", what, point[0],
                         point[1], point[2]);
        return;
    }
    const double x = point[0], y = point[1], z = point[2];
    double w = m[12] * x + m[13] * y + m[14] * z + m[15];
    if (w > EXTENT_W_LOWER && w < EXTENT_W_UPPER) w = EXTENT_SMALL_W;
    const double mapped[3] = {(m[0] * x + m[1] * y + m[2] * z + m[3]) / w,
                              (m[4] * x + m[5] * y + m[6] * z + m[7]) / w,
                              (m[8] * x + m[9] * y + m[10] * z + m[11]) / w};
    (void)box_extend_point(mapped, box);
}

// The caller's matrix composed with an orientation (axes one after another) applied first: the
// point x e1 + y e2 + z e3 is mapped by the caller's matrix; the orientation's origin is not
// applied.
void matrix_compose_axes(const double* m, const double* axes, double* out) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c)
            out[4 * r + c] = m[4 * r] * axes[3 * c] + m[4 * r + 1] * axes[3 * c + 1] +
                             m[4 * r + 2] * axes[3 * c + 2];
        out[4 * r + 3] = m[4 * r + 3];
    }
}

// x e1 + y e2 + z e3 with the axes one after another.
void along_axes(const double* axes, const double* local, double* out) {
    for (int c = 0; c < 3; ++c)
        out[c] = local[0] * axes[c] + local[1] * axes[3 + c] + local[2] * axes[6 + c];
}

// ---- The handlers ------------------------------------------------------------------------------

void add_position(const double* m, entity_tag tag, double* box) {
    double p[3] = {};
    const std::int32_t c = entity_class_code(&tag);
    if (c == CLASS_POINT.value) {
        (void)entity_point_get_ref(&tag, p);
    } else if (c == CLASS_PLACED_DEFINITION.value || placed_box_class(c)) {
        (void)class10_point_get(&tag, p);
    } else if (c == CLASS_COORDINATE_SYSTEM.value) {
        entity_position_get(&tag, p);
    } else {
        const std::int32_t mode = 1, length = sizeof NO_POSITION_TEXT - 1;
        stop_with_message(&mode, &length, NO_POSITION_TEXT, nullptr);
        return;
    }
    extent_box_add_point(p, m, box);
}

void add_corners(const double* corners, const double* m, double* box) {
    for (int k = 0; k < 8; ++k) extent_box_add_point(corners + 3 * k, m, box);
}

// A stored box is valid when every minimum lies at or below its maximum (an entity without a
// box reads an empty one).
bool corners_valid(const double* corners) {
    for (int axis = 0; axis < 3; ++axis)
        if (!(corners[21 + axis] <= corners[axis])) return false;
    return true;
}

void add_frame_box(const double* m, entity_tag tag, double* box) {
    entity_tag boxed = tag;
    std::int32_t c = 0, subtype = 0;
    entity_class_subtype_get(&tag, &c, &subtype);
    if (c == CLASS_COMPOUND.value && subtype == COMPOUND_CLASS_MEMBER)
        (void)entity_ref_attr_get_b(&tag, &boxed);
    double corners[24];
    for (std::int32_t read = 1; read <= EXTENT_FRAME_BOX_READS; ++read) {
        entity_box_get(boxed, corners);
        if (corners_valid(corners)) {
            add_corners(corners, m, box);
            return;
        }
    }
    report_warning(__FILE__, __LINE__, "entity %u has no valid box and is left out of the extent",
                   static_cast<unsigned>(tag));
}

void add_rotated_rectangle(const double* m, entity_tag tag, double* box) {
    // Its nine reals stand three to a row.
    if (entity_list_count_e(&tag) < 3) return;
    double rows[9] = {};
    for (std::int32_t row = 1; row <= 3; ++row)
        (void)entity_reals_get_at_b(&tag, &row, rows + 3 * (row - 1));
    const double z = rows[0], t = rows[2];
    const double u[2] = {std::cos(t), std::sin(t)};
    const double p[2] = {rows[5], rows[6]}, q[2] = {rows[7], rows[8]};
    const double a = (q[0] - p[0]) * u[0] + (q[1] - p[1]) * u[1];
    const double corner_a[2] = {p[0] + a * u[0], p[1] + a * u[1]};
    const double corner_b[2] = {p[0] + q[0] - corner_a[0], p[1] + q[1] - corner_a[1]};
    double axes[9], composed[16];
    entity_orientation_matrix_get_ref(&tag, axes);
    matrix_compose_axes(m, axes, composed);
    for (const double* corner : {p, corner_a, q, corner_b}) {
        const double point[3] = {corner[0], corner[1], z};
        extent_box_add_point(point, composed, box);
    }
}

void add_two_points(const double* m, entity_tag tag, double* box) {
    double points[6] = {};
    (void)class29_reals_get(&tag, points);
    extent_box_add_point(points, m, box);
    extent_box_add_point(points + 3, m, box);
}

// A placed definition: the eight corners of the box it keeps in its definition's terms, placed
// along the definition's axes about the insertion point; then the insertion point itself
// (mapped, not limited).
void add_placed_box(const double* m, entity_tag tag, double* box) {
    double axes[9] = {}, insertion[3] = {};
    (void)class10_frame_get(&tag, axes, insertion);
    double corners[24];
    entity_box_get(tag, corners);
    if (corners_valid(corners)) {
        // The definition's box in its own terms, placed along the axes: centre and half axes.
        double centre_local[3], record[12];
        for (int axis = 0; axis < 3; ++axis) {
            centre_local[axis] = 0.5 * (corners[axis] + corners[21 + axis]);
            const double half = 0.5 * (corners[axis] - corners[21 + axis]);
            for (int c = 0; c < 3; ++c) record[3 + 3 * axis + c] = half * axes[3 * axis + c];
        }
        along_axes(axes, centre_local, record);
        for (int c = 0; c < 3; ++c) record[c] += insertion[c];
        (void)oriented_box_extent_add(m, record, box);
    }
    double mapped[3];
    (void)point_transform_projective(insertion, m, mapped);
    (void)box_extend_point(mapped, box);
}

void add_placed(const double* m, entity_tag tag, std::int32_t subtype, double* box) {
    if (subtype == PLACED_DEFINITION_AT_POINT)
        add_position(m, tag, box);
    else
        add_placed_box(m, tag, box);
}

// The eight corners of the kernel body's box (minimum corner, maximum corner, scaled to the
// model); an entity without a kernel body adds nothing.
bool no_kernel_object(entity_tag tag) {
    const std::int32_t object = entity_kernel_tag(tag);
    return object == 0 || object == -1;
}

void add_kernel_box(const double* m, entity_tag tag, double* box,
                    void (*add)(const double*, const double*, double*)) {
    if (no_kernel_object(tag)) return;
    double corners_box[6];
    get_entity_box_scaled(tag, corners_box);
    for (int k = 0; k < 8; ++k) {
        const double corner[3] = {corners_box[(k & 1) != 0 ? 3 : 0],
                                  corners_box[(k & 2) != 0 ? 4 : 1],
                                  corners_box[(k & 4) != 0 ? 5 : 2]};
        add(corner, m, box);
    }
}

void add_compound_box(const double* m, entity_tag tag, double* box) {
    add_kernel_box(m, tag, box, extent_box_add_point);
}

void add_corner_points(const double* m, entity_tag tag, double* box) {
    if (entity_class_code(&tag) == CLASS_SILHOUETTE_PAIR.value) {
        double points[6] = {};
        (void)class196_points_get(&tag, points);
        extent_box_add_point(points, m, box);
        extent_box_add_point(points + 3, m, box);
        return;
    }
    // A point, a vector, then the four corner points.
    double g[18] = {};
    (void)class197_geometry_get(&tag, g);
    for (int k = 0; k < 4; ++k) extent_box_add_point(g + 6 + 3 * k, m, box);
}

void add_linked_lines(const double* m, entity_tag tag, double* box) {
    std::int32_t rows = 0;
    (void)entity_members_count(&tag, &rows);
    for (std::int32_t row = 1; row <= rows; ++row) {
        entity_tag item = 0, linked = 0;
        (void)entity_member_ref_at(&tag, &row, &item);
        if (item == 0) continue;
        const std::int32_t forward = 1;
        (void)entity_link_follow(&item, &linked, &forward);
        if (linked == 0 || entity_class_code(&linked) != CLASS_LINE.value) continue;
        double ends[6];
        (void)line_endpoints_get(&linked, ends);
        extent_box_add_point(ends, m, box);
        extent_box_add_point(ends + 3, m, box);
    }
}

void add_arrow_rows(const double* m, entity_tag tag, double* box) {
    std::int32_t rows = 0;
    (void)class14_item_count(&tag, &rows);
    if (rows <= 0) return;
    std::int32_t plane_ints[CLASS14_PLANE_INTS];
    double plane[12], plane_a[4], plane_b[2];
    (void)class14_plane_record_get(&tag, plane_ints, plane, plane_a, plane_b);
    for (std::int32_t row = 1; row <= rows; ++row) {
        entity_tag curve = 0;
        std::int32_t a = 0, b = 0, e = 0;
        double c = 0, d = 0, tip[2] = {}, direction[2] = {}, frame[12] = {};
        (void)class14_record_get(&tag, &row, &curve, &a, &b, &c, &d, tip, &e, direction, frame);
        double points[9];
        arrow_symbol_points(plane, tip, direction, points);
        for (int k = 0; k < 3; ++k) extent_box_add_point_b(points + 3 * k, m, box);
    }
}

void add_axis_marker(const double* m, entity_tag tag, std::int32_t view, double* box) {
    double frame[9], origin[3];
    frame_from_entity_right(tag, frame, origin);
    double size = 0.0;
    if (view != 0) {
        size = marker_size_get(view, MARKER_SCREEN_SIZE);
    } else {
        const double w = m[15] != 0.0 ? m[15] : 1.0;  // exact: a matrix without a w row
        size = MARKER_PLAIN_SIZE / w * display_pipeline_state().length_factor;
    }
    double points[24];
    axis_marker_points(origin, frame, frame + 3, size, points);
    extent_box_add_point_b(origin, m, box);
    extent_box_add_point_b(points + 3 * 2, m, box);  // the tip of the first axis (point 3)
    extent_box_add_point_b(points + 3 * 5, m, box);  // and of the second (point 6)
}

// Classes 85 to 99 by class: a shape symbol by its point and the point moved by a size along all
// three axes (a fixed size, or for the class after it its length times a factor); the other
// grouped classes by the points of the entities their reference rows name.
void add_by_class(const double* m, entity_tag tag, std::int32_t c, double* box) {
    constexpr std::int32_t SYMBOL = CLASS_SHAPE_SYMBOL.value, SIZED_SYMBOL = SYMBOL + 1;
    double p[3] = {};
    if (c == SYMBOL || c == SIZED_SYMBOL) {
        (void)entity_point_get_ref(&tag, p);
        double offset = SYMBOL_OFFSET;
        if (c == SIZED_SYMBOL) {
            double values[3] = {};  // its length first
            const std::int32_t row = 1;
            if (entity_list_count_e(&tag) >= row) (void)entity_reals_get_at_b(&tag, &row, values);
            offset = values[0] * SYMBOL_LENGTH_FACTOR;
        }
        extent_box_add_point(p, m, box);
        const double moved[3] = {p[0] + offset, p[1] + offset, p[2] + offset};
        extent_box_add_point(moved, m, box);
        return;
    }
    std::int32_t rows = 0;
    (void)entity_members_count(&tag, &rows);
    for (std::int32_t row = 1; row <= rows; ++row) {
        entity_tag item = 0;
        (void)entity_member_ref_at(&tag, &row, &item);
        if (item != 0 && entity_point_get_ref(&item, p) == 0) extent_box_add_point(p, m, box);
    }
}

// The outline of a profile: its vertex rows about its base point, arcs by their end points and
// middles; any other outline its two referenced curves and two pairs of points.
void add_outline(const double* m, entity_tag tag, double* box) {
    double axes[9], composed[16];
    entity_orientation_matrix_get_ref(&tag, axes);
    matrix_compose_axes(m, axes, composed);
    // The profile keeps its base point in its first point row and its vertex rows after it,
    // each a 2D offset and a flag (a nonzero flag marks an arc's centre).
    double base[3] = {};
    entity_position_get(&tag, base);
    const std::int32_t rows = entity_list_count_e(&tag) - 1;
    if (rows < 1) return;
    const auto row_of = [&](std::int32_t row, double* point, std::int32_t* flag) {
        double values[3] = {};
        const std::int32_t stored = row + 1;
        (void)entity_reals_get_at_b(&tag, &stored, values);
        point[0] = base[0] + values[0];
        point[1] = base[1] + values[1];
        point[2] = base[2];
        *flag = static_cast<std::int32_t>(values[2]);
    };
    double previous[3], centre[3] = {};
    std::int32_t flag = 0, arc_flag = 0;
    bool in_arc = false;
    row_of(1, previous, &flag);
    constexpr double FULL = 6.283185307179586;
    for (std::int32_t row = 2; row <= rows; ++row) {
        double point[3];
        row_of(row, point, &flag);
        if (flag != 0) {
            for (int c = 0; c < 3; ++c) centre[c] = point[c];
            arc_flag = flag;
            in_arc = true;
            continue;
        }
        extent_box_add_point(previous, composed, box);
        if (in_arc) {
            const double radius = std::hypot(point[0] - centre[0], point[1] - centre[1]);
            double end_angle = 0.0, start_angle = 0.0;
            const double ey = point[1] - centre[1], ex = point[0] - centre[0];
            const double sy = previous[1] - centre[1], sx = previous[0] - centre[0];
            (void)angle_of_vector_2d(&ey, &ex, &end_angle);
            (void)angle_of_vector_2d(&sy, &sx, &start_angle);
            double from = start_angle, to = end_angle;
            if (arc_flag == 1) {
                from = end_angle;
                to = start_angle;
            }
            if (to <= from) to += FULL;
            const double middle = 0.5 * (from + to);
            const double mid[3] = {centre[0] + radius * std::cos(middle),
                                   centre[1] + radius * std::sin(middle), base[2]};
            extent_box_add_point(mid, composed, box);
            in_arc = false;
        }
        for (int c = 0; c < 3; ++c) previous[c] = point[c];
    }
    extent_box_add_point(previous, composed, box);
}

// The window of the view a compound is bound to, moved by the view's translation.
void add_view_window(entity_tag compound, double* box) {
    if (property_of(compound, entity_property_get_c) != 1) return;
    entity_tag view = 0;
    (void)entity_ref_attr_get(&compound, &view);
    if (view == 0) return;
    for (std::int32_t slot = 1; slot <= VIEW_SLOT_COUNT; ++slot) {
        std::int32_t binding = 0;
        view_get_binding(&slot, &binding);
        if (binding != static_cast<std::int32_t>(view)) continue;
        double window[4], t[3];
        view_get_window(&slot, window);
        view_get_translation(&slot, t);
        const double k = VIEW_WINDOW_FACTOR;
        const double low[3] = {(window[0] - t[0]) * k, (window[2] - t[1]) * k, -t[2]};
        const double high[3] = {(window[1] - t[0]) * k, (window[3] - t[1]) * k, -t[2]};
        (void)box_extend_point(low, box);
        (void)box_extend_point(high, box);
        return;
    }
}

// A text line that shows nothing: at most two characters, each an end of text, a line feed or a
// return.
bool line_is_blank(const char* characters, std::int32_t length) {
    if (length > 2) return false;
    for (std::int32_t k = 0; k < length; ++k)
        if (characters[k] != '\x03' && characters[k] != '\n' && characters[k] != '\r')
            return false;
    return true;
}

// The text box of an annotation: the corners of the box of each of its text items (the ones that
// picking tests), in the plane of the annotation's frame at the depth of its placed values. When a
// corner lies outside the accepted text range the entity adds nothing. Answers included.
std::int32_t add_text_box(const double* m, entity_tag tag, double* box) {
    if (annotation_text_is_blank(&tag)) return 0;
    const std::int32_t text_kind = 3;
    std::int32_t items = 0;
    annotation_item_count(&tag, &text_kind, &items);
    if (items < 1) return 0;
    std::vector<double> corners(8 * static_cast<std::size_t>(items));
    for (std::int32_t row = 1; row <= items; ++row) {
        double metrics[TEXT_METRICS_COUNT];
        annotation_text_metrics_read(&tag, &row, metrics);
        double* item_corners = corners.data() + 8 * (row - 1);
        text_metrics_box_corners(metrics, item_corners);
        for (int k = 0; k < 8; ++k)
            if (!(item_corners[k] > EXTENT_TEXT_LOWER && item_corners[k] < EXTENT_TEXT_UPPER))
                return 0;
    }
    std::uint32_t context[2] = {};
    gcontext_set_get(&tag, context);
    double axes[9], composed[16], point[3];
    entity_orientation_matrix_get_ref(&tag, axes);
    matrix_compose_axes(m, axes, composed);
    gcontext_placed_values_get(context, point);
    for (std::size_t k = 0; k < corners.size(); k += 2) {
        point[0] = corners[k];
        point[1] = corners[k + 1];
        extent_box_add_point(point, composed, box);
    }
    return 1;
}

std::int32_t add_members(const double* m, entity_tag compound, std::int32_t view, double* box);

// One handler of the class table; included is set for the handlers that report their own.
void run_handler(std::int32_t handler, std::int32_t view, entity_tag tag, std::int32_t c,
                 std::int32_t subtype, const double* m, double* box, std::int32_t* included) {
    *included = 1;
    switch (handler) {
        case EX_NONE:
        case EX_NONE_B:
        case EX_NONE_C:
            *included = 0;
            return;
        case EX_ASSUMED:
            return;
        case EX_CURVE:
            extent_add_curve(m, &tag, box);
            return;
        case EX_FRAME_BOX:
            add_frame_box(m, tag, box);
            return;
        case EX_ROTATED_RECT:
            add_rotated_rectangle(m, tag, box);
            return;
        case EX_PLACED:
            add_placed(m, tag, subtype, box);
            return;
        case EX_TEXT_BOX:
            *included = add_text_box(m, tag, box);
            return;
        case EX_TWO_POINTS:
            add_two_points(m, tag, box);
            return;
        case EX_ITEM_LIST:
            extent_add_item_list(m, &tag, box);
            return;
        case EX_ITEM_LIST_B:
            extent_add_item_list_b(m, &tag, box);
            return;
        case EX_ITEM_POINT:
            extent_add_item_point(m, &tag, box);
            return;
        case EX_KIND14:
            // The kernel's box of the item the entity stands for; nothing without one.
            *included = no_kernel_object(tag) ? 0 : 1;
            add_compound_box(m, tag, box);
            return;
        case EX_KERNEL_POINTS:
            *included = extent_add_kernel_points(m, &subtype, box);
            return;
        case EX_KIND21:
            extent_handler_kind21(m, &tag, box);
            return;
        case EX_POINT_PAIRS:
            extent_add_point_pairs(m, &tag, box);
            return;
        case EX_BY_CLASS:
            add_by_class(m, tag, c, box);
            return;
        case EX_MEMBERS:
            *included = add_members(m, tag, view, box);
            return;
        case EX_OUTLINE:
            add_outline(m, tag, box);
            return;
        case EX_COMPOUND_BOX:
            if (subtype == COMPOUND_GROUP) add_compound_box(m, tag, box);
            return;
        case EX_CORNERS:
            add_corner_points(m, tag, box);
            return;
        case EX_LINKED_LINES:
            add_linked_lines(m, tag, box);
            return;
        case EX_ARROW_ROWS:
            add_arrow_rows(m, tag, box);
            return;
        case EX_AXIS_MARKER:
            add_axis_marker(m, tag, view, box);
            return;
        case EX_KERNEL_BODY:
            add_kernel_box(m, tag, box, extent_box_add_point_b);
            return;
        default:
            add_position(m, tag, box);
            return;
    }
}

std::int32_t add_members(const double* m, entity_tag compound, std::int32_t view, double* box) {
    std::int32_t included = 0, count = 0;
    (void)entity_members_count(&compound, &count);
    for (std::int32_t row = 1; row <= count; ++row) {
        entity_tag member = 0;
        (void)entity_member_ref_at(&compound, &row, &member);
        if (member == 0) continue;
        std::int32_t c = 0, subtype = 0;
        entity_class_subtype_get(&member, &c, &subtype);
        if (placed_box_class(c) || property_of(member, entity_property_get_b) == 1) continue;
        const std::int32_t handler = extent_member_handler_of_class(c);
        std::int32_t flag = 1;
        switch (handler) {
            case MEM_NONE:
            case 8:
            case 9:
            case 17:
            case 18:
                continue;
            case MEM_VIEW_WINDOW:
                add_view_window(compound, box);
                break;
            case MEM_COMPOUND_BOX:
                add_compound_box(m, member, box);
                break;
            case MEM_AXIS_MARKER:
                add_axis_marker(m, member, view, box);
                break;
            default:
                // The other member handlers are those of the class table with the same number.
                run_handler(handler, view, member, c, subtype, m, box, &flag);
                break;
        }
        if (flag != 0) included = 1;
    }
    return included;
}

}  // namespace

bool annotation_text_is_blank(const entity_tag* tag) {
    std::int32_t c = 0, subtype = 0;
    entity_class_subtype_get(tag, &c, &subtype);
    if (c != CLASS_NOTE.value || subtype != NOTE_PLAIN) return false;
    const std::int32_t text_kind = 3;
    std::int32_t items = 0;
    annotation_item_count(tag, &text_kind, &items);
    for (std::int32_t row = 1; row <= items; ++row) {
        std::int32_t lines = 0;
        annotation_item_line_count(tag, &row, &lines);
        for (std::int32_t line = 1; line <= lines; ++line) {
            char characters[TEXT_ITEM_CAPACITY + 1];
            std::int32_t length = 0;
            annotation_item_text_get(tag, &row, line, &length, characters);
            if (!line_is_blank(characters, length)) return false;
        }
    }
    return true;
}

// ---- Points
// --------------------------------------------------------------------------------------

void extent_box_add_point(const double* point, const double* matrix, double* box) {
    add_point_warned(point, matrix, box, "extent point");
}

void extent_box_add_point_b(const double* point, const double* matrix, double* box) {
    add_point_warned(point, matrix, box, "symbol point");
}

// ---- Entities
// ------------------------------------------------------------------------------------

std::int32_t extent_handler_of_class(std::int32_t class_code) {
    if (class_code < 1 || class_code > EXTENT_CLASS_TABLE_LAST) return EX_NONE;
    return EXTENT_TABLES.by_class[class_code];
}

std::int32_t extent_member_handler_of_class(std::int32_t class_code) {
    if (class_code < 1 || class_code > EXTENT_MEMBER_TABLE_LAST) return MEM_NONE;
    return EXTENT_TABLES.by_member[class_code];
}

std::int32_t extent_kind_run(std::int32_t kind, const std::int32_t* view, const entity_tag* tag,
                             const std::int32_t* class_code, const std::int32_t* subtype,
                             const double* matrix, double* box, std::int32_t* included) {
    run_handler(kind, *view, *tag, *class_code, *subtype, matrix, box, included);
    return 0;
}

std::int32_t binding_class_test(const std::int32_t* binding) {
    if (*binding == 0) return 1;
    const auto bound = static_cast<entity_tag>(*binding);
    if (handle_valid(bound) == 0 || entity_exists(&bound) == 0) return 0;
    const std::int32_t c = entity_class_code(&bound);
    switch (extent_handler_of_class(c)) {
        case EX_NONE:
        case EX_NONE_B:
        case EX_NONE_C:
            // A view has no extent as an entity, but what it shows is its window.
            return extent_member_handler_of_class(c) == MEM_VIEW_WINDOW ? 1 : 0;
        default:
            return 1;
    }
}

std::int32_t entity_extent_accumulate(const std::int32_t* view, const entity_tag* tag,
                                      const std::int32_t* class_code, const std::int32_t* subtype,
                                      const double* matrix, double* box, std::int32_t* included) {
    const std::int32_t c = *class_code;
    if (placed_box_class(c)) {
        add_placed(matrix, *tag, *subtype, box);
        *included = 1;
        return 0;
    }
    run_handler(extent_handler_of_class(c), *view, *tag, c, *subtype, matrix, box, included);
    return 0;
}

namespace {
// The matrix that maps a model point into the slot's 2D terms as the display records map a point
// without a box (view_slot_transform_point): a view without a full matrix by its rotation alone;
// one with a full matrix by the whole matrix, the divided point then taken back by the view's
// translation, which the rows hold as minus the translation times w.
void view_slot_extent_matrix(std::int32_t slot, double* m) {
    std::int32_t full = 0;
    view_get_full_matrix_flag(&slot, &full);
    if (full == 0) {
        double r[9];
        view_get_rotation(&slot, r);
        for (int row = 0; row < 3; ++row) {
            for (int c = 0; c < 3; ++c) m[4 * row + c] = r[3 * row + c];
            m[4 * row + 3] = 0.0;
        }
        m[12] = m[13] = m[14] = 0.0;
        m[15] = 1.0;
        return;
    }
    double v[16];
    view_get_matrix(&slot, v);
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 4; ++c) m[4 * row + c] = v[4 * row + c] - v[4 * row + 3] * v[12 + c];
    for (int c = 0; c < 4; ++c) m[12 + c] = v[12 + c];
}
}  // namespace

void entity_extent_2d_get(const std::int32_t* view, const entity_tag* entity,
                          const std::int32_t* entity_class, const std::int32_t* subtype,
                          double box_out[4], std::int32_t* found_out) {
    double m[16];
    view_slot_extent_matrix(*view, m);
    constexpr double EMPTY = EXTENT_COORDINATE_LIMIT;
    double box[6] = {EMPTY, -EMPTY, EMPTY, -EMPTY, EMPTY, -EMPTY};
    (void)entity_extent_accumulate(view, entity, entity_class, subtype, m, box, found_out);
    box_out[0] = box[0];
    box_out[1] = box[2];
    box_out[2] = box[1];
    box_out[3] = box[3];
}

// The view module's name of the extent: its box is the minimum corner, then the maximum corner.
void entity_box_compute(std::int32_t flag, std::uint32_t tag, std::int32_t entity_class,
                        std::int32_t subtype, const double matrix[16], double box[6],
                        std::int32_t* status_out) {
    double extent[6] = {box[0], box[3], box[1], box[4], box[2], box[5]};
    const entity_tag entity = tag;
    (void)entity_extent_accumulate(&flag, &entity, &entity_class, &subtype, matrix, extent,
                                   status_out);
    for (int axis = 0; axis < 3; ++axis) {
        box[axis] = extent[2 * axis];
        box[3 + axis] = extent[2 * axis + 1];
    }
}

// ---- Symbols sized on the screen -------------------------------------------------------------

double marker_size_get(std::int32_t view, double length) {
    double divisor = 1.0;
    if (graphics_enabled() != 0) {
        std::int32_t slot = view;
        if (slot == 0) view_get_current(&slot);
        if (slot >= 1 && slot <= VIEW_SLOT_COUNT) view_get_scale(&slot, &divisor);
        if (!(divisor > 0.0)) divisor = 1.0;  // a view whose scale was never set
    }
    return length / divisor * display_pipeline_state().length_factor;
}

void axis_marker_points(const double* origin, const double* u, const double* v, double size,
                        double* points_out) {
    const auto along = [&](int index, const double* axis, double fraction) {
        for (int c = 0; c < 3; ++c)
            points_out[3 * (index - 1) + c] = origin[c] + size * fraction * axis[c];
    };
    along(1, u, MARKER_F1);
    along(2, u, MARKER_F2);
    along(3, u, MARKER_F3);
    along(8, v, MARKER_F2);
    along(7, v, MARKER_F4);
    along(6, v, MARKER_F5);
    const double* p3 = points_out + 6;
    const double* p6 = points_out + 15;
    double w[3] = {p6[0] - p3[0], p6[1] - p3[1], p6[2] - p3[2]};
    const double length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    for (double& c : w) c = length > 0.0 ? c / length : 0.0;
    for (int c = 0; c < 3; ++c) {
        points_out[9 + c] = p3[c] + size * MARKER_F4 * w[c];
        points_out[12 + c] = p3[c] + size * MARKER_F6 * w[c];
    }
}

void arrow_symbol_points(const double* plane, const double* tip, const double* direction,
                         double* points_out) {
    double back = 0.0, side = 0.0;
    (void)length_div_view_scale(&ARROW_BACK, &back);
    (void)length_div_view_scale(&ARROW_SIDE, &side);
    const double d[2] = {direction[0], direction[1]};
    const double n[2] = {-d[1], d[0]};
    const double flat[3][2] = {
        {tip[0] - back * d[0] + side * n[0], tip[1] - back * d[1] + side * n[1]},
        {tip[0], tip[1]},
        {tip[0] - back * d[0] - side * n[0], tip[1] - back * d[1] - side * n[1]}};
    for (int k = 0; k < 3; ++k) {
        const double local[3] = {flat[k][0], flat[k][1], 0.0};
        along_axes(plane, local, points_out + 3 * k);
        for (int c = 0; c < 3; ++c) points_out[3 * k + c] += plane[9 + c];
    }
}
