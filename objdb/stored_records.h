// The stored records of models written by older releases: a stream of sections beside the
// model's kernel body that holds its nodes, definitions, expressions, items, lists, texts and
// matrices under ids local to the stream. The conversion reads it from an open file unit in two
// calls (the model part, then the node part) and rebuilds it as objects of the store, with the
// references between them resolved once the whole stream is read.
//
// The stream is outside input: a record shorter than its kind needs, a text without its NUL inside
// the record, a negative count, kind or length, an operator code or relation kind out of range and
// a count larger than the rest of the file could hold are refused with OBJECT_DATA_MISFIT before
// anything past the record is read; a failed read is OBJECT_READ_FAILED. A refused stream leaves
// nothing behind: everything either call made is rolled back and the model is as before.
#pragma once

#include <cstdint>

#include "objdb/object_errors.h"
#include "services/objstore/objstore.h"

// Part kinds of the two calls.
constexpr std::int32_t STORED_PART_MODEL = 3;
constexpr std::int32_t STORED_PART_NODES = 4;

// The stream version up to which its counts and ids are 16-bit integers (32-bit after).
constexpr std::int32_t STORED_SHORT_INTEGERS_LAST_VERSION = 12;
// The count of global values of each part ("G"); the node part of versions up to 10 has one less.
constexpr std::int32_t STORED_MODEL_GLOBALS = 40;
constexpr std::int32_t STORED_NODE_GLOBALS = 7;
constexpr std::int32_t STORED_NODE_GLOBALS_OLD_VERSION = 10;

// Deferred kinds: what a stored id names and how the reference is made once the stream is read.
enum stored_deferred_kind : std::int32_t {
    STORED_PLAIN = 1,            // no reference: the value itself
    STORED_NODE_MARK = 2,        // a converted node
    STORED_KERNEL_TAG = 3,       // kernel index
    STORED_OBJECT = 4,           // object table
    STORED_EXPRESSION = 5,       // expression table
    STORED_HANDLE = 6,           // object table, as a handle
    STORED_EXPRESSION_MARK = 7,  // a converted expression node
    STORED_SLOT_HANDLE = 8,      // object table, as a handle number once the owner allows it
    STORED_MATRIX = 9,           // matrix table: a new placement object
    STORED_MODEL_TEXT = 10,      // text table of the model part
    STORED_NODE_TEXT = 11,       // text table of the node part
    STORED_TAG_LIST = 12,        // a value list of kernel tags
    STORED_HANDLE_LIST = 13,     // a handle list
    STORED_OBJECT_LIST = 14,     // an object list
    STORED_LIST_OF_LISTS = 15,   // an object list of object lists
    STORED_USER_LIST = 16,       // the users of an expression node
    STORED_ARGUMENT_LIST = 17,   // an argument list of expression nodes
};
constexpr std::int32_t STORED_DEFERRED_KIND_LAST = 17;

// The version of the stream to read (the model reader sets it from the file before the calls).
void stored_records_version_set(std::int32_t version);
std::int32_t stored_records_version();

// The model part (part kind 3) into the model record of the handle, then the node part (part
// kind 4) into the model record of the handle, which finishes the conversion. Each runs
// stored_records_convert under a guard; an error that unwinds through them frees the conversion's
// tables, rolls back what the conversion made and is raised again.
void stored_model_convert(std::int32_t body, std::int32_t unit, std::uint32_t model_handle);
void stored_node_convert(std::int32_t body, std::int32_t unit, std::uint32_t model_handle);
// Both parts of the stream of an older model file into the model record of the handle, as the
// model files read it (the kernel data are the body).
void stored_records_convert_old(std::int32_t kernel_data, std::int32_t unit,
                                std::uint32_t model_record);
// One part of the stream from the unit into the target (a model record).
void stored_records_convert(std::int32_t body, std::int32_t unit, std::int32_t part_kind,
                            persistent_object* target);
// The handle of the object converted for a stored id (0 when none), as the kernel attributes
// remapping asks it.
std::uint32_t stored_object_handle_of_id(std::uint32_t stored_id, persistent_object* object,
                                         void* user);
// Frees the tables, deferred references and queued definitions of the conversion; no model is
// pending afterwards.
void stored_conversion_cleanup();

// The handle of the expression node converted for the stored id (0 when none), and the freeing
// of that table.
void stored_expression_lookup(const std::int32_t* stored_id, std::uint32_t* handle_out);
void stored_expression_table_free();

// Sets an attribute of a converted object from stored words: one value (count 0) or count
// elements. The slot is an attribute key of the object's class, or a word number of the object
// (below ATTR_KEY_FIRST). The value type comes from the store; a reference becomes a deferred
// reference of the kind given (made only for a nonzero stored id). A value type the format does
// not know is OBJECT_DATA_MISFIT.
void attribute_set_typed(persistent_object* object, std::int32_t slot, const std::int32_t* values,
                         std::int32_t count, std::int32_t deferred_kind);

// Whether the last node part ended with its model discarded (a definition or handle step that
// failed), and the number of deferred references resolved by it.
struct stored_conversion_report {
    bool discarded;
    std::int32_t resolved;
};
stored_conversion_report stored_conversion_last_report();

// The kernel index of the conversion: the kernel entity that a stored id names. The index is
// built from the body's entities that carry the stored-id attribute; a test or a reader that
// knows the entities enters them itself.
void stored_kernel_index_enter(std::int32_t stored_id, std::int32_t tag);
