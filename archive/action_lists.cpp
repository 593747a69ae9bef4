// The model files' start-up and the consistency check of action lists: an action list (an entity
// of class CLASS_ACTION_LIST) must carry a name of its own, not the name the system gives a list
// it makes for the moment.
#include <algorithm>
#include <string>

#include "access/entity_names.h"
#include "archive/archive.h"
#include "archive/format.h"
#include "entitydb/defaults.h"
#include "entitydb/entity_classes.h"
#include "services/objstore/objstore_object.h"
#include "services/objstore/objstore_service.h"

namespace {

// The start of the names of lists made for the moment (ACTION_LIST_PREFIX_LENGTH characters).
constexpr char ACTION_LIST_TEMPORARY_PREFIX[] = "$TEMPORARY_LIST";
constexpr std::size_t ACTION_LIST_PREFIX_LENGTH = sizeof ACTION_LIST_TEMPORARY_PREFIX - 1;
static_assert(ACTION_LIST_PREFIX_LENGTH == 15);

constinit bool action_check_registered = false;  // the handler lists live for the run

std::int32_t action_list_check(entity_tag tag, check_report* report, void*) {
    char buffer[ENTITY_NAME_READ_LIMIT];
    std::int32_t length = 0, found = 0;
    entity_name_get(tag, buffer, &length, &found);
    const std::string name(
        buffer,
        found != 0 ? static_cast<std::size_t>(std::clamp(length, 0, ENTITY_NAME_READ_LIMIT)) : 0);
    if (!name.empty() &&
        name.compare(0, ACTION_LIST_PREFIX_LENGTH, ACTION_LIST_TEMPORARY_PREFIX) != 0)
        return 0;
    check_report_finding(report, "action list %u has the name \"%s\"", tag, name.c_str());
    return 3;
}

}  // namespace

std::int32_t model_file_checks_init() {
    model_files_init_step();
    model_files_start();
    if (!action_check_registered) {
        action_check_registered = true;
        (void)type_check_handler_add_all(CLASS_ACTION_LIST.value, action_list_check, nullptr);
    }
    return 0;
}
