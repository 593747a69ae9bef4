// The facet module's settings record and start-up: the store classes of the faceted
// representation with their fields, the one settings record with the faceting options, the
// tolerances and the query cache, the option block callers change it through, the store hooks
// that keep blocks, stores, facet sets and facet-set entities consistent when one of them is
// deleted, and the small accessors of the record.
#include <cmath>

#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/kinds.h"
#include "entitydb/key_slots.h"
#include "entitydb/resolve.h"
#include "entitydb/attr_values.h"
#include "entitydb/handles.h"
#include "kernel_if/facet_inner.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "runtime/log.h"
#include "runtime/msgcode.h"
#include "runtime/report.h"

namespace {

// A length option passes when it is at least min_distance times this factor: a facet side or
// chord shorter than a thousand times the flatness limit cannot be told from a flat one.
constexpr double MIN_LENGTH_FACTOR = 1000.0;

// The table is handed to message_table_lookup, and the entry with code 0 and no text closes it, so
// new texts belong above that entry.
constexpr message_table facet_texts[] = {
    {FACET_BUILD_REFUSED, "The facets of the entity could not be built"},
    {FACET_VERTEX_OFF_PLANE, "A vertex lies off the plane of its face"},
    {FACET_FIRST_LENGTH, "The first faceting length is below the smallest length"},
    {FACET_FIRST_VALUE, "The first faceting value is negative"},
    {FACET_SECOND_LENGTH, "The second faceting length is below the smallest length"},
    {FACET_SECOND_VALUE, "The second faceting value is negative"},
    {FACET_SECOND_SPAN, "The faceting span is below the smallest length"},
    {FACET_THIRD_VALUE, "The third faceting value is negative"},
    {FACET_SIDE_LIMIT, "The side limit of facets lies outside 3 to 100"},
    {FACET_SET_NOT_FOUND, "No facet set of that name or number"},
    {FACET_SET_EXISTS, "The block already has a facet set of that name"},
    {FACET_SET_RESERVED, "The facet set's name is reserved"},
    {FACET_SOURCE_CYCLE, "The source link would lead back to the facet set"},
    {0, nullptr},
};

// Holds all that the module keeps in memory: the class ids, the field keys of each class and the
// one settings record. The options and tolerances themselves live in the record's fields and not
// here.
struct FacetSettingsState {
    facet_class_ids classes;
    facet_settings_keys settings{};
    facet_store_keys store{};
    facet_set_keys set{};
    facet_entity_keys entity{};
    facet_plane_keys plane{};
    persistent_object* record = nullptr;  // the settings record, from facet_module_init on
    bool messages_registered = false;
    // Set at the very end of facet_module_init, whereas the record is usable from the moment it is
    // created.
    bool initialised = false;
};
// With constinit the state is initialised at compile time, so no other static initialiser can run
// before it is ready.
constinit FacetSettingsState facet_state;

// Defines a field with no target class and no flags. A field that needs a flag, such as the owning
// copy set, calls attr_define directly.
attr_key field(class_id cls, const char* name, std::int32_t type,
               std::int32_t dimension = ATTR_SCALAR) {
    return attr_define(cls, name, type, dimension, CLASS_NONE, 0);
}

void settings_class_define() {
    facet_settings_keys& k = facet_state.settings;
    // The class id is stored in the state before the fields are defined, and facet_classes_define
    // later takes it as the sign that the classes exist.
    const class_id cls = facet_state.classes.settings =
        class_define("facet settings", CLASS_NONE, 0);
    k.first_limit_length = field(cls, "first_limit_length", ATTR_DOUBLE);
    k.first_limit_value = field(cls, "first_limit_value", ATTR_DOUBLE);
    k.second_limit_length = field(cls, "second_limit_length", ATTR_DOUBLE);
    k.second_limit_value = field(cls, "second_limit_value", ATTR_DOUBLE);
    k.second_limit_span = field(cls, "second_limit_span", ATTR_DOUBLE);
    k.third_limit_value = field(cls, "third_limit_value", ATTR_DOUBLE);
    k.tolerance_a = field(cls, "tolerance_a", ATTR_DOUBLE);
    k.tolerance_b = field(cls, "tolerance_b", ATTR_DOUBLE);
    k.min_distance = field(cls, "min_distance", ATTR_DOUBLE);
    k.position_weld_tolerance = field(cls, "position_weld_tolerance", ATTR_DOUBLE);
    k.normal_weld_tolerance = field(cls, "normal_weld_tolerance", ATTR_DOUBLE);
    k.third_weld_tolerance = field(cls, "third_weld_tolerance", ATTR_DOUBLE);
    k.angle_tolerance = field(cls, "angle_tolerance", ATTR_DOUBLE);
    // The lengths 16 and 9 must match the IDENTITY and IDENTITY3 arrays that
    // facet_query_cache_clear writes into these two fields.
    k.current_placement = field(cls, "current_placement", ATTR_DOUBLE, 16);
    k.current_rotation = field(cls, "current_rotation", ATTR_DOUBLE, 9);
    k.generation_list = field(cls, "generation_list", ATTR_INT, ATTR_ARRAY);
    // These two fields refer to objects that can be deleted while the record lives on, which is
    // why deletions and rollbacks clear the query cache.
    k.current_object = field(cls, "current_object", ATTR_OBJECT);
    k.current_facet_set = field(cls, "current_facet_set", ATTR_OBJECT);
    k.spare_word_1 = field(cls, "spare_word_1", ATTR_INT);
    k.spare_word_2 = field(cls, "spare_word_2", ATTR_INT);
    k.kept_pair_first = field(cls, "kept_pair_first", ATTR_INT);
    k.current_entity = field(cls, "current_entity", ATTR_INT);
    k.kept_pair_second = field(cls, "kept_pair_second", ATTR_INT);
    k.draw_mode = field(cls, "draw_mode", ATTR_INT);
    k.generation_limit = field(cls, "generation_limit", ATTR_INT);
    k.growth_step = field(cls, "growth_step", ATTR_INT);
    k.spare_word_3 = field(cls, "spare_word_3", ATTR_INT);
    k.precision_kind = field(cls, "precision_kind", ATTR_INT);
    k.side_limit = field(cls, "side_limit", ATTR_INT);
    k.first_limit_on = field(cls, "first_limit_on", ATTR_INT);
    k.keep_flag = field(cls, "keep_flag", ATTR_INT);
    k.extra_flag = field(cls, "extra_flag", ATTR_INT);
    k.attachment_list_on = field(cls, "attachment_list_on", ATTR_INT);
    k.third_limit_on = field(cls, "third_limit_on", ATTR_INT);
    k.second_limit_on = field(cls, "second_limit_on", ATTR_INT);
    k.current_is_occurrence = field(cls, "current_is_occurrence", ATTR_INT);
}

// The base class carries everything that does not depend on precision, so most code can work on a
// store without knowing its kind. The two derived classes add only the vector arrays, in words for
// single and in doubles for double precision.
void store_classes_define() {
    facet_store_keys& k = facet_state.store;
    const class_id base = facet_state.classes.store_base =
        class_define("facet vertex store", CLASS_NONE, 0);
    // Index 0 stands for positions, 1 for normals and 2 for the third vectors in each of these
    // tables. Elsewhere a loop index is cast straight to facet_array, so the order here must agree
    // with that enumeration.
    const char* names[3] = {"positions", "normals", "third_vectors"};
    const char* tolerances[3] = {"position_weld_tolerance", "normal_weld_tolerance",
                                 "third_weld_tolerance"};
    const char* registries[3] = {"position_registry", "normal_registry", "third_registry"};
    const char* lasts[3] = {"position_last", "normal_last", "third_last"};
    const char* counts[3] = {"position_count", "normal_count", "third_count"};
    for (int i = 0; i < 3; ++i) k.weld_tolerance[i] = field(base, tolerances[i], ATTR_DOUBLE);
    for (int i = 0; i < 3; ++i) k.registry[i] = field(base, registries[i], ATTR_OBJECT);
    for (int i = 0; i < 3; ++i) k.last[i] = field(base, lasts[i], ATTR_OBJECT);
    k.original_store = field(base, "original_store", ATTR_OBJECT);
    // This field owns its object, so clearing it deletes the copy set. vertex_store_delete depends
    // on that and has to go through the records before it clears the field.
    k.copy_set = attr_define(base, "copy_set", ATTR_OBJECT, ATTR_SCALAR, CLASS_NONE, ATTR_OWNING);
    k.first_facet_set = field(base, "first_facet_set", ATTR_OBJECT);
    // The way back to the block is a handle, matching the handle the block keeps for the store, so
    // neither side owns the other through these fields.
    k.store_block = field(base, "store_block", ATTR_HANDLE);
    for (int i = 0; i < 3; ++i) k.count[i] = field(base, counts[i], ATTR_INT);
    const class_id single = facet_state.classes.store_single =
        class_define("facet vertex store single", base, 0);
    const class_id twice = facet_state.classes.store_double =
        class_define("facet vertex store double", base, 0);
    for (int i = 0; i < 3; ++i) {
        // The array names are the same in both classes, but the keys are different, so a key may
        // be used only on a store of the class it was defined for.
        k.single_arrays[i] = field(single, names[i], ATTR_INT, ATTR_ARRAY);
        k.double_arrays[i] = field(twice, names[i], ATTR_DOUBLE, ATTR_ARRAY);
    }
}

void set_class_define() {
    facet_set_keys& k = facet_state.set;
    const class_id cls = facet_state.classes.set = class_define("facet set", CLASS_NONE, 0);
    // The six numbers have a fixed order that facet_set_options_get relies on: first length, first
    // value, second length, second value, second span, third value.
    k.options = field(cls, "build_options", ATTR_DOUBLE, 6);
    k.use_thirds = field(cls, "use_thirds", ATTR_INT, ATTR_ARRAY);
    k.set_vertex_store = field(cls, "set_vertex_store", ATTR_OBJECT);
    k.attachment_addresses = field(cls, "attachment_addresses", ATTR_INT, ATTR_ARRAY);
    k.face_groups = field(cls, "face_groups", ATTR_INT, ATTR_ARRAY);
    k.spare_block = field(cls, "spare_block", ATTR_INT, ATTR_ARRAY);
    k.cleared_words = field(cls, "cleared_words", ATTR_INT, 4);
    // Links the facet sets of one vertex store into a single list that starts at the store's
    // first_facet_set.
    k.next_facet_set = field(cls, "next_facet_set", ATTR_OBJECT);
    k.set_name = field(cls, "set_name", ATTR_TEXT);
    k.face_ends = field(cls, "face_ends", ATTR_INT, ATTR_ARRAY);
    k.use_positions = field(cls, "use_positions", ATTR_INT, ATTR_ARRAY);
    k.use_links = field(cls, "use_links", ATTR_INT, ATTR_ARRAY);
    k.use_normals = field(cls, "use_normals", ATTR_INT, ATTR_ARRAY);
    // Null when no planes have been cached; rebuild_facets reads this to decide whether to make
    // the cache again.
    k.plane_cache = field(cls, "plane_cache", ATTR_OBJECT);
    k.cleared_word = field(cls, "cleared_word", ATTR_INT);
    k.group_count = field(cls, "group_count", ATTR_INT);
    k.copied_word = field(cls, "copied_word", ATTR_INT);
    k.face_count = field(cls, "face_count", ATTR_INT);
    k.set_side_limit = field(cls, "set_side_limit", ATTR_INT);
    k.set_changed = field(cls, "set_changed", ATTR_INT);
    // Leads back from the facet set to its entity. The delete hook of the vertex store uses it to
    // find out whether an entity still stands for the set.
    k.set_entity = field(cls, "set_entity", ATTR_HANDLE);
    k.set_extra_flag = field(cls, "set_extra_flag", ATTR_INT);
    k.cleared_byte = field(cls, "cleared_byte", ATTR_INT);
    k.set_keep_flag = field(cls, "set_keep_flag", ATTR_INT);
}

void entity_classes_define() {
    facet_entity_keys& k = facet_state.entity;
    const class_id block = facet_state.classes.block =
        class_define("facet block", property_entity_class(), 0);
    // The block holds only a handle, so deleting a block does not take the vertex store along by
    // itself; its delete hook does that.
    k.block_vertex_store = field(block, "block_vertex_store", ATTR_HANDLE);
    const class_id cls = facet_state.classes.set_entity =
        class_define("facet set entity", property_entity_class(), 0);
    k.entity_data_words = field(cls, "entity_data_words", ATTR_INT, 12);
    k.entity_facet_set = field(cls, "entity_facet_set", ATTR_HANDLE);
    k.side_mode = field(cls, "side_mode", ATTR_INT);
    k.entity_flag_a = field(cls, "entity_flag_a", ATTR_INT);
    k.source_marked = field(cls, "source_marked", ATTR_INT);
    k.entity_flag_b = field(cls, "entity_flag_b", ATTR_INT);
    // The registration takes the address of the class id, not its value. The id sits in
    // facet_state, which exists for the whole run, so the pointer stays valid.
    entity_kind_register(CLASS_FACET_BLOCK.value, -1, &facet_state.classes.block, nullptr);
    entity_kind_register(CLASS_FACET_SET.value, -1, &facet_state.classes.set_entity, nullptr);
}

void small_classes_define() {
    facet_class_ids& c = facet_state.classes;
    // A weld entry: a word the registries do not read, the point, the entry made before it and
    // the vector's index in its array.
    c.weld_entry = class_define("facet weld entry", CLASS_NONE, 9);
    // Of the nine words, word 0 is the unread one, words 1 to 6 hold the point as three doubles,
    // word 7 is the earlier entry and word 8 the index. Only word 7 is an object reference and has
    // to be declared as one.
    class_word_kinds_set(c.weld_entry, 7, 1, WORD_REF);
    facet_plane_keys& p = facet_state.plane;
    c.plane_cache = class_define("facet plane cache", CLASS_NONE, 0);
    p.normal_index = field(c.plane_cache, "plane_normal_index", ATTR_INT, ATTR_ARRAY);
    p.unused = field(c.plane_cache, "plane_unused", ATTR_INT);
    p.normals = field(c.plane_cache, "plane_normals", ATTR_DOUBLE, ATTR_ARRAY);
    p.offsets = field(c.plane_cache, "plane_offsets", ATTR_DOUBLE, ATTR_ARRAY);
    // A copy record: the copied store (reference) and the occurrence it was placed for.
    c.copy_record = class_define("facet copy record", CLASS_NONE, 2);
    // Word 0 refers to the copied store, and copy_record_delete fetches it from there, so its
    // position must not change.
    class_word_kinds_set(c.copy_record, 0, 1, WORD_REF);
    c.change_record = class_define("facet change record", CLASS_NONE, 2);
    // An edge of the generation's index: smaller and larger position index, key value, the face
    // in which it runs from the smaller index (side 1) and the face running back (side 2).
    c.edge = class_define("facet edge", CLASS_NONE, 5);
    // A face met on a bad edge: face, smaller and larger position index.
    c.face_edge = class_define("facet face edge", CLASS_NONE, 3);
}

// ---- Settings fields ---------------------------------------------------------------------------

persistent_object* record() {
    if (facet_state.record == nullptr)
        report_error(__FILE__, __LINE__, "the facet module has not been started");
    return facet_state.record;
}
std::int32_t settings_int(attr_key key) {
    return attr_int_get(record(), key);
}
void settings_int_set(attr_key key, std::int32_t value) {
    attr_int_set(record(), key, value);
}
double settings_double(attr_key key) {
    return facet_double(record(), key);
}
void settings_double_set(attr_key key, double value) {
    facet_double_set(record(), key, value);
}

// With the min_distance of 5e-9 set at start-up the shortest allowed length is 5e-9 times 1000,
// about 5e-6. The limit is computed on each call and so follows a change of min_distance.
double min_length() {
    return settings_double(facet_state.settings.min_distance) * MIN_LENGTH_FACTOR;
}

// ---- Store hooks --------------------------------------------------------------------------------
// Hook names as the store keeps them (sets read back bind their callbacks by name).
constexpr const char* STORE_SETUP_HOOK = "facet_vertex_store_setup";
constexpr const char* BLOCK_DELETE_HOOK = "facet_block_delete";
constexpr const char* SET_ENTITY_DELETE_HOOK = "facet_set_entity_delete";
constexpr const char* STORE_DELETE_HOOK = "facet_vertex_store_delete";
constexpr const char* SET_DELETE_HOOK = "facet_set_delete";

// Runs after a store has been read back and gives it a new copy set, as store_create does for a
// store made in this session. Copies from an earlier session are therefore not taken over.
void vertex_store_setup(persistent_object* store) {
    object_barrier(store);
    attr_object_set(store, facet_state.store.copy_set, facet_copy_set_create(store));
}

// Deletes the vertex store along with its block, which in turn runs the store's own delete hook
// for the facet sets. A store that is already gone or no longer valid is left alone, as happens
// when it was deleted first.
void block_delete(persistent_object* block) {
    const std::uint32_t store_tag = attr_handle_get(block, facet_state.entity.block_vertex_store);
    persistent_object* store = store_handle_object(store_tag);
    if (store == nullptr || !object_is_valid(store)) return;
    // A store made by store_create is a root, and the root is released before the object is
    // deleted.
    if (object_is_root(store)) object_root_release(store);
    // The owner is read while the store still exists. It is updated only when it is another, still
    // valid object; a store that owns itself needs no update.
    persistent_object* owner = object_owner(store);
    object_delete(store);
    if (owner != nullptr && owner != store && object_is_valid(owner))
        owner_update_after_removal(owner);
}

void set_entity_delete(persistent_object* entity) {
    const std::uint32_t set_tag = attr_handle_get(entity, facet_state.entity.entity_facet_set);
    persistent_object* set = store_handle_object(set_tag);
    // Deleting the facet set runs set_delete, which takes the set out of its store's list, so
    // nothing has to be unlinked here.
    if (set != nullptr && object_is_valid(set)) object_delete(set);
    // The cached query may refer to the facet set just deleted, so it is reset.
    facet_query_cache_clear();
}

// Deletes every copy record with the store copy it names.
std::int32_t copy_record_delete(persistent_object* copy_record, void*) {
    // Only the store copy is deleted here. The record itself belongs to the copy set and goes with
    // it when the caller clears the owning field.
    persistent_object* copy = object_ref(copy_record, 0);
    if (copy != nullptr && object_is_valid(copy)) object_delete(copy);
    return 0;
}

// Takes the facet sets off the dying store, then frees its registries and its copies. The order
// matters, since deleting a facet set runs set_delete, which would otherwise search the list that
// is being taken apart.
void vertex_store_delete(persistent_object* store) {
    const facet_store_keys& k = facet_state.store;
    const facet_set_keys& s = facet_state.set;
    persistent_object* set = attr_object_get(store, k.first_facet_set);
    while (set != nullptr) {
        // The next set is read first, because the link is cleared below and the set may be
        // deleted.
        persistent_object* next = attr_object_get(set, s.next_facet_set);
        // With this field null, set_delete finds no store and returns before its search. Otherwise
        // it would look for the set in a list it is no longer reachable in, and report an error.
        attr_object_set(set, s.set_vertex_store, nullptr);
        attr_object_set(set, s.next_facet_set, nullptr);
        persistent_object* entity = store_handle_object(attr_handle_get(set, s.set_entity));
        // A set whose entity still exists is left for that entity, whose own delete hook removes
        // it. Only sets with no entity, or with a mere stub, are deleted here.
        if (entity == nullptr || object_is_stub(entity)) object_delete(set);
        set = next;
    }
    attr_object_set(store, k.first_facet_set, nullptr);
    for (int i = 0; i < 3; ++i) facet_registry_free(store, static_cast<facet_array>(i));
    persistent_object* copies = attr_object_get(store, k.copy_set);
    if (copies == nullptr) return;
    // The copies have to be deleted while the copy set still exists; once the field is cleared,
    // the records that name them are gone.
    objset_for_each(copies, copy_record_delete, nullptr);
    attr_object_set(store, k.copy_set, nullptr);  // owned: deleted with its records
}

// Runs for each facet set that is deleted, whether through its entity, its store or directly. It
// drops what hangs on the set, the plane cache and the attachments, and then takes the set out of
// its store's list.
void set_delete(persistent_object* set) {
    const facet_set_keys& s = facet_state.set;
    facet_plane_cache_delete(set);
    const std::uint32_t tag = object_handle_peek(set);
    const std::int32_t addresses = attr_array_count(set, s.attachment_addresses);
    for (std::int32_t i = 0; i < addresses; ++i) {
        const std::uint32_t address = facet_word(set, s.attachment_addresses, i);
        // An attachment is removed by the pair of set handle and address, so both must be nonzero;
        // empty slots in the list are normal.
        if (address != 0 && tag != 0) attachment_remove(tag, address);
    }
    persistent_object* store = attr_object_get(set, s.set_vertex_store);
    // There is nothing to unlink when the store is gone or has let go of the set, as
    // vertex_store_delete does before it deletes one.
    if (store == nullptr || !object_is_valid(store)) return;
    // Unlink from the store's list of facet sets.
    persistent_object* previous = nullptr;
    for (persistent_object* at = attr_object_get(store, facet_state.store.first_facet_set);
         at != nullptr; previous = at, at = attr_object_get(at, s.next_facet_set)) {
        // The continue still runs the loop's step, so previous always trails by one. With the list
        // C, B, A, deleting B finds previous at C and links C to A; deleting C finds no previous
        // and makes B the head.
        if (at != set) continue;
        persistent_object* next = attr_object_get(set, s.next_facet_set);
        if (previous == nullptr)
            attr_object_set(store, facet_state.store.first_facet_set, next);
        else
            attr_object_set(previous, s.next_facet_set, next);
        return;
    }
    // Reached only when a set names a valid store whose list does not contain it, which breaks the
    // rule that facet_set_create sets up.
    report_error(__FILE__, __LINE__, "facet set %u is missing from the list of its vertex store",
                 tag);
}

// Each callback is registered under its name before a class is bound to that name. The store hooks
// are bound to the base class, since the single and double classes share their behaviour.
void hooks_register() {
    const facet_class_ids& c = facet_state.classes;
    named_callback_register(STORE_SETUP_HOOK, vertex_store_setup);
    named_callback_register(BLOCK_DELETE_HOOK, block_delete);
    named_callback_register(SET_ENTITY_DELETE_HOOK, set_entity_delete);
    named_callback_register(STORE_DELETE_HOOK, vertex_store_delete);
    named_callback_register(SET_DELETE_HOOK, set_delete);
    class_bind_named_callback(c.store_base, CLASS_HOOK_AFTER_READ, STORE_SETUP_HOOK);
    class_bind_named_callback(c.block, CLASS_HOOK_DELETE, BLOCK_DELETE_HOOK);
    class_bind_named_callback(c.set_entity, CLASS_HOOK_DELETE, SET_ENTITY_DELETE_HOOK);
    class_bind_named_callback(c.store_base, CLASS_HOOK_DELETE, STORE_DELETE_HOOK);
    class_bind_named_callback(c.set, CLASS_HOOK_DELETE, SET_DELETE_HOOK);
}

void facet_messages_register() {
    // The flag is set before the registration, so the range is registered at most once in a run.
    if (facet_state.messages_registered) return;
    facet_state.messages_registered = true;
    // The codes of facet-set names and links (1167001 on) lie inside the facility's range.
    message_range_register(FACET_FACILITY, 5000, message_table_lookup, facet_texts);
}

constexpr double IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr double IDENTITY3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// ---- Trace lines --------------------------------------------------------------------------------
std::int32_t trace_options() {
    facet_options o;
    facet_options_current(&o);
    return msg_printf("facets: side limit %d, keep %d, extra %d, precision %d\n", o.side_limit,
                      o.keep_flag, o.extra_flag, o.precision_kind);
}
// Each limit is printed as its switch followed by its numbers, so values are shown even for a
// limit that is switched off.
std::int32_t trace_limits() {
    facet_options o;
    facet_options_current(&o);
    return msg_printf("facets: first %d %g %g, second %d %g %g %g, third %d %g\n", o.first_limit_on,
                      o.first_limit_length, o.first_limit_value, o.second_limit_on,
                      o.second_limit_length, o.second_limit_value, o.second_limit_span,
                      o.third_limit_on, o.third_limit_value);
}
std::int32_t trace_tolerances() {
    const facet_settings_keys& k = facet_state.settings;
    return msg_printf("facets: weld %g %g %g, flatness %g, angle %g\n",
                      settings_double(k.position_weld_tolerance),
                      settings_double(k.normal_weld_tolerance),
                      settings_double(k.third_weld_tolerance), settings_double(k.min_distance),
                      settings_double(k.angle_tolerance));
}
std::int32_t trace_growth() {
    const facet_settings_keys& k = facet_state.settings;
    return msg_printf("facets: generation margin %d, growth step %d\n",
                      settings_int(k.generation_limit), settings_int(k.growth_step));
}
std::int32_t trace_cache() {
    const facet_settings_keys& k = facet_state.settings;
    msg_printf("facets: cached entity %d, occurrence %d\n", settings_int(k.current_entity),
               settings_int(k.current_is_occurrence));
    return 0;
}
std::int32_t trace_draw_mode() {
    msg_printf("facets: draw mode %d\n", facet_draw_mode_get());
    return 0;
}
std::int32_t trace_kept_pair() {
    std::int32_t first = 0, second = 0;
    facet_kept_pair_get(&first, &second);
    msg_printf("facets: kept pair %d %d\n", first, second);
    return 0;
}
std::int32_t trace_attachments() {
    msg_printf("facets: attachment lists %d\n",
               settings_int(facet_state.settings.attachment_list_on));
    return 0;
}
// Reads only the flag in the state and not the record, so it can be called before start-up.
std::int32_t trace_started() {
    msg_printf("facets: module %s\n", facet_state.initialised ? "started" : "not started");
    return 0;
}

}  // namespace

// The functions are reached by their position in this table, so inserting one in the middle shifts
// the numbers of those after it.
const facet_trace_fn facet_trace_lines[FACET_TRACE_LINES] = {
    trace_options,   trace_limits,    trace_tolerances,  trace_growth,  trace_cache,
    trace_draw_mode, trace_kept_pair, trace_attachments, trace_started,
};

// ---- Classes and keys ---------------------------------------------------------------------------

void facet_classes_define() {
    // The settings class is defined first and its id serves as the mark for all the classes, so a
    // second call does nothing.
    if (facet_state.classes.settings != CLASS_NONE) return;
    settings_class_define();
    store_classes_define();
    set_class_define();
    entity_classes_define();
    small_classes_define();
}

// This and the key functions below return references into the module state. Their contents mean
// something only once facet_classes_define has run.
const facet_class_ids& facet_classes() {
    return facet_state.classes;
}
const facet_settings_keys& facet_settings_fields() {
    return facet_state.settings;
}
const facet_store_keys& facet_store_fields() {
    return facet_state.store;
}
const facet_set_keys& facet_set_fields() {
    return facet_state.set;
}
const facet_entity_keys& facet_entity_fields() {
    return facet_state.entity;
}
const facet_plane_keys& facet_plane_fields() {
    return facet_state.plane;
}
persistent_object* facet_settings_object() {
    return record();
}

// The four link keys are read from the slot table at each call and not kept, so they reflect what
// the table holds at that moment. Owner and source are the directions in which links are added;
// the other two read them backwards.
attribute_key facet_owner_key() {
    return attribute_key_table[KEY_SLOT_FACET_OWNER];
}
attribute_key facet_block_sets_key() {
    return attribute_key_table[KEY_SLOT_FACET_BLOCK_SETS];
}
attribute_key facet_source_key() {
    return attribute_key_table[KEY_SLOT_FACET_SOURCE];
}
attribute_key facet_source_sets_key() {
    return attribute_key_table[KEY_SLOT_FACET_SOURCE_SETS];
}

// Scalar doubles are read and written as runs of length one starting at index 0, and these two
// helpers hide that from the callers.
double facet_double(const persistent_object* object, attr_key key) {
    double value = 0;
    attr_doubles_get(object, key, 0, 1, &value);
    return value;
}
void facet_double_set(persistent_object* object, attr_key key, double value) {
    attr_doubles_set(object, key, 0, 1, &value);
}

double facet_min_distance() {
    return settings_double(facet_state.settings.min_distance);
}
double facet_angle_tolerance() {
    return settings_double(facet_state.settings.angle_tolerance);
}

void facet_query_cache_clear() {
    // Returns quietly when there is no record, unlike the settings accessors, because delete hooks
    // and rollbacks call this whatever the state of the module.
    if (facet_state.record == nullptr) return;
    const facet_settings_keys& k = facet_state.settings;
    persistent_object* r = facet_state.record;
    attr_int_set(r, k.current_entity, 0);
    attr_int_set(r, k.current_is_occurrence, 0);
    // An empty cache holds the identity and not zeros, so a placement or rotation read from it
    // leaves points unchanged.
    attr_doubles_set(r, k.current_placement, 0, 16, IDENTITY);
    attr_doubles_set(r, k.current_rotation, 0, 9, IDENTITY3);
    attr_object_set(r, k.current_object, nullptr);
    attr_object_set(r, k.current_facet_set, nullptr);
    attr_int_set(r, k.spare_word_1, 0);
    attr_int_set(r, k.spare_word_2, 0);
    attr_int_set(r, k.spare_word_3, 0);
}

// ---- Start-up -----------------------------------------------------------------------------------

void facet_module_init() {
    if (facet_state.initialised) return;
    facet_classes_define();
    facet_state.record = object_create(facet_state.classes.settings);
    // As a root the record needs no other object to keep it; the module state holds just a plain
    // pointer to it.
    object_make_root(facet_state.record, nullptr);
    hooks_register();
    const facet_settings_keys& k = facet_state.settings;
    settings_int_set(k.generation_limit, 1000);
    settings_int_set(k.growth_step, 100);
    settings_double_set(k.tolerance_a, 2.5e-7);
    settings_double_set(k.tolerance_b, 7e-5);
    // Must be set before the default options are applied, because the check of the options derives
    // its shortest length from this value.
    settings_double_set(k.min_distance, 5e-9);
    settings_double_set(k.angle_tolerance, 1e-11);
    settings_double_set(k.position_weld_tolerance, 1e-8);
    settings_double_set(k.normal_weld_tolerance, 5e-5);
    settings_double_set(k.third_weld_tolerance, 5e-5);
    // Off at the start, so new facet sets get no slot for attachment addresses.
    settings_int_set(k.attachment_list_on, 0);
    // The defaults come from the member initialisers of facet_options and take the same path as a
    // caller's options, the check included.
    const facet_options defaults;
    (void)apply_facet_options(&defaults);
    settings_int_set(k.draw_mode, 1);
    facet_messages_register();
    facet_query_cache_clear();
    facet_state.initialised = true;
    trace_started();
}

// ---- Options ------------------------------------------------------------------------------------

message_code facet_options_check(const facet_options* o) {
    const double shortest = min_length();
    if (o->side_limit < 3 || o->side_limit > 100) return FACET_SIDE_LIMIT;
    // The numbers of a limit are looked at only when it is switched on, so a block may carry any
    // values for the limits it leaves off. With the start-up settings a length of 1e-6 is refused
    // and 1e-5 accepted.
    if (o->first_limit_on) {
        if (o->first_limit_length < shortest) return FACET_FIRST_LENGTH;
        if (o->first_limit_value < 0) return FACET_FIRST_VALUE;
    }
    // The span is a length too and has the same lower bound, whereas the value only must not be
    // negative.
    if (o->second_limit_on) {
        if (o->second_limit_length < shortest) return FACET_SECOND_LENGTH;
        if (o->second_limit_value < 0) return FACET_SECOND_VALUE;
        if (o->second_limit_span < shortest) return FACET_SECOND_SPAN;
    }
    if (o->third_limit_on && o->third_limit_value < 0) return FACET_THIRD_VALUE;
    return 0;
}

// The whole block is checked before the first field is written, so a refused block leaves the
// current options exactly as they were.
message_code apply_facet_options(const facet_options* o) {
    const message_code code = facet_options_check(o);
    if (code != 0) return code;
    const facet_settings_keys& k = facet_state.settings;
    settings_int_set(k.side_limit, o->side_limit);
    settings_int_set(k.first_limit_on, o->first_limit_on);
    settings_double_set(k.first_limit_length, o->first_limit_length);
    settings_double_set(k.first_limit_value, o->first_limit_value);
    settings_int_set(k.second_limit_on, o->second_limit_on);
    settings_double_set(k.second_limit_length, o->second_limit_length);
    settings_double_set(k.second_limit_value, o->second_limit_value);
    settings_double_set(k.second_limit_span, o->second_limit_span);
    settings_int_set(k.keep_flag, o->keep_flag);
    settings_int_set(k.third_limit_on, o->third_limit_on);
    settings_double_set(k.third_limit_value, o->third_limit_value);
    settings_int_set(k.extra_flag, o->extra_flag);
    settings_int_set(k.precision_kind, o->precision_kind);
    return 0;
}

// Reads back the same fields that apply_facet_options writes. A new option has to be added to
// both, or OptionsRestore would not bring it back after a build. The switches are stored as
// integers and narrowed to one byte here.
void facet_options_current(facet_options* o) {
    const facet_settings_keys& k = facet_state.settings;
    o->side_limit = settings_int(k.side_limit);
    o->first_limit_on = static_cast<std::uint8_t>(settings_int(k.first_limit_on));
    o->first_limit_length = settings_double(k.first_limit_length);
    o->first_limit_value = settings_double(k.first_limit_value);
    o->second_limit_on = static_cast<std::uint8_t>(settings_int(k.second_limit_on));
    o->second_limit_length = settings_double(k.second_limit_length);
    o->second_limit_value = settings_double(k.second_limit_value);
    o->second_limit_span = settings_double(k.second_limit_span);
    o->keep_flag = static_cast<std::uint8_t>(settings_int(k.keep_flag));
    o->third_limit_on = static_cast<std::uint8_t>(settings_int(k.third_limit_on));
    o->third_limit_value = settings_double(k.third_limit_value);
    o->extra_flag = static_cast<std::uint8_t>(settings_int(k.extra_flag));
    o->precision_kind = settings_int(k.precision_kind);
}

// Reports the options kept with one facet set, which may differ from the current ones in the
// settings record.
std::int32_t facet_set_options_get(entity_tag entity, facet_options* o) {
    const facet_set_keys& s = facet_state.set;
    persistent_object* set = facet_set_of(entity);
    double values[6];
    attr_doubles_get(set, s.options, 0, 6, values);
    o->side_limit = attr_int_get(set, s.set_side_limit);
    o->first_limit_length = values[0];
    o->first_limit_value = values[1];
    o->second_limit_length = values[2];
    o->second_limit_value = values[3];
    o->second_limit_span = values[4];
    o->third_limit_value = values[5];
    o->keep_flag = static_cast<std::uint8_t>(attr_int_get(set, s.set_keep_flag));
    o->extra_flag = static_cast<std::uint8_t>(attr_int_get(set, s.set_extra_flag));
    // The facet set does not store the three switches, only the numbers, so all three limits are
    // reported as on.
    o->first_limit_on = o->second_limit_on = o->third_limit_on = 1;
    persistent_object* store = facet_store_of_set(set);
    // The precision is not stored with the set either and is told from the class of its vertex
    // store. A set without a store is reported as double precision.
    o->precision_kind = store != nullptr && facet_store_is_single(store) ? FACET_SINGLE_PRECISION
                                                                         : FACET_DOUBLE_PRECISION;
    return o->precision_kind;
}

namespace {
// Puts the options that were current back when a build under other options ends, also when an
// error passes through it.
class OptionsRestore {
public:
    // The options are saved on construction, so the object has to exist before the other options
    // are applied.
    OptionsRestore() { facet_options_current(&saved_); }
    ~OptionsRestore() { (void)apply_facet_options(&saved_); }
    // Copying is ruled out because each copy would put the options back once more when it ends,
    // possibly over newer ones.
    OptionsRestore(const OptionsRestore&) = delete;
    OptionsRestore& operator=(const OptionsRestore&) = delete;

private:
    facet_options saved_;
};
}  // namespace

entity_tag build_facets_with_options(entity_tag source, const char* name,
                                     const facet_options* options, message_code* status_out) {
    // The check comes before anything is saved or changed, so refused options cost nothing and the
    // caller gets the code with the result 0.
    const message_code code = facet_options_check(options);
    if (code != 0) {
        *status_out = code;
        return 0;
    }
    const OptionsRestore restore;
    (void)apply_facet_options(options);
    // The build runs to its end before restore is destroyed, so it sees the caller's options. If
    // the source already has facets under this name they are returned as they are and the options
    // have no effect on them.
    return build_facets(source, options->precision_kind, name, status_out);
}

// The code returned speaks only about the options: 0 is given also when rebuild_facets skipped the
// set or the build was refused. The precision kind does not convert anything, since the rebuild
// fills the vertex store the set already has.
message_code rebuild_facets_with_options(entity_tag facet_set_entity,
                                         const facet_options* options) {
    const message_code code = facet_options_check(options);
    if (code != 0) return code;
    const OptionsRestore restore;
    (void)apply_facet_options(options);
    (void)rebuild_facets(facet_set_entity);
    return 0;
}

// ---- Small accessors ----------------------------------------------------------------------------

std::int32_t facet_kept_pair_set(std::int32_t first, std::int32_t second) {
    settings_int_set(facet_state.settings.kept_pair_first, first);
    settings_int_set(facet_state.settings.kept_pair_second, second);
    return second;
}
void facet_kept_pair_get(std::int32_t* first_out, std::int32_t* second_out) {
    *first_out = settings_int(facet_state.settings.kept_pair_first);
    *second_out = settings_int(facet_state.settings.kept_pair_second);
}
// The mode is stored as given, with no test of its range; start-up sets it to 1.
void facet_draw_mode_set(std::int32_t mode) {
    settings_int_set(facet_state.settings.draw_mode, mode);
}
std::int32_t facet_draw_mode_get() {
    return settings_int(facet_state.settings.draw_mode);
}
