// The projected view build on the real kernel: a box seen along its diagonal and a cylinder seen
// from the side give items on their visible outline at the projected corners, tied to the edge
// and body they came from; an incremental build without changes does nothing, a full rebuild
// replaces the items; a box placed by an occurrence is drawn moved by the placement, its items
// tied to the occurrence's stand-ins; a build that fails midway leaves no list, scratch unit or
// item behind; the pass over copied bodies makes items only of labelled sub-entities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "access/compound.h"
#include "access/ranges.h"
#include "app/app.h"
#include "app/cut_annotations.h"
#include "app/display_test_support.h"
#include "app/member_items_testing.h"
#include "app/view_links.h"
#include "app/view_projection.h"
#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "entitydb/worksets.h"
#include "graphics/display/display_flags.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/primitive.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/paged.h"
#include "services/kernel/kernel.h"
#include "services/model_data/model_geometry.h"
#include "services/objstore/objstore_container.h"
#include "services/shared/projected_items.h"
#include "testsupport/files.h"
#include "testsupport/occurrence_double.h"
#include "testsupport/raised.h"

namespace {

using entitydb_test::Model;

const double r2 = 1 / std::sqrt(2.0), r3 = 1 / std::sqrt(3.0), r6 = 1 / std::sqrt(6.0);
// Seen along the box's diagonal: the corner (10, 20, 30) nearest, (0, 0, 0) hidden.
const double DIAGONAL_FRAME[9] = {-r2, r2, 0, -r6, -r6, 2 * r6, r3, r3, r3};
// Seen from the side: y to the right, z up, looking along -x, so that the cylinder's seam (at
// angle 0, the points (1, 0, z)) faces the viewer in the middle of the drawing.
const double SIDE_FRAME[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};

struct Point2 {
    double x, y;
};

class ViewProjection : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        model = entitydb_test::model(dir.file("views.mdl").c_str());
        app_testing::primitive_callbacks_once();
        // Drawn kinds carry display properties, as the program's start-up makes them.
        for (const model_class drawn : {CLASS_LINE, CLASS_SPLINE})
            entity_type_flag_word_set(
                drawn.value, entity_type_flag_word(drawn.value) | TYPE_FLAG_PROPERTY_CLASS);
        view = entity_create_in_container(model.tag, CLASS_VIEW.value, 0, 0);
        set_current_container_quiet(entity_container_id(view));  // bodies are made there
    }
    void TearDown() override {
        copied_body_lists_close();
        clear_definition_list();
        archive_testing::session_models_unload();
    }

    // The view's frame (its axes kept in a frame entity of the second current container).
    void frame(const double axes[9]) {
        set_current_second_raw(entity_container_id(view));
        entity_frame_reals_put(&view, axes);
    }
    // The kernel entities of a kind in a body.
    static std::vector<std::int32_t> kernel_items(std::int32_t body, std::int32_t kind) {
        std::int32_t list = 0, count = 0, error = 0;
        const std::int32_t first = 1;
        kernel_entry_131(&body, &kind, &list, &count, &error);
        std::vector<std::int32_t> tags(static_cast<std::size_t>(count));
        if (count > 0) kernel_entry_125(&list, &first, &count, tags.data(), &error);
        kernel_entry_086(&list, &error);
        return tags;
    }
    // The body's entity with the entities of its faces and edges, complete as a loaded model's.
    entity_tag body_entity(kernel_tag body) {
        entity_tag entity = 0;
        EXPECT_EQ(body_entity_with_items(&body, &entity), 0);
        entity_create_done(&entity);
        for (const std::int32_t kind : {KERNEL_FACE, KERNEL_EDGE}) {
            for (std::int32_t tag : kernel_items(body, kind)) {
                entity_tag member = 0;
                (void)entity_of_kernel_tag(&tag, &member);
                if (member != 0 && entity_state(&member) == ENTITY_STATE_OPEN)
                    entity_create_done(&member);
            }
        }
        return entity;
    }
    entity_tag box(const double corner[3], const double size[3]) {
        kernel_tag body = 0;
        EXPECT_EQ(kernel_block_make(corner, size, &body), KERNEL_OK);
        return body_entity(body);
    }
    static std::vector<entity_tag> items_of(entity_tag member) {
        return app_testing::items_of(member);
    }
    // The two ends of the line that draws an item, in the view's plane.
    static std::pair<Point2, Point2> ends_of(entity_tag item) {
        const entity_tag owner = item_owner_get(item);
        double start[3] = {}, end[3] = {};
        EXPECT_EQ(entity_class_code(&owner), CLASS_LINE.value);
        (void)model_line_get(&owner, start, end);
        EXPECT_EQ(start[2], 0.0);
        return {{start[0], start[1]}, {end[0], end[1]}};
    }
    // The item's two ends lie at projected corners (within 1e-6), neither at the hidden one.
    static void expect_ends_at_corners(entity_tag item, const std::vector<Point2>& corners,
                                       Point2 far) {
        const auto [a, b] = ends_of(item);
        for (const Point2 p : {a, b}) {
            bool at_corner = false;
            for (const Point2 c : corners) at_corner |= std::hypot(p.x - c.x, p.y - c.y) < 1e-6;
            EXPECT_TRUE(at_corner) << p.x << " " << p.y;
            EXPECT_GT(std::hypot(p.x - far.x, p.y - far.y), 1e-3) << "the far corner is hidden";
        }
    }
    // A model point as the view shows it, in the view's model lengths.
    Point2 projected(const double axes[9], double x, double y, double z) {
        double factor = 1.0;
        entity_unit_scale_get(view, &factor, nullptr);
        return {factor * (axes[0] * x + axes[1] * y + axes[2] * z),
                factor * (axes[3] * x + axes[4] * y + axes[5] * z)};
    }
    // The next kernel tag: tags are never used again, so every tag below it and above an
    // earlier probe was made in between.
    static std::int32_t kernel_probe() {
        std::int32_t list = 0, error = 0;
        const std::int32_t kind = KERNEL_LIST_INTS;
        kernel_entry_060(&kind, &list, &error);
        kernel_entry_086(&list, &error);
        return list;
    }
    static void expect_no_list_between(std::int32_t first, std::int32_t last) {
        for (std::int32_t tag = first + 1; tag < last; ++tag) {
            std::int32_t count = 0, error = 0;
            kernel_entry_025(&tag, &count, &error);
            EXPECT_NE(error, 0) << "kernel list " << tag << " was left behind";
        }
    }

    testsupport::TempDir dir{"views."};
    Model model{};
    entity_tag view = 0;
};

TEST_F(ViewProjection, ABoxSeenAlongItsDiagonalGivesItsNineVisibleEdgesAtTheProjectedCorners) {
    frame(DIAGONAL_FRAME);
    const double corner[3] = {0, 0, 0}, size[3] = {10, 20, 30};
    const entity_tag body = box(corner, size);
    view_project_members(view, 0, 1);

    const std::vector<entity_tag> items = items_of(body);
    ASSERT_EQ(items.size(), 9u) << "the three hidden edges make no item";
    std::vector<Point2> corners, ends;
    for (double x : {0.0, 10.0})
        for (double y : {0.0, 20.0})
            for (double z : {0.0, 30.0}) corners.push_back(projected(DIAGONAL_FRAME, x, y, z));
    const Point2 far = corners.front();
    for (const entity_tag item : items) {
        EXPECT_EQ(item_member_get(item), body);
        const entity_tag edge = item_edge_get(item);
        EXPECT_TRUE(class70_is_kind_member(edge)) << "an item lies on an edge entity";
        entity_tag edge_body = 0;
        class70_kernel_ref_get(&edge, &edge_body);
        EXPECT_EQ(edge_body, body);
        EXPECT_EQ(projected_item_view(item), view);
        expect_ends_at_corners(item, corners, far);
    }
    for (std::int32_t k = 0; k < ITEM_LIST_COUNT; ++k) EXPECT_EQ(view_item_list(k), 0);
    EXPECT_EQ(paged_file_exists("PRJPTS"), 0);
}

// Compound entities seen through occurrences: a compound entity keeps its occurrences in its
// instance's slot set, which the library's start-up gives to each type flagged so.
class PlacedViewProjection : public ViewProjection {
protected:
    void SetUp() override {
        occurrence_double::compound_flags_set();
        ViewProjection::SetUp();
        occurrence_double::compound_flags_set();
    }
};

TEST_F(PlacedViewProjection, ABoxPlacedByAnOccurrenceIsProjectedMovedAndTiedToItsStandIns) {
    occurrence_double::Occurrences occurrences;
    frame(DIAGONAL_FRAME);
    const Model definition = entitydb_test::model("placed box");
    set_current_container_quiet(definition.id);
    const double corner[3] = {0, 0, 0}, size[3] = {10, 20, 30};
    const entity_tag body = box(corner, size);
    set_current_container_quiet(entity_container_id(view));
    const entity_tag instance = occurrences.instance(model.tag, definition.tag);
    const entity_tag occurrence = proxy_resolve_ptr(instance, body);
    ASSERT_NE(occurrence, 0u);
    // A quarter turn about z, then moved by (5, -7, 11).
    const placement_matrix placement = occurrence_double::placement(1, {5.0, -7.0, 11.0}, 1.0);
    occurrences.place(occurrence, placement);

    view_item_lists_build(view, 0, nullptr);
    std::int32_t results = 0, made = 0;
    ASSERT_EQ(kernel_list_create_checked(KERNEL_LIST_INTS, &results), KERNEL_OK);
    const std::int32_t input = static_cast<std::int32_t>(occurrence);
    view_members_project(&input, view, &made, results, /*kernel_tag_flag=*/0, 1);
    std::vector<std::int32_t> words(static_cast<std::size_t>(made));
    if (made > 0) (void)kernel_list_ints_get_checked(results, 1, made, words.data());
    item_lists_release();
    kernel_wrapper_086(results);

    ASSERT_EQ(made, 9) << "the three hidden edges of the moved box make no item";
    std::vector<Point2> corners;
    Point2 far{};
    double nearest = 1e300;
    for (double x : {0.0, 10.0})
        for (double y : {0.0, 20.0})
            for (double z : {0.0, 30.0}) {
                const double at[3] = {x, y, z};
                double moved[3];
                apply_placement(at, moved, placement);
                corners.push_back(projected(DIAGONAL_FRAME, moved[0], moved[1], moved[2]));
                // The corner farthest from the viewer is hidden.
                const double depth = moved[0] + moved[1] + moved[2];
                if (depth < nearest) {
                    nearest = depth;
                    far = corners.back();
                }
            }
    // The references name the stand-ins: a stand-in reads back as the entity it stands for,
    // and the entity itself (the box, each edge) holds no item in its inverse lists.
    EXPECT_TRUE(items_of(body).empty()) << "the items' member is the occurrence, not the box";
    for (const std::int32_t word : words) {
        const auto item = static_cast<entity_tag>(word);
        EXPECT_EQ(item_member_get(item), body);
        const entity_tag edge = item_edge_get(item);
        EXPECT_TRUE(class70_is_kind_member(edge)) << "it stands for an edge entity";
        entity_tag edge_body = 0;
        class70_kernel_ref_get(&edge, &edge_body);
        EXPECT_EQ(edge_body, body);
        entity_tag* owners = nullptr;
        std::int32_t owner_count = 0;
        edge_items_owners_get({edge, &owners, &owner_count});
        EXPECT_EQ(owner_count, 0) << "the item's edge is the edge's stand-in, not the edge";
        mem_free(owners);
        expect_ends_at_corners(item, corners, far);
    }
    for (std::int32_t k = 0; k < ITEM_LIST_COUNT; ++k) EXPECT_EQ(view_item_list(k), 0);
}

TEST_F(ViewProjection, ACylinderSeenFromTheSideGivesItsTwoOutlinesAndNoSeam) {
    frame(SIDE_FRAME);
    const double base[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
    kernel_tag cylinder = 0;
    ASSERT_EQ(kernel_cylinder_make(base, axis, 1.0, 2.0, &cylinder), KERNEL_OK);
    const entity_tag body = body_entity(cylinder);
    view_project_members(view, 0, 1);

    std::vector<double> verticals;
    for (const entity_tag item : items_of(body)) {
        const entity_tag owner = item_owner_get(item);
        std::vector<Point2> points;
        if (entity_class_code(&owner) == CLASS_LINE.value) {
            const auto [a, b] = ends_of(item);
            points = {a, b};
        } else {
            std::int32_t count = 0, order = 0;
            ASSERT_EQ(spline_size_get(&owner, &count, &order), 0);
            std::vector<double> knots(static_cast<std::size_t>(count + order)),
                poles(static_cast<std::size_t>(4 * count));
            std::int16_t kind = 0, periodic = 0;
            (void)spline_data_get(&owner, &count, &order, &kind, &periodic, knots.data(),
                                  poles.data());
            for (std::int32_t k = 0; k < count; ++k)
                points.push_back({poles[4 * k], poles[4 * k + 1]});
        }
        double low = points.front().x, high = low, bottom = points.front().y, top = bottom;
        for (const Point2 p : points) {
            low = std::min(low, p.x), high = std::max(high, p.x);
            bottom = std::min(bottom, p.y), top = std::max(top, p.y);
        }
        if (high - low > 1e-3) continue;  // a circle seen edge-on
        verticals.push_back(low);
        EXPECT_NEAR(bottom, 0.0, 1e-3);
        EXPECT_NEAR(top, 2.0, 1e-3);
        EXPECT_TRUE(class70_is_class_member(item_edge_get(item)))
            << "an outline lies on the curved face";
    }
    std::sort(verticals.begin(), verticals.end());
    ASSERT_EQ(verticals.size(), 2u) << "two outlines, no seam";
    EXPECT_NEAR(verticals[0], -1.0, 1e-3);
    EXPECT_NEAR(verticals[1], 1.0, 1e-3);
}

TEST_F(ViewProjection, AnIncrementalBuildWithoutChangesDoesNothingAndAFullBuildReplacesTheItems) {
    frame(DIAGONAL_FRAME);
    const double corner[3] = {0, 0, 0}, size[3] = {10, 20, 30};
    const entity_tag body = box(corner, size);
    view_project_members(view, 0, 0);
    view_links_refresh(view, MEMBER_FLAGS_SHOWN);
    const std::vector<entity_tag> first = items_of(body);
    ASSERT_EQ(first.size(), 9u);
    for (const entity_tag item : first)
        EXPECT_TRUE(range_sense_exists(item_owner_get(item), 1, view))
            << "the first build's items are new on the view";

    view_project_members(view, 0, 0);
    EXPECT_EQ(items_of(body), first) << "no member changed";

    view_project_members(view, 0, 1);
    const std::vector<entity_tag> second = items_of(body);
    ASSERT_EQ(second.size(), 9u) << "replaced, not added";
    for (const entity_tag item : first) {
        EXPECT_EQ(handle_is_live(item), 0);
        EXPECT_EQ(std::count(second.begin(), second.end(), item), 0);
    }
}

TEST_F(ViewProjection, ABuildThatFailsMidwayLeavesNoListUnitOrItemBehind) {
    frame(DIAGONAL_FRAME);
    const double corner[3] = {0, 0, 0}, size[3] = {10, 20, 30};
    const double far_corner[3] = {100, 0, 0};
    const entity_tag kept = box(corner, size);
    const entity_tag lost = box(far_corner, size);
    std::int32_t lost_body = 0, error = 0;
    entity_first_data_word(&lost, &lost_body);
    kernel_entry_086(&lost_body, &error);
    ASSERT_EQ(error, 0);

    const std::int32_t before = kernel_probe();
    EXPECT_NE(testsupport::raised([&] { view_project_members(view, 0, 1); }), 0);
    expect_no_list_between(before, kernel_probe());
    EXPECT_TRUE(items_of(kept).empty());
    EXPECT_TRUE(items_of(lost).empty());
    for (std::int32_t k = 0; k < ITEM_LIST_COUNT; ++k) EXPECT_EQ(view_item_list(k), 0);
    EXPECT_EQ(paged_file_exists("PRJPTS"), 0);

    // The same view builds once the member without body is gone.
    entity_delete(lost);
    view_project_members(view, 0, 1);
    EXPECT_EQ(items_of(kept).size(), 9u);
}

// The pass draws copies whose faces and edges name their sources through labels; here the body
// stands for its own copy (the display pass captures the segments of indexed kernel entities),
// so the labels alone decide which segments become items.
TEST_F(ViewProjection, ThePassOverCopiedBodiesMakesItemsOnlyOfLabelledSubEntities) {
    frame(DIAGONAL_FRAME);
    struct Case {
        const char* name;
        bool labelled;
        std::size_t items;
    };
    for (const Case c : {Case{"no sub-entity labelled", false, 0}, Case{"every edge", true, 9}}) {
        SCOPED_TRACE(c.name);
        const double corner[3] = {0, 0, 0}, size[3] = {10, 20, 30};
        const entity_tag body = box(corner, size);
        std::int32_t copy = 0;
        entity_first_data_word(&body, &copy);
        if (c.labelled)
            for (const std::int32_t edge : kernel_items(copy, KERNEL_EDGE))
                copied_entity_label(edge, body);
        copied_body_lists_open();
        copied_body_add(body, copy);
        const std::int32_t before = kernel_probe();
        view_projection_pass(view, 0, -1, -1, /*full_flag=*/1);
        const std::vector<entity_tag> items = items_of(body);
        EXPECT_EQ(items.size(), c.items);
        for (const entity_tag item : items) {
            EXPECT_EQ(item_edge_get(item), body) << "the label names the source";
            EXPECT_TRUE(range_sense_exists(item_owner_get(item), 2, view));
        }
        expect_no_list_between(before, kernel_probe());
        copied_body_lists_close();
    }
}

// The second copy is gone when the pass reaches it: the first copy's items are removed again.
TEST_F(ViewProjection, ThePassThatFailsRemovesWhatItMade) {
    frame(DIAGONAL_FRAME);
    const double corner[3] = {0, 0, 0}, size[3] = {10, 20, 30};
    const entity_tag body = box(corner, size);
    std::int32_t drawn = 0, gone = 0, error = 0;
    entity_first_data_word(&body, &drawn);
    for (const std::int32_t edge : kernel_items(drawn, KERNEL_EDGE)) copied_entity_label(edge, body);
    ASSERT_EQ(kernel_entity_copy_checked(drawn, &gone), 0);
    copied_body_lists_open();
    copied_body_add(body, drawn);
    copied_body_add(body, gone);
    kernel_entry_086(&gone, &error);
    ASSERT_EQ(error, 0);
    const std::int32_t before = kernel_probe();
    EXPECT_NE(testsupport::raised([&] { view_projection_pass(view, 1, 1, 1, 1); }), 0);
    EXPECT_TRUE(items_of(body).empty());
    for (std::int32_t k = 0; k < ITEM_LIST_COUNT; ++k) EXPECT_EQ(view_item_list(k), 0);
    expect_no_list_between(before, kernel_probe());
}

// The pass also renders the copies for the view's drawing: what the render captured is kept
// under the kernel tags of the copies' edges and faces, the pen is the caller's (with its
// defaults), and the render side's switches and the option lists are as before.
TEST_F(ViewProjection, ThePassRendersTheCopiesUnderTheirKernelTagsWithThePen) {
    frame(DIAGONAL_FRAME);
    const double corner[3] = {0, 0, 0}, size[3] = {10, 20, 30};
    const entity_tag body = box(corner, size);
    std::int32_t copy = 0;
    entity_first_data_word(&body, &copy);
    copied_body_lists_open();
    copied_body_add(body, copy);
    display_flag2_set(1);
    view_option_word_set(5);
    std::uint8_t flags_before[DISPLAY_FLAG_BYTES];
    display_flags_save(flags_before);
    const std::int32_t before = kernel_probe();
    view_projection_pass(view, 0, -1, -1, /*full_flag=*/0);
    EXPECT_GT(view_projection_drawn_records(), 0);
    std::vector<std::int32_t> keys;
    primitive_store_keys_visit(
        [](std::int32_t key, std::int32_t, void* user) {
            static_cast<std::vector<std::int32_t>*>(user)->push_back(key);
        },
        &keys);
    std::vector<std::int32_t> parts = kernel_items(copy, KERNEL_EDGE);
    for (const std::int32_t face : kernel_items(copy, KERNEL_FACE)) parts.push_back(face);
    parts.push_back(copy);
    ASSERT_FALSE(keys.empty());
    for (const std::int32_t key : keys)
        EXPECT_NE(std::find(parts.begin(), parts.end(), key), parts.end())
            << "captured under " << key << ", not a part of the copy";
    EXPECT_EQ(pen_state_get().requested_style, 8) << "a negative style draws in style 8";
    std::uint8_t flags_after[DISPLAY_FLAG_BYTES];
    display_flags_save(flags_after);
    for (std::int32_t k = 0; k < DISPLAY_FLAG_BYTES; ++k)
        EXPECT_EQ(flags_after[k], flags_before[k]);
    EXPECT_EQ(view_option_word_get(), 5);
    expect_no_list_between(before, kernel_probe());
    display_flag2_set(0);
    view_option_word_set(0);
}

// An item lets go of its owner only when the owner is drawn in the view and nothing else holds
// it; the item joins the working set whenever the owner was not kept back.
TEST_F(ViewProjection, AnItemReleasesItsOwnerOnlyWhenTheOwnerIsDrawnThereAndHeldByNothingElse) {
    struct Case {
        const char* name;
        bool drawn;
        bool detached;
    };
    for (const Case c : {Case{"drawn in the view", true, true}, Case{"not drawn", false, false}}) {
        SCOPED_TRACE(c.name);
        const double ends[6] = {0, 0, 0, 1, 2, 0};
        const entity_tag item = projected_item_make(view, ends);
        const entity_tag owner = item_owner_get(item);
        if (c.drawn) range_op_ref(owner, 2, view);
        set_restart();
        item_owner_release({item, 0, 0});
        EXPECT_EQ(projected_item_view(item), c.detached ? 0u : view);
        EXPECT_EQ(set_member_find(item) != 0, c.detached);
        EXPECT_EQ(item_owner_property(item), entity_property_get_d(&owner));
    }
}

}  // namespace
