// A table of fixed length placed in an arena: indexed from 0, with the same
// index checks as the process-wide tables in the checked builds.
#pragma once
#include <cstddef>
#include <cstdint>

#include "dd/Arena.h"
#include "model/Table.h"

namespace ft::dd {

template <class T>
struct ArenaTab {
    T* v = nullptr;
    int32_t n = 0;
    // Takes n entries from the arena; false (and no table) when it has no room.
    bool place(Arena& a, int32_t count) {
        v = static_cast<T*>(a.take(sizeof(T) * size_t(count)));
        n = v != nullptr ? count : 0;
        return v != nullptr;
    }
    T& operator()(int i FT_TABLE_LOC) {
        FT_TABLE_CHECK(i, 0, n - 1);
        return v[i];
    }
    const T& operator()(int i FT_TABLE_LOC) const {
        FT_TABLE_CHECK(i, 0, n - 1);
        return v[i];
    }
    int32_t size() const { return n; }
};

}  // namespace ft::dd
