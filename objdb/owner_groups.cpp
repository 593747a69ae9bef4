// A model's owner group and the attachments of its owner record, as the archive's save and
// restore walk them. The group of a model is the store's member group of its container: the
// handles that the model's action lists put into it. The models a group refers to are the other
// loaded models those handles live in. No part of this system makes attachment records on an
// owner record (a restore brings referenced models in through their instances and through the
// group), so the walks over attachments meet none.
#include <algorithm>
#include <vector>

#include "objdb/objdb.h"
#include "services/objstore/objstore_container.h"
#include "services/objstore/objstore_group.h"

namespace {

struct GroupModels {
    std::uint32_t model = 0;
    std::vector<std::uint32_t> found;
};

std::int32_t group_member_model(std::uint32_t member, std::int32_t, void* user) {
    auto* walk = static_cast<GroupModels*>(user);
    const std::uint32_t container = handle_container(member);
    if (container == 0 || container == walk->model) return 0;
    if (std::find(walk->found.begin(), walk->found.end(), container) == walk->found.end())
        walk->found.push_back(container);
    return 1;
}

}  // namespace

// The other models whose entities the model's group holds, in the order the members joined.
std::vector<std::uint32_t> owner_group_models(std::uint32_t model) {
    GroupModels walk;
    walk.model = model;
    std::int32_t counted = 0;
    group_walk(model, /*flag=*/0, group_member_model, &walk, &counted);
    return walk.found;
}

// The group keeps handles, not names: a member's name is read from the member when it is
// needed, so there is nothing to refresh before a save, and a renamed file changes no member.
void owner_members_names_refresh(std::uint32_t) {}
void references_rename(std::uint32_t, const char*, const char*) {}

// A group is held by its owner's container itself, so the owner lists every member that a walk
// of the group meets.
std::uint8_t owner_lists_member(std::uint32_t, std::uint32_t) {
    return 1;
}

// ---- Attachments of the owner record: none are made (see above).
std::vector<std::uint32_t> owner_attachments_sorted(std::uint32_t) {
    return {};
}
char* attachment_name(std::uint32_t) {
    return nullptr;
}
std::uint32_t attachment_parent(std::uint32_t) {
    return 0;
}
std::vector<std::uint32_t> attachment_members(std::uint32_t) {
    return {};
}
// With no attachment record, nothing an attachment expects of the model can be missing.
std::uint8_t attachment_resolves(std::uint32_t, std::uint32_t) {
    return 1;
}
void owner_attachments_refresh(std::uint32_t) {}
