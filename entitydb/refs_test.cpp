// References and inverse links: every routine that stores, replaces, removes or moves a
// reference leaves the forward and the inverse side naming the same pairs; the same target
// stored twice is listed twice; the deletion cascade in its three modes and the entities that
// survive it; references between containers; managed references and their attachments; reading
// and searching; the checked and the guarded deletes; unordered inverse arrays; copies of nodes
// through a map; and the refusals with their codes.
#include "entitydb/refs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/nodes.h"
#include "entitydb/attachments.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/create.h"
#include "entitydb/defaults.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/handles.h"
#include "entitydb/names.h"
#include "entitydb/resolve.h"
#include "entitydb/worksets.h"
#include "runtime/heap.h"

namespace {

using entitydb_test::bare_entity;
using entitydb_test::bare_store_start;
using entitydb_test::raised;

// These numbers index the tables below directly: names is read at the number itself and pairs at
// twice the number, so each must stay below ATTRIBUTE_NUMBERS.
constexpr std::int32_t LIST_NUMBER = 20;
constexpr std::int32_t REF_NUMBER = 30;
constexpr std::int32_t HOLD_NUMBER = 35;

// REF is the default subject of the tests: an ordinary reference whose target gets an entry under
// REF_INV. An open target lives only while something refers to it, so dropping the last REF row
// can orphan it.
constexpr attribute_key REF = attribute_key_make_reference(REF_NUMBER, 0, INVERSE_MODE_FORWARD);
constexpr attribute_key REF_INV = attribute_key_make_reference(REF_NUMBER, 0, INVERSE_MODE_INVERSE);
// The number sits from bit 5 upward, so 20 contributes 640 to the key. SetUp enters no pair for
// this number, which is why the tests always pass LIST_INV explicitly.
constexpr attribute_key LIST =
    KEY_LIST_BIT | KEY_REFERENCE_BIT | (LIST_NUMBER << 5) | (2u << 16);  // reference, then an int
constexpr attribute_key LIST_INV =
    attribute_key_make_reference(LIST_NUMBER, 0, INVERSE_MODE_INVERSE);
// Differs from REF only in its number and in the second argument, 1 instead of 0. The survival
// test uses it to show that a reference under another mode also keeps an open target alive.
constexpr attribute_key HOLD = attribute_key_make_reference(HOLD_NUMBER, 1, INVERSE_MODE_FORWARD);
constexpr attribute_key HOLD_INV =
    attribute_key_make_reference(HOLD_NUMBER, 1, INVERSE_MODE_INVERSE);
// Counted references leave a number on the target's record instead of an inverse node, so callers
// here pass the key itself where an inverse key is asked for.
constexpr attribute_key COUNTED = attribute_key_make_reference(33, 0, INVERSE_MODE_COUNTED);
constexpr attribute_key MANAGED = KEY_MANAGED_BIT | (31u << 5) | (1u << 16);
// Same attribute number as MANAGED with bit 30 set as well. One entity can carry both: they are
// read back as separate values, and only the uncounted one creates attachments.
constexpr attribute_key MANAGED_COUNTED = MANAGED | (2u << 29);
// Not a reference key at all; it exists to be refused by the append routine.
constexpr attribute_key INT1 = attribute_key_make_plain(10, 1, VALUE_TYPE_INT32);

// Field order matches the key's comment: the reference first, the int second. The names table
// points at this array, so it has static storage.
constexpr field_descriptor list_fields[] = {{0, 1, 0, 1, 0, FIELD_REFERENCE},
                                            {0, 2, 4, 1, 0, FIELD_INT32}};
// Filled in by SetUp, since the id exists only after class_define has run. The names table holds
// the address of this variable, not its value.
class_id list_row_class = CLASS_NONE;
// Bound by raw pointer, so neither vector may be resized while the tables are in use.
std::vector<attribute_name_entry> names(ATTRIBUTE_NUMBERS);
// Two slots for each attribute number: the forward key at 2n and its inverse at 2n + 1. REF,
// number 30, fills slots 60 and 61.
std::vector<attribute_key> pairs(2 * ATTRIBUTE_NUMBERS);

using Pairs = std::vector<std::pair<entity_tag, entity_tag>>;  // (referrer, target)

// GoogleTest builds a new fixture for each test, so SetUp runs every time, but names, pairs and
// list_row_class are shared by the whole process. A slot written by one test stays until something
// overwrites it.
class References : public testing::Test {
protected:
    // Order matters: the row class needs its id before its word kinds can be set, and the tables
    // are filled before they are bound, so that nothing sees a half-filled entry.
    void SetUp() override {
        mem_messages_register();
        handle_tables_init();
        root = bare_store_start("model");
        list_row_class = class_define("test_list_row", CLASS_NONE, 2);
        // Marks the reference part of a list row as such; the int beside it is left unmarked.
        class_word_kinds_set(list_row_class, 0, 1, WORD_REF);
        names[LIST_NUMBER] = {"members", &list_row_class, list_fields, {}, 2};
        names[REF_NUMBER] = {"parent", nullptr, nullptr, {}, 0};
        names[HOLD_NUMBER] = {"holder", nullptr, nullptr, {}, 0};
        // Only REF and HOLD get a pair. A test that needs the checks to look under another number
        // has to write that number's slots itself, as the one on attribute 36 does.
        for (attribute_key key : {REF, HOLD}) {
            pairs[2 * attribute_key_number(key)] = key;
            pairs[2 * attribute_key_number(key) + 1] = attribute_key_inverse(key);
        }
        attribute_tables_bind(names.data(), pairs.data());
        working_sets_create();
        attachment_table_create();
    }

    // An entity of the model; state 3 (complete) or 2 (open: it lives while referred to).
    entity_tag entity(std::uint16_t state = ENTITY_STATE_COMPLETE,
                      persistent_object* owner = nullptr) {
        // Without an owner the entity goes into the model's container. Passing another root is how
        // a test makes an entity that the same-container check refuses.
        persistent_object* record = bare_entity(owner != nullptr ? owner : root);
        entity_record_type_set(record, 5);
        entity_record_status_set(record, state);
        return entity_record_tag(record);
    }
    // Resolves the tag at the moment of the call. Tests that ask about an entity after a deletion
    // take the pointer beforehand rather than resolve the tag of something that may be gone.
    static persistent_object* record(entity_tag tag) { return handle_to_object(tag); }

    // Returns the targets in row order, zeros included, or an empty vector when the entity lacks
    // the attribute.
    static std::vector<entity_tag> refs(entity_tag tag, attribute_key key) {
        const std::int32_t rows = attr_value_count(&tag, &key);
        std::vector<entity_tag> tags(static_cast<std::size_t>(rows));
        const std::int32_t first = 1;
        // A missing attribute counts 0 rows, and the read is then skipped: asking for rows that do
        // not exist is an error, not an empty answer.
        if (rows > 0) attr_get_ref_rows(&tag, &key, &first, &rows, tags.data());
        return tags;
    }
    // Works from either side: with REF_INV as the key, the inverse computed for it is REF, so the
    // targets become the referrers. The row number that the routine reports is dropped.
    static void append(entity_tag from, attribute_key key, std::vector<entity_tag> targets) {
        // LIST cannot go through attribute_key_inverse here, because its inverse key is not simply
        // the same key with the mode changed: LIST also carries the list bit.
        const attribute_key inverse = key == LIST ? LIST_INV : attribute_key_inverse(key);
        const auto n = static_cast<std::int32_t>(targets.size());
        std::int32_t first = 0;
        attr_append_refs(&from, &key, &inverse, &n, targets.data(), &first);
    }

    // The pairs that the forward side names (REF and LIST rows) and those that the inverse side
    // names (REF_INV and LIST_INV entries), each sorted.
    static Pairs forward_pairs(const std::vector<entity_tag>& entities) {
        // A vector, not a set, so a target stored twice gives two equal pairs. Zero rows are
        // skipped, because a cleared row has no target that could list it back.
        Pairs found;
        for (entity_tag from : entities)
            for (attribute_key key : {REF, LIST})
                for (entity_tag to : refs(from, key))
                    if (to != 0) found.emplace_back(from, to);
        std::sort(found.begin(), found.end());
        return found;
    }
    static Pairs inverse_pairs(const std::vector<entity_tag>& entities) {
        // Pairs are turned round to (referrer, target) so that they compare directly with
        // forward_pairs. Zeros are not filtered here: an empty inverse entry would show up as a
        // mismatch.
        Pairs found;
        for (entity_tag to : entities)
            for (attribute_key key : {REF_INV, LIST_INV})
                for (entity_tag from : refs(to, key)) found.emplace_back(from, to);
        std::sort(found.begin(), found.end());
        return found;
    }

    // Root of the container "model", created anew by SetUp; the default owner in entity().
    persistent_object* root = nullptr;
};

// ---- Both sides in step -------------------------------------------------------------------------

TEST_F(References, EveryRoutineKeepsBothSidesInStep) {
    // Each case gets three fresh complete entities. Being complete, they survive when they lose
    // their last referrer, so both sides can still be read after a cascading delete.
    struct Case {
        const char* what;
        std::function<void(entity_tag a, entity_tag b, entity_tag c)> change;
        std::vector<std::pair<int, int>> expected;  // (referrer, target) as 0 a, 1 b, 2 c
    };
    // The routines take keys, rows and counts by address, so even constants need named variables.
    const std::int32_t row1 = 1, row2 = 2, one = 1;
    const Case cases[] = {
        {"one target stored twice",
         [&](entity_tag a, entity_tag b, entity_tag) {
             // Two rows with one target must give b two entries, not one shared entry.
             append(a, REF, {b, b});
         },
         {{0, 1}, {0, 1}}},
        {"a single reference grown into an array",
         [&](entity_tag a, entity_tag b, entity_tag c) {
             // The first append leaves a one-value node; the second has to turn it into an array
             // without losing b's entry.
             append(a, REF, {b});
             append(a, REF, {c});
         },
         {{0, 1}, {0, 2}}},
        {"stored from the inverse side",
         [&](entity_tag a, entity_tag b, entity_tag) { append(b, REF_INV, {a}); },
         {{0, 1}}},
        {"one row of two deleted",
         [&](entity_tag a, entity_tag b, entity_tag c) {
             // Row 2 is c, so b, c, b becomes b, b. Exactly c's entry must go, and both of b's
             // must stay.
             append(a, REF, {b, c, b});
             attr_delete_ref_row_keep(&a, &REF, &row2);
         },
         {{0, 1}, {0, 1}}},
        {"rows of a reference list",
         [&](entity_tag a, entity_tag b, entity_tag c) {
             // Receives the row that each append filled; the case checks only the resulting pairs.
             std::int32_t row = 0;
             attr_list_append_ref(&a, &LIST, &LIST_INV, &b, &row);
             attr_list_append_ref(&a, &LIST, &LIST_INV, &c, &row);
             attr_list_append_ref(&a, &LIST, &LIST_INV, &b, &row);
         },
         {{0, 1}, {0, 1}, {0, 2}}},
        {"inserted before the first row",
         [&](entity_tag a, entity_tag b, entity_tag c) {
             // The new row goes in front: b becomes c, b. The pairs are sorted before comparison,
             // so this case does not check the order itself.
             append(a, REF, {b});
             attr_insert_ref(&a, &REF, &REF_INV, &row1, &c);
         },
         {{0, 1}, {0, 2}}},
        {"inserted into a reference list",
         [&](entity_tag a, entity_tag b, entity_tag c) {
             // Inserting c and a at row 1 gives c, a, b. The second new target is a itself, so one
             // entity gains a forward row and an inverse entry in the same call.
             append(a, LIST, {b});
             const entity_tag two[] = {c, a};
             const std::int32_t n = 2;
             attr_insert_refs(&a, &LIST, &LIST_INV, &row1, &n, two);
         },
         {{0, 0}, {0, 1}, {0, 2}}},
        {"one of two rows replaced",
         [&](entity_tag a, entity_tag b, entity_tag c) {
             // Row 2 changes from c to b: c must lose its only entry while b gains a second one.
             append(a, REF, {b, c});
             attr_put_refs(&a, &REF, &REF_INV, &row2, &one, &b);
         },
         {{0, 1}, {0, 1}}},
        {"a list row replaced",
         [&](entity_tag a, entity_tag b, entity_tag c) {
             // b, c becomes c, c, the same check as for a plain array but with the reference held
             // inside a two-part row.
             append(a, LIST, {b, c});
             attr_put_ref(&a, &LIST, &LIST_INV, &row1, &c);
         },
         {{0, 2}, {0, 2}}},
        {"two rows replaced at once, one by itself",
         [&](entity_tag a, entity_tag b, entity_tag c) {
             // Rows 2 and 3 change from c, b to c, a. Row 2 keeps its target, so c must still have
             // one entry afterwards, while b drops from two entries to one and a gains one.
             append(a, REF, {b, c, b});
             const entity_tag two[] = {c, a};
             const std::int32_t n = 2;
             attr_put_refs(&a, &REF, &REF_INV, &row2, &n, two);
         },
         {{0, 1}, {0, 2}, {0, 0}}},
        {"rows of a reference list replaced by the forwarding form",
         [&](entity_tag a, entity_tag b, entity_tag c) {
             // Both rows are replaced, b, c by c, a, so b ends with no entry at all.
             append(a, LIST, {b, c});
             const entity_tag two[] = {c, a};
             const std::int32_t n = 2;
             attr_put_refs_wrap(&a, &LIST, &LIST_INV, &row1, &n, two);
         },
         {{0, 2}, {0, 0}}},
        {"appended and inserted by the forwarding forms",
         [&](entity_tag a, entity_tag b, entity_tag c) {
             // The append stores b and the insert at row 1 puts c before it, so both forwarding
             // forms are seen to update the targets.
             const std::int32_t n = 1;
             attr_append_refs_wrap(&a, &REF, &REF_INV, &n, &b);
             attr_insert_refs_wrap(&a, &REF, &REF_INV, &row1, &n, &c);
         },
         {{0, 1}, {0, 2}}},
        {"a row deleted from the inverse side",
         [&](entity_tag a, entity_tag b, entity_tag c) {
             // b lists a first and then c. Deleting row 1 of that inverse array must take away a's
             // row for b, while a's row for c and c's row for b stay.
             append(a, REF, {b, c});
             append(c, REF, {b});
             attr_delete_ref_row_keep(&b, &REF_INV, &row1);
         },
         {{0, 2}, {2, 1}}},
        {"the node moved by address",
         [&](entity_tag a, entity_tag b, entity_tag c) {
             // Moving the node changes no target, yet the entries on b and a must now name c
             // instead of a. Because a is also a target, the old owner keeps an inverse entry
             // after losing its forward node.
             append(a, LIST, {b, a});
             attr_node_move_by_address(&a, &LIST, &c);
         },
         {{2, 1}, {2, 0}}},
        {"a row replaced by its own target",
         [&](entity_tag a, entity_tag b, entity_tag) {
             // Old and new target are the same entity, so removing one entry and adding another
             // must leave exactly one.
             append(a, REF, {b});
             attr_put_ref(&a, &REF, &REF_INV, &row1, &b);
         },
         {{0, 1}}},
        {"a row cleared",
         [&](entity_tag a, entity_tag b, entity_tag c) {
             // Storing 0 takes the reference away, so b must lose its entry even though nothing
             // takes its place.
             append(a, REF, {b, c});
             const entity_tag none = 0;
             attr_put_ref(&a, &REF, &REF_INV, &row1, &none);
         },
         {{0, 2}}},
        {"a row deleted with its cascade",
         [&](entity_tag a, entity_tag b, entity_tag c) {
             // b loses its last referrer here but is complete, so the cascade leaves it alone and
             // only the link goes.
             append(a, REF, {b, c});
             attr_delete_ref_row(&a, &REF, &row1);
         },
         {{0, 2}}},
        {"a row deleted inside working set 1",
         [&](entity_tag a, entity_tag b, entity_tag c) {
             // Row 2 is c, so b must remain listed. The guarded form does the delete in a working
             // set of its own.
             append(a, LIST, {b, c});
             attr_delete_ref_row_guarded(&a, &LIST, &row2);
         },
         {{0, 1}}},
        {"a row deleted after its target was checked",
         [&](entity_tag a, entity_tag b, entity_tag c) {
             // Here b, the target of row 2, does list a, so the check passes and the ordinary
             // two-sided delete is expected.
             append(a, REF, {c, b});
             attr_delete_ref_row_checked(&a, &REF, &row2);
         },
         {{0, 2}}},
        {"the node moved to another entity",
         [&](entity_tag a, entity_tag b, entity_tag c) {
             // One of the targets is the new owner: after the move c refers to itself, and its
             // inverse entry must change from a to c.
             append(a, REF, {b, c});
             attr_node_move(a, REF, c);
         },
         {{2, 1}, {2, 2}}},
        {"a reference to itself",
         [&](entity_tag a, entity_tag, entity_tag) {
             // Forward and inverse nodes sit on the same entity, with two rows in each, so
             // updating one node must not disturb the other.
             append(a, REF, {a, a});
         },
         {{0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A set is begun before the change, so that a routine which puts orphans into the current
        // set has one; sets_clear_all keeps them from reaching the next case.
        set_begin();
        const entity_tag tags[] = {entity(), entity(), entity()};
        const std::vector<entity_tag> all(std::begin(tags), std::end(tags));
        c.change(tags[0], tags[1], tags[2]);
        Pairs expected;
        for (const auto& [from, to] : c.expected) expected.emplace_back(tags[from], tags[to]);
        std::sort(expected.begin(), expected.end());
        // Each side is compared with the written-out pairs, not just with the other side, so a
        // change that damages both in the same way still fails.
        EXPECT_EQ(forward_pairs(all), expected);
        EXPECT_EQ(inverse_pairs(all), expected);
        sets_clear_all();
    }
}

TEST_F(References, SameTargetTwiceGivesTwoInverseEntries) {
    const entity_tag a = entity(), b = entity();
    append(a, REF, {b, b});
    EXPECT_EQ(refs(b, REF_INV), (std::vector<entity_tag>{a, a}));
    const std::int32_t row1 = 1;
    // Row 1 is deleted twice because the remaining row moves up: b, b becomes b after the first
    // call and nothing after the second.
    attr_delete_ref_row_keep(&a, &REF, &row1);
    EXPECT_EQ(refs(b, REF_INV), (std::vector<entity_tag>{a}));
    EXPECT_EQ(refs(a, REF), (std::vector<entity_tag>{b}));
    attr_delete_ref_row_keep(&a, &REF, &row1);
    EXPECT_EQ(attr_node_find(record(b), REF_INV), nullptr);  // the last entry takes the node along
}

// ---- The cascade --------------------------------------------------------------------------------

TEST_F(References, OrphanedDependentsFollowTheDeleteMode) {
    // The two outcomes are independent: a row deletion leaves the orphan alive but noted in the
    // working set, while other routes delete it at once, and the links-only form does neither.
    struct Case {
        const char* what;
        std::function<void(entity_tag referrer)> remove;
        bool in_working_set, deleted;
    };
    const std::int32_t row1 = 1;
    // Deletion runs in steps: clear the pending marks, collect the deleted records in a chain that
    // starts empty, then free the chain. Only after the last step can a test ask whether a record
    // is still valid.
    const auto remove_entity = [](entity_tag tag, std::int32_t cascade) {
        persistent_object* chain = nullptr;
        pending_marks_reset();
        entity_remove_from_container(handle_to_object(tag), 0, cascade, &chain);
        deleted_list_free(&chain);
    };
    const Case cases[] = {
        {"row deleted: the orphan goes into the working set",
         [&](entity_tag a) { attr_delete_ref_row(&a, &REF, &row1); }, true, false},
        {"referrer deleted: the orphan is deleted with it",
         [&](entity_tag a) { remove_entity(a, CASCADE_ONE_LEVEL); }, false, true},
        {"row deleted, links only: the orphan stays",
         [&](entity_tag a) { attr_delete_ref_row_keep(&a, &REF, &row1); }, false, false},
        {"row cleared by a replacement: the orphan is deleted",
         [&](entity_tag a) {
             // Same loss of the last reference as in the first case, but through a store, and here
             // the orphan is deleted immediately instead of being noted in the set.
             const entity_tag none = 0;
             attr_put_ref(&a, &REF, &REF_INV, &row1, &none);
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_begin();
        const entity_tag a = entity();
        const entity_tag dependent = entity(ENTITY_STATE_OPEN);
        // Taken before the removal, since the tag of a deleted entity is no longer a dependable
        // way to its record.
        const persistent_object* dependent_record = record(dependent);
        append(a, REF, {dependent});
        c.remove(a);
        EXPECT_EQ(set_member_find(dependent), c.in_working_set ? 1 : 0);
        EXPECT_EQ(object_is_valid(dependent_record), c.deleted ? 0 : 1);
        sets_clear_all();
    }
}

// Builds the chain a, first, second with both dependents open, so each one is orphaned as soon as
// its predecessor goes. The mode alone decides how far the deletion travels down the chain.
TEST_F(References, CascadeArgumentSetsHowDeepDeletionGoes) {
    struct Case {
        std::int32_t cascade;
        bool first_deleted, second_deleted;
    };
    // With one level, first goes and second stays although it has lost its only referrer; with
    // every level, both go.
    const Case cases[] = {{CASCADE_NONE, false, false},
                          {CASCADE_ONE_LEVEL, true, false},
                          {CASCADE_EVERY_LEVEL, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cascade " << c.cascade);
        const entity_tag a = entity();
        const entity_tag first = entity(ENTITY_STATE_OPEN);
        const entity_tag second = entity(ENTITY_STATE_OPEN);
        const persistent_object* first_record = record(first);
        const persistent_object* second_record = record(second);
        append(a, REF, {first});
        append(first, REF, {second});
        persistent_object* chain = nullptr;
        pending_marks_reset();
        entity_remove_from_container(record(a), 0, c.cascade, &chain);
        deleted_list_free(&chain);
        EXPECT_EQ(object_is_valid(first_record), c.first_deleted ? 0 : 1);
        EXPECT_EQ(object_is_valid(second_record), c.second_deleted ? 0 : 1);
        // Even without a cascade the removal of a must clean up its links: first loses its inverse
        // entry but keeps its own row to second.
        if (!c.first_deleted) {
            EXPECT_EQ(refs(first, REF_INV), std::vector<entity_tag>{});
            EXPECT_EQ(refs(first, REF), std::vector<entity_tag>{second});
        }
    }
    // The accepted range is checked at both ends: 4 is refused by the mapping, 0 by the check, and
    // the check hands 3 back unchanged.
    EXPECT_EQ(raised([] { cascade_mode_map(4); }), ENTITY_BAD_CASCADE);
    EXPECT_EQ(raised([] { cascade_mode_check(0); }), ENTITY_BAD_CASCADE);
    EXPECT_EQ(cascade_mode_check(3), 3);
}

// Each case gives an open dependent one reason to live besides a's reference, then takes that
// reference away twice: first by deleting the row, then by deleting the referrer with the deepest
// cascade.
TEST_F(References, HeldReferredAndCountedEntitiesSurviveTheCascade) {
    struct Case {
        const char* what;
        std::function<void(entity_tag dependent, entity_tag other)> keep;
    };
    const Case cases[] = {
        {"still referred to under a key of mode 1",
         [](entity_tag dependent, entity_tag other) { append(other, HOLD, {dependent}); }},
        {"counted references",
         [](entity_tag dependent, entity_tag other) { append(other, COUNTED, {dependent}); }},
        {"the first hold",
         [](entity_tag dependent, entity_tag) {
             // The state stays open, so that the hold is the only thing keeping the dependent
             // alive.
             entity_record_status_set(record(dependent), ENTITY_STATE_OPEN | ENTITY_STATUS_HELD);
         }},
        {"complete",
         [](entity_tag dependent, entity_tag) {
             entity_record_status_set(record(dependent), ENTITY_STATE_COMPLETE);
         }},
    };
    const std::int32_t row1 = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_begin();
        const entity_tag a = entity(), other = entity();
        const entity_tag dependent = entity(ENTITY_STATE_OPEN);
        append(a, REF, {dependent});
        c.keep(dependent, other);
        attr_delete_ref_row(&a, &REF, &row1);
        // Not being noted in the set means that the row deletion did not regard the dependent as
        // an orphan.
        EXPECT_EQ(set_member_find(dependent), 0);
        persistent_object* chain = nullptr;
        pending_marks_reset();
        // The row was deleted above, so the reference is stored again; otherwise removing a would
        // have no dependent to consider.
        append(a, REF, {dependent});
        entity_remove_from_container(record(a), 0, CASCADE_EVERY_LEVEL, &chain);
        // Compared before the chain is freed, while a's tag still leads to its record.
        EXPECT_EQ(chain, record(a));  // the referrer alone
        deleted_list_free(&chain);
        EXPECT_EQ(object_is_valid(record(dependent)), 1);
        sets_clear_all();
    }
}

TEST_F(References, CountedReferencesFollowTheirRows) {
    const entity_tag a = entity(), b = entity();
    // Counts go by rows, not by distinct referrers: two rows from one entity make 2.
    append(a, COUNTED, {b, b});
    EXPECT_EQ(entity_record_counted_refs(record(b)), 2);
    EXPECT_EQ(attr_node_find(record(b), COUNTED), nullptr);  // no inverse node is kept
    const std::int32_t row1 = 1;
    attr_delete_ref_row_keep(&a, &COUNTED, &row1);
    EXPECT_EQ(entity_record_counted_refs(record(b)), 1);
    const entity_tag c = entity();
    // Replacing the target moves one count across: b goes from 1 to 0 and c from 0 to 1.
    attr_put_ref(&a, &COUNTED, &COUNTED, &row1, &c);
    EXPECT_EQ(entity_record_counted_refs(record(b)), 0);
    EXPECT_EQ(entity_record_counted_refs(record(c)), 1);
}

// ---- Containers ---------------------------------------------------------------------------------

TEST_F(References, ReferenceAcrossContainersIsRefused) {
    // A second container needs a root record of its own, which then serves as owner for the
    // foreign entity.
    persistent_object* other_root = object_create(entity_record_class());
    container_create("other model", other_root);
    const entity_tag a = entity();
    const entity_tag b = entity();
    const entity_tag foreign = entity(ENTITY_STATE_COMPLETE, other_root);
    const std::int32_t one = 1, row1 = 1;
    std::int32_t first = 0;
    // The acceptable target comes first on purpose: if the check ran row by row during the append,
    // b would already be linked when foreign is refused.
    const entity_tag both[] = {b, foreign};
    const std::int32_t two = 2;
    EXPECT_EQ(raised([&] { attr_append_refs(&a, &REF, &REF_INV, &two, both, &first); }),
              ENTITY_OTHER_CONTAINER);
    EXPECT_EQ(attr_value_count(&a, &REF), 0);  // neither row was appended
    EXPECT_EQ(attr_node_find(record(b), REF_INV), nullptr);
    append(a, REF, {b});
    EXPECT_EQ(raised([&] { attr_put_ref(&a, &REF, &REF_INV, &row1, &foreign); }),
              ENTITY_OTHER_CONTAINER);
    // The refused replacement must not have removed the old target before failing.
    EXPECT_EQ(refs(a, REF), std::vector<entity_tag>{b});
    std::int32_t row = 0;
    EXPECT_EQ(raised([&] { attr_list_append_ref(&a, &LIST, &LIST_INV, &foreign, &row); }),
              ENTITY_OTHER_CONTAINER);
    // Switches the container check off, after which the same kind of store succeeds and foreign
    // gets its inverse entry as usual.
    ref_same_store_skip_set(1);
    attr_append_refs(&a, &REF, &REF_INV, &one, &foreign, &first);
    EXPECT_EQ(refs(foreign, REF_INV), std::vector<entity_tag>{a});
}

// ---- Managed references -------------------------------------------------------------------------

TEST_F(References, ManagedValuesAreAttachedUnlessCounted) {
    const entity_tag a = entity();
    const entity_tag b = entity(), c = entity(), d = entity();
    // The zero in the middle is kept as a row, so c stays at row 3, where the replacement below
    // finds it.
    append(a, MANAGED, {b, 0, c});
    EXPECT_EQ(refs(a, MANAGED), (std::vector<entity_tag>{b, 0, c}));
    EXPECT_EQ(attachment_has(a, b), 1);
    EXPECT_EQ(attachment_has(a, c), 1);
    EXPECT_EQ(attachment_count(0), 0);  // nothing hangs on no value
    const std::int32_t row3 = 3, one = 1;
    // Replacing c by d must also move the attachment: c's is removed and d's is added.
    attr_put_refs(&a, &MANAGED, &MANAGED, &row3, &one, &d);
    EXPECT_EQ(attachment_has(a, c), 0);
    EXPECT_EQ(attachment_has(a, d), 1);
    // The untouched replace serves managed values: nothing is resolved.
    const std::int32_t row1 = 1;
    // Row 1 changes from b to c, so the rows are now c, 0, d, and c is attached again after losing
    // its attachment above.
    attr_put_refs_untouched(&a, &MANAGED, &MANAGED, &row1, &one, &c);
    EXPECT_EQ(attachment_has(a, b), 0);
    EXPECT_EQ(attachment_has(a, c), 1);
    attr_delete_ref_row(&a, &MANAGED, &row1);
    EXPECT_EQ(attachment_has(a, c), 0);
    EXPECT_EQ(refs(a, MANAGED), (std::vector<entity_tag>{0, d}));
    // b's attachment was removed by the replacement above, so the check that follows really shows
    // that a counted append adds none.
    append(a, MANAGED_COUNTED, {b});
    EXPECT_EQ(attachment_has(a, b), 0);
    EXPECT_EQ(refs(a, MANAGED_COUNTED), std::vector<entity_tag>{b});
}

// ---- Reading and searching ----------------------------------------------------------------------

TEST_F(References, ReadAndSearchedFromEitherEnd) {
    const entity_tag a = entity(), b = entity(), c = entity(), other = entity();
    // Stored first so that b's inverse array begins with another referrer, and a's position in it
    // differs from 1.
    append(other, REF, {b});
    append(a, REF, {b, c, b});
    const std::int32_t row3 = 3;
    entity_tag target = 0;
    attribute_key inverse_key = 0;
    std::int32_t inverse_row = 0;
    attr_get_ref_and_inverse(&a, &REF, &row3, &target, &inverse_key, &inverse_row);
    EXPECT_EQ(target, b);
    EXPECT_EQ(inverse_key, REF_INV);
    // The first entry that names the referrer is reported, even though row 3 is the second of a's
    // rows for b.
    EXPECT_EQ(inverse_row, 2);  // b lists other first, then a twice
    EXPECT_EQ(attr_ref_occurrences(&a, &REF, &b), 2);
    EXPECT_EQ(attr_refers_to(&a, &REF, &c), 1);
    EXPECT_EQ(attr_refers_to(&a, &REF, &other), 0);
    // Feeding the answer back lists every row of the target in turn.
    std::vector<std::int32_t> rows;
    // Zero starts the search from the beginning. Each answer is then the place to go on from: 1,
    // then 3, then 0, which ends the loop.
    std::int32_t row = 0;
    while (attr_find_ref_row(&a, &REF, &b, &row) != 0) rows.push_back(row);
    EXPECT_EQ(rows, (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(row, 0);
    // A managed array without the value answers 0 at once.
    append(a, MANAGED, {c});
    row = 0;
    EXPECT_EQ(attr_find_ref_row(&a, &MANAGED, &b, &row), 0);
    EXPECT_EQ(attr_find_ref_row(&a, &MANAGED, &c, &row), 1);
    // A missing attribute counts nothing.
    EXPECT_EQ(attr_ref_occurrences(&a, &LIST, &b), 0);

    // A row stored raw has no entry on its target: the target does not list the referrer.
    attr_insert_refs_raw(a, REF, 1, 1, &b);
    // The raw row was put in front, so a now has four rows, b, b, c, b, but b still lists a only
    // twice.
    const std::int32_t row1 = 1;
    EXPECT_EQ(raised([&] {
                  attr_get_ref_and_inverse(&a, &REF, &row1, &target, &inverse_key, &inverse_row);
              }),
              0);  // b lists a twice already: the first entry answers
    // Gives other an inverse array that names somebody, so the lookup below fails because a is not
    // in it, not because the attribute is absent.
    const entity_tag lone = entity();
    append(lone, REF, {other});
    attr_insert_refs_raw(a, REF, 1, 1, &other);
    EXPECT_EQ(raised([&] {
                  attr_get_ref_and_inverse(&a, &REF, &row1, &target, &inverse_key, &inverse_row);
              }),
              ENTITY_INVERSE_ENTRY_MISSING);
}

// Covers two kinds of damage: a target whose inverse node lacks the referrer, and one with no
// inverse node. In both the forward row must still go.
TEST_F(References, CheckedDeleteLeavesADamagedTargetAlone) {
    const entity_tag a = entity(), b = entity(), e = entity();
    // Gives b an inverse node with a genuine entry, which the delete could wrongly remove.
    append(e, REF, {b});
    attr_insert_refs_raw(a, REF, 1, 1, &b);  // b does not list a
    const std::int32_t row1 = 1;
    attr_delete_ref_row_checked(&a, &REF, &row1);
    EXPECT_EQ(attr_value_count(&a, &REF), 0);
    EXPECT_EQ(refs(b, REF_INV), std::vector<entity_tag>{e});  // untouched

    // A target without the other side's attribute at all.
    const entity_tag bare = entity();
    attr_insert_refs_raw(a, REF, 1, 1, &bare);
    attr_delete_ref_row_checked(&a, &REF, &row1);
    EXPECT_EQ(attr_value_count(&a, &REF), 0);
}

TEST_F(References, CheckedDeleteRecoversWhenTheTargetsSideFails) {
    // The key pairs name the kind-0 sides of attribute 36, so the checks look there; the row is
    // of kind 2, whose inverse node the target lacks: the delete itself fails and is run again
    // without touching the target. One row (a one-value node) and the first of two rows.
    const attribute_key kind2 = attribute_key_make_reference(36, 2, INVERSE_MODE_FORWARD);
    const attribute_key kind0 = attribute_key_make_reference(36, 0, INVERSE_MODE_FORWARD);
    // Attribute 36 fills slots 72 and 73. SetUp does not enter or reset them.
    pairs[2 * 36] = kind0;
    pairs[2 * 36 + 1] = attribute_key_inverse(kind0);
    for (std::int32_t rows : {1, 2}) {
        SCOPED_TRACE(testing::Message() << rows << " rows");
        const entity_tag a = entity(), target = entity();
        append(a, kind0, {target});  // the target lists a under the pair's key
        // Raw inserts write the forward side only, so the target has no kind-2 inverse node when
        // the delete looks for one.
        for (std::int32_t at = 0; at < rows; ++at) attr_insert_refs_raw(a, kind2, 1, 1, &target);
        const std::int32_t row1 = 1;
        attr_delete_ref_row_checked(&a, &kind2, &row1);
        // Exactly one row is gone: 0 are left of one, 1 of two. Running the delete again must not
        // remove a second row.
        EXPECT_EQ(attr_value_count(&a, &kind2), rows - 1);
        EXPECT_EQ(refs(target, attribute_key_inverse(kind0)), std::vector<entity_tag>{a});
    }
}

TEST_F(References, GuardedDeleteProcessesItsOwnWorkingSet) {
    init_module_600000_once();  // the processing of what the delete left runs the model update
    const entity_tag a = entity();
    const entity_tag dependent = entity(ENTITY_STATE_OPEN);
    append(a, REF, {dependent});
    // A set other than the guarded delete's own is made current, so that its return to 2
    // afterwards can be seen.
    set_select(2);
    const std::int32_t row1 = 1;
    attr_delete_ref_row_guarded(&a, &REF, &row1);
    // set_select returns the set that was current before, so selecting 2 again also reads the
    // current selection.
    EXPECT_EQ(set_select(2), 2);                           // the previous set is current again
    EXPECT_EQ(set_is_active(WORKING_SET_OCCURRENCES), 0);  // processed and cleared
    // An error clears every set and goes on to the caller.
    set_select(0);
    // Makes set 0 active with a member, so that the error path has something to clear besides the
    // delete's own set.
    set_begin();
    set_member_add(a);
    append(a, REF, {entity()});
    // a has one row at this point, the earlier one having been deleted, so row 5 is out of range.
    const std::int32_t row5 = 5;
    EXPECT_EQ(raised([&] { attr_delete_ref_row_guarded(&a, &REF, &row5); }), ENTITY_BAD_ROW_RANGE);
    EXPECT_EQ(set_is_active(0), 0);
    EXPECT_EQ(set_select(0), 0);
}

// ---- Inverse arrays -----------------------------------------------------------------------------

TEST_F(References, UnorderedInverseArraysFillTheHoleFromTheEnd) {
    struct Case {
        std::uint8_t unordered;
        std::vector<int> remaining;  // indexes of the referrers left, in order
    };
    const Case cases[] = {{0, {1, 2, 3}}, {1, {3, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "unordered " << int{c.unordered});
        // The flag belongs to the inverse key, not to a target, so it affects every entity's
        // REF_INV array until it is set back at the end.
        unordered_inverse_flag_set(unordered_inverse_index(REF_INV), c.unordered);
        const entity_tag target = entity();
        std::vector<entity_tag> referrers;
        for (int at = 0; at < 4; ++at) {
            referrers.push_back(entity());
            append(referrers.back(), REF, {target});
        }
        const std::int32_t row1 = 1;
        attr_delete_ref_row_keep(&referrers[0], &REF, &row1);
        std::vector<entity_tag> expected;
        for (int at : c.remaining) expected.push_back(referrers[static_cast<std::size_t>(at)]);
        // Order matters here, so the array is read directly instead of through the sorted pairs.
        EXPECT_EQ(refs(target, REF_INV), expected);
    }
    unordered_inverse_flag_set(unordered_inverse_index(REF_INV), 0);
}

// ---- Copies through a map -----------------------------------------------------------------------

TEST_F(References, AdoptedNodeKeepsOnlyMappedTargets) {
    const entity_tag a = entity(), b = entity(), c = entity();
    const entity_tag copy = entity(), b_copy = entity();
    append(a, REF, {b, c, b});
    append(a, COUNTED, {b});
    persistent_object* map = objmap_create(nullptr);
    // Only b has a counterpart; c is left out, so its row must vanish from the copy rather than
    // point at the original.
    objmap_insert(map, record(b), record(b_copy));
    attr_node_adopt_mapped(attr_node_find(record(a), REF), record(copy), map);
    attr_node_adopt_mapped(attr_node_find(record(a), COUNTED), record(copy), map);
    // b, c, b becomes two rows for b_copy: unmapped targets are dropped, repeated ones are not
    // merged.
    EXPECT_EQ(refs(copy, REF), (std::vector<entity_tag>{b_copy, b_copy}));
    EXPECT_EQ(refs(copy, COUNTED), std::vector<entity_tag>{b_copy});
    // Adoption also updates the new target: the counted row adds one to b_copy.
    EXPECT_EQ(entity_record_counted_refs(record(b_copy)), 1);
    EXPECT_EQ(refs(a, REF), (std::vector<entity_tag>{b, c, b}));  // the source is unchanged
    // copy already has a REF node from the first adoption, so a second one under the same key is
    // refused.
    EXPECT_EQ(
        raised([&] { attr_node_adopt_mapped(attr_node_find(record(a), REF), record(copy), map); }),
        GENERIC_ERROR_CODE);
}

// ---- Refusals -----------------------------------------------------------------------------------

TEST_F(References, RefusalsCarryTheirCodes) {
    const entity_tag a = entity(), b = entity(), c = entity();
    append(a, REF, {b});
    // A second referrer makes b's inverse side an array; the last checks need both an array and a
    // single entry.
    append(c, REF, {b});
    const std::int32_t zero = 0, one = 1, two = 2, row1 = 1;
    std::int32_t first = 0, row = 0;
    entity_tag tags[4] = {};
    // Names attribute 31 instead of 30, so it cannot be the other side of REF.
    const attribute_key wrong_inverse = attribute_key_make_reference(REF_NUMBER + 1, 0, 1);
    // The right attribute, but with an inverse mode that the link routine does not accept.
    const attribute_key refused_mode = attribute_key_make_reference(REF_NUMBER, 0, 3);
    struct Case {
        const char* what;
        std::function<void()> call;
        message_code code;
    };
    const Case cases[] = {
        {"references under an int key",
         [&] { attr_append_refs(&a, &INT1, &INT1, &one, &b, &first); }, ENTITY_BAD_KEY},
        {"an inverse key of another attribute",
         [&] { attr_append_refs(&a, &REF, &wrong_inverse, &one, &b, &first); }, ENTITY_BAD_KEY},
        {"inverse key 0 without the optional switch",
         [&] {
             // Zero is a legal inverse key only while the optional switch is on; the end of this
             // test shows the accepted form.
             const attribute_key none = 0;
             attr_append_refs(&a, &REF, &none, &one, &b, &first);
         },
         ENTITY_BAD_KEY},
        {"a list reference under a plain key",
         [&] { attr_list_append_ref(&a, &REF, &REF_INV, &b, &row); }, ENTITY_BAD_KEY},
        {"inverse mode 3", [&] { inverse_link_add(record(a), refused_mode, REF_INV, record(b)); },
         ENTITY_BAD_INVERSE_MODE},
        {"rows past the end", [&] { attr_get_refs(&a, &REF, &row1, &two, tags); },
         ENTITY_BAD_ROW_RANGE},
        {"a replacement past the end", [&] { attr_put_refs(&a, &REF, &REF_INV, &two, &one, &b); },
         ENTITY_BAD_ROW_RANGE},
        {"row 0 replaced", [&] { attr_put_ref(&a, &REF, &REF_INV, &zero, &c); }, ENTITY_BAD_ROW},
        {"row 2 of 1 with its inverse",
         [&] {
             entity_tag target = 0;
             attribute_key inverse = 0;
             attr_get_ref_and_inverse(&a, &REF, &two, &target, &inverse, &row);
         },
         ENTITY_BAD_ROW},
        {"a missing attribute", [&] { attr_get_refs(&a, &LIST, &row1, &one, tags); },
         ENTITY_NO_ATTRIBUTE},
        {"a node moved onto one of its key", [&] { attr_node_move(a, REF, c); },
         ENTITY_NODE_EXISTS},
        {"a plain target resolved untouched",
         [&] { attr_put_refs_untouched(&a, &REF, &REF_INV, &row1, &one, &c); },
         ENTITY_UNSHARED_READ_ONLY},
        {"the inverse entry taken twice",
         [&] { inverse_link_remove(record(c), REF, record(a), 1, 1, nullptr); },
         ENTITY_NO_ATTRIBUTE},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        EXPECT_EQ(raised(cs.call), cs.code);
    }
    // The refusals changed no reference.
    const std::vector<entity_tag> all = {a, b, c};
    // The sides are compared with each other here, and the next line fixes what a must still hold,
    // so equal damage on both sides would be noticed for a.
    EXPECT_EQ(forward_pairs(all), inverse_pairs(all));
    EXPECT_EQ(refs(a, REF), std::vector<entity_tag>{b});
    // An inverse array or single entry without the referrer.
    const entity_tag d = entity();
    // b lists a and c but not d. An array without the referrer has its own code, distinct from
    // that of a single entry naming somebody else.
    EXPECT_EQ(raised([&] { inverse_link_remove(record(d), REF, record(b), 1, 1, nullptr); }),
              ENTITY_REFERRER_MISSING);
    const entity_tag single = entity(), e = entity();
    // One referrer only, so single holds a lone entry that names e, and asking it to drop d meets
    // the other code.
    append(e, REF, {single});
    EXPECT_EQ(raised([&] { inverse_link_remove(record(d), REF, record(single), 1, 1, nullptr); }),
              ENTITY_INVERSE_NOT_BACK);
    // With the optional switch, inverse key 0 records nothing.
    inverse_optional_set(1);
    const attribute_key no_inverse = 0;
    attr_append_refs(&d, &REF, &no_inverse, &one, &c, &first);
    EXPECT_EQ(refs(d, REF), std::vector<entity_tag>{c});
    // The forward row exists while c has no entry: this is the one-sided store that the switch
    // permits.
    EXPECT_EQ(refs(c, REF_INV), std::vector<entity_tag>{});
    // The switch is global, and the case with inverse key 0 above relies on it being off.
    inverse_optional_set(0);
}

}  // namespace
