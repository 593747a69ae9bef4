// Damaged inputs for the robustness tests of the readers of outside bytes: from one valid input,
// a fixed seed gives the same sequence of variants on every run, each with one to three changes
// (bits flipped, bytes or little-endian fields overwritten with values that sit on the edges of
// counts and lengths, the input cut, extended, with a range deleted, repeated or inserted, and
// tokens of the format put in). A variant is handed to a reader from a heap block of exactly its
// size, so that the address sanitiser catches a read past its end.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<unsigned char>;

inline Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}
inline std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A heap copy of exactly size bytes (nothing after it that a reader could use).
inline std::unique_ptr<unsigned char[]> exact_copy(const Bytes& bytes) {
    std::unique_ptr<unsigned char[]> copy(new unsigned char[bytes.size()]);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    return copy;
}

class Mutator {
public:
    // tokens: parts of the format's own syntax, put into text inputs (may be empty).
    explicit Mutator(std::uint32_t seed, std::vector<std::string> tokens = {})
        : random_(seed), tokens_(std::move(tokens)) {}

    Bytes next(const Bytes& base) {
        Bytes bytes = base;
        const std::uint32_t changes = 1 + below(3);
        for (std::uint32_t i = 0; i < changes; ++i) change(bytes);
        return bytes;
    }

private:
    std::uint32_t below(std::size_t n) {  // 0 .. n-1; n > 0
        return static_cast<std::uint32_t>(random_() % n);
    }

    // Values on the edges of counts, lengths and signs, for 16- and 32-bit fields.
    std::uint32_t edge_value(std::size_t size) {
        static constexpr std::uint32_t edges[] = {
            0,          1,          2,          3,      4,      7,      8,       0x7f,
            0x80,       0xff,       0x100,      0x7fff, 0x8000, 0xffff, 0x10000, 0x7fffffff,
            0x80000000, 0xfffffffe, 0xffffffff, 132,    133,    255,    256,     511,
            512,        513,        1024,       65536,  100000, 100001};
        const std::uint32_t pick = below(std::size(edges) + 3);
        if (pick < std::size(edges)) return edges[pick];
        if (pick == std::size(edges)) return static_cast<std::uint32_t>(size);
        if (pick == std::size(edges) + 1) return static_cast<std::uint32_t>(size + 1);
        return below(600);
    }

    void put(Bytes& bytes, std::size_t at, std::uint32_t value, int width) {
        for (int k = 0; k < width && at + k < bytes.size(); ++k)
            bytes[at + k] = static_cast<unsigned char>(value >> (8 * k));
    }

    void change(Bytes& bytes) {
        const std::size_t size = bytes.size();
        switch (below(tokens_.empty() ? 10 : 12)) {
            case 0:  // one bit flipped
                if (size) bytes[below(size)] ^= static_cast<unsigned char>(1u << below(8));
                break;
            case 1:  // a few bytes replaced
                for (std::uint32_t n = 1 + below(4); size && n > 0; --n)
                    bytes[below(size)] = static_cast<unsigned char>(random_());
                break;
            case 2:  // a 32-bit field on the edge
                if (size) put(bytes, below(size), edge_value(size), 4);
                break;
            case 3:  // a 16-bit field on the edge
                if (size) put(bytes, below(size), edge_value(size), 2);
                break;
            case 4:  // a byte on the edge
                if (size) bytes[below(size)] = static_cast<unsigned char>(edge_value(size));
                break;
            case 5:  // cut
                bytes.resize(size ? below(size) : 0);
                break;
            case 6: {  // extended with random bytes
                for (std::uint32_t n = 1 + below(64); n > 0; --n)
                    bytes.push_back(static_cast<unsigned char>(random_()));
                break;
            }
            case 7: {  // a range deleted
                if (!size) break;
                const std::size_t from = below(size);
                const std::size_t length = 1 + below(std::min<std::size_t>(size - from, 64));
                bytes.erase(bytes.begin() + from, bytes.begin() + from + length);
                break;
            }
            case 8: {  // a range repeated in place
                if (!size) break;
                const std::size_t from = below(size);
                const std::size_t length = 1 + below(std::min<std::size_t>(size - from, 64));
                const Bytes chunk(bytes.begin() + from, bytes.begin() + from + length);
                bytes.insert(bytes.begin() + from, chunk.begin(), chunk.end());
                break;
            }
            case 9: {  // random bytes inserted
                Bytes chunk(1 + below(16));
                for (unsigned char& byte : chunk) byte = static_cast<unsigned char>(random_());
                bytes.insert(bytes.begin() + below(size + 1), chunk.begin(), chunk.end());
                break;
            }
            case 10: {  // a token inserted
                const std::string& token = tokens_[below(tokens_.size())];
                bytes.insert(bytes.begin() + below(size + 1), token.begin(), token.end());
                break;
            }
            default: {  // a token written over what was there
                const std::string& token = tokens_[below(tokens_.size())];
                const std::size_t at = below(size + 1);
                for (std::size_t k = 0; k < token.size(); ++k) {
                    if (at + k < bytes.size())
                        bytes[at + k] = static_cast<unsigned char>(token[k]);
                    else
                        bytes.push_back(static_cast<unsigned char>(token[k]));
                }
                break;
            }
        }
    }

    std::mt19937 random_;  // fully specified by the standard: the same variants everywhere
    std::vector<std::string> tokens_;
};

}  // namespace testsupport
