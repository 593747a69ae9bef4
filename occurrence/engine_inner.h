// Helpers the occurrence engine's own files share: class tests on objects already in hand and
// the walk over an instance's children.
#pragma once

#include <vector>

#include "entitydb/records.h"
#include "occurrence/occurrence.h"

namespace occurrence_engine {

// The member list (on the group) and its inverse on each member, the list of groups holding it.
constexpr attribute_key MEMBER_GROUP_MEMBERS =
    attribute_key_make_reference(231, 2, INVERSE_MODE_FORWARD);
// The placement list: rows of a placement record (position 1) and an inner group name (2-7); the
// placement records list the groups that name them under the inverse of the reference key.
constexpr attribute_key MEMBER_GROUP_PLACEMENTS =
    KEY_LIST_BIT | KEY_REFERENCE_BIT | KEY_TEXT_BIT | (710u << 5) | (7u << 16) | (2u << 26);
constexpr attribute_key MEMBER_GROUP_PLACEMENT_REFS =
    attribute_key_make_reference(710, 2, INVERSE_MODE_FORWARD);

inline bool of_class(const persistent_object* object, class_id cls) {
    return object != nullptr && cls != CLASS_NONE && object->class_id == cls;
}
inline bool is_instance(const persistent_object* object) {
    return of_class(object, instance_class()) || of_class(object, instance_class_b());
}
// Light proxies and full proxies, each with its copy form.
inline bool is_light_proxy(const persistent_object* object) {
    return of_class(object, light_proxy_class()) || of_class(object, light_copy_proxy_class());
}
inline bool is_full_proxy(const persistent_object* object) {
    return of_class(object, full_proxy_class()) || of_class(object, full_copy_proxy_class());
}
inline std::uint32_t handle_of(persistent_object* object) {
    return object == nullptr ? 0 : object_to_handle(object);
}
// The container (the model) that an instance places.
inline std::uint32_t placed_container(const persistent_object* instance) {
    return owner_id_of(proxy_target_of_object(instance));
}
// The child instance of the parent after the given one (the first for null), null at the end;
// children come in the order they were made.
persistent_object* child_after(persistent_object* parent, persistent_object* child);
// The root of the instance's tree.
persistent_object* root_of(persistent_object* instance);
// The children of an instance in child-list order.
std::vector<persistent_object*> children_of(persistent_object* parent);
// The bits of an instance's state word: whether all the bits are set, and setting them.
inline bool instance_state_has(const persistent_object* instance, std::uint32_t bits) {
    return (object_word(instance, INSTANCE_WORD_STATE) & bits) == bits;
}
inline void instance_state_add(persistent_object* instance, std::uint32_t bits) {
    object_word_set(instance, INSTANCE_WORD_STATE,
                    object_word(instance, INSTANCE_WORD_STATE) | bits);
}
// True for an object that is there and not a stub.
inline bool is_loaded(const persistent_object* object) {
    return object != nullptr && object_is_stub(object) == 0;
}
// Takes an object out of a doubly linked list whose head is a word of the list's owner (the
// owner may be null when the object is not the head); both of the object's links are cleared.
struct list_words {
    std::int32_t head;
    std::int32_t next;
    std::int32_t previous;
};
void list_unlink(persistent_object* object, persistent_object* owner, list_words words);

// A placement stored at a word of an object (two words per double), read and written.
placement_matrix placement_at(const persistent_object* object, std::int32_t word);
void placement_store(persistent_object* object, std::int32_t word, const placement_matrix& m);
placement_matrix placement_identity();
inline bool is_placement_record(const persistent_object* object) {
    return of_class(object, placement_record_class());
}
inline bool is_definition(const persistent_object* object) {
    return of_class(object, owner_id_root_class());
}
// The object of a placement record or definition handle; OCCURRENCE_NO_OWNER for another.
persistent_object* placement_record_checked(std::uint32_t record);
persistent_object* definition_checked(std::uint32_t definition);
// The handles attached to a tag (newest first), and a new array (mem_free) of handles.
std::vector<std::uint32_t> attached_handles(std::uint32_t tag);
std::uint32_t* handle_array(const std::vector<std::uint32_t>& handles, std::int32_t* count_out);
// The own handles of the instances of a definition's placement record list, in list order.
std::vector<persistent_object*> placement_records_in_order(const persistent_object* definition);
// The container definitions of the module record, in list order.
std::vector<persistent_object*> definitions_in_order();
// The channel record of channels 2, 3, 5 and 6: one handle.
void channel_send_handle(std::int32_t channel, std::uint32_t handle);
// Takes a use out of its definition's list of uses.
void definition_use_unlink(persistent_object* use);
// Working set 1 collects the occurrences an operation touched, while it is open.
void working_set_add_occurrence(std::uint32_t handle);
// The index of the handle segment of stored objects with the given two-character name, made
// with the naming kind on first use.
std::int32_t object_segment(const char* name, char naming_kind);

}  // namespace occurrence_engine
