// The exporter's outside services: the program text a command file starts, and the notice
// before a model's top-level conversion.
#include "services/system/outside.h"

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

// The preparation before a model's top-level conversion is a notice: it may come before any
// model, any number of times, and leaves what the other services keep as it was.
TEST(OutsideServices, ModelServicesPrepareIsANoticeThatChangesNothing) {
    char arg0[] = "mddxf";
    char arg1[] = "D=run.par";
    char* argv[] = {arg0, arg1, nullptr};
    process_args_keep(2, argv);
    const std::string program = process_arg_text(0);
    for (int call = 0; call < 3; ++call) model_services_prepare();
    EXPECT_EQ(process_arg_text(0), program);
    EXPECT_STREQ(process_arg_text(1), "D=run.par");
}
