// The interactive menu as a person uses it: the program started without arguments on a
// pseudo-terminal, a line chosen and given a new value, the settings saved, the program left.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/params/defaults_file.h"
#include "export/params/defaults_fixture.h"
#include "tests/printed_rows.h"

namespace {

// A run of the program on the master side of a pseudo-terminal.
class TerminalRun {
public:
    TerminalRun(const std::string& directory, const std::string& home) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (text.rfind("MDDXF_", 0) != 0 && text.rfind("TERM=", 0) != 0)
                environment.push_back(text);
        }
        environment.push_back("MDDXF_HOME=" + home);
        environment.push_back("TERM=xterm");
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = MDDXF_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        child_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (child_ == 0) {
            if (chdir(directory.c_str()) != 0) _exit(126);
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
    }
    ~TerminalRun() {
        if (master_ >= 0) close(master_);
        if (child_ > 0 && !waited_) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
    }

    bool started() const { return child_ > 0 && master_ >= 0; }

    // Reads what the program writes until `text` has appeared after `from`; false when the
    // program ends first. A minute without output also ends the wait, so that a program that
    // hangs fails the test instead of holding it.
    bool wait_for(const std::string& text, std::size_t from) {
        while (seen_.find(text, from) == std::string::npos) {
            pollfd ready{master_, POLLIN, 0};
            const int polled = poll(&ready, 1, 60000);
            if (polled <= 0) return false;
            char piece[4096];
            const ssize_t got = read(master_, piece, sizeof piece);
            if (got <= 0) return false;  // EIO once the program has closed the terminal
            seen_.append(piece, static_cast<std::size_t>(got));
        }
        return true;
    }

    void type(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Reads to the end and gives the exit status (-1 when the program did not exit normally).
    int finish() {
        char piece[4096];
        for (;;) {
            pollfd ready{master_, POLLIN, 0};
            if (poll(&ready, 1, 60000) <= 0) break;
            const ssize_t got = read(master_, piece, sizeof piece);
            if (got <= 0) break;
            seen_.append(piece, static_cast<std::size_t>(got));
        }
        int status = 0;
        waitpid(child_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& seen() const { return seen_; }

private:
    int master_ = -1;
    pid_t child_ = -1;
    bool waited_ = false;
    std::string seen_;
};

std::string make_directory() {
    std::string pattern = std::string(::testing::TempDir()) + "/menu_e2e_XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : "";
}

TEST(InteractiveMenu, ChooseTypeSaveAndQuit) {
    const std::string directory = make_directory();
    ASSERT_FALSE(directory.empty());
    TerminalRun run(directory, std::string(MDDXF_BINARY_DIR) + "/home");
    ASSERT_TRUE(run.started());

    const std::string prompt = "Line (1-";
    ASSERT_TRUE(run.wait_for(prompt, 0)) << run.seen();
    const std::string menu = run.seen();
    const std::string prefix_line = menu_line_number(menu, "Text before each input");
    const std::string save_line = menu_line_number(menu, "Save settings");
    const std::string quit_line = menu_line_number(menu, "Quit");
    ASSERT_FALSE(prefix_line.empty() || save_line.empty() || quit_line.empty()) << menu;

    std::size_t mark = run.seen().size();
    run.type(prefix_line + "\r");
    ASSERT_TRUE(run.wait_for("Text before each input [", mark)) << run.seen();
    mark = run.seen().size();
    run.type("hello menu\r");
    ASSERT_TRUE(run.wait_for(prompt, mark)) << run.seen();
    mark = run.seen().size();
    run.type(save_line + "\r");
    ASSERT_TRUE(run.wait_for(prompt, mark)) << run.seen();
    run.type(quit_line + "\r");
    EXPECT_EQ(run.finish(), 0) << run.seen();

    std::ifstream saved(directory + "/mddxf.par");
    std::stringstream text;
    text << saved.rdbuf();
    EXPECT_NE(text.str().find("\nprint_prefix=hello menu\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("settings_file=mddxf.par"), std::string::npos) << text.str();
    std::filesystem::remove_all(directory);
}

// Writes a file of bytes.
void bytes_write(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A home whose data files are broken: the program stops with exit status 1 and says why, before
// any menu.
TEST(InteractiveMenu, BrokenDataFilesEndTheRunWithStatus1) {
    // Regression: an item kind outside 1 to 10 ended the program with status 0.
    const std::vector<unsigned char> bad_kind = fixture::Bytes()
                                                    .word(DEFAULTS_SECTION_ROOT)
                                                    .table(1, 0, nullptr)
                                                    .item(11, nullptr, nullptr)
                                                    .word(DEFAULTS_SECTION_END)
                                                    .data;
    struct Case {
        const char* what;
        std::vector<unsigned char> defaults;  // empty: the generated file
        bool char_table;                      // the generated character table is there
        const char* said;
    };
    const std::vector<Case> cases = {
        {"item kind 11", bad_kind, true, "kind 11"},
        {"defaults file cut short", {0, 0, 0, 0, 1}, true, "defaults file"},
        {"no character table", {}, false, "character table"},
    };
    for (const Case& c : cases) {
        const std::string directory = make_directory();
        ASSERT_FALSE(directory.empty());
        if (c.defaults.empty())
            std::filesystem::copy_file(fixture::generated_defaults_file(),
                                       directory + "/mddxf.def");
        else
            bytes_write(directory + "/mddxf.def", c.defaults);
        if (c.char_table)
            std::filesystem::copy_file(fixture::generated_char_table(), directory + "/mddxf.chr");
        TerminalRun run(directory, directory);
        ASSERT_TRUE(run.started());
        EXPECT_EQ(run.finish(), 1) << c.what << "\n" << run.seen();
        EXPECT_NE(run.seen().find(c.said), std::string::npos) << c.what << "\n" << run.seen();
        EXPECT_EQ(run.seen().find("Line ("), std::string::npos) << c.what;
        std::filesystem::remove_all(directory);
    }
}

}  // namespace
