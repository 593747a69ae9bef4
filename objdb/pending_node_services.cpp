// What the node attributes, definition texts and node edit ask of the object-database services
// until the fixed reference-list attribute, the containers' items and the command checkpoints are
// built: no entity has a fixed row and no text names a container's item.
#include "objdb/objdb.h"

#include "runtime/report.h"

void entity_fixed_attr_rows(std::uint32_t, std::uint32_t* row_out) {
    *row_out = 0;
}
std::int32_t container_item_by_text(std::uint32_t, const char*, persistent_object** item_out) {
    *item_out = nullptr;
    return 0;
}

// The command checkpoints without their display hooks (no view shows marks in a batch run): a
// cell without a mark gets a new mark of tag 1; a cell with one rolls back to it, and the mark
// stays for a later return. A failure is an error with its code.
void checkpoint_toggle(std::int32_t* mark_cell) {
    if (*mark_cell != 0) {
        const message_code code = checkpoint_rollback(*mark_cell, nullptr);
        if (code != 0)
            report_error_code(__FILE__, __LINE__, code, "rollback to mark %d", *mark_cell);
        return;
    }
    std::int32_t status = 0;
    *mark_cell = checkpoint_create(1, nullptr, &status);
    if (status != 0) report_error_code(__FILE__, __LINE__, status, "a new mark of tag 1");
}
