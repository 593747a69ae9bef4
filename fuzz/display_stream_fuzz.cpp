// The display stream reader: the first byte of an input chooses the layout version (10, 13 or
// 16), the rest is played as a stream under a turning, scaling placement, and the playback
// accessors are read after the walk as the display pipeline would read them. No read may leave
// the stream; the walk ends with playback off and its position inside the stream.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "entitydb/init.h"
#include "fuzz/fuzz_target.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/definition_library_testing.h"
#include "graphics/text_views/graphic_definitions.h"
#include "graphics/text_views/text_views.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "startup/startup.h"

namespace {

using definition_testing::Bytes;

std::string seed(std::int32_t version, const Bytes& stream) {
    return Bytes().u8(version).raw(stream.str()).str();
}

Bytes annotation_block() {
    Bytes sections;
    sections.i16(0).i16(1).i16(2).i16(1).i16(4).i16(1);  // one kind-1 item of one segment
    sections.f32(1).f32(2).f32(3).f32(4);                // its segment
    sections.i16(1).i16(1);                              // one row, the padding word
    sections.f32(1).f32(2).i16(1).i16(0).i16(0).i16(0).i16(0).i16(1).i16(2).i16(3);
    sections.i16(7);  // the row's word
    Bytes header;
    const std::int32_t offsets[5] = {0, 12, 28, 32, 56};
    const std::int32_t counts[5] = {1, 1, 1, 1, 1};
    for (int p = 0; p < 18; ++p) header.i32(p < 5 ? offsets[p] : 0).i32(p < 5 ? counts[p] : 0);
    header.f32(0).f32(0).f32(1).f32(1);
    for (double v : {1, 0, 0, 0, 1, 0, 0, 0, 1}) header.f32(v);
    header.f32(0).i16(3).i16(0).i16(0).i16(1).i16(1).i16(0);
    return Bytes()
        .u8(25)
        .u8(1)
        .i32(static_cast<std::int32_t>(sections.size()))
        .raw(header.str())
        .raw(sections.str());
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
    Bytes curves;
    curves.u8(2).pen(1, 1, 0).f32(1).f32(2).f32(0);
    curves.u8(3).pen(2, 1, 0).f32(0).f32(0).f32(0).f32(5).f32(5).f32(0);
    curves.u8(5).f32(5).f32(5).f32(0).f32(2).f32(1).f32(0).f32(0).f32(0).f32(1).f32(0);
    curves.i16(1).pen(3, 1, 0).f32(0).f32(3);
    curves.u8(6).u8(2).f32(5).f32(5).f32(0).f32(2).f32(1).f32(1).f32(0).f32(0).f32(0).f32(1).f32(0);
    curves.i16(1).pen(3, 1, 0).f32(0).f32(3);
    curves.u8(8).i16(0).i16(2).f32(0).f32(1);
    curves.f32(0).f32(1).f32(1).f32(0).f32(1).f32(0).f32(0);
    curves.f32(1).f32(4).f32(4).f32(0).f32(1).f32(0).f32(0);
    curves.i16(1).f32(0).f32(1).pen(1, 1, 0);
    curves.u8(9).i16(3).i16(2).i16(0);
    for (double knot : {0, 0, 0, 1, 1, 1}) curves.f32(knot);
    for (double v : {1, 1, 0, 1, 2, 3, 0, 1, 4, 1, 0, 1}) curves.f32(v);
    curves.i16(1).f32(0).f32(1).pen(1, 1, 0);
    curves.u8(71)
        .pen(1, 1, 0)
        .i16(1)
        .i16(0)
        .i16(0)
        .i16(0)
        .i16(0)
        .i16(0)
        .f32(1)
        .f32(1)
        .i32(12)
        .i32(1)
        .f32(0);
    return {seed(16, curves), seed(10, curves), seed(16, annotation_block()),
            seed(13, annotation_block())};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        fuzz::messages_quiet();
        mem_messages_register();
        library_init_all();
        definition_testing::pick_window_set();
        return true;
    }();
    (void)started;
    if (size == 0) return 0;
    const std::int32_t versions[3] = {10, 13, 16};
    const std::int32_t version = versions[data[0] % 3];
    const std::int32_t nested = data[0] >= 128 ? 1 : 0;
    const double placement[13] = {0, 2, 0, -2, 0, 0, 0, 0, 2, 1, 1, 0, -2};
    stream_placement_set(placement);
    const auto length = static_cast<std::int32_t>(size - 1);
    std::int32_t hit = 0;
    double point[3] = {};
    // Picking walks a stream under its guard; a damaged stream ends the walk with a status and
    // never unwinds to it.
    const bool clean = guard_jump([&] {
        pick_walk_display_stream(&length, size > 1 ? data + 1 : nullptr, &version, &nested, &hit,
                                 point);
    });
    FUZZ_CHECK(clean, "an error unwound from the walk: " + std::to_string(last_error_code()));
    const stream_reader& reader = stream_reader_current();
    FUZZ_CHECK(is_stream_playback() == 0, "playback ends with the walk");
    FUZZ_CHECK(reader.position >= 0 && reader.position <= length, "the walk stays in the stream");
    FUZZ_CHECK(hit == 0 || hit == 1, "a hit flag");

    // What the display pipeline may read of the last records, with indexes in and out of range.
    // The words are the room the largest record may fill, made once: a fresh room of 280 KB for
    // every input cost most of the run.
    static std::vector<std::int32_t> words(70000);
    const bool noting = fuzz::notes_wanted();
    if (noting) {
        char line[160];
        std::snprintf(line, sizeof line, "hit %d at %a %a %a, position %d", hit, point[0], point[1],
                      point[2], reader.position);
        fuzz::note(line);
        std::fill(words.begin(), words.end(), 0);
    }
    double values[16] = {};
    // The values an accessor gave, as exact numbers; each accessor starts from zeros.
    const auto read = [&](const char* what) {
        if (!noting) return;
        std::string line = what;
        for (double value : values) {
            char number[40];
            std::snprintf(number, sizeof number, " %a", value);
            line += number;
        }
        fuzz::note(line);
        std::fill(std::begin(values), std::end(values), 0.0);
    };
    char text[TEXT_ITEM_CAPACITY];
    for (std::int32_t index : {-1, 0, 1, 2, 40000}) {
        get_curve_item_28(&index, values);
        read("curve item");
        annotation_point_params(&index, values);
        read("point");
        annotation_item_pair(&index, values);
        read("pair");
        std::int32_t word = 0, count = 0;
        annotation_item_text(&index, &word, &count, text);
        FUZZ_CHECK(count >= 0 && count < TEXT_ITEM_CAPACITY, "a text fits its buffer");
        if (noting) fuzz::note("text " + std::to_string(word) + " " + std::string(text, count));
        const std::int32_t one = 1;
        stream_spline_knots_get(&index, &one, values);
        read("knot");
        stream_spline_points_get(&index, &one, values);
        read("spline point");
    }
    annotation_kind1_params(words.data(), values);
    read("kind 1");
    annotation_kind1_row_words(words.data());
    annotation_kind2_params(words.data(), values);
    read("kind 2");
    annotation_kind2_row_words(words.data());
    annotation_field_words_next(words.data());
    annotation_kind5_words(words.data());
    annotation_kind3_metrics(values);
    read("kind 3");
    annotation_kind4_params(words.data(), values);
    read("kind 4");
    const std::int32_t item = annotation_next_item_index();
    const std::int32_t value = annotation_next_short_value();
    if (noting) {
        std::uint32_t digest = 2166136261u;  // the words the accessors wrote
        for (std::int32_t w : words) digest = (digest ^ static_cast<std::uint32_t>(w)) * 16777619u;
        fuzz::note("item " + std::to_string(item) + ", value " + std::to_string(value) +
                   ", words " + std::to_string(digest));
    }
    return 0;
}
