// Per-container module state: the run codec against its baseline (sizes, long stretches, damaged
// records refused), the saves and restores that container switches cause, and the unit kind that
// each container keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/model_path.h"
#include "runtime/heap.h"
#include "services/system/counted_string.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

// Two module areas of set 2: a small one and one long enough for several runs.
struct SmallArea {
    std::int32_t words[6];
};
constexpr std::int32_t LONG_BYTES = 100000;
alignas(4) SmallArea small_area;
alignas(4) unsigned char long_area[LONG_BYTES];
state_area set_2_areas[] = {
    {&small_area, static_cast<std::int32_t>(sizeof small_area), 0},
    {long_area, LONG_BYTES, 0},
    {nullptr, 0, 0},
};

class ContainerState : public testing::Test {
protected:
    void SetUp() override {
        mem_messages_register();
        library_init_all();
        state_area_set_layout(set_2_areas, 2);
        baseline = state_baseline_copy(2);
    }
    void TearDown() override {
        mem_free(record);
        mem_free(baseline);
    }
    // Encodes set 2 and answers the record's bytes.
    std::vector<unsigned char> encode() {
        state_encode(2, baseline, &record);
        const auto* bytes = static_cast<const unsigned char*>(record);
        return {bytes, bytes + mem_block_size(record)};
    }
    static std::int16_t count_at(const std::vector<unsigned char>& bytes, std::size_t at) {
        std::int16_t count;
        std::memcpy(&count, bytes.data() + at, 2);
        return count;
    }

    void* baseline = nullptr;
    void* record = nullptr;
};

TEST_F(ContainerState, UnchangedAreasCostAHeaderAndOneCountPerRun) {
    const std::vector<unsigned char> bytes = encode();
    // The long area needs four runs of at most 32764 bytes: 32764 * 3 + 1708.
    ASSERT_EQ(bytes.size(), 8u + 2 * (1 + 4));
    EXPECT_EQ(count_at(bytes, 8), -24);
    EXPECT_EQ(count_at(bytes, 10), -32764);
    EXPECT_EQ(count_at(bytes, 16), -(LONG_BYTES - 3 * 32764));
}

TEST_F(ContainerState, DifferingStretchesDecodeByteForByte) {
    small_area.words[2] = 7;
    for (std::int32_t k = 1000; k < 41000; ++k) long_area[k] = static_cast<unsigned char>(k * 7);
    const SmallArea small_saved = small_area;
    std::vector<unsigned char> long_saved(long_area, long_area + LONG_BYTES);
    const std::vector<unsigned char> bytes = encode();
    EXPECT_EQ(count_at(bytes, 8), -8);    // words 0 and 1 as at start
    EXPECT_EQ(count_at(bytes, 10), 4);    // word 2 differs
    EXPECT_EQ(count_at(bytes, 16), -12);  // words 3 to 5
    std::memset(&small_area, 0x5a, sizeof small_area);
    std::memset(long_area, 0x5a, LONG_BYTES);
    state_decode(record);
    EXPECT_EQ(std::memcmp(&small_area, &small_saved, sizeof small_area), 0);
    EXPECT_EQ(std::memcmp(long_area, long_saved.data(), LONG_BYTES), 0);
    // Reusing the record for the start values shrinks it back.
    small_area = {};
    std::memset(long_area, 0, LONG_BYTES);
    EXPECT_EQ(encode().size(), 8u + 2 * 5);
}

TEST_F(ContainerState, DamagedRecordsAreRefused) {
    small_area.words[0] = 1;
    const std::vector<unsigned char> good = encode();
    struct Case {
        const char* what;
        std::size_t at;       // where the count is patched
        std::int16_t count;   // the patched count
        std::int32_t length;  // bytes of the record given to the decoder
    };
    const std::int32_t size = static_cast<std::int32_t>(good.size());
    const Case cases[] = {
        {"a run of 0", 8, 0, size},
        {"a run past its area", 8, 28, size},
        {"a skip past its area", 8, -28, size},
        {"a literal past the record", 8, 4, 11},
        {"a record cut short", 8, 4, size - 4},
        {"no header", 8, 4, 6},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bad = good;
        std::memcpy(bad.data() + c.at, &c.count, 2);
        EXPECT_NE(raised([&] { state_decode_bytes(bad.data(), c.length); }), 0) << c.what;
    }
    std::vector<unsigned char> other_set = good;
    other_set[4] ^= 4;  // the byte size of another layout
    EXPECT_NE(raised([&] { state_decode_bytes(other_set.data(), size); }), 0);
    EXPECT_EQ(raised([&] { state_decode_bytes(good.data(), size); }), 0);
}

TEST_F(ContainerState, MisalignedAreasAreRefused) {
    static state_area odd[] = {{long_area, 6, 0}, {nullptr, 0, 0}};
    EXPECT_NE(raised([] { state_area_set_layout(odd, 3); }), 0);
}

TEST_F(ContainerState, EachContainerKeepsItsUnits) {
    working_sets_create();
    const entitydb_test::Model a = entitydb_test::model("inches");
    const entitydb_test::Model b = entitydb_test::model("millimetres");
    set_current_container(b.id);
    container_unit_kind_set(a.id, 0);
    container_unit_kind_set(b.id, 1);
    EXPECT_EQ(entity_unit_kind(a.id), 0);
    EXPECT_EQ(entity_unit_kind(b.id), 1);
    EXPECT_EQ(current_unit_code(), 2);
    EXPECT_EQ(current_unit_factor(), 1.0);
    set_current_container(a.id);
    EXPECT_EQ(current_unit_code(), 1);
    EXPECT_EQ(current_unit_factor(), 25.4);
    set_current_container(b.id);
    set_current_container(a.id);
    EXPECT_EQ(current_unit_factor(), 25.4);
    EXPECT_NE(raised([&] { container_unit_kind_set(a.id, 2); }), 0);
    EXPECT_EQ(entity_unit_kind(a.id), 0);
}

TEST_F(ContainerState, ANewContainerStartsFromTheBaseline) {
    working_sets_create();
    const entitydb_test::Model a = entitydb_test::model("changed");
    const entitydb_test::Model b = entitydb_test::model("fresh");
    set_current_second(a.id);
    small_area.words[4] = 99;
    set_current_second(b.id);  // a keeps 99; b has saved nothing yet
    EXPECT_EQ(small_area.words[4], 0);
    set_current_second(a.id);
    EXPECT_EQ(small_area.words[4], 99);
}

TEST_F(ContainerState, SettingUpAContainerNamesItAndComesBack) {
    working_sets_create();
    const entitydb_test::Model placed = entitydb_test::model("parts/bracket.mdl");
    const entitydb_test::Model working = entitydb_test::model("assembly.mdl");
    set_current_container(working.id);
    container_app_state_setup(placed.id, 1, 1, 0);
    EXPECT_EQ(counted_view(*container_name_current()), "parts/bracket.mdl");
    EXPECT_EQ(counted_view(*container_name_second_part()), "bracket.mdl");
    EXPECT_EQ(current_container(), working.id);
}

// The path the default directory of the motion session is cut from: the current container's
// name as the model was opened, nothing while no container is current.
TEST_F(ContainerState, TheCurrentModelPathIsTheCurrentContainersName) {
    const entitydb_test::Model placed = entitydb_test::model("/work/parts/bracket.mdl");
    set_current_container_raw(0);
    EXPECT_EQ(current_model_path(), "");
    set_current_container_raw(placed.id);
    EXPECT_EQ(current_model_path(), "/work/parts/bracket.mdl");
}

TEST_F(ContainerState, AUnitRefreshSelectsAnotherUnitSystemOnly) {
    working_sets_create();
    const entitydb_test::Model a = entitydb_test::model("millimetres");
    set_current_container(a.id);
    container_unit_kind_set(a.id, 0);  // the present kind is 0
    const struct { std::int32_t kind, selected; } cases[] = {{1, 2}, {2, 2}, {0, 2}};
    for (const auto& c : cases) {
        container_units_refresh(c.kind);
        EXPECT_EQ(unit_system_current(), c.selected) << c.kind;
    }
}

}  // namespace
