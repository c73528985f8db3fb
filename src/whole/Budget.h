// The memory budget of an analysis, the progress/cancel poll and the vectors
// whose growth is charged to the budget: what every diagram of the
// whole-tree engine counts against, whichever node store it lives in.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "ftwhole/ftwhole.h"

namespace ftw::detail {

struct BudgetError {};
struct CancelError {};
struct NodeLimit {};  // a diagram grew past the node limit set on it

// Bytes in use by the diagrams against the caller's budget.
class Budget {
 public:
  explicit Budget(std::uint64_t limit) : limit_(limit) {}
  void charge(std::int64_t bytes) {
    if (!tryCharge(bytes)) throw BudgetError{};
  }
  // As charge(), but false instead of the throw (nothing charged then).
  bool tryCharge(std::int64_t bytes) {
    if (bytes > 0 && used_ + std::uint64_t(bytes) > limit_) return false;
    used_ = std::uint64_t(std::int64_t(used_) + bytes);
    if (used_ > peak_) peak_ = used_;
    return true;
  }
  std::uint64_t used() const { return used_; }
  std::uint64_t peak() const { return peak_; }
  std::uint64_t limit() const { return limit_; }

 private:
  std::uint64_t limit_, used_ = 0, peak_ = 0;
};

// Calls the progress callback about every 10 ms of work; a false answer
// throws CancelError, which the analysis turns into Status::Cancelled.
class Poller {
 public:
  explicit Poller(const std::function<bool(const Progress&)>* cb) : cb_(cb) {}
  Progress state;
  void tick() {
    if ((++n_ & 1023) != 0) return;
    if (tickLimit_ && n_ > tickLimit_) throw NodeLimit{};
    if (!due()) throw CancelError{};
  }
  // Beyond this many ticks (counted from the start) tick() throws NodeLimit:
  // a bound on the work of a step (0: none).
  void setTickLimit(std::uint64_t n) { tickLimit_ = n; }
  bool overTickLimit() const { return tickLimit_ && n_ > tickLimit_; }
  // The callback when 10 ms have passed since it last ran; false when it
  // answered to stop. For work that counts its own steps (the diagram core
  // polls every few thousand of them) and cannot let a throw through.
  bool due() {
    if (!cb_ || !*cb_) return true;
    auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(10)) return true;
    last_ = now;
    return (*cb_)(state);
  }
  // Ticks so far: a measure of the work done, whatever the clock.
  std::uint64_t ticks() const { return n_; }
  void report(const char* phase, std::uint64_t done, std::uint64_t total) {
    state.phase = phase;
    state.done = done;
    state.total = total;
    if (cb_ && *cb_ && !(*cb_)(state)) throw CancelError{};
  }

 private:
  const std::function<bool(const Progress&)>* cb_;
  std::uint64_t n_ = 0, tickLimit_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

// A vector whose growth is charged to the budget.
template <class T>
class BudgetVector {
 public:
  explicit BudgetVector(Budget& b) : b_(&b) {}
  ~BudgetVector() { b_->charge(-std::int64_t(v_.capacity() * sizeof(T))); }
  BudgetVector(const BudgetVector&) = delete;
  BudgetVector& operator=(const BudgetVector&) = delete;
  void reserve(std::size_t n) {
    if (n <= v_.capacity()) return;
    b_->charge(std::int64_t((n - v_.capacity()) * sizeof(T)));
    std::size_t old = v_.capacity();
    try {
      v_.reserve(n);
    } catch (...) {
      b_->charge(-std::int64_t((n - old) * sizeof(T)));
      throw BudgetError{};
    }
  }
  void push_back(const T& x) {
    if (v_.size() == v_.capacity()) reserve(v_.capacity() < 1024 ? 1024 : v_.capacity() * 2);
    v_.push_back(x);
  }
  void assign(std::size_t n, const T& x) {
    reserve(n);
    v_.assign(n, x);
  }
  void resize(std::size_t n, const T& x) {
    reserve(n);
    v_.resize(n, x);
  }
  T& operator[](std::size_t i) { return v_[i]; }
  const T& operator[](std::size_t i) const { return v_[i]; }
  std::size_t size() const { return v_.size(); }
  void clear() { v_.clear(); }
  T* data() { return v_.data(); }
  const std::vector<T>& raw() const { return v_; }

 private:
  Budget* b_;
  std::vector<T> v_;
};

}  // namespace ftw::detail
