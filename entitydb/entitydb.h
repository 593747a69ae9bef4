// The entity database: entities of the loaded models as objects of the object store, addressed
// by handles and read and written attribute by attribute through attribute key words. This
// header is its door; the parts it includes are:
//   entitydb/records.h   entity records, attribute keys and node kinds, rows, static tables
//   entitydb/handles.h   handle pages and segments, name objects, the journaled handle table
// Errors are raised through report_error_code with the codes of the facilities 590000 (handle
// pages) and 630000 (entity store) and unwind to the innermost guard.
#pragma once

#include "entitydb/handles.h"
#include "entitydb/records.h"

// Working sets of tags (entitydb/worksets.h), the store settings and option words
// (entitydb/settings.h), and attachments of tag words to addresses (entitydb/attachments.h).
#include "entitydb/attachments.h"
#include "entitydb/settings.h"
#include "entitydb/worksets.h"

// Name objects and their name tables (entitydb/names.h), and handle texts: handles written as
// text and found or made again from it (entitydb/handle_text.h).
#include "entitydb/handle_text.h"
#include "entitydb/names.h"

// The defaults tables of containers, the check registrations and reference iterators
// (entitydb/defaults.h), the consistency checks (entitydb/checks.h), the session context with
// its listeners (entitydb/session.h) and the library initialisation (entitydb/init.h).
#include "entitydb/checks.h"
#include "entitydb/defaults.h"
#include "entitydb/init.h"
#include "entitydb/session.h"

// Handle resolution, the entity status word and the type readers (entitydb/resolve.h), and the
// attribute engine: nodes by key, appends, gaps, range deletion and key texts
// (entitydb/attr_engine.h).
#include "entitydb/attr_engine.h"
#include "entitydb/resolve.h"

// Containers with their type rings and iteration (entitydb/containers.h), entity creation,
// removal and record numbers (entitydb/create.h), the entity shortcuts with state and
// enumeration (entitydb/shortcuts.h), and entity kinds, retyping and dumps (entitydb/kinds.h).
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/kinds.h"
#include "entitydb/shortcuts.h"

// Attribute values by row, position and packed row, and the counting of attributes
// (entitydb/attr_values.h); references with their inverse links, counts and the deletion cascade
// (entitydb/refs.h); entity properties with their inheritance, object_access and the container
// queries of an entity (entitydb/properties.h).
#include "entitydb/attr_values.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"

// The attribute key table: the keys of the attributes that modules name by slot
// (entitydb/key_slots.h).
#include "entitydb/key_slots.h"
