// The texts of the model files' message codes, so that a model that cannot be opened or saved is
// reported with what went wrong rather than with a bare number. Facility 641000 holds the
// archive's own codes; the block from 640000 holds 640000 minus a file-layer status, whose text
// is the file layer's own unless a model file needs a more telling one.
#include "archive/action_lists.h"
#include "archive/binfile.h"
#include "runtime/fileunit.h"
#include "runtime/message_codes.h"
#include "runtime/msgcode.h"

namespace {

// Ties three blocks of message codes to their texts: the archive's own, the file statuses met on a
// model file, and those of action lists. One registration call hands each block to the message
// layer as a start, a size, a lookup function and a table; the texts are found later, by code,
// through that function. Two blocks use the plain table lookup, while file statuses go through a
// function that falls back on the file layer's text. The tables are constants with static storage,
// so the registered pointers stay good for the whole run.
constexpr std::int32_t BLOCK_SIZE = 1000;

// No row count is passed along with a table, so the closing row with code 0 and a null text is
// what marks its end; new rows go before it. Codes may have gaps: 641005, for instance, has no row
// and so gets no text from here.
constexpr message_table archive_texts[] = {
    {641000, "The file is not a model file"},
    {641001, "The model file is damaged: a header or directory value is out of range"},
    {641002, "The file is not a model file: its length word or format tag is wrong"},
    {641003, "The model file was written by a newer version of the system"},
    {641004, "The model file is damaged: its version record is wrong"},
    {641008, "The model file is damaged: a section of an unknown kind"},
    {641011, "The model could not be restored: the session checkpoint failed"},
    {641014, "A model of that name is already loaded from another file"},
    {641015, "Nothing was restored from the model file"},
    {641016, "A referenced model file was not found"},
    {641017, "The model file is too old to be read in the other byte order"},
    {641018, "The entity or record is not that of a model"},
    {641020, "The model has no name to be saved under"},
    {641024, "The model file's stored records are of a version that cannot be read"},
    {641025, "The model file's version needs an upgrade of the model"},
    {641026, "The search setting for referenced model files is wrong"},
    {641027, "The model file's owners refer to each other in a cycle"},
    {641032, "The model file holds another model than the expected one"},
    {641033, "The owner of the referenced model has no stored directory"},
    {641034, "A referenced model was renamed"},
    {641035, "The model file is of version 15, which cannot be read"},
    {641043, "The model file is damaged: a value of its old header is wrong"},
    {641044, "A referenced model file was not found"},
    {641045, "The entity belongs to no occurrence and no model"},
    {641047, "A referenced object could not be found after the restore"},
    {641055, "The model file was damaged by a transfer in text mode"},
    {641056, "The name is that of another loaded model"},
    {641057, "The model's last save failed"},
    {641058, "The model was already partly loaded"},
    {641059, "The model file was changed on disk since it was loaded"},
    {641062, "The model file's stored records could not be converted"},
    {641063, "The model could not be saved"},
    {641064, "No model was modified: nothing to save"},
    {641065, "The name of a referenced model changed"},
    {641070, "The name of a referenced model differs from the stored one"},
    {641073, "A referenced model could not be restored"},
    {641076, "The model file is of version 23, which cannot be read"},
    {641080, "The entity does not belong to the model"},
    {0, nullptr},
};

// Statuses whose file-layer text would mislead when the file is a model file.
constexpr message_table file_status_texts[] = {
    {FILE_STATUS_BASE + 10, "The model cannot be written in the format it was read from"},
    {FILE_STATUS_BASE + 23, "The model file ends early (end of file)"},
    {FILE_STATUS_BASE + 38,
     "The file is not a model file: it has no file label, or a malformed one"},
    {FILE_STATUS_BASE + 120, "The model's data could not be written"},
    {0, nullptr},
};

// These codes have to lie in the block registered from ACTION_LIST_FACILITY below, as a row
// outside it would not be reached through that range.
constexpr message_table action_list_texts[] = {
    {ACTION_LIST_NONE, "No action list was given to run"},
    {ACTION_KIND_UNKNOWN, "The action text names no action"},
    {ACTION_RESULT_IN_GROUP, "The rule's result is in the current group already"},
    {0, nullptr},
};

// Has the same parameters as message_table_lookup, so either can be registered for a range; the
// untyped table is the one given at registration.
const char* file_status_text(message_code code, const void* table) {
    // The model file's own wording goes first: status -38 arrives as FILE_STATUS_BASE + 38 and is
    // answered from the table. A null result means only that no row matches.
    if (const char* text = message_table_lookup(code, table)) return text;
    // Moves the code to the same offset in the file layer's block: FILE_STATUS_BASE + 5, which has
    // no row, is looked up as FILE_LAYER_FACILITY + 5.
    return message_text_for_code(FILE_LAYER_FACILITY + (code - FILE_STATUS_BASE));
}

struct ArchiveMessagesState {
    bool registered = false;
};

}  // namespace

// Constant initialization sets the flag before any dynamic initializer runs, so registration may
// be called even from another file's static initializer.
static constinit ArchiveMessagesState archive_messages_state;

// May be called repeatedly: the first call registers all three ranges, later ones return at once,
// and nothing here clears the flag.
void archive_messages_register() {
    if (archive_messages_state.registered) return;
    archive_messages_state.registered = true;
    message_range_register(ARCHIVE_NOT_MODEL_FILE, BLOCK_SIZE, message_table_lookup, archive_texts);
    // The one range with its own lookup function, since its table holds just the exceptions to the
    // file layer's texts.
    message_range_register(FILE_STATUS_BASE, BLOCK_SIZE, file_status_text, file_status_texts);
    message_range_register(ACTION_LIST_FACILITY, BLOCK_SIZE, message_table_lookup,
                           action_list_texts);
}
