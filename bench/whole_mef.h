// A small reader of the Open-PSA MEF fault trees used by the whole-tree
// benchmarks: gates over and/or/atleast/not/xor/nand/nor and nested
// formulas, basic events with a float probability, house events; the top
// is the gate no other gate names.
#pragma once

#include <pugixml.hpp>

#include <set>
#include <stdexcept>
#include <string>

#include "ftwhole/ftwhole.h"

namespace benchmef {

// Turns one formula element into a reference, recursing into nested ones. Each operator becomes a
// gate of its own, and named gathers the gate names met, from which read() later tells the top.
inline ftw::Ref formula(ftw::Model& m, pugi::xml_node f, int& anon, std::set<std::string>& named) {
  std::string tag = f.name();
  if (tag == "gate") {
    named.insert(f.attribute("name").value());
    return m.gate(f.attribute("name").value());
  }
  if (tag == "basic-event") {
    // read() adds the defined events beforehand, so they are found here with their probability;
    // one without a definition is added at 0.
    ftw::Ref r = m.find(f.attribute("name").value());
    return r.kind == ftw::Ref::Kind::Basic ? r : m.addBasic(f.attribute("name").value(), 0.0);
  }
  if (tag == "house-event") {
    ftw::Ref r = m.find(f.attribute("name").value());
    return r.kind == ftw::Ref::Kind::House ? r : m.addHouse(f.attribute("name").value(), false);
  }
  if (tag == "constant") return ftw::Model::constant(std::string(f.attribute("value").value()) == "true");
  ftw::Op op;
  if (tag == "and") op = ftw::Op::And;
  else if (tag == "or") op = ftw::Op::Or;
  else if (tag == "atleast") op = ftw::Op::AtLeast;
  else if (tag == "not") op = ftw::Op::Not;
  else if (tag == "xor") op = ftw::Op::Xor;
  else if (tag == "nand") op = ftw::Op::Nand;
  else if (tag == "nor") op = ftw::Op::Nor;
  else if (tag == "iff") op = ftw::Op::Iff;
  else if (tag == "imply") op = ftw::Op::Imply;
  else throw std::runtime_error("unsupported formula " + tag);
  std::vector<ftw::Ref> in;
  for (pugi::xml_node c : f.children())
    if (c.type() == pugi::node_element) in.push_back(formula(m, c, anon, named));
  // Inputs are built first, so inner gates get the lower numbers: and(or(a, b), c) makes the or
  // __anon0 and the and __anon1.
  ftw::Ref g = m.gate("__anon" + std::to_string(anon++));
  named.insert(m.gateName(g.index));
  m.define(g, op, in, f.attribute("min").as_int());
  return g;
}

// Events go in before the gates, so that formula() finds them instead of adding them with
// probability 0 or as false.
inline ftw::Model read(const std::string& file) {
  pugi::xml_document doc;
  if (!doc.load_file(file.c_str())) throw std::runtime_error("cannot read " + file);
  ftw::Model m;
  int anon = 0;
  std::set<std::string> named;
  std::vector<std::string> defined;
  pugi::xml_node root = doc.child("opsa-mef");
  for (pugi::xpath_node x : root.select_nodes("//define-basic-event"))
    m.addBasic(x.node().attribute("name").value(), x.node().child("float").attribute("value").as_double());
  for (pugi::xpath_node x : root.select_nodes("//define-house-event"))
    m.addHouse(x.node().attribute("name").value(),
               std::string(x.node().child("constant").attribute("value").value()) == "true");
  for (pugi::xpath_node x : root.select_nodes("//define-gate")) {
    pugi::xml_node g = x.node();
    std::string name = g.attribute("name").value();
    defined.push_back(name);
    // Text and comments before the formula are passed over. A gate without a formula hands
    // formula() an empty node, whose empty name makes it throw.
    pugi::xml_node f = g.first_child();
    while (f && f.type() != pugi::node_element) f = f.next_sibling();
    ftw::Ref body = formula(m, f, anon, named);
    ftw::Ref self = m.gate(name);
    // The named gate wraps its formula: g defined as and(a, b) becomes __anon0 = and(a, b) and g =
    // Null(__anon0).
    m.define(self, ftw::Op::Null, {body});
  }
  // Takes the first gate in file order that no formula names; where each one is named, as in a
  // cycle, no top is set.
  for (const std::string& d : defined)
    if (!named.count(d)) {
      m.setTop(m.gate(d));
      break;
    }
  return m;
}

}  // namespace benchmef
