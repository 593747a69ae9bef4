// Handle kinds: the modules that keep objects of their own behind the entity database's handles
// register a kind here and get its module tag, a byte that tells their handles from every other
// module's. A kind is named like a handle segment (two characters) and has the segment's naming
// and storage kinds and its two handle callbacks, the live test and the keep test. The handles
// themselves stay those of the store's segment, so the stored handle format does not change:
// a kind claims store classes instead, and the tag of a handle is the tag of the kind that
// claims the class of the object behind it (0, the plain entity handles', when none does).
//
// Errors are raised with the codes of facility 590000 (entitydb/handles.h).
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "entitydb/handles.h"
#include "runtime/msgcode.h"
#include "services/objstore/objstore.h"

// The tag of handles no kind claims.
constexpr std::uint8_t MODULE_TAG_PLAIN = 0;
// The tag byte holds the plain tag and this many kinds.
constexpr std::int32_t HANDLE_KIND_LIMIT = 255;

using handle_kind_test_fn = std::uint8_t (*)(entity_tag handle);

// Registers the kind and answers its module tag (1 and up, in order of registration). A second
// registration of the name answers the first one's tag and keeps its callbacks; with other naming
// or storage kinds it is refused with 590003. A name that is not two characters gives 590009, a
// naming kind other than 'A' or '@' 590004, a storage kind other than 'B' or 'C' 590005, and a
// kind beyond HANDLE_KIND_LIMIT 590018.
std::uint8_t handle_kind_register(const char* name, char naming_kind, char storage_kind,
                                  handle_kind_test_fn live_test, handle_kind_test_fn keep_test);
// The kind claims the objects of the class and of the classes derived from it (up to a class that
// another kind claims, whose own derived classes are that kind's), by class name so
// that the claim holds for the class as the store defines it at any time. 590012 for a tag no
// kind has; a class another kind claims already is a generic error.
void handle_kind_claim(std::uint8_t tag, const char* class_name);

// The module tag of the handle: the tag of the kind that claims the class of the object behind
// it; MODULE_TAG_PLAIN for handle 0, a handle without an object and an unclaimed class.
std::uint8_t handle_module_tag(entity_tag handle);
std::uint8_t class_module_tag(class_id cls);

// The kind's callbacks as registered (null when the tag names no kind).
handle_kind_test_fn handle_kind_live_test(std::uint8_t tag);
handle_kind_test_fn handle_kind_keep_test(std::uint8_t tag);
std::int32_t handle_kind_count();
