#ifndef VANTREL_ANALYSIS_SCALEREDUCTION_H
#define VANTREL_ANALYSIS_SCALEREDUCTION_H

#include "common/definitions.h"

// Potential scale reduction factor (Gelman and Rubin 1992) of one quantity
// over m >= 2 chains of n >= 2 samples each: the point estimate with the
// degrees-of-freedom correction, as R's coda::gelman.diag computes its
// "Point est." column (with autoburnin = FALSE: every sample counts).
//
// With s2_j and xbar_j the sample variance (divisor n - 1) and the mean of
// chain j, and all moments over chains taken with divisor m - 1:
//   W     = mean_j s2_j                        within-chain variance
//   B     = n var_j(xbar_j)                    between-chain variance
//   V     = (n-1)/n W + (1 + 1/m) B/n          pooled variance
//   var.W = var_j(s2_j) / m
//   var.B = 2 B^2 / (m - 1)
//   cov.WB = (n/m) (cov_j(s2_j, xbar_j^2) - 2 mu cov_j(s2_j, xbar_j)),
//            mu the mean of the xbar_j
//   var.V = ((n-1)^2 var.W + (1 + 1/m)^2 var.B
//            + 2 (n-1)(1 + 1/m) cov.WB) / n^2
//   d     = 2 V^2 / var.V
//   PSRF  = sqrt((d + 3)/(d + 1) * ((n-1)/n + (1 + 1/m) B/(n W))).
//
// Edge cases:
// - var.V <= 0 (0 for identical chains, for example) makes d infinite or
//   meaningless; the correction (d + 3)/(d + 1) is then its limit 1, so
//   identical chains give sqrt((n-1)/n). (coda gives NaN there, from
//   Inf/Inf.)
// - W = 0 with B > 0 (every chain constant, not all at one value) gives
//   +infinity: the chains have not mixed at all. W = 0 with B = 0 (every
//   chain at the same constant) gives NaN, undefined. A NaN never passes a
//   threshold (every comparison with it is false), so neither can count as
//   converged.
// - Fewer than two chains, fewer than two samples, chains of different
//   lengths or a value that is not finite stop the program: the caller
//   decides how to cut chains to one length (the statistic assumes equal
//   lengths, and silently dropping samples would hide a fault upstream).
class scaleReduction {
public:
  scaleReduction() = delete;

  // chains[j] is the trace of chain j.
  static double psrf(const VVdouble& chains);

  // The same from each chain's mean and sample variance (divisor n - 1) over
  // `samples` samples, for callers that keep the moments as the chains grow;
  // psrf() is this on the moments it computes, so equal moments give the
  // same bits. No checks: m >= 2 and samples >= 2 are the caller's.
  static double ofMoments(long samples, const Vdouble& means, const Vdouble& variances);
};

#endif
