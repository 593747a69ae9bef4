// Object streams with several damaged bytes at once: the contents of a valid stream are changed
// in seeded ways and sealed again with their length and checksum, so that the contents checks
// (not the checksum) meet them. Every read answers, from a block of the stream's exact size; a
// refused stream changes nothing in the store.
#include "services/objstore/objstore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/objstore/store_test_support.h"
#include "testsupport/mutation.h"

namespace {

TEST(ObjectStoreStreamsDamaged, SealedVariantsAreReadOrRefusedWithoutChange) {
    const store_test::Shapes shapes = store_test::shapes_define();
    testsupport::Bytes good;
    {
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(objects_serialise(store_test::stream_model_make(shapes), bytes), 0);
        good.assign(bytes.begin(), bytes.end());
    }
    ASSERT_GT(good.size(), 36u);
    const testsupport::Bytes head(good.begin(), good.begin() + 16);
    const testsupport::Bytes rest(good.begin() + 16, good.end());
    testsupport::Mutator mutator(580016u);
    std::string before = store_dump();  // the store as every refusal must leave it
    for (int i = 0; i < 1000; ++i) {
        // The signature, version and sizes stay; the counts and the contents change.
        testsupport::Bytes variant = head;
        const testsupport::Bytes changed = mutator.next(rest);
        variant.insert(variant.end(), changed.begin(), changed.end());
        if (variant.size() >= 36) {
            store_test::u32_put(variant, 8, static_cast<std::uint32_t>(variant.size() - 36));
            store_test::reseal(variant);
        }
        const auto exact = testsupport::exact_copy(variant);
        persistent_object* record = nullptr;
        const message_code code = objects_deserialise(exact.get(), variant.size(), 0, &record);
        if (code == 0) {
            ASSERT_NE(record, nullptr) << "variant " << i;
            before = store_dump();
            continue;
        }
        ASSERT_TRUE(code >= STORE_STREAM_TRUNCATED && code <= STORE_STREAM_IO)
            << "variant " << i << ": " << code;
        ASSERT_EQ(store_dump(), before) << "variant " << i << " refused with " << code;
    }
}

}  // namespace
