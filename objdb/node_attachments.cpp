// The objects attached to an object (the attachment table's tags on its handle) of a class, and
// the nodes of a pattern or instance listed through them: a row pattern's nodes hang from its
// definition's first object, a table pattern's from its definition's word 7, an instance's from
// its definition's word 3 unless it is nested.
#include <vector>

#include "entitydb/attachments.h"
#include "model/nodes/nodes.h"
#include "objdb/node_accessors.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "runtime/heap.h"

using objdb_inner::word_object;

namespace {
// The definition words whose objects the nodes of a pattern or instance hang from.
constexpr std::int32_t T11_ATTACHED_WORD = 0;
constexpr std::int32_t T13_ATTACHED_WORD = 7;
constexpr std::int32_t T8_ATTACHED_WORD = 3;

struct ClassFilter {
    class_id cls;
    std::vector<std::uint32_t>* handles;
};

void keep_of_class(std::uint32_t tag, std::int32_t, void* user) {
    auto* filter = static_cast<ClassFilter*>(user);
    const persistent_object* object = store_handle_object(tag);
    if (object != nullptr && class_is_a(object->class_id, filter->cls) != 0)
        filter->handles->push_back(tag);
}

// The handles as model nodes in a new array (mem_free; null when none).
void nodes_of_handles(const std::vector<std::uint32_t>& handles, persistent_object*** array_out,
                      std::int32_t* count_out) {
    *count_out = static_cast<std::int32_t>(handles.size());
    *array_out = nullptr;
    if (handles.empty()) return;
    *array_out = static_cast<persistent_object**>(
        mem_alloc(static_cast<std::int32_t>(handles.size() * sizeof(persistent_object*))));
    for (std::size_t at = 0; at < handles.size(); ++at)
        (*array_out)[at] = handle_to_model_object_checked(handles[at]);
}

std::vector<std::uint32_t> attached_nodes_of(const persistent_object* object) {
    std::int32_t count = 0;
    std::uint32_t* handles = nullptr;
    if (object != nullptr) object_attached_of_class(object, model_node_class(), &count, &handles);
    std::vector<std::uint32_t> out(handles, handles + count);
    mem_free(handles);
    return out;
}

const persistent_object* definition_word(const persistent_object* node, std::int32_t word) {
    const persistent_object* definition = word_object(node, NODE_DEFINITION);
    return definition != nullptr ? word_object(definition, word) : nullptr;
}
}  // namespace

void object_attached_of_class(const persistent_object* object, class_id cls,
                              std::int32_t* count_out, std::uint32_t** handles_out) {
    *count_out = 0;
    *handles_out = nullptr;
    const std::uint32_t handle = object != nullptr ? object_handle_peek(object) : 0;
    if (handle == 0) return;
    std::vector<std::uint32_t> handles;
    ClassFilter filter{cls, &handles};
    attachment_each(handle, keep_of_class, &filter);
    if (handles.empty()) return;
    *handles_out = static_cast<std::uint32_t*>(
        mem_alloc(static_cast<std::int32_t>(handles.size() * sizeof(std::uint32_t))));
    std::copy(handles.begin(), handles.end(), *handles_out);
    *count_out = static_cast<std::int32_t>(handles.size());
}

void node_attached_nodes(persistent_object* const* node, persistent_object*** array_out,
                         std::int32_t* count_out, std::int32_t* out) {
    *array_out = nullptr;
    *count_out = 0;
    *out = 0;
    const persistent_object* pattern = *node;
    if (pattern == nullptr || !node_type_contains(pattern, type_text_pattern)) return;
    std::vector<std::uint32_t> handles;
    if (node_type_is_t11(pattern))
        handles = attached_nodes_of(definition_word(pattern, T11_ATTACHED_WORD));
    else if (node_type_is_t13(pattern))
        handles = attached_nodes_of(definition_word(pattern, T13_ATTACHED_WORD));
    else if (node_type_is_t14(pattern))
        handles.push_back(object_to_handle(*node));
    else
        return;
    nodes_of_handles(handles, array_out, count_out);
    *out = 1;
}

void node_t8_attached_nodes(persistent_object* const* node, persistent_object*** array_out,
                            std::int32_t* count_out, std::int32_t* out) {
    *array_out = nullptr;
    *count_out = 0;
    *out = 0;
    if (!node_type_is_t8(*node)) return;
    std::vector<std::uint32_t> handles;
    if (object_has_link19(*node))
        handles.push_back(object_to_handle(*node));
    else
        handles = attached_nodes_of(definition_word(*node, T8_ATTACHED_WORD));
    nodes_of_handles(handles, array_out, count_out);
    *out = 1;
}
