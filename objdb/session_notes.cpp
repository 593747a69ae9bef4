// What a rebuild tells the session beyond its kernel lists (objdb/session_notes.h). The changes
// are recorded by the session's entity lists (session_lists.cpp); the question goes through the
// command's user interface (command_marks.cpp).
#include "objdb/session_notes.h"

#include "objdb/command_marks.h"
#include "objdb/session_entities.h"

void session_entity_changes_note(std::int32_t tag, std::int32_t items, std::int32_t references,
                                 std::int32_t kind, std::int32_t flag) {
    if (tag == 0) return;
    session_entity_items_record(tag, items != 0, references != 0, kind, flag);
}

void entity_tags_pending_process(std::int32_t* status) {
    if (*status == 0) return;
    std::int32_t answer = *status;
    message_confirm(&answer);
    if (answer == 0) *status = 0;
}

void entity_pair_link_all(const std::int32_t* tag) {
    // Kind 2 (changed), flag 1: re-bound without being recorded as a change of the session.
    session_entity_changes_note(*tag, 1, 1, 2, 1);
}
