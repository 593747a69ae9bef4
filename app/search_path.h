// The search path: an ordered list of directories along which files are looked up by bare name,
// each searched alone or with all of its subdirectories. The list is a root of the object store
// (its changes follow the write barrier and the journal); finding a file looks in the directories
// directly, or, while the search is active, through a cache of their listings. The session's
// settings file (settings_file.h) keeps the path with the session options, read at start-up and
// written key by key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

// An entry text ending in the suffix (and longer than it) searches the subdirectories too; the
// default word stands for the file layer's default directory.
constexpr const char* SEARCH_SUBDIRECTORY_SUFFIX = "/**";
constexpr std::int32_t SEARCH_SUFFIX_CHARS = 3;
constexpr const char* SEARCH_DEFAULT_WORD = "DEFAULT";
constexpr std::int32_t SEARCH_ENTRY_LIMIT = 132;
constexpr std::int32_t SEARCH_CACHE_BUCKETS = 512;
constexpr std::int32_t SEARCH_OPEN_LEVELS = 20;
// The listings cached are of the files of at least five characters with one of these endings.
constexpr const char* SEARCH_CACHED_ENDING_A = ".mdl";
constexpr const char* SEARCH_CACHED_ENDING_B = ".MDL";

// The error callback: told the status of a directory that cannot be read and the directory;
// answers 0 to end the search. The message routine shows a refused entry text.
using search_error_callback_fn = std::int32_t (*)(std::int32_t status, const char* directory,
                                                  void* user);
using search_message_fn = void (*)(const char* text);
// A walk's routine, given each subdirectory's full name: nonzero descends into it.
using search_walk_fn = std::int32_t (*)(const char* directory, void* user);

// Starts the module once: the list made a root of the store, the settings loaded, the default
// error callback installed and the module's messages registered. Without it (as in a batch run,
// which has no settings file) the list is made empty on first use.
void init_module_850000();
// The bucket of a text: h = h * 27 + the character as a signed byte, modulo 512, never negative.
std::int32_t search_cache_hash(const char* text);

// Entries. The add routines check the text first (search_path_entry_check): a refused text adds
// nothing and answers false.
bool search_path_entry_check(const char* text, std::string* name_out, std::uint8_t* flag_out);
bool search_path_add_first(const char* text);
bool search_path_add_last(const char* text);
bool search_path_add_before(const char* text, const char* existing);
void search_path_node_first(const char* directory, std::uint8_t flag);
void search_path_node_last(const char* directory, std::uint8_t flag);
// Before the first entry of the existing name (SEARCH_NO_SUCH_ENTRY when none has it; an empty
// list takes the entry as its only one).
void search_path_node_before(const char* directory, std::uint8_t flag, const char* existing);
// Removes the entry named by the text less its suffix (SEARCH_NO_SUCH_ENTRY when none).
void search_path_remove(const char* text);
void search_path_node_remove(const char* name);
void search_path_clear();
persistent_object* search_path_next(const persistent_object* entry);  // null: the first
const char* search_path_entry_name(const persistent_object* entry);
std::uint8_t search_path_entry_flag(const persistent_object* entry);
persistent_object* search_path_find_entry(const char* name);
std::int32_t search_path_get(std::vector<std::string>* texts, std::vector<std::uint8_t>* flags);
// Clears the path and appends the accepted texts with their flags: 0, SEARCH_DIRECTORY_UNLISTED
// when a text was refused, or SEARCH_FIRST_REFUSED when only the first was (so far).
std::int32_t search_path_set(std::int32_t count, const char* const* texts,
                             const std::uint8_t* flags);
void search_path_error_callback_set(search_error_callback_fn callback, void* user);
void search_path_message_hook_set(search_message_fn hook);
// The default error callback: prints the directory and the status; the search goes on.
std::int32_t search_path_error_default(std::int32_t status, const char* directory, void* user);

// The search's switch: answers the state before; a change releases the cache.
std::uint8_t module850_active_set(std::int32_t on);
// The first readable file of the name along the path: a new text (mem_free) or null.
char* search_path_find_file(const char* file_name);

// Directories: every directory of the path (subdirectories of flagged entries included) to the
// routine; the subdirectories of one, depth first (1 at the end, 0 when the routine ended it);
// every directory as a new array of new texts; the subdirectories of one.
void search_path_for_each_directory(search_walk_fn routine, void* user);
std::int32_t directory_walk_subdirectories(const char* directory, search_walk_fn routine,
                                           void* user);
char** search_path_directories_all(std::int32_t* count_out);
std::int32_t directory_subdirectories(const char* directory, std::vector<std::string>* out);
