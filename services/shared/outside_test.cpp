// The exporter's outside services: program text and output path preparation.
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

TEST(OutsideServices, OutputPathPreparationMakesMissingDirectories) {
    char dir_template[] = "/tmp/outside-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string base = dir_template;
    const std::string file = base + "/a/b/out.dxf";
    ASSERT_EQ(std::fopen(file.c_str(), "w"), nullptr);
    output_path_prepare(file.c_str());
    FILE* opened = std::fopen(file.c_str(), "w");
    ASSERT_NE(opened, nullptr);
    std::fclose(opened);
    std::remove(file.c_str());
    rmdir((base + "/a/b").c_str());
    rmdir((base + "/a").c_str());
    rmdir(base.c_str());
}
