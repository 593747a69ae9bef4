// Stored bodies through the host's byte streams: a box, a cylinder and a B-spline sheet with
// attributes, identities, identifiers and the tags they were written under read back equal;
// every truncation and flipped bits refused with an error word and nothing made; failing and
// raising host streams.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_stored.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::box_body;
using kernel_testing::decorated_bodies;
using kernel_testing::described;
using kernel_testing::KernelTest;
using kernel_testing::list_tags;
using kernel_testing::live_bodies;
using kernel_testing::MemoryStreams;
using kernel_testing::related;

constexpr std::int32_t KEY = 7, OTHER_KEY = 8;

class KernelStored : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        MemoryStreams::streams.clear();
        MemoryStreams::failing = nullptr;
        MemoryStreams::install();
    }
};

TEST_F(KernelStored, BodiesComeBackWithAllTheyCarry) {
    const std::vector<kernel_tag> bodies = decorated_bodies();
    ASSERT_EQ(kernel_bodies_write(KEY, 3, bodies.data()), KERNEL_OK);
    kernel_tag list = 0;
    ASSERT_EQ(kernel_bodies_read(KEY, 0, nullptr, &list), KERNEL_OK);
    const std::vector<kernel_tag> back = list_tags(list);
    ASSERT_EQ(back.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(back[i], bodies[i]);
        EXPECT_EQ(described(back[i]), described(bodies[i])) << "body " << i;
    }
    // New identifiers do not repeat those read.
    const kernel_tag fresh = box_body();
    std::int32_t a = 0, b = 0;
    EXPECT_EQ(kernel_entity_identifier(fresh, &a), 0);
    EXPECT_EQ(kernel_entity_identifier(back[2], &b), 0);
    EXPECT_GT(a, b);

    // The tags the bodies had when written lead to the same entities of the bodies read back
    // (the body, its faces and its edges), only among the bodies of the data asked; an unknown
    // tag, tag 0 and a body that was never read find nothing.
    for (std::size_t i = 0; i < 3; ++i) {
        kernel_tag now = -1;
        ASSERT_EQ(kernel_stored_tag_find(list, bodies[i], &now), KERNEL_OK);
        EXPECT_EQ(now, back[i]);
        for (const std::int32_t kind : {KERNEL_FACE, KERNEL_EDGE}) {
            const std::vector<kernel_tag> written = related(bodies[i], kind);
            const std::vector<kernel_tag> read = related(back[i], kind);
            ASSERT_EQ(written.size(), read.size());
            for (std::size_t k = 0; k < written.size(); ++k) {
                ASSERT_EQ(kernel_stored_tag_find(list, written[k], &now), KERNEL_OK);
                EXPECT_EQ(now, read[k]) << "body " << i << " kind " << kind << " item " << k;
            }
        }
    }
    kernel_tag now = -1;
    EXPECT_EQ(kernel_stored_tag_find(back[0], bodies[1], &now), KERNEL_OK);
    EXPECT_EQ(now, 0) << "another body's tag";
    EXPECT_EQ(kernel_stored_tag_find(list, 0, &now), KERNEL_OK);
    EXPECT_EQ(now, 0);
    EXPECT_EQ(kernel_stored_tag_find(bodies[0], bodies[0], &now), KERNEL_OK);
    EXPECT_EQ(now, 0) << "a body that was never read";
}

TEST_F(KernelStored, OnlyTheBodiesAskedForAreRead) {
    const std::vector<kernel_tag> bodies = decorated_bodies();
    ASSERT_EQ(kernel_bodies_write(KEY, 3, bodies.data()), KERNEL_OK);
    std::int32_t wanted = 0;
    EXPECT_EQ(kernel_entity_identifier(bodies[1], &wanted), 0);
    kernel_tag list = 0;
    ASSERT_EQ(kernel_bodies_read(KEY, 1, &wanted, &list), KERNEL_OK);
    const std::vector<kernel_tag> back = list_tags(list);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(described(back[0]), described(bodies[1]));
}

TEST_F(KernelStored, ArchiveSectionAndModelData) {
    const std::vector<kernel_tag> bodies = decorated_bodies();
    std::int32_t data = 0, error = -1;
    const std::int32_t tags_kind = KERNEL_LIST_TAGS, at_end = 0, two = 2;
    kernel_entry_060(&tags_kind, &data, &error);
    kernel_entry_206(&data, &at_end, &two, bodies.data(), &error);
    kernel_model_data_set(31, data);
    std::int32_t cursor = -1;
    EXPECT_EQ(kernel_data_for_save(31, &cursor), data);
    EXPECT_EQ(kernel_data_for_save(32, &cursor), 0);
    EXPECT_EQ(cursor, 0);
    ASSERT_EQ(kernel_data_write(nullptr, data, KEY), KERNEL_OK);
    kernel_tag result = 0;
    ASSERT_EQ(kernel_section_read(nullptr, &KEY, &result), KERNEL_OK);
    const std::vector<kernel_tag> back = list_tags(result);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(described(back[1]), described(bodies[1]));
    std::int32_t pending = -1;
    kernel_tag pending_list = -1;
    kernel_pending_count(&pending, &pending_list);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(kernel_convert_all(0, 0), KERNEL_OK);
}

// A model that leaves the session takes its bodies with it: those its data held when they were
// registered, also after the list itself was deleted; another model's bodies stay.
TEST_F(KernelStored, ReleasingAModelDeletesTheBodiesItsDataHeld) {
    const std::int32_t before = live_bodies();
    const std::int32_t tags_kind = KERNEL_LIST_TAGS, at_end = 0, two = 2, one = 1;
    std::int32_t kept = 0, released = 0, error = -1;
    const std::vector<kernel_tag> bodies = decorated_bodies();
    ASSERT_GE(bodies.size(), 3u);
    kernel_entry_060(&tags_kind, &released, &error);
    kernel_entry_206(&released, &at_end, &two, bodies.data(), &error);
    kernel_entry_060(&tags_kind, &kept, &error);
    kernel_entry_206(&kept, &at_end, &one, &bodies[2], &error);
    kernel_model_data_set(41, released);
    kernel_model_data_set(42, kept);
    const std::int32_t made = live_bodies() - before;
    kernel_delete_a(&released, &error);  // as a restore does once the bodies are in
    ASSERT_EQ(error, KERNEL_OK);

    EXPECT_EQ(kernel_model_data_release(41), KERNEL_OK);
    EXPECT_EQ(live_bodies(), before + made - 2);
    for (const kernel_tag body : {bodies[0], bodies[1]}) {
        kernel_delete_a(&body, &error);
        EXPECT_EQ(error, KERNEL_BAD_TAG);
    }
    std::int32_t cursor = -1;
    EXPECT_EQ(kernel_data_for_save(42, &cursor), kept);

    // A second release, and one of a model without kernel data, change nothing.
    EXPECT_EQ(kernel_model_data_release(41), KERNEL_OK);
    EXPECT_EQ(kernel_model_data_release(43), KERNEL_OK);
    EXPECT_EQ(live_bodies(), before + made - 2);
    EXPECT_EQ(kernel_model_data_release(42), KERNEL_OK);
    EXPECT_EQ(live_bodies(), before + made - 3);
    std::int32_t count = 0;
    kernel_entry_025(&kept, &count, &error);
    EXPECT_EQ(error, KERNEL_BAD_TAG);
}

// Every cut of the stored bytes, and one flipped bit at spread positions, is refused with an
// error word and makes no body.
TEST_F(KernelStored, DamagedBytesAreRefused) {
    const std::vector<kernel_tag> bodies = decorated_bodies();
    ASSERT_EQ(kernel_bodies_write(KEY, 3, bodies.data()), KERNEL_OK);
    const std::vector<std::uint8_t> stored = MemoryStreams::streams[KEY];
    const std::int32_t before = live_bodies();
    for (std::size_t length = 0; length < stored.size(); ++length) {
        MemoryStreams::streams[OTHER_KEY].assign(
            stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(length));
        kernel_tag list = -7;
        const std::int32_t code = kernel_bodies_read(OTHER_KEY, 0, nullptr, &list);
        ASSERT_NE(code, KERNEL_OK) << "cut at " << length;
        ASSERT_EQ(list, -7);
    }
    const std::size_t step = std::max<std::size_t>(1, stored.size() / 400);
    for (std::size_t at = 0; at < stored.size(); at += step) {
        MemoryStreams::streams[OTHER_KEY] = stored;
        MemoryStreams::streams[OTHER_KEY][at] ^= static_cast<std::uint8_t>(1u << (at % 8));
        kernel_tag list = -7;
        const std::int32_t code = kernel_bodies_read(OTHER_KEY, 0, nullptr, &list);
        // A longer length word runs past the stream's end at the host; anything else fails the
        // checks of the stored form.
        if (at >= 8 && at < 12)
            ASSERT_TRUE(code == KERNEL_DAMAGED_DATA || code == KERNEL_CALLBACK_FAILED) << at;
        else
            ASSERT_EQ(code, KERNEL_DAMAGED_DATA) << at;
        ASSERT_EQ(list, -7);
    }
    EXPECT_EQ(live_bodies(), before);
    kernel_stream_reset();
}

TEST_F(KernelStored, FailingHostStreamsAnswer5003) {
    const std::vector<kernel_tag> bodies = decorated_bodies();
    for (const char* operation : {"open", "write", "close"}) {
        MemoryStreams::failing = operation;
        EXPECT_EQ(kernel_bodies_write(KEY, 1, bodies.data()), KERNEL_CALLBACK_FAILED) << operation;
    }
    MemoryStreams::failing = nullptr;
    ASSERT_EQ(kernel_bodies_write(KEY, 1, bodies.data()), KERNEL_OK);
    MemoryStreams::failing = "read";
    kernel_tag list = -7;
    EXPECT_EQ(kernel_bodies_read(KEY, 0, nullptr, &list), KERNEL_CALLBACK_FAILED);
    EXPECT_EQ(list, -7);
    std::uint8_t open = 9;
    kernel_stream_state_get(&open);
    EXPECT_EQ(open, 0);  // the failed read still closed its stream
}

// A read that raises a program error: the call answers 1065 and the stream it left open is
// closed by the reset.
TEST_F(KernelStored, RaisingHostStreamsAnswer1065) {
    const std::vector<kernel_tag> bodies = decorated_bodies();
    ASSERT_EQ(kernel_bodies_write(KEY, 1, bodies.data()), KERNEL_OK);
    static std::int32_t closes = 0;
    struct Raising {
        static std::int32_t read(std::int32_t, std::int32_t, void*) {
            report_error_code(__FILE__, __LINE__, 1065004, "no such stream");
        }
        static std::int32_t close(std::int32_t) {
            ++closes;
            return 0;
        }
    };
    std::int32_t extra = 0;
    kernel_stream_callbacks_register(MemoryStreams::open, Raising::close, MemoryStreams::write,
                                     Raising::read, MemoryStreams::exists, MemoryStreams::remove,
                                     &extra);
    kernel_tag list = -7;
    std::int32_t code = 0;
    const bool finished = guard_jump([&] { code = kernel_bodies_read(KEY, 0, nullptr, &list); });
    EXPECT_TRUE(finished);
    EXPECT_EQ(code, KERNEL_CALLBACK_UNWOUND);
    EXPECT_EQ(list, -7);
    EXPECT_EQ(last_error_code(), 1065004);
    std::uint8_t open = 0;
    kernel_stream_state_get(&open);
    EXPECT_EQ(open, 1);
    EXPECT_EQ(closes, 0);
    kernel_stream_reset();
    kernel_stream_state_get(&open);
    EXPECT_EQ(open, 0);
    EXPECT_EQ(closes, 1);
}

}  // namespace
