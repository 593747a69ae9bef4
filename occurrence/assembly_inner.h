// What the connection sets, patterns, variants and definition stamps share inside the occurrence
// engine: the layouts of their records, the arrays a container definition keeps of them, and small
// helpers over stored texts and handle lists.
#pragma once

#include <cstdint>
#include <vector>

#include "occurrence/occurrence.h"

namespace occurrence_assembly {

// Arrays and fields of a container definition: its connection sets and its two kinds of pattern
// (object arrays, in order of creation), the head of its variant list and its used-definition
// table.
constexpr const char* DEFINITION_CONNECTION_SETS = "connection sets";
constexpr const char* DEFINITION_DIMENSION_PATTERNS = "dimension patterns";
constexpr const char* DEFINITION_DRIVEN_PATTERNS = "driven patterns";
constexpr const char* DEFINITION_VARIANT_HEAD = "first variant record";
constexpr const char* DEFINITION_USED_TABLE = "used definitions";
// Fields of both instance classes: the file stamp of the placed model and the variant set.
constexpr const char* INSTANCE_STAMP = "instance stamp";
constexpr const char* INSTANCE_VARIANT_SET = "variant set";

// A connection set (an entity record): the placement's handle and the caller's flag byte, then its
// item array and name as attributes.
constexpr std::int32_t SET_WORD_PLACEMENT = RECORD_FIRST_WORD;
constexpr std::int32_t SET_WORD_FLAG = RECORD_FIRST_WORD + 1;
constexpr std::int32_t SET_WORDS = 2;
constexpr const char* SET_ITEMS = "connection items";
constexpr const char* SET_NAME = "connection set name";
// A connection item: its two ends (object ids), the attached handle and the kind byte; its name.
constexpr std::int32_t ITEM_WORD_FIRST_END = 0;
constexpr std::int32_t ITEM_WORD_SECOND_END = 1;
constexpr std::int32_t ITEM_WORD_ATTACHED = 2;
constexpr std::int32_t ITEM_WORD_KIND = 3;
constexpr std::int32_t ITEM_WORDS = 4;
constexpr const char* ITEM_NAME = "connection item name";
// A reference end. Both classes begin alike: a reference (the first reference of a two-reference
// end), a second word (its second reference) and the kind; a resolved end adds the second
// resolved handle and the resolved node.
constexpr std::int32_t END_WORD_REFERENCE = 0;
constexpr std::int32_t END_WORD_SECOND = 1;
constexpr std::int32_t END_WORD_KIND = 2;
constexpr std::int32_t END_A_WORDS = 3;
constexpr std::int32_t END_WORD_RESOLVED_SECOND = 3;
constexpr std::int32_t END_WORD_NODE = 4;
constexpr std::int32_t END_B_OWN_WORDS = 2;
// The kind of a missing end.
constexpr std::int32_t END_KIND_NONE = 10;
// An item of the older form: per end a kind and four words (the second an instance reference),
// then the item's kind and attached handle; its name.
constexpr std::int32_t OLD_WORD_FIRST_KIND = 0;
constexpr std::int32_t OLD_WORD_FIRST_WORDS = 1;  // four words
constexpr std::int32_t OLD_WORD_SECOND_KIND = 5;
constexpr std::int32_t OLD_WORD_SECOND_WORDS = 6;  // four words
constexpr std::int32_t OLD_WORD_KIND = 10;
constexpr std::int32_t OLD_WORD_ATTACHED = 11;
constexpr std::int32_t OLD_WORDS = 12;
constexpr const char* OLD_NAME = "older connection item name";

// A pattern (an entity record): the root level (owned), two counts, the dimension number, the
// leader's handle; a dimension pattern adds its base placement, three pairs of references and
// two per-dimension words, a driven pattern its driver. The name is an attribute.
constexpr std::int32_t PATTERN_WORD_ROOT = RECORD_FIRST_WORD;
constexpr std::int32_t PATTERN_WORD_COUNTS = RECORD_FIRST_WORD + 1;  // two words
constexpr std::int32_t PATTERN_WORD_DIMENSIONS = RECORD_FIRST_WORD + 3;
constexpr std::int32_t PATTERN_WORD_LEADER = RECORD_FIRST_WORD + 4;
constexpr std::int32_t PATTERN_WORDS = 5;
constexpr std::int32_t DIMENSION_WORD_BASE = RECORD_FIRST_WORD + PATTERN_WORDS;
constexpr std::int32_t DIMENSION_WORD_COUNT_REFS = DIMENSION_WORD_BASE + 1;   // two words
constexpr std::int32_t DIMENSION_WORD_SECOND_REFS = DIMENSION_WORD_BASE + 3;  // two words
constexpr std::int32_t DIMENSION_WORD_THIRD_REFS = DIMENSION_WORD_BASE + 5;   // two words
constexpr std::int32_t DIMENSION_WORD_DIM_WORDS = DIMENSION_WORD_BASE + 7;    // two words
constexpr std::int32_t DIMENSION_OWN_WORDS = 9;
constexpr std::int32_t DRIVEN_WORD_DRIVER = RECORD_FIRST_WORD + PATTERN_WORDS;
constexpr std::int32_t DRIVEN_OWN_WORDS = 1;
constexpr const char* PATTERN_NAME = "pattern name";
// A level of a pattern's grid: the flags of the root level (suspended, being deleted) and the
// cells (object ids of inner levels or placement records).
constexpr std::int32_t LEVEL_WORD_FLAGS = 0;
constexpr std::int32_t LEVEL_WORDS = 1;
constexpr std::uint32_t LEVEL_SUSPENDED = 1;
constexpr std::uint32_t LEVEL_DELETING = 2;
constexpr const char* LEVEL_CELLS = "pattern cells";

// A variant record (an entity record of type 208): its owner and context (object ids), the base
// and the primary (handles), its flags and the next record of its definition's list.
constexpr std::int32_t VARIANT_WORD_OWNER = RECORD_FIRST_WORD;
constexpr std::int32_t VARIANT_WORD_CONTEXT = RECORD_FIRST_WORD + 1;
constexpr std::int32_t VARIANT_WORD_BASE = RECORD_FIRST_WORD + 2;
constexpr std::int32_t VARIANT_WORD_PRIMARY = RECORD_FIRST_WORD + 3;
constexpr std::int32_t VARIANT_WORD_FLAGS = RECORD_FIRST_WORD + 4;
constexpr std::int32_t VARIANT_WORD_NEXT = RECORD_FIRST_WORD + 5;
constexpr std::int32_t VARIANT_WORDS = 6;
constexpr std::uint32_t VARIANT_DISSOLVED = 1;
constexpr std::uint32_t VARIANT_INACTIVE = 2;

// A used-definition record: the key (a definition's handle) and four words.
constexpr std::int32_t USED_WORD_KEY = 0;
constexpr std::int32_t USED_WORD_VALUES = 1;
constexpr std::int32_t USED_WORDS = 5;

class_id connection_set_class();
class_id connection_item_class();
class_id connection_item_v1_class();
class_id ref_end_a_class();
class_id ref_end_b_class();
class_id pattern_base_class();
class_id variant_record_class();
class_id used_definition_class();
// Defines the classes above and the attributes the definition and instance classes take for them
// (called from the class set-up, before any definition or instance exists).
void assembly_classes_define();

// A new entity record of the class, owned by the owner: complete, of the type (subtype 0), with its
// own handle in its tag word so that entity attributes and attachments can name it.
persistent_object* entity_record_make(class_id cls, persistent_object* owner, std::int32_t type);

// A named attribute of the object's class (ATTR_KEY_NONE when its class lacks it).
attr_key key_of(const persistent_object* object, const char* name);
const char* text_of(const persistent_object* object, const char* name);
void text_store(persistent_object* object, const char* name, const char* text);
// The objects of a named object array of the object, in order; appending one and removing one
// (closing the gap; false when it is not held).
std::vector<persistent_object*> objects_of(const persistent_object* object, const char* name);
void objects_append(persistent_object* object, const char* name, persistent_object* member);
bool objects_remove(persistent_object* object, const char* name, const persistent_object* member);
// The definition that holds a placement record (the placing definition); OCCURRENCE_NO_OWNER for
// a handle that is no placement record.
persistent_object* placing_definition_of(std::uint32_t placement);
// Hangs a holder's handle (the tag word) on a handle it refers to (the address), so that the
// holder is found from what it refers to: when both are set; and takes it off when it hangs there.
void attach_at(std::uint32_t tag_word, std::uint32_t address);
void detach_from(std::uint32_t tag_word, std::uint32_t address);
// The file of a model that the placing model names while the named model is not loaded: the name
// came with a stored model, so only its base name is looked up, beside the placing model's file
// or along the search path. A new text (mem_free), null when none is found; then *search_failure
// (when given) holds the code of a look-up that failed, 0 for a file that is not there.
char* placed_model_file(std::uint32_t placing_container, const char* name,
                        message_code* search_failure = nullptr);

}  // namespace occurrence_assembly
