// Test helpers for files on disk: a temporary directory removed with everything in it at the end
// of the object, and whole-file reads and writes that go beside the code under test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace testsupport {

// A directory of its own in the test's temporary directory (TMPDIR, which the test main sets to
// the process's own directory), its name short (prefix + six characters) so that names below it
// fit the file layer's limits on components.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "fu.") {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = base != nullptr && base[0] == '/' ? base : "/tmp";
        pattern += '/';
        pattern += prefix;
        pattern += "XXXXXX";
        made_ = mkdtemp(pattern.data()) != nullptr;
        EXPECT_TRUE(made_) << pattern;
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (made_) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
    bool made_ = false;  // only a directory made here is ever removed
};

// Replaces the file's contents with the bytes.
inline void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The whole file; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testsupport
