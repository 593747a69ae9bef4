// Diagnostic listings of kernel lists and of entities with the nodes they belong to, printed on
// the standard output (the listings print in a batch run too; nothing on the conversion road
// calls them), and the output of one kernel entity to the output hook.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// "<label> <length>:" and the list's items, one line; nothing for a null list. A list the kernel
// cannot read prints the label and LISTING_NOT_A_LIST; an item it cannot read prints as '?'.
constexpr const char* LISTING_NOT_A_LIST = "is no kernel list";
void kernel_list_print(const char* label, std::int32_t list);
// The list's values on one line: its length and items, or LISTING_NO_VALUES when the kernel
// cannot read it.
constexpr const char* LISTING_NO_VALUES = "no values";
void kernel_list_values_print(std::int32_t list);
// entity_print_line for each item of the list, numbered from 0.
void entity_list_print(std::int32_t list, persistent_object* node);
// One line: the index and the entity, then, when a node owns the entity and is related to the
// given node, that node, its definition and the related body (reported as an error when there is
// none); without an owning node the entity's type and subtype.
void entity_print_line(std::uint32_t entity, persistent_object* node, std::int32_t index);
// The label of a listed entity in the display: a batch run shows none.
void entity_label_show(std::int32_t mode, std::uint32_t entity, persistent_object* node,
                       std::int32_t index);
// A live kernel entity handed to the display's output hook with the fixed output items; a stale
// tag or 0 is passed over. Further arguments are not read.
void entity_output_item(kernel_tag entity, ...);
// The three words filled by the shared services (argument_triple_fill).
void argument_triple_forward(std::int32_t* a, std::int32_t* b, std::int32_t* c);

// ---- Listings of a kernel entity's related items, while a display is active (the session mode
// is not 1) and the entity is live; nothing otherwise. A header, then one line per item: its
// tag, the link that refers to it and that link's first end node (0 when none), the item marked
// with LISTING_PAIR_MARK when it is one of the pair. entity_related_print lists the faces of the
// entity's body, entity_print_single its edges, entity_items_print the faces of an edge (the
// record's first word).
constexpr const char* LISTING_PAIR_MARK = "*";
void entity_related_print(std::int32_t a, kernel_tag entity, const kernel_tag pair[2]);
void entity_print_single(std::int32_t a, kernel_tag entity);
void entity_items_print(const kernel_tag* record);
