// The motion entity of the interpreter (class 100): made on first use with its run entity, the
// class-51 entity that shows the motion and re-runs it when picked; its rows, each under the key
// of an item (the row's first integer) with the entity the item names, closed by the row of key
// MOTION_ROW_CLOSING, which stays the last row. Every argument by address.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

constexpr std::int32_t MOTION_ROW_CLOSING = 9999;

// Statuses of motion_row_put.
constexpr std::int32_t MOTION_ROW_WRITTEN = 0;
constexpr std::int32_t MOTION_ROW_INCOMPLETE = 1;
constexpr std::int32_t MOTION_ROW_NOT_MOTION = 2;

// The first call (no current motion item) makes the motion entity, its run entity and its header
// {1, 1, 1}, makes it the current item with the item word of its setting as its flag, and writes
// no row. Later calls record the entity of the handle in the row of the item's key (item: four
// integers, the first the key), replacing that row when there is one, and keep the closing row
// the last one, once: status MOTION_ROW_WRITTEN, else MOTION_ROW_INCOMPLETE (nothing written) for
// an entity not complete or MOTION_ROW_NOT_MOTION for one not of class 100.
void motion_row_put(const std::int32_t* item, const entity_tag* handle, std::int32_t* status);
// Row `row` of the entity: its four integers (the key first) and its reference; status 1 (nothing
// read) for a row of 0 or below or past the last.
void motion_row_read(const entity_tag* entity, const std::int32_t* row, std::int32_t* key_out,
                     entity_tag* reference_out, std::int32_t* status);
// 1 when the run entity is known; else 0, after looking for it in the current model (found, it is
// known from then on).
void motion_companion_exists(std::int32_t* result);
entity_tag motion_companion_get();
// Forgets the run entity (a new model).
void motion_companion_forget();
// The interpreter's modal record and switches back at their defaults.
void motion_tables_reset();
