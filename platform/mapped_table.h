// An allocator for large tables of plain values (no pointers inside) that keeps them in pages of
// their own, taken from the system rather than from the heap: a symbol table of the core library
// runs to tens of megabytes, is freed whole, and holds nothing a leak check would have to follow,
// so a process's leak check at its end need not scan it.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <limits>
#include <new>

template <typename T>
struct mapped_table_allocator {
    using value_type = T;

    mapped_table_allocator() noexcept = default;
    template <typename U>
    mapped_table_allocator(const mapped_table_allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T) - 4096)
            throw std::bad_array_new_length();
        void* pages =
            mmap(nullptr, bytes_of(n), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(pages);
    }
    void deallocate(T* table, std::size_t n) noexcept { munmap(table, bytes_of(n)); }

    template <typename U>
    bool operator==(const mapped_table_allocator<U>&) const noexcept {
        return true;
    }

private:
    static std::size_t bytes_of(std::size_t n) {
        constexpr std::size_t page = 4096;
        return (n * sizeof(T) + page - 1) / page * page;
    }
};
