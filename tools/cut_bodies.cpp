// Blocks with cuts for the model builder: a block less the boxes a description names, each cut
// made as the model makes a cut feature, by the result-body rebuild of a node whose input names
// the node holding the box. The nodes live in a model record of their own, which the archive
// does not keep: only the cut block is saved.
#include "tools/cut_bodies.h"

#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild_entries.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "runtime/report.h"

namespace {

// The number of the model record the builder's cut features live in; no archive has it.
constexpr std::int32_t CUT_BODIES_MODEL_NUMBER = 9901;

persistent_object* cut_bodies_model() {
    static persistent_object* model =
        model_record_of_handle(model_record_create(CUT_BODIES_MODEL_NUMBER, nullptr));
    return model;
}

}  // namespace

std::int32_t cut_body_make(kernel_tag block, const std::vector<kernel_tag>& tools) {
    persistent_object* const before = session_current_model_get();
    persistent_object* model = cut_bodies_model();
    session_current_model_set(model);
    persistent_object* part = numbered_item_create_valued();
    object_word_set(part, NUMBERED_NUMBER, static_cast<std::uint32_t>(block));
    model_current_set(model, part);
    persistent_object* base = nullptr;
    node_create_in_model(model, &base);
    std::int32_t status = 0;
    for (const kernel_tag tool : tools) {
        persistent_object* holder = nullptr;
        node_create_in_model(model, &holder);
        object_word_set(holder, MODEL_NODE_RESULT, static_cast<std::uint32_t>(tool));
        persistent_object* link = nullptr;
        one_ended_link_create(holder, 1, 0, &link);
        std::uint32_t inputs = 0;
        object_list_append(link, &inputs);
        persistent_object* node = nullptr;
        node_create_in_model(model, &node);
        persistent_object* definition = object_create(definition_class(1));
        object_word_set(definition, BODY_INPUTS_WORD, inputs);
        object_ref_set(node, NODE_DEFINITION, definition);
        object_word_set(node, MODEL_NODE_SIDE_MODE, NODE_SIDE_CUT);
        object_list_append(base, &object_words(node)[MODEL_NODE_PREDECESSORS]);
        node_rebuild_body(node, 2, 0, 0, nullptr, &status);
        if (status != 0) break;
    }
    session_current_model_set(before);
    return status;
}
