// A host library for the tests of the host callback slots: its entry answers a number the tests
// know, and its slot function answers the existence test of a file named "present".
#include <cstdint>
#include <cstring>

extern "C" std::int32_t mddxf_host_register() {
    return 4711;
}

extern "C" std::int32_t test_host_exists(const char* file_name, std::int32_t* status_out) {
    if (std::strcmp(file_name, "present") != 0) return 4;
    *status_out = 0;
    return 3;
}
