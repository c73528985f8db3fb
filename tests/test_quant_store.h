// Fixture helpers of the quantification tests: a cut set store, failure
// parameters and module trees written straight into the process-wide tables.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "TestHost.h"
#include "cutsets/MODLIB.h"
#include "cutsets/ifCutIO.h"
#include "model/Tables.h"
#include "quant/Erac.h"
#include "quant/IFSET.h"
#include "quant/Q0LIB.h"
#include "test_cut_store.h"
#include "test_fixture.h"

namespace qt {

struct Ev {
    float d;
    float lambda;
};

// Basic events 1..n with their down-time parameter and rate.
inline void setEvents(const std::vector<Ev>& evs) {
    ft::NBASIC = int16_t(evs.size());
    for (std::size_t i = 0; i < evs.size(); ++i) {
        ft::DPAR(int(i) + 1) = evs[i].d;
        ft::LAMBDA(int(i) + 1) = evs[i].lambda;
    }
}

// Constant-probability events (rate 0).
inline void setProbabilities(const std::vector<float>& qs) {
    std::vector<Ev> evs;
    for (float q : qs) evs.push_back(Ev{q, 0.0f});
    setEvents(evs);
}

// Module 1 = OR(e2, AND(e3, e4)) in nodes 1..5 of the pool; NEXTMOD and
// NEXTNODE are left to the caller.
inline void setModuleOrAnd() {
    ft::NODETYPE(1) = 0; ft::NODEDOWN(1) = 2; ft::NODENEXT(1) = 0;
    ft::NODETYPE(2) = 2; ft::NODEDOWN(2) = 2; ft::NODENEXT(2) = 3;
    ft::NODETYPE(3) = 1; ft::NODEDOWN(3) = 4; ft::NODENEXT(3) = 0;
    ft::NODETYPE(4) = 2; ft::NODEDOWN(4) = 3; ft::NODENEXT(4) = 5;
    ft::NODETYPE(5) = 2; ft::NODEDOWN(5) = 4; ft::NODENEXT(5) = 0;
    ft::MODHEAD(1) = 1;
}

// Every quantification test starts from loaded, empty tables, the default
// options and the test host installed.
class QuantTest : public th::Fresh {
protected:
    void SetUp() override {
        Fresh::SetUp();
        ft::NEXTMOD = 1;
        ft::SETEXACT(0, 0.0f);
        ft::ERACLIMITS = ft::ExactLimits{};
        ft::BDDDROP();  // no diagram kept from an earlier test
        ft::QI.fill(0.0);
        ft::QMOD.fill(0.0);
        ft::FMOD.fill(0.0);
    }
};

}  // namespace qt
