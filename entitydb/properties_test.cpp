// Entity properties: every code read and written with the width of its field; refused codes;
// inheritance of proxies of both pairs from their instance or the entity they stand for; the
// container default of an instance and the override value; the instance and group passes (bit 2
// toggled per proxy and per member); object_access and the container queries of an entity; the
// second value as text; and the release of a held container.
#include "entitydb/properties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "access/access.h"
#include "entitydb/attr_engine.h"
#include "entitydb/containers.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/handles.h"
#include "entitydb/key_slots.h"
#include "entitydb/names.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "occurrence/occurrence_testing.h"

namespace {

using entitydb_test::raised;

// A group reaches its members through an inner entry of its reference tree that lists them.
void tree_members_add(entity_tag group, entity_tag entry, std::vector<entity_tag> members) {
    // The members hang two links below the group: the group refers to the entry under the inner
    // key, and the entry refers to the members under the refs key. Each append is also handed the
    // inverse of its key.
    const attribute_key inner = attribute_key_of_slot(KEY_SLOT_TREE_INNER);
    const attribute_key refs = attribute_key_of_slot(KEY_SLOT_TREE_REFS);
    const attribute_key inner_inv = attribute_key_inverse(inner);
    const attribute_key refs_inv = attribute_key_inverse(refs);
    // The append calls take counts and references by address, hence the named locals. The content
    // of first is not used here after either call.
    const std::int32_t one = 1, count = static_cast<std::int32_t>(members.size());
    std::int32_t first = 0;
    attr_append_refs(&group, &inner, &inner_inv, &one, &entry, &first);
    attr_append_refs(&entry, &refs, &refs_inv, &count, members.data(), &first);
}
// The number must differ from every value the read tests expect (0, 1, 2, 4, 5 and 9 there), or a
// word written by mistake could pass for an untouched one.
constexpr std::int32_t UNSET = -99;  // a word that a read leaves alone

// Words of the property word.
constexpr std::uint16_t level(std::uint16_t n) {
    // The shift is computed as int, so the cast brings it back to 16 bits: level(2) is 0x0200 and
    // level(3), the inherited level, is 0x0300.
    return static_cast<std::uint16_t>(n << PROPERTY_LEVEL_SHIFT);
}
constexpr std::uint16_t value3(std::uint16_t n) {
    // Nothing masks the argument, so it has to stay within 0 to 7: value3(5) is 0x1400, while
    // value3(8) would already spill into bit 13.
    return static_cast<std::uint16_t>(n << PROPERTY_VALUE3_SHIFT);
}

// The raw fields of a record before any inheritance. Tests compare them with what the read calls
// answer, to tell a stored value from a resolved one.
struct Stored {
    std::int16_t first, second;
    std::uint16_t word;
    bool operator==(const Stored&) const = default;
};
// Lets a failed EXPECT_EQ print the three fields. The word is shown in hex because its fields are
// bit ranges, and the stream is set back to decimal for whatever is printed next.
std::ostream& operator<<(std::ostream& out, const Stored& s) {
    return out << "{" << s.first << ", " << s.second << ", 0x" << std::hex << s.word << std::dec
               << "}";
}

property_values unset_values() {
    return {UNSET, UNSET, UNSET, UNSET, UNSET, UNSET, UNSET, UNSET, UNSET};
}
// Compares all nine words, so words that a read should have left at UNSET count as well. The
// header asserts that the record is exactly nine 32-bit words, so no padding bytes enter the
// comparison.
bool same(const property_values& a, const property_values& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Builds a small model for each test: one root entity, one container on it, and test classes bound
// to the proxy and instance roles. Tests place raw values with store, act through the code-based
// calls, and check either the raw fields (stored) or the resolved answers (get, read).
class Properties : public testing::Test {
protected:
    void SetUp() override {
        mem_messages_register();
        handle_tables_init();
        entity_stub_classes_init();
        entity_handles_connect(name_object_create(0, "model"));
        // The root must exist before container_create, which receives it as an argument. Entities
        // made later without an owner hang under this root and so belong to this container.
        root = object_create(entity_record_class());
        container = container_create("model", root);
        // Each role is bound to a class derived from property_entity_class. The class check in
        // entity() therefore holds for proxies and instances too, and their values get stored.
        occurrence_class_bind(occurrence_role::light_proxy,
                              class_define("test_proxy_a", property_entity_class(), 0));
        occurrence_class_bind(occurrence_role::light_copy_proxy,
                              class_define("test_proxy_a2", property_entity_class(), 0));
        occurrence_class_bind(occurrence_role::full_proxy,
                              class_define("test_proxy_b", property_entity_class(), 0));
        occurrence_class_bind(occurrence_role::full_copy_proxy,
                              class_define("test_proxy_b2", property_entity_class(), 0));
        occurrence_class_bind(occurrence_role::instance,
                              class_define("test_instance", property_entity_class(), 0));
        occurrence_class_bind(occurrence_role::instance_b,
                              class_define("test_instance_b", property_entity_class(), 0));
    }

    // An entity of the class under the owner (the model's root by default), with its values.
    entity_tag entity(class_id cls, Stored values = {}, persistent_object* owner = nullptr,
                      std::int16_t type = 5, std::int16_t subtype = 0) {
        persistent_object* record = object_create(cls);
        // A null owner means the model's root. Parts and proxies pass the instance's record
        // instead, which is how the passes over an instance find them.
        object_owner_set(record, owner != nullptr ? owner : root);
        const entity_tag tag = object_handle_peek(record);
        // The tag field first names the entity itself; proxy() overwrites it with the tag of the
        // entity it stands for.
        entity_record_tag_set(record, tag);
        entity_record_type_set(record, type);
        entity_record_subtype_set(record, subtype);
        entity_record_status_set(record, ENTITY_STATE_COMPLETE);
        // A plain entity_record_class entity gets no values, because it lies outside the class
        // whose records carry them. The refusal tests rely on such an entity.
        if (class_is_a(cls, property_entity_class())) store(tag, values);
        return tag;
    }
    entity_tag plain(Stored values = {}) { return entity(property_entity_class(), values); }
    // A proxy of the instance standing for the target (0: none).
    entity_tag proxy(class_id cls, entity_tag instance, entity_tag target, Stored values = {}) {
        // The two relations of a proxy are set in different places: the instance is its owner, and
        // the target goes into its tag field. Inheritance reads need both.
        const entity_tag tag = entity(cls, values, record(instance));
        entity_record_tag_set(record(tag), target);
        return tag;
    }
    static persistent_object* record(entity_tag tag) { return handle_to_object(tag); }
    // Writes the fields directly, not through entity_set_property, so no proxy is copied, no
    // member or part is changed and no inherit-mask bit is raised. Index 0 is the first value,
    // index 1 the second.
    static void store(entity_tag tag, Stored values) {
        persistent_object* r = record(tag);
        entity_record_property_value_set(r, 0, values.first);
        entity_record_property_value_set(r, 1, values.second);
        entity_record_property_word_set(r, values.word);
    }
    static Stored stored(entity_tag tag) {
        const persistent_object* r = record(tag);
        return {entity_record_property_value(r, 0), entity_record_property_value(r, 1),
                entity_record_property_word(r)};
    }
    // The record is filled with UNSET before the call, so the caller can see which words the code
    // wrote.
    static property_values get(entity_tag tag, std::int32_t code) {
        property_values values = unset_values();
        entity_get_property(&tag, &code, &values);
        return values;
    }
    // A code of one value answers in word 0 whatever the property is, so get1(tag, 2) gives the
    // first value although the field is called second_value.
    static std::int32_t get1(entity_tag tag, std::int32_t code) {
        return get(tag, code).second_value;
    }
    static void set(entity_tag tag, std::int32_t code, property_values values) {
        entity_set_property(&tag, &code, &values);
    }
    // All other words are zero. That matters for codes that take several words, so those are
    // written through set with a full record.
    static void set1(entity_tag tag, std::int32_t code, std::int32_t value) {
        property_values values{};
        values.second_value = value;
        set(tag, code, values);
    }
    // The second argument is the one that is not read, and the return value is dropped because it
    // carries no meaning.
    static entity_properties read(entity_tag tag) {
        entity_properties properties{};
        entity_read_properties(tag, 0, &properties);
        return properties;
    }

    persistent_object* root = nullptr;
    std::uint32_t container = 0;
};

// ---- Codes --------------------------------------------------------------------------------------

TEST_F(Properties, CodesReadTheirFields) {
    // The word is 0x1625. Bits 4, 6 and 14 stay clear so that codes 6, 9 and 31 have to answer 0,
    // and the first and second values differ so that a swap would show.
    const std::uint16_t word =
        level(2) | value3(5) | PROPERTY_BIT5 | PROPERTY_BIT2 | PROPERTY_CONTAINER_HELD;
    const entity_tag tag = plain({4, 9, word});
    struct Case {
        std::int32_t code;
        property_values expected;
    };
    const auto only = [](std::int32_t value) {
        property_values values = unset_values();
        values.second_value = value;
        return values;
    };
    // Codes 20 and 22 leave the level word alone on reading, while code 21 fills all nine words.
    // Codes 28, 29 and 30 each fill a subset: 28 the second value with bits 5 and 4, 29 the first
    // value with level and value3, 30 the second value with bit 6.
    const Case cases[] = {
        {1, only(9)},
        {2, only(4)},
        {3, only(2)},
        {4, only(5)},
        {5, only(1)},
        {6, only(0)},
        {7, only(1)},
        {8, only(1)},
        {9, only(0)},
        {20, {9, 4, UNSET, UNSET, UNSET, UNSET, UNSET, UNSET, UNSET}},
        {22, {9, 4, UNSET, UNSET, UNSET, UNSET, UNSET, UNSET, UNSET}},
        {21, {9, 4, 2, 5, 1, 0, 1, 1, 0}},
        {28, {9, UNSET, UNSET, UNSET, 1, 0, UNSET, UNSET, UNSET}},
        {29, {UNSET, 4, 2, 5, UNSET, UNSET, UNSET, UNSET, UNSET}},
        {30, {9, UNSET, UNSET, UNSET, UNSET, UNSET, UNSET, UNSET, 0}},
        {31, only(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        EXPECT_TRUE(same(get(tag, c.code), c.expected));
    }
}

TEST_F(Properties, WrittenFieldsTakeOnlyTheirWidth) {
    // The word is 0x4910. Bits 4 and 14 start set so that the cases can show which codes clear
    // them and which keep them.
    const std::uint16_t start = level(1) | value3(2) | PROPERTY_BIT4 | PROPERTY_OVERRIDE;
    struct Case {
        std::int32_t code;
        property_values values;
        Stored expected;
    };
    // Input wider than its field is cut to the low bits: 0x12345 is stored as 0x2345, level 7 as
    // 3, value3 9 as 1, and 3 written to bit 5 as 1. In the records, word 0 is the second value
    // and word 1 the first, so {5, 6, ...} ends up as Stored{6, 5, ...}. Codes 20 and 27 take the
    // whole property word from the level field, code 26 takes it from word 0. Code 21 clears the
    // override bit, code 23 keeps it along with bit 4, and code 25 zeroes everything whatever it
    // is given.
    const Case cases[] = {
        {1, {0x12345, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0x2345, start}},
        {2, {-3, 0, 0, 0, 0, 0, 0, 0, 0}, {-3, 2, start}},
        {3, {7, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, static_cast<std::uint16_t>(start | level(3))}},
        {4,
         {9, 0, 0, 0, 0, 0, 0, 0, 0},
         {1, 2, static_cast<std::uint16_t>((start & ~PROPERTY_VALUE3_MASK) | value3(1))}},
        {5, {3, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, static_cast<std::uint16_t>(start | PROPERTY_BIT5)}},
        {6,
         {0, 0, 0, 0, 0, 0, 0, 0, 0},
         {1, 2, static_cast<std::uint16_t>(start & ~PROPERTY_BIT4)}},
        {8, {2, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, start}},  // value 2 toggles on instances alone
        {9, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, static_cast<std::uint16_t>(start | PROPERTY_BIT6)}},
        {20, {5, 6, 0x0104, 0, 0, 0, 0, 0, 0}, {6, 5, 0x0104}},
        {21,
         {5, 6, 3, 4, 1, 0, 1, 1, 1},
         {6, 5,
          static_cast<std::uint16_t>(level(3) | value3(4) | PROPERTY_BIT5 |
                                     PROPERTY_CONTAINER_HELD | PROPERTY_BIT2 | PROPERTY_BIT6)}},
        {23,
         {5, 6, 2, 7, 1, 0, 0, 0, 0},
         {6, 5,
          static_cast<std::uint16_t>(level(2) | value3(7) | PROPERTY_BIT5 | PROPERTY_BIT4 |
                                     PROPERTY_OVERRIDE)}},
        {25, {5, 6, 3, 4, 1, 1, 1, 1, 1}, {0, 0, 0}},
        {26, {0x4003, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 0x4003}},
        {27, {5, 6, 0x0200, 0, 0, 0, 0, 0, 0}, {6, 5, 0x0200}},
        {28,
         {5, 6, 0, 0, 1, 0, 0, 0, 0},
         {1, 5, static_cast<std::uint16_t>((start & ~PROPERTY_BIT4) | PROPERTY_BIT5)}},
        {31,
         {0, 0, 0, 0, 0, 0, 0, 0, 0},
         {1, 2, static_cast<std::uint16_t>(start & ~PROPERTY_OVERRIDE)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        // Each case gets a new entity, so a case never starts from what the one before it wrote.
        const entity_tag tag = plain({1, 2, start});
        set(tag, c.code, c.values);
        EXPECT_EQ(stored(tag), c.expected);
    }
}

TEST_F(Properties, RefusedCodesAndObjects) {
    const entity_tag tag = plain({1, 2, 0});
    const entity_tag bare = entity(entity_record_class());
    const entity_tag instance = entity(instance_class());
    const entity_tag light = proxy(light_proxy_class(), instance, tag);
    struct Case {
        const char* what;
        std::function<void()> call;
        message_code code;
    };
    std::vector<Case> cases;
    // Codes 23, 25, 26 and 27 are refused here although the previous test writes them: they can be
    // written but not read.
    for (std::int32_t code : {0, 10, 15, 19, 23, 25, 26, 27, 32})
        cases.push_back({"read", [=] { get(tag, code); }, ENTITY_BAD_PROPERTY_CODE});
    // The opposite holds for codes 29 and 30, which can be read but not written.
    for (std::int32_t code : {0, 10, 19, 29, 30, 32})
        cases.push_back({"written", [=] { set1(tag, code, 1); }, ENTITY_BAD_PROPERTY_CODE});
    cases.push_back({"bit 5 of an entity without properties", [=] { get(bare, 5); },
                     ENTITY_NOT_PROPERTY_CLASS});
    cases.push_back({"bit 0 of an entity without properties", [=] { get(bare, 7); },
                     ENTITY_NOT_PROPERTY_CLASS});
    cases.push_back({"the override flag of an entity without properties",
                     [=] { entity_override_flag(bare); }, ENTITY_NOT_PROPERTY_CLASS});
    // The flag belongs to the instance, and a proxy of the first pair answers its instance's bit,
    // so setting it on the proxy is refused. Other codes can be written on such a proxy.
    cases.push_back({"the override flag set on a light proxy", [=] { set1(light, 31, 1); },
                     ENTITY_PROXY_WRITE});
    cases.push_back({"tag 0", [=] { get(0, 1); }, ENTITY_TAG_ZERO});
    // Tag 0 and a nonzero tag without an object are reported with different codes. The offset of
    // 1000 is meant to lie beyond the handles this test has used.
    cases.push_back(
        {"a tag without object", [=] { set1(tag + 1000, 1, 1); }, ENTITY_TAG_WITHOUT_OBJECT});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(raised(c.call), c.code);
    }
    // Many of the refused writes above went to this entity, so the check shows that a refused code
    // changes nothing before it is reported.
    EXPECT_EQ(stored(tag), (Stored{1, 2, 0}));
}

TEST_F(Properties, LevelFixTurnsInheritedIntoTwo) {
    struct Case {
        std::uint16_t word, fixed;
    };
    // Going from level 3 to level 2 only clears bit 8, which is what the mask ~level(1) expresses:
    // 0xFFFF becomes 0xFEFF. Level 1 passes through unchanged.
    const Case cases[] = {
        {static_cast<std::uint16_t>(level(3) | value3(5)),
         static_cast<std::uint16_t>(level(2) | value3(5))},
        {static_cast<std::uint16_t>(level(1) | PROPERTY_BIT5),
         static_cast<std::uint16_t>(level(1) | PROPERTY_BIT5)},
        {static_cast<std::uint16_t>(0xFFFF), static_cast<std::uint16_t>(0xFFFF & ~level(1))},
    };
    for (const Case& c : cases) EXPECT_EQ(property_word_level_fix(c.word), c.fixed);
}

// ---- Inheritance --------------------------------------------------------------------------------

TEST_F(Properties, InstanceFallsBackOnTheContainerDefault) {
    // The expected default is looked up in the container and not written as a number, so the test
    // holds for whatever default the container supplies. The other two results are not used.
    std::int32_t default_first = 0, second = 0, third = 0;
    keyed_triple_lookup(container, 0, -1, 0, &default_first, &second, &third);
    // Both instances differ only in the first value: 0 counts as not set and falls back on the
    // container, 4 is used as it is.
    const entity_tag unset = entity(instance_class(), {0, 3, 0});
    const entity_tag own = entity(instance_class(), {4, 3, 0});
    EXPECT_EQ(get1(unset, 2), default_first);
    EXPECT_EQ(get1(own, 2), 4);
    // The override value is shown instead; the instance's own first value stays what it was.
    override_colour_set(12);
    store(unset, {0, 3, PROPERTY_OVERRIDE});
    EXPECT_EQ(get1(unset, 2), 12);
    EXPECT_EQ(get1(unset, 31), 1);
    // The full read answers both values: first_value is resolved as if there were no override, and
    // the override goes to shown_first_value. Code 2 gives the shown one.
    EXPECT_EQ(read(unset).first_value, default_first);
    // Resolving the default must not write it back, or the instance would stop following its
    // container.
    EXPECT_EQ(stored(unset).first, 0);
    // An ordinary entity has no container default: its own value, whatever it is.
    EXPECT_EQ(get1(plain({0, 1, 0}), 2), 0);
}

TEST_F(Properties, LightProxyTakesEachValueFromItsInstanceOrTarget) {
    // Every value differs between the instance and the target, so each number read tells where it
    // came from. Bit 2 is set only on the instance and bit 5 only on the target.
    const Stored instance_values = {
        9, 8, static_cast<std::uint16_t>(level(1) | value3(3) | PROPERTY_BIT2)};
    const Stored target_values = {4, 3,
                                  static_cast<std::uint16_t>(level(2) | value3(6) | PROPERTY_BIT5)};
    struct Case {
        std::uint16_t mask;
        std::int16_t first, second;
        std::uint16_t level_read, value3_read;
    };
    // Without a mask bit the target supplies the value, with one the instance does, property by
    // property. The mask for second value and level, for example, gives first 4 and value3 6 from
    // the target, but second 8 and level 1 from the instance.
    const Case cases[] = {
        {0, 4, 3, 2, 6},
        {INHERIT_FIRST_VALUE, 9, 3, 2, 6},
        {INHERIT_SECOND_VALUE | INHERIT_LEVEL, 4, 8, 1, 6},
        {INHERIT_VALUE3, 4, 3, 2, 3},
        {INHERIT_FIRST_VALUE | INHERIT_SECOND_VALUE | INHERIT_VALUE3 | INHERIT_LEVEL, 9, 8, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask);
        // The mask can only be added to here, so each case needs a new instance that starts
        // without bits from the case before.
        const entity_tag instance = entity(instance_class(), instance_values);
        instance_inherit_mask_add(record(instance), c.mask);
        const entity_tag target = plain(target_values);
        // The proxy's own fields hold -1, -1 and 0xFFFF as decoys: none of them may show up in the
        // answers.
        const entity_tag light = proxy(light_proxy_class(), instance, target, {-1, -1, 0xFFFF});
        object_words(record(light))[ENTITY_WORD_RING_NEXT] = PROPERTY_BIT6;  // its own bits
        const entity_properties p = read(light);
        EXPECT_EQ(p.first_value, c.first);
        EXPECT_EQ(p.shown_first_value, c.first);
        EXPECT_EQ(p.second_value, c.second);
        EXPECT_EQ(p.level, c.level_read);
        EXPECT_EQ(p.value3, c.value3_read);
        EXPECT_EQ(p.bit2, 1);  // always the instance's
        // Bit 5 is set on the target and in the proxy's own word, yet the answer is 0, as on the
        // instance.
        EXPECT_EQ(p.bit5, 0);
        // Bits 6 and 0 come from the ring-next word set above, not from the property word, where
        // both are set.
        EXPECT_EQ(p.bit6, 1);
        EXPECT_EQ(p.bit0, 0);
        EXPECT_EQ(get1(light, 7), 0);
        EXPECT_EQ(entity_property_bit6(light), 1);
    }
}

TEST_F(Properties, FullProxyUsesItsOwnValueFirst) {
    struct Case {
        const char* what;
        std::int16_t own_first;
        std::uint16_t own_word, mask;
        bool with_target;
        std::int16_t first;
        std::uint16_t level_read, value3_read;
    };
    // Instance: first 9, level 1, value3 3. Target: first 4, level 2, value3 6.
    const Case cases[] = {
        {"no value, no mask, no target: the negated own value", -5, level(3), 0, false, 5, 2, 1},
        {"its own value", 3, level(0) | value3(7), INHERIT_FIRST_VALUE, true, 3, 0, 7},
        {"the instance's value", 0, level(3), INHERIT_FIRST_VALUE | INHERIT_LEVEL, true, 9, 1, 6},
        {"the target's value", -2, level(3), INHERIT_VALUE3, true, 4, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const entity_tag instance =
            entity(instance_class(), {9, 8, static_cast<std::uint16_t>(level(1) | value3(3))});
        instance_inherit_mask_add(record(instance), c.mask);
        const entity_tag target = plain({4, 3, static_cast<std::uint16_t>(level(2) | value3(6))});
        const entity_tag full = proxy(full_proxy_class(), instance, c.with_target ? target : 0,
                                      {c.own_first, 0, c.own_word});
        const entity_properties p = read(full);
        EXPECT_EQ(p.first_value, c.first);
        // Code 2 agrees with the full read because the instance has no override bit set.
        EXPECT_EQ(get1(full, 2), c.first);
        EXPECT_EQ(p.level, c.level_read);
        EXPECT_EQ(p.value3, c.value3_read);
    }
}

TEST_F(Properties, OverrideFlagOfAProxyIsItsInstances) {
    // Only the instance carries the override bit; the target and both proxies have it clear, so an
    // answer of 1 can come from nowhere else.
    const entity_tag instance = entity(instance_class(), {1, 1, PROPERTY_OVERRIDE});
    const entity_tag target = plain({4, 3, 0});
    const entity_tag light = proxy(light_proxy_class(), instance, target);
    const entity_tag full = proxy(full_proxy_class(), instance, target);
    override_colour_set(14);
    EXPECT_EQ(entity_override_flag(light), 1);
    EXPECT_EQ(entity_uses_override_colour(&full), 1);
    EXPECT_EQ(get1(light, 2), 14);
    // The instance's mask is empty, so the value underneath the override is the target's 4, not
    // the instance's 1.
    EXPECT_EQ(read(full).first_value, 4);
    EXPECT_EQ(override_colour_get(), 14);
    EXPECT_EQ(override_colour_get_alt(), 14);
}

// ---- Instance and group passes ------------------------------------------------------------------

TEST_F(Properties, InstanceToggleFlipsEachProxySeparately) {
    const entity_tag instance = entity(instance_class(), {1, 1, 0});
    const entity_tag target = plain({});
    // The proxies and the part start with different states of bit 2, so a pass that copied one
    // common value to all of them would be told apart from one that flips each.
    const entity_tag full_on = proxy(full_proxy_class(), instance, target, {0, 0, PROPERTY_BIT2});
    const entity_tag full_off = proxy(full_proxy_class(), instance, target, {0, 0, 0});
    const entity_tag light = proxy(light_proxy_class(), instance, target, {0, 0, PROPERTY_BIT2});
    const entity_tag part = entity(instance_class(), {0, 0, PROPERTY_BIT2}, record(instance));
    set1(instance, 8, 2);
    EXPECT_EQ(stored(instance).word & PROPERTY_BIT2, PROPERTY_BIT2);
    EXPECT_EQ(stored(full_on).word & PROPERTY_BIT2, 0);
    EXPECT_EQ(stored(full_off).word & PROPERTY_BIT2, PROPERTY_BIT2);
    // The raw word is checked because reading bit 2 of a light proxy answers the instance's bit
    // and would hide whether the proxy itself was changed.
    EXPECT_EQ(stored(light).word & PROPERTY_BIT2, 0);
    EXPECT_EQ(stored(part).word & PROPERTY_BIT2, 0);
    // A second toggle returns the instance and its proxy to their starting states, since each flip
    // depends only on the entity's own bit.
    set1(instance, 8, 2);
    EXPECT_EQ(stored(instance).word & PROPERTY_BIT2, 0);
    EXPECT_EQ(stored(full_on).word & PROPERTY_BIT2, PROPERTY_BIT2);
}

TEST_F(Properties, InstanceValuesPassToItsProxiesAndParts) {
    const entity_tag instance = entity(instance_class(), {1, 1, level(1)});
    const entity_tag target = plain({4, 3, level(2)});
    // The proxy starts with values of its own, which would win over the instance's. The pass
    // therefore has to unset them as well as raise the mask bit.
    const entity_tag full = proxy(full_proxy_class(), instance, target, {6, 6, level(0)});
    const entity_tag part = entity(instance_class(), {2, 2, 0}, record(instance));
    set1(instance, 1, 7);
    EXPECT_EQ(instance_inherit_mask(record(instance)) & INHERIT_SECOND_VALUE, INHERIT_SECOND_VALUE);
    EXPECT_EQ(stored(full).second, 0);      // it lets go of its own value
    EXPECT_EQ(read(full).second_value, 7);  // and reads the instance's
    // A part is treated differently from a proxy: it stores the new value itself and does not
    // inherit it.
    EXPECT_EQ(stored(part).second, 7);
    set1(instance, 3, 0);
    // The proxy's own level 0 was a real value, so it is replaced by 3 to make it inherit.
    EXPECT_EQ(stored(full).word & PROPERTY_LEVEL_MASK, level(3));
    // The target has level 2, so an answer of 0 also shows that the mask bit for the level was
    // raised.
    EXPECT_EQ(read(full).level, 0);  // the instance's level, now 0
    // Code 21 clears the override flag and gives the proxies and parts the values.
    store(instance, {1, 1, PROPERTY_OVERRIDE});
    set(instance, 21, {5, 6, 2, 1, 0, 0, 0, 1, 0});
    // Word 0 of the record is 5 and word 1 is 6, hence first 6 and second 5. The override bit
    // stored just before is gone.
    EXPECT_EQ(stored(instance),
              (Stored{6, 5, static_cast<std::uint16_t>(level(2) | value3(1) | PROPERTY_BIT2)}));
    EXPECT_EQ(
        instance_inherit_mask(record(instance)) & (INHERIT_FIRST_VALUE | INHERIT_SECOND_VALUE),
        INHERIT_FIRST_VALUE | INHERIT_SECOND_VALUE);
    EXPECT_EQ(stored(full).first, 0);
    EXPECT_EQ(stored(full).second, 0);
    // Value 1 sets bit 2 directly; only value 2 toggles.
    EXPECT_EQ(stored(full).word & PROPERTY_BIT2, PROPERTY_BIT2);
    EXPECT_EQ(stored(part).first, 6);
    EXPECT_EQ(stored(part).second, 5);
    EXPECT_EQ(stored(part).word & PROPERTY_BIT2, PROPERTY_BIT2);
}

TEST_F(Properties, GroupPassesCodesToItsMembers) {
    const entity_tag group = entity(property_entity_class(), {}, nullptr, 70, 0);
    const entity_tag on = plain({0, 0, PROPERTY_BIT2});
    const entity_tag off = plain({0, 0, level(1)});
    // The extra plain entity serves as the inner entry between the group and its two members.
    tree_members_add(group, plain(), {on, off});
    set1(group, 3, 3);
    EXPECT_EQ(stored(on).word & PROPERTY_LEVEL_MASK, level(3));
    EXPECT_EQ(stored(off).word & PROPERTY_LEVEL_MASK, level(3));
    EXPECT_EQ(stored(group).word & PROPERTY_LEVEL_MASK, level(3));
    // Bit 2 with value 2 flips each member's own bit; the group takes bit 0 of the value.
    set1(group, 8, 2);
    EXPECT_EQ(stored(on).word & PROPERTY_BIT2, 0);
    EXPECT_EQ(stored(off).word & PROPERTY_BIT2, PROPERTY_BIT2);
    // For the group itself the value 2 is cut to its lowest bit, which is 0, so its bit 2 stays
    // clear while the members flip.
    EXPECT_EQ(stored(group).word & PROPERTY_BIT2, 0);
    set1(group, 1, 44);
    EXPECT_EQ(stored(on).second, 44);
    EXPECT_EQ(stored(off).second, 44);
    // Codes that groups keep to themselves.
    set1(group, 5, 1);
    EXPECT_EQ(stored(on).word & PROPERTY_BIT5, 0);
    // A group that contains itself is refused instead of passing the code on forever.
    tree_members_add(group, plain(), {group});
    EXPECT_EQ(raised([&] { set1(group, 1, 45); }), GENERIC_ERROR_CODE);
    // Passes start afresh afterwards.
    const entity_tag other_group = entity(property_entity_class(), {}, nullptr, 70, 0);
    tree_members_add(other_group, plain(), {on});
    set1(other_group, 1, 46);
    // The member was last written by the first group's pass (44). Reading 46 shows that the
    // refused pass left nothing behind that blocks a later one.
    EXPECT_EQ(stored(on).second, 46);
}

TEST_F(Properties, LightProxyKeepsItsOwnBitsAndIsCopiedForOtherCodes) {
    const entity_tag instance = entity(instance_class(), {});
    const entity_tag target = plain({4, 3, 0});
    const entity_tag light = proxy(light_proxy_class(), instance, target, {0, 0, 0});
    // Codes 9 and 7 are the two that a light proxy keeps itself. They go to the ring-next word,
    // which then holds 0x40 | 0x01 = 0x41.
    set1(light, 9, 1);
    set1(light, 7, 1);
    EXPECT_EQ(object_words(record(light))[ENTITY_WORD_RING_NEXT],
              std::uint32_t{PROPERTY_BIT6 | PROPERTY_CONTAINER_HELD});
    EXPECT_EQ(get1(light, 7), 1);
    EXPECT_EQ(get1(light, 9), 1);
    // Another code is written to the proxy's own copy, so the shared proxy does not change.
    set1(light, 1, 5);
    EXPECT_EQ(stored(light).second, 0);
    EXPECT_EQ(stored(target).second, 3);
}

// ---- Containers and access ----------------------------------------------------------------------

TEST_F(Properties, ObjectAccessMarksTheContainerModified) {
    const entity_tag tag = plain({});
    // The mark is cleared after the entity is made, so that building it cannot account for the
    // mark found later.
    container_modified_clear(container);
    object_access(nullptr);
    EXPECT_EQ(container_is_modified(container), 0);
    object_access(record(tag));
    EXPECT_EQ(container_is_modified(container), 1);
    container_modified_clear(container);
    set1(tag, 1, 3);  // writing a property accesses the entity
    EXPECT_EQ(container_is_modified(container), 1);
}

TEST_F(Properties, ContainerQueriesOfAnEntity) {
    const entity_tag tag = plain({});
    EXPECT_EQ(entity_container_id(tag), container);
    EXPECT_EQ(object_container_id(record(tag)), container);
    const entity_tag root_tag = object_to_handle(root);
    EXPECT_NE(root_tag, 0u);
    EXPECT_EQ(entity_container_handle(tag), root_tag);
    EXPECT_EQ(is_entity(tag), 1);
    EXPECT_EQ(is_entity(0), 0);
    // This object has a handle but a class without a base, so the answer 0 depends on the class
    // and not on a missing object.
    const entity_tag not_entity =
        object_to_handle(object_create(class_define("test_other", CLASS_NONE, 1)));
    EXPECT_EQ(is_entity(not_entity), 0);
    EXPECT_EQ(is_container_entity(tag), 0);  // its root is no container record
    // The object is taken straight from the handle entry, so an unused tag is reported here and no
    // attempt is made to load it.
    EXPECT_EQ(raised([] { entity_container_id(99999); }), ENTITY_TAG_NO_OBJECT_CREATE);
    EXPECT_EQ(raised([] { entity_missing_report(0); }), ENTITY_TAG_ZERO);
    EXPECT_EQ(raised([] { entity_missing_report(77); }), ENTITY_TAG_WITHOUT_OBJECT);
}

TEST_F(Properties, EntitiesOfAContainerRecordTakeItsId) {
    // A model's container record (its own root): its entities take the record's container id,
    // and an inherited level directly under it becomes 2.
    const std::uint32_t model_id = container_create("recorded model", nullptr);
    // This overload makes a record object for the id created just above. Entities owned by it find
    // their container through the record, not through the fixture's root.
    const entity_tag record_tag = container_create(model_id, nullptr, 0);
    persistent_object* container_record = container_object_of(record_tag);
    const entity_tag tag =
        entity(property_entity_class(), {0, 0, static_cast<std::uint16_t>(level(3) | value3(4))},
               container_record);
    EXPECT_EQ(object_container_id(record(tag)), model_id);
    EXPECT_EQ(entity_container_id(tag), model_id);
    EXPECT_EQ(is_container_entity(tag), 1);
    EXPECT_EQ(entity_container_handle(tag), record_tag);
    // Cleared after the entity is in place, so the mark checked below comes from the level change.
    container_modified_clear(model_id);
    entity_level_normalise(tag);
    // The word goes from 0x1300 to 0x1200: the level drops from 3 to 2 and value3 keeps its 4.
    EXPECT_EQ(stored(tag).word, static_cast<std::uint16_t>(level(2) | value3(4)));
    EXPECT_EQ(container_is_modified(model_id), 1);
    // Elsewhere the level stays inherited.
    const entity_tag elsewhere = plain({0, 0, level(3)});
    entity_level_normalise(elsewhere);
    EXPECT_EQ(stored(elsewhere).word, level(3));
}

TEST_F(Properties, SecondValueAsText) {
    const entity_tag tag = plain({0, 42, 0});
    char text[16] = {};
    std::int32_t length = 0;
    // Room counts units of 4 bytes, so 4 stands for the 16 bytes of the buffer, and 0 leaves no
    // space even for the two digits.
    const std::int32_t room = 4, no_room = 0;
    entity_second_value_text(&tag, &room, text, &length);
    // The text has no terminator, so the string is built from the reported length.
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), "42");
    EXPECT_EQ(raised([&] { entity_second_value_text(&tag, &no_room, text, &length); }),
              GENERIC_ERROR_CODE);
}

TEST_F(Properties, HeldContainerIsReleased) {
    const entity_tag tag = plain({});
    set1(tag, 7, 1);
    // The container is acquired by hand to match bit 0, which was just set through code 7. The
    // release checks both the bit and the acquired state.
    EXPECT_EQ(container_acquire(container), 0);
    container_modified_clear(container);
    entity_container_release_by_tag(tag);
    EXPECT_EQ(stored(tag).word & PROPERTY_CONTAINER_HELD, 0);
    EXPECT_EQ(container_is_acquired(container), 0);
    EXPECT_EQ(container_is_modified(container), 1);
    // Without the bit nothing happens.
    EXPECT_EQ(container_acquire(container), 0);
    entity_container_release(record(tag));
    // The first release cleared bit 0, so this call has to leave the newly acquired container
    // alone.
    EXPECT_EQ(container_is_acquired(container), 1);
}

}  // namespace
