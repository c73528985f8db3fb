// Fixed-capacity tables indexed from 1 (or 0), as the analysis routines use them.
// Indexes are checked when FTENGINE_CHECKED is defined; a bad index aborts with file and line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace ft {

#ifdef FTENGINE_CHECKED
[[noreturn]] inline void tableIndexFault(const char* file, int line, long idx, long lo, long hi) {
    std::fprintf(stderr, "%s:%d: table index %ld outside %ld..%ld\n", file, line, idx, lo, hi);
    std::abort();
}
// The caller's file and line arrive as default arguments.
#define FT_TABLE_LOC , const char* atFile = __builtin_FILE(), int atLine = __builtin_LINE()
#define FT_TABLE_CHECK(i, lo, hi) \
    do { if ((i) < (lo) || (i) > (hi)) tableIndexFault(atFile, atLine, (i), (lo), (hi)); } while (0)
#else
#define FT_TABLE_LOC
#define FT_TABLE_CHECK(i, lo, hi) do { } while (0)
#endif

// N records of R adjacent fields; TAB(i) for R = 1, TAB(r, i) otherwise.
template <class T, int N, int R = 1>
struct Tab {
    T v[N][R];
    T& operator()(int i FT_TABLE_LOC) {
        static_assert(R == 1, "use TAB(r, i) for records");
        FT_TABLE_CHECK(i, 1, N);
        return v[i - 1][0];
    }
    const T& operator()(int i FT_TABLE_LOC) const {
        static_assert(R == 1, "use TAB(r, i) for records");
        FT_TABLE_CHECK(i, 1, N);
        return v[i - 1][0];
    }
    T& operator()(int r, int i FT_TABLE_LOC) {
        FT_TABLE_CHECK(r, 1, R);
        FT_TABLE_CHECK(i, 1, N);
        return v[i - 1][r - 1];
    }
    const T& operator()(int r, int i FT_TABLE_LOC) const {
        FT_TABLE_CHECK(r, 1, R);
        FT_TABLE_CHECK(i, 1, N);
        return v[i - 1][r - 1];
    }
    T* data() { return &v[0][0]; }
    const T* data() const { return &v[0][0]; }
    static constexpr int size() { return N; }
    void fill(const T& x) {
        for (auto& rec : v)
            for (auto& f : rec) f = x;
    }
};

// N entries indexed from 0.
template <class T, int N>
struct Tab0 {
    T v[N];
    T& operator()(int i FT_TABLE_LOC) {
        FT_TABLE_CHECK(i, 0, N - 1);
        return v[i];
    }
    const T& operator()(int i FT_TABLE_LOC) const {
        FT_TABLE_CHECK(i, 0, N - 1);
        return v[i];
    }
    T* data() { return v; }
    static constexpr int size() { return N; }
    void fill(const T& x) {
        for (auto& f : v) f = x;
    }
};

}  // namespace ft
