// Small neutral-store fixtures for the tests of the converters, the resolution and the settings
// lookup: entities made and filed in a list, elements appended and read back, an entity's class
// and list, a list's settings entity.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "export/neutral/neutral.h"
#include "export/neutral/neutral_attrs.h"

namespace neutral_fixture {

inline constexpr double PI = 3.141592653589793;
// The identity placement of the resolution: no turn, no move.
inline constexpr double IDENTITY[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// A new entity of the class, filed in the list (list 0: left where creation puts it).
inline neutral_entity* entity_in(std::int32_t list_index, std::int32_t class_number) {
    neutral_entity* entity = nullptr;
    EXPECT_EQ(neutral_entity_create(class_number, &entity), NEUTRAL_OK);
    if (list_index != 0) {
        EXPECT_EQ(neutral_entity_move(list_index, entity), NEUTRAL_OK);
    }
    return entity;
}

// Appends the values as elements of the attribute.
template <typename Element>
void put(neutral_entity* entity, const attribute_descriptor& descriptor,
         std::initializer_list<Element> values) {
    std::int32_t count = 0;
    if (neutral_attr_count(entity, &descriptor, &count) != NEUTRAL_OK) count = 0;
    ASSERT_EQ(neutral_attr_resize(entity, &descriptor, static_cast<std::int32_t>(values.size())),
              NEUTRAL_OK);
    for (const Element& value : values) {
        Element* element = nullptr;
        ASSERT_EQ(neutral_attr_element(entity, &descriptor, ++count, &element), NEUTRAL_OK);
        *element = value;
    }
}

// Element n of the attribute (a zero element when it cannot be read, which fails the test).
template <typename Element>
Element get(const neutral_entity* entity, const attribute_descriptor& descriptor, std::int32_t n) {
    Element* element = nullptr;
    EXPECT_EQ(neutral_attr_element(entity, &descriptor, n, &element), NEUTRAL_OK)
        << "element " << n;
    return element != nullptr ? *element : Element{};
}

// Every element of the attribute in order; none when the entity lacks the attribute.
template <typename Element>
std::vector<Element> elements(const neutral_entity* entity, const attribute_descriptor& d) {
    std::int32_t count = 0;
    std::vector<Element> out;
    if (neutral_attr_count(entity, &d, &count) != NEUTRAL_OK) return out;
    for (std::int32_t i = 1; i <= count; ++i) {
        Element* element = nullptr;
        EXPECT_EQ(neutral_attr_element(entity, &d, i, &element), NEUTRAL_OK);
        out.push_back(*element);
    }
    return out;
}

// The entity's class and the list it is filed in (0: none).
inline std::int32_t class_of(const neutral_entity* entity) {
    std::int32_t class_number = 0;
    EXPECT_EQ(entity_class(entity, &class_number), NEUTRAL_OK);
    return class_number;
}
inline std::int32_t list_of(const neutral_entity* entity) {
    std::int32_t list = -1;
    EXPECT_EQ(neutral_entity_list_index(entity, &list), NEUTRAL_OK);
    return list;
}

inline std::int32_t count(const neutral_entity* entity, const attribute_descriptor& descriptor) {
    std::int32_t n = 0;
    return neutral_attr_count(entity, &descriptor, &n) == NEUTRAL_OK ? n : 0;
}

// The entities of the class in the list, in list order.
inline std::vector<neutral_entity*> list_of_class(std::int32_t list_index,
                                                  std::int32_t class_number) {
    std::vector<neutral_entity*> found;
    neutral_entity* entity = nullptr;
    for (std::int32_t status = neutral_list_first_of_class(list_index, class_number, &entity);
         status == NEUTRAL_OK;
         status = neutral_list_next_of_class(list_index, class_number, &entity))
        found.push_back(entity);
    return found;
}

// What the resolution made of the entity (kept in its auxiliary word); null for nothing.
inline neutral_entity* output_of(const neutral_entity* entity) {
    std::uintptr_t made = 0;
    EXPECT_EQ(neutral_entity_get_aux(entity, &made), NEUTRAL_OK);
    return reinterpret_cast<neutral_entity*>(made);
}

// A copy of the text in the store.
inline const char* stored(const char* text) {
    const char* copy = nullptr;
    EXPECT_EQ(neutral_text_copy(text, &copy, static_cast<std::int32_t>(std::strlen(text))),
              NEUTRAL_OK);
    return copy;
}

// The settings entity (class 3) of the list: integer setting n is 100 + n, real n is n / 4,
// second integer n is 200 + n, the second real 0.5, texts "ISO" and "DIN".
inline neutral_entity* settings_in(std::int32_t list_index) {
    neutral_entity* settings = entity_in(list_index, 3);
    for (std::int16_t n = 1; n <= 90; ++n)
        put<neutral_setting_code>(settings, nattr_main_setting_codes,
                                  {{n, static_cast<std::int16_t>(100 + n)}});
    for (std::int16_t n = 1; n <= 49; ++n)
        put<neutral_setting_real>(settings, nattr_main_setting_reals, {{n / 4.0, n}});
    const char* first = nullptr;
    const char* second = nullptr;
    EXPECT_EQ(neutral_text_copy("ISO", &first, 3), NEUTRAL_OK);
    EXPECT_EQ(neutral_text_copy("DIN", &second, 3), NEUTRAL_OK);
    put<neutral_setting_name>(settings, nattr_setting_names, {{first, 1}, {second, 2}});
    for (std::int16_t n = 1; n <= 6; ++n)
        put<neutral_setting_code>(settings, nattr_setting_codes,
                                  {{n, static_cast<std::int16_t>(200 + n)}});
    put<neutral_setting_real>(settings, nattr_setting_reals, {{0.5, 1}});
    return settings;
}

}  // namespace neutral_fixture
