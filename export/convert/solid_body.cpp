// The solid body converter: the class-700 entity of a kernel solid, its topology companion and
// its facets. The kernel facets the body in one call and reports each face start, strip and face
// end through the three callbacks of a display pass; they write the class-2551 faces and 2552
// strips as they come. A failed call is retried with coarser working copies of the settings, at
// most five calls in all; a strip the strip check rejects makes the next call ask for fewer sides.
// With the facet_trace parameter on, every step is written to the faceting trace file.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "access/access.h"
#include "archive/entries.h"
#include "export/convert/annotation_attrs.h"
#include "export/convert/conversion.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/converter_making.h"
#include "export/convert/kernel_reports.h"
#include "export/convert/options.h"
#include "export/convert/solid_attrs.h"
#include "export/convert/solid_kernel.h"
#include "export/convert/solid_settings.h"
#include "export/convert/solid_testing.h"
#include "export/convert/solids.h"
#include "export/neutral/message_format.h"
#include "export/neutral/neutral_classes.h"
#include "export/params/catalogue.h"
#include "graphics/display/display.h"
#include "graphics/display/display_pass.h"
#include "objdb/objdb.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

using convert::OWNED_MARK;

using namespace solid_kernel;

namespace {
// Callback answers: go on, stop for an event that does not belong (or a rejected strip), stop
// because the store refused.
constexpr std::int32_t FACETING_GO_ON = 0;
constexpr std::int32_t FACETING_UNEXPECTED = DISPLAY_REPLY_STOP;
constexpr std::int32_t FACETING_STORE_FAILED = 350;
// The display pass mode of faceting output.
constexpr std::int32_t FACETING_PASS_MODE = 18;
constexpr std::int32_t MOST_ATTEMPTS = 5;
// Each retry that no strip caused asks for facets this much coarser.
constexpr double RETRY_FACTOR = 2.0;
// A strip's corner is degenerate when its turn cosine lies this close to +-1 (a straight or
// folded corner).
constexpr double REFERENCE_COSINE = 1.0;
constexpr double COSINE_TOLERANCE = 1e-9;

// The faceting trace: a text file in the working directory, written from the first step traced
// while the parameter is on; one line a step.
constexpr const char* FACET_TRACE_PARAMETER = "facet_trace";
constexpr const char* FACET_TRACE_FILE = "mddxffacets.trc";

struct FacetTrace {
    std::string name = FACET_TRACE_FILE;
    std::FILE* file = nullptr;
    bool refused = false;  // the file could not be opened: tracing stays off
};
FacetTrace& facet_trace() {
    static FacetTrace trace;
    return trace;
}

bool tracing() {
    std::int32_t on = 0;
    param_int_value_get(FACET_TRACE_PARAMETER, &on);
    return on != 0;
}

[[gnu::format(printf, 1, 2)]] void trace_line(const char* format, ...) {
    if (!tracing()) return;
    FacetTrace& trace = facet_trace();
    if (trace.file == nullptr && !trace.refused) {
        trace.file = std::fopen(trace.name.c_str(), "w");
        trace.refused = trace.file == nullptr;
    }
    if (trace.file == nullptr) return;
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(trace.file, format, arguments);
    va_end(arguments);
    std::fputc('\n', trace.file);
    std::fflush(trace.file);
}

// The working copies of the faceting settings, made at the start of every body.
struct FacetOptions {
    double opt30_v1, opt30_v2, opt24_v1, opt24_v2, opt24_v3, opt29_v1, opt29_v2;
    std::int32_t opt25_switch, opt26_value;
};

// The state of one convert_solid_facets call, which the callbacks share.
struct FacetRun {
    neutral_entity* set = nullptr;   // class 2550
    neutral_entity* face = nullptr;  // the current class 2551
    std::int32_t list_index = 0;
    std::vector<std::int32_t> face_tags;                 // the body's faces
    std::vector<std::int32_t> face_loops;                // per face, its loop count
    std::vector<std::vector<std::int32_t>> shell_faces;  // per shell, its faces
    std::int32_t face_index = -1;
    std::int32_t strip_count = 0;
    std::int32_t vertex_total = 0;
    bool active = false;
    bool first_callback = false;
    std::int32_t attempt = 0;
    bool strip_rejected = false;
    std::vector<neutral_entity*> made;  // the faces and strips of the current attempt
    FacetOptions options{};
};
constinit FacetRun facet_run;

struct SolidSwitches {
    std::int32_t face_prepare = 0;
    std::int32_t topology_check = 0;
    std::int32_t companion_ident = 0;
    kernel_render_fn render = nullptr;  // a scripted render in place of the kernel's
};
constinit SolidSwitches switches;

FacetOptions options_from_settings() {
    const solid_settings& s = solid_settings_current();
    return {s.facet_opt30_v1, s.facet_opt30_v2,     s.facet_opt24_v1,
            s.facet_opt24_v2, s.facet_opt24_v3,     s.facet_opt29_v1,
            s.facet_opt29_v2, s.facet_opt25_switch, s.facet_opt26_value};
}

template <typename Element>
std::int32_t element_set(neutral_entity* entity, const attribute_descriptor& descriptor,
                         std::int32_t i, const Element& value) {
    Element* element = nullptr;
    const std::int32_t status = neutral_attr_element(entity, &descriptor, i, &element);
    if (status == NEUTRAL_OK) *element = value;
    return status;
}

// ---- The callbacks ------------------------------------------------------------------------------

std::int32_t face_tag_of(const display_pass_state* state) {
    return state->tag_count > 0 && state->tags != nullptr ? state->tags[0] : 0;
}

// A store failure during faceting: reported, the face forgotten.
std::int32_t store_failure(std::int32_t face) {
    facet_error_report(FACETING_STORE_FAILED, "the facets could not be stored", face);
    return FACETING_STORE_FAILED;
}

// The number (from 1) of the first shell that lists the face; the shell count when none does.
std::int32_t shell_of(std::int32_t face) {
    const auto& shells = facet_run.shell_faces;
    for (std::size_t k = 0; k < shells.size(); ++k)
        if (std::find(shells[k].begin(), shells[k].end(), face) != shells[k].end())
            return static_cast<std::int32_t>(k + 1);
    return static_cast<std::int32_t>(shells.size());
}

std::int32_t face_begin(std::int32_t face) {
    FacetRun& r = facet_run;
    neutral_entity* made = nullptr;
    std::int32_t status = neutral_entity_create(NEUTRAL_FACET_FACE, &made);
    if (status != NEUTRAL_OK) return store_failure(face);
    status |= element_set(r.set, nattr_facet_faces, r.face_index, made);
    std::int32_t* set_faces = nullptr;
    status |= neutral_attr_element(r.set, &nattr_counts, 3, &set_faces);
    if (set_faces != nullptr) ++*set_faces;
    const std::int32_t k =
        int_array_find(r.face_tags.data(), static_cast<std::int32_t>(r.face_tags.size()), face);
    status |= neutral_attr_append(made, &nattr_counts,
                                  k >= 0 ? r.face_loops[static_cast<std::size_t>(k)] : 0);
    status |= neutral_attr_append(made, &nattr_facet_owner, r.set);
    status |= neutral_entity_move(r.list_index, made);
    status |= neutral_entity_set_mark(made, OWNED_MARK);
    status |= element_set(r.set, nattr_facet_face, r.face_index,
                          static_cast<std::int16_t>(shell_of(face)));
    r.made.push_back(made);
    if (status != NEUTRAL_OK) return store_failure(face);
    r.face = made;
    trace_line("face %d: kernel face %d", r.face_index, face);
    return FACETING_GO_ON;
}

std::int32_t face_callback(std::int32_t, std::int32_t, display_pass_state* state) {
    FacetRun& r = facet_run;
    if (!r.active) return FACETING_GO_ON;
    if (r.first_callback) {
        r.face_index = -1;
        r.strip_count = 0;
        r.vertex_total = 0;
        r.first_callback = false;
    }
    const std::int32_t event = state->segment_type;
    const std::int32_t face = face_tag_of(state);
    if (event == FACET_SEGMENT_BODY) r.vertex_total = 0;
    if (event != FACET_SEGMENT_BODY && event != FACET_SEGMENT_FACE) {
        facet_error_report(FACETING_UNEXPECTED, "an unexpected start of a segment", face);
        return FACETING_UNEXPECTED;
    }
    ++r.face_index;
    r.strip_count = 0;
    std::int32_t faces = 0;
    (void)neutral_attr_count(r.set, &nattr_facet_faces, &faces);
    if (event != FACET_SEGMENT_FACE || r.face_index < 1) return FACETING_GO_ON;
    if (r.face_index > faces) return store_failure(face);  // a face the body did not list
    return face_begin(face);
}

std::int32_t body_callback(std::int32_t, std::int32_t, display_pass_state* state) {
    FacetRun& r = facet_run;
    if (!r.active) return FACETING_GO_ON;
    const std::int32_t event = state->segment_type;
    r.strip_count = 0;
    if (event == FACET_SEGMENT_FACE) return FACETING_GO_ON;
    if (event != FACET_SEGMENT_BODY) {
        facet_error_report(FACETING_UNEXPECTED, "an unexpected end of a segment",
                           face_tag_of(state));
        return FACETING_UNEXPECTED;
    }
    r.face_index = -1;
    if (element_set(r.set, nattr_counts, 2, r.vertex_total) != NEUTRAL_OK)
        return store_failure(face_tag_of(state));
    return FACETING_GO_ON;
}

// The vertex count of a strip from the vectors the kernel delivered.
std::int32_t strip_vertices(const display_pass_state* state) {
    const std::int32_t kind = state->descriptor_count > 1 ? state->descriptors[1] : 0;
    const std::int32_t vectors = state->geometry_count;
    if (kind == FACET_RECORD_NORMALS) return vectors / 2;
    if (kind == FACET_RECORD_PARAMETERS) return vectors / 3;
    return vectors;
}

std::int32_t strip_store(const display_pass_state* state, std::int32_t n) {
    FacetRun& r = facet_run;
    const std::int32_t face = face_tag_of(state);
    neutral_entity* strip = nullptr;
    std::int32_t status = neutral_entity_create(NEUTRAL_FACET_STRIP, &strip);
    if (status != NEUTRAL_OK) return store_failure(face);
    r.made.push_back(strip);
    status |= neutral_attr_append(strip, &nattr_facet_faces, r.face);
    // The kernel gives a flag per vertex after the face's tag; 1 marks a side on an edge.
    if (state->tag_count > 1)
        for (std::int32_t v = 0; v < n && v + 1 < state->tag_count; ++v)
            status |= neutral_attr_append(
                strip, &nattr_flag, static_cast<std::int16_t>(state->tags[v + 1] == 0 ? 1 : 0));
    if (r.face != nullptr) status |= neutral_attr_append(r.face, &nattr_facet_sets, strip);
    ++r.strip_count;
    const double* g = state->geometry;
    if (state->descriptors[1] == FACET_RECORD_NORMALS && state->geometry_count > n) {
        const double* after = g + 3 * n;
        status |= neutral_attr_append(strip, &nattr_control_points,
                                      neutral_control_point{after[0], after[1], after[2], 1.0});
    }
    const std::int32_t words = std::min(state->descriptors[2], state->descriptor_count);
    for (std::int32_t k = 0; k < words; ++k)
        status |= neutral_attr_append(strip, &nattr_counts, state->descriptors[k]);
    double model_factor = 1.0, kernel_factor = 1.0;
    unit_factors_get(&model_factor, &kernel_factor);
    for (std::int32_t v = 0; v < n; ++v)
        status |= neutral_attr_append(
            strip, &nattr_points,
            neutral_point{g[3 * v] * kernel_factor, g[3 * v + 1] * kernel_factor,
                          g[3 * v + 2] * kernel_factor});
    r.vertex_total += n;
    trace_line("strip %d of face %d: %d vertices", r.strip_count, r.face_index, n);
    status |= neutral_entity_move(r.list_index, strip);
    status |= neutral_entity_set_mark(strip, OWNED_MARK);
    return status != NEUTRAL_OK ? store_failure(face) : FACETING_GO_ON;
}

std::int32_t strip_callback(std::int32_t, std::int32_t, display_pass_state* state) {
    FacetRun& r = facet_run;
    if (!r.active) return FACETING_GO_ON;
    const std::int32_t event = state->segment_type;
    if (event == FACET_SEGMENT_FAILED_FACE) {
        if (r.attempt == MOST_ATTEMPTS - 1)
            facet_error_report(FACETING_UNEXPECTED, "a face could not be faceted",
                               face_tag_of(state));
        return FACETING_UNEXPECTED;
    }
    if (event != FACET_SEGMENT_POLYGON || state->descriptor_count < 3 || state->geometry == nullptr)
        return FACETING_GO_ON;
    const std::int32_t n = strip_vertices(state);
    std::int32_t record[3];
    if (solid_settings_current().facet_opt26_value >= 0 &&
        facet_strip_check(n, state->geometry, record) != 0) {
        trace_line("strip of face %d rejected: vertex offsets %d %d %d", r.face_index, record[0],
                   record[1], record[2]);
        r.strip_rejected = true;
        return FACETING_UNEXPECTED;
    }
    return strip_store(state, n);
}

// The display side hands the kernel's attribute items to the interrupt hook: a face that kept
// fewer facets than its controls ask is a notice of the catalogue. An interrupt asked for while
// faceting (hook reason 2) does not stop it.
std::int32_t notice_callback(std::int32_t, std::int32_t, display_pass_state* state) {
    if (!facet_run.active || state->segment_type != FACET_SEGMENT_WARNING) return FACETING_GO_ON;
    exporter_message(MESSAGE_FACETING_INDEX, 0,
                     state->descriptor_count > 1 ? state->descriptors[1] : 0);
    return FACETING_GO_ON;
}

constexpr display_callback_record FACETING_CALLBACKS = {
    {face_callback, body_callback, strip_callback, notice_callback}, {1, 1, 1, 0}};

// ---- One attempt
// ---------------------------------------------------------------------------------

// One call of the kernel's faceting with the current working options; the kernel's status, or
// the error code of an internal error that unwound the call.
std::int32_t facet_attempt(std::int32_t body, bool* broken) {
    std::int32_t count = 0, codes[9] = {}, values[9] = {};
    std::int32_t status = facet_options_build(&count, codes, values);
    std::vector<owned> held(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k) held[static_cast<std::size_t>(k)].tag = values[k];
    if (status != 0) {
        *broken = true;
        return status;
    }
    std::int32_t error = 0;
    const owned bodies(list_new(KERNEL_LIST_TAGS, &error));
    list_append(bodies.tag, body, &error);
    if (error != 0) {
        *broken = true;
        return reported(error);
    }
    FacetRun& r = facet_run;
    r.active = true;
    r.first_callback = true;
    (void)element_set(r.set, nattr_counts, 3, 0);
    const kernel_render_fn render =
        switches.render != nullptr ? switches.render : kernel_render_with_callbacks;
    const bool finished = guard_jump([&] {
        status = render(&FACETING_CALLBACKS, FACETING_PASS_MODE, 0, count, codes, values,
                        /*transform=*/0, bodies.tag, 0);
    });
    r.active = false;
    if (!finished) {
        *broken = true;
        return last_error_code() != 0 ? last_error_code() : FACETING_UNEXPECTED;
    }
    return status;
}

// A failed attempt leaves nothing behind: its faces and strips are taken out of the list and the
// set's face slots emptied, so that the next attempt (or the body without facets) does not carry
// them into the drawing.
void attempt_undo() {
    FacetRun& r = facet_run;
    for (neutral_entity* made : r.made) (void)neutral_entity_unlink(made);
    r.made.clear();
    std::int32_t faces = 0;
    (void)neutral_attr_count(r.set, &nattr_facet_faces, &faces);
    for (std::int32_t k = 1; k <= faces; ++k)
        (void)element_set(r.set, nattr_facet_faces, k, static_cast<neutral_entity*>(nullptr));
    r.face = nullptr;
}

// The body's faces and loop counts, and its shells with their faces.
std::int32_t body_items_read(std::int32_t body) {
    FacetRun& r = facet_run;
    std::int32_t error = 0;
    r.face_tags = items_of_kind(body, KERNEL_FACE, &error);
    for (const std::int32_t face : r.face_tags)
        if (error == 0)
            r.face_loops.push_back(
                static_cast<std::int32_t>(items_of_kind(face, KERNEL_LOOP, &error).size()));
    const std::vector<std::int32_t> shells = items_of_kind(body, KERNEL_SHELL, &error);
    for (const std::int32_t shell : shells)
        if (error == 0) r.shell_faces.push_back(items_of_kind(shell, KERNEL_FACE, &error));
    return error != 0 ? reported(error) : 0;
}

std::int32_t facet_set_create(neutral_entity* solid) {
    FacetRun& r = facet_run;
    std::int32_t status = neutral_entity_create(NEUTRAL_FACET_SET, &r.set);
    if (status != NEUTRAL_OK) return store_failed(status, "facet set");
    std::int32_t faces = 0;
    for (const auto& shell : r.shell_faces) faces += static_cast<std::int32_t>(shell.size());
    status |= neutral_attr_resize(r.set, &nattr_counts, 3);
    status |= element_set(r.set, nattr_counts, 1, static_cast<std::int32_t>(r.shell_faces.size()));
    status |= neutral_attr_append(r.set, &nattr_solid_ref, solid);
    if (faces > 0) {
        status |= neutral_attr_resize(r.set, &nattr_facet_face, faces);
        status |= neutral_attr_resize(r.set, &nattr_facet_faces, faces);
    }
    status |= neutral_entity_move(r.list_index, r.set);
    return status != NEUTRAL_OK ? store_failed(status, "facet set") : 0;
}

// ---- The companion ------------------------------------------------------------------------------

// The sub-lists and coedge item lists that the collection made inside the four lists.
void nested_lists_delete(const solid_topology_lists& lists) {
    std::int32_t error = 0;
    const std::vector<std::int32_t> kinds = list_words(lists.kinds, &error);
    const std::vector<std::int32_t> subs = list_words(lists.sub_lists, &error);
    const std::vector<std::int32_t> entries = list_words(lists.entities, &error);
    for (const std::int32_t sub : subs) const owned gone(sub);
    for (std::size_t i = 0; i < kinds.size() && i < entries.size(); ++i) {
        if (kinds[i] != KERNEL_COEDGE || entries[i] == 0) continue;
        std::int32_t slot_error = 0;
        const std::vector<std::int32_t> slots = list_words(entries[i], &slot_error);
        if (slots.size() >= 3) const owned reals(slots[2]);
        const owned gone(entries[i]);
    }
}

// The body's topology collected and converted into four groups: 0, or -1 when the face fit check
// failed (the groups are made all the same), or a status.
std::int32_t solid_companion_build(const kernel_conversion_context& context, std::int32_t body,
                                   solid_topology_groups* groups) {
    std::int32_t error = 0;
    const owned kinds(list_new(KERNEL_LIST_INTS, &error));
    const owned tags(list_new(KERNEL_LIST_INTS, &error));
    const owned subs(list_new(KERNEL_LIST_TAGS, &error));
    const owned entities(list_new(KERNEL_LIST_INTS, &error));
    if (error != 0) return reported(error);
    const solid_topology_lists lists{kinds.tag, tags.tag, subs.tag, entities.tag};
    std::int32_t result = 0;
    for (const std::int32_t kind : {KERNEL_BODY, KERNEL_SHELL, KERNEL_FACE, KERNEL_LOOP,
                                    KERNEL_COEDGE, KERNEL_EDGE, KERNEL_VERTEX}) {
        result = kernel_items_of_kind_collect(body, kind, lists);
        if (result != 0) break;
    }
    if (result == 0 && topology_check_option_get() != 0 && solid_topology_check(body, lists) != 0)
        result = -1;
    if (result == 0 || result == -1) {
        const std::int32_t status = solid_topology_convert(context, lists, groups);
        if (status != 0) result = status;
    }
    nested_lists_delete(lists);
    return result;
}

// Cuts the sphere faces of the body inside the session checkpoint.
std::int32_t solid_faces_prepare(std::int32_t body) {
    checkpoint_open_global();
    std::int32_t error = 0, status = 0;
    for (const std::int32_t face : items_of_kind(body, KERNEL_FACE, &error)) {
        std::int32_t surface = 0, sense = 0, face_error = 0;
        kernel_geometry_of(&face, &surface, &sense, &face_error);
        if (face_error == 96) continue;  // a face without geometry
        if (face_error != 0) {
            status = reported(face_error);
            break;
        }
        const classification what = classify(surface, &face_error);
        if (face_error == 0 && what.kind == KERNEL_SPHERE)
            status = face_4004_prepare(surface, face);
        if (status != 0) break;
    }
    checkpoint_close_global();
    return error != 0 ? reported(error) : status;
}

std::int32_t companion_attach(entity_tag entity, std::int32_t body, std::int32_t list_index,
                              neutral_entity* solid) {
    neutral_entity* companion = nullptr;
    std::int32_t status = neutral_entity_create(NEUTRAL_BODY_COMPANION, &companion);
    if (status != NEUTRAL_OK) return store_failed(status, "topology companion");
    if (switches.companion_ident != 0)
        status |= neutral_attr_append(companion, &nattr_solid_ident,
                                      neutral_solid_ident{entity, body, {}, 0.0});
    solid_topology_groups groups;
    const std::int32_t result =
        solid_companion_build({entity, list_index, companion}, body, &groups);
    if (result != 0 && result != -1) {
        (void)neutral_entity_unlink(companion);
        return result;
    }
    status |= neutral_attr_append(
        companion, &nattr_topology,
        neutral_topology{{groups.kinds, groups.tags, groups.sub_lists, groups.entities}});
    for (neutral_group* group : {groups.kinds, groups.tags, groups.sub_lists, groups.entities})
        status |= neutral_group_move(list_index, group);
    status |= neutral_attr_append(companion, &nattr_flag, static_cast<std::int16_t>(result));
    status |= neutral_entity_move(list_index, companion);
    status |= neutral_attr_append(solid, &nattr_companion, companion);
    status |= neutral_entity_set_mark(companion, OWNED_MARK);
    status |= property_step_first(entity, companion);
    return status != NEUTRAL_OK ? store_failed(status, "topology companion") : 0;
}

}  // namespace

// ---- The switches -------------------------------------------------------------------------------
std::int32_t face_prepare_option_get() {
    return switches.face_prepare;
}
std::int32_t topology_check_option_get() {
    return switches.topology_check;
}
std::int32_t solid_companion_flag_get() {
    return switches.companion_ident;
}
void face_prepare_option_set(std::int32_t on) {
    switches.face_prepare = on;
}
void topology_check_option_set(std::int32_t on) {
    switches.topology_check = on;
}
void solid_companion_flag_set(std::int32_t on) {
    switches.companion_ident = on;
}
void solid_facet_trace_to(const char* name) {
    FacetTrace& trace = facet_trace();
    if (trace.file != nullptr) std::fclose(trace.file);
    trace = {};
    if (name != nullptr) trace.name = name;
}
void solid_facet_render_replace(kernel_render_fn render) {
    switches.render = render;
}

// ---- Faceting -----------------------------------------------------------------------------------
std::int32_t int_array_find(const std::int32_t* values, std::int32_t count, std::int32_t key) {
    for (std::int32_t k = 0; k < count; ++k)
        if (values[k] == key) return k;
    return -1;
}

void facet_error_report(std::int32_t status, const char* text, std::int32_t face) {
    (void)text;
    exporter_message(MESSAGE_FACETING_FAILED, 0, status, face);
    facet_run.face_index = -1;
    facet_run.strip_count = 0;
}

std::int32_t facet_options_build(std::int32_t* count, std::int32_t codes[9],
                                 std::int32_t values[9]) {
    const FacetOptions& o = facet_run.options;
    std::int32_t error = 0;
    *count = 0;
    const auto add = [&](std::int32_t code, std::vector<double> reals) {
        std::int32_t list = 0;
        if (!reals.empty() && error == 0) {
            list = list_new(KERNEL_LIST_REALS, &error);
            const std::int32_t first = 1, n = static_cast<std::int32_t>(reals.size());
            if (error == 0) kernel_list_reals_add(&list, &first, &n, reals.data(), &error);
        }
        codes[*count] = code;
        values[*count] = list;
        ++*count;
    };
    add(27, {});
    add(32, {});
    add(36, {});
    add(31, {});
    add(30, {o.opt30_v1, o.opt30_v2});
    add(24, {o.opt24_v1, o.opt24_v2, o.opt24_v3});
    add(29, {o.opt29_v1, o.opt29_v2});
    if (o.opt25_switch != 0) add(25, {});
    if (o.opt26_value > 0) add(26, {static_cast<double>(o.opt26_value), 0.0});
    return error != 0 ? reported(error) : 0;
}

std::int32_t convert_solid_facets(std::int32_t body, neutral_entity* solid,
                                  std::int32_t list_index) {
    facet_run = {};
    FacetRun& r = facet_run;
    r.options = options_from_settings();
    r.list_index = list_index;
    std::int32_t status = body_items_read(body);
    if (status == 0) status = facet_set_create(solid);
    for (r.attempt = 0; status == 0; ++r.attempt) {
        bool broken = false;
        const FacetOptions& o = r.options;
        trace_line("body %d attempt %d: angle %g, shortest side %g, sides %d", body, r.attempt + 1,
                   o.opt29_v1, o.opt30_v1, o.opt26_value);
        status = facet_attempt(body, &broken);
        trace_line("body %d attempt %d: status %d", body, r.attempt + 1, status);
        if (status == 0) {
            status = neutral_attr_append(solid, &nattr_facet_owner, r.set);
            break;
        }
        attempt_undo();
        if (broken || r.attempt >= MOST_ATTEMPTS - 1) {
            (void)neutral_entity_unlink(r.set);
            break;
        }
        if (r.strip_rejected) {
            r.strip_rejected = false;
            r.options.opt26_value = MOST_ATTEMPTS + 1 - (r.attempt + 1);
        } else {
            if (r.options.opt29_v1 > 0) r.options.opt29_v1 *= RETRY_FACTOR;
            if (r.options.opt30_v1 > 0) r.options.opt30_v1 *= RETRY_FACTOR;
        }
        status = 0;
    }
    facet_run = {};
    return status;
}

std::int32_t convert_solid_body(entity_tag entity, std::int32_t subtype, std::int32_t list_index,
                                neutral_entity** out) {
    *out = nullptr;
    if (subtype != 0) return 0;
    std::int32_t body = 0, type = 0, error = 0;
    entity_first_data_word_v(&entity, &body);
    kernel_body_type(&body, &type, &error);
    if (error != 0) return reported(error);
    if (type != KERNEL_SOLID) return 0;

    convert::converter_making making(entity, NEUTRAL_SOLID, out);
    if (making.failed()) return making.status();
    std::int32_t status = making.file(list_index);
    status |= property_step_first(entity, making.entity());
    if (solid_mode_facets_get() != 0) {
        if (face_prepare_option_get() != 0) status |= solid_faces_prepare(body);
        status |= companion_attach(entity, body, list_index, making.entity());
    }
    if (facet_mode_active()) {
        const std::int32_t faceted = convert_solid_facets(body, making.entity(), list_index);
        if (faceted != 0)
            exporter_message(MESSAGE_SOLID_NOT_FACETED, 0, "the body's facets are left out");
    }
    return status;
}

std::int32_t convert_class70_sub0(entity_tag entity, std::int32_t list_index,
                                  neutral_entity** out) {
    return convert_solid_body(entity, 0, list_index, out);
}

// ---- The strip check ----------------------------------------------------------------------------
std::int32_t facet_corner_degenerate(const double* a, const double* b, const double* c) {
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double w[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    const double lengths = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) *
                           std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    // A side of no length has no turn to measure: the corner is as degenerate as a straight one.
    const bool degenerate =
        lengths == 0.0 ||  // exact: coincident vertices
        std::fabs(std::fabs((u[0] * w[0] + u[1] * w[1] + u[2] * w[2]) / lengths) -
                  REFERENCE_COSINE) < COSINE_TOLERANCE;
    if (!degenerate) return 0;
    for (const double* vertex : {a, b, c})
        trace_line("degenerate corner vertex %.17g %.17g %.17g", vertex[0], vertex[1], vertex[2]);
    return 1;
}

std::int32_t facet_strip_check(std::int32_t n, const double* vertices, std::int32_t record[3]) {
    if (n == 3 || n <= 0) return 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t next = (i + 1) % n, after = (i + 2) % n;
        if (facet_corner_degenerate(vertices + 3 * i, vertices + 3 * next, vertices + 3 * after) ==
            0)
            continue;
        record[0] = 3 * i;
        record[1] = 3 * next;
        record[2] = 3 * (i == 0 ? n - 1 : i - 1);
        return 1;
    }
    return 0;
}
