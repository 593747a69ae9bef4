// Whether an entity's references let it be brought up to date, on real entities: a blocked entity
// or one it refers to (one level down, in the references of the asked mode and kinds) holds it
// back, unless only loading is asked about.
#include "app/entity_refs.h"

#include <gtest/gtest.h>

#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "testsupport/files.h"

namespace {

using entitydb_test::make;
using entitydb_test::Model;

class EntityRefs : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        model = entitydb_test::model(dir.file("refs.mdl").c_str());
    }
    void TearDown() override { archive_testing::session_models_unload(); }

    entity_tag line() { return make(model, CLASS_LINE.value); }
    // A reference recorded on its target too, under the inverse side of the same number.
    static void refer(entity_tag from, entity_tag to, attribute_key key) {
        const attribute_key inverse =
            attribute_key_inverse_mode(key) == INVERSE_MODE_COUNTED
                ? 0
                : attribute_key_make_reference(attribute_key_number(key),
                                               attribute_key_reference_kind(key),
                                               INVERSE_MODE_INVERSE);
        const std::int32_t one = 1;
        std::int32_t row = 0;
        attr_append_refs(&from, &key, &inverse, &one, &to, &row);
    }

    testsupport::TempDir dir{"entity_refs."};
    Model model{};
};

// Own references of reference kind 1 (answered as kind 2), of kind 2 (answered as 3, not
// followed) and counted ones (another mode, not followed).
constexpr attribute_key OWN = attribute_key_make_reference(45, 1, INVERSE_MODE_FORWARD);
constexpr attribute_key OTHER_KIND = attribute_key_make_reference(46, 2, INVERSE_MODE_FORWARD);
constexpr attribute_key COUNTED = attribute_key_make_reference(47, 1, INVERSE_MODE_COUNTED);

TEST_F(EntityRefs, ABlockedEntityOrOneItRefersToHoldsItBack) {
    const entity_tag a = line(), b = line(), c = line();
    refer(a, b, OWN);
    refer(b, c, OWN);
    EXPECT_EQ(entity_refs_unresolved(a, 1, 0, 0, 0), 0);
    EXPECT_EQ(entity_refs_resolved(a, 0, 0, 0), 1);

    entity_set_status_bit2(c, 1);
    EXPECT_EQ(entity_blocked(c), 1);
    EXPECT_EQ(entity_refs_unresolved(b, 1, 0, 0, 0), 1) << "b refers to blocked c";
    EXPECT_EQ(entity_refs_unresolved(a, 1, 0, 0, 0), 0) << "c is two levels below a";
    EXPECT_EQ(entity_refs_unresolved(b, 1, 0, 2, 0), 0) << "deeper than one level";

    entity_set_status_bit2(c, 0);
    entity_set_status_bit2(b, 1);
    struct Case {
        entity_tag entity, excluded;
        std::int32_t mode;
        std::uint8_t stub_only, unresolved;
        const char* what;
    };
    const Case cases[] = {
        {a, 0, 1, 0, 1, "a refers to blocked b"},
        {a, 0, 1, 1, 0, "only loading asked about"},
        {a, b, 1, 0, 0, "b excluded"},
        {a, 0, 2, 0, 0, "the inverse side of a holds nothing"},
        {c, 0, 2, 0, 1, "the inverse side of c names blocked b"},
        {c, 0, 1, 0, 0, "c refers to nothing"},
        {b, 0, 1, 0, 1, "b itself blocked"},
        {b, 0, 1, 1, 0, "b loaded"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(entity_refs_unresolved(k.entity, k.mode, k.excluded, 0, k.stub_only),
                  k.unresolved)
            << k.what;
    EXPECT_EQ(entity_refs_resolved(a, 0, 0, 0), 0);
}

TEST_F(EntityRefs, OnlyReferencesOfTheAskedModeAndKindsCount) {
    const entity_tag a = line(), blocked = line();
    entity_set_status_bit2(blocked, 1);
    refer(a, blocked, OTHER_KIND);
    refer(a, blocked, COUNTED);
    EXPECT_EQ(entity_refs_unresolved(a, 1, 0, 0, 0), 0);
    const entity_tag d = line();
    refer(d, blocked, OWN);
    EXPECT_EQ(entity_refs_unresolved(d, 1, 0, 0, 0), 1);
    EXPECT_EQ(entity_blocked(0), 0);
}

}  // namespace
