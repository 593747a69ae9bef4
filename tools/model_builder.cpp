// The model builder (model_builder.h): the description read line by line into described
// entities, then the entities made through the accessor layer and the entity database in a new
// model, which the archive save writes.
#include "tools/model_builder.h"
#include "tools/cut_bodies.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/compound.h"
#include "archive/archive_save.h"
#include "archive/format.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "runtime/counted.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "app/annotation_commands.h"
#include "app/app.h"
#include "app/cut_body.h"
#include "app/drawing_session.h"
#include "app/member_runs.h"
#include "entitydb/worksets.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/primitive.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/placed_files.h"
#include "model/features/body_definitions.h"
#include "model/features/body_records.h"
#include "model/features/curve_creation.h"
#include "model/features/entity_handlers.h"
#include "model/features/part_transforms.h"
#include "model/features/solid_feature_regen.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/curve_features.h"
#include "model/rebuild/edge_blends.h"
#include "model/rebuild/profile_extents.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_op.h"
#include "model/rebuild/solid_op_state.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "services/features/blend_sets.h"
#include "services/shared/curve_work.h"
#include "kernel_if/kernel_if.h"
#include "objdb/objdb.h"
#include "services/model_data/model_annotations.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_geometry.h"
#include "services/model_data/model_items.h"
#include "services/objstore/objstore_container.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore_object.h"
#include "startup/startup.h"

namespace {

constexpr double HALF_TURN = 3.14159265358979323846;
constexpr double DEGREES = HALF_TURN / 180.0;
constexpr std::int32_t PROPERTY_LIMIT = 32767;  // layers and colours are 16-bit property values
constexpr std::int32_t SPLINE_MIN_ORDER = 2;
constexpr std::int32_t NAME_LIMIT = ENTITY_NAME_READ_LIMIT;  // the longest name a read gives back
constexpr std::int32_t PLACED_FILE_LIMIT = 132;              // the file layer's counted names

// Annotations: the code of their text items, and the values of the setting that says how a
// dimension's own text is made (INT_TEXT_COMPOSITION; the settings' numbers stand beside the
// drawing settings).
constexpr std::int32_t TEXT_CODE = 1;
constexpr std::int32_t TEXT_MEASURED = 2;  // the measurement, as the reader finds it
constexpr std::int32_t TEXT_OF_LINES = 4;  // the text of its lines
// Stroke symbols: a grid of 0 to 127 each way; a word with this bit moves without drawing.
constexpr std::int32_t SYMBOL_GRID_MAX = 127;
constexpr std::int32_t SYMBOL_MOVE = 0x8000;
constexpr std::int32_t SYMBOL_STROKES_MAX = 512;
// A symbol's box spans 32 grid steps; at scale 1, 64 steps make one unit.
constexpr double SYMBOL_BOX_WIDTH = 32.0 / 64.0;
// A B-spline face holds at most this many poles (each direction and in all).
constexpr std::int32_t FACE_POLES_MAX = 100000;
// The definition entities a model with kernel data sets its drawing session up from.
constexpr std::int32_t DEFINITION_CLASS = CLASS_VIEW_MARKER.value;  // subtypes 1 to 3
constexpr std::int32_t DEFINITION_CLASS_4 = CLASS_MOTION_RUN.value;
// How far a view's axes may be from unit length and right angles.
constexpr double VIEW_AXIS_TOLERANCE = 1e-9;
// The number of the model record that the curve features of a description are made in, and the
// side code they are created with (one that leaves no creation pending).
constexpr std::int32_t BUILDER_FEATURE_MODEL = 1;
constexpr std::int32_t BUILDER_FEATURE_SIDE = 2;
// The words of a hole feature's source (the body definitions' words 0 to 10 and more).
constexpr std::int32_t BUILDER_HOLE_WORDS = 16;
// The definition row that the edge features' definitions take (its words 0 and 1 hold the
// radius or the two distances), and how far from its edge the point naming it may lie.
constexpr std::int32_t BUILDER_EDGE_ROW = 1;
constexpr double EDGE_POINT_TOLERANCE = 1.0e-6;

// One line of the description as words, with the number of the line for the error.
class Words {
public:
    Words(const std::string& line, std::int32_t number, description_error* error)
        : line_(line), number_(number), error_(error) {
        for (std::size_t at = line.find_first_not_of(" \t"); at != std::string::npos;) {
            const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
            words_.push_back(line.substr(at, end - at));
            starts_.push_back(at);
            at = line.find_first_not_of(" \t", end);
        }
    }
    bool empty() const { return words_.empty() || words_[0][0] == '#'; }
    const std::string& kind() const { return words_[0]; }
    std::size_t left() const { return words_.size() - next_; }

    bool fail(const std::string& message) {
        if (error_->line == 0) *error_ = {number_, message};
        return false;
    }
    bool word(std::string* out, const char* what) {
        if (next_ >= words_.size()) return fail(std::string("missing ") + what);
        *out = words_[next_++];
        return true;
    }
    bool number(double* out, const char* what) {
        std::string text;
        if (!word(&text, what)) return false;
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || *end != '\0' || !std::isfinite(value))
            return fail(std::string(what) + " is not a finite number: \"" + text + "\"");
        *out = value;
        return true;
    }
    bool whole(std::int32_t* out, const char* what, std::int32_t low, std::int32_t high) {
        std::string text;
        if (!word(&text, what)) return false;
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (end == text.c_str() || *end != '\0')
            return fail(std::string(what) + " is not a whole number: \"" + text + "\"");
        if (value < low || value > high)
            return fail(std::string(what) + " " + text + " is outside " + std::to_string(low) +
                        " to " + std::to_string(high));
        *out = static_cast<std::int32_t>(value);
        return true;
    }
    bool numbers(std::vector<double>* out, std::size_t count, const char* what) {
        for (std::size_t k = 0; k < count; ++k) {
            double value = 0.0;
            if (!number(&value, what)) return false;
            out->push_back(value);
        }
        return true;
    }
    // Takes a last word name=TEXT off the line into *name (left empty when there is none).
    bool trailing_name(std::string* name) {
        static constexpr const char PREFIX[] = "name=";
        constexpr std::size_t prefix = sizeof PREFIX - 1;
        if (words_.size() < 2 || words_.back().compare(0, prefix, PREFIX) != 0) return true;
        *name = words_.back().substr(prefix);
        words_.pop_back();
        starts_.pop_back();
        if (name->empty() || name->size() > static_cast<std::size_t>(NAME_LIMIT))
            return fail("a name has 1 to " + std::to_string(NAME_LIMIT) + " characters");
        return true;
    }
    // The words left, as the line has them (blanks between them kept), up to the end of the line
    // or a trailing name; none left gives the empty text.
    std::string rest() {
        if (next_ >= words_.size()) return {};
        const std::size_t from = starts_[next_];
        const std::size_t to = starts_[words_.size() - 1] + words_.back().size();
        next_ = words_.size();
        return line_.substr(from, to - from);
    }
    bool finished() {
        if (left() == 0) return true;
        return fail("unexpected \"" + words_[next_] + "\" after the entity's numbers");
    }

private:
    std::string line_;
    std::vector<std::string> words_;
    std::vector<std::size_t> starts_;  // where each word begins in the line
    std::size_t next_ = 1;             // the kind is word 0
    std::int32_t number_;
    description_error* error_;
};

// The numbers each kind keeps, in described_entity::numbers:
//   point      x y z
//   line       both ends
//   arc        start and end angle (radians), centre, radius
//   conic      the 13 conic parameters of the curve layer
//   spline     the knots, then the homogeneous control points (x w, y w, z w, w)
//   piecewise  the vertices: t, point, tangent
//   place      the angle (radians), the move x y z and the scale; the placed file in texts

bool parse_arc(Words& words, described_entity* entity, bool full_circle) {
    double centre[3], radius = 0.0, start = 0.0, end = 360.0;
    if (!words.number(&centre[0], "centre x") || !words.number(&centre[1], "centre y") ||
        !words.number(&centre[2], "centre z") || !words.number(&radius, "radius"))
        return false;
    if (!full_circle && (!words.number(&start, "start angle") || !words.number(&end, "end angle")))
        return false;
    if (radius <= 0.0) return words.fail("the radius must be positive");
    if (start == end) return words.fail("the arc's start and end angles are equal");
    entity->numbers = {start * DEGREES, end * DEGREES, centre[0], centre[1], centre[2], radius};
    return true;
}

bool parse_conic(Words& words, described_entity* entity) {
    std::string kind;
    if (!words.word(&kind, "conic kind")) return false;
    if (kind == "ellipse")
        entity->subtype = CONIC_ELLIPSE;
    else if (kind == "parabola")
        entity->subtype = CONIC_PARABOLA;
    else if (kind == "hyperbola")
        entity->subtype = CONIC_HYPERBOLA;
    else
        return words.fail("unknown conic kind \"" + kind + "\" (ellipse, parabola or hyperbola)");
    double cx = 0, cy = 0, cz = 0, a = 0, b = 0, rotation = 0, start = 0, end = 0;
    if (!words.number(&cx, "centre x") || !words.number(&cy, "centre y") ||
        !words.number(&cz, "centre z") || !words.number(&a, "a") || !words.number(&b, "b") ||
        !words.number(&rotation, "rotation") || !words.number(&start, "start") ||
        !words.number(&end, "end"))
        return false;
    if (a <= 0.0 || (entity->subtype != CONIC_PARABOLA && b <= 0.0))
        return words.fail("the conic's a and b must be positive");
    if (!(start < end)) return words.fail("the conic's start must lie below its end");
    // p1 p2 interval, p3 centre z, p4-p7 not read, p8 p9 centre x y, p10 p11 a b, p12 p13 the
    // sine and cosine of the rotation.
    entity->numbers = {start,
                       end,
                       cz,
                       0.0,
                       0.0,
                       0.0,
                       0.0,
                       cx,
                       cy,
                       a,
                       b,
                       std::sin(rotation * DEGREES),
                       std::cos(rotation * DEGREES)};
    return true;
}

// Knots that never decrease, the first below the last; `direction` names them in a message.
bool knots_ordered(Words& words, const double* knots, std::size_t count,
                   const std::string& direction) {
    for (std::size_t k = 1; k < count; ++k)
        if (knots[k] < knots[k - 1])
            return words.fail(direction + "knot " + std::to_string(k + 1) +
                              " lies below the knot before it");
    if (!(knots[0] < knots[count - 1]))
        return words.fail("the first " + direction + "knot must lie below the last");
    return true;
}

bool parse_spline(Words& words, described_entity* entity) {
    if (!words.whole(&entity->order, "order", SPLINE_MIN_ORDER, SPLINE_MAX_ORDER) ||
        !words.whole(&entity->count, "control point count", entity->order, 100000))
        return false;
    const std::size_t n = static_cast<std::size_t>(entity->count);
    const std::size_t knots = n + static_cast<std::size_t>(entity->order);
    if (words.left() != 4 * n + knots)
        return words.fail("a spline of order " + std::to_string(entity->order) + " with " +
                          std::to_string(n) + " control points needs " +
                          std::to_string(4 * n + knots) + " numbers, not " +
                          std::to_string(words.left()));
    std::vector<double> points;
    if (!words.numbers(&points, 4 * n, "control point")) return false;
    std::vector<double>& numbers = entity->numbers;
    if (!words.numbers(&numbers, knots, "knot")) return false;
    if (!knots_ordered(words, numbers.data(), knots, "")) return false;
    for (std::size_t p = 0; p < n; ++p) {
        const double w = points[4 * p + 3];
        if (w <= 0.0)
            return words.fail("the weight of control point " + std::to_string(p + 1) +
                              " must be positive");
        for (std::size_t c = 0; c < 3; ++c) numbers.push_back(points[4 * p + c] * w);
        numbers.push_back(w);
    }
    return true;
}

bool parse_piecewise(Words& words, described_entity* entity) {
    if (!words.whole(&entity->count, "vertex count", 2, 100000)) return false;
    const std::size_t n = static_cast<std::size_t>(entity->count);
    if (words.left() != 7 * n)
        return words.fail("a piecewise curve of " + std::to_string(n) + " vertices needs " +
                          std::to_string(7 * n) + " numbers, not " + std::to_string(words.left()));
    if (!words.numbers(&entity->numbers, 7 * n, "vertex")) return false;
    for (std::size_t k = 1; k < n; ++k)
        if (!(entity->numbers[7 * k] > entity->numbers[7 * (k - 1)]))
            return words.fail("the parameter of vertex " + std::to_string(k + 1) +
                              " does not increase");
    entity->subtype = PIECEWISE_OPEN;  // its closure code
    return true;
}

bool parse_segments(Words& words, described_entity* entity) {
    if (!words.whole(&entity->count, "segment count", 0, 100000)) return false;
    const auto n = static_cast<std::size_t>(entity->count);
    if (words.left() != 5 * n)
        return words.fail(std::to_string(n) + " segments need " + std::to_string(5 * n) +
                          " numbers, not " + std::to_string(words.left()));
    return words.numbers(&entity->numbers, 5 * n, "segment");
}

bool parse_table(Words& words, described_entity* entity) {
    if (words.left() < 1 || words.left() > TEXT_TABLE_ITEMS)
        return words.fail("a table holds 1 to " + std::to_string(TEXT_TABLE_ITEMS) + " texts");
    for (std::string text; words.left() > 0;) {
        (void)words.word(&text, "text");
        entity->texts.push_back(text == "-" ? std::string() : text);
    }
    return true;
}

bool parse_named_points(Words& words, described_entity* entity) {
    if (!words.whole(&entity->count, "point count", 0, 100000)) return false;
    for (std::int32_t k = 0; k < entity->count; ++k) {
        std::string name;
        if (!words.word(&name, "point name")) return false;
        if (name.size() > static_cast<std::size_t>(ACCESSOR_NAME_CHARACTERS))
            return words.fail("the point name \"" + name + "\" is longer than " +
                              std::to_string(ACCESSOR_NAME_CHARACTERS) + " characters");
        entity->texts.push_back(name);
        if (!words.numbers(&entity->numbers, 3, "coordinate")) return false;
    }
    return true;
}

bool parse_marker(Words& words, described_entity* entity) {
    if (!words.numbers(&entity->numbers, 3, "coordinate")) return false;
    std::string active;
    if (words.left() == 0) return true;
    (void)words.word(&active, "active");
    if (active != "active")
        return words.fail("unexpected \"" + active + "\" after the marker's point");
    entity->subtype = 1;
    return true;
}

// Annotations keep their numbers in the plane of the model's x and y axes:
//   text       x y, height, angle (radians); its lines in texts
//   dimension  the two measured points, the dimension line's y, the text height; its text in texts
//   symbol     x y, size, angle (radians), then the stroke words; the symbol's name in texts
bool parse_text(Words& words, described_entity* entity) {
    double x = 0, y = 0, height = 0, angle = 0;
    if (!words.number(&x, "x") || !words.number(&y, "y") || !words.number(&height, "height") ||
        !words.number(&angle, "angle"))
        return false;
    if (height <= 0.0) return words.fail("the text height must be positive");
    const std::string text = words.rest();
    if (text.empty()) return words.fail("missing text");
    for (std::size_t from = 0;;) {
        const std::size_t bar = text.find('|', from);
        entity->texts.push_back(text.substr(from, bar == std::string::npos ? bar : bar - from));
        if (entity->texts.back().size() > static_cast<std::size_t>(TEXT_ITEM_CAPACITY))
            return words.fail("a text line has at most " + std::to_string(TEXT_ITEM_CAPACITY) +
                              " characters");
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    entity->subtype = BUILDER_TEXT_SUBTYPE;
    entity->numbers = {x, y, height, angle * DEGREES};
    return true;
}

bool parse_dimension(Words& words, described_entity* entity) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, line_y = 0, height = 0;
    if (!words.number(&x1, "x1") || !words.number(&y1, "y1") || !words.number(&x2, "x2") ||
        !words.number(&y2, "y2") || !words.number(&line_y, "dimension line y") ||
        !words.number(&height, "text height"))
        return false;
    if (height <= 0.0) return words.fail("the text height must be positive");
    if (x1 == x2) return words.fail("the measured points have the same x");
    const std::string text = words.rest();
    if (text.size() > static_cast<std::size_t>(TEXT_ITEM_CAPACITY))
        return words.fail("the text has at most " + std::to_string(TEXT_ITEM_CAPACITY) +
                          " characters");
    entity->subtype = BUILDER_LINEAR_DIMENSION;
    entity->numbers = {x1, y1, x2, y2, line_y, height};
    if (!text.empty()) entity->texts.push_back(text);
    return true;
}

bool parse_symbol(Words& words, described_entity* entity) {
    std::string name;
    if (!words.word(&name, "symbol name")) return false;
    if (name.size() > static_cast<std::size_t>(SYMBOL_NAME_LENGTH))
        return words.fail("a symbol name has at most " + std::to_string(SYMBOL_NAME_LENGTH) +
                          " characters");
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    entity->texts.push_back(name);
    double x = 0, y = 0, size = 0, angle = 0;
    if (!words.number(&x, "x") || !words.number(&y, "y") || !words.number(&size, "size") ||
        !words.number(&angle, "angle") ||
        !words.whole(&entity->count, "stroke count", 2, SYMBOL_STROKES_MAX))
        return false;
    if (size <= 0.0) return words.fail("the symbol size must be positive");
    entity->subtype = BUILDER_SYMBOL_SUBTYPE;
    entity->numbers = {x, y, size, angle * DEGREES};
    for (std::int32_t k = 0; k < entity->count; ++k) {
        std::int32_t gx = 0, gy = 0, pen = 0;
        if (!words.whole(&gx, "grid x", 0, SYMBOL_GRID_MAX) ||
            !words.whole(&gy, "grid y", 0, SYMBOL_GRID_MAX) || !words.whole(&pen, "pen", 0, 1))
            return false;
        entity->numbers.push_back(
            static_cast<double>((pen == 0 ? SYMBOL_MOVE : 0) | (gx << 7) | gy));
    }
    return true;
}

// A placed model's file: a base name, since the model is looked for beside the archive written.
bool parse_place(Words& words, described_entity* entity) {
    std::string file;
    if (!words.word(&file, "placed file")) return false;
    if (file.size() > static_cast<std::size_t>(PLACED_FILE_LIMIT))
        return words.fail("a placed file's name has at most " + std::to_string(PLACED_FILE_LIMIT) +
                          " characters");
    if (file == "." || file == ".." || file.find_first_of("/\\:") != std::string::npos)
        return words.fail("the placed file \"" + file + "\" is not a base name");
    double angle = 0, x = 0, y = 0, z = 0, scale = 0;
    if (!words.number(&angle, "angle") || !words.number(&x, "x") || !words.number(&y, "y") ||
        !words.number(&z, "z") || !words.number(&scale, "scale"))
        return false;
    if (scale <= 0.0) return words.fail("the scale must be positive");
    entity->texts.push_back(file);
    entity->numbers = {angle * DEGREES, x, y, z, scale};
    return true;
}

// Bodies keep their numbers as the kernel takes them:
//   box       corner, the three sizes
//   cylinder  base point, axis, radius, height
//   sheet     the poles (x y z, u fastest), the u knots, the v knots
//   swept     the direction, then what a sheet keeps
//   cut       the block's corner and sizes, then each box cut from it (corner and sizes)
bool parse_box(Words& words, described_entity* entity) {
    const std::size_t first = entity->numbers.size();
    if (!words.numbers(&entity->numbers, 6, "number")) return false;
    for (std::size_t k = first + 3; k < first + 6; ++k)
        if (!(entity->numbers[k] > 0.0)) return words.fail("a box's sizes must be positive");
    return true;
}

bool nonzero_vector(const double* v) {
    return v[0] != 0.0 || v[1] != 0.0 || v[2] != 0.0;
}

bool parse_cylinder(Words& words, described_entity* entity) {
    const std::size_t first = entity->numbers.size();
    if (!words.numbers(&entity->numbers, 8, "number")) return false;
    const double* n = entity->numbers.data() + first;
    if (!nonzero_vector(n + 3)) return words.fail("a cylinder's axis must not be zero");
    if (!(n[6] > 0.0) || !(n[7] > 0.0))
        return words.fail("a cylinder's radius and height must be positive");
    return true;
}

// The knots of one direction of a B-spline face: in order, an end knot repeated at most `order`
// times and an inner one at most `order` - 1 times (the face would come apart there).
bool face_knots_check(Words& words, const double* knots, std::int32_t order, std::int32_t poles,
                      const std::string& direction) {
    const auto count = static_cast<std::size_t>(order + poles);
    if (!knots_ordered(words, knots, count, direction + " ")) return false;
    for (std::size_t from = 0; from < count;) {
        std::size_t to = from;
        while (to + 1 < count && knots[to + 1] == knots[from]) ++to;  // exact: a repeated knot
        const auto repeats = static_cast<std::int32_t>(to - from + 1);
        const bool end = from == 0 || to == count - 1;
        if (repeats > (end ? order : order - 1))
            return words.fail("the " + direction + " knot " + std::to_string(from + 1) +
                              " is repeated " + std::to_string(repeats) + " times");
        from = to + 1;
    }
    return true;
}

bool parse_bspline_face(Words& words, described_entity* entity) {
    if (!words.whole(&entity->order, "u order", SPLINE_MIN_ORDER, SPLINE_MAX_ORDER) ||
        !words.whole(&entity->v_order, "v order", SPLINE_MIN_ORDER, SPLINE_MAX_ORDER) ||
        !words.whole(&entity->count, "u pole count", entity->order, FACE_POLES_MAX) ||
        !words.whole(&entity->v_count, "v pole count", entity->v_order, FACE_POLES_MAX))
        return false;
    const std::size_t poles =
        static_cast<std::size_t>(entity->count) * static_cast<std::size_t>(entity->v_count);
    if (poles > static_cast<std::size_t>(FACE_POLES_MAX))
        return words.fail("a B-spline face has at most " + std::to_string(FACE_POLES_MAX) +
                          " poles");
    const auto u_knots = static_cast<std::size_t>(entity->order + entity->count);
    const auto v_knots = static_cast<std::size_t>(entity->v_order + entity->v_count);
    const std::size_t needed = 3 * poles + u_knots + v_knots;
    if (words.left() != needed)
        return words.fail("a B-spline face of " + std::to_string(entity->count) + " by " +
                          std::to_string(entity->v_count) + " poles needs " +
                          std::to_string(needed) + " numbers, not " + std::to_string(words.left()));
    const std::size_t first = entity->numbers.size();
    if (!words.numbers(&entity->numbers, 3 * poles, "pole") ||
        !words.numbers(&entity->numbers, u_knots + v_knots, "knot"))
        return false;
    const double* knots = entity->numbers.data() + first + 3 * poles;
    return face_knots_check(words, knots, entity->order, entity->count, "u") &&
           face_knots_check(words, knots + u_knots, entity->v_order, entity->v_count, "v");
}

// A curve feature's profile: the closed polygon of its n corners (at least 3), then what moves
// it: a sweep's direction (not zero) and two distances, or a turn's axis point, axis direction
// (not zero) and two angles in degrees. The two values differ.
bool parse_profile_feature(Words& words, described_entity* entity) {
    if (!words.whole(&entity->count, "corner count", 3, FACE_POLES_MAX)) return false;
    const bool turned = entity->subtype == BUILDER_BODY_PROFILE_TURN;
    const std::size_t motion = turned ? 8 : 5;
    if (words.left() != 3 * static_cast<std::size_t>(entity->count) + motion)
        return words.fail("a profile of " + std::to_string(entity->count) + " corners needs " +
                          std::to_string(3 * entity->count + static_cast<std::int32_t>(motion)) +
                          " numbers");
    if (!words.numbers(&entity->numbers, 3 * static_cast<std::size_t>(entity->count), "corner") ||
        !words.numbers(&entity->numbers, motion, "motion"))
        return false;
    const double* move = entity->numbers.data() + 3 * entity->count;
    if (!nonzero_vector(turned ? move + 3 : move))
        return words.fail(turned ? "the turn's axis must not be zero"
                                 : "the sweep's direction must not be zero");
    if (move[motion - 2] == move[motion - 1])  // exact: the values as written
        return words.fail("the two values must differ");
    return words.finished();
}

bool is_solid_feature(const described_entity& entity) {
    return entity.class_code == CLASS_COMPOUND.value && entity.subtype >= BUILDER_SOLID_SWEPT &&
           entity.subtype <= BUILDER_SOLID_UP_TO;
}

// A solid feature over named curves: its kind word, then what the kind holds (see
// model_builder.h); the names are checked against the lines before it once the line is read.
bool parse_solid_feature(Words& words, described_entity* entity) {
    std::string kind;
    if (!words.word(&kind, "solid feature kind")) return false;
    const auto name = [&](const char* what) {
        std::string text;
        if (!words.word(&text, what)) return false;
        entity->texts.push_back(text);
        return true;
    };
    std::vector<double>& n = entity->numbers;
    if (kind == "swept") {
        entity->subtype = BUILDER_SOLID_SWEPT;
        if (!name("profile name") || !words.numbers(&n, 5, "number")) return false;
        if (!nonzero_vector(n.data())) return words.fail("the sweep's direction must not be zero");
        if (n[3] == n[4]) return words.fail("the two distances must differ");  // exact: as written
        double taper = 0.0, walls[2] = {0.0, 0.0};
        for (std::string option; words.left() > 0;) {
            if (!words.word(&option, "option")) return false;
            if (option == "taper") {
                if (!words.number(&taper, "taper angle")) return false;
            } else if (option == "walls") {
                if (!words.number(&walls[0], "wall offset") ||
                    !words.number(&walls[1], "wall offset"))
                    return false;
            } else {
                return words.fail("unknown option \"" + option + "\" (taper or walls)");
            }
        }
        n.insert(n.end(), {taper, walls[0], walls[1]});
        return true;
    }
    if (kind == "turned") {
        entity->subtype = BUILDER_SOLID_TURNED;
        if (!name("profile name") || !words.numbers(&n, 8, "number")) return false;
        if (!nonzero_vector(n.data() + 3)) return words.fail("the turn's axis must not be zero");
        if (n[6] == n[7]) return words.fail("the two angles must differ");  // exact: as written
        return words.finished();
    }
    if (kind == "along") {
        entity->subtype = BUILDER_SOLID_ALONG;
        return name("profile name") && name("path name") && words.finished();
    }
    if (kind == "tube") {
        entity->subtype = BUILDER_SOLID_TUBE;
        return name("path name") && words.numbers(&n, 2, "radius") && words.finished();
    }
    if (kind == "upto") {
        entity->subtype = BUILDER_SOLID_UP_TO;
        if (!name("profile name") || !words.numbers(&n, 3, "direction") || !name("feature name") ||
            !words.numbers(&n, 3, "point"))
            return false;
        if (!nonzero_vector(n.data())) return words.fail("the sweep's direction must not be zero");
        return words.finished();
    }
    return words.fail("unknown solid feature kind \"" + kind +
                      "\" (swept, turned, along, tube or upto)");
}

// A hole line: the block, then one or more holes of BUILDER_HOLE_NUMBERS numbers each.
bool parse_holes(Words& words, described_entity* entity) {
    if (!parse_box(words, entity)) return false;
    if (words.left() == 0 || words.left() % BUILDER_HOLE_NUMBERS != 0)
        return words.fail("a hole line names one or more holes of eleven numbers each");
    while (words.left() > 0) {
        const std::size_t first = entity->numbers.size();
        if (!words.numbers(&entity->numbers, BUILDER_HOLE_NUMBERS, "hole")) return false;
        const double* h = entity->numbers.data() + first;
        if (!nonzero_vector(h + 3)) return words.fail("a hole's direction must not be zero");
        if (!(h[6] > 0.0) || !(h[7] > 0.0))
            return words.fail("a hole's diameter and depth must be positive");
        if (!(h[8] > 0.0) || !(h[8] <= 180.0))
            return words.fail("a hole's tip angle is above 0 and at most 180 degrees");
        const bool stepped = h[9] != 0.0 || h[10] != 0.0;
        if (stepped && (!(h[9] > h[6]) || !(h[10] > 0.0) || !(h[10] < h[7])))
            return words.fail(
                "a counterbore is wider than its hole and its step above 0 and "
                "below the hole's depth");
    }
    return true;
}

// An edged line: the block, then one or more edge features: "fillet" with its radius or
// "chamfer" with its two distances, each followed by a point on the edge it rounds or cuts.
bool parse_edged(Words& words, described_entity* entity) {
    if (!parse_box(words, entity)) return false;
    if (words.left() == 0) return words.fail("an edged block names one or more edge features");
    while (words.left() > 0) {
        std::string kind;
        if (!words.word(&kind, "edge feature")) return false;
        const bool blend = kind == "fillet";
        if (!blend && kind != "chamfer")
            return words.fail("an edge feature is \"fillet\" or \"chamfer\", not \"" + kind + "\"");
        std::vector<double> sizes;
        if (!words.numbers(&sizes, blend ? 1 : 2, blend ? "radius" : "distance")) return false;
        if (std::any_of(sizes.begin(), sizes.end(), [](double size) { return !(size > 0.0); }))
            return words.fail("an edge feature's radius and distances must be positive");
        entity->numbers.push_back(blend ? BUILDER_EDGE_BLEND : BUILDER_EDGE_CHAMFER);
        entity->numbers.push_back(sizes[0]);
        entity->numbers.push_back(blend ? 0.0 : sizes[1]);
        if (!words.numbers(&entity->numbers, 3, "point on the edge")) return false;
    }
    return true;
}

// A part line: the turn about z and the move of the part, then "box" or "cylinder" with the
// numbers of that line.
bool parse_part(Words& words, described_entity* entity) {
    if (!words.numbers(&entity->numbers, BUILDER_PART_PLACEMENT_NUMBERS, "turn and move"))
        return false;
    std::string shape;
    if (!words.word(&shape, "\"box\" or \"cylinder\"")) return false;
    if (shape == "box") {
        entity->subtype = BUILDER_BODY_PART_BOX;
        return parse_box(words, entity);
    }
    if (shape == "cylinder") {
        entity->subtype = BUILDER_BODY_PART_CYLINDER;
        return parse_cylinder(words, entity);
    }
    return words.fail("a part's feature is \"box\" or \"cylinder\"");
}

bool parse_body(Words& words, described_entity* entity) {
    const std::string& kind = words.kind();
    if (kind == "part") return parse_part(words, entity);
    if (kind == "solid") return parse_solid_feature(words, entity);
    if (kind == "sweep" || kind == "turn") {
        entity->subtype = kind == "sweep" ? BUILDER_BODY_PROFILE_SWEEP : BUILDER_BODY_PROFILE_TURN;
        return parse_profile_feature(words, entity);
    }
    if (kind == "box") {
        entity->subtype = BUILDER_BODY_BOX;
        return parse_box(words, entity);
    }
    if (kind == "cylinder") {
        entity->subtype = BUILDER_BODY_CYLINDER;
        return parse_cylinder(words, entity);
    }
    if (kind == "hole") {
        entity->subtype = BUILDER_BODY_HOLES;
        return parse_holes(words, entity);
    }
    if (kind == "edged") {
        entity->subtype = BUILDER_BODY_EDGED;
        return parse_edged(words, entity);
    }
    if (kind == "cut") {
        entity->subtype = BUILDER_BODY_CUT;
        if (!parse_box(words, entity)) return false;
        if (words.left() == 0 || words.left() % 6 != 0)
            return words.fail("a cut names one or more boxes of six numbers each");
        while (words.left() > 0)
            if (!parse_box(words, entity)) return false;
        return true;
    }
    entity->subtype = kind == "sheet" ? BUILDER_BODY_SHEET : BUILDER_BODY_SWEPT;
    if (entity->subtype == BUILDER_BODY_SWEPT) {
        if (!words.numbers(&entity->numbers, 3, "direction")) return false;
        if (!nonzero_vector(entity->numbers.data()))
            return words.fail("the sweep's direction must not be zero");
    }
    return parse_bspline_face(words, entity);
}

// A named parameter of the model: a name as the relation texts write one (a letter or '_', then
// letters, digits and '_') and a finite value.
bool parse_parameter(Words& words, described_entity* entity) {
    entity->class_code = BUILDER_PARAMETER_LINE;
    std::string name;
    double value = 0.0;
    if (!words.word(&name, "parameter name") || !words.number(&value, "parameter value"))
        return false;
    const auto letter = [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
    };
    const bool well_formed =
        name.size() <= BUILDER_PARAMETER_NAME_LIMIT && letter(name[0]) &&
        std::all_of(name.begin(), name.end(), [&](char c) {
            return letter(c) || std::isdigit(static_cast<unsigned char>(c)) != 0;
        });
    if (!well_formed)
        return words.fail(
            "a parameter name is a letter or '_' and then letters, digits or '_', at "
            "most " +
            std::to_string(BUILDER_PARAMETER_NAME_LIMIT) + " characters: \"" + name + "\"");
    entity->texts.push_back(name);
    entity->numbers.push_back(value);
    return words.finished();
}

// A sheet view keeps its rotation as the view slot takes it, by columns: the right, up and
// normal axes' x, then their y, then their z. Both axes must be of unit length and at right
// angles (to rounding); the normal is right times up.
bool parse_view(Words& words, described_entity* entity) {
    entity->class_code = CLASS_VIEW.value;
    std::vector<double> axes;
    if (!words.trailing_name(&entity->name) || !words.numbers(&axes, 6, "axis")) return false;
    const double* right = axes.data();
    const double* up = right + 3;
    const auto dot = [](const double* a, const double* b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    if (std::abs(dot(right, right) - 1.0) > VIEW_AXIS_TOLERANCE ||
        std::abs(dot(up, up) - 1.0) > VIEW_AXIS_TOLERANCE)
        return words.fail("a view's axes must be of unit length");
    if (std::abs(dot(right, up)) > VIEW_AXIS_TOLERANCE)
        return words.fail("a view's axes must be at right angles");
    const double normal[3] = {right[1] * up[2] - right[2] * up[1],
                              right[2] * up[0] - right[0] * up[2],
                              right[0] * up[1] - right[1] * up[0]};
    for (std::size_t k = 0; k < 3; ++k)
        entity->numbers.insert(entity->numbers.end(), {right[k], up[k], normal[k]});
    return words.finished();
}

// A section: the point the cut passes through and the plan's window (x low, x high, y low,
// y high), which the point lies inside.
bool parse_section(Words& words, described_entity* entity) {
    if (!words.numbers(&entity->numbers, 6, "number")) return false;
    const double* n = entity->numbers.data();
    if (!(n[2] < n[3]) || !(n[4] < n[5]))
        return words.fail("a section's window must have its low sides below its high sides");
    if (n[0] <= n[2] || n[0] >= n[3] || n[1] <= n[4] || n[1] >= n[5])
        return words.fail("a section's point must lie inside its window");
    return true;
}

bool parse_line(Words& words, described_entity* entity) {
    const std::string& kind = words.kind();
    if (kind == "version") {
        entity->class_code = BUILDER_VERSION_LINE;
        if (!words.whole(&entity->subtype, "version", BUILDER_VERSION_LOWEST,
                         BUILDER_VERSION_HIGHEST))
            return false;
        if (entity->subtype == BUILDER_VERSION_REFUSED)
            return words.fail("version 23 is not written");
        return words.finished();
    }
    if (kind == "parameter") return parse_parameter(words, entity);
    if (kind == "view") return parse_view(words, entity);
    if (kind == "place") {
        entity->class_code = CLASS_PLACEMENT_RECORD.value;
        return words.trailing_name(&entity->name) && parse_place(words, entity) && words.finished();
    }
    struct Kind {
        const char* name;
        std::int32_t class_code;
    };
    static const Kind kinds[] = {{"point", CLASS_POINT.value},
                                 {"line", CLASS_LINE.value},
                                 {"arc", CLASS_ARC.value},
                                 {"circle", CLASS_ARC.value},
                                 {"conic", CLASS_CONIC.value},
                                 {"spline", CLASS_SPLINE.value},
                                 {"piecewise", CLASS_PIECEWISE.value},
                                 {"segments", CLASS_SEGMENTS.value},
                                 {"table", CLASS_TEXT_TABLE.value},
                                 {"points", CLASS_NAMED_POINTS.value},
                                 {"marker", CLASS_COORDINATE_SYSTEM.value},
                                 {"text", CLASS_NOTE.value},
                                 {"symbol", CLASS_NOTE.value},
                                 {"dimension", CLASS_DIMENSION.value},
                                 {"box", CLASS_COMPOUND.value},
                                 {"cylinder", CLASS_COMPOUND.value},
                                 {"cut", CLASS_COMPOUND.value},
                                 {"hole", CLASS_COMPOUND.value},
                                 {"edged", CLASS_COMPOUND.value},
                                 {"part", CLASS_COMPOUND.value},
                                 {"sheet", CLASS_COMPOUND.value},
                                 {"swept", CLASS_COMPOUND.value},
                                 {"sweep", CLASS_COMPOUND.value},
                                 {"turn", CLASS_COMPOUND.value},
                                 {"solid", CLASS_COMPOUND.value},
                                 {"section", CLASS_PARAMETRIC_CURVE.value}};
    const Kind* found = nullptr;
    for (const Kind& known : kinds)
        if (kind == known.name) found = &known;
    if (found == nullptr) return words.fail("unknown entity kind \"" + kind + "\"");
    entity->class_code = found->class_code;
    if (!words.trailing_name(&entity->name)) return false;
    if (!words.whole(&entity->layer, "layer", 1, PROPERTY_LIMIT) ||
        !words.whole(&entity->colour, "colour", 1, PROPERTY_LIMIT))
        return false;
    bool read = false;
    switch (entity->class_code) {
        case CLASS_POINT.value:
            read = words.numbers(&entity->numbers, 3, "coordinate");
            break;
        case CLASS_LINE.value:
            read = words.numbers(&entity->numbers, 6, "coordinate");
            break;
        case CLASS_ARC.value:
            read = parse_arc(words, entity, kind == "circle");
            break;
        case CLASS_CONIC.value:
            read = parse_conic(words, entity);
            break;
        case CLASS_SPLINE.value:
            read = parse_spline(words, entity);
            break;
        case CLASS_SEGMENTS.value:
            read = parse_segments(words, entity);
            break;
        case CLASS_TEXT_TABLE.value:
            read = parse_table(words, entity);
            break;
        case CLASS_NAMED_POINTS.value:
            read = parse_named_points(words, entity);
            break;
        case CLASS_COORDINATE_SYSTEM.value:
            read = parse_marker(words, entity);
            break;
        case CLASS_NOTE.value:
            read = kind == "text" ? parse_text(words, entity) : parse_symbol(words, entity);
            break;
        case CLASS_DIMENSION.value:
            read = parse_dimension(words, entity);
            break;
        case CLASS_COMPOUND.value:
            read = parse_body(words, entity);
            break;
        case CLASS_PARAMETRIC_CURVE.value:
            read = parse_section(words, entity);
            break;
        default:
            read = parse_piecewise(words, entity);
            break;
    }
    return read && words.finished();
}

// ---- Making the entities ------------------------------------------------------------------------

void append_doubles(entity_tag tag, attribute_key key, std::int32_t rows, const double* values) {
    std::int32_t first = 0;
    attr_append_doubles(&tag, &key, &rows, values, &first);
}

// The frame of an arc or conic: the world axes, one frame entity shared by the model's entities
// and finished, so that the model holds it as an entity of its own.
void frame_make(entity_tag entity) {
    static constexpr double WORLD_AXES[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    entity_tag frame = 0;
    frame_entity_find_or_create_near(&entity, WORLD_AXES, &frame);
    entity_frame_handle_set(entity, frame);
    if (entity_state(&frame) == ENTITY_STATE_OPEN) entity_create_done(&frame);
}

entity_tag entity_make(const described_entity& described);

// The entity's layer, colour and name as described.
void properties_put(entity_tag tag, const described_entity& described) {
    // The layer is the second property value (code 1), the colour the first (code 2); a code of
    // one value takes it in the record's first word.
    const std::int32_t layer_code = 1, colour_code = 2;
    property_values values{};
    values.second_value = described.layer;
    entity_set_property(&tag, &layer_code, &values);
    values.second_value = described.colour;
    entity_set_property(&tag, &colour_code, &values);
    if (described.name.empty()) return;
    std::int32_t created = 0;
    entity_name_set(tag, described.name.data(), static_cast<std::int32_t>(described.name.size()),
                    &created);
}

// ---- Annotations
// ----------------------------------------------------------------------------------

// The annotation keeps settings of its own: the model's (none kept: all zero) but for those given.
struct Setting {
    std::int32_t number;  // from 1
    double value;
};
void annotation_settings_put(entity_tag tag, std::initializer_list<Setting> ints,
                             std::initializer_list<Setting> reals) {
    std::int32_t int_values[ANNOTATION_SETTING_INTS] = {};
    double real_values[ANNOTATION_SETTING_REALS] = {};
    for (const Setting& s : ints) int_values[s.number - 1] = static_cast<std::int32_t>(s.value);
    for (const Setting& s : reals) real_values[s.number - 1] = s.value;
    annotation_properties_put(tag, int_values, real_values, "", "");
    // The text layout of the block: lines one text height apart.
    const std::int32_t words[ANNOTATION_TEXT_ATTR_INTS] = {};
    const double values[ANNOTATION_TEXT_ATTR_REALS] = {1.0};
    annotation_text_attrs_put(&tag, words, values);
}

// A text item of the lines at (x, y) with the height and angle (radians); length is how far its
// box reaches along the baseline.
void text_item_put(entity_tag tag, double x, double y, double height, double angle, double length,
                   const std::vector<std::string>& lines) {
    const annotation_text_item item = {0, 1, 0, {height, angle, x, y, length, 0, 0, 1, 1, 1}};
    std::vector<const char*> texts;
    for (const std::string& line : lines) texts.push_back(line.c_str());
    annotation_text_stream_append(tag, TEXT_CODE, &item, static_cast<std::int32_t>(texts.size()),
                                  texts.data());
}

void text_make(entity_tag tag, const described_entity& described) {
    const double* n = described.numbers.data();
    annotation_settings_put(tag, {}, {{REAL_TEXT_ANGLE, n[3] / DEGREES}, {REAL_TEXT_HEIGHT, n[2]}});
    text_item_put(tag, n[0], n[1], n[2], n[3], 0.0, described.texts);
}

// A linear dimension drawn as the drawing expects one: its dimension line at y with an arrowhead
// at each end, an extension line from each measured point a little past it, and the measured
// text above the line's middle, attached to the two measured points (points of the model).
void dimension_make(entity_tag tag, const described_entity& described) {
    const double* n = described.numbers.data();
    const double x1 = n[0], y1 = n[1], x2 = n[2], y2 = n[3], y = n[4], height = n[5];
    // A text of the model's own replaces the measurement: the dimension's text is then that of
    // its text line, which every reader shows as it stands.
    const bool own_text = !described.texts.empty();
    annotation_settings_put(
        tag,
        {{INT_LEADER_KIND, 1},
         {INT_TEXT_COMPOSITION, static_cast<double>(own_text ? TEXT_OF_LINES : TEXT_MEASURED)},
         {INT_ARROW_PLACE, 2},
         {INT_MARK_KIND, 1},
         {INT_SIMPLE_TEXT, 1}},
        {{REAL_MARK_SIZE_B, height}, {REAL_HEADER_TEXT_HEIGHT, height}});
    const double past = y >= std::max(y1, y2) ? height / 2 : -height / 2;
    const double segments[12] = {x1, y, x2, y, x1, y1, x1, y + past, x2, y2, x2, y + past};
    annotation_line_item_append(tag, 0, 0, 3, segments);
    const double left = x1 < x2 ? 0.0 : HALF_TURN;
    const double at1[2] = {x1, y}, at2[2] = {x2, y};
    annotation_mark_item_append(tag, 0, 0, at1, left);
    annotation_mark_item_append(tag, 0, 0, at2, left + HALF_TURN);
    char measured[32];
    std::snprintf(measured, sizeof measured, "%g", std::fabs(x2 - x1));
    const std::string text = own_text ? described.texts[0] : measured;
    const double origin[3] = {(x1 + x2) / 2, y + height / 2, 0.0};
    text_item_put(tag, origin[0], origin[1], height, 0.0, 0.0, {text});
    annotation_origin_put(tag, origin);
    for (const double* at : {n, n + 2}) {
        described_entity end;
        end.class_code = CLASS_POINT.value;
        end.layer = described.layer;
        end.colour = described.colour;
        end.numbers = {at[0], at[1], 0.0};
        annotation_attachment_append(tag, entity_make(end), 0, 0);
    }
}

// A symbol annotation: its text item spans the symbol's size along its baseline, and its text
// row names the library symbol (made on first use) with its angle and the scale of its size.
void symbol_make(entity_tag tag, const described_entity& described) {
    const double* n = described.numbers.data();
    const std::string& name = described.texts[0];
    counted_string counted{};
    entity_tag symbol = 0;
    if (counted_string_from_c(name.c_str(), &counted) != 0 ||
        symbol_library_find(&counted, &symbol) != 0) {
        const std::int32_t symbol_class = CLASS_SYMBOL_LIBRARY.value, none = 0;
        entity_create_in_context(&symbol_class, &none, &symbol);
        std::int32_t created = 0;
        entity_name_set(symbol, name.data(), static_cast<std::int32_t>(name.size()), &created);
        std::vector<std::int32_t> strokes;
        for (std::int32_t k = 0; k < described.count; ++k)
            strokes.push_back(static_cast<std::int32_t>(n[4 + k]));
        // The reference point is the grid's middle, the box reaches a quarter of it along x.
        const std::int32_t header[2] = {(64 << 7) | 64, (96 << 7) | 64};
        symbol_library_put(symbol, header, strokes.data(), described.count, 1.0, 1.0);
    }
    annotation_settings_put(tag, {}, {});
    text_item_put(tag, n[0], n[1], n[2], n[3], n[2], {name});
    const std::int32_t flags = 0, zero = 0;
    double values[10] = {};
    values[2] = n[3];                     // the angle
    values[1] = n[2] / SYMBOL_BOX_WIDTH;  // the scale that makes the box `size` wide
    annotation_ref_row_append(&tag, &flags, &zero, &zero, &zero, &zero, values, &symbol);
}

entity_tag entity_make(const described_entity& described) {
    const double* numbers = described.numbers.data();
    entity_tag tag = 0;
    if (described.class_code == CLASS_SPLINE.value)
        tag = spline_entity_make(described.count, described.order, 0, numbers,
                                 numbers + described.count + described.order);
    else
        entity_create_in_context(&described.class_code, &described.subtype, &tag);
    properties_put(tag, described);

    switch (described.class_code) {
        case CLASS_POINT.value:
            entity_reals_append_a(&tag, numbers);
            return tag;
        case CLASS_LINE.value:
        case CLASS_ARC.value:
            append_doubles(tag, access_keys::REALS6, 1, numbers);
            if (described.class_code == CLASS_ARC.value) frame_make(tag);
            return tag;
        case CLASS_CONIC.value:
            append_doubles(tag, curve_keys::conic_params(), 1, numbers);
            frame_make(tag);
            return tag;
        case CLASS_SPLINE.value:
            return tag;
        case CLASS_SEGMENTS.value:
            for (std::int32_t k = 0; k < described.count; ++k)
                model_segment_append(tag, numbers[5 * k], numbers + 5 * k + 1, numbers + 5 * k + 3);
            return tag;
        case CLASS_TEXT_TABLE.value:
            for (const std::string& text : described.texts)
                text_table_text_append(tag, text.c_str(), static_cast<std::int32_t>(text.size()));
            return tag;
        case CLASS_NAMED_POINTS.value:
            for (std::int32_t k = 0; k < described.count; ++k)
                named_point_append(tag, described.texts[k].c_str(), numbers + 3 * k);
            return tag;
        case CLASS_COORDINATE_SYSTEM.value:
            marker_point_set(tag, numbers);
            return tag;
        case CLASS_NOTE.value:
            if (described.subtype == BUILDER_SYMBOL_SUBTYPE)
                symbol_make(tag, described);
            else
                text_make(tag, described);
            return tag;
        case CLASS_DIMENSION.value:
            dimension_make(tag, described);
            return tag;
        default:
            append_doubles(tag, curve_keys::piecewise_vertices(), described.count, numbers);
            return tag;
    }
}

// A placement of the model of another archive: turned about z and scaled about the placed
// model's origin, then moved. The scale goes into the rotation part, since the placement's divisor
// carries the ratio of the two models' units.
void placement_make(std::uint32_t model, const described_entity& described) {
    const double* n = described.numbers.data();
    const double c = std::cos(n[0]) * n[4], s = std::sin(n[0]) * n[4];
    const placement_matrix matrix = {{c, -s, 0, n[1], s, c, 0, n[2], 0, 0, n[4], n[3], 0, 0, 0, 1}};
    const char* name = described.name.empty() ? nullptr : described.name.c_str();
    (void)model_file_place({model, described.texts[0].c_str(), &matrix, name});
}

// ---- Kernel bodies ------------------------------------------------------------------------------

// A kernel failure while a body is made ends the build with the kernel's code.
void kernel_checked(std::int32_t code, const char* what) {
    if (code == KERNEL_OK) return;
    kernel_errors_register();
    report_error_code(__FILE__, __LINE__, KERNEL_ERROR_FACILITY + code,
                      "the kernel did not make the %s (kernel code %d)", what, code);
}

kernel_tag sheet_make(const described_entity& described, const double* numbers) {
    const auto poles =
        static_cast<std::size_t>(described.count) * static_cast<std::size_t>(described.v_count);
    const double* u_knots = numbers + 3 * poles;
    const double* v_knots = u_knots + described.order + described.count;
    kernel_tag sheet = 0;
    kernel_checked(kernel_bsurface_sheet_make(described.order, described.v_order, described.count,
                                              described.v_count, numbers, u_knots, v_knots, &sheet),
                   "B-spline sheet");
    return sheet;
}

// The model record the builder's features live in (made current when first asked for).
persistent_object* builder_feature_model() {
    static persistent_object* feature_model = nullptr;  // the model record of the features
    if (feature_model == nullptr) {
        feature_model = model_record_of_handle(model_record_create(BUILDER_FEATURE_MODEL, nullptr));
        session_current_model_set(feature_model);
    }
    return feature_model;
}

// A hole made as the model makes a hole feature: a source of the body definition of a hole with
// a cone tip (or of a counterbored hole) holding the hole's numbers, and the definition's
// creation handler, which builds the node's body. The body is answered.
kernel_tag hole_feature_make(const double* hole) {
    const bool stepped = hole[9] != 0.0 || hole[10] != 0.0;
    const char* name = stepped ? "body_def_13" : "body_def_14";
    class_id cls = class_by_name(name);
    if (cls == CLASS_NONE) cls = class_define(name, definition_root_class(), BUILDER_HOLE_WORDS);
    persistent_object* source = object_create(cls);
    kernel_tag point = 0;
    std::int32_t error = 0;
    kernel_entry_033(&hole[0], &hole[1], &hole[2], &point, &error);
    kernel_checked(error, "hole point");
    object_word_set(source, BODY_SOURCE_POINT, static_cast<std::uint32_t>(point));
    const auto value = [&](std::int32_t word, double number) {
        persistent_object* made = object_create(param_value_class());
        object_double_set(made, NUMBERED_VALUE, number);
        object_ref_set(source, word, made);
    };
    for (std::int32_t k = 0; k < 3; ++k) value(BODY_SOURCE_DIRECTION + k, hole[3 + k]);
    // Cone tip: 6 diameter, 7 depth, 8 tip angle; counterbore: 6 diameter, 7 large diameter,
    // 8 depth, 9 step depth, 10 tip angle.
    value(6, hole[6]);
    value(7, stepped ? hole[9] : hole[7]);
    value(8, stepped ? hole[7] : hole[8]);
    if (stepped) {
        value(9, hole[10]);
        value(10, hole[8]);
    }
    persistent_object* node = nullptr;
    node_create_in_model(builder_feature_model(), &node);
    std::int32_t pending = 0, status = 0;
    creation_member_by_class(source)(BUILDER_FEATURE_SIDE, source, &node, &pending, &status);
    if (status != 0) report_error_code(__FILE__, __LINE__, status, "hole feature");
    return static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
}

// The block cut by the tools, which are deleted after the cut; a failed cut is refused as WHAT.
void block_cut_by(kernel_tag body, const std::vector<kernel_tag>& tools, const char* what) {
    const std::int32_t cut = cut_body_make(body, tools);
    for (kernel_tag tool : tools) {
        std::int32_t error = 0;
        kernel_delete_a(&tool, &error);
    }
    kernel_checked(cut, what);
}

// The edge of the body that the point lies on; refused when none does.
kernel_tag edge_at_point(kernel_tag body, const double* point) {
    std::int32_t count = 0;
    kernel_tag* edges = nullptr;
    kernel_checked(kernel_entity_items_a(body, &count, &edges), "list of the block's edges");
    kernel_tag found = 0;
    for (std::int32_t k = 0; k < count && found == 0; ++k) {
        std::int32_t curve = 0, kind = 0, sense = 0, error = 0;
        const std::int32_t flag = 0;
        double start[3], end[3], t0 = 0.0, t1 = 0.0;
        kernel_entry_175(&edges[k], &flag, &curve, &kind, start, &t0, end, &t1, &sense, &error);
        if (error != KERNEL_OK || kind != KERNEL_LINE) continue;
        // On the segment: the distances to its ends add up to its length.
        const double along = std::hypot(end[0] - start[0], end[1] - start[1], end[2] - start[2]);
        const double to_start =
            std::hypot(point[0] - start[0], point[1] - start[1], point[2] - start[2]);
        const double to_end = std::hypot(point[0] - end[0], point[1] - end[1], point[2] - end[2]);
        if (to_start + to_end - along <= EDGE_POINT_TOLERANCE) found = edges[k];
    }
    if (edges != nullptr) mem_free(edges);
    if (found == 0)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "the point (%g, %g, %g) lies on no straight edge of the block", point[0],
                          point[1], point[2]);
    return found;
}

// An edge feature made as the model makes one: a node of the blend's type (or of the chamfer's),
// a definition holding the radius (or the two distances), and the edge handed to the rebuild of
// edge features, which rounds (or cuts) it on the block.
void edge_feature_make(kernel_tag body, const double* feature) {
    persistent_object* node = nullptr;
    node_create_in_model(builder_feature_model(), &node);
    const bool blend = feature[0] == BUILDER_EDGE_BLEND;  // exact: a kind code
    node_type_name_set(node, blend ? type_name_blend.text : type_name_edge_chamfer.text);
    persistent_object* definition = object_create(definition_class(BUILDER_EDGE_ROW));
    for (std::int32_t k = 0; k < (blend ? 1 : 2); ++k) {
        persistent_object* made = object_create(param_value_class());
        object_double_set(made, NUMBERED_VALUE, feature[1 + k]);
        object_ref_set(definition, k, made);
    }
    object_ref_set(node, NODE_DEFINITION, definition);
    object_word_set(node, MODEL_NODE_SIDE_MODE,
                    static_cast<std::uint32_t>(CHAMFER_MODE_DISTANCES) << 16);
    const kernel_tag edge = edge_at_point(body, feature + 3);
    const std::int32_t tags_kind = KERNEL_LIST_TAGS, at_end = 0, one = 1;
    std::int32_t edges = 0, error = 0, status = 0;
    kernel_list_create(&tags_kind, &edges, &error);
    kernel_checked(error, "list of the edge");
    kernel_list_tags_add(&edges, &at_end, &one, &edge, &error);
    kernel_checked(error, "list of the edge");
    if (blend) blend_set_add(BLEND_SET_EDGE_LIST, edges);
    edge_blend_apply(node, &edges, &status);
    blend_sets_clear();
    kernel_delete_a(&edges, &error);
    object_word_set(node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(body));
    if (status != 0)
        report_error_code(__FILE__, __LINE__, status, blend ? "edge blend" : "edge chamfer");
}

// A feature of a part: its body made at its place, a node of the part type holding it, and the
// part moved by the line's turn about z and move through the part transform, which carries the
// body along.
kernel_tag part_feature_make(const described_entity& described) {
    const double* n = described.numbers.data();
    const double* shape = n + BUILDER_PART_PLACEMENT_NUMBERS;
    kernel_tag body = 0;
    if (described.subtype == BUILDER_BODY_PART_BOX)
        kernel_checked(kernel_block_make(shape, shape + 3, &body), "box");
    else
        kernel_checked(kernel_cylinder_make(shape, shape + 3, shape[6], shape[7], &body),
                       "cylinder");
    persistent_object* node = nullptr;
    node_create_in_model(builder_feature_model(), &node);
    node_type_name_set(node, type_name_part.text);
    object_word_set(node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(body));
    const double turn = n[0] * (HALF_TURN / 180.0);
    const double c = std::cos(turn);
    const double s = std::sin(turn);
    const double matrix[16] = {c, -s, 0, n[1], s, c, 0, n[2], 0, 0, 1, n[3], 0, 0, 0, 1};
    std::int32_t status = 0;
    part_transform_apply(node, matrix, &status);
    if (status != 0) report_error_code(__FILE__, __LINE__, status, "part transform");
    return body;
}

kernel_tag kernel_body_make(const described_entity& described) {
    const double* n = described.numbers.data();
    kernel_tag body = 0;
    switch (described.subtype) {
        case BUILDER_BODY_BOX:
            kernel_checked(kernel_block_make(n, n + 3, &body), "box");
            return body;
        case BUILDER_BODY_CYLINDER:
            kernel_checked(kernel_cylinder_make(n, n + 3, n[6], n[7], &body), "cylinder");
            return body;
        case BUILDER_BODY_SHEET:
            return sheet_make(described, n);
        case BUILDER_BODY_HOLES: {
            kernel_checked(kernel_block_make(n, n + 3, &body), "box");
            std::vector<kernel_tag> tools;
            for (std::size_t at = 6; at + BUILDER_HOLE_NUMBERS <= described.numbers.size();
                 at += BUILDER_HOLE_NUMBERS)
                tools.push_back(hole_feature_make(n + at));
            block_cut_by(body, tools, "hole");
            return body;
        }
        case BUILDER_BODY_EDGED: {
            kernel_checked(kernel_block_make(n, n + 3, &body), "box");
            for (std::size_t at = 6; at + BUILDER_EDGE_NUMBERS <= described.numbers.size();
                 at += BUILDER_EDGE_NUMBERS)
                edge_feature_make(body, n + at);
            return body;
        }
        case BUILDER_BODY_PART_BOX:
        case BUILDER_BODY_PART_CYLINDER:
            return part_feature_make(described);
        case BUILDER_BODY_CUT: {
            kernel_checked(kernel_block_make(n, n + 3, &body), "box");
            std::vector<kernel_tag> tools;
            for (std::size_t at = 6; at + 6 <= described.numbers.size(); at += 6) {
                kernel_tag tool = 0;
                kernel_checked(kernel_block_make(n + at, n + at + 3, &tool), "box");
                tools.push_back(tool);
            }
            block_cut_by(body, tools, "cut");
            return body;
        }
        default: {
            const kernel_tag sheet = sheet_make(described, n + 3);
            const std::int32_t code = kernel_sweep_make(sheet, n, &body);
            std::int32_t error = 0;
            kernel_delete_a(&sheet, &error);  // the sweep made a body of its own
            kernel_checked(code, "swept body");
            return body;
        }
    }
}

// The group of a finished body and its members are complete: the second hold the group is made
// under (and its members with it) is released, so that walks of the model's compound entities
// meet them, as they meet every other finished entity.
void body_entities_complete(entity_tag group) {
    std::int32_t count = 0;
    entity_tag* members = nullptr;
    class70_group_members_get(group, /*include_group=*/1, &count, &members);
    for (std::int32_t k = 0; k < count; ++k)
        if (entity_status_bit6(members[k]) != 0) entity_set_status_bit6(members[k], 0);
    if (members != nullptr) mem_free(members);
}

// A curve feature made as the model makes one: its profile's lines become line entities of the
// model and the work of the curve services, a definition of the feature's kind takes the motion's
// values, and the creation handler builds the node's body and its result entities. The body of
// the node is answered; *result_out is its result entity.
kernel_tag profile_feature_make(const described_entity& described, entity_tag* result_out) {
    persistent_object* const feature_model = builder_feature_model();
    const double* n = described.numbers.data();
    std::vector<std::int32_t> lines;
    for (std::int32_t k = 0; k < described.count; ++k) {
        entity_tag line = 0;
        line_entity_create(n + 3 * k, n + 3 * ((k + 1) % described.count), &line);
        properties_put(line, described);
        lines.push_back(static_cast<std::int32_t>(line));
    }
    curve_work_set(described.count, lines.data(), 0, nullptr);
    const bool turned = described.subtype == BUILDER_BODY_PROFILE_TURN;
    const double* move = n + 3 * described.count;
    persistent_object* source = object_create(profile_sweep_def_class());
    const auto value = [&](std::int32_t word, double number) {
        persistent_object* made = object_create(param_value_class());
        object_double_set(made, NUMBERED_VALUE, number);
        object_ref_set(source, word, made);
    };
    value(CURVE_DEFINITION_VARIANT, turned ? CURVE_VARIANT_TURNED : CURVE_VARIANT_SWEPT);
    for (std::int32_t k = 0; k < 3; ++k) {
        if (turned) {
            value(CURVE_DEFINITION_AXIS_POINT + k, move[k]);
            value(CURVE_DEFINITION_AXIS_DIRECTION + k, move[3 + k]);
        } else {
            value(CURVE_DEFINITION_DIRECTION + k, move[k]);
        }
    }
    const double* values = move + (turned ? 6 : 3);
    const double factor = turned ? DEGREES : 1.0;
    value(CURVE_DEFINITION_FIRST_VALUE, values[0] * factor);
    value(CURVE_DEFINITION_SECOND_VALUE, values[1] * factor);
    persistent_object* node = nullptr;
    node_create_in_model(feature_model, &node);
    node_type_name_set(node, type_name_curve_feature.text);
    std::int32_t pending = 0, status = 0;
    profile_sweep_handler(BUILDER_FEATURE_SIDE, source, &node, &pending, &status);
    curve_work_clear();
    if (status != 0) report_error_code(__FILE__, __LINE__, status, "curve feature");
    *result_out = object_word(node, MODEL_NODE_ENTITY);
    return static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
}

// ---- Solid features ----------------------------------------------------------------------------

// What the solid features of a description refer to while the model is made: the curves by name,
// in the order described, and the nodes of the solid features made so far by name.
struct named_items {
    std::map<std::string, std::vector<entity_tag>> curves;
    std::map<std::string, persistent_object*> features;
};

// The working tolerances a solid feature's definition keeps (kernel units): the length
// tolerance, the second (a set-aside distance below it is none), the engine's fixed third one
// and the one handed to the kernel.
constexpr double SOLID_BUILD_TOLERANCES[SOLID_TOLERANCE_COUNT] = {1.0e-6, 1.0e-5,
                                                                  SOLID_OP_TOLERANCE_2, 1.0e-6};
// How far from a face the point naming it may lie (model units).
constexpr double FACE_POINT_TOLERANCE = 1.0e-6;

std::int32_t builder_sub_kind(std::int32_t subtype) {
    switch (subtype) {
        case BUILDER_SOLID_SWEPT:
            return SOLID_SUB_KIND_SWEPT;
        case BUILDER_SOLID_TURNED:
            return SOLID_SUB_KIND_TURNED;
        case BUILDER_SOLID_ALONG:
            return SOLID_SUB_KIND_ALONG_PATH;
        case BUILDER_SOLID_TUBE:
            return SOLID_SUB_KIND_TUBE;
        default:
            return SOLID_SUB_KIND_UP_TO;
    }
}

// The operation state a creation is handed, kept beside the definition while the creation runs
// and released on every path (the body it made stays the node's).
class creation_state {
public:
    creation_state(persistent_object* node, persistent_object* definition)
        : definition_(definition) {
        solid_op_state_attach(definition, &state_);
        solid_op_state_setup(node);
    }
    ~creation_state() {
        solid_op_state_release(SOLID_OP_RELEASE_BOTH, 1, nullptr, &state_);
        solid_op_state_detach(definition_);
    }
    creation_state(const creation_state&) = delete;
    creation_state& operator=(const creation_state&) = delete;

private:
    solid_op_state state_{};
    persistent_object* definition_;
};

// A body record of the definition holding the curves (their handles) with the flags.
void curves_record_set(persistent_object* definition, std::int32_t word,
                       const std::vector<entity_tag>& curves, std::uint32_t flags) {
    persistent_object* block =
        value_block_create(int_block_class, static_cast<std::int32_t>(curves.size()));
    for (std::size_t k = 0; k < curves.size(); ++k) value_block_elements(block)[k] = curves[k];
    persistent_object* record = object_create(body_record_class());
    object_ref_set(record, BODY_RECORD_PRINCIPAL, block);
    object_word_set(record, BODY_RECORD_FLAGS, flags);
    object_ref_set(definition, word, record);
}

// The stored frame: its origin and its direction made of unit length.
void frame_store(persistent_object* definition, const double* origin, const double* direction) {
    const double length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                    direction[2] * direction[2]);
    for (std::int32_t k = 0; k < 3; ++k) {
        object_double_set(definition, SOLID_ORIGIN + 2 * k, origin[k]);
        object_double_set(definition, SOLID_DIRECTION + 2 * k, direction[k] / length);
    }
}

// The face of the feature's body that the point lies on, as a reference link of that feature.
persistent_object* face_reference_make(persistent_object* feature, const double* point) {
    const kernel_tag body = static_cast<kernel_tag>(object_word(feature, MODEL_NODE_RESULT));
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    kernel_checked(kernel_entity_items_b(body, &count, &faces), "list of the feature's faces");
    kernel_tag found = 0;
    for (std::int32_t k = 0; k < count && found == 0; ++k) {
        double uv[2] = {}, distance = 0.0;
        std::int32_t error = 0;
        kernel_entry_108(&faces[k], point, uv, &distance, &error);
        if (error == KERNEL_OK && distance <= FACE_POINT_TOLERANCE) found = faces[k];
    }
    if (faces != nullptr) mem_free(faces);
    if (found == 0)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "the point (%g, %g, %g) lies on no face of the feature", point[0],
                          point[1], point[2]);
    persistent_object* link = nullptr;
    one_ended_link_create(feature, 1, 0, &link);
    object_word_set(link, LINK_ONE_REFERENCE, static_cast<std::uint32_t>(found));
    return link;
}

// A solid feature made as the model makes one: a node with a definition of the feature's
// sub-kind over the named curves, created by the creation handler the definition's class names,
// which runs the solid-feature engine. A feature up to a face is regenerated once made, so that
// its extent reaches the face. The node's body is answered.
kernel_tag solid_feature_make(const described_entity& described, named_items* named) {
    persistent_object* model = builder_feature_model();
    persistent_object* node = nullptr;
    node_create_in_model(model, &node);
    node_type_name_set(node, type_name_t7.text);  // the solid features' type
    persistent_object* definition = object_create(definition_class(DEFINITION_ROW_SOLID_FEATURE));
    const std::int32_t sub_kind = builder_sub_kind(described.subtype);
    solid_definition_sub_kind_set(definition, sub_kind);
    object_word_set(node, NODE_DEFINITION, object_id(definition));
    for (std::int32_t k = 0; k < SOLID_TOLERANCE_COUNT; ++k)
        object_double_set(definition, SOLID_TOLERANCES + 2 * k, SOLID_BUILD_TOLERANCES[k]);
    object_word_set(definition, SOLID_FLAGS_B, SOLID_OP_SOLID_EXPECTED);
    const auto value = [&](std::int32_t word, double number) {
        persistent_object* made = object_create(param_value_class());
        object_double_set(made, NUMBERED_VALUE, number);
        object_ref_set(definition, word, made);
    };
    const double* n = described.numbers.data();
    const double origin[3] = {0.0, 0.0, 0.0};
    const std::vector<entity_tag>& first = named->curves[described.texts[0]];
    switch (described.subtype) {
        case BUILDER_SOLID_SWEPT:
            frame_store(definition, origin, n);
            curves_record_set(definition, SOLID_SECOND_BODY, first, 0);
            value(SOLID_GROUP1_BLOCK, n[3]);
            value(SOLID_GROUP1_BLOCK + 1, n[4]);
            if (n[6] != 0.0 || n[7] != 0.0) {  // exact: no walls written
                value(SOLID_GROUP1_BLOCK + 2, n[6]);
                value(SOLID_GROUP1_BLOCK + 3, n[7]);
            }
            if (n[5] != 0.0) value(SOLID_GROUP1_BLOCK + 4, n[5]);  // exact: no taper written
            break;
        case BUILDER_SOLID_TURNED:
            frame_store(definition, n, n + 3);
            curves_record_set(definition, SOLID_SECOND_BODY, first, 0);
            value(SOLID_GROUP2_BLOCK, n[6]);
            value(SOLID_GROUP2_BLOCK + 1, n[7]);
            break;
        case BUILDER_SOLID_ALONG:
            curves_record_set(definition, SOLID_SECOND_BODY, first, SOLID_LIST_PLANE_SHEET);
            curves_record_set(definition, SOLID_FIRST_BODY, named->curves[described.texts[1]],
                              SOLID_PATH_READY);
            break;
        case BUILDER_SOLID_TUBE:
            curves_record_set(definition, SOLID_FIRST_BODY, first, SOLID_PATH_READY);
            value(SOLID_ORIGIN, n[0]);
            value(SOLID_ORIGIN + 1, n[1]);
            break;
        default: {
            // The extent is measured from the frame's origin up to where the first profile point
            // meets the face along the direction: the origin is that point.
            const std::vector<std::int32_t> handles(first.begin(), first.end());
            double* points = nullptr;
            profile_points_compute(static_cast<std::int32_t>(handles.size()), handles.data(),
                                   &points);
            frame_store(definition, points, n);
            mem_free(points);
            curves_record_set(definition, SOLID_SECOND_BODY, first, 0);
            value(SOLID_GROUP1_BLOCK, 0.0);
            value(SOLID_GROUP1_BLOCK + 1, 0.0);
            persistent_object* link =
                face_reference_make(named->features.at(described.texts[1]), n + 3);
            solid_feature_references_set(node, 1, &link);
            break;
        }
    }
    std::int32_t pending = 0, status = 0;
    {
        const creation_state state(node, definition);
        const node_create_fn create = definition_create_handler_get(definition, 0);
        create(BUILDER_FEATURE_SIDE, definition, &node, &pending, &status);
    }
    if (status == 0 && described.subtype == BUILDER_SOLID_UP_TO)
        solid_feature_regenerate(node, &status);
    if (status != 0)
        report_error_code(__FILE__, __LINE__, status, "solid feature of sub-kind %d", sub_kind);
    if (!described.name.empty()) named->features[described.name] = node;
    return static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
}

// The body as a kernel body entity (with entities for its faces and edges) of the layer, colour
// and name described; its kernel tag joins `bodies`.
void body_make(const described_entity& described, named_items* named,
               std::vector<kernel_tag>* bodies) {
    if (is_solid_feature(described)) {
        const kernel_tag body = solid_feature_make(described, named);
        bodies->push_back(body);
        entity_tag tag = 0;
        class70_group_from_body(body, &tag);
        body_entities_complete(tag);
        properties_put(tag, described);
        return;
    }
    if (described.subtype == BUILDER_BODY_PROFILE_SWEEP ||
        described.subtype == BUILDER_BODY_PROFILE_TURN) {
        entity_tag result = 0;
        const kernel_tag body = profile_feature_make(described, &result);
        bodies->push_back(body);
        entity_tag tag = 0;
        class70_group_from_body(body, &tag);
        body_entities_complete(tag);
        properties_put(tag, described);
        return;
    }
    const kernel_tag body = kernel_body_make(described);
    bodies->push_back(body);
    entity_tag tag = 0;
    class70_group_from_body(body, &tag);
    body_entities_complete(tag);
    properties_put(tag, described);
}

// The bodies become the model's kernel data, and the model gets the definition entities its
// drawing session is set up from when it is opened again.
void kernel_data_make(std::uint32_t model, const std::vector<kernel_tag>& bodies) {
    const std::int32_t tags_kind = KERNEL_LIST_TAGS, at_end = 0;
    const auto count = static_cast<std::int32_t>(bodies.size());
    std::int32_t list = 0, error = 0;
    kernel_list_create(&tags_kind, &list, &error);
    kernel_checked(error, "list of the model's bodies");
    kernel_list_tags_add(&list, &at_end, &count, bodies.data(), &error);
    kernel_checked(error, "list of the model's bodies");
    kernel_model_data_set(model, list);
    entity_tag definition = 0;
    for (std::int32_t subtype = 1; subtype <= 3; ++subtype)
        entity_create_in_context(&DEFINITION_CLASS, &subtype, &definition);
    const std::int32_t no_subtype = 0;
    entity_create_in_context(&DEFINITION_CLASS_4, &no_subtype, &definition);
}

// ---- Sheet views and their sections
// --------------------------------------------------------------

// The view slot the cut view is shown in while its section is made, and the display value of a
// view that draws the bodies it cuts as copies.
constexpr std::int32_t SECTION_SLOT = 1;
constexpr std::int32_t VIEW_VALUE_COPIES = 0;

// A sheet view: a view entity whose bodies are drawn as the copies its sections cut.
entity_tag view_make(const described_entity& described) {
    entity_tag tag = 0;
    const std::int32_t view_class = CLASS_VIEW.value, none = 0;
    entity_create_in_context(&view_class, &none, &tag);
    entity_display_attrs_create(tag);
    entity_display_attr_set(tag, VIEW_VALUE_COPIES, 1);
    if (!described.name.empty()) {
        std::int32_t created = 0;
        entity_name_set(tag, described.name.data(),
                        static_cast<std::int32_t>(described.name.size()), &created);
    }
    return tag;
}

// The drawing state a section is made in: the cut view shown in a slot turned as the view, the
// annotation drawn in a plan of the model that no slot shows, through the plan's window, at the
// default annotation settings. The settings before are put back when it ends.
class section_session {
public:
    section_session(entity_tag view, const double* rotation, const double* window) {
        static const bool installed = [] {
            primitive_callbacks_install();
            return true;
        }();
        (void)installed;
        kept_settings_ = *annotation_settings_current();
        annotation_settings_defaults();
        sets_clear_all();
        view_slot_count_set(SECTION_SLOT);
        view_binding_word_set(SECTION_SLOT, static_cast<std::int32_t>(view));
        view_slot_open_word_set(SECTION_SLOT, 1);
        view_set_rotation(&SECTION_SLOT, rotation);
        const double box[6] = {window[0], window[1], window[2], window[3], 0, 0};
        current_view_box_set(1, box);
        kept_factor_ = display_pipeline_state().length_factor;
        display_pipeline_state().length_factor = 1.0;
    }
    ~section_session() {
        const double none[6] = {};
        current_view_box_set(0, none);
        display_pipeline_state().length_factor = kept_factor_;
        view_slot_open_word_set(SECTION_SLOT, 0);
        view_binding_word_set(SECTION_SLOT, 0);
        sets_clear_all();
        annotation_settings_make_current(&kept_settings_);
    }
    section_session(const section_session&) = delete;
    section_session& operator=(const section_session&) = delete;

private:
    annotation_settings kept_settings_{};
    double kept_factor_ = 1.0;
};

// A cut annotation of one segment through the point, along the model's x in its plan, whose
// first build cuts the bodies of the view.
void section_make(const described_entity& described, entity_tag view, const double* rotation) {
    const double* n = described.numbers.data();
    const section_session session(view, rotation, n + 2);
    entity_tag plan = 0;
    const std::int32_t view_class = CLASS_VIEW.value, none = 0;
    entity_create_in_context(&view_class, &none, &plan);
    entity_display_attrs_create(plan);
    const std::int32_t kinds[1] = {MEMBER_KIND_SEGMENT};
    const double points[POINT_RECORD_REALS] = {n[0], n[1], 0, 0, 0, 0};
    annotation_create_args args{};
    args.kind = CUT_FORM_LOW_PLANE;
    args.x_vector[0] = 1;
    args.y_vector[1] = 1;
    args.view_entity = plan;
    args.count = 1;
    args.kinds = kinds;
    args.points = points;
    args.view = view;
    const entity_tag annotation = annotation_create(args);
    properties_put(annotation, described);
}

// The archive's header names the stored version: the save writes the current one, which an
// older version's archive holds in its place (the layouts being the same). False when the file
// does not hold the current version there.
bool stored_version_write(const std::string& path, std::int32_t version) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (file == nullptr) return false;
    std::int16_t unit = 0;
    bool written = std::fseek(file, ARCHIVE_AT_VERSION, SEEK_SET) == 0 &&
                   std::fread(&unit, sizeof unit, 1, file) == 1 && unit == ARCHIVE_VERSION_CURRENT;
    if (written) {
        unit = static_cast<std::int16_t>(version);
        written = std::fseek(file, ARCHIVE_AT_VERSION, SEEK_SET) == 0 &&
                  std::fwrite(&unit, sizeof unit, 1, file) == 1;
    }
    return std::fclose(file) == 0 && written;
}

// Whether the line describes a curve a solid feature's profile or path may take.
bool is_named_curve(const described_entity& entity, const std::string& name) {
    const std::int32_t c = entity.class_code;
    return entity.name == name &&
           (c == CLASS_LINE.value || c == CLASS_ARC.value || c == CLASS_CONIC.value ||
            c == CLASS_SPLINE.value || c == CLASS_PIECEWISE.value);
}

// A solid feature's profile and path are the curves of their names described before it, and the
// feature it sweeps up to is a solid feature of that name described before it.
bool solid_feature_names_check(Words& words, const described_entity& entity,
                               const std::vector<described_entity>& before) {
    if (!is_solid_feature(entity)) return true;
    for (std::size_t k = 0; k < entity.texts.size(); ++k) {
        const std::string& name = entity.texts[k];
        const bool feature = entity.subtype == BUILDER_SOLID_UP_TO && k == 1;
        const bool found = std::any_of(before.begin(), before.end(), [&](const auto& made) {
            return feature ? is_solid_feature(made) && made.name == name
                           : is_named_curve(made, name);
        });
        if (!found)
            return words.fail(feature
                                  ? "no solid feature before this line is named \"" + name + "\""
                                  : "no curve before this line is named \"" + name + "\"");
    }
    return true;
}

}  // namespace

bool model_description_parse(const std::string& text, std::vector<described_entity>* entities,
                             description_error* error) {
    *error = {};
    entities->clear();
    std::istringstream in(text);
    std::int32_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        Words words(line, number, error);
        if (words.empty()) continue;
        described_entity entity;
        if (!parse_line(words, &entity)) {
            entities->clear();
            return false;
        }
        if (entity.class_code == BUILDER_VERSION_LINE &&
            std::any_of(entities->begin(), entities->end(), [](const described_entity& made) {
                return made.class_code == BUILDER_VERSION_LINE;
            })) {
            (void)words.fail("a second version line");
            entities->clear();
            return false;
        }
        // A section cuts the view described before it.
        if (entity.class_code == CLASS_PARAMETRIC_CURVE.value &&
            std::none_of(entities->begin(), entities->end(), [](const described_entity& made) {
                return made.class_code == CLASS_VIEW.value;
            })) {
            (void)words.fail("a section line before the view line it cuts");
            entities->clear();
            return false;
        }
        // A parameter's name is the model's once.
        if (entity.class_code == BUILDER_PARAMETER_LINE &&
            std::any_of(entities->begin(), entities->end(), [&](const described_entity& other) {
                return other.class_code == BUILDER_PARAMETER_LINE && other.texts == entity.texts;
            })) {
            words.fail("the parameter " + entity.texts[0] + " is named twice");
            entities->clear();
            return false;
        }
        if (!solid_feature_names_check(words, entity, *entities)) {
            entities->clear();
            return false;
        }
        entity.line = number;
        entities->push_back(std::move(entity));
    }
    return true;
}

void model_builder_start() {
    model_data_start();
    startup_object_services();
}

std::int32_t model_build(const std::vector<described_entity>& entities, const std::string& path,
                         std::uint32_t* model_out, description_error* refused) {
    // A section cuts the view described before it (as the description's reading sees to).
    const auto first_view = std::find_if(entities.begin(), entities.end(), [](const auto& e) {
        return e.class_code == CLASS_VIEW.value;
    });
    if (std::any_of(entities.begin(), first_view,
                    [](const auto& e) { return e.class_code == CLASS_PARAMETRIC_CURVE.value; }))
        return -1;
    // The model is named after the file it becomes, in that file's directory, where the models it
    // places are looked for; the save gives it the file's full name.
    const std::filesystem::path file = std::filesystem::absolute(path);
    const std::string name =
        (file.parent_path() / (file.filename().string() + ".building")).string();
    const std::uint32_t model = container_create(name.c_str(), nullptr);
    (void)container_create(model, nullptr, 0);
    set_current_container_raw(model);
    if (model_out != nullptr) *model_out = model;
    std::int32_t version = ARCHIVE_VERSION_CURRENT;
    if (refused != nullptr) *refused = {};
    const described_entity* making = nullptr;  // the entity being made when the build fails
    const bool made = guard_jump([&] {
        std::vector<kernel_tag> bodies;
        named_items named;
        // The views made, each with its rotation, and the sections, made once every body is
        // there to be cut, each with the view described before it.
        std::vector<std::pair<entity_tag, const double*>> views;
        std::vector<std::pair<const described_entity*, std::size_t>> sections;
        persistent_object* parameters = nullptr;  // the container record, made for the first
        for (const described_entity& entity : entities) {
            making = &entity;
            if (entity.class_code == BUILDER_VERSION_LINE)
                version = entity.subtype;
            else if (entity.class_code == BUILDER_PARAMETER_LINE) {
                if (parameters == nullptr)
                    parameters = store_handle_object(container_record_create(model, nullptr));
                (void)container_item_add(parameters, entity.texts[0].c_str(), entity.numbers[0],
                                         nullptr);
            } else if (entity.class_code == CLASS_PLACEMENT_RECORD.value)
                placement_make(model, entity);
            else if (entity.class_code == CLASS_COMPOUND.value)
                body_make(entity, &named, &bodies);
            else if (entity.class_code == CLASS_VIEW.value)
                views.emplace_back(view_make(entity), entity.numbers.data());
            else if (entity.class_code == CLASS_PARAMETRIC_CURVE.value)
                sections.emplace_back(&entity, views.size() - 1);
            else if (const entity_tag tag = entity_make(entity); !entity.name.empty())
                named.curves[entity.name].push_back(tag);
        }
        making = nullptr;
        if (!sections.empty()) {
            // A cut annotation carries the drawing properties its partners are finished with.
            entity_type_flag_word_set(
                CLASS_PARAMETRIC_CURVE.value,
                entity_type_flag_word(CLASS_PARAMETRIC_CURVE.value) | TYPE_FLAG_PROPERTY_CLASS);
        }
        for (const auto& [section, view] : sections)
            section_make(*section, views[view].first, views[view].second);
        if (!bodies.empty()) kernel_data_make(model, bodies);
    });
    if (!made) {
        const std::int32_t code = last_error_code() != 0 ? last_error_code() : -1;
        if (refused != nullptr && making != nullptr && is_solid_feature(*making)) {
            refused->line = making->line;
            refused->message = "the solid feature of sub-kind " +
                               std::to_string(builder_sub_kind(making->subtype)) +
                               " could not be made (code " + std::to_string(code) + ")";
        }
        return code;
    }
    return archive_save_at_version(model, path, version);
}

std::int32_t archive_save_at_version(std::uint32_t model, const std::string& path,
                                     std::int32_t version) {
    std::int32_t status = 0;
    container_version_set(model, version);
    const std::int32_t saved = archive_save_as(model, path.c_str(), &status);
    if (saved != 0 || version == ARCHIVE_VERSION_CURRENT) return saved;
    return stored_version_write(path, version) ? 0 : -1;
}
