// Test helper for texts with a number in them ("f3", "u12"): built by appending, because g++ 12
// at -O3 warns falsely (-Wrestrict) about `"f" + std::to_string(n)`.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

inline std::string numbered(std::string_view prefix, long long number) {
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

}  // namespace testsupport
