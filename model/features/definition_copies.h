// The copy callbacks of definitions, copied model records and links: when definitions are
// copied, they remap the copy's object-valued slots through the copy's maps (the copy context,
// services/shared/copy_context.h). They are kept by name in the model services' two registries;
// the definition callbacks act on the copies of the classes that name them (copy_callback_bind),
// the record and link callbacks on copied model records and one-ended links.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"
#include "services/shared/copy_context.h"

// The names the callbacks are kept under.
constexpr const char* COPY_REMAP_LISTS_NAME = "definition_copy_remap_lists";
constexpr const char* COPY_CURRENT_MAP_NAME = "model_copy_current_map";
constexpr const char* COPY_REMAP_BY_CLASS_NAME = "definition_copy_remap_by_class";
constexpr const char* COPY_REMAP_A_NAME = "definition_copy_remap_a";
constexpr const char* COPY_REMAP_B_NAME = "definition_copy_remap_b";
constexpr const char* COPY_REMAP_C_NAME = "definition_copy_remap_c";
constexpr const char* COPY_REMAP_D_NAME = "definition_copy_remap_d";
constexpr const char* COPY_REMAP_NODE_NAME = "definition_copy_remap_node";
constexpr const char* COPY_LINK_REMAP_NAME = "link_copy_remap";
// The attribute whose slot definition_copy_remap_by_class remaps in a class that defines it: the
// object list of the links a node's definition keeps.
constexpr const char* DEFINITION_LINKS_ATTRIBUTE_NAME = "definition_links";

// The words of a definition that definition_copy_remap_lists rebuilds: three chains (one running
// forward and back round, two running backward with open ends), the list whose uncopied elements
// take their entities out of the copy, five object lists, two handle lists, two value lists and
// the word copied as it stands.
constexpr std::int32_t COPY_CHAIN_FORWARD_WORD = 15;
constexpr std::int32_t COPY_CHAIN_BACKWARD_WORDS[] = {18, 6};
constexpr std::int32_t COPY_CHECKED_LIST_WORD = 12;
constexpr std::int32_t COPY_LIST_OBJECT_WORDS[] = {0, 1, 2, 3, 4};
constexpr std::int32_t COPY_LIST_HANDLE_WORDS[] = {7, 8};
constexpr std::int32_t COPY_LIST_VALUE_WORDS[] = {10, 11};
constexpr std::int32_t COPY_KEPT_WORD = 20;
// The two link words of a chain element: the first names the next element of a forward chain
// and the previous one of a backward chain, the second the other way round.
constexpr std::int32_t CHAIN_FIRST_LINK_WORD = 0;
constexpr std::int32_t CHAIN_SECOND_LINK_WORD = 1;
// The five lists that definition_copy_remap_node remaps, the word whose entity handle it maps
// and the word that holds the node it belongs to.
constexpr std::int32_t COPY_NODE_LIST_WORDS[] = {10, 11, 12, 13, 14};
constexpr std::int32_t COPY_NODE_ENTITY_WORD = 15;
constexpr std::int32_t COPY_NODE_OWNER_WORD = 7;

// ---- Slot lists of a copy
// The copies (through the object map) of the payloads of the source list appended to the list
// in the cell; the images of its handles through the handle map into a handle list; the images
// of its kernel values through the entity map into a value list. Payloads without an image are
// left out; a null source list or map appends nothing.
void slot_lists_append_mapped(persistent_object* source_head, std::uint32_t* cell,
                              persistent_object* object_map);
void slot_handle_lists_append_mapped(persistent_object* source_head, std::uint32_t* cell,
                                     persistent_object* handle_map);
void slot_value_lists_append_mapped(persistent_object* source_head, std::uint32_t* cell,
                                    persistent_object* entity_map);
// Unlinks one element of the list in the cell through the store.
void slot_list_element_drop(persistent_object* element, std::uint32_t* cell);
// When the object is a model node: the entity handle in the copy's slot becomes its image in the
// copy's entity map, or 0 when it has none (or the copy runs without a context).
void definition_slot_clear(persistent_object* copy, std::int32_t slot, persistent_object* object,
                           persistent_object* copy_map);

// ---- The callbacks, each (source, copy, the copy's object map)
void definition_copy_remap_lists(persistent_object* source, persistent_object* copy,
                                 persistent_object* copy_map);
void model_copy_current_map(persistent_object* source, persistent_object* copy,
                            persistent_object* copy_map);
void definition_copy_remap_by_class(persistent_object* source, persistent_object* copy,
                                    persistent_object* copy_map);
void definition_copy_remap_a(persistent_object* source, persistent_object* copy,
                             persistent_object* copy_map);
void definition_copy_remap_b(persistent_object* source, persistent_object* copy,
                             persistent_object* copy_map);
void definition_copy_remap_c(persistent_object* source, persistent_object* copy,
                             persistent_object* copy_map);
void definition_copy_remap_d(persistent_object* source, persistent_object* copy,
                             persistent_object* copy_map);
void definition_copy_remap_node(persistent_object* source, persistent_object* copy,
                                persistent_object* copy_map);
void link_copy_remap(persistent_object* source, persistent_object* copy,
                     persistent_object* copy_map);
// Rebuilds the chain at the word of the copy from the copies of the source chain's elements, in
// the source's order, leaving out elements without a copy. Forward: next through the first link
// word, previous through the second, the first element's previous the last element. Backward:
// next through the second link word, previous through the first, both ends empty.
void object_chain_remap_forward(persistent_object* source, persistent_object* copy,
                                std::int32_t word, persistent_object* copy_map);
void object_chain_remap_backward(persistent_object* source, persistent_object* copy,
                                 std::int32_t word, persistent_object* copy_map);
// A copied model node's entity handle relinked through the lookup (the copy's entity map).
using copy_entity_lookup_fn = std::int32_t (*)(const copy_context* context, std::int32_t entity);
void copy_node_relink(persistent_object* copy, copy_entity_lookup_fn lookup,
                      const copy_context* context);

// Registers the first seven callbacks (definitions; the first registry) and the last two
// (model records and links; the second registry) under their names.
void copy_callbacks_register();
void copy_callbacks_register_b();
// The definition class (and the classes derived from it) names the definition callback kept
// under the name: that callback remaps its copies. A name of no definition callback is refused.
void copy_callback_bind(class_id cls, const char* name);
