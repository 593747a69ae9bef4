// The binary reader of the model-data services: a model file opened for reading and read in runs
// of bytes, so that a converter can look at a file's header without restoring it. Readers are
// numbered handles; each is closed by its caller.
#pragma once

#include <cstdint>

constexpr std::int32_t MODEL_FILE_READ = 1;              // the only open mode
constexpr std::int32_t MODEL_FILE_NOT_OPENED = 1220020;  // no such file, or not readable
constexpr std::int32_t MODEL_FILE_SHORT = 1220021;       // fewer bytes left than asked for

// Opens the file in the mode (MODEL_FILE_READ): 0 with *handle set, or MODEL_FILE_NOT_OPENED.
std::int32_t model_file_open(const char* name, std::int32_t mode, std::int32_t* handle);
// The next count bytes of the file: 0, or MODEL_FILE_SHORT when the file ends before them (or the
// handle is not open).
std::int32_t model_file_read(std::int32_t handle, std::int32_t count, void* bytes);
void model_file_close(std::int32_t handle);
