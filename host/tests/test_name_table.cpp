// The host's name table against a plain map of the same rules: numbers in
// order of first use, blanks and control characters after a name ignored,
// the first of equal assigned names keeping its number, at most 32767
// numbers; random names of many lengths, lookups, assignments and clears.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fthost/Host.h"

namespace {

using fth::NameTable;

// The rules written out: a search of every name so far.
struct PlainTable {
    std::vector<std::string> names;
    static std::string trim(const std::string& s) {
        size_t n = s.size();
        while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= ' ') --n;
        return s.substr(0, n);
    }
    int16_t find(const std::string& name) const {
        const std::string key = trim(name);
        for (size_t i = 0; i < names.size() && i < 32767; ++i)
            if (names[i] == key) return int16_t(i + 1);
        return 0;
    }
    int16_t number(const std::string& name) {
        if (int16_t n = find(name)) return n;
        if (names.size() >= 32767) return 0;
        names.push_back(trim(name));
        return int16_t(names.size());
    }
};

std::string randomName(std::mt19937& rng, int pool) {
    // Names of 1 to 24 characters drawn from a pool, so that many repeat.
    const uint32_t id = rng() % uint32_t(pool);
    std::string s = "N" + std::to_string(id);
    s.resize(1 + id % 24, char('a' + id % 26));
    if (id % 7 == 0) s[s.size() / 2] = char(0xFE);  // bytes above 127 stay part of the name
    switch (rng() % 5) {
    case 0: s += "   "; break;
    case 1: s += '\t'; break;
    case 2: s += std::string(17 - std::min<size_t>(s.size(), 16), ' '); break;
    default: break;
    }
    return s;
}

TEST(NameTable, RandomUseNumbersAsThePlainRules) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        const int pool = 2 + int(rng() % (seed % 10 == 0 ? 40000 : 3000));
        NameTable t;
        PlainTable p;
        for (int step = 0; step < 3000; ++step) {
            const uint32_t what = rng() % 100;
            const std::string s = randomName(rng, pool);
            if (what < 60) {
                ASSERT_EQ(t.number(s), p.number(s)) << "seed " << seed << " step " << step;
            } else if (what < 97) {
                ASSERT_EQ(t.find(s), p.find(s)) << "seed " << seed << " step " << step;
            } else if (what < 99) {
                // Assigned names as given, repeats and blanks after them included.
                std::vector<std::string> names;
                const int n = int(rng() % 300);
                for (int i = 0; i < n; ++i) {
                    const std::string s2 = randomName(rng, pool);
                    names.push_back(rng() % 4 ? PlainTable::trim(s2) : s2);
                }
                t.assign(names);
                p.names = names;
            } else {
                t.clear();
                p.names.clear();
            }
            if (step % 100 == 0) {
                ASSERT_EQ(t.all(), p.names);
            }
        }
    }
}

TEST(NameTable, NumbersEndAt32767) {
    NameTable t;
    PlainTable p;
    for (int i = 0; i < 32767; ++i) ASSERT_EQ(t.number("E" + std::to_string(i)), i + 1);
    EXPECT_EQ(t.number("ONE-MORE"), 0);
    EXPECT_EQ(t.find("E32766 "), 32767);
    EXPECT_EQ(t.number("E5\t"), 6);
    // Assigned beyond the capacity: the names after it have no number.
    std::vector<std::string> names;
    for (int i = 0; i < 32770; ++i) names.push_back("A" + std::to_string(i));
    t.assign(names);
    p.names = names;
    for (const char* n : {"A0", "A32766", "A32767", "A32769", "B"}) EXPECT_EQ(t.find(n), p.find(n)) << n;
    EXPECT_EQ(t.number("B"), 0);
}

}  // namespace
