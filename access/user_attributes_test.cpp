// Named user attributes on the entity database: names in capitals and the lengths they are cut
// to, the five value types and the selectors, deletion that spares cached copies, inheritance
// through proxies and instances (definition, then the model's defaults entity), the cached copies
// of an instance and when they count, the events of changes, the by-address front ends and the
// named reals.
#include "access/user_attributes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "access/access.h"
#include "access/rules.h"
#include "entitydb/entitydb.h"
#include "occurrence/occurrence_test_support.h"
#include "runtime/heap.h"
#include "services/objstore/objstore_service.h"
#include "services/system/counted_string.h"

namespace {

constexpr std::int32_t LINE = 3;
// An instance finds this entity through its target's container, so the tests make it but never
// hand it to the calls on the instance.
constexpr std::int32_t DEFAULTS = 11;

using occurrence_test::raised;

// The braces zero the members a test does not set, so the second integer, the real and the text
// pointer are 0 or null in every value built here.
user_attribute_value integer(std::int32_t v) {
    user_attribute_value value{};
    value.type = USER_ATTR_INT;
    value.integers[0] = v;
    return value;
}

// The static helpers work on any entity through the calls under test, while placed_line also needs
// the model and the occurrence layer that the base fixture provides.
class UserAttributes : public occurrence_test::Model {
protected:
    // The buffer comes back without a terminator, so the length alone bounds the string. It starts
    // at -1 so that a call which never set it makes the string constructor throw instead of
    // returning a plausible name.
    static std::string name_at(entity_tag tag, std::int32_t type, std::int32_t position) {
        char buffer[USER_ATTR_NAME_MAX];
        std::int32_t length = -1;
        user_attribute_layout layout{};
        user_attr_type_record(type, &layout);
        user_attr_name_at(tag, position, layout, buffer, &length);
        return std::string(buffer, static_cast<std::size_t>(length));
    }
    // This uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value. A failed read is recorded and the test goes on.
    static std::int32_t int_at(entity_tag tag, std::int32_t position) {
        user_attribute_value value{};
        EXPECT_EQ(user_attr_value_at(tag, USER_ATTR_INT, position, &value), 1);
        return value.integers[0];
    }
    // The caller supplies the buffer for a text: 132 characters and the terminator, 133 bytes. The
    // return copies it into a string before the buffer goes out of scope.
    static std::string text_at(entity_tag tag, std::int32_t position) {
        char text[USER_ATTR_TEXT_MAX + 1];
        user_attribute_value value{};
        value.text = text;
        EXPECT_EQ(user_attr_value_at(tag, USER_ATTR_TEXT, position, &value), 1);
        return text;
    }
    // A line with "SHARED" (1) placed by an instance; the model's defaults entity carries "SHARED"
    // (100) and "OTHER" (200).
    std::pair<entity_tag, entity_tag> placed_line() {
        // The defaults entity is not returned. Both entities carry "shared" with different
        // numbers, so a value read through the instance shows which source won: 1 for the line,
        // 100 for the defaults.
        const entity_tag defaults = make(DEFAULTS);
        const entity_tag line = make(LINE);
        user_attr_set(line, "shared", integer(1));
        user_attr_set(defaults, "shared", integer(100));
        user_attr_set(defaults, "other", integer(200));
        return {line, occurrences->instance(model.tag, line)};
    }
    // The text is taken by value because the value record holds a non-const pointer, and the copy
    // gives it a writable, terminated buffer that lives until the set returns.
    static void set_text(entity_tag tag, const std::string& name, std::string text) {
        user_attribute_value value{};
        value.type = USER_ATTR_TEXT;
        value.text = text.data();
        user_attr_set(tag, name.c_str(), value);
    }
};

TEST_F(UserAttributes, NamesAreStoredInCapitalsAndCutToTheirLengths) {
    const entity_tag line = make(LINE);
    user_attr_set(line, "weight", integer(7));
    EXPECT_EQ(name_at(line, USER_ATTR_INT, 1), "WEIGHT");
    // The search for an existing row ignores case, so this overwrites the 7 with 8 rather than
    // appending a second row.
    user_attr_set(line, "Weight", integer(8));
    EXPECT_EQ(user_attr_count(line, USER_ATTR_INT), 1) << "the same name, whatever its case";
    EXPECT_EQ(int_at(line, 1), 8);

    const std::string long_name(60, 'n');
    // Both limits are exceeded in one call: the name is cut from 60 characters to 50 and the text
    // from 200 to 132.
    set_text(line, long_name, std::string(200, 't'));
    EXPECT_EQ(name_at(line, USER_ATTR_TEXT, 1), std::string(50, 'N'));
    EXPECT_EQ(text_at(line, 1), std::string(132, 't'));
}

TEST_F(UserAttributes, EachValueTypeKeepsItsValueAndSelectorsSpanTypes) {
    const entity_tag line = make(LINE);
    user_attr_set(line, "count", integer(3));
    user_attribute_value real{}, pair{}, bare{};
    real.type = USER_ATTR_REAL;
    real.real = 2.5;
    pair.type = USER_ATTR_PAIR;
    pair.integers[0] = 4;
    pair.integers[1] = -5;
    bare.type = USER_ATTR_BARE;
    user_attr_set(line, "length", real);
    user_attr_set(line, "span", pair);
    user_attr_set(line, "marked", bare);
    set_text(line, "note", "hello");

    // Each of the five types holds one row here, so the selector for all types adds up to 5 and
    // the one for numbers to 2, the integer and the real.
    EXPECT_EQ(user_attr_count(line, USER_ATTR_ANY), 5);
    EXPECT_EQ(user_attr_count(line, USER_ATTR_NUMBERS), 2);
    std::int32_t selector = USER_ATTR_ANY;
    EXPECT_EQ(user_attr_find_by_name(line, &selector, "SPAN"), 1);
    EXPECT_EQ(selector, USER_ATTR_PAIR);
    // The successful search replaced the selector with the type it found, so it has to be set
    // again before the next search.
    selector = USER_ATTR_NUMBERS;
    EXPECT_EQ(user_attr_find_by_name(line, &selector, "span"), 0) << "a pair is no number";

    user_attribute_value out{};
    ASSERT_EQ(user_attr_lookup(line, USER_ATTR_ANY, "note", &out), 1);
    ASSERT_NE(out.text, nullptr) << "selector 5 gives a text its own buffer";
    EXPECT_STREQ(out.text, "hello");
    // Only a lookup with USER_ATTR_ANY allocates the text, and the caller then owns it.
    mem_free(out.text);
    ASSERT_EQ(user_attr_lookup(line, USER_ATTR_PAIR, "span", &out), 1);
    EXPECT_EQ(out.integers[1], -5);
    ASSERT_EQ(user_attr_lookup(line, USER_ATTR_NUMBERS, "length", &out), 1);
    EXPECT_EQ(out.real, 2.5);
    EXPECT_EQ(user_attr_lookup(line, USER_ATTR_ANY, "absent", &out), 0);

    user_attr_delete_by_name(line, USER_ATTR_ANY, "Count");
    EXPECT_EQ(user_attr_count(line, USER_ATTR_ANY), 4);
    // "count" went with the delete by name, so only the real "length" is left for this to remove:
    // 4 becomes 3, the pair, the bare name and the text.
    user_attr_delete_all(line, USER_ATTR_NUMBERS);
    EXPECT_EQ(user_attr_count(line, USER_ATTR_ANY), 3);
}

TEST_F(UserAttributes, ErrorsOfPositionsAndTypes) {
    const entity_tag line = make(LINE);
    user_attr_set(line, "one", integer(1));
    user_attribute_value out{};
    // The line has one row and is no occurrence, so position 2 raises an error instead of
    // answering 0.
    EXPECT_EQ(raised([&] { user_attr_value_at(line, USER_ATTR_INT, 2, &out); }), 65)
        << "beyond the rows of a plain entity";
    user_attribute_layout layout{};
    // 7 is the first number past the selectors, which end at 6. The set below reports the same
    // error for type 9.
    EXPECT_EQ(raised([&] { user_attr_type_record(7, &layout); }), 65);
    user_attribute_value wrong = integer(1);
    wrong.type = 9;
    EXPECT_EQ(raised([&] { user_attr_set(line, "bad", wrong); }), 65);
}

// A light proxy shows its target's values; a full proxy its own first, then the target's that it
// does not shadow.
TEST_F(UserAttributes, ProxiesInheritTheirTargetsValues) {
    const entity_tag line = make(LINE);
    user_attr_set(line, "a", integer(1));
    user_attr_set(line, "b", integer(2));
    const entity_tag instance = occurrences->instance(model.tag, line);
    const entity_tag light = occurrences->proxy(instance, line);
    const entity_tag full = occurrences->proxy(instance, line, full_proxy_class());
    EXPECT_EQ(user_attr_count(light, USER_ATTR_INT), 2);
    EXPECT_EQ(int_at(light, 2), 2);

    // The proxy's own "b" takes position 1 and shadows the target's "b", so the count stays 2: its
    // own 20, then the target's "a".
    user_attr_set(full, "b", integer(20));
    EXPECT_EQ(user_attr_count(full, USER_ATTR_INT), 2);
    EXPECT_EQ(int_at(full, 1), 20) << "its own b";
    EXPECT_EQ(int_at(full, 2), 1) << "the target's a";
    // The search returns a visible position, not a row: "a" is row 1 of the line but position 2 of
    // the proxy.
    EXPECT_EQ(user_attr_find_position(full, 0x84726, 1, "A", 1), 2);
    user_attribute_value out{};
    EXPECT_EQ(user_attr_value_at(full, USER_ATTR_INT, 3, &out), 0) << "an occurrence answers 0";
}

// An instance whose definition carries one name and whose defaults entity carries the same name
// and one other counts two inherited values; the position after its own reads the definition's.
TEST_F(UserAttributes, InstancesInheritFromDefinitionThenDefaults) {
    const auto [line, instance] = placed_line();
    // The instance has no rows yet. The line's "shared" comes first, the defaults entity's
    // "shared" is left out as already seen, and "other" follows, which makes 2.
    EXPECT_EQ(user_attr_count(instance, USER_ATTR_INT), 2);
    EXPECT_EQ(int_at(instance, 1), 1);
    EXPECT_EQ(int_at(instance, 2), 200);

    // An own value takes position 1 and moves the inherited ones up by one, so "other" goes from 2
    // to 3.
    user_attr_set(instance, "own", integer(5));
    EXPECT_EQ(user_attr_count(instance, USER_ATTR_INT), 3);
    EXPECT_EQ(int_at(instance, 1), 5);
    EXPECT_EQ(int_at(instance, 2), 1) << "own count + 1 reads the definition's value";
    EXPECT_EQ(user_attr_find_position(instance, 0x84726, 1, "OTHER", 5), 3);
}

// The refresh writes cached copies of what the instance inherits: hidden while its target lives,
// its own values once the target is gone; deleting by name never takes a cached copy.
TEST_F(UserAttributes, CachedCopiesStandInWhileTheTargetIsGone) {
    const auto [line, instance] = placed_line();
    user_attr_set(instance, "own", integer(5));
    user_attr_instance_refresh(instance);
    const std::uint32_t key = 0x84726;
    // This counts stored rows, cached copies included, while user_attr_count below counts visible
    // values. Both give 3, but the second is one own value plus two inherited ones.
    EXPECT_EQ(attr_value_count(&instance, &key), 3) << "own, other, shared";
    EXPECT_EQ(user_attr_count(instance, USER_ATTR_INT), 3) << "the copies are hidden";

    user_attr_delete_by_name(instance, USER_ATTR_INT, "other");
    EXPECT_EQ(attr_value_count(&instance, &key), 3) << "a cached copy is not deleted by name";

    user_attr_instance_refresh(instance);
    EXPECT_EQ(attr_value_count(&instance, &key), 3) << "refreshed, not duplicated";

    // Deleting the target switches the instance from inherited values to its cached copies, so
    // they must have been written by the refresh beforehand.
    entity_delete(line);
    ASSERT_EQ(handle_is_live(line), 0);
    EXPECT_EQ(user_attr_count(instance, USER_ATTR_INT), 3) << "the copies now count as own";
    // The result is 1 and not 100, so in the copies too the definition's value wins over the
    // defaults entity's.
    EXPECT_EQ(int_at(instance, 3), 1) << "the definition's value, copied";

    // Writing over the copy of "other" resets its flag word, so the clear below removes only
    // "shared" and leaves "own" and "other".
    user_attr_set(instance, "other", integer(9));
    user_attr_cached_clear(instance);
    EXPECT_EQ(attr_value_count(&instance, &key), 2) << "written over, a copy became the user's";
}

TEST_F(UserAttributes, ChangesAreToldOnTheModuleChannels) {
    struct Heard {
        std::vector<std::string> events;
    } heard;
    for (std::int32_t channel = 0; channel < ACCESS_CHANNELS; ++channel)
        event_channel_subscribe(
            access_channel(channel),
            [](const void* record, void* user) {
                const auto* event = static_cast<const user_attr_event*>(record);
                // The lambda captures nothing, so the recorder arrives through the user pointer.
                // The name is copied into a string because it belongs to the event, and it is null
                // when all rows are deleted.
                static_cast<Heard*>(user)->events.push_back(
                    (event->name != nullptr ? std::string(event->name) : "(all)") + " " +
                    std::to_string(event->selector));
            },
            &heard);
    const entity_tag line = make(LINE);
    user_attr_set(line, "size", integer(1));
    user_attr_delete_by_name(line, USER_ATTR_ANY, "size");
    user_attr_delete_all(line, USER_ATTR_NUMBERS);
    // Each call tells one event with the selector as it was passed: the delete reports 5, not the
    // integer type it matched. The last delete is told although no numbers are left.
    EXPECT_EQ(heard.events, (std::vector<std::string>{"SIZE 0", "SIZE 5", "(all) 6"}));
}

TEST_F(UserAttributes, ByAddressFrontEndsTakeTypeCodes) {
    const entity_tag line = make(LINE);
    counted_string name{}, text{};
    counted_set(name, "span");
    const std::int32_t pair_code = USER_ATTR_PAIR + 1, text_code = USER_ATTR_TEXT + 1;
    const std::int32_t integers[2] = {6, 7};
    const double real = 0.0;
    // Every argument must have an address, but the type code decides which one is stored, so a
    // pair ignores the empty text and the zero real.
    user_attr_set_ref(&line, &pair_code, &name, &text, integers, &real);
    counted_set(name, "label");
    counted_set(text, "words");
    user_attr_set_ref(&line, &text_code, &name, &text, integers, &real);
    const std::int32_t unknown = 12;
    // An unknown code is ignored without an error, and the count of 2 further down confirms that
    // no row was added.
    user_attr_set_ref(&line, &unknown, &name, &text, integers, &real);

    // The code is read and written: 6 goes in for any type and 3 comes back for the pair, so it is
    // set again before each search.
    std::int32_t code = USER_ATTR_ANY + 1;
    counted_set(name, "SPAN");
    EXPECT_EQ(user_attr_find_by_name_ref(&line, &code, &name), 1);
    EXPECT_EQ(code, pair_code);
    code = USER_ATTR_ANY + 1;
    counted_string text_out{};
    std::int32_t ints_out[2] = {};
    double real_out = 0.0;
    counted_set(name, "label");
    user_attr_lookup_ref(&line, &code, &name, &text_out, ints_out, &real_out);
    EXPECT_EQ(code, text_code);
    EXPECT_EQ(counted_view(text_out), "words");
    code = USER_ATTR_NUMBERS + 1;
    user_attr_lookup_ref(&line, &code, &name, &text_out, ints_out, &real_out);
    EXPECT_EQ(code, 0) << "not found among the numbers";

    const std::int32_t position = 1;
    user_attr_value_at_ref(&line, &pair_code, &position, &text_out, ints_out, &real_out);
    EXPECT_EQ(ints_out[1], 7);
    user_attr_name_at_ref(&line, &pair_code, &position, &name);
    EXPECT_EQ(counted_view(name), "SPAN");
    const std::int32_t any = USER_ATTR_ANY + 1;
    EXPECT_EQ(user_attr_count_ref(&line, &any), 2);
    user_attr_delete_all_ref(&line, &any);
    EXPECT_EQ(user_attr_count_ref(&line, &any), 0);
}

TEST_F(UserAttributes, NamedRealsShareTheRules) {
    const entity_tag line = make(LINE);
    named_real_set(line, "depth", 5, 1.5);
    // This replaces the 1.5 under the same name, so "width" becomes the second value and the count
    // is 2.
    named_real_set(line, "DEPTH", 5, 2.5);
    named_real_set(line, "width", 5, 3.0);
    EXPECT_EQ(named_real_count(line), 2);
    EXPECT_EQ(named_real_find(line, "Width", 5), 2);
    double value = 0.0;
    ASSERT_EQ(named_real_at(line, 1, &value), 1);
    EXPECT_EQ(value, 2.5);
    char buffer[USER_ATTR_NAME_MAX];
    std::int32_t length = 0;
    named_real_name_at(line, 2, buffer, &length);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), "WIDTH");
    const entity_tag instance = occurrences->instance(model.tag, line);
    EXPECT_EQ(named_real_count(instance), 2) << "an instance sees its definition's";
}

}  // namespace

// The rules read an attribute of any type by name (in any case) and are told when there is none.
TEST_F(UserAttributes, RulesReadEachTypeByName) {
    const entity_tag line = make(LINE);
    user_attr_set(line, "count", integer(3));
    user_attribute_value real{};
    real.type = USER_ATTR_REAL;
    real.real = 2.5;
    user_attr_set(line, "length", real);
    set_text(line, "note", "hello");

    // One reading serves every call, so its type must be checked first to know which member the
    // last read filled.
    user_attribute_reading reading;
    ASSERT_TRUE(user_attribute_read(line, "Count", &reading));
    EXPECT_EQ(reading.type, USER_ATTRIBUTE_INTEGER);
    EXPECT_EQ(reading.integer, 3);
    ASSERT_TRUE(user_attribute_read(line, "length", &reading));
    EXPECT_EQ(reading.type, USER_ATTRIBUTE_REAL);
    EXPECT_EQ(reading.real, 2.5);
    ASSERT_TRUE(user_attribute_read(line, "NOTE", &reading));
    EXPECT_EQ(reading.type, USER_ATTRIBUTE_TEXT);
    EXPECT_EQ(reading.text, "hello");
    EXPECT_FALSE(user_attribute_read(line, "absent", &reading));
}
