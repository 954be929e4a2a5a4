#ifndef VANTREL_ANALYSIS_EFFECTIVESAMPLESIZE_H
#define VANTREL_ANALYSIS_EFFECTIVESAMPLESIZE_H

#include "common/definitions.h"

// Effective sample size of an MCMC trace by Geyer's (1992) initial monotone
// sequence estimator.
//
// For a trace x_0 .. x_{n-1} with mean m, the autocovariances are the biased
// ones, with divisor n:
//   gamma_t = (1/n) sum_{i=0}^{n-1-t} (x_i - m)(x_{i+t} - m),   t = 0 .. n-1.
// They are summed in adjacent pairs,
//   Gamma_k = gamma_{2k} + gamma_{2k+1},   k = 0 .. floor(n/2) - 1,
// the sequence is cut before its first pair Gamma_k <= 0 (initial positive
// sequence), and made monotone, Gamma'_0 = Gamma_0 and
// Gamma'_k = min(Gamma'_{k-1}, Gamma_k). The asymptotic variance of the mean
// times n is then
//   sigma^2 = -gamma_0 + 2 sum_k Gamma'_k,
// and
//   ESS = n gamma_0 / sigma^2.
// These are the gamma0, Gamma.dec and var.dec of Geyer's own R function
// mcmc::initseq, which the tests use as the reference.
//
// Two guards, where the estimate means nothing:
// - A constant trace (every value equal) has ESS 0: it carries no
//   information about the spread of the quantity, and a chain stuck at one
//   value must never satisfy a stopping rule on ESS.
// - The ESS is at most n log10(n). For very short traces (and nearly
//   alternating ones) sigma^2 can come out tiny, zero or negative
//   (n = 2 always gives 0 up to rounding), which would give an ESS far above
//   n or below 0; such estimates are replaced by the bound. Well-sampled
//   traces, even antithetic ones, stay far below it (ESS 1.5 n at lag-one
//   correlation -0.2 against 3 n for n = 1000).
//
// The autocovariances are computed directly, pair by pair, only up to the
// truncation: the cost is O(n L), L the truncation lag (about a few times the
// integrated autocorrelation time for a stationary trace).
class effectiveSampleSize {
public:
  effectiveSampleSize() = delete;

  struct estimate {
    double variance = 0.0;            // gamma_0 (divisor n)
    double asymptoticVariance = 0.0;  // sigma^2 = -gamma_0 + 2 sum Gamma'_k
    double ess = 0.0;                 // after the two guards above
  };

  // The estimator on one trace. An empty trace gives all zeros. A value that
  // is not finite stops the program.
  static estimate initialMonotone(const Vdouble& trace);

  // The ESS of one trace (initialMonotone(trace).ess).
  static double ofTrace(const Vdouble& trace);

  // The sum of the chains' ESS (chains of any lengths, estimated separately).
  static double summedOverChains(const VVdouble& chains);
};

#endif
