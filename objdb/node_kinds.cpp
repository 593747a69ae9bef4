// The classifier of node kinds: whether a node is of a kind that changes the model's geometry
// on its own (1) or only supports other nodes (0), told by its type name, and for solid features
// by their sub-kind.
#include <cmath>
#include <cstdint>

#include "model/nodes/fixed_texts.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_kinds.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "runtime/report.h"

namespace {
// Kinds that only support other nodes: data points, frames, references, heads and copies of
// groups, containment subsets.
constexpr fixed_text SUPPORTING_KINDS[] = {type_name_t2,
                                           type_name_t3,
                                           type_name_t4,
                                           type_name_t4b,
                                           type_name_t6,
                                           type_name_t9,
                                           type_name_t10,
                                           type_name_unwalked_a,
                                           type_name_unwalked_b,
                                           type_name_default_matrix_a,
                                           type_name_default_matrix_b,
                                           type_name_default_matrix_c,
                                           type_name_framed};
// Kinds that make geometry of their own: entity lists, pattern instances and patterns, the
// link-record kinds of edges and facets.
constexpr fixed_text SHAPING_KINDS[] = {
    type_name_t5,  type_name_t8,  type_name_t11,     type_name_t12,     type_name_t13,
    type_name_t14, type_name_t15, type_name_link2_a, type_name_link2_b, type_name_link1};
// The definition word whose parameter object holds the kind of a value-tested feature.
constexpr std::int32_t DEFINITION_FEATURE_PARAMETER = 31;
// Kinds of a value-tested feature that are simple: these two, and those whose remainder by 100
// is one of the two below.
constexpr std::int32_t SIMPLE_VALUE_A = 9;
constexpr std::int32_t SIMPLE_VALUE_B = 10;
constexpr std::int32_t SIMPLE_REMAINDER_A = 2;
constexpr std::int32_t SIMPLE_REMAINDER_B = 3;
constexpr std::int32_t VALUE_HUNDREDS = 100;

bool type_in(const char* type, const fixed_text* names, std::size_t count) {
    for (std::size_t at = 0; at < count; ++at)
        if (fixed_text_is(type, names[at])) return true;
    return false;
}
}  // namespace

std::uint8_t node_kind_value_test(const char* type_name, const persistent_object* node) {
    if (!fixed_text_is(type_name, type_name_t5l)) return node_check_geometry(node);
    const persistent_object* definition = objdb_inner::word_object(node, NODE_DEFINITION);
    const persistent_object* parameter =
        definition != nullptr ? objdb_inner::word_object(definition, DEFINITION_FEATURE_PARAMETER)
                              : nullptr;
    const double value = parameter != nullptr ? param_value_get(parameter) : 0.0;
    // The fraction is dropped; a kind past 32 bits is no simple kind.
    if (!(std::fabs(value) < 2147483647.0)) return 0;
    const auto kind = static_cast<std::int32_t>(value);
    const std::int32_t remainder = kind % VALUE_HUNDREDS;
    return kind == SIMPLE_VALUE_A || kind == SIMPLE_VALUE_B || remainder == SIMPLE_REMAINDER_A ||
                   remainder == SIMPLE_REMAINDER_B
               ? 1
               : 0;
}

std::uint8_t node_kind_filter(const persistent_object* node) {
    const char* type = node_type_name_get(node);
    if (type_in(type, SUPPORTING_KINDS, std::size(SUPPORTING_KINDS))) return 0;
    if (type_in(type, SHAPING_KINDS, std::size(SHAPING_KINDS))) return 1;
    if (fixed_text_is(type, type_name_t5l)) return node_kind_value_test(type, node) == 0 ? 1 : 0;
    if (node_is_solid_feature(node) != 0) return feature_kind_is_105_106_202_203(node) != 0 ? 0 : 1;
    object_error_messages_register();
    report_error_code(__FILE__, __LINE__, OBJECT_NODE_KIND_UNKNOWN,
                      "node %u of type %s is of no known kind", object_id(node),
                      type != nullptr ? type : "(none)");
}
