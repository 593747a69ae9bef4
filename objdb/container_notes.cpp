// The container records as the session's services read them: a record by its container id, its
// number as text, the note it keeps (a text and two bytes) for the container's model file, and
// the print of the session's models and container records that fail their tests.
#include <cstdint>
#include <cstdio>

#include "entitydb/handles.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "runtime/heap.h"
#include "runtime/report.h"

using objdb_inner::word_object;

namespace {
// The text of a container without a note.
constexpr const char* NOTE_DEFAULT_TEXT = "(no note)";
constexpr std::int32_t CONTAINER_NUMBER_TEXT_SIZE = 16;
// Words of a note: its text, and two bytes at the start of word 1.
constexpr std::int32_t NOTE_BYTES = 1;

struct ContainerNoteClasses {
    class_id record = CLASS_NONE;
    class_id note = CLASS_NONE;
    attr_key record_note = ATTR_KEY_NONE;  // object array, element 0 the note (owned)
    attr_key note_text = ATTR_KEY_NONE;
};
constinit ContainerNoteClasses note_classes;

// The container record's class keeps its note array in word 12 and its container id in word 13;
// a model file may have brought both classes already.
void container_note_classes_ensure() {
    if (note_classes.record != CLASS_NONE) return;
    note_classes.note = class_by_name("container_note");
    if (note_classes.note == CLASS_NONE) {
        note_classes.note = class_define("container_note", CLASS_NONE, 0);
        (void)attr_define(note_classes.note, "container_note_text", ATTR_TEXT, ATTR_SCALAR,
                          CLASS_NONE, 0);
        (void)attr_define(note_classes.note, "container_note_bytes", ATTR_INT, ATTR_SCALAR,
                          CLASS_NONE, 0);
    }
    note_classes.note_text = attr_key_by_name(note_classes.note, "container_note_text");
    note_classes.record = class_by_name("container_record");
    if (note_classes.record == CLASS_NONE) {
        note_classes.record = class_define("container_record", CLASS_NONE, CONTAINER_RECORD_NOTE);
        (void)attr_define(note_classes.record, "container_record_note", ATTR_OBJECT, ATTR_ARRAY,
                          note_classes.note, ATTR_OWNING);
        (void)attr_define(note_classes.record, "container_record_id", ATTR_INT, ATTR_SCALAR,
                          CLASS_NONE, 0);
    }
    note_classes.record_note = attr_key_by_name(note_classes.record, "container_record_note");
}

persistent_object* container_record_required(std::uint32_t container_id) {
    persistent_object* record = container_by_id(container_id);
    if (record == nullptr)
        report_error(__FILE__, __LINE__, "container %u has no container record", container_id);
    return record;
}

// The note of a record, null when it keeps none.
persistent_object* container_note_of(const persistent_object* record) {
    container_note_classes_ensure();
    if (attr_array_count(record, note_classes.record_note) == 0) return nullptr;
    persistent_object* note = nullptr;
    attr_objects_get(record, note_classes.record_note, 0, 1, &note);
    return note;
}
}  // namespace

class_id container_record_class() {
    container_note_classes_ensure();
    return note_classes.record;
}

persistent_object* container_by_id(std::uint32_t container_id) {
    const std::uint32_t handle = container_node_handle(container_id);
    return handle != 0 ? handle_to_object(handle) : nullptr;
}

char* container_number_text(std::uint32_t container_id) {
    const persistent_object* record = container_record_required(container_id);
    auto* text = static_cast<char*>(mem_alloc(CONTAINER_NUMBER_TEXT_SIZE));
    std::snprintf(text, CONTAINER_NUMBER_TEXT_SIZE, "%d",
                  static_cast<std::int32_t>(object_word(record, CONTAINER_RECORD_ID)));
    return text;
}

void container_note_get(std::uint32_t container_id, char** text_out, std::uint8_t* a_out,
                        std::uint8_t* b_out) {
    const persistent_object* note = container_note_of(container_record_required(container_id));
    if (note == nullptr) {
        *text_out = mem_strdup(NOTE_DEFAULT_TEXT);
        *a_out = *b_out = 0;
        return;
    }
    const char* text = attr_string_get(note, note_classes.note_text);
    *text_out = mem_strdup(text != nullptr ? text : "");
    const std::uint32_t bytes = object_word(note, NOTE_BYTES);
    *a_out = static_cast<std::uint8_t>(bytes & 0xFF);
    *b_out = static_cast<std::uint8_t>((bytes >> 8) & 0xFF);
}

void container_note_set(std::uint32_t container_id, const char* text, std::uint8_t a,
                        std::uint8_t b) {
    persistent_object* record = container_record_required(container_id);
    persistent_object* note = container_note_of(record);
    if (note == nullptr) {
        note = object_create(note_classes.note);
        (void)attr_array_resize(record, note_classes.record_note, 1);
        attr_objects_set(record, note_classes.record_note, 0, 1, &note);
    }
    attr_string_set(note, note_classes.note_text, text);
    const std::uint32_t bytes = object_word(note, NOTE_BYTES);
    object_word_set(note, NOTE_BYTES, (bytes & ~0xFFu) | a);
    object_word_set(note, NOTE_BYTES,
                    (object_word(note, NOTE_BYTES) & ~0xFF00u) | (std::uint32_t{b} << 8));
    container_mark_modified(container_id);
}

std::uint8_t accept_always(const persistent_object*) {
    return 1;
}

std::uint8_t container_record_test(const persistent_object* record) {
    return object_is_valid(record) != 0 && class_is_a(record->class_id, container_record_class())
               ? 1
               : 0;
}

void session_models_print() {
    std::printf("Models of the session that fail their test:\n");
    if (persistent_object* session = session_record_get())
        for (persistent_object* model = word_object(session, SESSION_NEWEST_MODEL);
             model != nullptr; model = word_object(model, MODEL_RECORD_NEXT))
            if (accept_always(model) == 0)
                std::printf("  model %u (record %u)\n", object_word(model, MODEL_RECORD_NUMBER),
                            object_id(model));
    std::printf("Container records that fail their test:\n");
    std::uint32_t container_id = 0;
    for (container_next(&container_id); container_id != 0; container_next(&container_id)) {
        const std::uint32_t handle = container_node_handle(container_id);
        if (handle == 0) continue;  // the container has no record
        if (container_record_test(handle_to_object(handle)) == 0)
            std::printf("  container %u (handle %u)\n", container_id, handle);
    }
    std::printf("End of the session's models.\n");
}
