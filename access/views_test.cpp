// View entities and references on the entity database: re-rooting under the binding mode, the
// views of a root, definition references, and the reference closure.
#include <gtest/gtest.h>

#include <vector>

#include "access/access.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "runtime/heap.h"

namespace {

constexpr std::int32_t VIEW = 60;
constexpr std::int32_t LINE = 3;
// A counted reference of kind 3, the kind the closure follows.
constexpr attribute_key CLOSURE_KEY = attribute_key_make_reference(945, 3, INVERSE_MODE_COUNTED);

using entitydb_test::raised;

class Views : public testing::Test {
protected:
    void SetUp() override { model = entitydb_test::model_current("views"); }
    entity_tag make(std::int32_t type) { return entitydb_test::make(model, type); }
    static std::vector<entity_tag> closure(entity_tag tag) {
        std::int32_t count = -1;
        std::uint32_t* tags = nullptr;
        ref_closure_collect(tag, &count, &tags);
        std::vector<entity_tag> out(tags, tags + count);
        if (tags != nullptr) mem_free(tags);
        EXPECT_EQ(tags == nullptr, count == 0);
        return out;
    }
    static void refer(entity_tag from, entity_tag to) {
        const std::int32_t one = 1;
        const attribute_key none = 0;
        attr_append_refs_wrap(&from, &CLOSURE_KEY, &none, &one, &to);
    }
    entitydb_test::Model model;
};

std::int32_t count_visits(entity_tag, void* user) {
    return ++*static_cast<std::int32_t*>(user);
}

TEST_F(Views, RerootingFollowsTheBindingMode) {
    const entity_tag view = make(VIEW);
    const entity_tag root = make(LINE);
    const entity_tag other = make(LINE);
    EXPECT_EQ(entity_class60_ref_check_b(view, 0), 0) << "no root: nothing to delete";
    EXPECT_EQ(entity_class60_ref_check_a(root, view, 0), 0);
    EXPECT_EQ(class60_ref_get(view), root);
    EXPECT_EQ(view_members_count(root), 1);

    view_binding_set(view, 2);
    EXPECT_EQ(raised([&] { entity_class60_ref_check_a(other, view, 0); }), VIEW_BINDING_FIXED);
    EXPECT_EQ(entity_class60_ref_check_a(other, view, 1), 0) << "allowed by the caller";
    EXPECT_EQ(class60_ref_get(view), other);
    EXPECT_EQ(view_members_count(root), 0);
    view_binding_set(view, 1);
    EXPECT_EQ(raised([&] { entity_class60_ref_check_a(root, view, 1); }), VIEW_BINDING_FIXED);
    EXPECT_EQ(class60_ref_get(view), other);
    EXPECT_EQ(raised([&] { entity_class60_ref_check_a(root, other, 0); }), GENERIC_ERROR_CODE)
        << "a line is no view";

    const entity_tag second = make(VIEW);
    view_ref_move(view, second);
    EXPECT_EQ(class60_ref_get(second), other);
    std::int32_t visits = 0;
    EXPECT_EQ(view_members_for_each(other, count_visits, &visits), 2);
    EXPECT_EQ(view_members_for_each(root, count_visits, &visits), 0);
    EXPECT_EQ(visits, 2) << "a root without views calls nothing";
}

TEST_F(Views, DefinitionReferencesListEachViewOnce) {
    const entity_tag definition = make(LINE);
    const entity_tag first = make(VIEW);
    const entity_tag second = make(VIEW);
    definition_ref_add(definition, first);
    definition_ref_add(definition, first);
    definition_ref_add(definition, second);
    EXPECT_EQ(definition_ref_index(definition, second), 1) << "newest first";
    EXPECT_EQ(definition_ref_index(definition, first), 2);
    EXPECT_EQ(definition_refs_get(first), std::vector<entity_tag>{definition});
    definition_ref_remove(definition, second);
    EXPECT_EQ(definition_ref_present(definition, second), 0);
    EXPECT_EQ(definition_ref_present(definition, first), 1);
    const entity_tag copy = make(VIEW);
    definition_refs_copy(first, copy);
    EXPECT_EQ(definition_ref_present(definition, copy), 1);
}

TEST_F(Views, ReferenceClosureIsDepthFirstAndEndsOnCycles) {
    const entity_tag a = make(LINE), b = make(LINE), c = make(LINE), d = make(LINE);
    EXPECT_TRUE(closure(a).empty());
    refer(a, b);
    refer(a, c);
    refer(b, d);
    EXPECT_EQ(closure(a), (std::vector<entity_tag>{b, c, d}));
    refer(c, d);
    EXPECT_EQ(closure(a), (std::vector<entity_tag>{b, c, d, d})) << "reached twice, listed twice";
    refer(d, a);
    EXPECT_EQ(closure(a), (std::vector<entity_tag>{b, c, d, a, d}))
        << "the cycle back to a ends the walk";
}

}  // namespace
