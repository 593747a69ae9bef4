// The DXF writer. The file is the DXF text format of release 12: a group is two lines, the group
// code right-aligned in three columns and the value, each ended by LF. Numbers are formatted
// with std::to_chars (never printf): fixed with ten decimals, trailing zeros cut down to one
// digit after the point, minus zero written as zero. After the end mark comes one byte 26.
//
// Sections in order: HEADER; TABLES (LTYPE, LAYER, STYLE, VIEW, UCS only when list 2 holds
// class-450 entities, VPORT); BLOCKS (the marker block, then every class-153 block); ENTITIES
// (every entity of list 2 whose mark is 0 or 1 and that was not written before).
//
// Property word of an entity (its value word when flag bit 15 is clear): bits 0-7 the layer
// number minus 1, bits 8-11 the colour, bits 14-16 the line type (0 none, 1-7 the table's).
#include "export/dxf/dxf_writer.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/dxf/dxf_writer_testing.h"
#include "export/neutral/message_format.h"
#include "export/neutral/message_sink.h"
#include "export/neutral/neutral_attrs.h"
#include "runtime/signal_removal.h"

namespace {

// ---- Fixed texts -------------------------------------------------------------------------------
constexpr const char* VERSION_TEXT = "AC1009";
constexpr const char* END_OF_FILE = "EOF";
constexpr char END_MARK_BYTE = 26;
constexpr const char* FIXED_LAYER = "0";  // marker block, definition points, viewports
constexpr const char* FIXED_LINETYPE = "CONTINUOUS";
constexpr const char* BLOCK_LINETYPE = "BYBLOCK";  // block members take the insert's line type
constexpr const char* VIEWPORT_APP = "ACAD";
constexpr const char* VIEWPORT_TEXT = "MVIEW";
constexpr const char* XDATA_OPEN = "{";
constexpr const char* XDATA_CLOSE = "}";
constexpr const char* LAYER_PREFIX_DEFAULT = "PS";  // paper-space layers when no prefix is set
// Why a drawing was not written, when the system gave no error number of its own.
constexpr const char* BAD_CODE_TEXT = "a group code outside 0 to 9999";
constexpr const char* NOT_FINITE_TEXT = "a value that is not a finite number";
constexpr const char* WRITE_FAILED_TEXT = "the writing failed";
constexpr std::int32_t VIEW_NAMES_MAX = 1000;
constexpr std::int32_t NAME_PREFIX_MAX = 10;
constexpr std::int32_t NAME_MIDDLE_MAX = 50;
constexpr std::int32_t NAME_SUFFIX_MAX = 10;

struct LineType {
    const char* name;
    const char* description;
    double length;
    std::int32_t dash_count;
    double dashes[6];
};
constexpr LineType LINE_TYPES[7] = {
    {"CONTINUOUS", "Solid line", 0.0, 0, {}},
    {"HIDDEN", "__ __ __ __", 0.5, 2, {0.25, -0.25}},
    {"PHANTOM", "_____ _ _ _____", 2.5, 6, {1.25, -0.25, 0.25, -0.25, 0.25, -0.25}},
    {"CENTER", "____ _ ____ _", 2.0, 4, {1.25, -0.25, 0.25, -0.25}},
    {"DOT", ". . . . . .", 0.25, 2, {0.0, -0.25}},
    {"DASHED", "__  __  __", 0.75, 2, {0.5, -0.25}},
    {"DASHDOT", "__ . __ . __", 1.0, 4, {0.5, -0.25, 0.0, -0.25}},
};

struct TextStyle {
    const char* font;
    const char* second_font;
};
constexpr TextStyle TEXT_STYLE_FONTS[2] = {{"txt", ""}, {"simplex", ""}};

// Numbers that the writer chooses: circles are arcs from 0 to the full turn within the
// tolerance; the header's text size is the frame height times the factor; class-610 viewport
// entities sit at the fraction f of their rectangle, scaled by the two factors; a class-1616
// viewport is centred on its sheet.
constexpr double FULL_TURN = 360.0;
constexpr double ANGLE_TOLERANCE = 1.0e-6;
constexpr double TEXT_SIZE_DEFAULT = 0.2;
constexpr double TEXT_SIZE_FACTOR = 0.02;
constexpr double DEGREES_FACTOR = 180.0;
constexpr double DEGREES_DIVISOR_INVERSE = 0.318309886183790671538;  // 1 / pi
constexpr double VIEWPORT_FRACTION = 0.5;
constexpr double VIEWPORT_X_FACTOR = 1.0;
constexpr double VIEWPORT_Y_FACTOR = 1.0;
constexpr double SHEET_CENTRE_FACTOR = 0.5;

// Kind counters.
enum : std::int32_t {
    KIND_VIEWPORT_OWNERS = 0,
    KIND_VIEWS = 1,
    KIND_UCS = 2,
    KIND_BLOCKS = 3,
    KIND_POINTS = 4,
    KIND_LINES = 5,
    KIND_POLYLINES = 7,
    KIND_ARCS = 8,
    KIND_FACES = 10,
    KIND_INSERTS = 14,
    KIND_TEXTS = 15,
    KIND_DIMENSIONS = 16,
    KIND_LAYERS = 19,
    KIND_STYLES = 20,
    KIND_VIEWPORTS = 21,
};

// What the sections share within one file: found once per file.
struct WriterContext {
    bool ready = false;
    std::uint32_t generation = 0;  // of the store it was found in
    std::uint8_t used_layers[256] = {};
    std::int32_t used_layer_count = 0;
    const char* view_names[VIEW_NAMES_MAX] = {};
    std::int32_t view_count = 0;
    bool any_1404 = false;                  // list 2 holds a class-1404 entity
    bool prefix_found = false;              // ... one whose mode word is 0
    char prefix[NAME_PREFIX_MAX + 1] = {};  // that entity's name prefix
    // The entities of list 2 that the header, the tables and the blocks read, in list order,
    // found in the one walk of the list that also finds the used layers.
    std::vector<neutral_entity*> frames, blocks, markers, views, owners, placements;
};

struct WriterState {
    std::int32_t counters[DXF_KIND_COUNTERS] = {};
    WriterContext context;
    char stream_buffer[1 << 20] = {};  // the output file's buffer
#ifdef MDDXF_TEST_HOOKS
    bool fill_fails = false;  // the next context fill runs out of memory
#endif
};
constinit WriterState writer_state;

// ---- Groups ------------------------------------------------------------------------------------
// "%3d" of a group code, then LF; returns the characters written to out (at most 5).
inline std::size_t format_code(std::int32_t code, char* out) {
    char digits[8];
    std::size_t length = 0;
    do {
        digits[length++] = static_cast<char>('0' + code % 10);
        code /= 10;
    } while (code != 0);
    std::size_t at = 0;
    for (std::size_t pad = length; pad < 3; ++pad) out[at++] = ' ';
    while (length > 0) out[at++] = digits[--length];
    out[at++] = '\n';
    return at;
}

inline std::int32_t put(std::FILE* file, const char* bytes, std::size_t length) {
    return fwrite_unlocked(bytes, 1, length, file) == length ? 0 : DXF_WRITE_FAILED;
}

// Sums group statuses the way the section writers combine them.
struct Groups {
    std::FILE* file;
    std::int32_t status = 0;

    void text(std::int32_t code, const char* value) {
        status_keep_first(status, dxf_group_text(file, code, value));
    }
    void integer(std::int32_t code, std::int32_t value) {
        status_keep_first(status, dxf_group_int(file, code, value));
    }
    void real(std::int32_t code, double value) {
        status_keep_first(status, dxf_group_double(file, code, value));
    }
    void point(std::int32_t code, const neutral_point& p) {  // code, code + 10, code + 20
        real(code, p.x);
        real(code + 10, p.y);
        real(code + 20, p.z);
    }
    void point2(std::int32_t code, double x, double y) {
        real(code, x);
        real(code + 10, y);
    }
    void entity(const char* name) { text(0, name); }
};

// ---- Reading attributes ------------------------------------------------------------------------
template <typename Element>
bool read(const neutral_entity* entity, const attribute_descriptor& descriptor, std::int32_t i,
          Element* out) {
    Element* element = nullptr;
    if (neutral_attr_element(entity, &descriptor, i, &element) != NEUTRAL_OK) return false;
    *out = *element;
    return true;
}

std::int32_t count_of(const neutral_entity* entity, const attribute_descriptor& descriptor) {
    std::int32_t count = 0;
    if (neutral_attr_count(entity, &descriptor, &count) != NEUTRAL_OK) return 0;  // none held
    return count;
}

const char* name_of(const neutral_entity* entity) {
    const char* name = nullptr;
    return read(entity, nattr_text, 1, &name) ? name : nullptr;
}

std::int32_t mode_word(const neutral_entity* entity) {
    std::int16_t mode = 0;
    return read(entity, nattr_flag, 1, &mode) ? mode : 0;
}

// The property word; false (word 0) when the value word holds the first value instead.
bool property_word(const neutral_entity* entity, std::int32_t* word) {
    std::int32_t kind = 0, first = 0, second = 0;
    *word = 0;
    if (neutral_entity_value_get(entity, &kind, &first, &second) != NEUTRAL_OK || kind != 0)
        return false;
    *word = second;
    return true;
}

void mark_written(neutral_entity* entity) {
    const std::int32_t marked = neutral_entity_set_aux(entity, 1);
    assert(marked == NEUTRAL_OK && "the writer takes its entities from the store's lists");
    (void)marked;
}

// "%d" of n into out (at least 12 characters).
const char* number_text(std::int32_t n, char* out) {
    const auto result = std::to_chars(out, out + 11, n);
    *result.ptr = '\0';
    return out;
}

// Layer names are formatted from the layer number + 1: the table's and the entities' names
// (second format) and the paper-space names of flagged layer entities (first format).
const char* layer_name(std::int32_t layer_number, char* out) {
    return number_text(layer_number + 1, out);
}
const char* paper_layer_name(std::int32_t layer_number, char* out) {
    return number_text(layer_number + 1, out);
}

// ---- The per-file context ----------------------------------------------------------------------
void context_fill(WriterContext* context) {
    *context = WriterContext{};
#ifdef MDDXF_TEST_HOOKS
    if (std::exchange(writer_state.fill_fails, false)) throw std::bad_alloc();
#endif
    context->generation = neutral_store_generation();
    neutral_entity* entity = nullptr;
    for (std::int32_t found = neutral_list_first(2, &entity); found == NEUTRAL_OK;
         found = neutral_list_next(2, &entity)) {
        std::int32_t word = 0;
        property_word(entity, &word);
        std::uint8_t& used = context->used_layers[word & 0xFF];
        context->used_layer_count += used == 0;
        used = 1;
        switch (entity->header->class_number) {
            case 2:
                context->frames.push_back(entity);
                break;
            case 153:
                context->blocks.push_back(entity);
                break;
            case 450:
                context->markers.push_back(entity);
                break;
            case 600:
                context->views.push_back(entity);
                break;
            case 610:
                context->owners.push_back(entity);
                break;
            case 1404:
                context->placements.push_back(entity);
                break;
            default:
                break;
        }
    }
    for (neutral_entity* view : context->views) {
        const char* name = name_of(view);
        if (name != nullptr && context->view_count < VIEW_NAMES_MAX)
            context->view_names[context->view_count++] = name;
    }
    context->any_1404 = !context->placements.empty();
    for (neutral_entity* placement : context->placements) {
        if (mode_word(placement) != 0) continue;
        context->prefix_found = true;
        if (name_prefix(name_of(placement), context->prefix) != 0) context->prefix[0] = '\0';
        break;
    }
    // Only a whole context is kept: a fill that ran out of memory is done again next time.
    context->ready = true;
}

const WriterContext& context() {
    const WriterContext& kept = writer_state.context;
    if (!kept.ready || kept.generation != neutral_store_generation())
        context_fill(&writer_state.context);
    return writer_state.context;
}

bool begins_with(const char* name, const char* prefix, std::size_t length) {
    return std::strncmp(name, prefix, length) == 0;
}

// The member names of the first viewport owner named by the fixed seven-character text.
std::int32_t active_owner_names(const char** names) {
    for (neutral_entity* owner : context().owners) {
        const char* name = name_of(owner);
        if (name == nullptr || std::strcmp(name, DXF_ACTIVE_OWNER_NAME) != 0) continue;
        std::int32_t count = 0;
        const std::int32_t members = count_of(owner, nattr_owned_members);
        for (std::int32_t n = 1; n <= members && count < VIEW_NAMES_MAX; ++n) {
            neutral_member_offset member{};
            if (!read(owner, nattr_owned_members, n, &member)) continue;
            if (const char* member_name = name_of(member.member)) names[count++] = member_name;
        }
        return count;
    }
    return 0;
}

// ---- Common groups -----------------------------------------------------------------------------
std::int32_t layer_group(std::FILE* file, const neutral_entity* entity) {
    Groups out{file};
    std::int32_t word = 0;
    property_word(entity, &word);
    const std::int32_t layer_number = word & 0xFF;
    char name[16];
    neutral_entity* layer = nullptr;
    const char* layer_entity_name = nullptr;
    if (read(entity, nattr_layer_ref, 1, &layer) && layer != nullptr)
        layer_entity_name = name_of(layer);
    if (layer_entity_name != nullptr && layer_entity_name[0] != '\0') {
        const WriterContext& shared = context();
        const char* prefix = shared.prefix_found ? shared.prefix : LAYER_PREFIX_DEFAULT;
        if (name_has_flag_suffix(layer_entity_name) == 1 &&
            begins_with(layer_entity_name, prefix, std::strlen(prefix))) {
            out.text(8, paper_layer_name(layer_number, name));
            out.integer(67, 1);
        } else {
            out.text(8, layer_entity_name);
        }
        return out.status;
    }
    out.text(8, layer_name(layer_number, name));
    return out.status;
}

// ---- Entities ----------------------------------------------------------------------------------
// What one class writer did: its status, and whether it wrote the entity (so that the common
// groups may follow).
struct Written {
    std::int32_t status = 0;
    bool wrote = false;
    bool properties_after = true;  // false for the writers that place their own
};

Written lacking() {
    return Written{};
}

Written write_point(Groups& out, const neutral_entity* entity) {
    neutral_point p{};
    if (!read(entity, nattr_points, 1, &p)) return lacking();
    out.entity("POINT");
    out.point(10, p);
    writer_state.counters[KIND_POINTS]++;
    return {out.status, true};
}

Written write_line(Groups& out, const neutral_entity* entity) {
    neutral_point start{}, end{};
    if (!read(entity, nattr_points, 1, &start) || !read(entity, nattr_points, 2, &end))
        return lacking();
    out.entity("LINE");
    out.point(10, start);
    out.point(11, end);
    writer_state.counters[KIND_LINES]++;
    return {out.status, true};
}

Written write_arc(Groups& out, const neutral_entity* entity, bool with_extrusion) {
    neutral_point centre{}, extrusion{};
    double radius = 0.0, start = 0.0, end = 0.0;
    if (!read(entity, nattr_points, 1, &centre) || !read(entity, nattr_radius, 1, &radius) ||
        !read(entity, nattr_params, 1, &start) || !read(entity, nattr_params, 2, &end))
        return lacking();
    const bool circle =
        std::fabs(start) <= ANGLE_TOLERANCE && std::fabs(end - FULL_TURN) <= ANGLE_TOLERANCE;
    out.entity(circle ? "CIRCLE" : "ARC");
    out.point(10, centre);
    out.real(40, radius);
    if (!circle) {
        out.real(50, start);
        out.real(51, end);
    }
    if (with_extrusion && read(entity, nattr_points, 2, &extrusion)) out.point(210, extrusion);
    writer_state.counters[KIND_ARCS]++;
    return {out.status, true};
}

Written write_text(Groups& out, const neutral_entity* entity, bool with_extrusion) {
    const char* text = nullptr;
    const char* style = nullptr;
    neutral_point first{}, second{}, normal{};
    neutral_text_record record{};
    double width = 0.0;
    if (!read(entity, nattr_text_string, 1, &text) || !read(entity, nattr_text_font, 1, &style) ||
        !read(entity, nattr_points, 1, &first) || !read(entity, nattr_points, 2, &second) ||
        !read(entity, nattr_text_record, 1, &record) || !read(entity, nattr_scale, 1, &width))
        return lacking();
    out.entity("TEXT");
    out.text(1, text);
    out.text(7, style);
    out.point(10, first);
    out.point(11, second);
    out.real(40, record.height);
    out.real(41, width);
    out.real(50, record.rotation);
    out.real(51, record.oblique);
    out.integer(72, record.justification);
    if (with_extrusion && read(entity, nattr_points, 3, &normal)) out.point(210, normal);
    writer_state.counters[KIND_TEXTS]++;
    return {out.status, true};
}

Written write_dimension(Groups& out, const neutral_entity* entity) {
    neutral_annotation record{};
    const char* block = nullptr;
    neutral_point points[9] = {};
    const std::int32_t status_record = [&] {
        neutral_annotation* element = nullptr;
        const std::int32_t status = neutral_attr_element(entity, &nattr_annotation, 1, &element);
        if (element != nullptr) record = *element;
        return status;
    }();
    if (status_record != NEUTRAL_OK) return {status_record, false};
    if (!read(entity, nattr_text, 1, &block)) return {NEUTRAL_NO_ATTRIBUTE, false};
    // Points 1 to 3 always; 5 to 8 as the type asks.
    std::int32_t needed[8] = {1, 2, 3};
    std::int32_t needed_count = 3;
    switch (record.type) {
        case 0:
        case 1:
            needed[3] = 5, needed[4] = 6, needed_count = 5;
            break;
        case 2:
            needed[3] = 5, needed[4] = 6, needed[5] = 7, needed[6] = 8, needed_count = 7;
            break;
        case 3:
        case 4:
            needed[3] = 7, needed_count = 4;
            break;
        default:
            break;
    }
    for (std::int32_t k = 0; k < needed_count; ++k) {
        neutral_point* element = nullptr;
        const std::int32_t status =
            neutral_attr_element(entity, &nattr_points, needed[k], &element);
        if (status != NEUTRAL_OK) return {status, false};
        points[needed[k]] = *element;
    }
    double angle = 0.0;
    read(entity, nattr_params, 1, &angle);
    out.entity("DIMENSION");
    out.integer(70, record.type);
    if (record.text != nullptr) out.text(1, record.text);
    out.text(2, block);
    if (angle != 0.0) out.real(50, angle);  // exact: an angle never set is written by no one
    out.point(10, points[2]);
    out.point(11, points[3]);
    switch (record.type) {
        case 0:
        case 1:
            out.point(13, points[5]);
            out.point(14, points[6]);
            break;
        case 2:
            out.point(13, points[5]);
            out.point(14, points[6]);
            out.point(15, points[7]);
            out.point2(16, points[8].x, points[8].y);
            out.real(36, points[8].z);
            break;
        case 3:
        case 4:
            out.point(15, points[7]);
            break;
        default:
            break;
    }
    out.point(210, points[1]);
    writer_state.counters[KIND_DIMENSIONS]++;
    return {out.status, true};
}

Written write_polyline(Groups& out, neutral_entity* entity, bool mesh) {
    neutral_mesh_header sizes{};
    const std::int32_t count = count_of(entity, nattr_points);
    neutral_point probe{};
    if (!read(entity, nattr_points, 1, &probe)) return lacking();
    if (mesh && !read(entity, nattr_mesh_header, 1, &sizes)) return lacking();
    out.entity("POLYLINE");
    status_keep_first(out.status, dxf_write_properties(out.file, entity, DXF_PROPS_ENTITY));
    out.integer(66, 1);
    out.integer(70, mesh ? 16 : 8);
    if (mesh) {
        out.integer(71, sizes.nu);
        out.integer(72, sizes.nv);
        out.integer(75, 0);
    }
    for (std::int32_t i = 1; i <= count; ++i) {
        neutral_point p{};
        read(entity, nattr_points, i, &p);
        out.entity("VERTEX");
        status_keep_first(out.status, dxf_write_properties(out.file, entity, DXF_PROPS_ENTITY));
        out.point(10, p);
        out.integer(70, mesh ? 64 : 32);
    }
    out.entity("SEQEND");
    writer_state.counters[KIND_POLYLINES]++;
    return {out.status, true, false};
}

Written write_insert(Groups& out, const neutral_entity* entity) {
    neutral_block_name block{};
    neutral_point first{}, second{};
    if (!read(entity, nattr_block_name, 1, &block) || block.text == nullptr ||
        !read(entity, nattr_points, 1, &first))
        return lacking();
    const bool two_points = read(entity, nattr_points, 2, &second);
    out.entity("INSERT");
    out.text(2, block.text);
    for (std::int32_t k = 1; k <= 3; ++k) {
        double scale = 0.0;
        if (read(entity, nattr_scale, k, &scale)) out.real(40 + k, scale);
    }
    double rotation = 0.0;
    if (read(entity, nattr_params, 1, &rotation)) out.real(50, rotation);
    if (two_points) {
        out.point(10, second);
        out.point(210, first);
    } else {
        out.point(10, first);
    }
    writer_state.counters[KIND_INSERTS]++;
    return {out.status, true};
}

Written write_face(Groups& out, const neutral_entity* entity) {
    neutral_point corners[4] = {}, normal{};
    for (std::int32_t k = 0; k < 4; ++k)
        if (!read(entity, nattr_points, k + 1, &corners[k])) return lacking();
    out.entity("3DFACE");
    for (std::int32_t k = 0; k < 4; ++k) out.point(10 + k, corners[k]);
    if (read(entity, nattr_points, 5, &normal)) out.point(210, normal);
    writer_state.counters[KIND_FACES]++;
    return {out.status, true};
}

// ---- Viewport entities and their extended data -------------------------------------------------
// The view that a viewport shows, as its extended data gives it.
struct ViewportView {
    neutral_point target, direction;
    double twist = 0.0, height = 0.0, centre_x = 0.0, centre_y = 0.0, lens = 0.0;
    double front = 0.0, back = 0.0;
    std::int32_t view_mode = 0;
    std::int32_t ucs_icon = 0;
};

ViewportView view_of(const neutral_entity* member) {
    ViewportView view{};
    neutral_point centre{};
    neutral_extent_box box{};
    read(member, nattr_points, 2, &view.target);
    read(member, nattr_points, 1, &view.direction);
    read(member, nattr_params, 1, &view.twist);
    read(member, nattr_points, 3, &centre);
    read(member, nattr_scale, 1, &view.lens);
    if (read(member, nattr_extent_box, 1, &box)) {
        view.height = box.y2;
        view.front = box.front_present ? box.front_clip : 0.0;
        view.back = box.back_present ? box.back_clip : 0.0;
    }
    view.centre_x = centre.x;
    view.centre_y = centre.y;
    view.view_mode = mode_word(member);
    return view;
}

// Which names the extended data lists as frozen.
struct FrozenNames {
    const char* own_name;              // every other view name is frozen
    bool views;                        // list the view names at all
    const neutral_entity* mask_owner;  // layers whose bit is clear in its mask
    bool all_layers;                   // every used layer
};

void write_viewport_xdata(Groups& out, const ViewportView& view, const FrozenNames& frozen) {
    out.text(1001, VIEWPORT_APP);
    out.text(1000, VIEWPORT_TEXT);
    out.text(1002, XDATA_OPEN);
    out.integer(1070, 16);
    out.point(1010, view.target);
    out.point(1010, view.direction);
    out.real(1040, view.twist);
    out.real(1040, view.height);
    out.real(1040, view.centre_x);
    out.real(1040, view.centre_y);
    out.real(1040, view.lens);
    out.real(1040, view.front);
    out.real(1040, view.back);
    out.integer(1070, view.view_mode);
    out.integer(1070, 100);
    out.integer(1070, 1);
    out.integer(1070, view.ucs_icon);
    for (std::int32_t k = 0; k < 4; ++k) out.integer(1070, 0);
    constexpr double SNAP_GRID[7] = {0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0};
    for (const double value : SNAP_GRID) out.real(1040, value);
    out.integer(1070, 0);
    out.text(1002, XDATA_OPEN);
    const WriterContext& shared = context();
    if (frozen.views) {
        for (std::int32_t v = 0; v < shared.view_count; ++v) {
            const char* name = shared.view_names[v];
            if (frozen.own_name != nullptr && std::strcmp(name, frozen.own_name) == 0) continue;
            out.text(1003, name);
        }
    }
    neutral_layer_bits mask{};
    const bool has_mask = frozen.mask_owner && read(frozen.mask_owner, nattr_layer_bits, 1, &mask);
    for (std::int32_t n = 0; n < 256; ++n) {
        if (!shared.used_layers[n]) continue;
        const bool frozen_layer =
            frozen.all_layers || (has_mask && (mask.words[n / 16] & (1u << (n % 16))) == 0);
        char name[16];
        if (frozen_layer) out.text(1003, layer_name(n, name));
    }
    out.text(1002, XDATA_CLOSE);
    out.text(1002, XDATA_CLOSE);
}

void viewport_head(Groups& out, const char* layer, std::int32_t number) {
    out.entity("VIEWPORT");
    out.text(8, layer);
    out.integer(67, 1);
    out.integer(68, number);
}

Written write_owner_viewports(Groups& out, const neutral_entity* owner) {
    const std::int32_t members = count_of(owner, nattr_owned_members);
    if (members <= 0) return lacking();
    for (std::int32_t n = 1; n <= members; ++n) {
        neutral_member_offset member{};
        neutral_extent_box box{};
        if (!read(owner, nattr_owned_members, n, &member) ||
            !read(owner, nattr_extent_box, n, &box))
            continue;
        viewport_head(out, FIXED_LAYER, n + 1);
        out.point2(10, (box.x1 + (box.x2 - box.x1) * VIEWPORT_FRACTION) * VIEWPORT_X_FACTOR,
                   (box.y1 + (box.y2 - box.y1) * VIEWPORT_FRACTION) * VIEWPORT_Y_FACTOR);
        out.real(30, 0.0);
        out.real(40, (box.x2 - box.x1) * VIEWPORT_X_FACTOR);
        out.real(41, (box.y2 - box.y1) * VIEWPORT_Y_FACTOR);
        out.integer(69, n + 1);
        write_viewport_xdata(out, view_of(member.member),
                             {name_of(member.member), true, member.member, false});
        writer_state.counters[KIND_VIEWPORTS]++;
    }
    return {out.status, true, false};
}

Written write_placement_viewports(Groups& out, const neutral_entity* placement) {
    const std::int32_t elements = count_of(placement, nattr_place_members);
    if (elements <= 0) return lacking();
    const bool freeze_all = mode_word(placement) != 0;
    for (std::int32_t n = 1; n <= elements; ++n) {
        neutral_member_offset element{};
        if (!read(placement, nattr_place_members, n, &element)) continue;
        const neutral_entity* member = element.member;
        neutral_extent_box box{};
        double scale = 0.0;
        read(member, nattr_extent_box, 1, &box);
        read(member, nattr_scale, 2, &scale);
        const char* member_name = name_of(member);
        viewport_head(out, member_name ? member_name : FIXED_LAYER, n + 1);
        out.point2(10, box.x1 * scale + element.x, box.y1 * scale + element.y);
        out.real(30, 0.0);
        out.real(40, box.x2 * scale);
        out.real(41, box.y2 * scale);
        out.integer(69, n + 1);
        write_viewport_xdata(out, view_of(member), {member_name, true, member, freeze_all});
        writer_state.counters[KIND_VIEWPORTS]++;
    }
    return {out.status, true, false};
}

Written write_sheet_viewport(Groups& out, const neutral_entity* sheet) {
    neutral_scale_pair pair{};
    const char* name = name_of(sheet);
    if (name == nullptr || !read(sheet, nattr_scale_pair, 1, &pair)) return lacking();
    const bool mode = mode_word(sheet) != 0;
    viewport_head(out, name, 1);
    const double centre_x = pair.a * SHEET_CENTRE_FACTOR;
    const double centre_y = pair.b * SHEET_CENTRE_FACTOR;
    out.point2(10, centre_x, centre_y);
    out.real(30, 0.0);
    out.real(40, pair.a);
    out.real(41, pair.b);
    out.integer(69, mode ? 2 : 1);
    ViewportView view{};
    view.direction.z = 1.0;
    view.height = pair.b;
    view.centre_x = centre_x;
    view.centre_y = centre_y;
    view.lens = 50.0;
    view.ucs_icon = 1;
    write_viewport_xdata(out, view, {name, mode, nullptr, mode});
    writer_state.counters[KIND_VIEWPORTS]++;
    return {out.status, true, false};
}

std::int32_t write_entity_drawn(std::FILE* file, neutral_entity* entity, std::int32_t flags,
                                bool with_extrusion, bool* drew);

// ---- Blocks ------------------------------------------------------------------------------------
// A fixed entity of a block: a point on the given layer group.
void block_point(Groups& out, const neutral_entity* layer_owner, const neutral_point& p) {
    out.entity("POINT");
    if (layer_owner != nullptr) {
        status_keep_first(out.status, layer_group(out.file, layer_owner));
        out.text(6, BLOCK_LINETYPE);
        out.integer(62, 0);
    } else {
        out.text(8, FIXED_LAYER);
        out.text(6, FIXED_LINETYPE);
    }
    out.point(10, p);
}

std::int32_t write_marker_block(std::FILE* file) {
    Groups out{file};
    out.entity("BLOCK");
    out.text(8, FIXED_LAYER);
    out.text(2, DXF_MARKER_BLOCK_NAME);
    out.integer(70, 0);
    out.point(10, {0.0, 0.0, 0.0});
    const auto member_head = [&](const char* name) {
        out.entity(name);
        out.text(8, FIXED_LAYER);
        out.text(6, FIXED_LINETYPE);
        out.integer(62, 0);
    };
    member_head("POLYLINE");
    out.integer(66, 1);
    out.point(10, {0.0, 0.0, 0.0});
    out.integer(70, 1);
    out.real(40, 0.5);
    out.real(41, 0.5);
    for (const double x : {-0.25, 0.25}) {
        member_head("VERTEX");
        out.point(10, {x, 0.0, 0.0});
        out.real(42, 1.0);
    }
    member_head("SEQEND");
    out.entity("ENDBLK");
    out.text(8, FIXED_LAYER);
    writer_state.counters[KIND_BLOCKS]++;
    return out.status;
}

std::int32_t write_block(std::FILE* file, neutral_entity* block) {
    Groups out{file};
    neutral_point base{};
    std::int32_t kind = 0;
    read(block, nattr_ints, 1, &kind);
    read(block, nattr_points, 1, &base);
    const char* name = name_of(block);
    out.entity("BLOCK");
    out.text(2, name ? name : "");
    out.integer(70, mode_word(block));
    out.point(10, base);
    status_keep_first(out.status, dxf_write_properties(file, block, DXF_PROPS_ENTITY));
    const std::int32_t members = count_of(block, nattr_members);
    for (std::int32_t n = 1; n <= members; ++n) {
        neutral_entity* member = nullptr;
        if (!read(block, nattr_members, n, &member)) continue;
        bool drew = false;
        status_keep_first(out.status, write_entity_drawn(file, member, 0, kind != 1, &drew));
        if (!drew) continue;  // the trailing groups belong to a member written just now
        if (kind == 1) {
            status_keep_first(out.status, layer_group(file, block));
            out.text(6, BLOCK_LINETYPE);
            out.integer(62, 0);
        } else {
            status_keep_first(out.status, dxf_write_properties(file, member, DXF_PROPS_MEMBER));
        }
    }
    if (kind == 1) {
        const std::int32_t points = count_of(block, nattr_points);
        for (std::int32_t n = 2; n <= points; ++n) {
            neutral_point p{};
            if (read(block, nattr_points, n, &p)) block_point(out, nullptr, p);
        }
        const std::int32_t positions = count_of(block, nattr_owned_members);
        for (std::int32_t n = 1; n <= positions; ++n) {
            neutral_member_offset position{};
            if (read(block, nattr_owned_members, n, &position))
                block_point(out, block, {position.x, position.y, 0.0});
        }
    }
    out.entity("ENDBLK");
    out.text(8, FIXED_LAYER);
    mark_written(block);
    writer_state.counters[KIND_BLOCKS]++;
    return out.status;
}

}  // namespace

namespace {

std::int32_t write_entity_drawn(std::FILE* file, neutral_entity* entity, std::int32_t flags,
                                bool with_extrusion, bool* drew) {
    *drew = false;
    std::uintptr_t written = 0;
    std::int32_t class_number = 0;
    std::int32_t status = neutral_entity_get_aux(entity, &written);
    if (status == NEUTRAL_OK) status = entity_class(entity, &class_number);
    if (status != NEUTRAL_OK) return status;
    if (written != 0) return 0;
    Groups out{file};
    Written result;
    switch (class_number) {
        case 20:
            result = write_point(out, entity);
            flags &= ~DXF_PROP_COLOUR_BLOCK;
            break;
        case 30:
            result = write_line(out, entity);
            break;
        case 50:
            result = write_arc(out, entity, with_extrusion);
            break;
        case 250:
            result = write_text(out, entity, with_extrusion);
            break;
        case 260:
            result = write_dimension(out, entity);
            break;
        case 391:
            result = write_polyline(out, entity, /*mesh=*/false);
            break;
        case 401:
            result = write_polyline(out, entity, /*mesh=*/true);
            break;
        case 610:
            result = write_owner_viewports(out, entity);
            break;
        case 631:
            result = write_insert(out, entity);
            if (flags != 0) flags = DXF_PROPS_INSERT;
            break;
        case 700:
            result = write_face(out, entity);
            break;
        case 1404:
            result = write_placement_viewports(out, entity);
            break;
        case 1616:
            result = write_sheet_viewport(out, entity);
            break;
        default:
            result = Written{0, false, false};
            break;  // a class the file has no entity for
    }
    status = result.status;
    if (result.wrote && result.properties_after)
        status_keep_first(status, dxf_write_properties(file, entity, flags));
    *drew = result.wrote;
    if (status == 0) mark_written(entity);
    return status;
}

// ---- Sections ----------------------------------------------------------------------------------
void section_begin(Groups& out, const char* name) {
    out.text(0, "SECTION");
    out.text(2, name);
}
void section_end(Groups& out) {
    out.text(0, "ENDSEC");
}
void table_begin(Groups& out, const char* name, std::int32_t count) {
    out.text(0, "TABLE");
    out.text(2, name);
    out.integer(70, count);
}
void table_end(Groups& out) {
    out.text(0, "ENDTAB");
}

void write_line_types(Groups& out) {
    table_begin(out, "LTYPE", 4);
    for (const LineType& type : LINE_TYPES) {
        out.entity("LTYPE");
        out.text(2, type.name);
        out.text(3, type.description);
        out.integer(70, 0);
        out.integer(72, 65);
        out.integer(73, type.dash_count);
        out.real(40, type.length);
        for (std::int32_t k = 0; k < type.dash_count; ++k) out.real(49, type.dashes[k]);
    }
    table_end(out);
}

void write_layers(Groups& out) {
    const WriterContext& shared = context();
    table_begin(out, "LAYER", shared.used_layer_count + shared.view_count + 1);
    char name[16];
    for (std::int32_t n = 0; n < 256; ++n) {
        if (!shared.used_layers[n]) continue;
        out.entity("LAYER");
        out.integer(70, 0);
        out.text(2, layer_name(n, name));
        out.integer(62, 7);
        out.text(6, FIXED_LINETYPE);
        writer_state.counters[KIND_LAYERS]++;
    }
    // A view's layer is dimmed unless the active viewport owner shows it or it belongs to the
    // paper space of the first placement record whose mode word is 0.
    static const char* member_names[VIEW_NAMES_MAX];
    const std::int32_t member_count = active_owner_names(member_names);
    for (std::int32_t v = 0; v < shared.view_count; ++v) {
        const char* view = shared.view_names[v];
        bool shown = false;
        for (std::int32_t k = 0; k < member_count && !shown; ++k)
            shown = std::strcmp(member_names[k], view) == 0;
        const char* prefix = shared.prefix_found ? shared.prefix : "";
        const bool dimmed =
            !shown && (!shared.any_1404 || !begins_with(view, prefix, std::strlen(prefix)));
        out.entity("LAYER");
        out.integer(70, 0);
        out.text(2, view);
        out.integer(62, dimmed ? 249 : 7);
        out.text(6, FIXED_LINETYPE);
        writer_state.counters[KIND_LAYERS]++;
    }
    out.entity("LAYER");
    out.integer(70, 0);
    out.text(2, FIXED_LAYER);
    out.integer(62, -7);
    out.text(6, FIXED_LINETYPE);
    writer_state.counters[KIND_LAYERS]++;
    table_end(out);
}

void write_text_styles(Groups& out) {
    table_begin(out, "STYLE", 2);
    for (std::int32_t k = 0; k < 2; ++k) {
        out.entity("STYLE");
        out.integer(70, 0);
        out.text(2, DXF_TEXT_STYLES[k]);
        out.text(3, TEXT_STYLE_FONTS[k].font);
        out.text(4, TEXT_STYLE_FONTS[k].second_font);
        out.real(40, 0.0);
        out.real(41, 1.0);
        out.real(42, 0.2);
        out.real(50, 0.0);
        out.integer(71, 0);
        writer_state.counters[KIND_STYLES]++;
    }
    table_end(out);
}

double twist_degrees(double angle) {
    return angle * DEGREES_FACTOR * DEGREES_DIVISOR_INVERSE;
}

void write_views(Groups& out) {
    const std::vector<neutral_entity*>& views = context().views;
    table_begin(out, "VIEW", static_cast<std::int32_t>(views.size()));
    for (neutral_entity* view : views) {
        const ViewportView seen = view_of(view);
        neutral_extent_box box{};
        read(view, nattr_extent_box, 1, &box);
        const char* name = name_of(view);
        out.entity("VIEW");
        out.text(2, name ? name : "");
        out.integer(70, 0);
        out.point2(10, seen.centre_x, seen.centre_y);
        out.point(11, seen.direction);
        out.point(12, seen.target);
        out.real(40, box.y2);
        out.real(41, box.x2);
        out.real(42, seen.lens);
        out.real(43, seen.front);
        out.real(44, seen.back);
        out.real(50, twist_degrees(seen.twist));
        out.integer(71, seen.view_mode);
        writer_state.counters[KIND_VIEWS]++;
    }
    table_end(out);
}

void write_coordinate_systems(Groups& out) {
    const std::vector<neutral_entity*>& markers = context().markers;
    if (markers.empty()) return;
    table_begin(out, "UCS", static_cast<std::int32_t>(markers.size()));
    std::int32_t n = 0;
    for (neutral_entity* marker : markers) {
        ++n;
        char name[16] = "UCS";
        if (n < 100) {
            name[3] = static_cast<char>('0' + n / 10);
            name[4] = static_cast<char>('0' + n % 10);
            name[5] = '\0';
        } else {
            number_text(n, name + 3);
        }
        neutral_point origin{}, x_axis{}, y_axis{};
        read(marker, nattr_points, 1, &origin);
        read(marker, nattr_points, 2, &x_axis);
        read(marker, nattr_points, 3, &y_axis);
        out.entity("UCS");
        out.text(2, name);
        out.integer(70, 0);
        out.point(10, origin);
        out.point(11, x_axis);
        out.point(12, y_axis);
        writer_state.counters[KIND_UCS]++;
    }
    table_end(out);
}

void write_viewport_table(Groups& out) {
    const std::vector<neutral_entity*>& owners = context().owners;
    table_begin(out, "VPORT", 6 * static_cast<std::int32_t>(owners.size()));
    for (neutral_entity* owner : owners) {
        const char* owner_name = name_of(owner);
        const std::int32_t members = count_of(owner, nattr_owned_members);
        for (std::int32_t n = 1; n <= members; ++n) {
            neutral_member_offset member{};
            neutral_extent_box box{}, member_box{};
            double aspect = 0.0;
            read(owner, nattr_owned_members, n, &member);
            read(owner, nattr_extent_box, n, &box);
            read(member.member, nattr_extent_box, 1, &member_box);
            read(member.member, nattr_scale, 3, &aspect);
            const ViewportView seen = view_of(member.member);
            out.entity("VPORT");
            out.text(2, owner_name ? owner_name : "");
            out.integer(70, 0);
            out.point2(10, box.x1, box.y1);
            out.point2(11, box.x2, box.y2);
            out.point2(12, seen.centre_x, seen.centre_y);
            out.point2(13, 0.0, 0.0);
            out.point2(14, 1.0, 1.0);
            out.point2(15, 0.0, 0.0);
            out.point(16, seen.direction);
            out.point(17, seen.target);
            out.real(40, member_box.y2);
            out.real(41, aspect);
            out.real(42, seen.lens);
            out.real(43, seen.front);
            out.real(44, seen.back);
            out.real(50, 0.0);
            out.real(51, twist_degrees(seen.twist));
            out.integer(71, seen.view_mode);
            out.integer(72, 100);
            out.integer(73, 1);
            out.integer(74, 3);
            for (std::int32_t code = 75; code <= 78; ++code) out.integer(code, 0);
        }
        writer_state.counters[KIND_VIEWPORT_OWNERS]++;
        const bool active =
            owner_name != nullptr && std::strcmp(owner_name, DXF_ACTIVE_OWNER_NAME) == 0;
        if (!active || context().any_1404) mark_written(owner);
    }
    table_end(out);
}

}  // namespace

// ======== Groups and numbers ====================================================================
std::int32_t dxf_format_double(double value, char* out) {
    if (!std::isfinite(value)) return -1;
    const auto result =
        std::to_chars(out, out + DXF_NUMBER_MAX - 3, value, std::chars_format::fixed, 10);
    char* end = result.ptr;
    // Fixed with ten decimals: the point stands eleven places from the end.
    char* point = end - out > 11 && end[-11] == '.' ? end - 11 : nullptr;
    if (point == nullptr)
        point = static_cast<char*>(std::memchr(out, '.', static_cast<std::size_t>(end - out)));
    if (point == nullptr) {
        *end++ = '.';
        *end++ = '0';
        point = end - 2;
    }
    while (end - point > 2 && end[-1] == '0') --end;  // keep one digit after the point
    *end = '\0';
    if (end - out == 4 && std::memcmp(out, "-0.0", 4) == 0) {
        std::memcpy(out, "0.0", 4);
        return 3;
    }
    return static_cast<std::int32_t>(end - out);
}

std::int32_t dxf_group_line(std::FILE* file, std::int32_t code, const char* text) {
    if (code < 0 || code > 9999) return DXF_BAD_CODE;
    char head[8];
    const std::size_t head_length = format_code(code, head);
    const std::size_t text_length = text ? std::strlen(text) : 0;
    if (text_length < 240) {
        char line[256];
        std::memcpy(line, head, head_length);
        if (text_length) std::memcpy(line + head_length, text, text_length);
        line[head_length + text_length] = '\n';
        return put(file, line, head_length + text_length + 1);
    }
    std::int32_t status = put(file, head, head_length);
    status_keep_first(status, put(file, text, text_length));
    status_keep_first(status, put(file, "\n", 1));
    return status;
}

std::int32_t dxf_group_text(std::FILE* file, std::int32_t code, const char* text) {
    return dxf_group_line(file, code, text);
}

std::int32_t dxf_group_int(std::FILE* file, std::int32_t code, std::int32_t value) {
    if (code < 0 || code > 9999) return DXF_BAD_CODE;
    char line[24];
    std::size_t length = format_code(code, line);
    length = static_cast<std::size_t>(std::to_chars(line + length, line + 22, value).ptr - line);
    line[length++] = '\n';
    return put(file, line, length);
}

std::int32_t dxf_group_double(std::FILE* file, std::int32_t code, double value) {
    if (code < 0 || code > 9999) return DXF_BAD_CODE;
    char line[8 + DXF_NUMBER_MAX];
    std::size_t length = format_code(code, line);
    const std::int32_t number = dxf_format_double(value, line + length);
    if (number < 0) return DXF_NOT_FINITE;
    length += static_cast<std::size_t>(number);
    line[length++] = '\n';
    return put(file, line, length);
}

std::int32_t dxf_close(std::FILE* file) {
    std::int32_t status = dxf_group_text(file, 0, END_OF_FILE);
    if (std::fputc(END_MARK_BYTE, file) == EOF) status = DXF_WRITE_FAILED;
    // The stream is closed on every path; a failing flush means a truncated file.
    if (std::fflush(file) != 0) status = DXF_WRITE_FAILED;
    if (std::ferror(file)) status = DXF_WRITE_FAILED;
    if (std::fclose(file) != 0 && status == 0) status = DXF_CLOSE_FAILED;
    return status;
}

// ======== Sections ==============================================================================
std::int32_t dxf_write_header(std::FILE* file) {
    Groups out{file};
    section_begin(out, "HEADER");
    out.text(9, "$ACADVER");
    out.text(1, VERSION_TEXT);
    out.text(9, "$INSBASE");
    out.point(10, {0.0, 0.0, 0.0});
    double text_size = TEXT_SIZE_DEFAULT;
    neutral_extent_box box{};
    for (neutral_entity* frame : context().frames) {
        if (!read(frame, nattr_extent_box, 1, &box)) continue;
        const char* variables[4] = {"$EXTMIN", "$EXTMAX", "$LIMMIN", "$LIMMAX"};
        for (std::int32_t k = 0; k < 4; ++k) {
            out.text(9, variables[k]);
            if (k % 2 == 0)
                out.point2(10, box.x1, box.y1);
            else
                out.point2(10, box.x2, box.y2);
        }
        text_size = (box.y2 - box.y1) * TEXT_SIZE_FACTOR;
        mark_written(frame);
        break;
    }
    out.text(9, "$LUNITS");
    out.integer(70, 2);
    out.text(9, "$TEXTSIZE");
    out.real(40, text_size);
    out.text(9, "$MIRRTEXT");
    out.integer(70, 0);
    section_end(out);
    return out.status;
}

std::int32_t dxf_write_tables(std::FILE* file) {
    Groups out{file};
    section_begin(out, "TABLES");
    write_line_types(out);
    write_layers(out);
    write_text_styles(out);
    write_views(out);
    write_coordinate_systems(out);
    write_viewport_table(out);
    section_end(out);
    return out.status;
}

std::int32_t dxf_write_blocks(std::FILE* file) {
    Groups out{file};
    section_begin(out, "BLOCKS");
    std::int32_t status = out.status;
    if (status == 0) status = write_marker_block(file);
    for (neutral_entity* block : context().blocks) {
        if (status != 0) break;
        status = write_block(file, block);
    }
    Groups closing{file};
    section_end(closing);
    status_keep_first(status, closing.status);
    return status;
}

std::int32_t dxf_write_entities(std::FILE* file) {
    Groups out{file};
    section_begin(out, "ENTITIES");
    neutral_entity* entity = nullptr;
    for (std::int32_t found = neutral_list_first(2, &entity); found == NEUTRAL_OK;
         found = neutral_list_next(2, &entity)) {
        std::int32_t mark = 0;
        if (neutral_entity_get_mark(entity, &mark) != NEUTRAL_OK || mark > 1) continue;
        status_keep_first(
            out.status, dxf_write_entity(file, entity, DXF_PROPS_ENTITY, /*with_extrusion=*/true));
    }
    section_end(out);
    return out.status;
}

std::int32_t dxf_write_entity(std::FILE* file, neutral_entity* entity, std::int32_t property_flags,
                              bool with_extrusion) {
    bool drew = false;
    return write_entity_drawn(file, entity, property_flags, with_extrusion, &drew);
}

std::int32_t dxf_write_properties(std::FILE* file, neutral_entity* entity, std::int32_t flags) {
    Groups out{file};
    std::int32_t word = 0;
    const bool readable = property_word(entity, &word);
    if ((flags & DXF_PROP_COLOUR) && readable)
        out.integer(62, (word >> 8) & 0xF);
    else if (flags & DXF_PROP_COLOUR_BLOCK)
        out.integer(62, 0);
    if (flags & DXF_PROP_LINETYPE) {
        const std::int32_t type = (word >> 14) & 0x7;
        if (type >= 1) out.text(6, LINE_TYPES[type - 1].name);
    } else if (flags & DXF_PROP_LINETYPE_BLOCK) {
        out.text(6, BLOCK_LINETYPE);
    }
    if ((flags & DXF_PROP_LAYER) && out.status == 0)
        status_keep_first(out.status, layer_group(file, entity));
    return out.status;
}

// ======== The file ==============================================================================
namespace {

// The mode of a new file made by an ordinary open: 0666 less the process's file mask.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The temporary name of a drawing written by this process: NAME.PID.XXXXXX, the six characters
// made by mkstemp. The process number tells a later run whether the writer still lives.
std::string temporary_pattern(const std::string& name) {
    return name + "." + std::to_string(::getpid()) + ".XXXXXX";
}

// A temporary's name split at its two last dots: the drawing's name, the writer's process
// number and mkstemp's six characters. False for a name of any other form.
bool temporary_parts(std::string_view file, std::string_view* drawing, long* pid) {
    const std::size_t last = file.rfind('.');
    if (last == std::string_view::npos || file.size() - last - 1 != 6 || last == 0) return false;
    const std::size_t before = file.rfind('.', last - 1);
    if (before == std::string_view::npos || before == 0 || before + 1 == last) return false;
    const auto [end, error] = std::from_chars(file.data() + before + 1, file.data() + last, *pid);
    if (error != std::errc() || end != file.data() + last || *pid <= 0) return false;
    *drawing = file.substr(0, before);
    return true;
}

// The temporaries that processes which no longer run left in a directory, by the drawing they
// were for. Each directory is listed once in a run, at its first drawing: a batch writes
// thousands of drawings into one directory, and listing it again for each would cost more with
// every drawing written.
struct StaleTemporaries {
    std::vector<std::string> directories_listed;
    std::vector<std::pair<std::string, std::string>> found;  // drawing's full name, temporary's
};
StaleTemporaries stale_temporaries;

void directory_list_once(const std::string& directory) {
    for (const std::string& listed : stale_temporaries.directories_listed)
        if (listed == directory) return;
    stale_temporaries.directories_listed.push_back(directory);
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) return;
    const pid_t own = ::getpid();
    while (const dirent* entry = ::readdir(listing)) {
        std::string_view drawing;
        long pid = 0;
        if (!temporary_parts(entry->d_name, &drawing, &pid) || pid == own) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        stale_temporaries.found.emplace_back(directory + std::string(drawing),
                                             directory + entry->d_name);
    }
    ::closedir(listing);
}

// Removes the temporaries of the drawing's name that a process which no longer runs left behind
// (a run killed while it wrote). A temporary of a living process, or a name of any other form,
// is left alone: kill(pid, 0) answers ESRCH only for a process that does not exist.
void stale_temporaries_remove(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::string directory = slash == std::string::npos ? "./" : name.substr(0, slash + 1);
    const std::string drawing =
        directory + (slash == std::string::npos ? name : name.substr(slash + 1));
    directory_list_once(directory);
    std::erase_if(stale_temporaries.found, [&](const std::pair<std::string, std::string>& found) {
        if (found.first != drawing) return false;
        struct stat status {};
        if (::lstat(found.second.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            (void)::unlink(found.second.c_str());
        return true;
    });
}

// The drawing while it is written. A regular file, or a name that does not exist yet, is
// written under a temporary name in the same directory and renamed to its name only after a
// close without failure: a drawing that could not be written whole never stands under its name,
// and the drawing that stood there before stays until the new one is complete. A name that is a
// link writes the file it leads to; another kind of file (a device, a pipe) is written in place.
// Whatever ends the writing early, a failed status, an unwind or a signal that ends the run,
// closes the stream (so the writer's buffer is free again) and removes the temporary file; the
// temporaries of killed runs are removed by the next write of the same drawing.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { abandon(); }

    // 0, or DXF_CANNOT_OPEN (reason() then says why). A drawing that its user may not write,
    // a read-only one, is not replaced.
    std::int32_t open(const char* name) {
        final_name_ = name;
        struct stat existing {};
        if (::lstat(name, &existing) == 0 && S_ISLNK(existing.st_mode)) {
            if (char* resolved = ::realpath(name, nullptr)) {
                final_name_ = resolved;
                std::free(resolved);
            }
        }
        const bool exists = ::stat(final_name_.c_str(), &existing) == 0;
        if (exists && ::access(final_name_.c_str(), W_OK) != 0) return failed(DXF_CANNOT_OPEN);
        if (exists && !S_ISREG(existing.st_mode)) {
            file_ = std::fopen(final_name_.c_str(), "wb");
        } else {
            stale_temporaries_remove(final_name_);
            temporary_name_ = temporary_pattern(final_name_);
            // The signals that may end the run from outside wait while the temporary is made
            // and named for removal: one between the two would leave it behind.
            sigset_t ending = {}, before = {};
            sigemptyset(&ending);
            for (const int number : {SIGINT, SIGTERM, SIGABRT}) sigaddset(&ending, number);
            (void)::sigprocmask(SIG_BLOCK, &ending, &before);
            const int descriptor = ::mkstemp(temporary_name_.data());
            if (descriptor >= 0) signal_removal_set(temporary_name_.c_str());
            (void)::sigprocmask(SIG_SETMASK, &before, nullptr);
            if (descriptor < 0) {
                temporary_name_.clear();
                return failed(DXF_CANNOT_OPEN);
            }
            // mkstemp makes a file that only its owner may read; the drawing gets the mode of
            // the drawing it replaces, or that of any new file (a refusal leaves it private).
            (void)::fchmod(descriptor, exists ? existing.st_mode & 07777 : new_file_mode());
            file_ = ::fdopen(descriptor, "wb");
            if (file_ == nullptr) {
                reason_ = errno;
                ::close(descriptor);
            }
#ifdef MDDXF_TEST_HOOKS
            // A test that signals a run during a write stops it here, its temporary standing,
            // so that the signal lands inside the write however fast the machine is.
            if (std::getenv("MDDXF_TEST_STOP_IN_WRITE") != nullptr) (void)::raise(SIGSTOP);
#endif
        }
        if (file_ == nullptr) return failed(DXF_CANNOT_OPEN);
        std::setvbuf(file_, writer_state.stream_buffer, _IOFBF, sizeof writer_state.stream_buffer);
        return 0;
    }

    std::FILE* file() const { return file_; }

    // Ends the file (dxf_close) and, when the sections before were written (written is 0) and
    // the close succeeded, gives it its name. The close's status, or DXF_CLOSE_FAILED when the
    // rename is refused.
    std::int32_t close(std::int32_t written) {
        errno = 0;
        std::int32_t status = dxf_close(std::exchange(file_, nullptr));
        if (status != 0) reason_ = errno;
        if (temporary_name_.empty() || written != 0 || status != 0) return status;
        if (std::rename(temporary_name_.c_str(), final_name_.c_str()) != 0)
            return failed(DXF_CLOSE_FAILED);
        signal_removal_set(nullptr);
        temporary_name_.clear();
        return 0;
    }

    // The system's error number of the failure, 0 when the system gave none.
    int reason() const { return reason_; }

private:
    // The status, with the system's error number of the call that just failed kept.
    std::int32_t failed(std::int32_t status) {
        if (reason_ == 0) reason_ = errno;
        return status;
    }

    void abandon() {
        if (file_ != nullptr) std::fclose(std::exchange(file_, nullptr));
        if (!temporary_name_.empty()) {
            ::unlink(temporary_name_.c_str());
            signal_removal_set(nullptr);
        }
        temporary_name_.clear();
    }

    std::FILE* file_ = nullptr;
    std::string final_name_;
    std::string temporary_name_;  // empty when the file is written in place
    int reason_ = 0;              // errno of the first failure
};

// Why a drawing was not written, in words: the writer's own refusals, or the system's text.
const char* write_failure_text(std::int32_t status, int system_error) {
    if (status == DXF_BAD_CODE) return BAD_CODE_TEXT;
    if (status == DXF_NOT_FINITE) return NOT_FINITE_TEXT;
    if (system_error != 0) return std::strerror(system_error);
    return WRITE_FAILED_TEXT;
}

}  // namespace

std::int32_t dxf_write_file(const char* name) {
    message_sink_send(MESSAGE_WRITING_DRAWING, 0, name);
    OutputFile output;
    std::int32_t result = output.open(name);
    int system_error = output.reason();
    if (result == 0) {
        std::FILE* file = output.file();
        writer_state.context.ready = false;
        errno = 0;
        result = dxf_write_header(file);
        if (result == 0) result = dxf_write_tables(file);
        if (result == 0) result = dxf_write_blocks(file);
        if (result == 0) result = dxf_write_entities(file);
        system_error = result != 0 ? errno : 0;
        const std::int32_t closed = output.close(result);
        if (result == 0) result = closed;
        if (system_error == 0) system_error = output.reason();
        writer_state.context.ready = false;
    }

    // The counts go under a heading that says whether they reached the file; a drawing that
    // failed before anything was written has none to give.
    std::int32_t sum = 0;
    for (std::int32_t k = 0; k < DXF_KIND_COUNTERS; ++k) sum += writer_state.counters[k];
    if (result != 0)
        message_sink_send(MESSAGE_DRAWING_NOT_WRITTEN, 0, name,
                          write_failure_text(result, system_error));
    if (result != 0 && sum == 0) return result;
    message_sink_send(result == 0 ? MESSAGE_ENTITIES_WRITTEN : MESSAGE_ENTITIES_NOT_WRITTEN, 0);
    char** kind_names = message_sink_lines(MESSAGE_WRITTEN_NAMES);
    std::int32_t names = 0;
    while (kind_names != nullptr && kind_names[names] != nullptr) ++names;
    for (std::int32_t k = 0; k < DXF_KIND_COUNTERS; ++k) {
        const std::int32_t count = writer_state.counters[k];
        if (count == 0) continue;
        message_sink_send(MESSAGE_WRITTEN_ROW, 0, k < names ? kind_names[k] : "", count);
    }
    message_sink_send(MESSAGE_WRITTEN_TOTAL, 0, sum);
    return result;
}

std::int32_t exporter_write_output(const char* name) {
    dxf_kind_counters_reset();  // each drawing counts its own entities
    return dxf_write_file(name);
}

// ======== Layers and views ======================================================================
std::int32_t dxf_used_layers(std::uint8_t flags[256], std::int32_t* count) {
    std::memset(flags, 0, 256);
    *count = 0;
    neutral_entity* entity = nullptr;
    std::int32_t found = neutral_list_first(2, &entity);
    for (; found == NEUTRAL_OK; found = neutral_list_next(2, &entity)) {
        std::int32_t word = 0;
        property_word(entity, &word);
        std::uint8_t& used = flags[word & 0xFF];
        if (!used) ++*count;
        used = 1;
    }
    return found == NEUTRAL_NOT_FOUND ? 0 : found;
}

std::int32_t dxf_view_names(const char** names, std::int32_t* count) {
    *count = 0;
    neutral_entity* view = nullptr;
    std::int32_t found = neutral_list_first_of_class(2, 600, &view);
    for (; found == NEUTRAL_OK && *count < VIEW_NAMES_MAX;
         found = neutral_list_next_of_class(2, 600, &view))
        if (const char* name = name_of(view)) names[(*count)++] = name;
    return found == NEUTRAL_NOT_FOUND || found == NEUTRAL_OK ? 0 : found;
}

// ======== Name parts ============================================================================
bool name_split(const char* name, name_spans* out) {
    *out = name_spans{};
    if (name == nullptr) return false;
    const char* first = std::strchr(name, '$');
    if (first == nullptr) return false;
    const char* second = std::strchr(first + 1, '$');
    if (second == nullptr) second = std::strchr(first + 1, '@');
    if (second == nullptr) return false;
    const std::int32_t suffix_length = static_cast<std::int32_t>(std::strlen(second + 1));
    if (suffix_length + 1 < 2) return false;  // the separator and at least one character
    out->prefix_length = static_cast<std::int32_t>(first - name);
    out->middle_start = out->prefix_length + 1;
    out->middle_length = static_cast<std::int32_t>(second - first - 1);
    out->suffix_start = static_cast<std::int32_t>(second - name + 1);
    out->suffix_length = suffix_length;
    return true;
}

static std::int32_t name_copy(const char* name, std::int32_t part, char* out) {
    if (out == nullptr) return 2;
    out[0] = '\0';
    name_spans spans{};
    if (!name_split(name, &spans)) return 1;
    const std::int32_t starts[3] = {0, spans.middle_start, spans.suffix_start};
    const std::int32_t lengths[3] = {spans.prefix_length, spans.middle_length, spans.suffix_length};
    const std::int32_t limits[3] = {NAME_PREFIX_MAX, NAME_MIDDLE_MAX, NAME_SUFFIX_MAX};
    const std::int32_t length = lengths[part] < limits[part] ? lengths[part] : limits[part];
    std::memcpy(out, name + starts[part], static_cast<std::size_t>(length));
    out[length] = '\0';
    return 0;
}

std::int32_t name_prefix(const char* name, char* out) {
    return name_copy(name, 0, out);
}
std::int32_t name_middle(const char* name, char* out) {
    return name_copy(name, 1, out);
}
std::int32_t name_suffix(const char* name, char* out) {
    return name_copy(name, 2, out);
}

std::int32_t name_prefix_number(const char* name, std::int32_t* out) {
    *out = 0;
    char prefix[NAME_PREFIX_MAX + 1];
    const std::int32_t status = name_prefix(name, prefix);
    if (status != 0) return status;
    if (prefix[0] == '\0') return 4;
    std::int32_t value = 0;
    for (const char* c = prefix; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return 3;
        value = value * 10 + (*c - '0');  // at most ten digits: checked below
        if (value < 0) return 3;
    }
    *out = value;
    return 0;
}

std::int32_t name_has_flag_suffix(const char* name) {
    char suffix[NAME_SUFFIX_MAX + 1];
    if (name_suffix(name, suffix) != 0) return 0;
    return suffix[0] == DXF_FLAG_SUFFIX && suffix[1] == '\0' ? 1 : 0;
}

std::int32_t name_strip_flag_suffix(char* name) {
    if (name_has_flag_suffix(name) != 1) return 5;
    name[std::strlen(name) - 2] = '\0';
    return 0;
}

std::int32_t name_parts(const char* name, char* prefix, char* middle, char* suffix) {
    std::int32_t status = name_prefix(name, prefix);
    const std::int32_t middle_status = name_middle(name, middle);
    const std::int32_t suffix_status = name_suffix(name, suffix);
    if (status == 0) status = middle_status;
    if (status == 0) status = suffix_status;
    return status;
}

// ======== Counters ==============================================================================
const std::int32_t* dxf_kind_counters() {
    return writer_state.counters;
}
void dxf_kind_counters_reset() {
    for (std::int32_t& counter : writer_state.counters) counter = 0;
}

#ifdef MDDXF_TEST_HOOKS
void dxf_table_fill_fail_next() {
    writer_state.fill_fails = true;
}
#endif
