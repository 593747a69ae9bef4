// The copy callbacks of definitions, copied model records and links (definition_copies.h); the
// slot-list routines they share are in copy_remaps.cpp.
#include "model/features/definition_copies.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "kernel_if/kernel_wrappers.h"
#include "model/features/feature_handlers.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/objstore/objstore_set.h"

namespace {

struct BoundCallback {
    class_id cls;      // the definition class that names the callback
    const char* name;  // the name the callback is kept under
};

// Bindings shared by copy_callback_bind, which appends to them, and copy_callback_named, which
// searches them on behalf of the definition callbacks.
struct DefinitionCopiesState {
    std::vector<BoundCallback> bound;  // in the order of binding
};
// The state is built on the first call, so a binding made while other static objects are still
// being initialised finds a constructed vector.
DefinitionCopiesState& definition_copies_state() {
    static DefinitionCopiesState state;
    return state;
}

// The definition callbacks by name, as the first registry keeps them.
struct NamedDefinitionCallback {
    const char* name;
    copy_handler_fn routine;
};
// copy_callback_bind looks names up here and reports one it cannot find, so a new definition
// callback needs a row here as well as a line in copy_callbacks_register.
constexpr NamedDefinitionCallback definition_callbacks[] = {
    {COPY_REMAP_LISTS_NAME, definition_copy_remap_lists},
    {COPY_REMAP_BY_CLASS_NAME, definition_copy_remap_by_class},
    {COPY_REMAP_A_NAME, definition_copy_remap_a},
    {COPY_REMAP_B_NAME, definition_copy_remap_b},
    {COPY_REMAP_C_NAME, definition_copy_remap_c},
    {COPY_REMAP_D_NAME, definition_copy_remap_d},
    {COPY_REMAP_NODE_NAME, definition_copy_remap_node},
};

// Whether the copy's class, or the nearest of its ancestors that names a callback of this kind,
// names the callback kept under the name.
bool copy_callback_named(const persistent_object* copy, const char* name) {
    if (copy == nullptr) return false;
    // The climb runs up to the root and compares every binding of each class on the way. A binding
    // on a derived class therefore does not hide one on an ancestor: with one name bound to a base
    // and another to its child, a copy of the child answers true for both.
    for (class_id cls = copy->class_id; cls != CLASS_NONE; cls = class_parent(cls))
        for (const BoundCallback& bound : definition_copies_state().bound)
            if (bound.cls == cls && std::strcmp(bound.name, name) == 0) return true;
    return false;
}

// Common body of the callbacks that differ only in name and slots. A null copy ends at the name
// test, since copy_callback_named answers false for it.
void copy_lists_remap(persistent_object* source, persistent_object* copy, const char* name,
                      std::initializer_list<std::int32_t> slots, persistent_object* copy_map) {
    if (!copy_callback_named(copy, name)) return;
    // The slot array belongs to the caller's braced list and lives only until that call ends, so
    // the pointer is good for the duration of this remap only. For {8, 9} the count passed is 2.
    definition_slots_remap(source, copy, static_cast<std::int32_t>(slots.size()), slots.begin(),
                           nullptr, copy_map);
}

// The copies of the elements of the source chain at the word, in chain order.
std::vector<persistent_object*> chain_copies(persistent_object* source, std::int32_t word,
                                             std::int32_t next_word, persistent_object* copy_map) {
    std::vector<persistent_object*> copies;
    std::vector<persistent_object*> met;
    for (persistent_object* element = object_ref(source, word); element != nullptr;
         element = object_ref(element, next_word)) {
        // A chain running round ends where it started.
        if (std::find(met.begin(), met.end(), element) != met.end()) break;
        // Elements are recorded whether or not they have a copy; otherwise a ring of uncopied
        // elements would never end the walk. The search is linear, so the cost grows with the
        // square of the chain's length.
        met.push_back(element);
        if (persistent_object* image = objmap_lookup(copy_map, element)) copies.push_back(image);
    }
    return copies;
}

// Writes both links of each copy, with null at the two ends, so no link a copy held before
// survives. The direction is set by which word is passed as next: the backward chain calls it with
// the two words swapped.
void chain_link(const std::vector<persistent_object*>& copies, std::int32_t next_word,
                std::int32_t previous_word) {
    for (std::size_t at = 0; at < copies.size(); ++at) {
        object_ref_set(copies[at], next_word, at + 1 < copies.size() ? copies[at + 1] : nullptr);
        object_ref_set(copies[at], previous_word, at > 0 ? copies[at - 1] : nullptr);
    }
}

// The walk of the copy's key set for one element of the checked list that has no copy: a copied
// object whose reference values name the element loses the copy of that value's entity.
struct LinkCheck {
    persistent_object* element;   // the uncopied element
    const copy_context* context;  // the copy's maps
};
// Runs once per key of the copy's key set. It returns 0 each time because checked_list_clean takes
// a nonzero walk result as a stopped walk.
std::int32_t copy_link_check(std::uint32_t key, void* user) {
    const auto* check = static_cast<const LinkCheck*>(user);
    persistent_object** nodes = nullptr;
    std::int32_t* values = nullptr;
    std::int32_t count = 0;
    object_reference_values(static_cast<std::int32_t>(key), &nodes, &values, &count);
    for (std::int32_t k = 0; k < count; ++k) {
        if (nodes[k] != check->element) continue;
        // The image has to be read before the entry is removed, as it is still needed for the
        // kernel call. A value listed twice for the same element has no image the second time and
        // is skipped.
        const std::int32_t image = copy_entity_map_lookup(check->context, values[k]);
        if (image == 0) continue;
        (void)intmap_remove(check->context->entities, values[k]);
        (void)kernel_wrapper_086(image);
    }
    // object_reference_values hands both arrays over to this function. The loop above uses only
    // continue, so each path reaches these two calls.
    mem_free(nodes);
    mem_free(values);
    return 0;
}

// Takes entities out of the context's entity map and leaves the source list as it is. Without a
// context or a key set there are no copied objects to search, so nothing happens.
void checked_list_clean(persistent_object* source, const copy_context* context) {
    if (context == nullptr || context->keys == nullptr) return;
    persistent_object* head = object_ref(source, COPY_CHECKED_LIST_WORD);
    // The word is followed as a list only when it holds a list head; an empty word or another kind
    // of object ends the check.
    if (head == nullptr || head->class_id != object_list_head_class()) return;
    for (persistent_object* element = object_ref(head, LIST_HEAD_FIRST); element != nullptr;
         element = object_ref(element, LIST_ELEMENT_NEXT)) {
        persistent_object* payload = object_ref(element, LIST_ELEMENT_PAYLOAD);
        // A payload that was copied keeps its entities. Each one that was not costs a full walk of
        // the key set.
        if (payload == nullptr || objmap_lookup(context->objects, payload) != nullptr) continue;
        LinkCheck check{payload, context};
        if (key_set_walk(context->keys, copy_link_check, &check) != 0)
            report_error(__FILE__, __LINE__, "the copy's key set walk stopped at element %u",
                         object_id(payload));
    }
}

// The copy's list at the word, rebuilt from the source's list through one of the maps.
using list_append_fn = void (*)(persistent_object* source_head, std::uint32_t* cell,
                                persistent_object* map);
// The copy's list is made anew from the source's, so what the cell held beforehand does not
// matter. If the source word is empty or holds no list head, the copy ends with an empty list.
void copy_list_rebuild(persistent_object* source, persistent_object* copy, std::int32_t word,
                       list_append_fn append, persistent_object* map) {
    // The cell is written below through a raw pointer instead of object_ref_set, so the barrier on
    // the copy has to come first.
    object_barrier(copy);
    // The append routines add to whatever list the cell names, so it is zeroed first; otherwise
    // the mapped elements would join the list already there.
    std::uint32_t* cell = &object_words(copy)[word];
    *cell = 0;
    persistent_object* head = object_ref(source, word);
    if (head != nullptr && head->class_id == object_list_head_class()) append(head, cell, map);
}

struct RelinkWalk {
    const copy_context* context;
};
// Goes from a source object's handle to the copy's handle, then to the copied object, and relinks
// that. A key without an image, or an image that resolves to no object, is passed over and the
// walk goes on.
std::int32_t copy_key_relink(std::uint32_t key, void* user) {
    const auto* walk = static_cast<const RelinkWalk*>(user);
    if (walk->context->handles == nullptr) return 0;
    const std::int32_t image =
        intmap_lookup(walk->context->handles, static_cast<std::int32_t>(key));
    persistent_object* copied =
        image == 0 ? nullptr : handle_lookup_or_null(static_cast<std::uint32_t>(image));
    if (copied != nullptr) copy_node_relink(copied, copy_entity_map_lookup, walk->context);
    return 0;
}

}  // namespace

void object_chain_remap_forward(persistent_object* source, persistent_object* copy,
                                std::int32_t word, persistent_object* copy_map) {
    const std::vector<persistent_object*> copies =
        chain_copies(source, word, CHAIN_FIRST_LINK_WORD, copy_map);
    chain_link(copies, CHAIN_FIRST_LINK_WORD, CHAIN_SECOND_LINK_WORD);
    // Only the front's previous link closes the ring; the last element's next link stays null. For
    // copies A, C: A's next is C, C's previous is A, and A's previous is C. A lone element becomes
    // its own previous.
    if (!copies.empty()) object_ref_set(copies.front(), CHAIN_SECOND_LINK_WORD, copies.back());
    object_ref_set(copy, word, copies.empty() ? nullptr : copies.front());
}

void object_chain_remap_backward(persistent_object* source, persistent_object* copy,
                                 std::int32_t word, persistent_object* copy_map) {
    const std::vector<persistent_object*> copies =
        chain_copies(source, word, CHAIN_SECOND_LINK_WORD, copy_map);
    // With the link words swapped, the copy's word still names the first element reached from the
    // source's word, and both outer links stay null.
    chain_link(copies, CHAIN_SECOND_LINK_WORD, CHAIN_FIRST_LINK_WORD);
    object_ref_set(copy, word, copies.empty() ? nullptr : copies.front());
}

// The entity a copied node stands for is the copy's image of the source's entity; a node whose
// entity was not copied keeps none.
void copy_node_relink(persistent_object* copy, copy_entity_lookup_fn lookup,
                      const copy_context* context) {
    if (copy == nullptr || class_is_a(copy->class_id, model_node_class()) == 0) return;
    // The entity is read from the copy, which must still hold the source's value. With 40 mapped
    // to 72, the first call stores 72; a second call would look up 72 as if it were a source
    // entity, so relink each copy once.
    const auto entity = static_cast<std::int32_t>(object_word(copy, MODEL_NODE_ENTITY));
    if (entity == 0) return;
    object_word_set(copy, MODEL_NODE_ENTITY, static_cast<std::uint32_t>(lookup(context, entity)));
}

void definition_copy_remap_lists(persistent_object* source, persistent_object* copy,
                                 persistent_object* copy_map) {
    if (!copy_callback_named(copy, COPY_REMAP_LISTS_NAME)) return;
    const copy_context* context = copy_context_of(copy_map);
    object_chain_remap_forward(source, copy, COPY_CHAIN_FORWARD_WORD, copy_map);
    for (const std::int32_t word : COPY_CHAIN_BACKWARD_WORDS)
        object_chain_remap_backward(source, copy, word, copy_map);
    // This must precede the value lists and the relinking below: both read the entity map, and
    // entries removed here would otherwise still be placed in the copy.
    checked_list_clean(source, context);
    for (const std::int32_t word : COPY_LIST_OBJECT_WORDS)
        copy_list_rebuild(source, copy, word, slot_lists_append_mapped, copy_map);
    // With no context the handle map is null, and the append then adds nothing, so these lists end
    // empty instead of keeping the source's handles. The value lists behave the same way.
    for (const std::int32_t word : COPY_LIST_HANDLE_WORDS)
        copy_list_rebuild(source, copy, word, slot_handle_lists_append_mapped,
                          context == nullptr ? nullptr : context->handles);
    for (const std::int32_t word : COPY_LIST_VALUE_WORDS)
        copy_list_rebuild(source, copy, word, slot_value_lists_append_mapped,
                          context == nullptr ? nullptr : context->entities);
    // Carried over without a map, unlike the other words handled here.
    object_word_set(copy, COPY_KEPT_WORD, object_word(source, COPY_KEPT_WORD));
    // Only the relinking needs the key set, so this test stands after the lists: a copy without
    // one still gets its chains and lists rebuilt.
    if (context == nullptr || context->keys == nullptr) return;
    RelinkWalk walk{context};
    if (key_set_walk(context->keys, copy_key_relink, &walk) != 0)
        report_error(__FILE__, __LINE__, "the relinking of copy %u stopped", object_id(copy));
}

void model_copy_current_map(persistent_object* source, persistent_object* copy,
                            persistent_object* copy_map) {
    const class_id models = model_record_class();
    if (copy == nullptr || source == nullptr || class_is_a(copy->class_id, models) == 0) return;
    persistent_object* current = object_ref(source, MODEL_RECORD_CURRENT_OBJECT);
    persistent_object* image = current == nullptr ? nullptr : objmap_lookup(copy_map, current);
    // When the source has no current object, or it was not copied, the copy falls back on the
    // object its own slot names. If that is empty too, null is passed on as the current object.
    if (image == nullptr) image = object_ref(copy, MODEL_RECORD_NUMBERED);
    model_current_set(copy, image);
}

// Does not consult the bindings: the source's class qualifies by defining the attribute. The slot
// found in the source's class is used for the copy as well, so both need the same layout.
void definition_copy_remap_by_class(persistent_object* source, persistent_object* copy,
                                    persistent_object* copy_map) {
    if (source == nullptr || copy == nullptr) return;
    const attr_key key = attr_key_by_name(source->class_id, DEFINITION_LINKS_ATTRIBUTE_NAME);
    if (key == ATTR_KEY_NONE) return;
    const std::int32_t slot = attr_key_word(source->class_id, key);
    if (slot < 0) return;
    definition_slots_remap(source, copy, 1, &slot, nullptr, copy_map);
}

void definition_copy_remap_a(persistent_object* source, persistent_object* copy,
                             persistent_object* copy_map) {
    copy_lists_remap(source, copy, COPY_REMAP_A_NAME, {0, 1}, copy_map);
}
void definition_copy_remap_b(persistent_object* source, persistent_object* copy,
                             persistent_object* copy_map) {
    copy_lists_remap(source, copy, COPY_REMAP_B_NAME, {11}, copy_map);
}
void definition_copy_remap_c(persistent_object* source, persistent_object* copy,
                             persistent_object* copy_map) {
    copy_lists_remap(source, copy, COPY_REMAP_C_NAME, {8, 9}, copy_map);
}
void definition_copy_remap_d(persistent_object* source, persistent_object* copy,
                             persistent_object* copy_map) {
    copy_lists_remap(source, copy, COPY_REMAP_D_NAME, {14, 15}, copy_map);
}

void definition_copy_remap_node(persistent_object* source, persistent_object* copy,
                                persistent_object* copy_map) {
    if (!copy_callback_named(copy, COPY_REMAP_NODE_NAME)) return;
    definition_slots_remap(source, copy, static_cast<std::int32_t>(std::size(COPY_NODE_LIST_WORDS)),
                           COPY_NODE_LIST_WORDS, nullptr, copy_map);
    // The owner is read from the copy, and the entity word is mapped only if that owner is a model
    // node.
    definition_slot_clear(copy, COPY_NODE_ENTITY_WORD, object_ref(copy, COPY_NODE_OWNER_WORD),
                          copy_map);
}

void link_copy_remap(persistent_object* source, persistent_object* copy,
                     persistent_object* copy_map) {
    if (source == nullptr || copy == nullptr ||
        class_is_a(copy->class_id, link_one_ended_class()) == 0)
        return;
    const copy_context* context = copy_context_of(copy_map);
    // A zero mirror or reference in the source leaves the copy's own slot unwritten. A nonzero one
    // is replaced by its image, and a reference without a context or handle map becomes 0, so the
    // copy does not keep pointing at the source's object.
    const std::uint32_t mirror = node_entity_slot_get(source);
    if (mirror != 0)
        node_entity_slot_set(copy, static_cast<std::uint32_t>(copy_entity_map_lookup(
                                       context, static_cast<std::int32_t>(mirror))));
    const kernel_tag reference = node_reference_get(source);
    if (reference != 0)
        node_reference_set(copy, context == nullptr || context->handles == nullptr
                                     ? 0
                                     : intmap_lookup(context->handles, reference));
    // The link joins the set last, once its mirror and reference have been mapped.
    link_set_a_add(copy);
}

void copy_callbacks_register() {
    handler_register_b(COPY_REMAP_LISTS_NAME, definition_copy_remap_lists);
    handler_register_b(COPY_REMAP_BY_CLASS_NAME, definition_copy_remap_by_class);
    handler_register_b(COPY_REMAP_A_NAME, definition_copy_remap_a);
    handler_register_b(COPY_REMAP_B_NAME, definition_copy_remap_b);
    handler_register_b(COPY_REMAP_C_NAME, definition_copy_remap_c);
    handler_register_b(COPY_REMAP_D_NAME, definition_copy_remap_d);
    handler_register_b(COPY_REMAP_NODE_NAME, definition_copy_remap_node);
}

void copy_callbacks_register_b() {
    handler_register_c(COPY_CURRENT_MAP_NAME, model_copy_current_map);
    handler_register_c(COPY_LINK_REMAP_NAME, link_copy_remap);
}

void copy_callback_bind(class_id cls, const char* name) {
    const auto named = [name](const NamedDefinitionCallback& callback) {
        // The null test comes first because strcmp needs a real string; a null name matches no row
        // and goes to the report.
        return name != nullptr && std::strcmp(callback.name, name) == 0;
    };
    if (std::find_if(std::begin(definition_callbacks), std::end(definition_callbacks), named) ==
        std::end(definition_callbacks))
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "no definition copy callback is named %s", name == nullptr ? "" : name);
    // Only the pointer is stored, so the string must outlive the bindings; the name constants of
    // the header do.
    definition_copies_state().bound.push_back({cls, name});
}
