// Reading a drawing back in the end-to-end tests: the independent reader (tests/dxf_audit.py,
// ezdxf with its audit) lists the entities of the model space and of every block as it sees them,
// one a line, and the test looks them up by block and type.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace dxf_listing {

// One entity as the reader lists it: the block it lies in ("*Model_Space" for the model space),
// its type, its layer and its values.
struct Listed {
    std::string block, type, layer;
    std::vector<std::string> values;
    bool in(const std::string& name) const { return block == name; }
};

// The audit's status in *status and, when it passed, the entities the reader lists.
inline std::vector<Listed> read_back(const std::filesystem::path& drawing, int* status) {
    const std::string command = "/usr/bin/python3 '" + std::string(MDDXF_SOURCE_DIR) +
                                "/tests/dxf_audit.py' '" + drawing.string() + "' --list";
    std::vector<Listed> listed;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return listed;
    std::string text;
    char piece[4096];
    for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, pipe)) > 0;)
        text.append(piece, got);
    const int ended = pclose(pipe);
    *status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
        if (fields.size() < 3) continue;
        listed.push_back({fields[0], fields[1], fields[2], {fields.begin() + 3, fields.end()}});
    }
    return listed;
}

// The entities of the block of the type, in the order listed.
inline std::vector<Listed> of(const std::vector<Listed>& all, const std::string& block,
                              const std::string& type) {
    std::vector<Listed> found;
    for (const Listed& entity : all)
        if (entity.in(block) && entity.type == type) found.push_back(entity);
    return found;
}

// The lines of a drawing's model space, read back with the reader's audit, which must pass.
inline std::size_t model_space_lines(const std::filesystem::path& drawing) {
    int audit = -1;
    const std::vector<Listed> drawn = read_back(drawing, &audit);
    EXPECT_EQ(audit, 0) << drawing;
    return of(drawn, "*Model_Space", "LINE").size();
}

}  // namespace dxf_listing
