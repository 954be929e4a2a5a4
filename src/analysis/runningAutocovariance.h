#ifndef VANTREL_ANALYSIS_RUNNINGAUTOCOVARIANCE_H
#define VANTREL_ANALYSIS_RUNNINGAUTOCOVARIANCE_H

#include <cstddef>
#include <span>
#include <vector>

#include "common/definitions.h"

class checkpointReader;
class checkpointWriter;

// The moments and the first autocovariances of a growing MCMC trace, kept up
// to date sample by sample, so that a stopping rule can judge a long trace at
// a cost that does not grow with its length; and bounds on the figures of
// effectiveSampleSize and scaleReduction computed from them.
//
// The trace is shifted by a constant c (its first value, or its mean when
// the mean has drifted more than two standard deviations from c), y = x - c,
// and the object keeps
//   S   = sum_i y_i
//   P_t = sum_{i=0}^{n-1-t} y_i y_{i+t},   t = 0 .. lags() - 1,
// each new sample adding lags() products. With mu = S / n, the
// autocovariance of effectiveSampleSize (divisor n) is
//   gamma_t = (P_t - mu (A_t + B_t) + (n - t) mu^2) / n,
// A_t the sum of all y but the last t, B_t of all but the first t; one
// evaluation of every gamma_t costs O(lags()).
//
// These figures are not the batch ones bit for bit (those centre on the
// final mean before they multiply). The difference of any gamma_t from the
// batch value, the rounding of both summations and of the centring, is at
// most
//   e = 8 eps (n (gamma_0 + 2 mu^2) + 4 (|c| + |mu|) sqrt(gamma_0 + mu^2))
// (eps the spacing of doubles at 1, the bound of n-term recursive summation
// with a factor 2 to spare); error() gives it. The bounds below are built
// from e, so that they hold for the batch figures, not just for these.
//
// lags() starts at 64 and grows (doubling, every P_t computed afresh from the
// trace, O(n lags())) when the initial monotone sequence runs past it, up to
// maxLags; the shift is renewed the same way.
class runningAutocovariance {
public:
  static constexpr std::size_t firstLags = 64;
  static constexpr std::size_t maxLags = 8192;

  runningAutocovariance() = default;

  // Takes in trace[size()] .. trace.back(): `trace` is the whole trace, the
  // samples taken in before followed by the new ones.
  void update(std::span<const double> trace);

  std::size_t size() const { return _n; }
  std::size_t lags() const { return _p.size(); }
  // False once a value that is not finite came in: no figure is then given.
  bool finite() const { return _finite; }
  bool constant() const { return _constant; }
  double mean() const;
  // The sample variance (divisor n - 1).
  double variance() const;
  // gamma_0 (divisor n) and the bound e above.
  double autocovariance0() const;
  double error() const;

  // The initial monotone estimator of effectiveSampleSize from the running
  // sums, on `trace` (the trace taken in: its first and last lags() values
  // are read).
  struct essBound {
    double ess = 0.0;  // the estimate (NaN when not finite)
    // An upper bound of effectiveSampleSize::ofTrace(trace): proven from e
    // when `proven`, otherwise +infinity.
    double upper = 0.0;
    bool proven = false;
    // The sequence of pairs was cut within lags() (false: the sums end
    // before the cut, and `upper` bounds the ESS by the pairs seen).
    bool cutWithin = false;
  };
  essBound effectiveSampleSize(std::span<const double> trace) const;

  // As effectiveSampleSize(), doubling lags() (at most to maxLags) while the
  // pairs run past them, so that the next estimates end at the cut.
  essBound effectiveSampleSizeGrowing(std::span<const double> trace);

  // A lower bound of scaleReduction::psrf() of the chains' traces (equal
  // lengths, at least two chains of two samples), and in *estimate the PSRF
  // of the running moments. The estimate is scaleReduction::ofMoments() of
  // means and variances whose relative error is at most r = max_j e_j /
  // gamma_0,j; a change of every variance by a factor within 1 +- r moves
  // the PSRF by at most about r R (m^2 + 2 m R^2 + 1), R the PSRF, through
  // the degrees-of-freedom correction and the ratio of B to W; the bound
  // takes four times that off. -infinity when nothing is proven (a trace
  // not finite, every chain constant, or a result not finite).
  static double psrfLowerBound(const std::vector<const runningAutocovariance*>& chains, double* estimate = nullptr);

  // The running sums, bit for bit, in a checkpoint; load replaces them with
  // what save wrote (a damaged file stops the program).
  void save(checkpointWriter& out) const;
  void load(checkpointReader& in);

private:
  void rebuild(std::span<const double> trace, std::size_t lags, double shift);

  std::size_t _n = 0;
  double _shift = 0.0;
  double _sum = 0.0;
  Vdouble _p;
  bool _finite = true;
  bool _constant = true;
};

#endif
