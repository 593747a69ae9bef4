/*
 * Runs the two steps of an entity change with the entity's own model current, and puts the
 * caller's model back whether the step succeeds or fails. Both steps go through one guard, which
 * on failure builds report lines from the last error and the entity, hands them to the list-choice
 * hook and raises the error again. The report has to cope with entities whose handle page or
 * object is gone, so it tests the handle, then the object, before it asks for a type or class.
 */
#include "app/segment0_guard.h"

#include <algorithm>
#include <cstdio>

#include "app/app.h"
#include "app/nodes_inner.h"
#include "archive/restore.h"
#include "entitydb/handles.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/properties.h"
#include "entitydb/resolve.h"
#include "entitydb/room_links.h"
#include "entitydb/session.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "runtime/log.h"
#include "runtime/logical.h"
#include "runtime/msgcode.h"
#include "runtime/report.h"
#include "services/objstore/objstore_class.h"
#include "services/objstore/objstore_container.h"
#include "services/objstore/objstore_object.h"

namespace {

// A longer name is cut: of 200 characters the first 128 are kept.
constexpr std::size_t FILE_NAME_MOST = 128;
constexpr const char* NO_PAGE_NAME = "(no handle page)";
constexpr const char* FAILURE_HEADING = "An entity could not be brought up to date.";
constexpr const char* FILE_CHANGED_LINE_1 = "Its model file was changed after it was loaded.";
constexpr const char* FILE_CHANGED_LINE_2 = "Load the model again, then repeat the operation.";
constexpr const char* SEPARATOR = "----------------------------------------";
constexpr const char* OCCURRENCE_KIND = "Occurrence";
constexpr const char* NO_TARGET = "It places no model.";
constexpr const char* NO_ENTITY = "No entity is named.";

std::string translated(const char* text) {
    return logical_name_translate(text);
}

// Runs the step with the entity's container current and restores the container that was.
template <typename Step>
void entity_guarded(std::uint32_t entity, Step step) {
    // The current model is noted before the switch, as it cannot be asked for afterwards. With
    // model 5 current and an entity in 7, the step runs in 7 and 5 comes back; with 7 already
    // current, or an entity without a container, nothing is switched.
    const std::uint32_t was = current_container();
    const std::uint32_t container = handle_container(entity);
    const bool switched = container != 0 && container != was;
    if (switched) set_current_container(container);
    if (guard_jump([&] { step(container); })) {
        if (switched) set_current_container(was);
        return;
    }
    // This names the caller's model, not the entity's; the entity's file appears in the report
    // lines.
    const char* name = container_name_peek(was);
    msg_printf("The update failed while model \"%s\" was current.\n",
               name != nullptr ? name : "(none)");
    // The model is restored before the error is raised again, because control then passes to the
    // caller's guard and a later line here would not run.
    if (switched) set_current_container(was);
    entity_update_failure_report(entity);
    error_reraise();
}

}  // namespace

std::string entity_file_name_safe(entity_tag entity) {
    if (entity != 0 && handle_valid(entity) == 0) return NO_PAGE_NAME;
    std::string copied;
    // The look-up can raise an error even after the handle test, so it has its own guard. A null
    // name leaves the result empty.
    if (!guard_jump([&] {
            char* name = entitydb_links_now().entity_file_name(entity);
            if (name == nullptr) return;
            // The name belongs to this function once returned, so it is copied and then freed.
            copied.assign(name, std::min(std::char_traits<char>::length(name), FILE_NAME_MOST));
            mem_free(name);
        })) {
        // Only a bad handle becomes the fixed text; other errors go on to the caller.
        if (last_error_code() != HANDLE_BAD_HANDLE) error_reraise();
        return NO_PAGE_NAME;
    }
    return copied;
}

std::vector<std::string> entity_update_failure_lines(entity_tag entity) {
    std::vector<std::string> lines{translated(FAILURE_HEADING)};
    // The code is read once, before the file name look-ups below, which may meet errors of their
    // own.
    const message_code code = last_error_code();
    if (const char* text = message_text_for_code(code); text != nullptr) {
        lines.emplace_back(text);
    } else {
        // A translation too long for the buffer is cut, not overrun.
        char line[64];
        std::snprintf(line, sizeof line, "%s %d", translated("Error code").c_str(), code);
        lines.emplace_back(line);
    }
    // The catalogue may have no text for this code: the advice follows it in either case.
    if (code == ARCHIVE_FILE_CHANGED) {
        lines.push_back(translated(FILE_CHANGED_LINE_1));
        lines.push_back(translated(FILE_CHANGED_LINE_2));
    }
    lines.emplace_back(SEPARATOR);
    if (entity == 0) {
        lines.push_back(translated(NO_ENTITY));
        return lines;
    }
    // A handle without a page ends the list here, so no object is asked for with it.
    if (handle_valid(entity) == 0) {
        lines.push_back(entity_file_name_safe(entity));
        return lines;
    }
    const persistent_object* object = store_handle_object(entity);
    // Without a valid object there is no class to name, so the file name stands alone.
    if (object == nullptr || object_is_valid(object) == 0) {
        lines.push_back(entity_file_name_safe(entity));
        return lines;
    }
    // The occurrence test comes first because an occurrence may also be an entity. An object that
    // is neither is named by its store class.
    const bool occurrence = is_proxy_handle_ref(&entity) != 0;
    const std::string kind = occurrence               ? translated(OCCURRENCE_KIND)
                             : is_entity(entity) != 0 ? entity_type_name(entity_type(entity))
                                                      : class_name(object->class_id);
    lines.push_back(kind + " in " + entity_file_name_safe(entity));
    if (occurrence) {
        const entity_tag target = proxy_target_ref(&entity);
        lines.push_back(target != 0 ? "It places " + entity_file_name_safe(target)
                                    : translated(NO_TARGET));
    }
    return lines;
}

void entity_update_failure_report(entity_tag entity) {
    const std::vector<std::string> lines = entity_update_failure_lines(entity);
    // These pointers lead into the strings of lines, which must stay unchanged until the hook
    // returns.
    std::vector<const char*> items;
    items.reserve(lines.size());
    for (const std::string& line : lines) items.push_back(line.c_str());
    const auto count = static_cast<std::int32_t>(items.size());
    const std::int32_t first = 1, none = 0;
    (void)list_choice_hook(FAILURE_HEADING, items.data(), &count, &first, &none);
}

void segment0_preprocess(void* user, std::uint32_t entity, std::int32_t count,
                         persistent_object* const* payloads) {
    // The guard passes in the container it found, which is 0 for an entity that has none.
    entity_guarded(entity, [&](std::uint32_t container) {
        entity_change_propagate(user, container, entity, count, payloads);
    });
}

void segment0_process(void* user, std::uint32_t entity, std::int32_t count,
                      persistent_object* const* payloads) {
    entity_guarded(entity, [&](std::uint32_t container) {
        entity_change_process(user, container, entity, count, payloads);
    });
}
