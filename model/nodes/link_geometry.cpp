// Geometry records of links: per key a kernel copy of the link's target, its analytic description
// or the links of its edges, chained from the link newest first, filled on first use under a
// guard that turns the fill's own failures into a status, and invalidated, rekeyed or moved with
// the model. The record class of kernel copies is the object-database services' own, so that a
// model's kernel copies are released with its bodies.
#include "model/nodes/nodes.h"

#include <algorithm>
#include <vector>

#include "entitydb/occurrence_identity.h"
#include "kernel_if/kernel_if.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/model_data/model_data.h"

namespace {

// Words of the analytic record: three doubles of the point from word 3, three of the direction
// from word 9, two parameters from word 15, the kind code and the orientation.
constexpr std::int32_t ANALYTIC_POINT = 3;
constexpr std::int32_t ANALYTIC_DIRECTION = 9;
constexpr std::int32_t ANALYTIC_PARAMETERS = 15;
constexpr std::int32_t ANALYTIC_CODE = 19;
constexpr std::int32_t ANALYTIC_ORIENTATION = 20;
// Words 0 to 20. The class is defined with this size, so a further field has to raise it.
constexpr std::int32_t ANALYTIC_WORDS = 21;
// The parts record: its links are an object array whose block sits in word 3.
constexpr const char* PARTS_ATTRIBUTE_NAME = "link_parts";

// Ids looked up once and shared by the functions below; CLASS_NONE means that
// geometry_classes_define has not run yet.
struct LinkGeometryState {
    class_id analytic = CLASS_NONE;
    class_id parts = CLASS_NONE;
    attr_key parts_key = ATTR_KEY_NONE;
};
// Initialised at compile time, so it can be used before the dynamic initialisation of other
// globals has run.
constinit LinkGeometryState link_geometry_state;

void geometry_classes_define() {
    LinkGeometryState& g = link_geometry_state;
    // The parts class is the mark of completion because it is set after the analytic one.
    if (g.parts != CLASS_NONE) return;
    const char* analytic_name = "link_geometry_analytic";
    const char* parts_name = "link_geometry_parts";
    // A class already known by this name is adopted; only a missing one is defined.
    g.analytic = class_by_name(analytic_name);
    if (g.analytic == CLASS_NONE) {
        g.analytic = class_define(analytic_name, CLASS_NONE, ANALYTIC_WORDS);
        // The chain word holds the id of the next record, so it is declared a reference and not a
        // plain number.
        class_word_kinds_set(g.analytic, LINK_GEOMETRY_NEXT, 1, WORD_REF);
    }
    g.parts = class_by_name(parts_name);
    if (g.parts == CLASS_NONE) {
        // The fixed words end with the filled word; the array of links is added as an attribute of
        // the class.
        g.parts = class_define(parts_name, CLASS_NONE, LINK_GEOMETRY_FILLED + 1);
        class_word_kinds_set(g.parts, LINK_GEOMETRY_NEXT, 1, WORD_REF);
        attr_define(g.parts, PARTS_ATTRIBUTE_NAME, ATTR_OBJECT, ATTR_ARRAY, CLASS_NONE, 0);
    }
    // Needed on both paths, whether the class was just defined or found by name.
    g.parts_key = attr_key_by_name(g.parts, PARTS_ATTRIBUTE_NAME);
}

// One-ended and two-ended links keep the head of their chain in different words. Whatever walks or
// changes a chain has to ask here first.
std::int32_t geometry_chain_word(const persistent_object* link) {
    return link_is_two_ended(link) ? LINK_TWO_GEOMETRY : LINK_ONE_GEOMETRY;
}

bool record_is_filled(const persistent_object* record) {
    // Only the low byte is the flag; record_filled_set preserves the upper bits of the word.
    return (object_word(record, LINK_GEOMETRY_FILLED) & 0xFF) != 0;
}
void record_filled_set(persistent_object* record, std::uint8_t filled) {
    object_word_set(record, LINK_GEOMETRY_FILLED,
                    (object_word(record, LINK_GEOMETRY_FILLED) & ~0xFFu) | filled);
}

class_id record_class_of_kind(std::int32_t kind) {
    // The ids read below are valid only after this call.
    geometry_classes_define();
    switch (kind) {
        case LINK_RECORD_COPY:
            return link_geometry_entity_class();
        case LINK_RECORD_ANALYTIC:
            return link_geometry_state.analytic;
        case LINK_RECORD_PARTS:
            return link_geometry_state.parts;
        default:
            report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                              "link geometry record of kind %d", kind);
    }
}

// A new unfilled record of the kind at the head of the link's chain.
persistent_object* record_push(std::int32_t kind, persistent_object* link, std::int32_t key) {
    // Nothing here checks whether the key is already in the chain. If it is, the new record hides
    // the older one, because searches start at the head.
    persistent_object* record = object_create(record_class_of_kind(kind));
    object_owner_set(record, link);
    const std::int32_t chain = geometry_chain_word(link);
    // The old head is saved in the new record before the link's word is overwritten, otherwise the
    // rest of the chain would be lost. Pushing C onto B, A gives C, B, A.
    object_word_set(record, LINK_GEOMETRY_NEXT, object_word(link, chain));
    object_word_set(record, LINK_GEOMETRY_KEY, static_cast<std::uint32_t>(key));
    object_word_set(link, chain, object_id(record));
    return record;
}

// The target of the link within its first end's identity; 670016 when there is none.
kernel_tag fill_target(persistent_object* link) {
    kernel_tag target = 0;
    link_target_find(link, link_first_end_identity_get(link), &target);
    // The error unwinds out of the fill to the guard of whoever started it, which decides whether
    // this code is answered or raised again.
    if (target == 0)
        report_error_code(__FILE__, __LINE__, LINK_NO_TARGET, "link %u has no target",
                          object_id(link));
    return target;
}

void copy_release(persistent_object* record) {
    const auto copy = static_cast<kernel_tag>(object_word(record, LINK_GEOMETRY_COPY));
    // A record that was never filled, or is already released, holds no copy.
    if (copy == 0) return;
    (void)kernel_wrapper_086(copy);
    // Clearing the word makes a second release harmless and keeps the dead tag from being handed
    // out.
    object_word_set(record, LINK_GEOMETRY_COPY, 0);
}

void fill_copy(persistent_object* link, persistent_object* record) {
    // The target is found first: if that fails, the record still holds its earlier copy.
    const kernel_tag target = fill_target(link);
    // Invalidating a record clears only its flag, so a refill can meet the old copy here and must
    // release it before the word is overwritten.
    copy_release(record);
    kernel_tag copy = 0;
    (void)kernel_entity_copy_checked(target, &copy);
    object_word_set(record, LINK_GEOMETRY_COPY, static_cast<std::uint32_t>(copy));
}

void analytic_store(persistent_object* record, const link_analytic& a) {
    for (std::int32_t k = 0; k < 3; ++k) {
        // A double takes two words, hence the step of 2k: the third coordinate of the point lands
        // in word 7 and that of the direction in word 13.
        object_double_set(record, ANALYTIC_POINT + 2 * k, a.point[k]);
        object_double_set(record, ANALYTIC_DIRECTION + 2 * k, a.direction[k]);
    }
    object_double_set(record, ANALYTIC_PARAMETERS, a.parameters[0]);
    object_double_set(record, ANALYTIC_PARAMETERS + 2, a.parameters[1]);
    object_word_set(record, ANALYTIC_CODE, static_cast<std::uint32_t>(a.kind));
    object_word_set(record, ANALYTIC_ORIENTATION, static_cast<std::uint32_t>(a.orientation));
}
link_analytic analytic_read(const persistent_object* record) {
    link_analytic a{};
    for (std::int32_t k = 0; k < 3; ++k) {
        a.point[k] = object_double(record, ANALYTIC_POINT + 2 * k);
        a.direction[k] = object_double(record, ANALYTIC_DIRECTION + 2 * k);
    }
    a.parameters[0] = object_double(record, ANALYTIC_PARAMETERS);
    a.parameters[1] = object_double(record, ANALYTIC_PARAMETERS + 2);
    a.kind = static_cast<std::int32_t>(object_word(record, ANALYTIC_CODE));
    // The orientation is taken from the low byte alone, unlike the kind, which uses the whole
    // word.
    a.orientation = static_cast<std::int32_t>(object_word(record, ANALYTIC_ORIENTATION) & 0xFF);
    return a;
}

void fill_analytic(persistent_object* link, persistent_object* record) {
    const kernel_tag target = fill_target(link);
    kernel_tag surface = 0;
    std::uint8_t same_sense = 0;
    // A target without a surface raises the generic code. link_geometry_analytic_get does not
    // answer that code, so it reaches the caller as an error.
    if (kernel_entity_sense(target, &surface, &same_sense) != 0 || surface == 0)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "the target %d of link %u has no geometry", target, object_id(link));
    link_analytic a{};
    std::int32_t frame_orientation = 0;
    (void)kernel_wrapper_199(surface, &a.kind, a.point, a.direction, &a.parameters[0],
                             &a.parameters[1], &frame_orientation);
    // The frame's orientation and the sense of the face on its surface each turn the result once,
    // so two turns cancel: a frame orientation of 0 with an opposite sense gives 1.
    bool reversed = frame_orientation == 0;
    if (same_sense == 0) reversed = !reversed;
    a.orientation = reversed ? 0 : 1;
    // Planes are stored in one form only, with orientation 0. A plane with direction (0, 0, 1) and
    // orientation 1 becomes (0, 0, -1) with orientation 0, so the same oriented plane does not
    // appear in two ways.
    if (a.orientation == 1 && a.kind == KERNEL_PLANE) {
        for (double& d : a.direction) d = -d;
        a.orientation = 0;
    }
    analytic_store(record, a);
}

void fill_parts(persistent_object* link, persistent_object* record) {
    const kernel_tag target = fill_target(link);
    std::int32_t end[3] = {};
    link_first_end_get(link, end);
    std::int32_t count = 0;
    kernel_tag* edges = nullptr;
    // A failed query counts as a target without edges and gives an empty list of parts.
    if (kernel_entity_items_c(target, &count, &edges) != 0) count = 0;
    std::vector<persistent_object*> parts;
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object** links = nullptr;
        std::int32_t held = 0;
        // Asks for all links of the edge but creates none, so filling a record adds no links to
        // the model.
        entity_two_ended_links_get(edges[k], false, true, &links, &held);
        persistent_object* match = nullptr;
        for (std::int32_t j = 0; j < held && match == nullptr; ++j) {
            const persistent_object* l = links[j];
            const auto node = static_cast<std::int32_t>(object_word(l, LINK_END_NODE));
            const auto node_b = static_cast<std::int32_t>(object_word(l, LINK_END_NODE_B));
            const auto slot_a = static_cast<std::int32_t>(object_word(l, LINK_TWO_SLOT_A));
            const auto slot_b = static_cast<std::int32_t>(object_word(l, LINK_TWO_SLOT_B));
            // A link matches if either of its ends has both the node and the slot of this link's
            // first end; node and slot must agree on the same end. The first match ends the
            // search.
            if ((node == end[0] && slot_a == end[1]) || (node_b == end[0] && slot_b == end[1]))
                match = links[j];
        }
        // Freed before the check below, which may unwind. The match points to the link itself, not
        // into this array.
        mem_free(links);
        // An edge without links is an error, while an edge whose links all belong to other ends is
        // not: it enters the list as null.
        if (held == 0) {
            // The tag is saved because the message still needs it after the array is freed.
            const kernel_tag edge = edges[k];
            mem_free(edges);
            report_error_code(__FILE__, __LINE__, LINK_PART_WITHOUT_LINKS,
                              "link %u: edge %d of its target has no links", object_id(link), edge);
        }
        // Pushed even when null, so that part k always belongs to edge k of the target.
        parts.push_back(match);
    }
    mem_free(edges);
    // The key is set by then, since link_geometry_fill defines the classes before it comes here.
    const attr_key key = link_geometry_state.parts_key;
    (void)attr_array_resize(record, key, static_cast<std::int32_t>(parts.size()));
    // The resize above also runs for an empty list, so a refill drops the parts of an earlier
    // fill; only the copying is skipped.
    if (!parts.empty())
        attr_objects_set(record, key, 0, static_cast<std::int32_t>(parts.size()), parts.data());
}

// The record of the key, pushed unfilled when the link has none, and filled when it is not:
// 0, or one of the codes the caller answers (every other error unwinds).
message_code record_ready(std::int32_t kind, persistent_object* link, std::int32_t key,
                          std::initializer_list<message_code> answered,
                          persistent_object** record_out) {
    // The search goes by key alone and the kind matters only for a new record. On one link, a key
    // must therefore not be shared by records of different kinds.
    persistent_object* record = link_geometry_record_find(link, key);
    if (record == nullptr) record = record_push(kind, link, key);
    *record_out = record;
    if (record_is_filled(record)) return 0;
    // A failed fill leaves the record in the chain with its flag clear, so the next request tries
    // again on the same record.
    if (guard_jump([&] { link_geometry_fill(link, record); })) return 0;
    return guard_error_pick(answered);
}

double matrix_row_times(const double matrix[16], std::int32_t row, const double v[3], double w) {
    // The matrix is stored row by row with the translation in the last column. With a row of 1, 0,
    // 0, 5 and v = (2, 0, 0), a w of 1 gives 7 for a point and a w of 0 gives 2 for a direction.
    return matrix[row * 4] * v[0] + matrix[row * 4 + 1] * v[1] + matrix[row * 4 + 2] * v[2] +
           matrix[row * 4 + 3] * w;
}

}  // namespace

class_id link_geometry_analytic_class() {
    // Defines the class on first use, so a caller gets a real id even before any record exists.
    geometry_classes_define();
    return link_geometry_state.analytic;
}
class_id link_geometry_parts_class() {
    geometry_classes_define();
    return link_geometry_state.parts;
}

message_code guard_error_pick(std::initializer_list<message_code> codes) {
    // Meant to be called right after guard_jump has reported a failure, while the last error is
    // still that one.
    const message_code code = last_error_code();
    // A code the caller did not list goes on to the next outer guard, and nothing below runs for
    // it.
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) error_reraise();
    error_mark_handled();
    return code;
}

message_code link_geometry_record_add(std::int32_t kind, persistent_object* link,
                                      std::int32_t key) {
    // Pushes without searching, unlike record_ready, so a second call with the same key adds a
    // second record in front of the first.
    persistent_object* record = record_push(kind, link, key);
    if (guard_jump([&] { link_geometry_fill(link, record); })) return 0;
    // A missing target or a suppressed end is not in this list and is raised again. In either case
    // the new record stays in the chain, unfilled.
    return guard_error_pick({LINK_KERNEL_FAILED_A, LINK_PART_WITHOUT_LINKS, LINK_KERNEL_FAILED_B});
}

void link_geometry_fill(persistent_object* link, persistent_object* record) {
    persistent_object* node = object_ref(link, LINK_END_NODE);
    // Checked before any kind of fill, so a suppressed end node stops the work before the target
    // is looked for.
    if (node != nullptr && (object_word(node, MODEL_NODE_FLAGS) & 0xFF) != 0)
        report_error_code(__FILE__, __LINE__, LINK_END_SUPPRESSED,
                          "link %u: its end node %u is suppressed", object_id(link),
                          object_id(node));
    // The comparisons below need the ids; an undefined class would still be CLASS_NONE.
    geometry_classes_define();
    // The class of the record, not a kind passed in, selects the fill, so a refill always matches
    // what the record can hold.
    if (record->class_id == link_geometry_entity_class())
        fill_copy(link, record);
    else if (record->class_id == link_geometry_state.analytic)
        fill_analytic(link, record);
    else if (record->class_id == link_geometry_state.parts)
        fill_parts(link, record);
    else
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "object %u is no link geometry record", object_id(record));
    // Set last: a fill that unwinds never gets here, and its record is not taken for a finished
    // one.
    record_filled_set(record, 1);
}

persistent_object* link_geometry_record_find(persistent_object* link, std::int32_t key) {
    // Runs from the newest record to the oldest, so of two records with one key the newer is
    // found.
    for (persistent_object* record = object_ref(link, geometry_chain_word(link)); record != nullptr;
         record = object_ref(record, LINK_GEOMETRY_NEXT))
        if (static_cast<std::int32_t>(object_word(record, LINK_GEOMETRY_KEY)) == key) return record;
    return nullptr;
}

message_code link_geometry_copy_get(persistent_object* link, std::int32_t key, kernel_tag* out) {
    persistent_object* record = nullptr;
    // On an answered code the tag is 0. Otherwise it still belongs to the record, which releases
    // it on a refill or on deletion, so callers must not release it themselves.
    const message_code code =
        record_ready(LINK_RECORD_COPY, link, key,
                     {LINK_KERNEL_FAILED_A, LINK_NO_TARGET, LINK_END_SUPPRESSED}, &record);
    *out = code != 0 ? 0 : static_cast<kernel_tag>(object_word(record, LINK_GEOMETRY_COPY));
    return code;
}

message_code link_geometry_entity_of_kind(persistent_object* link, std::int32_t key,
                                          kernel_tag* out) {
    *out = 0;
    kernel_tag copy = 0;
    const message_code code = link_geometry_copy_get(link, key, &copy);
    // A status is passed on; a missing copy gives status 0 with no face.
    if (code != 0 || copy == 0) return code;
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    if (kernel_entity_items_b(copy, &count, &faces) != 0) return 0;
    // Stops at the first item that has a surface. If none has one, the status is still 0 and the
    // result 0, so callers have to test both.
    for (std::int32_t k = 0; k < count && *out == 0; ++k) {
        std::int32_t surface = 0;
        (void)kernel_entity_value_of_kind_checked(faces[k], KERNEL_SURFACE, &surface);
        if (surface != 0) *out = faces[k];
    }
    // Frees the array only. The tag answered is one of the copy's own items and is good only as
    // long as the record keeps that copy.
    mem_free(faces);
    return 0;
}

message_code link_geometry_analytic_get(persistent_object* link, std::int32_t key,
                                        link_analytic* out) {
    persistent_object* record = nullptr;
    const message_code code = record_ready(LINK_RECORD_ANALYTIC, link, key,
                                           {LINK_NO_TARGET, LINK_END_SUPPRESSED}, &record);
    // On an answered code the output is left untouched, so the caller must look at the status
    // before using it.
    if (code == 0) *out = analytic_read(record);
    return code;
}

message_code link_geometry_parts_get(persistent_object* link, std::int32_t key,
                                     persistent_object*** array_out, std::int32_t* count_out) {
    *array_out = nullptr;
    *count_out = 0;
    persistent_object* record = nullptr;
    // An edge without links is not among these codes, so unlike in link_geometry_record_add it is
    // raised again.
    const message_code code = record_ready(
        LINK_RECORD_PARTS, link, key,
        {LINK_NO_TARGET, LINK_END_SUPPRESSED, LINK_KERNEL_FAILED_A, LINK_KERNEL_FAILED_B}, &record);
    if (code != 0) return code;
    const std::int32_t count = attr_array_count(record, link_geometry_state.parts_key);
    // No parts is a success with a null array and a count of 0.
    if (count == 0) return 0;
    // The caller gets an array of its own to free with mem_free. Entries can be null, as
    // fill_parts stores null for an edge with no matching link.
    auto* array = static_cast<persistent_object**>(
        mem_alloc_pool1(count * static_cast<std::int32_t>(sizeof(persistent_object*))));
    attr_objects_get(record, link_geometry_state.parts_key, 0, count, array);
    *array_out = array;
    *count_out = count;
    return 0;
}

void link_geometry_record_remove(persistent_object* link, std::int32_t key) {
    const std::int32_t chain = geometry_chain_word(link);
    // The chain is linked one way only, so the predecessor has to be carried along.
    persistent_object* before = nullptr;
    for (persistent_object* record = object_ref(link, chain); record != nullptr;
         before = record, record = object_ref(record, LINK_GEOMETRY_NEXT)) {
        if (static_cast<std::int32_t>(object_word(record, LINK_GEOMETRY_KEY)) != key) continue;
        // Read before the deletion, which clears this word.
        const std::uint32_t next = object_word(record, LINK_GEOMETRY_NEXT);
        // The head is named by the link itself, any later record by its predecessor. Removing B
        // from C, B, A makes C point to A.
        if (before == nullptr)
            object_word_set(link, chain, next);
        else
            object_word_set(before, LINK_GEOMETRY_NEXT, next);
        link_geometry_record_delete(record);
        // The walk must end here, since its next step would read the deleted record. A key that is
        // not in the chain changes nothing.
        return;
    }
}

void link_geometry_record_delete(persistent_object* record) {
    // Only a copy record owns something in the kernel; the parts are links that belong to the
    // model.
    if (record->class_id == link_geometry_entity_class()) copy_release(record);
    // The record must already be out of its chain, as link_geometry_record_remove sees to;
    // whatever still pointed to it would lose the records behind it.
    object_word_set(record, LINK_GEOMETRY_NEXT, 0);
    object_delete(record);
}

void link_geometry_records_transform(persistent_object* link, const double matrix[16]) {
    const double factor = current_unit_factor();
    for (persistent_object* record = object_ref(link, geometry_chain_word(link)); record != nullptr;
         record = object_ref(record, LINK_GEOMETRY_NEXT)) {
        double scaled[16];
        std::copy(matrix, matrix + 16, scaled);
        // Only the translation, at entries 3, 7 and 11, is a length and takes the unit factor; the
        // other entries are left as they are. With a factor of 1000, a shift of 0.5 becomes 500.
        // The caller's matrix is not changed.
        for (const std::int32_t at : {3, 7, 11}) scaled[at] *= factor;
        link_geometry_record_transform(record, scaled);
    }
}

void link_geometry_record_transform(persistent_object* record, const double matrix[16]) {
    // An unfilled record has nothing worth moving: its next fill starts from the link's target
    // again.
    if (!record_is_filled(record)) return;
    geometry_classes_define();
    if (record->class_id == link_geometry_entity_class()) {
        const auto copy = static_cast<kernel_tag>(object_word(record, LINK_GEOMETRY_COPY));
        if (copy == 0) return;
        // The kernel needs the matrix as an entity of its own, which is released once the copy is
        // moved. The copy is moved in place, so the tag in the record stays the same.
        std::int32_t transform = 0;
        (void)kernel_transform_create_checked(matrix, &transform);
        (void)kernel_entity_transform_checked(copy, transform);
        (void)kernel_wrapper_086(transform);
        return;
    }
    if (record->class_id == link_geometry_state.analytic) {
        link_analytic a = analytic_read(record);
        // Every row needs all three old coordinates, so they are saved before the loop starts to
        // overwrite them.
        const double point[3] = {a.point[0], a.point[1], a.point[2]};
        const double direction[3] = {a.direction[0], a.direction[1], a.direction[2]};
        // The divisor for the point comes from the fourth row; with a last row of 0, 0, 0, 1 it is
        // 1.
        const double w = matrix_row_times(matrix, 3, point, 1.0);
        for (std::int32_t row = 0; row < 3; ++row) {
            a.point[row] = matrix_row_times(matrix, row, point, 1.0) / w;
            // A w of 0 keeps the translation out of the direction.
            a.direction[row] = matrix_row_times(matrix, row, direction, 0.0);
        }
        analytic_store(record, a);
        return;
    }
    // Parts hold references to links and no coordinates, so a move leaves them as they are.
    if (record->class_id == link_geometry_state.parts) return;
    report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                      "object %u is no link geometry record", object_id(record));
}

void link_geometry_records_invalidate(persistent_object* link) {
    // Only the flags are cleared. Records keep their place, key and old contents until the next
    // request for the key refills them.
    for (persistent_object* record = object_ref(link, geometry_chain_word(link)); record != nullptr;
         record = object_ref(record, LINK_GEOMETRY_NEXT))
        record_filled_set(record, 0);
}

void link_geometry_record_rekey(persistent_object* link, std::int32_t old_key,
                                std::int32_t new_key) {
    persistent_object* record = link_geometry_record_find(link, old_key);
    // The old key must exist and the new one must be free, otherwise one record would hide
    // another. Equal keys fail as well, because the record itself then holds the new key.
    if (record == nullptr || link_geometry_record_find(link, new_key) != nullptr)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "link %u: geometry record %d cannot take key %d", object_id(link),
                          old_key, new_key);
    object_word_set(record, LINK_GEOMETRY_KEY, static_cast<std::uint32_t>(new_key));
}

// ---- Model objects of entity handles
// ---------------------------------------------------------------

void handle_model_object_of_entity(const std::uint32_t* handle, persistent_object** out) {
    // A proxy handle is exchanged for its target before the lookup; any other handle is used as it
    // is.
    const std::uint32_t target = is_proxy_handle(*handle) != 0 ? proxy_target(*handle) : *handle;
    *out = handle_to_model_object_checked(target);
}

// Narrows any non-zero answer to 1, so callers may compare the result with 1.
void entity_has_shared_flag(const persistent_object* object, std::int32_t* out) {
    *out = model_object_shared(object) != 0 ? 1 : 0;
}
