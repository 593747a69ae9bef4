// Containers: rings walked head first, container order under a type mask, the listed chain kept
// out of the rings, serial numbers, merging with the second pass of compound parts, the visible
// walk, unloading, and a model of a few thousand entities saved through the object store and
// read back with the same entities, attributes and references.
#include "entitydb/containers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "archive/archive_test_support.h"
#include "entitydb/attr_values.h"
#include "entitydb/container_test_support.h"
#include "entitydb/names.h"
#include "entitydb/refs.h"
#include "entitydb/worksets.h"
#include "entitydb/entitydb_testing.h"
#include "testsupport/texts.h"
#include "kernel_if/kernel_if_testing.h"

using namespace container_test;

namespace {

constexpr attribute_key LINK = attribute_key_make_reference(10, 0, INVERSE_MODE_FORWARD);
constexpr attribute_key LINK_BACK = attribute_key_make_reference(10, 0, INVERSE_MODE_INVERSE);
constexpr attribute_key COUNTED = attribute_key_make_reference(11, 0, INVERSE_MODE_COUNTED);
constexpr attribute_key PAIR = attribute_key_make_plain(20, 2, VALUE_TYPE_INT32);
constexpr attribute_key REAL = attribute_key_make_plain(21, 1, VALUE_TYPE_FLOAT64);

constexpr std::int32_t LISTED_TYPE = 9;
constexpr std::int32_t VISIBLE_TYPE = 3;  // flag bit value 2: property records, enumerated

class Containers : public testing::Test {
protected:
    void SetUp() override {
        start();
        type_flags_set(VISIBLE_TYPE, TYPE_FLAG_PROPERTY_CLASS);
        type_flags_set(6, TYPE_FLAG_PROPERTY_CLASS);
        type_flags_set(LISTED_TYPE, TYPE_FLAG_LISTED);
        a = model("model_a");
        store_open_container_set(a.tag);
    }
    Model a;
};

TEST_F(Containers, RingIsWalkedHeadFirstAndEndsAtItsLastMember) {
    const entity_tag first = make(a, 5);
    const entity_tag second = make(a, 5);
    entity_tag tag = 0;
    std::uint16_t status = 0;
    ASSERT_EQ(container_bucket_first(a.tag, 5, &tag, &status), 1);
    EXPECT_EQ(tag, first);
    EXPECT_EQ(status & ENTITY_STATE_MASK, ENTITY_STATE_COMPLETE);
    ASSERT_EQ(bucket_next(&tag, &status), 1);
    EXPECT_EQ(tag, second);
    EXPECT_EQ(bucket_next(&tag, &status), 0);
    EXPECT_EQ(tag, 0u);
    EXPECT_EQ(status, 0);
    // A third member goes last; the head stays first and the ring closes through both links.
    const entity_tag third = make(a, 5);
    EXPECT_EQ(ring(a, 5), (std::vector<entity_tag>{first, second, third}));
    EXPECT_EQ(entity_record_ring_previous(record_of(first)), record_of(third));
    EXPECT_EQ(entity_record_ring_next(record_of(third)), record_of(first));
    EXPECT_EQ(ring(a, 6), std::vector<entity_tag>{});
}

TEST_F(Containers, ContainerOrderTakesOnlyTheTypesTheMaskMeets) {
    const entity_tag plain = make(a, 4);
    const entity_tag visible_late = make(a, 6);
    const entity_tag visible_early = make(a, VISIBLE_TYPE);
    const entity_tag visible_second = make(a, VISIBLE_TYPE);
    const entity_tag placeholder_like = make(a, 0);  // type 0 is never in container order
    EXPECT_EQ(in_order(a, TYPE_FLAG_PROPERTY_CLASS),
              (std::vector<entity_tag>{visible_early, visible_second, visible_late}));
    EXPECT_EQ(in_order(a, -1),
              (std::vector<entity_tag>{visible_early, visible_second, plain, visible_late}));
    (void)placeholder_like;
    entity_tag tag = 0;
    EXPECT_EQ(raised([&] { container_next_entity(0, -1, &tag); }), ENTITY_TAG_ZERO);
}

namespace {
std::vector<entity_tag> visited_all;
std::int32_t visit_collect(entity_tag tag, void*) {
    visited_all.push_back(tag);
    return 0;
}
}  // namespace

TEST_F(Containers, ListedTypeStaysOutOfItsRingButTheWholeWalkVisitsIt) {
    const entity_tag listed = make(a, LISTED_TYPE);
    const entity_tag ringed = make(a, 5);
    entity_tag tag = 0;
    std::uint16_t status = 0;
    EXPECT_EQ(container_bucket_first(a.tag, LISTED_TYPE, &tag, &status), 0);
    EXPECT_EQ(container_listed_head(a.record), record_of(listed));
    EXPECT_NE(entity_record_status(record_of(listed)) & ENTITY_STATUS_LISTED, 0);
    EXPECT_EQ(in_order(a, -1), std::vector<entity_tag>{ringed});
    visited_all.clear();
    EXPECT_EQ(container_visit_all(a.id, visit_collect, nullptr), 0);
    EXPECT_EQ(visited_all, (std::vector<entity_tag>{ringed, listed}));
    // A member of the current working set is visited once, in the last step, as a member.
    working_sets_create();
    set_begin();
    set_member_add(ringed);
    visited_all.clear();
    container_visit_all(a.id, visit_collect, nullptr);
    EXPECT_EQ(visited_all, (std::vector<entity_tag>{listed, ringed}));
}

TEST_F(Containers, SerialNumbersCountFromOneUntilTheyRunOut) {
    EXPECT_EQ(container_next_serial(a.tag), 1);
    EXPECT_EQ(container_next_serial(a.tag), 2);
    EXPECT_EQ(container_next_serial(a.tag), 3);
    object_word_set(a.record, CONTAINER_WORD_SERIAL, 0);  // a stored 0 counts as 1
    EXPECT_EQ(container_next_serial(a.tag), 1);
    object_word_set(a.record, CONTAINER_WORD_SERIAL, 2147483647u);
    EXPECT_EQ(raised([&] { container_next_serial(a.tag); }), CONTAINER_SERIALS_EXHAUSTED);
    EXPECT_EQ(raised([] { container_next_serial(0); }), CONTAINER_MISSING);
}

TEST_F(Containers, RecordWordsAndCodes) {
    EXPECT_EQ(container_tag_checked(a.record), a.tag);
    EXPECT_EQ(container_id_of(a.record), a.id);
    EXPECT_EQ(container_object_of_id(a.id), a.record);
    EXPECT_EQ(container_record_handle(a.id), a.tag);
    EXPECT_EQ(container_object_of(0), nullptr);
    EXPECT_EQ(current_store_container(), a.tag);
    EXPECT_EQ(raised([] { container_tag_checked(nullptr); }), CONTAINER_MISSING);
    EXPECT_EQ(raised([] { container_object_checked(0); }), ENTITY_TAG_ZERO);
    // Without a record, type 67 answers nothing silently; any other type is an error.
    entity_tag tag = 5;
    std::uint16_t status = 5;
    EXPECT_EQ(raised([&] { EXPECT_EQ(container_bucket_first(0, 67, &tag, &status), 0); }), 0);
    EXPECT_EQ(tag, 0u);
    EXPECT_EQ(raised([&] { container_bucket_first(0, 5, &tag, &status); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(raised([&] { container_bucket_head_ref(0, 5, &tag); }), ENTITY_TAG_ZERO);
    // The head's own handle, not a stub.
    const entity_tag head = make(a, 5);
    EXPECT_EQ(container_bucket_head_ref(a.tag, 5, &tag), 0);
    EXPECT_EQ(tag, head);
    container_name_set(a.tag, "renamed model");
    EXPECT_STREQ(name_object_text(static_cast<name_object*>(object_root_name(a.record))),
                 "renamed model");
}

TEST_F(Containers, NextOfTypeAndNextOfAnyTypeRunThroughTheRings) {
    const entity_tag five_a = make(a, 5);
    const entity_tag seven = make(a, 7);
    const entity_tag five_b = make(a, 5);
    entity_tag tag = five_a;
    ASSERT_EQ(entity_next_of_type(&tag), 1);
    EXPECT_EQ(tag, five_b);
    EXPECT_EQ(entity_next_of_type(&tag), 0);  // no occurrence of type 5 either
    EXPECT_EQ(tag, 0u);
    ASSERT_EQ(container_first_entity(a.id, &tag), 1);
    EXPECT_EQ(tag, five_a);
    std::vector<entity_tag> all{tag};
    while (entity_next_any(&tag)) all.push_back(tag);
    EXPECT_EQ(all, (std::vector<entity_tag>{five_a, five_b, seven}));
    ASSERT_EQ(container_bucket_first_checked(a.id, 7, &tag), 1);
    EXPECT_EQ(tag, seven);
}

namespace {
std::vector<entity_tag> processed;
void node_processed(void*, std::uint32_t tag, std::uint8_t, const std::int32_t*) {
    processed.push_back(tag);
}
}  // namespace

TEST_F(Containers, MergeAppendsTheSourceRingsAndProcessesCompoundPartsLast) {
    const entity_tag kept = make(a, 70, 0);
    Model b = model("model_b");
    const entity_tag part = make(b, 70, 2);  // first in the source ring
    const entity_tag group = make(b, 70, 0);
    const entity_tag five = make(b, 5);
    const entity_tag listed = make(b, LISTED_TYPE);
    processed.clear();
    entity_event_listener_add(nullptr, 0, nullptr, node_processed, nullptr, nullptr, nullptr);
    entity_tag out[ENTITY_TYPES] = {};
    container_merge(a.tag, b.tag, out);
    // Types in order, each moved entity once, the subtype-2 part after every other type.
    EXPECT_EQ(processed, (std::vector<entity_tag>{five, group, part, listed}));
    EXPECT_EQ(out[70], part);
    EXPECT_EQ(out[5], five);
    EXPECT_EQ(out[6], 0u);
    EXPECT_EQ(ring(a, 70), (std::vector<entity_tag>{kept, part, group}));
    EXPECT_EQ(ring(a, 5), std::vector<entity_tag>{five});
    EXPECT_EQ(container_listed_head(a.record), record_of(listed));
    EXPECT_EQ(container_object_of(b.tag), nullptr);  // the source record is gone
    EXPECT_EQ(object_root_owner(record_of(five)), a.record);
}

TEST_F(Containers, VisibleWalkPassesOverOpenAndHiddenEntities) {
    const entity_tag shown = make(a, VISIBLE_TYPE, 4);
    const entity_tag open = make(a, VISIBLE_TYPE);
    const entity_tag hidden = make(a, 6);
    const entity_tag shown_late = make(a, 6, 1);
    make(a, 5);  // not a flagged type
    persistent_object* open_record = record_of(open);
    entity_record_status_set(
        open_record, static_cast<std::uint16_t>((entity_record_status(open_record) & ~3) | 2));
    persistent_object* hidden_record = record_of(hidden);
    entity_record_status_set(hidden_record,
                             static_cast<std::uint16_t>(entity_record_status(hidden_record) | 8));
    std::int32_t type = -1;
    std::int32_t subtype = -1;
    entity_tag tag = 0;
    ASSERT_EQ(visible_entity_first(a.id, &type, &subtype, &tag), 1);
    EXPECT_EQ(tag, shown);
    EXPECT_EQ(type, VISIBLE_TYPE);
    EXPECT_EQ(subtype, 4);
    ASSERT_EQ(visible_entity_next(&type, &subtype, &tag), 1);
    EXPECT_EQ(tag, shown_late);
    EXPECT_EQ(subtype, 1);
    EXPECT_EQ(visible_entity_next_int(&type, &subtype, &tag), 0);
    EXPECT_EQ(tag, 0u);
}

namespace {
std::uint8_t stop_at_second(std::uint32_t tag, std::int32_t, std::int32_t, void* user) {
    auto* seen = static_cast<std::vector<entity_tag>*>(user);
    seen->push_back(tag);
    return seen->size() == 2 ? 1 : 0;
}
}  // namespace

TEST_F(Containers, VisitorsStopAtANonzeroAnswer) {
    const entity_tag first = make(a, VISIBLE_TYPE);
    const entity_tag second = make(a, VISIBLE_TYPE);
    make(a, 6);
    std::vector<entity_tag> seen;
    EXPECT_EQ(container_visit_rings(a.id, stop_at_second, &seen), 1);
    EXPECT_EQ(seen, (std::vector<entity_tag>{first, second}));
    seen.clear();
    EXPECT_EQ(container_visit_type(a.id, stop_at_second, &seen, 6, 0), 0);
    EXPECT_EQ(seen.size(), 1u);
    seen.clear();
    EXPECT_EQ(container_visit_visible(a.id, 0, stop_at_second, &seen), 1);
}

TEST_F(Containers, UnloadDeletesEveryEntityAndTheRecord) {
    const entity_tag five = make(a, 5);
    const entity_tag listed = make(a, LISTED_TYPE);
    const entity_tag other = make(a, 12);
    // Objects that other modules keep with the model, owned by its record (and one owned by such
    // an object): they go with it, so that no later object made in the record's place takes them
    // over.
    persistent_object* kept = object_create(entity_record_class());
    object_owner_set(kept, a.record);
    persistent_object* kept_inner = object_create(entity_record_class());
    object_owner_set(kept_inner, kept);
    const std::uint32_t container_id = a.id;
    container_unload(a.tag);
    for (entity_tag tag : {five, listed, other, a.tag}) EXPECT_EQ(record_of(tag), nullptr) << tag;
    EXPECT_FALSE(object_is_valid(kept));
    EXPECT_FALSE(object_is_valid(kept_inner));
    EXPECT_EQ(raised([&] { handle_object(five, 1); }), ENTITY_TAG_WITHOUT_OBJECT);
    EXPECT_EQ(container_name_peek(container_id), nullptr);  // the store may read it again
    EXPECT_EQ(raised([] { current_store_container(); }), 0);
    EXPECT_EQ(current_store_container(), 0u);  // no open container any more
}

TEST_F(Containers, RebuiltRingsFollowTheOwnedObjectsAndKeepTheListedChain) {
    const entity_tag first = make(a, 5);
    const entity_tag listed = make(a, LISTED_TYPE);
    const entity_tag second = make(a, 5);
    // Broken links: the rebuild makes them again from what the container owns.
    entity_record_ring_next_set(record_of(first), nullptr);
    entity_record_ring_previous_set(record_of(second), nullptr);
    container_rebuild_rings(a.record);
    EXPECT_EQ(ring(a, 5), (std::vector<entity_tag>{first, second}));
    EXPECT_EQ(container_listed_head(a.record), record_of(listed));
    container_rebuild_list(a.record);
    EXPECT_EQ(container_listed_head(a.record), record_of(listed));
    EXPECT_EQ(entity_record_ring_next(record_of(listed)), nullptr);
}

TEST_F(Containers, StoreRootIsNeededForTheOpenContainer) {
    persistent_object* kept = store_root_swap_for_testing(nullptr);
    EXPECT_EQ(raised([&] { store_open_container_set(a.tag); }), STORE_ROOT_MISSING);
    EXPECT_EQ(raised([] { current_store_container(); }), STORE_ROOT_MISSING);
    store_root_swap_for_testing(kept);
}

// ---- Saving and reading back ----------------------------------------------------------------

constexpr std::int32_t MODEL_SIZE = 3000;
constexpr std::int32_t MODEL_TYPES[] = {VISIBLE_TYPE, 5, LISTED_TYPE, 12, 70};

// A model of mixed types: every entity holds its number and a second int, every third a double,
// every entity after the first links back to the one before it, and every tenth counts the first.
std::vector<entity_tag> model_fill(const Model& in) {
    std::vector<entity_tag> tags;
    for (std::int32_t number = 0; number < MODEL_SIZE; ++number) {
        const std::int32_t type = MODEL_TYPES[number % 5];
        const entity_tag tag = make(in, type, type == 70 ? number % 3 : 0);
        const std::int32_t values[2] = {number, number * 7};
        const std::int32_t one = 1;
        std::int32_t first_row = 0;
        attr_append_ints(&tag, &PAIR, &one, values, &first_row);
        if (number % 3 == 0) {
            const double value = number / 4.0;
            attr_append_doubles(&tag, &REAL, &one, &value, &first_row);
        }
        if (!tags.empty())
            attr_append_refs(&tag, &LINK, &LINK_BACK, &one, &tags.back(), &first_row);
        if (number % 10 == 9) {
            const attribute_key none = 0;
            attr_append_refs(&tag, &COUNTED, &none, &one, &tags.front(), &first_row);
        }
        tags.push_back(tag);
    }
    return tags;
}

// What an entity holds, with the entities it refers to named by their numbers.
std::string signature(entity_tag tag) {
    const persistent_object* record = record_of(tag);
    std::string text = "type " + std::to_string(entity_record_type(record)) + "/" +
                       std::to_string(entity_record_subtype(record)) + " status " +
                       std::to_string(entity_record_status(record)) + " counted " +
                       std::to_string(entity_record_counted_refs(record));
    const std::int32_t one = 1;
    std::int32_t values[2] = {};
    attr_get_int_rows(&tag, &PAIR, &one, &one, values);
    text += " ints " + std::to_string(values[0]) + "," + std::to_string(values[1]);
    if (attr_value_count(&tag, &REAL) == 1) {
        double value = 0;
        attr_get_double_rows(&tag, &REAL, &one, &one, &value);
        text += " real " + std::to_string(value);
    }
    for (attribute_key key : {LINK, LINK_BACK, COUNTED}) {
        const std::int32_t rows = attr_value_count(&tag, &key);
        std::vector<entity_tag> targets(static_cast<std::size_t>(rows));
        if (rows > 0) attr_get_ref_rows(&tag, &key, &one, &rows, targets.data());
        for (entity_tag target : targets) {
            std::int32_t number[2] = {};
            attr_get_int_rows(&target, &PAIR, &one, &one, number);
            text += testsupport::numbered(" ", key);
            text += testsupport::numbered("->", number[0]);
        }
    }
    return text;
}

// Every entity of the container: the rings in container order, then the listed chain sorted.
std::vector<std::string> contents(const Model& in) {
    std::vector<std::string> all;
    for (entity_tag tag : in_order(in, -1)) all.push_back(signature(tag));
    std::vector<std::string> listed;
    for (persistent_object* entity = container_listed_head(in.record); entity != nullptr;
         entity = entity_record_ring_next(entity))
        listed.push_back(signature(entity_record_tag(entity)));
    std::sort(listed.begin(), listed.end());
    all.insert(all.end(), listed.begin(), listed.end());
    return all;
}

Model loaded(entity_tag tag) {
    Model read;
    read.tag = tag;
    read.record = container_object_of(tag);
    read.id = read.record != nullptr ? container_id_of(read.record) : 0;
    return read;
}

}  // namespace

// The container's section goes through the stream callbacks of the model files into a scratch
// file standing as the archive, and is read back from it.
TEST_F(Containers, ModelSavedThroughTheStoreReadsBackWithTheSameEntities) {
    archive_testing::StreamScratch scratch;
    model_fill(a);
    const std::vector<std::string> before = contents(a);
    ASSERT_EQ(before.size(), static_cast<std::size_t>(MODEL_SIZE));
    container_save(a.tag, "model_a");
    ASSERT_GT(scratch.size(), 0);
    // Read back next to the original, as another model.
    scratch.rewind();
    const Model copy = loaded(container_load("model_copy"));
    ASSERT_NE(copy.record, nullptr);
    EXPECT_NE(copy.id, a.id);
    EXPECT_EQ(container_id_of(copy.record), object_container(copy.record));
    EXPECT_EQ(contents(copy), before);
    // The rings are closed in both directions after the repair.
    for (std::int32_t type : MODEL_TYPES) {
        const std::vector<entity_tag> members = ring(copy, type);
        for (std::size_t at = 0; at < members.size(); ++at)
            EXPECT_EQ(entity_record_ring_previous(record_of(members[(at + 1) % members.size()])),
                      record_of(members[at]));
    }
    // Unloaded and read again under its own name, it is the same model once more.
    container_unload(a.tag);
    scratch.rewind();
    const Model again = loaded(container_load("model_a"));
    EXPECT_EQ(contents(again), before);
}

TEST_F(Containers, ReadWithMarkWalksLeavesNoMarkAndTheWalkFlagOn) {
    archive_testing::StreamScratch scratch;
    const entity_tag shown = make(a, VISIBLE_TYPE);
    const entity_tag other = make(a, 5);
    const std::int32_t one = 1;
    attr_append_refs(&other, &LINK, &LINK_BACK, &one, &shown, &scratch_row);
    container_save(a.tag, "model_a");
    name_object_state_set(name_object_create(0, "model_walked"), 1);
    scratch.rewind();
    const Model read = loaded(container_load("model_walked"));
    EXPECT_EQ(object_walk_flag(), 1);
    for (entity_tag tag : in_order(read, -1))
        EXPECT_EQ(record_of(tag)->flags & OBJECT_FLAG_WALK_MARK, 0) << tag;
    EXPECT_EQ(in_order(read, -1).size(), 2u);
}

TEST_F(Containers, PartialReadLeavesStubHeadsUntilTheRestIsRead) {
    archive_testing::StreamScratch scratch;
    make(a, VISIBLE_TYPE);
    make(a, VISIBLE_TYPE);
    make(a, 5);
    make(a, 5);
    container_save(a.tag, "model_a");
    const class_id wanted[] = {property_entity_class()};
    scratch.rewind();
    const Model read = loaded(container_load_classes("model_part", 1, wanted));
    ASSERT_NE(read.record, nullptr);
    EXPECT_EQ(ring(read, VISIBLE_TYPE).size(), 2u);
    // The ring of type 5 starts at an object not loaded yet: it reads as empty, and its head is
    // told as a stub.
    EXPECT_EQ(ring(read, 5), std::vector<entity_tag>{});
    entity_tag stood_for = 0;
    EXPECT_EQ(container_bucket_head_ref(read.tag, 5, &stood_for), 1);
    EXPECT_EQ(in_order(read, -1).size(), 2u);  // container order ends at the stub head
    EXPECT_EQ(container_load_rest(read.tag), read.tag);
    EXPECT_EQ(ring(read, 5).size(), 2u);
    EXPECT_EQ(container_bucket_head_ref(read.tag, 5, &stood_for), 0);
    EXPECT_EQ(in_order(read, -1).size(), 4u);
    // A name whose state word is 0 is not read at all.
    name_object_state_set(name_object_create(0, "model_refused"), 0);
    EXPECT_EQ(container_load_classes("model_refused", 1, wanted), 0u);
}

TEST_F(Containers, ExternalReferencesDropManagedNodes) {
    const entity_tag holder = make(a, 5);
    const entity_tag target = make(a, 5);
    const attribute_key managed =
        KEY_MANAGED_BIT | attribute_key_make_reference(30, 0, INVERSE_MODE_COUNTED);
    const std::int32_t one = 1;
    const attribute_key none = 0;
    attr_append_refs(&holder, &managed, &none, &one, &target, &scratch_row);
    ASSERT_EQ(attr_value_count(&holder, &managed), 1);
    container_drop_external_refs(a.tag, 1);
    EXPECT_EQ(attr_value_count(&holder, &managed), 0);
    EXPECT_EQ(ring(a, 5), (std::vector<entity_tag>{holder, target}));
}

TEST_F(Containers, KernelReferencesNeedAContainerAndABody) {
    EXPECT_EQ(raised([] { container_clear_kernel_refs(0, 5); }), CONTAINER_MISSING);
    EXPECT_EQ(raised([&] { container_clear_kernel_refs(a.tag, 0); }), 0);
    // A body whose kernel entities no entity stands for: nothing to clear.
    EXPECT_EQ(raised([&] { container_clear_kernel_refs(a.tag, kernel_testing::sheet_body()); }), 0);
    // A tag that names no kernel body is the kernel's error.
    EXPECT_EQ(raised([&] { container_clear_kernel_refs(a.tag, 424242); }),
              KERNEL_ERROR_FACILITY + KERNEL_BAD_TAG);
}
