// Refreshing the occurrences of instance subtrees by the member groups through which they show
// their placed models (group_refresh.cpp), with the checked accessors and names of placement
// records and instances, the module option and the expansion mode, and the subscriptions to the
// rename (8), group (9) and refresh (10) channels.
#pragma once

#include <cstdint>

#include "occurrence/occurrence.h"
#include "runtime/message_codes.h"

// What a refresh that must first read a placed model's group gives back: whether the read failed.
struct group_refresh_archive {
    std::uint8_t failed;
};

// Brings the child of the parent that realises the placement record into line with the group
// (0: no restriction): with force every proxy is hidden or deleted and none added; the nested
// placements follow with the groups the placement rows map to. Without a child: 650017 when the
// parent's children are built, else nothing.
void refresh_instance_occurrence(persistent_object* parent, persistent_object* record,
                                 std::uint32_t group, std::int32_t force,
                                 group_refresh_archive* archive, std::int32_t attach);
// The same in every instance of the parent's model that shows it through the same group.
void refresh_instances_of_parent(persistent_object* instance, persistent_object* record,
                                 group_refresh_archive* archive, std::uint32_t group);
// Every child of a root instance under its governing group; every tree of every definition.
void refresh_instance_children(persistent_object* root);
void refresh_all_instances();
// The instance under its parent and its copy in each use of its tree's definition.
void refresh_instance_everywhere(persistent_object* instance, std::uint32_t group,
                                 std::int32_t force, group_refresh_archive* archive,
                                 std::int32_t attach);
// Sends the second current model's root on the refresh channel, refreshes every instance and
// runs the post-change hook.
void refresh_current_instances();

// Sets the group (0: none) through which a placement record, or the record an instance realises,
// shows its placed model, and refreshes the instances concerned: in the second current model the
// record's own group, else the row of the group that governs the current occurrence. The group
// channel (9) is sent the record and its previous group. A group of another model is
// OCCURRENCE_GROUP_NOT_PLAIN, a placed model not loaded OCCURRENCE_STUB_TARGET. When a placed
// model cannot be read through the archive context, the change is undone and the call returns.
struct group_event_record {
    std::uint32_t handle;
    std::uint32_t group;
};
void placement_group_set(std::uint32_t holder, std::uint32_t group, group_refresh_archive* archive);
// Each instance of the context's model that the named group holds, and whose group is named
// otherwise, is shown through its placed model's group of the name (the default name: the
// default group); then the post-change hook runs.
struct group_name_request {
    std::uint32_t named_group;
    const char* name;
};
void instances_show_group_by_name(std::uint32_t context, const group_name_request& request);

// The expansion group: while the expansion mode is set, an instance that its container's
// expansion group does not list is refreshed with its placed model's default group.
std::uint8_t expansion_mode_get();
void expansion_mode_set(std::uint8_t mode);
bool instance_is_selected(std::uint32_t instance);
bool instance_is_enabled(std::uint32_t instance);
// Records an instance in (or takes it out of) its container's expansion group and, in expansion
// mode, rebuilds it wherever its tree is used; with flush the update queue is flushed first and
// the post-change hook follows. Selecting answers 0 when the container keeps no expansion group.
std::uint32_t instance_select(std::uint32_t instance, std::uint8_t flush);
void instance_deselect(std::uint32_t instance, std::uint8_t flush);

// Checked accessors: a handle that is no placement record or instance (no instance for the proxy
// state) is OCCURRENCE_NO_OWNER. The group of a record, the governing group of an instance (0 when
// unresolved); the proxy state 2 with full proxies, else 1 or 0 by the record's spare word.
std::uint32_t group_of_checked(std::uint32_t tag);
std::int32_t group_holder_check(std::uint32_t tag);
std::int32_t instance_proxy_state(std::uint32_t instance);
std::uint32_t placement_record_find_by_name(std::uint32_t definition, const char* name);
std::uint32_t instance_find_by_name(std::uint32_t instance, const char* name);
// Sets the name of a placement record or instance and sends the naming channel (8) the handle and
// the old name (its first 31 characters).
struct naming_event_record {
    std::uint32_t handle;
    const char* old_name;
};
void placement_name_set(std::uint32_t tag, const char* text);
// After the update queue is flushed, refreshes every placed instance of the definition with force
// under its model's default group and lets its record's group be resolved afresh.
void definition_instances_reset(std::uint32_t definition);
// The module option; every set refreshes all instances.
std::uint8_t instance_option_get();
void instance_option_set(std::uint8_t option);

void rename_channel_subscribe(event_callback callback, void* user);
std::int32_t rename_channel_unsubscribe(event_callback callback, void* user);
void group_channel_subscribe(event_callback callback, void* user);
std::int32_t group_channel_unsubscribe(event_callback callback, void* user);
void refresh_channel_subscribe(event_callback callback, void* user);
std::int32_t refresh_channel_unsubscribe(event_callback callback, void* user);
