// Handle resolution and entity status: every read and write of an entity starts here, by turning
// its tag into the stored object. The resolvers load a stub (an object that stands for an entity
// of a container file not read yet) the first time they meet it, follow the occurrence rules
// (a proxy is read but not written; the unshared resolvers give a shared proxy its own copy
// first) and, for writing, mark the entity's container modified and touch the object.
//
// The entity status word (16 bits) lives in the low half of the record's status word:
//   bits 0-1  state: 2 open (lives while something refers to it), 3 complete; 1 is only tested;
//             0 only in the answer for no entity
//   bit 2     first hold: set together with state 2 (entity_set_status_bit2)
//   bit 3     a plain flag (entity_set_status_bit3); hides the entity from visible walks
//   bit 4     the entity is in its container's listed chain instead of its type ring
//   bit 5     a reference iterator is open on the entity
//   bit 6     second hold: set together with state 2 (entity_set_status_bit6)
// While either hold is set the entity stays in state 2; clearing the last one makes it complete.
//
// The creation, entry, removal, deletion and copying of entities and the record numbers are in
// entitydb/create.h; the occurrence model is occurrence/occurrence.h.
#pragma once

#include <cstdint>

#include "entitydb/records.h"
#include "runtime/message_codes.h"

// Status bits beyond those of records.h.
constexpr std::uint16_t ENTITY_STATE_ONE = 1;         // a state that is only tested
constexpr std::uint16_t ENTITY_STATUS_ITERATOR = 32;  // a reference iterator is open
constexpr std::uint16_t ENTITY_STATUS_SECOND_HOLD = 64;

// ---- Classes ----------------------------------------------------------------------------------
// Objects that stand for entities not yet present. entity_stub_class is the store's stub class
// (the store makes its stubs of it); entity_stub_class_b is derived from it. Both are set by
// entity_stub_classes_init.
class_id entity_stub_class();
class_id entity_stub_class_b();
// Defines the classes above and the entity records (once; later calls do nothing).
void entity_stub_classes_init();
// 1 for an object of one of the two stub classes.
std::uint8_t entity_is_stub_object(const persistent_object* object);
// 1 for an occurrence proxy of light_proxy_class or light_copy_proxy_class (or a class derived from
// them).
std::uint8_t entity_is_proxy_a_object(const persistent_object* object);
// Forgets the class answers the resolvers keep (an occurrence role was bound anew).
void resolve_class_answers_forget();

// ---- Handles of the object store ----------------------------------------------------------------
struct name_object;
// Connects the object store's handles to segment 0 of the handle pages: an object to which the
// store gives a handle (object_to_handle, object_owner_set of a handled class) takes a handle of
// segment 0 owned by `owner`, with the object's id as its key word; an object loaded in place of
// a stub takes over the stub's handle entry. Until this is called the store counts handles of
// its own, which no handle page knows.
void entity_handles_connect(name_object* owner);
// Makes a handle that the caller took from the handle pages the object's handle in the store
// (object_to_handle answers it from now on). The object must have no other handle yet.
void object_handle_give(persistent_object* object, entity_tag handle);

// ---- Resolvers ------------------------------------------------------------------------------
// Each takes a tag and answers the stored object; read_only 0 means the caller will write.
// Common steps: the object comes from the tag's handle entry; a tag without object reports
// 630046 (630035 for tag 0, where the variant does not answer null); a stub is loaded and the
// entry read again; then the variant's proxy rule; then, for writing, the object's container is
// marked modified and the object touched (write barrier).
//
// Tag 0 answers null. A proxy is allowed read-only and refused for writing (630013).
persistent_object* handle_object_checked(entity_tag tag, std::uint8_t read_only);
// As handle_object_checked; tag 0 reports 630035.
persistent_object* handle_object(entity_tag tag, std::uint8_t read_only);
// Always for writing (a nonzero read_only reports 630039). A proxy is first given its own copy
// (copy_proxy_structure) and the copy is answered. Tag 0 answers null.
persistent_object* handle_object_unshared_checked(entity_tag tag, std::uint8_t read_only);
// As handle_object_unshared_checked; tag 0 reports 630035.
persistent_object* handle_object_unshared(entity_tag tag, std::uint8_t read_only);
// A proxy is refused (630013) even read-only, unless the object was just loaded from a stub.
// Tag 0 answers null.
persistent_object* handle_object_plain_checked(entity_tag tag, std::uint8_t read_only);
// As handle_object_plain_checked; tag 0 reports 630035.
persistent_object* handle_object_plain(entity_tag tag, std::uint8_t read_only);
// Reports a tag without object: 630035 for tag 0, 630046 with the tag otherwise.
[[noreturn]] void handle_missing_report(entity_tag tag);

// ---- Stubs ----------------------------------------------------------------------------------
// Loads the entity that the stub in the tag's handle entry stands for: through its container
// when the container restores objects of that class itself, otherwise through the model-file
// layer (archive_entity_and_hook). Afterwards the handle entry holds the loaded object; when it
// does not, 641073 is reported with the file name and the tag.
void entity_stub_load(entity_tag tag);

// ---- Status -----------------------------------------------------------------------------------
// The status word of the entity (0 for tag 0); an occurrence proxy answers from its target.
std::uint16_t entity_status(entity_tag tag);
// The bits of the entity's own record, 0 or 1; bits 3 and 6 answer 0 for a proxy.
std::uint8_t entity_status_bit2(entity_tag tag);
std::uint8_t entity_status_bit3(entity_tag tag);
std::uint8_t entity_status_bit6(entity_tag tag);
// State 1, 2 (open) and 3 (complete) of entity_status.
std::uint8_t entity_is_state1(entity_tag tag);
std::uint8_t entity_is_open(entity_tag tag);
std::uint8_t entity_is_complete(entity_tag tag);
// The first hold: on gives state 2 with bit 2; off clears bit 2 and, unless the second hold is
// set, makes the entity complete. A change runs object_access and the status hook of entity
// data access (class70_status_hook).
void entity_set_status_bit2(entity_tag tag, std::uint8_t on);
// The same bits without comparison, access, hook or regard for the second hold.
void entity_put_status_bit2(entity_tag tag, std::uint8_t on);
// Bit 3 set or cleared (object_access when it changes).
void entity_set_status_bit3(entity_tag tag, std::uint8_t on);
// The second hold, as bit 2 with the roles of the two holds exchanged (no hook).
void entity_set_status_bit6(entity_tag tag, std::uint8_t on);
// By-address forms: the bit as an int; a nonzero *on counts as 1.
std::int32_t entity_status_bit2_by_address(const entity_tag* tag);
std::int32_t entity_status_bit3_by_address(const entity_tag* tag);
void entity_set_status_bit2_by_address(const entity_tag* tag, const std::int32_t* on);

// ---- Type and subtype -----------------------------------------------------------------------
// A proxy of light_proxy_class or light_copy_proxy_class answers for the object its target word
// names (0 when that is missing). Tag 0 reports 630035.
std::int32_t entity_type(entity_tag tag);
std::int32_t entity_subtype(entity_tag tag);
void entity_type_subtype_by_value(entity_tag tag, std::int32_t* type_out,
                                  std::int32_t* subtype_out);
// Bit value 2 of the type's flag word (records of property_entity_class), 0 or 1.
std::uint8_t entity_type_flag(entity_tag tag);

// ---- Other queries ----------------------------------------------------------------------------
// 1 when the object belongs to the container with that id.
std::uint8_t object_in_container(const persistent_object* object, std::uint32_t container_id);
// 1 when the handles of both objects belong to the same name object.
std::uint8_t objects_share_segment(const persistent_object* first, const persistent_object* second);
// Touches (write barrier, stub loaded) the container record and, when flag is set and the record
// is not of owner_id_root_class, also the object associated with its container
// (container_owner_handle). The refresh form loads stubs without the barrier.
void container_touch_chain(persistent_object* record, std::uint8_t flag);
void container_refresh_chain(persistent_object* record, std::uint8_t flag);
