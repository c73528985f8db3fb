// Trees for the capacity-free engine shared by the tests and the benchmarks:
// a seeded generator of large ones (alternating AND/OR levels of 2 to 4
// inputs over a number of events, with shared events and gates), and a
// small one worked by hand; and the minimal true points of a truth table,
// which the brute-force checks of cut sets compare with.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ftwhole/ftwhole.h"

namespace wt {

// Generated trees: alternating AND/OR levels of 2 to 4 inputs, each input a
// node of the level below or, now and then, any event or lower gate (shared).
inline ftw::Model generatedTree(int events, std::uint32_t seed) {
  ftw::Model m;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> lp(std::log(1e-2), std::log(2e-1));
  std::vector<ftw::Ref> all, level;
  for (int i = 0; i < events; ++i) {
    std::string name = std::to_string(i);
    name.insert(0, 1, 'e');
    level.push_back(m.addBasic(name, std::exp(lp(rng))));
    all.push_back(level.back());
  }
  int depth = 0, gates = 0;
  while (level.size() > 1) {
    bool isAnd = depth % 2 == 0;
    std::vector<ftw::Ref> next;
    std::size_t i = 0;
    std::shuffle(level.begin(), level.end(), rng);
    while (i < level.size()) {
      std::size_t n = 2 + rng() % 3;
      std::vector<ftw::Ref> in;
      for (std::size_t k = 0; k < n && i < level.size(); ++k) in.push_back(level[i++]);
      if (rng() % 2 == 0) in.push_back(all[rng() % all.size()]);
      if (in.size() < 2) in.push_back(all[rng() % all.size()]);
      std::string name = std::to_string(gates++);
      name.insert(0, 1, 'g');
      ftw::Ref g = m.gate(name);
      m.define(g, isAnd ? ftw::Op::And : ftw::Op::Or, in);
      next.push_back(g);
      all.push_back(g);
    }
    level = next;
    ++depth;
  }
  m.setTop(level[0]);
  return m;
}

// (a or b) and (c or d): P = (1 - 0.9 x 0.8)(1 - 0.7 x 0.6) = 0.28 x 0.58,
// four sets of two.
inline ftw::Model twoOrs() {
  ftw::Model m;
  auto g1 = m.gate("g1"), g2 = m.gate("g2"), top = m.gate("top");
  m.define(g1, ftw::Op::Or, {m.addBasic("a", .1), m.addBasic("b", .2)});
  m.define(g2, ftw::Op::Or, {m.addBasic("c", .3), m.addBasic("d", .4)});
  m.define(top, ftw::Op::And, {g1, g2});
  m.setTop(top);
  return m;
}

// The minimal true points of a monotone function given by its truth table
// over `events` variables (bit e of an index is variable e): the true
// assignments from which no single true variable can be taken.
inline std::vector<std::uint32_t> minimalTruePoints(const std::vector<char>& table, int events) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t x = 0; x < table.size(); ++x) {
    if (!table[x]) continue;
    bool minimal = true;
    for (int e = 0; e < events && minimal; ++e)
      if (((x >> e) & 1u) && table[x & ~(1u << e)]) minimal = false;
    if (minimal) out.push_back(x);
  }
  return out;
}

}  // namespace wt
