// Monte Carlo propagation of the lognormal error factors of the failure data
// to the top event unavailability at one time point (UNCERTAINTY, FIND10, SQRT2).
#pragma once
#include <cstdint>

#include "model/Table.h"

namespace ft {

constexpr int NRANK = 10;    // entries of each ranking list
constexpr int NSAMPLE = 20;  // entries of the sample list
constexpr int NLEVEL = 13;   // percentile levels
constexpr int PCTMIN = 51;   // samples needed for the percentiles

// Kinds of a sample-list entry.
constexpr int16_t SAMPD = 1;      // sample d
constexpr int16_t SAMPDL = 2;     // sample d and lambda
constexpr int16_t SAMPL = 3;      // sample lambda
constexpr int16_t SAMPEMPTY = 4;  // empty entry

// A ranking list: event numbers with their scores, in decreasing score order;
// score 0 (event 0) marks an empty entry.
struct RankList {
    Tab<int16_t, NRANK> event;
    Tab<float, NRANK> score;
};

// Ranking lists of the last FIND10 (by d and by lambda).
extern RankList LISTQ;
extern RankList LISTL;
// Sample list: event and kind of each entry, and the saved point values.
extern Tab<int16_t, NSAMPLE> SAMPEV;
extern Tab<int16_t, NSAMPLE> SAMPKIND;
extern Tab<float, NSAMPLE> SAVEDPAR;
extern Tab<float, NSAMPLE> SAVELAMB;
// The percentile levels 0.01 ... 0.99.
extern const Tab<float, NLEVEL> PLEVEL;

// Square root of x; 0 after the status text "Negative argument in SQRT" when x < 0.
double SQRT2(const double& x);

// Ranks the basic events at time t by Vesely-Fussell numerator times error
// factor: the ten highest scores of the d error factors into listq, of the
// lambda error factors into listl. Runs PREPQI(t) and FINDMOD.
void FIND10(const float& t, RankList& listq, RankList& listl);

// n lognormal samples of the top event unavailability at t from the generator
// started at seed. levels, values (13 each) and samples (n) point at element 1.
// status 0; 1 no error factor above 1; 2 exact mode and the exact calculation
// could not be prepared or run; 3 exact mode and Qo(t) <= 0; 4 cancelled;
// 5 no spread in the samples (also n < 2). The statistics are written only
// with status 0; the failure data are the caller's again on every return.
void UNCERTAINTY(const float& t, const int16_t& n, const int16_t& seed, float& mean,
                 float& variance, float& sd, float& min, float& max, float* levels,
                 float* values, float* samples, int16_t& status);

}  // namespace ft
