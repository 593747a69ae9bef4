// Text entities: named entities of a container (class CLASS_TEXT_ENTITY) whose text lives in a
// buffer object of its own, so that long texts stay outside the entity's attributes. The buffer
// is saved as a section of its own and read back the first time the text is used.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

// The longest name of a text entity; a longer one is cut.
constexpr std::int32_t TEXT_ENTITY_NAME_LIMIT = 30;
// The buffer grows in steps of this many characters.
constexpr std::int32_t TEXT_BUFFER_STEP = 256;
// The name under which the store calls the delete hook of text entities.
constexpr const char* TEXT_ENTITY_DELETE_HOOK = "text_entity_delete";

// Defines the classes of text entities and their buffers and registers the delete hook (once;
// the module initialisation calls it).
void text_entity_module_init();
// A new text entity of the container (a tag of the container or of one of its entities) named by
// the first TEXT_ENTITY_NAME_LIMIT characters of the name; the caller's name is left as it is.
// Answers the entity's tag.
std::uint32_t text_entity_create(std::uint32_t container, const char* name);
// The entity's buffer, read back from the model's file when it is not loaded; a buffer that
// cannot be read is reported with TEXT_ENTITY_NOT_RESTORED (after the archive hook was told).
persistent_object* text_entity_buffer(std::uint32_t entity);
// The text (terminated by a zero) and its length.
const char* text_entity_text(std::uint32_t entity, std::int32_t* length_out);
// Appends the text; the capacity grows to the next multiple of TEXT_BUFFER_STEP above the new
// length when the text and its zero do not fit. Answers the new length.
std::int32_t text_entity_append(std::uint32_t entity, const char* text);
// The text and the capacity become empty.
void text_entity_clear(std::uint32_t entity);
// The capacity of the buffer in characters.
std::int32_t text_entity_capacity(std::uint32_t entity);
// Called by the store before a text entity is deleted: its buffer goes with it.
void text_entity_delete_hook(persistent_object* entity);
