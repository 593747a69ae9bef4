// The regression run of a fuzz target without libFuzzer: its entry over every seed the target
// makes and every file of the directories (or files) named on the command line, the findings kept
// in fuzz/corpus/. A broken promise aborts the run; otherwise it ends 0.
#include <algorithm>
#include <cstdio>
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

}  // namespace

int main(int argc, char** argv) {
    int seeds = 0, files = 0;
    for (const std::string& seed : fuzz_seeds()) {
        run(seed);
        ++seeds;
    }
    for (int k = 1; k < argc; ++k) {
        std::vector<std::filesystem::path> paths;
        if (std::filesystem::is_directory(argv[k])) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[k]))
                if (entry.is_regular_file()) paths.push_back(entry.path());
        } else if (std::filesystem::exists(argv[k])) {
            paths.emplace_back(argv[k]);
        }
        std::sort(paths.begin(), paths.end());
        for (const auto& path : paths) {
            std::printf("%s\n", path.c_str());
            std::fflush(stdout);
            run(fuzz::file_bytes(path));
            ++files;
        }
    }
    std::printf("%d seeds and %d stored inputs read\n", seeds, files);
    return seeds > 0 ? 0 : 1;
}
