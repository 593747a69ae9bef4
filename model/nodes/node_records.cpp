// Model nodes: the node record over the store's words, its class with the type-name text, the
// ring of a model's nodes, the state bytes that a rebuild reads and writes, the identities that
// tie a node to the kernel objects made for it, and the node's group. The type names are the
// fixed texts of model/nodes/fixed_texts.h.
#include "model/nodes/nodes.h"

#include <iterator>
#include <vector>

#include "kernel_if/kernel_if.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

namespace {

// The cache that the type-name functions depend on: type_name holds a usable key only after
// model_node_class has run once, so code that reads it calls that function first. Both fields are
// filled in the same call, and node_class other than CLASS_NONE means that both are ready.
struct NodeRecordsState {
    class_id node_class = CLASS_NONE;    // the model-node class, defined on first use
    attr_key type_name = ATTR_KEY_NONE;  // the node's type-name text
};
constinit NodeRecordsState node_records_state;

// Links between objects are kept as object ids in the node's words, not as pointers. Callers here
// take a null result to mean that the link is unset.
persistent_object* node_word_object(const persistent_object* node, std::int32_t word) {
    return object_at(object_word(node, word));
}
void node_word_object_set(persistent_object* node, std::int32_t word, persistent_object* value) {
    object_word_set(node, word, object_id(value));
}

// The byte of the flags word from the low end (0 mark, 1 flag byte, 2 chain flag).
constexpr std::int32_t CHAIN_FLAG_BYTE = 2;
// The shift brings the wanted byte to the bottom and the cast drops the rest: with flags
// 0x00050301, byte 2 gives 0x05.
std::uint8_t node_flag_byte(const persistent_object* node, std::int32_t byte) {
    return static_cast<std::uint8_t>(object_word(node, MODEL_NODE_FLAGS) >> (8 * byte));
}
// Changes one byte and keeps the other three, which belong to other flags. With flags 0x00FF0301,
// byte 2 and value 1, the mask is 0x00FF0000 and the word becomes 0x00010301. The byte must be 0
// to 3, since a shift of 32 or more is undefined.
void node_flag_byte_set(persistent_object* node, std::int32_t byte, std::uint8_t value) {
    const std::uint32_t mask = 0xFFu << (8 * byte);
    const std::uint32_t flags = object_word(node, MODEL_NODE_FLAGS);
    object_word_set(node, MODEL_NODE_FLAGS,
                    (flags & ~mask) | (static_cast<std::uint32_t>(value) << (8 * byte)));
}

// A node counts as nested when its parents list exists and has entries. A node of type
// type_name_t8 is exempt even with parents listed, so for it node_parent_get answers null and the
// group functions below carry on.
bool node_is_nested(const persistent_object* node) {
    const persistent_object* parents = node_word_object(node, MODEL_NODE_PARENTS);
    return parents != nullptr && object_word(parents, LIST_HEAD_COUNT) != 0 &&
           !fixed_text_is(node_type_name_get(node), type_name_t8);
}

// The identity walk from a node to the root of its copies: each identity met is appended to
// met. Answers false when the walk came back to a node it had passed; last is the node the walk
// stopped at.
bool identity_walk(persistent_object* node, std::vector<std::int32_t>* met,
                   persistent_object** last) {
    // The nodes visited so far, searched linearly on each step. Without this list, copies that
    // refer to each other in a circle would keep the loop running forever.
    std::vector<persistent_object*> passed;
    for (persistent_object* current = node; current != nullptr;) {
        // A nested node is replaced by its first parent before anything is read, so the identity
        // comes from the parent. This climbs one level per step, not up to the outermost parent.
        if (persistent_object* parent = node_parent_get(current)) current = parent;
        for (const persistent_object* seen : passed)
            if (seen == current) return false;
        // Recorded only after the repeat test, so on a cycle last still names the node visited
        // just before the walk came back. That is the node the error report marks.
        passed.push_back(current);
        *last = current;
        std::int32_t tag = 0;
        node_identity_tag_get(current, &tag);
        // A node without a tag ends the walk normally. If it is the very first one, met stays
        // empty, which callers turn into identity 0.
        if (tag == 0) return true;
        std::int32_t identity = 0;
        std::int32_t status = kernel_entity_identity(tag, &identity);
        if (status != 0) (void)check_kernel_status(&status);
        // Appended before the numbered item is looked up, so an identity that belongs to no item
        // is still kept as the last entry of the chain.
        met->push_back(identity);
        persistent_object* item = nullptr;
        model_find_numbered_item(identity, &item);
        if (item == nullptr) return true;
        // Cleared first so that the loop condition ends the walk if the item leads to no node.
        current = nullptr;
        object_find_related_of_kind(item, &current);
    }
    return true;
}

// Runs the walk and reports what stopped it wrongly, after the walk's own memory is gone.
void identity_walk_checked(persistent_object* node, std::vector<std::int32_t>* met) {
    // Preset to the starting node so that the report below has an object to name.
    persistent_object* last = node;
    const bool ended = identity_walk(node, met, &last);
    // The walk ended, yet the node carries a tag and the chain is empty or finishes with 0. For
    // example, a tag whose kernel identity is 0 gives met = {0} and counts as lost, while an
    // untagged node with an empty chain is fine.
    const bool lost = ended && object_word(node, MODEL_NODE_IDENTITY_TAG) != 0 &&
                      (met->empty() || met->back() == 0);
    if (ended && !lost) return;
    // Emptied before the report, which may not return here. If it does return, the callers see an
    // empty chain and answer with no identity.
    met->clear();
    met->shrink_to_fit();
    report_mark_object(last);
    report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                      ended ? "node %u: its identity resolves to nothing"
                            : "node %u: its chain of copies comes back to itself",
                      object_id(last));
}

}  // namespace

// Finds or defines the class once and then answers from the cache. Functions also call it just to
// make sure that the type-name key is filled in.
class_id model_node_class() {
    NodeRecordsState& state = node_records_state;
    if (state.node_class != CLASS_NONE) return state.node_class;
    store_init_once();
    // The store may already know the class by name. It must then be reused, with its attribute key
    // looked up, instead of being defined a second time.
    const class_id known = class_by_name(model_node_class_name.text);
    if (known != CLASS_NONE) {
        state.node_class = known;
        state.type_name = attr_key_by_name(known, type_name_attribute_name.text);
        return known;
    }
    const class_id cls = class_define(model_node_class_name.text, CLASS_NONE, MODEL_NODE_WORDS);
    // The third argument is a number of words, so calls with 2 cover the named word and the one
    // after it. Such pairs have to stay adjacent in the record layout.
    class_word_kinds_set(cls, MODEL_NODE_NEXT, 2, WORD_REF);
    class_word_kinds_set(cls, MODEL_NODE_RELATED_SET, 2, WORD_REF);
    class_word_kinds_set(cls, NODE_DEFINITION, 1, WORD_REF);
    class_word_kinds_set(cls, MODEL_NODE_REFERENCE, 1, WORD_REF);
    class_word_kinds_set(cls, MODEL_NODE_PARTNER, 2, WORD_REF);
    class_word_kinds_set(cls, NODE_GROUP_OWNER, 1, WORD_REF);
    // Marked as a handle, unlike the object ids around it: the entity word is read back through
    // handle_lookup_or_null, not object_at.
    class_word_kinds_set(cls, MODEL_NODE_ENTITY, 1, WORD_HANDLE);
    // The object-list cells hold list heads of this model's store: reference words, so a
    // saved node keeps its lists.
    class_word_kinds_set(cls, MODEL_NODE_CHILDREN, 1, WORD_REF);
    class_word_kinds_set(cls, MODEL_NODE_TWO_ENDED, 1, WORD_REF);
    class_word_kinds_set(cls, MODEL_NODE_INSTANCES, 1, WORD_REF);
    class_word_kinds_set(cls, MODEL_NODE_PARENTS, 1, WORD_REF);
    class_word_kinds_set(cls, MODEL_NODE_RELATIONS, 1, WORD_REF);
    class_word_kinds_set(cls, MODEL_NODE_REFERRERS, 1, WORD_REF);
    state.type_name =
        attr_define(cls, type_name_attribute_name.text, ATTR_TEXT, ATTR_SCALAR, CLASS_NONE, 0);
    // Stored last, so the early return at the top cannot be taken before the type-name key is
    // known.
    state.node_class = cls;
    return cls;
}

// Appends the node to the model's list without walking it. The first node's previous word names
// the last node, while the last node's next word stays unset, so the ring closes backwards only
// and forward walks end at null.
void node_create_in_model(persistent_object* model, persistent_object** node_out) {
    persistent_object* node = object_create(model_node_class());
    object_owner_set(node, model);
    persistent_object* first = object_at(object_word(model, MODEL_RECORD_FIRST_NODE));
    if (first == nullptr) {
        object_word_set(model, MODEL_RECORD_FIRST_NODE, object_id(node));
        // A lone node is its own previous, so the next append finds it as the last one.
        node_word_object_set(node, MODEL_NODE_PREVIOUS, node);
    } else {
        // With only A present, adding B finds last = A, then sets A.next = B, B.previous = A and
        // A.previous = B. The old last node must be read before the first node's previous word is
        // overwritten.
        persistent_object* last = node_word_object(first, MODEL_NODE_PREVIOUS);
        node_word_object_set(last, MODEL_NODE_NEXT, node);
        node_word_object_set(node, MODEL_NODE_PREVIOUS, last);
        node_word_object_set(first, MODEL_NODE_PREVIOUS, node);
    }
    object_word_set(node, MODEL_NODE_ENTITY_CODE, MODEL_NODE_ENTITY_CODE_VALUE);
    object_word_set(node, MODEL_NODE_SIDE_MODE, 0);
    object_word_set(node, NODE_ORDER_KEY, static_cast<std::uint32_t>(NODE_ORDER_KEY_UNSET));
    *node_out = node;
}

// Visits nodes in order of creation and stops at the first nonzero answer; a model without nodes
// gives 0. The next link is read after the predicate returns, so the predicate must not delete the
// node it was given.
std::int32_t model_nodes_any(persistent_object* model, model_node_predicate predicate, void* user) {
    for (persistent_object* node = object_at(object_word(model, MODEL_RECORD_FIRST_NODE));
         node != nullptr; node = node_word_object(node, MODEL_NODE_NEXT))
        if (predicate(node, user) != 0) return 1;
    return 0;
}

// Another object than a model node has no type name.
const char* node_type_name_get(const persistent_object* node) {
    // The class test also fills in the type-name key that the next line uses.
    if (class_is_a(node->class_id, model_node_class()) == 0) return nullptr;
    return attr_string_get(node, node_records_state.type_name);
}
// Calls model_node_class only for its effect on the cached key. Unlike the getter, it does not
// test the object's class, so the caller must pass a model node.
void node_type_name_set(persistent_object* node, const char* text) {
    (void)model_node_class();
    attr_string_set(node, node_records_state.type_name, text);
}

// Validity is tested first because the other two tests look into the node. A nested node, or one
// whose class takes its identity from its result, is not live.
std::uint8_t node_is_live(const persistent_object* node) {
    if (object_is_valid(node) == 0 || node_is_nested(node)) return 0;
    return class_prop_get(PROPERTY_IDENTITY_FROM_RESULT, node) == 0 ? 1 : 0;
}
std::uint8_t node_type_is_t4(const persistent_object* node) {
    return fixed_text_is(node_type_name_get(node), type_name_t4) ? 1 : 0;
}
std::uint8_t node_type_is_t6(const persistent_object* node) {
    return fixed_text_is(node_type_name_get(node), type_name_t6) ? 1 : 0;
}

// Only the first entry of the parents list counts; further parents are ignored.
persistent_object* node_parent_get(const persistent_object* node) {
    if (!node_is_nested(node)) return nullptr;
    return object_list_at(node_word_object(node, MODEL_NODE_PARENTS), 0);
}

void node_chain_flag_set(persistent_object* node, std::uint8_t value) {
    node_flag_byte_set(node, CHAIN_FLAG_BYTE, value);
}
// The answer is inverted: 1 means that the chain flag byte is zero.
std::uint8_t node_chain_flag_is_clear(const persistent_object* node) {
    return node_flag_byte(node, CHAIN_FLAG_BYTE) == 0 ? 1 : 0;
}
void node_kernel_body_get(const persistent_object* node, std::int32_t* out) {
    *out = static_cast<std::int32_t>(object_word(node, MODEL_NODE_RESULT));
}

// ---- Identities -------------------------------------------------------------------------------
void node_identity_tag_create(persistent_object* node, std::int32_t owner, std::int32_t value) {
    // Stays 0 if the creation fails and the status check returns.
    std::int32_t tag = 0;
    std::int32_t status = kernel_attribute_create(owner, KERNEL_FACE, 0, 0, &tag);
    if (status != 0) (void)check_kernel_status(&status);
    object_word_set(node, MODEL_NODE_IDENTITY_TAG, static_cast<std::uint32_t>(tag));
    // Node and tag are linked both ways: the node's word holds the tag, and the tag carries the
    // node's handle beside the identity value. The kernel side can thus lead back to the node.
    const auto handle = static_cast<std::int32_t>(object_to_handle(node));
    std::int32_t error = 0;
    attr_set_checked(tag, node_attribute_definition(NODE_ATTRIBUTE_IDENTITY_NODE), &handle, 1,
                     &error);
    attr_set_checked(tag, node_attribute_definition(NODE_ATTRIBUTE_IDENTITY_VALUE), &value, 1,
                     &error);
}

// A node that is not live only causes a warning; its tag word is still returned.
void node_identity_tag_get(persistent_object* node, std::int32_t* out) {
    if (node_is_live(node) == 0) {
        report_mark_object(node);
        report_warning(__FILE__, __LINE__, "node %u is not live; its identity is read",
                       object_id(node));
    }
    *out = static_cast<std::int32_t>(object_word(node, MODEL_NODE_IDENTITY_TAG));
}

// Takes the last identity of the chain, the one nearest the root of the copies: a chain of 12, 7
// gives 7. No identity gives 0.
void node_identity_resolve(persistent_object* node, std::int32_t* out) {
    std::vector<std::int32_t> met;
    identity_walk_checked(node, &met);
    *out = met.empty() ? 0 : met.back();
}

// The caller owns the array and releases it with mem_free; an empty chain gives null and 0.
void node_identity_chain_get(persistent_object* node, std::int32_t** array_out,
                             std::int32_t* count_out) {
    *array_out = nullptr;
    *count_out = 0;
    std::vector<std::int32_t> met;
    identity_walk_checked(node, &met);
    // Room for one entry at first, doubled whenever it is full.
    std::int32_t room = 0;
    for (const std::int32_t identity : met) {
        if (*count_out == room) {
            // Five identities take the room through 1, 2, 4 and 8.
            room = room == 0 ? 1 : 2 * room;
            auto* grown = static_cast<std::int32_t*>(
                mem_alloc(room * static_cast<std::int32_t>(sizeof(std::int32_t))));
            // The old entries are copied before their block is freed. On the first growth the
            // count is 0, so nothing is read from the null array.
            for (std::int32_t k = 0; k < *count_out; ++k) grown[k] = (*array_out)[k];
            mem_free(*array_out);
            *array_out = grown;
        }
        (*array_out)[(*count_out)++] = identity;
    }
}

// Finds the tag that stands for the node in the given context. The node's own tag is tried first,
// then the values that the context object keeps for its references; 0 means neither matched.
void node_identity_for_context(std::int32_t context, persistent_object* node, std::int32_t* out) {
    *out = 0;
    // Context 0 stands for the node's own resolved identity.
    if (context == 0) node_identity_resolve(node, &context);
    const auto tag = static_cast<std::int32_t>(object_word(node, MODEL_NODE_IDENTITY_TAG));
    if (tag != 0) {
        std::int32_t identity = 0;
        std::int32_t status = kernel_entity_identity(tag, &identity);
        if (status != 0) (void)check_kernel_status(&status);
        if (identity == context) {
            *out = tag;
            return;
        }
    }
    persistent_object** nodes = nullptr;
    std::int32_t* values = nullptr;
    std::int32_t count = 0;
    // The two arrays run in parallel: values[k] belongs to nodes[k]. Both are released below, and
    // the first entry for the node wins.
    object_reference_values(context, &nodes, &values, &count);
    for (std::int32_t k = 0; k < count; ++k)
        if (nodes[k] == node) {
            *out = values[k];
            break;
        }
    mem_free(nodes);
    mem_free(values);
}

void node_identity_array(persistent_object* node, std::int32_t* count_out,
                         std::int32_t** array_out) {
    *count_out = 0;
    *array_out = nullptr;
    std::int32_t identity = 0;
    // Classes with this property take the identity from the result link; the others walk the chain
    // of copies. Either way the array has at most one entry, and the caller frees it.
    if (class_prop_get(PROPERTY_IDENTITY_FROM_RESULT, node) != 0)
        node_result_link_get(node, &identity);
    else
        node_identity_resolve(node, &identity);
    if (identity == 0) return;
    *array_out = static_cast<std::int32_t*>(mem_alloc(sizeof(std::int32_t)));
    (*array_out)[0] = identity;
    *count_out = 1;
}

// ---- Groups ------------------------------------------------------------------------------------
void node_group_number_get(persistent_object* node, std::int32_t* out) {
    // Unlike the two functions below, this one answers for nested nodes as well; 0 means no group.
    const persistent_object* group = node_word_object(node, NODE_GROUP_OWNER);
    *out = group == nullptr ? 0 : object_get_link13(group);
}

// Null for a nested node or one without a group. The member is chosen by the group's order, so it
// can be the node itself.
void node_group_first_member_get(persistent_object* node, persistent_object** out) {
    *out = nullptr;
    persistent_object* group = node_word_object(node, NODE_GROUP_OWNER);
    if (node_is_nested(node) || group == nullptr) return;
    object_group_first_in_order(group, out);
}

// Asks the group for its related object, not for its first member in order, so the two answers
// need not be the same node.
void node_group_head_get(persistent_object* node, persistent_object** out) {
    *out = nullptr;
    persistent_object* group = node_word_object(node, NODE_GROUP_OWNER);
    if (node_is_nested(node) || group == nullptr) return;
    object_find_related_of_kind(group, out);
}

void node_typed_list(persistent_object* object, persistent_object*** array_out,
                     std::int32_t* count_out) {
    *array_out = nullptr;
    *count_out = 0;
    const persistent_object* model = object_owner(object);
    if (model == nullptr) return;
    std::vector<persistent_object*> items;
    // Goes through all numbered items of the object's model and keeps those whose related set
    // contains the object, in the order of the item list.
    for (persistent_object* item = object_at(object_word(model, MODEL_RECORD_NUMBERED));
         item != nullptr; item = object_at(object_word(item, ITEM_NEXT))) {
        persistent_object* related = object_at(object_word(item, NUMBERED_RELATED_SET));
        if (related != nullptr && objset_contains(related, object) != 0) items.push_back(item);
    }
    // With no match, the outputs stay null and 0 and nothing is allocated. Otherwise the caller
    // owns the array but not the items in it.
    if (items.empty()) return;
    const auto count = static_cast<std::int32_t>(items.size());
    *array_out = static_cast<persistent_object**>(
        mem_alloc(count * static_cast<std::int32_t>(sizeof(persistent_object*))));
    for (std::int32_t k = 0; k < count; ++k) (*array_out)[k] = items[static_cast<std::size_t>(k)];
    *count_out = count;
}

// Reads the word from the root owner, not from the object passed in.
std::uint8_t object_root_word18_is_set(const persistent_object* object) {
    return object_word(object_root_owner(object), 18) != 0 ? 1 : 0;
}

// The word of an instance's definition that names the node it was made from.
constexpr std::int32_t INSTANCE_SOURCE_WORD = 7;

// Three outcomes: both null when the node is nested or its group has no first member; that member
// with a null head when the references differ; the node itself with the head of the member's group
// when they agree.
void node_group_reference_pair_get(persistent_object* node, persistent_object** member_out,
                                   persistent_object** head_out) {
    *member_out = nullptr;
    *head_out = nullptr;
    if (node_is_nested(node)) return;
    persistent_object* reference = nullptr;
    node_resolve_reference(node, &reference);
    persistent_object* member = nullptr;
    node_group_first_member_get(node, &member);
    *member_out = member;
    if (member == nullptr) return;
    persistent_object* candidate = member;
    // A first member of type type_name_t14 is compared through the node it refers to, not as
    // itself.
    if (fixed_text_is(node_type_name_get(member), type_name_t14)) {
        candidate = node_word_object(member, MODEL_NODE_REFERENCE);
        if (fixed_text_is(node_type_name_get(node), type_name_t8)) {
            const persistent_object* definition = node_word_object(node, NODE_DEFINITION);
            // A type_name_t8 node whose definition names some other source falls back to comparing
            // the member itself.
            if (definition != nullptr &&
                node_word_object(definition, INSTANCE_SOURCE_WORD) != member)
                candidate = member;
        }
    }
    // On a mismatch, the first member already stored stays as the answer and the head remains
    // null.
    if (candidate != reference) return;
    node_group_head_get(member, head_out);
    *member_out = node;
}

// ---- Node services ----------------------------------------------------------------------------
std::int32_t node_related_list(persistent_object* node, persistent_object*** list_out,
                               std::int32_t* count_out) {
    // The class operation also hands back labels, which this function's callers do not get. Each
    // label and the label array are freed here, while the list passes to the caller.
    char** labels = nullptr;
    const std::int32_t status = class_op_call_06(node, list_out, &labels, count_out);
    if (labels != nullptr) {
        for (std::int32_t k = 0; k < *count_out; ++k) mem_free(labels[k]);
        mem_free(labels);
    }
    return status;
}

void node_detach(persistent_object* node, std::int32_t* status_out) {
    *status_out = class_op_call_01(node);
    // A refusal by the class operation leaves the node's references in place.
    if (*status_out != 0) return;
    (void)object_references_detach(node, node_word_object(node, NODE_DEFINITION));
}

void node_class_op15_off(persistent_object** node) {
    (void)class_op_call_15_own_class(*node, 0);
}
void node_class_op15_on(persistent_object** node, void*) {
    (void)class_op_call_15_own_class(*node, 1);
}

// ---- Routines kept by name with the shared model services -------------------------------------
void node_containment_check(persistent_object* node, void*, persistent_object* target,
                            std::int32_t* status) {
    // An earlier failure is passed on untouched, and only type_name_t6 nodes are checked. Status 3
    // means that the node's entity is missing or outside the target, or that something its
    // relations refer to lies outside it.
    if (*status != 0 || node_type_is_t6(node) == 0) return;
    persistent_object* entity = handle_lookup_or_null(object_word(node, MODEL_NODE_ENTITY));
    if (entity == nullptr || objset_contains(target, entity) == 0) {
        *status = 3;
        return;
    }
    persistent_object* referred = objset_create(nullptr);
    // The collecting may leave by a jump, which would skip the deletion below. The guard catches
    // it so that the scratch set is deleted before the error goes on.
    if (!guard_jump([&] { relation_refs_collect(node, 0, referred); })) {
        object_delete(referred);
        error_reraise();
    }
    for (persistent_object* member = objset_next_after(referred, nullptr); member != nullptr;
         member = objset_next_after(referred, member))
        if (objset_contains(target, member) == 0) {
            *status = 3;
            // Leaves the loop instead of the function, so the scratch set is still deleted.
            break;
        }
    object_delete(referred);
}

// The record's first word is the node's object id. Nothing is forwarded when the node is gone, has
// no entity, or is of type type_name_t6.
void node_entity_pair_forward(const std::uint32_t* record, std::int32_t a, std::int32_t b) {
    persistent_object* node = object_at(record[0]);
    if (node == nullptr) return;
    const std::uint32_t entity = object_word(node, MODEL_NODE_ENTITY);
    if (entity == 0 || node_type_is_t6(node) != 0) return;
    node_pair_op(handle_lookup_or_null(entity), a, b);
}

void node_copy_remap(persistent_object* source, persistent_object* copy,
                     persistent_object* copy_map) {
    if (copy == nullptr || class_is_a(copy->class_id, model_node_class()) == 0) return;
    // The words whose links are remapped through copy_map. A new link word that needs the same
    // treatment has to be added here; the count follows from the array.
    static constexpr std::int32_t remapped[] = {
        MODEL_NODE_SECOND_REFERENCE, MODEL_NODE_OBJECT_REFERENCE, MODEL_NODE_CHILDREN,
        MODEL_NODE_TWO_ENDED,        MODEL_NODE_INSTANCES,        MODEL_NODE_PARENTS,
        MODEL_NODE_RELATIONS,        MODEL_NODE_REFERRERS};
    definition_slots_remap(source, copy, static_cast<std::int32_t>(std::size(remapped)), remapped,
                           0, copy_map);
    if (!fixed_text_is(node_type_name_get(copy), type_name_t9)) return;
    persistent_object* leader = nullptr;
    node_group_head_get(copy, &leader);
    // A copied type_name_t9 node is absorbed by the head of its group. The comparison keeps a copy
    // that is itself the head from being absorbed into itself.
    if (leader != nullptr && leader != copy) group_member_absorb(leader, copy, 0);
}

// The routines are reached by these names, so this must run before anything looks them up.
void node_callbacks_register() {
    containment_check_register(containment_check_name.text, node_containment_check);
    handler_register_a(entity_pair_forward_name.text, node_entity_pair_forward);
    handler_register_b(copy_remap_name.text, node_copy_remap);
}
