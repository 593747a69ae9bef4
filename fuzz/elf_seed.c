/* The seed image of the ELF reader's fuzz target: a small shared library with local and global
   functions, built with line tables, needing the mathematics library. */
#include <math.h>

static double scaled(double value) {
    return value * 2.0;
}

double seed_root(double value) {
    return sqrt(scaled(value));
}

int seed_sum(int a, int b) {
    return a + b;
}
