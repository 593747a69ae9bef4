// Classes that the store defines for the session records of the entity database: the session
// context, the working sets and the attachment table (objstore_setup.h gives their words).
#include "services/objstore/store_internal.h"

using namespace objstore_detail;

class_id session_context_class = CLASS_NONE;
class_id working_set_store_class = CLASS_NONE;
class_id working_set_class = CLASS_NONE;
class_id set_member_class = CLASS_NONE;
class_id attachment_table_class = CLASS_NONE;
class_id attachment_bucket_class = CLASS_NONE;
class_id attachment_node_class = CLASS_NONE;
attr_key attachment_buckets_key = ATTR_KEY_NONE;

namespace {
struct SetupState {
    std::uint32_t session_context = 0;  // object id of the session context, once notified
};
}  // namespace
static constinit SetupState setup_state;

namespace objstore_detail {
void setup_start() {
    setup_state = {};
    session_context_class = working_set_store_class = working_set_class = CLASS_NONE;
    set_member_class = attachment_table_class = attachment_bucket_class = CLASS_NONE;
    attachment_node_class = CLASS_NONE;
    attachment_buckets_key = ATTR_KEY_NONE;
}
}  // namespace objstore_detail

void session_class_init() {
    store_init_once();
    if (session_context_class != CLASS_NONE) return;
    session_context_class = class_define("session_context", CLASS_NONE, SESSION_CONTEXT_WORDS);
}

void session_created_notify(persistent_object* context) {
    require_live(context, __FILE__, __LINE__);
    setup_state.session_context = object_id(context);
}

persistent_object* session_context_object() {
    return object_at_checked(setup_state.session_context);
}

void working_sets_class_init() {
    store_init_once();
    if (working_set_store_class != CLASS_NONE) return;
    working_set_store_class = class_define("working_set_store", CLASS_NONE, 4);
    class_word_kinds_set(working_set_store_class, 0, 3, WORD_REF);
    working_set_class = class_define("working_set", CLASS_NONE, 4);
    class_word_kinds_set(working_set_class, 0, 1, WORD_OWNED);
    class_word_kinds_set(working_set_class, 1, 3, WORD_REF);
    set_member_class = class_define("working_set_member", CLASS_NONE, 5);
    class_word_kinds_set(set_member_class, 0, 2, WORD_REF);
}

void attachment_class_init() {
    store_init_once();
    if (attachment_table_class != CLASS_NONE) return;
    attachment_table_class = class_define("attachment_table", CLASS_NONE, 0);
    attachment_buckets_key =
        attr_define(attachment_table_class, "buckets", ATTR_OBJECT, ATTR_ARRAY, CLASS_NONE, 0);
    attr_define(attachment_table_class, "bucket_count", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    attr_define(attachment_table_class, "mask", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    attr_define(attachment_table_class, "count", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    attr_define(attachment_table_class, "grow_count", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    attachment_bucket_class = class_define("attachment_bucket", CLASS_NONE, 3);
    class_word_kinds_set(attachment_bucket_class, 0, 2, WORD_REF);
    attachment_node_class = class_define("attachment_node", CLASS_NONE, 2);
    class_word_kinds_set(attachment_node_class, 0, 1, WORD_REF);
}

void store_sets_init() {
    store_init_once();
}

void class_module_30_prepare() {
    store_init_once();
}
