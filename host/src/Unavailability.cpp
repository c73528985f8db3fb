// Event unavailability from a failure record: the record's parameters as the
// engine's data transfer derives them, then the engine's time model.
#include "fthost/Unavailability.h"

#include <cmath>

namespace fth {

void failureParameters(const Failure& f, float& d, float& lambda) {
    d = 0;
    lambda = 0;
    switch (f.type) {
    case MHouse: d = f.houseState() ? 1.0f : 0.0f; break;
    case MFrequency: d = 1.0e-15f; lambda = f.freq; break;
    case MProbability: d = f.q; break;
    case MTested:
        if (f.test > 0) {
            float x = f.lambda * f.test;
            d = 0.5f * x * (1.0f - x / 3.0f) * (1.0f + 2.0f * f.tau / f.test);
        }
        break;
    case MRepairable: d = f.tau; lambda = f.lambda; break;
    case MNonRepairable: lambda = f.lambda; break;
    default: break;
    }
}

double eventUnavailability(const Failure& f, double t) {
    float d = 0, lambda = 0;
    failureParameters(f, d, lambda);
    if (lambda == 0) return d;
    double l = lambda, tau = d;
    if (tau == 0) {
        double x = l * t;
        return x < 80 ? 1 - std::exp(-x) : 1.0;
    }
    double x = (1 / tau + l) * t, c = l * tau / (l * tau + 1);
    return x < 80 ? c * (1 - std::exp(-x)) : c;
}

}  // namespace fth
