// Views of arrays counted from 1, as the by-address routines of the older libraries index them:
// view[1] is the first element. Every such routine reads its arrays through this view instead of
// moving the array's address back by one element, so the address before an array is never formed.
// With a known element count each index is checked by an assert; without one only index >= 1 is.
#pragma once

#include <cassert>
#include <cstdint>

template <typename T>
class one_based {
public:
    // An array of unknown length: only indexes from 1 are checked.
    constexpr explicit one_based(T* first) noexcept : first_(first) {}
    // An array of count elements: indexes 1 to count.
    constexpr one_based(T* first, std::int64_t count) noexcept : first_(first), count_(count) {}

    constexpr T& operator[](std::int64_t index) const noexcept {
        assert(index >= 1 && (count_ < 0 || index <= count_) &&
               "index counts from 1 inside the array");
        return first_[index - 1];
    }
    // The address of element index, for routines that hand a part of the array on.
    constexpr T* at(std::int64_t index) const noexcept { return &(*this)[index]; }
    constexpr T* data() const noexcept { return first_; }
    constexpr std::int64_t size() const noexcept { return count_; }  // -1 when not known

private:
    T* first_;
    std::int64_t count_ = -1;
};
