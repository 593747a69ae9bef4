// Member groups: a placed model is shown in an instance through one group of the placed model,
// an entity of class 64 that lists the entities (member list) and the nested placements
// (placement list, each row naming the inner group through which that placement is shown) to
// be shown. Here are the lookup of groups by name, the mapping of a group through a placement to
// the group of the placed model, the group that governs an instance, and the insertion of
// entities into groups and their removal, with the proxies of every instance concerned brought
// up to date at once.
//
// While an insertion, removal or refresh bracket is open, lookups by name and mappings through
// placements are cached, so that a large set resolves each group once.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/entity_names.h"
#include "app/nodes.h"
#include "archive/restore.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "entitydb/worksets.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/coord_frames.h"
#include "occurrence/engine_inner.h"
#include "occurrence/group_refresh.h"
#include "occurrence/instance_display.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

namespace {
// An entity of this class gets result 1 from insert_into_owner before a member row is written, the
// same answer as for an entity that is listed already.
constexpr std::int32_t TYPE_UNRECORDED = 15;
// An entity of this class also counts as controlled when it holds forward links itself, not just
// when another entity links to it; see entity_is_group_controlled.
constexpr std::int32_t TYPE_GROUPED_ENTITY = CLASS_PLACED_DEFINITION.value;
// The default group of every model stands for all of it; a placement row whose inner group
// name begins with its name shows the placed model without restriction. A placement without a
// group of its own, or whose inner group is not found, is listed under the same name.
constexpr const char* DEFAULT_GROUP_NAME = "(all)";
// The length of DEFAULT_GROUP_NAME without its terminator. It is both the prefix compared in a
// placement row and the length given when the default group is named, so the two constants must
// change together.
constexpr std::size_t MEMBER_NAME_COMPARED = 5;
// Both bracket caches use this many buckets. Different keys can share a bucket (3 and 32 both give
// 3), so a lookup must compare the full key of every entry it meets.
constexpr std::size_t NAME_CACHE_BUCKETS = 29;
// Proxies collected for the update queue: room for this many at first, then doubled.
constexpr std::size_t COLLECTED_INITIAL = 512;
// Governing-group walks keep this many placements in place before they grow.
constexpr std::size_t PLACEMENTS_IN_PLACE = 128;
// The removal mode of removals inside working set 1 (no processing state asks for the hooks).
constexpr std::int32_t REMOVE_QUIET = 70;
constexpr std::int32_t PENDING_SUBMODE = -66;
// Placement rows: the placement record at position 1, the inner group's name from position 2.
constexpr std::int32_t ROW_NAME_POSITION = 2;
// The size of the buffer a row's text is read into. The string is built from the returned length,
// so a text that fills all 132 bytes needs no terminator.
constexpr std::int32_t ROW_NAME_LIMIT = 132;
// The order matters: the reference to the placement record comes first and the text second, as do
// the reference word and the owned word of the row class in member_group_attributes_define.
constexpr field_descriptor placement_row_fields[] = {{0, 1, 0, 1, 0, FIELD_REFERENCE},
                                                     {0, ROW_NAME_POSITION, 4, 1, 0, FIELD_TEXT}};
// The grouped-entity links that make an entity group controlled.
constexpr attribute_key GROUPED_BY = attribute_key_make_reference(12, 0, INVERSE_MODE_INVERSE);
constexpr attribute_key GROUPED_ENTITY_LINKS =
    attribute_key_make_reference(44, 0, INVERSE_MODE_FORWARD);
// Remembers a positive answer of is_complete. A group without a row for it counts as not known to
// be complete, and a negative answer is not stored.
constexpr attribute_key GROUP_COMPLETE = attribute_key_make_plain(232, 1, VALUE_TYPE_INT32);
// The references that insertion carries along with an entity (collect_named_attributes) and
// those that count_listed_attributes counts.
constexpr attribute_key NAMED_REFERENCE_KEYS[] = {occurrence_engine::MEMBER_GROUP_MEMBERS,
                                                  occurrence_engine::MEMBER_GROUP_PLACEMENTS,
                                                  GROUPED_ENTITY_LINKS, 0};
// The zero ends the list: the loops over these keys run until they meet it, so a new key must go
// before it.
constexpr attribute_key COUNTED_KEYS[] = {occurrence_engine::MEMBER_GROUP_MEMBERS,
                                          occurrence_engine::MEMBER_GROUP_PLACEMENTS, 0};

// One successful lookup by name. The entry is not revised while the bracket is open, so it relies
// on the group keeping its name and staying in place until the bracket closes.
struct NameEntry {
    std::uint32_t container;
    std::uint32_t group;
    std::string name;
};
// One answer of member_group_through_placement. Two outcomes are kept: an inner group that was
// found, and a group that has no row for the placement (found is false and mapped is 0).
struct MappingEntry {
    std::uint32_t record;  // own handle of the placement record
    std::uint32_t group;
    std::uint32_t mapped;
    bool found;
};
// Names are filed by container id, mappings by the handle of the placement record. Both go at once
// when the outermost bracket closes.
struct BracketCaches {
    std::array<std::vector<NameEntry>, NAME_CACHE_BUCKETS> names;
    std::array<std::vector<MappingEntry>, NAME_CACHE_BUCKETS> mappings;
};
struct GroupsState {
    // Also tells whether the attributes have been defined: CLASS_NONE until
    // member_group_attributes_define has run.
    class_id placement_row_class = CLASS_NONE;
    BracketCaches* caches = nullptr;  // null outside a bracket
    // The number of open brackets. Inner brackets share the caches of the outermost one, which
    // alone creates and frees them.
    std::int32_t bracket_depth = 0;
    bool inserting = false;  // insert_with_recovery runs its outermost level
};
}  // namespace
static constinit GroupsState groups_state;

using occurrence_engine::attached_handles;
using occurrence_engine::handle_of;
using occurrence_engine::is_full_proxy;
using occurrence_engine::is_instance;
using occurrence_engine::is_loaded;
using occurrence_engine::is_placement_record;
using occurrence_engine::MEMBER_GROUP_MEMBERS;
using occurrence_engine::MEMBER_GROUP_PLACEMENT_REFS;
using occurrence_engine::MEMBER_GROUP_PLACEMENTS;
using occurrence_engine::of_class;
using occurrence_engine::placed_container;

// May be called any number of times; the work is done on the first call. The functions that write
// group rows call it first, so that the row class and the attribute names exist before a row does.
void member_group_attributes_define() {
    if (groups_state.placement_row_class != CLASS_NONE) return;
    groups_state.placement_row_class = class_define("member group placement row", CLASS_NONE, 2);
    // Word 0 is a reference and word 1 an owned word: the row points at its placement record
    // without owning it, while the text belongs to the row.
    class_word_kinds_set(groups_state.placement_row_class, 0, 1, WORD_REF);
    class_word_kinds_set(groups_state.placement_row_class, 1, 1, WORD_OWNED);
    attribute_name_define(attribute_key_number(MEMBER_GROUP_MEMBERS),
                          {"group members", nullptr, nullptr, {}, 0});
    attribute_name_define(
        attribute_key_number(MEMBER_GROUP_PLACEMENTS),
        {"group placements", &groups_state.placement_row_class, placement_row_fields, {}, 2});
    attribute_name_define(attribute_key_number(GROUP_COMPLETE),
                          {"group complete", nullptr, nullptr, {}, 0});
}

// ---- Bracket caches -----------------------------------------------------------------------------

void group_caches_begin() {
    // Just the step from 0 to 1 makes caches. The depth is raised even when the caches exist
    // already, so every begin needs its own end.
    if (groups_state.bracket_depth++ > 0) return;
    // At depth 0 the caches should be null. If some are left over they are reported and dropped,
    // since their entries may describe names and rows that have changed since.
    if (groups_state.caches != nullptr) {
        report_warning(__FILE__, __LINE__, "the group caches were open already");
        delete groups_state.caches;
    }
    groups_state.caches = new BracketCaches();
}

void group_caches_end() {
    // With depth 2 the call lowers it to 1 and returns; with depth 1 it reaches 0 and frees the
    // caches. At depth 0 the count stays at 0 and does not go negative.
    if (groups_state.bracket_depth > 0 && --groups_state.bracket_depth > 0) return;
    delete groups_state.caches;
    groups_state.caches = nullptr;
}

namespace {
// Opens the caches for the life of a guarded section; closes them however the section ends.
struct CacheBracket {
    CacheBracket() { group_caches_begin(); }
    ~CacheBracket() { group_caches_end(); }
    // A copy would run group_caches_end a second time for one begin and close the caches under an
    // outer bracket that still uses them.
    CacheBracket(const CacheBracket&) = delete;
    CacheBracket& operator=(const CacheBracket&) = delete;
};
}  // namespace

static std::size_t bucket_of(std::uint32_t key) {
    return key % NAME_CACHE_BUCKETS;
}

// ---- Names --------------------------------------------------------------------------------------

static std::int32_t row_count(std::uint32_t tag, attribute_key key) {
    entity_tag entity = tag;
    // Zero is answered here, so callers can pass a holder or record that may be missing and get an
    // empty list instead of asking the attribute engine about no entity.
    return tag == 0 ? 0 : attr_value_count(&entity, &key);
}

// The order of the tests matters: the type is read just for a handle that is not zero and is live.
static bool is_group(std::uint32_t tag) {
    return tag != 0 && handle_is_live(tag) != 0 && entity_type(tag) == CLASS_MEMBER_GROUP.value;
}

// Subtype 0 is the plain kind: it alone may list placements and have its insertions carried into
// instances. The function is also used on ordinary entities, where it gives their own subtype.
static std::int32_t group_subtype(std::uint32_t group) {
    return entity_subtype(group);
}

// A group without a name raises an error here. A caller that may hold an unnamed group has to ask
// entity_name_exists first, as is_default_group does.
static std::string group_name(std::uint32_t group) {
    char buffer[ENTITY_NAME_READ_LIMIT + 1] = {};
    std::int32_t length = 0, found = 0;
    entity_name_get(group, buffer, &length, &found);
    if (found == 0) report_error(__FILE__, __LINE__, "member group %u has no name", group);
    // The length is held between 0 and the read limit, so the string is never built from beyond
    // the buffer, whatever length came back.
    return std::string(buffer,
                       static_cast<std::size_t>(std::clamp(length, 0, ENTITY_NAME_READ_LIMIT)));
}

static std::uint32_t container_of_tag(std::uint32_t tag) {
    return object_container(occurrence_object(tag));
}

// Answers from the open bracket's cache if it can, else walks the class 64 entities of the
// container and takes the first of subtype 0 with exactly this name. The result is 0 for a null
// name, an unknown container or no match.
std::uint32_t member_group_find(std::uint32_t container_id, const char* name) {
    if (name == nullptr) return 0;
    BracketCaches* caches = groups_state.caches;
    // The bucket only narrows the search, so both the container id and the name are compared.
    if (caches != nullptr)
        for (const NameEntry& entry : caches->names[bucket_of(container_id)])
            if (entry.container == container_id && entry.name == name) return entry.group;
    persistent_object* record = container_object_of_id(container_id);
    if (record == nullptr) return 0;
    entity_tag tag = 0;
    std::uint16_t status = 0;
    std::uint32_t found = 0;
    // The walk ends when tag becomes 0; the returned byte is not used. After a match bucket_next
    // still runs once and moves tag on, which is why the result is kept in found.
    for (std::uint8_t more =
             container_bucket_first(container_tag_checked(record), CLASS_MEMBER_GROUP.value, &tag, &status);
         tag != 0 && found == 0; more = bucket_next(&tag, &status)) {
        (void)more;
        // The subtype is tested first, so the name of a group of another subtype is not read and a
        // missing name there raises no error.
        if (group_subtype(tag) == 0 && group_name(tag) == name) found = tag;
    }
    // A miss is not remembered. A group created later in the same bracket is therefore found by
    // the next lookup.
    if (found != 0 && caches != nullptr)
        caches->names[bucket_of(container_id)].push_back({container_id, found, name});
    return found;
}

const char* default_group_name() {
    return DEFAULT_GROUP_NAME;
}

std::uint32_t default_group_of_container(std::uint32_t container_id) {
    return member_group_find(container_id, DEFAULT_GROUP_NAME);
}

// Compares the whole name, unlike placement rows, where the first five characters decide. A tag
// that is no live group, or a group without a name, gives false and not an error.
bool is_default_group(std::uint32_t group) {
    if (!is_group(group) || entity_name_exists(group) == 0) return false;
    return group_name(group) == DEFAULT_GROUP_NAME;
}

// Keeps the mark in a single row: row 1 is overwritten when it exists and appended when it does
// not, so marking a group twice leaves one row with the value 1.
void group_complete_set(std::uint32_t group) {
    if (group == 0) report_error(__FILE__, __LINE__, "no group to mark complete");
    entity_tag tag = group;
    const attribute_key key = GROUP_COMPLETE;
    const std::int32_t one = 1, row = 1, count = 1;
    if (row_count(group, GROUP_COMPLETE) > 0)
        attr_put_int_rows(&tag, &key, &row, &count, &one);
    else {
        std::int32_t first = 0;
        attr_append_ints(&tag, &key, &count, &one, &first);
    }
}
void group_complete_set_ref(const std::uint32_t* group) {
    group_complete_set(*group);
}

// A missing row reads as not complete, so groups need no mark when they are created.
static bool complete_byte(std::uint32_t group) {
    if (row_count(group, GROUP_COMPLETE) == 0) return false;
    entity_tag tag = group;
    const attribute_key key = GROUP_COMPLETE;
    const std::int32_t row = 1, count = 1;
    std::int32_t value = 0;
    attr_get_int_rows(&tag, &key, &row, &count, &value);
    return value != 0;
}

// Makes a new group in the current container on each call and does not look for an existing one;
// default_group_of_container answers whether there is one. Without a current model it raises an
// error.
std::uint32_t default_group_create() {
    const std::uint32_t container = current_container();
    persistent_object* record = container_object_of_id(container);
    if (record == nullptr) report_error(__FILE__, __LINE__, "no current model for a default group");
    const entity_tag group = entity_record_tag(container_new_entity(record, CLASS_MEMBER_GROUP.value, 0));
    std::int32_t created = 0;
    entity_name_set(group, DEFAULT_GROUP_NAME, static_cast<std::int32_t>(MEMBER_NAME_COMPARED),
                    &created);
    // The group stands for the whole model and lists nothing. With the mark set at once,
    // is_complete answers true without looking at its lists.
    group_complete_set(group);
    return group;
}

// ---- Placement rows -----------------------------------------------------------------------------

// The first row (from 1) of the group's placement list that refers to the record; 0 for none.
static std::int32_t placement_row_of(std::uint32_t group, std::uint32_t record) {
    // The group's row count is tested first, so a group without placements answers 0 without a
    // search.
    if (row_count(group, MEMBER_GROUP_PLACEMENTS) == 0) return 0;
    entity_tag tag = group, target = record;
    const attribute_key key = MEMBER_GROUP_PLACEMENTS;
    std::int32_t row = 0;
    return attr_find_ref_row(&tag, &key, &target, &row);
}

static std::string placement_row_name(std::uint32_t group, std::int32_t row) {
    entity_tag tag = group;
    const attribute_key key = MEMBER_GROUP_PLACEMENTS;
    const std::int32_t position = ROW_NAME_POSITION, limit = ROW_NAME_LIMIT;
    char buffer[ROW_NAME_LIMIT] = {};
    std::int32_t length = 0;
    attr_get_bytes(&tag, &key, &row, &position, &limit, buffer, &length);
    // A negative length gives an empty text, which matches neither the default name nor its
    // prefix.
    return std::string(buffer, static_cast<std::size_t>(std::max(length, 0)));
}

static void placement_row_append(std::uint32_t group, std::uint32_t record,
                                 const std::string& name) {
    // The attributes must be defined before the first row is written, and this may be the first
    // write of the run.
    member_group_attributes_define();
    entity_tag tag = group, target = record;
    const attribute_key key = MEMBER_GROUP_PLACEMENTS;
    const attribute_key inverse = attribute_key_inverse(MEMBER_GROUP_PLACEMENT_REFS);
    std::int32_t row = 0;
    // The reference goes in first because this call yields the row number under which the text is
    // then stored. The inverse key lets the record list the groups that hold it, which
    // groups_of_placement and member_group_rename read.
    attr_list_append_ref(&tag, &key, &inverse, &target, &row);
    const std::int32_t position = ROW_NAME_POSITION;
    const auto length = static_cast<std::int32_t>(name.size());
    attr_put_bytes(&tag, &key, &row, &position, &length, name.c_str());
}

// The group through which the placement itself asks to be shown; 0 when it has none, which shows
// the placed model without restriction unless an outer group governs.
static std::uint32_t record_group(const persistent_object* record) {
    return object_word(record, RECORD_WORD_GROUP);
}
// Gives the definition of the placed model. It may not be loaded, so callers that read the model
// further test it with is_loaded or for null.
static persistent_object* placed_definition(const persistent_object* record) {
    return object_at(object_word(record, RECORD_WORD_PLACED));
}

// ---- Mapping through placements -----------------------------------------------------------------

bool member_group_through_placement(std::uint32_t group, persistent_object* record,
                                    std::uint32_t* mapped_out) {
    // Three answers are possible. False: the placement is not shown under the group, or its model
    // is not loaded. True with 0: the placed model is shown without restriction. True with a tag:
    // it is shown through that inner group. Callers must look at both values.
    const std::uint32_t record_handle = handle_of(record);
    BracketCaches* caches = groups_state.caches;
    if (caches != nullptr)
        for (const MappingEntry& entry : caches->mappings[bucket_of(record_handle)])
            if (entry.record == record_handle && entry.group == group) {
                *mapped_out = entry.mapped;
                // A remembered false comes with 0 in mapped_out, the same as an answer worked out
                // afresh.
                return entry.found;
            }
    *mapped_out = 0;
    const persistent_object* placed = placed_definition(record);
    // This answer is not remembered, so a model that gets loaded while the bracket is open is seen
    // by the next call.
    if (!is_loaded(placed)) return false;
    // Does nothing outside a bracket. The unrestricted answer and the removal of a row below are
    // not passed to it, so those cases are worked out anew each time.
    const auto remember = [&](std::uint32_t mapped, bool found) {
        if (caches != nullptr)
            caches->mappings[bucket_of(record_handle)].push_back(
                {record_handle, group, mapped, found});
    };
    const std::int32_t row = placement_row_of(group, record_handle);
    if (row == 0) {
        remember(0, false);
        return false;
    }
    const std::string name = placement_row_name(group, row);
    // Only the first five characters are compared, so the texts "(all)" and "(all) parts" both
    // mean no restriction, while the shorter "(al" does not. mapped_out stays 0.
    if (name.compare(0, MEMBER_NAME_COMPARED, DEFAULT_GROUP_NAME) == 0) return true;
    // The row holds a name and no handle, so the inner group has to be looked up in the container
    // of the placed model. That is why member_group_rename must rewrite rows.
    const std::uint32_t inner =
        member_group_find(object_word(placed, DEFINITION_WORD_CONTAINER), name.c_str());
    if (inner == 0) {
        // The inner group is gone: the row is stale and goes now.
        entity_tag tag = group;
        // A lookup can thus change the group's list. Callers must not carry row numbers of this
        // list across the call.
        const attribute_key key = MEMBER_GROUP_PLACEMENTS;
        attr_delete_ref_row_guarded(&tag, &key, &row);
        return false;
    }
    *mapped_out = inner;
    remember(inner, true);
    return true;
}

bool member_group_through_placement_handle(std::uint32_t group, std::uint32_t record,
                                           std::uint32_t* mapped_out) {
    return member_group_through_placement(
        group, occurrence_engine::placement_record_checked(record), mapped_out);
}

// ---- The governing group ------------------------------------------------------------------------

bool governing_group(std::uint32_t instance, std::uint32_t* group_out) {
    *group_out = 0;
    // True with 0 means the instance is shown without restriction by a group, which is also the
    // answer for a root instance and for an object that is no instance. On false, the callers in
    // this module leave the instance alone.
    persistent_object* object = occurrence_object(instance);
    if (!is_instance(object) || !is_instance(object_owner(object))) return true;
    if (!instance_is_enabled(instance)) return false;
    // The placements from the instance up to the root's children, nearest first.
    std::vector<persistent_object*> placements;
    placements.reserve(PLACEMENTS_IN_PLACE);
    // Stops below the root, which has no placement record. For root, A, B and C nested in that
    // order, starting at C gives the records of C, B and A.
    for (persistent_object* at = object; is_instance(object_owner(at)); at = object_owner(at)) {
        const persistent_object* target = occurrence_object(proxy_target_of_object(at));
        // One model or record that is not loaded anywhere on the path ends the walk with false,
        // because the chain of groups cannot be followed past it.
        if (!is_loaded(target)) return false;
        if (entity_flags_equal_1024(object_word(target, DEFINITION_WORD_CONTAINER)) != 0)
            return false;
        persistent_object* record =
            occurrence_object(object_word(at, INSTANCE_WORD_PLACEMENT_REFERENCE));
        if (!is_loaded(record)) return false;
        placements.push_back(record);
    }
    if (placements.size() == 1) {
        *group_out = record_group(placements.front());
        return *group_out == 0 || !is_default_group(*group_out);
    }
    std::uint32_t group = 0;
    // Works inwards from the outermost placement and leaves index 0 for the end. With the records
    // of C, B and A, the group G of A's record is taken first, then mapped through B's record to a
    // group of B's model, and at last through C's record.
    for (std::size_t k = placements.size() - 1; k >= 1; --k) {
        // While nothing restricts, the placement's own group starts a new chain. This also happens
        // after a mapping gave 0, so a placement's own group counts only where no outer group
        // governs.
        if (group == 0) {
            group = record_group(placements[k]);
            continue;
        }
        std::uint32_t mapped = 0;
        if (!member_group_through_placement(group, placements[k], &mapped)) return false;
        group = mapped;
    }
    // The same rule for the instance's own placement: its record's group applies when the outer
    // chain leaves it unrestricted.
    if (group == 0) {
        *group_out = record_group(placements.front());
        return true;
    }
    return member_group_through_placement(group, placements.front(), group_out);
}

// ---- Group control and membership ---------------------------------------------------------------

// The entity that the kernel relates to a compound entity's kernel object (a face for subtype 3,
// through the first relation, an edge for subtype 2 through the second); 0 when none.
static std::uint32_t compound_related_entity(std::uint32_t tag, std::int32_t subtype) {
    const kernel_tag own = entity_kernel_tag(tag);
    kernel_tag related = 0;
    // Without a kernel object of its own the entity has no relations to ask for.
    if (own == 0) return 0;
    const std::int32_t status =
        subtype == 3 ? kernel_entity_ref_a(own, &related) : kernel_entity_ref_b(own, &related);
    if (status != 0 || related == 0) return 0;
    // The index lookup answers 0 when no entity carries the tag, and raises no error, so a related
    // kernel object that has no entity counts as no relation.
    const std::int32_t related_tag = related;
    std::uint32_t entity = 0;
    return entity_of_kernel_tag(&related_tag, &entity);
}

// A compound entity of subtype 2 or 3 (an edge or a face of a kernel body) reads its second
// property value and bit 2 from the entity that the kernel relates to it; 0 for any other
// entity or when the kernel relates none.
std::uint32_t group_property_source(std::uint32_t tag) {
    entity_tag entity = tag;
    std::int32_t type = 0, subtype = 0;
    entity_type_subtype(&entity, &type, &subtype);
    if (type != CLASS_COMPOUND.value || (subtype != 2 && subtype != 3)) return 0;
    const std::uint32_t related = compound_related_entity(tag, subtype);
    // An entity related to itself gives 0, so a caller that goes on to the source never ends up at
    // the entity it came from.
    return related == tag ? 0 : related;
}

// An entity held in the second container reads its properties through its substitute: for a
// compound of subtype 2 or 3 the entity the kernel relates to it, for any other entity (or when
// there is none) the entity itself.
std::uint32_t held_entity_substitute(std::uint32_t tag) {
    const std::uint32_t source = group_property_source(tag);
    return source != 0 ? source : tag;
}

// The related entity of a compound member seen through an occurrence is the occurrence, in the
// same instance, of the entity the kernel relates to the member's target; for an entity that is
// no occurrence it is the related entity itself. 0 when the kernel relates none.
void proxy_related_entity_get(const std::uint32_t* tag, std::uint32_t* related_out) {
    // Zero is ruled out before the proxy test, and the same flag decides both steps: the relation
    // is asked of the target, and its answer is brought back under the occurrence.
    const bool through_proxy = *tag != 0 && is_proxy_handle(*tag) != 0;
    const std::uint32_t related = group_property_source(through_proxy ? proxy_target(*tag) : *tag);
    *related_out = related != 0 && through_proxy ? proxy_resolve_ptr(*tag, related) : related;
}

bool entity_is_group_controlled(std::uint32_t tag) {
    entity_tag entity = tag;
    std::int32_t type = 0, subtype = 0;
    entity_type_subtype(&entity, &type, &subtype);
    // An edge or a face is judged by the entity the kernel relates to it. If there is none, the
    // tests below fall on the edge or face itself.
    if (type == CLASS_COMPOUND.value && (subtype == 2 || subtype == 3)) {
        const std::uint32_t related = compound_related_entity(tag, subtype);
        if (related != 0) entity = related;
    }
    // The inverse list comes first: one link from another entity is enough. Forward links count
    // just for a placed definition.
    if (row_count(entity, GROUPED_BY) > 0) return true;
    return entity_type(entity) == TYPE_GROUPED_ENTITY &&
           row_count(entity, GROUPED_ENTITY_LINKS) > 0;
}

// Asks from the entity's side, by reading the groups its reference holder is listed in. With group
// 0 the question becomes whether any group lists it.
bool owner_reference_contains(std::uint32_t group, std::uint32_t tag) {
    const std::uint32_t holder = entity_reference_holder(tag);
    // Placement records and ordinary members are listed under different attributes, so the kind of
    // the holder decides which inverse list is read.
    const attribute_key key = is_placement_record(occurrence_object(holder))
                                  ? attribute_key_inverse(MEMBER_GROUP_PLACEMENT_REFS)
                                  : attribute_key_inverse(MEMBER_GROUP_MEMBERS);
    const std::int32_t rows = row_count(holder, key);
    if (group == 0) return rows > 0;
    entity_tag entity = holder;
    const std::int32_t one = 1;
    // Attribute rows are numbered from 1, so the last row has the number of the count itself.
    for (std::int32_t row = 1; row <= rows; ++row) {
        entity_tag held = 0;
        attr_get_ref_rows(&entity, &key, &row, &one, &held);
        if (held == group) return true;
    }
    return false;
}

// ---- Insertion ----------------------------------------------------------------------------------

namespace {
// What one insertion passes to each instance it reaches.
struct Propagation {
    std::uint32_t group;
    std::uint32_t entity;
    std::int32_t type;
    std::int32_t subtype;
    // The entities being inserted in the same operation, or null for a single entity. A compound
    // member may rely on its group being in here before the group has a row.
    persistent_object* set;
    // Nonzero asks for the occurrences to be gathered for the update queue.
    std::int32_t flag;
    // Belongs to insert_into_owner, which queues its contents after all instances have been
    // handled; it must outlive the loop over them.
    std::vector<std::uint32_t>* collected;
};
}  // namespace

// Makes the entity appear in one instance: a full occurrence is shown again, a missing one is made
// as a light one. Root instances are left out, since they are placed by no record and no group
// applies to them.
static void insert_into_instance(std::uint32_t instance, const Propagation& p) {
    persistent_object* object = occurrence_object(instance);
    if (!is_instance(object) || !is_instance(object_owner(object))) return;
    std::uint32_t governing = 0;
    if (!governing_group(instance, &governing)) return;
    // Under another group the insertion changes nothing in this instance. With governing 0 it goes
    // on, because an unrestricted instance shows new entities too.
    if (governing != 0 && governing != p.group) return;
    if (!entity_needs_proxy(p.entity, governing)) return;
    const bool in_second = instance_container_is_current_second(object);
    // A compound member appears under a governing group just when its own group, its first child,
    // is listed there too or is part of the set now being inserted. Without the look into the set,
    // members inserted ahead of their group would be turned away.
    if (governing != 0 && p.type == CLASS_COMPOUND.value && p.subtype != 0) {
        const std::uint32_t child = entity_child_first(p.entity);
        if (child != 0 && !owner_reference_contains(governing, child) &&
            (p.set == nullptr || idset_contains(p.set, child) == 0))
            return;
    }
    // Holds the handle of the occurrence that is there already, or 0 for none, and below also that
    // of a newly made one.
    std::uint32_t collected = proxy_find_typed({instance, p.entity, p.type});
    persistent_object* proxy = occurrence_object(collected);
    if (is_full_proxy(proxy)) {
        // Removal hides a full occurrence and does not delete it, so inserting the entity again
        // has to bring it back.
        proxy_hidden_set(proxy, 0);
        if (set_member_find(collected) == 0 && p.type != CLASS_COMPOUND.value)
            (void)entity_node_attach_plain(collected, 0);
        occurrence_mark_update(collected, 1, 0);
    } else if (collected == 0) {
        // Reached only when nothing was found. A light occurrence that exists already is left as
        // it is.
        collected = light_proxy_create(p.entity, instance);
    }
    // Gathers the occurrence when updates are wanted and the instance's container is the current
    // second one. Compound members with a subtype other than 0 are not gathered.
    if (p.flag != 0 && in_second && !(p.type == CLASS_COMPOUND.value && p.subtype != 0)) {
        if (p.collected->empty()) p.collected->reserve(COLLECTED_INITIAL);
        p.collected->push_back(collected);
    }
}

// Refreshes, under the group, every placed instance of the group's model that the group governs.
static void group_refresh_instances(const persistent_object* definition, std::uint32_t group) {
    if (definition == nullptr) return;
    for (const std::uint32_t attached :
         attached_handles(handle_of(const_cast<persistent_object*>(definition)))) {
        persistent_object* object = occurrence_object(attached);
        if (!of_class(object, instance_class())) continue;
        std::uint32_t governing = 0;
        if (governing_group(attached, &governing) && governing == group)
            refresh_instances_of_parent(
                object, occurrence_object(object_word(object, INSTANCE_WORD_PLACEMENT_REFERENCE)),
                nullptr, group);
    }
}

// The callers test the result for null before they walk the instances attached to it.
static persistent_object* definition_of_group(std::uint32_t group) {
    return occurrence_object(container_owner_handle(container_of_tag(group)));
}

// What insertion refuses whatever the group: an entity without a live object, an occurrence
// proxy, an instance without a parent. The checks against the group itself (its container, its
// subtype, the class shown in instances) are the insertion's.
bool entity_insertable(std::uint32_t tag) {
    const persistent_object* object = occurrence_object(tag);
    if (object == nullptr || object_is_stub(object)) return false;
    // The instance test has to come before the proxy test: an instance with a parent can be
    // inserted, whereas the last line refuses whatever counts as a proxy.
    if (is_instance(object)) return is_instance(object_owner(object));
    return is_proxy_object(object) == 0;
}

// Returns 0 when the insertion was carried through and 1 when there was nothing to do: the entity
// is listed already or is of a class that is not recorded. Refusals raise errors, and they come
// before the first row is written.
std::uint8_t insert_into_owner(const owner_insertion& request) {
    const std::uint32_t group = request.group;
    const std::uint32_t entity = request.entity;
    persistent_object* object = occurrence_object(entity);
    if (object == nullptr) report_error(__FILE__, __LINE__, "entity %u has no object", entity);
    // The default group already stands for the whole model, so single entries would have no
    // meaning in it.
    if (is_default_group(group))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_DEFAULT_GROUP,
                          "nothing may be inserted into the default group %u", group);
    member_group_attributes_define();
    const std::uint32_t group_container = container_of_tag(group);
    const std::int32_t group_kind = group_subtype(group);
    if (is_instance(object)) {
        persistent_object* parent = object_owner(object);
        // A root instance was not made from a placement record, and the record is what the group
        // would list.
        if (!is_instance(parent))
            report_error_code(__FILE__, __LINE__, OCCURRENCE_NOT_INSERTABLE,
                              "instance %u has no parent", entity);
        // The placement belongs to the model that the parent instance shows. If the parent shows
        // container 5, only a group in container 5 can list the placement.
        const std::uint32_t found = placed_container(parent);
        if (found != group_container)
            report_error_code(__FILE__, __LINE__, OCCURRENCE_NOT_INSERTABLE,
                              "instance %u lies in model %u, not in the group's model %u", entity,
                              found, group_container);
        if (group_kind != 0)
            report_error_code(__FILE__, __LINE__, OCCURRENCE_GROUP_NOT_PLAIN,
                              "group %u takes no instances", group);
        // The row refers to the placement record and not to this instance, so one row covers every
        // instance made from that placement.
        const std::uint32_t record = object_word(object, INSTANCE_WORD_PLACEMENT_REFERENCE);
        if (placement_row_of(group, record) != 0) return 1;
        const std::uint32_t inner =
            record_group(occurrence_engine::placement_record_checked(record));
        // The row takes over the group the placement is shown through at this moment, by name. A
        // placement without one is entered as "(all)".
        placement_row_append(group, record, inner == 0 ? DEFAULT_GROUP_NAME : group_name(inner));
        if (request.flag != 0) group_refresh_instances(definition_of_group(group), group);
        container_mark_modified(group_container);
        return 0;
    }
    entity_tag tag = entity;
    std::int32_t type = 0, subtype = 0;
    entity_type_subtype(&tag, &type, &subtype);
    if (is_proxy_object(object) != 0) {
        report_mark_object(object);
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NOT_INSERTABLE,
                          "occurrence %u cannot be inserted into a group", entity);
    }
    // The class matters just for plain groups, because the members of other groups are not carried
    // into instances.
    if (group_kind == 0 && !type_is_instance_visible(type)) {
        report_mark_object(object);
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NOT_INSERTABLE,
                          "entities of class %d are never shown in instances", type);
    }
    // Edges and faces get no member row, so there is no test for an existing one either; they go
    // straight on to the instances.
    if (!(type == CLASS_COMPOUND.value && (subtype == 2 || subtype == 3))) {
        if (owner_reference_contains(group, entity)) return 1;
        if (type == TYPE_UNRECORDED) return 1;
        entity_tag group_tag = group;
        const attribute_key key = MEMBER_GROUP_MEMBERS;
        const attribute_key inverse = attribute_key_inverse(MEMBER_GROUP_MEMBERS);
        const std::int32_t one = 1;
        std::int32_t first = 0;
        // The row is written with its inverse, so membership can be asked from the entity's side,
        // as owner_reference_contains and member_row_remove do.
        attr_append_refs(&group_tag, &key, &inverse, &one, &tag, &first);
    }
    if (group_kind == 0) {
        const std::uint32_t definition = container_owner_handle(group_container);
        const std::uint32_t definition_container = owner_id_of(definition);
        // True when the group's definition lies outside the current second container. Updates that
        // were waiting are then flushed before this insertion, and the occurrences gathered by it
        // are queued after the loop.
        const bool elsewhere = current_second() != definition_container;
        if (elsewhere && request.flag != 0) update_queue_flush();
        std::vector<std::uint32_t> collected;
        std::int32_t count = 0;
        std::uint32_t* instances = nullptr;
        // Hands over an allocated array, which is freed after the loop.
        entity_instances_list(entity, &count, &instances);
        const Propagation propagation{group,       entity,       type,      subtype,
                                      request.set, request.flag, &collected};
        for (std::int32_t k = 0; k < count; ++k) insert_into_instance(instances[k], propagation);
        mem_free(instances);
        if (elsewhere)
            for (std::uint32_t handle : collected) update_queue_add(&handle);
        if (!collected.empty()) (void)call_interrupt_check();
    }
    container_mark_modified(group_container);
    return 0;
}

// Inserts the entity and, one by one, every entity it refers to.
static void insert_with_references(std::uint32_t group, std::uint32_t entity,
                                   persistent_object* set, std::int32_t flag) {
    (void)insert_into_owner({group, entity, set, flag});
    // The entity goes in before what it refers to. Result 1 is ignored in both places, so
    // references that are in the group already do not stop the rest.
    std::int32_t count = 0;
    std::uint32_t* referenced = nullptr;
    ref_closure_collect(entity, &count, &referenced);
    // The collected list can hold zero entries; they are skipped because insert_into_owner raises
    // an error for an entity without an object.
    for (std::int32_t k = 0; k < count; ++k)
        if (referenced[k] != 0) (void)insert_into_owner({group, referenced[k], set, flag});
    mem_free(referenced);
}

void insert_with_recovery(std::uint32_t group, std::uint32_t entity, std::int32_t flag) {
    // A call that arrives while an insertion is running inserts just its one entity, without its
    // references and without another guard. The outermost call sees to both.
    if (groups_state.inserting) {
        (void)insert_into_owner({group, entity, nullptr, flag});
        return;
    }
    groups_state.inserting = true;
    const bool finished = guard_jump([&] {
        CacheBracket bracket;
        insert_with_references(group, entity, nullptr, flag);
    });
    // Cleared before the error is raised again. Otherwise one failed insertion would make all
    // later calls look like nested ones, and references would no longer be carried along.
    groups_state.inserting = false;
    if (!finished) error_reraise();
}

namespace {
struct SetPass {
    std::uint32_t group;
    persistent_object* set;
    std::int32_t flag;
    bool plain;  // the pass over entities of subtype 0
};
}  // namespace

static std::int32_t insert_set_member(std::uint32_t id, void* user) {
    const auto* pass = static_cast<const SetPass*>(user);
    // The entity belongs to this pass when its kind matches. A face of subtype 3 goes in while
    // plain is false, an entity of subtype 0 while plain is true, so each is handled in exactly
    // one pass.
    if ((group_subtype(id) == 0) == pass->plain)
        insert_with_references(pass->group, id, pass->set, pass->flag);
    return 0;
}

void insert_set_into_owner(std::uint32_t group, persistent_object* set, std::int32_t flag) {
    const bool finished = guard_jump([&] {
        CacheBracket bracket;
        // Entities with a subtype go first, those of subtype 0 second. The whole set travels
        // along, so that a compound member in the first pass is accepted although its group gets
        // its row in the second.
        for (const bool plain : {false, true}) {
            SetPass pass{group, set, flag, plain};
            idset_for_each(set, insert_set_member, &pass);
        }
    });
    if (!finished) error_reraise();
}

void class64_group_insert(std::uint32_t group, std::uint32_t set, std::int32_t flag) {
    // A set that yields no object inserts nothing and raises no error.
    persistent_object* members = object_at_checked(set);
    if (members != nullptr) insert_set_into_owner(group, members, flag);
}

// Returns 1 when the group lists the placement already; the existing row keeps its text, whatever
// name the request carries.
std::uint8_t insert_placement_into_owner(const placement_insertion& request) {
    if (placement_row_of(request.group, request.record) != 0) return 1;
    const persistent_object* record = occurrence_engine::placement_record_checked(request.record);
    const persistent_object* placed = placed_definition(record);
    // This text stays when no name is given, the placed model cannot be reached or it has no group
    // of that name. The placement is then shown without restriction.
    std::string name = DEFAULT_GROUP_NAME;
    if (request.name != nullptr && placed != nullptr) {
        // Any group of that name in the placed model will do, whatever its subtype.
        persistent_object* container =
            container_object_of_id(object_word(placed, DEFINITION_WORD_CONTAINER));
        entity_tag tag = 0;
        std::uint16_t status = 0;
        if (container != nullptr)
            for ((void)container_bucket_first(container_tag_checked(container), CLASS_MEMBER_GROUP.value, &tag,
                                              &status);
                 tag != 0; (void)bucket_next(&tag, &status))
                if (group_name(tag) == request.name) {
                    // The requested name is taken only after a group with exactly that name has
                    // been met, so the row does not start out with a name unknown in the placed
                    // model.
                    name = request.name;
                    break;
                }
    }
    placement_row_append(request.group, request.record, name);
    // There is no flag to hold this back, unlike in insert_into_owner: the governed instances are
    // refreshed on every insertion of a placement.
    group_refresh_instances(definition_of_group(request.group), request.group);
    return 0;
}

// ---- Removal ------------------------------------------------------------------------------------

static void remove_from_instance(persistent_object* top, std::uint32_t group, std::uint32_t entity,
                                 std::int32_t type) {
    // Walks the instance and everything nested in it with its own stack, so deep nesting costs no
    // call depth.
    std::vector<persistent_object*> pending{top};
    while (!pending.empty()) {
        persistent_object* instance = pending.back();
        pending.pop_back();
        // The children are stacked before the tests below can skip this instance. A nested
        // instance can show the group's model although the one around it does not.
        for (persistent_object* child : occurrence_engine::children_of(instance))
            pending.push_back(child);
        const persistent_object* target = occurrence_object(proxy_target_of_object(instance));
        // Goes on just for instances that show the model the group belongs to.
        if (!is_loaded(target) ||
            object_word(target, DEFINITION_WORD_CONTAINER) != container_of_tag(group))
            continue;
        std::uint32_t governing = 0;
        // An instance without a governing group keeps the entity, because it shows the whole model
        // whatever the group lists.
        if (!governing_group(handle_of(instance), &governing) || governing != group) continue;
        const std::uint32_t occurrence = proxy_find_typed({handle_of(instance), entity, type});
        persistent_object* proxy = occurrence_object(occurrence);
        if (proxy == nullptr) continue;
        if (is_full_proxy(proxy)) {
            // A full occurrence is hidden and kept, and insert_into_instance can show it again; a
            // light one is removed outright below.
            proxy_hidden_set(proxy, 1);
            if (set_member_find(occurrence) == 0 && type != CLASS_COMPOUND.value)
                (void)entity_node_attach_plain(occurrence, 0);
            occurrence_mark_update(occurrence, 1, 0);
        } else {
            proxy_remove(occurrence);
        }
    }
}

// Takes the entity out of the group (the group out of the entity's list of groups).
static void member_row_remove(std::uint32_t group, std::uint32_t entity) {
    entity_tag tag = entity, held = group;
    const attribute_key key = attribute_key_inverse(MEMBER_GROUP_MEMBERS);
    if (row_count(entity, key) == 0) return;
    std::int32_t row = 0;
    // The entity's list of groups serves as the membership test: if the group is not in it, the
    // group's own list is left alone.
    if (attr_find_ref_row(&tag, &key, &held, &row) == 0) return;
    entity_tag group_tag = group;
    const attribute_key forward = MEMBER_GROUP_MEMBERS;
    std::int32_t group_row = 0;
    // The row deleted is the one in the group's list of members, looked up here because its number
    // differs from that in the entity's list.
    if (attr_find_ref_row(&group_tag, &forward, &tag, &group_row) != 0)
        attr_delete_ref_row_keep(&group_tag, &forward, &group_row);
}

void remove_from_owner(const owner_removal& request) {
    // The bracket lies inside the guard, and an error is raised again only after the guarded
    // section has ended.
    const bool finished = guard_jump([&] {
        CacheBracket bracket;
        const std::uint32_t group = request.group;
        persistent_object* object = occurrence_object(request.entity);
        if (is_instance(object)) {
            if (group_subtype(group) != 0)
                report_error_code(__FILE__, __LINE__, OCCURRENCE_GROUP_NOT_PLAIN,
                                  "group %u holds no instances", group);
            std::int32_t row =
                placement_row_of(group, object_word(object, INSTANCE_WORD_PLACEMENT_REFERENCE));
            // No row means the group did not list the placement. That is no error, and the
            // instances are refreshed all the same.
            if (row != 0) {
                entity_tag tag = group;
                const attribute_key key = MEMBER_GROUP_PLACEMENTS;
                attr_delete_ref_row_keep(&tag, &key, &row);
            }
            group_refresh_instances(definition_of_group(group), group);
        } else {
            // The entity and the nonzero entities it refers to, the same selection that
            // insert_with_references puts in, so a removal takes back what an insertion carried
            // along.
            std::vector<std::uint32_t> entities{request.entity};
            std::int32_t count = 0;
            std::uint32_t* referenced = nullptr;
            ref_closure_collect(request.entity, &count, &referenced);
            for (std::int32_t k = 0; k < count; ++k)
                if (referenced[k] != 0) entities.push_back(referenced[k]);
            mem_free(referenced);
            // All rows go before the first instance is touched. An entity that is not in the group
            // is passed over by member_row_remove.
            for (const std::uint32_t entity : entities) member_row_remove(group, entity);
            // Groups of other subtypes have no effect on what instances show, so only a plain
            // group leads on to the occurrences.
            if (group_subtype(group) == 0) {
                persistent_object* definition = definition_of_group(group);
                if (definition != nullptr)
                    for (const std::uint32_t attached : attached_handles(handle_of(definition)))
                        if (of_class(occurrence_object(attached), instance_class()))
                            for (const std::uint32_t entity : entities)
                                remove_from_instance(occurrence_object(attached), group, entity,
                                                     entity_type(entity));
            }
        }
        container_mark_modified(container_of_tag(group));
    });
    if (!finished) error_reraise();
}

void remove_from_owner_in_set(std::uint32_t group, std::uint32_t entity) {
    const std::int32_t previous = set_select(1);
    // True when working set 1 was not selected already. Then this call begins the set, processes
    // it and selects the previous one again; otherwise all of that is left to whoever selected it.
    const bool other = previous != 1;
    if (other) set_begin();
    const bool finished = guard_jump([&] { remove_from_owner({group, entity, REMOVE_QUIET}); });
    if (!finished) {
        // After a failure the sets are cleared and not processed, so a removal that stopped
        // halfway leaves no pending entities behind.
        if (other) sets_clear_all();
        error_reraise();
    }
    if (other) {
        pending_entities_process(REMOVE_QUIET, PENDING_SUBMODE);
        (void)set_select(previous);
    }
}

// ---- Detaching a group --------------------------------------------------------------------------

bool group_governs_instances(std::uint32_t group) {
    // Stops at the first instance the group governs. A group whose model has no definition governs
    // none.
    const persistent_object* definition = definition_of_group(group);
    if (definition == nullptr) return false;
    for (const std::uint32_t attached :
         attached_handles(handle_of(const_cast<persistent_object*>(definition)))) {
        if (!is_instance(occurrence_object(attached))) continue;
        std::uint32_t governing = 0;
        if (governing_group(attached, &governing) && governing == group) return true;
    }
    return false;
}

static void group_detach(std::uint32_t group, bool hook) {
    if (is_default_group(group))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_DEFAULT_GROUP,
                          "the default group %u may not be detached", group);
    const bool plain = group_subtype(group) == 0;
    bool governed = false;
    if (plain) {
        // Must be asked before the records are changed: governing_group reads the group from the
        // placement records, and after the loop below it would no longer find this one.
        governed = group_governs_instances(group);
        persistent_object* definition = definition_of_group(group);
        if (definition != nullptr)
            for (const std::uint32_t attached : attached_handles(handle_of(definition))) {
                persistent_object* record = occurrence_object(attached);
                // Placements shown through this group lose it and are left without a group of
                // their own.
                if (is_placement_record(record) && record_group(record) == group)
                    placement_record_group_set(record, 0);
            }
    }
    container_mark_modified(container_of_tag(group));
    entity_tag tag = group, frame = 0;
    entity_frame_handle_get_ref(&tag, &frame);
    entity_mark_changed(&tag);
    // If no instance was governed, nothing shown has changed, and both the refresh and the hook
    // are left out.
    if (plain && governed) {
        refresh_all_instances();
        if (hook) post_change_hook();
    }
}

void member_group_detach(std::uint32_t group) {
    group_detach(group, true);
}
void member_group_detach_quiet(std::uint32_t group) {
    group_detach(group, false);
}

// ---- Lists and walks ----------------------------------------------------------------------------

void groups_of_placement(const placement_groups_request& request) {
    *request.count_out = 0;
    *request.groups_out = nullptr;
    *request.names_out = nullptr;
    // The record's inverse list names the groups that hold it. With no rows the outputs keep the 0
    // and nulls set above, so the caller then has nothing to free.
    const attribute_key key = attribute_key_inverse(MEMBER_GROUP_PLACEMENT_REFS);
    const std::int32_t rows = row_count(request.record, key);
    if (rows == 0) return;
    std::vector<std::uint32_t> groups(static_cast<std::size_t>(rows));
    entity_tag record = request.record;
    const std::int32_t first = 1;
    attr_get_ref_rows(&record, &key, &first, &rows, groups.data());
    // The caller gets two arrays with one entry per row, plus a separate allocation for every
    // name; all of them come from mem_alloc.
    auto* held = static_cast<std::uint32_t*>(
        mem_alloc(rows * static_cast<std::int32_t>(sizeof(std::uint32_t))));
    auto* names = static_cast<char**>(mem_alloc(rows * static_cast<std::int32_t>(sizeof(char*))));
    for (std::int32_t k = 0; k < rows; ++k) {
        const std::uint32_t group = groups[static_cast<std::size_t>(k)];
        const std::int32_t row = placement_row_of(group, request.record);
        if (row == 0) {
            // The error call does not return, so what was built so far is freed first. At k = 2
            // that is names 0 and 1, then both arrays.
            for (std::int32_t made = 0; made < k; ++made) mem_free(names[made]);
            mem_free(names);
            mem_free(held);
            report_error(__FILE__, __LINE__, "group %u has no row for placement %u", group,
                         request.record);
        }
        const std::string name = placement_row_name(group, row);
        held[k] = group;
        // One byte more than the length for the terminator, which the copy below includes: the
        // name "Top" takes 4 bytes.
        names[k] = static_cast<char*>(mem_alloc(static_cast<std::int32_t>(name.size()) + 1));
        std::memcpy(names[k], name.c_str(), name.size() + 1);
    }
    *request.count_out = rows;
    *request.groups_out = held;
    *request.names_out = names;
}

// ---- Renaming -----------------------------------------------------------------------------------

// The text a placement row carries for an inner group: its name, or the default text for none.
static std::string row_text_of(std::uint32_t inner) {
    return inner == 0 ? std::string(DEFAULT_GROUP_NAME) : group_name(inner);
}

// Replaces the text from position 2 on and leaves the reference at position 1, so the row keeps
// its placement and its number.
static void placement_row_name_set(std::uint32_t group, std::int32_t row, const std::string& name) {
    entity_tag tag = group;
    const attribute_key key = MEMBER_GROUP_PLACEMENTS;
    const std::int32_t position = ROW_NAME_POSITION;
    const auto length = static_cast<std::int32_t>(name.size());
    attr_put_bytes(&tag, &key, &row, &position, &length, name.c_str());
}

// Changes only the text of the row. Neither the instances nor an open cache are brought up to date
// here.
void group_placement_row_rename(const placement_row_rename& request) {
    const std::uint32_t group = request.group;
    if (group_subtype(group) != 0)
        report_error_code(__FILE__, __LINE__, OCCURRENCE_GROUP_NOT_PLAIN,
                          "group %u lists no placements", group);
    // The default group accepts no entries, so there is no row that could be renamed.
    if (is_default_group(group))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_GROUP_NO_ROW,
                          "the default group %u names no placement", group);
    if (!owner_reference_contains(group, request.record))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_GROUP_NO_ROW,
                          "group %u does not list placement %u", group, request.record);
    const std::int32_t row = placement_row_of(group, request.record);
    if (row == 0) return;
    // An inner group of 0 writes "(all)", which turns the row into one that shows the placed model
    // without restriction.
    placement_row_name_set(group, row, row_text_of(request.inner));
}

// The placement records of every definition of the session that place the definition.
static std::vector<persistent_object*> records_placing(const persistent_object* definition) {
    std::vector<persistent_object*> found;
    // A definition keeps no list used here of the records that place it, so the records of all
    // definitions are searched and compared by object.
    for (persistent_object* placing : occurrence_engine::definitions_in_order())
        for (persistent_object* record : occurrence_engine::placement_records_in_order(placing))
            if (placed_definition(record) == definition) found.push_back(record);
    return found;
}

void member_group_rename(const std::uint32_t* group, const char* text, const std::int32_t* length) {
    // Read before the name is set, because rows are later recognised by the old text.
    const std::string old_name = group_name(*group);
    entity_name_set_ref(group, text, length);
    std::uint32_t changed = *group;
    entity_post_change_hook(&changed);
    // Read back from the entity and not taken from the argument, so the rows receive the name as
    // it was stored.
    const std::string new_name = group_name(*group);
    const persistent_object* definition = definition_of_container(container_of_tag(*group));
    for (persistent_object* record :
         definition == nullptr ? std::vector<persistent_object*>{} : records_placing(definition)) {
        const std::uint32_t record_handle = handle_of(record);
        const attribute_key naming = attribute_key_inverse(MEMBER_GROUP_PLACEMENT_REFS);
        // The list of groups is read from the record's side, which avoids a search through all
        // groups of the session.
        const std::int32_t rows = row_count(record_handle, naming);
        std::vector<std::uint32_t> groups(static_cast<std::size_t>(rows));
        if (rows > 0) {
            entity_tag tag = record_handle;
            const std::int32_t first = 1;
            attr_get_ref_rows(&tag, &naming, &first, &rows, groups.data());
        }
        for (const std::uint32_t holder : groups) {
            // Placement rows are kept in plain groups only.
            if (group_subtype(holder) != 0) continue;
            entity_tag tag = holder;
            const attribute_key key = MEMBER_GROUP_PLACEMENTS;
            const entity_tag target = record_handle;
            std::int32_t row = 0;
            // row keeps its value from one search to the next, so each goes on after the row found
            // last. Resetting it inside the loop would find the first row again without end.
            while (attr_find_ref_row(&tag, &key, &target, &row) != 0)
                if (placement_row_name(holder, row) == old_name)
                    placement_row_name_set(holder, row, new_name);
        }
        if (record_group(record) == *group) placement_record_group_set(record, *group);
    }
    // Comes after every row has been rewritten. A mapping through a row that still had the old
    // name would find no such group, and member_group_through_placement would delete the row.
    refresh_all_instances();
    post_change_hook();
}

// The instances made for a placement record: those of its placed model placed by it.
static std::vector<std::uint32_t> instances_of_record(std::uint32_t record) {
    std::vector<std::uint32_t> found;
    const persistent_object* object = occurrence_object(record);
    if (!is_placement_record(object)) return found;
    // Instances hang on the definition of the placed model together with those of other
    // placements, so each one's placement reference is compared with the record.
    for (const std::uint32_t attached : attached_handles(handle_of(placed_definition(object)))) {
        const persistent_object* instance = occurrence_object(attached);
        if (is_instance(instance) &&
            object_word(instance, INSTANCE_WORD_PLACEMENT_REFERENCE) == record)
            found.push_back(attached);
    }
    return found;
}

void group_visit_members(std::uint32_t group, group_member_visit_fn visit, void* user) {
    if (entity_type(group) != CLASS_MEMBER_GROUP.value) return;
    entity_tag tag = group;
    const std::int32_t one = 1;
    const attribute_key members = MEMBER_GROUP_MEMBERS;
    // Counted once before the walk, and rows are then read by number. A visitor must therefore not
    // add or remove rows of this group.
    const std::int32_t member_rows = row_count(group, members);
    for (std::int32_t row = 1; row <= member_rows; ++row) {
        entity_tag member = 0;
        attr_get_ref_rows(&tag, &members, &row, &one, &member);
        const persistent_object* object = occurrence_object(member);
        // For an occurrence the status of its target decides; an instance is judged by its own.
        const persistent_object* stated = is_proxy_object(object) != 0 && !is_instance(object)
                                              ? occurrence_object(proxy_target_of_object(object))
                                              : object;
        // Members whose two lowest status bits are 2 are passed over: 66 is skipped (66 & 3 is 2),
        // while 64 and 3 are visited.
        if (stated != nullptr && (entity_record_status(stated) & 3u) == 2) continue;
        visit(&member, user);
    }
    // Members are visited for every subtype, placements just for plain groups.
    if (group_subtype(group) != 0) return;
    const attribute_key placements = MEMBER_GROUP_PLACEMENTS;
    const std::int32_t placement_rows = row_count(group, placements);
    for (std::int32_t row = 1; row <= placement_rows; ++row) {
        entity_tag record = 0;
        attr_get_ref_rows(&tag, &placements, &row, &one, &record);
        // The visitor is given the instances made from the placement, not the record, so a
        // placement without instances leads to no call.
        for (std::uint32_t instance : instances_of_record(record)) visit(&instance, user);
    }
}

void collect_named_attributes(named_attributes_request request) {
    std::vector<std::uint32_t> found;
    entity_tag tag = request.tag;
    for (const attribute_key* key = NAMED_REFERENCE_KEYS; *key != 0; ++key) {
        const std::int32_t rows = row_count(request.tag, *key);
        if (rows == 0) continue;
        const std::size_t start = found.size();
        // Each list is read straight into the newly added tail. With 3 members and 2 placements
        // the first read fills entries 0 to 2 and the second entries 3 and 4.
        found.resize(start + static_cast<std::size_t>(rows));
        const std::int32_t first = 1;
        attr_get_ref_rows(&tag, key, &first, &rows, found.data() + start);
    }
    *request.count_out = 0;
    *request.tags_out = nullptr;
    // With nothing found the outputs stay 0 and null. Otherwise the caller owns the array and
    // frees it with mem_free, as is_complete does.
    if (found.empty()) return;
    *request.tags_out = occurrence_engine::handle_array(found, request.count_out);
}

std::int32_t count_listed_attributes(std::uint32_t tag) {
    std::int32_t total = 0;
    // Adds members and placements but not the grouped-entity links that collect_named_attributes
    // also gathers, so the two can differ in number for the same entity.
    for (const attribute_key* key = COUNTED_KEYS; *key != 0; ++key) total += row_count(tag, *key);
    return total;
}

// ---- Completeness -------------------------------------------------------------------------------

bool is_complete(std::uint32_t group) {
    if (group == 0 || handle_is_live(group) == 0) return false;
    // A group once found complete is not examined again; its lists are not read.
    if (complete_byte(group)) return true;
    std::int32_t count = 0;
    std::uint32_t* held = nullptr;
    collect_named_attributes({group, &count, &held});
    // Copied and freed at once, so that the early returns and the recursion below need not release
    // anything.
    const std::vector<std::uint32_t> referenced(held, held + count);
    mem_free(held);
    for (const std::uint32_t handle : referenced) {
        persistent_object* object = occurrence_object(handle);
        if (is_placement_record(object)) {
            const persistent_object* placed = placed_definition(object);
            // If the placed model is not loaded, what the row stands for cannot be checked, so the
            // group is not complete for now.
            if (!is_loaded(placed)) return false;
            std::uint32_t inner = 0;
            // An inner group has to be complete itself, which carries the question down through
            // nested placements.
            if (member_group_through_placement(group, object, &inner) && inner != 0) {
                if (!is_complete(inner)) return false;
            } else if (inner == 0) {
                // Reached for an unrestricted row as well as for a placement that has no usable
                // row. No inner group can answer then, so the flags of the placed model's
                // container decide.
                const std::uint32_t container = object_word(placed, DEFINITION_WORD_CONTAINER);
                if (entity_flags_bit5(container) != 0 && entity_flags_has_mask(container) == 0)
                    return false;
            }
            continue;
        }
        if (handle == 0 || handle_is_live(handle) == 0) return false;
    }
    // Reached when no reference was missing. A group that lists nothing also gets here and is
    // marked complete.
    group_complete_set(group);
    return true;
}
