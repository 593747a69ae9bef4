// Free edges of sheets before and after they are sewn, whether matched edges close a list of
// sheets (closed, open, a sheet joined to nothing), the gap an edge is treated within, which
// edges want treating, and the sorted-array helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/compound.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/links.h"
#include "model/rebuild/node_utilities.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/body_lists.h"
#include "objdb/checkpoints.h"
#include "services/kernel/census.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace {

using Values = std::vector<std::int32_t>;

class BodyLists : public nodes_test::CurrentContainer {
protected:
    // A plane sheet in z = 0 over x from x0 to x1 and y from 0 to 30.
    static std::int32_t plate(double x0, double x1) {
        const double origin[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
        std::int32_t plane = 0, error = -1;
        kernel_entry_063(origin, normal, &plane, &error);
        std::int32_t ranges[2] = {};
        const double u[2] = {x0, x1}, v[2] = {0, 30};
        for (std::int32_t k = 0; k < 2; ++k) {
            EXPECT_EQ(kernel_list_create_checked(KERNEL_LIST_REALS, &ranges[k]), 0);
            EXPECT_EQ(kernel_list_reals_add_checked(ranges[k], 0, 2, k == 0 ? u : v), 0);
        }
        const std::int32_t none = 0;
        std::int32_t sheet = 0;
        kernel_entry_032(&plane, &none, nullptr, ranges, &sheet, &error);
        EXPECT_EQ(error, 0);
        return sheet;
    }
    static std::int32_t tags(const Values& values) {
        std::int32_t list = 0;
        EXPECT_EQ(kernel_list_create_checked(KERNEL_LIST_TAGS, &list), 0);
        if (!values.empty()) {
            EXPECT_EQ(kernel_list_tags_add_checked(list, 0, static_cast<std::int32_t>(values.size()),
                                                   values.data()),
                      0);
        }
        return list;
    }
    static Values free_edges(std::int32_t body) {
        const std::int32_t list = tags({});
        std::int32_t count = -1, error = -1;
        body_free_edges(body, list, &count, &error);
        EXPECT_EQ(error, 0);
        Values edges(static_cast<std::size_t>(count));
        if (count > 0) {
            EXPECT_EQ(kernel_list_tags_get_checked(list, 1, count, edges.data()), 0);
        }
        (void)kernel_wrapper_088(list);
        return edges;
    }
    // The edge of a sheet on the line x = at.
    static std::int32_t edge_at(std::int32_t sheet, double at) {
        for (const std::int32_t edge : free_edges(sheet)) {
            double box[6] = {};
            EXPECT_EQ(kernel_entity_box_checked(edge, box), 0);
            if (box[0] > at - 1e-6 && box[3] < at + 1e-6) return edge;
        }
        ADD_FAILURE() << "no edge at x = " << at;
        return 0;
    }
};

TEST_F(BodyLists, MatchedEdgesCloseTheSheetsOnlyWhenEveryFreeEdgeIsAmongThem) {
    const std::int32_t left = plate(0, 20), right = plate(20, 45);
    const Values left_free = free_edges(left), right_free = free_edges(right);
    ASSERT_EQ(left_free.size(), 4u);
    ASSERT_EQ(right_free.size(), 4u);
    const std::int32_t sheets = tags({left, right});
    struct Case {
        std::string name;
        Values a, b;
        std::int32_t answer;
        message_code code;
    };
    const Case cases[] = {
        {"the joint", {edge_at(left, 20)}, {edge_at(right, 20)}, KERNEL_SEWN_OPEN, 0},
        {"every free edge", left_free, right_free, KERNEL_SEWN_CLOSED, 0},
        {"nothing matched", {}, {}, KERNEL_SEWN_CLOSED, BODY_LISTS_NOT_CONNECTED},
        {"right joined to nothing", left_free, {}, KERNEL_SEWN_CLOSED, BODY_LISTS_NOT_CONNECTED},
    };
    for (const Case& c : cases) {
        const std::int32_t a = tags(c.a), b = tags(c.b);
        std::int32_t answer = 0, error = -1;
        message_code code = -1;
        sheets_closed_test(sheets, a, b, &answer, &code, &error);
        EXPECT_EQ(error, 0) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        if (c.code == 0) {
            EXPECT_EQ(answer, c.answer) << c.name;
        }
        (void)kernel_wrapper_088(a);
        (void)kernel_wrapper_088(b);
    }

    // Sewn along the joint, the two sheets are one whose outline has six free edges.
    std::int32_t list_a = 0, list_b = 0, pairs = 0, turn = 0, turns = 0, left_out = 0, lefts = 0;
    std::int32_t error = -1;
    kernel_entry_057(&sheets, &list_a, &list_b, &pairs, &turn, &turns, &left_out, &lefts, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(free_edges(left).size(), 6u);
}

TEST_F(BodyLists, EdgesAreTreatedWithinTheirOwnSizeAndOnlyWhenNotLinesOrConics) {
    const std::int32_t sheet = plate(0, 20);
    const std::int32_t side = edge_at(sheet, 20);  // 30 long: twice its diagonal is 60
    double limit = -1;
    edge_gap_limit(side, 100, &limit);
    EXPECT_NEAR(limit, 60, 1e-9);
    edge_gap_limit(side, 1, &limit);
    EXPECT_NEAR(limit, 1, 1e-12);
    EXPECT_EQ(edge_needs_treatment(side, 100, &limit), 0) << "a line is never treated";

    const double poles[12] = {0, 0, 0, 10, 0, 1, 0, 10, 1, 10, 10, 0};
    const double knots[4] = {0, 0, 1, 1};
    kernel_tag curved = 0;
    ASSERT_EQ(kernel_bsurface_sheet_make(2, 2, 2, 2, poles, knots, knots, &curved), 0);
    const Values edges = free_edges(curved);
    ASSERT_FALSE(edges.empty());
    std::int32_t curve = 0, kind = 0, sense = 0;
    double start[3], end[3], t0 = 0, t1 = 0;
    ASSERT_EQ(kernel_curve_query_checked(edges[0], 1, &curve, &kind, start, &t0, end, &t1, &sense),
              0);
    ASSERT_GT(kind, KERNEL_ELLIPSE);
    EXPECT_EQ(edge_needs_treatment(edges[0], 1e-3, &limit), 1) << "kind " << kind;
    EXPECT_EQ(edge_needs_treatment(edges[0], 0, &limit), 0);
}

TEST_F(BodyLists, SortedDifferenceTakesEqualValuesPairByPair) {
    struct Case {
        std::string name;
        Values a, b, missing;
    };
    const Case cases[] = {
        {"pairs", {1, 2, 2, 3, 5}, {2, 3, 4}, {1, 2, 5}},
        {"nothing taken", {1, 2}, {}, {1, 2}},
        {"all taken", {2, 2}, {2, 2, 7}, {}},
        {"empty", {}, {1}, {}},
    };
    for (const Case& c : cases) {
        std::int32_t count = -1;
        std::int32_t* out = nullptr;
        sorted_difference(static_cast<std::int32_t>(c.a.size()), c.a.data(),
                          static_cast<std::int32_t>(c.b.size()), c.b.data(), &count, &out);
        EXPECT_EQ(Values(out, out + count), c.missing) << c.name;
        EXPECT_EQ(out == nullptr, c.missing.empty()) << c.name;
        if (out != nullptr) mem_free(out);
    }
    EXPECT_EQ(int_compare(-5, 3), -1);
    EXPECT_EQ(int_compare(3, 3), 0);
    EXPECT_EQ(int_compare(4, 3), 1);
    const std::int32_t values[3] = {4, 9, 2};
    EXPECT_EQ(int_array_contains(values, 3, 9), 1);
    EXPECT_EQ(int_array_contains(values, 3, 5), 0);
    EXPECT_EQ(int_array_contains(values, 0, 4), 0);
}

// The six faces of the 20 x 30 x 10 box swept from a plate, as two open sheets of three faces
// each (two sides and a cap, the other two sides and the other cap).
struct HalfShells {
    std::int32_t first = 0, second = 0;
};
HalfShells half_shells(std::int32_t plate_sheet) {
    const double up[3] = {0, 0, 10};
    std::int32_t box = 0;
    EXPECT_EQ(kernel_sweep_make(plate_sheet, up, &box), 0);
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    EXPECT_EQ(kernel_entity_items_b(box, &count, &faces), 0);
    EXPECT_EQ(count, 6);
    // The faces by their boxes: the sides at y = 0 and x = 20 with the bottom, the others.
    Values one, other;
    for (std::int32_t k = 0; k < count; ++k) {
        double corners[6] = {};
        EXPECT_EQ(kernel_entity_box_checked(faces[k], corners), 0);
        const bool first_half = corners[4] < 1e-6 || corners[0] > 20 - 1e-6 || corners[5] < 1e-6;
        std::int32_t sheet = 0, error = -1;
        kernel_entry_069(&faces[k], &sheet, &error);
        EXPECT_EQ(error, 0);
        (first_half ? one : other).push_back(sheet);
    }
    mem_free(faces);
    (void)kernel_wrapper_088(box);
    HalfShells made;
    for (Values* half : {&one, &other}) {
        EXPECT_EQ(half->size(), 3u);
        std::int32_t list = 0, body = 0, problems = 0, problem_count = 0, error = -1;
        EXPECT_EQ(kernel_list_create_checked(KERNEL_LIST_TAGS, &list), 0);
        EXPECT_EQ(kernel_list_tags_add_checked(list, 0, 3, half->data()), 0);
        std::uint8_t closed = 9;
        sheet_list_sew(list, SHEET_SEWING_UNSET_GAP, 0, 0, &body, &problems, &problem_count,
                       &closed, &error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(closed, 0) << "three faces of a box are open";
        (half == &one ? made.first : made.second) = body;
        (void)kernel_wrapper_088(list);
    }
    return made;
}

std::int32_t body_type_of(std::int32_t body) {
    std::int32_t type = 0, error = -1;
    kernel_body_type(&body, &type, &error);
    return type;
}

// Two half-shells of a box sew into the closed box (15201: a solid of volume 6000), with or
// without the trial that looks for edges to shorten first; two plates side by side sew into one
// open sheet of two faces.
TEST_F(BodyLists, HalfShellsSewClosedAndPlatesSewOpen) {
    for (const bool trial_first : {false, true}) {
        SCOPED_TRACE(trial_first ? "trial first" : "no trial");
        const HalfShells halves = half_shells(plate(0, 20));
        ASSERT_EQ(body_type_of(halves.first), KERNEL_SHEET);
        const std::int32_t sheets = tags({halves.first, halves.second});
        std::int32_t body = 0, problems = -1, problem_count = -1, error = -1;
        std::uint8_t closed = 9;
        sheet_list_sew(sheets, trial_first ? KERNEL_SEWING_GAP : SHEET_SEWING_UNSET_GAP,
                       trial_first ? 1 : 0, 1, &body, &problems, &problem_count, &closed, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(body, halves.first);
        EXPECT_EQ(body_type_of(body), KERNEL_SOLID);
        double volume = 0;
        kernel_body_volume(&body, &volume, &error);
        EXPECT_NEAR(volume, 20 * 30 * 10, 1e-6);
        EXPECT_EQ(free_edges(body).size(), 0u);
    }
    const std::int32_t left = plate(0, 20), right = plate(20, 45);
    std::int32_t body = 0, problems = -1, problem_count = -1, error = -1;
    std::uint8_t closed = 9;
    sheet_list_sew(tags({left, right}), SHEET_SEWING_UNSET_GAP, 0, 1, &body, &problems,
                   &problem_count, &closed, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(body_type_of(body), KERNEL_SHEET);
    EXPECT_EQ(free_edges(body).size(), 6u);
}

// The trials that look for edges to shorten leave the kernel's objects and the checkpoint stack
// as they were, and name no edge when the first trial matches every free edge; the marks of
// free edges are found again and dropped.
TEST_F(BodyLists, TrialSewingsLeaveNothingBehind) {
    const HalfShells halves = half_shells(plate(0, 20));
    const std::int32_t sheets = tags({halves.first, halves.second});
    // The identity's attribute definition is made once and kept, like every definition.
    kernel_tag definition = 0;
    ASSERT_EQ(kernel_attrib_def_find(EDGE_IDENTITY_ATTRIBUTE, &definition), 0);
    const std::int64_t objects = kernel_live_objects();
    const std::int32_t marks = checkpoint_count_tag(1);
    std::int32_t* edges = nullptr;
    std::int32_t count = -1, error = -1;
    message_code code = -1;
    sheet_list_unmatched_edges(sheets, KERNEL_SEWING_GAP, 1.0, &edges, &count, &code, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(edges, nullptr);
    EXPECT_EQ(kernel_live_objects(), objects);
    EXPECT_EQ(checkpoint_count_tag(1), marks);
    EXPECT_EQ(free_edges(halves.first).size(), 6u) << "the sheets are as they were";

    std::int32_t* marked = nullptr;
    free_edges_mark(sheets, &count, &marked, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(count, 12);
    mem_free(marked);
    free_edges_marked(sheets, &marked, &count);
    EXPECT_EQ(count, 12);
    mem_free(marked);
    free_edges_marked(sheets, &marked, &count);
    EXPECT_EQ(count, 0) << "the marks were dropped";
    EXPECT_EQ(marked, nullptr);
}

// Sheets are ordered into a chain from the first one as they join: a sheet that joins none is
// left out and counted; a single sheet is refused (670369), and so is a chain of one sheet
// (670361).
TEST_F(BodyLists, SheetsAreOrderedIntoAChainThatJoins) {
    const std::int32_t a = plate(0, 20), b = plate(20, 45), far = plate(100, 120),
                       c = plate(45, 50);
    const struct {
        const char* what;
        Values sheets, chain;
        std::int32_t left_out;
        message_code code;
    } cases[] = {{"a chain and a stray", {a, far, c, b}, {a, b, c}, 1, 0},
                 {"one sheet", {a}, {a}, 0, BODY_LISTS_TOO_FEW},
                 {"nothing joins", {a, far}, {a, far}, 0, BODY_LISTS_SEWING_OPEN}};
    for (const auto& c_ : cases) {
        std::int32_t sheets = tags(c_.sheets), out = 0, left_out = -1, error = -1;
        std::uint8_t all_named = 9;
        message_code code = -1;
        const std::int32_t marks = checkpoint_count_tag(1);
        sheet_list_order_and_sew(&sheets, &all_named, &out, &left_out, &code, &error);
        EXPECT_EQ(error, 0) << c_.what;
        EXPECT_EQ(code, c_.code) << c_.what;
        EXPECT_EQ(checkpoint_count_tag(1), marks) << c_.what;
        if (c_.code != 0) continue;
        Values chain(c_.chain.size());
        EXPECT_EQ(kernel_list_tags_get_checked(sheets, 1, static_cast<std::int32_t>(chain.size()),
                                               chain.data()),
                  0);
        EXPECT_EQ(chain, c_.chain) << c_.what;
        EXPECT_EQ(left_out, c_.left_out) << c_.what;
        EXPECT_EQ(free_edges(b).size(), 4u) << "nothing is sewn";
    }
}

// Two half-shells sewn as a pair: the first becomes the closed box and is the one body of the
// answer. Resetting the tolerances of a list of bodies keeps them and their volumes, leaves the
// checkpoint stack as it was and puts the kernel's tolerance option back.
TEST_F(BodyLists, APairIsSewnAndBodiesAreReset) {
    const HalfShells halves = half_shells(plate(0, 20));
    std::int32_t out = 0, error = -1;
    std::uint8_t changed = 0;
    body_pair_sew(halves.first, halves.second, SHEET_SEWING_UNSET_GAP, 0, &out, &changed, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(changed, 1);
    Values answer(1);
    ASSERT_EQ(kernel_list_tags_get_checked(out, 1, 1, answer.data()), 0);
    EXPECT_EQ(answer.front(), halves.first);
    EXPECT_EQ(body_type_of(halves.first), KERNEL_SOLID);

    std::int32_t state = -1;
    double value = 0;
    ASSERT_EQ(kernel_option_get_checked(7, &state, &value), 0);
    const std::int32_t marks = checkpoint_count_tag(1);
    bodies_reset(tags({halves.first}), &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(checkpoint_count_tag(1), marks);
    std::int32_t after = -2;
    ASSERT_EQ(kernel_option_get_checked(7, &after, &value), 0);
    EXPECT_EQ(after, state);
    double volume = 0;
    kernel_body_volume(&halves.first, &volume, &error);
    EXPECT_NEAR(volume, 6000, 1e-6);
}

// The first face of a sheet.
std::int32_t first_face(std::int32_t sheet) {
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    EXPECT_EQ(kernel_entity_items_b(sheet, &count, &faces), 0);
    const std::int32_t face = count > 0 ? faces[0] : 0;
    mem_free(faces);
    return face;
}

// A sheet's items count as linked when a node made them, and as named when that node is an
// entity-list node. Only a chain of sheets whose linked items are all named is sewn and made known
// to the session as one open body; any other chain is ordered and left as it was.
TEST_F(BodyLists, OnlySheetsOfEntityListNodesAreSewnAndPublished) {
    persistent_object* listing = node(1, "ELIST");
    persistent_object* listing_too = node(2, "ELIST");
    persistent_object* other = node(3, "DATUMPT");
    const std::int32_t plain = plate(200, 220);
    struct Count {
        const char* what;
        std::int32_t sheet;
        persistent_object* maker;
        std::int32_t count, named;
    };
    const std::int32_t named_sheet = plate(0, 20), other_sheet = plate(20, 45);
    const Count counts[] = {{"an entity-list node's", named_sheet, listing, 1, 1},
                            {"another node's", other_sheet, other, 1, 0},
                            {"nobody's", plain, nullptr, 0, 0}};
    for (const Count& c : counts) {
        if (c.maker != nullptr) node_link_attribute_set(first_face(c.sheet), c.maker, 1, 0);
        std::int32_t count = -1, named = -1, error = -1;
        sheet_items_named_count(c.sheet, &count, &named, &error);
        EXPECT_EQ(error, 0) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        EXPECT_EQ(named, c.named) << c.what;
    }

    const std::int32_t left = plate(100, 120), right = plate(120, 150);
    node_link_attribute_set(first_face(left), listing, 2, 0);
    node_link_attribute_set(first_face(right), listing_too, 1, 0);
    const struct {
        const char* what;
        Values sheets;
        std::uint8_t all_named;
        std::size_t first_free;
    } cases[] = {{"a chain with another node's sheet", {named_sheet, other_sheet}, 0, 4},
                 {"a chain of entity-list sheets", {left, right}, 1, 6}};
    for (const auto& c : cases) {
        std::int32_t sheets = tags(c.sheets), out = 0, left_out = -1, error = -1;
        std::uint8_t all_named = 9;
        message_code code = -1;
        sheet_list_order_and_sew(&sheets, &all_named, &out, &left_out, &code, &error);
        EXPECT_EQ(error, 0) << c.what;
        EXPECT_EQ(code, 0) << c.what;
        EXPECT_EQ(all_named, c.all_named) << c.what;
        EXPECT_EQ(free_edges(c.sheets.front()).size(), c.first_free) << c.what;
    }
    // The sewn sheet is one open body of two faces that the session knows as an entity.
    EXPECT_EQ(body_type_of(left), KERNEL_SHEET);
    std::int32_t faces = 0;
    kernel_tag* items = nullptr;
    ASSERT_EQ(kernel_entity_items_b(left, &faces, &items), 0);
    mem_free(items);
    EXPECT_EQ(faces, 2);
    const std::uint32_t entity = entity_of_kernel_tag_or_0(left);
    ASSERT_NE(entity, 0u);
    EXPECT_EQ(class70_status_stored(entity), 2);
}

// A pair node's link bodies are reset only when both links' first end nodes carry a feature
// identity; the answer tells whether they did.
TEST_F(BodyLists, APairNodeResetsItsLinkBodiesOnlyWithBothIdentities) {
    const struct {
        const char* what;
        bool definition;
        std::int32_t links;          // how many of the two link words hold a link
        std::int32_t identities;     // how many of their end nodes carry an identity
        std::uint8_t answer;
    } cases[] = {{"no definition", false, 0, 0, 0},
                 {"no links", true, 0, 0, 0},
                 {"one link", true, 1, 1, 0},
                 {"one identity", true, 2, 1, 0},
                 {"both identities", true, 2, 2, 1}};
    const std::int32_t block = half_shells(plate(0, 20)).first;
    for (const auto& c : cases) {
        persistent_object* pair = node(1);
        if (c.definition) {
            persistent_object* definition = object_create_current(definition_class(DEFINITION_ROW_SOLID_FEATURE));
            object_ref_set(pair, NODE_DEFINITION, definition);
            for (std::int32_t k = 0; k < c.links; ++k) {
                persistent_object* end = node(2 + k);
                if (k < c.identities) {
                    kernel_tag identity = 0;
                    ASSERT_EQ(kernel_attribute_create(block, KERNEL_FACE, 0, 0, &identity), 0);
                    object_word_set(end, MODEL_NODE_IDENTITY_TAG,
                                    static_cast<std::uint32_t>(identity));
                }
                persistent_object* link = object_create_current(link_one_ended_class());
                object_ref_set(link, LINK_END_NODE, end);
                object_ref_set(definition, 5 + k, link);
            }
        }
        const std::int32_t marks = checkpoint_count_tag(1);
        EXPECT_EQ(pair_node_bodies_reset(pair), c.answer) << c.what;
        EXPECT_EQ(checkpoint_count_tag(1), marks) << c.what;
    }
}

}  // namespace
