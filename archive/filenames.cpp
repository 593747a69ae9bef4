// File names of model files: each operation asks the host's slot first and otherwise works over
// the file layer's path normaliser (split, join, full names), the variables and the logical-name
// table (expansions), and the store's list of loaded model files.
#include "archive/filenames.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "archive/archive_inner.h"
#include "archive/binfile.h"
#include "archive/host.h"
#include "entitydb/handles.h"
#include "model/nodes/nodes.h"
#include "occurrence/occurrence.h"
#include "runtime/config.h"
#include "runtime/fileunit.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "runtime/logical.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

using namespace archive_inner;

namespace {

// Both words start null and are filled together by the first notice that archive_open_notify
// sends; later notices reuse them, so a change in the logical-name table after that is not picked
// up.
struct NamesState {
    char* notice_opened = nullptr;  // NOTICE_WORD_OPENED through the logical-name table, kept
    // Has no null test of its own: it is set in the same branch as notice_opened, so the two must
    // go on being filled together.
    char* notice_in = nullptr;
};
constinit NamesState names_state;

// Gives the caller a heap copy to release with mem_free. An empty string yields an empty copy, not
// null.
char* copy_of(const std::string& text) {
    return mem_strndup(text.data(), static_cast<std::int32_t>(text.size()));
}

// The built-in split: directory and last component through the path normaliser. 0 or a status.
std::int32_t split_builtin(const char* name, std::string& directory, std::string& base) {
    // The normaliser writes into locals, so the caller's two strings change only when the split
    // succeeds.
    std::string in;
    if (const std::int32_t refused = checked_name(name, &in); refused < 0) return refused;
    std::string out, last;
    const std::int32_t status =
        path_normalise_long(in, FILE_TYPE_PLAIN, PATH_SPLIT | PATH_KEEP_CASE, &out, &last);
    if (status < 0) return status;
    directory = std::move(out);
    base = std::move(last);
    return 0;
}

// The split with the host asked first; no report.
std::int32_t split_quiet(const char* name, std::string& directory, std::string& base) {
    // Asks the host and falls back to split_builtin on any answer but HOST_HANDLED. When the
    // built-in split fails, the outputs keep what they held, which is why callers pass fresh empty
    // strings.
    char* first = nullptr;
    char* second = nullptr;
    const host_answer answer = host_callback_split_name(name, &first, &second);
    if (answer == HOST_HANDLED) {
        directory = first != nullptr ? first : "";
        base = second != nullptr ? second : "";
    }
    // Released whatever the answer was, since a host that declines may still have filled one. The
    // text has been copied by now, and both pointers started as null.
    mem_free(first);
    mem_free(second);
    if (answer == HOST_HANDLED) return 0;
    return split_builtin(name, directory, base);
}

// The expansion of a name holding a marker: a leading "~/" becomes the home directory, then the
// variables are replaced. 0 or a status.
std::int32_t expand_builtin(const char* name, std::string& expanded) {
    // The name must not be null; file_name_expand sees to that before the call.
    std::string text = name;
    if (text.rfind(NAME_EXPAND_MARKER_B, 0) == 0) {
        const char* home = env_get("HOME");
        // Only the first character is dropped, so the slash stays: with HOME as "/home/u", "~/a"
        // becomes "/home/u" + "/a". Without HOME the result is "/a".
        text = std::string(home != nullptr ? home : "") + text.substr(1);
    }
    char* replaced = expand_variables(text.c_str());
    if (replaced == nullptr) return FILE_NAME_REFUSED;
    expanded = replaced;
    mem_free(replaced);
    // The length is judged after the replacement, because variables can make a short name long.
    // The output already holds the long text when this status is returned.
    if (expanded.size() > static_cast<std::size_t>(FILE_PATH_MAX)) return FILE_NAME_TOO_LONG;
    return 0;
}

// Marker A counts anywhere in the name, marker B only at its start. Names without either skip the
// expansion altogether.
bool holds_marker(const char* name) {
    return std::strstr(name, NAME_EXPAND_MARKER_A) != nullptr ||
           std::strncmp(name, NAME_EXPAND_MARKER_B, std::strlen(NAME_EXPAND_MARKER_B)) == 0;
}

// Passes a failure back in the status alone, with no report and no question to the host. Results
// above 0 are folded into 0, so callers can test for nonzero.
void full_name(const counted_string* name, counted_string* full, std::int32_t* status) {
    const std::int32_t type = FILE_TYPE_PLAIN;
    const std::int32_t flags = PATH_FULL | PATH_KEEP_CASE;
    const std::int32_t result = path_normalise(name, &type, &flags, full, nullptr);
    *status = result < 0 ? result : 0;
}

}  // namespace

// Turns null into an empty name and limits the length in bytes; a name of exactly FILE_PATH_MAX
// still passes. On refusal the output text is left as it was.
std::int32_t archive_inner::checked_name(const char* name, std::string* text) {
    if (name == nullptr) name = "";
    if (std::strlen(name) > static_cast<std::size_t>(FILE_PATH_MAX)) return FILE_NAME_TOO_LONG;
    *text = name;
    return 0;
}

// The long-string counterpart of full_name: 0 or a negative status, and the reporting is left to
// the caller, who knows which name to show.
std::int32_t archive_inner::full_name_of(std::string_view name, std::string* full) {
    const std::int32_t result =
        path_normalise_long(name, FILE_TYPE_PLAIN, PATH_FULL | PATH_KEEP_CASE, full, nullptr);
    return result < 0 ? result : 0;
}

// Statuses are negative, so subtracting one raises the code: status -4 is reported as
// FILE_STATUS_BASE + 4. The message shows the status itself.
void archive_inner::status_report(const char* file, std::int32_t line, std::int32_t status,
                                  const char* what, const char* on) {
    report_error_code(file, line, FILE_STATUS_BASE - status, "%s of %s failed (status %d)", what,
                      on != nullptr ? on : "(none)", status);
}

// Gives a name in the form the host wants shown, for use in messages. Type 0 makes the fallback a
// plain copy, and null becomes an empty string.
std::string archive_inner::shown_name(const char* name) {
    char* shown = file_name_translate(0, name);
    std::string text = shown != nullptr ? shown : "";
    mem_free(shown);
    return text;
}

// The return value is 0 in every case; the outcome is in the status. Either name output may be
// null if the caller does not want it, but the status pointer is required.
std::int32_t file_name_split(const char* name, char** directory_out, char** base_out,
                             std::int32_t* status_out) {
    std::string directory, base;
    *status_out = split_quiet(name, directory, base);
    // The status is stored before this report, because an error report can unwind to the caller's
    // guard and skip the rest of the function.
    if (*status_out != 0) status_report(__FILE__, __LINE__, *status_out, "the split", name);
    if (directory_out != nullptr) *directory_out = copy_of(directory);
    if (base_out != nullptr) *base_out = copy_of(base);
    return 0;
}

// The host is asked first, with the same code 5 for each type and even for a null name. Without
// its answer, type 0 copies the name, type 1 gives the last component and type 2 gives that
// component expanded. Null comes back for a null name, another type or a failed split; a host that
// handles the call but gives no text yields an empty string instead.
char* file_name_translate(std::int32_t type, const char* name) {
    char* text = nullptr;
    if (host_callback_translate_name(5, name, &text) == HOST_HANDLED)
        return text != nullptr ? text : mem_strdup("");
    mem_free(text);
    if (name == nullptr) return nullptr;
    switch (type) {
        case 0:
            return mem_strdup(name);
        case 1: {
            std::string directory, base;
            if (split_quiet(name, directory, base) != 0) return nullptr;
            return copy_of(base);
        }
        case 2:
            return file_name_base_expanded(name);
        default:
            return nullptr;
    }
}

// Returns a new string even when there is nothing to expand, so the caller can release the result
// without knowing which path was taken. Null is treated as an empty name, though the host sees the
// null first.
char* file_name_expand(const char* name) {
    char* text = nullptr;
    if (host_callback_call_10(name, &text) == HOST_HANDLED)
        return text != nullptr ? text : mem_strdup("");
    mem_free(text);
    if (name == nullptr) name = "";
    if (!holds_marker(name)) return mem_strdup(name);
    std::string expanded;
    if (const std::int32_t status = expand_builtin(name, expanded); status < 0)
        status_report(__FILE__, __LINE__, status, "the expansion", name);
    return copy_of(expanded);
}

// Uses the logical-name table alone: neither the host nor the variables are consulted, unlike
// file_name_expand.
char* file_name_expand_plain(const char* name) {
    const char* translated = logical_name_translate(name != nullptr ? name : "");
    if (std::strlen(translated) > static_cast<std::size_t>(FILE_PATH_MAX))
        status_report(__FILE__, __LINE__, FILE_NAME_TOO_LONG, "the translation", name);
    // The looked-up text is not released here; the caller gets a copy of its own.
    return mem_strdup(translated);
}

// Splits first and expands afterwards, so markers in the directory part play no role and only the
// last component is expanded. Gives null for a null name or a failed split, without a report.
char* file_name_base_expanded(const char* name) {
    std::string directory, base;
    if (name == nullptr || split_quiet(name, directory, base) != 0) return nullptr;
    return file_name_expand(base.c_str());
}

// Returns the length of the joined name without its zero byte, and hands the name itself to the
// caller as a heap copy.
std::int32_t file_name_join(const char* directory, const char* name, char** joined_out) {
    std::string in, other, out;
    std::int32_t status = checked_name(directory, &in);
    if (status == 0) status = checked_name(name, &other);
    // With PATH_JOIN the last argument carries the second name in, whereas split_builtin uses the
    // same position to get the last component out.
    if (status == 0)
        status = path_normalise_long(in, FILE_TYPE_PLAIN,
                                     PATH_JOIN | PATH_KEEP_CASE | PATH_EMPTY_OK, &out, &other);
    if (status < 0) status_report(__FILE__, __LINE__, status, "the join", name);
    *joined_out = copy_of(out);
    return static_cast<std::int32_t>(out.size());
}

void file_name_full(const counted_string* name, const std::int32_t*, counted_string* full,
                    std::int32_t* status) {
    full_name(name, full, status);
}

void file_name_full_new(const counted_string* name, const std::int32_t*, counted_string* full,
                        std::int32_t* status) {
    full_name(name, full, status);
}

// Gives the full name as a new heap string. A null name is handled as an empty one, and nothing is
// expanded here.
char* file_name_full_of(const char* name) {
    char* text = nullptr;
    if (host_callback_call_23(name, 2, &text) == HOST_HANDLED)
        return text != nullptr ? text : mem_strdup("");
    mem_free(text);
    std::string in, full;
    std::int32_t status = checked_name(name, &in);
    if (status == 0) status = full_name_of(in, &full);
    // The message shows the name as the host would display it, while the work above used the name
    // as given.
    if (status != 0)
        status_report(__FILE__, __LINE__, status, "the full name", shown_name(name).c_str());
    return copy_of(full);
}

// Plain names are found in the directory of the file layer's first prefix entry: the one that
// a name without a prefix character is made full under.
void directory_get(counted_string* buffer) {
    const std::int32_t mode = 0;
    std::int32_t status = 0;
    file_op_1600(&mode, buffer, &status);
    if (status < 0) status_report(__FILE__, __LINE__, status, "the directory query", "");
    counted_set(*buffer, counted_view(*buffer));  // with its zero byte where there is room
}

void directory_set(const counted_string* name) {
    // An empty name leaves the current directory as it is, without a report.
    if (name->length <= 0) return;
    const std::int32_t mode = 0;
    std::int32_t status = 0;
    file_op_1610(&mode, name, &status);
    if (status < 0)
        status_report(__FILE__, __LINE__, status, "the directory change",
                      std::string(counted_view(*name)).c_str());
}

// Looks at the text only, not at the disk. Refused are null, the empty name and a name whose last
// character is a backslash: "a\b" passes, "a\" does not.
std::int32_t file_name_valid(const char* name) {
    if (name == nullptr || name[0] == '\0') return FILE_NAME_REFUSED;
    const char* last_backslash = std::strrchr(name, '\\');
    if (last_backslash != nullptr && last_backslash[1] == '\0') return FILE_NAME_REFUSED;
    return 0;
}

// Tells whether a new file may be written under the name: 0 if so, -4 if the name is taken, or the
// status of file_name_valid. The full name is handed over before the checks, so the caller has to
// release it on refusal too.
std::int32_t file_name_check_write(const char* name, char** full_out) {
    char* full = file_name_full_of(name);
    *full_out = full;
    std::int32_t status = 0;
    // The host's answer and the file layer's test share one meaning: status 0 says that the file
    // exists. A host that handles the call without setting the status therefore counts as finding
    // the file.
    if (host_callback_call_13(full, &status) != HOST_HANDLED) {
        status = file_name_valid(full);
        if (status != 0) return status;
        std::string text;
        if ((status = checked_name(full, &text)) < 0)
            status_report(__FILE__, __LINE__, status, "the existence test", full);
        file_op_1500_long(text, 2, &status);
    }
    if (status == 0) return -4;  // the file exists
    // A name absent from disk can still clash with a loaded model, which gives the same -4.
    return model_name_free(full) ? 0 : -4;
}

// strcmp promises only the sign of its result; here it is narrowed to exactly -1, 0 or 1. Neither
// argument may be null.
std::int32_t text_compare(const char* a, const char* b) {
    const int order = std::strcmp(a, b);  // compares as unsigned characters
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

std::uint8_t file_names_same_file(const char* a, const char* b) {
    char* text = nullptr;
    // Asked only to learn whether the host deals with such names; the text is dropped. On any
    // answer but HOST_NOT_HANDLED the names are compared byte for byte as given, since making them
    // full by the file layer's rules would not apply.
    const host_answer answer = host_callback_call_23(a, 2, &text);
    mem_free(text);
    if (answer != HOST_NOT_HANDLED) return std::strcmp(a, b) == 0 ? 1 : 0;
    std::string first, second, first_full, second_full;
    std::int32_t status = checked_name(a, &first);
    if (status == 0) status = full_name_of(first, &first_full);
    if (status != 0) status_report(__FILE__, __LINE__, status, "the full name", a);
    status = checked_name(b, &second);
    if (status == 0) status = full_name_of(second, &second_full);
    if (status != 0) status_report(__FILE__, __LINE__, status, "the full name", b);
    // Whole names: a name that only begins with the other is another file.
    return first_full == second_full ? 1 : 0;
}

// ---- Names of models and entities -----------------------------------------------------------

std::uint8_t entity_model_names(std::uint32_t entity, char** directory_out, char** base_out) {
    // An occurrence leads to the model it refers to, through its proxy target, while a model node
    // leads to the container it lies in itself. Returns 1 with the wanted outputs filled, or 0
    // with them untouched when the container has no name or the name cannot be split.
    const persistent_object* object = handle_to_object(entity);
    std::uint32_t model = 0;
    if (object != nullptr && is_proxy_object(object)) {
        model = handle_container(proxy_target(entity));
    } else if (object != nullptr && model_node_class() != CLASS_NONE &&
               class_is_a(object->class_id, model_node_class())) {
        model = handle_container(entity);
    } else {
        report_error_code(__FILE__, __LINE__, ARCHIVE_ENTITY_NOT_MODEL,
                          "entity %u (class %s) is neither an occurrence nor a model node", entity,
                          object != nullptr ? class_name(object->class_id) : "none");
    }
    char* name = container_name(model);
    std::string directory, base;
    const bool split = name != nullptr && split_quiet(name, directory, base) == 0;
    mem_free(name);
    if (!split) return 0;
    if (directory_out != nullptr) *directory_out = copy_of(directory);
    // Only the base is expanded; the directory is handed out as the split gave it.
    if (base_out != nullptr) *base_out = file_name_expand(base.c_str());
    return 1;
}

// Null when the model has no usable name; otherwise the caller owns the string.
char* entity_model_base_name(std::uint32_t entity) {
    char* base = nullptr;
    return entity_model_names(entity, nullptr, &base) ? base : nullptr;
}

// The model file that the entity's object lies in (a stub knows the container it stands in), or
// 0: the handles of stored objects are all named by the store, not by the model of each.
static std::uint32_t model_of_entity(std::uint32_t entity) {
    const persistent_object* object = store_handle_object(entity);
    if (object == nullptr) return 0;
    const std::uint32_t container =
        object_is_stub(object) ? stub_container(object) : object_container(object);
    // A container without a model file record does not count as a model, so the caller goes on to
    // the name object.
    return container != 0 && model_file_record_of(container) != nullptr ? container : 0;
}

char* entity_file_name(std::uint32_t entity) {
    // The container is tried first because it names the model the object really lies in. The name
    // object is the fallback, for entities outside any model file.
    const std::uint32_t held = entity != 0 && handle_valid(entity) ? model_of_entity(entity) : 0;
    if (held != 0) return container_name(held);
    const name_object* name =
        entity != 0 && handle_valid(entity) ? handle_name_object(entity) : nullptr;
    if (name == nullptr || name->text == nullptr)
        report_error(__FILE__, __LINE__, "entity %u has no name object", entity);
    // The text up to the first blank names the model: "part7 12 3" gives "part7". If a container
    // of that name is found, its own name is returned, otherwise the word itself.
    const std::string first_word(name->text, std::strcspn(name->text, " "));
    const std::uint32_t model = container_by_name(first_word.c_str());
    if (model != 0) return container_name(model);
    return copy_of(first_word);
}

char* entity_file_name_translated(std::int32_t type, std::uint32_t entity) {
    char* name = entity_file_name(entity);
    char* translated = nullptr;
    // The translation can raise an error, which would skip the release of the name. The guard
    // catches it, so the name is released first and the error then passed on.
    if (!guard_cleanup([&] { translated = file_name_translate(type, name); })) {
        mem_free(name);
        error_reraise();
    }
    mem_free(name);
    return translated;
}

// Searches the loaded model files in list order and returns the whole name of the first whose
// expanded base equals the given one, byte for byte. The caller owns the result; null means no
// match.
char* model_name_by_base(const char* base_name) {
    if (base_name == nullptr) return nullptr;
    const std::int32_t count = model_file_count();
    for (std::int32_t index = 0; index < count; ++index) {
        char* name = container_name(model_file_at(index));
        char* base = name != nullptr ? file_name_base_expanded(name) : nullptr;
        const bool equal = base != nullptr && std::strcmp(base, base_name) == 0;
        mem_free(base);
        if (equal) return name;
        mem_free(name);
    }
    return nullptr;
}

// Milder than model_name_free: a name that is already held can still be usable. It is if a
// container of exactly that name exists, or, when no conflict is flagged, if its expanded base
// equals the expanded held name.
std::uint8_t archive_name_usable(const char* name) {
    std::uint8_t conflict = 0;
    char* held = model_name_conflict(name, &conflict);
    if (held == nullptr) return 1;
    std::uint8_t usable = 0;
    if (container_exists_by_name(name)) {
        usable = 1;
    } else if (conflict == 0) {
        char* base = file_name_base_expanded(name);
        char* expanded = file_name_expand(held);
        usable = base != nullptr && std::strcmp(base, expanded) == 0 ? 1 : 0;
        mem_free(base);
        mem_free(expanded);
    }
    mem_free(held);
    return usable;
}

// Any held name makes this 0, whatever the conflict flag says, so a model already loaded under the
// same name also blocks it.
std::uint8_t model_name_free(const char* name) {
    std::uint8_t conflict = 0;
    char* held = model_name_conflict(name, &conflict);
    mem_free(held);
    return held == nullptr ? 1 : 0;
}

void archive_open_notify(file_record** record) {
    // In secondary mode 2 no notice is sent, and the words are not looked up either.
    if (secondary_mode_get() == 2) return;
    if (names_state.notice_opened == nullptr) {
        names_state.notice_opened = mem_strdup_pool1(logical_name_translate(NOTICE_WORD_OPENED));
        names_state.notice_in = mem_strdup_pool1(logical_name_translate(NOTICE_WORD_IN));
    }
    const char* display = file_record_display_name(*record);
    std::string notice = names_state.notice_opened;
    char* translated = nullptr;
    // If the host translates the name, its text follows the first word directly, and notice_in and
    // the directory are left out.
    if (host_callback_translate_name(2, display, &translated) == HOST_HANDLED) {
        notice += ' ';
        if (translated != nullptr) notice += translated;
    } else {
        std::string directory, base;
        // If the split fails, the whole display name stands in for the base and the directory
        // stays empty, so the notice is still sent.
        if (split_quiet(display, directory, base) != 0) base = display;
        notice += " " + base + " " + names_state.notice_in + " " + directory;
    }
    mem_free(translated);
    model_file_notify(notice.c_str());
}
