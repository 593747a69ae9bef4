// Referenced models restored at entity level (referenced.h): finding the file of a referenced
// model, and completing a model loaded in part for one entity, one class or its remaining
// sections.
#include "archive/referenced.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "app/app.h"
#include "archive/archive.h"
#include "archive/archive_inner.h"
#include "entitydb/handle_text.h"
#include "entitydb/handles.h"
#include "entitydb/resolve.h"
#include "entitydb/shortcuts.h"
#include "entitydb/session.h"
#include "entitydb/settings.h"
#include "entitydb/worksets.h"
#include "kernel_if/kernel_if.h"
#include "objdb/container_references.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "runtime/config.h"
#include "runtime/fileunit.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/timers.h"
#include "services/shared/model_services.h"

using archive_inner::restore_checkpoint;
using archive_inner::setting_word;

namespace {
// The texts of model_flags_text, in the order the flags are named.
struct FlagText {
    std::uint32_t flag;
    const char* text;
};
// Each text starts with its own blank, so model_flags_text can append them to its heading without
// handling separators.
constexpr FlagText FLAG_TEXTS[] = {
    {MODEL_FLAG_KERNEL, " kernel"},           {MODEL_FLAG_RECORDS, " records"},
    {MODEL_FLAG_CONTAINERS, " containers"},   {MODEL_FLAG_MODE_200, " class-1"},
    {MODEL_FLAG_KERNEL_DATA, " kernel-data"}, {MODEL_FLAG_OWNER_TOLD, " owner-told"},
    {MODEL_FLAG_FILE_NAME, " file-name"},     {MODEL_FLAG_OWNERS, " owners"}};
// Flags that do not count when a model loaded in part is asked whether anything is missing.
constexpr std::uint32_t COMPLETE_IGNORED =
    MODEL_FLAG_RECORDS | MODEL_FLAG_CONTAINERS | MODEL_FLAG_OWNER_TOLD;

// A base name that names a file inside its directory: not empty, not "." or "..".
bool base_name_usable(std::string_view base) {
    // An empty base is what a stored name ending in a separator leaves; "." and ".." would name a
    // directory instead of a file in it.
    return !base.empty() && base != "." && base != "..";
}

// The base name of a stored name: what follows its last separator of either kind (and a drive
// prefix); a new text.
char* stored_base_name(const char* name) {
    // A null name is treated as an empty one and gives null. Both kinds of separator are looked
    // for, whatever the platform, since the name may have been stored on another one:
    // "C:\parts\a.prt" and "/parts/a.prt" both give "a.prt", and "parts/" gives null.
    std::string_view text = name != nullptr ? name : "";
    const std::size_t cut = text.find_last_of("/\\:");
    if (cut != std::string_view::npos) text.remove_prefix(cut + 1);
    if (!base_name_usable(text)) return nullptr;
    return mem_strdup(std::string(text).c_str());
}

// The failing statuses of a search along the search path, recorded for the name.
struct SearchErrors {
    archive_result_list* list;
    const char* name;
};
// The search reports a negative status, which becomes a message code above 640000: status -5 is
// recorded as 640005.
void search_error_heard(std::int32_t status, void* user) {
    auto* errors = static_cast<SearchErrors*>(user);
    archive_result_record(errors->name, 640000 - status, errors->list);
}

// The directory that the search setting chooses for the entity of the referring model; null for
// the search path. A new text.
char* search_directory(std::int32_t setting, std::uint32_t model, std::uint32_t entity) {
    if (setting == SEARCH_MODEL_DIRECTORY) {
        char* model_name = container_name(model);
        char* directory = nullptr;
        std::int32_t status = 0;
        // Only the directory is asked for. The model's name is freed before the result is looked
        // at, because the error report does not come back here.
        const std::int32_t split = file_name_split(model_name, &directory, nullptr, &status);
        mem_free(model_name);
        if (split != 0)
            report_error(__FILE__, __LINE__,
                         "the file name of model %u cannot be split (status %d)", model, split);
        return directory;
    }
    if (setting == SEARCH_STORED_DIRECTORY)
        report_error_code(__FILE__, __LINE__, REFERENCE_NO_DIRECTORY,
                          "the owner of entity %u keeps no directory of its files", entity);
    return nullptr;
}
}  // namespace

// ---- Finding the file -------------------------------------------------------------------------

char* referenced_file_search(std::int32_t setting, archive_result_list* list, const char* directory,
                             const char* name) {
    // The setting is checked before the name is touched, so a bad setting is an error even for a
    // name that could not be searched for.
    if (setting != SEARCH_MODEL_DIRECTORY && setting != SEARCH_PATH &&
        setting != SEARCH_STORED_DIRECTORY)
        report_error_code(__FILE__, __LINE__, REFERENCE_BAD_SEARCH,
                          "referenced files: search setting %d", setting);
    char* base = stored_base_name(name);
    // A name without a usable base gives null without an entry in the list; the caller decides how
    // to report it.
    if (base == nullptr) return nullptr;
    char* found = nullptr;
    // The search path is gone through for the base name alone; the directory argument plays no
    // part. In the other settings only the given directory is looked in, and an empty or null one
    // finds nothing.
    if (setting == SEARCH_PATH) {
        SearchErrors errors = {list, base};
        found = search_path_find_file(base, search_error_heard, &errors);
    } else if (directory != nullptr && directory[0] != '\0') {
        char* joined = nullptr;
        (void)file_name_join(directory, base, &joined);
        std::string text;
        std::int32_t status = 0;
        // The file counts as found when the name passes the check, the file operation succeeds and
        // its status is 0. A negative status is recorded against the directory; a positive one
        // merely means not found and leaves the list alone.
        if (archive_inner::checked_name(joined, &text) == 0 &&
            file_op_1500_long(text, 2, &status) == 0 && status == 0) {
            // The joined name now belongs to found and goes to the caller. Clearing joined keeps
            // the mem_free below from releasing the text that is returned.
            found = joined;
            joined = nullptr;
        } else if (status < 0) {
            archive_result_record(directory, 640000 - status, list);
        }
        mem_free(joined);
    }
    mem_free(base);
    return found;
}

char* referenced_file_named(std::uint32_t model, std::uint32_t entity, const char* name,
                            archive_result_list* list) {
    // The setting is read once and used for both steps, so the directory and the search cannot
    // follow different settings.
    const std::int32_t setting = setting_word(REFERENCE_SEARCH_SETTING);
    char* directory = search_directory(setting, model, entity);
    char* found = referenced_file_search(setting, list, directory, name);
    mem_free(directory);
    return found;
}

// The host is asked first, and the search setting is used only when neither host call handles the
// name. The answer is a new text that the caller frees. When nothing is found the list gets an
// entry, and keep decides between the stored name and null.
char* referenced_file_find(std::uint32_t model, std::uint32_t entity, std::int32_t keep,
                           archive_result_list* list) {
    char* candidate = entity_file_name(entity);
    char* given = nullptr;
    host_answer answer =
        host_callback_call_44(candidate, static_cast<std::int32_t>(model), 0, &given);
    // The second host call is made only when the first one does not take the name.
    if (answer == HOST_NOT_HANDLED) answer = host_callback_call_18(candidate, &given);
    if (answer != HOST_NEGATIVE && answer != HOST_HANDLED && answer != HOST_NOT_HANDLED) {
        mem_free(given);
        const std::string shown = candidate != nullptr ? candidate : "";
        mem_free(candidate);
        report_error(__FILE__, __LINE__, "referenced file %s: the host answered %d", shown.c_str(),
                     answer);
    }
    // A handled answer gives the host's name without a search. HOST_NEGATIVE also skips the search
    // and goes straight to the not-found report, as does a handled answer with a null name.
    char* found = answer == HOST_HANDLED ? given : nullptr;
    if (answer != HOST_HANDLED) mem_free(given);
    if (answer == HOST_NOT_HANDLED) found = referenced_file_named(model, entity, candidate, list);
    if (found != nullptr) {
        mem_free(candidate);
        return found;
    }
    // The policy setting chooses how a missing file is reported: 0 with setting 720032 set makes a
    // note, 0 without it or 1 makes a record, and another value is an error.
    const std::int32_t policy = setting_word(RESULT_POLICY_SETTING);
    if (policy == 0 && setting_720032_get() != 0)
        archive_result_note(candidate, REFERENCE_NOT_FOUND_NOTED, list);
    else if (policy == 0 || policy == 1)
        archive_result_record(candidate, REFERENCE_NOT_FOUND, list);
    else
        report_error(__FILE__, __LINE__, "referenced files: error policy %d", policy);
    if (keep != 0) return candidate;
    mem_free(candidate);
    return nullptr;
}

// Since keep is 1, a name comes back even when no file was found. The list is cleared first, so an
// entry in it afterwards belongs to this search and tells the two cases apart.
char* referenced_file_locate(std::uint32_t model, std::uint32_t entity, archive_result_list* list) {
    archive_result_clear(list);
    return referenced_file_find(model, entity, 1, list);
}

// ---- The file of an entity's model --------------------------------------------------------------

namespace {
// The first member of a session group whose owner is the owner of the current second container.
struct OwnerMatch {
    std::uint32_t owner;
    std::uint32_t member;
};
// In a group visit 1 goes on to the next member and 0 stops, the other way round from the
// container walks, so the visit ends at the first match.
std::int32_t owner_member_match(std::uint32_t member, std::uint8_t, void* argument) {
    auto* match = static_cast<OwnerMatch*>(argument);
    if (container_owner_handle(handle_container(member)) != match->owner) return 1;
    match->member = member;
    return 0;
}
}  // namespace

char* referenced_file_of_entity(std::uint32_t entity, archive_result_list* list) {
    char* name = entity_file_name(entity);
    // A model that is loaded under the stored name needs no search. Otherwise a member of the
    // file's session group with the same owner as the current second container stands in as the
    // referring entity.
    if (name != nullptr && container_exists_by_name(name)) return name;
    const std::string shown = name != nullptr ? name : "";
    mem_free(name);
    OwnerMatch match = {container_owner_handle(current_second()), 0};
    const std::uint32_t group = session_group_of_file(shown.c_str());
    if (group != 0) group_visit(group, owner_member_match, &match);
    if (match.member == 0) {
        archive_result_note(shown.c_str(), REFERENCE_NO_MEMBER, list);
        return nullptr;
    }
    char* found = referenced_file_find(handle_container(match.member), match.member, 0, list);
    // An entry in the list discards the name that was found. The list must therefore come in
    // empty, or an older entry would turn a successful search into null.
    if (list->count > 0) {
        mem_free(found);
        return nullptr;
    }
    return found;
}

char* referenced_file_of_proxy(std::uint32_t entity, archive_result_list* list) {
    const std::uint32_t target = proxy_target(entity);
    if (target == 0) return nullptr;
    // A target that is missing or only a stub has no model to ask, so its file is searched for on
    // behalf of the proxy's model. A loaded target gives the name of its own container.
    const persistent_object* object = handle_to_object(target);
    if (object == nullptr || object_is_stub(object))
        return referenced_file_find(handle_container(entity), target, 0, list);
    return container_name(handle_container(target));
}

// ---- Restoring the model of an entity -----------------------------------------------------------

// The entity resolves when its name key finds a handle again (the model-file lookup of its owner,
// name object and class).
static bool entity_resolves(std::uint32_t entity) {
    const persistent_object* object = handle_to_object(entity);
    return object != nullptr && !object_is_stub(object) &&
           name_key_handle(handle_segment_index(entity), handle_name_object(entity),
                           handle_entry_word(entity)) != 0;
}

std::uint32_t archive_entity_restore(std::uint32_t entity, std::int32_t mode,
                                     archive_result_list* list) {
    // The confirm function is required before the file is searched for, so nothing is looked up or
    // recorded when no one could agree to the restore.
    const archive_confirm_fn confirm = archive_restore_confirm_get();
    if (confirm == nullptr)
        report_error_code(__FILE__, __LINE__, ARCHIVE_NOT_CONFIRMED,
                          "no one confirms the restore of the model of entity %u", entity);
    char* file = referenced_file_of_entity(entity, list);
    if (file == nullptr) {
        list->failed = 1;
        return 0;
    }
    // The name moves into a string that cleans up after itself, because the refusals and errors
    // below leave the function early.
    const std::string name = file;
    mem_free(file);
    msg_printf("Entity %u is in %s, which is restored now\n", entity, name.c_str());
    if (confirm(name.c_str()) == 0)
        report_error_code(__FILE__, __LINE__, ARCHIVE_NOT_CONFIRMED, "the restore of %s is refused",
                          name.c_str());
    const std::uint32_t model = archive_run_guarded(name.c_str(), mode, list);
    // A restore can succeed and still not bring the entity, for instance when the file no longer
    // holds it. That is an error of its own, asked only when the list reports no failure.
    if (list->failed == 0 && !entity_resolves(entity))
        report_error_code(__FILE__, __LINE__, ARCHIVE_RESTORE_FAILED,
                          "entity %u is not in %s after its restore", entity, name.c_str());
    return model;
}

void archive_entity_and_hook(std::uint32_t entity, std::int32_t mode) {
    archive_result_list list = {};
    char* file = entity_file_name(entity);
    const std::string name = file != nullptr ? file : "";
    mem_free(file);
    // The list is freed before a failure of the restore travels on to the caller.
    if (!guard_jump([&] { (void)archive_entity_restore(entity, mode, &list); })) {
        archive_result_clear(&list);
        error_reraise();
    }
    // The hook sees the list before a failure is raised, so the entries reach it in both cases. It
    // is not called for an empty list. The failed mark is saved first because the list is cleared
    // before the error is reported.
    if (list.count > 0) (void)archive_hook_call(name.c_str(), 0, &list);
    const bool failed = list.failed != 0;
    archive_result_clear(&list);
    if (failed)
        report_error_code(__FILE__, __LINE__, ARCHIVE_RESTORE_FAILED,
                          "the model of entity %u could not be restored from %s", entity,
                          name.c_str());
}

// ---- Completing models --------------------------------------------------------------------------

std::string model_flags_text(std::uint32_t model) {
    // The flags appear in the order of FLAG_TEXTS, not of their bits: a model with the kernel and
    // the owners flag gives "Model file flags: kernel owners".
    const std::uint32_t flags = model_file_flags(model);
    std::string text = "Model file flags:";
    for (const FlagText& named : FLAG_TEXTS)
        if ((flags & named.flag) != 0) text += named.text;
    return text;
}

void archive_restore_subscribe(event_callback callback, void* user) {
    // The first subscriber creates the channel. Unsubscribing only looks it up, so taking back a
    // callback before anyone has subscribed does nothing.
    event_channel* channel = event_channel_by_name(ARCHIVE_RESTORE_CHANNEL);
    if (channel == nullptr) channel = event_channel_create(ARCHIVE_RESTORE_CHANNEL);
    event_channel_subscribe(channel, callback, user);
}

void archive_restore_unsubscribe(event_callback callback, void* user) {
    event_channel* channel = event_channel_by_name(ARCHIVE_RESTORE_CHANNEL);
    if (channel != nullptr) (void)event_channel_unsubscribe(channel, callback, user);
}

// The model's file record must be there (641018).
static void model_file_check(std::uint32_t model) {
    if (model == 0 || model_file_record_of(model) == nullptr)
        report_error_code(__FILE__, __LINE__, CONTAINER_NO_OBJECT,
                          "container %u is not the model of a file", model);
}

// The walk mode that completes the model (for the entity, or 0), or -1 when nothing is missing.
// Prints the line that says what is completed.
static std::int32_t completion_mode(std::uint32_t model, std::uint32_t entity) {
    if (entity != 0) {
        // An entity is completed from the file of its own model; one from another container would
        // be looked for in the wrong file, hence the error.
        if (handle_container(entity) != model) {
            char* name = container_name(model);
            const std::string shown = name != nullptr ? name : "";
            mem_free(name);
            report_error_code(__FILE__, __LINE__, ARCHIVE_ENTITY_OTHER_MODEL,
                              "entity %u is not an entity of %s", entity, shown.c_str());
        }
        // A stub is incomplete whatever its completeness mark says, as it only stands for an
        // object that is still to be read.
        if (entity_is_complete(entity) != 0 && !object_is_stub(handle_to_object(entity))) return -1;
        msg_printf("Completing entity %u\n", entity);
        return RESTORE_REFERENCING;
    }
    // A model not marked as partial has nothing to complete. For a partial one the ignored flags
    // are added before the question, so a model that lacks only one of them counts as complete.
    const std::uint32_t flags = model_file_flags(model);
    if ((flags & MODEL_FLAG_PARTIAL) == 0 ||
        model_file_fully_restored(flags | COMPLETE_IGNORED) != 0)
        return -1;
    msg_printf("%s\n", model_flags_text(model).c_str());
    return RESTORE_REST;
}

// The restore that completes the model, with its attachments.
static std::uint32_t completion_run(const char* name, std::int32_t mode, archive_result_list* list,
                                    std::uint32_t entity) {
    // The -1 stands for no class: the run is narrowed by the entity, or by nothing when the entity
    // is 0. The attachments follow only a run that gave a model.
    const std::uint32_t result = archive_run(name, nullptr, mode, list, entity, -1, 0);
    if (result != 0) archive_attachments_restore(result, list, entity);
    return result;
}

// The walk mode that completes the model and the model's name; mode -1 when nothing is missing.
static std::int32_t completion_start(std::uint32_t model, std::uint32_t entity, std::string* name) {
    model_file_check(model);
    const std::int32_t mode = completion_mode(model, entity);
    char* text = container_name(model);
    *name = text != nullptr ? text : "";
    mem_free(text);
    return mode;
}

// Completes the model as a unit: a checkpoint is taken, the run is guarded, and the result is
// either kept whole or undone. A return of 0 can also mean that nothing was missing; list->failed
// shows whether a run failed with an error.
std::uint32_t archive_restore_complete(std::uint32_t model, archive_result_list* list,
                                       std::uint32_t entity) {
    std::string model_name;
    const std::int32_t mode = completion_start(model, entity, &model_name);
    if (mode < 0) return 0;
    const char* name = model_name.c_str();
    const std::int32_t timer = timer_new(1);
    restore_checkpoint saved;
    archive_inner::restore_checkpoint_begin(saved);
    const std::uint8_t was_running = archive_inner::restore_in_progress_set(1);
    bool set_started = false;
    std::uint32_t result = 0;
    const bool finished = guard_jump([&] {
        // Inside another restore the pending list and the working set belong to the outer one.
        // Clearing them here would lose its entries, so both are touched only when no restore was
        // running.
        if (was_running == 0) {
            clear_pending_list();
            set_started = archive_inner::working_set_start_if_idle();
        }
        result = completion_run(name, mode, list, entity);
    });
    bool kept = finished && result != 0 && list->failed == 0;
    if (kept) {
        archive_inner::timing_line(timer, "Completed:", name);
        if (was_running == 0) {
            drop_pending_list();
            // The update is run only for a working set started here. If it fails, the restore is
            // given up and undone below like a failed run.
            if (set_started && !archive_inner::archive_post_update()) kept = false;
        }
    }
    if (!finished) {
        const message_code code = last_error_code();
        // Nothing restored is not a failure of the model: the error is marked handled and no entry
        // is made, though the checkpoint is still undone.
        if (code == ARCHIVE_NOTHING_RESTORED) {
            error_mark_handled();
        } else {
            archive_result_note(name, code, list);
            list->failed = 1;
        }
    }
    if (kept) {
        archive_inner::restore_checkpoint_keep(saved);
    } else {
        // First the checkpoint is undone, then the containers saved with it are set back. The
        // result is set to 0 so that the caller does not receive a model that is no longer there.
        archive_inner::restore_checkpoint_undo(saved);
        archive_inner::restore_containers_back(saved);
        result = 0;
    }
    (void)archive_inner::restore_in_progress_set(was_running);
    archive_result_finish(list);
    return result;
}

// The same completion without guard, checkpoint or update: an error goes straight to the caller,
// which needs a frame of its own to undo a partial restore.
std::uint32_t archive_restore_missing(std::uint32_t model, archive_result_list* list,
                                      std::uint32_t entity) {
    std::string name;
    const std::int32_t mode = completion_start(model, entity, &name);
    return mode < 0 ? 0 : completion_run(name.c_str(), mode, list, entity);
}

// The frame of a restore of one class or one object of a loaded model: a guard, the restore flag
// and working set 1, without a checkpoint of its own.
static void loaded_model_restore(const char* name, archive_result_list* list, std::int32_t mode,
                                 std::uint32_t object, std::int32_t cls, std::int32_t standalone,
                                 const char* what) {
    msg_printf("Restoring %s of %s\n", what, name != nullptr ? name : "");
    const std::int32_t timer = timer_new(1);
    // The current containers are remembered because the run may change them; both ways out set
    // them back. The default container, if there is one, is made current for the run.
    const std::uint32_t current = current_container(), second = current_second();
    const entity_tag fallback_tag = default_container_tag();
    const std::uint32_t fallback = fallback_tag != 0 ? handle_container(fallback_tag) : 0;
    if (fallback != 0) set_current_container_raw(fallback);
    std::uint32_t result = 0;
    // The flag is set here and cleared at the end without regard to its earlier value, and the
    // sets are begun or cleared outright. The frame is therefore for a restore that stands alone,
    // not for one nested in another.
    const bool finished = guard_jump([&] {
        (void)archive_inner::restore_in_progress_set(1);
        clear_pending_list();
        set_begin_1();
        result = archive_run(name, nullptr, mode, list, object, cls, standalone);
    });
    if (finished && result != 0) {
        set_current_second_raw(second);
        set_current_container_raw(current);
        drop_pending_list();
        if (!archive_inner::archive_post_update())
            report_error_code(__FILE__, __LINE__, REGENERATION_ENDED,
                              "the update after the restore of %s failed", what);
        archive_inner::timing_line(timer, what, name);
    } else {
        // A run that ends without error but gives no model is treated as nothing restored. That
        // case leaves list->failed alone; other codes are noted under the model's name and mark
        // the list as failed.
        const message_code code = finished ? ARCHIVE_NOTHING_RESTORED : last_error_code();
        if (!finished && code == ARCHIVE_NOTHING_RESTORED) error_mark_handled();
        if (code != ARCHIVE_NOTHING_RESTORED) {
            archive_result_note(name, code, list);
            list->failed = 1;
        }
        // The working set begun for the run is thrown away, so entities of a broken restore are
        // not processed by a later update.
        sets_clear_all();
        if (fallback != 0) set_current_container_raw(fallback);
        set_current_second_raw(second);
        set_current_container_raw(current);
    }
    (void)archive_inner::restore_in_progress_set(0);
    archive_result_finish(list);
}

void archive_class_restore(std::uint32_t model, archive_result_list* list, class_id cls) {
    model_file_check(model);
    char* name = container_name(model);
    // Object 0 leaves the restore unrestricted by entity, so the class alone selects what is read.
    loaded_model_restore(name, list, RESTORE_CLASS, 0, static_cast<std::int32_t>(cls), 1,
                         class_name(cls));
    mem_free(name);
}

void archive_class_restore_and_hook(std::uint32_t model, class_id cls) {
    archive_result_list list = {};
    archive_class_restore(model, &list, cls);
    if (list.count > 0) (void)archive_hook_call(container_name_peek(model), 0, &list);
    const bool failed = list.failed != 0;
    archive_result_clear(&list);
    if (failed)
        report_error_code(__FILE__, __LINE__, ARCHIVE_RESTORE_FAILED,
                          "the %s objects of model %u could not be restored", class_name(cls),
                          model);
}

void archive_entity_record(std::uint32_t entity, archive_result_list* list) {
    char* name = entity_file_name(entity);
    // Here the object selects what is read, and the class is -1 for none.
    loaded_model_restore(name, list, RESTORE_OBJECT, entity, -1, 0, "an object");
    mem_free(name);
}

// handles and names are parallel to lists, each with count places, and either may be null. A
// failing file makes the answer false but does not stop the others, and what they restored is
// kept. Only a failed update undoes the whole batch.
bool archive_files_restore(std::uint32_t owner, std::int32_t count, const std::uint32_t* handles,
                           const char* const* names, archive_result_list* lists) {
    restore_checkpoint saved;
    archive_inner::restore_checkpoint_begin(saved);
    const bool set_started = archive_inner::working_set_start_if_idle();
    bool restored = true;
    std::string first_name;
    for (std::int32_t at = 0; at < count; ++at) {
        archive_result_list* list = &lists[at];
        char* file = nullptr;
        if (handles != nullptr && handles[at] != 0) {
            // A nonzero handle settles the choice: if its model lacks bit 5, the position is
            // skipped and the name at that position is not tried.
            const std::uint32_t model = handle_container(handles[at]);
            if (entity_flags_bit5(model) != 0) file = container_name(model);
        } else if (names != nullptr && names[at] != nullptr) {
            // A name the owner's container refers to through its external record of that name.
            const std::uint32_t container =
                container_id_of_record(container_record_of_owner(owner));
            file = external_file_path(container, names[at]);
        }
        if (file == nullptr) continue;
        if (first_name.empty()) first_name = file;
        (void)archive_run_guarded(file, RESTORE_FULL, list);
        mem_free(file);
        if (list->failed != 0) restored = false;
    }
    // When the working set was active before, its owner runs the update and the checkpoint is kept
    // at once.
    if (!set_started || archive_inner::archive_post_update()) {
        archive_inner::restore_checkpoint_keep(saved);
        return restored;
    }
    archive_inner::restore_checkpoint_undo(saved);
    archive_inner::restore_containers_back(saved);
    // The failed update concerns the batch, so it is noted once, in the first list and under the
    // first file that was restored. With a count of 0 there is no list to write to.
    if (count > 0) archive_result_note(first_name.c_str(), REGENERATION_ENDED, &lists[0]);
    return false;
}

// ---- Record layouts
// ---------------------------------------------------------------------------------

namespace {
constexpr std::int32_t FIELD_HANDLE = 1;
constexpr std::int32_t FIELD_WORD = 2;
constexpr std::int32_t WORD = 4;
// The restore event (handle, value, kind), a directory entry of the table form (owner, kind,
// position, parameter) and an entry of the save list (key, model, code).
record_field restore_event_fields[] = {
    {FIELD_HANDLE, WORD, 0}, {FIELD_WORD, WORD, 0}, {FIELD_WORD, WORD, 0}};
record_field directory_entry_fields[] = {
    {FIELD_HANDLE, WORD, 0}, {FIELD_WORD, WORD, 0}, {FIELD_WORD, WORD, 0}, {FIELD_WORD, WORD, 0}};
record_field save_entry_fields[] = {
    {FIELD_WORD, WORD, 0}, {FIELD_HANDLE, WORD, 0}, {FIELD_WORD, WORD, 0}};
}  // namespace

// Computes the offsets of the three tables, which start as 0, and checks them against what the
// code relies on. The event must agree with archive_event_record in size and in the offsets of
// value and kind, or its fields would be read from the wrong places.
void record_layouts_init() {
    const std::int32_t event_size = record_layout_compute(restore_event_fields, 3);
    const std::int32_t entry_size = record_layout_compute(directory_entry_fields, 4);
    const std::int32_t save_size = record_layout_compute(save_entry_fields, 3);
    if (event_size != static_cast<std::int32_t>(sizeof(archive_event_record)) ||
        restore_event_fields[1].offset != offsetof(archive_event_record, value) ||
        restore_event_fields[2].offset != offsetof(archive_event_record, kind))
        report_error(__FILE__, __LINE__, "the restore event is laid out in %d bytes", event_size);
    // Four words of 4 bytes make a directory entry of 16 bytes and three make a save entry of 12;
    // a larger size would mean that padding had crept in.
    if (entry_size != 4 * WORD || save_size != 3 * WORD)
        report_error(__FILE__, __LINE__, "a directory entry of %d and a save entry of %d bytes",
                     entry_size, save_size);
}
