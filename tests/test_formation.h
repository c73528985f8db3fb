// Fixture of the formation tests: drawings written as gate definitions,
// and the formed records shown as text with the host's names.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestHost.h"
#include "bridges/Bridges.h"
#include "bridges/Logerror.h"
#include "formation/Formbib.h"
#include "model/Pagelib.h"
#include "model/Tables.h"
#include "test_fixture.h"

namespace fx {

using namespace ft;

// A gate of a drawing: "OR", "AND", "2/3" (k-out-of-n) or "K<kind>" (any kind).
struct GateDef {
    std::string name;
    std::string type;
    std::vector<std::string> inputs;  // gate names of this page, else events
};

struct Formation : th::Fresh {

    // Draws the gates on page `id`: the gate symbols first in definition order,
    // then the input symbols in input order. An input naming a gate of the same
    // page connects that gate; ">P2" is a connector to page P2; "~X" a comment
    // box above input X ("~" alone: a box without input); "!X" a symbol of
    // kind 7; any other name an event, of kind 4 (house) when it starts with
    // "H", else 3. A page with a top name gets a head connector above it.
    th::Page& draw(const std::string& id, const std::vector<GateDef>& gates,
                   const std::string& top = "", char topKind = 'G') {
        th::Page& p = th::host().addPage(id, top, topKind);
        std::map<std::string, int16_t> slot;
        for (const GateDef& g : gates) {
            int16_t kind = 1, k = 0;
            if (g.type == "AND") kind = 2;
            else if (g.type[0] == 'K') kind = int16_t(std::stoi(g.type.substr(1)));
            else if (g.type.find('/') != std::string::npos) k = int16_t(std::stoi(g.type));
            p.add(int16_t(p.syms.size() + 1), kind, g.name, 0, k);
            slot[g.name] = int16_t(p.syms.size());
        }
        for (const GateDef& g : gates)
            for (const std::string& in : g.inputs) input(p, slot, in, slot[g.name]);
        auto t = slot.find(top);
        if (t != slot.end()) {
            p.add(int16_t(p.syms.size() + 1), 8, "");
            p.syms[t->second - 1].output = int16_t(p.syms.size());
        }
        return p;
    }
    static void input(th::Page& p, std::map<std::string, int16_t>& slot, const std::string& in,
                      int16_t out) {
        auto num = [&p] { return int16_t(p.syms.size() + 1); };
        auto it = slot.find(in);
        if (it != slot.end()) p.syms[it->second - 1].output = out;
        else if (in[0] == '>') p.add(num(), 8, in.substr(1), out);
        else if (in[0] == '!') p.add(num(), 7, in.substr(1), out);
        else if (in[0] == '~') {
            p.add(num(), 6, "", out);
            int16_t box = int16_t(p.syms.size());
            if (in.size() > 1) input(p, slot, in.substr(1), box);
        } else p.add(num(), in[0] == 'H' ? 4 : 3, in, out);
    }

    // Page list read and tree formed; the formation status.
    int16_t form() {
        BASEOPEN();
        int16_t st = -1;
        FORMTR(st);
        return st;
    }

    static std::string gateName(int g) {
        int16_t nr = NAMEL1(g);
        if (nr < 0) return "@" + std::to_string(-nr);
        return th::host().nameOf(nr);
    }
    static std::string eventName(int e) { return th::host().nameOf(NAMEL2(e)); }

    // One record: "AND(G2,G3;A,B)", gate inputs before the semicolon; "-" when
    // the gate has no record, "*" appended when it is marked.
    static std::string show(int g) {
        int p = GATEPOS(1, g);
        if (p <= 0) return "-";
        std::ostringstream o;
        o << (TREE(p + 1) == 1 ? "AND" : "OR") << '(';
        int ng = TREE(p + 2), ne = TREE(p + 3);
        for (int i = 0; i < ng; ++i) o << (i ? "," : "") << gateName(TREE(p + 4 + i));
        o << ';';
        for (int i = 0; i < ne; ++i) o << (i ? "," : "") << eventName(TREE(p + 4 + ng + i));
        o << ')';
        if (GATEPOS(2, g) != 0) o << '*';
        return o.str();
    }
    // Every gate in number order: "TOP=OR(;A,B) G2=AND(;C,D)".
    static std::string tree() {
        std::string s;
        for (int g = 1; g <= NGATE; ++g) s += (g > 1 ? " " : "") + gateName(g) + "=" + show(g);
        return s;
    }
    // The gate number of a host name (0 when it is no gate).
    static int gateOf(const std::string& name) {
        for (int g = 1; g <= NGATE; ++g)
            if (NAMEL1(g) > 0 && th::host().nameOf(NAMEL1(g)) == name) return g;
        return 0;
    }
    static std::vector<std::string> messages() { return th::host().messages(); }
};

inline const std::string E8 = "Error: MEMORY OVERFLOW, REDUCE THE FAULT TREE BEFORE PROCEEDING!";

}  // namespace fx
