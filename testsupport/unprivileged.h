// Running the current test case again as an unprivileged user, for the checks that the superuser
// passes by its nature (it may read and write every file): a test that finds itself running as
// root runs its own case in a new process of the executable as `nobody`, through setpriv, and
// takes that run's result as its own.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

// Runs the current case as `nobody` and checks that it passed there. Returns false, with the
// reason in `why`, when no unprivileged run can be had: no setpriv, no such user, or the user
// may not run the executable where it lies.
inline bool rerun_case_unprivileged(std::string& why) {
    const char* setpriv = nullptr;
    for (const char* candidate : {"/usr/bin/setpriv", "/bin/setpriv"})
        if (access(candidate, X_OK) == 0) setpriv = candidate;
    const passwd* nobody = getpwnam("nobody");
    if (setpriv == nullptr || nobody == nullptr) {
        why = setpriv == nullptr ? "no setpriv on this machine" : "no user nobody on this machine";
        return false;
    }
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const std::string executable = std::filesystem::read_symlink("/proc/self/exe");
    const std::string user = "--reuid=" + std::to_string(nobody->pw_uid);
    const std::string group = "--regid=" + std::to_string(nobody->pw_gid);

    int output[2];
    if (pipe(output) != 0) {
        why = "no pipe";
        return false;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        close(output[0]);
        close(output[1]);
        if (chdir("/") != 0) _exit(126);
        setenv("TMPDIR", "/tmp", 1);  // the run's own directory belongs to root
        execl(setpriv, setpriv, user.c_str(), group.c_str(), "--clear-groups", executable.c_str(),
              filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    std::string text;
    char piece[4096];
    ssize_t got;
    while ((got = read(output[0], piece, sizeof piece)) > 0) text.append(piece, got);
    close(output[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)) {
        why = "nobody cannot run " + executable + ": " + text;
        return false;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_NE(text.find("[  PASSED  ] 1 test."), std::string::npos) << text;
    return true;
}

}  // namespace testsupport
