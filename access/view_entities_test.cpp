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
    struct Step {
        const char* what;
        void (*write)(entity_tag view, entity_tag list);
        Doubles double_a, doubles_b;
        Ints word_a, word_b, list_words;
    };
    const Step steps[] = {
        {"made", [](entity_tag, entity_tag) {}, {0.0}, {}, {0}, {0}, {}},
        {"first double",
         [](entity_tag v, entity_tag) {
             const double d = 2.5;
             view_entity_doubles_a_put(&v, &d);
         },
         {2.5},
         {},
         {0},
         {0},
         {}},
        {"first double again",
         [](entity_tag v, entity_tag) {
             const double d = 3.5;
             view_entity_doubles_a_put(&v, &d);
         },
         {3.5},
         {},
         {0},
         {0},
         {}},
        {"doubles appended",
         [](entity_tag v, entity_tag) {
             for (const double d : {1.0, 4.0}) view_entity_doubles_b_append(&v, &d);
         },
         {3.5},
         {1.0, 4.0},
         {0},
         {0},
         {}},
        {"words",
         [](entity_tag v, entity_tag) {
             const std::int32_t a = 7, b = 9;
             view_entity_int_a_put(&v, &a);
             view_entity_int_b_put(&v, &b);
         },
         {3.5},
         {1.0, 4.0},
         {7},
         {9},
         {}},
        {"list word",
         [](entity_tag, entity_tag l) {
             const std::int32_t w = 5;
             list_entity_int_append(&l, &w);
         },
         {3.5},
         {1.0, 4.0},
         {7},
         {9},
         {5}},
    };
    for (const Step& s : steps) {
        s.write(view, list);
        EXPECT_EQ(rows_read<double>(view, VIEW_DOUBLE_A), s.double_a) << s.what;
        EXPECT_EQ(rows_read<double>(view, VIEW_DOUBLES_B), s.doubles_b) << s.what;
        EXPECT_EQ(rows_read<std::int32_t>(view, VIEW_WORD_A), s.word_a) << s.what;
        EXPECT_EQ(rows_read<std::int32_t>(view, VIEW_WORD_B), s.word_b) << s.what;
        EXPECT_EQ(rows_read<std::int32_t>(list, LIST_WORDS), s.list_words) << s.what;
    }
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
