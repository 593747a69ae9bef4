// The motion reader's in-memory state as the run time keeps it.
#include "services/objstore/reader_state.h"

#include <algorithm>

namespace {
constinit std::int32_t saves = 0;
}  // namespace

void store_reader_state_save(const std::int32_t* state, std::int32_t* buffer) {
    std::copy_n(state, READER_STATE_WORDS, buffer);
    ++saves;
}

std::int32_t store_reader_state_saves() {
    return saves;
}
