// Inside the object-database services: the helpers that several of its modules share.
#pragma once

#include <cstdint>
#include <vector>

#include "entitydb/attachments.h"
#include "runtime/heap.h"
#include "services/objstore/objstore.h"

namespace objdb_inner {

// The class of the name, defined with its own words (and a run of reference words) when the
// store does not know it yet; a model file may have brought it already.
inline class_id class_ensure(const char* name, class_id parent, std::int32_t own_words,
                             std::int32_t first_ref = 0, std::int32_t ref_count = 0,
                             std::uint8_t kind = WORD_REF) {
    const class_id known = class_by_name(name);
    if (known != CLASS_NONE) return known;
    const class_id cls = class_define(name, parent, own_words);
    if (ref_count > 0) class_word_kinds_set(cls, first_ref, ref_count, kind);
    return cls;
}

// The object a word of the object names, null for none; and the word set to name the value.
inline persistent_object* word_object(const persistent_object* object, std::int32_t word) {
    return object_at(object_word(object, word));
}
inline void word_object_set(persistent_object* object, std::int32_t word,
                            persistent_object* value) {
    object_word_set(object, word, object_id(value));
}

// The handles of a set's members (none for a null set), taken before a walk that may delete
// members.
inline std::vector<std::uint32_t> set_member_handles(persistent_object* set) {
    std::vector<std::uint32_t> handles;
    if (set == nullptr) return handles;
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    objset_to_array(set, &count, &members);
    for (std::int32_t at = 0; at < count; ++at) handles.push_back(object_to_handle(members[at]));
    mem_free(members);
    return handles;
}

// The tag words attached to the address, newest first, taken before a walk that may change them.
inline std::vector<std::uint32_t> attached_tag_words(std::uint32_t address) {
    const std::int32_t count = attachment_count(address);
    std::vector<std::uint32_t> attached(static_cast<std::size_t>(count > 0 ? count : 0));
    std::int32_t total = 0;
    if (count > 0)
        attachment_list(address, count, 0, attachment_kind_1, attached.data(), nullptr, &total);
    return attached;
}

}  // namespace objdb_inner
