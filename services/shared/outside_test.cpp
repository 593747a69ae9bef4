// The exporter's outside services: the program text a command file starts.
#include "services/shared/outside.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

TEST(OutsideServices, ProgramTextIsTheRunningImageByAbsolutePath) {
    char arg0[] = "relative-name";
    char* argv[] = {arg0, nullptr};
    process_args_keep(1, argv);
    const std::string text = process_arg_text(0);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), '/');
    EXPECT_EQ(access(text.c_str(), X_OK), 0);
    EXPECT_STREQ(process_arg_text(5), "");
}
