// The forwarder from a record number to its tag (entitydb/create.h) for callers that reach it
// through the handle texts' door; in a file of its own so that only its callers link the record
// numbers.
#include "entitydb/create.h"
#include "entitydb/handle_text.h"

entity_tag record_number_tag_fwd(std::uint32_t index) {
    return record_number_tag(index);
}
