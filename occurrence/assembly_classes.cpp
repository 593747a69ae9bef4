// The stored classes of connection sets, patterns, variants and used-definition records, the
// fields they add to container definitions and instances, and the small helpers over named
// attributes that their files share.
#include <initializer_list>

#include "archive/referenced.h"
#include "entitydb/attachments.h"
#include "entitydb/records.h"
#include "occurrence/assembly_inner.h"
#include "occurrence/engine_inner.h"
#include "occurrence/patterns.h"

namespace occurrence_assembly {

namespace {
// Sets up the stored classes for connection sets, patterns, variants and used definitions, and
// gives the other occurrence code helpers to read and change them. The class ids live in one
// shared struct that assembly_classes_define fills; until it has got past its entity-record test,
// the accessors answer CLASS_NONE. The text and object-array helpers all turn a name into a key
// through key_of first, so a class without that attribute is noticed before any value is touched.
struct AssemblyClasses {
    class_id connection_set = CLASS_NONE;
    class_id connection_item = CLASS_NONE;
    class_id connection_item_v1 = CLASS_NONE;
    class_id ref_end_a = CLASS_NONE;
    class_id ref_end_b = CLASS_NONE;
    class_id pattern_base = CLASS_NONE;
    class_id variant_record = CLASS_NONE;
    class_id used_definition = CLASS_NONE;
};
AssemblyClasses assembly_classes;

// Does nothing for a class that is not defined yet or that already has a word for the name, which
// lets assembly_classes_define run more than once.
void attribute_add(class_id cls, const char* name, std::int32_t type, std::int32_t dimension) {
    if (cls == CLASS_NONE) return;
    if (attr_key_word(cls, attr_key_by_name(cls, name)) >= 0) return;
    (void)attr_define(cls, name, type, dimension, CLASS_NONE, 0);
}
}  // namespace

class_id connection_set_class() {
    return assembly_classes.connection_set;
}
class_id connection_item_class() {
    return assembly_classes.connection_item;
}
class_id connection_item_v1_class() {
    return assembly_classes.connection_item_v1;
}
class_id ref_end_a_class() {
    return assembly_classes.ref_end_a;
}
class_id ref_end_b_class() {
    return assembly_classes.ref_end_b;
}
class_id pattern_base_class() {
    return assembly_classes.pattern_base;
}
class_id variant_record_class() {
    return assembly_classes.variant_record;
}
class_id used_definition_class() {
    return assembly_classes.used_definition;
}

// Works in two stages: the fields added to definition and instance classes are tried on each call,
// while the classes of its own are made once, on the first call that finds the entity record class
// defined.
void assembly_classes_define() {
    for (const char* name :
         {DEFINITION_CONNECTION_SETS, DEFINITION_DIMENSION_PATTERNS, DEFINITION_DRIVEN_PATTERNS})
        attribute_add(owner_id_root_class(), name, ATTR_OBJECT, ATTR_ARRAY);
    for (const char* name : {DEFINITION_VARIANT_HEAD, DEFINITION_USED_TABLE})
        attribute_add(owner_id_root_class(), name, ATTR_OBJECT, ATTR_SCALAR);
    for (const class_id cls : {instance_class(), instance_class_b()}) {
        attribute_add(cls, INSTANCE_STAMP, ATTR_INT, ATTR_SCALAR);
        attribute_add(cls, INSTANCE_VARIANT_SET, ATTR_OBJECT, ATTR_SCALAR);
    }
    AssemblyClasses& c = assembly_classes;
    // Sets, patterns and variant records are entity records: they wait for the entity database.
    if (c.connection_set != CLASS_NONE || entity_record_class() == CLASS_NONE) return;
    // This id doubles as the mark that the second stage has run, as the test above reads it.
    c.connection_set = class_define("connection set", entity_record_class(), SET_WORDS);
    attribute_add(c.connection_set, SET_ITEMS, ATTR_OBJECT, ATTR_ARRAY);
    attribute_add(c.connection_set, SET_NAME, ATTR_TEXT, ATTR_SCALAR);
    c.connection_item = class_define("connection item", CLASS_NONE, ITEM_WORDS);
    // Covers words 0 and 1, the two ends; the attached handle and the kind byte in words 2 and 3
    // are not marked as references.
    class_word_kinds_set(c.connection_item, ITEM_WORD_FIRST_END, 2, WORD_REF);
    attribute_add(c.connection_item, ITEM_NAME, ATTR_TEXT, ATTR_SCALAR);
    c.connection_item_v1 = class_define("older connection item", CLASS_NONE, OLD_WORDS);
    attribute_add(c.connection_item_v1, OLD_NAME, ATTR_TEXT, ATTR_SCALAR);
    c.ref_end_a = class_define("connection end of two references", CLASS_NONE, END_A_WORDS);
    // Derives from ref_end_a, which must therefore exist first. The size counts only the added
    // words: 3 inherited and 2 own put the resolved node at word 4.
    c.ref_end_b = class_define("connection end resolved", c.ref_end_a, END_B_OWN_WORDS);

    c.pattern_base = class_define("placement pattern", entity_record_class(), PATTERN_WORDS);
    // The root level is marked owned, unlike the ends of a connection item, which are only
    // references.
    class_word_kinds_set(c.pattern_base, PATTERN_WORD_ROOT, 1, WORD_OWNED);
    // Dimension and driven patterns number their own words from RECORD_FIRST_WORD + PATTERN_WORDS,
    // behind those of the base, so the base is defined before this call.
    pattern_classes_define();

    c.variant_record = class_define("variant record", entity_record_class(), VARIANT_WORDS);
    c.used_definition = class_define("used definition record", CLASS_NONE, USED_WORDS);
}

// The class must derive from the entity record class, whose fields are set here. The type is
// narrowed to 16 bits: 208 fits, a value above 32767 would not survive.
persistent_object* entity_record_make(class_id cls, persistent_object* owner, std::int32_t type) {
    persistent_object* record = object_create(cls);
    object_owner_set(record, owner);
    entity_record_status_set(record, ENTITY_STATE_COMPLETE);
    entity_record_type_set(record, static_cast<std::int16_t>(type));
    entity_record_subtype_set(record, 0);
    entity_record_tag_set(record, object_to_handle(record));
    return record;
}

// ---- Named attributes -----------------------------------------------------------------------

attr_key key_of(const persistent_object* object, const char* name) {
    if (object == nullptr) return ATTR_KEY_NONE;
    const attr_key key = attr_key_by_name(object->class_id, name);
    // A key found by name may still have no word in this class; both cases become ATTR_KEY_NONE,
    // so callers test a single value.
    return attr_key_word(object->class_id, key) < 0 ? ATTR_KEY_NONE : key;
}

const char* text_of(const persistent_object* object, const char* name) {
    const attr_key key = key_of(object, name);
    return key == ATTR_KEY_NONE ? nullptr : attr_string_get(object, key);
}

void text_store(persistent_object* object, const char* name, const char* text) {
    const attr_key key = key_of(object, name);
    if (key != ATTR_KEY_NONE) attr_string_set(object, key, text);
}

// The result is a copy of the array, so later appends or removals do not show in it. A null object
// or a missing attribute gives an empty list.
std::vector<persistent_object*> objects_of(const persistent_object* object, const char* name) {
    const attr_key key = key_of(object, name);
    if (key == ATTR_KEY_NONE) return {};
    std::vector<persistent_object*> members(
        static_cast<std::size_t>(attr_array_count(object, key)));
    if (!members.empty())
        attr_objects_get(object, key, 0, static_cast<std::int32_t>(members.size()), members.data());
    return members;
}

void objects_append(persistent_object* object, const char* name, persistent_object* member) {
    const attr_key key = key_of(object, name);
    // A missing array is reported here, whereas text_store passes over it silently.
    if (key == ATTR_KEY_NONE)
        report_error(__FILE__, __LINE__, "objects of class %s keep no %s",
                     class_name(object->class_id), name);
    // Writing one member at the index equal to the count extends the array: with 3 members the new
    // one goes to index 3.
    attr_objects_set(object, key, attr_array_count(object, key), 1, &member);
}

// Takes out only the first match: removing A from A, B, A leaves B, A.
bool objects_remove(persistent_object* object, const char* name, const persistent_object* member) {
    const attr_key key = key_of(object, name);
    if (key == ATTR_KEY_NONE) return false;
    const std::vector<persistent_object*> members = objects_of(object, name);
    for (std::size_t k = 0; k < members.size(); ++k)
        if (members[k] == member) {
            attr_array_remove(object, key, static_cast<std::int32_t>(k), 1);
            return true;
        }
    return false;
}

persistent_object* placing_definition_of(std::uint32_t placement) {
    return object_at(
        object_word(occurrence_engine::placement_record_checked(placement), RECORD_WORD_PLACING));
}

void attach_at(std::uint32_t tag_word, std::uint32_t address) {
    if (tag_word != 0 && address != 0) attachment_add(tag_word, address);
}

// Checks that the attachment exists before removing it, so detaching twice is harmless.
void detach_from(std::uint32_t tag_word, std::uint32_t address) {
    if (tag_word != 0 && address != 0 && attachment_has(tag_word, address) != 0)
        attachment_remove(tag_word, address);
}

char* placed_model_file(std::uint32_t placing_container, const char* name,
                        message_code* search_failure) {
    if (search_failure != nullptr) *search_failure = 0;
    if (name == nullptr) return nullptr;
    archive_result_list list{};
    char* found = nullptr;
    // An error raised during the search is caught here, so that the result list can be released
    // before the error goes on.
    const bool searched =
        guard_jump([&] { found = referenced_file_named(placing_container, 0, name, &list); });
    // The code has to be read before the list is cleared below.
    if (search_failure != nullptr && found == nullptr)
        *search_failure = archive_result_first_code(&list);
    archive_result_clear(&list);
    // Raised again only after the clean-up; the caller then gets the error instead of a null
    // result.
    if (!searched) error_reraise();
    return found;
}

}  // namespace occurrence_assembly
