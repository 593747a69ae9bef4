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
// The label of a listed entity in the display, only while a display is active: placed at the
// related body of the node owning the entity (highlighted while the label is sent; nothing when
// that node is not related to the given node, an error reported when there is no related body),
// else at the entity itself. The text is the placed entity (mode 1) or the entity (any other
// mode, in LABEL_ENTITY_FORMAT_OTHER), the separator, the index and the suffix.
constexpr const char* LABEL_ENTITY_FORMAT = "%u";
constexpr const char* LABEL_ENTITY_FORMAT_OTHER = "(%u)";
constexpr const char* LABEL_SEPARATOR = " / ";
constexpr const char* LABEL_INDEX_FORMAT = "%d";
constexpr const char* LABEL_SUFFIX = "";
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
// with LISTING_PAIR_MARK when it is one of the pair. Each item is labelled in the display with its
// tag: at its entity when the kernel tag has one, else at the centre of its box in model units.
// entity_related_print lists the faces of the
// entity's body, entity_print_single its edges, entity_items_print the faces of an edge (the
// record's first word).
constexpr const char* LISTING_PAIR_MARK = "*";
void entity_related_print(std::int32_t a, kernel_tag entity, const kernel_tag pair[2]);
void entity_print_single(std::int32_t a, kernel_tag entity);
void entity_items_print(const kernel_tag* record);
// The label of one listed kernel item (its tag), placed as those listings place it.
void kernel_item_label_show(kernel_tag item);
