// The regression run of a fuzz target without libFuzzer: its entry over every seed the target
// makes and every file of the directories (or files) named on the command line, the findings kept
// in fuzz/corpus/. A broken promise aborts the run; otherwise it ends 0.
//
// With --alone-and-in-sequence first, the same inputs (each followed by its first half, a damaged
// copy) run one after another in one process, and each of them alone in a process of its own
// forked before any input ran; the notes of every run in the sequence must equal those of its
// input run alone. The sequence runs forwards and then backwards, so that each input follows
// others of every kind. This shows that a target that sets up once resets what an input changes.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"

namespace {

int run(const std::string& bytes) {
    // A heap copy of exactly the input's size, as libFuzzer hands it, so that the address
    // sanitiser sees a read past the end.
    std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
    exact.shrink_to_fit();
    return LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
}

// The file, or every file below the directory, in the order of their names.
std::vector<std::filesystem::path> files_of(const char* argument) {
    std::vector<std::filesystem::path> paths;
    if (std::filesystem::is_directory(argument)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argument))
            if (entry.is_regular_file()) paths.push_back(entry.path());
    } else if (std::filesystem::exists(argument)) {
        paths.emplace_back(argument);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

struct Input {
    std::string name;
    std::string bytes;
};

std::vector<Input> inputs_named(int argc, char** argv, int first) {
    std::vector<Input> inputs;
    int seed = 0;
    for (const std::string& bytes : fuzz_seeds())
        inputs.push_back({"seed " + std::to_string(++seed), bytes});
    for (int k = first; k < argc; ++k) {
        for (const auto& path : files_of(argv[k]))
            inputs.push_back({path.string(), fuzz::file_bytes(path)});
    }
    return inputs;
}

// The notes of each input run in turn, in a child process: what it wrote, "" when it failed.
std::vector<std::string> notes_in_child(const std::vector<const Input*>& order) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        fuzz::notes_want(true);
        std::string out;
        for (const Input* input : order) {
            run(input->bytes);
            const std::string notes = fuzz::notes_take();
            out += std::to_string(notes.size()) + ":" + notes;
        }
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t wrote = write(pipe_ends[1], out.data() + done, out.size() - done);
            if (wrote <= 0) _exit(3);
            done += static_cast<std::size_t>(wrote);
        }
        // No exit handlers: the parent's scratch directory stays; one the child made goes now.
        fuzz::scratch_dir_remove_own();
        _exit(0);
    }
    close(pipe_ends[1]);
    std::string got;
    char piece[4096];
    for (ssize_t n; (n = read(pipe_ends[0], piece, sizeof piece)) > 0;) got.append(piece, n);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    std::vector<std::string> notes;
    for (std::size_t at = 0; at < got.size();) {
        const std::size_t colon = got.find(':', at);
        const std::size_t length = std::stoul(got.substr(at, colon - at));
        notes.push_back(got.substr(colon + 1, length));
        at = colon + 1 + length;
    }
    return notes;
}

int alone_and_in_sequence(const std::vector<Input>& given) {
    std::vector<Input> inputs;
    for (const Input& input : given) {
        inputs.push_back(input);
        inputs.push_back(
            {input.name + " (first half)", input.bytes.substr(0, input.bytes.size() / 2)});
    }
    std::vector<const Input*> sequence;
    for (const Input& input : inputs) sequence.push_back(&input);
    for (auto it = inputs.rbegin(); it != inputs.rend(); ++it) sequence.push_back(&*it);
    const std::vector<std::string> in_sequence = notes_in_child(sequence);
    if (in_sequence.size() != sequence.size()) {
        std::fprintf(stderr, "the run of the sequence failed\n");
        return 1;
    }
    int differing = 0;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const std::vector<std::string> alone = notes_in_child({&inputs[k]});
        if (alone.size() != 1) {
            std::fprintf(stderr, "%s: the run alone failed\n", inputs[k].name.c_str());
            return 1;
        }
        for (const std::size_t at : {k, sequence.size() - 1 - k}) {
            if (in_sequence[at] == alone[0]) continue;
            ++differing;
            std::fprintf(stderr, "%s, run %zu of the sequence:\n%s-- run alone:\n%s\n",
                         inputs[k].name.c_str(), at + 1, in_sequence[at].c_str(), alone[0].c_str());
        }
    }
    std::printf("%zu runs in sequence, %zu alone: %d differ\n", sequence.size(), inputs.size(),
                differing);
    return differing == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--alone-and-in-sequence") == 0)
        return alone_and_in_sequence(inputs_named(argc, argv, 2));
    int seeds = 0, files = 0;
    for (const std::string& seed : fuzz_seeds()) {
        run(seed);
        ++seeds;
    }
    for (int k = 1; k < argc; ++k) {
        for (const auto& path : files_of(argv[k])) {
            std::printf("%s\n", path.c_str());
            std::fflush(stdout);
            run(fuzz::file_bytes(path));
            ++files;
        }
    }
    std::printf("%d seeds and %d stored inputs read\n", seeds, files);
    return seeds > 0 ? 0 : 1;
}
