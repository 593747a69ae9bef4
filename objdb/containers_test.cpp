// Containers and items, and the model records around their reads and writes: natural name order,
// lookups by quoted and qualified names, generated names, locks, sorting; merging model records,
// relinking the node chain after a read, link end slots as stored, and the typed accessors of
// instance nodes. Round trips through real archives are in archive/model_sections_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "entitydb/attachments.h"
#include "entitydb/names.h"
#include "entitydb/session.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/expressions.h"
#include "objdb/node_accessors.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

// Holds no state of its own: the helpers are static, and what a test makes lives in the object
// store, the container registry and the session, which the services keep for the whole process.
// The derived fixtures for models, instance nodes and container records add helpers and inherit
// the start-up from here.
class ContainerItems : public testing::Test {
protected:
    // GoogleTest runs this ahead of each test body, also for the derived fixtures, since none of
    // them overrides it. Several tests reuse the container name here.mdl and the model number 1
    // and count items from zero, so they depend on starting without the containers and models of
    // an earlier test.
    void SetUp() override {
        model_data_start();
        startup_object_services();
    }
    // A loaded container of that name with its record.
    static persistent_object* container_named(const char* name) {
        // Two kinds of number are in play: container_create answers a container id,
        // container_record_create a store handle, which is turned into the object here. The new
        // record becomes the registry's newest and current one, so when a test calls this twice
        // the second container is the current one.
        const std::uint32_t id = container_create(name, nullptr);
        return store_handle_object(container_record_create(id, nullptr));
    }
    static std::vector<std::string> names_of(persistent_object** items, std::int32_t count) {
        std::vector<std::string> names;
        // item_get_name hands out the store's own text, so the name is copied into a string and
        // the result stays good after the array or the items are gone. The array itself is still
        // the caller's to free.
        for (std::int32_t at = 0; at < count; ++at) names.emplace_back(item_get_name(items[at]));
        return names;
    }
};

TEST(NaturalOrder, DigitRunsCompareAsNumbersOfAnyLength) {
    struct Case {
        const char* first;
        const char* second;
        int sign;
    };
    // The expected sign follows from the first place where the names differ once digit runs are
    // taken as numbers. For a9b and a09c the runs 9 and 09 are equal, so b against c decides and
    // gives -1; d1x against d1 agree up to the end of the shorter name, and the longer one is the
    // greater.
    const Case cases[] = {
        {"d2", "d10", -1},
        {"d10", "d2", 1},
        {"d01", "d1", 0},
        {"d", "d1", -1},
        {"d1x", "d1", 1},
        {"a9b", "a09c", -1},
        // Runs of 30 digits: read as numbers they would overflow any integer.
        {"n123456789012345678901234567890", "n123456789012345678901234567891", -1},
        {"n999999999999999999999999999999", "n1000000000000000000000000000000", -1},
        {"n000000000000000000000000000007", "n7", 0},
        {"\xe9", "e", 1},  // bytes compare unsigned
    };
    for (const Case& c : cases) {
        const std::int32_t answer = name_natural_compare(c.first, c.second);
        // The size of the answer has no meaning, so it is reduced to -1, 0 or 1 before the
        // comparison: an answer of 7 becomes 1 - 0 = 1, an answer of -3 becomes 0 - 1 = -1.
        EXPECT_EQ((answer > 0) - (answer < 0), c.sign) << c.first << " / " << c.second;
    }
}

TEST_F(ContainerItems, NamesFindItemsHereAndInOtherContainers) {
    persistent_object* here = container_named("here.mdl");
    persistent_object* there = container_named("there.mdl");
    persistent_object* width = container_item_add(here, "width", 2.5, nullptr);
    // The value and the defining text are handed over side by side: 7.0 is not worked out from "3
    // + 4" in this test, and the checks below read both back separately. The width above is given
    // no text, which makes its value's text the defining one.
    persistent_object* depth = container_item_add(there, "depth", 7.0, "3 + 4");
    EXPECT_EQ(item_find(here, "width"), width);
    // A plain name is looked up in the given record alone. The other loaded container does hold a
    // depth, yet without the qualifier it must not be found from here.
    EXPECT_EQ(item_find(here, "depth"), nullptr);
    // A qualified name finds the item of the other loaded container, quoted or not.
    EXPECT_EQ(item_find(here, "there.mdl::depth"), depth);
    EXPECT_EQ(item_find(here, "\"there.mdl\"::depth"), depth);
    // A qualifier that names no loaded container is an ordinary miss: the answer is null and no
    // error is raised.
    EXPECT_EQ(item_find(here, "gone.mdl::depth"), nullptr);
    EXPECT_EQ(container_id_by_name("\"there.mdl\""), container_by_name("there.mdl"));
    // Dropping the surrounding quotes leaves an empty name here, which matches no container and
    // gives the id 0.
    EXPECT_EQ(container_id_by_name("\"\""), 0u);
    EXPECT_STREQ(item_get_string2(depth), "3 + 4");
    EXPECT_EQ(object_double(depth, ITEM_VALUE), 7.0);
    EXPECT_EQ(item_container_id(depth), container_by_name("there.mdl"));
    // A name taken already is refused and adds nothing.
    EXPECT_EQ(raised([&] { (void)container_item_add(here, "width", 1.0, nullptr); }),
              GENERIC_ERROR_CODE);
    EXPECT_EQ(container_item_count(container_by_name("here.mdl")), 1);
}

// A definition text names an item of the container by its name; a text that names none (or no
// text) finds nothing and is no error.
TEST_F(ContainerItems, ADefinitionTextFindsTheItemItNames) {
    persistent_object* here = container_named("texts.mdl");
    persistent_object* width = container_item_add(here, "width", 2.5, nullptr);
    const std::uint32_t id = container_by_name("texts.mdl");
    persistent_object* found = nullptr;
    EXPECT_EQ(container_item_by_text(id, "width", &found), 0);
    EXPECT_EQ(found, width);
    // The cast gives the list one element type: with a bare nullptr the loop could not deduce a
    // common type for the two texts and the null.
    for (const char* text : {"depth", "", static_cast<const char*>(nullptr)}) {
        // The cell is filled with a real item before each call, so the null found afterwards shows
        // that the call cleared it and did not merely leave it as it was.
        found = width;
        EXPECT_EQ(container_item_by_text(id, text, &found), 0);
        EXPECT_EQ(found, nullptr);
    }
}

TEST_F(ContainerItems, GeneratedNamesSkipTakenOnesAndSortingOrdersNaturally) {
    persistent_object* record = container_named("names.mdl");
    for (const char* name : {"p0", "p1", "p3", "d10", "d2", "d1"})
        (void)container_item_add(record, name, 0.0, nullptr);
    // The record's counter starts at 0, and the default base is p. The first call tries p0 and p1,
    // which are taken, and settles on p2 with the counter at 3; the second finds p3 taken and
    // answers p4 with the counter at 5. The name p2 was never added as an item, so it is the risen
    // counter and not the item set that keeps the second call from giving it again.
    char* first = item_name_generate(record, nullptr);
    char* second = item_name_generate(record, nullptr);
    EXPECT_STREQ(first, "p2");
    EXPECT_STREQ(second, "p4");
    EXPECT_EQ(object_word(record, CONTAINER_RECORD_NAME_COUNTER), 5u);
    mem_free(first);
    mem_free(second);

    const std::uint32_t id = container_by_name("names.mdl");
    std::int32_t count = 0;
    persistent_object** items = nullptr;
    // Order 0 compares names naturally, so d2 comes before d10, where a plain character comparison
    // would put d10 first. The array belongs to the caller and is freed after use; the items in it
    // remain the record's.
    container_items_sorted(id, 0, &count, &items);
    EXPECT_EQ(names_of(items, count),
              (std::vector<std::string>{"d1", "d2", "d10", "p0", "p1", "p3"}));
    mem_free(items);
    // Order 2 goes by falling item number. The items were numbered as they were added (p0, p1, p3,
    // d10, d2, d1), so the list is that sequence backwards.
    container_items_sorted(id, 2, &count, &items);
    EXPECT_EQ(names_of(items, count),
              (std::vector<std::string>{"d1", "d2", "d10", "p3", "p1", "p0"}));
    mem_free(items);
    // The known orders are 0, 1 and 2; 3 is the first value beyond them and is refused instead of
    // falling back to one of them.
    EXPECT_EQ(raised([&] { container_items_sorted(id, 3, &count, &items); }), GENERIC_ERROR_CODE);
}

TEST_F(ContainerItems, LocksRefuseDrivenAndQualifiedItems) {
    persistent_object* record = container_named("locks.mdl");
    persistent_object* plain = container_item_add(record, "plain", 1.0, nullptr);
    persistent_object* driven = container_item_add(record, "driven", 1.0, nullptr);
    persistent_object* qualified = container_item_add(record, "other::q", 1.0, nullptr);
    // The state is written straight into the item, without a reference that drives it. The lock
    // call goes by this state bit, so it refuses the item even though no driver could be found.
    object_word_set(driven, ITEM_STATE, ITEM_STATE_DRIVEN);
    EXPECT_EQ(item_lock_set(driven, 1), CONTAINER_ITEM_DRIVEN);
    EXPECT_EQ(item_lock_set(qualified, 1), CONTAINER_ITEM_QUALIFIED);
    // Both lock bytes are joined so that one check covers both items: the result is 0 only if
    // neither refused call set a lock.
    EXPECT_EQ(item_lock_get(driven) | item_lock_get(qualified), 0);
    EXPECT_EQ(item_lock_set(plain, 1), 0);
    EXPECT_NE(item_lock_get(plain), 0);
    // A successful lock touches the item, and the container must count as modified afterwards, so
    // that the change is not lost sight of at the next save.
    EXPECT_NE(container_is_modified(container_by_name("locks.mdl")), 0);
    EXPECT_EQ(item_lock_set(plain, 0), 0);
    EXPECT_EQ(item_lock_get(plain), 0);
}

// The class of the items that refer to items of other containers, as their layer names it.
class_id reference_class_ensure() {
    const class_id known = reference_item_class();
    // The class is defined just when the lookup finds none, so later calls reuse it. It derives
    // from the item record class and adds 0 words, which keeps every ITEM_ word at its place when
    // an existing item is switched to this class.
    return known != CLASS_NONE ? known : class_define("reference_item", item_record_class(), 0);
}

// The item made a reference item (of the derived class, the same words), kept in its set.
void as_reference(persistent_object* record, persistent_object* item) {
    persistent_object* set = object_at(object_word(record, CONTAINER_RECORD_ITEMS));
    // The item is out of the set while its class changes and is put back afterwards, so the set
    // does not hold an object whose class shifts under it. A failed assertion here returns from
    // this helper alone; the calling test would go on.
    ASSERT_NE(objset_remove(set, item), 0);
    item->class_id = reference_class_ensure();
    (void)objset_insert(set, item);
}

TEST_F(ContainerItems, QualifiedLookupsSayWhereTheItemLives) {
    persistent_object* here = container_named("here.mdl");
    persistent_object* there = container_named("there.mdl");
    (void)container_item_add(there, "far", 3.0, nullptr);
    persistent_object* plain = container_item_add(here, "near", 1.0, nullptr);
    // Any text is accepted as an item name, a qualified one too. This item lives in here.mdl
    // although its name points at there.mdl, which has no item called own; that is what separates
    // kind 2 from kind 3 below.
    persistent_object* local = container_item_add(here, "there.mdl::own", 2.0, nullptr);
    persistent_object* named = container_item_add(here, "there.mdl::far", 3.0, nullptr);
    const std::uint32_t id = container_id_of_record(here);
    struct Case {
        const char* name;
        persistent_object* item;
        std::int32_t kind;
    };
    // The quotes matter for the last kind. The name there.mdl::far, unquoted, is held here as an
    // item's own name and would be found in this record; with quotes around the container it
    // matches no name held here, so the lookup goes on to the other container and answers its far
    // with kind 3. A name that is found nowhere gives null with kind 0, qualified or not.
    const Case cases[] = {{"near", plain, 0},
                          {"there.mdl::own", local, 2},
                          {"\"there.mdl\"::far", item_find(there, "far"), 3},
                          {"missing", nullptr, 0},
                          {"there.mdl::missing", nullptr, 0}};
    for (const Case& c : cases) {
        // Starting at -1, which is no kind, shows that the call writes the cell also when the
        // answer is 0.
        std::int32_t kind = -1;
        EXPECT_EQ(item_find_classified(id, c.name, &kind), c.item) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
    }
    // The name of an item of another container, held here: an item of this container, and kind
    // 1 once it is a reference item.
    std::int32_t kind = -1;
    EXPECT_EQ(item_find_classified(id, "there.mdl::far", &kind), named);
    EXPECT_EQ(kind, 2);
    as_reference(here, named);
    EXPECT_EQ(item_find_classified(id, "there.mdl::far", &kind), named);
    EXPECT_EQ(kind, 1);
}

TEST_F(ContainerItems, ValueTextsReadBackAndDriversAreNamed) {
    char text[VALUE_TEXT_SIZE];
    // Values such as 0.1 and one third have no finite binary form, so a text with too few digits
    // would read back as a neighbouring double. The exponents of -300 and 300 bring in the long
    // and signed forms of the text.
    for (const double value : {0.1, 1.0 / 3.0, -1e-300, 1e300, 12.5, -0.0}) {
        std::uint32_t words[2] = {};
        // The bits are copied with memcpy, which is the well-defined way to see a double as two
        // 32-bit words. The formatter wants the low word first, which is the order in memory on a
        // little-endian machine.
        std::memcpy(words, &value, sizeof value);
        ASSERT_GT(format_two_values(words[0], words[1], text), 0);
        EXPECT_EQ(std::strtod(text, nullptr), value) << text;
    }
    persistent_object* record = container_named("shown.mdl");
    persistent_object* defined = container_item_add(record, "defined", 0.25, "width / 4");
    persistent_object* fetched = container_item_add(record, "fetched", 0.1, "other::x");
    // This flag decides what a list shows. The item keeps its defining text other::x, but as a
    // value item it is displayed by its value, so the shown text must read back as 0.1; the item
    // without the flag shows width / 4. The number is compared after reading it, since the exact
    // spelling of the text is not what counts.
    object_word_set(fetched, ITEM_FLAGS, ITEM_FLAG_VALUE_ITEM);
    char* shown = item_display_text(defined);
    EXPECT_STREQ(shown, "width / 4");
    mem_free(shown);
    shown = item_display_text(fetched);
    EXPECT_EQ(std::strtod(shown, nullptr), 0.1);
    mem_free(shown);

    // Drivers: none, locked, a reference of another container, a driven item without one.
    persistent_object* driven = container_item_add(record, "driven", 1.0, nullptr);
    EXPECT_EQ(item_driver_container_name(driven), nullptr);
    // The lock answers for the item even though nothing drives it: the driver name is then a fixed
    // text, handed out as a new allocation like a container name, so the caller frees it in both
    // cases.
    ASSERT_EQ(item_lock_set(defined, 1), 0);
    char* name = item_driver_container_name(defined);
    EXPECT_STREQ(name, "locked");
    mem_free(name);
    object_word_set(driven, ITEM_STATE, ITEM_STATE_DRIVEN);
    // The state says driven, but no reference is attached to the item. The two contradict each
    // other, and that is reported as an internal error, not answered with null as for an item that
    // is not driven.
    EXPECT_EQ(raised([&] { (void)item_driver_container_name(driven); }), GENERIC_ERROR_CODE);
    persistent_object* driver_record = container_named("driver.mdl");
    persistent_object* reference =
        container_item_add(driver_record, "shown.mdl::driven", 1.0, nullptr);
    as_reference(driver_record, reference);
    // Three things make the reference a driver: its target word holds the handle of the driven
    // item, its flags have the drive bit, and it is attached to the target. The lookup starts from
    // the driven item and goes through its users, so without the attachment the reference would
    // not be found.
    object_word_set(reference, ITEM_TARGET, object_to_handle(driven));
    object_word_set(reference, ITEM_FLAGS, ITEM_FLAG_DRIVE);
    // A reference is attached to its target, which finds its driver among its users.
    attachment_add(object_to_handle(reference), object_to_handle(driven));
    name = item_driver_container_name(driven);
    ASSERT_NE(name, nullptr);
    // The driver's name is checked for a part of it, since a container's name is shown in its
    // expanded form, which need not be the text it was created with.
    EXPECT_NE(std::strstr(name, "driver"), nullptr) << name;
    // Locking the driven item is refused, the driving container kept as the error text.
    EXPECT_EQ(item_lock_set(driven, 1), CONTAINER_ITEM_DRIVEN);
    const char* kept = nullptr;
    std::uint32_t owner = 0;
    error_text_get(&kept, &owner);
    // The kept error text is compared while the earlier answer is still allocated; freeing name
    // before this line would leave nothing to compare with.
    EXPECT_STREQ(kept, name);
    mem_free(name);
    // A reference in conflict drives nothing.
    object_word_set(reference, ITEM_STATE, ITEM_STATE_CONFLICT);
    EXPECT_EQ(raised([&] { (void)item_driver_container_name(driven); }), GENERIC_ERROR_CODE);
}

TEST_F(ContainerItems, NamesOfTheGeneratedFormRaiseTheMark) {
    persistent_object* record = container_named("marks.mdl");
    struct Case {
        const char* name;
        std::uint32_t mark;
    };
    // Adding an item is enough to move the mark. p7 gives 7 + 1 = 8; p3 would give 4, which is
    // lower, so 8 stays; width has no number, and in d2x the number is not at the end, so neither
    // counts; x12 raises the mark to 13, as the letters before the number do not matter.
    const Case cases[] = {{"p7", 8}, {"p3", 8}, {"width", 8}, {"d2x", 8}, {"x12", 13}};
    for (const Case& c : cases) {
        (void)container_item_add(record, c.name, 1.0, nullptr);
        EXPECT_EQ(object_word(record, CONTAINER_RECORD_GENERATED_ABOVE), c.mark) << c.name;
    }
}

// The answer that the callback below gives. It is a variable of the namespace because the callback
// is a plain function that can carry no state; the test changes it between lookups without
// registering the callback again.
host_answer container_lookup_answer = HOST_NOT_HANDLED;
// Writes 4242 whatever it answers. In the round where it answers not handled, the lookup must
// ignore that word and search by itself, so getting the real id there proves that the answer is
// looked at before the word.
host_answer container_lookup(const char*, std::int32_t* word) {
    *word = 4242;
    return container_lookup_answer;
}

TEST_F(ContainerItems, TheHostMayFindAContainerFirst) {
    const std::uint32_t id = container_id_of_record(container_named("hosted.mdl"));
    host_callback_register(43, &container_lookup, "container lookup");
    container_lookup_answer = HOST_NOT_HANDLED;
    EXPECT_EQ(container_id_by_name("\"hosted.mdl\""), id);
    container_lookup_answer = HOST_HANDLED;
    EXPECT_EQ(container_id_by_name("hosted.mdl"), 4242u);
    container_lookup_answer = HOST_NEGATIVE;
    // The code is kept in a variable so that the callback can be taken out of slot 43 before
    // anything is checked. The slot belongs to the process and not to the test, and a callback
    // left there would answer the container lookups of later tests.
    const message_code code = raised([] { (void)container_id_by_name("hosted.mdl"); });
    host_callback_register(43, static_cast<host_function>(nullptr), nullptr);
    EXPECT_EQ(code, HOST_BAD_ANSWER);
    EXPECT_EQ(container_id_by_name("hosted.mdl"), id);
}

TEST_F(ContainerItems, UnlinkedRecordsLeaveTheRegistryAndTakeTheirItems) {
    persistent_object* older = container_named("older.mdl");
    persistent_object* newer = container_named("newer.mdl");
    persistent_object* item = container_item_add(newer, "x", 1.0, nullptr);
    EXPECT_EQ(container_registry_newest(), newer);
    container_record_unlink(object_to_handle(newer));
    // The item goes with its record, without being deleted on its own; its pointer is used here
    // just to ask whether it still stands for a valid object.
    EXPECT_EQ(object_is_valid(item), 0);
    EXPECT_EQ(container_registry_newest(), older);
    // Newest and current are kept apart. The removed record was both; the older record moves up as
    // the newest, but it does not become the current one, so there is none until a record is made
    // current again.
    EXPECT_EQ(container_registry_current_record(), nullptr);
    EXPECT_EQ(container_by_id(container_by_name("newer.mdl")), nullptr);
}

// ---- Model records
// ----------------------------------------------------------------------------------

class ModelIo : public ContainerItems {
protected:
    static persistent_object* model_numbered(std::uint32_t number) {
        persistent_object* model = model_record_of_handle(model_record_create(number, nullptr));
        // Several calls in these tests take no model argument, such as the making of links and
        // numbered items, and work on the session's current model. The model made last therefore
        // receives what they create, and the order in which a test makes its models matters.
        session_current_model_set(model);
        return model;
    }
    static persistent_object* node_keyed(persistent_object* model, std::int32_t key) {
        persistent_object* node = nullptr;
        node_create_in_model(model, &node);
        // The key is written over the one the node got on creation, and the model's next-key word
        // is not adjusted to it. A test that depends on the next key therefore sets that word
        // itself, as the merge test does with 10.
        object_word_set(node, NODE_ORDER_KEY, static_cast<std::uint32_t>(key));
        return node;
    }
    // A model of the container "table.mdl" (current) whose record has the items width (3) and
    // depth (4), and a table of the rows depth "D" and width "W".
    static persistent_object* table_model(persistent_object** record_out) {
        const std::uint32_t id = container_create("table.mdl", nullptr);
        persistent_object* record = store_handle_object(container_record_create(id, nullptr));
        (void)container_item_add(record, "width", 3.0, nullptr);
        (void)container_item_add(record, "depth", 4.0, nullptr);
        set_current_container_raw(id);
        // The model is numbered with the id of the container, which ties the two together, and the
        // container is made current before the table is filled. The parameter table is one for the
        // whole process, so it is cleared before its rows are written.
        persistent_object* model = model_numbered(id);
        parameter_table_clear();
        // The table's rows run against the order in which the items were added: row 0 is depth and
        // row 1 is width. A test that finds depth first therefore sees the order of the table and
        // not that of the items.
        parameter_table_name_set(0, "depth");
        EXPECT_TRUE(parameter_table_label_set(0, "D"));
        parameter_table_name_set(1, "width");
        EXPECT_TRUE(parameter_table_label_set(1, "W"));
        *record_out = record;
        return model;
    }
    static std::vector<std::int32_t> keys_of(persistent_object* model) {
        std::vector<std::int32_t> keys;
        // Walks forward, because the next words end in 0. The previous words form a ring in which
        // the first node names the last, so a walk along them would find no end.
        for (persistent_object* node = object_at(object_word(model, MODEL_RECORD_FIRST_NODE));
             node != nullptr; node = object_at(object_word(node, MODEL_NODE_NEXT)))
            keys.push_back(static_cast<std::int32_t>(object_word(node, NODE_ORDER_KEY)));
        return keys;
    }
};

TEST_F(ModelIo, MergedNodesTakeKeysAfterTheReceiversAndJoinItsRing) {
    persistent_object* receiver = model_numbered(1);
    persistent_object* kept = node_keyed(receiver, 4);
    // The next key is set to 10, well above the one node's key of 4, so that the shift can be told
    // apart: the merged keys 1, 2 and 3 become 11, 12 and 13, and the next key becomes 14. Had the
    // highest key in use been taken as the base, they would have become 5, 6 and 7.
    object_word_set(receiver, MODEL_RECORD_NEXT_KEY, 10);
    persistent_object* merged = model_numbered(2);
    for (std::int32_t key = 1; key <= 3; ++key) (void)node_keyed(merged, key);
    // Made while the second model is the current one, so it belongs to that model. After the merge
    // it must have the receiver as its model and be reached from the receiver's own list cell,
    // since the record it came from is deleted.
    persistent_object* item = numbered_item_create_valued();
    model_records_merge(receiver, merged);
    EXPECT_EQ(keys_of(receiver), (std::vector<std::int32_t>{4, 11, 12, 13}));
    EXPECT_EQ(object_word(receiver, MODEL_RECORD_NEXT_KEY), 14u);
    EXPECT_EQ(object_is_valid(merged), 0);
    // The ring: the first node's previous word names the last one.
    persistent_object* last = object_at(object_word(kept, MODEL_NODE_PREVIOUS));
    EXPECT_EQ(object_word(last, NODE_ORDER_KEY), 13u);
    EXPECT_EQ(object_model_get(item), receiver);
    EXPECT_EQ(object_at(object_word(receiver, MODEL_RECORD_NUMBERED)), item);

    // Into a model without nodes the merged chain comes unchanged.
    persistent_object* empty = model_numbered(3);
    persistent_object* other = model_numbered(4);
    for (std::int32_t key = 5; key <= 6; ++key) (void)node_keyed(other, key);
    model_records_merge(empty, other);
    EXPECT_EQ(keys_of(empty), (std::vector<std::int32_t>{5, 6}));
    // Nothing is shifted here, and the next key is one above the last key taken over: 6 + 1 = 7.
    EXPECT_EQ(object_word(empty, MODEL_RECORD_NEXT_KEY), 7u);
}

TEST_F(ModelIo, RelinkingGivesEachNodeItsPredecessor) {
    persistent_object* model = model_numbered(1);
    persistent_object* alone = node_keyed(model, 1);
    object_word_set(alone, MODEL_NODE_PREVIOUS, 0);
    model_node_chain_relink(model);
    // With one node the first and the last are the same, so the ring closes on the node itself and
    // its previous word must not stay 0.
    EXPECT_EQ(object_at(object_word(alone, MODEL_NODE_PREVIOUS)), alone);
    persistent_object* second = node_keyed(model, 2);
    persistent_object* third = node_keyed(model, 3);
    // The previous words are wiped so that what is read afterwards can come from the relinking
    // alone, which has just the next words to go by. For the chain alone, second, third it gives
    // third to alone, alone to second and second to third.
    for (persistent_object* node : {alone, second, third})
        object_word_set(node, MODEL_NODE_PREVIOUS, 0);
    model_node_chain_relink(model);
    EXPECT_EQ(object_at(object_word(alone, MODEL_NODE_PREVIOUS)), third);
    EXPECT_EQ(object_at(object_word(third, MODEL_NODE_PREVIOUS)), second);
    EXPECT_EQ(object_at(object_word(second, MODEL_NODE_PREVIOUS)), alone);
}

TEST_F(ModelIo, AnEmptyLinkSlotIsStoredAsMinusOneAndReadBackAsNone) {
    persistent_object* model = model_numbered(1);
    persistent_object* node = node_keyed(model, 1);
    persistent_object* one = model_item_create(link_one_ended_class());
    persistent_object* two = model_item_create(link_two_ended_class());
    object_word_set(one, LINK_END_NODE, object_id(node));
    object_word_set(two, LINK_END_NODE, object_id(node));
    object_word_set(two, LINK_END_NODE_B, object_id(node));
    // Turns the handles in the end slots into stored indexes in place and answers the links it
    // changed. Until that same list goes to model_save_finish the slots hold no handles, so the
    // two calls belong together around a save. The three slots here are empty: 0 becomes -1 and
    // goes back to 0.
    const std::vector<persistent_object*> links = model_save_prepare(model);
    EXPECT_EQ(links.size(), 2u);
    // Words are unsigned, so the stored -1 reads as 0xFFFFFFFF and is cast back for the
    // comparison.
    EXPECT_EQ(static_cast<std::int32_t>(object_word(one, LINK_ONE_SLOT)), -1);
    EXPECT_EQ(static_cast<std::int32_t>(object_word(two, LINK_TWO_SLOT_A)), -1);
    EXPECT_EQ(static_cast<std::int32_t>(object_word(two, LINK_TWO_SLOT_B)), -1);
    model_save_finish(links);
    EXPECT_EQ(object_word(one, LINK_ONE_SLOT), 0u);
    EXPECT_EQ(object_word(two, LINK_TWO_SLOT_A), 0u);
    EXPECT_EQ(object_word(two, LINK_TWO_SLOT_B), 0u);
}

// ---- Instance nodes
// ---------------------------------------------------------------------------------

class TypedAccessors : public ModelIo {
protected:
    static persistent_object* instance(persistent_object* model, std::int32_t a, std::int32_t b) {
        // All instances get the same order key, so a difference found by the comparison can come
        // from the position pair alone.
        persistent_object* node = node_keyed(model, 0);
        node_type_name_set(node, type_name_t8.text);
        persistent_object* definition = object_create(definition_class(1));
        object_word_set(node, NODE_DEFINITION, object_id(definition));
        node_t8_position_set(node, a, b);
        return node;
    }
};

TEST_F(TypedAccessors, InstancesCompareByTheirPositionPairs) {
    persistent_object* model = model_numbered(1);
    persistent_object* n25 = instance(model, 2, 5);
    persistent_object* n30 = instance(model, 3, 0);
    persistent_object* n31 = instance(model, 3, 1);
    persistent_object* n32 = instance(model, 3, 2);
    // The first number of the pair decides and the second breaks a tie: (2, 5) comes before (3, 0)
    // although 5 is greater than 0, and (3, 1) before (3, 2). The function takes the addresses of
    // node pointers, which is the form in which a sort passes the elements of an array.
    EXPECT_EQ(node_t8_position_compare(&n25, &n30), -1);
    EXPECT_EQ(node_t8_position_compare(&n31, &n32), -1);
    EXPECT_EQ(node_t8_position_compare(&n32, &n31), 1);
    EXPECT_EQ(node_t8_position_compare(&n30, &n30), 0);
    persistent_object* plain = node_keyed(model, 9);
    EXPECT_EQ(raised([&] { (void)node_t8_position_compare(&n25, &plain); }), GENERIC_ERROR_CODE);
    EXPECT_TRUE(node_type_is_t8(n25));
    node_type_name_set(plain, type_name_t11.text);
    EXPECT_TRUE(object_type_is_t11(object_to_handle(plain)));
    EXPECT_FALSE(object_type_is_t13(object_to_handle(plain)));
    EXPECT_FALSE(object_type_is_t11(0));
}

// A node of the type with a definition of its own, of a class wide enough for every word the
// accessors read.
persistent_object* typed_node(persistent_object* model, fixed_text type) {
    persistent_object* node = nullptr;
    node_create_in_model(model, &node);
    node_type_name_set(node, type.text);
    class_id wide = class_by_name("accessor_test_definition");
    // The class is looked up first and defined just once, as many nodes share it. Its 20 words
    // cover the highest definition word used here, the table's flag in word 18; a narrower class
    // would put that word outside the object.
    if (wide == CLASS_NONE) wide = class_define("accessor_test_definition", CLASS_NONE, 20);
    object_word_set(node, NODE_DEFINITION, object_id(object_create(wide)));
    return node;
}
persistent_object* definition_of(const persistent_object* node) {
    return object_at(object_word(node, NODE_DEFINITION));
}
// The node's list cell holding the payloads in order.
void list_set(persistent_object* node, std::int32_t word,
              std::initializer_list<persistent_object*> payloads) {
    std::uint32_t cell = 0;
    // The cell starts at 0, so the first append makes the list and the later ones extend it. Its
    // id is written into the node's word after the last payload has gone in.
    for (persistent_object* payload : payloads) object_list_append(payload, &cell);
    object_word_set(node, word, cell);
}

TEST_F(TypedAccessors, InstancesNameTheNodesTheyStandFor) {
    persistent_object* model = model_numbered(1);
    persistent_object* inst = typed_node(model, type_name_t8);
    persistent_object* row = typed_node(model, type_name_t11);
    persistent_object* member = typed_node(model, type_name_t14);
    persistent_object* driven = typed_node(model, type_name_t4);
    persistent_object* parent = typed_node(model, type_name_t4);
    object_word_set(row, MODEL_NODE_REFERENCE, object_id(driven));
    struct Case {
        persistent_object* referenced;
        bool nested;
        persistent_object* reference;  // node_t8_reference_get
        persistent_object* target;     // node_t8_target
        bool open;
    };
    const Case cases[] = {
        {row, false, row, driven, true},        // a row pattern: its reference node
        {driven, false, driven, driven, true},  // a node without reference: itself
        {nullptr, false, nullptr, inst, true},  // nothing referenced: the instance
        {member, false, nullptr, inst, false},  // a member pattern, not nested: nothing
        {member, true, parent, parent, false},  // nested: the first parent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.referenced != nullptr ? node_type_name_get(c.referenced) : "none");
        object_word_set(definition_of(inst), T8_DEFINITION_REFERENCE, object_id(c.referenced));
        // All cases work on the same instance, so the parents are taken away at the start of each
        // round; otherwise a nested case would also make the rounds after it nested.
        object_word_set(inst, MODEL_NODE_PARENTS, 0);
        if (c.nested) list_set(inst, MODEL_NODE_PARENTS, {parent});
        persistent_object* out = nullptr;
        node_t8_reference_get(&inst, &out);
        EXPECT_EQ(out, c.reference);
        node_t8_target(inst, &out);
        EXPECT_EQ(out, c.target);
        object_get_definition_link7_of_t8(inst, &out);
        EXPECT_EQ(out, c.referenced);
        EXPECT_EQ(node_t8_reference_is_open(inst), c.open);
        EXPECT_EQ(node_t8_reference_missing(inst), c.referenced == nullptr);
        EXPECT_EQ(object_has_link19(inst), c.nested);
    }
    // The nodes it hangs from: the referenced member pattern, then the parent; none unless nested.
    std::uint32_t hung = 0;
    // Builds on what the last case of the loop left behind: the definition refers to the member
    // pattern and the instance is nested under parent. Reordering the cases would change what is
    // collected here.
    node_t8_parents_collect(inst, &hung);
    EXPECT_EQ(object_list_at(object_at(hung), 0), member);
    EXPECT_EQ(object_list_at(object_at(hung), 1), parent);
    EXPECT_EQ(object_word(object_at(hung), LIST_HEAD_COUNT), 2u);
    object_list_delete_all(&hung);
    node_t8_parents_collect(driven, &hung);
    EXPECT_EQ(hung, 0u);
    // A sibling with values under the same parent.
    persistent_object* sibling = typed_node(model, type_name_t8);
    list_set(parent, MODEL_NODE_INSTANCES, {inst, sibling});
    // The search goes from the instance to its parent and through that parent's children. It is
    // false at first because the sibling has no values yet.
    EXPECT_FALSE(node_sibling_has_values(inst));
    node_t8_values_set(sibling, 3, 0);
    EXPECT_TRUE(node_sibling_has_values(inst));
    // Having values of its own does not count: the question is about the others. At this point the
    // sibling has no parents word either, so there is nothing to search from.
    EXPECT_FALSE(node_sibling_has_values(sibling));
    // Descendants: the parent's children, and those of a nested child's own second parent; the
    // nested children name the parent again, and the walk still ends.
    persistent_object* other = typed_node(model, type_name_t4);
    persistent_object* far = typed_node(model, type_name_t4);
    list_set(sibling, MODEL_NODE_PARENTS, {parent, other});
    list_set(other, MODEL_NODE_INSTANCES, {sibling, far});
    persistent_object** descendants = nullptr;
    std::int32_t count = 0;
    // The walk meets the sibling twice, as a child of parent and as a child of other, and it must
    // be listed once. From inst it reaches parent with the children inst and sibling, then by way
    // of the sibling's second parent the children of other, which adds far: three nodes, the start
    // node among them.
    node_descendants_collect(inst, &descendants, &count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(descendants[0], inst);
    EXPECT_EQ(descendants[1], sibling);
    EXPECT_EQ(descendants[2], far);
    mem_free(descendants);
    // Without parameter objects both values are 0.0; either word set counts as values.
    double x = -1.0, y = -1.0;
    node_t8_parameters_get(inst, &x, &y);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_FALSE(node_t8_has_values(inst));
    // The second word alone is set here, while the sibling above had just the first, so between
    // them the two calls show that either word is enough.
    node_t8_values_set(inst, 0, 5);
    EXPECT_TRUE(node_t8_has_values(inst));
    // Any other node is refused; a node of another kind has no instance reference.
    persistent_object* out = inst;
    node_t8_reference_get(&row, &out);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(raised([&] { object_get_definition_link7_of_t8(row, &out); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(raised([&] { (void)node_t8_has_values(row); }), GENERIC_ERROR_CODE);
}

TEST_F(TypedAccessors, PatternsKeepTheirFlagsChildrenAndReferences) {
    persistent_object* model = model_numbered(1);
    persistent_object* row = typed_node(model, type_name_t11);
    persistent_object* table = typed_node(model, type_name_t13);
    persistent_object* member = typed_node(model, type_name_t14);
    persistent_object* head = typed_node(model, type_name_t4);
    persistent_object* inst = typed_node(model, type_name_t8);
    // The flag byte: word 15 of a row pattern's definition, word 18 of a table's.
    struct FlagCase {
        persistent_object* node;
        std::int32_t word;
        std::uint32_t value;
        bool set;
    };
    // The node's type chooses the word that is read: a row pattern ignores the table's word, and a
    // group head has no flag whichever word is set. In 0x201 the higher bits are ignored and the
    // low byte 1 counts as set, while the value 2 does not.
    const FlagCase flags[] = {
        {row, T11_DEFINITION_FLAG, 1, true},   {row, T11_DEFINITION_FLAG, 0x201, true},
        {row, T11_DEFINITION_FLAG, 2, false},  {row, T13_DEFINITION_FLAG, 1, false},
        {table, T13_DEFINITION_FLAG, 1, true}, {head, T11_DEFINITION_FLAG, 1, false}};
    for (const FlagCase& c : flags) {
        // The cases share the definitions, so both words are reset first; a 1 left over from an
        // earlier case would otherwise make a later one come out as set.
        object_word_set(definition_of(c.node), T11_DEFINITION_FLAG, 0);
        object_word_set(definition_of(c.node), T13_DEFINITION_FLAG, 0);
        object_word_set(definition_of(c.node), c.word, c.value);
        EXPECT_EQ(node_t11_t13_flag_is_set(c.node), c.set) << c.word << " " << c.value;
    }
    // Children, and the member pattern normalised to its first child's instance.
    list_set(member, MODEL_NODE_INSTANCES, {row, table});
    EXPECT_EQ(object_link18_owner(member), row);
    EXPECT_EQ(object_link18_owner(head), nullptr);
    persistent_object** children = nullptr;
    std::int32_t count = 0;
    object_link18_items(member, &children, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(children[0], row);
    EXPECT_EQ(children[1], table);
    mem_free(children);
    object_word_set(row, MODEL_NODE_REFERENCE, object_id(inst));
    persistent_object* normal = member;
    // The pointer is replaced in place, in two steps: the member pattern leads to its first child,
    // the row, and the row's reference leads to the instance. A node of another type, like the
    // table below, leaves the pointer as it was.
    node_t14_normalise(&normal);
    EXPECT_EQ(normal, inst);
    normal = table;
    node_t14_normalise(&normal);
    EXPECT_EQ(normal, table);
    persistent_object* out = nullptr;
    object_get_link20_of_t11_t13_t14(row, &out);
    EXPECT_EQ(out, inst);
    EXPECT_EQ(raised([&] { object_get_link20_of_t11_t13_t14(head, &out); }), GENERIC_ERROR_CODE);
    // An instance ending at a row pattern is terminal; a group head is not.
    object_word_set(definition_of(inst), T8_DEFINITION_REFERENCE, object_id(table));
    object_word_set(table, MODEL_NODE_REFERENCE, object_id(row));
    // The row still refers to the instance from the steps above. With that kept, the chain would
    // run from the instance to the table, on to the row and back to the instance; cleared, it ends
    // at the row, which is what makes the instance terminal.
    object_word_set(row, MODEL_NODE_REFERENCE, 0);
    EXPECT_TRUE(node_type_is_terminal(inst));
    EXPECT_TRUE(node_type_is_terminal(row));
    EXPECT_FALSE(node_type_is_terminal(head));
}

TEST_F(TypedAccessors, SmallTypeTestsReadTheTypeAndItsWords) {
    persistent_object* model = model_numbered(1);
    persistent_object* head = typed_node(model, type_name_t4);
    persistent_object* subset = typed_node(model, type_name_t6);
    persistent_object* list = typed_node(model, type_name_t5);
    persistent_object* row = typed_node(model, type_name_t11);
    struct Case {
        persistent_object* node;
        std::uint32_t side_mode;
        std::int32_t mode2, t6, fragment_a, fragment_b, t6_or_fragments;
    };
    // The mode is read from the bits above the lower 16 of the side-mode word. (2 << 16) | 5 is
    // 0x20005 and counts as mode 2, while (1 << 16) | 2 is 0x10002 and does not, although its
    // lower half is 2. The type counts as well: the subset and the row carry the same upper half
    // and still answer 0. The last column is 1 where one of the three type tests is.
    const Case cases[] = {{head, (2u << 16) | 5u, 1, 0, 0, 0, 0},
                          {head, (1u << 16) | 2u, 0, 0, 0, 0, 0},
                          {subset, 2u << 16, 0, 1, 0, 0, 1},
                          {list, 0, 0, 0, 0, 1, 1},
                          {row, 2u << 16, 0, 0, 1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(node_type_name_get(c.node));
        object_word_set(c.node, MODEL_NODE_SIDE_MODE, c.side_mode);
        std::int32_t out = -1;
        node_is_t4_mode2(&c.node, &out);
        EXPECT_EQ(out, c.mode2);
        node_type_is_t6_flag(&c.node, &out);
        EXPECT_EQ(out, c.t6);
        node_type_has_fragment_a(&c.node, &out);
        EXPECT_EQ(out, c.fragment_a);
        node_type_has_fragment_b(&c.node, &out);
        EXPECT_EQ(out, c.fragment_b);
        node_type_is_t6_or_fragments(&c.node, &out);
        EXPECT_EQ(out, c.t6_or_fragments);
        EXPECT_FALSE(node_type_is_t8_out(&c.node));
    }
    // Words of the node: nested, relation records, second node, body, entity.
    std::int32_t out = -1;
    node_has_relation_records(&head, &out);
    EXPECT_EQ(out, 0);
    list_set(head, MODEL_NODE_RELATIONS, {row});
    node_has_relation_records(&head, &out);
    EXPECT_EQ(out, 1);
    node_has_second_node(&head, &out);
    EXPECT_EQ(out, 0);
    object_word_set(head, MODEL_NODE_PARTNER, object_id(row));
    node_has_second_node(&head, &out);
    EXPECT_EQ(out, 1);
    list_set(row, MODEL_NODE_PARENTS, {head});
    EXPECT_TRUE(object_has_link19_not_t8(row));
    EXPECT_FALSE(object_has_link19_not_t8(head));
    // 77 and 88 are plain marks and name no objects. The two getters must hand the words over
    // unresolved, or these values could not come back.
    object_word_set(head, MODEL_NODE_RESULT, 77);
    object_word_set(head, MODEL_NODE_ENTITY, 88);
    std::uint32_t word = 0;
    node_body_get(&head, &word);
    EXPECT_EQ(word, 77u);
    node_entity_get(&head, &word);
    EXPECT_EQ(word, 88u);
    // A definition held by the node whose definition word matches its holder word.
    persistent_object* definition = definition_of(head);
    object_owner_set(definition, head);
    // Bits set above the id, here 0x30000, do not spoil the match, so the holder word is not
    // compared as a whole; an id that is off by one does spoil it.
    object_word_set(definition, DEFINITION_HOLDER_WORD, object_id(definition) | 0x30000u);
    EXPECT_TRUE(object_owner_is_definition_holder(definition));
    object_word_set(definition, DEFINITION_HOLDER_WORD, object_id(definition) + 1);
    EXPECT_FALSE(object_owner_is_definition_holder(definition));
}

// Two instances whose definitions refer to each other's nodes: the chain never ends, and the walk
// stops after as many steps as the model has nodes.
TEST_F(TypedAccessors, AnInstanceChainInACircleIsRefused) {
    persistent_object* model = model_numbered(1);
    // One step of the walk goes from an instance to the node its definition refers to, and on to
    // that node's own reference. Here first leads over back_a to second, and second over back_b to
    // first again, so the walk meets nothing but instances.
    persistent_object* first = instance(model, 0, 0);
    persistent_object* second = instance(model, 0, 1);
    persistent_object* back_a = node_keyed(model, 2);
    persistent_object* back_b = node_keyed(model, 3);
    object_word_set(back_a, MODEL_NODE_REFERENCE, object_id(second));
    object_word_set(back_b, MODEL_NODE_REFERENCE, object_id(first));
    object_word_set(object_at(object_word(first, NODE_DEFINITION)), T8_DEFINITION_REFERENCE,
                    object_id(back_a));
    object_word_set(object_at(object_word(second, NODE_DEFINITION)), T8_DEFINITION_REFERENCE,
                    object_id(back_b));
    persistent_object* end = nullptr;
    EXPECT_EQ(raised([&] { node_t8_chain_end(first, &end); }), OBJECT_CHAIN_BROKEN);
    // Broken open, the chain ends at the first node of another type.
    object_word_set(back_b, MODEL_NODE_REFERENCE, object_id(back_a));
    // Now first leads over back_a to second as before, but second leads over back_b to back_a.
    // That is no instance, so the walk ends there, although back_a was passed on the way.
    node_t8_chain_end(first, &end);
    EXPECT_EQ(end, back_a);
}

// ---- Parameter tables
// ---------------------------------------------------------------------------------

TEST_F(ModelIo, ParameterTableRowsKeepShortLabelsAndCompact) {
    parameter_table_clear();
    EXPECT_TRUE(parameter_table_label_set(0, "ten chars!"));
    // The limit is ten characters: the text above has exactly ten and is taken, this one has
    // eleven. A refused label, too long or empty, leaves the earlier one in place, as the check
    // after these calls shows.
    EXPECT_FALSE(parameter_table_label_set(0, "eleven char"));
    EXPECT_FALSE(parameter_table_label_set(0, ""));
    EXPECT_STREQ(parameter_table_label_get(0), "ten chars!");
    for (std::int32_t row = 0; row < 5; ++row) {
        const std::string name = "n" + std::to_string(row + 1);
        parameter_table_name_set(row, name.c_str());
        EXPECT_TRUE(parameter_table_label_set(row, ("L" + std::to_string(row + 1)).c_str()));
    }
    parameter_table_name_set(2, nullptr);  // row 3 of 5 cleared
    // The later rows move up together with their labels, so n4 keeps L4 and does not inherit the
    // L3 of the cleared row. Afterwards the rows are without gaps, which lets the loop below stop
    // at the first row that has no name.
    parameter_table_compact();
    std::vector<std::string> rows;
    const char* name = nullptr;
    for (std::int32_t row = 0; parameter_table_name_get(row, &name) != 0; ++row)
        rows.push_back(std::string(name) + "/" + parameter_table_label_get(row));
    EXPECT_EQ(rows, (std::vector<std::string>{"n1/L1", "n2/L2", "n4/L4", "n5/L5"}));
    EXPECT_EQ(parameter_table_name_get(4, &name), 0);
    // An index just past the table answers 0 like an empty row and raises no error.
    EXPECT_EQ(parameter_table_name_get(PARAMETER_TABLE_ROWS, &name), 0);

    std::int32_t mode = 7, read = -1;
    parameter_table_mode_set(&mode);
    parameter_table_mode_get(&read);
    // The mode 7 handed in above is not kept and reads back as 0, whereas 3 is. As read started at
    // -1, the 0 was really written by the call.
    EXPECT_EQ(read, 0);
    EXPECT_EQ(parameter_table_mode_put(3), 3);
    parameter_table_mode_get(&read);
    EXPECT_EQ(read, 3);
}

// A table saved into the model and loaded back: the rows name the container's items, the prompts
// and mode come back, and the table object is gone after the load.
TEST_F(ModelIo, ParameterTableSavedIntoTheModelLoadsBack) {
    persistent_object* record = nullptr;
    persistent_object* model = table_model(&record);
    parameter_table_text_set(1, "the plate's sizes");
    (void)parameter_table_mode_put(2);
    parameter_table_save();
    ASSERT_NE(object_word(model, MODEL_RECORD_ITEMS), 0u);
    // The table and the mode are emptied between saving and loading, so whatever is read back
    // below must come from the object stored in the model.
    parameter_table_clear();
    (void)parameter_table_mode_put(0);
    ASSERT_EQ(parameter_table_load(object_to_handle(model)), 1);
    const char* text = nullptr;
    ASSERT_EQ(parameter_table_name_get(0, &text), 1);
    EXPECT_STREQ(text, "depth");
    ASSERT_EQ(parameter_table_name_get(1, &text), 1);
    EXPECT_STREQ(text, "width");
    EXPECT_STREQ(parameter_table_label_get(1), "W");
    ASSERT_EQ(parameter_table_text_get(1, &text), 1);
    EXPECT_STREQ(text, "the plate's sizes");
    std::int32_t mode = -1;
    parameter_table_mode_get(&mode);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(object_word(model, MODEL_RECORD_ITEMS), 0u);
    // Loading uses the stored table up: the first load deleted it from the model, so a second one
    // finds none and answers 0.
    EXPECT_EQ(parameter_table_load(object_to_handle(model)), 0);
}

}  // namespace

namespace {
// Lists named by any reference word of a node or model, not only the list cells, go to the
// model's store before a save; a list some object owns already stays where it is.
TEST_F(ModelIo, ASaveAdoptsTheUnownedListsThatANodeOrModelNames) {
    persistent_object* model = model_numbered(1);
    persistent_object* node = node_keyed(model, 1);
    persistent_object* payload = node_keyed(model, 2);
    std::uint32_t children = 0;
    object_list_append(payload, &children);
    object_word_set(node, MODEL_NODE_CHILDREN, children);
    std::uint32_t owned = 0;
    object_list_append(payload, &owned);
    // The keeper is a model record of its own, so a list that it owns belongs to another model's
    // store. Adoption must leave it there even though a node of this model names it.
    persistent_object* keeper = object_create(model_record_class());
    object_owner_set(object_at(owned), keeper);
    object_word_set(node, MODEL_NODE_PARENTS, owned);
    std::uint32_t of_model = 0;
    object_list_append(payload, &of_model);
    object_word_set(model, MODEL_RECORD_OBJECTS_C, of_model);
    ASSERT_EQ(object_owner(object_at(children)), nullptr);

    object_referrers_adopt(node);
    object_referrers_adopt(model);

    // The root owner is compared and not the direct one, since what a save goes by is the model at
    // the top, whatever stands between it and the list.
    EXPECT_EQ(object_root_owner(object_at(children)), object_root_owner(model));
    EXPECT_EQ(object_owner(object_at(owned)), keeper);
    EXPECT_EQ(object_root_owner(object_at(of_model)), object_root_owner(model));
    // Adopting the list's head is not enough: its elements are objects too and must reach the same
    // store, or the head would be saved without them.
    const persistent_object* first = object_at(object_word(object_at(children), LIST_HEAD_FIRST));
    EXPECT_EQ(object_root_owner(first), object_root_owner(model));
}
}  // namespace

namespace {
TEST_F(TypedAccessors, PatternFlagsSolidKindsAndTypeNamesBehindPointers) {
    persistent_object* model = model_numbered(1);
    persistent_object* row = typed_node(model, type_name_t11);
    persistent_object* table = typed_node(model, type_name_t13);
    // The flag is the low byte of its word: the rest of the word stays.
    object_word_set(definition_of(row), T11_DEFINITION_FLAG, 0x1200);
    node_t11_t13_flag_set(row, 1);
    EXPECT_TRUE(node_t11_t13_flag_is_set(row));
    EXPECT_EQ(object_word(definition_of(row), T11_DEFINITION_FLAG), 0x1201u);
    node_t11_t13_flag_set(row, 0);
    EXPECT_FALSE(node_t11_t13_flag_is_set(row));
    node_t11_t13_flag_set(table, 1);
    EXPECT_TRUE(node_t11_t13_flag_is_set(table));
    EXPECT_EQ(object_word(definition_of(table), T13_DEFINITION_FLAG), 1u);
    // Another kind keeps its words.
    persistent_object* instance_node = typed_node(model, type_name_t8);
    node_t11_t13_flag_set(instance_node, 1);
    EXPECT_EQ(object_word(definition_of(instance_node), T11_DEFINITION_FLAG), 0u);
    EXPECT_EQ(object_word(definition_of(instance_node), T13_DEFINITION_FLAG), 0u);

    persistent_object* data = typed_node(model, type_name_t2);
    persistent_object* list = typed_node(model, type_name_t5);
    EXPECT_TRUE(node_type_is_solid_kind(&data));
    EXPECT_TRUE(node_type_is_solid_kind(&list));
    EXPECT_FALSE(node_type_is_solid_kind(&row));

    const char* text = nullptr;
    node_type_name_get(&row, &text);
    EXPECT_STREQ(text, type_name_t11.text);
    // A null node behind the address is allowed: the text is set to null, replacing the one from
    // the call before, and no error is raised.
    persistent_object* none = nullptr;
    node_type_name_get(&none, &text);
    EXPECT_EQ(text, nullptr);
    // A node without a reference resolves to itself.
    node_reference_type_name_get(&table, &text);
    EXPECT_STREQ(text, type_name_t13.text);
}

TEST_F(TypedAccessors, PatternsListTheNodesAttachedToTheirDefinitions) {
    persistent_object* model = model_numbered(1);
    persistent_object* row = typed_node(model, type_name_t11);
    persistent_object* holder = typed_node(model, type_name_t2);
    // The pattern does not name its nodes directly. Word 0 of its definition names a holder, and
    // the nodes of the pattern are those attached to that holder, so the attachments below go to
    // the holder and not to the row.
    object_word_set(definition_of(row), 0, object_id(holder));
    persistent_object* first = typed_node(model, type_name_t8);
    persistent_object* second = typed_node(model, type_name_t8);
    const std::uint32_t holder_handle = object_to_handle(holder);
    attachment_add(object_to_handle(first), holder_handle);
    attachment_add(object_to_handle(second), holder_handle);
    // An attached object of another class is no node of the pattern.
    attachment_add(object_to_handle(definition_of(first)), holder_handle);

    persistent_object** nodes = nullptr;
    std::int32_t count = 0;
    std::int32_t out = -1;
    node_attached_nodes(&row, &nodes, &count, &out);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(out, 1);
    std::vector<persistent_object*> got(nodes, nodes + count);
    mem_free(nodes);
    // The order in which attached nodes are listed is not part of what is promised, so each is
    // searched for and no position is compared.
    EXPECT_NE(std::find(got.begin(), got.end(), first), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), second), got.end());

    // An instance that is not nested lists the nodes attached to its definition's word 3; a
    // node of no pattern kind lists none.
    object_word_set(definition_of(first), 3, object_id(holder));
    node_t8_attached_nodes(&first, &nodes, &count, &out);
    EXPECT_EQ(count, 2);
    mem_free(nodes);
    node_attached_nodes(&holder, &nodes, &count, &out);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(nodes, nullptr);
}
}  // namespace

namespace {
// A table copied into a table node's definition: its rows as label and item pairs in order, the
// prompts, the note and the mode; a definition of another class takes nothing. In the qualified
// parameter mode the stored tables of the container name their items by qualified names.
TEST_F(ModelIo, ATableGoesIntoItsTableNodeAndStoredTablesAreQualified) {
    persistent_object* record = nullptr;
    persistent_object* model = table_model(&record);
    const std::uint32_t id = container_id_of_record(record);
    parameter_table_text_set(2, "sizes");
    (void)parameter_table_note_set("a plate");
    (void)parameter_table_mode_put(3);

    persistent_object* node = node_keyed(model, 1);
    node_type_name_set(node, type_name_t3.text);
    persistent_object* definition = object_create(table_definition_class());
    object_word_set(node, NODE_DEFINITION, object_id(definition));
    EXPECT_FALSE(table_node_rows_present(node));
    parameter_table_apply(node);

    ASSERT_TRUE(table_node_rows_present(node));
    persistent_object* rows = object_at(object_word(definition, TABLE_DEFINITION_ROWS));
    std::vector<std::string> got;
    for (persistent_object* element = object_at(object_word(rows, LIST_HEAD_FIRST));
         element != nullptr; element = object_at(object_word(element, LIST_ELEMENT_NEXT))) {
        persistent_object* row = object_at(object_word(element, LIST_ELEMENT_PAYLOAD));
        persistent_object* item = table_row_item(row);
        got.push_back(std::string(table_row_label(row)) + "=" + item_get_name(item));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"D=depth", "W=width"}));
    EXPECT_EQ(object_word(definition, TABLE_DEFINITION_MODE), 3u);
    // Four bytes hold three characters and the closing zero, so "a plate" comes back as "a p", cut
    // short but still properly ended.
    char note[4];
    table_node_note_get(node, note, sizeof note);
    EXPECT_STREQ(note, "a p");  // cut to the buffer
    persistent_object* plain = node_keyed(model, 2);
    EXPECT_EQ(raised([&] { (void)table_node_rows_present(plain); }), GENERIC_ERROR_CODE);
    // The node is tried in two states: without a definition the question about rows is refused
    // with the generic error, and with a definition that is not a table's the copy is refused for
    // its class, before anything is written into it.
    object_word_set(plain, NODE_DEFINITION, object_id(object_create(model_record_class())));
    EXPECT_EQ(raised([&] { parameter_table_apply(plain); }), OBJECT_WRONG_CLASS);

    // The stored table of the container's auxiliary model: a name gets the suffix, an empty one
    // the name of its row's item; another mode leaves the names.
    container_aux_handle_set(id, object_to_handle(model));
    parameter_table_save();
    persistent_object* stored = nullptr;
    model_for_each_of_class(
        model, parameter_table_class(),
        [](persistent_object* item, void* user) -> std::int32_t {
            *static_cast<persistent_object**>(user) = item;
            return 0;
        },
        &stored);
    ASSERT_NE(stored, nullptr);
    const attr_key names = attr_key_by_name(parameter_table_class(), "table_names");
    attr_strings_set(stored, names, 1, "");
    // The first call runs in the ordinary parameter mode and must change nothing; the same call
    // after the mode is set gives depth@table. The name of the second row was emptied before, so
    // it receives the plain name width of its item, without the suffix.
    parameter_tables_qualify(id, "@table");
    EXPECT_STREQ(attr_strings_get(stored, names, 0), "depth");
    const std::int32_t qualified = PARAMETER_MODE_QUALIFIED;
    parameter_mode_set(&qualified);
    parameter_tables_qualify(id, "@table");
    EXPECT_STREQ(attr_strings_get(stored, names, 0), "depth@table");
    EXPECT_STREQ(attr_strings_get(stored, names, 1), "width");
}
}  // namespace

namespace {
// A model unloaded takes its nodes' definitions with it, a table definition its rows.
TEST_F(ModelIo, DeletedNodesTakeTheirDefinitionsWithThem) {
    persistent_object* model = model_numbered(1);
    persistent_object* plain = node_keyed(model, 1);
    persistent_object* own = object_create(definition_class(1));
    object_word_set(plain, NODE_DEFINITION, object_id(own));
    persistent_object* table = node_keyed(model, 2);
    node_type_name_set(table, type_name_t3.text);
    persistent_object* table_definition = object_create(table_definition_class());
    object_word_set(table, NODE_DEFINITION, object_id(table_definition));
    parameter_table_clear();
    // No container is made in this test, so the name matches no item. A row is made for it all the
    // same, and that row is one of the objects whose deletion is checked.
    parameter_table_name_set(0, "nothing");
    EXPECT_TRUE(parameter_table_label_set(0, "N"));
    parameter_table_apply(table);
    persistent_object* rows = object_at(object_word(table_definition, TABLE_DEFINITION_ROWS));
    persistent_object* row =
        object_at(object_word(object_at(object_word(rows, LIST_HEAD_FIRST)), LIST_ELEMENT_PAYLOAD));
    // Handles are kept in place of pointers, because the pointers mean nothing once the objects
    // are deleted, while a handle can still be looked up and then gives null.
    const std::uint32_t handles[] = {object_to_handle(own), object_to_handle(table_definition),
                                     object_to_handle(row)};

    // Deleting the model deletes its nodes, and the delete hooks of the node classes take the
    // definitions along; neither the definitions nor the row is deleted by the test itself.
    model_record_delete(model);

    for (const std::uint32_t handle : handles) EXPECT_EQ(store_handle_object(handle), nullptr);
}
}  // namespace

namespace {
// A node without identity gives an empty tag list, also when a pattern adds the faces of its
// reference instance, which has none either.
TEST_F(TypedAccessors, NodesWithoutIdentityHaveAnEmptyFaceList) {
    persistent_object* model = model_numbered(1);
    persistent_object* row = typed_node(model, type_name_t11);
    persistent_object* instance_node = typed_node(model, type_name_t8);
    object_word_set(row, MODEL_NODE_REFERENCE, object_id(instance_node));
    for (persistent_object* node : {row, instance_node}) {
        std::int32_t tags = 0;
        std::int32_t count = -1;
        node_identity_faces(&node, &tags, &count);
        EXPECT_EQ(count, 0);
        // An empty result is still a real list with a tag of its own, not the tag 0, so it can be
        // asked for its length. The assertion stands before that call, which needs an existing
        // list.
        ASSERT_NE(tags, 0);
        std::int32_t length = -1;
        std::int32_t status = 0;
        kernel_list_length(&tags, &length, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(length, 0);
    }
}
}  // namespace

namespace {
// Container records as whole objects: the names of the containers a container refers to, and a
// loaded container renamed.
class ContainerRecords : public ContainerItems {
protected:
    static std::vector<std::string> external_names(std::uint32_t id, std::int32_t* answer) {
        std::int32_t count = -1;
        char** names = nullptr;
        *answer = container_external_names(id, &count, &names);
        std::vector<std::string> out;
        for (std::int32_t at = 0; at < count; ++at) {
            // The answer is a new array of new texts, so each text is copied and freed, and then
            // the array itself. With a count of 0 the loop does not run.
            out.emplace_back(names[at]);
            mem_free(names[at]);
        }
        mem_free(names);
        return out;
    }
};

TEST_F(ContainerRecords, ExternalNamesAreThoseOfTheRecordsExternalRecords) {
    // A container without a record answers 0 and no names.
    const std::uint32_t bare = container_create("bare.mdl", nullptr);
    std::int32_t answer = -1;
    EXPECT_TRUE(external_names(bare, &answer).empty());
    EXPECT_EQ(answer, 0);

    persistent_object* record = container_named("here.mdl");
    const std::uint32_t id = container_id_of_record(record);
    EXPECT_TRUE(external_names(id, &answer).empty());
    // A record that refers to no other container answers 1 with no names, a container without a
    // record answers 0; the names alone could not tell the two apart.
    EXPECT_EQ(answer, 1);
    persistent_object* set = object_at(object_word(record, CONTAINER_RECORD_EXTERNALS));
    for (const char* name : {"there.mdl", "\"far away.mdl\""}) {
        persistent_object* external = object_create(external_container_record_class());
        object_owner_set(external, record);
        // The name is given before the external record goes into the set, because the set finds
        // its members by it. Owner, name and the record's own set of reference items are all in
        // place when it is inserted.
        external_container_name_set(external, name);
        item_reference_set_create(external);
        (void)objset_insert(set, external);
    }
    // The external records are found by the other container's name, the reference items of one
    // by their item name.
    persistent_object* there = objset_find(set, "there.mdl");
    ASSERT_NE(there, nullptr);
    EXPECT_STREQ(external_container_name(there), "there.mdl");
    persistent_object* references = object_at(object_word(there, EXTERNAL_RECORD_REFERENCES));
    persistent_object* depth = object_create(item_record_class());
    object_owner_set(depth, record);
    (void)objset_insert(references, depth);
    EXPECT_EQ(objset_find(references, "depth"), nullptr);  // no name yet
    (void)objset_remove(references, depth);
    // The item is taken out, named and put back, so that it is entered under its new name.
    // Inserted without one it was a member but could not be found by depth.
    attr_string_set(depth, attr_key_by_name(item_record_class(), "item_name"), "depth");
    (void)objset_insert(references, depth);
    EXPECT_EQ(objset_find(references, "depth"), depth);
    std::vector<std::string> names = external_names(id, &answer);
    EXPECT_EQ(answer, 1);
    // The set's own order is not fixed by name, so the names are sorted for the comparison. The
    // quotes are kept as part of the stored name, and as the quote character comes before the
    // letters that name is first.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"\"far away.mdl\"", "there.mdl"}));
}

TEST_F(ContainerRecords, ARenamedContainerIsFoundByItsNewNameOnly) {
    const std::uint32_t id = container_create("old.mdl", nullptr);
    // The record is given this name object as its root name. Renaming changes the text inside the
    // same object, which is why the pointer held here shows the new name afterwards.
    name_object* root_name = name_object_create(0, "old.mdl");
    const std::uint32_t handle = container_record_create(id, root_name);
    persistent_object* record = store_handle_object(handle);
    (void)container_item_add(record, "width", 2.0, nullptr);

    container_rename(handle, "new.mdl", "old.mdl", "new.mdl");

    EXPECT_EQ(container_id_by_name("new.mdl"), id);
    EXPECT_EQ(container_id_by_name("old.mdl"), 0u);
    EXPECT_STREQ(name_object_text(root_name), "new.mdl");
    // The container keeps its id, its record and its items through the renaming: looked up by the
    // new name, width is still the same object with the same handle.
    EXPECT_EQ(item_find_by_id_handle(container_id_by_name("new.mdl"), "width"),
              object_to_handle(item_find(record, "width")));
}

}  // namespace
