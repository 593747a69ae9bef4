// Statements and a relation file that the tests of the relation texts read, shared with the fuzz
// target of the parser and the file reader as its seeds.
#pragma once

namespace relation_testing {

inline constexpr const char* statements[] = {
    "a = b + 1 // note",
    "a = p + p1 + X::p",
    "total = part::length * 2",
    "if (x > 0) b else 1/0",
    "depth = hypot(3, 4) + pi()*0 - -2^2",
    "\"my part\"::len =< 7 % 2.9 && !(1 == 2) || y",
    "w = 1[mm1] + sqrt(in(1))",
};

inline constexpr const char relation_file[] =
    "// the relations of two models\n"
    "width = 10\n"
    "height = width * 2 + \\\n"
    "  depth\n"
    "\n"
    "$ second\n"
    "x = first::width / 2 // half\n";

}  // namespace relation_testing
