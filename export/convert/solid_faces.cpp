// The faces of a solid before its topology is converted: faces that close on themselves cut by
// the kernel into pieces with a plain parameter box, and the face fit check, which has the kernel
// fit every face by a B-spline surface with relaxing tolerances and records the fitted face and
// its edges for the companion.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "export/convert/solid_kernel.h"
#include "export/convert/solid_settings.h"
#include "export/convert/solid_testing.h"
#include "export/convert/solids.h"
#include "export/neutral/message_format.h"
#include "export/params/catalogue.h"

using namespace solid_kernel;

namespace {

// ---- Cutting faces ------------------------------------------------------------------------------
// The kernel's cut options (v, u), its "no cut possible here" and "the cut left the face whole".
constexpr std::int32_t CUT_IN_U = 13715;
constexpr std::int32_t CUT_IN_V = 13716;
constexpr std::int32_t NO_CUT_POSSIBLE = 532;
constexpr std::int32_t CUT_LEFT_WHOLE = 54;
// Where the second cut lies, as a part of the range; how far a box must move to count as cut.
constexpr double SPLIT_FRACTION = 0.5;
constexpr double BOX_TOLERANCE = 1e-9;

struct ParameterBox {
    double u[2] = {}, v[2] = {};
};

ParameterBox box_of(std::int32_t face, std::int32_t* error) {
    ParameterBox box;
    kernel_parameter_box(&face, box.u, box.v, error);
    return box;
}

// A cut placed on the face in one direction at a parameter; its handle.
std::int32_t cut_place(std::int32_t face, std::int32_t option, double at, std::int32_t* error) {
    std::int32_t cut = 0;
    kernel_entry_038(&face, &option, &at, &cut, error);
    return cut;
}

struct CutResult {
    std::int32_t error = 0;
    std::vector<std::int32_t> new_faces;
};

// The face cut along the line between the surface's points at (u0, v0) and (u1, v1).
CutResult cut_along(std::int32_t surface, std::int32_t face, std::int32_t cut, double u0, double v0,
                    double u1, double v1) {
    CutResult result;
    const std::int32_t none = 0, mode = 0;
    double a[3] = {}, b[3] = {}, unused[3] = {};
    kernel_surface_evaluate(&surface, &u0, &v0, &none, &none, &mode, a, unused, &result.error);
    if (result.error == 0)
        kernel_surface_evaluate(&surface, &u1, &v1, &none, &none, &mode, b, unused, &result.error);
    if (result.error != 0) return result;
    std::int32_t count = 0, list = 0;
    kernel_entry_223(&face, &cut, a, b, &count, &list, nullptr, nullptr, &result.error);
    const owned held(list);
    if (result.error == 0 && count > 0) {
        std::int32_t read_error = 0;
        result.new_faces = list_words(list, &read_error);
        if (read_error != 0) result.error = read_error;
    }
    return result;
}

// Cuts in v at v_lo, and again at the split fraction when the first cut did nothing; answers the
// pieces (the face first) through *pieces, 0 or a kernel status.
std::int32_t v_cut(std::int32_t surface, std::int32_t face, const double v_range[2],
                   std::vector<std::int32_t>* pieces) {
    std::int32_t error = 0;
    std::int32_t cut = cut_place(face, CUT_IN_V, v_range[0], &error);
    if (error == NO_CUT_POSSIBLE) return 0;
    if (error != 0) return reported(error);
    const ParameterBox before = box_of(face, &error);
    if (error != 0) return reported(error);
    CutResult cutting =
        cut_along(surface, face, cut, before.u[0], v_range[0], before.u[1], v_range[0]);
    if (cutting.error != 0 && cutting.error != CUT_LEFT_WHOLE) return reported(cutting.error);
    if (cutting.error == 0) {
        const double box[4] = {before.u[0], before.u[1], before.v[0], before.v[1]};
        if (cutting.new_faces.empty() || face_box_differs(face, 1, box) == 0) {
            const double at = v_range[0] + (v_range[1] - v_range[0]) * SPLIT_FRACTION;
            cut = cut_place(face, CUT_IN_V, at, &error);
            if (error != 0) return reported(error);
            cutting = cut_along(surface, face, cut, before.u[0], at, before.u[1], at);
            if (cutting.error != 0 && cutting.error != CUT_LEFT_WHOLE)
                return reported(cutting.error);
        }
    }
    if (cutting.error == 0)
        pieces->insert(pieces->end(), cutting.new_faces.begin(), cutting.new_faces.end());
    return 0;
}

// Cuts each piece in u while the kernel answers 0; a piece the kernel leaves whole (54) ends the
// cuts. 532 when the cuts cannot be placed.
std::int32_t u_cut(std::int32_t surface, const double u_range[2],
                   const std::vector<std::int32_t>& pieces) {
    std::int32_t error = 0;
    const double middle = u_range[0] + (u_range[1] - u_range[0]) * SPLIT_FRACTION;
    const std::int32_t first = cut_place(pieces[0], CUT_IN_U, u_range[0], &error);
    if (error == NO_CUT_POSSIBLE) return error;
    if (error != 0) return reported(error);
    const std::int32_t second = cut_place(pieces[0], CUT_IN_U, middle, &error);
    if (error == NO_CUT_POSSIBLE) return error;
    if (error != 0) return reported(error);
    for (const std::int32_t piece : pieces) {
        const ParameterBox box = box_of(piece, &error);
        if (error != 0) return reported(error);
        CutResult cutting =
            cut_along(surface, piece, first, u_range[0], box.v[0], u_range[0], box.v[1]);
        if (cutting.error == CUT_LEFT_WHOLE) return 0;
        if (cutting.error != 0) return reported(cutting.error);
        const double before[4] = {box.u[0], box.u[1], box.v[0], box.v[1]};
        if (!cutting.new_faces.empty() && face_box_differs(piece, 0, before) != 0) continue;
        cutting = cut_along(surface, piece, second, middle, box.v[0], middle, box.v[1]);
        if (cutting.error == CUT_LEFT_WHOLE) return 0;
        if (cutting.error != 0) return reported(cutting.error);
    }
    return 0;
}

bool holds_cut_code(std::int32_t list, std::int32_t* error) {
    const std::vector<std::int32_t> codes = list_words(list, error);
    return std::find(codes.begin(), codes.end(), KERNEL_CUT_NEEDED) != codes.end();
}

// ---- The face fit check -------------------------------------------------------------------------
// Settings that are lengths are in kernel units (scale 1). The second tolerance is a tenth of the
// first; a face's first tolerance starts at a tenth of its size (measured across the middle 90%
// of its shortest edge) and each round relaxes it tenfold.
constexpr double SETTING_SCALE = 1.0;
constexpr double TOLERANCE_RATIO = 0.1;
constexpr double SIZE_FACTOR = 10.0;
constexpr double FLOOR_FACTOR = 10.0;
constexpr double FLOOR_THRESHOLD = 1e-6;
constexpr double RATIO_THRESHOLD = 1.5;
constexpr double STEP_ADDEND = 1.0;
constexpr double SIZE_SCALE = 0.01;
constexpr double MEASURE_PART = 0.9;
constexpr const char* RETRY_TEXT = "The face is fitted again with a larger tolerance.";
// A schedule tries at most this many tolerances after its first: the settings file could
// otherwise ask for a count beyond any integer (a ratio of 1, a tolerance of 0) or for millions
// of fits (steps tripled round after round).
constexpr std::int32_t FIT_STEPS_MAX = 100000;

// The kernel's face fit, or the one a test put in its place.
constinit kernel_face_fit_fn face_fit_replacement = nullptr;

struct FitTolerances {
    double t1 = 0, t2 = 0;  // first and second tolerance
    double e1 = 0, e2 = 0;  // where the schedules end
    std::int32_t degree = 3;
};

// The fit's option lists: the first and the second tolerance, each a real list of one value.
struct FitOptions {
    owned first, second;
    std::int32_t codes[6] = {KERNEL_FIT_TOLERANCE,      13905, 13912,
                             KERNEL_FIT_EDGE_TOLERANCE, 13902, 13901};
    std::int32_t values[6] = {};
};

void single_value_set(std::int32_t list, double value, std::int32_t* error) {
    const std::int32_t one = 1;
    if (list_length(list, error) > 0) kernel_entry_089(&list, &one, &one, error);
    kernel_list_reals_add(&list, &one, &one, &value, error);
}

// The outcome of the schedules for one face.
struct FitOutcome {
    std::int32_t error = 1;  // the last kernel status; 0 with at most one piece is a fit
    std::int32_t pieces = 0;
    owned result, edges, items, kinds;
    bool fitted() const { return error == 0 && pieces <= 1; }
};

void fit_once(std::int32_t face, const FitTolerances& t, FitOptions& options, double u, double w,
              FitOutcome* outcome) {
    std::int32_t error = 0;
    single_value_set(options.first.tag, u, &error);
    single_value_set(options.second.tag, w, &error);
    for (owned* held : {&outcome->result, &outcome->edges, &outcome->items, &outcome->kinds}) {
        const owned gone(held->tag);
        held->tag = 0;
    }
    if (error != 0) {
        outcome->error = error;
        return;
    }
    const std::int32_t count = 6;
    std::int32_t result = 0, pieces = 0, edges = 0, items = 0, kinds = 0;
    const kernel_face_fit_fn fit =
        face_fit_replacement != nullptr ? face_fit_replacement : kernel_face_fit;
    fit(&face, &t.degree, &count, options.codes, options.values, &result, &pieces, &edges, &items,
        &kinds, &outcome->error);
    outcome->result.tag = result;
    outcome->edges.tag = edges;
    outcome->items.tag = items;
    outcome->kinds.tag = kinds;
    outcome->pieces = pieces;
}

// From (t1, t2) to (e1, e2) in n steps, until the kernel answers 0.
void fit_linear(std::int32_t face, const FitTolerances& t, std::int32_t steps, FitOptions& options,
                FitOutcome* outcome) {
    outcome->error = 1;
    for (std::int32_t i = 0; i <= steps && outcome->error != 0; ++i) {
        const double u = t.t1 + i * (t.e1 - t.t1) / steps;
        const double w = std::min(t.t2 + i * (t.e2 - t.t2) / steps, u * TOLERANCE_RATIO);
        fit_once(face, t, options, u, w, outcome);
    }
}

// From t1 down to e1 by the ratio, until the kernel answers 0.
void fit_logarithmic(std::int32_t face, const FitTolerances& t, double ratio, FitOptions& options,
                     FitOutcome* outcome) {
    outcome->error = 1;
    // A ratio below 1 gives a count below 0 and no step. A count that is no number (a ratio of 1,
    // a first tolerance or an end of 0) gives none either: the schedule has no end to reach.
    const double count = (std::log10(t.t1) - std::log10(t.e1)) / std::log10(ratio) + STEP_ADDEND;
    const std::int32_t steps = !std::isfinite(count) || count < 0.0 ? -1
                               : count >= FIT_STEPS_MAX             ? FIT_STEPS_MAX
                                                        : static_cast<std::int32_t>(count);
    double factor = 1.0;
    for (std::int32_t i = 0; i <= steps && outcome->error != 0; ++i) {
        fit_once(face, t, options, t.t1 * factor, t.t1 * TOLERANCE_RATIO * factor, outcome);
        factor /= ratio;
    }
}

// The smallest measure of the face's edges; 0 or a kernel status.
std::int32_t face_size_measure(std::int32_t face, double* size) {
    std::int32_t error = 0;
    const std::vector<std::int32_t> edges = items_of_kind(face, KERNEL_EDGE, &error);
    if (error != 0) return error;
    double smallest = 0;
    bool first = true;
    const std::int32_t one = 1, code = KERNEL_MEASURE_PART;
    const double part = MEASURE_PART;
    for (const std::int32_t edge : edges) {
        double measure = 0;
        kernel_face_measure(&edge, &one, &code, &part, &measure, &error);
        if (error != 0) return error;
        if (first || measure < smallest) smallest = measure;
        first = false;
    }
    *size = smallest;
    return 0;
}

std::int32_t face_tolerances_init(std::int32_t face, std::int32_t kind, std::int32_t surface,
                                  FitTolerances* t) {
    const solid_settings& s = solid_settings_current();
    const double a = s.face_tolerance_floor * SETTING_SCALE;
    const double b = s.face_tolerance_b_floor * SETTING_SCALE;
    double measure = 0;
    const std::int32_t error = face_size_measure(face, &measure);
    if (error != 0) return error;
    t->e1 = std::min(1e-8, a);
    t->e2 = std::min(5e-9, b);
    t->t1 = std::max(measure * SIZE_SCALE * SIZE_FACTOR, a);
    t->t2 = std::max(t->t1 * TOLERANCE_RATIO, b);
    const auto cap = [&](double setting) {
        if (setting * SETTING_SCALE < t->t1) {
            t->t1 = setting * SETTING_SCALE;
            t->t2 = t->t1 * TOLERANCE_RATIO;
        }
    };
    const bool analytic =
        (kind >= KERNEL_PLANE && kind <= KERNEL_TORUS) || kind == KERNEL_REVOLUTION_SURFACE;
    t->degree = analytic ? 3 : 6;
    switch (kind) {
        case KERNEL_PLANE:
            cap(s.face_cap_4001);
            break;
        case KERNEL_CYLINDER:
            cap(s.face_cap_4002);
            [[fallthrough]];
        case KERNEL_CONE:
            cap(s.face_cap_4003);
            [[fallthrough]];
        case KERNEL_SPHERE:
            cap(s.face_cap_4004);
            [[fallthrough]];
        case KERNEL_TORUS:
            cap(s.face_cap_4005);
            break;
        case KERNEL_BSURFACE:
            cap(s.face_cap_4006);
            t->degree = 3;
            break;
        case 4007:
            cap(s.face_cap_4007);
            t->degree = 6;
            break;
        case KERNEL_REVOLUTION_SURFACE:
            break;
        default:
            cap(s.face_cap_other);
            break;
    }
    if (kind >= KERNEL_CYLINDER && kind <= KERNEL_TORUS) {
        std::int32_t frame_kind = 0, orientation = 0, frame_error = 0;
        double origin[3], axis[3], v = 0, w = 0;
        kernel_geometry_frame_get(&surface, &frame_kind, origin, axis, &v, &w, &orientation,
                                  &frame_error);
        if (frame_error != 0) return frame_error;
        if ((v > 0 && v <= w) || (-w < v && v < 0)) t->degree = 6;
    }
    return 0;
}

// Pairs whose fitted edge is shorter than the threshold are dropped, unless the edge is closed.
void edge_pairs_filter(std::vector<std::int32_t>* fitted, std::vector<std::int32_t>* sources) {
    std::vector<std::int32_t> kept_fitted, kept_sources;
    for (std::size_t j = 0; j < fitted->size() && j < sources->size(); ++j) {
        std::int32_t error = 0, codes = 0, count = 0;
        double t0 = 0, t1 = 0;
        kernel_entry_097(&(*fitted)[j], &t0, &t1, &codes, &count, &error);
        const owned held(codes);
        const std::vector<std::int32_t> words = list_words(codes, &error);
        const bool periodic = std::find(words.begin(), words.end(), KERNEL_PERIODIC) != words.end();
        const std::int32_t flag = 0;
        std::int32_t curve = 0, kind = 0, sense = 0;
        double start[3] = {}, end[3] = {}, p0 = 0, p1 = 0;
        kernel_curve_query(&(*fitted)[j], &flag, &curve, &kind, start, &p0, end, &p1, &sense,
                           &error);
        const double gap = std::hypot(end[0] - start[0], end[1] - start[1], end[2] - start[2]);
        if (error == 0 && gap < FLOOR_THRESHOLD && !periodic) continue;
        kept_fitted.push_back((*fitted)[j]);
        kept_sources.push_back((*sources)[j]);
    }
    *fitted = kept_fitted;
    *sources = kept_sources;
}

// A word of a list replaced in place (positions from 1).
void word_replace(std::int32_t list, std::int32_t position, std::int32_t word,
                  std::int32_t* error) {
    const std::int32_t one = 1;
    kernel_entry_089(&list, &position, &one, error);
    kernel_list_ints_add(&list, &position, &one, &word, error);
}

// The fitted face (a copy) stands for the face; each fitted edge's curve in the fitted face's
// parameter space goes to the coedge it stems from, with its parameters. 1 on a count mismatch.
std::int32_t fitted_record(std::int32_t face, std::int32_t position, FitOutcome& fit,
                           const solid_topology_lists& lists) {
    std::int32_t error = 0, copy = 0;
    kernel_entity_copy(&fit.result.tag, &copy, &error);
    if (error != 0) return reported(error);
    word_replace(lists.entities, position, copy, &error);
    std::vector<std::int32_t> fitted = list_words(fit.edges.tag, &error);
    std::vector<std::int32_t> sources = list_words(fit.items.tag, &error);
    const std::vector<std::int32_t> coedges = items_of_kind(face, KERNEL_COEDGE, &error);
    if (error != 0) return reported(error);
    if (fitted.size() != coedges.size() || sources.size() != fitted.size())
        edge_pairs_filter(&fitted, &sources);
    if (fitted.size() != coedges.size() || sources.size() != fitted.size()) {
        exporter_message(MESSAGE_SOLID_NOT_FACETED, 0,
                         "the fitted face has another number of edges");
        return 1;
    }
    for (std::size_t j = 0; j < fitted.size(); ++j) {
        std::int32_t at = 0;
        const std::int32_t start = 1;
        kernel_list_ints_find(&lists.tags, &sources[j], &start, &at, &error);
        if (error != 0) return reported(error);
        if (at == 0) {
            exporter_message(MESSAGE_EDGE_NOT_LISTED, 0,
                             "a fitted edge stems from no listed coedge");
            continue;
        }
        std::int32_t slots = 0;
        kernel_list_ints_get(&lists.entities, &at, &start, &slots, &error);
        const std::vector<std::int32_t> fitted_coedges =
            items_of_kind(fitted[j], KERNEL_COEDGE, &error);
        if (error != 0) return reported(error);
        std::int32_t curve = fitted[j], sense = 0;
        if (!fitted_coedges.empty()) kernel_geometry_of(&fitted_coedges[0], &curve, &sense, &error);
        std::int32_t basis = 0, space_curve = 0, surface = 0;
        double range[2] = {};
        if (error == 0)
            kernel_entry_197(&fitted[j], &basis, &range[0], &range[1], &space_curve, &surface,
                             &error);
        if (error != 0) return reported(error);
        word_replace(slots, 1, curve, &error);
        std::int32_t reals = 0;
        const std::int32_t three = 3, two = 2, end = 0;
        kernel_list_ints_get(&slots, &three, &start, &reals, &error);
        kernel_list_reals_add(&reals, &end, &two, range, &error);
        if (error != 0) return reported(error);
    }
    return 0;
}

// A face that could not be fitted: a copy of its surface stands for it.
std::int32_t unfitted_record(std::int32_t surface, std::int32_t position,
                             const solid_topology_lists& lists) {
    std::int32_t error = 0, copy = 0;
    kernel_entity_copy(&surface, &copy, &error);
    if (error == 0) word_replace(lists.entities, position, copy, &error);
    return error != 0 ? reported(error) : 0;
}

// Fits one face; 0, 1 on an edge count mismatch, or a kernel status.
std::int32_t face_check(std::int32_t face, const solid_topology_lists& lists, FitOptions& options) {
    std::int32_t error = 0, surface = 0, sense = 0;
    kernel_geometry_of(&face, &surface, &sense, &error);
    if (error == 96) return 0;  // a face without geometry
    if (error != 0) return reported(error);
    const classification what = classify(surface, &error);
    if (error != 0) return reported(error);
    FitTolerances t;
    error = face_tolerances_init(face, what.kind, surface, &t);
    if (error != 0) return reported(error);
    const solid_settings& s = solid_settings_current();
    std::int32_t steps = s.face_linear_steps;
    double ratio = s.face_log_factor;
    FitOutcome fit;
    for (std::int32_t round = 0; !fit.fitted() && round < s.face_rounds; ++round) {
        fit_linear(face, t, steps, options, &fit);
        if (!fit.fitted()) fit_logarithmic(face, t, ratio, options, &fit);
        if (fit.fitted()) break;
        exporter_message(MESSAGE_FACE_NOT_ROUNDED, 0, RETRY_TEXT);
        t.t1 *= SIZE_FACTOR;
        t.e1 *= FLOOR_FACTOR;
        if (t.e1 < FLOOR_THRESHOLD) t.e1 = 1e-8;
        t.t2 = t.t1 * TOLERANCE_RATIO;
        t.e2 = t.e1 * TOLERANCE_RATIO;
        steps = steps > FIT_STEPS_MAX / 3 ? FIT_STEPS_MAX : steps * 3;
        if (ratio > RATIO_THRESHOLD) ratio *= TOLERANCE_RATIO;
        if (t.degree == 3 && round > 0) t.degree = 6;
    }
    std::int32_t position = 0;
    const std::int32_t start = 1;
    kernel_list_ints_find(&lists.tags, &face, &start, &position, &error);
    if (error != 0) return reported(error);
    if (position == 0) return 0;
    if (fit.fitted() && fit.result.tag != 0) return fitted_record(face, position, fit, lists);
    if (fit.fitted()) return 0;
    facet_error_report(fit.error, "the face could not be fitted", face);
    return unfitted_record(surface, position, lists);
}

}  // namespace

void solid_face_fit_replace(kernel_face_fit_fn fit) {
    face_fit_replacement = fit;
}

// ---- Cutting faces ------------------------------------------------------------------------------
std::int32_t face_box_differs(std::int32_t face, std::int32_t direction, const double box[4]) {
    std::int32_t error = 0;
    const ParameterBox now = box_of(face, &error);
    if (error != 0) return 0;
    const double* range = direction == 1 ? now.v : now.u;
    const double* given = direction == 1 ? box + 2 : box;
    return std::fabs(range[0] - given[0]) > BOX_TOLERANCE ||
                   std::fabs(range[1] - given[1]) > BOX_TOLERANCE
               ? 1
               : 0;
}

namespace {

// A face's closure as the kernel reads it (entry 116): its parameter ranges and end codes, and its
// lists of closure codes per direction, deleted with the record.
struct FaceClosure {
    double u_range[2] = {}, v_range[2] = {};
    std::int32_t u_ends[2] = {}, v_ends[2] = {}, u_count = 0, v_count = 0;
    owned u_list, v_list;
};

std::int32_t closure_read(std::int32_t face, FaceClosure* closure) {
    std::int32_t error = 0;
    kernel_entry_116(&face, closure->u_range, closure->v_range, closure->u_ends, closure->v_ends,
                     &closure->u_list.tag, &closure->u_count, &closure->v_list.tag,
                     &closure->v_count, &error);
    return error;
}

}  // namespace

std::int32_t face_prepare(std::int32_t geometry, std::int32_t face) {
    FaceClosure closure;
    std::int32_t error = closure_read(face, &closure);
    if (error != 0) return reported(error);
    const bool cut_u = holds_cut_code(closure.u_list.tag, &error);
    const bool cut_v = holds_cut_code(closure.v_list.tag, &error);
    if (error != 0) return reported(error);
    std::vector<std::int32_t> pieces = {face};
    if (cut_v) {
        const std::int32_t status = v_cut(geometry, face, closure.v_range, &pieces);
        if (status != 0) return status;
    }
    if (cut_u) {
        const std::int32_t status = u_cut(geometry, closure.u_range, pieces);
        if (status != 0) return status;
    }
    for (const std::int32_t code : {KERNEL_CLOSE_OPERATION, KERNEL_CLOSE_CONVERSION}) {
        kernel_entry_093(&code, &error);
        if (error != 0) return reported(error);
    }
    return 0;
}

std::int32_t face_4004_prepare(std::int32_t geometry, std::int32_t face) {
    FaceClosure closure;
    std::int32_t error = closure_read(face, &closure);
    if (error != 0) return reported(error);
    const std::int32_t cut = cut_place(face, CUT_IN_V, 0.0, &error);
    if (error != 0) return reported(error);
    const ParameterBox box = box_of(face, &error);
    if (error != 0) return reported(error);
    const CutResult cutting = cut_along(geometry, face, cut, box.u[0], 0.0, box.u[1], 0.0);
    if (cutting.error != 0 && cutting.error != CUT_LEFT_WHOLE) return reported(cutting.error);
    return 0;
}

// ---- The face fit check -------------------------------------------------------------------------
std::int32_t solid_topology_check(std::int32_t body, const solid_topology_lists& lists) {
    std::int32_t error = 0;
    const std::vector<std::int32_t> faces = items_of_kind(body, KERNEL_FACE, &error);
    if (error != 0) return reported(error);
    FitOptions options;
    options.first.tag = list_new(KERNEL_LIST_REALS, &error);
    options.second.tag = list_new(KERNEL_LIST_REALS, &error);
    if (error != 0) return reported(error);
    options.values[0] = options.first.tag;
    options.values[3] = options.second.tag;
    std::int32_t result = 0;
    for (const std::int32_t face : faces) {
        const std::int32_t status = face_check(face, lists, options);
        if (status == 1) {
            result = 1;
            continue;
        }
        if (status != 0) return status;
    }
    return result;
}
