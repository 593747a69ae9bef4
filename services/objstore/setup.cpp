// Classes that the store defines for the session records of the entity database: the session
// context, the working sets and the attachment table (objstore_setup.h gives their words).
#include "services/objstore/store_internal.h"

using namespace objstore_detail;

namespace {
// Defines the classes for the session context, the working sets and the attachment table, and
// hands out their ids. Each init function that defines classes first calls store_init_once, then
// returns if its classes exist already; until it has run, the matching getters answer CLASS_NONE.
// The state also keeps the object id of the session context, recorded by session_created_notify
// and looked up by session_context_object.
struct SetupState {
    std::uint32_t session_context = 0;  // object id of the session context, once notified
    class_id session_context_class = CLASS_NONE;
    class_id working_set_store_class = CLASS_NONE;
    class_id working_set_class = CLASS_NONE;
    class_id set_member_class = CLASS_NONE;
    class_id attachment_table_class = CLASS_NONE;
    class_id attachment_bucket_class = CLASS_NONE;
    class_id attachment_node_class = CLASS_NONE;
    attr_key attachment_buckets_key = ATTR_KEY_NONE;  // the table's bucket array
};
}  // namespace
static constinit SetupState setup_state;

namespace objstore_detail {
// Puts the ids back to none, which also reopens the guards in the init functions, so that their
// next calls define the classes again.
void setup_start() {
    setup_state = {};
}
}  // namespace objstore_detail

class_id session_context_class() {
    return setup_state.session_context_class;
}
class_id working_set_store_class() {
    return setup_state.working_set_store_class;
}
class_id working_set_class() {
    return setup_state.working_set_class;
}
class_id set_member_class() {
    return setup_state.set_member_class;
}
class_id attachment_table_class() {
    return setup_state.attachment_table_class;
}
class_id attachment_bucket_class() {
    return setup_state.attachment_bucket_class;
}
class_id attachment_node_class() {
    return setup_state.attachment_node_class;
}
// ATTR_KEY_NONE until attachment_class_init has run.
attr_key attachment_buckets_key() {
    return setup_state.attachment_buckets_key;
}

void session_class_init() {
    store_init_once();
    if (setup_state.session_context_class != CLASS_NONE) return;
    setup_state.session_context_class =
        class_define("session_context", CLASS_NONE, SESSION_CONTEXT_WORDS);
}

// A later call replaces the context noted before. The object is checked before its id is taken.
void session_created_notify(persistent_object* context) {
    require_live(context, __FILE__, __LINE__);
    setup_state.session_context = object_id(context);
}

// The object is looked up from its id on each call, as no pointer is kept. Before the first
// notification the id is 0, which is no object's id.
persistent_object* session_context_object() {
    return object_at_checked(setup_state.session_context);
}

void working_sets_class_init() {
    store_init_once();
    // This one id stands for all three classes, which are defined together below; a class added
    // here is covered by the same guard.
    if (setup_state.working_set_store_class != CLASS_NONE) return;
    setup_state.working_set_store_class = class_define("working_set_store", CLASS_NONE, 4);
    class_word_kinds_set(setup_state.working_set_store_class, 0, 3, WORD_REF);
    setup_state.working_set_class = class_define("working_set", CLASS_NONE, 4);
    // Word 0 is marked as owned and the words from 1 on as references. Walks such as
    // object_children go by these kinds to find the objects referred to, so they must match what
    // the words hold.
    class_word_kinds_set(setup_state.working_set_class, 0, 1, WORD_OWNED);
    class_word_kinds_set(setup_state.working_set_class, 1, 3, WORD_REF);
    setup_state.set_member_class = class_define("working_set_member", CLASS_NONE, 5);
    class_word_kinds_set(setup_state.set_member_class, 0, 2, WORD_REF);
}

void attachment_class_init() {
    store_init_once();
    if (setup_state.attachment_table_class != CLASS_NONE) return;
    // The table is given no words of its own and is described by the attributes below, which need
    // its class id first; the bucket and node classes are given plain word counts instead.
    setup_state.attachment_table_class = class_define("attachment_table", CLASS_NONE, 0);
    // Of the table's attributes, this is the one whose key is kept, for attachment_buckets_key to
    // give out.
    setup_state.attachment_buckets_key = attr_define(setup_state.attachment_table_class, "buckets",
                                                     ATTR_OBJECT, ATTR_ARRAY, CLASS_NONE, 0);
    attr_define(setup_state.attachment_table_class, "bucket_count", ATTR_INT, ATTR_SCALAR,
                CLASS_NONE, 0);
    attr_define(setup_state.attachment_table_class, "mask", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    attr_define(setup_state.attachment_table_class, "count", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    attr_define(setup_state.attachment_table_class, "grow_count", ATTR_INT, ATTR_SCALAR, CLASS_NONE,
                0);
    setup_state.attachment_bucket_class = class_define("attachment_bucket", CLASS_NONE, 3);
    class_word_kinds_set(setup_state.attachment_bucket_class, 0, 2, WORD_REF);
    setup_state.attachment_node_class = class_define("attachment_node", CLASS_NONE, 2);
    class_word_kinds_set(setup_state.attachment_node_class, 0, 1, WORD_REF);
}

// Defines no class itself; it only sees to it that the store is initialised.
void store_sets_init() {
    store_init_once();
}

void class_module_30_prepare() {
    store_init_once();
}
