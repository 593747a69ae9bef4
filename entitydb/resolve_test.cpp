// Handle resolution and entity status: the resolvers' answers for tag 0, plain entities,
// occurrence proxies and missing objects; writing marks the container and takes the barrier; the
// two holds and their states; status and type read through proxies; containers and segments of
// objects. The stubs of a saved model restored in part: loaded with their model once, on first
// use, or through the class restore of their model; reported when their model cannot be restored.
#include "entitydb/resolve.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_test_support.h"
#include "archive/referenced.h"
#include "entitydb/containers.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/handles.h"
#include "entitydb/kinds.h"
#include "entitydb/names.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "archive/archive_testing.h"
#include "occurrence/occurrence_testing.h"

using entitydb_test::raised;

namespace {

class Resolution : public testing::Test {
protected:
    void SetUp() override {
        handle_tables_init();
        entity_stub_classes_init();
        owner = name_object_create(0, "model");
        entity_handles_connect(owner);
        root = object_create(entity_record_class());
        container = container_create("model", root);
        occurrence_class_bind(occurrence_role::light_proxy,
                              class_define("test_proxy_a", entity_record_class(), 0));
        occurrence_class_bind(occurrence_role::full_proxy,
                              class_define("test_proxy_b", entity_record_class(), 0));
    }

    // A complete entity of the class in the container, with its own tag.
    entity_tag entity(class_id cls = CLASS_NONE, std::int16_t type = 5, std::uint16_t status = 3) {
        persistent_object* record = object_create(cls == CLASS_NONE ? entity_record_class() : cls);
        object_owner_set(record, root);
        const entity_tag tag = object_handle_peek(record);
        entity_record_tag_set(record, tag);
        entity_record_type_set(record, type);
        entity_record_subtype_set(record, static_cast<std::int16_t>(type + 100));
        entity_record_status_set(record, status);
        return tag;
    }
    // A proxy whose target word names the target (0: none).
    entity_tag proxy(class_id cls, entity_tag target) {
        const entity_tag tag = entity(cls, 0, ENTITY_STATE_COMPLETE);
        entity_record_tag_set(handle_to_object(tag), target);
        return tag;
    }
    // A handle whose entry holds a stub for an object of the class, which nothing here loads.
    entity_tag stub(class_id stood_for) {
        const entity_tag tag = handle_alloc_object(0, owner, 77, 0, nullptr);
        handle_object_set(tag, stub_create(stood_for, container, tag));
        return tag;
    }

    name_object* owner = nullptr;
    persistent_object* root = nullptr;
    std::uint32_t container = 0;
};

using Resolver = persistent_object* (*)(entity_tag, std::uint8_t);

TEST_F(Resolution, ResolverTable) {
    const entity_tag plain = entity();
    const entity_tag occurrence = proxy(light_proxy_class(), plain);
    const entity_tag missing = handle_alloc_object(0, owner, 9, 0, nullptr);
    enum Answer { NONE, SAME, COPY };
    struct Case {
        const char* name;
        Resolver resolver;
        entity_tag tag;
        std::uint8_t read_only;
        message_code code;  // 0: no report, then the answer
        Answer answer;
    };
    const Case cases[] = {
        {"checked, tag 0", handle_object_checked, 0, 1, 0, NONE},
        {"plain checked, tag 0", handle_object_plain_checked, 0, 0, 0, NONE},
        {"unshared checked, tag 0", handle_object_unshared_checked, 0, 0, 0, NONE},
        {"object, tag 0", handle_object, 0, 1, ENTITY_TAG_ZERO, NONE},
        {"plain, tag 0", handle_object_plain, 0, 1, ENTITY_TAG_ZERO, NONE},
        {"unshared, tag 0", handle_object_unshared, 0, 0, ENTITY_TAG_ZERO, NONE},
        {"checked, no object", handle_object_checked, missing, 1, ENTITY_TAG_WITHOUT_OBJECT, NONE},
        {"beyond the pages", handle_object_checked, 64 * 5000, 1, ENTITY_TAG_WITHOUT_OBJECT, NONE},
        {"object, entity for writing", handle_object, plain, 0, 0, SAME},
        {"plain, entity read-only", handle_object_plain, plain, 1, 0, SAME},
        {"unshared, entity", handle_object_unshared, plain, 0, 0, SAME},
        {"proxy read", handle_object, occurrence, 1, 0, SAME},
        {"proxy read, checked", handle_object_checked, occurrence, 1, 0, SAME},
        {"proxy written", handle_object, occurrence, 0, ENTITY_PROXY_WRITE, NONE},
        {"proxy written, checked", handle_object_checked, occurrence, 0, ENTITY_PROXY_WRITE, NONE},
        {"plain proxy read", handle_object_plain, occurrence, 1, ENTITY_PROXY_WRITE, NONE},
        {"plain proxy checked", handle_object_plain_checked, occurrence, 1, ENTITY_PROXY_WRITE,
         NONE},
        {"unshared proxy", handle_object_unshared, occurrence, 0, 0, COPY},
        {"unshared proxy, checked", handle_object_unshared_checked, occurrence, 0, 0, COPY},
        {"unshared read-only", handle_object_unshared, plain, 1, ENTITY_UNSHARED_READ_ONLY, NONE},
        {"unshared read-only, tag 0", handle_object_unshared_checked, 0, 1,
         ENTITY_UNSHARED_READ_ONLY, NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        persistent_object* answer = reinterpret_cast<persistent_object*>(1);
        EXPECT_EQ(raised([&] { answer = c.resolver(c.tag, c.read_only); }), c.code);
        if (c.code != 0) continue;
        persistent_object* const entry = handle_to_object(c.tag);
        switch (c.answer) {
            case NONE:
                EXPECT_EQ(answer, nullptr);
                break;
            case SAME:
                EXPECT_EQ(answer, entry);
                break;
            case COPY:
                // A private copy of the proxy: another object of the proxy's class with the same
                // target, the shared proxy left as it was.
                ASSERT_NE(answer, nullptr);
                EXPECT_NE(answer, entry);
                EXPECT_EQ(answer->class_id, light_proxy_class());
                EXPECT_EQ(entity_record_tag(answer), plain);
                EXPECT_EQ(entity_record_tag(entry), plain);
                break;
        }
    }
}

TEST_F(Resolution, WritingMarksTheContainerAndTakesTheBarrier) {
    const entity_tag tag = entity();
    persistent_object* record = handle_to_object(tag);
    struct Case {
        Resolver resolver;
        std::uint8_t read_only;
        bool written;
    };
    const Case cases[] = {
        {handle_object, 1, false},
        {handle_object_checked, 1, false},
        {handle_object_plain, 1, false},
        {handle_object, 0, true},
        {handle_object_plain_checked, 0, true},
        {handle_object_unshared, 0, true},
    };
    for (const Case& c : cases) {
        container_modified_clear(container);
        ASSERT_NE(store_mark_take(), 0u);  // clears the barrier bits
        ASSERT_EQ(record->flags & OBJECT_FLAG_BARRIER, 0);
        EXPECT_EQ(c.resolver(tag, c.read_only), record);
        EXPECT_EQ(container_is_modified(container) != 0, c.written);
        EXPECT_EQ((record->flags & OBJECT_FLAG_BARRIER) != 0, c.written);
    }
}

// The resolvers and the occurrence roles keep their class answers: a class bound to a proxy
// role after its entities were resolved must be answered as a proxy class from then on. A kept
// answer that did not follow the binding let a write through to the proxy.
TEST_F(Resolution, ClassAnswersFollowTheProxyBindings) {
    const class_id late = class_define("test_late_proxy", entity_record_class(), 0);
    const class_id derived = class_define("test_late_proxy_derived", late, 0);
    const entity_tag tag = entity(late);
    persistent_object* record = handle_to_object(tag);
    persistent_object* below = handle_to_object(entity(derived));
    const std::uint32_t copy_role = occurrence_role_bit(occurrence_role::light_copy_proxy);
    EXPECT_EQ(entity_is_proxy_a_object(record), 0);
    EXPECT_EQ(occurrence_roles_of(below), 0u);
    EXPECT_EQ(handle_object(tag, 0), record);
    occurrence_class_bind(occurrence_role::light_copy_proxy, late);
    EXPECT_EQ(entity_is_proxy_a_object(record), 1);
    EXPECT_EQ(occurrence_roles_of(record), copy_role);
    EXPECT_EQ(occurrence_roles_of(below), copy_role);
    EXPECT_EQ(raised([&] { (void)handle_object(tag, 0); }), ENTITY_PROXY_WRITE);
    occurrence_class_bind(occurrence_role::light_copy_proxy, CLASS_NONE);
    EXPECT_EQ(entity_is_proxy_a_object(record), 0);
    EXPECT_EQ(occurrence_roles_of(below), 0u);
    EXPECT_EQ(handle_object(tag, 0), record);
}

TEST_F(Resolution, HoldsMoveTheStateAndBack) {
    const entity_tag tag = entity();
    using Step = std::function<void()>;
    struct Case {
        const char* name;
        Step step;
        std::uint16_t status;  // after the step
    };
    const Case cases[] = {
        {"first hold on", [&] { entity_set_status_bit2(tag, 1); }, 2 | 4},
        {"first hold off", [&] { entity_set_status_bit2(tag, 0); }, 3},
        {"second hold on", [&] { entity_set_status_bit6(tag, 1); }, 2 | 64},
        {"first hold on as well", [&] { entity_set_status_bit2(tag, 1); }, 2 | 4 | 64},
        {"first off, second keeps it open", [&] { entity_set_status_bit2(tag, 0); }, 2 | 64},
        {"first on again", [&] { entity_set_status_bit2(tag, 1); }, 2 | 4 | 64},
        {"second off, first keeps it open", [&] { entity_set_status_bit6(tag, 0); }, 2 | 4},
        {"first off", [&] { entity_set_status_bit2(tag, 0); }, 3},
        {"second on", [&] { entity_set_status_bit6(tag, 1); }, 2 | 64},
        {"put ignores the second hold", [&] { entity_put_status_bit2(tag, 0); }, 3 | 64},
        {"put on", [&] { entity_put_status_bit2(tag, 1); }, 2 | 4 | 64},
        {"hidden on", [&] { entity_set_status_bit3(tag, 1); }, 2 | 4 | 8 | 64},
        {"second off", [&] { entity_set_status_bit6(tag, 0); }, 2 | 4 | 8},
        {"hidden off", [&] { entity_set_status_bit3(tag, 0); }, 2 | 4},
        {"by address, nonzero is on",
         [&] {
             const std::int32_t on = 7;
             entity_set_status_bit2_by_address(&tag, &on);
         },
         2 | 4},
        {"by address, off",
         [&] {
             const std::int32_t off = 0;
             entity_set_status_bit2_by_address(&tag, &off);
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.step();
        const std::uint16_t status = entity_status(tag);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(entity_is_open(tag), (status & 3) == 2 ? 1 : 0);
        EXPECT_EQ(entity_is_complete(tag), (status & 3) == 3 ? 1 : 0);
        EXPECT_EQ(entity_status_bit2(tag), (status & 4) ? 1 : 0);
        EXPECT_EQ(entity_status_bit3_by_address(&tag), (status & 8) ? 1 : 0);
        EXPECT_EQ(entity_status_bit6(tag), (status & 64) ? 1 : 0);
    }
    EXPECT_EQ(entity_status(0), 0);
}

TEST_F(Resolution, HoldChangeAccessesTheEntityOnlyWhenTheBitChanges) {
    const entity_tag tag = entity();
    struct Case {
        std::uint8_t on;
        bool accessed;
    };
    const Case cases[] = {{0, false}, {1, true}, {1, false}, {0, true}};
    for (const Case& c : cases) {
        container_modified_clear(container);
        entity_set_status_bit2(tag, c.on);
        EXPECT_EQ(container_is_modified(container) != 0, c.accessed);
    }
}

TEST_F(Resolution, StatusAndTypeOfProxiesComeFromTheirTargets) {
    const entity_tag stub_target = stub(entity_record_class());
    struct Case {
        const char* name;
        class_id proxy_kind;
        std::uint16_t proxy_status;  // of the proxy's own record
        std::int32_t target;         // 0 none, -1 a stub, else the target's status
        std::uint16_t status;
    };
    const Case cases[] = {
        {"a: no target", light_proxy_class(), 3, 0, 2},
        {"a: stub target", light_proxy_class(), 3, -1, 3},
        {"a: complete target", light_proxy_class(), 2, 3, 3},
        {"a: target with both holds", light_proxy_class(), 3, 2 | 4 | 64, 2 | 4},
        {"a: target with the second hold", light_proxy_class(), 3, 2 | 64, 3},
        {"b: no target", full_proxy_class(), 3, 0, 2},
        {"b: open proxy keeps its own", full_proxy_class(), 2 | 8, 3, 2 | 8},
        {"b: stub target", full_proxy_class(), 3, -1, 3},
        {"b: target with the second hold", full_proxy_class(), 3 | 8, 2 | 64, 3},
        {"b: own bits, target's state", full_proxy_class(), 3 | 8, 2 | 4, 2 | 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entity_tag target = 0;
        if (c.target == -1) target = stub_target;
        if (c.target > 0) target = entity(CLASS_NONE, 9, static_cast<std::uint16_t>(c.target));
        const entity_tag tag = proxy(c.proxy_kind, target);
        entity_record_status_set(handle_to_object(tag), c.proxy_status);
        EXPECT_EQ(entity_status(tag), c.status);
    }
    // Status reads do not load a proxy's target.
    EXPECT_TRUE(object_is_stub(handle_to_object(stub_target)));

    // Type and subtype of a first-pair proxy are its target's; of a second-pair proxy its own.
    const entity_tag target = entity(CLASS_NONE, 42);
    entity_type_flag_word_set(42, TYPE_FLAG_PROPERTY_CLASS);
    const entity_tag first = proxy(light_proxy_class(), target);
    const entity_tag second = proxy(full_proxy_class(), target);
    std::int32_t type = -1, subtype = -1;
    entity_type_subtype_by_value(first, &type, &subtype);
    EXPECT_EQ(type, 42);
    EXPECT_EQ(subtype, 142);
    EXPECT_EQ(entity_type(first), 42);
    EXPECT_EQ(entity_type_flag(first), 1);
    EXPECT_EQ(entity_type(second), 0);
    EXPECT_EQ(entity_type_flag(second), 0);
    EXPECT_EQ(entity_type(proxy(light_proxy_class(), 0)), 0);
    EXPECT_EQ(entity_status_bit6(first), 0);  // a first-pair proxy has no holds of its own
    EXPECT_EQ(raised([] { entity_type(0); }), ENTITY_TAG_ZERO);
}

TEST_F(Resolution, ContainersAndSegmentsOfObjects) {
    const entity_tag first = entity();
    const entity_tag second = entity();
    name_object* other = name_object_create(0, "other");
    persistent_object* stray = object_create(entity_record_class());
    const entity_tag third = handle_alloc_object(0, other, 1, 0, stray);
    entity_record_tag_set(stray, third);
    EXPECT_EQ(object_in_container(handle_to_object(first), container), 1);
    EXPECT_EQ(object_in_container(stray, container), 0);
    EXPECT_EQ(object_in_container(nullptr, container), 0);
    EXPECT_EQ(objects_share_segment(handle_to_object(first), handle_to_object(second)), 1);
    EXPECT_EQ(objects_share_segment(handle_to_object(first), stray), 0);
    EXPECT_EQ(objects_share_segment(handle_to_object(first), nullptr), 0);
}

TEST_F(Resolution, TouchChainReachesTheContainersAssociatedObject) {
    const entity_tag associated = entity();
    container_owner_handle_set(container, associated);
    persistent_object* object = handle_to_object(associated);
    for (std::uint8_t flag : {0, 1}) {
        ASSERT_NE(store_mark_take(), 0u);
        container_touch_chain(root, flag);
        EXPECT_NE(root->flags & OBJECT_FLAG_BARRIER, 0);
        EXPECT_EQ((object->flags & OBJECT_FLAG_BARRIER) != 0, flag != 0);
    }
}

}  // namespace

// ---- Stubs of models read in part --------------------------------------------------------------

namespace {

// How often the restore of a model was confirmed, and the answer given.
struct Confirmations {
    std::int32_t answer = 1;
    std::int32_t asked = 0;
};
Confirmations confirmations;
std::int32_t confirm_counted(const char*) {
    ++confirmations.asked;
    return confirmations.answer;
}

// What the archive hook was handed after an entity's model was restored.
std::vector<message_code> hooked_codes;
std::int32_t hook_heard(const char*, std::int32_t, archive_result_list* list) {
    for (std::int32_t at = 0; at < list->count; ++at) hooked_codes.push_back(list->codes[at]);
    return 0;
}

// A model saved, and a copy of its file restored in part (its owners only): the entities of the
// copy are stubs in their handle entries until a resolver reaches them, which restores the rest
// of the copy from its file once the confirmation agrees.
class StubResolution : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        confirmations = {};
        hooked_codes.clear();
        previous = archive_restore_confirm_set(confirm_counted);
    }
    void TearDown() override {
        archive_hook_set(nullptr);
        (void)archive_restore_confirm_set(previous);
        archive_testing::session_models_unload();
    }

    static constexpr std::int32_t PROXY_KIND = 230;
    // The copy of a model with two entities of type 5 and, with proxy, one whose record is an
    // occurrence proxy, restored in part.
    std::uint32_t copy_in_part(bool proxy = false) {
        const entitydb_test::Model model = entitydb_test::model(dir.file("source.mdl").c_str());
        entitydb_test::make(model, 5);
        entitydb_test::make(model, 5);
        if (proxy) {
            // A kind of the test's own whose records are occurrence proxies.
            static class_id proxy_class = CLASS_NONE;
            if (proxy_class == CLASS_NONE) {
                proxy_class = light_proxy_class();
                (void)entity_kind_register(PROXY_KIND, -1, &proxy_class, nullptr);
            }
            entitydb_test::make(model, PROXY_KIND);
        }
        archive_result_list list = {};
        const std::uint32_t copy =
            archive_testing::saved_copy_restored(model.id, dir, RESTORE_OWNERS, &list);
        EXPECT_NE(copy, 0u);
        archive_result_clear(&list);
        EXPECT_TRUE(partial(copy));
        return copy;
    }
    // A handle on the stub that heads the copy's entities of the type.
    static entity_tag stub_of(std::uint32_t copy, std::int32_t type) {
        const entity_tag container =
            object_word(model_file_record_of(copy), MODEL_FILE_ENTITY_CONTAINER);
        persistent_object* head = container_bucket_head(container_object_of(container), type);
        EXPECT_TRUE(head != nullptr && object_is_stub(head));
        return object_to_handle(head);
    }
    static bool partial(std::uint32_t copy) {
        return (model_file_flags(copy) & MODEL_FLAG_PARTIAL) != 0;
    }

    testsupport::TempDir dir{"stubs."};
    archive_confirm_fn previous = nullptr;
};

// The first resolver that reaches a stub restores its model, once: the entry then holds the
// entity, the model is whole, and later resolvers answer the same entity without asking again.
TEST_F(StubResolution, AStubIsLoadedWithItsModelOnFirstUse) {
    const std::uint32_t copy = copy_in_part();
    const entity_tag tag = stub_of(copy, 5);
    persistent_object* first = handle_object(tag, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(object_is_stub(first));
    EXPECT_EQ(handle_to_object(tag), first);
    EXPECT_EQ(entity_record_type(first), 5);
    EXPECT_EQ(confirmations.asked, 1);
    EXPECT_FALSE(partial(copy));
    EXPECT_EQ(handle_object_checked(tag, 0), first);
    EXPECT_EQ(entity_status(tag), ENTITY_STATE_COMPLETE);
    EXPECT_EQ(confirmations.asked, 1);
}

// A proxy that was just loaded from its stub passes the plain resolver that time only.
TEST_F(StubResolution, AProxyJustLoadedPassesThePlainResolverOnce) {
    const std::uint32_t copy = copy_in_part(true);
    const entity_tag tag = stub_of(copy, PROXY_KIND);
    persistent_object* loaded = handle_object_plain_checked(tag, 1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->class_id, light_proxy_class());
    EXPECT_EQ(raised([&] { handle_object_plain_checked(tag, 1); }), ENTITY_PROXY_WRITE);
}

// A stub whose model cannot be restored is reported and never handed out as the entity: without
// a confirmation, when it is refused, and when the model's file has gone since it was read in
// part (the archive hook hears why). The model stays as it was, in part.
TEST_F(StubResolution, AStubThatCannotBeLoadedIsReportedNotHandedOut) {
    struct Case {
        const char* what;
        bool confirm;
        std::int32_t answer;
        bool file_gone;
        message_code code;
    };
    const Case cases[] = {
        {"no confirmation", false, 1, false, ARCHIVE_NOT_CONFIRMED},
        {"refused", true, 0, false, ARCHIVE_NOT_CONFIRMED},
        {"the file has gone", true, 1, true, ARCHIVE_RESTORE_FAILED},
    };
    const std::uint32_t copy = copy_in_part();
    const entity_tag tag = stub_of(copy, 5);
    archive_hook_set(hook_heard);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (void)archive_restore_confirm_set(c.confirm ? confirm_counted : nullptr);
        confirmations.answer = c.answer;
        if (c.file_gone) std::filesystem::remove(dir.file("copy.mdl"));
        EXPECT_EQ(raised([&] { handle_object(tag, 1); }), c.code);
        EXPECT_TRUE(object_is_stub(handle_to_object(tag)));
        EXPECT_TRUE(partial(copy));
    }
    ASSERT_FALSE(hooked_codes.empty());
    EXPECT_EQ(hooked_codes.front(), 640000 + 1);  // the file layer: no such file
    // The model is unloaded in part: its file cannot complete it any more.
    const entity_tag container =
        object_word(model_file_record_of(copy), MODEL_FILE_ENTITY_CONTAINER);
    container_unload(container);
    EXPECT_EQ(container_by_name(dir.file("copy.mdl").c_str()), 0u);
}

// A stub of a class that its model restores itself comes in through the class restore of its
// model's file, without a confirmation; the rest of the model stays to be read.
TEST_F(StubResolution, AStubOfAClassItsModelRestoresComesThroughTheClassRestore) {
    const std::uint32_t copy = copy_in_part();
    const entity_tag tag = stub_of(copy, 5);
    container_restored_class_bind(0, entity_record_class());
    persistent_object* loaded = nullptr;
    const message_code code = raised([&] { loaded = handle_object(tag, 1); });
    container_restored_class_bind(0, CLASS_NONE);
    ASSERT_EQ(code, 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(object_is_stub(loaded));
    EXPECT_EQ(handle_to_object(tag), loaded);
    EXPECT_EQ(confirmations.asked, 0);
}

}  // namespace
