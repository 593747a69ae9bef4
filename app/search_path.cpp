// The search path of the session: its list of directory entries (stored objects: the list a root
// of the store, each entry its name, its subdirectory flag and the next entry), the checks of
// entry texts, finding a file along the path directly or through the cache of listings, and the
// depth-first walk of subdirectories with at most SEARCH_OPEN_LEVELS open at once. Directories are
// read through the system's directory streams, their entries in byte order of their names so that
// every run looks in the same order.
#include "app/search_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "app/app.h"
#include "app/settings_file.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/msgcode.h"
#include "services/system/file_layer.h"

namespace {

// A directory's cached listing: the file names in buckets by search_cache_hash.
struct CachedDirectory {
    // The directory's text exactly as the path or the walk gave it. It is both the key that keeps
    // a directory from being cached twice and the prefix for building full file names.
    std::string name;
    std::array<std::vector<std::string>, SEARCH_CACHE_BUCKETS> buckets;
};

// One instance holds everything the module keeps between calls. The class and attribute keys mean
// nothing until search_classes_define has run, and every way of making an entry passes through
// search_list, which runs it first.
struct SearchPathState {
    bool initialised = false;
    class_id list_class = CLASS_NONE;
    class_id entry_class = CLASS_NONE;
    attr_key list_head = ATTR_KEY_NONE;   // list: the first entry
    attr_key entry_name = ATTR_KEY_NONE;  // entry: the directory's name
    attr_key entry_flag = ATTR_KEY_NONE;  // entry: 1 to search the subdirectories too
    attr_key entry_next = ATTR_KEY_NONE;  // entry: the next entry
    persistent_object* list = nullptr;    // the store root of the path
    search_error_callback_fn error_callback = search_path_error_default;
    void* error_user = nullptr;
    search_message_fn message_hook = nullptr;
    bool active = false;  // files are found through the cache
    // The first entry whose directories are not yet in the cache; null when none is left to list.
    // It points into the stored list, so whatever deletes entries must move it on first.
    persistent_object* next_uncached = nullptr;
    // Stays null after activation until the first search needs it; cache_release sets it back to
    // null.
    std::vector<CachedDirectory>* cache = nullptr;  // while active
};
constinit SearchPathState search_path;

constexpr message_table search_path_texts[] = {
    {SEARCH_NO_DEFAULT_DIRECTORY, "The default directory of the search path is empty"},
    {SEARCH_NO_SUCH_ENTRY, "The search path has no entry of that name"},
    {SEARCH_DIRECTORY_UNLISTED, "A directory of the search path cannot be listed"},
    {SEARCH_TOO_DEEP, "The subdirectories of the search path lie too deep"},
    {SEARCH_FIRST_REFUSED, "The first directory of the search path was refused"},
    {0, nullptr},
};
constexpr std::int32_t SEARCH_MESSAGE_BLOCK = 5000;

// The list's class serves as the mark that the definitions are done, so later calls return at
// once. Both classes must exist before the attributes, because the first and next references name
// the entry class as their target.
void search_classes_define() {
    SearchPathState& s = search_path;
    if (s.list_class != CLASS_NONE) return;
    s.list_class = class_define("search path", CLASS_NONE, 0);
    s.entry_class = class_define("search path entry", CLASS_NONE, 0);
    s.list_head =
        attr_define(s.list_class, "search path first", ATTR_OBJECT, ATTR_SCALAR, s.entry_class, 0);
    s.entry_name =
        attr_define(s.entry_class, "search path name", ATTR_TEXT, ATTR_SCALAR, CLASS_NONE, 0);
    s.entry_flag =
        attr_define(s.entry_class, "search path flag", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    s.entry_next =
        attr_define(s.entry_class, "search path next", ATTR_OBJECT, ATTR_SCALAR, s.entry_class, 0);
}

// The list, made when the path is first changed (without the settings, which only the module's
// start-up loads).
persistent_object* search_list() {
    SearchPathState& s = search_path;
    // A list that exists already is returned untouched, so the object, its root and the message
    // range are each set up once.
    if (s.list != nullptr) return s.list;
    search_classes_define();
    s.list = object_create(s.list_class);
    object_make_root(s.list, nullptr);
    message_range_register(SEARCH_PATH_FACILITY, SEARCH_MESSAGE_BLOCK, message_table_lookup,
                           search_path_texts);
    return s.list;
}

persistent_object* entry_next_of(const persistent_object* entry) {
    return attr_object_get(entry, search_path.entry_next);
}

void message_show(const char* text) {
    if (search_path.message_hook != nullptr) search_path.message_hook(text);
}

// The status of a directory that cannot be opened for listing: the file layer's for a missing
// one, its system error otherwise; 0 when it can be.
std::int32_t directory_status(const std::string& directory) {
    // Opening the directory is the test itself, so a directory that exists but may not be read is
    // refused as well. The answer holds only for this moment and callers ask again when they need
    // it.
    DIR* stream = ::opendir(directory.c_str());
    if (stream != nullptr) {
        ::closedir(stream);
        return 0;
    }
    // A path that leads to a plain file gives ENOTDIR and counts as not found, like a missing one.
    // A directory without read permission gives EACCES and so FILE_OS_ERROR.
    return errno == ENOENT || errno == ENOTDIR ? FILE_NOT_FOUND : FILE_OS_ERROR;
}

// The entries of a directory (files and subdirectories apart), each list in byte order; false
// when it cannot be listed.
bool directory_entries(const std::string& directory, std::vector<std::string>* files,
                       std::vector<std::string>* subdirectories) {
    DIR* stream = ::opendir(directory.c_str());
    if (stream == nullptr) return false;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        // Without this skip the walk would go down into the directory itself and back up into its
        // parent.
        if (name == "." || name == "..") continue;
        struct stat info {};
        // stat follows symbolic links, so a link to a directory is listed as a directory. An entry
        // that cannot be examined, such as a link whose target is gone, is left out and the
        // listing goes on.
        if (::stat((directory + "/" + name).c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            if (subdirectories != nullptr) subdirectories->push_back(name);
        } else if (files != nullptr) {
            // Whatever is not a directory lands here, devices and pipes included; readable_file
            // later keeps only regular files.
            files->push_back(name);
        }
    }
    ::closedir(stream);
    // The system returns entries in no fixed order. Byte order puts capitals first: "B" comes
    // before "a".
    if (files != nullptr) std::sort(files->begin(), files->end());
    if (subdirectories != nullptr) std::sort(subdirectories->begin(), subdirectories->end());
    return true;
}

// The joined name when it names a readable file, else "".
std::string readable_file(const std::string& directory, const char* file_name) {
    const std::string joined = directory + "/" + file_name;
    struct stat info {};
    // A directory or device that happens to bear the wanted name is passed over, so the search
    // goes on to the next directory.
    if (::stat(joined.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    return ::access(joined.c_str(), R_OK) == 0 ? joined : std::string();
}

// Asks the error callback about a directory that cannot be read: false ends the search.
bool search_goes_on(const std::string& directory) {
    // True has two meanings here: the directory is readable, or it is not and the callback chose
    // to continue. Callers therefore test directory_status again before they use the directory.
    const std::int32_t status = directory_status(directory);
    if (status == 0) return true;
    return search_path.error_callback(status, directory.c_str(), search_path.error_user) != 0;
}

// Here before_this is the entry that will follow the new one, and after is the entry the new one
// will follow. To put X between A and B, before_this is B and after is A: X's next becomes B, then
// A's next becomes X.
void entry_link(persistent_object* entry, persistent_object* before_this,
                persistent_object* after) {
    persistent_object* list = search_list();
    // The new entry takes hold of the rest of the list before anything points to it, so the tail
    // stays reachable at every step.
    attr_object_set(entry, search_path.entry_next, before_this);
    if (after == nullptr)
        attr_object_set(list, search_path.list_head, entry);
    else
        attr_object_set(after, search_path.entry_next, entry);
}

// Makes an entry that belongs to the list but is not yet linked into it; entry_link must follow,
// or walking the path will never reach it.
persistent_object* entry_make(const char* directory, std::uint8_t flag) {
    persistent_object* list = search_list();  // defines the classes on first use
    persistent_object* entry = object_create(search_path.entry_class);
    object_owner_set(entry, list);
    attr_string_set(entry, search_path.entry_name, directory);
    attr_int_set(entry, search_path.entry_flag, flag);
    return entry;
}

// The entry before the first of that name (null for the first entry), and that entry.
persistent_object* entry_named(const char* name, persistent_object** before_out) {
    persistent_object* before = nullptr;
    for (persistent_object* entry = search_path_next(nullptr); entry != nullptr;
         entry = search_path_next(entry)) {
        // Names are compared byte by byte, without regard to case folding, links or a trailing
        // slash. before_out is written only when an entry is found.
        if (std::strcmp(search_path_entry_name(entry), name) == 0) {
            if (before_out != nullptr) *before_out = before;
            return entry;
        }
        before = entry;
    }
    return nullptr;
}

// Does the walk for one directory: gives each subdirectory to the routine and descends where it
// answers nonzero; depth counts the open levels, this directory's included. 0 when the routine
// ended the walk.
std::int32_t walk_level(const std::string& directory, search_walk_fn routine, void* user,
                        std::int32_t depth) {
    // The names are read in full and the stream closed before any descent, so recursion holds
    // lists of names but no open directory.
    std::vector<std::string> subdirectories;
    if (!directory_entries(directory, nullptr, &subdirectories))
        report_error_code(__FILE__, __LINE__, SEARCH_DIRECTORY_UNLISTED, "%s", directory.c_str());
    for (const std::string& name : subdirectories) {
        const std::string full = directory + "/" + name;
        // A zero answer stops the whole walk and not just this branch, since each level above
        // hands the 0 on.
        if (routine(full.c_str(), user) == 0) return 0;
        // The start directory is level 1, so a chain of 19 nested subdirectories is walked to its
        // end. A twentieth is still given to the routine and then reported as too deep. The limit
        // also ends a descent through a link that leads back to a directory above it.
        if (depth >= SEARCH_OPEN_LEVELS)
            report_error_code(__FILE__, __LINE__, SEARCH_TOO_DEEP, "%d", SEARCH_OPEN_LEVELS);
        if (walk_level(full, routine, user, depth + 1) == 0) return 0;
    }
    return 1;
}

// ---- The cache of listings ----------------------------------------------------------------------

bool cached_ending(const std::string& name) {
    // At least one character must stand before the ending: "a.mdl" qualifies, ".mdl" alone does
    // not. The case must match one of the two endings, so "a.Mdl" is not cached.
    if (name.size() < 5) return false;
    const std::string ending = name.substr(name.size() - 4);
    return ending == SEARCH_CACHED_ENDING_A || ending == SEARCH_CACHED_ENDING_B;
}

// Lists one directory into the cache. The returned pointer stays good only until the next
// directory is added, because the vector may then move its elements; find_cached uses it just as a
// yes or no.
CachedDirectory* cache_add_directory(const std::string& directory) {
    std::vector<CachedDirectory>& cache = *search_path.cache;
    for (CachedDirectory& cached : cache)
        if (cached.name == directory) return nullptr;  // cached already
    std::vector<std::string> files;
    // The listing is read before the cache grows, so a directory that fails to list leaves no
    // empty record behind that would pass for a cached one.
    if (!directory_entries(directory, &files, nullptr))
        report_error_code(__FILE__, __LINE__, SEARCH_DIRECTORY_UNLISTED, "%s", directory.c_str());
    cache.emplace_back();
    cache.back().name = directory;
    for (const std::string& file : files)
        if (cached_ending(file))
            cache.back()
                .buckets[static_cast<std::size_t>(search_cache_hash(file.c_str()))]
                .push_back(file);
    return &cache.back();
}

// Only the one bucket the name hashes to is compared. A hit is checked again on disk, so a file
// deleted since the listing is not returned; one created since then stays unseen until the cache
// is released and rebuilt.
std::string cached_lookup(const CachedDirectory& cached, const char* file_name) {
    const auto& bucket = cached.buckets[static_cast<std::size_t>(search_cache_hash(file_name))];
    if (std::find(bucket.begin(), bucket.end(), file_name) == bucket.end()) return {};
    return readable_file(cached.name, file_name);
}

void cache_release() {
    delete search_path.cache;
    search_path.cache = nullptr;
}

std::int32_t collect_directory(const char* directory, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(directory);
    return 1;
}

// The directories of one entry: its own, then its subdirectories for a flagged one.
std::vector<std::string> entry_directories(const persistent_object* entry) {
    std::vector<std::string> directories{search_path_entry_name(entry)};
    // The vector grows while the walk runs, which may move its first text. That does no harm,
    // because the walk copies the start directory into a string of its own before the first call
    // of collect_directory.
    if (search_path_entry_flag(entry) != 0)
        (void)directory_walk_subdirectories(directories[0].c_str(), collect_directory,
                                            &directories);
    return directories;
}

// Gives the caller a copy from the runtime's heap, since the string found ends with the search;
// mem_free releases it.
char* found_text(const std::string& found) {
    return found.empty() ? nullptr : mem_strdup(found.c_str());
}

// Looks along the path afresh at each call. The first match wins: entries in path order, and
// within a flagged entry its own directory before its subdirectories.
char* find_direct(const char* file_name) {
    for (persistent_object* entry = search_path_next(nullptr); entry != nullptr;
         entry = search_path_next(entry)) {
        const std::string directory = search_path_entry_name(entry);
        if (!search_goes_on(directory)) return nullptr;
        // This skip must come before entry_directories: for a flagged entry the walk would report
        // SEARCH_DIRECTORY_UNLISTED as an error instead of letting the search continue.
        if (directory_status(directory) != 0) continue;
        for (const std::string& each : entry_directories(entry))
            if (std::string found = readable_file(each, file_name); !found.empty())
                return found_text(found);
    }
    return nullptr;
}

// Fills the cache only as far as a search needs. Listings already held are tried first, then
// further entries are listed one at a time until the file turns up, and the next search resumes
// from there. Only names with the cached endings can be found this way.
char* find_cached(const char* file_name) {
    if (search_path.cache == nullptr) search_path.cache = new std::vector<CachedDirectory>;
    for (const CachedDirectory& cached : *search_path.cache)
        if (std::string found = cached_lookup(cached, file_name); !found.empty())
            return found_text(found);
    while (search_path.next_uncached != nullptr) {
        persistent_object* entry = search_path.next_uncached;
        // The cursor moves on before the directory is tested, so an entry that is unreadable, or
        // on which the callback ended the search, is not asked about again while this cache lasts.
        search_path.next_uncached = entry_next_of(entry);
        const std::string directory = search_path_entry_name(entry);
        if (!search_goes_on(directory)) return nullptr;
        if (directory_status(directory) != 0) continue;
        // Holds names and not pointers, because each directory added may move the cached records.
        // Directories cached earlier are left out, having been searched already in the loop at the
        // top.
        std::vector<std::string> added;
        for (const std::string& each : entry_directories(entry))
            if (cache_add_directory(each) != nullptr) added.push_back(each);
        for (const std::string& each : added)
            for (const CachedDirectory& cached : *search_path.cache)
                if (cached.name == each)
                    if (std::string found = cached_lookup(cached, file_name); !found.empty())
                        return found_text(found);
    }
    return nullptr;
}

// The default directory of the file layer: the current directory.
std::string default_directory() {
    char buffer[FILE_PATH_MAX + 1];
    // Fails also when the current directory's path does not fit the buffer; the empty result is
    // what search_path_entry_check tests for.
    if (::getcwd(buffer, sizeof buffer) == nullptr) return {};
    return buffer;
}

}  // namespace

void init_module_850000() {
    SearchPathState& s = search_path;
    if (s.initialised) return;
    // Set before the settings are loaded, so a call that comes back here during the loading
    // returns at once.
    s.initialised = true;
    (void)search_list();
    session_settings_load();
    s.error_callback = search_path_error_default;
    s.error_user = nullptr;
}

// The remainder is taken at each character, so h stays within 511 either side of zero and the
// product cannot overflow. For "a.mdl" h runs 97, 105, 384, 228, 120, which makes bucket 120.
std::int32_t search_cache_hash(const char* text) {
    std::int32_t h = 0;
    for (const char* c = text; *c != '\0'; ++c)
        h = (h * 27 + static_cast<signed char>(*c)) % SEARCH_CACHE_BUCKETS;
    // Bytes above 127 count as negative and C++ remainders keep the sign: the single byte 0xE9 is
    // -23, which becomes bucket 489.
    return h < 0 ? h + SEARCH_CACHE_BUCKETS : h;
}

// Turns an entry text into a directory name and a flag. The name is written only on acceptance,
// while the flag is already set for any text that is not empty, so callers must not use it after a
// refusal.
bool search_path_entry_check(const char* text, std::string* name_out, std::uint8_t* flag_out) {
    if (text == nullptr || text[0] == '\0') return false;
    std::string name = text;
    *flag_out = 0;
    if (name.size() > static_cast<std::size_t>(SEARCH_SUFFIX_CHARS) &&
        name.compare(name.size() - SEARCH_SUFFIX_CHARS, SEARCH_SUFFIX_CHARS,
                     SEARCH_SUBDIRECTORY_SUFFIX) == 0) {
        name.resize(name.size() - SEARCH_SUFFIX_CHARS);
        *flag_out = 1;
    }
    // Compared after the suffix is gone, so the default word may carry the suffix too. The length
    // limit below then applies to the real directory name.
    if (name == SEARCH_DEFAULT_WORD) {
        name = default_directory();
        if (name.empty())
            report_error_code(__FILE__, __LINE__, SEARCH_NO_DEFAULT_DIRECTORY,
                              "no default directory");
    }
    // The limit counts the name without its suffix: 132 characters are accepted, 133 are refused.
    if (name.size() > static_cast<std::size_t>(SEARCH_ENTRY_LIMIT)) {
        message_show("a directory of the search path has a name too long to keep");
        return false;
    }
    if (const std::int32_t status = directory_status(name); status != 0) {
        const std::string text_shown = "the directory " + name + " cannot be read";
        message_show(text_shown.c_str());
        msg_printf("%s (status %d)\n", text_shown.c_str(), status);
        return false;
    }
    *name_out = name;
    return true;
}

// Checks the entry text and, when it is accepted, hands its name and flag to the insertion.
template <typename Insert>
static bool entry_checked_insert(const char* text, Insert insert) {
    std::string name;
    std::uint8_t flag = 0;
    if (!search_path_entry_check(text, &name, &flag)) return false;
    insert(name.c_str(), flag);
    return true;
}

bool search_path_add_first(const char* text) {
    return entry_checked_insert(text, search_path_node_first);
}

bool search_path_add_last(const char* text) {
    return entry_checked_insert(text, search_path_node_last);
}

bool search_path_add_before(const char* text, const char* existing) {
    // This runs only once the text is accepted, so a refused text answers false even when no entry
    // has the existing name.
    return entry_checked_insert(text, [existing](const char* name, std::uint8_t flag) {
        search_path_node_before(name, flag, existing);
    });
}

void search_path_node_first(const char* directory, std::uint8_t flag) {
    // The two arguments may be evaluated in either order, since entry_make leaves the list's first
    // entry as it was.
    entry_link(entry_make(directory, flag), search_path_next(nullptr), nullptr);
}

// The list keeps no reference to its end, so each append walks all entries. On an empty list last
// stays null and entry_link makes the new entry the first.
void search_path_node_last(const char* directory, std::uint8_t flag) {
    persistent_object* last = nullptr;
    for (persistent_object* entry = search_path_next(nullptr); entry != nullptr;
         entry = search_path_next(entry))
        last = entry;
    entry_link(entry_make(directory, flag), nullptr, last);
}

void search_path_node_before(const char* directory, std::uint8_t flag, const char* existing) {
    if (search_path_next(nullptr) == nullptr) {
        search_path_node_first(directory, flag);
        return;
    }
    persistent_object* before = nullptr;
    // The lookup comes before entry_make, so a name that is not on the path leaves no unlinked
    // entry in the store.
    persistent_object* found = entry_named(existing, &before);
    if (found == nullptr)
        report_error_code(__FILE__, __LINE__, SEARCH_NO_SUCH_ENTRY, "%s", existing);
    entry_link(entry_make(directory, flag), found, before);
}

void search_path_remove(const char* text) {
    std::string name = text != nullptr ? text : "";
    if (name.size() > static_cast<std::size_t>(SEARCH_SUFFIX_CHARS) &&
        name.compare(name.size() - SEARCH_SUFFIX_CHARS, SEARCH_SUFFIX_CHARS,
                     SEARCH_SUBDIRECTORY_SUFFIX) == 0)
        name.resize(name.size() - SEARCH_SUFFIX_CHARS);
    search_path_node_remove(name.c_str());
}

void search_path_node_remove(const char* name) {
    persistent_object* before = nullptr;
    persistent_object* found = entry_named(name, &before);
    // The lines below use the entry without another test, so they rely on this report not
    // returning.
    if (found == nullptr) report_error_code(__FILE__, __LINE__, SEARCH_NO_SUCH_ENTRY, "%s", name);
    persistent_object* after = entry_next_of(found);
    if (before == nullptr)
        attr_object_set(search_list(), search_path.list_head, after);
    else
        attr_object_set(before, search_path.entry_next, after);
    // If the cache was to list this entry next, it goes on with the following one; otherwise the
    // next search would read a deleted object.
    if (search_path.next_uncached == found) search_path.next_uncached = after;
    object_delete(found);
}

void search_path_clear() {
    search_path.next_uncached = nullptr;
    if (search_path.list == nullptr) return;
    persistent_object* entry = search_path_next(nullptr);
    // The list lets go of its first entry before any is deleted, so it never refers to a deleted
    // object.
    attr_object_set(search_list(), search_path.list_head, nullptr);
    while (entry != nullptr) {
        // The next entry must be read before the deletion, as the link is stored in the entry
        // itself.
        persistent_object* next = entry_next_of(entry);
        object_delete(entry);
        entry = next;
    }
    search_path.next_uncached = nullptr;
}

persistent_object* search_path_next(const persistent_object* entry) {
    if (entry != nullptr) return entry_next_of(entry);
    // Reading makes no list: a path never set up is empty without a store object for it.
    return search_path.list != nullptr ? attr_object_get(search_path.list, search_path.list_head)
                                       : nullptr;
}

const char* search_path_entry_name(const persistent_object* entry) {
    const char* name = attr_string_get(entry, search_path.entry_name);
    // A missing name reads as empty, so callers can build strings from the result or compare it
    // without testing for null.
    return name != nullptr ? name : "";
}

std::uint8_t search_path_entry_flag(const persistent_object* entry) {
    return static_cast<std::uint8_t>(attr_int_get(entry, search_path.entry_flag));
}

persistent_object* search_path_find_entry(const char* name) {
    return entry_named(name, nullptr);
}

std::int32_t search_path_get(std::vector<std::string>* texts, std::vector<std::uint8_t>* flags) {
    texts->clear();
    flags->clear();
    for (persistent_object* entry = search_path_next(nullptr); entry != nullptr;
         entry = search_path_next(entry)) {
        texts->push_back(search_path_entry_name(entry));
        flags->push_back(search_path_entry_flag(entry));
    }
    return static_cast<std::int32_t>(texts->size());
}

std::int32_t search_path_set(std::int32_t count, const char* const* texts,
                             const std::uint8_t* flags) {
    // The old path is gone before the first new text is checked, so if all texts are refused the
    // path ends up empty.
    search_path_clear();
    std::int32_t result = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        std::string name;
        std::uint8_t suffix_flag = 0;
        if (search_path_entry_check(texts[k], &name, &suffix_flag)) {
            search_path_node_last(name.c_str(), flags[k]);
        } else {
            result = k == 0 ? SEARCH_FIRST_REFUSED : SEARCH_DIRECTORY_UNLISTED;
            continue;
        }
        if (result == SEARCH_FIRST_REFUSED && k > 0) result = SEARCH_DIRECTORY_UNLISTED;
    }
    return result;
}

void search_path_error_callback_set(search_error_callback_fn callback, void* user) {
    // A null callback brings back the default, so search_goes_on can call it without a test.
    search_path.error_callback = callback != nullptr ? callback : search_path_error_default;
    search_path.error_user = user;
}

void search_path_message_hook_set(search_message_fn hook) {
    search_path.message_hook = hook;
}

std::int32_t search_path_error_default(std::int32_t status, const char* directory, void*) {
    msg_printf("The search path directory %s cannot be read (status %d)\n", directory, status);
    return 1;
}

std::uint8_t module850_active_set(std::int32_t on) {
    const std::uint8_t before = search_path.active ? 1 : 0;
    // Asking for the state already in force changes nothing and keeps the listings; only a real
    // switch drops them.
    if ((on != 0) == search_path.active) return before;
    cache_release();
    search_path.active = on != 0;
    // Listing starts again from the head of the path; no directory is read until the first search.
    if (search_path.active) search_path.next_uncached = search_path_next(nullptr);
    return before;
}

char* search_path_find_file(const char* file_name) {
    if (file_name == nullptr || file_name[0] == '\0') return nullptr;
    return search_path.active ? find_cached(file_name) : find_direct(file_name);
}

// Each entry's directories are gathered before the routine sees them, but the next entry is read
// from the current one afterwards, so the routine must not remove the current entry. An unflagged
// entry is passed on without a check that it exists, while a flagged one that cannot be listed is
// reported as an error.
void search_path_for_each_directory(search_walk_fn routine, void* user) {
    for (persistent_object* entry = search_path_next(nullptr); entry != nullptr;
         entry = search_path_next(entry))
        for (const std::string& each : entry_directories(entry))
            if (routine(each.c_str(), user) == 0) return;
}

std::int32_t directory_walk_subdirectories(const char* directory, search_walk_fn routine,
                                           void* user) {
    return walk_level(directory, routine, user, 1);
}

char** search_path_directories_all(std::int32_t* count_out) {
    std::vector<std::string> all;
    search_path_for_each_directory(collect_directory, &all);
    *count_out = static_cast<std::int32_t>(all.size());
    if (all.empty()) return nullptr;
    // Each text is a separate allocation, so the caller frees every text and then the array.
    auto** texts =
        static_cast<char**>(mem_alloc(static_cast<std::int32_t>(all.size() * sizeof(char*))));
    for (std::size_t k = 0; k < all.size(); ++k) texts[k] = mem_strdup(all[k].c_str());
    return texts;
}

std::int32_t directory_subdirectories(const char* directory, std::vector<std::string>* out) {
    out->clear();
    if (!directory_entries(directory, nullptr, out))
        report_error_code(__FILE__, __LINE__, SEARCH_DIRECTORY_UNLISTED, "%s", directory);
    // Goes one level down only, unlike the walk, and turns the bare names into full ones in place.
    for (std::string& name : *out) name = std::string(directory) + "/" + name;
    return static_cast<std::int32_t>(out->size());
}

// ---- As the model files call it
// ------------------------------------------------------------------

namespace {
// A search of the model files: their callback hears each directory that cannot be read, and the
// search goes on.
struct ModelFileSearch {
    search_path_error_fn on_error;
    void* user;
};
std::int32_t model_file_search_error(std::int32_t status, const char*, void* user) {
    const auto* search = static_cast<const ModelFileSearch*>(user);
    if (search->on_error != nullptr) search->on_error(status, search->user);
    return 1;
}
}  // namespace

// Runs the one-argument search with the model files' callback in place of the session's, then puts
// the session's back.
char* search_path_find_file(const char* base_name, search_path_error_fn on_error, void* user) {
    ModelFileSearch search = {on_error, user};
    const search_error_callback_fn saved_callback = search_path.error_callback;
    void* saved_user = search_path.error_user;
    search_path_error_callback_set(model_file_search_error, &search);
    char* found = nullptr;
    // The guard catches an error raised during the search. Without it the module would keep a
    // pointer to the local search record after this function has ended.
    const bool finished = guard_jump([&] { found = search_path_find_file(base_name); });
    search_path_error_callback_set(saved_callback, saved_user);
    // Passed on only after the callback is restored, so whoever handles the error finds the
    // session's own callback in place.
    if (!finished) error_reraise();
    return found;
}

std::uint8_t search_module_active() {
    return search_path.active ? 1 : 0;
}

std::uint8_t search_module_activate(std::uint8_t on) {
    return module850_active_set(on);
}
