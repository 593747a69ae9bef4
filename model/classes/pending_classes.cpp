// The model upgrade until its steps are built: a model of the version this system writes needs
// none; any other version is answered with a message, so that the restore refuses it rather than
// taking in a model it cannot bring up to date.
#include "model/classes/classes.h"

#include <cstdio>

#include "archive/archive.h"
#include "archive/format.h"
#include "runtime/heap.h"

static char* version_message(std::int32_t version) {
    char text[96];
    std::snprintf(text, sizeof text, "models of stored version %d are not upgraded by this system",
                  version);
    return mem_strdup(text);
}

void upgrade_model_from_version(std::int32_t version, std::uint32_t, std::int32_t, char** message) {
    *message = version == ARCHIVE_VERSION_CURRENT ? nullptr : version_message(version);
}

void model_upgrade_check(char** message) {
    *message = version_message(ARCHIVE_VERSION_OLD_FORMAT - 1);
}

// The fix-ups of older versions run the upgrade steps of the entity types, links, display
// attributes and texts of those versions: a model of the version this system writes needs none,
// and models of other versions are refused above before the walk reaches them.
void archive_entity_fixup_any(std::uint32_t, std::int32_t) {}
void archive_version_fixups(archive_restore_context*, archive_result_list*) {}
void attribute_walk_fixups(std::uint32_t, std::int32_t, std::int32_t) {}
void archive_type_fixups(std::uint32_t, std::int32_t) {}
void reference_repair_run(std::uint32_t) {}
// No class module is built yet: none installs bodies, property values or checks.
void class_modules_register() {}
void class_check_callbacks_register() {}
