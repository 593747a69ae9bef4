// The deferred references of the stored-record conversion and their resolution once the stream is
// read, the typed setting of converted attributes, the kernel index, the discard of a model whose
// conversion failed, and the classes of the converted items.
#include <cstring>
#include <string>
#include <vector>

#include "model/features/placements.h"
#include "model/nodes/nodes.h"
#include "model/nodes/relation_texts.h"
#include "objdb/model_records.h"
#include "objdb/startup.h"
#include "objdb/object_lists.h"
#include "objdb/stored_records.h"
#include "objdb/stored_records_inner.h"
#include "runtime/log.h"
#include "runtime/report.h"

using namespace stored_inner;

namespace {

// ---- Lookups in the tables; a missing entry is data that do not fit. An object discarded with
// its model (a failed conversion of the model part) is null: what refers to it gets nothing.
persistent_object* stored_object_of(std::int32_t stored_id) {
    const auto& table = stored_state().objects;
    const auto found = table.find(stored_id);
    // The lookup relies on misfit not returning, because `found` is dereferenced straight after
    // it. The lookups below are built the same way.
    if (found == table.end()) misfit("a reference to no converted object", stored_id);
    return object_at_checked(found->second);
}

// Expressions have a table of their own. The kind of the reference, not the id, decides whether
// this lookup or stored_object_of is used, so an id deferred under the wrong kind misfits or finds
// another object.
persistent_object* stored_expression_of(std::int32_t stored_id) {
    const auto& table = stored_state().expressions;
    const auto found = table.find(stored_id);
    if (found == table.end()) misfit("a reference to no converted expression", stored_id);
    return object_at_checked(found->second);
}

// The index is empty after stored_kernel_index_build, so a tag reference misfits here unless its
// entity has been entered before the references are resolved.
std::int32_t stored_kernel_tag_of(std::int32_t stored_id) {
    const auto& index = stored_state().kernel_index;
    const auto found = index.find(stored_id);
    if (found == index.end()) misfit("a reference to no kernel entity", stored_id);
    return found->second;
}

// Returns a reference into the table of the part (0 for the model, 1 for the nodes), so it holds
// only while that entry stays. The callers pass its c_str() on within the same expression.
const std::string& stored_text_of(std::int32_t part, std::int32_t stored_id) {
    const auto& texts = stored_state().parts[part].texts;
    const auto found = texts.find(stored_id);
    if (found == texts.end()) misfit("a reference to no text", stored_id);
    return found->second;
}

// The values of the cells of a list, in order. A list whose cells come back to one already
// walked, or name a cell that does not exist, is data that do not fit.
std::vector<std::int32_t> stored_list_values(std::int32_t part, std::int32_t head_id) {
    const StoredPartTables& tables = stored_state().parts[part];
    const auto head = tables.heads.find(head_id);
    if (head == tables.heads.end()) misfit("a reference to no list", head_id);
    std::vector<std::int32_t> values;
    // A cell holds a value and the id of the next cell, and 0 or -1 ends the chain. With a head at
    // cell 5 = (12, 8) and cell 8 = (14, 0) the result is 12, 14. A head of 0 or -1 is an empty
    // list, not an error.
    for (std::int32_t cell = head->second; cell != 0 && cell != -1;) {
        const auto found = tables.cells.find(cell);
        if (found == tables.cells.end()) misfit("a list cell that does not exist", cell);
        // A chain without repeats has at most as many cells as the table. In a table of 3 cells, a
        // fourth live cell after 3 values must be one already walked.
        if (values.size() >= tables.cells.size()) misfit("a list that runs in a circle", head_id);
        values.push_back(found->second.first);
        cell = found->second.second;
    }
    return values;
}

// ---- Writing a resolved value into its slot.
void stored_slot_word_write(const StoredReference& ref, persistent_object* object,
                            std::uint32_t value) {
    // An index of -1 means the slot itself. Slot 10 with index 2 gives word 12, and slot 10 with
    // index -1 gives word 10.
    const std::int32_t word = ref.slot + (ref.index > 0 ? ref.index : 0);
    // Slot and index come from stored data, so the word is checked against the object's real size
    // before anything is written.
    if (word < 0 || word >= static_cast<std::int32_t>(object->word_count))
        misfit("a reference outside its object", ref.stored_id);
    object_word_set(object, word, value);
}

// The slot number alone selects the target: below ATTR_KEY_FIRST it is a word of the object, from
// there on it is an attribute key. For an attribute, an index of 0 or more selects one list
// element and a negative one the scalar. Words and list elements take the object's id, the scalar
// setter takes the object.
void stored_slot_object_write(const StoredReference& ref, persistent_object* object,
                              persistent_object* value) {
    if (ref.slot < ATTR_KEY_FIRST) return stored_slot_word_write(ref, object, object_id(value));
    if (ref.index >= 0) return attr_list_set(object, ref.slot, ref.index, object_id(value));
    attr_object_set(object, ref.slot, value);
}

// Chooses its target just as stored_slot_object_write does, but a handle is stored in place of an
// id. The two are not interchangeable, so the kind of the reference must match what readers of the
// slot expect.
void stored_slot_handle_write(const StoredReference& ref, persistent_object* object,
                              std::uint32_t handle) {
    if (ref.slot < ATTR_KEY_FIRST) return stored_slot_word_write(ref, object, handle);
    if (ref.index >= 0) return attr_list_set(object, ref.slot, ref.index, handle);
    attr_handle_set(object, ref.slot, handle);
}

void stored_slot_text_write(const StoredReference& ref, persistent_object* object,
                            const char* text) {
    // This special slot has to be tested before the word range, since it names neither a word nor
    // an attribute. The text becomes the node's type name.
    if (ref.slot == STORED_SLOT_NODE_NAME) return node_type_name_set(object, text);
    if (ref.slot < ATTR_KEY_FIRST) misfit("a text in a word", ref.stored_id);
    if (ref.index >= 0) return attr_strings_set(object, ref.slot, ref.index, text);
    attr_string_set(object, ref.slot, text);
}

// Gives the index into the tables of the parts. List cells and texts are kept for each part, so a
// list id means something only together with the part that deferred it.
std::int32_t stored_ref_part(const StoredReference& ref) {
    return ref.node_part ? 1 : 0;
}

// Writes one deferred reference into its object. Each kind picks the table that its stored id
// belongs to and the form in which the result is kept. An id that its table lacks ends in misfit,
// while an object discarded with its model yields null.
void stored_ref_resolve(const StoredReference& ref) {
    StoredState& state = stored_state();
    // The reference keeps the id of the object rather than a pointer, so an object deleted since
    // the deferral is noticed here instead of being written to.
    persistent_object* object = object_at_checked(ref.object);
    if (object == nullptr) return;  // discarded with its model
    switch (ref.kind) {
        // Marks write nothing into the object, though the calling loop still counts them as
        // resolved.
        case STORED_NODE_MARK:
        case STORED_EXPRESSION_MARK:
            return;
        // A tag is always written as a word, so the slot of this kind must be a word index and not
        // an attribute key.
        case STORED_KERNEL_TAG:
            return stored_slot_word_write(
                ref, object, static_cast<std::uint32_t>(stored_kernel_tag_of(ref.stored_id)));
        case STORED_OBJECT:
            return stored_slot_object_write(ref, object, stored_object_of(ref.stored_id));
        case STORED_EXPRESSION:
            return stored_slot_object_write(ref, object, stored_expression_of(ref.stored_id));
        case STORED_HANDLE:
            return stored_slot_handle_write(ref, object,
                                            object_to_handle(stored_object_of(ref.stored_id)));
        case STORED_SLOT_HANDLE: {
            // The slot names another link only when the owner's class says its slots do.
            persistent_object* owner = stored_object_of(ref.extra);
            // `extra` holds the stored id of the owner. If the owner was discarded, is no model
            // node, or has property 1 at zero, the word keeps the value it had.
            if (owner == nullptr || class_is_a(owner->class_id, model_node_class()) == 0 ||
                class_prop_get(1, owner) == 0)
                return;
            return stored_slot_word_write(ref, object,
                                          object_to_handle(stored_object_of(ref.stored_id)));
        }
        // A placement is created for each reference, so two references to the same matrix do not
        // share one through this code.
        case STORED_MATRIX: {
            const auto found = state.matrices.find(ref.stored_id);
            if (found == state.matrices.end()) misfit("a reference to no matrix", ref.stored_id);
            return stored_slot_object_write(ref, object,
                                            placement_object_create(found->second.data()));
        }
        case STORED_MODEL_TEXT:
            return stored_slot_text_write(ref, object, stored_text_of(0, ref.stored_id).c_str());
        case STORED_NODE_TEXT:
            return stored_slot_text_write(ref, object, stored_text_of(1, ref.stored_id).c_str());
        // The list kinds all start from cell 0, let the append calls update it, and write the
        // final cell into the word. A stored list without values therefore writes 0.
        case STORED_TAG_LIST: {
            std::uint32_t cell = 0;
            for (const std::int32_t value : stored_list_values(stored_ref_part(ref), ref.stored_id))
                value_list_append(stored_kernel_tag_of(value), &cell);
            return stored_slot_word_write(ref, object, cell);
        }
        case STORED_HANDLE_LIST: {
            std::uint32_t cell = 0;
            // Members discarded with their model are skipped, so the new list can be shorter than
            // the stored one and positions in the two need not agree.
            for (const std::int32_t value : stored_list_values(stored_ref_part(ref), ref.stored_id))
                if (persistent_object* member = stored_object_of(value))
                    handle_list_append(object_to_handle(member), &cell);
            return stored_slot_word_write(ref, object, cell);
        }
        case STORED_OBJECT_LIST: {
            std::uint32_t cell = 0;
            for (const std::int32_t value : stored_list_values(stored_ref_part(ref), ref.stored_id))
                if (persistent_object* member = stored_object_of(value))
                    object_list_append(member, &cell);
            return stored_slot_word_write(ref, object, cell);
        }
        case STORED_LIST_OF_LISTS: {
            std::uint32_t outer = 0;
            // Each value of the outer list is itself the head id of another list in the same part.
            for (const std::int32_t list :
                 stored_list_values(stored_ref_part(ref), ref.stored_id)) {
                std::uint32_t inner = 0;
                for (const std::int32_t value : stored_list_values(stored_ref_part(ref), list))
                    if (persistent_object* member = stored_object_of(value))
                        object_list_append(member, &inner);
                // An inner list left without members is dropped. If the outer list names lists 20
                // and 21 and all objects of 21 were discarded, the result holds one list, so outer
                // positions can shift too.
                if (inner != 0) object_list_append(object_at(inner), &outer);
            }
            return stored_slot_word_write(ref, object, outer);
        }
        case STORED_USER_LIST:
            // The values are ids of link records, not of objects. A record gives the stored id of
            // the user and the kind of use, and the relation is made directly between the nodes,
            // so the slot of the reference is not used.
            for (const std::int32_t value : stored_list_values(1, ref.stored_id)) {
                const auto link = state.user_links.find(value);
                if (link == state.user_links.end()) misfit("a user of no link record", value);
                const std::int32_t kind = link->second.second;
                // Kinds 0 and -1 relate nothing and are passed over before the user is looked up,
                // so their user id need not exist. Kinds 1 to 3 are all related in the same way,
                // and any other value is misfit data.
                if (kind == 0 || kind == -1) continue;
                if (kind < 1 || kind > 3) misfit("a kind of user", value);
                if (persistent_object* user = stored_object_of(link->second.first))
                    node_relate_owner(object, user);
            }
            return;
        case STORED_ARGUMENT_LIST: {
            std::uint32_t cell = 0;
            // Arguments are looked up among the expressions, and their list is built by the
            // expression append rather than the object one. The cells are read from the node part
            // whichever part deferred the reference.
            for (const std::int32_t value : stored_list_values(1, ref.stored_id))
                if (persistent_object* argument = stored_expression_of(value))
                    expression_list_append(argument, &cell);
            return stored_slot_word_write(ref, object, cell);
        }
        default:
            misfit("a kind of reference", ref.stored_id);
    }
}

// The references of the kind, newest first; after a failure only those of the node part.
void stored_refs_resolve_where(bool failed, bool (*wanted)(std::int32_t kind, std::int32_t chosen),
                               std::int32_t chosen) {
    StoredState& state = stored_state();
    // Nothing called from this loop may defer a new reference: push_back could move the vector
    // under the iterator and under the reference being resolved. Entries are not removed either,
    // so a second pass over the same kind would write them again.
    for (auto ref = state.refs.rbegin(); ref != state.refs.rend(); ++ref) {
        if (!wanted(ref->kind, chosen)) continue;
        if (failed && !ref->node_part) continue;
        // After a failure user lists are left out even when they belong to the node part.
        if (ref->kind == STORED_USER_LIST && failed) continue;
        stored_ref_resolve(*ref);
        ++state.report.resolved;
    }
}

// ---- Classes of the converted items.
struct StoredItemClasses {
    // Indexed by kind less 2, for the kinds 2 to 4.
    class_id shapes[3] = {};
    class_id list_item = CLASS_NONE;
    attr_key list_item_name = ATTR_KEY_NONE;
    class_id parameter = CLASS_NONE;
    attr_key parameter_name = ATTR_KEY_NONE;
};
// Filled on demand, each class at its first request. The attribute keys are valid only once their
// class has been requested, which is why the key getters ask for the class first.
constinit StoredItemClasses stored_classes;
// Values held by a shape of kind 2, 3 and 4, in that order.
constexpr std::int32_t STORED_SHAPE_VALUES[3] = {3, 6, 7};
constexpr std::int32_t STORED_LIST_ITEM_WORDS = 4;
constexpr std::int32_t STORED_PARAMETER_WORDS = 6;

// A model-item class whose own words start at `first` (the words between the item's and `first`
// are kept free), found by name when a stored model has defined it already.
class_id stored_item_class(const char* name, std::int32_t first, std::int32_t own,
                           const char* key_name, attr_key* key_out) {
    class_id cls = class_by_name(name);
    if (cls == CLASS_NONE) {
        const class_id item = model_item_class();
        // The class is given only the words it adds to the item class. If an item has 20 words,
        // `first` is 24 and `own` is 6, then 10 words are added: 20 to 23 stay free and 24 to 29
        // are the class's own.
        cls = class_define(name, item, first + own - class_word_count(item));
        (void)attr_define(cls, key_name, ATTR_TEXT, ATTR_SCALAR, CLASS_NONE, 0);
    }
    *key_out = attr_key_by_name(cls, key_name);
    return cls;
}

}  // namespace

// ---- Deferred references
// ------------------------------------------------------------------------------
void stored_defer(persistent_object* object, std::int32_t slot, std::int32_t kind,
                  std::int32_t stored_id, std::int32_t index, std::int32_t extra) {
    // An id of 0 refers to nothing, and a kind of 0 or STORED_PLAIN is no reference. Both are
    // dropped before the kind is checked, so the slot keeps its present value.
    if (kind == 0 || kind == STORED_PLAIN || stored_id == 0) return;
    if (kind < 0 || kind > STORED_DEFERRED_KIND_LAST) misfit("a kind of reference", stored_id);
    StoredState& state = stored_state();
    // The part is taken from the state at this moment, so state.node_part must be right for the
    // record being read. It later selects the list tables and decides whether the reference
    // survives a failed model part.
    state.refs.push_back({object_id(object), slot, kind, stored_id, index, extra, state.node_part});
}

// Any kind but STORED_PLAIN waits for resolution, with no index. A plain value goes at once to an
// attribute as a scalar, or straight into a word of the object.
void stored_value_set(persistent_object* object, std::int32_t slot, std::int32_t value,
                      std::int32_t kind) {
    if (kind != STORED_PLAIN) return stored_defer(object, slot, kind, value, -1, 0);
    if (slot >= ATTR_KEY_FIRST) return attribute_set_typed(object, slot, &value, 0, kind);
    object_word_set(object, slot, static_cast<std::uint32_t>(value));
}

// A count of 0 sets a scalar from one value, and a count of n sets elements 0 to n - 1. The caller
// must supply as many value words as the attribute's type needs, which for doubles is twice the
// number of elements.
void attribute_set_typed(persistent_object* object, std::int32_t slot, const std::int32_t* values,
                         std::int32_t count, std::int32_t deferred_kind) {
    if (count < 0) misfit("a count of values", count);
    const std::int32_t elements = count == 0 ? 1 : count;
    if (slot < ATTR_KEY_FIRST) {
        // A word of the object: a reference word (or an expression's value) is deferred, any
        // other word takes the value itself.
        for (std::int32_t k = 0; k < elements; ++k) {
            const std::int32_t word = slot + k;
            if (word < 0 || word >= static_cast<std::int32_t>(object->word_count))
                misfit("a value outside its object", values[k]);
            // The word kinds declared for the class decide this, so a class must have its
            // reference words marked before its records are converted. A reference word whose kind
            // is plain stays unwritten, because stored_defer drops it.
            const bool reference = deferred_kind == STORED_EXPRESSION ||
                                   class_word_kind(object->class_id, word) != WORD_DATA;
            if (reference)
                stored_defer(object, word, deferred_kind, values[k], -1, 0);
            else
                object_word_set(object, word, static_cast<std::uint32_t>(values[k]));
        }
        return;
    }
    const std::int32_t type = attr_value_type(object->class_id, slot);
    // A double takes two value words, every other type one.
    const std::int32_t step = type == ATTR_DOUBLE ? 2 : 1;
    for (std::int32_t k = 0; k < elements; ++k) {
        // For doubles, element 2 starts at value word 4 and takes words 4 and 5. For the other
        // types it is word 2.
        const std::int32_t* word = values + k * step;
        const std::int32_t value = *word;
        // An index of -1 tells the setters and the deferral that the attribute is a scalar. A
        // count of 1 is still an array, with index 0.
        const std::int32_t index = count == 0 ? -1 : k;
        switch (type) {
            case ATTR_BOOLEAN:
            case ATTR_BYTE:
            case ATTR_SHORT:
            case ATTR_INT: {
                // The value is narrowed to its type before it is stored: a boolean 5 becomes 1, a
                // byte 511 becomes 255, and a short 40000 becomes -25536.
                std::int32_t stored = value;
                if (type == ATTR_BOOLEAN) stored = value != 0 ? 1 : 0;
                if (type == ATTR_BYTE) stored = value & 0xff;
                if (type == ATTR_SHORT) stored = static_cast<std::int16_t>(value & 0xffff);
                if (index < 0)
                    attr_int_set(object, slot, stored);
                else
                    attr_array_set(object, slot, index, 1, &stored);
                break;
            }
            case ATTR_OBJECT:
            case ATTR_HANDLE:
            case ATTR_OBJECT_B:
            case ATTR_OBJECT_C:
            case ATTR_TEXT:
                // The value is a stored id here, not the content. It is kept with its element
                // index until the tables are complete, and deferred_kind must name the table it
                // belongs to.
                stored_defer(object, slot, deferred_kind, value, index, 0);
                break;
            case ATTR_FLOAT:
            case ATTR_DOUBLE: {
                double stored = 0.0;
                if (type == ATTR_DOUBLE) {
                    // The value words carry the bits of the number, so they are copied and not
                    // converted. The copy also avoids reading a double through a pointer that is
                    // aligned only for 32-bit words.
                    std::memcpy(&stored, word, sizeof stored);
                } else {
                    float single = 0.0F;
                    std::memcpy(&single, word, sizeof single);
                    stored = static_cast<double>(single);
                }
                // The setter works on ranges of elements, so a scalar is written as element 0.
                attr_doubles_set(object, slot, index < 0 ? 0 : index, 1, &stored);
                break;
            }
            default:
                misfit("a value type", value);
        }
    }
}

// The lambda captures nothing, so that it converts to a plain function pointer. The kind therefore
// travels as the separate `chosen` argument.
void stored_refs_resolve_kind(std::int32_t kind, bool failed) {
    stored_refs_resolve_where(
        failed, [](std::int32_t each, std::int32_t chosen) { return each == chosen; }, kind);
}

// Takes every kind but the three named here, which are reached only through
// stored_refs_resolve_kind. Since resolved references stay in the list, resolving another kind on
// its own as well would resolve it twice.
void stored_refs_resolve_rest(bool failed) {
    stored_refs_resolve_where(
        failed,
        [](std::int32_t each, std::int32_t) {
            return each != STORED_HANDLE && each != STORED_SLOT_HANDLE &&
                   each != STORED_EXPRESSION_MARK;
        },
        0);
}

// ---- The kernel index
// ---------------------------------------------------------------------------------- The bodies of
// this release keep no stored ids on their entities (their stored form is the kernel's own), so the
// index starts empty with room for the count; a reader that knows the entities of an older body
// enters them (stored_kernel_index_enter).
void stored_kernel_index_build(std::int32_t, std::int32_t count) {
    StoredState& state = stored_state();
    // Entries of an earlier stream are dropped, so entities must be entered after this call, not
    // before it.
    state.kernel_index.clear();
    state.kernel_index.reserve(static_cast<std::size_t>(count));
}

// ---- The discard of a model
// ------------------------------------------------------------------------------
void stored_model_discard(std::int32_t notice, persistent_object* model) {
    // The message is printed even when there is no model to drop. A nonzero notice selects the
    // text for records that hold no items.
    msg_printf("%s\n", notice != 0 ? "The stored records hold no items: the model part is dropped"
                                   : "The stored records could not be converted: the model part "
                                     "is dropped");
    if (model == nullptr) return;
    // The objects are collected first and deleted last, because the links that lead from one to
    // the next lie inside the objects themselves.
    std::vector<persistent_object*> doomed;
    // Bounds the walks, so that a chain running in a circle still ends. With 10 converted objects
    // the limit is 11, and the node walk stops after at most 12 nodes.
    const std::uint32_t limit = static_cast<std::uint32_t>(stored_state().objects.size()) + 1;
    for (persistent_object* node = object_ref(model, MODEL_RECORD_FIRST_NODE);
         node != nullptr && doomed.size() <= limit; node = object_ref(node, MODEL_NODE_NEXT))
        doomed.push_back(node);
    for (const std::int32_t chain : {MODEL_RECORD_ITEMS, MODEL_RECORD_NUMBERED})
        for (persistent_object* item = object_ref(model, chain); item != nullptr;
             item = object_ref(item, ITEM_NEXT)) {
            doomed.push_back(item);
            // With a limit of 11 this stops once more than 108 objects are collected. The break
            // leaves only the current chain, so the other chain may still add an item before it
            // stops as well.
            if (doomed.size() > 4 * limit + 64) break;
        }
    // The model itself is kept, so its words must let go of the chains and lists before the
    // objects behind them are deleted.
    for (const std::int32_t word :
         {MODEL_RECORD_ITEMS, MODEL_RECORD_NUMBERED, MODEL_RECORD_CURRENT_OBJECT,
          MODEL_RECORD_REPLACED_TAGS, MODEL_RECORD_REPLACEMENTS, MODEL_RECORD_ONE_ENDED,
          MODEL_RECORD_TWO_ENDED, MODEL_RECORD_OBJECTS_C, MODEL_RECORD_HANDLES_D,
          MODEL_RECORD_OBJECTS_E, MODEL_RECORD_FIRST_NODE, MODEL_RECORD_OBJECTS_F})
        object_word_set(model, word, 0);
    // An object can have been collected twice, or have gone along with one deleted earlier, so
    // validity is asked immediately before each deletion.
    for (persistent_object* object : doomed)
        if (object_is_valid(object) != 0) object_delete(object);
}

// ---- Classes
// -------------------------------------------------------------------------------------------
class_id stored_shape_class(std::int32_t kind) {
    // The kind must be 2, 3 or 4, the range that the array covers. Binding a reference lets the
    // assignments below fill the cache.
    class_id& cls = stored_classes.shapes[kind - 2];
    if (cls != CLASS_NONE) return cls;
    // Kind 3 gives "stored_relation_shape_3". The name is how a class that is already defined is
    // found again, so changing it would separate the two.
    const std::string name = "stored_relation_shape_" + std::to_string(kind);
    cls = class_by_name(name.c_str());
    if (cls == CLASS_NONE)
        cls = class_define(name.c_str(), CLASS_NONE, 2 * stored_shape_values(kind));
    return cls;
}

// Takes the same kinds 2 to 4 as stored_shape_class, which derives the size of the class from this
// count.
std::int32_t stored_shape_values(std::int32_t kind) {
    return STORED_SHAPE_VALUES[kind - 2];
}

class_id stored_list_item_class() {
    StoredItemClasses& classes = stored_classes;
    if (classes.list_item == CLASS_NONE) {
        classes.list_item =
            stored_item_class("stored_list_item", class_word_count(model_item_class()),
                              STORED_LIST_ITEM_WORDS, "stored_item_name", &classes.list_item_name);
        const std::int32_t first = stored_list_item_first_word();
        // The first and the last of the four own words hold references. With an item class of 20
        // words these are words 20 and 23. attribute_set_typed reads these marks to tell an id to
        // defer from a plain number.
        class_word_kinds_set(classes.list_item, first, 1, WORD_REF);
        class_word_kinds_set(classes.list_item, first + 3, 1, WORD_REF);
    }
    return classes.list_item;
}
attr_key stored_list_item_name_key() {
    (void)stored_list_item_class();
    return stored_classes.list_item_name;
}
// The own words follow directly on those of the item class, so this position moves if that class
// grows. It asks only for the item class, which lets stored_list_item_class use it while defining
// its own.
std::int32_t stored_list_item_first_word() {
    return class_word_count(model_item_class());
}

class_id stored_parameter_node_class() {
    StoredItemClasses& classes = stored_classes;
    if (classes.parameter == CLASS_NONE) {
        classes.parameter =
            stored_item_class("stored_parameter_node", stored_parameter_first_word(),
                              STORED_PARAMETER_WORDS, "stored_type_name", &classes.parameter_name);
        // The definition word lies just before the six own words and is marked as owned, unlike
        // the plain reference marked next, which is the last of the six.
        class_word_kinds_set(classes.parameter, PARAMETER_NODE_DEFINITION, 1, WORD_OWNED);
        class_word_kinds_set(classes.parameter, stored_parameter_first_word() + 5, 1, WORD_REF);
    }
    return classes.parameter;
}
attr_key stored_parameter_name_key() {
    (void)stored_parameter_node_class();
    return stored_classes.parameter_name;
}
// The position is tied to the definition word and not to the size of the item class, so any words
// between the item's and this one stay free.
std::int32_t stored_parameter_first_word() {
    return PARAMETER_NODE_DEFINITION + 1;
}
