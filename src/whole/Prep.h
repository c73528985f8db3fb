// Preprocessing of a whole-tree model before any diagram: house events and
// constants propagated, every connective rewritten over AND/OR/at-least with
// negated inputs, gates coalesced (AND of AND, OR of OR), independent modules
// found by the linear-time algorithm of Dutuit-Rauzy 1996, and a static
// variable order, depth-first from the top with modules kept together
// (after Niemelä and Reay-Andrews on preprocessing).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ftwhole/ftwhole.h"

namespace ftw::detail {

// A literal: (node << 1) | negated. Nodes below nEvents are basic events,
// node nEvents + g is gate g. Two values stand for the constants.
using Lit = std::uint32_t;
constexpr Lit kTrue = 0xFFFFFFFEu;
constexpr Lit kFalse = 0xFFFFFFFFu;
inline bool isConst(Lit l) { return l >= kTrue; }
inline Lit negate(Lit l) { return isConst(l) ? (l ^ 1u) : (l ^ 1u); }

enum class GType : std::uint8_t { And, Or, AtLeast };

struct PGate {
  GType type = GType::And;
  int k = 0;  // AtLeast only
  std::vector<Lit> in;
};

struct Prepared {
  std::uint32_t nEvents = 0;
  std::vector<PGate> gates;
  Lit top = kFalse;           // literal of the top event, or a constant
  bool coherent = true;       // no negated input anywhere under the top
  std::vector<bool> module;   // per gate: an independent module
  // Levels (variable order, 0 first): events in depth-first order from the
  // top, each module gate just before its own events. kNoLevel: not used.
  std::vector<std::uint32_t> eventLevel, gateLevel;
  std::uint32_t levels = 0;
  std::vector<std::uint32_t> levelEvent;  // event at a level (UINT32_MAX for a module)
  std::size_t usedEvents = 0;

  std::uint32_t node(Lit l) const { return l >> 1; }
  bool isEvent(Lit l) const { return (l >> 1) < nEvents; }
  std::uint32_t gateOf(Lit l) const { return (l >> 1) - nEvents; }
  Lit gateLit(std::uint32_t g) const { return (nEvents + g) << 1; }
};

constexpr std::uint32_t kNoLevel = UINT32_MAX;

// Validates and preprocesses; InvalidModel with a message when it cannot.
Status prepare(const Model& model, bool findModules, Prepared& out, std::string& message);

}  // namespace ftw::detail
