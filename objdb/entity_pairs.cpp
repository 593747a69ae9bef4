// Replacement pairs of kernel bodies (entity_pairs.h).
#include "objdb/entity_pairs.h"

#include <algorithm>
#include <vector>

#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "objdb/replacement_records.h"
#include "objdb/session_entities.h"

namespace {

// Reads and edits two parallel lists of the current model record, the replaced tags and the
// replacement handles, where the position of a tag is also the position of its entity. A lookup
// finds the tag in the first list and takes the handle at the same place in the second, and
// forgetting takes the pair out of both. Making and swapping a pair are handed on to the merge and
// session calls.
std::int32_t entity_pairs_equal(std::uint32_t payload, std::uint32_t value) {
    return payload == value ? 1 : 0;
}

// The position of the tag among the current model's replaced tags, -1 when it is not there.
std::int32_t entity_pairs_position(const persistent_object* model, kernel_tag tag) {
    const std::vector<std::uint32_t> tags =
        object_list_payloads(object_word(model, MODEL_RECORD_REPLACED_TAGS));
    // With tags 40, 52 and 61 in the list, tag 52 gives position 1, and the handle at position 1
    // is its entity.
    const auto at = std::find(tags.begin(), tags.end(), static_cast<std::uint32_t>(tag));
    return at == tags.end() ? -1 : static_cast<std::int32_t>(at - tags.begin());
}

}  // namespace

std::int32_t kernel_tag_entities_present(kernel_tag tag, std::uint32_t* other) {
    *other = 0;
    const persistent_object* model = session_current_model_get();
    if (model == nullptr || tag == 0) return 1;
    const std::int32_t position = entity_pairs_position(model, tag);
    if (position < 0) return 1;
    const std::vector<std::uint32_t> handles =
        object_list_payloads(object_word(model, MODEL_RECORD_REPLACEMENTS));
    // A handle list too short to reach the position counts as no pair, and *other keeps its 0.
    if (static_cast<std::size_t>(position) >= handles.size()) return 1;
    *other = handles[static_cast<std::size_t>(position)];
    return 0;
}

void entity_pair_make(const kernel_tag* tag, std::uint32_t* pair) {
    entity_merge_replace_plain(tag, pair);
}

void entity_pair_swap(const kernel_tag* tag, const std::uint32_t* pair) {
    if (*tag == 0 || *pair == 0) return;
    session_entity_replaced_indexed(*tag, *pair);
}

void session_body_pair_replace(std::int32_t tag, std::uint32_t entity) {
    entity_pair_swap(&tag, &entity);
}

void replacement_pair_forget(kernel_tag tag) {
    persistent_object* model = session_current_model_get();
    if (model == nullptr || tag == 0) return;
    const std::int32_t position = entity_pairs_position(model, tag);
    if (position < 0) return;
    // The handle is looked up before the tag is removed, because the second removal goes by the
    // handle's value and needs the one at the tag's position.
    const std::vector<std::uint32_t> handles =
        object_list_payloads(object_word(model, MODEL_RECORD_REPLACEMENTS));
    object_barrier(model);
    value_list_find_remove(entity_pairs_equal, tag,
                           &object_words(model)[MODEL_RECORD_REPLACED_TAGS]);
    if (static_cast<std::size_t>(position) < handles.size())
        handle_list_find_remove(entity_pairs_equal, handles[static_cast<std::size_t>(position)],
                                &object_words(model)[MODEL_RECORD_REPLACEMENTS]);
}
