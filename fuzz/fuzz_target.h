// What every fuzz target of this folder provides and may use. A target is one reader of outside
// bytes: its entry takes one input, feeds it through the program's own reading path and checks
// what the reader promises of a refused input. The same source links either with libFuzzer (the
// fuzzing build, `make fuzz`) or with replay_main.cpp, which runs the entry over the target's
// seeds and its stored findings (`make test`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// The valid inputs the target starts from, made by the tests' own fixture writers or read from
// the files the build generates.
std::vector<std::string> fuzz_seeds();

namespace fuzz {

// Stops the process when a reader broke a promise, so that the fuzzer keeps the input as a
// finding and the replay fails.
[[noreturn]] void fail(const char* file, int line, const std::string& what);

// A directory of the process's own, removed at exit; names below it are short enough for the
// file layer.
const std::string& scratch_dir();
// Removes the scratch directory now when this process made it, for a process that ends with
// _exit (a forked child of the replay), which runs no exit handlers.
void scratch_dir_remove_own();
// Writes the bytes to the file `name` of the scratch directory; its path.
std::string scratch_write(std::string_view name, const std::uint8_t* data, std::size_t size);
// The whole file, empty when it cannot be read.
std::string file_bytes(const std::string& path);
// The contents of every file of the directory whose name ends in the extension (".mdl"), in the
// order of their names.
std::vector<std::string> files_with_extension(const std::string& directory,
                                              const std::string& extension);
// What one run of the entry gave (a refusal's codes, the objects it left, the settings it
// made), noted only while the replay checks that runs do not depend on the runs before them:
// the notes of an input run amid others must equal those of the input run alone in a fresh
// process. An entry that keeps state across runs notes what that state could change.
bool notes_wanted();
void notes_want(bool on);
void note(const std::string& what);
// The notes since the last call; they start empty again.
std::string notes_take();

// Messages of refusals are dropped while the process runs (they would flood the fuzzer's
// output); a finding's own lines still reach stderr.
void messages_quiet();

// Starts the object services quietly (the messages dropped, the model data and the object
// services started) and makes the session's checkpoint that each input is rolled back to; its
// mark. For targets that read into the object store.
std::int32_t object_services_checkpoint();

// Has the host answer the file layer's question whether an opened file is read-only: never, as the
// built-in test answers for the scratch files, which the process writes in a directory of its
// own. The built-in test (the directory's and the file's write access, through the path rules)
// is the same work for every input and about a third of an archive's open. Once the archive
// room is started.
void scratch_files_writable();

// Reads the program's symbols for the tracebacks that refusals print (about a second in the
// fuzzing build) now, at a target's set-up, rather than in the first refused input, which
// libFuzzer would time as a slow unit and whose coverage would include the symbol reader's.
void symbols_load();

}  // namespace fuzz

#define FUZZ_CHECK(condition, what)                                            \
    do {                                                                       \
        if (!(condition)) ::fuzz::fail(__FILE__, __LINE__, std::string(what)); \
    } while (0)
