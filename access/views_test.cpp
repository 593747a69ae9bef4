// View entities and references on the entity database: re-rooting under the binding mode, the
// views of a root, definition references, and the reference closure.
#include <gtest/gtest.h>

#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/entity_names.h"
#include "access/ranges.h"
#include "entitydb/entitydb.h"
#include "entitydb/key_slots.h"
#include "entitydb/entitydb_test_support.h"
#include "runtime/heap.h"

namespace {

// Entity types handed to make: 60 gives the views of these tests, 3 an entity that is no view and
// that re-rooting refuses with GENERIC_ERROR_CODE.
constexpr std::int32_t VIEW = 60;
constexpr std::int32_t LINE = 3;
// A counted reference of kind 3, the kind the closure follows.
constexpr attribute_key CLOSURE_KEY = attribute_key_make_reference(945, 3, INVERSE_MODE_COUNTED);

using entitydb_test::raised;

// SetUp opens a new current model before each test, so no test sees another's entities. The static
// helpers wrap the pointer-based attribute calls and work on the tags given to them.
class Views : public testing::Test {
protected:
    void SetUp() override { model = entitydb_test::model_current("views"); }
    entity_tag make(std::int32_t type) { return entitydb_test::make(model, type); }
    // The collector hands over an array that has to go back through mem_free, so the tags are
    // copied into a vector first. Each use also checks that the array is null exactly when the
    // count is 0.
    static std::vector<entity_tag> closure(entity_tag tag) {
        std::int32_t count = -1;
        std::uint32_t* tags = nullptr;
        ref_closure_collect(tag, &count, &tags);
        std::vector<entity_tag> out(tags, tags + count);
        if (tags != nullptr) mem_free(tags);
        EXPECT_EQ(tags == nullptr, count == 0);
        return out;
    }
    // Passes 0 as the inverse key, where append_refs derives a real one from the key.
    static void refer(entity_tag from, entity_tag to) {
        const std::int32_t one = 1;
        const attribute_key none = 0;
        attr_append_refs_wrap(&from, &CLOSURE_KEY, &none, &one, &to);
    }
    // Appends references under the slot's key, with their inverse links on the targets.
    static void slot_refs(entity_tag from, std::int32_t slot, std::vector<entity_tag> to) {
        const attribute_key key = attribute_key_of_slot(slot);
        append_refs(from, key, std::move(to));
    }
    static void append_refs(entity_tag from, attribute_key key, std::vector<entity_tag> to) {
        const attribute_key inverse = attribute_key_inverse(key);
        const std::int32_t count = static_cast<std::int32_t>(to.size());
        std::int32_t first = 0;
        attr_append_refs(&from, &key, &inverse, &count, to.data(), &first);
    }
    static std::int32_t rows(entity_tag tag, std::int32_t slot) {
        const attribute_key key = attribute_key_of_slot(slot);
        return attr_value_count(&tag, &key);
    }
    // An entity without a name gives the empty string, so a missing name and an empty one look
    // alike to a test. The text is cut at the length reported, not at a terminator.
    static std::string name_of(entity_tag tag) {
        char text[ENTITY_NAME_READ_LIMIT] = {};
        std::int32_t length = 0, found = 0;
        entity_name_get(tag, text, &length, &found);
        return found != 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
    }
    static void name(entity_tag tag, const std::string& text) {
        std::int32_t created = 0;
        entity_name_set(tag, text.data(), static_cast<std::int32_t>(text.size()), &created);
    }
    entitydb_test::Model model;
};

// The user pointer must be a vector of entity tags. Tags are stored in the order told, zeros
// included, so a test can compare order and gaps.
void collect(std::uint32_t tag, void* user) {
    static_cast<std::vector<entity_tag>*>(user)->push_back(tag);
}

// Returns the running count, so 1 and then 2. A walk over two views is expected to reach both,
// which means a non-zero return must not stop it.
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

    // Mode 2 refuses a new root unless the last argument is 1: with 0 the call raises, with 1 the
    // view goes from root to other, and root's count drops from 1 to 0.
    view_binding_set(view, 2);
    EXPECT_EQ(raised([&] { entity_class60_ref_check_a(other, view, 0); }), VIEW_BINDING_FIXED);
    EXPECT_EQ(entity_class60_ref_check_a(other, view, 1), 0) << "allowed by the caller";
    EXPECT_EQ(class60_ref_get(view), other);
    EXPECT_EQ(view_members_count(root), 0);
    // Mode 1 is stricter: the last argument of 1 that was enough under mode 2 still raises, and
    // the root read back is still other.
    view_binding_set(view, 1);
    EXPECT_EQ(raised([&] { entity_class60_ref_check_a(root, view, 1); }), VIEW_BINDING_FIXED);
    EXPECT_EQ(class60_ref_get(view), other);
    EXPECT_EQ(raised([&] { entity_class60_ref_check_a(root, other, 0); }), GENERIC_ERROR_CODE)
        << "a line is no view";

    const entity_tag second = make(VIEW);
    // second gets the root of view although view is fixed by mode 1. The view keeps its own root
    // as well, which is why the walk over other then finds two.
    view_ref_move(view, second);
    EXPECT_EQ(class60_ref_get(second), other);
    std::int32_t visits = 0;
    EXPECT_EQ(view_members_for_each(other, count_visits, &visits), 2);
    // visits is not reset between the walks, so the total of 2 shows that this second walk added
    // nothing.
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
    // This shows that the double add had no effect: with a duplicate row the index of first could
    // still read 2, but definition would come back twice here.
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
    // The references of one entity are listed together before the walk goes down: b and c from a,
    // then d from b. Listing each branch to its end first would give b, d, c.
    EXPECT_EQ(closure(a), (std::vector<entity_tag>{b, c, d}));
    refer(c, d);
    EXPECT_EQ(closure(a), (std::vector<entity_tag>{b, c, d, d})) << "reached twice, listed twice";
    // Now b and c come from a, d from b, a from d, and d again from c. The second d is listed but
    // not followed again, otherwise another a would come after it.
    refer(d, a);
    EXPECT_EQ(closure(a), (std::vector<entity_tag>{b, c, d, a, d}))
        << "the cycle back to a ends the walk";
}

TEST_F(Views, TheReferenceTreeReportsLinkedEntriesAndInnerLists) {
    const entity_tag root = make(LINE);
    const entity_tag linked_a = make(LINE), linked_b = make(LINE), unlinked = make(LINE);
    const entity_tag entry_a = make(LINE), entry_b = make(LINE);
    append_refs(entry_a, access_keys::FORWARD_LINK, {linked_a});
    append_refs(entry_b, access_keys::FORWARD_LINK, {linked_b});
    // unlinked stands in this list and in the inner one below, because the two treat it
    // differently: here it is skipped, there it is told as 0.
    slot_refs(root, KEY_SLOT_TREE_TOP, {entry_a, unlinked});
    const entity_tag inner = make(LINE), plain_ref = make(LINE);
    slot_refs(inner, KEY_SLOT_TREE_REFS, {plain_ref});
    slot_refs(inner, KEY_SLOT_TREE_LINKED, {entry_b, unlinked});
    slot_refs(root, KEY_SLOT_TREE_INNER, {inner});

    std::vector<entity_tag> top;
    ref_tree_walk_top({root, collect, &top});
    EXPECT_EQ(top, std::vector<entity_tag>{linked_a}) << "an entry without a link is not told";
    std::vector<entity_tag> all;
    // linked_a comes from the top list; the inner list then gives plain_ref as itself, linked_b
    // through entry_b, and 0 for unlinked. A callback for this walk must therefore accept a tag of
    // 0.
    ref_tree_walk({root, collect, &all});
    EXPECT_EQ(all, (std::vector<entity_tag>{linked_a, plain_ref, linked_b, 0}))
        << "a linked entry without a link is told as 0";
    std::vector<entity_tag> none;
    ref_tree_walk_b({plain_ref, collect, &none});
    EXPECT_TRUE(none.empty());
}

TEST_F(Views, TheRepairPassMendsScalesStatesAndLostBindings) {
    set_current_second_raw(model.id);
    // One attribute is enough to keep a view from counting as bare: small is expected outside the
    // working set after the pass, bare inside it.
    const auto set_up = [&](entity_tag view) {
        const attribute_key key = attribute_key_of_slot(KEY_SLOT_VIEW_SETUP);
        entitydb_test::append_ints(view, key, {1});
    };
    const entity_tag small = make(VIEW), sound = make(VIEW), bound = make(VIEW);
    for (const entity_tag view : {small, sound, bound}) set_up(view);
    // The two scales are mended separately: 0.0 is raised to 1.0e-6 while 2.0 stays. The second
    // pair sits exactly on the limit and must come back as it was.
    const double tiny[2] = {0.0, 2.0}, minimum[2] = {1.0e-6, 1.0e-6};
    view_scales_set(small, tiny);
    view_scales_set(sound, minimum);
    // A fixed view that refers to nothing loses its flag and display values and its '@' name.
    view_binding_set(bound, 1);
    entitydb_test::append_ints(bound, attribute_key_of_slot(KEY_SLOT_VIEW_FLAG), {1});
    entitydb_test::append_ints(bound, attribute_key_of_slot(KEY_SLOT_DISPLAY_VALUES),
                               {1, 1, 1, 1, 0, 0, -1, 11, 0});
    name(bound, "@PLAN");
    // A bare view (no attributes at all) joins the working set.
    (void)set_select(1);
    // The set is begun before the pass, since the lookups at the end ask which views the pass put
    // into it.
    set_begin();
    const entity_tag bare = make(VIEW);

    view_repair_pass(1);
    double scales[2] = {};
    view_scales_get(small, scales);
    EXPECT_EQ(scales[0], 1.0e-6);
    EXPECT_EQ(scales[1], 2.0);
    view_scales_get(sound, scales);
    EXPECT_EQ(scales[0], 1.0e-6) << "at the minimum: unchanged";
    EXPECT_EQ(rows(bound, KEY_SLOT_VIEW_FLAG), 0);
    EXPECT_EQ(rows(bound, KEY_SLOT_DISPLAY_VALUES), 0);
    EXPECT_EQ(name_of(bound), "-PLAN");
    EXPECT_EQ(set_member_find(bare), 1);
    EXPECT_EQ(set_member_find(small), 0);
}

TEST_F(Views, DetachingDropsRootsAndCountedReferences) {
    const entity_tag entity = make(LINE);
    const entity_tag view = make(VIEW), other_view = make(VIEW);
    view_ref_attach(entity, view);
    // A control: this view has another root, so detaching entity must leave it alone.
    view_ref_attach(make(LINE), other_view);
    // A view group holds the entity twice among its views, each with its parallel word.
    const entity_tag group = make(62);
    const entity_tag kept = make(VIEW);
    // entity is in rows 1 and 3 and kept in row 2, so the words 10 and 30 have to go with their
    // rows and 20 has to move up to row 1.
    slot_refs(group, KEY_SLOT_GROUP_VIEWS, {entity, kept, entity});
    entitydb_test::append_ints(group, attribute_key_of_slot(KEY_SLOT_GROUP_VIEW_WORDS),
                               {10, 20, 30});
    EXPECT_EQ(entity_ref_count(&entity), 2);
    (void)set_select(1);
    set_begin();

    entity_detach_from_views(entity);
    EXPECT_EQ(class60_ref_get(view), 0u);
    EXPECT_NE(class60_ref_get(other_view), 0u);
    EXPECT_EQ(entity_ref_count(&entity), 0);
    EXPECT_EQ(rows(group, KEY_SLOT_GROUP_VIEWS), 1);
    const attribute_key words = attribute_key_of_slot(KEY_SLOT_GROUP_VIEW_WORDS);
    std::int32_t word = 0;
    const std::int32_t row = 1, one = 1;
    attr_get_int_rows(&group, &words, &row, &one, &word);
    EXPECT_EQ(attr_value_count(&group, &words), 1);
    EXPECT_EQ(word, 20) << "the word of the view that stays";
    EXPECT_EQ(set_member_find(entity), 1);
}

TEST_F(Views, DetachedMembersShownInOneViewAreProcessedUnlessAFeatureListsThem) {
    const entity_tag entity = make(LINE), view = make(VIEW);
    const entity_tag plain = make(LINE), featured = make(LINE), feature = make(LINE);
    constexpr attribute_key VIEW_MEMBERS = 0x08010181u;  // a view's entities (the views' list)
    append_refs(view, VIEW_MEMBERS, {plain, featured});
    // The case rests on plain being shown in exactly one view, so the test stops here if the setup
    // did not achieve that.
    ASSERT_EQ(entity_view_count(plain), 1);
    slot_refs(featured, KEY_SLOT_FEATURE_LINK, {feature});
    // Both members hang on entity in the same way and share the same view; the feature link of
    // featured is the one difference that decides who enters the working set.
    slot_refs(entity, KEY_SLOT_GROUPED, {plain, featured});
    (void)set_select(1);
    set_begin();

    entity_detach_from_views(entity);
    EXPECT_NE(set_member_find(plain), 0);
    EXPECT_EQ(set_member_find(featured), 0) << "the feature services take it over";
}

TEST_F(Views, ListMembersTakeTheNewOwner) {
    const entity_tag list = make(LINE), owner = make(LINE);
    const entity_tag a = make(LINE), b = make(LINE);
    slot_refs(list, KEY_SLOT_GROUPED, {a, b});
    list_members_ref_set(list, owner);
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_OWNER);
    for (const entity_tag member : {a, b}) {
        // Starts at 0, so a read that finds no owner cannot pass for a match.
        entity_tag read = 0;
        const std::int32_t row = 1;
        attr_get_ref(&member, &key, &row, &read);
        EXPECT_EQ(read, owner);
    }
}

}  // namespace
