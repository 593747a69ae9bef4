// The helpers of fuzz_target.h, and the seeds handed to libFuzzer: when MDDXF_FUZZ_SEEDS names a
// directory, the target's seeds are written there before the fuzzer reads its corpus.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "archive/host.h"
#include "fuzz/fuzz_target.h"
#include "objdb/checkpoints.h"
#include "objdb/startup.h"
#include "runtime/log.h"
#include "runtime/traceback.h"
#include "startup/startup.h"

namespace fuzz {

namespace {

class ScratchDir {
public:
    // In memory where the machine has a shared-memory file system: a file rewritten on a disk
    // file system waits for the disk at every input.
    ScratchDir() {
        const char* base = std::getenv("TMPDIR");
        in_memory_ = access("/dev/shm", W_OK) == 0;
        path_ = in_memory_                          ? "/dev/shm"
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
    // Removes the directory when this process made it (a process that ends without its exit
    // handlers removes its own this way).
    void remove_own() const {
        std::error_code ignored;
        if (getpid() == owner_) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    bool in_memory() const { return in_memory_; }

private:
    std::string path_;
    bool in_memory_ = false;  // under /dev/shm
    pid_t owner_ = 0;  // a child a reader starts never removes the parent's directory
};

}  // namespace

void fail(const char* file, int line, const std::string& what) {
    std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, what.c_str());
    std::fflush(stderr);
    std::abort();
}

static const ScratchDir& scratch() {
    static const ScratchDir dir;
    return dir;
}

const std::string& scratch_dir() {
    return scratch().path();
}

void scratch_dir_remove_own() {
    scratch().remove_own();
}

std::string scratch_write(std::string_view name, const std::uint8_t* data, std::size_t size) {
    std::string path = scratch_dir() + "/" + std::string(name);
    // On a disk a new file (rewriting one in place can wait for the disk); in memory the file is
    // rewritten, which spares a removal per input. Written by the system calls alone: a file
    // stream's buffer for every input cost more than the write.
    if (!scratch().in_memory()) unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fail(__FILE__, __LINE__, "the scratch file " + path + " is not made");
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = write(fd, data + done, size - done);
        if (wrote <= 0) fail(__FILE__, __LINE__, "the scratch file " + path + " is not written");
        done += static_cast<std::size_t>(wrote);
    }
    close(fd);
    return path;
}

namespace {
struct Notes {
    bool wanted = false;
    std::string text;
};
Notes& notes() {
    static Notes kept;
    return kept;
}
}  // namespace

bool notes_wanted() {
    return notes().wanted;
}

void notes_want(bool on) {
    notes().wanted = on;
}

void note(const std::string& what) {
    if (!notes().wanted) return;
    notes().text += what;
    notes().text += '\n';
}

std::string notes_take() {
    std::string taken;
    taken.swap(notes().text);
    return taken;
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

// The message stream of a quiet target: what is written to it is dropped in the process (on
// /dev/null every message, flushed as it is written, was a system call).
static ssize_t dropped(void*, const char*, std::size_t size) {
    return static_cast<ssize_t>(size);
}

void messages_quiet() {
    static FILE* const quiet =
        fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, dropped, nullptr, nullptr});
    if (quiet == nullptr) return;
    // The log opens first, in the scratch directory: opened later, by the library's start, it
    // would take the message stream back, and every message would go to a log file in the
    // directory the fuzzer runs in, growing with every input.
    if (diag_state() != 2) {
        log_set_name((scratch_dir() + "/run.log").c_str());
        diag_init();
    }
    message_stream_set(quiet);
    traceback_stream_set(quiet);
}

std::int32_t object_services_checkpoint() {
    messages_quiet();
    model_data_start();
    startup_object_services();
    std::int32_t status = 0;
    const std::int32_t made = checkpoint_create(1, nullptr, &status);
    FUZZ_CHECK(made != 0, "the session's checkpoint is made");
    return made;
}

static host_answer never_read_only(const char*, std::int32_t, std::int32_t* flag_out) {
    *flag_out = 0;
    return HOST_HANDLED;
}

void scratch_files_writable() {
    host_callback_register(14, never_read_only, "file_read_only");
}

void symbols_load() {
    char name[TRACEBACK_NAME_SIZE];
    (void)traceback_symbol_for_address(reinterpret_cast<const void*>(&LLVMFuzzerTestOneInput),
                                       name);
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
