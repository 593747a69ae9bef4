// Services of the model files that their callers name (the accessor layers, the restore walk, the
// group restore) and that have no effect of their own in this system, each answering from the
// state the model files keep.
#include <vector>

#include "archive/archive.h"
#include "archive/archive_save.h"
#include "archive/archive_testing.h"
#include "entitydb/handles.h"
#include "runtime/report.h"

// The classes that containers restore themselves rather than the walk: a container registers at
// most two, and none of this system's containers registers one, so the walk restores every class
// until a class is bound (a test binds one to follow the container's road).
static constinit class_id container_restored_classes[2] = {CLASS_NONE, CLASS_NONE};

std::uint8_t class_restored_by_container(class_id cls) {
    for (class_id restored : container_restored_classes)
        if (restored != CLASS_NONE && cls == restored) return 1;
    return 0;
}

void container_restored_class_bind(std::int32_t which, class_id cls) {
    container_restored_classes[which] = cls;
}

// The containers that class-198 occurrences refer to are made ready before the occurrences are
// read; no container of this system holds a class-198 occurrence, so none waits.
void container_references_ready(std::uint32_t) {}

// No entity of this system's model files keeps a stored property text: none is found.
bool entity_stored_property_get(std::uint32_t, const char*, counted_string* text_out) {
    text_out->length = 0;
    return false;
}

// A per-object section holds the object a stub stands for, with what it owns: the stub takes it.
// An object loaded already keeps what it has.
void object_section_read(persistent_object* object, const char* model_name) {
    if (!object_is_stub(object) || stub_loaded_object(object) != nullptr) return;
    const std::vector<std::uint8_t> data = store_stream_read();
    if (message_code code = stub_load_from_stream(object, data.data(), data.size()))
        report_error_code(__FILE__, __LINE__, code, "the section of a %s object in %s was refused",
                          class_name(stub_stored_class(object)),
                          model_name != nullptr ? model_name : "?");
}

// Placed models are read whole with the model that places them, so no group needs one of them
// given to the archive again: the context is left empty.
void save_entity_to_archive(std::uint32_t, std::int32_t* context, std::uint32_t) {
    context[0] = 0;
}
