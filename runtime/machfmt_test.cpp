// Machine formats: the selection, integer and character conversions, and the bit patterns of the
// IEEE, VAX and IBM floating-point conversions.
#include "runtime/machfmt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/report.h"

namespace {

// Table indexes of the formats used below.
constexpr std::int32_t PC = 9;        // least significant byte first, IEEE, ASCII (the native one)
constexpr std::int32_t UNIX = 2;      // most significant byte first, IEEE, ASCII
constexpr std::int32_t IBM = 4;       // most significant byte first, IBM hexadecimal, EBCDIC
constexpr std::int32_t IBMASCII = 5;  // the same with ASCII
constexpr std::int32_t VAX = 7;       // VAX F and D, ASCII

std::int32_t select_pair(std::int32_t source, std::int32_t target) {
    const machine_format* table = machine_format_table();
    return data_format_select(&table[source], &table[target]);
}

std::int32_t warnings_so_far() {
    std::int32_t warnings = 0, errors = 0, generic = 0;
    error_counts(&warnings, &errors, &generic);
    return warnings;
}

std::vector<unsigned char> bytes_of(const std::string& hex) {
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string hex_of(const unsigned char* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < n; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

// One conversion: the value as it lies in memory in the source format, as it must lie in the
// target format, and the number of warnings on the way.
struct ConversionCase {
    std::int32_t source, target;
    const char* in;
    const char* out;
    std::int32_t warnings;
};

TEST(MachineFormat, DoubleConversionTable) {
    const ConversionCase cases[] = {
        // IEEE to VAX D: exact, with the smallest VAX exponent and the range limits.
        {PC, VAX, "000000000000f03f", "8040000000000000", 0},  // 1.0
        {PC, VAX, "0000000000a85dc0", "edc3004000000000", 0},  // -118.625
        {PC, VAX, "9a9999999999b93f", "cc3eccccccccd0cc", 0},  // 0.1
        {PC, VAX, "c976be9f0c24fe40", "f1486420f3fd48b6", 0},  // 123456.789
        {PC, VAX, "000000000000f037", "8000000000000000", 0},  // 2^-128, the smallest VAX value
        {PC, VAX, "000000000000e037", "0000000000000000", 0},  // 2^-129: too small, 0 quietly
        {PC, VAX, "8af221bf3c36ec47", "0000000000000000", 1},  // 3e38: too large
        {PC, VAX, "000000000000f07f", "0000000000000000", 1},  // +infinity
        {PC, VAX, "0000000000000080", "0000000000000000", 0},  // -0.0
        // VAX D to IEEE: the three extra fraction bits are cut, not rounded.
        {VAX, PC, "8040000000000000", "000000000000f03f", 0},
        {VAX, PC, "edc3004000000000", "0000000000a85dc0", 0},
        {VAX, PC, "8040000000000700", "000000000000f03f", 0},  // 1.0 plus 7 * 2^-56
        {VAX, PC, "0080000000000000", "0000000000000000", 1},  // exponent 0, sign set
        {VAX, PC, "1200345600000000", "0000000000000000", 0},  // exponent 0, sign clear
        // IEEE to IBM long: 53 bits always fit the 56-bit fraction.
        {PC, IBM, "000000000000f03f", "4110000000000000", 0},
        {PC, IBM, "0000000000a85dc0", "c276a00000000000", 0},
        {PC, IBM, "9a9999999999b93f", "401999999999999a", 0},
        {PC, IBM, "a0c2ebfe4b48b439", "2814484bfeebc2a0", 0},  // 1e-30
        {PC, IBM, "9c7500883ce4377e", "0000000000000000", 1},  // 1e300: above the IBM range
        {PC, IBM, "59f3f8c21f6ea501", "0000000000000000", 1},  // 1e-300: below it
        // IBM long to IEEE.
        {IBM, PC, "4110000000000000", "000000000000f03f", 0},
        {IBM, PC, "c276a00000000000", "0000000000a85dc0", 0},
        {IBM, PC, "4180000000000001", "0000000000002040", 0},  // 56 significant bits: cut to 8.0
        {IBM, PC, "7fffffffffffffff", "ffffffffffffaf4f", 0},  // the largest IBM value
        {IBM, PC, "4101000000000000", "000000000000b03f", 0},  // unnormalised 1/16
        {IBM, PC, "4100000000000000", "0000000000000000",
         0},  // a zero fraction is 0 at any exponent
        {IBM, PC, "0000000000000001", "0000000000000000", 0},  // exponent 0, first fraction byte 0
        // Same format, other byte order: the bytes are reversed.
        {PC, UNIX, "000000000000f03f", "3ff0000000000000", 0},
        {UNIX, PC, "3ff0000000000000", "000000000000f03f", 0},
        // Between the two foreign formats.
        {VAX, IBM, "8040000000000000", "4110000000000000", 0},
        {IBM, VAX, "c276a00000000000", "edc3004000000000", 0},
    };
    for (const auto& c : cases) {
        select_pair(c.source, c.target);
        std::vector<unsigned char> value = bytes_of(c.in);
        const std::int32_t before = warnings_so_far();
        convert_double_format(value.data());
        EXPECT_EQ(hex_of(value.data(), 8), c.out)
            << c.in << " from " << c.source << " to " << c.target;
        EXPECT_EQ(warnings_so_far() - before, c.warnings)
            << c.in << " from " << c.source << " to " << c.target;
    }
}

TEST(MachineFormat, FloatConversionTable) {
    const ConversionCase cases[] = {
        {PC, VAX, "0000803f", "80400000", 0},  // 1.0
        {PC, VAX, "0040edc2", "edc30040", 0},  // -118.625
        {PC, VAX, "0000807f", "00000000", 1},  // +infinity
        {VAX, PC, "80400000", "0000803f", 0},
        {VAX, PC, "80000000", "00000000", 1},  // 2^-128: below the IEEE single range
        {VAX, PC, "00800000", "00000000", 0},  // exponent 0: 0 without a warning
        {PC, IBM, "0000803f", "41100000", 0},
        {PC, IBM, "0040edc2", "c276a000", 0},
        {PC, IBM, "cdcccc3d", "40199999", 0},  // 0.1: three bits cut
        {IBM, PC, "40199999", "c8cccc3d", 0},  // and they stay lost
        {IBM, PC, "41100000", "0000803f", 0},
        {PC, UNIX, "0000803f", "3f800000", 0},
    };
    for (const auto& c : cases) {
        select_pair(c.source, c.target);
        std::vector<unsigned char> value = bytes_of(c.in);
        const std::int32_t before = warnings_so_far();
        convert_float_format(value.data());
        EXPECT_EQ(hex_of(value.data(), 4), c.out)
            << c.in << " from " << c.source << " to " << c.target;
        EXPECT_EQ(warnings_so_far() - before, c.warnings)
            << c.in << " from " << c.source << " to " << c.target;
    }
}

// Random IEEE doubles whose exponents every target can hold, through a foreign format and back.
TEST(MachineFormat, DoublesRoundTripThroughVaxAndIbm) {
    std::mt19937_64 random(7);
    for (const std::int32_t foreign : {VAX, IBM}) {
        for (int i = 0; i < 5000; ++i) {
            const std::uint64_t exponent = 1023 - 120 + random() % 240;  // well inside both ranges
            const std::uint64_t bits = (random() & 0x800FFFFFFFFFFFFFull) | (exponent << 52);
            std::uint64_t value = bits;
            select_pair(PC, foreign);
            convert_doubles(1, &value);
            select_pair(foreign, PC);
            convert_doubles(1, &value);
            ASSERT_EQ(value, bits) << "through " << foreign;
        }
    }
}

TEST(MachineFormat, SinglesRoundTripThroughVax) {
    std::mt19937 random(11);
    std::vector<std::uint32_t> values(1000), original;
    for (auto& v : values) v = (random() & 0x807FFFFFu) | ((1 + random() % 253) << 23);
    original = values;
    select_pair(PC, VAX);
    const std::int32_t n = static_cast<std::int32_t>(values.size());
    convert_floats_n(&n, values.data());
    select_pair(VAX, PC);
    convert_floats(n, values.data());
    EXPECT_EQ(values, original);
}

TEST(MachineFormat, NativeToNativeLeavesEverythingUnchanged) {
    EXPECT_EQ(select_pair(PC, PC), 0);
    unsigned char data[64];
    for (int i = 0; i < 64; ++i) data[i] = static_cast<unsigned char>(i * 37 + 11);
    data[63] = 0;
    unsigned char original[64];
    std::memcpy(original, data, sizeof data);
    const std::int32_t before = warnings_so_far();
    swap_bytes16_array(8, data);
    swap_bytes32_array(4, data);
    convert_doubles(4, data);
    convert_floats(4, data + 32);
    convert_chars(16, reinterpret_cast<char*>(data));
    convert_string(reinterpret_cast<char*>(data + 32));
    EXPECT_EQ(std::memcmp(data, original, sizeof data), 0);
    EXPECT_EQ(warnings_so_far(), before);
}

TEST(MachineFormat, IntegersSwapOnlyAcrossByteOrders) {
    select_pair(PC, UNIX);
    std::int16_t one16 = 0x1234;
    std::int32_t one32 = 0x12345678;
    swap_bytes16(&one16);
    swap_bytes32(&one32);
    EXPECT_EQ(static_cast<std::uint16_t>(one16), 0x3412u);
    EXPECT_EQ(static_cast<std::uint32_t>(one32), 0x78563412u);
    std::int16_t shorts[2] = {0x0102, 0x0304};
    const std::int32_t two = 2;
    swap_bytes16_array_n(&two, shorts);
    EXPECT_EQ(shorts[0], 0x0201);
    EXPECT_EQ(shorts[1], 0x0403);

    select_pair(PC, VAX);  // same byte order
    swap_bytes16_by_address(&one16);
    swap_bytes32_by_address(&one32);
    EXPECT_EQ(static_cast<std::uint16_t>(one16), 0x3412u);
    EXPECT_EQ(static_cast<std::uint32_t>(one32), 0x78563412u);
}

TEST(MachineFormat, CharactersTranslateBetweenSets) {
    select_pair(PC, IBM);
    char text[] = "AB 09az";
    convert_string(text);
    EXPECT_EQ(hex_of(reinterpret_cast<unsigned char*>(text), 7), "c1c240f0f981a9");
    std::int32_t word = 0x7700 + 'A';  // only the low byte is a character
    convert_char_int(&word);
    EXPECT_EQ(word, 0xC1);
    select_pair(IBM, PC);
    convert_chars(7, text);
    EXPECT_STREQ(text, "AB 09az");
    char one = static_cast<char>(0xF5);
    convert_char(&one);
    EXPECT_EQ(one, '5');
    select_pair(PC, IBMASCII);  // both ASCII: nothing to translate
    convert_string(text);
    EXPECT_STREQ(text, "AB 09az");
}

TEST(MachineFormat, SelectionRecordsAndRestoresIndexes) {
    // The first entry equal in all four words is recorded: "VMS" (6) describes the same machine as
    // "VAX" (7), and "MAINFRAME" (3) the same as "IBM" (4).
    EXPECT_EQ(select_pair(VAX, IBM), 1);
    EXPECT_EQ(data_format_source_get(), 6);
    EXPECT_EQ(data_format_target_get(), 3);
    machine_format saved_source{}, saved_target{};
    data_format_save(&saved_source, &saved_target);
    EXPECT_EQ(saved_source.double_format, FLOAT_FORMAT_VAX);
    EXPECT_EQ(saved_target.character_set, CHARACTER_SET_EBCDIC);

    // A pair that is not in the table keeps the recorded indexes.
    const machine_format odd = {BYTE_ORDER_MSB_FIRST, FLOAT_FORMAT_VAX, FLOAT_FORMAT_IEEE, 7,
                                nullptr};
    EXPECT_EQ(data_format_select(&odd, &odd), 0);
    EXPECT_EQ(data_format_source_get(), 6);

    EXPECT_EQ(data_format_select(&saved_source, &saved_target), 1);
    std::int32_t index = UNIX;
    data_format_target_set(&index);
    EXPECT_EQ(data_format_select_indices(), 1);
    std::vector<unsigned char> value = bytes_of("8040000000000000");  // 1.0 in VAX D
    convert_double_format(value.data());
    EXPECT_EQ(hex_of(value.data(), 8), "3ff0000000000000") << "VAX to most-significant-first IEEE";

    const std::int32_t before = warnings_so_far();
    index = 16;
    data_format_source_set(&index);
    EXPECT_EQ(data_format_source_get(), 6);
    EXPECT_EQ(warnings_so_far() - before, 1);
}

TEST(MachineFormat, TableQueries) {
    EXPECT_EQ(machine_format_native_index(), PC);
    EXPECT_EQ(machine_format_native_index_b(), PC);
    const std::int32_t indexes[] = {machine_format_index_a(), machine_format_index_b(),
                                    machine_format_index_c(), machine_format_index_d(),
                                    machine_format_index_e()};
    const std::int32_t expected[] = {9, 2, 10, 4, 7};
    EXPECT_EQ(std::memcmp(indexes, expected, sizeof indexes), 0);
    EXPECT_EQ(machine_format_index_f() + machine_query_zero_a() + machine_query_zero_b(), 0);

    struct {
        std::int32_t index, big, little;
    } const orders[] = {{0, 0, 0}, {PC, 0, 1}, {UNIX, 1, 0}, {IBM, 1, 0}, {16, 0, 0}, {-1, 0, 0}};
    for (const auto& o : orders) {
        EXPECT_EQ(machine_format_big_endian(&o.index), o.big) << o.index;
        EXPECT_EQ(machine_format_little_endian(&o.index), o.little) << o.index;
    }

    struct {
        std::int32_t index;
        const char* name;
    } const names[] = {{3, "MAINFRAME"}, {64 + 3, "MAINFRAME"}, {PC, "PC"},
                       {16, "NONE"},     {-1, "NONE"},          {80, "NONE"}};
    for (const auto& n : names) {
        char text[MACHINE_FORMAT_NAME_SIZE];
        std::memset(text, 'x', sizeof text);
        machine_format_name(&n.index, text);
        EXPECT_STREQ(text, n.name) << n.index;
    }
}

TEST(MachineFormat, FindAgreesOverTheShorterName) {
    struct {
        const char* name;
        std::int32_t index, status;
    } const cases[] = {
        {"V", 6, 0},  // the first entry beginning with V
        {"VAX", 7, 0},
        {"PCX", PC, 0},    // agrees with "PC" over two characters
        {"IBMA", IBM, 0},  // "IBM" comes before "IBMASCII"
        {"QQ", -1, MACHINE_FORMAT_UNKNOWN},
        {"", -1, MACHINE_FORMAT_UNKNOWN},
    };
    for (const auto& c : cases) {
        counted_string name{};
        name.length = static_cast<std::int32_t>(std::strlen(c.name));
        std::memcpy(name.text, c.name, static_cast<std::size_t>(name.length));
        std::int32_t index = -1, status = 99;
        machine_format_find(&name, &index, &status);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
    counted_string too_long{};
    too_long.length = 133;
    std::int32_t index = -1, status = 0;
    machine_format_find(&too_long, &index, &status);
    EXPECT_EQ(status, MACHINE_FORMAT_NAME_TOO_LONG);
}

TEST(MachineFormat, StartUpData) {
    machine_formats_init();
    machine_formats_init_entry();  // a second run changes nothing
    EXPECT_STREQ(machine_name(), "LINUX1");
    const element_type_size_table& sizes = element_type_sizes();
    EXPECT_EQ(sizes.largest, 8);
    EXPECT_EQ(sizes.pairs[4][0], 4);  // the fifth element size, which the pooled heap reads
    EXPECT_EQ(sizes.pairs[8][1], 8);
    EXPECT_EQ(sizes.pairs[11][0], 0);
    std::int32_t value = 41;
    conversion_word_set(&value);
    EXPECT_EQ(conversion_word_get(), 41);
}

std::int32_t global_word = 0;

TEST(MachineFormat, StackAddressTest) {
    std::int32_t local = 0;
    EXPECT_EQ(stack_address_test(&local), 1);
    auto* heap = static_cast<std::int32_t*>(std::malloc(sizeof(std::int32_t)));
    EXPECT_EQ(stack_address_test(heap), 0);
    std::free(heap);
    EXPECT_EQ(stack_address_test(&global_word), 0);
    EXPECT_EQ(stack_address_test(nullptr), 0);
}

}  // namespace
