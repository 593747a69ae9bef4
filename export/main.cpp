// The converter's program: the step driver with the exporter's steps.
#include "export/front/exporter.h"

int main(int argc, char** argv) {
    return exporter_program_main(argc, argv);
}
