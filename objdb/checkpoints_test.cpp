// Checkpoints: registration, the life of marks (create, rollback, release, tags, inactive marks)
// over counting participants, and a rollback that returns the object store's objects and the
// kernel's bodies to their state at the mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace {

// A participant whose state is one int: a snapshot keeps the value, restore puts it back.
struct Counter {
    std::int32_t value = 0;
    std::vector<std::int32_t> snapshots;  // value by snapshot number - 1
    std::vector<std::int32_t> freed;
    std::int32_t invalid = 0;  // snapshot that check reports as no longer restorable
    std::int32_t answer = 0;   // what the snapshot callback answers
};
Counter counters[CHECKPOINT_PARTICIPANTS];
std::vector<std::string> calls;

template <int N>
struct Slot {
    static std::int32_t snapshot(std::int32_t* cell) {
        Counter& c = counters[N];
        c.snapshots.push_back(c.value);
        *cell = static_cast<std::int32_t>(c.snapshots.size());
        calls.push_back("snapshot " + std::to_string(N));
        return c.answer;
    }
    static std::int32_t check(std::int32_t snapshot) { return snapshot == counters[N].invalid; }
    static void restore(std::int32_t snapshot) {
        counters[N].value = counters[N].snapshots[static_cast<std::size_t>(snapshot) - 1];
        calls.push_back("restore " + std::to_string(N));
    }
    static void free(std::int32_t snapshot) { counters[N].freed.push_back(snapshot); }
    static checkpoint_callbacks callbacks() {
        checkpoint_callbacks c;
        c.snapshot = snapshot;
        c.check = check;
        c.restore = restore;
        c.free = free;
        return c;
    }
};

template <int... N>
void register_counters(std::integer_sequence<int, N...>) {
    std::int32_t index = 0;
    const message_code codes[] = {checkpoint_participant_register(
        Slot<N>::callbacks(), CHECKPOINT_ROLE_ORDINARY, 0, &index)...};
    for (const message_code code : codes) ASSERT_EQ(code, 0);
}

class Checkpoints : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem_init(mem_error_report));
        calls.clear();
    }
    std::int32_t create(const char* name = nullptr, std::int32_t tag = 0) {
        std::int32_t status = -1;
        const std::int32_t id = checkpoint_create(tag, name, &status);
        EXPECT_EQ(status, 0);
        return id;
    }
};

TEST_F(Checkpoints, RegistrationKeepsOneParticipantPerRoleAndTwentyInAll) {
    std::int32_t status = 0;
    EXPECT_EQ(checkpoint_create(0, nullptr, &status), 0);
    EXPECT_EQ(status, CHECKPOINT_NOT_INITIALISED);
    EXPECT_EQ(checkpoint_exists(1, nullptr), 0);

    std::int32_t index = -1;
    EXPECT_EQ(
        checkpoint_participant_register(Slot<0>::callbacks(), CHECKPOINT_ROLE_FIRST, 0, &index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(
        checkpoint_participant_register(Slot<1>::callbacks(), CHECKPOINT_ROLE_FIRST, 0, &index),
        CHECKPOINT_ROLE0_TAKEN);
    EXPECT_EQ(
        checkpoint_participant_register(Slot<1>::callbacks(), CHECKPOINT_ROLE_LAST, 0, &index), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(
        checkpoint_participant_register(Slot<2>::callbacks(), CHECKPOINT_ROLE_LAST, 0, &index),
        CHECKPOINT_ROLE1_TAKEN);
    // The participant whose init refuses stays registered.
    checkpoint_callbacks refusing = Slot<2>::callbacks();
    refusing.init = [](std::int32_t) { return 7; };
    EXPECT_EQ(checkpoint_participant_register(refusing, CHECKPOINT_ROLE_ORDINARY, 0, &index),
              CHECKPOINT_PARTICIPANT_INIT);
    EXPECT_EQ(index, 2);
    for (std::int32_t k = 3; k < CHECKPOINT_PARTICIPANTS; ++k)
        ASSERT_EQ(checkpoint_participant_register({}, CHECKPOINT_ROLE_ORDINARY, 0, &index), 0);
    EXPECT_EQ(checkpoint_participant_register({}, CHECKPOINT_ROLE_ORDINARY, 0, &index),
              CHECKPOINT_TABLE_FULL);

    // Role 0 first, the ordinary ones by index, role 1 last.
    create();
    EXPECT_EQ(calls, (std::vector<std::string>{"snapshot 0", "snapshot 2", "snapshot 1"}));
}

TEST_F(Checkpoints, RollbackToTheMiddleMarkFreesTheNewerAndCanBeRepeated) {
    register_counters(std::make_integer_sequence<int, CHECKPOINT_PARTICIPANTS>());
    for (Counter& c : counters) c.value = 1;
    const std::int32_t first = create("first");
    for (Counter& c : counters) c.value = 2;
    const std::int32_t middle = create("middle");
    for (Counter& c : counters) c.value = 3;
    const std::int32_t newest = create("newest");
    for (Counter& c : counters) c.value = 4;

    EXPECT_EQ(checkpoint_rollback(-1, "middle"), 0);
    for (const Counter& c : counters) EXPECT_EQ(c.value, 2);
    EXPECT_EQ(checkpoint_exists(newest, nullptr), 0);
    EXPECT_EQ(counters[19].freed, std::vector<std::int32_t>{3});  // the newest mark's snapshot
    EXPECT_EQ(checkpoint_exists(middle, nullptr), 1);

    // The snapshots were recorded again: the same mark can be returned to once more.
    for (Counter& c : counters) c.value = 5;
    EXPECT_EQ(checkpoint_rollback(middle, nullptr), 0);
    for (const Counter& c : counters) EXPECT_EQ(c.value, 2);

    // A new mark after the rollback is chained after the middle one; rolling back to the first
    // frees both.
    const std::int32_t again = create();
    EXPECT_EQ(checkpoint_rollback(first, nullptr), 0);
    for (const Counter& c : counters) EXPECT_EQ(c.value, 1);
    EXPECT_EQ(checkpoint_exists(middle, nullptr), 0);
    EXPECT_EQ(checkpoint_exists(again, nullptr), 0);
    EXPECT_EQ(checkpoint_rollback(middle, nullptr), CHECKPOINT_ROLLBACK_FAILED);
    EXPECT_EQ(checkpoint_release(first, nullptr), 0);
    EXPECT_EQ(checkpoint_count_tag(0), 0);
}

// The pattern of a restore inside another: an inner mark rolled back and released (or released
// alone), then the outer mark rolled back. A released mark's operations join the outer mark's
// while its snapshots are freed; a participant that tells a freed snapshot as no longer
// restorable (as the object store does) refused the outer rollback, which left the mark
// inactive and the session unrestored.
TEST_F(Checkpoints, OuterRollbackPassesOverTheSnapshotsOfReleasedInnerMarks) {
    std::int32_t index = 0;
    checkpoint_callbacks strict = Slot<0>::callbacks();
    strict.check = [](std::int32_t snapshot) {
        const std::vector<std::int32_t>& freed = counters[0].freed;
        return std::find(freed.begin(), freed.end(), snapshot) != freed.end() ? 1 : 0;
    };
    ASSERT_EQ(checkpoint_participant_register(strict, CHECKPOINT_ROLE_ORDINARY, 0, &index), 0);
    for (const bool inner_rolled_back : {true, false}) {
        counters[0].value = 1;
        const std::int32_t outer = create();
        counters[0].value = 2;
        const std::int32_t inner = create();
        counters[0].value = 3;
        if (inner_rolled_back) {
            EXPECT_EQ(checkpoint_rollback(inner, nullptr), 0);
        }
        EXPECT_EQ(checkpoint_release(inner, nullptr), 0);
        counters[0].value = 4;
        EXPECT_EQ(checkpoint_rollback(outer, nullptr), 0) << inner_rolled_back;
        EXPECT_EQ(counters[0].value, 1) << inner_rolled_back;
        EXPECT_EQ(checkpoint_release(outer, nullptr), 0) << inner_rolled_back;
    }
}

TEST_F(Checkpoints, ReleaseRemovesTheNewestAndMakesOlderMarksInactive) {
    register_counters(std::make_integer_sequence<int, 1>());
    const std::int32_t a = create("a", 7);
    const std::int32_t b = create("b", 7);
    const std::int32_t c = create("c", 1);
    const std::int32_t d = create("d", 7);
    EXPECT_EQ(checkpoint_count_tag(7), 3);

    // Names are unique among active marks only.
    std::int32_t status = 0;
    EXPECT_EQ(checkpoint_create(0, "b", &status), 0);
    EXPECT_EQ(status, CHECKPOINT_NAME_IN_USE);
    EXPECT_EQ(checkpoint_release(-1, "b"), 0);  // not the newest: flagged inactive
    EXPECT_EQ(checkpoint_exists(b, nullptr), 0);
    EXPECT_EQ(checkpoint_release(b, nullptr), CHECKPOINT_RELEASE_NOT_FOUND);
    std::int32_t tag = 0;
    EXPECT_EQ(checkpoint_get_tag(b, nullptr, &tag), CHECKPOINT_TAG_NOT_FOUND);
    EXPECT_EQ(checkpoint_count_tag(7), 2);
    EXPECT_TRUE(counters[0].freed.empty());  // an inactive mark keeps its snapshots

    EXPECT_EQ(checkpoint_release(d, nullptr), 0);  // the newest goes at once
    EXPECT_EQ(counters[0].freed, std::vector<std::int32_t>{4});

    // Releasing through c takes the run of inactive marks below it (b) as well; a stays.
    EXPECT_EQ(checkpoint_release_through(c, nullptr), 0);
    EXPECT_EQ(counters[0].freed, (std::vector<std::int32_t>{4, 3, 2}));
    EXPECT_EQ(checkpoint_exists(a, nullptr), 1);
    EXPECT_EQ(checkpoint_set_tag(-1, "a", 9), 0);
    EXPECT_EQ(checkpoint_get_tag(a, nullptr, &tag), 0);
    EXPECT_EQ(tag, 9);
    EXPECT_EQ(create("b"), a + 4);  // the name is free again; chained after a
    EXPECT_EQ(checkpoint_release_all(), 0);
    EXPECT_EQ(checkpoint_exists(a, nullptr), 0);
}

TEST_F(Checkpoints, TagsChooseTheMarkToReturnTo) {
    register_counters(std::make_integer_sequence<int, 1>());
    counters[0].value = 10;
    const std::int32_t user = create(nullptr, 0);
    counters[0].value = 11;
    const std::int32_t command = create(nullptr, 1);
    counters[0].value = 12;
    std::int32_t found = -1;
    EXPECT_EQ(checkpoint_rollback_before(0, 999, &found), 1);  // no mark has that id
    EXPECT_EQ(found, 0);
    EXPECT_EQ(checkpoint_rollback_before(1, command, &found), CHECKPOINT_ROLLBACK_FAILED);
    EXPECT_EQ(found, 0);  // no tag-1 mark before it
    EXPECT_EQ(checkpoint_rollback_to_tag(1, &found), 0);
    EXPECT_EQ(found, command);
    EXPECT_EQ(counters[0].value, 11);
    EXPECT_EQ(checkpoint_rollback_before(0, command, &found), 0);
    EXPECT_EQ(found, user);
    EXPECT_EQ(counters[0].value, 10);
    std::int32_t status = -1;
    EXPECT_EQ(checkpoint_rollback_to_tag0_ref(&status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(checkpoint_rollback_to_tag(5, &found), CHECKPOINT_ROLLBACK_FAILED);
}

TEST_F(Checkpoints, SnapshotAnswersAndVetoesDecideWhetherAMarkIsMade) {
    register_counters(std::make_integer_sequence<int, 2>());
    // A participant that takes nothing adds no snapshot and does not fail the mark.
    counters[0].answer = 1;
    const std::int32_t quiet = create();
    EXPECT_NE(quiet, 0);
    EXPECT_EQ(checkpoint_release(quiet, nullptr), 0);
    EXPECT_TRUE(counters[0].freed.empty());
    EXPECT_EQ(counters[1].freed, std::vector<std::int32_t>{1});

    // A failing snapshot fails the mark; what was taken is given back and no mark is left.
    counters[0].answer = 0;
    counters[1].answer = 9;
    std::int32_t status = 0;
    EXPECT_EQ(checkpoint_create(0, "failed", &status), 0);
    EXPECT_EQ(status, CHECKPOINT_CREATE_FAILED);
    EXPECT_EQ(counters[0].freed, std::vector<std::int32_t>{2});
    EXPECT_EQ(counters[1].freed, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(checkpoint_exists(-1, "failed"), 0);

    // A snapshot that can no longer be restored makes its mark unusable and refuses the rollback.
    counters[1].answer = 0;
    const std::int32_t mark = create();
    counters[1].invalid = static_cast<std::int32_t>(counters[1].snapshots.size());
    EXPECT_EQ(checkpoint_exists(mark, nullptr), 0);
    EXPECT_EQ(checkpoint_tag_usable(0), 0);
    EXPECT_EQ(checkpoint_rollback(mark, nullptr), CHECKPOINT_ROLLBACK_FAILED);
    counters[1].invalid = 0;
    EXPECT_EQ(checkpoint_rollback(mark, nullptr), CHECKPOINT_ROLLBACK_FAILED);  // now inactive

    // Vetoes before creating and before rolling back.
    std::int32_t index = 0;
    checkpoint_callbacks veto;
    veto.before_create = [](std::int32_t argument) { return argument; };
    veto.before_rollback = [](std::int32_t argument) { return argument; };
    veto.arguments[0] = 1;
    veto.arguments[2] = 0;
    ASSERT_EQ(checkpoint_participant_register(veto, CHECKPOINT_ROLE_ORDINARY, 0, &index), 0);
    EXPECT_EQ(checkpoint_create(0, nullptr, &status), 0);
    EXPECT_EQ(status, CHECKPOINT_CREATE_FAILED);
}

// The session's participants: objects of the store and bodies of the kernel changed under a mark
// are back as they were after the rollback.
TEST_F(Checkpoints, RollbackReturnsStoreObjectsAndKernelBodies) {
    store_init_once();
    checkpoint_participants_start();
    const class_id cls = class_define("checkpoint_probe", CLASS_NONE, 2);
    persistent_object* kept = object_create(cls);
    object_word_set(kept, 0, 11);
    persistent_object* deleted = object_create(cls);
    std::int32_t error = 0;
    std::int32_t body = 0;
    kernel_entry_061(&body, &error);
    std::int32_t dropped = 0;
    kernel_entry_061(&dropped, &error);
    kernel_tag note = 0;
    ASSERT_EQ(kernel_attrib_def_find("note", &note), KERNEL_OK);

    const std::int32_t mark = create("command");
    const std::string store_before = store_dump();  // the mark cleared the barrier bits
    object_word_set(kept, 0, 12);
    object_word_set(kept, 1, 13);
    object_delete(deleted);
    persistent_object* made = object_create(cls);
    kernel_tag attribute = 0;
    ASSERT_EQ(kernel_attrib_create(body, note, &attribute), KERNEL_OK);
    kernel_entry_086(&dropped, &error);
    std::int32_t new_body = 0;
    kernel_entry_061(&new_body, &error);
    ASSERT_NE(store_dump(), store_before);

    EXPECT_EQ(checkpoint_rollback(mark, nullptr), 0);
    EXPECT_EQ(store_dump(), store_before);
    EXPECT_EQ(object_word(kept, 0), 11u);
    EXPECT_EQ(object_is_valid(deleted), 1);
    EXPECT_EQ(object_is_valid(made), 0);
    std::int32_t valid = -1;
    EXPECT_EQ(kernel_entity_is_valid(dropped, &valid), 0);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(kernel_entity_is_valid(new_body, &valid), 0);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(kernel_entity_is_valid(attribute, &valid), 0);
    EXPECT_EQ(valid, 0);

    // Once more after further changes, then the mark is released and the changes stay.
    object_word_set(kept, 0, 14);
    EXPECT_EQ(checkpoint_rollback(-1, "command"), 0);
    EXPECT_EQ(object_word(kept, 0), 11u);
    object_word_set(kept, 0, 15);
    EXPECT_EQ(checkpoint_release(mark, nullptr), 0);
    EXPECT_EQ(object_word(kept, 0), 15u);
    EXPECT_EQ(store_mark_count(), 0);
}

}  // namespace
