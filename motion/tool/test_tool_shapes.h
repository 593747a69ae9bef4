// Shapes and geometric checks shared by the tool model's tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "motion/tool/tool.h"

namespace tool_test {

constexpr double U = TOOL_UNSET;

// A shape of the kind with parameters 1, 2, ... as given and the rest unset.
inline tool_shape shape_of(std::int32_t kind, std::initializer_list<double> parameters) {
    tool_shape shape{};
    for (double& p : shape.parameters) p = U;
    int k = 0;
    for (double p : parameters) shape.parameters[k++] = p;
    shape.kind = kind;
    return shape;
}

// A straight-sided tool: diameter, bottom and top corners, overall and cutting length, shank.
inline tool_shape straight(double diameter, double bottom, double top, double length, double cut,
                           double shank) {
    return shape_of(TOOL_SHAPE_STRAIGHT, {diameter, U, bottom, top, length, cut, U, shank, 0.0});
}

// An arc-sided tool: diameter, side-arc radius, corners, lengths, side centre height, shank.
inline tool_shape arc_sided(double diameter, double side, double bottom, double top, double length,
                            double cut, double side_centre_z, double shank) {
    return shape_of(TOOL_SHAPE_ARC_SIDED,
                    {diameter, side, bottom, top, length, cut, side_centre_z, shank, 0.0});
}

// A general tool: diameter, corner radius, height, taper and bottom angles (no given centres).
inline tool_shape general(double diameter, double corner, double height, double taper,
                          double bottom) {
    return shape_of(TOOL_SHAPE_GENERAL, {diameter, corner, height, taper, bottom, U, U, 0.0, 0.0});
}

// Each test builds its profiles in a pool of its own, deleted after it.
class PooledTest : public testing::Test {
protected:
    void SetUp() override { pool = node_pool_create(8, "tool test", __LINE__, __FILE__); }
    void TearDown() override { node_pool_delete(pool, __LINE__, __FILE__); }
    node_pool* pool = nullptr;
};

inline std::vector<const tool_profile_piece*> pieces_of(const tool_profile* profile) {
    std::vector<const tool_profile_piece*> pieces;
    for (const tool_profile_piece* p = profile->first_piece; p != nullptr; p = p->next)
        pieces.push_back(p);
    return pieces;
}

inline bool finite_piece(const tool_profile_piece* p) {
    for (double v : {p->start[0], p->start[1], p->centre[0], p->centre[1], p->radius,
                     p->start_tangent[0], p->start_tangent[1], p->end_tangent[0], p->end_tangent[1],
                     p->widest_point[0], p->widest_point[1]})
        if (!std::isfinite(v)) return false;
    return true;
}

// Checks the chain against the geometry it claims: links both ways, unit tangents, each line
// running along its tangent to the next piece's start, each arc's start and end (the next
// piece's start) on its circle with tangents along the circle turning counter-clockwise, corners
// at one point, and the end piece at r = 0.
inline void expect_chain_sound(const tool_profile* profile, double tolerance = 1e-9) {
    const auto pieces = pieces_of(profile);
    ASSERT_FALSE(pieces.empty());
    EXPECT_NEAR(pieces.front()->start[0], 0.0, tolerance);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const tool_profile_piece* p = pieces[i];
        SCOPED_TRACE(testing::Message() << "piece " << i);
        ASSERT_TRUE(finite_piece(p));
        if (i > 0) {
            EXPECT_EQ(p->previous, pieces[i - 1]);
        }
        EXPECT_NEAR(std::hypot(p->start_tangent[0], p->start_tangent[1]), 1.0, tolerance);
        EXPECT_NEAR(std::hypot(p->end_tangent[0], p->end_tangent[1]), 1.0, tolerance);
        if (p->next == nullptr) continue;
        const double* end = p->next->start;
        if (p->kind == TOOL_PIECE_LINE) {
            const double dr = end[0] - p->start[0], dz = end[1] - p->start[1];
            EXPECT_NEAR(dr * p->start_tangent[1] - dz * p->start_tangent[0], 0.0, tolerance);
            EXPECT_GE(dr * p->start_tangent[0] + dz * p->start_tangent[1], -tolerance);
        } else if (p->kind == TOOL_PIECE_ARC && p->radius == 0.0) {  // exact: a corner
            EXPECT_NEAR(end[0], p->start[0], tolerance);
            EXPECT_NEAR(end[1], p->start[1], tolerance);
        } else if (p->kind == TOOL_PIECE_ARC) {
            for (const auto& [point, tangent] :
                 {std::pair{p->start, p->start_tangent}, std::pair{end, p->end_tangent}}) {
                const double dr = point[0] - p->centre[0], dz = point[1] - p->centre[1];
                EXPECT_NEAR(std::hypot(dr, dz), p->radius, tolerance);
                EXPECT_NEAR(tangent[0], -dz / p->radius, tolerance);
                EXPECT_NEAR(tangent[1], dr / p->radius, tolerance);
            }
        }
    }
    EXPECT_EQ(pieces.back()->next, nullptr);
    EXPECT_EQ(profile->end_piece, pieces.back());
}

// Checks that every join below the end piece is tangential.
inline void expect_joins_tangential(const tool_profile* profile, double tolerance = 1e-9) {
    for (const tool_profile_piece* p = profile->first_piece; p->next != nullptr; p = p->next) {
        if (p->next->kind == TOOL_PIECE_END) break;
        EXPECT_NEAR(p->end_tangent[0], p->next->start_tangent[0], tolerance);
        EXPECT_NEAR(p->end_tangent[1], p->next->start_tangent[1], tolerance);
    }
}

// One expected piece: kind, start, centre and radius.
struct expected_piece {
    std::int32_t kind;
    double r, z, centre_r, centre_z, radius;
};

inline void expect_pieces(const tool_profile* profile, const std::vector<expected_piece>& wanted,
                          double tolerance = 1e-12) {
    const auto pieces = pieces_of(profile);
    ASSERT_EQ(pieces.size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "piece " << i);
        EXPECT_EQ(pieces[i]->kind, wanted[i].kind);
        EXPECT_NEAR(pieces[i]->start[0], wanted[i].r, tolerance);
        EXPECT_NEAR(pieces[i]->start[1], wanted[i].z, tolerance);
        EXPECT_NEAR(pieces[i]->centre[0], wanted[i].centre_r, tolerance);
        EXPECT_NEAR(pieces[i]->centre[1], wanted[i].centre_z, tolerance);
        EXPECT_NEAR(pieces[i]->radius, wanted[i].radius, tolerance);
    }
}

}  // namespace tool_test
