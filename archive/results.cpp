// The result list of a restore: one (file name, code) pair per outcome, the failed flag, and the
// rules that decide when warnings make a restore unusable.
#include <algorithm>
#include <cstring>

#include "archive/archive.h"
#include "archive/archive_inner.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/msgcode.h"

using archive_inner::setting_word;

// The lookup's status is dropped, so a lookup that writes nothing yields the initial 0.
std::int32_t archive_inner::setting_word(const char* name) {
    std::int32_t value = 0;
    (void)setting_lookup(name, SETTING_INT, 0, &value);
    return value;
}

static bool listed(message_code code, const message_code* codes, std::size_t count) {
    return std::find(codes, codes + count, code) != codes + count;
}

// Names are freed first, while the array holding their pointers still exists; the reset leaves an
// empty list that can be filled again.
void archive_result_clear(archive_result_list* list) {
    for (std::int32_t at = 0; at < list->count; ++at) mem_free(list->names[at]);
    mem_free(list->names);
    mem_free(list->codes);
    *list = {};
}

// Keeps pairs unique and in order of first arrival. A null name is stored as an empty string, so
// two null names with the same code count as one pair.
void archive_result_add(const char* name, message_code code, archive_result_list* list) {
    const char* text = name != nullptr ? name : "";
    for (std::int32_t at = 0; at < list->count; ++at)
        if (list->codes[at] == code && std::strcmp(list->names[at], text) == 0) return;
    const std::int32_t count = list->count + 1;
    auto** names = static_cast<char**>(mem_alloc(count * static_cast<std::int32_t>(sizeof(char*))));
    auto* codes = static_cast<std::int32_t*>(
        mem_alloc(count * static_cast<std::int32_t>(sizeof(std::int32_t))));
    // On an empty list the old arrays can be null, which memcpy must not be given even for zero
    // bytes.
    if (list->count > 0) {
        std::memcpy(names, list->names, sizeof(char*) * static_cast<std::size_t>(list->count));
        std::memcpy(codes, list->codes,
                    sizeof(std::int32_t) * static_cast<std::size_t>(list->count));
    }
    // The list owns this copy until archive_result_clear frees it.
    names[list->count] = mem_strdup(text);
    codes[list->count] = code;
    // Only the old arrays go; the name strings live on through the pointers copied into the new
    // one.
    mem_free(list->names);
    mem_free(list->codes);
    list->names = names;
    list->codes = codes;
    list->count = count;
    // A severe code fails the restore at once, whatever the policy setting.
    if (listed(code, ARCHIVE_SEVERE_CODES, std::size(ARCHIVE_SEVERE_CODES))) list->failed = 1;
}

// Logs even a pair that the list already holds. The translated name serves the log line only; the
// list gets the name as passed.
void archive_result_record(const char* name, message_code code, archive_result_list* list) {
    char* shown = file_name_translate(0, name);
    const char* text = message_text_for_code(code);
    msg_printf("%s: code %d%s%s\n", shown != nullptr ? shown : "", code,
               text != nullptr ? ", " : "", text != nullptr ? text : "");
    mem_free(shown);
    archive_result_add(name, code, list);
}

// Unless the policy is 1, any noted outcome fails the restore, even a duplicate pair. Under policy
// 1 a severe code still does, through archive_result_add.
void archive_result_note(const char* name, message_code code, archive_result_list* list) {
    archive_result_add(name, code, list);
    if (setting_word(RESULT_POLICY_SETTING) != 1) list->failed = 1;
}

// Only ever raises the flag. With policy 0, one code outside the tolerated list is enough; 640001
// is skipped while its setting is 0, and otherwise judged like the rest.
void archive_result_finish(archive_result_list* list) {
    if (list->failed != 0 || setting_word(RESULT_POLICY_SETTING) == 1) return;
    const bool count_640001 = setting_word(RESULT_640001_SETTING) != 0;
    for (std::int32_t at = 0; at < list->count; ++at) {
        const message_code code = list->codes[at];
        if (code == 640001 && !count_640001) continue;
        if (!listed(code, ARCHIVE_TOLERATED_CODES, std::size(ARCHIVE_TOLERATED_CODES))) {
            list->failed = 1;
            return;
        }
    }
}

void archive_result_merge(archive_result_list* target, const archive_result_list* source) {
    for (std::int32_t at = 0; at < source->count; ++at)
        archive_result_add(source->names[at], source->codes[at], target);
    // The flag is carried over separately because archive_result_note and archive_result_finish
    // can set it for codes that are not severe.
    if (source->failed != 0) target->failed = 1;
}

void archive_result_free(archive_result_list* list, std::int32_t) {
    archive_result_clear(list);
}

// Gives the earliest code added, or 0 for an empty list.
message_code archive_result_first_code(const archive_result_list* list) {
    return list->count > 0 ? list->codes[0] : 0;
}
