// Entity nodes, failure records and update runs over a handle segment of the tests' own whose
// handler records what it is asked to do: registration refusals, payload merges, stamp order and
// renumbering, links made while pre-processing, removal during processing, cycles, push and pop,
// failure delivery by allowed responses, the update run's error branch, and a checkpoint rollback
// that takes attached nodes back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "entitydb/handles.h"
#include "entitydb/init.h"
#include "entitydb/names.h"
#include "entitydb/worksets.h"
#include "graphics/display/gcontext.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

// The handler callbacks are plain functions with nothing tying them to the fixture, so they reach
// their log and each test's hooks through the one global object of this type.
struct Recorder {
    std::vector<std::string> calls;
    // What merge answers: 1 adds the offered payload to the node's list, 0 leaves the list as it
    // is, 2 puts the returned array in its place. PayloadsMergeByTheKindTheHandlerAnswers traces
    // these.
    std::int32_t merge_kind = 1;
    // The hooks stay empty unless a test sets them; the callbacks test them first, because calling
    // an empty std::function throws.
    std::function<void(std::uint32_t)> on_preprocess;
    std::function<void(std::uint32_t)> on_process;
    std::vector<std::string> deliveries;
};
Recorder recorder;

std::string text(const char* what, std::uint32_t entity) {
    return std::string(what) + " " + std::to_string(entity);
}

// The entry is logged before the hook runs, so whatever the hook sets off is logged after it.
void preprocess(void*, std::uint32_t entity, std::int32_t, persistent_object* const*) {
    recorder.calls.push_back(text("pre", entity));
    if (recorder.on_preprocess) recorder.on_preprocess(entity);
}
// The payload count is part of the entry, so a test also sees whether a node gained payloads
// before it was processed.
void process(void*, std::uint32_t entity, std::int32_t count, persistent_object* const*) {
    recorder.calls.push_back(text("process", entity) + " payloads " + std::to_string(count));
    if (recorder.on_process) recorder.on_process(entity);
}
void pass_begin(void*) {
    recorder.calls.push_back("begin");
}
void pass_end(void*) {
    recorder.calls.push_back("end");
}
// Offers the new payload alone, as an array of one, whatever the kind; how that array is used
// depends on the kind answered.
void merge(void*, std::uint32_t, std::int32_t, persistent_object* const*,
           persistent_object* payload, std::int32_t* kind, std::int32_t* count,
           persistent_object*** array) {
    *kind = recorder.merge_kind;
    // Static because the caller reads the array after this function returns; the next merge
    // overwrites it.
    static persistent_object* replacement[1];
    replacement[0] = payload;
    *count = 1;
    *array = replacement;
}
// Logs handle, response and code in one string, so handle 12 answered with 2 for code 600099 gives
// "12:2:600099".
void deliver(std::uint32_t handle, std::int32_t response, message_code code, void*) {
    recorder.deliveries.push_back(std::to_string(handle) + ":" + std::to_string(response) + ":" +
                                  std::to_string(code));
}

class Nodes : public testing::Test {
protected:
    // The order matters. The handler has to be registered before the first node change of the
    // journal period, and the failure delivery after the handler, since registering a handler
    // clears its segment's failure callbacks.
    void SetUp() override {
        ASSERT_TRUE(mem_init(mem_error_report));
        init_module_600000_once();
        segment = segment_create("NT", NAMING_OWN_NAME, STORAGE_POINTER);
        segment_handler_register(segment, nullptr, nullptr, pass_begin, pass_end, preprocess,
                                 process, nullptr, nullptr, merge);
        failure_delivery_register(segment, deliver);
        library_init_all();
        working_sets_create();
        // Also drops the hooks of the previous test, whose lambdas captured locals of that test by
        // reference and would dangle.
        recorder = Recorder{};
    }
    // The counter gives each handle a name of its own, n1, n2 and so on. All of them carry the
    // address of the same counter as their pointer, so tests tell them apart by handle value
    // alone.
    std::uint32_t handle() {
        name_object* name = name_object_create(segment, ("n" + std::to_string(++made)).c_str());
        return handle_alloc_pointer(segment, name, 0, 0, &made);
    }
    // Entities in node order. The returned count is cut to the array size, so a count of 70 would
    // still copy only 64 entries.
    std::vector<std::uint32_t> listed() {
        std::uint32_t entities[64];
        std::int32_t stamps[64];
        const std::int32_t count = node_list_get(entities, stamps, 64);
        return {entities, entities + std::min(count, 64)};
    }
    // The stamps in the same order as listed(), so equal positions in the two results belong to
    // one node.
    std::vector<std::int32_t> stamps() {
        std::uint32_t entities[64];
        std::int32_t stamps[64];
        const std::int32_t count = node_list_get(entities, stamps, 64);
        return {stamps, stamps + std::min(count, 64)};
    }
    std::int32_t segment = 0;
    std::int32_t made = 0;
};

// The steps build on each other: refusals that need an unchanged journal come first, then one
// attach makes registration late, and the node it leaves is what the push and pop checks look for.
TEST_F(Nodes, RegistrationRefusals) {
    EXPECT_EQ(raised([] {
                  segment_handler_register(16, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr);
              }),
              NODES_BAD_SEGMENT);
    EXPECT_EQ(raised([&] {
                  segment_handler_register(segment, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr);
              }),
              NODES_HANDLER_PRESENT);
    // Only the eighth argument is set; any non-null pointer there is refused, so the address of a
    // local will do.
    int unsupported = 0;
    EXPECT_EQ(raised([&] {
                  segment_handler_register(9, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           &unsupported, nullptr, nullptr);
              }),
              NODES_UNSUPPORTED);
    EXPECT_EQ(raised([] { failure_delivery_register(16, deliver); }), NODES_BAD_SEGMENT);
    EXPECT_EQ(raised([] { failure_delivery_register(12, deliver); }), NODES_HANDLER_PRESENT);
    // Has to stay behind the registrations above, which would otherwise meet the late-registration
    // refusal.
    entity_node_attach(handle(), nullptr);  // the first change of the journal period
    EXPECT_EQ(raised([] {
                  segment_handler_register(10, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr);
              }),
              NODES_LATE_REGISTRATION);
    // Only one table can be set aside at a time: a pop needs a push before it, and a second push
    // without a pop is refused.
    EXPECT_EQ(raised([] { node_table_pop(); }), NODES_NOT_PUSHED);
    node_table_push();
    EXPECT_EQ(raised([] { node_table_push(); }), NODES_PUSHED_TWICE);
    std::uint8_t empty = 0;
    // The return value is checked here, not the flag: 0 for the fresh table, then 1 when the pop
    // brings back the table holding the node attached above.
    EXPECT_EQ(node_table_empty(&empty), 0);  // a fresh main table
    node_table_pop();
    EXPECT_EQ(node_table_empty(&empty), 1);
    const std::uint32_t missing = handle();
    std::int32_t count = 0;
    persistent_object** payloads = nullptr;
    EXPECT_EQ(raised([&] { entity_node_payloads_get(missing, &count, &payloads); }), NODES_NO_NODE);
}

// The cases work on one node in turn, so each expected count depends on the case before it.
TEST_F(Nodes, PayloadsMergeByTheKindTheHandlerAnswers) {
    const std::uint32_t e = handle();
    const std::int32_t pair[2] = {5, 6};
    entity_node_attach_pair(&e, pair);
    struct Case {
        std::int32_t kind;
        std::int32_t count_after;
    };
    // The node starts with the one payload (5, 6). Kind 1 makes it 2, kind 0 leaves 2, kind 2
    // replaces both with the new one, giving 1, and kind 1 makes it 2 again.
    for (const Case c : {Case{1, 2}, Case{0, 2}, Case{2, 1}, Case{1, 2}}) {
        recorder.merge_kind = c.kind;
        // The payload carries the kind as its first int, so the last payload read back shows which
        // case put it there. Kind 0 adds nothing, so that check is skipped for it.
        entity_node_attach(e, node_payload_pair(c.kind, 0));
        std::int32_t count = 0;
        persistent_object** payloads = nullptr;
        entity_node_payloads_get(e, &count, &payloads);
        EXPECT_EQ(count, c.count_after) << "kind " << c.kind;
        std::int32_t first = 0, second = 0;
        node_payload_pair_get(payloads[count - 1], &first, &second);
        if (c.kind != 0) {
            EXPECT_EQ(first, c.kind);
        }
        // The payload array belongs to the caller, who frees it on each round.
        mem_free(payloads);
    }
    recorder.merge_kind = 7;
    EXPECT_EQ(raised([&] { entity_node_attach(e, node_payload_pair(1, 1)); }),
              NODES_BAD_MERGE_KIND);
    // A pair whose first int is 0 attaches without a payload.
    const std::uint32_t bare = handle();
    // The second int is not 0, which shows that the first alone decides.
    const std::int32_t zero[2] = {0, 9};
    entity_node_attach_pair(&bare, zero);
    std::int32_t count = -1;
    persistent_object** payloads = nullptr;
    entity_node_payloads_get(bare, &count, &payloads);
    EXPECT_EQ(count, 0);
}

// New nodes are stamped 128 apart, and a node moved between two others takes the middle of their
// stamps. When no room is left, the nodes behind the insertion point are stamped afresh in steps
// of 128.
TEST_F(Nodes, InsertionsBetweenCloseStampsRenumberTheNodesAfter) {
    std::vector<std::uint32_t> y;
    // Seven are needed to reach the renumbering: behind l at 896 the first six take 960, 928, 912,
    // 904, 900 and 898, which leaves a gap of 2 for the seventh.
    for (int k = 0; k < 7; ++k) y.push_back(handle());
    const std::uint32_t l = handle(), r = handle();
    for (const std::uint32_t e : y) entity_node_attach(e, nullptr);
    entity_node_attach(l, nullptr);
    entity_node_attach(r, nullptr);
    EXPECT_EQ(stamps(), (std::vector<std::int32_t>{0, 128, 256, 384, 512, 640, 768, 896, 1024}));
    // Each one moves behind l: the stamps halve the gap until it is below 4.
    for (const std::uint32_t e : y) entity_node_link_pair(l, e);
    // Each move lands directly behind l, ahead of those moved earlier, so the y nodes end up in
    // reverse.
    EXPECT_EQ(listed(),
              (std::vector<std::uint32_t>{l, y[6], y[5], y[4], y[3], y[2], y[1], y[0], r}));
    // Renumbering starts from l, which keeps 896: y[6] gets 896 + 128 = 1024, and so on up to r at
    // 896 + 8 * 128 = 1920.
    EXPECT_EQ(stamps(),
              (std::vector<std::int32_t>{896, 1024, 1152, 1280, 1408, 1536, 1664, 1792, 1920}));
    node_tables_check();
    std::int32_t type = -1, count = 0;
    std::uint32_t* targets = nullptr;
    // The link is kept on the node that was moved: y[0] names l as its target.
    entity_node_targets_get(y[0], &type, &count, &targets);
    EXPECT_EQ(type, NODE_PROCESS);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(targets[0], l);
    mem_free(targets);
}

// One pass takes in nodes attached while it runs. Those added in pre-processing join before
// "begin"; those added in processing are pre-processed when the pass reaches them, with no second
// "begin".
TEST_F(Nodes, PreprocessingLinksNewNodesBehindAndProcessingAppends) {
    const std::uint32_t a = handle(), b = handle(), c = handle(), late = handle(), d = handle();
    entity_node_attach(a, nullptr);
    entity_node_attach(b, nullptr);
    // Pre-processing a attaches c (linked behind a); processing b attaches d (appended) and
    // attaches a again, which the pass has passed: nothing changes for it.
    recorder.on_preprocess = [&](std::uint32_t e) {
        if (e == a) entity_node_attach(c, nullptr);
    };
    recorder.on_process = [&](std::uint32_t e) {
        if (e == b) {
            entity_node_attach(d, nullptr);
            entity_node_attach(a, node_payload_pair(1, 2));
        }
        // The removal must not stop the pass from going on to d, which stands behind c.
        if (e == c) entity_nodes_remove(c, 0);  // removed during its own processing
        // A plainly attached node is pre-processed but not processed: the expected calls hold
        // "pre" for late and no "process".
        if (e == d) entity_node_attach_plain(late, 0);
    };
    process_pending_nodes();
    EXPECT_EQ(
        recorder.calls,
        (std::vector<std::string>{
            "pre " + std::to_string(a), "pre " + std::to_string(b), "pre " + std::to_string(c),
            "begin", "process " + std::to_string(a) + " payloads 0",
            "process " + std::to_string(b) + " payloads 0",
            "process " + std::to_string(c) + " payloads 0", "pre " + std::to_string(d),
            "process " + std::to_string(d) + " payloads 0", "pre " + std::to_string(late), "end"}));
    // The pass leaves no node behind, not even late, which was never processed.
    std::uint8_t empty = 0;
    node_table_empty(&empty);
    EXPECT_EQ(empty, 1);
    EXPECT_EQ(node_pass_active(), 0);
}

// Sixty nodes exceed the depth of 50 at which the moves start checking for a loop.
TEST_F(Nodes, ACycleDeeperThanFiftyIsReported) {
    std::vector<std::uint32_t> chain;
    for (int k = 0; k < 60; ++k) chain.push_back(handle());
    for (const std::uint32_t e : chain) entity_node_attach(e, nullptr);
    // Each node behind the next one; then the last behind the first closes a loop of 60, which
    // the moves follow until the check at the 51st level finds it.
    for (std::size_t k = 0; k + 1 < chain.size(); ++k)
        entity_node_link_pair(chain[k + 1], chain[k]);
    // The open chain of 60 passes, so length alone is not taken for a cycle; only the closing link
    // below is refused.
    node_tables_check();
    EXPECT_EQ(raised([&] { entity_node_link_pair(chain.front(), chain.back()); }), NODES_CYCLE);
}

TEST_F(Nodes, FailureRecordsAreDeliveredWithTheirChosenResponse) {
    struct Case {
        std::int32_t flags;
        std::int32_t delivered;
    };
    // Delivery takes 1 when the flags allow it, then 4, then 2: flags 2 | 4 give 4 and 1 | 2 give
    // 1. Flags 0 allow none and are delivered as 2.
    const Case cases[] = {{2, 2}, {2 | 4, 4}, {1 | 4, 1}, {1 | 2, 1}, {0, 2}};
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        const std::uint32_t h = handle();
        failure_record_add(h, 600099, c.flags, "description", "message", 0, nullptr);
        expected.push_back(std::to_string(h) + ":" + std::to_string(c.delivered) + ":600099");
    }
    // A second record for one handle overwrites the first.
    const std::uint32_t twice = handle();
    failure_record_add(twice, 1, 4, "first", "first", 0, nullptr);
    failure_record_add(twice, 2, 2, "second", "second", 1, nullptr);
    expected.push_back(std::to_string(twice) + ":2:2");
    failure_record_row* rows = nullptr;
    std::uint8_t attention = 0;
    // Five records from the cases and one for the handle recorded twice.
    EXPECT_EQ(failure_records_get(&rows, &attention), 6);
    EXPECT_EQ(attention, 1);
    EXPECT_STREQ(rows[5].description, "second");
    mem_free(rows);
    // Delivery goes in the order the records were added and removes them, so the next read finds
    // none.
    failure_records_deliver();
    EXPECT_EQ(recorder.deliveries, expected);
    EXPECT_EQ(failure_records_get(&rows, &attention), 0);
    mem_free(rows);

    // Answers must be allowed; choosing goes 1, 2, 4.
    const std::uint32_t h = handle();
    failure_record_add(h, 5, 2 | 4, "d", "m", 0, nullptr);
    // The refused answer leaves the record in place, which lets the answer of 4 below still find
    // it.
    EXPECT_EQ(raised([&] { failure_record_answer(h, 1); }), NODES_BAD_RESPONSE);
    failure_record_answer_4(h);
    EXPECT_EQ(recorder.deliveries.back(), std::to_string(h) + ":4:5");
    EXPECT_EQ(failure_record_find(h), nullptr);
    // The record is gone, so the flags passed in decide. Here 2 comes before 4, unlike in
    // failure_records_deliver, where the same flags gave 4.
    EXPECT_EQ(failure_response_choose(h, 2 | 4, nullptr, nullptr, 0), 2);
    EXPECT_EQ(failure_response_choose(h, 1 | 4, nullptr, nullptr, 0), 1);

    // Outside a pass a failed update is not recorded: its error goes on to the caller.
    EXPECT_EQ(raised([&] {
                  // The guarded error makes guard_jump return false, so the add runs with 600098
                  // still pending and raises it again instead of storing a record.
                  if (!guard_jump([] { report_error_code(__FILE__, __LINE__, 600098, "fails"); }))
                      failure_record_add_for_entity(h, "", 1, 0, nullptr);
              }),
              600098);
    EXPECT_EQ(failure_record_find(h), nullptr);
}

TEST_F(Nodes, AnErrorInAProcessCallbackLeavesTheRunWithWorkingSetZero) {
    const std::uint32_t e = handle();
    entity_node_attach(e, nullptr);
    recorder.on_process = [&](std::uint32_t) {
        update_run_guarded(0, 1, 1, 0);  // inside a pass: does nothing
        report_error_code(__FILE__, __LINE__, 600099, "the update fails");
    };
    EXPECT_EQ(raised([] { update_run_guarded(0, 1, 1, 1); }), 600099);
    EXPECT_EQ(set_select(0), 0);       // set 0 was current
    EXPECT_EQ(node_pass_active(), 0);  // the pass ended with the error
    // The node table stays as the error found it; a reset clears it.
    std::uint8_t empty = 1;
    // The flag starts at 1, so reading 0 proves that the call wrote it and that the node of e is
    // still there.
    node_table_empty(&empty);
    EXPECT_EQ(empty, 0);
    node_table_reset();
    node_table_empty(&empty);
    EXPECT_EQ(empty, 1);

    // Without graphics output the instances waiting for refresh are dropped.
    graphics_enabled_set(0);
    // Without this the second run would raise 600099 again.
    recorder.on_process = nullptr;
    instance_refresh_add(e);
    entity_node_attach(e, nullptr);
    EXPECT_EQ(update_run_guarded(0, 1, 1, 0), 0);
    // The last call being "end" shows that the pass ran through to its close this time.
    EXPECT_EQ(recorder.calls.back(), "end");
}

TEST_F(Nodes, ACheckpointRollbackTakesAttachedNodesBack) {
    // Both handles are made before the checkpoint, so after the rollback later is still a handle
    // older than the mark and only its node and failure record are in question.
    const std::uint32_t kept = handle(), later = handle();
    entity_node_attach(kept, nullptr);
    std::int32_t status = 0;
    const std::int32_t mark = checkpoint_create(0, nullptr, &status);
    ASSERT_NE(mark, 0);
    entity_node_attach(later, node_payload_pair(3, 4));
    failure_record_add(later, 7, 1, "d", "m", 0, nullptr);
    EXPECT_EQ(listed(), (std::vector<std::uint32_t>{kept, later}));
    ASSERT_EQ(checkpoint_rollback(mark, nullptr), 0);
    EXPECT_EQ(listed(), std::vector<std::uint32_t>{kept});
    EXPECT_EQ(failure_record_find(later), nullptr);
    // Starts at 1, so the 0 below has to come from the call.
    std::uint8_t has = 1;
    entity_has_node(later, &has);
    EXPECT_EQ(has, 0);
    node_tables_check();
}

}  // namespace
