// What the system tells about itself.
#include "platform/sysinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(SysInfo, ModuleFileNameIsThisProgram) {
    char name[4096];
    ASSERT_TRUE(plat_module_file_name(name, sizeof name));
    EXPECT_EQ(name[0], '/');
    EXPECT_NE(std::strstr(name, "_test"), nullptr) << name;
    char tiny[4];
    // readlink fills all 4 bytes here, and a length of 4 is not below the size of 4.
    EXPECT_FALSE(plat_module_file_name(tiny, sizeof tiny));  // does not fit: refused, not cut
}

TEST(SysInfo, NamesAreCutToTheBuffer) {
    char node[256];
    ASSERT_TRUE(plat_node_name(node, sizeof node));
    char short_node[4];
    ASSERT_TRUE(plat_node_name(short_node, sizeof short_node));
    // Four bytes hold three characters and the null; a node name of three or fewer comes back
    // whole, and substr gives the same.
    EXPECT_EQ(std::string(short_node), std::string(node).substr(0, 3));
    char user[256];
    // A user the system has no name for does not fail the test.
    if (plat_user_name(user, sizeof user)) {
        char short_user[2];
        ASSERT_TRUE(plat_user_name(short_user, sizeof short_user));
        EXPECT_EQ(short_user[0], user[0]);
        EXPECT_EQ(short_user[1], '\0');
    }
    // The null buffer is refused by copy_cut, after uname has succeeded.
    EXPECT_FALSE(plat_node_name(nullptr, 10));
}

TEST(SysInfo, VersionAndPageSize) {
    // Starting at -1 makes a number left unset fail the checks below.
    std::int32_t major = -1, minor = -1;
    ASSERT_TRUE(plat_os_version(&major, &minor));
    EXPECT_GE(major, 2);
    EXPECT_GE(minor, 0);
    const std::int32_t page = plat_page_size();
    EXPECT_GE(page, 4096);
    EXPECT_EQ(page & (page - 1), 0);  // a power of two
}

}  // namespace
