// The marker models of the motion interpreter, restored through the archive restore.
#include "services/shared/marker_models.h"

#include "archive/restore.h"
#include "entitydb/containers.h"
#include "entitydb/session.h"
#include "services/objstore/objstore_container.h"

// Asks for a container by the path first and runs the archive restore only when that gives no id,
// then answers the tag of the container's object. The outputs start as the failure answer, so the
// early return has nothing to undo.
void marker_model_restore(const char* path, entity_tag* model, std::int32_t* status) {
    *model = 0;
    *status = -1;
    std::uint32_t id = container_by_name(path);
    if (id == 0) {
        // Noted before the restore so that it can be made current again afterwards, whether or not
        // the restore gave an id.
        const std::uint32_t current = current_container();
        archive_result_list list{};
        id = archive_run_guarded(path, RESTORE_FULL, &list);
        archive_result_clear(&list);
        if (current != 0) set_current_container_raw(current);
    }
    persistent_object* record = id != 0 ? container_object_of_id(id) : nullptr;
    if (record == nullptr) return;
    *model = container_tag_checked(record);
    *status = 0;
}
