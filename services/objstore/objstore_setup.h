// Classes that the store defines for the session records of the entity database: the session
// context, the working sets and the attachment table. Each set-up routine may be called any
// number of times; after it the classes exist and object_create makes them. Words are numbered
// in the order of the records' fields; links are references (WORD_REF), so deleting a record
// deletes nothing else, except the working set's index set, which the set owns.
// Included through services/objstore/objstore.h.
#pragma once

#include <cstdint>

#include "services/objstore/objstore_attr.h"

// Session context: current, second, third, requested, second requested, context flag.
class_id session_context_class();  // CLASS_NONE until session_class_init
constexpr std::int32_t SESSION_CONTEXT_WORDS = 6;
void session_class_init();
// The session context was made: the store keeps it as the session's context object.
void session_created_notify(persistent_object* context);
persistent_object* session_context_object();  // null until notified

// Working sets. Store: sets 0-2 (words 0-2), current set (3). Set: index (0, owned), first (1),
// last (2), cursor (3). Member: next (0), previous (1), flag bits (2), tag (3), user word (4).
// CLASS_NONE until working_sets_class_init.
class_id working_set_store_class();
class_id working_set_class();
class_id set_member_class();
void working_sets_class_init();

// Attachments. Table: the bucket array under attachment_buckets_key (word 0), bucket count (1),
// mask (2), count (3), grow count (4). Bucket: chain next (0), nodes (1), address (2). Node:
// next (0), tag word (1).
// CLASS_NONE and ATTR_KEY_NONE until attachment_class_init.
class_id attachment_table_class();
class_id attachment_bucket_class();
class_id attachment_node_class();
attr_key attachment_buckets_key();
void attachment_class_init();
// The set and map classes are built in; this makes sure the store is started.
void store_sets_init();
// The store's start-up point of class module 30 of the feature system: the store is started;
// the module defines its classes with class_define.
void class_module_30_prepare();
