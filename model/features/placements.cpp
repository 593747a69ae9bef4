// Placement objects, relation records, placement groups and the composition of a node's
// placement (see placements.h for the two matrix orders).
#include "model/features/placements.h"

#include <cstring>
#include <iterator>

#include "archive/archive.h"
#include "curves/curves.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "objdb/delete_hooks.h"
#include "objdb/objdb.h"
#include "objdb/purge_refs.h"
#include "runtime/report.h"
#include "services/features/features.h"

namespace {

constexpr std::int32_t MATRIX_DOUBLES = 16;

// Class ids and the matrix key are looked up or defined on first use and kept here for later
// calls. CLASS_NONE marks an entry not yet resolved.
struct PlacementState {
    class_id placement_class = CLASS_NONE;
    // Filled together with placement_class, so code that reads it must have called
    // placement_object_class() first.
    attr_key matrix_key = ATTR_KEY_NONE;
    class_id group_class = CLASS_NONE;
    class_id record_class = CLASS_NONE;  // relation_record, defined on first use
    class_id record_bound = CLASS_NONE;  // a test's own class for relation records, when bound
};
// Constant initialisation gives the empty state before any dynamic initialiser runs, so a class
// function called from one finds valid values.
constinit PlacementState placement_state;

// The product a·b of two stored-order matrices (the column-major product runs the other way).
void stored_product(const double* a, const double* b, double* out) {
    // Stored order is row by row, so a column-major routine sees each buffer as its transpose. It
    // computes bᵀ·aᵀ = (a·b)ᵀ, and that buffer read row by row is a·b. Swapping the arguments back
    // would reverse the order in which the transforms act.
    mat4_product(b, a, out);
}

// Special nodes get their own path below: they skip the group walk unless it is forced, their own
// record may be left out, and placement_matrix_get divides the restricted placement out of the
// result.
bool node_is_special(const persistent_object* node) {
    return node_type_is_fixed6(node) != 0 || node_is_solid_feature(node) != 0;
}

// The word refers to a list head that carries the count; a null head stands for an empty list and
// gives 0.
std::int32_t list_count(const persistent_object* object, std::int32_t word) {
    const persistent_object* head = object_ref(object, word);
    return head == nullptr ? 0 : static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT));
}

}  // namespace

// ---- Classes ------------------------------------------------------------------------------------
class_id placement_object_class() {
    PlacementState& state = placement_state;
    if (state.placement_class != CLASS_NONE) return state.placement_class;
    const char* const name = "placement_object";
    const char* const key_name = "placement_matrix_attribute";
    class_id cls = class_by_name(name);
    // When the class is already known by name, its matrix attribute exists with it, so the key is
    // looked up and not defined a second time.
    if (cls == CLASS_NONE) {
        cls = class_define(name, CLASS_NONE, 0);
        state.matrix_key = attr_define(cls, key_name, ATTR_DOUBLE, MATRIX_DOUBLES, CLASS_NONE, 0);
    } else {
        state.matrix_key = attr_key_by_name(cls, key_name);
    }
    // Stored after the key, since a set placement_class makes later calls return before the key is
    // resolved.
    state.placement_class = cls;
    return cls;
}

// A model item class of the placements with words up to `words`, of which `ref_count` from
// `first_ref` hold objects; found by name when a stored model has defined it already.
static class_id item_class_of(const char* name, std::int32_t words, std::int32_t first_ref,
                              std::int32_t ref_count) {
    class_id cls = class_by_name(name);
    // A class found by name is returned as it is; its word count and word kinds are not compared
    // with the arguments.
    if (cls != CLASS_NONE) return cls;
    const class_id item = model_item_class();
    // class_define gets the number of words added to the model item, while `words` counts the
    // inherited ones too. A relation record of 10 words on an item of 6 adds 4.
    cls = class_define(name, item, words - class_word_count(item));
    class_word_kinds_set(cls, first_ref, ref_count, WORD_REF);
    return cls;
}

// A relation record is a model item with four words of its own: its placement object, its copy
// of the referenced object, the list of its users and its role code.
class_id relation_record_class() {
    PlacementState& state = placement_state;
    // A bound class is returned before anything is defined, so the delete hook below is not
    // attached to it here.
    if (state.record_bound != CLASS_NONE) return state.record_bound;
    if (state.record_class == CLASS_NONE) {
        // The three object words are 6, 7 and 8 (placement, reference, users). Word 9, the role
        // code, is a plain number and must stay outside this range.
        state.record_class =
            item_class_of("relation_record", RELATION_RECORD_WORDS, RELATION_RECORD_PLACEMENT, 3);
        // Bound on the first call whether the class was defined just now or found by name.
        relation_record_delete_hook_bind(state.record_class);
    }
    return state.record_class;
}
void relation_record_class_bind(class_id cls) {
    // Binding CLASS_NONE brings the default class back.
    placement_state.record_bound = cls;
}

// Words 7 to 11 (record, children, members, parent, item) are marked as object references.
class_id placement_group_class() {
    PlacementState& state = placement_state;
    if (state.group_class == CLASS_NONE)
        state.group_class =
            item_class_of("placement_group", PLACEMENT_GROUP_WORDS, PLACEMENT_GROUP_RECORD, 5);
    return state.group_class;
}

persistent_object* placement_object_create(const double* matrix) {
    // Asking for the class also resolves the matrix key that the write below depends on.
    persistent_object* placement = object_create_current(placement_object_class());
    double identity[MATRIX_DOUBLES];
    matrix4_identity(identity);
    placement_matrix_write(placement, matrix != nullptr ? matrix : identity);
    return placement;
}

void placement_matrix_read(const persistent_object* placement, double* out) {
    // More than a check: the call to placement_object_class() makes sure matrix_key is resolved
    // before the next line uses it. The write below relies on the same effect.
    object_assert_class(placement, placement_object_class());
    attr_doubles_get(placement, placement_state.matrix_key, 0, MATRIX_DOUBLES, out);
}
void placement_matrix_write(persistent_object* placement, const double* matrix) {
    object_assert_class(placement, placement_object_class());
    attr_doubles_set(placement, placement_state.matrix_key, 0, MATRIX_DOUBLES, matrix);
}

// ---- Matrices -----------------------------------------------------------------------------------
void matrix4_identity(double* out) {
    // The diagonal of a 4x4 matrix lies at elements 0, 5, 10 and 15, the multiples of 5, so the
    // result is the same in both element orders.
    for (std::int32_t k = 0; k < MATRIX_DOUBLES; ++k) out[k] = k % 5 == 0 ? 1.0 : 0.0;
}

void matrix4_transpose(double* m) {
    // Columns start right of the diagonal so that each pair is swapped once; a full loop would
    // swap it twice and restore the matrix.
    for (std::int32_t row = 0; row < 4; ++row)
        for (std::int32_t column = row + 1; column < 4; ++column) {
            const double held = m[4 * row + column];
            m[4 * row + column] = m[4 * column + row];
            m[4 * column + row] = held;
        }
}

// out must not overlap frame: out[1] is written before frame[1] is read for out[4]. Example: a
// quarter turn about z with translation (5, 0, 0) has frame[1] = -1 and frame[4] = 1. The new
// translation is (0, 5, 0), which the frame turns into (-5, 0, 0) and then shifts to the origin.
void matrix4_inverse_from_frame(double* out, const double* frame) {
    for (std::int32_t row = 0; row < 3; ++row) {
        for (std::int32_t column = 0; column < 3; ++column)
            out[4 * row + column] = frame[4 * column + row];
        out[4 * row + 3] =
            -(frame[row] * frame[3] + frame[4 + row] * frame[7] + frame[8 + row] * frame[11]);
    }
    // The last row is written as constants, so elements 12 to 15 of the frame are not read.
    out[12] = 0.0;
    out[13] = 0.0;
    out[14] = 0.0;
    out[15] = 1.0;
}

void matrix4_apply_point(const double* matrix, kernel_tag source, double* out,
                         std::int32_t* status) {
    *status = 0;
    double point[3] = {};
    point_value_read(source, point, status);
    if (*status != 0) return;
    // The factors start at 1, which leaves the coordinates unscaled if the call does not set them;
    // its result is ignored.
    double from_kernel = 1.0;
    double to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    // Scaling comes before the matrix because the translation is taken in model lengths already.
    // With a factor of 1000, an x of 0.002 becomes 2, and a translation of 10 then gives 12. A
    // matrix composed with scale 1 does not fit here, as its translation is in kernel lengths.
    for (double& coordinate : point) coordinate *= from_kernel;
    for (std::int32_t i = 0; i < 3; ++i)
        out[i] = matrix[i] * point[0] + matrix[4 + i] * point[1] + matrix[8 + i] * point[2] +
                 matrix[12 + i];
}

// Elements 12 to 14 are left out because a translation does not change a direction. No unit factor
// is applied either.
void matrix4_apply_vector(const double* matrix, const std::uint32_t* source, double* out,
                          std::int32_t* status) {
    *status = 0;
    double vector[3] = {};
    param_vector_get(source, vector, status);
    if (*status != 0) return;
    for (std::int32_t i = 0; i < 3; ++i)
        out[i] = matrix[i] * vector[0] + matrix[4 + i] * vector[1] + matrix[8 + i] * vector[2];
}

// ---- Relation records ---------------------------------------------------------------------------
std::int32_t relation_record_create(std::int32_t role, persistent_object* referenced,
                                    const double* matrix, persistent_object** record_out,
                                    std::int32_t* status) {
    *status = 0;
    // The record's four own words are all set before node_subrecord_values and the handler receive
    // it.
    persistent_object* record = model_item_create(relation_record_class());
    persistent_object* placement = placement_object_create(matrix);
    object_ref_set(record, RELATION_RECORD_PLACEMENT, placement);
    if (referenced != nullptr)
        object_ref_set(record, RELATION_RECORD_REFERENCE, object_copy_current(referenced));
    object_word_set(record, RELATION_RECORD_ROLE, static_cast<std::uint32_t>(role));
    object_word_set(record, RELATION_RECORD_USERS, 0);
    *record_out = record;
    // The related objects are those of the referenced object: a record without one has none.
    persistent_object* related[NODE_HELD_OBJECTS] = {};
    const std::int32_t count = referenced == nullptr ? 0 : node_subrecord_values(record, related);
    for (std::int32_t k = 0; k < count; ++k)
        if (related[k] != nullptr) node_relate_owner(related[k], record);
    // A record without a referenced object runs the handler that does nothing.
    if (referenced == nullptr) return 0;
    std::int32_t answer = 0;
    // The handler is chosen by the object passed in, but it works on the record, which holds the
    // copy. A nonzero answer undoes nothing here: the record stays in *record_out for the caller
    // to deal with.
    reference_handler_a_get(referenced)(record, &answer);
    *status = answer;
    return answer;
}

// The definition words a user of a removed record clears, by the class of its definition (the
// relation definitions, found by name): those that refer to the record's objects, and the one
// that holds the record (-1: none).
namespace {
// One row serves all definition classes with the same word layout. The word numbers index the
// definition object, not the user node.
struct ClearedWords {
    // The scan stops at the null, so a row may hold at most 13 names; the longest row has exactly
    // that many.
    const char* classes[14];  // names, ended by null
    std::int32_t references_first;
    std::int32_t references_count;
    std::int32_t record_word;
};
// Example: for relation_def_19 the reference words are 1 and 2 and the record word is 4. A
// references_count of 0, as for relation_def_14, leaves just the record word to clear.
constexpr ClearedWords cleared_words[] = {
    {{"relation_def_14", "relation_def_17"}, 0, 0, 2},
    {{"relation_def_18"}, 0, 1, 2},
    {{"relation_def_19", "relation_def_30", "relation_def_31"}, 1, 2, 4},
    {{"relation_def_15", "relation_def_16", "relation_def_20", "relation_def_21", "relation_def_22",
      "relation_def_23", "relation_def_24", "relation_def_25", "relation_def_26", "relation_def_27",
      "relation_def_28", "relation_def_29", "relation_def_31b"},
     0,
     2,
     3},
    {{"relation_def_32", "relation_def_34", "relation_def_35", "relation_def_36", "relation_def_37",
      "relation_def_38", "relation_def_39"},
     0,
     2,
     3},
};

// Null for a missing definition, a class without a name or a class in no row. The whole name must
// match: relation_def_31 and relation_def_31b belong to different rows.
const ClearedWords* cleared_words_of(const persistent_object* definition) {
    if (definition == nullptr) return nullptr;
    const char* name = class_name(definition->class_id);
    if (name == nullptr) return nullptr;
    for (const ClearedWords& row : cleared_words)
        for (const char* const* cls = row.classes; *cls != nullptr && cls < std::end(row.classes);
             ++cls)
            if (std::strcmp(name, *cls) == 0) return &row;
    return nullptr;
}
}  // namespace

void relation_users_clear_references(persistent_object* user) {
    persistent_object* definition = object_ref(user, NODE_DEFINITION);
    const ClearedWords* row = cleared_words_of(definition);
    if (row == nullptr) return;
    // For relation_def_30 this clears words 1 and 2. The record word is left for
    // relation_users_clear_record, because a user may need one step without the other.
    for (std::int32_t k = 0; k < row->references_count; ++k)
        object_word_set(definition, row->references_first + k, 0);
}
void relation_users_clear_record(persistent_object* user) {
    persistent_object* definition = object_ref(user, NODE_DEFINITION);
    const ClearedWords* row = cleared_words_of(definition);
    if (row != nullptr) object_word_set(definition, row->record_word, 0);
}

// The link is kept on both sides and both must be written: relation_record_remove finds the nodes
// to clean through the record's users, then takes the record out of each one's relation list.
void relation_record_user_add(persistent_object* record, persistent_object* user) {
    if (user == nullptr) return;
    // The list routine works on a copy of the word through its address, so the copy has to be
    // written back for a changed list head to reach the object.
    std::uint32_t users = object_word(record, RELATION_RECORD_USERS);
    object_list_append(user, &users);
    object_word_set(record, RELATION_RECORD_USERS, users);
    std::uint32_t relations = object_word(user, MODEL_NODE_RELATIONS);
    object_list_append(record, &relations);
    object_word_set(user, MODEL_NODE_RELATIONS, relations);
}

// The order matters: the handler may refuse first, then the users let go of the record, then the
// user list goes, and the record itself is deleted last. An empty cell is accepted and leaves the
// status 0.
void relation_record_remove(persistent_object** record_cell, std::int32_t* status) {
    *status = 0;
    persistent_object* record = *record_cell;
    if (record == nullptr) return;
    object_assert_class(record, relation_record_class());
    std::int32_t answer = 0;
    // Runs before any user is touched, so a refusal leaves the links and the record as the handler
    // left them.
    relation_kind_handler_get(record)(record, &answer);
    if (answer != 0) {
        *status = answer;
        return;
    }
    persistent_object* users = object_ref(record, RELATION_RECORD_USERS);
    const std::int32_t count =
        users == nullptr ? 0 : static_cast<std::int32_t>(object_word(users, LIST_HEAD_COUNT));
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* user = object_list_at(users, k);
        if (user == nullptr) continue;
        // The two type tests are independent: a user whose type matches both has its reference
        // words and its record word cleared.
        if (node_type_contains(user, type_text_clears_references))
            relation_users_clear_references(user);
        if (node_type_contains(user, type_text_clears_record)) {
            relation_users_clear_record(user);
            // Skips the relation list on purpose; for these users the link is cut in the
            // definition instead.
            continue;
        }
        if (object_word(user, MODEL_NODE_RELATIONS) == 0) continue;
        std::uint32_t cell = object_word(user, MODEL_NODE_RELATIONS);
        // This edits the user's relation list and not the list being walked, so the index and the
        // count stay valid.
        object_list_find_remove(nullptr, record, &cell);
        object_word_set(user, MODEL_NODE_RELATIONS, cell);
    }
    std::uint32_t users_cell = object_word(record, RELATION_RECORD_USERS);
    // The loop above reads this list, so it may go only now.
    object_list_delete_all(&users_cell);
    object_word_set(record, RELATION_RECORD_USERS, users_cell);
    // Needs the record still to exist, hence before the deletion.
    object_purge_refs(record);
    model_item_delete(record_cell);
}

// ---- Node placement -----------------------------------------------------------------------------
std::int32_t node_type_is_fixed6(const persistent_object* node) {
    return fixed_text_is(node_type_name_get(node), type_name_framed) ? 1 : 0;
}

// Builds the result in stored order: the node's own matrix or the identity, then the groups from
// the inside out, then the special transform of one type, then units, then the transpose. With
// groups G1 (inner) and G2 (outer) it is G2·G1·own. Example: own shift (1, 0, 0), G1 a quarter
// turn about z, G2 a shift (0, 0, 5): the origin goes to (1, 0, 0), (0, 1, 0) and (0, 1, 5).
void node_placement_compose(persistent_object* node, std::int32_t keep_stored_order,
                            std::int32_t scale, std::int32_t mode, double* out,
                            std::int32_t walk_always) {
    object_assert_class(node, model_node_class());
    double working[MATRIX_DOUBLES];
    matrix4_identity(working);
    const bool special = node_is_special(node);
    const bool has_parents = special && list_count(node, MODEL_NODE_PARENTS) != 0;
    const bool has_base = special && node_base_node_get(node) != nullptr;
    persistent_object* own = object_ref(node, NODE_PLACEMENT_RECORD);
    // The own record is left out in restricted mode, and for a special node that has a base node
    // but no parents. A special node with both still counts it.
    if (own != nullptr && mode == PLACEMENT_MODE_ALL && (!special || !has_base || has_parents)) {
        object_assert_class(own, relation_record_class());
        persistent_object* placement = object_ref(own, RELATION_RECORD_PLACEMENT);
        object_barrier(placement);
        placement_matrix_read(placement, working);
    }
    for (std::int32_t k = 0; k < MATRIX_DOUBLES; ++k) out[k] = working[k];

    const char* type_name = node_type_name_get(node);
    // Nodes of these kinds take no group matrices unless walk_always asks for them.
    const bool unwalked = fixed_text_is(type_name, type_name_unwalked_a) ||
                          fixed_text_is(type_name, type_name_unwalked_b) ||
                          node_is_entity_list_feature(node) != 0;
    if (walk_always != 0 || (!special && !unwalked)) {
        // The stop group's own matrix is not applied. With no stop group, or one that is not above
        // the node, the walk climbs to the root.
        persistent_object* stop = object_ref(node, NODE_STOP_GROUP);
        for (persistent_object* group = object_ref(node, NODE_PLACEMENT_GROUP);
             group != nullptr && group != stop; group = object_ref(group, PLACEMENT_GROUP_PARENT)) {
            object_assert_class(group, placement_group_class());
            persistent_object* record = object_ref(group, PLACEMENT_GROUP_RECORD);
            // A group without a record adds no matrix, but the walk goes on to its parent.
            if (record == nullptr) continue;
            object_barrier(record);
            if (persistent_object* reference = object_ref(record, RELATION_RECORD_REFERENCE))
                object_barrier(reference);
            const auto role = static_cast<std::int32_t>(object_word(record, RELATION_RECORD_ROLE));
            // Restricted mode passes over groups of another role without ending the walk.
            if (mode != PLACEMENT_MODE_ALL && role != RELATION_ROLE_RESTRICTED) continue;
            double group_matrix[MATRIX_DOUBLES];
            placement_matrix_read(object_ref(record, RELATION_RECORD_PLACEMENT), group_matrix);
            // out is a factor of the product, so the result is built in a separate buffer and
            // copied back.
            double product[MATRIX_DOUBLES];
            // The group goes on the left because an outer group acts after everything inside it.
            stored_product(group_matrix, out, product);
            for (std::int32_t k = 0; k < MATRIX_DOUBLES; ++k) out[k] = product[k];
        }
    }
    // Placed after the walk and before the units, so the scaling and the transpose below also
    // apply to what this call leaves in out.
    if (fixed_text_is(type_name, type_name_t9)) node_transform_get(node, out);
    // Scales just the translation, as the rotation has no unit: with a factor of 0.001, a shift of
    // 250 becomes 0.25. It must precede the transpose, which moves the translation from elements
    // 3, 7 and 11 to 12, 13 and 14.
    if (scale == 1) {
        double from_kernel = 1.0;
        double to_kernel = 1.0;
        unit_factors_get(&from_kernel, &to_kernel);
        out[3] *= to_kernel;
        out[7] *= to_kernel;
        out[11] *= to_kernel;
    }
    if (keep_stored_order == 0) matrix4_transpose(out);
}

namespace {
// An ordinary node gets its composed placement. A special node gets whole·restricted⁻¹, which
// takes the role-1 group matrices out again. Example: with own shift (1, 0, 0) and one role-1
// group shifting by (0, 0, 5), a forced walk gives whole (1, 0, 5); times the inverse (0, 0, -5)
// this leaves (1, 0, 0).
void placement_matrix_get(persistent_object* node, std::int32_t keep_stored_order,
                          std::int32_t scale, double* out, std::int32_t walk_always) {
    if (!node_is_special(node)) {
        node_placement_compose(node, keep_stored_order, scale, PLACEMENT_MODE_ALL, out,
                               walk_always);
        return;
    }
    double whole[MATRIX_DOUBLES];
    double restricted[MATRIX_DOUBLES];
    double inverse[MATRIX_DOUBLES];
    // Both parts are composed in stored order, which the inverse and the product expect, and with
    // the same scale, so that their translations are in one unit.
    node_placement_compose(node, 1, scale, PLACEMENT_MODE_ALL, whole, walk_always);
    node_placement_compose(node, 1, scale, PLACEMENT_MODE_RESTRICTED, restricted, walk_always);
    matrix4_inverse_from_frame(inverse, restricted);
    stored_product(whole, inverse, out);
    // The caller's order is applied once, to the finished product.
    if (keep_stored_order == 0) matrix4_transpose(out);
}
}  // namespace

void node_placement_matrix_get(persistent_object* node, std::int32_t keep_stored_order,
                               std::int32_t scale, double* out) {
    // Without the forced walk, special nodes and the unwalked types get no group matrices.
    placement_matrix_get(node, keep_stored_order, scale, out, 0);
}
void node_placement_matrix_full_get(persistent_object* node, std::int32_t keep_stored_order,
                                    std::int32_t scale, double* out) {
    // Forces the group walk for the node types that otherwise skip it.
    placement_matrix_get(node, keep_stored_order, scale, out, 1);
}

// ---- Placement groups ---------------------------------------------------------------------------
namespace {
// Opens an edit of a list word: the list routine changes the local cell, and list_cell_end must
// follow with the same object and word, or a new list head is lost.
std::uint32_t* list_cell_begin(persistent_object* object, std::int32_t word, std::uint32_t* cell) {
    *cell = object_word(object, word);
    return cell;
}
void list_cell_end(persistent_object* object, std::int32_t word, std::uint32_t cell) {
    // The object is written only when the head has changed.
    if (object_word(object, word) != cell) object_word_set(object, word, cell);
}
}  // namespace

persistent_object* placement_group_create() {
    persistent_object* group = model_item_create(placement_group_class());
    // Zero means no record, empty lists, no parent and no item, so a new group is a root until
    // placement_group_add_child links it.
    for (std::int32_t word = PLACEMENT_GROUP_RECORD; word < PLACEMENT_GROUP_WORDS; ++word)
        object_word_set(group, word, 0);
    return group;
}

// Sets both sides of the link, the group's member list and the node's group word. A former group
// is not touched, so a node that has one must first leave it through placement_group_remove_node.
void placement_group_add_node(persistent_object* node, persistent_object* group) {
    std::uint32_t cell = 0;
    object_list_prepend(node, list_cell_begin(group, PLACEMENT_GROUP_MEMBERS, &cell));
    list_cell_end(group, PLACEMENT_GROUP_MEMBERS, cell);
    if (persistent_object* definition = object_ref(node, NODE_DEFINITION))
        object_barrier(definition);
    object_ref_set(node, NODE_PLACEMENT_GROUP, group);
}

// Also links both sides and leaves a former parent alone. The parent must not lie below the child,
// since the upward walk in node_placement_compose would then go round without reaching a null
// parent.
void placement_group_add_child(persistent_object* child, persistent_object* parent) {
    std::uint32_t cell = 0;
    object_list_append(child, list_cell_begin(parent, PLACEMENT_GROUP_CHILDREN, &cell));
    list_cell_end(parent, PLACEMENT_GROUP_CHILDREN, cell);
    object_ref_set(child, PLACEMENT_GROUP_PARENT, parent);
}

std::uint32_t placement_group_remove_node(persistent_object* node) {
    persistent_object* group = object_ref(node, NODE_PLACEMENT_GROUP);
    if (group == nullptr) return 0;
    // The node drops its group and stop group first, because the group may be deleted further
    // down.
    object_word_set(node, NODE_PLACEMENT_GROUP, 0);
    object_word_set(node, NODE_STOP_GROUP, 0);
    std::uint32_t cell = 0;
    object_list_find_remove(nullptr, node, list_cell_begin(group, PLACEMENT_GROUP_MEMBERS, &cell));
    list_cell_end(group, PLACEMENT_GROUP_MEMBERS, cell);
    // A group that keeps members but has no children answers 0, the same value as for a node
    // without a group, so 0 does not prove that the group is gone.
    if (list_count(group, PLACEMENT_GROUP_CHILDREN) != 0 ||
        list_count(group, PLACEMENT_GROUP_MEMBERS) != 0)
        return object_word(group, PLACEMENT_GROUP_CHILDREN);
    return placement_group_delete_upward(group);
}

// The list must not be a group's own member list: each removal edits that list and may lead to the
// group's deletion, while the count here is read once.
void placement_groups_remove_members(persistent_object* list) {
    if (list == nullptr) return;
    const auto count = static_cast<std::int32_t>(object_word(list, LIST_HEAD_COUNT));
    for (std::int32_t k = 0; k < count; ++k)
        if (persistent_object* node = object_list_at(list, k)) placement_group_remove_node(node);
}

// The first group is deleted without a test, so the caller must know that it is empty; its
// ancestors are tested before their turn. Example: in A > B > C with C empty, B holding just C,
// and A having a member, C and B go and A stays.
std::uint32_t placement_group_delete_upward(persistent_object* group) {
    for (;;) {
        // Read before the deletion, since the group's words are gone afterwards.
        persistent_object* parent = object_ref(group, PLACEMENT_GROUP_PARENT);
        if (parent != nullptr) {
            std::uint32_t cell = 0;
            // Unlinking first makes the parent's child count below right; otherwise the deleted
            // group would still count and the climb would stop too early.
            object_list_find_remove(nullptr, group,
                                    list_cell_begin(parent, PLACEMENT_GROUP_CHILDREN, &cell));
            list_cell_end(parent, PLACEMENT_GROUP_CHILDREN, cell);
        }
        if (object_word(group, PLACEMENT_GROUP_RECORD) != 0) {
            persistent_object* record = object_ref(group, PLACEMENT_GROUP_RECORD);
            std::int32_t status = 0;
            // The group's record goes while the group still exists, through the full removal with
            // its handler and users.
            relation_record_remove(&record, &status);
            if (status != 0)
                report_abort_code(__FILE__, __LINE__, status, "placement record not removed");
        }
        // The deletion takes the address of a pointer, so it gets a copy and leaves the loop
        // variable alone.
        persistent_object* doomed = group;
        model_item_delete(&doomed);
        if (parent == nullptr) return 0;
        if (list_count(parent, PLACEMENT_GROUP_CHILDREN) != 0 ||
            list_count(parent, PLACEMENT_GROUP_MEMBERS) != 0)
            return object_word(parent, PLACEMENT_GROUP_CHILDREN);
        group = parent;
    }
}
