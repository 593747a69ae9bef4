// The converter's program: the step driver with the exporter's steps.
#include "export/run/exporter.h"

int main(int argc, char** argv) {
    return exporter_program_main(argc, argv);
}
