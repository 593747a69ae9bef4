// Dollar keywords of an entity: the table of keywords and the text each stands for. The model
// file behind an instance is the container of its loaded target, or else the file that the
// referenced-model search finds for its placement; that search runs under a guard with the
// reference search setting held at the stored directory, put back on every path.
#include "archive/keywords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "access/entity_names.h"
#include "archive/filenames.h"
#include "archive/referenced.h"
#include "archive/restore.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/properties.h"
#include "entitydb/resolve.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/logical.h"
#include "runtime/report.h"
#include "runtime/strmatch.h"
#include "services/objstore/objstore.h"

namespace {

constexpr const char* KEYWORDS[KEYWORD_COUNT] = {"$NAME",      "$FILE",  "$INSTANCE", "$FILE_STEM",
                                                 "$FILE_TYPE", "$LABEL", "$LEVEL",    "$COLOUR",
                                                 "$STYLE",     "$WIDTH"};
constexpr std::int32_t KEYWORD_AT_NAME = 0, KEYWORD_AT_FILE = 1, KEYWORD_AT_INSTANCE = 2,
                       KEYWORD_AT_STEM = 3, KEYWORD_AT_TYPE = 4, KEYWORD_AT_LABEL = 5,
                       KEYWORD_AT_LEVEL = 6, KEYWORD_AT_COLOUR = 7, KEYWORD_AT_STYLE = 8,
                       KEYWORD_AT_WIDTH = 9;
// The texts of the three line styles (translated through the logical names).
constexpr const char* STYLE_TEXTS[3] = {"SOLID", "DASHED", "DOTTED"};

// The answer so far: the text, cut to the limit.
struct Answer {
    std::string text;
    bool found = false;
    void set(const std::string& value) {
        text = value.substr(0, KEYWORD_TEXT_LIMIT);
        found = true;
    }
};

}  // namespace

std::int32_t entity_keyword_index(std::int32_t, const char* text) {
    if (text == nullptr || text[0] != '$') return -1;
    for (std::int32_t k = 0; k < KEYWORD_COUNT; ++k)
        if (str_compare_mapped(text, KEYWORDS[k]) == 0) return k;
    return -1;
}

// The referenced-model search for the instance's placement, with the search setting held at the
// stored directory; an error on the way answers no file. The setting goes back on every path.
static std::string placed_file_searched(std::uint32_t instance) {
    std::int32_t saved = 0;
    const bool registered = setting_lookup(REFERENCE_SEARCH_SETTING, SETTING_INT, 0, &saved) != 0;
    if (registered) {
        const std::int32_t stored = SEARCH_STORED_DIRECTORY;
        (void)setting_set(REFERENCE_SEARCH_SETTING, 0, &stored);
    }
    std::string found;
    archive_result_list list = {};
    (void)guard_jump([&] {
        char* name = referenced_file_locate(handle_container(instance), instance, &list);
        if (name != nullptr) found = name;
        mem_free(name);
    });
    archive_result_clear(&list);
    if (registered) (void)setting_set(REFERENCE_SEARCH_SETTING, 0, &saved);
    return found;
}

// The model file behind an instance, translated (type 2) or as it stands when the translation
// gives nothing; "" for no instance or no file.
static std::string instance_model_file(std::uint32_t tag) {
    if (tag == 0 || is_instance_handle(tag) == 0) return {};
    std::string file;
    if (instance_target_loaded(tag)) {
        if (const char* name = container_name_peek(owner_id_of_owner(tag))) file = name;
    } else {
        const std::uint32_t placement = path_key_of(tag);
        if (placement != 0 && store_handle_is_live(placement)) file = placed_file_searched(tag);
    }
    if (file.empty()) return file;
    char* translated = file_name_translate(2, file.c_str());
    if (translated != nullptr && translated[0] != '\0') file = translated;
    mem_free(translated);
    return file;
}

// The file name without its directory and type, and its type.
static std::string name_part_a(const std::string& file) {
    const std::size_t slash = file.find_last_of('/');
    std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}
static std::string name_part_b(const std::string& file) {
    const std::size_t slash = file.find_last_of('/');
    const std::size_t dot = file.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return file.substr(dot + 1);
}

static std::string entity_own_name(std::uint32_t tag) {
    char buffer[ENTITY_NAME_READ_LIMIT];
    std::int32_t length = 0, found = 0;
    entity_name_get(tag, buffer, &length, &found);
    if (found == 0) return {};
    return std::string(buffer,
                       static_cast<std::size_t>(std::clamp(length, 0, ENTITY_NAME_READ_LIMIT)));
}

// Keywords 6 to 9: texts of the entity's properties, for an entity whose type carries them.
static void property_answer(std::uint32_t tag, std::int32_t k, Answer& answer) {
    if (entity_type_flag(tag) == 0) return;
    entity_properties properties{};
    (void)entity_read_properties(tag, 0, &properties);
    char text[KEYWORD_TEXT_LIMIT + 1];
    switch (k) {
        case KEYWORD_AT_LEVEL:
            std::snprintf(text, sizeof text, "LEVEL %d", properties.level - 1);
            answer.set(text);
            return;
        case KEYWORD_AT_COLOUR:
            std::snprintf(text, sizeof text, "COLOUR %d", properties.first_value - 1);
            answer.set(text);
            return;
        case KEYWORD_AT_STYLE:
            if (properties.value3 < 3)
                answer.set(logical_name_translate(STYLE_TEXTS[properties.value3]));
            return;
        default:
            std::snprintf(text, sizeof text, "%d", properties.second_value);
            answer.set(text);
            return;
    }
}

std::int32_t entity_keyword_text(std::uint32_t tag, const char* keyword, char* output) {
    if (output != nullptr) output[0] = '\0';
    const std::int32_t k = entity_keyword_index(0, keyword);
    if (k == -1) return 0;
    if (tag == 0 || output == nullptr) return 1;
    const std::string file = instance_model_file(tag);
    Answer answer;
    switch (k) {
        case KEYWORD_AT_NAME: {
            const std::string name = entity_own_name(tag);
            if (!name.empty()) answer.set(name);
            break;
        }
        case KEYWORD_AT_FILE:
            if (!file.empty()) answer.set(file);
            break;
        case KEYWORD_AT_INSTANCE:
            if (is_instance_handle(tag) != 0) {
                std::string name = name_of_checked(tag);
                const std::uint32_t placement = path_key_of(tag);
                if (name.empty() && placement != 0 && store_handle_is_live(placement))
                    name = entity_own_name(placement);
                if (!name.empty()) answer.set(name);
            }
            break;
        case KEYWORD_AT_STEM:
        case KEYWORD_AT_TYPE: {
            // An empty part leaves the output empty (its one fixed character is the end).
            const std::string part = k == KEYWORD_AT_STEM ? name_part_a(file) : name_part_b(file);
            if (!part.empty()) answer.set(part);
            break;
        }
        case KEYWORD_AT_LABEL:
            // Instances keep no cached label text in this system: the keyword has no text.
            break;
        default:
            property_answer(tag, k, answer);
            break;
    }
    if (!answer.found) return 0;
    std::memcpy(output, answer.text.data(), answer.text.size());
    output[answer.text.size()] = '\0';
    return 1;
}

void entity_keyword_text_ref(const std::uint32_t* tag, const std::int32_t* keyword_length,
                             const char* keyword, std::int32_t* output_length, char* output,
                             std::int32_t* status) {
    // The two halves of the work buffer: the keyword, then the answer, each terminated.
    char buffer[KEYWORD_BUFFER_BYTES + 2] = {};
    char* key = buffer;
    char* answer = buffer + KEYWORD_TEXT_LIMIT + 1;
    const auto key_length =
        static_cast<std::size_t>(std::clamp(*keyword_length, 0, KEYWORD_TEXT_LIMIT));
    std::memcpy(key, keyword, key_length);
    key[key_length] = '\0';
    *status = entity_keyword_text(*tag, key, answer) == 1 ? 0 : 1;
    if (*output_length <= 0) return;
    const auto length = std::min(std::strlen(answer), static_cast<std::size_t>(*output_length));
    std::memcpy(output, answer, length);
    *output_length = static_cast<std::int32_t>(length);
}

void entity_keyword_is_valid_ref(const std::uint32_t*, const std::int32_t* length,
                                 const char* characters, std::int32_t* flag) {
    char key[KEYWORD_TEXT_LIMIT + 1];
    const auto key_length = static_cast<std::size_t>(std::clamp(*length, 0, KEYWORD_TEXT_LIMIT));
    std::memcpy(key, characters, key_length);
    key[key_length] = '\0';
    *flag = entity_keyword_index(0, key) != -1 ? 1 : 0;
}
