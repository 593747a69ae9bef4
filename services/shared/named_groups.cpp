// Named groups of a model and the walk of the entities a member group selects in a placed model.
// A named group is an entity of class 204 of its model, found by its entity name, that lists
// handles (of entities or instances) in a list of whole words; the modules that keep such lists
// (the expansion group of built instances, the group of placed instances) only record, test,
// walk and remove members, so a list of handles serves without reference links.
#include <cstring>
#include <string_view>
#include <vector>

#include "access/entity_names.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/records.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"
#include "services/shared/named_groups.h"

namespace {
constexpr attribute_key NAMED_GROUP_MEMBERS = attribute_key_make_plain(233, 1, VALUE_TYPE_INT32);
constexpr std::int32_t NAME_ROOM = 132;
}  // namespace

static void named_group_attributes_define() {
    static bool defined = false;
    if (defined) return;
    attribute_name_define(attribute_key_number(NAMED_GROUP_MEMBERS),
                          {"named group members", nullptr, nullptr, {}, 0});
    defined = true;
}

std::vector<std::uint32_t> named_group_members(std::uint32_t group) {
    entity_tag tag = group;
    const attribute_key key = NAMED_GROUP_MEMBERS;
    const std::int32_t count = attr_value_count(&tag, &key);
    std::vector<std::uint32_t> members(static_cast<std::size_t>(count));
    if (count == 0) return members;
    std::vector<std::int32_t> words(static_cast<std::size_t>(count));
    const std::int32_t row = 1;
    attr_get_int_rows(&tag, &key, &row, &count, words.data());
    for (std::size_t k = 0; k < words.size(); ++k)
        members[k] = static_cast<std::uint32_t>(words[k]);
    return members;
}

// The row (from 1) that lists the member; 0 for none.
static std::int32_t member_row(std::uint32_t group, std::uint32_t member) {
    const std::vector<std::uint32_t> members = named_group_members(group);
    for (std::size_t k = 0; k < members.size(); ++k)
        if (members[k] == member) return static_cast<std::int32_t>(k) + 1;
    return 0;
}

std::uint32_t named_group_create(std::uint32_t container_id, const char* name) {
    named_group_attributes_define();
    persistent_object* record = container_object_of_id(container_id);
    if (record == nullptr || name == nullptr)
        report_error(__FILE__, __LINE__, "no model %u for a named group", container_id);
    const entity_tag group =
        entity_record_tag(container_new_entity(record, CLASS_NAMED_GROUP.value, 0));
    std::int32_t created = 0;
    entity_name_set(group, name, static_cast<std::int32_t>(std::strlen(name)), &created);
    return group;
}

std::uint32_t named_group_find(std::uint32_t container_id, const char* name) {
    persistent_object* record = name == nullptr ? nullptr : container_object_of_id(container_id);
    if (record == nullptr) return 0;
    entity_tag tag = 0;
    std::uint16_t status = 0;
    for (std::uint8_t more = container_bucket_first(container_tag_checked(record),
                                                    CLASS_NAMED_GROUP.value, &tag, &status);
         more != 0 && tag != 0; more = bucket_next(&tag, &status)) {
        char buffer[NAME_ROOM] = {};
        std::int32_t length = 0, found = 0;
        entity_name_get(tag, buffer, &length, &found);
        if (found != 0 && length >= 0 && length < NAME_ROOM &&
            std::string_view(buffer, static_cast<std::size_t>(length)) == name)
            return tag;
    }
    return 0;
}

bool named_group_contains(std::uint32_t group, std::uint32_t member) {
    return group != 0 && member != 0 && member_row(group, member) != 0;
}

void named_group_query(std::uint32_t group, std::int32_t kind, const std::uint32_t* member,
                       std::uint8_t* flag_out) {
    if (flag_out != nullptr) *flag_out = 0;
    if (group == 0 || member == nullptr || *member == 0) return;
    if (kind != 1) report_error(__FILE__, __LINE__, "named group query of kind %d", kind);
    if (member_row(group, *member) != 0) return;
    named_group_attributes_define();
    entity_tag tag = group;
    const attribute_key key = NAMED_GROUP_MEMBERS;
    const std::int32_t one = 1;
    const auto word = static_cast<std::int32_t>(*member);
    std::int32_t row = 0;
    attr_append_ints(&tag, &key, &one, &word, &row);
}

void group_visit(std::uint32_t group, group_visit_fn visit, void* argument) {
    if (group == 0) return;
    // A named group keeps no flag byte per entry: each member comes with 0, as its query answers.
    for (const std::uint32_t member : named_group_members(group))
        if (visit(member, 0, argument) == 0) return;
}

void named_group_remove(std::uint32_t group, std::uint32_t member) {
    const std::int32_t row = group == 0 ? 0 : member_row(group, member);
    if (row == 0) return;
    entity_tag tag = group;
    const attribute_key key = NAMED_GROUP_MEMBERS;
    const std::int32_t one = 1;
    attr_delete_rows(&tag, &key, &row, &one);
}

// ---- The entities a member group selects ------------------------------------------------------

void instance_group_walk(persistent_object* instance, std::uint32_t group,
                         instance_group_visit_fn visit, void* user) {
    if (instance == nullptr) return;
    const std::uint32_t placed = owner_id_of_owner(proxy_target_of_object(instance));
    persistent_object* record = placed == 0 ? nullptr : container_object_of_id(placed);
    if (record == nullptr) return;
    // No group selects the whole model; a group (the default group too) selects its members, as
    // the refresh that takes proxies away tests them.
    const bool all = group == 0;
    std::vector<std::uint32_t> selected;
    for (persistent_object* entity = container_entity_after(record, -1, nullptr); entity != nullptr;
         entity = container_entity_after(record, -1, entity)) {
        const std::uint32_t tag = entity_record_tag(entity);
        if (tag != 0 && (all || owner_reference_contains(group, tag))) selected.push_back(tag);
    }
    // The visits may make occurrences in the instance, not entities of the placed model; the
    // selection is taken first all the same, so that a visit never changes the walk.
    for (const std::uint32_t tag : selected) {
        const instance_group_member member{tag, instance, group};
        visit(&member, user);
    }
}

void named_groups_init() {
    named_group_attributes_define();
}
