// Monte Carlo uncertainty analysis: ranking of the events by importance times
// error factor, lognormal sampling of the top ranked parameters, statistics.
#include "uncertainty/Ifuncert.h"

#include <cmath>
#include <cstring>

#include "bridges/Bridges.h"
#include "cutsets/MODLIB.h"
#include "importance/MEASLIB.h"
#include "model/Tables.h"
#include "quant/Erac.h"
#include "quant/IFSET.h"
#include "quant/Q0LIB.h"
#include "timedep/IFR0SIM.h"

namespace ft {

RankList LISTQ{};
RankList LISTL{};
Tab<int16_t, NSAMPLE> SAMPEV{};
Tab<int16_t, NSAMPLE> SAMPKIND{};
Tab<float, NSAMPLE> SAVEDPAR{};
Tab<float, NSAMPLE> SAVELAMB{};
const Tab<float, NLEVEL> PLEVEL{{{0.01f}, {0.05f}, {0.1f}, {0.2f}, {0.3f}, {0.4f}, {0.5f},
                                 {0.6f}, {0.7f}, {0.8f}, {0.9f}, {0.95f}, {0.99f}}};

namespace {

constexpr double Z95 = 1.645;      // standard normal 95th percentile: sigma = ln(EF) / Z95
constexpr int32_t SEEDRANGE = 16384;  // generator states 0..16383

// Working data of one analysis.
double ERACFACT = 1.0;  // exact value / minimal cut upper bound at the point values
double SAMPSUM = 0.0;   // running sum of the samples
float SAMPMIN = 1.0f;   // smallest sample
float SAMPMAX = 0.0f;   // largest sample
double SAMPSSQ = 0.0;   // sum of squared deviations from the mean

// Lognormal sigma of an error factor.
double SIGMA(float ef) { return std::log(double(ef)) / Z95; }

// Error factor taken as at least 1 (an absent or invalid factor is 1).
float EFAT1(float ef) { return ef > 1.0f ? ef : 1.0f; }

void EMPTYLIST(RankList& l) {
    l.event.fill(0);
    l.score.fill(0.0f);
}

// Inserts (i, s) when s beats the tenth score: below the last entry whose
// score is at least s, so equal scores keep the lower event number higher.
void RANKIN(RankList& l, int16_t i, float s) {
    if (!(s > l.score(NRANK))) return;
    int k = 0;
    while (k < NRANK && l.score(k + 1) >= s) ++k;
    for (int j = NRANK; j > k + 1; --j) {
        l.event(j) = l.event(j - 1);
        l.score(j) = l.score(j - 1);
    }
    l.event(k + 1) = i;
    l.score(k + 1) = s;
}

// Fills the sample list from the two ranking lists.
void MAKESAMPLELIST() {
    const int nb = NBASIC;
    for (int k = 1; k <= NRANK; ++k) {
        if (LISTQ.score(k) > 0.0f && k <= nb) {
            SAMPEV(k) = LISTQ.event(k);
            SAMPKIND(k) = SAMPD;
        } else {
            SAMPEV(k) = 0;
            SAMPKIND(k) = SAMPEMPTY;
        }
    }
    int next = NRANK + 1;
    for (int k = 1; k <= NRANK; ++k) {
        if (!(LISTL.score(k) > 0.0f) || k > nb) break;
        const int16_t e = LISTL.event(k);
        int found = 0;
        for (int j = 1; j <= NRANK && found == 0; ++j)
            if (SAMPKIND(j) == SAMPD && SAMPEV(j) == e) found = j;
        if (found != 0) {
            SAMPKIND(found) = SAMPDL;
        } else {
            SAMPEV(next) = e;
            SAMPKIND(next) = SAMPL;
            ++next;
        }
    }
    for (int j = next; j <= NSAMPLE; ++j) {
        SAMPEV(j) = 0;
        SAMPKIND(j) = SAMPEMPTY;
    }
}

bool SAMPLESD(int16_t kind) { return kind == SAMPD || kind == SAMPDL; }
bool SAMPLESL(int16_t kind) { return kind == SAMPDL || kind == SAMPL; }

// Saves the point values of the listed events and replaces each sampled
// parameter by the median of its distribution (the stored value is the mean).
void SETMEDIANS() {
    for (int j = 1; j <= NSAMPLE; ++j) {
        const int16_t kind = SAMPKIND(j);
        if (kind == SAMPEMPTY) continue;
        const int e = SAMPEV(j);
        SAVEDPAR(j) = DPAR(e);
        SAVELAMB(j) = LAMBDA(e);
        if (SAMPLESD(kind)) {
            const double s = SIGMA(EFACT(1, e));
            DPAR(e) = float(double(DPAR(e)) * std::exp(-0.5 * s * s));
        }
        if (SAMPLESL(kind)) {
            const double s = SIGMA(EFACT(2, e));
            LAMBDA(e) = float(double(LAMBDA(e)) * std::exp(-0.5 * s * s));
        }
    }
}

// Puts the saved point values back.
void RESTOREPAR() {
    for (int j = 1; j <= NSAMPLE; ++j) {
        if (SAMPKIND(j) == SAMPEMPTY) continue;
        const int e = SAMPEV(j);
        DPAR(e) = SAVEDPAR(j);
        LAMBDA(e) = SAVELAMB(j);
    }
}

// The exact-mode factor: the exact value over the minimal cut upper bound at
// the point values. status 0; 2 the exact calculation could not be prepared
// or did not finish; 3 the upper bound is 0; 4 cancelled during it.
void ERACFACTOR(const float& t, int16_t& status) {
    PCUTERAC(status);
    if (status != 0) {
        DebugText("Error during preperation for exact calculations.");
        status = 2;
        return;
    }
    PREPQI(t);
    const double mcub = Q0SYS();
    if (mcub <= 0.0) {
        DebugText("Qo(t) = 0.0, can not procced ...");
        status = 3;
        return;
    }
    PREP64QI();
    double qub = mcub;  // AVEN turns it into its own final upper bound
    const double value = AVEN(qub, double(EXACTTOL), status);
    if (status < 0) {
        DebugText("Avbrutt av bruker: ESC-key.");
        status = 4;
        return;
    }
    if (status != 0) {
        DebugText("Error during preperation for exact calculations.");
        status = 2;
        return;
    }
    ERACFACT = value / mcub;
    static const char prefix[] = "Upper bound approximation adjusted due to ERAC by a factor : ";
    char text[71];
    constexpr std::size_t plen = sizeof(prefix) - 1;
    static_assert(plen < sizeof(text));
    std::memcpy(text, prefix, plen);
    FormatReal(text + plen, sizeof(text) - plen, "%.3f", float(ERACFACT));
    SHOWSTATUS(text);
}

int NEAREST(double x) { return int(std::floor(x + 0.5)); }

}  // namespace

double SQRT2(const double& x) {
    if (x < 0.0) {
        SHOWSTATUS("Negative argument in SQRT");
        return 0.0;
    }
    return std::sqrt(x);
}

void FIND10(const float& t, RankList& listq, RankList& listl) {
    EMPTYLIST(listq);
    EMPTYLIST(listl);
    PREPQI(t);
    FINDMOD();
    const int nb = NBASIC;
    for (int16_t i = 1; i <= nb; ++i) {
        const float v = IVF(i);
        const float ed = EFAT1(EFACT(1, i));
        const float el = EFAT1(EFACT(2, i));
        RANKIN(listq, i, ed > 1.0f ? v * ed : 0.0f);
        RANKIN(listl, i, el > 1.0f ? v * el : 0.0f);
    }
}

void UNCERTAINTY(const float& t, const int16_t& n, const int16_t& seed, float& mean,
                 float& variance, float& sd, float& min, float& max, float* levels,
                 float* values, float* samples, int16_t& status) {
    status = 0;
    // The generator runs on the states 0..16383; a negative seed starts from
    // its residue, which gives the same sequence modulo 16384 and keeps every
    // uniform number in [0, 1).
    RANSEED = ((int32_t(seed) % SEEDRANGE) + SEEDRANGE) % SEEDRANGE;

    const int nb = NBASIC;
    bool uncertain = false;
    for (int i = 1; i <= nb && !uncertain; ++i)
        uncertain = EFACT(1, i) > 1.0f || EFACT(2, i) > 1.0f;
    if (!uncertain) {
        DebugText("Alle faktorer <= 1");
        status = 1;
        return;
    }

    ERACFACT = 1.0;
    if (EXACTMODE > 1) {
        ERACFACTOR(t, status);
        if (status != 0) return;
    }

    FIND10(t, LISTQ, LISTL);
    MAKESAMPLELIST();
    SETMEDIANS();

    // Sigmas of the sampled parameters, per entry.
    double sigd[NSAMPLE];
    double sigl[NSAMPLE];
    for (int k = 1; k <= NSAMPLE; ++k) {
        const int16_t kind = SAMPKIND(k);
        sigd[k - 1] = kind != SAMPEMPTY && SAMPLESD(kind) ? SIGMA(EFACT(1, SAMPEV(k))) : 0.0;
        sigl[k - 1] = kind != SAMPEMPTY && SAMPLESL(kind) ? SIGMA(EFACT(2, SAMPEV(k))) : 0.0;
    }

    const int ns = n;
    SAMPSUM = 0.0;
    const int16_t mode = 0;
    for (int j = 1; j <= ns; ++j) {
        int16_t poll = 0;
        POLLCANCEL(poll);
        if (poll != 0) {
            DebugText("Avbrutt av bruker: ESC-key.");
            RESTOREPAR();
            status = 4;
            return;
        }
        for (int k = 1; k <= NSAMPLE; ++k) {
            const int16_t kind = SAMPKIND(k);
            if (kind == SAMPEMPTY) continue;
            const int16_t e = SAMPEV(k);
            float lam = LAMBDA(e);
            float d = DPAR(e);
            if (SAMPLESL(kind)) lam = float(double(lam) * std::exp(sigl[k - 1] * double(RANGAU())));
            if (SAMPLESD(kind)) d = float(double(d) * std::exp(sigd[k - 1] * double(RANGAU())));
            double q = QIT(t, d, lam);
            if (q > 1.0) q = 1.0;
            QI(e) = q;
            const int16_t m = EVMOD(e);
            if (m > 0) QMOD(m) = EQ(m, QI, mode);
        }
        const float s = float(Q0SYS() * ERACFACT);
        samples[j - 1] = s;
        SAMPSUM += double(s);
        if ((j - 1) % 5 == 0) SHOWPROGRESS(int16_t(NEAREST(100.0 * j / ns)));
    }

    // Fewer than two samples have no spread to measure.
    double m = 0.0;
    SAMPMIN = 1.0f;
    SAMPMAX = 0.0f;
    SAMPSSQ = 0.0;
    if (ns >= 2) {
        m = SAMPSUM / ns;
        for (int j = 1; j <= ns; ++j) {
            const float s = samples[j - 1];
            if (s < SAMPMIN) SAMPMIN = s;
            if (s > SAMPMAX) SAMPMAX = s;
            const double dev = double(s) - m;
            SAMPSSQ += dev * dev;
        }
    }
    const double var = ns >= 2 ? SAMPSSQ / (ns - 1) : 0.0;
    if (!(SAMPMIN < SAMPMAX && var > 0.0)) {
        DebugText("Maximumum value = Minimumum value !");
        DebugText("Check the values for your error factors !");
        RESTOREPAR();
        status = 5;
        return;
    }
    sd = float(SQRT2(var));
    min = SAMPMIN;
    max = SAMPMAX;
    mean = float(m);
    variance = float(var);

    if (ns >= PCTMIN) {
        // Non-negative reals sort as their bit patterns.
        SortWords(reinterpret_cast<uint32_t*>(samples), ns);
        for (int k = 1; k <= NLEVEL; ++k) {
            int r = NEAREST(double(PLEVEL(k) * float(ns)));
            if (r < 1) r = 1;
            if (r > ns) r = ns;
            values[k - 1] = samples[r - 1];
            levels[k - 1] = PLEVEL(k);
        }
    } else {
        values[0] = -1.0f;
    }
    RESTOREPAR();
    status = 0;
}

}  // namespace ft
