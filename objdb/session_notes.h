// What a rebuild tells the session beyond its kernel lists: the changes of a result body noted
// with the session, and the question asked about entity tags that a rebuild leaves pending.
#pragma once

#include <cstdint>

// Registers a rebuild result with the session: the faces (items flag) and edges (references
// flag) of the body tag re-bound and recorded as changes of the kind (1 made, 2 changed, 3 gone,
// 4 moved). The flag says how: 0 re-binds and records, 1 only re-binds, 2 only records. A zero
// tag notes nothing.
void session_entity_changes_note(std::int32_t tag, std::int32_t items, std::int32_t references,
                                 std::int32_t kind, std::int32_t flag);

// The pending entity tags processed under the status: the user is asked about the status's text
// (the tags have been shown beforehand); *status becomes 0 when the answer goes on and stays as
// it was when the answer cancels. The batch program asks nobody and goes on.
void entity_tags_pending_process(std::int32_t* status);

// Every face and edge of the body re-bound to the links that name them, as after an operation
// that changed the body (a zero tag links nothing).
void entity_pair_link_all(const std::int32_t* tag);
