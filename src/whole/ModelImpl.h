// The model's own tables behind ftw::Model: named basic events, house
// events and gates as the caller built them, before any preprocessing.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "ftwhole/ftwhole.h"

namespace ftw {

struct Model::Impl {
  struct Gate {
    std::string name;
    int definitions = 0;
    Op op = Op::Null;
    std::vector<Ref> inputs;
    int min = 0, max = 0;
  };
  std::vector<std::string> basicNames;
  std::vector<double> probabilities;
  std::vector<std::string> houseNames;
  std::vector<bool> houseStates;
  std::vector<Gate> gates;
  std::unordered_map<std::string, std::uint32_t> basicIndex, houseIndex, gateIndex;
  Ref top;
};

}  // namespace ftw
