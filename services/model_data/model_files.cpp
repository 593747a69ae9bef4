// The binary reader of the model-data services: a small table of open C streams, each named by
// its position in the table plus one.
#include "services/model_data/model_files.h"

#include <cstddef>
#include <cstdio>

namespace {

constexpr std::int32_t READERS = 8;

struct ModelFileState {
    std::FILE* files[READERS] = {};  // open readers; null where a slot is free
};
constinit ModelFileState model_file_state;

std::FILE* file_of(std::int32_t handle) {
    if (handle < 1 || handle > READERS) return nullptr;
    return model_file_state.files[handle - 1];
}

}  // namespace

std::int32_t model_file_open(const char* name, std::int32_t mode, std::int32_t* handle) {
    *handle = 0;
    if (name == nullptr || mode != MODEL_FILE_READ) return MODEL_FILE_NOT_OPENED;
    for (std::int32_t slot = 0; slot < READERS; ++slot) {
        if (model_file_state.files[slot] != nullptr) continue;
        std::FILE* file = std::fopen(name, "rb");
        if (file == nullptr) return MODEL_FILE_NOT_OPENED;
        model_file_state.files[slot] = file;
        *handle = slot + 1;
        return 0;
    }
    return MODEL_FILE_NOT_OPENED;  // every reader is in use
}

std::int32_t model_file_read(std::int32_t handle, std::int32_t count, void* bytes) {
    std::FILE* file = file_of(handle);
    if (file == nullptr || count < 0) return MODEL_FILE_SHORT;
    const std::size_t wanted = static_cast<std::size_t>(count);
    return std::fread(bytes, 1, wanted, file) == wanted ? 0 : MODEL_FILE_SHORT;
}

void model_file_close(std::int32_t handle) {
    std::FILE* file = file_of(handle);
    if (file == nullptr) return;
    std::fclose(file);
    model_file_state.files[handle - 1] = nullptr;
}
