// Simulation of top event histories (R0SIM), the process-wide random number
// generator RANSEED with its samplers, and the constant-event redraw EFUNC.
#pragma once
#include <cstddef>
#include <cstdint>

#include "model/Table.h"
#include "model/Tables.h"

namespace ft {

// State of the random number generator, 0..16383 in use. Each draw sets
// RANSEED = (16001 * RANSEED + 3441) mod 16384; the uniform number of the draw
// is RANSEED / 16384. A state outside 0..16383 (a negative or large seed) is
// taken modulo 16384 into that range by the draw, so seed s and s + 16384
// give the same sequence. Shared by the simulation and the uncertainty
// analysis; each sets it from its seed.
extern int32_t RANSEED;

// One draw: advances RANSEED and returns RANSEED * 6.103515625E-05.
float RANUNI();
// Exponential variate -mean * ln(u) of one draw; u = 0.1 / 16384 when the
// state after the draw is 0.
float RANEXP(const float& mean);
// 0 when p <= 0, 1 when p >= 1 (no draw); otherwise one draw, 1 when u < p.
int16_t RANBIN(const float& p);
// Approximately standard normal: (S / 16384 - 12.5) * 0.69082, S the sum of
// the next 25 states.
float RANGAU();

// The redraw the simulation gives EQ in mode 3: x = RANBIN(q) (0.0 or 1.0)
// for basic event i without failure rate (q = DPAR(i)); unchanged for an
// event with a failure rate.
void EFUNC(const int16_t& i, double& x);

// Work tables of one simulation, obtained by cR0Sim.
struct SimWork {
    Tab<double, IGATMX>* state;  // per basic event: 0 working, 1 failed
    float* next;                 // per basic event with a rate: next transition time
    float* firstTop;             // per history: time of the first top event
    int16_t* topCount;           // per history: number of top events
};

// Outputs of one simulation (the host's arguments 4 to 18).
struct SimOut {
    float* meanTop;   // mean number of top events; the running count meanwhile
    float* meanTopSe;
    float* freq;
    float* freqSe;
    float* avail;     // mean fraction of [0, T] without the top event
    float* availSe;
    float* present;   // probability that the top event is present at T
    float* presentSe;
    float* mttf;      // mean time to the first top event
    float* mttfSe;
    float* relTimes;  // 16 values: 0, T/15, ..., T
    float* reliability;  // 16 values
    int16_t* counts;     // 21 values: 0..20
    float* fractions;    // 21 values; the last one for 20 or more
    int16_t* noTop;      // histories without top event
};

// Simulates n histories over [0, T]. RANSEED starts from seed and seed
// receives the final state. status 0 done, 1 cancelled, 2 a cut set holds no
// time-dependent event (DYNCHECK), 3 fewer than 2 histories (nothing done).
void R0SIM(const float& T, const int16_t& n, int16_t& seed, const SimOut& out,
           const SimWork& work, int16_t& status);

// Allocator of the simulation's work tables (std::malloc; replaceable by
// tests to show the missing-table path).
extern void* (*SIMALLOC)(std::size_t bytes);

}  // namespace ft
