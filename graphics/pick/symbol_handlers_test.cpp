// The label (class 87) and marker (class 97) symbols through the class dispatch on a recording
// device over the window [-10, 10].
#include <gtest/gtest.h>

#include <cstdint>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/entity_names.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/curve_test_support.h"

namespace {

using pick_curve_test::distance;
using pick_curve_test::point;

constexpr model_class LABEL{CLASS_SHAPE_SYMBOL.value + 1};
constexpr model_class MARKERS = CLASS_GROUPED_B_FIRST;
constexpr point NO_POINT = {PICK_HIT_POINT_NONE, PICK_HIT_POINT_NONE, PICK_HIT_POINT_NONE};

class SymbolHandlers : public pick_curve_test::CurveDrawing {
protected:
    void SetUp() override {
        CurveDrawing::SetUp();
        model = &pick_curve_test::shared_model();
    }
    struct Drawn {
        point at;
        std::int32_t status, hit;
    };
    static Drawn draw(entity_tag tag, model_class c) {
        double at[3] = {7, 7, 7};
        std::int32_t status = -1, hit = -1;
        EXPECT_EQ(pick_entity_by_class(tag, c.value, at, &status, &hit), 0);
        return {{at[0], at[1], at[2]}, status, hit};
    }
    const entitydb_test::Model* model = nullptr;
};

// A marker symbol: subtype 0 draws nothing; subtype 1 marks its point (hit at its window point);
// subtype 2 first shows marker A and, only when that showed, marker B.
TEST_F(SymbolHandlers, MarkerSymbolsMarkTheirPointBySubtype) {
    struct Case {
        std::int32_t subtype;
        point at;
        std::size_t markers;
        std::int32_t hit;
    };
    const Case cases[] = {
        {0, {1, 2, 0}, 0, 0},  {1, {1, 2, 0}, 1, 1},
        {2, {1, 2, 0}, 2, 1},  {2, {30, 2, 0}, 0, 0},  // the first marker outside: no second marker
        {1, {30, 2, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtype * 100 + static_cast<int>(c.at[0]));
        device.calls.clear();
        const entity_tag tag = entitydb_test::make(*model, MARKERS.value, c.subtype);
        entitydb_test::append_reals(tag, access_keys::POINTS, {c.at[0], c.at[1], c.at[2]});
        const Drawn d = draw(tag, MARKERS);
        EXPECT_EQ(d.status, PICK_STATUS_DRAWN);
        EXPECT_EQ(d.hit, c.hit);
        EXPECT_EQ(device.named("marker").size(), c.markers);
        if (c.hit == 1) {
            EXPECT_LT(distance(d.at, c.at), 1e-12);
        } else if (c.subtype == 0 || c.markers == 0) {
            EXPECT_EQ(d.at, NO_POINT);
        }
    }
}

// A text label is drawn at the anchor of the entity it stands for (the middle of a line), with
// its name, while that entity's flag word is set; otherwise nothing is drawn and it gives no point.
TEST_F(SymbolHandlers, ALabelIsDrawnAtItsAnchorWhileItsEntitysFlagIsSet) {
    for (const std::int32_t flag : {1, 0}) {
        SCOPED_TRACE(flag);
        device.calls.clear();
        entity_tag line = 0;
        const double ends[6] = {-2, 1, 0, 4, 1, 0};
        line_create_plain(ends, &line);
        entitydb_test::append_ints(line, access_keys::FLAG, {flag});
        const entity_tag label = entitydb_test::make(*model, LABEL.value);
        const attribute_key key = access_keys::FORWARD_LINK, inverse = attribute_key_inverse(key);
        const std::int32_t one = 1;
        std::int32_t row = 0;
        attr_append_refs(&label, &key, &inverse, &one, &line, &row);
        std::int32_t created = 0;
        entity_name_set(label, "P1", 2, &created);
        const Drawn d = draw(label, LABEL);
        EXPECT_EQ(d.status, PICK_STATUS_DRAWN);
        EXPECT_EQ(d.hit, flag);
        EXPECT_EQ(d.at, (flag == 1 ? point{1, 1, 0} : NO_POINT));
        EXPECT_EQ(sent().empty(), flag == 0);
    }
}

}  // namespace
