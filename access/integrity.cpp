// Consistency checks of entity data access: the check that the object store runs on collections
// (class-64 entities) and which members a collection may hold, and the check of a compound
// entity against the entities of the kernel objects its kernel object is related to. A check
// records its findings with check_report_finding and answers 0 (clean), 2 or 3 (findings; 3 the
// most severe); it never unwinds for a finding. The compound-entity checks and the collection
// membership operations are in the same door (access/access.h).
#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "access/collections.h"
#include "access/compound.h"
#include "access/ranges.h"
#include "archive/restore.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/kinds.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "kernel_if/facets.h"
#include "kernel_if/kernel_wrappers.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "services/objstore/objstore.h"

namespace {
// integrity_check_register looks the class up by this name before it defines it, so a class
// already defined under the name is reused.
constexpr const char* COLLECTION_RECORD_CLASS_NAME = "collection entity";

// Entity classes that a collection's members meet.
constexpr std::int32_t NEVER_MEMBER_CLASS = CLASS_FRAME.value;
// Accepted as members of a subtype-0 collection by listing alone, whatever their flag words say.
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

// Gives -1 for a tag without a record instead of failing, so the checks can pass on member tags
// unexamined and still print a class in the finding.
std::int32_t record_class_of(entity_tag tag) {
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

// Steps 2 and 3 of the collection check: duplicates, proxies and, for subtype 0, the member
// classes and the facet sets with their blocks.
std::int32_t check_members(check_report* report, entity_tag collection,
                           const std::vector<entity_tag>& members,
                           const std::unordered_set<entity_tag>& member_set) {
    std::int32_t result = CHECK_NOTHING;
    // The set drops repeats, so a list {a, a} has 2 members against a set of 1. The finding is
    // recorded once, however many members are repeated.
    if (member_set.size() != members.size()) {
        check_report_finding(report, "collection %u lists a member more than once", collection);
        result = CHECK_ERROR;
    }
    // The class and facet rules hold for subtype 0 only. For other subtypes both counters stay 0,
    // so the comparison after the loop passes.
    const bool subtype_0 = entity_record_subtype(handle_to_object(collection)) == 0;
    std::int32_t blocks = 0, facet_sets = 0;
    for (const entity_tag member : members) {
        // Zero and dead handles are ruled out before the proxy question is asked. This test stands
        // before the subtype test because occurrences are refused in collections of every subtype.
        if (member != 0 && handle_is_live(member) != 0 && is_proxy_handle(member) != 0) {
            check_report_finding(report, "collection %u holds the occurrence %u", collection,
                                 member);
            result = CHECK_ERROR;
        }
        if (!subtype_0) continue;
        const std::int32_t class_code = record_class_of(member);
        if (class_code == CLASS_FACET_BLOCK.value) ++blocks;
        if (class_code == CLASS_FACET_SET.value) {
            ++facet_sets;
            // The block is sought in the whole set, not among the members seen so far, so it may
            // be listed before or after its facet set.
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
    // Catches what the lookup above can't: a block without any facet set (1 against 0), or two
    // facet sets sharing one block (1 against 2). A lone facet set whose block is absent gets both
    // findings.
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
    // Must be complete before the second loop runs, since a member may be referred to by one that
    // is listed after it.
    std::unordered_set<entity_tag> reached;
    for (const entity_tag member : members) {
        for (const entity_tag referred : closure_entities(member)) {
            if (referred == 0) continue;
            // A tag outside the collection is reported for its absence only: the continue keeps it
            // out of the reached set and skips the class test.
            if (member_set.count(referred) == 0) {
                check_report_finding(report, "collection %u: %u refers to %u, not a member",
                                     collection, member, referred);
                result = CHECK_ERROR;
                continue;
            }
            reached.insert(referred);
            // Judged per reference, not per member, so a member of an unflagged class that two
            // others refer to is reported twice.
            if (!class_flag(record_class_of(referred), FLAG_REACHED_CLASS)) {
                check_report_finding(report,
                                     "collection %u: %u refers to member %u of class %d, which "
                                     "is no referred class",
                                     collection, member, referred, record_class_of(referred));
                result = CHECK_ERROR;
            }
        }
    }
    for (const entity_tag member : members) {
        const std::int32_t class_code = record_class_of(member);
        // Three things excuse a member: its class is not flagged as reached, its class is in
        // UNREACHED_CLASSES, or some member refers to it. A class 107 member with the flag and no
        // referrer therefore passes, while a flagged class outside that list would be reported.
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
    // The class is found or defined, and the kind registered, only while the state is still
    // CLASS_NONE. A later call repeats just the class_check_register below.
    if (integrity_state.collection == CLASS_NONE) {
        integrity_state.collection = class_by_name(COLLECTION_RECORD_CLASS_NAME);
        if (integrity_state.collection == CLASS_NONE)
            integrity_state.collection =
                class_define(COLLECTION_RECORD_CLASS_NAME, property_entity_class(), 0);
        // The field is filled before its address is handed over, and it has static storage, so the
        // pointer stays valid after this function returns.
        entity_kind_register(CLASS_MEMBER_GROUP.value, -1, &integrity_state.collection, nullptr);
    }
    class_check_register(integrity_state.collection, integrity_check_refs, 0);
}

// ---- The collection check ---------------------------------------------------------------------

bool class64_member_allowed(std::int32_t class_code) {
    // The order matters: placement records are accepted without looking at flags, and
    // NEVER_MEMBER_CLASS is refused before the flag word is read, so setting FLAG_MEMBER_CLASS on
    // that class would not let it in.
    if (class_code == CLASS_PLACEMENT_RECORD.value) return true;
    if (class_code == NEVER_MEMBER_CLASS) return false;
    return listed(ALSO_MEMBER_CLASSES, class_code) || class_flag(class_code, FLAG_MEMBER_CLASS);
}

// Collections in a container with the bit-5 flag, incomplete collections and empty ones are passed
// over with CHECK_NOTHING. For the others both halves run even if the first has findings, and the
// results are combined.
std::int32_t integrity_check_refs(persistent_object* object, check_report* report) {
    const entity_tag collection = entity_record_tag(object);
    if (entity_flags_bit5(entity_container_id(collection)) != 0) return CHECK_NOTHING;
    if (!is_complete(collection)) return CHECK_NOTHING;
    const std::vector<entity_tag> members = collection_members(collection);
    if (members.empty()) return CHECK_NOTHING;
    // Built once and shared by both halves. The vector is kept beside it because the set loses the
    // repeats and the order of the findings.
    const std::unordered_set<entity_tag> member_set(members.begin(), members.end());
    // Held in a local so that the member findings are recorded before the reference findings; as
    // two arguments of one call their order would be unspecified.
    const std::int32_t listed_result = check_members(report, collection, members, member_set);
    return check_result_combine(listed_result,
                                check_reached(report, collection, members, member_set));
}

// ---- Kernel relations ---------------------------------------------------------------------------

namespace {
// Indexed by relation code minus FIRST_RELATION: 5002 gives index 1, "edge", and 5004 gives index
// 3, "face". The ten entries must match the range 5001 to 5010, because check_code_text tests only
// that range before indexing.
constexpr const char* RELATION_TEXTS[] = {"vertex", "edge",  "loop", "face", "shell",
                                          "body",   "below", "5008", "5009", "coedge"};
constexpr std::int32_t FIRST_RELATION = 5001;
constexpr std::int32_t LAST_RELATION = 5010;

// What a compound entity is compared by: its kernel tag, two properties and its views.
struct KernelCheckRecord {
    entity_tag entity;
    std::int32_t kernel_tag;
    // Relation code of the entity's own kernel object; it serves only to word the findings.
    std::int32_t own_code;
    std::int32_t property_a;
    std::int32_t property_b;
    std::vector<entity_tag> views;
};

// A tag without a record counts as not open.
bool is_open(entity_tag tag) {
    const persistent_object* record = handle_to_object(tag);
    return record != nullptr && (entity_record_status(record) & ENTITY_STATUS_HELD) != 0;
}

// The tags of the kernel objects related to the kernel tag under the code.
std::vector<std::int32_t> kernel_related_tags(std::int32_t kernel_tag, std::int32_t code) {
    std::int32_t list = 0, count = 0;
    kernel_entity_list_of_kind_checked(kernel_tag, code, &list, &count);
    // A negative count is raised to 0 first; cast directly to size_t it would become an enormous
    // length.
    std::vector<std::int32_t> tags(static_cast<std::size_t>(std::max(count, 0)));
    // The fetch starts at position 1, not 0, and is skipped when there is nothing to fill.
    if (count > 0) kernel_list_tags_get_checked(list, 1, count, tags.data());
    // Comes after the tags have been copied out, and also runs for a list that turned out empty.
    if (list != 0) kernel_wrapper_086(list);
    return tags;
}

// The three comparisons are independent, so one related entity can yield up to three findings.
// None of them raises the result above CHECK_MINOR.
std::int32_t kernel_ref_check_props(check_report* report, const KernelCheckRecord& record,
                                    entity_tag related) {
    std::int32_t result = CHECK_NOTHING;
    if (entity_property_get_a(&related) != record.property_a) {
        check_report_finding(report, "%u and its related %u differ in their first property",
                             record.entity, related);
        result = CHECK_MINOR;
    }
    if (entity_property_get_b(&related) != record.property_b) {
        check_report_finding(report, "%u and its related %u differ in their second property",
                             record.entity, related);
        result = CHECK_MINOR;
    }
    const std::vector<entity_tag> views = entity_views_get(related);
    // Compares without regard to order: {7, 9} and {9, 7} agree, while {7} and {7, 9} already
    // differ in size.
    const bool same_views =
        views.size() == record.views.size() &&
        std::all_of(views.begin(), views.end(), [&](entity_tag view) {
            return std::find(record.views.begin(), record.views.end(), view) != record.views.end();
        });
    if (!same_views) {
        check_report_finding(report, "%u and its related %u are shown in other views",
                             record.entity, related);
        result = CHECK_MINOR;
    }
    return result;
}

// The tests go from existence to openness to content. A related object that has no entity, or
// whose entity is open, is a CHECK_ERROR and ends here, so properties are compared only on an
// entity that exists and is closed.
std::int32_t kernel_ref_check_one(check_report* report, const KernelCheckRecord& record,
                                  std::int32_t code, std::int32_t related_tag) {
    std::int32_t key = related_tag;
    std::uint32_t related = 0;
    entity_of_kernel_tag(&key, &related);
    if (related == 0) {
        check_report_finding(report, "%s %d of %s %d (entity %u) has no entity",
                             check_code_text(code), related_tag, check_code_text(record.own_code),
                             record.kernel_tag, record.entity);
        return CHECK_ERROR;
    }
    if (is_open(related)) {
        check_report_finding(report, "the %s related to %u is the open entity %u",
                             check_code_text(code), record.entity, related);
        return CHECK_ERROR;
    }
    return kernel_ref_check_props(report, record, related);
}

// Zero tags in the related list are skipped. Every other one is checked even after a finding, and
// the combined result is returned.
std::int32_t kernel_ref_check_code(check_report* report, const KernelCheckRecord& record,
                                   std::int32_t code) {
    std::int32_t result = CHECK_NOTHING;
    for (const std::int32_t related_tag : kernel_related_tags(record.kernel_tag, code))
        if (related_tag != 0)
            result = check_result_combine(result,
                                          kernel_ref_check_one(report, record, code, related_tag));
    return result;
}
}  // namespace

// Codes outside the table get a general text, so any number may be passed: 17 gives "kernel
// object".
const char* check_code_text(std::int32_t code) {
    if (code < FIRST_RELATION || code > LAST_RELATION) return "kernel object";
    return RELATION_TEXTS[code - FIRST_RELATION];
}

const char* kernel_kind_text(std::int32_t kind) {
    switch (kind) {
        case 1001:
            return "geometry";
        case 1002:
            return "topology";
        case 1003:
            return "list";
        default:
            return "kernel item";
    }
}

// Returns CHECK_NOTHING before any kernel query if the mode is not in the table, the entity has no
// record, is open or hidden, or its kernel tag is 0 or -1. Otherwise it gathers the entity's own
// values once and compares every related entity with them.
std::int32_t kernel_ref_check_pair(const kernel_ref_check_request& request) {
    struct Mode {
        std::int32_t mode;
        std::int32_t own;
        std::vector<std::int32_t> checked;
    };
    // Mode 0 starts from a body (5006) and checks its edges and faces; modes 3 and 2 start from an
    // edge or a face and check the body. A mismatch can thus be found from either side.
    static const Mode modes[] = {{0, 5006, {5002, 5004}}, {3, 5002, {5006}}, {2, 5004, {5006}}};
    const auto mode = std::find_if(std::begin(modes), std::end(modes),
                                   [&](const Mode& m) { return m.mode == request.mode; });
    if (mode == std::end(modes)) return CHECK_NOTHING;
    const persistent_object* object = handle_to_object(request.entity);
    if (object == nullptr ||
        (entity_record_status(object) & (ENTITY_STATUS_HELD | ENTITY_STATUS_HIDDEN)) != 0)
        return CHECK_NOTHING;
    KernelCheckRecord record{request.entity, 0, mode->own, 0, 0, {}};
    entity_first_data_word(&request.entity, &record.kernel_tag);
    // Neither value names a kernel object, so there is nothing to ask relations of.
    if (record.kernel_tag == 0 || record.kernel_tag == -1) return CHECK_NOTHING;
    record.property_a = entity_property_get_a(&request.entity);
    record.property_b = entity_property_get_b(&request.entity);
    record.views = entity_views_get(request.entity);
    std::int32_t result = CHECK_NOTHING;
    for (const std::int32_t code : mode->checked)
        result = check_result_combine(result, kernel_ref_check_code(request.report, record, code));
    return result;
}
