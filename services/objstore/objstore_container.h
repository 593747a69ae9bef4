// Containers of the object store: one per model file loaded into the session, known by a 32-bit
// container id, with its name, stored format version, flags and handles; the settings and side
// records; the store's current container; units. And the road of a container's objects to a
// byte stream and back: the store's own versioned layout, read through checked lengths, written
// and read through the stream callbacks of the model-file layer, with the load callbacks called
// while objects stream in.
// Included through services/objstore/objstore.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/objstore/objstore_class.h"

// The stored format version of a container written by this system; older models carry lower
// versions (9 and up).
constexpr std::int32_t CONTAINER_VERSION_CURRENT = 28;

// ---- Containers -------------------------------------------------------------------------------
// Creates a container of that name whose objects are those owned (through the owner chain) by
// the root record (may be null until set). STORE_CONTAINER_EXISTS when the name is taken.
std::uint32_t container_create(const char* name, persistent_object* root);
// Forgets a container (its objects are the caller's to delete).
void container_remove(std::uint32_t id);
void container_root_set(std::uint32_t id, persistent_object* root);
persistent_object* container_root(std::uint32_t id);
// The container of an object: the container whose root is the object's root owner; 0 if none.
std::uint32_t object_container(const persistent_object* object);
std::uint32_t handle_container(std::uint32_t handle);
char* container_name(std::uint32_t id);             // a new text (mem_free); null for an unknown id
const char* container_name_peek(std::uint32_t id);  // the store's own text
// Gives the container another name (through the barrier, so a rollback takes it back);
// STORE_CONTAINER_EXISTS when another container has it.
void container_rename(std::uint32_t id, const char* name);
std::int32_t container_version(std::uint32_t id);
void container_version_set(std::uint32_t id, std::int32_t version);
void container_next(std::uint32_t* id);  // 0 starts and ends the walk
std::uint8_t container_exists_by_name(const char* name);
std::uint32_t container_by_name(const char* name);        // 0 when none
std::uint32_t container_record_handle(std::uint32_t id);  // handle of the root record, or 0
std::uint32_t container_owner_handle(std::uint32_t id);
void container_owner_handle_set(std::uint32_t id, std::uint32_t handle);
std::uint32_t container_aux_handle(std::uint32_t id);
void container_aux_handle_set(std::uint32_t id, std::uint32_t handle);
std::uint32_t container_node_handle(std::uint32_t id);
void container_node_handle_set(std::uint32_t id, std::uint32_t handle);
void container_mark_modified(std::uint32_t id);
std::uint8_t container_is_modified(std::uint32_t id);
void container_modified_clear(std::uint32_t id);
// Acquisition: nonzero when already held (then no release follows).
[[nodiscard]] std::int32_t container_acquire(std::uint32_t id);
void container_release(std::uint32_t id);
std::uint8_t container_is_acquired(std::uint32_t id);
std::uint8_t container_is_read_only(std::uint32_t id);
void container_read_only_set(std::uint32_t id, std::uint8_t read_only);
// Opens the container of that name, creating it when none is loaded (mode and the two further
// arguments are kept for the callers' layers); finish answers nonzero when the container is
// ready for use.
std::uint32_t container_open_named(const char* name, std::int32_t mode, std::int32_t word,
                                   std::uint8_t byte);
[[nodiscard]] std::int32_t container_open_finish(std::uint32_t id, std::int32_t a, std::int32_t b,
                                                 std::int32_t c);
// Stored records of a container, made on first use. Settings: word 0 the unit kind (0 inches,
// 1 millimetres: unit_kinds.h). Side: words 0 and 1 the saved records of sets 1 and 2 (references),
// words 2 and 3 their stamps.
persistent_object* container_settings_record(std::uint32_t id);
persistent_object* container_side_record(std::uint32_t id);
constexpr std::int32_t SETTINGS_UNIT_KIND_WORD = 0;
constexpr std::int32_t SIDE_SAVED_1_WORD = 0;
constexpr std::int32_t SIDE_SAVED_2_WORD = 1;
constexpr std::int32_t SIDE_STAMP_1_WORD = 2;
constexpr std::int32_t SIDE_STAMP_2_WORD = 3;
// The store's current container (0 for none) and what it says to a change of current container:
// a container refuses to become current (770001) or second current (770002) when it is not
// loaded; the per-container context flag is the callers'.
std::uint32_t store_current_container();
std::int32_t container_current_refused(std::uint32_t id);
std::int32_t container_second_refused(std::uint32_t id);
void container_made_current(std::uint32_t id);
std::int32_t container_context_flag(std::uint32_t id);
void container_context_flag_set(std::uint32_t id, std::int32_t flag);
// Finishes every container restored since the last call: clears their modification marks.
void restored_model_finish(std::int32_t a, std::int32_t b);
// Lengths: the factor from kernel lengths to the model lengths of the entity's container (1.0
// for millimetres, 25.4 for inches) and its inverse.
void entity_unit_scale_get(std::uint32_t handle, double* factor_out, double* inverse_out);
// The same factor of a container (1.0 for 0 or an unknown id).
double container_unit_factor(std::uint32_t id);
void unit_system_select(std::int32_t code);  // the unit kind + 1
std::int32_t unit_system_current();          // the selected code, 1 at start
// The session's settings record: four counted texts (a 32-bit length, then 132 characters:
// words 0-33, 34-67, 68-101, 102-135) and the session word (word 136).
persistent_object* session_settings_record();
constexpr std::int32_t SESSION_TEXT_WORDS = 34;
constexpr std::int32_t SESSION_WORD = 136;

// ---- Stream and load callbacks ----------------------------------------------------------------
// The stream framing is the model-file layer's; positions are relative to the stream's first
// data byte. The store passes its stream handle first; a callback answers -1 on failure.
using store_stream_open_fn = std::int32_t (*)(void* stream, std::int32_t write_flag);
using store_stream_read_fn = std::int32_t (*)(void* stream, void* buffer, std::int32_t count);
using store_stream_write_fn = std::int32_t (*)(void* stream, const void* buffer,
                                               std::int32_t count);
using store_stream_close_fn = std::int32_t (*)();
using store_stream_seek_fn = std::int32_t (*)(void* stream, std::int32_t offset,
                                              std::int32_t whence);
void store_stream_callbacks_set(store_stream_open_fn open, store_stream_read_fn read,
                                store_stream_write_fn write, store_stream_close_fn close,
                                store_stream_seek_fn seek);
// The rest of an open stream as bytes in place (a mapped file), so that a large stream is not
// copied into a block of the store's own: data and size are what is read; release, when given, is
// called with base and extent once the store is done with the bytes (a kept partial read holds
// them as long as its container). The callback answers -1 when it cannot give the bytes so, and
// the store then reads them through the read callback.
struct store_stream_view {
    const void* data = nullptr;
    std::size_t size = 0;
    void* base = nullptr;
    std::size_t extent = 0;
    void (*release)(void* base, std::size_t extent) = nullptr;
};
using store_stream_view_fn = std::int32_t (*)(void* stream, store_stream_view* view);
// Set after the stream callbacks it goes with: setting those clears it.
void store_stream_view_set(store_stream_view_fn view);
// Called while a read's objects stream in, after all of them exist and their references are
// set, in this order: placed for every object in stream order (holder: its owner, owner handle:
// the owner's handle or 0); reference for every non-null reference, owned or handle word of
// every object in stream order (field: the word's address, position: the word number, by
// handle: 1 for a handle word, kind: 0 an object of the stream, 1 a stub of another container,
// value: the word as set, extra 0); attached for every object that a read gives to an owner
// outside the stream (holder and owner: that owner).
using store_placed_fn = void (*)(persistent_object* object, persistent_object* holder,
                                 std::int32_t unused_a, std::int32_t unused_b,
                                 std::uint32_t owner_handle);
using store_reference_fn = std::int32_t (*)(persistent_object* holder, std::uint32_t* field,
                                            std::int32_t position, std::int32_t by_handle,
                                            std::int32_t kind, std::uint32_t value,
                                            std::int32_t extra);
using store_attach_fn = void (*)(persistent_object* object, persistent_object* holder,
                                 std::int32_t unused, persistent_object* owner);
void store_load_callbacks_set(store_placed_fn placed, store_reference_fn reference,
                              store_attach_fn attach);
// Root names: the text of a caller's name object, and a name object for a text read back.
using root_name_text_fn = const char* (*)(void* name_object);
using root_name_make_fn = void* (*)(const char* text);
void store_root_name_callbacks_set(root_name_text_fn text, root_name_make_fn make);

// ---- Object streams ---------------------------------------------------------------------------
// Writes the record and every object of its container (its owner chain ends at the record, or
// an owned word of such an object holds it) into out, replacing its contents. References to
// objects of other containers are written as stubs of those containers. Answers 0, or
// STORE_INVALID_OBJECT for a record that is not live. The same objects always give the same
// bytes.
[[nodiscard]] message_code objects_serialise(persistent_object* record,
                                             std::vector<std::uint8_t>& out);
// Reads a stream into new objects of the container (0: none; a container without a root takes
// the record as its root) and answers the record through record_out. A stream that is truncated,
// damaged or malformed is refused with its code before any object is made; no byte past size is
// read.
[[nodiscard]] message_code objects_deserialise(const std::uint8_t* data, std::size_t size,
                                               std::uint32_t container_id,
                                               persistent_object** record_out);

// Reads the stream of one object with what it owns (as container_add_object writes it) as the
// object the stub stands for: the stream's first object takes the stub's handle and every word
// that held the stub, and the load callbacks run over what was made. A stream that is truncated,
// damaged or malformed is refused with its code, and one whose first object is not of the stub's
// class with STORE_STREAM_LAYOUT, before any object is made; STORE_INVALID_OBJECT for an object
// that is no stub or is loaded already.
[[nodiscard]] message_code stub_load_from_stream(persistent_object* stub, const std::uint8_t* data,
                                                 std::size_t size);

// The bytes of the stream at hand, read whole through the stream callbacks (for the services that
// keep sections of their own in a model file); a failure is reported with STORE_STREAM_IO.
std::vector<std::uint8_t> store_stream_read();

// ---- Model files ------------------------------------------------------------------------------
// Each reports its failure through report_error_code (the stream's code, or STORE_SAVE_FAILED
// for a write) and unwinds.
// Reads a whole container from the stream and answers its record; the container is named by
// the file name. Runs the load callbacks, the after-read hooks and the restored hook.
persistent_object* container_file_read(void* name_object, const char* file_name);
// Reads only the record and the objects of the listed classes (and what they own); every other
// object becomes a stub of the container, loaded on first use or by the two routines below.
persistent_object* container_file_read_classes(void* name_object, const char* file_name,
                                               std::int32_t count, const class_id* classes);
// Loads stubs of the container whose root is the record: of class a (0 for any class), at most
// b of them (0 for all). read_rest loads every remaining stub.
persistent_object* container_file_read_more(persistent_object* record, void* name_object,
                                            std::int32_t a, std::int32_t b);
persistent_object* container_file_read_rest(persistent_object* record);
// Writes the record with everything its container holds (the flag is the callers' 1).
void container_file_write(persistent_object* record, void* name_object, std::int32_t flag);
// Writes one object with what it owns as a stream of its own.
void container_add_object(persistent_object* object, const char* base_name, std::int32_t flag);
// Writes the bytes as one stream through the stream callbacks (for the services that keep
// sections of their own in a model file); a failure is reported with STORE_SAVE_FAILED.
void store_stream_write(const std::vector<std::uint8_t>& data);
