// The converter's program: everything happens in the step driver.
#include "runtime/driver.h"

int main(int argc, char** argv) {
    return program_main(argc, argv);
}
