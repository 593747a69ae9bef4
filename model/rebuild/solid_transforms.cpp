// Solid features: the move of their stored geometry, the release of their identities, the sheet
// their linked boundary face lies on, their dependents and the registration of their links.
#include "model/rebuild/solid_transforms.h"

#include <vector>

#include "archive/entries.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_records.h"
#include "model/nodes/handle_nodes.h"
#include "model/nodes/links.h"
#include "model/nodes/node_predicates.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/link_contacts.h"
#include "model/rebuild/link_results.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_definitions.h"
#include "objdb/objdb.h"
#include "objdb/object_lists.h"
#include "objdb/startup.h"
#include "runtime/report.h"
#include "services/features/engine_transforms.h"
#include "services/objstore/objstore_class.h"
#include "services/objstore/objstore_set.h"

namespace {

// Selection codes of body records read here.
constexpr std::int32_t CODE_NODE_HANDLES = 4;
constexpr std::int32_t CODE_NO_OWNER = 5;
constexpr std::int32_t CODE_REFERENCES = 8;
constexpr std::int32_t CODE_OWNED = 9;

// The entities of the code from the feature's body records (solid) or sections (entity list).
std::vector<std::int32_t> coded(std::int32_t code, persistent_object* node, bool solid) {
    // The kernel list is temporary: its entries are copied out and the list released here, so
    // callers can loop over the result without owning anything.
    std::int32_t list = 0;
    if (solid)
        solid_feature_body_entities(code, node, &list);
    else
        node_entities_by_kind(code, node, &list);
    std::vector<std::int32_t> values = kernel_list_entries(list);
    if (list != 0) (void)kernel_wrapper_088(list);
    return values;
}

// A stored vector of the definition moved as a point (kernel units) or turned as a direction.
void stored_vector_move(persistent_object* definition, std::int32_t word, bool point,
                        const double matrix[16], double from_kernel, double to_kernel) {
    double value[3];
    for (std::int32_t k = 0; k < 3; ++k) value[k] = object_double(definition, word + 2 * k);
    if (point) {
        // The matrix translation is in model units while the point is stored in kernel units, so
        // the point is converted, moved and converted back. With factors 25.4 and 1/25.4, a
        // quarter turn about z and a move by (1, 2, 3), the stored (1, 0, 0) becomes (25.4, 0, 0),
        // then (1, 27.4, 3), and is stored as about (0.039, 1.079, 0.118).
        for (double& coordinate : value) coordinate *= from_kernel;
        matrix_point_apply(matrix, value, value);
        for (double& coordinate : value) coordinate *= to_kernel;
    } else {
        // A direction has no position or unit, so it takes the turn without translation or
        // scaling.
        matrix_direction_apply(matrix, value, value);
    }
    // The barrier comes before the first write to the definition, the same order
    // solid_feature_identities_release keeps.
    object_barrier(definition);
    for (std::int32_t k = 0; k < 3; ++k) object_double_set(definition, word + 2 * k, value[k]);
}

// Null nodes are skipped here so that callers can pass lookup results directly, and adding once
// keeps the list free of duplicates.
void node_add(std::int32_t list, persistent_object* node) {
    if (node != nullptr) (void)kernel_list_handle_add_once(list, object_to_handle(node));
}

// Null answers false, so the result of a chain lookup needs no check of its own.
bool is_link(const persistent_object* object) {
    return object != nullptr && class_is_a(object->class_id, link_object_class()) != 0;
}

// Appends to the caller's list, keeping what it already holds, in the order the sources are
// visited. A node found again keeps its first place: a link from a to b, one from b to b and a
// boundary link to c give a, b, c.
void dependents_collect(persistent_object* node, std::int32_t* list, bool solid) {
    if (*list == 0) (void)kernel_list_create_checked(KERNEL_LIST_INTS, list);
    for (const std::int32_t entity : coded(CODE_REFERENCES, node, solid))
        node_add(*list, node_from_entity(static_cast<std::uint32_t>(entity)));
    // Solid features and entity-list features use different selection codes for the links whose
    // both ends count.
    for (const std::int32_t entity :
         coded(solid ? CODE_OWNED : BODY_CODE_OWNED_UNENDED, node, solid)) {
        persistent_object* link = node_from_entity_chain(static_cast<std::uint32_t>(entity));
        if (!is_link(link)) continue;
        persistent_object* first = object_ref(link, LINK_END_NODE);
        node_add(*list, first);
        // The second end is read for two-ended links alone, and skipped when it repeats the first.
        if (link_is_two_ended(link) && object_ref(link, LINK_END_NODE_B) != first)
            node_add(*list, object_ref(link, LINK_END_NODE_B));
    }
    // Boundary links contribute their first end node, even when the link has two.
    for (const std::int32_t entity : coded(BODY_CODE_LINK_OWNED, node, solid)) {
        persistent_object* link = node_from_entity_chain(static_cast<std::uint32_t>(entity));
        if (is_link(link)) node_add(*list, object_ref(link, LINK_END_NODE));
    }
    if (solid) {
        std::int32_t count = 0;
        persistent_object* pair[2] = {nullptr, nullptr};
        solid_feature_reference_nodes(node, &count, pair);
        for (std::int32_t k = 0; k < count && k < 2; ++k)
            if (pair[k] != nullptr) node_add(*list, object_ref(pair[k], LINK_END_NODE));
        const persistent_object* definition = object_ref(node, NODE_DEFINITION);
        // The flag covers both sides of a target relation: the feature either has a target, which
        // is added, or may itself be the target of others.
        if ((object_word(definition, SOLID_FLAGS_A) & SOLID_FLAG_TARGET) != 0) {
            persistent_object* target = nullptr;
            if (solid_feature_target_get(node, &target) && target != nullptr) {
                node_add(*list, target);
            } else {
                // With no target of its own, the referrers are searched for nodes that name this
                // one as theirs. The walk ends at the first null entry, and the class test comes
                // first so that the target lookup is made on model nodes alone.
                persistent_object* related = object_ref(node, MODEL_NODE_REFERRERS);
                for (std::int32_t k = 0; persistent_object* at = object_list_at(related, k); ++k) {
                    persistent_object* their = nullptr;
                    if (class_is_a(at->class_id, model_node_class()) != 0 &&
                        solid_feature_target_get(at, &their) && their == node)
                        node_add(*list, at);
                }
            }
        }
    }
    for (const std::int32_t entity : coded(CODE_NODE_HANDLES, node, solid)) {
        persistent_object* of_handle = nullptr;
        node_from_handle_checked(static_cast<std::uint32_t>(entity), &of_handle);
        node_add(*list, of_handle);
    }
    for (const std::int32_t entity : coded(CODE_NO_OWNER, node, solid)) {
        const auto tag = static_cast<std::uint32_t>(entity);
        // The variable below has room for one row, so the count must be exactly 1 before the rows
        // are fetched.
        if (entity_fixed_attr_count(tag) != 1) continue;
        std::uint32_t row = 0;
        entity_fixed_attr_rows(tag, &row);
        (void)kernel_list_handle_add_once(*list, row);
    }
}

}  // namespace

// The stored geometry moves on each call, with or without the flag, so a caller must call once per
// feature and move. The shared entities are protected from a second move by list c; the stored
// geometry has no such mark.
void solid_feature_transform(persistent_object* node, std::int32_t flag, const double matrix[16],
                             std::int32_t list_b, std::int32_t list_c) {
    if (node_is_solid_feature(node) == 0) return;
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    const auto move = [&](std::int32_t word, bool point) {
        stored_vector_move(definition, word, point, matrix, from_kernel, to_kernel);
    };
    if (solid_feature_is_group1(node)) {
        move(SOLID_ORIGIN, true);
        move(SOLID_DIRECTION, false);
        move(SOLID_SECOND_POINT, true);
    } else if (solid_feature_is_group2(node)) {
        move(SOLID_ORIGIN, true);
        move(SOLID_DIRECTION, false);
        // For group 2 this block holds a second direction, the plane normal written by
        // solid_op_state_store, so it turns and does not shift.
        move(SOLID_GROUP1_BLOCK, false);
        move(SOLID_SECOND_POINT, true);
    } else if (solid_feature_is_300(node)) {
        move(SOLID_ORIGIN, true);
    }
    if (flag == 0) return;
    for (const std::int32_t entity : coded(CODE_REFERENCES, node, true)) {
        persistent_object* standing = nullptr;
        node_from_entity_kind(ENTITY_NODE_CHAIN, static_cast<std::uint32_t>(entity), &standing);
        // An entity that a node stands for is left out here.
        if (standing != nullptr) continue;
        std::int32_t position = 0;
        (void)kernel_list_ints_find_checked(list_b, entity, 1, &position);
        // Positions count from 1, so 0 means the entity is not in list b and takes no part in this
        // pass.
        if (position <= 0) continue;
        std::int32_t moved = 0;
        (void)kernel_list_ints_get_checked(list_c, position, 1, &moved);
        // List c runs parallel to list b. With b holding one line and c holding 0, the first
        // feature moves the line and turns c to 1; a second feature sharing the line reads 1 and
        // skips it.
        if (moved != 0) continue;
        (void)engine_entity_transform(static_cast<entity_tag>(entity), matrix);
        // The mark is replaced by removing and inserting at the same position, which keeps the
        // length of list c and its match with list b.
        const std::int32_t done = 1;
        (void)kernel_list_remove_checked(list_c, position, 1);
        (void)kernel_list_ints_add_checked(list_c, position, 1, &done);
    }
}

void solid_feature_identities_release(std::int32_t mode, persistent_object* node) {
    if (node_is_solid_feature(node) == 0) return;
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    for (const std::int32_t word : {SOLID_SECOND_BODY, SOLID_FIRST_BODY}) {
        persistent_object* record = object_ref(definition, word);
        if (record == nullptr) continue;
        // The transfer works on the record, so the definition's field is cleared after it and not
        // before.
        identities_transfer(mode, node, record);
        object_barrier(definition);
        object_word_set(definition, word, 0);
    }
}

std::int32_t solid_feature_linked_body_get(persistent_object* node, kernel_tag* body,
                                           std::int32_t* status) {
    *body = 0;
    *status = 0;
    if (node_is_solid_feature(node) == 0) return 0;
    persistent_object* record = object_ref(object_ref(node, NODE_DEFINITION), SOLID_SECOND_BODY);
    // The paired flag alone decides between the answers 0 and 1; from here on each failure to find
    // a sheet still answers 1 with *body 0.
    if (record == nullptr || (object_word(record, BODY_RECORD_FLAGS) & BODY_RECORD_PAIRED) == 0)
        return 0;
    std::int32_t list = 0;
    body_entities_by_kind(BODY_CODE_LINK_OWNED, record, &list);
    const std::vector<std::int32_t> boundary = kernel_list_entries(list);
    (void)kernel_wrapper_088(list);
    if (boundary.empty()) return 1;
    // Further boundary entities are ignored; the first one decides.
    persistent_object* link = node_from_entity_chain(static_cast<std::uint32_t>(boundary[0]));
    const kernel_tag target = link == nullptr ? 0 : link_target_get(link);
    if (target == 0) return 1;
    kernel_tag sheet = 0;
    std::int32_t type = 0;
    // A failed lookup and a target without a body are treated alike: no sheet, and *status stays
    // 0.
    if (kernel_entity_ref_b(target, &sheet) != 0 || sheet == 0) return 1;
    // A failed type query is reported in the same way as a body of another type.
    if (kernel_body_type_checked(sheet, &type) != 0 || type != KERNEL_SHEET) {
        *status = LINK_TARGET_NOT_SHEET;
        return 1;
    }
    *body = sheet;
    return 1;
}

void solid_feature_dependents_collect(persistent_object* node, std::int32_t* list) {
    dependents_collect(node, list, true);
}

void entity_list_dependents_collect(persistent_object* node, std::int32_t* list) {
    dependents_collect(node, list, false);
}

void solid_feature_dependents_to_set(persistent_object* node, std::int32_t,
                                     persistent_object* set) {
    // Starting from 0 makes the collector create the list, which this function then releases.
    std::int32_t list = 0;
    solid_feature_dependents_collect(node, &list);
    // Handles that resolve to no model object are passed over.
    for (const std::int32_t handle : kernel_list_entries(list))
        if (persistent_object* object =
                handle_to_model_object_checked(static_cast<std::uint32_t>(handle)))
            objset_insert(set, object);
    (void)kernel_wrapper_088(list);
}

void node_entities_kind10(persistent_object* node) {
    const bool solid = node_is_solid_feature(node) != 0;
    if (!solid && node_is_entity_list_feature(node) == 0) {
        report_mark_object(node);
        report_error(__FILE__, __LINE__, "node %u is no feature with body entities",
                     node == nullptr ? 0 : object_id(node));
    }
    // The same code serves both kinds of feature; solid just selects whether body records or
    // sections are read.
    for (const std::int32_t entity : coded(BODY_CODE_OWNED_UNENDED, node, solid)) {
        persistent_object* owner = node_from_entity_chain(static_cast<std::uint32_t>(entity));
        std::uint32_t end = 0;
        // Registration happens when the owner search answers 0; an owner for which it finds
        // something is left alone. The end variable is needed for the call and its value is not
        // used.
        if (owner != nullptr && node_owner_find(owner, &end) == 0)
            link_cache_owner_register(owner, nullptr, node);
    }
}
