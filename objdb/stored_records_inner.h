// Inside the stored-record conversion: its state, the deferred references and their resolution,
// the classes it makes its items of, and the definition conversion.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "objdb/stored_records.h"

// The sizes of the two record kinds whose copies are queued for the definition conversion.
constexpr std::int32_t STORED_NODE_RECORD_BYTES = 312;
constexpr std::int32_t STORED_PARAMETER_RECORD_BYTES = 80;
// The slot of a model node's type name (the node's own text, not an attribute key or a word).
constexpr std::int32_t STORED_SLOT_NODE_NAME = -1;
// The node word that keeps the fourth plain value of a stored node.
constexpr std::int32_t MODEL_NODE_STORED_VALUE = 6;
// Flags of the queued definitions.
constexpr std::int32_t STORED_DEFINITION_NODE = 0;
constexpr std::int32_t STORED_DEFINITION_ITEM = 1;

namespace stored_inner {

struct StoredReference {
    std::uint32_t object;  // store id of the object that gets the value
    std::int32_t slot;     // word number, attribute key or STORED_SLOT_NODE_NAME
    std::int32_t kind;     // stored_deferred_kind
    std::int32_t stored_id;
    std::int32_t index;  // -1 for a single value, else the position
    std::int32_t extra;  // the stored id of the owning record where the kind needs one
    bool node_part;
};

struct StoredDefinition {
    std::int32_t flag;  // STORED_DEFINITION_NODE or _ITEM
    std::uint32_t object;
    std::vector<std::int32_t> words;
};

// The text, cell and list-head tables of one part.
struct StoredPartTables {
    std::unordered_map<std::int32_t, std::string> texts;
    std::unordered_map<std::int32_t, std::pair<std::int32_t, std::int32_t>> cells;
    std::unordered_map<std::int32_t, std::int32_t> heads;
};

struct StoredState {
    bool node_part = false;
    std::uint32_t target = 0;         // the model record of the part being read
    std::uint32_t pending_model = 0;  // the model record of the model part
    std::int32_t mark = 0;            // the checkpoint of the whole conversion
    StoredPartTables parts[2];        // model part, node part
    std::unordered_map<std::int32_t, std::uint32_t> objects;      // stored id -> store id
    std::unordered_map<std::int32_t, std::uint32_t> expressions;  // stored id -> store id
    std::unordered_map<std::int32_t, std::array<double, 16>> matrices;
    std::unordered_map<std::int32_t, std::pair<std::int32_t, std::int32_t>> user_links;
    std::unordered_map<std::int32_t, std::int32_t> kernel_index;  // stored id -> kernel tag
    std::vector<StoredReference> refs;
    std::vector<StoredDefinition> definitions;
    stored_conversion_report report{};
};
StoredState& stored_state();

// Refuses the stream: OBJECT_DATA_MISFIT naming the record (or count) and what does not fit.
[[noreturn]] void misfit(const char* what, std::int32_t id);

}  // namespace stored_inner

// A deferred reference (none for the kinds 0 and 1 or a stored id of 0).
void stored_defer(persistent_object* object, std::int32_t slot, std::int32_t kind,
                  std::int32_t stored_id, std::int32_t index, std::int32_t extra);
// A plain value is written at once; any other kind is deferred.
void stored_value_set(persistent_object* object, std::int32_t slot, std::int32_t value,
                      std::int32_t kind);
// Resolves the deferred references of one kind (after a failure only those of the node part),
// and those of every other kind but 6, 7 and 8.
void stored_refs_resolve_kind(std::int32_t kind, bool failed);
void stored_refs_resolve_rest(bool failed);
void stored_kernel_index_build(std::int32_t body, std::int32_t count);
// Deletes the converted nodes and items of the model and clears its lists, after a notice (1: the
// node part found no items; 0: a step of the conversion failed).
void stored_model_discard(std::int32_t notice, persistent_object* model);
void stored_definitions_convert();

// The classes of the converted items that no class of the model stands for: the shapes of
// relation records (kinds 2 to 4, with their count of doubles), list-owning items (a name and four
// words from the first) and parameter nodes (a type name, six words from the first, the
// definition in word PARAMETER_NODE_DEFINITION).
class_id stored_shape_class(std::int32_t kind);
std::int32_t stored_shape_values(std::int32_t kind);
class_id stored_list_item_class();
attr_key stored_list_item_name_key();
std::int32_t stored_list_item_first_word();
class_id stored_parameter_node_class();
attr_key stored_parameter_name_key();
std::int32_t stored_parameter_first_word();
