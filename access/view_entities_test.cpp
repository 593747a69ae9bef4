// The view entities that the view module makes for a named view, and their list entities, on the
// entity database: the values each writer leaves behind, the link to the list entity and its
// refusal across containers.
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/attr_rows_inner.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"

namespace {

using namespace access_keys;
using Doubles = std::vector<double>;
using Ints = std::vector<std::int32_t>;

// Every row of a one-value attribute, row 1 first.
template <typename Value>
std::vector<Value> rows_read(entity_tag tag, attribute_key key) {
    std::vector<Value> values(static_cast<std::size_t>(rows_of(tag, key)));
    const std::int32_t first = 1, count = static_cast<std::int32_t>(values.size());
    if (count == 0) return values;
    if constexpr (std::is_same_v<Value, double>)
        attr_get_double_rows(&tag, &key, &first, &count, values.data());
    else
        attr_get_int_rows(&tag, &key, &first, &count, values.data());
    return values;
}

// Each writer as the view module calls it, with what the entity then holds; the stand-ins made a
// plain view entity and wrote none of it (every attribute empty).
TEST(ViewEntities, AViewEntityKeepsItsValuesAndItsListEntity) {
    (void)entitydb_test::model_current("views");
    entity_tag view = 0, list = 0;
    view_entity_make(&view);
    (void)list_entity_create(&list);
    EXPECT_EQ(entity_class_code(&view), CLASS_VIEW.value);
    // What the view entity and its list entity hold after a step.
    const auto expect_held = [&](const char* what, const Doubles& double_a,
                                 const Doubles& doubles_b, const Ints& word_a, const Ints& word_b,
                                 const Ints& list_words) {
        EXPECT_EQ(rows_read<double>(view, VIEW_DOUBLE_A), double_a) << what;
        EXPECT_EQ(rows_read<double>(view, VIEW_DOUBLES_B), doubles_b) << what;
        EXPECT_EQ(rows_read<std::int32_t>(view, VIEW_WORD_A), word_a) << what;
        EXPECT_EQ(rows_read<std::int32_t>(view, VIEW_WORD_B), word_b) << what;
        EXPECT_EQ(rows_read<std::int32_t>(list, LIST_WORDS), list_words) << what;
    };
    expect_held("made", {0.0}, {}, {0}, {0}, {});
    for (const double d : {2.5, 3.5}) {  // the first double is overwritten, not appended
        view_entity_doubles_a_put(&view, &d);
        expect_held("first double", {d}, {}, {0}, {0}, {});
    }
    for (const double d : {1.0, 4.0}) view_entity_doubles_b_append(&view, &d);
    expect_held("doubles appended", {3.5}, {1.0, 4.0}, {0}, {0}, {});
    const std::int32_t a = 7, b = 9;
    view_entity_int_a_put(&view, &a);
    view_entity_int_b_put(&view, &b);
    expect_held("words", {3.5}, {1.0, 4.0}, {7}, {9}, {});
    const std::int32_t w = 5;
    list_entity_int_append(&list, &w);
    expect_held("list word", {3.5}, {1.0, 4.0}, {7}, {9}, {5});

    EXPECT_EQ(refs_of(view, VIEW_LIST), std::vector<entity_tag>{});
    view_entity_list_link(&view, &list);
    EXPECT_EQ(refs_of(view, VIEW_LIST), std::vector<entity_tag>{list});

    // A list entity of another model is not linked.
    const entitydb_test::Model other = entitydb_test::model("other views");
    const entity_tag foreign = entitydb_test::make(other, CLASS_MEMBER_GROUP.value);
    view_entity_list_link(&view, &foreign);
    EXPECT_EQ(refs_of(view, VIEW_LIST), std::vector<entity_tag>{list});
}

}  // namespace
