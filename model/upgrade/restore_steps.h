// The model upgrade's routines that serve restores outside the chain of rows: the check of the
// solid bodies of a restored model whose kernel data the kernel converted, and two releases that
// tables of older layouts' steps reach.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// The solid bodies of the current container checked after the kernel converted their data: each
// face of a solid body that carries no geometry is traced and checked with the kernel; a face that
// passes is marked with the user attribute below and its box printed, a failing one ends the
// body's check with the body's box printed, the body noted as failed and gathered into the open
// working set. Every body that did not fail gets its node unless the model keeps its tag among
// the replaced ones; the edges of the container are given to the kernel's shape check. Each
// finding is printed once at the end and the run goes on: *status is 0, the code of a node that
// could not be made (which ends the walk), or KERNEL_OUTCOME_CHECK_FAILED when a body failed, which
// the archive driver reports as the refusal of the restore.
void archive_solid_bodies_check(std::int32_t* status);
// The user attribute given to the entity of a face without geometry that passed the check.
inline constexpr char SOLID_CHECK_ATTRIBUTE_NAME[] = "CHECKED_WITHOUT_GEOMETRY";
inline constexpr char SOLID_CHECK_ATTRIBUTE_TEXT[] = "face without geometry passed the check";

// The numbered item of the number, when it relates no group head, has its body brought into the
// kernel's final form and the session's entity lists and model refreshed; an item that relates a
// head, and a number of no item, are left alone.
void numbered_item_release_unrelated(const std::int32_t* number);
// The entities of each entity-list node whose lists hold both entities and owners are dropped
// when the end node of its first owner is of no entity-list kind (its type name does not carry
// type_text_entity_list): such a node takes its entities from its owners.
void upgrade_clear_unrelated_lists(persistent_object* model);
