// A full proxy placed under its instance again follows its target's type and subtype, on the real
// entity database and occurrence engine.
#include "entitydb/attachments.h"
#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "occurrence/occurrence_test_support.h"
#include "occurrence/proxy_links.h"

namespace {

constexpr std::int32_t LINE = 3, ARC = 5;

class ProxyLinks : public occurrence_test::Model {
protected:
    void SetUp() override {
        for (const std::int32_t type : {LINE, ARC})
            entity_type_flag_word_set(type, TYPE_FLAG_REFRESH_OWNER | TYPE_FLAG_PROPERTY_CLASS);
        occurrence_test::Model::SetUp();
        definition = container_definition_create_handle(model.id);
        container_owner_handle_set(model.id, definition);
        line = make(LINE);
        for (entity_tag& target : targets) target = make(LINE);
        root = occurrences->instance(model.tag, definition);
        attachment_add(root, definition);
        object_ref_set(handle_to_object(definition), DEFINITION_WORD_ROOT, handle_to_object(root));
    }
    entity_tag definition = 0, line = 0, root = 0;
    entity_tag targets[2] = {};
};

// The target changed while the proxy's model was stored: its record is rewritten behind the
// occurrences' back, as a read of the other model leaves it.
TEST_F(ProxyLinks, AFullProxyFollowsItsTargetsTypeAndSubtype) {
    const struct { std::int32_t type, subtype; } cases[] = {{ARC, 4}, {LINE, 2}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.type);
        const entity_tag target = targets[i];
        persistent_object* full =
            proxy_make_full(handle_to_object(light_proxy_create(target, root)));
        const std::uint32_t proxy = object_to_handle(full);
        persistent_object* target_object = handle_to_object(target);
        entity_record_type_set(target_object, static_cast<std::int16_t>(c.type));
        entity_record_subtype_set(target_object, static_cast<std::int16_t>(c.subtype));
        proxy_link_update(proxy, root);
        EXPECT_EQ(entity_record_type(full), c.type);
        EXPECT_EQ(entity_record_subtype(full), c.subtype);
        EXPECT_EQ(proxy_find_typed({root, target, c.type}), proxy);
        if (c.type != LINE) {
            EXPECT_EQ(proxy_find_typed({root, target, LINE}), 0u);
        }
        // A second placement finds nothing left to do.
        proxy_link_update(proxy, root);
        EXPECT_EQ(proxy_find_typed({root, target, c.type}), proxy);
    }
}

TEST_F(ProxyLinks, ALightProxyIsLeftAsItStands) {
    const std::uint32_t light = light_proxy_create(line, root);
    entity_record_type_set(handle_to_object(line), ARC);
    proxy_link_update(light, root);
    EXPECT_EQ(proxy_find_typed({root, line, LINE}), light);
    EXPECT_EQ(proxy_find_typed({root, line, ARC}), 0u);
}

}  // namespace
