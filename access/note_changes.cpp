// The change of an attachment record as the node layer's change marking meets it: an empty record
// settles its own mark, one with rows keeps nothing of the change (its rows are read from what they
// name each time it is drawn).
#include "access/note_changes.h"

#include "access/access.h"
#include "entitydb/resolve.h"

namespace {

// The item kinds of a note block: its text rows and its items.
constexpr std::int32_t NOTE_TEXT_ROWS = 1;
constexpr std::int32_t NOTE_ITEMS = 2;

}  // namespace

bool note_attachment_is_empty(entity_tag note) {
    std::int32_t rows = 0, items = 0;
    annotation_item_count(&note, &NOTE_TEXT_ROWS, &rows);
    annotation_item_count(&note, &NOTE_ITEMS, &items);
    return rows <= 0 && items <= 0;
}

std::uint8_t note_attachment_change_empty(entity_tag note) {
    entity_set_status_bit2(note, 0);
    return 1;
}

void note_attachment_change(entity_tag) {}
