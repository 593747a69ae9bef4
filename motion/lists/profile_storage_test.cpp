// Stored profiles: a profile stored as a new entity and loaded back is the same profile; pieces
// marked new get new links while the others overwrite theirs in order; the change handler's entry
// refreshes a stored profile in a pool it gives back and leaves other classes alone; a planar
// record without items is refused.
#include <gtest/gtest.h>

#include <vector>

#include "access/access.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "motion/interp/interp.h"
#include "motion/interp/placed_items.h"
#include "motion/lists/profiles.h"
#include "motion/motion.h"

namespace {

class ProfileStorage : public testing::Test {
protected:
    void SetUp() override {
        model_ = entitydb_test::model_current("stored profiles");
        pool_ = node_pool_create(8, "stored", __LINE__, __FILE__);
    }
    void TearDown() override {
        item_frame_reset();
        if (pool_ != nullptr) node_pool_delete(pool_, __LINE__, __FILE__);
    }
    static entity_tag line(double x0, double y0, double x1, double y1, double z = 0.0) {
        const double start[3] = {x0, y0, z}, end[3] = {x1, y1, z};
        entity_tag tag = 0;
        line_entity_create(start, end, &tag);
        return tag;
    }
    static std::vector<double> link_reals(entity_tag stored, std::int32_t row) {
        entity_tag link = 0;
        attr_get_ref(&stored, &PLACED_ITEM_LINK_KEY, &row, &link);
        std::vector<double> reals(PLACED_ITEM_REALS);
        const std::int32_t first = 1, one = 1;
        attr_get_double_rows(&link, &PLACED_ITEM_REALS_KEY, &first, &one, reals.data());
        return reals;
    }
    static std::int32_t links(entity_tag stored) {
        return attr_value_count(&stored, &PLACED_ITEM_LINK_KEY);
    }
    entitydb_test::Model model_;
    node_pool* pool_ = nullptr;
};

// A slanted plane 3 away from the world origin; the pieces are lines of the plane z' = 0.
TEST_F(ProfileStorage, AProfileStoredNewLoadsBackTheSame) {
    const double s = std::sqrt(0.5);
    const double placement[12] = {0, 3 * s, 3 * s, 1, 0, 0, 0, s, -s, 0, s, s};
    profile* p = profile_create(pool_, 0, 0, placement);
    const double units[2] = {2.5, 0.25};
    profile_unit_values_set(p, units);
    const entity_tag a = line(0, 0, 4, 0), b = line(4, 0, 4, 3);
    const double ra[2] = {0.0, 1.0}, rb[2] = {0.2, 0.9}, sa[2] = {0, 0}, ea[2] = {4, 0},
                 sb[2] = {4, 0.6}, eb[2] = {4, 2.7};
    profile_piece_append_full(p, a, ra, sa, ea);
    profile_piece_append_full(p, b, rb, sb, eb);
    std::int32_t pieces_stored = 0;
    const profile_piece_store_fn counted = [](profile*, node_list_node*, void* n, entity_tag link) {
        *static_cast<std::int32_t*>(n) += link != 0 ? 1 : 0;
    };
    const entity_tag stored = profile_store_new(p, nullptr, counted, &pieces_stored);
    ASSERT_NE(stored, 0u);
    EXPECT_EQ(pieces_stored, 2);
    EXPECT_EQ(entity_class_code(&stored), CLASS_MOTION_ELEMENT.value);
    EXPECT_EQ(entity_subtype_code(&stored), MOTION_ELEMENT_STORED_PROFILE);

    profile* back = profile_create(pool_, 0, 1, nullptr);
    ASSERT_EQ(profile_load(stored, back, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(profile_open_flag_get(back), 0);
    EXPECT_EQ(profile_plane_flag_get(back), 0);
    double got_units[2];
    profile_unit_values_get(back, got_units);
    EXPECT_EQ(got_units[0], 2.5);
    EXPECT_EQ(got_units[1], 0.25);
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(profile_placement(back)[k], placement[k], 1e-9) << k;
    ASSERT_EQ(profile_piece_count(back), 2);
    const node_list_node* want = p->first;
    for (const node_list_node* got = back->first; got != nullptr; got = got->next, want = want->next) {
        const profile_piece* g = piece_of(got);
        const profile_piece* w = piece_of(want);
        EXPECT_EQ(g->entity, w->entity);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(g->parameters[k], w->parameters[k]);
            EXPECT_EQ(g->start_point[k], w->start_point[k]);
            EXPECT_EQ(g->end_point[k], w->end_point[k]);
        }
    }

    // Refused: no entity, an empty profile, an entity that is no stored profile.
    EXPECT_EQ(profile_load(0, back, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(profile_store_new(profile_create(pool_, 0, 1, placement), nullptr, nullptr, nullptr),
              0u);
    EXPECT_EQ(profile_load(a, back, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(status_get(), 1);
    status_clear();
}

TEST_F(ProfileStorage, ANewPieceAppendsALinkAndTheOthersOverwriteTheirsInOrder) {
    const double placement[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    profile* p = profile_create(pool_, 0, 1, placement);
    const double r1[2] = {0.0, 0.5}, r2[2] = {0.25, 1.0}, r3[2] = {0.1, 0.3};
    const entity_tag first = line(0, 0, 8, 0), second = line(8, 0, 8, 8);
    profile_piece_append(p, first, r1);
    node_list_node* kept = profile_piece_append(p, second, r2);
    const entity_tag stored = profile_store_new(p, nullptr, nullptr, nullptr);
    ASSERT_EQ(links(stored), 2);

    // A new piece between the two, marked new; the second piece's range changed.
    node_list_node* added = profile_piece_insert_after(p, p->first);
    piece_set_all(piece_of(added), line(8, 8, 0, 8), 1, r3, r3, r3);
    static int marker = 1;
    node_list_node_property_set(p, added, &marker, PROFILE_PIECE_NEW_KEY);
    piece_end_parameter_set(piece_of(kept), 0.75);
    ASSERT_EQ(profile_store(stored, p), 1);
    ASSERT_EQ(links(stored), 3);
    EXPECT_EQ(link_reals(stored, 1)[1], 0.5);
    EXPECT_EQ(link_reals(stored, 2)[1], 0.75);  // the second piece's link, overwritten
    EXPECT_EQ(link_reals(stored, 3)[0], 0.1);   // the new piece's link, at the end
    EXPECT_EQ(profile_store(0, p), 0);
    status_clear();
}

// The change handler's update of a stored profile: its single piece spans its curve again (in its
// own direction) and the pool it worked in is given back.
TEST_F(ProfileStorage, TheUpdateEntryRefreshesAStoredProfileAndGivesItsPoolBack) {
    const double placement[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    profile* p = profile_create(pool_, 0, 1, placement);
    const double range[2] = {0.8, 0.2};
    profile_piece_append(p, line(0, 0, 10, 0), range);
    const entity_tag stored = profile_store_new(p, nullptr, nullptr, nullptr);
    node_pool_delete(pool_, __LINE__, __FILE__);
    pool_ = nullptr;

    node_pool* probe = node_pool_create(8, "probe", __LINE__, __FILE__);
    const std::int32_t free_index = probe->pool_index;
    node_pool_delete(probe, __LINE__, __FILE__);
    class118_update(&stored);
    EXPECT_EQ(link_reals(stored, 1), (std::vector<double>{1, 0, 10, 0, 0, 0}));
    probe = node_pool_create(8, "probe", __LINE__, __FILE__);
    EXPECT_EQ(probe->pool_index, free_index);
    node_pool_delete(probe, __LINE__, __FILE__);

    // Another class is left as it is.
    const entity_tag other = entitydb_test::make(model_, 117, 0);
    class118_update(&other);
    profile_entity_refresh(other);
    EXPECT_EQ(attr_value_count(&other, &PLACED_ITEM_INTS_KEY), 0);
}

TEST_F(ProfileStorage, APlanarRecordWithoutItemsIsRefused) {
    const entity_tag record = entitydb_test::make(model_, CLASS_PROPERTY_RECORD.value, 0);
    profile* p = profile_create(pool_, 0, 1, nullptr);
    EXPECT_EQ(profile_load_class14(record, p), 0);
    EXPECT_EQ(status_get(), 1);
    EXPECT_EQ(profile_piece_count(p), 0);
    status_clear();
}

// A stored profile in the plane z = 2 moved by placement records (rotation by columns,
// translation, scale 1): the translation (0, 0, 5) brings its plane to z = -3; the rotation that
// carries its first axis onto y turns its axes with it; the unit values are doubled; the entity
// callback runs once and the row callback once per link.
TEST_F(ProfileStorage, AStoredPlacementIsMovedAndItsUnitsScaled) {
    const struct {
        double record[13];
        double first_axis[3];
        double second_axis[3];
    } cases[] = {
        {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 1}, {0, 1, 0}, {-1, 0, 0}},
    };
    for (const auto& c : cases) {
        const double placement[12] = {0, 0, 2, 1, 0, 0, 0, 1, 0, 0, 0, 1};
        profile* p = profile_create(pool_, 0, 0, placement);
        const double units[2] = {2.5, 0.25}, range[2] = {0.0, 1.0};
        profile_unit_values_set(p, units);
        profile_piece_append(p, line(0, 0, 4, 0, 2), range);
        profile_piece_append(p, line(4, 0, 4, 4, 2), range);
        const entity_tag stored = profile_store_new(p, nullptr, nullptr, nullptr);
        struct Calls {
            std::int32_t entity = 0, rows = 0;
        } calls;
        const item_link_entity_fn on_entity = [](entity_tag, double factor, void* user) {
            static_cast<Calls*>(user)->entity += factor == 2.0 ? 1 : 100;
        };
        const item_link_row_fn on_row = [](entity_tag, double, void* user) {
            ++static_cast<Calls*>(user)->rows;
        };
        ASSERT_EQ(item_link_transform(stored, c.record, 2.0, on_entity, on_row, &calls), 1);
        EXPECT_EQ(calls.entity, 1);
        EXPECT_EQ(calls.rows, 2);

        profile* back = profile_create(pool_, 0, 1, nullptr);
        ASSERT_EQ(profile_load(stored, back, nullptr, nullptr, nullptr), 1);
        double got[2];
        profile_unit_values_get(back, got);
        EXPECT_EQ(got[0], 5.0);
        EXPECT_EQ(got[1], 0.5);
        const double* moved = profile_placement(back);
        const double origin[3] = {0, 0, -3};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(moved[k], origin[k], 1e-12);
            EXPECT_NEAR(moved[3 + k], c.first_axis[k], 1e-12);
            EXPECT_NEAR(moved[6 + k], c.second_axis[k], 1e-12);
        }
        EXPECT_EQ(profile_piece_count(back), 2) << "the pieces are left";
    }
}

}  // namespace
