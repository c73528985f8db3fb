// The node store under the whole-tree ZBDDs: nodes (variable, high and low
// edge) in one growing array with a unique table (hash consing, Bryant 1986)
// and a lossy computed cache keyed by 128 bits of operands (a probability
// cut-off among them), every growth charged to the budget (whole/Budget.h).
// A stand-in shaped like the shared diagram core (src/dd), which the BDDs
// already run on.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "whole/Budget.h"

namespace ftw::detail {

struct Node {
  std::uint32_t var, hi, lo;
};

inline std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return h;
}

// Nodes and their unique table. Nodes below `reserved` are terminals and are
// never entered in the table.
class NodeStore {
 public:
  NodeStore(Budget& b, std::uint32_t terminals) : nodes_(b), table_(b), reserved_(terminals) {
    for (std::uint32_t i = 0; i < terminals; ++i) nodes_.push_back(Node{UINT32_MAX, 0, 0});
    table_.assign(1u << 12, 0);
  }
  const Node& operator[](std::uint32_t i) const { return nodes_[i]; }
  std::uint32_t size() const { return std::uint32_t(nodes_.size()); }
  std::uint64_t bytes() const { return nodes_.raw().capacity() * sizeof(Node) + table_.raw().capacity() * 4; }

  // The node (var, hi, lo), made when new; `fresh` tells which.
  std::uint32_t find(std::uint32_t var, std::uint32_t hi, std::uint32_t lo, bool& fresh) {
    std::size_t mask = table_.size() - 1;
    std::size_t h = mix((std::uint64_t(var) << 32) | hi, lo) & mask;
    for (;;) {
      std::uint32_t n = table_[h];
      if (n == 0) break;
      const Node& x = nodes_[n];
      if (x.var == var && x.hi == hi && x.lo == lo) {
        fresh = false;
        return n;
      }
      h = (h + 1) & mask;
    }
    if (nodes_.size() >= 0x7FFFFFF0u) throw BudgetError{};
    std::uint32_t n = std::uint32_t(nodes_.size());
    nodes_.push_back(Node{var, hi, lo});
    table_[h] = n;
    fresh = true;
    if (++count_ * 2 > table_.size()) grow();
    return n;
  }

 private:
  void grow() {
    std::size_t nsize = table_.size() * 2;
    BudgetVector<std::uint32_t>& t = table_;
    std::vector<std::uint32_t> old(t.raw());
    t.clear();
    t.assign(nsize, 0);
    std::size_t mask = nsize - 1;
    for (std::uint32_t n : old) {
      if (n == 0) continue;
      const Node& x = nodes_[n];
      std::size_t h = mix((std::uint64_t(x.var) << 32) | x.hi, x.lo) & mask;
      while (t[h] != 0) h = (h + 1) & mask;
      t[h] = n;
    }
  }
  BudgetVector<Node> nodes_;
  BudgetVector<std::uint32_t> table_;
  std::uint32_t reserved_;
  std::size_t count_ = 0;
};

// Lossy computed table: one entry per slot, keyed by an operation and up to
// 128 bits of operands.
class Cache {
 public:
  Cache(Budget& b, std::size_t slots) : e_(b) {
    std::size_t n = 1;
    while (n < slots) n <<= 1;
    e_.assign(n, Entry{0, 0, 0, UINT32_MAX});
    mask_ = n - 1;
  }
  bool get(std::uint32_t op, std::uint64_t a, std::uint64_t b, std::uint32_t& r) const {
    const Entry& x = e_[slot(op, a, b)];
    if (x.op == op && x.a == a && x.b == b) {
      r = x.r;
      return true;
    }
    return false;
  }
  void put(std::uint32_t op, std::uint64_t a, std::uint64_t b, std::uint32_t r) {
    e_[slot(op, a, b)] = Entry{a, b, r, op};
  }
  std::size_t slots() const { return mask_ + 1; }
  // A larger table, its entries dropped (the cache is lossy anyway).
  void grow(std::size_t slots) {
    if (slots <= mask_ + 1) return;
    e_.clear();
    e_.assign(slots, Entry{0, 0, 0, UINT32_MAX});
    mask_ = slots - 1;
  }
  // Keeps the table about as large as the node store, up to `cap` slots.
  void follow(std::size_t nodes, std::size_t cap) {
    std::size_t n = mask_ + 1;
    while (nodes > 2 * n && 2 * n <= cap) n *= 2;
    grow(n);
  }

 private:
  struct Entry {
    std::uint64_t a, b;
    std::uint32_t r, op;
  };
  std::size_t slot(std::uint32_t op, std::uint64_t a, std::uint64_t b) const {
    return mix(a ^ (std::uint64_t(op) << 58), b) & mask_;
  }
  BudgetVector<Entry> e_;
  std::size_t mask_;
};

inline std::uint64_t bitsOf(double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

}  // namespace ftw::detail
