// The fields of solid features' definition records read by sub-kind: the group tests, the
// parameter pairs and inputs, the stored frame and the consistency check of a definition.
#include "model/rebuild/solid_definitions.h"

#include <cmath>

#include "access/access.h"
#include "access/accessors.h"
#include "archive/entries.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_records.h"
#include "model/nodes/node_predicates.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/curve_chains.h"
#include "services/shared/curve_queries.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_kinds.h"
#include "objdb/objdb.h"

namespace {

// The words of pair A, pair B and C of a sub-kind; -1 where it has none.
struct ParameterWords {
    // Each is the offset of a first word: the second object of a pair is at the next word, while C
    // is a single object. Real offsets are positive, so -1 is free to mean absent.
    std::int32_t a = -1;
    std::int32_t b = -1;
    std::int32_t c = -1;
};

bool sub_kind_is_300(std::int32_t sub_kind) {
    return sub_kind == 300;
}
bool sub_kind_is_400(std::int32_t sub_kind) {
    return sub_kind == 400;
}
// The number 104 lies inside the span of group 1 but belongs to no group, so it is rejected like
// any other unknown value.
bool sub_kind_is_valid(std::int32_t sub_kind) {
    return solid_sub_kind_is_group1(sub_kind) || solid_sub_kind_is_group2(sub_kind) ||
           sub_kind_is_300(sub_kind) || sub_kind_is_400(sub_kind);
}

// Gives offsets only and reads no record, so the layout of the parameters is decided here for all
// readers. Group 1 gives A 39, B 41 and C 43; group 2 gives A 45 and B 47; 300 gives B 27; 400
// gives A 21. Members left out of the braces keep their -1.
ParameterWords parameter_words(std::int32_t sub_kind) {
    if (solid_sub_kind_is_group1(sub_kind))
        return {SOLID_GROUP1_BLOCK, SOLID_GROUP1_BLOCK + 2, SOLID_GROUP1_BLOCK + 4};
    if (solid_sub_kind_is_group2(sub_kind)) return {SOLID_GROUP2_BLOCK, SOLID_GROUP2_BLOCK + 2};
    if (sub_kind_is_300(sub_kind)) return {-1, SOLID_DIRECTION};
    if (sub_kind_is_400(sub_kind)) return {SOLID_ORIGIN};
    return {};
}

// The definition of a solid feature; null for any other node.
const persistent_object* solid_definition(const persistent_object* node) {
    // The class test comes first because the definition word has this meaning only on a solid
    // feature.
    return node_is_solid_feature(node) != 0 ? object_ref(node, NODE_DEFINITION) : nullptr;
}

// A missing parameter and one whose value is zero both read 0.0; callers that must tell them apart
// look at the object pointer.
double value_of(const persistent_object* object) {
    return object != nullptr ? param_value_get(object) : 0.0;
}

// The two objects of a pair from its first word, with their values (0.0 for a missing one).
void pair_read(const persistent_object* definition, std::int32_t word, double values[2],
               persistent_object* objects[2]) {
    for (std::int32_t k = 0; k < 2; ++k) {
        objects[k] = object_ref(definition, word + k);
        values[k] = value_of(objects[k]);
    }
}

// Called before any early return of the pair getters, so their outputs are defined even when they
// answer no.
void pair_clear(double values[2], persistent_object* objects[2]) {
    values[0] = values[1] = 0.0;
    objects[0] = objects[1] = nullptr;
}

}  // namespace

std::int32_t solid_definition_sub_kind(const persistent_object* definition) {
    // The narrowing to 16 bits keeps the sign: a word of 0x00650000 gives 101, and an upper half
    // of 0xFFFF gives -1.
    return static_cast<std::int16_t>(object_word(definition, SOLID_SUB_KIND_OFFSET) >> 16);
}

void solid_definition_sub_kind_set(persistent_object* definition, std::int32_t sub_kind) {
    const std::uint32_t word = object_word(definition, SOLID_SUB_KIND_OFFSET);
    // Only the upper half changes: setting 202 (0xCA) on 0x00650003 gives 0x00CA0003. Bits of the
    // sub-kind above the sixteenth are dropped.
    object_word_set(definition, SOLID_SUB_KIND_OFFSET,
                    (word & 0xFFFFu) | (static_cast<std::uint32_t>(sub_kind & 0xFFFF) << 16));
}

bool solid_sub_kind_is_group1(std::int32_t sub_kind) {
    return (sub_kind >= 100 && sub_kind <= 103) || (sub_kind >= 105 && sub_kind <= 108);
}
bool solid_sub_kind_is_group2(std::int32_t sub_kind) {
    return sub_kind >= SOLID_SUB_KIND_GROUP2_FIRST && sub_kind <= SOLID_SUB_KIND_GROUP2_LAST;
}

// The answer 0 belongs to no group, so the tests built on this are false for other nodes without a
// null check of their own. It also means that a nonzero sub-kind proves the definition is there.
std::int32_t solid_feature_sub_kind(const persistent_object* node) {
    const persistent_object* definition = solid_definition(node);
    return definition != nullptr ? solid_definition_sub_kind(definition) : 0;
}
bool solid_feature_is_group1(const persistent_object* node) {
    return solid_sub_kind_is_group1(solid_feature_sub_kind(node));
}
bool solid_feature_is_group2(const persistent_object* node) {
    return solid_sub_kind_is_group2(solid_feature_sub_kind(node));
}
bool solid_feature_is_300(const persistent_object* node) {
    return sub_kind_is_300(solid_feature_sub_kind(node));
}
bool solid_feature_is_400(const persistent_object* node) {
    return sub_kind_is_400(solid_feature_sub_kind(node));
}

std::uint8_t feature_kind_is_105_106_202_203(const persistent_object* node) {
    const std::int32_t sub_kind = solid_feature_sub_kind(node);
    return sub_kind == 105 || sub_kind == 106 || sub_kind == 202 || sub_kind == 203 ? 1 : 0;
}

bool solid_feature_is_reference_kind(const persistent_object* node) {
    const std::int32_t sub_kind = solid_feature_sub_kind(node);
    // Past this test the definition cannot be null, so its flags can be read directly.
    if (sub_kind != 105 && sub_kind != 202) return false;
    if ((object_word(solid_definition(node), SOLID_FLAGS_A) & SOLID_FLAG_REFERENCE) == 0)
        return false;
    // The side code sits in the lower half of its word. It matters only for 105, which is of group
    // 1; 202 is of group 2 and passes with any side code.
    const std::uint32_t side = object_word(node, MODEL_NODE_SIDE_MODE) & 0xFFFFu;
    return (side == 1 && solid_sub_kind_is_group1(sub_kind)) || solid_sub_kind_is_group2(sub_kind);
}

std::uint32_t solid_feature_flag2_get(const persistent_object* node) {
    const persistent_object* definition = solid_definition(node);
    // Without a second body record the flag counts as unset, whatever the stored bit says.
    if (definition == nullptr || object_word(definition, SOLID_SECOND_BODY) == 0) return 0;
    // The answer is the masked bit, 2 when set and not 1, so test it against zero.
    return object_word(definition, SOLID_FLAGS_B) & SOLID_FLAG_SECOND;
}

std::uint32_t solid_feature_second_body_flag(const persistent_object* node) {
    const persistent_object* definition = solid_definition(node);
    const persistent_object* body =
        definition != nullptr ? object_ref(definition, SOLID_SECOND_BODY) : nullptr;
    // This bit is kept in the body record and not in the definition's own flag words; the answer
    // is 0x200 or 0.
    return body != nullptr ? object_word(body, BODY_RECORD_FLAGS) & BODY_RECORD_SECOND_BODY : 0;
}

std::int32_t solid_feature_value_pair_get(const persistent_object* node, double values[2],
                                          persistent_object* objects[2]) {
    pair_clear(values, objects);
    const persistent_object* definition = solid_definition(node);
    if (definition == nullptr) return 0;
    const ParameterWords words = parameter_words(solid_definition_sub_kind(definition));
    // Sub-kind 300 and values of no group have no pair A.
    if (words.a < 0) return 0;
    pair_read(definition, words.a, values, objects);
    return 1;
}

bool solid_feature_extent_pair_get(const persistent_object* node, double values[2],
                                   persistent_object* objects[2]) {
    pair_clear(values, objects);
    const persistent_object* definition = solid_definition(node);
    if (definition == nullptr) return false;
    const ParameterWords words = parameter_words(solid_definition_sub_kind(definition));
    // The first object alone decides whether the pair exists. When only the second is missing the
    // answer is still true, with a null object and 0.0 in its place.
    if (words.b < 0 || object_word(definition, words.b) == 0) return false;
    pair_read(definition, words.b, values, objects);
    return true;
}

bool solid_feature_has_extent_pair(const persistent_object* node) {
    double values[2];
    persistent_object* objects[2];
    return solid_feature_extent_pair_get(node, values, objects);
}

double solid_feature_angle_value(const persistent_object* node) {
    // For group 1 the definition is known to exist, so the read below needs no further test.
    if (!solid_feature_is_group1(node)) return SOLID_DEFAULT_ANGLE;
    return value_of(object_ref(solid_definition(node), SOLID_GROUP1_BLOCK + 4));
}

void solid_feature_tolerances_get(persistent_object* node, double out[2]) {
    out[0] = out[1] = 0.0;
    const persistent_object* definition = solid_definition(node);
    if (definition == nullptr) return;
    // A double takes two words, so the second tolerance starts two words after the first. Both are
    // returned as stored, with no change of units.
    out[0] = object_double(definition, SOLID_TOLERANCES);
    out[1] = object_double(definition, SOLID_TOLERANCES + 2);
}

namespace {
// The input words of a sub-kind in their fixed order; an optional one is taken only when set.
struct InputWord {
    std::int32_t word;
    bool optional;
};
// The listing and the remapping below both take their order from here, so a change of order or of
// the optional marks reaches both together. Group 1 is the longest case, with C, two of A and two
// of B filling all SOLID_INPUTS_MAX entries.
std::int32_t input_words(std::int32_t sub_kind, InputWord out[SOLID_INPUTS_MAX]) {
    const ParameterWords words = parameter_words(sub_kind);
    std::int32_t n = 0;
    if (words.c >= 0) out[n++] = {words.c, false};
    if (words.a >= 0) {
        out[n++] = {words.a, false};
        out[n++] = {words.a + 1, false};
    }
    if (words.b >= 0 && !sub_kind_is_400(sub_kind)) {
        out[n++] = {words.b, true};
        out[n++] = {words.b + 1, true};
    }
    return n;
}
}  // namespace

void solid_feature_inputs_list(const persistent_object* node, std::int32_t* count,
                               persistent_object** array) {
    *count = 0;
    const persistent_object* definition = solid_definition(node);
    if (definition == nullptr) return;
    InputWord words[SOLID_INPUTS_MAX];
    const std::int32_t n = input_words(solid_definition_sub_kind(definition), words);
    for (std::int32_t k = 0; k < n; ++k) {
        persistent_object* object = object_ref(definition, words[k].word);
        // A missing required object stays in the array as null so that later entries keep their
        // positions; only a missing optional one is left out. Group 1 with B0 but no B1 gives C,
        // A0, A1, B0 and a count of 4.
        if (words[k].optional && object == nullptr) continue;
        array[(*count)++] = object;
    }
}

void solid_feature_inputs_remap(persistent_object* node, std::int32_t* position,
                                persistent_object* const* values) {
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    if (solid_definition(node) == nullptr) return;
    InputWord words[SOLID_INPUTS_MAX];
    const std::int32_t n = input_words(solid_definition_sub_kind(definition), words);
    for (std::int32_t k = 0; k < n; ++k) {
        // An absent optional entry consumes no value. For group 1 without pair B and a position of
        // 7, values 7, 8 and 9 are written and the position ends at 10, ready for the next
        // feature's inputs.
        if (words[k].optional && object_word(definition, words[k].word) == 0) continue;
        object_ref_set(definition, words[k].word, values[(*position)++]);
    }
}

bool solid_feature_target_get(persistent_object* node, persistent_object** target) {
    *target = nullptr;
    // Being of group 1 implies a definition, so the flags word can be read without a null test.
    if (!solid_feature_is_group1(node)) return false;
    const persistent_object* definition = solid_definition(node);
    if ((object_word(definition, SOLID_FLAGS_A) & SOLID_FLAG_TARGET) == 0) return false;
    persistent_object* references = object_ref(definition, SOLID_REFERENCES);
    if (references == nullptr || value_block_count(references) == 0) return false;
    *target = handle_to_model_object_checked(value_block_elements(references)[0]);
    return true;
}

void solid_feature_frame_set(persistent_object* node, const double origin[3],
                             const double direction[3]) {
    const std::int32_t sub_kind = solid_feature_sub_kind(node);
    // In 300 and 400 the same words hold parameter objects, pair B at the direction and pair A at
    // the origin. Writing doubles there would overwrite their handles.
    if (!solid_sub_kind_is_group1(sub_kind) && !solid_sub_kind_is_group2(sub_kind)) return;
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    // Each double takes two words, so the origin fills words 21 to 26 and the direction 27 to 32.
    // Nothing is converted: the origin must come in kernel units, since solid_stored_frame_get
    // scales it on reading.
    for (std::int32_t k = 0; k < 3; ++k) {
        object_double_set(definition, SOLID_ORIGIN + 2 * k, origin[k]);
        object_double_set(definition, SOLID_DIRECTION + 2 * k, direction[k]);
    }
}

std::int32_t solid_feature_second_direction_get(const persistent_object* node, double out[3]) {
    out[0] = out[1] = out[2] = 0.0;
    // Group 2 keeps its axis in the words where group 1 keeps its parameter objects. The three
    // doubles fill words 39 to 44 and end just before group 2's own pairs at 45.
    if (!solid_feature_is_group2(node)) return 0;
    const persistent_object* definition = solid_definition(node);
    for (std::int32_t k = 0; k < 3; ++k)
        out[k] = object_double(definition, SOLID_GROUP1_BLOCK + 2 * k);
    return 1;
}

std::int32_t solid_feature_definition_check(persistent_object* definition,
                                            check_report* report) {
    // The class comes first, since the words read below have their meaning only in a solid
    // feature's record.
    if (class_is_solid_feature(definition->class_id) == 0) {
        check_report_finding(report, "class %d is no solid-feature class",
                             static_cast<int>(definition->class_id));
        return CHECK_ERROR;
    }
    const std::int32_t sub_kind = solid_definition_sub_kind(definition);
    const std::uint32_t first_body = object_word(definition, SOLID_FIRST_BODY);
    const std::uint32_t second_body = object_word(definition, SOLID_SECOND_BODY);
    // The rules below assume a known sub-kind, so an unknown one ends the check here.
    if (!sub_kind_is_valid(sub_kind)) {
        check_report_finding(report, "sub-kind %d is of no group", static_cast<int>(sub_kind));
        return CHECK_ERROR;
    }
    if (sub_kind_is_400(sub_kind) && second_body != 0) {
        check_report_finding(report, "sub-kind 400 has a second body record %u", second_body);
        return CHECK_ERROR;
    }
    if (!sub_kind_is_400(sub_kind) && second_body == 0) {
        check_report_finding(report, "sub-kind %d has no second body record",
                             static_cast<int>(sub_kind));
        return CHECK_ERROR;
    }
    // Groups 1 and 2 may lack the first body, because feature_frame_get can then use the stored
    // frame. The two path kinds have no stored frame to fall back on.
    if ((sub_kind_is_300(sub_kind) || sub_kind_is_400(sub_kind)) && first_body == 0) {
        check_report_finding(report, "sub-kind %d has no first body record",
                             static_cast<int>(sub_kind));
        return CHECK_ERROR;
    }
    // Only the presence of at least one reference is tested, not what the handles lead to.
    if (sub_kind == 105 || sub_kind == 106 || sub_kind == 107 || sub_kind == 202 ||
        sub_kind == 203) {
        const persistent_object* references = object_ref(definition, SOLID_REFERENCES);
        if (references == nullptr || value_block_count(references) == 0) {
            check_report_finding(report, "sub-kind %d has no reference nodes",
                                 static_cast<int>(sub_kind));
            return CHECK_ERROR;
        }
    }
    return CHECK_NOTHING;
}

// The node must be a solid feature, because its definition is read without a test near the end.
// The status is written only on failure, so the caller sets it to 0 beforehand; a failure also
// leaves origin and direction untouched.
void edge_frame_get(persistent_object* node, std::uint32_t edge, double origin[3],
                    double direction[3], message_code* status) {
    if (edge == 0) {
        *status = SOLID_FRAME_NO_EDGE;
        return;
    }
    persistent_object* owner = node_from_entity_chain(edge);
    const bool of_node =
        owner != nullptr && class_is_a(owner->class_id, model_node_class()) != 0;
    if (of_node) {
        // An axis of the owning node wins over the edge's own shape. Its six numbers are the
        // origin and then the direction, taken as they are: this path returns before the reverse
        // flag is looked at.
        std::uint32_t axis = 0;
        if (node_owner_find(owner, &axis) == 1) {
            double points[6] = {};
            (void)class196_axis_get(&axis, points);
            for (std::int32_t k = 0; k < 3; ++k) {
                origin[k] = points[k];
                direction[k] = points[3 + k];
            }
            return;
        }
        // From here on the edge is the feature's own related entity in place of the one given, and
        // the shape test and end points below apply to it.
        edge = node_related_body(edge, node);
        if (edge == 0) {
            *status = SOLID_FRAME_NO_EDGE;
            return;
        }
    }
    const std::int32_t shape = entity_class_code(&edge);
    // A line passes in every case. A spline passes only when the edge belongs to a node and its
    // chain is not linear, so a spline outside any node is refused.
    const bool accepted = shape == CLASS_LINE.value ||
                          (of_node && shape == CLASS_SPLINE.value && curve_chain_kind(1, &edge) != CURVE_SHAPE_LINEAR);
    if (!accepted) {
        *status = SOLID_FRAME_EDGE_SHAPE;
        return;
    }
    double start[3] = {}, end[3] = {};
    (void)curve_end_points_get(&edge, start, end);
    double tolerances[2] = {};
    solid_feature_tolerances_get(node, tolerances);
    double length = 0.0;
    for (std::int32_t k = 0; k < 3; ++k) {
        // The direction runs from end to start: a start of (0,0,5) and an end of (0,0,0) give
        // (0,0,5), then (0,0,1) after division by the length 5. With the reverse flag the result
        // is origin (0,0,0) and direction (0,0,-1).
        direction[k] = start[k] - end[k];
        length += direction[k] * direction[k];
    }
    length = std::sqrt(length);
    // An edge no longer than the length tolerance keeps its raw difference, which also avoids
    // dividing by zero when both ends coincide.
    if (length > tolerances[0])
        for (std::int32_t k = 0; k < 3; ++k) direction[k] /= length;
    const bool reversed =
        (object_word(solid_definition(node), SOLID_FLAGS_B) & SOLID_FLAG_REVERSED) != 0;
    for (std::int32_t k = 0; k < 3; ++k) {
        origin[k] = reversed ? end[k] : start[k];
        if (reversed) direction[k] = -direction[k];
    }
}

std::int32_t feature_frame_get(persistent_object* node, std::uint32_t* edge, double origin[3],
                               double direction[3], message_code* status) {
    *edge = 0;
    for (std::int32_t k = 0; k < 3; ++k) origin[k] = direction[k] = 0.0;
    *status = 0;
    const std::int32_t sub_kind = solid_feature_sub_kind(node);
    // The other sub-kinds keep parameter objects in the frame's words, so reading a stored frame
    // there would turn handles into coordinates.
    if (!solid_sub_kind_is_group1(sub_kind) && !solid_sub_kind_is_group2(sub_kind)) {
        *status = SOLID_FRAME_NONE;
        return 0;
    }
    const persistent_object* definition = solid_definition(node);
    std::int32_t driving = 0;
    (void)kernel_list_create_checked(KERNEL_LIST_INTS, &driving);
    body_entities_by_kind(BODY_CODE_ALL, object_ref(definition, SOLID_FIRST_BODY), &driving);
    std::int32_t count = 0;
    (void)kernel_list_length_checked(driving, &count);
    // The first entity in the list is the driving edge; any others are ignored. With an empty list
    // *edge stays 0 and the stored frame is used.
    if (count > 0) {
        std::int32_t first = 0;
        (void)kernel_list_ints_get_checked(driving, 1, 1, &first);
        *edge = static_cast<std::uint32_t>(first);
    }
    kernel_wrapper_086(driving);
    if (*edge != 0) {
        edge_frame_get(node, *edge, origin, direction, status);
        // When the edge gives no frame, its code stays in *status while the stored frame fills the
        // outputs. An answer of 1 therefore does not mean that the status is 0.
        if (*status == 0) return 1;
    }
    solid_stored_frame_get(definition, origin, direction);
    return 1;
}

void solid_stored_frame_get(const persistent_object* definition, double origin[3],
                            double direction[3]) {
    // Both factors start at 1.0 and only the first is used; the second is there because the call
    // gives the two together.
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    for (std::int32_t k = 0; k < 3; ++k) {
        // Only the origin is a position and needs scaling; the direction is a unit vector and must
        // keep its length. With a factor of 1000, a stored 0.025 becomes 25.
        origin[k] = object_double(definition, SOLID_ORIGIN + 2 * k) * from_kernel;
        direction[k] = object_double(definition, SOLID_DIRECTION + 2 * k);
    }
}

std::int32_t solid_feature_frame_and_angle(persistent_object* node, double* angle,
                                           double origin[3], double direction[3],
                                           persistent_object** parameter) {
    *angle = 0.0;
    *parameter = nullptr;
    // On this return the angle and parameter are cleared, but origin and direction are not
    // written.
    if (!solid_feature_is_group1(node)) return 0;
    *parameter = object_ref(solid_definition(node), SOLID_GROUP1_BLOCK + 4);
    *angle = value_of(*parameter);
    // Edge and status are dropped, so the caller cannot tell whether the frame came from the
    // driving edge or from the definition.
    std::uint32_t edge = 0;
    message_code status = 0;
    return feature_frame_get(node, &edge, origin, direction, &status);
}
