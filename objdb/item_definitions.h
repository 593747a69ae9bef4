// Items defined, redefined and renamed by relation texts. Each entry runs the relation parser
// under a guard and, where it changes the model, under a checkpoint, so that a refused text leaves
// the container as it was and answers the code of the container facility that refused it.
// item_define and item_redefine are declared with the references (container_references.h).
#pragma once

#include <cstdint>

#include "model/nodes/expressions.h"
#include "runtime/msgcode.h"

struct persistent_object;

// What the statement of a definition text does with the item it names.
constexpr std::int32_t ITEM_DEFINE_NEW = 1;        // a new item; a text without a name is refused
constexpr std::int32_t ITEM_DEFINE_OR_NAME = 2;    // a new item; a text without a name gets one
constexpr std::int32_t ITEM_DEFINE_KEEP_USED = 5;  // the names the old definition uses are kept
constexpr std::int32_t ITEM_DEFINE_UPDATE = 6;     // the named item takes the new value and uses
constexpr std::int32_t ITEM_DEFINE_REMOVE = 4;     // the named item lets go of the items it uses
constexpr std::int32_t ITEM_DEFINE_REREGISTER = 7;  // the named item's uses registered again
constexpr std::int32_t ITEM_DEFINE_RELEASE = 8;     // the named item lets go, keeping marked items
constexpr std::int32_t ITEM_DEFINE_NAMES = 11;      // nothing is made: the used names are listed

// Defines the statement of the text in the container: 0 with the new item, or the code that
// refused it. With the checkpoint flag a refused text leaves the container as it was.
[[nodiscard]] message_code item_define_ex(std::uint32_t container_id, const char* text,
                                          persistent_object** item_out, std::int32_t mode,
                                          std::int32_t checkpoint);
// As item_define, but a text without a name gets a generated one, and the new item is marked
// (removed again with the marked items).
[[nodiscard]] message_code item_find_for_update(std::uint32_t container_id, const char* text,
                                                persistent_object** item_out);
// The handle forms of item_define and item_find_for_update: the new item's handle (0 on a code).
[[nodiscard]] message_code item_define_handle(std::uint32_t container_id, const char* text,
                                              std::uint32_t* handle_out);
[[nodiscard]] message_code item_find_for_update_handle(std::uint32_t container_id, const char* text,
                                                       std::uint32_t* handle_out);
// The uses that the item's text names registered again (a refusal becomes a note on the item; a
// name without an item is warned of), or let go of (marked used items kept). 0, or the code of
// the container facility that stopped the text.
[[nodiscard]] message_code item_uses_register(persistent_object* item);
[[nodiscard]] message_code item_uses_release(persistent_object* item);

// The containers marked for an update: their names as new texts (mem_free each and the array;
// null names_out: only counted), the marks of containers now loaded dropped first. The count.
std::int32_t pending_updates_list(char*** names_out);
// The marks of containers now loaded dropped: the number of marks left.
std::int32_t pending_updates_purge();
// 1 while the container of the id is marked for an update and not loaded, else 0.
std::uint8_t container_pending_update(std::uint32_t container_id);

// Gives the item a new name, in its container's item set and in every text that uses it: 0, or
// ITEM_NAME_TAKEN, ITEM_NAME_NOT_PLAIN, ITEM_QUALIFIED_RENAME or the code of a text too long.
[[nodiscard]] message_code item_rename(persistent_object* item, const char* new_name);
// Whether the item may go: 0; ITEM_HELD while it is driven or queued for removal; ITEM_IN_USE
// while other objects use it. A marked item that only references use is let go by them first (0).
[[nodiscard]] message_code item_in_use_check(persistent_object* item);

// item_remove (objdb.h) answers 0, or the code of item_in_use_check (the item's name kept as the
// error text), or the code of releasing what its text uses.
// item_remove by address: the code is stored too.
void item_remove_ref(const std::uint32_t* handle, std::int32_t* code_out);
// Removes the item; when it cannot go, it lets go of what its text uses and keeps its value as its
// text instead. The code of the removal.
std::int32_t item_remove_or_freeze(std::int32_t ignored, persistent_object* item);
// Removes the marked and value items of the array (null slots are skipped; with dedupe a repeated
// item counts once); an item removed gets a null slot, one still used keeps it. 0 or the first
// code other than ITEM_IN_USE and ITEM_HELD, after which nothing more is removed.
std::int32_t items_remove(persistent_object** items, std::int32_t count, std::int32_t dedupe);
// The objects that use the container's item of the name, as a new array (mem_free): the users
// that are not references first, then the users of each reference that uses it. 0, or
// RELATION_NO_SUCH_ITEM with the name kept as the error text.
[[nodiscard]] message_code item_users(std::uint32_t container_id, const char* name,
                                      std::int32_t* count_out, persistent_object*** objects_out);
// The names the text uses in the container, newest first (a qualified name as written with its
// container), as a new array of new texts (mem_free each and the array; null when none). 0, or
// the code that stopped the text (RELATION_NO_SUCH_ITEM for a name without an item).
[[nodiscard]] message_code item_text_names(std::uint32_t container_id, const char* text,
                                           std::int32_t* count_out, char*** names_out);
// The same with the given lookup of the names (the parser's name callback, handed the parse's
// own context).
[[nodiscard]] message_code item_text_names_ex(persistent_object* record, const char* text,
                                              relation_name_fn lookup, std::int32_t* count_out,
                                              char*** names_out);
// The same, a name without an item listed all the same.
[[nodiscard]] message_code item_text_names_lenient(persistent_object* record, const char* text,
                                                   std::int32_t* count_out, char*** names_out);
