// Entity names and name labels on the entity database: the name row and its state, the search by
// name, names and labels read through proxies, a label written through a proxy, and the name
// event of instances.
#include "access/entity_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "access/access.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "services/objstore/objstore_service.h"
#include "services/system/counted_string.h"
#include "testsupport/occurrence_double.h"

namespace {

constexpr std::int32_t LINE = 3;
constexpr std::int32_t ARC = 5;

class EntityNames : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("names");
        occurrences = std::make_unique<occurrence_double::Occurrences>();
    }

    entity_tag make(std::int32_t type) { return entitydb_test::make(model, type); }

    static std::int32_t set(entity_tag tag, const std::string& name) {
        std::int32_t created = -1;
        entity_name_set(tag, name.data(), static_cast<std::int32_t>(name.size()), &created);
        return created;
    }
    // The name, or "(none)" when the entity has none.
    static std::string name_of(entity_tag tag) {
        char buffer[ENTITY_NAME_READ_LIMIT];
        std::int32_t length = -1, found = -1;
        entity_name_get(tag, buffer, &length, &found);
        return found != 0 ? std::string(buffer, static_cast<std::size_t>(length)) : "(none)";
    }
    static std::int32_t state_of(entity_tag tag) {
        std::int32_t state = 99;
        entity_name_state_get(tag, &state);
        return state;
    }
    entity_tag find(const std::string& name, std::int32_t cls, entity_tag after = 0) {
        entity_tag out = 99;
        std::int32_t found = -1;
        entity_named_find(model.id, name.data(), static_cast<std::int32_t>(name.size()), cls, &out,
                          after, &found);
        EXPECT_EQ(found, out != 0 ? 1 : 0);
        return out;
    }

    entitydb_test::Model model;
    std::unique_ptr<occurrence_double::Occurrences> occurrences;
};

TEST_F(EntityNames, OneRowKeepsTheLastNameAndItsState) {
    const entity_tag line = make(LINE);
    EXPECT_EQ(name_of(line), "(none)");
    EXPECT_EQ(entity_name_exists(line), 0);
    EXPECT_EQ(state_of(line), -1);   // no row: an ordinary entity answers -1
    entity_name_state_set(line, 7);  // no row to write
    EXPECT_EQ(state_of(line), -1);

    EXPECT_EQ(set(line, "FIRST"), 1);
    EXPECT_EQ(state_of(line), ENTITY_NAME_STATE_NEW);
    entity_name_state_set(line, 4);
    EXPECT_EQ(set(line, "SECOND-NAME"), 0);
    EXPECT_EQ(name_of(line), "SECOND-NAME");
    EXPECT_EQ(state_of(line), 4);  // renaming keeps the state
    EXPECT_EQ(entity_name_exists(line), 1);

    std::int32_t created = -1;
    entity_name_set(line, nullptr, 3, &created);  // a null text does nothing
    EXPECT_EQ(created, 0);
    EXPECT_EQ(name_of(line), "SECOND-NAME");

    // The by-address reader fills a counted string.
    counted_string name{};
    entity_name_get_ref(&line, &name);
    EXPECT_EQ(std::string(name.text, static_cast<std::size_t>(name.length)), "SECOND-NAME");

    // A name longer than a read gives back is read as its first characters.
    const std::string long_name(200, 'x');
    set(line, long_name);
    EXPECT_EQ(name_of(line), long_name.substr(0, ENTITY_NAME_READ_LIMIT));

    entity_name_delete(line);
    EXPECT_EQ(name_of(line), "(none)");
    EXPECT_EQ(state_of(line), -1);
    EXPECT_EQ(set(line, "AGAIN"), 1);  // a new row after the delete
}

TEST_F(EntityNames, SearchByClassNameAndStartingAfter) {
    const entity_tag first = make(LINE), unnamed = make(LINE), second = make(LINE);
    const entity_tag arc = make(ARC);
    (void)unnamed;
    set(first, "EDGE");
    set(second, "EDGE");
    set(arc, "EDGE2");
    const entity_tag prefixed = make(LINE);
    set(prefixed, "EDG");

    EXPECT_EQ(find("EDGE", LINE), first);
    EXPECT_EQ(find("EDGE", LINE, first), second);
    EXPECT_EQ(find("EDGE", LINE, second), 0u);
    EXPECT_EQ(find("EDG", LINE), prefixed);  // the length must match exactly
    EXPECT_EQ(find("EDGE2", LINE), 0u);      // names of another class are not found
    EXPECT_EQ(find("EDGE2", ARC), arc);
    EXPECT_EQ(find("", LINE), 0u);

    // The front ends search the current container.
    entity_tag out = 0;
    std::int32_t found = 0;
    entity_named_find_current("EDGE", 4, LINE, &out, &found);
    EXPECT_EQ(out, first);
    entity_named_find_current_after("EDGE", 4, LINE, first, &out, &found);
    EXPECT_EQ(out, second);
    const std::int32_t length = 4, cls = LINE;
    entity_named_find_current_after_ref("EDGE", &length, &cls, &second, &out, &found);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(out, 0u);
}

TEST_F(EntityNames, ProxiesReadTheirTargetsName) {
    const entity_tag line = make(LINE);
    set(line, "TARGET");
    const entity_tag instance = occurrences->instance(model.tag, line);
    const entity_tag light = occurrences->proxy(instance, line);
    const entity_tag full = occurrences->proxy(instance, line, full_proxy_class());
    EXPECT_EQ(name_of(light), "TARGET");
    EXPECT_EQ(name_of(full), "TARGET");
    // An instance's names are those of the entity it places.
    EXPECT_EQ(name_of(instance), "TARGET");
}

// The name event of the store is sent for the names of instances alone.
TEST_F(EntityNames, InstancesNameChangesAreSentOnTheNameChannel) {
    struct Heard {
        std::vector<entity_tag> entities;
        bool any_text = false;
    } heard;
    event_channel* channel = event_channel_create(ENTITY_NAME_CHANNEL);
    event_channel_subscribe(
        channel,
        [](const void* record, void* user) {
            const auto* event = static_cast<const entity_name_event*>(record);
            auto* into = static_cast<Heard*>(user);
            into->entities.push_back(event->entity);
            into->any_text = into->any_text || event->name != nullptr;
        },
        &heard);
    const entity_tag line = make(LINE);
    const entity_tag instance = occurrences->instance(model.tag, line);
    set(line, "PLAIN");
    entity_name_delete(line);
    set(instance, "PLACED");
    entity_name_delete(instance);
    EXPECT_EQ(heard.entities, (std::vector<entity_tag>{instance, instance}));
    EXPECT_FALSE(heard.any_text);
}

// ---- Labels -------------------------------------------------------------------------------------

TEST_F(EntityNames, LabelRowHoldsViewPointAndInteger) {
    const entity_tag line = make(LINE), view = make(LINE), other_view = make(LINE);
    double point[3] = {-1.0, -1.0, -1.0};
    std::int32_t found = -1;
    name_label_point_get(line, point, &found);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(point[0], -1.0);  // untouched
    EXPECT_EQ(name_label_view_get(line), 0u);
    EXPECT_EQ(name_label_int_get(line), 0);
    name_label_int_set(line, 5);  // no label: nothing is written
    EXPECT_EQ(name_label_int_get(line), 0);

    std::int32_t created = -1;
    name_label_view_set(line, view, &created);
    EXPECT_EQ(created, 1);
    const double at[3] = {1.0, 2.0, 3.0};
    name_label_point_set(line, at);
    name_label_int_set(line, 12);
    name_label_view_set(line, other_view, &created);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(name_label_view_get(line), other_view);
    name_label_point_get(line, point, &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(std::vector<double>(point, point + 3), std::vector<double>(at, at + 3));
    EXPECT_EQ(name_label_int_get(line), 12);
    // The replaced binding no longer lists the line; the new one does.
    const attribute_key inverse = attribute_key_make_reference(861, 0, INVERSE_MODE_INVERSE);
    EXPECT_EQ(attr_value_count(&view, &inverse), 0);
    EXPECT_EQ(attr_value_count(&other_view, &inverse), 1);

    // Deleting the name deletes its label too.
    set(line, "LABELLED");
    entity_name_delete(line);
    EXPECT_EQ(name_label_view_get(line), 0u);
    EXPECT_EQ(attr_value_count(&other_view, &inverse), 0);
}

// A proxy reads its target's label through its placement until it is written: then it gets a
// label of its own and the target's stays as it was.
TEST_F(EntityNames, LabelWrittenThroughAProxyBecomesItsOwn) {
    const entity_tag line = make(LINE), view = make(LINE);
    std::int32_t created = 0;
    name_label_view_set(line, view, &created);
    const double stored[3] = {1.0, 0.0, 0.0};
    name_label_point_set(line, stored);
    name_label_int_set(line, 9);
    const entity_tag instance = occurrences->instance(model.tag, line);
    const entity_tag proxy = occurrences->proxy(instance, line, full_proxy_class());
    // A quarter turn about z, a shift of (1, 2, 3) and a divisor of 2: (1, 0, 0) is seen at
    // ((0, 1, 0) + (1, 2, 3)) / 2.
    occurrences->place(proxy, occurrence_double::placement(1, {1.0, 2.0, 3.0}, 2.0));
    const std::vector<double> seen = {0.5, 1.5, 1.5};

    double point[3] = {};
    std::int32_t found = 0;
    name_label_point_get(proxy, point, &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(std::vector<double>(point, point + 3), seen);
    EXPECT_EQ(name_label_int_get(proxy), 9);

    const double written[3] = {7.0, 8.0, 9.0};
    name_label_point_set(proxy, written);
    name_label_point_get(line, point, &found);
    EXPECT_EQ(std::vector<double>(point, point + 3), std::vector<double>(stored, stored + 3));
    EXPECT_EQ(name_label_int_get(line), 9);
    name_label_point_get(proxy, point, &found);  // now the proxy's own, as stored
    EXPECT_EQ(std::vector<double>(point, point + 3), std::vector<double>(written, written + 3));
    EXPECT_EQ(name_label_int_get(proxy), 9);  // the target's integer came with the copy
    name_label_int_set(proxy, 3);
    EXPECT_EQ(name_label_int_get(line), 9);

    // Setting the integer through a second proxy copies the point as that proxy sees it.
    const entity_tag second = occurrences->proxy(instance, line, full_proxy_class());
    occurrences->place(second, occurrence_double::placement(1, {1.0, 2.0, 3.0}, 2.0));
    name_label_int_set(second, 4);
    EXPECT_EQ(name_label_int_get(second), 4);
    name_label_point_get(second, point, &found);
    // The copy holds the seen point, which its own reads give back as stored.
    EXPECT_EQ(std::vector<double>(point, point + 3), seen);
}

}  // namespace
