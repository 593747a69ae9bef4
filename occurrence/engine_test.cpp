// The occurrence engine on the real entity database and object store: the start-up (once; too
// many flagged types end the run), light and full proxies in the slot sets, the walks and
// iterations over a model's occurrences, the context path, the instance notices, definitions with
// their pending set and keyed proxy sets, and the mappings between trees.
#include <algorithm>
#include <string>
#include <vector>

#include "access/access.h"
#include "archive/restore.h"
#include "entitydb/attachments.h"
#include "entitydb/handles.h"
#include "entitydb/names.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/worksets.h"
#include "occurrence/occurrence_test_support.h"
#include "runtime/heap.h"
#include "startup/startup.h"

namespace {

using occurrence_test::raised;

// SetUp flags LINE and ARC, so each gets a slot and can have occurrences. UNSLOTTED stays
// unflagged and stands for an entity type the engine keeps no proxies for.
constexpr std::int32_t LINE = 3, ARC = 5, UNSLOTTED = 7;

// A model whose lines and arcs take part in occurrences, placed by a second model: the placing
// model holds a root instance of the placed model's definition with one child instance.
class Engine : public occurrence_test::Model {
protected:
    // The type flags have to be set before the base SetUp runs, because the start-up hands out the
    // slots from them; a type flagged afterwards would have no slot in these tests.
    void SetUp() override {
        for (const std::int32_t type : {LINE, ARC})
            entity_type_flag_word_set(type, TYPE_FLAG_REFRESH_OWNER | TYPE_FLAG_PROPERTY_CLASS);
        occurrence_test::Model::SetUp();
        definition = container_definition_create_handle(model.id);
        container_owner_handle_set(model.id, definition);
        line = make(LINE);
        arc = make(ARC);
        // Root and child are both instances of the same definition, so one line or arc can have an
        // occurrence in each of them. Several tests count on that pair.
        root = occurrences->instance(model.tag, definition);
        child = occurrences->child_instance(root, definition);
        (void)occurrences->placed_by(child, definition);
        for (const entity_tag instance : {root, child}) attachment_add(instance, definition);
        // This word is how the engine gets from a definition to its tree: the walks by model id,
        // first_member_handle and root_instance_of_container_ref are all expected to arrive at
        // this root.
        object_ref_set(handle_to_object(definition), DEFINITION_WORD_ROOT, handle_to_object(root));
    }
    // Count and pointer start at 0 and null, so an entity without occurrences gives an empty
    // vector. The callers that expect several handles sort them first, as this list's order is not
    // what they check.
    std::vector<std::uint32_t> occurrences_of(entity_tag entity) {
        std::int32_t count = 0;
        std::uint32_t* tags = nullptr;
        entity_occurrences(entity, &count, &tags);
        // The call hands its array over to the caller, so the handles are copied out before the
        // array is freed.
        std::vector<std::uint32_t> found(tags, tags + count);
        mem_free(tags);
        return found;
    }

    entity_tag definition = 0, line = 0, arc = 0, root = 0, child = 0;
};

// Record and channel pointers are taken before a second start and compared after it, so a start
// that rebuilt either of them would be noticed.
TEST_F(Engine, StartsOnceWithTenChannelsAndASlotPerFlaggedType) {
    persistent_object* record = occurrence_module_record();
    ASSERT_NE(record, nullptr);
    std::vector<event_channel*> channels;
    for (std::int32_t c = 1; c <= OCCURRENCE_CHANNELS; ++c)
        channels.push_back(occurrence_channel_of(c));
    // The fixture has already started the module; this further call must leave everything in
    // place.
    proxy_module_init();
    EXPECT_EQ(occurrence_module_record(), record);
    for (std::int32_t c = 1; c <= OCCURRENCE_CHANNELS; ++c) {
        EXPECT_NE(channels[static_cast<std::size_t>(c - 1)], nullptr);
        EXPECT_EQ(occurrence_channel_of(c), channels[static_cast<std::size_t>(c - 1)]);
    }
    // Channels count from 1, so 0 and 11 are the nearest numbers outside the range; both give null
    // instead of an error.
    EXPECT_EQ(occurrence_channel_of(0), nullptr);
    EXPECT_EQ(occurrence_channel_of(11), nullptr);
    // Slots count from 0 in rising order of type: type 3 takes slot 0 and type 5 takes slot 1.
    // Slot 2 is then the first free one and answers -1.
    EXPECT_EQ(slot_of_type(LINE), 0);
    EXPECT_EQ(slot_of_type(ARC), 1);
    EXPECT_EQ(slot_type(1), ARC);
    EXPECT_EQ(slot_type(2), -1);
    // An unflagged type and numbers such as 256 and -1 get the same answer, so a caller can ask
    // about a type without checking its range first.
    for (const std::int32_t type : {0, UNSLOTTED, 256, -1}) EXPECT_EQ(slot_of_type(type), -1);
}

// Runs without the Engine fixture, whose SetUp would flag two more types and start the library
// with them. Types 100 to 124 are 25 types, one for each slot up to SLOT_TYPE_LIMIT.
TEST(EngineStart, ASlotForEveryOneOfTwentyFiveFlaggedTypes) {
    for (std::int32_t type = 100; type < 125; ++type)
        entity_type_flag_word_set(type, TYPE_FLAG_REFRESH_OWNER);
    mem_messages_register();
    library_init_all();
    for (std::int32_t slot = 0; slot < SLOT_TYPE_LIMIT; ++slot)
        EXPECT_EQ(slot_type(slot), 100 + slot);
}

// Types 100 to 125 make 26, one more than there are slots. EXPECT_EXIT runs the block in a child
// process, so neither the flags nor the exit reach the test process; the run must end with code 1.
TEST(EngineStart, ATwentySixthFlaggedTypeEndsTheRun) {
    EXPECT_EXIT(
        {
            for (std::int32_t type = 100; type < 126; ++type)
                entity_type_flag_word_set(type, TYPE_FLAG_REFRESH_OWNER);
            mem_messages_register();
            library_init_all();
        },
        testing::ExitedWithCode(1), "");
}

// Making a proxy full changes the object behind the handle, not the handle, so tags held elsewhere
// stay good. Only the class answer moves, from is_proxy_a_handle to is_proxy_b_handle.
TEST_F(Engine, AFullProxyKeepsTheHandleOfItsLightProxy) {
    const std::uint32_t light = light_proxy_create(line, root);
    EXPECT_EQ(is_proxy_a_handle(light), 1);
    EXPECT_EQ(proxy_find(root, line), light);
    EXPECT_EQ(proxy_resolve_ptr(root, line), light);
    // A slot set holds one occurrence per target, so a second light proxy for the same line in the
    // same instance is an error. Code that may meet an existing proxy uses proxy_resolve_ptr
    // instead.
    EXPECT_NE(raised([&] { (void)light_proxy_create(line, root); }), 0);
    persistent_object* full = proxy_make_full(handle_to_object(light));
    EXPECT_EQ(object_to_handle(full), light);
    EXPECT_EQ(is_proxy_b_handle(light), 1);
    EXPECT_EQ(proxy_find(root, line), light);
    EXPECT_EQ(entity_record_type(full), LINE);
    EXPECT_EQ(proxy_make_full(full), full);  // a full proxy and an instance stay as they are
    EXPECT_EQ(proxy_make_full(handle_to_object(root)), handle_to_object(root));
    // The full proxy heads its instance's list.
    EXPECT_EQ(object_at(object_word(handle_to_object(root), INSTANCE_WORD_FIRST_PROXY)), full);
}

TEST_F(Engine, LightProxiesTakeRunningHandlesInTheirOwnersPages) {
    // Proxies of two instances of one tree share the owner at the top of the tree: their keys
    // follow the owner's running count, in a segment and name object of the owner's own.
    const std::uint32_t first = light_proxy_create(line, root);
    // This proxy lies in the child and the first in the root, yet both must use one name object,
    // since the owner is looked up at the top of the tree and not at the instance.
    const std::uint32_t second = light_proxy_create(arc, child);
    name_object* pages = handle_name_object(first);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(handle_name_object(second), pages);
    // The name object's text is the owner's handle written in decimal, which ties the segment to
    // that one owner.
    EXPECT_EQ(std::string(name_object_text(pages)),
              std::to_string(object_to_handle(object_root_owner(handle_to_object(root)))));
    EXPECT_EQ(handle_segment_index(second), handle_segment_index(first));
    EXPECT_NE(handle_segment_index(first), handle_segment_index(line));
    // The keys below are all measured from this one, so the test does not depend on the number at
    // which the owner's count starts.
    const std::uint32_t key = handle_entry_word(first);
    EXPECT_EQ(handle_entry_word(second), key + 1);
    EXPECT_EQ(handle_value(first), 0u);
    // The full proxy keeps the handle and its entry; a removed proxy's number is not used again.
    persistent_object* full = proxy_make_full(handle_to_object(first));
    EXPECT_EQ(handle_to_object(first), full);
    EXPECT_EQ(object_to_handle(full), first);
    EXPECT_EQ(handle_entry_word(first), key);
    EXPECT_EQ(proxy_find(root, line), first);
    // The removed proxy held key + 1. The next one made gets key + 2, so a stale handle's number
    // cannot come to mean another occurrence.
    proxy_remove(second);
    const std::uint32_t third = light_proxy_create(arc, child);
    EXPECT_EQ(handle_entry_word(third), key + 2);
    EXPECT_EQ(occurrence_object(third), handle_to_object(third));
    // A proxy refused because its target is shown already takes no number.
    EXPECT_NE(raised([&] { (void)light_proxy_create(arc, child); }), 0);
    // Counting up: first took key, second key + 1, third key + 2 and the refused call nothing, so
    // this fourth proxy gets key + 3. Had the refusal used up a number, it would be key + 4.
    EXPECT_EQ(handle_entry_word(light_proxy_create(line, child)), key + 3);
}

// The resolve calls create what is missing, while proxy_find only looks. The checks use proxy_find
// wherever a lookup must not change the state it tests.
TEST_F(Engine, ResolvingInAnInstanceMakesTheProxyOnce) {
    const std::uint32_t first = proxy_resolve_ptr(child, arc);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(proxy_resolve_ptr(child, arc), first);
    EXPECT_EQ(proxy_find_or_create(handle_to_object(first), arc), first);  // a proxy's instance
    // The proxy was made in the child alone; resolving in one instance leaves the other instances
    // of the definition without one.
    EXPECT_EQ(proxy_find(root, arc), 0u);
    // A line is neither an instance nor a proxy that lies in one, so there is nowhere to put the
    // occurrence and the call raises.
    EXPECT_NE(raised([&] { (void)proxy_find_or_create(handle_to_object(line), arc); }), 0);
    const std::uint32_t unslotted = make(UNSLOTTED);
    // A type without a slot has no set to search; the lookup answers 0, the same as for an
    // occurrence that does not exist.
    EXPECT_EQ(proxy_find(child, unslotted), 0u);
}

TEST_F(Engine, AnEntityListsItsOccurrencesAndLosesThemOnRemoval) {
    const std::uint32_t in_root = light_proxy_create(line, root);
    const std::uint32_t in_child = light_proxy_create(line, child);
    std::vector<std::uint32_t> found = occurrences_of(line);
    std::sort(found.begin(), found.end());
    std::vector<std::uint32_t> expected{in_root, in_child};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(occurrences_of(in_root).empty());  // an occurrence has none
    EXPECT_TRUE(occurrences_of(arc).empty());
    // One call takes the line's occurrences out of root and child alike. The lookup below checks
    // the slot set as well as the entity's own list, since both have to lose the proxy.
    entity_occurrences_remove(line);
    EXPECT_TRUE(occurrences_of(line).empty());
    EXPECT_EQ(proxy_find(root, line), 0u);
}

// A full proxy is held in two places, the instance's linked list and the slot set for its type.
// The test takes it out of each by hand to see which one proxy_remove insists on.
TEST_F(Engine, RemovalTakesAFullProxyOutOfItsSetAndList) {
    persistent_object* full = proxy_make_full(handle_to_object(light_proxy_create(line, root)));
    const std::uint32_t tag = object_to_handle(full);
    proxy_list_unlink(full);
    EXPECT_EQ(object_word(handle_to_object(root), INSTANCE_WORD_FIRST_PROXY), 0u);
    EXPECT_EQ(objset_remove(slot_set_of(handle_to_object(root), LINE), full), 1);
    EXPECT_NE(raised([&] { proxy_remove(tag); }), 0);  // no longer in its set
    // The proxy goes back into its set but not into the list, and the later proxy_remove still
    // succeeds: membership of the set is what it requires.
    EXPECT_EQ(slot_set_insert(handle_to_object(root), LINE, full), nullptr);
    // What the proxy showed stays readable as negative values: its own where positive, else the
    // target's; the proxy waits in working set 1 for the end of the operation.
    entity_record_property_value_set(full, 0, 4);
    // Value 0 is the proxy's own 4 and becomes -4. Value 1 is 0 on the proxy, so the line's 6
    // takes its place and becomes -6.
    entity_record_property_value_set(full, 1, 0);
    entity_record_property_value_set(handle_to_object(line), 1, 6);
    // Working set 1 collects touched occurrences only while it is open, so it has to be opened
    // before the removal for the tag to be found there.
    set_begin_1();
    proxy_remove(tag);
    EXPECT_EQ(proxy_find(root, line), 0u);
    // The object can still be read through the old pointer after removal: it has lost its target
    // and its place in the set, but its record and handle remain.
    EXPECT_EQ(entity_record_property_value(full, 0), -4);
    EXPECT_EQ(entity_record_property_value(full, 1), -6);
    EXPECT_EQ(proxy_target_of_object(full), 0u);
    EXPECT_NE(set_member_find(tag), 0);
}

// The occurrences move from the slot set of the old type to that of the new one and keep their
// handles, so references to them survive a change of type.
TEST_F(Engine, RetypingMovesTheOccurrencesToTheNewSlot) {
    const std::uint32_t light = light_proxy_create(line, root);
    persistent_object* full = proxy_make_full(handle_to_object(light_proxy_create(line, child)));
    entity_occurrences_retype(line, LINE, 0, ARC, 4);
    // The type is named in the request, so each slot set can be searched by itself: the proxy must
    // be in the ARC set and gone from the LINE set.
    EXPECT_EQ(proxy_find_typed({root, line, ARC}), light);
    EXPECT_EQ(proxy_find_typed({root, line, LINE}), 0u);
    // A full proxy has a record with a type and subtype of its own, which must follow the
    // entity's; otherwise later lookups by its type would search the wrong slot.
    EXPECT_EQ(entity_record_type(full), ARC);
    EXPECT_EQ(entity_record_subtype(full), 4);
}

TEST_F(Engine, HidingAndTheWalksSkipHiddenProxies) {
    const std::uint32_t shown = light_proxy_create(line, root);
    persistent_object* hidden = proxy_make_full(handle_to_object(light_proxy_create(arc, root)));
    proxy_hidden_set(hidden, 1);
    EXPECT_EQ(entity_record_status(hidden) & OCCURRENCE_HIDDEN, OCCURRENCE_HIDDEN);
    struct Seen {
        // An answer of 0 lets the visit go on, so each case collects everything its mode allows.
        static std::uint8_t add(std::uint32_t tag, void* user) {
            static_cast<std::vector<std::uint32_t>*>(user)->push_back(tag);
            return 0;
        }
    };
    // The mode works as two bits: 1 asks for hidden proxies, 2 for shown ones, and 3 for both.
    // Modes 0 and 4 have neither bit set and visit nothing.
    const struct {
        std::int32_t mode;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {0, {}},      {1, {object_to_handle(hidden)}},
        {2, {shown}}, {3, {shown, object_to_handle(hidden)}},
        {4, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint32_t> seen;
        EXPECT_FALSE(instance_proxies_visit(root, c.mode, Seen::add, &seen));
        EXPECT_EQ(seen, c.expected) << "mode " << c.mode;
    }
    proxy_hidden_set(hidden, 0);
    EXPECT_EQ(entity_record_status(hidden) & OCCURRENCE_HIDDEN, 0);
}

// The iteration gives the occurrences of every instance first and then the instances, leaving out
// the root. The visiting walks of the next test use another order, so the two cannot be exchanged
// where order matters.
TEST_F(Engine, IterationGoesMembersFirstThenTheInstancesAfterTheRoot) {
    const std::uint32_t a = light_proxy_create(line, root);
    const std::uint32_t b = light_proxy_create(arc, root);
    const std::uint32_t c = light_proxy_create(line, child);
    std::vector<std::uint32_t> order;
    std::uint32_t tag = 0;
    // Each step overwrites the tag with the next one, and 0 marks the end. The tag is the whole
    // position, so it must not be changed between steps.
    for (container_occurrence_first(model.id, &tag); tag != 0; occurrence_next(&tag))
        order.push_back(tag);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{a, b, c, child}));
    std::vector<std::uint32_t> lines;
    for (container_occurrence_first_of_type(model.id, LINE, &tag); tag != 0;
         occurrence_next_of_type(&tag))
        lines.push_back(tag);
    EXPECT_EQ(lines, (std::vector<std::uint32_t>{a, c}));
    // With OCCURRENCE_ANY_TYPE the typed iteration starts at the child instance and passes over a,
    // b and c, unlike the untyped one, which starts at a.
    EXPECT_EQ(container_occurrence_first_of_type(model.id, OCCURRENCE_ANY_TYPE, &tag), child);
    EXPECT_EQ(container_occurrence_first_of_type(model.id, UNSLOTTED, &tag), 0u);
    // The instance's members: its governed child, then its occurrences.
    EXPECT_EQ(instance_member_count(root), 3);
    // Passing 0 asks for the first member, and passing a member asks for the one after it. The
    // count of 3 is child, a and b; c belongs to the child and is not counted here.
    EXPECT_EQ(instance_member_next(root, 0), child);
    EXPECT_EQ(instance_member_next(root, child), a);
}

// These walks go down the tree, giving each instance just before its own occurrences, and they
// include the root.
TEST_F(Engine, WalksStopAtANonzeroAnswerAndSkipARootAlone) {
    const std::uint32_t a = light_proxy_create(line, root);
    const std::uint32_t b = light_proxy_create(line, child);
    struct Walk {
        std::vector<std::uint32_t> seen;
        std::uint32_t stop_at;
        static std::uint8_t visit(std::uint32_t tag, std::int32_t, std::int32_t, void* user) {
            auto* walk = static_cast<Walk*>(user);
            walk->seen.push_back(tag);
            // Any nonzero answer ends the walk and is handed back as the walk's own result, so a
            // caller can tell which visitor answer stopped it.
            return tag == walk->stop_at ? 7 : 0;
        }
    };
    Walk all{{}, 0};
    EXPECT_EQ(container_occurrences_visit(model.id, Walk::visit, &all, 0), 0);
    EXPECT_EQ(all.seen, (std::vector<std::uint32_t>{root, a, child, b}));
    Walk stopped{{}, a};
    EXPECT_EQ(container_occurrences_visit(model.id, Walk::visit, &stopped, 0), 7);
    EXPECT_EQ(stopped.seen, (std::vector<std::uint32_t>{root, a}));
    Walk lines{{}, 0};
    EXPECT_EQ(container_occurrences_of_type_visit(model.id, Walk::visit, &lines, LINE, 0), 0);
    EXPECT_EQ(lines.seen, (std::vector<std::uint32_t>{a, b}));
    // The typed walk needs a real type and raises for OCCURRENCE_ANY_TYPE, although the typed
    // iteration accepts it.
    EXPECT_NE(raised([&] {
                  (void)container_occurrences_of_type_visit(model.id, Walk::visit, &lines,
                                                            OCCURRENCE_ANY_TYPE, 0);
              }),
              0);
    // A tree of its root alone is not walked at all.
    const entitydb_test::Model lone = entitydb_test::model("lone");
    const std::uint32_t lone_definition = container_definition_create_handle(lone.id);
    container_owner_handle_set(lone.id, lone_definition);
    object_ref_set(handle_to_object(lone_definition), DEFINITION_WORD_ROOT,
                   handle_to_object(occurrences->instance(lone.tag, lone_definition)));
    // The visitor is not even called for the root, which in the larger tree above was the first
    // tag seen.
    Walk none{{}, 0};
    EXPECT_EQ(container_occurrences_visit(lone.id, Walk::visit, &none, 0), 0);
    EXPECT_TRUE(none.seen.empty());
}

TEST_F(Engine, TheContextPathRunsFromTheOutermostPlacedInstance) {
    // With a grandchild the path has two entries, child and grandchild, enough to move up and down
    // between its ends.
    const entity_tag grandchild = occurrences->child_instance(child, definition);
    EXPECT_EQ(context_path_set(line), 0u);  // an ordinary entity changes nothing
    // Given an occurrence, the path leads to the instance that holds it, and the answer is the
    // innermost entry, which also becomes the current one.
    EXPECT_EQ(context_path_set(light_proxy_create(arc, grandchild)), grandchild);
    EXPECT_TRUE(context_path_at_end());
    EXPECT_FALSE(context_path_at_head());
    // A step past either end answers 0 and leaves the position alone, so the current entry is
    // still the grandchild here, and going down from the head later reaches the grandchild again.
    EXPECT_EQ(context_path_down(), 0u);
    EXPECT_EQ(context_path_current(), grandchild);
    EXPECT_EQ(context_path_up(), child);  // the root has no owner, so the path starts below it
    EXPECT_TRUE(context_path_at_head());
    EXPECT_EQ(context_path_up(), 0u);
    EXPECT_EQ(context_path_down(), grandchild);
    context_path_clear();
    EXPECT_EQ(context_path_current(), 0u);
    EXPECT_EQ(context_path_set(child), child);
    EXPECT_EQ(context_path_up(), 0u);
    // An ordinary entity leaves the path as it was and gets the current entry back: child here,
    // but 0 at the start of the test, when the path was empty.
    EXPECT_EQ(context_path_set(line), child);
    std::int32_t setting = 0;
    EXPECT_EQ(occurrence_setting_set(4), 4);
    EXPECT_EQ(*occurrence_setting_get(&setting), 4);
    EXPECT_EQ(setting, 4);
}

TEST_F(Engine, InstanceNoticesByPropertyCode) {
    struct Heard {
        std::vector<instance_notice_record> records;
        static void note(const void* record, void* user) {
            static_cast<Heard*>(user)->records.push_back(
                *static_cast<const instance_notice_record*>(record));
        }
    } heard;
    instance_notice_subscribe(Heard::note, &heard);
    persistent_object* instance = handle_to_object(child);
    // Each property code has its own notice kind: 8 gives 1, 1 gives 3, 2 gives 4 and 31 gives 5.
    // Code 8 has its value cut down, 0x101 arriving as 1; the others pass theirs on unchanged,
    // negative numbers included.
    const struct {
        std::int32_t code, value, kind, sent;
    } cases[] = {{8, 0x101, 1, 1}, {1, 300, 3, 300}, {2, -4, 4, -4}, {31, 2, 5, 2}};
    for (const auto& c : cases) {
        heard.records.clear();
        instance_notify_property(instance, c.code, c.value);
        ASSERT_EQ(heard.records.size(), 1u) << c.code;
        EXPECT_EQ(heard.records[0].instance, child);
        EXPECT_EQ(heard.records[0].kind, c.kind);
        EXPECT_EQ(heard.records[0].value, c.sent);
    }
    heard.records.clear();
    // While the instance has a target, a code without a notice kind is an error, not something
    // silently dropped.
    for (const std::int32_t bad : {3, 0, 32})
        EXPECT_NE(raised([&] { instance_notify_property(instance, bad, 1); }), 0) << bad;
    // The target is looked at before the code, so code 3, which raised just above, now returns
    // quietly and sends nothing.
    entity_record_tag_set(instance, 0);  // without target nothing is sent, whatever the code
    instance_notify_property(instance, 3, 1);
    instance_notify_mark(handle_to_object(root), 1);
    // The listener's data is a local variable, so the subscription must end before the test
    // returns. The mark sent next must go unheard, which leaves the single notice of kind 2 from
    // the call before.
    EXPECT_EQ(instance_notice_unsubscribe(Heard::note, &heard), 1);
    instance_notify_mark(handle_to_object(root), 0);
    ASSERT_EQ(heard.records.size(), 1u);
    EXPECT_EQ(heard.records[0].kind, 2);
    current_root_notify();  // no second current container: nothing to hear anyway
}

TEST_F(Engine, DefinitionsAreListedPendingAndDeleted) {
    EXPECT_EQ(owner_id_of(definition), model.id);
    EXPECT_EQ(owner_id_of(line), 0u);
    EXPECT_EQ(is_container_definition_handle(definition), 1);
    EXPECT_EQ(first_member_handle(definition), root);
    EXPECT_EQ(root_instance_of_container_ref(&model.id), root);
    const entitydb_test::Model other = entitydb_test::model("other");
    // The new definition is taken off the lists and attached again, so that the attach path runs
    // on a definition that has no root instance.
    persistent_object* loaded = container_definition_create(other.id);
    container_definition_detach(loaded);
    container_definition_attach(loaded);  // no root: linked and pending only
    persistent_object* module = occurrence_module_record();
    // Word 0 of the module record heads the list of definitions and a newly attached one goes to
    // the front; word 1 refers to the pending set, which holds handles.
    EXPECT_EQ(object_at(object_word(module, 0)), loaded);
    persistent_object* pending = object_at(object_word(module, 1));
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(idset_contains(pending, object_to_handle(loaded)), 1);
    pending_definitions_process();
    // Processing removes the set itself and clears the word, so 0 there means that nothing is
    // pending.
    EXPECT_EQ(object_word(module, 1), 0u);
    pending_definitions_process();  // without a pending set: straight on
    // The handle is read before the deletion, because the object pointer must not be used
    // afterwards.
    const std::uint32_t loaded_handle = object_to_handle(loaded);
    container_definition_delete(loaded);
    EXPECT_EQ(store_handle_is_live(loaded_handle), 0);
    EXPECT_EQ(object_at(object_word(module, 0)), handle_to_object(definition));
}

TEST_F(Engine, KeyedProxySetsRememberTheFullProxiesOfEachTarget) {
    persistent_object* a = proxy_make_full(handle_to_object(light_proxy_create(line, root)));
    persistent_object* b = proxy_make_full(handle_to_object(light_proxy_create(line, child)));
    (void)light_proxy_create(arc, root);  // light proxies are not kept
    // All low bits are set so that the build shows which ones it clears: 0xff without 6 is 0xf9,
    // so just the bits 2 and 4 go and the rest of the state word is kept.
    object_word_set(handle_to_object(root), INSTANCE_WORD_STATE, 0xff);
    persistent_object* set = nullptr;
    keyed_proxy_sets_build(definition, &set);
    EXPECT_EQ(object_word(handle_to_object(root), INSTANCE_WORD_STATE), 0xffu & ~6u);
    std::uint32_t* handles = nullptr;
    // The array of handles belongs to the caller, who frees it. For an entity without a kept set
    // the count is 0 and the pointer is set to null, which below also replaces the pointer freed
    // by then.
    const std::int32_t count = keyed_proxy_handles_get({line, &set, &handles});
    std::vector<std::uint32_t> got(handles, handles + count);
    std::sort(got.begin(), got.end());
    std::vector<std::uint32_t> expected{object_to_handle(a), object_to_handle(b)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    mem_free(handles);
    EXPECT_TRUE(keyed_proxy_set_contains(line, &set));
    EXPECT_FALSE(keyed_proxy_set_contains(arc, &set));
    EXPECT_EQ(keyed_proxy_handles_get({arc, &set, &handles}), 0);
    EXPECT_EQ(handles, nullptr);
    // Takes the address of the pointer so that it can be nulled together with the deletion.
    keyed_proxy_sets_delete(&set);
    EXPECT_EQ(set, nullptr);
}

TEST_F(Engine, MappingsBetweenTreesAndPaths) {
    // Builds a second tree of the copy class beside the first. Each copy instance names its
    // source, and that link is what the mappings follow.
    const entity_tag copy_root = occurrences->instance(model.tag, definition, instance_class_b());
    occurrences->source(copy_root, root);
    EXPECT_EQ(copy_instance_of(0, copy_root), root);
    EXPECT_EQ(occurrence_in_use(0, line), line);
    EXPECT_EQ(occurrence_in_use(0, child), child);
    const entity_tag other_child = occurrences->child_instance(root, definition);
    // Gives this sibling a placement reference that differs from the child's. Both hang under the
    // same root, so the reference is what tells their paths apart.
    object_word_set(handle_to_object(other_child), INSTANCE_WORD_PLACEMENT_REFERENCE, 78);
    const entity_tag copy_child =
        occurrences->child_instance(copy_root, definition, instance_class_b());
    // The copy child gets the placement reference of the child, which makes their paths equal
    // although they lie in different trees.
    object_word_set(handle_to_object(copy_child), INSTANCE_WORD_PLACEMENT_REFERENCE,
                    object_word(handle_to_object(child), INSTANCE_WORD_PLACEMENT_REFERENCE));
    occurrences->source(copy_child, child);
    // Paths are compared by placement references from the root down, not by object. Two roots
    // match, root and child differ in depth, and other_child differs from copy_child by its
    // reference 78.
    const struct {
        entity_tag a, b;
        bool same;
    } paths[] = {{root, root, true},
                 {root, copy_root, true},
                 {root, child, false},
                 {child, copy_child, true},
                 {other_child, copy_child, false}};
    for (const auto& p : paths)
        EXPECT_EQ(same_path(handle_to_object(p.a), handle_to_object(p.b)), p.same)
            << p.a << " " << p.b;
    // Mapping from the child's tree position into the copy tree.
    const std::uint32_t proxy = light_proxy_create(arc, child);
    // In an instance of the copy class the same call makes the copy form of a light proxy, whose
    // source is the occurrence of the same entity in the source instance.
    const std::uint32_t copied = light_proxy_create(arc, copy_child);
    EXPECT_EQ(is_copy_occurrence_handle(copied), 1);
    EXPECT_EQ(occurrence_source(copied), proxy);
    // The map finds the occurrence's position below the second argument and looks up the same
    // position below the first; without a tree to map into the answer is 0.
    EXPECT_EQ(occurrence_map(copy_root, root, proxy), copied);
    EXPECT_EQ(occurrence_map(0, root, proxy), 0u);
    EXPECT_EQ(occurrence_map(0, child, proxy), arc);  // directly in the instance it came from
    EXPECT_EQ(occurrence_map(copy_root, root, child), copy_child);
    std::int32_t count = -1;
    std::uint32_t* children = instance_children(root, &count);
    EXPECT_EQ(std::vector<std::uint32_t>(children, children + count),
              (std::vector<std::uint32_t>{child, other_child}));
    mem_free(children);
}

TEST_F(Engine, SynchronisingDecidesTheHiddenBitOncePerInstance) {
    persistent_object* instance = handle_to_object(root);
    persistent_object* full = proxy_make_full(handle_to_object(light_proxy_create(line, root)));
    const auto hidden = [&] { return (entity_record_status(full) & OCCURRENCE_HIDDEN) != 0; };
    // The bit is set by hand before each call, so a cleared bit proves that the synchronisation
    // ran and a set one that it was skipped.
    proxy_hidden_set(full, 1);
    instance_proxies_sync(instance);  // no group restricts the root: shown
    EXPECT_FALSE(hidden());
    EXPECT_NE(object_word(instance, INSTANCE_WORD_STATE) & INSTANCE_STATE_SYNCED, 0u);
    proxy_hidden_set(full, 1);
    instance_proxies_sync(instance);  // done already
    EXPECT_TRUE(hidden());
    // Clearing the state word removes the synced bit, which makes the next call decide again; code
    // that changes what an instance shows has to do the same.
    object_word_set(instance, INSTANCE_WORD_STATE, 0);
    instance_proxies_sync(instance);
    EXPECT_FALSE(hidden());
    EXPECT_EQ(proxy_find(root, line), object_to_handle(full));
}

TEST_F(Engine, RefreshWaitsForAFullyReadModelThenWalksTheTree) {
    // The proxy lies in the child while the walk starts at the root, so the cleared bit also shows
    // that the walk goes down the tree.
    persistent_object* in_child = proxy_make_full(handle_to_object(light_proxy_create(arc, child)));
    proxy_hidden_set(in_child, 1);
    instance_refresh_walk(root, 0);  // the model is not fully read: nothing happens
    EXPECT_NE(entity_record_status(in_child) & OCCURRENCE_HIDDEN, 0);
    (void)model_file_record_create(model.id);
    // With the file record and this flag in place the same call now goes through.
    model_file_flags_set(model.id, 0x80000);
    instance_refresh_walk(root, 0);
    EXPECT_EQ(entity_record_status(in_child) & OCCURRENCE_HIDDEN, 0);
    EXPECT_EQ(raised([&] { instance_refresh_walk(line, 0); }), OCCURRENCE_NO_OWNER);
    // Shown without a group, an instance gets the default name; a name of its own stays.
    EXPECT_STREQ(instance_name_text(handle_to_object(child)), "Default");
    // Clears the synced bits left by the first walk, so that both instances are decided afresh and
    // the default name has a chance to replace the given one.
    for (const entity_tag instance : {root, child})
        object_word_set(handle_to_object(instance), INSTANCE_WORD_STATE, 0);
    instance_name_text_set(handle_to_object(child), "bracket");
    instance_refresh_walk(root, 0);
    EXPECT_STREQ(instance_name_text(handle_to_object(child)), "bracket");
}

// Refreshing the occurrences under an owner, as the entity database asks after a record change
// and the model files after a model is restored under its owner. Its least form answered 0 and
// refreshed nothing, so a restored model's instances kept the hidden bits they were saved with.
TEST_F(Engine, OccurrencesUnderAnOwnerAreCountedAndARestoredModelsInstancesRefreshed) {
    (void)light_proxy_create(line, root);
    (void)light_proxy_create(line, child);
    // The calls run while the table is filled, before the model has a file record, so counting
    // does not depend on a fully read model. The line has one occurrence in root and one in child,
    // which makes 2.
    const struct {
        const char* call;
        std::int32_t answer, least_form, now;
    } cases[] = {
        {"the line's occurrences under the definition", occurrences_refresh(definition, line), 0,
         2},
        {"the arc's, which has none", occurrences_refresh(definition, arc), 0, 0},
        {"without an owner", occurrences_refresh(0, line), 0, 0},
    };
    for (const auto& row : cases)
        EXPECT_EQ(row.answer, row.now) << row.call << " (least form: " << row.least_form << ")";

    persistent_object* in_child = proxy_make_full(handle_to_object(light_proxy_create(arc, child)));
    proxy_hidden_set(in_child, 1);
    (void)model_file_record_create(model.id);
    // The refresh of a whole tree, unlike the count, needs a fully read model, so the flag is set
    // before the calls below.
    model_file_flags_set(model.id, 0x80000);
    (void)occurrences_refresh(line, 0);  // an owner that is no definition: nothing
    EXPECT_NE(entity_record_status(in_child) & OCCURRENCE_HIDDEN, 0);
    (void)occurrences_refresh(definition, 0);
    // Entity 0 with a definition as owner means the whole tree, so the proxy in the child is
    // reached without being named.
    EXPECT_EQ(entity_record_status(in_child) & OCCURRENCE_HIDDEN, 0);
}

TEST_F(Engine, AFullProxyTakesOverWhatItsLightProxyShowedOfItsProperties) {
    const std::int32_t level = 3, value3 = 4;
    property_values values{};
    // The values are set on the line before its proxy exists, so what the full proxy shows must
    // come from the line through the light proxy.
    values.second_value = 1;
    entity_set_property(&line, &level, &values);
    values.second_value = 5;
    entity_set_property(&line, &value3, &values);
    persistent_object* full = proxy_make_full(handle_to_object(light_proxy_create(line, root)));
    const std::uint16_t word = entity_record_property_word(full);
    EXPECT_EQ((word & PROPERTY_LEVEL_MASK) >> PROPERTY_LEVEL_SHIFT, 1);
    EXPECT_EQ((word & PROPERTY_VALUE3_MASK) >> PROPERTY_VALUE3_SHIFT, 5);
    // The first two values are not copied: 0 on a proxy leaves the target's value in force, as the
    // removal test shows, so a later change on the line still comes through.
    EXPECT_EQ(entity_record_property_value(full, 0), 0);
    EXPECT_EQ(entity_record_property_value(full, 1), 0);
}

}  // namespace

// An entity the occurrence layer is told of as new gets its occurrences in the instances that show
// it when it has none (here, after they were taken away); one that has them keeps them. A
// coordinate system flagged for its own model and an entity without a slot get none.
TEST_F(Engine, AnAddedEntityIsShownInTheInstancesThatShowIt) {
    const double position[3] = {1.0, 2.0, 3.0};
    const std::int32_t subtype = 0;
    entity_tag local_system = 0;
    coordinate_system_create_at(0, &subtype, position, 1, &local_system);
    const entity_tag unslotted = make(UNSLOTTED);
    const struct {
        const char* entity;
        entity_tag tag;
        std::size_t shown;
    } cases[] = {{"line", line, 2}, {"local coordinate system", local_system, 0},
                 {"entity without a slot", unslotted, 0}};
    for (const auto& row : cases) {
        // Any occurrences the entity already has are taken away first, so the ones counted below
        // can only come from occurrence_entity_added.
        entity_occurrences_remove(row.tag);
        occurrence_entity_added(row.tag);
        std::vector<std::uint32_t> found = occurrences_of(row.tag);
        std::sort(found.begin(), found.end());
        // The expected handles come from the slot sets of both instances and the found ones from
        // the entity's own list; comparing them checks that the two agree.
        std::vector<std::uint32_t> expected;
        for (const entity_tag instance : {root, child})
            if (const std::uint32_t proxy = proxy_find(instance, row.tag); proxy != 0)
                expected.push_back(proxy);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found.size(), row.shown) << row.entity;
        EXPECT_EQ(found, expected) << row.entity;
        // A second notice for the same entity must not add occurrences or raise an error over
        // those already there.
        occurrence_entity_added(row.tag);
        EXPECT_EQ(occurrences_of(row.tag).size(), row.shown) << row.entity;
    }
}
