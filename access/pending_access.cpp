// The entity accessors over the installed entity_access_source. The built-in source answers for
// an entity that does not exist, which is all that can be said before the entity database is
// built; the tests install an in-memory source.
#include "access/access.h"

#include "runtime/report.h"

std::int32_t entity_access_source::class_code(entity_tag) {
    return 0;
}
std::int32_t entity_access_source::subtype_code(entity_tag) {
    return 0;
}
entity_tag entity_access_source::owner_reference(entity_tag) {
    return 0;
}
std::int32_t entity_access_source::owner_property(entity_tag) {
    return 0;
}
std::uint8_t entity_access_source::ranged_flag(entity_tag) {
    return 0;
}
bool entity_access_source::range_exists(entity_tag, entity_tag) {
    return false;
}
std::int32_t entity_access_source::first_data_word(entity_tag) {
    return 0;
}

namespace {
struct AccessState {
    entity_access_source* installed = nullptr;  // null: the built-in source
};
constinit AccessState access_state;

entity_access_source& source() {
    static entity_access_source built_in;
    return access_state.installed != nullptr ? *access_state.installed : built_in;
}
}  // namespace

entity_access_source* entity_access_source_install(entity_access_source* source) {
    entity_access_source* previous = access_state.installed;
    access_state.installed = source;
    return previous;
}

std::int32_t entity_class_code(const entity_tag* entity) {
    return source().class_code(*entity);
}
std::int32_t entity_subtype_code(const entity_tag* entity) {
    return source().subtype_code(*entity);
}
void entity_ref_attr_get(const entity_tag* entity, entity_tag* reference) {
    *reference = source().owner_reference(*entity);
}
std::int32_t entity_property_get_c(const entity_tag* entity) {
    return source().owner_property(*entity);
}
std::uint8_t entity_ranged_flag(entity_tag entity) {
    return source().ranged_flag(entity);
}
bool range_exists_either_sense(entity_tag entity, entity_tag key) {
    if (key == 0)
        report_error_code(__FILE__, __LINE__, RANGE_KEY_MISSING, "no key entity for entity %u",
                          entity);
    return source().range_exists(entity, key);
}
void entity_first_data_word_v(const entity_tag* entity, std::int32_t* word) {
    *word = source().first_data_word(*entity);
}
