// Stack traceback: names of the program's own functions, frame lines, the module list, the symbol
// cache file and the pointer helpers.
#include "runtime/traceback.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/log.h"
#include "runtime/report.h"

namespace {

// Shared between a walk and the test that reads it. walk_level_three replaces the whole text on
// each call, so a test must read it after its own walk and before the next one.
std::string walk_text;  // what the innermost level printed

// Prints into a memory stream and keeps the text. The stream is closed before the copy because
// open_memstream guarantees buffer and size only after a flush or close; the buffer then belongs
// to the caller and is released with free. Inlining is off because stack_walk_print leaves out the
// frame of its direct caller: without a frame of its own, this routine would cause a real level to
// be dropped.
__attribute__((noinline)) void walk_level_three() {
    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&buffer, &size);
    stack_walk_print(stream);
    std::fclose(stream);
    walk_text.assign(buffer, size);
    std::free(buffer);
}
__attribute__((noinline)) void walk_level_two() {
    walk_level_three();
    asm volatile("");  // keeps the call from becoming a jump
}
__attribute__((noinline)) void walk_level_one() {
    walk_level_two();
    asm volatile("");
}

// Builds depth + 1 frames of its own and answers depth. The asm statement and the addition after
// the call leave work for each level to do on return, so the recursion keeps a real frame per
// level instead of becoming a loop.
__attribute__((noinline)) int deep_walk(int depth) {
    if (depth == 0) {
        walk_level_three();
        return 0;
    }
    const int below = deep_walk(depth - 1);
    asm volatile("");
    return below + 1;
}

// Splits at newlines without keeping them. A final newline adds no empty line, so "a\nb\n" gives
// two entries, while "a\n\nb" gives three with an empty one in the middle. Text without a final
// newline still yields its last line, and empty text yields none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

TEST(StackWalk, FramesNameTheCallersInOrder) {
    walk_level_one();
    const std::vector<std::string> lines = lines_of(walk_text);
    // An assertion rather than an expectation, because the checks below index into the vector and
    // must not run on a walk that printed too little.
    ASSERT_GE(lines.size(), 3u);
    // The routine that called stack_walk_print is not printed: the first frame is its caller.
    EXPECT_EQ(walk_text.find("walk_level_three"), std::string::npos) << walk_text;
    EXPECT_NE(lines[0].find("walk_level_two"), std::string::npos) << walk_text;
    EXPECT_NE(lines[1].find("walk_level_one"), std::string::npos) << walk_text;
    EXPECT_NE(lines[0].find("[runtime_test]"), std::string::npos) << walk_text;
    // The source name stands without directory or extension and is followed by one backslash, the
    // separator before the procedure name.
    EXPECT_NE(lines[0].find("traceback_test\\"), std::string::npos) << walk_text;
    EXPECT_NE(lines[0].find(" line "), std::string::npos) << walk_text;
    // Numbering starts at 1 with the first printed frame, right-aligned in four columns.
    EXPECT_EQ(lines[0].substr(0, 4), "   1");
}

TEST(StackWalk, DeepStackPrintsAtMost999Frames) {
    // The recursion alone gives 1101 frames, more than the TRACEBACK_MAX_FRAMES limit of 1000. One
    // of the walked frames is the unprinted walk_level_three, which leaves 999 lines.
    deep_walk(1100);
    EXPECT_EQ(lines_of(walk_text).size(), 999u);
}

namespace {
// Takes the place of the frame that is left out of the print. If the call became a jump, this
// frame would vanish and the test body would be the one left out, which is the name the test
// searches for.
__attribute__((noinline)) void walk_without_stream() {
    stack_walk_print(nullptr);
    asm volatile("");
}
}  // namespace

TEST(StackWalk, NullStreamMeansTheTracebackStream) {
    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&buffer, &size);
    traceback_stream_set(stream);
    walk_without_stream();
    // Cleared before the stream is closed, so that no later traceback can write to a closed
    // stream. It also sets up the second walk, where both the argument and the traceback stream
    // are null.
    traceback_stream_set(nullptr);
    walk_without_stream();  // nowhere to print: nothing happens
    std::fclose(stream);
    const std::string text(buffer, size);
    std::free(buffer);
    // The googletest macro turns suite and test name into a class called Suite_Name_Test, and the
    // test body is a method of that class, so this is how the test shows up in a frame.
    EXPECT_NE(text.find("StackWalk_NullStreamMeansTheTracebackStream_Test"), std::string::npos)
        << text;
}

namespace {
__attribute__((noinline)) void described_function() {
    asm volatile("");
}

// A count of 4 walks frames 0 to 3 and stores frames 1 to 3, so the caller must provide room for
// three addresses. Frame 0 lies inside call_stack_capture; the first stored address is therefore
// the return address into this function.
__attribute__((noinline)) void capture_here(std::int32_t* n, void** addresses) {
    call_stack_capture(nullptr, 4, n, addresses);
    asm volatile("");
}
// caller_address reports one level above the routine that calls it, so the result points into
// call_ask_caller and not into this function. Both levels need real frames, hence noinline and the
// asm statement after each call.
__attribute__((noinline)) void* ask_caller() {
    void* address = caller_address();
    asm volatile("");
    return address;
}
__attribute__((noinline)) void* call_ask_caller() {
    void* address = ask_caller();
    asm volatile("");
    return address;
}
}  // namespace

TEST(SymbolLookup, OwnFunctionIsDescribedFully) {
    char module[TRACEBACK_NAME_SIZE], source[TRACEBACK_NAME_SIZE], procedure[TRACEBACK_NAME_SIZE];
    // Starting at -1 makes a result that was not written distinguishable from a written zero.
    std::int32_t line = -1, offset = -1;
    address_describe(reinterpret_cast<const void*>(&described_function), module, source, procedure,
                     &line, &offset);
    EXPECT_STREQ(module, "runtime_test");
    EXPECT_STREQ(source, "traceback_test");
    // A substring search, because the symbol may carry the anonymous namespace and a parameter
    // list around the plain name.
    EXPECT_NE(std::strstr(procedure, "described_function"), nullptr) << procedure;
    EXPECT_GT(line, 0);

    char name[TRACEBACK_NAME_SIZE];
    EXPECT_EQ(symbol_for_address(reinterpret_cast<const void*>(&described_function), name), 0);
    EXPECT_NE(std::strstr(name, "described_function"), nullptr) << name;
}

TEST(SymbolLookup, AddressOutsideEveryModuleGivesEmptyTexts) {
    // The address of a local variable lies on the stack, which belongs to no module's image. The
    // buffers start as "x" and the numbers as -1, so the checks prove that the call clears each
    // output instead of leaving it alone.
    int on_stack = 0;
    char module[TRACEBACK_NAME_SIZE] = "x", source[TRACEBACK_NAME_SIZE] = "x",
         procedure[TRACEBACK_NAME_SIZE] = "x";
    std::int32_t line = -1, offset = -1;
    address_describe(&on_stack, module, source, procedure, &line, &offset);
    EXPECT_STREQ(module, "");
    EXPECT_STREQ(source, "");
    EXPECT_STREQ(procedure, "");
    EXPECT_EQ(line, 0);
    EXPECT_EQ(offset, 0);
    char name[TRACEBACK_NAME_SIZE];
    EXPECT_NE(traceback_symbol_for_address(&on_stack, name), 0);
}

TEST(SymbolLookup, CaptureStartsInTheCapturingRoutinesCaller) {
    void* addresses[3] = {};
    std::int32_t n = 0;
    capture_here(&n, addresses);
    ASSERT_EQ(n, 3);
    char name[TRACEBACK_NAME_SIZE];
    // A return address points at the instruction after the call, which can already belong to the
    // next function when the call is the last instruction. One byte less falls inside the call
    // instruction, so the lookup stays in the function that made the call.
    ASSERT_EQ(symbol_for_address(static_cast<char*>(addresses[0]) - 1, name), 0);
    EXPECT_NE(std::strstr(name, "capture_here"), nullptr) << name;

    void* caller = call_ask_caller();
    ASSERT_EQ(symbol_for_address(static_cast<char*>(caller) - 1, name), 0);
    EXPECT_NE(std::strstr(name, "call_ask_caller"), nullptr) << name;
}

TEST(ModuleList, ProgramComesFirstWithItsImportedLibraries) {
    std::uintptr_t base = 0, end = 0;
    char file[TRACEBACK_NAME_SIZE];
    ASSERT_EQ(module_get(1, &base, &end, file), 1);
    const auto own = reinterpret_cast<std::uintptr_t>(&described_function);
    // The end address is exclusive: an address belongs to the module when base <= address < end.
    EXPECT_LE(base, own);
    EXPECT_LT(own, end);
    // /proc/self/exe is a symbolic link, so it is resolved to the real path before the comparison
    // with the registered file name.
    EXPECT_EQ(std::filesystem::canonical("/proc/self/exe"), std::filesystem::path(file));
    EXPECT_EQ(module_get(0, &base, &end, file), 0);

    // The C library is imported (through the program's needed list) and so registered.
    const module_node* libc = module_for_address(reinterpret_cast<const void*>(&getppid));
    ASSERT_NE(libc, nullptr);
    // rfind with position 0 can match only at the start, which makes this a prefix test that
    // accepts names such as "libc.so.6".
    EXPECT_EQ(std::string(libc->base_name).rfind("libc", 0), 0u) << libc->base_name;
    // The length of the list is found by asking for modules 1, 2, 3 and so on until module_get
    // answers 0. The same count is taken again after registering a known module to show that the
    // list did not grow.
    std::int32_t count = 0;
    while (module_get(count + 1, &base, &end, file) == 1) ++count;
    module_register(reinterpret_cast<const void*>(libc->base));  // already there: not added again
    std::int32_t again = 0;
    while (module_get(again + 1, &base, &end, file) == 1) ++again;
    EXPECT_EQ(again, count);
    EXPECT_TRUE(traceback_supported());
}

TEST(PointerHelpers, HashAndAlignment) {
    struct hash_case {
        std::uintptr_t p;
        std::uint32_t hash;
    };
    // Dividing by 8 drops the low three bits, so 7 and 0 both hash to 0. For 16 the product 2 x
    // 0x9E3779B7 is 0x13C6EF36E, of which the low 32 bits remain. 0x800000000 / 8 is 2 to the
    // 32nd, whose product has nothing left in the low 32 bits.
    const hash_case hashes[] = {
        {8, 0x9E3779B7u}, {7, 0}, {0, 0}, {16, 0x3C6EF36Eu}, {0x800000000ull, 0}};
    for (const hash_case& c : hashes) EXPECT_EQ(pointer_hash(c.p), c.hash) << c.p;
    EXPECT_EQ(pointer_hash_mod(std::uintptr_t{8}, 1024), 0x9E3779B7u % 1024);

    struct align_case {
        std::uintptr_t a, b;
        bool aligned;
    };
    // The test is a & (b - 1): 24 & 7 is 0, 20 & 7 is 4, and with b = 1 the mask is 0, so every
    // address passes. Zero is a multiple of any b.
    const align_case aligns[] = {{0, 8, true}, {24, 8, true},      {20, 8, false},
                                 {7, 1, true}, {4096, 4096, true}, {4095, 4096, false}};
    for (const align_case& c : aligns) EXPECT_EQ(is_aligned_pow2(c.a, c.b), c.aligned) << c.a;
}

TEST(PointerHelpers, PathBaseNameDropsDirectoryAndExtensions) {
    // The directory goes first and the cut at the first dot comes after it; in the other order
    // "/dir.with.dots/file" would be cut inside the directory name.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/lib/x86_64-linux-gnu/libc.so.6", "libc"},
        {"runtime/report.cpp", "report"},
        {"plain", "plain"},
        {"/dir.with.dots/file", "file"},
        {"", ""}};
    for (const auto& [path, base] : cases) {
        char out[TRACEBACK_NAME_SIZE];
        path_base_name(path, out, sizeof out);
        EXPECT_STREQ(out, base) << path;
    }
    // Four bytes hold three characters and the terminating zero, so a longer name is cut to fit
    // instead of overrunning the buffer.
    char small[4];
    path_base_name("/a/abcdefg.c", small, sizeof small);
    EXPECT_STREQ(small, "abc");
}

// ---- Symbol cache file
// ----------------------------------------------------------------------------

namespace {

// Stores the value lowest byte first whatever the host's byte order, so 0x12345678 becomes 78 56
// 34 12. The vector grows with zeros when the position lies past its end and keeps its length
// otherwise, so the same helper appends fields and patches them.
void put32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value) {
    if (bytes.size() < at + 4) bytes.resize(at + 4);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}
void put16(std::vector<unsigned char>& bytes, std::size_t at, std::uint16_t value) {
    if (bytes.size() < at + 2) bytes.resize(at + 2);
    bytes[at] = static_cast<unsigned char>(value);
    bytes[at + 1] = static_cast<unsigned char>(value >> 8);
}

// cache_file_bytes writes this stamp by default and the lookups pass it; a file is accepted only
// when the two agree.
constexpr std::uint32_t STAMP = 0x5F000001;

// A cache file covering code offsets 0x1000 to 0x3000 with one data record: source module
// "src/walker.c", a procedure "walker" at 0x1100 of 0x80 bytes in segment 1 (and a decoy in
// segment 2), and lines 10, 11, 12 at offsets 0x1100, 0x1110, 0x1140, ending at 0x1180.
std::vector<unsigned char> cache_file_bytes(std::uint32_t stamp = STAMP) {
    // Three blocks to start with: the header at 0, the index block at 2048 and, from 4096, space
    // that is cut off again before the data record is appended there.
    std::vector<unsigned char> bytes(3 * SYMBOL_CACHE_BLOCK, 0);
    put32(bytes, 0, SYMBOL_CACHE_MAGIC);
    put32(bytes, 4, SYMBOL_CACHE_VERSION);
    put32(bytes, 8, stamp);
    put32(bytes, 16, 0x1000);
    put32(bytes, 20, 0x3000);
    put32(bytes, 32, 0x1000);  // first pair: the index block at 2048
    put32(bytes, 36, SYMBOL_CACHE_BLOCK);
    put32(bytes, 40, 0x3000);  // the list goes on at the end offset
    put32(bytes, 44, 0);

    // Symbol records: the decoy in segment 2, then the procedure.
    std::vector<unsigned char> symbols;
    // Appends one procedure record. Its length field does not count its own two bytes: "walker"
    // stores 36 + 6 = 42 and occupies 44 bytes, "decoy" stores 41 and occupies 43. The resize must
    // come before the name length and the name are written, because the fields so far reach only
    // byte 34 of the record. The name has no terminating zero; its length byte bounds it.
    auto procedure = [&](std::uint16_t segment, const char* name) {
        const std::size_t at = symbols.size();
        const std::size_t name_length = std::strlen(name);
        put16(symbols, at, static_cast<std::uint16_t>(36 + name_length));
        put16(symbols, at + 2, 0x205);
        put32(symbols, at + 16, 0x80);
        put32(symbols, at + 28, 0x1100);
        put16(symbols, at + 32, segment);
        symbols.resize(at + 38 + name_length);
        symbols[at + 37] = static_cast<unsigned char>(name_length);
        std::memcpy(symbols.data() + at + 38, name, name_length);
    };
    // The decoy comes first and has the same offset and size as the real procedure, so a lookup
    // that took the first matching range without comparing segments would answer "decoy".
    procedure(2, "decoy");
    procedure(1, "walker");

    // Line table: one file with one block of segment 1.
    std::vector<unsigned char> lines;
    // Positions inside the table count from its own start: the file entry at 16 points to the
    // block at 32. The block holds its four offsets together from 36 to 51, then the four 16-bit
    // line numbers from 52 to 59, for 60 bytes in all.
    put16(lines, 0, 1);    // files
    put16(lines, 2, 1);    // segments
    put32(lines, 4, 16);   // file at 16
    put16(lines, 16, 1);   // blocks of the file
    put32(lines, 20, 32);  // block at 32
    put16(lines, 32, 1);   // segment
    put16(lines, 34, 4);   // pairs
    const std::uint32_t offsets[] = {0x1100, 0x1110, 0x1140, 0x1180};
    const std::uint16_t numbers[] = {10, 11, 12, 0};
    for (int k = 0; k < 4; ++k) put32(lines, 36 + 4 * k, offsets[k]);
    for (int k = 0; k < 4; ++k) put16(lines, 52 + 2 * k, numbers[k]);

    const char name[] = "src/walker.c";
    const std::uint32_t record = 2 * SYMBOL_CACHE_BLOCK;
    // Index block: one entry, then entries past every offset.
    const std::size_t index = SYMBOL_CACHE_BLOCK;
    for (std::size_t at = index; at < index + SYMBOL_CACHE_BLOCK; at += 16)
        put32(bytes, at, 0xFFFFFFFFu);
    put32(bytes, index, 0x1000);
    put32(bytes, index + 4, record);
    put32(bytes, index + 8, static_cast<std::uint32_t>(symbols.size()));
    // Two sizes share this word: the name area in the top 8 bits and the line table in the low 24.
    // Here the name takes 13 bytes with its terminating zero and the table 60, giving 0x0D00003C.
    put32(bytes, index + 12,
          static_cast<std::uint32_t>(sizeof name) << 24 | static_cast<std::uint32_t>(lines.size()));
    // Cuts the third block away, so that the inserts below begin exactly at the record position
    // stored in the index entry. Name, symbol records and line table must follow in this order
    // without gaps, because the index stores just their sizes.
    bytes.resize(record);
    bytes.insert(bytes.end(), name, name + sizeof name);
    bytes.insert(bytes.end(), symbols.begin(), symbols.end());
    bytes.insert(bytes.end(), lines.begin(), lines.end());
    return bytes;
}

// The process id keeps test processes that run side by side apart, but within one process each
// call overwrites the same path. The stream closes on return, so the bytes are in the file before
// a caller opens it.
std::string write_temp(const std::vector<unsigned char>& bytes) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("cache_" + std::to_string(getpid()) + ".tbsym"))
            .string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace

TEST(SymbolCacheFile, LooksUpProcedureSourceAndLine) {
    const std::string path = write_temp(cache_file_bytes());
    struct lookup_case {
        std::uint32_t offset;
        std::int32_t result;
        const char* source;
        const char* procedure;
        std::int32_t line;
        std::int32_t line_offset;
    };
    // The source comes back as "walker", without directory and extension. Offset results count
    // from the start of the line: 0x1115 - 0x1110 = 5 and 0x117F - 0x1140 = 0x3F. At 0x1180 the
    // result is still 1, because the data record supplies a source name even though no procedure
    // or line matches.
    const lookup_case cases[] = {
        {0x1100, 1, "walker", "walker", 10, 0},
        {0x1115, 1, "walker", "walker", 11, 5},
        {0x117F, 1, "walker", "walker", 12, 0x3F},
        {0x1180, 1, "walker", "", 0, 0},  // past the procedure and the last line pair
        {0x0FFF, 0, "", "", 0, 0},        // below the covered offsets
        {0x3000, 0, "", "", 0, 0},        // at the end of the covered offsets
    };
    for (const lookup_case& c : cases) {
        char source[TRACEBACK_NAME_SIZE], procedure[TRACEBACK_NAME_SIZE];
        std::int32_t line = -1, offset = -1;
        EXPECT_EQ(
            symbol_cache_describe(path.c_str(), STAMP, c.offset, source, procedure, &line, &offset),
            c.result)
            << std::hex << c.offset;
        EXPECT_STREQ(source, c.source) << std::hex << c.offset;
        EXPECT_STREQ(procedure, c.procedure) << std::hex << c.offset;
        EXPECT_EQ(line, c.line) << std::hex << c.offset;
        EXPECT_EQ(offset, c.line_offset) << std::hex << c.offset;
    }
    std::filesystem::remove(path);
}

TEST(SymbolCacheFile, ForeignOrBrokenFilesAreIgnored) {
    // Each case overwrites one 32-bit word at byte `at` of an otherwise valid file. A header that
    // does not belong to the image gives -1; damage behind an accepted header gives 0, the same
    // answer as an offset without an entry.
    struct broken_case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        std::int32_t result;
    };
    const broken_case cases[] = {
        {"time stamp of another image", 8, STAMP + 1, -1},
        {"bad magic", 0, 0x87654321u, -1},
        {"bad version", 4, 255, -1},
        {"index block past the end", 36, 0x7FFFFFF0u, 0},
        {"data record past the end", SYMBOL_CACHE_BLOCK + 4, 0x7FFFFFF0u, 0},
        {"symbol records far too long", SYMBOL_CACHE_BLOCK + 8, 0xFFFFFFF0u, 0},
        // Sizes the file cannot hold, each under any fixed limit: nothing is allocated for them.
        {"symbol records past the end", SYMBOL_CACHE_BLOCK + 8, 0x03F00000u, 0},
        {"line table past the end", SYMBOL_CACHE_BLOCK + 12, 0xFFFFFFFFu, 0},
    };
    // An index entry whose data record is empty: nothing to read, no name (found by fuzzing:
    // the empty record's name area was read through a null pointer).
    std::vector<unsigned char> empty = cache_file_bytes();
    put32(empty, SYMBOL_CACHE_BLOCK + 8, 0);
    put32(empty, SYMBOL_CACHE_BLOCK + 12, 0);
    {
        const std::string path = write_temp(empty);
        char source[TRACEBACK_NAME_SIZE], procedure[TRACEBACK_NAME_SIZE];
        std::int32_t line = -1, offset = -1;
        EXPECT_EQ(
            symbol_cache_describe(path.c_str(), STAMP, 0x1100, source, procedure, &line, &offset),
            0);
        EXPECT_STREQ(source, "");
        std::filesystem::remove(path);
    }
    for (const broken_case& c : cases) {
        std::vector<unsigned char> bytes = cache_file_bytes();
        put32(bytes, c.at, c.value);
        const std::string path = write_temp(bytes);
        char source[TRACEBACK_NAME_SIZE], procedure[TRACEBACK_NAME_SIZE];
        std::int32_t line = -1, offset = -1;
        EXPECT_EQ(
            symbol_cache_describe(path.c_str(), STAMP, 0x1100, source, procedure, &line, &offset),
            c.result)
            << c.what;
        // The outputs must be cleared on both kinds of failure, so a caller can use them without
        // looking at the result first.
        EXPECT_STREQ(procedure, "") << c.what;
        EXPECT_EQ(line, 0) << c.what;
        std::filesystem::remove(path);
    }
    char source[TRACEBACK_NAME_SIZE], procedure[TRACEBACK_NAME_SIZE];
    std::int32_t line = 0, offset = 0;
    EXPECT_EQ(symbol_cache_describe("/nonexistent/x.tbsym", STAMP, 0x1100, source, procedure, &line,
                                    &offset),
              -1);
    // A cache name that is a named pipe: opening it to read once waited for a writer for ever.
    const std::string pipe =
        (std::filesystem::temp_directory_path() / ("cache_" + std::to_string(getpid()) + ".fifo"))
            .string();
    // mkfifo fails when the path exists, so the pipe is removed at the end of the test to let a
    // repeated run in the same process succeed.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(symbol_cache_describe(pipe.c_str(), STAMP, 0x1100, source, procedure, &line, &offset),
              -1);
    std::filesystem::remove(pipe);
}

TEST(SymbolCacheFile, PathKeepsDirectoryAndBaseName) {
    // Only what follows the last dot of the file name is replaced: "libc.so.6" keeps "libc.so",
    // where path_base_name would cut at the first dot and give "libc". A dot in the directory does
    // not count.
    EXPECT_EQ(symbol_cache_path("/opt/bin/mddxf"), "/opt/bin/mddxf.tbsym");
    EXPECT_EQ(symbol_cache_path("/lib/libc.so.6"), "/lib/libc.so.tbsym");
    EXPECT_EQ(symbol_cache_path("/dir.d/prog"), "/dir.d/prog.tbsym");
}

// ---- Tracebacks of reports
// -------------------------------------------------------------------------

namespace {
__attribute__((noinline)) void fatal_from_here() {
    report_fatal(__FILE__, __LINE__, "deliberate fatal report");
}
// Exit code 3 differs from the 1 of a fatal report, so the test also shows that traceback_print
// returned to its caller instead of ending the process.
__attribute__((noinline)) void print_traceback_here() {
    traceback_print();
    std::exit(3);
}
}  // namespace

TEST(TracebackDeathTest, TracebackPrintNamesItsCallers) {
    EXPECT_EXIT(print_traceback_here(), testing::ExitedWithCode(3),
                "TracebackDeathTest_TracebackPrintNamesItsCallers_Test::TestBody");
}

TEST(TracebackDeathTest, FatalReportNamesTheProgramsOwnFunctions) {
    // The report's message does not contain the function's name, so a match in the child's error
    // output has to come from the traceback.
    EXPECT_EXIT(fatal_from_here(), testing::ExitedWithCode(1), "fatal_from_here");
}

// ---- The cache file beside a module's own image
// ----------------------------------------------------- The program is copied into a folder of its
// own, a cache file is written beside the copy, and the copy is run as a child that names one of
// its functions into a file.

namespace {

// Serves as switch and argument at once: when set, it makes the child test run and tells it which
// file to write; when unset, as in an ordinary run, that test skips itself.
constexpr const char* CHILD_OUTPUT_VARIABLE = "TRACEBACK_TEST_CHILD_OUTPUT";

__attribute__((noinline)) void cached_function() {
    asm volatile("");
}

// Runs the program at `path` with only the child test selected; answers what the child wrote.
std::string run_child(const std::string& path, const std::string& output) {
    const std::string filter = "--gtest_filter=SymbolCacheChild.NameOwnFunction";
    const pid_t child = fork();
    if (child == 0) {
        setenv(CHILD_OUTPUT_VARIABLE, output.c_str(), 1);
        char* const arguments[] = {const_cast<char*>(path.c_str()),
                                   const_cast<char*>(filter.c_str()), nullptr};
        execv(path.c_str(), arguments);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream in(output);
    std::string text;
    std::getline(in, text);
    return text;
}

}  // namespace

TEST(SymbolCacheChild, NameOwnFunction) {
    const char* output = std::getenv(CHILD_OUTPUT_VARIABLE);
    if (output == nullptr) GTEST_SKIP() << "runs only as the child of SymbolCacheFile tests";
    char name[TRACEBACK_NAME_SIZE];
    EXPECT_EQ(symbol_for_address(reinterpret_cast<const void*>(&cached_function), name), 0);
    std::ofstream(output) << name << "\n";
}

TEST(SymbolCacheFile, ModuleUsesItsCacheOnlyWithTheImagesTimeStamp) {
    const module_node* own = module_for_address(reinterpret_cast<const void*>(&cached_function));
    ASSERT_NE(own, nullptr);
    // The distance from the first executable segment, the measure the cache file uses. It does not
    // depend on the load address, so the value computed here also holds in the child, which runs a
    // copy of the same image at an address of its own.
    const auto offset = static_cast<std::uint32_t>(
        reinterpret_cast<std::uintptr_t>(&cached_function) - own->base - own->code_start);
    // The cache file is looked for beside the image, so the copy gets its own folder and the
    // running program's directory stays untouched.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("traceback_child_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path program = folder / "runtime_test";
    std::filesystem::copy_file("/proc/self/exe", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    struct stat info;
    ASSERT_EQ(stat(program.c_str(), &info), 0);
    // Taken from the copy, since copying gives the new file its own modification time and the
    // child compares the cache against the image it runs from.
    const auto stamp = static_cast<std::uint32_t>(info.st_mtime);

    // A cache file naming the function "walker" (see cache_file_bytes) at its own offset.
    auto cache_for = [&](std::uint32_t cache_stamp) {
        std::vector<unsigned char> bytes = cache_file_bytes(cache_stamp);
        const std::uint32_t base = offset - 0x1100;  // move the covered range onto the function
        // Shifts the covered start and end, both pairs of the header list and the first index
        // entry by the same distance. With a function at 0x5100 the distance is 0x4000 and the
        // covered range becomes 0x5000 to 0x7000. The line table keeps its old offsets, which does
        // not matter here because the child asks for the name alone.
        for (const std::size_t at : {std::size_t{16}, std::size_t{20}, std::size_t{32},
                                     std::size_t{40}, std::size_t{SYMBOL_CACHE_BLOCK}}) {
            const std::uint32_t value = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                        static_cast<std::uint32_t>(bytes[at + 3]) << 24;
            put32(bytes, at, value + base);
        }
        // The procedure record's offset (second record: after the decoy of 36 + 5 + 2 bytes).
        const std::size_t record = 2 * SYMBOL_CACHE_BLOCK + sizeof "src/walker.c" + 43;
        put32(bytes, record + 28, offset);
        std::ofstream(symbol_cache_path(program.c_str()), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    const std::string output = (folder / "name.txt").string();
    cache_for(stamp);
    // "walker" is not the function's real name, so this answer can come only from the cache file.
    EXPECT_EQ(run_child(program.string(), output), "walker");
    cache_for(stamp + 1);  // another image's cache: the image's own symbols answer
    EXPECT_NE(run_child(program.string(), output).find("cached_function"), std::string::npos);
    std::filesystem::remove_all(folder);
}
