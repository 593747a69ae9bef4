// The helpers of fuzz_target.h, and the seeds handed to libFuzzer: when MDDXF_FUZZ_SEEDS names a
// directory, the target's seeds are written there before the fuzzer reads its corpus.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/fuzz_target.h"
#include "runtime/log.h"

namespace fuzz {

namespace {

class ScratchDir {
public:
    // In memory where the machine has a shared-memory file system: a file rewritten on a disk
    // file system waits for the disk at every input.
    ScratchDir() {
        const char* base = std::getenv("TMPDIR");
        path_ = access("/dev/shm", W_OK) == 0       ? "/dev/shm"
                : base != nullptr && base[0] == '/' ? base
                                                    : "/tmp";
        path_ += "/fz.XXXXXX";
        if (mkdtemp(path_.data()) == nullptr) {
            std::perror(path_.c_str());
            std::abort();
        }
        owner_ = getpid();
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (getpid() == owner_) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    pid_t owner_ = 0;  // a child a reader starts never removes the parent's directory
};

}  // namespace

void fail(const char* file, int line, const std::string& what) {
    std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, what.c_str());
    std::fflush(stderr);
    std::abort();
}

const std::string& scratch_dir() {
    static const ScratchDir dir;
    return dir.path();
}

std::string scratch_write(std::string_view name, const std::uint8_t* data, std::size_t size) {
    std::string path = scratch_dir() + "/" + std::string(name);
    std::remove(path.c_str());  // a new file: rewriting one in place can wait for the disk
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> files_with_extension(const std::string& directory,
                                              const std::string& extension) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().extension() == extension) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> contents;
    for (const auto& path : paths) contents.push_back(file_bytes(path));
    return contents;
}

void messages_quiet() {
    static FILE* const quiet = std::fopen("/dev/null", "w");
    if (quiet != nullptr) message_stream_set(quiet);
}

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The program's diagnostics take the fatal signals with handlers that end the run at once,
    // exit status 1 and nothing kept: a crash or a broken promise (an abort) would be lost. They
    // are set up here, before any input, and the handlers found before them (the sanitisers')
    // are put back, so that libFuzzer adds its own and keeps the input of a finding.
    constexpr int fatal[] = {SIGINT, SIGILL, SIGTERM, SIGSEGV, SIGABRT, SIGFPE};
    struct sigaction found[std::size(fatal)];
    for (std::size_t k = 0; k < std::size(fatal); ++k) sigaction(fatal[k], nullptr, &found[k]);
    diag_setup();
    for (std::size_t k = 0; k < std::size(fatal); ++k) sigaction(fatal[k], &found[k], nullptr);

    const char* directory = std::getenv("MDDXF_FUZZ_SEEDS");
    if (directory == nullptr || directory[0] == '\0') return 0;
    std::filesystem::create_directories(directory);
    int n = 0;
    for (const std::string& seed : fuzz_seeds()) {
        char name[32];
        std::snprintf(name, sizeof name, "/seed-%03d", ++n);
        std::ofstream(directory + std::string(name), std::ios::binary) << seed;
    }
    return 0;
}
