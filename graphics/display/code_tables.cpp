// Entity references of session records and the texts of code-table entries.
#include "graphics/display/code_tables.h"

#include <cstring>

#include "access/accessors.h"

namespace {
// Turns an entity into three plain words and back, accepting the handle only while its present
// class and subtype match the stored ones. A separate helper returns the text behind an entry's
// code as a pointer into the entry itself.
constexpr std::size_t CODE_FORM_CHARS = 2;  // the two-character code that starts an entry
}  // namespace

void code_table_record_resolve(entity_tag entity, std::int32_t words[3]) {
    words[0] = static_cast<std::int32_t>(entity);
    // Cleared before the existence check, so a handle without an entity leaves zeros here instead
    // of the caller's old values.
    words[1] = words[2] = 0;
    if (entity == 0 || entity_exists(&entity) == 0) return;
    std::int32_t class_code = 0;
    std::int32_t subtype = 0;
    entity_class_subtype_get(&entity, &class_code, &subtype);
    words[1] = class_code;
    words[2] = subtype;
}

entity_tag code_table_record_object(const std::int32_t words[3]) {
    const auto entity = static_cast<entity_tag>(words[0]);
    if (entity == 0 || entity_exists(&entity) == 0) return 0;
    std::int32_t class_code = 0;
    std::int32_t subtype = 0;
    entity_class_subtype_get(&entity, &class_code, &subtype);
    if (class_code != words[1] || subtype != words[2]) return 0;
    return entity;
}

const char* code_table_text_object(const char* entry) {
    if (entry == nullptr || std::strlen(entry) < CODE_FORM_CHARS) return "";
    return entry + CODE_FORM_CHARS;
}
