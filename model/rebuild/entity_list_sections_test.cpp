// Sections of entity-list features on real line and arc entities and kernel lists: the chains of a
// section (a full circle one closed chain, two loops refused, an empty section refused), the flag
// words of added sections (a circle planar of lines and arcs, a whole role-21 section that drops
// the reverse request, a reversed one that keeps it), and the checks as tables.
#include "model/rebuild/entity_list_sections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "runtime/heap.h"
#include "testsupport/raised.h"
#include "entitydb/entitydb_test_support.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/solid_op.h"
#include "services/kernel/kernel.h"

namespace {

constexpr double PI = std::numbers::pi;
constexpr tolerance_pair TOLERANCES = {1.0e-6, 1.0e-6};

// Each test gets a fresh fixture and so a store of its own: sections added inside one test pile up
// in it, and none carry over to the next. The helpers make real entities in the current model, so
// they work only once SetUp has made a model current.
class EntityListSections : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("entity_list_sections");
        // The store needs all three lists before the first add. Sections and flag words grow
        // together, one per add, while sub-lists grow only for a section that keeps one, so a
        // position in that list is not a section's index.
        store.sections = rebuild_test::kernel_list_of(KERNEL_LIST_TAGS, {});
        store.sublists = rebuild_test::kernel_list_of(KERNEL_LIST_TAGS, {});
        store.flags = rebuild_test::kernel_list_of(KERNEL_LIST_INTS, {});
    }
    static entity_tag circle(double x, double y, double radius) {
        // The first two numbers are the ends of the angle range. A full turn from 0 to 2 pi makes
        // the arc a closed curve that needs no neighbour to form a loop.
        const double block[6] = {0, 2 * PI, x, y, 0, radius};
        entity_tag made = 0;
        arc_entity_create_plain(block, 0, &made);
        return made;
    }
    static entity_tag line(double x0, double y0, double x1, double y1) {
        const double from[3] = {x0, y0, 0}, to[3] = {x1, y1, 0};
        entity_tag made = 0;
        line_entity_create(from, to, &made);
        return made;
    }
    static std::int32_t list_of(const std::vector<entity_tag>& curves) {
        return rebuild_test::kernel_list_of(
            KERNEL_LIST_INTS, std::vector<std::int32_t>(curves.begin(), curves.end()));
    }
    // Adds the curves as a section of the role and answers its flag word.
    std::uint32_t add(std::int32_t role, std::int32_t kind, const std::vector<entity_tag>& curves,
                      bool reverse, bool unchanged) {
        // Value initialisation zeroes whatever is not assigned below, so a member added to the
        // description later reaches section_add as zero.
        section_description d{};
        d.mode = 2;
        d.role = role;
        d.kind = kind;
        d.start_sense = 1;
        d.count = static_cast<std::int32_t>(curves.size());
        // The description borrows the vector's storage, so the vector has to live until
        // section_add returns.
        d.curves = curves.data();
        d.reverse = reverse;
        d.tolerances = TOLERANCES;
        d.unchanged = unchanged;
        d.store = &store;
        section_add(d);
        // Flag words are read back by a zero-based index and the newest is last: after a third add
        // the list holds three words and the answer is word 2.
        const std::int32_t count =
            static_cast<std::int32_t>(rebuild_test::kernel_list_words(store.flags).size());
        return section_flags_get(store, count - 1);
    }

    entitydb_test::Model model;
    section_store store;
};

TEST_F(EntityListSections, AFullCircleIsOneClosedChainPlanarOfArcs) {
    const entity_tag full = circle(0, 0, 2);
    section_closure closure{};
    section_chains chains;
    // The call has to overwrite this -1, so a build that never reported could not pass as status
    // 0.
    std::int32_t status = -1;
    section_chains_build(SECTION_ROLE_LIST_FIRST, 1, list_of({full}), nullptr, TOLERANCES, &closure,
                         &chains, &status);
    ASSERT_EQ(status, 0);
    // Stops the test before chains[0] is read when the build gave no chain.
    ASSERT_EQ(chains.count, 1);
    EXPECT_EQ(chains.chains[0].open, 0);
    EXPECT_EQ(chains.chains[0].count, 1);
    section_chains_free(&chains);

    // The same circle now goes through the whole add, with the role and kind of the build above,
    // to see the flags that its single closed chain leads to.
    const std::uint32_t flags = add(SECTION_ROLE_LIST_FIRST, 1, {full}, false, false);
    EXPECT_NE(flags & SECTION_PLANAR, 0u);
    EXPECT_NE(flags & SECTION_LINES_ARCS, 0u);
    EXPECT_NE(flags & SECTION_FIRST_ROLE, 0u);
    EXPECT_EQ(rebuild_test::kernel_list_words(store.sections).size(), 1u);
}

TEST_F(EntityListSections, SectionsThatMakeNoSingleChainAreRefused) {
    // The two circles have radius 1 and centres 5 apart, more than the 2 at which they would
    // touch, so nothing can join them into one chain.
    struct Case {
        const char* name;
        std::vector<entity_tag> curves;
        std::int32_t status;
    } cases[] = {
        {"two loops", {circle(0, 0, 1), circle(5, 0, 1)}, SECTION_CHAINS_SEVERAL},
        {"no curves", {}, SOLID_OP_NO_PROFILE_ENTITIES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        section_closure closure{1, 2};
        section_chains chains;
        std::int32_t status = -1;
        section_chains_build(SECTION_ROLE_LIST_FIRST, 1, list_of(c.curves), nullptr, TOLERANCES,
                             &closure, &chains, &status);
        EXPECT_EQ(status, c.status);
        // The chains are released after a refused build too, so section_chains_free has to accept
        // whatever such a build leaves behind.
        section_chains_free(&chains);
    }
}

TEST_F(EntityListSections, AWholeRole21SectionDropsTheReverseRequest) {
    // Two lines meeting at (1, 0) form one open chain. All three adds below use it and ask for the
    // reverse, so the differing flags come only from role, kind and the unchanged argument.
    const std::vector<entity_tag> run = {line(0, 0, 1, 0), line(1, 0, 1, 1)};
    const std::uint32_t whole =
        add(SECTION_ROLE_SOLID_FIRST, SECTION_SOLID_FEATURE, run, true, true);
    EXPECT_EQ(whole & SECTION_REVERSED, 0u);
    EXPECT_NE(whole & SECTION_WHOLE, 0u);
    const std::uint32_t reversed =
        add(SECTION_ROLE_SOLID_FIRST, SECTION_SOLID_FEATURE, run, true, false);
    EXPECT_NE(reversed & SECTION_REVERSED, 0u);
    EXPECT_EQ(reversed & SECTION_WHOLE, 0u);
    // An unchanged section of a type that keeps sub-lists gets one.
    const std::uint32_t kept = add(SECTION_ROLE_LIST_SECOND, 3, run, true, true);
    EXPECT_NE(kept & SECTION_SUBLIST, 0u);
    EXPECT_EQ(kept & SECTION_REVERSED, 0u);
    // Three sections are in the store by now, but only the last add made a sub-list.
    EXPECT_EQ(rebuild_test::kernel_list_words(store.sublists).size(), 1u);
    // The first of the three sections is planar and not reversed; three are too many.
    EXPECT_EQ(first_section_flags_check(store), 0);
    // The count comes from the adds above, so another add or one fewer in this test changes what
    // this check sees.
    EXPECT_EQ(section_count_check(store), SECTION_TOO_MANY);
}

TEST_F(EntityListSections, TheSmallChecksAnswerByTheirTables) {
    // In these rows a first count of 2 is enough alone. With 1, one of the others has to be 3, and
    // 2 with 2 does not do; with 0 even two threes fail.
    struct Count {
        std::int32_t a, b, c;
        bool answer;
    } counts[] = {
        {2, 0, 0, true}, {1, 3, 0, true}, {1, 0, 3, true}, {1, 2, 2, false}, {0, 3, 3, false}};
    for (const Count& k : counts)
        EXPECT_EQ(section_count_test(k.a, k.b, k.c), k.answer) << k.a << k.b << k.c;
    // A first argument of 1.0 gives 2 with kind 1, and so does 0.0 with kind 3; 0.0 with kind 6
    // gives 1.
    EXPECT_EQ(section_closure_kind(1.0, 1), 2);
    EXPECT_EQ(section_closure_kind(0.0, 3), 2);
    EXPECT_EQ(section_closure_kind(0.0, 6), 1);
    std::int32_t status = -1;
    // The direction turns by 90 degrees at (1, 0): the lines connect but are not tangent, which
    // only the first of the three roles below refuses.
    const std::vector<entity_tag> corner = {line(0, 0, 1, 0), line(1, 0, 1, 1)};
    section_chain_check(SECTION_ROLE_LIST_SECOND, 2, corner.data(), TOLERANCES, &status);
    EXPECT_EQ(status, SECTION_NOT_TANGENT);
    // The status still holds the refusal from the call before, so the 0 expected next shows that a
    // passing check writes it too.
    section_chain_check(SECTION_ROLE_SOLID_SECOND, 2, corner.data(), TOLERANCES, &status);
    EXPECT_EQ(status, 0);
    section_chain_check(SECTION_ROLE_LIST_FIRST, 2, corner.data(), TOLERANCES, &status);
    EXPECT_EQ(status, 0);

    // Six entries hold the largest answer expected below. The calls share the array, so codes[2]
    // is read as the last call left it.
    std::int32_t codes[6] = {};
    (void)add(SECTION_ROLE_LIST_FIRST, 1, corner, false, false);
    EXPECT_EQ(section_step_codes(0, 0, store, codes), 2);  // a single section
    (void)add(SECTION_ROLE_LIST_FIRST, 1, corner, false, false);
    EXPECT_EQ(section_step_codes(0, 0, store, codes), 6);
    EXPECT_EQ(section_step_codes(1, 0, store, codes), 3);
    EXPECT_EQ(codes[2], 6);
}

// A square section in z = 0 against paths leaving it: straight up passes, along the plane fails,
// slanted passes or fails by the limit; a section with a sub-list is passed over; no path passes.
TEST_F(EntityListSections, APathMustLeaveTheEndSectionsAcrossTheirPlanes) {
    // The lines run end to end and return to (0, 0), giving a closed planar section whose normal
    // is the z axis.
    const std::vector<entity_tag> square = {line(0, 0, 1, 0), line(1, 0, 1, 1), line(1, 1, 0, 1),
                                            line(0, 1, 0, 0)};
    (void)add(SECTION_ROLE_LIST_FIRST, 1, square, false, false);
    auto path = [](double dx, double dz) {
        const double from[3] = {0.5, 0.5, 0}, to[3] = {0.5 + dx, 0.5, dz};
        entity_tag made = 0;
        line_entity_create(from, to, &made);
        return rebuild_test::kernel_list_of(KERNEL_LIST_INTS, {static_cast<std::int32_t>(made)});
    };
    // A larger limit is more lenient. The slanted path runs along (5, 0, 5), whose squared cosine
    // with the normal is 25 / 50 = 0.5; the limits 0.6 and 0.4 lie on either side of that.
    struct Case {
        const char* name;
        std::int32_t path;
        double limit;
        bool passes;
    } cases[] = {
        {"no path", 0, 0.0, true},
        {"straight up", path(0, 5), 1.0e-9, true},
        {"along the plane", path(5, 0), 0.5, false},
        {"slanted 45 degrees, limit 0.6", path(5, 5), 0.6, true},
        {"slanted 45 degrees, limit 0.4", path(5, 5), 0.4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sections_path_alignment_check(store, nullptr, c.path, c.limit), c.passes)
            << c.name;
}

// A face of 500 edges gives all 500 of its edges' entities, in the kernel's order (an array of
// room for 402 entries would have been written past its end), and a role-21 section the face's
// own entity. A kernel entity of another class is refused.
TEST_F(EntityListSections, AllItemsOfALargeFaceComeBackWhole) {
    constexpr std::int32_t sides = 500;
    const std::int32_t join = 18, on = 1, off = 0;
    const double no_value = 0.0;
    std::int32_t error = -1;
    // This option stays set in the kernel across calls, so it is switched off again once the
    // outline is drawn.
    kernel_entry_226(&join, &on, &no_value, &error);
    kernel_tag body = 0;
    for (std::int32_t k = 0; k < sides; ++k) {
        // The remainder sends the last side back to angle 0: for k = 499, (k + 1) % 500 is 0, so
        // its end is exactly the first side's start. Using 2 pi there would leave a tiny rounding
        // gap in the sine.
        const double a0 = 2 * PI * k / sides, a1 = 2 * PI * ((k + 1) % sides) / sides;
        const double a[3] = {100 * std::cos(a0), 100 * std::sin(a0), 0};
        const double b[3] = {100 * std::cos(a1), 100 * std::sin(a1), 0};
        const double along[3] = {b[0] - a[0], b[1] - a[1], 0};
        // Inside the loop this name hides the fixture's line() helper.
        std::int32_t line = 0, count = 0, list = 0, body_count = 0, body_list = 0;
        kernel_entry_059(a, along, &line, &error);
        kernel_entry_223(&body, &line, a, b, &count, &list, &body_count, &body_list, &error);
        ASSERT_EQ(error, KERNEL_OK) << k;
        // The first side goes in with body 0 and the new body comes back in the list; later sides
        // pass that body and so extend the same outline.
        if (body == 0) body = rebuild_test::kernel_list_words(body_list).front();
    }
    kernel_entry_226(&join, &off, &no_value, &error);
    const std::int32_t own_plane = 0, flag = 1;
    kernel_entry_005(&body, &own_plane, &flag, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const std::vector<kernel_tag> faces = rebuild_test::faces_of(body);
    ASSERT_EQ(faces.size(), 1u);
    std::int32_t edge_count = 0;
    kernel_tag* edges = nullptr;
    ASSERT_EQ(kernel_entity_items_c(faces[0], &edge_count, &edges), 0);
    ASSERT_EQ(edge_count, sides);
    // Entities are made in the order the kernel lists the edges, because the comparison below
    // checks order as well as content.
    std::vector<entity_tag> edge_entities(sides);
    for (std::int32_t k = 0; k < sides; ++k)
        class70_create_default(edges[k], COMPOUND_KIND_MEMBER, &edge_entities[k]);
    mem_free(edges);
    entity_tag face = 0;
    class70_create_default(faces[0], COMPOUND_CLASS_MEMBER, &face);

    // Count and array start as -1 and null, so the values checked next must come from the call.
    // The array it returns belongs to the caller, who frees it with mem_free.
    section_items_args args{face, SECTION_ROLE_SOLID_SECOND, -1, nullptr};
    section_items_list(&args);
    ASSERT_EQ(args.count, sides);
    EXPECT_EQ(std::vector<entity_tag>(args.array, args.array + sides), edge_entities);
    mem_free(args.array);

    // Refilling the whole struct also clears the pointer that was just freed.
    args = {face, SECTION_ROLE_SOLID_FIRST, -1, nullptr};
    section_items_list(&args);
    ASSERT_EQ(args.count, 1);
    EXPECT_EQ(args.array[0], face);
    mem_free(args.array);

    entity_tag edge = edge_entities[0];
    args = {edge, SECTION_ROLE_SOLID_SECOND, -1, nullptr};
    EXPECT_EQ(testsupport::raised([&] { section_items_list(&args); }), GENERIC_ERROR_CODE);
    // The refusal leaves the array null, so there is nothing to free on this path.
    EXPECT_EQ(args.array, nullptr);
}

}  // namespace
