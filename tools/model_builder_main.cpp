// mddxf_build_model DESCRIPTION ARCHIVE: the model builder's command (model_builder.h). Exits 0
// when the archive is written; 1 after a malformed description or a solid feature that cannot be
// made (reported with its line number, nothing written) or a failed save (with its message; the
// run's log, mddxfrt.log, is written in the working directory).
#include <cstdio>
#include <fstream>
#include <sstream>

#include "runtime/report.h"
#include "tools/model_builder.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DESCRIPTION ARCHIVE\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<described_entity> entities;
    description_error error;
    if (!model_description_parse(text.str(), &entities, &error)) {
        std::fprintf(stderr, "%s:%d: %s\n", argv[1], error.line, error.message.c_str());
        return 1;
    }
    model_builder_start();
    description_error refused;
    const std::int32_t status = model_build(entities, argv[2], nullptr, &refused);
    if (status != 0 && refused.line != 0) {
        std::fprintf(stderr, "%s:%d: %s\n", argv[1], refused.line, refused.message.c_str());
        return 1;
    }
    if (status != 0) {
        char file[256] = {}, message[4096] = {};
        std::int32_t line = 0;
        last_error_get(file, &line, message);
        std::fprintf(stderr, "%s: the model could not be saved (code %d): %s\n", argv[2], status,
                     message);
        return 1;
    }
    return 0;
}
