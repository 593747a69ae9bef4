// The fixture of the tests of kernel-backed entities: a model whose compound entities (class 70)
// carry kernel tags of bodies the kernel made, through the tests' access source.
#pragma once

#include <gtest/gtest.h>

#include "kernel_if/curve_test_support.h"
#include "occurrence/occurrence_test_support.h"
#include "testsupport/data_words.h"

namespace kernel_entity_test {

class Carriers : public occurrence_test::Model {
protected:
    // An entity of class 70 and the subtype that carries the kernel tag.
    entity_tag carrier(std::int32_t subtype, std::int32_t kernel_tag) {
        const entity_tag tag = make(70, subtype);
        data.words[tag] = kernel_tag;
        return tag;
    }
    // The same entity known to the kernel tag index, so that the kernel's answers find it.
    entity_tag indexed(std::int32_t subtype, std::int32_t kernel_tag) {
        const entity_tag tag = carrier(subtype, kernel_tag);
        kernel_tag_index_insert(&kernel_tag, &tag);
        return tag;
    }
    // The first edge of the sheet whose curve is of the kind.
    static std::int32_t edge_of_kind(std::int32_t sheet, std::int32_t wanted) {
        for (const std::int32_t edge : curve_test::items_of(sheet, KERNEL_EDGE)) {
            double t0 = 0, t1 = 0;
            std::int32_t curve = 0;
            if (curve_test::edge_kind(edge, &t0, &t1, &curve) == wanted) return edge;
        }
        ADD_FAILURE() << "no edge of kind " << wanted;
        return 0;
    }
    testsupport::DataWords data;
};

}  // namespace kernel_entity_test
