// The fixture of the faceted representation's tests: a model with a compound entity whose kernel
// body is the stored box (2 x 3 x 4) of the kernel interface's test data, a facet block made for
// it, and a unit cube of six outward quadrilaterals built face by face through the welding routines
// with the neighbours named, so that the fan rings close.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "kernel_if/curve_test_support.h"
#include "kernel_if/facets.h"
#include "occurrence/occurrence_test_support.h"
#include "services/shared/model_services.h"
#include "testsupport/data_words.h"

namespace facet_test {

using Quad = std::array<std::int32_t, 4>;
// The corners of the unit cube (bit 0: x, bit 1: y, bit 2: z, in the order below) and its faces,
// counter-clockwise seen from outside: bottom, top, front, back, left, right.
inline const double CUBE_CORNERS[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                          {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
inline const Quad CUBE_FACES[6] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                   {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};

class Facets : public occurrence_test::Model {
protected:
    void SetUp() override {
        occurrence_test::Model::SetUp();
        box_kernel_tag = curve_test::stored_bodies()[0];
        source = make(70, 0);
        data.words[source] = box_kernel_tag;
    }

    // A block with one facet set of the name, in the source's model.
    void block_create(std::int32_t precision = FACET_SINGLE_PRECISION, const char* name = "mesh") {
        facet_block_create(precision, source, name, &block, &set);
    }

    // The unit cube, face by face (only the faces asked), with each face naming the faces added
    // before it across its shared edges; corner k at the given offset.
    std::vector<std::int32_t> cube(std::vector<std::int32_t> faces = {0, 1, 2, 3, 4, 5},
                                   const double offset[3] = nullptr) {
        std::int32_t index[8];
        for (int k = 0; k < 8; ++k) {
            double p[3];
            for (int a = 0; a < 3; ++a) p[a] = CUBE_CORNERS[k][a] + (offset ? offset[a] : 0.0);
            index[k] = facet_position_add(block, p);
        }
        std::vector<std::int32_t> added, numbers;
        for (const std::int32_t f : faces) {
            std::int32_t positions[4], normals[4] = {-1, -1, -1, -1}, neighbours[4];
            for (int i = 0; i < 4; ++i) {
                positions[i] = index[CUBE_FACES[f][i]];
                neighbours[i] = -1;
                const std::int32_t a = CUBE_FACES[f][i], b = CUBE_FACES[f][(i + 1) % 4];
                for (std::size_t g = 0; g < added.size(); ++g)
                    for (int j = 0; j < 4; ++j)
                        if (CUBE_FACES[added[g]][j] == b && CUBE_FACES[added[g]][(j + 1) % 4] == a)
                            neighbours[i] = numbers[g];
            }
            numbers.push_back(facet_face_add(set, 4, positions, normals, neighbours));
            added.push_back(f);
        }
        return numbers;
    }

    // The link words of every use of every face, in order.
    std::vector<std::int32_t> links() {
        std::vector<std::int32_t> all;
        const std::int32_t faces = facet_face_count(set);
        for (std::int32_t f = 0; f < faces; ++f)
            for (std::int32_t u = 0; u < facet_face_size(set, f); ++u) {
                std::int32_t neighbour = 0;
                all.push_back(facet_edge_neighbour(set, f, u, &neighbour) ? neighbour : -1);
            }
        return all;
    }

    std::array<double, 6> block_box() {
        double corners[24];
        entity_box_get(block, corners);
        return {corners[21], corners[0], corners[22], corners[1], corners[23], corners[2]};
    }

    testsupport::DataWords data;
    std::int32_t box_kernel_tag = 0;
    entity_tag source = 0, block = 0, set = 0;
};

}  // namespace facet_test
