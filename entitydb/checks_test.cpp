// Consistency checks of the entity store, run through the object store: containers built through
// the public routines give no finding; each fault planted in a small container (a ring member of
// the wrong type, a broken ring link, a ring that never returns to its head, a missing back
// reference, a target named twice but listed back once, a held target, a reference into another
// container, managed references against their attachments, property values out of range or
// disagreeing with their references) gives its findings with its severity; the schema check only
// writes log lines.
#include "entitydb/checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "archive/archive_test_support.h"
#include "entitydb/attachments.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/defaults.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/init.h"
#include "entitydb/refs.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "services/kernel/kernel.h"
#include "entitydb/schema.h"
#include "startup/startup.h"
#include "testsupport/capture.h"

using namespace entitydb_test;

namespace {

// LINK and LINK_BACK are the two sides of attribute 50. Calls pass them together, so that the
// holder gets the reference and each target lists the holder under the other side.
constexpr attribute_key LINK = attribute_key_make_reference(50, 0, INVERSE_MODE_FORWARD);
constexpr attribute_key LINK_BACK = attribute_key_make_reference(50, 0, INVERSE_MODE_INVERSE);
// Reference kind 1: its targets may not be held open.
constexpr attribute_key WATCHED = attribute_key_make_reference(51, 1, INVERSE_MODE_FORWARD);
constexpr attribute_key WATCHED_BACK = attribute_key_make_reference(51, 1, INVERSE_MODE_INVERSE);
// A counted reference is linked with NONE as its back key, so there is no list of back references
// to compare it with.
constexpr attribute_key COUNTED = attribute_key_make_reference(52, 0, INVERSE_MODE_COUNTED);
// Managed references carry object handles in place of entity tags, so the tests fill them through
// object_to_handle. Inverse mode 0 here is the uncounted form, which goes with one attachment.
constexpr attribute_key MANAGED = KEY_MANAGED_BIT | attribute_key_make_reference(53, 0, 0);
constexpr attribute_key MANAGED_COUNTED =
    KEY_MANAGED_BIT | attribute_key_make_reference(54, 0, INVERSE_MODE_COUNTED);
constexpr attribute_key NUMBERS = attribute_key_make_plain(55, 1, VALUE_TYPE_INT32);
// Back key for links that have no other side.
constexpr attribute_key NONE = 0;

constexpr std::int32_t PLAIN_TYPE = 4;
constexpr std::int32_t PROPERTY_TYPE = 6;  // records with property values
// Differs from PROPERTY_TYPE by the flag 0x40 given in SetUp. The faults around bit 5 use the two
// types to tell an allowed bit from a forbidden one.
constexpr std::int32_t GROUPED_TYPE = 8;   // property records that may carry bit 5
constexpr std::int32_t SCHEMA_TYPE = 60;

// Appends all targets in one call, with the count taken from the vector. A tag may occur more than
// once: {second, fourth, second} is passed on as three references, two of them to the same target.
void link(entity_tag from, attribute_key key, attribute_key back, std::vector<entity_tag> to) {
    const auto n = static_cast<std::int32_t>(to.size());
    std::int32_t row = 0;
    attr_append_refs(&from, &key, &back, &n, to.data(), &row);
}

struct CheckRun {
    std::int32_t worst;
    std::vector<std::string> findings;
    // Includes the container record itself, so a container with 320 entities gives 321.
    std::int32_t checked;  // objects the store ran a check on
};
// Goes through store_check_run rather than one check function, so every check registered for the
// container and its entities contributes. The answer is the worst severity; the findings are
// copied out before the local report ends.
CheckRun check(const Model& in) {
    check_report report;
    const std::int32_t worst = store_check_run(in.record, &report);
    return {worst, report.findings, report.objects_checked};
}
// Ends each finding with a line break. This serves the failure messages and also lets a test
// search all findings for a text with one find.
std::string joined(const std::vector<std::string>& findings) {
    std::string all;
    for (const std::string& finding : findings) all += finding + "\n";
    return all;
}

class Checks : public testing::Test {
protected:
    void SetUp() override {
        mem_messages_register();
        library_init_all();
        // Without the property class flag the two types would not be set up as records with
        // property values. The extra 0x40 on GROUPED_TYPE is what permits bit 5 of the property
        // word.
        entity_type_flag_word_set(PROPERTY_TYPE, TYPE_FLAG_PROPERTY_CLASS);
        entity_type_flag_word_set(GROUPED_TYPE, TYPE_FLAG_PROPERTY_CLASS | 0x40);
    }
};

TEST_F(Checks, ContainersBuiltThroughThePublicRoutinesGiveNoFinding) {
    const Model a = model("checks_clean_a");
    const Model b = model("checks_clean_b");
    store_open_container_set(a.tag);
    const entity_tag first = make(a, PLAIN_TYPE), second = make(a, PLAIN_TYPE);
    const entity_tag third = make(a, PROPERTY_TYPE), fourth = make(a, PROPERTY_TYPE);
    link(first, LINK, LINK_BACK, {second});
    // The check compares counts per target, so `second` must list `third` twice here, while its
    // back reference from `first` is counted apart.
    link(third, LINK, LINK_BACK, {second, fourth, second});  // one target twice
    // Kind 1 is accepted because `first` is not held open; the planted faults show the same link
    // with a held target.
    link(fourth, WATCHED, WATCHED_BACK, {first});
    link(second, COUNTED, NONE, {first});
    const std::int32_t one = 1, value = 7;
    std::int32_t row = 0;
    attr_append_ints(&first, &NUMBERS, &one, &value, &row);
    // Managed references name objects of the store that are no entities.
    const class_id held_class = class_define("checks_held", CLASS_NONE, 1);
    const std::uint32_t held = object_to_handle(object_create(held_class));
    // Linking under MANAGED also attaches `first` to the object, and MANAGED_COUNTED leaves
    // `second` unattached. One object can therefore serve both forms, since attachments are judged
    // per entity.
    link(first, MANAGED, NONE, {held});
    link(second, MANAGED_COUNTED, NONE, {held});
    const entity_tag in_b = make(b, PLAIN_TYPE);
    link(in_b, LINK, LINK_BACK, {make(b, PLAIN_TYPE), make(b, PLAIN_TYPE)});
    for (const Model* in : {&a, &b}) {
        const CheckRun run = check(*in);
        EXPECT_EQ(run.worst, CHECK_NOTHING) << joined(run.findings);
        EXPECT_TRUE(run.findings.empty()) << joined(run.findings);
    }
    // The run over the whole session must be as silent as the runs over the single containers.
    check_report report;
    EXPECT_EQ(store_check_session(&report), 0) << joined(report.findings);
}

// Compound entities stand for kernel objects, so the model's class-70 entities are those of real
// kernel boxes (a group with a member per face and edge), saved with the model's kernel data and
// joined again to the bodies the kernel reads back: bare class-70 records without kernel objects
// are findings of the compound checks that every store check runs. A model with kernel data
// also holds the four definitions its drawing session is set up from.
std::vector<entity_tag> compound_boxes(std::uint32_t model, std::int32_t count) {
    std::vector<entity_tag> compounds;
    std::vector<std::int32_t> bodies;
    for (std::int32_t k = 0; k < count; ++k) {
        // The boxes stand 10 apart along the first axis and are at most 3 long, so they don't
        // touch and each gives its own body.
        const double corner[3] = {10.0 * k, 0.0, 0.0}, size[3] = {1.0, 2.0, 3.0};
        std::int32_t body = 0;
        EXPECT_EQ(kernel_block_make(corner, size, &body), KERNEL_OK);
        bodies.push_back(body);
        entity_tag group = 0;
        class70_group_from_body(body, &group);
        std::int32_t members = 0;
        entity_tag* tags = nullptr;
        // With the group included, a box gives 1 group + 6 faces + 12 edges = 19 entities.
        class70_group_members_get(group, /*include_group=*/1, &members, &tags);
        compounds.insert(compounds.end(), tags, tags + members);
        // The member array belongs to the caller; its tags are copied into `compounds` first.
        mem_free(tags);
    }
    const std::int32_t tags_kind = KERNEL_LIST_TAGS, at_end = 0;
    std::int32_t list = 0, error = 0;
    kernel_list_create(&tags_kind, &list, &error);
    kernel_list_tags_add(&list, &at_end, &count, bodies.data(), &error);
    EXPECT_EQ(error, 0);
    // The bodies have to be in the model's kernel data before the model is saved, or the restored
    // class-70 entities would have no bodies to be joined to.
    kernel_model_data_set(model, list);
    entity_tag definition = 0;
    const std::int32_t definition_class = 52, definition_class_4 = 51, no_subtype = 0;
    // Three definitions here and one below make the 4 that the caller adds to its expected entity
    // count. No container is passed to the create call, so the caller must have selected the model
    // beforehand.
    for (std::int32_t subtype = 1; subtype <= 3; ++subtype)
        entity_create_in_context(&definition_class, &subtype, &definition);
    entity_create_in_context(&definition_class_4, &no_subtype, &definition);
    return compounds;
}

TEST_F(Checks, ModelSavedAndReadBackGivesNoFinding) {
    archive_testing::model_files_test_start();
    // The store of working sets outlives a single test, so it is created only when none is there
    // yet.
    if (working_sets_store() == nullptr) working_sets_create();
    constexpr std::int32_t LISTED_TYPE = 9;
    entity_type_flag_word_set(LISTED_TYPE, TYPE_FLAG_LISTED);
    const testsupport::TempDir dir("checks.");
    const Model a = model(dir.file("checks_saved.mdl").c_str());
    // Both the open container and the current container are set to `a` before compound_boxes runs,
    // because the creation calls in there name no container for their entities.
    store_open_container_set(a.tag);
    set_current_container_raw(a.id);
    const std::vector<entity_tag> compounds = compound_boxes(a.id, 4);  // 4 x 19 entities
    const std::int32_t types[] = {PLAIN_TYPE, PROPERTY_TYPE, LISTED_TYPE, 70, GROUPED_TYPE};
    std::vector<entity_tag> tags;
    std::size_t next_compound = 0;
    // The types take turns, so 300 / 5 = 60 entities come from `compounds` and 240 from make. The
    // 4 boxes supply 76 compounds; `at` would throw if they ran short. The 16 left over stay in
    // the model without links.
    for (std::int32_t number = 0; number < 300; ++number) {
        const std::int32_t type = types[number % 5];
        const entity_tag tag = type == 70 ? compounds.at(next_compound++) : make(a, type);
        std::int32_t row = 0;
        const std::int32_t one = 1;
        attr_append_ints(&tag, &NUMBERS, &one, &number, &row);
        // Links each entity to its predecessor and to the first one. For number 1 both are the
        // same entity, so a target named twice is saved and restored too. The tag is pushed only
        // afterwards, which keeps an entity from naming itself.
        if (!tags.empty()) link(tag, LINK, LINK_BACK, {tags.back(), tags.front()});
        // Numbers 6, 13, 20 and so on add counted references to the first entity, so one target
        // gathers many of them.
        if (number % 7 == 6) link(tag, COUNTED, NONE, {tags.front()});
        tags.push_back(tag);
    }
    archive_result_list list = {};
    const std::uint32_t copy_id =
        archive_testing::saved_copy_restored(a.id, dir, RESTORE_FULL, &list);
    // Stops here on a failed restore, since the lookups below need a valid id; the message shows
    // the first code from the result list.
    ASSERT_NE(copy_id, 0u) << archive_result_first_code(&list);
    archive_result_clear(&list);
    persistent_object* copy_record = container_object_of_id(copy_id);
    // Wraps the restored container like a built one, so that the same check helper runs on both.
    const Model copy = {copy_id, container_tag_checked(copy_record), copy_record};
    // 240 made entities + 76 compounds + 4 definitions = 320. Requiring this count of the copy as
    // well shows that no entity got lost on the way, which an absence of findings alone would not.
    const auto entities = static_cast<std::int32_t>(240 + compounds.size() + 4);
    for (const Model* in : {&a, &copy}) {
        const CheckRun run = check(*in);
        EXPECT_EQ(run.worst, CHECK_NOTHING) << joined(run.findings);
        EXPECT_TRUE(run.findings.empty()) << joined(run.findings);
        EXPECT_EQ(run.checked, entities + 1);  // every entity and the record
    }
}

// ---- Planted faults -----------------------------------------------------------------------------

struct Planted {
    const char* fault;
    // Receives a new, empty container and damages it through raw setters or raw deletes where the
    // public routines would keep both sides in step.
    std::function<void(const Model&)> plant;
    std::int32_t worst;
    // The exact number, not a minimum: one fault may be seen from both of its ends and then counts
    // twice.
    std::size_t findings;
    const char* text;  // found in one of the findings
};

// Entities of one type in a new container share one bucket ring. The braces fix the order of
// creation, so index 0 is made first.
std::vector<entity_tag> ring_of_three(const Model& in, std::int32_t type) {
    return {make(in, type), make(in, type), make(in, type)};
}

// The list is built on the first call and kept, so the returned reference stays valid. The cases
// are independent of each other because each one gets its own container.
const std::vector<Planted>& planted_faults() {
    static const std::vector<Planted> cases = {
        {"a ring head of the wrong type",
         [](const Model& in) {
             // The entity enters bucket 7 when it is made. Changing the type in its record
             // afterwards doesn't move it, so the bucket and the type disagree.
             const entity_tag head = make(in, 7);
             entity_record_type_set(record_of(head), 5);
         },
         CHECK_ERROR, 1, "of type 5 stands in bucket 7"},
        {"a previous link that does not lead back",
         [](const Model& in) {
             const std::vector<entity_tag> ring = ring_of_three(in, PLAIN_TYPE);
             // Only the previous link changes; the next links still close the ring. The
             // disagreement shows twice: ring[0] leads on to ring[1], which no longer points back,
             // and ring[1] points back to ring[2], which doesn't lead on to it.
             entity_record_ring_previous_set(record_of(ring[1]), record_of(ring[2]));
         },
         CHECK_ERROR, 2, "does not lead back"},
        {"a ring that never returns to its head",
         [](const Model& in) {
             const std::vector<entity_tag> ring = ring_of_three(in, PLAIN_TYPE);
             // Walking by next now gives 0, 1, 2, 1, 2 and so on without reaching the head again.
             // A walk that waited for the head alone would not end, hence the limit by live
             // objects.
             entity_record_ring_next_set(record_of(ring[2]), record_of(ring[1]));
         },
         CHECK_ERROR, 3, "the ring of bucket 4 of container"},
        {"a ring that leads to an object that is no entity",
         [](const Model& in) {
             const std::vector<entity_tag> ring = ring_of_three(in, PLAIN_TYPE);
             // The container record is a valid object, so a test for a live object is not enough;
             // the walk must also see that it is no entity before it reads ring links from it.
             entity_record_ring_next_set(record_of(ring[1]), in.record);
         },
         CHECK_ERROR, 3, "which is no entity"},
        {"a reference to an object that is no entity",
         [](const Model& in) {
             const entity_tag holder = make(in, PLAIN_TYPE), target = make(in, PLAIN_TYPE);
             link(holder, LINK, LINK_BACK, {target});
             persistent_object* node = entity_record_first_node(record_of(holder));
             // The holder has just this one attribute, so its first node is the LINK node.
             // Overwriting the value leaves the target's back reference in place, naming a holder
             // that no longer refers to it, which accounts for the second finding.
             attribute_node_value_set(node, object_id(in.record));
         },
         CHECK_ERROR, 2, "which is no entity"},
        {"a forward reference whose target lacks the back reference",
         [](const Model& in) {
             const entity_tag target = make(in, PLAIN_TYPE);
             const entity_tag kept = make(in, PLAIN_TYPE), lost = make(in, PLAIN_TYPE);
             // `lost` is linked first so that its back reference is row 1 of the target. The link
             // from `kept` stays whole and must not be reported.
             link(lost, LINK, LINK_BACK, {target});
             link(kept, LINK, LINK_BACK, {target});
             attr_delete_rows_raw(target, LINK_BACK, 1, 1);  // the entry naming `lost`
         },
         CHECK_ERROR, 1, "0 back references"},
        {"a target named twice and listed back once",
         [](const Model& in) {
             const entity_tag holder = make(in, PLAIN_TYPE), target = make(in, PLAIN_TYPE);
             link(holder, LINK, LINK_BACK, {target, target});
             // Rows count from 1, so this removes the second of two entries. The holder then
             // expects 2 back references and finds 1, and the target's one entry stands against 2
             // references, giving one finding from each end.
             attr_delete_rows_raw(target, LINK_BACK, 2, 1);
         },
         CHECK_ERROR, 2, "refers to it 2 times"},
        {"a held target under a watched kind",
         [](const Model& in) {
             const entity_tag holder = make(in, PLAIN_TYPE), target = make(in, PLAIN_TYPE);
             link(holder, WATCHED, WATCHED_BACK, {target});
             persistent_object* held = record_of(target);
             // The held bit is added to the status so that the other bits keep their values. It is
             // set after linking, so the reference exists before its target becomes held.
             entity_record_status_set(held, entity_record_status(held) | ENTITY_STATUS_HELD);
         },
         CHECK_ERROR, 1, "which is held open"},
        {"a held target named by an entity held itself",
         [](const Model& in) {
             const entity_tag holder = make(in, PLAIN_TYPE), target = make(in, PLAIN_TYPE);
             link(holder, WATCHED, WATCHED_BACK, {target});
             // The same reference as in the case before, but with both ends held: a held entity
             // may name a held target under a watched kind.
             for (entity_tag tag : {holder, target}) {
                 persistent_object* held = record_of(tag);
                 entity_record_status_set(held, entity_record_status(held) | ENTITY_STATUS_HELD);
             }
         },
         CHECK_NOTHING, 0, ""},
        {"a reference into another container",
         [](const Model& in) {
             // The counter lives on between calls, so the second container gets a new name even
             // when the case runs again in the same process.
             static std::int32_t made = 0;
             const Model other = model(("checks_other_" + std::to_string(++made)).c_str());
             // The switch is on for this one link only. It is state of the store, not of the
             // container, so it has to return to 0 before the next case links anything.
             ref_same_store_skip_set(1);
             link(make(in, PLAIN_TYPE), LINK, LINK_BACK, {make(other, PLAIN_TYPE)});
             ref_same_store_skip_set(0);
         },
         CHECK_ERROR, 1, "of another container"},
        {"a managed reference without a handle",
         [](const Model& in) { link(make(in, PLAIN_TYPE), MANAGED, NONE, {0}); }, CHECK_ERROR, 1,
         "holds no handle"},
        {"a managed reference whose attachment was lost",
         [](const Model& in) {
             const entity_tag holder = make(in, PLAIN_TYPE);
             const std::uint32_t held =
                 object_to_handle(object_create(class_by_name("checks_held")));
             link(holder, MANAGED, NONE, {held});
             // Takes away the attachment that the link made and leaves the reference, so the check
             // finds 0 where an uncounted reference needs 1.
             attachment_remove(holder, held);
         },
         CHECK_ERROR, 1, "with 0 attachments"},
        {"a counted managed reference with an attachment",
         [](const Model& in) {
             const entity_tag holder = make(in, PLAIN_TYPE);
             const std::uint32_t held =
                 object_to_handle(object_create(class_by_name("checks_held")));
             link(holder, MANAGED_COUNTED, NONE, {held});
             // A counted managed reference goes without an attachment, so adding one by hand is
             // the fault here.
             attachment_add(holder, held);
         },
         CHECK_ERROR, 1, "with 1 attachments"},
        {"an attachment of the store's own segment on an entity",
         [](const Model& in) {
             const entity_tag holder = make(in, PLAIN_TYPE), other = make(in, PLAIN_TYPE);
             // Both tags are entities of this store and hence in segment 0, where an entity's
             // attachments may not come from.
             attachment_add(other, holder);
         },
         CHECK_ERROR, 1, "of its own segment"},
        {"a negative second value",
         [](const Model& in) {
             // Index 1 is the second value. Its magnitude 3 is in range, so the sign is the only
             // finding.
             entity_record_property_value_set(record_of(make(in, PROPERTY_TYPE)), 1, -3);
         },
         CHECK_ERROR, 1, "negative second value -3"},
        {"a first value above 15",
         [](const Model& in) {
             // 16 is the smallest value outside the range, which pins the limit at 15.
             entity_record_property_value_set(record_of(make(in, PROPERTY_TYPE)), 0, 16);
         },
         CHECK_ERROR, 1, "first value 16 above 15"},
        {"bit 5 without back references of attribute 12",
         [](const Model& in) {
             // 32 is bit 5 alone (1 << 5). The type allows the bit, so the lack of a back
             // reference of attribute 12 is the only thing wrong.
             entity_record_property_word_set(record_of(make(in, GROUPED_TYPE)), 32);
         },
         CHECK_ERROR, 1, "bit 5 set with 0 back references"},
        {"bit 5 on a type that does not allow it",
         [](const Model& in) {
             const entity_tag member = make(in, PROPERTY_TYPE), group = make(in, PROPERTY_TYPE);
             // The table holds two keys per attribute, the forward one at 2 x number: attribute 12
             // has 24 and 25, attribute 399 has 798 and 799. With the group's reference in place
             // the bit has its back reference, and only the type's missing flag is left to report.
             link(group, attribute_key_pairs()[24], attribute_key_pairs()[25], {member});
             entity_record_property_word_set(record_of(member), 32);
         },
         CHECK_ERROR, 1, "which its type does not allow"},
        {"two references of attribute 399 beside the back reference",
         [](const Model& in) {
             const entity_tag member = make(in, GROUPED_TYPE), group = make(in, GROUPED_TYPE);
             link(group, attribute_key_pairs()[24], attribute_key_pairs()[25], {member});
             // One of the two references does name the group, so the finding is about their
             // number. Bit 5 itself is in order here, which is why the severity stays minor.
             link(member, attribute_key_pairs()[798], attribute_key_pairs()[799],
                  {group, make(in, GROUPED_TYPE)});
             entity_record_property_word_set(record_of(member), 32);
         },
         CHECK_MINOR, 1, "references"},
        {"the reference of attribute 399 names another entity than the back reference",
         [](const Model& in) {
             const entity_tag member = make(in, GROUPED_TYPE), group = make(in, GROUPED_TYPE);
             link(group, attribute_key_pairs()[24], attribute_key_pairs()[25], {member});
             // A single reference, as it should be, but to a third entity, while the back
             // reference of attribute 12 names `group`.
             link(member, attribute_key_pairs()[798], attribute_key_pairs()[799],
                  {make(in, GROUPED_TYPE)});
             entity_record_property_word_set(record_of(member), 32);
         },
         CHECK_MINOR, 1, "but is referred to by"},
        {"the reference of attribute 399 names the entity of the back reference",
         [](const Model& in) {
             const entity_tag member = make(in, GROUPED_TYPE), group = make(in, GROUPED_TYPE);
             link(group, attribute_key_pairs()[24], attribute_key_pairs()[25], {member});
             // The agreeing counterpart of the two cases above: one reference, and it names the
             // entity that refers to the member.
             link(member, attribute_key_pairs()[798], attribute_key_pairs()[799], {group});
             entity_record_property_word_set(record_of(member), 32);
         },
         CHECK_NOTHING, 0, ""},
    };
    return cases;
}

TEST_F(Checks, EachPlantedFaultIsFoundWithItsSeverity) {
    // The managed cases look this class up by name, so it must exist before the first of them
    // runs.
    class_define("checks_held", CLASS_NONE, 1);
    std::int32_t made = 0;
    for (const Planted& c : planted_faults()) {
        // A separate container per case keeps the damage of earlier cases out of the exact counts
        // below.
        const Model in = model(("checks_planted_" + std::to_string(++made)).c_str());
        store_open_container_set(in.tag);
        c.plant(in);
        const CheckRun run = check(in);
        EXPECT_EQ(run.worst, c.worst) << c.fault << "\n" << joined(run.findings);
        EXPECT_EQ(run.findings.size(), c.findings) << c.fault << "\n" << joined(run.findings);
        // The cases without findings have an empty text, for which there is nothing to search.
        if (c.findings > 0) {
            EXPECT_NE(joined(run.findings).find(c.text), std::string::npos) << c.fault << "\n"
                                                                            << joined(run.findings);
        }
    }
}

TEST_F(Checks, SecondValueBelowZeroIsTakenByItsMagnitude) {
    // -300 is a finding twice: below 0, and 300 beyond the range; -3 only once.
    const Model in = model("checks_magnitude");
    const entity_tag small = make(in, PROPERTY_TYPE), large = make(in, PROPERTY_TYPE);
    entity_record_property_value_set(record_of(small), 1, -3);
    entity_record_property_value_set(record_of(large), 1, -300);
    // One report serves both calls and findings add up in it: 1 for `small`, then 2 more for
    // `large`, hence 3 at the end.
    check_report report;
    EXPECT_EQ(entity_property_check(record_of(small), &report), CHECK_ERROR);
    EXPECT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(entity_property_check(record_of(large), &report), CHECK_ERROR);
    EXPECT_EQ(report.findings.size(), 3u);
}

TEST_F(Checks, EntityLabelsNameTypesClassesAndMissingObjects) {
    const Model in = model("checks_labels");
    const entity_tag entity = make(in, PLAIN_TYPE);
    // The label must be the type table's own text for the type, so the expected value is taken
    // from there and not written out.
    EXPECT_STREQ(entity_label(entity), handler_chain_lookup(PLAIN_TYPE, 0));
    EXPECT_STREQ(entity_label(in.tag), "container_object");
    EXPECT_STREQ(entity_label(0), "(no entity)");
    // Tag 0 and a tag without a valid object get different texts, so a finding tells an empty
    // reference from a dangling one.
    EXPECT_STREQ(entity_label(123456), "(no valid object)");
}

// ---- Schema -------------------------------------------------------------------------------------

constexpr schema_count_range ONE[] = {{1, 1}};
// The lower bound 0 makes the attribute optional; ONE starts at 1 and so makes its attribute
// required.
constexpr schema_count_range UP_TO_TWO[] = {{0, 2}};
// The lowest 32-bit value is written as a difference because 2147483648 does not fit an int, and
// the minus sign would apply only after the literal is read.
constexpr schema_subtype_range ANY_SUBTYPE[] = {{-2147483647 - 1, 2147483647}};
constexpr schema_target_kind PLAIN_TARGETS[] = {{PLAIN_TYPE, 1, ANY_SUBTYPE}};
constexpr schema_descriptor SCHEMA_DESCRIPTORS[] = {
    {ONE, NUMBERS, 1, 0, nullptr, 0, 0},           // required, one value
    {UP_TO_TWO, LINK, 1, 1, PLAIN_TARGETS, 0, 0},  // up to two plain entities
};
// The 2 must equal the number of entries in SCHEMA_DESCRIPTORS, as the pointer carries no length.
// The record has static storage, so the address given at registration stays valid.
constexpr schema_record SCHEMA = {"schema test", 2, SCHEMA_DESCRIPTORS, nullptr};

struct SchemaCase {
    const char* entity;
    std::function<void(const Model&, entity_tag)> build;
    // Line breaks written to the log during the check, not findings.
    std::size_t lines;
    const char* text;
};

// Counts occurrences, so "\n" gives the number of finished lines: "a\nb\n" counts 2, and a last
// line without its break is not counted.
std::size_t lines_with(const std::string& text, const char* word) {
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

TEST_F(Checks, SchemaMismatchesGiveLogLinesOnlyAndTheCheckAnswersNothing) {
    entity_schema_register(SCHEMA_TYPE, 0, 9, &SCHEMA);
    const std::int32_t one = 1, two = 2, values[2] = {1, 2};
    // The builders capture the local counts and values by reference, so unlike planted_faults this
    // list can't be static.
    const std::vector<SchemaCase> cases = {
        {"a matching entity",
         [&](const Model& in, entity_tag e) {
             std::int32_t row = 0;
             attr_append_ints(&e, &NUMBERS, &one, values, &row);
             link(e, LINK, LINK_BACK, {make(in, PLAIN_TYPE)});
         },
         0, ""},
        {"a required attribute missing", [&](const Model&, entity_tag) {}, 1,
         "lacks the required attribute"},
        {"too many values",
         [&](const Model&, entity_tag e) {
             std::int32_t row = 0;
             attr_append_ints(&e, &NUMBERS, &two, values, &row);
         },
         1, "2 values"},
        {"a target of another kind",
         [&](const Model& in, entity_tag e) {
             std::int32_t row = 0;
             attr_append_ints(&e, &NUMBERS, &one, values, &row);
             // Type 6 is not among PLAIN_TARGETS. The required NUMBERS value is set first so that
             // the target is the only mismatch.
             link(e, LINK, LINK_BACK, {make(in, PROPERTY_TYPE)});
         },
         1, "of type 6"},
        {"an attribute no schema names",
         [&](const Model&, entity_tag e) {
             std::int32_t row = 0;
             attr_append_ints(&e, &NUMBERS, &one, values, &row);
             // The entity names itself, which spares a second one. Attribute 52 has no descriptor
             // in SCHEMA, and that alone is reported.
             link(e, COUNTED, NONE, {e});
         },
         1, "which no schema names"},
    };
    std::int32_t made = 0;
    for (const SchemaCase& c : cases) {
        const Model in = model(("checks_schema_" + std::to_string(++made)).c_str());
        const entity_tag e = make(in, SCHEMA_TYPE, 3);
        // Entity and attributes are built before the log is redirected, so only lines from the
        // check itself are counted.
        c.build(in, e);
        FILE* log = std::tmpfile();
        FILE* previous = message_stream();
        message_stream_set(log);
        check_report report;
        const std::int32_t answer = entity_schema_check(record_of(e), &report);
        // The earlier stream is put back before the temporary one is read and closed; otherwise
        // later messages would go to a closed file.
        message_stream_set(previous);
        const std::string text = testsupport::stream_text(log);
        std::fclose(log);
        EXPECT_EQ(answer, 0) << c.entity;
        EXPECT_TRUE(report.findings.empty()) << c.entity;
        EXPECT_EQ(lines_with(text, "\n"), c.lines) << c.entity << "\n" << text;
        // For the matching entity the text is empty, which find reports at position 0, so the line
        // count of 0 is what decides that case.
        EXPECT_NE(text.find(c.text), std::string::npos) << c.entity << "\n" << text;
    }
    // A kind without schema gets one line naming it; type 34 is never looked at.
    const Model in = model("checks_schema_none");
    // Neither kind has a schema here. Type 34 staying silent shows that it is skipped before the
    // lookup that would log a missing schema.
    for (const auto& [type, lines] : {std::pair{PLAIN_TYPE, 1u}, std::pair{34, 0u}}) {
        FILE* log = std::tmpfile();
        FILE* previous = message_stream();
        message_stream_set(log);
        check_report report;
        EXPECT_EQ(entity_schema_check(record_of(make(in, type)), &report), 0);
        message_stream_set(previous);
        EXPECT_EQ(lines_with(testsupport::stream_text(log), "\n"), lines) << type;
        std::fclose(log);
    }
}

// ---- Registration -------------------------------------------------------------------------------

std::int32_t type_handler_minor(entity_tag, check_report* report, void*) {
    // Recording the finding and answering the severity are separate steps; the store takes the
    // worst severity from the answers.
    check_report_finding(report, "a handler of the type found something");
    return CHECK_MINOR;
}

TEST_F(Checks, PerTypeHandlersRunWithTheStoresCheckOfTheirEntities) {
    // Registered for type 9 with subtype 1 as both ends of the range. The entity of subtype 0
    // therefore runs without the handler and the check stays silent until one of subtype 1 is
    // added.
    type_check_handler_add(9, 1, 1, type_handler_minor, nullptr);
    const Model in = model("checks_handlers");
    make(in, 9, 0);
    EXPECT_EQ(check(in).worst, CHECK_NOTHING);
    make(in, 9, 1);
    const CheckRun run = check(in);
    EXPECT_EQ(run.worst, CHECK_MINOR);
    // Comparing the whole list shows that the handler ran once, for the one entity in its range.
    EXPECT_EQ(run.findings, std::vector<std::string>{"a handler of the type found something"});
}

}  // namespace
