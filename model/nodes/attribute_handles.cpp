// The handles kept in the node layer's kernel attributes, remapped between store handles (while
// the model is loaded) and entry words (in saved kernel data), and the model layer's small walks
// and accessors.
#include "model/nodes/attribute_handles.h"

#include <vector>

#include "entitydb/handle_text.h"
#include "entitydb/handles.h"
#include "entitydb/session.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/node_order.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"

namespace {

struct LengthUnits {
    double unit = 1.0;    // the model length unit
    double second = 1.0;  // the second unit word
};
// One instance serves the whole process. Both units start at 1.0 at compile time, so code that
// runs during static initialisation already reads a valid value.
constinit LengthUnits length_units;

constexpr std::int32_t HANDLE_WORD_16 = 16;
// The attributes of a body that hold one object each, and the one of its attribute objects.
constexpr std::int32_t BODY_HANDLE_ATTRIBUTES[] = {16, 17, 18};
// The property of a node's class that keeps its slots as handles.
constexpr std::int32_t PROPERTY_SLOTS_ARE_HANDLES = 1;
constexpr std::uint32_t NO_ENTRY_WORD = 0xFFFFFFFFu;  // -1: the handle 0

// The result of check_kernel_status is discarded, so when that call returns, the caller simply
// carries on after a nonzero status.
void status_checked(std::int32_t status) {
    if (status != 0) (void)check_kernel_status(&status);
}

// The single value of the attribute on the entity through the map: dropped and written again;
// nothing when the entity has none.
void single_value_remap(kernel_tag entity, std::int32_t entry, persistent_object* object,
                        attr_handle_map map, void* user) {
    const std::int32_t definition = node_attribute_definition(entry);
    std::int32_t value = 0, count = 0, error = 0;
    node_attr_get_int_raw(entity, definition, &value, &count, &error);
    // This return comes before the drop, so an entity without the attribute is left untouched and
    // never gains one.
    if (error == NODE_ATTRIBUTE_MISSING || count == 0) return;
    std::int32_t status = 0;
    // The drop comes first because a set does not replace what is there: link_records_remap gets
    // one instance per record by calling the same set repeatedly after a single drop.
    node_attribute_drop(entity, definition, &status);
    status_checked(status);
    // A result of 0 is written back like any other value, whereas a link record that maps to 0 is
    // dropped. With handle_to_entry_word a stored 0 becomes -1, and entry_word_to_handle_checked
    // turns that -1 into 0 again.
    const auto mapped =
        static_cast<std::int32_t>(map(static_cast<std::uint32_t>(value), object, user));
    node_attr_set_raw(entity, definition, &mapped, 1, &error);
}

// Whether the node a link record names keeps its slots as handles.
bool slots_are_handles(std::uint32_t node_handle) {
    // A handle that names no object counts as a node without handle slots, so its slot is then
    // kept as a plain number.
    const persistent_object* node = handle_lookup_or_null(node_handle);
    return node != nullptr && class_prop_get(PROPERTY_SLOTS_ARE_HANDLES, node) != 0;
}

// The link records of a face: every instance read and dropped, the surviving ones written back.
void link_records_remap(kernel_tag face, kernel_tag body, persistent_object* object,
                        attr_handle_map map2, std::int32_t flag, void* user) {
    const std::int32_t definition = node_attribute_definition(NODE_ATTRIBUTE_LINK);
    std::int32_t* values = nullptr;
    std::int32_t instances = 0, per_instance = 0, error = 0;
    node_attr_get_all_raw(face, definition, &values, &instances, &per_instance, &error);
    if (instances == 0) {
        mem_free(values);
        return;
    }
    // The instances lie end to end in one array. They are copied so that the kernel's buffer can
    // be released before the maps and the reports run.
    const std::vector<std::int32_t> records(values, values + instances * per_instance);
    mem_free(values);
    std::int32_t status = 0;
    // This removes all instances at once. From here on the records exist only in the local copy,
    // and each one has to be set again below to survive.
    node_attribute_drop(face, definition, &status);
    status_checked(status);
    for (std::int32_t k = 0; k < instances; ++k) {
        // Record k starts at k * per_instance, node first and slot second: with two values per
        // instance, the record at k = 2 has its node at index 4 and its slot at index 5.
        const auto node =
            static_cast<std::uint32_t>(records[static_cast<std::size_t>(k * per_instance)]);
        const auto slot =
            static_cast<std::uint32_t>(records[static_cast<std::size_t>(k * per_instance + 1)]);
        const std::uint32_t mapped_node = map2(node, object, user);
        const auto dropped = [&](const char* what, std::uint32_t value) {
            report_warning(__FILE__, __LINE__,
                           "link record %d of face %d of body %d: %s %u of object %u has no "
                           "counterpart; the record is dropped",
                           k + 1, face, body, what, value, object_id(object));
        };
        // The slot is not looked at for a record whose node is gone. Only this record is lost, and
        // the remaining ones are still processed.
        if (mapped_node == 0) {
            dropped("node", node);
            continue;
        }
        // A slot that is not a handle goes through unchanged; only nodes whose class keeps slots
        // as handles have it mapped.
        std::uint32_t mapped_slot = slot;
        // The class can only be asked through a live handle. With a nonzero flag the stored values
        // are handles, so the old node is looked up; with flag 0 they are words, and only the
        // mapped node is a handle. The wrong flag would look up a word as if it were a handle.
        if (slots_are_handles(flag != 0 ? node : mapped_node)) {
            mapped_slot = map2(slot, object, user);
            if (mapped_slot == 0) {
                dropped("slot", slot);
                continue;
            }
        }
        const std::int32_t record[2] = {static_cast<std::int32_t>(mapped_node),
                                        static_cast<std::int32_t>(mapped_slot)};
        node_attr_set_raw(face, definition, record, 2, &error);
    }
}

}  // namespace

// ---- Walks and accessors ------------------------------------------------------------------------

std::uint32_t handle_word16_get(std::uint32_t handle) {
    return object_word(handle_to_object(handle), HANDLE_WORD_16);
}

persistent_object* handle_to_node_or_null(std::uint32_t handle) {
    return handle == 0 ? nullptr : handle_to_object(handle);
}

// Handle 0 means no object and passes silently; a nonzero handle that resolves to nothing is
// reported as an error.
persistent_object* model_handle_object_checked(std::uint32_t handle) {
    if (handle == 0) return nullptr;
    persistent_object* object = handle_to_object(handle);
    if (object == nullptr)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE, "handle %u names no object",
                          handle);
    return object;
}

std::uint32_t model_object_handle_or_null(persistent_object* object) {
    return object == nullptr ? 0 : object_to_handle(object);
}

void length_unit_set(double value) {
    // Only negative values are reported; 0 is accepted. The test stands before the store.
    if (value < 0.0)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE, "a length unit of %g", value);
    length_units.unit = value;
}
double length_unit_get() {
    return length_units.unit;
}
double length_unit_get2() {
    return length_units.second;
}
// The factor comes from the container that is current at the moment of the call, so the result can
// change without a call of length_unit_set. A unit of 2.0 and a factor of 0.5 give 1.0.
double length_unit_scale() {
    return length_units.unit * unit_factor(entity_unit_kind(current_container()));
}

// ---- Handle remapping ---------------------------------------------------------------------------

namespace {

// The bodies of a model's kernel data: the bodies of a tag list (as a restore reads them), or
// the bodies of one entity.
std::vector<kernel_tag> kernel_data_bodies(kernel_tag data) {
    std::vector<kernel_tag> bodies;
    std::int32_t kind = 0;
    // The kind is read only when the class query succeeded; data that is no tag list is treated as
    // a single entity further down.
    if (kernel_entity_class(data, &kind) == 0 && kind == KERNEL_LIST_TAGS) {
        std::int32_t count = 0, error = 0;
        kernel_list_length(&data, &count, &error);
        if (error != 0) (void)check_kernel_status(&error);
        std::vector<kernel_tag> members(static_cast<std::size_t>(count));
        // List positions count from 1, and the call takes its first position and count by address.
        // An empty list skips the fetch.
        const std::int32_t first = 1;
        if (count > 0) kernel_list_tags_get(&data, &first, &count, members.data(), &error);
        if (error != 0) (void)check_kernel_status(&error);
        // List members that are not bodies, or whose class cannot be read, are passed over without
        // a report.
        for (const kernel_tag member : members)
            if (kernel_entity_class(member, &kind) == 0 && kind == KERNEL_BODY)
                bodies.push_back(member);
        return bodies;
    }
    std::int32_t* array = nullptr;
    std::int32_t count = 0;
    kernel_entity_list_to_array(data, KERNEL_BODY, &array, &count);
    // The bodies are copied into the vector so that the kernel's array can be freed here and the
    // caller owns nothing that needs releasing.
    bodies.assign(array, array + count);
    mem_free(array);
    return bodies;
}

}  // namespace

// `map` serves the attributes with a single value and `map2` the link records, so a caller can
// treat an unresolved value as an error in one and as a dropped record in the other. A nonzero
// flag says that the stored values are handles before the remap. The bodies are collected before
// the first attribute changes.
void kernel_attr_handles_remap(kernel_tag list, persistent_object* object, attr_handle_map map,
                               attr_handle_map map2, std::int32_t flag, void* user) {
    for (const kernel_tag body : kernel_data_bodies(list))
        kernel_entity_handles_remap(body, object, map, map2, flag, user);
}

// Works in three steps: the body's own single values, the identity value on each of its attribute
// objects, then the link records of its faces. The first two go through `map`, the last through
// `map2`.
void kernel_entity_handles_remap(kernel_tag body, persistent_object* object, attr_handle_map map,
                                 attr_handle_map map2, std::int32_t flag, void* user) {
    for (const std::int32_t entry : BODY_HANDLE_ATTRIBUTES)
        single_value_remap(body, entry, object, map, user);
    std::int32_t count = 0;
    kernel_tag* attributes = nullptr;
    status_checked(kernel_entity_attribs_all(body, &count, &attributes));
    // The tags are copied and the array freed before any value is dropped and rewritten; `count`
    // is then free to be reused for the faces.
    const std::vector<kernel_tag> owned(attributes, attributes + count);
    mem_free(attributes);
    for (const kernel_tag attribute : owned)
        single_value_remap(attribute, NODE_ATTRIBUTE_IDENTITY_NODE, object, map, user);
    kernel_tag* faces = nullptr;
    status_checked(kernel_entity_items_b(body, &count, &faces));
    const std::vector<kernel_tag> related(faces, faces + count);
    mem_free(faces);
    for (const kernel_tag face : related) link_records_remap(face, body, object, map2, flag, user);
}

// The flag is 1 because the attributes still hold handles. Both maps are the same, and handle 0
// becomes -1 rather than 0, so a link record with a 0 in it is not dropped on the way out.
void kernel_attr_handles_to_words(std::uint32_t handle, kernel_tag list, std::int32_t) {
    kernel_attr_handles_remap(list, handle_to_object(handle), handle_to_entry_word,
                              handle_to_entry_word, 1, nullptr);
}

namespace {
// Null until a function is registered; the preparation step is then skipped.
constinit kernel_words_prepare_fn words_prepare = nullptr;
}  // namespace

// There is one place for the hook: a later call replaces the earlier function, and null turns it
// off.
void kernel_words_prepare_set(kernel_words_prepare_fn prepare) {
    words_prepare = prepare;
}

// The hook runs before the first handle is turned into a word, and it alone receives `value`.
void kernel_attr_handles_to_words_with(std::uint32_t handle, kernel_tag list, std::int32_t value) {
    if (words_prepare != nullptr) words_prepare(value);
    kernel_attr_handles_to_words(handle, list, 0);
}

// A single value whose word names nothing is an error, while a link record in the same state is
// dropped with a warning, because its map returns 0 without reporting. The flag is 0 since node
// handles exist only after mapping.
void kernel_attr_words_to_handles(std::uint32_t handle, kernel_tag list) {
    kernel_attr_handles_remap(list, handle_to_object(handle), entry_word_to_handle_checked,
                              entry_word_to_handle, 0, nullptr);
}

// With flag 0 the slot test looks up the mapped node, so `map` has to return handles that can
// already be resolved.
void kernel_attr_handles_remap_with(persistent_object* object, kernel_tag list, attr_handle_map map,
                                    void* user) {
    kernel_attr_handles_remap(list, object, map, map, 0, user);
}

std::uint32_t handle_to_entry_word(std::uint32_t handle, persistent_object*, void*) {
    return handle == 0 ? NO_ENTRY_WORD : handle_entry_word(handle);
}

// A word has meaning only together with its object: the segment and the name object are taken from
// the owner's handle, so the same word under another object may give another handle.
std::uint32_t entry_word_to_handle(std::uint32_t word, persistent_object* object, void*) {
    const std::uint32_t owner = object_to_handle(object);
    return name_key_handle(handle_segment_index(owner), handle_name_object(owner), word);
}

std::uint32_t entry_word_to_handle_checked(std::uint32_t word, persistent_object* object,
                                           void* user) {
    // The word for no object is sorted out first, so that a 0 from the lookup below can only mean
    // a word that failed to resolve.
    if (word == NO_ENTRY_WORD) return 0;
    const std::uint32_t handle = entry_word_to_handle(word, object, user);
    if (handle == 0)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "entry word %u names no handle of object %u", word, object_id(object));
    return handle;
}

// ---- Saved words --------------------------------------------------------------------------------

namespace {

// The high bit of a saved word that names an object other than a node of the model: no place in
// a node chain has it.
constexpr std::uint32_t SAVED_WORD_OUTSIDE = 0x80000000u;

// The nodes of a model record in chain order.
std::vector<persistent_object*> saved_chain_of(const persistent_object* model) {
    // The order of this list is what gives saved words their meaning, so saving and restoring both
    // take it from here.
    std::vector<persistent_object*> chain;
    for (persistent_object* node = object_at(object_word(model, MODEL_RECORD_FIRST_NODE));
         node != nullptr; node = object_at(object_word(node, MODEL_NODE_NEXT)))
        chain.push_back(node);
    return chain;
}

// A node of the model gets its place in the chain; any other handle, even one that no longer
// resolves, gets a numbered word with the high bit set. With `outside` at 3 that word is
// 0x80000003 and the counter moves on to 4. An outside handle met twice gets two words, and both
// lead back to it.
std::uint32_t handle_to_saved_word(std::uint32_t handle, persistent_object*, void* user) {
    if (handle == 0) return NO_ENTRY_WORD;
    auto& words = *static_cast<kernel_attr_saved_words*>(user);
    const persistent_object* target = handle_lookup_or_null(handle);
    const auto place =
        target != nullptr ? words.word_of.find(object_id(target)) : words.word_of.end();
    const std::uint32_t word =
        place != words.word_of.end() ? place->second : SAVED_WORD_OUTSIDE | words.outside++;
    // Recording the pair here is what lets saved_word_to_handle undo the remap, including for
    // objects outside the model. An existing entry for the word is kept.
    words.handle_of.emplace(word, handle);
    return word;
}

// The word -1 is never entered in the table, so it comes back as 0 like any unknown word.
std::uint32_t saved_word_to_handle(std::uint32_t word, persistent_object*, void* user) {
    const auto& words = *static_cast<const kernel_attr_saved_words*>(user);
    const auto handle = words.handle_of.find(word);
    return handle != words.handle_of.end() ? handle->second : 0;
}

// The handle of the restored node at the word's place in the chain; 0 for -1, a word of another
// object, or a place past the chain.
std::uint32_t restored_word_to_handle(std::uint32_t word, persistent_object*, void* user) {
    const auto& chain = *static_cast<const std::vector<persistent_object*>*>(user);
    // The test for 0 protects the subtraction below from wrapping. In a chain of five nodes, word
    // 1 gives the first, word 5 the last, and word 6 gives 0.
    if (word == NO_ENTRY_WORD || (word & SAVED_WORD_OUTSIDE) != 0 || word == 0 ||
        word > chain.size())
        return 0;
    return object_to_handle(chain[word - 1]);
}

std::uint32_t restored_word_to_handle_checked(std::uint32_t word, persistent_object* object,
                                              void* user) {
    // This has to come before the test of the high bit, because -1 has that bit set too and every
    // empty attribute would otherwise raise the warning.
    if (word == NO_ENTRY_WORD) return 0;
    // An outside word is expected in saved data and costs only a warning; a place that the chain
    // does not have is an error.
    if ((word & SAVED_WORD_OUTSIDE) != 0) {
        report_warning(__FILE__, __LINE__,
                       "a kernel attribute of model %u named an object its file does not hold; "
                       "it names none",
                       object_id(object));
        return 0;
    }
    const std::uint32_t handle = restored_word_to_handle(word, object, user);
    if (handle == 0)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "saved word %u names no node of model %u", word, object_id(object));
    return handle;
}

}  // namespace

void kernel_attr_handles_to_saved_words(std::uint32_t handle, kernel_tag list,
                                        kernel_attr_saved_words& words) {
    persistent_object* model = handle_to_object(handle);
    // The table is emptied first, so words from an earlier save cannot mix with the new ones. The
    // map goes on filling it during the remap, and the caller keeps it for
    // kernel_attr_saved_words_to_handles.
    words = {};
    const std::vector<persistent_object*> chain = saved_chain_of(model);
    // Places count from 1, which leaves 0 free as a word that names no node.
    for (std::size_t at = 0; at < chain.size(); ++at)
        words.word_of.emplace(object_id(chain[at]), static_cast<std::uint32_t>(at + 1));
    kernel_attr_handles_remap(list, model, handle_to_saved_word, handle_to_saved_word, 1, &words);
}

// Brings back the handles in the same session, so `words` must be the table filled when this data
// was turned into words. The chain is not consulted, and nodes moved within it since then still
// resolve.
void kernel_attr_saved_words_to_handles(std::uint32_t handle, kernel_tag list,
                                        const kernel_attr_saved_words& words) {
    auto* user = const_cast<kernel_attr_saved_words*>(&words);  // only read by the map
    kernel_attr_handles_remap(list, handle_to_object(handle), saved_word_to_handle,
                              saved_word_to_handle, 0, user);
}

// Needs no table, only the model's chain, so the restored nodes must already be linked in the
// order they had when saved; otherwise a word resolves to a different node without any report.
// Words of outside objects become 0 in single values, and link records that hold one as their node
// are dropped.
void kernel_attr_restored_words_to_handles(std::uint32_t handle, kernel_tag list) {
    persistent_object* model = handle_to_object(handle);
    std::vector<persistent_object*> chain = saved_chain_of(model);
    kernel_attr_handles_remap(list, model, restored_word_to_handle_checked,
                              restored_word_to_handle, 0, &chain);
}
