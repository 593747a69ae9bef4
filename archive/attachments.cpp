// Referenced models restored through the attachments of a model's owner record and through the
// members of its group: the file an attachment refers to is found, restored in the modes its
// state asks for, and the attachments of the model it brings in follow. Each restore here runs
// inside the guard of its caller (an entry of its own below, or a restore already under way).
// Also what a save restores first and what a restore checks last of the models referred to.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "access/access.h"
#include "app/app.h"
#include "archive/archive.h"
#include "archive/archive_inner.h"
#include "archive/referenced.h"
#include "entitydb/handles.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/settings.h"
#include "entitydb/worksets.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/timers.h"
#include "services/shared/model_services.h"

using archive_inner::restore_checkpoint;

namespace {

// A mode not chosen yet.
constexpr std::int32_t NO_MODE = -1;

// Compares names exactly, so a file counts as listed only under the same spelling. An empty list
// gives false.
bool list_names(const archive_result_list* list, const char* name) {
    for (std::int32_t at = 0; at < list->count; ++at)
        if (std::strcmp(list->names[at], name) == 0) return true;
    return false;
}

// A handle of 0, a handle without an object and a stub all count as not live, so callers treat a
// stub like an absent object and restore it.
bool object_live(std::uint32_t tag) {
    const persistent_object* object = tag != 0 ? handle_to_object(tag) : nullptr;
    return object != nullptr && !object_is_stub(object);
}

// The model that a restore of the attachment's file deals with, and whether it is still to be
// completed (the state flag: it lacks some of its stored records or containers).
struct AttachmentRestore {
    std::uint32_t child = 0;
    std::uint32_t referring = 0;
    archive_result_list* caller_list = nullptr;
    archive_result_list local = {};
    const char* expected[2] = {nullptr, nullptr};
    char* file = nullptr;
    std::uint32_t model = 0;
    bool state = false;
    // While this stays NO_MODE after the choice, archive_attachment_restore makes no second run:
    // the attachment has what it needs.
    std::int32_t mode = NO_MODE;
    // A handle, 0 for none. It goes into the runs and is then the ordering under which the
    // attachments of the restored model follow.
    std::uint32_t position = 0;

    // Each run notes into local, not into the caller's list. The runs inside the two mode choosers
    // come before position is set and so pass 0; the later runs pass what the chooser found.
    std::uint32_t run(std::int32_t run_mode) {
        return archive_run(file, expected, run_mode, &local, position, -1, 0);
    }
    // The model of the file after a restore (0 none): its state taken and the attachment checked.
    void model_taken(std::uint32_t restored) {
        // A failed run also overwrites model with 0, which ends the work on this attachment,
        // because the steps after it test model first.
        model = restored;
        if (model == 0) return;
        state = entity_flags_has_mask(model) == 0;
        attachment_check();
    }
    void attachment_check() {
        if (model != 0) attachment_resolved_check(model, child, &local);
    }
    // The completeness flag alone is not enough: the handle must also lead to an object that is
    // not a stub.
    bool complete(std::uint32_t tag) const {
        return tag != 0 && entity_is_complete(tag) != 0 && object_live(tag);
    }
};

}  // namespace

// The attachment must resolve in the model it brought in: 641047 for its target's name.
void attachment_resolved_check(std::uint32_t model, std::uint32_t child, archive_result_list* list) {
    if (attachment_resolves(model, child) != 0) return;
    char* target = entity_file_name(attachment_parent(child));
    archive_result_note(target != nullptr ? target : "", ARCHIVE_OBJECT_GONE, list);
    mem_free(target);
}

namespace {

// The modes of a restore under an ordering (the attachment is placed in it).
void ordered_modes_choose(AttachmentRestore& restore, std::uint32_t ordering) {
    if (restore.model != 0 && restore.state) {
        // The model is there but incomplete. The owners are restored unless its flags show them
        // present, and class 1 follows only if that run gave a model without MODEL_FLAG_MODE_200.
        // Neither result replaces restore.model, and state stays true, so the choice below is
        // still made.
        if ((model_file_flags(restore.model) & MODEL_FLAG_OWNERS) == 0) {
            const std::uint32_t owners = restore.run(RESTORE_OWNERS);
            if (owners != 0 && (model_file_flags(owners) & MODEL_FLAG_MODE_200) == 0)
                (void)restore.run(RESTORE_CLASS_1);
        }
        restore.attachment_check();
    } else if (restore.model != 0) {
        restore.attachment_check();
    } else {
        // Nothing of the model is there yet: owners first, then class 1, the second run being
        // skipped when the first gives 0.
        std::uint32_t restored = restore.run(RESTORE_OWNERS);
        if (restored != 0) restored = restore.run(RESTORE_CLASS_1);
        if (restored != 0) {
            restore.model_taken(restored);
            // Set after model_taken, which may have cleared it: a model just brought in always
            // goes through the choice below.
            restore.state = true;
        }
    }
    // A complete model leaves here with NO_MODE and position 0, so it is not run again and its own
    // attachments follow without an ordering.
    if (restore.model == 0 || !restore.state) return;
    std::uint32_t position = 0;
    // Found in the ordering: the entity there becomes the position, and a referencing run is
    // needed only if it is incomplete or not live. Not found: the model's default collection
    // becomes the position, and only missing owners call for a run.
    if (ordering_find(ordering, restore.child, &position) != 0) {
        restore.position = position;
        if (!restore.complete(position)) restore.mode = RESTORE_REFERENCING;
    } else {
        if ((model_file_flags(restore.model) & MODEL_FLAG_OWNERS) == 0)
            restore.mode = RESTORE_OWNERS;
        restore.position = collect_default(restore.model);
    }
}

// The modes of a restore without an ordering (or of one that reads the whole model).
void plain_modes_choose(AttachmentRestore& restore) {
    if (restore.model == 0)
        restore.model_taken(restore.run(RESTORE_CLASS_1));
    else
        restore.attachment_check();
    // With everything to be restored, the mode is fixed before the call; position stays 0 and the
    // tests below must not lower the mode.
    if (restore.mode == RESTORE_FULL) return;
    // A missing or incomplete target asks for a referencing run. Only when the target is complete
    // are the owners looked at, and if they are present too, no mode is chosen.
    restore.position = attribute_target_checked(restore.child);
    if (restore.position == 0 || !restore.complete(restore.position))
        restore.mode = RESTORE_REFERENCING;
    else if ((model_file_flags(restore.model) & MODEL_FLAG_OWNERS) == 0)
        restore.mode = RESTORE_OWNERS;
}

// The models that a walk of a group's members restored, in the order they came.
struct GroupWalk {
    std::uint32_t model = 0;
    archive_result_list* list = nullptr;
    std::vector<std::uint32_t> restored;  // the models, in the order they came
    std::vector<std::uint32_t> members;   // the members that brought them in
};

// Visitor of one group member; argument is the GroupWalk of the running walk. It returns 1 while
// the list has no failure and 0 once it has one.
std::int32_t group_member_restore(std::uint32_t member, std::uint8_t, void* argument) {
    auto* walk = static_cast<GroupWalk*>(argument);
    const std::uint32_t owner = container_owner_handle(walk->model);
    // A member that the model's owner does not list is noted and never restored, even if it is
    // already complete.
    if (owner_lists_member(owner, member) == 0) {
        char* name = entity_file_name(member);
        archive_result_note(name != nullptr ? name : "", GROUP_MEMBER_NOT_LISTED, walk->list);
        mem_free(name);
        return walk->list->failed == 0 ? 1 : 0;
    }
    // A complete member is passed over without being recorded, so it is not linked again at the
    // end.
    if (entity_is_complete(member) != 0 && object_live(member)) return 1;
    if (archive_attachment_restore(member, walk->model, walk->list, 0, 0) != 0) {
        const std::uint32_t restored = handle_container(attachment_parent(member));
        // Members are recorded per restore, models only once. If members 11 and 12 both bring in
        // model 3, members holds 11 and 12 while restored holds a single 3, which gives two
        // relinks but one event.
        walk->members.push_back(member);
        if (restored != 0 &&
            std::find(walk->restored.begin(), walk->restored.end(), restored) ==
                walk->restored.end())
            walk->restored.push_back(restored);
    }
    return walk->list->failed == 0 ? 1 : 0;
}

// The members of the model's group restored depth first.
GroupWalk group_members_walk(std::uint32_t model, archive_result_list* list) {
    GroupWalk walk = {model, list, {}, {}};
    // A model without a group gives an empty walk, which is no failure.
    const std::uint32_t group = container_group_of(model);
    if (group != 0) group_visit(group, group_member_restore, &walk);
    return walk;
}

// The members of restored models linked again, each once, and the restore event (value 2) sent
// for each model, the last restored first.
void restored_models_finish(const std::vector<std::uint32_t>& models,
                            const std::vector<std::uint32_t>& members) {
    std::vector<std::uint32_t> linked;
    // Going backwards keeps the last occurrence of a duplicate: members 5, 7, 5 are linked as 5,
    // then 7, and the first 5 is skipped.
    for (auto member = members.rbegin(); member != members.rend(); ++member) {
        if (std::find(linked.begin(), linked.end(), *member) != linked.end()) continue;
        linked.push_back(*member);
        entity_relink(*member, 1);
    }
    // The events come after all the relinks, so a receiver finds the members linked. Without a
    // channel the relinks are still done.
    event_channel* channel = event_channel_by_name(ARCHIVE_RESTORE_CHANNEL);
    if (channel == nullptr) return;
    for (auto model = models.rbegin(); model != models.rend(); ++model) {
        const archive_event_record record = {container_record_handle(*model), 2, 0};
        event_send(channel, &record);
    }
}

// The frame of the guarded entries: a checkpoint, the pre-restore update, the restore flag and
// working set 1 around the work; success keeps everything when the update after it runs through.
template <typename Work>
bool referenced_restore_frame(const char* name, archive_result_list* list, Work work) {
    const std::int32_t timer = timer_new(1);
    // Runs before the checkpoint begins and outside the guard below, so a jump out of it is not
    // caught here.
    archive_inner::archive_pre_update();
    restore_checkpoint saved;
    archive_inner::restore_checkpoint_begin(saved);
    // The previous value is kept and put back at the end, so that a frame inside another restore
    // does not clear the outer one's flag.
    const std::uint8_t was_running = archive_inner::restore_in_progress_set(1);
    bool set_started = false;
    // A jump out of the work ends here and gives false. set_started lives outside the lambda
    // because it is needed afterwards.
    const bool finished = guard_jump([&] {
        clear_pending_list();
        set_started = archive_inner::working_set_start_if_idle();
        work();
    });
    if (!finished) {
        archive_result_note(name, last_error_code(), list);
        // Set explicitly, so that callers which look only at the list see the failure as well.
        list->failed = 1;
    }
    bool kept = finished && list->failed == 0;
    if (kept) {
        drop_pending_list();
        // The update runs only if this frame started the working set; a set that was already
        // running is left to whoever started it. A false answer turns the success into an undo,
        // which is why kept is tested again below.
        if (set_started && !archive_inner::archive_post_update()) {
            archive_result_note(name, REGENERATION_ENDED, list);
            kept = false;
        }
    }
    if (kept) {
        archive_inner::restore_checkpoint_keep(saved);
        archive_inner::timing_line(timer, "Restored references:", name);
    } else {
        // The failure path keeps this order: the sets are emptied, the checkpoint is undone, and
        // then the containers are put back from the same saved record.
        sets_clear_all();
        archive_inner::restore_checkpoint_undo(saved);
        archive_inner::restore_containers_back(saved);
    }
    (void)archive_inner::restore_in_progress_set(was_running);
    archive_result_finish(list);
    return kept;
}

}  // namespace

// ---- Attachments ------------------------------------------------------------------------------

std::uint8_t archive_attachment_restore(std::uint32_t child, std::uint32_t model,
                                        archive_result_list* list, std::uint32_t ordering,
                                        std::int32_t force) {
    AttachmentRestore restore;
    restore.child = child;
    restore.referring = model;
    restore.caller_list = list;
    char* expected_name = attachment_name(child);
    restore.expected[0] = expected_name;
    const std::uint32_t parent = attachment_parent(child);
    // Taken once, before any run. The later test asks whether the parent was live at the start,
    // not whether a run has since brought it in.
    const bool parent_live = object_live(parent);
    if (parent_live) {
        restore.model = handle_container(parent);
        // Set directly rather than through model_taken, because the mode choosers check the
        // attachment of a model that is already there.
        restore.state = entity_flags_has_mask(restore.model) == 0;
        restore.file = container_name(restore.model);
    } else if (setting_720032_get() != 0 || force != 0) {
        // A file is searched for only when the setting allows it or the caller forces it. The host
        // may still refuse the file found, and a null name then stops the restore below.
        restore.file = referenced_file_find(model, parent, 0, list);
        if (restore.file != nullptr && host_callback_call_31(restore.file) == HOST_NEGATIVE) {
            mem_free(restore.file);
            restore.file = nullptr;
        }
    }
    bool go_on = restore.file != nullptr;
    // The insertion comes before the test of force: a forced call still places the attachment in
    // the ordering, but goes on whatever the answer. Unforced, an answer of 0 ends the restore.
    if (go_on && ordering != 0 && insert_by_kind(ordering, child) == 0 && force == 0)
        go_on = false;
    if (go_on && list_names(list, restore.file)) go_on = false;
    if (go_on) {
        // A full restore skips the ordered choice even when an ordering is given, since the mode
        // is then no longer NO_MODE.
        if (archive_restore_all() != 0) restore.mode = RESTORE_FULL;
        if (ordering != 0 && restore.mode == NO_MODE)
            ordered_modes_choose(restore, ordering);
        else
            plain_modes_choose(restore);
        // The run in the chosen mode. It is left out for a parent that was live from the start in
        // a model already complete.
        if (restore.mode != NO_MODE && (!parent_live || restore.state)) {
            const persistent_object* parent_object = handle_to_object(parent);
            // A live parent with a marker word raises whatever mode was chosen to a full restore.
            if (parent_object != nullptr && !object_is_stub(parent_object) &&
                occurrence_marker_word(parent_object) != 0)
                restore.mode = RESTORE_FULL;
            restore.model_taken(restore.run(restore.mode));
        }
        if (restore.model != 0) {
            // Looked up again, because the runs above may have brought the parent in or replaced
            // its object.
            const persistent_object* parent_object = handle_to_object(parent);
            if (parent_object != nullptr && occurrence_marker_word(parent_object) != 0 &&
                entity_flags_bit5(restore.model) != 0)
                restore.model = restore.run(RESTORE_FULL);
            // Recursion: the attachments of this model are restored in turn, and their results
            // gather in local until the merge below.
            if (restore.model != 0)
                archive_attachments_restore(restore.model, &restore.local, restore.position);
        }
    }
    // Reached on every normal path, also when no file was found, so the local list and both names
    // are released exactly once.
    archive_result_merge(list, &restore.local);
    archive_result_clear(&restore.local);
    mem_free(restore.file);
    mem_free(expected_name);
    // The caller's list is read after the merge, so a failure it held before the call also gives
    // 0.
    return restore.model != 0 && go_on && list->failed == 0 ? 1 : 0;
}

void archive_attachments_restore(std::uint32_t model, archive_result_list* list,
                                 std::uint32_t ordering) {
    // The previous state is put back after the guarded loop, whether the loop ended normally or by
    // a jump.
    const std::uint8_t was_active = search_module_activate(1);
    std::uint32_t failed_code = 0;
    const bool finished = guard_jump([&] {
        for (std::uint32_t child : owner_attachments_sorted(model)) {
            char* name = attachment_name(child);
            // The prefix counts only while the search module is active; an attachment without a
            // name is not skipped.
            const bool skipped = name != nullptr && search_module_active() != 0 &&
                                 std::strncmp(name, ATTACHMENT_SKIPPED_PREFIX,
                                              std::strlen(ATTACHMENT_SKIPPED_PREFIX)) == 0;
            if (skipped) msg_printf("Attachment %s is not restored\n", name);
            mem_free(name);
            if (skipped) continue;
            (void)archive_attachment_restore(child, model, list, ordering, 0);
            // The result of a single attachment is ignored: one that could not be restored does
            // not stop the others, only a failure in the list does. The refresh after the loop is
            // then left out too.
            if (list->failed != 0) break;
        }
        if (list->failed == 0) owner_attachments_refresh(model);
    });
    // Read before the search module is switched back, so that call cannot replace the error code.
    if (!finished) failed_code = static_cast<std::uint32_t>(last_error_code());
    (void)search_module_activate(was_active);
    // A jump ends here as a note and the failed flag. Callers therefore have to look at the list,
    // as nothing unwinds into them.
    if (!finished) {
        archive_result_note(container_name_peek(model), static_cast<message_code>(failed_code),
                            list);
        list->failed = 1;
    }
}

void archive_attachment_entry(std::uint32_t child, archive_result_list* list) {
    const std::uint32_t model = handle_container(child);
    const char* name = container_name_peek(model);
    std::uint32_t restored = 0;
    const bool kept = referenced_restore_frame(name != nullptr ? name : "", list, [&] {
        // Forced, so the file is searched for even when the setting is off. On 0, restored stays 0
        // and nothing is linked or announced below.
        if (archive_attachment_restore(child, model, list, 0, 1) == 0) return;
        const std::uint32_t parent = attachment_parent(child);
        restored = handle_container(parent);
        attachment_resolved_check(restored, child, list);
        // Members that are kernel bodies have their missing parts restored while the frame is
        // still open, so a failure here undoes the whole restore.
        for (std::uint32_t member : attachment_members(child))
            if (entity_is_kernel_body(member) != 0)
                (void)archive_restore_missing(handle_container(member), list, member);
    });
    if (kept && restored != 0) restored_models_finish({restored}, attachment_members(child));
}

// ---- Groups -------------------------------------------------------------------------------------

void archive_group_restore(std::uint32_t entity, archive_result_list* list) {
    const std::uint32_t model = handle_container(entity);
    const char* name = container_name_peek(model);
    // Declared outside the lambda, since the restored models and members are needed after the
    // frame has closed. If the frame is not kept, no relink or event follows.
    GroupWalk walk;
    const bool kept = referenced_restore_frame(name != nullptr ? name : "", list, [&] {
        walk = group_members_walk(model, list);
    });
    if (kept) restored_models_finish(walk.restored, walk.members);
}

// Has no frame of its own, so it must be called inside a guarded restore. The walk's result is
// dropped: linking and events are not done here.
void archive_group_members_restore(std::uint32_t model, archive_result_list* list) {
    msg_printf("Restoring the members of the group of %s\n", container_name_peek(model));
    (void)group_members_walk(model, list);
}

// ---- The models referred to -------------------------------------------------------------------

void archive_reference_states_check(std::uint32_t model, archive_result_list* list) {
    // Only notes states and restores nothing. A model without a record handle is passed over, and
    // a nonzero state serves directly as the message code.
    for (std::uint32_t referenced : owner_group_models(model)) {
        const std::uint32_t handle = container_record_handle(referenced);
        if (handle == 0) continue;
        const std::int32_t code = entity_archive_state(handle);
        if (code != 0) archive_result_note(container_name_peek(referenced), code, list);
    }
}

message_code archive_references_restore(std::uint32_t model) {
    persistent_object* record = container_root(model);
    // With no root record, or no class bound for instances, there is nothing to restore, which
    // counts as success.
    if (record == nullptr || instance_class() == CLASS_NONE) return 0;
    std::int32_t count = 0;
    persistent_object** owned = owned_objects_array(record, &count);
    std::vector<std::uint32_t> targets;
    for (std::int32_t at = 0; at < count; ++at) {
        if (!class_is_a(owned[at]->class_id, instance_class())) continue;
        const std::uint32_t target = instance_definition_resolve(object_handle_peek(owned[at]));
        // Only definitions in other models that are not live are wanted. They are collected first
        // and restored after the array is freed, so no restore runs while the array is in use.
        if (target != 0 && handle_container(target) != model && !object_live(target))
            targets.push_back(target);
    }
    mem_free(owned);
    for (std::uint32_t target : targets) {
        archive_result_list list = {};
        archive_entity_record(target, &list);
        // Read before the list is cleared. The first failure ends the loop, and the remaining
        // targets are not tried.
        const bool failed = list.failed != 0;
        archive_result_clear(&list);
        if (failed) return ARCHIVE_RESTORE_FAILED;
    }
    return 0;
}
