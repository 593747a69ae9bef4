// Reference-pair fix-ups of restored containers (pair_fixups.h).
#include "archive/pair_fixups.h"

#include <algorithm>
#include <map>
#include <vector>

#include "access/access.h"
#include "archive/archive.h"
#include "entitydb/attr_engine.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/entity_names.h"
#include "access/view_cleanup.h"
#include "entitydb/attr_values.h"
#include "entitydb/properties.h"
#include "services/shared/model_services.h"
#include "entitydb/entity_classes.h"
#include "entitydb/kinds.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/handles.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "entitydb/repair_rows.h"
#include "entitydb/resolve.h"
#include "entitydb/shortcuts.h"
#include "entitydb/worksets.h"
#include "runtime/log.h"
#include "runtime/report.h"

namespace {

// The descriptors apply to the layouts of versions 16 to 20, which could leave the two sides of
// these pairs unequal; from version 21 on the store keeps them equal itself.
constexpr std::int32_t PAIRS_FROM = 16;
constexpr std::int32_t PAIRS_BELOW = 21;

// The forward key stands at the slot and its inverse at the slot after it, so a caller names one
// slot for the pair. The fixed fields say that any entity may hold the list (-2), that strict is
// off, that dead rows are deleted (null_delete 1) and that no check byte is set.
reference_descriptor paired_list(std::int32_t slot, std::int32_t mode = PAIR_MODE_MANY) {
    return {-2,         0,          attribute_key_table[slot], attribute_key_table[slot + 1],
            1,          mode,       PAIR_RULE_LARGER,          {0, 0, 0, 0},
            PAIRS_FROM, PAIRS_BELOW};
}
// As paired_list, but both slots are given, for pairs whose inverse key is not taken from the slot
// after the forward one.
reference_descriptor pair_of(std::int32_t forward, std::int32_t inverse, std::int32_t mode) {
    return {-2,
            0,
            attribute_key_table[forward],
            attribute_key_table[inverse],
            1,
            mode,
            PAIR_RULE_LARGER,
            {0, 0, 0, 0},
            PAIRS_FROM,
            PAIRS_BELOW};
}

constexpr std::int32_t DESCRIPTOR_COUNT = 16;

// A row can hold a zero tag or the tag of an entity that was not restored; both count as naming
// nothing. Zero is sorted out first, so handle_is_live is asked only about a real tag.
bool pair_target_resolves(entity_tag tag) {
    return tag != 0 && handle_is_live(tag) != 0;
}

// Answers a copy of the rows, so a caller may delete rows of the attribute while it goes through
// the result. Row numbers start at 1 and the vector at 0: rows[0] is row 1. Without rows the
// vector is empty and the read is skipped.
std::vector<entity_tag> pair_rows_of(entity_tag entity, attribute_key key) {
    const std::int32_t n = attr_value_count(&entity, &key);
    std::vector<entity_tag> tags(static_cast<std::size_t>(n), 0);
    if (n > 0) {
        const std::int32_t first = 1;
        attr_get_ref_rows(&entity, &key, &first, &n, tags.data());
    }
    return tags;
}

using PairCounts = std::map<entity_tag, std::int32_t>;

// What the two passes over a container share for one descriptor: the forward pass fills the map,
// the backward pass reads it. The descriptor is only pointed to and must outlive the run. The
// inner map is ordered by source tag, which decides the order of the repairs when several sources
// name one target.
struct PairRun {
    const reference_descriptor* d;
    std::map<entity_tag, PairCounts> forward;  // target -> source -> forward rows
};

bool pair_type_matches(const reference_descriptor& d, entity_tag entity) {
    return ref_class_matches(d.class_key, entity_type(entity));
}

// Counts the forward rows of one entity into run->forward, by target and then by source. Two rows
// of source 10 that name target 7 give forward[7][10] = 2. It answers 0 on each path, since
// another answer would stop the walk.
std::int32_t ref_forward_pass(entity_tag source, void* user) {
    auto* run = static_cast<PairRun*>(user);
    const reference_descriptor& d = *run->d;
    const bool matches = pair_type_matches(d, source);
    // Without strict an entity of another type is passed over with its rows intact; with strict
    // its whole list is deleted below.
    if (!matches && d.strict == 0) return 0;
    const std::vector<entity_tag> rows = pair_rows_of(source, d.forward_key);
    const auto n = static_cast<std::int32_t>(rows.size());
    if (n == 0) return 0;
    if (!matches) {
        attr_delete_rows_raw(source, d.forward_key, 1, n);
        msg_printf("pair fix-up: %d rows of %s deleted on entity %u of type %d\n", n,
                   attr_key_text(d.forward_key), source, entity_type(source));
        return 0;
    }
    std::int32_t deleted = 0;
    // The rows are taken from the last to the first, because a deletion moves the later rows down:
    // the numbers of the rows still to be looked at stay right.
    for (std::int32_t row = n; row >= 1; --row) {
        const entity_tag target = rows[static_cast<std::size_t>(row - 1)];
        if (pair_target_resolves(target)) {
            ++run->forward[target][source];
        } else if (d.inverse_key != 0 || d.null_delete != 0) {
            // A dead row is kept only when the pair has no inverse and null_delete is 0; with an
            // inverse key it goes whatever null_delete says, as no target is left that could hold
            // the other side.
            attr_delete_rows_raw(source, d.forward_key, row, 1);
            ++deleted;
        }
    }
    if (deleted > 0)
        msg_printf("pair fix-up: %d rows of %s on entity %u named nothing and were deleted\n",
                   deleted, attr_key_text(d.forward_key), source);
    return 0;
}

// The count both sides should have.
std::int32_t ref_target_count(const reference_descriptor& d, entity_tag target, std::int32_t f,
                              std::int32_t b) {
    // A target may keep one back reference. When it has more inverse rows than the b that name
    // this source, another source holds the place and this pair is brought to 0. With one inverse
    // row naming source 10, source 20 comes in with b = 0, and 1 > 0 sends its forward rows away.
    if (d.mode == PAIR_MODE_SINGLE_BACK) {
        const attribute_key key = d.inverse_key;
        if (attr_value_count(&target, &key) > b)
            f = b = 0;
        else
            f = std::min(f, 1);
    }
    // Modes other than many-to-many allow one row a side, so both counts are cut to 1 before the
    // rule chooses. In PAIR_MODE_COUNTS f = 2 and b = 2 give 1, while PAIR_MODE_MANY with the
    // larger rule keeps 2.
    if (d.mode != PAIR_MODE_MANY) {
        f = std::min(f, 1);
        b = std::min(b, 1);
    }
    switch (d.rule) {
        case PAIR_RULE_FORWARD:
            return f;
        case PAIR_RULE_BACK:
            return b;
        case PAIR_RULE_LARGER:
            return std::max(f, b);
        case PAIR_RULE_SMALLER:
            return std::min(f, b);
        default:
            report_error(__FILE__, __LINE__, "reference pair rule %d is not known", d.rule);
    }
}

}  // namespace

// Both counts must be those of the moment of the call, since the rows to delete or add are
// reckoned from f and b and not read again. The checks stand before the first change, so a pair
// that raises an error is left as it was.
void ref_pair_repair(const reference_descriptor& d, entity_tag source, entity_tag target,
                     std::int32_t f, std::int32_t b) {
    if (d.checks[PAIR_CHECK_SOURCE_OCCURRENCE] != 0 && is_non_instance_proxy_handle(source) != 0)
        report_error(__FILE__, __LINE__,
                     "the source %u of a reference pair is an occurrence of class %s", source,
                     type_text_of(entity_type(source)));
    if (d.checks[PAIR_CHECK_TARGET_OCCURRENCE] != 0 && is_non_instance_proxy_handle(target) != 0)
        report_error(__FILE__, __LINE__,
                     "the target %u of a reference pair is an occurrence of class %s", target,
                     type_text_of(entity_type(target)));
    if (d.checks[PAIR_CHECK_TARGET_IN_SET] != 0 && set_member_find(target) != 0)
        report_error(__FILE__, __LINE__, "the target %u of a reference pair is in the working set",
                     target);
    if (d.checks[PAIR_CHECK_SOURCE_IN_SET] != 0 && set_member_find(source) != 0)
        report_error(__FILE__, __LINE__, "the source %u of a reference pair is in the working set",
                     source);
    // The count is decided before the sides may be swapped below, because the descriptor's rule
    // speaks of forward and back as the descriptor names them.
    const std::int32_t c = ref_target_count(d, target, f, b);
    msg_printf("pair fix-up: %d rows of %s and %d of %s become %d on entity %u of type %d\n", f,
               attr_key_text(d.forward_key), b, attr_key_text(d.inverse_key), c, target,
               entity_type(target));
    attribute_key forward = d.forward_key;
    attribute_key inverse = d.inverse_key;
    // The descriptor's forward key can itself be the inverse attribute of the store. The raw
    // append and the inverse_ref calls below work from the true forward side, so entities, counts
    // and keys change places together; swapping only some of them would write rows to the wrong
    // entity.
    if (attribute_key_inverse_mode(forward) == INVERSE_MODE_INVERSE) {
        std::swap(source, target);
        std::swap(f, b);
        std::swap(forward, inverse);
    }
    // Surplus forward rows go from the end of the list, so the earliest rows keep their places.
    // With f = 3 and c = 1 the last two rows naming the target are deleted; rows naming other
    // targets are stepped over.
    if (c < f) {
        std::int32_t left = f - c;
        const std::vector<entity_tag> rows = pair_rows_of(source, forward);
        for (auto row = static_cast<std::int32_t>(rows.size()); row >= 1 && left > 0; --row)
            if (rows[static_cast<std::size_t>(row - 1)] == target) {
                attr_delete_rows_raw(source, forward, row, 1);
                --left;
            }
    }
    // At most one loop runs for a side: c above the count adds rows, c below it removes them, c
    // equal does nothing. With f = 2, b = 0 and c = 2 the forward list stays and two inverse
    // references are added.
    for (std::int32_t more = f; more < c; ++more) attr_ref_row_append_raw(source, forward, target);
    for (std::int32_t less = c; less < b; ++less) inverse_ref_remove(source, forward, target);
    for (std::int32_t more = b; more < c; ++more) inverse_ref_add(source, forward, inverse, target);
}

namespace {

// Brings one target into step with what the forward pass counted for it. It first drops inverse
// rows that cannot stand, then compares the remaining counts source by source, and last repairs
// the sources that only the forward side knows. It works on a copy of the forward counts, from
// which matched sources are struck out.
std::int32_t ref_backward_pass(entity_tag target, void* user) {
    auto* run = static_cast<PairRun*>(user);
    const reference_descriptor& d = *run->d;
    // A list without an inverse has no other side to bring into step.
    if (d.inverse_key == 0) return 0;
    PairCounts forward;
    if (const auto found = run->forward.find(target); found != run->forward.end())
        forward = found->second;
    PairCounts back;
    const std::vector<entity_tag> rows = pair_rows_of(target, d.inverse_key);
    const auto b = static_cast<std::int32_t>(rows.size());
    if (b > 0 && d.mode == PAIR_MODE_SINGLE_BACK) {
        // The row to keep is the first whose source also names the target forward, as both sides
        // agree on it. kept is an index from 0, and -1 means that none was found.
        std::int32_t kept = -1;
        for (std::int32_t at = 0; at < b && kept < 0; ++at) {
            const entity_tag source = rows[static_cast<std::size_t>(at)];
            if (pair_target_resolves(source) && (d.strict == 0 || pair_type_matches(d, source)) &&
                forward.count(source) != 0)
                kept = at;
        }
        // Without an agreed row, the first live inverse row is kept, unless the rule prefers the
        // forward side and that side has a source to offer. In that case the old rows all go and
        // the lowest source tag, repaired first below, takes the free place.
        const bool forward_wins = d.rule == PAIR_RULE_FORWARD || d.rule == PAIR_RULE_LARGER;
        if (kept < 0 && !(forward_wins && !forward.empty()))
            for (std::int32_t at = 0; at < b && kept < 0; ++at)
                if (pair_target_resolves(rows[static_cast<std::size_t>(at)])) kept = at;
        if (kept < 0) {
            msg_printf("pair fix-up: %d rows of %s on entity %u deleted\n", b,
                       attr_key_text(d.inverse_key), target);
            attr_delete_rows_raw(target, d.inverse_key, 1, b);
        } else {
            if (b > 1)
                msg_printf("pair fix-up: %d rows of %s on entity %u deleted\n", b - 1,
                           attr_key_text(d.inverse_key), target);
            // Index kept is row kept + 1, hence the comparison with row - 1. Going down from the
            // last row keeps the numbers of the remaining rows valid.
            for (std::int32_t row = b; row >= 1; --row)
                if (row - 1 != kept) attr_delete_rows_raw(target, d.inverse_key, row, 1);
            back[rows[static_cast<std::size_t>(kept)]] = 1;
        }
    } else if (b > 0) {
        std::int32_t deleted = 0;
        for (std::int32_t row = b; row >= 1; --row) {
            const entity_tag source = rows[static_cast<std::size_t>(row - 1)];
            // A live source of the wrong type loses its row under strict even when null_delete is
            // 0; a dead source loses it only when null_delete is set.
            if (pair_target_resolves(source) && (d.strict == 0 || pair_type_matches(d, source))) {
                ++back[source];
            } else if (pair_target_resolves(source) || d.null_delete != 0) {
                attr_delete_rows_raw(target, d.inverse_key, row, 1);
                ++deleted;
            }
        }
        if (deleted > 0)
            msg_printf("pair fix-up: %d rows of %s on entity %u deleted\n", deleted,
                       attr_key_text(d.inverse_key), target);
    }
    for (const auto& [source, count] : back) {
        std::int32_t c = 0;
        if (const auto found = forward.find(source); found != forward.end()) {
            c = found->second;
            // A source met on both sides is struck from the forward counts, so that the last loop
            // does not repair it a second time with a back count of 0.
            forward.erase(found);
        }
        // Equal counts are in step, except in PAIR_MODE_COUNTS, where 2 and 2 must still be
        // brought down to 1 and 1.
        if (c == count && !(d.mode == PAIR_MODE_COUNTS && count >= 2)) continue;
        ref_pair_repair(d, source, target, c, count);
    }
    // These sources name the target without an inverse row. Under the larger rule and many-to-many
    // the missing inverse rows are added; with a single back reference a source whose target is
    // already taken loses its forward rows.
    for (const auto& [source, count] : forward) ref_pair_repair(d, source, target, count, 0);
    return 0;
}

// ---- PairRecount
// ----------------------------------------------------------------------------------

std::int32_t ref_recount_entity(entity_tag entity, void* user) {
    auto* counted = static_cast<PairCounts*>(user);
    // A light occurrence keeps its own bits in the word a type ring links through: found in a
    // ring, the container is not one a recount can trust.
    if (is_proxy_a_handle(entity) != 0)
        report_error(__FILE__, __LINE__,
                     "entity %u of the container is a light occurrence; counts are not recounted",
                     entity);
    // An arc holds its frame as an attachment, which counts on the frame; an occurrence's frame
    // is its instance's.
    if (entity_type(entity) == CLASS_ARC.value && is_non_instance_proxy_handle(entity) == 0) {
        entity_tag frame = 0;
        entity_frame_handle_get({entity, &frame});
        if (pair_target_resolves(frame)) ++(*counted)[frame];
    }
    const persistent_object* record = handle_object(entity, 1);
    for (const persistent_object* node = entity_record_first_node(record); node != nullptr;
         node = attribute_node_next(node)) {
        // Only the attributes whose inverse is a mere count on the target matter here. Lists with
        // inverse rows are the business of the pair passes. A target named by two rows counts
        // twice.
        const attribute_key key = attribute_node_key(node);
        if (!attribute_key_is_plain_reference(key) ||
            attribute_key_inverse_mode(key) != INVERSE_MODE_COUNTED)
            continue;
        for (const entity_tag target : pair_rows_of(entity, key))
            if (pair_target_resolves(target)) ++(*counted)[target];
    }
    return 0;
}

struct PairRecount {
    const PairCounts* counted;
    std::int32_t differed = 0;
};

// Runs as a second walk because the count of an entity is complete only after the whole container
// has been gone through. An entity missing from the map is referred to by nobody and is set to 0.
// A count that is right already is not written.
std::int32_t ref_recount_compare(entity_tag entity, void* user) {
    auto* recount = static_cast<PairRecount*>(user);
    const auto found = recount->counted->find(entity);
    const std::int32_t now = found != recount->counted->end() ? found->second : 0;
    if (entity_ref_count(&entity) == now) return 0;
    entity_ref_count_set(entity, now);
    ++recount->differed;
    return 0;
}

// ---- The owner pass -----------------------------------------------------------------------------

struct OwnerPass {
    std::vector<entity_tag> orphans;  // held entities that lost their owners
};

attribute_key owner_list_key() {
    return attribute_key_table[KEY_SLOT_OWNER_LIST];
}

// Every owner row of the entity goes: each owner's forward row naming it is deleted, which takes
// the entity's inverse row with it.
void owner_rows_delete(entity_tag entity) {
    const attribute_key owned = attribute_key_table[KEY_SLOT_OWNED];
    // The loop goes over a copy of the owner rows, since each deletion changes the list. An owner
    // listed twice does no harm: its second turn finds no forward row left.
    for (const entity_tag owner : pair_rows_of(entity, owner_list_key())) {
        if (!pair_target_resolves(owner)) continue;
        std::int32_t from = 0;
        while (attr_find_ref_row(&owner, &owned, &entity, &from) != 0) {
            const std::int32_t row = from;
            attr_delete_ref_row_keep(&owner, &owned, &row);
            // The search starts again from the front after a deletion, because the rows behind the
            // deleted one have moved and the old position no longer fits.
            from = 0;
        }
    }
    // Rows whose owner was not restored have no forward side to go with.
    const attribute_key key = owner_list_key();
    const std::int32_t left = attr_value_count(&entity, &key);
    if (left > 0) attr_delete_rows_raw(entity, key, 1, left);
}

std::int32_t ref_owner_pass(entity_tag entity, void* user) {
    auto* pass = static_cast<OwnerPass*>(user);
    const std::int32_t type = entity_type(entity);
    const std::int32_t referenced = entity_ref_count(&entity);
    const std::int32_t state = entity_state(&entity);
    std::int32_t forward = 0, inverse = 0, marked = 0, texts = 0;
    entity_ref_counts(&entity, &forward, &inverse, &marked, &texts);
    const attribute_key key = owner_list_key();
    // Stays 0 when the entity has no inverse attribute, which saves reading the owner list. The
    // test below then takes inverse == 1 with owners > 0 to mean that the owner list is its sole
    // inverse attribute.
    const std::int32_t owners = inverse > 0 ? attr_value_count(&entity, &key) : 0;
    // Nothing refers to it and it was left grouped or open: it is cleaned up or processed at the
    // end of the run.
    if (referenced == 0 && is_proxy_handle(entity) == 0 &&
        (type == CLASS_GROUPED.value || state == ENTITY_STATE_OPEN) &&
        (inverse == 0 || (inverse == 1 && owners > 0))) {
        if (type == CLASS_VIEW.value)
            type60_entity_cleanup(&entity);
        else if (set_member_find(entity) == 0)
            set_member_add(entity);
        return 0;
    }
    const std::uint32_t flags = entity_type_flag_word(type);
    if ((flags & TYPE_FLAG_PROPERTY_CLASS) == 0) return 0;
    if (type == CLASS_NESTED.value || (flags & TYPE_FLAG_VIEW_BOUND) != 0) {
        // Property c says whether the entity is held by an owner.
        const bool held = entity_property_get_c(&entity) == 1;
        if (held == (owners > 0)) return 0;
        if (owners == 0) {
            // Orphans are only collected during the walk: marking them creates an entity, and one
            // marking entity serves the whole container.
            pass->orphans.push_back(entity);
            return 0;
        }
        msg_printf("owner fix-up: entity %u of type %s is not held; its %d owner rows go\n", entity,
                   type_text_of(type), owners);
        owner_rows_delete(entity);
        return 0;
    }
    // Other classes have no owners: rows left by an older version go, with the flag they set.
    if (owners == 0) return 0;
    owner_rows_delete(entity);
    const std::int32_t code = PROPERTY_CODE_OWNED_FLAG;
    property_values values{};
    entity_set_property(&entity, &code, &values);
    return 0;
}

}  // namespace

// The table is built at the first call, from the keys that attribute_key_table holds then, and
// kept afterwards. The key table must therefore be filled before anyone asks for the descriptors.
const reference_descriptor* reference_descriptors_get(std::int32_t* count) {
    // Every pair: any entity may hold the forward list; a row that names nothing is deleted; the
    // larger of the two counts wins, so that neither side loses a reference the other still names.
    // A listing member names its listing once (one back reference).
    static const reference_descriptor descriptors[] = {
        paired_list(KEY_SLOTS_PAIRED_LISTS[0]),
        paired_list(KEY_SLOTS_PAIRED_LISTS[1]),
        paired_list(KEY_SLOTS_PAIRED_LISTS[2]),
        paired_list(KEY_SLOTS_PAIRED_LISTS[3]),
        paired_list(KEY_SLOTS_PAIRED_LISTS[4]),
        paired_list(KEY_SLOTS_PAIRED_LISTS[5]),
        paired_list(KEY_SLOTS_PAIRED_LISTS[6]),
        paired_list(KEY_SLOTS_PAIRED_LISTS[7]),
        paired_list(KEY_SLOTS_PAIRED_LISTS[8]),
        paired_list(KEY_SLOTS_PAIRED_LISTS[9]),
        paired_list(KEY_SLOTS_PAIRED_LISTS[10]),
        paired_list(KEY_SLOTS_PAIRED_LISTS[11]),
        paired_list(KEY_SLOTS_PAIRED_LISTS[12]),
        pair_of(KEY_SLOT_OWNER_LINKS, KEY_SLOT_LINK_OWNER, PAIR_MODE_MANY),
        pair_of(KEY_SLOT_LINK_TARGET, KEY_SLOT_TARGET_LINKS, PAIR_MODE_MANY),
        pair_of(KEY_SLOT_LISTING_MEMBERS, KEY_SLOT_LISTING_OF, PAIR_MODE_SINGLE_BACK),
    };
    // Ties the list to the count handed out: 13 paired lists and 3 pairs make 16. Adding a pair
    // without raising DESCRIPTOR_COUNT does not compile.
    static_assert(std::size(descriptors) == DESCRIPTOR_COUNT);
    *count = DESCRIPTOR_COUNT;
    return descriptors;
}

bool ref_class_matches(std::int32_t class_key, std::int32_t type) {
    return class_key == -2 || class_key == type;
}

// The forward pass must have seen the whole container before the backward pass starts, or sources
// not yet counted would look like missing forward rows. The map is new for each descriptor. The
// callbacks always answer 0, so a walk that reports a stop is an error.
void ref_pair_fixups_run(std::uint32_t container_id, const reference_descriptor& descriptor) {
    PairRun run{&descriptor, {}};
    if (container_entities_walk(container_id, ref_forward_pass, &run))
        report_error(__FILE__, __LINE__, "the forward pass of the pair fix-ups was stopped");
    if (container_entities_walk(container_id, ref_backward_pass, &run))
        report_error(__FILE__, __LINE__, "the backward pass of the pair fix-ups was stopped");
}

std::int32_t reference_recount(std::uint32_t container_id) {
    PairCounts counted;
    if (container_entities_walk(container_id, ref_recount_entity, &counted))
        report_error(__FILE__, __LINE__, "the recount of counted references was stopped");
    PairRecount recount{&counted};
    if (container_entities_walk(container_id, ref_recount_compare, &recount))
        report_error(__FILE__, __LINE__, "the recount of counted references was stopped");
    if (recount.differed > 0)
        msg_printf("%d counted reference counts were recounted\n", recount.differed);
    return recount.differed;
}

// The order matters: the pair repairs change rows, the recount sets the reference counts, and the
// owner pass reads those counts to find entities that nobody refers to.
void attribute_walk_fixups(std::uint32_t model, std::int32_t version, std::int32_t recount) {
    const bool active = set_current_active() != 0;
    if (!active) set_begin_1();
    std::int32_t count = 0;
    const reference_descriptor* descriptors = reference_descriptors_get(&count);
    for (std::int32_t at = 0; at < count; ++at) {
        const reference_descriptor& d = descriptors[at];
        // Version -1 applies every descriptor. Otherwise the upper bound is exclusive: with 16 and
        // 21 a container of version 20 is repaired and one of version 21 is not.
        if (version == -1 || (version >= d.version_from && version < d.version_below))
            ref_pair_fixups_run(model, d);
    }
    if (recount != 0) (void)reference_recount(model);
    OwnerPass owners;
    if (container_entities_walk(model, ref_owner_pass, &owners))
        report_error(__FILE__, __LINE__, "the owner pass of the pair fix-ups was stopped");
    if (!owners.orphans.empty()) reference_orphans_mark(owners.orphans);
    // The pending entities are processed only when this call opened the working set; with a set
    // already active that is left to whoever began it.
    if (!active) pending_entities_process(PENDING_MODE_PLAIN, PENDING_SUBMODE_EMPTY_TABLE);
}

void reference_orphans_mark(const std::vector<entity_tag>& orphans) {
    entity_tag marking = 0;
    (void)list_entity_create(&marking);
    if (marking == 0)
        report_error(__FILE__, __LINE__,
                     "the entity that marks entities without owner was not made");
    std::int32_t created = 0;
    entity_name_set(marking, ORPHANS_MARK_NAME, ORPHANS_MARK_NAME_LENGTH, &created);
    std::int32_t found = 0, length = 0;
    char name[ENTITY_NAME_READ_LIMIT + 1] = {};
    // The name is read back to make sure that the entity really carries it, as the orphans are
    // recognised by that name afterwards.
    entity_name_get(marking, name, &length, &found);
    if (found == 0 || length != ORPHANS_MARK_NAME_LENGTH)
        report_error(__FILE__, __LINE__,
                     "the entity that marks entities without owner has no name");
    static constexpr double IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_doubles(&marking, &access_keys::FRAME, &one, IDENTITY, &first);
    std::int32_t applied = 0;
    for (const entity_tag orphan : orphans) {
        // An orphan may have gone since the walk collected it; a dead handle is passed over and
        // not counted.
        if (handle_is_live(orphan) == 0) continue;
        (void)entprop_apply(&marking, &orphan);
        ++applied;
    }
    msg_printf("owner fix-up: %d entities without owner took the properties of %s\n", applied,
               ORPHANS_MARK_NAME);
}
