// What a change of an attachment record (a note of the attachment subtype) does to the record:
// an empty record settles its own mark, a record with rows is brought up to date after its mark
// is cleared.
#pragma once

#include <cstdint>

#include "entitydb/handles.h"

// An attachment record without text rows or items: its mark is cleared; answers 1 (the change
// goes on to what refers to it).
std::uint8_t note_attachment_change_empty(entity_tag note);
// An attachment record with rows, its mark already cleared: its rows are read again from what
// they name when it is next drawn, so nothing is kept here.
void note_attachment_change(entity_tag note);
// Whether the record has neither text rows nor items.
bool note_attachment_is_empty(entity_tag note);
