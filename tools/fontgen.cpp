// Compiles the Hershey vector fonts (the .jhf files of hershey-fonts-data) into the stroke-font
// files that the font services load (services/shared/fonts.h gives their byte layout), and into
// the built-in font's stroke tables, a C++ fragment that the text layout compiles in.
//
//   mddxf_fontgen <jhf directory> <output directory> <built-in font fragment>
//
// A Hershey glyph is a left and a right bound and points as letter pairs (letter - 'R'), " R"
// lifting the pen; y grows downwards. Glyph points become stroke words in cell units: x from the
// left bound and y up from the cell bottom, both times 3, which keeps every letter of the chosen
// fonts inside the word's 7-bit fields. A glyph that does not fit stops the build.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Glyph {
    int width = 0;                     // cell units
    std::vector<std::uint16_t> words;  // stroke words
};

constexpr int SCALE = 3;
constexpr std::uint16_t PEN_UP = 0x4000;

[[noreturn]] void fail(const std::string& text) {
    std::fprintf(stderr, "mddxf_fontgen: %s\n", text.c_str());
    std::exit(1);
}

// Reads every glyph of a .jhf file; `bottom` is the Hershey y of the cell bottom.
std::vector<Glyph> read_jhf(const std::string& path, int bottom) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string raw;
    for (char c : buffer.str())
        if (c != '\r') raw += c;
    std::vector<Glyph> glyphs;
    std::size_t p = 0;
    while (p < raw.size()) {
        if (raw[p] == '\n') {
            ++p;
            continue;
        }
        if (p + 8 > raw.size()) fail(path + ": short glyph header");
        const int count = std::atoi(raw.substr(p + 5, 3).c_str());
        p += 8;
        std::string pairs;
        while (static_cast<int>(pairs.size()) < 2 * count && p < raw.size()) {
            if (raw[p] != '\n') pairs += raw[p];
            ++p;
        }
        if (count < 1 || static_cast<int>(pairs.size()) != 2 * count)
            fail(path + ": glyph cut short");
        // Slanted letters reach left of their bound: x counts from the leftmost point then, and
        // the advance from there to the right bound.
        // A few letters are drawn past their right bound: the advance then reaches their end.
        int left = pairs[0] - 'R';
        int right = pairs[1] - 'R';
        for (int k = 2; k < 2 * count; k += 2) {
            if (pairs[k] == ' ' && pairs[k + 1] == 'R') continue;
            if (pairs[k] - 'R' < left) left = pairs[k] - 'R';
            if (pairs[k] - 'R' > right) right = pairs[k] - 'R';
        }
        Glyph glyph;
        glyph.width = (right - left) * SCALE;
        bool pen_up = true;
        for (int k = 2; k < 2 * count; k += 2) {
            if (pairs[k] == ' ' && pairs[k + 1] == 'R') {
                pen_up = true;
                continue;
            }
            const int x = (pairs[k] - 'R' - left) * SCALE;
            const int y = (bottom - (pairs[k + 1] - 'R')) * SCALE;
            if (x < 0 || x > 127 || y < 0 || y > 127) fail(path + ": a glyph leaves the cell");
            glyph.words.push_back(static_cast<std::uint16_t>((pen_up ? PEN_UP : 0) | (y << 7) | x));
            pen_up = false;
        }
        if (glyph.width < 0 || glyph.width > 255) fail(path + ": a glyph is too wide");
        glyphs.push_back(glyph);
    }
    if (glyphs.size() < 96) fail(path + ": fewer than 96 glyphs");
    return glyphs;
}

// The 192 glyphs of a font: codes 32 to 127 plain (slots 1 to 96), then the same codes after an
// escape (slots 97 to 192), taken from the marker symbols except "$$", "$<" and "$>", which are
// the characters themselves.
std::vector<Glyph> font_slots(const std::vector<Glyph>& plain, const std::vector<Glyph>& marks) {
    std::vector<Glyph> slots(plain.begin(), plain.begin() + 96);
    for (int code = 32; code < 128; ++code) {
        const bool literal = code == '$' || code == '<' || code == '>';
        slots.push_back(literal ? plain[code - 32] : marks[code - 32]);
    }
    return slots;
}

void put16(std::string& out, int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
void put_double(std::string& out, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    for (int k = 0; k < 8; ++k) out += static_cast<char>((bits >> (8 * k)) & 0xFF);
}

// The cell of the loaded fonts spans Hershey y from -16 (top) to 21 (bottom): 111 units.
constexpr int FONT_BOTTOM = 21;
constexpr int FONT_TOP = (FONT_BOTTOM + 16) * SCALE;

void write_font(const std::string& path, const std::vector<Glyph>& slots) {
    std::string out = "MDDXFFNT";
    put16(out, FONT_TOP);                       // cell top
    put16(out, 20 * SCALE);                     // cell width: the nominal advance
    put16(out, 0);                              // cell bottom
    put16(out, (FONT_BOTTOM - 9 + 7) * SCALE);  // mid line: half the capital height up
    put16(out, 2);                              // glyph format: widths in the directory
    for (int k = 0; k < 3; ++k) put16(out, 0);  // no kerning
    put_double(out, 0.5);                       // line-spacing ratio
    put_double(out, 0.0);                       // spacing ratio: bounds include the gap
    put16(out, static_cast<int>(slots.size()));
    for (std::size_t s = 0; s < slots.size(); ++s) {
        put16(out, static_cast<int>(s + 1));
        put16(out, slots[s].width);
        put16(out, static_cast<int>(slots[s].words.size()));
        for (std::uint16_t w : slots[s].words) put16(out, w);
    }
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!file) fail("cannot write " + path);
}

void write_builtin(const std::string& path, const std::vector<Glyph>& slots) {
    std::ofstream file(path);
    file << "// Generated by mddxf_fontgen from the Hershey simplex font; do not edit.\n";
    file << "constexpr builtin_glyph builtin_glyphs[" << slots.size() << "] = {\n";
    std::size_t offset = 0;
    for (const Glyph& g : slots) {
        file << "    {" << g.words.size() << ", " << offset << "},\n";
        offset += g.words.size();
    }
    file << "};\nconstexpr std::int16_t builtin_strokes[" << (offset == 0 ? 1 : offset)
         << "] = {\n";
    for (const Glyph& g : slots)
        for (std::uint16_t w : g.words) file << "    " << static_cast<std::int16_t>(w) << ",\n";
    if (offset == 0) file << "    0,\n";
    file << "};\n";
    if (!file) fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) fail("usage: mddxf_fontgen <jhf directory> <output directory> <fragment>");
    const std::string source = argv[1];
    const std::string output = argv[2];
    // Font numbers 1 to 14 of the annotation texts.
    const char* const fonts[14] = {"futural", "futuram", "rowmans", "rowmand",  "rowmant",
                                   "timesr",  "timesrb", "timesi",  "timesib",  "scripts",
                                   "scriptc", "greek",   "cursive", "gothiceng"};
    const std::vector<Glyph> marks = read_jhf(source + "/markers.jhf", FONT_BOTTOM);
    for (int n = 0; n < 14; ++n) {
        const auto plain = read_jhf(source + "/" + fonts[n] + ".jhf", FONT_BOTTOM);
        char name[32];
        std::snprintf(name, sizeof name, "/font%02d.mdf", n + 1);
        write_font(output + name, font_slots(plain, marks));
    }
    // The built-in font's cell is 96 units: Hershey y from -16 to 16.
    write_builtin(argv[3], font_slots(read_jhf(source + "/futural.jhf", 16),
                                      read_jhf(source + "/markers.jhf", 16)));
    return 0;
}
