// Services of entity access that its callers name (the display pipeline, the occurrence model's
// slots and stamps) and that have no effect of their own in this system, each answering from the
// state entity access keeps.
#include "access/access.h"

// The subtype readers of the annotation parameter records: the records keep their rows through the
// annotation row classes, and no subtype parameter lies outside those rows, so a reader adds
// nothing to what the caller has already read; the outputs stay as they are.
void annotation_subtype_read(annotation_reader, const entity_tag*, std::int32_t*, double*) {}

// A type-26 annotation keeps no flag of its own that would set it apart from its group, so each
// follows its group in the instances of its model.
std::uint8_t type26_entity_test(entity_tag) {
    return 0;
}

// Entity access keeps nothing derived from the contents of an instance (the occurrence model's
// stamps are its own), so a change of those contents leaves nothing here to update.
void instance_contents_update(std::uint32_t) {}
