// Handle kinds: a kind registered twice keeps its tag, bad names and kinds are refused with their
// codes, a handle answers the tag of the kind that claims its object's class (the nearest claim
// above a derived class), an entity's handle answers the plain tag, and the tag byte holds no
// more kinds than it can tell apart.
#include "entitydb/handle_kinds.h"

#include <gtest/gtest.h>

#include <string>

#include "entitydb/container_test_support.h"

using namespace container_test;

namespace {

std::uint8_t always(entity_tag) {
    return 1;
}

class HandleKinds : public testing::Test {
protected:
    void SetUp() override { start(); }
    // A class of the test, defined once for the process.
    static class_id class_named(const char* name, class_id parent) {
        const class_id known = class_by_name(name);
        return known != CLASS_NONE ? known : class_define(name, parent, 0);
    }
};

TEST_F(HandleKinds, ASecondRegistrationAnswersTheFirstTagAndBadKindsAreRefused) {
    const std::uint8_t tag = handle_kind_register("TA", NAMING_KEYED, STORAGE_OBJECT, always, always);
    ASSERT_NE(tag, MODULE_TAG_PLAIN);
    const std::uint8_t other = handle_kind_register("TB", NAMING_KEYED, STORAGE_OBJECT, nullptr,
                                                    nullptr);
    EXPECT_NE(other, tag);
    EXPECT_EQ(handle_kind_register("TA", NAMING_KEYED, STORAGE_OBJECT, nullptr, nullptr), tag);
    // The first registration's callbacks stay.
    EXPECT_EQ(handle_kind_live_test(tag), &always);
    EXPECT_EQ(handle_kind_keep_test(tag), &always);
    EXPECT_EQ(handle_kind_live_test(other), nullptr);
    EXPECT_EQ(handle_kind_live_test(MODULE_TAG_PLAIN), nullptr);

    const std::int32_t count = handle_kind_count();
    struct Refusal {
        const char* name;
        char naming_kind;
        char storage_kind;
        message_code code;
    };
    for (const Refusal& refusal : {Refusal{"TA", NAMING_OWN_NAME, STORAGE_OBJECT,
                                           HANDLE_SEGMENT_EXISTS},
                                   Refusal{"T", NAMING_KEYED, STORAGE_OBJECT,
                                           HANDLE_BAD_SEGMENT_NAME},
                                   Refusal{"TCC", NAMING_KEYED, STORAGE_OBJECT,
                                           HANDLE_BAD_SEGMENT_NAME},
                                   Refusal{nullptr, NAMING_KEYED, STORAGE_OBJECT,
                                           HANDLE_BAD_SEGMENT_NAME},
                                   Refusal{"TC", 'B', STORAGE_OBJECT, HANDLE_BAD_NAMING},
                                   Refusal{"TC", NAMING_KEYED, '@', HANDLE_BAD_STORAGE}}) {
        EXPECT_EQ(raised([&] {
                      handle_kind_register(refusal.name, refusal.naming_kind,
                                           refusal.storage_kind, nullptr, nullptr);
                  }),
                  refusal.code)
            << (refusal.name != nullptr ? refusal.name : "(none)");
    }
    EXPECT_EQ(handle_kind_count(), count);
    EXPECT_EQ(raised([] { handle_kind_claim(static_cast<std::uint8_t>(handle_kind_count() + 1),
                                            "handle_kinds_nothing"); }),
              HANDLE_BAD_SEGMENT);
}

TEST_F(HandleKinds, AHandleAnswersTheTagOfTheKindThatClaimsItsClass) {
    const Model a = model("kinds_model");
    const entity_tag entity = make(a, 5);
    const std::uint8_t outer = handle_kind_register("TO", NAMING_KEYED, STORAGE_OBJECT, nullptr,
                                                    nullptr);
    const std::uint8_t inner = handle_kind_register("TI", NAMING_KEYED, STORAGE_OBJECT, nullptr,
                                                    nullptr);
    // Claimed by name before the classes exist: the claim holds once they do.
    handle_kind_claim(outer, "handle_kinds_outer");
    handle_kind_claim(inner, "handle_kinds_inner");
    handle_kind_claim(outer, "handle_kinds_outer");  // again by the same kind: nothing changes
    const class_id outer_class = class_named("handle_kinds_outer", CLASS_NONE);
    const class_id derived = class_named("handle_kinds_derived", outer_class);
    const class_id inner_class = class_named("handle_kinds_inner", derived);
    const class_id below_inner = class_named("handle_kinds_below_inner", inner_class);

    const auto tag_of_new = [](class_id cls) {
        return handle_module_tag(object_to_handle(object_create(cls)));
    };
    EXPECT_EQ(tag_of_new(outer_class), outer);
    EXPECT_EQ(tag_of_new(derived), outer);
    EXPECT_EQ(tag_of_new(inner_class), inner);
    EXPECT_EQ(tag_of_new(below_inner), inner);
    // The entity's handle is a plain one, and so are handle 0 and a handle of nothing.
    EXPECT_EQ(handle_module_tag(entity), MODULE_TAG_PLAIN);
    EXPECT_EQ(handle_module_tag(0), MODULE_TAG_PLAIN);
    EXPECT_EQ(handle_module_tag(64 * 4000), MODULE_TAG_PLAIN);
    EXPECT_EQ(class_module_tag(CLASS_NONE), MODULE_TAG_PLAIN);
    // One class, one kind.
    EXPECT_NE(raised([&] { handle_kind_claim(inner, "handle_kinds_outer"); }), 0);
}

// Last in the file: it uses up the tag byte for the rest of the process.
TEST_F(HandleKinds, MoreKindsThanTheTagByteHoldsAreRefused) {
    char name[3] = {'k', 'a', '\0'};
    std::int32_t made = handle_kind_count();
    const std::int32_t first_made = made;
    for (char first = 'k'; made < HANDLE_KIND_LIMIT; ++first)
        for (char second = 'a'; second <= 'z' && made < HANDLE_KIND_LIMIT; ++second) {
            name[0] = first;
            name[1] = second;
            ASSERT_EQ(handle_kind_register(name, NAMING_OWN_NAME, STORAGE_POINTER, nullptr,
                                           nullptr),
                      made + 1);
            ++made;
        }
    EXPECT_EQ(raised([] {
                  handle_kind_register("zz", NAMING_OWN_NAME, STORAGE_POINTER, nullptr, nullptr);
              }),
              HANDLE_NO_KIND);
    EXPECT_EQ(handle_kind_count(), HANDLE_KIND_LIMIT);
    // A kind registered before still answers its tag.
    EXPECT_EQ(handle_kind_register("ka", NAMING_OWN_NAME, STORAGE_POINTER, nullptr, nullptr),
              first_made + 1);
}

}  // namespace
