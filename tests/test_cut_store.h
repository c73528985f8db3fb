// Cut set stores for tests and benchmarks: writing a list of cut sets into the
// process-wide store, and drawing distinct random cut sets sorted by order.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "model/Tables.h"

namespace qt {

using Cuts = std::vector<std::vector<int>>;

// Writes the cut sets contiguously from TREE(1) on, as a complete store holds them.
inline void setStore(const Cuts& cuts) {
    ft::NCUTSET = int16_t(cuts.size());
    int pos = 1;
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        ft::GATEPOS(1, int(k) + 1) = int16_t(pos);
        ft::GATEPOS(2, int(k) + 1) = int16_t(cuts[k].size());
        for (int code : cuts[k]) ft::TREE(pos++) = int16_t(code);
    }
    ft::NTREE = int16_t(pos);
}

// The first `count` triples {a < b < c} over events 1..64 in lexicographic
// order (2250 stay within the exact calculation's variable limit, 2251 do not).
inline Cuts triples(int count) {
    Cuts cuts;
    for (int a = 1; a <= 64; ++a)
        for (int b = a + 1; b <= 64; ++b)
            for (int c = b + 1; c <= 64; ++c) {
                if (int(cuts.size()) == count) return cuts;
                cuts.push_back({a, b, c});
            }
    return cuts;
}

// ncut distinct cut sets of order lo..hi over events 1..nev, codes ascending,
// sorted by order. `edit` may change each drawn set (after its codes are
// sorted, before it is checked against the others), e.g. to add a module.
template <class Edit>
Cuts randomCuts(std::mt19937& rng, int nev, int ncut, int lo, int hi, Edit edit) {
    Cuts cuts;
    while (int(cuts.size()) < ncut) {
        const int len = lo + int(rng() % unsigned(hi - lo + 1));
        std::vector<int> c;
        while (int(c.size()) < len) {
            const int e = 1 + int(rng() % unsigned(nev));
            if (std::find(c.begin(), c.end(), e) == c.end()) c.push_back(e);
        }
        std::sort(c.begin(), c.end());
        edit(c);
        if (std::find(cuts.begin(), cuts.end(), c) == cuts.end()) cuts.push_back(c);
    }
    std::stable_sort(cuts.begin(), cuts.end(),
                     [](const auto& a, const auto& b) { return a.size() < b.size(); });
    return cuts;
}

inline Cuts randomCuts(std::mt19937& rng, int nev, int ncut, int lo, int hi) {
    return randomCuts(rng, nev, ncut, lo, hi, [](std::vector<int>&) {});
}

// An event value of the kind drawn (0: anything, 1: rare, 2: small), 0 or
// 1 one time in twenty each.
inline double drawValue(std::mt19937& rng, int kind) {
    const unsigned r = rng() % 20;
    if (r == 0) return 0.0;
    if (r == 1) return 1.0;
    if (kind == 0) return std::uniform_real_distribution<double>(0.001, 0.999)(rng);
    if (kind == 1) return std::exp(std::uniform_real_distribution<double>(-25.0, -2.0)(rng));
    return std::uniform_real_distribution<double>(0.0, 0.05)(rng);
}

// A minimal store without structure over events 1..64: ncut cut sets drawn
// from rng (each a length from lengthOf, then distinct random events; a set
// inside or around one already drawn is drawn again), listed by order from
// lo to hi.
template <class Length>
Cuts minimalStore(std::mt19937& rng, int ncut, int lo, int hi, Length lengthOf) {
    std::vector<uint64_t> sets;
    while (int(sets.size()) < ncut) {
        const int len = lengthOf();
        uint64_t m = 0;
        while (__builtin_popcountll(m) < len) m |= uint64_t(1) << (rng() % 64);
        bool keep = true;
        for (uint64_t c : sets)
            if ((c & m) == c || (c & m) == m) keep = false;
        if (keep) sets.push_back(m);
    }
    Cuts cuts;
    for (int len = lo; len <= hi; ++len)
        for (uint64_t m : sets) {
            if (__builtin_popcountll(m) != len) continue;
            std::vector<int> c;
            for (int e = 0; e < 64; ++e)
                if ((m >> e) & 1u) c.push_back(e + 1);
            cuts.push_back(c);
        }
    return cuts;
}

// 150..300 cut sets of 2..5 events, drawn from the seed: the hard case of
// the exact calculation.
inline Cuts hardStore(unsigned seed) {
    std::mt19937 rng(seed);
    const int ncut = 150 + int(rng() % 151);
    return minimalStore(rng, ncut, 2, 5, [&] { return 2 + int(rng() % 4); });
}

}  // namespace qt
