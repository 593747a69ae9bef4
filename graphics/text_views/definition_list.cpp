// The definition list: the projected segments that a projection left, read back item by item.
// The display pass captures them in modes 8 and 13 as records of the keyed primitive store (one
// store for every capture), so the list is a reading of those records, not a store of its own.
//
// A projected segment's record (written by the primitive state machine):
//   integers  0 the capture code (7), 1 to 5 the segment's descriptor words (body index, line
//             type, element count, element code, a spare word), 6 the segment type (2007),
//             7 the kernel tag of what the segment lies on
//   doubles   the geometry: doubles below the polyline, three per point from it on
#include <cstring>

#include "graphics/text_views/text_views.h"
#include "graphics/display/primitive.h"
#include "runtime/heap.h"

namespace {

// Integers of a projected segment's record, and where its words lie.
constexpr std::int32_t DEFINITION_HEADER_INTS = 8;
constexpr std::int32_t DEFINITION_CODE_WORD = 0;
constexpr std::int32_t DEFINITION_BODY_WORD = 1;
constexpr std::int32_t DEFINITION_LINE_WORD = 2;
constexpr std::int32_t DEFINITION_ELEMENT_WORD = 4;
constexpr std::int32_t DEFINITION_SOURCE_WORD = 7;
// Integers a record of any capture may hold.
constexpr std::int32_t DEFINITION_INTS_ROOM = 16;

}  // namespace

void definition_list_item(const std::int32_t* head, const std::int32_t* n, definition_item* item,
                          std::int32_t* status) {
    *item = {};
    std::int32_t ints[DEFINITION_INTS_ROOM] = {};
    std::int32_t int_count = 0, chunk = 0, cursor = 0;
    primitive_store_read(head, n, &int_count, ints, &chunk, nullptr, &cursor);
    if (cursor < 0) {
        *status = DEFINITION_LIST_END;
        return;
    }
    if (int_count != DEFINITION_HEADER_INTS ||
        ints[DEFINITION_CODE_WORD] != CAPTURE_CODE_PROJECTED) {
        *status = DEFINITION_NOT_PROJECTED;
        return;
    }
    item->body_index = ints[DEFINITION_BODY_WORD];
    item->kind = ints[DEFINITION_LINE_WORD];
    item->element = ints[DEFINITION_ELEMENT_WORD];
    item->source = ints[DEFINITION_SOURCE_WORD];
    // The doubles come in chunks; the block grows by a chunk at a time.
    double buffer[PRIMITIVE_STORE_CHUNK];
    std::int32_t capacity = 0;
    do {
        primitive_store_read(head, n, &int_count, ints, &chunk, buffer, &cursor);
        if (chunk <= 0) continue;
        if (item->double_count + chunk > capacity) {
            capacity = item->double_count + PRIMITIVE_STORE_CHUNK;
            item->doubles = static_cast<double*>(
                mem_realloc(item->doubles, capacity * static_cast<std::int32_t>(sizeof(double))));
        }
        std::memcpy(item->doubles + item->double_count, buffer,
                    static_cast<std::size_t>(chunk) * sizeof(double));
        item->double_count += chunk;
    } while (cursor > 0);
    *status = 0;
}

void visit_definition_list(primitive_store_key_fn visit, void* user) {
    primitive_store_keys_visit(visit, user);
}

void clear_definition_list() {
    primitive_store_free();
}
