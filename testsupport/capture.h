// Test helpers that catch what a routine prints: the standard error stream redirected into a
// temporary file for the life of an object, and the whole text of an open stream.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace testsupport {

// Everything written to the stream from its start, read back without moving where it writes.
inline std::string stream_text(FILE* file) {
    std::fflush(file);
    const long position = std::ftell(file);
    std::string all;
    std::rewind(file);
    char piece[512];
    std::size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) all.append(piece, got);
    if (position >= 0) std::fseek(file, position, SEEK_SET);
    return all;
}

// The standard error stream goes to a temporary file until text() or the end of the object.
class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture() {
        restore();
        std::fclose(file_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    std::string text() {
        restore();
        return stream_text(file_);
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    FILE* file_;
    int saved_;
};

}  // namespace testsupport
