// Consistency checks of entity data access: the check that the object store runs on collections
// (class-64 entities) and which members a collection may hold. A check records its findings with
// check_report_finding and answers 0 (clean), 2 or 3 (findings; 3 the most severe); it never
// unwinds for a finding. The compound-entity checks and the collection membership operations are
// in the same door (access/access.h).
#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "access/access.h"
#include "archive/restore.h"
#include "entitydb/handles.h"
#include "entitydb/kinds.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "kernel_if/facets.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "services/objstore/objstore.h"

namespace {
constexpr std::int32_t COLLECTION_CLASS = 64;
constexpr const char* COLLECTION_RECORD_CLASS_NAME = "collection entity";

// Entity classes that a collection's members meet.
constexpr std::int32_t FACET_BLOCK_CLASS = 138;
constexpr std::int32_t FACET_SET_CLASS = 139;
constexpr std::int32_t NEVER_MEMBER_CLASS = 55;
constexpr std::int32_t PLACEMENT_CLASS = 68;
constexpr std::int32_t ALSO_MEMBER_CLASSES[] = {63, 107, 109};
// Expected members of these classes need not be reached by another member's references.
constexpr std::int32_t UNREACHED_CLASSES[] = {107, 111};

// Flag-word bits of the entity classes (entity_type_flag_word).
constexpr std::uint32_t FLAG_MEMBER_CLASS = 16;     // may be a member of a subtype-0 collection
constexpr std::uint32_t FLAG_REACHED_CLASS = 2048;  // reached through another member's references

struct IntegrityState {
    class_id collection = CLASS_NONE;  // the record class of class-64 entities
};
static constinit IntegrityState integrity_state;

std::int32_t class_of(entity_tag tag) {
    const persistent_object* record = handle_to_object(tag);
    return record != nullptr ? entity_record_type(record) : -1;
}

bool class_flag(std::int32_t class_code, std::uint32_t bit) {
    return (entity_type_flag_word(class_code) & bit) != 0;
}

template <std::size_t N>
bool listed(const std::int32_t (&classes)[N], std::int32_t class_code) {
    return std::find(std::begin(classes), std::end(classes), class_code) != std::end(classes);
}

// A heap array handed out by the occurrence and access routines, taken over and freed.
std::vector<entity_tag> take_array(std::uint32_t* tags, std::int32_t count) {
    std::vector<entity_tag> taken;
    if (tags != nullptr) {
        taken.assign(tags, tags + count);
        mem_free(tags);
    }
    return taken;
}

std::vector<entity_tag> members_of(entity_tag collection) {
    std::int32_t count = 0;
    std::uint32_t* tags = nullptr;
    collect_named_attributes({collection, &count, &tags});
    return take_array(tags, count);
}

std::vector<entity_tag> closure_of(entity_tag member) {
    std::int32_t count = 0;
    std::uint32_t* tags = nullptr;
    ref_closure_collect(member, &count, &tags);
    return take_array(tags, count);
}

// Steps 2 and 3 of the collection check: duplicates, proxies and, for subtype 0, the member
// classes and the facet sets with their blocks.
std::int32_t check_members(check_report* report, entity_tag collection,
                           const std::vector<entity_tag>& members,
                           const std::unordered_set<entity_tag>& member_set) {
    std::int32_t result = CHECK_NOTHING;
    if (member_set.size() != members.size()) {
        check_report_finding(report, "collection %u lists a member more than once", collection);
        result = CHECK_ERROR;
    }
    const bool subtype_0 = entity_record_subtype(handle_to_object(collection)) == 0;
    std::int32_t blocks = 0, facet_sets = 0;
    for (const entity_tag member : members) {
        if (member != 0 && handle_is_live(member) != 0 && is_proxy_handle(member) != 0) {
            check_report_finding(report, "collection %u holds the occurrence %u", collection,
                                 member);
            result = CHECK_ERROR;
        }
        if (!subtype_0) continue;
        const std::int32_t class_code = class_of(member);
        if (class_code == FACET_BLOCK_CLASS) ++blocks;
        if (class_code == FACET_SET_CLASS) {
            ++facet_sets;
            if (member_set.count(facet_block_of(member)) == 0) {
                check_report_finding(report, "collection %u holds facet set %u without its block",
                                     collection, member);
                result = CHECK_ERROR;
            }
        }
        if (!class64_member_allowed(class_code)) {
            check_report_finding(report, "collection %u holds %u of class %d, not a member class",
                                 collection, member, class_code);
            result = CHECK_ERROR;
        }
    }
    if (blocks != facet_sets) {
        check_report_finding(report, "collection %u holds %d facet blocks and %d facet sets",
                             collection, blocks, facet_sets);
        result = CHECK_ERROR;
    }
    return result;
}

// Steps 4 and 5: every entity a member refers to must be a member of a reached class, and each
// member of such a class must be reached.
std::int32_t check_reached(check_report* report, entity_tag collection,
                           const std::vector<entity_tag>& members,
                           const std::unordered_set<entity_tag>& member_set) {
    std::int32_t result = CHECK_NOTHING;
    std::unordered_set<entity_tag> reached;
    for (const entity_tag member : members) {
        for (const entity_tag referred : closure_of(member)) {
            if (referred == 0) continue;
            if (member_set.count(referred) == 0) {
                check_report_finding(report, "collection %u: %u refers to %u, not a member",
                                     collection, member, referred);
                result = CHECK_ERROR;
                continue;
            }
            reached.insert(referred);
            if (!class_flag(class_of(referred), FLAG_REACHED_CLASS)) {
                check_report_finding(report,
                                     "collection %u: %u refers to member %u of class %d, which "
                                     "is no referred class",
                                     collection, member, referred, class_of(referred));
                result = CHECK_ERROR;
            }
        }
    }
    for (const entity_tag member : members) {
        const std::int32_t class_code = class_of(member);
        if (!class_flag(class_code, FLAG_REACHED_CLASS) || listed(UNREACHED_CLASSES, class_code) ||
            reached.count(member) != 0)
            continue;
        check_report_finding(report, "collection %u: no member refers to %u of class %d",
                             collection, member, class_code);
        result = CHECK_ERROR;
    }
    return result;
}
}  // namespace

// ---- Registration -------------------------------------------------------------------------------

void integrity_check_register() {
    if (integrity_state.collection == CLASS_NONE) {
        integrity_state.collection = class_by_name(COLLECTION_RECORD_CLASS_NAME);
        if (integrity_state.collection == CLASS_NONE)
            integrity_state.collection =
                class_define(COLLECTION_RECORD_CLASS_NAME, property_entity_class(), 0);
        entity_kind_register(COLLECTION_CLASS, -1, &integrity_state.collection, nullptr);
    }
    class_check_register(integrity_state.collection, integrity_check_refs, 0);
}

// ---- The collection check ---------------------------------------------------------------------

bool class64_member_allowed(std::int32_t class_code) {
    if (class_code == PLACEMENT_CLASS) return true;
    if (class_code == NEVER_MEMBER_CLASS) return false;
    return listed(ALSO_MEMBER_CLASSES, class_code) || class_flag(class_code, FLAG_MEMBER_CLASS);
}

std::int32_t integrity_check_refs(persistent_object* object, check_report* report) {
    const entity_tag collection = entity_record_tag(object);
    if (entity_flags_bit5(entity_container_id(collection)) != 0) return CHECK_NOTHING;
    if (!is_complete(collection)) return CHECK_NOTHING;
    const std::vector<entity_tag> members = members_of(collection);
    if (members.empty()) return CHECK_NOTHING;
    const std::unordered_set<entity_tag> member_set(members.begin(), members.end());
    const std::int32_t listed_result = check_members(report, collection, members, member_set);
    return check_result_combine(listed_result,
                                check_reached(report, collection, members, member_set));
}
